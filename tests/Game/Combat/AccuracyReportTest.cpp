// The accuracy report of the shipped designs, in a real game with the shipped balance: its
// heading lines, a table per armed design with nine blocks of three rows, CRLF line ends and the
// closing notice; a folder that does not exist gives the error notice with its reason.
#include "ArmedTestSupport.h"

#include "Game/Combat/AccuracyReport.h"
#include "GameBase/UnitType.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Game;

namespace
{

std::vector<std::pair<std::u16string, std::u16string>> s_aNotices;

void RecordNotice(const Base::CString& strText, const Base::CString& strCaption)
{
    s_aNotices.emplace_back(std::u16string(strText.c_str()), std::u16string(strCaption.c_str()));
}

// Runs the report into the file in a one-player game whose every weapon type is the test gun.
void RunReport(const std::string& strFile)
{
    ArmedTest::CRealGame game(1, 77);
    {
        std::vector<std::unique_ptr<ArmedTest::CInstallGun>> apGuns;
        for (int t = 0; t < W_TOTAL; ++t)
            apGuns.push_back(std::make_unique<ArmedTest::CInstallGun>(W_TYPE(t), false));
        PFN_SHOW_AND_EXIT pfnOldExit = g_pfnAccuracyReportExit;
        g_pfnAccuracyReportExit = &RecordNotice;
        Base::CString strName;
        strName.SetFromAnsi(strFile.c_str(), true);
        WriteAccuracyReport(strName);
        g_pfnAccuracyReportExit = pfnOldExit;
    }
}

TEST(AccuracyReportTest, TheReportTablesEveryArmedDesignAndEndsWithTheNotice)
{
    s_aNotices.clear();
    // A folder of this process's own keeps this test and the whole test binary, run at the same
    // time, apart.
    const std::string strFolder = ::testing::TempDir() + "/accuracy_" + std::to_string(getpid());
    std::filesystem::create_directories(strFolder);
    const std::string strFile = strFolder + "/report.txt";
    RunReport(strFile);
    ASSERT_EQ(s_aNotices.size(), 1u);
    EXPECT_EQ(s_aNotices[0].first, u"report.txt was created");
    EXPECT_EQ(s_aNotices[0].second, u"Notice");

    std::ifstream in(strFile, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string strText = ss.str();
    EXPECT_EQ(strText.rfind("This table is for attacks against ground targets of various sizes.\r\n", 0), 0u);
    EXPECT_NE(strText.find("Small units are radius of "), std::string::npos);
    EXPECT_NE(strText.find("The first column is for range of 1, the second for 2, and so on.\r\n\r\n"), std::string::npos);
    EXPECT_NE(strText.find("GATLING CAR:\r\n\r\nStationary vs Stationary Target:\r\nSmall:"), std::string::npos);
    EXPECT_NE(strText.find("\r\nRun-And-Gun (L3) (with TT) vs Moving Target:\r\n"), std::string::npos);
    EXPECT_NE(strText.find("Med:     "), std::string::npos);
    // The Fire Truck and the Karkino are armed for the report by Capture and Acid Bomb.
    EXPECT_NE(strText.find("FIRE TRUCK:\r\n\r\nStationary vs Stationary Target:\r\n"), std::string::npos);
    EXPECT_NE(strText.find("KARKINO:\r\n\r\nStationary vs Stationary Target:\r\n"), std::string::npos);
    EXPECT_NE(strText.find("%"), std::string::npos);
    // Every line ends with CR LF.
    for (size_t i = strText.find('\n'); i != std::string::npos; i = strText.find('\n', i + 1))
        ASSERT_TRUE(i > 0 && strText[i - 1] == '\r') << "at byte " << i;
    std::filesystem::remove_all(strFolder);
}

TEST(AccuracyReportTest, AFileThatCannotBeMadeGivesTheErrorNotice)
{
    s_aNotices.clear();
    RunReport(::testing::TempDir() + "/no-such-folder/deeper/report.txt");
    ASSERT_EQ(s_aNotices.size(), 1u);
    EXPECT_EQ(s_aNotices[0].first.rfind(u"report.txt was was not created: ", 0), 0u);
    EXPECT_GT(s_aNotices[0].first.size(), std::u16string(u"report.txt was was not created: ").size());
    EXPECT_EQ(s_aNotices[0].second, u"Error");
}

} // namespace
