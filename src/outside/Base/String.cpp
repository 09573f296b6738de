// The members of the strings that live in Base rather than in the header.
#include "base/CString.h"

#include "outside/Base/BedroxSink.h"
#include "outside/Base/Error.h"
#include "outside/Base/Memory.h"
#include "outside/Base/Printf.h"
#include "outside/Base/Unicode.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Base
{

namespace
{

// The blank blocks: count 65535 (so a detach always copies), length 0, checksum of no bytes.
template <class T> struct SBlankBlock
{
    SStringData<T> header{65535, 0, 0, 1, 0};
    T terminator[1] = {0};
};
// Keeps the wide blank block's terminator directly behind its header, with no padding between
// them.
static_assert(sizeof(SStringData<char16_t>) % alignof(char16_t) == 0);

// One block for each character type, handed out by address through TheBlankStringData, so its
// content must stay as it is set here.
SBlankBlock<char> s_blankNarrow;
SBlankBlock<char16_t> s_blankWide;

template <class T> std::string ToNarrowDigits(const T* psz)
{
    std::string s;
    // Characters from 0x80 up become 0x7F, which ends a number. A plain cast would cut U+0130 down
    // to 0x30 and read it as the digit '0'.
    for (; *psz != 0; ++psz)
        s += (unsigned(*psz) < 0x80) ? char(*psz) : '\x7F';
    return s;
}

int DigitValue(unsigned ch)
{
    if (ch >= '0' && ch <= '9')
        return int(ch - '0');
    if (ch >= 'a' && ch <= 'f')
        return int(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F')
        return int(ch - 'A' + 10);
    // Larger than either base in use, so ParseInt's single test against nBase also stops at
    // non-digits and at the terminator.
    return 99;
}

// Reads as far as the digits go and ignores the rest: "12abc" gives 12, and text without digits
// gives 0. ParseSettingInt, by contrast, refuses such text.
template <class T> int ParseInt(const T* p)
{
    while (TString<T>::IsWhiteSpace(*p))
        ++p;
    bool bNegative = false;
    if (*p == '-' || *p == '+')
        bNegative = *p++ == '-';
    int nBase = 10;
    // The prefix counts only with a hexadecimal digit behind it: "0x1F" gives 31, while "0xg" is
    // read as decimal and gives 0. Each test looks one character further only when the one before
    // held, so the terminator is not passed.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(unsigned(p[2])) < 16)
    {
        nBase = 16;
        p += 2;
    }
    // Wraps as 32-bit arithmetic does, so no text overflows into undefined behaviour.
    uint32_t n = 0;
    // 4294967297 is 2^32 + 1 and comes out as 1.
    for (; DigitValue(unsigned(*p)) < nBase; ++p)
        n = n * uint32_t(nBase) + uint32_t(DigitValue(unsigned(*p)));
    // Negating while still unsigned makes "-2147483648" come out right, though its magnitude does
    // not fit an int.
    return int(bNegative ? 0u - n : n);
}

template <class T> double ParseDouble(const T* p)
{
    std::string s = ToNarrowDigits(p);
    const char* psz = s.c_str();
    while (*psz == ' ' || *psz == '\t' || *psz == '\r' || *psz == '\n')
        ++psz;
    // Plain decimal text only: strtod would also take hexadecimal, "inf" and "nan".
    std::string digits;
    const char* q = psz;
    if (*q == '-' || *q == '+')
        digits += *q++;
    // Several points may be copied; strtod then stops at the second, so "1.2.3" gives 1.2.
    while ((*q >= '0' && *q <= '9') || *q == '.')
        digits += *q++;
    if ((*q == 'e' || *q == 'E') && digits.find_first_of("0123456789") != std::string::npos)
    {
        // The exponent is gathered apart and added only once a digit follows, so "2e+" is read as
        // 2.
        std::string exponent(1, *q++);
        if (*q == '-' || *q == '+')
            exponent += *q++;
        if (*q >= '0' && *q <= '9')
        {
            while (*q >= '0' && *q <= '9')
                exponent += *q++;
            digits += exponent;
        }
    }
    // A lone sign or point has no value and answers 0 without the locale work below.
    if (digits.find_first_of("0123456789") == std::string::npos)
        return 0;
    // strtod in the C locale: the decimal point is always '.'.
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // uselocale changes the calling thread only. The old locale must be back in place before c is
    // freed, or the thread would go on using a freed one.
    locale_t old = uselocale(c);
    double d = std::strtod(digits.c_str(), nullptr);
    uselocale(old);
    freelocale(c);
    return d;
}

template <class T> unsigned FoldCase(T ch)
{
    // Going through the unsigned type first keeps a narrow byte such as 0xE9 at 233 where char is
    // signed. Only 'A'..'Z' are folded.
    unsigned n = unsigned(std::make_unsigned_t<T>(ch));
    return n >= 'A' && n <= 'Z' ? n + ('a' - 'A') : n;
}

template <class T> bool IsSeparator(T ch)
{
    return ch == '\\' || ch == '/';
}

// The scrambling of PrepResult: each byte is mixed with the key and a running value and written
// as two letters 'a'..'p'; a checksum of the plain text follows, so ShowResult can refuse text
// that was not made with the same key.
uint8_t KeyByte(const char* pszKey, size_t cchKey, size_t i, uint8_t nRunning)
{
    // The key is repeated over the text's length, and a fixed byte stands in when there is none.
    // Position and running value are mixed in as well, so equal plain bytes need not give equal
    // output. Both directions must call this with the same i and nRunning.
    uint8_t k = cchKey != 0 ? uint8_t(pszKey[i % cchKey]) : 0x5A;
    return uint8_t(k ^ nRunning ^ uint8_t(i * 151u + 17u));
}

} // namespace

template <> SStringData<char>* SStringData<char>::TheBlankStringData()
{
    return &s_blankNarrow.header;
}

template <> SStringData<char16_t>* SStringData<char16_t>::TheBlankStringData()
{
    return &s_blankWide.header;
}

template <class T> void* TString<T>::Allocate(size_t cb)
{
    // A null from AllocPrivate is raised as an error here, which is why InitFormatV uses the
    // result untested.
    void* p = AllocPrivate(cb);
    if (p == nullptr)
        BASE_THROW(0, CError(u"MEMORY ERROR"));
    return p;
}

template <class T> void TString<T>::Deallocate(void* p)
{
    FreePrivate(p);
}

// Formatted strings up to this length are formatted on the stack before they are copied.
constexpr int c_cchStackScratch = 1023;

template <> void TString<char16_t>::InitFormatV(int cchMax, const char16_t* pszFormat, va_list args)
{
    if (cchMax < 0)
        cchMax = 0;
    // Most formatted strings are short: their scratch is on the stack.
    char16_t szScratch[c_cchStackScratch + 1];
    // The buffer has one element more than cchMax for the terminator; 1023 characters still fit
    // the stack array, 1024 go to the heap.
    auto* pszScratch = cchMax <= c_cchStackScratch
                           ? szScratch
                           : static_cast<char16_t*>(Allocate((size_t(cchMax) + 1) * sizeof(char16_t)));
    // The string ends at the text's first zero character, as one made of the text would.
    const int cch = VSNWidePrintfLength(pszScratch, cchMax, pszFormat, args);
    *this = cch > 0 ? TString(cch, cch, pszScratch) : TString();
    // Only a heap buffer is given back; the pointer comparison tells the two cases apart. The
    // string has its own copy by now.
    if (pszScratch != szScratch)
        Deallocate(pszScratch);
}

template <> void TString<char>::InitFormatV(int cchMax, const char* pszFormat, va_list args)
{
    if (cchMax < 0)
        cchMax = 0;
    char szScratch[c_cchStackScratch + 1];
    auto* pszScratch = cchMax <= c_cchStackScratch ? szScratch : static_cast<char*>(Allocate(size_t(cchMax) + 1));
    // The text is completed in the scratch before this string is assigned, so an argument may
    // point into the string's old text.
    VSNPrintf(pszScratch, cchMax, pszFormat, args);
    *this = TString(pszScratch);
    if (pszScratch != szScratch)
        Deallocate(pszScratch);
}

template <class T> void TString<T>::SetFromAnsi(const char* psz, bool bUtf8) requires(sizeof(T) == 2)
{
    if (psz == nullptr || psz[0] == 0)
    {
        *this = TString();
        return;
    }
    std::string_view text(psz);
    if (bUtf8)
    {
        // The first call has no output buffer and only measures; the second writes that many units
        // into the room made for them.
        size_t cch = Utf8ToUtf16(text, nullptr, 0);
        SetAllocSize(int(cch));
        Utf8ToUtf16(text, GetWritable(0), cch);
        SetLength(int(cch));
        return;
    }
    SetAllocSize(int(text.size()));
    char16_t* p = GetWritable(0);
    // Without UTF-8 each byte becomes the character of the same number, 0xE9 giving U+00E9. The
    // unsigned cast prevents sign extension to 0xFFE9.
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = char16_t(static_cast<unsigned char>(text[i]));
    SetLength(int(text.size()));
}

template <class T>
void TString<T>::SetFromAnsiString(const CAnsiString& str, bool bUtf8) requires(sizeof(T) == 2)
{
    // Goes through the zero-terminated text, so characters behind an embedded zero are not taken
    // over.
    SetFromAnsi(str.c_str(), bUtf8);
}

template <class T> CAnsiString TString<T>::ToUTF8() const requires(sizeof(T) == 2)
{
    return g_psinkBedrox->ToUtf8(*this);
}

template <class T> int TString<T>::CastToInt() const
{
    // There is no sign of failure: "0" and text without a number both answer 0.
    return ParseInt(c_str());
}

template <class T> float TString<T>::CastToFloat() const
{
    return float(ParseDouble(c_str()));
}

template <class T> double TString<T>::CastToDouble() const
{
    return ParseDouble(c_str());
}

template <class T> int TString<T>::StrToInt(const T* psz)
{
    return psz != nullptr ? ParseInt(psz) : 0;
}

template <class T> TString<T> TString<T>::IntToStr(int n)
{
    // Digits are written backwards from the end. The longest result, "-2147483648", takes 11
    // characters and the terminator, so 16 are enough.
    T sz[16];
    T* p = sz + 15;
    *p = 0;
    // Negated as unsigned, since the smallest int has no positive counterpart: -2147483648 gives
    // the magnitude 2147483648.
    uint32_t nMagnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    do
    {
        *--p = T('0' + nMagnitude % 10);
        nMagnitude /= 10;
    } while (nMagnitude != 0);
    if (n < 0)
        *--p = '-';
    return TString(p);
}

// Orders by unsigned character value, so bytes from 0x80 up come after ASCII; null compares as an
// empty string. Where one string begins the other, the shorter comes first because its terminator
// is the smaller value.
template <class T> int TString<T>::Compare(const T* psz) const
{
    static const T s_szEmpty[1] = {0};
    const T* a = c_str();
    const T* b = psz != nullptr ? psz : s_szEmpty;
    for (;; ++a, ++b)
    {
        unsigned ca = unsigned(std::make_unsigned_t<T>(*a));
        unsigned cb = unsigned(std::make_unsigned_t<T>(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

template <class T> int TString<T>::CompareNI(const T* psz, int cch) const
{
    static const T s_szEmpty[1] = {0};
    const T* a = c_str();
    const T* b = psz != nullptr ? psz : s_szEmpty;
    for (int i = 0; i < cch; ++i)
    {
        unsigned ca = FoldCase(a[i]);
        unsigned cb = FoldCase(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both strings ended together, and reading further would pass their terminators. A cch of
        // 0 or less skips the loop and answers equal.
        if (ca == 0)
            return 0;
    }
    return 0;
}

template <class T> int TString<T>::IndexOf(T ch, int iStart) const
{
    int cch = Length();
    // A negative start means the beginning; one at or past the length finds nothing.
    for (int i = iStart < 0 ? 0 : iStart; i < cch; ++i)
        if (c_str()[i] == ch)
            return i;
    return -1;
}

template <class T> int TString<T>::IndexOf(const T* pszSub, int iStart) const
{
    if (pszSub == nullptr)
        return -1;
    int cch = Length();
    int cchSub = StrLen(pszSub);
    // The bound keeps memcmp inside the string. An empty pszSub matches at the start position as
    // long as that is not past the length.
    for (int i = iStart < 0 ? 0 : iStart; i + cchSub <= cch; ++i)
        if (std::memcmp(c_str() + i, pszSub, size_t(cchSub) * sizeof(T)) == 0)
            return i;
    return -1;
}

template <class T> TString<T> TString<T>::Substring(int iStart, int cch) const
{
    int cchAll = Length();
    if (iStart < 0)
        iStart = 0;
    if (iStart >= cchAll)
        return TString();
    // A negative cch asks for the rest. Comparing with what is left, not adding to iStart, avoids
    // overflow for a large cch: from "abcdef", start 4 and count 10 give "ef".
    if (cch < 0 || cch > cchAll - iStart)
        cch = cchAll - iStart;
    if (cch == 0)
        return TString();
    return TString(cch, cch, c_str() + iStart);
}

template <class T> void TString<T>::TrimBoth()
{
    int cch = Length();
    int iFirst = 0;
    while (iFirst < cch && IsWhiteSpace(c_str()[iFirst]))
        ++iFirst;
    int iEnd = cch;
    while (iEnd > iFirst && IsWhiteSpace(c_str()[iEnd - 1]))
        --iEnd;
    // Nothing to trim, so the string is left alone before GetWritable is asked for a buffer to
    // change.
    if (iFirst == 0 && iEnd == cch)
        return;
    if (iFirst == iEnd)
    {
        Empty();
        return;
    }
    T* p = GetWritable(0);
    // The ranges can overlap, hence memmove: for "  abc " three characters move from index 2 to 0
    // and the length becomes 3.
    std::memmove(p, p + iFirst, size_t(iEnd - iFirst) * sizeof(T));
    SetLength(iEnd - iFirst);
}

// Only ever shortens: a cch at or above the length changes nothing, and a negative one empties the
// string.
template <class T> void TString<T>::Truncate(int cch)
{
    if (cch < 0)
        cch = 0;
    if (cch >= Length())
        return;
    if (cch == 0)
        Empty();
    else
        SetLength(cch);
}

template <class T> int TString<T>::SearchAndReplace(const T* pszOld, const T* pszNew)
{
    if (pszOld == nullptr || pszOld[0] == 0)
        return 0;
    static const T s_szEmpty[1] = {0};
    if (pszNew == nullptr)
        pszNew = s_szEmpty;
    int cchOld = StrLen(pszOld);
    int cchNew = StrLen(pszNew);
    int cFound = 0;
    // Matches are counted without overlap, continuing behind each one: "aaa" holds "aa" once. The
    // copying loop below must step in the same way, or the computed size would not fit.
    for (int i = IndexOf(pszOld, 0); i != -1; i = IndexOf(pszOld, i + cchOld))
        ++cFound;
    if (cFound == 0)
        return 0;
    int cch = Length();
    // Taken in 64 bits because many matches with a long replacement could exceed an int. For
    // "aXbXc" with "X" replaced by "--" it is 5 + 2 * (2 - 1) = 7. A result that is too long
    // leaves the string unchanged and answers 0.
    int64_t cchResult = int64_t(cch) + int64_t(cFound) * (cchNew - cchOld);
    if (cchResult >= c_nMaxAllocSize)
        return 0;
    TString result;
    if (cchResult > 0)
    {
        result.SetAllocSize(int(cchResult));
        T* pOut = result.GetWritable(0);
        const T* pIn = c_str();
        int iIn = 0;
        for (int i = IndexOf(pszOld, 0); i != -1; i = IndexOf(pszOld, i + cchOld))
        {
            // Copies the stretch between the last match and this one, then the replacement. The
            // source stays intact because the output goes to a separate string.
            std::memcpy(pOut, pIn + iIn, size_t(i - iIn) * sizeof(T));
            pOut += i - iIn;
            std::memcpy(pOut, pszNew, size_t(cchNew) * sizeof(T));
            pOut += cchNew;
            iIn = i + cchOld;
        }
        std::memcpy(pOut, pIn + iIn, size_t(cch - iIn) * sizeof(T));
        result.SetLength(int(cchResult));
    }
    *this = result;
    return cFound;
}

template <class T> TString<T> TString<T>::GetFileNamePart() const
{
    int cch = Length();
    int i = cch;
    while (i > 0 && !IsSeparator(c_str()[i - 1]))
        --i;
    // Without a separator the whole string is the file name; with one at the very end the result
    // is empty.
    return i == 0 ? *this : Substring(i);
}

template <class T> TString<T> TString<T>::GetPathPart() const
{
    int i = Length();
    while (i > 0 && !IsSeparator(c_str()[i - 1]))
        --i;
    // The last separator stays on the path: "dir/a.txt" gives "dir/", and a bare file name gives
    // an empty path. Joined to GetFileNamePart's result it makes the full string again.
    return Substring(0, i);
}

template <class T> bool TString<T>::IsWhiteSpace(T ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

template <class T> int TString<T>::CharacterSum() const
{
    // Unsigned, so a long text wraps instead of overflowing; "ab" gives 97 + 98 = 195.
    uint32_t nSum = 0;
    for (const T* p = c_str(); *p != 0; ++p)
        nSum += unsigned(std::make_unsigned_t<T>(*p));
    return int(nSum);
}

template <class T> void TString<T>::URLCanonicalize()
{
    // The branch is chosen at compile time, since each sink method takes only its own string type
    // and the other call would not compile.
    if constexpr (sizeof(T) == 2)
        g_psinkBedrox->CanonicalizeUrlWide(*this);
    else
        g_psinkBedrox->CanonicalizeUrlNarrow(*this);
}

template <class T> void TString<T>::PrepResult(const char* pszKey)
{
    size_t cchKey = pszKey != nullptr ? std::char_traits<char>::length(pszKey) : 0;
    int cch = Length();
    std::string bytes;
    for (int i = 0; i < cch; ++i)
    {
        unsigned n = unsigned(std::make_unsigned_t<T>(c_str()[i]));
        // Characters are split low byte first by shifting, so the output does not depend on the
        // machine's byte order.
        for (size_t k = 0; k < sizeof(T); ++k)
            bytes += char((n >> (8 * k)) & 0xFF);
    }
    // The checksum covers the plain bytes and is then scrambled along with them. A narrow "Hi"
    // makes 2 + 4 bytes and so 12 letters; a wide one makes 4 + 4 bytes and 16 letters.
    uint32_t nCrc = MemoryCRC(bytes.data(), int(bytes.size()));
    for (int k = 0; k < 4; ++k)
        bytes += char((nCrc >> (8 * k)) & 0xFF);
    TString result;
    result.SetAllocSize(int(bytes.size() * 2));
    T* pOut = result.GetWritable(0);
    uint8_t nRunning = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        uint8_t b = uint8_t(uint8_t(bytes[i]) ^ KeyByte(pszKey, cchKey, i, nRunning));
        // The running value adds up plain bytes, not scrambled ones; ShowResult adds the bytes it
        // has just recovered and so stays in step.
        nRunning = uint8_t(nRunning + uint8_t(bytes[i]));
        pOut[2 * i] = T('a' + (b >> 4));
        pOut[2 * i + 1] = T('a' + (b & 0xF));
    }
    result.SetLength(int(bytes.size() * 2));
    *this = result;
}

// Undoes PrepResult with the same key. The string is replaced only after the checksum has matched;
// each false return leaves it as it was.
template <class T> bool TString<T>::ShowResult(const char* pszKey)
{
    size_t cchKey = pszKey != nullptr ? std::char_traits<char>::length(pszKey) : 0;
    int cch = Length();
    // Two letters make a byte, four bytes are the checksum, and what remains must be whole
    // characters. Eight letters are thus the shortest valid input and stand for an empty text.
    if (cch % 2 != 0 || size_t(cch) / 2 < 4 || ((size_t(cch) / 2 - 4) % sizeof(T)) != 0)
        return false;
    std::string bytes;
    uint8_t nRunning = 0;
    for (int i = 0; i < cch; i += 2)
    {
        // A character below 'a' wraps to a huge unsigned number, so the one test against 15
        // catches both sides of the range.
        unsigned hi = unsigned(c_str()[i]) - 'a';
        unsigned lo = unsigned(c_str()[i + 1]) - 'a';
        if (hi > 15 || lo > 15)
            return false;
        uint8_t b = uint8_t(uint8_t(hi << 4 | lo) ^ KeyByte(pszKey, cchKey, size_t(i / 2), nRunning));
        nRunning = uint8_t(nRunning + b);
        bytes += char(b);
    }
    size_t cbText = bytes.size() - 4;
    uint32_t nCrc = 0;
    // Puts the checksum together low byte first, as PrepResult appended it.
    for (int k = 0; k < 4; ++k)
        nCrc |= uint32_t(uint8_t(bytes[cbText + size_t(k)])) << (8 * k);
    if (nCrc != MemoryCRC(bytes.data(), int(cbText)))
        return false;
    int cchText = int(cbText / sizeof(T));
    TString result;
    if (cchText > 0)
    {
        result.SetAllocSize(cchText);
        T* pOut = result.GetWritable(0);
        for (int i = 0; i < cchText; ++i)
        {
            unsigned n = 0;
            for (size_t k = 0; k < sizeof(T); ++k)
                n |= unsigned(uint8_t(bytes[size_t(i) * sizeof(T) + k])) << (8 * k);
            pOut[i] = T(n);
        }
        result.SetLength(cchText);
    }
    *this = result;
    return true;
}

// Each out-of-line member for both character types (the narrow-to-wide ones for the wide string).
#define BASE_INSTANTIATE_STRING_MEMBERS(T)                                                                   \
    template void* TString<T>::Allocate(size_t);                                                             \
    template void TString<T>::Deallocate(void*);                                                             \
    template int TString<T>::CastToInt() const;                                                              \
    template float TString<T>::CastToFloat() const;                                                          \
    template double TString<T>::CastToDouble() const;                                                        \
    template int TString<T>::StrToInt(const T*);                                                             \
    template TString<T> TString<T>::IntToStr(int);                                                           \
    template int TString<T>::Compare(const T*) const;                                                        \
    template int TString<T>::CompareNI(const T*, int) const;                                                 \
    template int TString<T>::IndexOf(T, int) const;                                                          \
    template int TString<T>::IndexOf(const T*, int) const;                                                   \
    template TString<T> TString<T>::Substring(int, int) const;                                               \
    template void TString<T>::TrimBoth();                                                                    \
    template void TString<T>::Truncate(int);                                                                 \
    template int TString<T>::SearchAndReplace(const T*, const T*);                                           \
    template TString<T> TString<T>::GetFileNamePart() const;                                                 \
    template TString<T> TString<T>::GetPathPart() const;                                                     \
    template bool TString<T>::IsWhiteSpace(T);                                                               \
    template int TString<T>::CharacterSum() const;                                                           \
    template void TString<T>::URLCanonicalize();                                                             \
    template void TString<T>::PrepResult(const char*);                                                       \
    template bool TString<T>::ShowResult(const char*);

// The member templates are defined in this source file, so other units can link only against what
// is instantiated here; a new out-of-line member needs its line in the macro.
BASE_INSTANTIATE_STRING_MEMBERS(char)
BASE_INSTANTIATE_STRING_MEMBERS(char16_t)
template void TString<char16_t>::SetFromAnsi(const char*, bool);
template void TString<char16_t>::SetFromAnsiString(const CAnsiString&, bool);
template CAnsiString TString<char16_t>::ToUTF8() const;

} // namespace Base
