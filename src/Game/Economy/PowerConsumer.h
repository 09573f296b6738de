// CPowerConsumer: the power part of every building. A consumer is outside a power system, waiting
// in it, or powered by it; it can wait in two systems at once (its asset network's and its
// team's pool on the pipe network) but is powered by one at most.
//
//   pNetwork->GetPowerSystem().AddPowerConsumer(pBuilding);   // waits, or is powered when it fits
#pragma once

#include "base/CString.h"

namespace Game
{

class CPipeNetwork;
class CPowerSystem;

class CPowerConsumer
{
public:
    // "%s at %s": the consumer's name and its place.
    virtual Base::CString GetPowerConsumerName() const = 0;
    virtual int GetPowerRequirement() const = 0;
    // 0 .. 9999; the higher is powered first and unpowered first.
    virtual int GetPowerPriority() const = 0;
    virtual bool CanBePowered() const { return true; }
    virtual void OnTurnOnPower() = 0;
    virtual void OnTurnOffPower() = 0;

    bool IsPowered() const { return m_pPowerSystem != nullptr; }
    CPowerSystem* GetPowerSystem() const { return m_pPowerSystem; }
    // Held by the waiting heap of at least one system.
    bool IsWaiting() const { return m_cWaits > 0; }
    int GetWaitCount() const { return m_cWaits; }
    bool IsAttachedToPowerSystem() const { return IsPowered() || IsWaiting(); }
    // The pipe network whose team pool holds the consumer, or null.
    CPipeNetwork* GetPowerConsumerContext() const { return m_pContext; }
    void SetPowerConsumerContext(CPipeNetwork* pContext) { m_pContext = pContext; }

protected:
    ~CPowerConsumer() = default;

private:
    friend class CPowerSystem;
    void SetPowered(CPowerSystem* pSystem);
    void SetUnpowered();
    void StepWaitCount(int nStep) { m_cWaits += nStep; }

    CPowerSystem* m_pPowerSystem = nullptr;
    int m_cWaits = 0;
    CPipeNetwork* m_pContext = nullptr;
};

} // namespace Game
