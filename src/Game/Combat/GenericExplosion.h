// CGenericExplosion: the explosion of mission actions, the football game and sticky bombs: a
// damage and an area at a point, on the ground layer, the air layer or both, for a player (the
// neutral player without one). It lives only for the length of its Create call.
//
//   CGenericExplosion::CreateNeutral(x, y, 500.0f, 3.0f, true, false, 0, 0);
#pragma once

#include "Game/Combat/DamageSource.h"

#include <cstdint>

namespace Game
{

class CGenericExplosion final : public IDamageSource
{
public:
    static void Create(IGamePlayer* pPlayer, CMapObj* pOwner, bool bFriendlyFire, float x, float y, float fDamage,
                       float fArea, bool bHitGround, bool bHitAir, int nEffect1, int nEffect2);
    // The neutral player's, without an owner and without friendly fire.
    static void CreateNeutral(float x, float y, float fDamage, float fArea, bool bHitGround, bool bHitAir,
                              int nEffect1, int nEffect2);

    Base::CString GetName() const override { return Base::CString(u"Generic Explosion"); }
    float GetDamage(const CAttackee*) const override { return m_fDamage; }
    float GetEffectiveArea(const SDamagePoint*) const override { return m_fArea; }
    float GetArea(const SDamagePoint*) const override { return m_fArea; }
    CMapObj* GetOwnerMapObj() const override { return m_pOwnerObj; }
    IGamePlayer* GetOwnerPlayer() const override { return m_pPlayer; }
    IGameAttackee* GetTarget() const override { return nullptr; }
    CScoreCreditsUser* GetCreditRecord() const override { return nullptr; }
    bool IsFriendlyFireOn() const override { return m_bFriendlyFire != 0; }
    CAttackee* GetTargetAttackee() const override { return nullptr; }
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;

private:
    CGenericExplosion() = default;
    void Explode(IGamePlayer* pPlayer, CMapObj* pOwner, bool bFriendlyFire, float x, float y, float fDamage,
                 float fArea, bool bHitGround, bool bHitAir, int nEffect1, int nEffect2);

    IGamePlayer* m_pPlayer = nullptr;
    CMapObj* m_pOwnerObj = nullptr;
    float m_fDamage = 0.0f;
    float m_fArea = 0.0f;
    uint8_t m_bFriendlyFire = 0;
    uint8_t m_nEffect1 = 0;
    uint8_t m_nEffect2 = 0;
};

} // namespace Game
