// The factory kinds: the chambers' pools, their spending and refunds; the Super Temple's single
// unit, its requeue and its units dying with it; the super buildings' announcement; the
// Barracks' offset.
#include "FactoryTestSupport.h"
#include "Game/Game.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Team.h"
#include "Game/World/GameTile.h"

using namespace Game;
using namespace FactoryTest;

namespace
{

// Hears who killed an attackee.
class CKillSink final : public IGameAttackeeSink
{
public:
    void OnKilled(IGameAttackee*, IGamePlayer* pBy, CAttacker*) override
    {
        pKiller = pBy;
        ++cKilled;
    }
    IGamePlayer* pKiller = nullptr;
    int cKilled = 0;
};

class FactoryKindsTest : public CFactoryFixture
{
protected:
    void SetUp() override
    {
        CFactoryFixture::SetUp();
        m_nOldPeopleRate = g_balance.nPeopleRate;
        m_nOldGasRate = g_balance.nGasRate;
        m_nOldRefine = g_balance.nRefineAmount;
        g_balance.nPeopleRate = 10;
        g_balance.nGasRate = 10;
        g_balance.nRefineAmount = 1;
    }
    void TearDown() override
    {
        g_balance.nPeopleRate = m_nOldPeopleRate;
        g_balance.nGasRate = m_nOldGasRate;
        g_balance.nRefineAmount = m_nOldRefine;
        CFactoryFixture::TearDown();
    }

    CChamberImpl* MakeChamber(MO_TYPE type, int x, int y)
    {
        CFactory* p = MakeFactory(type, x, y);
        return p ? dynamic_cast<CChamberImpl*>(p) : nullptr;
    }

    int m_nOldPeopleRate = 0, m_nOldGasRate = 0, m_nOldRefine = 0;
};

TEST_F(FactoryKindsTest, EachKindTypeIsMadeAsItsOwnClassAndThePlainTypesAsPlainFactories)
{
    struct SCase
    {
        MO_TYPE type;
        bool (*pfnIsKind)(CFactory*);
    };
    const SCase aCases[] = {
        {MO_BARRACKS, [](CFactory* p) { return dynamic_cast<CBarracksImpl*>(p) != nullptr; }},
        {MO_HUMAN_CHAMBER, [](CFactory* p) { return dynamic_cast<CHumanChamberImpl*>(p) != nullptr; }},
        {MO_MUTANT_GARAGE, [](CFactory* p) { return dynamic_cast<CMutantGarageImpl*>(p) != nullptr; }},
        {MO_SUPER_TANK_FACTORY, [](CFactory* p) { return dynamic_cast<CSuperTankFactoryImpl*>(p) != nullptr; }},
        {MO_SUPER_TEMPLE, [](CFactory* p) { return dynamic_cast<CSuperTempleImpl*>(p) != nullptr; }},
        {MO_GARAGE, [](CFactory* p) { return !IsFactoryKindType(p->GetType()); }},
        {MO_CHAMBER, [](CFactory* p) { return !IsFactoryKindType(p->GetType()); }},
    };
    int x = 4;
    for (const SCase& c : aCases)
    {
        CFactory* p = MakeFactory(c.type, x, 20);
        x += 4;
        ASSERT_NE(p, nullptr) << int(c.type);
        EXPECT_TRUE(c.pfnIsKind(p)) << int(c.type);
    }
    // The Chamber's units appear one row up.
    CFactory* pChamber = MakeFactory(MO_CHAMBER, 10, 10);
    EXPECT_EQ(pChamber->GetExitTile(), Ti(10, 9));
    // The Barracks and the chambers are drawn a third of a tile right and up.
    for (MO_TYPE type : {MO_BARRACKS, MO_HUMAN_CHAMBER, MO_MUTANT_GARAGE})
    {
        CFactory* p = MakeFactory(type, 20, 10);
        const SPos pos = p->CalcPos();
        EXPECT_FLOAT_EQ(pos.x, p->GetPos().x + 1.0f / 3.0f) << int(type);
        EXPECT_FLOAT_EQ(pos.y, p->GetPos().y - 1.0f / 3.0f) << int(type);
        if (type == MO_BARRACKS)
        {
            EXPECT_TRUE(p->IsWorkQueued());
        }
        p->Destroy();
    }
    // The super buildings are announced to every player, their tile revealed.
    ASSERT_EQ(m_sink.aAnnounced.size(), 2u);
    EXPECT_EQ(m_sink.aAnnounced[0],
              std::u16string(IGameMapObjBase::GetMapObjName(MO_SUPER_TANK_FACTORY, true).c_str()) + u" was created.");
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(FactoryKindsTest, AHumanChamberFillsItsPoolOnlyInANetworkAndKeepsRescheduling)
{
    CChamberImpl* pChamber = MakeChamber(MO_HUMAN_CHAMBER, 10, 10);
    ASSERT_NE(pChamber, nullptr);
    EXPECT_EQ(pChamber->GetPoolResource(), RES_PEOPLE);
    Step(101); // through tick 100
    EXPECT_EQ(pChamber->GetPool(), 10);
    // Pointed at through the map object, the last information line is the pool's.
    Base::TStack<SStatusLine> aLines;
    static_cast<const CMapObj*>(pChamber)->GetMouseOverInfo(aLines);
    ASSERT_FALSE(aLines.IsEmpty());
    const SStatusLine& line = aLines.GetLast();
    EXPECT_EQ(line.strLabel, Base::CString(u"People:"));
    EXPECT_EQ(line.strValue, Base::CString(u"10"));
    EXPECT_EQ(line.strHelp, Base::CString(u"Shows the number of people here."));
    EXPECT_EQ(line.fNumber, 0.0f);
    EXPECT_EQ(line.nInt, -1);
    EXPECT_GE(line.fProgress, 0.0f);

    // Outside a network nothing comes, but the events go on.
    CAssetNetwork* pNetwork = pChamber->GetAssetNetwork();
    pChamber->SetAssetNetwork(nullptr);
    ASSERT_FALSE(pChamber->IsInAssetNetwork());
    Step(100);
    EXPECT_EQ(pChamber->GetPool(), 10);
    aLines.RemoveAll();
    pChamber->GetMouseOverInfo(aLines);
    EXPECT_TRUE(aLines.IsEmpty());
    pChamber->SetAssetNetwork(pNetwork);
    Step(100);
    EXPECT_EQ(pChamber->GetPool(), 20);

    CChamberImpl* pGarage = MakeChamber(MO_MUTANT_GARAGE, 20, 20);
    Step(51);
    EXPECT_EQ(pGarage->GetPoolResource(), RES_GAS);
    EXPECT_EQ(pGarage->GetPool(), 5);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(FactoryKindsTest, AChamberUnitWaitsForItsPoolAndACancelReturnsExactlyWhatWasPaid)
{
    CDesign* pDesign = MakeDesign(MO_HUMAN_CHAMBER, 20, 5, 2, 500, U_PEACEKEEPER);
    CChamberImpl* pChamber = MakeChamber(MO_HUMAN_CHAMBER, 10, 10);
    CAssetNetwork* pNetwork = pChamber->GetAssetNetwork();
    StoreInNetwork(pNetwork, SResources(1000, 1000, 1000));
    const SResources cost(pDesign->GetCost(RES_GRUNK, MO_HUMAN_CHAMBER), pDesign->GetCost(RES_GAS, MO_HUMAN_CHAMBER),
                          pDesign->GetCost(RES_PEOPLE, MO_HUMAN_CHAMBER));
    ASSERT_GT(cost.nPeople, 1);
    Step(11); // one person in the pool
    ASSERT_EQ(pChamber->GetPool(), 1);
    ASSERT_TRUE(pChamber->QueueUnit(pDesign, nullptr));
    CBuildUnitTask* pTask = CurrentTask(pChamber);
    ASSERT_NE(pTask, nullptr);
    // A full network does not help: the people come from the pool.
    EXPECT_FALSE(pTask->IsPaid());
    SResources needed;
    ASSERT_TRUE(pChamber->GetResourcesNeeded(&needed));
    EXPECT_EQ(needed.nPeople, cost.nPeople - 1);

    // The production events wake the task until the pool can pay.
    Step(10 * (cost.nPeople - 1) + 2);
    ASSERT_TRUE(pTask->IsPaid());
    EXPECT_EQ(pChamber->GetPool(), 0);
    EXPECT_EQ(pNetwork->GetStore().nGrunk, 1000 - cost.nGrunk);
    EXPECT_EQ(pNetwork->GetStore().nGas, 1000); // the gas of the cost is not taken
    EXPECT_EQ(pNetwork->GetStore().nPeople, 1000);

    // A cancel gives the people back to the pool and the grunk to the network, nothing else.
    const int nPoolBefore = pChamber->GetPool();
    pChamber->CancelQueuedItem(0, false);
    EXPECT_EQ(pChamber->GetPool(), nPoolBefore + cost.nPeople);
    EXPECT_EQ(pNetwork->GetStore().nGrunk, 1000);
    EXPECT_EQ(pNetwork->GetStore().nGas, 1000);
    EXPECT_EQ(pNetwork->GetStore().nPeople, 1000);

    // Any order given to a chamber aborts (and refunds) the current task first.
    ASSERT_TRUE(pChamber->QueueUnit(pDesign, nullptr));
    ASSERT_TRUE(CurrentTask(pChamber)->IsPaid());
    pChamber->SubmitOrder(COrderType(47), SOrderParams(), false);
    EXPECT_TRUE(pChamber->GetWorker().GetTasks().IsEmpty());
    EXPECT_EQ(pNetwork->GetStore().nGrunk, 1000);
    EXPECT_EQ(pChamber->GetPool(), nPoolBefore + cost.nPeople);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(FactoryKindsTest, ASuperTempleSupportsOneUnitRequeuesWhenItGoesAndTakesItsUnitsAlong)
{
    CDesign* pFree = MakeDesign(MO_SUPER_TEMPLE, 0, 0, 0, 20, U_CHIEFTAIN);
    auto* pTemple = dynamic_cast<CSuperTempleImpl*>(MakeFactory(MO_SUPER_TEMPLE, 20, 20));
    ASSERT_NE(pTemple, nullptr);
    Step(22);
    ASSERT_EQ(pTemple->GetSupportedUnits().Count(), 1);
    CUnit* pUnit = pTemple->GetSupportedUnits()[0];
    // Every further order is refused while it lives, naming it.
    Base::CString strReason;
    EXPECT_FALSE(pTemple->QueueUnit(pFree, &strReason));
    EXPECT_EQ(strReason, Base::CString(100, u"Can only support one %s at a time.", pUnit->GetName(true).c_str()));
    EXPECT_TRUE(pTemple->GetWorker().GetTasks().IsEmpty());
    // Nor is any design listed as buildable, though each is listed when all are asked for: with
    // nothing required of its kind, the temple's own rule alone keeps it off the list.
    const SRequirements savedRequirements = g_balance.m_aUnitRequirements[U_CHIEFTAIN];
    g_balance.m_aUnitRequirements[U_CHIEFTAIN] = SRequirements();
    Base::TList<CDesign> aDesigns;
    pTemple->GetBuildableDesigns(aDesigns, false);
    EXPECT_TRUE(aDesigns.IsEmpty());
    pTemple->GetBuildableDesigns(aDesigns, true);
    EXPECT_TRUE(aDesigns.Contains(pFree));
    g_balance.m_aUnitRequirements[U_CHIEFTAIN] = savedRequirements;

    // The unit goes: the free default design is queued at once.
    CGame::OnBeginGameLoop();
    pUnit->Destroy();
    CGame::OnEndGameLoop();
    EXPECT_TRUE(pTemple->GetSupportedUnits().IsEmpty());
    ASSERT_TRUE(pTemple->IsBuildingUnit());
    Step(22);
    ASSERT_EQ(pTemple->GetSupportedUnits().Count(), 1);
    CUnit* pSecond = pTemple->GetSupportedUnits()[0];
    CKillSink sink;
    pSecond->SetSink(&sink);

    // Killed by the other player, the temple kills its unit by the same killer.
    CGame::OnBeginGameLoop();
    pTemple->ApplyDirectDamage(m_pPlayer2, nullptr);
    CAttackee::ProcessKilled();
    CGame::OnEndGameLoop();
    EXPECT_TRUE(pTemple->IsDestroyed());
    EXPECT_TRUE(pSecond->IsDestroyed());
    EXPECT_EQ(sink.pKiller, m_pPlayer2);
    EXPECT_EQ(sink.cKilled, 1);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(FactoryKindsTest, ADestroyedSuperTempleDestroysItsUnit)
{
    MakeDesign(MO_SUPER_TEMPLE, 0, 0, 0, 20, U_CHIEFTAIN);
    auto* pTemple = dynamic_cast<CSuperTempleImpl*>(MakeFactory(MO_SUPER_TEMPLE, 20, 20));
    Step(22);
    ASSERT_EQ(pTemple->GetSupportedUnits().Count(), 1);
    CUnit* pUnit = pTemple->GetSupportedUnits()[0];
    CGame::OnBeginGameLoop();
    pTemple->Destroy();
    CGame::OnEndGameLoop();
    EXPECT_TRUE(pUnit->IsDestroyed());
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

} // namespace
