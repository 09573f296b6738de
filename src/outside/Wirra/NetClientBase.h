// The client's end of a session with a host over TCP: connects, logs on and then carries the
// messages both ways. Everything happens inside Update, on the caller's thread; no call blocks.
//
//   class CMyClient : public Wirra::CNetClientBase { ... overrides ... };
//   client.JoinSession(params, record.data(), record.size());
//   client.Update();   // every frame: progress, joined or failed, then the host's messages
#pragma once

#include "base/CString.h"
#include "outside/Wirra/Wirra.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Wirra
{

class CPeer;

struct SJoinSessionParams
{
    Base::CString strPlayerName;
    // Sent in the logon only; never traced or shown.
    Base::CString strPassword;
    std::string strAddress = "127.0.0.1";
    int nPort = 0;
    // A connect or a logon unanswered this long fails with EC_NO_RESPONSE.
    uint32_t msNoResponse = 5000;
    // A session that hears nothing from the host this long is lost.
    uint32_t msSilence = 15000;
};

class CNetClientBase
{
public:
    // pInbox takes the host's messages of types 20 and above.
    explicit CNetClientBase(IInbox* pInbox);
    virtual ~CNetClientBase();

    // Starts connecting; false (with OnJoinSessionFailed) when the address cannot be used.
    bool JoinSession(const SJoinSessionParams& params, const void* pLogonRecord, int cbLogonRecord);
    // Polls the connection: the outcome of a join, then each message that is whole.
    void Update();
    bool IsConnected() const;
    bool IsLoggedOn() const { return m_state == S_LOGGED_ON; }
    // Connecting, logging on or logged on.
    bool IsJoining() const { return m_state != S_IDLE; }
    // What a caller that sleeps between updates waits on, so that the host's next message wakes
    // it: the connection's descriptor once connected (-1 before, or when it is gone), with bWrite
    // set while a message waits for room to be sent. Update may change it: ask again after each.
    int GetWakeDescriptor(bool& bWrite) const;
    // Ends the session at once; bTellHost sends the close message first.
    void CloseSessionNow(bool bTellHost);
    // The derived client goes: the session ends without a callback.
    void OnDestroyNetClientBase(bool bTellHost, bool bQuiet);

    // The outcome of a join and the session's events.
    virtual void OnJoinSessionProgress(float fProgress, IOutbox* pOutbox);
    virtual void OnSessionJoined(const Base::CString& /*strSessionText*/) {}
    virtual void OnJoinSessionFailed(int /*nCode*/, const Base::CString& /*strText*/) {}
    // The session is over; bLost when the connection broke rather than being closed.
    virtual void OnSessionTerminated(bool bLost);
    virtual void OnKickedByAdmin() {}
    virtual void OnServerShutdown(bool /*bRestarting*/) {}
    // The host's events for the client's own sink (messages 10 and 11).
    virtual void OnClientSinkEvent(int /*nKind*/, const Base::CString& /*strSender*/, const Base::CString& /*strText*/)
    {
    }
    virtual void OnClientSinkEvent2(int /*nA*/, int /*nB*/) {}
    // The host sent what cannot be read; true keeps the session.
    virtual bool OnBadData() { return false; }
    virtual const char* GetProtocolVersion() const = 0;

private:
    enum STATE
    {
        S_IDLE,
        S_CONNECTING,
        S_LOGGING_ON,
        S_LOGGED_ON,
    };
    struct SConnect;

    void OnSocketConnected();
    void Fail(int nCode, const Base::CString& strText);
    void EndSession(bool bLost);
    bool HandleOwnMessage(int nType, Base::CInStream& in);
    void DeliverMessages();

    IInbox* m_pInbox;
    STATE m_state = S_IDLE;
    SJoinSessionParams m_params;
    std::string m_strLogonRecord;
    std::shared_ptr<SConnect> m_pConnect;
    std::unique_ptr<CPeer> m_pPeer;
    uint32_t m_msStarted = 0;
    uint32_t m_msPing = 0;
};

} // namespace Wirra
