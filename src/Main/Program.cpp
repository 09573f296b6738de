// The program's entry point: the arguments as wide text, then AppMain, then the restart that
// AppMain asked for.
#include "Main/Main.h"
#include "outside/Base/Unicode.h"

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The front end is headless: the window stays off screen, and a message box writes its text
    // to standard error and takes its default answer. A driver the user names still wins.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::vector<std::u16string> aWide;
    for (int i = 0; i < argc; ++i)
    {
        std::string_view arg(argv[i]);
        std::u16string str(Base::Utf8ToUtf16(arg, nullptr, 0), u'\0');
        Base::Utf8ToUtf16(arg, str.data(), str.size());
        aWide.push_back(std::move(str));
    }
    std::vector<const char16_t*> apsz;
    for (const std::u16string& str : aWide)
        apsz.push_back(str.c_str());
    apsz.push_back(nullptr);
    int nExitCode = AppMain(argc, apsz.data());
    if (!g_restart.strProgram.empty())
        RelaunchProgram(g_restart);
    return nExitCode;
}
