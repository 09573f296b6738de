/*
 * Keeps the shared state of one connected group of pipes: an asset network per player, a power
 * pool and a technology summary per team, and a table of listeners. A new pipe can fold one
 * network into another; after a removal, a flood over the pipe tiles decides which pipes stay and
 * which go to a new network, carrying buildings along. Merges and building moves queue a refresh
 * per team, which an event runs later. The flood's marks, split target and pending lists are
 * members, so one split must finish before another starts on the same network.
 */
#include "Game/Economy/PipeNetwork.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/GameHooks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Building.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObj.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nAsyncChannel = 12;
constexpr int c_nTechRefreshEvent = 19;
// The reason the users are told with the techs the network's research offers them.
constexpr int c_nTechOffered = 1;

int s_nNextNumber = 1;

CPipe* PipeOnTile(const STilePos& tpos)
{
    return tpos.IsOnMap() ? static_cast<CPipe*>(tpos.GetGameTile()->FindObjectWithCast(47, false)) : nullptr;
}

// Whether the flood of a split, from the first pipe found around a removed one at (x, y), would
// reach every other found around it through the eight tiles around alone (abFound by dy, dx, the
// middle one clear): then the network stays whole and the flood changes nothing. A pipe tile lets
// the flood in as CPipeNetwork::IsBlocked tells, and each found pipe's tile must, or the flood
// would not start there.
bool AreFoundPipesJoinedAround(int x, int y, const bool abFound[3][3])
{
    // False means not proven rather than separate: the caller then runs the real flood. That also
    // covers a pipe still found on the removed tile.
    if (abFound[1][1])
        return false;
    bool abEnterable[3][3] = {};
    bool abReached[3][3] = {};
    int dxFirst = -1, dyFirst = -1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            // The removed tile stays out of both tables, so no path is counted through it.
            if (dx == 0 && dy == 0)
                continue;
            const STilePos tpos(x + dx, y + dy);
            abEnterable[dy + 1][dx + 1] = tpos.IsOnMap() && tpos.GetGameTile()->CheckTileFlag(TF_PIPE);
            if (!abFound[dy + 1][dx + 1])
                continue;
            if (!abEnterable[dy + 1][dx + 1])
                return false;
            if (dxFirst < 0)
            {
                dxFirst = dx + 1;
                dyFirst = dy + 1;
            }
        }
    if (dxFirst < 0)
        return false;
    // The eight tiles are few: reach out from the first until nothing more joins.
    abReached[dyFirst][dxFirst] = true;
    // Each step goes at most one row and one column. From i = 1 (row 0, column 1) to j = 5 (row 1,
    // column 2) is such a step; from 3 to 5 the columns differ by 2, so those two need other tiles
    // to join them.
    for (bool bGrew = true; bGrew;)
    {
        bGrew = false;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j)
            {
                const int yi = i / 3, xi = i % 3, yj = j / 3, xj = j % 3;
                if (abReached[yi][xi] && !abReached[yj][xj] && abEnterable[yj][xj] &&
                    std::abs(xi - xj) <= 1 && std::abs(yi - yj) <= 1)
                {
                    abReached[yj][xj] = true;
                    bGrew = true;
                }
            }
    }
    for (int i = 0; i < 9; ++i)
        if (abFound[i / 3][i % 3] && !abReached[i / 3][i % 3])
            return false;
    return true;
}

// The storage building standing on the tile, else any building standing on it.
CBuilding* BuildingStandingOn(CGameTile* pTile)
{
    CBuilding* pAny = nullptr;
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (CBuilding* pBuilding = pObj->CastToBuilding())
        {
            if (pObj->CastToWarehouse())
                return pBuilding;
            if (!pAny)
                pAny = pBuilding;
        }
    return pAny;
}

IGameTeam* TeamOf(const CBuilding* pBuilding)
{
    IGamePlayer* pPlayer = const_cast<CBuilding*>(pBuilding)->GetGamePlayer();
    return pPlayer ? pPlayer->GetTeam() : nullptr;
}

void OnTechRefresh(void* pTarget, int idTeam)
{
    // The pointer goes back to CGameObj first, then the dynamic cast checks what it is. The event
    // was scheduled earlier, so the network may have been destroyed meanwhile; a flagged one is
    // left alone.
    auto* pNetwork = dynamic_cast<CPipeNetwork*>(static_cast<CGameObj*>(pTarget));
    if (pNetwork && !pNetwork->IsFlaggedForDeletion())
        pNetwork->RebuildTechSummary(idTeam);
}

} // namespace

CPipeNetwork* CPipeNetwork::Create()
{
    auto* pNetwork = new CPipeNetwork();
    pNetwork->m_nNumber = s_nNextNumber++;
    BASE_TRACE(c_nAsyncChannel, 3, u"IPipeNetwork::Create(): %x\n", unsigned(uintptr_t(pNetwork)));
    return pNetwork;
}

void CPipeNetwork::ResetNumbering()
{
    s_nNextNumber = 1;
}

void CPipeNetwork::InstallEventHandlers()
{
    g_apfnSimpleEventHandlers[c_nTechRefreshEvent] = &OnTechRefresh;
}

Base::CString CPipeNetwork::GetDescription() const
{
    return Base::CString(u"PipeNetwork");
}

void CPipeNetwork::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    OnDestroy();
}

void CPipeNetwork::OnDestroy()
{
    BASE_TRACE(c_nAsyncChannel, 3, u"IPipeNetwork::OnDestroy(): %x\n", unsigned(uintptr_t(this)));
    // The asset networks go while the pools still exist; each pool is asked to check itself only
    // afterwards, just before it is deleted.
    for (CAssetNetwork* pNetwork : m_apAssetNetworks.Entries())
        pNetwork->Destroy();
    m_apAssetNetworks.Clear();
    m_apAssetNetworks.Unregister();
    for (auto& entry : m_mapTeamPools)
    {
        entry.second->CheckEmpty();
        delete entry.second;
    }
    m_mapTeamPools.clear();
    for (auto& entry : m_mapTechSummaries)
        delete entry.second;
    m_mapTechSummaries.clear();
    // It points at one of the summaries just deleted, so leaving it set would let GetTechSummary
    // return freed memory.
    m_pLastSummary = nullptr;
    m_aTeamsPending.RemoveAll();
}

// ---- asset networks ----

void CPipeNetwork::DropAssetNetwork(CAssetNetwork* pNetwork)
{
    pNetwork->Destroy();
}

CAssetNetwork* CPipeNetwork::GetOrCreateAssetNetwork(IGamePlayer* pPlayer)
{
    if (CAssetNetwork* pNetwork = GetAssetNetwork(pPlayer))
        return pNetwork;
    CAssetNetwork* pNetwork = CAssetNetwork::Create(pPlayer, this);
    BASE_ASSERT_TEXT(pNetwork, "pAssetNetwork");
    return pNetwork;
}

CAssetNetwork* CPipeNetwork::GetAssetNetwork(const IGamePlayer* pPlayer) const
{
    if (!pPlayer)
        return nullptr;
    return m_apAssetNetworks.Get(pPlayer->GetId());
}

bool CPipeNetwork::HasAssetNetwork(const IGamePlayer* pPlayer, bool bWithStorage, bool bWithPower) const
{
    const CAssetNetwork* pNetwork = GetAssetNetwork(pPlayer);
    if (!pNetwork)
        return false;
    // Each flag adds a condition; with both false, having a network is enough. Power counts by its
    // maximum, so a network whose power is all in use still qualifies.
    if (bWithStorage && pNetwork->GetWarehouses().IsEmpty())
        return false;
    return !bWithPower || pNetwork->GetPowerMax() != 0;
}

void CPipeNetwork::AddAssetNetwork(CAssetNetwork* pNetwork)
{
    const int id = pNetwork->GetPlayer() ? pNetwork->GetPlayer()->GetId() : -1;
    BASE_ASSERT_TEXT(id >= 0, "pNewEntry->GetPlayer()");
    if (id < 0)
        return;
    const bool bEmpty = m_apAssetNetworks.SetAt(id, pNetwork);
    BASE_ASSERT_TEXT(bEmpty, "m_aItems[(int) pNewEntry->GetPlayer()->GetId()] == NULL");
}

void CPipeNetwork::RemoveAssetNetwork(CAssetNetwork* pNetwork)
{
    const int id = pNetwork->GetPlayer() ? pNetwork->GetPlayer()->GetId() : -1;
    // The slot is emptied just when it holds this very network, so a late removal can't throw out
    // another network of the same player.
    const bool b = id >= 0 && m_apAssetNetworks.Get(id) == pNetwork;
    BASE_ASSERT_TEXT(b, "b");
    if (b)
        m_apAssetNetworks.Take(id);
}

// ---- merging ----

void CPipeNetwork::MergeNetwork(CPipeNetwork* pOld)
{
    if (pOld == this || !pOld)
        return;
    // Listeners hear of the merge first, while the old network still has its pipes and asset
    // networks. The copy keeps the walk valid if one of them registers or leaves meanwhile; empty
    // cells are null.
    const std::vector<IPipeNetworkListener*> apListeners(pOld->m_apListeners);
    for (IPipeNetworkListener* pListener : apListeners)
        if (pListener)
            pListener->OnPipeNetworkMerged(pOld, this);
    // The old network's pipes, by identifier so that the walk is the same everywhere.
    std::vector<CPipe*> apPipes;
    // Pipes point to their network, so they are found by going through every map object, at a cost
    // that grows with all the objects in the game, not with the network's size.
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
        if ((*pp)->GetType() == MO_PIPE)
            if (CPipe* pPipe = (*pp)->CastToPipe(); pPipe && pPipe->GetPipeNetwork() == pOld)
                apPipes.push_back(pPipe);
    std::sort(apPipes.begin(), apPipes.end(), [](const CPipe* p, const CPipe* q) { return p->GetId() < q->GetId(); });
    for (CPipe* pPipe : apPipes)
        pPipe->SetPipeNetwork(this);
    // A player with assets on both sides ends up with one combined network; one known just to the
    // old network first gets a new one here to merge into.
    for (int i = 0; i < pOld->GetAssetNetworkSlots(); ++i)
        if (CAssetNetwork* pFrom = pOld->GetAssetNetworkAt(i))
            GetOrCreateAssetNetwork(pFrom->GetPlayer())->MergeFrom(pFrom);
    // Destroying the old network ends whatever is still in its slots, so the pipes and assets must
    // have moved by now.
    pOld->Destroy();
    for (int i = 0; i < g_aTeams.Count(); ++i)
        AddTeam(g_aTeams[i]);
}

// ---- splitting ----

void CPipeNetwork::OnPipeRemoved(int x, int y)
{
    Base::TList<CPipe> aFound;
    bool abFound[3][3] = {};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (CPipe* pPipe = PipeOnTile(STilePos(x + dx, y + dy)))
            {
                aFound.Add(pPipe);
                abFound[dy + 1][dx + 1] = true;
            }
    BASE_ASSERT_TEXT(aFound.Count() < 9, "cFound < 9");
    // Counted before the warp gate partner is added. If the two counts differ below, the local
    // check can't answer, since the partner isn't among the eight tiles it looks at.
    const int cFoundAround = aFound.Count();
    if (g_pfnGetWarpGatePartnerTile)
    {
        const STileIndex tiPartner = g_pfnGetWarpGatePartnerTile(STileIndex(STilePos(x, y)));
        CPipe* pAtGate = tiPartner.IsOnMap() ? PipeOnTile(STilePos(tiPartner)) : nullptr;
        if (pAtGate && !aFound.Contains(pAtGate))
        {
            // A partner pipe that is destroyed or in another network is traced and left out,
            // because a flood from it would not concern this network.
            if (pAtGate->IsDestroyed() || pAtGate->GetPipeNetwork() != this)
                BASE_TRACE(c_nChannel, 2, u"pipe at warp gates are not linked; tposDestroyedPipe=%s  pPipeAtGate=%s\n",
                           Base::CString(20, u"(%d, %d)", x, y).c_str(), pAtGate->GetDescription().c_str());
            else
                aFound.Add(pAtGate);
        }
    }
    if (aFound.IsEmpty())
        Destroy();
    else if (aFound.Count() == cFoundAround && AreFoundPipesJoinedAround(x, y, abFound))
    {
        // Without a split target the flood only marks: the pipes stay where they are.
#ifndef NDEBUG
        m_pSplitTarget = nullptr;
        m_visited.Begin(g_cMapTileCount);
        Rebuild(aFound[0]);
        for (int i = 1; i < aFound.Count(); ++i)
            BASE_ASSERT_TEXT(m_visited.IsMarked(aFound[i]->GetTileIndex().i), "the pipes around stay joined");
        m_visited.ClearMarks();
#endif
    }
    else
    {
        m_pSplitTarget = nullptr;
        m_visited.Begin(g_cMapTileCount);
        // With no target, the first flood marks the pipes that keep this network. A found pipe
        // still unmarked afterwards starts a new one: if A and C are joined and B is apart,
        // flooding from A marks C too, B gets a new network, and C is skipped.
        Rebuild(aFound[0]);
        for (int i = 1; i < aFound.Count(); ++i)
        {
            if (m_visited.IsMarked(aFound[i]->GetTileIndex().i))
                continue;
            m_pSplitTarget = Create();
            Rebuild(aFound[i]);
        }
        m_pSplitTarget = nullptr;
        m_visited.ClearMarks();
    }
    AddTeamsToTouchedNetworks();
}

void CPipeNetwork::Rebuild(CPipe* pPipe)
{
    m_aPending.RemoveAll();
    FillFrom(pPipe);
    // One flood covers what touches on the map; partners across warp gates wait in m_aPending and
    // are flooded in rounds. The list is copied and emptied first because FillFrom adds to it. The
    // rounds end because a tile queues its partner just once, when it is marked.
    while (!m_aPending.IsEmpty())
    {
        Base::TList<CPipe> aNext(m_aPending);
        m_aPending.RemoveAll();
        for (int i = 0; i < aNext.Count(); ++i)
            FillFrom(aNext[i]);
    }
    // Transfers are closed when the whole group has moved, not building by building, so
    // EndTransfer finds the group's pipes already on their new network.
    Base::TList<CBuilding> aMoved(m_aMoved);
    m_aMoved.RemoveAll();
    for (int i = 0; i < aMoved.Count(); ++i)
        aMoved[i]->EndTransfer();
}

void CPipeNetwork::CTileMarks::Begin(int cTiles)
{
    BASE_ASSERT_TEXT(m_aiMarked.empty(), "m_aiMarked.empty()");
    // An operation left unfinished leaves no mark behind for the next.
    ClearMarks();
    // The table is allocated when the map's tile count changes and otherwise reused. The old marks
    // are cleared before this, as their indices fit the old size.
    if (m_abMarked.size() != size_t(cTiles))
        m_abMarked.assign(size_t(cTiles), false);
}

void CPipeNetwork::CTileMarks::ClearMarks()
{
    for (int iTile : m_aiMarked)
        m_abMarked[size_t(iTile)] = false;
    m_aiMarked.clear();
}

void CPipeNetwork::FillFrom(CPipe* pPipe)
{
    const STilePos tpos = pPipe->GetTilePos();
    FloodFill(Base::TVector2D<int>(tpos.x, tpos.y), Base::TRect<int>(0, 0, g_nMapTileWidth, g_nMapTileHeight), true,
              -1);
}

bool CPipeNetwork::IsBlocked(const Base::TVector2D<int>& pt)
{
    const STilePos tpos(pt.x, pt.y);
    return !tpos.IsOnMap() || !tpos.GetGameTile()->CheckTileFlag(TF_PIPE);
}

bool CPipeNetwork::PlotPoint(const Base::TVector2D<int>& pt)
{
    const STilePos tpos(pt.x, pt.y);
    CPipe* pPipe = PipeOnTile(tpos);
    if (!pPipe)
        return true;
    const int iTile = tpos.TileIndex();
    if (m_visited.IsMarked(iTile))
        return true;
    // Marking comes before the partner is queued, so two gates that name each other don't queue
    // one another without end.
    m_visited.Mark(iTile);
    if (m_pSplitTarget)
    {
        pPipe->SetPipeNetwork(m_pSplitTarget);
        MoveBuildingOn(pPipe);
    }
    else
        BASE_ASSERT_TEXT(pPipe->GetPipeNetwork() == this, "pPipe->GetPipeNetwork() == this");
    // A partner tile need not touch this one, so the flood may never step there; Rebuild takes it
    // up later.
    if (g_pfnGetWarpGatePartnerTile)
    {
        const STileIndex tiPartner = g_pfnGetWarpGatePartnerTile(STileIndex(tpos));
        CPipe* pPartner = tiPartner.IsOnMap() ? PipeOnTile(STilePos(tiPartner)) : nullptr;
        if (pPartner && !m_visited.IsMarked(tiPartner.i))
            m_aPending.Add(pPartner);
    }
    return true;
}

void CPipeNetwork::MoveBuildingOn(CPipe* pPipe)
{
    CBuilding* pBuilding = BuildingStandingOn(pPipe->GetTile());
    if (!pBuilding)
        return;
    CAssetNetwork* pOld = pBuilding->GetAssetNetwork();
    CAssetNetwork* pNew = m_pSplitTarget->GetOrCreateAssetNetwork(pBuilding->GetGamePlayer());
    // A building over several pipes can be met once per pipe; from the second on it already has
    // the new asset network and isn't moved or listed again.
    if (pNew == pOld)
        return;
    pBuilding->BeginTransfer();
    pBuilding->SetAssetNetwork(pNew);
    m_aMoved.Add(pBuilding);
    // Both sides are noted: the network the building came to and the one it left may now offer
    // different technologies.
    AddTouched(pNew->GetPipeNetwork());
    if (pOld)
        AddTouched(pOld->GetPipeNetwork());
}

void CPipeNetwork::AddTouched(CPipeNetwork* pNetwork)
{
    if (pNetwork)
        m_aTouched.AddUnique(pNetwork);
}

void CPipeNetwork::AddTeamsToTouchedNetworks()
{
    Base::TList<CPipeNetwork> aTouched(m_aTouched);
    m_aTouched.RemoveAll();
    for (int i = 0; i < aTouched.Count(); ++i)
        for (int j = 0; j < g_aTeams.Count(); ++j)
            aTouched[i]->AddTeam(g_aTeams[j]);
}

// ---- team technologies ----

void CPipeNetwork::AddTeam(IGameTeam* pTeam)
{
    // A team already waiting isn't queued again, so several changes before the event cost one
    // rebuild.
    if (!pTeam || m_aTeamsPending.Contains(pTeam))
        return;
    m_aTeamsPending.Add(pTeam);
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleGameObjEvent(this, pTeam->GetId());
}

void CPipeNetwork::RebuildTechSummary(int idTeam)
{
    IGameTeam* pTeam = nullptr;
    for (int i = 0; i < g_aTeams.Count() && !pTeam; ++i)
        if (g_aTeams[i]->GetId() == idTeam)
            pTeam = g_aTeams[i];
    if (!pTeam)
        return;
    // Taken off the list before the work, so a change during the rebuild can queue another.
    m_aTeamsPending.Remove(pTeam);
    CTechSummary* pSummary = GetTechSummary(pTeam);
    for (CAssetNetwork* pNetwork : m_apAssetNetworks.Entries())
    {
        if (!pNetwork->GetPlayer() || pNetwork->GetPlayer()->GetTeam() != pTeam)
            continue;
        // A copy: a tech applied may change what the network lists.
        const Base::TList<CTechUser> aUsers(pNetwork->GetTechUsers());
        // Research buildings go first: a powered one with a known specialty is given that
        // technology if it accepts it. The second loop then offers every user on the copied list
        // the technologies of the team's summary.
        for (int i = 0; i < aUsers.Count(); ++i)
        {
            auto* pBuilding = dynamic_cast<CResearchBuilding*>(aUsers[i]);
            const GAME_TECH tech = pBuilding ? pBuilding->GetSpecialty() : GT_UNKNOWN;
            if (pBuilding && tech != GT_UNKNOWN && pBuilding->IsPowered() && aUsers[i]->AcceptsTech(tech))
                pBuilding->GiveTech(*aUsers[i], tech, false, c_nTechOffered);
        }
        for (int i = 0; i < aUsers.Count(); ++i)
            pSummary->OfferTechsTo(*aUsers[i], false, c_nTechOffered);
    }
}

bool CPipeNetwork::HasTechSummary(const IGameTeam* pTeam) const
{
    if (!pTeam)
        return false;
    const int idTeam = pTeam->GetId();
    return (m_pLastSummary && idTeam == m_idLastSummaryTeam) || m_mapTechSummaries.count(idTeam) != 0;
}

CTechSummary* CPipeNetwork::GetTechSummary(const IGameTeam* pTeam)
{
    if (!pTeam)
        return nullptr;
    const int idTeam = pTeam->GetId();
    if (m_pLastSummary && idTeam == m_idLastSummaryTeam)
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(m_mapTechSummaries.at(idTeam) == m_pLastSummary, "the last summary is the team's");
#endif
        return m_pLastSummary;
    }
    // A reference into the map: a missing team gets a null entry, and the assignment below fills
    // that same entry. The map owns the summary until OnDestroy.
    CTechSummary*& pSummary = m_mapTechSummaries[idTeam];
    if (!pSummary)
        pSummary = new CTechSummary();
    m_idLastSummaryTeam = idTeam;
    m_pLastSummary = pSummary;
    return pSummary;
}

const CTechSummary* CPipeNetwork::GetTechSummaryOrEmpty(const IGameTeam* pTeam) const
{
    // One empty summary serves teams without an entry, so the result is never null and asking
    // creates nothing in the map.
    static const CTechSummary s_empty;
    if (!pTeam)
        return &s_empty;
    const int idTeam = pTeam->GetId();
    if (m_pLastSummary && idTeam == m_idLastSummaryTeam)
        return m_pLastSummary;
    auto it = m_mapTechSummaries.find(idTeam);
    return it == m_mapTechSummaries.end() ? &s_empty : it->second;
}

// ---- listeners ----

int CPipeNetwork::AddPipeNetworkListener(IPipeNetworkListener* pListener)
{
    const int cCells = int(m_apListeners.size());
    // Starts after the cell handed out last and comes back to it at the end: with 4 cells and last
    // 1, the order is 2, 3, 0, 1. An empty table skips the loop, so nothing is divided by zero.
    for (int n = 1; n <= cCells; ++n)
    {
        const int iCell = (m_iLastListenerCell + n) % cCells;
        if (!m_apListeners[size_t(iCell)])
        {
            m_apListeners[size_t(iCell)] = pListener;
            return m_iLastListenerCell = iCell;
        }
    }
    // Full: the table doubles, to at least four cells, and the first new cell is handed out.
    m_apListeners.resize(size_t(std::max(4, 2 * cCells)), nullptr);
    // cCells is still the size before growth: 0 grows to 4 and gives cell 0, 4 grows to 8 and
    // gives cell 4.
    m_apListeners[size_t(cCells)] = pListener;
    return m_iLastListenerCell = cCells;
}

bool CPipeNetwork::RemovePipeNetworkListener(IPipeNetworkListener* pListener)
{
    for (IPipeNetworkListener*& pCell : m_apListeners)
        if (pCell == pListener)
        {
            // The cell is emptied, not erased, so the numbers handed out to other listeners stay
            // valid.
            pCell = nullptr;
            return true;
        }
    return false;
}

// ---- team pools ----

CPowerSystem* CPipeNetwork::GetTeamPowerSystem(const IGameTeam* pTeam) const
{
    if (!pTeam)
        return nullptr;
    auto it = m_mapTeamPools.find(pTeam->GetId());
    return it == m_mapTeamPools.end() ? nullptr : it->second;
}

CPowerSystem* CPipeNetwork::GetOrCreateTeamPowerSystem(int idTeam)
{
    auto it = m_mapTeamPools.find(idTeam);
    if (it != m_mapTeamPools.end())
        return it->second;
    auto* pPool = new CPowerSystem(Base::CString(60, u"PWR SYS on PipeNetwork(Team=%d)", idTeam));
    m_mapTeamPools[idTeam] = pPool;
    return pPool;
}

void CPipeNetwork::AdjustTeamPower(IGameTeam* pTeam, int nAmount)
{
    CPowerSystem* pPool = GetOrCreateTeamPowerSystem(pTeam->GetId());
    // The sign picks the call and is dropped: -30 becomes RemovePowerMax(30).
    if (nAmount < 0)
        pPool->RemovePowerMax(-nAmount);
    else
        pPool->AddPowerMax(nAmount);
}

void CPipeNetwork::AddToTeamPool(CBuilding* pBuilding)
{
    IGameTeam* pTeam = TeamOf(pBuilding);
    if (!pTeam)
        return;
    CPowerSystem* pPool = GetOrCreateTeamPowerSystem(pTeam->GetId());
    BASE_ASSERT_TEXT(pBuilding->GetPowerConsumerContext() == nullptr, "pBuilding->GetPowerConsumerContext() == NULL");
    pBuilding->SetPowerConsumerContext(this);
    pPool->AddPowerConsumer(pBuilding);
}

void CPipeNetwork::RemoveFromTeamPool(CBuilding* pBuilding)
{
    CPowerSystem* pPool = GetTeamPowerSystem(TeamOf(pBuilding));
    if (!pPool)
    {
        BASE_ASSERT_TEXT(pBuilding->GetPowerConsumerContext() == nullptr,
                         "pBuilding->GetPowerConsumerContext() == NULL");
        return;
    }
    BASE_ASSERT_TEXT(pBuilding->GetPowerConsumerContext() == this,
                     "pBuilding->GetPowerConsumerContext() == this");
    // Undoes AddToTeamPool in reverse: out of the pool first, while the context still names this
    // network, then the context is cleared.
    pPool->RemovePowerConsumer(pBuilding);
    pBuilding->SetPowerConsumerContext(nullptr);
}

int CPipeNetwork::GetSharedPowerInUse(const IGameTeam* pTeam, int nContribution) const
{
    const CPowerSystem* pPool = GetTeamPowerSystem(pTeam);
    // Nothing in use also returns here, which keeps the division below from a zero divisor.
    if (!pPool || pPool->GetPowerMax() == pPool->GetPowerAvail())
        return 0;
    // Single precision, halves rounded up.
    const float fUsed = float(pPool->GetPowerMax() - pPool->GetPowerAvail());
    // Works out to the contribution, capped at what is used. With a maximum of 100 and 40
    // available, 60 are used: a contribution of 30 gives a share of 0.5 and a result of 30; one of
    // 90 gives 1.5, is cut to 1 and returns 60.
    float fShare = float(nContribution) / fUsed;
    if (fShare > 1.0f)
        fShare = 1.0f;
    const float f = fUsed * fShare;
    BASE_ASSERT_TEXT(!std::isnan(double(f)), "!_isnan((double)x)");
    return int(std::floor(f + 0.5f));
}

int CPipeNetwork::GetLeechedPower(const IGamePlayer* pPlayer) const
{
    const CPowerSystem* pPool = pPlayer ? GetTeamPowerSystem(pPlayer->GetTeam()) : nullptr;
    if (!pPool)
        return 0;
    int n = 0;
    const CPowerConsumerHeap& aPowered = pPool->GetPoweredConsumers();
    for (int i = 0; i < aPowered.Count(); ++i)
    {
        // The cast relies on the pool's consumers being buildings, as AddToTeamPool adds them. Two
        // powered buildings of the player that need 10 and 15 give 25.
        auto* pBuilding = static_cast<CBuilding*>(aPowered[i]);
        if (pBuilding->GetGamePlayer() == pPlayer)
            n += pBuilding->GetPowerRequirement();
    }
    return n;
}

} // namespace Game
