#pragma once
// Registry keys: typed values under a key path, kept in a file-backed store of our own.
//
//   Bedrox::CRegistryKey key(u"Grunk", true);               // HKEY_CURRENT_USER\Software\Grunk
//   int nRuns = key.ReadInt_WriteIfDefault(u"Runs", 0, nullptr);
//   key.WriteInt(u"Runs", nRuns + 1);
//   if (!key.IsSuccess(nullptr)) ...                         // "can't write", "write failed", ...
//
// Each root and key path is one text file under $XDG_CONFIG_HOME/bedrox-registry/<root>/ (else
// ~/.config/...), mode 0600, one "type:name=data" line per value. Key paths and value names
// match without regard to ASCII case, as in the Windows registry. Writes go through a temporary
// file and a rename under a lock of the root folder, so two processes never lose each other's
// values and a reader never sees half a file.
#include "base/CString.h"

#include <string>

namespace Bedrox
{

class CRegistryKey
{
public:
    enum WIN32_SYSTEM_KEY
    {
        WSK_CURRENT_USER = 0,
        WSK_LOCAL_MACHINE = 1,
        WSK_CLASSES_ROOT = 2,
    };

    // "Software\<strName>" under the current user's root, or the machine's.
    CRegistryKey(const Base::CString& strName, bool bCurrentUser);
    CRegistryKey(const Base::CString& strPath, WIN32_SYSTEM_KEY eRoot);
    ~CRegistryKey() = default;
    CRegistryKey(const CRegistryKey&) = default;
    CRegistryKey& operator=(const CRegistryKey&) = default;

    // True when there is no error text; then the (blank) text is copied to pstrError.
    bool IsSuccess(Base::CString* pstrError) const;
    void ClearError() { m_strError = Base::CString(); }
    const Base::CString& GetError() const { return m_strError; }

    // Reads take a default and report whether the value was there (pbFound may be null). A value
    // of another type, or a string of more than 254 characters, counts as missing.
    Base::CString ReadString(const Base::CString& strValueName, const Base::CString& strDefault,
                             bool* pbFound);
    int ReadInt(const Base::CString& strValueName, int nDefault, bool* pbFound);
    bool ReadBool(const Base::CString& strValueName, bool bDefault, bool* pbFound);
    void WriteString(const Base::CString& strValueName, const Base::CString& strValue);
    bool WriteInt(const Base::CString& strValueName, int nValue);
    void WriteBool(const Base::CString& strValueName, bool bValue);

    // A missing value is written with the default; the read's "not found" text is dropped.
    Base::CString ReadString_WriteIfDefault(const Base::CString& strValueName,
                                            const Base::CString& strDefault, bool* pbFound);
    int ReadInt_WriteIfDefault(const Base::CString& strValueName, int nDefault, bool* pbFound);

    // Values kept through Base's keyed text encoding (an integer as its decimal text).
    Base::CString ReadString_Prep(const char* szKey, const Base::CString& strValueName,
                                  const Base::CString& strDefault, bool* pbFound);
    void WriteString_Prep(const char* szKey, const Base::CString& strValueName,
                          const Base::CString& strValue);
    int ReadInt_Prep(const char* szKey, const Base::CString& strValueName, int nDefault, bool* pbFound);
    void WriteInt_Prep(const char* szKey, const Base::CString& strValueName, int nValue);
    // As above, writing a missing value's default; these keep the read's error text.
    Base::CString ReadString_WriteIfDefault_Prep(const char* szKey, const Base::CString& strValueName,
                                                 const Base::CString& strDefault, bool* pbFound);
    int ReadInt_WriteIfDefault_Prep(const char* szKey, const Base::CString& strValueName, int nDefault,
                                    bool* pbFound);

    // The store's file of this key (for tools and tests).
    std::string GetStoreFile() const;

private:
    enum VALUE_TYPE
    {
        VT_STRING,
        VT_DWORD,
        VT_BINARY,
    };

    void OnRead();
    void OnWrite();
    void CloseKey();
    // The stored bytes of a value of that type that fit cbMax; false when missing.
    bool QueryValue(const Base::CString& strValueName, VALUE_TYPE eType, int cbMax, std::string& strData);
    bool SetValue(const Base::CString& strValueName, VALUE_TYPE eType, const std::string& strData);

    bool m_bIsOpen = false;
    bool m_bCanWrite = false;
    Base::CString m_strPath;
    WIN32_SYSTEM_KEY m_eRoot = WSK_CURRENT_USER;
    Base::CString m_strError;
};

} // namespace Bedrox
