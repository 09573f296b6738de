// CUnit's information texts: the status label, the armour lines, the progress bar, the upgrade
// lines of Passive Repair and Levitation, and the building tech a unit still lacks.
#include "Game/Units/Unit.h"

#include "Game/Movement/MoveEngine.h"
#include "Game/World/GameMapObjBase.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/Requirements.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"

namespace Game
{

namespace
{

constexpr int c_cchLine = 200;
// Added to a structure's MO_TYPE to give its building tech: type 4 pairs with tech 61.
// FindMissingStructure and GetMissingTech both rely on this offset, so the two must stay in step.
constexpr int c_nFirstBuildingTech = 57;
constexpr int c_nKindLevitation = 12;
constexpr int c_nKindForcedDescent = 28;

// One row of the armour display for a damage class; GetMouseOverInfo walks the table in order, so
// the order of entries is the order on screen.
struct SArmourText
{
    // Goes unchanged to GetBaseResistance and GetDamageMultiplier, but as 3 + nClass to
    // GetResistance: class 2 reads entry 5 there.
    int nClass;
    const char16_t* pszLabel;
    const char16_t* pszPrefix;
    const char16_t* pszAcid;
};

const SArmourText c_aArmourTexts[] = {
    {2, u"Flame Resist:", u"Combustive damage to this unit is reduced by ",
     u"Acid Damage has removed this unit's combustive resistance."},
    {0, u"Pierce Armor:", u"Piercing damage to this unit is reduced by ",
     u"Acid Damage has negated this unit's piercing armor."},
    {1, u"Concussive Armor:", u"Concussive damage to this unit is reduced by ",
     u"Acid Damage has negated this unit's concussive armor."},
};

// The full-heal time in minutes with x upgrades; a decay of 0 or less counts as no decay.
float FullHealMinutes(float x)
{
    const float fDecay = g_balance.fPassiveHealDecay;
    // This test also keeps the division below away from zero.
    if (fDecay <= 0.0f)
        return g_balance.fPassiveHealInitial;
    // The time halves when x equals the decay: with an initial 10 minutes and a decay of 2, two
    // upgrades give 10 / (2 / 2 + 1) = 5 minutes.
    return g_balance.fPassiveHealInitial / (x / fDecay + 1.0f);
}

// The argument is the number of upgrades less one, since the duration is read from 0 for the first
// upgrade. The stored value is divided by 100, so 1500 reads as 15.0 seconds.
float LevitationSeconds(float x)
{
    return g_balance.m_levitationDuration.GetValue(x) / 100.0f;
}

// A whole level prints without decimals and any other with one: 2.0 gives "2", 2.5 gives "2.5".
Base::CString LevelText(float fLevel)
{
    return fLevel == float(int(fLevel)) ? Base::CString(16, u"%d", int(fLevel)) : Base::CString(16, u"%0.1f", double(fLevel));
}

} // namespace

// The first state that applies wins, so the order of the tests is the priority of the labels. When
// none applies, the line is left as the caller passed it.
void CUnit::GetMouseOverText(SMouseOverLine& line) const
{
    // With a null help text the line keeps the help it already had; the warning flag is set either
    // way.
    auto set = [&line](const Base::CString& strLabel, const char16_t* pszHelp)
    {
        line.strLabel = strLabel;
        if (pszHelp)
            line.strHelp = Base::CString(pszHelp);
        line.bWarning = true;
    };
    if (!m_strNote.IsEmpty())
        return set(m_strNote, nullptr);
    if (IsMad())
        return set(u"Madness", u"This unit is temporarily insane, and uncontrollable.  A Mind Blaster with Madness "
                               u"Research has induced the insanity.");
    if (IsHalted())
        return set(u"Clenched", u"This unit is being clenched by a roach.  This unit cannot move until the roach "
                                u"releases it.");
    // Tested before IsFrozen, so a unit for which both hold reads "Captured" and not "Stunned".
    if (m_bfFrozen != 0)
        return set(u"Captured", u"This unit is temporarily disabled.  A Firetruck has thrown a net over this.");
    if (IsFrozen())
        return set(u"Stunned", u"This unit is temporarily stunned.");
    if (IsSlowed())
        return set(u"Slowness", u"A nearby Cheiftain has inflicted slowness on this unit.");
    CAttacker::SMouseOverText text;
    // An attacker text with an empty title is passed over, which lets the missing-tech label below
    // still appear. Here the warning flag follows the text's own highlight.
    if (GetAttackerMouseOverText(text) && !text.strTitle.IsEmpty())
    {
        line.strLabel = text.strTitle;
        line.strHelp = text.strDescription;
        line.bWarning = text.bHighlight != 0;
        return;
    }
    const MO_TYPE typeMissing = FindMissingStructure();
    if (typeMissing == MO_UNKNOWN)
        return;
    line.strLabel = u"Needs Tech";
    line.bWarning = true;
    line.strHelp = Base::CString(c_cchLine, u"%s requires tech from %s in order to function correctly.",
                                 GetDisplayName().c_str(), IGameMapObjBase::GetMapObjName(typeMissing, true).c_str());
}

// Returns the structure whose tech the unit lacks, or MO_UNKNOWN when there is nothing to report.
// Both the "Needs Tech" label and GetMissingTech are built on this answer.
MO_TYPE CUnit::FindMissingStructure() const
{
    const int utype = GetUnitType();
    // These units are exempt whatever their design requires. The design test comes last here and
    // guards the dereference that follows.
    if (HasWeapon() || const_cast<CUnit*>(this)->GetPeon() || IsTransporter() || utype == U_GATE_TWIN ||
        utype == U_GATE_TWINS || !m_pDesign)
        return MO_UNKNOWN;
    const SRequirements& req = m_pDesign->GetRequirements();
    if (req.m_aBuildings.IsEmpty())
        return MO_UNKNOWN;
    // Only the first required building is considered; further entries in the list have no effect
    // on the result.
    const MO_TYPE type = req.m_aBuildings[0];
    const SStructureBalance* pBalance = g_balance.FindStructure(type);
    if (!pBalance)
        return MO_UNKNOWN;
    auto& techs = const_cast<CUnit*>(this)->GetTechs();
    for (Base::THashMap<CTechUser::SEntry, GAME_TECH>::Itr it(techs); CTechUser::SEntry* p = it.Current(); it.Next())
    {
        const GAME_TECH tech = p->tech;
        // The building tech itself settles the requirement: for type 4 that is tech 61. The lower
        // bound stops a negative type from matching a tech below 57.
        if (int(tech) >= c_nFirstBuildingTech && int(tech) == int(type) + c_nFirstBuildingTech)
            return MO_UNKNOWN;
        // A tech from the structure's research list settles it as well, even if the building tech
        // is not among the unit's techs.
        for (int i = 0; i < pBalance->m_aResearch.Count(); ++i)
            if (pBalance->m_aResearch[i] == tech)
                return MO_UNKNOWN;
    }
    return type;
}

// Adds a relevance test to FindMissingStructure, so this can return GT_UNKNOWN while the
// mouse-over label still names a missing structure.
GAME_TECH CUnit::GetMissingTech() const
{
    const MO_TYPE type = FindMissingStructure();
    if (type == MO_UNKNOWN)
        return GT_UNKNOWN;
    const GAME_TECH tech = GAME_TECH(int(type) + c_nFirstBuildingTech);
    return const_cast<CUnit*>(this)->IsTechRelevant(tech) ? tech : GT_UNKNOWN;
}

// Appends the attacker's rows first and then the armour rows. Rows already in aLines stay, and an
// override can add its own after calling this.
void CUnit::GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const
{
    Base::TStack<CAttacker::SInfoLine> aAttacker;
    GetAttackerMouseOverInfo(aAttacker);
    for (int i = 0; i < aAttacker.Count(); ++i)
    {
        SStatusLine line;
        line.strLabel = aAttacker[i].strLabel;
        line.strValue = aAttacker[i].strValueText;
        line.fNumber = aAttacker[i].fValue;
        line.fProgress = aAttacker[i].fLimit;
        line.nInt = aAttacker[i].nMode;
        line.strHelp = aAttacker[i].strDescription;
        aLines.Add(line);
    }
    for (const SArmourText& text : c_aArmourTexts)
    {
        // The base resistance is tested too, so armour whose current resistance has dropped to
        // zero keeps its row and can show "None".
        if (!(GetResistance(3 + text.nClass) > 0.0f) && !(GetBaseResistance(text.nClass) > 0.0f))
            continue;
        // With an amount of 1 the result is the share of the damage that gets through.
        const float m = GetDamageMultiplier(nullptr, text.nClass, 1.0f);
        SStatusLine line;
        line.strLabel = text.pszLabel;
        // A multiplier of exactly 1 means nothing is absorbed; the acid text is used only if the
        // unit has taken acid hits, otherwise the row shows 0%.
        if (m == 1.0f && GetAcidHits() > 0)
        {
            line.strValue = u"None";
            line.strHelp = text.pszAcid;
        }
        else
        {
            // A multiplier of 0.75 gives (1 - 0.75) * 100, shown as "25%"; the same string then
            // ends the help sentence.
            line.strValue = Base::CString(32, u"%0.0f%%", double((1.0f - m) * 100.0f));
            line.strHelp = Base::CString(text.pszPrefix) + line.strValue;
        }
        aLines.Add(line);
    }
}

// Picks a single bar by priority: frozen, then airborne, then levitating. A false return leaves
// the status untouched.
bool CUnit::GetMouseOverStatus(SProgressStatus& status) const
{
    const int now = ITimeLine::Now();
    if (m_bfFrozen != 0 && IsFrozen())
    {
        int tickDue = 0;
        const int tickScheduled = m_worker.GetScheduledAt();
        // The due tick must lie after the scheduled one, or the division would be by zero.
        // Scheduled at 100 and due at 300, tick 150 gives 0.25. Without a usable trigger the later
        // cases get their turn. This case leaves nKind as the caller set it.
        if (m_worker.GetTriggerTime(&tickDue) && tickDue > tickScheduled)
        {
            status.fProgress = float(now - tickScheduled) / float(tickDue - tickScheduled);
            return true;
        }
    }
    // A start of -1 means not running, and the length test guards the division. Started at 1000
    // for 400 ticks, tick 1100 gives 0.25.
    if (m_tickAirborneStart != -1 && m_cAirborneTicks > 0)
    {
        status.nKind = c_nKindForcedDescent;
        status.fProgress = float(now - m_tickAirborneStart) / float(m_cAirborneTicks);
        return true;
    }
    if (m_tickLevitationStart != -1 && m_cLevitationTicks > 0)
    {
        status.nKind = c_nKindLevitation;
        status.fProgress = float(now - m_tickLevitationStart) / float(m_cLevitationTicks);
        return true;
    }
    return false;
}

// Adds one line for the present level and one for the next, for techs 17 and 12; other techs add
// nothing.
void CUnit::GetInfo(STechInfoRequest& request) const
{
    const float L = request.fLevel;
    switch (int(request.tech))
    {
    case 17:
        if (L == 1.0f)
            request.aEffect.Add(Base::CString(c_cchLine, u"With one upgrade, unit full-heals in %0.1f minutes.",
                                              double(FullHealMinutes(1.0f))));
        else
            request.aEffect.Add(Base::CString(c_cchLine, u"With %s upgrades, unit full-heals in %0.1f minutes.",
                                              LevelText(L).c_str(), double(FullHealMinutes(L))));
        request.aNext.Add(Base::CString(c_cchLine, u"Another upgrade would reduce full-heal time to %0.1f minutes.",
                                        double(FullHealMinutes(L + 1.0f))));
        break;
    // Unlike the healing formula, the duration counts from 0: level 3 reads value 2, and the
    // next-upgrade line reads value 3.
    case 12:
        if (L == 1.0f)
            request.aEffect.Add(Base::CString(c_cchLine,
                                              u"Having one upgrade allows your unit to levitate for %0.1f seconds.",
                                              double(LevitationSeconds(0.0f))));
        else
            request.aEffect.Add(Base::CString(c_cchLine,
                                              u"Having %s upgrades allows your unit to levitate for %0.1f seconds.",
                                              LevelText(L).c_str(), double(LevitationSeconds(L - 1.0f))));
        request.aNext.Add(Base::CString(c_cchLine, u"Another upgrade would allow your unit to levitate for %0.1f seconds.",
                                        double(LevitationSeconds(L))));
        break;
    default:
        break;
    }
}

} // namespace Game
