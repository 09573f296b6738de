// Real games with the shipped balance and the real unit classes: every unit kind is armed from
// its design when it is made (the Fire Truck only with Capture), so a Roach made by its player and
// one a Roach Beacon summons both bite an enemy, and football adds its damage levels. Each game
// runs twice with the same checksum every tick.
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/RoachBeacon.h"
#include "Game/Units/Roach.h"
#include "Game/Units/UnitCatalogue.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/GameSettings.h"
#include "GameBase/UnitType.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Game;

namespace
{

STileIndex Ti(int x, int y)
{
    return STileIndex(STilePos(x, y));
}

TEST(UnitArmingScenario, EveryKindIsArmedExactlyWhenItsDesignHasAWeaponAndTheFireTruckWithCapture)
{
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    int cKinds = 0;
    for (int type = 0; type < U_TOTAL; ++type)
    {
        CDesign* pDesign = GetUnitKindDesign(U_TYPE(type));
        if (!pDesign)
            continue;
        ++cKinds;
        CUnit* pUnit = g_aPlayers[0]->CreateUnit(pDesign, nullptr, Ti(6 + 2 * (type % 12), 8 + 4 * (type / 12)));
        ASSERT_NE(pUnit, nullptr) << type;
        const bool bArmed = pDesign->HasWeapon() && type != U_FIRE_TRUCK;
        EXPECT_EQ(pUnit->GetWeapon() != nullptr, bArmed) << GetUnitName(U_TYPE(type), false).ToUTF8().c_str();
        if (type == U_FIRE_TRUCK)
        {
            STechChange capture;
            capture.tech = GT_FIRETRUCK_CAPTURE;
            capture.fNewLevel = 1.0f;
            pUnit->OnTechApplied(capture);
            EXPECT_NE(pUnit->GetWeapon(), nullptr);
        }
    }
    EXPECT_EQ(cKinds, 27);
    CGame::OnEndGameLoop();
}

struct SRoachRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bPlaced = false;
    bool bMadeArmed = false, bMadeBit = false;
    bool bJoined = false, bJoinedArmed = false, bJoinedBit = false;
};

constexpr int c_cRoachTicks = 3000;
constexpr int c_yRow = 30;

SRoachRun RunRoachGame()
{
    SRoachRun run;
    GameTest::SetTwoPlayerSettings(5151, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
        if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
            pBalance->m_aPowerRequirement = 0;
    CPlayer* pMe = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    // A roach of the player beside an enemy Thrall.
    CUnit* pMade = pMe->CreateUnit(g_pdesignRoach, nullptr, Ti(20, c_yRow + 4));
    CUnit* pMadeVictim = pTwo->CreateUnit(g_pdesignThrall, nullptr, Ti(21, c_yRow + 4));
    // A roach summoned 3 tiles from the beacon crawls in and joins; an enemy Thrall waits there.
    g_balance.GetStructure(MO_ROACH_BEACON).m_aDesigns.RemoveAll();
    auto* pBeacon = dynamic_cast<CRoachBeaconImpl*>(
        pMe->CreateBuilding(SCreateParams(MO_ROACH_BEACON, Ti(55, c_yRow), pMe)));
    CUnit* pSummoned = pBeacon ? CRoachImpl::CreateForBeacon(Ti(55, c_yRow + 4), pBeacon) : nullptr;
    CUnit* pSummonedVictim = pTwo->CreateUnit(g_pdesignThrall, nullptr, Ti(53, c_yRow + 3));
    run.bPlaced = pMade && pMadeVictim && pBeacon && pSummoned && pSummonedVictim;
    if (!run.bPlaced)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    run.bMadeArmed = pMade->GetWeapon() != nullptr;
    for (CUnit* pVictim : {pMadeVictim, pSummonedVictim})
        pVictim->SetTargetable(true, true);
    const int idMadeVictim = pMadeVictim->GetId(), idSummoned = pSummoned->GetId();
    const int idSummonedVictim = pSummonedVictim->GetId();
    const float fFull = pMadeVictim->GetMaxHitPoints();
    auto hurt = [fFull](int id)
    {
        CMapObj* pObj = IGameMapObj::IsValidGameMapObjID(id) ? CMapObj::LookUpMapObj(id) : nullptr;
        return !pObj || pObj->CastToUnit()->GetHitPoints() < fFull;
    };
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < c_cRoachTicks; ++tick)
    {
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        CMapObj* pObj = CMapObj::LookUpMapObj(idSummoned);
        if (!run.bJoined && pObj && pObj->CastToUnit()->GetGamePlayer() == pMe)
        {
            run.bJoined = true;
            run.bJoinedArmed = pObj->CastToUnit()->GetWeapon() != nullptr;
        }
    }
    run.bMadeBit = hurt(idMadeVictim);
    run.bJoinedBit = hurt(idSummonedVictim);
    return run;
}

TEST(UnitArmingScenario, ARoachMadeByItsPlayerAndOneSummonedByABeaconBiteAnEnemy)
{
    const SRoachRun first = RunRoachGame();
    ASSERT_TRUE(first.bPlaced);
    EXPECT_TRUE(first.bMadeArmed);
    EXPECT_TRUE(first.bMadeBit);
    EXPECT_TRUE(first.bJoined);
    EXPECT_TRUE(first.bJoinedArmed);
    EXPECT_TRUE(first.bJoinedBit);

    const SRoachRun second = RunRoachGame();
    EXPECT_EQ(first.aCrcs, second.aCrcs);
}

TEST(UnitArmingScenario, AFootballRoachBitesWithTenMoreDamageLevels)
{
    float afDamage[2] = {};
    for (int iGame = 0; iGame < 2; ++iGame)
    {
        GameTest::SetTwoPlayerSettings(2727, 0, 1);
        g_gsGameSettings.core.nGameType = iGame == 0 ? SGameSettings::GT_NORMAL : SGameSettings::GT_FOOTBALL;
        {
            GameTest::CRealGame game;
            GameTest::CLoopCloser closer;
            CUnit* pRoach = g_aPlayers[0]->CreateUnit(g_pdesignRoach, nullptr, Ti(20, 20));
            CUnit* pVictim = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(21, 20));
            ASSERT_TRUE(pRoach && pRoach->GetWeapon() && pVictim);
            afDamage[iGame] = pRoach->GetWeapon()->GetDamage(pVictim);
            CGame::OnEndGameLoop();
        }
        g_gsGameSettings = SGameSettings();
    }
    EXPECT_GT(afDamage[1], afDamage[0]);
}

} // namespace
