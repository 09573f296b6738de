// The lobby client against a small fake lobby on loopback, in this process: both ends are polled
// from the test's thread.
#include "Tethra/LobbyClient.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "GameBase/BalanceFile.h"
#include "base/Stream.h"
#include "outside/Wirra/NetHost.h"
#include "outside/Wirra/Status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::string Narrow(const Base::CString& str)
{
    return str.ToUTF8().c_str();
}

// The lobby's end: takes the logon (or refuses it with nRefuseCode) and records what arrives.
class CFakeLobby final : public Wirra::INetHostSink
{
public:
    // Members are built in declaration order, so m_host receives this before the session text and
    // refusal code are set. Listening therefore waits for the constructor body, when both are in
    // place. A failed Listen is reported with EXPECT_TRUE, since gtest's ASSERT macros return and
    // cannot be used in a constructor.
    CFakeLobby(const std::string& strVersion, Base::CString strSessionText, int nRefuseCode)
        : m_host(this, Settings(strVersion)), m_strSessionText(std::move(strSessionText)), m_nRefuseCode(nRefuseCode)
    {
        std::string strError;
        EXPECT_TRUE(m_host.Listen(strError)) << strError;
    }

    // The returned code decides the logon: 255, the default in Start, lets the client in, and the
    // EC_ codes in RefusedLogonsTellWhy turn it away. The session text is handed over in either
    // case.
    int OnLogon(Wirra::IConnection*, const Base::CString&, Base::CInStream& record, Base::CString& strText) override
    {
        // Copied with an explicit length, because the record is binary and may hold zero bytes.
        m_strRecord.assign(record.Peek(), size_t(record.GetBytesLeft()));
        strText = m_strSessionText;
        return m_nRefuseCode;
    }
    // Send writes through this pointer and LogOn waits for it, so a test must have logged on
    // before it sends anything.
    void OnLoggedOn(Wirra::IConnection* pConnection, const Base::CString&, Base::CInStream&) override
    {
        m_pConnection = pConnection;
    }
    void OnConnectionMessage(Wirra::IConnection*, int nType, Base::CInStream& in) override
    {
        // Stored as one type byte followed by the raw payload, so a chat "hi" of type 14 becomes
        // the four bytes 0E 'h' 'i' 00. Tests compare whole messages in this form.
        m_aMessages.push_back(std::string(1, char(nType)) + std::string(in.Peek(), size_t(in.GetBytesLeft())));
        // Peek does not advance the stream, so the payload still has to be taken off it here.
        in.Skip(in.GetBytesLeft());
    }
    void OnConnectionEnded(Wirra::IConnection*, Wirra::DROP_REASON) override { m_bEnded = true; }

    // One message to the client: its type, then what fill writes.
    void Send(int nType, const std::function<void(Base::COutStream&)>& fill)
    {
        // The type byte must come first and Send last; fill may only write the payload in between.
        Wirra::IOutbox* pOut = m_pConnection->GetOutbox();
        pOut->PutUChar(uint8_t(nType));
        fill(*pOut);
        pOut->Send();
    }
    int CountMessages(int nType) const
    {
        int c = 0;
        // The cast to uint8_t matters where char is signed: a type above 127 would otherwise turn
        // negative and match nothing. Reading str[0] is fine even for a message without payload,
        // as the type byte is stored with each entry.
        for (const std::string& str : m_aMessages)
            c += uint8_t(str[0]) == nType ? 1 : 0;
        return c;
    }

    // Static because the constructor calls it while m_host is still being built. Only the version
    // is set; the port is left to the host and read back in Start.
    static Wirra::SNetHostSettings Settings(const std::string& strVersion)
    {
        Wirra::SNetHostSettings settings;
        settings.strProtocolVersion = strVersion;
        return settings;
    }

    Wirra::CNetHost m_host;
    Base::CString m_strSessionText;
    int m_nRefuseCode;
    std::string m_strRecord;
    // Null until OnLoggedOn, and not owned here.
    Wirra::IConnection* m_pConnection = nullptr;
    std::vector<std::string> m_aMessages;
    bool m_bEnded = false;
};

// One object plays both sinks, since Start passes m_sinks twice. A text that goes to both
// interfaces is therefore recorded twice, which FirstServerTextIsKindOneOnlyWithoutAConnectionText
// relies on.
class CRecordingSinks final : public Tethra::ILobbyClientSink, public Tethra::ILobbyClientConnectSink
{
public:
    // ILobbyClientConnectSink
    void OnConnectedText(const Base::CString& strText) override { m_aConnectTexts.push_back(Narrow(strText)); }
    void OnLogonNeedsAction() override { m_strOutcome = "needs action"; }
    // There is a single outcome string, so a later callback overwrites an earlier one. An empty
    // reason leaves just "failed: ", which is what the version mismatch case expects.
    void OnLogonFailed(const Base::CString& strText, bool bBalance) override
    {
        m_strOutcome = "failed: " + Narrow(strText) + (bBalance ? " (balance)" : "");
    }
    void OnLogonSucceeded() override { m_strOutcome = "succeeded"; }

    // ILobbyClientSink
    void OnLobbyError(const Base::CString& strText) override { m_aErrors.push_back(Narrow(strText)); }
    void OnLobbyText(int nKind, const Base::CString& strSender, const Base::CString& strText) override
    {
        m_aTexts.push_back(std::to_string(nKind) + "|" + Narrow(strSender) + "|" + Narrow(strText));
    }
    // Progress goes into the same list as the lobby texts, so one list shows the order in which
    // both kinds arrived.
    void OnProgress(int nKind, const Base::CString& strWhat, int nA, int nB) override
    {
        m_aTexts.push_back("progress " + std::to_string(nKind) + " " + Narrow(strWhat) + " " + std::to_string(nA) +
                           "/" + std::to_string(nB));
    }
    // Keeps only the id, the kind and the high value, joined as in "9:1:6"; the remaining numbers
    // are not checked.
    void OnRankInfo(int id, int nKind, int, float, float, float, float, int nHigh, float) override
    {
        m_aRanks.push_back(std::to_string(id) + ":" + std::to_string(nKind) + ":" + std::to_string(nHigh));
    }
    void OnPlayerMedals(int idPlayer, const TMedalList& aMedals) override
    {
        m_aMedals.push_back(std::to_string(idPlayer) + ":" + std::to_string(aMedals.Count()));
    }
    uint32_t GetStatusDelay(const Base::CString&) override { return 0; }
    // Each byte differs from the others, here and in GetLogonByte, so a swapped field or a wrong
    // width shows up when the logon record is compared.
    void GetLogonValues(int32_t& nValue, int16_t& nShort) override
    {
        nValue = 0x01020304;
        nShort = 0x0506;
    }
    uint8_t GetLogonByte() override { return 0x5A; }

    std::vector<std::string> m_aConnectTexts;
    std::string m_strOutcome;
    std::vector<std::string> m_aErrors;
    std::vector<std::string> m_aTexts;
    std::vector<std::string> m_aRanks;
    std::vector<std::string> m_aMedals;
};

// A file-level list, because the message box hook is a plain function pointer and cannot carry the
// fixture. Start empties it, so boxes from an earlier run do not count.
std::vector<Base::CString> s_aBoxes;

bool RecordBox(const Base::CString& strText, const Base::CString& strCaption, bool)
{
    s_aBoxes.push_back(strCaption + u": " + strText);
    return true;
}

// The program around the lobby client: the application with a command line, the network module,
// message boxes recorded, and a lobby.
class LobbyClientTest : public ::testing::Test
{
protected:
    // Runs after each test, but the looping tests also call it themselves before every Start, even
    // the first. That is why each step on the client and the application checks whether there is
    // something to undo. The client goes before the lobby, and the network module last, after
    // everything that uses it.
    void TearDown() override
    {
        if (Tethra::g_pLobbyClient)
            Tethra::g_pLobbyClient->Destroy();
        m_pLobby.reset();
        if (m_bApp)
        {
            // The saved hooks go back while the application still exists, before DeInitBedrox.
            Bedrox::SetWindowHooks(m_oldHooks);
            Bedrox::DeInitBedrox();
            m_bApp = false;
        }
        Wirra::DeInitWirraModule();
    }

    // The order is fixed by what each step needs: the lobby takes its version from the running
    // application, its host needs the network module, and the client needs the port the host
    // listens on. A code other than 255 makes the lobby refuse the logon.
    void Start(std::vector<std::u16string> aArgs, const char16_t* pszSessionText = u"", int nRefuseCode = 255)
    {
        // The first argument stands for the program's name, as in any argv, so the test's own
        // options start at index 1.
        m_aArgs = {u"grunk"};
        m_aArgs.insert(m_aArgs.end(), aArgs.begin(), aArgs.end());
        // The pointers lead into the strings of m_aArgs, so they are collected only once that
        // vector has its final size. They are appended, not replaced: a test that calls Start
        // again must clear m_apszArgs first, or stale pointers from the previous run would lead
        // the list.
        for (const std::u16string& str : m_aArgs)
            m_apszArgs.push_back(str.c_str());
        Bedrox::SInitBedroxParams params;
        params.szAppName = u"GrunkTest";
        params.argc = int(m_apszArgs.size());
        params.argv = m_apszArgs.data();
        Bedrox::InitBedrox(params);
        m_bApp = true;
        // The hooks are copied and only the message box is replaced, so the other hooks keep
        // working and TearDown can restore the whole set.
        m_oldHooks = Bedrox::GetWindowHooks();
        Bedrox::SWindowHooks hooks = m_oldHooks;
        hooks.pfnMessageBox = &RecordBox;
        Bedrox::SetWindowHooks(hooks);
        s_aBoxes.clear();
        Wirra::InitWirraModule(64);
        // The lobby announces the application's own version, so the versions agree and a logon is
        // decided by nRefuseCode alone.
        m_pLobby = std::make_unique<CFakeLobby>(Narrow(Bedrox::g_pApp->GetVersionString()),
                                                Base::CString(pszSessionText), nRefuseCode);
        std::u16string strAddress = u"127.0.0.1:" + ToU16(std::to_string(m_pLobby->m_host.GetPort()));
        // The name and password given here are what later tests look for: private messages are
        // matched against "Player", and the logon record is searched for "secret".
        Tethra::CreateLobbyClient(&m_sinks, &m_sinks, Base::CString(u"Player"), Base::CString(u"secret"),
                                  Base::CString(), Base::CString(strAddress.c_str()), true);
    }

    // Widens byte by byte, which is right only for ASCII; here it gets nothing but the digits of
    // the port.
    static std::u16string ToU16(const std::string& str) { return std::u16string(str.begin(), str.end()); }

    // Polls both ends until the condition holds or five seconds have passed.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        auto start = std::chrono::steady_clock::now();
        // The condition is tested before the first poll, so one that already holds returns at once
        // without moving any messages.
        while (!condition())
        {
            // Gives up with false instead of hanging, so callers wrap the call in ASSERT_TRUE.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
                return false;
            // The lobby may be gone while the client is still polled, as in LostSessionIsReported.
            if (m_pLobby)
                m_pLobby->m_host.Update();
            if (Tethra::g_pLobbyClient)
                Tethra::g_pLobbyClient->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A few more rounds, so that what should not arrive had its chance.
    void PumpAWhile()
    {
        auto start = std::chrono::steady_clock::now();
        // The condition is the elapsed time itself, so polling goes on for about 100 ms, far below
        // the five-second limit, and the result needs no check.
        PumpUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); });
    }
    // Waits for both ends, since the lobby may see the logon in a different round than the client
    // reports its outcome. It does not tell success from failure; a test that cares compares
    // m_strOutcome.
    bool LogOn()
    {
        return PumpUntil([&] { return m_pLobby->m_pConnection != nullptr && !m_sinks.m_strOutcome.empty(); });
    }

    // Members rather than locals, so that argv stays valid after Start has returned.
    std::vector<std::u16string> m_aArgs;
    std::vector<const char16_t*> m_apszArgs;
    bool m_bApp = false;
    Bedrox::SWindowHooks m_oldHooks;
    std::unique_ptr<CFakeLobby> m_pLobby;
    CRecordingSinks m_sinks;
};

// Sends a text's number and parameter, not its wording; the client builds the sentence, so 138
// with "7" turns into "Channel 7 is available." A null pszParam adds no parameter at all, which is
// not the same as an empty one.
void PutNetString(Base::COutStream& out, int id, const char16_t* pszParam)
{
    Wirra::CNetString ns(id);
    if (pszParam)
        ns.AppendParam(Base::CString(pszParam));
    ns.Save(out);
}

// The command line to start with and the channel byte that must then stand in the logon record.
struct SChannelCase
{
    std::vector<std::u16string> aArgs;
    uint8_t nChannel;
};

class LobbyClientChannelTest : public LobbyClientTest, public ::testing::WithParamInterface<SChannelCase>
{
};

// The logon record: balance CRC, channel, the sink's byte and values, the new-account flag; the
// password travels in the logon only.
TEST_P(LobbyClientChannelTest, LogonRecordCarriesTheChannelAndTheSinksValues)
{
    Start(GetParam().aArgs);
    ASSERT_TRUE(LogOn());
    EXPECT_EQ(m_sinks.m_strOutcome, "succeeded");
    // The expected record is written with the stream's own calls, so the test fixes the order and
    // width of the fields without spelling out their byte layout.
    Base::COutBuffer expected(32);
    expected.PutInt(int32_t(Game::GetBalanceFileCrc()));
    expected.PutUChar(GetParam().nChannel);
    expected.PutUChar(0x5A);
    expected.PutInt(0x01020304);
    expected.PutShort(0x0506);
    expected.PutUChar(0x02);
    // Both sides are compared with their full length, so zero bytes inside the record count as
    // well.
    EXPECT_EQ(m_pLobby->m_strRecord, std::string(expected.GetData(), size_t(expected.GetWrittenSize())));
    EXPECT_EQ(m_pLobby->m_strRecord.find("secret"), std::string::npos);
}

// 300 does not fit into the channel byte and must become 255, not the 44 that cutting it to eight
// bits would give (300 - 256). Without the option the channel is 255 too.
INSTANTIATE_TEST_SUITE_P(Channels, LobbyClientChannelTest,
                         ::testing::Values(SChannelCase{{u"-channel", u"300"}, 255}, SChannelCase{{u"-channel", u"7"}, 7},
                                           SChannelCase{{}, 255}));

// The first lobby text is kind 1, unless the connection brought a text of its own.
TEST_F(LobbyClientTest, FirstServerTextIsKindOneOnlyWithoutAConnectionText)
{
    for (const char16_t* pszSessionText : {u"", u"Hello from the lobby"})
    {
        SCOPED_TRACE(Narrow(Base::CString(pszSessionText)));
        // Each round needs a fresh program. The old client is destroyed first, so the sinks it
        // points to can be reset, and m_apszArgs is emptied because Start only appends to it.
        TearDown();
        m_sinks = CRecordingSinks();
        m_apszArgs.clear();
        Start({}, pszSessionText);
        ASSERT_TRUE(LogOn());
        // The lobby sink hears it, then the connect sink.
        std::string strText = Narrow(Base::CString(pszSessionText));
        ASSERT_EQ(m_sinks.m_aConnectTexts, (std::vector<std::string>{strText, strText}));
        m_pLobby->Send(36, [](Base::COutStream& out) { PutNetString(out, 136, nullptr); });
        m_pLobby->Send(36, [](Base::COutStream& out) { PutNetString(out, 138, u"7"); });
        ASSERT_TRUE(PumpUntil([&] { return m_sinks.m_aTexts.size() == 2; }));
        // With an empty session text the first lobby text, "Welcome", arrives as kind 1; with
        // "Hello from the lobby" it is already kind 4. The second text is kind 4 either way.
        const char* pszFirstKind = pszSessionText[0] == 0 ? "1" : "4";
        EXPECT_EQ(m_sinks.m_aTexts[0], std::string(pszFirstKind) + "||Welcome");
        EXPECT_EQ(m_sinks.m_aTexts[1], "4||Channel 7 is available.");
    }
}

// What the lobby sends: ranks only of the known kinds, private messages only to this player, medals
// only as many as the message holds, and the ban's duration in words.
TEST_F(LobbyClientTest, IncomingMessagesReachTheSinkOnlyWhenTheyHold)
{
    Start({});
    ASSERT_TRUE(LogOn());
    // Sends one rank message whose byte e packs two values: 0x61 reaches the sink as kind 1 (low
    // four bits) and high value 6 (high four bits). In 0x70 the low bits are 0, which is no known
    // kind, so nothing may reach the sink.
    auto rank = [&](int e) {
        m_pLobby->Send(42, [e](Base::COutStream& out) {
            out.PutInt(9);
            out.PutUChar(uint8_t(e));
            out.PutCompressedInt(3);
            out.PutCompressedInt(64);
            for (int i = 0; i < 3; ++i)
                out.PutUShort(65535);
        });
    };
    rank(0x70);
    rank(0x61);
    // "Someone" must be dropped, while "PLAYER" must get through to the client named "Player": the
    // recipient is compared without regard to case.
    auto privateText = [&](const char16_t* pszRecipient) {
        m_pLobby->Send(35, [pszRecipient](Base::COutStream& out) {
            out.PutUChar(1);
            out.PutUTF8String(Base::CString(u"Sender"));
            out.PutUTF8String(Base::CString(pszRecipient));
            out.PutUTF8String(Base::CString(u"psst"));
        });
    };
    privateText(u"Someone");
    privateText(u"PLAYER");
    // The body holds one medal whatever the count says. With a claimed million the whole message
    // must be dropped rather than delivered in part, so "5:1" from the second call is the only
    // entry.
    auto medals = [&](int cClaimed) {
        m_pLobby->Send(44, [cClaimed](Base::COutStream& out) {
            out.PutInt(5);
            out.PutCompressedInt(uint32_t(cClaimed));
            out.PutCompressedInt(1);
            out.PutUTF8String(Base::CString(u"Bronze"));
            out.PutUChar(107);
            out.PutUChar(3);
            out.PutUChar(14);
        });
    };
    medals(1000000);
    medals(1);
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit. Leading units that are zero are left out,
    // as with 59, but those after the first used unit stay, as with 86400.
    for (const char16_t* pszSeconds : {u"90061", u"59", u"86400"})
        m_pLobby->Send(36, [pszSeconds](Base::COutStream& out) { PutNetString(out, 198, pszSeconds); });
    // Four texts are due: one private message and three bans. The extra rounds afterwards give a
    // wrongly accepted rank, medal list or private message time to show up.
    ASSERT_TRUE(PumpUntil([&] { return m_sinks.m_aTexts.size() == 4; }));
    PumpAWhile();
    EXPECT_EQ(m_sinks.m_aRanks, std::vector<std::string>{"9:1:6"});
    EXPECT_EQ(m_sinks.m_aMedals, std::vector<std::string>{"5:1"});
    // The private message comes first, yet the first ban is still kind 1: a private message does
    // not use up the first lobby text.
    EXPECT_EQ(m_sinks.m_aTexts, (std::vector<std::string>{
                                    "2|Sender|psst",
                                    "1||You are banned from the lobby for the next 1 days, 1 hours, 1 minutes, 1 seconds.",
                                    "4||You are banned from the lobby for the next 59 seconds.",
                                    "4||You are banned from the lobby for the next 1 days, 0 hours, 0 minutes, 0 seconds.",
                                }));
}

// The session's own client events reach the lobby sink as texts and as progress.
TEST_F(LobbyClientTest, SessionClientEventsReachTheLobbySink)
{
    Start({});
    ASSERT_TRUE(LogOn());
    // Kind, sender and text must pass through unchanged, while the two counts below become a
    // progress report with "Lobby" as its subject, 3 of 8.
    m_pLobby->Send(Wirra::WM_CLIENT_EVENT, [](Base::COutStream& out) {
        out.PutUChar(5);
        out.PutUTF8String(Base::CString(u"Admin"));
        out.PutUTF8String(Base::CString(u"maintenance soon"));
    });
    m_pLobby->Send(Wirra::WM_CLIENT_COUNT, [](Base::COutStream& out) {
        out.PutInt(3);
        out.PutInt(8);
    });
    ASSERT_TRUE(PumpUntil([&] { return m_sinks.m_aTexts.size() == 2; }));
    EXPECT_EQ(m_sinks.m_aTexts, (std::vector<std::string>{"5|Admin|maintenance soon", "progress 1 Lobby 3/8"}));
}

// The lobby's verdict that the client is hacked is shown; the session closes and the program runs on.
TEST_F(LobbyClientTest, HackedNoticeClosesTheSessionAndTheProgramRunsOn)
{
    Start({});
    ASSERT_TRUE(LogOn());
    m_pLobby->Send(47, [](Base::COutStream& out) { out.PutUTF8String(Base::CString(u"Bad memory.")); });
    // Waits for the lobby to see the connection end; the client must have shown its box by then,
    // exactly once.
    ASSERT_TRUE(PumpUntil([&] { return m_pLobby->m_bEnded; }));
    ASSERT_EQ(s_aBoxes.size(), 1u);
    EXPECT_EQ(Narrow(s_aBoxes[0]), "Notice: Your client is hacked.\r\n\r\nBad memory.");
    // The client object outlives its session: it is still reached through the global pointer and
    // only reports that it is not connected.
    EXPECT_FALSE(Tethra::g_pLobbyClient->IsConnected());
    Tethra::g_pLobbyClient->SendChat(Base::CString(u"still here")); // goes nowhere, harms nothing
}

// Requests go out in their forms; 104 only once, the status message once by itself.
TEST_F(LobbyClientTest, RequestsGoOutAndRequest104OnlyOnce)
{
    Start({});
    ASSERT_TRUE(LogOn());
    Tethra::ILobbyClient* pClient = Tethra::g_pLobbyClient;
    pClient->SendRequest104();
    pClient->SendRequest104();
    pClient->SendChat(Base::CString(u"hi"));
    pClient->GetQueryProcessor().SendPrivateMessage(Base::CString(u"B"), Base::CString(u"x"));
    pClient->SendRequest105(true);
    ASSERT_TRUE(PumpUntil([&] { return m_pLobby->CountMessages(106) == 1; }));
    // Further rounds after the awaited message, so that a second 104 would have had time to arrive
    // and spoil the count.
    PumpAWhile();
    EXPECT_EQ(m_pLobby->CountMessages(104), 1);
    EXPECT_EQ(m_pLobby->CountMessages(110), 1);
    EXPECT_EQ(m_pLobby->CountMessages(102), 1);
    // The length is given because the message ends in a zero byte, which a plain C string would
    // lose: type 14, 'h', 'i', 0.
    EXPECT_EQ(std::count(m_pLobby->m_aMessages.begin(), m_pLobby->m_aMessages.end(), std::string("\x0Ehi\0", 4)), 1);
    // Type 102 is 0x66, then a 1 and two zero-terminated strings. The literal is split before "B"
    // because B is a hex digit and would otherwise be read as part of the \x01 escape.
    EXPECT_EQ(std::count(m_pLobby->m_aMessages.begin(), m_pLobby->m_aMessages.end(),
                         std::string("\x66\x01" "B\0x\0", 6)),
              1);
}

TEST_F(LobbyClientTest, LostSessionIsReported)
{
    Start({});
    ASSERT_TRUE(LogOn());
    // From here on PumpUntil polls the client alone.
    m_pLobby.reset(); // the lobby goes away without a word
    ASSERT_TRUE(PumpUntil([&] { return !m_sinks.m_aErrors.empty(); }));
    EXPECT_EQ(m_sinks.m_aErrors, std::vector<std::string>{"Lost connection with Lobby"});
}

// Refused logons tell the connect sink why; a version mismatch is a failure, never a success.
TEST_F(LobbyClientTest, RefusedLogonsTellWhy)
{
    struct SCase
    {
        int nCode;
        const char* pszOutcome;
    };
    // EC_SILENT must end in OnLogonNeedsAction instead of a failure, and a version mismatch is a
    // failure with an empty text.
    const SCase aCases[] = {
        {Wirra::EC_FULL, "failed: The Lobby is currently full.  Try again in a few minutes."},
        {Wirra::EC_NAME_IN_USE, "failed: Someone is already logged on with that username.  If you recently dropped "
                                "connection, please wait a few minutes and try to reconnect."},
        {Wirra::EC_SILENT, "needs action"},
        {Wirra::EC_VERSION_MISMATCH, "failed: "},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nCode);
        TearDown();
        m_sinks = CRecordingSinks();
        m_apszArgs.clear();
        Start({}, u"", c.nCode);
        // Waits for the outcome alone; LogOn would also want a logged-on connection, which a
        // refused client does not give.
        ASSERT_TRUE(PumpUntil([&] { return !m_sinks.m_strOutcome.empty(); }));
        EXPECT_EQ(m_sinks.m_strOutcome, c.pszOutcome);
    }
}

} // namespace

namespace
{

// The lobby's table: the widths and precisions of its numbers, the shared and borrowed texts.
TEST(LobbyTextsTest, TextsFormatAsTheLobbyWrites)
{
    struct SCase
    {
        int id;
        std::vector<const char16_t*> apszParams;
        const char* pszText;
    };
    // Parameters arrive as text and the table decides how they look: "1.5" becomes "1.50" where a
    // rating is due, while "3" stays as it is. 171 and 172 share one wording, and numbers without
    // an entry, such as 126 and 210, come out as "[text N]".
    const SCase aCases[] = {
        {162, {u"3", u"1.5", u"2.25"}, "Clan Win #3 caused your clan's rating to rise from 1.50 to 2.25"},
        {184, {u"B", u"4", u"2", u"1", u"0.5"}, "B: wins 4, losses 2, disconnects 1, overall rating 0.50"},
        {171, {u"A", u"Gold"}, "A has earned a medal: Gold"},
        {172, {u"A", u"Gold"}, "A has earned a medal: Gold"},
        {134, {}, "failed."},
        {209, {u"N"}, "Please welcome newcomer N to the Grunk Community."},
        {126, {}, "[text 126]"},
        {210, {}, "[text 210]"},
    };
    for (const SCase& c : aCases)
    {
        Wirra::CNetString ns(c.id);
        for (const char16_t* psz : c.apszParams)
            ns.AppendParam(Base::CString(psz));
        EXPECT_EQ(Narrow(Wirra::BuildStringText(&Tethra::CLobbyClientNetStringSink::Get(), ns)), c.pszText) << c.id;
    }
}

} // namespace
