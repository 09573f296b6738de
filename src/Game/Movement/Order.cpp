/*
 * Runs the life cycle shared by orders and the three generic orders, which do no work themselves:
 * Begin hands the type, tile or target to the owning COrderable, whose answer decides whether the
 * order runs. CancelOnce is the queue's way into the virtual Cancel, and the overrides here finish
 * in COrderWithEvents::Cancel, which gives back the watch and tells the sink. The loading
 * constructors read back what SaveOrderData wrote, after the cancelled bit.
 */
#include "Game/Movement/Order.h"

#include "Game/World/LastSeenObj.h"
#include "Game/World/MapObj.h"
#include "Game/Movement/Orderable.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

constexpr int c_nAttackOrder = 9;
constexpr int c_nAttackGround = 33;
constexpr int c_nAttackGrayedTarget = 34;

COrderType ReadCheckedType(int nType)
{
    // Saved data: a bad type is refused, never asserted.
    const COrderType type(nType);
    return type.IsValid() ? type : COrderType(-1);
}

} // namespace

void IOrder::CancelOnce(IOrder* pNext)
{
    if (m_bCancelled)
        return;
    // Set before the virtual call, so a Cancel that leads back here returns at once.
    m_bCancelled = true;
    Cancel(pNext);
}

COrderWithEvents::COrderWithEvents(COrderable* pOwner, Base::CDualInBuffer& in) : IOrder(pOwner)
{
    // Mission sinks are not saved, so a loaded order waits on nothing.
    m_bCancelled = in.GetBits().GetBit();
}

void COrderWithEvents::Cancel(IOrder*)
{
    if (m_bWatched)
    {
        // Cleared before the owner is told, so one watch lowers the owner's count once at most.
        m_bWatched = false;
        if (m_pOwner)
            m_pOwner->EndOrderWatch();
    }
    // The sink hears last, when the watch has already been given back.
    if (m_pSink)
        m_pSink->OnOrderEnded(this);
}

CGenericOrder::CGenericOrder(COrderable* pOwner, Base::CDualInBuffer& in)
    : COrderWithEvents(pOwner, in), m_type(ReadCheckedType(in.GetInt()))
{
}

bool CGenericOrder::Begin()
{
    return m_pOwner && m_pOwner->BeginOrder(m_type);
}

void CGenericOrder::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(int(m_type));
}

// The base reads the cancelled bit, then the members load in their declared order; m_type must
// stay declared ahead of m_ti to match SaveOrderData.
CGenericOrderWithPos::CGenericOrderWithPos(COrderable* pOwner, Base::CDualInBuffer& in)
    : COrderWithEvents(pOwner, in), m_type(ReadCheckedType(in.GetInt())),
      m_ti(STileIndex::Unchecked(in.GetInt()))
{
}

bool CGenericOrderWithPos::Begin()
{
    return m_pOwner && m_pOwner->BeginOrderAtTile(m_type, m_ti);
}

void CGenericOrderWithPos::Cancel(IOrder* pNext)
{
    KeepsSpecialAttackTarget(m_type, pNext);
    COrderWithEvents::Cancel(pNext);
}

void CGenericOrderWithPos::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutInt(int(m_type));
    out.PutInt(m_ti.i);
}

CGenericOrderWithMapObj::CGenericOrderWithMapObj(COrderable* pOwner, COrderType type,
                                                 const IGameMapObjBase* pTarget)
    : COrderWithEvents(pOwner), m_type(type)
{
    if (pTarget)
    {
        m_idTarget = pTarget->GetId();
        // Noted when the order is given and not updated while the order waits in the queue.
        m_tiTarget = pTarget->GetTileIndex();
    }
}

CGenericOrderWithMapObj::CGenericOrderWithMapObj(COrderable* pOwner, Base::CDualInBuffer& in)
    : COrderWithEvents(pOwner, in), m_type(ReadCheckedType(in.GetShort())), m_idTarget(in.GetInt()),
      m_tiTarget(STileIndex::Unchecked(in.GetInt()))
{
}

bool CGenericOrderWithMapObj::Begin()
{
    if (!m_pOwner)
        return false;
    if (CMapObj* pTarget = CMapObj::LookUpMapObj(m_idTarget))
        return m_pOwner->BeginOrderOnMapObj(m_type, pTarget);
    if (CLastSeenObj* pImage =
            IGameLastSeenObj::LookUpGameLastSeenObj(m_idTarget, m_tiTarget, m_pOwner->GetTeam()))
        return m_pOwner->BeginOrderOnMapObj(m_type, pImage);
    return false;
}

void CGenericOrderWithMapObj::Cancel(IOrder* pNext)
{
    KeepsSpecialAttackTarget(m_type, pNext);
    COrderWithEvents::Cancel(pNext);
}

void CGenericOrderWithMapObj::SaveOrderData(Base::CDualOutBuffer& out)
{
    out.PutShort(int(m_type));
    out.PutInt(m_idTarget);
    out.PutInt(m_tiTarget.i);
}

// Type 33 followed by order 9 or another 33 answers true; followed by 34 or by nothing it answers
// false. Types other than 33 and 34 answer true whatever follows.
bool KeepsSpecialAttackTarget(COrderType type, const IOrder* pNext)
{
    if (type != c_nAttackGround && type != c_nAttackGrayedTarget)
        return true;
    if (pNext && (pNext->GetOrderType() == c_nAttackOrder || pNext->GetOrderType() == type))
        return true;
    // The attacker drops its target here once combat objects carry attackers.
    return false;
}

} // namespace Game
