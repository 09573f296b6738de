// Reference-counted strings: a string is one pointer to a shared block of characters, copied by
// sharing and detached before a write (copy on write).
//
//   Base::CString str(u"Grunk");            // wide (char16_t) text
//   Base::CAnsiString ansi("Grunk");        // narrow text
//   Base::CString fmt(100, u"%d units", n); // formatted, at most 100 characters
//   str += u" 2";  str.c_str();  str.Length();
//
// Every empty string shares the one blank block, which is never counted or written. Copies and
// assignments never copy characters; the block's length and checksum are computed once and
// cached. Strings move by plain byte copies, so containers may relocate them.
#pragma once

#include "outside/Base/Assert.h"
#include "outside/Base/Crc.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace Base
{

template <class T> struct SStringData
{
    uint16_t cRef;      // strings sharing the block
    int32_t nLength;    // characters before the terminator; -1 while unknown
    int32_t nAllocSize; // capacity in characters, below 100,000,000
    uint8_t bHashValid; // nHash holds the checksum of the current text
    uint32_t nHash;     // MemoryCRC of the characters

    T* Data() { return reinterpret_cast<T*>(this + 1); }
    const T* Data() const { return reinterpret_cast<const T*>(this + 1); }

    // The shared block of every empty string, recognised by its address.
    static SStringData* TheBlankStringData();
};

template <class T> class TString;
using CString = TString<char16_t>;
using CAnsiString = TString<char>;

template <class T> class TString
{
public:
    using SData = SStringData<T>;
    static constexpr int c_nMaxAllocSize = 100000000;

    TString() : m_pData(SData::TheBlankStringData()) {}
    TString(const T* psz) : m_pData(SData::TheBlankStringData())
    {
        if (psz != nullptr && psz[0] != 0)
        {
            int cch = StrLen(psz);
            Init(cch, cch, psz);
        }
    }
    TString(int nAllocSize, int nLength, const T* pch) : m_pData(SData::TheBlankStringData())
    {
        BASE_ASSERT(nAllocSize >= nLength);
        Init(nAllocSize, nLength, pch);
    }
    // Formats into at most cchMax characters (wide rules for CString, narrow for CAnsiString).
    TString(int cchMax, const T* pszFormat, ...) : m_pData(SData::TheBlankStringData())
    {
        va_list args;
        va_start(args, pszFormat);
        InitFormatV(cchMax, pszFormat, args);
        va_end(args);
    }
    TString(const TString& other) : m_pData(other.m_pData)
    {
        if (!IsBlank())
        {
            BASE_ASSERT(m_pData->cRef != 65535);
            ShareOrCopy();
        }
    }
    ~TString() { Release(m_pData); }

    TString& operator=(const TString& other)
    {
        SData* pOld = m_pData;
        m_pData = other.m_pData;
        if (!IsBlank())
        {
            BASE_ASSERT(m_pData->cRef != 65535);
            ShareOrCopy();
        }
        Release(pOld);
        return *this;
    }

    // Block allocation of every string (bytes); Allocate throws "MEMORY ERROR" when it fails.
    static void* Allocate(size_t cb);
    static void Deallocate(void* p);

    const T* c_str() const { return m_pData->Data(); }
    bool IsEmpty() const { return m_pData->Data()[0] == 0; }
    int Size() const { return m_pData->nAllocSize; }
    int Length() const
    {
        if (m_pData->nLength == -1)
            m_pData->nLength = StrLen(m_pData->Data());
        else
            BASE_ASSERT(m_pData->nLength >= 0);
        return m_pData->nLength;
    }
    T operator[](int iIndex) const
    {
        BASE_ASSERT(iIndex >= 0 && iIndex <= Length());
        return m_pData->Data()[iIndex];
    }
    T GetLast() const
    {
        int cch = Length();
        if (cch == 0)
            return 0;
        BASE_ASSERT_TEXT(cch - 1 <= Length(), "iIndex >= 0 && iIndex <= Length()");
        return m_pData->Data()[cch - 1];
    }

    // The address of character iIndex in a block of this string alone; the length becomes unknown,
    // so a caller may place a terminator there.
    T* GetWritable(int iIndex = 0)
    {
        BASE_ASSERT(iIndex >= 0 && iIndex <= Length());
        MakeUnique();
        m_pData->nLength = -1;
        m_pData->bHashValid = 0;
        return m_pData->Data() + iIndex;
    }
    // Places the terminator at nLength (within the capacity), or -1: count on demand.
    void SetLength(int nLength)
    {
        BASE_ASSERT(nLength >= -1 && nLength <= Size());
        if (IsBlank())
            return;
        MakeUnique();
        if (nLength >= 0)
            m_pData->Data()[nLength] = 0;
        m_pData->nLength = nLength;
        m_pData->bHashValid = 0;
    }

    void MakeUnique()
    {
        if (m_pData->cRef == 1)
            return;
        SData* pOld = m_pData;
        m_pData = CloneBlock(pOld);
        if (!IsBlankBlock(pOld))
            --pOld->cRef;
    }

    // Changes the capacity keeping the first characters that fit; 0 makes the string blank.
    void SetAllocSize(int nNewSize)
    {
        BASE_ASSERT(nNewSize >= 0);
        if (nNewSize <= 0)
        {
            Release(m_pData);
            m_pData = SData::TheBlankStringData();
            return;
        }
        SData* pOld = m_pData;
        int cKeep = pOld->nAllocSize < nNewSize ? pOld->nAllocSize : nNewSize;
        SData* pNew = NewBlock(nNewSize);
        std::memcpy(pNew->Data(), pOld->Data(), size_t(cKeep) * sizeof(T));
        pNew->Data()[cKeep] = 0;
        pNew->nLength = cKeep;
        m_pData = pNew;
        Release(pOld);
    }

    // Makes the text empty, keeping the capacity.
    void Empty()
    {
        if (m_pData->Data()[0] == 0)
            return;
        MakeUnique();
        m_pData->nLength = -1;
        m_pData->bHashValid = 0;
        m_pData->Data()[0] = 0;
    }

    TString& operator+=(const TString& other)
    {
        if (other.IsEmpty())
            return *this;
        MakeUnique();
        int a = Length();
        int b = other.Length();
        if (m_pData->nAllocSize < a + b)
        {
            // Keeps a self-append's source alive while the block is replaced.
            TString keep(other);
            SetAllocSize(2 * (a + b));
            std::memcpy(m_pData->Data() + a, keep.c_str(), size_t(b) * sizeof(T));
        }
        else
            std::memmove(m_pData->Data() + a, other.c_str(), size_t(b) * sizeof(T));
        m_pData->Data()[a + b] = 0;
        m_pData->bHashValid = 0;
        m_pData->nLength = a + b;
        return *this;
    }
    TString& operator+=(const T* psz) { return *this += TString(psz); }
    TString& operator+=(char ch) requires(sizeof(T) == 1)
    {
        char sz[2] = {ch, 0};
        return *this += TString(sz);
    }
    TString& operator+=(const char* psz) requires(sizeof(T) == 2)
    {
        TString wide;
        wide.SetFromAnsi(psz, true);
        return *this += wide;
    }

    friend TString operator+(const TString& left, const TString& right)
    {
        TString result(left);
        result += right;
        return result;
    }
    friend TString operator+(const TString& left, const T* right) { return left + TString(right); }
    friend TString operator+(const T* left, const TString& right) { return TString(left) + right; }

    // The cached checksum of the characters, shared by every string on the block.
    uint32_t GetHash() const
    {
        if (!m_pData->bHashValid)
        {
            m_pData->nHash = MemoryCRC(m_pData->Data(), Length() * int(sizeof(T)));
            m_pData->bHashValid = 1;
        }
        return m_pData->nHash;
    }
    // Checksums first (cheap and usually decisive), then the characters.
    bool operator==(const TString& other) const
    {
        if (m_pData == other.m_pData)
            return true;
        if (GetHash() != other.GetHash())
            return false;
        int cch = Length();
        return cch == other.Length() && std::memcmp(c_str(), other.c_str(), size_t(cch) * sizeof(T)) == 0;
    }
    bool operator==(const T* psz) const { return Compare(psz) == 0; }

    // Members of Base.
    // Narrow text to this string: bUtf8 decodes UTF-8 (invalid bytes as Latin-1), else Latin-1.
    void SetFromAnsi(const char* psz, bool bUtf8) requires(sizeof(T) == 2);
    void SetFromAnsiString(const CAnsiString& str, bool bUtf8) requires(sizeof(T) == 2);
    // The text as UTF-8, through the platform sink.
    CAnsiString ToUTF8() const requires(sizeof(T) == 2);

    // Leading blanks, an optional sign, then decimal digits (a 0x prefix for hexadecimal); the
    // rest is ignored. Text that is no number gives 0.
    int CastToInt() const;
    float CastToFloat() const;
    double CastToDouble() const;
    static int StrToInt(const T* psz);
    static TString IntToStr(int n);

    // <0, 0, >0 as the characters compare (by code unit); CompareNI ignores ASCII case and looks at
    // no more than the first cch characters.
    int Compare(const T* psz) const;
    int Compare(const TString& other) const { return Compare(other.c_str()); }
    int CompareNI(const T* psz, int cch) const;

    // The index of the first occurrence at or after iStart, or -1.
    int IndexOf(T ch, int iStart = 0) const;
    int IndexOf(const T* pszSub, int iStart = 0) const;
    // cch characters from iStart, clipped to the text; cch < 0 takes the rest.
    TString Substring(int iStart, int cch = -1) const;
    // Removes white space at both ends.
    void TrimBoth();
    // Keeps the first cch characters.
    void Truncate(int cch);
    // Replaces every occurrence of pszOld; returns how many were replaced.
    int SearchAndReplace(const T* pszOld, const T* pszNew);
    // After the last '\' or '/'; the folder part keeps its separator.
    TString GetFileNamePart() const;
    TString GetPathPart() const;
    static bool IsWhiteSpace(T ch);
    // The sum of the character values.
    int CharacterSum() const;
    // Canonicalises the text as a URL through the platform sink (spaces become %20).
    void URLCanonicalize();
    // A reversible scrambling of the text keyed by pszKey, in printable characters; ShowResult undoes
    // it and returns false (text unchanged) when the text is not one PrepResult made with that key.
    void PrepResult(const char* pszKey);
    bool ShowResult(const char* pszKey);

private:
    static int StrLen(const T* psz)
    {
        int cch = 0;
        while (psz[cch] != 0)
            ++cch;
        return cch;
    }
    static bool IsBlankBlock(const SData* p) { return p == SData::TheBlankStringData(); }
    bool IsBlank() const { return IsBlankBlock(m_pData); }

    static SData* NewBlock(int nAllocSize)
    {
        auto* p = static_cast<SData*>(Allocate(sizeof(SData) + (size_t(nAllocSize) + 1) * sizeof(T)));
        p->cRef = 1;
        p->nLength = 0;
        p->nAllocSize = nAllocSize;
        p->bHashValid = 0;
        p->nHash = 0;
        return p;
    }
    static SData* CloneBlock(const SData* pOld)
    {
        SData* p = NewBlock(pOld->nAllocSize);
        std::memcpy(p->Data(), pOld->Data(), (size_t(pOld->nAllocSize) + 1) * sizeof(T));
        p->nLength = pOld->nLength;
        p->bHashValid = pOld->bHashValid;
        p->nHash = pOld->nHash;
        return p;
    }
    static void Release(SData* p)
    {
        if (IsBlankBlock(p))
            return;
        if (p->cRef == 1)
            Deallocate(p);
        else
            --p->cRef;
    }
    // Takes one more reference to the current block; a block that already has the most sharers the
    // count can hold is copied instead, so the count never wraps.
    void ShareOrCopy()
    {
        if (m_pData->cRef == 65535)
            m_pData = CloneBlock(m_pData);
        else
            ++m_pData->cRef;
    }
    // Copies the nLength characters of the text (never more than the capacity) and zeroes the
    // rest of the buffer, so no caller's short text is read past its end.
    void Init(int nAllocSize, int nLength, const T* pch)
    {
        BASE_ASSERT(nAllocSize >= 0 && nAllocSize < 100000000);
        if (nAllocSize < 0 || nAllocSize >= c_nMaxAllocSize)
            return;
        if (nLength < 0 || nLength > nAllocSize)
            nLength = nLength < 0 ? 0 : nAllocSize;
        m_pData = NewBlock(nAllocSize);
        m_pData->nLength = nLength;
        if (pch != nullptr)
            std::memcpy(m_pData->Data(), pch, size_t(nLength) * sizeof(T));
        else
            std::memset(m_pData->Data(), 0, size_t(nLength) * sizeof(T));
        std::memset(m_pData->Data() + nLength, 0, (size_t(nAllocSize - nLength) + 1) * sizeof(T));
    }
    // The formatting constructor's work: a scratch buffer of cchMax + 1 characters.
    void InitFormatV(int cchMax, const T* pszFormat, va_list args);

    SData* m_pData;
};

template <> SStringData<char>* SStringData<char>::TheBlankStringData();
template <> SStringData<char16_t>* SStringData<char16_t>::TheBlankStringData();
template <> void TString<char>::InitFormatV(int cchMax, const char* pszFormat, va_list args);
template <> void TString<char16_t>::InitFormatV(int cchMax, const char16_t* pszFormat, va_list args);

} // namespace Base
