// A small scripted game for the determinism checks: units as workers whose tasks draw from the
// game's generator, move in floats, trace on the checksummed channels, insert delays and go idle.
#pragma once

#include "Game/Game.h"
#include "RealGameSupport.h"
#include "GameBase/TimeLine.h"
#include "GameBase/Worker.h"
#include "outside/Base/Trace.h"

#include <cmath>
#include <memory>
#include <vector>

namespace GameTest
{

class CScriptedUnit;

class CMarchTask : public Game::ITask
{
public:
    CMarchTask(CScriptedUnit* pUnit, int cSteps) : ITask(Game::TK_MOVETO), m_pUnit(pUnit), m_cSteps(cSteps) {}
    int OnBegin() override { return 1 + Game::g_rng.Random(7); }
    int OnExecute() override;
    void SaveTask(Base::CDualOutBuffer&) override {}

private:
    CScriptedUnit* m_pUnit;
    int m_cSteps;
};

class CScriptedUnit : public Game::CWorker
{
public:
    explicit CScriptedUnit(int id) : m_id(id) {}
    bool IsIdleEventListener() const override { return true; }
    void OnIdle(Game::ITask*, bool) override { ExecuteLater(new CMarchTask(this, 3 + Game::g_rng.Random(6))); }
    int GetMapObjId() const override { return m_id; }

    int m_id;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

inline int CMarchTask::OnExecute()
{
    float fStep = 0.37f * std::sqrt(float(Game::g_rng.Random(100)));
    m_pUnit->m_fX += fStep * std::cos(m_pUnit->m_fY);
    m_pUnit->m_fY += fStep / (1.0f + m_pUnit->m_fX * m_pUnit->m_fX);
    BASE_TRACE(4, 2, u"Unit %d at %.4f %.4f\n", m_pUnit->m_id, double(m_pUnit->m_fX), double(m_pUnit->m_fY));
    if (Game::g_rng.Random(10) == 0)
        GetWorker()->InsertTask(new Game::CDelayTask(1 + Game::g_rng.Random(5)), false);
    if (--m_cSteps <= 0)
        return Game::c_nStepDone;
    return 1 + Game::g_rng.Random(20);
}

// Plays the scripted game for cTicks ticks and returns the checksum after every tick.
inline std::vector<Game::SGameCRC> RunScriptedGame(int cTicks)
{
    using namespace Game;
    Base::g_trace.SetAll(3); // as the program sets the channels
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    SetTwoPlayerSettings(777, RT_HUMAN, RT_MUTANT, u"Cpu"); // races as the settings rules resolve them
    CreateRealGame();
    std::vector<std::unique_ptr<CScriptedUnit>> apUnits;
    for (int i = 0; i < 12; ++i)
    {
        apUnits.push_back(std::make_unique<CScriptedUnit>(i + 1));
        apUnits.back()->ExecuteLater(new CMarchTask(apUnits.back().get(), 4));
    }
    CGame::OnEndGameLoop();

    std::vector<SGameCRC> aCrcs;
    for (int tick = 0; tick < cTicks; ++tick)
    {
        UpdateInLoop(1);
        aCrcs.push_back(CGame::CalcGameStateCRC((tick + 1) % 200 != 0));
    }

    CGame::DestroyGame(u"scripted game over", true);
    for (auto& pUnit : apUnits)
        pUnit->RemoveFromIdleList();
    CGame::DeInitGameModule();
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();
    return aCrcs;
}

} // namespace GameTest
