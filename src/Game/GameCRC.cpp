#include "Game/GameCRC.h"

#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <cstring>

namespace Game
{

namespace
{

int s_nTraceSum = -1;

constexpr int c_cchHookBuffer = Base::c_cchTraceBuffer; // 1024 units

// "<lead><tick> " as "%d " would write it, without a formatting pass: every checksummed line
// carries it.
int FormatTickPrefix(char16_t* pszPrefix, const char16_t* pszLead, int tick)
{
    int cch = 0;
    while (pszLead[cch] != 0)
    {
        pszPrefix[cch] = pszLead[cch];
        ++cch;
    }
    unsigned nMagnitude = tick < 0 ? 0u - unsigned(tick) : unsigned(tick);
    if (tick < 0)
        pszPrefix[cch++] = u'-';
    char16_t szDigits[10];
    int cDigits = 0;
    do
    {
        szDigits[cDigits++] = char16_t(u'0' + nMagnitude % 10);
        nMagnitude /= 10;
    } while (nMagnitude != 0);
    while (cDigits > 0)
        pszPrefix[cch++] = szDigits[--cDigits];
    pszPrefix[cch++] = u' ';
    pszPrefix[cch] = 0;
    return cch;
}

// Puts the tick (with its lead) in front of the line of cchText characters, in place: the same
// text as formatting "<lead>%d %s" into 1022 characters, without formatting the line again.
// Returns the new line's length.
int PrefixLine(char16_t* pszText, int cchText, const char16_t* pszLead)
{
    constexpr int c_cchMaxLine = c_cchHookBuffer - 2;
    char16_t szPrefix[32];
    const int cchPrefix = FormatTickPrefix(szPrefix, pszLead, ITimeLine::s_ticksNow);
    int cchTotal = cchPrefix + cchText < c_cchMaxLine ? cchPrefix + cchText : c_cchMaxLine;
    std::memmove(pszText + cchPrefix, pszText, size_t(cchTotal - cchPrefix) * sizeof(char16_t));
    std::memcpy(pszText, szPrefix, size_t(cchPrefix) * sizeof(char16_t));
    pszText[cchTotal] = 0;
    return cchTotal;
}

} // namespace

void SGameCRC::Save(Base::COutStream& out) const
{
    out.PutUChar(cWorkersTriggered);
    out.PutUChar(nTraceCRC);
}

void SGameCRC::Load(Base::CInStream& in)
{
    cWorkersTriggered = in.GetUChar();
    nTraceCRC = in.GetUChar();
}

Base::CString SGameCRC::GetDescription() const
{
    return Base::CString(200, u"nTraceCRC=%d cWorkersTriggered=%d", int(nTraceCRC), int(cWorkersTriggered));
}

namespace GameCRC
{

bool SyncTraceHook(char16_t* pszText, int& cch)
{
    // Summed before the tick goes in front, so the sum does not depend on where a line is written.
    // At most the buffer's 1024 units are summed; the line keeps at most 1023 of them.
    const int cchSum = cch < 0 ? 0 : (cch < c_cchHookBuffer ? cch : c_cchHookBuffer);
    unsigned nSum = unsigned(s_nTraceSum);
    for (int i = 0; i < cchSum; ++i)
        nSum += pszText[i];
    s_nTraceSum = int(nSum);
    cch = PrefixLine(pszText, cchSum < c_cchHookBuffer - 1 ? cchSum : c_cchHookBuffer - 1, u"");
    return false;
}

bool AsyncTraceHook(char16_t* pszText, int& cch)
{
    const int cchText = cch < 0 ? 0 : (cch < c_cchHookBuffer - 1 ? cch : c_cchHookBuffer - 1);
    cch = PrefixLine(pszText, cchText, u"ASYNC ");
    return false;
}

void InstallTraceHooks()
{
    Base::SetPreTraceHandler(c_nSyncChannel, SyncTraceHook);
    Base::SetPreTraceHandler(c_nWorkerChannel, SyncTraceHook);
    Base::SetPreTraceHandler(c_nAsyncChannel, AsyncTraceHook);
}

void RemoveTraceHooks()
{
    Base::SetPreTraceHandler(c_nSyncChannel, nullptr);
    Base::SetPreTraceHandler(c_nWorkerChannel, nullptr);
    Base::SetPreTraceHandler(c_nAsyncChannel, nullptr);
}

int GetTraceSum()
{
    return s_nTraceSum;
}

void SetTraceSum(int nSum)
{
    s_nTraceSum = nSum;
}

} // namespace GameCRC

} // namespace Game
