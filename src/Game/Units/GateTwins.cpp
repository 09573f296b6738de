/*
 * Builds a linked pair of warp gates in two orders given to the same unit. The first order places
 * a gate and switches the unit from the twins design to the single one; the second starts a
 * countdown, whose event places the other gate, links both and removes the unit. The order type
 * leads from BeginOrderAtTile through moves to OnWorkerIdle, which decides whether to build, move
 * again or give up. Two fields carry the state between these steps: m_tiGate remembers the first
 * gate's tile, and m_tickLinkDone is the tick at which the countdown ends, or -1 when none runs.
 */
#include "Game/Units/GateTwins.h"

#include "Game/GameSinks.h"
#include "Game/Movement/GamePathing.h"
#include "Game/Movement/Order.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/WarpGate.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

constexpr int c_nFirstGateRings = 5;
// The second gate goes where the Gate Twin can walk from the ordered tile: a short search by path
// cost that other units do not block.
constexpr uint32_t c_nSecondGateSearchFlags = GPF_UNITS_DO_NOT_BLOCK;
constexpr int c_cSecondGateSearchLimit = 20;
// Counts only the repeats made by OnWorkerIdle. With the move from BeginOrderAtTile, an order gets
// up to three moves before it is given up.
constexpr int c_cMaxMoves = 2;

bool IsWarpGateSite(CGameTile* pTile, void*)
{
    return pTile->IsClearForWarpGate();
}

// At least one tick, so that the event always comes after the order that started it.
int TicksToMakeGate()
{
    return g_balance.ticksGateTwinMakeGate < 1 ? 1 : g_balance.ticksGateTwinMakeGate;
}

} // namespace

IGameMapObj* CGateTwinImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    SCreateParams params = *static_cast<const SCreateParams*>(pCreateParams);
    params.pDesign = pDesign;
    CGateTwinImpl* pUnit = new CGateTwinImpl();
    pUnit->InitUnit(params);
    pUnit->FinishCreation(params);
    return pUnit;
}

// Tells the two phases apart: true until the first gate has been made, false after ChangeDesign.
bool CGateTwinImpl::IsTwinsDesign() const
{
    return GetDesign() == g_pdesignGateTwins;
}

// The phase picks the search: the first gate may go on a near site by rings, while the second must
// be reachable by path. Null means no site, an off-map tile or no map.
CGameTile* CGateTwinImpl::FindGatePlacementTile(STileIndex ti) const
{
    if (!ti.IsOnMap() || !g_pMap)
        return nullptr;
    if (IsTwinsDesign())
        return g_pMap->FindNearestTile(&IsWarpGateSite, nullptr, ti, c_nFirstGateRings);
    SGamePathingParams params = SGamePathingParams::ForSearch(ti, const_cast<CGateTwinImpl*>(this),
                                                              c_nSecondGateSearchFlags, c_cSecondGateSearchLimit);
    return g_pMap->FindClosestTileByPath(&IsWarpGateSite, nullptr, params);
}

void CGateTwinImpl::TellOwner(const char16_t* pszText) const
{
    // Shown only if the unit belongs to the interactive player, so others are not told of its
    // failures.
    if (g_psinkGFX && g_pInteractivePlayer && GetGamePlayer() == g_pInteractivePlayer)
        g_psinkGFX->ShowPlayerMessage(Base::CString(pszText), GetTileIndex().i, true);
}

// ---- orders ----

bool CGateTwinImpl::IsOrderValid(const IOrder* pOrder) const
{
    // A running countdown refuses new orders; otherwise the unit could wander off before its
    // second gate is placed.
    if (m_tickLinkDone != -1)
        return false;
    return CUnit::IsOrderValid(pOrder);
}

bool CGateTwinImpl::IsOrderValid(SOrderParams& params) const
{
    if (m_tickLinkDone != -1)
        return false;
    if (int(params.type) != c_nOrderMakeWarpGate)
        return CUnit::IsOrderValid(params);
    // With no tile chosen yet the order itself is allowed; the site is checked once a tile is
    // given.
    if (params.ti.i == -1)
        return true;
    if (FindGatePlacementTile(params.ti))
        return true;
    params.strText = u"Can't place warp gate there.";
    return false;
}

void CGateTwinImpl::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    if (m_tickLinkDone != -1)
        return;
    if (int(type) == c_nOrderMakeWarpGate)
    {
        SubmitOrderWithPos(type, params.ti, !bQueue);
        return;
    }
    CUnit::SubmitOrder(type, params, bQueue);
}

void CGateTwinImpl::OnOrderStarting(IOrder* pOrder)
{
    // A starting order cancels the countdown. An event already scheduled then fails the tick
    // comparison in OnGameEvent and does nothing.
    m_tickLinkDone = -1;
    CUnit::OnOrderStarting(pOrder);
}

bool CGateTwinImpl::BeginOrderAtTile(COrderType type, STileIndex ti)
{
    if (int(type) != c_nOrderMakeWarpGate)
        return CUnit::BeginOrderAtTile(type, ti);
    // Starts the count afresh, so failed moves of an earlier order do not shorten this one.
    m_cMoveAttempts = 0;
    if (CGameTile* pTile = FindGatePlacementTile(ti))
        MoveToPos(SMoveParams(pTile->GetTileIndex(), 0.0f), true);
    return false;
}

void CGateTwinImpl::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    if (int(GetCurrentOrderType()) == c_nOrderMakeWarpGate && IsOnMap())
    {
        const auto* pOrder = dynamic_cast<const CGenericOrderWithPos*>(GetCurrentOrder());
        const STileIndex tiOrder = pOrder ? pOrder->GetTile() : STileIndex();
        // Searched again each time the worker falls idle, so the goal can shift if the earlier
        // site has been taken meanwhile.
        CGameTile* pTile = FindGatePlacementTile(tiOrder);
        // Building starts only when the unit stands on the very tile the search returns, not
        // merely near it.
        if (pTile && pTile == GetTile())
        {
            if (!CWarpGate::FindOnTile(pTile))
            {
                m_cMoveAttempts = 0;
                if (IsTwinsDesign())
                {
                    MakeWarpGate();
                    return;
                }
                const int ticks = TicksToMakeGate();
                // The event is scheduled for the same tick that is stored here; OnGameEvent and
                // MakeWarpGate both compare against it.
                m_tickLinkDone = ITimeLine::Now() + ticks;
                if (g_pSimpleEvents)
                    g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nLinkDoneEvent, ticks);
                return;
            }
        }
        else if (!pTile)
        {
            m_cMoveAttempts = 0;
            TellOwner(u"Could not find a location for warp gate.");
        }
        else if (m_cMoveAttempts >= c_cMaxMoves)
        {
            m_cMoveAttempts = 0;
            TellOwner(u"Could not reach specified location for warp gate.");
        }
        else
        {
            // Counted before moving: the first idle makes it 1, the second 2, and the third
            // reports that the place was not reached.
            ++m_cMoveAttempts;
            MoveToPos(SMoveParams(pTile->GetTileIndex(), 0.0f), true);
            return;
        }
    }
    CUnit::OnWorkerIdle(pLastTask, bAborted);
}

void CGateTwinImpl::MakeWarpGate()
{
    if (IsTwinsDesign())
    {
        CGameTile* pTile = FindGatePlacementTile(GetTileIndex());
        if (!pTile)
            return;
        // Kept for the second phase, which finds the first gate again by this tile.
        m_tiGate = pTile->GetTileIndex();
        CWarpGate* pGate = CWarpGate::CreateNeutral(m_tiGate);
        if (g_psinkGFX)
            g_psinkGFX->OnGateTwinsEvent(pGate);
        // Done last, as it turns IsTwinsDesign false and sends the next call down the second
        // branch.
        ChangeDesign(g_pdesignGateTwin);
        return;
    }
    CWarpGate* pFirst = m_tiGate.IsOnMap() ? CWarpGate::FindOnTile(m_tiGate.GetGameTile()) : nullptr;
    BASE_ASSERT_TEXT(pFirst, "0");
    if (!pFirst)
        return;
    // Searched from where the unit stands now, since the site may have been taken during the
    // countdown.
    CGameTile* pTile = m_tickLinkDone == ITimeLine::Now() ? FindGatePlacementTile(GetTileIndex()) : nullptr;
    if (!pTile)
    {
        // With no place for its partner, the first gate is removed rather than left single.
        pFirst->Destroy();
        return;
    }
    CWarpGate* pSecond = CWarpGate::CreateNeutral(pTile->GetTileIndex());
    pSecond->SetLinkedWarpGate(pFirst);
    pFirst->SetLinkedWarpGate(pSecond);
    CWarpGate::LinkPair(pFirst, pSecond);
}

void CGateTwinImpl::OnGameEvent(int nCode)
{
    // Lets through only the event of the present countdown; one from a cancelled countdown carries
    // another tick.
    if (nCode != c_nLinkDoneEvent || m_tickLinkDone != ITimeLine::Now() || GetDesign() != g_pdesignGateTwin)
        return;
    MakeWarpGate();
    // Must follow MakeWarpGate: Destroy removes a first gate that is still unlinked, and linking
    // is what spares it.
    Destroy();
}

// ---- texts, record, destruction ----

bool CGateTwinImpl::GetMouseOverStatus(SProgressStatus& status) const
{
    if (m_tickLinkDone == -1)
        return false;
    const float fTotal = float(TicksToMakeGate());
    status.strText = u"Linking Warp Gate";
    // With 200 ticks in total and 50 left this is (200 - 50) / 200 = 0.75.
    status.fProgress = (fTotal + float(ITimeLine::Now() - m_tickLinkDone)) / fTotal;
    return true;
}

void CGateTwinImpl::Save(Base::COutStream& out)
{
    // Written ahead of the base class's record; Load must read in the same order.
    m_tiGate.Save(out);
    CUnit::Save(out);
}

void CGateTwinImpl::Load(Base::CInStream& in)
{
    m_tiGate = STileIndex(in);
    // An index outside the map is replaced by a default one, so later look-ups do not use it.
    if (!m_tiGate.IsOnMap())
        m_tiGate = STileIndex();
    CUnit::Load(in);
}

void CGateTwinImpl::Destroy()
{
    if (IsDestroyed())
        return;
    // Holds a reference to itself, so the object outlives the calls below even if they drop the
    // last other one.
    Base::TRef<CGameObj> rSelf = static_cast<CGameObj*>(this);
    // A first gate left unlinked goes with its maker.
    if (m_tiGate.IsOnMap())
        if (CWarpGate* pGate = CWarpGate::FindOnTile(m_tiGate.GetGameTile()); pGate && !pGate->IsLinked())
            pGate->Destroy();
    CUnit::Destroy();
}

} // namespace Game
