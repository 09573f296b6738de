/*
 * Places pipes on tiles, ties them into networks and takes them out again. Creation hands back a
 * pipe already on the tile or builds a neutral one, which gathers the pipes next to it, at a warp
 * gate's partner and at a tunnel's far end, merges their networks and wakes waiting site plans.
 * Joining also schedules an event, and plans and yards close by are served when it arrives, not
 * during creation. Removal tells plans and yards first, leaves the tile, and lets the network
 * split last.
 */
#include "Game/Economy/Pipe.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Peon.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/GameHooks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Structures/TunnelGate.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

namespace Game
{

PFN_GET_WARP_GATE_PARTNER_TILE g_pfnGetWarpGatePartnerTile = nullptr;
PFN_GET_WARP_GATE_PARTNER_TILE_FOR g_pfnGetWarpGatePartnerTileFor = nullptr;
PFN_GET_WARP_GATE_LINKS g_pfnGetWarpGateLinks = nullptr;

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nPipeJoinedEvent = 5;
constexpr int c_cMaxNeighbours = 9;

CPipe* PipeOn(CGameTile* pTile)
{
    return pTile ? static_cast<CPipe*>(pTile->FindObjectWithCast(47, false)) : nullptr;
}

CPipe* PipeOnIndex(STileIndex ti)
{
    return ti.IsOnMap() ? PipeOn(ti.GetGameTile()) : nullptr;
}

// The pipe at the far end of a linked tunnel gate standing on the tile, or null.
CPipe* PipeAtTunnelEnd(CGameTile* pTile)
{
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    // The first linked gate that names another gate settles the answer, even when no pipe stands
    // at its far end. The tile itself must not be null.
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (IGameTunnelGate* pGate = pObj->CastToGameTunnelGate(); pGate && pGate->IsLinked())
            if (IGameTunnelGate* pOther = pGate->GetLinkedTunnelGate())
                return PipeOnIndex(pOther->GetTileIndex());
    return nullptr;
}

Base::CString DescribeTilePos(const CMapObj* pObj)
{
    if (!pObj->IsOnMap())
        return Base::CString(u"off map");
    const STilePos tpos = pObj->GetTilePos();
    return Base::CString(20, u"(%d, %d)", tpos.x, tpos.y);
}

// The objects that fAs finds on the tiles of the square of the given radius around the tile,
// in row order, each once.
template <class T, class FnAs>
void CollectAround(const STilePos& tpos, int nRadius, FnAs fAs, Base::TList<T>& aFound)
{
    // A radius of n covers (2n + 1) squared tiles: 0 gives just the tile itself, 1 gives 9 and 4
    // gives 81. Tiles beyond the map's edge are skipped.
    for (int dy = -nRadius; dy <= nRadius; ++dy)
        for (int dx = -nRadius; dx <= nRadius; ++dx)
        {
            const STilePos t(tpos.x + dx, tpos.y + dy);
            if (!t.IsOnMap())
                continue;
            Base::TLinkedList<CMapObj>::Itr it(t.GetGameTile()->GetObjs());
            for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                if (T* p = fAs(pObj))
                    aFound.AddUnique(p);
        }
}

// The same on the 3 x 3 tiles around the pipe, then on the partner tiles of warp gates there:
// what stands beside a gate's partner is as near as what stands beside the gate.
template <class T, class FnAs>
void CollectNear(const STilePos& tpos, FnAs fAs, Base::TList<T>& aFound)
{
    CollectAround(tpos, 1, fAs, aFound);
    if (!g_pfnGetWarpGatePartnerTile)
        return;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (const STilePos t(tpos.x + dx, tpos.y + dy); t.IsOnMap())
                if (const STileIndex ti = g_pfnGetWarpGatePartnerTile(STileIndex(t)); ti.IsOnMap())
                    CollectAround(STilePos(ti), 0, fAs, aFound);
}

CSitePlan* AsSitePlan(CMapObj* pObj)
{
    return pObj->CastToSitePlan();
}

CConstructionYard* AsYard(CMapObj* pObj)
{
    return pObj->GetConstructionYard();
}

bool HasPipeAround(const STilePos& tpos)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (const STilePos t(tpos.x + dx, tpos.y + dy); t.IsOnMap() && PipeOn(t.GetGameTile()))
                return true;
    return false;
}

// Every plan and yard that may hold the pipe lets it go: plans and yards take pipes beside them
// or beside a warp gate's partner.
void TellPlansAndYardsPipeGoes(const CPipe* pPipe)
{
    if (!pPipe->IsOnMap())
        return;
    // The plans are gathered in full before the first is told, so a call that changes what stands
    // on the tiles can't disturb the walk over them.
    Base::TList<CSitePlan> aPlans;
    CollectNear(pPipe->GetTilePos(), AsSitePlan, aPlans);
    for (int i = 0; i < aPlans.Count(); ++i)
        aPlans[i]->OnPipeGoing(pPipe);
    Base::TList<CConstructionYard> aYards;
    CollectNear(pPipe->GetTilePos(), AsYard, aYards);
    for (int i = 0; i < aYards.Count(); ++i)
        aYards[i]->OnPipeGoing(pPipe);
}

} // namespace

CPipe* CPipe::CreateAt(CGameTile* pTile, CMapObj*)
{
    if (!pTile)
        return nullptr;
    // Asking again for the same tile returns the pipe that is there, with its network untouched.
    if (CPipe* pPipe = PipeOn(pTile))
        return pPipe;
    return CreateFromRecord(SCreateParams(MO_PIPE, pTile->GetTileIndex(), g_pNeutralPlayer));
}

CPipe* CPipe::CreateFromRecord(const SCreateParams& params)
{
    auto* pPipe = new CPipe();
    // The caller's record stays as it is; the copy forces the type and the neutral owner whatever
    // the record says.
    SCreateParams own = params;
    own.type = MO_PIPE;
    own.pPlayer = g_pNeutralPlayer;
    pPipe->InitStructure(own);
    pPipe->OnFinishMapObjInit(SFinishInitParams{&own, false});
    // Joining needs a tile position and a valid identifier, so it comes after the initialisation.
    // A pipe made off the map keeps a null network, which the asset network queries below answer
    // with false.
    if (pPipe->IsOnMap())
        pPipe->JoinNeighbours();
    return pPipe;
}

CPipe* CPipe::CreateAtForPlayer(STileIndex ti)
{
    return ti.IsOnMap() ? CreateAt(ti.GetGameTile(), nullptr) : nullptr;
}

IGamePipeNetwork* CPipe::GetGamePipeNetwork() const
{
    return m_pNetwork;
}

bool CPipe::HasAssetNetworkWithStorage(const IGamePlayer* pPlayer) const
{
    return m_pNetwork && m_pNetwork->HasAssetNetwork(pPlayer, true, false);
}

bool CPipe::HasAssetNetworkWithPower(const IGamePlayer* pPlayer) const
{
    return m_pNetwork && m_pNetwork->HasAssetNetwork(pPlayer, false, true);
}

bool CPipe::IsTeamPoweredHere(const IGameTeam* pTeam) const
{
    if (!pTeam || !m_pNetwork)
        return false;
    const Base::TList<IGamePlayer>& aPlayers = pTeam->GetPlayers();
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (m_pNetwork->HasAssetNetwork(aPlayers[i], false, true))
            return true;
    return false;
}

void CPipe::JoinNeighbours()
{
    const STilePos tpos = GetTilePos();
    Base::TList<CPipe> aPipes;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const STilePos tposNext(tpos.x + dx, tpos.y + dy);
            CPipe* pNext = tposNext.IsOnMap() ? PipeOn(tposNext.GetGameTile()) : nullptr;
            if (pNext && pNext != this)
                aPipes.Add(pNext);
        }
    // The partner or the tunnel's far end may itself be one of the eight neighbours, hence
    // AddUnique here, while the tiles around can't repeat.
    if (g_pfnGetWarpGatePartnerTile)
        if (CPipe* pPartner = PipeOnIndex(g_pfnGetWarpGatePartnerTile(GetTileIndex())); pPartner && pPartner != this)
            aPipes.AddUnique(pPartner);
    if (CPipe* pFar = PipeAtTunnelEnd(GetTile()); pFar && pFar != this)
        aPipes.AddUnique(pFar);
    BASE_ASSERT_TEXT(aPipes.Count() <= c_cMaxNeighbours, "aPipes.Count() <= 9");

    // The first network found in row order survives. With neighbours in networks A, B and B, A is
    // kept, merging B moves both its pipes to A, and the third neighbour then reads as A and is
    // skipped as seen.
    CPipeNetwork* pKept = nullptr;
    Base::TList<CPipeNetwork> aSeen;
    for (int i = 0; i < aPipes.Count(); ++i)
    {
        CPipeNetwork* pNetwork = aPipes[i]->IsDestroyed() ? nullptr : aPipes[i]->m_pNetwork;
        if (!pNetwork || aSeen.Contains(pNetwork))
            continue;
        aSeen.Add(pNetwork);
        if (!pKept)
            pKept = pNetwork;
        else
            pKept->MergeNetwork(pNetwork);
    }
    JoinPipeNetwork(pKept ? pKept : CPipeNetwork::Create());
    BASE_TRACE(c_nChannel, 3, u"CPipeImpl(): tpos=%s\n", DescribeTilePos(this).c_str());
    WakeSitePlansNear(tpos);
}

void CPipe::WakeSitePlansNear(const STilePos& tpos)
{
    // Pipe and road plans are built by themselves, not connected. A plan starts from a pipe
    // beside it; one with none there yet goes on waiting rather than refusing.
    Base::TList<CSitePlan> aPlans;
    CollectAround(tpos, 4, AsSitePlan, aPlans);
    for (int i = 0; i < aPlans.Count(); ++i)
    {
        // A plan up to four tiles off need not have a pipe beside it, so the search is repeated
        // from its own tile. An earlier TryConvert may have ended a plan, so each is tested
        // afresh.
        CSitePlan* pPlan = aPlans[i];
        if (pPlan->IsDestroyed() || pPlan->IsOfType(MO_PIPE) || pPlan->IsOfType(MO_ROAD) ||
            !pPlan->IsWaitingForConnection() || !HasPipeAround(pPlan->GetTilePos()))
            continue;
        IPeon* pPeon = pPlan->GetPeon();
        pPlan->TryConvert(nullptr, pPeon ? pPeon->GetUnit() : nullptr);
    }
}

void CPipe::JoinPipeNetwork(CPipeNetwork* pNetwork)
{
    // The network is set before the event is scheduled, since OnJoined asks it for storage. The
    // event finds the pipe by identifier, so that must already be valid.
    m_pNetwork = pNetwork;
    BASE_ASSERT_TEXT(GetId() != 0 && GetId() != -1, "INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id");
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nPipeJoinedEvent, 0);
}

void CPipe::OnGameEvent(int nCode)
{
    if (nCode != c_nPipeJoinedEvent)
    {
        CStructure::OnGameEvent(nCode);
        return;
    }
    OnJoined();
}

void CPipe::OnJoined()
{
    // Copied up front, because converting a plan may take this pipe out of the game before the
    // yards are looked up.
    const STilePos tpos = GetTilePos();
    Base::TList<CSitePlan> aPlans;
    CollectNear(tpos, AsSitePlan, aPlans);
    for (int i = 0; i < aPlans.Count(); ++i)
    {
        CSitePlan* pPlan = aPlans[i];
        if (IsFlaggedForDeletion() || pPlan->IsDestroyed())
            continue;
        if (pPlan->GetTile() != GetTile() && !pPlan->IsOfType(MO_PIPE))
            continue;
        if (HasAssetNetworkWithStorage(pPlan->GetGamePlayer()))
            pPlan->TryConvert(this, nullptr);
    }
    Base::TList<CConstructionYard> aYards;
    // Yards are sought on the 3 x 3 tiles alone, without the warp gate partners that the plans
    // above get. A yard may use up the pipe, so the loop stops once it is flagged for deletion.
    CollectAround(tpos, 1, AsYard, aYards);
    for (int i = 0; i < aYards.Count() && !IsFlaggedForDeletion(); ++i)
        if (aYards[i]->IsWaitingForPipe())
            aYards[i]->OnPipeConnected(this);
}

void CPipe::SetTile(CGameTile* pTile)
{
    if (pTile == GetTile())
        return;
    // The flag is cleared before the base class moves the pipe, while GetTile still gives the old
    // tile. The networks' flood enters a tile by this flag, so a stale one would mislead a split.
    // A null tile just leaves the old one cleared.
    if (CGameTile* pOld = GetTile())
        pOld->ClearTileFlag(TF_PIPE);
    CStructure::SetTile(pTile);
    if (pTile)
        pTile->SetTileFlag(TF_PIPE);
}

void CPipe::RemovePipe(bool bLeaveResources)
{
    if (IsFlaggedForDeletion())
        return;
    // Flagged first, so a call that comes back here from the steps below returns at once. Position
    // and network are read while the pipe still stands; the network is told last, because it
    // searches the tiles around and expects this one to be empty.
    FlagForDeletion();
    const STilePos tpos = GetTilePos();
    const bool bWasOnMap = IsOnMap();
    TellPlansAndYardsPipeGoes(this);
    CPipeNetwork* pNetwork = m_pNetwork;
    RemoveStructure(bLeaveResources);
    OnDestroy();
    if (bWasOnMap && pNetwork)
        pNetwork->OnPipeRemoved(tpos.x, tpos.y);
}

void CPipe::Destroy()
{
    RemovePipe(true);
}

Base::CString CPipe::GetDescription() const
{
    return DescriptionText(*this);
}

void CPipe::AppendDescription(Base::CTextBuffer& text) const
{
    Base::CTextBuffer::CLimit piece(text, 40);
    text.AppendLiteral(u"Pipe at ");
    Base::CTextBuffer::CLimit tile(text, 20);
    AppendTileDescription(text, this);
}

} // namespace Game
