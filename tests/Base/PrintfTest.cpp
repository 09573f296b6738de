#include "outside/Base/Printf.h"
#include "base/CString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

std::u16string Wide(int cchMax, const char16_t* pszFormat, ...)
{
    char16_t sz[256];
    va_list args;
    va_start(args, pszFormat);
    Base::VSNWidePrintf(sz, cchMax, pszFormat, args);
    va_end(args);
    return sz;
}

std::string Narrow(int cchMax, const char* pszFormat, ...)
{
    char sz[256];
    va_list args;
    va_start(args, pszFormat);
    Base::VSNPrintf(sz, cchMax, pszFormat, args);
    va_end(args);
    return sz;
}

} // namespace

TEST(Printf, WideTable)
{
    EXPECT_EQ(Wide(100, u"%s|%S|%hs|%ls", u"w\u00e9", "n", "h", u"l"), u"w\u00e9|n|h|l");
    EXPECT_EQ(Wide(100, u"[%5s][%-5s][%.2s][%*s][%-*.*s]", u"ab", u"ab", u"abc", 4, u"x", 4, 1, u"yz"),
              u"[   ab][ab   ][ab][   x][y   ]");
    EXPECT_EQ(Wide(100, u"%d %i %u %x %X %o", -5, 7, 4294967295u, 255, 255, 8), u"-5 7 4294967295 ff FF 10");
    EXPECT_EQ(Wide(100, u"[%05d][%-5d][%+d][% d][%.3d][%5.3d]", 42, 42, 42, 42, 7, -7),
              u"[00042][42   ][+42][ 42][007][ -007]");
    EXPECT_EQ(Wide(100, u"%#x %#o %#X %x", 255, 8, 0, 0), u"0xff 010 0 0");
    EXPECT_EQ(Wide(100, u"%hd %hu %hhd", 70000, 70000, 300), u"4464 4464 44");
    EXPECT_EQ(Wide(100, u"%I64d %lld %I64x %ld", -9000000000LL, 9000000000LL, 0x123456789ALL, 5L),
              u"-9000000000 9000000000 123456789a 5");
    EXPECT_EQ(Wide(100, u"%d %d", INT_MIN, INT_MAX), u"-2147483648 2147483647");
    EXPECT_EQ(Wide(100, u"%c%C%c", u'\u00e9', 'n', 'x'), u"\u00e9nx");
    EXPECT_EQ(Wide(100, u"100%% %q"), u"100% q");
    EXPECT_EQ(Wide(100, u"%s %S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
              u"(null) (null)");
    EXPECT_EQ(Wide(100, u"%p", reinterpret_cast<void*>(0xAB)), u"00000000000000AB");
    EXPECT_EQ(Wide(100, u"tail %"), u"tail %");
}

TEST(Printf, Floats)
{
    EXPECT_EQ(Wide(100, u"%f %.2f %8.3f %-8.1f| %e %E %g %G", 1.5, 2.5, 3.14159, 2.0, 12345.678, 0.00012,
                   0.0001, 1e20),
              u"1.500000 2.50    3.142 2.0     | 1.234568e+04 1.200000E-04 0.0001 1E+20");
    EXPECT_EQ(Wide(100, u"%+.0f %05.1f %.3g", 2.5, -1.25, 1234.5), u"+2 -01.2 1.23e+03");
    EXPECT_EQ(Narrow(100, "%.1f", 0.05f), "0.1");
}

// Fixed notation without flags has its own path: it must write what the C library writes, for
// halves that round either way, tiny and huge values, negative zero and every precision.
TEST(Printf, FixedFloatsAsTheCLibraryWritesThem)
{
    std::vector<double> aValues = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1.005, 2.675, 1e-7, -1e-7,
                                   123456.789, 1e15, 1e22, 1.7976931348623157e308, 4.9e-324, 0.1f, 3.14159f,
                                   // values with a short binary fraction (every float), which have a
                                   // path of their own: sixty-fourths, fractions of up to 52 bits, halves
                                   300.0, -5000.0, 1.0 / 64, -63.0 / 64, 287.015625, 999999999999999.0,
                                   1e15 - 0.5, 1e15 + 0.125, 4503599627370495.5, 1.0 / 128, -1.0 / 65536,
                                   // and their rounding to fewer decimals: halves to even, carries, -0
                                   2.125, -0.5, 9.984375, 99.984375, -1.0 / 64, 0.046875, 1.0 + 0x1p-40,
                                   0.5 + 0x1p-30, -0x1p-20, 3 * 0x1p-43, 0x1p51 + 0.25, 1e6 + 0x1p-33};
    uint32_t n = 7;
    for (int i = 0; i < 200; ++i)
    {
        n = n * 1103515245u + 12345u;
        aValues.push_back((double(n >> 8) - 8388608.0) / double(1u << (n % 24)));
    }
    for (double d : aValues)
        for (int nPrecision : {-1, 0, 1, 2, 3, 6, 9, 17})
            for (int nWidth : {0, 5, 12})
            {
                char szExpected[1024], szGot[1024];
                char16_t szWide[1024];
                if (nPrecision < 0)
                {
                    std::snprintf(szExpected, sizeof szExpected, "%*f", nWidth, d);
                    Base::SNPrintf(szGot, 1000, "%*f", nWidth, d);
                    Base::SNWidePrintf(szWide, 1000, u"%*f", nWidth, d);
                }
                else
                {
                    std::snprintf(szExpected, sizeof szExpected, "%*.*f", nWidth, nPrecision, d);
                    Base::SNPrintf(szGot, 1000, "%*.*f", nWidth, nPrecision, d);
                    Base::SNWidePrintf(szWide, 1000, u"%*.*f", nWidth, nPrecision, d);
                }
                ASSERT_STREQ(szGot, szExpected) << d << " precision " << nPrecision << " width " << nWidth;
                const std::u16string strExpected(szExpected, szExpected + std::strlen(szExpected));
                ASSERT_EQ(std::u16string(szWide), strExpected);
                // A traced fixed part writes the same text without a format.
                Base::CTextBuffer text;
                text.AppendFixed(d, nPrecision < 0 ? 6 : nPrecision, nWidth);
                ASSERT_EQ(std::u16string(text.c_str()), strExpected) << d << " precision " << nPrecision;
            }
}

TEST(Printf, NarrowTable)
{
    EXPECT_EQ(Narrow(100, "%s|%S|%ls|%hs", "n", u"w", u"l", "h"), "n|w|l|h");
    EXPECT_EQ(Narrow(100, "%S", u"\u00e9\u4e2d"), "\xE9?");
    EXPECT_EQ(Narrow(100, "%c%C", 'a', u'b'), "ab");
}

TEST(Printf, TruncationAndResult)
{
    char16_t sz[8];
    for (char16_t& c : sz)
        c = u'#';
    EXPECT_EQ(Base::SNWidePrintf(sz, 5, u"%s", u"abcdefgh"), -1);
    EXPECT_EQ(std::u16string(sz), u"abcde");
    EXPECT_EQ(sz[6], u'#'); // nothing past the terminator
    EXPECT_EQ(Base::SNWidePrintf(sz, 5, u"%d", 12345), 5);
    EXPECT_EQ(std::u16string(sz), u"12345");
    EXPECT_EQ(Base::SNWidePrintf(sz, 0, u"abc"), -1);
    EXPECT_EQ(sz[0], 0);
    char szNarrow[4];
    EXPECT_EQ(Base::SNPrintf(szNarrow, 3, "%d", 123456), -1);
    EXPECT_STREQ(szNarrow, "123");
    // %n stores nothing.
    int n = 77;
    EXPECT_EQ(Base::SNPrintf(szNarrow, 3, "a%n", &n), 1);
    EXPECT_EQ(n, 77);
}

// Bare %d and %s write what the same conversion with a flag that changes nothing ('-' without a
// width) writes, result included, at every cut of the text.
TEST(Printf, BareDecimalsHexadecimalsAndTextsReadAsTheirFlaggedForms)
{
    const int anValues[] = {0, 7, -7, 10, -10, 99999, INT_MIN, INT_MAX};
    const char16_t* apszTexts[] = {u"", u"a", u"w\u00e9 x", nullptr};
    for (int n : anValues)
        for (const char16_t* psz : apszTexts)
            for (int cchMax = 0; cchMax <= 40; ++cchMax)
            {
                char16_t szBare[64];
                char16_t szFlagged[64];
                const int nBare = Base::SNWidePrintf(szBare, cchMax, u"n=%d s=%s x=%x.", n, psz, unsigned(n));
                const int nFlagged = Base::SNWidePrintf(szFlagged, cchMax, u"n=%-d s=%-s x=%-x.", n, psz, unsigned(n));
                EXPECT_EQ(nBare, nFlagged) << n << " " << cchMax;
                EXPECT_EQ(std::u16string(szBare), std::u16string(szFlagged)) << n << " " << cchMax;
                char szNarrowBare[64];
                char szNarrowFlagged[64];
                const char* pszNarrow = psz == nullptr ? nullptr : "ab";
                EXPECT_EQ(Base::SNPrintf(szNarrowBare, cchMax, "%s:%d", pszNarrow, n),
                          Base::SNPrintf(szNarrowFlagged, cchMax, "%-s:%-d", pszNarrow, n));
                EXPECT_STREQ(szNarrowBare, szNarrowFlagged);
            }
}

// Numbers appended to a text read as their conversions formatted into a string of their own, at
// every cut: decimals at each change of digit count, hexadecimals with and without a width, fixed
// floats with short and long fractions.
TEST(Printf, TextBufferNumbersReadAsTheirConversionsAtEveryCut)
{
    // Mixed digits too: the pairs of five and six digits come from the right places.
    std::vector<int> anDecimals = {0, INT_MIN, INT_MAX, INT_MIN + 1, 43699, -123456, 100909, 990099, 10203};
    for (long long n = 1; n <= 1000000000; n *= 10)
        for (long long d : {n - 1, n, n + 1})
        {
            anDecimals.push_back(int(d));
            anDecimals.push_back(-int(d));
        }
    const unsigned anHex[] = {0u, 1u, 0xfu, 0x10u, 0xabcu, 0x1234567u, 0x80000000u, 0xffffffffu};
    const int acchWidths[] = {0, 1, 2, 9};
    // Short binary fractions (floats among them) are written in place; the others go the generic way.
    const double adFixed[] = {0.0,  -0.0, 1.5,     -2.25,    0.1,       1234.5678,         1e20,
                              -3.0 / 7.0, 99.984375, -63.0 / 64, double(3.14159f), 4503599627370495.5};
    const int anPrecisions[] = {0, 1, 2, 6, 17};
    for (int cchMax = 0; cchMax <= 24; ++cchMax)
    {
        for (int n : anDecimals)
        {
            Base::CTextBuffer text;
            Base::CTextBuffer::CLimit piece(text, cchMax);
            text.AppendDecimal(n);
            ASSERT_EQ(std::u16string(text.c_str()), std::u16string(Base::CString(cchMax, u"%d", n).c_str())) << n;
        }
        for (unsigned n : anHex)
            for (int cchWidth : acchWidths)
            {
                Base::CTextBuffer text;
                Base::CTextBuffer::CLimit piece(text, cchMax);
                text.AppendHex(n, cchWidth);
                ASSERT_EQ(std::u16string(text.c_str()), std::u16string(Base::CString(cchMax, u"%*x", cchWidth, n).c_str()))
                    << n << " " << cchWidth;
            }
        for (double d : adFixed)
            for (int nPrecision : anPrecisions)
                for (int cchWidth : acchWidths)
                {
                    Base::CTextBuffer text;
                    Base::CTextBuffer::CLimit piece(text, cchMax);
                    text.AppendFixed(d, nPrecision, cchWidth);
                    ASSERT_EQ(std::u16string(text.c_str()),
                              std::u16string(Base::CString(cchMax, u"%*.*f", cchWidth, nPrecision, d).c_str()))
                        << d << " " << nPrecision << " " << cchWidth;
                }
    }
}

// Fixed parts of traced lines: floats of every size around the short path's bounds (2^-11 and 2^31),
// their neighbours and ties, at every precision from 0 to 10, read as the C library writes them.
TEST(Printf, TextBufferFixedFloatsOfEverySizeReadAsTheCLibraryWritesThem)
{
    std::vector<double> aValues = {0x1p-11, 0x1p-11 - 0x1p-40, 0x1p31, 0x1p31 - 0.5, 0x1p31 - 0x1p-21,
                                   2147483647.9999999, 0x1p31 - 1.0, 999999999.99999995, 9.9999995, 0.9999995,
                                   0.0000005, 0.00000050000001, 2.5, 0.125, 0.375, 1.0 / 1024, 3.0 / 2048,
                                   // Ties and near ties at the precisions with a writer of their own
                                   // (1, 2 and 6), zeros of both signs, a carry into the whole part.
                                   -0.0, 0.0, 0.25, -0.25, 0.75, 0.05, 0.15, -0.35, 0.625, -0.875, 1.005,
                                   2.675, 99.995, -99.995, 0.0000025, -0.0000015, 0.9999999, -0.96, 9.95};
    uint32_t n = 11;
    for (int i = 0; i < 4000; ++i)
    {
        // Random floats from below 2^-12 to above 2^32, of either sign.
        n = n * 1103515245u + 12345u;
        const uint32_t nMantissa = n >> 9;
        n = n * 1103515245u + 12345u;
        const uint32_t nExponent = 127 - 14 + (n >> 16) % 48;
        const uint32_t nSign = (n >> 8) & 1u;
        aValues.push_back(double(std::bit_cast<float>((nSign << 31) | (nExponent << 23) | nMantissa)));
    }
    for (double d : aValues)
        for (int nPrecision = 0; nPrecision <= 10; ++nPrecision)
            for (int nWidth : {0, 2, 14})
            {
                char szExpected[64];
                std::snprintf(szExpected, sizeof szExpected, "%*.*f", nWidth, nPrecision, d);
                Base::CTextBuffer text;
                text.AppendLiteral(u"x");
                text.AppendFixed(d, nPrecision, nWidth);
                text.AppendLiteral(u"y");
                const std::u16string strExpected =
                    u"x" + std::u16string(szExpected, szExpected + std::strlen(szExpected)) + u"y";
                ASSERT_EQ(std::u16string(text.c_str()), strExpected) << d << " precision " << nPrecision;
            }
}

// A piece appended in one check of room reads as the same appends made one by one, whether it
// fits (written at a place) or is cut (appended one by one), at every limit.
TEST(Printf, TextBufferPiecesWrittenAtAPlaceReadAsTheirAppends)
{
    const Base::CString strName(u"Peon Hauler");
    auto write = [&](auto& out, int n)
    {
        out.Append(strName);
        out.AppendLiteral(u" (");
        out.AppendHex(unsigned(n) * 2654435761u, 2);
        out.AppendLiteral(u" at ");
        out.AppendDecimal(n);
        out.AppendLiteral(u", ");
        out.AppendDecimal(-n * 7919);
        out.AppendRun(u"abc", n % 4);
        out.AppendLiteral(u")");
    };
    const int cchMost = strName.Length() + 2 + Base::CTextBuffer::c_cchMostHex + 4 +
                        2 * Base::CTextBuffer::c_cchMostDecimal + 2 + 3 + 1;
    for (int n : {0, 1, 9, 255, 4096, 123456, 2147483647 / 7919})
        for (int cchMax = 0; cchMax <= cchMost + 2; ++cchMax)
        {
            Base::CTextBuffer expected;
            {
                Base::CTextBuffer::CLimit piece(expected, cchMax);
                write(expected, n);
            }
            Base::CTextBuffer text;
            {
                Base::CTextBuffer::CLimit piece(text, cchMax);
                text.AppendPiece(cchMost, [&](auto& out) { write(out, n); });
            }
            text.AppendLiteral(u"|");
            expected.AppendLiteral(u"|");
            ASSERT_EQ(std::u16string(text.c_str()), std::u16string(expected.c_str())) << n << " " << cchMax;
        }
}

// Literal runs and texts of every length up to past the longest short copy are written whole, at
// every cut, in wide and narrow text alike.
TEST(Printf, RunsOfEveryLengthAreWrittenWholeAtEveryCut)
{
    for (int cchRun = 1; cchRun <= 40; ++cchRun)
    {
        std::u16string strRun;
        for (int i = 0; i < cchRun; ++i)
            strRun += char16_t(u'a' + i % 26);
        const std::u16string strFormat = strRun + u"%d" + strRun + u"%s";
        const std::u16string strWhole = strRun + u"7" + strRun + strRun;
        const std::string strNarrowFormat(strFormat.begin(), strFormat.end());
        for (int cchMax = 0; cchMax <= int(strWhole.size()) + 1; ++cchMax)
        {
            char16_t sz[256];
            char szNarrow[256];
            Base::SNWidePrintf(sz, cchMax, strFormat.c_str(), 7, strRun.c_str());
            Base::SNPrintf(szNarrow, cchMax, strNarrowFormat.c_str(), 7, std::string(strRun.begin(), strRun.end()).c_str());
            const std::u16string strExpected = strWhole.substr(0, size_t(cchMax));
            ASSERT_EQ(std::u16string(sz), strExpected) << cchRun << " " << cchMax;
            ASSERT_EQ(std::string(szNarrow), std::string(strExpected.begin(), strExpected.end())) << cchRun;
        }
    }
}

namespace
{

std::u16string LetterRun(int cch)
{
    std::u16string str;
    for (int i = 0; i < cch; ++i)
        str += char16_t(u'a' + i % 26);
    return str;
}

// A literal of N letters appended behind cchBefore characters.
template <std::size_t N> std::u16string AppendedLiteral(int cchBefore)
{
    char16_t sz[N + 1];
    for (std::size_t i = 0; i < N; ++i)
        sz[i] = char16_t(u'a' + i % 26);
    sz[N] = 0;
    Base::CTextBuffer text;
    for (int i = 0; i < cchBefore; ++i)
        text.AppendLiteral(u"_");
    text.AppendLiteral(sz);
    return text.c_str();
}

template <std::size_t N> void ExpectLiteralWhole(int cchBefore)
{
    EXPECT_EQ(AppendedLiteral<N>(cchBefore), std::u16string(size_t(cchBefore), u'_') + LetterRun(int(N)))
        << "length " << N << " after " << cchBefore;
}

template <std::size_t... N> void ExpectLiteralsWhole(int cchBefore, std::index_sequence<N...>)
{
    (ExpectLiteralWhole<N + 1>(cchBefore), ...);
}

} // namespace

// Literals and runs are copied by moves of a few sizes that overlap: every length, from every
// start, holds exactly its characters.
TEST(Printf, LiteralsAndRunsOfEveryLengthAreCopiedWhole)
{
    for (int cchBefore = 0; cchBefore <= 9; ++cchBefore)
    {
        ExpectLiteralsWhole(cchBefore, std::make_index_sequence<40>());
        // Past 64 a run is copied by the library; up to it by moves from both ends.
        for (int cchRun = 1; cchRun <= 70; ++cchRun)
        {
            const Base::CString strRun(LetterRun(cchRun).c_str());
            Base::CTextBuffer text;
            for (int i = 0; i < cchBefore; ++i)
                text.AppendLiteral(u"_");
            text.Append(strRun);
            text.AppendLiteral(u"|");
            EXPECT_EQ(std::u16string(text.c_str()), std::u16string(size_t(cchBefore), u'_') + LetterRun(cchRun) + u"|")
                << cchRun << " after " << cchBefore;
        }
    }
    // A run cut by the room left, to either side of the longest run copied by moves.
    const Base::CString strLong(LetterRun(70).c_str());
    for (int cchRoom = 60; cchRoom <= 70; ++cchRoom)
    {
        Base::CTextBuffer text;
        text.AppendLiteral(u"_");
        {
            Base::CTextBuffer::CLimit room(text, cchRoom);
            text.Append(strLong);
        }
        text.AppendLiteral(u"|");
        EXPECT_EQ(std::u16string(text.c_str()), u"_" + LetterRun(70).substr(0, size_t(cchRoom)) + u"|") << cchRoom;
    }
}

// A formatted string ends at the text's first zero character and at its limit.
TEST(Printf, FormattedStringsEndAtTheFirstZeroAndTheirLimit)
{
    EXPECT_EQ(Base::CString(20, u"ab%cde", 0), Base::CString(u"ab"));
    EXPECT_TRUE(Base::CString(20, u"%cde", 0).IsEmpty());
    EXPECT_EQ(Base::CString(3, u"%s", u"abcdef"), Base::CString(u"abc"));
    EXPECT_EQ(Base::CString(20, u"%d|%s", 12, u"x"), Base::CString(u"12|x"));
}

// Each piece reads as a string formatted on its own would: cut at its limit and at a zero
// character, one piece after another; text past the capacity is dropped.
TEST(Printf, TextBufferPiecesReadAsStringsOfTheirOwn)
{
    Base::CTextBuffer text;
    text.AppendFormat(5, u"%s", u"abcdefgh");
    text.AppendFormat(10, u"[%c]%d", 0, 42);
    text.Append(u"(x)");
    text.AppendFormat(8, u" %.3s|", u"wxyz");
    EXPECT_EQ(std::u16string(text.c_str()), u"abcde[(x) wxy|");
    EXPECT_EQ(text.Length(), 14);

    // A piece put together from several appends is cut as one string of its own: limits nest, and
    // an inner limit never reaches past an outer one.
    Base::CTextBuffer pieces;
    {
        Base::CTextBuffer::CLimit piece(pieces, 12);
        pieces.Append(u"Worker, ");
        pieces.AppendDecimal(-31);
        {
            Base::CTextBuffer::CLimit inner(pieces, 50);
            pieces.AppendFormat(30, u"%s", u"DELAY for 7");
        }
        pieces.Append(u"lost");
    }
    pieces.AppendDecimal(2147483647);
    EXPECT_EQ(std::u16string(pieces.c_str()), std::u16string(Base::CString(12, u"Worker, %d%s", -31, u"DELAY for 7").c_str()) +
                                                  u"2147483647");

    Base::CTextBuffer full;
    for (int i = 0; i < 200; ++i)
        full.AppendFormat(10, u"%08d;", i);
    EXPECT_EQ(full.Length(), Base::CTextBuffer::c_cchCapacity);
    EXPECT_EQ(full.c_str()[Base::CTextBuffer::c_cchCapacity], 0);
    EXPECT_EQ(std::u16string(full.c_str()).substr(0, 18), u"00000000;00000001;");
}

// A kept text is copied for a probe that matches its key and written afresh otherwise; a text cut
// by the room left or longer than the most kept is written but never kept, so a later append
// with room writes the whole text.
TEST(Printf, KeptTextsAreCopiedForTheirKeyOnlyAndOnlyWhenWhole)
{
    Base::TKeptText<int, 8> kept;
    int cWrites = 0;
    auto append = [&](Base::CTextBuffer& text, int nKey)
    {
        kept.Append(text, nKey,
                    [&](Base::CTextBuffer& out)
                    {
                        ++cWrites;
                        out.AppendLiteral(u"n=");
                        out.AppendDecimal(nKey);
                    });
    };
    struct SCase
    {
        int nKey;
        int cchRoom;
        const char16_t* pszExpected;
        bool bWritten; // a release build writes the text (a debug build writes every one)
    };
    const SCase aCases[] = {
        {7, 100, u"n=7", true},         {7, 100, u"n=7", false},       {12, 100, u"n=12", true},
        {7, 100, u"n=7", true},         {7, 2, u"n=", false},          {7, 3, u"n=7", false},
        {123456, 3, u"n=1", true},      {123456, 100, u"n=123456", true}, {123456, 100, u"n=123456", false},
        // Too long to keep: the text kept before stays.
        {1234567, 100, u"n=1234567", true}, {1234567, 100, u"n=1234567", true},
        {123456, 100, u"n=123456", false},
    };
    for (const SCase& c : aCases)
    {
        Base::CTextBuffer text;
        text.AppendLiteral(u"<");
        {
            Base::CTextBuffer::CLimit room(text, c.cchRoom);
            const int cWritesBefore = cWrites;
            append(text, c.nKey);
#ifdef NDEBUG
            EXPECT_EQ(c.bWritten, cWrites != cWritesBefore) << c.nKey << " in " << c.cchRoom;
#else
            EXPECT_NE(cWritesBefore, cWrites) << c.nKey << " in " << c.cchRoom;
#endif
        }
        text.AppendLiteral(u">");
        EXPECT_EQ(u"<" + std::u16string(c.pszExpected) + u">", text.c_str()) << c.nKey << " in " << c.cchRoom;
    }
}

// A kept text copied whole with its store, where the room holds the store, is its own characters
// only: the store's units past it (zeros at first, then the tail of a longer text kept before) are
// overwritten by what follows or lie past the text's end. Where the room does not hold the store,
// the text is copied as a run, cut where the room ends. Texts from short to longer than the runs
// copied by moves (64), behind texts of every length.
TEST(Printf, KeptTextsCopiedWithTheirStoreHoldOnlyTheirCharacters)
{
    constexpr int c_cchStore = 88;
    Base::TKeptText<int, c_cchStore> kept;
    auto append = [&](Base::CTextBuffer& text, int cch)
    {
        kept.Append(text, cch,
                    [cch](Base::CTextBuffer& out) { out.Append(Base::CString(LetterRun(cch).c_str())); });
    };
    struct SCase
    {
        int cch;     // the kept text's length, and its key
        int cchRoom; // the room left for it
    };
    const SCase aCases[] = {{70, 200}, {70, 200}, {3, 200}, {3, 200},  {88, 200}, {88, 200}, {88, 88},
                            {88, 87},  {40, 200}, {40, 88}, {40, 87},  {40, 39},  {65, 200}, {65, 65},
                            {1, 200},  {1, 200},  {1, 1},   {87, 100}, {87, 100}, {87, 5}};
    for (const SCase& c : aCases)
    {
        for (int cchBefore : {0, 1, 7, 30})
        {
            Base::CTextBuffer text;
            for (int i = 0; i < cchBefore; ++i)
                text.AppendLiteral(u"_");
            {
                Base::CTextBuffer::CLimit room(text, c.cchRoom);
                append(text, c.cch);
                EXPECT_EQ(text.Length(), cchBefore + std::min(c.cch, c.cchRoom))
                    << c.cch << " in " << c.cchRoom;
            }
            const std::u16string strBefore(size_t(cchBefore), u'_');
            const std::u16string strKept = LetterRun(c.cch).substr(0, size_t(std::min(c.cch, c.cchRoom)));
            EXPECT_EQ(std::u16string(text.c_str()), strBefore + strKept) << c.cch << " in " << c.cchRoom;
            text.AppendLiteral(u"|");
            EXPECT_EQ(std::u16string(text.c_str()), strBefore + strKept + u"|")
                << c.cch << " in " << c.cchRoom;
        }
    }
}

// Names widened where the program is compiled hold the characters SetFromAnsi(psz, false) gives,
// bytes above 127 as the unit of the same number and empty names included, each at its own place.
TEST(Printf, WidenedNamesAreTheNamesAsStringsWidenThem)
{
    static constexpr const char* s_apszNames[] = {"Flame Bike", "", "caf\xe9", "x", ""};
    constexpr int c_cNames = int(std::size(s_apszNames));
    constexpr auto c_name = [](int i) { return std::string_view(s_apszNames[i]); };
    static constexpr Base::TWidenedNames<c_cNames, Base::TotalNamesLength(c_cNames, c_name)> s_names{c_name};
    static_assert(Base::TotalNamesLength(c_cNames, c_name) == 15);
    for (int i = 0; i < c_cNames; ++i)
    {
        Base::CString str;
        str.SetFromAnsi(s_apszNames[i], false);
        EXPECT_EQ(std::u16string_view(s_names.Text(i), size_t(s_names.Length(i))),
                  std::u16string_view(str.c_str(), size_t(str.Length())))
            << i;
    }
    EXPECT_EQ(s_names.Text(2)[3], char16_t(0xe9));
    constexpr auto c_none = [](int) { return std::string_view(); };
    constexpr Base::TWidenedNames<2, 0> noNames{c_none};
    EXPECT_EQ(noNames.Length(0) + noNames.Length(1), 0);
}
