#include "Game/Game.h"
#include "Game/World/SightAltitudes.h"
#include "Game/World/TileOccupancy.h"
#include "WorldTestSupport.h"

#include <cstdlib>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

class MapTest : public CWorldFixture
{
};

// Accepts the tiles of a set and records the order in which the search asked.
struct STileSet
{
    std::set<int> aiAccepted;
    std::vector<int> aiAsked;

    static bool Accept(CGameTile* pTile, void* pData)
    {
        STileSet* pSet = static_cast<STileSet*>(pData);
        pSet->aiAsked.push_back(pTile->GetTileIndex().i);
        return pSet->aiAccepted.count(pTile->GetTileIndex().i) != 0;
    }
};

TEST_F(MapTest, RingSearchFindsTheNearestWithTheWalkOrderOnTies)
{
    struct SCase
    {
        const char* pszName;
        std::vector<STilePos> aAccepted;
        int nMaxRing;
        STilePos tposExpected; // (-1, -1) for none
    };
    const STilePos none(-1, -1);
    const SCase aCases[] = {
        {"start tile, even with ring 0", {{10, 10}}, 0, {10, 10}},
        {"ring 0 and a false start", {{11, 10}}, 0, none},
        {"beyond the maximum ring", {{13, 10}}, 2, none},
        // (11, 10) is the right side of step 1 of ring 1; (10, 9) the top of the same step.
        {"equal distance: the top of a step first", {{11, 10}, {10, 9}}, 5, {10, 9}},
        // (12, 9) is the right side of step 1 of ring 2, (11, 8) the top of step 3: both at 5.
        {"equal distance: the earlier step first", {{11, 8}, {12, 9}}, 5, {12, 9}},
        {"the nearer of a corner and a side", {{11, 11}, {10, 12}}, 5, {11, 11}},
        // A corner of ring 2 (distance 8) ends the search there, as 8 <= 3 * 3.
        {"a corner of ring 2 against ring 3", {{12, 12}, {13, 10}}, 5, {12, 12}},
        // A corner of ring 3 (distance 18) keeps the search running into ring 4, where (14, 10)
        // at distance 16 wins.
        {"a corner keeps the search going", {{13, 13}, {14, 10}}, 6, {14, 10}},
    };
    for (const SCase& c : aCases)
    {
        STileSet set;
        for (const STilePos& tpos : c.aAccepted)
            set.aiAccepted.insert(tpos.TileIndex());
        CGameTile* pTile = g_pMap->FindNearestTile(&STileSet::Accept, &set, Ti(10, 10), c.nMaxRing);
        if (c.tposExpected == none)
            EXPECT_EQ(nullptr, pTile) << c.pszName;
        else
        {
            ASSERT_NE(nullptr, pTile) << c.pszName;
            EXPECT_EQ(c.tposExpected, pTile->GetTilePos()) << c.pszName;
        }
    }
}

TEST_F(MapTest, RingSearchWalksEachStepTopRightLeftBottom)
{
    STileSet set;
    g_pMap->FindNearestTile(&STileSet::Accept, &set, Ti(10, 10), 1);
    const std::vector<int> aiExpected = {
        Ti(10, 10).i,                                          // start
        Ti(9, 9).i,   Ti(11, 9).i,  Ti(9, 11).i, Ti(11, 11).i, // step 0
        Ti(10, 9).i,  Ti(11, 10).i, Ti(9, 10).i, Ti(10, 11).i, // step 1
    };
    EXPECT_EQ(aiExpected, set.aiAsked);
}

TEST_F(MapTest, RingSearchNearTheEdgeEndsWhenTheMapDoes)
{
    STileSet set;
    // Nothing accepted and no ring limit to speak of: the rings run out with the map.
    EXPECT_EQ(nullptr, g_pMap->FindNearestTile(&STileSet::Accept, &set, Ti(0, 0), 1 << 30));
    EXPECT_EQ(size_t(32 * 32), set.aiAsked.size());
}

void* MatchWall(CMapObj* pObj, void*)
{
    return pObj->GetType() == MO_WALL ? pObj : nullptr;
}

bool CountAll(CMapObj*, void*)
{
    return true;
}

TEST_F(MapTest, ObjectSearchesAndWalks)
{
    MakeObj<CTestObj>(MO_UNIT, Ti(5, 5), m_pPlayer1);
    CTestObj* pNear = MakeObj<CTestObj>(MO_WALL, Ti(6, 7), m_pPlayer1);
    MakeObj<CTestObj>(MO_WALL, Ti(8, 5), m_pPlayer1);
    EXPECT_EQ(static_cast<CMapObj*>(pNear),
              g_pMap->FindNearestMapObj(&MatchWall, nullptr, Ti(5, 5), 10, false));
    EXPECT_EQ(nullptr, g_pMap->FindNearestMapObj(&MatchWall, nullptr, Ti(5, 5), 1, false));

    const STileRect rc(4, 4, 9, 9);
    EXPECT_EQ(3, g_pMap->ForEachMapObjInRect(&CountAll, nullptr, rc, 100));
    EXPECT_EQ(1, g_pMap->ForEachMapObjInRect(&CountAll, nullptr, rc, 1));
    EXPECT_EQ(0, g_pMap->ForEachMapObjInRect(&CountAll, nullptr, rc, 0));
    EXPECT_EQ(2, g_pMap->ForEachMapObjInCircle(&CountAll, nullptr, SPos(5.5f, 5.5f), 2.3f, 100));
}

// A map object whose calculated position is set apart from its tile, as a shot's launch point is.
class CPlacedApartObj : public CTestObj
{
public:
    SPos m_posCalculated;
    SPos CalcPos() const override { return m_posCalculated; }
};

// The circle walk tests each object's calculated position, not its tile: an object listed on a
// tile outside the circle is offered when its position lies inside, and one listed on a tile
// inside is passed over when its position lies outside. Only the square of tiles around the
// centre is walked.
TEST_F(MapTest, CircleWalksTestTheObjectsCalculatedPositionsNotTheirTiles)
{
    struct SCase
    {
        const char* pszName;
        STilePos tposListed;
        SPos posCalculated;
        int cExpected;
    };
    const SCase aCases[] = {
        {"tile in a corner of the square, position inside", {3, 3}, SPos(5.5f, 5.0f), 1},
        {"tile at the centre, position outside", {5, 5}, SPos(9.5f, 5.5f), 0},
        {"position on the edge", {7, 5}, SPos(7.5f, 5.5f), 1},
        {"tile outside the square, position inside", {9, 5}, SPos(5.5f, 5.5f), 0},
        // The sum of the squares in floats: 4 + 1e-8 rounds to 4, which the circle keeps; a point
        // farther out rounds above it.
        {"position past the edge by less than a float tells", {7, 5}, SPos(7.5f, 5.5001f), 1},
        {"position past the edge by a float", {7, 5}, SPos(7.5f, 5.5005f), 0},
        {"position across both axes, on the edge in floats", {6, 7}, SPos(6.70000267f, 7.09999800f), 1},
    };
    for (const SCase& c : aCases)
    {
        CPlacedApartObj* pObj = MakeObj<CPlacedApartObj>(MO_WALL, Ti(c.tposListed.x, c.tposListed.y), m_pPlayer1);
        pObj->m_posCalculated = c.posCalculated;
        EXPECT_EQ(c.cExpected, g_pMap->ForEachMapObjInCircle(&CountAll, nullptr, SPos(5.5f, 5.5f), 2.0f, 100))
            << c.pszName;
        pObj->SetTile(nullptr);
    }
}

// Collects the tiles of the objects a walk offers, in order; the object of the first visit
// moves another one to a tile that the walk has yet to reach.
struct SWalkLog
{
    std::vector<STilePos> atpos;
    CMapObj* pMover = nullptr;
    STilePos tposTo;

    static bool Log(CMapObj* pObj, void* pData)
    {
        SWalkLog* pLog = static_cast<SWalkLog*>(pData);
        pLog->atpos.push_back(pObj->GetTilePos());
        if (pLog->pMover)
            std::exchange(pLog->pMover, nullptr)->SetTile(pLog->tposTo.GetGameTile());
        return true;
    }
};

// The walk goes down each column in turn, skipping empty ground in whole words of tiles (two
// columns of this map share one): it offers the objects in that order, sees an object moved
// ahead of it during the walk, and forgets the tile an object left.
TEST_F(MapTest, RectangleWalksGoDownTheColumnsAndSeeWhatMovesAheadOfThem)
{
    MakeObj<CTestObj>(MO_WALL, Ti(3, 10), m_pPlayer1);
    MakeObj<CTestObj>(MO_WALL, Ti(3, 2), m_pPlayer1);
    MakeObj<CTestObj>(MO_WALL, Ti(4, 31), m_pPlayer1);
    MakeObj<CTestObj>(MO_WALL, Ti(4, 0), m_pPlayer1);
    CTestObj* pMover = MakeObj<CTestObj>(MO_WALL, Ti(9, 5), m_pPlayer1);

    SWalkLog log;
    log.pMover = pMover;
    log.tposTo = STilePos(3, 20);
    EXPECT_EQ(5, g_pMap->ForEachMapObjInRect(&SWalkLog::Log, &log, STileRect(0, 0, 31, 31), 100));
    const std::vector<STilePos> atposFirst = {{3, 2}, {3, 10}, {3, 20}, {4, 0}, {4, 31}};
    EXPECT_EQ(atposFirst, log.atpos);

    // Back where it was: the tile it left in between is empty again, and a walk in part of a column.
    pMover->SetTile(STilePos(9, 5).GetGameTile());
    SWalkLog again;
    EXPECT_EQ(3, g_pMap->ForEachMapObjInRect(&SWalkLog::Log, &again, STileRect(3, 3, 9, 31), 100));
    const std::vector<STilePos> atposSecond = {{3, 10}, {4, 31}, {9, 5}};
    EXPECT_EQ(atposSecond, again.atpos);
}

// What a visit does to the tiles further down the column shows in the rest of the walk as if
// each tile were looked at only when the walk reaches it: an object moved onto a tile whose bit
// a passed walk left set (the tile found empty when the walk reached its word), one taken off a
// tile ahead, one put beside another ahead.
TEST_F(MapTest, WalksSeeTheTilesAheadAsTheyAreWhenTheyReachThem)
{
    struct SCase
    {
        const char* pszName;
        STilePos tposMover;
        STilePos tposTo;
        bool bStaleAhead;
        std::vector<STilePos> atposExpected;
    };
    const SCase aCases[] = {
        {"onto a stale bit", {9, 5}, {3, 20}, true, {{3, 2}, {3, 10}, {3, 20}, {9, 6}}},
        {"off a tile ahead", {3, 10}, {2, 7}, false, {{3, 2}}},
        {"beside another ahead", {9, 5}, {3, 10}, false, {{3, 2}, {3, 10}, {3, 10}}},
    };
    for (const SCase& c : aCases)
    {
        std::vector<CTestObj*> apObjs = {MakeObj<CTestObj>(MO_WALL, Ti(3, 2), m_pPlayer1)};
        if (c.tposMover != STilePos(3, 10))
            apObjs.push_back(MakeObj<CTestObj>(MO_WALL, Ti(3, 10), m_pPlayer1));
        CTestObj* pMover = MakeObj<CTestObj>(MO_WALL, Ti(c.tposMover.x, c.tposMover.y), m_pPlayer1);
        apObjs.push_back(pMover);
        if (c.bStaleAhead)
        {
            // Its bit stays set when it leaves: a walk finds the tile empty only when it gets there.
            CTestObj* pGone = MakeObj<CTestObj>(MO_WALL, Ti(3, 20), m_pPlayer1);
            pGone->SetTile(STilePos(9, 6).GetGameTile());
            apObjs.push_back(pGone);
        }
        SWalkLog log;
        log.pMover = pMover;
        log.tposTo = c.tposTo;
        EXPECT_EQ(int(c.atposExpected.size()),
                  g_pMap->ForEachMapObjInRect(&SWalkLog::Log, &log, STileRect(0, 0, 31, 31), 100))
            << c.pszName;
        EXPECT_EQ(c.atposExpected, log.atpos) << c.pszName;
        for (CTestObj* pObj : apObjs)
            pObj->SetTile(nullptr);
    }
}

// A map whose columns of 96 tiles start anywhere in the words of bits: the rows of one column
// of a walk lie in one word, those of another straddle two.
class MapTest96 : public MapTest
{
protected:
    int MapSide() const override { return 96; }
};

// Whether a column's rows lie in one word or straddle two, the walk offers the objects of just
// the walked rows, down each column in turn.
TEST_F(MapTest96, RectangleWalksKeepTheirRowsWhereverTheColumnsStartInTheWords)
{
    // Column 0 holds bits 0 to 95, column 1 bits 96 to 191 (a word ends at bit 127), column 3
    // bits 288 to 383 (one ends at bit 319, row 31).
    const std::vector<STilePos> atposPlaced = {{0, 19}, {0, 20}, {0, 50}, {0, 51}, {1, 20}, {1, 31}, {1, 32},
                                               {1, 50}, {1, 51}, {2, 35}, {3, 19}, {3, 31}, {3, 32}, {3, 50}};
    for (const STilePos& tpos : atposPlaced)
        MakeObj<CTestObj>(MO_WALL, Ti(tpos.x, tpos.y), m_pPlayer1);

    SWalkLog log;
    EXPECT_EQ(10, g_pMap->ForEachMapObjInRect(&SWalkLog::Log, &log, STileRect(0, 20, 3, 50), 100));
    const std::vector<STilePos> atposExpected = {{0, 20}, {0, 50}, {1, 20}, {1, 31}, {1, 32},
                                                 {1, 50}, {2, 35}, {3, 31}, {3, 32}, {3, 50}};
    EXPECT_EQ(atposExpected, log.atpos);
}

TEST_F(MapTest, RandomOpenTileDrawsUntilItGivesUp)
{
    g_rng.SetSeed(7);
    CGameTile* pTile = g_pMap->FindRandomOpenTile(16.0f, 16.0f);
    ASSERT_NE(nullptr, pTile);
    EXPECT_TRUE(pTile->IsEmpty());

    for (int i = 0; i < g_cMapTileCount; ++i)
        MakeObj<CTestObj>(MO_UNIT, i, m_pPlayer1);
    EXPECT_EQ(nullptr, g_pMap->FindRandomOpenTile(16.0f, 16.0f));
}

TEST_F(MapTest, RoadInfluenceAddedAndRemovedLeavesNothing)
{
    CTestObj* pRoad = MakeObj<CTestObj>(MO_ROAD, Ti(2, 3), m_pPlayer1);
    g_pMap->AdjustRoadInfluence(pRoad, true);
    EXPECT_FLOAT_EQ(0.5f, g_pMap->GetRoadInfluence(Ti(2, 3)));
    EXPECT_FLOAT_EQ(0.4f, g_pMap->GetRoadInfluence(Ti(3, 3)));
    EXPECT_EQ(0.0f, g_pMap->GetRoadInfluence(Ti(7, 3)));
    g_pMap->AdjustRoadInfluence(pRoad, false);
    for (int i = 0; i < g_cMapTileCount; ++i)
        EXPECT_EQ(0.0f, g_pMap->GetRoadInfluence(i)) << i;
}

TEST_F(MapTest, SquareSearchKeepsTheNearestAccepted)
{
    auto accept = [](CGameTile* pTile) { return pTile->GetTilePos().x >= 12; };
    CGameTile* pTile = g_pMap->FindNearestTileInSquare(+accept, Ti(10, 10), 3);
    ASSERT_NE(nullptr, pTile);
    EXPECT_EQ(STilePos(12, 10), pTile->GetTilePos());
    EXPECT_EQ(nullptr, g_pMap->FindNearestTileInSquare(+accept, Ti(10, 10), 1));
}

// A map whose width is no power of two: a tile's occupancy bit is its own, asked alone or in a
// batch, at the corners and edges and inside alike.
class OddWidthMapTest : public CWorldFixture
{
protected:
    int MapSide() const override { return 37; }
};

TEST_F(OddWidthMapTest, EachTilesOccupancyBitIsItsOwn)
{
    for (const STilePos& tpos : {STilePos(0, 0), STilePos(36, 0), STilePos(0, 36), STilePos(36, 36),
                                 STilePos(18, 5), STilePos(5, 18), STilePos(1, 35)})
        MakeObj<CTestObj>(MO_WALL, Ti(tpos.x, tpos.y), m_pPlayer1);
    for (int y = 0; y < 37; ++y)
    {
        CGameTile* apRow[37];
        bool abMay[37];
        for (int x = 0; x < 37; ++x)
            apRow[x] = STilePos(x, y).GetGameTile();
        MayHoldObjects(apRow, 37, abMay);
        for (int x = 0; x < 37; ++x)
        {
            EXPECT_EQ(!apRow[x]->IsEmpty(), MayHoldObjects(apRow[x])) << x << ", " << y;
            EXPECT_EQ(!apRow[x]->IsEmpty(), abMay[x]) << x << ", " << y;
        }
    }
}

// Ending the map unlinks every marker still on its tiles, whichever word of occupancy bits and
// marker kinds they fall in: a word's first and last tile, the map's last tile (in its partial
// last word), a tile that also holds an object, and a tile whose kind bit went stale.
TEST_F(OddWidthMapTest, AnEndedMapUnlinksTheMarkersStillOnItsTiles)
{
    const int c_nLastTile = 37 * 37 - 1;
    const struct
    {
        int iTile;
        int nKind;
    } aPlaces[] = {{0, 0}, {63, 3}, {64, 3}, {127, 12}, {c_nLastTile, 5}, {c_nLastTile - 1, 0}, {40, 7}};
    MakeObj<CTestObj>(MO_WALL, STileIndex(40), m_pPlayer1);
    CMarker stale;
    stale.AddToTile(9, &g_pFirstTile[500]);
    stale.Remove();
    CMarker aMarkers[std::size(aPlaces)];
    for (size_t i = 0; i < std::size(aPlaces); ++i)
        aMarkers[i].AddToTile(aPlaces[i].nKind, &g_pFirstTile[aPlaces[i].iTile]);
    DestroyAllMapObjs();
    for (size_t i = 0; i < std::size(aPlaces); ++i)
        ASSERT_TRUE(aMarkers[i].IsLinked()) << aPlaces[i].iTile;

    DestroyMap();
    for (size_t i = 0; i < std::size(aPlaces); ++i)
        EXPECT_FALSE(aMarkers[i].IsLinked()) << aPlaces[i].iTile;
    CreateMap(Base::TVector2D<int>(37, 37));
    // The new map's lists start empty, those of the tiles that held markers included.
    for (int i = 0; i < g_cMapTileCount; ++i)
        for (int nKind = 0; nKind < c_cMarkerKinds; ++nKind)
            ASSERT_TRUE(g_pFirstTile[i].GetOwnMarkers(nKind).IsEmpty()) << i << " kind " << nKind;
}

// A marker's tile is found from its list, for every kind (the one the record holds and those outside
// it) and at the map's first, last and an inner tile; a marker asked of another kind, or unlinked,
// has none.
TEST_F(OddWidthMapTest, AMarkerOfEachKindFindsItsTile)
{
    for (const int iTile : {0, 37 * 37 - 1, 37 * 5 + 18})
    {
        CGameTile* pTile = &g_pFirstTile[iTile];
        CMarker aMarkers[c_cMarkerKinds];
        for (int nKind = 0; nKind < c_cMarkerKinds; ++nKind)
            aMarkers[nKind].AddToTile(nKind, pTile);
        for (int nKind = 0; nKind < c_cMarkerKinds; ++nKind)
        {
            EXPECT_EQ(&aMarkers[nKind], pTile->GetMarkers(nKind).GetFirst()) << iTile << " kind " << nKind;
            EXPECT_EQ(pTile, aMarkers[nKind].GetTile(nKind)) << iTile << " kind " << nKind;
            const int nOther = (nKind + 1) % c_cMarkerKinds;
            EXPECT_EQ(nullptr, aMarkers[nKind].GetTile(nOther)) << iTile << " kind " << nKind;
        }
        aMarkers[4].Remove();
        EXPECT_EQ(nullptr, aMarkers[4].GetTile(4)) << iTile;
    }
}

// Whether the sight altitudes of a rectangle changed since a count answers as the count of its last
// change does, for rectangles within one block of cells, across blocks, beside a change in the
// same block and reaching off the map; on a map whose last block row and column are partial.
TEST_F(OddWidthMapTest, SightAltitudeChangesInARectangleAnswerAsTheirLastCount)
{
    const uint64_t nStart = SightAltitudeChanges();
    for (const STilePos& tpos : {STilePos(3, 3), STilePos(20, 4), STilePos(36, 36), STilePos(15, 16),
                                 STilePos(33, 2), STilePos(3, 3)})
        tpos.GetGameTile()->SetSightAltitude(tpos.GetGameTile()->GetSightAltitude() + 1.0f);
    struct SRect
    {
        int xMin, yMin, xMax, yMax;
    };
    const SRect arc[] = {{0, 0, 7, 7},     {8, 8, 15, 15},    {10, 0, 15, 7},   {16, 0, 31, 15},
                         {14, 14, 17, 17}, {32, 32, 40, 40},  {-5, -5, 2, 2},   {24, 24, 31, 31},
                         {0, 0, 36, 36},   {-10, 30, 5, 50},  {40, 40, 50, 50}, {30, 0, 36, 3}};
    for (const SRect& rc : arc)
        for (uint64_t nSince = nStart - 1; nSince <= SightAltitudeChanges(); ++nSince)
            EXPECT_EQ(LastSightAltitudeChangeIn(rc.xMin, rc.yMin, rc.xMax, rc.yMax) > nSince,
                      SightAltitudeChangedIn(rc.xMin, rc.yMin, rc.xMax, rc.yMax, nSince))
                << rc.xMin << ", " << rc.yMin << " to " << rc.xMax << ", " << rc.yMax << " since " << nSince;
    EXPECT_FALSE(SightAltitudeChangedIn(8, 8, 15, 15, nStart)) << "a block changed beside the cells";
    EXPECT_TRUE(SightAltitudeChangedIn(14, 14, 17, 17, nStart + 3));
}

// The logged changes near a tile are those of the log since a count that lie within the reach along
// both axes, oldest first: at the reach's edges and just past them, at the map's edges (a reach off
// the map on either side), a tile changed twice; more than asked for, and a count the log no longer
// reaches back to, are told apart.
TEST_F(OddWidthMapTest, SightAltitudeChangesNearATileAreThoseOfTheLogWithinItsReach)
{
    const uint64_t nStart = SightAltitudeChanges();
    const STilePos atposChanged[] = {STilePos(10, 10), STilePos(15, 10), STilePos(16, 10), STilePos(5, 4),
                                     STilePos(4, 5),   STilePos(0, 0),   STilePos(36, 36), STilePos(10, 15),
                                     STilePos(10, 10), STilePos(36, 0),  STilePos(0, 36),  STilePos(5, 5),
                                     STilePos(12, 9)};
    for (const STilePos& tpos : atposChanged)
        tpos.GetGameTile()->SetSightAltitude(tpos.GetGameTile()->GetSightAltitude() + 1.0f);
    constexpr int c_nReach = 5;
    constexpr int c_cMax = int(std::size(atposChanged));
    for (const STilePos& tposCentre : {STilePos(10, 10), STilePos(2, 2), STilePos(34, 33), STilePos(20, 30)})
        for (uint64_t nSince = nStart; nSince <= SightAltitudeChanges(); ++nSince)
        {
            std::vector<STileIndex> aExpected;
            for (size_t k = size_t(nSince - nStart); k < std::size(atposChanged); ++k)
                if (std::abs(atposChanged[k].x - tposCentre.x) <= c_nReach &&
                    std::abs(atposChanged[k].y - tposCentre.y) <= c_nReach)
                    aExpected.emplace_back(atposChanged[k]);
            STileIndex ati[c_cMax];
            const int cNear =
                SightAltitudeChangesNear(nSince, tposCentre.x, tposCentre.y, c_nReach, ati, c_cMax);
            ASSERT_GE(cNear, 0);
            const std::vector<STileIndex> aNear(ati, ati + cNear);
            EXPECT_EQ(aExpected, aNear) << tposCentre.x << ", " << tposCentre.y << " since " << nSince;
        }
    // Six changes lie near (10, 10): too many for a list of five, not for one of six.
    STileIndex ati[6];
    EXPECT_EQ(-2, SightAltitudeChangesNear(nStart, 10, 10, c_nReach, ati, 5));
    EXPECT_EQ(6, SightAltitudeChangesNear(nStart, 10, 10, c_nReach, ati, 6));
    EXPECT_EQ(Ti(5, 5), ati[4]);
    EXPECT_EQ(Ti(12, 9), ati[5]);
    // A count yet to come, or one the log no longer reaches back to.
    EXPECT_EQ(-1, SightAltitudeChangesNear(SightAltitudeChanges() + 1, 10, 10, c_nReach, ati, 6));
    const uint64_t nBeforeMany = SightAltitudeChanges();
    for (int i = 0; i < 300; ++i)
        STilePos(30, 30).GetGameTile()->SetSightAltitude(float(i % 2));
    EXPECT_EQ(-1, SightAltitudeChangesNear(nBeforeMany, 10, 10, c_nReach, ati, 6));
    EXPECT_EQ(0, SightAltitudeChangesNear(SightAltitudeChanges() - 200, 10, 10, c_nReach, ati, 6));
}

} // namespace
