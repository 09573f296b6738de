// IGameTower and CTower: a building that fights. Its attacker part aims, scans (every 300 ticks),
// reloads and fires; its building part gives it a tile, hit points, power and the asset network
// that pays the Super Gun's and the Pipe Torpedo's shots. It never moves to approach a target and
// fights only while powered. Six building types are towers, each with its built-in design:
// 35 Super Gun, 36 Pipe Torpedo, 37 Laser Tower, 48 Flame Tower, 49 Flak Tower, 93 Cloaking Lamp.
//
//   CTower* p = CTower::Create(SCreateParams(MO_SUPER_GUN, ti, pPlayer), g_pdesignSuperGunTower);
//
// A Super Gun or Pipe Torpedo tower destroyed on the map before it lost 80% of its hit points for
// good detonates one of its shells on its own tile. Saved form: the building's only; the design
// comes back from the type, the attacker's state is not kept.
#pragma once

#include "Game/Combat/Attacker.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Structures/Building.h"
#include "base/Smart.h"

namespace Game
{

class CDesign;

class IGameTower : public virtual IGameBuilding, public virtual IGameAttacker
{
protected:
    ~IGameTower() = default;
};

class CTower : public CAttacker, public virtual CBuilding, public IGameTower
{
public:
    // The order types a tower knows.
    static constexpr int c_nOrderAttack = 9;
    static constexpr int c_nOrderAttackGround = 33;
    static constexpr int c_nOrderStopAttacking = 35;
    static constexpr int c_nOrderStopAction = 36;

    // A tower of the record's type armed from the design's weapon part, placed and activated.
    static CTower* Create(const SCreateParams& params, CDesign* pDesign);
    // The Laser Tower and the Cloaking Lamp (types 37 and 93) with their built-in designs; null
    // while the balance gives the kind no design.
    static CTower* CreateLaserTower(const SCreateParams& params);
    static CTower* CreateCloakLamp(const SCreateParams& params);
    // The tower of a tower type with its built-in design; null for another type or without one.
    static CTower* CreateOfType(const SCreateParams& params);
    static bool IsTowerType(MO_TYPE type);

    CDesign* GetDesign() const { return m_rDesign.Get(); }
    bool IsSuperGun() const { return GetType() == MO_SUPER_GUN; }
    bool IsPipeTorpedo() const { return GetType() == MO_PIPE_TORPEDO; }
    bool HasTarget() const { return GetPrimaryTargetAttackee() || GetTrackedTarget(); }

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(const IOrder* pOrder) const override;
    // The check with the order's tile; a refusal may leave its text in params.strText.
    bool IsOrderValid(SOrderParams& params) const;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;
    // Attack Ground, and Attack on a Pipe Torpedo: the weapon's reload (true while reloading).
    bool GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksInterval) const;

    // ---- attacker ----
    float GetScanIntervalTicks() const override { return 300.0f; }
    void ApproachTarget(CAttackee* /*pTarget*/) override {}
    // Only a target in range is taken; the owner hears "%s is not in attack range of %s".
    void SetPrimaryTargetFromMapObj(IGameMapObj* pObj) override;
    // The mission variable "rate_of_fire" (seconds) as the super-gun launcher's interval.
    void SetRateOfFire(double dSeconds);
    // A number "rate_of_fire" sets the rate of fire; then the mission entity's own handling.
    void OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld) override;

    // ---- building ----
    void OnPowerOn() override;
    void OnPowerOff() override;

    // ---- texts ----
    // The Super Gun's and the Pipe Torpedo's texts, then the power text, then the line of fire.
    void GetMouseOverText(SMouseOverLine& line) const;
    // The hit-chance lines, then a Super Gun's "Aim:" while it has a target.
    void GetMouseOverInfo(Base::TStack<CAttacker::SInfoLine>& aLines) const;

    // ---- map object ----
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;
    void Activate() override;
    // "%s at %s" with the design's name.
    Base::CString GetDescription() const override;
    // The text of its GetDescription, not the structure's.
    void AppendDescription(Base::CTextBuffer& text) const override { CGameObj::AppendDescription(text); }
    Base::CString GetPowerConsumerName() const override { return GetDescription(); }
    float GetFacing() const override { return 1.5707963f; }

    const CTower* CastToTower() const override { return this; }
    CTower* CastToTower() override { return this; }
    const IGameTower* CastToGameTower() const override { return this; }
    IGameTower* CastToGameTower() override { return this; }

protected:
    CTower() = default;
    ~CTower() override = default;

    void InitTower(const SCreateParams& params, CDesign* pDesign);
    void OnDestroyTower();

private:
    Base::TRef<CDesign> m_rDesign;
};

} // namespace Game
