/*
 * Moves technology credit held by sources into levels held by users. A gift goes through Give,
 * which works out how far the user may rise, lowers the credit, writes level and units into the
 * user's map and then calls OnTechChanged. An attached source is mirrored in a summary that copies
 * its credit and level, so credit changes are passed on at once and the code here sets the level
 * only while detached. Removing and loading techs also end in OnTechChanged.
 */
#include "GameBase/TechSource.h"
#include "GameBase/TechEvents.h"

#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <cmath>

namespace Game
{

STechSourceCredit::~STechSourceCredit()
{
    m_aUsers.RemoveAll();
    BASE_ASSERT(m_cRef <= 0);
}

// Sources ---------------------------------------------------------------------------------------------

CTechSource::CTechSource() : m_pCredit(new STechSourceCredit())
{
    m_pCredit->AddRef();
}

// The source should be detached by now. If it is not, the detach still takes its entries out of
// the summary, which would otherwise keep pointers to a freed source.
CTechSource::~CTechSource()
{
    BASE_ASSERT(m_pTechSummary == NULL);
    if (m_pTechSummary)
        DetachTechSummary();
    m_pCredit->Release();
}

void CTechSource::DestroyTechSource(CTechSource* pSource)
{
    if (!pSource)
        return;
    pSource->DetachTechSummary();
    delete pSource;
}

// Keeps one entry per tech. A further amount joins the existing credit and the summary is told the
// new total, not the added part: 2 and then 0.5 leave one entry of 2.5, and the source's level
// enters the row's cap only once.
void CTechSource::AddTech(GAME_TECH tech, float fAmount)
{
    for (int i = 0; i < m_aCredits.GetCount(); ++i)
    {
        SEntry& entry = m_aCredits[i];
        if (entry.tech != tech)
            continue;
        entry.fCredit += fAmount;
        if (m_pTechSummary)
            m_pTechSummary->UpdateCredit(this, tech, entry.fCredit);
        return;
    }
    SEntry entry;
    entry.tech = tech;
    entry.pDesign = CTechDesign::LookUpTechDesign(tech);
    entry.fCredit = fAmount;
    m_aCredits.Add(entry);
    if (m_pTechSummary)
        m_pTechSummary->AddSourceEntry(this, tech, fAmount, m_fLevel);
}

bool CTechSource::HasTech(GAME_TECH tech) const
{
    for (int i = 0; i < m_aCredits.GetCount(); ++i)
        if (m_aCredits[i].tech == tech)
            return true;
    return false;
}

bool CTechSource::IsSpent() const
{
    for (int i = 0; i < m_aCredits.GetCount(); ++i)
        if (m_aCredits[i].fCredit > 0.0f)
            return false;
    return true;
}

bool CTechSource::GiveTech(CTechUser& user, GAME_TECH tech, bool bFullLevels, int nReason)
{
    return Give(user, tech, false, bFullLevels, nReason) != 0.0f;
}

// Runs Give without changing anything; the passed level and cap are ignored. The value is returned
// before Give tests the cap, so a caller compares level and cap itself, as FindBestTechSource
// does.
float CTechSource::ValueOfGiving(CTechUser& user, GAME_TECH tech, float, float, bool bFullLevels)
{
    return Give(user, tech, true, bFullLevels, 0);
}

float CTechSource::Give(CTechUser& user, GAME_TECH tech, bool bValueOnly, bool bFullLevels, int nReason)
{
    for (int i = 0; i < m_aCredits.GetCount(); ++i)
    {
        SEntry& entry = m_aCredits[i];
        if (entry.tech != tech || !entry.pDesign)
            continue;
        const CTechDesign& design = *entry.pDesign;
        const float e = user.GetTechLevel(tech);
        const float f = design.IsScaledByUser() ? user.GetTechUsageScore() : 1.0f;
        const bool bFreely = GivesFreely(user);
        if (!bFreely)
        {
            // After paying for one whole level the design's reserve must remain: with reserve 1
            // and cost 1, a credit of 1.5 is refused and 2 is enough. A free giver needs only the
            // cost of one level, or with bFullLevels any credit above zero.
            if (design.GetReserve() > entry.fCredit - f)
                continue;
        }
        else if (bFullLevels ? !(entry.fCredit > 0.0f) : entry.fCredit - f < 0.0f)
            continue;

        if (bValueOnly)
            return design.GetValueAtLevel(e, bFreely);

        // A detached source is limited by its own level.
        const float fRowCap = m_pTechSummary ? m_pTechSummary->GetLevelCap(tech) : m_fLevel;
        const float fCap = design.GetMaxLevel() < fRowCap ? design.GetMaxLevel() : fRowCap;
        if (e > fCap)
            continue;
        // The step reaches up to the cap, but is one level at most without bFullLevels: from level
        // 0.5 with cap 3 it is 2.5 levels with the flag and 1 without.
        float m = fCap - e;
        if (!bFullLevels && m > 1.0f)
            m = 1.0f;
        float u = m * f;
        if (u > entry.fCredit)
        {
            // Too little credit buys part of the step: 2 levels at cost 1 with credit 1.5 become
            // 1.5 levels, and the credit ends at 0. The test keeps a zero cost from being a
            // divisor.
            m = f > 0.0f ? entry.fCredit / f : 0.0f;
            u = entry.fCredit;
        }
        entry.fCredit -= u;
        if (m_pTechSummary)
            m_pTechSummary->UpdateCredit(this, tech, entry.fCredit);
        CTechUser::SEntry* pHeld = user.FindEntry(tech);
        if (!pHeld)
            pHeld = user.AddEntry(tech);
        pHeld->fLevel += m;
        pHeld->fUnits += u;
        STechChange change;
        change.nReason = nReason;
        change.tech = tech;
        change.pCredit = m_pCredit;
        change.fNewLevel = pHeld->fLevel;
        // Credit, level and units are all written by now, so the handler sees the finished state.
        // The token travels as a bare pointer, with no reference added here.
        user.OnTechChanged(change);
        return 1.0f;
    }
    return 0.0f;
}

// Detaching first keeps the source from being listed twice, which would count its level twice in
// the cap. Null only detaches.
void CTechSource::AttachTechSummary(CTechSummary* pSummary)
{
    DetachTechSummary();
    m_pTechSummary = pSummary;
    if (!m_pTechSummary)
        return;
    for (int i = 0; i < m_aCredits.GetCount(); ++i)
        m_pTechSummary->AddSourceEntry(this, m_aCredits[i].tech, m_aCredits[i].fCredit, m_fLevel);
}

// The summary copies the level when entries are added, so a new level reaches the row's cap only
// by removing the entries and adding them again.
void CTechSource::SetLevelAndAttach(float fLevel, CTechSummary* pSummary)
{
    DetachTechSummary();
    m_fLevel = fLevel;
    AttachTechSummary(pSummary);
}

void CTechSource::DetachTechSummary()
{
    if (!m_pTechSummary)
        return;
    for (int i = 0; i < m_aCredits.GetCount(); ++i)
        m_pTechSummary->RemoveSourceFromRow(this, m_aCredits[i].tech);
    m_pTechSummary = nullptr;
}

// Users ---------------------------------------------------------------------------------------------

void CTechUser::FillMiniTechSummary(CMiniTechSummary* pSummary)
{
    for (Base::THashMap<SEntry, GAME_TECH>::Itr it(m_mapTechs); SEntry* p = it.Current(); it.Next())
    {
        if (p->tech >= GT_MO_OFFSET)
        {
            const MO_TYPE type = CGameTechDesign::ToMoType(p->tech);
            if (type >= MO_UPGRADE_START && type <= MO_UPGRADE_END)
                pSummary->SetMinBuildingCount(type, p->fLevel);
        }
        else if (p->tech >= 0 && p->tech < GT_BUILDING_START)
            pSummary->SetMinResearchFlagCount(p->tech, p->fLevel);
    }
}

float CTechUser::GetTechLevel(GAME_TECH tech) const
{
    const SEntry* p = m_mapTechs.Find(tech);
    return p ? p->fLevel : 0.0f;
}

float CTechUser::GetBuildingTechLevel(MO_TYPE type) const
{
    return GetTechLevel(CGameTechDesign::ToGameTech(type));
}

CTechUser::SEntry* CTechUser::AddEntry(GAME_TECH tech)
{
    SEntry entry;
    entry.tech = tech;
    return m_mapTechs.Add(entry, tech);
}

bool CTechUser::HasDroppableTech()
{
    for (Base::THashMap<SEntry, GAME_TECH>::Itr it(m_mapTechs); SEntry* p = it.Current(); it.Next())
    {
        const CTechDesign* pDesign = CTechDesign::LookUpTechDesign(p->tech);
        if (pDesign && pDesign->IsDroppable())
            return true;
    }
    return false;
}

// The entry is gone before the handler runs, so GetTechLevel already returns 0 there, in line with
// the change's default fNewLevel.
bool CTechUser::RemoveTechCredit(GAME_TECH tech, int nReason)
{
    if (!m_mapTechs.Remove(tech))
        return false;
    STechChange change;
    change.nReason = nReason;
    change.tech = tech;
    OnTechChanged(change);
    return true;
}

void CTechUser::RemoveAllTechs(int nReason)
{
    // Fetching the first entry afresh avoids walking a map that shrinks under the iterator. The
    // loop ends only on an empty map, so a handler must not keep adding techs back.
    while (!m_mapTechs.IsEmpty())
    {
        const GAME_TECH tech = m_mapTechs.GetFirst()->tech;
        RemoveTechCredit(tech, nReason);
    }
}

void CTechUser::SaveTechs(Base::COutStream& stream)
{
    stream.PutCompressedInt(uint32_t(m_mapTechs.Count()));
    for (Base::THashMap<SEntry, GAME_TECH>::Itr it(m_mapTechs); SEntry* p = it.Current(); it.Next())
    {
        stream.PutCompressedInt(uint32_t(p->tech));
        stream.PutFloat(p->fLevel);
        stream.PutFloat(p->fUnits);
    }
}

static bool IsLoadableTech(int tech)
{
    const int nUpgradeFirst = int(MO_UPGRADE_START) + int(GT_MO_OFFSET);
    const int nUpgradeLast = int(MO_UPGRADE_END) + int(GT_MO_OFFSET);
    return (tech >= GT_ROACH_SHELL && tech <= GT_RESEARCH_LAST) ||
           (tech >= nUpgradeFirst && tech <= nUpgradeLast);
}

// Entries are applied and announced one by one, so a false result can leave earlier ones in place.
// Techs already held are not cleared first, and a tech that occurs twice keeps its last values.
bool CTechUser::LoadTechs(Base::CInStream& stream)
{
    const int cEntries = stream.GetCompressedInt();
    if (stream.HasError() || cEntries < 0)
        return false;
    for (int i = 0; i < cEntries; ++i)
    {
        const int tech = stream.GetCompressedInt();
        const float fLevel = stream.GetFloat();
        const float fUnits = stream.GetFloat();
        // NaN fails the comparisons too: such a level could never be compared or given again.
        if (stream.HasError() || !IsLoadableTech(tech) || !(fLevel >= 0.0f) || !(fUnits >= 0.0f))
            return false;
        SEntry* p = FindEntry(GAME_TECH(tech));
        if (!p)
            p = AddEntry(GAME_TECH(tech));
        p->fLevel = fLevel;
        p->fUnits = fUnits;
        STechChange change;
        change.nReason = STechChange::TR_LOADED;
        change.tech = GAME_TECH(tech);
        change.fNewLevel = fLevel;
        OnTechChanged(change);
    }
    return true;
}

void (*g_pfnOnTechGiven)(CGameTechUser& user, const STechChange& change) = nullptr;
void (*g_pfnOnTechUsed)(CGameTechUser& user, const STechChange& change) = nullptr;

void CGameTechUser::OnTechChanged(const STechChange& change)
{
    // TR_LOADED is 4 and bypasses the hooks, so techs restored from a stream are not reported as
    // given again.
    if (change.nReason >= 1 && change.nReason <= 3)
    {
        if (g_pfnOnTechGiven)
            g_pfnOnTechGiven(*this, change);
        if (g_pfnOnTechUsed)
            g_pfnOnTechUsed(*this, change);
    }
    OnTechApplied(change);
}

// The fixed source -----------------------------------------------------------------------------------

CDummyTechSource* CDummyTechSource::Create(float fLevel, CTechSummary* pSummary)
{
    CDummyTechSource* pSource = new CDummyTechSource();
    // The level must be set before attaching, because the summary copies it into its rows.
    pSource->m_fLevel = fLevel;
    if (pSummary)
        pSource->AttachTechSummary(pSummary);
    return pSource;
}

void CDummyTechSource::Destroy()
{
    DetachTechSummary();
    if (!IsFlaggedForDeletion())
        FlagForDeletion();
}

} // namespace Game
