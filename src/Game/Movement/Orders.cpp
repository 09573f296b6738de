/*
 * Carries out the orders that have a class of their own. A Begin finds the owner's unit, peon or
 * attacker, hands it the job and returns; false makes the queue drop the order and begin the one
 * behind it. Targets held by id are looked up only then, because they can be gone by the time a
 * queued order begins. LoadConcreteOrder picks the class for a saved type, and its loading
 * constructor must read the fields in the order SaveOrderData writes them, after the cancelled
 * bit.
 */
#include "Game/Movement/Orders.h"

#include "Game/Combat/Attacker.h"
#include "Game/StageData.h"

#include "Game/Movement/EnterTunnelTask.h"
#include "Game/GameSinks.h"
#include "Game/World/Map.h"
#include "Game/Movement/Orderable.h"
#include "Game/Movement/TileText.h"
#include "Game/Structures/TunnelGate.h"
#include "Game/Units/UnitEx.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Players/Player.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Structures/SitePlanTiles.h"
#include "Game/World/GameTile.h"
#include "Game/World/TileAvailability.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

namespace Game
{

namespace
{

// Lines traced on this channel at level 3 enter the game-state checksum, so changing their text,
// or whether and when they are written, changes the checksum.
constexpr int c_nChannel = 4;
// An unarmed unit told to move and engage heads for the tile unless it is this close already.
constexpr float c_fEngageReach = 2.5f;

CUnit* UnitOf(COrderable* pOwner)
{
    return pOwner ? pOwner->CastToUnit() : nullptr;
}

// The tile as a part of a traced line: its column and row by the map's width, also for no tile.
STilePart TilePartOf(STileIndex ti)
{
    // With a width of 128, tile 300 gives column 44, row 2, and tile -1 gives column -1, row 0.
    // The fallback width of 1 keeps the division defined when no map width is set.
    const int nWidth = g_nMapTileWidth > 0 ? g_nMapTileWidth : 1;
    return STilePart{STilePos(ti.i % nWidth, ti.i / nWidth)};
}

// Saved tiles and types come from files: a value off the map or out of range loads as none.
STileIndex ReadTile(Base::CDualInBuffer& in)
{
    const int i = in.GetInt();
    // The int is consumed even when it is refused, so the fields behind it stay aligned.
    return STileIndex::Unchecked(i >= 0 && i < g_cMapTileCount ? i : -1);
}

MO_TYPE CheckedType(int nType)
{
    return nType > MO_UNKNOWN && nType < MO_TOTAL ? MO_TYPE(nType) : MO_UNKNOWN;
}

// For orders that derive from IOrder directly; a child of COrderWithEvents must not call it, as
// its base has already taken the bit.
bool ReadCancelledBit(Base::CDualInBuffer& in)
{
    return in.GetBits().GetBit();
}

// Called when an id finds an object of the wrong kind. A target that is simply gone is an ordinary
// refusal and is not reported.
void TellSyncError()
{
    if (g_psinkTethraClient)
        g_psinkTethraClient->OnInternalSyncError();
}

// The unit heads for the tile of a move and engage order when it is farther than the reach.
void EngageAtTile(CUnit* pUnit, STileIndex ti)
{
    // Without a tile the unit stays put, and the order still counts as begun.
    if (!ti.IsValid() || ti.i < 0)
        return;
    const STilePos tpos(ti);
    // Squares are compared: the limit is 6.25, so a unit 2 columns and 1 row away (5) stays and
    // one 2 by 2 away (8) moves.
    if (STilePos::DistSquared(pUnit->GetTilePos(), tpos) > c_fEngageReach * c_fEngageReach)
        pUnit->MoveToPos(SMoveParams(ti, c_fEngageReach), true);
}

} // namespace

// ---- moves ----

CMoveToOrder::CMoveToOrder(COrderable* pOwner, Base::CDualInBuffer& in) : COrderWithEvents(pOwner, in)
{
    m_params.Load(in);
}

bool CMoveToOrder::Begin()
{
    return BeginMove();
}

// Kept apart from Begin so that CMoveAndEngage can use the same move for armed units. A unit
// without a propeller refuses.
bool CMoveToOrder::BeginMove()
{
    CUnit* pUnit = UnitOf(m_pOwner);
    if (!pUnit || !pUnit->GetPropeller())
        return false;
    BASE_TRACE_PARTS(c_nChannel, 3, *pUnit, u" beginning MoveTo to ", TilePartOf(m_params.tiDest), u"\n");
    pUnit->GetPropeller()->MoveTo(m_params, true);
    // MoveTo must leave the queue alone: afterwards it is either empty or still headed by this
    // order.
    BASE_ASSERT_TEXT(!pUnit->GetFirstOrder() || pUnit->GetFirstOrder() == this,
                     "!pUnit->GetOrders().GetFirst() || pUnit->GetOrders().GetFirst() == this");
    return true;
}

bool CMoveAndEngage::Begin()
{
    CUnit* pUnit = UnitOf(m_pOwner);
    if (!pUnit)
        return false;
    if (pUnit->HasWeapon())
        return BeginMove();
    // Unarmed units only. A tracked object replaces the stored destination with the tile it stands
    // on now; if it is already destroyed the order is refused, and if the reference gives no
    // object the stored tile is used.
    STileIndex ti = m_params.tiDest;
    if (CMapObj* pTracked = m_params.pObjTracking.Get())
    {
        if (pTracked->IsDestroyed())
            return false;
        ti = pTracked->GetTileIndex();
    }
    EngageAtTile(pUnit, ti);
    return true;
}

// ---- peon orders ----

CPeonOrder::CPeonOrder(COrderable* pOwner, Base::CDualInBuffer& in) : IOrder(pOwner)
{
    m_bCancelled = ReadCancelledBit(in);
}

// Common start of the peon orders; null means the order must be refused. pszTrace needs exactly
// one %s, which takes the unit's description. The trace and the clearing of the ascend order come
// before the peon is looked up, so they take effect even when the order is then refused.
CPeonImpl* CPeonOrder::BeginPeonOrder(const char16_t* pszTrace, bool bKeepAscend)
{
    CUnit* pUnit = UnitOf(m_pOwner);
    if (!pUnit)
        return nullptr;
    BASE_TRACE(c_nChannel, 3, pszTrace, pUnit->GetDescription().c_str());
    if (!bKeepAscend)
        pUnit->ClearAscendOrder();
    CUnitEx* pCustomUnit = pUnit->CastToCustomUnit();
    CPeonImpl* pPeon = pCustomUnit ? pCustomUnit->GetPeonImpl() : nullptr;
    BASE_ASSERT_TEXT(pPeon, "dynamic_cast<CUnitEx*>(pUnit) && pCustomUnit->GetPeon()");
    // A unit without a peon cannot take the job: the order is dropped.
    return pPeon;
}

CHarvestGrunkOrder::CHarvestGrunkOrder(COrderable* pOwner, Base::CDualInBuffer& in)
    : CPeonOrder(pOwner, in), m_ti(ReadTile(in))
{
}

bool CHarvestGrunkOrder::Begin()
{
    CPeonImpl* pPeon = BeginPeonOrder(u"%s beginning HarvestGrunk Order\n");
    if (!pPeon)
        return false;
    // The peon does the work from here; the order just stays current until it is reported done or
    // replaced.
    pPeon->HarvestAt(m_ti, true);
    return true;
}

void CHarvestGrunkOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(m_ti.i);
}

CRecruitPeopleOrder::CRecruitPeopleOrder(COrderable* pOwner, Base::CDualInBuffer& in)
    : CPeonOrder(pOwner, in), m_ti(ReadTile(in))
{
}

bool CRecruitPeopleOrder::Begin()
{
    CPeonImpl* pPeon = BeginPeonOrder(u"%s beginning RecruitPeople Order\n");
    if (!pPeon)
        return false;
    pPeon->RecruitAt(m_ti, true);
    return true;
}

void CRecruitPeopleOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(m_ti.i);
}

CUnloadOrder::CUnloadOrder(COrderable* pOwner, Base::CDualInBuffer& in) : CPeonOrder(pOwner, in)
{
    m_idDock = in.GetInt();
    m_bKeep = in.GetBits().GetBit();
}

bool CUnloadOrder::Begin()
{
    CPeonImpl* pPeon = BeginPeonOrder(u"%s beginning Unload Order\n");
    if (!pPeon)
        return false;
    pPeon->UnloadAt(m_idDock, m_bKeep);
    return true;
}

void CUnloadOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(m_idDock);
    out.GetBits().PutBit(m_bKeep);
}

CBuildYardOrder::CBuildYardOrder(COrderable* pOwner, Base::CDualInBuffer& in) : CPeonOrder(pOwner, in)
{
    m_idYard = in.GetInt();
    m_nYardValue = in.GetInt();
    m_tiYard = ReadTile(in);
}

bool CBuildYardOrder::Begin()
{
    // The true keeps the unit's ascend order, which the other peon orders here do not ask for.
    CPeonImpl* pPeon = BeginPeonOrder(u"%s beginning Build Yard Order\n", true);
    if (!pPeon)
        return false;
    pPeon->ClearWork(m_idYard);
    pPeon->BuildYard(m_idYard);
    return true;
}

void CBuildYardOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(m_idYard);
    out.PutInt(m_nYardValue);
    out.PutInt(m_tiYard.i);
}

CBuildSitePlanOrder::CBuildSitePlanOrder(COrderable* pOwner, Base::CDualInBuffer& in) : CPeonOrder(pOwner, in)
{
    m_idPlan = in.GetInt();
    m_nPlanValue = in.GetInt();
}

bool CBuildSitePlanOrder::Begin()
{
    CPeonImpl* pPeon = BeginPeonOrder(u"%s beginning Build Site Plan Order\n");
    BASE_ASSERT_TEXT(pPeon, "pPeon");
    if (!pPeon)
        return false;
    pPeon->ClearWork(m_idPlan);
    pPeon->BuildSitePlan(m_idPlan);
    return true;
}

void CBuildSitePlanOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(m_idPlan);
    out.PutInt(m_nPlanValue);
}

CPlaceSitePlanOrder::CPlaceSitePlanOrder(COrderable* pOwner, Base::CDualInBuffer& in) : CPeonOrder(pOwner, in)
{
    m_type = CheckedType(in.GetInt());
    m_ti = ReadTile(in);
    m_tiEnd = ReadTile(in);
    m_bFlag = in.GetBits().GetBit();
}

bool CPlaceSitePlanOrder::Begin()
{
    CPeonImpl* pPeon = BeginPeonOrder(u"%s beginning Place Site Plan Order\n");
    if (!pPeon)
        return false;
    pPeon->ClearWork(0);
    CUnit* pUnit = pPeon->GetUnit();
    // Without a player or a start tile on the map nothing is placed, but the priorities are still
    // reviewed and the order counts as begun.
    CPlayer* pPlayer = pUnit->GetGamePlayer() ? pUnit->GetGamePlayer()->CastToPlayer() : nullptr;
    if (pPlayer && m_ti.IsOnMap())
    {
        // An end tile off the map, such as the -1 that ReadTile gives for a bad value, means a
        // single plan at m_ti.
        if (!m_tiEnd.IsOnMap())
        {
            // A single plan gets m_bFlag and its opposite; the plans of a line get false for both.
            if (!CreateSitePlan(m_type, m_bFlag, m_ti, pPlayer, !m_bFlag, pUnit))
                BASE_TRACE(c_nChannel, 3, u"Possibility could not make siteplan.\n");
        }
        else
        {
            // One list serves every pipe line; it is emptied after each use.
            static Base::TStack<STileIndex> s_aTiles;
            MakeSitePlanTileList(m_type, pUnit, m_ti, m_tiEnd, s_aTiles, false);
            for (int i = 0; i < s_aTiles.Count(); ++i)
            {
                const STileIndex ti = s_aTiles[i];
                // Tiles already planned or built on are passed over, so giving the same line twice
                // does not stack plans.
                if (CSitePlan::IsPlannedOrExisting(m_type, ti, nullptr, nullptr))
                    continue;
                SIsAvailableForTypeParams params(m_type, pPlayer);
                // Tested tile by tile: a blocked tile leaves a gap and the rest of the line is
                // still planned.
                if (IsAvailableForType(*ti.GetGameTile(), params))
                    CreateSitePlan(m_type, false, ti, pPlayer, false, pUnit);
            }
            s_aTiles.RemoveAll();
        }
    }
    // Comes after the placing, so that the new plans exist when the peon's priorities are
    // reviewed.
    pPeon->ReviewBuildPriorities(true);
    return true;
}

void CPlaceSitePlanOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(int(m_type));
    out.PutInt(m_ti.i);
    out.PutInt(m_tiEnd.i);
    out.GetBits().PutBit(m_bFlag);
}

// ---- combat and company ----

CAttackOrder::CAttackOrder(COrderable* pOwner, Base::CDualInBuffer& in) : COrderWithEvents(pOwner, in)
{
    m_idTarget = CSerializer::LoadedObjectId(in.GetInt());
}

bool CAttackOrder::Begin()
{
    CMapObj* pTarget = CMapObj::LookUpMapObj(m_idTarget);
    CAttackee* pAttackee = pTarget ? pTarget->CastToAttackee() : nullptr;
    if (!pAttackee)
        return false;
    // Only an object with an attacker can take the target as its primary target.
    CAttacker* pAttacker = m_pOwner ? m_pOwner->CastToAttacker() : nullptr;
    if (!pAttacker)
        return false;
    // Set before the target is handed over, so it already holds when SetPrimaryTarget runs.
    if (m_bAttackUnseen)
        pAttacker->SetTargetUnseen(true);
    pAttacker->SetPrimaryTarget(pAttackee);
    return true;
}

// Also runs for an attack whose Begin refused, since the queue cancels a refused order like any
// other when it moves on.
void CAttackOrder::Cancel(IOrder* pNext)
{
    if (CAttacker* pAttacker = m_pOwner ? m_pOwner->CastToAttacker() : nullptr)
    {
        // If another attack follows, the target is left in place and the next Begin sets its own;
        // any other order, or null, clears it.
        if (!pNext || pNext->GetOrderType() != COrderType(OT_ATTACK))
            pAttacker->ClearTarget(true);
        // Undone even when another attack follows: Cancel runs before the next Begin, which sets
        // it again if it needs to.
        if (m_bAttackUnseen)
            pAttacker->SetTargetUnseen(false);
    }
    COrderWithEvents::Cancel(pNext);
}

void CAttackOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(m_idTarget);
}

CFollowOrder::CFollowOrder(COrderable* pOwner, Base::CDualInBuffer& in) : COrderWithEvents(pOwner, in)
{
    m_idLeader = CSerializer::LoadedObjectId(in.GetInt());
}

bool CFollowOrder::Begin()
{
    CMapObj* pLeader = CMapObj::LookUpMapObj(m_idLeader);
    if (!pLeader)
        return false;
    CUnit* pLeaderUnit = pLeader->CastToUnit();
    if (!pLeaderUnit)
    {
        TellSyncError();
        return false;
    }
    CUnit* pUnit = UnitOf(m_pOwner);
    // The follower is tied to the leader's move engine, so a leader whose propeller is missing or
    // of another kind makes the order refuse.
    CMoveEngine* pLeaderEngine =
        pLeaderUnit->GetPropeller() ? pLeaderUnit->GetPropeller()->AsMoveEngine() : nullptr;
    // A unit cannot follow itself.
    if (!pUnit || !pLeaderEngine || pLeaderUnit == pUnit)
        return false;
    pUnit->StartFollowing(pLeaderEngine, STileIndex(), false);
    return true;
}

void CFollowOrder::Cancel(IOrder* pNext)
{
    if (CUnit* pUnit = UnitOf(m_pOwner))
        pUnit->StopFollowing();
    COrderWithEvents::Cancel(pNext);
}

void CFollowOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(m_idLeader);
}

CStandGroundOrder::CStandGroundOrder(COrderable* pOwner, Base::CDualInBuffer& in) : IOrder(pOwner)
{
    m_bCancelled = ReadCancelledBit(in);
}

bool CStandGroundOrder::Begin()
{
    if (CUnit* pUnit = UnitOf(m_pOwner))
        pUnit->StopMoving();
    // False although the unit was stopped: nothing is left to wait for, so the queue drops the
    // order and goes on.
    return false;
}

CAttendToOrder::CAttendToOrder(COrderable* pOwner, Base::CDualInBuffer& in) : IOrder(pOwner)
{
    m_bCancelled = ReadCancelledBit(in);
    m_idTarget = CSerializer::LoadedObjectId(in.GetInt());
}

bool CAttendToOrder::Begin()
{
    // Only mechanics service objects; every other unit refuses the order.
    CUnit* pUnit = UnitOf(m_pOwner);
    // The two reserved ids are not looked up; they end in a refusal.
    CMapObj* pTarget = m_idTarget != INVALID_MO_ID && m_idTarget != INVALID_MO_ID2 ? CMapObj::LookUpMapObj(m_idTarget) : nullptr;
    return pUnit && pTarget && pUnit->AttendTo(pTarget);
}

void CAttendToOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(m_idTarget);
}

// ---- tunnels and drops ----

CEnterTunnelOrder::CEnterTunnelOrder(COrderable* pOwner, Base::CDualInBuffer& in) : IOrder(pOwner)
{
    m_bCancelled = ReadCancelledBit(in);
    m_idGate = in.GetInt();
}

bool CEnterTunnelOrder::Begin()
{
    CMapObj* pObj = CMapObj::LookUpMapObj(m_idGate);
    if (!pObj)
        return false;
    IGameTunnelGate* pGate = pObj->CastToGameTunnelGate();
    if (!pGate)
    {
        TellSyncError();
        return false;
    }
    CUnit* pUnit = UnitOf(m_pOwner);
    if (!pUnit)
        return false;
    // The unit's worker takes over with the resolved gate; the order itself holds only the gate's
    // id.
    pUnit->GetWorker().Execute(new CEnterTunnelTask(pGate), false);
    return true;
}

void CEnterTunnelOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(m_idGate);
}

CDropTechOrder::CDropTechOrder(COrderable* pOwner, Base::CDualInBuffer& in) : COrderWithEvents(pOwner, in)
{
    m_nTech = in.GetCompressedInt();
}

bool CDropTechOrder::Begin()
{
    // The order is done once the credit is dropped.
    if (CUnit* pUnit = UnitOf(m_pOwner))
        pUnit->DropTech(GAME_TECH(m_nTech));
    return false;
}

void CDropTechOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutCompressedInt(uint32_t(m_nTech));
}

CDropSpecialObjOrder::CDropSpecialObjOrder(COrderable* pOwner, Base::CDualInBuffer& in)
    : COrderWithEvents(pOwner, in)
{
    m_type = CheckedType(in.GetCompressedInt());
}

bool CDropSpecialObjOrder::Begin()
{
    CUnit* pUnit = UnitOf(m_pOwner);
    if (pUnit)
        pUnit->DropSpecialObj(m_type);
    // Unlike a tech drop, this order stays current after the call until it is reported done or
    // replaced; only a missing unit refuses it.
    return pUnit != nullptr;
}

void CDropSpecialObjOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutCompressedInt(uint32_t(m_type));
}

// An order class whose SaveOrderData has its own layout needs a case here; otherwise LoadOrder
// would read its data as one of the generic orders.
IOrder* LoadConcreteOrder(COrderable* pOwner, COrderType type, Base::CDualInBuffer& in)
{
    switch (int(type))
    {
    case OT_MOVE:
        return new CMoveToOrder(pOwner, in);
    case OT_MOVE_AND_ENGAGE:
        return new CMoveAndEngage(pOwner, in);
    case OT_HARVEST:
        return new CHarvestGrunkOrder(pOwner, in);
    case OT_RECRUIT:
        return new CRecruitPeopleOrder(pOwner, in);
    case OT_UNLOAD:
        return new CUnloadOrder(pOwner, in);
    case OT_BUILD_YARD:
        return new CBuildYardOrder(pOwner, in);
    case OT_BUILD_SITE_PLAN:
        return new CBuildSitePlanOrder(pOwner, in);
    case OT_PLACE_SITE_PLAN:
        return new CPlaceSitePlanOrder(pOwner, in);
    case OT_ATTACK:
        return new CAttackOrder(pOwner, in);
    case OT_FOLLOW:
        return new CFollowOrder(pOwner, in);
    case OT_STAND_GROUND:
        return new CStandGroundOrder(pOwner, in);
    case OT_SERVICE:
        return new CAttendToOrder(pOwner, in);
    case OT_ENTER_TUNNEL:
        return new CEnterTunnelOrder(pOwner, in);
    case OT_DROP_TECH:
        return new CDropTechOrder(pOwner, in);
    case OT_DROP_SPECIAL_OBJ:
        return new CDropSpecialObjOrder(pOwner, in);
    default:
        // Nothing has been read from the stream at this point, so LoadOrder can still build a
        // generic order from the cancelled bit onwards.
        return nullptr;
    }
}

} // namespace Game
