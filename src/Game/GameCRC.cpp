#include "Game/GameCRC.h"

#include "GameBase/TimeLine.h"
#include "base/Stream.h"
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

// The sum of the units, modulo 2^32 as one by one; eight at a time where the machine has SSE2.
unsigned SumUnits(const char16_t* pch, int cch)
{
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

#if defined(GAME_CRC_WIDE_UNITS)
// Whether the processor sums sixteen units at a step; asked once, as the library loads, so that a
// line asks no guard.
const bool s_bWideUnits = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

bool HasWideUnits()
{
    return s_bWideUnits;
}

// SumAndShiftUnits below for lines of at least 16 units, sixteen units a group: the same pass with
// groups twice as wide, so the same sum and the same moved line.
[[gnu::target("avx2")]] unsigned SumAndShiftWideUnits(char16_t* pch, int cch, int cchShift)
{
    alignas(32) static const uint16_t s_anMasks[32] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                       0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const __m256i vFlip = _mm256_set1_epi16(short(0x8000));
    const __m256i vOnes = _mm256_set1_epi16(1);
    const int cchLow = cch % 16;
    const __m256i vLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch));
    const __m256i vLowMask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s_anMasks + 16 - cchLow));
    __m256i vSum = _mm256_madd_epi16(_mm256_and_si256(_mm256_xor_si256(vLow, vFlip), vLowMask), vOnes);
    int i = cch;
    for (; i >= 32; i -= 32)
    {
        const __m256i vHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i - 16));
        const __m256i vNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i - 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pch + i - 16 + cchShift), vHigh);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pch + i - 32 + cchShift), vNext);
        vSum = _mm256_add_epi32(vSum, _mm256_madd_epi16(_mm256_xor_si256(vHigh, vFlip), vOnes));
        vSum = _mm256_add_epi32(vSum, _mm256_madd_epi16(_mm256_xor_si256(vNext, vFlip), vOnes));
    }
    if (i >= 16)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i - 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pch + i - 16 + cchShift), v);
        vSum = _mm256_add_epi32(vSum, _mm256_madd_epi16(_mm256_xor_si256(v, vFlip), vOnes));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pch + cchShift), vLow);
    const __m128i vHalves = _mm_add_epi32(_mm256_castsi256_si128(vSum), _mm256_extracti128_si256(vSum, 1));
    return SumOfGroups(vHalves, cch);
}
#endif

// Sums the first cch units and moves them up by cchShift places in the same pass.
// Returns the sum as SumUnits gives it. Groups of eight go from the top down, so that no unit is
// overwritten before it is read; the first group is read before any is written, and sums only
// the units below the lowest whole group, so no unit past the line's end is read.
unsigned SumAndShiftUnits(char16_t* pch, int cch, int cchShift)
{
    unsigned nSum = 0;
    int i = cch;
#if defined(GAME_CRC_WIDE_UNITS)
    if (cch >= 16 && HasWideUnits())
        return SumAndShiftWideUnits(pch, cch, cchShift);
#endif
#if defined(__SSE2__)
    if (cch >= 8)
    {
        // Lanes below the remainder kept, the others cleared.
        alignas(16) static const uint16_t s_anMasks[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        const int cchLow = cch % 8;
        const __m128i vLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pch));
        const __m128i vLowMask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_anMasks + 8 - cchLow));
        __m128i vSum = _mm_madd_epi16(_mm_and_si128(_mm_xor_si128(vLow, _mm_set1_epi16(short(0x8000))), vLowMask),
                                      _mm_set1_epi16(1));
        // Two groups a step: half the loop's own instructions.
        for (; i >= 16; i -= 16)
        {
            const __m128i vHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pch + i - 8));
            const __m128i vNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pch + i - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pch + i - 8 + cchShift), vHigh);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pch + i - 16 + cchShift), vNext);
            vSum = SumFlippedGroup(SumFlippedGroup(vSum, vHigh), vNext);
        }
        if (i >= 8)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pch + i - 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pch + i - 8 + cchShift), v);
            vSum = SumFlippedGroup(vSum, v);
            i -= 8;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pch + cchShift), vLow);
        return SumOfGroups(vSum, cch);
    }
#endif
    for (; i > 0; --i)
    {
        nSum += pch[i - 1];
        pch[i - 1 + cchShift] = pch[i - 1];
    }
    return nSum;
}

// Copies the cch units of a tick prefix to the line's start. Below ten million ticks the prefix is
// 4 to 8 units: two moves of four that overlap in the middle, no call.
void CopyPrefix(char16_t* pTo, const char16_t* pFrom, int cch)
{
    if (cch >= 4 && cch <= 8)
    {
        std::memcpy(pTo, pFrom, 4 * sizeof(char16_t));
        std::memcpy(pTo + cch - 4, pFrom + cch - 4, 4 * sizeof(char16_t));
    }
    else
        std::memcpy(pTo, pFrom, size_t(cch) * sizeof(char16_t));
}

// Puts the tick (with its lead) in front of the line of cchText characters, in place: the same
// text as formatting "<lead>%d %s" into 1022 characters, without formatting the line again.
// Returns the new line's length.
constexpr int c_cchMaxLine = c_cchHookBuffer - 2;

int PrefixLine(char16_t* pszText, int cchText, STickPrefix& prefix)
{
    const int cchPrefix = CurrentTickPrefix(prefix);
    const char16_t* szPrefix = prefix.sz;
    int cchTotal = cchPrefix + cchText < c_cchMaxLine ? cchPrefix + cchText : c_cchMaxLine;
    std::memmove(pszText + cchPrefix, pszText, size_t(cchTotal - cchPrefix) * sizeof(char16_t));
    CopyPrefix(pszText, szPrefix, cchPrefix);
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
    // At most the buffer's 1024 units are summed; the line keeps at most 1022 of them with the
    // tick. The units it keeps move behind the tick as they are summed, the rest are summed where
    // they lie: the same line as PrefixLine makes.
    const int cchSum = cch < 0 ? 0 : (cch < c_cchHookBuffer ? cch : c_cchHookBuffer);
    const int cchPrefix = CurrentTickPrefix(s_syncPrefix);
    const int cchKept = cchSum < c_cchMaxLine - cchPrefix ? cchSum : c_cchMaxLine - cchPrefix;
    // The units cut off first (only the longest lines have any): the shift writes over them.
    const unsigned nCutSum = cchSum > cchKept ? SumUnits(pszText + cchKept, cchSum - cchKept) : 0u;
    s_nTraceSum = int(unsigned(s_nTraceSum) + nCutSum + SumAndShiftUnits(pszText, cchKept, cchPrefix));
    CopyPrefix(pszText, s_syncPrefix.sz, cchPrefix);
    cch = cchPrefix + cchKept;
    pszText[cch] = 0;
    return false;
}

bool AsyncTraceHook(char16_t* pszText, int& cch)
{
    const int cchText = cch < 0 ? 0 : (cch < c_cchHookBuffer - 1 ? cch : c_cchHookBuffer - 1);
    cch = PrefixLine(pszText, cchText, s_asyncPrefix);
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
