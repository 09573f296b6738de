// Download sessions over arbitrary server replies. The first byte picks the protocol (even:
// HTTP, odd: FTP); the rest is what a server on loopback answers. For HTTP it is the whole reply
// to the request; for FTP its lines are the greeting and the answers to the commands, one line
// per command. Each input runs the session until it ends, or stops it once the first attempt is
// over (a retry would only wait and ask again).
#include "FuzzSupport.h"
#include "Bedrox/InternetSession.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// One connection at a time, answered from the current input.
class CReplyServer
{
public:
    CReplyServer()
    {
        m_fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fdListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(m_fdListen, 16);
        socklen_t cb = sizeof(addr);
        getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&addr), &cb);
        m_nPort = ntohs(addr.sin_port);
        std::thread([this] { Serve(); }).detach();
    }

    int Port() const { return m_nPort; }
    void SetReply(bool bFtp, const std::string& strReply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bFtp = bFtp;
        m_strReply = strReply;
    }
    int Served() const { return m_cServed; }

private:
    void Serve()
    {
        for (;;)
        {
            int fd = accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            bool bFtp = false;
            std::string strReply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                bFtp = m_bFtp;
                strReply = m_strReply;
            }
            if (bFtp)
                AnswerFtp(fd, strReply);
            else
                AnswerHttp(fd, strReply);
            shutdown(fd, SHUT_WR);
            ReadLine(fd, 100); // lets the client see the end before the socket goes
            close(fd);
            ++m_cServed;
        }
    }

    // What the client sends up to a line feed, or what came within the time; false once closed.
    static bool ReadLine(int fd, int msWait)
    {
        char ch = 0;
        auto tEnd = Clock::now() + std::chrono::milliseconds(msWait);
        while (Clock::now() < tEnd)
        {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 10) <= 0)
                continue;
            if (recv(fd, &ch, 1, 0) <= 0)
                return false;
            if (ch == '\n')
                return true;
        }
        return true;
    }

    static void Send(int fd, const std::string& str)
    {
        if (!str.empty())
            send(fd, str.data(), str.size(), MSG_NOSIGNAL);
    }

    static void AnswerHttp(int fd, const std::string& strReply)
    {
        // The request ends with an empty line.
        std::string strLine;
        char ch = 0;
        auto tEnd = Clock::now() + std::chrono::milliseconds(200);
        while (Clock::now() < tEnd)
        {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 10) <= 0)
                continue;
            if (recv(fd, &ch, 1, 0) <= 0)
                return;
            strLine += ch;
            if (strLine.size() >= 4 && strLine.compare(strLine.size() - 4, 4, "\r\n\r\n") == 0)
                break;
        }
        Send(fd, strReply);
    }

    static void AnswerFtp(int fd, const std::string& strReply)
    {
        size_t i = 0;
        for (int cLines = 0; i < strReply.size() && cLines < 64; ++cLines)
        {
            size_t iEnd = strReply.find('\n', i);
            iEnd = iEnd == std::string::npos ? strReply.size() : iEnd + 1;
            Send(fd, strReply.substr(i, iEnd - i));
            i = iEnd;
            if (!ReadLine(fd, 100))
                return;
        }
    }

    int m_fdListen = -1;
    int m_nPort = 0;
    std::mutex m_mutex;
    bool m_bFtp = false;
    std::string m_strReply;
    std::atomic<int> m_cServed{0};
};

class CHttpSink final : public Bedrox::IHTTPSessionSink
{
};

class CFtpSink final : public Bedrox::IFTPSessionUpdateSink
{
};

const std::string& LocalFolder()
{
    static const std::string s_strFolder = [] {
        std::string str = "/tmp/downloadfuzz-" + std::to_string(getpid());
        std::filesystem::create_directories(str);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all("/tmp/downloadfuzz-" + std::to_string(getpid()), ec);
        });
        return str;
    }();
    return s_strFolder;
}

std::u16string Wide(const std::string& str)
{
    return std::u16string(str.begin(), str.end());
}

// Pumps the session until it ends, the first attempt is over or the time is up.
void Pump(Bedrox::IInternetSessionBase& session, const CReplyServer& server, int cServedBefore)
{
    auto tEnd = Clock::now() + std::chrono::seconds(3);
    auto tGrace = Clock::time_point::max();
    while (session.Update() && Clock::now() < tEnd)
    {
        if (server.Served() > cServedBefore && tGrace == Clock::time_point::max())
            tGrace = Clock::now() + std::chrono::milliseconds(50);
        if (Clock::now() > tGrace)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    session.Stop(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    if (size < 1 || size > 16384)
        return 0;
    static CReplyServer s_server;
    static const bool s_bProxySet = [] {
        // A redirect elsewhere meets a closed port on loopback, never a name look-up or the net.
        setenv("http_proxy", "http://127.0.0.1:9", 1);
        setenv("https_proxy", "http://127.0.0.1:9", 1);
        setenv("no_proxy", "127.0.0.1", 1);
        return true;
    }();
    (void)s_bProxySet;
    const bool bFtp = data[0] & 1;
    s_server.SetReply(bFtp, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::u16string strFolder = Wide(LocalFolder());
    const std::string strHost = "127.0.0.1:" + std::to_string(s_server.Port());
    const int cServedBefore = s_server.Served();
    if (!bFtp)
    {
        CHttpSink sink;
        Bedrox::IHTTPSession* pSession = Bedrox::CreateHTTPSession(&sink);
        if (!pSession)
            return 0;
        const std::u16string strUrl = Wide("http://" + strHost + "/files/a.bin");
        const char16_t* apszFiles[] = {strUrl.c_str(), u"a.bin", nullptr};
        if (pSession->StartDownload(apszFiles, strFolder.c_str(), 4096))
            Pump(*pSession, s_server, cServedBefore);
        delete pSession;
    }
    else
    {
        CFtpSink sink;
        Bedrox::IFTPSession* pSession = Bedrox::CreateFTPSession(&sink);
        if (!pSession)
            return 0;
        const std::u16string strHostWide = Wide(strHost);
        const char16_t* apszFiles[] = {u"a.bin", nullptr};
        if (pSession->Connect(strHostWide.c_str(), u"pub/files", nullptr, nullptr) &&
            pSession->StartDownload(apszFiles, strFolder.c_str(), false, 4096))
            Pump(*pSession, s_server, s_server.Served());
        pSession->Disconnect();
        delete pSession;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(LocalFolder(), ec))
        std::filesystem::remove(entry.path(), ec);
    return 0;
}
