// Outside bytes read through a file stream, as the replay viewer reads a downloaded file: the
// input is written to a file that is opened with a small read limit, so that every count the
// bytes claim reaches the stream's refill from the disk. Read as a settings record and as a
// whole replay, no claim may end the program or ask for more memory than the file holds.
#include "FuzzSupport.h"
#include "Bedrox/File.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Replay.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// Small enough that the corpus' files are read mostly on demand.
constexpr unsigned c_cbReadLimit = 16;

class CInputFile
{
public:
    CInputFile(const uint8_t* pData, size_t cb)
    {
        const char* pszFolder = std::getenv("TMPDIR");
        m_strPath = std::string(pszFolder != nullptr && *pszFolder != 0 ? pszFolder : "/tmp") + "/filestream-XXXXXX";
        int fd = mkstemp(m_strPath.data());
        if (fd < 0)
            std::abort();
        if (cb > 0 && write(fd, pData, cb) != ssize_t(cb))
            std::abort();
        close(fd);
        m_strName.SetFromAnsi(m_strPath.c_str(), true);
    }
    ~CInputFile() { unlink(m_strPath.c_str()); }

    void Open(Bedrox::CInFile& in) const
    {
        if (in.OpenTry(m_strName, nullptr, c_cbReadLimit) != Bedrox::FE_OK)
            std::abort();
    }

private:
    std::string m_strPath;
    Base::CString m_strName;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    if (cb > (1u << 20))
        return 0;
    CInputFile file(pData, cb);
    {
        Bedrox::CInFile in;
        file.Open(in);
        Game::SGameSettings gs;
        gs.Load(in);
    }
    {
        Bedrox::CInFile in;
        file.Open(in);
        Tethra::SReplayContents replay;
        Base::CString strError;
        Tethra::ReadReplayContents(in, in.GetFileSize(), replay, strError);
    }
    return 0;
}
