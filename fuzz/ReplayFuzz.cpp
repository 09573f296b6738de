// A replay file as downloaded: the whole file as playback reads and checks it before anything of
// it runs, then every record written back as the viewer's inbox receives it.
#include "FuzzSupport.h"
#include "Tethra/Replay.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    if (size > Tethra::c_cbMaxReplayFile)
        return 0;
    Base::CInBuffer in(data, int(size));
    Tethra::SReplayContents replay;
    Base::CString strError;
    if (!Tethra::ReadReplayContents(in, uint32_t(size), replay, strError))
        return 0;
    Base::COutBuffer out;
    for (const Tethra::SReplayRecord& rec : replay.aRecords)
        Tethra::WriteReplayRecord(out, rec);
    return 0;
}
