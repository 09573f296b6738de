#include "Game/GameCRC.h"

#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Printf.h"
#include "outside/Base/Trace.h"

#include <cstring>

namespace Game
{

namespace
{

int s_nTraceSum = -1;

constexpr int c_cchHookBuffer = Base::c_cchTraceBuffer; // 1024 units

// Puts the tick (with its prefix) in front of the line, in place: the same text as formatting
// "<prefix>%s" into 1022 characters, without formatting the line again.
void PrefixLine(char16_t* pszText, const char16_t* pszPrefixFormat)
{
    constexpr int c_cchMaxLine = c_cchHookBuffer - 2;
    char16_t szPrefix[32];
    int cchPrefix = Base::SNWidePrintf(szPrefix, 31, pszPrefixFormat, ITimeLine::s_ticksNow);
    if (cchPrefix < 0)
        cchPrefix = 31;
    int cchText = 0;
    while (cchText < c_cchHookBuffer - 1 && pszText[cchText] != 0)
        ++cchText;
    int cchTotal = cchPrefix + cchText < c_cchMaxLine ? cchPrefix + cchText : c_cchMaxLine;
    std::memmove(pszText + cchPrefix, pszText, size_t(cchTotal - cchPrefix) * sizeof(char16_t));
    std::memcpy(pszText, szPrefix, size_t(cchPrefix) * sizeof(char16_t));
    pszText[cchTotal] = 0;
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

bool SyncTraceHook(char16_t* pszText)
{
    // Summed before the tick goes in front, so the sum does not depend on where a line is written.
    unsigned nSum = unsigned(s_nTraceSum);
    for (int i = 0; i < c_cchHookBuffer && pszText[i] != 0; ++i)
        nSum += pszText[i];
    s_nTraceSum = int(nSum);
    PrefixLine(pszText, u"%d ");
    return false;
}

bool AsyncTraceHook(char16_t* pszText)
{
    PrefixLine(pszText, u"ASYNC %d ");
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
