// The shape generators' own rules: crater sites and the guarded stamp, the volcano's cone, the
// labyrinth's quads, lines and cell costs, the gorge's circle, the trench lanes and the mesa sites.
#include "OrographTestSupport.h"

#include "Orograph/MapCraters.h"
#include "Orograph/MapGorge.h"
#include "Orograph/MapLaby.h"
#include "Orograph/MapMesas.h"
#include "Orograph/MapTrenches.h"
#include "Orograph/MapWheel.h"
#include "outside/Base/Random.h"
#include "outside/GFX/MapGeneration.h"
#include "outside/Morvel/Morvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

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

// A heightmap that passes everything on and keeps the mode of every stamp.
class CStampRecorder final : public Morvel::IHeightmap
{
public:
    explicit CStampRecorder(Morvel::IHeightmap& heights) : m_heights(heights) {}
    int GetWidth() const override { return m_heights.GetWidth(); }
    int GetHeight() const override { return m_heights.GetHeight(); }
    void InitHeights(float f, Base::CRandomNumberGenerator& rng) override { m_heights.InitHeights(f, rng); }
    float GetHeightAt(int x, int y) const override { return m_heights.GetHeightAt(x, y); }
    void SetHeightAt(int x, int y, float f) override { m_heights.SetHeightAt(x, y, f); }
    float GetRectHeight(const Morvel::SSampleRect& rect) const override { return m_heights.GetRectHeight(rect); }
    void StampPicture(int x, int y, const Imagra::CPixmap& picture, int nMode, float fStrength) override
    {
        m_anModes.push_back(nMode);
        m_heights.StampPicture(x, y, picture, nMode, fStrength);
    }
    void RaisePlateau(int x, int y, float fInner, float fOuter, float fHeight, float fNoise,
                      Base::CRandomNumberGenerator& rng) override
    {
        m_heights.RaisePlateau(x, y, fInner, fOuter, fHeight, fNoise, rng);
    }
    void BuildRamp(int x0, int y0, int x1, int y1, float fStart, float fEnd, Base::CRandomNumberGenerator& rng) override
    {
        m_heights.BuildRamp(x0, y0, x1, y1, fStart, fEnd, rng);
    }
    void FilterRect(const Morvel::SSampleRect& rect, float fRadius, int cPasses, float fWeight, float fNoise) override
    {
        m_heights.FilterRect(rect, fRadius, cPasses, fWeight, fNoise);
    }
    void AdjustHeights(float f) override { m_heights.AdjustHeights(f); }
    void Release() override {}

    std::vector<int> TakeModes() { return std::exchange(m_anModes, {}); }

private:
    Morvel::IHeightmap& m_heights;
    std::vector<int> m_anModes;
};

// The front end's generation of the settings' map type.
void GenerateWith(int nMapType, const SGameSettings& gs, IGameOrograph& orograph)
{
    EXPECT_EQ(gs.core.nMapType, nMapType);
    PHeightmap(GFX::GenerateMap(*Orograph_GetExports(), gs, orograph));
}

std::vector<SPos> SuperToxicSites()
{
    std::vector<SPos> a;
    for (int id = 1; id <= CMapObj::GetLastMapObjId(); ++id)
        if (CMapObj* p = CMapObj::LookUpMapObj(id); p && !p->IsDestroyed() && p->GetType() == MO_SUPER_TOXIC_SITE)
            a.push_back(p->GetPos());
    return a;
}

bool HasExpansionAt(const STilePos& t)
{
    const Base::TStack<STilePos>& a = TheOrograph().GetExpansionPositions();
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] == t)
            return true;
    return false;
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
    // With no start to keep away from, every spot and crater asked for is found: 3 spots and
    // 4 craters at 128 (k = 2), none and 1 below 64 (k = 0).
    for (auto [nSide, cSpots, cCraters] : {std::tuple(128, 3, 4), std::tuple(48, 0, 1)})
    {
        CTestGame game(Spec(nSide, 2, 2), nullptr);
        Orograph::CGenMapCratersImpl gen;
        gen.PickCraterSites(TheOrograph());
        EXPECT_EQ(TheOrograph().GetExpansionPositions().Count(), cSpots) << nSide;
        EXPECT_EQ(gen.GetCraters().Count(), cCraters) << nSide;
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
    const Morvel::CStampLifts lifts(brush, 0.0f);
    const float h = float(brush.GetWidth()) / 2.0f;
    Orograph::CGenMapCratersImpl gen;
    PHeightmap pHeights = MakeHeightmap(128, 128);
    CStampRecorder stamps(*pHeights);
    gen.SetStampTarget(&stamps, &TheOrograph());
    const float g = gen.GetGuard();
    EXPECT_EQ(g, 9000.0f);

    // The corner sample at the guard: nothing happens.
    const STilePos t(40, 40);
    pHeights->SetHeightAt(int(float(t.x) - h), int(float(t.y) - h), g);
    gen.StampGuarded(STileIndex(t), lifts, -1.0f, -1.0f);
    EXPECT_EQ(stamps.TakeModes(), std::vector<int>{});
    EXPECT_EQ(pHeights->GetHeightAt(t.x, t.y), 0.0f);

    // On open ground one stamp, in mode 1.
    gen.StampGuarded(STileIndex(STilePos(100, 30)), lifts, -1.0f, -1.0f);
    EXPECT_EQ(stamps.TakeModes(), std::vector<int>{1});

    // A probe just below the guard: the stamp lifts it past, and a stamp in mode 2 follows.
    const STilePos u(80, 80);
    pHeights->SetHeightAt(u.x, u.y, g - 1.0f);
    gen.StampGuarded(STileIndex(u), lifts, -1.0f, -1.0f);
    EXPECT_EQ(stamps.TakeModes(), (std::vector<int>{1, 2}));
    EXPECT_GE(pHeights->GetHeightAt(u.x, u.y), g);

    // With an object within the clearance no stamp is made.
    const STilePos v(20, 100);
    TheOrograph().CreateObjectAt(SCreateObjectParams{MO_HUT, v.x + 3, v.y, nullptr, 0});
    gen.SetStampTarget(&stamps, &TheOrograph());
    gen.StampGuarded(STileIndex(v), lifts, 4.0f, -1.0f);
    EXPECT_EQ(stamps.TakeModes(), std::vector<int>{});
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

// Two players: the one line joins the centres of the wide root's halves and is never relaxed,
// so the starts stay there; each faces square to the line from its midpoint, and the carving
// puts a super-toxic site near that midpoint.
TEST(Labyrinth, TwoPlayersStartAtTheHalvesCentresWithASuperToxicSiteBetween)
{
    SGameSpec spec = Spec(128, 2, 2);
    spec.nMapType = SGameSettings::MT_LABYRINTH;
    CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& o) { GenerateWith(SGameSettings::MT_LABYRINTH, gs, o); });
    // The root reaches 128 / 15 past every edge; its halves' centres are (27.7, 64) and (100.3, 64).
    std::vector<STilePos> aStarts;
    for (int i = 0; i < 2; ++i)
        aStarts.push_back(STilePos(STileIndex(CTestGame::Player(i)->GetStartTile())));
    std::sort(aStarts.begin(), aStarts.end(), [](const STilePos& a, const STilePos& b) { return a.x < b.x; });
    EXPECT_EQ(aStarts[0], STilePos(27, 64));
    EXPECT_EQ(aStarts[1], STilePos(100, 64));

    const SPos m(64.0f, 64.0f);
    for (int i = 0; i < 2; ++i)
    {
        const SPos s = STilePos(STileIndex(CTestGame::Player(i)->GetStartTile())).ToPos();
        Base::SDir2D want = Base::SDir2D(Base::CVector2D(s.x - m.x, s.y - m.y)) + Base::c_fPi / 2.0f;
        Base::SDir2D got(CTestGame::Player(i)->GetStartDirection());
        EXPECT_NEAR(float(got.Ensure2PiLimit()), float(want.Ensure2PiLimit()), 1e-4f) << i;
    }
    const std::vector<SPos> aSites = SuperToxicSites();
    ASSERT_EQ(aSites.size(), 1u);
    EXPECT_LE(aSites[0].Dist(STilePos(64, 64).ToPos()), 5.0f * 1.5f);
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
    // 30.6 tiles off: past the 28 of placing, within the 34 of the first carving.
    gen.SetPlacing(true);
    EXPECT_LT(gen.GetCellCost(Util::STilePos(8, 15)), 5.0f);
    gen.SetPlacing(false);
    EXPECT_GE(gen.GetCellCost(Util::STilePos(8, 15)), 5.0f);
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

// Each spot on a line of symmetry lies 19 beyond the larger radius of its two neighbours: the
// first one's neighbour before it is r0, which m0 always passes. Two players together: the
// draws are the placement order's seed, the quarter turn, then m and the start's margin for
// each player; the lines of symmetry are diagonals, so no spot is clipped.
TEST(Gorge, EachSpotLies19BeyondTheLargerRadiusOfItsNeighbours)
{
    SGameSpec spec = Spec(128, 2, 2, true);
    spec.nMapType = SGameSettings::MT_ICE_GORGE;
    Base::CRandomNumberGenerator copy;
    CTestGame game(spec, [&](const SGameSettings& gs, IGameOrograph& orograph) {
        copy = CGame::RandNumGen();
        Orograph::CGenMapHoge1Impl gen;
        PHeightmap pHeights = MakeHeightmap(g_nMapTileWidth, g_nMapTileHeight);
        gen.PlaceObjs_PreTerrain(pHeights.get(), gs, orograph);
    });
    copy.Random(10000);
    const float a0 = float(copy.Random(4)) * 3.14159f / 2.0f + 3.14159f / 4.0f;
    const float r0 = 64.0f - 24.0f;
    std::vector<float> am;
    for (int k = 0; k < 2; ++k)
    {
        am.push_back(r0 - 2.5f + copy.Random(5.0f) + 10.0f);
        copy.Random(10.0f);
    }
    const Base::TStack<STilePos>& aSpots = TheOrograph().GetExpansionPositions();
    ASSERT_EQ(aSpots.Count(), 2);
    for (int k = 0; k < 2; ++k)
    {
        const float s = a0 + float(k) * 3.14159f + 3.14159f / 2.0f;
        const float rr = 19.0f + std::max(k == 0 ? r0 : am[0], am[size_t(k)]);
        EXPECT_EQ(aSpots[k], STilePos(int(64.0f + std::cos(s) * rr), int(64.0f + std::sin(s) * rr))) << k;
    }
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

// With the passage flag every lane but the last gets one passage of ten pegs 36 tiles down,
// and when every point of the lanes crowds a taken point, the last try lays it all the same.
TEST(Trenches, OnePassageALaneButTheLastOnTheLastTryEvenWhenCrowded)
{
    CTestGame game(Spec(128, 4, 2), nullptr);
    const Orograph::STrenchLayout l = Orograph::STrenchLayout::For(128, 128, 4);
    ASSERT_EQ(l.d, 3);
    Base::TStack<Base::TStack<STilePos>> aRows;
    for (int j = 0; j <= l.d; ++j)
    {
        aRows.Add(Base::TStack<STilePos>());
        for (int x = 10; x < 118; x += 2)
            aRows[j].Add(STilePos(x, l.T + j * (l.B - l.T) / l.d));
    }
    for (bool bCrowded : {false, true})
    {
        SCOPED_TRACE(bCrowded ? "crowded" : "free");
        Orograph::CGenMapCrestwickImpl gen(true);
        Base::TStack<STilePos> aTaken;
        if (bCrowded)
            for (int j = 0; j <= l.d; ++j)
                for (int i = 0; i < aRows[j].Count(); ++i)
                {
                    aTaken.Add(aRows[j][i]);
                    aTaken.Add(STilePos(aRows[j][i].x, aRows[j][i].y + 36));
                }
        const int cTakenBefore = aTaken.Count();
        gen.PlacePassages(l, aRows, aTaken);
        ASSERT_EQ(aTaken.Count(), cTakenBefore + l.d);
        for (int j = 0; j < l.d; ++j)
        {
            const STilePos c = aTaken[cTakenBefore + j];
            EXPECT_EQ(c.y, aRows[j][0].y) << "lane " << j;
            for (int k = 0; k <= 36; k += 4)
                EXPECT_FALSE(g_pMap->GetGameTile(c.x, c.y + k)->IsEmpty()) << "lane " << j << ", peg " << k;
        }
        EXPECT_EQ(gen.GetTempMapObjs().Count(), 10 * l.d);
        gen.DestroyTempMapObjs();
    }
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
    EXPECT_FALSE(gen.IsGoodMesaSite(STilePos(63, 29), aPlayers, aSpots, false)); // 43.93 off
    EXPECT_TRUE(gen.IsGoodMesaSite(STilePos(53, 20), aPlayers, aSpots, true));
    EXPECT_FALSE(gen.IsGoodMesaSite(STilePos(52, 20), aPlayers, aSpots, true));
    gen.GetSuperToxicPoints().Add(STilePos(100, 100).ToPos());
    EXPECT_FALSE(gen.IsGoodMesaSite(STilePos(100, 65), aPlayers, aSpots, false));
    EXPECT_TRUE(gen.IsGoodMesaSite(STilePos(100, 64), aPlayers, aSpots, false));
}

// The front camps stand 36 ahead of each start along its direction, clamped 10 inside the map;
// each start keeps its direction.
TEST(Mesas, TheFrontCampStands36AheadClampedTenIn)
{
    const STilePos aStarts[2] = {STilePos(40, 64), STilePos(20, 64)};
    const float afDirections[2] = {0.0f, 3.14159f};
    // The last stage alone, on open ground, where the game starts.
    CTestGame game(Spec(128, 2, 2), [&](const SGameSettings& gs, IGameOrograph& orograph) {
        orograph.GetPlayerPositions().SetSize(2);
        for (int i = 0; i < 2; ++i)
        {
            orograph.GetPlayerPositions()[i] = aStarts[i];
            CTestGame::Player(i)->SetStartTile(aStarts[i].TileIndex());
            CTestGame::Player(i)->SetStartDirection(afDirections[i]);
        }
        GFX::SetPileKindWeights();
        Orograph::CGenMapMesasImpl gen;
        gen.PlaceObjs_PostTerrain(nullptr, gs, orograph);
    });
    const Base::TStack<STilePos>& aSpots = TheOrograph().GetExpansionPositions();
    ASSERT_GE(aSpots.Count(), 2);
    EXPECT_EQ(aSpots[0], STilePos(76, 64));
    EXPECT_EQ(aSpots[1], STilePos(10, 64));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(CTestGame::Player(i)->GetStartDirection(), afDirections[i]);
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

// ---- wheel ----

TEST(Wheel, TheStepsBySide)
{
    using W = Orograph::CGenMapWheelImpl;
    // 128: the disc and central hills; 192: hub and corner hills; 224: hub, corner hills, spokes.
    for (auto [S, bHub, bCorners, bSpokes, bCentral] :
         {std::tuple(128, false, false, false, true), std::tuple(192, true, true, false, false),
          std::tuple(224, true, true, true, false)})
    {
        EXPECT_EQ(W::HasHub(S), bHub) << S;
        EXPECT_EQ(W::HasCornerHills(S), bCorners) << S;
        EXPECT_EQ(W::HasSpokes(S), bSpokes) << S;
        EXPECT_EQ(W::HasCentralHills(S) && !W::HasSpokes(S), bCentral) << S;
    }
}

// Four players: the bays lie a quarter turn apart round the centre, each R - 10 to R - 8 out
// (a tile's truncation aside), and every start faces the centre.
TEST(Wheel, FourBaysAQuarterTurnApartFacingTheCentre)
{
    SGameSpec spec = Spec(128, 4, 2);
    spec.nMapType = SGameSettings::MT_WHEEL_OF_WAR;
    CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& o) { GenerateWith(SGameSettings::MT_WHEEL_OF_WAR, gs, o); });
    const float c = float(g_nMapTileWidth / 2);
    const float R = 0.375f * float(g_nMapTileWidth);
    std::vector<float> afAngles;
    for (int i = 0; i < 4; ++i)
    {
        const STilePos t(STileIndex(CTestGame::Player(i)->GetStartTile()));
        const Base::CVector2D v(float(t.x) - c, float(t.y) - c);
        const float fDist = std::sqrt(v.x * v.x + v.y * v.y);
        EXPECT_GE(fDist, R - 10.0f - 1.5f) << i;
        EXPECT_LE(fDist, R - 8.0f) << i;
        // The start looks back along its angle: toward the centre, within the truncation.
        Base::SDir2D dirOut(CTestGame::Player(i)->GetStartDirection() - 3.14159f);
        const float fAngle = float(dirOut.Ensure2PiLimit());
        Base::SDir2D dirTile(v);
        EXPECT_NEAR(std::remainder(fAngle - float(dirTile), 2.0f * 3.14159f), 0.0f, 0.05f) << i;
        afAngles.push_back(fAngle);
    }
    std::sort(afAngles.begin(), afAngles.end());
    for (size_t i = 1; i < afAngles.size(); ++i)
        EXPECT_NEAR(afAngles[i] - afAngles[i - 1], 3.14159f / 2.0f, 1e-3f);
}

// The corner fields need two teams or exactly four players.
TEST(Wheel, CornerFieldsWithTwoTeamsOrFourPlayersOnly)
{
    for (auto [cPlayers, cTeams, bCorners] :
         {std::tuple(3, 2, true), std::tuple(4, 4, true), std::tuple(3, 3, false), std::tuple(5, 5, false)})
    {
        SCOPED_TRACE(std::to_string(cPlayers) + " players, " + std::to_string(cTeams) + " teams");
        SGameSpec spec = Spec(128, cPlayers, cTeams);
        spec.nMapType = SGameSettings::MT_WHEEL_OF_WAR;
        CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& o) { GenerateWith(SGameSettings::MT_WHEEL_OF_WAR, gs, o); });
        const int e = 128 / 18 + 1;
        for (const STilePos& t : {STilePos(e, e), STilePos(127 - e, e), STilePos(e, 127 - e), STilePos(127 - e, 127 - e)})
            EXPECT_EQ(HasExpansionAt(t), bCorners) << t.x << ", " << t.y;
    }
}

// 96 gets nothing at the hub; 100 one super-toxic site and two spots at the centre. Neither
// has outer sites (only above 128).
TEST(Wheel, NothingAtTheHubAt96AndOneSiteAndTwoSpotsAt100)
{
    for (auto [T, bHub] : {std::pair(96, false), std::pair(100, true)})
    {
        SCOPED_TRACE(T);
        SGameSpec spec = Spec(T, 2, 2);
        spec.nMapType = SGameSettings::MT_WHEEL_OF_WAR;
        CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& o) { GenerateWith(SGameSettings::MT_WHEEL_OF_WAR, gs, o); });
        const int ctr = T / 2;
        EXPECT_EQ(HasExpansionAt(STilePos(ctr, ctr)), bHub);
        EXPECT_EQ(HasExpansionAt(STilePos(ctr + 1, ctr + 1)), bHub);
        int cNearCentre = 0;
        for (const SPos& pos : SuperToxicSites())
            cNearCentre += pos.Dist(STilePos(ctr, ctr).ToPos()) < 8.0f ? 1 : 0;
        EXPECT_EQ(cNearCentre, bHub ? 1 : 0);
    }
}

// The corner record draws only for 97 .. 128 and above 196; at 150 it is 1 hut, 2 metal and
// 2 toxic sites, pile factor 1.4, without a draw.
TEST(Wheel, TheCornerRecordDrawsNothingAt150)
{
    CTestGame game(Spec(128, 2, 2), nullptr);
    struct SCase
    {
        int T;
        bool bDraws;
    };
    for (const SCase& c : {SCase{96, false}, SCase{128, true}, SCase{150, false}, SCase{196, false}, SCase{200, true}})
    {
        const Base::CRandomNumberGenerator before = CGame::RandNumGen();
        const Game::SExpansionParams f = Orograph::CGenMapWheelImpl::CornerFields(c.T);
        EXPECT_EQ(!(CGame::RandNumGen() == before), c.bDraws) << c.T;
        if (c.T == 150)
        {
            EXPECT_EQ(f.cHutGroups, 1);
            EXPECT_EQ(f.cMetalSites, 2);
            EXPECT_EQ(f.cToxicSites, 2);
            EXPECT_FLOAT_EQ(f.fPileCountFactor, 1.4f);
            EXPECT_EQ(f.fSiteCountFactor, 0.0f);
        }
    }
}

// With teammates together the placement order is used as it comes, and nothing is drawn for it
// beyond the order's own seed; apart, one draw more decides the alternation.
TEST(Wheel, TogetherTakesThePlacementOrderWithoutADraw)
{
    for (bool bTogether : {true, false})
    {
        SCOPED_TRACE(bTogether ? "together" : "apart");
        CTestGame game(Spec(128, 4, 2, bTogether), nullptr);
        Orograph::CGenMapWheelImpl gen;
        const Base::CRandomNumberGenerator before = CGame::RandNumGen();
        Base::TList<IGamePlayer> aPlain;
        gen.GetPlayersInPlacementOrder(aPlain, true);
        const Base::CRandomNumberGenerator afterPlain = CGame::RandNumGen();
        CGame::RandNumGen() = before;
        Base::TList<IGamePlayer> aOrder;
        gen.OrderPlayers(g_gsGameSettings, aOrder);
        EXPECT_EQ(CGame::RandNumGen() == afterPlain, bTogether);
        if (bTogether)
        {
            ASSERT_EQ(aOrder.Count(), aPlain.Count());
            for (int k = 0; k < aOrder.Count(); ++k)
                EXPECT_EQ(aOrder[k], aPlain[k]) << k;
        }
    }
}

// The stage hands bay k to player k of its order, so teammates together stand in neighbouring
// bays.
TEST(Wheel, TogetherKeepsThePlacementOrder)
{
    SGameSpec spec = Spec(128, 4, 2, true);
    spec.nMapType = SGameSettings::MT_WHEEL_OF_WAR;
    std::unique_ptr<Orograph::CGenMapWheelImpl> pGen;
    Base::CRandomNumberGenerator atPlacement;
    CTestGame game(spec, [&](const SGameSettings& gs, IGameOrograph& orograph) {
        pGen.reset(new Orograph::CGenMapWheelImpl());
        GFX::SetPileKindWeights();
        PHeightmap pHeights = MakeHeightmap(g_nMapTileWidth, g_nMapTileHeight);
        pGen->PlaceObjs_PreTerrain(pHeights.get(), gs, orograph);
        pGen->GenerateTerrain(pHeights.get(), gs, orograph);
        GFX::SetTilesFromHeights(*pHeights);
        atPlacement = CGame::RandNumGen();
        pGen->PlaceObjs_PostTerrain(pHeights.get(), gs, orograph);
    });
    // The order the stage drew: the same generator state gives the same order.
    CGame::RandNumGen() = atPlacement;
    Base::TList<IGamePlayer> aOrder;
    pGen->GetPlayersInPlacementOrder(aOrder, true);
    ASSERT_EQ(aOrder.Count(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(aOrder[k]->GetStartTile(), pGen->GetStartTiles()[k].i) << k;
    EXPECT_EQ(aOrder[0]->GetTeam(), aOrder[1]->GetTeam());
    pGen.reset();
}

} // namespace
