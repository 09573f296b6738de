#include "WorldTestSupport.h"

#include "Bedrox/Timer.h"
#include "Game/World/TileOccupancy.h"
#include "base/Hash.h"
#include "outside/Base/Plotter.h"

#include <string>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

class VisionTest : public CWorldFixture
{
protected:
    std::vector<uint16_t> Counts(const IGameTeam* pTeam) const
    {
        const uint16_t* an = GetTeamVisionCounts(pTeam);
        return std::vector<uint16_t>(an, an + g_cMapTileCount);
    }

    void SetAllCounts(const IGameTeam* pTeam, uint16_t n)
    {
        uint16_t* an = GetTeamVisionCounts(pTeam);
        for (int i = 0; i < g_cMapTileCount; ++i)
            an[i] = n;
    }

    // Rough terrain from a fixed sequence, so the rays meet hidden tiles.
    static void MakeRoughTerrain()
    {
        uint32_t n = 12345;
        for (int i = 0; i < g_cMapTileCount; ++i)
        {
            n = n * 1103515245u + 12345u;
            g_pFirstTile[i].SetSightAltitude(float((n >> 16) % 40) * 0.1f);
        }
    }

    CTestViewer* MakeViewer(int x, int y, CPlayer* pPlayer)
    {
        return MakeObj<CTestViewer>(MO_UNIT, Ti(x, y), pPlayer);
    }

    // An object on every seventh tile; which tiles hold one.
    std::vector<bool> MakeObjectsOnEverySeventhTile()
    {
        std::vector<bool> abOccupied(size_t(g_cMapTileCount), false);
        for (int i = 0; i < g_cMapTileCount; i += 7)
        {
            MakeObj<CTestObj>(MO_UNIT, STileIndex::Unchecked(i), m_pPlayer2);
            abOccupied[size_t(i)] = true;
        }
        return abOccupied;
    }

    // The tiles of ai that hold an object, in their order.
    static std::vector<int> OccupiedOnly(std::vector<int> ai, const std::vector<bool>& abOccupied)
    {
        ai.erase(std::remove_if(ai.begin(), ai.end(), [&abOccupied](int i) { return !abOccupied[size_t(i)]; }),
                 ai.end());
        return ai;
    }

    // For each tile a viewer mid-map and one at the edge see by more than one ray point, that
    // count one short: the removal ends with the plain ray walk's counts and tells the drops on
    // the occupied tiles in the walk's order.
    void CheckRemovalsWithATileOneRayPointShort(const std::vector<bool>& abOccupied);
};

TEST_F(VisionTest, PlaceAndRemoveLeaveEveryCountAsItWas)
{
    MakeRoughTerrain();
    SetAllCounts(m_pTeam1, 1);
    const std::vector<uint16_t> anBefore = Counts(m_pTeam1);
    CTestViewer* pA = MakeViewer(10, 12, m_pPlayer1);
    CTestViewer* pB = MakeViewer(14, 12, m_pPlayer1);
    pA->PlaceVision();
    pB->PlaceVision();
    EXPECT_GE(Count(m_pTeam1, 10, 12), 2); // a viewer's own tile is always seen
    EXPECT_NE(anBefore, Counts(m_pTeam1));
    pA->RemoveVision(false);
    EXPECT_GE(Count(m_pTeam1, 14, 12), 2); // still seen by the other one
    pB->RemoveVision(false);
    EXPECT_EQ(anBefore, Counts(m_pTeam1));
    EXPECT_EQ(0, Count(m_pTeam2, 10, 12));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// Every ray walked on its own, one count per ray point that passes the slope test: what each
// placement must add, tile by tile.
std::vector<uint16_t> CountsOfPlainRayWalk(int x0, int y0, float fEyeHeight)
{
    std::vector<uint16_t> an(size_t(g_cMapTileCount), 0);
    const float fEye = g_pFirstTile[y0 * g_nMapTileWidth + x0].GetSightAltitude() + fEyeHeight;
    Base::TStack<Base::TVector2D<int>> aCircle, aLine;
    Base::IPlotter::MakeBreshCircle(Base::TVector2D<int>(0, 0), 10, true, aCircle);
    for (int iRay = 0; iRay < aCircle.Count(); ++iRay)
    {
        Base::IPlotter::MakeBreshLine(Base::TVector2D<int>(0, 0), aCircle[iRay], aLine);
        float fBest = -10000000.0f;
        for (int j = 1; j < aLine.Count(); ++j)
        {
            const int x = x0 + aLine[j].x, y = y0 + aLine[j].y;
            if (x < 0 || y < 0 || x >= g_nMapTileWidth || y >= g_nMapTileHeight)
                break;
            const float fDistance = std::sqrt(float(aLine[j].x * aLine[j].x + aLine[j].y * aLine[j].y));
            const float fSlope = (g_pFirstTile[y * g_nMapTileWidth + x].GetSightAltitude() - fEye) / fDistance;
            if (fSlope >= fBest - 0.03f)
            {
                fBest = std::max(fBest, fSlope);
                ++an[size_t(y * g_nMapTileWidth + x)];
            }
        }
    }
    ++an[size_t(y0 * g_nMapTileWidth + x0)]; // the centre's own ray
    return an;
}

TEST_F(VisionTest, EachRayPointThatSeesATileCountsOnceAtTheCentreAndAtTheMapEdges)
{
    MakeRoughTerrain();
    for (auto [x, y] : {std::pair{16, 16}, std::pair{0, 0}, std::pair{31, 2}, std::pair{3, 30}})
    {
        SCOPED_TRACE(testing::Message() << "viewer at " << x << "," << y);
        const std::vector<uint16_t> anExpected = CountsOfPlainRayWalk(x, y, 0.6f);
        // Seen already: every point only counts up, and the removal takes it off again; counts
        // past 32767 too.
        for (uint16_t nSeen : {uint16_t(5), uint16_t(40000)})
        {
            SetAllCounts(m_pTeam1, nSeen);
            AddVisionAt(m_pTeam1, 0.6f, Ti(x, y));
            const std::vector<uint16_t> anCounts = Counts(m_pTeam1);
            for (int i = 0; i < g_cMapTileCount; ++i)
                ASSERT_EQ(nSeen + anExpected[size_t(i)], anCounts[size_t(i)]) << "tile " << i;
            RemoveVisionAt(m_pTeam1, 0.6f, Ti(x, y));
            EXPECT_EQ(std::vector<uint16_t>(size_t(g_cMapTileCount), nSeen), Counts(m_pTeam1));
        }
        SetAllCounts(m_pTeam1, 1); // unseen: first sights and drops to explored take the full path
        AddVisionAt(m_pTeam1, 0.6f, Ti(x, y));
        const std::vector<uint16_t> anPlaced = Counts(m_pTeam1);
        for (int i = 0; i < g_cMapTileCount; ++i)
            ASSERT_EQ(anExpected[size_t(i)] == 0 ? 1 : 1 + anExpected[size_t(i)], anPlaced[size_t(i)]);
        RemoveVisionAt(m_pTeam1, 0.6f, Ti(x, y));
        EXPECT_EQ(std::vector<uint16_t>(size_t(g_cMapTileCount), 1), Counts(m_pTeam1));
        // A removal without its placement stops every tile it sees at explored.
        SetAllCounts(m_pTeam1, 2);
        RemoveVisionAt(m_pTeam1, 0.6f, Ti(x, y));
        const std::vector<uint16_t> anRemoved = Counts(m_pTeam1);
        for (int i = 0; i < g_cMapTileCount; ++i)
            ASSERT_EQ(anExpected[size_t(i)] == 0 ? 2 : 1, anRemoved[size_t(i)]);
    }
}

// The tiles where the ray walk, ray by ray as the game walks them (the centre's own ray first,
// then from the last ray to the first), takes a count from explored or unseen to seen (bAdd) or
// from seen to explored, in that order, starting from the counts given; panAfter, when given,
// receives the counts the walk leaves.
std::vector<int> OrderOfPlainRayWalk(int x0, int y0, float fEyeHeight, std::vector<uint16_t> an, bool bAdd,
                                     std::vector<uint16_t>* panAfter = nullptr)
{
    std::vector<int> aiOrder;
    const auto step = [&](int iTile)
    {
        uint16_t& n = an[size_t(iTile)];
        if (bAdd && n <= 1)
            aiOrder.push_back(iTile);
        if (!bAdd && n == 2)
            aiOrder.push_back(iTile);
        n = bAdd ? uint16_t(n <= 1 ? 2 : n + 1) : uint16_t(n > 2 ? n - 1 : std::min<int>(n, 1));
    };
    step(y0 * g_nMapTileWidth + x0);
    const float fEye = g_pFirstTile[y0 * g_nMapTileWidth + x0].GetSightAltitude() + fEyeHeight;
    Base::TStack<Base::TVector2D<int>> aCircle, aLine;
    Base::IPlotter::MakeBreshCircle(Base::TVector2D<int>(0, 0), 10, true, aCircle);
    for (int iRay = aCircle.Count() - 1; iRay >= 0; --iRay)
    {
        Base::IPlotter::MakeBreshLine(Base::TVector2D<int>(0, 0), aCircle[iRay], aLine);
        float fBest = -10000000.0f;
        for (int j = 1; j < aLine.Count(); ++j)
        {
            const int x = x0 + aLine[j].x, y = y0 + aLine[j].y;
            if (x < 0 || y < 0 || x >= g_nMapTileWidth || y >= g_nMapTileHeight)
                break;
            const float fDistance = std::sqrt(float(aLine[j].x * aLine[j].x + aLine[j].y * aLine[j].y));
            const float fSlope = (g_pFirstTile[y * g_nMapTileWidth + x].GetSightAltitude() - fEye) / fDistance;
            if (fSlope >= fBest - 0.03f)
            {
                fBest = std::max(fBest, fSlope);
                step(y * g_nMapTileWidth + x);
            }
        }
    }
    if (panAfter)
        *panAfter = an;
    return aiOrder;
}

std::vector<int>* s_paiRescanned = nullptr;

void RecordRescan(CGameTile* pTile)
{
    s_paiRescanned->push_back(pTile->GetTileIndex().i);
}

// Records the tiles whose attackers are told to rescan, in order, while it lives.
class CRescanRecorder
{
public:
    CRescanRecorder() : m_pfnOld(std::exchange(g_pfnRescanAttackersOnTile, &RecordRescan)) { s_paiRescanned = &aiRescanned; }
    ~CRescanRecorder()
    {
        g_pfnRescanAttackersOnTile = m_pfnOld;
        s_paiRescanned = nullptr;
    }
    std::vector<int> aiRescanned;

private:
    PFN_RESCAN_ATTACKERS m_pfnOld;
};

// What a first sight or a drop to explored sets going (the attackers' rescans of the tile) must
// come in the order of the ray walk, or games would differ; counts below what a removal takes
// away, as when the terrain rose meanwhile, too.
TEST_F(VisionTest, FirstSightsAndDropsComeInTheOrderOfTheRayWalk)
{
    MakeRoughTerrain();
    for (int i = 0; i < g_cMapTileCount; ++i)
        MakeObj<CTestObj>(MO_UNIT, STileIndex::Unchecked(i), m_pPlayer2);
    CRescanRecorder recorder;
    std::vector<int>& aiRescanned = recorder.aiRescanned;
    for (auto [x, y] : {std::pair{16, 16}, std::pair{1, 30}})
    {
        SCOPED_TRACE(testing::Message() << "viewer at " << x << "," << y);
        for (uint16_t nBefore : {uint16_t(1), uint16_t(0)})
        {
            SetAllCounts(m_pTeam1, nBefore);
            const std::vector<int> aiAdded = OrderOfPlainRayWalk(x, y, 0.6f, Counts(m_pTeam1), true);
            aiRescanned.clear();
            AddVisionAt(m_pTeam1, 0.6f, Ti(x, y));
            EXPECT_EQ(aiAdded, aiRescanned);
            const std::vector<int> aiDropped = OrderOfPlainRayWalk(x, y, 0.6f, Counts(m_pTeam1), false);
            aiRescanned.clear();
            RemoveVisionAt(m_pTeam1, 0.6f, Ti(x, y));
            EXPECT_EQ(aiDropped, aiRescanned);
        }
        for (uint16_t nBefore : {uint16_t(2), uint16_t(3)})
        {
            SetAllCounts(m_pTeam1, nBefore);
            const std::vector<int> aiDropped = OrderOfPlainRayWalk(x, y, 0.6f, Counts(m_pTeam1), false);
            aiRescanned.clear();
            RemoveVisionAt(m_pTeam1, 0.6f, Ti(x, y));
            EXPECT_EQ(aiDropped, aiRescanned);
            EXPECT_FALSE(aiDropped.empty());
        }
    }
}

// With objects on some tiles only, the occupied tiles among the first sights and drops are told in
// the order of the ray walk and the empty ones only take their counts: every count ends as the
// walk leaves it, for a placement over unseen or explored tiles and for its removal after.
TEST_F(VisionTest, SightsOverFewObjectsTellThemInWalkOrderAndLeaveTheWalksCounts)
{
    MakeRoughTerrain();
    const std::vector<bool> abOccupied = MakeObjectsOnEverySeventhTile();
    CRescanRecorder recorder;
    for (auto [x, y] : {std::pair{16, 16}, std::pair{1, 30}})
        for (uint16_t nBefore : {uint16_t(0), uint16_t(1)})
        {
            SCOPED_TRACE(testing::Message() << "viewer at " << x << "," << y << ", counts " << nBefore);
            SetAllCounts(m_pTeam1, nBefore);
            for (const bool bAdd : {true, false})
            {
                std::vector<uint16_t> anWalk;
                const std::vector<int> aiWalk =
                    OrderOfPlainRayWalk(x, y, 0.6f, Counts(m_pTeam1), bAdd, &anWalk);
                ASSERT_NE(aiWalk, OccupiedOnly(aiWalk, abOccupied)); // some empty tiles among them
                recorder.aiRescanned.clear();
                if (bAdd)
                    AddVisionAt(m_pTeam1, 0.6f, Ti(x, y));
                else
                    RemoveVisionAt(m_pTeam1, 0.6f, Ti(x, y));
                EXPECT_EQ(OccupiedOnly(aiWalk, abOccupied), recorder.aiRescanned) << (bAdd ? "placement" : "removal");
                EXPECT_EQ(anWalk, Counts(m_pTeam1)) << (bAdd ? "placement" : "removal");
            }
        }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A viewer stepping a tile at a time (placed at the new tile, then taken off the old one, as a move
// does) over ground partly unseen, explored and seen by others, objects on some tiles: the first
// sights and drops of each step, which the runs' pairs meet on one run or on both and among runs
// without any, are told on the occupied tiles in the walk's order, and every count ends as the walk
// leaves it.
TEST_F(VisionTest, StepsOverMixedCountsTellAndCountAsTheRayWalk)
{
    MakeRoughTerrain();
    const std::vector<bool> abOccupied = MakeObjectsOnEverySeventhTile();
    uint16_t* an = GetTeamVisionCounts(m_pTeam1);
    for (int i = 0; i < g_cMapTileCount; ++i)
        an[i] = uint16_t((i * 7 / 3) % 5);
    CRescanRecorder recorder;
    std::pair<int, int> posOld{11, 14};
    AddVisionAt(m_pTeam1, 0.6f, Ti(posOld.first, posOld.second));
    for (const auto& pos : {std::pair{12, 14}, std::pair{13, 15}, std::pair{13, 16}, std::pair{12, 16},
                            std::pair{15, 16}, std::pair{16, 17}, std::pair{20, 20}})
    {
        SCOPED_TRACE(testing::Message() << "step to " << pos.first << "," << pos.second);
        std::vector<uint16_t> anAdded;
        const std::vector<int> aiSeen =
            OrderOfPlainRayWalk(pos.first, pos.second, 0.6f, Counts(m_pTeam1), true, &anAdded);
        std::vector<uint16_t> anMoved;
        const std::vector<int> aiDropped =
            OrderOfPlainRayWalk(posOld.first, posOld.second, 0.6f, anAdded, false, &anMoved);
        ASSERT_FALSE(aiSeen.empty());
        ASSERT_FALSE(aiDropped.empty());
        std::vector<int> aiTold = OccupiedOnly(aiSeen, abOccupied);
        const std::vector<int> aiDroppedTold = OccupiedOnly(aiDropped, abOccupied);
        aiTold.insert(aiTold.end(), aiDroppedTold.begin(), aiDroppedTold.end());
        recorder.aiRescanned.clear();
        AddVisionAt(m_pTeam1, 0.6f, Ti(pos.first, pos.second));
        RemoveVisionAt(m_pTeam1, 0.6f, Ti(posOld.first, posOld.second));
        EXPECT_EQ(aiTold, recorder.aiRescanned);
        EXPECT_EQ(anMoved, Counts(m_pTeam1));
        posOld = pos;
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A tile whose objects went while its occupancy bit stayed set is passed over by a first sight and
// by a drop as an empty tile (no rescan), and its bit is cleared, so the map's walks skip it after.
TEST_F(VisionTest, ATileLeftMarkedByObjectsGoneIsClearedBySightsThatMeetIt)
{
    for (const bool bDrop : {false, true})
    {
        SCOPED_TRACE(bDrop ? "drop" : "first sight");
        if (bDrop)
            AddVisionAt(m_pTeam1, 0.6f, Ti(16, 16));
        CTestObj* pUnit = MakeObj<CTestObj>(MO_UNIT, Ti(18, 16), m_pPlayer2);
        CTestObj* pNeighbour = MakeObj<CTestObj>(MO_UNIT, Ti(19, 16), m_pPlayer2);
        pUnit->SetTile(nullptr);
        ASSERT_TRUE(Tile(18, 16)->IsEmpty());
        ASSERT_TRUE(MayHoldObjects(Tile(18, 16)));
        CRescanRecorder recorder;
        if (bDrop)
            RemoveVisionAt(m_pTeam1, 0.6f, Ti(16, 16));
        else
            AddVisionAt(m_pTeam1, 0.6f, Ti(16, 16));
        EXPECT_EQ(bDrop, Tile(18, 16)->IsGreyed(m_pTeam1));
        EXPECT_EQ(!bDrop, Tile(18, 16)->IsViz(m_pTeam1));
        EXPECT_FALSE(MayHoldObjects(Tile(18, 16)));
        EXPECT_TRUE(MayHoldObjects(Tile(19, 16)));
        const std::vector<int>& ai = recorder.aiRescanned;
        EXPECT_EQ(ai.end(), std::find(ai.begin(), ai.end(), Ti(18, 16).i));
        EXPECT_NE(ai.end(), std::find(ai.begin(), ai.end(), Ti(19, 16).i));
        if (!bDrop)
            RemoveVisionAt(m_pTeam1, 0.6f, Ti(16, 16));
        pNeighbour->SetTile(nullptr);
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

void VisionTest::CheckRemovalsWithATileOneRayPointShort(const std::vector<bool>& abOccupied)
{
    CRescanRecorder recorder;
    for (auto [x, y] : {std::pair{16, 16}, std::pair{1, 30}})
    {
        SetAllCounts(m_pTeam1, 1);
        AddVisionAt(m_pTeam1, 0.6f, Ti(x, y));
        const std::vector<uint16_t> anPlaced = Counts(m_pTeam1);
        int cShort = 0;
        for (int iShort = 0; iShort < g_cMapTileCount; ++iShort)
        {
            if (anPlaced[size_t(iShort)] <= 1)
                continue;
            SCOPED_TRACE(testing::Message() << "viewer at " << x << "," << y << ", tile " << iShort);
            ++cShort;
            uint16_t* an = GetTeamVisionCounts(m_pTeam1);
            std::copy(anPlaced.begin(), anPlaced.end(), an);
            --an[iShort];
            std::vector<uint16_t> anExpected;
            const std::vector<int> aiDropped = OccupiedOnly(
                OrderOfPlainRayWalk(x, y, 0.6f, Counts(m_pTeam1), false, &anExpected), abOccupied);
            recorder.aiRescanned.clear();
            RemoveVisionAt(m_pTeam1, 0.6f, Ti(x, y));
            ASSERT_EQ(aiDropped, recorder.aiRescanned);
            ASSERT_EQ(anExpected, Counts(m_pTeam1));
        }
        EXPECT_GT(cShort, 20);
    }
}

// A count one ray point short of what the placement gave, on any one tile (as the game's own
// vision updates and cheats leave counts): the removal ends with the walk's counts and drops, for
// a tile met early or late in the walk, seen by one ray point or by several.
TEST_F(VisionTest, RemovalWithATileOneRayPointShortEndsAsTheRayWalk)
{
    MakeRoughTerrain();
    for (int i = 0; i < g_cMapTileCount; ++i)
        MakeObj<CTestObj>(MO_UNIT, STileIndex::Unchecked(i), m_pPlayer2);
    CheckRemovalsWithATileOneRayPointShort(std::vector<bool>(size_t(g_cMapTileCount), true));
}

// The same over tiles mostly empty, whose drops only take their counts as the tally is taken: a
// removal that stops at the short tile puts back those taken before it, and ends with the walk's
// counts, the occupied tiles among its drops told in the walk's order.
TEST_F(VisionTest, RemovalWithATileOneRayPointShortOverFewObjectsEndsAsTheRayWalk)
{
    MakeRoughTerrain();
    const std::vector<bool> abOccupied = MakeObjectsOnEverySeventhTile();
    CheckRemovalsWithATileOneRayPointShort(abOccupied);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A viewer placed again and again where it stands while the ground around it changes a tile or
// two at a time (as structures are placed and taken down) still meets first sights and drops in
// the order of the ray walk over the ground as it is then: in the middle of the map and where its
// rays leave the map, a tile changed once or twice.
TEST_F(VisionTest, GroundChangingBetweenPlacementsKeepsTheOrderOfTheRayWalk)
{
    MakeRoughTerrain();
    for (int i = 0; i < g_cMapTileCount; ++i)
        MakeObj<CTestObj>(MO_UNIT, STileIndex::Unchecked(i), m_pPlayer2);
    CRescanRecorder recorder;
    std::vector<int>& aiRescanned = recorder.aiRescanned;
    struct SChange
    {
        int x, y;
        float fSight;
    };
    // Raised, then lowered; next to the viewer, further out, on the same tile again, two at once;
    // the rays' last tiles sunk out of sight and raised into it again among more changes beyond the
    // rays' reach than the viewer's own could be.
    const auto FarAndAtTheEdge = [](float fFar, float fEdge)
    {
        return std::vector<SChange>{{2, 2, fFar},    {30, 3, fFar},    {3, 29, fFar},  {29, 30, fFar},
                                    {26, 16, fEdge}, {1, 16, fFar},    {16, 6, fEdge}, {31, 16, fFar}};
    };
    struct SViewerCase
    {
        int x, y;
        std::vector<std::vector<SChange>> aaChanges;
    };
    const std::vector<SViewerCase> aCases = {
        {16,
         16,
         {
             {{18, 16, 6.0f}}, {{18, 16, 0.0f}}, {{18, 16, 6.0f}}, {{13, 14, 5.0f}, {20, 19, 9.0f}},
             {{13, 14, 0.0f}}, {{17, 17, 3.0f}, {18, 16, 1.0f}}, {{22, 10, 8.0f}}, {{17, 17, 0.0f}, {22, 10, 0.0f}},
             FarAndAtTheEdge(7.0f, -100.0f), FarAndAtTheEdge(0.5f, 60.0f),
             // One tile changed twice with another between, as a structure's bonus and sight block.
             {{18, 16, 4.0f}, {13, 14, 2.0f}, {18, 16, 7.0f}}, {{18, 16, 0.0f}, {13, 14, 0.0f}, {18, 16, 0.5f}},
             // Two tiles on the same rays, the farther changed first: the nearer one's change reaches
             // the farther one's nodes, raised and lowered again.
             {{21, 16, 2.0f}, {18, 16, 5.0f}}, {{21, 16, 0.0f}, {18, 16, 0.0f}},
         }},
        // Rays that leave the map over two edges: changes next to the viewer, on the map's last
        // row and column, and just inside the corner, raised and lowered again.
        {3,
         28,
         {
             {{5, 28, 6.0f}}, {{5, 28, 0.0f}}, {{0, 31, 9.0f}, {3, 31, 4.0f}}, {{1, 25, 7.0f}, {8, 30, 5.0f}},
             {{0, 31, 0.0f}, {1, 25, 0.0f}}, {{4, 29, 3.0f}}, {{3, 31, 0.0f}, {4, 29, 0.0f}, {8, 30, 0.0f}},
             {{12, 24, 8.0f}, {0, 20, 6.0f}}, {{5, 28, 4.0f}, {0, 31, 2.0f}, {5, 28, 8.0f}},
         }},
    };
    for (const SViewerCase& viewer : aCases)
        for (size_t iStep = 0; iStep < viewer.aaChanges.size(); ++iStep)
        {
            SCOPED_TRACE(testing::Message() << "viewer at " << viewer.x << "," << viewer.y << ", step " << iStep);
            for (const SChange& change : viewer.aaChanges[iStep])
                Tile(change.x, change.y)->SetSightAltitude(change.fSight);
            // Another viewer's sight decided in between, as in a game: what the viewer's kept
            // decision is decided again from is its own.
            AddVisionAt(m_pTeam1, 1.7f, Ti(31 - viewer.x, 31 - viewer.y));
            RemoveVisionAt(m_pTeam1, 1.7f, Ti(31 - viewer.x, 31 - viewer.y));
            SetAllCounts(m_pTeam1, 1);
            const std::vector<int> aiAdded = OrderOfPlainRayWalk(viewer.x, viewer.y, 0.6f, Counts(m_pTeam1), true);
            aiRescanned.clear();
            AddVisionAt(m_pTeam1, 0.6f, Ti(viewer.x, viewer.y));
            EXPECT_EQ(aiAdded, aiRescanned);
            const std::vector<int> aiDropped = OrderOfPlainRayWalk(viewer.x, viewer.y, 0.6f, Counts(m_pTeam1), false);
            aiRescanned.clear();
            RemoveVisionAt(m_pTeam1, 0.6f, Ti(viewer.x, viewer.y));
            EXPECT_EQ(aiDropped, aiRescanned);
            EXPECT_EQ(std::vector<uint16_t>(size_t(g_cMapTileCount), 1), Counts(m_pTeam1));
        }
}

TEST_F(VisionTest, TilesSeenOnceAreExploredAfterwards)
{
    CTestViewer* pViewer = MakeViewer(16, 16, m_pPlayer1);
    pViewer->PlaceVision();
    EXPECT_TRUE(Tile(20, 16)->IsViz(m_pTeam1));
    EXPECT_FALSE(Tile(20, 16)->IsGreyed(m_pTeam1));
    pViewer->RemoveVision(false);
    EXPECT_TRUE(Tile(20, 16)->IsGreyed(m_pTeam1));
    EXPECT_FALSE(Tile(30, 16)->IsExplored(m_pTeam1)); // out of the radius
    EXPECT_FALSE(Tile(30, 16)->IsGreyed(m_pTeam1));
}

TEST_F(VisionTest, ARidgeHidesWhatLiesBehindIt)
{
    for (int y = 14; y <= 18; ++y)
        Tile(19, y)->SetSightAltitude(3.0f);
    // Just below the ridge line (slope 0.78 against the ridge's 0.8): within the tolerance.
    Tile(21, 16)->SetSightAltitude(4.5f);
    CTestViewer* pViewer = MakeViewer(16, 16, m_pPlayer1);
    pViewer->PlaceVision();
    EXPECT_TRUE(Tile(19, 16)->IsViz(m_pTeam1));
    EXPECT_TRUE(Tile(21, 16)->IsViz(m_pTeam1));
    EXPECT_FALSE(Tile(22, 16)->IsExplored(m_pTeam1));
    EXPECT_TRUE(Tile(13, 16)->IsViz(m_pTeam1)); // the open side
}

// A viewer placed again where it stood before sees the ground as it is now: a block raised (and
// lowered again) while it was away, a few tiles off in the next block of 8 x 8 tiles, counts each
// time, whether one tile changed or a ridge of five.
TEST_F(VisionTest, GroundChangedWhileAViewerWasAwayCountsWhenItComesBack)
{
    CTestViewer* pViewer = MakeViewer(14, 16, m_pPlayer1);
    const auto NoTileSeen = [this]()
    {
        const std::vector<uint16_t> an = Counts(m_pTeam1);
        return std::all_of(an.begin(), an.end(), [](uint16_t n) { return n <= 1; });
    };
    for (int nHalfWidth : {0, 2})
        for (float fRidge : {0.0f, 3.0f, 0.0f})
        {
            for (int y = 16 - nHalfWidth; y <= 16 + nHalfWidth; ++y)
                Tile(17, y)->SetSightAltitude(fRidge);
            pViewer->PlaceVision();
            EXPECT_EQ(fRidge == 0.0f, Tile(20, 16)->IsViz(m_pTeam1)) << nHalfWidth << " " << fRidge;
            EXPECT_TRUE(Tile(17, 16)->IsViz(m_pTeam1)) << nHalfWidth << " " << fRidge;
            pViewer->RemoveVision(false);
            EXPECT_TRUE(NoTileSeen()) << nHalfWidth << " " << fRidge;
        }
}

TEST_F(VisionTest, HiddenStructuresAreRememberedUntilSeenAgain)
{
    CTestObj* pStructure = MakeObj<CTestObj>(MO_WAREHOUSE, Ti(18, 16), m_pPlayer2);
    MakeObj<CTestObj>(MO_UNIT, Ti(18, 16), m_pPlayer2);
    CTestViewer* pViewer = MakeViewer(16, 16, m_pPlayer1);
    pViewer->PlaceVision();
    EXPECT_EQ(nullptr, Tile(18, 16)->GetLastSeenStructure(m_pTeam1));
    pViewer->RemoveVision(false);
    CLastSeenObj* pRecord = Tile(18, 16)->GetLastSeenStructure(m_pTeam1);
    ASSERT_NE(nullptr, pRecord);
    EXPECT_EQ(pStructure->GetId(), pRecord->GetId());
    EXPECT_EQ(MO_WAREHOUSE, pRecord->GetType());
    Base::TList<IGameMapObjBase> aRemembered;
    Tile(18, 16)->GetLastSeenObjs(aRemembered, m_pTeam1);
    EXPECT_EQ(1, aRemembered.Count()); // units are not remembered
    pViewer->PlaceVision();
    EXPECT_TRUE(pRecord->IsDestroyed());
    EXPECT_EQ(nullptr, Tile(18, 16)->GetLastSeenStructure(m_pTeam1));
}

// A tile emptied while out of sight keeps its record, and so still has something to forget when
// it comes into sight again, though no other tile the rays reach holds anything.
TEST_F(VisionTest, ARecordOnATileEmptiedOutOfSightIsForgottenWhenSeenAgain)
{
    CTestObj* pStructure = MakeObj<CTestObj>(MO_WAREHOUSE, Ti(18, 16), m_pPlayer2);
    AddVisionAt(m_pTeam1, 0.6f, Ti(16, 16));
    RemoveVisionAt(m_pTeam1, 0.6f, Ti(16, 16));
    CLastSeenObj* pRecord = Tile(18, 16)->GetLastSeenStructure(m_pTeam1);
    ASSERT_NE(nullptr, pRecord);
    pStructure->SetTile(nullptr);
    ASSERT_TRUE(Tile(18, 16)->IsEmpty());
    AddVisionAt(m_pTeam1, 0.6f, Ti(16, 16));
    EXPECT_TRUE(pRecord->IsDestroyed());
    EXPECT_EQ(nullptr, Tile(18, 16)->GetLastSeenStructure(m_pTeam1));
    RemoveVisionAt(m_pTeam1, 0.6f, Ti(16, 16));
    EXPECT_EQ(nullptr, Tile(18, 16)->GetLastSeenStructure(m_pTeam1)); // nothing stands there to remember
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A record made as a tile is explored, as well as one made as it drops, marks the tile: its first
// sight forgets the record though the tile stands empty by then, also when a record comes again
// after one was forgotten there.
TEST_F(VisionTest, RecordsMadeWhileExploringOrDroppingAreForgottenOnAnEmptiedTileWhenSeen)
{
    CTestObj* pStructure = MakeObj<CTestObj>(MO_WAREHOUSE, Ti(18, 16), m_pPlayer2);
    ExploreTile(Ti(18, 16), m_pTeam1);
    for (int iRound = 0; iRound < 2; ++iRound)
    {
        CLastSeenObj* pRecord = Tile(18, 16)->GetLastSeenStructure(m_pTeam1);
        ASSERT_NE(nullptr, pRecord) << iRound;
        pStructure->SetTile(nullptr);
        AddVisionAt(m_pTeam1, 0.6f, Ti(16, 16));
        EXPECT_TRUE(pRecord->IsDestroyed()) << iRound;
        EXPECT_EQ(nullptr, Tile(18, 16)->GetLastSeenStructure(m_pTeam1)) << iRound;
        pStructure->SetTile(Tile(18, 16));
        RemoveVisionAt(m_pTeam1, 0.6f, Ti(16, 16)); // the drop remembers it again
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(VisionTest, ShortMovesAreReplottedLazilyAndLongOnesAtOnce)
{
    SetAllCounts(m_pTeam1, 1);
    SetAllCounts(m_pTeam2, 1);
    CreateLOSScheduler(3);
    // A viewer that arrives on the map from nowhere is plotted at once.
    CTestViewer* pViewer = MakeViewer(10, 10, m_pPlayer1);
    EXPECT_EQ(Ti(10, 10), pViewer->GetVisionTile());
    g_cLOSSkipped = 0;
    CTestViewer* pReference = MakeObj<CTestViewer>(MO_UNIT, -1, m_pPlayer2);

    pViewer->SetTile(Tile(11, 10));
    EXPECT_EQ(Ti(10, 10), pViewer->GetVisionTile());
    EXPECT_TRUE(pViewer->IsPendingReplot());
    EXPECT_EQ(1, g_cLOSSkipped);

    ITimeLine::s_ticksNow = 21; // not past the first update tick yet
    UpdateLOSScheduler();
    EXPECT_EQ(Ti(10, 10), pViewer->GetVisionTile());
    ITimeLine::s_ticksNow = 22;
    UpdateLOSScheduler();
    EXPECT_EQ(Ti(11, 10), pViewer->GetVisionTile());
    EXPECT_FALSE(pViewer->IsPendingReplot());
    EXPECT_EQ(0, g_cLOSSkipped);

    // The counts are those of a fresh placement at the new tile.
    pReference->PlaceVision(Ti(11, 10));
    EXPECT_EQ(Counts(m_pTeam2), Counts(m_pTeam1));
    pReference->RemoveVision(false);

    pViewer->SetTile(Tile(16, 10)); // five tiles: at once
    EXPECT_EQ(Ti(16, 10), pViewer->GetVisionTile());
    EXPECT_FALSE(pViewer->IsPendingReplot());
}

// The vision timer, once anything has been timed with it.
const Bedrox::CTimer* FindLosTimer()
{
    for (Base::THashList<Bedrox::CTimer>::Itr it(Bedrox::CTimer::GetAllTimers()); Bedrox::CTimer* p = it.Current();
         it.Next())
        if (std::u16string(p->GetName()) == u"LOS")
            return p;
    return nullptr;
}

TEST_F(VisionTest, TheLOSTimerTimesEachStretchOfVisionWorkOnce)
{
    CTestViewer* pViewer = MakeViewer(10, 10, m_pPlayer1);
    pViewer->PlaceVision();
    const Bedrox::CTimer* pTimer = FindLosTimer();
    ASSERT_NE(nullptr, pTimer);
    const int cBefore = pTimer->CountSamples();
    const int64_t nTotalBefore = pTimer->GetTotalTime().GetCount();
    // A move places at the new tile and withdraws from the old one in one stretch.
    pViewer->MoveVision(Ti(20, 12));
    EXPECT_EQ(cBefore + 1, pTimer->CountSamples());
    // A sight plotted alone is a stretch of its own.
    AddVisionAt(m_pTeam1, 1.0f, Ti(15, 15));
    RemoveVisionAt(m_pTeam1, 1.0f, Ti(15, 15));
    EXPECT_EQ(cBefore + 3, pTimer->CountSamples());
    EXPECT_GE(pTimer->GetTotalTime().GetCount(), nTotalBefore);
    pViewer->RemoveVision(false);
}

TEST_F(VisionTest, NeutralViewersAreNotReplottedOnMoves)
{
    CreateLOSScheduler(3);
    CTestViewer* pViewer = MakeViewer(10, 10, m_pNeutralPlayer);
    pViewer->PlaceVision();
    pViewer->SetTile(Tile(20, 10));
    EXPECT_EQ(Ti(10, 10), pViewer->GetVisionTile());
    EXPECT_FALSE(pViewer->IsPendingReplot());
}

TEST_F(VisionTest, LingeringSightExpiresAfterItsDelay)
{
    CTestViewer* pViewer = MakeViewer(10, 10, m_pPlayer1);
    pViewer->PlaceVision();
    pViewer->RemoveVisionWithGhost();
    EXPECT_EQ(1, CountLOSGhosts());
    EXPECT_TRUE(Tile(10, 10)->IsViz(m_pTeam1));

    Base::TList<ILOSGhost> aGhosts;
    CollectLOSGhostsNear(Ti(23, 10), aGhosts, false); // 13 tiles away: collected
    EXPECT_EQ(1, aGhosts.Count());
    aGhosts.RemoveAll();
    CollectLOSGhostsNear(Ti(24, 10), aGhosts, false);
    EXPECT_EQ(0, aGhosts.Count());

    Advance(200);
    EXPECT_TRUE(Tile(10, 10)->IsViz(m_pTeam1));
    Advance(1);
    EXPECT_EQ(0, CountLOSGhosts());
    EXPECT_TRUE(Tile(10, 10)->IsGreyed(m_pTeam1));

    // An immediate record fires once at once and then waits its delay.
    ASSERT_TRUE(CreateLOSGhost(true, 50, Ti(5, 5), 0.6f, m_pTeam1));
    AddVisionAt(m_pTeam1, 0.6f, Ti(5, 5));
    Advance(50);
    EXPECT_TRUE(Tile(5, 5)->IsViz(m_pTeam1));
    Advance(2);
    EXPECT_EQ(0, CountLOSGhosts());
    EXPECT_TRUE(Tile(5, 5)->IsGreyed(m_pTeam1));
}

class NarrowMapVisionTest : public VisionTest
{
protected:
    int MapSide() const override { return 12; }
};

TEST_F(NarrowMapVisionTest, MapsNarrowerThanTwentyTilesStillSchedule)
{
    CreateLOSScheduler(3);
    CTestViewer* pViewer = MakeViewer(5, 5, m_pPlayer1);
    pViewer->SetTile(Tile(6, 5));
    EXPECT_TRUE(pViewer->IsPendingReplot());
    ITimeLine::s_ticksNow = 22;
    UpdateLOSScheduler();
    EXPECT_EQ(Ti(6, 5), pViewer->GetVisionTile());
}

class WideMapVisionTest : public VisionTest
{
protected:
    int MapSide() const override { return 64; }
};

// More changes of sight altitude since a viewer's sight was decided than the log of changes keeps:
// where none lies in the map's areas its rays reach the kept decision holds, where one does it is
// decided anew; either way the placement counts as the ray walk over the ground as it is then.
TEST_F(WideMapVisionTest, MoreGroundChangesThanTheLogKeepsAreToldByTheChangedAreas)
{
    MakeRoughTerrain();
    SetAllCounts(m_pTeam1, 1);
    const std::vector<uint16_t> anUnseen = Counts(m_pTeam1);
    AddVisionAt(m_pTeam1, 0.6f, Ti(40, 40));
    RemoveVisionAt(m_pTeam1, 0.6f, Ti(40, 40));
    for (const bool bNear : {false, true})
    {
        SCOPED_TRACE(bNear ? "a change near the viewer" : "changes far from it");
        // The first sixteen rows, far beyond the rays' reach.
        for (int i = 0; i < 16 * g_nMapTileWidth; ++i)
            g_pFirstTile[i].SetSightAltitude(g_pFirstTile[i].GetSightAltitude() + 0.5f);
        if (bNear)
            Tile(42, 40)->SetSightAltitude(9.0f);
        std::vector<uint16_t> anWalk;
        OrderOfPlainRayWalk(40, 40, 0.6f, anUnseen, true, &anWalk);
        AddVisionAt(m_pTeam1, 0.6f, Ti(40, 40));
        EXPECT_EQ(anWalk, Counts(m_pTeam1));
        if (bNear)
        {
            EXPECT_LE(Count(m_pTeam1, 44, 40), 1); // behind the raised tile
        }
        RemoveVisionAt(m_pTeam1, 0.6f, Ti(40, 40));
        EXPECT_EQ(anUnseen, Counts(m_pTeam1));
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

} // namespace
