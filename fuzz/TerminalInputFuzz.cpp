// Feeds outside bytes to the console's input parser in pieces whose sizes the first byte picks, so
// sequences are cut at every place; every record must name a key of the key map or none.
#include "FuzzSupport.h"
#include "Bedrox/ConsoleInput.h"
#include "outside/Base/Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    if (cb == 0)
        return 0;
    size_t cbPiece = size_t(pData[0] % 7) + 1;
    Bedrox::CTerminalInputParser parser;
    Base::TStack<Bedrox::SConsoleKeyRecord> records;
    for (size_t i = 1; i < cb; i += cbPiece)
        parser.Parse(reinterpret_cast<const char*>(pData) + i, cb - i < cbPiece ? cb - i : cbPiece, records);
    parser.Flush(records);
    for (int i = 0; i < records.Count(); ++i)
        if (records[i].key >= Bedrox::KEY(Bedrox::c_cKeys) || records[i].nRepeat != 1)
            std::abort();
    return 0;
}
