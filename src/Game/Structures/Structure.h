// IGameStructure and CStructure: the base of every map object of the structure range (types 9 to
// 99): buildings, pipes, sites, scenery and the other kinds. The structure owns its footprint (its
// own tile and the extension tiles its balance record lays out), the extension objects on those
// tiles, the hit points of its balance record, its place in g_aStructures and the owner's
// structure table, and its removal, which can leave its cost behind as resource piles.
//
// Every kind is made in one order:
//   CFoo* p = new CFoo();                            // defaults only
//   p->InitStructure(params);                        // (buildings: InitBuilding) id, owner told
//   p->OnFinishMapObjInit({&params, false});         // loaded, placed (extensions made), activated
//
// A balance hit-point value of -1 marks an indestructible structure: it is neither targetable nor
// damageable and answers a nominal maximum of 1.0, never scaled and never lowered.
// Saved form: the attackee's (map-object record, then the hit points); the balance record, the
// lost hit points and the extensions are rebuilt from the type and the tile.
#pragma once

#include "Game/Combat/Attackee.h"
#include "Game/World/MouseOverRecords.h"
#include "GameBase/Balance.h"
#include "base/Hash.h"
#include "base/List.h"

namespace Game
{

class CGameTile;
class CStructure;
class IGameStructureExtension;

class IGameStructure : public virtual IGameAttackee
{
public:
    // The layout's tiles and the structure's own.
    virtual int GetNumTilesCovered() const = 0;
    // The extension on each layout tile, in layout order; nothing off the map.
    virtual void GetExtensions(Base::TList<IGameStructureExtension>& aExtensions) const = 0;
    // Its own tile, then each layout tile; nothing off the map.
    virtual void GetTilesCovered(Base::TList<CGameTile>& aTiles) const = 0;
    virtual bool IsWorkQueued() const = 0;

    // The site type a building of the type stands on: 0 outside 26..99 and while "-fulltech" runs.
    static MO_TYPE GetResearchSiteNeeded(MO_TYPE type);
    static MO_TYPE GetSiteNeeded(MO_TYPE type) { return GetResearchSiteNeeded(type); }
    // Appends the tile, then (for a structure type) the tile of each layout entry in order.
    static void GetTilesCovered(MO_TYPE type, CGameTile* pTile, Base::TList<CGameTile>& aTiles);
    // The tile and every layout tile of the structure type around it lie on the map.
    static bool FitsOnMap(MO_TYPE type, STileIndex ti);

protected:
    ~IGameStructure() = default;
};

// Every initialised structure, hashed by map-object id.
extern Base::THash<CStructure*> g_aStructures;

class CStructure : public virtual CAttackee, public virtual IGameStructure
{
public:
    static bool IsStructure(MO_TYPE type) { return IsStructureType(type); }
    static bool IsBuilding(MO_TYPE type) { return IsBuildingType(type); }
    // The footprint radius of a structure covering that many tiles.
    static float FootprintRadius(int cTiles);
    // Game creation and destruction: the table must be empty between games.
    static void ResetStructures();

    // ---- own slot ----
    // The tiles covered besides its own (a yard answers those of the type it becomes).
    virtual const Base::TStack<SExtensionLayout>& GetExtensionLayout() const;

    // ---- life ----
    // Balance record, attackee part (id given, owner told), indestructibility, the table, the
    // move-to manager.
    void InitStructure(const SCreateParams& params);
    // Out of the table and the owner's; with bLeaveResources the cost stays as piles on the
    // covered tiles (a share on each layout tile, the rest on its own).
    void RemoveStructure(bool bLeaveResources);
    // Hit points taken off the maximum for good; a maximum of 0 destroys the structure.
    void ReduceMaxHitPoints(float fAmount);
    float GetLostHitPoints() const { return m_fLostHitPoints; }
    bool IsIndestructible() const { return m_bIndestructible; }
    // True for a multi-tile type whose owner test passes for the player.
    bool TestExtensionLayout(const IGamePlayer* pPlayer) const;
    const SStructureBalance* GetBalance() const { return m_pBalance; }
    // The extensions follow the structure's targetable and damageable flags.
    void SetStructureTargetable(bool bTargetable, bool bDamageable);

    // ---- IGameStructure ----
    int GetNumTilesCovered() const override { return GetExtensionLayout().Count() + 1; }
    void GetExtensions(Base::TList<IGameStructureExtension>& aExtensions) const override;
    void GetTilesCovered(Base::TList<CGameTile>& aTiles) const override;
    bool IsWorkQueued() const override { return false; }
    using IGameStructure::GetTilesCovered;

    // ---- attackee ----
    float GetMaxHitPoints() const override;
    float GetVulnerabilityRadius() const override { return 0.71f; }
    float GetBaseResistance(int nClass) const override;

    // ---- map object ----
    void OnIdAssigned() override;
    void SetTile(CGameTile* pTile) override;
    bool IsVisibleToTeam(const IGameTeam* pTeam) const override;
    float CalcRadius() const override { return 0.71f; }
    float GetRadius() const override { return FootprintRadius(GetNumTilesCovered()); }
    float GetSightBlockHeight() const override { return 1.25f; }
    // "%s at %s" with the name and the tile position or "off map", written in AppendDescription.
    // The kinds that describe themselves otherwise append their own text there too.
    Base::CString GetDescription() const override;
    void AppendDescription(Base::CTextBuffer& text) const override;
    // Flags, removes without piles, tears the map object down.
    void Destroy() override;

    // ---- casts ----
    const CStructure* CastToStructure() const override { return this; }
    CStructure* CastToStructure() override { return this; }
    const IGameStructure* CastToGameStructure() const override { return this; }
    IGameStructure* CastToGameStructure() override { return this; }

protected:
    CStructure() = default;
    ~CStructure() override = default;

    // The extension objects of this structure on the layout tiles around the tile, destroyed.
    void DestroyExtensionsAround(CGameTile* pTile);
    // For kinds whose own record carries the marker (scenery of hit points -1): after
    // InitStructure, the structure becomes neither targetable nor damageable and keeps its maximum.
    void MakeIndestructible();

private:
    float m_fLostHitPoints = 0.0f;
    const SStructureBalance* m_pBalance = nullptr;
    bool m_bIndestructible = false;
};

// "(%d, %d)" with the tile position, or "off map".
Base::CString DescribeTile(const CMapObj* pObj);
// The same text, appended.
void AppendTileDescription(Base::CTextBuffer& text, const CMapObj* pObj);

} // namespace Game
