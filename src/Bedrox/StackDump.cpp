// Call stacks through backtrace and the debug information, and the crash dump file.
#include "Bedrox/StackDump.h"

#include "Bedrox/Bedrox.h"
#include "Bedrox/NativePath.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Bedrox
{

namespace
{

constexpr int c_cMaxFrames = 128;
constexpr size_t c_cbMaxLine = 1023;
constexpr int c_cchMaxDumpName = 260;

// ---------------------------------------------------------------------------------------------
// Symbols

struct SFrameText
{
    std::string strFile; // empty when the debug information has no line
    unsigned nLine = 0;
    std::string strFunction;
    std::string strModule;
    uintptr_t nOffset = 0;
};

std::string Demangle(const char* pszName)
{
    int nStatus = 0;
    char* pszDemangled = abi::__cxa_demangle(pszName, nullptr, nullptr, &nStatus);
    std::string strName = nStatus == 0 && pszDemangled ? pszDemangled : pszName;
    std::free(pszDemangled);
    return strName;
}

std::string OwnExecutable()
{
    char szPath[4096];
    ssize_t cb = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    return cb > 0 ? std::string(szPath, size_t(cb)) : std::string();
}

// Runs addr2line on one module's offsets; two lines come back for each: function, file:line.
std::vector<std::string> RunAddr2Line(const std::string& strModule, const std::vector<uintptr_t>& aOffsets)
{
    std::vector<std::string> aArgs{"addr2line", "-C", "-f", "-e", strModule};
    for (uintptr_t nOffset : aOffsets)
    {
        char szHex[32];
        std::snprintf(szHex, sizeof(szHex), "0x%llx", (unsigned long long)nOffset);
        aArgs.push_back(szHex);
    }
    std::vector<char*> apszArgs;
    for (std::string& strArg : aArgs)
        apszArgs.push_back(strArg.data());
    apszArgs.push_back(nullptr);

    std::vector<std::string> aLines;
    int afdPipe[2];
    if (pipe2(afdPipe, O_CLOEXEC) != 0)
        return aLines;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, afdPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int nError = posix_spawnp(&pid, "addr2line", &actions, nullptr, apszArgs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(afdPipe[1]);
    if (nError == 0)
    {
        std::string strOut;
        char ach[4096];
        ssize_t cb = 0;
        while ((cb = read(afdPipe[0], ach, sizeof(ach))) > 0 || (cb < 0 && errno == EINTR))
            if (cb > 0)
                strOut.append(ach, size_t(cb));
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
        size_t iStart = 0;
        for (size_t i = 0; i < strOut.size(); ++i)
            if (strOut[i] == '\n')
            {
                aLines.push_back(strOut.substr(iStart, i - iStart));
                iStart = i + 1;
            }
    }
    close(afdPipe[0]);
    return aLines;
}

// "file:line" or "file:line (discriminator n)"; "??:0" and "??:?" have no line.
void ParseFileLine(const std::string& strText, SFrameText& frame)
{
    std::string strLine = strText.substr(0, strText.find(" ("));
    size_t iColon = strLine.rfind(':');
    if (iColon == std::string::npos || strLine.compare(0, 2, "??") == 0)
        return;
    unsigned long nLine = std::strtoul(strLine.c_str() + iColon + 1, nullptr, 10);
    if (nLine == 0)
        return;
    frame.strFile = strLine.substr(0, iColon);
    frame.nLine = unsigned(nLine);
}

// File, line and function of each address; a return address is looked up one byte back, at
// its call.
std::vector<SFrameText> Symbolize(const void* const* apAddresses, int cAddresses)
{
    std::vector<SFrameText> aFrames(size_t(cAddresses > 0 ? cAddresses : 0));
    std::map<std::string, std::vector<int>> mapModuleFrames; // ordered by name: no pointer order
    std::map<std::string, std::vector<uintptr_t>> mapModuleOffsets;
    for (int i = 0; i < cAddresses; ++i)
    {
        uintptr_t nAddress = uintptr_t(apAddresses[i]) - 1;
        Dl_info info = {};
        link_map* pMap = nullptr;
        if (dladdr1(reinterpret_cast<void*>(nAddress), &info, reinterpret_cast<void**>(&pMap),
                    RTLD_DL_LINKMAP) == 0 ||
            !pMap)
            continue;
        SFrameText& frame = aFrames[size_t(i)];
        frame.strModule = pMap->l_name && *pMap->l_name ? pMap->l_name : OwnExecutable();
        frame.nOffset = nAddress - uintptr_t(pMap->l_addr);
        if (info.dli_sname)
            frame.strFunction = Demangle(info.dli_sname);
        if (frame.strModule.empty() || frame.strModule.rfind("linux-vdso", 0) == 0)
            continue;
        mapModuleFrames[frame.strModule].push_back(i);
        mapModuleOffsets[frame.strModule].push_back(frame.nOffset);
    }
    for (const auto& entry : mapModuleFrames)
    {
        std::vector<std::string> aLines = RunAddr2Line(entry.first, mapModuleOffsets[entry.first]);
        for (size_t k = 0; k < entry.second.size() && 2 * k + 1 < aLines.size(); ++k)
        {
            SFrameText& frame = aFrames[size_t(entry.second[k])];
            if (aLines[2 * k] != "??")
                frame.strFunction = aLines[2 * k];
            ParseFileLine(aLines[2 * k + 1], frame);
        }
    }
    return aFrames;
}

std::string FrameLine(const SFrameText& frame)
{
    std::string strLine = "  ";
    if (!frame.strFile.empty())
        strLine += frame.strFile + "(" + std::to_string(frame.nLine) + ")";
    else
        strLine += "???";
    if (!frame.strFunction.empty())
        strLine += ": " + frame.strFunction;
    else if (!frame.strModule.empty())
    {
        char szOffset[32];
        std::snprintf(szOffset, sizeof(szOffset), "+0x%llx", (unsigned long long)frame.nOffset);
        strLine += ": " + frame.strModule.substr(frame.strModule.rfind('/') + 1) + szOffset;
    }
    if (strLine.size() > c_cbMaxLine)
        strLine.resize(c_cbMaxLine);
    return strLine;
}

Base::CString Widen(const std::string& strUtf8)
{
    Base::CString str;
    str.SetFromAnsi(strUtf8.c_str(), true);
    return str;
}

// ---------------------------------------------------------------------------------------------
// The walk's output into a caller's buffer

class CStackWalkOutput : public IQuibbetExceptionReportOutput
{
public:
    // The buffer gets "?", which stays only when nothing at all is written.
    void Begin(char16_t* pBuffer, int cchBuffer)
    {
        m_pWrite = reinterpret_cast<char*>(pBuffer);
        m_pEnd = reinterpret_cast<char*>(pBuffer + cchBuffer - 2);
        m_bOverflow = false;
        pBuffer[0] = u'?';
        pBuffer[1] = 0;
    }
    bool WriteText(const char16_t* pszText) override
    {
        if (m_bOverflow)
            return false;
        size_t cch = std::char_traits<char16_t>::length(pszText);
        if (m_pWrite + cch * sizeof(char16_t) >= m_pEnd)
        {
            m_bOverflow = true;
            return false;
        }
        std::memcpy(m_pWrite, pszText, (cch + 1) * sizeof(char16_t));
        m_pWrite += cch * sizeof(char16_t);
        return true;
    }
    bool WriteBytes(const void* pData, int cb) override
    {
        if (m_bOverflow)
            return false;
        if (m_pWrite + cb >= m_pEnd)
        {
            m_bOverflow = true;
            return false;
        }
        std::memcpy(m_pWrite, pData, size_t(cb));
        m_pWrite += cb;
        return true;
    }

private:
    char* m_pWrite = nullptr;
    char* m_pEnd = nullptr;
    bool m_bOverflow = false;
};

CStackWalkOutput s_stackWalkOutput;

void WriteCallStack(void* const* apFrames, int cFrames, int nSkipFrames, bool bAddressesOnly,
                    IQuibbetExceptionReportOutput& output)
{
    int iFirst = nSkipFrames > 0 ? nSkipFrames : 0;
    if (bAddressesOnly)
    {
        for (int i = iFirst; i < cFrames; ++i)
            if (!output.WriteBytes(&apFrames[i], int(sizeof(void*))))
                return;
        const void* pEnd = nullptr;
        output.WriteBytes(&pEnd, int(sizeof(pEnd)));
        return;
    }
    if (iFirst < cFrames)
    {
        std::vector<SFrameText> aFrames = Symbolize(apFrames + iFirst, cFrames - iFirst);
        for (const SFrameText& frame : aFrames)
            if (!output.WriteText(Widen(FrameLine(frame)).c_str()) || !output.WriteText(u"\r\n"))
                return;
    }
    output.WriteText(u"\r\n");
}

// ---------------------------------------------------------------------------------------------
// The dump: system calls and fixed buffers only, so that a fault handler can write it

class CDumpWriter
{
public:
    explicit CDumpWriter(int fd) : m_fd(fd) {}
    ~CDumpWriter() { Flush(); }

    void Text(const char* psz)
    {
        while (*psz)
            Char(*psz++);
    }
    void Char(char ch)
    {
        if (m_cb == sizeof(m_ab))
            Flush();
        m_ab[m_cb++] = ch;
    }
    void Hex(uint64_t n, int cDigits)
    {
        static const char s_achHex[] = "0123456789abcdef";
        Text("0x");
        for (int i = cDigits - 1; i >= 0; --i)
            Char(s_achHex[(n >> (4 * i)) & 15]);
    }
    void Dec(int64_t n)
    {
        char ach[24];
        int i = 0;
        uint64_t u = n < 0 ? uint64_t(-(n + 1)) + 1 : uint64_t(n);
        do
        {
            ach[i++] = char('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (n < 0)
            Char('-');
        while (i > 0)
            Char(ach[--i]);
    }
    void Bytes(const char* p, size_t cb)
    {
        for (size_t i = 0; i < cb; ++i)
            Char(p[i]);
    }
    bool Flush()
    {
        size_t cbDone = 0;
        while (cbDone < m_cb)
        {
            ssize_t n = write(m_fd, m_ab + cbDone, m_cb - cbDone);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                m_bFailed = true;
                break;
            }
            cbDone += size_t(n);
        }
        m_cb = 0;
        return !m_bFailed;
    }
    bool Failed() const { return m_bFailed; }

private:
    int m_fd;
    char m_ab[2048];
    size_t m_cb = 0;
    bool m_bFailed = false;
};

const char* SignalName(int nSignal)
{
    switch (nSignal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return "signal";
    }
}

uintptr_t ProgramCounter(const ucontext_t* pContext)
{
#if defined(__x86_64__)
    return uintptr_t(pContext->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(pContext->uc_mcontext.pc);
#else
    (void)pContext;
    return 0;
#endif
}

void WriteRegisters(CDumpWriter& out, const ucontext_t* pContext)
{
    out.Text("registers:\n");
#if defined(__x86_64__)
    struct SRegister
    {
        const char* pszName;
        int iRegister;
    };
    static const SRegister s_aRegisters[] = {
        {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX},    {"rdx", REG_RDX}, {"rsi", REG_RSI},
        {"rdi", REG_RDI}, {"rbp", REG_RBP}, {"rsp", REG_RSP},    {"r8", REG_R8},   {"r9", REG_R9},
        {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12},    {"r13", REG_R13}, {"r14", REG_R14},
        {"r15", REG_R15}, {"rip", REG_RIP}, {"eflags", REG_EFL},
    };
    for (const SRegister& reg : s_aRegisters)
    {
        out.Text("  ");
        out.Text(reg.pszName);
        out.Text(" ");
        out.Hex(uint64_t(pContext->uc_mcontext.gregs[reg.iRegister]), 16);
        out.Text("\n");
    }
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i)
    {
        out.Text("  x");
        out.Dec(i);
        out.Text(" ");
        out.Hex(pContext->uc_mcontext.regs[i], 16);
        out.Text("\n");
    }
    out.Text("  sp ");
    out.Hex(pContext->uc_mcontext.sp, 16);
    out.Text("\n  pc ");
    out.Hex(pContext->uc_mcontext.pc, 16);
    out.Text("\n");
#else
    (void)pContext;
    out.Text("  not recorded on this processor\n");
#endif
}

// The stack from the fault: the frames of the handler and of the report above it are passed over.
void WriteDumpStack(CDumpWriter& out, const ucontext_t* pContext)
{
    void* apFrames[c_cMaxFrames];
    int cFrames = backtrace(apFrames, c_cMaxFrames);
    int iFirst = 1; // this function
    if (pContext)
    {
        uintptr_t nPc = ProgramCounter(pContext);
        int iFault = -1;
        for (int i = 0; i < cFrames && iFault < 0; ++i)
            if (uintptr_t(apFrames[i]) == nPc)
                iFault = i;
        out.Text("call stack:\n");
        if (iFault < 0)
        {
            out.Text("  ");
            out.Hex(nPc, 16);
            out.Text(" (fault)\n");
        }
        else
            iFirst = iFault;
    }
    else
        out.Text("call stack:\n");
    for (int i = iFirst; i < cFrames; ++i)
    {
        out.Text("  ");
        out.Hex(uintptr_t(apFrames[i]), 16);
        out.Text("\n");
    }
}

// The executable mappings of /proc/self/maps: address range, offset and file of every module.
void WriteModules(CDumpWriter& out)
{
    out.Text("modules:\n");
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char achLine[1024];
    size_t cchLine = 0;
    bool bCut = false;
    auto fnEndLine = [&]
    {
        // "start-end perms offset dev inode path": only executable mappings with a path.
        if (cchLine > 20 && !bCut)
        {
            const char* pPerms = static_cast<const char*>(std::memchr(achLine, ' ', cchLine));
            const char* pPath = static_cast<const char*>(std::memchr(achLine, '/', cchLine));
            if (pPerms && pPath && pPerms + 3 < achLine + cchLine && pPerms[3] == 'x')
            {
                out.Text("  ");
                out.Bytes(achLine, cchLine);
                out.Text("\n");
            }
        }
        cchLine = 0;
        bCut = false;
    };
    char achRead[1024];
    ssize_t cb = 0;
    while ((cb = read(fd, achRead, sizeof(achRead))) > 0 || (cb < 0 && errno == EINTR))
        for (ssize_t i = 0; i < cb; ++i)
        {
            if (achRead[i] == '\n')
                fnEndLine();
            else if (cchLine < sizeof(achLine))
                achLine[cchLine++] = achRead[i];
            else
                bCut = true;
        }
    fnEndLine();
    close(fd);
}

bool WriteDump(int fd, const SExceptionInfo* pInfo)
{
    CDumpWriter out(fd);
    out.Text("crash dump 1\n");
    out.Text("process: ");
    out.Dec(getpid());
    out.Text("\nthread: ");
    out.Dec(long(syscall(SYS_gettid)));
    out.Text("\n");
    const ucontext_t* pContext = pInfo ? static_cast<const ucontext_t*>(pInfo->pContext) : nullptr;
    if (pInfo && pInfo->nSignal != 0)
    {
        out.Text("signal: ");
        out.Dec(pInfo->nSignal);
        out.Text(" ");
        out.Text(SignalName(pInfo->nSignal));
        if (pInfo->pSigInfo)
        {
            out.Text(" code ");
            out.Dec(pInfo->pSigInfo->si_code);
            out.Text("\nfault address: ");
            out.Hex(uintptr_t(pInfo->pSigInfo->si_addr), 16);
        }
        out.Text("\n");
    }
    else
        out.Text("signal: none (taken for a report)\n");
    if (pContext)
        WriteRegisters(out, pContext);
    WriteDumpStack(out, pContext);
    WriteModules(out);
    return out.Flush();
}

// The dump's name into a fixed buffer: ".dmp" added unless present; false when too long.
bool MakeDumpName(const char16_t* pszName, char16_t (&szOut)[c_cchMaxDumpName + 1])
{
    size_t cch = std::char_traits<char16_t>::length(pszName);
    bool bHasSuffix = false;
    for (size_t i = 0; i + 4 <= cch && !bHasSuffix; ++i)
        bHasSuffix = pszName[i] == u'.' &&
                     ((pszName[i + 1] == u'd' && pszName[i + 2] == u'm' && pszName[i + 3] == u'p') ||
                      (pszName[i + 1] == u'D' && pszName[i + 2] == u'M' && pszName[i + 3] == u'P'));
    size_t cchTotal = cch + (bHasSuffix ? 0 : 4);
    if (cchTotal > size_t(c_cchMaxDumpName))
        return false;
    std::memcpy(szOut, pszName, cch * sizeof(char16_t));
    if (!bHasSuffix)
        std::memcpy(szOut + cch, u".dmp", 4 * sizeof(char16_t));
    szOut[cchTotal] = 0;
    return true;
}

// UTF-8 with '/' for '\', into a fixed buffer; false when it does not fit.
bool NativeDumpPath(const char16_t* pszName, char* pszOut, size_t cbOut)
{
    size_t cb = 0;
    for (const char16_t* p = pszName; *p; ++p)
    {
        uint32_t ch = *p;
        if (ch >= 0xD800 && ch <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            ++p;
        }
        char ach[4];
        int n = 0;
        if (ch == u'\\')
            ach[n++] = '/';
        else if (ch < 0x80)
            ach[n++] = char(ch);
        else if (ch < 0x800)
        {
            ach[n++] = char(0xC0 | ch >> 6);
            ach[n++] = char(0x80 | (ch & 0x3F));
        }
        else if (ch < 0x10000)
        {
            ach[n++] = char(0xE0 | ch >> 12);
            ach[n++] = char(0x80 | (ch >> 6 & 0x3F));
            ach[n++] = char(0x80 | (ch & 0x3F));
        }
        else
        {
            ach[n++] = char(0xF0 | ch >> 18);
            ach[n++] = char(0x80 | (ch >> 12 & 0x3F));
            ach[n++] = char(0x80 | (ch >> 6 & 0x3F));
            ach[n++] = char(0x80 | (ch & 0x3F));
        }
        if (cb + size_t(n) >= cbOut)
            return false;
        std::memcpy(pszOut + cb, ach, size_t(n));
        cb += size_t(n);
    }
    pszOut[cb] = 0;
    return true;
}

// The unwinder loads its library on first use, which must not happen first in a fault handler.
const int s_nUnwinderLoaded = []
{
    void* apFrames[2];
    return backtrace(apFrames, 2);
}();

} // namespace

// ---------------------------------------------------------------------------------------------

__attribute__((noinline)) void CaptureCallStack(char16_t* pBuffer, int cchBuffer, bool, int nSkipFrames,
                                                bool bAddressesOnly)
{
    if (!pBuffer || cchBuffer <= 1)
        return;
    void* apFrames[c_cMaxFrames + 1];
    int cFrames = backtrace(apFrames, c_cMaxFrames + 1);
    // The caller is the first frame reported: the frames of this function and of the unwinder
    // (and of any interceptor around it) end at the caller's return address.
    void* pCaller = __builtin_return_address(0);
    int iCaller = 1;
    for (int i = 0; i < cFrames; ++i)
        if (apFrames[i] == pCaller)
        {
            iCaller = i;
            break;
        }
    s_stackWalkOutput.Begin(pBuffer, cchBuffer);
    try
    {
        WriteCallStack(apFrames + iCaller, cFrames - iCaller, nSkipFrames, bAddressesOnly, s_stackWalkOutput);
    }
    catch (...)
    {
        // A walk never throws: the caller keeps what was written.
    }
}

void FormatCallStackAddresses(const void* pAddresses, int cAddresses, char16_t* pBuffer, int cchBuffer)
{
    if (!pBuffer || cchBuffer < 1)
        return;
    pBuffer[0] = 0;
    if (!pAddresses || cAddresses <= 0)
        return;
    std::vector<const void*> aAddresses;
    const char* pBytes = static_cast<const char*>(pAddresses);
    size_t cbList = size_t(cAddresses) * sizeof(char16_t);
    for (size_t ib = 0; ib + sizeof(void*) <= cbList; ib += sizeof(void*))
    {
        const void* p = nullptr;
        std::memcpy(&p, pBytes + ib, sizeof(p));
        if (!p)
            break;
        aAddresses.push_back(p);
    }
    try
    {
        std::vector<SFrameText> aFrames = Symbolize(aAddresses.data(), int(aAddresses.size()));
        int cchWritten = 0;
        for (const SFrameText& frame : aFrames)
        {
            Base::CString strPiece = Widen(FrameLine(frame) + "\r\n");
            int cch = strPiece.Length();
            if (cchWritten + cch >= cchBuffer - 1)
                break;
            std::memcpy(pBuffer + cchWritten, strPiece.c_str(), size_t(cch + 1) * sizeof(char16_t));
            cchWritten += cch;
        }
    }
    catch (...)
    {
    }
}

Base::CString GetMiniDumpFileName(const Base::CString& strFileName)
{
    char16_t szName[c_cchMaxDumpName + 1];
    return MakeDumpName(strFileName.c_str(), szName) ? Base::CString(szName) : Base::CString();
}

bool WriteMiniDumpFile(const char16_t* szFileName, const SExceptionInfo* pInfo)
{
    static char16_t s_szName[c_cchMaxDumpName + 1];
    static char s_szNative[4 * c_cchMaxDumpName + 1];
    Base::CString strError;
    bool bResult = false;
    if (!szFileName || !MakeDumpName(szFileName, s_szName) ||
        !NativeDumpPath(s_szName, s_szNative, sizeof(s_szNative)))
        strError = Base::CString(1023, u"The dump file name '%s' is too long", szFileName ? szFileName : u"");
    else
    {
        int fd = open(s_szNative, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            strError = Base::CString(1023, u"Failed to create dump file '%s' (error %d)", s_szName, errno);
        else
        {
            if (!pInfo)
                MsgBox(u"pExceptionInfo==NULL; Dump file will have minimal information.", u"Dump File Issue");
            bResult = WriteDump(fd, pInfo);
            if (close(fd) != 0)
                bResult = false;
            if (!bResult)
                strError =
                    Base::CString(1023, u"Failed to save dump file to '%s' (error %d)", s_szName, errno);
        }
    }
    if (pInfo && !strError.IsEmpty())
        MsgBox(Base::CString(u"Unable to create a dump file:\r\n") + strError, u"Error dumping crash data");
    return bResult;
}

const char16_t* GetLastErrorText()
{
    static char16_t s_szText[270];
    int nError = errno;
    s_szText[0] = 0;
    if (nError == 0)
        return s_szText;
    char szNarrow[256];
    const char* pszText = strerror_r(nError, szNarrow, sizeof(szNarrow));
    std::u16string strText = FromNativePath(pszText ? pszText : "");
    strText += u"\r\n";
    size_t cch = strText.size() < 269 ? strText.size() : 269;
    std::memcpy(s_szText, strText.data(), cch * sizeof(char16_t));
    s_szText[cch] = 0;
    errno = nError;
    return s_szText;
}

} // namespace Bedrox
