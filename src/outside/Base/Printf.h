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

#include "outside/Base/Assert.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>

namespace Base
{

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

    class CLimit
    {
    public:
        // Appends stop cchMax characters from the current end, or where an outer limit stops them.
        CLimit(CTextBuffer& text, int cchMax);
        ~CLimit() { m_text.m_cchLimit = m_cchOuterLimit; }
        CLimit(const CLimit&) = delete;
        CLimit& operator=(const CLimit&) = delete;

    private:
        CTextBuffer& m_text;
        int m_cchOuterLimit;
    };

    CTextBuffer() { m_sz[0] = 0; }
    CTextBuffer(const CTextBuffer&) = delete;
    CTextBuffer& operator=(const CTextBuffer&) = delete;

    void Append(const char16_t* psz);
    // A string literal, as Append writes it: a literal holds no zero before its end, so its length
    // is known where it is written and a piece that fits is one copy of a fixed size.
    template <std::size_t N> void AppendLiteral(const char16_t (&sz)[N])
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
        std::memcpy(m_sz + m_cch, sz, size_t(cch) * sizeof(char16_t));
        m_cch += cch;
        m_sz[m_cch] = 0;
    }
    // The text "%d" writes.
    void AppendDecimal(int n);
    // The text "%*x" writes with that width (0: none): lower-case digits, padded with spaces.
    void AppendHex(unsigned n, int cchWidth = 0);
    // The text "%*.*f" writes with that width and precision.
    void AppendFixed(double d, int nPrecision = 6, int cchWidth = 0);
    void AppendFormat(int cchMax, const char16_t* pszFormat, ...);
    void AppendFormatV(int cchMax, const char16_t* pszFormat, va_list args);
    const char16_t* c_str() const { return m_sz; }
    int Length() const { return m_cch; }
    // The whole buffer (c_cchCapacity + 1 units, terminated after Length()), for handing the text
    // to a consumer that rewrites it in place, as the trace's handlers do; the text is spent then.
    char16_t* GetBuffer() { return m_sz; }

private:
    int Room() const { return m_cchLimit - m_cch; }

    // Only the text up to its terminator is ever written or read.
    char16_t m_sz[c_cchCapacity + 1];
    int m_cch = 0;
    int m_cchLimit = c_cchCapacity;
};

} // namespace Base
