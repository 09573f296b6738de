/*
 * Builds up credit for one technology and lends it to the team's tech summary while the building
 * is powered in an asset network. Placement adds the initial credit and schedules a repeating
 * event; each firing calls Grant, which adds one unit and returns the delay to the next.
 * Separately, power changes and network transfers attach or detach the whole source, with
 * m_bInNetwork keeping the two calls paired. Credit therefore stays in the source while it is
 * detached and counts again once it is attached.
 */
#include "Game/Structures/UpgradeBuilding.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/SimpleEvents.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/NumberWords.h"

#include <cmath>

namespace Game
{

namespace
{

// The grant callback on the building; fires only while the building exists.
class CGrantEvent final : public ISimpleEventHandler
{
public:
    explicit CGrantEvent(CUpgradeBuilding* pBuilding) : m_pBuilding(pBuilding) {}
    // The returned value is the delay in ticks before the next firing, so Grant sets its own
    // rhythm.
    int Fire(void*) override { return m_pBuilding->Grant(); }

private:
    CUpgradeBuilding* m_pBuilding;
};

// Can still answer null after the assert, so callers fall back to zero amounts and periods.
const SBalance::SResearchTechSetting* SettingOf(GAME_TECH tech)
{
    const SBalance::SResearchTechSetting* pSetting = g_balance.GetResearchTechSetting(tech);
    BASE_ASSERT_TEXT(pSetting, "pTechSetting");
    return pSetting;
}

// The credit counts in the team's tech summary on the network's pipes.
CTechSummary* TechSummaryOf(CAssetNetwork* pNetwork)
{
    return pNetwork ? pNetwork->GetTechSummary() : nullptr;
}

} // namespace

CUpgradeBuilding* CUpgradeBuilding::Create(const SCreateParams& params)
{
    CUpgradeBuilding* p = new CUpgradeBuilding();
    // The -1 is what OnSetTile tests to recognise a building whose grants are not yet scheduled.
    p->m_tickNextGrant = -1;
    p->m_bInNetwork = false;
    p->m_cGrants = 0;
    p->InitResearchBuilding(params);
    p->InitBuilding(params);
    return p;
}

// Reads the building's own source whether or not it is attached, so an unpowered building still
// reports its credit; 0 when there is no entry for its technology.
float CUpgradeBuilding::GetCredit() const
{
    const Base::TStack<CTechSource::SEntry>& aCredits = m_techSource.GetCredits();
    for (int i = 0; i < aCredits.Count(); ++i)
        if (aCredits[i].tech == GetTech())
            return aCredits[i].fCredit;
    return 0.0f;
}

void CUpgradeBuilding::OnSetTile(CGameTile* pTile, CAssetNetwork* pNetwork, CResearchSite* pSite)
{
    // Once a grant is scheduled, m_tickNextGrant is no longer -1, so a later tile change neither
    // adds the initial credit again nor starts a second event.
    if (pTile && m_tickNextGrant == -1)
    {
        const SBalance::SResearchTechSetting* pSetting = SettingOf(GetTech());
        const float fInitial = pSetting ? pSetting->fTechsInitial : 0.0f;
        const int ticksPeriod = pSetting ? pSetting->ticksDelayPerTechProduced : 0;
        float fAmount = fInitial;
        // A valued site starts the building as if its initial grants had run.
        if (pSite && pSite->GetSiteValue() != 0)
        {
            // Rounded up so that the count reaches the initial amount: 2.5 gives 3 grants, and
            // from the first firing on Grant picks the late period. With a period set, the
            // building starts with no credit; without one it keeps the initial amount, as no grant
            // would follow.
            m_cGrants = int(std::ceil(fInitial));
            if (ticksPeriod != 0)
                fAmount = 0.0f;
        }
        m_techSource.AddTech(GetTech(), fAmount);
        // A period below 0 is no period: it would fire in the past.
        if (ticksPeriod > 0)
        {
            // Records the due tick for GetNextGrantTick; the event itself runs on the delay passed
            // to the scheduler.
            m_tickNextGrant = ITimeLine::Now() + ticksPeriod;
            if (g_pSimpleEvents)
                g_pSimpleEvents->ScheduleSafeEventRepeating(new CGrantEvent(this), this, ticksPeriod);
        }
    }
    CResearchBuilding::OnSetTile(pTile, pNetwork, pSite);
}

int CUpgradeBuilding::Grant()
{
    // Outside a network the unit is forfeited, not saved up: neither the count nor the credit
    // moves, yet the next firing is still scheduled.
    if (IsInAssetNetwork())
    {
        ++m_cGrants;
        m_techSource.AddTech(GetTech(), 1.0f);
        if (GetTile() && GetAssetNetwork() && GetAssetNetwork()->GetPipeNetwork())
            GetAssetNetwork()->GetPipeNetwork()->AddTeam(GetGameTeam());
    }
    const SBalance::SResearchTechSetting* pSetting = SettingOf(GetTech());
    const float fInitial = pSetting ? pSetting->fTechsInitial : 0.0f;
    const int ticksPeriod = pSetting ? pSetting->ticksDelayPerTechProduced : 0;
    const int ticksLate = pSetting ? pSetting->ticksDelayPerTechProducedIfOld : 0;
    // The count already includes this grant. With an initial amount of 2, the first grant compares
    // 2 <= 1 and keeps the normal period; the second compares 2 <= 2 and changes to the late one.
    int ticksDelay = fInitial <= float(m_cGrants) ? ticksLate : ticksPeriod;
    // A late period that is not set keeps the period, so the grants never stop.
    if (ticksDelay <= 0)
        ticksDelay = ticksPeriod > 0 ? ticksPeriod : 1;
    m_tickNextGrant = ITimeLine::Now() + ticksDelay;
    return ticksDelay;
}

// Harmless to call twice, since the flag stops a second attachment. The flag is set even when the
// network has no tech summary, which is why DetachCredit checks the source's summary as well.
void CUpgradeBuilding::AttachCredit()
{
    if (m_bInNetwork || !IsInAssetNetwork())
        return;
    m_bInNetwork = true;
    if (CTechSummary* pSummary = TechSummaryOf(GetAssetNetwork()))
    {
        m_techSource.AttachTechSummary(pSummary);
        // The team's buildings on the pipes take the new level on the next tick.
        if (CPipeNetwork* pPipes = GetAssetNetwork()->GetPipeNetwork())
            pPipes->AddTeam(GetGameTeam());
    }
}

void CUpgradeBuilding::DetachCredit()
{
    if (!m_bInNetwork)
        return;
    m_bInNetwork = false;
    // Detaches from the summary the source remembers, not from the current network's, which may
    // already be another one.
    if (m_techSource.GetTechSummary())
        m_techSource.DetachTechSummary();
}

// A transfer may end in another pipe network, whose summary the credit follows: the old one
// may go with its network.
void CUpgradeBuilding::BeginTransfer()
{
    CResearchBuilding::BeginTransfer();
    DetachCredit();
}

void CUpgradeBuilding::EndTransfer()
{
    CResearchBuilding::EndTransfer();
    // The power test matches OnPowerOn: an unpowered building stays detached after a transfer
    // until power returns.
    if (IsPowered())
        AttachCredit();
}

void CUpgradeBuilding::OnPowerOn()
{
    CResearchBuilding::OnPowerOn();
    AttachCredit();
}

void CUpgradeBuilding::OnPowerOff()
{
    CResearchBuilding::OnPowerOff();
    DetachCredit();
}

void CUpgradeBuilding::GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const
{
    const CAssetNetwork* pNet = GetAssetNetwork();
    // Without an asset network the level is 0, which takes the plural text below; only exactly 1
    // has its own sentence.
    const int n = pNet ? pNet->CountPoweredBuildingsOfType(GetType(), true) : 0;
    const Base::CString strName = GetDisplayName();
    aLines.AddNew();
    SStatusLine& line = aLines.GetLast();
    line.strLabel = u"Level:";
    line.fNumber = float(n);
    line.fProgress = -1.0f;
    line.nInt = 0;
    if (n == 1)
        line.strHelp = Base::CString(200, u"There is one powered %s building on pipe network.", strName.c_str());
    else
        line.strHelp = Base::CString(200, u"There are %s powered %s buildings on pipe network.",
                                     Base::IntToStr_WordForm(n, false).c_str(), strName.c_str());
}

void CUpgradeBuilding::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    // The credit leaves the team's summary before the building is taken apart, so the summary
    // keeps no pointer to a source that dies with it.
    DetachCredit();
    OnDestroy();
    CMapObj::OnDestroy();
}

} // namespace Game
