// Settings texts come from "balance.txt", mission files and replays: parsing any of them, or
// loading a block from stream bytes, must never crash or read out of bounds.
#include "FuzzSupport.h"
#include "base/Stream.h"
#include "outside/Base/SettingsBlock.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    if (size > 1 << 20)
        return 0;
    const char* pch = reinterpret_cast<const char*>(data);
    const int cch = int(size);

    // The first line names the section to look for in the whole input.
    const void* pNewline = std::memchr(pch, '\n', size);
    const int cchName = pNewline ? int(static_cast<const char*>(pNewline) - pch) : cch;
    const Base::CAnsiString strName(cchName, cchName, pch);
    const Base::CAnsiString strText(cch, cch, pch);

    Base::CSettingsBlock block(strName, strText, u"fuzz");
    for (const char* pszKey : {"A", "Key", "", "{"})
    {
        block.GetRequiredInt(pszKey, 3);
        block.GetRequiredFloat(pszKey, 0.5f);
        block.GetSettingAsInt(pszKey, 1);
        Base::TStack<Base::CAnsiString> aItems;
        block.GetSettingAsList(aItems, pszKey);
    }

    Base::COutBuffer out;
    block.Save(out);
    Base::CInBuffer saved(out);
    Base::CSettingsBlock copy;
    if (!copy.Load(saved) || copy.GetText().Length() != block.GetText().Length())
        __builtin_trap();

    Base::CInBuffer in(data, cch);
    Base::CSettingsBlock loaded;
    loaded.Load(in);
    loaded.GetRequiredString("A");
    return 0;
}
