// Technologies: names, descriptions and static queries (CGameTechDesign), and the registry of
// tech designs that holds the value curve of each tech (CTechDesign).
#pragma once

#include "Game/World/MapObjType.h"
#include "GameBase/GameTech.h"
#include "GameBase/RaceType.h"
#include "base/CString.h"
#include "base/Stack.h"

namespace Game
{

class CGameTechDesign
{
public:
    static GAME_TECH ToGameTech(MO_TYPE type) { return GAME_TECH(int(type) + int(GT_MO_OFFSET)); }
    static MO_TYPE ToMoType(GAME_TECH tech) { return MO_TYPE(int(tech) - int(GT_MO_OFFSET)); }
    // Every building tech.
    static bool IsUpgradeBuildingTech(GAME_TECH tech) { return int(tech) > int(GT_MO_OFFSET) - 1; }
    static bool IsResearchTech(GAME_TECH tech) { return tech >= GT_ROACH_SHELL && tech <= GT_RESEARCH_LAST; }

    // Research techs: the table name (bTranslate is the conversion's translation flag); building
    // techs: the map-object type's display name.
    static Base::CString GetGameTechName(GAME_TECH tech, bool bTranslate);
    // The untranslated table name of a research tech, "unknown research" outside the table.
    static const char* GetResearchTechRawName(GAME_TECH tech);
    // Research techs: the translated name and the description lines (appended); building techs:
    // the map-object type's name (its mouse-over lines come with the map-object tooltips).
    static void GetGameTechDescription_Translated(Base::CString& strName, Base::TStack<Base::CString>& aLines,
                                                  GAME_TECH tech, RACE_TYPE race, MO_TYPE type);
    // The title and lines of a tech's tooltip: its research order's mouse-over without the
    // "Research %s" line.
    static void GetGameTechMouseOver(GAME_TECH tech, Base::CString& strTitle,
                                     Base::TStack<Base::CString>& aLines,
                                     Base::TStack<Base::CString>& aLines2, RACE_TYPE race);
    static float GetMinLevelRequiredToWork(GAME_TECH tech);
    static bool IsGameTechStackable(GAME_TECH tech);
    static bool IsGameTechDroppable(GAME_TECH tech);
    // The research tech whose lower-case untranslated name is strName; GT_UNKNOWN when none.
    static GAME_TECH FindGameTechByName(const Base::CString& strName);
};

// The value curve of one tech, as the tech sources hand levels of it to users.
class CTechDesign
{
public:
    enum CURVE_MODE
    {
        CM_DIMINISHING = 0, // factor + 1 / (level + 1)
        CM_LINEAR = 1,      // factor * (level + 1)
        CM_FIRST_ONLY = 2,  // factor below level 1, 0 from then on
    };

    static CTechDesign* LookUpTechDesign(GAME_TECH tech);
    // Adds the design of the tech, or replaces the one registered for it.
    static void RegisterTechDesign(GAME_TECH tech, int nCurveMode, float fMaxLevel, float fFactor,
                                   bool bScaledByUser, bool bDroppable, float fReserve,
                                   const Base::CString& strName, const Base::CString& strDisplayName);
    // Fills the registry from the balance record: the upgrade-building techs, then every research
    // tech with a research setting, in the order of the balance's setting table.
    static void RegisterAllTechDesigns();
    // Empties the registry (library unload and tests).
    static void ClearRegistry();

    GAME_TECH GetTech() const { return m_tech; }
    const Base::CString& GetName(bool bDisplay) const { return bDisplay ? m_strDisplayName : m_strName; }
    float GetReserve() const { return m_fReserve; }
    float GetFactor() const { return m_fFactor; }
    int GetCurveMode() const { return m_nCurveMode; }
    float GetMaxLevel() const { return m_fMaxLevel; }
    bool IsScaledByUser() const { return m_bScaledByUser; }
    bool IsDroppable() const { return m_bDroppable; }
    // The value of one more level at the given level; 0.75 of it unless bFull.
    float GetValueAtLevel(float fLevel, bool bFull) const;

    GAME_TECH m_tech = GT_UNKNOWN;
    float m_fFactor = 1.0f;
    int m_nCurveMode = CM_DIMINISHING;
    bool m_bScaledByUser = false;
    bool m_bDroppable = false;
    float m_fReserve = 0.0f;
    float m_fMaxLevel = 1.0f;
    Base::CString m_strName;
    Base::CString m_strDisplayName;
};

} // namespace Game
