// A real two-player game with the shipped balance: each player gets a Gatling Car, a tank and a
// Thrall through its CreateUnit, and they walk 20 tiles; at tick 1500 one of the second player's
// tanks is killed and leaves its design's cost as a pile on its tile. The teams see around their
// units. 3000 ticks, and a second run gives the same checksum every tick.
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Trace.h"

#include "PileTestSupport.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;

namespace
{

constexpr int c_cTicks = 3000;
constexpr int c_tickKill = 1500;

struct SUnitRun
{
    std::vector<std::pair<int, int>> aCrcs;
    int cUnitsBefore = 0, cUnitsAfter = 0;
    int nPile = -1, nPileExpected = 0;
    int nPileBeforeKill = -1;
    int cSites = 0;
    bool bVictimGone = false;
    std::vector<float> afArrivalDistSq;
    bool bTeamsSeeTheirUnits = true;
    bool bEnemyBlindAtStart = true;
};

STileIndex Ti(int x, int y)
{
    return STileIndex(STilePos(x, y));
}

SUnitRun RunUnitGame()
{
    SUnitRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    EXPECT_GE(g_nMapTileWidth, 64);
    CPlayer* apPlayers[2] = {g_aPlayers[0], g_aPlayers[1]};
    CDesign* apDesigns[3] = {g_pdesignGatCar, g_pdesignBasicTank, g_pdesignThrall};
    struct SWalker
    {
        int id;
        STilePos tposDest;
    };
    std::vector<SWalker> aWalkers;
    int idVictim = 0;
    for (int p = 0; p < 2; ++p)
        for (int d = 0; d < 3; ++d)
        {
            // The first player walks east, the second south; 20 tiles each.
            const STilePos tposStart = p == 0 ? STilePos(6, 8 + 3 * d) : STilePos(40 + 3 * d, 30);
            const STilePos tposDest = p == 0 ? STilePos(26, 8 + 3 * d) : STilePos(40 + 3 * d, 50);
            CUnit* pUnit = apPlayers[p]->CreateUnit(apDesigns[d], nullptr, STileIndex(tposStart));
            pUnit->OrderMoveTo(SMoveParams(STileIndex(tposDest), 0.0f), true);
            aWalkers.push_back({pUnit->GetId(), tposDest});
            if (p == 1 && d == 1)
                idVictim = pUnit->GetId();
        }
    run.cUnitsBefore = apPlayers[0]->GetUnits().Count() + apPlayers[1]->GetUnits().Count();
    const CTeam* apTeams[2] = {apPlayers[0]->GetCTeam(), apPlayers[1]->GetCTeam()};
    // The second player's units stand far from the first player's sight.
    run.bEnemyBlindAtStart = Ti(40, 30).GetGameTile()->GetVizCount(apTeams[0]) == 0;
    CGame::OnEndGameLoop();

    STileIndex tiVictim;
    for (int tick = 0; tick < c_cTicks; ++tick)
    {
        CGame::OnBeginGameLoop();
        if (ITimeLine::s_ticksNow == c_tickKill)
        {
            CUnit* pVictim = CMapObj::LookUpMapObj(idVictim)->CastToUnit();
            tiVictim = pVictim->GetTileIndex();
            run.nPileBeforeKill = GameTest::PilesWithin(tiVictim, 8);
            run.nPileExpected = std::min(1000, pVictim->GetDesign()->GetCost(0, MO_UNKNOWN));
            pVictim->ApplyDirectDamage(apPlayers[0], nullptr);
        }
        CGame::UpdateGame(1);
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
        if (ITimeLine::s_ticksNow == c_tickKill + 2)
        {
            run.bVictimGone = CMapObj::LookUpMapObj(idVictim) == nullptr;
            run.nPile = GameTest::PilesWithin(tiVictim, 8);
            run.cSites = GameTest::SitesWithin(tiVictim, 8);
        }
    }

    run.cUnitsAfter = apPlayers[0]->GetUnits().Count() + apPlayers[1]->GetUnits().Count();
    for (const SWalker& w : aWalkers)
    {
        CMapObj* pObj = CMapObj::LookUpMapObj(w.id);
        if (!pObj)
            continue;
        CUnit* pUnit = pObj->CastToUnit();
        run.afArrivalDistSq.push_back(STilePos::DistSquared(pUnit->GetTilePos(), w.tposDest));
        const IGameTeam* pTeam = pUnit->GetGameTeam();
        run.bTeamsSeeTheirUnits = run.bTeamsSeeTheirUnits && pUnit->GetTile()->GetVizCount(pTeam) >= 2;
    }
    return run;
}

TEST(UnitScenarioTest, UnitsOfThreeDesignsWalkAKilledTankLeavesItsPileAndTwoRunsAgree)
{
    const SUnitRun first = RunUnitGame();
    EXPECT_EQ(6, first.cUnitsBefore);
    EXPECT_EQ(5, first.cUnitsAfter);
    EXPECT_TRUE(first.bVictimGone);
    EXPECT_GT(first.nPileExpected, 0);
    EXPECT_EQ(0, first.nPileBeforeKill);
    // The shipped "SiteDropRate" may turn the dying unit's drop, or a share of it, into a site.
    if (first.cSites == 0)
        EXPECT_EQ(first.nPileExpected, first.nPile);
    else
        EXPECT_LT(first.nPile, first.nPileExpected);
    ASSERT_EQ(5u, first.afArrivalDistSq.size());
    for (float fDistSq : first.afArrivalDistSq)
        EXPECT_LE(fDistSq, 2.0f);
    EXPECT_TRUE(first.bEnemyBlindAtStart);
    EXPECT_TRUE(first.bTeamsSeeTheirUnits);

    const SUnitRun second = RunUnitGame();
    ASSERT_EQ(size_t(c_cTicks), first.aCrcs.size());
    EXPECT_EQ(first.aCrcs, second.aCrcs);
    RecordProperty("FinalChecksum", first.aCrcs.back().second);
}

} // namespace
