#include "Game/Economy/PowerSystem.h"

#include "outside/Base/Assert.h"

namespace Game
{

CPowerSystem::~CPowerSystem()
{
    for (int i = 0; i < m_aConsumers.Count(); ++i)
    {
        m_aConsumers[i]->m_pPowerSystem = nullptr;
        m_aConsumers[i]->m_bPowered = false;
    }
}

void CPowerSystem::Attach(CPowerConsumer* pConsumer)
{
    BASE_ASSERT_TEXT(!pConsumer->m_pPowerSystem, "!pConsumer->m_pPowerSystem");
    if (pConsumer->m_pPowerSystem)
        return;
    pConsumer->m_pPowerSystem = this;
    pConsumer->m_bPowered = false;
    m_aConsumers.Add(pConsumer);
    if (pConsumer->CanBePowered())
        TurnOn(pConsumer);
}

void CPowerSystem::Detach(CPowerConsumer* pConsumer)
{
    if (pConsumer->m_pPowerSystem != this)
        return;
    if (pConsumer->m_bPowered)
        TurnOff(pConsumer);
    m_aConsumers.Remove(pConsumer);
    pConsumer->m_pPowerSystem = nullptr;
}

void CPowerSystem::SetPowered(CPowerConsumer* pConsumer, bool bOn)
{
    if (pConsumer->m_pPowerSystem != this)
        return;
    if (!bOn && pConsumer->m_bPowered)
        TurnOff(pConsumer);
    else if (bOn && !pConsumer->m_bPowered && pConsumer->CanBePowered())
        TurnOn(pConsumer);
}

void CPowerSystem::TurnOn(CPowerConsumer* pConsumer)
{
    pConsumer->m_bPowered = true;
    pConsumer->OnTurnOnPower();
}

void CPowerSystem::TurnOff(CPowerConsumer* pConsumer)
{
    pConsumer->m_bPowered = false;
    pConsumer->OnTurnOffPower();
}

} // namespace Game
