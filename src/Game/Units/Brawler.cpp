/*
 * Runs a unit that can force enemy attackers to target it for a while, together with the shot that
 * does so. The taunt tech creates a launcher, and the order passes through SubmitOrder and
 * BeginOrder into its Launch. The launcher reports back through MoveIntoRange and OnLauncherIdle,
 * while the CTaunt shot taunts, waits and then releases its victims. InstallTauntShotCreator must
 * have filled the balance record before the first launch. The unit holds a reference to its latest
 * taunt and destroys it along with itself; the shot finds the unit through its live owner.
 */
#include "Game/Units/Brawler.h"

#include "Game/Combat/Weapon.h"
#include "Game/GameSinks.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Propeller.h"
#include "Game/World/Map.h"
#include "Game/World/MapObjType.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechSummary.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr int c_cCircleLimit = 10000;

// Search data handed through the map's void pointer to AcceptTaunted. PerformTaunt fills it by
// position, so the order of the fields matters; the list belongs to PerformTaunt.
struct STauntSearch
{
    SPos posCentre;
    float fRadius = 0.0f;
    bool bAirborne = false;
    Base::TList<CAttacker>* paFound = nullptr;
};

bool AcceptTaunted(CMapObj* pObj, void* pData)
{
    STauntSearch& s = *static_cast<STauntSearch*>(pData);
    CAttacker* pAttacker = pObj->CastToAttacker();
    if (!pAttacker || !pAttacker->IsTargetable())
        return false;
    if (pObj->GetType() == MO_SPOT || pObj->GetType() == MO_GRAYED_TARGET || pObj->IsAirborne() != s.bAirborne)
        return false;
    const SPos pos = pObj->GetPos();
    const float d = std::hypot(pos.x - s.posCentre.x, pos.y - s.posCentre.y);
    // The attacker's own radius counts, so touching the circle is enough: with radius 3 and an
    // attacker of radius 0.5, a distance of 3.5 passes and 3.6 does not.
    if (d > s.fRadius + pAttacker->GetVulnerabilityRadius())
        return false;
    s.paFound->Add(pAttacker);
    return true;
}

} // namespace

// ---- creation ----

IGameMapObj* CBrawlerImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    CBrawlerImpl* pBrawler = CreateUnitOfKind<CBrawlerImpl>(pDesign, pCreateParams);
    const SCreateParams& params = *static_cast<const SCreateParams*>(pCreateParams);
    // The null test keeps an unset global design from matching a null pDesign.
    pBrawler->m_bSuper = g_pdesignSuperBrawler && pDesign == g_pdesignSuperBrawler;
    // Units placed at game start and units of mission scripts are not announced.
    if (pBrawler->m_bSuper && !params.bScripted && ITimeLine::Now() > 0 && g_psinkGFX)
        g_psinkGFX->OnBrawlerCreated(pBrawler, pBrawler->MakeDesignText(u"%s was created."));
    return pBrawler;
}

void CBrawlerImpl::SetCurrentTaunt(CTaunt* pTaunt)
{
    m_rCurrentTaunt = pTaunt;
}

// ---- techs ----

void CBrawlerImpl::FillTechSummary(CMiniTechSummary& summary)
{
    CUnit::FillTechSummary(summary);
    if (m_bSkin)
        summary.SetResearchFlag(GT_BRAWLER_SKIN);
}

bool CBrawlerImpl::IsTechRelevant(GAME_TECH tech) const
{
    return tech == GT_BRAWLER_SKIN || tech == GT_BRAWLER_TAUNT || CUnit::IsTechRelevant(tech);
}

void CBrawlerImpl::OnTechApplied(const STechChange& change)
{
    if (change.tech == GT_BRAWLER_SKIN)
    {
        m_bSkin = change.fNewLevel >= 1.0f;
        return;
    }
    if (change.tech != GT_BRAWLER_TAUNT)
    {
        CUnit::OnTechApplied(change);
        return;
    }
    if (change.fNewLevel >= 1.0f)
    {
        // A repeated level keeps the existing launcher, and with it the time of the last launch on
        // which the cooldown rests.
        if (!m_pTauntLauncher)
            m_pTauntLauncher = CSimpleLauncher::Create(&g_balance.m_taunt, this, this);
    }
    else
        DestroyTauntLauncher();
}

void CBrawlerImpl::DestroyTauntLauncher()
{
    if (CSimpleLauncher* pLauncher = m_pTauntLauncher)
    {
        // The member is cleared before Destroy, so a callback that arrives during the destruction
        // no longer matches the taunt launcher and goes to CUnit.
        m_pTauntLauncher = nullptr;
        pLauncher->Destroy();
    }
}

void CBrawlerImpl::OnKilledAttackee(CAttackee* pVictim)
{
    CUnit::OnKilledAttackee(pVictim);
    // A kill restarts the c_ticksActive window that IsMoving reports, just as a taunt does through
    // OnTaunted.
    m_tickLastAction = ITimeLine::Now();
}

// ---- orders ----

void CBrawlerImpl::AddSupportedOrders(Base::TStack<COrderType>& aTypes) const
{
    CUnit::AddSupportedOrders(aTypes);
    aTypes.Add(COrderType(c_nTauntOrder));
}

STileIndex CBrawlerImpl::GetTauntTile() const
{
    // A walking Brawler aims at the end of its path and the taunt waits until it gets there; a
    // standing one taunts on its own tile. An index with i of -1 means there is no destination.
    const STileIndex tiDest = GetPropeller() && GetPropeller()->IsMoving() ? GetPropeller()->GetDestination() : STileIndex();
    return tiDest.i != -1 ? tiDest : GetTileIndex();
}

bool CBrawlerImpl::BeginOrder(COrderType type)
{
    if (int(type) != c_nTauntOrder)
        return CUnit::BeginOrder(type);
    if (m_pTauntLauncher)
        m_pTauntLauncher->Launch(new SSimpleShotParams(m_pTauntLauncher, nullptr, GetTauntTile()), true);
    // The order stays current until the launcher falls idle.
    return true;
}

bool CBrawlerImpl::IsOrderValid(SOrderParams& params) const
{
    if (int(params.type) == c_nTauntOrder)
        return m_pTauntLauncher && !m_pTauntLauncher->IsCoolingDown();
    return CUnit::IsOrderValid(params);
}

void CBrawlerImpl::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    if (int(type) != c_nTauntOrder)
    {
        CUnit::SubmitOrder(type, params, bQueue);
        return;
    }
    // Without the launcher the order is dropped silently. The last argument is the reverse of
    // bQueue.
    if (m_pTauntLauncher)
        SubmitPlainOrder(type, !bQueue);
}

bool CBrawlerImpl::GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksTotal) const
{
    if (int(type) != c_nTauntOrder || !m_pTauntLauncher)
        return CUnit::GetOrderCooldown(type, ticksLeft, ticksTotal);
    ticksTotal = g_balance.ticksTauntCooldown;
    const int tickLast = m_pTauntLauncher->GetTickLastLaunch();
    // The last tick of the cooldown still counts as cooling: launched at 1000 with a total of 300,
    // tick 1100 gives 200 left, tick 1300 gives 0 left but still true, and 1301 gives false.
    if (ITimeLine::Now() - tickLast > ticksTotal)
    {
        ticksLeft = 0;
        return false;
    }
    ticksLeft = tickLast + ticksTotal - ITimeLine::Now();
    return true;
}

// ---- map object ----

void CBrawlerImpl::SetTile(CGameTile* pTile)
{
    CUnit::SetTile(pTile);
    // A taunt that waits for the Brawler to reach its tile goes off once it has.
    if (m_pTauntLauncher)
        m_pTauntLauncher->OnOwnerTileChanged();
}

float CBrawlerImpl::CalcDirection() const
{
    const CAttackee* pTarget = GetWeapon() ? GetWeapon()->GetTargetAttackee() : nullptr;
    if (IsReadyToFire() && pTarget && pTarget->IsOnMap())
    {
        const SPos posOwn = GetPos();
        const SPos posTarget = pTarget->GetPos();
        return std::atan2(posTarget.y - posOwn.y, posTarget.x - posOwn.x);
    }
    return CUnit::CalcDirection();
}

void CBrawlerImpl::Destroy()
{
    if (IsDestroyed())
        return;
    // Launcher and running taunt go before the base class. The taunt finds its Brawler through a
    // live owner, so it should end while the unit is not yet destroyed.
    DestroyTauntLauncher();
    if (CTaunt* pTaunt = m_rCurrentTaunt.Get(); pTaunt && !pTaunt->IsDestroyed())
        pTaunt->Destroy();
    m_rCurrentTaunt = nullptr;
    CUnit::Destroy();
}

// ---- attackee ----

float CBrawlerImpl::GetBaseResistance(int nClass) const
{
    const float f = CUnit::GetBaseResistance(nClass);
    // The range check protects the balance array; a class outside it gets the plain base value.
    if (!m_bSkin || nClass < 0 || nClass >= c_cWeaponClasses)
        return f;
    return f + g_balance.m_afBrawlerSkinResistance[nClass];
}

void CBrawlerImpl::OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker)
{
    if (m_bSuper && g_psinkGFX)
        g_psinkGFX->OnBrawlerKilled(this, MakeDesignText(u"%s was killed."));
    CUnit::OnKilled(pKiller, pAttacker);
}

// ---- simple-launcher sink ----

bool CBrawlerImpl::MoveIntoRange(CSimpleLauncher* pLauncher, SSimpleShotParams* pParams)
{
    if (pLauncher != m_pTauntLauncher)
        return CUnit::MoveIntoRange(pLauncher, pParams);
    // The taunt goes off on the aimed tile: the Brawler keeps walking there.
    if (!pParams || !pParams->tiTarget.IsOnMap())
        return false;
    // The call names CUnit on purpose: this class overrides IsMoving to mean a recent taunt or
    // kill, which would keep the Brawler from setting off. A move already under way is left alone.
    if (!CUnit::IsMoving())
        MoveToPos(SMoveParams(pParams->tiTarget, 0.0f), false);
    return true;
}

void CBrawlerImpl::OnLauncherIdle(CSimpleLauncher* pLauncher, ITask* pTask, bool bAborted)
{
    if (pLauncher != m_pTauntLauncher)
    {
        CUnit::OnLauncherIdle(pLauncher, pTask, bAborted);
        return;
    }
    if (IsDestroyed())
        return;
    // The taunt is on its way: the order is done and the queue goes on.
    OnCurrentOrderDone();
    // With no order queued and no task or trigger pending, nothing else would wake the worker, so
    // the idle handling is started by hand.
    if (GetOrders().IsEmpty() && !IsWorkerTriggered() && !GetWorker().GetCurrentTask())
        OnWorkerIdle(nullptr, false);
}

// ---- the taunt ----

CSimpleShot* CTaunt::Create(SSimpleShotParams* pParams, bool bCreation)
{
    CTaunt* pTaunt = new CTaunt();
    pTaunt->Init(pParams, bCreation);
    pTaunt->m_bFired = false;
    // Only the latest taunt is remembered; a new one takes the place of the reference to the one
    // before.
    if (CBrawlerImpl* pBrawler = pTaunt->GetBrawler())
        pBrawler->SetCurrentTaunt(pTaunt);
    return pTaunt;
}

CBrawlerImpl* CTaunt::GetBrawler() const
{
    CAttackee* pOwner = GetLiveOwner();
    CUnit* pUnit = pOwner ? pOwner->CastToUnit() : nullptr;
    return dynamic_cast<CBrawlerImpl*>(pUnit);
}

int CTaunt::OnExecute()
{
    // The shot is executed twice. The first call taunts and returns the waiting time, the second
    // finds m_bFired set and ends the shot.
    if (m_bFired)
        return c_nStepDone;
    PerformTaunt();
    return g_balance.ticksTauntDuration;
}

void CTaunt::PerformTaunt()
{
    // Set before the owner is checked, so a taunt without a live owner also counts as fired and is
    // not tried again.
    m_bFired = true;
    CAttackee* pOwner = GetLiveOwner();
    if (!pOwner)
        return;
    CBrawlerImpl* pBrawler = GetBrawler();
    BASE_ASSERT_TEXT(pBrawler, "pBrawler");
    if (!pBrawler)
        return;
    pBrawler->OnTaunted();
    const STileIndex ti = GetParams()->tiTarget;
    const SPos posCentre = STilePos(ti).ToPos();
    const float fRadius = g_balance.fTauntAreaOfEffect;
    Base::TList<CAttacker> aFound;
    // Each pass accepts only objects whose airborne state matches, and the order of the passes
    // puts ground attackers first in the list. Targets are changed only after both searches are
    // over.
    for (bool bAirborne : {false, true})
    {
        STauntSearch s{posCentre, fRadius, bAirborne, &aFound};
        if (g_pMap)
            g_pMap->ForEachMapObjInCircle(&AcceptTaunted, &s, posCentre, fRadius, c_cCircleLimit);
    }
    const IGameTeam* pTeam = pBrawler->GetGameTeam();
    for (int i = 0; i < aFound.Count(); ++i)
    {
        CAttacker* pAttacker = aFound[i];
        // This also skips the Brawler itself, which may stand inside its own circle.
        if (pAttacker->GetGameTeam() == pTeam)
            continue;
        if (pAttacker->HasWeapon())
            pAttacker->SetTauntTarget(pBrawler, true);
        const int id = pAttacker->GetId();
        BASE_ASSERT_TEXT(id != INVALID_MO_ID && id != INVALID_MO_ID2,
                         "INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id");
        // Ids are kept instead of pointers because an attacker may be gone by the time the taunt
        // ends. Unarmed ones are recorded too and passed over on release.
        m_aTaunted.Add(id);
    }
    if (g_psinkGFX)
        g_psinkGFX->OnTauntInvoked(pBrawler, posCentre, 1.0f, fRadius);
}

void CTaunt::ReleaseTaunted()
{
    if (m_aTaunted.IsEmpty())
        return;
    CBrawlerImpl* pBrawler = GetBrawler();
    for (int i = 0; i < m_aTaunted.Count(); ++i)
    {
        CMapObj* pObj = CMapObj::LookUpMapObj(m_aTaunted[i]);
        if (!pObj)
            continue;
        CAttacker* pAttacker = pObj->CastToAttacker();
        if (!pAttacker)
        {
            if (g_psinkTethraClient)
                g_psinkTethraClient->OnInternalSyncError();
            continue;
        }
        if (!pAttacker->HasWeapon())
            continue;
        // Only a target that is still this Brawler is dropped; another forced target stays.
        if (pBrawler)
            pAttacker->SetTauntTarget(pBrawler, false);
        else
            pAttacker->RequestScan(true);
    }
    m_aTaunted.RemoveAll();
}

bool CTaunt::OnDone(bool bAborted)
{
    ReleaseTaunted();
    return CSimpleShot::OnDone(bAborted);
}

void InstallTauntShotCreator()
{
    g_balance.m_taunt.orderType = CBrawlerImpl::c_nTauntOrder;
    // The record holds a bare void pointer, so the compiler cannot check the signature; a change
    // to CTaunt::Create must be matched where the pointer is called.
    g_balance.m_taunt.pfnCreateShot = reinterpret_cast<void*>(&CTaunt::Create);
}

} // namespace Game
