/*
 * Handles disruption caused by heavy hits, and keeps a beam-firing unit on the target its shots
 * already have. A hit reaches OnDamageRecord, which may call Disrupt; from then on ScaleDamage,
 * OnHealed and the mouse-over texts read or end that state. The targeting overrides look at the
 * weapon's shot list and defer to the base class once no beam decides the matter. Chances are
 * drawn from the game's shared generator, so adding, skipping or reordering a draw changes the
 * later random results too.
 */
#include "Game/Units/DisruptionUnits.h"

#include "Game/Combat/Launcher.h"
#include "Game/Combat/LauncherKinds.h"
#include "Game/Combat/Shot.h"
#include "Game/Game.h"
#include "Game/Structures/Grunk.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "base/KnownCast.h"

namespace Game
{

namespace
{

// Added to the draw, so a hit below 4.5 cannot disrupt a Mind Blaster, however few hit points it
// has.
constexpr float c_fDisruptFloor = 4.5f;
// Keeps the upper end of a Stinger's draw at 30 or more, so a small hit stays unlikely to disrupt
// even when few hit points are left.
constexpr float c_fStingerBase = 30.0f;

void SetDisruptedLabel(const CUnit& unit, CUnit::SMouseOverLine& line, const char16_t* pszHelp)
{
    // A label that is already set wins, so the callers run the base class's text first and this
    // only fills a gap.
    if (!line.strLabel.IsEmpty() || !unit.IsDisrupted())
        return;
    line.strLabel = u"Disrupted";
    line.strHelp = pszHelp;
    line.bWarning = true;
}

const CLauncher* LauncherOf(const CUnit& unit)
{
    return Base::KnownCast<const CLauncher>(unit.GetWeapon());
}

} // namespace

void SetMindBlasterDisruptedLabel(const CUnit& unit, CUnit::SMouseOverLine& line)
{
    SetDisruptedLabel(unit, line,
                      u"This unit is temporarily disrupted and cannot attack.  A Mind Blaster gets disrupted if it "
                      u"receives too much damage at once.");
}

// ---- Mind Blaster ----

IGameMapObj* CMindblasterImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitExOfKind<CMindblasterImpl>(pDesign, pCreateParams);
}

void CMindblasterImpl::OnDamageRecord(SDamageRecord& rec)
{
    // The armour factor of a live unit is never 0, so the limit is positive.
    const float fLimit = 0.5f * GetHitPoints() / GetArmorEffectiveness();
    // Drawn before the source is examined, so a Mind Blaster's hit uses up a number just as other
    // hits do.
    const float x = CGame::RandNumGen().Random(fLimit);
    const CUnit* pSource = rec.pSource ? rec.pSource->CastToUnit() : nullptr;
    const bool bFromMindBlaster = pSource && pSource->GetUnitType() == U_MIND_BLASTER;
    // With 100 hit points and armour effectiveness 1 the draw lies in [0, 50). A hit of 24.5 then
    // disrupts when x is at most 20, about two times in five.
    if (c_fDisruptFloor + x <= rec.fDamage && !bFromMindBlaster)
        Disrupt(g_balance.ticksMindBlasterDisruption, false);
    CUnit::OnDamageRecord(rec);
}

float CMindblasterImpl::ScaleDamage(float fAmount) const
{
    if (!IsDisrupted())
        return fAmount;
    // The remaining time sets the divisor: with 200 ticks left damage is divided by 15, with 100
    // left by 10, and close to the end by about 5. Protection therefore fades as the disruption
    // runs out.
    const float fLeft = float(GetDisruptEnd() - ITimeLine::Now());
    return fAmount / (fLeft / 20.0f + 5.0f);
}

void CMindblasterImpl::OnHealed(CMapObj* pHealer, float fAmount)
{
    CAttackee::OnHealed(pHealer, fAmount);
    EndDisruptNow();
}

void CMindblasterImpl::SetTile(CGameTile* pTile)
{
    // A beam thrower that fires on the move checks its live beams against the new tile first.
    if (pTile && IsOnMap() && CanFireOnTheMove())
        if (auto* pLauncher = dynamic_cast<CMindBlasterLauncher*>(GetWeapon()))
            pLauncher->OnOwnerTileChanged(pTile);
    // Runs after the beam check, which needs the unit still on its old tile while it is given the
    // new one.
    CUnitEx::SetTile(pTile);
}

// Looks at the first shot alone and tests the pointer, since a listed entry may be null. A target
// that has left the map counts as not held.
CAttackee* CMindblasterImpl::GetHeldTarget() const
{
    const CLauncher* pLauncher = LauncherOf(*this);
    if (!pLauncher || pLauncher->GetShots().IsEmpty())
        return nullptr;
    const CShot* pShot = pLauncher->GetShots()[0];
    CAttackee* pTarget = pShot ? pShot->GetTargetAttackee() : nullptr;
    return pTarget && pTarget->IsOnMap() ? pTarget : nullptr;
}

bool CMindblasterImpl::IsHeldByShot(const CAttackee* pTarget) const
{
    const CLauncher* pLauncher = LauncherOf(*this);
    if (!pLauncher || !pTarget)
        return false;
    const Base::TList<CShot>& aShots = pLauncher->GetShots();
    for (int i = 0; i < aShots.Count(); ++i)
        if (aShots[i] && aShots[i]->GetTargetAttackee() == pTarget)
            return true;
    return false;
}

float CMindblasterImpl::GetTargetScore(CAttackee* pCandidate, float d)
{
    // While a beam holds a target on the map, a candidate other than the weapon's present target
    // or the primary one scores -1. Once the hold is gone, the base class scores everyone again.
    if (GetHeldTarget())
    {
        const CAttackee* pPresent = GetWeapon() ? GetWeapon()->GetTargetAttackee() : nullptr;
        if (pCandidate != pPresent && pCandidate != GetPrimaryTargetAttackee())
            return -1.0f;
    }
    return CUnitEx::GetTargetScore(pCandidate, d);
}

bool CMindblasterImpl::ContinueMoveAndEngage()
{
    const CLauncher* pLauncher = LauncherOf(*this);
    const CShot* pShot = pLauncher && !pLauncher->GetShots().IsEmpty() ? pLauncher->GetShots()[0] : nullptr;
    // Unlike GetHeldTarget, this does not ask whether the target is on the map; a first shot that
    // still has a target is enough.
    if (pShot && pShot->GetTargetAttackee())
        return true;
    return CUnitEx::ContinueMoveAndEngage();
}

bool CMindblasterImpl::PursueTarget()
{
    const CLauncher* pLauncher = LauncherOf(*this);
    const CShot* pShot = pLauncher && !pLauncher->GetShots().IsEmpty() ? pLauncher->GetShots()[0] : nullptr;
    const CAttackee* pHeld = pShot ? pShot->GetTargetAttackee() : nullptr;
    const CAttackee* pPrimary = GetPrimaryTargetAttackee();
    // Stay put if the held target is the primary one or there is no primary. If a different
    // primary was named, the base class may go after it despite the live beam.
    if (pHeld && (!pPrimary || pHeld == pPrimary))
        return false;
    return CUnitEx::PursueTarget();
}

void CMindblasterImpl::AttackStep(CAttackee* pTarget)
{
    // Searches all shots, not just the first, so a target that a later beam already holds is not
    // attacked a second time.
    if (IsHeldByShot(pTarget))
        return;
    CUnitEx::AttackStep(pTarget);
}

void CMindblasterImpl::GetMouseOverText(SMouseOverLine& line) const
{
    CUnit::GetMouseOverText(line);
    SetMindBlasterDisruptedLabel(*this, line);
}

void CMindblasterImpl::OnDestroyUnit()
{
    // The live beams go first, the last in the list first.
    if (CLauncher* pLauncher = const_cast<CLauncher*>(LauncherOf(*this)))
        while (!pLauncher->GetShots().IsEmpty())
        {
            CShot* pShot = pLauncher->GetShots()[pLauncher->GetShots().Count() - 1];
            if (!pShot)
                break;
            const int c = pLauncher->GetShots().Count();
            pShot->Destroy();
            // A shot that stays listed would keep the loop going.
            if (pLauncher->GetShots().Count() == c)
                pLauncher->RemoveShot(pShot);
        }
    // A killed Mind Blaster may turn a pile beside it into a toxic waste site; no draw otherwise.
    const float fRate = g_balance.fSiteDropRate;
    // The rate is tested first, so a rate of zero leaves the generator untouched. The hit point
    // test keeps removals other than a kill from dropping a site.
    if (fRate > 0.0f && IsOnMap() && GetHitPoints() <= 0.0f && CGame::RandNumGen().Random(1.0f) < fRate)
        DropGrunkNearUnit(GetTileIndex(), MO_TOXIC_WASTE_SITE);
    CUnitEx::OnDestroyUnit();
}

// ---- soldiers ----

IGameMapObj* CSoldierImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitOfKind<CSoldierImpl>(pDesign, pCreateParams);
}

void CSoldierImpl::OnDamageRecord(SDamageRecord& rec)
{
    // Both soldier designs share this class, so the type test is what keeps the Peacekeeper out,
    // and it does so before a number is drawn.
    if (GetUnitType() != U_STINGER)
        return;
    // With 100 hit points and armour effectiveness 1 the draw lies in [0, 40), so a hit of 10
    // disrupts about one time in four.
    const float fLimit = GetHitPoints() / GetArmorEffectiveness() / 10.0f + c_fStingerBase;
    const float x = CGame::RandNumGen().Random(fLimit);
    if (x <= rec.fDamage)
        Disrupt(g_balance.ticksStingerDisruption, false);
}

void CSoldierImpl::GetMouseOverText(SMouseOverLine& line) const
{
    CUnit::GetMouseOverText(line);
    SetDisruptedLabel(*this, line, u"This unit is temporarily disrupted and cannot attack.");
}

} // namespace Game
