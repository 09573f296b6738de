// Damage-source and weapon designs. A damage source names the weapon classes its damage belongs
// to; a weapon design adds the type and size, the level curves of damage, area and range, rates of
// fire, accuracy curves and targeting rules that the combat code reads at an upgrade level.
//
//   float fDamage = pDesign->GetWeapon().GetDamage(pSummary, bMoving);  // at the owner's upgrades
#pragma once

#include "Game/World/MapObjType.h"
#include "GameBase/UnitType.h"
#include "base/Stack.h"
#include "outside/Util/GraphTable.h"

#include <cstdint>

namespace Game
{

class CTechSummary;

enum WEAPON_CLASS : int32_t
{
    WC_UNKNOWN = -1,
    WC_PIERCING = 0,
    WC_CONCUSSIVE = 1,
    WC_FLAME = 2,
    WC_EXPLOSIVE = 3,
    WC_TOTAL = 4,
};

class CDamageSourceDesign
{
public:
    CDamageSourceDesign() = default;
    virtual ~CDamageSourceDesign() = default;
    CDamageSourceDesign(const CDamageSourceDesign&) = default;
    CDamageSourceDesign& operator=(const CDamageSourceDesign&) = default;

    virtual void ResetWeaponClasses();
    virtual void AddWeaponClass(WEAPON_CLASS wc);

    // The i-th class added; WC_UNKNOWN outside 0..count-1.
    WEAPON_CLASS GetWeaponClass(int i) const;
    bool IsWeaponClass(int wc) const;
    int GetWeaponClassCount() const { return m_nClassCount; }
    float GetClassShare() const { return m_fClassShare; }

    WEAPON_CLASS m_weaponclass[WC_TOTAL] = {WC_UNKNOWN, WC_UNKNOWN, WC_UNKNOWN, WC_UNKNOWN};
    bool m_abWeaponClass[WC_TOTAL] = {false, false, false, false};
    float m_fClassShare = 1.0f;
    int32_t m_nClassCount = 0;
    bool m_bFriendlyFire = true;
    float m_fAutoMinimizeArea = 0.2f;
};

class CWeaponDesign : public CDamageSourceDesign
{
public:
    enum HIT_AIR_MODE
    {
        HAM_NORMAL = 0,
        HAM_NEVER = 1,
        HAM_OFF = 2,
        HAM_NEED_RANGE = 3,
    };

    // With bRegister the design draws the next design id and enters the weapon-design map.
    CWeaponDesign(W_TYPE type = W_UNKNOWN, WEAPON_SIZE size = WS_SMALL, bool bRegister = false);
    CWeaponDesign(const CWeaponDesign&) = default;
    CWeaponDesign& operator=(const CWeaponDesign&) = default;

    void ResetWeaponClasses() override;
    void AddWeaponClass(WEAPON_CLASS wc) override;

    float GetDamage(float fLevel, bool bMoving, bool bSuperShot) const;
    float GetArea(float fLevel, bool bSuperShot) const;
    float GetRange(float fLevel) const;
    // The same at the level the owner's upgrades give.
    float GetDamage(const CTechSummary* pSummary, bool bMoving) const;
    float GetArea(const CTechSummary* pSummary) const;
    float GetRange(const CTechSummary* pSummary) const;

    MO_TYPE GetDamageUpgradeBuilding(int i) const;
    MO_TYPE GetRangeUpgradeBuilding(int i) const;
    MO_TYPE GetAreaUpgradeBuilding(int i) const;

    bool CanAttackGround() const;
    bool IsArtilleryLike(bool b) const;
    bool IsAreaWeaponType() const;
    void Update() {}

    W_TYPE GetType() const { return m_type; }
    WEAPON_SIZE GetSize() const { return m_size; }
    int GetId() const { return m_id; }

    // A value of a level curve: linear between the points, growing by fStep per level past them.
    static float CurveValue(const Base::TStack<float>& list, float fLevel, float fStep, bool bCeil);

    W_TYPE m_type = W_UNKNOWN;
    WEAPON_SIZE m_size = WS_SMALL;
    float m_fTurretRotation = 0.0f;
    float m_fBaseArea = 0.0f;
    float m_fAttackMinRange = 0.9f;
    Util::CGraphTableWithAreaCache m_accuracyGround;
    Util::CGraphTableWithAreaCache m_accuracyAir;
    float m_fAccuracyBonusFactorForAltitude = 0.5f;
    float m_fAccuracyBonusCloseRange = 0.0f;
    float m_fAccuracyBonusCloseRangeAirGroundMismatch = 0.8f;
    // The friendly-splash radius per unit of distance over range; the shipped balance sets none.
    float m_fScatterFactor = 0.0f;
    int32_t m_nRateOfFireContinue = 0;
    int32_t m_nRateOfFireContinueMoving = 0;
    int32_t m_nSuperShotRateOfFireContinue = 0;
    int32_t m_nRateOfFireStart = 0;
    int32_t m_nRateOfFireStartMoving = 0;
    bool m_bRunAndGun = true;
    bool m_bHitGround = true;
    bool m_bMustDescendToHitGround = false;
    int32_t m_nHitAirMode = HAM_NORMAL;
    // For each class in the order added: the damage, range and area upgrade building.
    MO_TYPE m_aUpgradeBuildings[3][WC_TOTAL] = {};
    Base::TStack<float> m_afDamage;
    Base::TStack<float> m_afDamageMoving;
    Base::TStack<float> m_afRange;
    Base::TStack<float> m_afArea;
    Base::TStack<float> m_afSuperShotDamage;
    Base::TStack<float> m_afSuperShotArea;
    int32_t m_id = -1;

private:
    enum STEP
    {
        STEP_DAMAGE,
        STEP_DAMAGE_MOVING,
        STEP_SUPER_DAMAGE,
        STEP_AREA,
        STEP_SUPER_AREA,
        STEP_COUNT,
    };
    // The growth per level past a list's points (its last step), worked out on first use.
    float GetStep(STEP step, const Base::TStack<float>& list) const;
    float GetLevelFromSummary(const CTechSummary* pSummary, int iUpgrade) const;

    mutable float m_afSteps[STEP_COUNT] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
};

// The weapon designs made with registration, by id (empty until the first such design).
CWeaponDesign* LookUpRegisteredWeaponDesign(int id);
// Forgets the registered weapon designs (they are owned by whoever made them).
void ClearRegisteredWeaponDesigns();

// The damage source of scripted explosions.
extern CDamageSourceDesign g_designDmgSrc_GenericExplosion;

} // namespace Game
