// The host's end of the sessions: listens on one address, logs clients on and carries their
// messages. Everything happens inside Update, on the caller's thread; no call blocks.
//
//   Wirra::CNetHost host(&sink, settings);
//   host.Listen();          // settings.nPort 0 takes a free port: host.GetPort()
//   host.Update();          // every frame: logons, messages, ends, each to the sink
#pragma once

#include "base/CString.h"
#include "outside/Wirra/Wirra.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Base
{
class CInStream;
}

namespace Wirra
{

class CPeer;
class CHostConnection;

// The fields of a logon message after its type byte; the record points into the message.
struct SLogon
{
    std::string strVersion;
    Base::CString strName;
    Base::CString strPassword; // never traced or shown
    const char* pRecord = nullptr;
    int cbRecord = 0;
};
// False when the fields cannot be read or the record's length is not what is left.
bool ReadLogon(Base::CInStream& in, SLogon& logon);

// What a connection ended with, as the host's sink hears it.
enum DROP_REASON
{
    DR_LEFT,          // closed by the client or by the host
    DR_LOST,          // the connection broke
    DR_SILENT,        // nothing heard for the silence limit
    DR_BAD_DATA,      // a frame or a library message that cannot be read
    DR_SEND_OVERFLOW, // the client stopped reading
};

class INetHostSink
{
public:
    // A logon; c_nLogonAccepted takes the connection in, an ERROR_CODE refuses it.
    // strSessionText goes to the client with the acceptance.
    virtual int OnLogon(IConnection* pConnection, const Base::CString& strName, Base::CInStream& logonRecord,
                        Base::CString& strSessionText) = 0;
    // The acceptance went out: the connection's messages may follow it now.
    virtual void OnLoggedOn(IConnection* /*pConnection*/, const Base::CString& /*strName*/,
                            Base::CInStream& /*logonRecord*/)
    {
    }
    // A message of type 20 or above, or a session text, from a connection that is logged on.
    virtual void OnConnectionMessage(IConnection* pConnection, int nType, Base::CInStream& in) = 0;
    // A logged-on connection ended; it stays valid (and gone) as long as the host.
    virtual void OnConnectionEnded(IConnection* pConnection, DROP_REASON reason) = 0;

protected:
    ~INetHostSink() = default;
};

struct SNetHostSettings
{
    // Loopback unless the host program is told another address.
    std::string strAddress = "127.0.0.1";
    int nPort = 0;
    // The protocol version the clients must log on with.
    std::string strProtocolVersion;
    uint32_t msSilence = 15000;
    uint32_t msPingInterval = 1000;
};

class CNetHost
{
public:
    CNetHost(INetHostSink* pSink, const SNetHostSettings& settings);
    ~CNetHost();

    // False with the reason in strError when the address cannot be listened on.
    bool Listen(std::string& strError);
    int GetPort() const { return m_nPort; }
    void Update();
    // Sleeps until a connection or the listener has something to read (or room for what waits to
    // be sent), or msMax has passed.
    void Wait(uint32_t msMax);
    // The connection's own silence limit in place of the settings' (0: the settings' again).
    void SetSilenceLimit(IConnection* pConnection, uint32_t msSilence);
    // Tells every client of the shutdown and closes them.
    void Shutdown(bool bRestarting);
    int CountOpenConnections() const;

private:
    void Accept(uint32_t msNow);
    void UpdateConnection(CHostConnection& connection, uint32_t msNow);
    bool HandleOwnMessage(CHostConnection& connection, int nType, Base::CInStream& in);
    void Refuse(CHostConnection& connection, int nCode, const Base::CString& strText = Base::CString());

    struct SListener;
    INetHostSink* m_pSink;
    SNetHostSettings m_settings;
    std::unique_ptr<SListener> m_pListener;
    int m_nPort = 0;
    std::vector<std::unique_ptr<CHostConnection>> m_aConnections;
};

} // namespace Wirra
