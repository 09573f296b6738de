// A unit as a mission entity: its regions hear when it falls idle and when it works again, and
// the relic or bomb it carries knows its carrier and is put down near it.
#include "Mission/MissionWorldSupport.h"
#include "MoveTestSupport.h"

#include <gtest/gtest.h>

using namespace Game;
using namespace MoveTest;
using namespace MissionTest;

namespace
{

class UnitMissionTest : public CMoveFixture
{
protected:
    int MapSide() const override { return 32; }

    void SetUp() override
    {
        CMoveFixture::SetUp();
        CUnit::InitUnitModule();
    }

    void TearDown() override
    {
        DestroyAllMapObjs();
        DestroyMissionIfAny();
        g_gsGameSettings = SGameSettings();
        CMoveFixture::TearDown();
    }

    static double Number(const char16_t* pszName)
    {
        SMissionVariable* p = FindGlobal(Base::CString(pszName), MV_NUMBER, false);
        return p ? p->dValue : -1.0;
    }

    CTestCarried* MakeRelic(int x, int y)
    {
        auto* p = new CTestCarried(u"relic");
        p->Init(SCreateParams(MO_RELIC, Ti(x, y), m_pNeutralPlayer));
        return p;
    }

    CWorldFrontEnd m_frontEnd;
};

TEST_F(UnitMissionTest, ItsRegionHearsWhenTheUnitWorksAgainAndWhenItFallsIdle)
{
    LoadStage(m_frontEnd, "<objectives/><regions>" +
                              Region("yard", {{8, 8}, {9, 8}, {10, 8}},
                                     "<trigger type=\"idle\"/><trigger type=\"idle\" context=\"nolonger\"/>"
                                     "<filter type=\"unit\"/><actions>" +
                                         CountAction("calls") + "</actions>") +
                              "</regions>");
    SetGlobal(SMissionVariable(Base::CString(u"calls"), 0.0, nullptr));
    CUnit* pUnit = MakeUnit(8, 8);
    ASSERT_TRUE(pUnit->IsMissionRegistered());
    const double before = Number(u"calls");
    Move(pUnit, 10, 8);
    EXPECT_EQ(before + 1.0, Number(u"calls")) << "no longer idle once the move begins";
    for (int t = 0; t < 1000 && !pUnit->GetPropeller()->IsIdle(); ++t)
        Advance(1);
    Advance(2);
    ASSERT_EQ(Ti(10, 8).i, pUnit->GetTileIndex().i);
    EXPECT_EQ(before + 2.0, Number(u"calls")) << "idle at the end of the move";

    // Away from the region's tiles nothing is heard.
    Move(pUnit, 20, 20);
    for (int t = 0; t < 3000 && !pUnit->GetPropeller()->IsIdle(); ++t)
        Advance(1);
    Advance(2);
    EXPECT_EQ(before + 3.0, Number(u"calls")) << "only the start, still on the region";
}

TEST_F(UnitMissionTest, ACarriedRelicKnowsItsCarrierAndIsPutDownNearIt)
{
    LoadStage(m_frontEnd, "<objectives/>");
    CUnit* pUnit = MakeUnit(10, 10);
    CUnit* pOther = MakeUnit(20, 20);
    CTestCarried* pRelic = MakeRelic(12, 10);

    pUnit->SetCarriedRelic(pRelic);
    EXPECT_EQ(pRelic, pUnit->GetRelicEntity());
    EXPECT_EQ(static_cast<CMisEntity*>(pUnit), pRelic->GetCarrier());
    EXPECT_FALSE(pRelic->IsOnMap()) << "carried, it leaves its tile";

    // Another unit takes it: the first lets go.
    pOther->SetCarriedRelic(pRelic);
    EXPECT_EQ(nullptr, pUnit->GetRelicEntity());
    EXPECT_EQ(static_cast<CMisEntity*>(pOther), pRelic->GetCarrier());

    // Dropped, it lies within 3 tiles of the carrier, outside the carrier's own 3 x 3 block.
    pOther->DropSpecialObj(MO_TYPE(6));
    EXPECT_EQ(nullptr, pOther->GetRelicEntity());
    EXPECT_EQ(nullptr, pRelic->GetCarrier());
    ASSERT_TRUE(pRelic->IsOnMap());
    const STilePos tpos = pRelic->GetTilePos();
    const int d = std::max(std::abs(tpos.x - 20), std::abs(tpos.y - 20));
    EXPECT_GE(d, 2);
    EXPECT_LE(d, 3);

    // A carrier that dies off the map leaves it on its last tile.
    pUnit->SetCarriedRelic(pRelic);
    pUnit->SetTile(Tile(11, 10));
    pUnit->SetTile(nullptr);
    pUnit->Destroy();
    EXPECT_EQ(nullptr, pRelic->GetCarrier());
    ASSERT_TRUE(pRelic->IsOnMap());
    EXPECT_EQ(Ti(11, 10).i, pRelic->GetTileIndex().i);
}

} // namespace
