/*
 * Runs a unit with two separate tools: a fire fighter object that supplies its level, sight range
 * and doused objects, and a weapon that is added when the capture tech arrives. Tile changes, tech
 * changes and disabling are passed on to the fire fighter, so the two stay in step. The fire
 * fighter is created with the truck and destroyed after the base class's part of the truck; the
 * methods that use it in between accept a null pointer. Target scoring and the information texts
 * are worked out here from the current levels.
 */
#include "Game/Units/FireTruck.h"

#include "Game/Combat/FireFighter.h"
#include "Game/Combat/LauncherKinds.h"
#include "Game/Combat/Weapon.h"
#include "Game/World/MapObjType.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Assert.h"
#include "outside/Base/NumberWords.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

constexpr int c_cchLine = 200;
// Far above ordinary scores, so the ordered unit wins over nearer or weaker candidates.
constexpr float c_fPrimaryUnitScore = 1.0e7f;
constexpr float c_fNetFactor = 5.0f;
// An index, compared with <=, so weapons 0 to 11 are looked at.
constexpr int c_iLastWeaponLooked = 11;
// The vulnerability radius the upgrade text quotes the net's duration for.
constexpr float c_fQuotedRadius = 0.4f;

Base::CString Words(int n)
{
    return Base::IntToStr_WordForm(n, false);
}

} // namespace

IGameMapObj* CFireTruckImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    // A copy is changed, so the caller's record keeps its own design.
    SCreateParams params = *static_cast<const SCreateParams*>(pCreateParams);
    params.pDesign = pDesign;
    CFireTruckImpl* pTruck = new CFireTruckImpl();
    pTruck->SetOwner(params.pPlayer);
    // Attached before InitUnit and FinishCreation, so an override that either of them reaches
    // finds the fire fighter in place.
    pTruck->m_pFighter = CFireFighterImpl::Create(pTruck);
    pTruck->InitUnit(params);
    pTruck->FinishCreation(params);
    return pTruck;
}

int CFireTruckImpl::GetLevel() const
{
    return m_pFighter ? m_pFighter->GetLevel() : 0;
}

// ---- techs ----

void CFireTruckImpl::FillTechSummary(CMiniTechSummary& summary)
{
    CUnit::FillTechSummary(summary);
    summary.SetMinBuildingCount(MO_FIRE_STATION, float(GetLevel()));
    // The capture level is reported only once there is a weapon for it to apply to.
    if (GetWeapon())
        summary.SetMinResearchFlagCount(GT_FIRETRUCK_CAPTURE, float(m_nCaptureLevel));
}

bool CFireTruckImpl::IsTechRelevant(GAME_TECH tech) const
{
    // The fire fighter is asked first because it has techs of its own that the unit class need not
    // know.
    if ((m_pFighter && m_pFighter->IsTechRelevant(tech)) || tech == GT_FIRETRUCK_CAPTURE)
        return true;
    return CUnit::IsTechRelevant(tech);
}

void CFireTruckImpl::OnTechApplied(const STechChange& change)
{
    if (m_pFighter)
        m_pFighter->OnTechApplied(change);
    if (change.tech == GT_FIRETRUCK_CAPTURE)
    {
        // Stored before RecalcStats, so whatever reads GetCaptureLevel during the recalculation
        // gets the new level.
        m_nCaptureLevel = int(change.fNewLevel);
        // An existing weapon is recalculated even when the level falls to 0, but a truck without
        // one gets it only from level 1 on.
        if (GetWeapon() || m_nCaptureLevel >= 1)
        {
            // The weapon is made once; later levels only refresh its stats.
            if (!GetWeapon() && g_pdesignFireTruck && g_pdesignFireTruck->HasWeapon())
                CreateBountyHunterLauncher(this, &g_pdesignFireTruck->GetWeapon());
            if (CWeapon* pWeapon = GetWeapon())
                pWeapon->RecalcStats();
            BASE_ASSERT_TEXT(GetWeapon(), "GetWeapon()");
            RefreshPosition();
        }
    }
    CUnit::OnTechApplied(change);
}

// ---- targets ----

float CFireTruckImpl::GetTargetScore(CAttackee* pCandidate, float)
{
    const IGameAttackee* pPrimary = GetPrimaryTarget();
    const bool bUnit = pCandidate->CastToUnit() != nullptr;
    if (bUnit && pPrimary && pPrimary == pCandidate->CastToGameAttackee())
        return c_fPrimaryUnitScore;
    // Comes after the primary test, which itself requires a unit, so a primary target that is not
    // a unit also ends here with -1.
    if (!bUnit)
        return -1.0f;
    const Base::TList<CWeapon>& aWeapons = pCandidate->GetAttackingWeapons();
    // The 1 under the root avoids a division by zero when nobody attacks. With 90 hit points and
    // three attackers the score is 10 / 2 = 5, and one live net among them lowers it to 1.
    float s = ((pCandidate->GetHitPoints() + 10.0f) / 10.0f) / std::sqrt(float(aWeapons.Count() + 1));
    for (int i = 0; i < aWeapons.Count() && i <= c_iLastWeaponLooked; ++i)
        if (!aWeapons[i]->IsDestroyed() && aWeapons[i]->GetWeaponType() == W_NET)
            s /= c_fNetFactor;
    return s;
}

// ---- unit ----

void CFireTruckImpl::OnDisabledChanged(bool bDisabled)
{
    if (m_pFighter)
        m_pFighter->SetDisabled(bDisabled);
}

// A second call returns at once. The pointer is cleared before the fire fighter is destroyed, so a
// call back into the truck at that point finds none instead of one half gone.
void CFireTruckImpl::Destroy()
{
    if (IsDestroyed())
        return;
    CUnit::Destroy();
    if (CFireFighterImpl* pFighter = m_pFighter)
    {
        m_pFighter = nullptr;
        pFighter->Destroy();
    }
}

void CFireTruckImpl::SetTile(CGameTile* pTile)
{
    if (m_pFighter)
        m_pFighter->SetCentreTile(pTile);
    CUnit::SetTile(pTile);
}

float CFireTruckImpl::GetSightRange() const
{
    // Sight follows the fire fighter's range, so upgrades that lengthen the range also let the
    // truck see further.
    return m_pFighter ? float(m_pFighter->GetRange()) : 0.0f;
}

void CFireTruckImpl::GetDousedObjs(Base::TList<IGameMapObj>& aObjs) const
{
    // Without a fire fighter the list is emptied, so the caller is not left with entries from an
    // earlier query.
    if (m_pFighter)
        m_pFighter->GetDousedObjs(aObjs);
    else
        aObjs.RemoveAll();
}

// ---- texts ----

void CFireTruckImpl::GetInfo(STechInfoRequest& request) const
{
    CUnit::GetInfo(request);
    if (request.tech == GT_FIRETRUCK_CAPTURE && GetWeapon())
    {
        const int a = m_nCaptureLevel;
        // Truncated to a whole number before it is multiplied by the level. If T were 350, level 1
        // would read 2 × 350 / 100 = 7.0 seconds and the next upgrade 10.5.
        const int T = int(g_balance.fCaptureBasisTime / c_fQuotedRadius);
        request.aEffect.Add(a == 1 ? Base::CString(u"Having one upgrade gives Capture")
                                   : Base::CString(c_cchLine, u"Having %s upgrades gives Capture", Words(a).c_str()));
        request.aEffect.Add(Base::CString(c_cchLine, u"an average duration of %1.1f seconds",
                                          double(std::max(1, (a + 1) * T)) / 100.0));
        request.aNext.Add(Base::CString(u"Another upgrade would increase"));
        request.aNext.Add(
            Base::CString(c_cchLine, u"the average duration to %1.1f", double(std::max(1, (a + 2) * T)) / 100.0));
    }
    // Also drops the capture lines just added and whatever the base class wrote; the Fire Station
    // text below is still produced afterwards.
    if (request.bClear)
    {
        request.aDescription.RemoveAll();
        request.aEffect.RemoveAll();
        request.aNext.RemoveAll();
    }
    if (request.typeUpgrade != MO_FIRE_STATION)
        return;
    request.aDescription.RemoveAll();
    request.aEffect.RemoveAll();
    request.aNext.RemoveAll();
    if (!m_pFighter)
        return;
    const int L = m_pFighter->GetLevel();
    // There is one hose more than there are upgrades. At level 2 the text gives three hoses with
    // range 2 × 3 + 6 = 12, and promises four with range 14; a disabled truck shows range 0.
    const int h = L + 1;
    const bool bDisabled = m_pFighter->IsDisabled();
    request.aEffect.Add(L == 1 ? Base::CString(u"Having one upgrade gives your")
                               : Base::CString(c_cchLine, u"Having %s upgrades gives your", Words(L).c_str()));
    request.aEffect.Add(h == 1 ? Base::CString(u"firetruck one water hoses")
                               : Base::CString(c_cchLine, u"firetruck %s water hoses,", Words(h).c_str()));
    request.aEffect.Add(Base::CString(c_cchLine, u"each with a range of %d", bDisabled ? 0 : 2 * h + 6));
    request.aNext.Add(Base::CString(u"Another upgrade would bring"));
    request.aNext.Add(Base::CString(c_cchLine, u"your total to %s hoses,", Words(L + 2).c_str()));
    request.aNext.Add(Base::CString(c_cchLine, u"each with a range of %d", bDisabled ? 0 : 2 * (L + 2) + 6));
}

} // namespace Game
