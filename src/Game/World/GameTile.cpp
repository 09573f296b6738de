#include "Game/World/GameTile.h"

#include "Game/World/LastSeenObj.h"
#include "Game/World/MapObj.h"
#include "Game/World/SightAltitudes.h"
#include "Game/World/TileOccupancy.h"
#include "Game/Players/Team.h"
#include "GameBase/GameSettings.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace Game
{

float CGameTile::s_fSlopeSum = 0.0f;
PFN_IS_MOVING_TO_DESTINATION g_pfnIsMovingToDestination = nullptr;

int GetTeamSlot(const IGameTeam* pTeam)
{
    return pTeam ? pTeam->GetIndex() : -1;
}

namespace
{

// Out of line: the counts are sized once a map, and the lookups that find them sized stay short.
[[gnu::noinline, gnu::cold]] uint16_t* SizeVisionCounts(Base::TStack<uint16_t>& anVision)
{
    anVision.RemoveAll();
    anVision.AddMultiple(g_cMapTileCount, 0);
    return anVision.GetData();
}

} // namespace

uint16_t* GetTeamVisionCounts(const IGameTeam* pTeam)
{
    if (!pTeam || g_cMapTileCount <= 0)
        return nullptr;
    // CTeam is the one team class; its counts are sized for the map on first use.
    Base::TStack<uint16_t>& anVision = static_cast<CTeam*>(const_cast<IGameTeam*>(pTeam))->GetVisionCounts();
    if (anVision.Count() != g_cMapTileCount) [[unlikely]]
        return SizeVisionCounts(anVision);
    return anVision.GetData();
}

// ---- markers ----

std::vector<uint16_t> g_amaskMarkerKinds;
Base::TLinkedList<CMarker>* g_apMarkerLists[c_cMarkerKinds] = {};
Base::TLinkedList<CMarker> g_noMarkers;

namespace
{

static_assert(c_cMarkerKinds <= 16, "a bit for each kind of marker");

size_t PlaceOfTile(const CGameTile* pTile)
{
    return size_t(pTile - g_pFirstTile);
}

// Writes to the list without changing it (an atomic add of nothing), so that a page of the lists' room
// the kernel has not made yet is made by this one fault: adding to the list reads it first, which would
// map the kernel's zero page and leave the write a second fault.
void TouchListForWrite(Base::TLinkedList<CMarker>& list)
{
    std::atomic_ref<int>(list.m_cIterators).fetch_add(0, std::memory_order_relaxed);
}

} // namespace

bool TileListHoldsMarkers(CGameTile* pTile, int nKind)
{
    if (!TileMayHoldMarkers(pTile, nKind))
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(pTile->GetOwnMarkers(nKind).IsEmpty(),
                         "a tile without the bit holds no marker of the kind");
#endif
        return false;
    }
    if (!pTile->GetOwnMarkers(nKind).IsEmpty())
        return true;
    g_amaskMarkerKinds[PlaceOfTile(pTile)] &= uint16_t(~(1u << nKind));
    return false;
}

void CMarker::AddToTile(int nKind, CGameTile* pTile)
{
    Base::TLinkedList<CMarker>& list = pTile->GetOwnMarkers(nKind);
    if (nKind != c_nMarkerKindInRecord && !TileMayHoldMarkers(pTile, nKind))
        TouchListForWrite(list);
    list.Add(this);
    const size_t ti = PlaceOfTile(pTile);
    BASE_ASSERT_TEXT(ti == size_t(int(pTile->GetTileIndex())), "a tile of the map's array");
    if (ti >= g_amaskMarkerKinds.size()) [[unlikely]]
        g_amaskMarkerKinds.resize(std::max(ti + 1, size_t(std::max(g_cMapTileCount, 0))), 0);
    g_amaskMarkerKinds[ti] = uint16_t(g_amaskMarkerKinds[ti] | 1u << nKind);
    ForgetTilePathSummary(STileIndex::Unchecked(int(ti)));
}

CGameTile* CMarker::GetTile(int nKind) const
{
    const Base::TLinkedList<CMarker>* pList = GetList();
    if (!pList || !g_pFirstTile)
        return nullptr;
    // The lists of a kind lie one list or one record apart, the list of the first tile first.
    const long cbStride =
        nKind == c_nMarkerKindInRecord ? long(sizeof(CGameTile)) : long(sizeof(Base::TLinkedList<CMarker>));
    const char* pFirstList = reinterpret_cast<const char*>(&g_pFirstTile->GetOwnMarkers(nKind));
    const long cbOffset = long(reinterpret_cast<const char*>(pList) - pFirstList);
    const long iTile = cbOffset / cbStride;
    if (cbOffset < 0 || cbOffset % cbStride != 0 || iTile >= g_cMapTileCount)
        return nullptr;
    CGameTile* pTile = g_pFirstTile + iTile;
    BASE_ASSERT_TEXT(pTile == pTile->GetTileIndex().GetTile(), "pTile == pTile->GetTileIndex().GetTile()");
    return pTile;
}

// ---- terrain and flags ----

void CGameTile::AdjustTileAltitude(float fAmount, bool bRaise, bool bSightOnly)
{
    const float fDelta = bRaise ? fAmount : -fAmount;
    m_fSightAltitude += fDelta;
    NoteSightAltitude(m_ti, m_fSightAltitude);
    if (!bSightOnly)
        m_fAltitude += fDelta;
}

void CGameTile::SetSightAltitude(float fAltitude)
{
    m_fSightAltitude = fAltitude;
    NoteSightAltitude(m_ti, m_fSightAltitude);
}

void CGameTile::SetFlatness(float fFlatness)
{
    m_fFlatness = fFlatness;
    s_fSlopeSum += fFlatness;
    ForgetTilePathSummary(m_ti);
}

void CGameTile::SetTileFlag(TILE_FLAG flag)
{
    BASE_ASSERT_TEXT(!CheckTileFlag(flag), "!CheckTileFlag(tileflag)");
    m_flags = uint8_t(m_flags | flag);
    ForgetTilePathSummary(m_ti);
}

// ---- team view ----

uint16_t CGameTile::GetVizCount(const IGameTeam* pTeam) const
{
    const uint16_t* anVision = GetTeamVisionCounts(pTeam);
    return anVision ? anVision[m_ti.i] : 0;
}

void CGameTile::GetLastSeenObjs(Base::TList<IGameMapObjBase>& list, const IGameTeam* pTeam) const
{
    IGameLastSeenObj::GetGameMapObjBaseHere(list, m_ti, pTeam);
}

CLastSeenObj* CGameTile::GetLastSeenStructure(const IGameTeam* pTeam) const
{
    return IGameLastSeenObj::GetLastSeenStructure(m_ti, pTeam);
}

CLastSeenObj* CGameTile::GetLastSeenObj(MO_TYPE type, const IGameTeam* pTeam) const
{
    return IGameLastSeenObj::GetLastSeenObj(type, m_ti, pTeam);
}

void CGameTile::RememberObjectsOnTile(const IGameTeam* pTeam)
{
    Base::TLinkedList<CLastSeenObj>* pList = GetLastSeenList(pTeam, m_ti);
    if (!pList)
        return;
    // Without the tile's bit, copies held for it are not told apart: all are made first.
    if (CHeldLastSeenObjs::IsHolding())
        CHeldLastSeenObjs::MakeAll();
    RememberObjectsIn(*pList);
}

namespace
{

bool IsRememberedType(const CMapObj* pObj)
{
    return pObj->GetType() >= MO_WARP_GATE && pObj->GetType() <= MO_STRUCTURE_END;
}

// Remembers the tile's objects from pFirst on in the list: records, or copies while held (nBatch),
// but for pFirst while held (the walk comes here when it refused a copy). The objects are taken
// before any record is made, as making one may change the tile's list. A tile holds few of them:
// they stay on the stack, and only a crowded tile allocates. True when a copy was held.
[[gnu::noinline]] bool RememberObjectsFrom(CGameTile* pTile, CMapObj* pFirst,
                                           Base::TLinkedList<CLastSeenObj>& list, SRecordsBit bit,
                                           bool bHolding, int nBatch)
{
    constexpr int c_cOnStack = 16;
    CMapObj* apOnStack[c_cOnStack];
    Base::TList<CMapObj> aMore;
    int cObjs = 0;
    for (CMapObj* pObj = pFirst; pObj; pObj = pObj->GetNext())
    {
        if (!IsRememberedType(pObj))
            continue;
        if (cObjs < c_cOnStack)
            apOnStack[cObjs] = pObj;
        else
            aMore.Add(pObj);
        ++cObjs;
    }
    bool bHeldAny = false;
    for (int i = 0; i < cObjs; ++i)
    {
        CMapObj* pObj = i < c_cOnStack ? apOnStack[i] : aMore[i - c_cOnStack];
        if (bHolding && i > 0 && pObj->HoldLastSeenObj(pTile, list, bit, nBatch))
        {
            bHeldAny = true;
            continue;
        }
        // A record made now may be looked at: the copies held before it are made first.
        if (bHolding)
            CHeldLastSeenObjs::MakeAll();
        if (CLastSeenObj* pRecord = pObj->CreateLastSeenObj(pTile))
            list.Add(pRecord);
    }
    return bHeldAny;
}

} // namespace

bool CGameTile::RememberObjectsIn(Base::TLinkedList<CLastSeenObj>& list, SRecordsBit bit)
{
    const bool bHolding = bit.pnWord && CHeldLastSeenObjs::IsHolding();
    // Copies held for the tile go as its records do: they are made first.
    if (bHolding && bit.IsSet())
        CHeldLastSeenObjs::MakeAll();
    // Most tiles that drop out of sight hold no record to forget and no object to remember.
    if (!list.IsEmpty())
        list.DestroyAll();
    if (m_objs.IsEmpty())
        return !list.IsEmpty();
    if (!bHolding)
        return RememberObjectsFrom(this, m_objs.GetFirst(), list, bit, false, 0) || !list.IsEmpty();
    // Holding a copy changes nothing on the tile: while every object holds one, they are held as the
    // walk meets them. The first that must be made at once ends the walk, and it and the rest are
    // taken first.
    const int nBatch = CHeldLastSeenObjs::NewBatch();
    bool bHeldAny = false;
    CMapObj* pToMake = nullptr;
    for (CMapObj* pObj = m_objs.GetFirst(); pObj; pObj = pObj->GetNext())
    {
        if (!IsRememberedType(pObj))
            continue;
        if (!pObj->HoldLastSeenObj(this, list, bit, nBatch))
        {
            pToMake = pObj;
            break;
        }
        bHeldAny = true;
    }
    if (pToMake && RememberObjectsFrom(this, pToMake, list, bit, true, nBatch))
        bHeldAny = true;
    return bHeldAny || !list.IsEmpty();
}

// ---- objects ----

namespace
{

// False when the map's occupancy bit says the tile's list is empty: the searches of one tile's
// objects then skip reading the tile's record, which mostly misses the cache.
bool MayHoldObjectsHere(const CGameTile* pTile)
{
    const bool bMay = MayHoldObjects(pTile);
#ifndef NDEBUG
    BASE_ASSERT(bMay || pTile->GetObjs().IsEmpty());
#endif
    return bMay;
}

} // namespace

int CGameTile::CountObjs() const
{
    return m_objs.Count();
}

void CGameTile::GetGameMapObjs(Base::TList<IGameMapObj>& list)
{
    Base::TLinkedList<CMapObj>::Itr it(m_objs);
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        list.Add(pObj);
}

void CGameTile::GetVizGameMapObjs(const IGameTeam* pTeam, Base::TList<IGameMapObj>& list)
{
    Base::TLinkedList<CMapObj>::Itr it(m_objs);
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj->IsSeenBy(pTeam))
            list.Add(pObj);
}

IGameMapObj* CGameTile::GetGameMapObj(MO_TYPE type, bool bResolveExtensions)
{
    if (!MayHoldObjectsHere(this))
        return nullptr;
    Base::TLinkedList<CMapObj>::Itr it(m_objs);
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        CMapObj* pCandidate = bResolveExtensions ? ResolveStructureExtension(pObj) : pObj;
        if (pCandidate && pCandidate->GetType() == type)
            return pCandidate;
    }
    return nullptr;
}

CMapObj* CGameTile::FindMapObjInList(MO_TYPE type, bool bResolveContainers)
{
    IGameMapObj* pObj = GetGameMapObj(type, bResolveContainers);
    return pObj ? pObj->CastToMapObj() : nullptr;
}

void* CGameTile::GetMapObj(PFN_MAPOBJ_CALLBACK pfn, void* pData, bool bResolveExtensions, CMapObj** ppMatched)
{
    if (!MayHoldObjectsHere(this))
        return nullptr;
    Base::TLinkedList<CMapObj>::Itr it(m_objs);
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        CMapObj* pCandidate = bResolveExtensions ? ResolveStructureExtension(pObj) : pObj;
        if (!pCandidate)
            continue;
        if (void* pValue = pfn(pCandidate, pData))
        {
            if (ppMatched)
                *ppMatched = pCandidate;
            return pValue;
        }
    }
    return nullptr;
}

void* CGameTile::FindObjectWithCast(int nCastType, bool bResolveExtensions)
{
    return GetMapObj([](IGameMapObj* pObj, void* pData) { return pObj->CastToType(int(intptr_t(pData))); },
                     reinterpret_cast<void*>(intptr_t(nCastType)), bResolveExtensions);
}

bool CGameTile::IsLonePipe()
{
    int c = 0;
    {
        Base::TLinkedList<CMapObj>::Itr it(m_objs);
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            ++c;
    }
    return c == 1 && FindMapObjInList(MO_PIPE, false) != nullptr;
}

// ---- occupancy ----

namespace
{

bool IsUnit(const CMapObj* pObj)
{
    return const_cast<CMapObj*>(pObj)->CastToUnit() != nullptr;
}

bool IsOwnGate(const CMapObj* pObj, const CMapObj* pMover)
{
    return pObj->GetType() == MO_GATE && pObj->GetGameTeam() == pMover->GetGameTeam();
}

bool IsMovingAway(const CMapObj* pUnit)
{
    return g_pfnIsMovingToDestination && g_pfnIsMovingToDestination(pUnit);
}

bool IsStructureBlocking(const CMapObj* pObj, const CMapObj* pMover)
{
    return pObj->GetType() != MO_UNIT && !pMover->IsAirborne() && !IsOwnGate(pObj, pMover) && pObj != pMover;
}

bool IsUnitBlocking(const CMapObj* pObj, const CMapObj* pMover)
{
    return IsUnit(pObj) && pObj != pMover && !IsMovingAway(pObj) &&
           pObj->IsAirborne() == pMover->IsAirborne();
}

} // namespace

bool CGameTile::IsBlockedByStructures(const CMapObj* pMover)
{
    if (!MayHoldObjectsHere(this))
        return false;
    Base::TLinkedList<CMapObj>::Itr it(m_objs);
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj->IsBlockingFor(pMover) && IsStructureBlocking(pObj, pMover))
            return true;
    return false;
}

bool CGameTile::IsBlockedByAny(const CMapObj* pMover)
{
    Base::TLinkedList<CMapObj>::Itr it(m_objs);
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        if (!pObj->IsBlockingFor(pMover))
            continue;
        if (IsUnit(pObj) ? IsUnitBlocking(pObj, pMover) : !pMover->IsAirborne() && !IsOwnGate(pObj, pMover))
            return true;
    }
    return false;
}

bool CGameTile::IsBlockedForObj(const CMapObj* pMover)
{
    if (IsSteep() && !pMover->IsAirborne())
        return true;
    return IsBlockedByStructures(pMover);
}

bool CGameTile::IsOccupiedForObj(const CMapObj* pMover)
{
    if (IsSteep() && !pMover->IsAirborne())
        return true;
    return IsBlockedByAny(pMover);
}

bool CGameTile::CanBeEnteredBy(const CMapObj* pMover)
{
    if (IsSteep() && !pMover->IsAirborne())
        return false;
    if (pMover->GetTile() == this)
        return false;
    Base::TLinkedList<CMapObj>::Itr it(m_objs);
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj->IsBlockingFor(pMover) && pObj->IsAirborne() == pMover->IsAirborne())
            return false;
    return true;
}

// ---- placement ----

namespace
{

constexpr int c_nCastToResearchSite = 50;

bool HoldsStructureWithRadius(CGameTile* pTile)
{
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj->CastToStructure() && pObj->CalcRadius() > 0.0f)
            return true;
    return false;
}

bool IsFlatOrRoad(const CGameTile* pTile)
{
    return pTile->GetFlatness() >= c_fSteepFlatness || pTile->CheckTileFlag(TF_ROAD);
}

} // namespace

bool CGameTile::IsClearForWarpGate()
{
    const STilePos tpos = GetTilePos();
    if (tpos.x <= 3 || tpos.y <= 3 || tpos.x >= g_nMapMaxTileX - 3 || tpos.y >= g_nMapMaxTileY - 3)
        return false;
    for (int x = tpos.x - 2; x <= std::min(tpos.x + 2, g_nMapMaxTileX); ++x)
        for (int y = tpos.y - 2; y <= std::min(tpos.y + 2, g_nMapMaxTileY); ++y)
        {
            CGameTile* pTile = g_pFirstTile + STilePos(x, y).TileIndex();
            if (!IsFlatOrRoad(pTile) || HoldsStructureWithRadius(pTile) ||
                pTile->FindObjectWithCast(c_nCastToResearchSite, false) ||
                pTile->GetGameMapObj(MO_WARP_GATE, false) || pTile->GetGameMapObj(MO_STRUCTURE_EXT, false))
                return false;
        }
    return true;
}

bool CGameTile::IsClearForTechDrop()
{
    const STilePos tpos = GetTilePos();
    if (CheckTileFlag(TF_TECH_DROP))
        return false;
    if (tpos.x <= 2 || tpos.y <= 2 || tpos.x >= g_nMapMaxTileX - 2 || tpos.y >= g_nMapMaxTileY - 2)
        return false;
    return !HoldsStructureWithRadius(this);
}

// ---- detection ----

namespace
{

static_assert(c_cMaxTeams + 1 <= 64,
              "every team index, the neutral team's included, needs its detection bit");

uint64_t DetectionBit(const IGameTeam* pTeam)
{
    const int iIndex = GetTeamSlot(pTeam);
    return iIndex >= 0 && iIndex < 64 ? uint64_t(1) << iIndex : 0;
}

} // namespace

void CGameTile::MarkDetected(const IGameTeam* pTeam)
{
    m_maskDetected |= DetectionBit(pTeam);
}

bool CGameTile::IsDetected(const IGameTeam* pTeam) const
{
    const uint64_t bit = DetectionBit(pTeam);
    return bit != 0 && (m_maskDetected & bit) != 0;
}

CMapObj* ResolveStructureExtension(CMapObj* pObj)
{
    // An extension tile stands for its structure; the structure answers for it.
    if (pObj && pObj->GetType() == MO_STRUCTURE_EXT)
        if (IGameMapObj* pCarrier = pObj->GetCarrierObj())
            return pCarrier->CastToMapObj();
    return pObj;
}

} // namespace Game
