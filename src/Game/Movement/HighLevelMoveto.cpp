#include "Game/Movement/HighLevelMoveto.h"
#include "Game/GameHooks.h"

#include "Game/Game.h"
#include "Game/Movement/GamePathing.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TilePathSummary.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Units/Unit.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cmath>
#include <cstring>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_ticksRebuildCheck = 1000;

// The blocking of every tile of the map, answered from the tiles' path summaries (learnt from
// the records where not known): the carving asks for every tile, and the summaries lie side by
// side where the records lie 256 bytes apart. A tile whose summary holds all of nPlainBits is
// blocked by its steepness alone (when bSteepBlocks); eight such tiles in a row are answered at
// once from the word of their summaries. Any other tile learns its summary and, still without
// those bits, asks isBlockedOnRecord. A map of another size is asked tile by tile. Debug builds
// check each answer against the sink's own test of the record.
template <class TBlocked>
void ForEachTileSummary(const Util::STilePos& sizeMap, void* pMover, char* abBlocked,
                        Util::IHighLevelPathingSink& sink, uint8_t nPlainBits, bool bSteepBlocks,
                        const TBlocked& isBlockedOnRecord)
{
    const uint8_t* anSummary = TilePathSummaries();
    if (!anSummary || sizeMap.x != g_nMapTileWidth || sizeMap.y != g_nMapTileHeight)
    {
        sink.Util::IHighLevelPathingSink::FindBlockedTiles(sizeMap, pMover, abBlocked);
        return;
    }
    const uint8_t nSteepBits = bSteepBlocks ? uint8_t(TPS_STEEP) : uint8_t(0);
    auto blockedOne = [&](int i)
    {
        uint8_t nSummary = anSummary[i];
        if (!(nSummary & TPS_KNOWN))
            nSummary = LearnTilePathSummary(i);
        abBlocked[i] = (nSummary & nPlainBits) == nPlainBits ? (nSummary & nSteepBits) != 0 : isBlockedOnRecord(i);
    };
    constexpr uint64_t c_nEachByte = 0x0101010101010101ull;
    static_assert(TPS_STEEP == 0x02, "a byte's steepness bit is moved to its lowest bit by one shift");
    const uint64_t nPlainWord = c_nEachByte * nPlainBits;
    const uint64_t nSteepWord = c_nEachByte * nSteepBits;
    const int cTiles = sizeMap.x * sizeMap.y;
    int i = 0;
    for (; i + 8 <= cTiles; i += 8)
    {
        uint64_t nWord;
        std::memcpy(&nWord, anSummary + i, sizeof(nWord));
        if ((nWord & nPlainWord) == nPlainWord)
        {
            // Each byte's steepness bit, moved to its lowest bit: 0 or 1 a tile.
            const uint64_t nBlockedWord = (nWord & nSteepWord) >> 1;
            std::memcpy(abBlocked + i, &nBlockedWord, sizeof(nBlockedWord));
        }
        else
            for (int j = i; j < i + 8; ++j)
                blockedOne(j);
    }
    for (; i < cTiles; ++i)
        blockedOne(i);
#ifndef NDEBUG
    for (int j = 0; j < cTiles; ++j)
        BASE_ASSERT_TEXT(bool(abBlocked[j]) == sink.IsTileBlocked(Util::STilePos(j % sizeMap.x, j / sizeMap.x), pMover),
                         "a tile's summary blocks as its record does");
#endif
}

// What a region map of the map sees: steep tiles for ground movers and every object but units.
class CMapHighLevelSink final : public Util::IHighLevelPathingSink
{
public:
    bool IsTileBlocked(const Util::STilePos& t, void* pMover) override
    {
        const STilePos tpos(t.x, t.y);
        if (!tpos.IsOnMap())
            return true;
        return IsBlockedOnRecord(tpos.GetGameTile(), static_cast<const CMapObj*>(pMover));
    }
    // A tile the summaries know to hold nothing that may block is blocked by its steepness alone.
    void FindBlockedTiles(const Util::STilePos& sizeMap, void* pMover, char* abBlocked) override
    {
        const CMapObj* pRef = static_cast<const CMapObj*>(pMover);
        const bool bSteepBlocks = !pRef || !pRef->IsAirborne();
        // Without a reference unit every object but a unit blocks.
        const uint8_t nUnblockedBit = pRef ? TPS_NO_BLOCKERS : TPS_NO_OBJECTS;
        ForEachTileSummary(sizeMap, pMover, abBlocked, *this, uint8_t(TPS_KNOWN | nUnblockedBit), bSteepBlocks,
                           [&](int i) { return IsBlockedOnRecord(g_pFirstTile + i, pRef); });
    }
    void OnCarvingBegin(void*) override {}
    // A linked pair of warp gates joins their regions at no cost, both ways.
    void AddWarpGateLinks(Util::IHighLevelGraph& graph) override
    {
        if (!g_pfnGetWarpGateLinks)
            return;
        constexpr int c_cMaxLinks = 256;
        STileIndex atiFirst[c_cMaxLinks], atiSecond[c_cMaxLinks];
        const int c = g_pfnGetWarpGateLinks(atiFirst, atiSecond, c_cMaxLinks);
        for (int i = 0; i < c; ++i)
        {
            const STilePos a(atiFirst[i]), b(atiSecond[i]);
            if (IsUsable(atiFirst[i]))
                graph.AddLink(Util::STilePos(a.x, a.y), Util::STilePos(b.x, b.y), 0.0f);
            if (IsUsable(atiSecond[i]))
                graph.AddLink(Util::STilePos(b.x, b.y), Util::STilePos(a.x, a.y), 0.0f);
        }
    }

    // The player whose own region map is carved; its units never step through the gates it
    // avoids. Null for the shared maps, which know every link.
    static inline const IGamePlayer* s_pCarvingFor = nullptr;

private:
    static bool IsBlockedOnRecord(CGameTile* pTile, const CMapObj* pRef)
    {
        if (pRef)
            // Steepness first: it is one comparison, the structures a walk of the tile's objects.
            return (pTile->IsSteep() && !pRef->IsAirborne()) || pTile->IsBlockedByStructures(pRef);
        return IsBlockedWithoutMover(pTile, true);
    }
    static bool IsUsable(STileIndex tiGate)
    {
        return !s_pCarvingFor || !g_pfnGetWarpGatePartnerTileFor ||
               g_pfnGetWarpGatePartnerTileFor(tiGate, s_pCarvingFor).IsOnMap();
    }
};

// The map without walls and structures: only steepness blocks.
class CHighLevelPathingSink final : public Util::IHighLevelPathingSink
{
public:
    bool IsTileBlocked(const Util::STilePos& t, void*) override
    {
        const STilePos tpos(t.x, t.y);
        return !tpos.IsOnMap() || tpos.GetGameTile()->IsSteepForObj();
    }
    void FindBlockedTiles(const Util::STilePos& sizeMap, void* pMover, char* abBlocked) override
    {
        // A known summary always tells the steepness.
        ForEachTileSummary(sizeMap, pMover, abBlocked, *this, uint8_t(TPS_KNOWN), true, [](int) { return false; });
    }
    void OnCarvingBegin(void* pMover) override { s_mapSink.OnCarvingBegin(pMover); }
    void AddWarpGateLinks(Util::IHighLevelGraph& graph) override { s_mapSink.AddWarpGateLinks(graph); }

    static CMapHighLevelSink s_mapSink;
};

CMapHighLevelSink CHighLevelPathingSink::s_mapSink;
CHighLevelPathingSink s_sansWallsSink;

class CStandByMovetoManager final : public IHighLevelMovetoManager
{
public:
    void Destroy() override { delete this; }
    void OnStructureAdded(CMapObj*) override {}
    void OnStructureRemoved(CMapObj*, bool) override {}
    void OnWarpGatesLinked(CMapObj*, CMapObj*) override {}
    void OnWarpGateOrdered(CMapObj*, IGamePlayer*) override {}
    void OnSteepnessChanged() override {}
    Util::IShortestPathManager* GetShortestPathManager(const CUnit*) override { return nullptr; }
    Util::IShortestPathManager* GetShortestPathManagerForPlayer(const IGamePlayer*) override
    {
        return nullptr;
    }
};

void ReleaseManager(Util::IShortestPathManager*& pManager)
{
    if (pManager)
        pManager->Release();
    pManager = nullptr;
}

Util::IShortestPathManager* Carve(Util::IShortestPathManager* pManager, CMapObj* pReference)
{
    pManager->SetReferenceUnit(pReference);
    pManager->PrepareCarving();
    pManager->CarveUpMapIntoRegions();
    pManager->FinishCarving();
    pManager->LinkWarpGates();
    return pManager;
}

Util::STilePos MapSize()
{
    return Util::STilePos(g_nMapTileWidth, g_nMapTileHeight);
}

CMapObj* ReferenceUnitOf(IGamePlayer* pPlayer)
{
    return g_pfnGetReferenceUnit ? g_pfnGetReferenceUnit(pPlayer) : nullptr;
}

CHighLevelMovetoManager* s_pSansWallsOwner = nullptr;
// The manager that hears the map's wall-change hook.
CHighLevelMovetoManager* s_pWallsListener = nullptr;

void OnMapWallsChanged()
{
    if (s_pWallsListener)
        s_pWallsListener->OnWallsChanged();
}

// The manager carved again where it stands (pointers to it stay good); a player's map knows no
// link through the gates the player avoids.
void Recarve(Util::IShortestPathManager* pManager, CMapObj* pReference, const IGamePlayer* pCarvingFor)
{
    CMapHighLevelSink::s_pCarvingFor = pCarvingFor;
    Carve(pManager, pReference ? pReference : CUnit::GetNeutralSlave());
    CMapHighLevelSink::s_pCarvingFor = nullptr;
}

// True when the player avoids a gate of some linked pair.
bool AvoidsSomeWarpGate(const IGamePlayer* pPlayer)
{
    if (!g_pfnGetWarpGateLinks || !g_pfnGetWarpGatePartnerTileFor)
        return false;
    constexpr int c_cMaxLinks = 256;
    STileIndex atiFirst[c_cMaxLinks], atiSecond[c_cMaxLinks];
    const int c = g_pfnGetWarpGateLinks(atiFirst, atiSecond, c_cMaxLinks);
    for (int i = 0; i < c; ++i)
        if (!g_pfnGetWarpGatePartnerTileFor(atiFirst[i], pPlayer).IsOnMap() ||
            !g_pfnGetWarpGatePartnerTileFor(atiSecond[i], pPlayer).IsOnMap())
            return true;
    return false;
}

// The region map of a player that avoids some warp gates: those gates link nothing in it.
Util::IShortestPathManager* MakePlayerManager(IGamePlayer* pPlayer)
{
    CMapHighLevelSink::s_pCarvingFor = pPlayer;
    Util::IShortestPathManager* pManager = MakeCarvedManager(ReferenceUnitOf(pPlayer));
    CMapHighLevelSink::s_pCarvingFor = nullptr;
    return pManager;
}

} // namespace

IHighLevelMovetoManager* CreateStandByMovetoManager()
{
    return new CStandByMovetoManager();
}

Util::IShortestPathManager* MakeCarvedManager(CMapObj* pReference)
{
    if (!pReference)
        pReference = CUnit::GetNeutralSlave();
    return Carve(Util::CreateShortestPathManager(MapSize(), &CHighLevelPathingSink::s_mapSink), pReference);
}

Util::IShortestPathManager* GetShortestPathManager_SansWalls()
{
    return s_pSansWallsOwner ? s_pSansWallsOwner->GetSansWallsManager() : nullptr;
}

CHighLevelMovetoManager* CHighLevelMovetoManager::Create()
{
    CHighLevelMovetoManager* p = new CHighLevelMovetoManager();
    p->m_pDefault = MakeCarvedManager(nullptr);
    s_pSansWallsOwner = p;
    s_pWallsListener = p;
    g_pfnOnWallsChanged = &OnMapWallsChanged;
    p->OnTriggered();
    return p;
}

CHighLevelMovetoManager::~CHighLevelMovetoManager()
{
    if (s_pSansWallsOwner == this)
        s_pSansWallsOwner = nullptr;
    if (s_pWallsListener == this)
    {
        s_pWallsListener = nullptr;
        g_pfnOnWallsChanged = nullptr;
    }
    RemoveFromTimeLine();
    ReleaseManager(m_pDefault);
    ReleaseManager(m_pAirborne);
    ReleaseManager(m_pSansWalls);
    for (auto& entry : m_aTeams)
        ReleaseManager(entry.second);
    for (Util::IShortestPathManager* pManager : m_aPlayers.Entries())
        pManager->Release();
}

void CHighLevelMovetoManager::ReleasePlayerManager(Util::IShortestPathManager* pManager)
{
    pManager->Release();
}

void CHighLevelMovetoManager::Destroy()
{
    delete this;
}

Util::IShortestPathManager* CHighLevelMovetoManager::GetSansWallsManager()
{
    if (!m_pSansWalls)
        m_pSansWalls = Carve(Util::CreateShortestPathManager(MapSize(), &s_sansWallsSink), nullptr);
    else if (m_bSansWallsStale)
        Carve(m_pSansWalls, nullptr);
    m_bSansWallsStale = false;
    return m_pSansWalls;
}

Util::IShortestPathManager* CHighLevelMovetoManager::GetShortestPathManager(const CUnit* pUnit)
{
    if (pUnit->IsAirborne())
    {
        if (!m_pAirborne)
            m_pAirborne = Carve(Util::CreateShortestPathManager(MapSize(), &CHighLevelPathingSink::s_mapSink),
                                const_cast<CUnit*>(pUnit));
        return m_pAirborne;
    }
    return GetShortestPathManagerForPlayer(pUnit->GetGamePlayer());
}

Util::IShortestPathManager*
CHighLevelMovetoManager::GetShortestPathManagerForPlayer(const IGamePlayer* pPlayer)
{
    RecarveWallMaps();
    if (pPlayer)
    {
        if (Util::IShortestPathManager* pManager = m_aPlayers.Get(pPlayer->GetId()))
            return pManager;
        if (const IGameTeam* pTeam = pPlayer->GetTeam())
        {
            auto itTeam = m_aTeams.find(pTeam->GetId());
            if (itTeam != m_aTeams.end())
                return itTeam->second;
        }
    }
    return m_pDefault;
}

int CHighLevelMovetoManager::GetRebuildThreshold()
{
    switch (g_gsGameSettings.core.nMapSize & 3)
    {
    case 3:
        return 250;
    case 2:
        return 200;
    default:
        return 150;
    }
}

int CHighLevelMovetoManager::CalcChangeWeight(const CMapObj* pObj, bool bAdded) const
{
    const MO_TYPE type = pObj->GetType();
    if (type == MO_ROAD || type == MO_WALL)
    {
        const STileIndex ti = pObj->GetTileIndex();
        if (!ti.IsOnMap())
            return bAdded && type == MO_WALL ? 15 : 5;
        // A line piece that joins or splits regions weighs far more than one inside a region.
        const STilePos tpos(ti);
        int nRegionSeen = Util::INVALID_REGION;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const STilePos t(tpos.x + dx, tpos.y + dy);
                if (!t.IsOnMap() || !m_pDefault)
                    continue;
                const int r = m_pDefault->GetRegion(Util::STilePos(t.x, t.y));
                if (r == Util::INVALID_REGION)
                    continue;
                if (nRegionSeen != Util::INVALID_REGION && r != nRegionSeen)
                    return 250;
                nRegionSeen = r;
            }
        return 5;
    }
    if (type >= MO_GFX_STRUCTURE_SMALL && type <= MO_GFX_GRUNK_STRUCTURE_LARGE)
        return 10;
    return 0;
}

void CHighLevelMovetoManager::AddChange(CMapObj* pObj, bool bAdded)
{
    if (pObj->GetType() == MO_GATE)
    {
        RebuildTables(pObj->GetGameTeam());
        return;
    }
    m_nChangeWeight += CalcChangeWeight(pObj, bAdded);
}

void CHighLevelMovetoManager::OnStructureAdded(CMapObj* pObj)
{
    AddChange(pObj, true);
}

void CHighLevelMovetoManager::OnStructureRemoved(CMapObj* pObj, bool)
{
    AddChange(pObj, false);
}

void CHighLevelMovetoManager::OnWarpGatesLinked(CMapObj*, CMapObj*)
{
    ReleaseManager(m_pAirborne);
    RebuildTables(nullptr);
}

void CHighLevelMovetoManager::OnWarpGateOrdered(CMapObj*, IGamePlayer* pPlayer)
{
    BASE_TRACE(c_nChannel, 3, u"OnWarpGateOrdered()\n");
    if (!pPlayer)
        return;
    // A player that uses every gate plans on its team's or the default map again.
    if (Util::IShortestPathManager* pOld = m_aPlayers.Take(pPlayer->GetId()))
        pOld->Release();
    if (AvoidsSomeWarpGate(pPlayer))
        m_aPlayers.SetAt(pPlayer->GetId(), MakePlayerManager(pPlayer));
}

void CHighLevelMovetoManager::OnTriggered()
{
    const int nThreshold = GetRebuildThreshold();
    if (m_nChangeWeight < nThreshold)
        // Worked in float: the weight grows 5, 6, 7, 8, 9, 10, 11, 13, ... on every client.
        m_nChangeWeight = int(std::ceil(float(m_nChangeWeight) * 1.1f));
    else
        RebuildTables(nullptr);
    AddToTimeLine(c_ticksRebuildCheck);
}

void CHighLevelMovetoManager::ResetDefaultHighLevelMoveTo()
{
    if (!CGame::IsGameRunning())
        return;
    BASE_TRACE(c_nChannel, 3, u"ResetDefaultHighLevelMoveTo()\n");
    ReleaseManager(m_pDefault);
    m_pDefault = MakeCarvedManager(nullptr);
    ReleaseManager(m_pSansWalls);
    m_bSansWallsStale = false;
}

void CHighLevelMovetoManager::RecarveWallMaps()
{
    if (!m_bWallMapsStale)
        return;
    m_bWallMapsStale = false;
    if (m_pDefault)
        Recarve(m_pDefault, nullptr, nullptr);
    for (int i = 0; i < g_aTeams.Count(); ++i)
    {
        const auto it = m_aTeams.find(g_aTeams[i]->GetId());
        const Base::TList<IGamePlayer>& aPlayers = g_aTeams[i]->GetPlayers();
        if (it != m_aTeams.end() && !aPlayers.IsEmpty())
            Recarve(it->second, ReferenceUnitOf(aPlayers[0]), nullptr);
    }
    for (int i = 0; i < g_aPlayers_IncludeNeutral.Count(); ++i)
    {
        CPlayer* pPlayer = g_aPlayers_IncludeNeutral[i];
        if (Util::IShortestPathManager* pManager = m_aPlayers.Get(pPlayer->GetId()))
            Recarve(pManager, ReferenceUnitOf(pPlayer), pPlayer);
    }
}

void CHighLevelMovetoManager::RebuildTables(const IGameTeam* pTeam)
{
    if (!pTeam)
    {
        m_nChangeWeight = 0;
        m_bWallMapsStale = false;
    }
    ResetDefaultHighLevelMoveTo();
    for (int i = 0; i < g_aPlayers_IncludeNeutral.Count(); ++i)
    {
        CPlayer* pPlayer = g_aPlayers_IncludeNeutral[i];
        if (!m_aPlayers.Get(pPlayer->GetId()) || (pTeam && pPlayer->GetTeam() == pTeam))
            continue;
        m_aPlayers.Take(pPlayer->GetId())->Release();
        m_aPlayers.SetAt(pPlayer->GetId(), MakePlayerManager(pPlayer));
    }
    for (auto it = m_aTeams.begin(); it != m_aTeams.end();)
    {
        if (pTeam && it->first == pTeam->GetId())
        {
            ++it;
            continue;
        }
        ReleaseManager(it->second);
        it = m_aTeams.erase(it);
    }
    for (int i = 0; i < g_aTeams.Count(); ++i)
    {
        CTeam* pEach = g_aTeams[i];
        const Base::TList<IGamePlayer>& aPlayers = pEach->GetPlayers();
        if (aPlayers.IsEmpty() || m_aTeams.count(pEach->GetId()))
            continue;
        m_aTeams[pEach->GetId()] = MakeCarvedManager(ReferenceUnitOf(aPlayers[0]));
    }
}

} // namespace Game
