#include "Game/GameCRC.h"

#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Processor.h"
#include "outside/Base/Trace.h"
#include "outside/Base/TraceSum.h"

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
// What the checksummed lead's sixteen-unit groups added, in its eight 32-bit lanes, not yet in
// s_nTraceSum: a line's groups add to them where they lie, with no sum across the lanes for each
// line. The trace sum is s_nTraceSum and the lanes together, as lanes that wrap add up modulo 2^32
// to the units' sum.
alignas(32) uint32_t s_anLaneSums[8] = {};

using Base::SumOfLanes;

constexpr int c_cchHookBuffer = Base::c_cchTraceBuffer; // 1024 units

// The prefix of one lead, made once a tick: every line of a tick carries the same. It ends a room
// of cchRoom units, so that a line's lead is one copy of the whole room whatever the prefix's
// length; no line shows the units before the prefix. Blanks follow the room, so that the prefix
// is also one copy of a fixed size to the front of a line written elsewhere.
template <int cchRoom> struct TTickPrefix
{
    // The units of the one copy of a prefix to the front of a line written elsewhere: the text
    // written after it covers those past the prefix, given a text of at least as many units.
    static constexpr int c_cchFrontCopy = 16;

    static_assert(cchRoom <= Base::c_cchTraceLead, "the room fits before the line");

    // Made for tick 0 as the program loads ("<lead>0 "), so that a prefix is always one of some tick.
    constexpr explicit TTickPrefix(const char16_t* pszLeadIn) : pszLead(pszLeadIn), ach{}
    {
        for (char16_t& ch : ach)
            ch = u' ';
        while (pszLead[cchLead] != 0)
            ++cchLead;
        cch = cchLead + 2;
        for (int i = 0; i < cchLead; ++i)
            ach[cchRoom - cch + i] = pszLead[i];
        ach[cchRoom - 2] = u'0';
    }
    // "<lead><tick> " as "%d " would write it, without a formatting pass, from the room's end back;
    // the units before it are left from earlier ticks.
    [[gnu::noinline]] void Remake(int tickNow)
    {
        tick = tickNow;
        const unsigned nMagnitude = tick < 0 ? 0u - unsigned(tick) : unsigned(tick);
        const int cDigits = Base::PrintfDetail::CountDecimalDigits(nMagnitude);
        char16_t* p = ach + cchRoom - 1;
        *p = u' ';
        Base::PrintfDetail::WriteDecimalDigits(p, nMagnitude, cDigits);
        p -= cDigits;
        if (tick < 0)
            *--p = u'-';
        p -= cchLead;
        for (int i = 0; i < cchLead; ++i)
            p[i] = pszLead[i];
        cch = int(ach + cchRoom - p);
    }
    // The same prefix from another's of the same tick without a lead of its own (the sync prefix,
    // made first in nearly every tick): its "<tick> " moved behind this lead, no digits written.
    template <int cchOtherRoom> void RemakeFrom(const TTickPrefix<cchOtherRoom>& other)
    {
        static_assert(cchOtherRoom <= cchRoom, "the other's room fits in this one's");
#ifndef NDEBUG
        BASE_ASSERT(other.cchLead == 0 && cchLead > 0 && cchRoom - other.cch - cchLead >= 0);
#endif
        tick = other.tick;
        other.CopyRoom(ach + cchRoom);
        // A lead fits in the room before the prefix: a short run.
        Base::PrintfDetail::CopyShortRun(ach + cchRoom - other.cch - cchLead, pszLead, cchLead);
        cch = other.cch + cchLead;
    }
    bool IsCurrent() const { return tick == ITimeLine::s_ticksNow; }
    // The room before the line ends with the prefix: one copy of a fixed size.
    void CopyRoom(char16_t* pszLeadEnd) const
    {
        std::memcpy(pszLeadEnd - cchRoom, ach, cchRoom * sizeof(char16_t));
    }

    const char16_t* pszLead;
    int cchLead = 0;
    int tick = 0;
    int cch = 0;
    // The room, then the blanks that a copy to a line's front reads past a prefix (of at least two
    // units, the shortest: "0 ").
    char16_t ach[cchRoom + c_cchFrontCopy - 2];
};

// A sign, ten digits and a blank: 12 units; "ASYNC " in front, 18.
constinit TTickPrefix<16> s_syncPrefix{u""};
constinit TTickPrefix<Base::c_cchTraceLead> s_asyncPrefix{u"ASYNC "};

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
// Sixteen units with their top bit flipped, their signed pair sums added to the eight 32-bit sums
// in one instruction (the load folds into the flip): each unit summed so is itself less 32768,
// given back once for every unit of every group.
struct SFlippedWideSum
{
    __m256i vSum;
    __m256i vFlip;
    __m256i vOnes;

    [[gnu::target("avx2")]] void Add(__m256i vUnits)
    {
        vSum = _mm256_add_epi32(vSum, _mm256_madd_epi16(_mm256_xor_si256(vUnits, vFlip), vOnes));
    }
};

using Base::TraceSumDetail::c_anLastGroupMasks;

// SumUnits below for lines of at least 16 units, sixteen units a group: whole groups from the
// start, then the 16 units that end the line with the lanes already summed cleared, so that no
// unit past the line's end is read (a cleared lane is a zero unit, given back like the others).
// The same sum as one by one: a lane adds two flipped units a group, at most 64 groups of a
// 1024-unit line, so none wraps before the lanes are added.
[[gnu::target("avx2")]] inline unsigned SumWideUnits(const char16_t* pch, int cch)
{
    __m256i vFlip = _mm256_set1_epi16(short(0x8000));
    __m256i vOnes = _mm256_set1_epi16(1);
    // Made once for the line and kept in registers: else the compiler makes them again for each
    // group outside the loop.
    __asm__("" : "+x"(vFlip), "+x"(vOnes));
    SFlippedWideSum sum{_mm256_setzero_si256(), vFlip, vOnes};
    int i = 0;
    for (; i + 32 <= cch; i += 32)
    {
        sum.Add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i)));
        sum.Add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i + 16)));
    }
    if (i + 16 <= cch)
    {
        sum.Add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + i)));
        i += 16;
    }
    const int cchUnsummed = cch - i;
    if (cchUnsummed > 0)
    {
        const __m256i vLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pch + cch - 16));
        const __m256i vMask =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c_anLastGroupMasks + cchUnsummed));
        sum.Add(_mm256_and_si256(vLast, vMask));
        i += 16;
    }
    const __m256i vSum = sum.vSum;
    __m128i vHalves = _mm_add_epi32(_mm256_castsi256_si128(vSum), _mm256_extracti128_si256(vSum, 1));
    vHalves = _mm_add_epi32(vHalves, _mm_shuffle_epi32(vHalves, 0x4E));
    vHalves = _mm_add_epi32(vHalves, _mm_shuffle_epi32(vHalves, 0xB1));
    return unsigned(_mm_cvtsi128_si32(vHalves)) + unsigned(i) * 32768u;
}
#endif

// The sum of the units, modulo 2^32 as one by one; eight at a time where the machine can (the
// wide lead below takes sixteen at a time from 16 units on).
inline unsigned SumUnits(const char16_t* pch, int cch)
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

#ifndef NDEBUG
using Base::SumUnitsOneByOne;
#endif

// Lines keep at most 1022 characters with their tick: the text of formatting "<lead>%d %s" into
// 1022 characters.
constexpr int c_cchMaxLine = c_cchHookBuffer - 2;

// The units of a line the checksum takes: at most the buffer's 1024.
inline int SummedLength(int cch)
{
    return cch < 0 ? 0 : (cch < c_cchHookBuffer ? cch : c_cchHookBuffer);
}

// The checksummed lead once the line is summed: the tick in front, and the line keeps what fits
// behind it. The prefix is the tick's (the lead makes it first when the tick is new).
inline int PutSyncPrefix(int cchSummed, int& cch, char16_t* pszLeadEnd)
{
    const int cchPrefix = s_syncPrefix.cch;
    cch = cchSummed < c_cchMaxLine - cchPrefix ? cchSummed : c_cchMaxLine - cchPrefix;
    s_syncPrefix.CopyRoom(pszLeadEnd);
    return cchPrefix;
}

// A lead handler that makes its prefix for the new tick and then leads the line: off the lines'
// path, so that a lead makes no call of its own and keeps no registers for one.
template <auto& prefix, Base::PFN_LEAD_TRACE_HANDLER pfnLead>
[[gnu::noinline]] int LeadAfterNewTick(const char16_t* pszText, int& cch, char16_t* pszLeadEnd,
                                       char16_t* pchLog)
{
    prefix.Remake(ITimeLine::s_ticksNow);
    return pfnLead(pszText, cch, pszLeadEnd, pchLog);
}

// The checksummed channels' lead: sums the line (at most the buffer's 1024 units) before the tick
// goes in front, so the sum does not depend on where a line is written, then writes the tick
// before it; the line keeps what fits behind the tick.
int SyncTraceLead(const char16_t* pszText, int& cch, char16_t* pszLeadEnd, char16_t* pchLog)
{
    if (!s_syncPrefix.IsCurrent())
        return LeadAfterNewTick<s_syncPrefix, SyncTraceLead>(pszText, cch, pszLeadEnd, pchLog);
    const int cchSum = SummedLength(cch);
    const unsigned nSum = SumUnits(pszText, cchSum);
#ifndef NDEBUG
    BASE_ASSERT(nSum == SumUnitsOneByOne(pszText, cchSum));
#endif
    s_nTraceSum = int(unsigned(s_nTraceSum) + nSum);
    const int cchLead = PutSyncPrefix(cchSum, cch, pszLeadEnd);
    Base::CopyTracedLine(pchLog, pszLeadEnd, cchLead, cch);
    return cchLead;
}

#if defined(GAME_CRC_WIDE_UNITS)
// The lead below for the lines it does not write into the memory log as it sums them.
[[gnu::target("avx2")]] [[gnu::noinline]] int SyncTraceLeadWideApart(const char16_t* pszText, int& cch,
                                                                     char16_t* pszLeadEnd, char16_t* pchLog)
{
    const int cchSum = SummedLength(cch);
    const unsigned nSum = cchSum >= 16 ? SumWideUnits(pszText, cchSum) : SumUnits(pszText, cchSum);
#ifndef NDEBUG
    BASE_ASSERT(nSum == SumUnitsOneByOne(pszText, cchSum));
#endif
    s_nTraceSum = int(unsigned(s_nTraceSum) + nSum);
    const int cchLead = PutSyncPrefix(cchSum, cch, pszLeadEnd);
    Base::CopyTracedLine(pchLog, pszLeadEnd, cchLead, cch);
    return cchLead;
}

// The same lead where the processor sums sixteen units at a step, installed in its place: the
// processor is asked once, not for every line. A line for the memory log, nearly every one, is
// stored there behind the prefix as it is summed, when it keeps all its units behind the tick and
// fills a group: sixteen units at a step, as SumWideUnits sums them, the last group the line's
// last sixteen units, stored whole over those it shares with the one before and summed with them
// cleared.
[[gnu::target("avx2")]] int SyncTraceLeadWide(const char16_t* pszText, int& cch, char16_t* pszLeadEnd,
                                              char16_t* pchLog)
{
    if (!s_syncPrefix.IsCurrent())
        return LeadAfterNewTick<s_syncPrefix, SyncTraceLeadWide>(pszText, cch, pszLeadEnd, pchLog);
    const int cchText = cch;
    const int cchPrefix = s_syncPrefix.cch;
    constexpr int c_cchGroup = 16;
    if (pchLog == nullptr || unsigned(cchText - c_cchGroup) > unsigned(c_cchMaxLine - cchPrefix - c_cchGroup))
        return SyncTraceLeadWideApart(pszText, cch, pszLeadEnd, pchLog);
    // The room before the text, and the prefix with the blanks after it to the log's copy, whose
    // text then covers the blanks: one wide move each.
    constexpr int c_cchRoom = 16;
    using TSyncPrefix = decltype(s_syncPrefix);
    static_assert(sizeof(TSyncPrefix::ach) == (c_cchRoom + TSyncPrefix::c_cchFrontCopy - 2) * sizeof(char16_t),
                  "the sync prefix's room and blanks");
    static_assert(c_cchRoom * sizeof(char16_t) == sizeof(__m256i) && TSyncPrefix::c_cchFrontCopy == c_cchGroup,
                  "one wide move each, and a text of a group at least covers the blanks");
    const __m256i vRoom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s_syncPrefix.ach));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pszLeadEnd - c_cchRoom), vRoom);
    const __m256i vFront =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s_syncPrefix.ach + c_cchRoom - cchPrefix));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pchLog), vFront);
    Base::CopyAndAddWideLine(pszText, pchLog + cchPrefix, cchText, s_anLaneSums, s_nTraceSum);
    return cchPrefix;
}
#endif

// The checksummed lead this processor runs, chosen as the library loads.
const Base::PFN_LEAD_TRACE_HANDLER s_pfnSyncLead =
#if defined(GAME_CRC_WIDE_UNITS)
    Base::HasAvx2() ? SyncTraceLeadWide :
#endif
                    SyncTraceLead;

// The same lead of the common lines, as the trace puts it in front of them itself: the lines
// SyncTraceLeadWide stores into the memory log as it sums them, without the call of a handler.
static_assert(sizeof(decltype(s_syncPrefix)::ach) ==
                  (2 * Base::STraceSummedLead::c_cchRoom - 2) * sizeof(char16_t),
              "the sync prefix's room and the blanks after it");
const Base::STraceSummedLead s_syncSummedLead{
    &ITimeLine::s_ticksNow, &s_syncPrefix.tick, &s_syncPrefix.cch, s_syncPrefix.ach,
    &s_anLaneSums,          &s_nTraceSum,       c_cchMaxLine};

int AsyncTraceLead(const char16_t* pszText, int& cch, char16_t* pszLeadEnd, char16_t* pchLog);

// The asynchronous lead's prefix for a new tick: from the sync prefix where a checksummed line of
// the tick made it already, as nearly every tick's first asynchronous line finds.
[[gnu::noinline]] int AsyncLeadAfterNewTick(const char16_t* pszText, int& cch, char16_t* pszLeadEnd, char16_t* pchLog)
{
    if (s_syncPrefix.IsCurrent())
        s_asyncPrefix.RemakeFrom(s_syncPrefix);
    else
        s_asyncPrefix.Remake(ITimeLine::s_ticksNow);
    return AsyncTraceLead(pszText, cch, pszLeadEnd, pchLog);
}

// The asynchronous channel's lead: "ASYNC <tick> ", not summed.
int AsyncTraceLead(const char16_t* pszText, int& cch, char16_t* pszLeadEnd, char16_t* pchLog)
{
    if (!s_asyncPrefix.IsCurrent())
        return AsyncLeadAfterNewTick(pszText, cch, pszLeadEnd, pchLog);
    const int cchText = cch < 0 ? 0 : (cch < c_cchHookBuffer - 1 ? cch : c_cchHookBuffer - 1);
    const int cchPrefix = s_asyncPrefix.cch;
    cch = cchText < c_cchMaxLine - cchPrefix ? cchText : c_cchMaxLine - cchPrefix;
    s_asyncPrefix.CopyRoom(pszLeadEnd);
    Base::CopyTracedLine(pchLog, pszLeadEnd, cchPrefix, cch);
    return cchPrefix;
}

// A lead put in front of the line in place, for callers that hand a line without room before it:
// the text moves up behind the lead. The line is terminated after its new length.
bool PutLeadInPlace(Base::PFN_LEAD_TRACE_HANDLER pfnLead, char16_t* pszText, int& cch)
{
    char16_t szLead[Base::c_cchTraceLead];
    const int cchLead = pfnLead(pszText, cch, szLead + Base::c_cchTraceLead, nullptr);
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
    return PutLeadInPlace(s_pfnSyncLead, pszText, cch);
}

bool AsyncTraceHook(char16_t* pszText, int& cch)
{
    return PutLeadInPlace(AsyncTraceLead, pszText, cch);
}

void InstallTraceHooks()
{
    // The lead goes in front of the line where the trace keeps room for it: the text is not moved.
    Base::SetLeadTraceHandler(c_nSyncChannel, s_pfnSyncLead);
    Base::SetLeadTraceHandler(c_nWorkerChannel, s_pfnSyncLead);
    Base::SetSummedLead(c_nSyncChannel, &s_syncSummedLead);
    Base::SetSummedLead(c_nWorkerChannel, &s_syncSummedLead);
    // The asynchronous lead keeps nothing of a line: its lines are put together only for a reader.
    Base::SetLeadTraceHandler(c_nAsyncChannel, AsyncTraceLead, false);
}

void RemoveTraceHooks()
{
    Base::SetLeadTraceHandler(c_nSyncChannel, nullptr);
    Base::SetLeadTraceHandler(c_nWorkerChannel, nullptr);
    Base::SetLeadTraceHandler(c_nAsyncChannel, nullptr);
}

int GetTraceSum()
{
    return int(unsigned(s_nTraceSum) + SumOfLanes(s_anLaneSums));
}

void SetTraceSum(int nSum)
{
    s_nTraceSum = nSum;
    for (uint32_t& nLane : s_anLaneSums)
        nLane = 0;
}

} // namespace GameCRC

} // namespace Game
