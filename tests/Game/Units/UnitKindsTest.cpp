// The unit kinds in a real game of two players with the shipped balance: each default design makes
// its kind, and the rules that set each kind apart from the unit base.
#include "ArmedTestSupport.h"
#include "GameTestSupport.h"

#include "Game/Combat/Healer.h"
#include "Game/Combat/Launcher.h"
#include "Game/Combat/LauncherKinds.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Orders.h"
#include "Game/NetPlayerSink.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Structure.h"
#include "Game/Units/Amplicon.h"
#include "Game/Units/AuraUnits.h"
#include "Game/Units/Bike.h"
#include "Game/Units/Brawler.h"
#include "Game/Units/Chieftain.h"
#include "Game/Units/DisruptionUnits.h"
#include "Game/Units/FireTruck.h"
#include "Game/Units/Mechanic.h"
#include "Game/Units/SuperTank.h"
#include "Game/Units/Transporter.h"
#include "Game/Units/Vehicles.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/TechSource.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace Game;

namespace
{

// What the front end hears of the kinds.
class CKindSink final : public IGFXGameSink
{
public:
    void OnBrawlerCreated(const IGameUnit*, const Base::CString& str) override { Hear(cBrawlerCreated, str); }
    void OnBrawlerKilled(const IGameUnit*, const Base::CString& str) override { Hear(cBrawlerKilled, str); }
    void OnSuperTankCreated(const IGameUnit*, const Base::CString& str) override { Hear(cTankCreated, str); }
    void OnSuperTankKilled(const IGameUnit*, const Base::CString& str) override { Hear(cTankKilled, str); }
    // Both kinds and both events write into one text list, so the list keeps the order of events
    // across them while the counters keep them apart.
    void Hear(int& c, const Base::CString& str)
    {
        ++c;
        aKindTexts.push_back(str);
    }
    // Keeps the radius only; the length of the list doubles as the number of taunts heard.
    void OnTauntInvoked(const IGameMapObj*, const SPos&, float, float fRadius) override { afTauntRadius.push_back(fRadius); }
    void ShowMapObjMessage(const IGameMapObj*, const Base::CString& str) override { aMessages.push_back(str); }

    int cBrawlerCreated = 0, cBrawlerKilled = 0, cTankCreated = 0, cTankKilled = 0;
    std::vector<Base::CString> aKindTexts;
    std::vector<float> afTauntRadius;
    std::vector<Base::CString> aMessages;
};

// Each test gets a fresh game of two players with CKindSink in the front end's place. Units are
// made at given tiles, their rules are then called directly or reached by running ticks, and the
// outcome is read from the unit or from the sink. A test body runs inside an open game-loop
// bracket, which Run closes and opens again around its ticks.
class UnitKindsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pGame = std::make_unique<ArmedTest::CRealGame>(2, 4711);
        // Installed after the game is built, so the sink does not hear the setup; the former sink
        // is kept for TearDown.
        m_pOldSink = std::exchange(g_psinkGFX, &m_sink);
        m_pOne = g_aPlayers[0];
        m_pTwo = g_aPlayers[1];
    }
    void TearDown() override
    {
        // The former sink goes back before the game is taken down, so nothing the teardown reports
        // ends up in this fixture.
        g_psinkGFX = m_pOldSink;
        m_pGame.reset();
    }

    // Null means either that the player could not create the unit or that the unit is not a TKind,
    // since a dynamic_cast of null is null. One ASSERT on the result covers both.
    template <class TKind = CUnit> TKind* Make(CPlayer* pPlayer, CDesign* pDesign, int x, int y)
    {
        CUnit* pUnit = pPlayer->CreateUnit(pDesign, nullptr, STileIndex(STilePos(x, y)));
        return dynamic_cast<TKind*>(pUnit);
    }

    // Runs the game on, each tick in its own game-loop bracket.
    static void Run(int ticks)
    {
        // The caller's bracket must be closed first because each tick opens its own. With a count
        // of 0 or less the bracket is just closed and opened again.
        CGame::OnEndGameLoop();
        for (int i = 0; i < ticks; ++i)
            GameTest::UpdateInLoop(1);
        CGame::OnBeginGameLoop();
    }

    static void Apply(CUnit* pUnit, GAME_TECH tech, float fLevel)
    {
        STechChange change;
        change.tech = tech;
        change.fNewLevel = fLevel;
        pUnit->OnTechApplied(change);
    }

    // Only fills in the record and hurts nobody. The test chooses between OnDamageRecord, which
    // tries the kind's own reaction, and TakeDamage, which costs hit points. The source may be
    // null.
    static SDamageRecord Hit(CUnit* pVictim, CMapObj* pSource, float fDamage)
    {
        SDamageRecord rec;
        rec.pTarget = pVictim;
        rec.pSource = pSource;
        rec.fDamage = fDamage;
        return rec;
    }

    std::unique_ptr<ArmedTest::CRealGame> m_pGame;
    CKindSink m_sink;
    IGFXGameSink* m_pOldSink = nullptr;
    CPlayer* m_pOne = nullptr;
    CPlayer* m_pTwo = nullptr;
};

// ---- the catalogue ----

TEST_F(UnitKindsTest, EachDefaultDesignMakesItsKind)
{
    struct SCase
    {
        CDesign* pDesign;
        std::function<bool(CUnit*)> isKind;
    };
    // Makes a predicate out of a typed null pointer. Only the pointer's type is used, through
    // decltype, so the null is not dereferenced and need not be captured.
    auto is = [](auto* p) { return [](CUnit* pUnit) { return dynamic_cast<decltype(p)>(pUnit) != nullptr; }; };
    const SCase aCases[] = {
        {g_pdesignFlameBike, is((CBikeImpl*)nullptr)},         {g_pdesignGatBike, is((CBikeImpl*)nullptr)},
        {g_pdesignBasicTank, is((CTankImpl*)nullptr)},         {g_pdesignFlameTank, is((CTankImpl*)nullptr)},
        {g_pdesignSuperTank, is((CSuperTankImpl*)nullptr)},    {g_pdesignSemi, is((CSemiImpl*)nullptr)},
        {g_pdesignGunship, is((CGunshipImpl*)nullptr)},        {g_pdesignShotgun, is((CSoldierImpl*)nullptr)},
        {g_pdesignStinger, is((CSoldierImpl*)nullptr)},        {g_pdesignMindblaster, is((CMindblasterImpl*)nullptr)},
        {g_pdesignBrawler, is((CBrawlerImpl*)nullptr)},        {g_pdesignSuperBrawler, is((CBrawlerImpl*)nullptr)},
        {g_pdesignMechanic, is((CMechanicImpl*)nullptr)},      {g_pdesignChieftain, is((CChieftainImpl*)nullptr)},
        {g_pdesignExtender, is((CExtenderImpl*)nullptr)},      {g_pdesignKarkino, is((CKarkinoImpl*)nullptr)},
        {g_pdesignProtec, is((CProtecImpl*)nullptr)},          {g_pdesignAmplicon, is((CAmpliconImpl*)nullptr)},
        {g_pdesignFireTruck, is((CFireTruckImpl*)nullptr)},
    };
    int x = 10;
    for (const SCase& c : aCases)
    {
        ASSERT_NE(c.pDesign, nullptr);
        CUnit* pUnit = Make(m_pOne, c.pDesign, x, 12);
        // Two tiles apart, so that no unit takes the place of the next: the nineteen cases stand
        // at x = 10 to 46.
        x += 2;
        ASSERT_NE(pUnit, nullptr) << int(c.pDesign->GetUnitType());
        EXPECT_TRUE(c.isKind(pUnit)) << int(c.pDesign->GetUnitType());
    }
    // The cars keep the unit base.
    CUnit* pCar = Make(m_pOne, g_pdesignGatCar, 10, 16);
    ASSERT_NE(pCar, nullptr);
    // typeid asks for the exact class. A dynamic_cast to CUnit would succeed for every kind and
    // show nothing.
    EXPECT_EQ(typeid(*pCar), typeid(CUnit));
}

// ---- disruption ----

TEST_F(UnitKindsTest, AMindBlasterDrawsOncePerHitAndIsDisruptedByHeavyHitsNotByMindBlasters)
{
    CMindblasterImpl* pBlaster = Make<CMindblasterImpl>(m_pOne, g_pdesignMindblaster, 20, 20);
    CMindblasterImpl* pOther = Make<CMindblasterImpl>(m_pTwo, g_pdesignMindblaster, 24, 20);
    CUnit* pTank = Make(m_pTwo, g_pdesignBasicTank, 24, 24);
    ASSERT_TRUE(pBlaster && pOther && pTank);
    Base::CRandomNumberGenerator& rng = CGame::RandNumGen();
    struct SCase
    {
        const char* pszName;
        CMapObj* pSource;
        float fDamage; // below 0: 4.5 + the draw's limit
        bool bDisrupted;
    };
    const SCase aCases[] = {
        {"below 4.5", pTank, 4.4f, false},
        {"at the limit", pTank, -1.0f, true},
        {"from a Mind Blaster", pOther, -1.0f, false},
    };
    for (const SCase& c : aCases)
    {
        // Each case starts undisrupted; otherwise the second case's disruption would still show in
        // the third.
        pBlaster->EndDisruptNow();
        const float h = pBlaster->GetHitPoints();
        const float e = pBlaster->GetArmorEffectiveness();
        // The upper limit of the draw. With 100 hit points and an effectiveness of 1 it is 50, so
        // a hit of 54.5 disrupts whatever number is drawn, and the test need not know the number.
        const float fLimit = 0.5f * h / e;
        // Drawing once from a copy and comparing the two generators afterwards proves that the hit
        // used exactly one number. That holds for the hits that cannot disrupt as well, so the
        // random sequence does not depend on the kind of hit.
        Base::CRandomNumberGenerator copy = rng;
        copy.Random(fLimit);
        SDamageRecord rec = Hit(pBlaster, c.pSource, c.fDamage < 0.0f ? 4.5f + fLimit : c.fDamage);
        pBlaster->OnDamageRecord(rec);
        EXPECT_TRUE(copy == rng) << c.pszName << ": one draw";
        EXPECT_EQ(pBlaster->IsDisrupted(), c.bDisrupted) << c.pszName;
    }
}

TEST_F(UnitKindsTest, ADisruptedMindBlasterDividesDamageByTicksLeftAndHealingEndsItButNotAStingers)
{
    CMindblasterImpl* pBlaster = Make<CMindblasterImpl>(m_pOne, g_pdesignMindblaster, 20, 20);
    CSoldierImpl* pStinger = Make<CSoldierImpl>(m_pOne, g_pdesignStinger, 22, 20);
    ASSERT_TRUE(pBlaster && pStinger);
    // Undisrupted, the damage passes through unchanged.
    EXPECT_EQ(pBlaster->ScaleDamage(10.0f), 10.0f);
    pBlaster->Disrupt(100, false);
    // Damage is divided by more the longer the disruption still has to run: by 10 with 100 ticks
    // left, by 5 at the very end.
    EXPECT_FLOAT_EQ(pBlaster->ScaleDamage(10.0f), 1.0f);   // 100 left: ÷ 10
    pBlaster->Disrupt(0, false);
    pBlaster->EndDisruptNow();
    pBlaster->Disrupt(100, false);
    Run(100);
    // At the last tick the unit may count as disrupted or as just released, so both are accepted,
    // and the division is checked only in the first case.
    EXPECT_TRUE(pBlaster->IsDisrupted() || pBlaster->GetDisruptEnd() == ITimeLine::Now());
    if (pBlaster->IsDisrupted())
    {
        EXPECT_FLOAT_EQ(pBlaster->ScaleDamage(10.0f), 2.0f);  // 0 left: ÷ 5
    }

    pBlaster->Disrupt(500, false);
    pStinger->Disrupt(500, false);
    // Both get the same disruption and the same healing; only the Mind Blaster has the rule that
    // healing ends it.
    pBlaster->OnHealed(nullptr, 1.0f);
    pStinger->OnHealed(nullptr, 1.0f);
    EXPECT_FALSE(pBlaster->IsDisrupted());
    // The disabled state goes together with the disruption, so the unit can act again at once.
    EXPECT_FALSE(pBlaster->IsDisabled());
    EXPECT_TRUE(pStinger->IsDisrupted());

    CUnit::SMouseOverLine line;
    pStinger->GetMouseOverText(line);
    EXPECT_EQ(line.strLabel, Base::CString(u"Disrupted"));
    EXPECT_EQ(line.strHelp, Base::CString(u"This unit is temporarily disrupted and cannot attack."));
}

// A Mind Blaster that fires on the move keeps a beam while it stays near its target and lets it go
// once the target lies beyond the range and farther from the new tile than from the unit.
TEST_F(UnitKindsTest, AMindBlasterFiringOnTheMoveDropsTheBeamsItMovesAwayFrom)
{
    CMindblasterImpl* pBlaster = Make<CMindblasterImpl>(m_pOne, g_pdesignMindblaster, 30, 20);
    CUnit* pTank = Make(m_pTwo, g_pdesignBasicTank, 33, 20);
    ASSERT_TRUE(pBlaster && pTank);
    auto* pLauncher = dynamic_cast<CMindBlasterLauncher*>(pBlaster->GetWeapon());
    ASSERT_NE(pLauncher, nullptr);
    // The level lets the unit fire while moving, which the rule on dropping beams presupposes; the
    // next line confirms it.
    pLauncher->SetRunAndGunLevel(1.0f);
    ASSERT_TRUE(pBlaster->CanFireOnTheMove());
    pBlaster->SetPrimaryTarget(pTank);
    // Steps one tick at a time and stops at the first beam, so the target is still close when the
    // unit is moved.
    for (int i = 0; i < 400 && pLauncher->GetShots().IsEmpty(); ++i)
        Run(1);
    ASSERT_FALSE(pLauncher->GetShots().IsEmpty()) << "a beam on the tank";

    // Puts the unit on the tile directly, without a walk or a tick between. From x = 30 to 31 it
    // comes nearer to the tank at 33, so the beam stays.
    pBlaster->SetTile(STilePos(31, 20).GetGameTile());
    EXPECT_FALSE(pLauncher->GetShots().IsEmpty()) << "a step towards the target";
    // Worked out from the range so that both conditions hold whatever the balance says. A range of
    // 8 gives x = 31 - 8 - 3 = 20, which is 13 tiles from the tank and farther than before.
    const int x = 31 - int(std::ceil(pLauncher->GetRange())) - 3;
    pBlaster->SetTile(STilePos(x, 20).GetGameTile());
    EXPECT_TRUE(pLauncher->GetShots().IsEmpty()) << "beyond the range, away from the target";
    int tickLastFire = -1;
    pLauncher->GetLastFireTick(tickLastFire);
    // Dropping the beams also sets the last fire tick back to 0. The variable starts at -1, so the
    // 0 was really written.
    EXPECT_EQ(tickLastFire, 0);
}

TEST_F(UnitKindsTest, AStingerIsDisruptedWhenTheDrawIsAtMostTheHitAndAPeacekeeperNeverDraws)
{
    CSoldierImpl* pStinger = Make<CSoldierImpl>(m_pOne, g_pdesignStinger, 20, 20);
    CSoldierImpl* pKeeper = Make<CSoldierImpl>(m_pOne, g_pdesignShotgun, 22, 20);
    ASSERT_TRUE(pStinger && pKeeper);
    Base::CRandomNumberGenerator& rng = CGame::RandNumGen();
    // A tenth of the armour-adjusted hit points plus 30: a Stinger with 100 hit points and an
    // effectiveness of 1 draws up to 40.
    const float fLimit = pStinger->GetHitPoints() / pStinger->GetArmorEffectiveness() / 10.0f + 30.0f;
    Base::CRandomNumberGenerator copy = rng;
    // The copy foretells the number the unit is about to draw. A hit of exactly that size tests
    // the edge: equal is enough to disrupt.
    const float x = copy.Random(fLimit);
    SDamageRecord rec = Hit(pStinger, nullptr, x);
    pStinger->OnDamageRecord(rec);
    EXPECT_TRUE(pStinger->IsDisrupted());
    // One draw for the hit, no more.
    EXPECT_TRUE(copy == rng);

    // Even a hit of 1000 leaves the generator as it was, so the Peacekeeper skips the draw itself
    // and does not merely ignore its result.
    const Base::CRandomNumberGenerator before = rng;
    SDamageRecord big = Hit(pKeeper, nullptr, 1000.0f);
    pKeeper->OnDamageRecord(big);
    EXPECT_TRUE(before == rng);
    EXPECT_FALSE(pKeeper->IsDisrupted());
}

// ---- vehicles ----

TEST_F(UnitKindsTest, PiercingFireFromTheAirMeetsHalfATanksArmour)
{
    CTankImpl* pTank = Make<CTankImpl>(m_pOne, g_pdesignBasicTank, 20, 20);
    CSuperTankImpl* pSuper = Make<CSuperTankImpl>(m_pOne, g_pdesignSuperTank, 24, 20);
    ArmedTest::CTestArmed* pGunship = ArmedTest::MakeArmed(STileIndex(STilePos(20, 26)), m_pTwo, nullptr);
    // A test attacker stands in for an aircraft; this flag is all the rule needs.
    pGunship->m_bAirborne = true;
    CUnit* pCar = Make(m_pTwo, g_pdesignGatCar, 24, 26);
    ASSERT_TRUE(pTank && pSuper && pCar);
    for (CUnit* pVictim : {static_cast<CUnit*>(pTank), static_cast<CUnit*>(pSuper)})
    {
        // Without upgrades the armour might leave the full 10 points, and then half of it could
        // not be told from all of it; the ASSERT below makes sure.
        pVictim->SetResistanceUpgrade(36, 2.0f);
        pVictim->SetResistanceUpgrade(40, 2.0f);
        const float m = pVictim->GetDamageMultiplier(nullptr, 0, 10.0f);
        ASSERT_LT(m, 10.0f) << "armoured against piercing";
        // Half the armour means the mean of the armoured and the full damage: if 6 of 10 points
        // get through, fire from the air does 8.
        EXPECT_FLOAT_EQ(pVictim->GetDamageMultiplierFrom(pGunship, nullptr, 0, 10.0f), (m + 10.0f) * 0.5f);
        // The same piercing hit from a car on the ground meets the whole armour.
        EXPECT_FLOAT_EQ(pVictim->GetDamageMultiplierFrom(pCar, nullptr, 0, 10.0f), m);
        // Damage class 1 gets no such relief, even from the air.
        EXPECT_FLOAT_EQ(pVictim->GetDamageMultiplierFrom(pGunship, nullptr, 1, 10.0f),
                        pVictim->GetDamageMultiplier(nullptr, 1, 10.0f));
    }
}

TEST_F(UnitKindsTest, AGunshipFliesThreeAboveItsTileAndHoversWhenNotInTheAir)
{
    CGunshipImpl* pGunship = Make<CGunshipImpl>(m_pOne, g_pdesignGunship, 20, 20);
    ASSERT_NE(pGunship, nullptr);
    EXPECT_TRUE(pGunship->IsFlying());
    // The qualified call goes past the Gunship's override and gives the bare altitude of the tile.
    const float fTile = pGunship->CMapObj::CalcAltitude();
    // The offset hangs on IsAir, not on IsFlying: a Gunship still counts as flying while it hovers
    // at 0.33.
    EXPECT_FLOAT_EQ(pGunship->CalcAltitude(), fTile + (pGunship->IsAir() ? 3.0f : 0.33f));
    pGunship->ForceDown(100, false);
    pGunship->UpdateLanding();
    // The landing need not be complete after one update, so the height is checked only once the
    // unit has left the air.
    if (!pGunship->IsAir())
    {
        EXPECT_FLOAT_EQ(pGunship->CalcAltitude(), fTile + 0.33f);
    }
}

TEST_F(UnitKindsTest, AFlameBikeAtHalfItsRangeAddsHalfItsFlameRate)
{
    CBikeImpl* pFlame = Make<CBikeImpl>(m_pOne, g_pdesignFlameBike, 20, 20);
    CBikeImpl* pGat = Make<CBikeImpl>(m_pOne, g_pdesignGatBike, 20, 24);
    ASSERT_TRUE(pFlame && pGat);
    CWeapon* pWeapon = pFlame->GetWeapon();
    ASSERT_NE(pWeapon, nullptr);
    const float r = pWeapon->GetRange();
    // The target stands on a whole tile, so the distance can fall short of exactly half the range.
    // The expected value therefore uses the measured distance.
    CUnit* pTarget = Make(m_pTwo, g_pdesignGatCar, 20 + int(std::floor(r / 2.0f)), 20);
    ASSERT_NE(pTarget, nullptr);
    // The extra flame depends on the distance to a target, so without one there is none.
    EXPECT_EQ(pFlame->GetFireDamageRate(), 0.0f) << "no target";
    pWeapon->SetTarget(pTarget);
    ASSERT_EQ(pWeapon->GetTargetAttackee(), pTarget);
    const float d = std::hypot(pTarget->GetPos().x - pFlame->GetPos().x, pTarget->GetPos().y - pFlame->GetPos().y);
    // The weapon's rate is scaled by distance over range, then divided by the fire divisor plus 5.
    // A rate of 20 at 4 of 8 tiles with a divisor of 5 gives 10 / 10 = 1.
    const float fExpected = (pWeapon->GetDamageRate(pFlame) * d / r) / (pFlame->GetFireDivisor() + 5.0f);
    EXPECT_GT(fExpected, 0.0f);
    EXPECT_FLOAT_EQ(pFlame->GetFireDamageRate(), fExpected);
    // The Gatling Bike shares the class but keeps the unit base's answer.
    EXPECT_EQ(pGat->GetFireDamageRate(), pGat->CUnit::GetFireDamageRate());
}

TEST_F(UnitKindsTest, AComputersSemiWithFriendlyFireRefusesUnitsButNotStructures)
{
    CSemiImpl* pCpu = Make<CSemiImpl>(m_pTwo, g_pdesignSemi, 24, 20);
    CUnit* pMyCar = Make(m_pOne, g_pdesignGatCar, 22, 26);
    CStructure* pBuilding = m_pOne->CreateStructure(SCreateParams(MO_TYPE(50), STileIndex(STilePos(30, 30)), m_pOne));
    ASSERT_TRUE(pCpu && pMyCar && pBuilding && pCpu->GetWeapon());
    // The rule needs both an owner that counts as a computer and friendly fire on the weapon; the
    // two ASSERTs establish them before the scores are compared.
    ASSERT_TRUE(pCpu->IsOwnerComputer()) << "a player without a controller";
    ASSERT_TRUE(pCpu->GetWeapon()->IsFriendlyFireOn());
    // A score of -1 marks a target as refused.
    EXPECT_EQ(pCpu->GetTargetScore(pMyCar, 4.0f), -1.0f);
    // For a structure the Semi falls back on the score of the unit base.
    EXPECT_EQ(pCpu->GetTargetScore(pBuilding, 4.0f), pCpu->CUnit::GetTargetScore(pBuilding, 4.0f));
}

TEST_F(UnitKindsTest, APersonsSemiScoresUnitsAsAnyAttackerDoes)
{
    // An empty sink will do: having one is what makes the player count as a person.
    struct SPerson final : INetPlayerSink
    {
    } person;
    m_pOne->SetNetPlayerSink(&person);
    CSemiImpl* pSemi = Make<CSemiImpl>(m_pOne, g_pdesignSemi, 24, 20);
    CUnit* pEnemy = Make(m_pTwo, g_pdesignGatCar, 22, 26);
    ASSERT_TRUE(pSemi && pEnemy && pSemi->GetWeapon());
    EXPECT_FALSE(pSemi->IsOwnerComputer());
    ASSERT_TRUE(pSemi->GetWeapon()->IsFriendlyFireOn());
    EXPECT_NE(pSemi->GetTargetScore(pEnemy, 4.0f), -1.0f);
    // Everything but the owner matches the computer's case, and the unit now gets the ordinary
    // score.
    EXPECT_EQ(pSemi->GetTargetScore(pEnemy, 4.0f), pSemi->CUnit::GetTargetScore(pEnemy, 4.0f));
    // The sink is a local variable, so the player has to let go of it before it goes out of scope.
    m_pOne->SetNetPlayerSink(nullptr);
}

// ---- the Super Tank ----

TEST_F(UnitKindsTest, SuperShotIsListedAfterAttackCoolsDownAndIsSpentByOneShot)
{
    CSuperTankImpl* pTank = Make<CSuperTankImpl>(m_pOne, g_pdesignSuperTank, 20, 20);
    CUnit* pCar = Make(m_pTwo, g_pdesignGatCar, 26, 20);
    ASSERT_TRUE(pTank && pCar);
    Base::TStack<COrderType> aTypes;
    aTypes.Add(COrderType(0));
    aTypes.Add(COrderType(9));
    aTypes.Add(COrderType(14));
    pTank->AddSupportedOrders(aTypes);
    ASSERT_EQ(aTypes.Count(), 4);
    // The order is inserted straight after order 9 and not appended: 0, 9, 14 becomes 0, 9, 57,
    // 14.
    EXPECT_EQ(int(aTypes[2]), 57);

    const int c = pTank->GetSuperShotCooldown();
    ASSERT_GT(c, 0);
    SOrderParams params(COrderType(57), 0, STileIndex(), pCar);
    int left = 0, total = 0;
    const int now = ITimeLine::Now();
    // A tank that has not fired counts its last Super Shot at tick 0, so it has to wait out one
    // cooldown from the start of the game. Validity and cooldown must be exact opposites: at now =
    // c it is still cooling, at c + 1 it is ready.
    EXPECT_EQ(pTank->IsOrderValid(params), now > c);
    EXPECT_EQ(pTank->GetOrderCooldown(COrderType(57), left, total), now <= c);
    EXPECT_EQ(total, c);

    // The validity asked for above is not a condition here: submitting arms the tank and makes the
    // car its primary target.
    pTank->SubmitOrder(COrderType(57), params, false);
    EXPECT_TRUE(pTank->IsSuperShotArmed());
    EXPECT_EQ(pTank->GetPrimaryTargetAttackee(), pCar);
    // The question uses up the charge, so it may be put only once for each shot; the second call
    // already answers false.
    EXPECT_TRUE(IsSuperShot(pTank));
    EXPECT_FALSE(IsSuperShot(pTank)) << "spent";
    // The cooldown runs from the tick of the shot, not from the order, and so the whole of it is
    // left below.
    EXPECT_EQ(pTank->GetLastSuperShotTick(), now);
    EXPECT_FALSE(pTank->IsOrderValid(params));
    EXPECT_TRUE(pTank->GetOrderCooldown(COrderType(57), left, total));
    EXPECT_EQ(left, c);

    // A new order before the shot cancels the charge.
    pTank->SubmitOrder(COrderType(57), params, false);
    pTank->OrderMoveTo(SMoveParams(STileIndex(STilePos(20, 30)), 0.0f), true);
    EXPECT_FALSE(pTank->IsSuperShotArmed());
}

TEST_F(UnitKindsTest, SuperTanksAndSuperBrawlersAnnounceThemselvesExceptAtStartOrByScript)
{
    // Tick 0: placed with the map.
    Make(m_pOne, g_pdesignSuperTank, 20, 20);
    Make(m_pOne, g_pdesignSuperBrawler, 22, 20);
    EXPECT_EQ(m_sink.cTankCreated, 0);
    EXPECT_EQ(m_sink.cBrawlerCreated, 0);
    // Units made at tick 0 count as part of the map, so time has to pass before a creation is
    // announced.
    Run(2);
    CUnit* pTank = Make(m_pOne, g_pdesignSuperTank, 20, 24);
    CBrawlerImpl* pBrawler = Make<CBrawlerImpl>(m_pOne, g_pdesignSuperBrawler, 22, 24);
    // The ordinary Brawler shares the class with the Super Brawler but must stay silent; the
    // counts below would show it.
    Make(m_pOne, g_pdesignBrawler, 24, 24);
    SCreateParams scripted(MO_UNIT, STileIndex(STilePos(26, 24)), m_pOne);
    scripted.bScripted = true;
    // Goes through the design's creator directly, because the scripted mark travels in the
    // creation parameters.
    g_pdesignSuperBrawler->GetCreateFunc()(g_pdesignSuperBrawler, &scripted);
    EXPECT_EQ(m_sink.cTankCreated, 1);
    EXPECT_EQ(m_sink.cBrawlerCreated, 1);
    ASSERT_TRUE(pBrawler && pBrawler->IsSuper());
    pBrawler->OnKilled(m_pTwo, nullptr);
    pTank->OnKilled(m_pTwo, nullptr);
    EXPECT_EQ(m_sink.cBrawlerKilled, 1);
    EXPECT_EQ(m_sink.cTankKilled, 1);
    const std::vector<Base::CString> aExpected = {u"Super Tank was created.", u"Super Brawler was created.",
                                                  u"Super Brawler was killed.", u"Super Tank was killed."};
    // The script's unit left no text, and the kills appear in the order of the calls, Brawler
    // first.
    EXPECT_EQ(m_sink.aKindTexts, aExpected);
}

// ---- the Brawler ----

TEST_F(UnitKindsTest, ABrawlerIsActiveUpToTick148AndFor150TicksAfterAKill)
{
    CBrawlerImpl* pBrawler = Make<CBrawlerImpl>(m_pOne, g_pdesignBrawler, 20, 20);
    ASSERT_NE(pBrawler, nullptr);
    Run(148 - ITimeLine::Now());
    // A Brawler reports its active phase through IsMoving, although it stands still here.
    EXPECT_TRUE(pBrawler->IsMoving());
    Run(1);
    EXPECT_FALSE(pBrawler->IsMoving());
    // A kill opens a new window at the current tick, even with no victim given. The 149th tick
    // after it is still inside, the 150th is not.
    pBrawler->OnKilledAttackee(nullptr);
    Run(149);
    EXPECT_TRUE(pBrawler->IsMoving());
    Run(1);
    EXPECT_FALSE(pBrawler->IsMoving());
}

TEST_F(UnitKindsTest, SkinResistsAndKeepsTheBrawlerFromBurningUntilAcidHitsIt)
{
    CBrawlerImpl* pBrawler = Make<CBrawlerImpl>(m_pOne, g_pdesignBrawler, 20, 20);
    ASSERT_NE(pBrawler, nullptr);
    const float fBase = pBrawler->GetBaseResistance(2);
    EXPECT_TRUE(pBrawler->CanBurn());
    Apply(pBrawler, GT_BRAWLER_SKIN, 1.0f);
    // The skin adds its value from the balance to the resistance the unit had before, class by
    // class.
    EXPECT_FLOAT_EQ(pBrawler->GetBaseResistance(2), fBase + g_balance.m_afBrawlerSkinResistance[2]);
    EXPECT_FALSE(pBrawler->CanBurn());
    // With the skin on, the burn is turned away altogether and leaves no level behind that could
    // flare up later.
    pBrawler->AddBurn(20.0f, nullptr);
    EXPECT_FALSE(pBrawler->HasBurnLevel());
    pBrawler->AddAcidHit();
    // One acid hit is enough to lift the protection, although the tech level has not changed.
    EXPECT_TRUE(pBrawler->CanBurn());
}

TEST_F(UnitKindsTest, ATauntForcesEnemiesOnTheGroundAndInTheAirButNotFriendsAndReleasesThemLater)
{
    CBrawlerImpl* pBrawler = Make<CBrawlerImpl>(m_pOne, g_pdesignBrawler, 30, 30);
    CUnit* pFriend = Make(m_pOne, g_pdesignGatCar, 31, 30);
    CUnit* pEnemy = Make(m_pTwo, g_pdesignGatCar, 30, 31);
    CUnit* pFlyer = Make(m_pTwo, g_pdesignGunship, 29, 30);
    // Three tiles beyond the radius, computed from the balance so that the car stays outside if
    // the area changes.
    CUnit* pFar = Make(m_pTwo, g_pdesignGatCar, 30, 30 + int(g_balance.fTauntAreaOfEffect) + 3);
    CUnit* pOther = Make(m_pOne, g_pdesignGatCar, 20, 20);
    ASSERT_TRUE(pBrawler && pFriend && pEnemy && pFlyer && pFar && pOther);
    const int idBrawler = pBrawler->GetId();
    // They fight while the taunt cools down: nobody may die of it.
    for (CUnit* p : {static_cast<CUnit*>(pBrawler), pFriend, pEnemy, pFlyer, pFar, pOther})
        p->SetTargetable(true, false);

    // Without the tech the order is listed but not valid.
    Base::TStack<COrderType> aTypes;
    pBrawler->AddSupportedOrders(aTypes);
    ASSERT_EQ(aTypes.Count(), 1);
    EXPECT_EQ(int(aTypes[0]), 31);
    SOrderParams params(COrderType(31), 0, STileIndex(), nullptr);
    EXPECT_FALSE(pBrawler->IsOrderValid(params));

    Apply(pBrawler, GT_BRAWLER_TAUNT, 1.0f);
    // The launcher comes with the tech; until then the order has nothing to launch.
    ASSERT_NE(pBrawler->GetTauntLauncher(), nullptr);
    // A new launcher counts its last launch at tick 0.
    Run(std::max(0, g_balance.ticksTauntCooldown + 1 - ITimeLine::Now()));
    EXPECT_TRUE(pBrawler->IsOrderValid(params));
    pBrawler->SubmitOrder(COrderType(31), params, false);
    // A few ticks for the launch to take place after the order.
    Run(3);
    ASSERT_EQ(m_sink.afTauntRadius.size(), 1u);
    EXPECT_EQ(m_sink.afTauntRadius[0], g_balance.fTauntAreaOfEffect);
    EXPECT_EQ(pEnemy->GetTauntTarget(), pBrawler);
    EXPECT_EQ(pFlyer->GetTauntTarget(), pBrawler);
    EXPECT_EQ(pFriend->GetTauntTarget(), nullptr);
    EXPECT_EQ(pFar->GetTauntTarget(), nullptr);
    // Taunting counts as activity, like a kill.
    EXPECT_TRUE(pBrawler->IsMoving());
    EXPECT_FALSE(pBrawler->IsOrderValid(params)) << "cooling down";

    // Forced onto another target meanwhile, the flyer keeps it.
    pFlyer->SetTauntTarget(pOther, true);
    // Two ticks beyond the duration, so the release has surely run.
    Run(g_balance.ticksTauntDuration + 2);
    EXPECT_EQ(pEnemy->GetTauntTarget(), nullptr);
    // The release touches only units still taunted by this Brawler. Clearing every unit it once
    // caught would take away the newer target.
    EXPECT_EQ(pFlyer->GetTauntTarget(), pOther);
    // Looked up by id, since the pointer could not be trusted if the Brawler had died in the
    // meantime.
    EXPECT_NE(CMapObj::LookUpMapObj(idBrawler), nullptr);
}

// ---- the Mechanic ----

TEST_F(UnitKindsTest, AMechanicsNumbersFollowItsLevel)
{
    const float* af = g_balance.m_afMechanicHealRate;
    EXPECT_EQ(CMechanicImpl::HealAmountFor(0), 0.0f);
    // The level is no direct index into the table: level 2 reads entry 1, and level 4 adds entries
    // 2 and 4. Level 0 heals nothing, and a level below 0 gives entry 0.
    EXPECT_EQ(CMechanicImpl::HealAmountFor(2), af[1]);
    EXPECT_EQ(CMechanicImpl::HealAmountFor(4), af[2] + af[4]);
    EXPECT_EQ(CMechanicImpl::HealAmountFor(-1), af[0]);
    EXPECT_EQ(CMechanicImpl::ServiceRangeFor(0), 2.0f);
    // Worked out for level 4: 4 to the power 0.65 is about 2.46, times 1.5 plus 2 is about 5.69,
    // rounded down to 5 tiles.
    EXPECT_EQ(CMechanicImpl::ServiceRangeFor(4), std::floor(std::pow(4.0f, 0.65f) * 1.5f + 2.0f));
    const int U = g_balance.ticksSalvageUpgradeDuration;
    EXPECT_EQ(CMechanicImpl::UpgradeIntervalFor(0), std::max(100, 2 * U / 5));
    // The divisor grows from 5 at level 0 to 8 at level 4, and the interval does not fall below
    // 100 ticks. With U = 1000 that is 400 ticks at level 0 and 250 at level 4.
    EXPECT_EQ(CMechanicImpl::UpgradeIntervalFor(4), std::max(100, 2 * U / 8));

    CMechanicImpl* pMechanic = Make<CMechanicImpl>(m_pOne, g_pdesignMechanic, 20, 20);
    ASSERT_NE(pMechanic, nullptr);
    EXPECT_EQ(pMechanic->GetServiceRange(), 2.0f);
    // The healer takes the larger of the balance's heal range and 2, the service range at level 0.
    EXPECT_EQ(pMechanic->GetHealer()->GetRange(), std::max(g_balance.nMechanicHealRange, 2));
    Apply(pMechanic, GAME_TECH(117), 4.0f);
    EXPECT_EQ(pMechanic->GetLevel(), 4);
    EXPECT_EQ(pMechanic->GetHealAmount(), af[2] + af[4]);
    EXPECT_EQ(pMechanic->GetServiceRange(), CMechanicImpl::ServiceRangeFor(4));

    // A movement change while a rescan is pending schedules no second one.
    pMechanic->SetMoving(true);
    EXPECT_TRUE(pMechanic->IsRescanPending());
    pMechanic->SetMoving(false);
    // One delay after the first change everything is done; a second scan put off by the later
    // change would still be pending.
    Run(CMechanicImpl::c_ticksRescanDelay + 1);
    EXPECT_FALSE(pMechanic->IsRescanPending());
}

TEST_F(UnitKindsTest, AnAttendToOrderHealsADamagedFriendOrWalksToAFullOne)
{
    CMechanicImpl* pMechanic = Make<CMechanicImpl>(m_pOne, g_pdesignMechanic, 20, 20);
    CUnit* pNear = Make(m_pOne, g_pdesignGatCar, 21, 20);
    CUnit* pFar = Make(m_pOne, g_pdesignGatCar, 30, 20);
    CUnit* pHurt = Make(m_pOne, g_pdesignGatCar, 20, 21);
    ASSERT_TRUE(pMechanic && pNear && pFar && pHurt);
    SDamageRecord rec = Hit(pHurt, nullptr, 10.0f);
    pHurt->TakeDamage(rec);
    // The Mechanic does not attend to itself.
    EXPECT_FALSE(pMechanic->AttendTo(pMechanic));
    // Within reach and undamaged: neither healing nor walking is called for, so the order is
    // refused.
    EXPECT_FALSE(pMechanic->AttendTo(pNear));
    // Just as whole as the near car but out of reach, so the Mechanic accepts and walks there.
    EXPECT_TRUE(pMechanic->AttendTo(pFar));
    // Taken up although the walk to the far car has just begun; the healer's current service now
    // belongs to the hurt car.
    EXPECT_TRUE(pMechanic->AttendTo(pHurt));
    ASSERT_NE(pMechanic->GetHealer()->GetCurrentService(), nullptr);
    EXPECT_EQ(pMechanic->GetHealer()->GetCurrentService()->GetSubject(), pHurt);
}

TEST_F(UnitKindsTest, BoardingATransporterStartsTheMechanicsPassengerHealing)
{
    CMechanicImpl* pMechanic = Make<CMechanicImpl>(m_pOne, g_pdesignMechanic, 20, 20);
    CUnit* pCarrier = Make(m_pOne, g_pdesignSemi, 20, 24);
    ASSERT_TRUE(pMechanic && pCarrier);
    // The transporter is attached to a Semi by hand, so the test depends on no design that carries
    // units.
    Base::TRef<CTransporterImpl> rTransporter = new CTransporterImpl(pCarrier, 100.0f);
    EXPECT_FALSE(pMechanic->IsHealingPassengers());
    rTransporter->LoadUnit(pMechanic, true);
    ASSERT_EQ(pMechanic->GetTransporterImpl(), rTransporter.Get());
    // Loading alone switches the healing on; no tick and no order is needed.
    EXPECT_TRUE(pMechanic->IsHealingPassengers());
    rTransporter->Destroy();
}

TEST_F(UnitKindsTest, ACarriedMechanicHealsTheTransporterFirstThenTheFewestHitPoints)
{
    CMechanicImpl* pMechanic = Make<CMechanicImpl>(m_pOne, g_pdesignMechanic, 20, 20);
    CUnit* pCarrier = Make(m_pOne, g_pdesignSemi, 20, 24);
    CUnit* pA = Make(m_pOne, g_pdesignGatCar, 22, 20);
    CUnit* pB = Make(m_pOne, g_pdesignBasicTank, 24, 20);
    ASSERT_TRUE(pMechanic && pCarrier && pA && pB);
    // Not carried: the passenger event stops at once.
    EXPECT_EQ(pMechanic->HealPassengers(), c_nStepDone);
    EXPECT_FALSE(pMechanic->IsHealingPassengers());
    // Called by hand without a transporter, which shows that this call is what starts the event.
    pMechanic->OnEnterTransporter();
    EXPECT_TRUE(pMechanic->IsHealingPassengers());

    // B keeps fewer hit points than A although it lost less of its share.
    SDamageRecord ra = Hit(pA, nullptr, 5.0f);
    // Aims at 10 points below A's maximum, while A is aimed at 5 below its own. With maxima of 100
    // and 300, B is dealt 210 and would keep 90 against A's 95.
    SDamageRecord rb = Hit(pB, nullptr, pB->GetMaxHitPoints() - pA->GetMaxHitPoints() + 10.0f);
    pA->TakeDamage(ra);
    pB->TakeDamage(rb);
    // Armour can change what the two hits take, so the premise is checked before the choice is.
    ASSERT_LT(pB->GetHitPoints(), pA->GetHitPoints());
    // The Mechanic would now have the fewest hit points of all, so the choice of B also shows that
    // it passes itself over.
    SDamageRecord rm = Hit(pMechanic, nullptr, pMechanic->GetMaxHitPoints() - 1.0f);
    pMechanic->TakeDamage(rm);
    Base::TList<CUnit> aPassengers;
    aPassengers.Add(pMechanic);
    aPassengers.Add(pA);
    aPassengers.Add(pB);
    EXPECT_EQ(pMechanic->ChoosePassengerPatient(pCarrier, aPassengers), pB) << "the carrier is whole";
    SDamageRecord rc = Hit(pCarrier, nullptr, 1.0f);
    pCarrier->TakeDamage(rc);
    // A single point of damage on the carrier outranks passengers in far worse shape.
    EXPECT_EQ(pMechanic->ChoosePassengerPatient(pCarrier, aPassengers), pCarrier);
    Base::TList<CUnit> aOnlySelf;
    aOnlySelf.Add(pMechanic);
    // A null carrier is allowed, and with nobody else aboard there is no patient.
    EXPECT_EQ(pMechanic->ChoosePassengerPatient(nullptr, aOnlySelf), nullptr);
}

TEST_F(UnitKindsTest, ACarriedMechanicHealsTheTransportersMostDamagedPassengerEveryInterval)
{
    CMechanicImpl* pMechanic = Make<CMechanicImpl>(m_pOne, g_pdesignMechanic, 20, 20);
    CUnit* pCarrier = Make(m_pOne, g_pdesignSemi, 20, 24);
    CUnit* pA = Make(m_pOne, g_pdesignGatCar, 22, 20);
    ASSERT_TRUE(pMechanic && pCarrier && pA);
    // At level 0 the heal amount is 0, so a level is needed before healing can show.
    Apply(pMechanic, GAME_TECH(117), 1.0f);
    Base::TRef<CTransporterImpl> rTransporter = new CTransporterImpl(pCarrier, 100.0f);
    rTransporter->LoadUnit(pMechanic, true);
    rTransporter->LoadUnit(pA, true);
    // With nobody to heal, the event waits twice the usual step before it looks again.
    EXPECT_EQ(pMechanic->HealPassengers(), 2 * CHealer::c_ticksStep) << "nobody hurt";
    SDamageRecord ra = Hit(pA, nullptr, 20.0f);
    pA->TakeDamage(ra);
    const float fBefore = pA->GetHitPoints();
    EXPECT_EQ(pMechanic->HealPassengers(), CHealer::c_ticksStep);
    // One call gives one heal amount, capped at the patient's maximum.
    EXPECT_FLOAT_EQ(pA->GetHitPoints(), std::min(pA->GetMaxHitPoints(), fBefore + pMechanic->GetHealAmount()));
    rTransporter->Destroy();
}

// The front end sees the Mechanic's healer, what it heals in range, and the organic look; an idle
// Mechanic on an Attend To order begins it again.
TEST_F(UnitKindsTest, AHealingMechanicShowsItsPatientAndAnIdleOneAttendsAgain)
{
    CMechanicImpl* pMechanic = Make<CMechanicImpl>(m_pOne, g_pdesignMechanic, 20, 20);
    CUnit* pCar = Make(m_pOne, g_pdesignGatCar, 21, 20);
    CUnit* pStinger = Make(m_pOne, g_pdesignStinger, 20, 21);
    ASSERT_TRUE(pMechanic && pCar && pStinger);
    EXPECT_EQ(pMechanic->CastToHealer(), pMechanic->GetHealer());
    // The front end gets the same healer object through its own interface.
    EXPECT_EQ(pMechanic->CastToGameHealer(), static_cast<IGameHealer*>(pMechanic->GetHealer()));
    EXPECT_EQ(pCar->CastToHealer(), nullptr);
    EXPECT_EQ(pMechanic->GetDisplayState(), 0);
    Base::TStack<SPos> aPositions;
    pMechanic->GetServicedPositions(aPositions);
    EXPECT_TRUE(aPositions.IsEmpty());

    struct SCase
    {
        CUnit* pPatient;
        int nDisplay;
    };
    for (const SCase& c : {SCase{pCar, 0}, SCase{pStinger, 2}})
    {
        SDamageRecord rec = Hit(c.pPatient, nullptr, 10.0f);
        c.pPatient->TakeDamage(rec);
        // The healer must be free for this; the end of the loop body clears its tasks for the next
        // patient.
        ASSERT_TRUE(pMechanic->AttendTo(c.pPatient));
        Run(1);
        ASSERT_TRUE(pMechanic->GetHealer()->IsServicingPatient());
        // The state depends on the patient as well as on the healing: a car leaves it at 0, a
        // Stinger makes it 2.
        EXPECT_EQ(pMechanic->GetDisplayState(), c.nDisplay);
        pMechanic->GetServicedPositions(aPositions);
        // The list is reused for the second patient without being emptied, so a count of 1 shows
        // that the call replaces its content.
        ASSERT_EQ(aPositions.Count(), 1);
        EXPECT_EQ(aPositions[0], c.pPatient->GetPos());
        Base::TList<IGameMapObjBase> aObjs;
        pMechanic->GetServicedObjects(0, aObjs);
        ASSERT_EQ(aObjs.Count(), 1);
        pMechanic->GetHealer()->GetWorker().ClearTasks(false);
    }

    // Attend To on the far, full car: the order stays current; when the Mechanic's worker runs
    // idle the order begins again and sends it on towards the car.
    CUnit* pFar = Make(m_pOne, g_pdesignGatCar, 32, 20);
    ASSERT_NE(pFar, nullptr);
    pMechanic->OrderAttendTo(pFar->GetId(), true);
    ASSERT_EQ(int(pMechanic->GetCurrentOrderType()), OT_SERVICE);
    // Emptying the worker and reporting it idle by hand reaches the restart without waiting for
    // the walk to end.
    pMechanic->GetWorker().ClearTasks(false);
    pMechanic->OnWorkerIdle(nullptr, false);
    EXPECT_EQ(int(pMechanic->GetCurrentOrderType()), OT_SERVICE);
    // The order was not finished by the idle report; it made a new task.
    EXPECT_NE(pMechanic->GetWorker().GetCurrentTask(), nullptr) << "walking again";
}

// ---- the Chieftain ----

TEST_F(UnitKindsTest, ChieftainTasksSaveTheirFlagAndTheCooldownReportsTheActivationLeft)
{
    // Tasks are game objects: made on the heap and flagged for deletion, as a worker's are.
    for (bool bActivate : {true, false})
    {
        auto* pSaved = new CChieftainImpl::CActivateLevitationTask(bActivate);
        Base::CDualOutBuffer out;
        pSaved->SaveTask(out);
        // The saved bytes live in the buffer, so the task can go before the copy is loaded.
        pSaved->FlagForDeletion();
        Base::CDualInBuffer in(out);
        SDivert divert;
        ITask* pLoaded = CChieftainImpl::CActivateLevitationTask::Load(nullptr, in, divert);
        auto* pTask = dynamic_cast<CChieftainImpl::CActivateLevitationTask*>(pLoaded);
        ASSERT_NE(pTask, nullptr);
        // Run for both values, so a loader that ignored the saved flag would fail one of them.
        EXPECT_EQ(pTask->IsActivation(), bActivate);
        EXPECT_EQ(pTask->GetKind(), TK_ACTIVATE_LEVITATION);
        pLoaded->FlagForDeletion();
    }
    {
        auto* pSaved = new CChieftainImpl::CLevitationTask;
        Base::CDualOutBuffer out;
        pSaved->SaveTask(out);
        pSaved->FlagForDeletion();
        // This task has no state of its own: it writes nothing, and loading must work from an
        // empty buffer.
        EXPECT_EQ(out.GetWrittenSize(), 0);
        Base::CDualInBuffer in(out);
        SDivert divert;
        ITask* pLoaded = CChieftainImpl::CLevitationTask::Load(nullptr, in, divert);
        ASSERT_NE(dynamic_cast<CChieftainImpl::CLevitationTask*>(pLoaded), nullptr);
        pLoaded->FlagForDeletion();
    }

    CChieftainImpl* pChief = Make<CChieftainImpl>(m_pOne, g_pdesignChieftain, 20, 20);
    ASSERT_NE(pChief, nullptr);
    // Order 45 starts the activation, which runs as a delayed task; 46 starts the opposite one.
    EXPECT_TRUE(pChief->BeginOrder(COrderType(45)));
    const int T = g_balance.ticksActivateLevitationDelay;
    ASSERT_TRUE(pChief->IsActivatingLevitation(true, nullptr));
    Run(T / 2);
    int left = 0, total = 0;
    EXPECT_TRUE(pChief->GetOrderCooldown(COrderType(45), left, total));
    EXPECT_EQ(total, T);
    // The allowance of one tick covers an odd delay: with T = 101, 50 ticks are run and 51 are
    // left.
    EXPECT_NEAR(left, T / 2, 1);
    // A deactivation while an activation runs cancels it.
    EXPECT_TRUE(pChief->BeginOrder(COrderType(46)));
    EXPECT_FALSE(pChief->IsActivatingLevitation(true, nullptr));
    EXPECT_EQ(pChief->GetBurnDuration(nullptr), 875);
}

// ---- auras ----

TEST_F(UnitKindsTest, AnAuraSwitchedOnWhileDisabledScansNothingAndMaxProvideZeroKeepsItOff)
{
    CExtenderImpl* pExtender = Make<CExtenderImpl>(m_pOne, g_pdesignExtender, 20, 20);
    ASSERT_NE(pExtender, nullptr);
    EXPECT_EQ(pExtender->GetExtensionLevel(), 0);
    EXPECT_FALSE(pExtender->HasAuraUpgrade());
    const GAME_TECH tech = GAME_TECH(MO_EXTENDER_UPGRADE + 57);
    pExtender->SetDisabled(true);
    Apply(pExtender, tech, 2.0f);
    // A level that arrives while the unit is disabled does not start the aura.
    EXPECT_EQ(pExtender->GetProvider().GetRange(), 0);
    pExtender->SetDisabled(false);
    // Enabling the unit does not make up for the missed start; only a new tech change does.
    EXPECT_EQ(pExtender->GetProvider().GetRange(), 0) << "until the tech comes again";
    Apply(pExtender, tech, 2.0f);
    EXPECT_EQ(pExtender->GetProvider().GetRange(), g_balance.m_anMaxAuraRange[AURA_EXTENDER]);
    EXPECT_EQ(pExtender->GetExtensionLevel(), 2);
    EXPECT_TRUE(pExtender->HasAuraUpgrade());

    const int nOld = g_balance.m_anMaxAuraProvide[AURA_EXTENDER];
    // Must be 0 before the unit is made and the tech arrives. The balance is global, so the old
    // value goes back at the end.
    g_balance.m_anMaxAuraProvide[AURA_EXTENDER] = 0;
    CExtenderImpl* pOff = Make<CExtenderImpl>(m_pOne, g_pdesignExtender, 24, 20);
    Apply(pOff, tech, 3.0f);
    // Turned off like this, the provider is not even scheduled, whatever the level.
    EXPECT_FALSE(pOff->GetProvider().IsInTimeLine());
    g_balance.m_anMaxAuraProvide[AURA_EXTENDER] = nOld;
}

TEST_F(UnitKindsTest, AProtecKeepsItsLevelsAndGivesResistanceByClass)
{
    CProtecImpl* pProtec = Make<CProtecImpl>(m_pOne, g_pdesignProtec, 20, 20);
    CUnit* pCar = Make(m_pOne, g_pdesignGatCar, 21, 20);
    ASSERT_TRUE(pProtec && pCar);
    Apply(pProtec, GT_PROTEC_RESIST_BLUNT, 1.5f);
    EXPECT_EQ(pProtec->GetClassLevel(1), 1.5f);
    // The aura's strength is the level times the step of its class: with a step of 4, level 1.5
    // gives 6. Fractions of a level count.
    EXPECT_EQ(pProtec->GetResistanceAuraLevel(1), 1.5f * g_balance.m_afProtecResistStep[1]);
    // The level belongs to one class only; the others stay at 0.
    EXPECT_EQ(pProtec->GetResistanceAuraLevel(0), 0.0f);
    EXPECT_EQ(pProtec->GetResistanceAuraLevel(3), 0.0f);
    EXPECT_EQ(pProtec->GetResistanceAuraLevel(4), 0.0f);
    EXPECT_EQ(pProtec->GetAuraLevelSum(), 1.5f);
    EXPECT_FALSE(pProtec->HasAuraUpgrade()) << "the unit base's answer";
    // Neighbours receive the aura only when the provider makes a pass, so a whole pass and a
    // little more has to go by.
    Run(CAuraProvider::c_ticksPass + 2);
    EXPECT_FLOAT_EQ(pCar->GetResistance(1), 1.5f * g_balance.m_afProtecResistStep[1]);
    EXPECT_EQ(pCar->GetResistance(0), 0.0f);
}

// ---- the Amplicon ----

TEST_F(UnitKindsTest, PileScoresFavourPilesInRangeOfTheTarget)
{
    const float R = 6.0f;
    struct SCase
    {
        // d is the base score, and a lower score is better. t is a squared distance, compared with
        // the squares of R - m and R + 1: with R = 6 and m = 2 those are 16 and 49, and the limits
        // themselves still count as inside.
        float d, t, m, fScore;
    };
    const SCase aCases[] = {
        {50.0f, 16.0f, 2.0f, 50.0f - 10000.0f},   // closer than R - m
        {50.0f, 20.0f, 2.0f, 50.0f - 1000.0f},    // between R - m and R + 1
        {50.0f, 20.0f, 0.0f, 50.0f - 10000.0f},   // a selectable target has no margin
        {50.0f, 49.0f, 0.0f, 50.0f - 1000.0f},    // at R + 1
        {50.0f, 50.0f, 0.0f, 50.0f},              // beyond R + 1
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(ScoreGrunkPile(c.d, c.t, R, c.m), c.fScore) << c.t << " " << c.m;
}

TEST_F(UnitKindsTest, AnAmpliconWithoutGrunkRetriesAndThenSaysSoOnlyWhenIdle)
{
    CAmpliconImpl* pAmplicon = Make<CAmpliconImpl>(m_pOne, g_pdesignAmplicon, 20, 20);
    CUnit* pCar = Make(m_pTwo, g_pdesignGatCar, 40, 40);
    ASSERT_TRUE(pAmplicon && pCar);
    EXPECT_EQ(pAmplicon->GetActiveAmplificationLevel(), 0);
    // Until its first kill it counts as active for the game's first 999 ticks.
    EXPECT_EQ(pAmplicon->IsMoving(), ITimeLine::Now() < 999);
    pAmplicon->SetPrimaryTarget(pCar);
    // False means that no firing position was found; the target is then remembered and a retry
    // scheduled.
    EXPECT_FALSE(pAmplicon->SeekFiringPosition(pCar));
    EXPECT_EQ(pAmplicon->GetRememberedTarget(), pCar);
    EXPECT_TRUE(pAmplicon->IsRetryScheduled());
    // At most twelve rounds of 80 ticks, 960 in all. A search is started by hand only when no
    // retry is pending, so the two do not overlap.
    for (int i = 0; i < 12 && m_sink.aMessages.empty(); ++i)
    {
        Run(80);
        if (!pAmplicon->IsRetryScheduled())
            pAmplicon->SeekFiringPosition(pCar);
    }
    // An ASSERT, because the next line reads the first message.
    ASSERT_FALSE(m_sink.aMessages.empty());
    EXPECT_EQ(m_sink.aMessages[0], Base::CString(200, u"I can't find any grunk in range of %s.",
                                                 pCar->GetName(true).c_str()));
    // Once it has spoken, the unit gives the target up and forgets it.
    EXPECT_EQ(pAmplicon->GetRememberedTarget(), nullptr);
}

// A failed search remembers its target; one for another target takes that one in its place.
TEST_F(UnitKindsTest, AnAmpliconsFailedSearchForANewTargetRemembersTheNewOne)
{
    CAmpliconImpl* pAmplicon = Make<CAmpliconImpl>(m_pOne, g_pdesignAmplicon, 20, 20);
    CUnit* pCar = Make(m_pTwo, g_pdesignGatCar, 40, 40);
    CUnit* pOther = Make(m_pTwo, g_pdesignGatCar, 44, 40);
    ASSERT_TRUE(pAmplicon && pCar && pOther);
    pAmplicon->SetPrimaryTarget(pCar);
    EXPECT_FALSE(pAmplicon->SeekFiringPosition(pCar));
    ASSERT_EQ(pAmplicon->GetRememberedTarget(), pCar);
    // Created after the first search, so it records only what the change of target sets off.
    GameTest::CAssertRecorder asserts;
    pAmplicon->SetPrimaryTarget(pOther);
    EXPECT_FALSE(pAmplicon->SeekFiringPosition(pOther));
    EXPECT_TRUE(asserts.Failures().empty());
    EXPECT_EQ(pAmplicon->GetRememberedTarget(), pOther);
}

TEST_F(UnitKindsTest, AYoungMoveOrderPostponesTheSearch)
{
    CAmpliconImpl* pAmplicon = Make<CAmpliconImpl>(m_pOne, g_pdesignAmplicon, 20, 20);
    CUnit* pCar = Make(m_pTwo, g_pdesignGatCar, 40, 40);
    ASSERT_TRUE(pAmplicon && pCar);
    pAmplicon->SetPrimaryTarget(pCar);
    pAmplicon->OrderMoveTo(SMoveParams(STileIndex(STilePos(20, 30)), 0.0f), true);
    // Order type 0 is the move just given; the search has to find it as the current order.
    ASSERT_EQ(int(pAmplicon->GetCurrentOrderType()), 0);
    // False again, but for another reason: the search was put off rather than failed, and so it
    // leaves neither a remembered target nor a retry.
    EXPECT_FALSE(pAmplicon->SeekFiringPosition(pCar));
    EXPECT_EQ(pAmplicon->GetRememberedTarget(), nullptr) << "no search yet";
    EXPECT_FALSE(pAmplicon->IsRetryScheduled());
}

} // namespace
