// A real two-player game with the shipped balance and the real classes: each player stands a
// Flame Tower, a Flak Tower and a Super Gun, and a unit of the other player drives in to each.
// The Flame and Flak Towers find theirs by their own scans; the Super Gun, which picks no target
// by itself, is told to attack its unit once it has arrived. Each wounds or kills its unit. Each
// player's Pipe Torpedo, told to attack a building of the other player at the end of a pipe line,
// runs one torpedo there. The kinds without a design in the shipped balance (Laser Tower,
// Cloaking Lamp) are refused. The same checksum every tick in two runs.
#include "Game/Combat/Launcher.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Tower.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace Game;

namespace
{

// The Super Gun's first reload is long (about 7000 ticks in the shipped balance).
constexpr int c_cTicks = 8000;

// The kinds that fight units driving in, and how far east of its tower each unit stops: within
// the short reach of the scanning kinds, beyond the Super Gun's blast of its own row.
constexpr std::array<MO_TYPE, 3> c_aUnitFighters{MO_FLAME_TOWER, MO_FLAK_TOWER, MO_SUPER_GUN};
constexpr std::array<int, 3> c_adxStop{3, 3, 16};
constexpr int c_dxStart = 24;
constexpr int c_tickOrderSuperGun = 1500;

struct STowerFight
{
    int idTower = 0, idIntruder = 0;
    bool bAimed = false;         // the weapon held the intruder once
    float fIntruderMax = 0.0f;   // the intruder's hit points at the start
    float fIntruderLeft = -1.0f; // -1: dead at the end
};

struct STowerRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bMapWideEnough = false;
    bool bPlaced = false;
    bool bUndesignedRefused = false;
    // [player][kind]
    std::array<std::array<STowerFight, c_aUnitFighters.size()>, 2> aFights{};
    std::array<bool, 2> abTorpedoFired{};
    std::array<float, 2> afDepotMax{}, afDepotLeft{};
};

CTower* MakeTower(MO_TYPE type, CPlayer* pPlayer, int x, int y)
{
    CBuilding* p = pPlayer->CreateBuilding(SCreateParams(type, STileIndex(STilePos(x, y)), pPlayer));
    return p ? p->CastToTower() : nullptr;
}

// Player i's row of towers lies at y = 12 + 30 i; each intruder starts south-east of its tower
// and drives to its stop, so that each tower's scan finds its own intruder first.
int RowOf(int iPlayer)
{
    return 12 + 30 * iPlayer;
}

int ColumnOf(size_t iKind)
{
    return 8 + 12 * int(iKind);
}

STowerRun RunTowerGame()
{
    STowerRun run;
    GameTest::SetTwoPlayerSettings(4141, 0, 0);
    GameTest::CRealGame game;
    // Without power plants: every building stands powered by needing no power.
    for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
        if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
            pBalance->m_aPowerRequirement = 0;
    CPlayer* apPlayers[2] = {g_aPlayers[0], g_aPlayers[1]};
    run.bMapWideEnough = ColumnOf(c_aUnitFighters.size() - 1) + c_dxStart < g_nMapTileWidth &&
                         RowOf(1) + 12 < g_nMapTileHeight;
    if (!run.bMapWideEnough)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    // Both teams see the whole map (units give no sight of their own yet).
    for (CPlayer* p : apPlayers)
    {
        uint16_t* anVision = GetTeamVisionCounts(p->GetTeam());
        for (int i = 0; i < g_cMapTileCount; ++i)
            anVision[i] = 2;
    }
    run.bUndesignedRefused = MakeTower(MO_LASER_TOWER, apPlayers[0], 5, 60) == nullptr &&
                             MakeTower(MO_CLOAKING_LAMP, apPlayers[0], 8, 60) == nullptr;

    bool bPlaced = true;
    std::array<std::array<CUnit*, c_aUnitFighters.size()>, 2> apIntruders{};
    std::array<CTower*, 2> apTorpedoes{};
    std::array<int, 2> aidDepots{};
    for (int i = 0; i < 2; ++i)
    {
        CPlayer* pOwner = apPlayers[i];
        CPlayer* pEnemy = apPlayers[1 - i];
        const int y = RowOf(i);
        for (size_t k = 0; k < c_aUnitFighters.size(); ++k)
        {
            CTower* pTower = MakeTower(c_aUnitFighters[k], pOwner, ColumnOf(k), y);
            CUnit* pIntruder = pEnemy->CreateUnit(g_pdesignGatCar, nullptr,
                                                  STileIndex(STilePos(ColumnOf(k) + c_dxStart, y + 6)));
            bPlaced = bPlaced && pTower && pTower->GetWeapon() && pIntruder;
            if (!pTower || !pIntruder)
                continue;
            if (CAssetNetwork* pNet = pTower->GetAssetNetwork())
            {
                pNet->GetStore().AddCapacity(1000);
                pNet->AddResources(SResources(500, 0, 0));
            }
            apIntruders[size_t(i)][k] = pIntruder;
            STowerFight& fight = run.aFights[size_t(i)][k];
            fight.idTower = pTower->GetId();
            fight.idIntruder = pIntruder->GetId();
            fight.fIntruderMax = pIntruder->GetHitPoints();
        }
        // The torpedo runs along a pipe line to an enemy building 10 tiles on.
        const int yPipe = y + 12;
        CTower* pTorpedo = MakeTower(MO_PIPE_TORPEDO, pOwner, 8, yPipe);
        for (int x = 9; x <= 20; ++x)
            CPipe::CreateAt(STilePos(x, yPipe).GetGameTile(), nullptr);
        CBuilding* pDepot =
            pEnemy->CreateBuilding(SCreateParams(MO_SALVAGE_YARD, STileIndex(STilePos(19, yPipe)), pEnemy));
        bPlaced = bPlaced && pTorpedo && pDepot;
        if (!pTorpedo || !pDepot)
            continue;
        if (CAssetNetwork* pNet = pTorpedo->GetAssetNetwork())
        {
            pNet->GetStore().AddCapacity(1000);
            pNet->AddResources(SResources(500, 0, 0));
        }
        apTorpedoes[size_t(i)] = pTorpedo;
        aidDepots[size_t(i)] = pDepot->GetId();
        run.afDepotMax[size_t(i)] = pDepot->GetHitPoints();
        pTorpedo->OrderAttackMapObj(pDepot->GetId(), 0, true);
    }
    run.bPlaced = bPlaced;
    if (!bPlaced)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    CGame::OnEndGameLoop();

    for (int tick = 0; tick < c_cTicks; ++tick)
    {
        CGame::OnBeginGameLoop();
        if (ITimeLine::s_ticksNow == 10)
            for (int i = 0; i < 2; ++i)
                for (size_t k = 0; k < c_aUnitFighters.size(); ++k)
                    apIntruders[size_t(i)][k]->MoveToPos(
                        SMoveParams(STileIndex(STilePos(ColumnOf(k) + c_adxStop[k], RowOf(i) + 3)), 0.0f),
                        true);
        if (ITimeLine::s_ticksNow == c_tickOrderSuperGun)
            for (int i = 0; i < 2; ++i)
            {
                const STowerFight& fight = run.aFights[size_t(i)].back();
                if (CMapObj* pGun = CMapObj::LookUpMapObj(fight.idTower))
                    pGun->CastToTower()->OrderAttackMapObj(fight.idIntruder, 0, true);
            }
        CGame::UpdateGame(1);
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
        for (auto& aFights : run.aFights)
            for (STowerFight& fight : aFights)
            {
                CMapObj* pTower = CMapObj::LookUpMapObj(fight.idTower);
                CMapObj* pIntruder = CMapObj::LookUpMapObj(fight.idIntruder);
                const CWeapon* pWeapon = pTower ? pTower->CastToTower()->GetWeapon() : nullptr;
                if (pWeapon && pIntruder && pWeapon->GetTargetAttackee() == pIntruder->CastToAttackee())
                    fight.bAimed = true;
            }
        for (int i = 0; i < 2; ++i)
            if (auto* pLauncher = dynamic_cast<CLauncher*>(apTorpedoes[size_t(i)]->GetWeapon()))
                run.abTorpedoFired[size_t(i)] =
                    run.abTorpedoFired[size_t(i)] || !pLauncher->GetShots().IsEmpty();
    }
    for (auto& aFights : run.aFights)
        for (STowerFight& fight : aFights)
            if (CMapObj* p = CMapObj::LookUpMapObj(fight.idIntruder))
                fight.fIntruderLeft = p->CastToAttackee()->GetHitPoints();
    for (int i = 0; i < 2; ++i)
        if (CMapObj* p = CMapObj::LookUpMapObj(aidDepots[size_t(i)]))
            run.afDepotLeft[size_t(i)] = p->CastToAttackee()->GetHitPoints();
    CGame::OnBeginGameLoop();
    CGame::OnEndGameLoop();
    return run;
}

TEST(TowerScenarioTest, EveryPlayersTowersOfEveryKindFightWhatComesIntoTheirReach)
{
    GameTest::CAssertRecorder asserts;
    const STowerRun run = RunTowerGame();
    ASSERT_TRUE(run.bMapWideEnough);
    ASSERT_TRUE(run.bPlaced);
    EXPECT_TRUE(run.bUndesignedRefused);
    for (size_t i = 0; i < 2; ++i)
    {
        for (size_t k = 0; k < c_aUnitFighters.size(); ++k)
        {
            const STowerFight& fight = run.aFights[i][k];
            EXPECT_TRUE(fight.bAimed) << "player " << i << " kind " << int(c_aUnitFighters[k]);
            EXPECT_LT(fight.fIntruderLeft, fight.fIntruderMax)
                << "player " << i << " kind " << int(c_aUnitFighters[k]);
        }
        EXPECT_TRUE(run.abTorpedoFired[i]) << "player " << i;
        EXPECT_LT(run.afDepotLeft[i], run.afDepotMax[i]) << "player " << i;
    }
    for (const auto& str : asserts.Failures())
        ADD_FAILURE() << str;

    const STowerRun again = RunTowerGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace
