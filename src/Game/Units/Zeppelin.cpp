/*
 * Creates the Zeppelin and routes its orders between the transporter it owns and the unit base.
 * Load and unload go to the transporter, and everything else goes to CUnit. The transporter exists
 * from before the unit's set-up until Destroy gives it up, so the methods that use it test for
 * null.
 */
#include "Game/Units/Zeppelin.h"

#include "Game/Movement/OrderParams.h"
#include "Game/Units/Transporter.h"
#include "GameBase/Balance.h"

#include <utility>

namespace Game
{

namespace
{

constexpr float c_fFlyingAltitude = 3.0f;
constexpr float c_fLandedAltitude = 0.33f;

} // namespace

IGameMapObj* CZeppelinImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    // Works on a copy, so setting the design does not alter the caller's record. The context must
    // point to an SCreateParams.
    SCreateParams params = *static_cast<const SCreateParams*>(pCreateParams);
    params.pDesign = pDesign;
    CZeppelinImpl* pUnit = new CZeppelinImpl();
    // Attached before InitUnit, so GetOwnTransporter already has an answer while the unit is being
    // set up.
    pUnit->m_pOwnTransporter = new CTransporterImpl(pUnit, g_balance.fZeppelinCargoSize);
    pUnit->InitUnit(params);
    pUnit->FinishCreation(params);
    return pUnit;
}

CZeppelinImpl::~CZeppelinImpl()
{
    // A Zeppelin never destroyed (a test's) still lets its transporter go.
    if (m_pOwnTransporter)
        m_pOwnTransporter->Release();
}

void CZeppelinImpl::AddSupportedOrders(Base::TStack<COrderType>& aTypes) const
{
    aTypes.Add(COrderType(CTransporterImpl::c_nOrderUnload));
}

bool CZeppelinImpl::IsOrderValid(SOrderParams& params) const
{
    const int nType = int(params.type);
    // The transporter alone decides on these two orders; once it is gone they are refused without
    // asking CUnit.
    if (nType == CTransporterImpl::c_nOrderLoad || nType == CTransporterImpl::c_nOrderUnload)
        return m_pOwnTransporter && m_pOwnTransporter->SupportsOrder(nType);
    return CUnit::IsOrderValid(params);
}

bool CZeppelinImpl::BeginOrderAtTile(COrderType type, STileIndex ti)
{
    if (int(type) == CTransporterImpl::c_nOrderUnload && m_pOwnTransporter)
        return m_pOwnTransporter->ExecuteOrderAtTile(int(type), ti);
    return CUnit::BeginOrderAtTile(type, ti);
}

bool CZeppelinImpl::BeginOrderOnMapObj(COrderType type, IGameMapObjBase* pTarget)
{
    // Loading needs an object, unloading a tile. A null target is passed on as null.
    if (int(type) == CTransporterImpl::c_nOrderLoad && m_pOwnTransporter)
        return m_pOwnTransporter->ExecuteOrderOnObject(int(type), pTarget ? pTarget->CastToMapObj() : nullptr);
    return CUnit::BeginOrderOnMapObj(type, pTarget);
}

void CZeppelinImpl::OnOrderStarting(IOrder* pOrder)
{
    // A newly starting order drops the transporter's pending tasks before the base handles it.
    if (m_pOwnTransporter)
        m_pOwnTransporter->ClearTasks();
    CUnit::OnOrderStarting(pOrder);
}

float CZeppelinImpl::CalcAltitude() const
{
    return CMapObj::CalcAltitude() + (IsLanded() ? c_fLandedAltitude : c_fFlyingAltitude);
}

void CZeppelinImpl::GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const
{
    CUnit::GetMouseOverInfo(aLines);
    if (m_pOwnTransporter)
        m_pOwnTransporter->AddMouseOverInfo(aLines);
}

void CZeppelinImpl::OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker)
{
    // In place of the unit base's notice, as the Zeppelin always did.
    if (m_pOwnTransporter)
        m_pOwnTransporter->KillCargo(pKiller, pAttacker);
}

void CZeppelinImpl::Destroy()
{
    if (IsDestroyed())
        return;
    // Keeps the object alive through CUnit::Destroy, since m_pOwnTransporter is still read
    // afterwards.
    Base::TRef<CGameObj> rSelf = static_cast<CGameObj*>(this);
    CUnit::Destroy();
    // Destroy hands the transporter to the garbage, which deletes it.
    if (CTransporterImpl* pTransporter = std::exchange(m_pOwnTransporter, nullptr))
        pTransporter->Destroy();
}

} // namespace Game
