// String tables are files a translator edits: any bytes, read as UTF-8 or UTF-16, must load or
// be refused without a crash or a read out of bounds.
#include "FuzzSupport.h"
#include "base/Stream.h"
#include "outside/Base/StringTable.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    if (size > 1 << 20)
        return 0;
    for (bool bUtf16 : {false, true})
    {
        Base::CInBuffer in(data, int(size));
        Base::CStringTable table;
        Base::CString strError;
        table.Load(in, &strError, bUtf16);
        table.Find(u"Grunk_Title");
    }
    return 0;
}
