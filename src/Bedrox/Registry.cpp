// Registry keys over a file-backed store: one text file per root and key path.
#include "Bedrox/Registry.h"

#include "Bedrox/NativePath.h"
#include "outside/Base/Assert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Bedrox
{

namespace
{

// A string value holds at most 255 characters with its terminator, as the reads' buffer does.
constexpr int c_cbMaxString = 510;
const char* const c_apszRootFolders[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"};
const char* const c_apszTypeTags[] = {"sz", "dword", "binary"};

struct SValue
{
    std::string strName; // UTF-8 as written
    int nType;
    std::string strData; // the registry's bytes: UTF-16LE text with its terminator, 4-byte LE, raw
};

// A key file's values; lines that are not values are kept as they were.
struct SKeyFile
{
    std::vector<SValue> aValues;
    std::vector<std::string> aOtherLines;
};

std::string Utf8(const Base::CString& str)
{
    return Utf16ToUtf8String(std::u16string_view(str.c_str()));
}

char ToLowerAscii(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
}

bool EqualNoCaseAscii(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    return true;
}

void AppendEscaped(std::string& strOut, unsigned char ch)
{
    static const char s_achHex[] = "0123456789abcdef";
    strOut += '%';
    strOut += s_achHex[ch >> 4];
    strOut += s_achHex[ch & 15];
}

// Percent-encodes '%', the characters in pszAlso and control bytes; the rest stays readable.
std::string Escape(const std::string& str, const char* pszAlso)
{
    std::string strOut;
    for (unsigned char ch : str)
    {
        if (ch == '%' || ch < 0x20 || ch == 0x7F || std::strchr(pszAlso, ch) != nullptr)
            AppendEscaped(strOut, ch);
        else
            strOut += char(ch);
    }
    return strOut;
}

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& str, std::string& strOut)
{
    strOut.clear();
    for (size_t i = 0; i < str.size(); ++i)
    {
        if (str[i] != '%')
        {
            strOut += str[i];
            continue;
        }
        if (i + 2 >= str.size())
            return false;
        int nHigh = HexDigit(str[i + 1]);
        int nLow = HexDigit(str[i + 2]);
        if (nHigh < 0 || nLow < 0)
            return false;
        strOut += char(nHigh * 16 + nLow);
        i += 2;
    }
    return true;
}

// The file name of a key path: lower-case ASCII, anything else that is not plainly safe in a
// file name percent-encoded, so no path can reach outside the root's folder.
std::string KeyFileName(const Base::CString& strPath)
{
    std::string strUtf8 = Utf8(strPath);
    size_t iStart = strUtf8.find_first_not_of('\\');
    size_t iEnd = strUtf8.find_last_not_of('\\');
    strUtf8 = iStart == std::string::npos ? std::string() : strUtf8.substr(iStart, iEnd - iStart + 1);
    std::string strName;
    for (unsigned char ch : strUtf8)
    {
        char chLower = ToLowerAscii(char(ch));
        bool bPlain = (chLower >= 'a' && chLower <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                      ch == '-' || ch == ' ' || (ch == '.' && !strName.empty());
        if (bPlain)
            strName += chLower;
        else
            AppendEscaped(strName, ch);
    }
    return strName + ".reg";
}

std::string StoreFolder()
{
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    std::string strBase;
    if (pszConfig && *pszConfig == '/')
        strBase = pszConfig;
    else
    {
        const char* pszHome = std::getenv("HOME");
        strBase = std::string(pszHome && *pszHome ? pszHome : "/tmp") + "/.config";
    }
    return strBase + "/bedrox-registry";
}

std::string RootFolder(int eRoot)
{
    return StoreFolder() + "/" + c_apszRootFolders[eRoot];
}

bool MakeFolder(const std::string& strPath, mode_t mode)
{
    return mkdir(strPath.c_str(), mode) == 0 || errno == EEXIST;
}

// The root's folder, created when missing.
bool MakeRootFolder(int eRoot)
{
    std::string strStore = StoreFolder();
    size_t iSlash = strStore.rfind('/');
    if (iSlash != std::string::npos && iSlash > 0)
        MakeFolder(strStore.substr(0, iSlash), 0700);
    return MakeFolder(strStore, 0700) && MakeFolder(RootFolder(eRoot), 0700);
}

// Holds the lock of a root folder: shared for reads, exclusive for a read-modify-write.
class CStoreLock
{
public:
    CStoreLock(int eRoot, bool bExclusive)
        : m_fd(open(RootFolder(eRoot).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        while (flock(m_fd, bExclusive ? LOCK_EX : LOCK_SH) != 0)
        {
            if (errno != EINTR)
            {
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~CStoreLock()
    {
        if (m_fd >= 0)
            close(m_fd); // releases the lock
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::string DataToText(const SValue& value)
{
    switch (value.nType)
    {
    case 0:
    {
        std::u16string strText;
        for (size_t i = 0; i + 1 < value.strData.size(); i += 2)
        {
            char16_t ch = char16_t(uint8_t(value.strData[i]) | uint8_t(value.strData[i + 1]) << 8);
            if (ch == 0)
                break;
            strText += ch;
        }
        return Escape(Utf16ToUtf8String(strText), "");
    }
    case 1:
    {
        uint32_t n = 0;
        std::memcpy(&n, value.strData.data(), 4);
        return std::to_string(n);
    }
    default:
    {
        std::string strHex;
        static const char s_achHex[] = "0123456789abcdef";
        for (unsigned char ch : value.strData)
        {
            strHex += s_achHex[ch >> 4];
            strHex += s_achHex[ch & 15];
        }
        return strHex;
    }
    }
}

bool TextToData(int nType, const std::string& strText, std::string& strData)
{
    switch (nType)
    {
    case 0:
    {
        std::string strUtf8;
        if (!Unescape(strText, strUtf8))
            return false;
        std::u16string strWide = FromNativePath(strUtf8);
        strData.clear();
        for (char16_t ch : strWide)
        {
            strData += char(ch & 0xFF);
            strData += char(ch >> 8);
        }
        strData.append(2, '\0');
        return true;
    }
    case 1:
    {
        if (strText.empty() || strText.size() > 10 ||
            strText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned long long n = std::strtoull(strText.c_str(), nullptr, 10);
        if (n > 0xFFFFFFFFull)
            return false;
        uint32_t n32 = uint32_t(n);
        strData.assign(reinterpret_cast<const char*>(&n32), 4);
        return true;
    }
    default:
    {
        if (strText.size() % 2 != 0)
            return false;
        strData.clear();
        for (size_t i = 0; i < strText.size(); i += 2)
        {
            int nHigh = HexDigit(strText[i]);
            int nLow = HexDigit(strText[i + 1]);
            if (nHigh < 0 || nLow < 0)
                return false;
            strData += char(nHigh * 16 + nLow);
        }
        return true;
    }
    }
}

bool ParseLine(const std::string& strLine, SValue& value)
{
    size_t iColon = strLine.find(':');
    size_t iEquals = strLine.find('=');
    if (iColon == std::string::npos || iEquals == std::string::npos || iEquals < iColon)
        return false;
    std::string strTag = strLine.substr(0, iColon);
    value.nType = -1;
    for (int i = 0; i < 3; ++i)
        if (strTag == c_apszTypeTags[i])
            value.nType = i;
    return value.nType >= 0 && Unescape(strLine.substr(iColon + 1, iEquals - iColon - 1), value.strName) &&
           TextToData(value.nType, strLine.substr(iEquals + 1), value.strData);
}

// Reads a key file; a missing file is an empty key.
bool LoadKeyFile(const std::string& strFile, SKeyFile& key)
{
    FILE* pFile = std::fopen(strFile.c_str(), "rb");
    if (!pFile)
        return errno == ENOENT;
    std::string strLine;
    int ch = 0;
    while ((ch = std::fgetc(pFile)) != EOF || !strLine.empty())
    {
        if (ch != '\n' && ch != EOF)
        {
            strLine += char(ch);
            continue;
        }
        SValue value;
        if (ParseLine(strLine, value))
            key.aValues.push_back(value);
        else if (!strLine.empty() && strLine[0] != '#')
            key.aOtherLines.push_back(strLine);
        strLine.clear();
        if (ch == EOF)
            break;
    }
    bool bOk = !std::ferror(pFile);
    std::fclose(pFile);
    return bOk;
}

bool WriteAll(int fd, const std::string& strText)
{
    size_t cbDone = 0;
    while (cbDone < strText.size())
    {
        ssize_t n = write(fd, strText.data() + cbDone, strText.size() - cbDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        cbDone += size_t(n);
    }
    return true;
}

// Writes the whole key to a temporary file in the same folder and renames it over the old one.
bool SaveKeyFile(const std::string& strFile, const SKeyFile& key)
{
    std::string strText = "# registry key, one type:name=value a line\n";
    for (const std::string& strOther : key.aOtherLines)
        strText += strOther + "\n";
    for (const SValue& value : key.aValues)
        strText += std::string(c_apszTypeTags[value.nType]) + ":" + Escape(value.strName, "=") + "=" +
                   DataToText(value) + "\n";
    std::string strTemp = strFile + ".XXXXXX";
    std::vector<char> aTemp(strTemp.begin(), strTemp.end());
    aTemp.push_back(0);
    int fd = mkstemp(aTemp.data()); // created with mode 0600
    if (fd < 0)
        return false;
    bool bOk = WriteAll(fd, strText) && fsync(fd) == 0;
    bOk = close(fd) == 0 && bOk;
    if (bOk && std::rename(aTemp.data(), strFile.c_str()) == 0)
        return true;
    unlink(aTemp.data());
    return false;
}

std::string IntBytes(int n)
{
    uint32_t n32 = uint32_t(n);
    return std::string(reinterpret_cast<const char*>(&n32), 4);
}

} // namespace

CRegistryKey::CRegistryKey(const Base::CString& strName, bool bCurrentUser)
    : m_strPath(Base::CString(u"Software\\") + strName),
      m_eRoot(bCurrentUser ? WSK_CURRENT_USER : WSK_LOCAL_MACHINE)
{
}

CRegistryKey::CRegistryKey(const Base::CString& strPath, WIN32_SYSTEM_KEY eRoot)
    : m_strPath(strPath), m_eRoot(eRoot)
{
    if (eRoot != WSK_CURRENT_USER && eRoot != WSK_LOCAL_MACHINE && eRoot != WSK_CLASSES_ROOT)
    {
        BASE_ASSERT_TEXT(false, "0");
        m_eRoot = WSK_CURRENT_USER;
    }
}

std::string CRegistryKey::GetStoreFile() const
{
    return RootFolder(m_eRoot) + "/" + KeyFileName(m_strPath);
}

bool CRegistryKey::IsSuccess(Base::CString* pstrError) const
{
    if (!m_strError.IsEmpty())
        return false;
    if (pstrError)
        *pstrError = m_strError;
    return true;
}

void CRegistryKey::OnRead()
{
    if (m_bIsOpen)
        return;
    BASE_ASSERT_TEXT(!m_bCanWrite, "m_bCanWrite == false");
    m_bIsOpen = access(GetStoreFile().c_str(), R_OK) == 0;
}

void CRegistryKey::OnWrite()
{
    if (m_bCanWrite)
        return;
    CloseKey();
    // Creating the key makes its (empty) file, as creating a registry key makes it exist.
    if (!MakeRootFolder(m_eRoot))
        return;
    std::string strFile = GetStoreFile();
    CStoreLock lock(m_eRoot, true);
    if (!lock.IsHeld())
        return;
    if (access(strFile.c_str(), W_OK) != 0)
    {
        SKeyFile empty;
        if (errno != ENOENT || !SaveKeyFile(strFile, empty))
            return;
    }
    m_bIsOpen = true;
    m_bCanWrite = true;
}

void CRegistryKey::CloseKey()
{
    m_bIsOpen = false;
    m_bCanWrite = false;
}

bool CRegistryKey::QueryValue(const Base::CString& strValueName, VALUE_TYPE eType, int cbMax,
                              std::string& strData)
{
    SKeyFile key;
    {
        CStoreLock lock(m_eRoot, false);
        if (!lock.IsHeld() || !LoadKeyFile(GetStoreFile(), key))
            return false;
    }
    std::string strName = Utf8(strValueName);
    for (const SValue& value : key.aValues)
    {
        if (!EqualNoCaseAscii(value.strName, strName))
            continue;
        if (value.nType != eType || int(value.strData.size()) > cbMax)
            return false;
        strData = value.strData;
        return true;
    }
    return false;
}

bool CRegistryKey::SetValue(const Base::CString& strValueName, VALUE_TYPE eType, const std::string& strData)
{
    std::string strFile = GetStoreFile();
    CStoreLock lock(m_eRoot, true);
    SKeyFile key;
    if (!lock.IsHeld() || !LoadKeyFile(strFile, key))
        return false;
    std::string strName = Utf8(strValueName);
    SValue* pValue = nullptr;
    for (SValue& value : key.aValues)
        if (EqualNoCaseAscii(value.strName, strName))
            pValue = &value;
    if (!pValue)
    {
        key.aValues.push_back(SValue{strName, eType, std::string()});
        pValue = &key.aValues.back();
    }
    pValue->nType = eType;
    pValue->strData = strData;
    return SaveKeyFile(strFile, key);
}

// ---------------------------------------------------------------------------------------------
// Plain reads and writes

Base::CString CRegistryKey::ReadString(const Base::CString& strValueName, const Base::CString& strDefault,
                                       bool* pbFound)
{
    OnRead();
    std::string strData;
    bool bFound = m_bIsOpen && QueryValue(strValueName, VT_STRING, c_cbMaxString, strData);
    if (pbFound)
        *pbFound = bFound;
    if (!bFound)
    {
        if (m_bIsOpen)
            m_strError = Base::CString(1023, u"%s was not found.", strValueName.c_str());
        return strDefault;
    }
    std::u16string strText;
    for (size_t i = 0; i + 1 < strData.size(); i += 2)
    {
        char16_t ch = char16_t(uint8_t(strData[i]) | uint8_t(strData[i + 1]) << 8);
        if (ch == 0)
            break;
        strText += ch;
    }
    return Base::CString(strText.c_str());
}

int CRegistryKey::ReadInt(const Base::CString& strValueName, int nDefault, bool* pbFound)
{
    OnRead();
    std::string strData;
    bool bFound = m_bIsOpen && QueryValue(strValueName, VT_DWORD, 4, strData) && strData.size() == 4;
    if (pbFound)
        *pbFound = bFound;
    if (!bFound)
        return nDefault;
    uint32_t n = 0;
    std::memcpy(&n, strData.data(), 4);
    return int(n);
}

bool CRegistryKey::ReadBool(const Base::CString& strValueName, bool bDefault, bool* pbFound)
{
    OnRead();
    std::string strData;
    bool bFound = m_bIsOpen && QueryValue(strValueName, VT_BINARY, 1, strData) && strData.size() == 1;
    if (pbFound)
        *pbFound = bFound;
    return bFound ? strData[0] != 0 : bDefault;
}

void CRegistryKey::WriteString(const Base::CString& strValueName, const Base::CString& strValue)
{
    OnWrite();
    if (!m_bCanWrite)
    {
        m_strError = u"can't write";
        return;
    }
    std::string strData;
    for (int i = 0; i < strValue.Length(); ++i)
    {
        strData += char(strValue[i] & 0xFF);
        strData += char(strValue[i] >> 8);
    }
    strData.append(2, '\0');
    if (!SetValue(strValueName, VT_STRING, strData))
        m_strError = u"write failed";
}

bool CRegistryKey::WriteInt(const Base::CString& strValueName, int nValue)
{
    OnWrite();
    if (!m_bCanWrite)
    {
        m_strError = u"can't write";
        return false;
    }
    if (!SetValue(strValueName, VT_DWORD, IntBytes(nValue)))
    {
        m_strError = u"write failed";
        return false;
    }
    return true;
}

void CRegistryKey::WriteBool(const Base::CString& strValueName, bool bValue)
{
    OnWrite();
    if (!m_bCanWrite)
    {
        m_strError = u"can't write";
        return;
    }
    if (!SetValue(strValueName, VT_BINARY, std::string(1, bValue ? '\1' : '\0')))
        m_strError = u"write failed";
}

// ---------------------------------------------------------------------------------------------
// Write-back of the default

Base::CString CRegistryKey::ReadString_WriteIfDefault(const Base::CString& strValueName,
                                                      const Base::CString& strDefault, bool* pbFound)
{
    Base::CString strOldError = m_strError;
    bool bFound = false;
    Base::CString strValue = ReadString(strValueName, strDefault, &bFound);
    if (!bFound)
    {
        m_strError = strOldError;
        WriteString(strValueName, strDefault);
    }
    if (pbFound)
        *pbFound = bFound;
    return strValue;
}

int CRegistryKey::ReadInt_WriteIfDefault(const Base::CString& strValueName, int nDefault, bool* pbFound)
{
    Base::CString strOldError = m_strError;
    bool bFound = false;
    int nValue = ReadInt(strValueName, nDefault, &bFound);
    if (!bFound)
    {
        m_strError = strOldError;
        WriteInt(strValueName, nDefault);
    }
    if (pbFound)
        *pbFound = bFound;
    return nValue;
}

// ---------------------------------------------------------------------------------------------
// Encoded values

void CRegistryKey::WriteString_Prep(const char* szKey, const Base::CString& strValueName,
                                    const Base::CString& strValue)
{
    Base::CAnsiString strEncoded = strValue.ToUTF8();
    strEncoded.PrepResult(szKey);
    Base::CString strStored;
    strStored.SetFromAnsiString(strEncoded, true);
    WriteString(strValueName, strStored);
}

Base::CString CRegistryKey::ReadString_Prep(const char* szKey, const Base::CString& strValueName,
                                            const Base::CString& strDefault, bool* pbFound)
{
    bool bFound = false;
    Base::CString strStored = ReadString(strValueName, strDefault, &bFound);
    if (pbFound)
        *pbFound = bFound;
    if (!bFound)
        return strDefault;
    Base::CAnsiString strEncoded = strStored.ToUTF8();
    if (!strEncoded.ShowResult(szKey))
        return strDefault;
    Base::CString strValue;
    strValue.SetFromAnsiString(strEncoded, true);
    return strValue;
}

int CRegistryKey::ReadInt_Prep(const char* szKey, const Base::CString& strValueName, int nDefault,
                               bool* pbFound)
{
    return ReadString_Prep(szKey, strValueName, Base::CString::IntToStr(nDefault), pbFound).CastToInt();
}

void CRegistryKey::WriteInt_Prep(const char* szKey, const Base::CString& strValueName, int nValue)
{
    WriteString_Prep(szKey, strValueName, Base::CString::IntToStr(nValue));
}

Base::CString CRegistryKey::ReadString_WriteIfDefault_Prep(const char* szKey,
                                                           const Base::CString& strValueName,
                                                           const Base::CString& strDefault, bool* pbFound)
{
    bool bFound = false;
    Base::CString strValue = ReadString_Prep(szKey, strValueName, strDefault, &bFound);
    if (!bFound)
        WriteString_Prep(szKey, strValueName, strDefault);
    if (pbFound)
        *pbFound = bFound;
    return strValue;
}

int CRegistryKey::ReadInt_WriteIfDefault_Prep(const char* szKey, const Base::CString& strValueName,
                                              int nDefault, bool* pbFound)
{
    return ReadString_WriteIfDefault_Prep(szKey, strValueName, Base::CString::IntToStr(nDefault), pbFound)
        .CastToInt();
}

} // namespace Bedrox
