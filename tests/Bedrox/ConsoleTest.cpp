// The console over a pseudo-terminal: the test process's standard input and output are pointed at
// the terminal's slave side for each test, and the test types and reads on the master side.
#include "BedroxTestSupport.h"

#include "Bedrox/ConsoleInput.h"
#include "Bedrox/ConsoleWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Bedrox;

namespace
{

using Log = std::vector<std::string>;

// Writes records as text: + for down or - for up, the key number, then the character in quotes if
// printable or as #code if not. Enter going down gives +13#13; a record whose character is 0 shows
// the key alone.
std::string Describe(const Base::TStack<SConsoleKeyRecord>& records)
{
    std::string s;
    for (int i = 0; i < records.Count(); ++i)
    {
        const SConsoleKeyRecord& r = records[i];
        if (!s.empty())
            s += " ";
        s += (r.bDown ? "+" : "-") + std::to_string(r.key);
        if (r.ch >= 0x20 && r.ch < 0x7F)
            s += std::string("'") + char(r.ch) + "'";
        else if (r.ch != 0)
            s += "#" + std::to_string(r.ch);
    }
    return s;
}

TEST(TerminalInput, BytesBecomeKeyRecords)
{
    struct SCase
    {
        const char* pszBytes;
        const char* pszRecords;
    };
    // A and ? come wrapped in key 16 and byte 3 in key 17, so each makes four records. The
    // modifier in 1;5C is dropped and the plain arrow, 39, remains. The unknown sequence 99~ and
    // the stray byte FF make no records, and U+00E9, which has no key of its own here, uses key
    // 231.
    const SCase aCases[] = {
        {"a", "+65'a' -65'a'"},
        {"A", "+16 +65'A' -65'A' -16"},
        {"?", "+16 +191'?' -191'?' -16"},
        {"1 ", "+49'1' -49'1' +32' ' -32' '"},
        {"\r", "+13#13 -13#13"},
        {"\x7f", "+8#8 -8#8"},
        {"\x03", "+17 +67#3 -67#3 -17"},
        {"\x1b", "+27#27 -27#27"},
        {"\x1b[A\x1b[D", "+38 -38 +37 -37"},
        {"\x1bOP\x1b[15~\x1b[24~", "+112 -112 +116 -116 +123 -123"},
        {"\x1b[1;5C", "+39 -39"},
        {"\x1b[3~", "+46 -46"},
        {"\x1b[99~", ""},
        {"\xc3\xa9", "+231#233 -231#233"},
        {"\xff", ""},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszBytes);
        CTerminalInputParser parser;
        Base::TStack<SConsoleKeyRecord> records;
        parser.Parse(c.pszBytes, std::strlen(c.pszBytes), records);
        // A lone escape byte could be the start of a sequence; Flush tells the parser that nothing
        // follows, so key 27 must come out.
        parser.Flush(records);
        EXPECT_EQ(Describe(records), c.pszRecords);
    }
}

TEST(TerminalInput, SequencesSplitAcrossReads)
{
    CTerminalInputParser parser;
    Base::TStack<SConsoleKeyRecord> records;
    // The first read ends inside an arrow sequence and the second inside a three-byte character: B
    // completes key 40, while E4 waits for B8 AD to become U+4E2D, which is 20013.
    parser.Parse("\x1b[", 2, records);
    parser.Parse("B\xe4", 2, records);
    EXPECT_EQ(Describe(records), "+40 -40");
    parser.Parse("\xb8\xad", 2, records);
    EXPECT_EQ(Describe(records), "+40 -40 +231#20013 -231#20013");
}

// Logs each key event as text in order of arrival, so a test can compare a whole exchange at once;
// focus changes leave no entry.
class CKeyLog : public IKeyboardSink
{
public:
    void OnKeyboardFocus(const SKeyboardMap*) override {}
    bool OnKeyDown(const SKeyEvent* p) override { return Key("down", p); }
    bool OnKeyPress(const SKeyEvent* p) override { return Key("press", p); }
    bool OnKeyUp(const SKeyEvent* p) override { return Key("up", p); }
    bool OnCharacter(const SCharEvent* p) override
    {
        m_log.push_back(std::string("char ") + char(p->ch));
        return false;
    }
    Log m_log;

private:
    bool Key(const char* pszWhat, const SKeyEvent* p)
    {
        std::string s = std::string(pszWhat) + " " + std::to_string(p->key);
        for (int i = 0; i < p->pchars->Count(); ++i)
            s += std::string(" '") + char((*p->pchars)[i]) + "'";
        m_log.push_back(s);
        return false;
    }
};

class CShutdownCounter : public IApplicationSink
{
public:
    int GetExitCode() override { return 0; }
    bool CanShutdown() override
    {
        ++m_cShutdowns;
        return false; // keeps the application running, so every request is counted
    }
    int m_cShutdowns = 0;
};

// Gives each test its own terminal. SetUp saves the real standard input and output and starts a
// thread that gathers what the console writes; m_mutex guards m_strScreen, which that thread
// shares with ReadScreen. Tests type on the master side and drive the console with Poll. A test
// that makes a CTestApp must also drop the console itself before that object ends.
struct ConsoleTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_EQ(openpty(&m_fdMaster, &m_fdSlave, nullptr, nullptr, nullptr), 0);
        m_fdSavedIn = dup(STDIN_FILENO);
        m_fdSavedOut = dup(STDOUT_FILENO);
        // Text still buffered for the real output has to leave before the descriptor is switched,
        // or it would show up on the test's screen.
        fflush(stdout);
        dup2(m_fdSlave, STDIN_FILENO);
        dup2(m_fdSlave, STDOUT_FILENO);
        // The screen is read all along, so a long replay never waits for room in the terminal.
        m_reader = std::thread([this] { ReadMaster(); });
    }
    void TearDown() override
    {
        // The console closes while the descriptors still lead to the terminal whose settings it
        // restores. The flush then sends leftover text there too, not to the real output.
        pConsole.reset();
        fflush(stdout);
        dup2(m_fdSavedIn, STDIN_FILENO);
        dup2(m_fdSavedOut, STDOUT_FILENO);
        close(m_fdSavedIn);
        close(m_fdSavedOut);
        HangUp();
        close(m_fdSlave);
    }

    // Closes the master side: the terminal goes away.
    void HangUp()
    {
        // The reader is joined before the descriptor closes, since it would otherwise poll a
        // closed or reused number. The checks and the -1 let TearDown call this again after a test
        // has hung up.
        m_bStopReading = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_fdMaster >= 0)
            close(m_fdMaster);
        m_fdMaster = -1;
    }

    void ReadMaster()
    {
        while (!m_bStopReading)
        {
            pollfd pfd{m_fdMaster, POLLIN, 0};
            if (poll(&pfd, 1, 10) <= 0 || (pfd.revents & POLLIN) == 0)
                continue;
            char ab[4096];
            ssize_t cb = read(m_fdMaster, ab, sizeof(ab));
            std::lock_guard<std::mutex> lock(m_mutex);
            for (ssize_t i = 0; i < cb; ++i)
                if (ab[i] != '\r') // line ends as written ("\r\n" back to "\n")
                    m_strScreen += ab[i];
        }
    }

    // What the terminal showed since the last call, once cbWanted characters came or the time is up.
    std::string ReadScreen(size_t cbWanted, int msTimeout = 2000)
    {
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // All gathered text is handed over, whether more or less than cbWanted. Asking for
                // more than can come therefore collects everything until the time is up.
                if (m_strScreen.size() >= cbWanted || std::chrono::steady_clock::now() >= tEnd)
                {
                    std::string s;
                    s.swap(m_strScreen);
                    return s;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void Type(const std::string& strBytes)
    {
        ASSERT_EQ(write(m_fdMaster, strBytes.data(), strBytes.size()), ssize_t(strBytes.size()));
    }

    // Polls until the log holds cEntries entries or the time is up.
    void PollFor(size_t cEntries, int msTimeout = 2000)
    {
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
        while (keys.m_log.size() < cEntries && std::chrono::steady_clock::now() < tEnd)
        {
            pConsole->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void OpenConsole()
    {
        // With false the console opens at once, and null is the answer when there is no terminal;
        // with true it starts closed and keeps printed text until Open.
        pConsole.reset(CreateConsoleWindowObject(false));
        ASSERT_TRUE(pConsole);
        pConsole->PushKeyboardFocus(&keys);
    }

    int m_fdMaster = -1;
    int m_fdSlave = -1;
    int m_fdSavedIn = -1;
    int m_fdSavedOut = -1;
    std::thread m_reader;
    std::atomic<bool> m_bStopReading{false};
    std::mutex m_mutex;
    std::string m_strScreen;
    CKeyLog keys;
    std::unique_ptr<IConsoleWindow> pConsole;
};

TEST_F(ConsoleTest, FailsCleanlyWithoutATerminal)
{
    int fdNull = open("/dev/null", O_RDWR);
    dup2(fdNull, STDIN_FILENO);
    close(fdNull);
    EXPECT_EQ(CreateConsoleWindowObject(false), nullptr);
    pConsole.reset(CreateConsoleWindowObject(true));
    ASSERT_TRUE(pConsole);
    EXPECT_TRUE(pConsole->IsClosed());
    EXPECT_FALSE(pConsole->Open());
    pConsole->Print(u"kept for later\n");
    pConsole->Poll();
}

TEST_F(ConsoleTest, OpenReplaysTheMostRecentHistoryOldestFirst)
{
    pConsole.reset(CreateConsoleWindowObject(true));
    std::string strAll;
    for (int i = 0; i < 2000; ++i) // 10 bytes of UTF-16 each: 20,000 bytes
    {
        char sz[8];
        std::snprintf(sz, sizeof(sz), "%04d\n", i);
        strAll += sz;
        pConsole->Print(Base::CString(8, u"%04d\n", i));
    }
    ASSERT_TRUE(pConsole->Open());
    // Each text is 5 characters or 10 bytes, so 16,384 bytes hold at most 1,638 whole texts, or
    // 8,190 characters. That is short of the 8,192 asked for, so the read lasts until its time is
    // up and misses nothing.
    std::string strShown = ReadScreen(16384 / 2);
    // What the 16,384-byte block still held: a run of whole texts that ends with the last one.
    EXPECT_GE(strShown.size(), 16384u / 2 - 10);
    EXPECT_LE(strShown.size(), 16384u / 2);
    EXPECT_EQ(strShown.size() % 5, 0u);
    EXPECT_EQ(strAll.substr(strAll.size() - strShown.size()), strShown);

    EXPECT_TRUE(pConsole->Open()) << "open already";
    pConsole->Print(u"live\n");
    EXPECT_EQ(ReadScreen(5), "live\n") << "nothing replayed again";
}

TEST_F(ConsoleTest, OneTextLargerThanTheBlockGrowsIt)
{
    pConsole.reset(CreateConsoleWindowObject(true));
    std::u16string strLong(9000, u'x'); // 18,000 bytes
    pConsole->Print(strLong.c_str());
    ASSERT_TRUE(pConsole->Open());
    EXPECT_EQ(ReadScreen(9000).size(), 9000u);
}

TEST_F(ConsoleTest, ResetHistoryForgetsWhatWasPrinted)
{
    pConsole.reset(CreateConsoleWindowObject(true));
    pConsole->Print(u"old\n");
    pConsole->ResetHistory();
    pConsole->Print(u"new\n");
    ASSERT_TRUE(pConsole->Open());
    EXPECT_EQ(ReadScreen(4), "new\n");
}

TEST_F(ConsoleTest, CloseRestoresTheTerminalAndReopens)
{
    termios before{};
    tcgetattr(m_fdSlave, &before);
    OpenConsole();
    termios raw{};
    tcgetattr(m_fdSlave, &raw);
    // With these flags off, keys arrive without waiting for Enter, are not echoed onto the screen
    // the test reads, and Ctrl+C comes as a byte instead of a signal.
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    pConsole->SetTitle(u"Grunk console");
    EXPECT_EQ(ReadScreen(100, 200), "\x1b]0;Grunk console\x07");
    pConsole->Close();
    EXPECT_TRUE(pConsole->IsClosed());
    termios after{};
    tcgetattr(m_fdSlave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    pConsole->Print(u"while closed\n");
    EXPECT_EQ(ReadScreen(1, 100), "");
    ASSERT_TRUE(pConsole->Open());
    // Text kept while closed comes first, then the title is sent again.
    EXPECT_EQ(ReadScreen(100, 300), "while closed\n\x1b]0;Grunk console\x07");
    EXPECT_EQ(Narrow(pConsole->GetTitle()), "Grunk console");
}

TEST_F(ConsoleTest, TypedKeysBecomeKeyboardEvents)
{
    OpenConsole();
    Type("a");
    PollFor(4);
    EXPECT_EQ(keys.m_log, (Log{"down 65 'a'", "press 65 'a'", "char a", "up 65 'a'"}));
    keys.m_log.clear();
    Type("B");
    // Key 16 logs down, press and up, and key 66 adds a character event to those three: 3 + 4 = 7
    // entries.
    PollFor(7);
    EXPECT_EQ(keys.m_log,
              (Log{"down 16", "press 16", "down 66 'B'", "press 66 'B'", "char B", "up 66 'B'", "up 16"}));
}

TEST_F(ConsoleTest, HangUpShutsDownOnceOnTheNextPoll)
{
    CTestApp app({u"grunk"});
    CShutdownCounter counter;
    app->SetSink(&counter);
    OpenConsole();
    HangUp();
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (counter.m_cShutdowns == 0 && std::chrono::steady_clock::now() < tEnd)
    {
        pConsole->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // CanShutdown answered false, so the application still runs and a repeated request would be
    // counted during these extra polls.
    for (int i = 0; i < 20; ++i)
        pConsole->Poll();
    EXPECT_EQ(counter.m_cShutdowns, 1);
    // The console goes before app and counter, which are locals and end before TearDown runs.
    pConsole.reset();
    app->SetSink(nullptr);
}

TEST_F(ConsoleTest, TerminateSignalShutsDownOnceWhileOpen)
{
    CTestApp app({u"grunk"});
    CShutdownCounter counter;
    app->SetSink(&counter);
    OpenConsole();
    // The console must be open by now, because the default action of SIGTERM would end the test
    // process.
    raise(SIGTERM);
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (counter.m_cShutdowns == 0 && std::chrono::steady_clock::now() < tEnd)
    {
        pConsole->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pConsole->Poll();
    EXPECT_EQ(counter.m_cShutdowns, 1);
    pConsole.reset();
    app->SetSink(nullptr);
}

TEST_F(ConsoleTest, ServiceConsoleNeverReadsInput)
{
    CTestApp app({u"grunk"});
    app->SetIsService(true);
    OpenConsole();
    Type("a");
    // Gives the byte time to reach the terminal, so an empty log means that input was ignored
    // rather than late.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 20; ++i)
        pConsole->Poll();
    EXPECT_TRUE(keys.m_log.empty());
    pConsole.reset();
    app->SetIsService(false);
}

} // namespace
