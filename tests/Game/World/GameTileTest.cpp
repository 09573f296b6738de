/*
 * Checks which objects a tile lets in or keeps out, and what else a tile answers about itself:
 * steepness, lone pipes, detection by teams and room for large placements. The objects are test
 * blockers whose flags decide whether they count as units, fly or are on their way. A blocker made
 * without a tile serves as the mover that is asked about; one made on a tile is the obstacle.
 * Whether an object is moving reaches the tile code through a global function pointer, which the
 * fixture sets and clears.
 */
#include "WorldTestSupport.h"

#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

// A mover or an obstacle: blocks every mover, may be a unit, airborne or on its way.
class CBlocker : public CTestObj
{
public:
    bool m_bUnit = false;
    bool m_bAirborne = false;
    // Read by IsMovingBlocker and not by an override, so it has an effect only while the fixture's
    // hook is set.
    bool m_bMoving = false;

    bool IsBlockingFor(const CMapObj*) const override { return true; }
    bool MayBlockMovers() const override { return true; }
    bool IsAirborne() const override { return m_bAirborne; }
    const CUnit* CastToUnit() const override
    {
        return m_bUnit ? reinterpret_cast<const CUnit*>(this) : nullptr;
    }
    CUnit* CastToUnit() override { return m_bUnit ? reinterpret_cast<CUnit*>(this) : nullptr; }
};

bool IsMovingBlocker(const CMapObj* pObj)
{
    // Objects of other classes give null here and count as standing still.
    const CBlocker* pBlocker = dynamic_cast<const CBlocker*>(pObj);
    return pBlocker && pBlocker->m_bMoving;
}

class GameTileTest : public CWorldFixture
{
protected:
    void SetUp() override
    {
        CWorldFixture::SetUp();
        g_pfnIsMovingToDestination = &IsMovingBlocker;
    }
    void TearDown() override
    {
        g_pfnIsMovingToDestination = nullptr;
        CWorldFixture::TearDown();
    }

    CBlocker* Make(MO_TYPE type, int x, int y, CPlayer* pPlayer, bool bUnit, bool bAirborne = false)
    {
        // Made off the map first, so that the flags are already set when the tile receives the
        // object. A negative x leaves it there.
        CBlocker* p = MakeObj<CBlocker>(type, -1, pPlayer);
        p->m_bUnit = bUnit;
        p->m_bAirborne = bAirborne;
        if (x >= 0)
            p->SetTile(Tile(x, y));
        return p;
    }
};

TEST_F(GameTileTest, SteepTilesBlockGroundMoversUnlessARoadCrossesThem)
{
    CBlocker* pGround = Make(MO_UNIT, -1, -1, m_pPlayer1, true);
    CBlocker* pAir = Make(MO_UNIT, -1, -1, m_pPlayer1, true, true);
    CGameTile* pTile = Tile(4, 4);
    // At a flatness of 0.5 the tile counts as steep, which stops the ground mover but not the one
    // in the air.
    pTile->SetFlatness(0.5f);
    EXPECT_TRUE(pTile->IsSteep());
    EXPECT_TRUE(pTile->IsOccupiedForObj(pGround));
    EXPECT_FALSE(pTile->IsOccupiedForObj(pAir));
    EXPECT_FALSE(pTile->CanBeEnteredBy(pGround));
    EXPECT_TRUE(pTile->CanBeEnteredBy(pAir));
    EXPECT_FALSE(pTile->IsBlockedByAny(pGround)); // the form without steepness
    pTile->SetTileFlag(TF_ROAD);
    EXPECT_FALSE(pTile->IsSteep());
    EXPECT_FALSE(pTile->IsOccupiedForObj(pGround));
    // The flag is already set, and setting it a second time trips the assertion checked below.
    pTile->SetTileFlag(TF_ROAD);
    EXPECT_TRUE(m_asserts.Saw("!CheckTileFlag(tileflag)"));
}

TEST_F(GameTileTest, WhoHoldsATileAgainstWhom)
{
    CBlocker* pGround = Make(MO_UNIT, -1, -1, m_pPlayer1, true);
    CBlocker* pAir = Make(MO_UNIT, -1, -1, m_pPlayer1, true, true);

    CBlocker* pStanding = Make(MO_UNIT, 2, 2, m_pPlayer2, true);
    EXPECT_TRUE(Tile(2, 2)->IsOccupiedForObj(pGround));
    EXPECT_FALSE(Tile(2, 2)->IsOccupiedForObj(pAir));   // another level
    EXPECT_FALSE(Tile(2, 2)->IsBlockedForObj(pGround)); // units are not structures
    // The same unit, now on its way, no longer occupies the tile for others, although it has not
    // left it.
    pStanding->m_bMoving = true;
    EXPECT_FALSE(Tile(2, 2)->IsOccupiedForObj(pGround)); // on its way
    EXPECT_FALSE(Tile(2, 2)->CanBeEnteredBy(pGround));   // but still there for the entry test

    Make(MO_UNIT, 3, 2, m_pPlayer2, true, true);
    EXPECT_FALSE(Tile(3, 2)->IsOccupiedForObj(pGround));
    EXPECT_TRUE(Tile(3, 2)->IsOccupiedForObj(pAir));

    // The gate's owner is also the ground mover's player, so it lets that mover through and holds
    // the other team's unit.
    Make(MO_GATE, 5, 2, m_pPlayer1, false);
    EXPECT_FALSE(Tile(5, 2)->IsOccupiedForObj(pGround)); // its own team's gate
    EXPECT_FALSE(Tile(5, 2)->IsBlockedForObj(pGround));
    CBlocker* pEnemy = Make(MO_UNIT, -1, -1, m_pPlayer2, true);
    EXPECT_TRUE(Tile(5, 2)->IsOccupiedForObj(pEnemy));
    EXPECT_TRUE(Tile(5, 2)->IsBlockedForObj(pEnemy));
    EXPECT_FALSE(Tile(5, 2)->IsBlockedForObj(pAir)); // structures do not block the air

    // A mover does not count as an obstacle to itself, but it cannot enter the tile it stands on.
    pGround->SetTile(Tile(7, 7));
    EXPECT_FALSE(Tile(7, 7)->CanBeEnteredBy(pGround)); // already there
    EXPECT_FALSE(Tile(7, 7)->IsOccupiedForObj(pGround));
}

TEST_F(GameTileTest, ObjectQueriesAndLonePipes)
{
    Make(MO_PIPE, 6, 6, m_pPlayer1, false);
    EXPECT_TRUE(Tile(6, 6)->IsLonePipe());
    // A pipe is lone only while nothing else shares its tile, and a road alone on a tile is no
    // lone pipe.
    Make(MO_UNIT, 6, 6, m_pPlayer1, true);
    EXPECT_FALSE(Tile(6, 6)->IsLonePipe());
    Make(MO_ROAD, 8, 6, m_pPlayer1, false);
    EXPECT_FALSE(Tile(8, 6)->IsLonePipe());
    EXPECT_NE(nullptr, Tile(6, 6)->GetGameMapObj(MO_PIPE, false));
    EXPECT_EQ(nullptr, Tile(6, 6)->GetGameMapObj(MO_WALL, false));

    // A member predicate with its argument, through the adapter of the nearest-tile search.
    CBlocker* pMover = Make(MO_UNIT, -1, -1, m_pPlayer1, true);
    // Packs the member function and its argument into one struct, which the search hands back to
    // the adapter through an untyped pointer for each tile tested.
    STilePredicateWithArg<bool, const CMapObj*> call{&CGameTile::IsOccupiedForObj, pMover};
    CGameTile* pFound =
        g_pMap->FindNearestGameTile(&InvokeTilePredicateWithArg<bool, const CMapObj*>, &call, Ti(10, 10), 5);
    // Two tiles are occupied: (8, 6) is about 4.5 from (10, 10) and (6, 6) about 5.7, so the
    // road's tile is found.
    ASSERT_NE(nullptr, pFound);
    EXPECT_EQ(STilePos(8, 6), pFound->GetTilePos());
}

TEST_F(GameTileTest, DetectionBitsAreKeptForEveryTeamIndex)
{
    // More teams than a 32-bit mask has bits: each still has a bit of its own.
    std::vector<CTeam*> apTeams;
    // Adds teams until 34 exist, the neutral one included, so the last has index 33.
    while (g_aTeams_IncludeNeutral.Count() < 34)
        apTeams.push_back(CTeam::Create(100 + int(apTeams.size())));
    CTeam* pLast = apTeams.back();
    ASSERT_EQ(33, pLast->GetIndex());
    Tile(1, 1)->MarkDetected(pLast);
    EXPECT_TRUE(Tile(1, 1)->IsDetected(pLast));
    EXPECT_FALSE(Tile(1, 1)->IsDetected(m_pTeam1)); // index 1 = 33 mod 32
}

TEST_F(GameTileTest, PlacementTestsKeepClearOfTheBorder)
{
    EXPECT_FALSE(Tile(3, 10)->IsClearForWarpGate());
    EXPECT_TRUE(Tile(4, 10)->IsClearForWarpGate());
    // Tile (6, 12) is two columns and two rows from (4, 10), so the warp gate needs flat ground at
    // least that far out.
    Tile(6, 12)->SetFlatness(0.5f);
    EXPECT_FALSE(Tile(4, 10)->IsClearForWarpGate());
    EXPECT_FALSE(Tile(2, 10)->IsClearForTechDrop());
    // A tech drop can stand one column nearer the border than a warp gate, and the steep tile
    // three columns away does not disturb it.
    EXPECT_TRUE(Tile(3, 10)->IsClearForTechDrop());
    // A tile already marked for a tech drop does not take a second one.
    Tile(3, 10)->SetTileFlag(TF_TECH_DROP);
    EXPECT_FALSE(Tile(3, 10)->IsClearForTechDrop());
}

} // namespace
