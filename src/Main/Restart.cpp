// The restart at exit: a new copy of the program with the rewritten arguments, each passed whole
// as its own argument (no shell, no quoting).
#include "Bedrox/Bedrox.h"
#include "Main/Main.h"
#include "outside/Base/Unicode.h"

#include <climits>
#include <unistd.h>

namespace
{

std::string ToUtf8(const char16_t* psz)
{
    std::u16string_view text(psz ? psz : u"");
    std::string str(Base::Utf16ToUtf8(text, nullptr, 0), '\0');
    Base::Utf16ToUtf8(text, str.data(), str.size());
    return str;
}

} // namespace

std::string GetProgramPath()
{
    // The working folder changes at start-up, so a relative argv[0] would no longer find the program.
    char szPath[PATH_MAX];
    ssize_t cch = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (cch <= 0)
        return std::string();
    return std::string(szPath, size_t(cch));
}

SRestart MakeRestart(const std::string& strProgram, int argc, const char16_t* const* argv)
{
    SRestart restart;
    restart.strProgram = strProgram;
    restart.aArgs.push_back(strProgram);
    for (int i = 1; i < argc; ++i)
        restart.aArgs.push_back(ToUtf8(argv[i]));
    return restart;
}

void RelaunchProgram(const SRestart& restart)
{
    std::vector<char*> apszArgs;
    std::vector<std::string> aArgs = restart.aArgs;
    for (std::string& str : aArgs)
        apszArgs.push_back(str.data());
    apszArgs.push_back(nullptr);
    if (!restart.strProgram.empty())
        execv(restart.strProgram.c_str(), apszArgs.data());
    Bedrox::MsgBox(u"Failed to restart Grunk.  Please launch Grunk manually.", u"Error");
}
