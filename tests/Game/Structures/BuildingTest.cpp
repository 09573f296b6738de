// The building base: pipes taken or laid and shielded, sites made, bound and refused, EMP
// blackouts, the power notices, moves between asset networks and the power line.
#include "Game/Economy/PipeNetwork.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "StructureTestSupport.h"

using namespace Game;

namespace
{

class BuildingTest : public StructureTest::CStructureFixture
{
protected:
    void SetUp() override
    {
        StructureTest::CStructureFixture::SetUp();
        // Without power plants: every building here stands powered by needing no power.
        for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
            if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
                pBalance->m_aPowerRequirement = 0;
    }
    // Runs the ticks up to and including the tick (its events fire while it is the current tick).
    static void RunThrough(int tick) { Advance(tick - Now() + 1); }
    // Looks on the tile itself, not through a building, so tests can compare a building's own
    // binding with the result. Callers check it for null first.
    static CMapObj* SiteAt(int x, int y)
    {
        return static_cast<CResearchSite*>(Tile(x, y)->FindObjectWithCast(50, false));
    }
};

// A yard at (10, 10) covers the 3 by 3 tiles from (9, 9) to (11, 11). One already has a pipe, so
// the yard takes that over and lays the other eight; all nine end up neutral, shielded and in one
// pipe network.
TEST_F(BuildingTest, PipesAreLaidWhereMissingShieldedAndAttackableAgainWhenTheBuildingLeaves)
{
    CPipe* pOld = CPipe::CreateAt(Tile(11, 10), nullptr);
    CBuilding* p = Make(MO_SALVAGE_YARD, 10, 10, m_pPlayer1);
    EXPECT_EQ(PipeAt(11, 10), pOld);
    for (int x = 9; x <= 11; ++x)
        for (int y = 9; y <= 11; ++y)
        {
            CPipe* pPipe = PipeAt(x, y);
            ASSERT_NE(pPipe, nullptr) << x << "," << y;
            EXPECT_EQ(pPipe->GetGamePlayer(), m_pNeutralPlayer);
            EXPECT_FALSE(pPipe->IsTargetable());
            EXPECT_FALSE(pPipe->IsDamageable());
            EXPECT_EQ(pPipe->GetPipeNetwork(), PipeAt(10, 10)->GetPipeNetwork());
        }
    CAssetNetwork* pNetwork = p->GetAssetNetwork();
    ASSERT_NE(pNetwork, nullptr);
    // A pipe network keeps a separate asset network for each player, so the building's own is
    // found through its pipes and its owner.
    EXPECT_EQ(pNetwork, PipeAt(10, 10)->GetPipeNetwork()->GetAssetNetwork(m_pPlayer1));
    EXPECT_TRUE(m_pPlayer1->GetAssetNetworks().Contains(pNetwork));
    EXPECT_TRUE(pNetwork->GetBuildings().Contains(p));
    EXPECT_TRUE(p->IsInAssetNetwork());
    EXPECT_TRUE(p->IsPoweredInNetwork());
    EXPECT_EQ(pNetwork->CountPoweredBuildingsOfType(MO_SALVAGE_YARD, false), 1);
    EXPECT_EQ(m_pPlayer1->CountPoweredBuildingsOfType(MO_SALVAGE_YARD), 1);

    p->Destroy();
    EXPECT_FALSE(pNetwork->GetBuildings().Contains(p));
    EXPECT_EQ(pNetwork->CountPoweredBuildingsOfType(MO_SALVAGE_YARD, false), 0);
    EXPECT_EQ(m_pPlayer1->CountPoweredBuildingsOfType(MO_SALVAGE_YARD), 0);
    EXPECT_FALSE(m_pPlayer1->GetBuildings().Contains(p));
    // The pipes, laid ones included, stay after the building has gone and lose the protection it
    // gave them.
    for (int x = 9; x <= 11; ++x)
        for (int y = 9; y <= 11; ++y)
        {
            CPipe* pPipe = PipeAt(x, y);
            ASSERT_NE(pPipe, nullptr);
            EXPECT_TRUE(pPipe->IsTargetable());
            EXPECT_TRUE(pPipe->IsDamageable());
        }
    // The message is evaluated only when the expectation fails, so Failures()[0] is not reached
    // with an empty list.
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// Making the building on a bare tile also makes the neutral site it needs, hidden and marked in
// use. The building reports that site both by tile and as an object.
TEST_F(BuildingTest, ANeededSiteIsMadeAndBoundAUsedOneIsNot)
{
    const MO_TYPE type = TypeNeedingSite();
    ASSERT_NE(type, MO_UNKNOWN);
    CBuilding* pFirst = Make(type, 10, 10, m_pPlayer1);
    CMapObj* pSite = SiteAt(10, 10);
    ASSERT_NE(pSite, nullptr);
    EXPECT_EQ(pSite->GetType(), g_balance.GetStructure(type).moSiteNeeded);
    EXPECT_EQ(pSite->GetGamePlayer(), m_pNeutralPlayer);
    EXPECT_TRUE(pSite->CastToResearchSite()->IsInUse());
    EXPECT_FALSE(pSite->IsRenderable());
    EXPECT_EQ(pFirst->GetResearchSiteTile(), Ti(10, 10));
    EXPECT_EQ(pFirst->FindResearchSite(), pSite->CastToResearchSite());
    EXPECT_FALSE(IGameResearchSite::GetAvailResearchSites().Contains(pSite->CastToResearchSite()));

    // A second building over the same site works without one.
    CBuilding* pSecond = Make(MO_TRACTION_PLANT, 10, 10, m_pPlayer2);
    // A default STileIndex stands for no site. The building is powered all the same, so lacking a
    // site does not shut it down.
    EXPECT_EQ(pSecond->GetResearchSiteTile(), STileIndex());
    EXPECT_EQ(pSecond->FindResearchSite(), nullptr);
    EXPECT_TRUE(pSecond->IsPoweredInNetwork());
    EXPECT_FALSE(m_asserts.Saw("m_bIsInUse == false"));

    // The first one leaving frees the site, unless its kind destroys sites.
    g_balance.GetStructure(type).bDestroySite = false;
    g_balance.GetStructure(type).bDestroySiteNonGas = false;
    // Both flags have to be off by now, or the site could go with the building. The second
    // building still covers the tile, which does not keep the site in use.
    pFirst->Destroy();
    EXPECT_FALSE(pSite->IsDestroyed());
    EXPECT_FALSE(pSite->CastToResearchSite()->IsInUse());
    EXPECT_TRUE(IGameResearchSite::GetAvailResearchSites().Contains(pSite->CastToResearchSite()));
}

TEST_F(BuildingTest, AKindThatDestroysSitesTakesItsSiteAlong)
{
    const MO_TYPE type = TypeNeedingSite();
    ASSERT_NE(type, MO_UNKNOWN);
    g_balance.GetStructure(type).bDestroySite = true;
    CBuilding* p = Make(type, 10, 10, m_pPlayer1);
    CMapObj* pSite = SiteAt(10, 10);
    ASSERT_NE(pSite, nullptr);
    p->Destroy();
    EXPECT_TRUE(pSite->IsDestroyed());
    // A destroyed site must not be listed as available, or it could be handed to a new building.
    EXPECT_FALSE(IGameResearchSite::GetAvailResearchSites().Contains(pSite->CastToResearchSite()));
}

TEST_F(BuildingTest, EMPBlackoutsEndAtTheirTickAndOverlapByLessThanTheirLength)
{
    StructureTest::CCountingSink sink;
    CBuilding* p = Make(MO_TRACTION_PLANT, 10, 10, m_pPlayer1);
    p->SetBuildingSink(&sink);
    Advance(10);
    const int t0 = Now();
    p->OnEMPBeginsToInfluenceMe(600);
    // The end is kept as an absolute tick; 0 means that no blackout is running.
    EXPECT_EQ(p->GetEMPBlackoutOver(), t0 + 600);
    EXPECT_FALSE(p->IsPoweredInNetwork());
    EXPECT_EQ(sink.cPowerOff, 1);
    // RunThrough leaves Now() one past the tick it names, here at t0 + 2. The still-unpowered
    // notice has come by then, while the power-off notice was there right after the hit.
    RunThrough(t0 + 1);
    EXPECT_EQ(sink.cStillUnpowered, 1);
    RunThrough(t0 + 599);
    EXPECT_FALSE(p->IsPoweredInNetwork());
    RunThrough(t0 + 600);
    EXPECT_TRUE(p->IsPoweredInNetwork());
    EXPECT_EQ(p->GetEMPBlackoutOver(), 0);
    EXPECT_EQ(sink.cPowerOn, 1);

    // 600 more with 200 left: c = 1400 raised to 1500, extra = 1300 x 600 / 1500 = 520.
    p->OnEMPBeginsToInfluenceMe(600);
    // The hit came at t0 + 601, so tEnd is t0 + 1201; 400 ticks later 200 of them are left.
    const int tEnd = p->GetEMPBlackoutOver();
    Advance(400);
    const int tSecond = Now();
    p->OnEMPBeginsToInfluenceMe(600);
    // The 200 ticks left plus the extra 520 give 720, less than the 800 of simply adding 600.
    EXPECT_EQ(p->GetEMPBlackoutOver(), tSecond + 720);
    EXPECT_EQ(sink.cPowerOff, 2); // the running blackout is only extended
    // The first callback, at the old end, changes nothing.
    RunThrough(tEnd);
    // tEnd is tSecond + 200. The callback of the earlier hit still fires there, but the stored end
    // is now later, so power stays off for another 520 ticks.
    EXPECT_FALSE(p->IsPoweredInNetwork());
    RunThrough(tSecond + 719);
    EXPECT_FALSE(p->IsPoweredInNetwork());
    RunThrough(tSecond + 720);
    EXPECT_TRUE(p->IsPoweredInNetwork());
    EXPECT_FALSE(m_asserts.Saw("m_ticksWhenEMPBlackoutOver == 0"));

    // A destroyed building ignores further hits.
    p->Destroy();
    // -1 marks a destroyed building, as distinct from 0 for no blackout, and a further hit leaves
    // it unchanged.
    EXPECT_EQ(p->GetEMPBlackoutOver(), -1);
    p->OnEMPBeginsToInfluenceMe(600);
    EXPECT_EQ(p->GetEMPBlackoutOver(), -1);
    EXPECT_EQ(sink.cDestroyed, 1);

    // One destroyed in its blackout: the callback at the blackout's end finds nothing to do.
    StructureTest::CCountingSink sinkGone;
    CBuilding* pGone = Make(MO_TRACTION_PLANT, 14, 10, m_pPlayer1);
    pGone->SetBuildingSink(&sinkGone);
    pGone->OnEMPBeginsToInfluenceMe(600);
    const int tGoneEnd = pGone->GetEMPBlackoutOver();
    pGone->Destroy();
    // Runs past the old end so that the pending callback has had its tick; it must not report
    // power for a building already gone.
    RunThrough(tGoneEnd + 1);
    EXPECT_EQ(sinkGone.cPowerOn, 0);
    EXPECT_EQ(sinkGone.cDestroyed, 1);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(BuildingTest, StillUnpoweredIsToldOnlyWhileTheBuildingStaysUnpowered)
{
    StructureTest::CCountingSink sink;
    CBuilding* p = Make(MO_TRACTION_PLANT, 10, 10, m_pPlayer1);
    p->SetBuildingSink(&sink);
    p->GetAssetNetwork()->SetBuildingPowered(p, false);
    // Off and on again in the same tick: when the delayed still-unpowered check comes, the
    // building has power, so the sink gets the off and on notices but not that one.
    p->GetAssetNetwork()->SetBuildingPowered(p, true);
    Advance(2);
    EXPECT_EQ(sink.cPowerOff, 1);
    EXPECT_EQ(sink.cPowerOn, 1);
    EXPECT_EQ(sink.cStillUnpowered, 0);
    p->GetAssetNetwork()->SetBuildingPowered(p, false);
    Advance(2);
    EXPECT_EQ(sink.cStillUnpowered, 1);
}

// The two buildings leave a gap at (11, 10), so each starts in a network of its own until a pipe
// there joins them.
TEST_F(BuildingTest, JoiningPipesMovesEachBuildingOnceWithOneNotice)
{
    StructureTest::CCountingSink sinkA, sinkB;
    CBuilding* pA = Make(MO_TRACTION_PLANT, 10, 10, m_pPlayer1);
    CBuilding* pB = Make(MO_DETECTION_FACILITY, 12, 10, m_pPlayer1);
    pA->SetBuildingSink(&sinkA);
    pB->SetBuildingSink(&sinkB);
    ASSERT_NE(pA->GetAssetNetwork(), pB->GetAssetNetwork());
    EXPECT_EQ(m_pPlayer1->GetAssetNetworks().Count(), 2);
    CPipe::CreateAt(Tile(11, 10), nullptr);
    EXPECT_EQ(pA->GetAssetNetwork(), pB->GetAssetNetwork());
    EXPECT_EQ(m_pPlayer1->GetAssetNetworks().Count(), 1);
    CAssetNetwork* pNetwork = pA->GetAssetNetwork();
    // Both buildings count in the merged network: the one that moved took its count along.
    EXPECT_EQ(pNetwork->CountPoweredBuildingsOfType(MO_TRACTION_PLANT, false) +
                  pNetwork->CountPoweredBuildingsOfType(MO_DETECTION_FACILITY, false),
              2);
    EXPECT_EQ(PipeAt(10, 10)->GetPipeNetwork(), PipeAt(12, 10)->GetPipeNetwork());
    Advance(2);
    // One building keeps its network and the other moves; the sum leaves open which.
    EXPECT_EQ(sinkA.cNetworkChanged + sinkB.cNetworkChanged, 1);
    // Powered before and after: no power notice.
    EXPECT_EQ(sinkA.cPowerOff + sinkB.cPowerOff + sinkA.cPowerOn + sinkB.cPowerOn, 0);
    EXPECT_EQ(m_pPlayer1->CountPoweredBuildingsOfType(MO_TRACTION_PLANT), 1);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(BuildingTest, ThePowerLineNamesThePowerStructureOfTheRacesThatHaveOne)
{
    struct SCase
    {
        CPlayer* pPlayer;
        const char16_t* pszText;
    };
    CTeam* pTeam3 = CTeam::Create(3);
    // This race has no power structure to name, so its text stops after the first sentence.
    CPlayer* pMachine = pTeam3->CreatePlayer(RT_MACHINE, Base::CString(u"Three"), false, 3);
    const SCase aCases[] = {
        {m_pPlayer1, u"This building is not getting power.\nWindmill make power."},
        {m_pPlayer2, u"This building is not getting power.\nPower Plant make power."},
        {pMachine, u"This building is not getting power."},
    };
    int x = 5;
    for (const SCase& c : aCases)
    {
        CBuilding* p = Make(MO_TRACTION_PLANT, x, 5, c.pPlayer);
        x += 3;
        SMouseOverLine line;
        p->GetPowerStatusLine(line);
        EXPECT_EQ(line.strLabel, Base::CString()); // powered: nothing of its own
        p->GetAssetNetwork()->SetBuildingPowered(p, false);
        p->GetPowerStatusLine(line);
        EXPECT_EQ(line.strText, Base::CString(c.pszText));
        EXPECT_EQ(line.strLabel, Base::CString(u"Needs Power"));
        EXPECT_TRUE(line.bWarning);
        p->OnEMPBeginsToInfluenceMe(100);
        p->GetPowerStatusLine(line);
        // The building was already without power; the blackout text takes the place of the
        // missing-power one.
        EXPECT_EQ(line.strText, Base::CString(u"An EMP Grenade has temporarily disabled this building's power."));
    }
}

TEST_F(BuildingTest, ABuildingSeesFromEveryTileItCovers)
{
    CreateLOSScheduler(3);
    CBuilding* pYard = Make(MO_SALVAGE_YARD, 10, 10, m_pPlayer1);
    EXPECT_FLOAT_EQ(pYard->GetEyeHeight(), 0.625f);
    EXPECT_EQ(pYard->GetVisionTile(), Ti(10, 10));
    // Eleven tiles east of the centre: only the eastern extension tile reaches it.
    EXPECT_GE(Count(m_pTeam1, 21, 10), 2);
    EXPECT_GE(Count(m_pTeam1, 10, 21), 2);
    EXPECT_EQ(Count(m_pTeam2, 21, 10), 0);
    pYard->Destroy();
    // Sight taken from each covered tile has to be given back; any left over would keep a count
    // above 1. The ASSERT stops at the first such tile instead of reporting them all.
    for (int x = 0; x < MapSide(); ++x)
        for (int y = 0; y < MapSide(); ++y)
            ASSERT_LE(Count(m_pTeam1, x, y), 1) << x << "," << y;
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

} // namespace
