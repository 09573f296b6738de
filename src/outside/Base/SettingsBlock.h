// Settings blocks: one named section of a settings text such as "balance.txt" or the balance
// overrides inside a mission file.
//
//   GLOBAL                  // the section's name on a line of its own
//   {
//       StartGrunk = 500    // one "Key = Value" a line; "//" starts a comment
//       Races = human, mutant
//   }
//
// The block is found by its name anywhere in a larger text: the first line that holds only the
// name (case ignored) and is followed by a line holding only "{"; the lines up to the first line
// holding only "}" are its text. Keys match without regard to case and the first line with a key
// wins; a value is the trimmed text after the first "=". List values are separated by commas or
// blanks. Numbers are read in the C locale and must fill the whole value.
//
// Required reads of an absent or malformed key record an error (GetErrorMsg, one line per
// problem, naming the source, section and key) and answer 0 or empty; optional reads answer
// false or the default, and record an error only for a value that is there but malformed.
#pragma once

#include "base/CString.h"
#include "base/Stack.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Base
{

class CInStream;
class COutStream;

class CSettingsBlock
{
public:
    CSettingsBlock() = default;
    // Cuts the section strName out of strFileText; strSource names the text in error messages.
    CSettingsBlock(const CAnsiString& strName, const CAnsiString& strFileText, const CString& strSource);
    // The same, with the search for the name starting at the line at posFrom.
    CSettingsBlock(const CAnsiString& strName, const CAnsiString& strFileText, const CString& strSource,
                   size_t posFrom);

    const CAnsiString& GetName() const { return m_strName; }
    const CAnsiString& GetText() const { return m_strText; }
    const CString& GetSource() const { return m_strSource; }
    bool IsEmpty() const { return m_strText.IsEmpty(); }
    const CString& GetErrorMsg() const { return m_strError; }

    int GetRequiredInt(const char* pszKey);
    int GetRequiredInt(const char* pszKey, int nMin);
    float GetRequiredFloat(const char* pszKey);
    float GetRequiredFloat(const char* pszKey, float fMin);
    CAnsiString GetRequiredString(const char* pszKey);
    void GetRequiredList(const char* pszKey, TStack<CAnsiString>& aItems);

    int GetSettingAsInt(const char* pszKey, int nDefault);
    bool GetSettingAsInt(int& n, const char* pszKey);
    float GetSettingAsFloat(const char* pszKey, float fDefault);
    bool GetSettingAsFloat(float& f, const char* pszKey);
    CAnsiString GetSettingAsString(const char* pszKey) const;
    bool GetSettingAsString(CAnsiString& str, const char* pszKey) const;
    // Appends the items of a list value; false when the key is absent.
    bool GetSettingAsList(TStack<CAnsiString>& aItems, const char* pszKey) const;

    // Stream form: name, text (compact length, then the narrow characters) and source (compact
    // length, then 16-bit little-endian units). The error message is not stored.
    void Save(COutStream& out) const;
    // Replaces the block; on short or bad data sets the stream's error byte and leaves it empty.
    bool Load(CInStream& in);

private:
    enum VALUE_STATE
    {
        VS_ABSENT,
        VS_BAD,
        VS_OK
    };
    VALUE_STATE ReadInt(const char* pszKey, int& n);
    VALUE_STATE ReadFloat(const char* pszKey, float& f);
    void AddError(const CString& strError);
    void AddMissingError(const char* pszKey);
    void AddKeyError(const char16_t* pszProblem, const char* pszKey, const CAnsiString& strValue);
    // The lines that set a key, made at the first question: a block is asked for most of its keys,
    // and a walk of its lines for each would read the whole block again and again.
    void IndexKeyLines() const;

    // A line that sets a key: its key's lower case in m_strLowerKeys, its value in the text.
    struct SKeyLine
    {
        uint32_t iLowerKey;
        uint32_t cchKey;
        uint32_t iValue;
        uint32_t cchValue;
    };

    // Declared first so that it is released last; the three below go in reverse order.
    CString m_strError;
    CAnsiString m_strName;
    CAnsiString m_strText;
    CString m_strSource;
    // Sorted by lower-case key, a key's lines in the text's order, so that the first of them
    // answers as the walk of the lines would.
    mutable std::vector<SKeyLine> m_aKeyLines;
    mutable std::string m_strLowerKeys;
    mutable bool m_bKeyLinesIndexed = false;
};

// A settings text indexed once by the lines that open a section (a name followed by "{"), so
// that cutting many sections out of it does not search the whole text for each: each block is
// the one CSettingsBlock(strName, strText, strSource) cuts.
class CSettingsText
{
public:
    explicit CSettingsText(const CAnsiString& strText);

    const CAnsiString& GetText() const { return m_strText; }
    CSettingsBlock CutBlock(const CAnsiString& strName, const CString& strSource) const;

private:
    CAnsiString m_strText;
    // Lower-case name to the start of the first line that opens a section of that name.
    std::unordered_map<std::string, size_t> m_mapFirstOpening;
};

// The setting parsers over any settings text (a block's text or a whole file), for callers that
// hold only the text. FindSettingValue answers false when no line sets the key.
bool FindSettingValue(const char* pchText, int cchText, const char* pszKey, CAnsiString& strValue);
// The whole value must be the number (an optional sign, decimal digits; floats also with a
// fraction and exponent, finite); false leaves the output untouched.
bool ParseSettingInt(const CAnsiString& strValue, int& n);
bool ParseSettingFloat(const CAnsiString& strValue, float& f);
// Appends the non-empty items separated by commas or blanks.
void SplitSettingList(const CAnsiString& strValue, TStack<CAnsiString>& aItems);

} // namespace Base
