// The two-byte game-state checksum that every client reports every 200 ticks. It is not a hash
// of the state: it is the low byte of the worker-trigger count and the low byte of a running
// sum over the UTF-16 text of every line admitted on trace channels 4 and 9. So what the
// simulation traces on those channels is game state: exact formats, no addresses, no real time.
// Channel 12 carries what differs between peers and is left out.
#pragma once

#include "base/CString.h"

#include <cstdint>

namespace Base
{
class COutStream;
class CInStream;
} // namespace Base

namespace Game
{

struct SGameCRC
{
    uint8_t cWorkersTriggered = 0;
    uint8_t nTraceCRC = 0;

    void Save(Base::COutStream& out) const;
    void Load(Base::CInStream& in);
    bool operator==(const SGameCRC& other) const
    {
        return cWorkersTriggered == other.cWorkersTriggered && nTraceCRC == other.nTraceCRC;
    }
    bool operator!=(const SGameCRC& other) const { return !(*this == other); }
    static unsigned GetHashValue(const SGameCRC& crc) { return unsigned(crc.nTraceCRC) * 256u + crc.cWorkersTriggered; }
    Base::CString GetDescription() const;
    Base::CString GetDetailedDescription() const { return GetDescription(); }
};

namespace GameCRC
{

constexpr int c_nSyncChannel = 4;     // the game's own traces
constexpr int c_nWorkerChannel = 9;   // time line, workers, game objects
constexpr int c_nAsyncChannel = 12;   // traces that differ between peers

// Installs the trace's lead handlers: channels 4 and 9 summed and led by the tick, channel 12 led
// by "ASYNC" and the tick (its lines are wanted only where the memory log or the output reads them).
void InstallTraceHooks();
void RemoveTraceHooks();
// The running trace sum (set to -1 when a game is created).
int GetTraceSum();
void SetTraceSum(int nSum);
// The same handling as pre-trace handlers that rewrite the line in place, for callers that feed
// lines directly.
bool SyncTraceHook(char16_t* pszText, int& cch);
bool AsyncTraceHook(char16_t* pszText, int& cch);

} // namespace GameCRC

} // namespace Game
