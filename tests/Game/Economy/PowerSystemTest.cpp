// Power systems: consumers powered by priority from two heaps, their history deciding ties.
#include "Game/Economy/PowerSystem.h"
#include "EconomyTestSupport.h"
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Game;
using GameTest::CTestConsumer;

namespace
{

// A sink that logs what the system told it.
class CLogSink final : public CPowerSystemSink
{
public:
    explicit CLogSink(std::vector<std::string>& aLog) : m_aLog(aLog) {}
    void OnPowerConsumerPowered(CPowerConsumer* p) override
    {
        m_aLog.push_back("sink+" + Narrow(p));
    }
    void OnPowerConsumerUnpowered(CPowerConsumer* p, bool bMoved) override
    {
        m_aLog.push_back("sink-" + Narrow(p) + (bMoved ? " moved" : ""));
    }
    void OnPowerChanged() override { ++cChanged; }
    int cChanged = 0;

private:
    static std::string Narrow(CPowerConsumer* p)
    {
        const Base::CString str = p->GetPowerConsumerName();
        return std::string(str.ToUTF8().c_str());
    }
    std::vector<std::string>& m_aLog;
};

class PowerSystemTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (auto& p : m_apConsumers)
            if (p->IsAttachedToPowerSystem())
                m_power.RemovePowerConsumer(p.get());
        m_power.RemovePowerMax(m_power.GetPowerMax());
        EXPECT_TRUE(m_power.IsEmpty());
    }
    CTestConsumer* Add(const char* pszName, int nRequirement, int nPriority)
    {
        m_apConsumers.push_back(std::make_unique<CTestConsumer>(pszName, nRequirement, nPriority, &m_aLog));
        m_power.AddPowerConsumer(m_apConsumers.back().get());
        return m_apConsumers.back().get();
    }
    std::string Powered() const
    {
        std::string str;
        for (const auto& p : m_apConsumers)
            if (p->IsPowered())
                str += p->GetPowerConsumerName().ToUTF8().c_str();
        return str;
    }
    // The consumers in the order they were powered, from the log.
    std::string PoweredOrder() const
    {
        std::string str;
        for (const std::string& s : m_aLog)
            if (s[0] == '+')
                str += s.substr(1);
        return str;
    }

    GameTest::CAssertRecorder m_asserts;
    std::vector<std::string> m_aLog;
    CPowerSystem m_power{Base::CString(u"PWR SYS on AssetNetwork(1)")};
    std::vector<std::unique_ptr<CTestConsumer>> m_apConsumers;
};

TEST_F(PowerSystemTest, AShortageUnpowersTheHighestPriorityFirstAndReturningPowerGoesToTheTopWaiter)
{
    m_power.AddPowerMax(20);
    Add("1", 10, 1);
    Add("2", 10, 2);
    Add("3", 10, 3);
    EXPECT_EQ(Powered(), "12");
    EXPECT_EQ(m_power.GetPowerRequested(), 30);
    m_power.RemovePowerMax(10);
    EXPECT_EQ(Powered(), "1");
    m_power.AddPowerMax(10);
    // History decides: 3 waited on top of 2.
    EXPECT_EQ(Powered(), "13");
    EXPECT_EQ(m_power.GetPowerAvail(), 0);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(PowerSystemTest, EqualPrioritiesArePoweredInTheOrderTheHeapGivesThem)
{
    for (const char* psz : {"A", "B", "C", "D"})
        Add(psz, 10, 5);
    EXPECT_EQ(Powered(), "");
    for (int i = 0; i < 4; ++i)
        m_power.AddPowerMax(10);
    EXPECT_EQ(PoweredOrder(), "ABDC");
}

TEST_F(PowerSystemTest, ATopWaiterTooBigBlocksTheSmallerOnesBelowIt)
{
    m_power.AddPowerMax(10);
    Add("big", 30, 9);
    Add("small", 5, 1);
    EXPECT_EQ(Powered(), "");
    EXPECT_EQ(m_power.GetPowerAvail(), 10);
    EXPECT_EQ(m_power.GetWaitingConsumers().Count(), 2);
    m_power.AddPowerMax(20);
    EXPECT_EQ(Powered(), "big");
    EXPECT_EQ(m_power.GetPowerAvail(), 0);
}

TEST_F(PowerSystemTest, EdgesOfSupplyAndDemand)
{
    std::vector<std::string> aSinkLog;
    CLogSink sink(aSinkLog);
    m_power.SetSink(&sink);
    // Exactly enough powers all with nothing left.
    m_power.AddPowerMax(20);
    CTestConsumer* pA = Add("A", 10, 2);
    Add("B", 10, 1);
    EXPECT_EQ(Powered(), "AB");
    EXPECT_EQ(m_power.GetPowerAvail(), 0);
    // A consumer needing nothing is powered at once and never waits.
    CTestConsumer* pFree = Add("F", 0, 7);
    EXPECT_TRUE(pFree->IsPowered());
    EXPECT_FALSE(pFree->IsWaiting());
    m_power.RemovePowerConsumer(pFree);
    EXPECT_FALSE(pFree->IsPowered());
    // A waiter that may not be powered when its turn comes leaves the system.
    CTestConsumer* pBlack = Add("X", 10, 3);
    pBlack->m_bCanBePowered = false;
    EXPECT_EQ(m_power.GetPowerRequested(), 30);
    m_power.AddPowerMax(10);
    EXPECT_FALSE(pBlack->IsAttachedToPowerSystem());
    EXPECT_EQ(m_power.GetPowerRequested(), 20);
    EXPECT_EQ(m_power.GetPowerAvail(), 10);
    // Removing a powered consumer gives its power to the waiters at once.
    m_power.RemovePowerMax(10);
    CTestConsumer* pC = Add("C", 15, 1);
    EXPECT_FALSE(pC->IsPowered());
    m_power.RemovePowerConsumer(pA);
    EXPECT_FALSE(pC->IsPowered()); // 10 free, 15 asked
    m_power.AddPowerMax(5);
    EXPECT_TRUE(pC->IsPowered());
    // A shortage moves the top powered consumer (B, the first of equal priority) to the waiters.
    m_power.RemovePowerMax(5);
    EXPECT_NE(std::find(aSinkLog.begin(), aSinkLog.end(), "sink-B moved"), aSinkLog.end());
    EXPECT_GT(sink.cChanged, 0);
    m_power.SetSink(nullptr);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

} // namespace
