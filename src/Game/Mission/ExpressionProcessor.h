// The game's side of mission expressions: the meaning of every name in them. One processor
// exists per mission, reachable through g_pExpressionProcessor while it lives.
#pragma once

#include "Game/Mission/MissionVariable.h"

namespace Util
{
class IExpressionEval;
}

namespace Game
{

class CActionListThread;

class IExpressionProcessor
{
public:
    virtual void Destroy() = 0;
    // The evaluator that mission expressions are compiled over.
    virtual Util::IExpressionEval* GetExpressionEval() = 0;
    // The variable of that kind that the name designates in the thread's scope, with warnings
    // when bReport is set; a variable of an object kind holding no object takes the kind asked.
    virtual bool ResolveKind(SMissionVariable& var, int nKind, const Base::CString& strName,
                             CActionListThread* pThread, bool bReport) = 0;
    virtual bool Resolve(SMissionVariable& var, const Base::CString& strName, CActionListThread* pThread,
                         bool bReport) = 0;

protected:
    ~IExpressionProcessor() = default;
};

extern IExpressionProcessor* g_pExpressionProcessor;

} // namespace Game
