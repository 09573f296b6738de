/*
 * Carries a building through its life on the map. Placement claims its tiles, the pipes on them, a
 * research site and an asset network, and leaving gives them back. OnTurnOnPower and
 * OnTurnOffPower pass power changes on to the player and the sink, except between BeginTransfer
 * and EndTransfer, where just the net change is reported. m_ticksWhenEMPBlackoutOver is shared by
 * the EMP and destruction code: 0 when no blackout runs, the tick at which a running one ends, and
 * -1 once the building is destroyed.
 */
#include "Game/Structures/Building.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cmath>
#include <cstdint>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
// The simple-event kinds of buildings: the EMP end by identifier, the power and network notices.
constexpr int c_nEMPOverEvent = 13;
constexpr int c_nPowerChangedEvent = 20;
constexpr int c_nNetworkChangedEvent = 21;
// Lower bound of the divisor that shrinks the extra time of overlapping EMPs.
constexpr int c_ticksMinEMPBase = 1500;

// Null both for an object without a player and for a player that is not a CPlayer, so callers test
// the result.
CPlayer* PlayerOfObj(const CMapObj* pObj)
{
    IGamePlayer* pPlayer = const_cast<CMapObj*>(pObj)->GetGamePlayer();
    return pPlayer ? pPlayer->CastToPlayer() : nullptr;
}

CGameTile* TileAt(const STilePos& tpos)
{
    return tpos.IsOnMap() ? tpos.GetGameTile() : nullptr;
}

CPipe* PipeOn(CGameTile* pTile)
{
    return pTile ? static_cast<CPipe*>(pTile->FindObjectWithCast(47, false)) : nullptr;
}

// Game types 2, 3 and 5 give each player one single asset network.
bool HasSingleAssetNetwork()
{
    const int nType = CGame::GameSettings()->core.nGameType;
    return nType == 2 || nType == 3 || nType == 5;
}

// Carries the building through the untyped data pointer of the map's tile search.
struct SSiteQuery
{
    const CBuilding* pBuilding;
};

// Tile test for FindResearchSite: it accepts a tile holding a site bound to this very building,
// not just any site.
bool IsSiteBoundTo(CGameTile* pTile, void* pData)
{
    const auto* pQuery = static_cast<const SSiteQuery*>(pData);
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (CResearchSite* pSite = pObj->CastToResearchSite(); pSite && pSite->IsBoundTo(pQuery->pBuilding))
            return true;
    return false;
}

void OnEMPOver(void* pTarget, int)
{
    static_cast<CBuilding*>(pTarget)->OnEMPBlackoutOver();
}

// Goes through CGameObj first, so a target that is no building gives null instead of a wrong cast.
CBuilding* BuildingOf(void* pTarget)
{
    return pTarget ? static_cast<CGameObj*>(pTarget)->CastToBuilding() : nullptr;
}

void OnPowerChanged(void* pTarget, int)
{
    // Power may have returned between scheduling and now, so the state is tested again and a
    // powered building stays silent.
    CBuilding* pBuilding = BuildingOf(pTarget);
    if (pBuilding && !pBuilding->IsPowered())
        pBuilding->NotifySinkStillUnpowered();
}

void OnNetworkChanged(void* pTarget, int)
{
    if (CBuilding* pBuilding = BuildingOf(pTarget))
        pBuilding->NotifySinkNetworkChanged();
}

} // namespace

CBuilding* CBuilding::Create(const SCreateParams& params)
{
    // A type that is no building yields null, before anything is allocated.
    if (!IsBuildingType(params.type))
        return nullptr;
    auto* pBuilding = new CBuilding();
    pBuilding->InitBuilding(params);
    return pBuilding;
}

void CBuilding::InstallEventHandlers()
{
    g_apfnSimpleEventHandlers[c_nEMPOverEvent] = &OnEMPOver;
    g_apfnSimpleEventHandlers[c_nPowerChangedEvent] = &OnPowerChanged;
    g_apfnSimpleEventHandlers[c_nNetworkChangedEvent] = &OnNetworkChanged;
}

void CBuilding::InitBuilding(const SCreateParams& params)
{
    m_bTransferring = m_bPoweredBeforeTransfer = false;
    InitStructure(params);
    m_ticksWhenEMPBlackoutOver = 0;
    OnFinishMapObjInit(SFinishInitParams{&params, false});
}

void CBuilding::OnIdAssigned()
{
    CStructure::OnIdAssigned();
    // The owner lists the building from the moment it has its number; OnDestroyBuilding takes it
    // off the list.
    if (CPlayer* pPlayer = PlayerOfObj(this))
        pPlayer->AddBuilding(this);
}

void CBuilding::Activate()
{
    if (g_psinkAi)
        g_psinkAi->OnBuildingCreated(this);
    CAttackee::Activate();
}

// ---- placement ----

void CBuilding::SetTile(CGameTile* pTile)
{
    CGameTile* pOld = GetTile();
    if (pTile == pOld)
        return;
    // A building that moves lets go of its old tiles first, so no pipe stays shielded and no
    // network keeps it twice.
    if (pOld)
        LeaveTile();
    if (pTile)
        PlaceOnTile(pTile);
    // The base takes the new tile only after LeaveTile and PlaceOnTile have run: LeaveTile works
    // out the tiles to free from GetTileIndex, which must still name the old one.
    CStructure::SetTile(pTile);
    if (pTile)
        ReplotOverOwnHeight(pTile);
    OnTileChanged(pOld);
}

void CBuilding::ReplotOverOwnHeight(CGameTile* pTile)
{
    // The map object plots a viewer as it arrives, before its own height stands on the tile, but
    // takes the sight off with that height in place: plotted again over the raised tile, placing
    // and removing trace the same rays.
    if (GetVisionTile() != pTile->GetTileIndex())
        return;
    // The altitude bonus is left out of the amount by which the tile is lowered and raised again.
    const float fRaised = GetSightBlockHeight() - GetAltitudeBonus();
    pTile->AdjustTileAltitude(fRaised, false, true);
    // Removed while the tile is lowered, to match the height at which this sight was plotted.
    RemoveVision(false);
    pTile->AdjustTileAltitude(fRaised, true, true);
    PlaceVision();
}

void CBuilding::PlaceOnTile(CGameTile* pTile)
{
    CResearchSite* pSite = nullptr;
    CPipe* pLastPipe = nullptr;
    const Base::TStack<SExtensionLayout>& aLayout = GetExtensionLayout();
    const STilePos tpos = pTile->GetTilePos();
    // Index -1 stands for the building's own tile and the rest for its extensions, so a layout of
    // two entries gives three passes. Extension tiles off the map are skipped.
    for (int i = -1; i < aLayout.Count(); ++i)
    {
        CGameTile* pCovered = i < 0 ? pTile : TileAt(STilePos(tpos.x + aLayout[i].dx, tpos.y + aLayout[i].dy));
        if (!pCovered)
            continue;
        // The first site found wins, and the own tile is looked at before the extensions.
        if (!pSite)
            pSite = static_cast<CResearchSite*>(pCovered->FindObjectWithCast(50, false));
        CPipe* pPipe = CPipe::CreateAt(pCovered, this);
        // A pipe under a building cannot be targeted until LeaveTile makes it targetable again.
        pPipe->SetTargetable(false, false);
        pLastPipe = pPipe;
    }

    CAssetNetwork* pNetwork = nullptr;
    CPlayer* pOwner = PlayerOfObj(this);
    // With a single network per player, a building joins that one even when its pipes are not
    // connected to the others; in other game types the network comes from the pipes under it.
    if (HasSingleAssetNetwork() && pOwner && !pOwner->GetAssetNetworks().IsEmpty())
        pNetwork = pOwner->GetAssetNetworks()[0];
    // The owner's first building makes its single network.
    if (!pNetwork && pLastPipe && pLastPipe->GetPipeNetwork())
        pNetwork = pLastPipe->GetPipeNetwork()->GetOrCreateAssetNetwork(GetGamePlayer());
    BASE_ASSERT_TEXT(pNetwork, "pAssetNetwork");

    OnSetTile(pTile, pNetwork, pSite);
    m_pAssetNetwork = pNetwork;
    if (pNetwork)
        pNetwork->AddBuilding(this);

    if (!pSite)
    {
        // No site lies under the building: a type that needs none is finished here, and for any
        // other a neutral one is created on its main tile.
        const MO_TYPE typeSite = GetResearchSiteNeeded(GetType());
        if (typeSite == MO_UNKNOWN)
        {
            m_tiResearchSite = STileIndex();
            return;
        }
        CMapObj* pObj = CreateSiteMapObj(typeSite, SCreateParams(typeSite, pTile->GetTileIndex(), g_pNeutralPlayer));
        pSite = pObj ? pObj->CastToResearchSite() : nullptr;
        // A site made under a building is known to every team.
        if (pSite)
            pSite->DetectAll();
    }
    BindSiteFound(pSite);
}

void CBuilding::BindSiteFound(CResearchSite* pSite)
{
    // A site that is not free is left alone, and the building then remembers no site.
    if (pSite && pSite->IsFree())
    {
        m_tiResearchSite = pSite->GetTileIndex();
        pSite->BindTo(this);
    }
    else
        m_tiResearchSite = STileIndex();
}

void CBuilding::LeaveTile()
{
    OnSetTile(nullptr, nullptr, nullptr);
    BASE_ASSERT_TEXT(m_bTransferring == false, "m_bTransferring == false");
    // The site is looked up through m_tiResearchSite, so it has to be unbound before that index is
    // cleared.
    if (CResearchSite* pSite = FindResearchSite())
        pSite->Unbind(this);
    m_tiResearchSite = STileIndex();
    if (m_pAssetNetwork)
    {
        // OnTurnOffPower takes the building's type out of the network's count through
        // m_pAssetNetwork, so the pointer is cleared only after power is withdrawn.
        m_pAssetNetwork->SetBuildingPowered(this, false);
        m_pAssetNetwork->RemoveBuilding(this);
        m_pAssetNetwork = nullptr;
    }
    Base::TStack<STileIndex> aTiles;
    // GetExtensionTilesAround leaves out the centre tile, so it is added here.
    aTiles.Add(GetTileIndex());
    GetExtensionTilesAround(GetTileIndex(), aTiles);
    for (int i = 0; i < aTiles.Count(); ++i)
        if (CPipe* pPipe = PipeOn(aTiles[i].IsOnMap() ? aTiles[i].GetGameTile() : nullptr))
            pPipe->SetTargetable(true, true);
}

// Appends to aTiles without clearing it. Extensions beyond the map edge are dropped, and an index
// off the map adds nothing.
void CBuilding::GetExtensionTilesAround(STileIndex ti, Base::TStack<STileIndex>& aTiles) const
{
    if (!ti.IsOnMap())
        return;
    const STilePos tpos(ti);
    const Base::TStack<SExtensionLayout>& aLayout = GetExtensionLayout();
    for (int i = 0; i < aLayout.Count(); ++i)
    {
        const STilePos tposExt(tpos.x + aLayout[i].dx, tpos.y + aLayout[i].dy);
        if (tposExt.IsOnMap())
            aTiles.Add(STileIndex(tposExt));
    }
}

CResearchSite* CBuilding::FindResearchSite() const
{
    if (!m_tiResearchSite.IsOnMap() || !g_pMap)
        return nullptr;
    SSiteQuery query{this};
    // The remembered tile is only where the search starts; the binding decides which site is
    // returned, so a neighbour's site is not mistaken for this one.
    CGameTile* pTile = g_pMap->FindNearestTile(&IsSiteBoundTo, &query, m_tiResearchSite, 5);
    if (!pTile)
        return nullptr;
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (CResearchSite* pSite = pObj->CastToResearchSite(); pSite && pSite->IsBoundTo(this))
            return pSite;
    return nullptr;
}

// ---- networks ----

void CBuilding::BeginTransfer()
{
    // Taken before the network changes, for EndTransfer to compare with.
    m_bPoweredBeforeTransfer = IsPowered();
    BASE_ASSERT_TEXT(m_bTransferring == false, "m_bTransferring == false");
    m_bTransferring = true;
}

void CBuilding::SetAssetNetwork(CAssetNetwork* pNetwork)
{
    // Leaves the old network before joining the new one, so that no two networks list the
    // building. Null leaves it without a network.
    if (m_pAssetNetwork)
        m_pAssetNetwork->RemoveBuilding(this);
    m_pAssetNetwork = pNetwork;
    if (pNetwork)
        pNetwork->AddBuilding(this);
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleBuildingUpdateB(this);
}

void CBuilding::EndTransfer()
{
    // Only the difference counts: a building that loses power with its old network and regains it
    // from the new one reports nothing, while one that ends up dark reports a single loss.
    m_bTransferring = false;
    const bool bPowered = IsPowered();
    if (!m_bPoweredBeforeTransfer && bPowered)
        OnPowerRestored();
    else if (m_bPoweredBeforeTransfer && !bPowered)
        OnPowerLost();
}

void CBuilding::NotifySinkStillUnpowered()
{
    if (IGameBuildingSink* pSink = m_pSink.Get())
        pSink->OnStillUnpowered(this);
}

void CBuilding::NotifySinkNetworkChanged()
{
    if (IGameBuildingSink* pSink = m_pSink.Get())
        pSink->OnAssetNetworkChanged(this);
}

bool CBuilding::SpendFromAssetNetwork(const SResources& cost)
{
    // Without a network nothing can be paid, so the answer is false.
    return m_pAssetNetwork && m_pAssetNetwork->SpendResources(cost);
}

void CBuilding::AddToAssetNetwork(const SResources& res)
{
    if (m_pAssetNetwork)
        m_pAssetNetwork->AddResources(res);
}

// ---- power ----

Base::CString CBuilding::GetPowerConsumerName() const
{
    return Base::CString(100, u"%s at %s", GetName(false).c_str(), DescribeTile(this).c_str());
}

int CBuilding::GetPowerRequirement() const
{
    const SStructureBalance* pBalance = GetBalance();
    return pBalance ? pBalance->m_aPowerRequirement : 0;
}

int CBuilding::GetPowerPriority() const
{
    const SStructureBalance* pBalance = GetBalance();
    return pBalance ? pBalance->nPowerPriority : 0;
}

void CBuilding::OnTurnOnPower()
{
    BASE_TRACE(c_nChannel, 1, u"OnTurnOnPower() : %s %s %d\n", GetPowerConsumerName().c_str(),
               GetPowerSystem() ? GetPowerSystem()->GetName().c_str() : u"", int(m_bTransferring));
    // The network's count is kept up during a transfer too; only the reports to player and sink
    // wait for EndTransfer.
    if (m_pAssetNetwork)
        m_pAssetNetwork->AddPoweredBuildingOfType(GetType());
    if (!m_bTransferring)
        OnPowerRestored();
}

void CBuilding::OnTurnOffPower()
{
    BASE_TRACE(c_nChannel, 1, u"OnTurnOffPower() : %s %s %d\n", GetPowerConsumerName().c_str(),
               GetPowerSystem() ? GetPowerSystem()->GetName().c_str() : u"", int(m_bTransferring));
    // Mirrors OnTurnOnPower, so each network's count of powered buildings stays balanced while the
    // building changes over.
    if (m_pAssetNetwork)
        m_pAssetNetwork->RemovePoweredBuildingOfType(GetType());
    if (!m_bTransferring)
        OnPowerLost();
}

void CBuilding::OnPowerRestored()
{
    // Power must not return during a blackout, which is why OnEMPBlackoutOver clears the tick
    // before it switches power on.
    BASE_ASSERT_TEXT(m_ticksWhenEMPBlackoutOver == 0, "m_ticksWhenEMPBlackoutOver == 0");
    if (CPlayer* pPlayer = PlayerOfObj(this))
        pPlayer->AddPoweredBuilding(this);
    OnPowerOn();
}

void CBuilding::OnPowerLost()
{
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleBuildingUpdateA(this);
    // The player's list is updated before OnPowerOff tells the sink, so the sink finds the
    // building already gone from it.
    if (CPlayer* pPlayer = PlayerOfObj(this))
        pPlayer->RemovePoweredBuilding(this);
    OnPowerOff();
}

void CBuilding::OnPowerOn()
{
    if (IGameBuildingSink* pSink = m_pSink.Get())
        pSink->OnBuildingPowerOn(this);
}

void CBuilding::OnPowerOff()
{
    if (IGameBuildingSink* pSink = m_pSink.Get())
        pSink->OnBuildingPowerOff(this);
}

// ---- EMP ----

void CBuilding::OnEMPBeginsToInfluenceMe(int ticks)
{
    // A destroyed building takes no further EMP, and its -1 must not be overwritten.
    if (m_ticksWhenEMPBlackoutOver == -1)
        return;
    BASE_ASSERT_TEXT(ticks >= 0 && ticks <= 1000000, "ticks >= 0 && ticks <= 1000000");
    // The range is enforced as well as asserted, which keeps the sums below within an int.
    ticks = ticks < 0 ? 0 : (ticks > 1000000 ? 1000000 : ticks);
    const int now = ITimeLine::s_ticksNow;
    const bool bWasRunning = m_ticksWhenEMPBlackoutOver != 0;
    int tickEnd = now + ticks;
    if (bWasRunning)
    {
        int ticksAlreadyBlackedOut = m_ticksWhenEMPBlackoutOver - now;
        BASE_ASSERT_TEXT(ticksAlreadyBlackedOut >= 0, "ticksAlreadyBlackedOut >= 0");
        if (ticksAlreadyBlackedOut < 0)
            ticksAlreadyBlackedOut = 0;
        // A second EMP adds less than its full length. With 600 ticks left and 600 new ones, c is
        // 1800 and the extra is 1200 * 600 / 1800 = 400, so 1000 remain instead of 1200. With 300
        // and 300, c is raised from 900 to 1500 and the extra is 1200 * 300 / 1500 = 240. The
        // lower bound also rules out a division by zero.
        int c = ticksAlreadyBlackedOut + 2 * ticks;
        if (c <= c_ticksMinEMPBase)
            c = c_ticksMinEMPBase;
        // Up to about 2 x 10^12: formed in 64 bits, divided in single precision.
        const int64_t nProduct = int64_t(c - ticksAlreadyBlackedOut) * int64_t(ticks);
        const float fExtra = float(nProduct) / float(c);
        // Rounds to the nearest whole tick.
        const int ticksExtra = int(std::floor(fExtra + 0.5f));
        tickEnd = now + ticksAlreadyBlackedOut + ticksExtra;
    }
    m_ticksWhenEMPBlackoutOver = tickEnd;
    BASE_TRACE(c_nChannel, 1, u"OnEMPBeginsToInfluenceMe(): m_ticksWhenEMPBlackoutOver=%d\n",
               m_ticksWhenEMPBlackoutOver);
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleKind(c_nEMPOverEvent, GetId(), tickEnd - now);
    // Only the first EMP cuts the power; a later one merely prolongs a blackout already in force.
    if (!bWasRunning && m_pAssetNetwork)
        m_pAssetNetwork->SetBuildingPowered(this, false);
}

void CBuilding::OnEMPBlackoutOver()
{
    // Every hit schedules its own end event, so a prolonged blackout still receives the earlier
    // one. If the end moved from tick 1600 to 2000, the event at 1600 does nothing and the one at
    // 2000 restores power. A destroyed building, at -1, is skipped the same way.
    if (m_ticksWhenEMPBlackoutOver != ITimeLine::s_ticksNow)
        return;
    m_ticksWhenEMPBlackoutOver = 0;
    if (m_pAssetNetwork)
        m_pAssetNetwork->SetBuildingPowered(this, true);
}

// ---- texts and scores ----

void CBuilding::GetPowerStatusLine(SMouseOverLine& line) const
{
    if (IsPowered())
        return;
    // Tests for above 0 rather than for not 0, because -1 marks a destroyed building and not a
    // blackout.
    if (m_ticksWhenEMPBlackoutOver > 0)
        line.strText = Base::CString(u"An EMP Grenade has temporarily disabled this building's power.");
    else
    {
        line.strText = Base::CString(u"This building is not getting power.");
        const IGamePlayer* pOwner = const_cast<CBuilding*>(this)->GetGamePlayer();
        const int race = pOwner ? pOwner->GetRace() : -1;
        // Only races 0 and 1 get the hint naming their power source; others, or a building without
        // an owner, get the plain sentence.
        if (race == 0 || race == 1)
        {
            const MO_TYPE typePower = race == 0 ? MO_WINDMILL : MO_POWER_PLANT;
            line.strText += Base::CString(100, u"\n%s make power.", GetMapObjName(typePower, true).c_str());
        }
    }
    line.strLabel = Base::CString(u"Needs Power");
    line.bWarning = true;
}

float CBuilding::GetCostScore() const
{
    const SStructureBalance* pBalance = GetBalance();
    if (!pBalance)
        return 0.0f;
    BASE_ASSERT_TEXT(pBalance->nPeople == 0, "g_balance.GetCostPeople(GetType()) == 0");
    // A type that needs a site counts as 20 dearer: a cost of 80 grunk gives (80 + 20) / 20 = 5,
    // and without a site 4.
    const int nSite = GetResearchSiteNeeded(GetType()) != MO_UNKNOWN ? 20 : 0;
    return float(pBalance->nGrunkCost + nSite) / 20.0f;
}

bool CBuilding::HasLostMostHitPoints() const
{
    const SStructureBalance* pBalance = GetBalance();
    if (!pBalance || IsIndestructible())
        return false;
    // A building with 1000 hit points qualifies once it has lost 800.
    return GetLostHitPoints() >= 0.8f * pBalance->fHitPoints;
}

// ---- viewer ----

void CBuilding::OnVisionPlaced()
{
    const IGameTeam* pTeam = GetGameTeam();
    if (!pTeam)
        return;
    Base::TStack<STileIndex> aTiles;
    GetExtensionTilesAround(GetTileIndex(), aTiles);
    // Each extension tile sees on its own, from the same eye height; ReleasesVision must undo
    // exactly these.
    for (int i = 0; i < aTiles.Count(); ++i)
        AddVisionAt(pTeam, GetEyeHeight(), aTiles[i]);
}

bool CBuilding::ReleasesVision(bool bLeaveGhost, STileIndex ti)
{
    const IGameTeam* pTeam = GetGameTeam();
    if (!pTeam)
        return true;
    Base::TStack<STileIndex> aTiles;
    GetExtensionTilesAround(ti, aTiles);
    // Where a ghost is wanted and created, the sight on that tile is left standing for it;
    // everywhere else it is removed at once.
    for (int i = 0; i < aTiles.Count(); ++i)
        if (!bLeaveGhost || !CreateLOSGhost(false, 200, aTiles[i], GetEyeHeight(), pTeam))
            RemoveVisionAt(pTeam, GetEyeHeight(), aTiles[i]);
    return true;
}

// ---- destruction ----

void CBuilding::OnDestroyBuilding()
{
    // The -1 set at the end makes a second call do nothing.
    if (m_ticksWhenEMPBlackoutOver == -1)
        return;
    if (m_tiResearchSite.IsOnMap())
        if (CResearchSite* pSite = FindResearchSite())
        {
            const SStructureBalance* pBalance = GetBalance();
            // The balance can doom every site of the type, or only those that are not gas sites;
            // without a balance entry the site survives.
            const bool bDestroySite =
                pBalance && (pBalance->bDestroySite || (pBalance->bDestroySiteNonGas && pSite->GetType() != MO_GAS_SITE));
            if (bDestroySite)
            {
                // Forgotten before the site is destroyed, so FindResearchSite no longer looks for
                // it during that call.
                m_tiResearchSite = STileIndex();
                pSite->Destroy();
            }
        }
    // The sink hears of the destruction while the structure is still in place and the owner still
    // lists it.
    if (IGameBuildingSink* pSink = m_pSink.Get())
        pSink->OnBuildingDestroyed(this);
    RemoveVision(CGame::IsGameStarted());
    // A game being torn down leaves no piles behind.
    RemoveStructure(!CGame::IsGameBeingDestroyed());
    if (CPlayer* pPlayer = PlayerOfObj(this))
        pPlayer->RemoveBuilding(this);
    m_ticksWhenEMPBlackoutOver = -1;
}

void CBuilding::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Flagged before the teardown starts, so a call that comes back here meanwhile returns at the
    // top.
    FlagForDeletion();
    OnDestroyBuilding();
    CMapObj::OnDestroy();
}

} // namespace Game
