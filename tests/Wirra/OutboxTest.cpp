/*
 * Checks the in-process outbox, which hands each sent message to an inbox without a network. A
 * message is a type byte followed by its fields, and Send ends it and has it delivered before the
 * outermost Send returns, so the tests compare a shared log straight afterwards. The shared outbox
 * that discards everything and the refusal of an empty message are covered too.
 */
#include "outside/Wirra/Wirra.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Records "<name>:<type>:<int field>" for every message; may send one reply per message.
class CRecordingInbox final : public Wirra::IInbox
{
public:
    CRecordingInbox(std::string strName, std::vector<std::string>& aLog)
        : m_strName(std::move(strName)), m_aLog(aLog)
    {
    }

    bool OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in) override
    {
        int n = in.GetInt();
        m_aLog.push_back(m_strName + ":" + std::to_string(nType) + ":" + std::to_string(n));
        // The limit ends the exchange: a message with 0 to 2 is answered one higher, and 3 gets no
        // answer.
        if (m_pReplyTo && n < 3)
        {
            m_pReplyTo->PutUChar(unsigned(nType));
            m_pReplyTo->PutInt(n + 1);
            m_pReplyTo->Send();
            m_aLog.push_back(m_strName + " replied");
        }
        // The stream's error flag tells a field that was read from one that was cut short.
        return !in.HasError();
    }

    Wirra::IOutbox* m_pReplyTo = nullptr;

private:
    std::string m_strName;
    std::vector<std::string>& m_aLog;
};

// Returns void because ASSERT_EQ needs it; a failed assertion leaves this helper only, and the
// calling test runs on.
void SendInt(Wirra::IOutbox* pOut, int nType, int n)
{
    ASSERT_EQ(pOut->Peek(), pOut->GetFront()) << "a message begins on an empty outbox";
    pOut->PutUChar(unsigned(nType));
    pOut->PutInt(n);
    EXPECT_TRUE(pOut->Send());
}

} // namespace

TEST(OutboxTest, MessagesArriveInOrderWithTheirFields)
{
    std::vector<std::string> aLog;
    CRecordingInbox inbox("a", aLog);
    Wirra::IOutbox* pOut = Wirra::CreateVirtualOutbox(nullptr, &inbox);
    SendInt(pOut, 34, 7);
    SendInt(pOut, 40, -2);
    pOut->Destroy();
    EXPECT_EQ(aLog, (std::vector<std::string>{"a:34:7", "a:40:-2"}));
}

// A reply sent while a message is handled waits until that handling is over.
TEST(OutboxTest, RepliesWaitForTheMessageInHand)
{
    std::vector<std::string> aLog;
    CRecordingInbox server("server", aLog);
    CRecordingInbox client("client", aLog);
    Wirra::IOutbox* pToServer = Wirra::CreateVirtualOutbox(nullptr, &server);
    Wirra::IOutbox* pToClient = Wirra::CreateVirtualOutbox(nullptr, &client);
    server.m_pReplyTo = pToClient;
    client.m_pReplyTo = pToServer;
    SendInt(pToServer, 50, 0);
    // Each "replied" entry stands before the other side's entry, which shows that the reply was
    // queued and not delivered from inside Send. Nested delivery would log "client:50:1" before
    // the first "server replied".
    EXPECT_EQ(aLog,
              (std::vector<std::string>{"server:50:0", "server replied", "client:50:1", "client replied",
                                        "server:50:2", "server replied", "client:50:3"}));
    pToServer->Destroy();
    pToClient->Destroy();
}

TEST(OutboxTest, TheToiletTakesEverythingAndDeliversNothing)
{
    Wirra::IOutbox* pToilet = Wirra::IOutbox::GetTheToilet();
    EXPECT_EQ(pToilet, Wirra::IOutbox::GetTheToilet());
    SendInt(pToilet, 34, 1);
    SendInt(pToilet, 35, 2); // empty again after each send
    pToilet->Destroy();      // the shared outbox stays
    SendInt(Wirra::IOutbox::GetTheToilet(), 34, 3);
}

TEST(OutboxTest, AnEmptyMessageIsRefused)
{
    std::vector<std::string> aLog;
    CRecordingInbox inbox("a", aLog);
    Wirra::IOutbox* pOut = Wirra::CreateVirtualOutbox(nullptr, &inbox);
    // Nothing was put, not even a type byte, so Send has no message to deliver and returns false.
    EXPECT_FALSE(pOut->Send());
    EXPECT_TRUE(aLog.empty());
    pOut->Destroy();
}
