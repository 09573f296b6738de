// IGameAttackee and CAttackee: the damageable part of every map object that can be attacked. The
// attackee owns the hit points, the resistance levels, the credit record, the weapons aimed at it,
// the attackers that chose it as their primary target and the status effects (burning, acid,
// poison, doused). Every hit arrives as one damage record:
//
//   SDamageRecord rec(pVictim, pSourceObj, pCredit, pPlayer, 25.0f, SDamagePoint(pos, false));
//   if (!pVictim->TakeDamage(rec)) ...   // dead: it waits in the kill queue
//   CAttackee::ProcessKilled();          // after the batch: the killed are destroyed
//
// The statics hold the kill queue, the recent-attack ring and the burn and poison lists. The
// damage, weapon and hit-point lines traced on channel 4 at level 3 enter the game-state
// checksum. Saved form: the map-object record, then ceil(hit points x 10) as a compressed
// unsigned integer.
#pragma once

#include <utility>

#include "Game/GameHooks.h"
#include "GameBase/GameTech.h"
#include "Game/Mission/MisEntity.h"
#include "base/Hash.h"
#include "base/List.h"
#include "base/Smart.h"
#include "base/Stack.h"

#include <cstdint>

namespace Game
{

class CAttackee;
class CAttacker;
class CWeapon;
class IGameAttackee;
class IGamePlayer;
class CScoreCreditsUser;
class CMiniTechSummary;
class CTechSource;
class CTechSummary;
struct STechChange;

// A landing point: the position in tile units and the layer it hits (1 flying objects).
struct SDamagePoint
{
    float x = 0.0f;
    float y = 0.0f;
    uint8_t bAirborne = 0;

    SDamagePoint() = default;
    SDamagePoint(float xIn, float yIn, bool bAir) : x(xIn), y(yIn), bAirborne(bAir ? 1 : 0) {}
};

// One hit.
struct SDamageRecord
{
    IGameAttackee* pTarget = nullptr;
    CMapObj* pSource = nullptr;
    CScoreCreditsUser* pCredit = nullptr;
    IGamePlayer* pOwner = nullptr;
    float fDamage = 0.0f;
    float fArmorFactor = -1.0f;
    float x = 0.0f;
    float y = 0.0f;
    uint8_t bAirborne = 0;
};

// One entry of the recent-attack ring.
struct SRecentAttack
{
    int idObj = 0;
    int tick = -1;
    bool operator==(const SRecentAttack& o) const { return idObj == o.idObj && tick == o.tick; }
};

// The status text of an attackee (sticky bombs, acid).
struct SStatusTooltip
{
    Base::CString strTitle;
    Base::CString strBody;
    bool bHasText = false;
};

// The lines a resistance research shows over an attackee.
struct SResistanceTooltip
{
    int nResearchFlag = 0;
    float fLevel = 0.0f;
    Base::TStack<Base::CString> aDescription;
    Base::TStack<Base::CString> aEffect;
    Base::TStack<Base::CString> aNext;
};

// An outside observer of one attackee (not owned).
class IGameAttackeeSink
{
public:
    virtual void OnDestroyed(IGameAttackee*) {}
    virtual void OnDamaged(const SDamageRecord&) {}
    virtual void OnHealed(IGameAttackee*, CMapObj*, float) {}
    virtual void OnKilled(IGameAttackee*, IGamePlayer*, CAttacker*) {}
    virtual void OnAttackedByWeapon(IGameAttackee*, CWeapon*) {}
    virtual void OnWeaponStoppedAttacking(IGameAttackee*, CWeapon*) {}

protected:
    ~IGameAttackeeSink() = default;
};

class IGameAttackee
{
public:
    // The front end is told, then the object is destroyed: no credits, no triggers, no queue.
    virtual void Kill() = 0;
    virtual float GetHitPoints() const = 0;
    virtual float GetMaxHitPoints() const = 0;
    virtual float GetHitPointsRatio() const = 0;
    virtual bool IsDamageable() const = 0;
    virtual float GetArmorEffectiveness() const = 0;
    virtual float GetVulnerabilityRadius() const = 0;
    virtual bool IsBurning() const = 0;
    virtual float GetBurnIntensity() const = 0;
    virtual void GetLastAttacker(int& tickLastDamage, int& idLastAttacker) const = 0;
    virtual bool HasAnyUpgradeResistance() const = 0;
    virtual bool IsAttackedByWeapons() const = 0;
    virtual void SetSink(IGameAttackeeSink* pSink) = 0;
    virtual IGameAttackeeSink* GetSink() const = 0;

protected:
    ~IGameAttackee() = default;
};

// Tells the fire fighters of the object's team of it; an alert raises its attention.
void NotifyFireFighters(CAttackee* pAttackee, bool bAlert, bool bAssign);


class CAttackee : public virtual CMisEntity, public virtual IGameAttackee
{
public:
    // The resistance record: [0..2] aura levels, [3..5] upgrade levels, by weapon class.
    static constexpr int c_cResistances = 6;
    static constexpr int c_cRecentAttacks = 10;

    // ---- own operations, in the order the kinds override them ----
    virtual void SubtractHitPoints(float f) { m_fHitPoints -= f; }
    virtual bool CanBeDamaged() const { return true; }
    virtual float ResistanceLevelToFraction(float fLevel) const { return LevelToFraction(fLevel); }
    virtual float GetDamageMultiplier(IGamePlayer* pSource, int nClass, float fAmount) const;
    // The same for a hit whose source object is known (a weapon's owner); kinds that treat some
    // sources apart (the tanks against air) answer here.
    virtual float GetDamageMultiplierFrom(const CMapObj* /*pSource*/, IGamePlayer* pPlayer, int nClass,
                                          float fAmount) const
    {
        return GetDamageMultiplier(pPlayer, nClass, fAmount);
    }
    virtual float GetBaseResistance(int /*nClass*/) const { return 0.0f; }
    virtual float GetExtraResistance() const { return 0.0f; }
    virtual float ResistanceLevelToFractionAt(int /*nClass*/, float fLevel) const { return LevelToFraction(fLevel); }
    virtual float GetFireFightingPriority() const;
    virtual bool IsStickyBombTarget() const { return false; }
    virtual bool IsUnit() const { return GetType() == MO_UNIT; }
    // Targetable, and an enemy of the attacker's team or the attacker's primary target.
    virtual bool IsInScanRangeOf(const CAttacker* pAttacker) const;
    virtual bool CanBePoisoned() const { return false; }
    virtual float GetCostScore() const { return 0.0f; }
    virtual void OnHealed(CMapObj* pHealer, float fAmount);
    virtual float ScaleDamage(float fAmount) const { return fAmount; }
    virtual void OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker);
    virtual void OnDamageRecord(SDamageRecord&) {}
    virtual void OnFirstAttackingWeapon(CWeapon*) {}
    virtual void RemovePrimaryAttacker(CAttacker* pAttacker);
    // False keeps burning from being added (the Brawler's skin).
    virtual bool CanBurn() const { return true; }
    // The fire damage per tick to expect: the burn intensity, 0 while doused.
    virtual float GetFireDamageRate() const { return m_bDoused ? 0.0f : GetBurnIntensity(); }
    // The flame resistance level (base unless acid, upgrade and aura) that divides fire damage.
    float GetFireDivisor() const;

    static float LevelToFraction(float fLevel) { return 1.0f - 1.0f / (1.0f + 0.5f * fLevel); }

    // ---- IGameAttackee ----
    void Kill() override;
    float GetHitPoints() const override { return m_fHitPoints; }
    float GetMaxHitPoints() const override = 0;
    float GetHitPointsRatio() const override { return m_fHitPoints / GetMaxHitPoints(); }
    float GetHitPointsWeightedCost() const { return GetHitPointsRatio() * GetCostScore(); }
    bool IsDamageable() const override { return m_bDamageable != 0; }
    float GetArmorEffectiveness() const override;
    float GetVulnerabilityRadius() const override { return 0.0f; }
    bool IsBurning() const override { return m_fBurnLevel > 0.5f; }
    float GetBurnIntensity() const override;
    void GetLastAttacker(int& tickLastDamage, int& idLastAttacker) const override;
    bool HasAnyUpgradeResistance() const override;
    bool IsAttackedByWeapons() const override { return !m_aAttackingWeapons.IsEmpty(); }
    void SetSink(IGameAttackeeSink* pSink) override { m_pSink = pSink; }
    IGameAttackeeSink* GetSink() const override { return m_pSink; }

    // ---- casts ----
    const CAttackee* CastToAttackee() const override { return this; }
    CAttackee* CastToAttackee() override { return this; }
    const IGameAttackee* CastToGameAttackee() const override { return this; }
    IGameAttackee* CastToGameAttackee() override { return this; }

    // ---- life ----
    // Every kind calls it after construction and before OnFinishMapObjInit; an initial value
    // below 0 starts at the maximum.
    void Init(const SCreateParams& params, float fAttackDesirability, float fInitialHitPoints);
    // A new credit record for the player (registered with its statistics when asked).
    void CreateCreditRecord(IGamePlayer* pPlayer, bool bRegister);
    // True while the object lives (also when it cannot be damaged).
    bool TakeDamage(SDamageRecord& rec);
    // Kills through the damage path; an object that survives it (undamageable, or a trigger
    // lowered the amount) is destroyed directly.
    void ApplyDirectDamage(IGamePlayer* pPlayer, CAttacker* pKiller);
    // True when the object is (now) at full hit points.
    bool Heal(float fAmount, CMapObj* pHealer);
    // Lower is more urgent; -1 when the object needs nothing. The healer's position, heal range,
    // whether it moves and its heal amount per step are passed by the healer.
    float GetHealPriority(const SPos& posHealer, float fHealRange, bool bStationary, float fHealAmount) const;
    // The upgraders' score (lower is served first): -1 off the map, without a tech-user part or
    // when the table offers nothing; else 10 / value x (10 x techs held + 1), x4 when the best
    // source is not the upgrader's own, x4 again while moving. The chosen source and tech go out.
    float GetUpgradeScore(CTechSummary* pTable, const CTechSource* pOwnSource, CTechSource*& pSource,
                          GAME_TECH& tech);
    bool IsHealableBy(const IGameTeam* pTeam) const;
    bool IsDamaged() const { return m_fHitPoints != GetMaxHitPoints(); }
    bool IsTargetable() const { return m_bTargetable != 0; }
    void SetTargetable(bool bTargetable, bool bDamageable);
    void AddServicing(bool bAdd, int c);
    int GetServicingCount() const { return m_cServicing; }
    float GetIncomingDamageRate() const { return m_fIncomingDamageRate; }
    float GetAttackDesirability() const { return m_fAttackDesirability; }
    int GetMeleeAttackerCount() const { return m_cMeleeAttackers; }

    // ---- weapons and attackers ----
    void AddAttackingWeapon(CWeapon* pWeapon);
    void RemoveAttackingWeapon(CWeapon* pWeapon);
    void AddPrimaryAttacker(CAttacker* pAttacker) { m_aPrimaryAttackers.Add(pAttacker); }
    void SetPrimaryAttacker(bool bAdd, CAttacker* pAttacker);
    // The carrier of every attacking weapon requests a scan (the rescan simple event's action).
    void RescanWeaponOwners();
    // The attacker behind every attacking weapon requests a scan of that urgency.
    void NotifyAttackersOfWeapons(bool bUrgent);
    // The same for every attacker of another team whose scan covers this object's tile.
    void NotifyScanningEnemies(bool bUrgent);
    // Attackers that scan the old tile but not the current one forget this object.
    void DropFromTileScanners(CGameTile* pTileOld);
    // Idle defenders of this object's team that scan its tile go for the attacker (units, when hit).
    void RallyIdleDefenders(CAttacker* pAttacker);
    const Base::TList<CWeapon>& GetAttackingWeapons() const { return m_aAttackingWeapons; }
    const Base::TList<CAttacker>& GetPrimaryAttackers() const { return m_aPrimaryAttackers; }
    // The attackers whose candidate set holds this object, in no order: CAttacker adds and
    // removes itself with its candidates, so that a moving object asks only these.
    void AddCandidateHolder(CAttacker* pAttacker) { m_aCandidateHolders.Add(pAttacker); }
    void RemoveCandidateHolder(CAttacker* pAttacker) { m_aCandidateHolders.Remove(pAttacker); }
    const Base::TList<CAttacker>& GetCandidateHolders() const { return m_aCandidateHolders; }

    // ---- resistances ----
    float GetPiercingMultiplier() const { return GetDamageMultiplier(nullptr, 0, 1.0f); }
    float GetConcussiveMultiplier() const { return GetDamageMultiplier(nullptr, 1, 1.0f); }
    float GetFlameMultiplier() const { return GetDamageMultiplier(nullptr, 2, 1.0f); }
    float GetBaseResistanceUnlessAcid(int nClass) const;
    // Research flags 36, 38 and 40 set the upgrade levels of piercing, flame and concussive.
    void SetResistanceUpgrade(int nResearchFlag, float fLevel);
    // The aura levels by weapon class (the Protec auras, Part of the aura providers).
    void SetAuraResistance(int nClass, float fLevel);
    float GetResistance(int i) const { return m_pafResistance ? m_pafResistance[i] : 0.0f; }

    // ---- status effects ----
    void AddBurn(float fAmount, CMapObj* pIgniter);
    bool HasBurnLevel() const { return m_fBurnLevel > 0.0f; }
    float GetBurnLevel() const { return m_fBurnLevel; }
    // The part of the amount taken: 1.0 while the level stays above it, else the old level.
    float ReduceBurn(float fAmount);
    void AddFireAttention(float fAmount);
    float GetFireAttention() const { return m_fFireAttention; }
    void SetDoused(bool bDoused) { m_bDoused = bDoused ? 1 : 0; }
    bool IsDoused() const { return m_bDoused != 0; }
    void AddAcidHit() { ++m_cAcidHits; }
    int GetAcidHits() const { return m_cAcidHits; }
    float ApplyAcidToArmor(float fBase) const;
    void SetArmorEffectiveness(float f) { m_fArmorEffectiveness = f; }
    bool HasAcidRemovableResistance() const;
    void AddPoison(CMapObj* pPoisoner);
    bool IsPoisoned() const { return m_bPoisoned != 0; }
    void ClearPoison();
    // Map-object event code 2 halves the fire-fighting attention.
    void OnGameEvent(int nCode) override;

    // ---- texts ----
    void GetStatusTooltip(SStatusTooltip& tip) const;
    void GetResistanceTooltip(SResistanceTooltip& tip) const;
    // The sticky bombs (type 116) stuck to this object: among its attached objects, so they
    // follow it wherever it moves.
    int CountAttachedStickyBombs() const;
    // The first of them, or null.
    CMapObj* GetAttachedStickyBomb() const;
    int GetPiercingBonus() const { return m_nPiercingBonus; }
    // The resistance research and aura counts for the tech summary.
    void FillTechSummary(CMiniTechSummary& summary) const;
    void FillTechSummary(CMiniTechSummary& summary) override { std::as_const(*this).FillTechSummary(summary); }
    // The resistance research a tech change carries.
    void ApplyTechChange(const STechChange& change);

    // ---- danger ----
    float GetDangerScore() const;
    // Key 72 shows the team's danger around the object; false for any other key.
    bool ShowDangerGrid(int nKey) const;

    // ---- map object ----
    // The computer players hear of the new attackee before the map object's activation.
    void Activate() override;
    void SetTile(CGameTile* pTile) override;
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;
    bool IsHostileTo(const IGameTeam* pTeam) const;
    bool IsEnemyOfTeam(const IGameTeam* pTeam) const;
    CLastSeenObj* CreateLastSeenObj(CGameTile* pTile) const override;
    bool HoldLastSeenObj(CGameTile* pTile, Base::TLinkedList<CLastSeenObj>& list, SRecordsBit bit,
                         int nBatch) const override;

    // ---- statics ----
    // Game creation: the ring is emptied, the burn pass flag cleared; the lists must be empty.
    static void ResetStatics();
    // After every batch of the tick's events: destroys and releases the killed until none is left.
    static void ProcessKilled();
    // Game destruction: the burn and poison lists are emptied, the kill queue processed.
    static void CleanUpStatics();
    // Every tick; the burn pass runs on multiples of 100.
    static void OnPreTick();
    static void ProcessBurnList();
    static bool IsBurnPassRunning() { return s_bBurnPassRunning; }
    static int GetBurnListCount() { return s_aBurnList.Count(); }
    static int GetKilledCount() { return s_aAttackeesKilled.Count(); }
    // The recent-attack ring: (attacked object's id, tick) pairs and the cursor (-1: none yet).
    static void RecordAttack(int idObj, int tick);
    static const Base::TStack<SRecentAttack>& GetRecentAttacks() { return s_aRecentAttacks; }
    static int GetRecentAttackCursor() { return s_iRecentAttack; }

protected:
    CAttackee();
    ~CAttackee() override;
    // The attackee's part of a kind's destruction: weapons and attackers let go, record freed.
    void OnDestroyAttackee();
    // Kinds with an Advanced Materials bonus raise it; acid removes it.
    void SetPiercingBonus(int n) { m_nPiercingBonus = n; }

private:
    struct SBurnEntry
    {
        float fIntensity = 0.0f;
        Base::TBackPtr<IGamePlayer> pPlayer;
        Base::TRef<CGameObj> rObj;
        Base::TRef<CScoreCreditsUser> rCredit;
        bool operator==(const SBurnEntry& o) const { return rObj.Get() == o.rObj.Get(); }
    };
    struct SPoisonEntry
    {
        Base::TBackPtr<IGamePlayer> pPlayer;
        Base::TRef<CGameObj> rPoisoner;
        Base::TRef<CScoreCreditsUser> rCredit;
        bool operator==(const SPoisonEntry& o) const { return rPoisoner.Get() == o.rPoisoner.Get(); }
    };

    float* Resistances();
    void SetBurnEntry(SBurnEntry& entry, float fAmount, CMapObj* pIgniter);
    // One burn step of the pass; false when the object died of it.
    bool BurnOnce(const SBurnEntry& entry);
    IGamePlayer* OwnerOf(CMapObj* pObj) const;

    // What every step of the object reads (SetTile: the flags, the weapons aiming at it, its
    // attackers and the holders of it as a candidate) comes first, next to the class's own table
    // pointer, so that a step touches as few of the object's cache lines as it can.
    uint8_t m_bTargetable = 0;
    uint8_t m_bDamageable = 0;
    float m_fHitPoints = -1.0f;
    Base::TList<CWeapon> m_aAttackingWeapons;
    Base::TList<CAttacker> m_aPrimaryAttackers;
    Base::TList<CAttacker> m_aCandidateHolders;
    float m_fIncomingDamageRate = 0.0f;
    float m_fAttackDesirability = 0.0f;
    int m_cMeleeAttackers = 0;
    float m_fBurnLevel = 0.0f;
    float m_fFireAttention = 0.0f;
    uint8_t m_bPoisoned = 0;
    int m_cAcidHits = 0;
    float m_fArmorEffectiveness = 1.0f;
    int m_nPiercingBonus = 0;
    uint8_t m_bDoused = 0;
    int m_cServicing = 0;
    int m_idLastAttacker = 0;
    int m_tickLastDamage = 0;
    IGameAttackeeSink* m_pSink = nullptr;
    float* m_pafResistance = nullptr;

    static Base::TList<CAttackee> s_aAttackeesKilled;
    static Base::TStack<SRecentAttack> s_aRecentAttacks;
    static int s_iRecentAttack;
    // Keyed by the object's map-object id, walked in entry order.
    static Base::THashMap<SBurnEntry, int> s_aBurnList;
    static Base::THashMap<SPoisonEntry, int> s_aPoisonList;
    static bool s_bBurnPassRunning;
};

} // namespace Game
