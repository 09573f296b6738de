/*
 * Cuts a named section out of a settings text and answers typed questions about its keys. A
 * CSettingsBlock gets its text in the constructor, which walks the lines with NextLine and
 * Content; CSettingsText makes the same cut faster by handing that constructor a start position
 * from its map. Reads by key on a block go through GetSettingAsString, which sorts the key lines
 * into an index at the first lookup that needs it and then does a binary search. The numeric and
 * required getters parse what it finds and add problems to m_strError. Save and Load carry name,
 * text and source; errors and index stay behind.
 */
#include "outside/Base/SettingsBlock.h"

#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace Base
{

namespace
{

// The limit given for formatting one error; m_strError may grow past it, as AddError joins many.
constexpr int c_cchErrorMax = 600;

// '\n' counts as blank, so a caller that must stay within one line tests for it separately, as
// FindSettingValue does.
bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

// The result points into the same characters as s, which IndexKeyLines relies on to turn a value
// into an offset; it must not outlive them.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The line starting at pos (without its line break); pos moves to the next line.
std::string_view NextLine(std::string_view text, size_t& pos)
{
    const size_t iEnd = text.find('\n', pos);
    // A last line without a break ends at the text's size, and pos is put there too, so that loops
    // on pos < size end. For "a\nb" pos goes 0, 2, 3.
    const size_t iStop = iEnd == std::string_view::npos ? text.size() : iEnd;
    std::string_view line = text.substr(pos, iStop - pos);
    pos = iStop == text.size() ? text.size() : iStop + 1;
    return line;
}

// A line's meaningful part: before any comment, trimmed.
std::string_view Content(std::string_view line)
{
    // The cut is made at the first "//" wherever it stands, so a value cannot hold one: "Key =
    // a//b" gives "Key = a".
    const size_t iComment = line.find("//");
    return Trim(iComment == std::string_view::npos ? line : line.substr(0, iComment));
}

// Bytes outside 'A'..'Z' pass unchanged whatever the locale, so accented letters match only when
// their bytes are equal.
char LowerAscii(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string_view View(const CAnsiString& str)
{
    return std::string_view(str.c_str(), size_t(str.Length()));
}

CAnsiString MakeAnsi(std::string_view s)
{
    // An empty view may carry a null data pointer, so it takes the default string instead of a
    // copy.
    return s.empty() ? CAnsiString() : CAnsiString(int(s.size()), int(s.size()), s.data());
}

// Strips the leading '+' that from_chars does not take.
std::string_view NumberText(const CAnsiString& strValue)
{
    std::string_view s = Trim(View(strValue));
    // "+5" becomes "5", but "+-5" keeps its plus so that from_chars refuses it instead of reading
    // -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+')
        s.remove_prefix(1);
    return s;
}

bool ReadNarrow(CInStream& in, CAnsiString& str)
{
    const int32_t cch = in.GetCompressedInt();
    // The length comes from the stream, so it is checked against the size limit and the data at
    // hand before Peek is used.
    if (in.HasError() || cch < 0 || cch >= CAnsiString::c_nMaxAllocSize || !in.EnsureData(cch))
        return false;
    str = MakeAnsi(std::string_view(in.Peek(), size_t(cch)));
    return in.Skip(cch);
}

bool ReadWide(CInStream& in, CString& str)
{
    const int32_t cch = in.GetCompressedInt();
    if (in.HasError() || cch < 0 || cch >= CString::c_nMaxAllocSize || !in.EnsureData(2 * cch))
        return false;
    if (cch == 0)
    {
        str = CString();
        return true;
    }
    CString strRead(cch, 0, u"");
    char16_t* pch = strRead.GetWritable();
    for (int i = 0; i < cch; ++i)
        pch[i] = char16_t(in.GetUShort());
    strRead.SetLength(cch);
    str = strRead;
    return !in.HasError();
}

} // namespace

bool FindSettingValue(const char* pchText, int cchText, const char* pszKey, CAnsiString& strValue)
{
    if (pchText == nullptr || cchText <= 0 || pszKey == nullptr)
        return false;
    const std::string_view text(pchText, size_t(cchText));
    const std::string_view key = Trim(pszKey);
    size_t pos = 0;
    while (pos < text.size())
    {
        // A line whose first character is not the key's holds another setting or none: most
        // lines of a block go without their comment, trim and name being looked at.
        size_t iFirst = pos;
        // Stopping at '\n' keeps iFirst on the current line; an empty line then falls through to
        // the full path, where it has no '='.
        while (iFirst < text.size() && IsBlank(text[iFirst]) && text[iFirst] != '\n')
            ++iFirst;
        // Looking for "Races", the line "  StartGrunk = 500" is dropped on 's' against 'r' alone.
        // An empty key has no first character to compare and takes the full path for each line.
        if (!key.empty() && iFirst < text.size() && LowerAscii(text[iFirst]) != LowerAscii(key.front()) &&
            text[iFirst] != '\n')
        {
            const size_t iEnd = text.find('\n', iFirst);
            pos = iEnd == std::string_view::npos ? text.size() : iEnd + 1;
            continue;
        }
        const std::string_view line = Content(NextLine(text, pos));
        const size_t iEquals = line.find('=');
        if (iEquals == std::string_view::npos || !EqualsNoCase(Trim(line.substr(0, iEquals)), key))
            continue;
        // Only the first '=' divides the line, so "A = b = c" gives "b = c". strValue is written
        // on a match alone and keeps its old content otherwise.
        strValue = MakeAnsi(Trim(line.substr(iEquals + 1)));
        return true;
    }
    return false;
}

bool ParseSettingInt(const CAnsiString& strValue, int& n)
{
    const std::string_view s = NumberText(strValue);
    int nRead = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), nRead);
    // from_chars stops at the first character it cannot use: "12x" reads 12 but leaves ptr at 'x',
    // so it fails here. 3000000000 does not fit an int and fails through ec.
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size())
        return false;
    n = nRead;
    return true;
}

bool ParseSettingFloat(const CAnsiString& strValue, float& f)
{
    const std::string_view s = NumberText(strValue);
    float fRead = 0.0f;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), fRead);
    // from_chars also takes "inf" and "nan", which isfinite turns away; 1e50 is too large for a
    // float and fails through ec.
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(fRead))
        return false;
    f = fRead;
    return true;
}

void SplitSettingList(const CAnsiString& strValue, TStack<CAnsiString>& aItems)
{
    const std::string_view s = View(strValue);
    size_t i = 0;
    while (i < s.size())
    {
        while (i < s.size() && (s[i] == ',' || IsBlank(s[i])))
            ++i;
        const size_t iStart = i;
        while (i < s.size() && s[i] != ',' && !IsBlank(s[i]))
            ++i;
        // Separators at the end leave iStart at the text's size, so no empty item is added: "a,,
        // b, " gives "a" and "b".
        if (i > iStart)
            aItems.Add(MakeAnsi(s.substr(iStart, i - iStart)));
    }
}

CSettingsBlock::CSettingsBlock(const CAnsiString& strName, const CAnsiString& strFileText,
                               const CString& strSource)
    : CSettingsBlock(strName, strFileText, strSource, 0)
{
}

// posFrom must be the start of a line, since the first NextLine would otherwise compare only a
// line's tail with the name. When no section is found the block keeps its name and source, with
// empty text and no error.
CSettingsBlock::CSettingsBlock(const CAnsiString& strName, const CAnsiString& strFileText,
                               const CString& strSource, size_t posFrom)
    : m_strName(strName), m_strSource(strSource)
{
    const std::string_view name = Trim(View(strName));
    const std::string_view text = View(strFileText);
    // Without this an empty name would equal any blank line, and a blank line before "{" would
    // open a section.
    if (name.empty())
        return;
    size_t pos = posFrom;
    while (pos < text.size())
    {
        if (!EqualsNoCase(Content(NextLine(text, pos)), name))
            continue;
        // The name must be followed (after blank lines) by the opening brace; a name that is
        // merely mentioned in a larger text is passed by.
        size_t posBody = pos;
        std::string_view next;
        while (posBody < text.size() && (next = Content(NextLine(text, posBody))).empty())
        {
        }
        if (next != "{")
            continue;

        size_t posLine = posBody;
        while (posLine < text.size())
        {
            // The body ends where the line of "}" starts. In "A\n{\nx=1\n}" posBody is 4 and
            // iLineStart is 8, so the text is "x=1\n", with comments and line breaks kept.
            const size_t iLineStart = posLine;
            const std::string_view line = Content(NextLine(text, posLine));
            if (line == "}")
            {
                m_strText = MakeAnsi(text.substr(posBody, iLineStart - posBody));
                return;
            }
            if (line == "{")
                break; // the next section opens first: this one was never closed
        }
        // In this wide format %s takes a wide string and %S a narrow one. The text stays empty,
        // and no later section of the same name is tried.
        AddError(CString(c_cchErrorMax, u"%s: section %S has no closing \"}\".", m_strSource.c_str(),
                         m_strName.c_str()));
        return;
    }
}

namespace
{

// Must fold exactly as EqualsNoCase compares, or the map would miss names that the constructor's
// own search finds.
std::string LowerKey(std::string_view s)
{
    std::string str(s);
    for (char& ch : str)
        ch = LowerAscii(ch);
    return str;
}

} // namespace

CSettingsText::CSettingsText(const CAnsiString& strText) : m_strText(strText)
{
    const std::string_view text = View(m_strText);
    size_t pos = 0;
    std::string_view previous;
    size_t posPrevious = 0;
    // A name line opens a section when the next line with content holds only "{".
    while (pos < text.size())
    {
        const size_t posLine = pos;
        const std::string_view line = Content(NextLine(text, pos));
        if (line.empty())
            continue;
        // emplace leaves an existing entry alone, so the first opening of a name wins. For
        // "GLOBAL\n{" the entry is "global" with position 0, the start of the name's line and not
        // of the brace.
        if (line == "{" && !previous.empty())
            m_mapFirstOpening.emplace(LowerKey(previous), posPrevious);
        previous = line;
        posPrevious = posLine;
    }
}

CSettingsBlock CSettingsText::CutBlock(const CAnsiString& strName, const CString& strSource) const
{
    const auto it = m_mapFirstOpening.find(LowerKey(Trim(View(strName))));
    // The name opens no section, so an empty text gives the same result as a search that finds
    // nothing: name and source set, no error.
    if (it == m_mapFirstOpening.end())
        return CSettingsBlock(strName, CAnsiString(), strSource);
    // The constructor still checks name and brace itself; the position only spares it the lines
    // before.
    return CSettingsBlock(strName, m_strText, strSource, it->second);
}

void CSettingsBlock::AddError(const CString& strError)
{
    // The break goes between errors, so the message does not end with one.
    if (!m_strError.IsEmpty())
        m_strError += u"\r\n";
    m_strError += strError;
}

void CSettingsBlock::AddKeyError(const char16_t* pszProblem, const char* pszKey, const CAnsiString& strValue)
{
    AddError(CString(c_cchErrorMax, u"%s: section %S, \"%S = %S\": %s", m_strSource.c_str(),
                     m_strName.c_str(), pszKey, strValue.c_str(), pszProblem));
}

// Three answers let callers tell an absent key, which may be fine, from a malformed one, whose
// error is already recorded here. n is written only for VS_OK.
CSettingsBlock::VALUE_STATE CSettingsBlock::ReadInt(const char* pszKey, int& n)
{
    CAnsiString strValue;
    if (!GetSettingAsString(strValue, pszKey))
        return VS_ABSENT;
    if (ParseSettingInt(strValue, n))
        return VS_OK;
    AddKeyError(u"not a whole number.", pszKey, strValue);
    return VS_BAD;
}

CSettingsBlock::VALUE_STATE CSettingsBlock::ReadFloat(const char* pszKey, float& f)
{
    CAnsiString strValue;
    if (!GetSettingAsString(strValue, pszKey))
        return VS_ABSENT;
    if (ParseSettingFloat(strValue, f))
        return VS_OK;
    AddKeyError(u"not a number.", pszKey, strValue);
    return VS_BAD;
}

void CSettingsBlock::AddMissingError(const char* pszKey)
{
    AddError(CString(c_cchErrorMax, u"%s: section %S: the setting \"%S\" is missing.", m_strSource.c_str(),
                     m_strName.c_str(), pszKey));
}

int CSettingsBlock::GetRequiredInt(const char* pszKey)
{
    int n = 0;
    // A malformed value was reported by ReadInt, so only absence adds an error and each failed
    // read gives one line.
    if (ReadInt(pszKey, n) == VS_ABSENT)
        AddMissingError(pszKey);
    return n;
}

int CSettingsBlock::GetRequiredInt(const char* pszKey, int nMin)
{
    int n = 0;
    const VALUE_STATE state = ReadInt(pszKey, n);
    if (state == VS_ABSENT)
        AddMissingError(pszKey);
    else if (state == VS_OK && n < nMin)
        AddKeyError(CString(100, u"below the minimum of %d.", nMin).c_str(), pszKey,
                    GetSettingAsString(pszKey));
    return n;
}

float CSettingsBlock::GetRequiredFloat(const char* pszKey)
{
    float f = 0.0f;
    if (ReadFloat(pszKey, f) == VS_ABSENT)
        AddMissingError(pszKey);
    return f;
}

float CSettingsBlock::GetRequiredFloat(const char* pszKey, float fMin)
{
    float f = 0.0f;
    const VALUE_STATE state = ReadFloat(pszKey, f);
    if (state == VS_ABSENT)
        AddMissingError(pszKey);
    else if (state == VS_OK && f < fMin)
        AddKeyError(CString(100, u"below the minimum of %g.", double(fMin)).c_str(), pszKey,
                    GetSettingAsString(pszKey));
    return f;
}

CAnsiString CSettingsBlock::GetRequiredString(const char* pszKey)
{
    CAnsiString strValue;
    if (!GetSettingAsString(strValue, pszKey))
        AddMissingError(pszKey);
    return strValue;
}

void CSettingsBlock::GetRequiredList(const char* pszKey, TStack<CAnsiString>& aItems)
{
    // An absent key records its error and gives an empty string, which adds no items; a key with
    // an empty value adds none either, but without an error.
    SplitSettingList(GetRequiredString(pszKey), aItems);
}

int CSettingsBlock::GetSettingAsInt(const char* pszKey, int nDefault)
{
    int n = nDefault;
    return ReadInt(pszKey, n) == VS_OK ? n : nDefault;
}

bool CSettingsBlock::GetSettingAsInt(int& n, const char* pszKey)
{
    int nRead = 0;
    // False covers both absent and malformed; only the second leaves an error. n keeps its old
    // value in both cases.
    if (ReadInt(pszKey, nRead) != VS_OK)
        return false;
    n = nRead;
    return true;
}

float CSettingsBlock::GetSettingAsFloat(const char* pszKey, float fDefault)
{
    float f = fDefault;
    return ReadFloat(pszKey, f) == VS_OK ? f : fDefault;
}

bool CSettingsBlock::GetSettingAsFloat(float& f, const char* pszKey)
{
    float fRead = 0.0f;
    if (ReadFloat(pszKey, fRead) != VS_OK)
        return false;
    f = fRead;
    return true;
}

// An absent key and one with an empty value both answer an empty string; the overload with a bool
// tells them apart.
CAnsiString CSettingsBlock::GetSettingAsString(const char* pszKey) const
{
    CAnsiString strValue;
    GetSettingAsString(strValue, pszKey);
    return strValue;
}

namespace
{

// The order of the lower-case key a and the key b, taken in lower case.
int CompareLowerKeys(std::string_view a, std::string_view b)
{
    const size_t cch = std::min(a.size(), b.size());
    for (size_t i = 0; i < cch; ++i)
    {
        // Bytes are compared unsigned, as string_view's compare does in IndexKeyLines' sort; a
        // different order here would make the binary search miss keys. A shorter key sorts before
        // one it begins, "race" before "races".
        const unsigned char chA = static_cast<unsigned char>(a[i]);
        const unsigned char chB = static_cast<unsigned char>(LowerAscii(b[i]));
        if (chA != chB)
            return chA < chB ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

void CSettingsBlock::IndexKeyLines() const
{
    // The same lines, keys and values as FindSettingValue's walk takes.
    const std::string_view text = View(m_strText);
    m_aKeyLines.clear();
    m_strLowerKeys.clear();
    // The keys together cannot be longer than the text, so the string is not reallocated while it
    // is filled.
    m_strLowerKeys.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size())
    {
        const std::string_view line = Content(NextLine(text, pos));
        const size_t iEquals = line.find('=');
        if (iEquals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, iEquals));
        const std::string_view value = Trim(line.substr(iEquals + 1));
        const size_t iLowerKey = m_strLowerKeys.size();
        for (char ch : key)
            m_strLowerKeys.push_back(LowerAscii(ch));
        // Offsets rather than views are stored, so the index stays valid in a copy of the block.
        // For "Races = human" at the text's start they are key length 5, value at 8 and value
        // length 5.
        m_aKeyLines.push_back(SKeyLine{uint32_t(iLowerKey), uint32_t(key.size()),
                                       uint32_t(value.data() - text.data()), uint32_t(value.size())});
    }
    // A key's lines keep the text's order: their values lie ever farther into the text.
    const std::string_view lowerKeys(m_strLowerKeys);
    std::sort(
        m_aKeyLines.begin(), m_aKeyLines.end(),
        [&](const SKeyLine& a, const SKeyLine& b)
        {
            const int nOrder =
                lowerKeys.substr(a.iLowerKey, a.cchKey).compare(lowerKeys.substr(b.iLowerKey, b.cchKey));
            return nOrder != 0 ? nOrder < 0 : a.iValue < b.iValue;
        });
    m_bKeyLinesIndexed = true;
}

bool CSettingsBlock::GetSettingAsString(CAnsiString& str, const char* pszKey) const
{
    if (pszKey == nullptr || m_strText.IsEmpty())
        return false;
    if (!m_bKeyLinesIndexed)
        IndexKeyLines();
    const std::string_view key = Trim(pszKey);
    const std::string_view lowerKeys(m_strLowerKeys);
    // Finds the first line whose key is not below the wanted one; it may hold a later key or be
    // the end, so equality is tested next.
    const auto it =
        std::lower_bound(m_aKeyLines.begin(), m_aKeyLines.end(), key,
                         [&](const SKeyLine& line, std::string_view k)
                         { return CompareLowerKeys(lowerKeys.substr(line.iLowerKey, line.cchKey), k) < 0; });
    const bool bFound =
        it != m_aKeyLines.end() && CompareLowerKeys(lowerKeys.substr(it->iLowerKey, it->cchKey), key) == 0;
    if (bFound)
        str = MakeAnsi(View(m_strText).substr(it->iValue, it->cchValue));
#ifndef NDEBUG
    // Debug builds repeat the lookup by walking the lines, so a change to the line rules must be
    // made both in FindSettingValue and in IndexKeyLines.
    CAnsiString strWalked;
    BASE_ASSERT(FindSettingValue(m_strText.c_str(), m_strText.Length(), pszKey, strWalked) == bFound);
    BASE_ASSERT(!bFound || strWalked == str);
#endif
    return bFound;
}

bool CSettingsBlock::GetSettingAsList(TStack<CAnsiString>& aItems, const char* pszKey) const
{
    CAnsiString strValue;
    if (!GetSettingAsString(strValue, pszKey))
        return false;
    SplitSettingList(strValue, aItems);
    return true;
}

void CSettingsBlock::Save(COutStream& out) const
{
    // Load reads the fields in this same order, each length before its characters.
    out.PutCompressedInt(uint32_t(m_strName.Length()));
    out.PutAnsiStringChars(m_strName);
    out.PutCompressedInt(uint32_t(m_strText.Length()));
    out.PutAnsiStringChars(m_strText);
    const int cchSource = m_strSource.Length();
    out.PutCompressedInt(uint32_t(cchSource));
    for (int i = 0; i < cchSource; ++i)
        out.PutUShort(m_strSource[i]);
}

bool CSettingsBlock::Load(CInStream& in)
{
    // Reading into a fresh block keeps a failure from leaving half-read fields here. On success
    // the assignment also drops old errors and the old index, which no longer fits the text.
    CSettingsBlock block;
    if (!ReadNarrow(in, block.m_strName) || !ReadNarrow(in, block.m_strText) ||
        !ReadWide(in, block.m_strSource))
    {
        in.SetError();
        *this = CSettingsBlock();
        return false;
    }
    *this = block;
    return true;
}

} // namespace Base
