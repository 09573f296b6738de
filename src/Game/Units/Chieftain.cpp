/*
 * Runs a unit that sets things on fire and can levitate, with levitation kept as tasks on the
 * unit's worker. Orders reach BeginOrder, which starts, swaps or aborts a CActivateLevitationTask
 * or CLevitationTask. The other methods learn the state by looking at the worker's current task,
 * so a running switch has no flag of its own. The task loaders have to be registered before a
 * saved worker holding one of these tasks is read back.
 */
#include "Game/Units/Chieftain.h"

#include "Game/Combat/Launcher.h"
#include "Game/Combat/DirectShots.h"
#include "Game/Combat/Weapon.h"
#include "Game/Movement/OrderParams.h"
#include "Game/World/MapObjType.h"
#include "GameBase/Balance.h"
#include "GameBase/TechSummary.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/NumberWords.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

constexpr int c_cchLine = 200;
constexpr float c_fQuotedRadius = 0.4f;

// The order types a levitating Chieftain refuses: Move, Teleport, Follow, Stand Ground, Sprint.
bool IsRefusedWhileLevitating(int nType)
{
    return nType == 0 || nType == 2 || nType == 13 || nType == 14 || nType == 32;
}

} // namespace

IGameMapObj* CChieftainImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitOfKind<CChieftainImpl>(pDesign, pCreateParams);
}

void CChieftainImpl::RegisterTaskLoaders()
{
    CWorker::RegisterTaskLoader(TK_ACTIVATE_LEVITATION, &CActivateLevitationTask::Load);
    CWorker::RegisterTaskLoader(TK_LEVITATING, &CLevitationTask::Load);
}

int CChieftainImpl::GetBurnDuration(const CMapObj* pObj) const
{
    const CAttackee* pAttackee = pObj ? const_cast<CMapObj*>(pObj)->CastToAttackee() : nullptr;
    const float x = pAttackee ? pAttackee->GetVulnerabilityRadius() : c_fQuotedRadius;
    // Burn time grows with the upgrades and shrinks with the target's radius: no upgrade and
    // radius 0.5 give 700 ticks, one upgrade 1400. Without an attackee the quoted radius stands
    // in, and the result is at least 1.
    return std::max(1, int(float(m_nFireRainUpgrades + 1) * 350.0f / x));
}

bool CChieftainImpl::IsActivatingLevitation(bool bActivate, float* pfProgress) const
{
    const auto* pTask = dynamic_cast<const CActivateLevitationTask*>(GetWorker().GetCurrentTask());
    // The task serves both directions, so the caller's direction must match as well.
    if (!pTask || pTask->IsActivation() != bActivate)
        return false;
    if (pfProgress)
    {
        // Starting from the present tick makes the progress 1 if the worker writes no trigger
        // time. With a delay of 20 and the trigger 5 ticks ahead, the progress is 0.75.
        int tick = ITimeLine::Now();
        GetWorker().GetTriggerTime(&tick);
        const int ticksDelay = g_balance.ticksActivateLevitationDelay;
        *pfProgress = ticksDelay > 0 ? 1.0f - float(tick - ITimeLine::Now()) / float(ticksDelay) : 1.0f;
    }
    return true;
}

float CChieftainImpl::GetLauncherDamage() const
{
    return GetWeapon() ? GetWeapon()->GetCurrentDamage() : 0.0f;
}

// ---- unit ----

void CChieftainImpl::FillTechSummary(CMiniTechSummary& summary)
{
    CUnit::FillTechSummary(summary);
    summary.SetMinBuildingCount(MO_CHIEFTAIN_UPGRADE, float(m_nFireRainUpgrades));
}

void CChieftainImpl::FillDamageTooltip(float fDps, SInfoLine& line) const
{
    CUnit::FillDamageTooltip(fDps, line);
    const double fBurn = double(g_balance.fFireBurnDamage);
    // Replaces the text the base class has just written: 12 damage and a burn of 5 read "12 + 5".
    line.strValueText = Base::CString(c_cchLine, u"%0.0f + %0.0f", double(fDps), fBurn);
    line.strDescription = Base::CString(
        c_cchLine, u"Chieftain does %0.0f HP damage per second in burn damage, and more for large structures.", fBurn);
}

bool CChieftainImpl::BeginOrder(COrderType type)
{
    CWorker& worker = GetWorker();
    switch (int(type))
    {
    case c_nStopAttacking:
        // The target is tested again, since it may have vanished between the order's validation
        // and its start.
        if (GetWeapon() && GetWeapon()->HasTarget())
            ClearTarget(false);
        return true;
    case c_nActivateAura:
        // An activation that interrupts a deactivation goes straight back to levitating, without
        // serving the delay again.
        if (IsActivatingLevitation(false, nullptr))
            worker.Execute(new CLevitationTask(), true);
        else if (!IsChieftainLevitating())
            worker.Execute(new CActivateLevitationTask(true), false);
        return true;
    case c_nDeactivateAura:
        // Ending a levitation takes a task with its own delay, whereas an activation still under
        // way is simply aborted.
        if (IsChieftainLevitating())
            worker.Execute(new CActivateLevitationTask(false), true);
        else if (IsActivatingLevitation(true, nullptr))
            worker.AbortCurrentTask(false);
        return true;
    default:
        return CUnit::BeginOrder(type);
    }
}

bool CChieftainImpl::IsOrderValid(SOrderParams& params) const
{
    const int nType = int(params.type);
    if (IsChieftainLevitating() && IsRefusedWhileLevitating(nType))
        return false;
    if (nType == c_nStopAttacking)
        return GetWeapon() && GetWeapon()->HasTarget();
    return CUnit::IsOrderValid(params);
}

bool CChieftainImpl::GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksTotal) const
{
    const int nType = int(type);
    float fProgress = 0.0f;
    if ((nType == c_nActivateAura && IsActivatingLevitation(true, &fProgress)) ||
        (nType == c_nDeactivateAura && IsActivatingLevitation(false, &fProgress)))
    {
        ticksTotal = g_balance.ticksActivateLevitationDelay;
        // Turns progress back into ticks, rounded to the nearest so that float error cannot lose
        // one: 0.75 of 20 leaves 5. The switching delay is thus shown as the order's cooldown.
        ticksLeft = int(std::floor((1.0f - fProgress) * float(ticksTotal) + 0.5f));
        return true;
    }
    return CUnit::GetOrderCooldown(type, ticksLeft, ticksTotal);
}

void CChieftainImpl::SetTile(CGameTile* pTile)
{
    // Entering or leaving the map is allowed in any state, but a step from one tile to another is
    // not while levitating or switching.
    BASE_ASSERT_TEXT((pTile == nullptr || GetTile() == nullptr) ||
                         (!IsChieftainLevitating() && !IsActivatingLevitation(true, nullptr) &&
                          !IsActivatingLevitation(false, nullptr)),
                     "(pTile == NULL || m_pTile == NULL) || (!IsChieftainLevitating() && "
                     "!IsActivatingLevitation(true, NULL) && !IsActivatingLevitation(false, NULL))");
    CUnit::SetTile(pTile);
}

void CChieftainImpl::GetInfo(STechInfoRequest& request) const
{
    CUnit::GetInfo(request);
    if (request.typeUpgrade != MO_CHIEFTAIN_UPGRADE)
        return;
    const int n = m_nFireRainUpgrades;
    const float v = GetLauncherDamage();
    // One upgrade needs the singular; other counts are spelled out as words. The preview further
    // down uses the same formula with n + 1.
    if (n == 1)
        request.aEffect.Add(
            Base::CString(c_cchLine, u"Having one upgrade gives Fire Rain %dx burn duration", CalcFireRainBurn(n, v)));
    else
        request.aEffect.Add(Base::CString(c_cchLine, u"Having %s upgrades gives Fire Rain %dx burn duration",
                                          Base::IntToStr_WordForm(n, false).c_str(), CalcFireRainBurn(n, v)));
    request.aNext.Add(
        Base::CString(c_cchLine, u"Another upgrade would give %dx burn duration", CalcFireRainBurn(n + 1, v)));
}

void CChieftainImpl::Destroy()
{
    if (IsDestroyed())
        return;
    BASE_ASSERT_TEXT(m_apMapObjLinks[0] == nullptr, "m_aMapObjLinks[0] == NULL");
    CUnit::Destroy();
    // The base class must have taken the unit off its tile by now.
    BASE_ASSERT_TEXT(GetTile() == nullptr, "m_pTile == NULL");
}

// ---- tasks ----

int CChieftainImpl::CActivateLevitationTask::OnBegin()
{
    const CUnitWorker* pUnitWorker = dynamic_cast<const CUnitWorker*>(GetWorker());
    const CUnit* pUnit = pUnitWorker ? pUnitWorker->GetUnit() : nullptr;
    // Activation ends at once when the unit's surroundings already levitate. Deactivation, or a
    // worker that belongs to no unit, takes the full delay.
    if (m_bActivate && pUnit && pUnit->IsLevitatingSurroundings())
        return c_nStepDone;
    return g_balance.ticksActivateLevitationDelay;
}

void CChieftainImpl::CActivateLevitationTask::SaveTask(Base::CDualOutBuffer& out)
{
    // Load must read exactly this one bit, or whatever follows in the stream would be misread.
    // CLevitationTask reads nothing when it is loaded.
    out.GetBits().PutBit(m_bActivate);
}

ITask* CChieftainImpl::CActivateLevitationTask::Load(CWorker*, Base::CDualInBuffer& in, SDivert&)
{
    const bool bActivate = in.GetBits().GetBit();
    return new (std::nothrow) CActivateLevitationTask(bActivate);
}

ITask* CChieftainImpl::CLevitationTask::Load(CWorker*, Base::CDualInBuffer&, SDivert&)
{
    return new (std::nothrow) CLevitationTask();
}

} // namespace Game
