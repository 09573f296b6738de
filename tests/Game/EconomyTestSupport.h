// Test doubles of the economy: a power consumer with set needs that records what it heard.
#pragma once

#include "Game/Economy/PowerConsumer.h"

#include <string>
#include <vector>

namespace GameTest
{

// Stands in for a real building: requirement and priority are fixed at construction, and each
// power switch is logged as "+name" or "-name". Consumers given the same log show the order in
// which they were switched.
class CTestConsumer : public Game::CPowerConsumer
{
public:
    CTestConsumer(const char* pszName, int nRequirement, int nPriority, std::vector<std::string>* pLog = nullptr)
        : m_strName(pszName), m_nRequirement(nRequirement), m_nPriority(nPriority), m_pLog(pLog)
    {
    }
    Base::CString GetPowerConsumerName() const override
    {
        // Widens byte by byte, so names must be plain ASCII.
        return Base::CString(std::u16string(m_strName.begin(), m_strName.end()).c_str());
    }
    int GetPowerRequirement() const override { return m_nRequirement; }
    int GetPowerPriority() const override { return m_nPriority; }
    bool CanBePowered() const override { return m_bCanBePowered; }
    void OnTurnOnPower() override
    {
        if (m_pLog)
            m_pLog->push_back("+" + m_strName);
    }
    void OnTurnOffPower() override
    {
        if (m_pLog)
            m_pLog->push_back("-" + m_strName);
    }

    // Public so that a test can change the answer of CanBePowered at any time.
    bool m_bCanBePowered = true;

private:
    std::string m_strName;
    int m_nRequirement;
    int m_nPriority;
    // Not owned and may be null, which turns logging off. Otherwise it must outlive the calls.
    std::vector<std::string>* m_pLog;
};

} // namespace GameTest
