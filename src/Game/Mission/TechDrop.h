// CTechDrop: a small neutral object on the ground that holds technologies. A unit entering a tile
// next to it (its take scanner, radius 1) takes the techs it can use; an idle unit within 8 tiles
// (its seek scanner) may walk over to it; dying units and the "Drop Tech" order leave drops behind.
// While a drop lies on a tile, the tile's tech-drop flag is set; a tile holds at most one drop.
//
//   CTechDrop* p = CTechDrop::Create(ti, true);           // expires after "TechDropExpireTime"
//   p->AddTech(GT_ENHANCED_SPEED, 2.0f, 2.0f);             // level 2, amount 2
//
// Saved form after the map-object part: compact expiry tick (all ones for never), compact entry
// count, then per entry compact tech, float level, float amount. An invalid entry ends the record;
// the entries read before it stay.
#pragma once

#include "Game/Mission/MisEntity.h"
#include "Game/World/Scanner.h"
#include "GameBase/GameTech.h"
#include "base/Stack.h"

namespace Game
{

class CDummyTechSource;
class CMiniTechSummary;
class CTechSummary;
class CTechUser;
class CUnit;
struct SStageLoadParams;

class CTechDrop : public CMisEntity
{
public:
    static constexpr int c_nTakeMarkerKind = 11;
    static constexpr int c_nSeekMarkerKind = 12;
    static constexpr int c_nTakeRadius = 1;
    static constexpr int c_nSeekRadius = 8;
    static constexpr int c_ticksVisitMemory = 1000;

    struct SEntry
    {
        GAME_TECH tech = GT_UNKNOWN;
        float fLevel = 0.0f;
        float fAmount = 0.0f;
    };
    struct SMouseOverRow
    {
        Base::CString strName;
        Base::CString strValue;
        Base::CString strTooltip;
    };

    // A new empty drop on the tile; with bExpires it is destroyed after the balance lifetime.
    static CTechDrop* Create(STileIndex ti, bool bExpires);
    // The same for the map-object loader (no expiry of its own: the record gives it).
    static CTechDrop* CreateFromRecord(const SCreateParams& params);
    static CMapObj* CreateFromStage(const SStageLoadParams& params);
    // The drop lying on the tile, or null.
    static CTechDrop* FindOnTile(CGameTile* pTile);

    virtual void AddTechEntry(const SEntry& entry) = 0;
    virtual void AddTech(GAME_TECH tech, float fLevel, float fAmount) = 0;
    // The building technology of the type (type + 57).
    virtual void AddBuildingTech(MO_TYPE type, float fLevel, float fAmount) = 0;
    virtual void GetTechSummaries(Base::TList<CTechSummary>& aSummaries) const = 0;
    // No credit left in any entry (also without entries).
    virtual bool IsSpent() const = 0;
    // What the drop is worth to the user, less for each recent visit.
    virtual float GetValueFor(CTechUser& user) = 0;
    virtual void RecordVisit() = 0;
    virtual int GetExpiryTick() const = 0;
    // The technology, level and remaining amount of each entry, in order.
    virtual void GetEntries(Base::TStack<SEntry>& aEntries) const = 0;
    virtual void GetMouseOverRows(Base::TStack<SMouseOverRow>& aRows) const = 0;

    // A unit entered the tile: it takes from the drops whose take markers lie there.
    static void TakeTechs(CUnit* pUnit, CGameTile* pTile);
    // An idle unit walks to the most valuable drop in seek range; false when none is worth it.
    static bool SeekTechDrop(CUnit* pUnit);
    // The cheapest free tile within 3 of the tile (with bExcludeNear only the four corner blocks).
    static CGameTile* FindDropTile(STileIndex ti, bool bExcludeNear);
    // The unit's "Drop Tech" order: the tech goes to a new drop beside it, which never expires.
    static bool DropTech(CUnit* pUnit, GAME_TECH tech);
    // Death: every droppable tech the unit holds goes to a drop near the tile.
    static void DropAllTechs(CUnit* pUnit, STileIndex ti);
    // Capture the flag and football without a mission: the research sites become drops.
    static void ReplaceResearchSitesAtGameStart();

    const CTechDrop* CastToTechDrop() const override { return this; }
    CTechDrop* CastToTechDrop() override { return this; }

protected:
    CTechDrop() = default;
    ~CTechDrop() override = default;
};

} // namespace Game
