// The leak report at the end of a game: an object some holder keeps past the game is listed from
// what it still owns (a unit from the design it holds), never from the players and map that went
// before the report.
#include "GameTestSupport.h"
#include "RealGameSupport.h"

#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/GameObj.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Game;

namespace
{

constexpr int c_nGameChannel = 4;

std::vector<std::string> g_aReport;

bool RecordReportLine(char16_t* pszText, int&)
{
    const std::u16string str(pszText);
    g_aReport.push_back(std::string(str.begin(), str.end()));
    return false;
}

// The report of a game that ends while a Brawler, destroyed in it, is still held, and with it its
// design when bKeepDesign; the unit's number in *pId.
std::vector<std::string> ReportOfAKeptBrawler(bool bKeepDesign, int* pId)
{
    const int cLiveBefore = CGameObj::GetLiveCount();
    GameTest::SetTwoPlayerSettings(4242, 0, 1);
    GameTest::CProgramTraces traces;
    GameTest::CreateRealGame();
    Base::TRef<CUnit> rKept = g_aPlayers[0]->CreateUnit(g_pdesignBrawler, nullptr, GameTest::Ti(20, 20));
    Base::TRef<CGameObj> rDesign = bKeepDesign ? g_pdesignBrawler : nullptr;
    EXPECT_TRUE(rKept);
    *pId = rKept ? rKept->GetId() : -1;
    if (rKept)
        rKept->Destroy();
    CGame::OnEndGameLoop();

    g_aReport.clear();
    const Base::PFN_PRE_TRACE_HANDLER pfnOld = Base::SetPreTraceHandler(c_nGameChannel, &RecordReportLine);
    // The unit's owner and tile go with the game; its design stays while the unit holds it.
    GameTest::DestroyRealGame();
    Base::SetPreTraceHandler(c_nGameChannel, pfnOld);
    rKept = nullptr;
    rDesign = nullptr;
    EXPECT_EQ(CGameObj::GetLiveCount(), cLiveBefore);
    return g_aReport;
}

bool Contains(const std::vector<std::string>& aLines, const std::string& strLine)
{
    for (const std::string& str : aLines)
        if (str == strLine)
            return true;
    return false;
}

std::string Hex(int n)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%2x", unsigned(n));
    return sz;
}

} // namespace

// The unit holds its design: the design is kept with it and names it.
TEST(LeakReportTest, AUnitKeptPastItsGameIsReportedWithTheDesignItHolds)
{
    int id = -1;
    const std::vector<std::string> aReport = ReportOfAKeptBrawler(false, &id);
    EXPECT_TRUE(Contains(aReport, "2 leaked game objects\n"));
    EXPECT_TRUE(Contains(aReport, "type:             Game::CBrawlerImpl\n"));
    EXPECT_TRUE(Contains(aReport, "IsDestroyed:      1\n"));
    EXPECT_TRUE(Contains(aReport, "ref count:        1\n"));
    EXPECT_TRUE(Contains(aReport, "mapobj type:      Unit\n"));
    EXPECT_TRUE(Contains(aReport, "unit type:        Brawler\n"));
    EXPECT_TRUE(Contains(aReport, "description:      Brawler (" + Hex(id) + ")\n"));
    EXPECT_TRUE(Contains(aReport, "description:      Game::CDesign\n"));
}

TEST(LeakReportTest, AKeptUnitWhoseDesignIsAlsoKeptIsNamedByIt)
{
    int id = -1;
    const std::vector<std::string> aReport = ReportOfAKeptBrawler(true, &id);
    EXPECT_TRUE(Contains(aReport, "2 leaked game objects\n"));
    EXPECT_TRUE(Contains(aReport, "unit type:        Brawler\n"));
    EXPECT_TRUE(Contains(aReport, "description:      Brawler (" + Hex(id) + ")\n"));
    EXPECT_TRUE(Contains(aReport, "description:      Game::CDesign\n"));
}

