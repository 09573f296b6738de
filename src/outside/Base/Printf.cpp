#include "outside/Base/Printf.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <type_traits>

namespace Base
{

namespace
{

using PrintfDetail::CountDecimalDigits;
using PrintfDetail::WriteDecimalDigits;
using PrintfDetail::WriteDecimalNumber;
using PrintfDetail::CopyRun;
using PrintfDetail::MoveUnits;
using PrintfDetail::c_decimalPairs;
using PrintfDetail::WriteUnsignedAt;
using PrintfDetail::CountHexDigits;
using PrintfDetail::WriteHex;

// The first character of the text that is a terminator or one of the given mark: four at a step,
// each looked at only once those before it were not (nothing past the terminator is read).
template <class TChar, TChar c_chMark> const TChar* FindTerminatorOrMark(const TChar* p)
{
    for (;; p += 4)
    {
        if (p[0] == 0 || p[0] == c_chMark)
            return p;
        if (p[1] == 0 || p[1] == c_chMark)
            return p + 1;
        if (p[2] == 0 || p[2] == c_chMark)
            return p + 2;
        if (p[3] == 0 || p[3] == c_chMark)
            return p + 3;
    }
}

// Writes characters into the caller's buffer, counting what did not fit.
template <class TChar> class CWriter
{
public:
    CWriter(TChar* pBuffer, int cchMax) : m_pBuffer(pBuffer), m_cchMax(cchMax) {}
    void Put(unsigned nChar)
    {
        if (m_cch < m_cchMax)
            m_pBuffer[m_cch++] = TChar(nChar);
        else
            m_bTruncated = true;
    }
    void Repeat(unsigned nChar, int n)
    {
        for (int i = 0; i < n; ++i)
            Put(nChar);
    }
    // n characters at once, as n calls of Put would write them.
    void PutRun(const TChar* p, int n)
    {
        const int cRoom = m_cchMax - m_cch;
        const int c = n < cRoom ? n : cRoom;
        if (c > 0)
        {
            CopyRun(m_pBuffer + m_cch, p, c);
            m_cch += c;
        }
        if (c < n)
            m_bTruncated = true;
    }
    // Room for cch more characters, taken at once: the caller writes them at the place returned.
    // Null (and nothing taken) when they do not all fit.
    TChar* PlaceFor(int cch)
    {
        if (cch > m_cchMax - m_cch)
            return nullptr;
        TChar* p = m_pBuffer + m_cch;
        m_cch += cch;
        return p;
    }
    // A terminated text, as PutRun of its length would write it.
    void PutTerminated(const TChar* psz)
    {
        // A terminator is its own mark.
        PutRun(psz, int(FindTerminatorOrMark<TChar, TChar(0)>(psz) - psz));
    }
    // A zero character inside the text (a %c of 0): the text as a string ends there.
    void PutZero()
    {
        if (m_cch < m_cchMax && m_iFirstZero < 0)
            m_iFirstZero = m_cch;
        Put(0);
    }
    int Finish()
    {
        m_pBuffer[m_cch] = 0;
        return m_bTruncated ? -1 : m_cch;
    }
    // The length of the text written up to its first zero character.
    int LengthToFirstZero() const { return m_iFirstZero >= 0 ? m_iFirstZero : m_cch; }

private:
    TChar* m_pBuffer;
    int m_cchMax;
    int m_cch = 0;
    int m_iFirstZero = -1;
    bool m_bTruncated = false;
};

struct SSpec
{
    bool bLeft = false, bPlus = false, bSpace = false, bAlt = false, bZero = false;
    int nWidth = 0;
    int nPrecision = -1;
    enum ESize
    {
        Default,
        Short,
        Char,
        Long,
        LongLong,
        Size
    } eSize = Default;
    bool bNarrowText = false; // h on s or c
    bool bWideText = false;   // l or w on s or c
};

template <class TChar>
void PutPadded(CWriter<TChar>& out, const SSpec& spec, const char* pszPrefix, const char* pchDigits,
               int cchDigits, int cZeros)
{
    int cchPrefix = 0;
    while (pszPrefix[cchPrefix] != 0)
        ++cchPrefix;
    int cchBody = cchPrefix + cZeros + cchDigits;
    int cPad = spec.nWidth > cchBody ? spec.nWidth - cchBody : 0;
    if (!spec.bLeft && !spec.bZero)
        out.Repeat(' ', cPad);
    for (int i = 0; i < cchPrefix; ++i)
        out.Put(static_cast<unsigned char>(pszPrefix[i]));
    if (!spec.bLeft && spec.bZero)
        out.Repeat('0', cPad);
    out.Repeat('0', cZeros);
    for (int i = 0; i < cchDigits; ++i)
        out.Put(static_cast<unsigned char>(pchDigits[i]));
    if (spec.bLeft)
        out.Repeat(' ', cPad);
}

template <class TChar>
void PutInteger(CWriter<TChar>& out, SSpec spec, char chConv, uint64_t nMagnitude, bool bNegative)
{
    unsigned nBase = chConv == 'o' ? 8 : (chConv == 'x' || chConv == 'X' || chConv == 'p') ? 16 : 10;
    const char* pszDigits = (chConv == 'X' || chConv == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";
    char achDigits[24];
    int cch = 0;
    char* pEnd = achDigits + sizeof(achDigits);
    if (nBase == 10)
        for (uint64_t n = nMagnitude; n != 0; n /= 10) // a constant divisor: no division instruction
            *--pEnd = char('0' + n % 10), ++cch;
    else
    {
        // Bases 16 and 8 by shifts: no division instruction per digit.
        const unsigned cShift = nBase == 16 ? 4 : 3;
        for (uint64_t n = nMagnitude; n != 0; n >>= cShift)
            *--pEnd = pszDigits[n & (nBase - 1)], ++cch;
    }
    int cZeros = 0;
    if (spec.nPrecision >= 0)
    {
        spec.bZero = false;
        cZeros = spec.nPrecision > cch ? spec.nPrecision - cch : 0;
    }
    else if (cch == 0)
        cZeros = 1;
    const char* pszPrefix = "";
    bool bSigned = chConv == 'd' || chConv == 'i';
    if (bSigned)
        pszPrefix = bNegative ? "-" : spec.bPlus ? "+" : spec.bSpace ? " " : "";
    else if (spec.bAlt && nMagnitude != 0 && chConv == 'x')
        pszPrefix = "0x";
    else if (spec.bAlt && nMagnitude != 0 && chConv == 'X')
        pszPrefix = "0X";
    else if (spec.bAlt && chConv == 'o' && cZeros == 0)
        cZeros = 1;
    PutPadded(out, spec, pszPrefix, pEnd, cch, cZeros);
}

template <class TChar, class TText> void PutText(CWriter<TChar>& out, const SSpec& spec, const TText* psz)
{
    static const TText s_szNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (psz == nullptr)
        psz = s_szNull;
    int cch = 0;
    while ((spec.nPrecision < 0 || cch < spec.nPrecision) && psz[cch] != 0)
        ++cch;
    int cPad = spec.nWidth > cch ? spec.nWidth - cch : 0;
    if (!spec.bLeft)
        out.Repeat(spec.bZero ? '0' : ' ', cPad);
    if constexpr (std::is_same_v<TChar, TText>)
        out.PutRun(psz, cch);
    else
        for (int i = 0; i < cch; ++i)
        {
            unsigned n = static_cast<std::make_unsigned_t<TText>>(psz[i]);
            // Narrow output keeps Latin-1; wider characters become '?'.
            if (sizeof(TChar) == 1 && n > 0xFF)
                n = '?';
            out.Put(n);
        }
    if (spec.bLeft)
        out.Repeat(' ', cPad);
}

locale_t CLocale()
{
    static locale_t s_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_locale;
}

// Fixed notation of a value with a short binary fraction, d = S / 2^k with S and k whole: its
// exact decimal text has k decimals, so its text at any precision comes from whole numbers
// without a conversion (traced values are whole numbers, simple fractions and floats). Fewer
// decimals round half to even, as the C library rounds the exact value.
struct SShortFraction
{
    uint64_t nWhole = 0;
    uint64_t nDecimals = 0; // the first cDecimals decimals, rounded
    int cDecimals = 0;
    int nPrecision = 0; // decimals past cDecimals are zeros
    int cWholeDigits = 0;
    int cch = 0; // the whole text
    bool bNegative = false;
};

constexpr uint64_t c_anPowersOfTen64[] = {1,
                                          10,
                                          100,
                                          1000,
                                          10000,
                                          100000,
                                          1000000,
                                          10000000,
                                          100000000,
                                          1000000000,
                                          10000000000,
                                          100000000000,
                                          1000000000000,
                                          10000000000000,
                                          100000000000000,
                                          1000000000000000,
                                          10000000000000000,
                                          100000000000000000};

// The number of decimal digits of n (1 for 0).
[[gnu::always_inline]] inline int CountDecimalDigits64(uint64_t n)
{
    if (n <= 0xFFFFFFFFu)
        return CountDecimalDigits(unsigned(n));
    int cDigits = 10;
    while (cDigits < 17 && n >= c_anPowersOfTen64[cDigits])
        ++cDigits;
    return cDigits;
}

// Splits d into its whole part and rounded decimals at that precision. False when the value is
// too large, too fine or not finite.
[[gnu::always_inline]] inline bool SplitShortBinaryFraction(double d, int nPrecision, SShortFraction& fraction)
{
    constexpr int c_nMaxDecimals = 17;
    const uint64_t nBits = std::bit_cast<uint64_t>(d);
    const int nBiasedExponent = int((nBits >> 52) & 0x7FF);
    const bool bZero = (nBits << 1) == 0;
    // Zeros and normal values below 2^52 (their whole part fits and their fraction is short).
    if (nPrecision < 0 || (!bZero && (nBiasedExponent == 0 || nBiasedExponent >= 1023 + 52)))
        return false;
    // |d| = nMantissa / 2^k, the fraction as short as it goes.
    uint64_t nMantissa = 0;
    int k = 0;
    if (!bZero)
    {
        nMantissa = (nBits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
        k = 1075 - nBiasedExponent;
        const int cTrailing = std::countr_zero(nMantissa) < k ? std::countr_zero(nMantissa) : k;
        nMantissa >>= cTrailing;
        k -= cTrailing;
        if (k >= 64)
            return false;
    }
    // Decimals past the k-th are zeros; up to there the fraction times the power of ten must fit.
    const int cDecimals = nPrecision < k ? nPrecision : k;
    if (cDecimals > c_nMaxDecimals || (k > 0 && c_anPowersOfTen64[cDecimals] > (~uint64_t(0) >> k)))
        return false;
    uint64_t nWhole = nMantissa >> k;
    uint64_t nDecimals = 0;
    if (k > 0)
    {
        const uint64_t nFractionMask = (uint64_t(1) << k) - 1;
        const uint64_t nScaled = (nMantissa & nFractionMask) * c_anPowersOfTen64[cDecimals];
        nDecimals = nScaled >> k;
        const uint64_t nRest = nScaled & nFractionMask;
        const uint64_t nHalf = uint64_t(1) << (k - 1);
        const uint64_t nLast = cDecimals > 0 ? nDecimals : nWhole;
        if (nRest > nHalf || (nRest == nHalf && (nLast & 1u) != 0))
            ++nDecimals;
        if (nDecimals == c_anPowersOfTen64[cDecimals])
        {
            nDecimals = 0;
            ++nWhole;
        }
    }
    fraction.nWhole = nWhole;
    fraction.nDecimals = nDecimals;
    fraction.cDecimals = cDecimals;
    fraction.nPrecision = nPrecision;
    fraction.bNegative = std::signbit(d);
    fraction.cWholeDigits = CountDecimalDigits64(nWhole);
    fraction.cch = int(fraction.bNegative) + fraction.cWholeDigits + (nPrecision > 0 ? 1 + nPrecision : 0);
    return true;
}

// Writes the cDigits digits of n (below 10^cDigits) ending at pEnd: by pairs below 2^32, nine at a
// time above.
template <class TChar> [[gnu::always_inline]] inline void WriteDecimalDigits64(TChar* pEnd, uint64_t n, int cDigits)
{
    for (; n > 0xFFFFFFFFu; cDigits -= 9, pEnd -= 9, n /= 1000000000u)
        WriteDecimalDigits(pEnd, unsigned(n % 1000000000u), 9);
    WriteDecimalDigits(pEnd, unsigned(n), cDigits);
}

// The fraction's text, its cch characters at p.
template <class TChar> [[gnu::always_inline]] inline void WriteShortFraction(TChar* p, const SShortFraction& fraction)
{
    static constexpr TChar c_szZeros[] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
    if (fraction.bNegative)
        *p++ = TChar('-');
    p += fraction.cWholeDigits;
    if (fraction.nWhole <= 0xFFFFFFFFu)
        WriteDecimalNumber(p, unsigned(fraction.nWhole));
    else
        WriteDecimalDigits64(p, fraction.nWhole, fraction.cWholeDigits);
    if (fraction.nPrecision == 0)
        return;
    *p++ = TChar('.');
    p += fraction.cDecimals;
    WriteDecimalDigits64(p, fraction.nDecimals, fraction.cDecimals);
    const int cZeros = fraction.nPrecision - fraction.cDecimals;
    if (cZeros > 16)
        for (int i = 0; i < cZeros; ++i)
            p[i] = TChar('0');
    else if (cZeros > 0)
        CopyRun(p, c_szZeros, cZeros);
}

// "%*.*f" of a finite value without flags, as the C library writes it in the "C" locale: the
// standard's conversion gives the same digits without a locale switch and a format parse, which
// matter on the trace path. False when it does not apply or the text does not fit.
template <class TChar> bool PutPlainFixed(CWriter<TChar>& out, const SSpec& spec, char chConv, double d)
{
    constexpr int c_nMaxPrecision = 40;
    if (chConv != 'f' || spec.bLeft || spec.bPlus || spec.bSpace || spec.bAlt || spec.bZero || !std::isfinite(d) ||
        spec.nPrecision > c_nMaxPrecision || spec.nWidth < 0 || spec.nWidth > 256)
        return false;
    char sz[400];
    const int nPrecision = spec.nPrecision < 0 ? 6 : spec.nPrecision;
    SShortFraction fraction;
    int cch;
    if (SplitShortBinaryFraction(d, nPrecision, fraction))
    {
        cch = fraction.cch;
        out.Repeat(' ', spec.nWidth - cch);
        if (TChar* const pText = out.PlaceFor(cch))
        {
            WriteShortFraction(pText, fraction);
            return true;
        }
        WriteShortFraction(sz, fraction);
    }
    else
    {
        const std::to_chars_result result = std::to_chars(sz, sz + sizeof(sz), d, std::chars_format::fixed, nPrecision);
        if (result.ec != std::errc())
            return false;
        cch = int(result.ptr - sz);
        out.Repeat(' ', spec.nWidth - cch);
    }
    if (TChar* const pText = out.PlaceFor(cch))
        for (int i = 0; i < cch; ++i)
            pText[i] = TChar(static_cast<unsigned char>(sz[i]));
    else
        for (int i = 0; i < cch; ++i) // cut: only what fits
            out.Put(static_cast<unsigned char>(sz[i]));
    return true;
}

// "%d" without flags, width, precision or size: the text PutInteger writes for it, written in
// place when it fits (traced lines are full of small numbers).
template <class TChar> void PutPlainDecimal(CWriter<TChar>& out, int n)
{
    const unsigned nMagnitude = n < 0 ? 0u - unsigned(n) : unsigned(n);
    const int cDigits = CountDecimalDigits(nMagnitude);
    const int cch = int(n < 0) + cDigits;
    TChar ach[12];
    TChar* const pText = out.PlaceFor(cch);
    TChar* const pDigits = pText != nullptr ? pText : ach;
    WriteDecimalNumber(pDigits + cch, nMagnitude);
    if (n < 0)
        *pDigits = '-';
    if (pText == nullptr)
        for (int i = 0; i < cch; ++i) // cut: only what fits
            out.Put(ach[i]);
}

// "%x" without flags, width, precision or size: the text PutInteger writes for it.
template <class TChar> void PutPlainHex(CWriter<TChar>& out, unsigned n)
{
    TChar ach[8];
    TChar* const pEnd = ach + 8;
    TChar* pDigit = pEnd;
    do
    {
        *--pDigit = TChar("0123456789abcdef"[n & 15u]);
        n >>= 4;
    } while (n != 0);
    const int cDigits = int(pEnd - pDigit);
    // At most the eight digits of the buffer: said so that the copy's long-run branch drops away
    // (the compiler cannot count the loop, and warns of a read past the buffer otherwise).
    if (cDigits > 8)
        __builtin_unreachable();
    out.PutRun(pDigit, cDigits);
}

// "%s" of a text of the format's own width without flags, width, precision or size: the text
// PutText writes for it.
template <class TChar> void PutPlainText(CWriter<TChar>& out, const TChar* psz)
{
    static const TChar s_szNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    out.PutTerminated(psz != nullptr ? psz : s_szNull);
}

template <class TChar> void PutFloat(CWriter<TChar>& out, const SSpec& spec, char chConv, double d)
{
    if (PutPlainFixed(out, spec, chConv, d))
        return;
    char szFormat[32];
    char* p = szFormat;
    *p++ = '%';
    if (spec.bLeft)
        *p++ = '-';
    if (spec.bPlus)
        *p++ = '+';
    if (spec.bSpace)
        *p++ = ' ';
    if (spec.bAlt)
        *p++ = '#';
    if (spec.bZero)
        *p++ = '0';
    *p++ = '*';
    *p++ = '.';
    *p++ = '*';
    *p++ = chConv;
    *p = 0;
    char sz[512];
    locale_t old = uselocale(CLocale());
    int cch =
        std::snprintf(sz, sizeof(sz), szFormat, spec.nWidth, spec.nPrecision < 0 ? 6 : spec.nPrecision, d);
    uselocale(old);
    if (cch < 0)
        return;
    if (cch >= int(sizeof(sz)))
    {
        // Huge widths or precisions: format again into a buffer of the exact size.
        std::string big(size_t(cch) + 1, '\0');
        old = uselocale(CLocale());
        std::snprintf(big.data(), big.size(), szFormat, spec.nWidth,
                      spec.nPrecision < 0 ? 6 : spec.nPrecision, d);
        uselocale(old);
        for (int i = 0; i < cch; ++i)
            out.Put(static_cast<unsigned char>(big[size_t(i)]));
        return;
    }
    for (int i = 0; i < cch; ++i)
        out.Put(static_cast<unsigned char>(sz[i]));
}

// Formats into the buffer; returns what Finish returns, and the length to the first zero
// character in *pcchToZero when asked.
template <class TChar>
int Format(TChar* pszBuffer, int cchMax, const TChar* pszFormat, va_list argsIn, int* pcchToZero = nullptr)
{
    if (pcchToZero != nullptr)
        *pcchToZero = 0;
    if (pszBuffer == nullptr || cchMax < 0)
        return -1;
    CWriter<TChar> out(pszBuffer, cchMax);
    if (pszFormat == nullptr)
        return out.Finish();
    va_list args;
    va_copy(args, argsIn);
    const bool bWideFormat = sizeof(TChar) == 2;
    const TChar* p = pszFormat;
    while (*p != 0)
    {
        if (*p != '%')
        {
            // The literal text up to the next conversion in one copy.
            const TChar* pRunEnd = FindTerminatorOrMark<TChar, TChar('%')>(p + 1);
            out.PutRun(p, int(pRunEnd - p));
            p = pRunEnd;
            continue;
        }
        const TChar* pStart = p++;
        // The conversions most text is made of, bare, without parsing flags, width or precision.
        if (*p == 'd')
        {
            ++p;
            PutPlainDecimal(out, va_arg(args, int));
            continue;
        }
        if (*p == 's')
        {
            ++p;
            PutPlainText(out, va_arg(args, const TChar*));
            continue;
        }
        if (*p == 'x')
        {
            ++p;
            PutPlainHex(out, va_arg(args, unsigned));
            continue;
        }
        SSpec spec;
        for (;; ++p)
        {
            if (*p == '-')
                spec.bLeft = true;
            else if (*p == '+')
                spec.bPlus = true;
            else if (*p == ' ')
                spec.bSpace = true;
            else if (*p == '#')
                spec.bAlt = true;
            else if (*p == '0')
                spec.bZero = true;
            else
                break;
        }
        if (*p == '*')
        {
            spec.nWidth = va_arg(args, int);
            if (spec.nWidth < 0)
            {
                spec.bLeft = true;
                spec.nWidth = spec.nWidth == INT32_MIN ? INT32_MAX : -spec.nWidth;
            }
            ++p;
        }
        else
            for (; *p >= '0' && *p <= '9'; ++p)
                spec.nWidth = spec.nWidth > 100000000 ? spec.nWidth : spec.nWidth * 10 + int(*p - '0');
        if (*p == '.')
        {
            ++p;
            spec.nPrecision = 0;
            if (*p == '*')
            {
                spec.nPrecision = va_arg(args, int);
                if (spec.nPrecision < 0)
                    spec.nPrecision = -1;
                ++p;
            }
            else
                for (; *p >= '0' && *p <= '9'; ++p)
                    spec.nPrecision =
                        spec.nPrecision > 100000000 ? spec.nPrecision : spec.nPrecision * 10 + int(*p - '0');
        }
        if (spec.bLeft)
            spec.bZero = false;
        // Sizes: h hh l ll w I I32 I64 (and the C99 z j t L for code written for them).
        if (*p == 'h')
        {
            ++p;
            spec.eSize = SSpec::Short;
            spec.bNarrowText = true;
            if (*p == 'h')
            {
                ++p;
                spec.eSize = SSpec::Char;
            }
        }
        else if (*p == 'l')
        {
            ++p;
            spec.eSize = SSpec::Long;
            spec.bWideText = true;
            if (*p == 'l')
            {
                ++p;
                spec.eSize = SSpec::LongLong;
            }
        }
        else if (*p == 'w')
        {
            ++p;
            spec.bWideText = true;
        }
        else if (*p == 'L' || *p == 'j')
        {
            ++p;
            spec.eSize = SSpec::LongLong;
        }
        else if (*p == 'z' || *p == 't')
        {
            ++p;
            spec.eSize = SSpec::Size;
        }
        else if (*p == 'I')
        {
            if (p[1] == '6' && p[2] == '4')
            {
                p += 3;
                spec.eSize = SSpec::LongLong;
            }
            else if (p[1] == '3' && p[2] == '2')
            {
                p += 3;
                spec.eSize = SSpec::Default;
            }
            else
            {
                ++p;
                spec.eSize = SSpec::Size;
            }
        }
        TChar chConv = *p;
        if (chConv == 0)
        {
            // A format ending inside a conversion: copy what was there.
            for (const TChar* q = pStart; q < p; ++q)
                out.Put(static_cast<std::make_unsigned_t<TChar>>(*q));
            break;
        }
        ++p;
        switch (chConv)
        {
        case 'd':
        case 'i':
        {
            int64_t n;
            if (spec.eSize == SSpec::LongLong)
                n = va_arg(args, long long);
            else if (spec.eSize == SSpec::Size)
                n = va_arg(args, intptr_t);
            else if (spec.eSize == SSpec::Long)
                n = int32_t(va_arg(args, long));
            else
                n = va_arg(args, int);
            if (spec.eSize == SSpec::Short)
                n = int16_t(n);
            else if (spec.eSize == SSpec::Char)
                n = int8_t(n);
            uint64_t nMagnitude = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
            PutInteger(out, spec, 'd', nMagnitude, n < 0);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        {
            uint64_t n;
            if (spec.eSize == SSpec::LongLong)
                n = va_arg(args, unsigned long long);
            else if (spec.eSize == SSpec::Size)
                n = va_arg(args, uintptr_t);
            else if (spec.eSize == SSpec::Long)
                n = uint32_t(va_arg(args, unsigned long));
            else
                n = va_arg(args, unsigned);
            if (spec.eSize == SSpec::Short)
                n = uint16_t(n);
            else if (spec.eSize == SSpec::Char)
                n = uint8_t(n);
            PutInteger(out, spec, char(chConv), n, false);
            break;
        }
        case 'p':
        {
            SSpec pointer = spec;
            pointer.nPrecision = int(2 * sizeof(void*));
            PutInteger(out, pointer, 'p', uintptr_t(va_arg(args, void*)), false);
            break;
        }
        case 'c':
        case 'C':
        {
            unsigned n = va_arg(args, unsigned);
            // The other width: C, or h/l that names it.
            bool bOther = chConv == 'C' ? !(bWideFormat ? spec.bWideText : spec.bNarrowText)
                                        : (bWideFormat ? spec.bNarrowText : spec.bWideText);
            bool bNarrowChar = bWideFormat == bOther;
            n = bNarrowChar ? uint8_t(n) : uint16_t(n);
            TChar sz[2] = {TChar(sizeof(TChar) == 1 && n > 0xFF ? '?' : n), 0};
            SSpec text = spec;
            text.nPrecision = -1;
            if (sz[0] == 0)
            {
                // A zero character is written as one.
                int cPad = spec.nWidth > 1 ? spec.nWidth - 1 : 0;
                if (!spec.bLeft)
                    out.Repeat(' ', cPad);
                out.PutZero();
                if (spec.bLeft)
                    out.Repeat(' ', cPad);
            }
            else
                PutText(out, text, sz);
            break;
        }
        case 's':
        case 'S':
        {
            bool bOther = chConv == 'S' ? !(bWideFormat ? spec.bWideText : spec.bNarrowText)
                                        : (bWideFormat ? spec.bNarrowText : spec.bWideText);
            bool bNarrowArg = bWideFormat == bOther;
            if (bNarrowArg)
                PutText(out, spec, va_arg(args, const char*));
            else
                PutText(out, spec, va_arg(args, const char16_t*));
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            PutFloat(out, spec, char(chConv), va_arg(args, double));
            break;
        case 'n':
            // Never written to: a format must not be able to store into memory.
            (void)va_arg(args, void*);
            break;
        default:
            // '%' and unknown conversions give the character itself.
            out.Put(static_cast<std::make_unsigned_t<TChar>>(chConv));
            break;
        }
    }
    va_end(args);
    if (pcchToZero != nullptr)
        *pcchToZero = out.LengthToFirstZero();
    return out.Finish();
}

} // namespace

int VSNWidePrintf(char16_t* pszBuffer, int cchMax, const char16_t* pszFormat, va_list args)
{
    return Format(pszBuffer, cchMax, pszFormat, args);
}

int VSNWidePrintfLength(char16_t* pszBuffer, int cchMax, const char16_t* pszFormat, va_list args)
{
    int cch = 0;
    Format(pszBuffer, cchMax, pszFormat, args, &cch);
    return cch;
}

int VSNPrintf(char* pszBuffer, int cchMax, const char* pszFormat, va_list args)
{
    return Format(pszBuffer, cchMax, pszFormat, args);
}

int SNWidePrintf(char16_t* pszBuffer, int cchMax, const char16_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int n = VSNWidePrintf(pszBuffer, cchMax, pszFormat, args);
    va_end(args);
    return n;
}

int SNPrintf(char* pszBuffer, int cchMax, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int n = VSNPrintf(pszBuffer, cchMax, pszFormat, args);
    va_end(args);
    return n;
}

void CTextBuffer::Append(const char16_t* psz)
{
    if (psz == nullptr)
        return;
    // The text to its terminator (a terminator is its own mark), as much of it as there is room for.
    AppendRun(psz, int(FindTerminatorOrMark<char16_t, u'\0'>(psz) - psz));
}

void CTextBuffer::AppendLongRun(const char16_t* pch, int cch)
{
    std::memcpy(Text() + m_cch, pch, size_t(cch) * sizeof(char16_t));
    m_cch += cch;
}

void CTextBuffer::AppendCutDecimal(int n)
{
    CWriter<char16_t> out(Text() + m_cch, Room());
    PutPlainDecimal(out, n);
    out.Finish();
    m_cch += out.LengthToFirstZero();
}

void CTextBuffer::AppendPaddedHex(unsigned n, int cchWidth)
{
    const int cDigits = CountHexDigits(n);
    const int cPad = cchWidth > cDigits ? cchWidth - cDigits : 0;
    if (cPad + cDigits > Room())
    {
        AppendCutHex(n, cchWidth);
        return;
    }
    WriteHex(Text() + m_cch, n, cPad, cDigits);
    m_cch += cPad + cDigits;
}

void CTextBuffer::AppendCutHex(unsigned n, int cchWidth)
{
    CWriter<char16_t> out(Text() + m_cch, Room());
    if (cchWidth <= 0)
        PutPlainHex(out, n);
    else
    {
        SSpec spec;
        spec.nWidth = cchWidth;
        PutInteger(out, spec, 'x', n, false);
    }
    out.Finish();
    m_cch += out.LengthToFirstZero();
}

namespace
{

constexpr unsigned c_anPowersOfTen32[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The whole part and the nPrecision (1 to 9) decimals of |d| for 2^-11 <= |d| < 2^31 (and 0), the
// traced values: d = M / 2^k with k <= 63, so the fraction times the power of ten is one 128-bit
// product, rounded half to even as the C library rounds the exact value. False for other values.
[[gnu::always_inline]] inline bool SplitSmallFixed(uint64_t nMagnitudeBits, int nPrecision, unsigned& nWhole,
                                                   unsigned& nDecimals)
{
    const bool bZero = nMagnitudeBits == 0;
    const int k = bZero ? 52 : 1075 - int(nMagnitudeBits >> 52);
    if (unsigned(k - 22) > 63u - 22u)
        return false;
    const uint64_t nMantissa = bZero ? 0 : (nMagnitudeBits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const uint64_t nFractionMask = (uint64_t(1) << k) - 1;
    const unsigned nPower = c_anPowersOfTen32[nPrecision];
    const unsigned __int128 nScaled = static_cast<unsigned __int128>(nMantissa & nFractionMask) * nPower;
    const uint64_t nScaledLow = uint64_t(nScaled);
    // nScaled >> k, with k below 64 (and so 64 - k above 0).
    unsigned nRounded = unsigned((uint64_t(nScaled >> 64) << (64 - k)) | (nScaledLow >> k));
    const uint64_t nRest = nScaledLow & nFractionMask;
    const uint64_t nHalf = uint64_t(1) << (k - 1);
    nRounded += unsigned(nRest > nHalf || (nRest == nHalf && (nRounded & 1u) != 0));
    nWhole = unsigned(nMantissa >> k);
    if (nRounded == nPower)
    {
        nRounded = 0;
        ++nWhole;
    }
    nDecimals = nRounded;
    return true;
}

// Writes the c_cDigits decimal digits of n (below 10^c_cDigits) ending at pEnd, a pair at a move
// from the last: with the count known where it is written, each pair is split off by a constant
// and no loop is kept.
template <int c_cDigits> [[gnu::always_inline]] inline void WriteDigitsOfCount(char16_t* pEnd, unsigned n)
{
    if constexpr (c_cDigits >= 2)
    {
        MoveUnits<2>(pEnd - 2, c_decimalPairs<char16_t>.ach + 2 * (n % 100));
        WriteDigitsOfCount<c_cDigits - 2>(pEnd - 2, n / 100);
    }
    else if constexpr (c_cDigits == 1)
        pEnd[-1] = char16_t(u'0' + n);
}

// The nPrecision (1 to 9) decimals of a fixed number, as WriteDecimalDigits writes them: one
// unrolled writer for each precision.
[[gnu::always_inline]] inline void WriteFixedDecimals(char16_t* pEnd, unsigned nDecimals, int nPrecision)
{
    switch (nPrecision)
    {
    case 1: WriteDigitsOfCount<1>(pEnd, nDecimals); break;
    case 2: WriteDigitsOfCount<2>(pEnd, nDecimals); break;
    case 3: WriteDigitsOfCount<3>(pEnd, nDecimals); break;
    case 4: WriteDigitsOfCount<4>(pEnd, nDecimals); break;
    case 5: WriteDigitsOfCount<5>(pEnd, nDecimals); break;
    case 6: WriteDigitsOfCount<6>(pEnd, nDecimals); break;
    default: WriteDecimalDigits(pEnd, nDecimals, nPrecision); break;
    }
}

} // namespace

// AppendFixed's short path, put in each of its writers: in the writer of one precision, the
// power of ten and the decimals' writer are known where written.
[[gnu::always_inline]] inline void CTextBuffer::AppendShortFixed(double d, int nPrecision, int cchWidth)
{
    // Most traced values: a whole part below 2^31 and a few decimals, written straight into the
    // text; the rest, and text that is cut, as PutPlainFixed writes them.
    const uint64_t nBits = std::bit_cast<uint64_t>(d);
    unsigned nWhole, nDecimals;
    if (unsigned(nPrecision - 1) < 9u && SplitSmallFixed(nBits & ~(uint64_t(1) << 63), nPrecision, nWhole, nDecimals))
    {
        // The sign, up to ten digits, the point and the decimals.
        constexpr int c_cchMost = 1 + 10 + 1 + 9;
        const int cNegative = int(nBits >> 63);
        char16_t* p = Text() + m_cch;
        // The text has at least nPrecision + 2 characters: a width up to that adds no spaces.
        if (cchWidth > nPrecision + 2 || Room() < c_cchMost)
        {
            const int cch = cNegative + CountDecimalDigits(nWhole) + 1 + nPrecision;
            const int cPad = cchWidth > cch ? cchWidth - cch : 0;
            if (cPad + cch > Room())
            {
                AppendOtherFixed(d, nPrecision, cchWidth);
                return;
            }
            for (int i = 0; i < cPad; ++i)
                *p++ = u' ';
        }
        // The sign goes first; a number without one writes its first digit over it.
        *p = u'-';
        p += cNegative;
        p += WriteUnsignedAt(p, nWhole);
        *p = u'.';
        p += 1 + nPrecision;
        WriteFixedDecimals(p, nDecimals, nPrecision);
        m_cch = int(p - Text());
        return;
    }
    AppendOtherFixed(d, nPrecision, cchWidth);
}

template <int c_nPrecision> void CTextBuffer::AppendFixedOf(double d, int cchWidth)
{
    AppendShortFixed(d, c_nPrecision, cchWidth);
}
template void CTextBuffer::AppendFixedOf<1>(double d, int cchWidth);
template void CTextBuffer::AppendFixedOf<2>(double d, int cchWidth);
template void CTextBuffer::AppendFixedOf<6>(double d, int cchWidth);

void CTextBuffer::AppendFixedOfAnyPrecision(double d, int nPrecision, int cchWidth)
{
    AppendShortFixed(d, nPrecision, cchWidth);
}

void CTextBuffer::AppendOtherFixed(double d, int nPrecision, int cchWidth)
{
    // A short binary fraction that fits: its characters straight into the text, as PutPlainFixed
    // would write them through the generic path below.
    SShortFraction fraction;
    if (cchWidth <= c_cchCapacity && nPrecision <= c_cchCapacity && SplitShortBinaryFraction(d, nPrecision, fraction))
    {
        const int cch = fraction.cch;
        const int cPad = cchWidth > cch ? cchWidth - cch : 0;
        if (cPad + cch <= Room())
        {
            char16_t* p = Text() + m_cch;
            for (int i = 0; i < cPad; ++i)
                *p++ = u' ';
            WriteShortFraction(p, fraction);
            m_cch += cPad + cch;
            return;
        }
    }
    CWriter<char16_t> out(Text() + m_cch, Room());
    SSpec spec;
    spec.nWidth = cchWidth < 0 ? 0 : cchWidth;
    spec.nPrecision = nPrecision < 0 ? -1 : nPrecision;
    PutFloat(out, spec, 'f', d);
    out.Finish();
    m_cch += out.LengthToFirstZero();
}

void CTextBuffer::AppendFormat(int cchMax, const char16_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(cchMax, pszFormat, args);
    va_end(args);
}

void CTextBuffer::AppendFormatV(int cchMax, const char16_t* pszFormat, va_list args)
{
    const int cchRoom = Room();
    // The piece ends at its first zero character, as a string made of it would.
    m_cch += VSNWidePrintfLength(Text() + m_cch, cchMax < 0 ? 0 : (cchMax < cchRoom ? cchMax : cchRoom), pszFormat,
                                 args);
    Text()[m_cch] = 0;
}

} // namespace Base
