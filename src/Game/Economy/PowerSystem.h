// CPowerSystem: the power of one asset network. It keeps its consumers in the order they were
// attached and powers each that may be powered; a consumer that may not (an EMP blackout) stays
// unpowered until it is set on again.
//
// Stand-in: the power plants and the balance of supply and demand (Economy II) decide which
// consumers get power; until then every consumer that may be powered is.
#pragma once

#include "Game/Economy/PowerConsumer.h"
#include "base/List.h"

namespace Game
{

class CPowerSystem
{
public:
    explicit CPowerSystem(const Base::CString& strName) : m_strName(strName) {}
    CPowerSystem(const CPowerSystem&) = delete;
    CPowerSystem& operator=(const CPowerSystem&) = delete;
    ~CPowerSystem();

    const Base::CString& GetName() const { return m_strName; }
    // Joins the consumer and powers it when it may be powered.
    void Attach(CPowerConsumer* pConsumer);
    // A powered consumer is turned off first.
    void Detach(CPowerConsumer* pConsumer);
    // Off: turned off now. On: turned on when it may be powered.
    void SetPowered(CPowerConsumer* pConsumer, bool bOn);
    const Base::TList<CPowerConsumer>& GetConsumers() const { return m_aConsumers; }

    // The most the plants give, what the consumers ask for, what is taken from team mates and
    // what is offered to them. Stand-in: the power plants (Economy II) compute them; until then
    // they stay as set.
    int GetPowerMax() const { return m_nPowerMax; }
    int GetPowerRequested() const { return m_nPowerRequested; }
    int GetPowerLeeched() const { return m_nPowerLeeched; }
    int GetPowerShared() const { return m_nPowerShared; }
    void SetPowerFigures(int nMax, int nRequested, int nLeeched, int nShared)
    {
        m_nPowerMax = nMax;
        m_nPowerRequested = nRequested;
        m_nPowerLeeched = nLeeched;
        m_nPowerShared = nShared;
    }

private:
    void TurnOn(CPowerConsumer* pConsumer);
    void TurnOff(CPowerConsumer* pConsumer);

    Base::CString m_strName;
    Base::TList<CPowerConsumer> m_aConsumers;
    int m_nPowerMax = 0;
    int m_nPowerRequested = 0;
    int m_nPowerLeeched = 0;
    int m_nPowerShared = 0;
};

} // namespace Game
