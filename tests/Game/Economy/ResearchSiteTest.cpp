// Research sites: hit points lowered by removals, detection per team, the flattening at game
// start and the list of available sites.
#include "EconomyFixture.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/World/GameTile.h"

using namespace Game;

namespace
{

class ResearchSiteTest : public EconomyTest::CEconomyFixture
{
protected:
    void SetUp() override
    {
        CEconomyFixture::SetUp();
        m_fDropBefore = g_balance.fSiteHitPointsDrop;
        g_balance.fSiteHitPointsDrop = 0.25f;
        g_balance.GetStructure(MO_TOXIC_WASTE_SITE).fHitPoints = 600.0f;
    }
    void TearDown() override
    {
        g_balance.fSiteHitPointsDrop = m_fDropBefore;
        CEconomyFixture::TearDown();
    }
    float m_fDropBefore = 0.0f;
};

TEST_F(ResearchSiteTest, EachRemovalLowersTheMaximumHitPoints)
{
    CMapObj* pObj = CreateSiteMapObj(MO_TOXIC_WASTE_SITE, SCreateParams(MO_TOXIC_WASTE_SITE, Ti(10, 10), m_pNeutralPlayer));
    ASSERT_NE(pObj, nullptr);
    auto* pSite = static_cast<CResearchSiteObj*>(pObj->CastToStructure());
    EXPECT_FLOAT_EQ(pSite->GetMaxHitPoints(), 600.0f);
    EXPECT_FLOAT_EQ(pSite->GetHitPoints(), 600.0f);
    for (auto [n, f] : {std::pair{1, 300.0f}, {2, 200.0f}, {3, 150.0f}})
    {
        pSite->SetRemovalCount(n);
        EXPECT_FLOAT_EQ(pSite->GetMaxHitPoints(), f) << n;
        EXPECT_FLOAT_EQ(pSite->GetHitPoints(), f) << n;
    }
    EXPECT_TRUE(IGameResearchSite::GetAvailResearchSites().Contains(pSite));
    pSite->Destroy();
    EXPECT_FALSE(IGameResearchSite::GetAvailResearchSites().Contains(pSite));
}

TEST_F(ResearchSiteTest, APreciousMetalSiteIsHiddenUntilATeamDetectsIt)
{
    CMapObj* pObj =
        CreateSiteMapObj(MO_PRECIOUS_METAL_SITE, SCreateParams(MO_PRECIOUS_METAL_SITE, Ti(12, 12), m_pNeutralPlayer));
    CResearchSite* pSite = pObj->CastToResearchSite();
    EXPECT_FALSE(pSite->IsDetectedBy(m_pTeam1));
    EXPECT_FALSE(pSite->IsAvailableTo(m_pTeam1));
    EXPECT_TRUE(pSite->IsDetectedBy(g_pNeutralTeam));
    EXPECT_TRUE(pSite->Detect(m_pTeam1));
    EXPECT_FALSE(pSite->Detect(m_pTeam1));
    EXPECT_TRUE(pSite->IsAvailableTo(m_pTeam1));
    EXPECT_FALSE(pSite->IsDetectedBy(m_pTeam2));
    pSite->Undetect(m_pTeam1);
    EXPECT_FALSE(pSite->IsDetectedBy(m_pTeam1));
    pSite->DetectAll();
    EXPECT_TRUE(pSite->IsDetectedBy(m_pTeam2));
    // The saved record carries the mask.
    Base::COutBuffer out(64);
    pObj->Save(out);
    Base::CInBuffer in(out);
    EXPECT_EQ(uint32_t(in.GetCompressedInt()), 0xFFFFFFFFu);
    pObj->Destroy();
}

TEST_F(ResearchSiteTest, AtGameStartTheSteepGroundAroundASiteIsFlattened)
{
    for (int dx = -4; dx <= 4; ++dx)
        Tile(16 + dx, 16)->SetFlatness(0.5f);
    CMapObj* pObj = CreateSiteMapObj(MO_TOXIC_WASTE_SITE, SCreateParams(MO_TOXIC_WASTE_SITE, Ti(16, 16), m_pNeutralPlayer));
    const float fBefore = CGameTile::GetSlopeSum();
    CResearchSite::PrepareSitesAtGameStart();
    for (int dx = -3; dx <= 3; ++dx)
        EXPECT_FLOAT_EQ(Tile(16 + dx, 16)->GetFlatness(), 0.9f) << dx;
    EXPECT_FLOAT_EQ(Tile(12, 16)->GetFlatness(), 0.5f);
    EXPECT_FLOAT_EQ(Tile(20, 16)->GetFlatness(), 0.5f);
    EXPECT_NEAR(CGameTile::GetSlopeSum() - fBefore, 7 * 0.9f, 1e-3f);
    pObj->Destroy();
}

} // namespace

namespace
{

TEST_F(ResearchSiteTest, ASiteTileIsTheNearestFreeTileFirstInScanOrder)
{
    // Free ground everywhere: the centre itself.
    EXPECT_EQ(FindSiteTile(Ti(20, 20), 2), Ti(20, 20));
    const MO_TYPE type = OneTileConsumerType();
    ASSERT_NE(type, MO_UNKNOWN);
    ASSERT_NE(Make(type, 20, 20, m_pPlayer1), nullptr);
    // A site keeps three tiles from other objects: the free tiles nearest the centre lie four
    // tiles away, and the first of them in the scan is the western one.
    EXPECT_EQ(FindSiteTile(Ti(20, 20), 4), Ti(16, 20));
    // None within two: the centre keeps the best score of the blocked tiles.
    EXPECT_EQ(FindSiteTile(Ti(20, 20), 2), Ti(20, 20));
}

} // namespace
