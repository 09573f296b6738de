// The art folder, the edition's affiliate code, the language's art folders and string tables.
#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/File.h"
#include "Main/Main.h"
#include "outside/Base/StringTable.h"
#include "outside/Base/Trace.h"
#include "outside/Imagra/Imagra.h"

#include <clocale>

// Picks the art folder and builds the other lookups on it. FindArtPath leaves the chosen folder as
// Imagra's primary path, and ReadAffiliateCode, LoadStringTable and SetLanguage read it back
// through Imagra::GetArtPath, so it has to run first. SetLanguage also tests g_strAffiliate, so
// the affiliate code must be read before the language is set. The string files all load into the
// one table that GetStringTable holds.
const char16_t* const c_apszStringTables[12] = {
    u"AI.txt",     u"GameBase.txt", u"Game.txt", u"GFX.txt",        u"Wirra.txt",     u"Tethra.txt",
    u"Bedrox.txt", u"Base.txt",     u"Main.txt", u"GameServer.txt", u"ServerLib.txt", u"Util.txt"};

namespace
{

constexpr unsigned c_cbReadBuffer = 524288;
const char16_t c_szArtCheckFile[] = u"part04.jpg";
const char16_t c_szDefaultAffiliate[] = u"quellmoorgames";

// Tests by really opening the file, so one that exists but cannot be opened counts as missing.
// Nothing is read, hence 1 where the loading code passes c_cbReadBuffer.
bool CanOpen(const Base::CString& strPath)
{
    Bedrox::CInFile in;
    return in.OpenTry(strPath, nullptr, 1) == Bedrox::FE_OK;
}

// The module folder cut after its last separator, the folder above it ("/" when there is none).
Base::CString GetParentFolder(Base::CString strFolder)
{
    // Drops the trailing separator, or the search below would find that one and return the same
    // folder: "/opt/grunk/" becomes "/opt/grunk", then "/opt/".
    if (strFolder.Length() > 0)
        strFolder.Truncate(strFolder.Length() - 1);
    int iCut = -1;
    for (int i = strFolder.Length() - 1; i >= 0 && iCut < 0; --i)
        if (strFolder[i] == u'/')
            iCut = i;
    // Backslashes count only when the path has no forward slash at all.
    for (int i = strFolder.Length() - 1; i >= 0 && iCut < 0; --i)
        if (strFolder[i] == u'\\')
            iCut = i;
    if (iCut < 0)
        return Base::CString(u"/");
    return strFolder.Substring(0, iCut + 1);
}

// Changes A to Z only; other letters stay as they are, whatever the C locale.
Base::CString ToLower(const Base::CString& str)
{
    Base::CString strLower = str;
    for (int i = 0; i < strLower.Length(); ++i)
        if (strLower[i] >= u'A' && strLower[i] <= u'Z')
            strLower.GetWritable(i)[0] = char16_t(strLower[i] - u'A' + u'a');
    return strLower;
}

bool IsSameNoCase(const Base::CString& str, const char16_t* psz)
{
    return ToLower(str).Compare(ToLower(Base::CString(psz))) == 0;
}

} // namespace

Base::CStringTable& GetStringTable()
{
    static Base::CStringTable s_table(0, 0.75f);
    return s_table;
}

// The path is set before it is tested, so a failed try leaves its folder in Imagra until the next
// call. bUnderParent has no effect without bUnderExe.
bool SetArtPath(const Base::CString& strFolder, bool bUnderExe, bool bUnderParent)
{
    Base::CString strBase;
    if (bUnderExe)
    {
        strBase = Bedrox::g_szModulePath;
        if (bUnderParent)
            strBase = GetParentFolder(strBase);
    }
    Imagra::SetPrimaryArtPath(strBase + strFolder, false);
    return CanOpen(Imagra::GetArtPath() + c_szArtCheckFile);
}

bool FindArtPath()
{
    bool bFound = false;
    if (const char16_t* pszArt = Bedrox::g_pApp->GetArgValue(u"-art"))
    {
        Base::CString strArt(pszArt);
        // File names are appended directly to the folder, so it must end in a separator. An empty
        // value stays empty rather than turning into the root "/".
        if (!strArt.IsEmpty() && strArt[strArt.Length() - 1] != u'\\' && strArt[strArt.Length() - 1] != u'/')
            strArt += u"/";
        bFound = SetArtPath(strArt, false, false);
    }
    // A failed -art falls through to here. The || stops at the first folder that passes, which
    // keeps it as the primary path. For the module folder "/opt/grunk/" the order is
    // "/opt/grunk/artwork/", "/opt/grunk/", "/opt/old/artwork/".
    if (!bFound)
        bFound = SetArtPath(u"artwork/", true, false) || SetArtPath(u"", true, false) ||
                 SetArtPath(u"old/artwork/", true, true);
    if (!bFound)
    {
        Bedrox::g_pApp->MsgBox(u"Could not find art files.\nUse -art <path> to specify location.  Example: "
                               u"grunk -art c:\\artwork\\",
                               u"Error");
        return false;
    }
    Imagra::AddArtPath(Imagra::GetArtPath(), false);
    BASE_TRACE(10, 3, u"Artwork path: %s\n", Imagra::GetArtPath().c_str());
    return true;
}

void ReadAffiliateCode()
{
    if (const char16_t* pszAffiliate = Bedrox::g_pApp->GetArgValue(u"-aff"))
    {
        g_strAffiliate = ToLower(Base::CString(pszAffiliate));
        return;
    }
    Bedrox::CInFile in;
    if (in.OpenTry(Imagra::GetArtPath() + u"src.dat", nullptr, c_cbReadBuffer) != Bedrox::FE_OK)
    {
        g_strAffiliate = c_szDefaultAffiliate;
        return;
    }
    Base::CAnsiString strCode = in.LoadAsAnsiString();
    Base::CString strWide;
    strWide.SetFromAnsi(strCode.c_str(), false);
    // Lower case matters: SetLanguage compares the code with "polish" exactly.
    g_strAffiliate = ToLower(strWide);
}

bool LoadStringTable(Base::CStringTable& table, const Base::CString& strLanguage,
                     const Base::CString& strFile)
{
    Base::CString strPath = Imagra::GetArtPath() + u"text/" + strLanguage + u"/" + strFile;
    Bedrox::CInFile in;
    Base::CString strError;
    if (in.OpenTry(strPath, &strError, c_cbReadBuffer) != Bedrox::FE_OK)
    {
        Bedrox::g_pApp->MsgBox(strError, u"String Table Error");
        return false;
    }
    bool bUtf16 = in.IsUnicode();
    if (!bUtf16)
    {
        if (in.IsUnicodeBigEndian())
        {
            Bedrox::g_pApp->MsgBox(
                Base::CString(2048,
                              u"File format (Unicode Big Endian) is not supported: %s. Supported "
                              u"encodings are UTF-8 and unicode.  UTF-8 is recommended.",
                              strFile.c_str()),
                u"String Table Error");
            return false;
        }
        // Only a warning: the file is still loaded as 8-bit text, unlike the big-endian case
        // above.
        if (!in.IsUtf8())
            Bedrox::g_pApp->MsgBox(
                Base::CString(2048,
                              u"Could not verify file encoding for: %s.  Supported encodings are "
                              u"UTF-8 and unicode.  UTF-8 is recommended.",
                              strFile.c_str()),
                u"String Table Warning");
    }
    if (!table.Load(in, &strError, bUtf16))
    {
        Bedrox::g_pApp->MsgBox(strFile + u": " + strError, u"String Table Error");
        return false;
    }
    return true;
}

void SetLanguage(Base::CString strLanguage)
{
    if (g_strAffiliate.Compare(u"polish") == 0 && !IsSameNoCase(strLanguage, u"Polish"))
    {
        Bedrox::MsgBox(u"Your version of Grunk only supports one language.", u"Notice");
        strLanguage = u"Polish";
    }
    Imagra::AddArtPath(Imagra::GetArtPath() + strLanguage + u"/", false);
    if (!IsSameNoCase(strLanguage, u"English"))
    {
        Imagra::AddArtPath(Imagra::GetArtPath() + u"English/", false);
        Base::CStringTable& table = GetStringTable();
        // Stops at the first file that fails, so the user gets one error box, not twelve. Entries
        // loaded before it stay in the table, which is put to use all the same.
        for (const char16_t* pszFile : c_apszStringTables)
            if (!LoadStringTable(table, strLanguage, pszFile))
                break;
        Base::SetLocalizedMode(&table);
    }
    // Runs for English too; the "C" locale keeps the point as decimal sign in the C library's
    // number functions.
    std::setlocale(LC_ALL, "C");
}
