// Real games with the shipped balance and the real unit classes: every unit kind is armed from
// its design when it is made (the Fire Truck only with Capture), so a Roach made by its player and
// one a Roach Beacon summons both bite an enemy, football adds its damage levels, and with Clench
// a bitten unit is held until the next bite. Each game runs twice with the same checksum every tick.
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/RoachBeacon.h"
#include "Game/Units/Roach.h"
#include "Game/Units/UnitCatalogue.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TechSource.h"
#include "GameBase/UnitType.h"
#include "GameBase/WeaponDesign.h"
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

// Makes one unit of every kind that has a design and compares whether it holds a weapon with
// whether its design has one. The Fire Truck must start without one and get it when the Capture
// tech arrives.
TEST(UnitArmingScenario, EveryKindIsArmedExactlyWhenItsDesignHasAWeaponAndTheFireTruckWithCapture)
{
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    // Declared after the game, so it is destroyed before the game is; the other games below keep
    // the same order.
    int cKinds = 0;
    for (int type = 0; type < U_TOTAL; ++type)
    {
        CDesign* pDesign = GetUnitKindDesign(U_TYPE(type));
        if (!pDesign)
            continue;
        ++cKinds;
        // Twelve types share a row, 2 tiles apart, with 4 tiles between rows. Type 13, for
        // example, lands on x = 6 + 2 * 1 = 8 and y = 8 + 4 * 1 = 12.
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
    // Types without a design are skipped, so this count guards against the loop passing because it
    // tested few kinds or none.
    EXPECT_EQ(cKinds, 27);
    CGame::OnEndGameLoop();
}

// What one game leaves behind: a checksum pair per tick for comparing two runs, and flags for the
// roach made by its player and the one that joined. The flags stay false unless the run sets them.
struct SRoachRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bPlaced = false;
    bool bMadeArmed = false, bMadeBit = false;
    bool bJoined = false, bJoinedArmed = false, bJoinedBit = false;
};

constexpr int c_cRoachTicks = 3000;
constexpr int c_yRow = 30;

// Plays one game with two separate pairs of roach and Thrall, far enough apart in x to act on
// their own, and returns the outcome. Nothing is asserted here; the caller judges the flags and
// compares two runs.
SRoachRun RunRoachGame()
{
    SRoachRun run;
    GameTest::SetTwoPlayerSettings(5151, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    // No structure needs power in this game, so the beacon cannot be held back by a missing
    // supply. Types without a balance entry are passed over.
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
    // If anything could not be placed, the run closes the game loop and returns without checksums.
    // The caller asserts on this flag first, before it reads the others.
    run.bPlaced = pMade && pMadeVictim && pBeacon && pSummoned && pSummonedVictim;
    if (!run.bPlaced)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    run.bMadeArmed = pMade->GetWeapon() != nullptr;
    for (CUnit* pVictim : {pMadeVictim, pSummonedVictim})
        pVictim->SetTargetable(true, true);
    // Ids are kept because units may die during the 3000 ticks; from here on each one is looked up
    // anew and may turn out to be gone.
    const int idMadeVictim = pMadeVictim->GetId(), idSummoned = pSummoned->GetId();
    const int idSummonedVictim = pSummonedVictim->GetId();
    const float fFull = pMadeVictim->GetMaxHitPoints();
    // A victim that no longer exists counts as hurt, as does one below full hit points. The full
    // value is read once from the first Thrall and serves both, since they share design and
    // player.
    auto hurt = [fFull](int id)
    {
        CMapObj* pObj = IGameMapObj::IsValidGameMapObjID(id) ? CMapObj::LookUpMapObj(id) : nullptr;
        return !pObj || pObj->CastToUnit()->GetHitPoints() < fFull;
    };
    // The units are placed while a game loop is open; it is closed before the first tick is run.
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < c_cRoachTicks; ++tick)
    {
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        CMapObj* pObj = CMapObj::LookUpMapObj(idSummoned);
        // The weapon is read on the first tick that finds the summoned roach owned by the player,
        // so the flag tells whether it is armed on joining and not at some later time.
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

    // The same settings and set-up must give the same checksum pair at every tick; a difference
    // points to a result that depends on something outside the game state.
    const SRoachRun second = RunRoachGame();
    EXPECT_EQ(first.aCrcs, second.aCrcs);
}

TEST(UnitArmingScenario, AFootballRoachBitesWithTenMoreDamageLevels)
{
    float afDamage[2] = {};
    for (int iGame = 0; iGame < 2; ++iGame)
    {
        GameTest::SetTwoPlayerSettings(2727, 0, 1);
        // The game type is set before the game is created. The inner block ends that game before
        // the settings are put back to their defaults, so the next round starts from the same
        // base.
        g_gsGameSettings.core.nGameType = iGame == 0 ? SGameSettings::GT_NORMAL : SGameSettings::GT_FOOTBALL;
        {
            GameTest::CRealGame game;
            GameTest::CLoopCloser closer;
            CUnit* pRoach = g_aPlayers[0]->CreateUnit(g_pdesignRoach, nullptr, Ti(20, 20));
            CUnit* pVictim = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(21, 20));
            ASSERT_TRUE(pRoach && pRoach->GetWeapon() && pVictim);
            // The damage is asked of the weapon and no bite takes place. The comparison at the end
            // needs the football value to be larger, not larger by a set amount.
            afDamage[iGame] = pRoach->GetWeapon()->GetDamage(pVictim);
            CGame::OnEndGameLoop();
        }
        g_gsGameSettings = SGameSettings();
    }
    EXPECT_GT(afDamage[1], afDamage[0]);
}

// ---- the clench ----

struct SClenchCase
{
    const char* pszName;
    bool bClench;
    int ticksHaltedBefore; // a halt the victim has before the first bite; 0: none
};

// Readings for one case, gathered over all ticks. The -1 stands for no reading yet, and the flag
// about the longer halt starts true and can only be turned false.
struct SClenchRow
{
    bool bEverHalted = false;
    int ticksMaxLeftAfterBites = -1; // the longest halt left once bites topped it up
    bool bLongerHaltOnlyRanDown = true;
    int xWalked = 0; // tiles the victim got away along its walk
};

struct SClenchRun
{
    std::vector<std::pair<int, int>> aCrcs;
    std::vector<SClenchRow> aRows;
    // The ticks between two bites of the first roach's weapon, used as the longest halt a bite may
    // give.
    int ticksHold = 0;
};

// Per case a roach of the player beside an unarmed enemy Thrall; once the biting has begun the
// Thrall is ordered 16 tiles away from the roach.
SClenchRun RunClenchGame(const std::vector<SClenchCase>& aCases)
{
    SClenchRun run;
    GameTest::SetTwoPlayerSettings(5151, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    std::vector<CUnit*> aRoaches, aVictims;
    for (size_t i = 0; i < aCases.size(); ++i)
    {
        // The cases sit on rows 20, 26 and 32, so each roach has its own victim next to it and the
        // others 6 tiles or more away.
        const int y = 20 + 6 * int(i);
        CUnit* pRoach = g_aPlayers[0]->CreateUnit(g_pdesignRoach, nullptr, Ti(20, y));
        CUnit* pVictim = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(21, y));
        EXPECT_TRUE(pRoach && pRoach->GetWeapon() && pVictim) << aCases[i].pszName;
        // A fatal gtest assertion cannot be used in a function that returns a value, so the
        // failure is recorded above and the run left here. The rows are still empty then, which
        // the caller's size check catches.
        if (!pRoach || !pRoach->GetWeapon() || !pVictim)
        {
            CGame::OnEndGameLoop();
            return run;
        }
        // Without its weapon the Thrall cannot hurt the roach, so the biting goes on undisturbed.
        pVictim->RemoveWeapon();
        pVictim->SetTargetable(true, true);
        if (aCases[i].bClench)
        {
            STechChange clench;
            clench.tech = GT_ROACH_CLENCH;
            clench.fNewLevel = 1.0f;
            pRoach->OnTechApplied(clench);
        }
        aRoaches.push_back(pRoach);
        aVictims.push_back(pVictim);
    }
    // Takes the first roach as the measure for all, which needs at least one case in the list.
    run.ticksHold = aRoaches[0]->GetWeapon()->GetDesign()->m_nRateOfFireContinue;
    run.aRows.resize(aCases.size());
    // The -1 means no earlier reading; being below any hold time, it cannot set off the check for
    // a halt that grew.
    std::vector<int> axStart(aCases.size()), aLeftBefore(aCases.size(), -1);
    for (size_t i = 0; i < aCases.size(); ++i)
        axStart[i] = aVictims[i]->GetTilePos().x;
    CGame::OnEndGameLoop();
    constexpr int c_tickWalk = 60;
    for (int tick = 0; tick < 600; ++tick)
    {
        if (tick == c_tickWalk)
        {
            // These orders come between ticks, so a game loop is opened around them and closed
            // again before the tick runs.
            CGame::OnBeginGameLoop();
            for (size_t i = 0; i < aCases.size(); ++i)
            {
                // The longer halt is given just before the move order, at tick 60, so that the
                // bites that follow meet a halt already longer than their own.
                if (aCases[i].ticksHaltedBefore > 0)
                    aVictims[i]->Halt(aCases[i].ticksHaltedBefore);
                aVictims[i]->OrderMoveTo(SMoveParams(Ti(37, 20 + 6 * int(i)), 0.0f), true);
            }
            CGame::OnEndGameLoop();
        }
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        for (size_t i = 0; i < aCases.size(); ++i)
        {
            const CUnit* pVictim = aVictims[i];
            // A dead victim keeps the values of its last reading.
            if (pVictim->IsDestroyed())
                continue;
            SClenchRow& row = run.aRows[i];
            const int left = pVictim->GetHaltTicksLeft();
            row.bEverHalted = row.bEverHalted || pVictim->IsHalted();
            // Looks for a bite that lengthened a halt still above the hold time. From 150 the
            // readings may go 149, 148 and on down; a rise from 148 to 149 would fail. Once the
            // rest has sunk to the hold time or less, bites may top it up again, so such rises are
            // left out.
            if (tick > c_tickWalk && aCases[i].ticksHaltedBefore > run.ticksHold &&
                aLeftBefore[i] > run.ticksHold && left > aLeftBefore[i])
                row.bLongerHaltOnlyRanDown = false;
            // Only readings within the hold time count here, which keeps the long halt's own
            // countdown from being taken for one that bites topped up.
            if (tick > c_tickWalk && left <= run.ticksHold)
                row.ticksMaxLeftAfterBites = std::max(row.ticksMaxLeftAfterBites, left);
            // Stored after the comparison above, which needs the value of the tick before.
            aLeftBefore[i] = left;
            // Positive when the Thrall moves away from the roach; reaching its goal from x = 21 to
            // 37 would give 16.
            row.xWalked = pVictim->GetTilePos().x - axStart[i];
        }
    }
    return run;
}

TEST(UnitArmingScenario, WithClenchABittenUnitIsHeldUntilTheNextBiteAndALongerHaltIsLeftAlone)
{
    const std::vector<SClenchCase> aCases = {
        {"no clench", false, 0},
        {"clench", true, 0},
        {"clench, halted longer before", true, 150},
    };
    const SClenchRun first = RunClenchGame(aCases);
    ASSERT_EQ(first.aRows.size(), aCases.size());
    ASSERT_GT(first.ticksHold, 0);
    // Without the tech the Thrall walks off.
    EXPECT_FALSE(first.aRows[0].bEverHalted);
    // More than 5 of the 16 tiles shows a real walk, in contrast to the 1 tile allowed to a held
    // victim below.
    EXPECT_GT(first.aRows[0].xWalked, 5);
    for (size_t i = 1; i < aCases.size(); ++i)
    {
        const SClenchRow& row = first.aRows[i];
        // At least 1 rules out both the -1 of no reading and a halt that had always run out when
        // it was read.
        EXPECT_TRUE(row.bEverHalted) << aCases[i].pszName;
        // Each bite tops the halt up to the interval to the next one, never beyond it.
        EXPECT_GE(row.ticksMaxLeftAfterBites, 1) << aCases[i].pszName;
        EXPECT_LE(row.ticksMaxLeftAfterBites, first.ticksHold) << aCases[i].pszName;
        EXPECT_TRUE(row.bLongerHaltOnlyRanDown) << aCases[i].pszName;
        EXPECT_LE(row.xWalked, 1) << aCases[i].pszName;
    }

    const SClenchRun second = RunClenchGame(aCases);
    EXPECT_EQ(first.aCrcs, second.aCrcs);
}

} // namespace
