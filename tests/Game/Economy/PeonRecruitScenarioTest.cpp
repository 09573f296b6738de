// People recruited at huts reach the player's store, in a real game with the shipped balance. A
// mutant player's Thrall told to recruit at a hut of 7 people fills its cargo, carries the people
// to the powered disposal on the player's pipe network and unloads them there, then fetches the
// rest; the store gains every person the hut gave, the statistics count them as gathered, and two
// runs agree on every tick's checksum. Told to unload at a disposal, a Thrall carrying grunk and
// people leaves both there, not at a nearer one.
#include "PeonTestSupport.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/GameCRC.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Structures/Hut.h"
#include "GameBase/Balance.h"

#include <set>

using namespace Game;

namespace PeonTest
{
namespace
{

constexpr int c_cMaxTicks = 12000;
constexpr int c_cHutPeople = 7;

struct SRecruitRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bSetUp = false;
    int nStoredBefore = 0;
    int nStoredAfter = 0;
    int nCarried = 0;
    int nGathered = 0;
    int tAllStored = -1;
    bool bHutGone = false;
};

class PeonRecruitScenarioTest : public CPeonGameFixture
{
protected:
    void SetUp() override {}

    // A powered disposal on the player's pipe network; null when the building could not be made.
    CBuilding* MakePoweredDisposal(int dxPlant, int dxFrom, int dxTo, int dxDisposal, int dy)
    {
        g_balance.GetStructure(MO_DISPOSAL).moSiteNeeded = MO_UNKNOWN;
        LayPipes(dxFrom, dxTo, dy);
        CBuilding* pPlant = MakeOnPipe(MO_POWER_PLANT, dxPlant, dy);
        CBuilding* pDisposal = MakeOnPipe(MO_DISPOSAL, dxDisposal, dy);
        return pPlant && pDisposal && pDisposal->IsPowered() && pDisposal->GetAssetNetwork() ? pDisposal : nullptr;
    }

    SRecruitRun RunGame()
    {
        SRecruitRun run;
        StartGame(6262);
        CUnitEx* pThrall = MakeThrall(0, 0);
        CBuilding* pDisposal = MakePoweredDisposal(-6, -5, 1, 2, 2);
        CHut* pHut = nullptr;
        InLoop([&] { pHut = CHut::CreateNeutralHut(At(6, -2), c_cHutPeople); });
        run.bSetUp = pThrall && pDisposal && pHut;
        if (!run.bSetUp)
        {
            EndGame();
            return run;
        }
        // An emptied hut removes itself: it is known by its id from here on.
        const int idHut = pHut->GetId();
        CAssetNetwork* pNetwork = pDisposal->GetAssetNetwork();
        run.nStoredBefore = pNetwork->GetResourceAmount(RES_PEOPLE);
        InLoop([&] { pThrall->OrderRecruit(pHut->GetTileIndex(), true); });
        for (int tick = 0; tick < c_cMaxTicks; ++tick)
        {
            Run(1);
            if (run.tAllStored == -1 && pNetwork->GetResourceAmount(RES_PEOPLE) - run.nStoredBefore == c_cHutPeople)
                run.tAllStored = ITimeLine::Now();
            SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
            run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
        }
        run.nStoredAfter = pNetwork->GetResourceAmount(RES_PEOPLE);
        run.nCarried = Carried(pThrall, RES_PEOPLE);
        run.nGathered = int(m_pMe->GetPlayerStats()->GetGathered(RES_PEOPLE, false));
        CMapObj* pHutLeft = CMapObj::LookUpMapObj(idHut);
        run.bHutGone = !pHutLeft || pHutLeft->IsDestroyed();
        EndGame();
        return run;
    }
};

TEST_F(PeonRecruitScenarioTest, AThrallUnloadsThePeopleItRecruitedAtTheDisposalAndTwoRunsAgree)
{
    const SRecruitRun run = RunGame();
    ASSERT_TRUE(run.bSetUp);
    EXPECT_TRUE(run.bHutGone) << "the hut gave all its people";
    ASSERT_NE(-1, run.tAllStored) << "stored " << run.nStoredAfter - run.nStoredBefore << ", carried " << run.nCarried;
    EXPECT_EQ(c_cHutPeople, run.nStoredAfter - run.nStoredBefore);
    EXPECT_EQ(0, run.nCarried);
    EXPECT_EQ(c_cHutPeople, run.nGathered);

    const SRecruitRun again = RunGame();
    EXPECT_EQ(run.tAllStored, again.tAllStored);
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

TEST_F(PeonRecruitScenarioTest, AThrallToldToUnloadAtADisposalLeavesItsGrunkAndPeopleThere)
{
    struct SCase
    {
        int nGrunk;
        int nPeople;
    };
    // With people alone no grunk unload brings the Thrall to the ordered disposal first.
    for (const SCase c : {SCase{2, 3}, SCase{0, 3}})
    {
        SCOPED_TRACE(testing::Message() << c.nGrunk << " grunk, " << c.nPeople << " people");
        StartGame(6262);
        m_pMe->SetAutoWork(false);
        CUnitEx* pThrall = MakeThrall(0, 0);
        CBuilding* pFar = MakePoweredDisposal(-7, -6, 6, 7, 3);
        CBuilding* pNear = MakeOnPipe(MO_DISPOSAL, -1, 3);
        ASSERT_TRUE(pThrall && pFar && pNear && pNear->IsPowered());
        CAssetNetwork* pNetwork = pFar->GetAssetNetwork();
        ASSERT_EQ(pNetwork, pNear->GetAssetNetwork());
        const int nGrunkBefore = pNetwork->GetResourceAmount(RES_GRUNK);
        const int nPeopleBefore = pNetwork->GetResourceAmount(RES_PEOPLE);
        CResourceStore* pCargo = pThrall->GetPeonImpl()->GetResourceStore();
        ASSERT_TRUE(pCargo);
        ASSERT_EQ(c.nGrunk, pCargo->AddGrunk(c.nGrunk));
        ASSERT_EQ(c.nPeople, pCargo->AddPeople(c.nPeople));

        InLoop([&] { pThrall->OrderUnload(pFar->GetId(), RES_GRUNK, true); });
        std::set<CDock*> aPeopleDocks;
        for (int tick = 0; tick < c_cMaxTicks && pCargo->nGrunk + pCargo->nPeople > 0; ++tick)
            Run(1, [&] {
                CTransferResourceTask* pTask = Transfer(pThrall);
                if (pTask && pTask->GetKind() == TK_UNLOAD_RESOURCE && pTask->GetResourceType() == RES_PEOPLE &&
                    pTask->GetDock())
                    aPeopleDocks.insert(pTask->GetDock());
            });
        EXPECT_EQ(0, pCargo->nGrunk);
        EXPECT_EQ(0, pCargo->nPeople);
        EXPECT_EQ(nGrunkBefore + c.nGrunk, pNetwork->GetResourceAmount(RES_GRUNK));
        EXPECT_EQ(nPeopleBefore + c.nPeople, pNetwork->GetResourceAmount(RES_PEOPLE));
        EXPECT_EQ(std::set<CDock*>{pFar->CastToDock()}, aPeopleDocks);
        EndGame();
    }
}

} // namespace
} // namespace PeonTest
