// CTower: a building that fights. Its attacker part aims, scans (every 300 ticks), reloads and
// fires; its building part gives it a tile, hit points and the asset network that pays the Super
// Gun's and the Pipe Torpedo's shots. It never moves to approach a target.
//
//   CTower* p = CTower::Create(SCreateParams(MO_SUPER_GUN, ti, pPlayer), g_pdesignSuperGunTower);
//
// Stand-in: the tower issue completes it (orders, texts, power enabling the attacker, the shell a
// destroyed Super Gun or Pipe Torpedo tower detonates, "rate_of_fire").
#pragma once

#include "Game/Combat/Attacker.h"
#include "Game/Structures/Building.h"
#include "base/Smart.h"

namespace Game
{

class CDesign;

class IGameTower
{
public:
    virtual void Attack(int idTarget, bool bReplace) = 0;

protected:
    ~IGameTower() = default;
};

class CTower : public CAttacker, public virtual CBuilding, public IGameTower
{
public:
    // A tower of the record's type armed from the design's weapon part, placed and activated.
    static CTower* Create(const SCreateParams& params, CDesign* pDesign);

    CDesign* GetDesign() const { return m_rDesign.Get(); }

    // ---- attacker ----
    float GetScanIntervalTicks() const override { return 300.0f; }
    void ApproachTarget(CAttackee* /*pTarget*/) override {}

    // ---- IGameTower ----
    void Attack(int idTarget, bool bReplace) override;

    // ---- map object: the building's answers, with the attacker told of moves ----
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;
    void Activate() override;
    Base::CString GetDescription() const override;
    float GetFacing() const override { return 1.5707963f; }

    const CTower* CastToTower() const override { return this; }
    CTower* CastToTower() override { return this; }
    const IGameTower* CastToGameTower() const override { return this; }
    IGameTower* CastToGameTower() override { return this; }

protected:
    CTower() = default;
    ~CTower() override = default;

private:
    Base::TRef<CDesign> m_rDesign;
};

} // namespace Game
