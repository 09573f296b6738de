// A game created without an application object reads "balance.txt" from the working folder and
// ends the process when there is none, so test binaries that create games run in a folder that
// holds the shipped file (grunk_test_game_data). It is not the program's folder: tests of the
// search through the user's and the program's folders find nothing there.
#include <gtest/gtest.h>

#include <filesystem>

namespace
{

class CGameDataFolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { std::filesystem::current_path(GRUNK_GAME_TEST_FOLDER); }
};

[[maybe_unused]] ::testing::Environment* const s_pGameDataFolderEnvironment =
    ::testing::AddGlobalTestEnvironment(new CGameDataFolderEnvironment);

} // namespace
