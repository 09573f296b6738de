// Asset networks: adds and their warnings, the next tick's firing, spends all or nothing with the
// shortfall, carriers taking only what they hold, the saved block, the warning listeners, and what
// missions read of them.
#include "EconomyFixture.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/MissionVariable.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <string>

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

// Records the warnings and the network changes it hears, in order.
class CWarningListener final : public CAssetNetworkSink
{
public:
    void OnStorageFull(IGamePlayer*, CAssetNetwork* p) override { aHeard.push_back({"full", p}); }
    void OnStorageNearlyFull(IGamePlayer*, CAssetNetwork* p) override { aHeard.push_back({"nearly full", p}); }
    void OnLowPower(CAssetNetwork* p) override { aHeard.push_back({"low power", p}); }
    void OnNetworkReplaced(CAssetNetwork*, CAssetNetwork* p) override { aHeard.push_back({"replaced", p}); }
    void OnNetworkDestroyed(CAssetNetwork* p) override { aHeard.push_back({"destroyed", p}); }
    std::vector<std::pair<std::string, CAssetNetwork*>> aHeard;
};

// A resource listener that pays what it asks for out of the network when resources arrive.
class CPayingListener final : public CAssetNetworkSink
{
public:
    explicit CPayingListener(int nGrunk) : m_nGrunk(nGrunk) {}
    void OnResourcesAdded(CAssetNetwork* p) override
    {
        ++cCalls;
        if (m_nGrunk > 0 && p->SpendGrunk(m_nGrunk))
            m_nGrunk = 0;
    }
    int cCalls = 0;

private:
    int m_nGrunk;
};

std::vector<std::u16string> s_aTraced;

void KeepTraced(int, int, const char16_t* psz)
{
    s_aTraced.emplace_back(psz);
}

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

// The listeners are told in the order they registered until one leaves the store empty; each is
// traced by its name ("?" for a listener that is no game object) as it registers, is fired and
// goes.
TEST_F(AssetNetworkTest, ResourceListenersArePaidInOrderUntilTheStoreIsEmptyAndTraced)
{
    CAssetNetwork* pNetwork = NetworkWithRoom(1000);
    CPayingListener first(10), second(0), third(0);
    s_aTraced.clear();
    Base::g_trace.SetAll(3);
    const Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(&KeepTraced);
    for (CPayingListener* p : {&first, &second, &third})
        EXPECT_TRUE(pNetwork->AddResourceListener(p, false));
    EXPECT_FALSE(pNetwork->AddResourceListener(&second, false));

    // The first takes all there is: the others wait for the next delivery.
    pNetwork->AddResource(RES_GRUNK, 10);
    CAssetNetwork::OnPreTick();
    EXPECT_EQ(first.cCalls, 1);
    EXPECT_EQ(second.cCalls, 0);
    // Something is left after each: all are told.
    pNetwork->AddResource(RES_GRUNK, 5);
    CAssetNetwork::OnPreTick();
    EXPECT_EQ(first.cCalls, 2);
    EXPECT_EQ(second.cCalls, 1);
    EXPECT_EQ(third.cCalls, 1);
    EXPECT_TRUE(pNetwork->RemoveResourceListener(&second));
    EXPECT_FALSE(pNetwork->RemoveResourceListener(&second));
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();

    const std::u16string strOn = u" on " + std::u16string(pNetwork->GetDescription().c_str()) + u"\n";
    auto count = [](const std::u16string& str) {
        return std::count(s_aTraced.begin(), s_aTraced.end(), str);
    };
    EXPECT_EQ(count(u"? registered for AddResources Event" + strOn), 3);
    EXPECT_EQ(count(u"Firing AddResources for ?\n"), 4);
    EXPECT_EQ(count(u"? unregistered for AddResources Event" + strOn), 1);
    for (CPayingListener* p : {&first, &third})
        pNetwork->RemoveResourceListener(p);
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

namespace
{

// A mission reads what a player holds as the sum over all its asset networks.
TEST_F(AssetNetworkTest, AMissionReadsThePlayersResourcesSummedOverItsNetworks)
{
    CAssetNetwork* pFirst = NetworkWithRoom(1000);
    LayRow(20, 20, 20);
    CAssetNetwork* pSecond = PipeAt(20, 20)->GetPipeNetwork()->GetOrCreateAssetNetwork(m_pPlayer1);
    pSecond->AddCapacity(1000);
    pFirst->AddResources(SResources(30, 5, 2));
    pSecond->AddResources(SResources(12, 0, 1));
    CExpressionProcessor* pProcessor = CExpressionProcessor::Create();
    SetGlobal(SMissionVariable(m_pPlayer1, Base::CString(u"me"), nullptr));
    for (auto [psz, n] : {std::pair{u"me.grunk", 42}, {u"me.gas", 5}, {u"me.people", 3}})
    {
        SMissionVariable var;
        ASSERT_TRUE(pProcessor->Resolve(var, Base::CString(psz), nullptr, false)) << Base::CString(psz).ToUTF8().c_str();
        EXPECT_EQ(var.dValue, double(n)) << Base::CString(psz).ToUTF8().c_str();
    }
    ClearGlobals();
    pProcessor->Destroy();
}

} // namespace

namespace
{

// Storage and low-power listeners hear their warnings and follow a merge into the network merged
// into, told of it once.
TEST_F(AssetNetworkTest, WarningListenersHearStorageAndPowerWarningsAndFollowAMerge)
{
    CAssetNetwork* pFirst = NetworkWithRoom(100 * CResourceStore::SpacePerUnit(RES_GRUNK));
    CWarningListener listener;
    pFirst->AddLowStorageListener(&listener);
    pFirst->AddLowPowerListener(&listener);
    pFirst->AddResource(RES_GRUNK, 50);  // 50 units of room left
    pFirst->AddResource(RES_GRUNK, 60);  // 10 do not fit
    using SHeard = std::pair<std::string, CAssetNetwork*>;
    EXPECT_EQ(listener.aHeard, (std::vector<SHeard>{{"nearly full", pFirst}, {"full", pFirst}}));

    // A building that needs power on pipes without a plant: the network is short.
    listener.aHeard.clear();
    LayRow(5, 9, 4);
    CBuilding* pUser = Make(OneTileConsumerType(), 9, 4, m_pPlayer1);
    ASSERT_NE(pUser, nullptr);
    ASSERT_EQ(pUser->GetAssetNetwork(), pFirst);
    ASSERT_FALSE(listener.aHeard.empty());
    EXPECT_EQ(listener.aHeard.back(), SHeard("low power", pFirst));

    // A listener of a network merged into this one hears it once, then this one's warnings.
    LayRow(12, 12, 4);
    CAssetNetwork* pOther = PipeAt(12, 4)->GetPipeNetwork()->GetOrCreateAssetNetwork(m_pPlayer1);
    CWarningListener moved;
    pOther->AddLowStorageListener(&moved);
    pOther->AddLowPowerListener(&moved);
    CPipe::CreateAt(Tile(11, 4), nullptr);
    CPipe::CreateAt(Tile(10, 4), nullptr); // the first neighbour's network, pFirst's, stays
    ASSERT_EQ(PipeAt(12, 4)->GetPipeNetwork()->GetAssetNetwork(m_pPlayer1), pFirst);
    EXPECT_EQ(moved.aHeard, (std::vector<SHeard>{{"replaced", pFirst}}));
    listener.aHeard.clear();
    pFirst->AddCapacity(5 * CResourceStore::SpacePerUnit(RES_GRUNK));
    pFirst->AddResource(RES_GRUNK, 10); // 5 fit
    EXPECT_EQ(listener.aHeard, (std::vector<SHeard>{{"full", pFirst}}));
    EXPECT_EQ(moved.aHeard.back(), SHeard("full", pFirst));
    for (CWarningListener* p : {&listener, &moved})
    {
        EXPECT_TRUE(pFirst->RemoveLowStorageListener(p));
        EXPECT_TRUE(pFirst->RemoveLowPowerListener(p));
    }
    EXPECT_FALSE(pFirst->RemoveLowStorageListener(&moved));
    pUser->Destroy();
}

} // namespace
