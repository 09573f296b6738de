// Reads outside bytes as a packed settings record, whole and as a core alone. Whatever is read
// without error must save to bytes that read back without error and save again identically:
// peers compare checksums of those bytes.
#include "FuzzSupport.h"
#include "GameBase/GameSettings.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

template <class TSave, class TLoad> void CheckFixedPoint(TSave save, TLoad load)
{
    Base::COutBuffer outFirst(200);
    save(outFirst);
    Base::CInBuffer in(outFirst);
    if (!load(in) || in.GetBytesLeft() != 0)
        std::abort();
    Base::COutBuffer outSecond(200);
    save(outSecond);
    if (outFirst.GetWrittenSize() != outSecond.GetWrittenSize() ||
        std::memcmp(outFirst.GetData(), outSecond.GetData(), size_t(outFirst.GetWrittenSize())) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    const int cbInput = cb > (1u << 20) ? (1 << 20) : int(cb);

    Game::SGameSettings gs;
    Base::CInBuffer in(pData, cbInput);
    gs.Load(in);
    if (!in.HasError())
        CheckFixedPoint([&](Base::COutStream& out) { gs.Save(out); },
                        [&](Base::CInStream& inAgain)
                        {
                            gs.Load(inAgain);
                            return !inAgain.HasError();
                        });

    Game::SGameSettings::SCore core;
    Base::CInBuffer inCore(pData, cbInput);
    core.LoadCore(inCore, false);
    if (!inCore.HasError())
        CheckFixedPoint([&](Base::COutStream& out) { core.SaveCore(out, false); },
                        [&](Base::CInStream& inAgain)
                        {
                            core.LoadCore(inAgain, false);
                            return !inAgain.HasError();
                        });
    return 0;
}
