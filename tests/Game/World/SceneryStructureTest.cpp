/*
 * Checks the scenery structures: rocks and scrub with their preset traits, and grunk structures
 * that hold a resource, cover several tiles and fall back into plain piles. The fixture resets the
 * pile hooks and keeps the large structure's extension layout, because tests rewrite that layout
 * in the global balance. A ruin is created after the layout and the piles are in place, since it
 * takes its tiles and its initial amount from them.
 */
#include "Game/World/SceneryStructure.h"
#include "Game/Structures/StructureExtension.h"
#include "GameBase/Balance.h"
#include "CombatTestSupport.h"
#include "GameTestSupport.h"
#include "PileTestSupport.h"

#include <string>

using namespace Game;

namespace
{

std::string Narrow(const Base::CString& s)
{
    // Keeps one byte of each character, which is enough for the plain ASCII names compared here.
    std::string out;
    for (int i = 0; i < s.Length(); ++i)
        out += char(s.c_str()[i]);
    return out;
}

class SceneryStructureTest : public CombatTest::CCombatFixture
{
protected:
    void SetUp() override
    {
        CCombatFixture::SetUp();
        ++g_bInGameLoop;
        PileHooks() = SPileHooks();
        // Copied before a test can change it; TearDown puts it back so that later tests see the
        // original layout.
        m_savedLayout = g_balance.GetStructure(MO_GFX_GRUNK_STRUCTURE_LARGE).m_aExtensionLayout;
    }
    void TearDown() override
    {
        g_balance.GetStructure(MO_GFX_GRUNK_STRUCTURE_LARGE).m_aExtensionLayout = m_savedLayout;
        PileHooks() = SPileHooks();
        --g_bInGameLoop;
        CCombatFixture::TearDown();
    }
    Base::TStack<SExtensionLayout> m_savedLayout;
};

TEST_F(SceneryStructureTest, PresetsNamesAndFacing)
{
    CGFXStructure* pRock = CreateRock(Ti(4, 4));
    EXPECT_FALSE(pRock->IsAttackable());
    EXPECT_TRUE(pRock->IsBlockingFor(nullptr));
    EXPECT_FALSE(pRock->IsRememberedWhenUnseen());

    CGFXStructure* pScrub = CreateScrub(Ti(5, 7));
    EXPECT_EQ(Narrow(pScrub->GetName(false)), "Scrub");
    EXPECT_EQ(Narrow(pScrub->GetDescription()), "Scrub at (5, 7)");
    EXPECT_FALSE(pScrub->IsBlockingFor(nullptr));
    // The hit points are checked as a range, from 4 up to but not including 8, not as one fixed
    // value.
    EXPECT_GE(pScrub->GetHitPoints(), 4.0f);
    EXPECT_LT(pScrub->GetHitPoints(), 8.0f);

    // The last digit of the variant: 0 faces pi/2, 1 turns by the tile's parity.
    pScrub->SetVariant(20);
    EXPECT_FLOAT_EQ(pScrub->GetFacing(), 1.5707963f);
    pScrub->SetVariant(11); // (5 + 7) % 4 == 0
    EXPECT_FLOAT_EQ(pScrub->GetFacing(), 0.0f);
    // The position stays within about 0.18 of the tile centre.
    const SPos pos = pScrub->CalcPos();
    // The centre of tile (5, 7) is (5.5, 7.5); 0.19 leaves a little slack for rounding.
    EXPECT_LE(std::fabs(pos.x - 5.5f), 0.19f);
    EXPECT_LE(std::fabs(pos.y - 7.5f), 0.19f);
}

TEST_F(SceneryStructureTest, PileDepletesAtHalfItsInitialAmount)
{
    struct SCase
    {
        int nInitial, nTake, nAmountAfter;
        bool bHalf;
    };
    // A pile is depleted once no more than half its initial amount is left, and then offers 0.
    // Taking 50 of 100 leaves 50 and depletes it, while taking 49 leaves 51 and does not. Taking
    // 51 of 101 leaves 50, under the half of 50.5.
    const SCase aCases[] = {
        {100, 50, 0, true}, {100, 49, 51, false}, {101, 51, 0, true}, {100, 500, 0, true}};
    for (const SCase& c : aCases)
    {
        // Puts both numbers in the trace: 100 and 50 show as 100050.
        SCOPED_TRACE(c.nInitial * 1000 + c.nTake);
        SGFXStructCreateParams params;
        params.type = MO_GFX_GRUNK_STRUCTURE_SMALL;
        params.ti = Ti(10, 10);
        CGFXGrunkStructure* pPile = CreateGFXGrunkStructure(params, 0, -1, c.nInitial, false);
        // TakeResource writes back what it really took, so it gets a copy: asking 500 of 100
        // leaves 100 in n.
        int n = c.nTake;
        EXPECT_EQ(pPile->TakeResource(n), c.bHalf);
        EXPECT_EQ(n, std::min(c.nTake, c.nInitial));
        EXPECT_EQ(pPile->GetAmount(), c.nAmountAfter);
        pPile->Destroy();
    }
}

TEST_F(SceneryStructureTest, RuinAbsorbsPilesAndLeavesTheRestWhenDepleted)
{
    // With the two offsets the ruin at (10, 10) also covers (11, 10) and (10, 11), the tiles that
    // get piles below.
    g_balance.GetStructure(MO_GFX_GRUNK_STRUCTURE_LARGE).m_aExtensionLayout.RemoveAll();
    g_balance.GetStructure(MO_GFX_GRUNK_STRUCTURE_LARGE).m_aExtensionLayout.Add(SExtensionLayout{1, 0, 0.5f});
    g_balance.GetStructure(MO_GFX_GRUNK_STRUCTURE_LARGE).m_aExtensionLayout.Add(SExtensionLayout{0, 1, 0.5f});
    for (const STilePos& t : {STilePos(10, 10), STilePos(11, 10), STilePos(10, 11)})
        CreateGrunkPile(STileIndex(t), 40, IGameGrunk::TT_RUINS);

    CGFXGrunkStructure* pRuin = CreateRuinPile(MO_GFX_GRUNK_STRUCTURE_LARGE, Ti(10, 10), 7, -1);
    // Three piles of 40 lie under the ruin, and all of them go into it.
    EXPECT_EQ(pRuin->GetInitialAmount(), 120);
    EXPECT_EQ(pRuin->GetDockCapacity(), 9);
    EXPECT_EQ(Tile(11, 10)->FindMapObjInList(MO_GRUNK_RESOURCE, false), nullptr);
    EXPECT_FLOAT_EQ(pRuin->GetSightBlockHeight(), 1.25f);

    // Without piles under it a ruin starts at the minimum.
    EXPECT_EQ(CreateRuinPile(MO_GFX_GRUNK_STRUCTURE_SMALL, Ti(20, 20), 0, -1)->GetInitialAmount(), 10);

    // Half of 120 is 60. The first take leaves 90, so the ruin goes on; the second leaves 50,
    // which depletes it. GetAmount then says 0, but the 50 are still held and come out as piles on
    // Destroy.
    int n = 30;
    EXPECT_FALSE(pRuin->TakeResource(n));
    EXPECT_EQ(90, pRuin->GetAmount());
    n = 40;
    EXPECT_TRUE(pRuin->TakeResource(n));
    EXPECT_EQ(0, pRuin->GetAmount()) << "past half nothing more is offered";
    // Gone, it leaves what is left on its tile as plain piles.
    pRuin->Destroy();
    EXPECT_TRUE(pRuin->IsDestroyed());
    EXPECT_EQ(50, GameTest::PilesWithin(Ti(10, 10), 4));
}

} // namespace

namespace
{

TEST_F(SceneryStructureTest, SceneryIsAStructureThatCoversItsLayoutAndTakesHitsOnIt)
{
    GameTest::CAssertRecorder asserts;
    g_balance.GetStructure(MO_GFX_GRUNK_STRUCTURE_LARGE).m_aExtensionLayout.RemoveAll();
    g_balance.GetStructure(MO_GFX_GRUNK_STRUCTURE_LARGE).m_aExtensionLayout.Add(SExtensionLayout{1, 0, 0.5f});
    g_balance.GetStructure(MO_GFX_GRUNK_STRUCTURE_LARGE).m_aExtensionLayout.Add(SExtensionLayout{0, 1, 0.5f});
    CGFXGrunkStructure* pRuin = CreateRuinPile(MO_GFX_GRUNK_STRUCTURE_LARGE, Ti(10, 10), 7, -1);
    EXPECT_TRUE(g_aStructures.Find(pRuin));
    EXPECT_EQ(pRuin->GetGamePlayer(), m_pNeutralPlayer);
    EXPECT_EQ(pRuin->GetNumTilesCovered(), 3);
    // Its own hit points stand in for the balance's (0 for scenery).
    const float fFull = pRuin->GetHitPoints();
    EXPECT_GE(fFull, 200.0f);
    EXPECT_LT(fFull, 300.0f);
    EXPECT_EQ(pRuin->GetMaxHitPoints(), fFull);
    Base::TList<IGameStructureExtension> aExtensions;
    pRuin->GetExtensions(aExtensions);
    ASSERT_EQ(aExtensions.Count(), 2);
    // Extensions come in layout order, so the first stands at offset (1, 0) and the second at (0,
    // 1).
    EXPECT_EQ(aExtensions[0]->CastToMapObj()->GetTile(), Tile(11, 10));
    CAttackee* pExt = aExtensions[1]->CastToAttackee();
    SDamageRecord rec = Hit(pExt, 40.0f);
    EXPECT_TRUE(pExt->TakeDamage(rec));
    // A hit on an extension is taken from the ruin's own hit points, scaled by the ruin's armor
    // effectiveness.
    EXPECT_FLOAT_EQ(pRuin->GetHitPoints(), fFull - 40.0f * pRuin->GetArmorEffectiveness());
    pRuin->ReduceMaxHitPoints(10.0f);
    EXPECT_FLOAT_EQ(pRuin->GetMaxHitPoints(), fFull - 10.0f);

    // Hit points -1: neither targetable nor damageable, a nominal maximum that nothing lowers.
    CGFXStructure* pRock = CreateRock(Ti(4, 4));
    EXPECT_TRUE(pRock->IsIndestructible());
    EXPECT_FALSE(pRock->IsTargetable());
    EXPECT_FALSE(pRock->IsDamageable());
    EXPECT_EQ(pRock->GetMaxHitPoints(), 1.0f);
    EXPECT_EQ(pRock->GetHitPoints(), 1.0f);
    // Taking 5 from a maximum of 1 would go below zero, yet the rock must stay.
    pRock->ReduceMaxHitPoints(5.0f);
    EXPECT_FALSE(pRock->IsDestroyed());

    // Going takes it out of the table and its extensions with it.
    pRuin->Destroy();
    EXPECT_FALSE(g_aStructures.Find(pRuin));
    EXPECT_TRUE(aExtensions[0]->CastToMapObj()->IsDestroyed());
    // Nothing was taken from this ruin, so its whole initial amount comes back as piles.
    EXPECT_EQ(pRuin->GetInitialAmount(), GameTest::PilesWithin(Ti(10, 10), 1));
    // The streamed message is evaluated only when the check fails, so an empty list is not
    // indexed.
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
}

} // namespace
