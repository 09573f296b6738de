// Site plans (pipe plans under the footprint, duplicates, the paying pipe, waiting for a required
// building on the pipe network) and construction yards (resources, hit points, refund and pile,
// completion, build times), with a peon double as the builder.
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/GameSinks.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/TileAvailability.h"
#include "Game/World/Vision.h"
#include "PeonDouble.h"
#include "PileTestSupport.h"
#include "StructureTestSupport.h"

#include <vector>

using namespace Game;
using namespace StructureTest;

namespace
{

class CPlayerMessages final : public IGFXGameSink
{
public:
    void ShowPlayerMessage(const Base::CString& str, int, bool) override
    {
        m_aMessages.push_back(std::u16string(str.c_str()));
    }
    std::vector<std::u16string> m_aMessages;
};

class CYardSink final : public IGameYardSink
{
public:
    void OnYardGone(CConstructionYard*, CStructure* pStructure) override
    {
        ++cGone;
        pLast = pStructure;
    }
    int cGone = 0;
    CStructure* pLast = nullptr;
};

class ConstructionTest : public CStructureFixture
{
protected:
    void SetUp() override
    {
        CStructureFixture::SetUp();
        m_pOldGFX = g_psinkGFX;
        g_psinkGFX = &m_messages;
        m_pOldInteractive = g_pInteractivePlayer;
        g_balance.GetStructure(MO_PIPE).nGrunkCost = 5;
        // Both teams know the map: the tile rules refuse what lies unexplored.
        for (const IGameTeam* pTeam : {m_pPlayer1->GetTeam(), m_pPlayer2->GetTeam()})
        {
            uint16_t* an = GetTeamVisionCounts(pTeam);
            for (int i = 0; i < g_cMapTileCount; ++i)
                an[i] = 1;
        }
    }
    void TearDown() override
    {
        g_pInteractivePlayer = m_pOldInteractive;
        g_psinkGFX = m_pOldGFX;
        CStructureFixture::TearDown();
    }

    static int CountPlans(MO_TYPE typeToBe)
    {
        int c = 0;
        for (Base::THash<CSitePlan*>::Itr it(g_aSitePlans); CSitePlan* p = it.Current(); it.Next())
            c += p->GetTypeToBe() == typeToBe && !p->IsDestroyed();
        return c;
    }
    static CConstructionYard* YardAt(int x, int y)
    {
        CMapObj* p = Tile(x, y)->FindMapObjInList(MO_YARD, false);
        return p ? p->GetConstructionYard() : nullptr;
    }
    // A pipe and the player's asset network on it, with storage room and the primary resource:
    // the storage double until warehouses exist.
    CAssetNetwork* NetworkWith(int x, int y, int nGrunk, CPlayer* pPlayer = nullptr)
    {
        CPipe* pPipe = CPipe::CreateAt(Tile(x, y), nullptr);
        CAssetNetwork* pNet = pPipe->GetPipeNetwork()->GetOrCreateAssetNetwork(pPlayer ? pPlayer : m_pPlayer1);
        if (pNet->GetStore().nCapacity == 0)
            pNet->GetStore().AddCapacity(100000);
        pNet->GetStore().AddGrunk(nGrunk);
        return pNet;
    }
    // The network of a pipe at the tile whose storage is a salvage yard at the end of a column of
    // pipes below it: the storage and its share move with the yard when networks join.
    CAssetNetwork* NetworkWithWarehouse(int x, int y, int nGrunk)
    {
        for (int dy = 0; dy <= 4; ++dy)
            CPipe::CreateAt(Tile(x, y + dy), nullptr);
        CBuilding* pStorage = m_pPlayer1->CreateBuilding(SCreateParams(MO_SALVAGE_YARD, Ti(x, y + 4), m_pPlayer1));
        CAssetNetwork* pNet = pStorage ? pStorage->GetAssetNetwork() : nullptr;
        if (pNet)
            pNet->GetStore().AddGrunk(nGrunk);
        return pNet;
    }
    CPeonUnitDouble* MakePeon(int x, int y)
    {
        return CPeonUnitDouble::Make(m_design.p, Ti(x, y), m_pPlayer1);
    }

    GameTest::STestDesign m_design;
    CPlayerMessages m_messages;
    IGFXGameSink* m_pOldGFX = nullptr;
    const CPlayer* m_pOldInteractive = nullptr;
};

// ---- site plans ----

// A plan, a pipe, a structure's extension and a structure write their descriptions in place: each
// reads as the string it was formatted as ("Site Plan of %s at %s" in 200, "Pipe at %s" in 40 with
// the tile in 20, "%s at %s" in 100), as GetDescription and behind a line cut where the line's room
// ends. A hut, which describes itself otherwise, appends its own text.
TEST_F(ConstructionTest, DescriptionsWrittenInPlaceReadAsTheStringsFormattedOfThem)
{
    CSitePlan* pPlan = CreateSitePlan(MO_SALVAGE_YARD, false, Ti(10, 10), m_pPlayer1, false, nullptr);
    ASSERT_NE(nullptr, pPlan);
    CPipe* pPipe = CPipe::CreateAt(Tile(30, 12), nullptr);
    ASSERT_NE(nullptr, pPipe);
    CBuilding* pYard = Make(MO_SALVAGE_YARD, 40, 20, m_pPlayer1);
    ASSERT_NE(nullptr, pYard);
    Base::TList<IGameStructureExtension> aExtensions;
    pYard->GetExtensions(aExtensions);
    ASSERT_FALSE(aExtensions.IsEmpty());
    const CMapObj* pExtension = aExtensions[0]->CastToMapObj();
    CBuilding* pPlant = Make(MO_POWER_PLANT, 50, 30, m_pPlayer1);
    ASSERT_NE(nullptr, pPlant);
    CHut* pHut = CHut::CreateNeutralHut(Ti(20, 40), 7);
    ASSERT_NE(nullptr, pHut);
    struct SCase
    {
        const CGameObj* pObj;
        Base::CString strFormatted;
    };
    const SCase aCases[] = {
        {pPlan, Base::CString(200, u"Site Plan of %s at %s",
                              IGameMapObjBase::GetMapObjName(MO_SALVAGE_YARD, false).c_str(),
                              DescribeTile(pPlan).c_str())},
        {pPipe, Base::CString(40, u"Pipe at %s", Base::CString(20, u"(%d, %d)", 30, 12).c_str())},
        {pExtension, Base::CString(100, u"%s at %s", pExtension->GetName(false).c_str(),
                                   DescribeTile(pExtension).c_str())},
        {pPlant,
         Base::CString(100, u"%s at %s", pPlant->GetName(false).c_str(), DescribeTile(pPlant).c_str())},
        {pHut, Base::CString(100, u"Hut (holding %d) at %s", 7, DescribeTile(pHut).c_str())},
    };
    EXPECT_EQ(aCases[0].strFormatted, Base::CString(u"Site Plan of Salvage Yard at (10, 10)"));
    EXPECT_EQ(aCases[1].strFormatted, Base::CString(u"Pipe at (30, 12)"));
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(c.pObj->GetDescription(), c.strFormatted);
        for (const int cchRoom : {0, 1, 9, 25, 200})
        {
            Base::CTextBuffer text;
            text.AppendLiteral(u"[");
            {
                Base::CTextBuffer::CLimit limit(text, cchRoom);
                c.pObj->AppendDescription(text);
            }
            text.AppendLiteral(u"]");
            const std::u16string strCut = std::u16string(c.strFormatted.c_str()).substr(0, size_t(cchRoom));
            EXPECT_EQ(std::u16string(text.c_str()), u"[" + strCut + u"]") << cchRoom;
        }
    }
}

TEST_F(ConstructionTest, APlanOnBareTilesPlansAPipeUnderEachTileItCoversAndReservesTheCosts)
{
    const int nCost = g_balance.GetStructure(MO_SALVAGE_YARD).nGrunkCost;
    CSitePlan* pPlan = CreateSitePlan(MO_SALVAGE_YARD, false, Ti(10, 10), m_pPlayer1, false, nullptr);
    ASSERT_NE(nullptr, pPlan);
    EXPECT_TRUE(pPlan->IsBuildNow()); // without connecting pipes a plan is built at once
    EXPECT_EQ(1, CountPlans(MO_SALVAGE_YARD));
    EXPECT_EQ(9, CountPlans(MO_PIPE));
    EXPECT_FALSE(pPlan->HasPipesOnAllTiles());
    EXPECT_EQ(nCost + 9 * 5, m_pPlayer1->GetPlannedGrunk());
    EXPECT_EQ(10, m_pPlayer1->GetSitePlans().Count());
    EXPECT_EQ(std::u16string(u"Site Plan of Salvage Yard at (10, 10)"), pPlan->GetDescription().c_str());

    pPlan->Destroy(u"test");
    EXPECT_EQ(9 * 5, m_pPlayer1->GetPlannedGrunk());
    EXPECT_EQ(0, CountPlans(MO_SALVAGE_YARD));
}

// A plan has pipes on all its tiles only once the last tile it covers has one, whichever it is.
TEST_F(ConstructionTest, APlanHasPipesOnAllItsTilesOnceTheLastCoveredTileHasOne)
{
    Base::TList<CGameTile> aCovered;
    IGameStructure::GetTilesCovered(MO_SALVAGE_YARD, Tile(10, 10), aCovered);
    ASSERT_GT(aCovered.Count(), 2);
    for (const int iLast : {0, aCovered.Count() - 1})
    {
        SCOPED_TRACE(iLast);
        CSitePlan* pPlan = CreateSitePlan(MO_SALVAGE_YARD, false, Ti(10, 10), m_pPlayer1, false, nullptr);
        ASSERT_NE(nullptr, pPlan);
        std::vector<CPipe*> apPipes;
        for (int i = 0; i < aCovered.Count(); ++i)
            if (i != iLast)
                apPipes.push_back(CPipe::CreateAt(aCovered[i], nullptr));
        EXPECT_FALSE(pPlan->HasPipesOnAllTiles());
        apPipes.push_back(CPipe::CreateAt(aCovered[iLast], nullptr));
        EXPECT_TRUE(pPlan->HasPipesOnAllTiles());
        pPlan->Destroy(u"test");
        for (CPipe* pPipe : apPipes)
            pPipe->RemovePipe(false);
        CGameObj::FlushGarbage();
    }
}

// Beside a new structure a yard counts as the type it builds: a pipe's yard is allowed next to
// anything, a building's yard obstructs as its building would.
TEST_F(ConstructionTest, AYardBesideANewStructureObstructsAsTheTypeItBuilds)
{
    Base::TList<CGameTile> aCovered;
    IGameStructure::GetTilesCovered(MO_SALVAGE_YARD, Tile(20, 20), aCovered);
    int xEast = 20;
    for (int i = 0; i < aCovered.Count(); ++i)
        xEast = std::max(xEast, aCovered[i]->GetTilePos().x);
    for (const auto& [typeBuilt, pszWhy] : {std::pair{MO_PIPE, u""}, std::pair{MO_TRACTION_PLANT, u"Location is obstructed"}})
    {
        SCOPED_TRACE(int(typeBuilt));
        CConstructionYard* pYard = CConstructionYard::Create(m_pPlayer1, Ti(xEast + 1, 20), typeBuilt, nullptr, nullptr);
        ASSERT_NE(nullptr, pYard);
        Base::CString strWhy;
        SIsAvailableForTypeParams params(MO_SALVAGE_YARD, m_pPlayer1);
        params.pstrRefusal = &strWhy;
        EXPECT_EQ(*pszWhy == 0, IsAvailableForType(*Tile(20, 20), params));
        EXPECT_EQ(std::u16string(pszWhy), strWhy.c_str());
        pYard->Destroy();
        CGameObj::FlushGarbage();
    }
}

TEST_F(ConstructionTest, RoadsWallsAndPipesArePlannedOnceATile)
{
    ASSERT_NE(nullptr, CreateSitePlan(MO_ROAD, false, Ti(10, 10), m_pPlayer1, true, nullptr));
    EXPECT_EQ(nullptr, CreateSitePlan(MO_ROAD, false, Ti(10, 10), m_pPlayer1, true, nullptr));
    EXPECT_EQ(nullptr, CreateSitePlan(MO_ROAD, false, Ti(10, 10), m_pPlayer2, true, nullptr));
    ASSERT_NE(nullptr, CreateSitePlan(MO_PIPE, false, Ti(20, 20), m_pPlayer1, false, nullptr));
    EXPECT_EQ(nullptr, CreateSitePlan(MO_PIPE, false, Ti(20, 20), m_pPlayer1, false, nullptr));
    // A pipe plan with no pipe of its owner around waits.
    EXPECT_EQ(1, CountPlans(MO_PIPE));
    EXPECT_NE(nullptr, CSitePlan::IsPlannedOrExisting(MO_ROAD, Ti(10, 10), nullptr, m_pPlayer2));
}

TEST_F(ConstructionTest, APipePlanTakesAPipeWhoseNetworkCanPayForIt)
{
    CAssetNetwork* pPoor = NetworkWith(9, 10, 0);
    CAssetNetwork* pRich = NetworkWith(11, 10, 50);
    ASSERT_NE(pPoor, pRich);
    EXPECT_EQ(nullptr, CreateSitePlan(MO_PIPE, false, Ti(10, 10), m_pPlayer1, false, nullptr));
    CConstructionYard* pYard = YardAt(10, 10);
    ASSERT_NE(nullptr, pYard);
    EXPECT_EQ(MO_PIPE, pYard->GetTypeToBe());
    EXPECT_FALSE(pYard->NeedsResources());
    EXPECT_EQ(45, pRich->GetStore().nGrunk);
    EXPECT_EQ(0, pPoor->GetStore().nGrunk);
    EXPECT_EQ(0, CountPlans(MO_PIPE));

    // None can pay: the first pipe is taken and the yard waits for resources.
    CAssetNetwork* pFirst = NetworkWith(20, 20, 0);
    NetworkWith(22, 20, 0);
    CreateSitePlan(MO_PIPE, false, Ti(21, 20), m_pPlayer1, false, nullptr);
    ASSERT_NE(nullptr, YardAt(21, 20));
    EXPECT_TRUE(YardAt(21, 20)->NeedsResources());
    EXPECT_EQ(pFirst, YardAt(21, 20)->GetAssetNetwork());
    pFirst->AddResource(RES_GRUNK, 5);
    CAssetNetwork::OnPreTick(); // resources added reach the listeners on the next tick
    EXPECT_FALSE(YardAt(21, 20)->NeedsResources());
}

TEST_F(ConstructionTest, AMissingRequirementWaitsTellsOnlyTheInteractivePlayerAndConvertsWhenItArrives)
{
    SStructureBalance& record = g_balance.GetStructure(MO_TRACTION_PLANT);
    record.m_requirements.m_aBuildings.RemoveAll();
    record.m_requirements.m_aBuildings.Add(MO_DETECTION_FACILITY);
    // Powered by needing no power: the requirement counts powered buildings.
    g_balance.GetStructure(MO_DETECTION_FACILITY).m_aPowerRequirement = 0;
    CAssetNetwork* pHere = NetworkWith(10, 10, 1000);
    NetworkWith(30, 30, 0);
    Make(MO_DETECTION_FACILITY, 30, 30, m_pPlayer1); // on another pipe network

    for (CPlayer* pInteractive : {m_pPlayer2, m_pPlayer1})
    {
        g_pInteractivePlayer = pInteractive;
        m_messages.m_aMessages.clear();
        CSitePlan* pPlan = CreateSitePlan(MO_TRACTION_PLANT, true, Ti(10, 10), m_pPlayer1, false, nullptr);
        ASSERT_NE(nullptr, pPlan);
        EXPECT_EQ(MO_DETECTION_FACILITY, pPlan->GetMissingRequirement());
        EXPECT_EQ(pHere, pPlan->GetListenedNetwork());
        EXPECT_EQ(nullptr, YardAt(10, 10));
        if (pInteractive == m_pPlayer1)
        {
            ASSERT_EQ(1u, m_messages.m_aMessages.size());
            EXPECT_EQ(u"Unable to construct Traction Plant because Detection Facility is not on pipe network.",
                      m_messages.m_aMessages[0]);
        }
        else
        {
            EXPECT_TRUE(m_messages.m_aMessages.empty());
            pPlan->Destroy(u"again");
        }
    }

    // The required building joins this network: the plan turns into a yard at once.
    for (int x = 11; x <= 12; ++x)
        CPipe::CreateAt(Tile(x, 10), nullptr);
    CBuilding* pNeeded = Make(MO_DETECTION_FACILITY, 12, 10, m_pPlayer1);
    ASSERT_NE(nullptr, pNeeded);
    EXPECT_EQ(pHere, pNeeded->GetAssetNetwork());
    ASSERT_NE(nullptr, YardAt(10, 10));
    EXPECT_EQ(MO_TRACTION_PLANT, YardAt(10, 10)->GetTypeToBe());
    EXPECT_EQ(0, CountPlans(MO_TRACTION_PLANT));
    record.m_requirements.m_aBuildings.RemoveAll();
}

// ---- yards ----

TEST_F(ConstructionTest, AFreeTypeNeedsNothingAndWorkStopsOneTickShort)
{
    g_balance.GetStructure(MO_TRACTION_PLANT).nGrunkCost = 0;
    NetworkWith(10, 10, 0);
    CConstructionYard* pYard = m_pPlayer1->CreateConstructionYard(Ti(10, 10), MO_TRACTION_PLANT, nullptr, nullptr);
    ASSERT_NE(nullptr, pYard);
    EXPECT_FALSE(pYard->NeedsResources());
    EXPECT_EQ(1, pYard->GetNumTilesCovered());
    EXPECT_EQ(m_pPlayer1->GetYards().Count(), 1);
    const int nTotal = pYard->GetTotalBuildTime();
    pYard->SetWorkDone(nTotal + 50);
    EXPECT_EQ(nTotal - 1, pYard->GetWorkDone());
    const float fType = g_balance.GetStructure(MO_TRACTION_PLANT).fHitPoints;
    EXPECT_NEAR((0.1f + 0.9f * float(nTotal - 1) / float(nTotal)) * fType, pYard->GetMaxHitPoints(), 0.01f);
    // A second yard on the tile is refused.
    EXPECT_EQ(nullptr, CConstructionYard::Create(m_pPlayer1, Ti(10, 10), MO_TRACTION_PLANT, nullptr, nullptr));
}

TEST_F(ConstructionTest, AYardShowsWhatItStillNeedsAndHowFarTheWorkHasCome)
{
    g_balance.GetStructure(MO_TRACTION_PLANT).nGrunkCost = 100;
    NetworkWith(10, 10, 30);
    CConstructionYard* pYard = m_pPlayer1->CreateConstructionYard(Ti(10, 10), MO_TRACTION_PLANT, nullptr, nullptr);
    ASSERT_NE(nullptr, pYard);
    ASSERT_TRUE(pYard->NeedsResources());
    SMouseOverLabel label;
    pYard->GetMouseOverLabel(label);
    EXPECT_EQ(u"Needs " + std::u16string(Base::CString(16, u"%d", pYard->GetResourcesStillNeeded(RES_GRUNK)).c_str()) +
                  u" grunk",
              label.strLabel.c_str());
    EXPECT_EQ(std::u16string(u"More resources are required for construction."), label.strHelp.c_str());

    pYard->SetWorkDone(pYard->GetTotalBuildTime() / 2);
    SProgressStatus status;
    EXPECT_TRUE(pYard->GetMouseOverStatus(status));
    EXPECT_NEAR(0.5f, status.fProgress, 0.01f);
    EXPECT_EQ(int(MO_TRACTION_PLANT), status.nKind);
    EXPECT_EQ(std::u16string(IGameMapObjBase::GetMapObjName(MO_TRACTION_PLANT, true).c_str()) + u" is under construction.",
              status.strText.c_str());

    // With all it needs, the label is the attackee's status (none here).
    g_balance.GetStructure(MO_TRACTION_PLANT).nGrunkCost = 0;
    CConstructionYard* pFree = m_pPlayer1->CreateConstructionYard(Ti(20, 10), MO_TRACTION_PLANT, nullptr, nullptr);
    ASSERT_NE(nullptr, pFree);
    SMouseOverLabel free;
    pFree->GetMouseOverLabel(free);
    EXPECT_TRUE(free.strLabel.IsEmpty());
}

TEST_F(ConstructionTest, AYardDestroyedEarlyGivesBackItsHitPointsShareAndDropsTheRest)
{
    struct SCase
    {
        float fDamageShare; // of the maximum
        int nBackGrunk, nBackPeople, nPile;
    };
    g_balance.GetStructure(MO_TRACTION_PLANT).nGrunkCost = 100;
    g_balance.fSiteDropRate = 0.0f;
    int x = 6;
    for (const SCase& c : {SCase{0.5f, 50, 1, 50}, SCase{1.0f, 0, 0, 100}})
    {
        CAssetNetwork* pNet = NetworkWith(x, 10, 100);
        CConstructionYard* pYard = m_pPlayer1->CreateConstructionYard(Ti(x, 10), MO_TRACTION_PLANT, nullptr, nullptr);
        ASSERT_NE(nullptr, pYard);
        EXPECT_FALSE(pYard->NeedsResources());
        EXPECT_EQ(0, pNet->GetStore().nGrunk);
        pYard->GetResourceStore().AddPeople(2);
        pYard->SubtractHitPoints(pYard->GetMaxHitPoints() * c.fDamageShare);
        pYard->Destroy();
        EXPECT_EQ(c.nBackGrunk, pNet->GetStore().nGrunk) << c.fDamageShare;
        EXPECT_EQ(c.nBackPeople, pNet->GetStore().nPeople) << c.fDamageShare;
        EXPECT_EQ(c.nPile, GameTest::PilesWithin(Ti(x, 10), 4)) << c.fDamageShare;
        x += 12;
    }
}

TEST_F(ConstructionTest, CompletionMakesTheBuildingWithTheYardsHitPointsAndDropsNothing)
{
    g_balance.GetStructure(MO_TRACTION_PLANT).nGrunkCost = 40;
    NetworkWith(10, 10, 40);
    CPeonUnitDouble* pBuilder = MakePeon(12, 12);
    CConstructionYard* pYard = m_pPlayer1->CreateConstructionYard(Ti(10, 10), MO_TRACTION_PLANT, nullptr, pBuilder);
    ASSERT_NE(nullptr, pYard);
    EXPECT_EQ(1, pBuilder->Peon().Count("yard created"));
    CYardSink sink;
    pYard->AddBuildingCompleteListener(&sink);
    pYard->SetWorkDone(pYard->GetTotalBuildTime() / 2);
    pYard->SubtractHitPoints(10.0f);
    const float fExpected = g_balance.GetStructure(MO_TRACTION_PLANT).fHitPoints - 10.0f;
    CStructure* pBuilt = pYard->Complete(pBuilder);
    ASSERT_NE(nullptr, pBuilt);
    EXPECT_EQ(MO_TRACTION_PLANT, pBuilt->GetType());
    EXPECT_EQ(Ti(10, 10).i, pBuilt->GetTileIndex().i);
    EXPECT_NEAR(fExpected, pBuilt->GetHitPoints(), 0.2f);
    EXPECT_EQ(1, sink.cGone);
    EXPECT_EQ(pBuilt, sink.pLast);
    EXPECT_EQ(1, pBuilder->Peon().Count("yard done"));
    EXPECT_EQ(0, GameTest::PilesWithin(Ti(10, 10), 5));
    EXPECT_EQ(0, m_pPlayer1->GetYards().Count());
}

TEST_F(ConstructionTest, CompletingWhereTheTypeStandsMakesNothingRefundsAndDrops)
{
    g_balance.GetStructure(MO_TRACTION_PLANT).nGrunkCost = 100;
    g_balance.fSiteDropRate = 0.0f;
    CAssetNetwork* pNet = NetworkWith(10, 10, 100);
    Make(MO_TRACTION_PLANT, 10, 10, m_pPlayer1);
    CConstructionYard* pYard = CConstructionYard::Create(m_pPlayer1, Ti(10, 10), MO_TRACTION_PLANT, nullptr, nullptr);
    ASSERT_NE(nullptr, pYard);
    ASSERT_FALSE(pYard->NeedsResources());
    // Completion reaches the full maximum, so a quarter of it lost keeps three quarters back.
    pYard->SubtractHitPoints(g_balance.GetStructure(MO_TRACTION_PLANT).fHitPoints * 0.25f);
    EXPECT_EQ(nullptr, pYard->Complete(nullptr));
    EXPECT_TRUE(pYard->IsDestroyed());
    EXPECT_EQ(75, pNet->GetStore().nGrunk);
    EXPECT_EQ(25, GameTest::PilesWithin(Ti(10, 10), 5));
}

TEST_F(ConstructionTest, RoadYardsTakeTheirTimeFromTheTilesSlopeAndTheBuildersSteepRoads)
{
    g_balance.ticksSteepRoadSegment = 100;
    g_balance.GetStructure(MO_ROAD).ticksBuildTime = 30;
    g_balance.GetStructure(MO_ROAD).nGrunkCost = 0;
    CPeonUnitDouble* pBuilder = MakePeon(5, 5);
    pBuilder->Peon().m_nSteepRoads = 2;
    // Open ground: the yard lays 9 roads, min(30 x 9, 9 x 100 / 2).
    CConstructionYard* pFlat = CConstructionYard::Create(m_pPlayer1, Ti(10, 10), MO_ROAD, nullptr, &pBuilder->Peon());
    ASSERT_NE(nullptr, pFlat);
    EXPECT_EQ(270, pFlat->GetTotalBuildTime());
    Tile(20, 20)->SetFlatness(0.5f);
    CConstructionYard* pSteep = CConstructionYard::Create(m_pPlayer1, Ti(20, 20), MO_ROAD, nullptr, &pBuilder->Peon());
    ASSERT_NE(nullptr, pSteep);
    EXPECT_EQ(450, pSteep->GetTotalBuildTime());
    // The time follows the builder: without one no road would be laid, and the time is 1.
    pSteep->SetBuilder(nullptr);
    EXPECT_EQ(1, pSteep->GetTotalBuildTime());
}

TEST_F(ConstructionTest, AWaitingYardFollowsItsNetworkIntoAMergeAndTakesWhatTheMergedStoreHolds)
{
    g_balance.GetStructure(MO_TRACTION_PLANT).nGrunkCost = 40;
    ASSERT_NE(nullptr, NetworkWithWarehouse(10, 10, 0));
    CConstructionYard* pYard = m_pPlayer1->CreateConstructionYard(Ti(10, 10), MO_TRACTION_PLANT, nullptr, nullptr);
    ASSERT_NE(nullptr, pYard);
    EXPECT_TRUE(pYard->NeedsResources());
    CAssetNetwork* pOther = NetworkWithWarehouse(14, 10, 100);
    ASSERT_NE(nullptr, pOther);
    for (int x = 11; x <= 13; ++x)
        CPipe::CreateAt(Tile(x, 10), nullptr);
    CGameObj::FlushGarbage();
    CAssetNetwork::OnPreTick(); // the moved yard hears of the merged store on the next tick
    EXPECT_FALSE(pYard->NeedsResources());
    EXPECT_EQ(40, pYard->GetResourceStore().nGrunk);
    ASSERT_NE(nullptr, pYard->GetAssetNetwork());
    EXPECT_EQ(60, pYard->GetAssetNetwork()->GetStore().nGrunk);
    (void)pOther;
}

// ---- pipes and the plans and yards around them ----

// A plan whose peon lays its connection takes a pipe laid near it; the pipe joined converts the
// pipe plan beside it, its owner keeping storage on those pipes; removed, the pipe is let go by
// the plan and the yard that held it.
TEST_F(ConstructionTest, PipesTellThePlansAndYardsAroundThemThatTheyCameJoinedAndWent)
{
    // The owner's storage on pipes that end two tiles from the plan.
    NetworkWith(30, 20, 1000);
    ASSERT_NE(nullptr, Make(MO_SALVAGE_YARD, 30, 20, m_pPlayer1));
    for (int x = 22; x <= 29; ++x)
        CPipe::CreateAt(Tile(x, 20), nullptr);
    ASSERT_TRUE(PipeAt(22, 20)->HasAssetNetworkWithStorage(m_pPlayer1));
    CPeonUnitDouble* pPeon = MakePeon(24, 24);
    CSitePlan* pPlan = CreateSitePlan(MO_TRACTION_PLANT, false, Ti(20, 20), m_pPlayer1, false, pPeon);
    ASSERT_NE(nullptr, pPlan);
    ASSERT_EQ(&pPeon->Peon(), pPlan->GetPeon());
    EXPECT_TRUE(pPlan->IsWaitingForConnection());
    EXPECT_EQ(nullptr, pPlan->GetPipe());

    CPipe* pPipe = CPipe::CreateAt(Tile(21, 20), nullptr);
    EXPECT_EQ(pPipe, pPlan->GetPipe());
    EXPECT_FALSE(pPlan->IsWaitingForConnection());
    EXPECT_EQ(nullptr, YardAt(20, 20)); // the plan's own tile has no pipe yet

    pPipe->OnGameEvent(5); // joined: the owner keeps storage here, so the pipe plan beside converts
    CConstructionYard* pPipeYard = YardAt(20, 20);
    ASSERT_NE(nullptr, pPipeYard);
    EXPECT_EQ(MO_PIPE, pPipeYard->GetTypeToBe());
    EXPECT_TRUE(pPipeYard->HasPipe(pPipe));

    pPipe->RemovePipe(false);
    EXPECT_EQ(nullptr, pPlan->GetPipe());
    EXPECT_TRUE(pPlan->IsWaitingForConnection());
    EXPECT_FALSE(pPipeYard->HasPipe(pPipe));
    CGameObj::FlushGarbage();
    // Laid again and joined, the pipe is the yard's once more.
    CPipe* pAgain = CPipe::CreateAt(Tile(21, 20), nullptr);
    pAgain->OnGameEvent(5);
    EXPECT_EQ(pAgain, pPlan->GetPipe());

    // A yard with no pipe to pay from waits for one; a pipe joined beside it pays its cost.
    CConstructionYard* pLone = CConstructionYard::Create(m_pPlayer1, Ti(30, 30), MO_PIPE, nullptr, nullptr);
    ASSERT_NE(nullptr, pLone);
    EXPECT_TRUE(pLone->IsWaitingForPipe());
    CAssetNetwork* pRich = NetworkWith(31, 30, 100);
    PipeAt(31, 30)->OnGameEvent(5);
    EXPECT_TRUE(pLone->HasPipe(PipeAt(31, 30)));
    EXPECT_FALSE(pLone->NeedsResources());
    EXPECT_EQ(95, pRich->GetStore().nGrunk);
}

} // namespace

namespace
{

// A pipe plan that a joined pipe converts names no builder: the plan's peon, which waits for the
// yard on its plan's tile, builds it. Left without a builder the yard stood unbuilt and the
// peon's structure with it.
TEST_F(ConstructionTest, APlanThatAJoinedPipeConvertsIsBuiltByItsOwnPeon)
{
    NetworkWithWarehouse(22, 20, 100);
    ASSERT_TRUE(PipeAt(22, 20)->HasAssetNetworkWithStorage(m_pPlayer1));
    CPeonUnitDouble* pPeon = MakePeon(25, 25);
    // No pipe of the owner around the plan's tile yet: the plan waits.
    CreateSitePlan(MO_PIPE, false, Ti(20, 20), m_pPlayer1, false, pPeon);
    ASSERT_EQ(1, CountPlans(MO_PIPE));
    ASSERT_EQ(nullptr, YardAt(20, 20));

    CPipe* pPipe = CPipe::CreateAt(Tile(21, 20), nullptr);
    pPipe->OnGameEvent(5);
    CConstructionYard* pYard = YardAt(20, 20);
    ASSERT_NE(nullptr, pYard);
    EXPECT_EQ(&pPeon->Peon(), pYard->GetBuilder());
    EXPECT_EQ(1, pPeon->Peon().Count("yard created"));
    EXPECT_FALSE(pYard->NeedsResources());
}

} // namespace
