// CFountain: the Fountain (type 38), a research building that heals and upgrades the units of its
// team standing near it (an upgrader on two workers, polling every 50 ticks) and carries a fire
// field around itself. Technologies researched at it add area effects: "Fountain Heal" (16),
// "Flame Wall" (18: friendly units in its range carry fire fields) and "Implosion" (5: enemy area
// attacks landing in its range shrink). The Fire Dome (FireDome.h) is a fountain too.
//
//   CBuilding* p = CFountain::Create(SCreateParams(MO_FOUNTAIN, ti, pPlayer));
//   CFountain::FindImplosionFountain(pTile, pTeam);   // an enemy fountain shrinking blasts here
//
// A fountain is found on every tile its scanner covers, through the tile's trackers, in the
// tile's order; unpowered, its scanner covers no tile. Saved form: the research building's.
#pragma once

#include "Game/Economy/ResearchBuilding.h"
#include "Game/Structures/ServiceBuilding.h"
#include "Game/Structures/Upgrader.h"

namespace Game
{

class CFireStarterImpl;

class CFountain : public CResearchBuilding, public CUpgrader
{
public:
    static constexpr float c_fCostScore = 10.0f;

    static CBuilding* Create(const SCreateParams& params);

    // ---- finders over the tile's trackers, first in the tile's order ----
    // A fountain of another team, whatever its techs or power.
    static CFountain* IsEnemyFountainProtectingHere(const CGameTile* pTile, const IGameTeam* pTeam);
    // A fountain of the team.
    static CFountain* FindFountainTracker(const CGameTile* pTile, const IGameTeam* pTeam);
    // A fountain of the team with Flame Wall in effect, in an asset network.
    static CFountain* FindFlameWallFountain(const CGameTile* pTile, const IGameTeam* pTeam);
    // A fountain of another team with Implosion in effect, in an asset network.
    static CFountain* FindImplosionFountain(const CGameTile* pTile, const IGameTeam* pTeam);
    // The units ask the finders when they move and when they are hit.
    static void InstallUnitHooks();

    bool HasFlameWall() const { return m_bFlameWall; }
    bool HasImplosion() const { return m_bImplosion; }
    int GetFountainHealLevel() const { return m_nFountainHealLevel; }
    CFireStarterImpl* GetFireField() const { return m_pFireField; }
    CMapObjLink* GetServiceLink() const { return m_link.Get(); }

    // ---- techs ----
    static bool IsFountainTech(GAME_TECH tech);
    // Implosion, Fountain Heal and Flame Wall; other techs are not the fountain's.
    void ApplyFountainTech(GAME_TECH tech, float fLevel);
    void FillFountainTechSummary(CMiniTechSummary& summary) const;

    // ---- healer and upgrader ----
    // -1 for a patient that is moving.
    float GetPatientPriority(const CAttackee* pPatient) const override;
    bool IsPatientValid(const CAttackee* pPatient) const override;
    float GetHealRange() const override { return float(GetRange()) + 1.0f; }
    int GetUpgradeDuration() const override;
    void OnServiceStarted(CAttackee* pSubject) override;
    void OnTaskEnded(ITask* pTask) override;
    bool IsIdle() const override;
    int GetRescanDelay() const override { return GetHealRate(); }
    float GetHealAmount() const override;
    float GetUpgradeScanRange() const override { return GetHealRange(); }
    CTechSummary* GetTechTable() const override;
    CTechSource* GetUpgradeSource() const override;
    CMapObj* AsMapObj() const override { return m_pOwner; }

    // ---- research building ----
    // A research that ended lets the service poll again.
    void OnWorkerIdle(ITask* pLastTask, bool bAborted) override;

    // ---- building ----
    void OnPowerOn() override;
    void OnPowerOff() override;
    void SetTile(CGameTile* pTile) override;
    float GetCostScore() const override { return c_fCostScore; }

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(const IOrder* pOrder) const override;
    // "Service" on a unit forces a heal and an upgrade of it; every order then goes to research.
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;

    // ---- map object ----
    Base::CString GetStatusText() const override;
    bool IsMoving() const override { return IsUpgrading(); }
    void GetServicedObjects(int nKind, Base::TList<IGameMapObjBase>& aObjs) const override;
    void GetServicedPositions(Base::TStack<SPos>& aPositions) const override;
    void Destroy() override;

    // ---- idle: the missions' query is the research building's, the healer's is the service's ----
    bool IsResearchIdle() const { return CResearchBuilding::IsIdle(); }

    const IGameHealer* CastToGameHealer() const override { return this; }
    IGameHealer* CastToGameHealer() override { return this; }
    const CHealer* CastToHealer() const override { return this; }
    CHealer* CastToHealer() override { return this; }
    const CUpgrader* CastToUpgrader() const override { return this; }
    CUpgrader* CastToUpgrader() override { return this; }

protected:
    CFountain();
    ~CFountain() override;

    void InitFountain(const SCreateParams& params);
    // The fountain's part of destruction, after the flag.
    void OnDestroyFountain();
    // Fire Dome or fountain: the fire field's radius of the type.
    static int GetFireFieldRange(MO_TYPE type);

private:
    // Flame Wall on the units of the team in range, while it is in effect and networked.
    void UpdateFlameWall();
    void SetFlameWallOnUnits(bool bActive);
    template <class TTest>
    static CFountain* FindOnTile(const CGameTile* pTile, TTest test);

    CFireStarterImpl* m_pFireField = nullptr;
    CServiceLink m_link;
    bool m_bFlameWall = false;
    bool m_bImplosion = false;
    int m_nFountainHealLevel = 0;
};

} // namespace Game
