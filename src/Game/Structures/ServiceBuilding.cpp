/*
 * Holds the rules by which service buildings judge the target of an order and a patient, and keeps
 * the link to the subject being served. A building first checks the target, then asks
 * ServiceOrderUnit for the unit to serve.
 */
#include "Game/Structures/ServiceBuilding.h"

#include "Game/Combat/Attackee.h"
#include "Game/Combat/Attacker.h"
#include "Game/Movement/Order.h"
#include "Game/Movement/OrderParams.h"
#include "Game/World/MapObjLink.h"

namespace Game
{

bool IsServiceTargetValid(const IGameMapObjBase* pTarget)
{
    const CMapObj* pObj = pTarget ? const_cast<IGameMapObjBase*>(pTarget)->CastToMapObj() : nullptr;
    return !pTarget || (pObj && pObj->CastToAttackee());
}

bool IsServiceOrder(const IOrder* pOrder)
{
    return pOrder && pOrder->GetOrderType() == COrderType::OT_SERVICE_UNIT;
}

CAttackee* ServiceOrderUnit(COrderType type, const SOrderParams& params)
{
    if (type != COrderType::OT_SERVICE_UNIT || !params.pTarget)
        return nullptr;
    CMapObj* pObj = params.pTarget->CastToMapObj();
    // A structure passes IsServiceTargetValid but gives null here.
    return pObj && !pObj->CastToStructure() ? pObj->CastToAttackee() : nullptr;
}

bool IsMovingPatient(const CAttackee* pPatient)
{
    const CAttacker* pAttacker = const_cast<CAttackee*>(pPatient)->CastToAttacker();
    return pAttacker && pAttacker->IsMovingFlag();
}

void CServiceLink::Show(CAttackee* pSubject)
{
    // Repeated calls for the same subject keep the existing link.
    if (m_rLink && m_rLink->GetLinkedObj() == pSubject)
        return;
    Clear();
    // After Clear, a null subject or one off the map leaves no link.
    if (pSubject && pSubject->IsOnMap())
        m_rLink.Set(CreateMapObjLink(pSubject->GetTileIndex(), pSubject));
}

void CServiceLink::Clear()
{
    CMapObjLink* pLink = m_rLink.Get();
    // The reference is emptied before Destroy runs, so nothing called from there finds the old
    // link.
    m_rLink.Clear();
    if (pLink && !pLink->IsDestroyed())
        pLink->Destroy();
}

} // namespace Game
