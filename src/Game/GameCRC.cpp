#include "Game/GameCRC.h"

#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Processor.h"
#include "outside/Base/Trace.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define GAME_CRC_WIDE_UNITS 1
#endif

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

#if defined(GAME_CRC_WIDE_UNITS)
// Whether the processor sums sixteen units at a step; asked once, as the library loads, so that a
// line asks no guard.
const bool s_bWideUnits = Base::HasAvx2();

bool HasWideUnits()
{
    return s_bWideUnits;
}

// The sixteen units added to the eight 32-bit sums, each zero-extended: no constant to make, and
// the sums are the units' own (no flip to take back).
[[gnu::target("avx2")]] __m256i AddWideGroup(__m256i vSum, __m256i vUnits)
{
    const __m256i vZero = _mm256_setzero_si256();
    return _mm256_add_epi32(vSum, _mm256_add_epi32(_mm256_unpacklo_epi16(vUnits, vZero),
                                                   _mm256_unpackhi_epi16(vUnits, vZero)));
}

// SumUnits below for lines of at least 16 units, sixteen units a group: whole groups from the
// start, then the 16 units that end the line with the lanes already summed cleared, so that no
// unit past the line's end is read. The same sum as one by one: a lane adds two units a group, at
// most 130 of a 1024-unit line, so none wraps before the lanes are added.
[[gnu::target("avx2")]] unsigned SumWideUnits(const char16_t* pch, int cch)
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
        vSum = AddWideGroup(vSum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i)));
        vSum = AddWideGroup(vSum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i + 16)));
    }
    if (i + 16 <= cch)
    {
        vSum = AddWideGroup(vSum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i)));
        i += 16;
    }
    const int cchUnsummed = cch - i;
    if (cchUnsummed > 0)
    {
        // A cleared lane adds nothing.
        const __m256i vLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + cch - 16));
        const __m256i vMask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s_anMasks + cchUnsummed));
        vSum = AddWideGroup(vSum, _mm256_and_si256(vLast, vMask));
    }
    __m128i vHalves = _mm_add_epi32(_mm256_castsi256_si128(vSum), _mm256_extracti128_si256(vSum, 1));
    vHalves = _mm_add_epi32(vHalves, _mm_shuffle_epi32(vHalves, 0x4E));
    vHalves = _mm_add_epi32(vHalves, _mm_shuffle_epi32(vHalves, 0xB1));
    return unsigned(_mm_cvtsi128_si32(vHalves));
}
#endif

// The sum of the units, modulo 2^32 as one by one; eight or sixteen at a time where the machine
// can.
unsigned SumUnits(const char16_t* pch, int cch)
{
#if defined(GAME_CRC_WIDE_UNITS)
    if (cch >= 16 && HasWideUnits())
        return SumWideUnits(pch, cch);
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

// Copies the cch units of a tick prefix to the line's start. Below ten million ticks the prefix is
// 4 to 8 units, and the asynchronous one ("ASYNC " in front) 10 to 14: two moves of four or of
// eight that overlap in the middle, no call.
void CopyPrefix(char16_t* pTo, const char16_t* pFrom, int cch)
{
    if (cch >= 4 && cch <= 8)
    {
        std::memcpy(pTo, pFrom, 4 * sizeof(char16_t));
        std::memcpy(pTo + cch - 4, pFrom + cch - 4, 4 * sizeof(char16_t));
    }
    else if (cch > 8 && cch <= 16)
    {
        std::memcpy(pTo, pFrom, 8 * sizeof(char16_t));
        std::memcpy(pTo + cch - 8, pFrom + cch - 8, 8 * sizeof(char16_t));
    }
    else
        std::memcpy(pTo, pFrom, size_t(cch) * sizeof(char16_t));
}

// Lines keep at most 1022 characters with their tick: the text of formatting "<lead>%d %s" into
// 1022 characters.
constexpr int c_cchMaxLine = c_cchHookBuffer - 2;

// The checksummed channels' lead: sums the line (at most the buffer's 1024 units) before the tick
// goes in front, so the sum does not depend on where a line is written, then writes the tick
// before it; the line keeps what fits behind the tick.
int SyncTraceLead(const char16_t* pszText, int& cch, char16_t* pszLeadEnd)
{
    const int cchSum = cch < 0 ? 0 : (cch < c_cchHookBuffer ? cch : c_cchHookBuffer);
    s_nTraceSum = int(unsigned(s_nTraceSum) + SumUnits(pszText, cchSum));
    const int cchPrefix = CurrentTickPrefix(s_syncPrefix);
    cch = cchSum < c_cchMaxLine - cchPrefix ? cchSum : c_cchMaxLine - cchPrefix;
    CopyPrefix(pszLeadEnd - cchPrefix, s_syncPrefix.sz, cchPrefix);
    return cchPrefix;
}

// The asynchronous channel's lead: "ASYNC <tick> ", not summed.
int AsyncTraceLead(const char16_t*, int& cch, char16_t* pszLeadEnd)
{
    const int cchText = cch < 0 ? 0 : (cch < c_cchHookBuffer - 1 ? cch : c_cchHookBuffer - 1);
    const int cchPrefix = CurrentTickPrefix(s_asyncPrefix);
    cch = cchText < c_cchMaxLine - cchPrefix ? cchText : c_cchMaxLine - cchPrefix;
    CopyPrefix(pszLeadEnd - cchPrefix, s_asyncPrefix.sz, cchPrefix);
    return cchPrefix;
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
}

void RemoveTraceHooks()
{
    Base::SetLeadTraceHandler(c_nSyncChannel, nullptr);
    Base::SetLeadTraceHandler(c_nWorkerChannel, nullptr);
    Base::SetLeadTraceHandler(c_nAsyncChannel, nullptr);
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
