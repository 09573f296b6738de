/*
 * Combines a fountain with a tower part that fights only when Anti-Air has armed it and power has
 * enabled it. Techs and orders arrive at one object with two bases, so OnTechApplied and
 * SubmitOrder sort them: Anti-Air and attack matters are handled for the tower, the rest goes to
 * the fountain or, for other techs, to the attacker. m_bAntiAir and the presence of a weapon
 * together decide which attack orders are offered and accepted.
 */
#include "Game/Structures/FireDome.h"

#include "Game/Combat/LauncherKinds.h"
#include "Game/Combat/Weapon.h"
#include "Game/Movement/OrderParams.h"
#include "Game/SimpleEvents.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/TechSummary.h"
#include "GameBase/WeaponDesign.h"

namespace Game
{

CBuilding* CFireDome::Create(const SCreateParams& params)
{
    CFireDome* p = new CFireDome();
    p->m_bAntiAir = false;
    p->SetOwnerPlayer(params.pPlayer);
    // The Fire Dome's launcher arms only a Mind Blaster: the tower part starts unarmed and
    // Anti-Air arms it.
    if (g_pdesignFireDome)
        p->SetWeaponDesign(&g_pdesignFireDome->GetWeapon());
    // The tower part stays disabled until OnPowerOn enables it.
    p->Disable();
    p->InitFountain(params);
    p->CreateGenericOrder();
    return p;
}

// ---- techs ----

bool CFireDome::IsTechRelevant(GAME_TECH tech) const
{
    return IsFountainTech(tech) || CAttacker::IsTechRelevant(tech);
}

void CFireDome::OnTechApplied(const STechChange& change)
{
    // Must be tested first: IsFountainTech also accepts GT_ANTIAIR, and ApplyFountainTech would
    // ignore it.
    if (change.tech == GT_ANTIAIR)
        ApplyAntiAir(change.fNewLevel);
    else if (IsFountainTech(change.tech))
        ApplyFountainTech(change.tech, change.fNewLevel);
    else
        CAttacker::OnTechApplied(change);
}

void CFireDome::ApplyAntiAir(float fLevel)
{
    m_bAntiAir = fLevel >= 1.0f;
    // A launcher is made only when there is none, so applying the tech again at a higher level
    // does not build a second one. Without the Fire Dome design the tower stays unarmed.
    if (m_bAntiAir && !GetWeapon() && g_pdesignFireDome)
    {
        CreateMindBlasterLauncher(this, &g_pdesignFireDome->GetWeapon());
        if (g_pSimpleEvents && IsOnMap())
            g_pSimpleEvents->ScheduleSetTile(GetId(), GetTileIndex().i, 1);
    }
    else if (!m_bAntiAir && GetWeapon())
        RemoveWeapon();
}

void CFireDome::FillTechSummary(CMiniTechSummary& summary)
{
    CAttacker::FillTechSummary(summary);
}

void CFireDome::FillMiniTechSummary(CMiniTechSummary* pSummary)
{
    if (!pSummary)
        return;
    FillFountainTechSummary(*pSummary);
    // Written both ways, so a summary that already carried the flag loses it once the tech is
    // gone.
    if (m_bAntiAir)
        pSummary->SetResearchFlag(GT_ANTIAIR);
    else
        pSummary->ClearResearchFlag(GT_ANTIAIR);
}

// ---- orders ----

void CFireDome::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    CFountain::GetOrdersSupported(aTypes);
    if (!m_bAntiAir)
        return;
    aTypes.Add(COrderType(c_nOrderAttack));
    const CWeapon* pWeapon = GetWeapon();
    if (pWeapon && pWeapon->GetDesign()->CanAttackGround())
        aTypes.Add(COrderType(c_nOrderAttackGround));
    aTypes.Add(COrderType(c_nOrderStopAttacking));
}

bool CFireDome::IsOrderValid(const IOrder* pOrder) const
{
    // A null order becomes -1, matches no attack order and is left to the fountain.
    const int nType = pOrder ? int(pOrder->GetOrderType()) : -1;
    if (nType == c_nOrderStopAttacking)
        return HasTarget();
    if (nType == c_nOrderAttack || nType == c_nOrderAttackGround)
        return m_bAntiAir && GetWeapon();
    return CFountain::IsOrderValid(pOrder);
}

void CFireDome::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    const int nType = int(type);
    if (nType == c_nOrderStopAttacking)
    {
        // Takes effect at once, whatever bQueue says.
        ClearTarget(false);
        return;
    }
    if (nType == c_nOrderAttack || nType == c_nOrderAttackGround)
    {
        // Without a weapon there is nothing to attack with.
        if (GetWeapon())
            COrderable::SubmitOrder(type, params, bQueue);
        return;
    }
    CFountain::SubmitOrder(type, params, bQueue);
}

// ---- building ----

void CFireDome::OnPowerOn()
{
    CFountain::OnPowerOn();
    Enable();
}

void CFireDome::OnPowerOff()
{
    // Reverse of OnPowerOn: the tower stops before the fountain part shuts down.
    Disable();
    CFountain::OnPowerOff();
}

void CFireDome::SetTile(CGameTile* pTile)
{
    CFountain::SetTile(pTile);
    // Comes after the fountain has taken the new tile, so the tower part reacts to the current
    // position.
    OnMoved();
}

void CFireDome::Activate()
{
    CBuilding::Activate();
    if (g_pdesignFireDome)
        SetTechUsageScore(g_pdesignFireDome->GetTechUsageScore());
}

// ---- texts ----

void CFireDome::GetMouseOverInfo(Base::TStack<CAttacker::SInfoLine>& aLines) const
{
    GetAttackerMouseOverInfo(aLines);
    // Matches the attacker's label by its exact text; if that text changes, the line keeps its
    // general name.
    for (int i = 0; i < aLines.Count(); ++i)
        if (aLines[i].strLabel == Base::CString(u"Range:"))
            aLines[i].strLabel = u"Anti-Air Range:";
}

void CFireDome::FillDamageTooltip(float fDps, SInfoLine& line) const
{
    line.fValue = fDps;
    line.fLimit = -1.0f;
    line.nMode = 0;
    line.strValueText = Base::CString();
    line.strLabel = u"Anti-Air Damage:";
    line.strDescription = u"Damage-per-second vs air targets";
}

// ---- map object ----

void CFireDome::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    // Calls the shared fountain teardown instead of CFountain::Destroy, which would finish the map
    // object before the tower's scan and order are cleared.
    OnDestroyFountain();
    ClearScan();
    CancelCurrentOrder();
    CMapObj::OnDestroy();
}

} // namespace Game
