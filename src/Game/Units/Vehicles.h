// The plain vehicle kinds: units that differ from the unit base in one or two rules only.
//   CGunshipImpl (Gunship): always flying; 3.0 above its tile in the air, 0.33 otherwise.
//   CSemiImpl (Semi): a computer-controlled Semi whose weapon deals friendly fire never targets units.
//   CTankImpl (Tank Car, Flame Tank): piercing fire from airborne attackers meets half its armour.
//
//   g_pdesignGunship->m_pfnCreate == &CGunshipImpl::Create   // installed at game creation
#pragma once

#include "Game/Units/KindCreator.h"

namespace Game
{

// The altitude of a hovering kind: its tile's altitude plus 3.0 in the air, else plus 0.33.
float HoverAltitude(const CUnit& unit);

class CGunshipImpl final : public CUnit
{
public:
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);
    bool IsFlying() const override { return true; }
    float CalcAltitude() const override { return HoverAltitude(*this); }

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CGunshipImpl() = default;
};

class CSemiImpl final : public CUnit
{
public:
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);
    float GetTargetScore(CAttackee* pCandidate, float d) override;

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CSemiImpl() = default;
};

// (m + damage) × 0.5 for a piercing hit from an airborne source on a tank on the ground, where m is
// the attackee's resisted value; m otherwise. The Super Tank shares the rule.
float HalfArmourAgainstAir(const CAttackee& victim, float m, const CMapObj* pSource, int nClass, float fAmount);

class CTankImpl final : public CUnit
{
public:
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);
    float GetDamageMultiplierFrom(const CMapObj* pSource, IGamePlayer* pPlayer, int nClass,
                                  float fAmount) const override;

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CTankImpl() = default;
};

} // namespace Game
