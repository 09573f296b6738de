// What a team remembers of a tile under fog of war: a small copy of each object of types 3 .. 99
// that stood there when the team last saw the tile. A team's memories of a tile are replaced as a
// whole: when the tile stops being seen, its records are destroyed and new ones made; when it is
// seen again, they are destroyed. Code that aims at a remembered object registers a sink to hear
// when the record goes.
//
// Saved record (little-endian): type (1 byte), facing (float), tile (tile-index stream form),
// calculated position x and y (floats), player (int16), graphics context (int32), object id
// (int32). The position and the extra data are not saved.
#pragma once

#include "Game/World/GameMapObjBase.h"
#include "Game/World/RecordsBit.h"
#include "base/FastList.h"
#include "base/List.h"
#include "base/Stack.h"

#include <cstdint>

namespace Game
{

class CLastSeenObj;
class CMapObj;

class ILastSeenObjSink
{
public:
    virtual void OnLastSeenObjDestroyed(CLastSeenObj* pRecord) = 0;

protected:
    ~ILastSeenObjSink() = default;
};

class IGameLastSeenObj : public IGameMapObjBase
{
public:
    // Each walks the team's list for the tile; null when the index is off the map.
    static CLastSeenObj* LookUpGameLastSeenObj(int id, STileIndex ti, const IGameTeam* pTeam);
    static CLastSeenObj* GetLastSeenStructure(STileIndex ti, const IGameTeam* pTeam);
    static CLastSeenObj* GetLastSeenObj(MO_TYPE type, STileIndex ti, const IGameTeam* pTeam);
    static void GetGameMapObjBaseHere(Base::TList<IGameMapObjBase>& list, STileIndex ti,
                                      const IGameTeam* pTeam);
};

// What a record copies of its object, which must stand on a tile (map objects carry no extra data).
struct SLastSeenCopy
{
    MO_TYPE type = MO_UNKNOWN;
    int32_t nContextGFX = 0;
    float fFacing = 0.0f;
    int idPlayer = -1;
    int idObj = INVALID_MO_ID;
    STileIndex ti;
    SPos pos{-1.0f, 0.0f};

    static SLastSeenCopy Of(const CMapObj& obj);
};

class CLastSeenObj final : public IGameLastSeenObj, public Base::TLinkedListNode<CLastSeenObj>
{
public:
    CLastSeenObj();

    // Copies the object, which must stand on a tile, and traces the record's line.
    void InitFromMapObj(const CMapObj& obj);
    // Fills the record from a copy whose line was traced when it was taken.
    void InitFromCopy(const SLastSeenCopy& copy);

    // Records are made and destroyed by the thousand as tiles drop out of sight and come back:
    // a freed record's memory is kept for the next one rather than given back.
    static void* operator new(size_t cb);
    static void operator delete(void* p);

    // ---- CGameObj ----
    Base::CString GetDescription() const override { return GetName(false); }
    void Destroy() override;
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

    // ---- IGameMapObjBase ----
    bool IsDestroyed() const override { return IsFlaggedForDeletion(); }
    MO_TYPE GetType() const override { return m_type; }
    MO_TYPE GetTypeForDisplay() const override { return m_type; }
    SPos CalcPos() const override { return m_posCalculated; }
    void CalcPosAndDirection(SPos& pos, float& fDirection) const override;
    float GetAltitude() const override { return CalcAltitude(); }
    float CalcDirection() const override { return m_fFacing; }
    void* GetContextGFX() const override { return reinterpret_cast<void*>(intptr_t(m_nContextGFX)); }
    void SetContextGFX(void* pContext) override { m_nContextGFX = int32_t(intptr_t(pContext)); }
    bool GetExtraBlob(Base::TBlob<char>& blob) const override;
    int GetId() const override { return m_idObj; }
    int GetIdForLink() const override { return m_idObj; }
    const IGameMapObj* GetRealGameMapObj() const override;
    IGameMapObj* GetRealGameMapObj() override;
    const IGamePlayer* GetGamePlayer() const override;
    IGamePlayer* GetGamePlayer() override;
    const IGameTeam* GetGameTeam() const override;
    IGameTeam* GetGameTeam() override;
    bool IsOnMap() const override { return true; }
    CGameTile* GetTile() const override;
    STilePos GetTilePos() const override { return STilePos(m_ti); }
    STileIndex GetTileIndex() const override { return m_ti; }
    const SPos& GetPos() const override { return m_pos; }
    SPos3D GetPos3D() const override { return SPos3D(m_pos.x, m_pos.y, CalcAltitude()); }
    float GetDirection() const override { return m_fFacing; }
    float CalcAltitude() const override;
    float GetHeightAboveGround() const override { return 0.0f; }
    float GetAttackRange() const override { return 0.0f; }
    float GetRadius() const override;
    int GetDesignId() const override { return -1; }
    int GetOwnerObjId() const override { return -1; }
    bool IsRenderable() const override { return true; }
    bool IsRenderableAndVisible(const IGameTeam* pTeam) const override;
    bool IsType(MO_TYPE type) const override { return m_type == type; }
    bool IsVisibleTo(const IGameTeam* pTeam) const override;
    bool IsGrunkPile() const override;
    bool IsRememberedWhenUnseen() const override;
    Base::CString GetDisplayName() const override { return GetName(true); }
    Base::CString GetStatusText() const override { return Base::CString(); }
    void GetMouseOverText(Base::CString&) const override {}
    void GetMouseOverInfo(Base::TStack<SStatusLine>&) const override {}
    bool GetMouseOverStatus(SMouseOverStatus&) const override { return false; }
    bool IsLastSeenObj() const override { return true; }
    // Follows (or stops following) the record for the front end.
    void SetRemembered(bool bRemembered) override;

    // Adds or removes a game-code sink of the record.
    static void RegisterLastSeenObjSink(CLastSeenObj* pRecord, ILastSeenObjSink* pSink, bool bAdd);
    static int CountSinks(const CLastSeenObj* pRecord);
    int GetPlayerId() const { return m_idPlayer; }

private:
    ~CLastSeenObj() override = default;

    MO_TYPE m_type = MO_UNKNOWN;
    int32_t m_nContextGFX = 0;
    Base::TBlob<char> m_blobExtra;
    float m_fFacing = 0.0f;
    int m_idPlayer = -1;
    int m_idObj = INVALID_MO_ID;
    STileIndex m_ti;
    SPos m_pos{-1.0f, 0.0f};
    SPos m_posCalculated{-1.0f, 0.0f};
};

// While a re-plot withdraws and puts back the sights round a changed tile, most tiles that drop
// out of sight are seen again before it ends, and their records would be made and destroyed
// unseen. Meanwhile a record is held as a plain copy, its line traced as it is taken, and made only
// when the outermost scope ends with its tile still unseen, or when a record must be made at once
// (one that attackers are to aim at): then the copies held so far are made first, in their order.
// A copy lives while its tile's records bit stays set: the tile seen again clears it. Only the
// vision notices run inside the scope; a tile remembered anew while its bit is set has the copies
// made first, so that they go as records do.
class CHeldLastSeenObjs
{
public:
    CHeldLastSeenObjs();
    ~CHeldLastSeenObjs();
    CHeldLastSeenObjs(const CHeldLastSeenObjs&) = delete;
    CHeldLastSeenObjs& operator=(const CHeldLastSeenObjs&) = delete;

    static bool IsHolding() { return s_cScopes != 0; }
    // A number for one remembering of a tile, which its copies carry.
    static int NewBatch() { return ++s_nBatch; }
    // Holds a copy of the object for the list, sets the bit and traces the record's line, as making
    // the record would.
    static void Hold(const CMapObj& obj, Base::TLinkedList<CLastSeenObj>& list, SRecordsBit bit, int nBatch);
    // Makes the records of every copy whose bit is still set, in the order held.
    static void MakeAll();
    // Forgets every copy held without making its record (the lists go).
    static void ForgetAll();

private:
    static int s_cScopes;
    static int s_nBatch;
};

// The team's list of records for the tile; null for a tile off the map or no team.
Base::TLinkedList<CLastSeenObj>* GetLastSeenList(const IGameTeam* pTeam, STileIndex ti);
// The team's lists of records by tile index, for a walk over many tiles; null without a team.
Base::TLinkedList<CLastSeenObj>* GetLastSeenLists(const IGameTeam* pTeam);
// The same by the team's slot (GetTeamSlot); null for a slot out of range.
Base::TLinkedList<CLastSeenObj>* GetLastSeenListsOfSlot(int iSlot);
// Destroys every team's records and frees the lists (map destruction).
void DestroyAllLastSeenLists();
// Destroys every team's records of the player's objects (the player leaves the game).
void DestroyLastSeenObjsOfPlayer(int idPlayer);

} // namespace Game
