// The wide sum of a checksummed line's units, sixteen at a step where the processor has the 256-bit
// steps: shared by the trace, which leads and sums the common lines of a summed channel itself
// (SetSummedLead), and the channel's lead handler, which leads the others.
//
// Each unit with its top bit flipped is itself less 32768 as a signed number, so the signed pair
// sums of those (one instruction for sixteen units) add up, in eight 32-bit lanes, to the units'
// sum less 32768 for each unit summed so; the caller gives those back.
#pragma once

#include "outside/Base/Assert.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#define BASE_TRACE_WIDE_SUM 1
#endif

namespace Base
{

// The lanes' total, modulo 2^32.
inline unsigned SumOfLanes(const uint32_t (&anLanes)[8])
{
    unsigned nSum = 0;
    for (uint32_t nLane : anLanes)
        nSum += nLane;
    return nSum;
}

// The sum one unit at a time, that the faster sums are checked against in debug builds.
inline unsigned SumUnitsOneByOne(const char16_t* pch, int cch)
{
    unsigned nSum = 0;
    for (int i = 0; i < cch; ++i)
        nSum += pch[i];
    return nSum;
}

#if defined(BASE_TRACE_WIDE_SUM)

namespace TraceSumDetail
{

// The last group's lanes kept, from the cleared half into the kept one: the last r lanes kept when
// read r units in.
alignas(32) [[gnu::visibility("hidden")]] inline constexpr uint16_t c_anLastGroupMasks[32] = {
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// The flip of the top bit and the pair sums' ones, read from memory where they are used, not made
// for each line (the compiler would make them from their values, twice, were it shown them).
alignas(32) [[gnu::visibility("hidden")]] inline constexpr uint16_t c_anFlipAndOnes[2][16] = {
    {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000,
     0x8000, 0x8000, 0x8000},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};

// Sixteen units copied from pch + i to pchCopy + i, and the signed pair sums of their flipped units.
[[gnu::target("avx2")]] [[gnu::always_inline]] inline __m256i
CopyAndSumGroup(const char16_t* pch, char16_t* pchCopy, int i, __m256i vFlip, __m256i vOnes)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pchCopy + i), v);
    return _mm256_madd_epi16(_mm256_xor_si256(v, vFlip), vOnes);
}

} // namespace TraceSumDetail

// Copies the cch units at pch (16 <= cch <= 1024) to pchCopy and adds them, flipped, to the eight
// lanes: sixteen units at a step, the last group the line's last sixteen units, stored whole over
// those it shares with the one before and summed with them cleared (a cleared lane is a zero unit,
// flipped like the others). Returns the units summed, each less 32768 in the lanes. A lane adds
// two flipped units a group, at most 64 groups, so none wraps before the lanes are added.
[[gnu::target("avx2")]] [[gnu::always_inline]] inline int
CopyAndSumWideLine(const char16_t* pch, char16_t* pchCopy, int cch, uint32_t (&anLanes)[8])
{
    using namespace TraceSumDetail;
    constexpr int c_cchGroup = 16;
    const uint16_t(*panConstants)[16] = c_anFlipAndOnes;
    __asm__("" : "+r"(panConstants));
    const __m256i vFlip = _mm256_load_si256(reinterpret_cast<const __m256i*>(panConstants[0]));
    const __m256i vOnes = _mm256_load_si256(reinterpret_cast<const __m256i*>(panConstants[1]));
    __m256i vSum = _mm256_load_si256(reinterpret_cast<const __m256i*>(anLanes));
    const int iLast = cch - c_cchGroup;
    // Two groups a step while both start before the last group, then one more if it does.
    int i = 0;
    for (; i + c_cchGroup < iLast; i += 2 * c_cchGroup)
        vSum = _mm256_add_epi32(
            vSum, _mm256_add_epi32(CopyAndSumGroup(pch, pchCopy, i, vFlip, vOnes),
                                   CopyAndSumGroup(pch, pchCopy, i + c_cchGroup, vFlip, vOnes)));
    if (i < iLast)
    {
        vSum = _mm256_add_epi32(vSum, CopyAndSumGroup(pch, pchCopy, i, vFlip, vOnes));
        i += c_cchGroup;
    }
    const __m256i vLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + iLast));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pchCopy + iLast), vLast);
    const __m256i vMask =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c_anLastGroupMasks + c_cchGroup - (i - iLast)));
    vSum = _mm256_add_epi32(
        vSum, _mm256_madd_epi16(_mm256_xor_si256(_mm256_and_si256(vLast, vMask), vFlip), vOnes));
    _mm256_store_si256(reinterpret_cast<__m256i*>(anLanes), vSum);
    return i + c_cchGroup;
}

// The line copied and summed as CopyAndSumWideLine does, and nSum given back the 32768 that each
// unit summed flipped is less than itself, so that the lanes' total and nSum together gain the
// units' sum.
[[gnu::target("avx2")]] [[gnu::always_inline]] inline void
CopyAndAddWideLine(const char16_t* pch, char16_t* pchCopy, int cch, uint32_t (&anLanes)[8], int& nSum)
{
#ifndef NDEBUG
    const unsigned nLanesBefore = SumOfLanes(anLanes);
#endif
    const unsigned nGivenBack = unsigned(CopyAndSumWideLine(pch, pchCopy, cch, anLanes)) * 32768u;
    nSum = int(unsigned(nSum) + nGivenBack);
#ifndef NDEBUG
    BASE_ASSERT(SumOfLanes(anLanes) - nLanesBefore + nGivenBack == SumUnitsOneByOne(pch, cch));
#endif
}

#endif

} // namespace Base
