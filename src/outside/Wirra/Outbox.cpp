/*
 * Carries messages between outboxes and inboxes of one process through a single shared queue, and
 * keeps the module's clock, I/O context and connection limit. Send copies the written bytes into
 * the queue and then drains it, unless a drain is already running further up the stack. None of
 * this state is locked, so sending and delivering belong on one thread.
 */
#include "outside/Base/Assert.h"
#include "outside/Wirra/Peer.h"
#include "outside/Wirra/Wirra.h"

#include <chrono>
#include <deque>
#include <string>

namespace Wirra
{

namespace
{

// Takes every message and forgets it.
class CToiletOutbox final : public IOutbox
{
public:
    bool Send() override
    {
        Reset();
        return true;
    }
    bool SendTimed(int, int) override { return Send(); }
    void Destroy() override {}
};

// Both pointers are borrowed: the inbox must live until the message is delivered or the queue is
// cleared.
struct SPendingMessage
{
    IMachine* pFrom;
    IInbox* pInbox;
    std::string strBytes;
};

// Every message sent by a virtual outbox and not yet handed to its inbox, oldest first.
std::deque<SPendingMessage> s_aPending;
bool s_bDelivering = false;

void DeliverPending()
{
    // A Send from inside OnMessageArrives returns here; the outer loop delivers its message once
    // the current handler is done.
    if (s_bDelivering)
        return;
    s_bDelivering = true;
    while (!s_aPending.empty())
    {
        // Taken off the queue before the handler runs, because the handler may change the queue.
        // The stream below reads from this local copy.
        SPendingMessage message = std::move(s_aPending.front());
        s_aPending.pop_front();
        if (message.strBytes.empty())
            continue;
        // The first byte is the type, so a five-byte message gives a stream of four.
        Base::CInBuffer in(message.strBytes.data() + 1, int(message.strBytes.size() - 1));
        message.pInbox->OnMessageArrives(message.pFrom, uint8_t(message.strBytes[0]), in);
    }
    s_bDelivering = false;
}

class CVirtualOutbox final : public IOutbox
{
public:
    CVirtualOutbox(IMachine* pFrom, IInbox* pInbox) : m_pFrom(pFrom), m_pInbox(pInbox) {}

    bool Send() override
    {
        if (HasError() || GetWrittenSize() == 0)
        {
            Reset();
            return false;
        }
        s_aPending.push_back(
            SPendingMessage{m_pFrom, m_pInbox, std::string(GetFrontConst(), size_t(GetWrittenSize()))});
        // Emptied before delivery, so a handler that writes to this same outbox starts a fresh
        // message.
        Reset();
        DeliverPending();
        return true;
    }
    bool SendTimed(int, int) override { return Send(); }

    void Destroy() override
    {
        // Messages already sent still arrive; the inbox outlives its outboxes.
        delete this;
    }

private:
    IMachine* m_pFrom;
    IInbox* m_pInbox;
};

bool s_bUp = false;
int s_cMaxConnections = 64;

} // namespace

uint32_t GetClockMs()
{
    // The cast wraps about every 49.7 days, so compare times by their difference.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

asio::io_context& GetIoContext()
{
    static asio::io_context s_io;
    return s_io;
}

void PollIoContext()
{
    asio::io_context& io = GetIoContext();
    // A context that ran out of work counts as stopped, and poll would return at once without the
    // restart.
    io.restart();
    io.poll();
}

int GetMaxConnections()
{
    return s_cMaxConnections;
}

IOutbox* IOutbox::GetTheToilet()
{
    static CToiletOutbox s_toilet;
    return &s_toilet;
}

IOutbox* CreateVirtualOutbox(IMachine* pFrom, IInbox* pInbox)
{
    BASE_ASSERT(pInbox != nullptr);
    if (pInbox == nullptr)
        return IOutbox::GetTheToilet();
    return new CVirtualOutbox(pFrom, pInbox);
}

void InitWirraModule(int cMaxConnections)
{
    BASE_ASSERT(cMaxConnections > 0);
    s_cMaxConnections = cMaxConnections > 0 ? cMaxConnections : 1;
    s_bUp = true;
}

void DeInitWirraModule()
{
    // Messages still waiting are dropped, not delivered.
    s_aPending.clear();
    s_bUp = false;
}

bool IsWirraModuleUp()
{
    return s_bUp;
}

} // namespace Wirra
