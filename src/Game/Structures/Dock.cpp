/*
 * Runs the line of peons at a dock and calls peons back when room appears. A peon joins with
 * AddToLine, takes a station with StartTransferring and leaves with RemoveFromLine, in that order.
 * The registered map keeps the ticks of waiting and docked peons alike, the docked list is the
 * subset holding a station, and the line load is the sum of the registered ticks. A freed station
 * is offered to the line first, then loaded units of the team may be woken. Those calls can
 * re-enter the dock, so the loops work on copied ids or check the line's state again.
 */
#include "Game/Structures/Dock.h"

#include "Game/Economy/Peon.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_cUnlimitedStations = 10000;
constexpr int c_cMaxWoken = 20;

int IdOf(const IPeon* pPeon)
{
    const CUnit* pUnit = pPeon ? pPeon->GetUnit() : nullptr;
    return pUnit ? const_cast<CUnit*>(pUnit)->GetId() : -1;
}

// Salvage yards and disposals call peons from afar when a station frees; other docks do not.
int WakeRadiusOf(MO_TYPE type)
{
    switch (int(type))
    {
    case 27: return 250;
    case 28: return 150;
    default: return 0;
    }
}

// The peon-carrying unit behind a registered id; a vanished id answers null with bVanished set,
// an object that is no such unit is a sync error.
IPeon* LookUpRegisteredPeon(int id, bool& bVanished)
{
    bVanished = false;
    CMapObj* pObj = static_cast<CMapObj*>(LookUpMapObjAs(26, id));
    if (!pObj)
    {
        bVanished = true;
        return nullptr;
    }
    IPeon* pPeon = GetPeonOf(pObj);
    if (!pPeon && g_psinkTethraClient)
        g_psinkTethraClient->OnInternalSyncError();
    return pPeon;
}

struct SWakeQuery
{
    const IGameTeam* pTeam;
    RES_TYPE type;
    STilePos tposFrom;
    std::vector<std::pair<int, CUnit*>> aFound; // squared tile distance, unit
};

// Takes a unit only if it is a peon of the query's team carrying the wanted resource. The distance
// stays squared, which sorts the same without a root: 3 tiles across and 4 down give 25.
bool CollectWakeable(CMapObj* pObj, void* pData)
{
    auto& query = *static_cast<SWakeQuery*>(pData);
    IPeon* pPeon = GetPeonOf(pObj);
    if (!pPeon || pObj->GetGameTeam() != query.pTeam || pPeon->GetCarriedResourceType() != query.type)
        return false;
    const STilePos tpos = pObj->GetTilePos();
    const int dx = tpos.x - query.tposFrom.x;
    const int dy = tpos.y - query.tposFrom.y;
    query.aFound.emplace_back(dx * dx + dy * dy, pObj->CastToUnit());
    return true;
}

// Collects the wakeable units of rc as a walk of the rectangle would (column by column, down each
// column, each tile's list in order), visiting only the tiles where the team's own units stand:
// no other tile holds one it would collect.
void CollectWakeableOfTeam(SWakeQuery& query, const STileRect& rc)
{
    std::vector<int> aColumnOrder; // x * height + y of each tile to visit
    const Base::TList<IGamePlayer>& aPlayers = query.pTeam->GetGamePlayers();
    for (int iPlayer = 0; iPlayer < aPlayers.Count(); ++iPlayer)
    {
        const Base::TList<CUnit>& aUnits = aPlayers[iPlayer]->GetUnits();
        for (int i = 0; i < aUnits.Count(); ++i)
        {
            const CGameTile* pTile = aUnits[i]->GetTile();
            if (!pTile)
                continue;
            const STilePos tpos = pTile->GetTilePos();
            if (tpos.x >= rc.left && tpos.x <= rc.right && tpos.y >= rc.top && tpos.y <= rc.bottom)
                aColumnOrder.push_back(tpos.x * g_nMapTileHeight + tpos.y);
        }
    }
    std::sort(aColumnOrder.begin(), aColumnOrder.end());
    // Several units can stand on one tile; without this its object list would be walked once for
    // each of them and its peons collected twice.
    aColumnOrder.erase(std::unique(aColumnOrder.begin(), aColumnOrder.end()), aColumnOrder.end());
    for (int n : aColumnOrder)
    {
        CGameTile* pTile = g_pMap->GetGameTile(n / g_nMapTileHeight, n % g_nMapTileHeight);
        Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            CollectWakeable(pObj, &query);
    }
#ifndef NDEBUG
    // Debug builds repeat the search the slow way and require the same units in the same order,
    // since order decides ties between equal distances.
    SWakeQuery walked{query.pTeam, query.type, query.tposFrom, {}};
    g_pMap->ForEachMapObjInRect(&CollectWakeable, &walked, rc, 1 << 30);
    BASE_ASSERT_TEXT(walked.aFound == query.aFound,
                     "the team's tiles give what the walk of the rectangle gives");
#endif
}

} // namespace

// Null passes through, and an object that is not a custom unit also gives null, so callers can
// hand in a failed lookup.
IPeon* GetPeonOf(CMapObj* pObj)
{
    CUnitEx* pUnit = pObj ? pObj->CastToCustomUnit() : nullptr;
    return pUnit ? static_cast<IPeon*>(pUnit->GetPeon()) : nullptr;
}

// A type that is no structure, or has no balance entry, gets one station. A balance value of zero
// or less means no practical limit, so the result is at least 1.
int CDock::GetStationCountForType(MO_TYPE type)
{
    if (!IsStructureType(type))
        return 1;
    const SStructureBalance* pBalance = g_balance.FindStructure(type);
    const int c = pBalance ? pBalance->nConcurrentUnloaders : 1;
    return c <= 0 ? c_cUnlimitedStations : c;
}

// The base dock takes nothing: the amount is zeroed so that the caller sees none moved.
bool CDock::Deposit(RES_TYPE, int& nAmount, IPeon*)
{
    nAmount = 0;
    return false;
}

bool CDock::Withdraw(RES_TYPE, int& nAmount)
{
    nAmount = 0;
    return false;
}

bool CDock::IsInLine(const IPeon* pPeon) const
{
    const int id = IdOf(pPeon);
    BASE_ASSERT_TEXT(id != 0 && id != -1, "id != 0 && id != -1");
    return m_aRegistered.Find(id) != nullptr;
}

bool CDock::IsTransferring(const IPeon* pPeon) const
{
    return m_aDocked.Contains(const_cast<IPeon*>(pPeon));
}

// A peon already docked gets true even when the dock is full, because it holds its own station.
bool CDock::IsDockingStationAvailable(const IPeon* pPeon) const
{
    return m_aDocked.Count() < m_cStations || IsTransferring(pPeon);
}

// A full dock answers the whole load, more than five free stations answer 0, and anything between
// answers a quarter. With 3 stations, 1 docked peon and a load of 400, two are free and the wait
// is 100.
int CDock::GetExpectedWait() const
{
    const int cLeft = m_cStations - m_aDocked.Count();
    if (cLeft < 1)
        return m_ticksLineLoad;
    if (cLeft > 5)
        return 0;
    return m_ticksLineLoad / 4;
}

void CDock::AddToLine(IPeon* pPeon, int ticks)
{
    BASE_ASSERT_TEXT(!m_bLineClosed, "m_ticksLineLoad != INFINITE");
    BASE_ASSERT_TEXT(!IsInLine(pPeon), "!IsInLine(pPeon)");
    // The asserts state the rule; this test keeps it where they are compiled out, as a second
    // entry for one peon would count its ticks twice in the load.
    if (m_bLineClosed || IsInLine(pPeon))
        return;
    m_ticksLineLoad += ticks;
    m_aRegistered.Add(ticks, IdOf(pPeon));
    // Only the interactive player's own peon complains, and only as the single one waiting while
    // every station is taken.
    if (IsUnloadingDock() && GetWaitingCount() == 1 && m_cStations == m_aDocked.Count() &&
        pPeon->GetPlayer() && pPeon->GetPlayer() == static_cast<const IGamePlayer*>(g_pInteractivePlayer) &&
        g_psinkGFX)
        g_psinkGFX->ShowMapObjMessage(pPeon->GetUnit(), Base::CString(u"I hate waiting in line."));
}

void CDock::StartTransferring(IPeon* pPeon)
{
    BASE_ASSERT_TEXT(IsDockingStationAvailable(pPeon), "IsDockingStationAvailable(pPeon)");
    BASE_ASSERT_TEXT(IsInLine(pPeon), "IsInLine(pPeon)");
    if (!IsInLine(pPeon) || IsTransferring(pPeon))
        return;
    // The peon stays registered while docked, so its ticks remain in the load until
    // RemoveFromLine.
    m_aDocked.Add(pPeon);
}

bool CDock::RemoveFromLine(IPeon* pPeon)
{
    if (m_bLineClosed)
        return false;
    int ticks = 0;
    if (!m_aRegistered.Remove(IdOf(pPeon), &ticks))
        return false;
    m_ticksLineLoad -= ticks;
    // A peon that was only waiting frees no station, so nobody needs to be told.
    if (!m_aDocked.Remove(pPeon))
        return true;
    // More registered than docked means somebody waits. With 2 stations and 3 registered, a docked
    // peon leaving makes it 1 against 2, and the station is offered.
    if (m_aDocked.Count() < m_aRegistered.Count())
        OfferFreedStation();
    // The offer calls into peons and may have closed the line, hence the second look at the flag.
    if (!m_bLineClosed)
        WakeWaitingPeons(GetGameTeam(), -1);
    return true;
}

// Walks the registered peons in map order, not by arrival, and goes on until the stations are full
// again. A peon that does not dock when told leaves the station open to the next.
void CDock::OfferFreedStation()
{
    Base::THashMap<int, int>::Itr it(m_aRegistered);
    for (int* pTicks = it.Current(); pTicks; )
    {
        if (m_bLineClosed)
            return;
        const int id = *it.CurrentKey();
        bool bVanished = false;
        IPeon* pPeon = LookUpRegisteredPeon(id, bVanished);
        if (bVanished)
        {
            // The vanished peon's ticks leave the load with its entry.
            m_ticksLineLoad -= *pTicks;
            // Removal moves the iterator to the following entry, so it is read with Current;
            // calling Next here would skip one.
            it.Remove();
            pTicks = it.Current();
            continue;
        }
        if (pPeon && !IsTransferring(pPeon))
        {
            if (!IsDockingStationAvailable(pPeon))
                return;
            pPeon->OnDockingStationAvailable(this);
        }
        pTicks = it.Next();
    }
}

void CDock::SetStationCount(int cStations)
{
    if (cStations == m_cStations)
        return;
    // A count of -1 means none was set yet, so the first real count is not growth and wakes
    // nobody.
    const bool bGrows = m_cStations != -1 && cStations > m_cStations;
    m_cStations = cStations;
    if (cStations < m_aDocked.Count() && IsOnMap())
    {
        CGameTile* pTile = GetTile();
        // With fewer stations than docked peons, the whole line is dropped as if the dock had left
        // the map, then carriers are called again to queue under the new count.
        OnDockTileChanged(nullptr);
        OnDockTileChanged(pTile);
    }
    if (bGrows)
        WakeWaitingPeons(GetGameTeam(), -1);
}

void CDock::InitDock(const SCreateParams& params)
{
    // Resets to the unset mark first, so that SetStationCount neither returns early nor treats the
    // count as growth.
    m_cStations = -1;
    SetStationCount(GetStationCountForType(params.type));
}

void CDock::WakeWaitingPeons(const IGameTeam* pTeam, int nLimit)
{
    if (!IsUnloadingDock() || !IsOnMap() || m_cStations <= 0 || CGame::IsGameBeingDestroyed())
        return;
    // A limit of -1 is the call after a station frees or is added, and only types with a wake
    // radius answer it.
    if (nLimit == -1 && WakeRadiusOf(GetType()) == 0)
        return;
    // The search starts one tile along the dock's row and reaches nLimit tiles (-1: the map).
    const STileIndex tiFrom(GetTileIndex().i + 1 < g_nMapTileWidth * g_nMapTileHeight ? GetTileIndex().i + 1
                                                                                       : GetTileIndex().i);
    SWakeQuery query{pTeam, GetResourceType(), STilePos(tiFrom), {}};
    // The longer map side reaches every tile from anywhere; the clamps below cut the rectangle
    // back to the map.
    const int nReach = nLimit < 0 ? (g_nMapTileWidth > g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight)
                                  : nLimit;
    STileRect rc;
    rc.left = std::max(0, query.tposFrom.x - nReach);
    rc.top = std::max(0, query.tposFrom.y - nReach);
    rc.right = std::min(g_nMapTileWidth - 1, query.tposFrom.x + nReach);
    rc.bottom = std::min(g_nMapTileHeight - 1, query.tposFrom.y + nReach);
    // Every qualifying unit is collected: the nearest 20 are chosen below.
    if (pTeam)
        CollectWakeableOfTeam(query, rc);
    else
        g_pMap->ForEachMapObjInRect(&CollectWakeable, &query, rc, 1 << 30);
    // Stable, so units at equal distance keep the order they were collected in and the cut at 20
    // is repeatable.
    std::stable_sort(query.aFound.begin(), query.aFound.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A restarted task may re-enter the dock, so the units are held in a copy of their own.
    std::vector<int> aIds;
    for (size_t i = 0; i < query.aFound.size() && int(i) < c_cMaxWoken; ++i)
        aIds.push_back(query.aFound[i].second->GetId());
    for (int id : aIds)
        if (CUnit* pUnit = static_cast<CUnit*>(LookUpMapObjAs(40, id)))
            pUnit->GetWorker().RestartCurrentTask(false);
}

void CDock::OnDockTileChanged(CGameTile* pTile)
{
    if (pTile)
    {
        // Unlike -1, a limit of 500 is not stopped by a zero wake radius, so a newly placed dock
        // of another type calls carriers too.
        WakeWaitingPeons(GetGameTeam(), 500);
        return;
    }
    ClearLine();
}

void CDock::ClearLine()
{
    // The ids are copied first because OnDockRemoved may change the map under an open iterator.
    // The containers and the load are reset together afterwards, which keeps the load equal to the
    // ticks registered.
    std::vector<int> aIds;
    {
        Base::THashMap<int, int>::Itr it(m_aRegistered);
        for (int* p = it.Current(); p; p = it.Next())
            aIds.push_back(*it.CurrentKey());
    }
    for (int id : aIds)
    {
        bool bVanished = false;
        if (IPeon* pPeon = LookUpRegisteredPeon(id, bVanished))
            pPeon->OnDockRemoved(this);
    }
    m_aRegistered.RemoveAll();
    m_aDocked.RemoveAll();
    m_ticksLineLoad = 0;
}

// Restarts the tasks of the registered peons so that they try for a station again.
void CDock::OnSpaceNowAvailable()
{
    BASE_TRACE(c_nChannel, 3, u"OnSpaceNowAvailable()\n");
    std::vector<int> aIds;
    {
        Base::THashMap<int, int>::Itr it(m_aRegistered);
        for (int* p = it.Current(); p; p = it.Next())
        {
            bool bVanished = false;
            if (LookUpRegisteredPeon(*it.CurrentKey(), bVanished))
                aIds.push_back(*it.CurrentKey());
        }
    }
    for (int id : aIds)
    {
        CUnit* pUnit = static_cast<CUnit*>(LookUpMapObjAs(40, id));
        if (!pUnit)
            continue;
        if (!pUnit->GetWorker().IsDestroyed())
            pUnit->GetWorker().RestartCurrentTask(false);
        IPeon* pPeon = GetPeonOf(pUnit);
        // A full dock and a peon still left without a station mean the remaining ones would fare
        // no better, so the round ends.
        if (m_aDocked.Count() >= m_cStations && pPeon && !IsTransferring(pPeon))
            return;
    }
}

} // namespace Game
