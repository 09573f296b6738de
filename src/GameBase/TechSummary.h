// Tech summaries: for one owner, per technology, the attached sources with their credit and the
// level each offers; users look here for the best source of a tech. The mini tech summary is the
// compact record of the levels one unit or building holds.
//
//   summary.GetHighestLevelAvailable(GT_TELEPORT);   // min(the tech's maximum, the sources' sum)
//   summary.OfferTechsTo(user, false, 1);            // every tech the user accepts, up to the cap
#pragma once

#include "Game/World/MapObjType.h"
#include "GameBase/GameTech.h"
#include "base/Hash.h"
#include "base/Stack.h"

namespace Game
{

class CDesign;
class CTechDesign;
class CTechSource;
class CTechUser;

class CTechSummary
{
public:
    struct SEntry
    {
        GAME_TECH tech = GT_UNKNOWN;
        float fCredit = 0.0f; // units
        float fLevel = 0.0f;  // the level this source offers
        CTechSource* pSource = nullptr;
    };
    struct SRow
    {
        Base::TStack<SEntry> stack;
        CTechDesign* pDesign = nullptr;
        float fLevelCap = 0.0f; // the sum of the levels of the sources listed
    };

    CTechSummary() = default;
    ~CTechSummary();
    CTechSummary(const CTechSummary&) = delete;
    CTechSummary& operator=(const CTechSummary&) = delete;

    // Adds a credit of a source to the tech's row (made when missing); the level joins the cap.
    SEntry* AddSourceEntry(CTechSource* pSource, GAME_TECH tech, float fCredit, float fLevel);
    // Takes every entry of the source out of the row, lowering the cap by their levels.
    void RemoveSourceFromRow(CTechSource* pSource, GAME_TECH tech);
    void UpdateCredit(CTechSource* pSource, GAME_TECH tech, float fCredit);

    float GetHighestLevelAvailable(GAME_TECH tech) const;
    float GetTechUnitsAvailable(GAME_TECH tech) const;
    bool IsResearched(GAME_TECH tech) const { return GetHighestLevelAvailable(tech) > 0.0f; }
    // The row's cap, 0 without a row.
    float GetLevelCap(GAME_TECH tech) const;
    const SRow* FindRow(GAME_TECH tech) const { return m_mapRows.Find(tech); }

    // The source that would give the user most (first of equals); false when none would give.
    bool FindBestTechSource(CTechUser& user, bool bFullLevels, CTechSource*& pSource, GAME_TECH& tech,
                            float& fValue);
    // Lets every source give the user each tech it accepts, up to the tech's cap.
    void OfferTechsTo(CTechUser& user, bool bFullLevels, int nReason);

private:
    // The row's cap limited by the tech's maximum level.
    static float CapOf(const SRow& row);

    Base::THashMap<SRow, GAME_TECH> m_mapRows;
};

class CMiniTechSummary
{
public:
    static constexpr int c_cUpgradeBuildings = MO_UPGRADE_END - MO_UPGRADE_START + 1;

    CMiniTechSummary();

    static bool ShouldShowResearchLevels(GAME_TECH tech);

    void SetResearchFlagCount(GAME_TECH tech, float f);
    void SetMinResearchFlagCount(GAME_TECH tech, float f);
    void SetResearchFlag(GAME_TECH tech);
    void ClearResearchFlag(GAME_TECH tech);
    bool IsResearched(GAME_TECH tech) const;
    float GetResearchFlagUpgrades(GAME_TECH tech) const;

    float GetBuildingCount(MO_TYPE type) const;
    void SetMinBuildingCount(MO_TYPE type, float f);

    const Base::THashMap<float, const CDesign*>& GetUnitUpgrades() const { return m_mapUnitUpgrades; }
    float GetUnitUpgradesCount(const CDesign* pDesign) const;
    void SetMinUnitUpgradesCount(const CDesign* pDesign, float f);

private:
    float m_afBuildingCounts[c_cUpgradeBuildings];
    float m_afResearchFlags[GT_BUILDING_START];
    Base::THashMap<float, const CDesign*> m_mapUnitUpgrades;
};

} // namespace Game
