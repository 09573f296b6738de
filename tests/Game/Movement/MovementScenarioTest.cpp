// Headless movement on a flat 96 x 96 map: arrival times, bouncing off a tile taken at the last
// moment, group moves, the same checksums on a second run, and moves that survive save and load.
#include "MoveTestSupport.h"

#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace Game;
using MoveTest::CMoveFixture;

namespace
{

class MovementScenarioTest : public CMoveFixture
{
protected:
    // Runs until the unit is idle; the tick at which it was, or -1.
    int TicksToIdle(CUnit* pUnit, int cMaxTicks)
    {
        const int tickStart = Now();
        RunUntilIdle({pUnit}, cMaxTicks);
        return pUnit->GetPropeller()->IsIdle() ? Now() - tickStart : -1;
    }

    std::vector<CUnit*> MakeGroup()
    {
        return {MakeUnit(10, 10), MakeUnit(11, 10), MakeUnit(10, 11), MakeUnit(11, 11), MakeUnit(12, 10)};
    }

    static void MoveGroup(const std::vector<CUnit*>& aUnits, int x, int y)
    {
        for (size_t k = 0; k < aUnits.size(); ++k)
            Move(aUnits[k], x, y, 0.75f + 0.5f * float(k));
    }

    // The tiles holding a trajectory marker of the unit, once for each marker.
    static std::vector<STilePos> TrajectoryTilesOf(const CUnit* pUnit)
    {
        std::vector<STilePos> aTiles;
        for (int i = 0; i < g_cMapTileCount; ++i)
            for (CMarker* p = STileIndex(i).GetTile()->GetMarkers(c_nTrajectoryMarkerKind).GetFirst(); p;
                 p = p->GetNext())
                if (static_cast<CEngineTrajectory*>(p)->GetUnit() == pUnit)
                    aTiles.push_back(STilePos(STileIndex(i)));
        return aTiles;
    }
};

TEST_F(MovementScenarioTest, UnitArrivesWithinTheExpectedTicks)
{
    struct SCase
    {
        int xTo, yTo;
        int nMinTicks, nMaxTicks;
    };
    // 20 straight tiles at 0.03 tiles per tick take at least 667 ticks; starting and stopping add
    // a little, a diagonal move of 14 steps covers 19.8 tiles.
    const SCase aCases[] = {{30, 10, 667, 700}, {24, 24, 660, 700}, {11, 10, 30, 70}};
    for (const SCase& c : aCases)
    {
        CUnit* pUnit = MakeUnit(10, 10);
        Move(pUnit, c.xTo, c.yTo);
        EXPECT_TRUE(pUnit->GetPropeller()->IsMoving());
        const int ticks = TicksToIdle(pUnit, 2000);
        EXPECT_GE(ticks, c.nMinTicks) << c.xTo << "," << c.yTo;
        EXPECT_LE(ticks, c.nMaxTicks) << c.xTo << "," << c.yTo;
        EXPECT_EQ(pUnit->GetTilePos(), STilePos(c.xTo, c.yTo));
        EXPECT_FALSE(pUnit->IsMovingFlag());
        pUnit->Destroy();
        CGameObj::FlushGarbage();
    }
    for (int i = 0; i < g_cMapTileCount; ++i)
        ASSERT_EQ(STileIndex(i).GetTile()->GetPlannedPathCount(), 0) << "reservations left at tile " << i;
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(MovementScenarioTest, MoveToOwnTileEndsAtOnceAndLingers)
{
    CUnit* pUnit = MakeUnit(20, 20);
    SMoveParams request(Ti(20, 20), 0.0f);
    request.ticksLinger = 40;
    pUnit->MoveToPos(request, true);
    Advance(2);
    EXPECT_TRUE(SawLine(u"Was given a move to where we already are."));
    ASSERT_NE(pUnit->GetWorker().GetCurrentTask(), nullptr);
    EXPECT_EQ(pUnit->GetWorker().GetCurrentTask()->GetKind(), TK_DELAY);
    Advance(40);
    EXPECT_TRUE(pUnit->GetPropeller()->IsIdle());
}

TEST_F(MovementScenarioTest, TileBlockedAtTheLastMomentMakesTheUnitBounceAndRetry)
{
    CUnit* pUnit = MakeUnit(10, 10);
    Move(pUnit, 16, 10);
    MoveTest::CBlocker* pBlocker = nullptr;
    int tickBlocked = -1;
    for (int t = 0; t < 3000 && !pUnit->GetPropeller()->IsIdle(); ++t)
    {
        Advance(1);
        if (!pBlocker && pUnit->GetTilePos() == STilePos(15, 10))
        {
            pBlocker =
                WorldTest::MakeObj<MoveTest::CBlocker>(MO_GFX_STRUCTURE_SMALL, Ti(16, 10), m_pNeutralPlayer);
            tickBlocked = Now();
        }
        if (pBlocker && Now() == tickBlocked + 200)
        {
            // The unit waits on its tile meanwhile and has not given up.
            EXPECT_EQ(pUnit->GetTilePos(), STilePos(15, 10));
            EXPECT_TRUE(pUnit->GetPropeller()->IsMoving());
            pBlocker->Destroy();
        }
    }
    ASSERT_NE(tickBlocked, -1);
    EXPECT_TRUE(SawLine(u"(Unit will appear to bounce off tile edge)"));
    EXPECT_EQ(pUnit->GetTilePos(), STilePos(16, 10));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(MovementScenarioTest, WalledInDestinationEndsBesideTheWall)
{
    CUnit* pUnit = MakeUnit(10, 10);
    for (int y = 28; y <= 32; ++y)
        for (int x = 28; x <= 32; ++x)
            if (x == 28 || x == 32 || y == 28 || y == 32 || (x == 30 && y == 30))
                WorldTest::MakeObj<MoveTest::CBlocker>(MO_GFX_STRUCTURE_SMALL, Ti(x, y), m_pNeutralPlayer);
    Move(pUnit, 30, 30);
    RunUntilIdle({pUnit}, 5000);
    EXPECT_TRUE(pUnit->GetPropeller()->IsIdle());
    EXPECT_TRUE(SawLine(u"(not ideal dest)"));
    const STilePos tpos = pUnit->GetTilePos();
    EXPECT_TRUE(tpos.x == 27 || tpos.y == 27) << tpos.x << "," << tpos.y;
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(MovementScenarioTest, WarpGateAtTheDestinationShortensThePath)
{
    CUnit* pUnit = MakeUnit(10, 10);
    WorldTest::MakeObj<WorldTest::CTestObj>(MO_WARP_GATE, Ti(16, 10), m_pNeutralPlayer);
    Move(pUnit, 16, 10);
    RunUntilIdle({pUnit}, 2000);
    EXPECT_TRUE(SawLine(u"(not ideal dest)"));
    EXPECT_EQ(pUnit->GetTilePos(), STilePos(15, 10));
}

// A blocking structure; the move code only asks whether the cast exists.
class CStructureBlocker : public MoveTest::CBlocker
{
public:
    CStructure* CastToStructure() override { return reinterpret_cast<CStructure*>(this); }
};

TEST_F(MovementScenarioTest, UnitStuckInsideAStructureIsPutOnTheNearestEmptyTile)
{
    CUnit* pUnit = MakeUnit(20, 20);
    WorldTest::MakeObj<CStructureBlocker>(MO_GFX_STRUCTURE_SMALL, Ti(20, 20), m_pNeutralPlayer);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
                WorldTest::MakeObj<CStructureBlocker>(MO_GFX_STRUCTURE_SMALL, Ti(20 + dx, 20 + dy),
                                                      m_pNeutralPlayer);
    Move(pUnit, 40, 30);
    RunUntilIdle({pUnit}, 5000);
    EXPECT_TRUE(SawLine(u"Teleporting unit that is stuck inside a structure..."));
    EXPECT_EQ(pUnit->GetTilePos(), STilePos(40, 30));
}

TEST_F(MovementScenarioTest, MoveEndingOnAnOccupiedTileWalksOffItFromTheTileBehind)
{
    // The unit walks north to (20, 20); in the occupied case, once it stands there, blockers take
    // that tile and the one behind it, (20, 21). It then walks, a tile at a time, to a free tile
    // next to the one behind it.
    for (const bool bOccupied : {false, true})
    {
        CUnit* pUnit = MakeUnit(20, 24);
        std::vector<MoveTest::CBlocker*> aBlockers;
        Move(pUnit, 20, 20);
        STilePos tposLast = pUnit->GetTilePos();
        bool bJumped = false;
        for (int t = 0; t < 1000; ++t)
        {
            Advance(1);
            const STilePos tpos = pUnit->GetTilePos();
            bJumped = bJumped || std::abs(tpos.x - tposLast.x) > 1 || std::abs(tpos.y - tposLast.y) > 1;
            tposLast = tpos;
            if (bOccupied && aBlockers.empty() && tpos == STilePos(20, 20))
                for (const STilePos tposBlocked : {STilePos(20, 20), STilePos(20, 21)})
                    aBlockers.push_back(WorldTest::MakeObj<MoveTest::CBlocker>(
                        MO_GFX_STRUCTURE_SMALL, STileIndex(tposBlocked), m_pNeutralPlayer));
        }
        const STilePos tpos = pUnit->GetTilePos();
        EXPECT_FALSE(bJumped) << bOccupied;
        if (!bOccupied)
            EXPECT_EQ(tpos, STilePos(20, 20));
        else
        {
            EXPECT_FALSE(pUnit->GetTile()->IsOccupiedForObj(pUnit));
            EXPECT_LE(std::abs(tpos.x - 20), 1);
            EXPECT_LE(std::abs(tpos.y - 21), 1);
        }
        for (MoveTest::CBlocker* pBlocker : aBlockers)
            pBlocker->Destroy();
        pUnit->Destroy();
        Advance(1);
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A structure that units may cross.
class CPassableStructure : public WorldTest::CTestObj
{
public:
    CStructure* CastToStructure() override { return reinterpret_cast<CStructure*>(this); }
};

TEST_F(MovementScenarioTest, MoveToAStructureArrivesAtTheTileOfAnExtension)
{
    // Without extensions the unit walks onto the structure's own tile; an extension on the tile
    // before it ends the move there.
    const MO_TYPE type = MO_TYPE(30);
    SStructureBalance* pBalance = g_balance.FindStructure(type);
    ASSERT_NE(nullptr, pBalance);
    const Base::TStack<SExtensionLayout> aSaved = pBalance->m_aExtensionLayout;
    struct SCase
    {
        bool bExtension;
        int xExpected;
    };
    for (const SCase& c : {SCase{false, 40}, SCase{true, 39}})
    {
        pBalance->m_aExtensionLayout.RemoveAll();
        if (c.bExtension)
            pBalance->m_aExtensionLayout.Add(SExtensionLayout{-1, 0, 0.5f});
        CPassableStructure* pStructure =
            WorldTest::MakeObj<CPassableStructure>(type, Ti(40, 10), m_pNeutralPlayer);
        CUnit* pUnit = MakeUnit(30, 10);
        pUnit->MoveToPos(SMoveParams(pStructure, 0.5f, false), true);
        RunUntilIdle({pUnit}, 2000);
        EXPECT_EQ(pUnit->GetTilePos(), STilePos(c.xExpected, 10)) << c.bExtension;
        pUnit->Destroy();
        pStructure->Destroy();
        Advance(1);
    }
    pBalance->m_aExtensionLayout = aSaved;
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(MovementScenarioTest, MoveToAMovingUnitChasesItWithoutStopping)
{
    CUnit* pTarget = MakeUnit(30, 30);
    CUnit* pChaser = MakeUnit(20, 30);
    Move(pTarget, 70, 30);
    Advance(100);
    pChaser->MoveToPos(SMoveParams(pTarget, 1.5f, false), true);
    RunUntilIdle({pTarget, pChaser}, 4000);
    EXPECT_TRUE(pTarget->GetPropeller()->IsIdle());
    EXPECT_TRUE(pChaser->GetPropeller()->IsIdle());
    EXPECT_EQ(pTarget->GetTilePos(), STilePos(70, 30));
    // The chaser goes from one follow position to the next without stopping; its last leg ends
    // where the target was heading when the target came to a stop.
    // The unit's description: its (unnamed) design, its number in hex, its tile and its owner.
    EXPECT_TRUE(SawLine(u"Preparing transition to next moveto for  ( 2 at ("));
    EXPECT_GE(pChaser->GetTilePos().x, 58);
    EXPECT_LE(STilePos::DistSquared(pChaser->GetTilePos(), pTarget->GetTilePos()), 12.0f * 12.0f);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(MovementScenarioTest, GroupMoveArrivesSpreadAroundTheTarget)
{
    std::vector<CUnit*> aUnits = MakeGroup();
    MoveGroup(aUnits, 60, 50);
    RunUntilIdle(aUnits, 6000);
    EXPECT_TRUE(SawLine(u"Using highlevel pathing"));
    for (size_t k = 0; k < aUnits.size(); ++k)
    {
        EXPECT_TRUE(aUnits[k]->GetPropeller()->IsIdle()) << k;
        const float fTolerance = 0.75f + 0.5f * float(k);
        EXPECT_LE(STilePos::DistSquared(aUnits[k]->GetTilePos(), STilePos(60, 50)),
                  fTolerance * fTolerance + 0.01f)
            << k;
        for (size_t j = 0; j < k; ++j)
            EXPECT_NE(aUnits[k]->GetTilePos(), aUnits[j]->GetTilePos()) << k << " and " << j;
    }
    for (int i = 0; i < g_cMapTileCount; ++i)
        ASSERT_EQ(STileIndex(i).GetTile()->GetPlannedPathCount(), 0) << "reservations left at tile " << i;
    for (int i = 0; i < g_cMapTileCount; ++i)
        ASSERT_TRUE(STileIndex(i).GetTile()->GetMarkers(c_nTrajectoryMarkerKind).IsEmpty())
            << "trajectory left at " << i;
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(MovementScenarioTest, AMovingUnitMarksOnlyTheTilesAheadOfItAndNothingOnceDestroyed)
{
    CUnit* pUnit = MakeUnit(10, 10);
    Move(pUnit, 30, 12);
    size_t cMostMarkers = 0;
    for (int t = 0; t < 300; ++t)
    {
        Advance(1);
        const std::vector<STilePos> aTiles = TrajectoryTilesOf(pUnit);
        cMostMarkers = std::max(cMostMarkers, aTiles.size());
        ASSERT_LE(aTiles.size(), 3u) << "tick " << t;
        for (size_t k = 0; k < aTiles.size(); ++k)
        {
            EXPECT_LE(STilePos::DistSquared(aTiles[k], pUnit->GetTilePos()), 8.0f) << "tick " << t;
            for (size_t j = 0; j < k; ++j)
                EXPECT_NE(aTiles[k], aTiles[j]) << "tick " << t;
        }
    }
    // In mid-move, the unit's tile and the two ahead are marked.
    EXPECT_EQ(cMostMarkers, 3u);
    ASSERT_TRUE(pUnit->GetPropeller()->IsMoving());
    pUnit->Destroy();
    CGameObj::FlushGarbage();
    Advance(2);
    for (int i = 0; i < g_cMapTileCount; ++i)
        ASSERT_TRUE(STileIndex(i).GetTile()->GetMarkers(c_nTrajectoryMarkerKind).IsEmpty())
            << "trajectory left at " << i;
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A path reserves a share of every tile of each path tile's 3x3 window (on the map) and one more
// of the path tile itself; each tile left behind gives its own share back and arrival the rest.
TEST_F(MovementScenarioTest, APathReservesItsWindowsAndAStepGivesOneShareBack)
{
    struct SCase
    {
        int xFrom, yFrom, xTo, yTo;
    };
    // Straight, diagonal, a bend, and from the map's edge, where windows reach off the map (a
    // move stops short of the edge itself).
    const SCase aCases[] = {{10, 10, 30, 10}, {10, 10, 25, 25}, {10, 10, 30, 16}, {0, 5, 0, 30}, {95, 90, 70, 95}};
    for (const SCase& c : aCases)
    {
        CUnit* pUnit = MakeUnit(c.xFrom, c.yFrom);
        Move(pUnit, c.xTo, c.yTo);
        const CMoveTask* pMove = nullptr;
        for (int t = 0; t < 50 && !pMove; ++t)
        {
            Advance(1);
            pMove = pUnit->GetPropeller()->AsMoveEngine()->GetCurrentMoveTask();
        }
        ASSERT_NE(pMove, nullptr) << c.xTo << "," << c.yTo;
        const TTilePath& aPath = pMove->GetPath();
        ASSERT_GT(aPath.Count(), 2);
        std::vector<int> acExpected(size_t(g_cMapTileCount), 0);
        for (int i = 0; i < aPath.Count(); ++i)
        {
            const STilePos tpos(aPath[i].x, aPath[i].y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (STilePos(tpos.x + dx, tpos.y + dy).IsOnMap())
                        ++acExpected[size_t(STilePos(tpos.x + dx, tpos.y + dy).TileIndex())];
            ++acExpected[size_t(tpos.TileIndex())];
        }
        const auto TotalShares = []
        {
            int n = 0;
            for (int i = 0; i < g_cMapTileCount; ++i)
                n += STileIndex(i).GetTile()->GetPlannedPathCount();
            return n;
        };
        const int cTilesLeftAtStart = pMove->GetTilesLeft();
        for (int i = 0; i < g_cMapTileCount; ++i)
            ASSERT_EQ(STileIndex(i).GetTile()->GetPlannedPathCount(), acExpected[size_t(i)])
                << "tile " << i << " of the move to " << c.xTo << "," << c.yTo;
        const int cAtStart = TotalShares();
        // Mid-move, one share fewer for every tile left behind (the first step leaves none behind yet).
        for (int t = 0; t < 2000 && pMove == pUnit->GetPropeller()->AsMoveEngine()->GetCurrentMoveTask() &&
                        pMove->GetTilesLeft() > cTilesLeftAtStart / 2;
             ++t)
            Advance(1);
        ASSERT_EQ(pMove, pUnit->GetPropeller()->AsMoveEngine()->GetCurrentMoveTask());
        EXPECT_EQ(TotalShares(), cAtStart - (cTilesLeftAtStart - pMove->GetTilesLeft() - 1))
            << c.xTo << "," << c.yTo;
        RunUntilIdle({pUnit}, 3000);
        EXPECT_TRUE(pUnit->GetPropeller()->IsIdle()) << c.xTo << "," << c.yTo;
        EXPECT_EQ(TotalShares(), 0) << c.xTo << "," << c.yTo;
        pUnit->Destroy();
        CGameObj::FlushGarbage();
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(MovementScenarioTest, SameScenarioTwiceGivesTheSameChecksumEveryTick)
{
    auto run = [this]()
    {
        std::vector<CUnit*> aUnits = MakeGroup();
        MoveGroup(aUnits, 40, 60);
        std::vector<int> aSums = RunUntilIdle(aUnits, 6000);
        DestroyAllMapObjs();
        return aSums;
    };
    const std::vector<int> aFirst = run();
    TearDown();
    SetUp();
    const std::vector<int> aSecond = run();
    ASSERT_GT(aFirst.size(), 100u);
    EXPECT_EQ(aFirst, aSecond);
    // In the test report, so that builds of other types can be compared.
    RecordProperty("Ticks", int(aFirst.size()));
    RecordProperty("FinalChecksum", aFirst.back());
}

// A game saved with its units in mid-move loads in a fresh game and plays on the same way each
// time it is loaded; the units still reach their destinations.
TEST_F(MovementScenarioTest, UnitsSavedInMidMoveLoadAndPlayOnAlike)
{
    std::vector<CUnit*> aUnits = MakeGroup();
    MoveGroup(aUnits, 50, 30);
    Advance(300);
    Base::CDualOutBuffer save(256);
    save.PutUChar(uint8_t(aUnits.size()));
    for (CUnit* pUnit : aUnits)
    {
        ASSERT_TRUE(pUnit->GetPropeller()->IsMoving());
        pUnit->GetTileIndex().Save(save);
        pUnit->SaveMovement(save);
    }

    auto load = [this, &save]()
    {
        TearDown();
        SetUp();
        Base::CDualInBuffer in(save);
        std::vector<CUnit*> aLoaded;
        const int cUnits = in.GetUChar();
        for (int i = 0; i < cUnits; ++i)
        {
            const STileIndex ti(in);
            CUnit* pUnit = CUnit::Create(&m_design, SCreateParams(MO_UNIT, ti, m_pPlayer1));
            pUnit->LoadMovement(in);
            aLoaded.push_back(pUnit);
        }
        EXPECT_EQ(in.GetBytesLeft(), 0);
        CWorker::FinishLoadedWorkers();
        std::vector<int> aSums = RunUntilIdle(aLoaded, 6000);
        for (CUnit* pUnit : aLoaded)
        {
            EXPECT_TRUE(pUnit->GetPropeller()->IsIdle());
            EXPECT_LE(STilePos::DistSquared(pUnit->GetTilePos(), STilePos(50, 30)), 3.0f * 3.0f);
        }
        return aSums;
    };
    const std::vector<int> aFirst = load();
    const std::vector<int> aSecond = load();
    ASSERT_GT(aFirst.size(), 100u);
    EXPECT_EQ(aFirst, aSecond);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

} // namespace
