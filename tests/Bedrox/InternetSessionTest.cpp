/*
 * Runs the HTTP and FTP download sessions against real servers on loopback and checks the stored
 * files, the sink's callbacks and the error texts. The fixture fills the HTTP server's routes and
 * starts its thread before a test body runs; the test thread then drives the session by calling
 * Update until it answers false. HTTP answers come from that one server thread, while the FTP test
 * spawns a Python process and learns its port through a pipe. Lists reach a session as
 * null-terminated pointer arrays, and stored files are compared with byte patterns rebuilt from
 * the same length and seed.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/InternetSession.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{

using std::chrono::steady_clock;

// A small HTTP server on loopback: each path answers with a status, a body and an announced
// length; a stalling path sends part of its body and then nothing until the server stops.
class CHttpTestServer
{
public:
    // SetUp fills this by position, so the field order matters: {200, Bytes(500, 's'), 1000} sends
    // 500 bytes but announces 1000.
    struct SRoute
    {
        int nStatus = 200;
        std::string strBody;
        long cbAnnounced = -1; // -1: the body's size
        bool bStall = false;
    };

    CHttpTestServer()
    {
        // SOCK_CLOEXEC keeps this socket out of the Python process that the FTP test spawns while
        // this server is running.
        m_fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fdListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(m_fdListen, 16);
        socklen_t cb = sizeof(addr);
        // The bind asked for port 0, which lets the kernel pick a free one; this call tells which,
        // and Url needs it.
        getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&addr), &cb);
        m_nPort = ntohs(addr.sin_port);
    }
    ~CHttpTestServer()
    {
        // The flag is set before the join because it is what ends Serve and a stalling Answer. The
        // descriptor is closed last, since Serve polls it until its thread is gone.
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        close(m_fdListen);
    }

    // Call this before Start: the server thread reads m_routes without taking the lock.
    void Route(const std::string& strPath, const SRoute& route) { m_routes[strPath] = route; }
    void Start()
    {
        m_thread = std::thread([this] { Serve(); });
    }
    std::u16string Url(const std::string& strPath) const
    {
        return Wide16("http://127.0.0.1:" + std::to_string(m_nPort) + strPath);
    }
    // A path that was never requested counts as 0, because operator[] adds a zero entry for it;
    // that insertion is also why the method is not const.
    int Requests(const std::string& strPath)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mapRequests[strPath];
    }
    // Widens each char to one UTF-16 unit, which is right for ASCII text only.
    static std::u16string Wide16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

private:
    // Connections are served one after another on this thread, so a stalling answer keeps later
    // connections waiting.
    void Serve()
    {
        while (!m_bStop)
        {
            pollfd pfd{m_fdListen, POLLIN, 0};
            // The 50 ms timeout bounds how long an idle server takes to notice m_bStop.
            if (poll(&pfd, 1, 50) <= 0)
                continue;
            int fd = accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
            {
                Answer(fd);
                close(fd);
            }
        }
    }
    void Answer(int fd)
    {
        std::string strRequest;
        char ach[2048];
        auto tEnd = steady_clock::now() + std::chrono::seconds(5);
        // The request head may arrive in several pieces, so the search for the blank line runs
        // again after each read. The time limit keeps a silent client from holding the server.
        while (strRequest.find("\r\n\r\n") == std::string::npos && steady_clock::now() < tEnd && !m_bStop)
        {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0)
                continue;
            ssize_t n = recv(fd, ach, sizeof(ach), 0);
            if (n <= 0)
                return;
            strRequest.append(ach, size_t(n));
        }
        size_t iPath = strRequest.find(' ');
        // Takes the text between the first two spaces. In "GET /a.bin HTTP/1.1" they are at 3 and
        // 10, so 10 - 3 - 1 = 6 characters from index 4 give "/a.bin".
        std::string strPath = strRequest.substr(iPath + 1, strRequest.find(' ', iPath + 1) - iPath - 1);
        {
            // The test thread reads these counts through Requests. Counting before the reply goes
            // out means that a client that has its answer is already counted.
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_mapRequests[strPath];
        }
        SRoute route;
        auto it = m_routes.find(strPath);
        if (it != m_routes.end())
            route = it->second;
        else
        {
            route.nStatus = 404;
            route.strBody = "not here";
        }
        // An announced length above the body's size makes a broken transfer: for /short the
        // connection closes after 500 of 1000 bytes.
        long cbAnnounced = route.cbAnnounced >= 0 ? route.cbAnnounced : long(route.strBody.size());
        std::string strReply = "HTTP/1.1 " + std::to_string(route.nStatus) +
                               (route.nStatus == 200 ? " OK" : " Oops") +
                               "\r\nContent-Length: " + std::to_string(cbAnnounced) +
                               "\r\nConnection: close\r\n\r\n" + route.strBody;
        // Without MSG_NOSIGNAL, a client that has already closed the connection could end the
        // whole test program with SIGPIPE.
        send(fd, strReply.data(), strReply.size(), MSG_NOSIGNAL);
        // Staying here keeps the socket open, so the client sees silence; returning would let
        // Serve close it and the client would see the stream end.
        while (route.bStall && !m_bStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    int m_fdListen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    std::map<std::string, SRoute> m_routes;
    std::mutex m_mutex;
    std::map<std::string, int> m_mapRequests;
};

// Makes a repeatable pattern in which shifted or swapped blocks show up. The term i * 7 alone
// repeats every 256 bytes; i / 251 breaks that, so byte 256 is the seed plus 1 while byte 0 is the
// seed itself.
std::string Bytes(size_t cb, char chSeed)
{
    std::string s(cb, '\0');
    for (size_t i = 0; i < cb; ++i)
        s[i] = char(chSeed + i * 7 + i / 251);
    return s;
}

// Records what the session tells its owner; refuses the first cRefusals completions.
template <class TSinkBase, class TSession> class CRecordingSink : public TSinkBase
{
public:
    void OnProgress(TSession*, uint32_t cbTotal, const char16_t* szName, uint32_t) override
    {
        m_aProgressNames.push_back(Narrow(szName));
        m_cbLastTotal = cbTotal;
    }
    void OnError(TSession*, const char16_t* szError) override { m_aErrors.push_back(Narrow(szError)); }
    bool OnFileComplete(TSession*, const char16_t* szName) override
    {
        // The name is logged before the verdict, so a refused file appears here as well, once for
        // each attempt.
        m_aCompleted.push_back(Narrow(szName));
        // The counter is compared before it drops: starting at 1, the first call sees 1 and
        // refuses, the second sees 0 and accepts. The default of 0 accepts from the start.
        return m_cRefusals-- <= 0;
    }
    void OnAllComplete(TSession*) override { ++m_cAllComplete; }

    std::vector<std::string> m_aProgressNames, m_aErrors, m_aCompleted;
    uint32_t m_cbLastTotal = 0;
    int m_cAllComplete = 0;
    int m_cRefusals = 0;
};

using CHttpSink = CRecordingSink<Bedrox::IHTTPSessionSink, Bedrox::IHTTPSession>;
using CFtpSink = CRecordingSink<Bedrox::IFTPSessionUpdateSink, Bedrox::IFTPSession>;

// Pumps the session until Update answers false; false when that takes longer than the limit.
bool PumpUntilDone(Bedrox::IInternetSessionBase* pSession, int secLimit = 20)
{
    auto tEnd = steady_clock::now() + std::chrono::seconds(secLimit);
    while (pSession->Update())
    {
        // The limit is looked at only between calls, so it cannot interrupt an Update that blocks.
        if (steady_clock::now() > tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A null error text becomes an empty string, so tests can compare "no error" with "".
std::string Error(Bedrox::IInternetSessionBase* pSession)
{
    return pSession->GetErrorText() ? Narrow(pSession->GetErrorText()) : std::string();
}

// Owns the strings and the null-terminated pointer array built over them, so it must stay alive
// and unchanged while the pointers are in use. HTTP lists alternate URL and local name, FTP lists
// hold names only. A copy's pointers would still aim at the strings of its source.
struct SList
{
    std::vector<std::u16string> aEntries;
    std::vector<const char16_t*> apEntries;
    explicit SList(std::vector<std::u16string> a) : aEntries(std::move(a))
    {
        for (const std::u16string& s : aEntries)
            apEntries.push_back(s.c_str());
        apEntries.push_back(nullptr);
    }
    const char16_t* const* Get() const { return apEntries.data(); }
};

// Sorted because directory_iterator gives no fixed order and the tests compare whole lists.
std::vector<std::string> FolderFiles(const std::string& strFolder)
{
    std::vector<std::string> a;
    for (const auto& entry : std::filesystem::directory_iterator(strFolder))
        a.push_back(entry.path().filename().string());
    std::sort(a.begin(), a.end());
    return a;
}

class InternetSession : public testing::Test
{
protected:
    void SetUp() override
    {
        mkdir("dl", 0755);
        m_server.Route("/a.bin", {200, Bytes(1000, 'a')});
        m_server.Route("/b.bin", {200, Bytes(5000, 'b')});
        m_server.Route("/c.bin", {200, Bytes(20000, 'c')});
        m_server.Route("/empty", {200, ""});
        m_server.Route("/short", {200, Bytes(500, 's'), 1000});
        m_server.Route("/stall", {200, Bytes(100, 't'), 100000, true});
        // Starts last, since the thread reads the routes without a lock.
        m_server.Start();
    }
    std::u16string Url(const std::string& strPath) { return m_server.Url(strPath); }

    // Declared before the server so that it is destroyed after it: the server thread has ended by
    // the time the folder object goes away.
    CScratchFolder m_folder;
    CHttpTestServer m_server;
};

} // namespace

TEST_F(InternetSession, SeveralFilesThroughASmallBuffer)
{
    CHttpSink sink;
    std::unique_ptr<Bedrox::IHTTPSession> pSession(Bedrox::CreateHTTPSession(&sink));
    ASSERT_TRUE(pSession);
    SList list(
        {Url("/a.bin"), u"a.bin", Url("/b.bin"), u"b.bin", Url("/c.bin"), u"c.bin", Url("/empty"), u"e"});
    // With 256 bytes at a time even the smallest non-empty file, 1000 bytes, needs at least four
    // reads.
    ASSERT_TRUE(pSession->StartDownload(list.Get(), u"dl", 256));
    EXPECT_EQ(Narrow(pSession->GetLocalFolder()), "dl\\");
    // No Update has run yet, so this first name must come from StartDownload itself.
    ASSERT_FALSE(sink.m_aProgressNames.empty());
    EXPECT_EQ(sink.m_aProgressNames[0], "a.bin");
    ASSERT_TRUE(PumpUntilDone(pSession.get()));
    EXPECT_EQ(Error(pSession.get()), "");
    EXPECT_EQ(sink.m_aCompleted, (std::vector<std::string>{"a.bin", "b.bin", "c.bin", "e"}));
    EXPECT_EQ(sink.m_cAllComplete, 1);
    // The total covers the whole list: 1000 + 5000 + 20000 + 0 bytes.
    EXPECT_EQ(sink.m_cbLastTotal, 26000u);
    EXPECT_EQ(ReadBytes("dl/a.bin"), Bytes(1000, 'a'));
    EXPECT_EQ(ReadBytes("dl/b.bin"), Bytes(5000, 'b'));
    EXPECT_EQ(ReadBytes("dl/c.bin"), Bytes(20000, 'c'));
    // Comparing the complete listing also proves that no temporary file stays behind.
    EXPECT_EQ(FolderFiles("dl"), (std::vector<std::string>{"a.bin", "b.bin", "c.bin", "e"}));
    EXPECT_FALSE(pSession->Update()); // a finished list reports again
    EXPECT_EQ(sink.m_cAllComplete, 2);

    // A later list with a larger buffer gets a buffer of that size.
    SList big({Url("/c.bin"), u"big.bin"});
    ASSERT_TRUE(pSession->StartDownload(big.Get(), u"dl\\", 65536));
    ASSERT_TRUE(PumpUntilDone(pSession.get()));
    EXPECT_EQ(ReadBytes("dl/big.bin"), Bytes(20000, 'c'));

    // An empty list completes at once and names no first file.
    sink.m_aProgressNames.clear();
    SList empty({});
    ASSERT_TRUE(pSession->StartDownload(empty.Get(), u"", 64));
    EXPECT_TRUE(PumpUntilDone(pSession.get()));
    EXPECT_TRUE(sink.m_aProgressNames.empty());
    EXPECT_EQ(Error(pSession.get()), "");
}

TEST_F(InternetSession, BadListsAndFailedFilesAreErrorsWithNothingStored)
{
    // Several cases below aim at this name and fail, which shows that a failed download leaves an
    // existing file as it was.
    WriteBytes("dl/kept.bin", "the old file");
    struct SCase
    {
        std::vector<std::u16string> aList;
        const char* pszError;
    };
    // The first list has one whole pair and then a URL without a name. Its a.bin is fetched before
    // the gap is noticed, which is why a.bin is in the folder listing at the end.
    const std::vector<SCase> aCases = {
        {{Url("/a.bin"), u"a.bin", Url("/b.bin")}, "FileList has bad format"},
        {{Url("/a.bin"), u"../escape.bin"}, "Failed create file (dl\\../escape.bin) on local drive."},
        {{Url("/a.bin"), u"sub/x.bin"}, "Failed create file (dl\\sub/x.bin) on local drive."},
        {{Url("/missing"), u"kept.bin"}, "Failed to open file for download."},
        {{Url("/short"), u"kept.bin"}, "InternetReadFile() Failed."},
        {{u"file:///etc/passwd", u"kept.bin"}, "Failed to open file for download."},
    };
    for (const SCase& c : aCases)
    {
        CHttpSink sink;
        std::unique_ptr<Bedrox::IHTTPSession> pSession(Bedrox::CreateHTTPSession(&sink));
        SList list(c.aList);
        // Starting succeeds even for a malformed list; the failure shows in the error text and in
        // a single OnError call.
        ASSERT_TRUE(pSession->StartDownload(list.Get(), u"dl", 128));
        EXPECT_TRUE(PumpUntilDone(pSession.get()));
        std::string strError = Error(pSession.get());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; whatever detail follows in the message is printed on failure but not compared.
        EXPECT_EQ(strError.rfind(c.pszError, 0), 0u) << strError;
        ASSERT_EQ(sink.m_aErrors.size(), 1u) << c.pszError;
        EXPECT_EQ(sink.m_aErrors[0], strError);
        EXPECT_EQ(sink.m_cAllComplete, 0);
        EXPECT_FALSE(pSession->Update()); // the session stays in error
        EXPECT_EQ(Error(pSession.get()), strError);
    }
    EXPECT_EQ(ReadBytes("dl/kept.bin"), "the old file");
    EXPECT_EQ(FolderFiles("dl"), (std::vector<std::string>{"a.bin", "kept.bin"}));
    // The current folder is the parent of dl, so this is where "../escape.bin" would have landed.
    EXPECT_FALSE(std::filesystem::exists("escape.bin"));
    EXPECT_EQ(m_server.Requests("/missing"), 1); // a refused request is not repeated
}

TEST_F(InternetSession, UnreachableServerIsTriedFiveTimes)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t cb = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &cb);
    // Bound but not listening: connects are refused, and no other test's server can take the port.
    std::u16string strUrl =
        CHttpTestServer::Wide16("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x");

    CHttpSink sink;
    std::unique_ptr<Bedrox::IHTTPSession> pSession(Bedrox::CreateHTTPSession(&sink));
    SList list({strUrl, u"x"});
    auto tStart = steady_clock::now();
    ASSERT_TRUE(pSession->StartDownload(list.Get(), u"dl", 128));
    EXPECT_TRUE(PumpUntilDone(pSession.get()));
    // Five tries have four pauses between them, so at 500 ms each the session needs at least 2000
    // ms.
    EXPECT_GE(steady_clock::now() - tStart, std::chrono::milliseconds(4 * 500));
    EXPECT_EQ(Error(pSession.get()).rfind("Failed to open file for download.(7) ", 0), 0u)
        << Error(pSession.get());
    close(fd);
}

TEST_F(InternetSession, StalledReadIsStoppedWithinFiveSeconds)
{
    CHttpSink sink;
    std::unique_ptr<Bedrox::IHTTPSession> pSession(Bedrox::CreateHTTPSession(&sink));
    SList list({Url("/stall"), u"stall.bin"});
    ASSERT_TRUE(pSession->StartDownload(list.Get(), u"dl", 4096));
    auto tEnd = steady_clock::now() + std::chrono::seconds(10);
    // One name is reported by StartDownload; a second one means that a read has delivered data and
    // the session now waits for the remaining 99900 bytes.
    while (sink.m_aProgressNames.size() < 2 && steady_clock::now() < tEnd)
    {
        ASSERT_TRUE(pSession->Update());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(sink.m_aProgressNames.size(), 2u); // the first bytes came
    auto tStop = steady_clock::now();
    // The server stays silent until the fixture is destroyed, after this body, so the transfer can
    // end here only through Stop.
    pSession->Stop(false);
    EXPECT_LT(steady_clock::now() - tStop, std::chrono::seconds(5));
    EXPECT_FALSE(pSession->Update());
    // A stop counts neither as completion nor as an error.
    EXPECT_EQ(sink.m_cAllComplete, 0);
    EXPECT_EQ(Error(pSession.get()), "");
    EXPECT_TRUE(FolderFiles("dl").empty()); // no partial file under any name
}

TEST_F(InternetSession, RefusedCompletionFetchesTheFileAgain)
{
    CHttpSink sink;
    sink.m_cRefusals = 1;
    std::unique_ptr<Bedrox::IHTTPSession> pSession(Bedrox::CreateHTTPSession(&sink));
    SList list({Url("/b.bin"), u"b.bin", Url("/a.bin"), u"a.bin"});
    ASSERT_TRUE(pSession->StartDownload(list.Get(), u"dl", 512));
    ASSERT_TRUE(PumpUntilDone(pSession.get()));
    EXPECT_EQ(Error(pSession.get()), "");
    // The refused file is fetched again at once, before the list moves on to a.bin.
    EXPECT_EQ(sink.m_aCompleted, (std::vector<std::string>{"b.bin", "b.bin", "a.bin"}));
    EXPECT_EQ(m_server.Requests("/b.bin"), 2);
    // The sum is 5000 - 5000 + 5000 + 1000; without the subtraction it would be 11000.
    EXPECT_EQ(sink.m_cbLastTotal, 6000u); // the refused copy's bytes were taken off
    EXPECT_EQ(ReadBytes("dl/b.bin"), Bytes(5000, 'b'));

    // A file refused every time ends the session after a few repeats.
    CHttpSink stubborn;
    stubborn.m_cRefusals = 1000;
    std::unique_ptr<Bedrox::IHTTPSession> pOther(Bedrox::CreateHTTPSession(&stubborn));
    SList one({Url("/a.bin"), u"again.bin"});
    ASSERT_TRUE(pOther->StartDownload(one.Get(), u"dl", 512));
    ASSERT_TRUE(PumpUntilDone(pOther.get()));
    EXPECT_EQ(Error(pOther.get()).rfind("The file (again.bin) was refused after every repeat.", 0), 0u)
        << Error(pOther.get());
    // One first fetch plus the permitted repeats, each of which asks the sink again.
    EXPECT_EQ(int(stubborn.m_aCompleted.size()), Bedrox::c_cMaxFileRepeats + 1);
}

namespace
{

// pyftpdlib on loopback, serving one folder to one user; the port is the one it reports.
class CFtpTestServer
{
public:
    CFtpTestServer(const std::string& strRoot, const std::string& strUser, const std::string& strPassword)
    {
        // With -c, sys.argv[0] is "-c" itself, so the folder, user and password are arguments 1 to
        // 3. The flush matters: output to a pipe is buffered, and without it the constructor would
        // wait for a port that is never sent.
        static const char* s_pszScript = "import sys, logging\n"
                                         "from pyftpdlib.authorizers import DummyAuthorizer\n"
                                         "from pyftpdlib.handlers import FTPHandler\n"
                                         "from pyftpdlib.servers import FTPServer\n"
                                         "logging.disable(logging.CRITICAL)\n"
                                         "a = DummyAuthorizer()\n"
                                         "a.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elr')\n"
                                         "FTPHandler.authorizer = a\n"
                                         "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
                                         "print(s.socket.getsockname()[1], flush=True)\n"
                                         "s.serve_forever(timeout=0.2)\n";
        int afd[2];
        // Both ends close themselves in the child at exec; only the copy made on its standard
        // output stays open.
        if (pipe2(afd, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, afd[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> aArgs{"/usr/bin/python3", "-c", s_pszScript, strRoot, strUser, strPassword};
        std::vector<char*> apArgs;
        // The pointers aim into aArgs, which must not change until posix_spawn has returned.
        for (std::string& s : aArgs)
            apArgs.push_back(s.data());
        apArgs.push_back(nullptr);
        // After a failed spawn the read loop is skipped, the port text stays empty and becomes 0,
        // and IsRunning answers false.
        if (posix_spawn(&m_pid, apArgs[0], &actions, nullptr, apArgs.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write end, or a child that dies early would never show up as
        // end of file on the read end.
        close(afd[1]);
        std::string strPort;
        char ch = 0;
        pollfd pfd{afd[0], POLLIN, 0};
        // Reads byte by byte up to the newline, because the child keeps running and its output
        // does not end. Each byte may take up to 10 seconds.
        while (m_pid > 0 && poll(&pfd, 1, 10000) > 0 && read(afd[0], &ch, 1) == 1 && ch != '\n')
            strPort += ch;
        close(afd[0]);
        m_nPort = std::atoi(strPort.c_str());
    }
    ~CFtpTestServer()
    {
        // The guard is needed because kill with -1 would signal every process this user may
        // signal. Waiting afterwards reaps the child and makes sure it has ended.
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    std::u16string Host() const { return CHttpTestServer::Wide16("127.0.0.1:" + std::to_string(m_nPort)); }
    bool IsRunning() const { return m_nPort > 0; }

private:
    pid_t m_pid = -1;
    int m_nPort = 0;
};

} // namespace

TEST_F(InternetSession, FtpDownloadsFromTheRemoteFolder)
{
    mkdir("site", 0755);
    mkdir("site/maps", 0755);
    WriteBytes("site/maps/one.map", Bytes(3000, 'o'));
    WriteBytes("site/maps/two.map", Bytes(70000, 'w'));
    // Being local to the test, the server is stopped before the fixture's folder object is
    // destroyed.
    CFtpTestServer server(m_folder.Path() + "/site", "peon", "s3cret");
    ASSERT_TRUE(server.IsRunning());

    CFtpSink sink;
    std::unique_ptr<Bedrox::IFTPSession> pSession(Bedrox::CreateFTPSession(&sink));
    ASSERT_TRUE(pSession->Connect(server.Host().c_str(), u"maps", u"peon", u"s3cret"))
        << Error(pSession.get());
    SList list({u"one.map", u"two.map"});
    // The list holds bare names: each is both the file in the remote folder and the name stored
    // locally.
    ASSERT_TRUE(pSession->StartDownload(list.Get(), u"dl", false, 1000));
    EXPECT_EQ(sink.m_aProgressNames[0], "one.map");
    ASSERT_TRUE(PumpUntilDone(pSession.get()));
    EXPECT_EQ(Error(pSession.get()), "");
    EXPECT_EQ(sink.m_aCompleted, (std::vector<std::string>{"one.map", "two.map"}));
    EXPECT_EQ(ReadBytes("dl/one.map"), Bytes(3000, 'o'));
    EXPECT_EQ(ReadBytes("dl/two.map"), Bytes(70000, 'w'));

    SList missing({u"three.map"});
    // Starting succeeds on the same connection; that the file is missing comes out only while
    // pumping.
    ASSERT_TRUE(pSession->StartDownload(missing.Get(), u"dl", false, 1000));
    ASSERT_TRUE(PumpUntilDone(pSession.get()));
    EXPECT_EQ(Error(pSession.get()).rfind("Failed to open file (three.map) for download.", 0), 0u)
        << Error(pSession.get());
    EXPECT_TRUE(pSession->Disconnect());

    struct SCase
    {
        const char16_t* pszFolder;
        const char16_t* pszPassword;
        const char* pszError;
    };
    // The first case is turned away at login, the second logs in and fails at the folder. The
    // expected login text stops before the port, which differs from run to run.
    for (SCase c : {SCase{u"maps", u"wrong", "Failed to log onto FTP site (127.0.0.1:"},
                    SCase{u"nowhere", u"s3cret", "Failed to enter the proper FTP directory (nowhere) : "}})
    {
        // With no sink, the reason for the failure is read from the session's own error text.
        std::unique_ptr<Bedrox::IFTPSession> pOther(Bedrox::CreateFTPSession(nullptr));
        EXPECT_FALSE(pOther->Connect(server.Host().c_str(), c.pszFolder, u"peon", c.pszPassword));
        EXPECT_EQ(Error(pOther.get()).rfind(c.pszError, 0), 0u) << Error(pOther.get());
    }
}
