// The roach and the Roach Beacon: the summoning tile and its draws, the neutral roach's way to its
// beacon, its techs and the site a killed roach may leave.
#include "Structures/FactoryTestSupport.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/RoachBeacon.h"
#include "Game/Units/Roach.h"
#include "GameBase/Balance.h"
#include "GameBase/TechSource.h"
#include "PileTestSupport.h"
#include "outside/Base/Random.h"

using namespace Game;

namespace
{

class RoachTest : public FactoryTest::CFactoryFixture
{
protected:
    // The fixed seed makes every draw repeatable. The roach design is a global object, so the
    // count a test may change is remembered here and put back in TearDown.
    void SetUp() override
    {
        CFactoryFixture::SetUp();
        CGame::RandNumGen().SetSeed(4242);
        m_nCountProducedOld = g_pdesignRoach->m_nCountProduced;
    }
    void TearDown() override
    {
        g_pdesignRoach->m_nCountProduced = m_nCountProducedOld;
        CFactoryFixture::TearDown();
    }

    // The cast gives null when the made object is of another class, so callers assert on the
    // result before using it.
    CRoachBeaconImpl* MakeBeacon(int x, int y)
    {
        return dynamic_cast<CRoachBeaconImpl*>(Make(MO_ROACH_BEACON, x, y, m_pPlayer1));
    }

    // Creates the roach directly from its design, so it has to be entered in the player's units
    // here. No beacon is given, which leaves a neutral one with the beacon id 0.
    CRoachImpl* MakeRoach(int x, int y, CPlayer* pPlayer)
    {
        SCreateParams params(MO_UNIT, Ti(x, y), pPlayer);
        auto* pRoach = dynamic_cast<CRoachImpl*>(CRoachImpl::Create(g_pdesignRoach, &params));
        pPlayer->AddUnit(pRoach);
        return pRoach;
    }

    // The raw draws between two states of the game's generator.
    static int DrawsSince(Base::CRandomNumberGenerator before)
    {
        // The earlier state arrives as a copy and is stepped until it equals the live generator;
        // the steps are the draws. Equal states give 0. The cap ends the loop when the two never
        // meet, as after a reseed in between, and then 100000 is returned.
        int c = 0;
        while (!(before == CGame::RandNumGen()) && c < 100000)
        {
            before.Next();
            ++c;
        }
        return c;
    }

    // Empties the worker and calls the idle handler by hand, so the roach chooses its next step
    // without a game tick. The choice can then be read from its current task or its owner.
    static void Idle(CRoachImpl* pRoach)
    {
        pRoach->GetWorker().ClearTasks(true);
        pRoach->OnWorkerIdle(nullptr, false);
    }

    int m_nCountProducedOld = 1;
};

// ---- beacon ----

TEST_F(RoachTest, TheSummoningTileAndItsDrawsArePinnedForOneAndFourRoachesPerOrder)
{
    CRoachBeaconImpl* pBeacon = MakeBeacon(16, 16);
    ASSERT_TRUE(pBeacon);
    struct SCase
    {
        int n;
        int tiExpected;
        int cDraws;
    };
    // With one roach per order the tile index is 89 after 202 raw draws, with four it is 728 after
    // 86. Adding, dropping or reordering a draw in the search shifts these numbers, and with them
    // every later draw in a game.
    const SCase aCases[] = {{1, 89, 202}, {4, 728, 86}};
    for (const SCase& c : aCases)
    {
        g_pdesignRoach->m_nCountProduced = c.n;
        // Reseeding for each case keeps the second result independent of how many draws the first
        // one used.
        CGame::RandNumGen().SetSeed(4242);
        const Base::CRandomNumberGenerator before = CGame::RandNumGen();
        const STileIndex ti = pBeacon->FindSummoningTile();
        const int cDraws = DrawsSince(before);
        EXPECT_EQ(ti.i, c.tiExpected) << c.n;
        EXPECT_EQ(cDraws, c.cDraws) << c.n;
    }
}

TEST_F(RoachTest, TheBeaconSummonsANeutralRoachForTheRoachDesignAndBuildsOthers)
{
    CRoachBeaconImpl* pBeacon = MakeBeacon(16, 16);
    ASSERT_TRUE(pBeacon);
    EXPECT_EQ(pBeacon->CastToRoachBeacon(), pBeacon);
    EXPECT_EQ(std::u16string(pBeacon->GetBuildVerbFormat(g_pdesignRoach)), u"Summoning %s");
    CDesign* pCar = MakeDesign(MO_ROACH_BEACON, 0);
    EXPECT_EQ(std::u16string(pBeacon->GetBuildVerbFormat(pCar)), u"Building %s");
    // The beacon is drawn a third of a tile away from its logical position on both axes.
    const SPos pos = pBeacon->GetPos(), drawn = pBeacon->CalcPos();
    EXPECT_NEAR(drawn.x - pos.x, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(drawn.y - pos.y, 1.0f / 3.0f, 1e-5f);

    // The flag starts as the opposite of the expected answer, here and for the car below, so a
    // CreateUnit that never writes it fails the test.
    bool bRally = true;
    CUnit* pRoach = pBeacon->CreateUnit(g_pdesignRoach, nullptr, bRally);
    ASSERT_TRUE(pRoach);
    EXPECT_FALSE(bRally);
    // The beacon belongs to player 1, yet the roach starts out neutral and only remembers the
    // beacon's id; it changes sides later, when it gets close enough.
    EXPECT_EQ(pRoach->GetGamePlayer(), g_pNeutralPlayer);
    EXPECT_EQ(static_cast<CRoachImpl*>(pRoach)->GetBeaconId(), pBeacon->GetId());
    EXPECT_NE(pRoach->GetTileIndex().i, pBeacon->GetExitTile().i);

    bRally = false;
    CUnit* pCarUnit = pBeacon->CreateUnit(pCar, nullptr, bRally);
    ASSERT_TRUE(pCarUnit);
    EXPECT_TRUE(bRally);
    EXPECT_EQ(pCarUnit->GetGamePlayer(), m_pPlayer1);
    EXPECT_EQ(pCarUnit->GetTileIndex().i, pBeacon->GetExitTile().i);
}

// ---- roach ----

TEST_F(RoachTest, ANeutralRoachJoinsBelowFiveTilesAndOtherwiseWaitsAndWalksAgain)
{
    CRoachBeaconImpl* pBeacon = MakeBeacon(10, 10);
    ASSERT_TRUE(pBeacon);
    const SPos posBeacon = pBeacon->GetPos();
    struct SCase
    {
        const char* pszName;
        float dx;
        bool bJoins;
    };
    // The limit is strict: 4.9 tiles joins, exactly 5.0 still waits.
    const SCase aCases[] = {{"4.9 tiles", 4.9f, true}, {"5.0 tiles", 5.0f, false}};
    for (const SCase& c : aCases)
    {
        CRoachImpl* pRoach = CRoachImpl::CreateForBeacon(Ti(15, 10), pBeacon);
        // Placed exactly at the distance, off the tile centre.
        pRoach->SetPos(SPos(posBeacon.x + c.dx, posBeacon.y));
        Idle(pRoach);
        EXPECT_EQ(pRoach->GetGamePlayer() == m_pPlayer1, c.bJoins) << c.pszName;
        if (!c.bJoins)
        {
            // A roach that is too far away shows it by a delay task of the beacon wait length as
            // its current task.
            const auto* pDelay = dynamic_cast<const CDelayTask*>(pRoach->GetWorker().GetCurrentTask());
            ASSERT_TRUE(pDelay) << c.pszName;
            EXPECT_EQ(pDelay->GetDelay(), CRoachImpl::c_ticksBeaconWait);
        }
        // Both cases create their roach on tile (15, 10), so the first must be gone before the
        // second is made.
        pRoach->Destroy();
    }
}

TEST_F(RoachTest, ANeutralRoachWithoutABeaconSleepsAndOneBuiltAtAFactoryFindsTheNearest)
{
    CRoachImpl* pStray = MakeRoach(5, 5, m_pNeutralPlayer);
    EXPECT_EQ(pStray->GetBeaconId(), 0);
    // Dropping earlier assert records means that a failure found after Idle was raised by Idle
    // itself.
    m_asserts.Clear();
    Idle(pStray);
    EXPECT_TRUE(m_asserts.Failures().empty()); // no look-up of the id 0
    const auto* pDelay = dynamic_cast<const CDelayTask*>(pStray->GetWorker().GetCurrentTask());
    ASSERT_TRUE(pDelay);
    EXPECT_EQ(pDelay->GetDelay(), CRoachImpl::c_ticksNoBeaconSleep);

    CRoachBeaconImpl* pBeacon = MakeBeacon(20, 20);
    ASSERT_TRUE(pBeacon);
    // The same roach idles again now that a beacon exists and takes over its id. From (5, 5) to
    // (20, 20) is about 21 tiles, far beyond the joining distance, so it stays neutral.
    Idle(pStray);
    EXPECT_EQ(pStray->GetBeaconId(), pBeacon->GetId());
    EXPECT_EQ(pStray->GetGamePlayer(), m_pNeutralPlayer);
}

TEST_F(RoachTest, RoachShellTurnsOnAtLevelOneAndAddsTheBalanceResistance)
{
    CRoachImpl* pRoach = MakeRoach(5, 5, m_pPlayer1);
    EXPECT_TRUE(pRoach->AcceptsTech(GT_ROACH_SHELL));
    EXPECT_TRUE(pRoach->AcceptsTech(GT_ROACH_CLENCH));
    float afBefore[c_cWeaponClasses];
    for (int i = 0; i < c_cWeaponClasses; ++i)
    {
        afBefore[i] = pRoach->GetBaseResistance(i);
        // Each weapon class gets its own bonus, 0.1 for class 0, 0.2 for class 1 and so on, so a
        // mix-up of classes would show. The old resistance is read first, as the bonus is added on
        // top of it.
        g_balance.m_afRoachShellResistance[i] = 0.1f * float(i + 1);
    }
    STechChange change;
    change.tech = GT_ROACH_SHELL;
    // Half a level is passed on like any other change but must not switch the shell on.
    change.fNewLevel = 0.5f;
    pRoach->OnTechApplied(change);
    EXPECT_FALSE(pRoach->HasRoachShell());
    change.fNewLevel = 1.0f;
    pRoach->OnTechApplied(change);
    EXPECT_TRUE(pRoach->HasRoachShell());
    EXPECT_TRUE(pRoach->HasRoachShell_2());
    for (int i = 0; i < c_cWeaponClasses; ++i)
        EXPECT_FLOAT_EQ(pRoach->GetBaseResistance(i), afBefore[i] + 0.1f * float(i + 1)) << i;
    // The level of 1.0 set above carries over; only the tech changes.
    change.tech = GT_ROACH_CLENCH;
    pRoach->OnTechApplied(change);
    EXPECT_TRUE(pRoach->HasClench());
    EXPECT_FALSE(pRoach->HasToxicBite());
}

TEST_F(RoachTest, AKilledRoachDrawsForASiteOnlyWithAPositiveRate)
{
    struct SCase
    {
        const char* pszName;
        float fRate;
        bool bKilled;
        int cDraws;
        int cSites;
    };
    // With a rate of 0 not even one number is drawn, which matters because any draw moves the
    // shared generator on. A roach destroyed with hit points left draws nothing either, even at
    // rate 1.
    const SCase aCases[] = {
        {"rate 0", 0.0f, true, 0, 0},
        {"alive when destroyed", 1.0f, false, 0, 0},
        {"killed, rate 1", 1.0f, true, 1, 1},
    };
    int x = 4;
    for (const SCase& c : aCases)
    {
        // The cases run at x = 10, 16 and 22. Six tiles between them keep a site left by one case
        // out of the radius of 1 searched by the next.
        x += 6;
        g_balance.fSiteDropRate = c.fRate;
        DropGrunk(Ti(x, 10), 50);
        CRoachImpl* pRoach = MakeRoach(x, 10, m_pPlayer1);
        // Taking away all hit points is what marks the roach as killed; Destroy alone, as in the
        // second case, does not.
        if (c.bKilled)
            pRoach->SubtractHitPoints(pRoach->GetHitPoints());
        // The snapshot is taken after the roach is made and hurt, so the count covers the draws of
        // Destroy alone.
        const Base::CRandomNumberGenerator before = CGame::RandNumGen();
        pRoach->Destroy();
        EXPECT_EQ(DrawsSince(before), c.cDraws) << c.pszName;
        EXPECT_EQ(GameTest::SitesWithin(Ti(x, 10), 1), c.cSites) << c.pszName;
    }
}

} // namespace
