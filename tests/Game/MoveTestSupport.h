// Shared fixture of the movement tests: a flat 96 x 96 map with the game's pathing objects, a
// ground design and units made from it, a capture of the game's trace lines and the game-state
// checksum after every tick.
#pragma once

#include "Game/GameCRC.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/MoveTask.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Unit.h"
#include "GameBase/Design.h"
#include "WorldTestSupport.h"
#include "outside/Base/Trace.h"

#include <string>
#include <vector>

namespace MoveTest
{

// An object that blocks every mover on its tile.
class CBlocker : public WorldTest::CTestObj
{
public:
    bool IsBlockingFor(const Game::CMapObj* pMover) const override { return pMover != this; }
    bool MayBlockMovers() const override { return true; }
};

class CMoveFixture : public WorldTest::CWorldFixture
{
protected:
    int MapSide() const override { return 96; }

    void SetUp() override
    {
        CWorldFixture::SetUp();
        s_aLines.clear();
        m_pfnOldOutput = Base::SetTraceOutput(&CaptureLine);
        for (int nChannel : {4, 9})
            Base::g_trace[nChannel] = 3;
        Game::GameCRC::InstallTraceHooks();
        Game::GameCRC::SetTraceSum(0);
        Game::CWorker::ResetModule();
        Game::CWorker::s_cTriggered = 0;
        Game::CreateSimpleEvents();
        Game::CMoveEngine::OnGameCreated();
        Game::CMoveEngine::OnGameStarted();
        m_design.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
    }

    void TearDown() override
    {
        DestroyAllMapObjs();
        // Armed units wait in the scan queues, which hold them until they are emptied.
        Game::CAttacker::OnGameDestroyed();
        Game::CMoveEngine::OnGameDestroyed(true);
        Game::DestroySimpleEvents();
        Game::GameCRC::RemoveTraceHooks();
        Base::TurnOffAllTrace();
        Base::SetTraceOutput(m_pfnOldOutput);
        CWorldFixture::TearDown();
    }

    Game::CUnit* MakeUnit(int x, int y, Game::IGamePlayer* pPlayer = nullptr)
    {
        return Game::CUnit::Create(
            &m_design, Game::SCreateParams(Game::MO_UNIT, Ti(x, y), pPlayer ? pPlayer : m_pPlayer1));
    }

    static void Move(Game::CUnit* pUnit, int x, int y, float fTolerance = 0.0f)
    {
        pUnit->MoveToPos(Game::SMoveParams(Ti(x, y), fTolerance), true);
    }

    // The checksum pair of the tick as one number: worker triggers and the trace sum.
    static int Checksum()
    {
        return (Game::CWorker::s_cTriggered & 0xff) * 65536 + Game::GameCRC::GetTraceSum();
    }

    // Advances tick by tick, recording the checksum after each, until every unit is idle.
    std::vector<int> RunUntilIdle(const std::vector<Game::CUnit*>& aUnits, int cMaxTicks)
    {
        std::vector<int> aSums;
        for (int t = 0; t < cMaxTicks; ++t)
        {
            Advance(1);
            aSums.push_back(Checksum());
            bool bAllIdle = true;
            for (Game::CUnit* pUnit : aUnits)
                bAllIdle = bAllIdle && pUnit->GetPropeller()->IsIdle();
            if (bAllIdle)
                break;
        }
        return aSums;
    }

    static void DumpLines()
    {
        for (const std::u16string& s : s_aLines)
            for (char16_t ch : s)
                putchar(char(ch));
    }

    static bool SawLine(const std::u16string& strPart)
    {
        for (const std::u16string& s : s_aLines)
            if (s.find(strPart) != std::u16string::npos)
                return true;
        return false;
    }

    Game::CDesign m_design;
    inline static std::vector<std::u16string> s_aLines;

private:
    static void CaptureLine(int, int nChannel, const char16_t* pszText)
    {
        if (nChannel == 4)
            s_aLines.emplace_back(pszText);
    }
    Base::PFN_TRACE_OUTPUT m_pfnOldOutput = nullptr;
};

} // namespace MoveTest
