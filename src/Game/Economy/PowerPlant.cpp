/*
 * Adds a plant's output to the power of its asset network while the plant is powered, and takes
 * the same amount back when it stops. CPlantPowering does the bookkeeping by remembering the
 * network and the amount. Plain plants and plants with research each hold one and drive it from
 * the same hooks: power on starts it, power off stops it, a change of network moves it. In these
 * hooks the base class runs first, so the network passed on is the one in force after the base has
 * done its part. GetLines turns the network's figures into mouse-over text.
 */
#include "Game/Economy/PowerPlant.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Structures/Factory.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <utility>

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

// A plant whose type researches or builds units: a factory (and so a research building) that
// also produces power. The research building's hooks run first, then the plant's.
class CPowerPlantWithResearch final : public CFactory
{
public:
    static CPowerPlantWithResearch* Create(const SCreateParams& params)
    {
        auto* pPlant = new CPowerPlantWithResearch();
        pPlant->InitResearchBuilding(params);
        pPlant->InitBuilding(params);
        pPlant->InitFactory(params);
        return pPlant;
    }

    // A factory is no IPowerPlant, so the three hooks are repeated here and the output comes
    // straight from GetPlantOutput.
    void SetAssetNetwork(CAssetNetwork* pNetwork) override
    {
        CFactory::SetAssetNetwork(pNetwork);
        m_powering.Move(GetAssetNetwork(), GetPlantOutput(GetType()));
    }
    void OnPowerOn() override
    {
        CFactory::OnPowerOn();
        m_powering.Start(GetAssetNetwork(), GetPlantOutput(GetType()));
    }
    void OnPowerOff() override
    {
        CFactory::OnPowerOff();
        m_powering.Stop();
    }
    // Flagged first, then the factory's part and the map object's teardown, which takes the
    // plant out of its network and so stops the powering.
    void Destroy() override
    {
        // A repeated call ends here; otherwise both teardowns below would run twice on one object.
        if (IsFlaggedForDeletion())
            return;
        FlagForDeletion();
        CFactory::OnDestroy();
        CMapObj::OnDestroy();
        BASE_ASSERT_TEXT(m_powering.GetNetwork() == nullptr, "m_pAssetNetworkPowering == NULL");
    }

private:
    CPowerPlantWithResearch() = default;
    ~CPowerPlantWithResearch() override = default;

    CPlantPowering m_powering;
};

bool ResearchesOrBuildsUnits(MO_TYPE type)
{
    // A type without a balance entry counts as having neither list, so Create makes it a plain
    // plant.
    const SStructureBalance* pBalance = g_balance.FindStructure(type);
    return pBalance && (!pBalance->m_aResearch.IsEmpty() || !pBalance->m_aDesigns.IsEmpty());
}

} // namespace

int GetPlantOutput(MO_TYPE type)
{
    // Every type but MO_POWER_PLANT gets the windmill figure; generators avoid this by overriding
    // GetPowerOutput.
    return type == MO_POWER_PLANT ? g_balance.nPowerPlantOutput : g_balance.nWindmillOutput;
}

// ---- the producing part ----

void CPlantPowering::Start(CAssetNetwork* pNetwork, int nOutput)
{
    BASE_ASSERT_TEXT(m_pNetwork == nullptr, "m_pAssetNetworkPowering == NULL");
    // A second Start without a Stop is ignored, so the output is not counted twice. Without a
    // network there is nothing to feed, and the plant stays in the stopped state.
    if (m_pNetwork || !pNetwork)
        return;
    // Both fields are set before the network is told, so a Stop reached from inside AddPowerMax
    // would find the amount to take back.
    m_pNetwork = pNetwork;
    m_nContribution = nOutput;
    m_pNetwork->AddPowerMax(m_nContribution);
}

void CPlantPowering::Stop()
{
    if (!m_pNetwork)
        return;
    // The amount comes from the record, not from the plant: a generator already answers 0 once it
    // is unpowered. The fields are cleared first, so a nested Stop does nothing.
    CAssetNetwork* pNetwork = std::exchange(m_pNetwork, nullptr);
    pNetwork->RemovePowerMax(std::exchange(m_nContribution, 0));
}

void CPlantPowering::Move(CAssetNetwork* pNetwork, int nOutput)
{
    // A plant that is not producing brings nothing along; its output joins the new network at the
    // next Start.
    if (!m_pNetwork)
        return;
    Stop();
    // With a null network this leaves the plant stopped, and a later Move does not revive it; only
    // another Start does.
    Start(pNetwork, nOutput);
}

// ---- plants ----

CBuilding* IPowerPlant::Create(const SCreateParams& params)
{
    BASE_ASSERT_TEXT(IsBuildingType(params.type), "typeBuilding >= MO_BUILDING_START && typeBuilding <= MO_BUILDING_END");
    if (!IsBuildingType(params.type))
        return nullptr;
    if (ResearchesOrBuildsUnits(params.type))
        return CPowerPlantWithResearch::Create(params);
    auto* pPlant = new CPowerPlantImpl();
    pPlant->InitBuilding(params);
    return pPlant;
}

IGenerator* IGenerator::Create(const SCreateParams& params, int nBaseValue)
{
    auto* pGenerator = new IGenerator();
    // Set before InitBuilding, so an output asked for during placement already uses this value: a
    // base of 32 gives 96 when powered.
    pGenerator->m_nBaseValue = nBaseValue;
    // The type is forced on a copy, which leaves the caller's record unchanged.
    SCreateParams own = params;
    own.type = MO_GENERATOR;
    pGenerator->InitBuilding(own);
    return pGenerator;
}

int IPowerPlant::GetPowerOutput() const
{
    return GetPlantOutput(GetType());
}

void IPowerPlant::OnPowerOn()
{
    CBuilding::OnPowerOn();
    m_powering.Start(GetAssetNetwork(), GetPowerOutput());
}

void IPowerPlant::OnPowerOff()
{
    CBuilding::OnPowerOff();
    m_powering.Stop();
}

void IPowerPlant::SetAssetNetwork(CAssetNetwork* pNetwork)
{
    CBuilding::SetAssetNetwork(pNetwork);
    // The contribution moves with the plant: counted once, in the new network.
    m_powering.Move(GetAssetNetwork(), GetPowerOutput());
}

void IPowerPlant::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    CBuilding::Destroy();
    // CPlantPowering has no destructor that returns the output, so the teardown must have stopped
    // it by now, or the amount would stay in the network's maximum.
    BASE_ASSERT_TEXT(m_powering.GetNetwork() == nullptr, "m_pAssetNetworkPowering == NULL");
}

void CPlantPowering::GetLines(const CBuilding& plant, Base::TStack<SPowerPlantLine>& aLines)
{
    if (!plant.IsPowered())
        return;
    const CAssetNetwork* pNetwork = plant.GetAssetNetwork();
    BASE_ASSERT_TEXT(pNetwork, "m_pAssetNetwork");
    if (!pNetwork)
        return;
    const float fMax = float(pNetwork->GetPowerMax());
    const float fShared = float(pNetwork->GetPowerShared());
    const float fRequested = float(pNetwork->GetPowerRequested());
    const float fLeeched = float(pNetwork->GetPowerLeeched());
    const Base::CString strName = plant.GetDisplayName();

    // Shared power counts as load. With a maximum of 200, 150 requested and 20 shared, the load is
    // 0.85: the text shows 85.0% and adds the low power warning. With 250 requested and none
    // shared it is 1.25, shown as 100.0% with the note on unpowered buildings.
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
    // Leeching takes precedence: when both figures are above zero, only the leech line is added.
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
