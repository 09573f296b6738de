// Yards and site plans in a real game with the shipped balance (a mutant player with Thralls on a
// flat area, the peon tests' game):
// - yards destroyed at known shares of their hit points give back and drop their rounded shares;
// - a plan whose required building stands unpowered on its pipe network waits and says so, and
//   becomes a yard when a powered one joins that network; one met only on another network waits;
// - a Thrall's pipe plan with no pipe within a tile becomes a yard once the Thrall brings its cost.
// Each game runs twice with the same checksum on every tick.
#include "Economy/PeonTestSupport.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/GameCRC.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/SitePlan.h"
#include "GameBase/Balance.h"
#include "GameTestSupport.h"
#include "PileTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace Game;

namespace
{

using TCrcs = std::vector<std::pair<int, int>>;

// The player messages of the interactive player, and the peons' words as the fixture keeps them.
class CPlayerMessages final : public IGFXGameSink
{
public:
    void ShowPlayerMessage(const Base::CString& str, int, bool) override
    {
        aMessages.push_back(str.ToUTF8().c_str());
    }
    int Count(const std::string& s) const
    {
        int c = 0;
        for (const std::string& m : aMessages)
            c += m == s;
        return c;
    }
    std::vector<std::string> aMessages;
};

bool IsPowerType(MO_TYPE type)
{
    return type == MO_TYPE(97) || type == MO_TYPE(98) || type == MO_TYPE(99);
}

// A one-tile building of the player's that stands on pipes, needs no site and no other building;
// with bNeedsPower one that needs power, otherwise one that needs none.
MO_TYPE ChooseOneTileType(CPlayer* pPlayer, int nMinCost, bool bNeedsPower, MO_TYPE typeNot = MO_UNKNOWN)
{
    for (int t = MO_BUILDING_START; t <= MO_BUILDING_END; ++t)
    {
        const SStructureBalance* p = g_balance.FindStructure(MO_TYPE(t));
        if (!p || MO_TYPE(t) == typeNot || !p->m_aExtensionLayout.IsEmpty() || p->moSiteNeeded != MO_UNKNOWN ||
            !p->m_requirements.IsEmpty() || (p->m_aPowerRequirement > 0) != bNeedsPower || p->nGrunkCost < nMinCost ||
            !CSitePlan::StandsOnPipes(MO_TYPE(t)) || t == MO_WAREHOUSE || IsPowerType(MO_TYPE(t)))
            continue;
        if (pPlayer->GetAvailability(MO_TYPE(t), GT_UNKNOWN, nullptr, false))
            return MO_TYPE(t);
    }
    return MO_UNKNOWN;
}

class YardScenarioTest : public PeonTest::CPeonGameFixture
{
protected:
    void SetUp() override {}

    static CConstructionYard* YardAt(STileIndex ti)
    {
        CMapObj* p = ti.GetGameTile()->FindMapObjInList(MO_YARD, false);
        return p && !p->IsDestroyed() ? p->GetConstructionYard() : nullptr;
    }
    // Runs the ticks and appends each tick's checksum pair.
    void RunCounted(int cTicks, TCrcs& aCrcs)
    {
        for (int i = 0; i < cTicks; ++i)
        {
            Run(1);
            const int iTick = int(aCrcs.size());
            const SGameCRC crc = CGame::CalcGameStateCRC((iTick + 1) % 200 != 0);
            aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
        }
    }
    static void ExpectSameChecksums(const TCrcs& a, const TCrcs& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "tick " << i + 1;
    }
};

// ---- yards destroyed early ----

struct SRefundCase
{
    float fDamageShare; // of the maximum hit points: f = 1 - share
    int nGrunk, nPeople;
    int nBackGrunk, nBackPeople, nPile;
};

// Each share is rounded half up on its own: an odd store split in halves gives back and drops one
// unit more than was gathered.
const SRefundCase c_aRefundCases[] = {
    {1.0f, 100, 3, 0, 0, 100},  // f = 0: all of it lies on the map, the people are lost
    {0.5f, 99, 3, 50, 2, 50},   // odd store: 49.5 both ways
    {0.5f, 100, 2, 50, 1, 50},  // even store
    {0.0f, 100, 3, 100, 3, 0},  // f = 1: all of it goes back
};

struct SRefundRun
{
    TCrcs aCrcs;
    bool bPlaced = false;
    std::vector<SRefundCase> aFound;
};

class YardRefundScenarioTest : public YardScenarioTest
{
protected:
    SRefundRun RunGame()
    {
        SRefundRun run;
        StartGame(6161);
        g_balance.fSiteDropRate = 0.0f; // the drops stay piles
        // A yard of a one-tile type that costs at least the largest store of the cases.
        const MO_TYPE type = ChooseOneTileType(m_pMe, 0, false);
        if (type != MO_UNKNOWN)
            g_balance.GetStructure(type).nGrunkCost = 100;
        // The storage stands anywhere and needs no power here.
        g_balance.GetStructure(MO_SALVAGE_YARD).moSiteNeeded = MO_UNKNOWN;
        g_balance.GetStructure(MO_SALVAGE_YARD).m_aPowerRequirement = 0;
        CBuilding* pStorage = MakeOnPipe(MO_SALVAGE_YARD, -6, -6);
        LayPipes(-6, 6, -4);
        LayPipes(-6, -6, -5);
        CAssetNetwork* pNet = pStorage ? pStorage->GetAssetNetwork() : nullptr;
        run.bPlaced = type != MO_UNKNOWN && pNet && pNet->HasStorageProviders();
        EXPECT_NE(type, MO_UNKNOWN);
        EXPECT_TRUE(pNet && pNet->HasStorageProviders());
        if (!run.bPlaced)
        {
            EndGame();
            return run;
        }
        RunCounted(50, run.aCrcs);
        int dx = -4;
        for (const SRefundCase& c : c_aRefundCases)
        {
            SRefundCase found = c;
            InLoop([&] {
                const STileIndex ti = At(dx, -4);
                pNet = PipeOnTile(ti)->GetPipeNetwork()->GetAssetNetwork(m_pMe);
                pNet->SpendGrunk(pNet->GetResourceAmount(RES_GRUNK));
                pNet->SpendPeople(pNet->GetResourceAmount(RES_PEOPLE));
                pNet->AddGrunk(c.nGrunk);
                // The yard itself, without the placement rules of a player's plan.
                CConstructionYard* pYard = CConstructionYard::Create(m_pMe, ti, type, PipeOnTile(ti), nullptr);
                found.nGrunk = pYard ? pYard->GetResourceStore().nGrunk : -1;
                found.nPeople = pNet->GetResourceAmount(RES_GRUNK); // what the network kept
                if (!pYard || found.nGrunk != c.nGrunk)
                    return;
                found.nPeople = c.nPeople;
                pYard->GetResourceStore().AddPeople(c.nPeople);
                const int nPilesBefore = GameTest::PilesWithin(ti, 5);
                pYard->SubtractHitPoints(pYard->GetMaxHitPoints() * c.fDamageShare);
                pYard->Destroy();
                found.nBackGrunk = pNet->GetResourceAmount(RES_GRUNK);
                found.nBackPeople = pNet->GetResourceAmount(RES_PEOPLE);
                found.nPile = GameTest::PilesWithin(ti, 5) - nPilesBefore;
            });
            run.aFound.push_back(found);
            RunCounted(50, run.aCrcs);
            dx += 3;
        }
        EndGame();
        return run;
    }

    static CPipe* PipeOnTile(STileIndex ti)
    {
        return static_cast<CPipe*>(ti.GetGameTile()->FindObjectWithCast(47, false));
    }
};

TEST_F(YardRefundScenarioTest, YardsDestroyedAtKnownSharesGiveBackAndDropTheirRoundedSharesInTwoAgreeingRuns)
{
    GameTest::CAssertRecorder asserts;
    const SRefundRun run = RunGame();
    ASSERT_TRUE(run.bPlaced);
    ASSERT_EQ(run.aFound.size(), std::size(c_aRefundCases));
    for (size_t i = 0; i < run.aFound.size(); ++i)
    {
        const SRefundCase& want = c_aRefundCases[i];
        const SRefundCase& got = run.aFound[i];
        SCOPED_TRACE(testing::Message() << "damage " << want.fDamageShare << ", store " << want.nGrunk);
        ASSERT_EQ(got.nGrunk, want.nGrunk) << "the yard did not gather the store; the network kept " << got.nPeople;
        EXPECT_EQ(got.nBackGrunk, want.nBackGrunk);
        EXPECT_EQ(got.nBackPeople, want.nBackPeople);
        EXPECT_EQ(got.nPile, want.nPile);
    }
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ExpectSameChecksums(run.aCrcs, RunGame().aCrcs);
}

// ---- plans waiting for a required building ----

struct SRequirementRun
{
    TCrcs aCrcs;
    bool bPlaced = false;
    bool bNeededUnpowered = false;
    bool bOtherPowered = false;
    bool bWaitedUnpowered = false, bWaitedElsewhere = false;
    int cNotOnNetwork = 0;
    int cPlainRefusal = 0;
    bool bConverted = false;
    bool bElsewhereStillWaits = false;
};

class SitePlanRequirementScenarioTest : public YardScenarioTest
{
protected:
    SRequirementRun RunGame()
    {
        SRequirementRun run;
        StartGame(7171);
        CPlayerMessages messages;
        g_psinkGFX = &messages;
        const MO_TYPE typeNeeded = ChooseOneTileType(m_pMe, 0, true);
        const MO_TYPE typePlanned = ChooseOneTileType(m_pMe, 0, false, typeNeeded);
        if (typeNeeded == MO_UNKNOWN || typePlanned == MO_UNKNOWN)
        {
            g_psinkGFX = &m_messages;
            EndGame();
            return run;
        }
        SStructureBalance& planned = g_balance.GetStructure(typePlanned);
        planned.m_requirements.m_aBuildings.Add(typeNeeded);
        const std::string strWaiting = "Unable to construct " +
                                       std::string(IGameMapObjBase::GetMapObjName(typePlanned, false).ToUTF8().c_str()) +
                                       " because " +
                                       IGameMapObjBase::GetMapObjName(typeNeeded, false).ToUTF8().c_str() +
                                       " is not on pipe network.";
        const std::string strPlain = "Unable to construct " +
                                     std::string(IGameMapObjBase::GetMapObjName(typePlanned, false).ToUTF8().c_str()) +
                                     ".";
        // Row -6: the required building without power, and the plan at the row's end.
        LayPipes(-7, 7, -6);
        CBuilding* pUnpowered = MakeOnPipe(typeNeeded, -7, -6);
        // Row 6: a power structure and the required building, powered; row 1: a plan alone.
        LayPipes(-7, 7, 6);
        CBuilding* pPower = MakeOnPipe(MO_POWER_PLANT, 7, 5);
        CBuilding* pPowered = MakeOnPipe(typeNeeded, -7, 6);
        LayPipes(-7, 7, 1);
        run.bPlaced = pUnpowered && pPower && pPowered;
        run.bNeededUnpowered = pUnpowered && !pUnpowered->IsPowered();
        run.bOtherPowered = pPowered && pPowered->IsPowered();
        CSitePlan* pOnUnpowered = nullptr;
        CSitePlan* pElsewhere = nullptr;
        InLoop([&] {
            pOnUnpowered = m_pMe->CreateSitePlan(typePlanned, true, At(6, -6), false, nullptr);
            pElsewhere = m_pMe->CreateSitePlan(typePlanned, true, At(6, 1), false, nullptr);
        });
        run.bWaitedUnpowered = pOnUnpowered && !YardAt(At(6, -6));
        run.bWaitedElsewhere = pElsewhere && !YardAt(At(6, 1));
        RunCounted(100, run.aCrcs);
        // Power reaches row -6 (the unpowered building's plan hears nothing of it), then a second
        // required building joins there, powered: the plan there turns into its yard.
        CBuilding* pSecondPower = MakeOnPipe(MO_POWER_PLANT, -2, -7);
        RunCounted(20, run.aCrcs);
        CBuilding* pJoined = MakeOnPipe(typeNeeded, 0, -6);
        RunCounted(100, run.aCrcs);
        run.bConverted = pSecondPower && pJoined && pJoined->IsPowered() && YardAt(At(6, -6)) &&
                         YardAt(At(6, -6))->GetTypeToBe() == typePlanned;
        run.bElsewhereStillWaits = !YardAt(At(6, 1));
        run.cNotOnNetwork = messages.Count(strWaiting);
        run.cPlainRefusal = messages.Count(strPlain);
        planned.m_requirements.m_aBuildings.RemoveAll();
        g_psinkGFX = &m_messages;
        EndGame();
        return run;
    }
};

TEST_F(SitePlanRequirementScenarioTest, APlanWaitsForAPoweredRequiredBuildingOnItsOwnNetworkInTwoAgreeingRuns)
{
    GameTest::CAssertRecorder asserts;
    const SRequirementRun run = RunGame();
    ASSERT_TRUE(run.bPlaced);
    ASSERT_TRUE(run.bNeededUnpowered);
    ASSERT_TRUE(run.bOtherPowered);
    EXPECT_TRUE(run.bWaitedUnpowered);
    EXPECT_TRUE(run.bWaitedElsewhere);
    EXPECT_GE(run.cNotOnNetwork, 2); // at least once for each plan as it was placed
    EXPECT_EQ(run.cPlainRefusal, 0);
    EXPECT_TRUE(run.bConverted);
    EXPECT_TRUE(run.bElsewhereStillWaits);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ExpectSameChecksums(run.aCrcs, RunGame().aCrcs);
}

// ---- a peon's pipe plan ahead of the pipes ----

struct SPipePlanRun
{
    TCrcs aCrcs;
    bool bPlaced = false;
    int tYard = -1;
    bool bPipeStands = false;
    int cRefusals = 0;
};

class PipePlanScenarioTest : public YardScenarioTest
{
protected:
    SPipePlanRun RunGame()
    {
        constexpr int c_cMaxTicks = 6000;
        SPipePlanRun run;
        StartGame(8181);
        CPlayerMessages messages;
        g_psinkGFX = &messages;
        CUnitEx* pThrall = MakeThrall(0, 0);
        const STileIndex tiPlan = At(5, 0);
        CSitePlan* pPlan = nullptr;
        InLoop([&] {
            MakePile(-4, 0, 200);
            pPlan = m_pMe->CreateSitePlan(MO_PIPE, false, tiPlan, false, nullptr);
            if (pPlan && pThrall)
                pThrall->OrderBuildSitePlan(pPlan, true);
        });
        run.bPlaced = pThrall && pPlan && !g_pMap->FindNearestMapObj(
                                                 [](CMapObj* p, void*) -> void* { return p->CastToPipe(); }, nullptr,
                                                 tiPlan, 1, false);
        for (int i = 0; run.bPlaced && i < c_cMaxTicks && !run.bPipeStands; ++i)
        {
            RunCounted(1, run.aCrcs);
            if (run.tYard < 0 && YardAt(tiPlan))
                run.tYard = ITimeLine::Now();
            run.bPipeStands = tiPlan.GetGameTile()->FindObjectWithCast(47, false) != nullptr;
        }
        run.cRefusals = messages.Count("Unable to construct Pipe.");
        g_psinkGFX = &m_messages;
        EndGame();
        return run;
    }
};

TEST_F(PipePlanScenarioTest, AThrallsPipePlanWithNoPipeNearBecomesAYardWithoutARefusalInTwoAgreeingRuns)
{
    GameTest::CAssertRecorder asserts;
    const SPipePlanRun run = RunGame();
    ASSERT_TRUE(run.bPlaced);
    EXPECT_GE(run.tYard, 0);
    EXPECT_TRUE(run.bPipeStands);
    EXPECT_EQ(run.cRefusals, 0);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ExpectSameChecksums(run.aCrcs, RunGame().aCrcs);
}

} // namespace
