// The balance load: choosing the source, the part tags and the file CRC, the seven value parts in
// their fixed order (which is the format of the binary copy), the build plans, and the end of the
// load. Every value goes through a reader, so a text load records exactly what a binary load of
// its copy reads back.
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/GameSettings.h"
#include "GameBase/MissionBalanceSink.h"
#include "GameBase/TechDesign.h"

#include "Bedrox/File.h"
#include "Game/World/GameMapObjBase.h"
#include "outside/Base/Assert.h"

#include <cmath>
#include <map>
#include <vector>
#include <cstdint>
#include <cstring>
#include <new>

namespace Game
{

namespace
{

// Parts are numbered from 1 to this value. ReadValuePart needs a case for each number, and
// LoadParts checks a tag after each one, so changing the count changes the layout of the binary
// copy.
constexpr int c_cValueParts = 7;

// Pairs a section name with a number whose meaning belongs to the table that holds it: the callers
// cast it to GAME_TECH, MO_TYPE or U_TYPE, or use it directly as an array index.
struct SNamedType
{
    const char* pszSection;
    int type;
};

// The research-tech sections of part 1, in their order of reading.
const SNamedType s_aResearchTechSections[] = {
    {"ROACH_SHELL", 1},
    {"ROACH_CLENCH", 3},
    {"MADNESS", 4},
    {"IMPLOSION", 5},
    {"ANTIAIR", 6},
    {"DETECTION", 7},
    {"BRAWLER_SKIN", 8},
    {"BRAWLER_TAUNT", 9},
    {"STEEP_ROADS", 10},
    {"TARGET_TRACKING", 11},
    {"LEVITATION", 12},
    {"FIRETRUCK_CAPTURE", 13},
    {"TELEPORT", 15},
    {"ENHANCED_SPEED", 20},
    {"PASSIVE_HEAL", 17},
    {"FLAME_WALL", 18},
    {"KARKINO_ACID", 26},
    {"EMP_GRENADE", 27},
    {"FORCED_DESCENT", 28},
    {"STICKY_BOMB", 29},
    {"SELECTIVE_FIRE", 30},
    {"SLOWNESS", 31},
    {"ROTATION_SPEED", 34},
    {"PROTEC_RESIST_PIERCE", 37},
    {"PROTEC_RESIST_FLAME", 39},
    {"PROTEC_RESIST_BLUNT", 41},
    {"ADVMAT_RESIST_PIERCE", 36},
    {"ADVMAT_RESIST_FLAME", 38},
    {"ADVMAT_RESIST_BLUNT", 40},
};

// The structure sections of part 5, in their order of reading.
const SNamedType s_aStructureSections[] = {
    {"PIPE", 18},
    {"WALL", 16},
    {"HUMAN_GATE", 14},
    {"ROAD", 15},
    {"FLAME_TOWER", 48},
    {"FLAK_TOWER", 49},
    {"SUPER_GUN", 35},
    {"PIPE_TORPEDO", 36},
    {"SALVAGE_YARD", 27},
    {"REFINERY", 30},
    {"GARAGE", 66},
    {"ADV_GARAGE", 67},
    {"HUMAN_CHAMBER", 68},
    {"BARRACKS", 69},
    {"WINDMILL", 97},
    {"KINETIC_DAMAGE_UPGRADE", 50},
    {"KINETIC_RANGE_UPGRADE", 51},
    {"COMBUSTIVE_DAMAGE_UPGRADE", 52},
    {"COMBUSTIVE_RANGE_UPGRADE", 53},
    {"COMBUSTIVE_AREA_UPGRADE", 54},
    {"FIRE_STATION", 59},
    {"MECHANIC_DEPOT", 60},
    {"NITRO_LAB", 61},
    {"RUN_AND_GUN_RESEARCH", 62},
    {"ADV_MATERIALS", 83},
    {"ENGINEERING_RESEARCH", 76},
    {"FOUNTAIN", 38},
    {"FIRE_DOME", 39},
    {"REPAIR_STATION", 40},
    {"POWER_PLANT", 98},
    {"CAPTURED_HUT", 33},
    {"DISPOSAL", 28},
    {"CHAMBER", 77},
    {"TEMPLE", 78},
    {"MUTANT_GARAGE", 85},
    {"ROACH_BEACON", 79},
    {"WARP_RESEARCH", 63},
    {"PROTEC_UPGRADE", 82},
    {"AMPLICON_UPGRADE", 55},
    {"EXTENDER_UPGRADE", 56},
    {"KARKINO_UPGRADE", 57},
    {"CHIEFTAIN_UPGRADE", 58},
    {"REMOTE_VIEWING", 80},
    {"METABOLIC_RESEARCH", 64},
    {"SUPER_TEMPLE", 41},
    {"SUPER_TANK_FACTORY", 42},
};

// The unit sections of part 6, in their order of reading.
const SNamedType s_aUnitSections[] = {
    {"GATLING_CAR", 3},   {"FLAME_BIKE", 0}, {"TANK", 4},       {"SUPER_TANK", 5},     {"FLAME_TANK", 6},
    {"DUMP_TRUCK", 7},    {"SEMI", 8},       {"FIRE_TRUCK", 9}, {"MECHANIC", 11},      {"PEACE_KEEPER", 12},
    {"STINGER", 13},      {"GUNSHIP", 14},   {"ZEPPELIN", 15},  {"ROACH", 16},         {"THRALL", 17},
    {"MIND_BLASTER", 18}, {"PROTEC", 19},    {"BRAWLER", 20},   {"SUPER_BRAWLER", 21}, {"KARKINO", 23},
    {"AMPLICON", 25},     {"EXTENDER", 24},  {"CHIEFTAIN", 26}, {"GATE_TWINS", 27},    {"GATE_TWIN", 28},
};

// The sections checked for errors at the end of part 7, in this order.
const char* const s_apszCheckedSections[] = {
    "RESOURCE_GATHERING",
    "UPGRADE_IMPROVEMENT",
    "MISC",
    "RANGE_CLASSES",
    "TEAMMATES_APART",
    "TEAMMATES_TOGETHER",
    "FLAME_TOWER",
    "SUPER_GUN",
    "PIPE_TORPEDO",
    "STICKY_BOMB",
    "SLOWNESS",
    "EMP_GRENADE",
    "FORCED_DESCENT",
    "BRAWLER_TAUNT",
    "MADNESS",
    "NITRO_LAB",
    "AMPLICON",
    "KARKINO",
    "THRALL",
    "BRAWLER",
    "MECHANIC",
    "ZEPPELIN",
    "GATE_TWIN",
    "FLAME_BIKE",
    "FLAME_TANK",
    "MIND_BLASTER",
    "TELEPORT",
    "RUN_AND_GUN_RESEARCH",
    "TARGET_TRACKING",
    "BRAWLER_SKIN",
    "ROACH_SHELL",
};

// The position in this array is the weapon class, and the word is the front half of the resistance
// keys. Reordering it would move values to other classes and change the order in which they are
// read.
const char* const s_apszWeaponClassNames[c_cWeaponClasses] = {"Piercing", "Concussive", "Flame", "Explosive"};

// The lengths are compared first because CompareNI looks at cch characters only. Without that test
// "once" would match "on" as a prefix.
bool EqualsNoCase(const Base::CAnsiString& str, const char* psz)
{
    const int cch = int(std::strlen(psz));
    return str.Length() == cch && str.CompareNI(psz, cch) == 0;
}

// Only the word "on", in any case, counts as on. An empty string, "1" or "true" all mean off.
bool IsOn(const Base::CAnsiString& str)
{
    return EqualsNoCase(str, "on");
}

// floor(f + 0.5), held to the int range: values from a copy may be anything, NaN included.
int RoundHalfUp(float f)
{
    // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
    const float r = std::floor(f + 0.5f);
    // The test is negated so that NaN, for which each comparison is false, lands here too.
    // Converting NaN or an out-of-range float to int is undefined in C++.
    if (!(r > -2147483648.0f))
        return INT32_MIN;
    // The bound is 2^31 because INT32_MAX has no exact float value. The largest float below the
    // bound is 2147483520, which still fits an int.
    return r >= 2147483648.0f ? INT32_MAX : int(r);
}

// Builds the key for one class, for example "PiercingResistance" for class 0. wc must be a valid
// index into the name table, as it is not checked here.
Base::CAnsiString ResistanceKey(int wc)
{
    return Base::CAnsiString(s_apszWeaponClassNames[wc]) + "Resistance";
}

// Asks the global game settings, not the balance text. Parts 3 and 4 choose what they read by this
// answer, so a copy has to be loaded under the same game type as it was recorded, or its values no
// longer line up with the readers.
bool IsFootballGame()
{
    return g_gsGameSettings.core.nGameType == SGameSettings::GT_FOOTBALL;
}

} // namespace

// Destroys the object and constructs it again at the same address, so pointers and references to
// the balance itself stay usable while its members go back to what the constructor gives them.
void SBalance::Reset()
{
    // A copy handed in for the next game survives the reset.
    Base::CInBuffer pending;
    // Takes what is left unread in m_binaryIn into a local buffer, because the destructor call
    // below ends the life of the member.
    pending.SetData(m_binaryIn.Peek(), m_binaryIn.GetBytesLeft());
    this->~SBalance();
    // Between the destructor and this line no member exists, so nothing that touches the object
    // may be put between the two.
    new (this) SBalance();
    m_binaryIn.SetData(pending.Peek(), pending.GetBytesLeft());
}

// Gives the block for a section, creating it at the first request and returning the same one
// afterwards. Callers hold several of these references at once, as ReadPart2 does with two
// sections, so adding an entry must not move the others. The references end when m_mapLoadBlocks
// is cleared.
Base::CSettingsBlock& SBalance::LoadBlock(const char* pszName)
{
    const auto it = m_mapLoadBlocks.find(pszName);
    if (it != m_mapLoadBlocks.end())
        return it->second;
    Base::CSettingsBlock block;
    // In binary mode the values come from the copy, so the block carries just its name and source
    // for the readers. The same empty block is used when no text is set, which also keeps
    // LoadTextIndex from following a null pointer.
    if (IsBinaryMode() || !m_pstrLoadText)
        block = Base::CSettingsBlock(pszName, Base::CAnsiString(), m_strLoadSource);
    else // a mission overrides single keys of a value section through the readers, never the whole section
        block = LoadTextIndex().CutBlock(pszName, m_strLoadSource);
    // Returns the block stored in the map, not the local one, which dies here.
    return m_mapLoadBlocks.emplace(pszName, block).first->second;
}

// Needs m_pstrLoadText to be set, which LoadBlock tests before it calls. The index is built at the
// first cut and then shared by all later sections of the same text.
const Base::CSettingsText& SBalance::LoadTextIndex()
{
    // The index goes with the load text: wherever the text is let go, so is the index.
    if (!m_pLoadTextIndex)
        m_pLoadTextIndex = std::make_unique<Base::CSettingsText>(*m_pstrLoadText);
    return *m_pLoadTextIndex;
}

// A check that ends the process in text mode; a copy that fails it is refused instead, so that
// a bad replay cannot end the program.
void SBalance::ReportLoadError(const Base::CString& strText)
{
    // In binary mode this returns to the caller, which goes on with the bad value in place. Code
    // after a call must therefore not depend on the check having passed.
    if (IsBinaryMode())
    {
        RefuseBinaryCopy("value check");
        return;
    }
    ExitWithBalanceError(strText, GetBalanceSettingsErrorCaption());
}

// Chooses one source in this order: a binary copy handed in, the balance file of the mission, then
// the general balance file. LoadParts reads it, and afterwards the values derived from the
// finished load are set. A second call does nothing once m_bInitialized is set.
void SBalance::Load()
{
    if (m_bInitialized)
        return;
    // Empty slots must be null and not leftovers, because TakeConfiguredWeapons walks the whole
    // table and skips the null ones.
    for (CDesign*& pDesign : m_aDesigns)
        pDesign = nullptr;
    // A null here means that no section has configured a weapon for that type and size, which
    // TakeConfiguredWeapons relies on.
    for (auto& apWeapons : m_apWeaponDesigns)
        for (CWeaponDesign*& pWeapon : apWeapons)
            pWeapon = nullptr;
    distMaxVulnerabilityRadius = 1.0f;
    nFixedVulnerability = 1;
    for (int wc = 0; wc < c_cWeaponClasses; ++wc)
        m_aWeaponClassUpgrade_Dmg[wc] = m_aWeaponClassUpgrade_Range[wc] = m_aWeaponClassUpgrade_Area[wc] =
            MO_UNKNOWN;
    // The designs are built only while the list is empty, so a further load in the same process
    // does not build them a second time.
    if (g_aDefaultDesigns.IsEmpty())
        BuildDefaultDesigns();

    // This local string must outlive LoadParts, as m_pstrLoadText points at it during the load.
    Base::CAnsiString strFileText;
    Base::CString strSource;
    // The bytes of a copy handed in are kept: a replay recorded from this game writes them again.
    Base::COutBuffer received;
    if (BeginBinaryMode())
    {
        strSource = u"replay file";
        // The bytes have to be saved before LoadParts runs, since reading uses up m_binaryIn and
        // GetBytesLeft would then no longer cover the whole copy.
        received.PutBytes(m_binaryIn.Peek(), m_binaryIn.GetBytesLeft());
    }
    else if (m_psinkMission)
    {
        strSource = u"map file";
        // A mission without a balance file of its own leaves strFileText empty, and so does one
        // with an empty file. Both fall through to the general file below.
        if (m_psinkMission->HasBalanceFile())
        {
            Bedrox::CInFile file(m_psinkMission->GetBalanceFileBuffer(), true);
            strFileText = file.LoadAsAnsiString();
        }
    }
    if (!IsBinaryMode() && strFileText.IsEmpty())
    {
        Bedrox::CInFile file;
        // The source name is passed by pointer, so the name "map file" set above can be replaced
        // by that of the file really opened.
        OpenBalanceFile(file, &strSource, true);
        strFileText = file.LoadAsAnsiString();
    }
    // Clears the recorded copy before the first reader runs. Old bytes left in front would shift
    // everything that a later binary load reads back.
    m_binaryOut.Reset();
    // Text, index and source name change together. An index kept from an earlier text would cut
    // sections out of the wrong string.
    m_pstrLoadText = &strFileText;
    m_pLoadTextIndex.reset();
    m_strLoadSource = strSource;
    const bool bDone = LoadParts(strFileText, strSource);
    // This cleanup comes before the test of bDone so that it also happens on failure: strFileText
    // is gone once Load returns, and neither the pointer nor the blocks cut from it may remain.
    m_pstrLoadText = nullptr;
    m_mapLoadBlocks.clear();
    m_pLoadTextIndex.reset();
    // A load that fails a part tag leaves before m_bInitialized is set, so it does not count as
    // loaded.
    if (!bDone)
        return;

    // The current build times start equal to the loaded ones. This waits until the sections and
    // build plans have been read, so that it copies final values.
    for (Base::THashMap<CDesign*, int>::Itr it(g_mapDesigns); CDesign** pp = it.Current(); it.Next())
        (*pp)->m_ticksBuildTimeCurrent = (*pp)->m_ticksBuildTime;
    for (SStructureBalance& structure : m_aStructures)
        structure.ticksBuildTimeCurrent = structure.ticksBuildTime;
    // Puts the saved bytes of the copy in place as the recorded output. IsBinaryMode has to be
    // asked before EndBinaryMode is called.
    if (IsBinaryMode())
        m_binaryOut = received;
    EndBinaryMode();
    m_bInitialized = true;
}

// Fixes the outer layout of a copy: tag, CRC, seven parts with a tag after each, build plans and a
// last tag, which makes nine tag checks. A failed check stops at once, so that the following
// readers do not take values from the wrong position.
bool SBalance::LoadParts(const Base::CAnsiString& strFileText, const Base::CString& strSource)
{
    if (!CheckPartTag())
        return false;
    ReadFileCrc();
    for (int iPart = 1; iPart <= c_cValueParts; ++iPart)
    {
        ReadValuePart(iPart, strFileText, strSource);
        if (!CheckPartTag())
            return false;
    }
    ReadBuildPlans(strFileText, strSource);
    return CheckPartTag();
}

// Runs one numbered part. Inside Load the text pointer is already set, in binary mode too, where
// it points to an empty string, so the part shares the blocks of the whole load. Called on its
// own, it sets up the text and lets it go again.
void SBalance::ReadValuePart(int iPart, const Base::CAnsiString& strFileText, const Base::CString& strSource)
{
    // Called on its own (tests), the part reads its sections from the text given.
    const bool bOwnText = m_pstrLoadText == nullptr;
    if (bOwnText)
    {
        m_pstrLoadText = &strFileText;
        m_pLoadTextIndex.reset();
        m_strLoadSource = strSource;
    }
    switch (iPart)
    {
    case 1:
        ReadPart1();
        break;
    case 2:
        ReadPart2();
        break;
    case 3:
        ReadPart3();
        break;
    case 4:
        // Part 4 gets the text passed on because it hands it to ReadBuiltInStructureKeys, which
        // can also be called without a load around it.
        ReadPart4(strFileText, strSource);
        break;
    case 5:
        ReadPart5();
        break;
    case 6:
        ReadPart6();
        break;
    case 7:
        ReadPart7();
        break;
    default:
        // An unknown number asserts and then breaks out instead of returning, so the cleanup below
        // still runs.
        BASE_ASSERT(0);
        break;
    }
    if (bOwnText)
    {
        // The blocks were cut from the caller's text, so they go with it. The next part called on
        // its own then cuts its sections from the text it is given.
        m_pstrLoadText = nullptr;
        m_mapLoadBlocks.clear();
        m_pLoadTextIndex.reset();
    }
}

// Reads the general rates, the tech rules and the research-tech sections. The order of the calls
// is the order of the values in the copy, so moving a read, even between unrelated fields, makes
// earlier copies unreadable.
void SBalance::ReadPart1()
{
    static const char* const apszRangeClasses[c_cRangeClasses] = {"Melee", "Short", "Medium", "Long",
                                                                  "VeryLong"};
    for (int i = 0; i < c_cRangeClasses; ++i)
        ReadFloatList(LoadBlock("RANGE_CLASSES"), apszRangeClasses[i], m_aRangeClasses[i], false, true, true,
                      false);
    ReadFloatList(LoadBlock("UPGRADE_IMPROVEMENT"), "AttackClassCountFactor", m_afAttackClassCountFactor,
                  false, false, true, false);
    // The list needs one factor for each weapon class. In binary mode a wrong count refuses the
    // copy, and the function still runs on to its end.
    if (m_afAttackClassCountFactor.GetCount() != c_cWeaponClasses)
        ReportLoadError(
            Base::CString(100, u"AttackClassCountFactor must have %d entries.", c_cWeaponClasses));

    Base::CSettingsBlock& tech = LoadBlock("TECH");
    // A missing key gives the neutral factor 1.
    fTechProductionGlobalModifier = ReadFloatDefault(tech, "TechProduction_GlobalModifier", 1.0f);
    fTechProductionModifierIfOld = ReadFloatDefault(tech, "TechProductionModifier_IfOld", 1.0f);
    fRangeExtraLevel = ReadFloat(LoadBlock("RANGE_CLASSES"), "ExtraLevel");

    Base::TStack<float> afAges;
    ReadFloatList(LoadBlock("MISC"), "GameAges", afAges, true, true, false, false);
    for (int i = 0; i < afAges.GetCount(); ++i)
    {
        // An age of 1 is 6000 ticks, so 2.5 becomes 15000. Entries that round below zero are
        // dropped, and so is NaN, which RoundHalfUp turns into INT32_MIN. The later ages then move
        // up: 0, -1, 2.5 gives the two entries 0 and 15000.
        const int ticks = RoundHalfUp(afAges[i] * 6000.0f);
        if (ticks >= 0)
            m_aGameAgeStartTicks.Add(ticks);
    }

    Base::CSettingsBlock& gathering = LoadBlock("RESOURCE_GATHERING");
    nRefineryRate = ReadInt(gathering, "RefineryRate");
    nRefineAmount = ReadInt(gathering, "RefineAmount");
    // Set directly and not through a reader, so it takes no room in the copy and no key can change
    // it. The other plain assignments in these parts work the same way.
    ticksRefineFixed = 2400;
    nCapturedHutRate = ReadInt(gathering, "CapturedHutRate");

    bTechDropDefault = IsOn(ReadString(tech, "TechDropDefault"));
    const float fExpire = ReadFloat(tech, "TechDropExpireTime");
    // Zero or a negative time leaves ticksTechDropExpire at the value it already has. A time of
    // 0.5 gives 3000 ticks.
    if (fExpire > 0.0f)
        ticksTechDropExpire = RoundHalfUp(fExpire * 6000.0f);
    bTechUsageScaledDefault = IsOn(ReadString(tech, "TechUsageScaled"));
    fTechsReserveDefault = ReadFloat(tech, "TechsReserve");
    fTechsInitialDefault = ReadFloat(tech, "TechsInitial");
    ticksTechProductionDefault = ReadInt(tech, "TechProductionTime");

    Base::CSettingsBlock& upgrade = LoadBlock("UPGRADE_IMPROVEMENT");
    fDamageExponent = ReadFloat(upgrade, "DamageExponent");
    fDamageFactor = ReadFloat(upgrade, "DamageFactor");
    fAreaExponent = ReadFloat(upgrade, "AreaExponent");
    fAreaFactor = ReadFloat(upgrade, "AreaFactor");

    // The first index is the resource, 0 for grunk and 1 for people. The second is the race, 0 for
    // human and 1 for mutant. Slot [1][0], people for humans, has no key and is not set here.
    m_aaTicksHarvestDelay[0][0] = ReadInt(gathering, "HumanGrunkHarvestDelay");
    m_aaTicksUnloadDelay[0][0] = ReadInt(gathering, "HumanGrunkUnloadDelay");
    m_aaTicksHarvestDelay[0][1] = ReadInt(gathering, "MutantGrunkHarvestDelay");
    m_aaTicksUnloadDelay[0][1] = ReadInt(gathering, "MutantGrunkUnloadDelay");
    m_aaTicksHarvestDelay[1][1] = ReadInt(gathering, "MutantPeopleHarvestDelay");
    m_aaTicksUnloadDelay[1][1] = ReadInt(gathering, "MutantPeopleUnloadDelay");

    // The order of reading is pierce, flame, blunt, while the slots are 0, 2, 1. The slot numbers
    // follow the weapon classes and the line order follows the copy, so neither can be tidied up
    // to match the other.
    m_afAdvMatResistStep[0] = ReadFloat(LoadBlock("ADVMAT_RESIST_PIERCE"), "Upgrades");
    m_afAdvMatResistStep[2] = ReadFloat(LoadBlock("ADVMAT_RESIST_FLAME"), "Upgrades");
    m_afAdvMatResistStep[1] = ReadFloat(LoadBlock("ADVMAT_RESIST_BLUNT"), "Upgrades");
    m_afProtecResistStep[0] = ReadFloat(LoadBlock("PROTEC_RESIST_PIERCE"), "Upgrades");
    m_afProtecResistStep[2] = ReadFloat(LoadBlock("PROTEC_RESIST_FLAME"), "Upgrades");
    m_afProtecResistStep[1] = ReadFloat(LoadBlock("PROTEC_RESIST_BLUNT"), "Upgrades");

    static const char* const apszAuras[4] = {"PROTEC", "EXTENDER", "AMPLICON", "KARKINO"};
    // Reads MaxAuraProvide for all four sections before the first MaxAuraRange. Joining the two
    // loops would alternate the values and change the order in the copy.
    for (int i = 0; i < 4; ++i)
        m_anMaxAuraProvide[i] = ReadInt(LoadBlock(apszAuras[i]), "MaxAuraProvide");
    for (int i = 0; i < 4; ++i)
        m_anMaxAuraRange[i] = ReadInt(LoadBlock(apszAuras[i]), "MaxAuraRange");

    // Some of these sections were already used above for their "Upgrades" key. LoadBlock returns
    // the same block again, so nothing is cut from the text twice.
    for (const SNamedType& section : s_aResearchTechSections)
        ReadResearchTechSection(LoadBlock(section.pszSection), GAME_TECH(section.type));
}

// Reads the class resistances of two techs and the cost factors of two buildings.
void SBalance::ReadPart2()
{
    ticksPeonBuildTime = 0;
    // The two sections alternate inside the loop, so the copy holds both values of class 0, then
    // both of class 1, and so on. A missing key means no resistance.
    for (int wc = 0; wc < c_cWeaponClasses; ++wc)
    {
        const Base::CAnsiString strKey = ResistanceKey(wc);
        m_afRoachShellResistance[wc] = ReadFloatDefault(LoadBlock("ROACH_SHELL"), strKey.c_str(), 0.0f);
        m_afBrawlerSkinResistance[wc] = ReadFloatDefault(LoadBlock("BRAWLER_SKIN"), strKey.c_str(), 0.0f);
    }
    Base::CSettingsBlock& garage = LoadBlock("MUTANT_GARAGE");
    Base::CSettingsBlock& chamber = LoadBlock("HUMAN_CHAMBER");
    // In both factor arrays slot 0 is grunk and slot 2 is build time. Slot 1 is the second
    // resource, gas for the garage and people for the chamber.
    m_afMutantGarageCostFactor[0] = ReadFloat(garage, "GrunkCostFactor");
    m_afMutantGarageCostFactor[1] = ReadFloat(garage, "GasCostFactor");
    m_afMutantGarageCostFactor[2] = ReadFloat(garage, "BuiltTimeFactor");
    m_afHumanChamberCostFactor[0] = ReadFloat(chamber, "GrunkCostFactor");
    m_afHumanChamberCostFactor[1] = ReadFloat(chamber, "PeopleCostFactor");
    m_afHumanChamberCostFactor[2] = ReadFloat(chamber, "BuiltTimeFactor");
    nGasRate = ReadInt(garage, "GasRate");
    nPeopleRate = ReadInt(chamber, "PeopleRate");
    fSlownessPathMultiplier = 2.0f;
    fSlownessPathAddend = 100.0f;
    fFixedSlownessA = 0.0f;
    fFixedSlownessB = 50.0f;
}

// Reads costs, road factors, teleport and speed values, cargo sizes and the starting resources.
// Its layout in the copy depends on the game type, because a football game reads another section
// in place of the starting resources.
void SBalance::ReadPart3()
{
    Base::CSettingsBlock& gathering = LoadBlock("RESOURCE_GATHERING");
    nGrunkPileAmount = ReadIntMin(gathering, "GrunkPileAmount", 1);
    nSuperGunShotGrunkCost = ReadIntMin(LoadBlock("SUPER_GUN"), "ShotGrunkCost", 0);
    nPipeTorpedoShotGrunkCost = ReadIntMin(LoadBlock("PIPE_TORPEDO"), "ShotGrunkCost", 0);
    // The number is the slot in m_afRoadFactor and matches the unit numbers in s_aUnitSections.
    static const SNamedType aRoadUnits[] = {{"FLAME_BIKE", 0}, {"GATLING_CAR", 3}, {"TANK", 4},
                                            {"SUPER_TANK", 5}, {"FLAME_TANK", 6},  {"DUMP_TRUCK", 7},
                                            {"SEMI", 8},       {"FIRE_TRUCK", 9},  {"MECHANIC", 11}};
    for (const SNamedType& unit : aRoadUnits)
        m_afRoadFactor[unit.type] = ReadFloat(LoadBlock(unit.pszSection), "RoadFactor");
    // These two units have no "RoadFactor" read for them. They are marked with -1 instead of a
    // factor from the text.
    m_afRoadFactor[12] = m_afRoadFactor[13] = -1.0f;
    // Slot 16, the ROACH number in the unit table, takes its factor from MISC and not from a
    // section of its own.
    m_afRoadFactor[16] = ReadFloat(LoadBlock("MISC"), "FootRoadFactor");

    Base::CSettingsBlock& teleport = LoadBlock("TELEPORT");
    fFixedTeleport = 2.0f;
    fFixedPart3A = 1.75f;
    fFixedPart3B = 1.0f;
    fTeleportDamageFactor = ReadFloat(teleport, "DamageFactor");
    ticksTeleportCooldown = ReadInt(teleport, "Cooldown");
    fTeleportTimePhaseInRatio = ReadFloat(teleport, "TimePhaseInRatio");
    // Both ends are excluded: 0.5 passes, 0 and 1 do not. The range test is negated as a whole so
    // that NaN from a copy is refused as well.
    if (!(fTeleportTimePhaseInRatio > 0.0f && fTeleportTimePhaseInRatio < 1.0f))
        ReportLoadError(Base::CString(u"PhaseInRatio must be between 0 and 1"));
    fTeleportTimeBasis = ReadFloat(teleport, "TimeBasis");
    fTeleportTimeExponent = ReadFloat(teleport, "TimeExponent");
    fTeleportTimeDivisorConstant = ReadFloat(teleport, "TimeDivisorConstant");
    fTeleportTimeMin = ReadFloat(teleport, "TimeMin");
    fTeleportRangePerLevel = ReadFloat(teleport, "RangePerLevel");
    fGateTwinTeleportPenalty = ReadFloat(LoadBlock("GATE_TWIN"), "TeleportPenalty");

    Base::CSettingsBlock& speed = LoadBlock("ENHANCED_SPEED");
    ticksEnhancedSpeedDuration = ReadInt(speed, "Duration");
    // The cooldown in the text counts on top of the duration, and the sum is stored: a duration of
    // 300 with a cooldown of 1000 gives 1300. The duration must be read first.
    ticksEnhancedSpeedCooldown = ReadInt(speed, "Cooldown") + ticksEnhancedSpeedDuration;
    fSpeedNotActive = ReadFloat(speed, "SpeedNotActive");
    fSpeedActive = ReadFloat(speed, "SpeedActive");
    fNitroUpgradeFactor = ReadFloat(LoadBlock("NITRO_LAB"), "NitroUpgradeFactor");
    nFixedNitro = 10;
    ticksSimpleEventDelay = 500;
    m_detectorScan.nDetectionRange = ReadInt(LoadBlock("DETECTION"), "DetectionRange");
    nRemoteViewMoveRemove = ReadInt(LoadBlock("REMOTE_VIEWING"), "MoveRemoveView");
    // The text gives a percentage, so 150 becomes 1.5.
    fZeppelinCargoSize = ReadFloat(LoadBlock("ZEPPELIN"), "CargoSize") / 100.0f;
    nThrallCargoSize = ReadInt(LoadBlock("THRALL"), "CargoSize");
    nDumpTruckCargoSize = ReadInt(LoadBlock("DUMP_TRUCK"), "CargoSize");
    nFixedCargo = 1;
    nSpaceUsedPerGrunk = ReadInt(gathering, "CargoSpaceUsedPerGrunk");
    nSpaceUsedPerGas = 1;
    nSpaceUsedPerPeople = ReadInt(gathering, "CargoSpaceUsedPerPeople");

    // The football branch depends on the game type at load time, in either mode.
    if (IsFootballGame())
        ReadBombRoundSection(LoadBlock("PLANT_THE_BOMB"));
    else
    {
        nHumanGrunkStartGame = ReadInt(gathering, "HumanGrunkStartGame");
        nMutantGrunkStartGame = ReadInt(gathering, "MutantGrunkStartGame");
        nHumanGasStartGame = ReadInt(gathering, "HumanGasStartGame");
        nMutantPeopleStartGame = ReadInt(gathering, "MutantPeopleStartGame");
        nPlayerPopLimit = ReadIntDefaultMin(gathering, "PlayerPopLimit", -1, 0); // -1: no limit
    }
    nDumptrucksAtStart = ReadInt(gathering, "DumptrucksAtStart");
    nThrallsAtStart = ReadInt(gathering, "ThrallsAtStart");
    // The two keys use different scales: a TopSpeed of 50 becomes 0.05, and an Acceleration of 50
    // becomes 0.005.
    fPipeTorpedoTopSpeed = ReadFloat(LoadBlock("PIPE_TORPEDO"), "TopSpeed") / 1000.0f;
    fPipeTorpedoAcceleration = ReadFloat(LoadBlock("PIPE_TORPEDO"), "Acceleration") / 10000.0f;
    fFixedTechDrop = 0.5f;
}

// Reads the three values that the ability shots have in common, in this order. Fields such as the
// duration or damage are left to the caller, which reads them before or after according to the
// order of the copy.
void SBalance::ReadAbilityShot(SAbilityShotBalance& shot, const char* pszSection)
{
    Base::CSettingsBlock& block = LoadBlock(pszSection);
    shot.fRange = ReadFloat(block, "Range");
    shot.fArea = ReadFloat(block, "Area");
    // Asks for at least 0.001, so that the speed after the division is still above zero. A value
    // of 50 in the text becomes 0.5.
    shot.fShotSpeed = ReadFloatMin(block, "ShotSpeed", 0.001f) / 100.0f;
}

// Reads combat, healing and ability values, the global modifiers and the structure defaults. Part
// 5 and the built-in structures use the results, so this part has to run before them.
void SBalance::ReadPart4(const Base::CAnsiString& strFileText, const Base::CString& strSource)
{
    Base::CSettingsBlock& upgrade = LoadBlock("UPGRADE_IMPROVEMENT");
    fMutantDamageBenefitFromHumans = ReadFloat(upgrade, "MutantDamageBenefitFromHumans");
    fMutantRangeBenefitFromHumans = ReadFloat(upgrade, "MutantRangeBenefitFromHumans");
    fMutantAreaBenefitFromHumans = ReadFloat(upgrade, "MutantAreaBenefitFromHumans");
    fAmpliconAuraLevelModifier = ReadFloat(LoadBlock("AMPLICON"), "AuraLevelModifer");
    fExtenderAuraLevelModifier = ReadFloat(LoadBlock("EXTENDER"), "AuraLevelModifer");
    fKarkinoAuraLevelModifier = ReadFloat(LoadBlock("KARKINO"), "AuraLevelModifer");
    fTankShotSpeed = ReadFloatMin(LoadBlock("TANK"), "ShotSpeed", 0.001f) / 100.0f;
    fSuperTankShotSpeed = ReadFloatMin(LoadBlock("SUPER_TANK"), "ShotSpeed", 0.001f) / 100.0f;
    fStingerShotSpeed = ReadFloatMin(LoadBlock("STINGER"), "ShotSpeed", 0.001f) / 100.0f;
    fStingerShotDivisor = 0.025f;
    fAmpliconShotSpeed = ReadFloatMin(LoadBlock("AMPLICON"), "ShotSpeed", 0.001f) / 100.0f;
    fFireTruckShotSpeed = ReadFloatMin(LoadBlock("FIRE_TRUCK"), "ShotSpeed", 0.001f) / 100.0f;

    Base::CSettingsBlock& misc = LoadBlock("MISC");
    fFireBurnDamage = ReadFloat(misc, "FireBurnDamage");
    nFixedAttackee = 2;
    fFixedAttackee = 7.0f;
    fHoseProtection = ReadFloat(LoadBlock("FIRE_TRUCK"), "HoseProtection");
    fRepairStructureCost = ReadFloat(LoadBlock("RESOURCE_GATHERING"), "RepairStructureCost");
    fThrallRepairRate = ReadFloat(LoadBlock("THRALL"), "RepairRate");
    fDumpTruckRepairRate = ReadFloat(LoadBlock("DUMP_TRUCK"), "RepairRate");
    // Here the number is a slot in m_aAfterburn and not a unit type. Slot 1 is not filled by this
    // table.
    static const SNamedType aAfterburn[] = {
        {"FLAME_BIKE", 0}, {"FLAME_TANK", 2}, {"MIND_BLASTER", 3}, {"FLAME_TOWER", 4}};
    for (const SNamedType& burner : aAfterburn)
    {
        Base::CSettingsBlock& block = LoadBlock(burner.pszSection);
        m_aAfterburn[burner.type].fStructures = ReadFloat(block, "AfterburnStructures");
        m_aAfterburn[burner.type].fUnits = ReadFloat(block, "AfterburnUnits");
    }
    fFixedPlayer = 1.25f;
    fFriendlyFirePenalty = ReadFloat(misc, "FriendlyFirePenalty");

    Base::CSettingsBlock& heal = LoadBlock("PASSIVE_HEAL");
    fPassiveHealInitial = ReadFloat(heal, "PassiveHealInitial");
    fPassiveHealDecay = ReadFloat(heal, "PassiveHealDecay");
    ticksResumeAfterBattle = ReadInt(heal, "ResumeAfterBattleTime");
    ticksSalvageUpgradeDuration = ReadInt(LoadBlock("SALVAGE_YARD"), "UpgradeDuration");
    nSalvageUpgradeFixed = 200;
    fSalvageUpgradeRange = ReadFloat(LoadBlock("SALVAGE_YARD"), "UpgradeRange");
    ticksFountainUpgradeDuration = ReadInt(LoadBlock("FOUNTAIN"), "UpgradeDuration");
    ticksFireDomeUpgradeDuration = ReadInt(LoadBlock("FIRE_DOME"), "UpgradeDuration");
    ticksMechanicUpgradeDuration = ReadInt(LoadBlock("MECHANIC"), "UpgradeDuration");
    ReadGraphTable(LoadBlock("LEVITATION"), "Duration", m_levitationDuration, false, true, true, true, true);
    ticksLevitationCooldown = ReadInt(LoadBlock("LEVITATION"), "Cooldown");

    const Base::CAnsiString strTechLoss = ReadString(LoadBlock("TECH"), "TechLoss");
    // Any other text, an empty one included, gives mode 0.
    nTechLossMode = EqualsNoCase(strTechLoss, "OnDestroy")     ? 1
                    : EqualsNoCase(strTechLoss, "OnPowerLost") ? 2
                                                               : 0;

    // The first index is the placement and the second the race, whose name is added to the key, as
    // in "BaseSitesGas_Human". Five keys for two placements and two races make twenty values, read
    // race by race within each placement.
    static const char* const apszPlacements[2] = {"TEAMMATES_APART", "TEAMMATES_TOGETHER"};
    static const char* const apszRaces[2] = {"_Human", "_Mutant"};
    for (int iPlacement = 0; iPlacement < 2; ++iPlacement)
    {
        Base::CSettingsBlock& block = LoadBlock(apszPlacements[iPlacement]);
        for (int iRace = 0; iRace < 2; ++iRace)
        {
            const Base::CAnsiString strRace(apszRaces[iRace]);
            m_aaBaseSitesGas[iPlacement][iRace] =
                ReadInt(block, (Base::CAnsiString("BaseSitesGas") + strRace).c_str());
            m_aaBaseSitesMetal[iPlacement][iRace] =
                ReadInt(block, (Base::CAnsiString("BaseSitesMetal") + strRace).c_str());
            m_aaBaseSitesToxic[iPlacement][iRace] =
                ReadInt(block, (Base::CAnsiString("BaseSitesToxic") + strRace).c_str());
            m_aaBaseHutCount[iPlacement][iRace] =
                ReadInt(block, (Base::CAnsiString("BaseHutCount") + strRace).c_str());
            m_aaBaseGrunkCount[iPlacement][iRace] =
                ReadInt(block, (Base::CAnsiString("BaseGrunkCount") + strRace).c_str());
        }
    }
    nDisposalInitialCount = ReadInt(LoadBlock("DISPOSAL"), "InitialCount");
    nWindmillInitialCount = ReadInt(LoadBlock("WINDMILL"), "InitialCount");
    nRefineryInitialCount = ReadInt(LoadBlock("REFINERY"), "InitialCount");
    nCapturedHutInitialCount = ReadInt(LoadBlock("CAPTURED_HUT"), "InitialCount");

    fStackedResearchTimeFactor = ReadFloat(misc, "StackedResearchTimeFactor");
    fSiteDropRate = ReadFloat(misc, "SiteDropRate");
    fSiteHitPointsDrop = ReadFloat(misc, "SiteHitPointsDrop");
    fDisassembleRateFriendly = ReadFloat(misc, "DisassembleRate_Friendly");
    fDisassembleRateEnemy = ReadFloat(misc, "DisassembleRate_Enemy");
    // Without a key of their own, walls use the enemy rate, so that rate must be read before this
    // line.
    fDisassembleRateWalls = ReadFloatDefault(misc, "DisassembleRate_Walls", fDisassembleRateEnemy);
    fFlameResistanceForMetalUnits = ReadFloat(misc, "FlameResistanceForMetalUnits");
    // A football game takes the unit modifier from its own section. The structure modifier on the
    // next line comes from MISC in either case.
    fGlobalHitPointModifierUnits = ReadFloatDefault(IsFootballGame() ? LoadBlock("PLANT_THE_BOMB") : misc,
                                                    "GlobalHitPointModifier_Units", 1.0f);
    fGlobalHitPointModifierStructures = ReadFloatDefault(misc, "GlobalHitPointModifier_Structures", 1.0f);

    Base::CSettingsBlock& defaults = LoadBlock("STRUCTURE_DEFAULTS");
    for (int wc = 0; wc < c_cWeaponClasses; ++wc)
        m_structureDefaults.m_afResistance[wc] = ReadFloatDefault(defaults, ResistanceKey(wc).c_str(), 0.0f);
    // One key sets two flags: "on" sets the first, "non-gas" the second, and anything else leaves
    // both false. The two are therefore never true together here.
    const Base::CAnsiString strDestroySite = ReadOptionalString(defaults, "DestroySite");
    m_structureDefaults.bDestroySite = IsOn(strDestroySite);
    m_structureDefaults.bDestroySiteNonGas = EqualsNoCase(strDestroySite, "non-gas");
    fFixedUnitMultiplier = 3.0f;
    nFixedUnitTicks = 300;

    ticksActivateLevitationDelay = ReadIntMin(LoadBlock("CHIEFTAIN"), "ActivateLevitationDelay", 100);
    ticksMindBlasterDisruption = ReadInt(LoadBlock("MIND_BLASTER"), "DisruptionDuration");
    ticksStingerDisruption = ReadInt(LoadBlock("STINGER"), "DisruptionDuration");
    fCaptureBasisTime = ReadFloat(LoadBlock("FIRE_TRUCK"), "CaptureBasisTime");
    ticksEmpDuration = ReadInt(LoadBlock("EMP_GRENADE"), "Duration");
    ticksForcedDescentDuration = ReadInt(LoadBlock("FORCED_DESCENT"), "Duration");
    fRangeToAttackAir = ReadFloat(misc, "RangeToAttackAir");

    fFountainHealRate = ReadFloat(LoadBlock("FOUNTAIN"), "HealRate");
    fRepairStationHealRate = ReadFloat(LoadBlock("REPAIR_STATION"), "HealRate");
    nHealRate = 50;
    // The halving comes after the readers, so the copy holds the value as written in the text, and
    // a binary load halves it once as well: 10 becomes 5 in both modes.
    fFountainHealRate *= 0.5f;
    fRepairStationHealRate *= 0.5f;
    nFountainFireFieldRange = ReadInt(LoadBlock("FOUNTAIN"), "FireFieldRange");
    nFireDomeFireFieldRange = ReadInt(LoadBlock("FIRE_DOME"), "FireFieldRange");
    nFountainHealRange = ReadInt(LoadBlock("FOUNTAIN"), "HealRange");
    nMechanicHealRange = ReadInt(LoadBlock("MECHANIC"), "HealRange");
    nRepairStationHealRange = ReadInt(LoadBlock("REPAIR_STATION"), "HealRange");
    static const char* const apszHealLevels[5] = {"HealRateLevel1", "HealRateLevel2", "HealRateLevel3",
                                                  "HealRateLevel4", "HealRateExtraLevels"};
    // Slots 0 to 3 are the rates of levels 1 to 4. Slot 4 holds the rate for extra levels.
    for (int i = 0; i < 5; ++i)
        m_afMechanicHealRate[i] = ReadFloat(LoadBlock("MECHANIC"), apszHealLevels[i]);
    ticksGateTwinMakeGate = ReadInt(LoadBlock("GATE_TWIN"), "TimeToMakeGate");
    // Zero and negative times become one tick. The change is made after reading, so the copy keeps
    // the original number and gets the same treatment when it is loaded.
    if (ticksGateTwinMakeGate < 1)
        ticksGateTwinMakeGate = 1;

    Base::CSettingsBlock& brawler = LoadBlock("BRAWLER");
    fTauntAreaOfEffect = ReadFloat(brawler, "TauntAreaOfEffect");
    ticksTauntDuration = ReadInt(brawler, "TauntDuration");
    ticksTauntCooldown = ReadInt(brawler, "TauntCooldown");
    fImplosionFactor = ReadFloat(LoadBlock("IMPLOSION"), "Factor");

    Base::CSettingsBlock& sticky = LoadBlock("STICKY_BOMB");
    m_stickyBomb.fRange = ReadFloat(sticky, "Range");
    m_stickyBomb.fArea = ReadFloat(sticky, "Area");
    m_stickyBomb.fShotSpeed = ReadFloatMin(sticky, "ShotSpeed", 0.001f) / 100.0f;
    m_stickyBomb.moShot = MO_STICKY_BOMB;
    m_stickyBomb.nFlag = 1;
    m_stickyBomb.tech = GT_STICKY_BOMB;
    m_stickyBomb.fDamage = ReadFloat(sticky, "Damage");
    m_stickyBomb.ticksTimer = ReadInt(sticky, "Timer");
    Base::TStack<float> afAccuracy;
    ReadFloatList(sticky, "AccuracyGround", afAccuracy, false, false, false, false);
    // The upper bound grows with the list, by 0.1 for each entry: eight entries give 0.8. An empty
    // list gives equal bounds of 0.
    m_stickyBomb.m_accuracyGround.Set_AreaCache(afAccuracy, 0.0f, float(afAccuracy.GetCount()) * 0.1f, 0.05f);

    ReadAbilityShot(m_slowness, "SLOWNESS");
    m_slowness.ticksDuration = ReadInt(LoadBlock("SLOWNESS"), "Duration");
    ReadAbilityShot(m_madness, "MADNESS");
    fMadnessDuration = ReadFloat(LoadBlock("MADNESS"), "Duration");
    ReadAbilityShot(m_emp, "EMP_GRENADE");
    ReadAbilityShot(m_forcedDescent, "FORCED_DESCENT");
    // The taunt takes over values read earlier in this part, so these two lines must stay below
    // those reads. They add nothing to the copy.
    m_taunt.fArea = fTauntAreaOfEffect;
    m_taunt.ticksCooldown = ticksTauntCooldown;

    nPowerPlantOutput = ReadIntMin(LoadBlock("POWER_PLANT"), "PowerOutput", 1);
    nWindmillOutput = ReadIntMin(LoadBlock("WINDMILL"), "PowerOutput", 1);

    // WriteBuiltInStructureValues is handed this callback to have the keys of each step read. The
    // steps scale hit points with fGlobalHitPointModifierStructures, which must be loaded by now.
    WriteBuiltInStructureValues([&](BUILT_IN_READ step)
                                { ReadBuiltInStructureKeys(step, strFileText, strSource); });
}

// Copies the defaults from part 4 into each structure record and then reads the sections. With the
// order reversed, the defaults would overwrite what the sections had set.
void SBalance::ReadPart5()
{
    // Structures without a section get the defaults too. Only the resistances and the two site
    // flags are touched, so hit points set for the built-in structures in part 4 remain.
    for (SStructureBalance& structure : m_aStructures)
    {
        for (int wc = 0; wc < c_cWeaponClasses; ++wc)
            structure.m_afResistance[wc] = m_structureDefaults.m_afResistance[wc];
        structure.bDestroySite = m_structureDefaults.bDestroySite;
        structure.bDestroySiteNonGas = m_structureDefaults.bDestroySiteNonGas;
    }
    for (const SNamedType& section : s_aStructureSections)
        ReadStructureSection(LoadBlock(section.pszSection), MO_TYPE(section.type));
}

// Reads the units, then the weapons of armed structures, then the build sites.
// TakeConfiguredWeapons runs after both groups of weapons, because it looks up what they
// configured.
void SBalance::ReadPart6()
{
    for (const SNamedType& section : s_aUnitSections)
        ReadUnitSection(LoadBlock(section.pszSection), U_TYPE(section.type));

    // This table is not static like the others: it takes the values of the global design pointers,
    // which must be picked up anew on each call.
    const struct
    {
        const char* pszSection;
        CDesign* pDesign;
    } aWeaponSections[] = {{"FLAME_TOWER", g_pdesignArmedHut_Flame},
                           {"FLAK_TOWER", g_pdesignArmedHut_Gatling},
                           {"SUPER_GUN", g_pdesignSuperGunTower},
                           {"PIPE_TORPEDO", g_pdesignPipeTorpedoTower},
                           {"FIRE_DOME", g_pdesignFireDome}};
    for (const auto& section : aWeaponSections)
    {
        BASE_ASSERT(section.pDesign);
        // Where asserts are compiled out, a missing design skips its section, whose values are
        // then neither read nor recorded.
        if (section.pDesign)
            ReadWeaponSection(LoadBlock(section.pszSection), *section.pDesign);
    }
    TakeConfiguredWeapons();

    static const char* const apszSiteBlocks[2] = {"HUMAN_BUILD_SITES", "MUTANT_BUILD_SITES"};
    // The sites are numbered 0 to 9, and both races are read for one number before the next number
    // starts.
    for (int n = 0; n < 10; ++n)
    {
        for (int iRace = 0; iRace < 2; ++iRace)
        {
            Base::CSettingsBlock& block = LoadBlock(apszSiteBlocks[iRace]);
            // Puts the number into the key, so "Gas%d" with n = 3 gives "Gas3". The result is a
            // temporary that lives to the end of the full expression, long enough for the c_str()
            // passed to the call.
            auto key = [n](const char* pszFormat) { return Base::CAnsiString(20, pszFormat, n); };
            const bool bGas = ReadSiteBuilding(block, key("Gas%d").c_str(), MO_GAS_SITE, true);
            // The hut is the alternative to the gas site of the same number. If Gas3 is found,
            // Hut3 is not read as a building. Toxic and SuperToxic form a pair in the same way
            // below.
            if (!bGas)
                ReadSiteBuilding(block, key("Hut%d").c_str(), MO_HUT, false);
            ReadSiteBuilding(block, key("Metal%d").c_str(), MO_PRECIOUS_METAL_SITE, false);
            const bool bToxic = ReadSiteBuilding(block, key("Toxic%d").c_str(), MO_TOXIC_WASTE_SITE, true);
            if (!bToxic)
                ReadSiteBuilding(block, key("SuperToxic%d").c_str(), MO_SUPER_TOXIC_SITE, false);
            SetBuildSiteFlag(iRace, block, key("Basic%d").c_str());
            // The flags for Gas and Toxic are asked for only when that building was found above.
            // Those for Basic, Hut, Metal and SuperToxic are asked for each number, so the number
            // of reads depends on the earlier answers.
            if (bGas)
                SetBuildSiteFlag(iRace, block, key("Gas%d").c_str());
            SetBuildSiteFlag(iRace, block, key("Hut%d").c_str());
            SetBuildSiteFlag(iRace, block, key("Metal%d").c_str());
            if (bToxic)
                SetBuildSiteFlag(iRace, block, key("Toxic%d").c_str());
            SetBuildSiteFlag(iRace, block, key("SuperToxic%d").c_str());
        }
    }
}

// The unit types without a section of their own (the Gatling Bike, the Flame Car) keep a weapon
// part of type and size only, whose empty damage curve cannot be read. They take the weapon that a
// section configured for the same type and size, as a section of their own would have given it.
void SBalance::TakeConfiguredWeapons()
{
    for (CDesign* pDesign : m_aDesigns)
    {
        // A design with a filled damage curve has been configured already and keeps its weapon.
        if (!pDesign || !pDesign->HasWeapon() || !pDesign->GetWeapon().m_afDamage.IsEmpty())
            continue;
        const CWeaponDesign& weapon = pDesign->GetWeapon();
        // Type and size are used as array indexes next, so anything outside the table is left
        // alone.
        if (weapon.m_type < 0 || weapon.m_type >= W_TOTAL || weapon.m_size < 0 || weapon.m_size >= WS_TOTAL)
            continue;
        const CWeaponDesign* pConfigured = m_apWeaponDesigns[weapon.m_type][weapon.m_size];
        // Null means that no section configured this pair, and the design then keeps its weapon as
        // it is. The second test avoids setting a weapon from itself.
        if (pConfigured && pConfigured != &weapon)
            pDesign->SetWeaponDesign(*pConfigured);
    }
}

// Reads the last curves and then does the work that needs all sections: reporting errors, linking
// techs to the buildings that research them, and checking the requirements.
void SBalance::ReadPart7()
{
    // Works only after part 6, which reads the unit sections. Without a design the time is 0.
    const CDesign* pRoach = GetUnitDesign(U_ROACH);
    ticksRoachBuildTime = pRoach ? pRoach->m_ticksBuildTime : 0;

    Base::CSettingsBlock& runAndGun = LoadBlock("RUN_AND_GUN_RESEARCH");
    Base::TStack<float> afValues;
    ReadFloatList(runAndGun, "RunAndGunSpray", afValues, false, false, false, false);
    m_runAndGunSpray.Set_AreaCache(afValues, 0.0f, float(afValues.GetCount()) * 0.1f, 0.05f);
    ReadFloatList(runAndGun, "ChanceOfPenalty", afValues, false, false, false, false);
    // The upper bound is the number of entries less two, so five entries give 3. The three curves
    // in this function each derive their bound differently.
    m_runAndGunChanceOfPenalty.Set(afValues, 0.0f, float(afValues.GetCount() - 2));
    m_runAndGunChanceOfPenalty.OnSetCommon();

    Base::CSettingsBlock& tracking = LoadBlock("TARGET_TRACKING");
    ReadFloatList(tracking, "SprayWithoutTT", m_afSprayWithoutTT, false, false, false, false);
    // Here the last entry sits on the upper bound: eight entries at steps of 0.1 give 0.7.
    m_sprayWithoutTargetTracking.Set_AreaCache(m_afSprayWithoutTT, 0.0f,
                                               float(m_afSprayWithoutTT.GetCount() - 1) * 0.1f, 0.05f);
    fTargetTrackingChanceOfPenalty = ReadFloat(tracking, "ChanceOfPenalty");

    // Runs this late because the blocks are shared by all parts of a load, and each should have
    // had its keys read before it is checked. In binary mode the blocks hold no text to check.
    if (!IsBinaryMode())
        for (const char* pszSection : s_apszCheckedSections)
            CheckBlockError(LoadBlock(pszSection));

    // Turns the lists around: each building names the techs it researches, and here each tech
    // collects its buildings, in rising order of type. Running this twice on the same settings
    // would add each building twice.
    for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
    {
        const Base::TStack<GAME_TECH>& aResearch = GetStructure(MO_TYPE(type)).m_aResearch;
        for (int i = 0; i < aResearch.GetCount(); ++i)
            GetOrCreateResearchTechSetting(aResearch[i])->m_aResearchBuildings.Add(MO_TYPE(type));
    }
    // Must follow the loop above, which may create tech settings, since the check starts from each
    // setting in the map.
    CheckRequirementCycles();
}

// A "Requires" chain that comes back to where it started would make every availability question
// about it endless: refused here, with the file's error box, or as a bad copy.
void SBalance::CheckRequirementCycles()
{
    // Nodes: the building types by type, the techs by GAME_TECH above 100000.
    enum { WHITE, GREY, BLACK };
    // A node not seen yet is WHITE without being entered: operator[] creates it with 0, the first
    // enumerator. GREY means on the current path, BLACK means fully followed without a cycle.
    std::map<int, int> mapState;
    auto KeyOfType = [](MO_TYPE t) { return int(t); };
    // The offset keeps techs and buildings apart in one map: tech 15 becomes 100015. Building
    // types must stay below 100000 for this to hold.
    auto KeyOfTech = [](GAME_TECH t) { return 100000 + int(t); };
    // Null means that the node has no requirements to follow, as for a type that is not a building
    // or a tech without a setting. The search treats it as an end point.
    auto RequirementsOf = [&](int key) -> const SRequirements* {
        if (key < 100000)
            return IsBuildingType(MO_TYPE(key)) ? &GetStructure(MO_TYPE(key)).m_requirements : nullptr;
        const SResearchTechSetting* p = FindResearchTechSetting(GAME_TECH(key - 100000));
        return p ? &p->m_requirements : nullptr;
    };
    // Depth first without recursion: the answer is the node found on the path twice.
    auto FindCycleFrom = [&](int keyStart) -> int {
        // Each entry is a node and the index of its next requirement to follow, so the stack from
        // bottom to top is the current path.
        std::vector<std::pair<int, int>> aStack{{keyStart, 0}};
        mapState[keyStart] = GREY;
        while (!aStack.empty())
        {
            // These names refer to the top entry inside the vector. The push_back below may move
            // the storage, so neither may be used after it.
            auto& [key, iNext] = aStack.back();
            const SRequirements* pReq = RequirementsOf(key);
            const int cTypes = pReq ? pReq->m_aBuildings.GetCount() : 0;
            const int cTechs = pReq ? pReq->m_aTechs.GetCount() : 0;
            if (iNext >= cTypes + cTechs)
            {
                // The state is set before the pop, because key refers to the entry that the pop
                // removes.
                mapState[key] = BLACK;
                aStack.pop_back();
                continue;
            }
            // One index runs over both lists, buildings first. With two buildings and three techs,
            // 0 and 1 are buildings and 2 to 4 are techs 0 to 2.
            const int keyNext = iNext < cTypes ? KeyOfType(pReq->m_aBuildings[iNext]) : KeyOfTech(pReq->m_aTechs[iNext - cTypes]);
            ++iNext;
            const int state = mapState[keyNext];
            // GREY means the path has come back to itself. If A requires B and B requires A, both
            // are GREY when A is met again, and A is returned. A node that requires itself is
            // found the same way. BLACK nodes are passed over, which keeps the search finite.
            if (state == GREY)
                return keyNext;
            if (state == WHITE)
            {
                mapState[keyNext] = GREY;
                aStack.push_back({keyNext, 0});
            }
        }
        return -1;
    };
    // Each building and each tech setting is a possible start, since a cycle need not be reachable
    // from any one of them.
    std::vector<int> aKeys;
    for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
        aKeys.push_back(KeyOfType(MO_TYPE(type)));
    for (const auto& entry : m_mapResearchTechSettings)
        aKeys.push_back(KeyOfTech(GAME_TECH(entry.first)));
    for (int key : aKeys)
    {
        // Already followed from an earlier start, so it cannot lead to a new cycle.
        if (mapState[key] != WHITE)
            continue;
        const int keyCycle = FindCycleFrom(key);
        if (keyCycle < 0)
            continue;
        if (IsBinaryMode())
        {
            RefuseBinaryCopy("Requires");
            // Refusing a copy does not end the program, so the search has to stop here by itself.
            return;
        }
        // The key is turned back into a building type or a tech to get the name for the message.
        const Base::CString strName = keyCycle < 100000 ? IGameMapObjBase::GetMapObjName(MO_TYPE(keyCycle), false)
                                                      : CGameTechDesign::GetGameTechName(GAME_TECH(keyCycle - 100000), false);
        ExitWithBalanceError(Base::CString(400,
                                           u"Infinite Recursion detected in balance file \"Requires\" statements.  Cyclic "
                                           u"requirements are not allowed.  Error found with %s",
                                           strName.c_str()),
                             Base::CString(u"Balance File error"));
    }
}

// Reads the keys of one step for structures whose remaining values are built in. It sets up and
// releases the text itself when called on its own, just as ReadValuePart does.
void SBalance::ReadBuiltInStructureKeys(BUILT_IN_READ step, const Base::CAnsiString& strFileText,
                                        const Base::CString& strSource)
{
    const bool bOwnText = m_pstrLoadText == nullptr;
    if (bOwnText)
    {
        m_pstrLoadText = &strFileText;
        m_pLoadTextIndex.reset();
        m_strLoadSource = strSource;
    }
    // Part 4 reads this modifier before it starts the steps. A call on its own uses whatever value
    // the balance holds at that moment.
    const float fHitPointFactor = fGlobalHitPointModifierStructures;
    switch (step)
    {
    case BIR_STEEP_ROADS:
        ticksSteepRoadSegment = ReadInt(LoadBlock("STEEP_ROADS"), "TimePerSegment");
        break;
    case BIR_HUT:
    {
        Base::CSettingsBlock& hut = LoadBlock("HUT");
        SStructureBalance& record = GetStructure(MO_HUT);
        record.nPeople = ReadIntMin(hut, "PeopleAtStart", -1);
        // The minimum of 1 applies to the number in the text, before the factor: 200 with a factor
        // of 1.5 gives 300, while 1 with a factor of 0.5 gives 0.5. The copy holds the number
        // without the factor.
        record.fHitPoints = ReadFloatMin(hut, "HitPoints", 1.0f) * fHitPointFactor;
        break;
    }
    case BIR_SITES:
    {
        // The order of this table is the order of the four hit point values in the copy.
        const SNamedType aSites[] = {{"GAS_SITE", MO_GAS_SITE},
                                     {"METAL_SITE", MO_PRECIOUS_METAL_SITE},
                                     {"TOXIC_SITE", MO_TOXIC_WASTE_SITE},
                                     {"SUPER_TOXIC_SITE", MO_SUPER_TOXIC_SITE}};
        for (const SNamedType& site : aSites)
            GetStructure(MO_TYPE(site.type)).fHitPoints =
                ReadFloatMin(LoadBlock(site.pszSection), "HitPoints", 1.0f) * fHitPointFactor;
        break;
    }
    }
    // Inside a load bOwnText is false, so the shared text and blocks stay in place for the parts
    // that follow.
    if (bOwnText)
    {
        m_pstrLoadText = nullptr;
        m_mapLoadBlocks.clear();
        m_pLoadTextIndex.reset();
    }
}

} // namespace Game
