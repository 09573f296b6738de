// The error report and web pages: the report archive, the report page, the browser.
#include "Bedrox/ErrorReport.h"

#include "Bedrox/ApplicationImpl.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/File.h"
#include "Bedrox/FileUtil.h"
#include "Bedrox/StackDump.h"
#include "Bedrox/Window.h"
#include "Bedrox/Zip.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <cstdio>
#include <sys/random.h>
#include <ucontext.h>

namespace Bedrox
{

namespace
{

// Follows the host name in the address; the encoded identifier is appended after "i=".
const char16_t* const c_szReportPage = u"/bugs/Submit.aspx?i=";

// Accepts both separators. WriteMiniDump uses a name with a folder as it is and puts a bare name
// into the application data folder.
bool HasFolderPart(const Base::CString& strName)
{
    return strName.IndexOf(u'\\') >= 0 || strName.IndexOf(u'/') >= 0;
}

// The command line argument wins over the built-in host, which also serves when there is no
// application object.
Base::CString ReportHost()
{
    Base::CString strHost = g_pApp ? g_pApp->GetArgString(u"-errorreporthost") : Base::CString();
    return strHost.IsEmpty() ? Base::CString(c_szDefaultErrorReportHost) : strHost;
}

Base::CAnsiString ReportKey()
{
    Base::CString strKey = g_pApp ? g_pApp->GetArgString(u"-errorreportkey") : Base::CString();
    return strKey.IsEmpty() ? Base::CAnsiString(c_szDefaultErrorReportKey) : strKey.ToUTF8();
}

bool IsWebAddress(const Base::CString& strUrl)
{
    // The counts 8 and 7 are the lengths of the two prefixes, so only the start of the address is
    // compared.
    return strUrl.CompareNI(u"https://", 8) == 0 || strUrl.CompareNI(u"http://", 7) == 0;
}

} // namespace

// Gives 32 lowercase hex digits made from 16 random bytes.
Base::CString MakeRandomReportNumber()
{
    unsigned char ab[16] = {};
    size_t cbDone = 0;
    while (cbDone < sizeof(ab))
    {
        // getrandom may deliver fewer bytes than asked for, so the loop requests the remainder.
        ssize_t n = getrandom(ab + cbDone, sizeof(ab) - cbDone, 0);
        if (n <= 0)
            break;
        cbDone += size_t(n);
    }
    char sz[2 * sizeof(ab) + 1];
    // Each call writes two digits and a terminator that the next call overwrites. The last one
    // starts at 30 and puts its terminator at 32, the final element of sz.
    for (size_t i = 0; i < sizeof(ab); ++i)
        std::snprintf(sz + 2 * i, 3, "%02x", ab[i]);
    Base::CString str;
    str.SetFromAnsi(sz, false);
    return str;
}

// Works on the UTF-8 bytes, not on characters, and stops at the first zero byte. ';' is 0x3B and
// becomes "%3B"; a two-byte character becomes two such groups.
Base::CString PercentEncode(const Base::CAnsiString& strText)
{
    static const char s_achHex[] = "0123456789ABCDEF";
    std::u16string strOut;
    for (const char* p = strText.c_str(); *p; ++p)
    {
        // Without the cast, bytes from 0x80 up could be negative and index outside s_achHex.
        unsigned char ch = static_cast<unsigned char>(*p);
        bool bUnreserved = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '.' || ch == '_' || ch == '~';
        if (bUnreserved)
            strOut += char16_t(ch);
        else
        {
            strOut += u'%';
            strOut += char16_t(s_achHex[ch >> 4]);
            strOut += char16_t(s_achHex[ch & 15]);
        }
    }
    return Base::CString(strOut.c_str());
}

bool CApplicationImpl::AddErrorReportFile(const Base::CString& strFile, const Base::CString&)
{
    return m_aErrorReportFiles.AddUnique(strFile);
}

// True only when the dump was written and packed and the archive was closed without error. An
// attachment that can't be added doesn't change the result.
bool CApplicationImpl::WriteMiniDump(const Base::CString& strZipName, SExceptionInfo* pInfo)
{
    if (!pInfo)
    {
        // A report without a fault (an assertion) records the registers and stack of this point.
        ucontext_t context;
        getcontext(&context);
        SExceptionInfo info{0, nullptr, &context};
        // This inner call comes before the entry counter is raised, so the guard below doesn't
        // refuse it.
        return WriteMiniDump(strZipName, &info);
    }
    static int s_cEntered = 0;
    // A second entry while a report is being written gives up at once; the archive writer is
    // shared and can't serve two reports.
    if (++s_cEntered > 1)
    {
        --s_cEntered;
        return false;
    }
    bool bResult = false;
    try
    {
        Base::CString strFolder = GetAppDataFolder(true);
        Base::CString strZipPath = HasFolderPart(strZipName) ? strZipName : strFolder + strZipName;
        // SendErrorReport only checks that the archive exists, so one from an earlier run must be
        // gone before anything here can fail.
        DeleteFileTry(strZipPath.c_str());
        // Static, so the object takes no room on the stack of the signal handler that may be
        // running this.
        static CZipArchiveWriter s_zip;
        if (s_zip.Open(strZipPath, false))
        {
            // The dump first, then the attachments in the order they were added.
            Base::CString strDump = GetMiniDumpFileName(GetAppName());
            // A dump left from an earlier crash must not be packed if writing the new one fails.
            DeleteFileTry(strDump.c_str());
            bool bDumpAdded = WriteMiniDumpFile(GetAppName().c_str(), pInfo) && s_zip.AddFile(strDump);
            for (int i = 0; i < m_aErrorReportFiles.Count(); ++i)
                s_zip.AddFile(m_aErrorReportFiles[i]);
            // Close stands first so that it runs even when the dump is missing.
            bResult = s_zip.Close() && bDumpAdded;
        }
        // A cut archive (a full disk) is no report: nothing may offer it.
        if (!bResult)
            DeleteFileTry(strZipPath.c_str());
    }
    catch (...)
    {
        // No exception leaves this method, and the counter below is lowered on this path too.
        bResult = false;
    }
    --s_cEntered;
    return bResult;
}

// Builds the report address and offers it to the user: a service writes it to a file, otherwise a
// message box asks and the browser opens it. Without an archive in the application data folder it
// does nothing.
void CApplicationImpl::SendErrorReport(const Base::CError& error, const Base::CString& strAppName,
                                       const Base::CString& strZipName)
{
    Base::CString strFolder = GetAppDataFolder(true);
    Base::CString strName = strZipName.IsEmpty() ? Base::CString(u"ErrorReport.zip") : strZipName;
    if (!FileExists((strFolder + strName).c_str()))
        return;

    Base::CString strUrl = Base::CString(u"https://") + ReportHost() + c_szReportPage;
    strUrl.URLCanonicalize();
    Base::CString strIdentifier = MakeRandomReportNumber() + u";" + strAppName + u" user";
    // The sum covers the text up to this point and is appended to it, giving the number, the name
    // with " user" and the sum, separated by semicolons.
    strIdentifier += Base::CString(32, u";%d", strIdentifier.CharacterSum());
    Base::CAnsiString strEncoded = strIdentifier.ToUTF8();
    strEncoded.PrepResult(ReportKey().c_str());
    // Percent-encoding has to be the last step, because the result of PrepResult goes into the
    // query part of the address.
    Base::CString strReportAddress = strUrl + PercentEncode(strEncoded);

    Base::CString strMessage(
        2047,
        u"%s experienced a serious error.\r\n\r\nError: %s\r\n\r\nAn error report file has been "
        u"automatically been created and is ready to be sent to Quellmoor Games.",
        GetAppName().c_str(), error.GetMessage().c_str());
    if (IsService())
    {
        // No screen: the address goes into a plain text file for the operator to open.
        Base::CString strAddressFile = strFolder + c_szErrorReportAddressFile;
        COutFile out;
        if (out.OpenTry(strAddressFile, nullptr, 0x8000, false) == FE_OK)
        {
            out.PutAnsiStringChars(strReportAddress.ToUTF8());
            out.PutAnsiStringChars(Base::CAnsiString("\n"));
            // The trace names the address file only after a successful close, since a write error
            // may show up that late. A failure falls through to the general message below.
            if (out.CloseTry() == FE_OK)
            {
                BASE_TRACE(1, 1, u"%s\r\n\r\nTo send this report, open the address in \r\n\r\n\"%s\"\r\n\r\n",
                           strMessage.c_str(), strAddressFile.c_str());
                return;
            }
        }
        BASE_TRACE(1, 1, u"%sThe error report file is ErrorReport.zip\n", strMessage.c_str());
        return;
    }

    IWindow::MinimizeAllWindows();
    Base::CString strCaption(1023, u"%s Error Notice", GetAppName().c_str());
    if (!OkCancelBox(strMessage +
                         u"Make sure you are connected to the Internet, then press OK to start the process.",
                     strCaption))
        return;
    Base::CString strError;
    // bMinimize is false because the windows were already minimized before the question.
    if (!JumpToWebsite(strReportAddress, &strError, false))
        Bedrox::MsgBox(
            Base::CString(4095,
                          u"Error occurred but could not launch browser to error report submission:\r\n%s"
                          u"\r\n\r\n\r\nPlease manually enter this into a browser:%s\r\n",
                          strError.c_str(), strUrl.c_str()),
            u"error");
}

// True means that the opener was launched, not that a page was shown. pstrError may be null and is
// written only on failure.
bool CApplicationImpl::JumpToWebsite(const Base::CString& strUrl, Base::CString* pstrError, bool bMinimize)
{
    if (bMinimize)
        IWindow::MinimizeAllWindows();
    // Only web pages: the opener would also start programs and open local files.
    if (!IsWebAddress(strUrl))
    {
        if (pstrError)
            *pstrError = Base::CString(2047, u"not a web address: %s", strUrl.c_str());
        BASE_TRACE(1, 1, u"JumpToWebsite() refused %s\n", strUrl.c_str());
        return false;
    }
    // The first element is the program's own name, as usual for an argument list, so the count
    // passed below is 2.
    const char16_t* apszArgs[] = {u"xdg-open", strUrl.c_str()};
    Base::CString strLaunchError;
    if (LaunchApp(u"xdg-open", 2, apszArgs, &strLaunchError))
        return true;
    if (pstrError)
        *pstrError = Base::CString(2047, u"%s for %s", strLaunchError.c_str(), strUrl.c_str());
    BASE_TRACE(1, 1, u"JumpToWebsite()::LaunchApp() failed while trying to launch xdg-open; %s\n",
               strLaunchError.c_str());
    return false;
}

} // namespace Bedrox
