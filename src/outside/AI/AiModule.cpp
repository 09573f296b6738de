#include "outside/AI/AiModule.h"

#include "Game/GameSinks.h"

namespace Ai
{

namespace
{

class CAiModuleSink final : public Game::IAiModuleSink
{
};

CAiModuleSink s_sink;
bool s_bUp = false;

} // namespace

void InitAIModule()
{
    Game::IAiModuleSink::SetActiveSink(&s_sink);
    s_bUp = true;
}

void DeinitAIModule()
{
    if (Game::g_psinkAi == &s_sink)
        Game::IAiModuleSink::SetActiveSink(nullptr);
    s_bUp = false;
}

bool IsAIModuleUp()
{
    return s_bUp;
}

Game::IAiModuleSink* GetAIModuleSink()
{
    return &s_sink;
}

} // namespace Ai
