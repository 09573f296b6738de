#include "Game/GameCRC.h"

#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Printf.h"
#include "outside/Base/Trace.h"

namespace Game
{

namespace
{

int s_nTraceSum = -1;

constexpr int c_cchHookBuffer = Base::c_cchTraceBuffer; // 1024 units

// Puts the tick (and a prefix) in front of the line, within the handler's buffer.
void PrefixLine(char16_t* pszText, const char16_t* pszFormat)
{
    char16_t szOriginal[c_cchHookBuffer];
    int cch = 0;
    while (cch < c_cchHookBuffer - 1 && pszText[cch] != 0)
    {
        szOriginal[cch] = pszText[cch];
        ++cch;
    }
    szOriginal[cch] = 0;
    char16_t szFormatted[c_cchHookBuffer];
    Base::SNWidePrintf(szFormatted, c_cchHookBuffer - 2, pszFormat, ITimeLine::s_ticksNow, szOriginal);
    int i = 0;
    for (; i < c_cchHookBuffer - 1 && szFormatted[i] != 0; ++i)
        pszText[i] = szFormatted[i];
    pszText[i] = 0;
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
    PrefixLine(pszText, u"%d %s");
    return false;
}

bool AsyncTraceHook(char16_t* pszText)
{
    PrefixLine(pszText, u"ASYNC %d %s");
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
