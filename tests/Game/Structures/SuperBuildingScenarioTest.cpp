// The super weapons and buildings in a real two-player game with the shipped balance: a Super Gun
// yard and a Super Temple, each made where some team has not looked yet, are explored for every
// team at once, and every team that does not see the tile keeps a last-seen record of what stands
// there. Two runs agree on every tick's checksum.
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/Vision.h"
#include "GameTestSupport.h"
#include "Game/Structures/Structure.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;

namespace
{

struct STeamView
{
    int nBefore = 0;
    int nCount = 0;
    bool bRecord = false;
};

struct SSuperRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bPlaced = false;
    std::vector<STeamView> aYardViews, aTempleViews;
};

// The nearest tile to the position where the type's footprint lies on flat, empty tiles.
CGameTile* FindFootprintTile(MO_TYPE type, const STilePos& tpos)
{
    struct SQuery
    {
        MO_TYPE type;
    } query{type};
    auto fits = [](CGameTile* pTile, void* pData) -> bool {
        Base::TList<CGameTile> aTiles;
        IGameStructure::GetTilesCovered(static_cast<SQuery*>(pData)->type, pTile, aTiles);
        for (int i = 0; i < aTiles.Count(); ++i)
            if (aTiles[i]->IsSteep() || !aTiles[i]->IsEmpty())
                return false;
        return !aTiles.IsEmpty();
    };
    return g_pMap->FindNearestTile(fits, &query, STileIndex(tpos), 40);
}

std::vector<int> CountsOf(STileIndex ti)
{
    std::vector<int> a;
    for (int i = 0; i < g_aTeams_IncludeNeutral.Count(); ++i)
        a.push_back(GetTeamVisionCounts(g_aTeams_IncludeNeutral[i])[ti.i]);
    return a;
}

std::vector<STeamView> ViewsOf(STileIndex ti, MO_TYPE typeRemembered, const std::vector<int>& anBefore)
{
    std::vector<STeamView> a;
    for (int i = 0; i < g_aTeams_IncludeNeutral.Count(); ++i)
    {
        const IGameTeam* pTeam = g_aTeams_IncludeNeutral[i];
        STeamView view;
        view.nBefore = anBefore[size_t(i)];
        view.nCount = GetTeamVisionCounts(pTeam)[ti.i];
        view.bRecord = ti.GetGameTile()->GetLastSeenObj(typeRemembered, pTeam) != nullptr;
        a.push_back(view);
    }
    return a;
}

SSuperRun RunSuperGame()
{
    SSuperRun run;
    GameTest::SetTwoPlayerSettings(5353, 0, 1);
    GameTest::CRealGame game;
    CPlayer* pMe = g_aPlayers[0];
    const STilePos tposYard(g_nMapTileWidth / 2, g_nMapTileHeight / 3);
    const STilePos tposTemple(g_nMapTileWidth / 2, 2 * g_nMapTileHeight / 3);
    CGameTile* pYardTile = FindFootprintTile(MO_SUPER_GUN, tposYard);
    CGameTile* pTempleTile = FindFootprintTile(MO_SUPER_TEMPLE, tposTemple);
    EXPECT_TRUE(pYardTile && pTempleTile) << "no room for the footprints";
    if (pYardTile && pTempleTile)
    {
        const STileIndex tiYard = pYardTile->GetTileIndex();
        const STileIndex tiTemple = pTempleTile->GetTileIndex();
        const std::vector<int> anYardBefore = CountsOf(tiYard), anTempleBefore = CountsOf(tiTemple);
        CConstructionYard* pYard = CConstructionYard::Create(pMe, tiYard, MO_SUPER_GUN, nullptr, nullptr);
        CBuilding* pTemple = pMe->CreateBuilding(SCreateParams(MO_SUPER_TEMPLE, tiTemple, pMe));
        run.bPlaced = pYard && pTemple;
        EXPECT_TRUE(pYard) << "no Super Gun yard";
        EXPECT_TRUE(pTemple) << "no Super Temple";
        if (run.bPlaced)
        {
            run.aYardViews = ViewsOf(tiYard, MO_YARD, anYardBefore);
            run.aTempleViews = ViewsOf(tiTemple, MO_SUPER_TEMPLE, anTempleBefore);
        }
    }
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 300 && run.bPlaced; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    return run;
}

TEST(SuperBuildingScenarioTest, ASuperGunYardAndASuperTempleAreExploredForEveryTeamWithALastSeenRecord)
{
    GameTest::CAssertRecorder asserts;
    const SSuperRun run = RunSuperGame();
    ASSERT_TRUE(run.bPlaced);
    ASSERT_FALSE(run.aYardViews.empty());
    for (const auto* pViews : {&run.aYardViews, &run.aTempleViews})
    {
        int cUnexplored = 0;
        for (size_t i = 0; i < pViews->size(); ++i)
        {
            const STeamView& view = (*pViews)[i];
            cUnexplored += view.nBefore == 0;
            SCOPED_TRACE(testing::Message() << (pViews == &run.aYardViews ? "yard" : "temple") << ", team " << i);
            EXPECT_GE(view.nCount, 1);
            // A team that only explored the tile has it on its map as last seen.
            EXPECT_TRUE(view.nCount != 1 || view.bRecord);
        }
        EXPECT_GT(cUnexplored, 0) << "some team must not have explored the tile before";
    }
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];

    const SSuperRun again = RunSuperGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace
