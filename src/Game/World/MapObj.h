// CMapObj: the record and base behaviour of everything on the map, and the registry of map
// objects by identifier.
//
// Layout: CGameObj, IGameMapObj and IGameOrderable are virtual bases of CMapObj, and every
// concrete map-object class has CMapObj as a virtual base, so each face of one object (the map
// object, its order face, and the combat, structure and unit faces) reaches one CGameObj part and
// one CMapObj record whatever path a caller came by. The tile link is a plain base.
//
// Every map object is made in one order:
//   CFoo* p = new CFoo(...);                  // CMapObj() first, as the virtual base: off the map
//   p->InitFromCreateParams(params);          // type, owner, tile; identifier issued and registered
//   ...                                       // the kind's own parts
//   p->OnFinishMapObjInit({&params, false});  // linked into its tile, activated or left pending
// and every change of its tile goes through SetTile, one neighbouring tile at a time for walkers.
// A concrete Destroy calls OnDestroy and then flags the object for late deletion.
//
// Identifiers: issued per game from 1 upward by one counter, skipping 0 (INVALID_MO_ID) and -1
// (INVALID_MO_ID2); once the counter wraps, an identifier still in use is never issued again.
// Text traced here goes to channel 4 (summed into the game-state checksum); the object-address
// lines go to channel 12, which is not.
#pragma once

#include "Game/GameHooks.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/RecordsBit.h"
#include "base/FastList.h"
#include "base/Hash.h"
#include "base/List.h"
#include "outside/Base/Assert.h"

namespace Base
{
class CInStream;
}

namespace Game
{

class CDesign;
class CGameTile;
class CTeam;
class CLastSeenObj;
struct SGamePathingParams;

// The first fields of every creation record; the concrete kinds append their own.
struct SCreateParams
{
    MO_TYPE type = MO_UNKNOWN;
    STileIndex ti;
    IGamePlayer* pPlayer = nullptr;
    // Set when the object is rebuilt from saved or stage data.
    Base::CInStream* pLoadParams = nullptr;
    // Structures: the initial hit points; -1.0 takes the maximum.
    float fHitPoints = -1.0f;

    // ---- units ----
    // Made by a mission script: the front end is not told of it as a new unit.
    bool bScripted = false;
    CDesign* pDesign = nullptr;
    // The building that produced the unit, or null.
    IGameMapObj* pProducer = nullptr;

    SCreateParams() = default;
    SCreateParams(MO_TYPE typeIn, STileIndex tiIn, IGamePlayer* pPlayerIn)
        : type(typeIn), ti(tiIn), pPlayer(pPlayerIn)
    {
    }
};

struct SFinishInitParams
{
    const SCreateParams* pCreateParams = nullptr;
    bool bActivateLater = false;
    // A placeholder the map generator takes down before the game starts: made before the start,
    // it waits for no activation, so its destruction walks and shifts no list of waiting objects.
    bool bGoneBeforeStart = false;
};

class CMapObj : public virtual IGameMapObj,
                public virtual IGameOrderable,
                public Base::TLinkedListNode<CMapObj>
{
public:
    CMapObj();

    // ---- own operations of the derived classes ----
    // Tells the AI that the object joins the game.
    virtual void Activate();
    virtual void OnIdAssigned() {}
    virtual MO_TYPE GetMapObjType() const { return m_type; }
    // Moves the object onto the tile, or off the map for null, with every side effect.
    virtual void SetTile(CGameTile* pTile);
    virtual float CalcRadius() const { return 0.0f; }
    virtual bool IsBlockingForPathing(const SGamePathingParams* pParams) const;
    virtual bool IsBlockingFor(const CMapObj* pMover) const;
    // False when the two tests above answer false for every mover and request, for the object's
    // whole life: the path searches then pass its tile without asking. A class whose tests may
    // answer true overrides this too.
    virtual bool MayBlockMovers() const { return false; }
    virtual bool HasSpecDesign() const { return false; }
    virtual float GetAltitudeBonus() const { return 0.0f; }
    virtual float GetSightBlockHeight() const { return 0.0f; }
    virtual float GetFacing() const { return 1.5707963f; }
    virtual void SetMoverSetting(int nSetting);
    virtual float GetCurrentSpeed() const { return 0.0f; }
    virtual bool IsSelectable() const { return true; }
    virtual bool IsVisibleToTeam(const IGameTeam* pTeam) const;
    virtual CLastSeenObj* CreateLastSeenObj(CGameTile* pTile) const;
    // While CHeldLastSeenObjs holds records: holds for the list what CreateLastSeenObj would make,
    // tracing the same lines; false, holding nothing, when the record must be made now.
    virtual bool HoldLastSeenObj(CGameTile* pTile, Base::TLinkedList<CLastSeenObj>& list, SRecordsBit bit,
                                 int nBatch) const;
    virtual int GetRace() const { return -1; }
    virtual int GetClassCode() const { return -1; }
    virtual int GetUnitType() const { return -1; }
    virtual void EngageTarget(IGameMapObj* pTarget) { (void)pTarget; }
    virtual void OnGameEvent(int nCode) { (void)nCode; }
    // True while the object is in the air (a shot in flight).
    virtual bool IsAir() const { return false; }

    // ---- CGameObj ----
    Base::CString GetDescription() const override;
    void Destroy() override = 0;
    // Also sets the object's own copy of the flag, which IsDestroyed reads.
    void FlagForDeletion() override;
    const IGameMapObj* CastToGameMapObj() const final { return this; }
    IGameMapObj* CastToGameMapObj() final { return this; }
    const CMapObj* CastToMapObj() const final { return this; }
    CMapObj* CastToMapObj() final { return this; }

    // ---- IGameMapObjBase ----
    // The accessors marked final answer from the record for every kind, so calls through a
    // known map-object class are direct. IsDestroyed stays overridable (kinds that are also
    // triggerables resolve the two bases' versions) and reads the copy of the deletion flag kept
    // beside the record, not the game object's part, which lies elsewhere in the object.
    bool IsDestroyed() const override
    {
#ifndef NDEBUG
        BASE_ASSERT(m_bDestroyed == IsFlaggedForDeletion());
#endif
        return m_bDestroyed;
    }
    MO_TYPE GetType() const final { return m_type; }
    MO_TYPE GetTypeForDisplay() const override { return m_type; }
    SPos CalcPos() const override { return m_pos; }
    void CalcPosAndDirection(SPos& pos, float& fDirection) const override;
    float GetAltitude() const override { return CalcAltitude(); }
    float CalcDirection() const override { return GetFacing(); }
    void* GetContextGFX() const override { return m_pContextGFX; }
    void SetContextGFX(void* pContext) override { m_pContextGFX = pContext; }
    bool GetExtraBlob(Base::TBlob<char>&) const override { return false; }
    int GetId() const final
    {
        BASE_ASSERT_TEXT(INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id,
                         "INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id");
        return m_id;
    }
    int GetIdForLink() const override;
    const IGameMapObj* GetRealGameMapObj() const override { return this; }
    IGameMapObj* GetRealGameMapObj() override { return this; }
    const IGamePlayer* GetGamePlayer() const override { return m_pPlayer; }
    IGamePlayer* GetGamePlayer() override { return m_pPlayer; }
    const IGameTeam* GetGameTeam() const override { return m_pTeam; }
    IGameTeam* GetGameTeam() override { return m_pTeam; }
    bool IsOnMap() const override { return m_pTile != nullptr; }
    CGameTile* GetTile() const final { return m_pTile; }
    STilePos GetTilePos() const override
    {
        BASE_ASSERT_TEXT(m_pTile, "m_pTile");
        return m_tpos;
    }
    STileIndex GetTileIndex() const final { return m_ti; }
    const SPos& GetPos() const override
    {
        BASE_ASSERT_TEXT(m_pTile, "m_pTile");
        return m_pos;
    }
    SPos3D GetPos3D() const override { return SPos3D(m_pos.x, m_pos.y, CalcAltitude()); }
    float GetDirection() const override { return CalcDirection(); }
    float CalcAltitude() const override;
    float GetHeightAboveGround() const override { return 0.0f; }
    float GetAttackRange() const override { return 0.0f; }
    float GetRadius() const override { return CalcRadius(); }
    int GetDesignId() const override;
    int GetOwnerObjId() const override { return -1; }
    bool IsRenderable() const override { return true; }
    bool IsRenderableAndVisible(const IGameTeam* pTeam) const override;
    bool IsType(MO_TYPE type) const final { return m_type == type; }
    bool IsVisibleTo(const IGameTeam* pTeam) const override { return IsVisibleToTeam(pTeam); }
    bool IsGrunkPile() const override { return false; }
    bool IsRememberedWhenUnseen() const override { return false; }
    Base::CString GetDisplayName() const override { return GetName(true); }
    Base::CString GetStatusText() const override { return Base::CString(); }
    void GetMouseOverText(Base::CString&) const override {}
    void GetMouseOverInfo(Base::TStack<SStatusLine>&) const override {}
    bool GetMouseOverStatus(SMouseOverStatus&) const override { return false; }
    bool IsLastSeenObj() const override { return false; }
    void SetRemembered(bool) override {}

    // ---- IGameMapObj ----
    IGameMapObj* GetCarrierObj() const override { return nullptr; }
    bool IsAirborne() const override { return false; }
    bool IsOffMap() const final { return m_pTile == nullptr; }
    bool IsHiddenFrom(const IGameTeam* pTeam) const override;
    bool IsUnderConstruction() const override { return false; }
    bool IsInSameBase(const IGameTeam* pTeam) const override;
    IGameMapObj* GetAttachedObj() const override { return nullptr; }
    bool IsSeenBy(const IGameTeam* pTeam) const override { return IsVisibleTo(pTeam); }
    void GetServicedPositions(Base::TStack<SPos>& aPositions) const override { aPositions.RemoveAll(); }
    SPos3D GetPosition3D() const override { return SPos3D(); }
    void GetServicedObjects(int nKind, Base::TList<IGameMapObjBase>& aObjs) const override;
    float GetSightRange() const override { return 0.0f; }
    float GetProgress() const override { return -1.0f; }
    bool IsMoving() const override { return false; }
    MO_TYPE GetBuildType() const override { return MO_UNKNOWN; }
    bool GetSlotInfo(int, int&, int&) const override { return false; }
    void GetInfo(SMapObjInfo& info) const override;

    // ---- IGameOrderable ----
    void GetOrdersSupported(Base::TStack<COrderType>&) const override {}
    bool IsOrderValid(const IOrder*) const override { return true; }
    void ReportOrderNotSupported(COrderType type) const override;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;
    bool CanSubmitOrder(COrderType) const override { return false; }
    COrderType GetCurrentOrderType() const override { return COrderType(-1); }
    COrderType GetNextOrderType() const override { return COrderType(-1); }
    bool IsOrderQueueLocked() const override;
    void LockOrderQueue() override;
    void UnlockOrderQueue() override;

    // ---- construction and lifetime ----
    void InitFromCreateParams(const SCreateParams& params);
    // The object changes hands: it takes the player and the player's team.
    void SetOwnerPlayer(IGamePlayer* pPlayer);
    void OnFinishMapObjInit(const SFinishInitParams& params);
    // The common part of every Destroy: unregistered, off the map, front end told.
    void OnDestroy();

    // ---- placement ----
    // Within the same tile the position is kept as given; a new tile sets its centre.
    void SetPos(const SPos& pos);
    void SetTileIndex(STileIndex ti);
    // Leaves and re-enters the same tile, re-running every side effect.
    void RefreshPosition();
    SPos CalcPosAhead(float fDistance) const;
    SPos3D CalcPos3DFromTile() const { return SPos3D(m_pos.x, m_pos.y, CalcAltitude()); }
    // The stored position without an on-map check, and whether the object is in the air.
    SPosAir GetPosAir() const { return SPosAir(m_pos.x, m_pos.y, IsAir()); }
    // Linked in the object list of its tile.
    bool IsLinkedInTile() const { return IsLinked(); }

    // ---- queries ----
    IGameTeam* GetTeam() const { return m_pTeam; }
    // Counts the times any object took a team (never 0), so that a copy of an object's team
    // kept with the count of its time is known to be current while the count stays.
    static uint64_t GetTeamChangeCount();

    // ---- registry ----
    static CMapObj* LookUpMapObj(int id);
    static void ResetMapObjRegistry();
    // Destroys every registered object, also those that destroying others makes (game teardown).
    static void DestroyRegisteredMapObjs();
    static int GetLastMapObjId();
    static bool HasIdWrapped();
    // Activates the objects made before the game started (game start).
    static void ActivatePendingMapObjs();
    static const Base::TList<CMapObj>& GetPendingMapObjs();
    // Sets the identifier counter (tests of the wrap rule).
    static void SetLastMapObjIdForTest(int id, bool bWrapped);

protected:
    ~CMapObj() override = default;

    // Off the map at once, without any side effect (construction).
    void TakeOffMapRaw();

private:
    void AllocateMapObjId();
    void MoveRaw(CGameTile* pTile);
    void MoveHeights(CGameTile* pTileOld, float fAltitudeBonus, float fSightBlock);
    void NotifyWatchers(CGameTile* pTileOld);
    // The object's identifier and the addresses of its interfaces, as a traced part.
    struct SFaces
    {
        const CMapObj& obj;
        void AppendDescription(Base::CTextBuffer& text) const { obj.AppendFaces(text); }
    };
    void AppendFaces(Base::CTextBuffer& text) const;

    MO_TYPE m_type = MO_UNKNOWN;
    // IsFlaggedForDeletion's answer, kept in step by FlagForDeletion.
    bool m_bDestroyed = false;
    // Whether the object is listed to be activated with the game's start.
    bool m_bPending = false;
    CGameTile* m_pTile = nullptr;
    SPos m_pos;
    STileIndex m_ti;
    STilePos m_tpos{-1, 0};
    int m_id = INVALID_MO_ID;
    IGameTeam* m_pTeam = nullptr;
    IGamePlayer* m_pPlayer = nullptr;
    void* m_pContextGFX = nullptr;
};

// Walks a list of map objects by index and skips the destroyed ones; null past the end.
//
//   for (TLiveMapObjItr<CUnit> it(aUnits); CUnit* p = it.Current(); it.Next()) ...
template <class T> class TLiveMapObjItr
{
public:
    explicit TLiveMapObjItr(const Base::TList<T>& list) : m_pList(&list) { Skip(); }
    T* Current() const { return m_i < m_pList->Count() ? (*m_pList)[m_i] : nullptr; }
    T* Next()
    {
        ++m_i;
        Skip();
        return Current();
    }

private:
    void Skip()
    {
        while (m_i < m_pList->Count() && (*m_pList)[m_i]->IsDestroyed())
            ++m_i;
    }

    const Base::TList<T>* m_pList;
    int m_i = 0;
};

// Hash tables keyed by map-object pointers hash by the identifier.
uint32_t HashMapObjById(CMapObj* const* ppObj);

extern Base::THashMap<CMapObj*, int> g_aMapObjs;


// The map object with that identifier in the given cast role (CGameObj::CastToType numbering);
// a live object without that part means the simulations diverged, which the multiplayer client
// hears of.
void* LookUpMapObjAs(int nCastType, int id);

} // namespace Game
