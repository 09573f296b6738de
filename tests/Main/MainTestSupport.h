// Shared helpers of the program's tests: a scratch folder as the per-user data folder, an art
// folder, and a recorder of the message boxes the program shows.
#pragma once

#include "../Bedrox/BedroxTestSupport.h"
#include "Bedrox/Application.h"

#include <cstdlib>
#include <spawn.h>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

struct SRecordedBox
{
    std::string strCaption;
    std::string strText;
};

// Every message box while it lives; each takes the answer bAnswer.
class CMessageBoxRecorder
{
public:
    explicit CMessageBoxRecorder(bool bAnswer = true) : m_old(Bedrox::GetWindowHooks())
    {
        s_pActive = this;
        m_bAnswer = bAnswer;
        Bedrox::SWindowHooks hooks = m_old;
        hooks.pfnMessageBox = &Record;
        Bedrox::SetWindowHooks(hooks);
    }
    ~CMessageBoxRecorder()
    {
        Bedrox::SetWindowHooks(m_old);
        s_pActive = nullptr;
    }
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    const std::vector<SRecordedBox>& Boxes() const { return m_aBoxes; }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> a;
        for (const SRecordedBox& box : m_aBoxes)
            a.push_back(box.strCaption);
        return a;
    }

private:
    static bool Record(const Base::CString& strText, const Base::CString& strCaption, bool)
    {
        s_pActive->m_aBoxes.push_back({Narrow(strCaption), Narrow(strText)});
        return s_pActive->m_bAnswer;
    }

    static inline CMessageBoxRecorder* s_pActive = nullptr;
    Bedrox::SWindowHooks m_old;
    bool m_bAnswer = true;
    std::vector<SRecordedBox> m_aBoxes;
};

// A scratch folder that is the current folder and the per-user data folder.
class CProgramScratch : public CScratchFolder
{
public:
    CProgramScratch()
    {
        setenv("XDG_DATA_HOME", (Path() + "/xdg").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (Path() + "/docs").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }

    // A copy of the program's art folder; returns its path with a trailing '/'.
    std::string MakeArtFolder(const std::string& strName = "artwork") const
    {
        std::string strArt = Path() + "/" + strName;
        std::filesystem::copy(std::string(GRUNK_SOURCE_DIR) + "/data/artwork", strArt,
                              std::filesystem::copy_options::recursive);
        // The brushes the build makes, as the program's own artwork has them.
        std::filesystem::copy(std::string(GRUNK_BINARY_DIR) + "/brushes", strArt);
        return strArt + "/";
    }
};

// Starts this test binary again to run one test as a child, with the environment plus the given
// entries (the filter goes through the environment, so the child runs the same test). 0 on failure.
inline pid_t SpawnSelfForTest(const std::string& strTest, std::vector<std::string> aEnv)
{
    aEnv.push_back("GTEST_FILTER=" + strTest);
    std::vector<char*> apszEnv;
    for (char** pp = environ; *pp; ++pp)
        apszEnv.push_back(*pp);
    for (std::string& str : aEnv)
        apszEnv.push_back(str.data());
    apszEnv.push_back(nullptr);
    char szExe[] = "/proc/self/exe";
    char* apszArgs[] = {szExe, nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, szExe, nullptr, nullptr, apszArgs, apszEnv.data()) == 0 ? pid : 0;
}

inline std::u16string U16(const std::string& str)
{
    return std::u16string(str.begin(), str.end());
}
