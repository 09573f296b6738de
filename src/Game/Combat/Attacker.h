// CAttacker: the armed map object, base of units and towers. It owns at most one weapon, built
// from the weapon part of its design by W_TYPE; holds the primary target orders give it and the
// tracked target its scans find; counts disable requests; follows the techs and auras that change
// its weapon; and keeps a chase record:
//
//   pAttacker->SetWeaponDesign(&pDesign->GetWeapon());   // armed, or unarmed for a kind not made
//   pAttacker->SetPrimaryTarget(pEnemy);                  // aims now, or ApproachTarget
//
// Target scans: the scanner lays an attacker marker on every tile of its circle; objects arriving
// there become candidates and queue the attacker in one of five scan queues by priority. Once a
// tick ScanPendingAttackers scores queued attackers' candidates within a budget of 300 and aims
// the weapon at the best in range (AttackerScan.cpp). Unarmed attackers have range 0 and min range
// 1e18, so no distance lies in range. Traces go to channel 4 at level 3 and are game state.
#pragma once

#include "Game/Combat/Attackee.h"
#include "Game/Combat/AttackerScanner.h"
#include "Game/Movement/Orderable.h"
#include "GameBase/TechSource.h"
#include "base/Hash.h"
#include "base/List.h"
#include "base/Smart.h"
#include "outside/Base/Assert.h"

namespace Game
{

class CAttacker;
class CAuraProvider;
class CDesign;
class CMiniTechSummary;
class CWeapon;
class CWeaponDesign;
class IGameAttacker;

// Scan priorities: five queues.
enum ATTACKER_SCAN_PRIORITY_LEVEL
{
    ASPL_LOWEST = 0,
    ASPL_TOTAL = 5,
};

// Simple-event kinds: the rescan of an attackee's weapon owners (attackee id) and an attacker's
// throttled scan request (attacker id).
constexpr int c_nRescanWeaponOwnersEvent = 11;
constexpr int c_nAttackerScanEvent = 16;

// An optional weigher of an attacker's target scores.
class IAttackerScanFilter
{
public:
    virtual void OnAttackerCleared(IGameAttacker* pAttacker) = 0;
    // True when the factor (in/out, starting at 1) applies to the score.
    virtual bool WeighTarget(float& fFactor, IGameAttackee* pAttacker, CMapObj* pCandidate, float d) = 0;
    virtual void OnWeaponSet(IGameAttacker* pAttacker) = 0;

protected:
    ~IAttackerScanFilter() = default;
};

class IGameAttacker : public virtual IGameAttackee
{
public:
    virtual CWeapon* GetWeapon() const = 0;
    virtual void SetPrimaryTargetFromMapObj(IGameMapObj* pObj) = 0;
    virtual IGameAttackee* GetPrimaryTarget() const = 0;
    virtual void AttackMapObj(IGameMapObj* pObj) = 0;
    // Queues an Attack order on the object; a flag byte other than 0 attacks it unseen too.
    virtual void OrderAttackMapObj(int idTarget, uint8_t bFlags, bool bClearQueue) = 0;
    virtual bool HasAnyAura() const = 0;
    virtual float GetAmpliconAuraLevel() const = 0;
    virtual float GetExtenderAuraLevel() const = 0;
    virtual float GetKarkinoAuraLevel() const = 0;
    virtual bool IsOwnerComputer() const = 0;
    virtual bool IsDisabled() const = 0;
    virtual bool OnDebugKey(int nKey) = 0;
    virtual bool IsAttackingWhileMoving(bool bMoving) const = 0;
    virtual bool IsReadyToFire() const = 0;
    virtual bool IsTaunted() const = 0;
    virtual void GetWeaponStats(float& fDps, float& fRange, float& fArea) const = 0;
    virtual void SetScanFilter(IAttackerScanFilter* pFilter) = 0;
    virtual IAttackerScanFilter* GetScanFilter() const = 0;

protected:
    ~IGameAttacker() = default;
};

class CAttacker : public COrderable, public virtual CAttackee, public virtual IGameAttacker, public CGameTechUser
{
public:
    static constexpr float c_fNoMinRange = 1.0e18f;
    static constexpr int c_ticksChaseGrace = 400;
    static constexpr int c_ticksChaseStale = 2000;
    static constexpr float c_fChaseDamagePerTick = 0.01f;

    const CAttacker* CastToAttacker() const override { return this; }
    CAttacker* CastToAttacker() override { return this; }

    // ---- own operations, in the order the kinds override them ----
    void FillTechSummary(CMiniTechSummary& summary) override;
    virtual bool IsTechRelevant(GAME_TECH tech) const;
    void OnTechApplied(const STechChange& change) override;
    virtual float GetWeaponRangeCache() const { return m_fMaxRange; }
    // What the reader of the interval counts in; a float, as the carriers answer it.
    virtual float GetScanIntervalTicks() const { return 60.0f; }
    virtual bool HasWeapon() const { return m_pWeapon != nullptr; }
    virtual bool CanAutoEngage() const;
    virtual void SetMoving(bool bMoving);
    virtual float GetStrengthBalance(const CAttackee* pOther) const;
    virtual bool IsStopped() const { return true; }
    virtual float GetTargetScore(CAttackee* pCandidate, float d);
    // The speed at which the carrier could go after a target out of range, whether it moves now
    // or stands: 0 for one that cannot move (a tower).
    virtual float GetPursuitSpeed() const { return 0.0f; }
    virtual void OnPrimaryTargetLost(CAttackee* pAttackee);
    virtual void OnBestTargetChosen(CAttackee* /*pTarget*/, bool /*bChanged*/) {}
    virtual void OnNoTargetFound() {}
    virtual void OnBestTargetKept(CAttackee* /*pTarget*/) {}
    // The carrier moves into attack range of the target (units); towers do nothing.
    virtual void ApproachTarget(CAttackee* /*pTarget*/) {}
    // The carrier's flight answers (units): ordered to stay up, flying (airborne and not forced
    // down), performing its action in place.
    virtual bool IsAscendOrdered() const { return false; }
    virtual bool IsFlying() const { return IsAirborne(); }
    virtual void SetPerformingAction(bool /*bPerforming*/) {}
    // The carrier may hold its position (towers, a unit not moving to a destination).
    virtual bool MayHoldPosition() const { return !IsMovingFlag(); }
    // The aura provider the carrier itself gives (aura-giving units), or null.
    virtual CAuraProvider* GetOwnAuraProvider() const { return nullptr; }
    // A unit with no task and an idle attacker part (units answer).
    virtual bool IsIdleAssaultUnit() const { return false; }
    // This attacker killed the attackee.
    virtual void OnKilledAttackee(CAttackee* /*pVictim*/) {}
    // The aura filter of providers that serve every attacker of their team (the Protec's).
    bool IsAnyAttacker() const { return true; }

    // ---- weapon ----
    void SetWeaponDesign(const CWeaponDesign* pDesign);
    // Called by the weapon at the end of its set-up; on the map, the mission's "weapon" region
    // filters test the attacker again (their scripts may disarm or destroy it).
    void OnWeaponSet(CWeapon* pWeapon);
    void SetRangeAndArea(float fRange, float fArea);
    // Off the tile, unarmed, back on it, and the "weapon" filters test it again.
    void RemoveWeapon();
    void DestroyWeapon();
    // The weapon's creator stores it; a weapon being made has no target and no run-and-gun yet
    // (its set-up tells them, NoteWeaponStepState).
    void AttachWeapon(CWeapon* pWeapon)
    {
        m_pWeapon = pWeapon;
        m_bWeaponActsOnStep = 0;
    }
    // The weapon tells whether it has a target or fires on the move whenever either changes;
    // what a weapon no longer this attacker's tells is passed over.
    void NoteWeaponStepState(const CWeapon* pWeapon);
    bool IsWeaponActingOnStep() const { return m_bWeaponActsOnStep != 0; }
#ifndef NDEBUG
    // The flag agrees with the weapon (debug builds).
    void AssertWeaponStepState() const;
#endif
    void SetMinRange(float f) { m_fMinRange = f; }
    float GetMinRange() const { return m_fMinRange; }
    float GetMaxRange() const { return m_fMaxRange; }
    // Max range plus the area of effect.
    float GetRange() const { return m_fReach; }
    bool InRange(float d) const { return d >= m_fMinRange && d <= m_fMaxRange; }
    float GetDamageFactor() const;
    bool IsMelee() const;
    bool CanFireOnTheMove() const;
    bool CanTarget(const CAttackee* pAttackee) const;
    float GetEffectiveAttackArea() const;

    // ---- primary target ----
    void SetPrimaryTarget(CAttackee* pPrimaryTarget);
    void ClearTarget(bool bRetarget);
    void SwapPrimaryTarget(CAttackee* pPrimaryTarget);
    void ReleasePrimaryTarget();
    CAttackee* GetPrimaryTargetAttackee() const { return m_pPrimaryTarget; }
    CAttackee* GetTrackedTarget() const { return m_pTrackedTarget; }
    // Scans again and aims at the primary or tracked target when either lies in range.
    void Reacquire();
    void SetEngageWhileMoving(bool b) { m_bEngageWhileMoving = b ? 1 : 0; }
    bool IsEngagingWhileMoving() const { return m_bEngageWhileMoving != 0; }
    void SetTargetUnseen(bool b) { m_bTargetUnseen = b ? 1 : 0; }
    bool IsTargetingUnseen() const { return m_bTargetUnseen != 0; }
    bool IsMovingFlag() const { return m_bMoving != 0; }

    // ---- readiness and disabling ----
    bool IsIdle() const;
    bool IsIdleArmed() const;
    void Disable();
    void Enable();
    int GetDisableCount() const { return m_cDisable; }

    // ---- chase record ----
    void StartChaseRecord();
    void AddChaseDamage(float hp);
    bool IsChaseFutile(const CAttackee* pCandidate);
    // The same record read as a pursuit: it has stalled on the object (no damage to speak of
    // after 400 ticks, the object not the primary target and on the move).
    bool IsAttackMoveDone(const CAttackee* pObject) { return IsChaseFutile(pObject); }
    // A pursuit step: starts the record when none runs and marks it refreshed now.
    void NotePursuit() { StartChaseRecord(); }
    int GetChaseStartTick() const { return m_tickChaseStart; }

    // ---- auras: add (0) or remove (1) a provider of the kind ----
    void OnDamageAura(CAuraProvider* pProvider, int nCode);
    void OnRangeAura(CAuraProvider* pProvider, int nCode);
    void OnAreaAura(CAuraProvider* pProvider, int nCode);
    void OnResistanceAura(CAuraProvider* pProvider, int nCode);
    CAuraProvider* GetDamageAuraProvider() const { return m_pDamageAura; }
    CAuraProvider* GetRangeAuraProvider() const { return m_pRangeAura; }
    CAuraProvider* GetAreaAuraProvider() const { return m_pAreaAura; }
    // Aura levels by kind 4, 5, 6 (0 without a provider).
    float GetAuraLevel(int nKind) const;
    bool HasPreciousMetalDetection() const;
    int CountProvidersOfKind(const CAuraProvider* pProvider) const;

    // ---- blocked shots ----
    // False when the attacker was ordered to a firing position.
    bool OnShotObstructed();
    int GetLastObstructionTick() const { return m_tickLastObstruction; }

    // ---- scanning (AttackerScan.cpp) ----
    // Queues the attacker for a scan (or defers, throttles or passes it over); an attacker
    // unarmed or already queued is passed over here, before the call.
    void RequestScan(bool bUrgent)
    {
        if (m_pWeapon && !m_bScanQueued)
            RequestScanUnqueued(bUrgent);
    }
    int GetScanPriority() const;
    int ScanForTarget();
    void OnBestTarget(CAttackee* pBest, CAttackee* pBestInRange, float d);
    float RateTarget(CAttackee* pCandidate, float d);
    void OnTileAdded(CGameTile* pTile);
    void OnTileRemoved(CGameTile* pTile);
    // A step's tiles, in order: as OnTileAdded/OnTileRemoved for each, with the mark worked out
    // once; a tile whose abMayHoldObjects entry is false holds no object.
    void OnTilesAdded(CGameTile* const* apTiles, const bool* abMayHoldObjects, int cTiles);
    void OnTilesRemoved(CGameTile* const* apTiles, const bool* abMayHoldObjects, int cTiles);
    // OnTilesRemoved's walk, each own mark searched for from the oldest end or the newest.
    template <bool bOldestFirst> void DropMarks(CGameTile* const* apTiles, const bool* abMayHoldObjects, int cTiles);
    // A tile of a step's drop held no mark of this attacker.
    [[gnu::noinline]] void ReportMarkMissing() const;
    // The candidates on a tile leaving the scan are dropped.
    void DropCandidatesOn(CGameTile* pTile);
    void OnRadiusChanged();
    void UpdateCandidate(CAttackee* pAttackee, bool bAdd);
    void OnAttackeeMoved(CAttackee* pAttackee);
    // The attackee stopped being a valid target (Attackee: a flag dropped, an object gone).
    virtual void ForgetAttackee(CAttackee* pAttackee, bool bRescan = true);
    void TargetLeft(CAttackee* pAttackee, bool bRescan);
    float AddPrimaryCandidates(CAttackee* pTarget);
    // Makes the attackee a forced candidate unless it is one or already a candidate.
    void AddForcedCandidate(CAttackee* pAttackee);
    bool IsScanningTile(CGameTile* pTile) const;
    // The index of this attacker's mark in the tile's marks (CAttackerMarks), or -1.
    int FindOwnMark(const CGameTile* pTile) const;
    // What a step does to the marks of its tiles, for the memory asked ahead.
    enum class EMarkStep
    {
        Lay,
        DropNewest, // the marks were laid by the last step (the scanner turns back)
        DropAny,
    };
    // Asks for the memory that laying or dropping this attacker's markers on the tiles touches,
    // and when bObjects the objects of each tile apTiles[i] whose abMayHoldObjects[i] is set.
    void PrefetchMarkerMemory(CGameTile* const* apTiles, int cTiles, const bool* abMayHoldObjects, bool bObjects,
                              EMarkStep step) const;
    // abMay[i]: whether the tile may hold an object that would become a candidate on its adding.
    void MayHoldNewCandidates(CGameTile* const* apTiles, int cTiles, bool* abMay) const;
    // The handle this attacker's marks carry (CAttackerMarks), 0 before its first.
    uint32_t GetMarksHandle() const { return m_hMarks; }
    // Files the marks under the attacker's team again when the team changed since they were
    // laid (CMarkerTeamSlots).
    void RefileMarkersUnderTeam();
    // A candidate this attacker still holds is being destroyed: its pointer stays a key only.
    void OnHeldCandidateGone(CAttackee* pAttackee);
    // Some attacker holds a candidate that is gone, so holders cannot be found from objects.
    static bool AnyCandidateGone() { return s_cGoneCandidates > 0; }
    // The carrier moved to another tile.
    void OnMoved();
    void SetTauntTarget(CAttackee* pAttackee, bool bSet);
    CAttackee* GetTauntTarget() const { return m_pTaunt.Get(); }
    // Drops the scan and the weapon at the carrier's destruction.
    void ClearScan();
    bool IsCandidate(CAttackee* pAttackee) const { return m_aAttackees.Find(pAttackee); }
    int GetCandidateCount() const { return m_aAttackees.Count(); }
    // Whether the candidate set holds any, from a flag among the step's fields: a step of an
    // attacker holding none reads no line of the set.
    bool HoldsCandidates() const
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT((m_bHoldsCandidates != 0) == !m_aAttackees.IsEmpty(), "the flag follows the candidate set");
#endif
        return m_bHoldsCandidates != 0;
    }
    bool IsScanQueued() const { return m_bScanQueued != 0; }
    int GetNextScanTick() const { return m_tickNextScan; }
    int GetLastScanTick() const { return m_tickLastScan; }
    int GetScannerRadius() const { return m_scanner.GetRange(); }
    // The radius the scanner takes for the current range.
    int CalcScanRadius() const;

    // ---- IGameAttacker ----
    CWeapon* GetWeapon() const override { return m_pWeapon; }
    void SetPrimaryTargetFromMapObj(IGameMapObj* pObj) override;
    IGameAttackee* GetPrimaryTarget() const override;
    void AttackMapObj(IGameMapObj* pObj) override;
    void OrderAttackMapObj(int idTarget, uint8_t bFlags, bool bClearQueue) override;
    bool HasAnyAura() const override;
    float GetAmpliconAuraLevel() const override { return GetAuraLevel(4); }
    float GetExtenderAuraLevel() const override { return GetAuraLevel(5); }
    float GetKarkinoAuraLevel() const override { return GetAuraLevel(6); }
    float GetAttackRange() const override { return m_fMaxRange; }
    bool IsOwnerComputer() const override { return m_bComputerOwner != 0; }
    bool IsDisabled() const override { return m_cDisable > 0; }
    bool OnDebugKey(int nKey) override;
    bool IsAttackingWhileMoving(bool bMoving) const override;
    bool IsReadyToFire() const override;
    bool IsTaunted() const override;
    void GetWeaponStats(float& fDps, float& fRange, float& fArea) const override;
    void SetScanFilter(IAttackerScanFilter* pFilter) override { m_pScanFilter = pFilter; }
    IAttackerScanFilter* GetScanFilter() const override { return m_pScanFilter; }

    // ---- tech user ----
    bool AcceptsTech(GAME_TECH tech) override { return IsTechRelevant(tech); }

    // ---- texts (AttackerTexts.cpp) ----
    struct SMouseOverText
    {
        Base::CString strTitle;
        Base::CString strDescription;
        uint8_t bHighlight = 0;
    };
    struct SInfoLine
    {
        Base::CString strLabel;
        Base::CString strDescription;
        float fValue = 0.0f;
        float fLimit = -1.0f;
        int nMode = -1;
        Base::CString strValueText;
    };
    // The line-of-fire and resistance title; false when the attackee's text should follow.
    bool GetAttackerMouseOverText(SMouseOverText& text) const;
    void GetAttackerMouseOverInfo(Base::TStack<SInfoLine>& aLines) const;
    // The explanation of one tech or aura on this attacker.
    struct STechInfo
    {
        int nResearchTech = 0;   // 0 for none
        int nUpgradeBuilding = 0; // 0 for none
        const CDesign* pAuraDesign = nullptr;
        float cUpgrades = 0.0f;
        Base::CString strTitle;
        Base::TStack<Base::CString> aDescription;
        Base::TStack<Base::CString> aEffect;
        Base::TStack<Base::CString> aNext;
    };
    void GetTechInfo(STechInfo& info) const;
    // Damage-per-second line.
    virtual void FillDamageTooltip(float fDps, SInfoLine& line) const;
    // The display mode of an area value: 0 whole, 1 one decimal (or 2 and more), 3 two decimals.
    static int AreaDisplayMode(float fArea);

    // ---- map object ----
    void Activate() override;

    // ---- statics ----
    // The per-tick scan of queued attackers within the budget.
    static void ScanPendingAttackers();
    // Game creation: the queues must be empty; the scanning flag is cleared.
    static void OnGameCreated();
    // Game destruction: the multiple set must be empty; the queues drop their references.
    static void OnGameDestroyed();
    // Every attacker with a marker on the tile requests a scan, when something stands there.
    static void RescanAttackersOnTile(CGameTile* pTile);
    // Installs the tick service, the vision hook, the simple-event handlers and the danger hook.
    static void InitAttackerModule();
    static int GetQueuedCount(int iPriority);
    static int GetScanningMultipleCount() { return s_aAttackersScanningMultiple.Count(); }
    static int GetDeferredCount() { return s_aDeferred.Count(); }
    static constexpr int c_nScanBudget = 300;

protected:
    CAttacker();
    ~CAttacker() override;
    // The weapon aims at the target when it lies in range; answers whether it did.
    bool AimIfInRange(CAttackee* pTarget);

private:
    friend class CAttackerScanner;
    void RecalcWeaponStats();
    void ReevaluateWeaponFilters();
    void StoreStrongestAura(int nKind);
    CAuraProvider*& AuraSlot(int nKind);
    void DropPrimaryForClear();
    // Aims the weapon, when armed, at the target.
    void AimAt(CAttackee* pTarget);
    // Takes the weapon off the old target's list and leaves it without a target, bypassing SetTarget.
    void UnaimFrom(CAttackee* pOld);
    void SetScannerRadius(int r);
    // The candidate set's edits, which keep each candidate's list of holders.
    void AddCandidateEntry(CAttackee* pAttackee);
    void RemoveCandidateEntry(CAttackee* pAttackee);
    void RemoveAllCandidateEntries();
    void UnlinkFromCandidate(CAttackee* pAttackee);
    // The count slot of the attacker's team, noted as the one its markers are under.
    int MarkerTeamSlot();
    float DistanceTo(const CMapObj* pObj) const;
    // RequestScan for an armed attacker not queued.
    void RequestScanUnqueued(bool bUrgent);
    // RequestScan inlined where a loop asks many attackers, most of whose requests end at once.
    [[gnu::always_inline]] inline void RequestScanInline(bool bUrgent);
    // The body of RequestScanUnqueued, for RequestScanInline.
    [[gnu::always_inline]] inline void RequestScanUnqueuedInline(bool bUrgent);
    // The request left for after the scan under way.
    [[gnu::noinline]] void DeferScan();
    // While a target is held: queues the scan, or, when the last came too recently, schedules
    // the event that asks again once the wait is over.
    [[gnu::noinline]] void QueueScanUnlessTooSoon();
    // Adds the attacker to the queue of its priority (one higher when urgent).
    [[gnu::noinline]] void QueueScan(bool bUrgent);

    // What a step of the unit reads (its weapon, its scanner, its marks' handle and team, the
    // candidates' count) comes first, so that a step touches few of the object's cache lines.
    CAttackee* m_pPrimaryTarget = nullptr;
    CWeapon* m_pWeapon = nullptr;
    // The handle this attacker's marks carry (CAttackerMarks), 0 until the first is laid.
    uint32_t m_hMarks = 0;
    // The team the markers were last counted under, its count slot and the team table that
    // gave the slot.
    int m_iMarkerTeamSlot = 0;
    const IGameTeam* m_pMarkerTeam = nullptr;
    uint32_t m_nMarkerTeamTable = 0;
    uint8_t m_bScanQueued = 0;
    uint8_t m_bMoving = 0;
    uint8_t m_bEngageWhileMoving = 0;
    uint8_t m_bTargetUnseen = 0;
    uint8_t m_bComputerOwner = 0;
    // Whether m_aAttackees holds any (HoldsCandidates).
    uint8_t m_bHoldsCandidates = 0;
    // Whether the weapon has a target or fires on the move (NoteWeaponStepState), so that a step
    // of a carrier whose weapon does neither reads no line of the weapon.
    uint8_t m_bWeaponActsOnStep = 0;
    CAttackerScanner m_scanner{this};
    Base::THash<CAttackee*> m_aAttackees{0, nullptr, 0.75f};
    Base::TList<CAttackee> m_aForcedCandidates;
    Base::TList<CAttackee> m_aGoneCandidates;
    Base::TBackPtr<CAttackee> m_pTaunt;
    CAttackee* m_pTrackedTarget = nullptr;
    float m_fMaxRange = 0.0f;
    float m_fMinRange = c_fNoMinRange;
    float m_fReach = 0.0f;
    int m_cDisable = 0;
    int m_tickNextScan = 0;
    int m_tickLastScan = 0;
    int m_tickLastObstruction = 0;
    int m_tickChaseStart = -1;
    int m_tickChaseLast = 0;
    float m_fChaseDamage = 0.0f;
    IAttackerScanFilter* m_pScanFilter = nullptr;
    Base::TList<CAuraProvider> m_aAuraProviders;
    CAuraProvider* m_pDamageAura = nullptr;
    CAuraProvider* m_pRangeAura = nullptr;
    CAuraProvider* m_pAreaAura = nullptr;

    static Base::TStack<Base::TRef<CAttacker>> s_aaAttackersPending[ASPL_TOTAL];
    static Base::TList<CAttacker> s_aDeferred;
    static bool s_bScanning;
    static Base::THash<CAttacker*> s_aAttackersScanningMultiple;
    static int s_cGoneCandidates;
};

} // namespace Game
