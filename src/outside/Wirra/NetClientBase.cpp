/*
 * Runs the client's session as a state machine that Update drives from connecting through logging
 * on to logged on. JoinSession only starts an asynchronous connect, whose handler leaves the
 * outcome in a shared SConnect; Update finds it there, wraps the socket in a peer and sends the
 * logon. From then on each Update pumps the peer, hands out the whole messages and only then
 * checks whether the connection ended. A failed join goes through Fail and a session ended by the
 * host or the connection through EndSession; both go idle before they call the derived client.
 */
#include "outside/Wirra/NetClientBase.h"

#include "outside/Base/Trace.h"
#include "outside/Wirra/Peer.h"

#include <asio/connect.hpp>

namespace Wirra
{

namespace
{

constexpr uint32_t c_msPingInterval = 1000;

} // namespace

// A connect in flight; the handler may run after the client gave up on it.
struct CNetClientBase::SConnect
{
    explicit SConnect(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::socket socket;
    bool bDone = false;
    asio::error_code ec;
};

CNetClientBase::CNetClientBase(IInbox* pInbox) : m_pInbox(pInbox)
{
}

CNetClientBase::~CNetClientBase()
{
    OnDestroyNetClientBase(false, true);
}

bool CNetClientBase::JoinSession(const SJoinSessionParams& params, const void* pLogonRecord, int cbLogonRecord)
{
    // Drops an earlier session or connect without a callback, so that only the new join is in
    // progress.
    CloseSessionNow(false);
    m_params = params;
    m_strLogonRecord.assign(static_cast<const char*>(pLogonRecord), size_t(cbLogonRecord > 0 ? cbLogonRecord : 0));
    asio::error_code ec;
    asio::ip::address address = asio::ip::make_address(params.strAddress, ec);
    if (ec || params.nPort <= 0 || params.nPort > 65535)
    {
        Fail(EC_OTHER, Base::CString(u"not a host address"));
        return false;
    }
    m_pConnect = std::make_shared<SConnect>(GetIoContext());
    // The handler captures this shared pointer and not the client, so it still has a valid object
    // to write to when m_pConnect has been reset or the client is gone.
    std::shared_ptr<SConnect> pConnect = m_pConnect;
    pConnect->socket.async_connect(asio::ip::tcp::endpoint(address, uint16_t(params.nPort)),
                                   [pConnect](const asio::error_code& ecDone) {
                                       pConnect->bDone = true;
                                       pConnect->ec = ecDone;
                                   });
    m_state = S_CONNECTING;
    m_msStarted = GetClockMs();
    BASE_TRACE(40, 3, "Wirra: connecting to %s port %d\n", params.strAddress.c_str(), params.nPort);
    OnJoinSessionProgress(0.0f, nullptr);
    return true;
}

bool CNetClientBase::IsConnected() const
{
    return (m_state == S_LOGGING_ON || m_state == S_LOGGED_ON) && m_pPeer && m_pPeer->IsOpen();
}

int CNetClientBase::GetWakeDescriptor(bool& bWrite) const
{
    bWrite = false;
    if (m_state == S_IDLE || m_state == S_CONNECTING || !m_pPeer || !m_pPeer->IsOpen())
        return -1;
    bWrite = m_pPeer->HasUnsentData();
    return m_pPeer->GetDescriptor();
}

void CNetClientBase::Update()
{
    if (m_state == S_IDLE)
        return;
    PollIoContext();
    uint32_t msNow = GetClockMs();
    if (m_state == S_CONNECTING)
    {
        if (m_pConnect->bDone)
        {
            if (m_pConnect->ec)
            {
                // Nobody listens at the address: nothing answered the game's logon.
                Fail(EC_NO_RESPONSE, Base::CString());
                return;
            }
            OnSocketConnected();
            // OnSocketConnected has just restarted m_msStarted, so the older time must not be used
            // below. With msNow 1000 and m_msStarted 1002 the unsigned difference would be
            // 4294967294, and the logon would time out at once.
            msNow = GetClockMs();
        }
        else if (msNow - m_msStarted > m_params.msNoResponse)
        {
            Fail(EC_NO_RESPONSE, Base::CString());
            return;
        }
        else
            return;
    }
    if (m_state == S_LOGGING_ON && msNow - m_msStarted > m_params.msNoResponse)
    {
        Fail(EC_NO_RESPONSE, Base::CString());
        return;
    }
    // The silence limit applies only once logged on; until then the check above bounds the wait.
    m_pPeer->Pump(msNow, m_state == S_LOGGED_ON ? m_params.msSilence : 0);
    // Messages come before the check for an ended connection, because a host that refuses a logon
    // sends its answer and closes straight away. The other order would report EC_NO_RESPONSE
    // instead of the host's code.
    DeliverMessages();
    if (m_state != S_IDLE && m_pPeer && !m_pPeer->IsOpen())
    {
        END_REASON reason = m_pPeer->GetEndReason();
        if (m_state == S_LOGGING_ON)
        {
            // The other end took the connection but did not speak the logon.
            Fail(reason == ER_BAD_DATA ? EC_NO_GAME_SERVER : EC_NO_RESPONSE, Base::CString());
            return;
        }
        if (reason == ER_BAD_DATA && OnBadData())
            return;
        EndSession(true);
    }
    else if (m_state == S_LOGGED_ON && msNow - m_msPing > c_msPingInterval)
    {
        m_msPing = msNow;
        IOutbox* pOut = m_pPeer->GetOutbox();
        pOut->PutUChar(WM_PING);
        pOut->PutUInt(msNow);
        pOut->Send();
    }
}

void CNetClientBase::OnSocketConnected()
{
    asio::ip::tcp::socket socket = std::move(m_pConnect->socket);
    m_pConnect.reset();
    m_pPeer = std::make_unique<CPeer>(std::move(socket), GetClockMs());
    m_state = S_LOGGING_ON;
    m_msStarted = GetClockMs();
    OnJoinSessionProgress(0.5f, nullptr);
    IOutbox* pOut = m_pPeer->GetOutbox();
    // The order of these fields must match ReadLogon on the host, which also requires the record's
    // length to equal the bytes left after it.
    pOut->PutUChar(WM_LOGON);
    pOut->PutAnsiString(Base::CAnsiString(GetProtocolVersion()));
    pOut->PutUTF8String(m_params.strPlayerName);
    pOut->PutUTF8String(m_params.strPassword);
    pOut->PutInt(int32_t(m_strLogonRecord.size()));
    pOut->PutBytes(m_strLogonRecord.data(), int(m_strLogonRecord.size()));
    pOut->Send();
    // The password is needed for this one message, so the stored copy is dropped once it is sent.
    m_params.strPassword = Base::CString();
}

void CNetClientBase::DeliverMessages()
{
    std::string strMessage;
    // Handling a message may destroy the peer (Fail) or end the session, so both are tested again
    // before each read. The message itself is a local copy and outlives the peer.
    while (m_pPeer && m_state != S_IDLE && m_pPeer->NextMessage(strMessage) == CFrameReader::FR_FRAME)
    {
        // The type byte is there, since the frame reader rejects a length of 0.
        int nType = uint8_t(strMessage[0]);
        Base::CInBuffer in(strMessage.data() + 1, int(strMessage.size() - 1));
        bool bGood;
        if (nType < c_nFirstUserMessage)
            bGood = HandleOwnMessage(nType, in);
        else if (m_state != S_LOGGED_ON)
            bGood = false;
        else
        {
            m_pInbox->OnMessageArrives(nullptr, nType, in);
            bGood = true;
        }
        if (!bGood)
            m_pPeer->End(ER_BAD_DATA);
    }
}

// Returns false for a message that is malformed, unknown or out of place in the current state;
// DeliverMessages then ends the peer as bad data.
bool CNetClientBase::HandleOwnMessage(int nType, Base::CInStream& in)
{
    switch (nType)
    {
    case WM_LOGON_RESULT:
    {
        if (m_state != S_LOGGING_ON)
            return false;
        int nCode = in.GetUChar();
        Base::CString strText = in.GetUTF8String();
        if (in.HasError())
            return false;
        if (nCode != c_nLogonAccepted)
        {
            Fail(nCode, strText);
            // Must be true although the join failed: Fail has reset m_pPeer, which the caller
            // would use after a false.
            return true;
        }
        m_state = S_LOGGED_ON;
        // Counts the ping interval from the logon, so the first ping goes out more than a second
        // later.
        m_msPing = GetClockMs();
        // The one progress call that carries an outbox: the derived client can already send here,
        // before it hears that it has joined.
        OnJoinSessionProgress(1.0f, m_pPeer->GetOutbox());
        OnSessionJoined(strText);
        return true;
    }
    case WM_PING:
    {
        uint32_t nStamp = in.GetUInt();
        if (in.HasError())
            return false;
        IOutbox* pOut = m_pPeer->GetOutbox();
        pOut->PutUChar(WM_PING_REPLY);
        pOut->PutUInt(nStamp);
        pOut->Send();
        return true;
    }
    case WM_PING_REPLY:
        return true;
    case WM_KICK:
        // The specific callback runs first, and OnSessionTerminated follows from EndSession with
        // bLost false.
        OnKickedByAdmin();
        EndSession(false);
        return true;
    case WM_SHUTDOWN:
    {
        bool bRestarting = in.GetBool();
        OnServerShutdown(bRestarting);
        EndSession(false);
        return true;
    }
    case WM_CLOSE:
        EndSession(false);
        return true;
    case WM_CLIENT_EVENT:
    {
        int nKind = in.GetUChar();
        Base::CString strSender = in.GetUTF8String();
        Base::CString strText = in.GetUTF8String();
        if (in.HasError() || m_state != S_LOGGED_ON)
            return false;
        OnClientSinkEvent(nKind, strSender, strText);
        return true;
    }
    case WM_CLIENT_COUNT:
    {
        int nA = in.GetInt();
        int nB = in.GetInt();
        if (in.HasError() || m_state != S_LOGGED_ON)
            return false;
        OnClientSinkEvent2(nA, nB);
        return true;
    }
    case WM_SESSION_TEXT:
        if (m_state != S_LOGGED_ON)
            return false;
        m_pInbox->OnMessageArrives(nullptr, nType, in);
        return true;
    default:
        return false;
    }
}

// Ends a join and reports why. The state is idle and both connection objects are gone before the
// callback, so nothing of the failed attempt is left if the callback starts another join.
void CNetClientBase::Fail(int nCode, const Base::CString& strText)
{
    BASE_TRACE(40, 3, "Wirra: join failed with code %d\n", nCode);
    m_pPeer.reset();
    m_pConnect.reset();
    m_state = S_IDLE;
    OnJoinSessionFailed(nCode, strText);
}

void CNetClientBase::EndSession(bool bLost)
{
    if (m_state == S_IDLE)
        return;
    // Set before the callback, so that a nested EndSession returns at once and the session is
    // reported over only once.
    m_state = S_IDLE;
    OnSessionTerminated(bLost);
}

void CNetClientBase::OnJoinSessionProgress(float, IOutbox*)
{
}

void CNetClientBase::OnSessionTerminated(bool)
{
    // The peer stays until the next join or the client's end: its outbox may still be held.
    if (m_pPeer)
        m_pPeer->End(ER_CLOSED);
}

// Ends a session or a join from the client's side. It sets the state directly instead of calling
// EndSession, so OnSessionTerminated is not called. The peer object is kept, closed, until the
// next connection or a failed join replaces or frees it.
void CNetClientBase::CloseSessionNow(bool bTellHost)
{
    if (m_pPeer && m_pPeer->IsOpen() && bTellHost)
    {
        IOutbox* pOut = m_pPeer->GetOutbox();
        pOut->PutUChar(WM_CLOSE);
        pOut->PutUChar(ER_CLOSED);
        pOut->Send();
    }
    if (m_pPeer)
        m_pPeer->End(ER_CLOSED);
    m_pConnect.reset();
    m_state = S_IDLE;
}

void CNetClientBase::OnDestroyNetClientBase(bool bTellHost, bool)
{
    CloseSessionNow(bTellHost);
}

} // namespace Wirra
