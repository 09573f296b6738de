// The tiles of the map. CTile is the record, CGameTile the same record seen through its queries;
// the map holds them in one array, the tile of index i being the i-th (g_pFirstTile + i).
//
// Each team keeps one 16-bit vision count per tile (0 never seen, 1 explored, n >= 2 seen now by
// n - 1 viewers) and one list of last-seen records per tile; the queries here read them.
//
// Every walk over a tile's objects holds the list's iterator count up, so a callback that moves
// an object onto or off the tile trips the list's assertion: callbacks must not move objects.
#pragma once

#include "Game/GameHooks.h"
#include "Game/World/Coordinates.h"
#include "Game/World/MapObjType.h"
#include "Game/World/RecordsBit.h"
#include "Game/World/Marker.h"
#include "Game/World/TilePathSummary.h"
#include "base/FastList.h"
#include "base/List.h"

#include <cstdint>

namespace Game
{

class CMapObj;
class IGameMapObj;
class IGameMapObjBase;
class IGameTeam;
class CLastSeenObj;

// Tile flags.
enum TILE_FLAG : uint8_t
{
    TF_ROAD = 0x01,
    TF_PIPE = 0x02,
    TF_TECH_DROP = 0x04,
};

constexpr float c_fSteepFlatness = 0.9f;
constexpr float c_fNoSpeedCap = 1.0e21f;

// The kind of marker whose list the tile's record holds: the movement reservations, laid wherever
// units go and read by every path search, share the line with the fields they are read with.
constexpr int c_nMarkerKindInRecord = 0;

// The record is one cache line (the map's array is aligned to the line): terrain, index, flags,
// objects and the list of the record's marker kind. The lists of the other kinds lie outside it,
// one flat array per kind (g_apMarkerLists), whose pages are touched only where such markers lie.
class alignas(64) CTile
{
public:
    CTile() = default;
    CTile(const CTile&) = delete;
    CTile& operator=(const CTile&) = delete;

    float GetAltitude() const { return m_fAltitude; }
    float GetSightAltitude() const { return m_fSightAltitude; }
    float GetFlatness() const { return m_fFlatness; }
    STileIndex GetTileIndex() const { return m_ti; }
    STilePos GetTilePos() const { return STilePos(m_ti); }
    float GetSpeedCap() const { return m_fSpeedCap; }
    // The planned paths through the tile, kept beside the path summaries (TilePathSummary.h).
    int GetPlannedPathCount() const;
    void AdjustPlannedPathCount(int nDelta);

    Base::TLinkedList<CMapObj>& GetObjs() { return m_objs; }
    const Base::TLinkedList<CMapObj>& GetObjs() const { return m_objs; }
    // The tile's list of markers of the kind. Outside the record, where the kind's bit is clear
    // (TileMayHoldMarkers) the list is empty and an empty list shared by all such tiles answers, so
    // that walks and tests there touch no page of the lists' room; markers are laid by
    // CMarker::AddToTile.
    Base::TLinkedList<CMarker>& GetMarkers(int nKind);
    // The tile's own list of the kind, wherever the bit stands.
    Base::TLinkedList<CMarker>& GetOwnMarkers(int nKind);

protected:
    friend class CMapImpl;
    float m_fAltitude = 0.0f;
    float m_fSightAltitude = 0.0f;
    float m_fFlatness = 1.0f;
    STileIndex m_ti;
    float m_fSpeedCap = c_fNoSpeedCap;
    uint8_t m_flags = 0;
    Base::TLinkedList<CMapObj> m_objs;
    // Bit n: a detector of the team with index n has marked the tile (wide enough for every
    // team index, the neutral team included).
    uint64_t m_maskDetected = 0;
    Base::TLinkedList<CMarker> m_markersInRecord;

private:
    // The tile's place in the map's array: found from where it lies, so the record is not read.
    int IndexInMap() const;
};

class CGameTile : public CTile
{
public:
    // ---- terrain and flags ----
    // Flatness below 0.9 and no road.
    bool IsSteep() const { return m_fFlatness < c_fSteepFlatness && !CheckTileFlag(TF_ROAD); }
    bool IsSteep(const IGameTeam*) const { return IsSteep(); }
    bool IsSteepForObj() const { return IsSteep(); }
    // Raises or lowers the sight altitude, and the ground altitude unless bSightOnly.
    void AdjustTileAltitude(float fAmount, bool bRaise, bool bSightOnly);
    SPos GetPos() const { return GetTilePos().ToPos(); }
    // Sets the flatness and adds the value to the sum over all tiles the game ever set.
    void SetFlatness(float fFlatness);
    static float GetSlopeSum() { return s_fSlopeSum; }
    static void ResetSlopeSum() { s_fSlopeSum = 0.0f; }
    void SetAltitude(float fAltitude) { m_fAltitude = fAltitude; }
    // Also writes the map's side-by-side copy of the sight altitudes (SightAltitudes.h).
    void SetSightAltitude(float fAltitude);

    bool CheckTileFlag(TILE_FLAG flag) const { return (m_flags & flag) != 0; }
    // Setting a flag that is set already is a fault of the caller.
    void SetTileFlag(TILE_FLAG flag);
    void ClearTileFlag(TILE_FLAG flag)
    {
        m_flags = uint8_t(m_flags & ~flag);
        ForgetTilePathSummary(m_ti);
    }

    // ---- team view ----
    uint16_t GetVizCount(const IGameTeam* pTeam) const;
    bool IsViz(const IGameTeam* pTeam) const { return GetVizCount(pTeam) > 1; }
    bool IsExplored(const IGameTeam* pTeam) const { return GetVizCount(pTeam) >= 1; }
    bool IsGreyed(const IGameTeam* pTeam) const { return GetVizCount(pTeam) == 1; }
    void GetLastSeenObjs(Base::TList<IGameMapObjBase>& list, const IGameTeam* pTeam) const;
    CLastSeenObj* GetLastSeenStructure(const IGameTeam* pTeam) const;
    CLastSeenObj* GetLastSeenObj(MO_TYPE type, const IGameTeam* pTeam) const;
    // Replaces the team's memories of this tile by records of the objects of types 3 .. 99 on it.
    void RememberObjectsOnTile(const IGameTeam* pTeam);
    // The same, given the team's list of records for this tile; true when it then holds records
    // (or copies held for them: with the tile's records bit, see CHeldLastSeenObjs).
    bool RememberObjectsIn(Base::TLinkedList<CLastSeenObj>& list, SRecordsBit bit = {});

    // ---- objects on the tile ----
    bool IsEmpty() const { return m_objs.IsEmpty(); }
    int CountObjs() const;
    void GetGameMapObjs(Base::TList<IGameMapObj>& list);
    void GetVizGameMapObjs(const IGameTeam* pTeam, Base::TList<IGameMapObj>& list);
    void GetVizGameMapObjs(Base::TList<IGameMapObj>& list, const IGameTeam* pTeam)
    {
        GetVizGameMapObjs(pTeam, list);
    }
    IGameMapObj* GetGameMapObj(MO_TYPE type, bool bResolveExtensions);
    CMapObj* FindMapObjInList(MO_TYPE type, bool bResolveContainers);

    using PFN_MAPOBJ_CALLBACK = void* (*)(IGameMapObj* pObj, void* pData);
    // The first non-null answer of the callback over the objects in list order, or null; the
    // object on which it matched goes to *ppMatched when asked.
    void* GetMapObj(PFN_MAPOBJ_CALLBACK pfn, void* pData, bool bResolveExtensions,
                    CMapObj** ppMatched = nullptr);
    // The first object (after resolving extensions) that has the cast, as that cast.
    void* FindObjectWithCast(int nCastType, bool bResolveExtensions);
    bool HasGrunkPile() { return FindObjectWithCast(44, true) != nullptr; }
    // Exactly one object stands here and it is a pipe.
    bool IsLonePipe();

    // ---- occupancy, for a mover M that wants to stand here ----
    // Steep (and M not airborne) is blocked for the forms that consider steepness. An object
    // blocks M when its IsBlockingFor(M) answers true; a gate of M's team never does here.
    // A structure (any object but a unit) blocks a ground mover.
    bool IsBlockedByStructures(const CMapObj* pMover);
    // As structures, and units that stay (not moving away) on M's level, air or ground.
    bool IsBlockedByAny(const CMapObj* pMover);
    bool IsNotBlockedByAny(const CMapObj* pMover) { return !IsBlockedByAny(pMover); }
    bool IsBlockedForObj(const CMapObj* pMover);
    bool IsOccupiedForObj(const CMapObj* pMover);
    bool IsTileNotOccupiedFor(const CMapObj* pMover) { return !IsOccupiedForObj(pMover); }
    // The move engine's entry test: not steep for M, M not here already, and nothing on M's
    // level that blocks it.
    bool CanBeEnteredBy(const CMapObj* pMover);

    // ---- placement ----
    bool IsClearForWarpGate();
    bool IsClearForTechDrop();

    // ---- detection ----
    void MarkDetected(const IGameTeam* pTeam);
    bool IsDetected(const IGameTeam* pTeam) const;

    // ---- danger ----
    // The danger of the tile for the team: the summed damage per second of the armed attackers of
    // enemy teams whose reach (range plus area of effect) covers the tile's centre, as their
    // scan markers list them; 0 when none reaches it, at most 1000. Defined by the attackers.
    float GetDangerScore(const IGameTeam* pTeam);

    // ---- slowness ----
    // The earliest launch and the latest end of the slowness fields on the tile; false when none
    // covers it. Defined by the slowness shots.
    bool IsSlowestHere_AnyTeam(int& tickFirst, int& tickLast);

    static float s_fSlopeSum;
};

extern CGameTile* g_pFirstTile;
// By kind, the marker lists of the map's tiles, the i-th that of the i-th tile; null for the kind the
// record holds and while there is no map. The room is fresh zeroed pages and a list of all zero bits
// is an empty one, so a page is first touched where a marker of the kind is first laid.
extern Base::TLinkedList<CMarker>* g_apMarkerLists[c_cMarkerKinds];
// The list GetMarkers answers for the tiles whose bit of a kind is clear: always empty.
extern Base::TLinkedList<CMarker> g_noMarkers;

static_assert(sizeof(CGameTile) == sizeof(CTile), "the map's array of tiles is one of records");
static_assert(sizeof(CTile) == 64, "a tile record is one cache line");

inline int CTile::IndexInMap() const
{
    return int(static_cast<const CGameTile*>(this) - g_pFirstTile);
}

inline int CTile::GetPlannedPathCount() const
{
    return TilePlannedPathCount(IndexInMap());
}

inline void CTile::AdjustPlannedPathCount(int nDelta)
{
    AdjustTilePlannedPathCount(IndexInMap(), nDelta);
}

inline bool TileMayHoldMarkers(const CGameTile* pTile, int nKind)
{
    const size_t ti = size_t(pTile - g_pFirstTile);
    return ti < g_amaskMarkerKinds.size() && (g_amaskMarkerKinds[ti] >> nKind & 1) != 0;
}

inline Base::TLinkedList<CMarker>& CTile::GetOwnMarkers(int nKind)
{
    if (nKind == c_nMarkerKindInRecord)
        return m_markersInRecord;
    return g_apMarkerLists[nKind][IndexInMap()];
}

// The map sizes the bits for its tiles as it is made, so a tile of it needs no test of the size.
inline Base::TLinkedList<CMarker>& CTile::GetMarkers(int nKind)
{
    if (nKind != c_nMarkerKindInRecord && (g_amaskMarkerKinds.data()[IndexInMap()] >> nKind & 1) == 0)
        return g_noMarkers;
    return GetOwnMarkers(nKind);
}

inline bool TileHoldsMarkers(CGameTile* pTile, int nKind)
{
#ifdef NDEBUG
    if (!TileMayHoldMarkers(pTile, nKind))
        return false;
#endif
    return TileListHoldsMarkers(pTile, nKind);
}

// The team's position in g_aTeams_IncludeNeutral (0 the neutral team); -1 without a team.
int GetTeamSlot(const IGameTeam* pTeam);
// The team's vision counts, one per tile, sized for the map on first use; null without a team.
uint16_t* GetTeamVisionCounts(const IGameTeam* pTeam);


// Applies a member predicate of the tile with its argument: the adapter of the map's nearest-tile
// search for predicates that take one argument.
template <class TRet, class TArg> struct STilePredicateWithArg
{
    TRet (CGameTile::*pfn)(TArg);
    TArg arg;
};

template <class TRet, class TArg> bool InvokeTilePredicateWithArg(CGameTile* pTile, void* pContext)
{
    auto* pCall = static_cast<STilePredicateWithArg<TRet, TArg>*>(pContext);
    return (pTile->*(pCall->pfn))(pCall->arg) != 0;
}

// The object an extension stands for: a structure extension (type 126) answers its structure as
// its carrier and is replaced by it.
CMapObj* ResolveStructureExtension(CMapObj* pObj);

} // namespace Game
