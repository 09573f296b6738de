// Regions and filters of a loaded mission on a small world: reading, membership on moves, the
// trigger kinds, damage scripts, the global lists.
#include "Game/Mission/Region.h"
#include "Game/Game.h"
#include "Game/Mission/Filter.h"
#include "Mission/MissionWorldSupport.h"

#include <gtest/gtest.h>

using namespace Game;
using namespace MissionTest;

namespace
{

// A filter read from "filter" elements inside a root element.
CFilter* ReadFilter(const std::string& strFilters)
{
    std::string strDocument = "<root>" + strFilters + "</root>";
    Base::CInBuffer buffer(strDocument.data(), int(strDocument.size()));
    std::unique_ptr<Bedrox::IXmlRead> pReader(
        Bedrox::IXmlRead::Create(buffer, Bedrox::g_pXmlReadSink_DoNothingOnErrors, u"filter.xml"));
    return CFilter::CreateFromXml(*pReader, Base::CString());
}

class Regions : public CMissionWorldFixture
{
};

} // namespace

TEST_F(Regions, FiltersMatchTheirEntriesAndEqualOnesArePooled)
{
    Load("<objectives/>");
    CTestEntity* pUnit = MakeEntity(3, 3, m_pPlayer1);
    CTestEntity* pHut = MakeEntity(4, 4, m_pPlayer2, MO_HUT);

    CFilter* pNotUnits = ReadFilter("<filter is=\"n\" type=\"unit\"/>");
    EXPECT_FALSE(pNotUnits->Matches(pUnit));
    EXPECT_TRUE(pNotUnits->Matches(pHut));
    // "Y" is not "y": the exclude list.
    CFilter* pCapital = ReadFilter("<filter is=\"Y\" type=\"unit\"/>");
    EXPECT_EQ(pCapital, pNotUnits);

    // The same entries in the other order are one filter; a different set is another.
    CFilter* pA = ReadFilter("<filter type=\"unit\"/><filter type=\"Entity Type\" context=\"Hut\"/>");
    CFilter* pB = ReadFilter("<filter type=\"entity type\" context=\"hut\"/><filter type=\"unit\"/>");
    CFilter* pC = ReadFilter("<filter type=\"unit\"/>");
    EXPECT_EQ(pA, pB);
    EXPECT_NE(pA, pC);
    EXPECT_EQ(pA->m_cRef, 2);
    EXPECT_FALSE(pA->Matches(pUnit)); // a unit is no hut
    EXPECT_TRUE(pC->Matches(pUnit));

    // "Score = 2.5": the number variable "score" exactly 2.5; a change re-tests (class 2).
    CFilter* pScore = ReadFilter("<filter type=\"variable\" context=\" Score = 2.5\"/>");
    CFilter* pScore2 = ReadFilter("<filter type=\"variable\" context=\"score=2.5\"/>");
    EXPECT_NE(pScore, pScore2); // variable entries never compare equal
    EXPECT_TRUE(pScore->UsesDynamicClass(FDC_VARIABLE));
    EXPECT_FALSE(pScore->Matches(pUnit));
    pUnit->SetVariable(SMissionVariable(Base::CString(u"score"), 2.5, pUnit));
    EXPECT_TRUE(pScore->Matches(pUnit));
    pUnit->SetVariable(SMissionVariable(Base::CString(u"score"), 2.0, pUnit));
    EXPECT_FALSE(pScore->Matches(pUnit));

    // Entries that add nothing: no "=", no type nor player, a player the mission lacks.
    for (const char* psz :
         {"<filter type=\"variable\" context=\"score\"/>", "<filter/>", "<filter player=\"9\"/>"})
    {
        CFilter* p = ReadFilter(psz);
        EXPECT_EQ(p->CountEntries(), 0) << psz;
        EXPECT_TRUE(p->Matches(pUnit)) << psz;
        p->Release();
    }
    EXPECT_EQ(m_frontEnd.Texts(), std::vector<std::string>());

    // An unknown entity type: one error, no entry; an unknown filter type likewise.
    CFilter* pUnknown =
        ReadFilter("<filter type=\"entity type\" context=\"Dragon\"/><filter type=\"shiny\"/>");
    EXPECT_EQ(pUnknown->CountEntries(), 0);
    EXPECT_EQ(m_frontEnd.m_aMessages,
              (std::vector<std::pair<int, std::string>>{
                  {0, "Dragon is not a known entity type (found in 'Entity Type' filter entry)"},
                  {1, "region has an unknown filter type: shiny"}}));

    for (CFilter* p : {pNotUnits, pCapital, pA, pB, pC, pScore, pScore2, pUnknown})
        p->Release();
}

TEST_F(Regions, ReadingGivesTilesTriggersAndTheGlobalRegion)
{
    CMission* pMission =
        Load("<objectives/><regions>" +
             Region("Home Base", {{2, 2}, {3, 2}},
                    "<trigger type=\"idle\" context=\"nolonger\"/><trigger type=\"researchreceived\"/>"
                    "<trigger type=\"damage\" context=\"Friend\"/><trigger type=\"bogus\"/><trigger "
                    "type=\"none\"/>") +
             "<region global=\"True\" first=\"864\"><block0 data=\"pp\"/></region>"
             "<region global=\"true\"><trigger type=\"enter\"/></region>"
             "</regions>");
    ASSERT_EQ(pMission->GetRegionList().Count(), 4);
    CRegion* pHome = pMission->GetRegion(0);
    EXPECT_EQ(pHome->GetName(), u"region.home_base");
    EXPECT_EQ(pHome->GetIndex(), 1);
    EXPECT_TRUE(pHome->HasTrigger(RT_NO_LONGER_IDLE));
    EXPECT_FALSE(pHome->HasTrigger(RT_IDLE));
    EXPECT_TRUE(pHome->HasTrigger(RT_RESEARCH_OTHER));
    EXPECT_EQ(pHome->GetDamageContext(), 1);
    EXPECT_TRUE(pHome->ContainsTile(Tile(2, 2)));
    EXPECT_TRUE(pHome->ContainsTile(Tile(3, 2)));
    EXPECT_FALSE(pHome->ContainsTile(Tile(4, 2)));
    EXPECT_EQ(pHome->GetCenter(), SPos(2.5f, 2.0f));
    // "True" is not "true": a tile region, whose "blocks" absent reads block0 (eight tiles set).
    CRegion* pCapital = pMission->GetRegion(1);
    EXPECT_FALSE(pCapital->IsGlobal());
    EXPECT_EQ(pCapital->GetTiles()->Count(), 8);
    EXPECT_TRUE(pMission->GetRegion(2)->IsGlobal());
    EXPECT_TRUE(pMission->GetRegion(2)->IsGlobalRegistered());
    // The loader's own region comes last, global, never registered.
    CRegion* pLast = pMission->GetRegion(3);
    EXPECT_EQ(pLast->GetName(), u"region.global");
    EXPECT_TRUE(pLast->IsGlobal());
    EXPECT_FALSE(pLast->IsGlobalRegistered());
    EXPECT_TRUE(FindGlobal(Base::CString(u"region.4"), MV_REGION, false));
    EXPECT_TRUE(FindGlobal(Base::CString(u"region.home_base"), MV_REGION, false));
    EXPECT_EQ(m_frontEnd.Texts(), std::vector<std::string>{"bogus is not a supported region trigger type"});
}

// Mended: a region that the reader refuses after its filter is read left the filter to nobody
// (the sanitiser's leak check at the end of the run reports one that is).
TEST_F(Regions, ARegionRefusedAfterItsFilterLeavesNothingBehind)
{
    EXPECT_THROW(Load("<objectives/><regions>" +
                      Region("goal", {{2, 2}}, "<filter type=\"unit\"/><actions><action depth=\"1\"/></actions>") +
                      "</regions>"),
                 std::runtime_error);
}

TEST_F(Regions, BitmapsBeyondTheEditorMapOrOffTheGameMapAreSkipped)
{
    // The last editor row's tiles convert off the game map (y = 32); a negative "first" is refused.
    CMission* pMission = Load("<objectives/><regions>"
                              "<region name=\"edge\" first=\"0\" blocks=\"2\"><block0 data=\"pp\"/>"
                              "<block1 data=\"pp\"/></region>"
                              "<region name=\"late\" first=\"1020\"><block0 data=\"pppp\"/></region>"
                              "<region name=\"bad\" first=\"-5\"><block0 data=\"pp\"/></region>"
                              "</regions>");
    EXPECT_EQ(pMission->GetRegion(0)->GetTiles()->Count(), 0);
    // 1020 .. 1023 are the editor's last four tiles (y 31: map row 1); the rest lies beyond S x S.
    Base::TRef<TRegionTiles> rLate = pMission->GetRegion(1)->GetTiles();
    ASSERT_EQ(rLate->Count(), 4);
    EXPECT_EQ((*rLate)[0]->GetTilePos().y, 1);
    EXPECT_EQ(pMission->GetRegion(2)->GetTiles()->Count(), 0);
    const std::vector<std::string> aTexts = m_frontEnd.Texts();
    ASSERT_FALSE(aTexts.empty());
    EXPECT_EQ(aTexts.back(), "region.bad has a negative first tile (-5); it has no tiles.");
}

// Every announced block is required: the reader's sink names the first one missing, and the
// tiles of the blocks read stay.
TEST_F(Regions, AMissingBitmapBlockIsNamedByTheReader)
{
    Load("<objectives/><regions/>");
    struct CRecordingSink final : Bedrox::IXmlReadSink
    {
        void OnError(Base::CString strText) override { aTexts.push_back(strText.ToUTF8().c_str()); }
        std::vector<std::string> aTexts;
    } sink;
    const std::string strDocument =
        "<root><region name=\"short\" first=\"32\" blocks=\"3\"><block0 data=\"pp\"/></region></root>";
    Base::CInBuffer buffer(strDocument.data(), int(strDocument.size()));
    std::unique_ptr<Bedrox::IXmlRead> pReader(Bedrox::IXmlRead::Create(buffer, &sink, u"blocks.xml"));
    ASSERT_TRUE(pReader->Begin("region"));
    CRegion* pRegion = new CRegion(*pReader, 1);
    pRegion->AddRef(); // the mission's reference, which ReleaseRegion drops
    pReader->End("region");
    ASSERT_EQ(sink.aTexts.size(), 1u);
    EXPECT_EQ(sink.aTexts[0], "\"block1\" is missing from \"root/region\" while reading blocks.xml");
    EXPECT_EQ(pRegion->GetTiles()->Count(), 8);
    pRegion->ReleaseRegion();
}

TEST_F(Regions, MovesEnterAndLeaveRegionsOnce)
{
    Load("<objectives/><regions>" +
         Region("a", {{5, 5}, {6, 5}},
                "<trigger type=\"enter\"/><trigger type=\"exit\"/><actions>" + CountAction("entered_a") +
                    "</actions>") +
         Region("b", {{6, 5}},
                "<trigger type=\"enter\"/><actions>" + CountAction("entered_b") + "</actions>") +
         "</regions>");
    SetNumber(u"entered_a", 0.0);
    SetNumber(u"entered_b", 0.0);
    CMission* pMission = TheMission();
    CRegion* pA = pMission->GetRegion(0);
    CRegion* pB = pMission->GetRegion(1);

    CTestEntity* pUnit = MakeEntity(4, 5, m_pPlayer1);
    pUnit->SetTile(Tile(5, 5));
    EXPECT_EQ(Number(u"entered_a"), 1.0);
    EXPECT_TRUE(pA->IsMember(pUnit));
    // Within region a nothing fires; onto the tile of a and b only b is entered.
    pUnit->SetTile(Tile(6, 5));
    EXPECT_EQ(Number(u"entered_a"), 1.0);
    EXPECT_EQ(Number(u"entered_b"), 1.0);
    EXPECT_TRUE(pB->IsMember(pUnit));
    // Leaving both: a's exit runs its list too.
    pUnit->SetTile(Tile(7, 5));
    EXPECT_EQ(Number(u"entered_a"), 2.0);
    EXPECT_FALSE(pA->IsMember(pUnit));
    EXPECT_FALSE(pB->IsMember(pUnit));

    // A second entity put straight onto the shared tile enters both.
    CTestEntity* pOther = MakeEntity(6, 5, m_pPlayer2);
    EXPECT_EQ(Number(u"entered_a"), 3.0);
    EXPECT_EQ(Number(u"entered_b"), 2.0);
    EXPECT_EQ(pA->CountEntities(), 1);
    // Its destruction takes it off the tiles and out of the sets.
    pOther->Destroy();
    EXPECT_EQ(pA->CountEntities(), 0);
    EXPECT_EQ(pB->CountEntities(), 0);
    EXPECT_EQ(m_frontEnd.Texts(), std::vector<std::string>());
}

TEST_F(Regions, TriggersFollowTheirKindAndFilter)
{
    Load(
        "<objectives/><regions>" +
        Region("idle", {{8, 8}},
               "<trigger type=\"idle\"/><filter type=\"unit\"/><actions>" + CountAction("idles") +
                   "</actions>") +
        "<region name=\"world\" global=\"true\"><trigger type=\"create\"/><trigger type=\"researchreceived\" "
        "context=\"techuser\"/><filter type=\"unit\"/><actions>" +
        CountAction("created") +
        "<action name=\"Set Number Var\" depth=\"1\" Variable=\"tech\" Value=\"type\" "
        "Scope=\"global\"/></actions></region>"
        "</regions>");
    SetNumber(u"idles", 0.0);
    SetNumber(u"created", 0.0);
    SetNumber(u"tech", 0.0);
    CTestEntity* pUnit = MakeEntity(8, 8, m_pPlayer1);
    CTestEntity* pHut = MakeEntity(8, 8, m_pPlayer1, MO_HUT);
    CRegion::FireTrigger(RT_IDLE, pUnit);
    CRegion::FireTrigger(RT_IDLE, pHut);            // the filter takes units only
    CRegion::FireTrigger(RT_NO_LONGER_IDLE, pUnit); // no such trigger
    EXPECT_EQ(Number(u"idles"), 1.0);

    // The global region tracks what its filter accepts from creation on.
    CRegion* pWorld =
        TheMission()->GetRegion(0)->IsGlobal() ? TheMission()->GetRegion(0) : TheMission()->GetRegion(1);
    CRegion::FireTrigger(RT_CREATE, pUnit);
    CRegion::FireTrigger(RT_CREATE, pHut);
    EXPECT_EQ(Number(u"created"), 1.0);
    EXPECT_TRUE(pWorld->IsMember(pUnit));
    EXPECT_FALSE(pWorld->IsMember(pHut));
    CRegion::FireTriggerWithNumber(RT_TECH_USER, pUnit, Base::CString(u"type"), 17.0);
    EXPECT_EQ(Number(u"tech"), 17.0);
    CRegion::FireTrigger(RT_DESTROY, pUnit);
    EXPECT_FALSE(pWorld->IsMember(pUnit));
}

TEST_F(Regions, DamageScriptsSeeTheAttackAndMayChangeIt)
{
    Load("<objectives/><regions>" +
         Region("friendly", {{10, 10}},
                "<trigger type=\"damage\" context=\"friend\"/><actions>" + CountAction("friendly") +
                    "</actions>") +
         Region("shield", {{10, 10}, {11, 10}},
                "<trigger type=\"damage\"/><actions><action name=\"Set Number Var\" depth=\"1\" "
                "Variable=\"amount\" "
                "Value=\"amount * 0\" Scope=\"local\"/></actions>") +
         "</regions>");
    SetNumber(u"friendly", 0.0);
    CTestEntity* pTarget = MakeEntity(10, 10, m_pPlayer1);
    CTestEntity* pFriend = MakeEntity(12, 12, m_pPlayer1);
    CTestEntity* pEnemy = MakeEntity(12, 13, m_pPlayer2);
    CTestEntity* pNobody = MakeEntity(12, 14, nullptr);

    float fDamage = 40.0f;
    pTarget->RunDamageTriggers(fDamage, pEnemy);
    EXPECT_EQ(fDamage, 0.0f); // the shield's script cancels it
    EXPECT_EQ(Number(u"friendly"), 0.0);
    fDamage = 40.0f;
    pTarget->RunDamageTriggers(fDamage, pNobody);
    EXPECT_EQ(Number(u"friendly"), 0.0);
    fDamage = 40.0f;
    pTarget->RunDamageTriggers(fDamage, pFriend);
    EXPECT_EQ(Number(u"friendly"), 1.0);
    EXPECT_EQ(fDamage, 0.0f);
    // Off the shield's tiles the damage stands.
    pTarget->SetTile(Tile(20, 20));
    fDamage = 40.0f;
    pTarget->RunDamageTriggers(fDamage, pEnemy);
    EXPECT_EQ(fDamage, 40.0f);
}

TEST_F(Regions, DynamicFiltersReTestOnAChangeAndRandomTilesComeFromTheGenerator)
{
    Load("<objectives/><regions>" +
         Region("flyers", {{14, 14}, {15, 14}, {16, 14}},
                "<trigger type=\"enter\"/><trigger type=\"exit\"/><filter type=\"airborne\"/><actions>" +
                    CountAction("flyers") + "</actions>") +
         "</regions>");
    SetNumber(u"flyers", 0.0);
    CRegion* pFlyers = TheMission()->GetRegion(0);
    CTestEntity* pUnit = MakeEntity(14, 14, m_pPlayer1);
    EXPECT_FALSE(pFlyers->IsMember(pUnit));
    pUnit->m_bAir = true;
    CRegion::ReevaluateFilters(FDC_AIRBORNE, pUnit);
    EXPECT_TRUE(pFlyers->IsMember(pUnit));
    pUnit->m_bAir = false;
    CRegion::ReevaluateFilters(FDC_AIRBORNE, pUnit);
    EXPECT_FALSE(pFlyers->IsMember(pUnit));
    EXPECT_EQ(Number(u"flyers"), 2.0);

    // One draw of the game's generator over the region's tiles.
    Base::CRandomNumberGenerator copy = CGame::RandNumGen();
    const STileIndex ti = pFlyers->GetRandomTile();
    EXPECT_EQ(STilePos(ti).x, 14 + int(copy.Random(3)));
    EXPECT_EQ(STilePos(ti).y, 14);
    EXPECT_EQ(CGame::RandNumGen().Random(1000), copy.Random(1000));
}
