// The application object's options file, folders, version, and the launching of programs.
#include "Bedrox/ApplicationImpl.h"

#include "Bedrox/Bedrox.h"
#include "Bedrox/File.h"
#include "Bedrox/FileUtil.h"
#include "Bedrox/NativePath.h"
#include "outside/Base/Trace.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Turns option files into command-line arguments, works out the program's folders and starts other
// programs. Option lines end in AddArg, which fills the same list that GetUserDataFolder reads its
// override from and that RestartApp hands to the new process, so options loaded from a file are
// passed on by a restart. LaunchApp does all the starting, both for outside callers and for the
// two ways RestartApp has of coming back.
extern char** environ;

namespace Bedrox
{

namespace
{

// Splits an options line at its first blank into a switch and one value, and adds them.
void AddOptionLine(CApplicationImpl& app, Base::CString strLine, char16_t chComment, bool bAddDash)
{
    // The comment is cut first, so that trimming also takes the blanks before it. With ';' as the
    // mark and bAddDash set, "width 800 ; pixels" becomes "width 800", then the arguments "-width"
    // and "800".
    int iComment = strLine.IndexOf(chComment);
    if (iComment >= 0)
        strLine.Truncate(iComment);
    strLine.TrimBoth();
    if (strLine.IsEmpty())
        return;
    if (bAddDash && strLine[0] != u'-')
        strLine = Base::CString(u"-") + strLine;
    // The first space alone splits the line: "-title My Game" gives the value "My Game", and extra
    // spaces before a value stay in it.
    int iBlank = strLine.IndexOf(u' ');
    if (iBlank < 0)
    {
        app.AddArg(strLine);
        return;
    }
    app.AddArg(strLine.Substring(0, iBlank));
    app.AddArg(strLine.Substring(iBlank + 1));
}

std::string HomeFolder()
{
    const char* pszHome = std::getenv("HOME");
    return pszHome && *pszHome ? pszHome : "/tmp";
}

// Creates a folder and the folders above it that are missing, as the system's own folders
// always exist there.
void MakeFolders(const std::string& strPath)
{
    // Starting at 1 keeps the leading slash from giving an empty path. "/a/b" makes "/a", then
    // "/a/b"; mkdir fails for a folder that already exists, and that result is ignored.
    for (size_t i = 1; i <= strPath.size(); ++i)
        if (i == strPath.size() || strPath[i] == '/')
            mkdir(strPath.substr(0, i).c_str(), 0777);
}

// Returns either a literal or pszBuffer itself, so the caller's buffer must live as long as the
// result is used.
const char* LaunchFailureReason(int nErrno, char* pszBuffer, size_t cch)
{
    switch (nErrno)
    {
    case ENOENT:
        return "file not found";
    case ENOTDIR:
        return "path not found";
    case EACCES:
    case EPERM:
        return "access denied";
    case ENOMEM:
        return "not enough memory";
    case ENOEXEC:
        return "bad format";
    case ETXTBSY:
        return "sharing violation";
    case EAGAIN:
        return "out of memory or resources";
    default:
        std::snprintf(pszBuffer, cch, "error code=%d", nErrno);
        return pszBuffer;
    }
}

// Reaps a launched program when it ends, so that it leaves no zombie behind.
void ReapWhenDone(pid_t pid)
{
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

} // namespace

bool CApplicationImpl::LoadOptionsFile(Base::CString strPath, char chComment, bool bAddDash)
{
    CInFile in;
    if (in.OpenTry(strPath, nullptr, 524288) != FE_OK)
        return false;
    char16_t chWideComment = char16_t(static_cast<signed char>(chComment));
    Base::CString strLine;
    if (in.IsUnicode())
    {
        while (in.GetWideStrAsUnicodeTextLine(strLine))
            AddOptionLine(*this, strLine, chWideComment, bAddDash);
    }
    else
    {
        in.IsUtf8();
        while (in.GetAnsiStringAsTextLine(strLine, true))
            AddOptionLine(*this, strLine, chWideComment, bAddDash);
    }
    in.CloseTry();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Folders

Base::CString CApplicationImpl::GetExeFileName(bool bWithPath)
{
    char szPath[4096];
    ssize_t cb = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (cb <= 0)
        return Base::CString();
    Base::CString strPath(FromNativePath(std::string_view(szPath, size_t(cb))).c_str());
    return bWithPath ? strPath : strPath.GetFileNamePart();
}

Base::CString CApplicationImpl::GetExeFolder()
{
    return GetExeFileName(true).GetPathPart();
}

Base::CString CApplicationImpl::GetSystemFolder()
{
    return u"/usr/bin/"; // where the system's own programs are
}

Base::CString CApplicationImpl::GetSpecialFolder(const char* pszXdgVariable, const char* pszHomeFallback, bool bCreate)
{
    const char* pszBase = std::getenv(pszXdgVariable);
    // The variable counts only when it holds an absolute path; unset, empty or relative values
    // fall back to the home folder. With XDG_DATA_HOME=/data and an application named Game, the
    // result is /data/Game/.
    std::string strBase = pszBase && *pszBase == '/' ? pszBase : HomeFolder() + "/" + pszHomeFallback;
    if (strBase.back() != '/')
        strBase += '/';
    std::string strFolder = strBase + ToNativePath(std::u16string_view(m_strAppName.c_str())) + "/";
    if (bCreate)
        MakeFolders(strFolder.substr(0, strFolder.size() - 1));
    return Base::CString(FromNativePath(strFolder).c_str());
}

Base::CString CApplicationImpl::GetAppDataFolder(bool bCreate)
{
    return GetSpecialFolder("XDG_DATA_HOME", ".local/share", bCreate);
}

Base::CString CApplicationImpl::GetUserDataFolder(bool bCreate)
{
    // The folder given by the switch is returned as it stands: the application name is not
    // appended, and bCreate has no effect on it.
    Base::CString strMyDocs = GetArgString(u"-mydocs");
    if (!strMyDocs.IsEmpty())
        return strMyDocs;
    return GetSpecialFolder("XDG_DOCUMENTS_DIR", "Documents", bCreate);
}

bool CApplicationImpl::SetWorkingFolder(const Base::CString& strFolder)
{
    return SetCurrentFolder(strFolder.c_str());
}

// ---------------------------------------------------------------------------------------------
// Launching

bool CApplicationImpl::LaunchApp(const Base::CString& strProgram, int argc, const char16_t* const* argv,
                                 Base::CString* pstrError)
{
    // Every argument is passed whole, as its own entry: no shell and no quoting.
    std::string strProgramPath = ResolveNativePath(std::u16string_view(strProgram.c_str()));
    std::vector<std::string> aArgs{strProgramPath};
    Base::CString strParameters;
    for (int i = 1; i < argc; ++i)
    {
        aArgs.push_back(Utf16ToUtf8String(argv[i] ? argv[i] : u""));
        strParameters += argv[i] ? argv[i] : u"";
        if (i + 1 < argc)
            strParameters += u" ";
    }
    // The pointers are taken once aArgs is complete, because a push_back can move the strings.
    // aArgs must then stay unchanged until the spawn call has returned.
    std::vector<char*> apszArgs;
    for (std::string& strArg : aArgs)
        apszArgs.push_back(strArg.data());
    apszArgs.push_back(nullptr);

    pid_t pid = 0;
    // A resolved name without a slash is looked up through PATH; one with a slash is started from
    // exactly that place.
    bool bSearchPath = strProgramPath.find('/') == std::string::npos;
    int nError = bSearchPath ? posix_spawnp(&pid, strProgramPath.c_str(), nullptr, nullptr, apszArgs.data(), environ)
                             : posix_spawn(&pid, strProgramPath.c_str(), nullptr, nullptr, apszArgs.data(), environ);
    if (nError == 0)
    {
        ReapWhenDone(pid);
        Bedrox::Sleep(50);
        return true;
    }
    char szCode[32];
    const char* pszReason = LaunchFailureReason(nError, szCode, sizeof(szCode));
    Base::CString strReason(FromNativePath(pszReason).c_str());
    if (pstrError)
        *pstrError = GetCurrentFolder() + strProgram + u" " + strParameters + u"   " + strReason;
    BASE_TRACE(1, 1, u"LaunchApp()::ShellExecute() failed; %s; code=%d\n", strReason.c_str(), nError);
    return false;
}

bool CApplicationImpl::RestartApp(int msSleep)
{
    BASE_TRACE(1, 3, u"Application is restarting....\n");
    if (!m_bService)
    {
        Base::CString strExe = GetExeFileName(true);
        // The new process waits this long before it goes on, which gives this one time to end. Its
        // constructor takes the switch and the value out of its list again, so a later restart can
        // add its own; a switch already present here keeps its value.
        if (!HasArg(u"-sleepatstart"))
        {
            AddArg(u"-sleepatstart");
            AddArg(Base::CString(32, u"%d", msSleep));
        }
        // Fetched after the AddArg calls, since these can grow the pointer array and leave an
        // earlier argv pointing at the old block.
        int argc = 0;
        const char16_t* const* argv = nullptr;
        GetCommandLine(&argc, &argv);
        if (!LaunchApp(strExe, argc, argv, nullptr))
            return false;
        return Shutdown(0);
    }
    // A service is restarted by its service manager, which stops this process and starts the
    // new one; the request is queued so that it survives this process ending.
    const char16_t* apszArgs[] = {u"systemctl", u"restart", u"--no-block", m_strAppName.c_str()};
    Base::CString strError;
    // The count of 4 includes entry 0, which LaunchApp skips in favour of the resolved program
    // path, so systemctl receives three arguments after its name.
    if (!LaunchApp(u"systemctl", 4, apszArgs, &strError))
    {
        BASE_TRACE(1, 1, u"RestartApp() to execute %s\n", strError.c_str());
        return false;
    }
    return true;
}

} // namespace Bedrox
