/*
 * Works out a weapon's damage, area and range at an upgrade level, and keeps a map of registered
 * weapon designs. Adding a weapon class also records the buildings that upgrade it; the overloads
 * taking a CTechSummary average those buildings' levels and pass the result to the overloads
 * taking a level. These read a curve through CurveValue, or for damage and area fall back on
 * SBalance's formulas when the list is too short to be a curve. The curve lists must be complete
 * before the first read, because the growth past their end is cached.
 */
#include "GameBase/WeaponDesign.h"

#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "outside/Base/Assert.h"

#include <cmath>
#include <map>

namespace Game
{

CDamageSourceDesign g_designDmgSrc_GenericExplosion;

namespace
{

// Registered weapon designs by id; ordered, so any walk is the same on every machine.
std::map<int, CWeaponDesign*>& RegisteredWeaponDesigns()
{
    // A local static exists by the time of the first registration, even one made while global
    // objects are being constructed.
    static std::map<int, CWeaponDesign*> s_map;
    return s_map;
}

// The row numbers of m_aUpgradeBuildings, passed to GetLevelFromSummary as a plain int.
enum UPGRADE_KIND
{
    UK_DAMAGE = 0,
    UK_RANGE = 1,
    UK_AREA = 2,
};

} // namespace

CWeaponDesign* LookUpRegisteredWeaponDesign(int id)
{
    const auto it = RegisteredWeaponDesigns().find(id);
    return it == RegisteredWeaponDesigns().end() ? nullptr : it->second;
}

void ClearRegisteredWeaponDesigns()
{
    RegisteredWeaponDesigns().clear();
}

// Damage sources -----------------------------------------------------------------------------------

void CDamageSourceDesign::ResetWeaponClasses()
{
    for (int i = 0; i < WC_TOTAL; ++i)
    {
        m_weaponclass[i] = WC_UNKNOWN;
        m_abWeaponClass[i] = false;
    }
    m_nClassCount = 0;
    // With no classes the share stays 1, which avoids dividing by a count of zero.
    m_fClassShare = 1.0f;
}

// The unsigned casts turn WC_UNKNOWN (-1) into a huge number, so one test rejects both ends. A
// class added twice takes two slots and counts twice in the share: two slots give 0.5 each, three
// give a third.
void CDamageSourceDesign::AddWeaponClass(WEAPON_CLASS wc)
{
    // The classes come from the balance file or a replay's copy: more than there are is ignored.
    if (unsigned(wc) >= unsigned(WC_TOTAL) || unsigned(m_nClassCount) >= unsigned(WC_TOTAL))
        return;
    m_abWeaponClass[wc] = true;
    m_weaponclass[m_nClassCount++] = wc;
    m_fClassShare = 1.0f / float(m_nClassCount);
}

WEAPON_CLASS CDamageSourceDesign::GetWeaponClass(int i) const
{
    return (i < 0 || i >= m_nClassCount) ? WC_UNKNOWN : m_weaponclass[i];
}

bool CDamageSourceDesign::IsWeaponClass(int wc) const
{
    return unsigned(wc) < unsigned(WC_TOTAL) && m_abWeaponClass[wc];
}

// Weapon designs -------------------------------------------------------------------------------------

CWeaponDesign::CWeaponDesign(W_TYPE type, WEAPON_SIZE size, bool bRegister) : m_type(type), m_size(size)
{
    if (!bRegister)
        return;
    m_id = CDesign::AllocateDesignId();
    // The map keeps the bare address, so the object must stay in place until
    // ClearRegisteredWeaponDesigns. A copy carries the same id, but the look-up still finds the
    // original.
    RegisteredWeaponDesigns()[m_id] = this;
}

void CWeaponDesign::ResetWeaponClasses()
{
    CDamageSourceDesign::ResetWeaponClasses();
    for (auto& aBuildings : m_aUpgradeBuildings)
        for (MO_TYPE& type : aBuildings)
            type = MO_UNKNOWN;
}

void CWeaponDesign::AddWeaponClass(WEAPON_CLASS wc)
{
    // The base class may refuse the class. An unchanged count shows that, and returning then keeps
    // the building columns in step with the classes and i within the array.
    const int i = m_nClassCount;
    CDamageSourceDesign::AddWeaponClass(wc);
    if (m_nClassCount == i)
        return;
    // The buildings are copied now, so the balance must already hold them; later changes to it do
    // not reach this design.
    m_aUpgradeBuildings[UK_DAMAGE][i] = g_balance.GetWeaponClassUpgradeBuilding_Dmg(wc);
    m_aUpgradeBuildings[UK_RANGE][i] = g_balance.GetWeaponClassUpgradeBuilding_Range(wc);
    m_aUpgradeBuildings[UK_AREA][i] = g_balance.GetWeaponClassUpgradeBuilding_Area(wc);
}

// With points 10, 14, 20 and step 6, level 1.5 gives 17, level 2.5 gives 23 and level 4 gives 20 +
// 6 * 2 = 32.
float CWeaponDesign::CurveValue(const Base::TStack<float>& list, float fLevel, float fStep, bool bCeil)
{
    const int n = list.GetCount();
    if (n == 0)
        return 0.0f;
    const float fFloor = std::floor(fLevel);
    // Written as a negation so that NaN is caught along with negative levels.
    if (!(fFloor >= 0.0f))
        return 0.0f;
    // Limited before the cast, since converting a float too large for int is undefined.
    const int e = fFloor >= float(n) ? n : int(fFloor);
    if (e < n)
    {
        const float f = fLevel - float(e);
        // A level exactly on a point returns it as it stands, even with bCeil.
        if (f == 0.0f)
            return list[e];
        // The last point has no successor, so one is made by adding a step to it.
        const float fNext = (e + 1 < n) ? list[e + 1] : list[n - 1] + fStep * float(e - (n - 1) + 1);
        const float v = list[e] * (1.0f - f) + fNext * f;
        return bCeil ? std::ceil(v) : v;
    }
    // Past the points only whole levels count: in the example above, 3.5 gives the same 26 as 3.
    // With bCeil the growth alone is rounded up, not the last point.
    const float d = fStep * (fFloor - float(n - 1));
    return bCeil ? list[n - 1] + std::ceil(d) : list[n - 1] + d;
}

float CWeaponDesign::GetStep(STEP step, const Base::TStack<float>& list) const
{
    // -1 means not worked out yet. A list whose true step is -1 is just worked out again each
    // time, with the same result.
    if (m_afSteps[step] == -1.0f)
    {
        const int n = list.GetCount();
        m_afSteps[step] = n >= 2 ? list[n - 1] - list[n - 2] : 0.0f;
    }
    return m_afSteps[step];
}

// A super shot takes precedence over moving. A list of two or more points is read as a curve; a
// single standing or moving point is the base for the balance's formula. Without moving points the
// standing damage applies, and without a super-shot curve the formula uses the standing list.
float CWeaponDesign::GetDamage(float fLevel, bool bMoving, bool bSuperShot) const
{
    if (bSuperShot)
    {
        if (m_afSuperShotDamage.GetCount() > 1)
            return CurveValue(m_afSuperShotDamage, fLevel, GetStep(STEP_SUPER_DAMAGE, m_afSuperShotDamage),
                              false);
        return g_balance.GetBaseDamageAtLevel(*this, fLevel, false);
    }
    if (bMoving && m_afDamageMoving.GetCount() > 0)
    {
        if (m_afDamageMoving.GetCount() == 1)
            return g_balance.GetBaseDamageAtLevel(*this, fLevel, true);
        return CurveValue(m_afDamageMoving, fLevel, GetStep(STEP_DAMAGE_MOVING, m_afDamageMoving), false);
    }
    if (m_afDamage.GetCount() > 1)
        return CurveValue(m_afDamage, fLevel, GetStep(STEP_DAMAGE, m_afDamage), false);
    return g_balance.GetBaseDamageAtLevel(*this, fLevel, false);
}

float CWeaponDesign::GetArea(float fLevel, bool bSuperShot) const
{
    const Base::TStack<float>& list = bSuperShot ? m_afSuperShotArea : m_afArea;
    if (list.GetCount() > 1)
        return CurveValue(list, fLevel, GetStep(bSuperShot ? STEP_SUPER_AREA : STEP_AREA, list), false);
    // The formula starts from m_fBaseArea and ignores a single point in the list.
    return g_balance.GetBaseAreaAtLevel(*this, fLevel);
}

float CWeaponDesign::GetRange(float fLevel) const
{
    // Range has no formula: even a single point grows, by the balance's fRangeExtraLevel per
    // level.
    return CurveValue(m_afRange, fLevel, g_balance.fRangeExtraLevel, true);
}

float CWeaponDesign::GetLevelFromSummary(const CTechSummary* pSummary, int iUpgrade) const
{
    if (!pSummary)
        return 0.0f;
    float fSum = 0.0f;
    for (int i = 0; i < m_nClassCount; ++i)
    {
        const MO_TYPE building = m_aUpgradeBuildings[iUpgrade][i];
        if (building != MO_UNKNOWN)
            fSum += pSummary->GetHighestLevelAvailable(CGameTechDesign::ToGameTech(building));
    }
    // A class without an upgrade building adds nothing but still counts in the share: levels 3 and
    // none give 1.5.
    return m_fClassShare * fSum;
}

float CWeaponDesign::GetDamage(const CTechSummary* pSummary, bool bMoving) const
{
    return GetDamage(GetLevelFromSummary(pSummary, UK_DAMAGE), bMoving, false);
}

float CWeaponDesign::GetArea(const CTechSummary* pSummary) const
{
    return GetArea(GetLevelFromSummary(pSummary, UK_AREA), false);
}

float CWeaponDesign::GetRange(const CTechSummary* pSummary) const
{
    return GetRange(GetLevelFromSummary(pSummary, UK_RANGE));
}

MO_TYPE CWeaponDesign::GetDamageUpgradeBuilding(int i) const
{
    return (i < 0 || i >= m_nClassCount) ? MO_UNKNOWN : m_aUpgradeBuildings[UK_DAMAGE][i];
}

MO_TYPE CWeaponDesign::GetRangeUpgradeBuilding(int i) const
{
    return (i < 0 || i >= m_nClassCount) ? MO_UNKNOWN : m_aUpgradeBuildings[UK_RANGE][i];
}

MO_TYPE CWeaponDesign::GetAreaUpgradeBuilding(int i) const
{
    return (i < 0 || i >= m_nClassCount) ? MO_UNKNOWN : m_aUpgradeBuildings[UK_AREA][i];
}

bool CWeaponDesign::CanAttackGround() const
{
    switch (m_type)
    {
    case W_ARTILLERY:
    case W_MISSILE:
    case W_ACID_BOMB:
    case W_FEAR:
    case W_PIPE_TORPEDO:
    case W_SUPER_GUN:
        return true;
    // Flame is the one type here whose answer depends on the weapon's size.
    case W_FLAME:
        return m_size == WS_LARGE;
    default:
        return false;
    }
}

bool CWeaponDesign::IsArtilleryLike(bool b) const
{
    // The flag matters for W_AMPLICON only.
    return m_type == W_ARTILLERY || (m_type == W_AMPLICON && !b);
}

bool CWeaponDesign::IsAreaWeaponType() const
{
    return m_type == W_MINDBLASTER || m_type == W_ACID_BOMB;
}

// The balance's curves -----------------------------------------------------------------------------

float SBalance::GetBaseDamageAtLevel(const CWeaponDesign& weapon, float fLevel, bool bMoving) const
{
    const Base::TStack<float>& list = bMoving ? weapon.m_afDamageMoving : weapon.m_afDamage;
    BASE_ASSERT(list.GetCount() > 0);
    if (list.GetCount() == 0)
        return 0.0f;
    const float d0 = list[0];
    // Doubling, adding 0.5 and flooring rounds to the nearest half: 7.3 becomes 15.1, then 15,
    // then 7.5. At level 0 the power is 1, so the first point itself is rounded.
    const float f = d0 * std::pow(fDamageFactor * fLevel + 1.0f, fDamageExponent) * 2.0f + 0.5f;
    return std::floor(f) * 0.5f;
}

float SBalance::GetBaseAreaAtLevel(const CWeaponDesign& weapon, float fLevel) const
{
    float a = weapon.m_fBaseArea;
    // For a base area below 1, the first half level is spent on raising it to 1, and only the rest
    // feeds the growth: level 2 grows as 1.5.
    if (fLevel >= 0.5f && a < 1.0f)
    {
        fLevel -= 0.5f;
        a = 1.0f;
    }
    return std::pow(fAreaFactor * fLevel + 1.0f, fAreaExponent) * a;
}

float SBalance::GetSprayFactor(bool bPenalty, float x) const
{
    BASE_ASSERT(m_afSprayWithoutTT.GetCount() > 0);
    if (m_afSprayWithoutTT.GetCount() == 0)
        return 1.0f;
    const float v = m_sprayWithoutTargetTracking.GetArea_ForUserDataPart(x) / m_afSprayWithoutTT.GetLast();
    // The penalty is weighted by its chance: v = 0.6 with a chance of 0.25 gives 1 - 0.4 * 0.25 =
    // 0.9.
    return bPenalty ? 1.0f - (1.0f - v) * fTargetTrackingChanceOfPenalty : v;
}

} // namespace Game
