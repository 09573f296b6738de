// Reads outside bytes as a zip archive: the listing, then every listed entry into memory and into
// a file, matched with and without regard to case. Nothing may crash or overrun.
#include "FuzzSupport.h"
#include "Bedrox/Zip.h"
#include "base/Stack.h"
#include "outside/Base/Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// The input as a file in memory, named through /proc.
struct SMemoryFile
{
    explicit SMemoryFile(const uint8_t* data, size_t size) : fd(memfd_create("zipfuzz", 0))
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
    std::u16string Path() const
    {
        std::string s = "/proc/self/fd/" + std::to_string(fd);
        return std::u16string(s.begin(), s.end());
    }
    int fd;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    SMemoryFile file(data, size);
    if (file.fd < 0)
        return 0;
    static const std::string s_strOut = "/tmp/zipfuzz-out-" + std::to_string(getpid());
    static const std::u16string s_strOutWide(s_strOut.begin(), s_strOut.end());

    Bedrox::CZipArchiveReader reader;
    if (!reader.Open(file.Path().c_str()))
        return 0;
    Base::TStack<Base::CString> aNames;
    reader.GetFileList(aNames);
    for (int i = 0; i < aNames.Count() && i < 64; ++i)
    {
        Base::CInBuffer buffer;
        reader.ExtractToMemory(buffer, aNames[i], true);
        reader.ExtractFile(s_strOutWide.c_str(), aNames[i], false);
    }
    unlink(s_strOut.c_str());
    return 0;
}
