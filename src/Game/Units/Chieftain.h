// The Chieftain: a unit whose weapon drops Fire Rain and which carries the levitation aura's
// machinery: Activate (45) and Deactivate Levitation Aura (46) run as timed tasks on its worker
// (task kinds 15 and 16, saved with it), and it answers Stop Attacking (35) itself.
//
// Saved tasks: kind 15 keeps one bit (activate), kind 16 nothing after its kind.
//
//   CChieftainImpl::RegisterTaskLoaders();   // library start-up
#pragma once

#include "Game/Units/KindCreator.h"

namespace Game
{

class IChieftain : public CUnit
{
public:
    // The level the Fire Rain launcher hands to each cloud.
    virtual int GetFireRainUpgrades() const = 0;
    virtual float GetChieftainValue() const = 0;
    // max(1, (upgrades + 1) × 350 ÷ x), x the object's vulnerability radius, 0.4 without one.
    virtual int GetBurnDuration(const CMapObj* pObj) const = 0;
};

class CChieftainImpl final : public IChieftain
{
public:
    static constexpr int c_nStopAttacking = 35;
    static constexpr int c_nActivateAura = 45;
    static constexpr int c_nDeactivateAura = 46;
    static constexpr float c_fSpeed = 10.5f;

    class CActivateLevitationTask;
    class CLevitationTask;

    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);
    // Task kinds 15 and 16.
    static void RegisterTaskLoaders();

    int GetFireRainUpgrades() const override { return m_nFireRainUpgrades; }
    float GetChieftainValue() const override { return 0.0f; }
    int GetBurnDuration(const CMapObj* pObj) const override;
    void SetFireRainUpgrades(int n) { m_nFireRainUpgrades = n; }

    // The worker's current task is an activation (bActivate) or a deactivation; the progress
    // 1 - ticks to its next step ÷ "ActivateLevitationDelay" goes to pfProgress when asked.
    bool IsActivatingLevitation(bool bActivate, float* pfProgress) const;
    bool IsChieftainLevitating() const { return IsLevitatingSurroundings(); }
    float GetSpeed() const { return c_fSpeed; }

    // ---- unit ----
    void FillTechSummary(CMiniTechSummary& summary) override;
    void FillDamageTooltip(float fDps, SInfoLine& line) const override;
    bool BeginOrder(COrderType type) override;
    bool IsOrderValid(SOrderParams& params) const override;
    bool GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksTotal) const override;
    void SetTile(CGameTile* pTile) override;
    void GetInfo(STechInfoRequest& request) const override;
    void Destroy() override;

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CChieftainImpl() = default;

    // The damage of the weapon that makes the clouds; 0 without one.
    float GetLauncherDamage() const;

    int m_nFireRainUpgrades = 0;
    CMapObj* m_apMapObjLinks[4] = {};
};

class CChieftainImpl::CActivateLevitationTask final : public ITask
{
public:
    explicit CActivateLevitationTask(bool bActivate) : ITask(TK_ACTIVATE_LEVITATION), m_bActivate(bActivate) {}
    int OnBegin() override;
    int OnExecute() override { return c_nStepDone; }
    bool OnInterrupt(int, bool) override { return m_bActivate; }
    void SaveTask(Base::CDualOutBuffer& out) override;
    bool IsActivation() const { return m_bActivate; }

    static ITask* Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

private:
    bool m_bActivate;
};

class CChieftainImpl::CLevitationTask final : public ITask
{
public:
    CLevitationTask() : ITask(TK_LEVITATING) {}
    int OnBegin() override { return c_nStepWait; }
    int OnExecute() override { return c_nStepDone; }
    bool OnInterrupt(int, bool) override { return false; }
    void SaveTask(Base::CDualOutBuffer&) override {}

    static ITask* Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);
};

} // namespace Game
