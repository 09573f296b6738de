#include "Game/GameCRC.h"

#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

int CurrentTickPrefix(STickPrefix& prefix)
{
    if (prefix.cch < 0 || prefix.tick != ITimeLine::s_ticksNow)
    {
        prefix.tick = ITimeLine::s_ticksNow;
        prefix.cch = FormatTickPrefix(prefix.sz, prefix.pszLead, prefix.tick);
    }
    return prefix.cch;
}

// The sum of the units, modulo 2^32 as one by one. Where the machine has SSE2, eight at a time:
// each unit with its top bit flipped is itself less 32768 as a signed number, so the signed pair
// sums of those (one instruction) add up to the sum less 32768 for each unit summed so.
unsigned SumUnits(const char16_t* pch, int cch)
{
    unsigned nSum = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i vFlip = _mm_set1_epi16(short(0x8000));
    const __m128i vOnes = _mm_set1_epi16(1);
    __m128i vSum = _mm_setzero_si128();
    for (; i + 8 <= cch; i += 8)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pch + i));
        vSum = _mm_add_epi32(vSum, _mm_madd_epi16(_mm_xor_si128(v, vFlip), vOnes));
    }
    if (i + 4 <= cch)
    {
        // Four more: the upper half of the register is zero, and the flip turns each of those
        // four zeros into less 32768 as well, given back below.
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pch + i));
        vSum = _mm_add_epi32(vSum, _mm_madd_epi16(_mm_xor_si128(v, vFlip), vOnes));
        i += 4;
        nSum += 4u * 32768u;
    }
    unsigned anLanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(anLanes), vSum);
    nSum += anLanes[0] + anLanes[1] + anLanes[2] + anLanes[3] + unsigned(i) * 32768u;
#endif
    for (; i < cch; ++i)
        nSum += pch[i];
    return nSum;
}

// Puts the tick (with its lead) in front of the line of cchText characters, in place: the same
// text as formatting "<lead>%d %s" into 1022 characters, without formatting the line again.
// Returns the new line's length.
int PrefixLine(char16_t* pszText, int cchText, STickPrefix& prefix)
{
    constexpr int c_cchMaxLine = c_cchHookBuffer - 2;
    const int cchPrefix = CurrentTickPrefix(prefix);
    const char16_t* szPrefix = prefix.sz;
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
    s_nTraceSum = int(unsigned(s_nTraceSum) + SumUnits(pszText, cchSum));
    cch = PrefixLine(pszText, cchSum < c_cchHookBuffer - 1 ? cchSum : c_cchHookBuffer - 1, s_syncPrefix);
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
