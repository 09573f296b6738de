// The structure, research-tech and bomb-round sections of the balance file. The order of the
// keys in each reader is the order of its values in the binary copy.
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/TechDesign.h"

#include "outside/Base/Assert.h"

#include <cmath>
#include <cstring>

namespace Game
{

namespace
{

// Fills the structure, research and bomb-round values of SBalance from settings blocks.
// ReadStructureSection takes the keys shared by every structure, then those of buildings, and
// passes upgrade buildings on to ReadUpgradeBuildingTechs, which reads the production keys that
// ReadResearchTechSection also reads for plain techs. Words become flags, floats become ticks and
// 1-based ages become indexes through the small helpers. The defaults, global modifiers and
// game-age list used here are members of the same object, so they must hold their values before a
// section is read.
const char* const s_apszWeaponClassNames[c_cWeaponClasses] = {"Piercing", "Concussive", "Flame", "Explosive"};

bool EqualsNoCase(const Base::CAnsiString& str, const char* psz)
{
    // The length test makes this a whole-word match: "only" shares its first two letters with "on"
    // but has length 4, not 2, so it is refused.
    const int cch = int(std::strlen(psz));
    return str.Length() == cch && str.CompareNI(psz, cch) == 0;
}

bool IsOn(const Base::CAnsiString& str)
{
    // An empty string gives false just as "off" does. Callers with a default other than false must
    // test for an empty string first, as the TechDrop reads do.
    return EqualsNoCase(str, "on");
}

int RoundToTicks(float f)
{
    // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
    return int(std::floor(f + 0.5f));
}

// The game age of a section ("GameAge", 1-based) as a 0-based age, at most the last age.
int ToGameAge(int nValue, int cAges)
{
    int nAge = nValue - 1;
    // The upper limit comes before the lower one so that an empty age list still gives 0. With
    // four ages, 9 becomes 8 and then 3; with no ages, 1 becomes 0, then -1, and the return line
    // lifts it to 0.
    if (nAge > cAges - 1)
        nAge = cAges - 1;
    return nAge < 0 ? 0 : nAge;
}

Base::CString Widen(const char* psz)
{
    Base::CString str;
    str.SetFromAnsi(psz, true);
    return str;
}

} // namespace

// A section error of the structure and upgrade readers: the box in text mode, a refused copy in
// binary mode.
static void ReportSectionError(SBalance& balance, const Base::CSettingsBlock& block,
                               const Base::CString& strLine)
{
    if (balance.IsBinaryMode())
    {
        // This call returns, so the caller carries on with the rest of its section after a refused
        // copy. In text mode the exit below ends the run instead.
        balance.RefuseBinaryCopy(block.GetName().c_str());
        return;
    }
    Base::CString strText = u"Error in ";
    Base::CString strName;
    strName.SetFromAnsiString(block.GetName(), true);
    strText += strName;
    strText += u"\r\n\r\n";
    strText += strLine;
    ExitWithBalanceError(strText, GetBalanceSettingsErrorCaption());
}

void SBalance::ReadStructureSection(Base::CSettingsBlock& block, MO_TYPE type)
{
    CheckBlockError(block);
    SStructureBalance& structure = GetStructure(type);
    // The cost goes through SetStructureCost and not straight into the field because the call can
    // reject it, and a false result is what raises the error.
    if (!SetStructureCost(type, ReadIntMin(block, "GrunkCost", 0)))
        ReportSectionError(
            *this, block,
            Widen("The grunk cost for this structure must be more than the cost of the pipe needed "
                  "to make the structure.\r\n\r\n"));
    structure.ticksBuildTime = ReadIntMin(block, "BuildTime", 1);
    // The minimum of 1 applies to the number in the section; the global modifier comes after it. A
    // value of 1 with a modifier of 0.5 ends as 0.5.
    structure.fHitPoints = ReadFloatMin(block, "HitPoints", 1.0f) * fGlobalHitPointModifierStructures;
    int nPower = 0;
    // The requirement is written only when the key was found; otherwise the structure keeps the
    // value it already had.
    if (ReadOptionalInt(block, nPower, "PowerUsage"))
        structure.m_aPowerRequirement = nPower;
    structure.m_requirements.m_nGameAge =
        ToGameAge(ReadIntDefault(block, "GameAge", 1), m_aGameAgeStartTicks.GetCount());
    // Other types end here, so none of the keys below, nor the requirements list, is asked for
    // them.
    if (!IsBuildingType(type))
        return;

    ReadRequires(block, structure.m_requirements);
    structure.fRebuildCostFactor = ReadFloatDefault(block, "RebuildCostFactor", 1.0f);
    structure.nConcurrentUnloaders = ReadIntDefault(block, "ConcurrentUnloaders", 1);
    const Base::CAnsiString strDestroySite = ReadOptionalString(block, "DestroySite");
    // Each flag is set by its own word, else it takes the defaults' flag.
    structure.bDestroySite = IsOn(strDestroySite) || m_structureDefaults.bDestroySite;
    structure.bDestroySiteNonGas =
        EqualsNoCase(strDestroySite, "non-gas") || m_structureDefaults.bDestroySiteNonGas;
    for (int wc = 0; wc < c_cWeaponClasses; ++wc)
    {
        // Builds keys such as "FlameResistance". The position in the name table is also the index
        // into m_afResistance, so reordering the names would move values to other classes.
        const Base::CAnsiString strKey = Base::CAnsiString(s_apszWeaponClassNames[wc]) + "Resistance";
        structure.m_afResistance[wc] =
            ReadFloatDefault(block, strKey.c_str(), m_structureDefaults.m_afResistance[wc]);
    }
    ReadResearchList("Research", block, structure.m_aResearch, structure.m_mapResearchCost);
    ReadUnitsList(block, type);
    // The test needs the upgrade buildings to have consecutive type numbers between these two
    // ends.
    if (type >= MO_UPGRADE_START && type <= MO_UPGRADE_END)
        ReadUpgradeBuildingTechs(block, type);
}

void SBalance::ReadUpgradeBuildingTechs(Base::CSettingsBlock& block, MO_TYPE type)
{
    SResearchTechSetting& research = *GetOrCreateResearchTechSetting(CGameTechDesign::ToGameTech(type));
    // The flag is only ever raised here. A missing key or another word leaves it as it was.
    if (IsOn(ReadOptionalString(block, "TechUsageScaled")))
        research.bTechUsageScaled = true;
    research.fTechsReserve = ReadFloatDefault(block, "TechsReserve", fTechsReserveDefault);
    research.fTechsInitial = ReadFloatDefault(block, "TechsInitial", fTechsInitialDefault);
    const int nProduction = ReadIntDefault(block, "TechProductionTime", ticksTechProductionDefault);
    // The second delay starts from the rounded first one, not from the raw key. A production time
    // of 5 with a global modifier of 0.5 gives 2.5, so 3 ticks; an old-tech modifier of 0.5 then
    // gives 1.5, so 2 ticks.
    research.ticksDelayPerTechProduced = RoundToTicks(float(nProduction) * fTechProductionGlobalModifier);
    research.ticksDelayPerTechProducedIfOld =
        RoundToTicks(float(research.ticksDelayPerTechProduced) * fTechProductionModifierIfOld);
    BASE_ASSERT(research.ticksDelayPerTechProduced >= 0);
    const Base::CAnsiString strTechDrop = ReadOptionalString(block, "TechDrop");
    // A missing key takes the default, while a key with any word but "on" turns the drop off.
    research.bTechDrop = strTechDrop.IsEmpty() ? bTechDropDefault : IsOn(strTechDrop);

    struct
    {
        const char* pszSuffix;
        const char* pszWord;
        // Points at the balance object's own array, so a write through a line of this const table
        // changes the member.
        MO_TYPE* aBuildings;
    } const aLines[] = {{"Damage", "damage", m_aWeaponClassUpgrade_Dmg},
                        {"Range", "range", m_aWeaponClassUpgrade_Range},
                        {"Area", "area", m_aWeaponClassUpgrade_Area}};
    for (const auto& line : aLines)
    {
        Base::TStack<Base::CAnsiString> aItems;
        const Base::CAnsiString strKey = Base::CAnsiString("UpgradeTypes") + line.pszSuffix;
        ReadStringList(block, strKey.c_str(), aItems, true, true);
        for (int i = 0; i < aItems.GetCount(); ++i)
        {
            for (int wc = 0; wc < c_cWeaponClasses; ++wc)
            {
                if (!EqualsNoCase(aItems[i], s_apszWeaponClassNames[wc]))
                    continue;
                // MO_UNKNOWN marks a free slot, and the first building to claim a class for one
                // kind of upgrade keeps it. The same class twice in one list is reported too, as
                // the first mention has filled the slot.
                if (line.aBuildings[wc] != MO_UNKNOWN)
                {
                    ReportSectionError(
                        *this, block,
                        Base::CString(200, u"weapon class %S already has a building for %S upgrades",
                                      s_apszWeaponClassNames[wc], line.pszWord));
                    continue;
                }
                // The link is stored both ways: class to building here, and building to class on
                // the next line.
                line.aBuildings[wc] = type;
                GetStructure(type).m_aUpgradedClasses.Add(wc);
            }
        }
    }
}

void SBalance::ReadResearchTechSection(Base::CSettingsBlock& block, GAME_TECH tech)
{
    CheckBlockError(block);
    // The setting is created if the tech has none yet. ResearchTime and GrunkCost have no default,
    // unlike the other numbers.
    SResearchTechSetting& setting = *GetOrCreateResearchTechSetting(tech);
    setting.ticksResearchTime = ReadInt(block, "ResearchTime");
    setting.nGrunkCost = ReadInt(block, "GrunkCost");
    setting.nGasCost = ReadIntDefault(block, "GasCost", 0);
    setting.nPeopleCost = ReadIntDefault(block, "PeopleCost", 0);
    setting.fRebuildCostFactor = ReadFloatDefault(block, "RebuildCostFactor", 1.0f);
    if (IsOn(ReadOptionalString(block, "TechUsageScaled")))
        setting.bTechUsageScaled = true;
    setting.fTechsReserve = ReadFloatDefault(block, "TechsReserve", fTechsReserveDefault);
    setting.fTechsInitial = ReadFloatDefault(block, "TechsInitial", fTechsInitialDefault);
    const int nProduction = ReadIntDefault(block, "TechProductionTime", ticksTechProductionDefault);
    setting.ticksDelayPerTechProduced = RoundToTicks(float(nProduction) * fTechProductionGlobalModifier);
    setting.ticksDelayPerTechProducedIfOld =
        RoundToTicks(float(setting.ticksDelayPerTechProduced) * fTechProductionModifierIfOld);
    BASE_ASSERT_TEXT(setting.ticksDelayPerTechProduced >= 0, "setting.ticksDelayPerTechProduced >= 0");
    const Base::CAnsiString strTechDrop = ReadOptionalString(block, "TechDrop");
    setting.bTechDrop = strTechDrop.IsEmpty() ? bTechDropDefault : IsOn(strTechDrop);
    setting.m_requirements.m_nGameAge =
        ToGameAge(ReadIntDefault(block, "GameAge", 1), m_aGameAgeStartTicks.GetCount());
    ReadRequires(block, setting.m_requirements);
    // The check at the top runs before any key is read, so this one covers the reads in between.
    CheckBlockError(block);
}

void SBalance::ReadBombRoundSection(Base::CSettingsBlock& block)
{
    fUnitSpeedFactor = ReadFloat(block, "UnitSpeedFactor");
    fUnitSpeedFactorCarrying = ReadFloat(block, "UnitSpeedFactor_Carrying");
    nHumanGrunkStartGame = ReadInt(block, "HumanGrunkStartGame");
    nMutantGrunkStartGame = ReadInt(block, "MutantGrunkStartGame");
    nHumanGasStartGame = ReadInt(block, "HumanGasStartGame");
    nMutantPeopleStartGame = ReadInt(block, "MutantPeopleStartGame");
    nPlayerPopLimit = ReadIntMin(block, "PlayerPopLimit", 0);
    // Index 0 is the human side and 1 the mutant side, for both the lists and their cost maps.
    ReadResearchList("ResearchHuman", block, m_aBombRoundResearch[0], m_amapBombRoundResearchCost[0]);
    ReadResearchList("ResearchMutant", block, m_aBombRoundResearch[1], m_amapBombRoundResearchCost[1]);
    // The position here is the index in m_aRoundRewardTables: win tables are even and lose tables
    // odd, so MutantPeople_LoseRound is 5. Moving a key moves its table.
    const char* const apszRewardKeys[8] = {
        "HumanGrunk_WinRound",   "HumanGrunk_LoseRound",   "MutantGrunk_WinRound", "MutantGrunk_LoseRound",
        "MutantPeople_WinRound", "MutantPeople_LoseRound", "HumanGas_WinRound",    "HumanGas_LoseRound"};
    for (int i = 0; i < 8; ++i)
        ReadGraphTable(block, apszRewardKeys[i], m_aRoundRewardTables[i], false, false, false, false, false);
    // The four times are scaled by 100 before rounding, so 0.125 gives 12.5 and then 13 ticks.
    ticksCountdownPlantedBomb = RoundToTicks(ReadFloat(block, "CountdownPlantedBombExplodes") * 100.0f);
    ticksUnitBuyPeriod = RoundToTicks(ReadFloat(block, "UnitBuyPeriod") * 100.0f);
    ticksRoundRespawn = RoundToTicks(ReadFloat(block, "RoundRespawnTime") * 100.0f);
    ticksMaxRoundTime = RoundToTicks(ReadFloat(block, "MaxRoundTime") * 100.0f);
    bClearUnitsEachRound = IsOn(ReadString(block, "ClearUnitsEachRound"));
    fExplosionDamage = ReadFloat(block, "ExplosionDamage");
    fExplosionArea = ReadFloat(block, "ExplosionArea");
}

} // namespace Game
