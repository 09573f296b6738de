// A computer player plays on a stage carried from the one before: the stage data of a game its
// player built up is loaded into a fresh game whose own bases are cleared away, and a new computer
// player (nothing of it is carried) takes the player over from what the world holds: it launches
// an attack with the army the stage carried and builds on, the same game twice.
#include "ComputerRealGameSupport.h"
#include "Game/Players/Team.h"
#include "Game/StageData.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/MapObj.h"
#include "Game/World/MapObjType.h"
#include "GameBase/Worker.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

class ComputerCarriedStageTest : public AiTest::CComputerRealGameTest
{
protected:
    // The mission numbers its players from 1; a stage's player blocks are led by that number.
    static void SetMissionSlots()
    {
        for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
            Game::g_aPlayers[i]->SetMissionSlot(i + 1);
    }
    Game::STilePos StartPos() const { return Game::STilePos(Game::STileIndex::Unchecked(m_pTwo->GetStartTile())); }
    void DropPiles()
    {
        Game::CGame::OnBeginGameLoop();
        for (const auto& [dx, dy] : {std::pair{-6, 0}, std::pair{6, -3}})
            Game::DropGrunk(Game::STileIndex(Game::STilePos(StartPos().x + dx, StartPos().y + dy)), 1000);
        Game::CGame::OnEndGameLoop();
    }

    // Objects of the players and the world objects a stage carries: units, buildings, pipes,
    // piles and scenery; never the sites the map keeps.
    static bool IsCarried(Game::CMapObj* pObj)
    {
        if (pObj->IsDestroyed() || !pObj->IsOnMap())
            return false;
        const Game::MO_TYPE type = pObj->GetType();
        if (pObj->CastToUnit())
            return pObj->GetGamePlayer() != Game::g_pNeutralPlayer;
        return Game::IsBuildingType(type) || type == Game::MO_PIPE || type == Game::MO_GRUNK_RESOURCE ||
               (type >= Game::MO_GFX_STRUCTURE_SMALL && type <= Game::MO_GFX_GRUNK_STRUCTURE_LARGE);
    }
    static std::vector<Game::CMapObj*> CarriedObjects()
    {
        std::vector<Game::CMapObj*> a;
        for (Base::THashMap<Game::CMapObj*, int>::Itr it(Game::g_aMapObjs); Game::CMapObj** pp = it.Current(); it.Next())
            if (IsCarried(*pp))
                a.push_back(*pp);
        std::sort(a.begin(), a.end(), [](Game::CMapObj* p, Game::CMapObj* q) { return p->GetId() < q->GetId(); });
        return a;
    }
    // The fresh stage's own bases go, and its world objects: what the stage carries takes their place.
    static void ClearCarriedObjects()
    {
        Game::CGame::OnBeginGameLoop();
        for (int nPass = 0; nPass < 3; ++nPass)
        {
            // Buildings first, while the pipes they stand on are there; destroyed pile
            // structures leave plain piles, which the next pass takes.
            std::vector<Game::CMapObj*> a = CarriedObjects();
            std::stable_partition(a.begin(), a.end(), [](Game::CMapObj* p) { return Game::IsBuildingType(p->GetType()); });
            for (Game::CMapObj* pObj : a)
                if (!pObj->IsDestroyed())
                    pObj->Destroy();
        }
        Game::CGame::OnEndGameLoop();
    }

    int CountOfTwo(Game::MO_TYPE type) const { return m_pTwo->CountBuildingsOfType(type); }

    // The first stage played for a while, its stage data, and then the next stage played on
    // with a computer player new to it; the checksums of every 200th tick of the next stage.
    struct SStage
    {
        int cBuildingsCarried = 0, cUnitsCarried = 0, cGaragesCarried = 0;
        int cAttacks = 0, cPlanned = 0, cBuildingsAfter = 0, cUnitsAfter = 0;
        std::vector<std::pair<int, int>> aChecksums;
    };
    SStage PlayTwoStages()
    {
        SStage stage;
        StartGame();
        SetMissionSlots();
        DropPiles();
        for (int t = 0; t < 12000; ++t)
            Tick();
        // An army enough for an attack, which the stage carries.
        GiveArmy(m_cpu.GetAttackSize());
        stage.cBuildingsCarried = m_pTwo->GetBuildings().Count();
        stage.cUnitsCarried = m_pTwo->GetUnits().Count();
        stage.cGaragesCarried = CountOfTwo(Game::MO_GARAGE);
        Base::CDualOutBuffer out;
        EXPECT_TRUE(Game::CSerializer::TheSerializer().Save(out));

        // The next stage: the same map, its bases cleared, the carried world loaded, and a new
        // computer player.
        StartGame();
        SetMissionSlots();
        ClearCarriedObjects();
        EXPECT_TRUE(CarriedObjects().empty());
        // The buildings come back through the tile test, which asks for explored tiles.
        for (int i = 0; i < Game::g_aTeams.Count(); ++i)
            Game::g_aTeams[i]->RevealMap();
        Base::CDualInBuffer in(out);
        Game::CGame::OnBeginGameLoop();
        EXPECT_TRUE(Game::CSerializer::TheSerializer().Load(in));
        // The stage starts: the carried units' work goes on.
        Game::CWorker::FinishLoadedWorkers();
        Game::CGame::OnEndGameLoop();
        EXPECT_EQ(m_pTwo->GetBuildings().Count(), stage.cBuildingsCarried);
        EXPECT_EQ(m_pTwo->GetUnits().Count(), stage.cUnitsCarried);
        // The next stage's own piles by the base.
        DropPiles();
        for (int t = 0; t < 8000; ++t)
        {
            Tick();
            if ((t + 1) % 200 == 0)
                stage.aChecksums.push_back(GameTest::Checksum(t));
        }
        stage.cAttacks = m_cpu.GetStats().cAttacksLaunched;
        stage.cPlanned = m_cpu.GetStats().cStructuresPlanned;
        stage.cBuildingsAfter = m_pTwo->GetBuildings().Count();
        stage.cUnitsAfter = m_pTwo->GetUnits().Count();
        return stage;
    }
};

TEST_F(ComputerCarriedStageTest, AComputerPlayerPlaysOnWithTheUnitsAndStructuresAStageCarried)
{
    const SStage first = PlayTwoStages();
    // The first stage built a factory; the next stage's player, new to the world, sends the army
    // the stage carried against the enemy and goes on building its carried base.
    ASSERT_GE(first.cGaragesCarried, 1);
    EXPECT_GE(first.cAttacks, 1);
    EXPECT_GE(first.cPlanned, 1);
    EXPECT_GE(first.cBuildingsAfter, first.cBuildingsCarried);
    ASSERT_FALSE(first.aChecksums.empty());
    const SStage second = PlayTwoStages();
    EXPECT_EQ(first.aChecksums, second.aChecksums);
    EXPECT_EQ(first.cUnitsAfter, second.cUnitsAfter);
}

} // namespace
