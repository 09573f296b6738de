/*
 * Runs a tunnel from the Place Tunnel order to its collapse. The stub stores the exit and a step
 * count, then acts as its own timer: each trigger tries to pay for one step and schedules the
 * next, and losing power removes the schedule but keeps the count. The last step destroys the stub
 * and creates two gates. The second gate links the pair, waits out the opening delay and opens
 * both ends. From then on the gates hold raw pointers to each other, which Destroy clears on both
 * sides before it kills the partner.
 */
#include "Game/Structures/Tunnel.h"

#include "Game/Economy/Pipe.h"
#include "Game/Game.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Movement/Order.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/World/GameTile.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "base/MathUtil.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nCastPipe = 47;

// At least one tick, also when the balance has no entry for the gate, so a step never schedules
// its successor with no delay.
int DigStepTicks()
{
    const SStructureBalance* pBalance = g_balance.FindStructure(MO_TUNNEL_EXIT);
    const int ticks = pBalance ? pBalance->ticksBuildTime : 0;
    return ticks < 1 ? 1 : ticks;
}

// Never below 1, because GetOpeningProgress divides by it.
int TunnelOpeningTicks()
{
    return g_balance.ticksTunnelTime < 1 ? 1 : g_balance.ticksTunnelTime;
}

// Null when the object has no tile or the tile has no pipe, so callers test the result.
CPipe* PipeUnder(const CMapObj* pObj)
{
    CGameTile* pTile = pObj->GetTile();
    return pTile ? static_cast<CPipe*>(pTile->FindObjectWithCast(c_nCastPipe, false)) : nullptr;
}

} // namespace

// ---- the stub ----

CBuilding* CTunnelStubImpl::Create(const SCreateParams& params)
{
    CTunnelStubImpl* p = new CTunnelStubImpl();
    p->InitBuilding(params);
    return p;
}

// Any fraction costs a full step: 3 tiles across and 4 down give exactly 5, while one diagonal
// tile gives 1.41 and so 2 steps.
int CTunnelStubImpl::CountDigSteps(STileIndex tiFrom, STileIndex tiTo)
{
    const STilePos a(tiFrom);
    const STilePos b(tiTo);
    const float dx = float(a.x - b.x);
    const float dy = float(a.y - b.y);
    return Base::CeilToInt(std::sqrt(dx * dx + dy * dy));
}

void CTunnelStubImpl::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    aTypes.Add(COrderType(c_nOrderPlaceTunnel));
}

bool CTunnelStubImpl::IsOrderValid(const IOrder* pOrder) const
{
    return pOrder && int(pOrder->GetOrderType()) == c_nOrderPlaceTunnel;
}

bool CTunnelStubImpl::CanSubmitOrder(COrderType type) const
{
    return int(type) == c_nOrderPlaceTunnel;
}

bool CTunnelStubImpl::IsPlaceTunnelValid(STileIndex ti) const
{
    // Must come before GetGameTile, whose result is dereferenced below.
    if (!ti.IsOnMap())
        return false;
    return IsAvailableForType_(*ti.GetGameTile(), SMapTypeAndPlayer{MO_TUNNEL_EXIT, const_cast<IGamePlayer*>(GetGamePlayer())});
}

void CTunnelStubImpl::SubmitOrder(COrderType type, const SOrderParams& params, bool)
{
    // The tile comes with a round command: one not available for a gate digs nothing.
    if (int(type) != c_nOrderPlaceTunnel || !IsPlaceTunnelValid(params.ti))
        return;
    PlaceTunnel(params.ti);
}

// A new order overwrites the exit and the count, so steps already paid towards an earlier exit are
// lost. The old schedule goes first, so that only one step is ever pending. In an asset network
// the first step runs at once instead of after a delay.
void CTunnelStubImpl::PlaceTunnel(STileIndex ti)
{
    m_tiExit = ti;
    m_cDigStepsLeft = CountDigSteps(GetTileIndex(), ti);
    RemoveFromTimeLine();
    if (IsInAssetNetwork())
        OnTriggered();
}

// A stub without an exit has nothing to dig and stays unscheduled. Otherwise the wait starts anew:
// if power fails 60 ticks into a step of 100, the full 100 run again, but the steps already paid
// still count.
void CTunnelStubImpl::OnPowerOn()
{
    CBuilding::OnPowerOn();
    if (!m_tiExit.IsOnMap() || IsDestroyed())
        return;
    RemoveFromTimeLine();
    AddToTimeLine(DigStepTicks());
}

void CTunnelStubImpl::OnPowerOff()
{
    CBuilding::OnPowerOff();
    RemoveFromTimeLine();
}

void CTunnelStubImpl::OnTriggered()
{
    BASE_ASSERT_TEXT(m_tiExit.IsOnMap(), "m_tiExit != -1");
    if (!m_tiExit.IsOnMap() || IsDestroyed())
        return;
    const SStructureBalance* pBalance = g_balance.FindStructure(MO_TUNNEL_EXIT);
    const SResources cost(pBalance ? pBalance->nGrunkCost : 0, 0, 0);
    // A step counts only when it is paid. If the network cannot pay, the count stays, the stub is
    // marked stalled and the same step is tried again after the usual delay. From 5 steps, five
    // payments bring the count to 0 and the code falls through to the gates.
    if (SpendFromAssetNetwork(cost))
    {
        --m_cDigStepsLeft;
        m_bStalled = 0;
    }
    else
        m_bStalled = 1;
    if (m_cDigStepsLeft > 0)
    {
        AddToTimeLine(DigStepTicks());
        return;
    }
    // Both tiles are copied and a reference to the stub is held, because Destroy runs before the
    // gates are created and the entrance gate takes the stub's own tile.
    const STileIndex tiEntrance = GetTileIndex();
    const STileIndex tiExit = m_tiExit;
    Base::TRef<CGameObj> rSelf = static_cast<CGameObj*>(this);
    Destroy();
    // The entrance is created without a partner and so schedules nothing; creating the exit links
    // both and starts the opening delay.
    CTunnelGateImpl* pEntrance = CTunnelGateImpl::Create(tiEntrance, nullptr);
    CTunnelGateImpl::Create(tiExit, pEntrance);
}

Base::CString CTunnelStubImpl::GetDescription() const
{
    return Base::CString(64, u"Tunnel Stub at %s", DescribeTile(this).c_str());
}

// The stub's own two values precede the building's record, and Load must read them in this order.
// Any negative count is written as -1, which means no dig.
void CTunnelStubImpl::Save(Base::COutStream& out)
{
    m_tiExit.Save(out);
    out.PutCompressedInt(uint32_t(m_cDigStepsLeft < 0 ? -1 : m_cDigStepsLeft));
    CBuilding::Save(out);
}

void CTunnelStubImpl::Load(Base::CInStream& in)
{
    const STileIndex tiExit(in);
    const int cSteps = int(in.GetCompressedInt());
    // Exit and count are taken only together; a read error, an exit off the map or a count below 1
    // leaves the stub without an order.
    if (!in.HasError() && tiExit.IsOnMap() && cSteps > 0)
    {
        m_tiExit = tiExit;
        m_cDigStepsLeft = cSteps;
    }
    CBuilding::Load(in);
    // A stub loaded in mid-dig goes on once it has power.
    if (m_tiExit.IsOnMap() && IsPoweredInNetwork())
        AddToTimeLine(DigStepTicks());
}

void CTunnelStubImpl::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    CBuilding::Destroy();
    RemoveFromTimeLine();
}

// ---- the gates ----

CTunnelGateImpl* CTunnelGateImpl::Create(STileIndex ti, CTunnelGateImpl* pPartner)
{
    CTunnelGateImpl* p = new CTunnelGateImpl();
    const SCreateParams params(MO_TUNNEL_EXIT, ti, g_pNeutralPlayer);
    p->InitStructure(params);
    p->OnFinishMapObjInit({&params, false});
    // Only the gate created with a partner enters the time line; its trigger opens both, so one
    // timer serves the pair.
    if (pPartner)
    {
        p->m_pPartner = pPartner;
        pPartner->m_pPartner = p;
        p->AddToTimeLine(TunnelOpeningTicks());
    }
    return p;
}

// The list holds a unit once at most: a second entry without an exit is asserted and not added
// again. Destroy relies on this list to find the units inside.
void CTunnelGateImpl::OnPassenger(IGameMapObj* pUnit, bool bEntering)
{
    if (bEntering)
    {
        BASE_ASSERT_TEXT(!m_aPassengers.Contains(pUnit), "!m_aTunnelPassengers.Find(pUnit)");
        if (!m_aPassengers.Contains(pUnit))
            m_aPassengers.Add(pUnit);
        BASE_TRACE(c_nChannel, 3, u"%s is entering %s\n", pUnit->GetDescription().c_str(), GetDescription().c_str());
        return;
    }
    BASE_ASSERT_TEXT(m_aPassengers.Contains(pUnit), "m_aTunnelPassengers.Find(pUnit)");
    m_aPassengers.Remove(pUnit);
    BASE_TRACE(c_nChannel, 3, u"%s is exiting %s\n", pUnit->GetDescription().c_str(), GetDescription().c_str());
}

// With a delay of 200 ticks and 50 left this gives 1 - 50/200 = 0.75. A gate that is not scheduled
// answers 1, which includes the entrance before the pair opens, so ask IsLinked whether units can
// pass.
float CTunnelGateImpl::GetOpeningProgress() const
{
    if (!IsInTimeLine())
        return 1.0f;
    return 1.0f - float(GetDestinedTick() - ITimeLine::Now()) / float(TunnelOpeningTicks());
}

Base::CString CTunnelGateImpl::GetDescription() const
{
    return Base::CString(96, u"Tunnel Gat at %s (cUnits=%d)", DescribeTile(this).c_str(), m_aPassengers.Count());
}

void CTunnelGateImpl::OnTriggered()
{
    if (IsDestroyed())
        return;
    if (m_pPartner)
    {
        m_pPartner->m_pPartner = this;
        m_pPartner->m_bOpen = true;
    }
    m_bOpen = true;
    // Any pipe already on this gate's tile is replaced by a new one. The second lookup finds the
    // new pipe and makes it untargetable; Destroy turns that back on.
    if (CPipe* pPipe = PipeUnder(this))
        pPipe->RemovePipe(true);
    CPipe::CreateAtForPlayer(GetTileIndex());
    if (CPipe* pPipe = PipeUnder(this))
        pPipe->SetTargetable(false, false);
}

void CTunnelGateImpl::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Keeps the gate alive to the end of the method, since members are still used after
    // RemoveStructure. The deletion flag set next makes any nested call to Destroy return at once.
    Base::TRef<CGameObj> rSelf = static_cast<CGameObj*>(this);
    FlagForDeletion();
    if (CPipe* pPipe = PipeUnder(this))
        pPipe->SetTargetable(true, true);
    // In the order they entered, so that every peer destroys them (and drops their piles) alike.
    Base::TList<IGameMapObj> aInside(m_aPassengers);
    // The loop runs over a copy, so changes to m_aPassengers while units die cannot disturb it;
    // units already destroyed are passed over.
    for (int i = 0; i < aInside.Count(); ++i)
        if (CMapObj* pObj = aInside[i]->CastToMapObj(); pObj && !pObj->IsDestroyed())
            pObj->Destroy();
    m_aPassengers.RemoveAll();
    CTunnelGateImpl* pPartner = m_pPartner;
    m_pPartner = nullptr;
    m_bOpen = false;
    RemoveStructure(true);
    // Both links are cleared before the partner is killed, so the partner's own Destroy finds no
    // partner and does not come back here.
    if (pPartner)
    {
        pPartner->m_pPartner = nullptr;
        pPartner->m_bOpen = false;
        // Killed as the other end of a lost tunnel; while the game is torn down nothing is
        // killed any more, so it simply goes.
        if (!pPartner->IsFlaggedForDeletion())
        {
            if (CGame::IsGameBeingDestroyed())
                pPartner->Destroy();
            else
                pPartner->ApplyDirectDamage(nullptr, nullptr);
        }
    }
    RemoveFromTimeLine();
    OnDestroy();
}

} // namespace Game
