/*
 * Puts a proxy for a structure on a further tile, so that the structure can be found and hit
 * there. Questions about type, hit points and resistance are forwarded through the reference taken
 * in Create, and a hit is passed on in OnDamageRecord, which then empties the record. Except in
 * GetMaxHitPoints the forwarding does not test that reference, so an extension must not be used
 * without its structure.
 */
#include "Game/Structures/StructureExtension.h"

#include "Game/Combat/Attacker.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Structure.h"
#include "outside/Base/Assert.h"

namespace Game
{

CStructureExtension::~CStructureExtension() = default;

CStructureExtension* CStructureExtension::Create(CStructure* pStructure, STileIndex ti, float)
{
    BASE_ASSERT_TEXT(pStructure, "m_pStructure");
    if (!pStructure)
        return nullptr;
    auto* pExt = new CStructureExtension();
    // Set before Init and the steps after it, so that overrides reached from there already have a
    // structure to ask.
    pExt->m_rStructure = pStructure;
    const SCreateParams params(MO_STRUCTURE_EXT, ti, pStructure->GetGamePlayer());
    const SStructureBalance* pBalance = pStructure->GetBalance();
    BASE_ASSERT_TEXT(pBalance, "type >= MO_STRUCTURE_START && type <= MO_STRUCTURE_END");
    pExt->Init(params, pBalance ? pBalance->fAttackeeParam : 0.0f, -1.0f);
    // Read from the structure at this moment. IsInScanRangeOf later asks the extension's own flag
    // and not the structure's.
    pExt->SetTargetable(pStructure->IsTargetable(), pStructure->IsDamageable());
    pExt->OnFinishMapObjInit(SFinishInitParams{&params, false});
    return pExt;
}

IGameStructure* CStructureExtension::GetGameStructure() const
{
    return m_rStructure.Get();
}

Base::CString CStructureExtension::GetName(bool bTranslated) const
{
    Base::CTextBuffer text;
    AppendName(text, bTranslated);
    return Base::CString(text.c_str());
}

void CStructureExtension::AppendName(Base::CTextBuffer& text, bool bTranslated) const
{
    // "Ext of %s" cut at 100, without a format: traced at every hit.
    Base::CTextBuffer::CLimit piece(text, 100);
    text.AppendLiteral(u"Ext of ");
    m_rStructure->AppendName(text, bTranslated);
}

bool CStructureExtension::IsRenderable() const
{
    return m_rStructure->GetType() == MO_YARD;
}

bool CStructureExtension::IsInScanRangeOf(const CAttacker* pAttacker) const
{
    if (!IsTargetable())
        return false;
    const IGameTeam* pTeam = pAttacker->GetGameTeam();
    const IGameTeam* pOwn = m_rStructure->GetGameTeam();
    // If either side has no team, the enemy test fails and only an attacker that already targets
    // the structure passes.
    return (pTeam && pOwn && pTeam->IsEnemy(pOwn)) || pAttacker->GetPrimaryTargetAttackee() == m_rStructure.Get();
}

void CStructureExtension::OnKilled(IGamePlayer*, CAttacker*)
{
    // OnDamageRecord leaves a damage of 0 behind, so a kill arriving here means that rule was
    // broken.
    BASE_ASSERT_TEXT(false, "0");
}

MO_TYPE CStructureExtension::GetTypeForDisplay() const
{
    return m_rStructure->GetTypeForDisplay();
}

bool CStructureExtension::IsUnderConstruction() const
{
    return m_rStructure->IsUnderConstruction();
}

const IGameMapObj* CStructureExtension::GetRealGameMapObj() const
{
    return m_rStructure->GetRealGameMapObj();
}

IGameMapObj* CStructureExtension::GetRealGameMapObj()
{
    return m_rStructure->GetRealGameMapObj();
}

float CStructureExtension::GetMaxHitPoints() const
{
    return m_rStructure ? m_rStructure->GetMaxHitPoints() : 1.0f;
}

bool CStructureExtension::CanBeDamaged() const
{
    return m_rStructure->CanBeDamaged();
}

float CStructureExtension::GetBaseResistance(int nClass) const
{
    return m_rStructure->GetBaseResistance(nClass);
}

// With a factor of 0.5, a hit of 100 arrives as 50, and 50 / 0.5 restores the 100. A factor of 0
// or less cannot be divided out, so the damage is then passed on as it is.
void CStructureExtension::OnDamageRecord(SDamageRecord& rec)
{
    // The extension's armour was applied on the way in; the structure applies its own.
    if (rec.fArmorFactor > 0.0f)
        rec.fDamage /= rec.fArmorFactor;
    IGameAttackee* pTarget = rec.pTarget;
    rec.pTarget = m_rStructure.Get();
    if (!m_rStructure->IsDestroyed())
        m_rStructure->TakeDamage(rec);
    // The caller still holds this record. Its target is put back, and damage, owner and credit are
    // cleared so that the hit does not count a second time on the extension.
    rec.pTarget = pTarget;
    rec.pOwner = nullptr;
    rec.pCredit = nullptr;
    rec.fDamage = 0.0f;
}

Base::CString CStructureExtension::GetDescription() const
{
    return DescriptionText(*this);
}

void CStructureExtension::AppendDescription(Base::CTextBuffer& text) const
{
    Base::CTextBuffer::CLimit piece(text, 100);
    AppendName(text, false);
    text.AppendLiteral(u" at ");
    AppendTileDescription(text, this);
}

void CStructureExtension::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Flagged before the teardown, so a call that comes back here from within it returns at once.
    FlagForDeletion();
    OnDestroyAttackee();
    OnDestroy();
}

} // namespace Game
