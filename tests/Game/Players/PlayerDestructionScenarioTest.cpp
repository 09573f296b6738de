// A real two-player game with the shipped balance: the second player's power plant stands on its
// pipes with a second one planned beside it and a unit of its own. The player is destroyed: its plan is
// cancelled for that reason and frees the grunk it reserved, no table by player keeps its id, and
// nothing asserts. Each table registers with a number from 1 in every game.
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/TableByPlayer.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Design.h"
#include "GameTestSupport.h"
#include "PlacementTestSupport.h"
#include "RealGameSupport.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Game;

namespace
{

std::vector<std::u16string> s_aLines;

void KeepLine(int, int, const char16_t* psz)
{
    s_aLines.emplace_back(psz);
}

bool AnyTableHolds(int idPlayer)
{
    const Base::TList<CTableByPlayer>& aTables = CTableByPlayer::Tables();
    for (int i = 0; i < aTables.Count(); ++i)
        if (aTables[i]->HasEntryFor(idPlayer))
            return true;
    return false;
}

TEST(PlayerDestructionScenarioTest, ADestroyedPlayersPlansAreCancelledAndNoTableKeepsItsIdInARealGame)
{
    GameTest::CAssertRecorder asserts;
    GameTest::SetTwoPlayerSettings(5353, 0, 1);
    GameTest::CRealGame game;
    // Every table of this game numbers from 1.
    ASSERT_FALSE(CTableByPlayer::Tables().IsEmpty());
    int idLowest = CTableByPlayer::Tables()[0]->GetTableId();
    for (int i = 0; i < CTableByPlayer::Tables().Count(); ++i)
        idLowest = std::min(idLowest, CTableByPlayer::Tables()[i]->GetTableId());
    EXPECT_EQ(idLowest, 1);

    CPlayer* pTwo = g_aPlayers[1];
    const int idTwo = pTwo->GetId();
    const int nSide = g_nMapTileWidth < g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    const STilePos tposBase(3 * nSide / 4, nSide / 2);
    CGameTile* pTile = GameTest::NearestTileFor(MO_TYPE(pTwo->GetPowerStructureType()), pTwo, tposBase);
    ASSERT_TRUE(pTile);
    CBuilding* pPower =
        pTwo->CreateBuilding(SCreateParams(MO_TYPE(pTwo->GetPowerStructureType()), pTile->GetTileIndex(), pTwo));
    ASSERT_TRUE(pPower && pPower->GetAssetNetwork());
    const STilePos tposPower = pPower->GetTilePos();
    for (int dx = 1; dx <= 4; ++dx)
        CPipe::CreateAt(STilePos(tposPower.x + dx, tposPower.y).GetGameTile(), nullptr);
    // A second power plant planned at the end of the pipes.
    const MO_TYPE typePlan = MO_TYPE(pTwo->GetPowerStructureType());
    CGameTile* pPlanTile = GameTest::NearestTileFor(typePlan, pTwo, STilePos(tposPower.x + 6, tposPower.y));
    ASSERT_TRUE(pPlanTile);
    CSitePlan* pPlan = CreateSitePlan(typePlan, false, pPlanTile->GetTileIndex(), pTwo, true, nullptr);
    ASSERT_TRUE(pPlan);
    pTwo->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(tposPower.x, tposPower.y + 4)));
    CGame::OnEndGameLoop();
    GameTest::UpdateInLoop(20);
    EXPECT_GT(pTwo->GetPlannedGrunk(), 0);
    EXPECT_TRUE(AnyTableHolds(idTwo)) << "the pipe network keeps the player's asset network";
    // The plan and the pipe plans that connect it.
    const int cPlans = pTwo->GetSitePlans().Count();
    ASSERT_GE(cPlans, 1);

    s_aLines.clear();
    const Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(&KeepLine);
    CGame::OnBeginGameLoop();
    pTwo->Destroy();
    CGame::OnEndGameLoop();
    Base::SetTraceOutput(pfnOld);

    EXPECT_EQ(pTwo->GetPlannedGrunk(), 0);
    EXPECT_TRUE(pTwo->GetSitePlans().IsEmpty());
    EXPECT_TRUE(pTwo->GetAssetNetworks().IsEmpty());
    EXPECT_FALSE(AnyTableHolds(idTwo));
    int cCancelled = 0;
    const std::u16string strCancelled = u"Destroying siteplan: reason: player destroyed\n";
    for (const std::u16string& s : s_aLines)
        cCancelled += s.ends_with(strCancelled) ? 1 : 0;
    EXPECT_EQ(cCancelled, cPlans);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
}

} // namespace
