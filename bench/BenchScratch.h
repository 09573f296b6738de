// The scratch folder that takes whatever the program writes for its user during a benchmark:
// named by the process, so that benchmarks run at once never read or overwrite each other's
// files, and removed when the benchmark ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class CBenchScratch
{
public:
    explicit CBenchScratch(const std::string& strName)
        : m_path(std::filesystem::temp_directory_path() / (strName + "_" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path / "Grunk");
        for (const char* pszVariable : {"XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME"})
            setenv(pszVariable, m_path.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::filesystem::current_path(m_path);
    }
    ~CBenchScratch()
    {
        std::error_code error;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
        std::filesystem::remove_all(m_path, error);
    }
    CBenchScratch(const CBenchScratch&) = delete;
    CBenchScratch& operator=(const CBenchScratch&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
