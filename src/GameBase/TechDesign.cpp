/*
 * Answers questions about technologies from two sources: a fixed table of names and descriptions
 * for research techs, and a registry of value curves filled from the balance record. Building
 * techs have no row in the table; their number is a map-object type shifted by GT_MO_OFFSET, and
 * their names come from that type. RegisterAllTechDesigns reads g_balance, so the balance must be
 * loaded first, and until it has run, look-ups find nothing and no tech counts as droppable.
 * Tooltip texts are put together on each call, since some lines quote balance values or depend on
 * the race.
 */
#include "GameBase/TechDesign.h"

#include "Game/World/GameMapObjBase.h"
#include "GameBase/Balance.h"
#include "GameBase/LowerCase.h"
#include "GameBase/OrderType.h"
#include "outside/Base/Assert.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace Game
{

namespace
{

// One research tech's texts, kept as untranslated narrow strings; Widen converts them on use.
struct STechRow
{
    const char* pszName;
    const char* pszDescription;
};

// Indexed directly by GAME_TECH, so a row's position is its tech and rows cannot be reordered on
// their own. Row 0 serves every tech outside the research range. Names are also the keys of
// FindGameTechByName, so changing one changes what that look-up accepts.
const STechRow s_aTechRows[GT_RESEARCH_LAST + 1] = {
    {"unknown research", "unknown"},
    {"Roach Shell", "unknown"},
    {"Toxic Bite", "This tech has been removed from the game"},
    {"Clench", "Roach's attack immobilizes its targets."},
    {"Madness", "A grenade that releases hallucinogenic gas, causing temporary insanity."},
    {"Implosion", "unknown"},
    {"Anti-Air", "Gives Fire Dome ability to attack air units."},
    {"Detection", "unknown"},
    {"Brawler Skin", "unknown"},
    {"Taunt", "Allows brawler to force engagement with enemy forces."},
    {"Steep Roads", "Allows Dump Trucks to make roads on steep areas."},
    {"Target Tracking", "Improves ability to attack moving units."},
    {"Levitation", "Gives units ability to levitate. Allows melee units to attack flying units."},
    {"Capture", "Gives Fire Truck ability to disable enemies units with a large net."},
    {"Hindsight", ""},
    {"Teleportation", "Allows your units to teleport anywhere on the map."},
    {"Fountain Heal", "Allows fountain to heal units."},
    {"Passive Repair", "Units are passively repaired over time."},
    {"Flame Wall", "Fountain with Flame Wall gives anti-melee protection to nearby units.  Enemy units near "
                   "protected units will burn."},
    {"Flame Resist", "unknown"},
    {"Enhanced Speed", "Allows units to move faster, especially in short stints."},
    {"Amplification", "unknown"},
    {"Extension", "unknown"},
    {"Human Range Translation", "unknown"},
    {"Human Damage Translation", "unknown"},
    {"Extender Flight", "unknown"},
    {"Acid Bomb", "The acid eats holes in armor."},
    {"EMP Grenade", "A grenade that temporarily disables the power of nearby structures."},
    {"Forced Descent", "A grenade that temporarily causes flying units to descend to the ground."},
    {"Sticky Bomb", "A grenade that sticks to its target and delivers high damage."},
    {"Selective Fire", "Prevents friendly-fire from occuring."},
    {"Slowness", "A slowness grenade is a special device that slows down enemy units in a particular area."},
    {"Mechanic Repair", "Mechanic can repair units and structures."},
    {"Nitro Implants", "unknown"},
    {"Turret Rotation Speed", "Increases speed at which weapons can rotate."},
    {"Human Body Armor", "unknown"},
    {"Piercing Resistance", "Stackable Research that gives Piercing Resistance to any unit type."},
    {"Protec Piercing Resistance", "Stackable Research that improves the Protec's Piercing Resistance Aura."},
    {"Flame Resistance", "Stackable Research that gives Flame Resistance to any unit type."},
    {"Protec Flame Resistance", "Stackable Research that improves the Protec's Flame Resistance Aura."},
    {"Concussive Resistance", "Stackable Research that gives Concussive Resistance to any unit type."},
    {"Protec Concussive Resistance",
     "Stackable Research that improves the Protec's Concussive Resistance Aura."},
};

// In the order of the four entries of the balance's resistance arrays; AddResistanceLines uses one
// index for both.
const char* const s_apszWeaponClassNames[4] = {"Piercing", "Concussive", "Flame", "Explosive"};

// Ordered by tech, so that walking the registry never depends on addresses.
std::map<int, CTechDesign>& Registry()
{
    // Created on first use, so it can be called during static initialisation. A std::map keeps its
    // elements in place, so pointers from LookUpTechDesign stay valid while more designs are
    // added.
    static std::map<int, CTechDesign> s_registry;
    return s_registry;
}

Base::CString Widen(const char* psz, bool bTranslate)
{
    Base::CString str;
    str.SetFromAnsi(psz, bTranslate);
    return str;
}

// A number with no decimals, as the description texts show it.
Base::CString WholeNumber(float f)
{
    // Even the largest float has only 39 digits before the point, so 64 characters are enough. The
    // value is rounded, not cut: 24.9 shows as 25.
    char sz[64];
    std::snprintf(sz, sizeof(sz), "%.0f", double(f));
    return Widen(sz, false);
}

// Appends one line per weapon class that has a resistance. pszFormat must take a string and then a
// double, in that order.
void AddResistanceLines(Base::TStack<Base::CString>& aLines, const float afResistance[4],
                        const char* pszFormat)
{
    for (int i = 0; i < 4; ++i)
    {
        // A class without resistance would read "only 100% damage", so it gets no line. If all
        // four are zero nothing is added, and the caller falls back to the table text.
        if (afResistance[i] == 0.0f)
            continue;
        // Each point of resistance adds half to the divisor: 1 leaves 100 / 1.5, shown as 67%, and
        // 2 leaves 100 / 2 = 50%.
        const float fPercent = 100.0f / (0.5f * afResistance[i] + 1.0f);
        char sz[256];
        std::snprintf(sz, sizeof(sz), pszFormat, s_apszWeaponClassNames[i], double(fPercent));
        aLines.Add(Widen(sz, true));
    }
}

// Adds lines for the techs whose text needs balance values or the race. Adding nothing is a valid
// answer: it tells GetGameTechDescription_Translated to use the table's description.
void AddSpecialDescriptionLines(Base::TStack<Base::CString>& aLines, GAME_TECH tech, RACE_TYPE race)
{
    switch (tech)
    {
    case GT_ROACH_SHELL:
        AddResistanceLines(aLines, g_balance.m_afRoachShellResistance,
                           "%s weapons (Bullet/Roach Bite) do only %0.0f%% damage against Roach Shell.");
        break;
    case GT_BRAWLER_SKIN:
        AddResistanceLines(aLines, g_balance.m_afBrawlerSkinResistance,
                           "%s weapons do only %0.0f%% damage against Brawler Skin.");
        break;
    case GT_IMPLOSION:
    {
        Base::CString str = Widen("Reduces area-of-effect of enemy attacks by ", true);
        // The factor is the share that remains, so 0.75 is shown as a reduction of 25.
        str += WholeNumber((1.0f - g_balance.fImplosionFactor) * 100.0f);
        str += u"%, for attacks near Fire Dome.";
        aLines.Add(str);
        break;
    }
    case GT_DETECTION:
        // Other races get no line here and end up with the table's description.
        if (race == RT_HUMAN)
            aLines.Add(Widen("Allows Dump Trucks to discover precious metal sites.", true));
        else if (race == RT_MUTANT)
            aLines.Add(Widen("Allows Thralls to discover precious metal sites.", true));
        break;
    case GT_STICKY_BOMB:
    {
        // The table text has to be added by hand, because the damage line below already keeps the
        // caller from falling back to it.
        aLines.Add(Widen(s_aTechRows[GT_STICKY_BOMB].pszDescription, true));
        Base::CString str = Widen("Explosion does ", true);
        str += WholeNumber(g_balance.m_stickyBomb.fDamage);
        str += u" points of damage.";
        aLines.Add(str);
        break;
    }
    default:
        break;
    }
}

// CRC of the characters of each lower-cased research-tech name to the tech.
const std::map<uint32_t, GAME_TECH>& TechNameCrcs()
{
    // Built once, on the first look-up, by the lambda that is called in place.
    static const std::map<uint32_t, GAME_TECH> s_map = []
    {
        std::map<uint32_t, GAME_TECH> map;
        // Starts after row 0, so the placeholder name never resolves to a tech.
        for (int tech = GT_ROACH_SHELL; tech <= GT_RESEARCH_LAST; ++tech)
        {
            const Base::CString str = LowerCaseCopy(Widen(s_aTechRows[tech].pszName, false));
            // If two names had the same checksum, emplace would keep the first one.
            map.emplace(str.GetHash(), GAME_TECH(tech));
        }
        return map;
    }();
    return s_map;
}

} // namespace

const char* CGameTechDesign::GetResearchTechRawName(GAME_TECH tech)
{
    // Never null: a building tech or an unknown one gets row 0.
    return IsResearchTech(tech) ? s_aTechRows[tech].pszName : s_aTechRows[0].pszName;
}

Base::CString CGameTechDesign::GetGameTechName(GAME_TECH tech, bool bTranslate)
{
    // The flag has no effect on building techs, whose display name is returned either way.
    if (IsUpgradeBuildingTech(tech))
        return IGameMapObjBase::GetMapObjName(ToMoType(tech), true);
    return Widen(GetResearchTechRawName(tech), bTranslate);
}

void CGameTechDesign::GetGameTechDescription_Translated(Base::CString& strName,
                                                        Base::TStack<Base::CString>& aLines, GAME_TECH tech,
                                                        RACE_TYPE race, MO_TYPE type)
{
    (void)type;
    if (IsUpgradeBuildingTech(tech))
    {
        // Only the name is set for building techs; aLines stays as it was.
        strName = IGameMapObjBase::GetMapObjName(ToMoType(tech), true);
        return;
    }
    strName = GetGameTechName(tech, true);
    // The caller's stack may already hold lines, so the fallback below compares with this count
    // and not with zero.
    const int cBefore = aLines.GetCount();
    if (IsResearchTech(tech))
        AddSpecialDescriptionLines(aLines, tech, race);
    // No special line was added. A tech that is neither a building nor a research tech also
    // arrives here, under the name of row 0, and is described as "unknown".
    if (aLines.GetCount() == cBefore)
    {
        const char* pszDescription = IsResearchTech(tech) ? s_aTechRows[tech].pszDescription : "unknown";
        aLines.Add(Widen(pszDescription, true));
    }
}

void CGameTechDesign::GetGameTechMouseOver(GAME_TECH tech, Base::CString& strTitle,
                                           Base::TStack<Base::CString>& aLines,
                                           Base::TStack<Base::CString>& aLines2, RACE_TYPE race)
{
    strTitle = GetGameTechName(tech, true);
    // The order appends to whatever the caller has put in aLines, so its title will be at this
    // index and not at 0.
    const int iFirst = aLines.GetCount();
    SOrderDef{COrderType(COrderType::OT_RESEARCH_TECH), tech}.GetOrderMouseOver(MO_UNKNOWN, race, aLines,
                                                                                aLines2);
    // Drops the order's title line, since strTitle already carries the tech's name. The check
    // keeps RemoveAt inside the stack if the order added nothing.
    if (aLines.GetCount() > iFirst)
        aLines.RemoveAt(iFirst);
}

// Techs that do nothing until a full level is reached answer 1; for the others any level will do.
float CGameTechDesign::GetMinLevelRequiredToWork(GAME_TECH tech)
{
    switch (tech)
    {
    case GT_TARGET_TRACKING:
    case GT_LEVITATION:
    case GT_TELEPORT:
    case GT_SELECTIVE_FIRE:
        return 1.0f;
    default:
        // ToGameTech is not constexpr, so this building tech cannot be a case label and is
        // compared here.
        return tech == ToGameTech(MO_RUN_AND_GUN_RESEARCH) ? 1.0f : 0.0f;
    }
}

// Tells whether levels beyond the first count. RegisterAllTechDesigns turns the answer into a
// research tech's maximum level, so a tech added to this list goes from 1 to 10000.
bool CGameTechDesign::IsGameTechStackable(GAME_TECH tech)
{
    if (IsUpgradeBuildingTech(tech))
        return true;
    switch (tech)
    {
    case GT_STEEP_ROADS:
    case GT_LEVITATION:
    case GT_FIRETRUCK_CAPTURE:
    case GT_TELEPORT:
    case GT_PASSIVE_HEAL:
    case GT_ENHANCED_SPEED:
    case GT_EMP_GRENADE:
    case GT_SLOWNESS:
    case GT_MECHANIC_REPAIR:
    case GT_ROTATION_SPEED:
    case GT_ADVMAT_RESIST_PIERCE:
    case GT_PROTEC_RESIST_PIERCE:
    case GT_ADVMAT_RESIST_FLAME:
    case GT_PROTEC_RESIST_FLAME:
    case GT_ADVMAT_RESIST_BLUNT:
    case GT_PROTEC_RESIST_BLUNT:
        return true;
    default:
        return false;
    }
}

bool CGameTechDesign::IsGameTechDroppable(GAME_TECH tech)
{
    // The answer comes from the registry, so a tech with no registered design is not droppable.
    const CTechDesign* pDesign = CTechDesign::LookUpTechDesign(tech);
    return pDesign && pDesign->IsDroppable();
}

GAME_TECH CGameTechDesign::FindGameTechByName(const Base::CString& strName)
{
    const auto& map = TechNameCrcs();
    // The map is keyed by lower-cased names and strName is hashed as given, so callers have to
    // lower it first.
    const auto it = map.find(strName.GetHash());
    if (it == map.end())
        return GT_UNKNOWN;
    // Confirm the hit: another text with the same checksum is not this tech's name.
    return LowerCaseCopy(Widen(s_aTechRows[it->second].pszName, false)) == strName ? it->second : GT_UNKNOWN;
}

CTechDesign* CTechDesign::LookUpTechDesign(GAME_TECH tech)
{
    auto& registry = Registry();
    // Uses find because operator[] would insert an empty design for each unknown tech.
    const auto it = registry.find(tech);
    return it == registry.end() ? nullptr : &it->second;
}

void CTechDesign::RegisterTechDesign(GAME_TECH tech, int nCurveMode, float fMaxLevel, float fFactor,
                                     bool bScaledByUser, bool bDroppable, float fReserve,
                                     const Base::CString& strName, const Base::CString& strDisplayName)
{
    // Creates the entry or returns the present one. Every field is then assigned, so nothing of an
    // earlier registration survives, and pointers already handed out see the new values.
    CTechDesign& design = Registry()[tech];
    design.m_tech = tech;
    design.m_fFactor = fFactor;
    design.m_nCurveMode = nCurveMode;
    design.m_bScaledByUser = bScaledByUser;
    design.m_bDroppable = bDroppable;
    design.m_fReserve = fReserve;
    design.m_fMaxLevel = fMaxLevel;
    design.m_strName = strName;
    design.m_strDisplayName = strDisplayName;
}

void CTechDesign::ClearRegistry()
{
    // Destroys the designs, so pointers from LookUpTechDesign must not be used after this.
    Registry().clear();
}

// Designs registered earlier are replaced one by one but not removed; call ClearRegistry first
// when the set of techs may have shrunk.
void CTechDesign::RegisterAllTechDesigns()
{
    for (int type = MO_UPGRADE_START; type <= MO_UPGRADE_END; ++type)
    {
        const GAME_TECH tech = CGameTechDesign::ToGameTech(MO_TYPE(type));
        const SBalance::SResearchTechSetting* pTechSetting = g_balance.FindResearchTechSetting(tech);
        BASE_ASSERT(pTechSetting);
        // A type without a setting is left out of the registry, so later look-ups for it return
        // null.
        if (!pTechSetting)
            continue;
        // The defaults for building techs; the branches below change them for certain type ranges.
        // The range tests rely on the numeric order of the MO_ values, so inserting a type can
        // move it into another group.
        int nMode = CM_DIMINISHING;
        float fFactor = 1.0f;
        bool bScaled = false;
        if (type >= MO_AMPLICON_UPGRADE && type <= MO_KARKINO_UPGRADE)
        {
            nMode = CM_LINEAR;
            fFactor = 2.0f;
        }
        else if (type <= MO_COMBUSTIVE_AREA_UPGRADE || type == MO_NITRO_LAB ||
                 type == MO_RUN_AND_GUN_RESEARCH)
        {
            fFactor = 0.9f;
            bScaled = true;
        }
        // Building techs always stack, hence the fixed maximum of 10000, the same value that
        // stackable research techs get below.
        RegisterTechDesign(tech, nMode, 10000.0f, fFactor, bScaled, pTechSetting->bTechDrop,
                           pTechSetting->fTechsReserve, IGameMapObjBase::GetMapObjName(MO_TYPE(type), false),
                           IGameMapObjBase::GetMapObjName(MO_TYPE(type), true));
    }

    const Base::TStack<GAME_TECH>& aOrder = g_balance.m_aResearchTechOrder;
    for (int i = 0; i < aOrder.GetCount(); ++i)
    {
        const GAME_TECH tech = aOrder[i];
        // Building techs in the order list belong to the first loop; handled here, they would have
        // their curve overwritten with the defaults.
        if (tech >= GT_MO_OFFSET)
            continue;
        const SBalance::SResearchTechSetting* pTechSetting = g_balance.FindResearchTechSetting(tech);
        BASE_ASSERT(pTechSetting);
        if (!pTechSetting)
            continue;
        int nMode = CM_DIMINISHING;
        float fFactor = 1.0f;
        bool bScaled = false;
        // Linear growth for the Protec resistances, a scaled 0.9 factor for the second group, and
        // the defaults for the rest.
        switch (tech)
        {
        case GT_PROTEC_RESIST_PIERCE:
        case GT_PROTEC_RESIST_FLAME:
        case GT_PROTEC_RESIST_BLUNT:
            nMode = CM_LINEAR;
            fFactor = 2.0f;
            break;
        case GT_TARGET_TRACKING:
        case GT_LEVITATION:
        case GT_TELEPORT:
        case GT_PASSIVE_HEAL:
        case GT_ENHANCED_SPEED:
        case GT_SELECTIVE_FIRE:
        case GT_ROTATION_SPEED:
        case GT_ADVMAT_RESIST_PIERCE:
        case GT_ADVMAT_RESIST_FLAME:
        case GT_ADVMAT_RESIST_BLUNT:
            fFactor = 0.9f;
            bScaled = true;
            break;
        default:
            break;
        }
        // A tech that does not stack is limited to one level, whatever curve it has.
        const float fMaxLevel = CGameTechDesign::IsGameTechStackable(tech) ? 10000.0f : 1.0f;
        RegisterTechDesign(tech, nMode, fMaxLevel, fFactor, bScaled, pTechSetting->bTechDrop,
                           pTechSetting->fTechsReserve, CGameTechDesign::GetGameTechName(tech, false),
                           CGameTechDesign::GetGameTechName(tech, true));
    }
}

// Does not apply m_fMaxLevel, so keeping the level within it is up to the caller.
float CTechDesign::GetValueAtLevel(float fLevel, bool bFull) const
{
    float fValue;
    switch (m_nCurveMode)
    {
    case CM_LINEAR:
        // With factor 2, level 0 gives 2 and level 2 gives 6.
        fValue = m_fFactor * (fLevel + 1.0f);
        break;
    case CM_FIRST_ONLY:
        if (fLevel >= 1.0f)
            return 0.0f;
        fValue = m_fFactor;
        break;
    default:
        // Also taken for an unrecognised mode. The value sinks towards the factor but never
        // reaches it: with factor 0.9, level 0 gives 1.9, level 1 gives 1.4 and level 3 gives
        // 1.15. A level of -1 would divide by zero.
        fValue = m_fFactor + 1.0f / (fLevel + 1.0f);
        break;
    }
    // A value of 1.4 becomes 1.05 when bFull is false.
    return bFull ? fValue : fValue * 0.75f;
}

} // namespace Game
