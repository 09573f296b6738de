// IPowerPlant and IGenerator: the buildings that make power. A plant adds its output to the power
// of its asset network while it is powered itself, carries that contribution along when it moves
// to another network, and takes it back when it loses power. Windmills (97) and Power Plants (98)
// give the balance "PowerOutput" of their section; a Generator (99) gives 3 x its base value (32)
// while it is powered. A plant type whose balance lists research or units also researches and
// builds units (CPowerPlantWithResearch, a factory with the plant's producing part).
//
//   CBuilding* pPlant = IPowerPlant::Create(SCreateParams(MO_POWER_PLANT, ti, pPlayer));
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

// The producing part of a plant: the network that holds its output and the amount it added.
// Plain plants and plants with research share it.
class CPlantPowering
{
public:
    // The network that holds the plant's output, or null.
    CAssetNetwork* GetNetwork() const { return m_pNetwork; }
    // The plant got power: its network receives the output.
    void Start(CAssetNetwork* pNetwork, int nOutput);
    // The plant lost power: the output added is taken back.
    void Stop();
    // The plant moved: the output leaves the old network and joins the new one, counted once.
    void Move(CAssetNetwork* pNetwork, int nOutput);
    // The load and share or leech lines of a powered plant on its network.
    static void GetLines(const CBuilding& plant, Base::TStack<SPowerPlantLine>& aLines);

private:
    CAssetNetwork* m_pNetwork = nullptr;
    int m_nContribution = 0;
};

// The balance "PowerOutput" of the plant type: the POWER_PLANT section's for 98, else WINDMILL's.
int GetPlantOutput(MO_TYPE type);

class IPowerPlant : public CBuilding
{
public:
    // A plant of the record's type (26 .. 99), placed. A type whose balance lists research or
    // units is a plant with research, which is a factory too.
    static CBuilding* Create(const SCreateParams& params);

    virtual int GetPowerOutput() const;
    // The network that holds this plant's output, or null.
    CAssetNetwork* GetAssetNetworkPowering() const { return m_powering.GetNetwork(); }
    // The load and share or leech lines; none while the plant is unpowered.
    void GetPowerLines(Base::TStack<SPowerPlantLine>& aLines) const { CPlantPowering::GetLines(*this, aLines); }

    void SetAssetNetwork(CAssetNetwork* pNetwork) override;
    void OnPowerOn() override;
    void OnPowerOff() override;
    void Destroy() override;

protected:
    IPowerPlant() = default;
    ~IPowerPlant() override = default;

private:
    CPlantPowering m_powering;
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
