#include "Game/GameCRC.h"

#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <cstring>

namespace Game
{

namespace
{

// The checksummed channels' running sum, kept by the trace (Base::SetTraceSum).
unsigned s_nTraceSum = ~0u;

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
    const unsigned nMagnitude = tick < 0 ? 0u - unsigned(tick) : unsigned(tick);
    if (tick < 0)
        pszPrefix[cch++] = u'-';
    const int cDigits = Base::PrintfDetail::CountDecimalDigits(nMagnitude);
    cch += cDigits;
    Base::PrintfDetail::WriteDecimalDigits(pszPrefix + cch, nMagnitude, cDigits);
    pszPrefix[cch++] = u' ';
    pszPrefix[cch] = 0;
    return cch;
}

// The prefix of one lead, made once a tick: every line of a tick carries the same.
struct STickPrefix
{
    const char16_t* pszLead;
    int tick = 0;
    int cch = -1;
    char16_t sz[32] = {};
};

STickPrefix s_syncPrefix{u""};
STickPrefix s_asyncPrefix{u"ASYNC "};

[[gnu::noinline]] void RemakeTickPrefix(STickPrefix& prefix)
{
    prefix.tick = ITimeLine::s_ticksNow;
    prefix.cch = FormatTickPrefix(prefix.sz, prefix.pszLead, prefix.tick);
}

int CurrentTickPrefix(STickPrefix& prefix)
{
    if (prefix.cch < 0 || prefix.tick != ITimeLine::s_ticksNow)
        RemakeTickPrefix(prefix);
    return prefix.cch;
}

// Copies the cch units of a tick prefix to the line's start: up to 16 units (the asynchronous
// lead's "ASYNC " and the tick too) by moves of a fixed size, no call.
void CopyPrefix(char16_t* pTo, const char16_t* pFrom, int cch)
{
    if (cch > 0)
        Base::PrintfDetail::CopyRun(pTo, pFrom, cch);
}

// Lines keep at most 1022 characters with their tick: the text of formatting "<lead>%d %s" into
// 1022 characters.
constexpr int c_cchMaxLine = c_cchHookBuffer - 2;

// "<tick> " in front of the line, the line keeping what fits behind it: the checksummed channels'
// lead. Their lines are summed by the trace (Base::SetTraceSum), before the lead goes in front, so
// the sum does not depend on where a line is written.
int PutTickLead(STickPrefix& prefix, int& cch, char16_t* pszLeadEnd)
{
    const int cchText = cch < 0 ? 0 : (cch < c_cchHookBuffer - 1 ? cch : c_cchHookBuffer - 1);
    const int cchPrefix = CurrentTickPrefix(prefix);
    cch = cchText < c_cchMaxLine - cchPrefix ? cchText : c_cchMaxLine - cchPrefix;
    CopyPrefix(pszLeadEnd - cchPrefix, prefix.sz, cchPrefix);
    return cchPrefix;
}

int SyncTraceLead(const char16_t*, int& cch, char16_t* pszLeadEnd)
{
    return PutTickLead(s_syncPrefix, cch, pszLeadEnd);
}

// The asynchronous channel's lead: "ASYNC <tick> ", not summed.
int AsyncTraceLead(const char16_t*, int& cch, char16_t* pszLeadEnd)
{
    return PutTickLead(s_asyncPrefix, cch, pszLeadEnd);
}

// A lead put in front of the line in place, for callers that hand a line without room before it:
// the text moves up behind the lead. The line is terminated after its new length.
bool PutLeadInPlace(Base::PFN_LEAD_TRACE_HANDLER pfnLead, char16_t* pszText, int& cch)
{
    char16_t szLead[Base::c_cchTraceLead];
    const int cchLead = pfnLead(pszText, cch, szLead + Base::c_cchTraceLead);
    std::memmove(pszText + cchLead, pszText, size_t(cch) * sizeof(char16_t));
    std::memcpy(pszText, szLead + Base::c_cchTraceLead - cchLead, size_t(cchLead) * sizeof(char16_t));
    cch += cchLead;
    pszText[cch] = 0;
    return false;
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
    // At most the buffer's 1024 units are summed, as the trace sums the lines it hands on.
    s_nTraceSum += Base::SumTraceUnits(pszText, cch < 0 ? 0 : (cch < c_cchHookBuffer ? cch : c_cchHookBuffer));
    return PutLeadInPlace(SyncTraceLead, pszText, cch);
}

bool AsyncTraceHook(char16_t* pszText, int& cch)
{
    return PutLeadInPlace(AsyncTraceLead, pszText, cch);
}

void InstallTraceHooks()
{
    // The lead goes in front of the line where the trace keeps room for it: the text is not moved.
    Base::SetLeadTraceHandler(c_nSyncChannel, SyncTraceLead);
    Base::SetLeadTraceHandler(c_nWorkerChannel, SyncTraceLead);
    Base::SetLeadTraceHandler(c_nAsyncChannel, AsyncTraceLead);
    Base::SetTraceSum(c_nSyncChannel, &s_nTraceSum);
    Base::SetTraceSum(c_nWorkerChannel, &s_nTraceSum);
}

void RemoveTraceHooks()
{
    Base::SetLeadTraceHandler(c_nSyncChannel, nullptr);
    Base::SetLeadTraceHandler(c_nWorkerChannel, nullptr);
    Base::SetLeadTraceHandler(c_nAsyncChannel, nullptr);
    Base::SetTraceSum(c_nSyncChannel, nullptr);
    Base::SetTraceSum(c_nWorkerChannel, nullptr);
}

int GetTraceSum()
{
    return int(s_nTraceSum);
}

void SetTraceSum(int nSum)
{
    s_nTraceSum = unsigned(nSum);
}

} // namespace GameCRC

} // namespace Game
