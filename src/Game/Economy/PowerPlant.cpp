#include "Game/Economy/PowerPlant.h"

#include "Game/Economy/AssetNetwork.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"

#include <algorithm>

namespace Game
{

namespace
{

class CPowerPlantImpl final : public IPowerPlant
{
public:
    CPowerPlantImpl() = default;

private:
    ~CPowerPlantImpl() override = default;
};

} // namespace

IPowerPlant* IPowerPlant::Create(const SCreateParams& params)
{
    BASE_ASSERT_TEXT(IsBuildingType(params.type), "typeBuilding >= MO_BUILDING_START && typeBuilding <= MO_BUILDING_END");
    if (!IsBuildingType(params.type))
        return nullptr;
    // Stand-in: a plant type whose balance lists research or units is also a research building
    // and factory (research, production); until then it is a plain plant.
    auto* pPlant = new CPowerPlantImpl();
    pPlant->InitBuilding(params);
    return pPlant;
}

IGenerator* IGenerator::Create(const SCreateParams& params, int nBaseValue)
{
    auto* pGenerator = new IGenerator();
    pGenerator->m_nBaseValue = nBaseValue;
    SCreateParams own = params;
    own.type = MO_GENERATOR;
    pGenerator->InitBuilding(own);
    return pGenerator;
}

int IPowerPlant::GetPowerOutput() const
{
    return GetType() == MO_POWER_PLANT ? g_balance.nPowerPlantOutput : g_balance.nWindmillOutput;
}

void IPowerPlant::StartPowering()
{
    BASE_ASSERT_TEXT(m_pAssetNetworkPowering == nullptr, "m_pAssetNetworkPowering == NULL");
    m_pAssetNetworkPowering = GetAssetNetwork();
    if (!m_pAssetNetworkPowering)
        return;
    m_nContribution = GetPowerOutput();
    m_pAssetNetworkPowering->AddPowerMax(m_nContribution);
}

void IPowerPlant::StopPowering()
{
    if (!m_pAssetNetworkPowering)
        return;
    CAssetNetwork* pNetwork = m_pAssetNetworkPowering;
    const int nContribution = m_nContribution;
    m_pAssetNetworkPowering = nullptr;
    m_nContribution = 0;
    pNetwork->RemovePowerMax(nContribution);
}

void IPowerPlant::OnPowerOn()
{
    CBuilding::OnPowerOn();
    StartPowering();
}

void IPowerPlant::OnPowerOff()
{
    CBuilding::OnPowerOff();
    StopPowering();
}

void IPowerPlant::SetAssetNetwork(CAssetNetwork* pNetwork)
{
    CBuilding::SetAssetNetwork(pNetwork);
    if (!m_pAssetNetworkPowering)
        return;
    // The contribution moves with the plant: counted once, in the new network.
    StopPowering();
    if (GetAssetNetwork())
        StartPowering();
}

void IPowerPlant::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    CBuilding::Destroy();
    BASE_ASSERT_TEXT(m_pAssetNetworkPowering == nullptr, "m_pAssetNetworkPowering == NULL");
}

void IPowerPlant::GetPowerLines(Base::TStack<SPowerPlantLine>& aLines) const
{
    if (!IsPowered())
        return;
    const CAssetNetwork* pNetwork = GetAssetNetwork();
    BASE_ASSERT_TEXT(pNetwork, "m_pAssetNetwork");
    if (!pNetwork)
        return;
    const float fMax = float(pNetwork->GetPowerMax());
    const float fShared = float(pNetwork->GetPowerShared());
    const float fRequested = float(pNetwork->GetPowerRequested());
    const float fLeeched = float(pNetwork->GetPowerLeeched());
    const Base::CString strName = GetDisplayName();

    const float fLoad = (fRequested + fShared) / fMax;
    const float fShown = std::min(fLoad, 1.0f) * 100.0f;
    SPowerPlantLine load;
    load.strLabel = Base::CString(u"Load:");
    load.strValue = Base::CString(40, u"  %2.1f%%", double(fShown));
    if (fLoad >= 1.0f)
    {
        load.strDescription = Base::CString(200, u"This %s is at max load.", strName.c_str());
        if (fLoad > 1.0f)
            load.strDescription += Base::CString(u"  Some buildings on the network may not be powered.");
    }
    else
    {
        load.strDescription =
            Base::CString(200, u"This %s is providing %2.1f%% of its capacity.", strName.c_str(), double(fShown));
        if (fLoad > 0.8f)
            load.strDescription += Base::CString(u"  You are low on available power.");
    }
    aLines.Add(load);

    SPowerPlantLine share;
    if (fLeeched > 0.0f)
    {
        share.strLabel = Base::CString(u"Leech");
        share.strValue = Base::CString(40, u"%2.1f%%", double(fLeeched / fMax * 100.0f));
        share.strDescription = Base::CString(
            300, u"You are receiving %s of your power supply from teammates with a surplus.", share.strValue.c_str());
        aLines.Add(share);
    }
    else if (fShared > 0.0f)
    {
        share.strLabel = Base::CString(u"Share");
        share.strValue = Base::CString(40, u"%2.1f%%", double(fShared / fMax * 100.0f));
        share.strDescription =
            Base::CString(300, u"You are sharing %s of your power supply to teammates.  Only surplus power is shared.",
                          share.strValue.c_str());
        aLines.Add(share);
    }
}

} // namespace Game
