// The aura units: each carries one aura provider (Combat/AuraProvider.h) that serves the
// attackers of its team around it, switched on and levelled by the kind's tech:
//
//   kind      unit type  aura  tech                 receivers                 balance section
//   Amplicon  25         4     building tech 112    attackers with a weapon   AMPLICON (Amplicon.h)
//   Extender  24         5     building tech 113    attackers with a weapon   EXTENDER
//   Karkino   23         6     building tech 114    attackers with a weapon   KARKINO
//   Protec    19         7     research 37, 39, 41  every attacker            PROTEC
//
// On each application of the switching tech the provider serves up to MaxAuraProvide attackers
// (0 switches it off), refreshes its receivers and scans MaxAuraRange tiles, or 0 tiles while the
// unit is disabled at that moment (not for the Protec); a destroyed aura unit withdraws its aura.
//
//   pExtender->OnTechApplied(STechChange{GAME_TECH(113), 0.0f, 2.0f});
#pragma once

#include "Game/Combat/AuraProvider.h"
#include "Game/Units/KindCreator.h"

namespace Game
{

// The balance row of a kind in MaxAuraProvide and MaxAuraRange.
enum AURA_SECTION
{
    AURA_PROTEC = 0,
    AURA_EXTENDER = 1,
    AURA_AMPLICON = 2,
    AURA_KARKINO = 3,
};

// The switching steps of a tech level change: level, serving count, refresh, range.
void SwitchAura(CAuraProvider& provider, AURA_SECTION section, float fLevel, bool bDisabled);

// The Amplicon, the Extender and the Karkino: aura units whose aura grows with a building tech.
class CAuraUnit : public CUnit
{
public:
    int GetAuraLevelInt() const { return m_nLevel; }
    CAuraProvider& GetProvider() { return m_provider; }
    const CAuraProvider& GetProvider() const { return m_provider; }

    CAuraProvider* GetOwnAuraProvider() const override { return const_cast<CAuraProvider*>(&m_provider); }
    float GetSightRange() const override { return GetWeaponRangeCache(); }
    bool HasAuraUpgrade() const override { return m_nLevel > 0; }
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;

protected:
    CAuraUnit(int nKind, CAuraProvider::PFN_AURA_CALLBACK pfnApply, GAME_TECH tech, AURA_SECTION section);
    ~CAuraUnit() override = default;

    // The kind's switching tech: level and provider; true when the change was that tech.
    bool ApplySwitchingTech(const STechChange& change);

    CAuraProvider m_provider;
    int m_nLevel = 0;

private:
    GAME_TECH m_tech;
    AURA_SECTION m_section;
};

class CExtenderImpl final : public CAuraUnit
{
public:
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    int GetExtensionLevel() const { return m_nLevel; }
    int GetActiveExtensionLevel() const { return m_nLevel; }
    float CalcAltitude() const override;

    void FillTechSummary(CMiniTechSummary& summary) override;
    bool IsTechRelevant(GAME_TECH tech) const override;
    void OnTechApplied(const STechChange& change) override;
    void GetInfo(STechInfoRequest& request) const override;

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CExtenderImpl();
};

class CKarkinoImpl final : public CAuraUnit
{
public:
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    int GetAreaAuraLevel() const { return m_nLevel; }
    float CalcAltitude() const override;

    void FillTechSummary(CMiniTechSummary& summary) override;
    bool IsTechRelevant(GAME_TECH tech) const override;
    void OnTechApplied(const STechChange& change) override;
    void GetInfo(STechInfoRequest& request) const override;
    // × 50 for a candidate whose armour acid can still strip.
    float GetTargetScore(CAttackee* pCandidate, float d) override;
    // The Karkino does not pursue targets.
    bool PursueTarget() override { return false; }

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CKarkinoImpl();
};

// The Protec's provider: its resistance levels by damage class are the Protec's.
class CProtecAuraProvider final : public CAuraProvider
{
public:
    float GetResistanceAuraLevel(unsigned nClass) const override;
    float m_afLevels[4] = {};
};

class CProtecImpl final : public CUnitEx
{
public:
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    // Level × the class's "Upgrades" for an index below 3; 0 for the fourth and every other index.
    float GetResistanceAuraLevel(unsigned nClass) const { return m_provider.GetResistanceAuraLevel(nClass); }
    // The sum of the four levels in single precision.
    float GetAuraLevelSum() const;
    float GetClassLevel(int i) const { return m_provider.m_afLevels[i]; }
    CAuraProvider& GetProvider() { return m_provider; }

    CAuraProvider* GetOwnAuraProvider() const override { return const_cast<CProtecAuraProvider*>(&m_provider); }
    void FillTechSummary(CMiniTechSummary& summary) override;
    bool IsTechRelevant(GAME_TECH tech) const override;
    void OnTechApplied(const STechChange& change) override;
    void GetInfo(STechInfoRequest& request) const override;
    void GetMouseOverText(SMouseOverLine& line) const override;
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;

private:
    template <class TKind> friend TKind* CreateUnitExOfKind(CDesign*, void*);
    CProtecImpl();

    CProtecAuraProvider m_provider;
};

} // namespace Game
