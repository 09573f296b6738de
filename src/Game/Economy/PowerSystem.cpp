/*
 * Shares out a power total by moving consumers between a powered and a waiting heap. Changes in
 * production, and new consumers that need power, adjust the totals and then run Rebalance, which
 * first serves the top waiters and then unpowers consumers while the available power is negative.
 * Waiters stay counted in the requested power, so a move between the heaps changes only the
 * available power. Each consumer keeps a pointer to the system that powers it and a count of the
 * heaps it waits in, both stepped from here.
 */
#include "Game/Economy/PowerSystem.h"

#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;

} // namespace

// ---- CPowerConsumer ----

void CPowerConsumer::SetPowered(CPowerSystem* pSystem)
{
    BASE_ASSERT_TEXT(m_pPowerSystem == nullptr, "m_pPowerSystem == NULL");
    // Stored before the hook runs, so that IsPowered() is already true inside it; a generator's
    // output depends on that.
    m_pPowerSystem = pSystem;
    OnTurnOnPower();
}

void CPowerConsumer::SetUnpowered()
{
    BASE_ASSERT_TEXT(m_pPowerSystem, "m_pPowerSystem");
    // Cleared before the hook, which therefore sees an unpowered consumer.
    m_pPowerSystem = nullptr;
    OnTurnOffPower();
}

// ---- CPowerConsumerHeap ----

bool CPowerConsumerHeap::RanksAbove(const CPowerConsumer* p1, const CPowerConsumer* p2) const
{
    const int n1 = p1->GetPowerPriority();
    if (m_bChecked)
        BASE_ASSERT_TEXT(n1 < 10000 && n1 >= 0, "p1->GetPowerPriority() < 10000 && p1->GetPowerPriority() >= 0");
    // Strictly greater, so equal priorities rank above each other in neither direction. Both sifts
    // build their handling of ties on this.
    return n1 > p2->GetPowerPriority();
}

void CPowerConsumerHeap::Grow()
{
    // The capacity goes from 0 to 16, then 32, 64 and so on.
    if (m_aItems.size() == m_aItems.capacity())
        m_aItems.reserve(std::max<size_t>(16, 2 * m_aItems.capacity()));
}

bool CPowerConsumerHeap::SiftUp(int i)
{
    const int iStart = i;
    while (i > 0)
    {
        const int iParent = (i - 1) / 2;
        // An equal parent stops the climb, so a newcomer stays below earlier consumers of the same
        // priority on its path.
        if (!RanksAbove(m_aItems[size_t(i)], m_aItems[size_t(iParent)]))
            break;
        std::swap(m_aItems[size_t(i)], m_aItems[size_t(iParent)]);
        i = iParent;
    }
    return i != iStart;
}

void CPowerConsumerHeap::SiftDown(int i)
{
    const int c = Count();
    for (;;)
    {
        const int iLeft = 2 * i + 1;
        if (iLeft >= c)
            return;
        int iChild = iLeft;
        // The left child wins a tie. Together with the rule below this fixes the order of equals,
        // which is not the order of insertion: four equal consumers come out first, second,
        // fourth, third.
        if (iLeft + 1 < c && RanksAbove(m_aItems[size_t(iLeft + 1)], m_aItems[size_t(iLeft)]))
            iChild = iLeft + 1;
        // A child of equal priority moves up; the item goes on down.
        if (RanksAbove(m_aItems[size_t(i)], m_aItems[size_t(iChild)]))
            return;
        std::swap(m_aItems[size_t(i)], m_aItems[size_t(iChild)]);
        i = iChild;
    }
}

void CPowerConsumerHeap::Insert(CPowerConsumer* pConsumer)
{
    Grow();
    m_aItems.push_back(pConsumer);
    SiftUp(Count() - 1);
}

CPowerConsumer* CPowerConsumerHeap::Pop()
{
    if (m_aItems.empty())
        return nullptr;
    CPowerConsumer* pTop = m_aItems[0];
    // The last item fills the root and sinks. With a single item this is a self-assignment, and
    // the heap is empty after the next line.
    m_aItems[0] = m_aItems.back();
    m_aItems.pop_back();
    SiftDown(0);
    return pTop;
}

int CPowerConsumerHeap::Find(const CPowerConsumer* pConsumer) const
{
    // The heap order says nothing about where a given consumer sits, so the search goes through
    // the whole array.
    for (int i = 0; i < Count(); ++i)
        if (m_aItems[size_t(i)] == pConsumer)
            return i;
    return -1;
}

bool CPowerConsumerHeap::Remove(CPowerConsumer* pConsumer)
{
    const int i = Find(pConsumer);
    if (i < 0)
        return false;
    m_aItems[size_t(i)] = m_aItems.back();
    m_aItems.pop_back();
    // The last item may come from another branch, so it can be too high or too low for the gap. In
    // priorities 9, 3, 8, 2, 1, 7, removing the 2 puts 7 below 3, and it must rise. If the removed
    // item was itself the last, nothing needs moving.
    if (i < Count() && !SiftUp(i))
        SiftDown(i);
    return true;
}

// ---- CPowerSystem ----

CPowerSystem::~CPowerSystem()
{
    CheckEmpty();
}

bool CPowerSystem::IsEmpty() const
{
    return m_aPowerConsumers.IsEmpty() && m_aPowerWaitinglist.IsEmpty() && m_powerMax == 0 && m_powerAvail == 0 &&
           m_powerRequested == 0;
}

void CPowerSystem::CheckEmpty() const
{
    BASE_ASSERT_TEXT(m_aPowerConsumers.Count() == 0, "m_aPowerConsumers.Count() == 0");
    BASE_ASSERT_TEXT(m_aPowerWaitinglist.Count() == 0, "m_aPowerWaitinglist.Count() == 0");
    BASE_ASSERT_TEXT(m_powerMax == 0, "m_powerMax == 0");
    BASE_ASSERT_TEXT(m_powerAvail == 0, "m_powerAvail == 0");
    BASE_ASSERT_TEXT(m_powerRequested == 0, "m_powerRequested == 0");
}

void CPowerSystem::AddPowerMax(int n)
{
    m_powerMax += n;
    m_powerAvail += n;
    Rebalance();
}

void CPowerSystem::RemovePowerMax(int n)
{
    m_powerMax -= n;
    BASE_ASSERT_TEXT(m_powerMax >= 0, "m_powerMax >= 0");
    // This may go below zero for a moment; Rebalance unpowers consumers until the shortage is
    // covered.
    m_powerAvail -= n;
    Rebalance();
}

void CPowerSystem::AddPowerConsumer(CPowerConsumer* pConsumer)
{
    BASE_ASSERT_TEXT(!pConsumer->IsPowered(), "!pPowerConsumer->IsPowered()");
    // Even a consumer that fits at once goes through the waiting heap, so it cannot overtake a
    // waiter that ranks above it.
    if (pConsumer->GetPowerRequirement() > 0)
    {
        m_aPowerWaitinglist.Insert(pConsumer);
        pConsumer->StepWaitCount(1);
        m_powerRequested += pConsumer->GetPowerRequirement();
        Rebalance();
        return;
    }
    if (!pConsumer->CanBePowered())
        return;
    if (m_pSink)
        m_pSink->OnPowerConsumerPowered(pConsumer);
    pConsumer->SetPowered(this);
}

void CPowerSystem::RemovePowerConsumer(CPowerConsumer* pConsumer)
{
    // Read once, so the same figure leaves the requested power and returns to the available power.
    const int nRequirement = pConsumer->GetPowerRequirement();
    m_powerRequested -= nRequirement;
    if (pConsumer->IsPowered())
    {
        BASE_TRACE(c_nChannel, 3, u"Turning off power for %s in RemovePowerConsumer()\n",
                   pConsumer->GetPowerConsumerName().c_str());
        pConsumer->SetUnpowered();
        if (m_pSink)
            m_pSink->OnPowerConsumerUnpowered(pConsumer, false);
    }
    // A consumer that needs nothing was put in neither heap; both removals fail for it, and the
    // last branch accepts that.
    if (m_aPowerConsumers.Remove(pConsumer))
    {
        m_powerAvail += nRequirement;
        Rebalance();
    }
    else if (m_aPowerWaitinglist.Remove(pConsumer))
        pConsumer->StepWaitCount(-1);
    else if (nRequirement != 0)
    {
        BASE_TRACE(c_nChannel, 2, u"%s was not found in waitlist, so why call RemovePowerConsumer()?\n",
                   pConsumer->GetPowerConsumerName().c_str());
        BASE_ASSERT_TEXT(false, "b || pPowerConsumer->GetPowerRequirement() == 0");
    }
}

void CPowerSystem::PowerTopWaiters()
{
    while (m_powerAvail > 0 && !m_aPowerWaitinglist.IsEmpty())
    {
        CPowerConsumer* pConsumer = m_aPowerWaitinglist.Top();
        // A smaller waiter further down is not tried.
        if (pConsumer->GetPowerRequirement() > m_powerAvail)
            return;
        CPowerConsumer* pRemoved = m_aPowerWaitinglist.Pop();
        BASE_ASSERT_TEXT(pRemoved == pConsumer, "pPowerConsumerRemoved == pPowerConsumer");
        // Undoes only this heap's wait; a consumer also waiting in another system still counts as
        // waiting there.
        pConsumer->StepWaitCount(-1);
        if (pConsumer->CanBePowered())
        {
            m_aPowerConsumers.Insert(pConsumer);
            m_powerAvail -= pConsumer->GetPowerRequirement();
            if (m_pSink)
                m_pSink->OnPowerConsumerPowered(pConsumer);
            pConsumer->SetPowered(this);
        }
        else
            // It leaves the system; its owner adds it again once it may be powered.
            m_powerRequested -= pConsumer->GetPowerRequirement();
    }
}

void CPowerSystem::UnpowerWhileShort()
{
    while (m_powerAvail < 0)
    {
        CPowerConsumer* pConsumer = m_aPowerConsumers.Pop();
        BASE_ASSERT_TEXT(pConsumer, "pPowerConsumer");
        if (!pConsumer)
            return;
        BASE_ASSERT_TEXT(pConsumer->GetPowerRequirement() > 0, "pPowerConsumer->GetPowerRequirement() > 0");
        // It still wants its power, so the requested total stays as it is.
        m_aPowerWaitinglist.Insert(pConsumer);
        pConsumer->StepWaitCount(1);
        m_powerAvail += pConsumer->GetPowerRequirement();
        pConsumer->SetUnpowered();
        if (m_pSink)
            m_pSink->OnPowerConsumerUnpowered(pConsumer, true);
    }
}

// Take a maximum of 20 with A (needs 12, priority 5) and B (needs 8, priority 3) powered. Removing
// 10 makes the available power -10; A is popped first, which brings it to 2. B stays on, and A
// waits because 12 does not fit into 2.
void CPowerSystem::Rebalance()
{
    PowerTopWaiters();
    UnpowerWhileShort();
    if (m_pSink)
        m_pSink->OnPowerChanged();
    CheckInvariants();
}

void CPowerSystem::CheckInvariants() const
{
    if (m_powerAvail < 0)
        BASE_TRACE(c_nChannel, 1, u"m_powerAvail=%d\n", m_powerAvail);
    // When all requests fit into the maximum, nobody should be left waiting, so a maximum of 20
    // with 15 requested must leave 5. Beyond the maximum the equality cannot hold, as waiters are
    // requested but use nothing.
    if (m_powerMax - m_powerRequested >= 0 && m_powerMax - m_powerRequested != m_powerAvail)
        BASE_TRACE(c_nChannel, 1, u"m_powerMax=%d  m_powerRequested=%d  m_powerAvail=%d\n", m_powerMax,
                   m_powerRequested, m_powerAvail);
    BASE_ASSERT_TEXT(m_powerAvail >= 0, "m_powerAvail >= 0");
    BASE_ASSERT_TEXT(m_powerMax - m_powerRequested < 0 || m_powerMax - m_powerRequested == m_powerAvail,
                     "m_powerMax - m_powerRequested < 0 || m_powerMax - m_powerRequested == m_powerAvail");
}

} // namespace Game
