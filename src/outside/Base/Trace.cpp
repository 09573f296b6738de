#include "outside/Base/Trace.h"

#include "base/Buffer.h"
#include "outside/Base/Printf.h"
#include "outside/Base/Processor.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define BASE_TRACE_WIDE_UNITS 1
#endif

namespace Base
{

namespace
{

PFN_TRACE_OUTPUT s_pfnOutput = nullptr;
PFN_PRE_TRACE_HANDLER s_apfnPreTrace[c_cTraceChannels] = {};
PFN_LEAD_TRACE_HANDLER s_apfnLeadTrace[c_cTraceChannels] = {};
unsigned* s_apnSum[c_cTraceChannels] = {};
CRecycleBuffer* s_pMemoryLog = nullptr;

// Recursive (an output or a handler may trace in turn), and cheap when one thread traces, as the
// game nearly always does: taking it free is one compare-and-swap. A thread that finds it held
// yields until it is free; lines are short, so another thread waits little.
class CTraceLock
{
public:
    void lock()
    {
        const std::thread::id idSelf = std::this_thread::get_id();
        if (m_idOwner.load(std::memory_order_relaxed) == idSelf)
        {
            ++m_cDepth;
            return;
        }
        std::thread::id idFree;
        while (!m_idOwner.compare_exchange_weak(idFree, idSelf, std::memory_order_acquire, std::memory_order_relaxed))
        {
            idFree = std::thread::id();
            std::this_thread::yield();
        }
        m_cDepth = 1;
    }
    void unlock()
    {
        if (--m_cDepth == 0)
            m_idOwner.store(std::thread::id(), std::memory_order_release);
    }

private:
    std::atomic<std::thread::id> m_idOwner{};
    int m_cDepth = 0;
};

CTraceLock s_lock;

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

namespace
{

// Whether anything of the channel's own sees its lines: a handler or a sum.
void UpdateHandled(int nChannel)
{
    g_trace.SetHandled(nChannel, s_apfnPreTrace[nChannel] != nullptr || s_apfnLeadTrace[nChannel] != nullptr ||
                                     s_apnSum[nChannel] != nullptr);
}

} // namespace

PFN_TRACE_OUTPUT SetTraceOutput(PFN_TRACE_OUTPUT pfnOutput)
{
    std::lock_guard<CTraceLock> lock(s_lock);
    PFN_TRACE_OUTPUT pfnOld = s_pfnOutput;
    s_pfnOutput = pfnOutput;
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
    UpdateHandled(nChannel);
    return pfnOld;
}

PFN_LEAD_TRACE_HANDLER SetLeadTraceHandler(int nChannel, PFN_LEAD_TRACE_HANDLER pfnHandler)
{
    if (unsigned(nChannel) >= unsigned(c_cTraceChannels))
        return nullptr;
    std::lock_guard<CTraceLock> lock(s_lock);
    PFN_LEAD_TRACE_HANDLER pfnOld = s_apfnLeadTrace[nChannel];
    s_apfnLeadTrace[nChannel] = pfnHandler;
    s_apfnPreTrace[nChannel] = nullptr;
    UpdateHandled(nChannel);
    return pfnOld;
}

void SetTraceSum(int nChannel, unsigned* pnSum)
{
    if (unsigned(nChannel) >= unsigned(c_cTraceChannels))
        return;
    std::lock_guard<CTraceLock> lock(s_lock);
    s_apnSum[nChannel] = pnSum;
    UpdateHandled(nChannel);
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

#if defined(__SSE2__)
// Each unit with its top bit flipped is itself less 32768 as a signed number, so the signed pair
// sums of those (one instruction) add up to the sum less 32768 for each unit summed so.
__m128i SumFlippedGroup(__m128i vSum, __m128i vUnits)
{
    const __m128i vFlip = _mm_set1_epi16(short(0x8000));
    const __m128i vOnes = _mm_set1_epi16(1);
    return _mm_add_epi32(vSum, _mm_madd_epi16(_mm_xor_si128(vUnits, vFlip), vOnes));
}

// The sum of the flipped groups' units, given cGroupUnits of them: the four lanes added in the
// register, each pair of halves at a step.
unsigned SumOfGroups(__m128i vSum, int cGroupUnits)
{
    vSum = _mm_add_epi32(vSum, _mm_shuffle_epi32(vSum, 0x4E));
    vSum = _mm_add_epi32(vSum, _mm_shuffle_epi32(vSum, 0xB1));
    return unsigned(_mm_cvtsi128_si32(vSum)) + unsigned(cGroupUnits) * 32768u;
}
#endif

#if defined(BASE_TRACE_WIDE_UNITS)
// Whether the processor sums sixteen units at a step; asked once, as the library loads, so that a
// line asks no guard.
const bool s_bWideUnits = HasAvx2();

// SumFlippedGroup of sixteen units.
[[gnu::target("avx2")]] __m256i SumFlippedWideGroup(__m256i vSum, __m256i vUnits)
{
    const __m256i vFlip = _mm256_set1_epi16(short(0x8000));
    const __m256i vOnes = _mm256_set1_epi16(1);
    return _mm256_add_epi32(vSum, _mm256_madd_epi16(_mm256_xor_si256(vUnits, vFlip), vOnes));
}

// The sixteen units i units into pFrom, also written i units into pTo when there is a copy to make.
template <bool c_bCopy>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ReadWideGroup(char16_t* pTo, const char16_t* pFrom, int i)
{
    const __m256i vUnits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pFrom + i));
    if constexpr (c_bCopy)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pTo + i), vUnits);
    return vUnits;
}

// SumTraceUnits of lines of at least 16 units, sixteen units a group, and the copy of the units
// to pTo in the same pass when c_bCopy: whole groups from the start, then the 16 units that end
// the line with the lanes already summed cleared, so that no unit past the line's end is read
// (the copy writes those 16 again, the same units). The same sum as one by one.
template <bool c_bCopy>
[[gnu::target("avx2")]] unsigned SumWideUnits(char16_t* pTo, const char16_t* pFrom, int cch)
{
    // From the cleared half into the kept one: the last r lanes kept when read r units in.
    alignas(32) static const uint16_t s_anMasks[32] = {0,      0,      0,      0,      0,      0,      0,      0,
                                                       0,      0,      0,      0,      0,      0,      0,      0,
                                                       0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                       0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    __m256i vSum = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= cch; i += 32)
    {
        vSum = SumFlippedWideGroup(vSum, ReadWideGroup<c_bCopy>(pTo, pFrom, i));
        vSum = SumFlippedWideGroup(vSum, ReadWideGroup<c_bCopy>(pTo, pFrom, i + 16));
    }
    if (i + 16 <= cch)
    {
        vSum = SumFlippedWideGroup(vSum, ReadWideGroup<c_bCopy>(pTo, pFrom, i));
        i += 16;
    }
    const int cchUnsummed = cch - i;
    if (cchUnsummed > 0)
    {
        // A cleared lane adds nothing, where a summed one adds its unit less 32768: the lanes
        // cleared are taken back from the count given below.
        const __m256i vLast = ReadWideGroup<c_bCopy>(pTo, pFrom, cch - 16);
        const __m256i vMask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s_anMasks + cchUnsummed));
        const __m256i vFlipped = _mm256_xor_si256(vLast, _mm256_set1_epi16(short(0x8000)));
        vSum = _mm256_add_epi32(vSum, _mm256_madd_epi16(_mm256_and_si256(vFlipped, vMask), _mm256_set1_epi16(1)));
    }
    const __m128i vHalves = _mm_add_epi32(_mm256_castsi256_si128(vSum), _mm256_extracti128_si256(vSum, 1));
    return SumOfGroups(vHalves, cch);
}
#endif

#ifndef NDEBUG
// The sum of the units one by one, as debug builds check the wide sums against.
unsigned SumUnitsOneByOne(const char16_t* pch, int cch)
{
    unsigned nSum = 0;
    for (int i = 0; i < cch; ++i)
        nSum += pch[i];
    return nSum;
}
#endif

// Copies the cch units of a line to pTo and returns their sum, in one pass where the processor
// sums sixteen units at a step.
unsigned CopyAndSumUnits(char16_t* pTo, const char16_t* pFrom, int cch)
{
    unsigned nSum;
#if defined(BASE_TRACE_WIDE_UNITS)
    if (cch >= 16 && s_bWideUnits)
        nSum = SumWideUnits<true>(pTo, pFrom, cch);
    else
#endif
    {
        nSum = SumTraceUnits(pFrom, cch);
        if (cch > 0)
            PrintfDetail::CopyRun(pTo, pFrom, cch);
    }
#ifndef NDEBUG
    BASE_ASSERT(nSum == SumUnitsOneByOne(pFrom, cch) && std::memcmp(pTo, pFrom, size_t(cch) * sizeof(char16_t)) == 0);
#endif
    return nSum;
}

// Hands an admitted line, terminated after cch characters in a buffer of c_cchTraceBuffer units
// with c_cchTraceLead units of room before it, to its channel's handler, the in-memory log and
// the output.
void EmitLine(int nLevel, int nChannel, char16_t* sz, int cch)
{
    std::lock_guard<CTraceLock> lock(s_lock);
    char16_t* pszLine = sz;
    // The text as traced, which a sum reads: a lead goes before it and may cut its end.
    const int cchText = cch;
    int cchLead = 0;
    unsigned* const pnSum = s_apnSum[nChannel];
    // Whether the sum is still to be made: where the whole text goes to the memory log after its
    // lead, it is summed as it is copied.
    bool bSum = pnSum != nullptr;
    if (PFN_LEAD_TRACE_HANDLER pfnLead = s_apfnLeadTrace[nChannel])
    {
        cchLead = pfnLead(sz, cch, sz);
        BASE_ASSERT(cchLead >= 0 && cchLead <= c_cchTraceLead && cch >= 0 && cchLead + cch <= c_cchTraceMax);
        pszLine = sz - cchLead;
        cch += cchLead;
    }
    else if (PFN_PRE_TRACE_HANDLER pfnHandler = s_apfnPreTrace[nChannel])
    {
        if (bSum)
            *pnSum += SumTraceUnits(sz, cchText);
        bSum = false;
        if (pfnHandler(sz, cch))
            return;
        // The handler hands back the rewritten line's length; it stays inside the buffer.
        cch = cch < 0 ? 0 : (cch > c_cchTraceMax ? c_cchTraceMax : cch);
        sz[cch] = 0;
    }
    if (s_pMemoryLog != nullptr)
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
        else if (bSum && cch == cchLead + cchText)
        {
            if (char* pTo = s_pMemoryLog->TakeRoom(cb))
            {
                char16_t* const pchTo = reinterpret_cast<char16_t*>(pTo);
                if (cchLead > 0)
                    PrintfDetail::CopyRun(pchTo, pszLine, cchLead);
                *pnSum += CopyAndSumUnits(pchTo + cchLead, sz, cchText);
                bSum = false;
                cb = 0; // copied
            }
        }
        if (cb > 0)
            s_pMemoryLog->PutBytes(p, cb);
        // The next lines go where this one ended: that memory is asked for ahead, so that their
        // copies find it in the cache (stores that miss would hold up the next line's lock).
        const char* pNext = s_pMemoryLog->Peek();
        __builtin_prefetch(pNext + 64, 1);
        __builtin_prefetch(pNext + 128, 1);
        __builtin_prefetch(pNext + 192, 1);
    }
    if (bSum)
        *pnSum += SumTraceUnits(sz, cchText);
    if (s_pfnOutput != nullptr)
    {
        pszLine[cch] = 0;
        s_pfnOutput(nLevel, nChannel, pszLine);
    }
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

unsigned SumTraceUnits(const char16_t* pch, int cch)
{
#if defined(BASE_TRACE_WIDE_UNITS)
    if (cch >= 16 && s_bWideUnits)
        return SumWideUnits<false>(nullptr, pch, cch);
#endif
    unsigned nSum = 0;
    int i = 0;
#if defined(__SSE2__)
    __m128i vSum = _mm_setzero_si128();
    for (; i + 8 <= cch; i += 8)
        vSum = SumFlippedGroup(vSum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pch + i)));
    if (i + 4 <= cch)
    {
        // Four more: the upper half of the register is zero, and the flip turns each of those
        // four zeros into less 32768 as well, given back below.
        vSum = SumFlippedGroup(vSum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pch + i)));
        i += 4;
        nSum += 4u * 32768u;
    }
    nSum += SumOfGroups(vSum, i);
#endif
    for (; i < cch; ++i)
        nSum += pch[i];
    return nSum;
}

void TraceNoFormat(int nLevel, int nChannel, const char16_t* pszText)
{
    if (!g_trace.IsWanted(nLevel, nChannel) || pszText == nullptr)
        return;
    SLineBuffer line;
    const int cch = LineLength(pszText);
    std::memcpy(line.sz, pszText, size_t(cch) * sizeof(char16_t));
    line.sz[cch] = 0;
    EmitLine(nLevel, nChannel, line.sz, cch);
}

// Formatted straight into the buffer the handlers see, without a second copy.
void TraceFuncV(int nLevel, int nChannel, const char16_t* pszFormat, va_list args)
{
    if (!g_trace.IsWanted(nLevel, nChannel))
        return;
    SLineBuffer line;
    const int cch = VSNWidePrintfLength(line.sz, c_cchTraceMax, pszFormat, args);
    line.sz[cch] = 0;
    EmitLine(nLevel, nChannel, line.sz, cch);
}

void TraceText(int nLevel, int nChannel, CTextBuffer& text)
{
    static_assert(CTextBuffer::c_cchCapacity + 1 == c_cchTraceBuffer, "the text's buffer is the handlers' buffer");
    if (!g_trace.IsWanted(nLevel, nChannel))
        return;
    EmitLine(nLevel, nChannel, text.GetBuffer(), text.Length());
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
    EmitLine(nLevel, nChannel, line.sz, i);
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
