/*
 * Produces gas, or people for a captured hut, in steps driven by an event that renews itself.
 * Create schedules the first event; OnGameEvent then runs a step and schedules the next. A step
 * outside an asset network yields nothing but does not break the chain. The tick of the last step
 * made in a network is kept for the progress shown in the mouse-over text.
 */
#include "Game/Structures/Refinery.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Region.h"
#include "Game/SimpleEvents.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"

namespace Game
{

namespace
{

constexpr float c_fThird = 1.0f / 3.0f;

} // namespace

CBuilding* CRefineryImpl::Create(const SCreateParams& params)
{
    auto* p = new CRefineryImpl();
    p->InitResearchBuilding(params);
    p->InitBuilding(params);
    p->InitFactory(params);
    p->ScheduleNextStep();
    // Counting starts at creation, so the first progress shown is not measured from tick 0.
    p->m_tickLastProduction = ITimeLine::s_ticksNow;
    return p;
}

RES_TYPE CRefineryImpl::GetProducedResource() const
{
    return GetType() == MO_CAPTURED_HUT ? RES_PEOPLE : RES_GAS;
}

int CRefineryImpl::GetPeriod() const
{
    return GetType() == MO_CAPTURED_HUT ? g_balance.nCapturedHutRate : g_balance.nRefineryRate;
}

void CRefineryImpl::ScheduleNextStep()
{
    // A balance without the period would run a step every tick for nothing: such a building
    // produces nothing.
    if (g_pSimpleEvents && GetPeriod() > 0)
        g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nProductionEvent, GetPeriod());
}

void CRefineryImpl::OnGameEvent(int nCode)
{
    if (nCode != c_nProductionEvent)
    {
        CFactory::OnGameEvent(nCode);
        return;
    }
    RunProductionStep();
    // This runs even when the step produced nothing; without it a building cut off from its
    // network would never resume.
    ScheduleNextStep();
}

void CRefineryImpl::RunProductionStep()
{
    CAssetNetwork* pNetwork = GetAssetNetwork();
    if (!IsInAssetNetwork() || !pNetwork)
        return;
    m_tickLastProduction = ITimeLine::s_ticksNow;
    const RES_TYPE type = GetProducedResource();
    // A captured hut adds one person per step, while gas comes in the balance's amount.
    const int nAmount = type == RES_PEOPLE ? 1 : g_balance.nRefineAmount;
    const int nAdded = pNetwork->AddGatheredResource(type, nAmount);
    // The trigger depends on what the network took, so a step that added 0 fires nothing.
    if (nAdded > 0 && IsMissionRegistered() && g_pMission)
        CRegion::FireTrigger(type == RES_GAS ? RT_GAS_REFINED : RT_PEOPLE_DEPOSIT, this);
}

SPos CRefineryImpl::CalcPos() const
{
    const SPos pos = CFactory::CalcPos();
    return GetType() == MO_CAPTURED_HUT ? SPos(pos.x + c_fThird, pos.y - c_fThird) : pos;
}

void CRefineryImpl::GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const
{
    TWarehouse<CFactory>::GetMouseOverInfo(aLines);
    const CAssetNetwork* pNetwork = GetAssetNetwork();
    if (!IsInAssetNetwork() || !pNetwork)
        return;
    const bool bPeople = GetProducedResource() == RES_PEOPLE;
    SStatusLine line;
    line.strLabel = bPeople ? u"People:" : u"Gas:";
    line.strValue = Base::CString(16, u"%d", pNetwork->GetResourceAmount(GetProducedResource()));
    line.strHelp = bPeople ? u"Shows how many people on the pipe network are available to use."
                           : u"Shows how much gas is available on the pipe network.";
    const int period = GetPeriod();
    // With a period of 200 and the last step 50 ticks ago this gives 0.25; a period of 0 shows no
    // progress and avoids the division.
    line.fProgress = period > 0 ? float(ITimeLine::s_ticksNow - m_tickLastProduction) / float(period) : 0.0f;
    aLines.Add(line);
}

} // namespace Game
