/*
 * Accepts TCP connections and takes each through its logon to an exchange of messages with the
 * sink. Update does the work in a fixed order: take new sockets, pump and serve each connection,
 * then erase those that ended without a logon. Messages below the user range are handled here,
 * apart from the session text, and the rest go to the sink. Wait can sleep between updates until a
 * socket has something to do. Ending a peer only marks the connection as over; the sink is told
 * later, from UpdateConnection.
 */
#include "outside/Wirra/NetHost.h"

#include "outside/Base/Trace.h"
#include "outside/Wirra/Peer.h"

#include <cerrno>
#include <poll.h>
#include <vector>

namespace Wirra
{

// Reads the fields in the order the client's OnSocketConnected writes them. The record must fill
// the message exactly: a stated length of 12 with 13 bytes left is refused.
bool ReadLogon(Base::CInStream& in, SLogon& logon)
{
    logon.strVersion = in.GetAnsiString().c_str();
    logon.strName = in.GetUTF8String();
    logon.strPassword = in.GetUTF8String();
    logon.cbRecord = in.GetInt();
    if (in.HasError() || logon.cbRecord < 0 || logon.cbRecord != in.GetBytesLeft())
        return false;
    // Points at the record inside the message instead of copying it, so it is usable only as long
    // as the message.
    logon.pRecord = in.Peek();
    in.Skip(logon.cbRecord);
    return true;
}

class CHostConnection final : public IConnection
{
public:
    CHostConnection(asio::ip::tcp::socket socket, uint32_t msNow) : m_peer(std::move(socket), msNow) {}

    bool IsServer() const override { return false; }
    IOutbox* GetOutbox() override { return m_peer.GetOutbox(); }
    int GetLatencyMs() const override { return m_msLatency; }
    bool IsGone() const override { return !m_peer.IsOpen(); }
    // Tells the client before ending the peer, since nothing more can be sent afterwards. A second
    // call does nothing.
    void Close() override
    {
        if (!m_peer.IsOpen())
            return;
        IOutbox* pOut = m_peer.GetOutbox();
        pOut->PutUChar(WM_CLOSE);
        pOut->PutUChar(ER_CLOSED);
        pOut->Send();
        m_peer.End(ER_CLOSED);
    }

    CPeer m_peer;
    bool m_bLoggedOn = false;
    // Set when the sink has heard of the end, because a connection that was logged on stays in the
    // list and is visited by every later Update.
    bool m_bEndTold = false;
    uint32_t m_msAccepted = 0;
    uint32_t m_msPing = 0;
    uint32_t m_msSilence = 0; // 0: the host's limit
    // -1 until the first ping reply arrives.
    int m_msLatency = -1;
};

struct CNetHost::SListener
{
    explicit SListener(asio::io_context& io) : acceptor(io) {}
    asio::ip::tcp::acceptor acceptor;
};

CNetHost::CNetHost(INetHostSink* pSink, const SNetHostSettings& settings) : m_pSink(pSink), m_settings(settings)
{
}

CNetHost::~CNetHost() = default;

bool CNetHost::Listen(std::string& strError)
{
    asio::error_code ec;
    asio::ip::address address = asio::ip::make_address(m_settings.strAddress, ec);
    if (ec)
    {
        strError = "not an address: " + m_settings.strAddress;
        return false;
    }
    m_pListener = std::make_unique<SListener>(GetIoContext());
    asio::ip::tcp::acceptor& acceptor = m_pListener->acceptor;
    asio::ip::tcp::endpoint endpoint(address, uint16_t(m_settings.nPort));
    // Each step runs only if the one before succeeded, so ec keeps the first error for strError.
    // The address reuse option has to be set before bind to have an effect on it.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec)
        acceptor.non_blocking(true, ec);
    if (ec)
    {
        strError = ec.message();
        m_pListener.reset();
        return false;
    }
    // Asked of the socket rather than copied from the settings: with port 0 the system picks a
    // free one.
    m_nPort = acceptor.local_endpoint(ec).port();
    BASE_TRACE(40, 3, "Wirra: listening on %s port %d\n", m_settings.strAddress.c_str(), m_nPort);
    return true;
}

int CNetHost::CountOpenConnections() const
{
    int c = 0;
    for (const auto& p : m_aConnections)
        c += p->IsGone() ? 0 : 1;
    return c;
}

void CNetHost::Update()
{
    PollIoContext();
    uint32_t msNow = GetClockMs();
    if (m_pListener)
        Accept(msNow);
    // A sink may close connections while it hears of others: walk by index over what exists now.
    for (size_t i = 0; i < m_aConnections.size(); ++i)
        UpdateConnection(*m_aConnections[i], msNow);
    // Connections that never logged on are forgotten once they end; the others stay for their players.
    for (size_t i = m_aConnections.size(); i-- > 0;)
        if (m_aConnections[i]->IsGone() && !m_aConnections[i]->m_bLoggedOn)
            m_aConnections.erase(m_aConnections.begin() + long(i));
}

// Sleeps until a connection can be served, a new one arrives or msMax has passed. A signal starts
// the wait again with the full msMax.
void CNetHost::Wait(uint32_t msMax)
{
    std::vector<pollfd> aFds;
    aFds.reserve(m_aConnections.size() + 1);
    if (m_pListener && m_pListener->acceptor.is_open())
        aFds.push_back(pollfd{int(m_pListener->acceptor.native_handle()), POLLIN, 0});
    for (const auto& pConnection : m_aConnections)
    {
        CPeer& peer = pConnection->m_peer;
        const int fd = peer.GetDescriptor();
        // Room to write is asked for only while data is unsent; a socket is nearly always
        // writable, so poll would otherwise return at once.
        if (fd >= 0)
            aFds.push_back(pollfd{fd, short(POLLIN | (peer.HasUnsentData() ? POLLOUT : 0)), 0});
    }
    while (poll(aFds.data(), nfds_t(aFds.size()), int(msMax)) < 0 && errno == EINTR)
    {
    }
}

void CNetHost::Accept(uint32_t msNow)
{
    for (;;)
    {
        asio::error_code ec;
        asio::ip::tcp::socket socket(GetIoContext());
        // The acceptor is non-blocking, so an empty queue shows up as an error and ends the loop.
        // Otherwise the host would hang here.
        m_pListener->acceptor.accept(socket, ec);
        if (ec)
            return;
        auto pConnection = std::make_unique<CHostConnection>(std::move(socket), msNow);
        pConnection->m_msAccepted = msNow;
        m_aConnections.push_back(std::move(pConnection));
    }
}

void CNetHost::UpdateConnection(CHostConnection& connection, uint32_t msNow)
{
    CPeer& peer = connection.m_peer;
    // Before its logon a connection gets the silence limit too, so a silent socket is let go.
    peer.Pump(msNow, connection.m_msSilence != 0 ? connection.m_msSilence : m_settings.msSilence);
    std::string strMessage;
    // Testing IsOpen each time drops the frames still held once a message, or the sink, has ended
    // the connection.
    while (peer.IsOpen() && peer.NextMessage(strMessage) == CFrameReader::FR_FRAME)
    {
        int nType = uint8_t(strMessage[0]);
        Base::CInBuffer in(strMessage.data() + 1, int(strMessage.size() - 1));
        if (nType < c_nFirstUserMessage)
        {
            if (!HandleOwnMessage(connection, nType, in))
                peer.End(ER_BAD_DATA);
        }
        else if (!connection.m_bLoggedOn)
            peer.End(ER_BAD_DATA);
        else
            m_pSink->OnConnectionMessage(&connection, nType, in);
    }
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps past zero.
    if (peer.IsOpen() && connection.m_bLoggedOn && msNow - connection.m_msPing >= m_settings.msPingInterval)
    {
        connection.m_msPing = msNow;
        IOutbox* pOut = peer.GetOutbox();
        pOut->PutUChar(WM_PING);
        pOut->PutUInt(msNow);
        pOut->Send();
    }
    // Only logged-on connections are reported; a refused or unfinished logon ends without the sink
    // hearing of it here.
    if (!peer.IsOpen() && connection.m_bLoggedOn && !connection.m_bEndTold)
    {
        connection.m_bEndTold = true;
        // Stays the reason for an orderly close, whether the client sent WM_CLOSE or the host
        // closed the connection itself.
        DROP_REASON reason = DR_LEFT;
        switch (peer.GetEndReason())
        {
        case ER_LOST:
            reason = DR_LOST;
            break;
        case ER_SILENT:
            reason = DR_SILENT;
            break;
        case ER_BAD_DATA:
            reason = DR_BAD_DATA;
            break;
        case ER_SEND_OVERFLOW:
            reason = DR_SEND_OVERFLOW;
            break;
        default:
            break;
        }
        BASE_TRACE(40, 3, "Wirra: connection ended (%d)\n", int(reason));
        m_pSink->OnConnectionEnded(&connection, reason);
    }
}

// Returns false for what the connection may not send now or what cannot be read, and the caller
// ends it as bad data. A refused logon returns true: the message was sound, and Refuse has already
// ended the peer.
bool CNetHost::HandleOwnMessage(CHostConnection& connection, int nType, Base::CInStream& in)
{
    switch (nType)
    {
    case WM_LOGON:
    {
        if (connection.m_bLoggedOn)
            return false;
        SLogon logon;
        if (!ReadLogon(in, logon))
            return false;
        const Base::CString& strName = logon.strName;
        const char* pRecord = logon.pRecord;
        int cbRecord = logon.cbRecord;
        Base::CInBuffer record(pRecord, cbRecord);
        // Tested after the whole logon was read, so a client of another version learns of the
        // mismatch only if its logon has this same layout.
        if (logon.strVersion != m_settings.strProtocolVersion)
        {
            Refuse(connection, EC_VERSION_MISMATCH);
            return true;
        }
        // The cap counts the connections that are logged on; this one is not yet.
        int cLoggedOn = 0;
        for (const auto& p : m_aConnections)
            cLoggedOn += p->m_bLoggedOn && !p->IsGone() ? 1 : 0;
        // With a limit of 8 and 8 players of whom one is gone, the count is 7 and the newcomer
        // gets in.
        if (cLoggedOn >= GetMaxConnections())
        {
            Refuse(connection, EC_FULL);
            return true;
        }
        Base::CString strSessionText;
        int nCode = m_pSink->OnLogon(&connection, strName, record, strSessionText);
        if (nCode != c_nLogonAccepted)
        {
            Refuse(connection, nCode, strSessionText);
            return true;
        }
        connection.m_bLoggedOn = true;
        // Makes the first ping due as soon as the clock reads at least the ping interval, often in
        // this same update.
        connection.m_msPing = 0;
        IOutbox* pOut = connection.GetOutbox();
        pOut->PutUChar(WM_LOGON_RESULT);
        pOut->PutUChar(c_nLogonAccepted);
        pOut->PutUTF8String(strSessionText);
        // The answer must go out before OnLoggedOn, where the sink may send messages of its own. A
        // client that gets a user message before its logon result treats it as bad data.
        pOut->Send();
        // A fresh buffer over the same bytes, because OnLogon may have read the first one to its
        // end.
        Base::CInBuffer recordAgain(pRecord, cbRecord);
        m_pSink->OnLoggedOn(&connection, strName, recordAgain);
        return true;
    }
    case WM_PING:
    {
        uint32_t nStamp = in.GetUInt();
        if (in.HasError())
            return false;
        IOutbox* pOut = connection.GetOutbox();
        pOut->PutUChar(WM_PING_REPLY);
        pOut->PutUInt(nStamp);
        pOut->Send();
        return true;
    }
    case WM_PING_REPLY:
    {
        uint32_t nStamp = in.GetUInt();
        if (in.HasError())
            return false;
        // The reply returns the host's own stamp: sent at 5000 and back at 5080 gives 80 ms for
        // the round trip.
        connection.m_msLatency = int(GetClockMs() - nStamp);
        return true;
    }
    case WM_CLOSE:
        connection.m_peer.End(ER_CLOSED);
        return true;
    case WM_SESSION_TEXT:
        if (!connection.m_bLoggedOn)
            return false;
        m_pSink->OnConnectionMessage(&connection, nType, in);
        return true;
    default:
        return false;
    }
}

// Answers with the code and ends the connection. The code travels as one byte, so it must lie
// between 0 and 255.
void CNetHost::Refuse(CHostConnection& connection, int nCode, const Base::CString& strText)
{
    BASE_TRACE(40, 3, "Wirra: logon refused with code %d\n", nCode);
    IOutbox* pOut = connection.GetOutbox();
    pOut->PutUChar(WM_LOGON_RESULT);
    pOut->PutUChar(uint8_t(nCode));
    pOut->PutUTF8String(strText);
    pOut->Send();
    connection.m_peer.End(ER_CLOSED);
}

// Sets one connection's own limit, and 0 returns it to the host's. A pointer that is not in the
// list changes nothing.
void CNetHost::SetSilenceLimit(IConnection* pConnection, uint32_t msSilence)
{
    for (auto& p : m_aConnections)
        if (p.get() == pConnection)
            p->m_msSilence = msSilence;
}

// Tells each open client, logged on or not, ends its connection and stops listening. The
// connections stay in the list, and the sink hears of these ends only if Update runs again.
void CNetHost::Shutdown(bool bRestarting)
{
    for (auto& p : m_aConnections)
    {
        if (p->IsGone())
            continue;
        IOutbox* pOut = p->GetOutbox();
        pOut->PutUChar(WM_SHUTDOWN);
        pOut->PutBool(bRestarting);
        pOut->Send();
        p->m_peer.End(ER_CLOSED);
    }
    m_pListener.reset();
}

} // namespace Wirra
