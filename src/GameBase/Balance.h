// The balance record: every number of the rules, read once per process from "balance.txt", a
// mission's balance text or the binary copy a replay carries, and read-only afterwards.
//
//   const SStructureBalance* p = g_balance.FindStructure(MO_REFINERY);   // null outside 9..99
//   int cost = p->nGrunkCost;
//
// Members read from a key are named after the key; the loader fills them in one fixed order, which
// is also the order of the values in the binary copy (see BalanceReaders.cpp).
#pragma once

#include "Game/World/MapObjType.h"
#include "GameBase/GameTech.h"
#include "GameBase/RaceType.h"
#include "GameBase/Requirements.h"
#include "GameBase/UnitType.h"
#include "base/CString.h"
#include "base/List.h"
#include "base/Stack.h"
#include "base/Stream.h"
#include "outside/Base/SettingsBlock.h"
#include "outside/Util/GraphTable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Game
{

class CDesign;
class CWeaponDesign;
class IMissionBalanceSink;

// Weapon classes as the balance indexes them: 0 piercing, 1 concussive, 2 flame, 3 explosive.
constexpr int c_cWeaponClasses = 4;
constexpr int c_cStructureTypes = MO_STRUCTURE_END - MO_STRUCTURE_START + 1; // 91

// A tile a structure covers besides its own, as an offset from its own tile.
struct SExtensionLayout
{
    int dx = 0;
    int dy = 0;
    float f = 0.5f;
};

// A research-cost override of one tech at one building; -1 keeps the tech's own cost.
struct SResearchCost
{
    int nPrimary = -1;
    int nGas = -1;
    int nPeople = -1;
};

// The balance values of one structure type.
struct SStructureBalance
{
    int nGrunkCost = 0; // net of the pipes under the structure
    int nPeople = 0;    // the hut's people at the start
    float fHitPoints = 0.0f;
    int ticksBuildTime = 0;
    int ticksBuildTimeCurrent = 0;
    int nUnused = 0;
    float fAttackeeParam = 0.0f;
    int nPowerPriority = 10;
    int m_aPowerRequirement = 0;
    int nConcurrentUnloaders = 1;
    MO_TYPE moSiteNeeded = MO_UNKNOWN;
    float fRebuildCostFactor = 1.0f;
    bool m_abBuildSite[2] = {false, false};
    bool bUnused = false;
    bool bDestroySite = false;
    bool bDestroySiteNonGas = false;
    SRequirements m_requirements;
    float m_afResistance[c_cWeaponClasses] = {0.0f, 0.0f, 0.0f, 0.0f};
    Base::TStack<GAME_TECH> m_aResearch;
    std::map<int, SResearchCost> m_mapResearchCost; // by GAME_TECH
    Base::TList<CDesign> m_aDesigns;
    Base::TStack<SExtensionLayout> m_aExtensionLayout;
    Base::TStack<int> m_aUpgradedClasses; // WEAPON_CLASS values

    const SResearchCost* FindResearchCost(GAME_TECH tech) const;
};

// The part common to the six ability shots.
struct SAbilityShotBalance
{
    MO_TYPE moShot = MO_UNKNOWN;
    int nFlag = 0;
    int orderType = -1;
    GAME_TECH tech = GT_UNKNOWN;
    int ticksCooldown = 0;
    float fRange = 0.0f;
    float fArea = 0.0f;
    float fShotSpeed = 0.0f;
    void* pfnCreateShot = nullptr; // set by the code that owns the shot kind
};

struct SStickyBombBalance : SAbilityShotBalance
{
    float fDamage = 0.0f;
    int nUnused = 0;
    int ticksTimer = 0;
    Util::CGraphTableWithAreaCache m_accuracyGround;
};

struct SSlownessBalance : SAbilityShotBalance
{
    int ticksDuration = 0;
    int nUnused = 0;
};

struct SDetectorScanBalance
{
    float afFixed[4] = {3.0f, 0.5f, 1.0f, 0.0f};
    int nDetectionRange = 0;
    int anFixed[3] = {10, 8, 300};
};

struct SAfterburn
{
    float fStructures = 0.0f;
    float fUnits = 0.0f;
};

struct SBalance
{
    // The balance settings of one research or building tech.
    struct SResearchTechSetting
    {
        SRequirements m_requirements;
        int ticksResearchTime = 0;
        int nGrunkCost = 0;
        int nPeopleCost = 0;
        int nGasCost = 0;
        Base::TStack<MO_TYPE> m_aResearchBuildings;
        float fRebuildCostFactor = 1.0f;
        bool bTechDrop = false;
        bool bTechUsageScaled = true;
        float fTechsInitial = 0.0f;
        float fTechsReserve = 0.0f;
        int ticksDelayPerTechProduced = -1;
        int ticksDelayPerTechProducedIfOld = -1;
    };

    // The points of the built-in structure table at which the loader reads keys, in this order.
    enum BUILT_IN_READ
    {
        BIR_STEEP_ROADS, // after the Road row: STEEP_ROADS/TimePerSegment
        BIR_HUT,         // after the Gate row: HUT/PeopleAtStart, HUT/HitPoints
        BIR_SITES,       // after the footprints of 41 and 42: the four site hit points
    };

    SBalance();
    ~SBalance();
    SBalance(const SBalance&) = delete;
    SBalance& operator=(const SBalance&) = delete;

    // Fills the record once per game (does nothing while m_bInitialized is set): from the
    // binary copy handed in, else from the mission's balance text, else from "balance.txt".
    void Load();
    bool IsLoaded() const { return m_bInitialized; }
    // Back to the state after construction, for the next game's load; a binary copy handed in
    // and not parsed yet is kept for it.
    void Reset();
    // One of the seven value parts of the load (1..7), read from the sections of the text.
    void ReadValuePart(int iPart, const Base::CAnsiString& strFileText, const Base::CString& strSource);
    // The part tags, the file CRC, the seven parts and the build plans; false at a failed tag.
    bool LoadParts(const Base::CAnsiString& strFileText, const Base::CString& strSource);
    void ReadPart1();
    void ReadPart2();
    void ReadPart3();
    void ReadPart4(const Base::CAnsiString& strFileText, const Base::CString& strSource);
    void ReadPart5();
    void ReadPart6();
    void TakeConfiguredWeapons();
    void ReadPart7();
    void ReadAbilityShot(SAbilityShotBalance& shot, const char* pszSection);
    // The block of a section for this load, built on first use (over no text in binary mode).
    Base::CSettingsBlock& LoadBlock(const char* pszName);
    // The load text's index of its sections, made at the first block cut from it.
    const Base::CSettingsText& LoadTextIndex();
    // A failed value check: the error box in text mode, a refused copy in binary mode.
    void ReportLoadError(const Base::CString& strText);
    // The keys the built-in structure table reads on its way (part 4).
    void ReadBuiltInStructureKeys(BUILT_IN_READ step, const Base::CAnsiString& strFileText,
                                  const Base::CString& strSource);

    // The record of a structure type 9..99, else null.
    SStructureBalance* FindStructure(MO_TYPE type);
    const SStructureBalance* FindStructure(MO_TYPE type) const;
    // The record of a structure type; asserts the range (and answers the first record outside it).
    SStructureBalance& GetStructure(MO_TYPE type);

    // The setting of a tech, created (and appended to m_aResearchTechOrder) when missing.
    SResearchTechSetting* GetOrCreateResearchTechSetting(GAME_TECH tech);
    // The setting of a tech; asserts "pTechSetting" and answers null when the tech has none.
    const SResearchTechSetting* GetResearchTechSetting(GAME_TECH tech) const;
    // The setting of a tech or null, without an assertion.
    const SResearchTechSetting* FindResearchTechSetting(GAME_TECH tech) const;

    const SRequirements& GetUnitRequirements(U_TYPE utype) const;

    // Structure-record setters of the loader.
    bool SetStructureCost(MO_TYPE type, int64_t nCost);
    void AddStructureExtension(MO_TYPE type, const SExtensionLayout& layout);
    void SetStructureFloat(MO_TYPE type, float f);

    // Whether a structure type is built through a construction yard (so pays for its pipes).
    static bool IsBuiltThroughYard(MO_TYPE type);
    static bool IsRegularStructureType(MO_TYPE type);
    MO_TYPE GetWeaponClassUpgradeBuilding_Dmg(int wc) const;
    MO_TYPE GetWeaponClassUpgradeBuilding_Range(int wc) const;
    MO_TYPE GetWeaponClassUpgradeBuilding_Area(int wc) const;
    void RegisterDefaultDesign(CDesign* pDesign, U_TYPE utype);
    static int GetResearchTechScore(GAME_TECH tech);
    static int GetBuildingTechScore(int iIndex);
    static float GetVulnerabilityFactor(int n);

    // The weapon curves' base forms: a damage at a level from the list's first value (a multiple
    // of 0.5), an area at a level from the base area.
    float GetBaseDamageAtLevel(const CWeaponDesign& weapon, float fLevel, bool bMoving) const;
    float GetBaseAreaAtLevel(const CWeaponDesign& weapon, float fLevel) const;
    // The spray without target tracking at x, as a share of its last value; with the penalty.
    float GetSprayFactor(bool bPenalty, float x) const;

    // What researching a tech costs at a building type, for a race.
    void GetResearchTechCost(GAME_TECH tech, int& nPrimary, int& nGas, int& nPeople, RACE_TYPE race,
                             MO_TYPE moType) const;
    // Ticks to research a tech at a level.
    int GetResearchTime(GAME_TECH tech, float fLevel) const;

    // The loaded mission's balance face for the loads that follow; null without a mission.
    void SetMissionSink(IMissionBalanceSink* psink) { m_psinkMission = psink; }

    // The value readers. In text mode each asks the mission first, then the block, and appends the
    // value to the binary copy; in binary mode each takes the next value from the copy.
    bool IsBinaryMode() const { return m_pBinaryIn != nullptr; }
    int ReadInt(Base::CSettingsBlock& block, const char* pszKey);
    int ReadIntMin(Base::CSettingsBlock& block, const char* pszKey, int nMin);
    int ReadIntDefault(Base::CSettingsBlock& block, const char* pszKey, int nDefault);
    // As ReadIntDefault; a value given must be at least nMin (the default stands for none).
    int ReadIntDefaultMin(Base::CSettingsBlock& block, const char* pszKey, int nDefault, int nMin);
    bool ReadOptionalInt(Base::CSettingsBlock& block, int& n, const char* pszKey);
    float ReadFloat(Base::CSettingsBlock& block, const char* pszKey);
    float ReadFloatMin(Base::CSettingsBlock& block, const char* pszKey, float fMin);
    float ReadFloatDefault(Base::CSettingsBlock& block, const char* pszKey, float fDefault);
    bool ReadOptionalFloat(Base::CSettingsBlock& block, float& f, const char* pszKey);
    Base::CAnsiString ReadString(Base::CSettingsBlock& block, const char* pszKey);
    Base::CAnsiString ReadOptionalString(Base::CSettingsBlock& block, const char* pszKey);
    // The mission's block of that name, else the section cut out of the file text.
    bool ReadBlock(Base::CSettingsBlock& block, const Base::CAnsiString& strName,
                   const Base::CAnsiString& strFileText, const Base::CString& strSource);
    // Text mode: appends the part tag. Binary mode: false (with a trace) unless the next byte is it.
    bool CheckPartTag();
    // Binary mode: the recorded CRC; text mode: the balance file's CRC, recorded.
    void ReadFileCrc();
    // Text mode: a block with an error shows it and ends the process.
    void CheckBlockError(const Base::CSettingsBlock& block);
    // Binary mode: a value of the copy that fails a check the text would have failed; the copy is
    // refused (traced) and the next part tag ends the load.
    void RefuseBinaryCopy(const char* pszWhy);
    // Starts parsing the copy handed in, when there is one.
    bool BeginBinaryMode();
    void EndBinaryMode();
    // The copy's bytes from a replay stream (before the load), and the recorded copy into one.
    void LoadBinaryCopy(Base::CInStream& stream);
    void WriteBinaryCopy(Base::COutStream& stream);

    // The list readers.
    void ReadStringList(Base::CSettingsBlock& block, const char* pszKey,
                        Base::TStack<Base::CAnsiString>& aOut, bool bOptional, bool bLower);
    void ReadFloatList(Base::CSettingsBlock& block, const char* pszKey, Base::TStack<float>& aOut,
                       bool bOptional, bool bNonDecreasing, bool bNonNegative, bool bRound);
    void ReadGraphTable(Base::CSettingsBlock& block, const char* pszKey, Util::CGraphTable2d& table,
                        bool bOptional, bool bNonDecreasing, bool bNonNegative, bool bRound, bool bCommon);
    void ReadRequires(Base::CSettingsBlock& block, SRequirements& req);
    void CheckRequirementCycles();
    void ReadResearchList(const char* pszKey, Base::CSettingsBlock& block, Base::TStack<GAME_TECH>& aResearch,
                          std::map<int, SResearchCost>& mapCost);
    bool ReadSiteBuilding(Base::CSettingsBlock& block, const char* pszKey, MO_TYPE siteType, bool bOptional);
    void SetBuildSiteFlag(int iIndex, Base::CSettingsBlock& block, const char* pszKey);
    void ReadBuildPlans(const Base::CAnsiString& strFileText, const Base::CString& strSource);

    // The factories' "Units" list: each named default design gains the factory.
    void ReadUnitsList(Base::CSettingsBlock& block, MO_TYPE factoryType);

    // The section readers.
    void ReadUnitSection(Base::CSettingsBlock& block, U_TYPE utype);
    void ReadWeaponSection(Base::CSettingsBlock& block, CDesign& design);
    void ReadAttackClasses(const Base::CSettingsBlock& block, const Base::CAnsiString& strLower,
                           CWeaponDesign& weapon);
    void ReadStructureSection(Base::CSettingsBlock& block, MO_TYPE type);
    void ReadUpgradeBuildingTechs(Base::CSettingsBlock& block, MO_TYPE type);
    void ReadResearchTechSection(Base::CSettingsBlock& block, GAME_TECH tech);
    void ReadBombRoundSection(Base::CSettingsBlock& block);

    // The built-in structure values and footprints (before the structure sections are read). The
    // loader reads a few keys on the way; onRead is called at each of those points, in this order.
    void WriteBuiltInStructureValues(const std::function<void(BUILT_IN_READ)>& onRead = {});

    Base::TStack<int> m_aGameAgeStartTicks;
    int nRefineryRate = 0;
    int nGasRate = 0;
    int nPeopleRate = 0;
    int nCapturedHutRate = 0;
    int nRefineAmount = 0;
    int ticksRefineFixed = 0;
    int m_aaTicksHarvestDelay[3][3] = {};
    int m_aaTicksUnloadDelay[3][3] = {};
    CDesign* m_aDesigns[U_TOTAL] = {};
    float fFixedPart3A = 0.0f; // 1.75
    float fFixedPart3B = 0.0f; // 1.0
    int m_aTicksHullBuildTime[U_TOTAL] = {};
    int m_aTicksWeaponBuildTime[W_TOTAL] = {};
    int m_anUnitGrunkCost[U_TOTAL] = {};
    int m_anUnitPeopleCost[U_TOTAL] = {};
    int m_anUnitGasCost[U_TOTAL] = {};
    int ticksPeonBuildTime = 0;
    int m_anFixedPart2[8] = {};
    float m_afFixedPart2[3] = {};
    float m_afBrawlerSkinResistance[c_cWeaponClasses] = {};
    float fFixedPart2A = 0.0f; // 1.0
    float fFixedPart2B = 0.0f; // 2.5
    float m_afRoachShellResistance[c_cWeaponClasses] = {};
    float m_afFixedPart34[3] = {};
    float fSlownessPathMultiplier = 0.0f;
    float fSlownessPathAddend = 0.0f;
    float fFixedSlownessA = 0.0f; // 0.0
    float fFixedSlownessB = 0.0f; // 50.0
    int nGrunkPileAmount = 0;
    int nSuperGunShotGrunkCost = 0;
    int nPipeTorpedoShotGrunkCost = 0;
    int ticksSteepRoadSegment = 0;
    float fFixedTeleport = 0.0f; // 2.0
    float m_afRoadFactor[17] = {};
    float fTeleportDamageFactor = 0.0f;
    int ticksTeleportCooldown = 0;
    int ticksEnhancedSpeedCooldown = 0;
    int ticksEnhancedSpeedDuration = 0;
    float fTeleportTimePhaseInRatio = 0.0f;
    float fTeleportTimeBasis = 0.0f;
    float fTeleportTimeExponent = 0.0f;
    float fTeleportTimeDivisorConstant = 0.0f;
    float fTeleportTimeMin = 0.0f;
    float fTeleportRangePerLevel = 0.0f;
    float fGateTwinTeleportPenalty = 0.0f;
    float fNitroUpgradeFactor = 0.0f;
    float fSpeedNotActive = 0.0f;
    float fSpeedActive = 0.0f;
    int nFixedNitro = 0; // 10
    int ticksSimpleEventDelay = 0;
    SStickyBombBalance m_stickyBomb;
    SSlownessBalance m_slowness;
    float fMadnessDuration = 0.0f;
    SAbilityShotBalance m_madness;
    SAbilityShotBalance m_emp;
    SAbilityShotBalance m_forcedDescent;
    SAbilityShotBalance m_taunt;
    SDetectorScanBalance m_detectorScan;
    int nRemoteViewMoveRemove = 0;
    int ticksGateTwinMakeGate = 0;
    float fZeppelinCargoSize = 0.0f;
    int nThrallCargoSize = 0;
    int nDumpTruckCargoSize = 0;
    int nFixedCargo = 0; // 1
    int m_anOptionSpaceNeeded[4] = {};
    int nSpaceUsedPerGrunk = 0;
    int nSpaceUsedPerGas = 0;
    int nSpaceUsedPerPeople = 0;
    int nDumptrucksAtStart = 0;
    int nThrallsAtStart = 0;
    int nHumanGrunkStartGame = 0;
    int nMutantGrunkStartGame = 0;
    int nMutantPeopleStartGame = 0;
    int nHumanGasStartGame = 0;
    Util::CGraphTable2dEx m_aRoundRewardTables[8];
    float fExplosionDamage = 0.0f;
    float fExplosionArea = 0.0f;
    float fUnitSpeedFactor = 0.0f;
    float fUnitSpeedFactorCarrying = 0.0f;
    int ticksCountdownPlantedBomb = 0;
    int ticksUnitBuyPeriod = 0;
    int ticksRoundRespawn = 0;
    int ticksMaxRoundTime = 0;
    bool bClearUnitsEachRound = false;
    Base::TStack<GAME_TECH> m_aBombRoundResearch[2]; // techs researched from the start, by race
    std::map<int, SResearchCost> m_amapBombRoundResearchCost[2];
    int nPlayerPopLimit = 0;
    bool bTechDropDefault = false;
    int ticksTechDropExpire = 0;
    float fFixedTechDrop = 0.0f; // 0.5
    CWeaponDesign* m_apWeaponDesigns[W_TOTAL][3] = {};
    Util::CGraphTableWithAreaCache m_sprayWithoutTargetTracking;
    Base::TStack<float> m_afSprayWithoutTT;
    float fTargetTrackingChanceOfPenalty = 0.0f;
    Util::CGraphTableWithAreaCache m_runAndGunSpray;
    Util::CGraphTable2dEx m_runAndGunChanceOfPenalty;
    float fDamageExponent = 0.0f;
    float fDamageFactor = 0.0f;
    float fAreaExponent = 0.0f;
    float fAreaFactor = 0.0f;
    float fRangeExtraLevel = 0.0f;
    float fMutantDamageBenefitFromHumans = 0.0f;
    float fMutantRangeBenefitFromHumans = 0.0f;
    float fMutantAreaBenefitFromHumans = 0.0f;
    float fAmpliconAuraLevelModifier = 0.0f;
    float fExtenderAuraLevelModifier = 0.0f;
    float fKarkinoAuraLevelModifier = 0.0f;
    float fImplosionFactor = 0.0f;
    float fTankShotSpeed = 0.0f;
    float fSuperTankShotSpeed = 0.0f;
    float fStingerShotSpeed = 0.0f;
    float fStingerShotDivisor = 0.0f;
    float fAmpliconShotSpeed = 0.0f;
    float fFireTruckShotSpeed = 0.0f;
    float m_afAttackerFixed[4] = {}; // 20, 10, 10, 20
    float distMaxVulnerabilityRadius = 0.0f;
    int nFixedVulnerability = 0; // 1
    int nFixedAttackerInt = 0;   // 10
    int nShotStepTicks = 0;
    int nShotStepCount = 0;
    float fFireBurnDamage = 0.0f;
    SAfterburn m_aAfterburn[5];
    int nFixedAttackee = 0;      // 2
    float fFixedAttackee = 0.0f; // 7.0
    float fHoseProtection = 0.0f;
    float fRepairStructureCost = 0.0f;
    float fThrallRepairRate = 0.0f;
    float fDumpTruckRepairRate = 0.0f;
    float fFixedPlayer = 0.0f; // 1.25
    float fFriendlyFirePenalty = 0.0f;
    float fFixedUnitMultiplier = 0.0f; // 3.0
    int nFixedUnitTicks = 0;           // 300
    float fCaptureBasisTime = 0.0f;
    int ticksActivateLevitationDelay = 0;
    int ticksMindBlasterDisruption = 0;
    int ticksStingerDisruption = 0;
    int ticksEmpDuration = 0;
    int ticksForcedDescentDuration = 0;
    float fRangeToAttackAir = 0.0f;
    int nTechLossMode = 0;
    int ticksTunnelTime = 0;
    int nFixedOther = 0;
    float fFixedOther = 0.0f;
    float fPipeTorpedoAcceleration = 0.0f;
    float fPipeTorpedoTopSpeed = 0.0f;
    int nFixedSites = 0; // 20
    int nPowerPlantOutput = 0;
    int nWindmillOutput = 0;
    int ticksRoachBuildTime = 0;
    float m_afMechanicHealRate[5] = {};
    float fRepairStationHealRate = 0.0f;
    float fFountainHealRate = 0.0f;
    float fPassiveHealInitial = 0.0f;
    float fPassiveHealDecay = 0.0f;
    int ticksResumeAfterBattle = 0;
    int ticksSalvageUpgradeDuration = 0;
    int nSalvageUpgradeFixed = 0;
    float fSalvageUpgradeRange = 0.0f;
    int ticksFountainUpgradeDuration = 0;
    int ticksFireDomeUpgradeDuration = 0;
    int ticksMechanicUpgradeDuration = 0;
    int nHealRate = 0;
    int nMechanicHealRange = 0;
    int nFountainHealRange = 0;
    int nRepairStationHealRange = 0;
    int nFountainFireFieldRange = 0;
    int nFireDomeFireFieldRange = 0;
    int nDisposalInitialCount = 0;
    int nWindmillInitialCount = 0;
    int nRefineryInitialCount = 0;
    int nCapturedHutInitialCount = 0;
    float fTauntAreaOfEffect = 0.0f;
    int ticksTauntDuration = 0;
    int ticksTauntCooldown = 0;
    float fStackedResearchTimeFactor = 0.0f;
    float fSiteDropRate = 0.0f;
    float fSiteHitPointsDrop = 0.0f;
    float fDisassembleRateFriendly = 0.0f;
    float fDisassembleRateEnemy = 0.0f;
    float fDisassembleRateWalls = 0.0f;
    float fFlameResistanceForMetalUnits = 0.0f;
    float fGlobalHitPointModifierUnits = 0.0f;
    float fGlobalHitPointModifierStructures = 0.0f;
    float fTechProductionGlobalModifier = 0.0f;
    float fTechProductionModifierIfOld = 0.0f;
    int m_aaBaseSitesGas[2][3] = {};
    int m_aaBaseSitesMetal[2][3] = {};
    int m_aaBaseSitesToxic[2][3] = {};
    int m_aaBaseHutCount[2][3] = {};
    int m_aaBaseGrunkCount[2][3] = {};
    float m_afAdvMatResistStep[c_cWeaponClasses] = {};
    float m_afProtecResistStep[c_cWeaponClasses] = {};
    int m_anMaxAuraProvide[4] = {};
    int m_anMaxAuraRange[4] = {};
    float m_afMutantGarageCostFactor[3] = {};
    float m_afHumanChamberCostFactor[3] = {};
    SStructureBalance m_structureDefaults;
    Util::CGraphTable2dEx m_levitationDuration;
    int ticksLevitationCooldown = 0;
    bool bTechUsageScaledDefault = false;
    float fTechsReserveDefault = 0.0f;
    float fTechsInitialDefault = 0.0f;
    int ticksTechProductionDefault = 0;
    SStructureBalance m_aStructures[c_cStructureTypes];
    std::map<int, SResearchTechSetting> m_mapResearchTechSettings; // by GAME_TECH
    Base::TStack<GAME_TECH> m_aResearchTechOrder;
    SRequirements m_aUnitRequirements[U_TOTAL];
    // Melee, Short, Medium, Long and VeryLong: the range list each weapon of that class takes.
    static constexpr int c_cRangeClasses = 5;
    Base::TStack<float> m_aRangeClasses[c_cRangeClasses];
    Base::TStack<float> m_afAttackClassCountFactor;
    Base::TStack<Base::CSettingsBlock> m_aBuildPlans;
    bool m_bInitialized = false;
    Base::COutBuffer m_binaryOut;           // the recorded copy
    Base::CInBuffer m_binaryIn;             // a copy handed in, waiting to be parsed
    Base::CInStream* m_pBinaryIn = nullptr; // points at m_binaryIn while a copy is parsed
    bool m_bBinaryCopyRefused = false;      // a value of the copy failed its check
    IMissionBalanceSink* m_psinkMission = nullptr;
    // The sections of the load under way, and the text and source they come from.
    std::map<std::string, Base::CSettingsBlock> m_mapLoadBlocks;
    const Base::CAnsiString* m_pstrLoadText = nullptr;
    // The load text's sections, indexed at the first block cut from it.
    std::unique_ptr<Base::CSettingsText> m_pLoadTextIndex;
    Base::CString m_strLoadSource;
    MO_TYPE m_aWeaponClassUpgrade_Dmg[c_cWeaponClasses] = {};
    MO_TYPE m_aWeaponClassUpgrade_Range[c_cWeaponClasses] = {};
    MO_TYPE m_aWeaponClassUpgrade_Area[c_cWeaponClasses] = {};
};

// The one balance record of the library.
extern SBalance g_balance;

} // namespace Game
