// Pipes and pipe networks: linking, merging and splitting with the buildings on them, team pools
// and the power plants that feed them.
#include "EconomyFixture.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/GameHooks.h"
#include "Game/Structures/WarpGate.h"
#include "Game/World/GameTile.h"

#include <algorithm>
#include <iterator>
#include <vector>

using namespace Game;

namespace
{

class PipeNetworkTest : public EconomyTest::CEconomyFixture
{
};

class CMergeListener final : public IPipeNetworkListener
{
public:
    void OnPipeNetworkMerged(CPipeNetwork* pOld, CPipeNetwork* pNew) override { aMerges.emplace_back(pOld, pNew); }
    std::vector<std::pair<CPipeNetwork*, CPipeNetwork*>> aMerges;
};

TEST_F(PipeNetworkTest, ListenersTakeFreeCellsInTurnAndHearTheirNetworkMergedIntoAnother)
{
    LayRow(10, 10, 10);
    LayRow(12, 12, 10);
    CPipeNetwork* pFirst = PipeAt(10, 10)->GetPipeNetwork();
    CPipeNetwork* pSecond = PipeAt(12, 10)->GetPipeNetwork();
    CMergeListener a, b, c, d, e;
    EXPECT_EQ(pSecond->AddPipeNetworkListener(&a), 0);
    EXPECT_EQ(pSecond->AddPipeNetworkListener(&b), 1);
    EXPECT_TRUE(pSecond->RemovePipeNetworkListener(&a));
    EXPECT_FALSE(pSecond->RemovePipeNetworkListener(&a));
    // After the last cell handed out, wrapping to the freed first one; full, the table doubles.
    EXPECT_EQ(pSecond->AddPipeNetworkListener(&c), 2);
    EXPECT_EQ(pSecond->AddPipeNetworkListener(&d), 3);
    EXPECT_EQ(pSecond->AddPipeNetworkListener(&a), 0);
    EXPECT_EQ(pSecond->AddPipeNetworkListener(&e), 4);

    CPipe::CreateAt(Tile(11, 10), nullptr);
    ASSERT_TRUE(pSecond->IsFlaggedForDeletion());
    for (CMergeListener* p : {&a, &b, &c, &d, &e})
        ASSERT_EQ(p->aMerges, (std::vector<std::pair<CPipeNetwork*, CPipeNetwork*>>{{pSecond, pFirst}}));
}

TEST_F(PipeNetworkTest, FivePipesUnderTwoBuildingsAreOneNetworkAndRemovingTheMiddleSplitsIt)
{
    const MO_TYPE type = OneTileConsumerType();
    ASSERT_NE(type, MO_UNKNOWN);
    LayRow(10, 14, 10);
    EXPECT_TRUE(Tile(12, 10)->CheckTileFlag(TF_PIPE));
    EXPECT_EQ(CPipe::CreateAt(Tile(12, 10), nullptr), PipeAt(12, 10)); // laid once
    CBuilding* pA = Make(type, 10, 10, m_pPlayer1);
    CBuilding* pB = Make(type, 14, 10, m_pPlayer1);
    CPipeNetwork* pPipes = PipeAt(10, 10)->GetPipeNetwork();
    EXPECT_EQ(PipeAt(14, 10)->GetPipeNetwork(), pPipes);
    EXPECT_EQ(pA->GetAssetNetwork(), pB->GetAssetNetwork());

    PipeAt(12, 10)->RemovePipe(false);
    EXPECT_FALSE(Tile(12, 10)->CheckTileFlag(TF_PIPE));
    // The first neighbour found keeps the network; the other part moves with its building.
    EXPECT_EQ(PipeAt(10, 10)->GetPipeNetwork(), pPipes);
    EXPECT_NE(PipeAt(14, 10)->GetPipeNetwork(), pPipes);
    EXPECT_EQ(pA->GetAssetNetwork(), pPipes->GetAssetNetwork(m_pPlayer1));
    EXPECT_EQ(pB->GetAssetNetwork(), PipeAt(14, 10)->GetPipeNetwork()->GetAssetNetwork(m_pPlayer1));
    EXPECT_NE(pA->GetAssetNetwork(), pB->GetAssetNetwork());
    EXPECT_FALSE(pB->IsTransferring());
    EXPECT_EQ(m_pPlayer1->GetAssetNetworks().Count(), 2);
    // The other player has no network on these pipes.
    EXPECT_EQ(pPipes->GetAssetNetwork(m_pPlayer2), nullptr);
    EXPECT_FALSE(pPipes->HasAssetNetwork(m_pPlayer2, false, false));
    pA->Destroy();
    pB->Destroy();
}

TEST_F(PipeNetworkTest, RemovingTheCentreOfAnXLeavesFourArmsEachWholeTheFirstKeepingTheNetwork)
{
    // Diagonal pipes link; the four arms touch only through the centre.
    const std::pair<int, int> aArms[4][2] = {{{15, 15}, {14, 14}}, {{17, 15}, {18, 14}},
                                             {{15, 17}, {14, 18}}, {{17, 17}, {18, 18}}};
    CPipe::CreateAt(Tile(16, 16), nullptr);
    for (const auto& arm : aArms)
        for (auto [x, y] : arm)
            CPipe::CreateAt(Tile(x, y), nullptr);
    // The first arm goes on to (12, 12).
    CPipe::CreateAt(Tile(13, 13), nullptr);
    CPipe::CreateAt(Tile(12, 12), nullptr);
    CPipeNetwork* pPipes = PipeAt(16, 16)->GetPipeNetwork();
    for (const auto& arm : aArms)
        for (auto [x, y] : arm)
            ASSERT_EQ(PipeAt(x, y)->GetPipeNetwork(), pPipes);

    PipeAt(16, 16)->RemovePipe(false);
    // The arm met first (top left) keeps the network; each other arm has a new one of its own.
    std::vector<CPipeNetwork*> apArmNetworks;
    for (const auto& arm : aArms)
    {
        CPipeNetwork* pArm = PipeAt(arm[0].first, arm[0].second)->GetPipeNetwork();
        EXPECT_EQ(PipeAt(arm[1].first, arm[1].second)->GetPipeNetwork(), pArm);
        EXPECT_FALSE(pArm->IsFlaggedForDeletion());
        apArmNetworks.push_back(pArm);
    }
    EXPECT_EQ(apArmNetworks[0], pPipes);
    EXPECT_EQ(PipeAt(12, 12)->GetPipeNetwork(), pPipes);
    for (size_t i = 0; i < apArmNetworks.size(); ++i)
        for (size_t j = i + 1; j < apArmNetworks.size(); ++j)
            EXPECT_NE(apArmNetworks[i], apArmNetworks[j]);

    // A second split of the same network knows nothing of the first one's pipes: the end cut
    // off toward the old centre gets a network of its own.
    PipeAt(14, 14)->RemovePipe(false);
    EXPECT_EQ(PipeAt(13, 13)->GetPipeNetwork(), pPipes);
    EXPECT_EQ(PipeAt(12, 12)->GetPipeNetwork(), pPipes);
    EXPECT_NE(PipeAt(15, 15)->GetPipeNetwork(), pPipes);
    EXPECT_FALSE(PipeAt(15, 15)->GetPipeNetwork()->IsFlaggedForDeletion());
}

TEST_F(PipeNetworkTest, ARemovalSplitsTheNetworkOnlyWhereNoOtherWayJoinsThePipesAroundIt)
{
    // Each shape's pipes as rows of text, the removed one 'X'; how many networks the
    // others make afterwards. Pipes around the removed one joined next to it, and ones joined only
    // by a way round farther out, stay one network.
    struct SShape
    {
        const char* apszRows[4];
        int cNetworks;
    } aShapes[] = {
        {{"ooo", "oXo", "ooo", ""}, 1},       // a block
        {{"oX", ".o", "", ""}, 1},            // a corner, joined on the diagonal
        {{"Xooo", "", "", ""}, 1},            // a line's end
        {{"ooXoo", ".ooo.", "", ""}, 1},      // a line with a bridge beside the removed pipe
        {{"ooXoo", "o...o", "ooooo", ""}, 1}, // a loop, joined only the far way round
        {{"ooXoo", "", "", ""}, 2},           // a line cut in two
        {{"o.o", ".X.", "o.o", ""}, 4},       // an X's four arms
        {{"oo.", "oXo", ".oo", ""}, 1},       // two corners joined on the diagonals
    };
    for (int iShape = 0; iShape < int(std::size(aShapes)); ++iShape)
    {
        // Side by side in two columns, apart from one another.
        const SShape& shape = aShapes[iShape];
        const int x0 = 2 + 12 * (iShape % 2);
        const int y0 = 2 + 5 * (iShape / 2);
        std::vector<std::pair<int, int>> aPipes;
        std::pair<int, int> removed;
        for (int dy = 0; dy < 4 && shape.apszRows[dy]; ++dy)
            for (int dx = 0; shape.apszRows[dy][dx]; ++dx)
            {
                const char ch = shape.apszRows[dy][dx];
                if (ch == '.')
                    continue;
                CPipe::CreateAt(Tile(x0 + dx, y0 + dy), nullptr);
                if (ch == 'X')
                    removed = {x0 + dx, y0 + dy};
                else
                    aPipes.emplace_back(x0 + dx, y0 + dy);
            }
        CPipeNetwork* pBefore = PipeAt(removed.first, removed.second)->GetPipeNetwork();
        PipeAt(removed.first, removed.second)->RemovePipe(false);
        std::vector<CPipeNetwork*> apNetworks;
        for (auto [x, y] : aPipes)
            if (std::find(apNetworks.begin(), apNetworks.end(), PipeAt(x, y)->GetPipeNetwork()) ==
                apNetworks.end())
                apNetworks.push_back(PipeAt(x, y)->GetPipeNetwork());
        EXPECT_EQ(int(apNetworks.size()), shape.cNetworks) << shape.apszRows[0];
        EXPECT_NE(std::find(apNetworks.begin(), apNetworks.end(), pBefore), apNetworks.end())
            << shape.apszRows[0];
        for (CPipeNetwork* pNetwork : apNetworks)
            EXPECT_FALSE(pNetwork->IsFlaggedForDeletion()) << shape.apszRows[0];
    }
}

TEST_F(PipeNetworkTest, APipeBetweenThreeNetworksMergesTheOtherTwoIntoTheFirstOnce)
{
    LayRow(10, 10, 10);
    LayRow(12, 12, 10);
    LayRow(11, 11, 12);
    CPipeNetwork* pFirst = PipeAt(10, 10)->GetPipeNetwork();
    CPipeNetwork* pSecond = PipeAt(12, 10)->GetPipeNetwork();
    CPipeNetwork* pThird = PipeAt(11, 12)->GetPipeNetwork();
    ASSERT_NE(pFirst, pSecond);
    ASSERT_NE(pSecond, pThird);
    CPipe::CreateAt(Tile(11, 11), nullptr);
    for (auto [x, y] : {std::pair{10, 10}, {12, 10}, {11, 12}, {11, 11}})
        EXPECT_EQ(PipeAt(x, y)->GetPipeNetwork(), pFirst);
    EXPECT_TRUE(pSecond->IsFlaggedForDeletion());
    EXPECT_TRUE(pThird->IsFlaggedForDeletion());
    EXPECT_FALSE(pFirst->IsFlaggedForDeletion());
    // The only pipe of a network goes with it.
    LayRow(20, 20, 20);
    CPipeNetwork* pLone = PipeAt(20, 20)->GetPipeNetwork();
    PipeAt(20, 20)->RemovePipe(false);
    EXPECT_TRUE(pLone->IsFlaggedForDeletion());
}

TEST_F(PipeNetworkTest, ATeammatesSurplusPowersAWaitingBuildingThroughTheTeamPool)
{
    const MO_TYPE type = OneTileConsumerType();
    LayRow(2, 28, 16);
    CBuilding* pPlant = m_pPlayer1->CreatePowerStructure(Ti(5, 16));
    ASSERT_NE(pPlant, nullptr);
    EXPECT_EQ(pPlant->GetType(), MO_WINDMILL);
    CBuilding* pMates = Make(type, 20, 16, m_pMate);
    ASSERT_EQ(pMates->GetAssetNetwork()->GetPipeNetwork(), pPlant->GetAssetNetwork()->GetPipeNetwork());
    // The mate has no plant: its own network leaves the building waiting, the pool powers it.
    EXPECT_EQ(pMates->GetAssetNetwork()->GetPowerMax(), 0);
    EXPECT_TRUE(pMates->IsPowered());
    EXPECT_EQ(pMates->GetAssetNetwork()->GetPowerLeeched(), pMates->GetPowerRequirement());
    EXPECT_EQ(pPlant->GetAssetNetwork()->GetPowerShared(), pMates->GetPowerRequirement());
    // An enemy's building on the same pipes gets nothing from the pool.
    CBuilding* pEnemy = Make(type, 25, 16, m_pPlayer2);
    EXPECT_FALSE(pEnemy->IsPowered());
    pEnemy->Destroy();
    pMates->Destroy();
    pPlant->Destroy();
}

TEST_F(PipeNetworkTest, APlantMovedByASplitCountsOnceInItsNewNetwork)
{
    const MO_TYPE type = OneTileConsumerType();
    LayRow(2, 28, 16);
    CBuilding* pUser = Make(type, 4, 16, m_pPlayer1);
    auto* pPlant = static_cast<IPowerPlant*>(m_pPlayer1->CreatePowerStructure(Ti(24, 16)));
    CAssetNetwork* pOld = pUser->GetAssetNetwork();
    const int nOutput = pPlant->GetPowerOutput();
    EXPECT_EQ(nOutput, g_balance.nWindmillOutput);
    EXPECT_EQ(pOld->GetPowerMax(), nOutput);
    EXPECT_TRUE(pUser->IsPowered());

    PipeAt(14, 16)->RemovePipe(false);
    CAssetNetwork* pNew = pPlant->GetAssetNetwork();
    ASSERT_NE(pNew, pOld);
    EXPECT_EQ(pPlant->GetAssetNetworkPowering(), pNew);
    EXPECT_EQ(pNew->GetPowerMax(), nOutput);
    EXPECT_EQ(pOld->GetPowerMax(), 0);
    EXPECT_FALSE(pUser->IsPowered());
    // Laid again, the pipe joins them and the user is powered once more.
    CPipe::CreateAt(Tile(14, 16), nullptr);
    EXPECT_EQ(pUser->GetAssetNetwork(), pPlant->GetAssetNetwork());
    EXPECT_EQ(pUser->GetAssetNetwork()->GetPowerMax(), nOutput);
    EXPECT_TRUE(pUser->IsPowered());
    pUser->Destroy();
    pPlant->Destroy();
}

TEST_F(PipeNetworkTest, APowerPlantsLoadLineAtFullAndOverFullUse)
{
    LayRow(2, 28, 16);
    auto* pPlant = static_cast<IPowerPlant*>(m_pPlayer2->CreatePowerStructure(Ti(10, 16)));
    ASSERT_NE(pPlant, nullptr);
    EXPECT_EQ(pPlant->GetType(), MO_POWER_PLANT);
    const int nOutput = pPlant->GetPowerOutput();
    EXPECT_EQ(nOutput, g_balance.nPowerPlantOutput);
    CAssetNetwork* pNetwork = pPlant->GetAssetNetwork();
    GameTest::CTestConsumer full("full", nOutput, 1);
    pNetwork->GetPowerSystem().AddPowerConsumer(&full);
    Base::TStack<SPowerPlantLine> aLines;
    pPlant->GetPowerLines(aLines);
    ASSERT_EQ(aLines.Count(), 1);
    EXPECT_EQ(aLines[0].strLabel, Base::CString(u"Load:"));
    EXPECT_EQ(aLines[0].strValue, Base::CString(u"  100.0%"));
    const Base::CString strMax(200, u"This %s is at max load.", pPlant->GetDisplayName().c_str());
    EXPECT_EQ(aLines[0].strDescription, strMax);

    GameTest::CTestConsumer over("over", nOutput / 5, 1);
    pNetwork->GetPowerSystem().AddPowerConsumer(&over);
    aLines.RemoveAll();
    pPlant->GetPowerLines(aLines);
    ASSERT_EQ(aLines.Count(), 1);
    EXPECT_EQ(aLines[0].strValue, Base::CString(u"  100.0%"));
    EXPECT_EQ(aLines[0].strDescription, strMax + Base::CString(u"  Some buildings on the network may not be powered."));
    pNetwork->GetPowerSystem().RemovePowerConsumer(&over);
    pNetwork->GetPowerSystem().RemovePowerConsumer(&full);
    pPlant->Destroy();
}

TEST_F(PipeNetworkTest, AGeneratorGivesThreeTimesItsBaseValueWhilePowered)
{
    LayRow(2, 28, 16);
    CBuilding* pGenerator = m_pPlayer1->CreateGenerator(SCreateParams(MO_GENERATOR, Ti(10, 16), m_pPlayer1));
    ASSERT_NE(pGenerator, nullptr);
    CAssetNetwork* pNetwork = pGenerator->GetAssetNetwork();
    ASSERT_TRUE(pGenerator->IsPowered());
    EXPECT_EQ(pNetwork->GetPowerMax(), 96);
    pGenerator->OnEMPBeginsToInfluenceMe(600);
    EXPECT_EQ(pNetwork->GetPowerMax(), 0);
    pGenerator->Destroy();
}

} // namespace

namespace
{

// A linked pair of warp gates at (10, 10) and (28, 28): the pipes under them are neighbours.
class WarpPipeTest : public EconomyTest::CEconomyFixture
{
protected:
    void SetUp() override
    {
        CEconomyFixture::SetUp();
        m_pfnOld = g_pfnGetWarpGatePartnerTile;
        CWarpGate::InitWarpGateModule();
        CWarpGate* pA = CWarpGate::CreateNeutral(Ti(10, 10));
        CWarpGate* pB = CWarpGate::CreateNeutral(Ti(28, 28));
        pB->SetLinkedWarpGate(pA);
        pA->SetLinkedWarpGate(pB);
    }
    void TearDown() override
    {
        CEconomyFixture::TearDown();
        CWarpGate::ClearAllWarpGates();
        g_pfnGetWarpGatePartnerTile = m_pfnOld;
    }
    PFN_GET_WARP_GATE_PARTNER_TILE m_pfnOld = nullptr;
};

TEST_F(WarpPipeTest, PipesAtLinkedGatesAreOneNetworkThatARemovalElsewhereKeeps)
{
    LayRow(28, 28, 28);
    LayRow(10, 12, 10);
    CPipeNetwork* pNetwork = PipeAt(28, 28)->GetPipeNetwork();
    EXPECT_EQ(PipeAt(10, 10)->GetPipeNetwork(), pNetwork);
    EXPECT_EQ(PipeAt(12, 10)->GetPipeNetwork(), pNetwork);
    // The fill from the removed pipe's neighbour crosses the gates again.
    PipeAt(12, 10)->RemovePipe(false);
    EXPECT_EQ(PipeAt(10, 10)->GetPipeNetwork(), pNetwork);
    EXPECT_EQ(PipeAt(28, 28)->GetPipeNetwork(), pNetwork);
    // The pipe under a gate goes: the far end keeps its own part.
    PipeAt(10, 10)->RemovePipe(false);
    EXPECT_NE(PipeAt(11, 10)->GetPipeNetwork(), PipeAt(28, 28)->GetPipeNetwork());
}

} // namespace
