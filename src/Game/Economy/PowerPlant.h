// IPowerPlant and IGenerator: the buildings that make power. A plant adds its output to the power
// of its asset network while it is powered itself, carries that contribution along when it moves
// to another network, and takes it back when it loses power. Windmills (97) and Power Plants (98)
// give the balance "PowerOutput" of their section; a Generator (99) gives 3 x its base value (32)
// while it is powered.
//
//   IPowerPlant* pPlant = IPowerPlant::Create(SCreateParams(MO_POWER_PLANT, ti, pPlayer));
#pragma once

#include "Game/Structures/Building.h"

namespace Game
{

constexpr int c_nGeneratorBaseValue = 32;

// One line of a plant's mouse-over: label, value and explanation.
struct SPowerPlantLine
{
    Base::CString strLabel;
    Base::CString strValue;
    Base::CString strDescription;
};

class IPowerPlant : public CBuilding
{
public:
    // A plant of the record's type (26 .. 99), placed.
    static IPowerPlant* Create(const SCreateParams& params);

    virtual int GetPowerOutput() const;
    // The network that holds this plant's output, or null.
    CAssetNetwork* GetAssetNetworkPowering() const { return m_pAssetNetworkPowering; }
    // The load and share or leech lines; none while the plant is unpowered.
    void GetPowerLines(Base::TStack<SPowerPlantLine>& aLines) const;

    void SetAssetNetwork(CAssetNetwork* pNetwork) override;
    void OnPowerOn() override;
    void OnPowerOff() override;
    void Destroy() override;

protected:
    IPowerPlant() = default;
    ~IPowerPlant() override = default;

private:
    void StartPowering();
    void StopPowering();

    CAssetNetwork* m_pAssetNetworkPowering = nullptr;
    int m_nContribution = 0;
};

class IGenerator final : public IPowerPlant
{
public:
    static IGenerator* Create(const SCreateParams& params, int nBaseValue);
    int GetPowerOutput() const override { return IsPowered() ? 3 * m_nBaseValue : 0; }

private:
    IGenerator() = default;
    ~IGenerator() override = default;

    int m_nBaseValue = c_nGeneratorBaseValue;
};

} // namespace Game
