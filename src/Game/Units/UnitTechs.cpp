// CUnit's technologies: which ones a unit accepts and what the unit base does with each
// (levitation, the teleporter, self-heal, the five grenades and their special launchers), the
// dropping of techs, and the debug keys that grant them.
#include "Game/Units/Unit.h"

#include "Game/Combat/SimpleShot.h"
#include "Game/Combat/Launcher.h"
#include "Game/GameSinks.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/Teleporter.h"
#include "Game/SimpleEvents.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

#include <cmath>

namespace Game
{

namespace
{

// The credit source kinds a unit removes credit with: a drop, and a grenade used up.
constexpr int c_nCreditDropped = 5;
constexpr int c_nCreditThrown = 6;
constexpr float c_fDebugLevel = 100.0f;
constexpr int c_ticksDebugFreeze = 500;
constexpr int c_ticksDebugMadness = 100;

// The grenade records in the balance data's order.
const SAbilityShotBalance* const* GrenadeRecords()
{
    // The entries must stay in the same order as c_aGrenadeTechs, because GrenadeRecordOf finds an
    // index in that table and reads the record at the same index here. The table holds addresses,
    // so later changes to g_balance show through it.
    static const SAbilityShotBalance* const s_apRecords[] = {&g_balance.m_stickyBomb, &g_balance.m_slowness,
                                                            &g_balance.m_madness, &g_balance.m_emp,
                                                            &g_balance.m_forcedDescent};
    return s_apRecords;
}
constexpr int c_cGrenades = 5;
const GAME_TECH c_aGrenadeTechs[c_cGrenades] = {GT_STICKY_BOMB, GT_SLOWNESS, GT_MADNESS, GT_EMP_GRENADE,
                                                GT_FORCED_DESCENT};

// Returns null for a tech that is not a grenade, which is what IsGrenadeTech and the default case
// of OnTechApplied rely on.
const SAbilityShotBalance* GrenadeRecordOf(GAME_TECH tech)
{
    for (int i = 0; i < c_cGrenades; ++i)
        if (c_aGrenadeTechs[i] == tech)
            return GrenadeRecords()[i];
    return nullptr;
}

bool IsGrenadeTech(GAME_TECH tech)
{
    return GrenadeRecordOf(tech) != nullptr;
}

// The repeating self-heal step of one unit, found again by its id.
class CSelfHealEvent final : public ISimpleEventHandler
{
public:
    explicit CSelfHealEvent(int idUnit) : m_idUnit(idUnit) {}
    int Fire(void*) override
    {
        // The event holds an id and no pointer, so each firing looks the unit up afresh. If the id
        // no longer finds a unit, the step ends the event instead of touching a dead object.
        CMapObj* pObj = CMapObj::LookUpMapObj(m_idUnit);
        CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
        return pUnit ? pUnit->SelfHealStep() : c_nStepDone;
    }

private:
    int m_idUnit;
};

// A source of the techs at the debug level, given to the unit and removed again.
void GrantDebugTechs(CUnit* pUnit, const GAME_TECH* aTechs, int cTechs)
{
    CDummyTechSource* pSource = CDummyTechSource::Create(c_fDebugLevel);
    for (int i = 0; i < cTechs; ++i)
    {
        pSource->AddTech(aTechs[i], c_fDebugLevel);
        pSource->GiveTech(*pUnit, aTechs[i], true, 1);
    }
    CTechSource::DestroyTechSource(pSource);
}

// Index into the 'P' key's own grenade order, which differs from that of c_aGrenadeTechs.
int s_iDebugGrenade = 0;

} // namespace

// ---- which techs a unit accepts ----

bool CUnit::IsTechRelevant(GAME_TECH tech) const
{
    // The attacker base and the propeller are asked first; the switch only adds techs that neither
    // of them claims.
    if (CAttacker::IsTechRelevant(tech) || (m_pPropeller && m_pPropeller->IsSpeedTech(tech)))
        return true;
    switch (tech)
    {
    case GT_TELEPORT:
    case GT_PASSIVE_HEAL:
    case GT_ADVMAT_RESIST_PIERCE:
    case GT_ADVMAT_RESIST_FLAME:
    case GT_ADVMAT_RESIST_BLUNT:
        return true;
    case GT_LEVITATION:
        // A flying kind has no levitation to upgrade.
        return !IsAir() || m_levLevitation > 0.0f;
    default:
        // A unit carries one grenade kind at a time: while m_bHasGrenades is set, every grenade
        // tech is refused, including the one already held.
        if (IsGrenadeTech(tech))
            return m_pDesign && m_pDesign->m_bCanUseGrenades && m_bHasGrenades == 0;
        return false;
    }
}

// Turns a new tech level into unit state. Losing a tech comes through here as well, as a lower
// level, so each case must handle both directions.
void CUnit::OnTechApplied(const STechChange& change)
{
    CAttacker::OnTechApplied(change);
    if (m_pPropeller && m_pPropeller->IsSpeedTech(change.tech))
        m_pPropeller->ApplySpeedTech(SSpeedTech{change.tech, change.fNewLevel});
    const float fLevel = change.fNewLevel;
    switch (change.tech)
    {
    case GT_LEVITATION:
        SetLevitationLevel(fLevel);
        break;
    case GT_TELEPORT:
        ApplyTeleportLevel(fLevel);
        break;
    case GT_PASSIVE_HEAL:
        m_levSelfHeal = fLevel;
        // A heal event that is already running picks this interval up at its next step, since
        // SelfHealStep returns m_cHealTicks. StartSelfHeal then has nothing more to do.
        m_cHealTicks = HealIntervalTicks(fLevel);
        if (fLevel != 0.0f)
            StartSelfHeal();
        else
            m_bHealing = 0; // the next step ends the event
        break;
    default:
        if (const SAbilityShotBalance* pRecord = GrenadeRecordOf(change.tech))
            ApplyGrenadeLevel(*pRecord, fLevel);
        break;
    }
}

void CUnit::FillTechSummary(CMiniTechSummary& summary)
{
    CAttacker::FillTechSummary(summary);
    if (m_pFireStarter)
        summary.SetResearchFlag(GT_FLAME_WALL);
}

// ---- teleportation ----

void CUnit::ApplyTeleportLevel(float fLevel)
{
    // Levels below 1 count as not having the tech: the teleporter exists only from level 1 upward
    // and is created once, then merely given its new level.
    if (fLevel >= 1.0f)
    {
        if (!m_pTeleporter)
            m_pTeleporter = CreateTeleporter(this, m_pDesign, &m_worker);
        m_pTeleporter->SetTeleportLevel(fLevel);
        return;
    }
    if (!m_pTeleporter)
        return;
    // A teleport anywhere in the queue would outlive its teleporter.
    const Base::TList<ITask>& aTasks = m_worker.GetTasks();
    for (int i = 0; i < aTasks.Count(); ++i)
        if (aTasks[i]->GetKind() == TK_TELEPORT)
        {
            // One queued teleport is enough to clear the worker's tasks, so the loop stops here
            // rather than go on indexing a list that was just cleared.
            m_worker.ClearTasks(true);
            break;
        }
    // The member is null before the destructor runs, so anything reached from there sees no
    // teleporter instead of a half-destroyed one.
    delete std::exchange(m_pTeleporter, nullptr);
}

// ---- self-heal ----

int CUnit::HealIntervalTicks(float fLevel)
{
    // A decay of 0 or less counts as no decay.
    const float fDecay = g_balance.fPassiveHealDecay;
    // Higher levels shorten the interval. With an initial value of 3 minutes and a decay of 50,
    // level 100 gives 3 / (100 / 50 + 1) = 1 minute, or 60 ticks, while level 0 would give the
    // full 180.
    const float fMinutes =
        fDecay > 0.0f ? g_balance.fPassiveHealInitial / (fLevel / fDecay + 1.0f) : g_balance.fPassiveHealInitial;
    const float fTicks = fMinutes * 60.0f;
    // No infinity or number beyond an int reaches the count: such an interval never heals.
    if (!std::isfinite(fTicks) || fTicks >= 2.0e9f || fTicks <= -2.0e9f)
        return 0;
    // The cast drops the fraction, so an interval under one tick becomes 0 and StartSelfHeal
    // schedules nothing.
    return int(fTicks);
}

void CUnit::StartSelfHeal()
{
    // m_bHealing marks a scheduled event; without this check each level change would add another
    // one and the unit would heal several times per interval.
    if (m_bHealing)
        return;
    m_cHealTicks = HealIntervalTicks(m_levSelfHeal);
    if (m_cHealTicks < 1 || !g_pSimpleEvents)
        return;
    m_bHealing = 1;
    g_pSimpleEvents->ScheduleSafeEventRepeating(new CSelfHealEvent(GetId()), static_cast<CGameObj*>(this),
                                                m_cHealTicks);
}

// The return value is the wait until the next step. A unit at full health or recently hit skips
// the healing but keeps the event alive, so healing resumes without a restart.
int CUnit::SelfHealStep()
{
    if (!m_bHealing)
        return c_nStepDone;
    int tickLastDamage = 0, idLastAttacker = 0;
    GetLastAttacker(tickLastDamage, idLastAttacker);
    const float fMax = GetMaxHitPoints();
    if (GetHitPoints() < fMax && ITimeLine::Now() - tickLastDamage >= g_balance.ticksResumeAfterBattle)
    {
        // One step restores 1% of the maximum, capped at what is missing. With a maximum of 250, a
        // unit at 200 gains 2.5 and a unit at 249 gains only 1.
        const float fHeal = std::min(fMax / 100.0f, fMax - GetHitPoints());
        SubtractHitPoints(-fHeal);
    }
    return m_cHealTicks;
}

// ---- grenades ----

void CUnit::ApplyGrenadeLevel(const SAbilityShotBalance& record, float fLevel)
{
    if (fLevel >= 1.0f)
    {
        // A launcher stays in the list when its tech is lost, so regaining the grenade reuses it
        // and no duplicate is added.
        if (!FindSpecialLauncher(int(record.moShot)))
            m_aSpecialLaunchers.Add(CSimpleLauncher::Create(&record, this, this));
        m_bHasGrenades = 1;
        return;
    }
    // Losing one grenade tech doesn't prove that none is left, so the flag is worked out again
    // from the levels of all five.
    m_bHasGrenades = 0;
    for (GAME_TECH tech : c_aGrenadeTechs)
        if (GetTechLevel(tech) >= 1.0f)
            m_bHasGrenades = 1;
}

// nLauncher is the launcher's shot type, not a position in the list.
CSimpleLauncher* CUnit::FindSpecialLauncher(int nLauncher) const
{
    for (int i = 0; i < m_aSpecialLaunchers.Count(); ++i)
        if (int(m_aSpecialLaunchers[i]->GetAbility()->moShot) == nLauncher)
            return m_aSpecialLaunchers[i];
    return nullptr;
}

bool CUnit::FireSpecialLauncher(int nLauncher, CMapObj* pTarget, STileIndex ti)
{
    // Launchers outlast their techs, so finding one is not enough: the flag must also say that the
    // unit holds a grenade.
    CSimpleLauncher* pLauncher = m_bHasGrenades ? FindSpecialLauncher(nLauncher) : nullptr;
    if (!pLauncher)
        return false;
    // A target object takes precedence; the tile is passed on only when there is none.
    pLauncher->Launch(new SSimpleShotParams(pLauncher, pTarget, pTarget ? STileIndex() : ti), true);
    return true;
}

bool CUnit::MoveIntoRange(CSimpleLauncher* pLauncher, SSimpleShotParams* pParams)
{
    // A stopped unit or one with a destroyed worker gets no move order, yet the result is still
    // true, as on every other path.
    if (m_bStopped || m_worker.IsDestroyed())
        return true;
    const float fRange = pLauncher->GetAbility()->fRange;
    if (CMapObj* pTarget = pParams->rTarget.Get())
        m_pPropeller->MoveToNow(SMoveParams(pTarget, fRange, false));
    else if (pParams->tiTarget.IsOnMap())
        m_pPropeller->MoveToNow(SMoveParams(pParams->tiTarget, fRange));
    return true;
}

// An aborted throw keeps the grenade. Once the removed credit brings the level below 1,
// ApplyGrenadeLevel can clear the flag and the unit accepts grenades again.
void CUnit::OnLauncherIdle(CSimpleLauncher* pLauncher, ITask*, bool bAborted)
{
    // A finished throw uses the grenade up.
    if (!bAborted && pLauncher->GetAbility())
        RemoveTechCredit(pLauncher->GetAbility()->tech, c_nCreditThrown);
}

// ---- dropping techs ----

bool CUnit::CanDropTech(GAME_TECH tech) const
{
    switch (tech)
    {
    case GT_FIRETRUCK_CAPTURE:
    case GT_KARKINO_ACID:
    {
        // These two techs stay put while the launcher still has shots. A weapon that is no
        // CLauncher, or no weapon at all, doesn't block the drop.
        const CLauncher* pLauncher = dynamic_cast<const CLauncher*>(GetWeapon());
        return !pLauncher || pLauncher->GetShots().IsEmpty();
    }
    case GT_TELEPORT:
        return !m_pTeleporter || !m_pTeleporter->IsTeleportBusy();
    default:
        return true;
    }
}

bool CUnit::DropTech(GAME_TECH tech)
{
    // The tech number comes with a round command: one outside the table drops nothing.
    if (int(tech) <= int(GT_UNKNOWN) || int(tech) >= int(GT_TOTAL) || !CanDropTech(tech))
        return false;
    const SUnitHooks& hooks = Hooks();
    return hooks.pfnDropTech && hooks.pfnDropTech(this, tech);
}

void CUnit::DropAllTechs()
{
    const SUnitHooks& hooks = Hooks();
    if (!IsOnMap() || !hooks.pfnDropTechs)
        return;
    // The hook runs before the removal, while the unit still has its techs. Off the map or without
    // a hook, the unit keeps them.
    hooks.pfnDropTechs(this, GetTileIndex());
    RemoveAllTechs(c_nCreditDropped);
}

// ---- debug keys ----

bool CUnit::OnDebugKey(int nKey)
{
    // 'F' and 'N' finish here, whereas 'U' and 'P' break out, so the move engine and then the
    // attacker base also get the key.
    switch (nKey)
    {
    case 'F':
        MakeMad(c_ticksDebugMadness);
        return true;
    case 'N':
        if (g_psinkGFX)
            g_psinkGFX->ShowMapObjMessage(this, Base::CString(u"I'm frozen in place."));
        Freeze(c_ticksDebugFreeze, 1, true);
        return true;
    case 'U':
    {
        const GAME_TECH aTechs[] = {GT_FORCED_DESCENT, GT_LEVITATION, GT_SELECTIVE_FIRE};
        GrantDebugTechs(this, aTechs, 3);
        break;
    }
    case 'P':
    {
        // One grenade at a time, stepping through them with the counter all units share.
        const GAME_TECH aOrder[c_cGrenades] = {GT_MADNESS, GT_EMP_GRENADE, GT_STICKY_BOMB, GT_SLOWNESS,
                                               GT_FORCED_DESCENT};
        // Starting from 0, the first press picks GT_MADNESS and the second GT_EMP_GRENADE; after
        // the fifth the counter wraps to 0.
        const GAME_TECH grenade = aOrder[s_iDebugGrenade];
        s_iDebugGrenade = (s_iDebugGrenade + 1) % c_cGrenades;
        // The other grenades go first, because IsTechRelevant refuses a new grenade while one is
        // held.
        for (GAME_TECH tech : aOrder)
            if (tech != grenade)
                RemoveTechCredit(tech, c_nCreditThrown);
        Base::TStack<GAME_TECH> aTechs;
        for (int n = 1; n <= int(GT_RESEARCH_LAST); ++n)
            if (!IsGrenadeTech(GAME_TECH(n)) || GAME_TECH(n) == grenade)
                aTechs.Add(GAME_TECH(n));
        for (int type = 50; type <= 62; ++type)
            aTechs.Add(CGameTechDesign::ToGameTech(MO_TYPE(type)));
        GrantDebugTechs(this, &aTechs[0], aTechs.Count());
        break;
    }
    default:
        break;
    }
    if (CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngine() : nullptr)
        if (pEngine->OnDebugKey(nKey))
            return true;
    return CAttacker::OnDebugKey(nKey);
}

} // namespace Game
