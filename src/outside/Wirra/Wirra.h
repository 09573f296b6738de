// The network library, as far as a game in one process needs it: the module's start and stop,
// inboxes, and outboxes that carry typed messages in order.
//
//   Wirra::InitWirraModule(64);
//   Wirra::IOutbox* pOut = Wirra::CreateVirtualOutbox(nullptr, &serverInbox);
//   BASE_ASSERT(pOut->Peek() == pOut->GetFront());   // a message begins on an empty outbox
//   pOut->PutUChar(34); pOut->PutInt(tick); crc.Save(*pOut);
//   pOut->Send();                                      // reaches serverInbox, after earlier ones
//   pOut->Destroy();
//   Wirra::DeInitWirraModule();
//
// A message is its type byte and its fields. Types below c_nFirstUserMessage belong to the
// library. Messages sent while others are being delivered wait their turn, so an inbox never sees
// a message inside the handling of another and every outbox delivers in the order sent.
//
// Between processes the messages travel over TCP (CNetClientBase to CNetHost), framed as a
// 32-bit little-endian length and then that many bytes: the type byte and the fields (Frame.h).
// They arrive in the order sent, one OnMessageArrives each, once all their bytes are in. The
// library's own messages (types below 20, fields in the stream layer's forms):
//
//   1 logon         ANSI protocol version, UTF-8 name, UTF-8 password, int32 length, logon record
//   2 logon result  byte code (LOGON_ACCEPTED or an ERROR_CODE), UTF-8 session text
//   4 ping          uint32 the sender's clock in milliseconds
//   5 ping reply    the ping's uint32 echoed: the host's latency of the connection
//   6 kick          nothing: the admin disconnects the client
//   7 shutdown      bool restarting
//   9 close         byte END_REASON: the sender ends the session
//  10 client event  byte kind, UTF-8 sender, UTF-8 text: an event for the client's sink
//  11 client count  int32 a, int32 b: two figures for the client's sink (a progress, say)
//  14 session text  UTF-8 text: a chat line of the session, handed on as a message of its own
//                   (to the host's sink, or to the client's inbox)
//
// Before the logon result nothing else passes; any other message below 20 is bad data.
#pragma once

#include "base/Stream.h"

namespace Wirra
{

constexpr int c_nFirstUserMessage = 20;

enum WIRRA_MESSAGE : int
{
    WM_LOGON = 1,
    WM_LOGON_RESULT = 2,
    WM_PING = 4,
    WM_PING_REPLY = 5,
    WM_KICK = 6,
    WM_SHUTDOWN = 7,
    WM_CLOSE = 9,
    WM_CLIENT_EVENT = 10,
    WM_CLIENT_COUNT = 11,
    WM_SESSION_TEXT = 14,
};

// Why a session could not be joined.
enum ERROR_CODE : int
{
    EC_VERSION_MISMATCH = 0,
    EC_FULL = 1,
    EC_NAME_REJECTED = 2,
    EC_NAME_IN_USE = 3,
    EC_OTHER = 4,
    EC_NO_RESPONSE = 5,
    EC_NO_GAME_SERVER = 6,
    EC_SILENT = 7,
};
constexpr int c_nLogonAccepted = 255;

// The other end of a message: a machine of the session. Null for a local, in-process sender.
class IMachine
{
public:
    virtual bool IsServer() const = 0;

protected:
    ~IMachine() = default;
};

class IInbox
{
public:
    // One message: its sender, its type byte and a stream over its fields. True when handled.
    virtual bool OnMessageArrives(IMachine* pFrom, int nType, Base::CInStream& in) = 0;

protected:
    ~IInbox() = default;
};

class IOutbox : public Base::COutBufferBase
{
public:
    IOutbox() : COutBufferBase(256) {}
    // Ends the message written since the last send and sends it; false when it was refused.
    virtual bool Send() = 0;
    // The same, as a timed message (the server's ping rides on it).
    virtual bool SendTimed(int msTimeout, int nPriority) = 0;
    virtual void Destroy() = 0;

    // A shared outbox that takes every message and discards it; never destroyed.
    static IOutbox* GetTheToilet();
};

// One client's session at a host: the machine its messages come from, its outbox, its latency and
// its end. The host program owns it; Close ends the session, after which the outbox discards.
class IConnection : public IMachine
{
public:
    virtual IOutbox* GetOutbox() = 0;
    virtual int GetLatencyMs() const = 0;
    virtual bool IsGone() const = 0;
    virtual void Close() = 0;

protected:
    ~IConnection() = default;
};

// An outbox whose messages reach pInbox, in order, as coming from pFrom.
IOutbox* CreateVirtualOutbox(IMachine* pFrom, IInbox* pInbox);

// cMaxConnections: the most sessions the host will run at once.
void InitWirraModule(int cMaxConnections);
void DeInitWirraModule();
bool IsWirraModuleUp();

} // namespace Wirra
