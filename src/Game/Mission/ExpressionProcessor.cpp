#include "Game/Mission/ExpressionProcessor.h"

namespace Game
{

IExpressionProcessor* g_pExpressionProcessor = nullptr;

} // namespace Game
