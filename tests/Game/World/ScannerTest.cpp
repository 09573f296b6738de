#include "Game/World/Scanner.h"
#include "WorldTestSupport.h"

#include <set>
#include <utility>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

class ScannerTest : public CWorldFixture
{
protected:
    void TearDown() override
    {
        DestroyScannerCircles();
        CWorldFixture::TearDown();
    }

    // The tiles holding a marker of the kind, with their marker counts.
    static std::multiset<int> Marked(int nKind)
    {
        std::multiset<int> ai;
        for (int i = 0; i < g_cMapTileCount; ++i)
            for (CMarker* p = g_pFirstTile[i].GetMarkers(nKind).GetFirst(); p; p = p->GetNext())
                ai.insert(i);
        return ai;
    }
};

class CCountingScanner : public CSimpleScanner
{
public:
    CCountingScanner() : CSimpleScanner(5, 77) {}
    void OnScanChanged() override { ++m_cChanges; }
    int m_cChanges = 0;
};

TEST_F(ScannerTest, RadiusOneCoversTheThreeByThreeSquare)
{
    CCountingScanner scanner;
    scanner.SetRange(1);
    scanner.SetCentreTile(Tile(10, 10));
    std::multiset<int> aiExpected;
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 11; ++x)
            aiExpected.insert(Ti(x, y).i);
    EXPECT_EQ(aiExpected, Marked(5));
    scanner.SetCentreTile(nullptr);
    EXPECT_TRUE(Marked(5).empty());
}

TEST_F(ScannerTest, MovesEndAsAFreshRegistration)
{
    CSimpleScanner fresh(6, 1);
    fresh.SetRange(4);
    for (const STilePos& tposTo : {STilePos(11, 11), STilePos(10, 12), STilePos(13, 12), STilePos(1, 1)})
    {
        CCountingScanner scanner;
        scanner.SetRange(4);
        scanner.SetCentreTile(Tile(10, 10));
        scanner.SetCentreTile(Tile(tposTo.x, tposTo.y));
        fresh.SetCentreTile(Tile(tposTo.x, tposTo.y));
        EXPECT_EQ(Marked(6), Marked(5)) << tposTo.x << "," << tposTo.y;
        EXPECT_EQ(2, scanner.m_cChanges);
        fresh.SetCentreTile(nullptr);
        scanner.SetCentreTile(nullptr);
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(ScannerTest, MarkersStayOnTheMapAndRangeChangesReplot)
{
    CCountingScanner scanner;
    scanner.SetRange(3);
    scanner.SetCentreTile(Tile(0, 0));
    for (int i : Marked(5))
        EXPECT_TRUE(STileIndex(i).IsOnMap());
    Base::TList<CGameTile> aTiles;
    scanner.CollectTiles(aTiles);
    EXPECT_EQ(int(Marked(5).size()), aTiles.Count());
    EXPECT_EQ(1, scanner.m_cChanges);
    scanner.SetRange(3);
    EXPECT_EQ(1, scanner.m_cChanges);
    scanner.SetRange(1);
    EXPECT_EQ(2, scanner.m_cChanges);
    EXPECT_EQ(4u, Marked(5).size());
    scanner.SetCentreTile(nullptr);
}

// The circle a scanner answers for is the set of tiles it marked, through steps, jumps, a cut at
// the map's edge and range changes.
TEST_F(ScannerTest, TheCircleHoldsExactlyTheMarkedTiles)
{
    CCountingScanner scanner;
    auto expectCircleIsMarks = [&](const char* pszWhere) {
        const std::multiset<int> aiMarked = Marked(5);
        for (int i = 0; i < g_cMapTileCount; ++i)
            EXPECT_EQ(aiMarked.count(i) == 1, scanner.CircleHolds(g_pFirstTile + i)) << pszWhere << " tile " << i;
    };
    scanner.SetRange(4);
    expectCircleIsMarks("unregistered");
    scanner.SetCentreTile(Tile(10, 10));
    expectCircleIsMarks("registered");
    scanner.SetCentreTile(Tile(11, 9));
    expectCircleIsMarks("a diagonal step");
    scanner.SetCentreTile(Tile(1, 0));
    expectCircleIsMarks("a jump to the edge");
    scanner.SetCentreTile(Tile(0, 0));
    expectCircleIsMarks("a step along the edge");
    scanner.SetRange(6);
    expectCircleIsMarks("a wider range");
    scanner.SetCentreTile(nullptr);
    expectCircleIsMarks("unregistered again");
}

// The circles are kept for the process while maps come and go: on a map of another width a
// circle wholly on the map still marks its own tiles, registered and after each kind of step.
TEST_F(ScannerTest, ACircleKeptFromAMapOfAnotherWidthMarksItsTilesOnTheNext)
{
    CCountingScanner scanner;
    scanner.SetRange(4);
    scanner.SetCentreTile(Tile(10, 10));
    scanner.SetCentreTile(Tile(11, 10));
    scanner.SetCentreTile(nullptr);
    ASSERT_TRUE(Marked(5).empty());
    DestroyMap();
    CreateMap(Base::TVector2D<int>(45, 38));
    auto expectCircleIsMarks = [&](const char* pszWhere) {
        const std::multiset<int> aiMarked = Marked(5);
        int cInCircle = 0;
        for (int i = 0; i < g_cMapTileCount; ++i)
        {
            const bool bHolds = scanner.CircleHolds(g_pFirstTile + i);
            cInCircle += bHolds ? 1 : 0;
            EXPECT_EQ(bHolds ? 1u : 0u, aiMarked.count(i)) << pszWhere << " tile " << i;
        }
        EXPECT_EQ(int(aiMarked.size()), cInCircle) << pszWhere;
    };
    scanner.SetCentreTile(Tile(20, 20));
    expectCircleIsMarks("registered");
    scanner.SetCentreTile(Tile(21, 20));
    expectCircleIsMarks("a step along a row");
    scanner.SetCentreTile(Tile(21, 21));
    expectCircleIsMarks("a step along a column");
    scanner.SetCentreTile(Tile(20, 22));
    expectCircleIsMarks("a diagonal step");
    scanner.SetCentreTile(nullptr);
    EXPECT_TRUE(Marked(5).empty());
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// Records the tiles whose markers change, in the order the scanner is told of them.
class CRecordingScanner : public CScanner
{
public:
    void AddMarkerToTile(CGameTile* pTile) override { m_aAdded.push_back(pTile->GetTilePos()); }
    void RemoveMarkerFromTile(CGameTile* pTile) override { m_aRemoved.push_back(pTile->GetTilePos()); }
    std::vector<STilePos> m_aAdded;
    std::vector<STilePos> m_aRemoved;
};

using TOffsetList = std::vector<std::pair<int, int>>;

TOffsetList OffsetsFrom(const std::vector<STilePos>& atpos, const STilePos& tposCentre)
{
    TOffsetList a;
    for (const STilePos& tpos : atpos)
        a.emplace_back(tpos.x - tposCentre.x, tpos.y - tposCentre.y);
    return a;
}

// The offsets of a with those that fall off the map around tposCentre left out.
TOffsetList OnMapAround(const TOffsetList& a, const STilePos& tposCentre)
{
    TOffsetList aOnMap;
    for (const auto& offset : a)
        if (STilePos(tposCentre.x + offset.first, tposCentre.y + offset.second).IsOnMap())
            aOnMap.push_back(offset);
    return aOnMap;
}

// A circle wholly on the map and one cut by the map's edge are told of their tiles in the same
// order, the cut one without its tiles off the map; radius 13 holds more tiles than one batch.
TEST_F(ScannerTest, ACircleCutByTheEdgeTellsItsTilesInTheWholeCirclesOrder)
{
    const STilePos tposInside(15, 15);
    const STilePos tposAtEdge(1, 1);
    for (int nRadius : {4, 13})
        for (int d = 0; d < Base::CTileDir::TD_COUNT; ++d)
        {
            const Base::TVector2D<int> step = Base::CTileDir(Base::CTileDir::TILE_DIR(d)).GetStep();
            TOffsetList aaAdded[2], aaRemoved[2];
            int i = 0;
            for (const STilePos& tpos : {tposInside, tposAtEdge})
            {
                CRecordingScanner scanner;
                scanner.SetRange(nRadius);
                scanner.SetCentreTile(Tile(tpos.x, tpos.y));
                scanner.SetCentreTile(Tile(tpos.x + step.x, tpos.y + step.y));
                aaAdded[i] = OffsetsFrom(scanner.m_aAdded, tpos);
                aaRemoved[i] = OffsetsFrom(scanner.m_aRemoved, tpos);
                scanner.SetCentreTile(nullptr);
                ++i;
            }
            EXPECT_EQ(OnMapAround(aaAdded[0], tposAtEdge), aaAdded[1]) << nRadius << " " << d;
            EXPECT_EQ(OnMapAround(aaRemoved[0], tposAtEdge), aaRemoved[1]) << nRadius << " " << d;
            EXPECT_GT(aaAdded[0].size(), aaAdded[1].size());
        }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// Records, while a step's markers leave, the tiles the scanner is told it lays next, and then
// the tiles it lays.
class CAheadRecordingScanner : public CScanner
{
public:
    void AddMarkerToTile(CGameTile* pTile) override { m_aAdded.push_back(pTile->GetTilePos()); }
    void RemoveMarkerFromTile(CGameTile*) override
    {
        CGameTile* const* apAhead = nullptr;
        const int cAhead = GetEnteringAhead(apAhead);
        m_aAhead.clear();
        for (int i = 0; i < cAhead; ++i)
            m_aAhead.push_back(apAhead[i]->GetTilePos());
        ++m_cRemoved;
    }
    std::vector<STilePos> m_aAdded;
    std::vector<STilePos> m_aAhead;
    int m_cRemoved = 0;
};

// A step's markers leave knowing the tiles the step lays next, those it then lays in that order,
// wholly on the map and cut by its edge; a registration and a jump tell none ahead.
TEST_F(ScannerTest, AStepsMarkersLeaveKnowingTheTilesItLaysNext)
{
    int cCompared = 0;
    for (const STilePos& tposFrom : {STilePos(15, 15), STilePos(1, 1), STilePos(3, 0)})
        for (int d = 0; d < Base::CTileDir::TD_COUNT; ++d)
        {
            const Base::TVector2D<int> step = Base::CTileDir(Base::CTileDir::TILE_DIR(d)).GetStep();
            const STilePos tposTo(tposFrom.x + step.x, tposFrom.y + step.y);
            if (!tposTo.IsOnMap())
                continue;
            CAheadRecordingScanner scanner;
            scanner.SetRange(5);
            scanner.SetCentreTile(Tile(tposFrom.x, tposFrom.y));
            scanner.m_aAdded.clear();
            scanner.SetCentreTile(Tile(tposTo.x, tposTo.y));
            // Near the edge a step may leave or lay no marker on the map: nothing to compare.
            if (scanner.m_cRemoved > 0 && !scanner.m_aAdded.empty())
            {
                EXPECT_EQ(scanner.m_aAdded, scanner.m_aAhead) << tposFrom.x << "," << tposFrom.y << " " << d;
                ++cCompared;
            }
            // A jump leaves all its markers with none known ahead.
            scanner.SetCentreTile(Tile(tposTo.x + 6, tposTo.y + 6));
            EXPECT_TRUE(scanner.m_aAhead.empty()) << tposFrom.x << "," << tposFrom.y << " " << d;
            scanner.SetCentreTile(nullptr);
        }
    // Every step from inside the map, and some at the edge.
    EXPECT_GT(cCompared, Base::CTileDir::TD_COUNT);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(ScannerTest, RemovingAMarkerThatIsNotThereIsReported)
{
    CSimpleScanner scanner(7, 3);
    scanner.RemoveMarkerFromTile(Tile(2, 2));
    EXPECT_TRUE(m_asserts.Saw("!\"couldn't find marker\""));
}

class CTestTracker : public CTracker
{
public:
    void OnObjectEnteredRange(CMapObj*) override { ++m_cEntered; }
    void OnObjectLeftRange(CMapObj*) override { ++m_cLeft; }
    int m_cEntered = 0;
    int m_cLeft = 0;
};

TEST_F(ScannerTest, TrackersHearOfObjectsAlreadyInRange)
{
    MakeObj<CTestObj>(MO_UNIT, Ti(11, 10), m_pPlayer1);
    MakeObj<CTestObj>(MO_UNIT, Ti(20, 10), m_pPlayer1);
    CTestTracker tracker;
    tracker.SetRange(2);
    tracker.SetCentreTile(Tile(10, 10));
    EXPECT_EQ(1, tracker.m_cEntered);
    tracker.SetCentreTile(Tile(16, 10)); // out of range of the first object
    EXPECT_EQ(1, tracker.m_cLeft);
    tracker.SetCentreTile(nullptr);
    EXPECT_TRUE(Marked(9).empty());
}

TEST_F(ScannerTest, ATrackerBackOnATileFoundWithoutTrackersHearsOfObjectsEnteringIt)
{
    CTestObj* pObj = MakeObj<CTestObj>(MO_UNIT, Ti(30, 30), m_pPlayer1);
    CTestTracker tracker;
    tracker.SetRange(2);
    tracker.SetCentreTile(Tile(10, 10));
    tracker.SetCentreTile(Tile(20, 10));
    // The tile's trackers are asked for and none is found; then the tracker comes back.
    pObj->SetTile(Tile(11, 10));
    pObj->SetTile(Tile(30, 30));
    EXPECT_EQ(0, tracker.m_cEntered);
    tracker.SetCentreTile(Tile(10, 10));
    pObj->SetTile(Tile(11, 10));
    EXPECT_EQ(1, tracker.m_cEntered);
    pObj->SetTile(Tile(30, 30));
    EXPECT_EQ(1, tracker.m_cLeft);
    tracker.SetCentreTile(nullptr);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(ScannerTest, DetectorsMarkEachTileOncePerTeam)
{
    CTestObj* pUnit = MakeObj<CTestObj>(MO_UNIT, Ti(10, 10), m_pPlayer1);
    CDetector detector(pUnit);
    detector.SetRange(2);
    detector.SetCentreTile(Tile(10, 10));
    EXPECT_TRUE(Tile(11, 11)->IsDetected(m_pTeam1));
    EXPECT_FALSE(Tile(11, 11)->IsDetected(m_pTeam2));
    EXPECT_FALSE(Tile(20, 20)->IsDetected(m_pTeam1));
}

} // namespace
