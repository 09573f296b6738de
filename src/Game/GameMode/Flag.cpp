/*
 * Runs the rules of a capture-the-flag flag from a step on the time line. Putting the flag on a
 * tile starts the step; each step looks at the live units on that tile and applies at most one
 * rule: take, capture or return. Moving the flag goes through SetTile, which is also what restarts
 * a step that has stopped, so a flag off the map costs no steps.
 */
#include "Game/GameMode/Flag.h"

#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"

namespace Game
{

namespace
{

CFlagImpl* FlagOf(CMisEntity* pEntity)
{
    return dynamic_cast<CFlagImpl*>(pEntity);
}

} // namespace

CFlagImpl* CFlagImpl::Create(STileIndex ti, int nExtra, IGamePlayer* pPlayer)
{
    (void)nExtra; // flags keep no extra value
    CFlagImpl* pFlag = new CFlagImpl();
    pFlag->m_tiHome = ti;
    const SCreateParams params(MO_FLAG, ti, pPlayer);
    pFlag->InitMisEntity(params);
    pFlag->OnFinishMapObjInit({&params, false});
    return pFlag;
}

CFlagImpl::~CFlagImpl()
{
    if (m_step.IsInTimeLine())
        m_step.RemoveFromTimeLine();
}

void CFlagImpl::SendHome()
{
    if (m_tiHome.IsOnMap())
        SetTile(m_tiHome.GetGameTile());
}

void CFlagImpl::SetTile(CGameTile* pTile)
{
    CMisEntity::SetTile(pTile);
    // A step still pending keeps its tick, so moving the flag between two tiles does not start the
    // 25 ticks anew.
    if (GetTile() && !m_step.IsInTimeLine() && g_pTimeLine)
        m_step.AddToTimeLine(c_ticksFirstStep);
}

void CFlagImpl::Destroy()
{
    if (IsDestroyed())
        return;
    // Leaving the time line, the trigger or OnDestroy may drop the last other reference, so this
    // one keeps the flag alive to the end.
    Base::TRef<CMisEntity> rSelf = this;
    FlagForDeletion();
    if (m_step.IsInTimeLine())
        m_step.RemoveFromTimeLine();
    FireDestroyTrigger();
    OnDestroy();
}

Base::CString CFlagImpl::GetDescription() const
{
    Base::CString strWhere(u"off map");
    if (GetTile())
        strWhere = Base::CString(40, u"(%d, %d)", GetTilePos().x, GetTilePos().y);
    return Base::CString(200, u"%s (%2x at %s)", GetMapObjName(GetType(), false).c_str(), unsigned(GetId()),
                         strWhere.c_str());
}

void CFlagImpl::CStep::OnTriggered()
{
    const int ticks = m_pOwner->Step();
    // A put-down inside Step has already scheduled the step 25 ticks ahead; adding it again would
    // enter it twice.
    if (ticks > 0 && !IsInTimeLine())
        AddToTimeLine(ticks);
}

int CFlagImpl::Step()
{
    if (!GetTile() || IsDestroyed())
        return -1;
    const STilePos tpos = GetTilePos();
    Base::TList<CUnit> aUnits;
    // Equal corners make a rectangle of one tile, the flag's own.
    CUnit::CollectLiveUnitsInRect(STileRect(tpos.x, tpos.y, tpos.x, tpos.y), aUnits);
    Base::TRef<CMisEntity> rSelf = this;
    for (int i = 0; i < aUnits.Count(); ++i)
    {
        bool bTaken = false;
        if (ApplyRules(aUnits[i], bTaken))
        {
            // A put-down in the rules started this step again; the taken flag waits off the map.
            if (bTaken || m_step.IsInTimeLine())
                return -1;
            // Reached after a capture, where this flag never moved and so needs its next step
            // scheduled here.
            return c_ticksStepPeriod;
        }
    }
    return c_ticksStepPeriod;
}

bool CFlagImpl::ApplyRules(CUnit* pUnit, bool& bTaken)
{
    CMisEntity* pCarried = pUnit->GetFlagEntity();
    // Take: an enemy on the ground that carries no flag yet.
    if (pUnit->GetGameTeam() != GetGameTeam() && !pUnit->IsAirborne() && !pCarried)
    {
        pUnit->SetCarriedFlag(this);
        SetTile(nullptr);
        bTaken = true;
        // Only the owning player's unit captures: a teammate bringing an enemy flag here changes
        // nothing.
        return true;
    }
    // Capture: the flag's own player brings an enemy flag home while this one is at home.
    if (pUnit->GetGamePlayer() == GetGamePlayer() && IsAtHome() && pCarried)
    {
        CFlagImpl* pOther = FlagOf(pCarried);
        // Clearing the unit's variable may release the flag, which is still read below for its
        // player and the capture event.
        Base::TRef<CMisEntity> rOther = pCarried;
        pUnit->SetCarriedFlag(nullptr);
        if (pOther)
            pOther->SendHome();
        CPlayer* pCapturer = pUnit->GetGamePlayer() ? pUnit->GetGamePlayer()->CastToPlayer() : nullptr;
        CPlayer* pLoser = pCarried->GetGamePlayer() ? pCarried->GetGamePlayer()->CastToPlayer() : nullptr;
        // The front end reads the losing player from the captured flag.
        if (pCapturer)
            pCapturer->OnFlagCaptured(pCarried);
        if (pLoser)
            pLoser->OnFlagLost();
        return true;
    }
    // Return: the flag's team finds it away from home.
    if (!IsAtHome() && pUnit->GetGameTeam() == GetGameTeam())
    {
        SendHome();
        return true;
    }
    return false;
}

void CFlagImpl::DropCarriedFlag(CUnit* pUnit, STileIndex ti)
{
    CMisEntity* pCarried = pUnit->GetFlagEntity();
    if (!pCarried)
        return;
    Base::TRef<CMisEntity> rFlag = pCarried;
    pUnit->SetCarriedFlag(nullptr);
    // A destroyed flag or an off-map tile only clears the unit's variable.
    if (ti.IsOnMap() && !pCarried->IsDestroyed())
        pCarried->SetTile(ti.GetGameTile());
}

} // namespace Game
