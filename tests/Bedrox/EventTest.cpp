// Waits on events of which one watches a socket: the wait ends for the socket's data and for the
// other events, whenever either comes, and no wake-up is lost between a check and the sleep.
#include "Bedrox/Event.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// The waits that must be ended by what the test does wait for ever: a lost wake-up hangs the test
// (and the runner's time limit fails it) rather than passing once a time-out ends the wait.
constexpr uint32_t c_msNeverReached = Bedrox::INFINITE;

class EventTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_afd), 0); }
    void TearDown() override
    {
        close(m_afd[0]);
        close(m_afd[1]);
    }
    void SendByte() { ASSERT_EQ(write(m_afd[1], "x", 1), 1); }
    void ReadByte()
    {
        char ch;
        ASSERT_EQ(read(m_afd[0], &ch, 1), 1);
    }
    // The plain event first, the socket's second.
    int Wait(uint32_t msTimeout)
    {
        Bedrox::CEvent* apEvents[] = {&m_plain, &m_socket};
        return Bedrox::WaitForAnyEvent(apEvents, 2, msTimeout);
    }

    int m_afd[2] = {-1, -1};
    Bedrox::CEvent m_plain{false};
    Bedrox::CEvent m_socket{true};
};

TEST_F(EventTest, ASocketsDataEndsTheWaitWhetherItCameBeforeOrDuringIt)
{
    m_socket.WatchDescriptor(m_afd[0], false);
    EXPECT_EQ(Wait(0), -1);
    // Data that came before the wait (after the owner's last read) is seen at once.
    SendByte();
    EXPECT_EQ(Wait(c_msNeverReached), 1);
    EXPECT_EQ(Wait(0), 1) << "the socket stays ready until it is read";
    ReadByte();
    EXPECT_EQ(Wait(1), -1);
    // Data sent while the wait sleeps wakes it.
    std::thread sender([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SendByte();
    });
    EXPECT_EQ(Wait(c_msNeverReached), 1);
    sender.join();
    ReadByte();
    // A socket with room to write ends a wait that asks for that at once.
    m_socket.WatchDescriptor(m_afd[0], true);
    EXPECT_EQ(Wait(c_msNeverReached), 1);
    // Not watched any more: only the time-out ends the wait.
    m_socket.WatchDescriptor(-1, false);
    SendByte();
    EXPECT_EQ(Wait(1), -1);
}

TEST_F(EventTest, AnEventSetDuringAWaitOnASocketEndsItAndIsTakenOnce)
{
    m_socket.WatchDescriptor(m_afd[0], false);
    for (int i = 0; i < 20; ++i) // a set at any moment: before the sleep or in it
    {
        std::thread setter([this, i] {
            std::this_thread::sleep_for(std::chrono::microseconds(i * 250));
            m_plain.Set();
        });
        EXPECT_EQ(Wait(c_msNeverReached), 0) << "round " << i;
        setter.join();
        EXPECT_FALSE(m_plain.IsSet()) << "an auto-reset event is taken by the wait that saw it";
    }
    // A wait on the socket's event alone, and one on a plain event alone, still work as before.
    SendByte();
    EXPECT_TRUE(m_socket.Wait(c_msNeverReached));
    m_plain.Set();
    EXPECT_TRUE(m_plain.Wait(0));
    EXPECT_FALSE(m_plain.Wait(1));
}

} // namespace
