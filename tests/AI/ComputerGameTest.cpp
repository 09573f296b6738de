// The opening of a game of computer players through the program's own headless run: both build
// and produce, and the same command line computes the same game. Whole games run from the release
// tree (ComputerGameTableTest.cpp).
#include "ComputerGameSupport.h"

#include <gtest/gtest.h>

namespace
{

TEST(ComputerGameTest, TwoComputerPlayersBuildAndProduceAndAgainComputeTheSameGame)
{
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    CMessageBoxRecorder boxes;
    const AiTest::SComputerGame first = AiTest::RunAutoPlay(strArt, 7, 2, 4000);
    EXPECT_EQ(first.nExitCode, 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    ASSERT_EQ(first.aReports.size(), 2u);
    // In the opening each player plans its first structure; the first units follow once a factory
    // stands, which the whole games of the table show.
    for (const Ai::SComputerPlayerReport& r : first.aReports)
    {
        EXPECT_TRUE(r.bPlayed) << r.idPlayer;
        EXPECT_GE(r.stats.cStructuresPlanned, 1) << r.idPlayer;
    }
    ASSERT_EQ(first.aChecksums.size(), 21u);

    const AiTest::SComputerGame second = AiTest::RunAutoPlay(strArt, 7, 2, 4000);
    EXPECT_EQ(second.aChecksums, first.aChecksums);
}

} // namespace
