// The Amplicon: an aura unit (AuraUnits.h) that raises the attack damage of its team's armed units
// around it once building tech 112 has reached it, and that fights by hurling grunk taken from a
// pile beside it. With a target it looks for a pile within its weapon range of the target
// (SeekFiringPosition) and moves next to it; a failed search for the primary target is retried
// after 50 ticks (75 between the retries of an idle Amplicon), and after more than three retries
// an idle Amplicon of the interactive player says "I can't find any grunk in range of %s.".
// Once amplifying it no longer pursues targets.
//
//   pAmplicon->SeekFiringPosition(pTarget);   // true: it stands, or is on its way, where it can hit
#pragma once

#include "Game/Units/AuraUnits.h"
#include "base/Smart.h"

namespace Game
{

class CAmpliconImpl final : public CAuraUnit
{
public:
    static constexpr int c_nRetryEvent = 0;
    // The delayed target scan of an Amplicon whose Move order is young.
    static constexpr int c_nScanEvent = 3;
    static constexpr int c_ticksActiveAfterKill = 1000;

    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    // The grunk pile within one tile of the unit's tile, or null.
    CMapObj* GetAdjacentGrunkPile() const;
    int GetAmplificationLevel() const { return m_nLevel; }
    int GetActiveAmplificationLevel() const { return m_bAmplifying ? m_nLevel : 0; }
    bool IsAmplifying() const { return m_bAmplifying; }
    bool SeekFiringPosition(CAttackee* pTarget);

    CMapObj* GetRememberedTarget() const { return m_pRemembered.Get(); }
    int GetFailedSearches() const { return m_cFailedSearches; }
    bool IsRetryScheduled() const { return m_bRetryScheduled; }
    int GetLastKillTick() const { return m_tickLastKill; }

    // The worker runs nothing and holds no task, and the weapon has no target.
    bool IsIdleAssaultUnit() const override;

    // ---- techs ----
    void FillTechSummary(CMiniTechSummary& summary) override;
    bool IsTechRelevant(GAME_TECH tech) const override;
    void OnTechApplied(const STechChange& change) override;
    void GetInfo(STechInfoRequest& request) const override;

    // ---- fighting ----
    bool PursueTarget() override;
    void OnBestTargetChosen(CAttackee* pTarget, bool bChanged) override;
    void AttackStep(CAttackee* pTarget) override;
    void OnKilledAttackee(CAttackee* pVictim) override;
    void OnGameEvent(int nCode) override;
    void OnWorkerIdle(ITask* pLastTask, bool bAborted = false) override;
    bool IsMoving() const override { return ITimeLine::Now() - m_tickLastKill < c_ticksActiveAfterKill; }

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CAmpliconImpl();

    // Steps 11 and 12 of the search: remember the target and retry later, or give up.
    void OnSearchFailed(CAttackee* pTarget, bool bWasIdle);
    void ScheduleRetry(int ticks);
    void OnRetry();

    Base::TBackPtr<CMapObj> m_pRemembered;
    int m_cFailedSearches = 0;
    bool m_bRetryScheduled = false;
    bool m_bAmplifying = false;
    int m_tickLastKill = -1;
};

// The pile score of the firing-position search: d and t are the squared distances from the
// Amplicon and from the target to the pile, R the weapon range, m the margin; a score of at most
// 2.25 (stands beside it) is taken at once, which the caller tests first.
float ScoreGrunkPile(float d, float t, float R, float m);

// The hurl launcher asks its Amplicon for the pile beside it and for a new position (game creation).
void InstallAmpliconHooks();

} // namespace Game
