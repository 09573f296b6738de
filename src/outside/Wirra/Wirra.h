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
#pragma once

#include "base/Stream.h"

namespace Wirra
{

constexpr int c_nFirstUserMessage = 20;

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
