/*
 * Keeps a row per technology that lists the attached sources with copies of their credit and
 * level, and the sum of those levels as the cap. The sources drive the rows: they add entries on
 * attaching, report credit changes and remove themselves on detaching, which must happen before
 * the summary is destroyed. For a user, the summary filters techs by acceptance and cap, then asks
 * the listed sources for a value or lets them give. The mini summary is separate from the rows and
 * holds plain numbers, mostly set by raising minimums.
 */
#include "GameBase/TechSummary.h"

#include "GameBase/Design.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSource.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

namespace Game
{

namespace
{

// Channel 9 enters the game-state checksum.
constexpr int c_nChecksumChannel = 9;

} // namespace

// A row that still lists entries means that a source was not detached and still points to this
// summary. The entries are traced by name before the assert; a source without a game object
// appears as question marks.
CTechSummary::~CTechSummary()
{
    for (Base::THashMap<SRow, GAME_TECH>::Itr it(m_mapRows); SRow* pRow = it.Current(); it.Next())
    {
        if (pRow->stack.IsEmpty())
            continue;
        BASE_TRACE(c_nChecksumChannel, 2,
                   u"CTechSummary is being destroyed but there are still entries in it!\n");
        for (int i = 0; i < pRow->stack.GetCount(); ++i)
        {
            const SEntry& entry = pRow->stack[i];
            const Base::CString strTech = pRow->pDesign ? pRow->pDesign->GetName(true)
                                                        : CGameTechDesign::GetGameTechName(entry.tech, true);
            CGameObj* pObj = entry.pSource ? entry.pSource->GetGameObj() : nullptr;
            if (pObj)
                BASE_TRACE(c_nChecksumChannel, 3, u"%s,  %s    units=%f\n", pObj->GetDescription().c_str(),
                           strTech.c_str(), double(entry.fCredit));
            else
                BASE_TRACE(c_nChecksumChannel, 3, u"?????,  %s    units=%f\n", strTech.c_str(),
                           double(entry.fCredit));
        }
        BASE_ASSERT(pRow->stack.IsEmpty());
    }
}

// Does not look for an earlier entry of the same source, so a second call would add its level to
// the cap again; CTechSource calls UpdateCredit for a tech it already lists. Two sources of levels
// 1 and 2 make a cap of 3.
CTechSummary::SEntry* CTechSummary::AddSourceEntry(CTechSource* pSource, GAME_TECH tech, float fCredit,
                                                   float fLevel)
{
    SRow* pRow = m_mapRows.Find(tech);
    if (!pRow)
    {
        m_mapRows.Add(SRow(), tech);
        pRow = m_mapRows.Find(tech);
        pRow->pDesign = CTechDesign::LookUpTechDesign(tech);
        pRow->fLevelCap = 0.0f;
    }
    SEntry entry;
    entry.tech = tech;
    entry.fCredit = fCredit;
    entry.fLevel = fLevel;
    entry.pSource = pSource;
    pRow->stack.Add(entry);
    pRow->fLevelCap += fLevel;
    return &pRow->stack[pRow->stack.GetCount() - 1];
}

void CTechSummary::RemoveSourceFromRow(CTechSource* pSource, GAME_TECH tech)
{
    SRow* pRow = m_mapRows.Find(tech);
    if (!pRow)
        return;
    // Walking from the end lets RemoveAt take entries out without skipping one. The cap falls by
    // the level recorded in the entry, not by the source's present level, so it undoes exactly
    // what was added. The row itself stays, even when empty.
    for (int i = pRow->stack.GetCount(); i-- > 0;)
    {
        if (pRow->stack[i].pSource != pSource)
            continue;
        pRow->fLevelCap -= pRow->stack[i].fLevel;
        pRow->stack.RemoveAt(i);
    }
}

void CTechSummary::UpdateCredit(CTechSource* pSource, GAME_TECH tech, float fCredit)
{
    SRow* pRow = m_mapRows.Find(tech);
    if (!pRow)
        return;
    for (int i = 0; i < pRow->stack.GetCount(); ++i)
        if (pRow->stack[i].pSource == pSource)
        {
            pRow->stack[i].fCredit = fCredit;
            return;
        }
}

// With a maximum of 3, levels summing to 2 give 2 and levels summing to 5 give 3. A tech without a
// design counts as having a maximum of 1.
float CTechSummary::CapOf(const SRow& row)
{
    const float fMax = row.pDesign ? row.pDesign->GetMaxLevel() : 1.0f;
    return fMax < row.fLevelCap ? fMax : row.fLevelCap;
}

float CTechSummary::GetHighestLevelAvailable(GAME_TECH tech) const
{
    const SRow* pRow = m_mapRows.Find(tech);
    return pRow ? CapOf(*pRow) : 0.0f;
}

// This is the plain sum, not limited by the design; CTechSource::Give applies the tech's maximum
// itself.
float CTechSummary::GetLevelCap(GAME_TECH tech) const
{
    const SRow* pRow = m_mapRows.Find(tech);
    return pRow ? pRow->fLevelCap : 0.0f;
}

float CTechSummary::GetTechUnitsAvailable(GAME_TECH tech) const
{
    const SRow* pRow = m_mapRows.Find(tech);
    float fSum = 0.0f;
    for (int i = 0; pRow && i < pRow->stack.GetCount(); ++i)
        fSum += pRow->stack[i].fCredit;
    return fSum;
}

bool CTechSummary::FindBestTechSource(CTechUser& user, bool bFullLevels, CTechSource*& pBest,
                                      GAME_TECH& techBest, float& fBest)
{
    fBest = 0.0f;
    pBest = nullptr;
    techBest = GT_UNKNOWN;
    for (Base::THashMap<SRow, GAME_TECH>::Itr it(m_mapRows); SRow* pRow = it.Current(); it.Next())
    {
        const GAME_TECH tech = *it.CurrentKey();
        if (!user.AcceptsTech(tech))
            continue;
        const float fCap = CapOf(*pRow);
        const float fLevel = user.GetTechLevel(tech);
        // A user already at the cap is skipped here, since the value a source returns does not
        // take the cap into account.
        if (!(fCap > fLevel))
            continue;
        for (int i = 0; i < pRow->stack.GetCount(); ++i)
        {
            CTechSource* pSource = pRow->stack[i].pSource;
            const float fValue = pSource->ValueOfGiving(user, tech, fLevel, fCap, bFullLevels);
            // The strict comparison from a start of 0 means that a source offering no value is
            // never chosen, and that a later equal one does not replace the first.
            if (fValue > fBest)
            {
                fBest = fValue;
                pBest = pSource;
                techBest = tech;
            }
        }
    }
    return pBest != nullptr;
}

void CTechSummary::OfferTechsTo(CTechUser& user, bool bFullLevels, int nReason)
{
    for (Base::THashMap<SRow, GAME_TECH>::Itr it(m_mapRows); SRow* pRow = it.Current(); it.Next())
    {
        const GAME_TECH tech = *it.CurrentKey();
        if (!user.AcceptsTech(tech))
            continue;
        const float fCap = CapOf(*pRow);
        const float fLevel = user.GetTechLevel(tech);
        if (!(fCap > fLevel))
            continue;
        // A source gives at most up to the cap, so every one of them may be asked in turn. The
        // sources are taken from a copy: giving updates the credits of the row.
        Base::TStack<SEntry> aEntries(pRow->stack);
        // Each call reads the user's level again, so gifts add up: with cap 2, single levels and
        // enough credit, the first source raises the user from 0 to 1 and the second to 2.
        for (int i = 0; i < aEntries.GetCount(); ++i)
            aEntries[i].pSource->GiveTech(user, tech, bFullLevels, nReason);
    }
}

// Mini summaries ------------------------------------------------------------------------------------

CMiniTechSummary::CMiniTechSummary() : m_mapUnitUpgrades(0, nullptr, 0.75f)
{
    for (float& f : m_afBuildingCounts)
        f = 0.0f;
    // A flag of -1 means not researched, while 0 means researched without upgrades. Building
    // counts have no such mark and start at 0.
    for (float& f : m_afResearchFlags)
        f = -1.0f;
}

bool CMiniTechSummary::ShouldShowResearchLevels(GAME_TECH tech)
{
    return CGameTechDesign::IsGameTechStackable(tech);
}

// The assert only reports a bad index. The methods below repeat the range test with IsFlag or
// IsUpgradeType, so that a bad value does not reach the arrays even when execution goes on after
// the assert.
#define MINI_ASSERT_FLAG(flag)                                                                               \
    BASE_ASSERT_TEXT((flag) >= 0 && (flag) < GT_BUILDING_START, "flag >= 0 && flag < GT_BUILDING_START")
#define MINI_ASSERT_TYPE(type)                                                                               \
    BASE_ASSERT_TEXT((type) >= MO_UPGRADE_START && (type) <= MO_UPGRADE_END,                                 \
                     "type >= MO_UPGRADE_START && type <= MO_UPGRADE_END")

static bool IsFlag(GAME_TECH tech)
{
    return tech >= 0 && tech < GT_BUILDING_START;
}

static bool IsUpgradeType(MO_TYPE type)
{
    return type >= MO_UPGRADE_START && type <= MO_UPGRADE_END;
}

void CMiniTechSummary::SetResearchFlagCount(GAME_TECH tech, float f)
{
    MINI_ASSERT_FLAG(tech);
    if (IsFlag(tech))
        m_afResearchFlags[tech] = f;
}

void CMiniTechSummary::SetMinResearchFlagCount(GAME_TECH tech, float f)
{
    MINI_ASSERT_FLAG(tech);
    if (IsFlag(tech) && f > m_afResearchFlags[tech])
        m_afResearchFlags[tech] = f;
}

void CMiniTechSummary::SetResearchFlag(GAME_TECH tech)
{
    MINI_ASSERT_FLAG(tech);
    // Only an unset flag is changed to 0; a tech that already has upgrades keeps its count.
    if (IsFlag(tech) && m_afResearchFlags[tech] < 0.0f)
        m_afResearchFlags[tech] = 0.0f;
}

void CMiniTechSummary::ClearResearchFlag(GAME_TECH tech)
{
    MINI_ASSERT_FLAG(tech);
    if (IsFlag(tech))
        m_afResearchFlags[tech] = -1.0f;
}

bool CMiniTechSummary::IsResearched(GAME_TECH tech) const
{
    MINI_ASSERT_FLAG(tech);
    return IsFlag(tech) && m_afResearchFlags[tech] > -1.0f;
}

float CMiniTechSummary::GetResearchFlagUpgrades(GAME_TECH tech) const
{
    MINI_ASSERT_FLAG(tech);
    return IsFlag(tech) ? m_afResearchFlags[tech] : -1.0f;
}

float CMiniTechSummary::GetBuildingCount(MO_TYPE type) const
{
    MINI_ASSERT_TYPE(type);
    return IsUpgradeType(type) ? m_afBuildingCounts[type - MO_UPGRADE_START] : 0.0f;
}

// The array starts at MO_UPGRADE_START, hence the subtraction. A value below the stored one is
// ignored.
void CMiniTechSummary::SetMinBuildingCount(MO_TYPE type, float f)
{
    MINI_ASSERT_TYPE(type);
    if (IsUpgradeType(type) && f > m_afBuildingCounts[type - MO_UPGRADE_START])
        m_afBuildingCounts[type - MO_UPGRADE_START] = f;
}

// A design without an entry gives -1, the same mark as an unset research flag.
float CMiniTechSummary::GetUnitUpgradesCount(const CDesign* pDesign) const
{
    const float* pf = m_mapUnitUpgrades.Find(pDesign);
    return pf ? *pf : -1.0f;
}

void CMiniTechSummary::SetMinUnitUpgradesCount(const CDesign* pDesign, float f)
{
    float* pf = m_mapUnitUpgrades.Find(pDesign);
    // The first value is stored as it is, even a negative one; later values count only when
    // higher.
    if (!pf)
        m_mapUnitUpgrades.Add(f, pDesign);
    else if (f > *pf)
        *pf = f;
}

} // namespace Game
