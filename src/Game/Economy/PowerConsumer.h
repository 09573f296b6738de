// CPowerConsumer: the power part of every building. A power system (one per asset network)
// attaches its consumers and turns each on and off; the consumer answers its name, needs and
// whether it may be powered now, and hears of every change.
//
//   pNetwork->GetPowerSystem().Attach(pBuilding);     // powered at once when it may be
#pragma once

#include "base/CString.h"

namespace Game
{

class CPowerSystem;

class CPowerConsumer
{
public:
    // "%s at %s": the consumer's name and its place.
    virtual Base::CString GetPowerConsumerName() const = 0;
    virtual int GetPowerRequirement() const = 0;
    virtual int GetPowerPriority() const = 0;
    virtual bool CanBePowered() const = 0;
    virtual void OnTurnOnPower() = 0;
    virtual void OnTurnOffPower() = 0;

    bool IsAttachedToPowerSystem() const { return m_pPowerSystem != nullptr; }
    CPowerSystem* GetPowerSystem() const { return m_pPowerSystem; }
    bool IsPowered() const { return m_bPowered; }

protected:
    ~CPowerConsumer() = default;

private:
    friend class CPowerSystem;
    CPowerSystem* m_pPowerSystem = nullptr;
    bool m_bPowered = false;
};

} // namespace Game
