// A real two-player game with the shipped balance and the real unit classes: two armed groups
// move and engage across the map towards each other while Thralls wander, flee and follow; at
// tick 800 one armed unit is made mad, one frozen and one halted. 5000 ticks, and a second run
// gives the same checksum every tick.
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;

namespace
{

constexpr int c_cTicks = 5000;
constexpr int c_tickEffects = 800;

struct SBehaviourRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bMadSeen = false, bFrozenSeen = false, bHaltedSeen = false;
    bool bMadOver = false, bFrozenOver = false;
    int cMoved = 0;
};

SBehaviourRun RunBehaviourGame()
{
    SBehaviourRun run;
    Base::g_trace.SetAll(3);
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    g_gsGameSettings = SGameSettings();
    g_gsGameSettings.core.nSeed = 3131;
    for (int i = 0; i < 2; ++i)
    {
        SGameSettings::SPlayer slot;
        slot.strName = i == 0 ? u"Me" : u"Two";
        slot.iTeam = uint8_t(i);
        slot.idPlayer = uint8_t(i + 1);
        slot.iRace = int8_t(i);
        g_gsGameSettings.aPlayers.Add(slot);
    }
    CGame::InitGameModule(nullptr);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
    CPlayer* apPlayers[2] = {g_aPlayers[0], g_aPlayers[1]};
    CDesign* apArmed[2] = {g_pdesignGatCar, g_pdesignBasicTank};
    std::vector<int> aids;
    std::vector<std::pair<int, STilePos>> aStarts;
    for (int p = 0; p < 2; ++p)
    {
        // The armed groups start 30 tiles apart and move and engage towards the other's start.
        for (int i = 0; i < 4; ++i)
        {
            const STilePos tpos = p == 0 ? STilePos(10 + 2 * (i % 2), 20 + 2 * i) : STilePos(42 + 2 * (i % 2), 20 + 2 * i);
            const STilePos tposGoal = p == 0 ? STilePos(42, 24) : STilePos(10, 24);
            CUnit* pUnit = apPlayers[p]->CreateUnit(apArmed[i % 2], nullptr, STileIndex(tpos));
            pUnit->OrderMoveAndEngage(SMoveParams(STileIndex(tposGoal), 2.0f), true);
            aids.push_back(pUnit->GetId());
            aStarts.emplace_back(pUnit->GetId(), tpos);
        }
        // Thralls: one wanders, one flees to its flee point, one follows the first armed unit.
        const int x = p == 0 ? 6 : 50;
        CUnit* pWanderer = apPlayers[p]->CreateUnit(g_pdesignThrall, nullptr, STileIndex(STilePos(x, 40)));
        pWanderer->Wander(6.0f);
        CUnit* pFleer = apPlayers[p]->CreateUnit(g_pdesignThrall, nullptr, STileIndex(STilePos(x, 44)));
        pFleer->SetFleePoint(STileIndex(STilePos(x, 52)));
        pFleer->OrderFlee(true);
        CUnit* pFollower = apPlayers[p]->CreateUnit(g_pdesignThrall, nullptr, STileIndex(STilePos(x, 16)));
        pFollower->OrderFollow(aids[size_t(p) * 4], true);
        for (CUnit* pUnit : {pWanderer, pFleer, pFollower})
        {
            aids.push_back(pUnit->GetId());
            aStarts.emplace_back(pUnit->GetId(), pUnit->GetTilePos());
        }
    }
    CGame::OnEndGameLoop();

    // The halt goes to a Thrall done wandering: a halt waits behind a move that refuses to stop.
    const int idMad = aids[1], idFrozen = aids[2], idHalted = aids[11];
    auto unit = [](int id) -> CUnit*
    {
        CMapObj* pObj = CMapObj::LookUpMapObj(id);
        return pObj ? pObj->CastToUnit() : nullptr;
    };
    for (int tick = 0; tick < c_cTicks; ++tick)
    {
        CGame::OnBeginGameLoop();
        if (ITimeLine::s_ticksNow == c_tickEffects)
        {
            if (CUnit* p = unit(idMad))
                p->MakeMad(400);
            if (CUnit* p = unit(idFrozen))
                p->Freeze(500, 1, true);
            if (CUnit* p = unit(idHalted))
                p->Halt(600);
        }
        CGame::UpdateGame(1);
        CGame::OnEndGameLoop();
        SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
        if (ITimeLine::s_ticksNow == c_tickEffects + 10)
        {
            run.bMadSeen = unit(idMad) && unit(idMad)->IsMad();
            run.bFrozenSeen = unit(idFrozen) && unit(idFrozen)->IsFrozen();
            run.bHaltedSeen = unit(idHalted) && unit(idHalted)->IsHalted();
        }
        if (ITimeLine::s_ticksNow == c_tickEffects + 1500)
        {
            run.bMadOver = !unit(idMad) || !unit(idMad)->IsMad();
            run.bFrozenOver = !unit(idFrozen) || !unit(idFrozen)->IsFrozen();
        }
    }
    for (const auto& start : aStarts)
        if (CUnit* pUnit = unit(start.first))
            if (pUnit->IsOnMap() && pUnit->GetTilePos() != start.second)
                ++run.cMoved;
    CGame::DestroyGame(u"over", true);
    CGame::DeInitGameModule();
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();
    return run;
}

TEST(UnitBehaviourScenarioTest, GroupsEngageWhileOthersWanderFleeAndFollowAndTheEffectsPassAndTwoRunsAgree)
{
    const SBehaviourRun first = RunBehaviourGame();
    EXPECT_TRUE(first.bMadSeen);
    EXPECT_TRUE(first.bFrozenSeen);
    EXPECT_TRUE(first.bHaltedSeen);
    EXPECT_TRUE(first.bMadOver);
    EXPECT_TRUE(first.bFrozenOver);
    EXPECT_GE(first.cMoved, 8);

    const SBehaviourRun second = RunBehaviourGame();
    ASSERT_EQ(size_t(c_cTicks), first.aCrcs.size());
    EXPECT_EQ(first.aCrcs, second.aCrcs);
    RecordProperty("FinalChecksum", first.aCrcs.back().second);
}

} // namespace
