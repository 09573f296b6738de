/*
 * Runs a real host and real clients against each other over local TCP, all in one thread, and
 * compares the callbacks they record. Nothing moves unless Update is called, so the tests start an
 * action and then pump both sides until a condition holds or time runs out. Joining, messages, the
 * wake descriptor, failed joins and lost hosts are tested with the library's own client; a raw
 * socket plays the peers that break the protocol or stop reading. The module must be set up before
 * a host or client is used, which the fixture does.
 */
#include "outside/Wirra/Frame.h"
#include "outside/Wirra/NetClientBase.h"
#include "outside/Wirra/NetHost.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <poll.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

const char* const c_pszVersion = "test-1";

// A host that takes every name once and records what it hears.
class CRecordingHost final : public Wirra::INetHostSink
{
public:
    // Listening starts in the body, when all the recording fields exist; each test then reads the
    // port to join from GetPort.
    explicit CRecordingHost(Wirra::SNetHostSettings settings = Wirra::SNetHostSettings())
        : m_host(this, WithVersion(settings))
    {
        std::string strError;
        EXPECT_TRUE(m_host.Listen(strError)) << strError;
    }

    int OnLogon(Wirra::IConnection* pConnection, const Base::CString& strName, Base::CInStream& record,
                Base::CString& strSessionText) override
    {
        // Names are not removed when a connection ends, so a name stays taken for the life of this
        // host.
        for (const Base::CString& str : m_aNames)
            if (str == strName)
                return Wirra::EC_NAME_IN_USE;
        m_aNames.push_back(strName);
        // Reads the caller's own data that came with the logon; for a CRecordingClient that is the
        // four-byte integer 1234.
        m_nRecord = record.GetInt();
        m_pLast = pConnection;
        // The text travels back with the acceptance and reaches the client in OnSessionJoined,
        // logged as "joined Test host".
        strSessionText = u"Test host";
        return Wirra::c_nLogonAccepted;
    }
    void OnConnectionMessage(Wirra::IConnection* pConnection, int nType, Base::CInStream& in) override
    {
        int n = in.GetInt();
        m_aMessages.push_back(std::to_string(nType) + ":" + std::to_string(n));
        // Echoes each message back, one higher.
        pConnection->GetOutbox()->PutUChar(unsigned(nType));
        pConnection->GetOutbox()->PutInt(n + 1);
        pConnection->GetOutbox()->Send();
    }
    void OnConnectionEnded(Wirra::IConnection*, Wirra::DROP_REASON reason) override { m_aEnds.push_back(reason); }

    // Gives every test host the same version, so a logon fails on the version only when the client
    // was built with another one.
    static Wirra::SNetHostSettings WithVersion(Wirra::SNetHostSettings settings)
    {
        settings.strProtocolVersion = c_pszVersion;
        return settings;
    }

    Wirra::CNetHost m_host;
    std::vector<Base::CString> m_aNames;
    std::vector<std::string> m_aMessages;
    std::vector<Wirra::DROP_REASON> m_aEnds;
    // Set on an accepted logon and kept after the connection ends, because a test still asks it
    // for IsGone then.
    Wirra::IConnection* m_pLast = nullptr;
    int m_nRecord = 0;
};

// Turns every callback into one line of text in m_aEvents, so a test can compare both the content
// and the order of what happened. It passes itself to the base as the inbox, which brings the
// host's messages to OnMessageArrives.
class CRecordingClient final : public Wirra::CNetClientBase, public Wirra::IInbox
{
public:
    explicit CRecordingClient(const char* pszVersion = c_pszVersion)
        : CNetClientBase(this), m_pszVersion(pszVersion)
    {
    }

    void OnJoinSessionProgress(float fProgress, Wirra::IOutbox* pOutbox) override
    {
        // Scaled to tenths to get whole numbers: 0.5 is logged as "progress 5" and 1.0 as
        // "progress 10".
        m_aEvents.push_back("progress " + std::to_string(int(fProgress * 10)));
        // The outbox does not come with every progress call, so a null must not overwrite one
        // already received.
        if (pOutbox)
            m_pOutbox = pOutbox;
    }
    void OnSessionJoined(const Base::CString& strText) override
    {
        m_aEvents.push_back(std::string("joined ") + strText.ToUTF8().c_str());
    }
    void OnJoinSessionFailed(int nCode, const Base::CString&) override
    {
        m_aEvents.push_back("failed " + std::to_string(nCode));
    }
    void OnSessionTerminated(bool bLost) override
    {
        m_aEvents.push_back(bLost ? "lost" : "ended");
        // The base class has its own work to do at the end of a session, so the override passes
        // the call on after logging.
        CNetClientBase::OnSessionTerminated(bLost);
    }
    void OnClientSinkEvent(int nKind, const Base::CString& strSender, const Base::CString& strText) override
    {
        m_aEvents.push_back("event " + std::to_string(nKind) + " " + strSender.ToUTF8().c_str() + ": " +
                            strText.ToUTF8().c_str());
    }
    void OnClientSinkEvent2(int nA, int nB) override
    {
        m_aEvents.push_back("count " + std::to_string(nA) + "/" + std::to_string(nB));
    }
    const char* GetProtocolVersion() const override { return m_pszVersion; }
    bool OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in) override
    {
        m_aEvents.push_back("message " + std::to_string(nType) + ":" + std::to_string(in.GetInt()));
        return true;
    }

    // Starts the join and returns; the outcome arrives through the callbacks during later Update
    // calls. msNoResponse limits how long the client waits for an answer.
    void Join(int nPort, const char16_t* pszName, uint32_t msNoResponse = 5000)
    {
        Wirra::SJoinSessionParams params;
        params.strPlayerName = pszName;
        params.strPassword = u"secret";
        params.nPort = nPort;
        params.msNoResponse = msNoResponse;
        int32_t nRecord = 1234;
        JoinSession(params, &nRecord, 4);
    }
    bool HasEvent(const std::string& str) const
    {
        for (const std::string& strEvent : m_aEvents)
            if (strEvent == str)
                return true;
        return false;
    }

    const char* m_pszVersion;
    Wirra::IOutbox* m_pOutbox = nullptr;
    std::vector<std::string> m_aEvents;
};

// Updates the host and the clients until done holds, for at most msLimit.
bool PumpUntil(CRecordingHost* pHost, std::vector<CRecordingClient*> apClients, const std::function<bool()>& done,
               int msLimit = 5000)
{
    auto start = std::chrono::steady_clock::now();
    // The condition is tested before the first update, so one that already holds costs no pass,
    // and the time limit is looked at only while it does not hold. The limit is checked between
    // passes and cannot interrupt an Update.
    while (!done())
    {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(msLimit))
            return false;
        // A null host is allowed, for the tests where it is gone or where something else listens.
        if (pHost)
            pHost->m_host.Update();
        for (CRecordingClient* p : apClients)
            p->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SessionTest : public ::testing::Test
{
protected:
    // The argument caps the logged-on connections; 64 is more than these tests need, and one test
    // lowers it to 1.
    void SetUp() override { Wirra::InitWirraModule(64); }
    // Runs after the test body, when the hosts and clients declared there have been destroyed.
    void TearDown() override { Wirra::DeInitWirraModule(); }
};

TEST_F(SessionTest, JoinsInTheCallbacksOrderAndCarriesMessagesBothWaysInOrder)
{
    CRecordingHost host;
    CRecordingClient client;
    client.Join(host.m_host.GetPort(), u"Alice");
    ASSERT_TRUE(PumpUntil(&host, {&client}, [&] { return client.IsLoggedOn(); }));
    EXPECT_EQ(client.m_aEvents,
              (std::vector<std::string>{"progress 0", "progress 5", "progress 10", "joined Test host"}));
    EXPECT_EQ(host.m_nRecord, 1234);
    for (int i = 0; i < 3; ++i)
    {
        client.m_pOutbox->PutUChar(30 + unsigned(i));
        client.m_pOutbox->PutInt(i * 10);
        client.m_pOutbox->Send();
    }
    // The four join events plus three echoes make seven, so the echoes stand at indexes 4 to 6.
    ASSERT_TRUE(PumpUntil(&host, {&client}, [&] { return client.m_aEvents.size() == 7; }));
    EXPECT_EQ(host.m_aMessages, (std::vector<std::string>{"30:0", "31:10", "32:20"}));
    EXPECT_EQ(client.m_aEvents[4], "message 30:1");
    EXPECT_EQ(client.m_aEvents[6], "message 32:21");
    // The host pings; the client's replies give the connection a latency.
    ASSERT_TRUE(PumpUntil(&host, {&client}, [&] { return host.m_pLast->GetLatencyMs() >= 0; }));

    client.CloseSessionNow(true);
    // Only the host is pumped, as the client has closed its side. The reason must be DR_LEFT,
    // which sets a deliberate leave apart from a connection that broke.
    ASSERT_TRUE(PumpUntil(&host, {}, [&] { return !host.m_aEnds.empty(); }));
    EXPECT_EQ(host.m_aEnds[0], Wirra::DR_LEFT);
    EXPECT_TRUE(host.m_pLast->IsGone());
}

TEST_F(SessionTest, HostsClientEventsReachTheClientInOrderAndACutOneIsBadData)
{
    CRecordingHost host;
    CRecordingClient client;
    client.Join(host.m_host.GetPort(), u"Alice");
    ASSERT_TRUE(PumpUntil(&host, {&client}, [&] { return client.IsLoggedOn(); }));
    client.m_aEvents.clear();
    Wirra::IOutbox* pOut = host.m_pLast->GetOutbox();
    // The fields must be put in the order the client reads them: kind, sender, text.
    pOut->PutUChar(Wirra::WM_CLIENT_EVENT);
    pOut->PutUChar(3);
    pOut->PutUTF8String(Base::CString(u"Bob"));
    pOut->PutUTF8String(Base::CString(u"hello"));
    pOut->Send();
    pOut->PutUChar(Wirra::WM_CLIENT_COUNT);
    pOut->PutInt(2);
    pOut->PutInt(5);
    pOut->Send();
    ASSERT_TRUE(PumpUntil(&host, {&client}, [&] { return client.m_aEvents.size() == 2; }));
    EXPECT_EQ(client.m_aEvents, (std::vector<std::string>{"event 3 Bob: hello", "count 2/5"}));

    // This count message carries one integer where two are expected. The client has to end the
    // session without calling OnClientSinkEvent2; "count 2/0" would mean the missing integer was
    // passed on as zero.
    pOut->PutUChar(Wirra::WM_CLIENT_COUNT);
    pOut->PutInt(2);
    pOut->Send();
    ASSERT_TRUE(PumpUntil(&host, {&client}, [&] { return !client.IsLoggedOn(); }));
    EXPECT_FALSE(client.HasEvent("count 2/0"));
}

// A caller that sleeps between updates waits on the wake descriptor: the host's message makes it
// ready before the client has read anything, and while a message waits for room it asks for that.
TEST_F(SessionTest, WakeDescriptorIsReadyForTheHostsMessageAndAsksForRoomWhileASendWaits)
{
    CRecordingHost host;
    CRecordingClient client;
    // Starts as true so that the later check for false shows the call really wrote it.
    bool bWrite = true;
    EXPECT_EQ(client.GetWakeDescriptor(bWrite), -1);
    client.Join(host.m_host.GetPort(), u"Alice");
    ASSERT_TRUE(PumpUntil(&host, {&client}, [&] { return client.IsLoggedOn(); }));
    int fd = client.GetWakeDescriptor(bWrite);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(bWrite);
    client.m_aEvents.clear();
    Wirra::IOutbox* pOut = host.m_pLast->GetOutbox();
    pOut->PutUChar(30);
    pOut->PutInt(7);
    pOut->Send();
    // The host is updated to push the message out, but the client is not, so the descriptor has to
    // become ready through the arriving bytes alone.
    host.m_host.Update();
    // poll returns the number of ready descriptors, so 1 means readable and 0 would mean that 30
    // seconds passed.
    pollfd ready{fd, POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 30000), 1);
    client.Update();
    EXPECT_EQ(client.m_aEvents, std::vector<std::string>{"message 30:7"});

    // The host reads nothing for a while: the client's messages queue up behind a full socket.
    std::string strChunk(16000, 'c');
    // Sends up to 4000 chunks of 16000 bytes, 64 million in all, and stops as soon as the client
    // asks for write readiness. How much fits before that depends on the system's socket buffers,
    // hence the generous bound.
    for (int i = 0; i < 4000 && !bWrite && client.IsLoggedOn(); ++i)
    {
        client.m_pOutbox->PutUChar(31);
        client.m_pOutbox->PutBytes(strChunk.data(), int(strChunk.size()));
        client.m_pOutbox->Send();
        client.Update();
        EXPECT_EQ(client.GetWakeDescriptor(bWrite), fd);
    }
    ASSERT_TRUE(bWrite);
    // Once the host reads again the queue drains, and only reading is asked for.
    ASSERT_TRUE(PumpUntil(
        &host, {&client},
        [&] {
            // Asked again on every pass, since bWrite only changes when GetWakeDescriptor is
            // called.
            client.GetWakeDescriptor(bWrite);
            return !bWrite;
        },
        30000));
    EXPECT_TRUE(client.IsLoggedOn());
    client.CloseSessionNow(true);
    EXPECT_EQ(client.GetWakeDescriptor(bWrite), -1);
}

TEST_F(SessionTest, HostThatGoesAwayEndsTheSessionAsLost)
{
    // Held by pointer so the host can be destroyed in the middle of the test while the client
    // lives on.
    auto pHost = std::make_unique<CRecordingHost>();
    CRecordingClient client;
    client.Join(pHost->m_host.GetPort(), u"Alice");
    ASSERT_TRUE(PumpUntil(pHost.get(), {&client}, [&] { return client.IsLoggedOn(); }));
    pHost.reset();
    ASSERT_TRUE(PumpUntil(nullptr, {&client}, [&] { return client.HasEvent("lost"); }));
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(SessionTest, ConnectFailuresGiveTheirCodesInBoundedTime)
{
    CRecordingHost host;
    CRecordingClient first;
    first.Join(host.m_host.GetPort(), u"Alice");
    // Alice must be logged on before the second Alice tries, or it would be chance which of them
    // is refused.
    ASSERT_TRUE(PumpUntil(&host, {&first}, [&] { return first.IsLoggedOn(); }));

    CRecordingClient sameName;
    sameName.Join(host.m_host.GetPort(), u"Alice");
    CRecordingClient oldVersion("test-0");
    oldVersion.Join(host.m_host.GetPort(), u"Bob");
    // Nobody listens on the port of a host that is gone.
    int nFreePort;
    {
        CRecordingHost gone;
        // The port number is kept while the host dies at the end of the block, so the connect
        // meets a closed port.
        nFreePort = gone.m_host.GetPort();
    }
    CRecordingClient nobody;
    nobody.Join(nFreePort, u"Carol");
    ASSERT_TRUE(PumpUntil(&host, {&first, &sameName, &oldVersion, &nobody}, [&] {
        // Here 3 is a name in use, 0 a different protocol version and 5 a host that gives no
        // answer.
        return sameName.HasEvent("failed 3") && oldVersion.HasEvent("failed 0") && nobody.HasEvent("failed 5");
    })) << ::testing::PrintToString(sameName.m_aEvents) << ::testing::PrintToString(oldVersion.m_aEvents)
        << ::testing::PrintToString(nobody.m_aEvents);
    EXPECT_FALSE(sameName.IsConnected());

    // A full host: the cap counts the logged-on connections.
    Wirra::InitWirraModule(1);
    CRecordingClient second;
    second.Join(host.m_host.GetPort(), u"Dave");
    ASSERT_TRUE(PumpUntil(&host, {&first, &second}, [&] { return second.HasEvent("failed 1"); }));
    EXPECT_TRUE(first.IsLoggedOn());
}

TEST_F(SessionTest, ListenerThatNeverAnswersEndsTheJoinWithNoResponse)
{
    asio::io_context io;
    // Port 0 lets the system choose a free one. The system completes the TCP connect for a
    // listening socket even though accept is never called, so the client connects and then waits
    // for a logon answer that does not come.
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    CRecordingClient client;
    client.Join(acceptor.local_endpoint().port(), u"Alice", 300);
    // The 3000 ms limit lies below Join's default of 5000, so the test fails if the client does
    // not honour the 300 ms it was given.
    ASSERT_TRUE(PumpUntil(nullptr, {&client}, [&] { return client.HasEvent("failed 5"); }, 3000));
}

// A raw socket that logs on by hand and then misbehaves.
class CRawPeer
{
public:
    // Connects and sends a valid logon at once, without waiting for the host to answer. The
    // connect succeeds before the host is updated, because the system accepts it on behalf of the
    // listening socket.
    explicit CRawPeer(int nPort) : m_socket(m_io)
    {
        m_socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), uint16_t(nPort)));
        Base::COutBuffer logon(64);
        logon.PutUChar(Wirra::WM_LOGON);
        logon.PutAnsiString(Base::CAnsiString(c_pszVersion));
        logon.PutUTF8String(Base::CString(u"Raw"));
        logon.PutUTF8String(Base::CString());
        // The size of the record in bytes, followed by the record itself, which OnLogon reads as
        // 7.
        logon.PutInt(4);
        logon.PutInt(7);
        std::string str;
        Wirra::AppendFrame(str, logon.GetFrontConst(), logon.GetWrittenSize());
        SendRaw(str);
    }
    // Writes the bytes as they are, with no length in front, which allows broken or unfinished
    // frames.
    void SendRaw(const std::string& str) { asio::write(m_socket, asio::buffer(str)); }
    void SendMessage(const std::string& strMessage)
    {
        std::string str;
        Wirra::AppendFrame(str, strMessage.data(), int(strMessage.size()));
        SendRaw(str);
    }

    // Declared before the socket, which is built on it and has to be destroyed first.
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
};

TEST_F(SessionTest, MisbehavingPeersAreDroppedWithTheirReason)
{
    Wirra::SNetHostSettings settings;
    // Short, so the silent peer is dropped after 0.4 seconds and the test need not wait long.
    settings.msSilence = 400;
    settings.msPingInterval = 100000; // the raw peers answer no pings
    struct SMisbehaviour
    {
        const char* pszName;
        std::function<void(CRawPeer&)> act;
        Wirra::DROP_REASON reason;
    };
    // The type byte plus c_cbMaxFrame further bytes make a message exactly one byte longer than
    // the cap.
    std::string strOverCap = std::string(1, char(40)) + std::string(Wirra::c_cbMaxFrame, 'x');
    std::vector<SMisbehaviour> aCases = {
        {"a frame over the cap", [&](CRawPeer& peer) { peer.SendMessage(strOverCap); }, Wirra::DR_BAD_DATA},
        {"half a frame and silence", [](CRawPeer& peer) { peer.SendRaw(std::string("\x10\x00\x00\x00\x28", 5)); },
         Wirra::DR_SILENT},
        {"an unknown library message", [](CRawPeer& peer) { peer.SendMessage("\x0C"); }, Wirra::DR_BAD_DATA},
        {"a second logon", [](CRawPeer& peer) { peer.SendMessage(std::string("\x01", 1)); }, Wirra::DR_BAD_DATA},
        {"an end inside a frame",
         [](CRawPeer& peer) {
             // Announces 16 bytes and sends one of them. The explicit count of 5 is needed because
             // the zeros would otherwise end the string. Closing here gives DR_BAD_DATA, while the
             // same close between frames, in the next case, gives DR_LOST.
             peer.SendRaw(std::string("\x10\x00\x00\x00\x28", 5));
             peer.m_socket.close();
         },
         Wirra::DR_BAD_DATA},
        {"a plain end", [](CRawPeer& peer) { peer.m_socket.close(); }, Wirra::DR_LOST},
    };
    for (const SMisbehaviour& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        CRecordingHost host(settings);
        CRawPeer peer(host.m_host.GetPort());
        // The logon has to be accepted first, so that the misbehaviour is judged on a logged-on
        // connection and OnConnectionEnded reports it.
        ASSERT_TRUE(PumpUntil(&host, {}, [&] { return host.m_aNames.size() == 1; }));
        c.act(peer);
        ASSERT_TRUE(PumpUntil(&host, {}, [&] { return !host.m_aEnds.empty(); }));
        EXPECT_EQ(host.m_aEnds[0], c.reason);
    }
}

TEST_F(SessionTest, PeerThatStopsReadingIsDroppedBeforeItsQueueGrowsPastTheCap)
{
    CRecordingHost host;
    CRawPeer peer(host.m_host.GetPort());
    ASSERT_TRUE(PumpUntil(&host, {}, [&] { return host.m_aNames.size() == 1; }));
    std::string strChunk(16000, 'r');
    Wirra::IOutbox* pOut = host.m_pLast->GetOutbox();
    // The peer never reads, so once the socket buffers are full the host's queue grows with each
    // message. At most 2000 chunks of 16000 bytes, 32 million, are sent; the check of m_aEnds
    // stops the loop before anything more is put to a dropped connection.
    for (int i = 0; i < 2000 && host.m_aEnds.empty(); ++i)
    {
        pOut->PutUChar(22);
        pOut->PutBytes(strChunk.data(), int(strChunk.size()));
        pOut->Send();
        host.m_host.Update();
    }
    // Exactly one end must be reported; an empty list would mean the loop ran out without the host
    // dropping the peer.
    ASSERT_EQ(host.m_aEnds.size(), 1u);
    EXPECT_EQ(host.m_aEnds[0], Wirra::DR_SEND_OVERFLOW);
}

} // namespace
