#include "ComputerGameSupport.h"

#include <gtest/gtest.h>

#include <iostream>

TEST(ComputerGameTest, Explore)
{
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    CMessageBoxRecorder boxes;
    const char* pszSeed = getenv("AI_SEED");
    std::string s = pszSeed ? pszSeed : "7";
    AiTest::SComputerGame game = AiTest::RunComputerGame(
        strArt, {u"-debug", u"-launch", u"-players", u"2", u"-seed", std::u16string(s.begin(), s.end()), u"-valleys", u"-speed", u"max", u"-ticks", u"30000"});
    for (const std::string& str : game.aAiLines)
        std::cerr << str;
    for (const auto& r : game.aReports)
        std::cerr << "player " << r.idPlayer << " planned " << r.stats.cStructuresPlanned << " refused "
                  << r.stats.cSitesRefused << " queued " << r.stats.cUnitsQueued << " attacks "
                  << r.stats.cAttacksLaunched << "\n";
}
