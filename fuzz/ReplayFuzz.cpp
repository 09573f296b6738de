// A replay file as downloaded: the header, the settings and every record the reader takes.
#include "GameBase/GameSettings.h"
#include "Tethra/Replay.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > Tethra::c_cbMaxReplayFile)
        return 0;
    Base::CInBuffer in(data, int(size));
    Tethra::SReplayHeader header;
    Base::CString strError;
    if (!Tethra::ReadReplayHeader(in, header, strError))
        return 0;
    in.GetUChar();
    Game::SGameSettings gs;
    gs.Load(in);
    if (in.HasError())
        return 0;
    Tethra::CReplayRecordReader reader(in);
    Tethra::SReplayRecord rec;
    while (reader.Next(rec, strError) == Tethra::RR_RECORD)
    {
    }
    return 0;
}
