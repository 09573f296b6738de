/*
 * Holds the global balance record and answers queries on it about structures, units, research and
 * weapon upgrades. The SBalance constructor puts in fixed values, and the setters and the
 * default-design registration then add to the same object, which the const getters read. Order
 * matters for structures: the extension layout and the cost of MO_PIPE must be in place before
 * SetStructureCost runs, because the net cost is worked out once, from what is stored at that
 * moment. Research prices are layered at query time: a tech's general setting first, then the
 * overrides of the structure asked about, then the race.
 */
#include "GameBase/Balance.h"

#include "GameBase/TechDesign.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Game
{

// Built during static initialisation, whose order across source files is not fixed, so the
// constructor must not read globals defined elsewhere.
SBalance g_balance;

const SRequirements& SRequirements::Empty()
{
    // Created on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const SRequirements s_empty;
    return s_empty;
}

const SResearchCost* SStructureBalance::FindResearchCost(GAME_TECH tech) const
{
    const auto it = m_mapResearchCost.find(tech);
    return it == m_mapResearchCost.end() ? nullptr : &it->second;
}

namespace
{

// Sets just these four fields; anything else in the shot record is left as it was.
void InitAbilityShot(SAbilityShotBalance& shot, MO_TYPE moShot, int nFlag, GAME_TECH tech)
{
    shot.moShot = moShot;
    shot.nFlag = nFlag;
    shot.tech = tech;
    shot.orderType = -1;
}

} // namespace

SBalance::SBalance()
{
    // Constants of the record that no key sets.
    ticksRefineFixed = 2400;
    fFixedPart3A = 1.75f;
    fFixedPart3B = 1.0f;
    const int anFixedPart2[8] = {200, 5, 15, 4, 8, 10, 15, 20};
    for (int i = 0; i < 8; ++i)
        m_anFixedPart2[i] = anFixedPart2[i];
    m_afFixedPart2[0] = m_afFixedPart2[1] = m_afFixedPart2[2] = 1.0f;
    fFixedPart2A = 1.0f;
    fFixedPart2B = 2.5f;
    m_afFixedPart34[0] = m_afFixedPart34[1] = 1.0f;
    m_afFixedPart34[2] = 100.0f;
    fSlownessPathMultiplier = 2.0f;
    fSlownessPathAddend = 100.0f;
    fFixedSlownessA = 0.0f;
    fFixedSlownessB = 50.0f;
    fFixedTeleport = 2.0f;
    m_afRoadFactor[12] = m_afRoadFactor[13] = -1.0f;
    nFixedNitro = 10;
    ticksSimpleEventDelay = 500;
    nFixedCargo = 1;
    const int anOptionSpace[4] = {1, 3, 2, 3};
    for (int i = 0; i < 4; ++i)
        m_anOptionSpaceNeeded[i] = anOptionSpace[i];
    nSpaceUsedPerGas = 1;
    fFixedTechDrop = 0.5f;
    fStingerShotDivisor = 0.025f;
    m_afAttackerFixed[0] = 20.0f;
    m_afAttackerFixed[1] = 10.0f;
    m_afAttackerFixed[2] = 10.0f;
    m_afAttackerFixed[3] = 20.0f;
    distMaxVulnerabilityRadius = 1.0f;
    nFixedVulnerability = 1;
    nFixedAttackerInt = 10;
    nShotStepTicks = 10;
    nShotStepCount = 50;
    nFixedAttackee = 2;
    fFixedAttackee = 7.0f;
    fFixedPlayer = 1.25f;
    fFixedUnitMultiplier = 3.0f;
    nFixedUnitTicks = 300;
    ticksTunnelTime = 3500;
    nFixedSites = 20;
    nSalvageUpgradeFixed = 200;
    nHealRate = 50;
    fGlobalHitPointModifierUnits = 1.0f;
    fGlobalHitPointModifierStructures = 1.0f;
    fTechProductionGlobalModifier = 1.0f;
    fTechProductionModifierIfOld = 1.0f;
    nPlayerPopLimit = -1;

    InitAbilityShot(m_stickyBomb, MO_STICKY_BOMB, 1, GT_STICKY_BOMB);
    InitAbilityShot(m_slowness, MO_SLOWNESS_SHOT, 0, GT_SLOWNESS);
    InitAbilityShot(m_madness, MO_MADNESS_SHOT, 0, GT_MADNESS);
    InitAbilityShot(m_emp, MO_EMP_GRENADE, 0, GT_EMP_GRENADE);
    InitAbilityShot(m_forcedDescent, MO_FORCED_DESCENT, 0, GT_FORCED_DESCENT);
    InitAbilityShot(m_taunt, MO_TAUNT_SHOT, 0, GT_BRAWLER_TAUNT);
}

SBalance::~SBalance() = default;

SStructureBalance* SBalance::FindStructure(MO_TYPE type)
{
    // The type check must come first: the offset from MO_STRUCTURE_START is a valid index for
    // structure types alone. Other types give null, without an assertion.
    return IsStructureType(type) ? &m_aStructures[type - MO_STRUCTURE_START] : nullptr;
}

const SStructureBalance* SBalance::FindStructure(MO_TYPE type) const
{
    return IsStructureType(type) ? &m_aStructures[type - MO_STRUCTURE_START] : nullptr;
}

SStructureBalance& SBalance::GetStructure(MO_TYPE type)
{
    BASE_ASSERT(type >= MO_STRUCTURE_START && type <= MO_STRUCTURE_END);
    const int i = type - MO_STRUCTURE_START;
    BASE_ASSERT(i >= 0 && i < c_cStructureTypes);
    // If execution goes on after a failed assertion, a bad type yields entry 0, so the reference
    // is valid but a write through it changes the first structure.
    return m_aStructures[(i >= 0 && i < c_cStructureTypes) ? i : 0];
}

SBalance::SResearchTechSetting* SBalance::GetOrCreateResearchTechSetting(GAME_TECH tech)
{
    const auto it = m_mapResearchTechSettings.find(tech);
    if (it != m_mapResearchTechSettings.end())
        return &it->second;
    // Reached when the tech has no setting yet, so each tech enters the order list once, at its
    // first request, however often it is asked for later.
    m_aResearchTechOrder.Add(tech);
    return &m_mapResearchTechSettings[tech];
}

const SBalance::SResearchTechSetting* SBalance::FindResearchTechSetting(GAME_TECH tech) const
{
    const auto it = m_mapResearchTechSettings.find(tech);
    return it == m_mapResearchTechSettings.end() ? nullptr : &it->second;
}

// Asserts on a missing setting but can still return null, which is why the cost and time queries
// below test the pointer.
const SBalance::SResearchTechSetting* SBalance::GetResearchTechSetting(GAME_TECH tech) const
{
    const SResearchTechSetting* pTechSetting = FindResearchTechSetting(tech);
    BASE_ASSERT(pTechSetting);
    return pTechSetting;
}

const SRequirements& SBalance::GetUnitRequirements(U_TYPE utype) const
{
    BASE_ASSERT(utype >= 0 && utype < U_TOTAL);
    return (utype >= 0 && utype < U_TOTAL) ? m_aUnitRequirements[utype] : SRequirements::Empty();
}

bool SBalance::IsBuiltThroughYard(MO_TYPE type)
{
    // Works by exclusion and by enum ranges: a type outside them gives true even if it is no
    // structure, and reordering the MO_ values changes the answer.
    return !(type == MO_GRUNK_RESOURCE || (type >= MO_GATE && type <= MO_WALL) ||
             (type >= MO_PIPE && type <= MO_YARD));
}

bool SBalance::IsRegularStructureType(MO_TYPE type)
{
    // Unlike the test above, this names MO_YARD alone rather than the range from MO_PIPE, and it
    // also excludes the MO_GFX_STRUCTURE range.
    return !(type == MO_GRUNK_RESOURCE || (type >= MO_GATE && type <= MO_WALL) ||
             (type >= MO_GFX_STRUCTURE_SMALL && type <= MO_GFX_STRUCTURE_LARGE) || type == MO_YARD);
}

bool SBalance::SetStructureCost(MO_TYPE type, int64_t nCost)
{
    SStructureBalance& structure = GetStructure(type);
    // The costs come from the balance text or a replay's copy: the sum is taken wide and a net
    // cost outside 0 .. INT_MAX is refused (kept at the nearest bound).
    if (IsBuiltThroughYard(type))
    {
        // The structure's own tile plus one for each extension. With 3 extensions and a pipe cost
        // of 20, a given cost of 500 is stored as 500 - 4 * 20 = 420; a given cost of 50 comes to
        // -30, is stored as 0 and returns false.
        const int64_t cTiles = structure.m_aExtensionLayout.GetCount() + 1;
        nCost -= cTiles * int64_t(GetStructure(MO_PIPE).nGrunkCost);
    }
    structure.nGrunkCost = int(std::clamp<int64_t>(nCost, 0, std::numeric_limits<int>::max()));
    return nCost >= 0 && nCost <= std::numeric_limits<int>::max();
}

void SBalance::AddStructureExtension(MO_TYPE type, const SExtensionLayout& layout)
{
    GetStructure(type).m_aExtensionLayout.Add(layout);
}

void SBalance::SetStructureFloat(MO_TYPE type, float f)
{
    GetStructure(type).fAttackeeParam = f;
}

MO_TYPE SBalance::GetWeaponClassUpgradeBuilding_Dmg(int wc) const
{
    // The cast turns a negative class into a huge unsigned number, so one comparison covers both
    // bounds. The same test picks MO_UNKNOWN below.
    BASE_ASSERT_TEXT(unsigned(wc) < unsigned(c_cWeaponClasses),
                     "(unsigned)wc < SizeOfArray(m_aWeaponClassUpgrade_Dmg)");
    return unsigned(wc) < unsigned(c_cWeaponClasses) ? m_aWeaponClassUpgrade_Dmg[wc] : MO_UNKNOWN;
}

MO_TYPE SBalance::GetWeaponClassUpgradeBuilding_Range(int wc) const
{
    BASE_ASSERT_TEXT(unsigned(wc) < unsigned(c_cWeaponClasses),
                     "(unsigned)wc < SizeOfArray(m_aWeaponClassUpgrade_Range)");
    return unsigned(wc) < unsigned(c_cWeaponClasses) ? m_aWeaponClassUpgrade_Range[wc] : MO_UNKNOWN;
}

MO_TYPE SBalance::GetWeaponClassUpgradeBuilding_Area(int wc) const
{
    BASE_ASSERT_TEXT(unsigned(wc) < unsigned(c_cWeaponClasses),
                     "(unsigned)wc < SizeOfArray(m_aWeaponClassUpgrade_Area)");
    return unsigned(wc) < unsigned(c_cWeaponClasses) ? m_aWeaponClassUpgrade_Area[wc] : MO_UNKNOWN;
}

void SBalance::RegisterDefaultDesign(CDesign* pDesign, U_TYPE utype)
{
    // U_UNKNOWN is accepted as "no default design" and ignored quietly; other values out of range
    // assert first.
    if (utype == U_UNKNOWN)
        return;
    BASE_ASSERT_TEXT(utype >= 0 && utype < U_TOTAL, "utype >= 0 && utype < SizeOfArray(m_aDesigns)");
    if (utype < 0 || utype >= U_TOTAL)
        return;
    // Each unit type expects one registration. If execution continues past the assertion, the
    // later design replaces the earlier one.
    BASE_ASSERT(m_aDesigns[utype] == nullptr);
    m_aDesigns[utype] = pDesign;
}

int SBalance::GetResearchTechScore(GAME_TECH tech)
{
    // The cases are raw GAME_TECH values, so renumbering that enum would shift the scores without
    // a compile error. Techs not listed score 0.
    switch (tech)
    {
    case 1:
    case 3:
    case 8:
    case 9:
    case 10:
    case 15:
    case 17:
    case 30:
    case 31:
    case 32:
        return 15;
    case 11:
    case 16:
    case 18:
    case 19:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
        return 20;
    case 13:
        return 35;
    case 20:
    case 33:
    case 34:
        return 10;
    default:
        return 0;
    }
}

int SBalance::GetBuildingTechScore(int)
{
    return 0;
}

float SBalance::GetVulnerabilityFactor(int n)
{
    // Equals sqrt(3.8 / (n + 3.8)): 1.0 for n = 0, about 0.89 for 1 and 0.70 for 4, falling ever
    // more slowly. n must be above -3.8, or the root has no real value.
    return float(std::sqrt(3.8) / std::sqrt(double(n) + 3.8));
}

// Takes the general price, lets the structure override single parts of it, then drops the resource
// the race does not pay. For 100/50/3 (primary, gas, people) and an override of -1/80/-1 the
// result is 100/80/3, which becomes 100/0/3 for mutants and 100/80/0 for other races.
void SBalance::GetResearchTechCost(GAME_TECH tech, int& nPrimary, int& nGas, int& nPeople, RACE_TYPE race,
                                   MO_TYPE moType) const
{
    nPrimary = nGas = nPeople = 0;
    const SResearchTechSetting* pTechSetting = GetResearchTechSetting(tech);
    if (pTechSetting)
    {
        nPrimary = pTechSetting->nGrunkCost;
        nGas = pTechSetting->nGasCost;
        nPeople = pTechSetting->nPeopleCost;
    }
    // A moType that is no structure gives null here, and the general price stands.
    if (const SStructureBalance* pStructure = FindStructure(moType))
    {
        if (const SResearchCost* pOverride = pStructure->FindResearchCost(tech))
        {
            // -1 means "not overridden", so an override of 0 does count and makes that part free.
            if (pOverride->nPrimary != -1)
                nPrimary = pOverride->nPrimary;
            if (pOverride->nGas != -1)
                nGas = pOverride->nGas;
            if (pOverride->nPeople != -1)
                nPeople = pOverride->nPeople;
        }
    }
    // Must follow the overrides, otherwise an override could bring back the resource this race
    // does not use.
    if (race == RT_MUTANT)
        nGas = 0;
    else
        nPeople = 0;
}

int SBalance::GetResearchTime(GAME_TECH tech, float fLevel) const
{
    const SResearchTechSetting* pTechSetting = GetResearchTechSetting(tech);
    if (!pTechSetting)
        return 0;
    int ticks = pTechSetting->ticksResearchTime;
    // The factor applies once, however far fLevel is above 1, and the product is cut down to whole
    // ticks: 1001 ticks at a factor of 1.5 give 1501.
    if (fLevel >= 1.0f && CGameTechDesign::IsGameTechStackable(tech))
        ticks = int(float(ticks) * fStackedResearchTimeFactor);
    return ticks;
}

} // namespace Game
