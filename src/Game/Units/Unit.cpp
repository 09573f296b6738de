#include "Game/Units/Unit.h"

#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/MoveTask.h"
#include "Game/Movement/Orders.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Movement/Teleporter.h"
#include "GameBase/Design.h"
#include "GameBase/UnitType.h"
#include "base/Stream.h"

namespace Game
{

CUnit* CUnit::s_pNeutralSlave = nullptr;

namespace
{

bool IsUnitMovingToDestination(const CMapObj* pObj)
{
    const CUnit* pUnit = const_cast<CMapObj*>(pObj)->CastToUnit();
    return pUnit && pUnit->IsMovingToDestination();
}

bool IsTileFreeForUnit(CGameTile* pTile, void* pData)
{
    return pTile->IsTileNotOccupiedFor(static_cast<CUnit*>(pData));
}

// The simple event of a unit whose move ended on a tile another blocker holds: it is put on the
// nearest tile within 5 rings that it may stand on, and stays when there is none.
void MoveOffOccupiedTile(void* pTarget, int)
{
    CUnit* pUnit = static_cast<CUnit*>(pTarget);
    if (!pUnit->GetTile() || !g_pMap)
        return;
    if (CGameTile* pFree = g_pMap->FindNearestTile(&IsTileFreeForUnit, pUnit, pUnit->GetTileIndex(), 5))
        pUnit->SetTile(pFree);
}

} // namespace

// ---- CUnitWorker ----

void CUnitWorker::OnIdle(ITask*, bool)
{
    m_pUnit->OnWorkerIdle();
}

int CUnitWorker::GetMapObjId() const
{
    return m_pUnit->GetId();
}

Base::CString CUnitWorker::GetDescription() const
{
    return Base::CString(64, u"Worker of %s", m_pUnit->GetDescription().c_str());
}

// ---- CUnit ----

CUnit::CUnit() : m_worker(this) {}

CUnit::~CUnit()
{
    delete m_pTeleporter;
    delete m_pPropeller;
}

bool CUnit::DesignTeleports(const CDesign* pDesign)
{
    if (!pDesign)
        return false;
    const U_TYPE utype = pDesign->GetUnitType();
    return pDesign->FindOrder(2) >= 0 || utype == U_GATE_TWINS || utype == U_GATE_TWIN;
}

CUnit* CUnit::Create(CDesign* pDesign, const SCreateParams& params, int nMovementClass, bool bAirborne)
{
    CUnit* pUnit = new CUnit();
    pUnit->m_pDesign = pDesign;
    pUnit->Init(params, pDesign ? pDesign->GetAttackDesirabilityScore(nullptr) : 0.0f, -1.0f);
    pUnit->m_nMovementClass = nMovementClass;
    pUnit->m_bAirborne = bAirborne;
    pUnit->m_pPropeller = CMoveEngine::Create(pUnit, pDesign, &pUnit->m_worker);
    if (DesignTeleports(pDesign))
        pUnit->m_pTeleporter = CreateTeleporter(pUnit, pDesign, &pUnit->m_worker);
    pUnit->OnFinishMapObjInit(SFinishInitParams{&params, false});
    pUnit->CreateGenericOrder();
    if (CPlayer* pPlayer = params.pPlayer ? params.pPlayer->CastToPlayer() : nullptr)
        pPlayer->AddUnit(pUnit);
    if (pDesign && pDesign->HasWeapon() && params.pPlayer)
        pUnit->SetWeaponDesign(&pDesign->GetWeapon());
    return pUnit;
}

void CUnit::SetOwner(IGamePlayer* pPlayer)
{
    IGamePlayer* pOld = GetGamePlayer();
    if (m_idSelection == -1 || pOld != pPlayer)
    {
        if (CPlayer* pOldPlayer = pOld && m_idSelection != -1 ? pOld->CastToPlayer() : nullptr)
            pOldPlayer->ReleaseSelectionId(this, m_idSelection);
        CPlayer* pNew = pPlayer ? pPlayer->CastToPlayer() : nullptr;
        m_idSelection = pNew ? pNew->AssignSelectionId(this) : -1;
    }
    SetOwnerPlayer(pPlayer);
}

float CUnit::GetPopulationScore() const
{
    const float fScore = m_pDesign ? m_pDesign->GetPopLimitScore() : 0.0f;
    return fScore > 0.0f ? fScore : 0.0f;
}

float CUnit::GetScore() const
{
    return m_pDesign ? m_pDesign->GetCostScore() : 0.0f;
}

void CUnit::CreateNeutralUnits()
{
    if (s_pNeutralSlave || !g_pNeutralPlayer || !g_pdesignThrall)
        return;
    CUnit* pSlave = Create(g_pdesignThrall, SCreateParams(MO_UNIT, STileIndex(1), g_pNeutralPlayer));
    pSlave->SetTile(nullptr);
    s_pNeutralSlave = pSlave;
}

void CUnit::ReleaseNeutralUnits()
{
    if (CUnit* pSlave = s_pNeutralSlave)
        pSlave->Destroy();
    s_pNeutralSlave = nullptr;
}

void CUnit::InitUnitModule()
{
    g_pfnIsMovingToDestination = &IsUnitMovingToDestination;
    g_apfnSimpleEventHandlers[c_nMoveOffOccupiedTileEvent] = &MoveOffOccupiedTile;
}

bool CUnit::IsMoving() const
{
    return m_pPropeller && m_pPropeller->IsMoving();
}

float CUnit::GetFacing() const
{
    const CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngineConst() : nullptr;
    return pEngine ? pEngine->GetFacingValue() : CMapObj::GetFacing();
}

void CUnit::CalcPosAndDirection(SPos& pos, float& fDirection) const
{
    if (m_pPropeller)
        m_pPropeller->CalcPosAndFacing(pos, fDirection);
    else
        CMapObj::CalcPosAndDirection(pos, fDirection);
}

float CUnit::GetCurrentSpeed() const
{
    return m_pPropeller ? m_pPropeller->GetSpeed() : 0.0f;
}

bool CUnit::IsMovingToDestination() const
{
    const CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngineConst() : nullptr;
    const CMoveTask* pMove = pEngine ? pEngine->GetCurrentMoveTask() : nullptr;
    return pMove && pMove->HasDestination();
}

void CUnit::MoveToPos(const SMoveParams& params, bool bClear)
{
    m_bStopped = false;
    m_pPropeller->MoveTo(params, bClear);
}

void CUnit::StopMoving()
{
    m_bStopped = true;
    m_bPursuit = false;
    m_pPropeller->Stop();
}

void CUnit::SetTile(CGameTile* pTile)
{
    CGameTile* pTileOld = GetTile();
    CAttackee::SetTile(pTile);
    if (GetTile() != pTileOld)
        OnMoved();
    if (pTile && m_pPropeller)
        if (CMoveEngine* pEngine = m_pPropeller->AsMoveEngine())
            pEngine->OnLeaderStep();
}

void CUnit::StartFollowing(CMoveEngine* pLeader, STileIndex tiFollow, bool bNoMove)
{
    if (m_pToFollow)
        StopFollowing();
    m_pToFollow = pLeader;
    m_tiFollow = tiFollow;
    pLeader->SetFollower(this, true);
    if (bNoMove || m_bStopped)
        return;
    const CUnit* pLeaderUnit = pLeader->GetOwner();
    if (pLeaderUnit->IsOnMap() && IsOnMap() &&
        STilePos::DistSquared(pLeaderUnit->GetTilePos(), GetTilePos()) > 2.5f * 2.5f)
        m_pPropeller->MoveTo(SMoveParams(pLeaderUnit->GetTileIndex(), 2.5f), false);
}

void CUnit::StopFollowing()
{
    if (!m_pToFollow)
        return;
    m_pToFollow->SetFollower(this, false);
    m_pToFollow = nullptr;
    m_tiFollow = STileIndex();
    if (GetCurrentOrderType() == COrderType(13))
        m_worker.FlagAsIdle(nullptr, false);
}

void CUnit::OnFollowStep()
{
    if (!m_pToFollow || !IsOnMap())
        return;
    const CUnit* pLeader = m_pToFollow->GetOwner();
    if (m_tiFollow.IsOnMap() && STilePos::DistSquared(GetTilePos(), STilePos(m_tiFollow)) <= 8.0f * 8.0f)
    {
        StopFollowing();
        return;
    }
    if (pLeader->IsOnMap() && STilePos::DistSquared(GetTilePos(), pLeader->GetTilePos()) > 3.5f * 3.5f)
        m_pPropeller->MoveTo(SMoveParams(pLeader->GetTileIndex(), 1.5f), true);
}

bool CUnit::BeginOrder(COrderType type)
{
    return COrderable::BeginOrder(type);
}

void CUnit::OnWorkerIdle()
{
    if (GetCurrentOrder())
        OnCurrentOrderDone();
}

void CUnit::OrderMoveTo(const SMoveParams& params, bool bReplace)
{
    QueueOrder(new CMoveToOrder(this, params), bReplace);
}

void CUnit::OrderMoveAndEngage(const SMoveParams& params, bool bReplace)
{
    QueueOrder(new CMoveAndEngage(this, params, false), bReplace);
}

void CUnit::OrderFollow(int idTarget, bool bReplace)
{
    QueueOrder(new CFollowOrder(this, idTarget), bReplace);
}

void CUnit::OrderAttendTo(int idTarget, bool bReplace)
{
    QueueOrder(new CAttendToOrder(this, idTarget), bReplace);
}

void CUnit::OrderEnterTunnel(int idTunnel, bool bReplace)
{
    QueueOrder(new CEnterTunnelOrder(this, idTunnel), bReplace);
}

void CUnit::OrderExitTransport(IGameMapObj* pTransporter, bool bReplace)
{
    SubmitOrderWithMapObj(COrderType(16), pTransporter, bReplace);
}

void CUnit::OrderDropTech(int nTech, bool bReplace)
{
    QueueOrder(new CDropTechOrder(this, nTech), bReplace);
}

void CUnit::OrderDropSpecialObj(int nValue, bool bReplace)
{
    QueueOrder(new CDropSpecialObjOrder(this, MO_TYPE(nValue)), bReplace);
}

void CUnit::Attack(int idTarget, bool bReplace)
{
    if (HasWeapon())
    {
        QueueOrder(new CAttackOrder(this, idTarget, false), bReplace);
        return;
    }
    CMapObj* pTarget = CMapObj::LookUpMapObj(idTarget);
    if (pTarget && !pTarget->IsDestroyed() && pTarget->IsOnMap())
        QueueOrder(new CMoveAndEngage(this, SMoveParams(pTarget->GetTileIndex(), 0.0f), false), bReplace);
}

void CUnit::SaveMovement(Base::CDualOutBuffer& out) const
{
    m_pPropeller->SaveFacing(out);
    m_worker.SaveWorker(out);
}

void CUnit::LoadMovement(Base::CDualInBuffer& in)
{
    m_pPropeller->LoadFacing(in);
    m_worker.InitWorker(&in);
}

float CUnit::GetMaxHitPoints() const
{
    return m_pDesign ? m_pDesign->m_fHitPoints : 1.0f;
}

float CUnit::GetVulnerabilityRadius() const
{
    return m_pDesign ? m_pDesign->m_distRadius : 0.0f;
}

float CUnit::GetBaseResistance(int nClass) const
{
    return m_pDesign && nClass >= 0 && nClass < WC_TOTAL ? m_pDesign->m_afResistance[nClass] : 0.0f;
}

bool CUnit::CanBePoisoned() const
{
    return m_pDesign && IsOrganicHull(m_pDesign->GetUnitType());
}

float CUnit::GetCostScore() const
{
    return m_pDesign ? m_pDesign->GetCostScore() : 0.0f;
}

void CUnit::ApproachTarget(CAttackee* pTarget)
{
    if (m_pPropeller && pTarget)
        m_pPropeller->MoveIntoAttackRange(pTarget, false);
}

Base::CString CUnit::GetDescription() const
{
    return Base::CString(64, u"Unit %d", GetId());
}

void CUnit::Destroy()
{
    if (s_pNeutralSlave == this)
        s_pNeutralSlave = nullptr;
    if (CPlayer* pPlayer = GetGamePlayer() ? GetGamePlayer()->CastToPlayer() : nullptr)
        pPlayer->OnUnitRemoved(this);
    CancelCurrentOrder();
    StopFollowing();
    if (CMoveEngine* pEngine = m_pPropeller->AsMoveEngine())
        pEngine->OnLeaderDestroyed();
    m_worker.OnDestroy();
    ClearScan();
    OnDestroyAttackee();
    OnDestroy();
    FlagForDeletion();
}

} // namespace Game
