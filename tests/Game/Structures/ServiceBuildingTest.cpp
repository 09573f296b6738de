// The service buildings: the upgrader's choices on its two workers, the fountain's range, finders,
// techs and orders, the Fire Dome's Anti-Air, the repair station and the salvage yard's upgrader.
#include "FactoryTestSupport.h"

#include "Game/Combat/DamageSource.h"
#include "Game/Combat/Weapon.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/Structures/FireDome.h"
#include "Game/Structures/Fountain.h"
#include "Game/Structures/RepairStation.h"
#include "Game/Structures/SalvageYard.h"
#include "Game/Units/Roach.h"
#include "GameBase/Balance.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "GameBase/WeaponDesign.h"

using namespace Game;
using namespace StructureTest;

namespace
{

// A fountain that serves one unit at a time.
class CSerialFountain final : public CFountain
{
public:
    // Initialisation runs here after the constructor has finished, so a virtual call made during
    // InitFountain already reaches the IsParallel override below. The destructor is private, so
    // outside code cannot put one on the stack or delete it; the test that makes one ends with
    // Destroy().
    static CSerialFountain* Make(const SCreateParams& params)
    {
        auto* p = new CSerialFountain();
        p->InitFountain(params);
        return p;
    }
    bool IsParallel() const override { return false; }

private:
    ~CSerialFountain() override = default;
};

// A blast of a fixed area for a player.
class CBlast final : public IDamageSource
{
public:
    // The damage source is given a pointer to the design held inside this same object, so the two
    // live and die together. The design is filled in before Init receives it. The player is only
    // pointed to and is not owned.
    CBlast(IGamePlayer* pPlayer, float fArea) : m_pPlayer(pPlayer), m_fArea(fArea)
    {
        m_design.AddWeaponClass(WC_EXPLOSIVE);
        m_design.m_fAutoMinimizeArea = -1.0f;
        Init(&m_design, nullptr);
    }
    Base::CString GetName() const override { return Base::CString(u"Blast"); }
    float GetDamage(const CAttackee*) const override { return 1.0f; }
    float GetArea(const SDamagePoint*) const override { return m_fArea; }
    IGamePlayer* GetOwnerPlayer() const override { return m_pPlayer; }
    IGameAttackee* GetTarget() const override { return nullptr; }
    CScoreCreditsUser* GetCreditRecord() const override { return nullptr; }
    bool IsFriendlyFireOn() const override { return false; }
    CAttackee* GetTargetAttackee() const override { return nullptr; }
    // Notes the area that the damage code passes in, which may differ from the m_fArea this blast
    // asked for, and hands the hit result back unchanged.
    bool OnHit(bool bHit, const SDamageRecord&, const SDamagePoint&, float fArea) override
    {
        m_fAreaUsed = fArea;
        return bHit;
    }

    CDamageSourceDesign m_design;
    IGamePlayer* m_pPlayer;
    float m_fArea;
    // Stays at -1 until OnHit is called. No expected area is negative, so a blast that never lands
    // fails the comparison instead of passing by chance.
    float m_fAreaUsed = -1.0f;
};

class ServiceBuildingTest : public FactoryTest::CFactoryFixture
{
protected:
    void SetUp() override
    {
        CFactoryFixture::SetUp();
        // One network under the test area.
        for (int x = 5; x <= 35; ++x)
            CPipe::CreateAt(Tile(x, 20), nullptr);
        // Both ranges are counted in tiles. The tests below expect GetRange() to return this 4 and
        // GetHealRange() to return 5, so changing the number here means changing those checks too.
        g_balance.nFountainHealRange = 4;
        g_balance.nRepairStationHealRange = 4;
        g_balance.fSalvageUpgradeRange = 4.0f;
        g_balance.fFountainHealRate = 5.0f;
        g_balance.fRepairStationHealRate = 5.0f;
        // The base length of an upgrade, 300 ticks. The fountain's upgrade slot comes out half as
        // long again, 450 ticks, and the waits in the tests are chosen with that in mind.
        g_balance.ticksFountainUpgradeDuration = 300;
        g_balance.ticksFireDomeUpgradeDuration = 300;
        g_balance.ticksSalvageUpgradeDuration = 300;
        CTechDesign::RegisterAllTechDesigns();
    }

    // Takes things down in the reverse order of SetUp: the buildings and units go first, then the
    // tech designs, and the base fixture last.
    void TearDown() override
    {
        DestroyAllMapObjs();
        CTechDesign::ClearRegistry();
        CFactoryFixture::TearDown();
    }

    // Without a player the roach belongs to player 1. The roach is created directly and not
    // through the player, so it has to be added to its owner's unit list by hand.
    CUnit* MakeRoach(int x, int y, CPlayer* pPlayer = nullptr)
    {
        SCreateParams params(MO_UNIT, Ti(x, y), pPlayer ? pPlayer : m_pPlayer1);
        CUnit* pUnit = CRoachImpl::Create(g_pdesignRoach, &params)->CastToUnit();
        params.pPlayer->CastToPlayer()->AddUnit(pUnit);
        return pUnit;
    }

    // The ratio is the health that remains, not the damage: 0.9 takes away a tenth of the maximum.
    // The amount is worked out from the maximum, so the result matches the ratio only for a unit
    // that was at full health.
    static void Wound(CUnit* pUnit, float fRatio)
    {
        pUnit->SubtractHitPoints(pUnit->GetMaxHitPoints() * (1.0f - fRatio));
    }

    // The building has researched Roach Shell, with credit to spare.
    static void OfferShell(CResearchBuilding* pBuilding)
    {
        pBuilding->OnResearchComplete(GT_ROACH_SHELL);
        pBuilding->AddTech(GT_ROACH_SHELL, 10.0f);
    }

    // The cast is unchecked, so pass roaches only.
    static bool HasShell(CUnit* pUnit) { return static_cast<CRoachImpl*>(pUnit)->HasRoachShell(); }

    // Gives null when the building made is not a CFountain, which is why the tests assert the
    // pointer before using it. A Fire Dome passes the cast as well and is made through here.
    CFountain* MakeFountain(MO_TYPE type, int x, int y, CPlayer* pPlayer = nullptr)
    {
        CBuilding* p = Make(type, x, y, pPlayer ? pPlayer : m_pPlayer1);
        return dynamic_cast<CFountain*>(p);
    }

    static Base::CString Status(const CBuilding* p) { return p->GetStatusText(); }
};

// ---- upgrader ----

TEST_F(ServiceBuildingTest, AParallelFountainHealsOneUnitAndUpgradesAnotherAtOnce)
{
    CFountain* pFountain = MakeFountain(MO_FOUNTAIN, 20, 20);
    ASSERT_TRUE(pFountain);
    ASSERT_TRUE(pFountain->IsInAssetNetwork());
    OfferShell(pFountain);
    CUnit* pWounded = MakeRoach(21, 21);
    // With the shell already given, the wounded roach needs healing only and the plain one needs
    // the upgrade only. Each worker then has exactly one possible subject, so the checks on
    // patient and upgrade subject cannot be met the wrong way round.
    pFountain->GiveTech(*pWounded, GT_ROACH_SHELL, false, 1); // nothing left to upgrade on it
    ASSERT_TRUE(HasShell(pWounded));
    Wound(pWounded, 0.5f);
    CUnit* pPlain = MakeRoach(19, 21);

    bool bBoth = false;
    // Steps one tick at a time to catch a moment when both workers are busy, and gives up after
    // 400 ticks so that a failure ends in the assertion and not in an endless loop.
    for (int i = 0; i < 400 && !bBoth; ++i)
    {
        Step(1);
        bBoth = pFountain->IsHealWorkerBusy() && pFountain->IsUpgradeWorkerBusy();
    }
    ASSERT_TRUE(bBoth);
    EXPECT_EQ(Status(pFountain), Base::CString(u"Healing/Upgrading Units"));
    EXPECT_EQ(pFountain->GetCurrentPatient(), pWounded);
    EXPECT_EQ(pFountain->GetUpgradeSubject(), pPlain);
    int tickStart = 0, tickEnd = 0;
    // The qualified name picks the upgrader's own slot info and bypasses any override of it in a
    // derived class.
    ASSERT_TRUE(pFountain->CUpgrader::GetSlotInfo(tickStart, tickEnd));
    EXPECT_EQ(tickEnd, tickStart + 450); // 1.5 x the 300-tick upgrade
    Step(400);
    EXPECT_TRUE(HasShell(pPlain));
    EXPECT_GT(pWounded->GetHitPointsRatio(), 0.5f);
}

TEST_F(ServiceBuildingTest, ASerialUpgraderServesOneUnitAtATimeHealingFirst)
{
    CSerialFountain* pFountain = CSerialFountain::Make(SCreateParams(MO_FOUNTAIN, Ti(20, 20), m_pPlayer1));
    ASSERT_TRUE(pFountain->IsInAssetNetwork());
    OfferShell(pFountain);
    CUnit* pWounded = MakeRoach(21, 21);
    Wound(pWounded, 0.5f);
    CUnit* pPlain = MakeRoach(19, 21);
    for (int i = 0; i < 300 && !pFountain->IsHealWorkerBusy(); ++i)
        Step(1);
    ASSERT_TRUE(pFountain->IsHealWorkerBusy());
    // Each tick of the heal is checked, so an upgrade that overlapped it even briefly would be
    // caught. The cap of 3000 ticks ends the loop if healing never finishes, and the ratio check
    // after it then fails.
    for (int i = 0; i < 3000 && pFountain->IsHealWorkerBusy(); ++i)
    {
        EXPECT_FALSE(pFountain->IsUpgradeWorkerBusy());
        Step(1);
    }
    EXPECT_EQ(pWounded->GetHitPointsRatio(), 1.0f);
    // Both roaches still need the shell and are served one after the other: two upgrades of 450
    // ticks take 900, which leaves room for the pauses between them.
    Step(1500);
    EXPECT_TRUE(HasShell(pWounded));
    EXPECT_TRUE(HasShell(pPlain));
    pFountain->Destroy();
}

TEST_F(ServiceBuildingTest, TheUpgradeCandidateIsTheEarlierOfEqualsAndNeverAnotherTeamsUnit)
{
    CFountain* pFountain = MakeFountain(MO_FOUNTAIN, 20, 20);
    ASSERT_TRUE(pFountain);
    OfferShell(pFountain);
    // The enemy roach is made before the other two, so without the team filter it would be a
    // natural first choice. Its absence from the patients therefore comes from its team and not
    // from its place in the order.
    CUnit* pEnemy = MakeRoach(20, 22, m_pPlayer2);
    CUnit* pFirst = MakeRoach(21, 21);
    CUnit* pSecond = MakeRoach(19, 21);
    EXPECT_FALSE(pFountain->GetPatients().Contains(pEnemy));
    ASSERT_EQ(pFountain->GetPatients().Count(), 2);
    GAME_TECH tech = GT_UNKNOWN;
    CTechSource* pSource = nullptr;
    // Compared with the first entry of the patient list and not with pFirst, so the test does not
    // depend on the order in which the fountain collects its patients.
    EXPECT_EQ(pFountain->FindUpgradeCandidate(tech, pSource), pFountain->GetPatients()[0]);
    EXPECT_EQ(tech, GT_ROACH_SHELL);
    EXPECT_EQ(pSource, static_cast<CTechSource*>(pFountain));
    Step(2000);
    EXPECT_TRUE(HasShell(pFirst));
    EXPECT_TRUE(HasShell(pSecond));
    EXPECT_FALSE(HasShell(pEnemy));
}

// ---- fountain ----

TEST_F(ServiceBuildingTest, AMovingUnitIsNotServedUntilItStops)
{
    CFountain* pFountain = MakeFountain(MO_FOUNTAIN, 20, 20);
    ASSERT_TRUE(pFountain);
    OfferShell(pFountain);
    CUnit* pUnit = MakeRoach(21, 21);
    Wound(pUnit, 0.5f);
    // Only the moving flag is set; the roach stays on its tile within range. The flag alone must
    // hold back both the heal and the upgrade, and clearing it must let both begin.
    pUnit->SetMoving(true);
    Step(800);
    EXPECT_FALSE(HasShell(pUnit));
    EXPECT_FLOAT_EQ(pUnit->GetHitPointsRatio(), 0.5f);
    pUnit->SetMoving(false);
    Step(800);
    EXPECT_TRUE(HasShell(pUnit));
    EXPECT_GT(pUnit->GetHitPointsRatio(), 0.5f);
}

TEST_F(ServiceBuildingTest, PowerSetsTheRangeTheServiceAndWhereTheFountainIsFound)
{
    CFountain* pFountain = MakeFountain(MO_FOUNTAIN, 20, 20);
    ASSERT_TRUE(pFountain);
    CGameTile* pNear = Tile(22, 21);
    // Six tiles from the fountain along the row, which is beyond both the range of 4 and the heal
    // range of 5. The near tile is only two across and one down.
    CGameTile* pFar = Tile(26, 20);
    EXPECT_EQ(pFountain->GetHealRange(), 5.0f);
    // The team passed in is the one asking. A fountain of team 1 is reported to team 2 as an
    // enemy's and not to team 1, while FindFountainTracker answers for the fountain's own team.
    EXPECT_EQ(CFountain::IsEnemyFountainProtectingHere(pNear, m_pTeam2), pFountain);
    EXPECT_EQ(CFountain::IsEnemyFountainProtectingHere(pNear, m_pTeam1), nullptr);
    EXPECT_EQ(CFountain::FindFountainTracker(pNear, m_pTeam1), pFountain);
    EXPECT_EQ(CFountain::IsEnemyFountainProtectingHere(pFar, m_pTeam2), nullptr);
    EXPECT_FLOAT_EQ(pFountain->GetCostScore(), 10.0f);

    CUnit* pUnit = MakeRoach(21, 21);
    Wound(pUnit, 0.5f);
    // Turning the power off brings the range to 0 at once, with no tick in between, so the finders
    // stop seeing the fountain before the next step. Turning it on restores the 4.
    pFountain->OnTurnOffPower();
    EXPECT_EQ(pFountain->GetRange(), 0);
    EXPECT_EQ(CFountain::IsEnemyFountainProtectingHere(pNear, m_pTeam2), nullptr);
    Step(500);
    EXPECT_FLOAT_EQ(pUnit->GetHitPointsRatio(), 0.5f);
    pFountain->OnTurnOnPower();
    EXPECT_EQ(pFountain->GetRange(), 4);
    Step(500);
    EXPECT_GT(pUnit->GetHitPointsRatio(), 0.5f);
}

TEST_F(ServiceBuildingTest, ImplosionShrinksEnemyBlastsInRangeByTheFactor)
{
    g_balance.fImplosionFactor = 0.5f;
    CFountain* pFountain = MakeFountain(MO_FOUNTAIN, 20, 20);
    ASSERT_TRUE(pFountain);
    const SDamagePoint point(21.5f, 21.5f, false);
    struct SCase
    {
        const char* pszName;
        bool bImplosion;
        CPlayer* pAttacker;
        float fArea, fUsed;
    };
    // With a factor of 0.5, an enemy area of 2.0 becomes 1.0. An area of 0.2 would become 0.1 and
    // is raised to the floor of 0.125. A blast by the fountain's own player keeps its 2.0.
    const SCase aCases[] = {
        {"without implosion", false, m_pPlayer2, 2.0f, 2.0f},
        {"enemy blast halved", true, m_pPlayer2, 2.0f, 1.0f},
        {"never below an eighth", true, m_pPlayer2, 0.2f, 0.125f},
        {"own blast kept", true, m_pPlayer1, 2.0f, 2.0f},
    };
    for (const SCase& c : aCases)
    {
        // All cases share one fountain, so the level is set on every pass, to 0 as well as to 1,
        // and no case depends on what the one before it left behind.
        pFountain->ApplyFountainTech(GT_IMPLOSION, c.bImplosion ? 1.0f : 0.0f);
        CBlast blast(c.pAttacker, c.fArea);
        IssueDamage(&blast, point);
        EXPECT_FLOAT_EQ(blast.m_fAreaUsed, c.fUsed) << c.pszName;
    }
}

TEST_F(ServiceBuildingTest, TheFlameWallFollowsTheTechAndThePower)
{
    CFountain* pFountain = MakeFountain(MO_FOUNTAIN, 20, 20);
    ASSERT_TRUE(pFountain);
    CUnit* pUnit = MakeRoach(21, 21);
    CUnit* pEnemy = MakeRoach(19, 21, m_pPlayer2);
    EXPECT_FALSE(pUnit->HasFireStarter());
    // The roaches already stand in range when the tech arrives, so applying it has to reach units
    // that are there and not only those that come later.
    pFountain->ApplyFountainTech(GT_FLAME_WALL, 1.0f);
    EXPECT_TRUE(pUnit->HasFireStarter());
    EXPECT_FALSE(pEnemy->HasFireStarter());
    EXPECT_EQ(CFountain::FindFlameWallFountain(Tile(21, 21), m_pTeam1), pFountain);
    // The units ask through their hooks when they move and when they are hit.
    const SUnitHooks& hooks = CUnit::Hooks();
    ASSERT_TRUE(hooks.pfnFindFlameWallFountain && hooks.pfnFindFountainTracker);
    EXPECT_TRUE(hooks.pfnFindFlameWallFountain(Tile(21, 21), m_pPlayer1));
    EXPECT_FALSE(hooks.pfnFindFlameWallFountain(Tile(21, 21), m_pPlayer2));
    EXPECT_TRUE(hooks.pfnFindFountainTracker(Tile(21, 21), m_pPlayer1));
    pFountain->OnTurnOffPower();
    EXPECT_FALSE(pUnit->HasFireStarter());
    pFountain->OnTurnOnPower();
    EXPECT_TRUE(pUnit->HasFireStarter());
    // A level of 0.5 takes the effect away again although it is above zero: a partial level does
    // not count as having the tech.
    pFountain->ApplyFountainTech(GT_FLAME_WALL, 0.5f);
    EXPECT_FALSE(pUnit->HasFireStarter());
}

TEST_F(ServiceBuildingTest, AServiceOrderForcesAHealAndAnUpgradeAndIsAcceptedOnAnEnemy)
{
    CFountain* pFountain = MakeFountain(MO_FOUNTAIN, 20, 20);
    ASSERT_TRUE(pFountain);
    OfferShell(pFountain);
    CUnit* pEnemy = MakeRoach(30, 30, m_pPlayer2);
    // Neither the team nor the distance matters to this check: the roach is an enemy ten tiles off
    // on both axes, and even a null target is accepted.
    EXPECT_TRUE(IsServiceTargetValid(pEnemy));
    EXPECT_TRUE(IsServiceTargetValid(nullptr));
    Base::TStack<COrderType> aTypes;
    pFountain->GetOrdersSupported(aTypes);
    ASSERT_GE(aTypes.Count(), 1);
    EXPECT_EQ(int(aTypes[0]), int(COrderType::OT_SERVICE_UNIT));

    CUnit* pUnit = MakeRoach(21, 21);
    Wound(pUnit, 0.5f);
    pFountain->SubmitOrder(COrderType(COrderType::OT_SERVICE_UNIT),
                           SOrderParams(COrderType(COrderType::OT_SERVICE_UNIT), 0, STileIndex(), pUnit), false);
    // No tick passes between the order and these checks, so SubmitOrder itself must start both
    // tasks, the heal and the upgrade, on the same unit.
    const CTaskService* pHeal = pFountain->GetCurrentService();
    ASSERT_TRUE(pHeal);
    EXPECT_TRUE(pHeal->IsFixed());
    EXPECT_EQ(pHeal->GetSubject(), pUnit);
    const CTaskService* pUpgrade = pFountain->GetCurrentUpgrade();
    ASSERT_TRUE(pUpgrade);
    EXPECT_TRUE(pUpgrade->IsFixed());
    Step(400);
    EXPECT_TRUE(HasShell(pUnit));
}

TEST_F(ServiceBuildingTest, DestroyingAFountainTearsDownItsWorkersAndTakesItOffTheTiles)
{
    CFountain* pFountain = MakeFountain(MO_FOUNTAIN, 20, 20);
    ASSERT_TRUE(pFountain);
    CUnit* pUnit = MakeRoach(21, 21);
    Wound(pUnit, 0.5f);
    Step(200);
    // The fountain must be in the middle of a heal when it is destroyed, so that the teardown has
    // a running task and a service link to deal with.
    ASSERT_TRUE(pFountain->IsHealWorkerBusy());
    EXPECT_TRUE(pFountain->GetServiceLink());
    pFountain->Destroy();
    EXPECT_EQ(CFountain::FindFountainTracker(Tile(21, 21), m_pTeam1), nullptr);
    EXPECT_FALSE(pFountain->GetUpgradeWorker().IsOnIdleList());
    EXPECT_FALSE(pFountain->GetUpgradeWorker().GetCurrentTask());
    // The wounded roach is still on the map, so these ticks run the game on with a unit that was
    // being served a moment ago.
    Step(100);
}

// ---- Fire Dome ----

TEST_F(ServiceBuildingTest, TheFireDomeIsArmedOnlyWhileAntiAirHolds)
{
    auto* pDome = dynamic_cast<CFireDome*>(MakeFountain(MO_FIRE_DOME, 20, 20));
    ASSERT_TRUE(pDome);
    // Asks the dome for its orders afresh on every call, because the attack order comes and goes
    // with the tech level.
    auto hasAttack = [pDome]
    {
        Base::TStack<COrderType> aTypes;
        pDome->GetOrdersSupported(aTypes);
        for (int i = 0; i < aTypes.Count(); ++i)
            if (int(aTypes[i]) == CFireDome::c_nOrderAttack)
                return true;
        return false;
    };
    EXPECT_FALSE(pDome->GetWeapon());
    EXPECT_FALSE(hasAttack());
    // Zero even though SetUp gives fountains a heal rate of 5.
    EXPECT_EQ(pDome->GetHealAmount(), 0.0f);

    STechChange change;
    change.tech = GT_ANTIAIR;
    change.fNewLevel = 1.0f;
    pDome->OnTechApplied(change);
    ASSERT_TRUE(pDome->GetWeapon());
    EXPECT_TRUE(hasAttack());
    Base::TStack<CAttacker::SInfoLine> aLines;
    pDome->GetMouseOverInfo(aLines);
    bool bAntiAirRange = false;
    for (int i = 0; i < aLines.Count(); ++i)
    {
        EXPECT_NE(aLines[i].strLabel, Base::CString(u"Range:"));
        bAntiAirRange |= aLines[i].strLabel == Base::CString(u"Anti-Air Range:");
    }
    EXPECT_TRUE(bAntiAirRange);

    // Level 1 arms the dome, 0.5 disarms it and 2 arms it again, so the weapon follows the current
    // level in both directions and is not a one-time grant.
    change.fNewLevel = 0.5f;
    pDome->OnTechApplied(change);
    EXPECT_FALSE(pDome->GetWeapon());
    EXPECT_FALSE(hasAttack());
    change.fNewLevel = 2.0f;
    pDome->OnTechApplied(change);
    EXPECT_TRUE(pDome->GetWeapon());
}

TEST_F(ServiceBuildingTest, TheFireDomeUpgradesButNeverHeals)
{
    CFountain* pDome = MakeFountain(MO_FIRE_DOME, 20, 20);
    ASSERT_TRUE(pDome);
    OfferShell(pDome);
    CUnit* pUnit = MakeRoach(21, 21);
    Wound(pUnit, 0.5f);
    bool bUpgrading = false;
    // Runs all 600 ticks without stopping early, since the healing status must be absent on every
    // one of them, while the upgrading status needs to be seen just once.
    for (int i = 0; i < 600; ++i)
    {
        Step(1);
        EXPECT_NE(Status(pDome), Base::CString(u"Healing Unit"));
        bUpgrading |= Status(pDome) == Base::CString(u"Upgrading Unit");
    }
    EXPECT_TRUE(bUpgrading);
    EXPECT_TRUE(HasShell(pUnit));
    EXPECT_FLOAT_EQ(pUnit->GetHitPointsRatio(), 0.5f);
    // An ordered service upgrades only, too.
    pDome->SubmitOrder(COrderType(COrderType::OT_SERVICE_UNIT),
                       SOrderParams(COrderType(COrderType::OT_SERVICE_UNIT), 0, STileIndex(), pUnit), false);
    EXPECT_FALSE(pDome->IsHealWorkerBusy());
}

// ---- repair station ----

TEST_F(ServiceBuildingTest, TheRepairStationRepairsByPriorityAndNotWhileMovingOrUnpowered)
{
    CBuilding* pStation = Make(MO_REPAIR_STATION, 20, 20, m_pPlayer1);
    auto* pRepair = dynamic_cast<CRepairStation*>(pStation);
    ASSERT_TRUE(pRepair);
    // The lightly wounded roach is made before the badly wounded one, and the moving one has the
    // least health of all. Choosing by age or by health alone would therefore pick the wrong
    // patient; the right one is the worst hurt that stands still.
    CUnit* pLight = MakeRoach(19, 21);
    Wound(pLight, 0.9f);
    CUnit* pHeavy = MakeRoach(21, 21);
    Wound(pHeavy, 0.5f);
    CUnit* pMoving = MakeRoach(20, 22);
    Wound(pMoving, 0.3f);
    pMoving->SetMoving(true);
    for (int i = 0; i < 300 && !pRepair->IsServicingPatient(); ++i)
        Step(1);
    EXPECT_EQ(pRepair->GetCurrentPatient(), pHeavy);
    EXPECT_EQ(Status(pStation), Base::CString(u"Repairing Unit"));
    const SPos pos = pStation->GetPos(), drawn = pStation->CalcPos();
    // While it repairs, the station is drawn a third of a tile from its real position, towards
    // larger x and smaller y.
    EXPECT_NEAR(drawn.x - pos.x, 0.33333334f, 1e-5f);
    EXPECT_NEAR(drawn.y - pos.y, -0.33333334f, 1e-5f);

    pStation->OnTurnOffPower();
    EXPECT_FALSE(pRepair->IsServicingPatient());
    // The roach may have gained some health before the power went off, so the reference is the
    // value read now and not the 0.5 it started from.
    const float fHeld = pHeavy->GetHitPoints();
    Step(300);
    EXPECT_EQ(pHeavy->GetHitPoints(), fHeld);
    pStation->OnTurnOnPower();
    Step(5000);
    EXPECT_EQ(pHeavy->GetHitPointsRatio(), 1.0f);
    EXPECT_EQ(pLight->GetHitPointsRatio(), 1.0f);
    EXPECT_FLOAT_EQ(pMoving->GetHitPointsRatio(), 0.3f);
}

// ---- salvage yard ----

TEST_F(ServiceBuildingTest, TheSalvageYardsServiceOrderStartsAnUpgradeOnAUnitOnly)
{
    CBuilding* pYard = Make(MO_SALVAGE_YARD, 20, 20, m_pPlayer1);
    auto* pImpl = dynamic_cast<CSalvageYardImpl*>(pYard);
    ASSERT_TRUE(pImpl);
    CUpgrader& upgrader = pImpl->GetUpgrader();
    CBuilding* pOther = Make(MO_DISPOSAL, 30, 20, m_pPlayer1);
    const COrderType service(COrderType::OT_SERVICE_UNIT);
    // The order names a building, and no upgrade may come of it.
    pYard->SubmitOrder(service, SOrderParams(service, 0, STileIndex(), pOther), false);
    EXPECT_FALSE(upgrader.GetCurrentUpgrade());

    CUnit* pUnit = MakeRoach(21, 21);
    CUnit* pSecond = MakeRoach(19, 21);
    pYard->SubmitOrder(service, SOrderParams(service, 0, STileIndex(), pUnit), false);
    ASSERT_TRUE(upgrader.GetCurrentUpgrade());
    EXPECT_EQ(upgrader.GetCurrentUpgrade()->GetSubject(), pUnit);
    // The last argument queues the order behind the running one: the first roach's task stays at
    // the front and the second roach's becomes entry 1. With false, as above, the order starts at
    // once.
    pYard->SubmitOrder(service, SOrderParams(service, 0, STileIndex(), pSecond), true);
    ASSERT_EQ(upgrader.GetUpgradeWorker().GetTasks().Count(), 2);
    EXPECT_EQ(static_cast<CTaskService*>(upgrader.GetUpgradeWorker().GetTasks()[1])->GetSubject(), pSecond);
}

TEST_F(ServiceBuildingTest, TheSalvageYardUpgradesInANetworkAndShowsItOnlyWhileUnderWay)
{
    CBuilding* pYard = Make(MO_SALVAGE_YARD, 20, 20, m_pPlayer1);
    auto* pImpl = dynamic_cast<CSalvageYardImpl*>(pYard);
    ASSERT_TRUE(pImpl);
    ASSERT_TRUE(pYard->IsInAssetNetwork());
    OfferShell(pImpl);
    CUnit* pUnit = MakeRoach(21, 21);
    bool bShown = false;
    for (int i = 0; i < 900; ++i)
    {
        Step(1);
        const bool bUnderWay = pImpl->IsUpgradeUnderWay();
        // Compares two truth values, so it fails both when the status shows without an upgrade and
        // when an upgrade runs without the status. bShown then proves that the loop saw at least
        // one upgrade.
        EXPECT_EQ(Status(pYard) == Base::CString(u"Upgrading Unit"), bUnderWay);
        bShown |= bUnderWay;
    }
    EXPECT_TRUE(bShown);
    EXPECT_TRUE(HasShell(pUnit));

    // Outside any network: never an upgrade.
    CBuilding* pLone = Make(MO_SALVAGE_YARD, 40, 40, m_pPlayer1);
    ASSERT_TRUE(pLone);
    // The pipes run along y = 20 from x = 5 to 35, so a yard at 40, 40 touches none of them.
    ASSERT_FALSE(pLone->IsInAssetNetwork());
    CUnit* pLoner = MakeRoach(41, 41);
    Step(1000);
    EXPECT_FALSE(dynamic_cast<CSalvageYardImpl*>(pLone)->GetUpgrader().GetCurrentUpgrade());
    EXPECT_FALSE(HasShell(pLoner));
    pYard->Destroy();
    // The yard has two workers, its general one and the one for upgrades, and both must be off the
    // idle list once it is destroyed.
    EXPECT_FALSE(pImpl->GetUpgrader().GetUpgradeWorker().IsOnIdleList());
    EXPECT_FALSE(pImpl->GetUpgrader().GetWorker().IsOnIdleList());
}

} // namespace
