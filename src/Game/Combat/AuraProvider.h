// CAuraProvider: the part of a support unit that gives nearby friendly attackers a bonus: the
// Amplicon (kind 4, damage), the Extender (5, range), the Karkino (6, area of effect) and the
// Protec (7, resistances). It watches a circle of tiles (a marker of its kind on each), keeps the
// same-team attackers its filter accepts as candidates, and every 75 ticks picks the nearest of
// them, those served by fewer providers of the kind first, as its receivers:
//
//   provider.SetOwner(pExtender);
//   provider.SetAura(5, &CAttacker::HasWeapon, &CAttacker::OnRangeAura);   // in the constructor
//   provider.SetRange(nMaxAuraRange);  provider.SetMaxReceivers(nMaxAuraProvide);
//   provider.SetTile(pOwner->GetTile());          // the passes start
//   ...
//   provider.RemoveAllAuras();                    // before the owner goes
//
// Receivers are told through their callback: 0 gained, 1 lost, 2 refresh (the level changed).
// The level is the owner's; attackers keep the strongest provider of each kind.
#pragma once

#include "Game/World/Scanner.h"
#include "GameBase/TimeLine.h"
#include "base/Hash.h"
#include "base/List.h"

namespace Game
{

class CAttacker;
class CGameTile;
class CMapObj;

class CAuraProvider : public CScanner, public ITriggerable
{
public:
    static constexpr int c_ticksPass = 75;

    using PFN_AURA_FILTER = bool (CAttacker::*)() const;
    using PFN_AURA_CALLBACK = void (CAttacker::*)(CAuraProvider* pProvider, int nCode);

    CAuraProvider() = default;
    // A provider of the kind at the level that no pass schedules (owners that only list it).
    CAuraProvider(int nKind, float fLevel) : m_nKind(nKind), m_fLevel(fLevel) {}
    ~CAuraProvider() override;

    // ---- set-up ----
    void SetAura(int nKind, PFN_AURA_FILTER pfnFilter, PFN_AURA_CALLBACK pfnCallback);
    // 0 stops the passes (receivers keep the aura until the next change); otherwise a provider
    // on a tile and not scheduled runs a pass at once.
    void SetMaxReceivers(int n);
    void SetTile(CGameTile* pTile);
    void ApplyAura();
    bool TryAddCandidate(CAttacker* pAttacker);
    void RemoveCandidate(CAttacker* pAttacker);
    void RemoveAllAuras();

    // The resistance level this provider gives against the damage class (the Protec's, kind 7);
    // 0 for every other provider and class.
    virtual float GetResistanceAuraLevel(unsigned nClass) const
    {
        (void)nClass;
        return 0.0f;
    }

    int GetAuraKind() const { return m_nKind; }
    int GetKind() const { return m_nKind; }
    bool IsActive() const { return m_cReceivers > 0; }
    float GetLevel() const { return m_fLevel; }
    void SetLevel(float f) { m_fLevel = f; }
    int GetMaxReceivers() const { return m_cReceivers; }
    const Base::TList<CAttacker>& GetReceivers() const { return m_aReceivers; }
    bool IsCandidate(CAttacker* pAttacker) const { return m_aCandidates.Find(pAttacker); }

    // The object whose position and team are the provider's.
    void SetOwner(CMapObj* pOwner) { m_pOwner = pOwner; }
    CMapObj* GetOwner() const { return m_pOwner; }

    // ---- scanner ----
    void RemoveMarkerFromTile(CGameTile* pTile) override;
    void AddMarkerToTile(CGameTile* pTile) override;

    // ---- time line: the aura pass ----
    void OnTriggered() override;

    // Every provider with a marker on the tile is offered the attacker (an attacker's move).
    static void OfferToProvidersOnTile(CAttacker* pAttacker, CGameTile* pTile);

private:
    void LoseCandidate(CAttacker* pAttacker);
    void Call(CAttacker* pReceiver, int nCode);

    Base::THash<CAttacker*> m_aCandidates{0, nullptr, 0.75f};
    Base::TList<CAttacker> m_aReceivers;
    int m_cReceivers = -1;
    int m_nKind = 0;
    PFN_AURA_FILTER m_pfnFilter = nullptr;
    PFN_AURA_CALLBACK m_pfnCallback = nullptr;
    float m_fLevel = 0.0f;
    CMapObj* m_pOwner = nullptr;
};

} // namespace Game
