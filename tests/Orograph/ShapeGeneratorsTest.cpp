// The shape generators' own rules: crater sites and the guarded stamp, the volcano's cone, the
// labyrinth's quads, lines and cell costs, the gorge's circle, the trench lanes and the mesa sites.
#include "OrographTestSupport.h"

#include "Orograph/MapCraters.h"
#include "Orograph/MapGorge.h"
#include "Orograph/MapLaby.h"
#include "Orograph/MapMesas.h"
#include "Orograph/MapTrenches.h"
#include "outside/Base/Random.h"
#include "outside/GFX/MapGeneration.h"
#include "outside/Morvel/Morvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Game;
using OrographTest::CTestGame;
using OrographTest::SGameSpec;

namespace
{

struct SHeightmapDeleter
{
    void operator()(Morvel::IHeightmap* p) const { p->Release(); }
};
using PHeightmap = std::unique_ptr<Morvel::IHeightmap, SHeightmapDeleter>;

PHeightmap MakeHeightmap(int cx, int cy)
{
    std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
    return PHeightmap(pMorvel->CreateHeightmap(cx, cy));
}

// A game without generation: its map, players and teams, and the service's empty lists.
SGameSpec Spec(int nSide, int cPlayers, int cTeams, bool bTogether = false)
{
    SGameSpec spec;
    spec.nSide = nSide;
    spec.cPlayers = cPlayers;
    spec.cTeams = cTeams;
    spec.bTogether = bTogether;
    return spec;
}

// ---- craters and volcano ----

TEST(Craters, FurtherSpotsAndCratersFollowTheWidth)
{
    for (auto [nSide, cMaxSpots, cMaxCraters] : {std::tuple(128, 3, 4), std::tuple(96, 1, 2)})
    {
        CTestGame game(Spec(nSide, 2, 2), nullptr);
        IGameOrograph& orograph = TheOrograph();
        orograph.PlacePlayerStarts(42.0f, 0.125f, -0.4f, 0.25f, -0.05f, 0.2f, Base::SRect(20.0f, 20.0f, 20.0f, 20.0f));
        Orograph::CGenMapCratersImpl gen;
        gen.PickCraterSites(orograph);
        EXPECT_LE(orograph.GetExpansionPositions().Count(), 2 + cMaxSpots) << nSide;
        EXPECT_GE(gen.GetCraters().Count(), 1) << nSide;
        EXPECT_LE(gen.GetCraters().Count(), cMaxCraters) << nSide;
    }
}

TEST(Craters, ACraterExactly22FromASpotIsAccepted)
{
    CTestGame game(Spec(128, 2, 2), nullptr);
    IGameOrograph& orograph = TheOrograph();
    orograph.AddCallerExpansion(STilePos(50, 50));
    Orograph::CGenMapCratersImpl gen;
    EXPECT_TRUE(gen.IsGoodCrater(STilePos(72, 50), orograph));
    EXPECT_FALSE(gen.IsGoodCrater(STilePos(71, 50), orograph));
    // Spots keep 36 from spots.
    EXPECT_TRUE(gen.IsGoodSpot(STilePos(86, 50), orograph));
    EXPECT_FALSE(gen.IsGoodSpot(STilePos(85, 50), orograph));
}

TEST(Craters, TheStampStopsAtTheGuardAndASecondStampFollowsAProbeAtIt)
{
    CTestGame game(Spec(128, 2, 2), nullptr);
    Imagra::CPixmap brush;
    ASSERT_TRUE(brush.Load(Base::CString(u"valleys0.bmp"), 0));
    const float h = float(brush.GetWidth()) / 2.0f;
    Orograph::CGenMapCratersImpl gen;
    PHeightmap pHeights = MakeHeightmap(128, 128);
    gen.SetStampTarget(pHeights.get(), &TheOrograph());
    const float g = gen.GetGuard();
    EXPECT_EQ(g, 9000.0f);

    // The corner sample at the guard: nothing happens.
    const STilePos t(40, 40);
    pHeights->SetHeightAt(int(float(t.x) - h), int(float(t.y) - h), g);
    gen.StampGuarded(STileIndex(t), brush, -1.0f, -1.0f);
    EXPECT_EQ(pHeights->GetHeightAt(t.x, t.y), 0.0f);

    // A probe just below the guard: the stamp lifts it, and mode 2 stamps once more.
    const STilePos u(80, 80);
    pHeights->SetHeightAt(u.x, u.y, g - 1.0f);
    gen.StampGuarded(STileIndex(u), brush, -1.0f, -1.0f);
    const float fAfterOne = pHeights->GetHeightAt(u.x, u.y);
    EXPECT_GE(fAfterOne, g);

    // With an object within the clearance no stamp is made.
    const STilePos v(20, 100);
    TheOrograph().CreateObjectAt(SCreateObjectParams{MO_HUT, v.x + 3, v.y, nullptr, 0});
    gen.SetStampTarget(pHeights.get(), &TheOrograph());
    gen.StampGuarded(STileIndex(v), brush, 4.0f, -1.0f);
    EXPECT_EQ(pHeights->GetHeightAt(v.x, v.y), 0.0f);
}

TEST(Craters, PlottingAtChanceZeroOrOneDrawsNothing)
{
    CTestGame game(Spec(128, 2, 2), nullptr);
    Orograph::CGenMapCratersImpl gen;
    for (int nChance : {0, 1})
    {
        gen.SetPlot(0, 1, nChance, nullptr, 0.0f);
        const auto before = CGame::RandNumGen().GetState().nState;
        gen.BreshCircle(Base::TVector2D<int>(64, 64), 10, false);
        EXPECT_EQ(CGame::RandNumGen().GetState().nState, before) << nChance;
    }
    gen.SetPlot(0, 1, 3, nullptr, 0.0f);
    const auto before = CGame::RandNumGen().GetState().nState;
    gen.PlotPoint(Base::TVector2D<int>(64, 64));
    EXPECT_NE(CGame::RandNumGen().GetState().nState, before);
}

TEST(Volcano, SmoothStepAndTheCone)
{
    EXPECT_FLOAT_EQ(Orograph::CCraterGenerator::SmoothStep(0.0f), 0.0f);
    EXPECT_NEAR(Orograph::CCraterGenerator::SmoothStep(0.5f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(Orograph::CCraterGenerator::SmoothStep(1.0f), 1.0f);

    Orograph::CGenMapVolcanosImpl gen;
    const float R = 0.3f * 128.0f;
    gen.SetConeRadius(R);
    PHeightmap pHeights = MakeHeightmap(128, 128);
    gen.BuildCone(*pHeights);
    const float b = 128.0f / 8.0f / 2.0f;
    const float e = (R - b) * 275.0f;
    EXPECT_FLOAT_EQ(pHeights->GetHeightAt(64, 64), e / 3.0f);
    EXPECT_EQ(pHeights->GetHeightAt(64 + int(std::ceil(R)), 64), 0.0f);
    EXPECT_EQ(pHeights->GetHeightAt(0, 0), 0.0f);
    EXPECT_GT(pHeights->GetHeightAt(64 + int(b) + 1, 64), e / 3.0f);
}

// ---- labyrinth ----

TEST(Labyrinth, ParametersByPlayerEntries)
{
    using Orograph::CGenMapBranchesImpl;
    const auto quadrants = CGenMapBranchesImpl::ParamsFor(5, true);
    EXPECT_EQ(quadrants.fTargetLength, 50.0f);
    EXPECT_EQ(quadrants.cRelaxPasses, 4);
    EXPECT_FALSE(quadrants.bWideRoot);
    EXPECT_EQ(CGenMapBranchesImpl::ParamsFor(2, false).fTargetLength, 65.0f);
    EXPECT_EQ(CGenMapBranchesImpl::ParamsFor(3, false).cRelaxPasses, 1);
    EXPECT_FALSE(CGenMapBranchesImpl::ParamsFor(8, false).bWideRoot);
    EXPECT_EQ(CGenMapBranchesImpl::ParamsFor(28, false).cRelaxPasses, 5);
    EXPECT_EQ(CGenMapBranchesImpl::ParamsFor(24, false).cRelaxPasses, 3);
    EXPECT_EQ(CGenMapBranchesImpl::ParamsFor(16, false).cRelaxPasses, 4);
    EXPECT_EQ(CGenMapBranchesImpl::ParamsFor(7, false).fStartClearing, 10.0f);
}

TEST(Labyrinth, FivePlayersSplitTwoAndThreeOrByTeamQuadrants)
{
    {
        CTestGame game(Spec(160, 5, 2), nullptr);
        Orograph::CGenMapBranchesImpl gen;
        gen.SetUpLabyrinth(g_gsGameSettings);
        gen.BuildQuads(5);
        const auto& q = gen.GetQuads();
        ASSERT_EQ(q.Count(), 9);
        EXPECT_EQ(q[q[0].iLeft].cLeaves, 2);
        EXPECT_EQ(q[q[0].iRight].cLeaves, 3);
        // The right child keeps q = 3 / 2 = 1: its own left child is a leaf.
        EXPECT_EQ(q[q[q[0].iRight].iLeft].cLeaves, 1);
        // The left child (n = 2) is a left child: q = 2 - 1 = 1.
        EXPECT_EQ(q[q[q[0].iLeft].iLeft].cLeaves, 1);
    }
    {
        CTestGame game(Spec(160, 5, 2, true), nullptr);
        Orograph::CGenMapBranchesImpl gen;
        gen.SetUpLabyrinth(g_gsGameSettings);
        gen.BuildQuads(5);
        const auto& q = gen.GetQuads();
        const Orograph::SQuad& left = q[q[0].iLeft];
        EXPECT_EQ(left.cLeaves, 3);
        ASSERT_NE(left.pTeam, nullptr);
        EXPECT_EQ(left.pTeam->GetGamePlayers().Count(), 3);
        EXPECT_EQ(q[q[0].iRight].cLeaves, 2);
        ASSERT_NE(q[q[0].iRight].pTeam, nullptr);
        EXPECT_NE(q[q[0].iRight].pTeam, left.pTeam);
    }
}

TEST(Labyrinth, TwoPlayersMakeOneLineAndEqualCandidatesKeepTheFirst)
{
    CTestGame game(Spec(128, 2, 2), nullptr);
    Orograph::CGenMapBranchesImpl gen;
    gen.SetUpLabyrinth(g_gsGameSettings);
    gen.BuildQuads(2);
    gen.BuildLines();
    ASSERT_EQ(gen.GetLines().Count(), 1);
    EXPECT_EQ(gen.GetLines()[0].iParent, -1);

    // A line with one player and nothing near: every candidate scores 0, the first is kept.
    Base::TStack<Orograph::SLineEntry>& lines = gen.GetLines();
    lines[0].posStart = SPos(64.0f, 64.0f);
    lines[0].pPlayerB = nullptr;
    const SPos best = gen.FindBestEndpoint(SPos(64.0f, 64.0f), 0, true);
    EXPECT_EQ(best, SPos(58.0f, 58.0f));
    EXPECT_EQ(gen.FindBestEndpoint(SPos(64.0f, 64.0f), 0, false), SPos(64.0f, 64.0f));
}

TEST(Labyrinth, CellsNearAnotherStartCostAtLeastFiveAndCostsStayInRange)
{
    CTestGame game(Spec(128, 2, 2), nullptr);
    CTestGame::Player(1)->SetStartTile(STilePos(64, 64).TileIndex());
    Orograph::CGenMapBranchesImpl gen;
    gen.SetUpLabyrinth(g_gsGameSettings);
    gen.SetCurrentPlayers(CTestGame::Player(0), nullptr);
    for (bool bPlacing : {true, false})
    {
        gen.SetPlacing(bPlacing);
        // Cell (15, 15) stands for tiles 60 .. 63: its centre 62, 62 lies 2.8 from the start.
        EXPECT_GE(gen.GetCellCost(Util::STilePos(15, 15)), 5.0f);
        // 26 tiles away: within 28, so 5 as well.
        EXPECT_GE(gen.GetCellCost(Util::STilePos(9, 15)), 5.0f) << bPlacing;
        for (int x = 0; x < 32; ++x)
            for (int y = 0; y < 32; ++y)
            {
                const float f = gen.GetCellCost(Util::STilePos(x, y));
                EXPECT_GE(f, 1.0f);
                EXPECT_LE(f, bPlacing ? 6.0f : 8.0f);
            }
    }
    // The current line's own players cost nothing.
    gen.SetCurrentPlayers(CTestGame::Player(0), CTestGame::Player(1));
    EXPECT_EQ(gen.GetCellCost(Util::STilePos(15, 15)), 1.0f);
}

// ---- gorge ----

TEST(Gorge, MarginAndInnerSpotsByWidth)
{
    using Orograph::CGenMapHoge1Impl;
    for (auto [W, g] : {std::pair(96, 20), std::pair(97, 24), std::pair(128, 24), std::pair(160, 28), std::pair(161, 30)})
        EXPECT_EQ(CGenMapHoge1Impl::GorgeMargin(W), g) << W;
    EXPECT_TRUE(CGenMapHoge1Impl::HasInnerSpot(144, 0, 6));
    EXPECT_TRUE(CGenMapHoge1Impl::HasInnerSpot(144, 3, 6));
    EXPECT_FALSE(CGenMapHoge1Impl::HasInnerSpot(144, 1, 6));
    EXPECT_FALSE(CGenMapHoge1Impl::HasInnerSpot(128, 0, 6));
    EXPECT_TRUE(CGenMapHoge1Impl::HasInnerSpot(192, 3, 6));
    EXPECT_FALSE(CGenMapHoge1Impl::HasInnerSpot(192, 5, 6));
    EXPECT_FLOAT_EQ(CGenMapHoge1Impl::InnerSpotDistance(144), std::pow(16.0f / 11.0f, 1.5f));
}

// The front end's generation of the settings' map type.
void GenerateWith(int nMapType, const SGameSettings& gs, IGameOrograph& orograph)
{
    EXPECT_EQ(gs.core.nMapType, nMapType);
    PHeightmap(GFX::GenerateMap(*Orograph_GetExports(), gs, orograph));
}

TEST(Gorge, FourPlayersStandAQuarterTurnApart)
{
    SGameSpec spec = Spec(128, 4, 4);
    spec.nMapType = SGameSettings::MT_ICE_GORGE;
    CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& o) { GenerateWith(SGameSettings::MT_ICE_GORGE, gs, o); });
    std::vector<float> af;
    for (int i = 0; i < 4; ++i)
    {
        Base::SDir2D dir(CTestGame::Player(i)->GetStartDirection());
        af.push_back(float(dir.Ensure2PiLimit()));
    }
    std::sort(af.begin(), af.end());
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(af[size_t(i)] - af[size_t(i - 1)], Base::c_fPi / 2.0f, 1e-4f);
    // The first angle is an odd multiple of pi/4 (plus the quarter turn of the direction).
    const float fFirst = std::fmod(af[0] - Base::c_fPi / 2.0f + 2.0f * Base::c_fPi, Base::c_fPi / 2.0f);
    EXPECT_NEAR(fFirst, Base::c_fPi / 4.0f, 1e-4f);
}

TEST(Gorge, MoreThanTwentyFourPlayersLayOutTwentyFourAndSaySo)
{
    OrographTest::CAsserts asserts;
    SGameSpec spec = Spec(256, 26, 26);
    spec.nMapType = SGameSettings::MT_ICE_GORGE;
    CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& o) { GenerateWith(SGameSettings::MT_ICE_GORGE, gs, o); });
    EXPECT_TRUE(asserts.Saw("cPlayers <= 24"));
    int cWithStart = 0;
    for (int i = 0; i < 26; ++i)
        cWithStart += CTestGame::Player(i)->GetStartTile() >= 0 ? 1 : 0;
    EXPECT_EQ(cWithStart, 24);
}

// ---- trenches ----

TEST(Trenches, LanesAndSpotsBySize)
{
    using Orograph::STrenchLayout;
    const STrenchLayout l96 = STrenchLayout::For(96, 96, 4);
    EXPECT_EQ(l96.d, 2);
    EXPECT_TRUE(l96.IsSpotLane(1));
    EXPECT_FALSE(l96.IsSpotLane(0));
    EXPECT_FALSE(l96.IsSpotLane(2));
    EXPECT_EQ(l96.S, 4);
    const STrenchLayout l127 = STrenchLayout::For(127, 127, 4);
    EXPECT_EQ(l127.T, 10);
    EXPECT_EQ(l127.B, 115);
    const STrenchLayout l128 = STrenchLayout::For(128, 128, 4);
    EXPECT_EQ(l128.T, 14);
    EXPECT_EQ(l128.B, 114);
    EXPECT_EQ(l128.d, 3);
    EXPECT_TRUE(l128.IsSpotLane(1) && l128.IsSpotLane(2) && !l128.IsSpotLane(3));
    EXPECT_EQ(l128.S, 2);
    EXPECT_FLOAT_EQ(l128.G0, 128.0f / 4.0f);
    const STrenchLayout l192 = STrenchLayout::For(192, 192, 5);
    EXPECT_TRUE(l192.bBig);
    EXPECT_EQ(l192.d, 5);
    EXPECT_TRUE(!l192.IsSpotLane(1) && l192.IsSpotLane(2) && l192.IsSpotLane(3) && !l192.IsSpotLane(4));
    EXPECT_EQ(l192.S, 3);
}

TEST(Trenches, TeamOneTopAndALonePlayerOnABigMapInOneRow)
{
    SGameSpec spec = Spec(192, 4, 3);
    spec.nMapType = SGameSettings::MT_TRENCHES;
    // Teams by index mod 3: team 0 holds players 0 and 3, team 1 player 1, team 2 player 2.
    CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& o) { GenerateWith(SGameSettings::MT_TRENCHES, gs, o); });
    const Orograph::STrenchLayout l = Orograph::STrenchLayout::For(192, 192, 4);
    EXPECT_EQ(STilePos(STileIndex(CTestGame::Player(1)->GetStartTile())).y, l.T);
    EXPECT_EQ(CTestGame::Player(1)->GetStartDirection(), 0.0f);
    EXPECT_EQ(STilePos(STileIndex(CTestGame::Player(2)->GetStartTile())).y, l.B);
    EXPECT_FLOAT_EQ(CTestGame::Player(2)->GetStartDirection(), 3.14159f);
    // A team of two on a big map fills two rows, 28 apart.
    EXPECT_EQ(STilePos(STileIndex(CTestGame::Player(0)->GetStartTile())).y, l.B);
    EXPECT_EQ(STilePos(STileIndex(CTestGame::Player(3)->GetStartTile())).y, l.B - 28);
}

// ---- mesas ----

TEST(Mesas, SiteCountsAndSiteDistances)
{
    using Orograph::CGenMapMesasImpl;
    EXPECT_EQ(CGenMapMesasImpl::ScatteredSiteCount(96), 5);
    EXPECT_EQ(CGenMapMesasImpl::ScatteredSiteCount(128), 11);
    EXPECT_EQ(CGenMapMesasImpl::ScatteredSiteCount(256), 191);

    CTestGame game(Spec(128, 2, 2), nullptr);
    CGenMapMesasImpl gen;
    Base::TBlob<STilePos> aPlayers(1);
    aPlayers[0] = STilePos(20, 20);
    Base::TStack<STilePos> aSpots;
    EXPECT_TRUE(gen.IsGoodMesaSite(STilePos(64, 20), aPlayers, aSpots, false));
    EXPECT_FALSE(gen.IsGoodMesaSite(STilePos(63, 20), aPlayers, aSpots, false));
    EXPECT_TRUE(gen.IsGoodMesaSite(STilePos(53, 20), aPlayers, aSpots, true));
    EXPECT_FALSE(gen.IsGoodMesaSite(STilePos(52, 20), aPlayers, aSpots, true));
    gen.GetSuperToxicPoints().Add(STilePos(100, 100).ToPos());
    EXPECT_FALSE(gen.IsGoodMesaSite(STilePos(100, 65), aPlayers, aSpots, false));
    EXPECT_TRUE(gen.IsGoodMesaSite(STilePos(100, 64), aPlayers, aSpots, false));
}

TEST(Mesas, ARampLooksIntoOpenGroundAndACrampedStartFacesZero)
{
    {
        CTestGame game(Spec(128, 2, 2), nullptr);
        Orograph::CGenMapMesasImpl gen;
        // Open ground all round: the ramp turns square to the line toward the centre.
        const float d = gen.ChooseStartDirection(STilePos(40, 64));
        EXPECT_EQ(gen.GetMesaPoints().Count(), 1);
        const Base::CVector2D u = Base::SDir2D(d).Vector2D();
        EXPECT_NEAR(u.x, 0.0f, 0.05f);
        EXPECT_NEAR(u.y, 1.0f, 0.05f);
    }
    // Every probe 28 away lies within 8 of the border: direction 0.
    CTestGame game(Spec(48, 2, 2), nullptr);
    Orograph::CGenMapMesasImpl cramped;
    EXPECT_EQ(cramped.ChooseStartDirection(STilePos(24, 24)), 0.0f);
}

} // namespace
