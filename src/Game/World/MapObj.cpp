#include "Game/World/MapObj.h"

#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Combat/TileAttackeeTeams.h"
#include "Game/World/GameTile.h"
#include "Game/World/LastSeenObj.h"
#include "Game/World/Map.h"
#include "Game/World/MapObjLink.h"
#include "Game/Players/Player.h"
#include "Game/World/Scanner.h"
#include "Game/World/TileOccupancy.h"
#include "Game/Players/Team.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Vector3D.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Game
{

Base::THashMap<CMapObj*, int> g_aMapObjs;
PFN_FIND_NEAREST_START_PLAYER g_pfnFindNearestStartPlayer = nullptr;
PFN_IS_REFERENCE_UNIT g_pfnIsReferenceUnit = nullptr;

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nChannelAddresses = 12;
constexpr int c_cRegistryBuckets = 4096;
constexpr float c_fOffMapCoord = -99999.0f;
constexpr float c_fViewerReach = 13.0f;
constexpr int c_cMaxViewersCollected = 10000;
// Room for the viewers near a changed height in a crowded base, made at once.
constexpr size_t c_cViewersReserved = 64;

int s_idLast = 0;
bool s_bIdWrapped = false;
uint64_t s_cTeamChanges = 1;

// The registry's answer for each id below c_cDirectIds, kept beside the table so that a look-up
// by id is an index rather than a walk of a bucket. A slot holds what g_aMapObjs.Find gives.
constexpr uint32_t c_cDirectIds = 1u << 20;
std::vector<CMapObj*> s_apById;

void NoteAdded(CMapObj* pObj, int id)
{
    if (uint32_t(id) >= c_cDirectIds)
        return;
    if (size_t(id) >= s_apById.size())
        s_apById.resize(std::max(size_t(id) + 1, s_apById.size() * 2), nullptr);
    // An id listed twice answers as the table does.
    CMapObj*& pSlot = s_apById[size_t(id)];
    pSlot = pSlot ? *g_aMapObjs.Find(id) : pObj;
}

CMapObj* FindRegistered(int id)
{
    CMapObj* pObj;
    if (size_t(uint32_t(id)) < s_apById.size())
        pObj = s_apById[size_t(id)];
    else if (uint32_t(id) < c_cDirectIds)
        pObj = nullptr; // never registered
    else
    {
        CMapObj* const* ppObj = g_aMapObjs.Find(id);
        pObj = ppObj ? *ppObj : nullptr;
    }
#ifndef NDEBUG
    CMapObj* const* ppListed = g_aMapObjs.Find(id);
    BASE_ASSERT(pObj == (ppListed ? *ppListed : nullptr));
#endif
    return pObj;
}

void NoteRemoved(CMapObj* pObj, int id)
{
    if (size_t(uint32_t(id)) >= s_apById.size() || s_apById[size_t(id)] != pObj)
        return;
    CMapObj* const* ppObj = g_aMapObjs.Find(id);
    s_apById[size_t(id)] = ppObj ? *ppObj : nullptr;
}

Base::TList<CMapObj>& PendingList()
{
    static Base::TList<CMapObj> s_aPending;
    return s_aPending;
}

// A viewer near a changed height, and the tile its sight stood on before the re-plot (-1: none).
struct SNearViewer
{
    CMapObj* pObj;
    CViewer* pViewer;
    STileIndex tiVision;
};

[[gnu::noinline]] void ListViewer(CMapObj* pObj, CViewer* pViewer, void* pData)
{
    static_cast<std::vector<SNearViewer>*>(pData)->push_back(SNearViewer{pObj, pViewer, STileIndex()});
}

// Most objects near are no viewers: they pass with no list touched (the listing is out of line, so
// that they save no registers either).
bool AddViewer(CMapObj* pObj, void* pData)
{
    CViewer* pViewer = pObj->CastToViewer();
    if (!pViewer)
        return false;
    ListViewer(pObj, pViewer, pData);
    return true;
}

} // namespace

uint32_t HashMapObjById(CMapObj* const* ppObj)
{
    const CMapObj* pObj = *ppObj;
    int id = pObj->GetId();
    BASE_ASSERT_TEXT(INVALID_MO_ID != id && INVALID_MO_ID2 != id,
                     "INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id");
    return uint32_t(id);
}

// ---- shared defaults of the read-only face ----

SPos IGameMapObjBase::GetMapObjTypePosOffset(MO_TYPE type)
{
    if (type >= MO_STRUCTURE_START && type <= MO_STRUCTURE_END && type != MO_GATE && type != MO_ROACH_BEACON)
    {
        const SStructureBalance* pStructure = g_balance.FindStructure(type);
        if (pStructure && pStructure->moSiteNeeded == MO_HUT)
            return SPos(1.0f / 3.0f, -1.0f / 3.0f);
    }
    if (type == MO_GATE)
        return SPos(0.5f, 0.5f);
    if (type == MO_ROACH_BEACON)
        return SPos(1.0f / 3.0f, 1.0f / 3.0f);
    return SPos(0.0f, 0.0f);
}

SPos3D IGameMapObjBase::CalcPos3D() const
{
    SPos pos = CalcPos();
    return SPos3D(pos.x, pos.y, CalcAltitude());
}

void IGameMapObjBase::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    pos = CalcPos3D();
    Base::CVector2D v = Base::SDir2D(CalcDirection()).Vector2D();
    vDirection = Base::CVector3D(v.x, v.y, 0.0f);
}

bool IGameMapObjBase::IsHostileTo(const IGameTeam* pTeam) const
{
    return pTeam && pTeam->IsEnemy(GetGameTeam());
}

bool IGameMapObjBase::IsEnemyOfTeam(const IGameTeam* pTeam) const
{
    const IGameTeam* pOwn = GetGameTeam();
    if (pTeam == g_pNeutralTeam || pOwn == g_pNeutralTeam)
        return true;
    return pTeam && pTeam->IsEnemy(pOwn);
}

// ---- registry ----

IGameMapObj* IGameMapObj::LookUpGameMapObj(int id)
{
    CMapObj* pObj = FindRegistered(id);
    return pObj ? static_cast<IGameMapObj*>(pObj) : nullptr;
}

bool IGameMapObj::IsValidGameMapObjID(int id)
{
    return uint32_t(id) <= uint32_t(s_idLast) || s_bIdWrapped;
}

CMapObj* CMapObj::LookUpMapObj(int id)
{
    BASE_ASSERT_TEXT(uint32_t(id) <= uint32_t(s_idLast) || s_bIdWrapped, "IsValidGameMapObjID(id)");
    return FindRegistered(id);
}

void CMapObj::DestroyRegisteredMapObjs()
{
    // A destroyed object leaves the registry; destroying one may create or free others, so the
    // walk repeats over a fresh copy until the registry is empty.
    while (!g_aMapObjs.IsEmpty())
    {
        Base::TList<CMapObj> aObjs;
        for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** ppObj = it.Current(); it.Next())
            aObjs.Add(*ppObj);
        int cDestroyed = 0;
        for (int i = 0; i < aObjs.Count(); ++i)
        {
            CMapObj* pObj = aObjs[i];
            if (pObj->IsDestroyed())
                continue;
            pObj->Destroy();
            ++cDestroyed;
        }
        // An object that stays registered once destroyed would keep this loop going forever.
        BASE_ASSERT_TEXT(cDestroyed > 0, "g_aMapObjs.IsEmpty()");
        if (cDestroyed == 0)
            break;
    }
}

void CMapObj::ResetMapObjRegistry()
{
    BASE_ASSERT_TEXT(g_aMapObjs.IsEmpty(), "g_aMapObjs.IsEmpty()");
    // 3072 entries at density 0.75 give the table its 4096 buckets.
    g_aMapObjs.Init(c_cRegistryBuckets * 3 / 4, nullptr, 0.75f);
    s_apById.clear();
    s_idLast = 0;
    s_bIdWrapped = false;
    PendingList().RemoveAll();
    BASE_ASSERT_TEXT(g_aMapObjs.IsEmpty(), "g_aMapObjs.IsEmpty()");
}

int CMapObj::GetLastMapObjId()
{
    return s_idLast;
}

bool CMapObj::HasIdWrapped()
{
    return s_bIdWrapped;
}

void CMapObj::SetLastMapObjIdForTest(int id, bool bWrapped)
{
    s_idLast = id;
    s_bIdWrapped = bWrapped;
}

void CMapObj::AllocateMapObjId()
{
    int id;
    for (;;)
    {
        id = int(uint32_t(s_idLast) + 1u);
        s_idLast = id;
        if (id == INVALID_MO_ID2)
            s_idLast = id = int(uint32_t(id) + 1u);
        if (id == INVALID_MO_ID)
        {
            s_bIdWrapped = true;
            s_idLast = id = 1;
        }
        if (!s_bIdWrapped || !g_aMapObjs.Find(id))
            break;
    }
    m_id = id;
    BASE_ASSERT_TEXT(m_id != INVALID_MO_ID && m_id != INVALID_MO_ID2,
                     "m_id != INVALID_MO_ID && m_id != INVALID_MO_ID2");
    g_aMapObjs.Add(this, m_id);
    NoteAdded(this, m_id);
    OnIdAssigned();
}

void* LookUpMapObjAs(int nCastType, int id)
{
    if (!IGameMapObj::IsValidGameMapObjID(id))
        return nullptr;
    CMapObj* pObj = CMapObj::LookUpMapObj(id);
    if (!pObj)
        return nullptr;
    void* p = pObj->CastToType(nCastType);
    if (!p && g_psinkTethraClient)
        g_psinkTethraClient->OnInternalSyncError();
    return p;
}

// ---- construction and lifetime ----

CMapObj::CMapObj()
{
    TakeOffMapRaw();
}

void CMapObj::TakeOffMapRaw()
{
    m_pTile = nullptr;
    m_ti = STileIndex();
    m_tpos = STilePos(-1, 0);
    m_pos = SPos(c_fOffMapCoord, c_fOffMapCoord);
}

void CMapObj::InitFromCreateParams(const SCreateParams& params)
{
    m_type = params.type;
    m_pPlayer = params.pPlayer;
    m_pTeam = m_pPlayer ? m_pPlayer->GetTeam() : nullptr;
    ++s_cTeamChanges;
    m_ti = params.ti;
    if (m_ti != -1)
    {
        m_pTile = m_ti.GetGameTile();
        m_tpos = STilePos(m_ti);
        m_pos = m_ti.ToPos();
    }
    else
    {
        m_pTile = nullptr;
        m_tpos = STilePos(-1, 0);
        m_pos = SPos(-1.0f, 0.0f);
    }
    AllocateMapObjId();
}

void CMapObj::SetOwnerPlayer(IGamePlayer* pPlayer)
{
    m_pPlayer = pPlayer;
    m_pTeam = pPlayer ? pPlayer->GetTeam() : nullptr;
    ++s_cTeamChanges;
    // An attackee that takes a team where it stands is of that team on its tile.
    if (m_pTile && IsLinked() && CastToAttackee())
        CTileAttackeeTeams::Note(m_pTile, GetGameTeam());
}

uint64_t CMapObj::GetTeamChangeCount()
{
    return s_cTeamChanges;
}

void CMapObj::AppendFaces(Base::CTextBuffer& text) const
{
    auto address = [](const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); };
    CMapObj* pSelf = const_cast<CMapObj*>(this);
    // Cut at 150 characters, as one string of it would be.
    Base::CTextBuffer::CLimit piece(text, 150);
    text.AppendLiteral(u"ID=");
    text.AppendDecimal(m_id);
    text.AppendLiteral(u"  CMapObj:");
    text.AppendHex(address(this));
    text.AppendLiteral(u"  IGameMapObj:");
    text.AppendHex(address(static_cast<const IGameMapObj*>(this)));
    text.AppendLiteral(u"  CAttackee:");
    text.AppendHex(address(pSelf->CastToAttackee()));
    text.AppendLiteral(u"  CStructure:");
    text.AppendHex(address(pSelf->CastToStructure()));
    text.AppendLiteral(u"  CBuilding:");
    text.AppendHex(address(pSelf->CastToBuilding()));
    text.AppendLiteral(u"  CAttacker:");
    text.AppendHex(address(pSelf->CastToAttacker()));
    text.AppendLiteral(u"  CUnit:");
    text.AppendHex(address(pSelf->CastToUnit()));
}

void CMapObj::OnFinishMapObjInit(const SFinishInitParams& params)
{
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnFinishMapObjInit(): ", GetMapObjName(m_type, false).c_str(), u", id = ", m_id,
                     u", ti = ", m_ti.i, u"\n");
    BASE_TRACE_PARTS(c_nChannelAddresses, 3, u"OnFinishMapObjInit() ", *this, u" ", SFaces{*this}, u"\n");
    if (params.pCreateParams && params.pCreateParams->pLoadParams)
        Load(*params.pCreateParams->pLoadParams);
    if (m_pTile)
    {
        CGameTile* pTile = m_pTile;
        m_pTile = nullptr;
        SetTile(pTile);
    }
    if (params.bActivateLater || !CGame::IsGameStarted())
    {
        if (!params.bGoneBeforeStart)
        {
            PendingList().Add(this);
            m_bPending = true;
        }
    }
    else
        Activate();
}

void CMapObj::Activate()
{
    if (g_psinkAi)
        g_psinkAi->OnMapObjActivated(this);
}

void CMapObj::ActivatePendingMapObjs()
{
    Base::TList<CMapObj> aPending(PendingList());
    PendingList().RemoveAll();
    for (int i = 0; i < aPending.Count(); ++i)
        aPending[i]->m_bPending = false;
    for (int i = 0; i < aPending.Count(); ++i)
    {
        CMapObj* pObj = aPending[i];
        if (pObj->IsDestroyed())
            continue;
        if (pObj->CastToUnit() && g_pfnIsReferenceUnit && g_pfnIsReferenceUnit(pObj))
            continue;
        pObj->Activate();
    }
}

const Base::TList<CMapObj>& CMapObj::GetPendingMapObjs()
{
    return PendingList();
}

void CMapObj::OnDestroy()
{
    STileIndex tiOld = m_ti;
    BASE_TRACE_PARTS(c_nChannelAddresses, 3, u"OnDestroy() ", *this, u" ", SFaces{*this}, u"\n");
    g_aMapObjs.RemovePair(this, m_id);
    NoteRemoved(this, m_id);
    if (m_bPending)
        PendingList().Remove(this);
#ifndef NDEBUG
    else
        BASE_ASSERT_TEXT(!PendingList().Contains(this), "an object not marked waiting is on no waiting list");
#endif
    ClearBackPtrs();
    SetTile(nullptr);
    if (g_psinkGFX)
        g_psinkGFX->OnMapObjDestroyed(this, tiOld.i);
}

void CMapObj::FlagForDeletion()
{
    // Set first: whoever the flagging tells may ask IsDestroyed.
    m_bDestroyed = true;
    CGameObj::FlagForDeletion();
}

Base::CString CMapObj::GetDescription() const
{
    if (m_type != MO_UNKNOWN)
        return GetMapObjName(m_type, false);
    CMapObj* pSelf = const_cast<CMapObj*>(this);
    Base::CString str(u"unknown mapobj");
    if (pSelf->CastToAttackee())
        str += u"; attackee";
    if (pSelf->CastToAttacker())
        str += u"; attacker";
    if (pSelf->CastToShot())
        str += u"; shot";
    if (dynamic_cast<const IMapObjLink*>(this))
        str += u"; link";
    if (pSelf->CastToStructure())
        str += u"; structure";
    if (pSelf->CastToUnit())
        str += u"; unit";
    if (m_type >= 0 && m_type < MO_TOTAL)
        str += u"; deleted " + GetMapObjName(m_type, false);
    return str;
}

// ---- placement ----

void CMapObj::MoveRaw(CGameTile* pTile)
{
    if (IsLinked())
        Remove();
    if (pTile)
    {
        pTile->GetObjs().Add(this);
        ForgetTilePathSummary(pTile->GetTileIndex());
        m_pTile = pTile;
        m_ti = pTile->GetTileIndex();
        m_tpos = pTile->GetTilePos();
        MarkTileOccupied(m_tpos);
        if (CastToWarpGate())
            MarkWarpGatePlaced();
        m_pos = m_tpos.ToPos();
    }
    else
        TakeOffMapRaw();
}

void CMapObj::SetTile(CGameTile* pTile)
{
    if (pTile == m_pTile)
        return;
    CGameTile* pTileOld = m_pTile;
    STilePos tposOld = m_tpos;
    MoveRaw(pTile);
    if (m_pTile && CastToAttackee())
        CTileAttackeeTeams::Note(m_pTile, GetGameTeam());

    if (CViewer* pViewer = CastToViewer())
    {
        if (m_pTile)
            pViewer->OnViewerMoved(m_tpos);
        else if (pTileOld)
            pViewer->RemoveVision(CGame::IsGameStarted());
    }

    float fAltitudeBonus = GetAltitudeBonus();
    float fSightBlock = GetSightBlockHeight();
    if ((fSightBlock > 0.0f || fAltitudeBonus > 0.0f) && m_type != MO_STRUCTURE_EXT)
        MoveHeights(pTileOld, fAltitudeBonus, fSightBlock);

    NotifyWatchers(pTileOld);

    if (g_psinkGFX && (std::abs(m_tpos.x - tposOld.x) > 1 || std::abs(m_tpos.y - tposOld.y) > 1))
        g_psinkGFX->OnMapObjMoved(this, tposOld);
}

void CMapObj::MoveHeights(CGameTile* pTileOld, float fAltitudeBonus, float fSightBlock)
{
    if (pTileOld && m_pTile)
        BASE_ASSERT_TEXT(
            STilePos::DistSquared(pTileOld->GetTilePos(), m_pTile->GetTilePos()) <= 1.45f * 1.45f,
            "STilePos::DistSquared(pTileOld->GetTilePos(), m_pTile->GetTilePos()) <= 1.45f * 1.45f");

    // Sight lines across the changed heights must be withdrawn before and plotted after, or the
    // counts would no longer match what the rays saw. Every viewer near is withdrawn, not only those
    // whose rays cross the changed tiles: the tiles that only viewers near see drop out of sight
    // and come back, and what that remembers and forgets is traced. A viewer could be left in place
    // only when it keeps its sight and no tile it sees drops, which is almost never so: in a
    // four-player computer game 99 % of the sights re-plotted here see a tile that drops. What
    // reads the counts meanwhile tells only unexplored, explored and seen apart, so a tile that
    // stays seen could keep its count; but telling which tiles stay seen takes the sum of every
    // withdrawn sight and each sight's new decision before the heights change, still a pass for
    // each sight, which leaves little to gain: the passes over the counts are a fifth of this
    // re-plot, and three quarters of the tiles a sight keeps lie where the group's sight drops
    // (most of the re-plot is the records and attacker rescans of those tiles).
    std::vector<SNearViewer> aViewers;
    Base::TList<ILOSGhost> aGhosts;
    // Most tiles that drop out of sight here are seen again before the end: their records are held
    // as copies meanwhile, and made only for the tiles that stay unseen.
    const CHeldLastSeenObjs held;
    const bool bReplot = CGame::IsGameStarted() && !IsVisionFrozen();
    if (bReplot && g_pMap)
    {
        CGameTile* pCentre = m_pTile ? m_pTile : pTileOld;
        if (pCentre)
        {
            aViewers.reserve(c_cViewersReserved);
            g_pMap->ForEachMapObjInCircle(&AddViewer, &aViewers, pCentre->GetPos(), c_fViewerReach,
                                          c_cMaxViewersCollected);
            const CVisionTiming timing;
            for (SNearViewer& viewer : aViewers)
            {
                viewer.tiVision = viewer.pViewer->GetVisionTile();
                if (viewer.pObj != this)
                    viewer.pViewer->RemoveVision(false);
            }
            CollectLOSGhostsNear(pCentre->GetTileIndex(), aGhosts, true);
        }
    }

    if (fAltitudeBonus != 0.0f)
    {
        if (pTileOld)
            pTileOld->AdjustTileAltitude(fAltitudeBonus, false, false);
        if (m_pTile)
            m_pTile->AdjustTileAltitude(fAltitudeBonus, true, false);
    }
    if (fSightBlock != 0.0f && fAltitudeBonus < fSightBlock)
    {
        if (pTileOld)
            pTileOld->AdjustTileAltitude(fSightBlock - fAltitudeBonus, false, true);
        if (m_pTile)
            m_pTile->AdjustTileAltitude(fSightBlock - fAltitudeBonus, true, true);
    }

    if (aViewers.empty() && aGhosts.IsEmpty())
        return;
    const CVisionTiming timing;
    for (const SNearViewer& viewer : aViewers)
        if (viewer.pObj != this && viewer.tiVision != -1)
            viewer.pViewer->PlaceVision(viewer.tiVision);
    for (int i = 0; i < aGhosts.Count(); ++i)
        aGhosts[i]->AddGhostVision();
}

void CMapObj::NotifyWatchers(CGameTile* pTileOld)
{
    if (pTileOld)
        NotifyTrackersOfObject(this, pTileOld, false);
    if (m_pTile)
        NotifyTrackersOfObject(this, m_pTile, true);
}

void CMapObj::SetPos(const SPos& pos)
{
    m_pos = pos;
    SetTile(pos.GetGameTile());
}

void CMapObj::SetTileIndex(STileIndex ti)
{
    if (ti == -1)
    {
        SetTile(nullptr);
        return;
    }
    m_pos = ti.ToPos();
    SetTile(ti.GetGameTile());
}

void CMapObj::RefreshPosition()
{
    BASE_TRACE(c_nChannel, 3, u"Refreshing Position of %s\n", GetMapObjName(m_type, false).c_str());
    if (m_pTile && !IsLinked())
    {
        BASE_TRACE(c_nChannel, 3, u"Refreshing Position not needed\n");
        return;
    }
    CGameTile* pTile = m_pTile;
    SetTile(nullptr);
    SetTile(pTile);
}

SPos CMapObj::CalcPosAhead(float fDistance) const
{
    BASE_ASSERT_TEXT(m_pTile, "m_pTile");
    Base::CVector2D v = Base::SDir2D(GetFacing()).Vector2D();
    SPos pos(m_pos.x + v.x * fDistance, m_pos.y + v.y * fDistance);
    pos.ClipFromBorder();
    return pos;
}

// ---- queries ----

void CMapObj::CalcPosAndDirection(SPos& pos, float& fDirection) const
{
    pos = CalcPos();
    fDirection = CalcDirection();
}

int CMapObj::GetIdForLink() const
{
    BASE_ASSERT_TEXT(INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id,
                     "INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id");
    return m_id;
}

float CMapObj::CalcAltitude() const
{
    return m_pTile ? m_pTile->GetAltitude() : -100000.0f;
}

int CMapObj::GetDesignId() const
{
    BASE_ASSERT_TEXT(false, "!\"Not overriden\"");
    return 0;
}

bool CMapObj::IsRenderableAndVisible(const IGameTeam* pTeam) const
{
    BASE_ASSERT_TEXT(m_pTile, "m_pTile");
    return m_pTile && m_pTile->GetVizCount(pTeam) > 1 && IsRenderable();
}

bool CMapObj::IsVisibleToTeam(const IGameTeam* pTeam) const
{
    return m_pTile && m_pTile->GetVizCount(pTeam) > 1;
}

bool CMapObj::IsHiddenFrom(const IGameTeam* pTeam) const
{
    return IsOffMap() && pTeam != g_pNeutralTeam && pTeam != m_pTeam;
}

bool CMapObj::IsInSameBase(const IGameTeam* pTeam) const
{
    if (m_pContextGFX || m_type == MO_PIPE)
        return false;
    const IGameTeam* pOwn = m_pTeam;
    if (pOwn == g_pNeutralTeam && g_pfnFindNearestStartPlayer)
    {
        STilePos tposStart;
        if (IGamePlayer* pPlayer = g_pfnFindNearestStartPlayer(m_tpos, tposStart))
            if (m_pos.Dist(tposStart.ToPos()) < 30.0f)
                pOwn = pPlayer->GetTeam();
    }
    return pTeam == pOwn || pOwn == g_pNeutralTeam || pTeam == g_pNeutralTeam;
}

bool CMapObj::IsBlockingForPathing(const SGamePathingParams*) const
{
    return false;
}

bool CMapObj::IsBlockingFor(const CMapObj*) const
{
    return false;
}

void CMapObj::SetMoverSetting(int)
{
    BASE_ASSERT_TEXT(false, "0");
}

CLastSeenObj* CMapObj::CreateLastSeenObj(CGameTile*) const
{
    CLastSeenObj* pRecord = new CLastSeenObj();
    pRecord->InitFromMapObj(*this);
    return pRecord;
}

bool CMapObj::HoldLastSeenObj(CGameTile*, Base::TLinkedList<CLastSeenObj>& list, SRecordsBit bit, int nBatch) const
{
    CHeldLastSeenObjs::Hold(*this, list, bit, nBatch);
    return true;
}

void CMapObj::GetServicedObjects(int, Base::TList<IGameMapObjBase>& aObjs) const
{
    BASE_ASSERT_TEXT(aObjs.m_cIterators == 0, "m_cIterators == 0");
    aObjs.RemoveAll();
}

void CMapObj::GetInfo(SMapObjInfo&) const
{
    BASE_ASSERT_TEXT(false, "0");
}

// ---- orders ----

void CMapObj::ReportOrderNotSupported(COrderType type) const
{
    BASE_TRACE(c_nChannel, 3, u"%s not supported by %s\n", type.GetOrderName(false).c_str(),
               GetName(false).c_str());
}

void CMapObj::SubmitOrder(COrderType type, const SOrderParams&, bool)
{
    ReportOrderNotSupported(type);
}

bool CMapObj::IsOrderQueueLocked() const
{
    BASE_ASSERT_TEXT(false, "0");
    return false;
}

void CMapObj::LockOrderQueue()
{
    BASE_ASSERT_TEXT(false, "0");
}

void CMapObj::UnlockOrderQueue()
{
    BASE_ASSERT_TEXT(false, "0");
}

} // namespace Game
