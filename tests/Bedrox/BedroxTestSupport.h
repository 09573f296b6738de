// Shared test helpers of the platform layer: a scratch folder to work in, the application object
// made from a list of arguments, and small file helpers.
#pragma once

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "base/CString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh folder that is the current folder for the test's lifetime.
class CScratchFolder
{
public:
    CScratchFolder()
    {
        char szTemplate[] = "/tmp/bedrox-test-XXXXXX";
        m_strPath = mkdtemp(szTemplate);
        m_strOld = std::filesystem::current_path().string();
        std::filesystem::current_path(m_strPath);
    }
    ~CScratchFolder()
    {
        std::filesystem::current_path(m_strOld);
        std::error_code ec;
        std::filesystem::remove_all(m_strPath, ec);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
    std::string m_strOld;
};

inline void WriteBytes(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(strBytes.data(), std::streamsize(strBytes.size()));
}

inline std::string ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Narrow(const Base::CString& str)
{
    std::string s;
    for (const char16_t* p = str.c_str(); *p; ++p)
        s += char(*p < 0x80 ? *p : '?');
    return s;
}

struct SInitFlags
{
    bool bLogToMemory = false;
    bool bWriteLogAtExit = false;
    bool bInstallCrashHooks = false;
    bool bDeferStartupOptions = false;
};

// An ASCII text as a wide string.
inline Base::CString Wide(const std::string& str)
{
    std::u16string s(str.begin(), str.end());
    return Base::CString(s.c_str());
}

// Makes Bedrox::g_pApp from a program path and arguments, and removes it again.
class CTestApp
{
public:
    explicit CTestApp(std::vector<std::u16string> aArgs, SInitFlags flags = {})
        : m_aArgs(std::move(aArgs))
    {
        for (const std::u16string& s : m_aArgs)
            m_apszArgs.push_back(s.c_str());
        Bedrox::SInitBedroxParams params;
        params.szAppName = u"GrunkTest";
        params.argc = int(m_apszArgs.size());
        params.argv = m_apszArgs.data();
        params.bLogToMemory = flags.bLogToMemory;
        params.bWriteLogAtExit = flags.bWriteLogAtExit;
        params.bInstallCrashHooks = flags.bInstallCrashHooks;
        params.bDeferStartupOptions = flags.bDeferStartupOptions;
        Bedrox::InitBedrox(params);
    }
    ~CTestApp() { Bedrox::DeInitBedrox(); }
    CTestApp(const CTestApp&) = delete;
    CTestApp& operator=(const CTestApp&) = delete;

    Bedrox::IApplication* operator->() const { return Bedrox::g_pApp; }

    // The current argument list as plain strings.
    std::vector<std::string> Args() const
    {
        int argc = 0;
        const char16_t* const* argv = nullptr;
        Bedrox::g_pApp->GetCommandLine(&argc, &argv);
        std::vector<std::string> a;
        for (int i = 0; i < argc; ++i)
            a.push_back(Narrow(argv[i]));
        return a;
    }

private:
    std::vector<std::u16string> m_aArgs;
    std::vector<const char16_t*> m_apszArgs;
};
