// IGameStructureExtension and CStructureExtension: the stand-in object (type 126, "Structure
// Ext.") a multi-tile structure places on each tile of its layout besides its own, so that tile
// queries, targeting, sight and path blocking meet the structure on every tile it covers. Damage,
// healing and the answers that matter go to the structure; the extension's own hit points are
// never used and it is never killed on its own.
//
//   CStructureExtension::Create(pStructure, ti, layoutEntry.f);   // by the structure's SetTile
//
// The extension holds a reference on its structure for its whole life.
// Saved form: the attackee's, like a structure's.
#pragma once

#include "Game/Combat/Attackee.h"
#include "base/Smart.h"

namespace Game
{

class CStructure;
class IGameStructure;

class IGameStructureExtension : public virtual IGameMapObj, public virtual IGameAttackee
{
public:
    virtual IGameStructure* GetGameStructure() const = 0;

protected:
    ~IGameStructureExtension() = default;
};

class CStructureExtension final : public CAttackee, public virtual IGameStructureExtension
{
public:
    // The extension of the structure on the tile; the float is accepted and ignored.
    static CStructureExtension* Create(CStructure* pStructure, STileIndex ti, float f);

    CStructure* GetStructure() const { return m_rStructure.Get(); }
    bool IsExtensionOf(const CStructure* pStructure) const { return m_rStructure.Get() == pStructure; }

    // ---- IGameStructureExtension ----
    IGameStructure* GetGameStructure() const override;

    // ---- answers of its own ----
    // "Ext of %s" with the structure's name.
    Base::CString GetName(bool bTranslated) const override;
    void AppendName(Base::CTextBuffer& text, bool bTranslated) const override;
    float GetVulnerabilityRadius() const override { return 0.71f; }
    // The extra tiles of a yard are drawn; those of a finished structure are not.
    bool IsRenderable() const override;
    // Only the structure's team's enemies, or an attacker that picked the structure, may scan it.
    bool IsInScanRangeOf(const CAttacker* pAttacker) const override;
    // Never killed on its own: the structure takes the hits.
    void OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker) override;

    // ---- answers of the structure ----
    MO_TYPE GetTypeForDisplay() const override;
    bool IsUnderConstruction() const override;
    const IGameMapObj* GetRealGameMapObj() const override;
    IGameMapObj* GetRealGameMapObj() override;
    float GetMaxHitPoints() const override;
    bool CanBeDamaged() const override;
    float GetBaseResistance(int nClass) const override;
    // The hit goes to the structure; the extension itself takes nothing.
    void OnDamageRecord(SDamageRecord& rec) override;
    Base::CString GetDescription() const override;
    // "%s at %s" with the name and the tile, cut as one string of 100.
    void AppendDescription(Base::CTextBuffer& text) const override;

    const CStructureExtension* CastToStructureExtension() const override { return this; }
    CStructureExtension* CastToStructureExtension() override { return this; }
    const IGameStructureExtension* CastToGameStructureExtension() const override { return this; }
    IGameStructureExtension* CastToGameStructureExtension() override { return this; }

    void Destroy() override;

private:
    CStructureExtension() = default;
    ~CStructureExtension() override;

    Base::TRef<CStructure> m_rStructure;
};

} // namespace Game
