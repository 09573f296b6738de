// Reads outside bytes as a key file of the registry store: every typed read, the prepped reads,
// then a write that keeps the file's other lines and a second read of what was written.
#include "FuzzSupport.h"
#include "Bedrox/Registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

// The store lives in a folder of this process, never in the user's configuration.
void SetUpStoreOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    static const std::string s_strStore = "/tmp/registryfuzz-" + std::to_string(getpid());
    setenv("XDG_CONFIG_HOME", s_strStore.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(s_strStore, ec);
    });
}

void ReadEverything(Bedrox::CRegistryKey& key)
{
    const char16_t* const apszNames[] = {u"Name", u"Count", u"Flag", u"Data", u""};
    for (const char16_t* pszName : apszNames)
    {
        bool bFound = false;
        key.ReadString(pszName, u"default", &bFound);
        key.ReadInt(pszName, 7, &bFound);
        key.ReadBool(pszName, true, &bFound);
        key.ReadString_Prep("key", pszName, u"default", &bFound);
        key.ReadInt_Prep("key", pszName, 7, &bFound);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    SetUpStoreOnce();
    if (size > 65536)
        return 0;
    Bedrox::CRegistryKey key(u"GrunkFuzz", true);
    const std::filesystem::path file(key.GetStoreFile());
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    FILE* pFile = std::fopen(file.c_str(), "wb");
    if (!pFile)
        return 0;
    std::fwrite(data, 1, size, pFile);
    std::fclose(pFile);

    ReadEverything(key);
    key.WriteString(u"Name", u"written");
    key.WriteInt(u"Count", 3);
    key.WriteString_Prep("key", u"Data", u"secret");
    ReadEverything(key);
    key.IsSuccess(nullptr);
    std::filesystem::remove(file, ec);
    return 0;
}
