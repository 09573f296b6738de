// Stages taken while a Thrall works: one while it harvests, one while it builds. Each stage loads
// into two fresh games that run on with the same checksum on every tick, and the Thrall finishes
// its work there: the tasks saved with its worker come back through their loaders, the cargo
// through the peon's record.
#include "PeonTestSupport.h"

#include "Game/Economy/Pipe.h"
#include "Game/GameCRC.h"
#include "Game/Players/Team.h"
#include "Game/StageData.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "GameTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

#include <cstdlib>
#include <fstream>

using namespace Game;

namespace PeonTest
{
namespace
{

constexpr int c_nSeed = 6161;

// With GRUNK_STAGE_CORPUS_OUT set the stage is also written as a stage-data fuzz input.
void WriteCorpusFile(const Base::CDualOutBuffer& stage, const char* pszName)
{
    const char* pszFolder = std::getenv("GRUNK_STAGE_CORPUS_OUT");
    if (!pszFolder)
        return;
    Base::COutBuffer out(1024);
    stage.Save(out);
    std::ofstream file(std::string(pszFolder) + "/" + pszName, std::ios::binary);
    file.write(out.GetFrontConst(), out.GetWrittenSize());
}

// What a stage carries and a fresh game made again: piles, the players' structures and units.
bool IsStageObject(CMapObj* pObj)
{
    if (pObj->IsDestroyed())
        return false;
    const int t = int(pObj->GetType());
    if (t == MO_GRUNK_RESOURCE || (t >= 3 && t <= 6) || (t >= 9 && t <= 13) || t == 15 || t == 16 || t == 18 ||
        (t >= MO_GFX_STRUCTURE_SMALL && t <= MO_GFX_GRUNK_STRUCTURE_LARGE))
        return true;
    const bool bPlayers = pObj->GetGamePlayer() && pObj->GetGamePlayer() != g_pNeutralPlayer;
    return bPlayers && ((pObj->CastToUnit() && pObj->IsOnMap()) || pObj->CastToStructure());
}

class PeonStageTest : public CPeonGameFixture
{
protected:
    void SetUp() override {}

    static Base::CDualOutBuffer SaveStage()
    {
        Base::CDualOutBuffer out;
        try
        {
            EXPECT_TRUE(CSerializer::TheSerializer().Save(out));
        }
        catch (const Base::CError& e)
        {
            ADD_FAILURE() << "save: " << e.GetMessage().ToUTF8().c_str();
        }
        return out;
    }

    // A fresh game of the same seed without the objects the stage brings, then the stage.
    bool LoadStage(const Base::CDualOutBuffer& stage) { return LoadStageParked(stage, true); }

    // As LoadStage; the loaded tasks wait for the game's start unless bFinish.
    bool LoadStageParked(const Base::CDualOutBuffer& stage, bool bFinish = false)
    {
        StartGame(c_nSeed);
        bool bOk = false;
        InLoop([&] {
            for (int nPass = 0; nPass < 3; ++nPass)
            {
                std::vector<CMapObj*> aDoomed;
                for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
                    if (IsStageObject(*pp))
                        aDoomed.push_back(*pp);
                for (CMapObj* pObj : aDoomed)
                    if (!pObj->IsDestroyed())
                        pObj->Destroy();
            }
            for (int i = 0; i < g_aTeams.Count(); ++i)
                g_aTeams[i]->RevealMap();
            Base::CDualInBuffer in(stage);
            try
            {
                bOk = CSerializer::TheSerializer().Load(in);
                if (bFinish)
                    CWorker::FinishLoadedWorkers();
            }
            catch (const Base::CError& e)
            {
                ADD_FAILURE() << "load: " << e.GetMessage().ToUTF8().c_str();
                CWorker::DiscardLoadedWorkers();
            }
        });
        return bOk;
    }

    CUnitEx* FindThrall() const
    {
        const Base::TList<CUnit>& aUnits = m_pMe->GetUnits();
        for (int i = 0; i < aUnits.Count(); ++i)
            if (CUnitEx* p = aUnits[i]->CastToCustomUnit(); p && p->GetPeonImpl())
                return p;
        return nullptr;
    }

    // Runs the loaded stage until the test holds; the checksums of every tick.
    template <class F> std::vector<std::pair<int, int>> RunLoaded(int cTicks, F&& fnDone, bool& bDone)
    {
        std::vector<std::pair<int, int>> aCrcs;
        bDone = false;
        for (int tick = 0; tick < cTicks; ++tick)
        {
            Run(1);
            SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
            aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
            bDone = bDone || fnDone();
        }
        return aCrcs;
    }

    GameTest::CAssertRecorder m_asserts;

    // A stage with a Thrall half-way through its second batch of five.
    Base::CDualOutBuffer TakeHarvestingStage()
    {
        StartGame(c_nSeed);
        CUnitEx* pThrall = MakeThrall(0, 0);
        CGrunkImpl* pPile = MakePile(1, 0, 1500);
        InLoop([&] { pThrall->OrderHarvest(pPile->GetTileIndex(), true); });
        EXPECT_NE(-1, RunUntil(200, [&] { return Transfer(pThrall) && Transfer(pThrall)->IsTransferring(); }));
        Run(1000); // one batch in, the second under way
        EXPECT_EQ(5, Carried(pThrall));
        Base::CDualOutBuffer stage = SaveStage();
        EndGame();
        return stage;
    }

    // The checksums of a good load of the stage that runs for a while; the Thrall's loaded
    // harvest carries on.
    std::vector<std::pair<int, int>> PlayLoaded(const Base::CDualOutBuffer& stage)
    {
        EXPECT_TRUE(LoadStage(stage));
        CUnitEx* pLoaded = FindThrall();
        EXPECT_TRUE(pLoaded);
        bool bFull = false;
        auto aCrcs = RunLoaded(1200, [&] { return pLoaded && Carried(pLoaded) == 10; }, bFull);
        EXPECT_TRUE(bFull);
        EndGame();
        return aCrcs;
    }
};

// The stage's bytes up to cb, all its bits: the stream ends part way through its records.
Base::CDualOutBuffer CutShort(const Base::CDualOutBuffer& stage, int cb)
{
    Base::CDualOutBuffer cut;
    cut.PutBytes(stage.GetFrontConst(), cb);
    Base::CBitStream bits(stage.GetBits());
    bits.ResetRead();
    for (int i = 0; i < stage.GetBits().GetBitCount(); ++i)
        cut.GetBits().PutBit(bits.GetBit());
    return cut;
}

TEST_F(PeonStageTest, AStageTakenWhileAThrallHarvestsLoadsTwiceAlikeAndTheThrallFillsItsCargo)
{
    const Base::CDualOutBuffer stage = TakeHarvestingStage();
    WriteCorpusFile(stage, "peon_harvesting");

    std::vector<std::pair<int, int>> aRuns[2];
    for (auto& aCrcs : aRuns)
    {
        ASSERT_TRUE(LoadStage(stage));
        CUnitEx* pLoaded = FindThrall();
        ASSERT_TRUE(pLoaded);
        EXPECT_EQ(5, Carried(pLoaded));
        bool bFull = false;
        aCrcs = RunLoaded(1200, [&] { return Carried(pLoaded) == 10; }, bFull);
        EXPECT_TRUE(bFull);
        EndGame();
    }
    EXPECT_EQ(aRuns[0], aRuns[1]);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(PeonStageTest, AStageTakenWhileAThrallBuildsLoadsTwiceAlikeAndTheBuildingStands)
{
    StartGame(c_nSeed);
    CUnitEx* pThrall = MakeThrall(0, 0);
    const STileIndex tiYard = At(1, 0);
    CConstructionYard* pYard = nullptr;
    const MO_TYPE type = MO_TRACTION_PLANT;
    InLoop([&] {
        CPipe* pPipe = CPipe::CreateAt(tiYard.GetGameTile(), pThrall);
        pYard = m_pMe->CreateConstructionYard(tiYard, type, pPipe, nullptr);
        ASSERT_TRUE(pYard);
        // The yard is handed what it costs, so the Thrall only builds.
        pYard->GetResourceStore().AddResources(
            SResources(pYard->GetResourcesStillNeeded(RES_GRUNK), 0, pYard->GetResourcesStillNeeded(RES_PEOPLE)));
        pYard->RestoreResources(SResources());
        pThrall->OrderBuildYard(pYard, true);
    });
    ASSERT_TRUE(pYard && !pYard->NeedsResources());
    ASSERT_NE(-1, RunUntil(300, [&] { return pThrall->GetPeonImpl()->IsBuilding(); }));
    Run(50);
    const int ticksBuild = pYard->GetTotalBuildTime();
    const Base::CDualOutBuffer stage = SaveStage();
    WriteCorpusFile(stage, "peon_building");
    EndGame();

    std::vector<std::pair<int, int>> aRuns[2];
    for (auto& aCrcs : aRuns)
    {
        ASSERT_TRUE(LoadStage(stage));
        bool bBuilt = false;
        aCrcs = RunLoaded(ticksBuild + 200, [&] {
            CMapObj* p = tiYard.GetGameTile()->FindMapObjInList(type, false);
            return p && !p->IsDestroyed() && p->GetGamePlayer() == m_pMe;
        }, bBuilt);
        EXPECT_TRUE(bBuilt);
        EndGame();
    }
    EXPECT_EQ(aRuns[0], aRuns[1]);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(PeonStageTest, AStageCutShortLeavesNoTaskParkedAndTheNextLoadPlaysAsAFreshOne)
{
    const Base::CDualOutBuffer stage = TakeHarvestingStage();
    const auto aFresh = PlayLoaded(stage);

    // Cuts at the stream's end and further back; one at least falls after the Thrall's record.
    const int cb = stage.GetWrittenSize();
    bool bThrallRead = false;
    for (int cbCut : {cb - 1, cb - 8, cb * 3 / 4})
    {
        EXPECT_FALSE(LoadStageParked(CutShort(stage, cbCut))) << cbCut;
        EXPECT_EQ(0, CWorker::CountLoadedWorkers()) << cbCut;
        // A unit the failed load made stays, idle and free to take orders.
        if (CUnitEx* pThrall = FindThrall())
        {
            bThrallRead = true;
            EXPECT_FALSE(pThrall->GetWorker().IsAutoStartDisabled()) << cbCut;
            EXPECT_TRUE(pThrall->GetWorker().GetTasks().IsEmpty()) << cbCut;
        }
        EndGame();
    }
    EXPECT_TRUE(bThrallRead);
    EXPECT_EQ(aFresh, PlayLoaded(stage));
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(PeonStageTest, AGameLoadedAndDestroyedBeforeItsTasksStartLeavesNoneForTheNextLoad)
{
    const Base::CDualOutBuffer stage = TakeHarvestingStage();
    const auto aFresh = PlayLoaded(stage);

    ASSERT_TRUE(LoadStageParked(stage));
    EXPECT_LT(0, CWorker::CountLoadedWorkers());
    EndGame();
    EXPECT_EQ(0, CWorker::CountLoadedWorkers());
    EXPECT_EQ(aFresh, PlayLoaded(stage));
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

} // namespace
} // namespace PeonTest
