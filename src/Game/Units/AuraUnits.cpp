/*
 * Gives units an aura that serves nearby attackers and ties its strength to tech levels. A tech
 * change arrives in OnTechApplied, which stores the new level and calls SwitchAura to pass level,
 * receiver count and range to the unit's provider. The constructor has already told that provider
 * who owns it, which test picks its receivers and which callback goes with the aura. The provider
 * is a member of the unit, so tile changes and destruction have to be passed on to it. Extender
 * and Karkino share these steps through CAuraUnit, while the Protec repeats them on CUnitEx with
 * one level per damage class.
 */
#include "Game/Units/AuraUnits.h"

#include "Game/Combat/Launcher.h"
#include "Game/Units/DisruptionUnits.h"
#include "Game/Units/Vehicles.h"
#include "Game/World/MapObjType.h"
#include "GameBase/Balance.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"

namespace Game
{

namespace
{

// A building's tech number is its map object type plus 57, so the Extender's tech 113 belongs to
// building type 56.
constexpr GAME_TECH c_techExtender = GAME_TECH(MO_EXTENDER_UPGRADE + 57);
constexpr GAME_TECH c_techKarkino = GAME_TECH(MO_KARKINO_UPGRADE + 57);
constexpr float c_fAcidPreference = 50.0f;

// The Protec's research techs by damage class index (piercing, concussive, flame).
int ProtecClassOf(GAME_TECH tech)
{
    switch (tech)
    {
    case GT_PROTEC_RESIST_PIERCE:
        return 0;
    case GT_PROTEC_RESIST_BLUNT:
        return 1;
    case GT_PROTEC_RESIST_FLAME:
        return 2;
    default:
        // Callers use the result as an index into m_afLevels, so they must test for -1 first.
        return -1;
    }
}

} // namespace

void SwitchAura(CAuraProvider& provider, AURA_SECTION section, float fLevel, bool bDisabled)
{
    // Level and receiver count go in before ApplyAura, so that the refresh already works with the
    // new values. The section picks the row in both balance arrays.
    provider.SetLevel(fLevel);
    provider.SetMaxReceivers(g_balance.m_anMaxAuraProvide[section]);
    provider.ApplyAura();
    // A unit disabled now scans nothing until the tech comes again.
    provider.SetRange(bDisabled ? 0 : g_balance.m_anMaxAuraRange[section]);
}

// ---- the hovering aura units ----

CAuraUnit::CAuraUnit(int nKind, CAuraProvider::PFN_AURA_CALLBACK pfnApply, GAME_TECH tech,
                                     AURA_SECTION section)
    : m_tech(tech), m_section(section)
{
    m_provider.SetOwner(this);
    m_provider.SetAura(nKind, &CAttacker::HasWeapon, pfnApply);
}

bool CAuraUnit::ApplySwitchingTech(const STechChange& change)
{
    // False means nothing was touched, and the caller must hand the change on to its base class.
    if (change.tech != m_tech)
        return false;
    // The level is cut to a whole number, and the provider gets the cut value too: 1.9 counts as
    // 1.
    m_nLevel = int(change.fNewLevel);
    SwitchAura(m_provider, m_section, float(m_nLevel), GetDisableRequests() > 0);
    return true;
}

void CAuraUnit::SetTile(CGameTile* pTile)
{
    CUnit::SetTile(pTile);
    m_provider.SetCentreTile(pTile);
}

void CAuraUnit::Destroy()
{
    if (IsDestroyed())
        return;
    CUnit::Destroy();
    // The provider lives inside this object, so it has to let go of its receivers before the
    // unit's memory is freed.
    m_provider.RemoveAllAuras();
    m_provider.SetTile(nullptr);
}

// ---- Extender ----

CExtenderImpl::CExtenderImpl() : CAuraUnit(5, &CAttacker::OnRangeAura, c_techExtender, AURA_EXTENDER) {}

IGameMapObj* CExtenderImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitOfKind<CExtenderImpl>(pDesign, pCreateParams);
}

float CExtenderImpl::CalcAltitude() const
{
    return HoverAltitude(*this);
}

void CExtenderImpl::FillTechSummary(CMiniTechSummary& summary)
{
    CUnit::FillTechSummary(summary);
    // Level 0 leaves no entry in the summary, whereas the Karkino writes its count even when it is
    // 0.
    if (m_nLevel > 0)
        summary.SetMinBuildingCount(MO_EXTENDER_UPGRADE, float(m_nLevel));
}

bool CExtenderImpl::IsTechRelevant(GAME_TECH tech) const
{
    return tech == c_techExtender || CUnit::IsTechRelevant(tech);
}

void CExtenderImpl::OnTechApplied(const STechChange& change)
{
    if (!ApplySwitchingTech(change))
        CUnit::OnTechApplied(change);
}

void CExtenderImpl::GetInfo(STechInfoRequest& request) const
{
    CUnit::GetInfo(request);
    if (request.typeUpgrade != MO_EXTENDER_UPGRADE)
        return;
    request.aEffect.Add(Base::CString(u"Currently providing attack range"));
    request.aEffect.Add(Base::CString(u"upgrades to nearby friendlies."));
}

// ---- Karkino ----

CKarkinoImpl::CKarkinoImpl() : CAuraUnit(6, &CAttacker::OnAreaAura, c_techKarkino, AURA_KARKINO) {}

IGameMapObj* CKarkinoImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitOfKind<CKarkinoImpl>(pDesign, pCreateParams);
}

float CKarkinoImpl::CalcAltitude() const
{
    return HoverAltitude(*this);
}

void CKarkinoImpl::FillTechSummary(CMiniTechSummary& summary)
{
    CUnit::FillTechSummary(summary);
    if (GetTechLevel(GT_KARKINO_ACID) >= 1.0f)
        summary.SetResearchFlag(GT_KARKINO_ACID);
    summary.SetMinBuildingCount(MO_KARKINO_UPGRADE, float(m_nLevel));
}

bool CKarkinoImpl::IsTechRelevant(GAME_TECH tech) const
{
    // These are the techs OnTechApplied handles itself; one added there belongs here as well.
    return tech == c_techKarkino || tech == GT_KARKINO_ACID || CUnit::IsTechRelevant(tech);
}

void CKarkinoImpl::OnTechApplied(const STechChange& change)
{
    if (ApplySwitchingTech(change))
        return;
    if (change.tech == GT_KARKINO_ACID)
    {
        // The acid level lives in the launcher, not in the unit, and is only ever 0 or 1. The cast
        // gives null for a missing weapon or one of another kind, and the change then has no
        // effect here.
        if (CLauncher* pLauncher = dynamic_cast<CLauncher*>(GetWeapon()))
            pLauncher->SetAcidLevel(change.fNewLevel >= 1.0f ? 1 : 0);
        return;
    }
    CUnit::OnTechApplied(change);
}

float CKarkinoImpl::GetTargetScore(CAttackee* pCandidate, float d)
{
    // The factor scales the ordinary score: a candidate with 2 and removable resistance ends at
    // 100, ahead of a plain 60. A score of 0 stays 0.
    const float s = CUnit::GetTargetScore(pCandidate, d);
    return pCandidate->HasAcidRemovableResistance() ? s * c_fAcidPreference : s;
}

void CKarkinoImpl::GetInfo(STechInfoRequest& request) const
{
    CUnit::GetInfo(request);
    if (request.typeUpgrade != MO_KARKINO_UPGRADE)
        return;
    request.aDescription.Add(Base::CString(u"Increases attack area-of-effect"));
    request.aDescription.Add(Base::CString(u"of nearby friendly units."));
}

// ---- Protec ----

float CProtecAuraProvider::GetResistanceAuraLevel(unsigned nClass) const
{
    // The index is unsigned, so a negative class turns into a huge number and is caught here too.
    // With level 2 and a step of 0.5 the result is 1.
    if (nClass >= 3)
        return 0.0f;
    return m_afLevels[nClass] * g_balance.m_afProtecResistStep[nClass];
}

CProtecImpl::CProtecImpl()
{
    m_provider.SetOwner(this);
    m_provider.SetAura(7, &CAttacker::IsAnyAttacker, &CAttacker::OnResistanceAura);
}

IGameMapObj* CProtecImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitExOfKind<CProtecImpl>(pDesign, pCreateParams);
}

float CProtecImpl::GetAuraLevelSum() const
{
    // The sum serves as the provider's level, so one researched class is enough to switch the aura
    // on: levels 2, 1 and 0 give 3.
    const float* af = m_provider.m_afLevels;
    return 0.0f + af[0] + af[1] + af[2] + af[3];
}

void CProtecImpl::FillTechSummary(CMiniTechSummary& summary)
{
    CUnit::FillTechSummary(summary);
    const float* af = m_provider.m_afLevels;
    if (af[0] > 0.0f)
        summary.SetMinResearchFlagCount(GT_PROTEC_RESIST_PIERCE, af[0]);
    if (af[2] > 0.0f)
        summary.SetMinResearchFlagCount(GT_PROTEC_RESIST_FLAME, af[2]);
    if (af[1] > 0.0f)
        summary.SetMinResearchFlagCount(GT_PROTEC_RESIST_BLUNT, af[1]);
}

bool CProtecImpl::IsTechRelevant(GAME_TECH tech) const
{
    return ProtecClassOf(tech) >= 0 || CUnitEx::IsTechRelevant(tech);
}

void CProtecImpl::OnTechApplied(const STechChange& change)
{
    const int i = ProtecClassOf(change.tech);
    if (i >= 0)
    {
        // Levels stay as the tech gives them; the receivers choose by the sum.
        m_provider.m_afLevels[i] = change.fNewLevel;
        SwitchAura(m_provider, AURA_PROTEC, GetAuraLevelSum(), false);
    }
    // Resistance techs reach the base class as well, unlike the switching techs of the other aura
    // units, which stop once handled.
    CUnitEx::OnTechApplied(change);
}

void CProtecImpl::GetInfo(STechInfoRequest& request) const
{
    CUnitEx::GetInfo(request);
    const char16_t* pszFirst = nullptr;
    switch (request.tech)
    {
    case GT_PROTEC_RESIST_PIERCE:
        pszFirst = u"Increases piercing damage resistance";
        break;
    case GT_PROTEC_RESIST_FLAME:
        pszFirst = u"Increases combustive damage resistance";
        break;
    case GT_PROTEC_RESIST_BLUNT:
        pszFirst = u"Increases concussive damage resistance";
        break;
    default:
        return;
    }
    // The text replaces whatever the base class put in; for other techs the return above leaves
    // the base text alone.
    request.aDescription.RemoveAll();
    request.aDescription.Add(Base::CString(pszFirst));
    request.aDescription.Add(Base::CString(u"of nearby friendly units."));
}

void CProtecImpl::GetMouseOverText(SMouseOverLine& line) const
{
    CUnit::GetMouseOverText(line);
    SetMindBlasterDisruptedLabel(*this, line);
}

void CProtecImpl::SetTile(CGameTile* pTile)
{
    CUnitEx::SetTile(pTile);
    // Off the map the provider leaves the time line; back on it, it scans again at once.
    m_provider.SetTile(pTile);
}

void CProtecImpl::Destroy()
{
    if (IsDestroyed())
        return;
    CUnitEx::Destroy();
    m_provider.RemoveAllAuras();
    m_provider.SetTile(nullptr);
}

} // namespace Game
