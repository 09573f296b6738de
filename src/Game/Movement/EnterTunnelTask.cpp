#include "Game/Movement/EnterTunnelTask.h"

#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/StageData.h"
#include "Game/Structures/TunnelGate.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Design.h"
#include "base/MathUtil.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Vector2D.h"

#include <algorithm>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nCastTunnelGate = 15;
constexpr float c_fReachedGateDistSquared = 1.5f;
constexpr float c_fWalkAwayDistance = 6.0f;
constexpr float c_fWalkAwayTolerance = 3.0f;
// How far from its gate a unit let out of the tunnel may be put down.
constexpr int c_nReturnRings = 5;

IGameTunnelGate* LookUpGate(int id)
{
    return static_cast<IGameTunnelGate*>(LookUpMapObjAs(c_nCastTunnelGate, id));
}

float TopSpeedOf(const CUnit* pUnit)
{
    const CDesign* pDesign = pUnit->GetDesign();
    return pDesign ? pDesign->GetMovementAttributes().fTopSpeed : 0.0f;
}

// The free tile nearest the gate, or the gate's own tile when every tile around is taken.
CGameTile* FindTileBesideGate(CUnit* pUnit, const IGameTunnelGate* pGate)
{
    STilePredicateWithArg<bool, const CMapObj*> test{&CGameTile::IsTileNotOccupiedFor, pUnit};
    CGameTile* pTile = g_pMap->FindNearestTile(&InvokeTilePredicateWithArg<bool, const CMapObj*>, &test,
                                               pGate->GetTileIndex(), c_nReturnRings);
    return pTile ? pTile : pGate->GetTile();
}

} // namespace

CUnit* GetTaskUnit(const ITask* pTask)
{
    CWorker* pWorker = pTask->GetWorker();
    if (!pWorker)
        return nullptr;
    CMapObj* pObj = CMapObj::LookUpMapObj(pWorker->GetMapObjId());
    return pObj ? pObj->CastToUnit() : nullptr;
}

CEnterTunnelTask::CEnterTunnelTask(IGameTunnelGate* pGate) : ITask(TK_ENTER_TUNNEL), m_idGate(pGate->GetId())
{
}

CEnterTunnelTask::CEnterTunnelTask(int idGate, int cAttemptsLeft)
    : ITask(TK_ENTER_TUNNEL), m_idGate(idGate), m_cAttemptsLeft(cAttemptsLeft)
{
}

void CEnterTunnelTask::SaveTask(Base::CDualOutBuffer& out)
{
    // A unit saved inside the tunnel is off the map and not carried by the stage: only the walk
    // to the gate is saved.
    out.PutInt(m_idGate);
    out.PutInt(m_cAttemptsLeft);
}

ITask* CEnterTunnelTask::Load(CWorker*, Base::CDualInBuffer& in, SDivert&)
{
    const int idGate = CSerializer::LoadedObjectId(in.GetInt());
    const int cAttempts = in.GetInt();
    if (in.HasError() || !LookUpGate(idGate))
        return nullptr;
    return new CEnterTunnelTask(idGate, cAttempts < 0 ? 0 : std::min(cAttempts, c_cAttempts));
}

void CEnterTunnelTask::RegisterLoader()
{
    CWorker::RegisterTaskLoader(TK_ENTER_TUNNEL, &CEnterTunnelTask::Load);
}

CUnit* CEnterTunnelTask::GetUnit() const
{
    return GetTaskUnit(this);
}

int CEnterTunnelTask::OnExecute()
{
    if (m_bEntered)
        return c_nStepDone;
    if (m_cAttemptsLeft-- <= 0)
    {
        BASE_TRACE(c_nChannel, 3, u"ABORT: m_cAttemptsLeft-- <= 0\n");
        return c_nStepAborted;
    }
    IGameTunnelGate* pGate = LookUpGate(m_idGate);
    if (!pGate)
    {
        BASE_TRACE(c_nChannel, 3, u"ABORT: !pTunnel\n");
        return c_nStepAborted;
    }
    CUnit* pUnit = GetUnit();
    if (!pUnit)
        return c_nStepAborted;
    if (STilePos::DistSquared(pUnit->GetTilePos(), pGate->GetTilePos()) > c_fReachedGateDistSquared)
    {
        // The walk to the gate runs in front of this task, which then executes again.
        SMoveParams params(pGate->GetTileIndex(), 0.0f);
        pUnit->GetPropeller()->MoveToNow(params);
        return c_nStepWait;
    }
    if (!pGate->IsLinked())
    {
        BASE_TRACE(c_nChannel, 3, u"ABORT: !pTunnel->IsLinked()\n");
        return c_nStepAborted;
    }
    const IGameTunnelGate* pExit = pGate->GetLinkedTunnelGate();
    if (!pExit)
        return c_nStepAborted;
    const float fDistance = pUnit->GetPos().Dist(pExit->GetPos());
    m_idExit = pExit->GetId();
    m_bEntered = true;
    pGate->OnPassenger(pUnit, true);
    pUnit->SetTile(nullptr);
    const float fTopSpeed = TopSpeedOf(pUnit);
    // A unit that cannot move still comes out, one tick later.
    const int ticks = fTopSpeed > 0.0f ? Base::RoundToInt(fDistance / fTopSpeed) : 1;
    return ticks < 1 ? 1 : ticks;
}

void CEnterTunnelTask::OnDone()
{
    if (m_bEntered)
        LeaveTunnel(true);
}

bool CEnterTunnelTask::OnInterrupt(int, bool)
{
    if (m_bEntered)
        LeaveTunnel(false);
    return true;
}

void CEnterTunnelTask::LeaveTunnel(bool bPlace)
{
    m_bEntered = false;
    CUnit* pUnit = GetUnit();
    CMapObj* pObj = CMapObj::LookUpMapObj(m_idGate);
    IGameTunnelGate* pGate = pObj ? pObj->CastToGameTunnelGate() : nullptr;
    BASE_ASSERT_TEXT(pGate, "pTunnel");
    if (pObj && !pGate && g_psinkTethraClient)
        g_psinkTethraClient->OnInternalSyncError();
    if (!pUnit)
        return;
    if (pGate)
        pGate->OnPassenger(pUnit, false);
    // A unit destroyed inside (with its gate) stays where it is.
    if (pUnit->IsDestroyed())
        return;
    // The gate the unit travels to: the entry gate's partner, or, when the entry gate went while
    // the unit was inside, the gate it was heading for.
    IGameTunnelGate* pExit = nullptr;
    if (pGate)
        pExit = pGate->IsLinked() ? pGate->GetLinkedTunnelGate() : nullptr;
    else if (CMapObj* pExitObj = CMapObj::LookUpMapObj(m_idExit))
        pExit = pExitObj->CastToGameTunnelGate();
    if (!bPlace || !pExit)
    {
        // Back beside a gate rather than lost off the map: the one it went in by if it stands.
        if (IGameTunnelGate* pBeside = pGate ? pGate : pExit)
            pUnit->SetTile(FindTileBesideGate(pUnit, pBeside));
        return;
    }
    pUnit->SetTile(pExit->GetTile());
    const Base::CVector2D dir = Base::CVector2D::RandomDirection(g_rng);
    SPos pos = pUnit->GetPos();
    pos.x += dir.x * c_fWalkAwayDistance;
    pos.y += dir.y * c_fWalkAwayDistance;
    pos.ClipFromBorder();
    SMoveParams params(pos.TileIndex(), c_fWalkAwayTolerance);
    pUnit->MoveToPos(params, false);
}

} // namespace Game
