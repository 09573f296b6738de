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

private:
    void TurnOn(CPowerConsumer* pConsumer);
    void TurnOff(CPowerConsumer* pConsumer);

    Base::CString m_strName;
    Base::TList<CPowerConsumer> m_aConsumers;
};

} // namespace Game
