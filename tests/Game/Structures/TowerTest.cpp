// Towers: the orders each kind offers and their validity, Stop Attacking and Stop Action, the
// Super Gun's grunk shortfall text, the pipe laid under a new tower, power turning the attacker
// on and off, the range check of a target and the shell a destroyed tower detonates.
#include "Game/Combat/LauncherKinds.h"
#include "Game/Combat/Weapon.h"
#include "Game/Mission/MissionVariable.h"
#include "Game/Structures/Tower.h"
#include "StructureTestSupport.h"

#include <vector>

using namespace Game;

namespace
{

// A fixture in which towers run without a power plant. The helpers build a tower by type or with a
// chosen design and list its orders as plain numbers, so that a test can compare whole lists.
class TowerTest : public StructureTest::CStructureFixture
{
protected:
    void SetUp() override
    {
        CStructureFixture::SetUp();
        // Both ends of the range belong to the building types, and a type without a balance entry
        // is skipped. With the requirement at 0 a lone tower counts as powered, so an EMP is what
        // takes power away in these tests.
        for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
            if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
                pBalance->m_aPowerRequirement = 0;
    }
    // A null player stands for m_pPlayer1. The result is null when Make builds nothing, so callers
    // assert it before use.
    CTower* MakeTower(MO_TYPE type, int x, int y, CPlayer* pPlayer = nullptr)
    {
        CBuilding* p = Make(type, x, y, pPlayer ? pPlayer : m_pPlayer1);
        return p ? p->CastToTower() : nullptr;
    }
    // A tower armed with the tank's cannon, which cannot attack the ground.
    CTower* MakeCannonTower(int x, int y)
    {
        // Type and design are separate arguments: the tower is a flame tower by type but fights
        // with the tank's weapon.
        return CTower::Create(SCreateParams(MO_FLAME_TOWER, Ti(x, y), m_pPlayer1), g_pdesignBasicTank);
    }
    static std::vector<int> Orders(const CTower* pTower)
    {
        // The sequence is kept, so comparisons with the result also check the order in which the
        // tower lists them.
        Base::TStack<COrderType> aTypes;
        pTower->GetOrdersSupported(aTypes);
        std::vector<int> a;
        for (int i = 0; i < aTypes.Count(); ++i)
            a.push_back(int(aTypes[i]));
        return a;
    }
};

TEST_F(TowerTest, EachKindOffersItsOrdersAndStopAttackingNeedsATarget)
{
    CTower* pGun = MakeTower(MO_SUPER_GUN, 5, 5);
    CTower* pTorpedo = MakeTower(MO_PIPE_TORPEDO, 10, 5);
    CTower* pFlame = MakeTower(MO_FLAME_TOWER, 15, 5);
    ASSERT_TRUE(pGun && pTorpedo && pFlame);
    // 9 is Attack, 33 Attack Ground and 35 Stop Attacking. The Super Gun has no 9: it fires at
    // ground only.
    EXPECT_EQ(Orders(pGun), (std::vector<int>{33, 35}));
    EXPECT_EQ(Orders(pTorpedo), (std::vector<int>{9, 33, 35}));
    // Only the ends of the list are checked here, which leaves open whether 33 stands between
    // them.
    EXPECT_EQ(Orders(pFlame).front(), 9);
    EXPECT_EQ(Orders(pFlame).back(), 35);

    // The same order object is tried before and after a target is set, so the tower's target alone
    // changes the answer.
    SOrderParams stop(COrderType(CTower::c_nOrderStopAttacking), 0, STileIndex(), nullptr);
    EXPECT_FALSE(pTorpedo->IsOrderValid(stop));
    CombatTest::CTestAttackee* pTarget = MakeAttackee(12, 5, m_pPlayer2);
    pTorpedo->SetPrimaryTarget(pTarget);
    EXPECT_TRUE(pTorpedo->IsOrderValid(stop));
    for (int nStop : {CTower::c_nOrderStopAttacking, CTower::c_nOrderStopAction})
    {
        // The pass before has cleared the target. Without setting it again the second stop order
        // would pass with nothing to stop.
        pTorpedo->SetPrimaryTarget(pTarget);
        ASSERT_TRUE(pTorpedo->HasTarget());
        pTorpedo->SubmitOrder(COrderType(nStop), SOrderParams(), false);
        EXPECT_FALSE(pTorpedo->HasTarget()) << nStop;
    }
}

// The shipped balance gives the Laser Tower and the Cloaking Lamp no design: neither is made. With
// one, the Laser Tower offers Attack, Attack Ground only when its weapon can, and Stop Attacking.
TEST_F(TowerTest, ALaserTowerOffersAttackGroundOnlyWhenItsWeaponCanAndNeedsADesign)
{
    EXPECT_EQ(CTower::CreateLaserTower(SCreateParams(MO_LASER_TOWER, Ti(5, 12), m_pPlayer1)), nullptr);
    EXPECT_EQ(CTower::CreateCloakLamp(SCreateParams(MO_CLOAKING_LAMP, Ti(5, 12), m_pPlayer1)), nullptr);
    // The destructor puts the global design back even when a failed ASSERT leaves the test early.
    struct SRestore
    {
        CDesign* pOld = g_pdesignLaserTower;
        ~SRestore() { g_pdesignLaserTower = pOld; }
    } restore;
    CDesign* apDesigns[2] = {g_pdesignArmedHut_Gatling, g_pdesignSuperGunTower};
    // The two designs must differ in this, or the loop would test only one of the two order lists.
    ASSERT_NE(apDesigns[0]->GetWeapon().CanAttackGround(), apDesigns[1]->GetWeapon().CanAttackGround());
    for (int i = 0; i < 2; ++i)
    {
        g_pdesignLaserTower = apDesigns[i];
        CTower* pLaser = CTower::CreateLaserTower(SCreateParams(MO_LASER_TOWER, Ti(5 + 5 * i, 12), m_pPlayer1));
        ASSERT_NE(pLaser, nullptr);
        std::vector<int> aExpected{9};
        if (apDesigns[i]->GetWeapon().CanAttackGround())
            aExpected.push_back(33);
        aExpected.push_back(35);
        EXPECT_EQ(Orders(pLaser), aExpected) << i;
    }
}

TEST_F(TowerTest, AnAttackGroundOrderOutOfAWeaponsReachIsRefusedWithItsText)
{
    CTower* pFlame = MakeCannonTower(10, 10);
    ASSERT_NE(pFlame->GetWeapon(), nullptr);
    ASSERT_FALSE(pFlame->GetWeapon()->GetDesign()->CanAttackGround());
    // IsOrderValid writes the reason for a refusal into strText of the order it is given, so the
    // object is read again after the call.
    SOrderParams far(COrderType(CTower::c_nOrderAttackGround), 0, Ti(30, 30), nullptr);
    EXPECT_FALSE(pFlame->IsOrderValid(far));
    EXPECT_EQ(far.strText, Base::CString(u"target out-of-range"));
    // A default tile index names no place to measure a range to, and such an order is accepted.
    SOrderParams none(COrderType(CTower::c_nOrderAttackGround), 0, STileIndex(), nullptr);
    EXPECT_TRUE(pFlame->IsOrderValid(none));
}

TEST_F(TowerTest, ANewTowerGetsAPipeAndFightsOnlyWhilePowered)
{
    // Shows that the pipe found later came with the tower.
    ASSERT_EQ(PipeAt(10, 10), nullptr);
    CTower* pTower = MakeTower(MO_FLAME_TOWER, 10, 10);
    ASSERT_NE(pTower, nullptr);
    EXPECT_NE(PipeAt(10, 10), nullptr);
    ASSERT_TRUE(pTower->IsPoweredInNetwork());
    EXPECT_FALSE(pTower->IsDisabled());
    // The tower is disabled at once, without a tick passing; advancing 600 then outlasts the 500
    // of the EMP.
    pTower->OnEMPBeginsToInfluenceMe(500);
    EXPECT_TRUE(pTower->IsDisabled());
    Advance(600);
    EXPECT_FALSE(pTower->IsDisabled());
    // The name comes from the tower's design, not from its building type.
    EXPECT_EQ(pTower->GetDescription(), Base::CString(100, u"%s at (10, 10)", g_pdesignArmedHut_Flame->GetName().c_str()));
}

TEST_F(TowerTest, ASuperGunShortOfGrunkShowsTheShortfallAndNoPowerText)
{
    CTower* pGun = MakeTower(MO_SUPER_GUN, 10, 10);
    ASSERT_NE(pGun, nullptr);
    // The 5 grunk added below must not pay for a shot, or there would be no shortfall to show.
    ASSERT_GT(g_balance.nSuperGunShotGrunkCost, 5);
    pGun->GetAssetNetwork()->AddGrunk(5);
    // The gun now lacks power as well as grunk, and the grunk text has to win.
    pGun->OnEMPBeginsToInfluenceMe(500);
    SMouseOverLine line;
    pGun->GetMouseOverText(line);
    // The stored amount is read back instead of taken as 5. With a cost of 20 and 5 stored, for
    // example, the label would be "Needs 15 grunk".
    const int nStored = pGun->GetAssetNetwork()->GetResourceAmount(RES_GRUNK);
    ASSERT_LT(nStored, g_balance.nSuperGunShotGrunkCost);
    EXPECT_EQ(line.strLabel, Base::CString(40, u"Needs %d grunk", g_balance.nSuperGunShotGrunkCost - nStored));
    EXPECT_EQ(line.strText, Base::CString(u"Super Gun cannot fire without a supply of grunk."));
    EXPECT_TRUE(line.bWarning);
}

TEST_F(TowerTest, TheMissionsRateOfFireSetsTheSuperGunsReloadInHundredths)
{
    CTower* pGun = MakeTower(MO_SUPER_GUN, 10, 10);
    ASSERT_NE(pGun, nullptr);
    auto* pLauncher = dynamic_cast<CSuperGunLauncher*>(pGun->GetWeapon());
    ASSERT_NE(pLauncher, nullptr);
    // 2.345 times 100 is 234.5, which is expected as 235; cutting off the fraction would give 234.
    pGun->SetVariable(SMissionVariable(Base::CString(u"rate_of_fire"), 2.345, pGun));
    EXPECT_EQ(pLauncher->GetTicksReload(), 235);
    // A variable of another name must leave the reload alone; taken as a rate, 9.0 would make it
    // 900.
    pGun->SetVariable(SMissionVariable(Base::CString(u"other"), 9.0, pGun));
    EXPECT_EQ(pLauncher->GetTicksReload(), 235);
}

TEST_F(TowerTest, ATargetOutOfRangeIsNotTaken)
{
    CTower* pFlame = MakeCannonTower(2, 2);
    ASSERT_NE(pFlame->GetWeapon(), nullptr);
    CombatTest::CTestAttackee* pFar = MakeAttackee(30, 30, m_pPlayer2);
    pFlame->SetPrimaryTargetFromMapObj(pFar);
    EXPECT_EQ(pFlame->GetPrimaryTargetAttackee(), nullptr);
    // Four tiles away instead of 28 on each axis: the same call now takes the target, so distance
    // explains the refusal above.
    CombatTest::CTestAttackee* pNear = MakeAttackee(6, 2, m_pPlayer2);
    pFlame->SetPrimaryTargetFromMapObj(pNear);
    EXPECT_EQ(pFlame->GetPrimaryTargetAttackee(), pNear);
}

TEST_F(TowerTest, ADestroyedSuperGunExplodesUnlessItLostMostOfItsHitPoints)
{
    struct SCase
    {
        // Share of the balance's hit points taken off the tower's maximum before it is destroyed.
        float fLostShare;
        bool bOffMap;
        bool bExplodes;
    };
    // 0.79 and 0.8 enclose the limit: a gun that has lost 80 percent no longer explodes. The last
    // case is undamaged but off the map, where it does not explode either.
    const SCase aCases[] = {{0.0f, false, true}, {0.79f, false, true}, {0.8f, false, false}, {0.0f, true, false}};
    int x = 5;
    for (const SCase& c : aCases)
    {
        CTower* pGun = MakeTower(MO_SUPER_GUN, x, 10);
        ASSERT_NE(pGun, nullptr);
        // The damage list keeps growing over the cases, so each case compares with its own
        // starting size.
        const size_t cHitsBefore = m_gfx.m_afDamage.size();
        pGun->ReduceMaxHitPoints(c.fLostShare * g_balance.GetStructure(MO_SUPER_GUN).fHitPoints);
        if (c.bOffMap)
            pGun->SetTile(nullptr);
        pGun->Destroy();
        EXPECT_EQ(m_gfx.m_afDamage.size() > cHitsBefore, c.bExplodes) << c.fLostShare << " " << c.bOffMap;
        x += 6;
    }
}

} // namespace
