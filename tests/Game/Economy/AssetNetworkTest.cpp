// Asset networks: adds and their warnings, the next tick's firing, spends all or nothing with the
// shortfall, carriers taking only what they hold, and the saved block.
#include "EconomyFixture.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResourceStore.h"
#include "base/Stream.h"

using namespace Game;

namespace
{

class CShortfallListener final : public IPlayerListener
{
public:
    void OnNotEnoughResources(IGamePlayer*, CAssetNetwork* pNetwork, int nGrunk, int nPeople, int nGas) override
    {
        pNetworkShort = pNetwork;
        anShort = {nGrunk, nPeople, nGas};
        ++cCalls;
    }
    CAssetNetwork* pNetworkShort = nullptr;
    std::vector<int> anShort;
    int cCalls = 0;
};

class AssetNetworkTest : public EconomyTest::CEconomyFixture
{
protected:
    CAssetNetwork* NetworkWithRoom(int nCapacity)
    {
        LayRow(4, 4, 4);
        CAssetNetwork* pNetwork = PipeAt(4, 4)->GetPipeNetwork()->GetOrCreateAssetNetwork(m_pPlayer1);
        pNetwork->AddCapacity(nCapacity);
        return pNetwork;
    }
};

TEST_F(AssetNetworkTest, AddsAreRangeCheckedWarnedAndFireTheNetworkOnTheNextTick)
{
    CAssetNetwork* pFull = NetworkWithRoom(0);
    // No room: nothing taken, no warning, nothing to fire.
    EXPECT_EQ(pFull->AddResource(RES_GRUNK, 5), 0);
    EXPECT_FALSE(pFull->IsChangedThisTick());

    const int nPerGrunk = CResourceStore::SpacePerUnit(RES_GRUNK);
    pFull->AddCapacity(100000 * nPerGrunk + 50);
    EXPECT_EQ(pFull->AddResource(RES_GRUNK, 100001), 0);
    EXPECT_EQ(pFull->GetResourceAmount(RES_GRUNK), 0);
    // An add of 0 still fires the listeners on the next tick.
    CAssetNetwork::OnPreTick();
    EXPECT_EQ(pFull->AddResource(RES_GRUNK, 0), 0);
    EXPECT_TRUE(pFull->IsChangedThisTick());
    CAssetNetwork::OnPreTick();
    EXPECT_FALSE(pFull->IsChangedThisTick());

    g_pInteractivePlayer = m_pPlayer1;
    EXPECT_EQ(pFull->AddResource(RES_GRUNK, 100000), 100000);
    // Fewer than 75 units of space left: the front end hears of the network.
    ASSERT_EQ(m_gfxRecorded.apLowStorage.size(), 1u);
    EXPECT_EQ(m_gfxRecorded.apLowStorage[0], pFull);
    // More than fits: the whole units that fit.
    EXPECT_EQ(pFull->AddResource(RES_GRUNK, 1000), 50 / nPerGrunk);
    EXPECT_EQ(pFull->GetSpaceLeft(), 50 % nPerGrunk);
}

TEST_F(AssetNetworkTest, ASpendShortOfOneTypeTakesNothingAndTellsTheShortfall)
{
    CAssetNetwork* pNetwork = NetworkWithRoom(10000);
    CShortfallListener listener;
    m_pPlayer1->AddListener(&listener);
    pNetwork->AddResources(SResources(50, 3, 5));
    EXPECT_FALSE(pNetwork->SpendResources(SResources(40, 1, 10)));
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GRUNK), 50);
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GAS), 3);
    EXPECT_EQ(listener.pNetworkShort, pNetwork);
    EXPECT_EQ(listener.anShort, (std::vector<int>{-10, 5, -2})); // grunk, people, gas
    EXPECT_TRUE(pNetwork->SpendResources(SResources()));
    EXPECT_TRUE(pNetwork->SpendGrunkAndGas(40, 3));
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GRUNK), 10);
    EXPECT_EQ(listener.cCalls, 1);
    m_pPlayer1->RemoveListener(&listener);
}

TEST_F(AssetNetworkTest, ACarrierTakesOnlyWhatItHasRoomForAndNothingIsLost)
{
    CAssetNetwork* pNetwork = NetworkWithRoom(10000);
    pNetwork->AddResources(SResources(30, 0, 4));
    CResourceStore cargo;
    cargo.Init(10 * CResourceStore::SpacePerUnit(RES_GRUNK));
    EXPECT_FALSE(pNetwork->TakeGrunkAndPeople(cargo, 30, 0));
    EXPECT_EQ(cargo.nGrunk, 10);
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GRUNK), 20);
    CResourceStore big;
    big.Init(100000);
    EXPECT_TRUE(pNetwork->TakeGrunkAndPeople(big, 20, 4));
    EXPECT_FALSE(pNetwork->TakeGrunkAndPeople(big, 1, 0)); // the store holds no more
}

TEST_F(AssetNetworkTest, SixBuildingsSaveFourTilesStorageFirstAndTheLoadFindsTheFirstStandingOne)
{
    const MO_TYPE type = OneTileConsumerType();
    ASSERT_NE(type, MO_UNKNOWN);
    LayRow(2, 20, 6);
    std::vector<CBuilding*> apBuildings;
    for (int i = 0; i < 6; ++i)
        apBuildings.push_back(Make(type, 3 + 3 * i, 6, m_pPlayer1));
    CAssetNetwork* pNetwork = apBuildings[0]->GetAssetNetwork();
    ASSERT_NE(pNetwork, nullptr);
    for (CBuilding* p : apBuildings)
        ASSERT_EQ(p->GetAssetNetwork(), pNetwork);
    // The last two stand in for storage buildings.
    pNetwork->AddWarehouse(apBuildings[4], 500, nullptr);
    pNetwork->AddWarehouse(apBuildings[5], 500, nullptr);
    pNetwork->AddResources(SResources(70, 0, 2));

    Base::CDualOutBuffer out;
    CAssetNetwork::SaveAll(out);
    Base::CDualInBuffer in(out);
    std::vector<int> aiTiles;
    ASSERT_TRUE(in.GetBits().GetBit());
    const SResources res(in);
    EXPECT_EQ(res, SResources(70, 0, 2));
    while (in.GetBits().GetBit())
        aiTiles.push_back(STileIndex(in).i);
    EXPECT_FALSE(in.GetBits().GetBit());
    ASSERT_EQ(aiTiles.size(), 4u);
    EXPECT_EQ(aiTiles[0], apBuildings[4]->GetTileIndex().i);
    EXPECT_EQ(aiTiles[1], apBuildings[5]->GetTileIndex().i);
    EXPECT_EQ(aiTiles[2], apBuildings[0]->GetTileIndex().i);

    // The first saved building gone, the record goes to the network of the next one.
    apBuildings[4]->Destroy();
    pNetwork->SpendResources(SResources(70, 0, 2));
    Base::CDualInBuffer again(out);
    EXPECT_TRUE(CAssetNetwork::LoadAll(again));
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GRUNK), 70);
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_PEOPLE), 2);

    // A block cut short is refused, whatever it had read.
    Base::CDualOutBuffer cut;
    cut.GetBits().PutBit(true);
    cut.GetBits().PutBit(true);
    Base::CDualInBuffer inCut(cut);
    EXPECT_FALSE(CAssetNetwork::LoadAll(inCut));
    for (CBuilding* p : apBuildings)
        if (!p->IsDestroyed())
        {
            if (pNetwork->GetWarehouses().Contains(p))
                pNetwork->RemoveWarehouse(p, 500, false, nullptr);
            p->Destroy();
        }
}

} // namespace
