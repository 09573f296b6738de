// Real two-player games with the shipped balance: a Tank scans and kills a Gatling Car with cannon
// shells, and a Super Gun tower paid from its asset network kills a Tank thirty tiles off with one
// shell. Each shot is timed from the turret's turn, the reload or start delay and the flight; both
// games give the same checksum at every tick in two runs, and the super gun's also whatever ground
// height the front end answers.
#include "Game/Combat/CurvedShots.h"
#include "Game/Combat/DirectShots.h"
#include "Game/Combat/LauncherKinds.h"
#include "Game/Combat/PipeTorpedoShot.h"
#include "Game/Combat/RotateWeaponTask.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/CreditRecord.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerListener.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Structures/Tower.h"
#include "Game/Structures/WarpGate.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <utility>

#include <vector>

using namespace Game;

namespace
{

// The front end's side: counts the impacts and answers a ground height of its choosing.
class CShotSink final : public IGFXGameSink
{
public:
    explicit CShotSink(double dGround) : m_dGround(dGround) {}
    void OnCannonShotImpact(const SDamagePoint&, float, float) override { ++m_cCannonImpacts; }
    void OnPipeTorpedoImpact(const SDamagePoint&, float, float) override { ++m_cSuperImpacts; }
    void OnSuperWeaponFired(const IGameMapObj*) override { ++m_cSuperFired; }
    double CalcPos3D(const SPos&) override { return m_dGround; }

    double m_dGround;
    int m_cCannonImpacts = 0, m_cSuperImpacts = 0, m_cSuperFired = 0;
};

// A store of the tower's network with room for grunk, as a warehouse would give it.
void StockNetwork(CAssetNetwork* pNetwork, int nGrunk)
{
    pNetwork->GetStore().AddCapacity(1000);
    pNetwork->AddResources(SResources(nGrunk, 0, 0));
}

// Room for grunk in the structure's network from a salvage yard of its owner at the end of a
// column of pipes below it (the room and the grunk then move with the yard when networks join),
// and the grunk in it.
void StockNetworkFromWarehouse(CTower* pStructure, int nGrunk)
{
    const STilePos tpos = pStructure->GetTilePos();
    for (int dy = 1; dy <= 3; ++dy)
        CPipe::CreateAt(STilePos(tpos.x, tpos.y + dy).GetGameTile(), nullptr);
    CPlayer* pOwner = pStructure->GetGamePlayer()->CastToPlayer();
    const STileIndex tiYard(STilePos(tpos.x, tpos.y + 3));
    EXPECT_NE(pOwner->CreateBuilding(SCreateParams(MO_SALVAGE_YARD, tiYard, pOwner)), nullptr);
    pStructure->GetAssetNetwork()->AddResources(SResources(nGrunk, 0, 0));
}

struct SShotRecord
{
    int tickLaunch = 0;
    int ticksFlight = 0;
    int ticksReloadAfter = 0;
};

struct SGameRun
{
    std::vector<std::pair<int, int>> aCrcs;
    std::vector<SShotRecord> aShots;
    int tickRotationEnd = -1;
    int ticksReloadAtRotation = 0;
    int ticksStart = 0;
    int tickVictimDead = -1;
    float fExpectedFlight = 0.0f;
    float fShotSpeed = 0.0f;
    int cImpacts = 0;
    float fKills = 0.0f, fLosses = 0.0f;
    int nGrunkLeft = -1;
    int cSuperFired = 0;
};

class CGameBracket
{
public:
    explicit CGameBracket(IGFXGameSink* pSink)
    {
        GameTest::SetTwoPlayerSettings(2929, 0, 0);
        GameTest::CreateRealGame();
        // Without power plants: the towers stand powered by needing no power, as towers fight
        // only while powered.
        for (MO_TYPE type : {MO_SUPER_GUN, MO_PIPE_TORPEDO})
            g_balance.GetStructure(type).m_aPowerRequirement = 0;
        m_pOldSink = std::exchange(g_psinkGFX, pSink);
    }
    ~CGameBracket()
    {
        g_psinkGFX = m_pOldSink;
        CGame::OnEndGameLoop();
        GameTest::DestroyRealGame();
    }

private:
    GameTest::CProgramTraces m_traces;
    IGFXGameSink* m_pOldSink = nullptr;
};

// Notes the turret's turn once it starts, and every new shell with the reload drawn after it.
void Observe(CLauncherImpl* pLauncher, SGameRun& run, int& cShotsSeen)
{
    const ITask* pTask = pLauncher->GetCurrentTask();
    int tick = 0;
    if (run.tickRotationEnd < 0 && pTask && pTask->GetKind() == TK_ROTATE_WEAPON &&
        pLauncher->GetTriggerTime(&tick))
    {
        run.tickRotationEnd = tick;
        run.ticksReloadAtRotation = pLauncher->GetTicksReload();
        run.ticksStart = pLauncher->GetStartTicks();
    }
    const Base::TList<CShot>& aShots = pLauncher->GetShots();
    if (!aShots.IsEmpty() && aShots[aShots.Count() - 1]->GetLaunchTick() == ITimeLine::s_ticksNow - 1 &&
        int(run.aShots.size()) == cShotsSeen)
    {
        const CShot* pShot = aShots[aShots.Count() - 1];
        run.aShots.push_back(
            SShotRecord{pShot->GetLaunchTick(), pShot->GetFlightTicks(), pLauncher->GetTicksReload()});
        ++cShotsSeen;
    }
}

void RunTicks(int cTicks, SGameRun& run, CLauncherImpl* pLauncher, int idVictim)
{
    int cShotsSeen = 0;
    for (int i = 0; i < cTicks; ++i)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        CGame::OnEndGameLoop();
        const SGameCRC crc = CGame::CalcGameStateCRC(true);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
        if (!pLauncher->IsDestroyed())
            Observe(pLauncher, run, cShotsSeen);
        CMapObj* pVictim = CMapObj::LookUpMapObj(idVictim);
        if (run.tickVictimDead < 0 && (!pVictim || pVictim->CastToAttackee()->GetHitPoints() <= 0.0f))
            run.tickVictimDead = ITimeLine::s_ticksNow - 1;
    }
}

SGameRun RunTankGame()
{
    CShotSink sink(0.0);
    SGameRun run;
    CGameBracket game(&sink);
    CPlayer* pOne = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    CUnit* pTank =
        CUnit::Create(g_pdesignBasicTank, SCreateParams(MO_UNIT, STileIndex(STilePos(20, 20)), pOne));
    CLauncherImpl* pLauncher = dynamic_cast<CLauncherImpl*>(pTank->GetWeapon());
    EXPECT_NE(dynamic_cast<CCannonLauncher*>(pLauncher), nullptr);
    if (!pLauncher)
        return run;
    const int x = 20 + int(pTank->GetMaxRange()) - 1;
    CUnit* pCar = CUnit::Create(g_pdesignGatCar, SCreateParams(MO_UNIT, STileIndex(STilePos(x, 20)), pTwo));
    run.fShotSpeed = g_balance.fTankShotSpeed;
    run.fExpectedFlight = float(CShot::CalcFlightTicks(pTank->GetPos().Dist(pCar->GetPos()), run.fShotSpeed));
    const int idCar = pCar->GetId();
    CGame::OnEndGameLoop();
    RunTicks(3000, run, pLauncher, idCar);
    run.cImpacts = sink.m_cCannonImpacts;
    run.fKills = pOne->GetPlayerStats()->GetKills(ATTACKEE_UNIT, false, false);
    run.fLosses = pTwo->GetPlayerStats()->GetLosses(ATTACKEE_UNIT, false, false);
    CGame::OnBeginGameLoop();
    return run;
}

SGameRun RunSuperGunGame(double dGround)
{
    CShotSink sink(dGround);
    SGameRun run;
    CGameBracket game(&sink);
    CPlayer* pOne = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    CTower* pTower = CTower::Create(SCreateParams(MO_SUPER_GUN, STileIndex(STilePos(20, 20)), pOne),
                                    g_pdesignSuperGunTower);
    CUnit* pTank =
        CUnit::Create(g_pdesignBasicTank, SCreateParams(MO_UNIT, STileIndex(STilePos(50, 20)), pTwo));
    CLauncherImpl* pLauncher = dynamic_cast<CLauncherImpl*>(pTower->GetWeapon());
    EXPECT_NE(dynamic_cast<CSuperGunLauncher*>(pLauncher), nullptr);
    EXPECT_NE(pTower->GetAssetNetwork(), nullptr);
    if (!pLauncher || !pTower->GetAssetNetwork())
        return run;
    StockNetwork(pTower->GetAssetNetwork(), 300);
    run.fExpectedFlight = float(std::max(int(pTower->GetPos().Dist(pTank->GetPos()) / 0.03f), 1));
    pTower->SetTargetUnseen(true); // as an attack order sets it
    pTower->SetPrimaryTarget(pTank);
    int cShotsSeen = 0;
    // The turret starts turning at once, outside any tick.
    Observe(pLauncher, run, cShotsSeen);
    const int idTank = pTank->GetId();
    CGame::OnEndGameLoop();
    RunTicks(7000, run, pLauncher, idTank);
    run.cImpacts = sink.m_cSuperImpacts;
    run.cSuperFired = sink.m_cSuperFired;
    run.nGrunkLeft = pTower->GetAssetNetwork()->GetStore().nGrunk;
    run.fKills = pOne->GetPlayerStats()->GetKills(ATTACKEE_UNIT, false, false);
    run.fLosses = pTwo->GetPlayerStats()->GetLosses(ATTACKEE_UNIT, false, false);
    CGame::OnBeginGameLoop();
    return run;
}

// The first shot leaves once the turret has turned (the fire task restarts on the next tick) and
// the rest of the first reload or the start delay has passed.
int PredictFirstLaunch(const SGameRun& run)
{
    const int tickBegin = run.tickRotationEnd + 1;
    const int remaining = tickBegin < run.ticksReloadAtRotation ? run.ticksReloadAtRotation - tickBegin : 0;
    return tickBegin + std::max(remaining, run.ticksStart);
}

TEST(LauncherGameTest, ATankScansAndKillsAGatlingCarAtThePredictedTick)
{
    const SGameRun run = RunTankGame();
    ASSERT_GE(run.tickRotationEnd, 0);
    ASSERT_FALSE(run.aShots.empty());
    EXPECT_EQ(run.aShots[0].tickLaunch, PredictFirstLaunch(run));
    for (size_t i = 0; i < run.aShots.size(); ++i)
    {
        EXPECT_EQ(run.aShots[i].ticksFlight, int(run.fExpectedFlight)) << i;
        if (i > 0)
        {
            EXPECT_EQ(run.aShots[i].tickLaunch,
                      run.aShots[i - 1].tickLaunch + run.aShots[i - 1].ticksReloadAfter)
                << i;
        }
    }
    const SShotRecord& last = run.aShots.back();
    EXPECT_EQ(run.tickVictimDead, last.tickLaunch + last.ticksFlight);
    EXPECT_EQ(run.cImpacts, int(run.aShots.size()));
    EXPECT_EQ(run.fKills, 1.0f);
    EXPECT_EQ(run.fLosses, 1.0f);
    EXPECT_NEAR(run.fShotSpeed, 0.12f, 1e-6f);

    const SGameRun again = RunTankGame();
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        if (run.aCrcs[i] != again.aCrcs[i])
        {
            break;
        }
    EXPECT_EQ(run.aCrcs, again.aCrcs);
}

TEST(LauncherGameTest, ASuperGunTowerKillsATankThirtyTilesOffWithOneShellWhateverTheGroundHeight)
{
    const SGameRun run = RunSuperGunGame(0.0);
    ASSERT_GE(run.tickRotationEnd, 0);
    ASSERT_EQ(run.aShots.size(), 1u);
    EXPECT_EQ(run.aShots[0].tickLaunch, PredictFirstLaunch(run));
    EXPECT_EQ(run.aShots[0].ticksFlight, int(run.fExpectedFlight));
    EXPECT_EQ(run.tickVictimDead, run.aShots[0].tickLaunch + run.aShots[0].ticksFlight);
    EXPECT_EQ(run.cSuperFired, 1);
    EXPECT_EQ(run.cImpacts, 2); // ground, then air
    EXPECT_EQ(run.nGrunkLeft, 200);
    EXPECT_EQ(run.fKills, 1.0f);
    EXPECT_EQ(run.fLosses, 1.0f);

    const SGameRun again = RunSuperGunGame(0.0);
    EXPECT_EQ(run.aCrcs, again.aCrcs);
    const SGameRun hilly = RunSuperGunGame(7.5);
    EXPECT_EQ(hilly.tickVictimDead, run.tickVictimDead);
    EXPECT_EQ(run.aCrcs, hilly.aCrcs);
}

} // namespace

namespace
{

class CRefusalSink final : public IGFXGameSink
{
public:
    void ShowPlayerMessage(const Base::CString& str, int, bool) override { m_aMessages.push_back(str); }
    void PlayErrorSound() override { ++m_cErrorSounds; }
    std::vector<Base::CString> m_aMessages;
    int m_cErrorSounds = 0;
};

class CShortfallListener final : public IPlayerListener
{
public:
    void OnNotEnoughResources(IGamePlayer*, CAssetNetwork*, int nGrunk, int nPeople, int nGas) override
    {
        m_aShortfalls.push_back({nGrunk, nPeople, nGas});
    }
    std::vector<std::vector<int>> m_aShortfalls;
};

TEST(LauncherGameTest, ASuperGunOutOfGrunkRefusesToldOnlyToItsOwnerAndKeepsAtMost51Places)
{
    CRefusalSink sink;
    CGameBracket game(&sink);
    CShortfallListener listener;
    g_aPlayers[0]->AddListener(&listener);
    CTower* pMine = CTower::Create(SCreateParams(MO_SUPER_GUN, STileIndex(STilePos(20, 20)), g_aPlayers[0]),
                                   g_pdesignSuperGunTower);
    CTower* pTheirs = CTower::Create(SCreateParams(MO_SUPER_GUN, STileIndex(STilePos(20, 40)), g_aPlayers[1]),
                                     g_pdesignSuperGunTower);
    CUnit* pTank = CUnit::Create(g_pdesignBasicTank,
                                 SCreateParams(MO_UNIT, STileIndex(STilePos(40, 30)), g_aPlayers[1]));
    CUnit* pCar =
        CUnit::Create(g_pdesignGatCar, SCreateParams(MO_UNIT, STileIndex(STilePos(40, 32)), g_aPlayers[0]));
    auto* pGun = dynamic_cast<CSuperGunLauncher*>(pMine->GetWeapon());
    auto* pTheirGun = dynamic_cast<CSuperGunLauncher*>(pTheirs->GetWeapon());
    ASSERT_NE(pGun, nullptr);
    ASSERT_NE(pTheirGun, nullptr);
    EXPECT_EQ(pGun->GetScatterFactor(), 1.0f); // no target yet
    pMine->SetTargetUnseen(true);
    pTheirs->SetTargetUnseen(true);
    pMine->SetPrimaryTarget(pTank);
    pTheirs->SetPrimaryTarget(pCar);

    EXPECT_EQ(pGun->CreateShot(), nullptr);
    ASSERT_EQ(sink.m_aMessages.size(), 1u);
    EXPECT_EQ(sink.m_aMessages[0], Base::CString(u"Super Gun cannot fire--not enough grunk."));
    EXPECT_EQ(sink.m_cErrorSounds, 1);
    ASSERT_EQ(listener.m_aShortfalls.size(), 1u);
    EXPECT_EQ(listener.m_aShortfalls[0], (std::vector<int>{g_balance.nSuperGunShotGrunkCost, 0, 0}));
    EXPECT_EQ(pTheirGun->CreateShot(), nullptr); // another player's tower: refused silently
    EXPECT_EQ(sink.m_aMessages.size(), 1u);
    EXPECT_EQ(sink.m_cErrorSounds, 1);

    // Refused or not, each firing remembers the target's place; the 52nd drops the oldest.
    const SPos posFirst = pTank->GetPos();
    pTank->SetPos(SPos(posFirst.x, posFirst.y + 1.0f));
    for (int i = 1; i < 52; ++i)
        pGun->CreateShot();
    const Base::TStack<SPos>& aPlaces = pGun->GetRecentTargets();
    ASSERT_EQ(aPlaces.Count(), 51);
    for (int i = 0; i < aPlaces.Count(); ++i)
        EXPECT_EQ(aPlaces[i], pTank->GetPos()) << i;
    EXPECT_EQ(pGun->GetScatterFactor(), 0.0f); // 20 or more places right on the target
    g_aPlayers[0]->RemoveListener(&listener);
}

} // namespace

namespace
{

struct STorpedoRun
{
    bool bUnitRefused = false;
    bool bNoRouteRefused = false;
    int nGrunkAfterRefusals = -1;
    int cShots = 0;
    bool bTargetCleared = false;
    int nGrunkAfterShot = -1;
    int nCost = 0;
    bool bInLiveHash = false;
    int cImpacts = 0;
    STilePos tposExploded{-1, 0};
    float fTargetHitPoints = 0.0f, fTargetMax = 0.0f;
};

class CTorpedoSink final : public IGFXGameSink
{
public:
    void OnPipeTorpedoImpact(const SDamagePoint& pt, float, float) override
    {
        ++m_cImpacts;
        m_pt = pt;
    }
    int m_cImpacts = 0;
    SDamagePoint m_pt;
};

// How the pipes of row 20 are laid: whole, with a gap at x = 27 and 28, or with that gap between
// a linked pair of warp gates at x = 26 and 29.
enum class ERow
{
    Whole,
    Gap,
    GapBetweenGates,
};

// A Pipe Torpedo tower at (20, 20) fires along pipes laid on row 20 up to x = 32 at a building of
// player 2 at (31, 20); with bCutPipe the pipe at (26, 20) goes while the torpedo runs.
STorpedoRun RunTorpedoGame(bool bCutPipe, ERow row = ERow::Whole)
{
    CTorpedoSink sink;
    STorpedoRun run;
    CGameBracket game(&sink);
    CPlayer* pOne = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    CTower* pTower = CTower::Create(SCreateParams(MO_PIPE_TORPEDO, STileIndex(STilePos(20, 20)), pOne),
                                    g_pdesignPipeTorpedoTower);
    auto* pLauncher = dynamic_cast<CPipeTorpedoLauncher*>(pTower->GetWeapon());
    EXPECT_NE(pLauncher, nullptr);
    if (!pLauncher || !pTower->GetAssetNetwork())
        return run;
    StockNetworkFromWarehouse(pTower, 300);
    CBuilding* pTarget = pTwo->CreateBuilding(SCreateParams(MO_SALVAGE_YARD, STileIndex(STilePos(34, 20)), pTwo));
    CUnit* pTank =
        CUnit::Create(g_pdesignBasicTank, SCreateParams(MO_UNIT, STileIndex(STilePos(24, 24)), pTwo));
    pTower->SetTargetUnseen(true);

    // A unit is never a torpedo's target; a structure no pipe reaches costs nothing.
    pTower->SetPrimaryTarget(pTank);
    run.bUnitRefused = pLauncher->CreateShot() == nullptr;
    pTower->ClearTarget(false);
    pTank->Destroy(); // it would fight the tower
    pTower->SetPrimaryTarget(pTarget);
    run.bNoRouteRefused = pLauncher->CreateShot() == nullptr;
    run.nGrunkAfterRefusals = pTower->GetAssetNetwork()->GetStore().nGrunk;
    pTower->ClearTarget(false);

    for (int x = 21; x <= 32; ++x)
        if (row == ERow::Whole || x < 27 || x > 28)
            CPipe::CreateAt(STilePos(x, 20).GetGameTile(), nullptr);
    if (row == ERow::GapBetweenGates)
    {
        CWarpGate* pA = CWarpGate::CreateNeutral(STileIndex(STilePos(26, 20)));
        CWarpGate* pB = CWarpGate::CreateNeutral(STileIndex(STilePos(29, 20)));
        pB->SetLinkedWarpGate(pA);
        pA->SetLinkedWarpGate(pB);
        CWarpGate::LinkPair(pA, pB);
    }
    pTower->SetPrimaryTarget(pTarget);
    run.fTargetMax = pTarget->GetMaxHitPoints();
    const int idTarget = pTarget->GetId();
    CGame::OnEndGameLoop();
    bool bCut = false;
    for (int i = 0; i < 6000; ++i)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        CGame::OnEndGameLoop();
        const THashGame<IGameMapObj>& aLive = CGame::GetAllLivePipeTorpedoGunShots();
        if (!pLauncher->GetShots().IsEmpty())
        {
            run.cShots = std::max(run.cShots, 1);
            run.bInLiveHash = run.bInLiveHash || aLive.Find(pLauncher->GetShots()[0]);
            run.bTargetCleared = pTower->GetPrimaryTargetAttackee() == nullptr && !pLauncher->HasTarget();
            run.nGrunkAfterShot = pTower->GetAssetNetwork()->GetStore().nGrunk;
            if (bCutPipe && !bCut)
            {
                CGame::OnBeginGameLoop();
                if (CMapObj* pPipe =
                        static_cast<CPipe*>(STilePos(26, 20).GetGameTile()->FindObjectWithCast(47, false)))
                    pPipe->Destroy();
                CGame::OnEndGameLoop();
                bCut = true;
            }
        }
    }
    run.nCost = g_balance.nPipeTorpedoShotGrunkCost;
    run.cImpacts = sink.m_cImpacts;
    run.tposExploded = SPos(sink.m_pt.x, sink.m_pt.y).TilePos();
    if (CMapObj* p = CMapObj::LookUpMapObj(idTarget))
        run.fTargetHitPoints = p->CastToAttackee()->GetHitPoints();
    CGame::OnBeginGameLoop();
    return run;
}

TEST(LauncherGameTest, APipeTorpedoRunsAlongPipesToAStructureOnceAndStopsWhereThePipeIsGone)
{
    const STorpedoRun run = RunTorpedoGame(false);
    EXPECT_TRUE(run.bUnitRefused);
    EXPECT_TRUE(run.bNoRouteRefused);
    EXPECT_EQ(run.nGrunkAfterRefusals, 300); // nothing spent without a route
    EXPECT_EQ(run.cShots, 1);
    EXPECT_TRUE(run.bTargetCleared); // one torpedo per attack order
    EXPECT_TRUE(run.bInLiveHash);
    EXPECT_GT(run.nCost, 0);
    EXPECT_EQ(run.nGrunkAfterShot, 300 - run.nCost);
    EXPECT_EQ(run.cImpacts, 1);
    EXPECT_LT(run.fTargetHitPoints, run.fTargetMax);

    const STorpedoRun cut = RunTorpedoGame(true);
    EXPECT_EQ(cut.cImpacts, 1);
    EXPECT_EQ(cut.tposExploded, STilePos(26, 20));
}

TEST(LauncherGameTest, APipeTorpedoCrossesAGapInItsPipesOnlyThroughALinkedWarpGatePair)
{
    const STorpedoRun gap = RunTorpedoGame(false, ERow::Gap);
    EXPECT_EQ(gap.cShots, 0);
    EXPECT_EQ(gap.cImpacts, 0);

    const STorpedoRun gates = RunTorpedoGame(false, ERow::GapBetweenGates);
    EXPECT_EQ(gates.cShots, 1);
    EXPECT_EQ(gates.cImpacts, 1);
    EXPECT_LT(gates.fTargetHitPoints, gates.fTargetMax);
}

} // namespace
