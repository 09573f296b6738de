// The concrete orders a unit queues: each carries the parameters of one order type and knows how
// to begin it on its owner, which is always a unit. Beginning hands the work to the unit's
// propeller, its attacker, its peon or its worker; the order then stays current until the unit
// reports it done.
//
//   pUnit->QueueOrder(new CMoveToOrder(pUnit, SMoveParams(tiDest, 1.5f)), true);
//
// Targets are held by identifier and looked up again when the order begins, so an order never
// keeps a dead object alive. Each class has a loading constructor that reads the cancelled bit and
// then exactly the fields its SaveOrderData writes (LoadOrder in Orderable.h picks the class).
// What Begin traces goes to channel 4 at level 3 and so enters the game-state checksum.
#pragma once

#include "Game/Movement/Order.h"
#include "Game/Movement/Propeller.h"

namespace Game
{

class CPeonImpl;
class CUnit;

// Order type numbers of the concrete orders.
enum CONCRETE_ORDER_TYPE
{
    OT_MOVE = 0,
    OT_MOVE_AND_ENGAGE = 1,
    OT_HARVEST = 3,
    OT_RECRUIT = 4,
    OT_UNLOAD = 5,
    OT_BUILD_YARD = 6,
    OT_BUILD_SITE_PLAN = 7,
    OT_PLACE_SITE_PLAN = 8,
    OT_ATTACK = 9,
    OT_FOLLOW = 13,
    OT_STAND_GROUND = 14,
    OT_SERVICE = 25,
    OT_ENTER_TUNNEL = 42,
    OT_DROP_TECH = 53,
    OT_DROP_SPECIAL_OBJ = 54,
};

class CMoveToOrder : public COrderWithEvents
{
public:
    CMoveToOrder(COrderable* pOwner, const SMoveParams& params) : COrderWithEvents(pOwner), m_params(params)
    {
    }
    // The object, follow flag and linger of the request are not saved and load at their defaults.
    CMoveToOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_MOVE); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override { m_params.Save(out); }

    const SMoveParams& GetMoveParams() const { return m_params; }

protected:
    // Hands the request to the unit's propeller, clearing the unit's tasks.
    bool BeginMove();

    SMoveParams m_params;
};

class CMoveAndEngage : public CMoveToOrder
{
public:
    CMoveAndEngage(COrderable* pOwner, const SMoveParams& params, bool bAttackUnseen)
        : CMoveToOrder(pOwner, params), m_bAttackUnseen(bAttackUnseen)
    {
    }
    // The attack-unseen flag is not saved: it loads false.
    CMoveAndEngage(COrderable* pOwner, Base::CDualInBuffer& in) : CMoveToOrder(pOwner, in) {}

    COrderType GetOrderType() const override { return COrderType(OT_MOVE_AND_ENGAGE); }
    // An armed unit moves; an unarmed one heads for the tile (or the tracked object's tile).
    bool Begin() override;

    bool AttacksUnseen() const { return m_bAttackUnseen; }

private:
    bool m_bAttackUnseen = false;
};

// The orders of a unit that carries a peon: each hands one job to the peon.
class CPeonOrder : public IOrder
{
protected:
    explicit CPeonOrder(COrderable* pOwner) : IOrder(pOwner) {}
    CPeonOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    // Traces the order's text with the unit's description and, unless bKeepAscend, clears the
    // unit's ascend request; the unit's peon, when it carries one.
    CPeonImpl* BeginPeonOrder(const char16_t* pszTrace, bool bKeepAscend = false);
};

class CHarvestGrunkOrder : public CPeonOrder
{
public:
    CHarvestGrunkOrder(COrderable* pOwner, STileIndex ti) : CPeonOrder(pOwner), m_ti(ti) {}
    CHarvestGrunkOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_HARVEST); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;
    STileIndex GetTile() const { return m_ti; }

private:
    STileIndex m_ti;
};

class CRecruitPeopleOrder : public CPeonOrder
{
public:
    CRecruitPeopleOrder(COrderable* pOwner, STileIndex ti) : CPeonOrder(pOwner), m_ti(ti) {}
    CRecruitPeopleOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_RECRUIT); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;
    STileIndex GetTile() const { return m_ti; }

private:
    STileIndex m_ti;
};

class CUnloadOrder : public CPeonOrder
{
public:
    CUnloadOrder(COrderable* pOwner, int idDock, bool bKeep)
        : CPeonOrder(pOwner), m_idDock(idDock), m_bKeep(bKeep)
    {
    }
    CUnloadOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_UNLOAD); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;
    int GetDockId() const { return m_idDock; }

private:
    int m_idDock = 0;
    bool m_bKeep = false;
};

class CBuildYardOrder : public CPeonOrder
{
public:
    CBuildYardOrder(COrderable* pOwner, int idYard, int nYardValue, STileIndex tiYard)
        : CPeonOrder(pOwner), m_idYard(idYard), m_nYardValue(nYardValue), m_tiYard(tiYard)
    {
    }
    CBuildYardOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_BUILD_YARD); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;
    int GetYardId() const { return m_idYard; }

private:
    int m_idYard = 0;
    // Saved with the order; beginning needs only the yard.
    int m_nYardValue = 0;
    STileIndex m_tiYard;
};

class CBuildSitePlanOrder : public CPeonOrder
{
public:
    CBuildSitePlanOrder(COrderable* pOwner, int idPlan, int nPlanValue)
        : CPeonOrder(pOwner), m_idPlan(idPlan), m_nPlanValue(nPlanValue)
    {
    }
    CBuildSitePlanOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_BUILD_SITE_PLAN); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;
    int GetPlanId() const { return m_idPlan; }

private:
    int m_idPlan = 0;
    int m_nPlanValue = 0;
};

class CPlaceSitePlanOrder : public CPeonOrder
{
public:
    // tiEnd -1 places one structure; otherwise a line of pipe from ti to tiEnd.
    CPlaceSitePlanOrder(COrderable* pOwner, MO_TYPE type, STileIndex ti, STileIndex tiEnd, bool bFlag)
        : CPeonOrder(pOwner), m_type(type), m_ti(ti), m_tiEnd(tiEnd), m_bFlag(bFlag)
    {
    }
    CPlaceSitePlanOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_PLACE_SITE_PLAN); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;

private:
    MO_TYPE m_type = MO_UNKNOWN;
    STileIndex m_ti;
    STileIndex m_tiEnd;
    bool m_bFlag = false;
};

class CAttackOrder : public COrderWithEvents
{
public:
    CAttackOrder(COrderable* pOwner, int idTarget, bool bAttackUnseen)
        : COrderWithEvents(pOwner), m_idTarget(idTarget), m_bAttackUnseen(bAttackUnseen)
    {
    }
    // The attack-unseen flag is not saved: it loads false.
    CAttackOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_ATTACK); }
    // The owner's attacker takes the target as its primary target.
    bool Begin() override;
    // The attacker drops its target unless another Attack follows.
    void Cancel(IOrder* pNext) override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;

    int GetTargetId() const { return m_idTarget; }
    bool AttacksUnseen() const { return m_bAttackUnseen; }

private:
    int m_idTarget = 0;
    bool m_bAttackUnseen = false;
};

class CFollowOrder : public COrderWithEvents
{
public:
    CFollowOrder(COrderable* pOwner, int idLeader) : COrderWithEvents(pOwner), m_idLeader(idLeader) {}
    CFollowOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_FOLLOW); }
    bool Begin() override;
    // The unit stops following.
    void Cancel(IOrder* pNext) override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;

private:
    int m_idLeader = 0;
};

// Hold Position: stops the unit and never stays current, so the next order begins at once.
class CStandGroundOrder : public IOrder
{
public:
    explicit CStandGroundOrder(COrderable* pOwner) : IOrder(pOwner) {}
    CStandGroundOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_STAND_GROUND); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer&) override {}
};

class CAttendToOrder : public IOrder
{
public:
    CAttendToOrder(COrderable* pOwner, int idTarget) : IOrder(pOwner), m_idTarget(idTarget) {}
    CAttendToOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_SERVICE); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;
    int GetTargetId() const { return m_idTarget; }

private:
    int m_idTarget = 0;
};

class CEnterTunnelOrder : public IOrder
{
public:
    CEnterTunnelOrder(COrderable* pOwner, int idGate) : IOrder(pOwner), m_idGate(idGate) {}
    CEnterTunnelOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_ENTER_TUNNEL); }
    // Hands the walk through the tunnel to the unit's worker.
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;

private:
    int m_idGate = 0;
};

class CDropTechOrder : public COrderWithEvents
{
public:
    CDropTechOrder(COrderable* pOwner, int nTech) : COrderWithEvents(pOwner), m_nTech(nTech) {}
    CDropTechOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_DROP_TECH); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;

private:
    int m_nTech = 0;
};

// Drops a carried relic (6) or bomb (123).
class CDropSpecialObjOrder : public COrderWithEvents
{
public:
    CDropSpecialObjOrder(COrderable* pOwner, MO_TYPE type) : COrderWithEvents(pOwner), m_type(type) {}
    CDropSpecialObjOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return COrderType(OT_DROP_SPECIAL_OBJ); }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;

private:
    MO_TYPE m_type = MO_UNKNOWN;
};

// Builds the concrete order of a saved type, or null when the type has no concrete class.
IOrder* LoadConcreteOrder(COrderable* pOwner, COrderType type, Base::CDualInBuffer& in);

} // namespace Game
