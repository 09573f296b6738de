// Unit order actions: move, attack, follow, hold, stop, teleport, transporters, computer control
// and factory queues. Orders given here are mission orders: the first queued order of the object
// is flagged and holds the object's computer control off until it ends; with "Wait" the thread
// waits for it (Action.cpp has the waits).
#include "Game/Mission/ActionFamilies.h"

#include "Game/Combat/Attackee.h"
#include "Game/Combat/Attacker.h"
#include "Game/Game.h"
#include "Game/Mission/Action.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Mission/Region.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Orderable.h"
#include "Game/Movement/Propeller.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Factory.h"
#include "Game/Units/Transporter.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/UnitType.h"

namespace Game
{

namespace
{

constexpr int c_nOrderAttackGround = 33;
constexpr int c_nOrderStopAction = 36;

// Gives the order of a waitable action, then tracks it: with "Wait" the thread waits for it (the
// result is -1 while it runs), else a "Wait For Actions" around the action collects it.
template <class TGive>
int GiveTrackedOrder(CAction& action, CActionListThread* pThread, CMisEntity* pActor, TGive give)
{
    CWaitableAction* pWaitable = action.CastToWaitableAction();
    const bool bWait = action.Flag(u"Wait") && pWaitable;
    // The entry is opened before the order is given, so that its id is there for tracking. Without
    // waiting the id is 0.
    const int idEntry = bWait ? pWaitable->OpenWaitEntry(pThread) : 0;
    // The actor is tested first because the callers' functions use it without a null check. A
    // function that returns false gave no order, and nothing is tracked.
    if (StandsOnMap(pActor) && give() && pWaitable)
        pWaitable->TrackFirstOrder(pActor, idEntry, pThread);
    // An opened entry is finished here even if no order came about, so both outcomes take the same
    // way out.
    return bWait ? pWaitable->FinishWaitEntry(idEntry) : 0;
}

// Takes a fixed tile or an object to track; MoveTo fills in one and leaves the other at its
// default.
SMoveParams MoveParams(STileIndex ti, CMapObj* pTarget, float fTolerance)
{
    SMoveParams params;
    params.tiDest = ti;
    params.pObjTracking = pTarget;
    params.fSpread = fTolerance;
    params.bSingleUnit = 1;
    return params;
}

int MoveTo(CAction& action, CActionListThread* pThread, bool bToEntity)
{
    CMisEntity* pActor = action.Entity(u"Entity", pThread);
    STileIndex ti;
    CMisEntity* pTarget = nullptr;
    if (bToEntity)
    {
        pTarget = action.Entity(u"Target Entity", pThread);
        // Returns before any wait entry is opened, so the thread goes on at once when there is
        // nowhere to go.
        if (!StandsOnMap(pTarget))
            return 0;
    }
    else
    {
        IRegion* pRegion = action.Region(u"Destination", pThread);
        if (!pRegion)
            return 0;
        // A random tile of the region, so several units sent by separate actions tend to spread
        // out.
        ti = pRegion->GetRandomTile();
    }
    const float fTolerance = float(action.Number(u"Tolerance", pThread));
    const bool bEngage = action.Flag(u"Attack-Move");
    return GiveTrackedOrder(action, pThread, pActor, [&] {
        CUnit* pUnit = pActor->CastToUnit();
        // An actor that is no unit, or a random tile off the map, means no order. The tile counts
        // only for a region; towards an entity it stays unset.
        if (!pUnit || (!bToEntity && !ti.IsOnMap()))
            return false;
        const SMoveParams params = MoveParams(bToEntity ? STileIndex() : ti, pTarget, fTolerance);
        if (bEngage)
            pUnit->OrderMoveAndEngage(params, true);
        else
            pUnit->OrderMoveTo(params, true);
        return true;
    });
}

int AttackEntity(CAction& action, CActionListThread* pThread)
{
    CMisEntity* pActor = action.Entity(u"Attacker Entity", pThread);
    CMisEntity* pTarget = action.Entity(u"Target Entity", pThread);
    // Tested outside the order function, so a target that cannot be attacked ends the action
    // without opening a wait entry.
    if (!pTarget || !pTarget->CastToAttackee())
        return 0;
    return GiveTrackedOrder(action, pThread, pActor, [&] {
        CAttacker* pAttacker = pActor->CastToAttacker();
        if (!pAttacker)
            return false;
        pAttacker->OrderAttackMapObj(pTarget->GetId(), 0, true);
        return true;
    });
}

int FollowEntity(CAction& action, CActionListThread* pThread)
{
    CMisEntity* pActor = action.Entity(u"Entity", pThread);
    CMisEntity* pTarget = action.Entity(u"Target Entity", pThread);
    if (!pActor || !pTarget)
        return 0;
    return GiveTrackedOrder(action, pThread, pActor, [&] {
        CUnit* pUnit = pActor->CastToUnit();
        // A unit told to follow itself gets no order. Unlike in MoveTo, the target need not stand
        // on the map, only exist.
        if (!pUnit || pActor == pTarget)
            return false;
        pUnit->OrderFollow(pTarget->GetId(), true);
        return true;
    });
}

// Attack Ground at the region's centre, or Stop Action: a plain order record, replacing the queue.
int SubmitRecordOrder(CMisEntity* pActor, int nType, STileIndex ti)
{
    if (!StandsOnMap(pActor))
        return 0;
    const COrderType type(nType);
    // A refused order ends the action silently. Nothing is tracked in this function, so the thread
    // does not wait for these orders.
    if (!pActor->CanSubmitOrder(type))
        return 0;
    pActor->SubmitOrder(type, SOrderParams(type, 0, ti, nullptr), false);
    return 0;
}

bool IsOpenForGroundUnit(CGameTile* pTile, void* pUnit)
{
    // A null tile counts as closed. The signature is the one FindNearestGameTile takes as its
    // test, which is why the unit comes as a void pointer.
    return pTile && !pTile->IsSteepForObj() && !pTile->IsOccupiedForObj(static_cast<CMapObj*>(pUnit));
}

// Looks for a tile in three rounds, each less strict: six random tiles that must be open, then the
// nearest open tile around another random one, then a random tile as it is. The unit is moved
// directly, without an order, so there is nothing to wait for. If even the last tile is off the
// map, the unit stays where it is.
int TeleportUnits(CAction& action, CActionListThread* pThread)
{
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    IRegion* pRegion = action.Region(u"Destination", pThread);
    CUnit* pUnit = pEntity ? pEntity->CastToUnit() : nullptr;
    if (!pUnit || !pRegion)
        return 0;
    CGameTile* pTile = nullptr;
    // Stops at the first open tile. The region may return the same tile twice, so six tries need
    // not mean six different tiles.
    for (int i = 0; i < 6 && !pTile; ++i)
    {
        const STileIndex ti = pRegion->GetRandomTile();
        if (ti.IsOnMap() && IsOpenForGroundUnit(ti.GetGameTile(), pUnit))
            pTile = ti.GetGameTile();
    }
    if (!pTile && g_pMap)
    {
        const STileIndex ti = pRegion->GetRandomTile();
        if (ti.IsOnMap())
            pTile = g_pMap->FindNearestGameTile(&IsOpenForGroundUnit, pUnit, ti, 5);
    }
    if (!pTile)
    {
        // Kept as it stands: a region of water or cliffs still takes the unit.
        const STileIndex ti = pRegion->GetRandomTile();
        if (ti.IsOnMap())
            pTile = ti.GetGameTile();
    }
    if (pTile)
        pUnit->SetTile(pTile);
    return 0;
}

// A unit is a transporter when its owner lists it among its transporters.
bool IsTransporter(CMisEntity* pEntity)
{
    // A null entity, one that is no unit and a unit without an owner all give false.
    CUnit* pUnit = pEntity ? pEntity->CastToUnit() : nullptr;
    IGamePlayer* pOwner = pUnit ? pUnit->GetGamePlayer() : nullptr;
    if (!pOwner)
        return false;
    const Base::TList<IGameMapObj>& aTransporters = pOwner->GetTransporters();
    // Compares object identity with the owner's list, so the kind of unit plays no part.
    for (int i = 0; i < aTransporters.Count(); ++i)
        if (aTransporters[i] == static_cast<IGameMapObj*>(pUnit))
            return true;
    return false;
}

void ShowInDebugMode(const char16_t* pszFormat, CMisEntity* pEntity, CActionListThread* pThread)
{
    // Outside debug mode the mistake passes without a message. A null entity is shown with an
    // empty name.
    if (CGame::IsMissionDebugMode())
        ShowMissionMessage(MM_RUNNING, pszFormat, pEntity ? pEntity->CMisObject::GetName().c_str() : u"",
                           ListName(pThread));
}

// The transporter's first order after the action is tracked whether or not one was given.
int TrackTransportOrder(CAction& action, CActionListThread* pThread, CMisEntity* pObj)
{
    CWaitableAction* pWaitable = action.CastToWaitableAction();
    COrderable* pOrderable = pObj ? pObj->CastToOrderable() : nullptr;
    // With no order in the queue the function returns 0 before opening a wait entry, so "Wait"
    // cannot hold the thread for nothing.
    if (!pWaitable || !pOrderable || !pOrderable->GetFirstOrder())
        return 0;
    // Without "Wait" the order is still tracked, under entry 0, and the thread goes on.
    if (!action.Flag(u"Wait"))
    {
        pWaitable->TrackFirstOrder(pObj, 0, pThread);
        return 0;
    }
    const int idEntry = pWaitable->OpenWaitEntry(pThread);
    pWaitable->TrackFirstOrder(pObj, idEntry, pThread);
    return pWaitable->FinishWaitEntry(idEntry);
}

int UnloadTransport(CAction& action, CActionListThread* pThread)
{
    CMisEntity* pTransport = action.Entity(u"Transport", pThread);
    if (!pTransport || !pTransport->CastToUnit())
        return 0;
    CTransporterImpl* pTransporter = pTransport->CastToUnit()->GetOwnTransporter();
    // Being listed by the owner is not enough; the unit must also have a transporter part of its
    // own. It unloads on the tile where it stands.
    if (IsTransporter(pTransport) && pTransporter)
        pTransporter->OrderUnloadAt(pTransport->CastToUnit()->GetTileIndex(), false);
    else
        ShowInDebugMode(u"Not a transporter: %s (Unload All in %s)", pTransport, pThread);
    // Reached after the message too: a unit that is no transporter but is busy with a move has
    // that move tracked, and "Wait" waits for it.
    return TrackTransportOrder(action, pThread, pTransport);
}

int EnterOrExitTransport(CAction& action, CActionListThread* pThread, bool bEnter)
{
    CMisEntity* pTransport = action.Entity(u"Transport", pThread);
    CMisEntity* pPassenger = action.Entity(u"Passenger", pThread);
    // Leaving without a transport ends silently here. Entering without one goes on to the test
    // below, which fails for null and reports it in debug mode.
    if (!bEnter && !pTransport)
        return 0;
    if (!IsTransporter(pTransport))
    {
        ShowInDebugMode(u"Not a transporter: %s (Unload All in %s)", pTransport, pThread);
        return 0;
    }
    CUnit* pUnit = pPassenger ? pPassenger->CastToUnit() : nullptr;
    if (!pUnit)
    {
        ShowInDebugMode(u"Not a valid passenger: %s (Unload All in %s)", pPassenger, pThread);
        return 0;
    }
    if (bEnter)
        pUnit->OrderEnterTransport(pTransport, true);
    else
        pUnit->OrderExitTransport(pTransport, true);
    // The passenger is tracked and not the transport, because the passenger received the order.
    return TrackTransportOrder(action, pThread, pPassenger);
}

// Suspends the object's computer control once more, or lowers the count, when it runs.
class CComputerControlEvent final : public ISimpleEventHandler
{
public:
    // Keeps the id and not the pointer, so an object that is gone when the event runs is simply
    // not found.
    CComputerControlEvent(int idObj, bool bDisable) : m_idObj(idObj), m_bDisable(bDisable) {}
    int Fire(void*) override
    {
        CMapObj* pObj = CMapObj::LookUpMapObj(m_idObj);
        COrderable* pOrderable = pObj && !pObj->IsDestroyed() ? pObj->CastToOrderable() : nullptr;
        // BeginOrderWatch and EndOrderWatch work on a count, so two "Disable" actions need two
        // opposite ones before computer control returns.
        if (pOrderable && m_bDisable)
            pOrderable->BeginOrderWatch();
        else if (pOrderable)
            pOrderable->EndOrderWatch();
        return -2;
    }

private:
    int m_idObj;
    bool m_bDisable;
};

int DisableComputerControl(CAction& action, CActionListThread* pThread, const char16_t* pszEntity)
{
    CMisEntity* pEntity = action.Entity(pszEntity, pThread);
    if (!pEntity || !pEntity->CastToOrderable() || !g_pSimpleEvents)
        return 0;
    // The change is left to the event queue, with a delay of 0. Later changes to the action do not
    // matter, since the flag is read now.
    g_pSimpleEvents->ScheduleEvent(new CComputerControlEvent(pEntity->GetId(), action.Flag(u"Disable")), 0);
    return 0;
}

int BuildUnit(CAction& action, CActionListThread* pThread, bool bQueue)
{
    CMisEntity* pFactory = action.Entity(u"Factory", pThread);
    if (!pFactory)
        return 0;
    CFactory* pCFactory = pFactory->CastToFactory();
    if (!pCFactory)
    {
        // Shown outside debug mode as well, unlike the transporter messages.
        ShowMissionMessage(MM_RUNNING, u"Entity specified in action %s in %s is not a factory type", ActionName(action),
                           ListName(pThread));
        return 0;
    }
    // An empty unit type ends the action without a message.
    if (!bQueue || action.Text(u"Unit type").IsEmpty())
        return 0;
    // The name is put in lower case before the lookup, so scripts may write it in any case. A name
    // that leads to no design ends the action silently, while a design this factory cannot build
    // is reported.
    const CDesign* pDesign = GetUnitDesign(FindUnitTypeByName(LowerCaseText(action.Text(u"Unit type"))));
    if (!pDesign)
        return 0;
    if (pCFactory->IsDesignBuildable(pDesign, nullptr))
        pCFactory->QueueUnit(pDesign, nullptr);
    else
        ShowMissionMessage(MM_RUNNING, u"Factory cannot construct the unit type specified in action %s in %s",
                           ActionName(action), ListName(pThread));
    return 0;
}

} // namespace

// Chooses the handler by the action's type number. The result is that of the handler: 0 lets the
// thread go on, and only the tracked orders can return -1 to make it wait. A number not listed
// does nothing and returns 0.
int PerformUnitOrderAction(CAction& action, CActionListThread* pThread)
{
    switch (action.GetType())
    {
    case 34:
        return TeleportUnits(action, pThread);
    case 50:
        return MoveTo(action, pThread, false);
    case 51:
        return MoveTo(action, pThread, true);
    case 52:
        return AttackEntity(action, pThread);
    case 53:
    {
        CMisEntity* pAttacker = action.Entity(u"Attacker Entity", pThread);
        IRegion* pRegion = action.Region(u"Target Region", pThread);
        if (!pRegion || !pAttacker || !pAttacker->CastToAttacker())
            return 0;
        // Aims at the region's centre, so repeated attacks hit the same tile, whereas moves pick a
        // random one.
        return SubmitRecordOrder(pAttacker, c_nOrderAttackGround, pRegion->GetCenterTile());
    }
    case 55:
        return FollowEntity(action, pThread);
    case 56:
        // Halts the movement directly on the unit, with no order submitted; the stop action of
        // case 57 goes through the order queue instead.
        if (CMisEntity* pEntity = action.Entity(u"Entity", pThread))
            if (CUnit* pUnit = pEntity->CastToUnit())
                pUnit->StopMoving();
        return 0;
    case 57:
        return SubmitRecordOrder(action.Entity(u"Entity", pThread), c_nOrderStopAction, STileIndex());
    case 62:
        return UnloadTransport(action, pThread);
    case 64:
        return EnterOrExitTransport(action, pThread, true);
    case 65:
        return EnterOrExitTransport(action, pThread, false);
    // This case and the next differ only in the parameter name under which the script gives the
    // object.
    case 66:
        return DisableComputerControl(action, pThread, u"Unit");
    case 67:
        return DisableComputerControl(action, pThread, u"Entity");
    case 68:
        return BuildUnit(action, pThread, true);
    case 69:
        return BuildUnit(action, pThread, false);
    default:
        return 0;
    }
}

} // namespace Game
