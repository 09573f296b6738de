// Regions: named areas of a mission map (or the whole map) to which scripts attach reactions.
// IRegion is what scripts hold; CRegion is a region of the mission file (or the loader's global
// one), CRegionPoint a one-tile region and CMissionCollection a set of entities, both made on the
// fly by expressions.
//
//   CRegion::ReadRegions(reader, aRegions);       // the loader, inside the played stage
//   pRegion->Activate(bLast);                     // once loading ends, in list order
//   CRegion::FireTrigger(RT_IDLE, pEntity);       // the game reports to the regions
//   CRegion::OnEntityTileChanged(pEntity, pNew, pOld);
//
// A tile region lays one marker of kind 10 on each of its tiles, so a tile knows the regions that
// cover it; global regions are listed per trigger kind and per dynamic filter class. Each region
// keeps the set of entities inside it that pass its filter (keyed by map-object id, in the set's
// own order). The action list of a region runs with the entity in the local "trigger".
#pragma once

#include "Game/Mission/Filter.h"
#include "Game/Mission/MisObject.h"
#include "Game/World/Coordinates.h"
#include "Game/World/Marker.h"
#include "base/Hash.h"
#include "base/List.h"
#include "base/Smart.h"
#include "base/Stack.h"

namespace Bedrox
{
class IXmlRead;
}

namespace Game
{

class CActionList;
class CActionListThread;
class CGameTechUser;
class CGameTile;
class CMisEntity;
class CRegion;
class CWaitableAction;
struct SDamageRecord;
struct STechChange;

using TEntitySet = Base::THash<CMisEntity*>;
using TRegionTiles = Base::TRefCounted<Base::TList<CGameTile>>;

class IRegion : public Base::CRefCounted
{
public:
    virtual CRegion* AsRegion() { return nullptr; }
    virtual SPos GetCenter() const { return SPos(0.0f, 0.0f); }
    virtual STileIndex GetCenterTile() const { return STileIndex(); }
    // -1 when the region has no tile.
    virtual STileIndex GetRandomTile() { return STileIndex(); }
    virtual bool ContainsTile(const CGameTile* /*pTile*/) { return false; }
    virtual int GetIndex() const = 0;
    // The region's tiles, held by the caller's reference.
    virtual Base::TRef<TRegionTiles> GetTiles();
    // The region's entity set, in the set's order.
    virtual int CountEntities() const { return 0; }
    virtual CMisEntity* GetEntity(int /*i*/) const { return nullptr; }
    // Appends the entity set in its order.
    virtual void CopyEntities(Base::TList<CMisEntity>& list);
};

// The region trigger kinds.
enum ERegionTrigger
{
    RT_ENTER = 0,
    RT_EXIT = 1,
    RT_CREATE = 2,
    RT_DESTROY = 3,
    RT_DAMAGE = 4,
    RT_TECH_COMPLETED = 5,
    RT_TECH_USER = 6,
    RT_RESEARCH_OTHER = 7,
    RT_GRUNK_LOAD = 8,
    RT_PEOPLE_LOAD = 9,
    RT_GRUNK_DEPOSIT = 10,
    RT_PEOPLE_DEPOSIT = 11,
    RT_GAS_REFINED = 12,
    RT_IDLE = 13,
    RT_NO_LONGER_IDLE = 14,
    RT_COUNT = 17,
};

constexpr int c_nRegionMarkerKind = 10;

class CRegion final : public IRegion, public CMisObject
{
public:
    struct SFilterGroup
    {
        CRegion* pOwner = nullptr;
        CFilter* pFilter = nullptr; // one reference
        TEntitySet aMembers{0, nullptr, 0.75f};
    };

    // The "region" children of "regions", numbered from 1, appended to the list.
    static void ReadRegions(Bedrox::IXmlRead& reader, Base::TList<CRegion>& aRegions);
    // The region element just entered.
    CRegion(Bedrox::IXmlRead& reader, int nIndex);
    // A region made by code, its filter from the entries.
    CRegion(int nIndex, const Base::CString& strName, bool bGlobal,
            const Base::TStack<SMissionFilterEntryEx>& aEntries);
    ~CRegion() override;

    // Registers a global region (unless the last one) and lets a tile region take in what stands there.
    void Activate(bool bLast);
    // Mission teardown: off the tiles and the global lists, its set emptied, the mission's reference dropped.
    void ReleaseRegion();

    // ---- the game reports ----
    // Every report below is the one door of the game's objects to the regions: it acts only for
    // an entity the running mission tracks (Hears), and does nothing for any other.
    static bool Hears(const CMisEntity* pEntity);
    static void FireTrigger(int nKind, CMisEntity* pEntity);
    static void FireTriggerWithEntity(int nKind, CMisEntity* pEntity, const Base::CString& strName,
                                      CMisEntity* pOther);
    static void FireTriggerWithNumber(int nKind, CMisEntity* pEntity, const Base::CString& strName,
                                      double dValue);
    // The lists FireTrigger would run, without running them.
    static void CollectTriggerActionLists(int nKind, CMisEntity* pEntity, Base::TList<CRegion>& aRegions);
    // The damage triggers of a registered entity: each fitting list runs with "amount", "trigger"
    // and "attacker", and its thread's "amount" becomes the damage.
    static void RunDamageTriggers(CMisEntity* pEntity, CMisEntity* pAttacker, const IGameTeam* pAttackerTeam,
                                  float& fDamage);
    static void OnEntityTileChanged(CMisEntity* pEntity, CGameTile* pNew, CGameTile* pOld);
    // A tech given to a unit or building (the mission's tech-user hook).
    static void OnTechGiven(CGameTechUser& user, const STechChange& change);
    static void ReevaluateFilters(int nClass, CMisEntity* pEntity);
    // Starts the list (nothing without one), with "trigger" when an entity is given.
    Base::TRef<CActionListThread> RunActionList(CMisEntity* pEntity, CActionListThread* pParent,
                                                const Base::TStack<SMissionVariable>* paExtra = nullptr,
                                                CWaitableAction* pWaiting = nullptr);

    // ---- queries ----
    bool HasTrigger(int nKind) const { return unsigned(nKind) < unsigned(RT_COUNT) && m_abTriggers[nKind]; }
    int GetDamageContext() const { return m_nDamageContext; }
    CActionList* GetActionList() const { return m_pActionList; }
    bool IsGlobal() const { return m_bGlobal; }
    bool IsActivated() const { return m_bActivated; }
    bool IsGlobalRegistered() const { return m_bGlobalRegistered; }
    CFilter* GetFilter() const { return m_group.pFilter; }
    const TEntitySet& GetMembers() const { return m_group.aMembers; }
    bool IsMember(CMisEntity* pEntity) const { return m_group.aMembers.Find(pEntity); }
    Base::CString GetDisplayName() const;
    // The region being read: empty when none, else its name, else "Region %d".
    static Base::CString CurrentRegionName();
    void SetVisibleToPlayer(IGamePlayer* pPlayer, bool bAdd);
    int GetVisibilityCount() const { return m_cVisibility; }

    // IRegion
    CRegion* AsRegion() override { return this; }
    SPos GetCenter() const override { return m_posCenter; }
    STileIndex GetCenterTile() const override;
    STileIndex GetRandomTile() override;
    bool ContainsTile(const CGameTile* pTile) override;
    int GetIndex() const override { return m_nIndex; }
    Base::TRef<TRegionTiles> GetTiles() override { return m_rTiles; }
    int CountEntities() const override { return m_group.aMembers.Count(); }
    void CopyEntities(Base::TList<CMisEntity>& list) override;

    // CMisObject
    void SetName(const Base::CString& strName) override;
    Base::CString GetTypeName() const override { return Base::CString(u"region"); }
    void MakeVariable(SMissionVariable& var, const Base::CString& strName, CMisObject* pOwner) override
    {
        var = SMissionVariable(static_cast<IRegion*>(this), strName, pOwner);
    }

    // The regions whose markers lie on the tile, in the tile's list order.
    static void CollectRegionsOnTile(CGameTile* pTile, Base::TList<CRegion>& aRegions);
    // Every global list emptied (a mission's end, tests).
    static void ResetGlobalLists();

private:
    class CRegionMarker;

    void ReadFromXml(Bedrox::IXmlRead& reader);
    void ReleaseWhatIsOwned();
    void ReadTiles(Bedrox::IXmlRead& reader);
    void ReadTriggers(Bedrox::IXmlRead& reader);
    void SetTriggerFrom(const Base::CString& strType, const Base::CString& strContext);
    void InitFilterGroup(CFilter* pFilter);
    void LayMarkers();
    void RemoveMarkers();
    bool HasMarkerOn(const CGameTile* pTile) const;
    void AddMember(CMisEntity* pEntity);
    bool RemoveMember(CMisEntity* pEntity);
    static void FireGlobal(int nKind, CMisEntity* pEntity);
    static void CollectGlobal(int nKind, CMisEntity* pEntity, Base::TList<CRegion>& aRegions);
    static void CollectOnTile(int nKind, CMisEntity* pEntity, Base::TList<CRegion>& aRegions);
    static void Reevaluate(SFilterGroup& group, CMisEntity* pEntity);

    bool m_abTriggers[RT_COUNT] = {};
    int m_nDamageContext = 0;
    Base::TStack<STilePos> m_aTilePos; // as read; tiles and markers once the map exists
    Base::TRef<TRegionTiles> m_rTiles;
    SPos m_posCenter;
    bool m_bTilesIndexed = false;
    bool m_bGlobal = false;
    bool m_bGlobalRegistered = false;
    bool m_bTracksMembers = true;
    bool m_bActivated = false;
    bool m_bHasTriggers = false;
    int m_cVisibility = 0;
    int m_nIndex = 0;
    CActionList* m_pActionList = nullptr;
    SFilterGroup m_group; // the region's one filter group
    Base::TStack<CRegionMarker*> m_aMarkers;
};

// A one-tile region made by expressions.
class CRegionPoint final : public IRegion
{
public:
    explicit CRegionPoint(STileIndex ti) : m_ti(ti) {}
    SPos GetCenter() const override;
    STileIndex GetCenterTile() const override { return m_ti; }
    STileIndex GetRandomTile() override { return m_ti; }
    bool ContainsTile(const CGameTile* pTile) override;
    int GetIndex() const override { return m_ti.i + 1000; }
    Base::TRef<TRegionTiles> GetTiles() override;

private:
    STileIndex m_ti;
};

// A set of entities made by expressions; it holds no tiles. Each entity is held by a counted
// reference while the collection lives, so a script that keeps it never reads a freed one.
class CMissionCollection final : public IRegion
{
public:
    explicit CMissionCollection(int nIndex) : m_nIndex(nIndex) {}
    ~CMissionCollection() override;
    int GetIndex() const override { return m_nIndex; }
    int CountEntities() const override { return m_aEntities.Count(); }
    void CopyEntities(Base::TList<CMisEntity>& list) override { m_aEntities.CopyToList(list); }
    void Add(CMisEntity* pEntity);
    bool Contains(CMisEntity* pEntity) const { return m_aEntities.Find(pEntity); }

private:
    TEntitySet m_aEntities{0, nullptr, 0.75f};
    int m_nIndex;
};

} // namespace Game
