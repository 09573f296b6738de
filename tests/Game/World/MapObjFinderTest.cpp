#include "Game/World/MapObjFinder.h"
#include "WorldTestSupport.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

constexpr int c_nCastToGrunk = 44;

// An object that answers the pile cast (a test stand-in for a resource pile).
class CTestPile : public CTestObj
{
public:
    const CGrunk* CastToGrunk() const override { return reinterpret_cast<const CGrunk*>(this); }
    CGrunk* CastToGrunk() override { return reinterpret_cast<CGrunk*>(this); }
};

class MapObjFinderTest : public CWorldFixture
{
protected:
    int MapSide() const override { return 96; }
    void SetUp() override
    {
        CWorldFixture::SetUp();
        m_pFinder.reset(CreateMapObjFinder(SMapObjFinderParams{c_nCastToGrunk, 8}));
    }
    // Moves the pile and tells the finder, as a watched object does.
    void Move(CTestPile* pPile, int x, int y)
    {
        m_pFinder->OnTileChanged(pPile->GetTileIndex());
        pPile->SetTile(Tile(x, y));
        m_pFinder->OnTileChanged(pPile->GetTileIndex());
    }
    std::unique_ptr<IMapObjFinder> m_pFinder;
};

TEST_F(MapObjFinderTest, CellsFollowTheObjects)
{
    EXPECT_TRUE(m_pFinder->GetFoundTiles().IsEmpty());
    SPos pos;
    m_pFinder->FindNearest(pos, SPos(3.0f, 3.0f));
    EXPECT_EQ(SPos(-1.0f, -1.0f), pos);

    CTestPile* pPile = MakeObj<CTestPile>(MO_GRUNK_RESOURCE, Ti(10, 20), m_pNeutralPlayer);
    MakeObj<CTestObj>(MO_UNIT, Ti(60, 60), m_pPlayer1); // not of the watched kind
    m_pFinder->OnTileChanged(Ti(10, 20));
    m_pFinder->OnTileChanged(Ti(60, 60));
    Base::TStack<STileIndex>& aFound = m_pFinder->GetFoundTiles();
    ASSERT_EQ(1, aFound.Count()); // cell 25 of 144, 12 to a row
    EXPECT_EQ(STilePos(12, 20), STilePos(aFound[0]));

    CTestPile* pSecond = MakeObj<CTestPile>(MO_GRUNK_RESOURCE, Ti(9, 17), m_pNeutralPlayer);
    m_pFinder->OnTileChanged(Ti(9, 17));
    Move(pPile, 50, 50);
    ASSERT_EQ(2, m_pFinder->GetFoundTiles().Count()); // the second pile keeps cell 25
    EXPECT_EQ(STilePos(12, 20), STilePos(m_pFinder->GetFoundTiles()[0]));
    EXPECT_EQ(STilePos(52, 52), STilePos(m_pFinder->GetFoundTiles()[1]));

    Move(pSecond, 90, 2);
    ASSERT_EQ(2, m_pFinder->GetFoundTiles().Count());
    EXPECT_EQ(STilePos(92, 4), STilePos(m_pFinder->GetFoundTiles()[0]));
    m_pFinder->FindNearest(pos, SPos(60.0f, 60.0f));
    EXPECT_EQ(SPos(52.5f, 52.5f), pos);
}

// The found cells are the cells that hold a pile, in cell order, however the changes told between
// two askings fall (several in one cell, none, or in a cell asked about just before).
TEST_F(MapObjFinderTest, FoundCellsAreTheCellsHoldingAPileAfterAnyMoves)
{
    uint32_t n = 7;
    auto next = [&n](int m) {
        n = n * 1103515245u + 12345u;
        return int((n >> 8) % uint32_t(m));
    };
    std::vector<CTestPile*> apPiles;
    for (int i = 0; i < 10; ++i)
    {
        const STileIndex ti = Ti(next(96), next(96));
        apPiles.push_back(MakeObj<CTestPile>(MO_GRUNK_RESOURCE, ti, m_pNeutralPlayer));
        m_pFinder->OnTileChanged(ti);
    }
    for (int round = 0; round < 300; ++round)
    {
        // Mostly short hops, so that one cell is often marked more than once.
        CTestPile* pPile = apPiles[size_t(next(int(apPiles.size())))];
        const STilePos tpos = pPile->GetTilePos();
        Move(pPile, std::clamp(tpos.x + next(9) - 4, 0, 95), std::clamp(tpos.y + next(9) - 4, 0, 95));
        if (next(3) != 0)
            continue;
        std::vector<bool> abHeld(144, false);
        for (const CTestPile* p : apPiles)
            abHeld[size_t(p->GetTilePos().y / 8 * 12 + p->GetTilePos().x / 8)] = true;
        std::vector<STilePos> aWant;
        for (int c = 0; c < 144; ++c)
            if (abHeld[size_t(c)])
                aWant.push_back(STilePos(c % 12 * 8 + 4, c / 12 * 8 + 4));
        const Base::TStack<STileIndex>& aFound = m_pFinder->GetFoundTiles();
        ASSERT_EQ(int(aWant.size()), aFound.Count()) << "round " << round;
        for (int i = 0; i < aFound.Count(); ++i)
            EXPECT_EQ(aWant[size_t(i)], STilePos(aFound[i])) << "round " << round;
    }
}

} // namespace

namespace
{

// The ring walk answers what a walk over every occupied cell answers, ties included.
TEST_F(MapObjFinderTest, TheNearestCellIsTheOneAWalkOverAllCellsFinds)
{
    uint32_t n = 99;
    auto next = [&n](int m) {
        n = n * 1103515245u + 12345u;
        return int((n >> 8) % uint32_t(m));
    };
    for (int i = 0; i < 12; ++i)
    {
        const STileIndex ti = Ti(next(96), next(96));
        MakeObj<CTestPile>(MO_GRUNK_RESOURCE, ti, m_pNeutralPlayer);
        m_pFinder->OnTileChanged(ti);
    }
    for (int q = 0; q < 200; ++q)
    {
        const SPos posFrom(float(next(960)) / 10.0f, float(next(960)) / 10.0f);
        SPos posWant(-1.0f, -1.0f);
        float fBest = 1e13f;
        Base::TStack<STileIndex>& aFound = m_pFinder->GetFoundTiles();
        for (int i = 0; i < aFound.Count(); ++i)
            if (aFound[i].ToPos().DistSquared(posFrom) < fBest)
            {
                fBest = aFound[i].ToPos().DistSquared(posFrom);
                posWant = aFound[i].ToPos();
            }
        SPos pos;
        m_pFinder->FindNearest(pos, posFrom);
        EXPECT_EQ(posWant, pos) << posFrom.x << ", " << posFrom.y;
    }
}

} // namespace
