// Armed entities in a real game of a mission: "weapon" region filters test a unit again when it
// is armed after it was placed and when its weapon is removed; a weapon that takes a target
// fires the carrier's "idle nolonger" trigger and one that runs out of tasks its "idle"
// trigger, for a standing Tank and for a tower; a trigger script that removes the carrier or
// sends it at another target leaves no weapon behind in a target's list.
#include "Game/Combat/Attackee.h"
#include "Game/Combat/Weapon.h"
#include "Game/Mission/Region.h"
#include "Game/Structures/Tower.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/UnitType.h"
#include "Mission/MissionGameSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Game;
using namespace MissionTest;

namespace
{

// Two regions on the tiles: one counts the idle trigger in "<name>_idle", the other the
// no-longer-idle trigger in "<name>_busy", each running the script given after the count.
std::string IdleRegions(const std::string& strName, int x, int y, const std::string& strBusyScript = "")
{
    return Region(strName + "_i", Rect(x, y, x + 1, y + 1),
                  "<trigger type=\"idle\"/><actions>" + CountAction(strName + "_idle") + "</actions>", 96) +
           Region(strName + "_b", Rect(x, y, x + 1, y + 1),
                  "<trigger type=\"idle\" context=\"nolonger\"/><actions>" + CountAction(strName + "_busy") +
                      strBusyScript + "</actions>",
                  96);
}

enum
{
    R_ARMED = 0,
};

std::string Regions()
{
    return "<objectives/><regions>" +
           Region("armed", Rect(40, 40, 42, 42),
                  "<trigger type=\"enter\"/><filter type=\"weapon\"/><actions>" + CountAction("entered") +
                      "</actions>",
                  96) +
           IdleRegions("tank", 30, 60) + IdleRegions("tower", 60, 20) +
           IdleRegions("resend", 30, 20,
                       "<action name=\"Attack Entity\" depth=\"1\" Wait=\"false\" Attacker_Entity=\"trigger\" "
                       "Target_Entity=\"second\"/>") +
           IdleRegions("remove", 60, 60, "<action name=\"Remove Entity\" depth=\"1\" Entity=\"trigger\"/>") +
           "</regions>";
}

class ArmedEntityRegions : public CMissionGameFixture
{
protected:
    void SetUp() override
    {
        StartGame(Regions());
        // Towers fight only while powered: without power plants they need none.
        for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
            if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
                pBalance->m_aPowerRequirement = 0;
        for (const char16_t* psz : {u"entered", u"tank_idle", u"tank_busy", u"tower_idle", u"tower_busy",
                                    u"resend_idle", u"resend_busy", u"remove_idle", u"remove_busy"})
            Game::SetGlobal(SMissionVariable(Base::CString(psz), 0.0, nullptr));
    }

    static STileIndex Ti(int x, int y) { return STileIndex(STilePos(x, y)); }

    CUnit* MakeUnit(CPlayer* pPlayer, CDesign* pDesign, int x, int y)
    {
        CUnit* p = pPlayer->CreateUnit(pDesign, nullptr, Ti(x, y));
        EXPECT_TRUE(p);
        return p;
    }

    // An enemy Thrall inside the attacker's range, east of it; the attacker's weapon range decides.
    CUnit* EnemyInRange(const CAttacker* pAttacker, int dy = 0)
    {
        const STilePos tpos = pAttacker->GetTilePos();
        const int d = std::max(2, int(std::floor(pAttacker->GetMaxRange())) - 1);
        return MakeUnit(m_pComputer, g_pdesignThrall, tpos.x + d, tpos.y + dy);
    }

    // Ticks until the weapon holds a target (true) or the limit passes.
    static bool TickUntilTargeted(const CAttacker* pAttacker, int cLimit)
    {
        for (int i = 0; i < cLimit; ++i)
        {
            if (pAttacker->GetWeapon() && pAttacker->GetWeapon()->HasTarget())
                return true;
            Tick(1);
        }
        return pAttacker->GetWeapon() && pAttacker->GetWeapon()->HasTarget();
    }

    // The idle and no-longer-idle counts as the attacker targets an enemy in range, and as its
    // weapon goes idle once the enemy is dead (killed outright when the attacker's fire has not
    // done it in time, as a tower's flames burn slowly).
    void ExpectTriggersAsItKills(CAttacker* pAttacker, const char16_t* pszIdle, const char16_t* pszBusy,
                                 int ticksToKill = 3000)
    {
        Tick(200);
        const double idle0 = Number(pszIdle), busy0 = Number(pszBusy);
        CUnit* pEnemy = EnemyInRange(pAttacker);
        ASSERT_TRUE(TickUntilTargeted(pAttacker, 300));
        EXPECT_EQ(Number(pszBusy), busy0 + 1);
        EXPECT_EQ(Number(pszIdle), idle0);
        const int idEnemy = pEnemy->GetId();
        for (int i = 0; i < ticksToKill && CMapObj::LookUpMapObj(idEnemy); ++i)
            Tick(1);
        if (CMapObj::LookUpMapObj(idEnemy))
        {
            pEnemy->Kill();
            Tick(2);
        }
        ASSERT_EQ(CMapObj::LookUpMapObj(idEnemy), nullptr) << "the enemy still lives";
        Tick(300);
        EXPECT_FALSE(pAttacker->GetWeapon()->HasTarget());
        EXPECT_EQ(Number(pszIdle), idle0 + 1);
        EXPECT_EQ(Number(pszBusy), busy0 + 1);
    }
};

TEST_F(ArmedEntityRegions, AWeaponRegionTakesAUnitArmedOnItsTileAndLetsItGoWhenDisarmed)
{
    CRegion* pArmed = TheMission()->GetRegion(R_ARMED);
    ASSERT_TRUE(pArmed);
    // The car is placed unarmed and armed after: it joins at once, and its enter list runs once.
    CUnit* pCar = MakeUnit(m_pHuman, g_pdesignGatCar, 41, 41);
    ASSERT_TRUE(pCar->GetWeapon());
    EXPECT_TRUE(pArmed->IsMember(pCar));
    EXPECT_EQ(Number(u"entered"), 1.0);
    // A Protec carries no weapon.
    CUnit* pProtec = MakeUnit(m_pHuman, g_pdesignProtec, 40, 40);
    EXPECT_FALSE(pProtec->GetWeapon());
    EXPECT_FALSE(pArmed->IsMember(pProtec));
    // Disarmed where it stands, the car leaves.
    pCar->RemoveWeapon();
    EXPECT_FALSE(pArmed->IsMember(pCar));
    Tick(100);
    EXPECT_FALSE(pArmed->IsMember(pCar));
    EXPECT_EQ(Number(u"entered"), 1.0);
}

TEST_F(ArmedEntityRegions, AStandingTankTellsItsRegionsWhenItsWeaponTakesATargetAndWhenItFallsIdle)
{
    CUnit* pTank = MakeUnit(m_pHuman, g_pdesignBasicTank, 30, 60);
    ASSERT_TRUE(pTank->GetWeapon());
    ExpectTriggersAsItKills(pTank, u"tank_idle", u"tank_busy");
}

TEST_F(ArmedEntityRegions, ATowerTellsItsRegionsWhenItsWeaponTakesATargetAndWhenItFallsIdle)
{
    CBuilding* pBuilding = m_pHuman->CreateBuilding(SCreateParams(MO_FLAME_TOWER, Ti(60, 20), m_pHuman));
    CTower* pTower = pBuilding ? pBuilding->CastToTower() : nullptr;
    ASSERT_TRUE(pTower && pTower->GetWeapon());
    ExpectTriggersAsItKills(pTower, u"tower_idle", u"tower_busy", 1000);
}

TEST_F(ArmedEntityRegions, AScriptThatSendsTheCarrierAtAnotherTargetLeavesTheFirstUnheld)
{
    CUnit* pTank = MakeUnit(m_pHuman, g_pdesignBasicTank, 30, 20);
    Tick(200);
    CUnit* pFirst = EnemyInRange(pTank, 0);
    CUnit* pSecond = EnemyInRange(pTank, 1);
    SetEntity(u"second", pSecond);
    // Ordered at the first, the tank's weapon takes it and the script sends the tank at the second.
    pTank->SetTargetUnseen(true);
    pTank->Attack(pFirst->GetId(), true);
    ASSERT_TRUE(TickUntilTargeted(pTank, 300));
    EXPECT_GE(Number(u"resend_busy"), 1.0);
    // Whichever target the tank holds as the orders play out, only that one lists its weapon.
    const int aidEnemies[] = {pFirst->GetId(), pSecond->GetId()};
    for (int i = 0; i < 200; ++i)
    {
        Tick(1);
        const CWeapon* pWeapon = pTank->GetWeapon();
        for (const int id : aidEnemies)
        {
            CMapObj* pObj = CMapObj::LookUpMapObj(id);
            const CAttackee* pEnemy = pObj ? pObj->CastToAttackee() : nullptr;
            if (!pEnemy)
                continue;
            int cHeld = 0;
            const Base::TList<CWeapon>& a = pEnemy->GetAttackingWeapons();
            for (int k = 0; k < a.Count(); ++k)
                cHeld += a[k] == pWeapon ? 1 : 0;
            ASSERT_EQ(cHeld, pWeapon->GetTargetAttackee() == pEnemy ? 1 : 0) << "tick " << i;
        }
    }
}

TEST_F(ArmedEntityRegions, AScriptThatRemovesTheCarrierLeavesNoWeaponInTheTargetsList)
{
    CUnit* pTank = MakeUnit(m_pHuman, g_pdesignBasicTank, 60, 60);
    Tick(200);
    const int idTank = pTank->GetId();
    CUnit* pEnemy = EnemyInRange(pTank);
    for (int i = 0; i < 300 && Number(u"remove_busy") < 1.0; ++i)
        Tick(1);
    EXPECT_EQ(Number(u"remove_busy"), 1.0);
    EXPECT_FALSE(pEnemy->IsAttackedByWeapons());
    Tick(2);
    EXPECT_EQ(CMapObj::LookUpMapObj(idTank), nullptr);
    EXPECT_FALSE(pEnemy->IsAttackedByWeapons());
}

} // namespace
