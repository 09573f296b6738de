// printf-style formatting into a caller's buffer, with the Windows rules and 16-bit wide text.
//
//   char16_t sz[64];
//   Base::SNWidePrintf(sz, 63, u"%s has %d units", strName.c_str(), cUnits);
//
// At most cchMax characters are written, always followed by a terminator (so the buffer holds
// cchMax + 1). The result is the number of characters written, or -1 when the text was cut.
// In a wide format %s takes a wide string and %S or %hs a narrow one; in a narrow format %s is
// narrow and %S or %ls wide. Flags - + space # 0, width, precision and *; sizes h l ll I64 I32 I;
// conversions d i u x X o c C s S f F e E g G p n(ignored) %. Floats use the C locale.
#pragma once

#include "base/CString.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstring>

namespace Base
{

namespace PrintfDetail
{

// The number of decimal digits of n (1 for 0): from its bit width, corrected by one comparison.
inline int CountDecimalDigits(unsigned n)
{
    static constexpr unsigned c_anPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                                   100000, 1000000, 10000000, 100000000, 1000000000};
    // 1233 / 4096 is just above log10(2): the estimate is the count or one more. n | 1 has the
    // digits of n and at least one.
    const unsigned nOdd = n | 1u;
    const int nEstimate = (std::bit_width(nOdd) * 1233) >> 12;
    return nEstimate + 1 - int(nOdd < c_anPowersOfTen[nEstimate]);
}

// "00" to "99", two characters each, in the character type written.
template <class TChar> struct SDecimalPairs
{
    TChar ach[200];
    constexpr SDecimalPairs() : ach{}
    {
        for (int i = 0; i < 100; ++i)
        {
            ach[2 * i] = TChar('0' + i / 10);
            ach[2 * i + 1] = TChar('0' + i % 10);
        }
    }
};
// Each library keeps its own copy of the tables, read where it lies, not through the table of
// addresses that a shared one needs (a load more for every pair written).
template <class TChar> [[gnu::visibility("hidden")]] inline constexpr SDecimalPairs<TChar> c_decimalPairs{};

// "00" to "ff", two lower-case hex digits each.
struct SHexPairs
{
    char16_t ach[512];
    constexpr SHexPairs() : ach{}
    {
        for (int i = 0; i < 256; ++i)
        {
            ach[2 * i] = u"0123456789abcdef"[i >> 4];
            ach[2 * i + 1] = u"0123456789abcdef"[i & 15];
        }
    }
};
[[gnu::visibility("hidden")]] inline constexpr SHexPairs c_hexPairs{};

// Moves c_n characters (2, 4, 8 or 16) as one value typed as characters. The bytes a memcpy writes may
// alias anything, so after each one the compiler reads a text's length back from memory; these
// moves alias only characters, and a run of appends keeps the length in a register. A move wider
// than 16 bytes is two of 16: a wider value than the machine's registers goes through an aligned
// slot on the stack, and every function that copies so would realign its frame for it.
template <int c_n, class TChar> [[gnu::always_inline]] inline void MoveUnits(TChar* pTo, const TChar* pFrom)
{
    static_assert(c_n == 2 || c_n == 4 || c_n == 8 || c_n == 16, "a move of a whole vector");
    if constexpr (c_n * sizeof(TChar) > 16)
    {
        MoveUnits<c_n / 2>(pTo, pFrom);
        MoveUnits<c_n / 2>(pTo + c_n / 2, pFrom + c_n / 2);
    }
    else
    {
        typedef TChar TUnits __attribute__((vector_size(c_n * sizeof(TChar)), aligned(alignof(TChar))));
        *reinterpret_cast<TUnits*>(pTo) = *reinterpret_cast<const TUnits*>(pFrom);
    }
}

// Copies c characters, c_n <= c <= 2 * c_n, by two moves of c_n that overlap in the middle.
template <int c_n, class TChar> [[gnu::always_inline]] inline void CopyEnds(TChar* pTo, const TChar* pFrom, int c)
{
    MoveUnits<c_n>(pTo, pFrom);
    MoveUnits<c_n>(pTo + c - c_n, pFrom + c - c_n);
}

// Copies c_c characters, a number known where it is written (a literal's length): moves of eight,
// the last overlapping the one before it, or the two overlapping moves of CopyEnds. Up to four are
// copied one by one, which the compiler merges into one store of the literal's characters.
template <int c_c, class TChar> [[gnu::always_inline]] inline void CopyFixedRun(TChar* pTo, const TChar* pFrom)
{
    if constexpr (c_c >= 8)
    {
        for (int i = 0; i + 8 <= c_c; i += 8)
            MoveUnits<8>(pTo + i, pFrom + i);
        if constexpr (c_c % 8 != 0)
            MoveUnits<8>(pTo + c_c - 8, pFrom + c_c - 8);
    }
    else if constexpr (c_c > 4)
        CopyEnds<4>(pTo, pFrom, c_c);
    else
    {
        for (int i = 0; i < c_c; ++i)
            pTo[i] = pFrom[i];
    }
}

// The longest run CopyShortRun copies.
constexpr int c_cchLongestShortRun = 64;

// Copies 0 < c <= c_cchLongestShortRun characters. Most runs of traced text are a few characters
// long: up to 16 they are copied by fixed-size moves (no call, nothing read or written outside the
// run), and so are the kept descriptions and lines up to 64, by moves of 16 from both ends.
template <class TChar> [[gnu::always_inline]] inline void CopyShortRun(TChar* pTo, const TChar* pFrom, int c)
{
    if (c > 16)
    {
        if (c > 32)
        {
            CopyEnds<16>(pTo, pFrom, 32);
            CopyEnds<16>(pTo + c - 32, pFrom + c - 32, 32);
        }
        else
            CopyEnds<16>(pTo, pFrom, c);
    }
    else if (c >= 8)
        CopyEnds<8>(pTo, pFrom, c);
    else if (c >= 4)
        CopyEnds<4>(pTo, pFrom, c);
    else if (c >= 2)
        CopyEnds<2>(pTo, pFrom, c);
    else
        *pTo = *pFrom;
}

// Copies c > 0 characters: a short run by moves, a longer one by memcpy.
template <class TChar> [[gnu::always_inline]] inline void CopyRun(TChar* pTo, const TChar* pFrom, int c)
{
    if (c > c_cchLongestShortRun)
        std::memcpy(pTo, pFrom, size_t(c) * sizeof(TChar));
    else
        CopyShortRun(pTo, pFrom, c);
}

// Writes the cDigits decimal digits of n ending at pEnd, a pair at a move (a constant divisor:
// no division instruction).
template <class TChar> inline void WriteDecimalDigits(TChar* pEnd, unsigned n, int cDigits)
{
    for (; cDigits >= 2; cDigits -= 2, n /= 100)
    {
        pEnd -= 2;
        MoveUnits<2>(pEnd, c_decimalPairs<TChar>.ach + 2 * (n % 100));
    }
    if (cDigits != 0)
        pEnd[-1] = TChar('0' + n);
}

// Writes the digits of n, without leading zeros, ending at pEnd: pairs from the last while more
// than two are left, then the first one or two. No count of the digits is needed.
template <class TChar> inline void WriteDecimalNumber(TChar* pEnd, unsigned n)
{
    for (; n >= 100; n /= 100)
    {
        pEnd -= 2;
        MoveUnits<2>(pEnd, c_decimalPairs<TChar>.ach + 2 * (n % 100));
    }
    if (n >= 10)
        MoveUnits<2>(pEnd - 2, c_decimalPairs<TChar>.ach + 2 * n);
    else
        pEnd[-1] = TChar('0' + n);
}

// The number of characters "%d" writes for n.
inline int DecimalLength(int n)
{
    return int(n < 0) + CountDecimalDigits(n < 0 ? 0u - unsigned(n) : unsigned(n));
}

// Writes the digits of n at p, without leading zeros, and returns their number; p has room for
// ten. Most numbers of traced text are short: below 10,000 their one or two moves are chosen by
// comparisons, without a count of the digits, and so are the ticks of a game below 1,000,000.
[[gnu::always_inline]] inline int WriteUnsignedAt(char16_t* p, unsigned n)
{
    const char16_t* const pPairs = c_decimalPairs<char16_t>.ach;
    if (n < 100)
    {
        if (n < 10)
        {
            *p = char16_t(u'0' + n);
            return 1;
        }
        MoveUnits<2>(p, pPairs + 2 * n);
        return 2;
    }
    if (n < 10000)
    {
        const unsigned nHigh = n / 100;
        const unsigned nLow = n % 100;
        if (nHigh < 10)
        {
            *p = char16_t(u'0' + nHigh);
            MoveUnits<2>(p + 1, pPairs + 2 * nLow);
            return 3;
        }
        MoveUnits<2>(p, pPairs + 2 * nHigh);
        MoveUnits<2>(p + 2, pPairs + 2 * nLow);
        return 4;
    }
    if (n < 1000000)
    {
        const unsigned nHigh = n / 10000;
        const unsigned nLow = n % 10000;
        // The last four digits, as two pairs, after the first one or two.
        const int cHigh = 1 + int(nHigh >= 10);
        if (nHigh < 10)
            *p = char16_t(u'0' + nHigh);
        else
            MoveUnits<2>(p, pPairs + 2 * nHigh);
        MoveUnits<2>(p + cHigh, pPairs + 2 * (nLow / 100));
        MoveUnits<2>(p + cHigh + 2, pPairs + 2 * (nLow % 100));
        return cHigh + 4;
    }
    const int cDigits = CountDecimalDigits(n);
    WriteDecimalNumber(p + cDigits, n);
    return cDigits;
}

// Writes "%d" of n at p and returns its length; p has room for eleven characters. Put in its
// caller: the call and the moves of its arguments cost a quarter of what the writing does.
[[gnu::always_inline]] inline int WriteDecimalAt(char16_t* p, int n)
{
    // The sign goes first; a number without one writes its first digit over it.
    *p = u'-';
    const int cNegative = int(n < 0);
    return cNegative + WriteUnsignedAt(p + cNegative, n < 0 ? 0u - unsigned(n) : unsigned(n));
}

// The number of hex digits of n (1 for 0).
inline int CountHexDigits(unsigned n)
{
    return n == 0 ? 1 : (std::bit_width(n) + 3) / 4;
}

// Writes the cDigits (CountHexDigits) hex digits of n ending at pEnd, a pair at a move from the last.
[[gnu::always_inline]] inline void WriteHexDigits(char16_t* pEnd, unsigned n, int cDigits)
{
    for (; cDigits >= 2; cDigits -= 2, n >>= 8)
    {
        pEnd -= 2;
        MoveUnits<2>(pEnd, c_hexPairs.ach + 2 * (n & 255u));
    }
    if (cDigits != 0)
        pEnd[-1] = c_hexPairs.ach[2 * n + 1];
}

// Writes "%*x" of n, cPad spaces and then its cDigits (CountHexDigits) digits at p.
inline void WriteHex(char16_t* p, unsigned n, int cPad, int cDigits)
{
    for (int i = 0; i < cPad; ++i)
        p[i] = u' ';
    WriteHexDigits(p + cPad + cDigits, n, cDigits);
}

} // namespace PrintfDetail

int VSNWidePrintf(char16_t* pszBuffer, int cchMax, const char16_t* pszFormat, va_list args);
// As VSNWidePrintf, but returns the length of the text written up to its first zero character
// (a %c of 0 ends it as a string), cut text included.
int VSNWidePrintfLength(char16_t* pszBuffer, int cchMax, const char16_t* pszFormat, va_list args);
int VSNPrintf(char* pszBuffer, int cchMax, const char* pszFormat, va_list args);
int SNWidePrintf(char16_t* pszBuffer, int cchMax, const char16_t* pszFormat, ...);
int SNPrintf(char* pszBuffer, int cchMax, const char* pszFormat, ...);

// Wide text put together piece by piece in a buffer of its own (no allocation), each piece the
// very text a CString of it would hold: a formatted piece is cut at cchMax characters and at its
// first zero character. Text beyond the capacity is dropped; callers size their pieces to fit.
// A piece put together from several appends (an object's description inside a longer text) is cut
// as one string of its own would be by a CLimit around those appends.
//
//   Base::CTextBuffer text;
//   text.AppendFormat(32, u"(%d, %d)", x, y);
//   {
//       Base::CTextBuffer::CLimit piece(text, 100); // at most 100 characters from here
//       text.Append(u"task=");
//       pTask->AppendDescription(text);
//   }
//   return Base::CString(text.c_str());
class CTextBuffer
{
public:
    static constexpr int c_cchCapacity = 1023;
    // Units before the text that a consumer of GetBuffer may write a lead into (the trace puts the
    // tick in front of a checksummed line there), so that the text need not move.
    static constexpr int c_cchLead = 32;

    class CLimit
    {
    public:
        // Appends stop cchMax characters from the current end, or where an outer limit stops them.
        CLimit(CTextBuffer& text, int cchMax) : m_text(text), m_cchOuterLimit(text.m_cchLimit)
        {
            const int cchRoom = text.Room();
            text.m_cchLimit = text.m_cch + (cchMax < 0 ? 0 : (cchMax < cchRoom ? cchMax : cchRoom));
        }
        ~CLimit() { m_text.m_cchLimit = m_cchOuterLimit; }
        CLimit(const CLimit&) = delete;
        CLimit& operator=(const CLimit&) = delete;

    private:
        CTextBuffer& m_text;
        int m_cchOuterLimit;
    };

    CTextBuffer() { Text()[0] = 0; }
    CTextBuffer(const CTextBuffer&) = delete;
    CTextBuffer& operator=(const CTextBuffer&) = delete;

    void Append(const char16_t* psz);
    // A string's text, as Append of its characters writes it: its length is known, so the text is
    // not scanned for its end (a string holds no zero before its end).
    void Append(const TString<char16_t>& str) { AppendRun(str.c_str(), str.Length()); }
    // The run's text, as much of it as there is room for: in place, as most runs are short names.
    void AppendRun(const char16_t* pch, int cch)
    {
#ifndef NDEBUG
        for (int i = 0; i < cch; ++i)
            BASE_ASSERT_TEXT(pch[i] != 0, "a run holds no zero");
#endif
        const int cchRoom = Room();
        const int c = cch < cchRoom ? cch : cchRoom;
        // A long run is copied out of line: a short one then keeps no registers for the call.
        if (c > PrintfDetail::c_cchLongestShortRun)
        {
            AppendLongRun(pch, c);
            return;
        }
        if (c > 0)
        {
            PrintfDetail::CopyShortRun(Text() + m_cch, pch, c);
            m_cch += c;
        }
    }
    // The first cch of the c_cchStore units at pchStore, as AppendRun writes them: where the room
    // holds the whole store, it is copied whole by moves of a fixed size (the units past the run
    // land past the text's end, which no reader reads), else as AppendRun copies it. For texts kept
    // in a store of their own (TKeptText), whose every unit is set.
    template <int c_cchStore>
    [[gnu::always_inline]] void AppendKept(const char16_t (&achStore)[c_cchStore], int cch)
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(unsigned(cch) <= unsigned(c_cchStore), "a kept run within its store");
#endif
        if (c_cchStore > Room())
        {
            AppendRun(achStore, cch);
            return;
        }
#ifndef NDEBUG
        for (int i = 0; i < cch; ++i)
            BASE_ASSERT_TEXT(achStore[i] != 0, "a run holds no zero");
#endif
        PrintfDetail::CopyFixedRun<c_cchStore>(Text() + m_cch, achStore);
        m_cch += cch;
    }
    // A string literal, as Append writes it: a literal holds no zero before its end, so its length
    // is known where it is written and a piece that fits is one copy of a fixed size, put in its
    // caller (a call costs more than the copy).
    template <std::size_t N> [[gnu::always_inline]] void AppendLiteral(const char16_t (&sz)[N])
    {
        constexpr int cch = int(N) - 1;
#ifndef NDEBUG
        for (int i = 0; i < cch; ++i)
            BASE_ASSERT_TEXT(sz[i] != 0, "a literal ends at its array's end");
        BASE_ASSERT_TEXT(sz[cch] == 0, "a literal ends at its array's end");
#endif
        if (cch > Room())
        {
            Append(sz);
            return;
        }
        PrintfDetail::CopyFixedRun<cch>(Text() + m_cch, sz);
        m_cch += cch;
    }
    // The text "%d" writes. Written in place where it fits (traced lines are full of numbers):
    // inline, as a call costs about what the writing does.
    [[gnu::always_inline]] void AppendDecimal(int n)
    {
        // Room for the longest: no count of its length first.
        if (Room() >= c_cchMostDecimal || PrintfDetail::DecimalLength(n) <= Room())
            m_cch += PrintfDetail::WriteDecimalAt(Text() + m_cch, n);
        else
            AppendCutDecimal(n);
    }
    // The text "%*x" writes with that width (0: none): lower-case digits, padded with spaces. The
    // digits alone, the traced ids and addresses, are written inline, as a call costs about what
    // the writing does; padded or cut numbers by AppendPaddedHex.
    [[gnu::always_inline]] void AppendHex(unsigned n, int cchWidth = 0)
    {
        const int cDigits = PrintfDetail::CountHexDigits(n);
        if (cchWidth <= cDigits && cDigits <= Room())
        {
            m_cch += cDigits;
            PrintfDetail::WriteHexDigits(Text() + m_cch, n, cDigits);
        }
        else
            AppendPaddedHex(n, cchWidth);
    }
    // The text "%*.*f" writes with that width and precision. The precisions traced have a writer
    // each, with its power of ten and its digits known where written, called straight where the
    // precision is known.
    void AppendFixed(double d, int nPrecision = 6, int cchWidth = 0)
    {
        switch (nPrecision)
        {
        case 1:
            AppendFixedOf<1>(d, cchWidth);
            return;
        case 2:
            AppendFixedOf<2>(d, cchWidth);
            return;
        case 6:
            AppendFixedOf<6>(d, cchWidth);
            return;
        default:
            AppendFixedOfAnyPrecision(d, nPrecision, cchWidth);
            return;
        }
    }
    void AppendFormat(int cchMax, const char16_t* pszFormat, ...);
    void AppendFormatV(int cchMax, const char16_t* pszFormat, va_list args);
    // The text, terminated: the appends that write in place leave the terminator to the reader.
    const char16_t* c_str() const
    {
        Text()[m_cch] = 0;
        return Text();
    }
    int Length() const
    {
        return m_cch;
    }
    // The whole buffer (c_cchCapacity + 1 units, the text its first Length(), with c_cchLead units
    // of room before it), for handing the text to a consumer that rewrites it in place, as the
    // trace's handlers do; the text is spent then. Not terminated: the consumer terminates the text
    // where a reader of it needs the terminator (most of the trace's lines are read by length).
    char16_t* GetBuffer() { return Text(); }

    // The characters an append may still write before the limit cuts it.
    int Room() const { return m_cchLimit - m_cch; }

    // The appends of CTextBuffer that write text of a known most length, made at a place with room
    // for it: no check of room and no length kept in the text per append (see AppendPiece).
    class CPlace
    {
    public:
        explicit CPlace(char16_t* p) : m_p(p) {}
        template <std::size_t N> void AppendLiteral(const char16_t (&sz)[N])
        {
            PrintfDetail::CopyFixedRun<int(N) - 1>(m_p, sz);
            m_p += int(N) - 1;
        }
        void AppendRun(const char16_t* pch, int cch)
        {
#ifndef NDEBUG
            for (int i = 0; i < cch; ++i)
                BASE_ASSERT_TEXT(pch[i] != 0, "a run holds no zero");
#endif
            if (cch > 0)
                PrintfDetail::CopyRun(m_p, pch, cch);
            m_p += cch;
        }
        void Append(const TString<char16_t>& str) { AppendRun(str.c_str(), str.Length()); }
        [[gnu::always_inline]] void AppendDecimal(int n) { m_p += PrintfDetail::WriteDecimalAt(m_p, n); }
        void AppendHex(unsigned n, int cchWidth = 0)
        {
            const int cDigits = PrintfDetail::CountHexDigits(n);
            if (cchWidth <= cDigits)
            {
                m_p += cDigits;
                PrintfDetail::WriteHexDigits(m_p, n, cDigits);
                return;
            }
            PrintfDetail::WriteHex(m_p, n, cchWidth - cDigits, cDigits);
            m_p += cchWidth;
        }
        char16_t* End() const { return m_p; }

    private:
        char16_t* m_p;
    };
    // The most characters AppendDecimal and AppendHex (of a width up to 8) write.
    static constexpr int c_cchMostDecimal = 11;
    static constexpr int c_cchMostHex = 8;

    // Appends what write(out) writes, with out this text or a CPlace: a CPlace at the end when
    // cchMost characters fit, as the piece has at most that many (the appends then check nothing),
    // else this text, append by append, each cut as usual. Hot descriptions are written so.
    template <class TWrite> void AppendPiece(int cchMost, TWrite&& write)
    {
        if (cchMost <= Room())
        {
            CPlace place(Text() + m_cch);
            write(place);
#ifndef NDEBUG
            BASE_ASSERT_TEXT(place.End() - (Text() + m_cch) <= cchMost, "a piece within its most length");
#endif
            m_cch = int(place.End() - Text());
        }
        else
            write(*this);
    }

private:
    // AppendRun of a run longer than PrintfDetail::c_cchLongestShortRun that fits.
    void AppendLongRun(const char16_t* pch, int cch);
    // The numbers cut at the limit, as a formatted piece is cut.
    void AppendCutDecimal(int n);
    void AppendCutHex(unsigned n, int cchWidth);
    // AppendHex of a number padded to its width, or cut.
    void AppendPaddedHex(unsigned n, int cchWidth);
    // AppendFixed of the values and precisions its short path leaves out, and of text that is cut.
    void AppendOtherFixed(double d, int nPrecision, int cchWidth);
    // AppendFixed at one precision, and at the others: its short path, put in each.
    template <int c_nPrecision> void AppendFixedOf(double d, int cchWidth);
    void AppendFixedOfAnyPrecision(double d, int nPrecision, int cchWidth);
    void AppendShortFixed(double d, int nPrecision, int cchWidth);

    char16_t* Text() const { return m_ach + c_cchLead; }

    // The lead's room, then the text. Only the text up to its end is ever written or read; the
    // terminator goes in as it is read.
    mutable char16_t m_ach[c_cchLead + c_cchCapacity + 1];
    int m_cch = 0;
    int m_cchLimit = c_cchCapacity;
};

// Narrow names widened one byte to a unit, as TString::SetFromAnsi(psz, false) widens them, where
// the program is compiled: names that traced lines write at every hit, read by every thread with
// no string that counts its sharers. name(i) gives the i-th of c_cNames names; c_cchTotal is
// TotalNamesLength of them.
//
//   constexpr auto c_name = [](int i) { return std::string_view(s_apszNames[i]); };
//   constexpr Base::TWidenedNames<c_cNames, Base::TotalNamesLength(c_cNames, c_name)> s_names{c_name};
template <class TName> constexpr int TotalNamesLength(int cNames, TName name)
{
    int cch = 0;
    for (int i = 0; i < cNames; ++i)
        cch += int(name(i).size());
    return cch;
}

template <int c_cNames, int c_cchTotal> class TWidenedNames
{
public:
    template <class TName> constexpr explicit TWidenedNames(TName name) : m_ach{}, m_aiStart{}
    {
        int cch = 0;
        for (int i = 0; i < c_cNames; ++i)
        {
            m_aiStart[i] = cch;
            for (char ch : name(i))
                m_ach[cch++] = char16_t(static_cast<unsigned char>(ch));
        }
        m_aiStart[c_cNames] = cch;
    }
    // The i-th name's characters, 0 <= i < c_cNames.
    const char16_t* Text(int i) const { return m_ach + m_aiStart[i]; }
    int Length(int i) const { return m_aiStart[i + 1] - m_aiStart[i]; }

private:
    char16_t m_ach[c_cchTotal > 0 ? c_cchTotal : 1];
    int m_aiStart[c_cNames + 1];
};

// A text kept with the key it was written of, for texts written again and again of the same few
// values: a text of a matching key is copied, not written anew. The key stands for everything the
// text is written of; it is compared with a probe (key == probe) and takes the probe's values when
// a text is kept (key = probe), so a key may keep more than the probe carries (a name's block alive).
// A text cut by the room left, or longer than c_cchMax, is not kept. Debug builds write every
// copied text afresh and compare. A copy where the room holds c_cchMax characters moves the whole
// store, a size known where it is written, without a call or a branch on the text's length (most
// kept texts are copied so, and the longer ones would be a memcpy).
//
//   Base::TKeptText<SKey, 64> kept;
//   kept.Append(text, SKey{id, tpos}, [&](Base::CTextBuffer& out) { WriteLine(out, id, tpos); });
template <class TKey, int c_cchMax> class TKeptText
{
public:
    template <class TProbe, class TWrite> void Append(CTextBuffer& text, const TProbe& probe, TWrite&& write)
    {
        if (m_cch != 0 && m_key == probe)
        {
#ifndef NDEBUG
            CTextBuffer textWritten;
            write(textWritten);
            BASE_ASSERT_TEXT(textWritten.Length() == m_cch && std::equal(m_ach, m_ach + m_cch, textWritten.c_str()),
                             "a kept text is the text its key writes");
#endif
            text.AppendKept(m_ach, m_cch);
            return;
        }
        const int cchStart = text.Length();
        const int cchRoom = text.Room();
        write(text);
        const int cch = text.Length() - cchStart;
        if (cch != 0 && cch < cchRoom && cch <= c_cchMax)
        {
            m_key = probe;
            m_cch = cch;
            const char16_t* pch = text.c_str() + cchStart;
            std::copy(pch, pch + cch, m_ach);
        }
    }

private:
    TKey m_key{};
    int m_cch = 0; // 0 while no text is kept
    // Every unit set (a whole copy reads past the kept text): zeros at first, then earlier texts.
    char16_t m_ach[c_cchMax] = {};
};

} // namespace Base
