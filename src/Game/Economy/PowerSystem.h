// CPowerSystem: power produced and given to consumers by priority. Every asset network owns one,
// fed by its plants; every pipe network one per team, the team pool, fed by the surpluses of the
// team's asset networks. Powered and waiting consumers sit in two heaps that both keep the highest
// priority value on top: a shortage unpowers the top powered consumer first, new power goes to the
// top waiter when its requirement fits (else nobody further down is tried). The outcome depends on
// the history of additions and removals, not on priority alone.
//
//   CPowerSystem power;  power.SetName(u"PWR SYS on AssetNetwork(1)");
//   power.AddPowerMax(20);  power.AddPowerConsumer(pBuilding);
//
// Invariants after every operation: power avail >= 0, and it equals max - requested whenever that
// is not negative; a consumer is in at most one heap of a system.
#pragma once

#include "Game/Economy/PowerConsumer.h"

#include <vector>

namespace Game
{

// Told of every change of the system it is set on (the asset network of its own system).
class CPowerSystemSink
{
public:
    virtual void OnPowerConsumerPowered(CPowerConsumer* pConsumer) = 0;
    // bMoved: the consumer went to the waiting heap for lack of power.
    virtual void OnPowerConsumerUnpowered(CPowerConsumer* pConsumer, bool bMoved) = 0;
    virtual void OnPowerChanged() = 0;

protected:
    ~CPowerSystemSink() = default;
};

// An array-backed binary heap of consumers by power priority, sifting exactly one way so that
// consumers of equal priority come out in the same order everywhere.
class CPowerConsumerHeap
{
public:
    // bChecked: the comparison asserts the priority range of its first operand.
    explicit CPowerConsumerHeap(bool bChecked) : m_bChecked(bChecked) {}
    int Count() const { return int(m_aItems.size()); }
    bool IsEmpty() const { return m_aItems.empty(); }
    CPowerConsumer* Top() const { return m_aItems.empty() ? nullptr : m_aItems[0]; }
    CPowerConsumer* operator[](int i) const { return m_aItems[size_t(i)]; }
    void Insert(CPowerConsumer* pConsumer);
    CPowerConsumer* Pop();
    // Index from the front, -1 when absent.
    int Find(const CPowerConsumer* pConsumer) const;
    bool Remove(CPowerConsumer* pConsumer);

private:
    bool RanksAbove(const CPowerConsumer* p1, const CPowerConsumer* p2) const;
    // Both answer whether the item moved.
    bool SiftUp(int i);
    void SiftDown(int i);
    void Grow();

    bool m_bChecked;
    std::vector<CPowerConsumer*> m_aItems;
};

class CPowerSystem
{
public:
    CPowerSystem() = default;
    explicit CPowerSystem(const Base::CString& strName) : m_strName(strName) {}
    CPowerSystem(const CPowerSystem&) = delete;
    CPowerSystem& operator=(const CPowerSystem&) = delete;
    // Asserts that the system is empty (its owner checks the same before).
    ~CPowerSystem();

    const Base::CString& GetName() const { return m_strName; }
    void SetName(const Base::CString& strName) { m_strName = strName; }
    void SetSink(CPowerSystemSink* pSink) { m_pSink = pSink; }

    int GetPowerMax() const { return m_powerMax; }
    int GetPowerAvail() const { return m_powerAvail; }
    int GetPowerRequested() const { return m_powerRequested; }
    const CPowerConsumerHeap& GetPoweredConsumers() const { return m_aPowerConsumers; }
    const CPowerConsumerHeap& GetWaitingConsumers() const { return m_aPowerWaitinglist; }
    bool IsEmpty() const;
    // The asserts of an empty system.
    void CheckEmpty() const;

    // Production changes; each rebalances.
    void AddPowerMax(int n);
    void RemovePowerMax(int n);
    // The consumer waits (or, needing nothing, is powered at once when it may be).
    void AddPowerConsumer(CPowerConsumer* pConsumer);
    // Out of the system from any state; a powered consumer's power goes to the waiters.
    void RemovePowerConsumer(CPowerConsumer* pConsumer);
    void Rebalance();

private:
    void PowerTopWaiters();
    void UnpowerWhileShort();
    void CheckInvariants() const;

    int m_powerMax = 0;
    int m_powerAvail = 0;
    int m_powerRequested = 0;
    CPowerConsumerHeap m_aPowerConsumers{false};
    CPowerConsumerHeap m_aPowerWaitinglist{true};
    CPowerSystemSink* m_pSink = nullptr;
    Base::CString m_strName;
};

} // namespace Game
