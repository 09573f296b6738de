// The grenade abilities of units, simple shots whose impact changes the state of the objects
// around it: the EMP grenade blacks out buildings and disrupts Mind Blasters, the forced-descent
// grenade forces units down, the madness grenade makes units mad for a time that shrinks with
// distance and size, and the slowness grenade lays a slowness field (markers of kind 8) over the
// tiles around its target for a fixed time:
//
//   InstallAbilityShotCreators();   // the balance's ability records make these kinds
//   if (CSlownessShot::IsSlowedByEnemy(pTile, pUnit)) ...
#pragma once

#include "Game/Combat/SimpleShot.h"
#include "Game/World/Scanner.h"

#include <cmath>

namespace Game
{

class CAttacker;
class CGameTile;
class CUnit;
class IGameTeam;

constexpr int c_nSlownessMarkerKind = 8;

// Fills the create functions of the ability records of the balance.
void InstallAbilityShotCreators();

// The objects an ability finds around the point on one layer: damageable, no attack-ground flag
// or grayed target, whose vulnerability radius plus the area reaches the point.
int FindAbilityTargets(const SPos& pt, float fSearchRadius, float fArea, bool bAirborne, Base::TList<CMapObj>& aFound);

// The grenades that act on the objects within their area around the target tile, sparing the
// thrower's team under selective fire.
class CAreaGrenade : public CSimpleShot
{
protected:
    // Init, then the ability's area and the thrower's attacker part.
    void InitGrenade(SSimpleShotParams* pParams, bool bCreation);
    // The area's objects on the layer that selective fire does not spare.
    void FindTargets(bool bAirborne, Base::TList<CMapObj>& aFound) const;
    void NotifyImpact() const;

    CAttacker* m_pOwnerAttacker = nullptr;
    float m_fArea = 0.0f;
};

class CEMPGrenade final : public CAreaGrenade
{
public:
    static CSimpleShot* Create(SSimpleShotParams* pParams, bool bCreation);
    void OnImpact() override;
};

class CForcedDescent final : public CAreaGrenade
{
public:
    static CSimpleShot* Create(SSimpleShotParams* pParams, bool bCreation);
    void OnImpact() override;
};

class CMadnessShot final : public CTrackingShot
{
public:
    static CSimpleShot* Create(SSimpleShotParams* pParams, bool bCreation);
    void OnImpact() override;
    // The madness factor of a unit of radius v at distance d with the area; 0 passes it over.
    static float CalcFactor(float d, float v, float fArea);
    // MADNESS "Duration" × factor, truncated, at least 150 ticks.
    static int CalcTicks(float fFactor);
    void Madden(CUnit* pUnit, float fFactor);
};

class CSlownessShot final : public CSimpleShot, public CScanner
{
public:
    static CSimpleShot* Create(SSimpleShotParams* pParams, bool bCreation);

    // ---- worker ----
    int OnExecute() override;
    void Destroy() override;
    Base::CString GetDescription() const override { return CSimpleShot::GetDescription(); }

    // ---- scanner ----
    void AddMarkerToTile(CGameTile* pTile) override;
    void RemoveMarkerFromTile(CGameTile* pTile) override;

    bool IsActivated() const { return m_bActivated; }
    const IGameTeam* GetTeam() const { return m_pTeam; }
    // The field's radius for an area: the area rounded to the nearest tile.
    static int CalcRadius(float fArea) { return int(std::floor(fArea + 0.5f)); }

    // The first field of another team on the tile slows a ground unit; flyers never.
    static bool IsSlowedByEnemy(const CGameTile* pTile, const CMapObj* pUnit);

private:
    bool m_bActivated = false;
    const IGameTeam* m_pTeam = nullptr;
};

} // namespace Game
