// Reads outside bytes as the options file, in both of the program's comment styles, then takes
// the switches it added as a run does: the checks of their values and the game settings the
// switches steer.
#include "FuzzSupport.h"
#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Game/Game.h"
#include "GameBase/GameSettings.h"
#include "Main/Main.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// The input as a file in memory, named through /proc.
struct SMemoryFile
{
    SMemoryFile(const uint8_t* data, size_t size) : fd(memfd_create("optionsfuzz", 0))
    {
        if (fd >= 0 && write(fd, data, size) != ssize_t(size))
        {
            close(fd);
            fd = -1;
        }
    }
    ~SMemoryFile()
    {
        if (fd >= 0)
            close(fd);
    }
    Base::CString Path() const
    {
        std::string s = "/proc/self/fd/" + std::to_string(fd);
        return Base::CString(std::u16string(s.begin(), s.end()).c_str());
    }
    int fd;
};

void LoadAndApply(const SMemoryFile& file, char chComment, bool bAddDash)
{
    const char16_t* apszArgs[] = {u"grunk"};
    Bedrox::SInitBedroxParams params;
    params.szAppName = u"GrunkFuzz";
    params.argc = 1;
    params.argv = apszArgs;
    params.bDeferStartupOptions = true;
    Bedrox::InitBedrox(params);
    Bedrox::g_pApp->LoadOptionsFile(file.Path(), chComment, bAddDash);
    FindBadSwitchValue();
    Game::SGameSettings gs;
    gs.ApplyCommandLineCheats();
    Bedrox::DeInitBedrox();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    if (size > 65536)
        return 0;
    SMemoryFile file(data, size);
    if (file.fd < 0)
        return 0;
    LoadAndApply(file, ';', true);
    LoadAndApply(file, '#', false);
    return 0;
}
