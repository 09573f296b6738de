// What the service buildings (fountains, the Fire Dome, the repair station, the salvage yard)
// share: the "Service" order's target rules and the link shown while a service runs.
//
//   if (CAttackee* p = ServiceOrderUnit(type, params)) ...   // a unit to serve now
//   m_link.Show(pSubject);  ...  m_link.Clear();
#pragma once

#include "GameBase/OrderType.h"
#include "base/Smart.h"

namespace Game
{

class CAttackee;
class CMapObjLink;
class IGameMapObjBase;
class IOrder;
struct SOrderParams;

// A "Service" order is valid without a target or on an attackee.
bool IsServiceTargetValid(const IGameMapObjBase* pTarget);
// An order object carries no target: a "Service" order is judged as one without.
bool IsServiceOrder(const IOrder* pOrder);
// The target of a "Service" order when it is an attackee that is no structure, else null.
CAttackee* ServiceOrderUnit(COrderType type, const SOrderParams& params);
// The patient's attacker part is moving: the service buildings wait until it stops.
bool IsMovingPatient(const CAttackee* pPatient);

// The link to the subject of the running service; a new subject gets a new link.
class CServiceLink
{
public:
    CServiceLink() = default;
    CServiceLink(const CServiceLink&) = delete;
    CServiceLink& operator=(const CServiceLink&) = delete;

    void Show(CAttackee* pSubject);
    void Clear();
    CMapObjLink* Get() const { return m_rLink.Get(); }

private:
    // Cleared when the link goes first (the game is torn down).
    Base::TBackPtr<CMapObjLink> m_rLink;
};

} // namespace Game
