/*
 * Deals area damage at a point through a damage source that exists only while the call runs.
 * Create builds it and Explode fills in its fields before handing the object itself to
 * IssueDamage, once per requested layer and ground first, so a field set later would miss the
 * damage.
 */
#include "Game/Combat/GenericExplosion.h"

#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "GameBase/WeaponDesign.h"

#include <memory>

namespace Game
{

void CGenericExplosion::Create(IGamePlayer* pPlayer, CMapObj* pOwner, bool bFriendlyFire, float x, float y,
                               float fDamage, float fArea, bool bHitGround, bool bHitAir, int nEffect1, int nEffect2)
{
    // The explosion is freed when Create returns, so nothing may keep a pointer to it past this
    // call.
    std::unique_ptr<CGenericExplosion> pExplosion(new CGenericExplosion());
    pExplosion->Explode(pPlayer, pOwner, bFriendlyFire, x, y, fDamage, fArea, bHitGround, bHitAir, nEffect1,
                        nEffect2);
}

void CGenericExplosion::CreateNeutral(float x, float y, float fDamage, float fArea, bool bHitGround, bool bHitAir,
                                      int nEffect1, int nEffect2)
{
    Create(g_pNeutralPlayer, nullptr, false, x, y, fDamage, fArea, bHitGround, bHitAir, nEffect1, nEffect2);
}

void CGenericExplosion::Explode(IGamePlayer* pPlayer, CMapObj* pOwner, bool bFriendlyFire, float x, float y,
                                float fDamage, float fArea, bool bHitGround, bool bHitAir, int nEffect1, int nEffect2)
{
    Init(&g_designDmgSrc_GenericExplosion, nullptr);
    m_pPlayer = pPlayer ? pPlayer : g_pNeutralPlayer;
    m_pOwnerObj = pOwner;
    m_fDamage = fDamage;
    m_fArea = fArea;
    m_bFriendlyFire = bFriendlyFire ? 1 : 0;
    // Only the low 8 bits of an effect number are kept: 255 stays 255, but 256 becomes 0.
    m_nEffect1 = uint8_t(nEffect1);
    m_nEffect2 = uint8_t(nEffect2);
    if (bHitGround)
        IssueDamage(this, SDamagePoint(x, y, false));
    if (bHitAir)
        IssueDamage(this, SDamagePoint(x, y, true));
    ReleaseOwner();
}

bool CGenericExplosion::OnHit(bool bHitAnything, const SDamageRecord&, const SDamagePoint& pt, float fArea)
{
    // The graphics sink may be null; the hit result is passed on unchanged either way.
    if (g_psinkGFX)
        g_psinkGFX->OnGenericExplosion(pt, fArea, m_nEffect1, m_nEffect2);
    return bHitAnything;
}

} // namespace Game
