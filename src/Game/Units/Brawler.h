// The Brawler and the Super Brawler (CBrawlerImpl) and the taunt they throw (CTaunt).
//
// Brawler Skin (tech 8) adds the "BRAWLER_SKIN" resistances and keeps the unit from burning unless
// acid has hit it. Taunt (tech 9) gives it a simple launcher for the taunt shot (type 119); the
// order Invoke Taunt (31) is always listed and valid only while the launcher exists and has cooled
// down. A taunt forces every targetable attacker of another team within "TauntAreaOfEffect" of the
// aimed tile (ground objects first, then airborne ones) onto the Brawler and releases those still
// forced onto it "TauntDuration" ticks later. A Super Brawler announces its creation (not by a
// script, not at game start) and its death.
//
//   pBrawler->SubmitOrder(COrderType(31), SOrderParams(31, 0, STileIndex(), nullptr), false);
#pragma once

#include "Game/Combat/SimpleShot.h"
#include "Game/Units/KindCreator.h"
#include "base/Stack.h"

namespace Game
{

class CTaunt;

class CBrawlerImpl final : public CUnit
{
public:
    static constexpr int c_nTauntOrder = 31;
    // The Brawler counts as active this long after a taunt or a kill.
    static constexpr int c_ticksActive = 150;

    // The creator of both Brawler designs.
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    bool HasSkin() const { return m_bSkin; }
    bool IsSuper() const { return m_bSuper; }
    CSimpleLauncher* GetTauntLauncher() const { return m_pTauntLauncher; }
    CTaunt* GetCurrentTaunt() const { return m_rCurrentTaunt.Get(); }
    void SetCurrentTaunt(CTaunt* pTaunt);
    int GetLastActionTick() const { return m_tickLastAction; }
    void OnTaunted() { m_tickLastAction = ITimeLine::Now(); }

    // ---- techs ----
    void FillTechSummary(CMiniTechSummary& summary) override;
    bool IsTechRelevant(GAME_TECH tech) const override;
    void OnTechApplied(const STechChange& change) override;
    void OnKilledAttackee(CAttackee* pVictim) override;

    // ---- orders ----
    void AddSupportedOrders(Base::TStack<COrderType>& aTypes) const override;
    bool BeginOrder(COrderType type) override;
    bool IsOrderValid(SOrderParams& params) const override;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;
    bool GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksTotal) const override;

    // ---- map object ----
    void SetTile(CGameTile* pTile) override;
    // Faces its weapon's target while armed and ready to fire.
    float CalcDirection() const override;
    bool IsMoving() const override { return ITimeLine::Now() - m_tickLastAction < c_ticksActive; }
    void Destroy() override;

    // ---- attackee ----
    bool CanBurn() const override { return !m_bSkin || GetAcidHits() >= 1; }
    float GetBaseResistance(int nClass) const override;
    void OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker) override;

    // ---- simple-launcher sink ----
    bool MoveIntoRange(CSimpleLauncher* pLauncher, SSimpleShotParams* pParams) override;
    void OnLauncherIdle(CSimpleLauncher* pLauncher, ITask* pTask, bool bAborted) override;

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CBrawlerImpl() = default;
    ~CBrawlerImpl() override = default;

    void DestroyTauntLauncher();
    // The destination of the move under way, else the unit's own tile.
    STileIndex GetTauntTile() const;

    bool m_bSkin = false;
    bool m_bSuper = false;
    CSimpleLauncher* m_pTauntLauncher = nullptr;
    Base::TRef<CTaunt> m_rCurrentTaunt;
    int m_tickLastAction = -1;
};

class CTaunt final : public CSimpleShot
{
public:
    // The taunt record's shot creator.
    static CSimpleShot* Create(SSimpleShotParams* pParams, bool bCreation);

    // First step: the taunt, then "TauntDuration" ticks; second step: done.
    int OnExecute() override;
    // Releases the taunted attackers; true lets the shot go.
    bool OnDone(bool bAborted) override;
    Base::CString GetDescription() const override { return Base::CString(u"CTaunt"); }

    bool HasFired() const { return m_bFired; }
    const Base::TStack<int>& GetTaunted() const { return m_aTaunted; }

private:
    CTaunt() = default;
    ~CTaunt() override = default;

    void PerformTaunt();
    void ReleaseTaunted();
    CBrawlerImpl* GetBrawler() const;

    bool m_bFired = false;
    Base::TStack<int> m_aTaunted;
};

// Installs the taunt's shot creator in the balance record (game creation).
void InstallTauntShotCreator();

} // namespace Game
