/*
 * Turns "Key = Text" files into a map of UTF-16 texts and answers lookups from it. Load drains the
 * stream, decodes the bytes to UTF-16 and has ParseText split them into entries, adding to those
 * already held. One table at a time can be installed through a file-wide pointer, which the free
 * functions at the end consult, so lookups through them find nothing until SetLocalizedMode has
 * been called.
 */
#include "outside/Base/StringTable.h"

#include "base/Stream.h"
#include "outside/Base/Unicode.h"

#include <string_view>

namespace Base
{

namespace
{

// Borrowed, not owned: nothing here deletes the table, so it must outlive its use or be replaced
// with null first.
const CStringTable* s_pLocalized = nullptr;

std::string ReadAllBytes(CInStream& in)
{
    std::string strBytes;
    for (;;)
    {
        // Bytes already buffered are taken before the stream is asked for more, so a refill cannot
        // cost unread data.
        int cb = in.GetBytesLeft();
        if (cb > 0)
        {
            strBytes.append(in.Peek(), size_t(cb));
            in.Skip(cb);
        }
        if (in.HasError() || !in.Refill(0, 1))
            break;
    }
    return strBytes;
}

std::u16string DecodeUtf16Le(const std::string& strBytes)
{
    size_t i = 0;
    if (strBytes.size() >= 2 && uint8_t(strBytes[0]) == 0xFF && uint8_t(strBytes[1]) == 0xFE)
        i = 2;
    std::u16string str;
    str.reserve(strBytes.size() / 2);
    // The low byte comes first: 0x41 0x00 gives 0x0041. An odd byte at the end is dropped.
    for (; i + 1 < strBytes.size(); i += 2)
        str.push_back(char16_t(uint8_t(strBytes[i]) | (uint8_t(strBytes[i + 1]) << 8)));
    return str;
}

std::u16string DecodeUtf8(const std::string& strBytes)
{
    std::string_view text(strBytes);
    if (text.size() >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF)
        text.remove_prefix(3);
    // The first call, without a buffer, only measures; the second fills the string sized by it.
    std::u16string str(Utf8ToUtf16(text, nullptr, 0), u'\0');
    Utf8ToUtf16(text, str.data(), str.size());
    return str;
}

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::u16string Unescape(std::u16string_view text)
{
    std::u16string str;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == u'\\' && i + 1 < text.size())
        {
            char16_t chNext = text[i + 1];
            if (chNext == u'n' || chNext == u't' || chNext == u'\\')
            {
                str.push_back(chNext == u'n' ? u'\n' : chNext == u't' ? u'\t' : u'\\');
                // Steps over the escaped character, so that an escaped backslash followed by n
                // stays a backslash and an n. Unknown escapes and a lone backslash at the end are
                // kept as they are.
                ++i;
                continue;
            }
        }
        str.push_back(text[i]);
    }
    return str;
}

} // namespace

CStringTable::CStringTable(int /*cInitialEntries*/, float /*fResizeDensity*/) {}

bool CStringTable::Load(CInStream& in, CString* pstrError, bool bUtf16)
{
    std::string strBytes = ReadAllBytes(in);
    return ParseText(bUtf16 ? DecodeUtf16Le(strBytes) : DecodeUtf8(strBytes), pstrError);
}

bool CStringTable::ParseText(const std::u16string& strText, CString* pstrError)
{
    std::u16string_view text(strText);
    int iLine = 0;
    while (!text.empty())
    {
        ++iLine;
        size_t iEnd = text.find(u'\n');
        std::u16string_view line = Trim(text.substr(0, iEnd));
        text.remove_prefix(iEnd == std::u16string_view::npos ? text.size() : iEnd + 1);
        if (line.empty() || line.front() == u'#')
            continue;
        size_t iEquals = line.find(u'=');
        std::u16string_view key =
            iEquals == std::u16string_view::npos ? std::u16string_view() : Trim(line.substr(0, iEquals));
        if (key.empty())
        {
            if (pstrError)
                *pstrError = CString(64, u"line %d: expected \"Key = Text\"", iLine);
            return false;
        }
        // Only the first '=' splits: "A = b = c" gives key "A" and text "b = c". Trimming before
        // unescaping keeps an escaped tab or line feed at the text's ends.
        m_mapTexts[std::u16string(key)] = CString(Unescape(Trim(line.substr(iEquals + 1))).c_str());
    }
    return true;
}

void CStringTable::Add(const CString& strKey, const CString& strText)
{
    m_mapTexts[std::u16string(strKey.c_str())] = strText;
}

const CString* CStringTable::Find(const CString& strKey) const
{
    // The pointer returned leads into the map: adding other keys leaves it valid, Clear does not.
    auto it = m_mapTexts.find(std::u16string(strKey.c_str()));
    return it == m_mapTexts.end() ? nullptr : &it->second;
}

void SetLocalizedMode(const CStringTable* pTable)
{
    s_pLocalized = pTable;
}

const CStringTable* GetLocalizedTable()
{
    return s_pLocalized;
}

const CString* FindLocalized(const CString& strKey)
{
    return s_pLocalized ? s_pLocalized->Find(strKey) : nullptr;
}

CString Localize(const CString& strKey)
{
    const CString* pText = FindLocalized(strKey);
    return pText ? *pText : strKey;
}

} // namespace Base
