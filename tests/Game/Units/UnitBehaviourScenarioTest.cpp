// A real two-player game with the shipped balance and the real unit classes: two armed groups
// move and engage across the map towards each other while Thralls wander, flee and follow; at
// tick 800 one armed unit is made mad, one frozen and one halted, and one ordered to attack an
// enemy. 5000 ticks, and a second run gives the same checksum every tick. The stage saved at tick
// 1000 (a freeze, a halt, an attack and follow orders running) loads into two fresh games whose
// objects are numbered otherwise; the same units are held again and the games agree tick for tick.
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "ArmedTestSupport.h"
#include "Game/Combat/Weapon.h"
#include "Game/StageData.h"
#include "base/Stream.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Trace.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Game;

namespace
{

constexpr int c_cTicks = 5000;
constexpr int c_tickEffects = 800;
constexpr int c_tickSave = 1000;
constexpr int c_cTicksAfterLoad = 1500;

struct SBehaviourRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bMadSeen = false, bFrozenSeen = false, bHaltedSeen = false;
    bool bMadOver = false, bFrozenOver = false;
    int cMoved = 0;
    Base::CDualOutBuffer stage;
    bool bSaved = false;
    std::vector<int> aHeldTiles; // where the held units stood when the stage was saved
};

// The tiles of the frozen and halted units, in order.
std::vector<int> HeldUnitTiles()
{
    std::vector<int> a;
    for (int p = 0; p < g_aPlayers.Count(); ++p)
        for (int i = 0; i < g_aPlayers[p]->GetUnits().Count(); ++i)
        {
            CUnit* pUnit = g_aPlayers[p]->GetUnits()[i];
            if (pUnit->IsFrozen() || pUnit->IsHalted())
                a.push_back(pUnit->GetTileIndex().i);
        }
    std::sort(a.begin(), a.end());
    return a;
}

// A stage numbers its players by their mission slots.
void NumberTheMissionSlots()
{
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
}

struct SLoadedRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bLoaded = false;
    int cUnits = 0;
    int cHeld = 0;
    std::vector<int> aHeldTiles;
};

// A fresh game of the same settings takes the stage in place of its own players' units.
SLoadedRun RunLoadedGame(const Base::CDualOutBuffer& stage)
{
    SLoadedRun run;
    GameTest::SetTwoPlayerSettings(3131, 0, 1);
    GameTest::CRealGame game;
    NumberTheMissionSlots();
    for (int p = 0; p < 2; ++p)
    {
        Base::TList<CUnit> aUnits(g_aPlayers[p]->GetUnits());
        for (int i = 0; i < aUnits.Count(); ++i)
            aUnits[i]->Destroy();
    }
    // Units made and gone before the load: every loaded object gets another number than saved.
    for (int i = 0; i < 3; ++i)
        g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, STileIndex(STilePos(30 + i, 60)))->Destroy();
    CGame::OnEndGameLoop();
    Base::CDualInBuffer in(stage);
    CGame::OnBeginGameLoop();
    run.bLoaded = CSerializer::TheSerializer().Load(in);
    CWorker::FinishLoadedWorkers();
    CGame::OnEndGameLoop();
    run.aHeldTiles = HeldUnitTiles();
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < g_aPlayers[p]->GetUnits().Count(); ++i)
        {
            CUnit* pUnit = g_aPlayers[p]->GetUnits()[i];
            ++run.cUnits;
            if (pUnit->IsFrozen() || pUnit->IsHalted())
                ++run.cHeld;
        }
    for (int tick = 0; tick < c_cTicksAfterLoad; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    return run;
}

SBehaviourRun RunBehaviourGame()
{
    SBehaviourRun run;
    GameTest::SetTwoPlayerSettings(3131, 0, 1);
    GameTest::CRealGame game;
    NumberTheMissionSlots();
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
            if (CUnit* p = unit(aids[3]))
                p->Attack(aids[12], true);
        }
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        if (ITimeLine::s_ticksNow == c_tickSave)
        {
            run.bSaved = CSerializer::TheSerializer().Save(run.stage);
            run.aHeldTiles = HeldUnitTiles();
        }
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
    return run;
}

// The damage level of a Gatling Car's weapon made for the first (human) player in a game of the
// given type, in upgrade levels of its first weapon class.
float DamageLevelsInGameOfType(int nGameType)
{
    GameTest::SetTwoPlayerSettings(3131, 0, 1);
    g_gsGameSettings.core.nGameType = nGameType;
    GameTest::CreateRealGame();
    // The launchers come with their own kinds: a test gun stands in for the design's weapon.
    ArmedTest::CInstallGun gun(g_pdesignGatCar->GetWeapon().GetType(), false);
    CUnit* pUnit = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(20, 20)));
    CWeapon* pWeapon = pUnit ? pUnit->GetWeapon() : nullptr;
    const float fLevels = pWeapon ? pWeapon->GetEffectiveLevel() / pWeapon->GetDesign()->GetClassShare() : -1.0f;
    CGame::OnEndGameLoop();
    GameTest::DestroyRealGame();
    return fLevels;
}

TEST(UnitBehaviourScenarioTest, AnArmedUnitInAFootballGameHasTenMoreDamageLevels)
{
    const float fPlain = DamageLevelsInGameOfType(SGameSettings::GT_NORMAL);
    const float fFootball = DamageLevelsInGameOfType(SGameSettings::GT_FOOTBALL);
    ASSERT_GE(fPlain, 0.0f);
    EXPECT_NEAR(10.0f, fFootball - fPlain, 0.001f);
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

    ASSERT_TRUE(first.bSaved);
    const SLoadedRun loadedA = RunLoadedGame(first.stage);
    const SLoadedRun loadedB = RunLoadedGame(first.stage);
    EXPECT_TRUE(loadedA.bLoaded);
    EXPECT_EQ(14, loadedA.cUnits);
    EXPECT_EQ(2, loadedA.cHeld) << "the freeze and the halt task come back with their units";
    ASSERT_EQ(2u, first.aHeldTiles.size());
    EXPECT_EQ(first.aHeldTiles, loadedA.aHeldTiles) << "the same units are held, no other";
    EXPECT_EQ(loadedA.aCrcs, loadedB.aCrcs);
}

} // namespace
