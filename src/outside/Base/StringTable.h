// The table of translated texts: every module asks it for the text of an English key.
//
//   Base::CStringTable table(0, 0.75f);
//   table.Load(in, &strError, bUtf16);   // one file per module, added on top of what is there
//   Base::SetLocalizedMode(&table);       // Base::Localize(u"Grunk_Title") now answers from it
//
// File format, after an optional byte-order mark (UTF-8, or UTF-16 little-endian when the caller
// says so): one "Key = Text" a line; blank lines and lines starting with '#' are skipped; the key
// and the text are trimmed; in the text "\n", "\t" and "\\" stand for a line feed, a tab and a
// backslash. A later line with the same key replaces the earlier text. A line without '=' or with
// an empty key fails the load with its line number; the entries read before it stay.
#pragma once

#include "base/CString.h"

#include <map>
#include <string>

namespace Base
{

class CInStream;

class CStringTable
{
public:
    // The initial entry count and the resize density are hints for the table's storage.
    explicit CStringTable(int cInitialEntries = 0, float fResizeDensity = 0.75f);

    // Reads the rest of the stream; false with *pstrError filled when a line is malformed.
    bool Load(CInStream& in, CString* pstrError, bool bUtf16);
    void Add(const CString& strKey, const CString& strText);
    // The text of a key, or null when the table has none.
    const CString* Find(const CString& strKey) const;
    int Count() const { return int(m_mapTexts.size()); }
    void Clear() { m_mapTexts.clear(); }

private:
    bool ParseText(const std::u16string& strText, CString* pstrError);

    std::map<std::u16string, CString> m_mapTexts; // ordered: no walk depends on hashing
};

// Makes the table the source of translated texts (null: the built-in English texts).
void SetLocalizedMode(const CStringTable* pTable);
const CStringTable* GetLocalizedTable();
// The translation of a key, or null when there is no table or no entry.
const CString* FindLocalized(const CString& strKey);
// The translation of a key, or the key itself.
CString Localize(const CString& strKey);

} // namespace Base
