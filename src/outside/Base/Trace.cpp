#include "outside/Base/Trace.h"

#include "base/Buffer.h"
#include "outside/Base/Printf.h"
#include "outside/Base/Processor.h"
#include "outside/Base/TraceSum.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace Base
{

namespace
{

PFN_TRACE_OUTPUT s_pfnOutput = nullptr;
PFN_PRE_TRACE_HANDLER s_apfnPreTrace[c_cTraceChannels] = {};
PFN_LEAD_TRACE_HANDLER s_apfnLeadTrace[c_cTraceChannels] = {};
const STraceSummedLead* s_apSummedLead[c_cTraceChannels] = {};
// The summed leads the lines take: each channel's while no output reads the lines (the output sees
// every line's own buffer, which the summed lead does not write), else none.
const STraceSummedLead* s_apSummedLeadInUse[c_cTraceChannels] = {};
CRecycleBuffer* s_pMemoryLog = nullptr;

// This thread's tag, told apart from every other live thread's: where the compiler has it, the
// thread pointer, read in one instruction without a call (every traced line asks for it).
inline const void* CurrentThreadTag()
{
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11 && (defined(__x86_64__) || defined(__aarch64__))
    return __builtin_thread_pointer();
#else
    thread_local char s_chTag;
    return &s_chTag;
#endif
}

// Recursive (an output or a handler may trace in turn), and cheap when one thread traces, as the
// game nearly always does: taking it free is one compare-and-swap. A thread that finds it held
// yields until it is free; lines are short, so another thread waits little.
class CTraceLock
{
public:
    void lock()
    {
        const void* const pSelf = CurrentThreadTag();
        if (m_pOwner.load(std::memory_order_relaxed) == pSelf)
        {
            ++m_cDepth;
            return;
        }
        const void* pFree = nullptr;
        if (!m_pOwner.compare_exchange_weak(pFree, pSelf, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            WaitAndTake(pSelf);
        m_cDepth = 1;
    }
    // Takes the lock where it is free, else (held by this thread or another) returns false at
    // once. Taken so, it is held once and given back by GiveBackTakenFree, with no calls between
    // that could take it again: its depth is not counted.
    bool TryTakeFree()
    {
        const void* pFree = nullptr;
        return m_pOwner.compare_exchange_strong(pFree, CurrentThreadTag(), std::memory_order_acquire,
                                                std::memory_order_relaxed);
    }
    void GiveBackTakenFree() { m_pOwner.store(nullptr, std::memory_order_release); }
    void unlock()
    {
        if (--m_cDepth == 0)
            m_pOwner.store(nullptr, std::memory_order_release);
    }

private:
    // Yields until the lock is free, then takes it: out of line, so that the lock's callers, which
    // nearly always find it free, make no call of their own and keep no registers for one.
    [[gnu::noinline]] [[gnu::cold]] void WaitAndTake(const void* pSelf)
    {
        const void* pFree = nullptr;
        while (!m_pOwner.compare_exchange_weak(pFree, pSelf, std::memory_order_acquire,
                                               std::memory_order_relaxed))
        {
            pFree = nullptr;
            std::this_thread::yield();
        }
    }

    std::atomic<const void*> m_pOwner{nullptr};
    int m_cDepth = 0;
};

CTraceLock s_lock;

// Holds s_lock for a scope. It names the lock rather than keeping a reference to it, which the
// compiler would keep on the stack across the handler's call of a traced line.
class CHeldTraceLock
{
public:
    CHeldTraceLock() { s_lock.lock(); }
    ~CHeldTraceLock() { s_lock.unlock(); }
    CHeldTraceLock(const CHeldTraceLock&) = delete;
    CHeldTraceLock& operator=(const CHeldTraceLock&) = delete;
};

// Sets the summed leads in use from those installed and the output, with the lock held.
void UpdateSummedLeadsInUse()
{
    for (int i = 0; i < c_cTraceChannels; ++i)
        s_apSummedLeadInUse[i] = s_pfnOutput == nullptr ? s_apSummedLead[i] : nullptr;
}

} // namespace

CTraceLevels g_trace;

CTraceLevels::CTraceLevels() : m_nOutOfRange(0), m_abHandled{}, m_bAnySink(false)
{
    SetAll(0);
}

void CTraceLevels::SetHandled(int nChannel, bool bHandled)
{
    if (unsigned(nChannel) < unsigned(c_cTraceChannels))
        m_abHandled[nChannel] = bHandled;
}

int& CTraceLevels::operator[](int nChannel)
{
    if (unsigned(nChannel) < unsigned(c_cTraceChannels))
        return m_anLevel[nChannel];
    // Writes to a channel that does not exist go nowhere.
    m_nOutOfRange = 0;
    return m_nOutOfRange;
}

int CTraceLevels::operator[](int nChannel) const
{
    return unsigned(nChannel) < unsigned(c_cTraceChannels) ? m_anLevel[nChannel] : 0;
}

void CTraceLevels::SetAll(int nLevel)
{
    for (int& n : m_anLevel)
        n = nLevel;
}

PFN_TRACE_OUTPUT SetTraceOutput(PFN_TRACE_OUTPUT pfnOutput)
{
    std::lock_guard<CTraceLock> lock(s_lock);
    PFN_TRACE_OUTPUT pfnOld = s_pfnOutput;
    s_pfnOutput = pfnOutput;
    UpdateSummedLeadsInUse();
    g_trace.SetAnySink(s_pfnOutput != nullptr || s_pMemoryLog != nullptr);
    return pfnOld;
}

PFN_PRE_TRACE_HANDLER SetPreTraceHandler(int nChannel, PFN_PRE_TRACE_HANDLER pfnHandler)
{
    if (unsigned(nChannel) >= unsigned(c_cTraceChannels))
        return nullptr;
    std::lock_guard<CTraceLock> lock(s_lock);
    PFN_PRE_TRACE_HANDLER pfnOld = s_apfnPreTrace[nChannel];
    s_apfnPreTrace[nChannel] = pfnHandler;
    s_apfnLeadTrace[nChannel] = nullptr;
    s_apSummedLead[nChannel] = nullptr;
    UpdateSummedLeadsInUse();
    g_trace.SetHandled(nChannel, pfnHandler != nullptr);
    return pfnOld;
}

PFN_LEAD_TRACE_HANDLER SetLeadTraceHandler(int nChannel, PFN_LEAD_TRACE_HANDLER pfnHandler, bool bReadsLine)
{
    if (unsigned(nChannel) >= unsigned(c_cTraceChannels))
        return nullptr;
    std::lock_guard<CTraceLock> lock(s_lock);
    PFN_LEAD_TRACE_HANDLER pfnOld = s_apfnLeadTrace[nChannel];
    s_apfnLeadTrace[nChannel] = pfnHandler;
    s_apfnPreTrace[nChannel] = nullptr;
    s_apSummedLead[nChannel] = nullptr;
    UpdateSummedLeadsInUse();
    g_trace.SetHandled(nChannel, pfnHandler != nullptr && bReadsLine);
    return pfnOld;
}

bool SetSummedLead(int nChannel, const STraceSummedLead* pLead)
{
#if defined(BASE_TRACE_WIDE_SUM)
    if (unsigned(nChannel) >= unsigned(c_cTraceChannels) || !HasAvx2())
        return false;
    std::lock_guard<CTraceLock> lock(s_lock);
    s_apSummedLead[nChannel] = s_apfnLeadTrace[nChannel] != nullptr ? pLead : nullptr;
    UpdateSummedLeadsInUse();
    return s_apSummedLead[nChannel] != nullptr;
#else
    (void)nChannel;
    (void)pLead;
    return false;
#endif
}

namespace
{

// A line's buffer: c_cchTraceLead units of room for a lead, then the line's c_cchTraceBuffer.
struct SLineBuffer
{
    char16_t ach[c_cchTraceLead + c_cchTraceBuffer];
    char16_t* const sz = ach + c_cchTraceLead;
};
static_assert(CTextBuffer::c_cchLead >= c_cchTraceLead, "a text has the lead's room before it");

// The memory log's next lines go where this one ended, at pNext: that memory is asked for ahead,
// so that their copies find it in the cache (stores that miss would hold up the next line's lock).
inline void PrefetchLogAhead(const char* pNext)
{
    __builtin_prefetch(pNext + 64, 1);
    __builtin_prefetch(pNext + 128, 1);
    __builtin_prefetch(pNext + 192, 1);
}

// A copy of the line into the memory log, where no handler wrote it: out of the lines' path, as
// the lead handlers write nearly every line there themselves.
[[gnu::noinline]] void LogLine(const char16_t* pszLine, int cch)
{
    // A line longer than the whole ring keeps its end, as the ring would after wrapping.
    int cb = cch * int(sizeof(char16_t));
    int cbRing = s_pMemoryLog->GetBlock().Size();
    const char* p = reinterpret_cast<const char*>(pszLine);
    if (cb > cbRing)
    {
        p += cb - cbRing;
        cb = cbRing;
    }
    s_pMemoryLog->PutBytes(p, cb);
    PrefetchLogAhead(s_pMemoryLog->Peek());
}

inline void OutputLine(int nLevel, int nChannel, char16_t* pszLine, int cch)
{
    if (s_pfnOutput != nullptr)
    {
        pszLine[cch] = 0;
        s_pfnOutput(nLevel, nChannel, pszLine);
    }
}

// Hands an admitted line, cch characters in a buffer of c_cchTraceBuffer units with
// c_cchTraceLead units of room before it (not necessarily terminated: a pre-trace handler and the
// output are handed it terminated), to its channel's handler, the in-memory log and the output,
// with the lock held.
[[gnu::always_inline]] inline void EmitHeldLine(int nLevel, int nChannel, char16_t* sz, int cch)
{
    char16_t* pszLine = sz;
    if (PFN_LEAD_TRACE_HANDLER pfnLead = s_apfnLeadTrace[nChannel])
    {
        // Where the log has a whole line's room as it stands, the lead handler writes the line
        // there as it leads it: the line is not read again to be copied. Else (no log, or the
        // ring's end near) the log takes the line below, wrapping as it would.
        char* const pLogRoom =
            s_pMemoryLog != nullptr ? s_pMemoryLog->GetRoom(c_cchTraceMax * int(sizeof(char16_t))) : nullptr;
        const int cchLead = pfnLead(sz, cch, sz, reinterpret_cast<char16_t*>(pLogRoom));
#ifndef NDEBUG
        // Two unsigned compares: a lead within its room, a line that fits behind it.
        BASE_ASSERT(unsigned(cchLead) <= unsigned(c_cchTraceLead) && unsigned(cch) <= unsigned(c_cchTraceMax - cchLead));
#endif
        pszLine = sz - cchLead;
        cch += cchLead;
        if (pLogRoom != nullptr)
        {
#ifndef NDEBUG
            BASE_ASSERT(std::memcmp(pLogRoom, pszLine, size_t(cch) * sizeof(char16_t)) == 0);
#endif
            char* const pLogEnd = pLogRoom + cch * int(sizeof(char16_t));
            PrefetchLogAhead(pLogEnd);
            s_pMemoryLog->CountWrittenTo(pLogEnd);
            OutputLine(nLevel, nChannel, pszLine, cch);
            return;
        }
    }
    else if (PFN_PRE_TRACE_HANDLER pfnHandler = s_apfnPreTrace[nChannel])
    {
        // The one reader of the line in its buffer that is handed a terminated line.
        sz[cch] = 0;
        if (pfnHandler(sz, cch))
            return;
        // The handler hands back the rewritten line's length; it stays inside the buffer.
        cch = cch < 0 ? 0 : (cch > c_cchTraceMax ? c_cchTraceMax : cch);
        sz[cch] = 0;
    }
    if (s_pMemoryLog != nullptr)
        LogLine(pszLine, cch);
    OutputLine(nLevel, nChannel, pszLine, cch);
}

// The lines the trace does not lead itself, with the lock taken: one copy serves them all.
[[gnu::noinline]] void EmitUnsummedLine(int nLevel, int nChannel, char16_t* sz, int cch)
{
    CHeldTraceLock lock;
    EmitHeldLine(nLevel, nChannel, sz, cch);
}

#if defined(BASE_TRACE_WIDE_SUM)
// A summed channel's common line (SetSummedLead), with the lock held: led and summed as its lead
// handler would, straight into the memory log. False, and nothing done, for the lines the handler
// leads, and for all the lines while an output reads them.
[[gnu::target("avx2")]] [[gnu::always_inline]] inline bool LeadSummedLine(int nChannel, const char16_t* sz,
                                                                          int cch)
{
    const STraceSummedLead* const pLead = s_apSummedLeadInUse[nChannel];
    char* const pLogRoom =
        s_pMemoryLog != nullptr ? s_pMemoryLog->GetRoom(c_cchTraceMax * int(sizeof(char16_t))) : nullptr;
    constexpr int c_cchGroup = 16;
    constexpr int c_cchRoom = STraceSummedLead::c_cchRoom;
    if (pLead == nullptr || pLogRoom == nullptr || *pLead->pnTickOfPrefix != *pLead->pnTickNow ||
        unsigned(cch - c_cchGroup) > unsigned(pLead->cchMaxLine - *pLead->pcchPrefix - c_cchGroup))
        return false;
    const int cchPrefix = *pLead->pcchPrefix;
    const char16_t* const pchPrefix = pLead->pchRoom + c_cchRoom - cchPrefix;
    char16_t* const pchLog = reinterpret_cast<char16_t*>(pLogRoom);
    // The prefix and the blanks after it, one wide move: the line, of a group at least, covers the blanks.
    static_assert(c_cchRoom * sizeof(char16_t) == sizeof(__m256i), "the prefix's room is one wide move");
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pchLog),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pchPrefix)));
    CopyAndAddWideLine(sz, pchLog + cchPrefix, cch, *pLead->panLaneSums, *pLead->pnSum);
#ifndef NDEBUG
    BASE_ASSERT(std::memcmp(pchLog, pchPrefix, size_t(cchPrefix) * sizeof(char16_t)) == 0 &&
                std::memcmp(pchLog + cchPrefix, sz, size_t(cch) * sizeof(char16_t)) == 0);
#endif
    char* const pLogEnd = pLogRoom + (cchPrefix + cch) * int(sizeof(char16_t));
    PrefetchLogAhead(pLogEnd);
    s_pMemoryLog->CountWrittenTo(pLogEnd);
    return true;
}

// A summed channel's line: a common one led here, the others by the channel's handler after the
// lock is let go (the common path then calls nothing and keeps no registers for a call). A line
// that finds the lock held, by another thread or by this one (a handler's line), goes the handler's
// way too, which takes the lock as it comes: the handler leads a common line as the trace would,
// and this path keeps no call of its own and no count of the lock's depth.
[[gnu::target("avx2")]] [[gnu::noinline]] void EmitSummedLine(int nLevel, int nChannel, char16_t* sz, int cch)
{
    if (s_lock.TryTakeFree())
    {
        const bool bLed = LeadSummedLine(nChannel, sz, cch);
        s_lock.GiveBackTakenFree();
        if (bLed)
            return;
    }
    EmitUnsummedLine(nLevel, nChannel, sz, cch);
}
#endif

// A line to its emitter, chosen before either saves anything: a jump to each.
[[gnu::always_inline]] inline void EmitAnyLine(int nLevel, int nChannel, char16_t* sz, int cch)
{
#if defined(BASE_TRACE_WIDE_SUM)
    // Asked again under the lock, where a summed lead may have gone.
    if (s_apSummedLeadInUse[nChannel] != nullptr)
    {
        EmitSummedLine(nLevel, nChannel, sz, cch);
        return;
    }
#endif
    EmitUnsummedLine(nLevel, nChannel, sz, cch);
}

// The line's length up to its first terminator, at most c_cchTraceMax.
int LineLength(const char16_t* psz)
{
    int cch = 0;
    while (cch < c_cchTraceMax && psz[cch] != 0)
        ++cch;
    return cch;
}

} // namespace

void TraceNoFormat(int nLevel, int nChannel, const char16_t* pszText)
{
    if (!g_trace.IsWanted(nLevel, nChannel) || pszText == nullptr)
        return;
    SLineBuffer line;
    const int cch = LineLength(pszText);
    std::memcpy(line.sz, pszText, size_t(cch) * sizeof(char16_t));
    line.sz[cch] = 0;
    EmitAnyLine(nLevel, nChannel, line.sz, cch);
}

// Formatted straight into the buffer the handlers see, without a second copy.
void TraceFuncV(int nLevel, int nChannel, const char16_t* pszFormat, va_list args)
{
    if (!g_trace.IsWanted(nLevel, nChannel))
        return;
    SLineBuffer line;
    const int cch = VSNWidePrintfLength(line.sz, c_cchTraceMax, pszFormat, args);
    line.sz[cch] = 0;
    EmitAnyLine(nLevel, nChannel, line.sz, cch);
}

void TraceText(int nLevel, int nChannel, CTextBuffer& text)
{
    static_assert(CTextBuffer::c_cchCapacity + 1 == c_cchTraceBuffer, "the text's buffer is the handlers' buffer");
    if (g_trace.IsWanted(nLevel, nChannel))
        TraceWantedText(nLevel, nChannel, text);
}

void TraceWantedText(int nLevel, int nChannel, CTextBuffer& text)
{
    // A wanted line's channel is one of the channels (IsWanted asks), so it is not asked again.
#ifndef NDEBUG
    BASE_ASSERT(unsigned(nChannel) < unsigned(c_cTraceChannels));
#endif
    EmitAnyLine(nLevel, nChannel, text.GetBuffer(), text.Length());
}

void TraceFuncV(int nLevel, int nChannel, const char* pszFormat, va_list args)
{
    if (!g_trace.IsWanted(nLevel, nChannel))
        return;
    char szNarrow[c_cchTraceBuffer];
    VSNPrintf(szNarrow, c_cchTraceMax, pszFormat, args);
    // Narrow trace text is plain ASCII in practice; each byte becomes one character.
    SLineBuffer line;
    int i = 0;
    for (; szNarrow[i] != 0; ++i)
        line.sz[i] = char16_t(static_cast<unsigned char>(szNarrow[i]));
    line.sz[i] = 0;
    EmitAnyLine(nLevel, nChannel, line.sz, i);
}

void TraceFunc(int nLevel, int nChannel, const char16_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    TraceFuncV(nLevel, nChannel, pszFormat, args);
    va_end(args);
}

void TraceFunc(int nLevel, int nChannel, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    TraceFuncV(nLevel, nChannel, pszFormat, args);
    va_end(args);
}

void TurnOffAllTrace()
{
    g_trace.SetAll(0);
}

void EnableLoggingToMemory(int cbSize)
{
    std::lock_guard<CTraceLock> lock(s_lock);
    delete s_pMemoryLog;
    s_pMemoryLog = nullptr;
    // Whole characters only, so the ring never splits one.
    cbSize &= ~1;
    if (cbSize > 0)
        s_pMemoryLog = new CRecycleBuffer(cbSize, false);
    g_trace.SetAnySink(s_pfnOutput != nullptr || s_pMemoryLog != nullptr);
}

void DisableLoggingToMemory()
{
    std::lock_guard<CTraceLock> lock(s_lock);
    delete s_pMemoryLog;
    s_pMemoryLog = nullptr;
    g_trace.SetAnySink(s_pfnOutput != nullptr);
}

CRecycleBuffer* GetMemoryLogData()
{
    return s_pMemoryLog;
}

} // namespace Base
