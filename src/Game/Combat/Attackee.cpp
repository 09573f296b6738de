/*
 * Keeps the state of objects that can be attacked: hit points, armor, resistances, fire, poison
 * and acid, and the weapons and attackers aimed at them. Burning and direct kills both go through
 * TakeDamage, which scales the hit, books the credit and, on death, only queues the object;
 * ProcessKilled destroys the queued ones later. Fires share one static list that OnPreTick works
 * through every 100 ticks, and AddBurn respects a flag while that pass runs. SetTile keeps weapons
 * and watching attackers informed as the object moves. On teardown OnDestroyAttackee makes weapons
 * and attackers let go, and both lists must be empty afterwards.
 */
#include "Game/Combat/Attackee.h"

#include "Game/Combat/AttackGroundFlag.h"
#include "Game/Combat/Attacker.h"
#include "Game/Combat/AttackerMarks.h"
#include "Game/Combat/FireStarter.h"
#include "Game/DebugShapes.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"
#include "Game/Combat/Weapon.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
// The code under which AddFireAttention schedules its event and by which OnGameEvent recognises
// it; the two must agree.
constexpr int c_nEventHalveAttention = 2;
constexpr int c_ticksBurnPeriod = 100;
constexpr float c_fDousedIgnitionLoss = 10.0f;

// A null player does not count as neutral, so TakeDamage also records attacks on objects without
// an owner.
bool IsNeutralPlayer(const IGamePlayer* pPlayer)
{
    return pPlayer && pPlayer->GetSlot() == 0;
}

const IGameTeam* TeamOfPlayer(const IGamePlayer* pPlayer)
{
    return pPlayer ? pPlayer->GetTeam() : nullptr;
}

} // namespace

PFN_TILE_DANGER_SCORE g_pfnTileDangerScore = nullptr;

// Each entry holds one reference, added by TakeDamage and released by ProcessKilled.
Base::TList<CAttackee> CAttackee::s_aAttackeesKilled;
Base::TStack<SRecentAttack> CAttackee::s_aRecentAttacks;
// The index of the newest entry in s_aRecentAttacks, -1 while there is none.
int CAttackee::s_iRecentAttack = -1;
// Keyed by object id. An entry carries the credit for the fire; how strongly the object burns is
// kept in its own m_fBurnLevel.
Base::THashMap<CAttackee::SBurnEntry, int> CAttackee::s_aBurnList(0, nullptr, 0.75f);
Base::THashMap<CAttackee::SPoisonEntry, int> CAttackee::s_aPoisonList(0, nullptr, 0.75f);
bool CAttackee::s_bBurnPassRunning = false;

CAttackee::CAttackee() = default;

CAttackee::~CAttackee()
{
    // A holder that still lists this object must not reach it through the pointer it keeps.
    for (int i = 0; i < m_aCandidateHolders.Count(); ++i)
        m_aCandidateHolders[i]->OnHeldCandidateGone(this);
    // OnDestroyAttackee has normally freed this and left null. An array is still here if the
    // object was never torn down, or if Resistances() made a new one afterwards.
    delete[] m_pafResistance;
}

// ---- life ----

void CAttackee::Init(const SCreateParams& params, float fAttackDesirability, float fInitialHitPoints)
{
    // A provisional value; the real one is set after InitMisEntity has run.
    m_fHitPoints = 1.0f;
    m_fIncomingDamageRate = 0.0f;
    m_fAttackDesirability = fAttackDesirability;
    m_pSink = nullptr;
    m_cMeleeAttackers = m_cServicing = 0;
    m_fBurnLevel = m_fFireAttention = 0.0f;
    m_bDoused = m_bPoisoned = 0;
    m_idLastAttacker = m_tickLastDamage = 0;
    m_nPiercingBonus = m_cAcidHits = 0;
    // With 0 added under the root the quotient is 1, so a new object's armor lets damage through
    // unchanged.
    m_fArmorEffectiveness = std::sqrt(3.8f) / std::sqrt(3.8f + 0.0f);
    InitMisEntity(params);
    // A negative value asks for full health, while 0 is taken as given.
    m_fHitPoints = fInitialHitPoints >= 0.0f ? fInitialHitPoints : GetMaxHitPoints();
    // Both flags are set whatever they were before, so a class that wants other values has to call
    // SetTargetable after Init.
    m_bTargetable = m_bDamageable = 1;
    BASE_ASSERT_TEXT(GetVulnerabilityRadius() <= g_balance.distMaxVulnerabilityRadius,
                     "GetVulnerabilityRadius() <= g_balance.distMaxVulnerabilityRadius");
    // The credit record needs the final hit points, since a value of -1 makes none, and the
    // object's id.
    CreateCreditRecord(params.pPlayer, true);
}

// Makes the record that credits for damage, healing and kills are booked to. Its worth is the cost
// score plus 1 plus four times the owner's rating: a cost of 10 and a rating of 0.5 give 13.
// Objects of neutral or teamless players keep the kind ATTACKEE_NONE.
void CAttackee::CreateCreditRecord(IGamePlayer* pPlayer, bool bRegister)
{
    // Such an object has no record at all, so users of GetCreditRecord must expect null.
    if (m_fHitPoints == -1.0f)
        return;
    int kind = ATTACKEE_NONE;
    const IGameTeam* pTeam = TeamOfPlayer(pPlayer);
    if (pTeam && !pTeam->IsNeutral())
    {
        if (GetType() == MO_UNIT)
            kind = ATTACKEE_UNIT;
        if (CastToBuilding())
            kind = ATTACKEE_BUILDING;
    }
    const float fRating = pPlayer ? pPlayer->GetRating() : 0.0f;
    const float fWorth = GetCostScore() + 1.0f + 4.0f * fRating;
    CScoreCreditsUser* pRecord = new CScoreCreditsUser(pPlayer, GetId(), kind, fWorth);
    SetCreditRecord(pRecord);
    // The probe unit a player keeps for its path tests never joins the game.
    const CPlayer* pCPlayer = pPlayer ? pPlayer->CastToPlayer() : nullptr;
    if (bRegister && pPlayer && pPlayer->GetPlayerStats() && !(pCPlayer && pCPlayer->IsMakingProbeUnit()))
        pPlayer->GetPlayerStats()->OnObjectCreated(pRecord);
}

IGamePlayer* CAttackee::OwnerOf(CMapObj* pObj) const
{
    // A source kept past its owner's end (a fire-rain cloud raining on, a shot in flight) may
    // name a player that left the game and was freed: its address is only compared, never followed.
    IGamePlayer* pPlayer = pObj ? pObj->GetGamePlayer() : nullptr;
    for (int i = 0; pPlayer && i < g_aPlayers.Count(); ++i)
        if (static_cast<IGamePlayer*>(g_aPlayers[i]) == pPlayer)
            return pPlayer;
    return nullptr;
}

// Returns true while the object stands or cannot be damaged, false if it was already dead or died
// of this hit. The record is changed in place, so the sinks called after the subtraction see the
// final damage, not the amount the caller put in.
bool CAttackee::TakeDamage(SDamageRecord& rec)
{
    if (!m_bDamageable)
        return true;
    // Between death and ProcessKilled the object still exists and can be hit again. Refusing those
    // hits keeps it from being queued and counted as lost twice.
    if (!(m_fHitPoints > 0.0f))
        return false;
    if (!IsNeutralPlayer(GetGamePlayer()))
        RecordAttack(GetId(), ITimeLine::s_ticksNow);

    const float fArmor = GetArmorEffectiveness();
    rec.fArmorFactor = fArmor;
    // Armor is a factor on the damage: 10 points at an effectiveness of 0.8 become 8. ScaleDamage
    // comes next and OnDamageRecord last, so an override has the final word, as the ground flag
    // does when it sets the damage to 0.
    rec.fDamage *= fArmor;
    rec.fDamage = ScaleDamage(rec.fDamage);
    OnDamageRecord(rec);
    // Credit is booked as a share of full health, so 8 points on an object with 40 count 0.2. It
    // is booked before the mission triggers, whose changes to the damage do not alter it.
    if (rec.pCredit && GetCreditRecord())
        GetCreditRecord()->AddDamager(rec.pCredit, rec.fDamage / GetMaxHitPoints());
    CAttacker* pAttacker = rec.pSource ? rec.pSource->CastToAttacker() : nullptr;
    // Damage triggers run only for entities a mission tracks; their scripts may change the damage.
    if (IsMissionRegistered())
    {
        RunDamageTriggers(rec.fDamage, rec.pSource);
        // A script may push the damage below zero; without the clamp the hit would add hit points.
        if (rec.fDamage < 0.0f)
            rec.fDamage = 0.0f;
    }
    SubtractHitPoints(rec.fDamage);
    if (pAttacker)
        pAttacker->AddChaseDamage(rec.fDamage);
    if (g_psinkGFX)
        g_psinkGFX->OnAttackeeDamaged(rec);
    // The id is kept instead of a pointer because the source may be gone when somebody asks. It is
    // 0 for damage without a source.
    m_idLastAttacker = rec.pSource ? rec.pSource->GetId() : 0;
    m_tickLastDamage = ITimeLine::s_ticksNow;
    if (pAttacker)
        BASE_TRACE_PARTS(c_nChannel, 3, SNamePart{pAttacker}, u" damages ", SNamePart{this}, u" with ", Base::SFixedPart{double(rec.fDamage), 2, 2}, u" hp (hp now at ",
                         Base::SFixedPart{double(m_fHitPoints), 2, 2}, u").\n");
    if (m_pSink)
        m_pSink->OnDamaged(rec);
    if (m_fHitPoints > 0.0f)
        return true;

    if (g_psinkGFX)
        g_psinkGFX->OnAttackeeKilled(this);
    OnKilled(rec.pOwner, pAttacker);
    // The reference keeps the object alive until ProcessKilled. Destruction waits because callers
    // still use the object after this returns: BurnOnce and ApplyDirectDamage both read its hit
    // points.
    AddRef();
    s_aAttackeesKilled.Add(this);
    return false;
}

// Runs while the object still exists, before it is queued. The owner's statistics come first, then
// the attacker, then the sink. pAttacker is null when the damage had no source that is an
// attacker.
void CAttackee::OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker)
{
    IGamePlayer* pOwner = GetGamePlayer();
    if (pOwner && pOwner->GetPlayerStats())
        pOwner->GetPlayerStats()->OnObjectLost(GetCreditRecord(), pKiller);
    if (pAttacker)
        pAttacker->OnKilledAttackee(this);
    if (m_pSink)
        m_pSink->OnKilled(this, pKiller, pAttacker);
}

// Destroying one object can kill others. Those land in the emptied static list, not in the copy
// being walked, and the outer loop goes round until nothing is left.
void CAttackee::ProcessKilled()
{
    while (!s_aAttackeesKilled.IsEmpty())
    {
        Base::TList<CAttackee> aPass(s_aAttackeesKilled);
        s_aAttackeesKilled.RemoveAll();
        for (int i = 0; i < aPass.Count(); ++i)
        {
            CAttackee* pAttackee = aPass[i];
            // The object may have been destroyed by other means since it was queued; its reference
            // must be released all the same.
            if (!pAttackee->IsDestroyed())
                pAttackee->Destroy();
            pAttackee->Release();
        }
    }
}

// Kills through TakeDamage so that the credit, the statistics and the sinks see an ordinary death.
// The hit points are cut to 0.01 and the hit is 1, which leaves room for armor and scaling: even
// at a hundredfold reduction per step of 0.5 armor the hit still exceeds what is left.
void CAttackee::ApplyDirectDamage(IGamePlayer* pPlayer, CAttacker* pKiller)
{
    m_fHitPoints = 0.01f;
    SDamageRecord rec;
    rec.pTarget = this;
    rec.pSource = pKiller;
    rec.pCredit = pKiller ? pKiller->GetCreditRecord() : nullptr;
    rec.pOwner = pPlayer;
    rec.fDamage = 1.0f;
    // A unit killed off the map (carried, or inside a building) has no position to record.
    if (IsOnMap())
    {
        rec.x = GetPos().x;
        rec.y = GetPos().y;
    }
    rec.bAirborne = IsAirborne() ? 1 : 0;
    TakeDamage(rec);
    // Kept as the game has it: an object that cannot be damaged is destroyed all the same.
    if (m_fHitPoints > 0.0f && !IsDestroyed())
        Destroy();
}

// Goes around TakeDamage: no loss is entered here, no killer is credited, and Destroy is called at
// once instead of through the queue.
void CAttackee::Kill()
{
    if (g_psinkGFX)
        g_psinkGFX->OnAttackeeKilled(this);
    Destroy();
}

// Cuts the ties to others before the object goes. The mission side and the sink are told while the
// hit points still hold their last value; weapons and attackers are told when they are already 0.
void CAttackee::OnDestroyAttackee()
{
    TakeDownMisEntity();
    if (m_pSink)
        m_pSink->OnDestroyed(this);
    m_fHitPoints = 0.0f;
    // A copy is walked because a weapon that loses its target takes itself off the member list.
    // Weapons already destroyed are skipped, so they must have left the list on their own for the
    // assertion below to hold.
    Base::TList<CWeapon> aWeapons(m_aAttackingWeapons);
    for (int i = 0; i < aWeapons.Count(); ++i)
        if (!aWeapons[i]->IsDestroyed())
            aWeapons[i]->OnTargetLost(this);
    BASE_ASSERT_TEXT(m_aAttackingWeapons.IsEmpty(), "m_aAttackingWeapons.IsEmpty()");
    // The same pattern as for the weapons: each attacker removes itself from the member list while
    // the copy is walked.
    Base::TList<CAttacker> aAttackers(m_aPrimaryAttackers);
    for (int i = 0; i < aAttackers.Count(); ++i)
        if (!aAttackers[i]->IsDestroyed())
            aAttackers[i]->OnPrimaryTargetLost(this);
    BASE_ASSERT_TEXT(m_aPrimaryAttackers.IsEmpty(), "m_aPrimaryAttackers.IsEmpty()");
    delete[] m_pafResistance;
    // Null tells the readers that there are no resistances and lets the destructor delete again
    // without harm.
    m_pafResistance = nullptr;
}

// ---- healing ----

bool CAttackee::Heal(float fAmount, CMapObj* pHealer)
{
    const float fMax = GetMaxHitPoints();
    // What the object can really take: 20 points offered at 95 of 100 give 5. The statistics and
    // OnHealed get this amount, not the one offered.
    const float fTake = std::min(fAmount, fMax - m_fHitPoints);
    // Nothing to take, either because the object is at full health or because the amount is not
    // positive. Acid and poison stay as they are.
    if (!(fTake > 0.0f))
        return true;
    // OwnerOf gives null for a missing healer or a player that has left. A player here therefore
    // also means that pHealer can be followed.
    IGamePlayer* pHealerPlayer = OwnerOf(pHealer);
    if (pHealerPlayer && pHealerPlayer->GetPlayerStats())
    {
        CMisEntity* pHealerEntity = pHealer->CastToMisEntity();
        pHealerPlayer->GetPlayerStats()->OnObjectHealed(pHealerEntity ? pHealerEntity->GetCreditRecord() : nullptr,
                                                        GetCreditRecord(), fTake, fMax);
    }
    m_fHitPoints += fAmount;
    if (m_fHitPoints < fMax)
    {
        OnHealed(pHealer, fTake);
        return false;
    }
    if (m_fHitPoints > fMax)
    {
        m_fHitPoints = fMax;
        OnHealed(pHealer, fTake);
    }
    return true;
}

// The helper's credit is a share of full health, so 5 of 100 count 0.05. The amount does not
// matter for the rest: any healing that gets here ends the poison and drops all acid hits, which
// brings back the armor and the base resistance.
void CAttackee::OnHealed(CMapObj* pHealer, float fAmount)
{
    if (g_psinkGFX)
        g_psinkGFX->OnAttackeeHealthChanged(this, pHealer, fAmount);
    if (m_pSink)
        m_pSink->OnHealed(this, pHealer, fAmount);
    IGamePlayer* pHealerPlayer = OwnerOf(pHealer);
    if (pHealerPlayer && pHealerPlayer->GetPlayerStats() && GetCreditRecord())
        GetCreditRecord()->AddHelper(pHealerPlayer->GetPlayerStats(), fAmount / GetMaxHitPoints());
    m_cAcidHits = 0;
    ClearPoison();
}

float CAttackee::GetHealPriority(const SPos& posHealer, float fHealRange, bool bStationary, float fHealAmount) const
{
    const float fMax = GetMaxHitPoints();
    // The exact comparison works because Heal sets the hit points to the maximum itself when they
    // pass it.
    if (m_fHitPoints == fMax || !IsOnMap())
        return -1.0f;
    const float dx = posHealer.x - GetPos().x;
    const float dy = posHealer.y - GetPos().y;
    const float d = std::sqrt(dx * dx + dy * dy);
    float fScore;
    // Within reach the score is a flat 10. Beyond it the score starts at 15 and grows with the
    // distance still to go: a range of 50 and a distance of 60 give 25. A stationary healer cannot
    // close the gap, so it gets -1.
    if (fHealRange >= d)
        fScore = 10.0f;
    else if (bStationary)
        return -1.0f;
    else
        fScore = d - fHealRange + 15.0f;
    if (fHealAmount > 0.0f)
    {
        // Nearly full health, from 80 percent up, triples the score. Dividing it takes both less
        // than 40 percent and fewer than 10 hit points, so a large object at 30 percent with 60
        // points left is not favoured.
        if (m_fHitPoints >= 0.8f * fMax)
            fScore *= 3.0f;
        else if (m_fHitPoints / fMax < 0.4f && m_fHitPoints < 10.0f)
            fScore /= 3.0f;
    }
    // Anything that is not a unit scores ten times as high, so 25 becomes 250.
    if (!IsUnit())
        fScore *= 10.0f;
    return fScore;
}

float CAttackee::GetUpgradeScore(CTechSummary* pTable, const CTechSource* pOwnSource, CTechSource*& pSource,
                                 GAME_TECH& tech)
{
    // Reset first, so that a call that stops before the search hands back no source and
    // GT_UNKNOWN.
    pSource = nullptr;
    tech = GT_UNKNOWN;
    CAttacker* pUser = CastToAttacker();
    float fValue = 0.0f;
    if (!IsOnMap() || !pUser || !pTable || !pTable->FindBestTechSource(*pUser, false, pSource, tech, fValue) ||
        !(fValue > 0.0f))
        return -1.0f;
    // Only techs with a level above 0 count as held; an entry at 0 is skipped.
    int cHeld = 0;
    for (Base::THashMap<CTechUser::SEntry, GAME_TECH>::Itr it(pUser->GetTechs()); CTechUser::SEntry* p = it.Current();
         it.Next())
        if (p->fLevel > 0.0f)
            ++cHeld;
    // The score falls with the value of the tech and rises with the techs held: a value of 2 and
    // one tech held give 5 × 11 = 55. A source other than the caller's own makes that 220, and a
    // moving unit 880.
    float fScore = 10.0f / fValue * (10.0f * float(cHeld) + 1.0f);
    if (pSource != pOwnSource)
        fScore *= 4.0f;
    if (IsUnit() && pUser->IsMovingFlag())
        fScore *= 4.0f;
    return fScore;
}

// Neutral teams neither heal nor are healed here. Any two other teams that are not enemies
// qualify, so allies count as well as the object's own team.
bool CAttackee::IsHealableBy(const IGameTeam* pTeam) const
{
    const IGameTeam* pOwn = GetGameTeam();
    if (!m_bTargetable || !pTeam || !pOwn || pTeam->IsNeutral() || pOwn->IsNeutral())
        return false;
    return !pTeam->IsEnemy(pOwn) && IsDamaged();
}

void CAttackee::SetTargetable(bool bTargetable, bool bDamageable)
{
    if (uint8_t(bTargetable) == m_bTargetable && uint8_t(bDamageable) == m_bDamageable)
        return;
    // Weapons aimed at an object that stops being targetable have their owners scan again. This
    // has to happen before the flag changes, because the test needs the old value.
    if (IsOnMap() && m_bTargetable && !bTargetable)
        for (int i = 0; i < m_aAttackingWeapons.Count(); ++i)
            m_aAttackingWeapons[i]->RequestOwnerScan(true);
    m_bTargetable = bTargetable ? 1 : 0;
    m_bDamageable = bDamageable ? 1 : 0;
}

// Additions and removals must balance; the clamp keeps an unmatched removal from leaving a
// negative count.
void CAttackee::AddServicing(bool bAdd, int c)
{
    m_cServicing += bAdd ? c : -c;
    BASE_ASSERT_TEXT(m_cServicing >= 0, "m_cServicing >= 0");
    if (m_cServicing < 0)
        m_cServicing = 0;
}

void CAttackee::GetLastAttacker(int& tickLastDamage, int& idLastAttacker) const
{
    tickLastDamage = m_tickLastDamage;
    idLastAttacker = m_idLastAttacker;
}

// ---- weapons and attackers ----

void CAttackee::AddAttackingWeapon(CWeapon* pWeapon)
{
    BASE_ASSERT_TEXT(!m_aAttackingWeapons.Contains(pWeapon), "!m_aAttackingWeapons.Find(pWeapon)");
    // Read before the weapon is added. Only the weapon that finds the list empty alerts the owner,
    // so further weapons stay quiet until all have let go and a new attack begins.
    const bool bFirst = m_aAttackingWeapons.IsEmpty();
    m_aAttackingWeapons.Add(pWeapon);
    m_fIncomingDamageRate += pWeapon->GetDamageRate(this);
    CAttacker* pCarrier = pWeapon->GetOwnerAttacker();
    BASE_TRACE_PARTS(c_nChannel, 3, pWeapon->GetNameText(), u" weapon on ", SNamePart{pCarrier},
                     u" is attacking ", SNamePart{this}, u"\n");
    // Counted apart from the list; RemoveAttackingWeapon takes it back by the same test, so a
    // weapon must not change between melee and ranged while it is listed.
    if (pWeapon->IsMelee())
        ++m_cMeleeAttackers;
    if (bFirst)
    {
        if (IGamePlayer* pOwner = GetGamePlayer())
            pOwner->OnAttacked(this, pCarrier);
        OnFirstAttackingWeapon(pWeapon);
    }
    if (m_pSink)
        m_pSink->OnAttackedByWeapon(this, pWeapon);
}

void CAttackee::RemoveAttackingWeapon(CWeapon* pWeapon)
{
    const bool b = m_aAttackingWeapons.Remove(pWeapon);
    BASE_ASSERT(b);
    if (!b)
        return;
    CAttacker* pCarrier = pWeapon->GetOwnerAttacker();
    BASE_TRACE_PARTS(c_nChannel, 3, pWeapon->GetNameText(), u" weapon on ", SNamePart{pCarrier},
                     u" is no longer attacking ", SNamePart{this}, u"\n");
    // The rate is asked anew and may differ from the one added, for instance after a change of
    // resistance. The reset below stops such differences from piling up: an empty list means
    // exactly 0, and the sum does not go below it.
    m_fIncomingDamageRate -= pWeapon->GetDamageRate(this);
    if (m_aAttackingWeapons.IsEmpty() || m_fIncomingDamageRate < 0.0f)
        m_fIncomingDamageRate = 0.0f;
    if (pWeapon->IsMelee())
        --m_cMeleeAttackers;
    if (m_pSink)
        m_pSink->OnWeaponStoppedAttacking(this, pWeapon);
}

// Goes through the two methods so that overrides take part, such as the ground flag's, which
// schedules its own destruction.
void CAttackee::SetPrimaryAttacker(bool bAdd, CAttacker* pAttacker)
{
    if (bAdd)
        AddPrimaryAttacker(pAttacker);
    else
        RemovePrimaryAttacker(pAttacker);
}

void CAttackee::RemovePrimaryAttacker(CAttacker* pAttacker)
{
    const bool b = m_aPrimaryAttackers.Remove(pAttacker);
    BASE_ASSERT_TEXT(b, "m_aPrimaryAttackers.Find(pAttacker)");
}

// ---- resistances ----

float* CAttackee::Resistances()
{
    // Made on the first write and zeroed by the trailing parentheses, so objects without any
    // resistance carry only a null pointer. Readers have to check for null.
    if (!m_pafResistance)
        m_pafResistance = new float[c_cResistances]();
    return m_pafResistance;
}

// Divides the amount by 1 plus half the sum of base, upgrade and aura resistance: a sum of 2
// halves the damage, a sum of 1 leaves two thirds. Acid removes the base part only. With an amount
// of 1 the result is the bare factor, as BurnOnce uses it.
float CAttackee::GetDamageMultiplier(IGamePlayer*, int nClass, float fAmount) const
{
    const float fBase = m_cAcidHits == 0 ? GetBaseResistance(nClass) : 0.0f;
    float fUpgrade = 0.0f;
    float fAura = 0.0f;
    if (m_pafResistance && nClass >= 0 && nClass < 3)
    {
        fUpgrade = m_pafResistance[nClass + 3];
        fAura = m_pafResistance[nClass];
    }
    // Explosive damage has no resistance.
    float fResult = nClass == 3 ? fAmount : fAmount / (1.0f + 0.5f * (fBase + fUpgrade + fAura));
    // Water cuts flame damage further, after the resistances.
    if (nClass == 2 && m_bDoused)
        fResult *= g_balance.fHoseProtection;
    return fResult;
}

// The bare sum of the flame resistances, entries 2 and 5 plus the base, without the 1 and the half
// that GetDamageMultiplier puts around it.
float CAttackee::GetFireDivisor() const
{
    float f = m_cAcidHits == 0 ? GetBaseResistance(2) : 0.0f;
    if (m_pafResistance)
        f += m_pafResistance[2] + m_pafResistance[5];
    return f;
}

float CAttackee::GetBaseResistanceUnlessAcid(int nClass) const
{
    return m_cAcidHits > 0 ? 0.0f : GetBaseResistance(nClass);
}

bool CAttackee::HasAnyUpgradeResistance() const
{
    // Looks at the upgrade entries alone; resistance from auras does not count.
    return m_pafResistance && (m_pafResistance[3] > 0.0f || m_pafResistance[4] > 0.0f || m_pafResistance[5] > 0.0f);
}

void CAttackee::SetResistanceUpgrade(int nResearchFlag, float fLevel)
{
    int i;
    // The numbering does not run in step with the entries: 38 goes to entry 5 and 40 to entry 4.
    // Other techs are ignored, which lets ApplyTechChange pass on whatever it is given.
    switch (nResearchFlag)
    {
    case 36: i = 3; break; // piercing
    case 38: i = 5; break; // flame
    case 40: i = 4; break; // concussive
    default: return;
    }
    Resistances()[i] = fLevel;
}

void CAttackee::SetAuraResistance(int nClass, float fLevel)
{
    // Classes outside 0 to 2 are ignored, among them explosive damage, which has no entry.
    if (nClass >= 0 && nClass < 3)
        Resistances()[nClass] = fLevel;
}

// ---- status effects ----

float CAttackee::GetArmorEffectiveness() const
{
    return ApplyAcidToArmor(m_fArmorEffectiveness);
}

// Acid moves the factor towards 1, where armor stops nothing. A base of 0.6 becomes 0.8 after one
// hit and 0.9 after three; it comes close to 1 but does not reach it.
float CAttackee::ApplyAcidToArmor(float fBase) const
{
    if (m_cAcidHits == 0)
        return fBase;
    return 1.0f - (1.0f - fBase) / float(m_cAcidHits + 1);
}

bool CAttackee::HasAcidRemovableResistance() const
{
    // False once any acid has hit, as the base resistance is already off by then.
    return m_cAcidHits == 0 && (m_nPiercingBonus > 0 || GetBaseResistance(0) > 0.0f);
}

float CAttackee::GetBurnIntensity() const
{
    // Roughly the cube root, so intensity grows far more slowly than the level: a level of 8 gives
    // about 2.
    return m_fBurnLevel > 0.0f ? std::pow(m_fBurnLevel, 0.33f) : 0.0f;
}

// Records who gets the credit for the fire. fIntensity is the size of this one ignition, not the
// object's burn level, and AddBurn compares later ignitions with it. OwnerOf leaves out a player
// that has already left the game.
void CAttackee::SetBurnEntry(SBurnEntry& entry, float fAmount, CMapObj* pIgniter)
{
    entry.fIntensity = fAmount;
    entry.pPlayer = Base::TBackPtr<IGamePlayer>(OwnerOf(pIgniter));
    entry.rObj = this;
    CMisEntity* pEntity = pIgniter ? pIgniter->CastToMisEntity() : nullptr;
    entry.rCredit = pEntity ? pEntity->GetCreditRecord() : nullptr;
}

void CAttackee::AddBurn(float fAmount, CMapObj* pIgniter)
{
    if (!(fAmount > 0.0f) || !CanBeDamaged() || !CanBurn())
        return;
    // Water swallows the first 10 points of each ignition: 25 leave 15, while 10 or less do
    // nothing.
    if (m_bDoused)
    {
        if (fAmount <= c_fDousedIgnitionLoss)
            return;
        fAmount -= c_fDousedIgnitionLoss;
    }
    // Has to be read before the level goes up, as it decides between a new entry and a contest for
    // the credit.
    const bool bWasNotBurning = m_fBurnLevel == 0.0f;
    m_fBurnLevel += fAmount;
    SBurnEntry* pEntry = s_aBurnList.Find(GetId());
    if (bWasNotBurning)
    {
        // Ignitions during the pass raise the level but make no entry.
        if (s_bBurnPassRunning)
            return;
        // An object put out by ReduceBurn keeps its entry until the next pass. If it is lit again
        // before that, the old entry is found here and its intensity still counts in the
        // comparison below.
        if (!pEntry)
        {
            SBurnEntry entry;
            SetBurnEntry(entry, fAmount, pIgniter);
            s_aBurnList.Add(entry, GetId());
            NotifyFireFighters(this, false, false);
            return;
        }
    }
    else if (!pIgniter || !pEntry)
        return;
    // The strongest single ignition owns the credit.
    if (!(pEntry->fIntensity > fAmount))
        SetBurnEntry(*pEntry, fAmount, pIgniter);
}

// Lowers the level, stopping at 0. The list entry is left alone; the next pass finds the level at
// 0 and drops it.
float CAttackee::ReduceBurn(float fAmount)
{
    if (fAmount < m_fBurnLevel)
    {
        m_fBurnLevel -= fAmount;
        return 1.0f;
    }
    const float fOld = m_fBurnLevel;
    m_fBurnLevel = 0.0f;
    return fOld;
}

// Burns off one step and deals its damage. Without water the step is 1 and the last part counts in
// proportion: a level of 2.4 burns three times, with the factors 1, 1 and 0.4. Returns false when
// the object is dead, which tells the pass to drop the entry.
bool CAttackee::BurnOnce(const SBurnEntry& entry)
{
    const float fMultiplier = GetDamageMultiplier(nullptr, 2, 1.0f);
    const float fStep = m_bDoused ? g_balance.fFixedAttackee : 1.0f;
    float fFactor;
    if (fStep < m_fBurnLevel)
    {
        m_fBurnLevel -= fStep;
        fFactor = 1.0f;
    }
    else
    {
        fFactor = m_fBurnLevel;
        m_fBurnLevel = 0.0f;
    }
    // No source is set, only the credit and the player kept in the entry, so a death by fire names
    // a killing player but no attacker.
    SDamageRecord rec;
    rec.pTarget = this;
    rec.pCredit = entry.rCredit.Get();
    rec.pOwner = entry.pPlayer.Get();
    rec.fDamage = g_balance.fFireBurnDamage * fMultiplier * fFactor;
    // A unit that burns on off the map (carried in a transport) has no position to record.
    if (IsOnMap())
    {
        rec.x = GetPos().x;
        rec.y = GetPos().y;
    }
    rec.bAirborne = IsAirborne() ? 1 : 0;
    TakeDamage(rec);
    return !IsDestroyed() && m_fHitPoints > 0.0f;
}

void CAttackee::ProcessBurnList()
{
    // While this is set, AddBurn makes no entries, so fire that spreads during the pass cannot
    // change the list under it.
    s_bBurnPassRunning = true;
    // The pass adds no entry, so the ids taken first keep the list's entry order.
    std::vector<int> aIds;
    for (Base::THashMap<SBurnEntry, int>::Itr it(s_aBurnList); it.Current(); it.Next())
        aIds.push_back(*it.CurrentKey());
    for (int id : aIds)
    {
        // Looked up again by id, since damage dealt earlier in the pass may have removed the
        // entry.
        SBurnEntry* pEntry = s_aBurnList.Find(id);
        if (!pEntry)
            continue;
        CAttackee* pAttackee = pEntry->rObj ? pEntry->rObj->CastToAttackee() : nullptr;
        bool bRemove = !pAttackee || pAttackee->IsDestroyed();
        if (!bRemove && pAttackee->m_fBurnLevel > 0.0f)
            bRemove = !pAttackee->BurnOnce(*pEntry);
        // The level is tested again because BurnOnce has just lowered it. An object that burned
        // out, died or is gone falls through to the removal.
        if (!bRemove && pAttackee->m_fBurnLevel > 0.0f)
        {
            // Fire fighters are called again on each pass while the object burns, except for one
            // already doused, whose priority is 0 anyway.
            if (!pAttackee->m_bDoused)
                NotifyFireFighters(pAttackee, false, false);
        }
        else
            s_aBurnList.Remove(id);
    }
    s_bBurnPassRunning = false;
}

void CAttackee::OnPreTick()
{
    // The pass runs on ticks 0, 100, 200 and so on for all burning objects together, whenever they
    // were lit.
    if (ITimeLine::s_ticksNow % c_ticksBurnPeriod == 0)
        ProcessBurnList();
}

// Raises the attention and schedules the event that lets it fade again. Without the event system
// it would stay at its value.
void CAttackee::AddFireAttention(float fAmount)
{
    m_fFireAttention += fAmount;
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nEventHalveAttention, 100);
}

void CAttackee::OnGameEvent(int nCode)
{
    if (nCode != c_nEventHalveAttention)
        return;
    // Each event halves the attention, and below 1 it ends: 5 goes to 2.5, then 1.25, then 0.625,
    // which becomes 0 and schedules nothing more.
    m_fFireAttention *= 0.5f;
    if (m_fFireAttention < 1.0f)
    {
        m_fFireAttention = 0.0f;
        return;
    }
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nEventHalveAttention, 100);
}

float CAttackee::GetFireFightingPriority() const
{
    if (m_bDoused)
        return 0.0f;
    // Flame weapons aimed at the object add to the priority even before it burns.
    float p = m_fBurnLevel > 0.0f ? g_balance.fFireBurnDamage / 100.0f : 0.0f;
    for (int i = 0; i < m_aAttackingWeapons.Count(); ++i)
        if (m_aAttackingWeapons[i]->GetWeaponClass() == 2)
            p += m_aAttackingWeapons[i]->GetDamageRate(this);
    // Weaker objects come first: the same threat of 1 gives 0.1 at 5 hit points and 0.02 at 45.
    // The added 5 keeps the quotient finite near 0 hit points.
    return p / (m_fHitPoints + 5.0f) + m_fFireAttention;
}

void CAttackee::AddPoison(CMapObj* pPoisoner)
{
    // An object already poisoned keeps its first entry, so a second poisoner gets no credit until
    // the poison has been cleared.
    if (m_bPoisoned || !CanBePoisoned())
        return;
    m_bPoisoned = 1;
    BASE_ASSERT_TEXT(!s_aPoisonList.Find(GetId()), "!s_aPoisonList.Find(this)");
    SPoisonEntry entry;
    entry.pPlayer = Base::TBackPtr<IGamePlayer>(OwnerOf(pPoisoner));
    entry.rPoisoner = pPoisoner;
    CMisEntity* pEntity = pPoisoner ? pPoisoner->CastToMisEntity() : nullptr;
    entry.rCredit = pEntity ? pEntity->GetCreditRecord() : nullptr;
    s_aPoisonList.Add(entry, GetId());
}

void CAttackee::ClearPoison()
{
    // The flag and the list entry come and go together, which is what the assertion in AddPoison
    // relies on.
    if (!m_bPoisoned)
        return;
    s_aPoisonList.Remove(GetId());
    m_bPoisoned = 0;
}

// ---- danger ----

float CAttackee::GetDangerScore() const
{
    CTeam* pTeam = CTeam::LookUpTeam(GetGameTeam() ? GetGameTeam()->GetId() : -1);
    if (!pTeam || !g_pMap)
        return 0.0f;
    const int w = g_pMap->GetTileWidth();
    const int ti = GetTileIndex();
    // The tile index counts row by row: on a map 100 tiles wide, index 250 is the tile (50, 2).
    return pTeam->GetDangerScore(STilePos(ti % w, ti / w));
}

// ---- map object ----

void CAttackee::Activate()
{
    if (g_psinkAi)
        g_psinkAi->OnAttackeeCreated(this);
    CMapObj::Activate();
}

// Moves the object and informs everyone concerned, in a fixed order: its own markers, the move
// itself, the watchers of the old tile, the weapons aimed at it, then the watchers of the new
// tile. OnTileChanged comes last, when all of them know the new position.
void CAttackee::SetTile(CGameTile* pTile)
{
    // The old tile is the one the object stood on: at creation there is none, although the tile
    // index already names the new one.
    CGameTile* pTileOld = GetTile();
    if (CAttacker* pSelf = CastToAttacker())
        pSelf->RefileMarkersUnderTeam();
    CMapObj::SetTile(pTile);
    // Comes after the move, because a watcher keeps the object if it also scans the new tile.
    if (pTileOld && pTileOld != GetTile())
        DropFromTileScanners(pTileOld);
    // A weapon may drop its target when told of the move and so leave the member list; the copy
    // keeps the walk intact. The tests in the loop catch weapons that changed because of an
    // earlier one.
    Base::TList<CWeapon> aWeapons(m_aAttackingWeapons);
    for (int i = 0; i < aWeapons.Count(); ++i)
        if (!aWeapons[i]->IsDestroyed() && aWeapons[i]->HasTarget())
            aWeapons[i]->OnTargetMoved();
    if (CGameTile* pTileNew = GetTile(); pTileNew && pTileNew != pTileOld)
    {
        CFireStarterImpl::OnAttackeeEnteredTile(this, pTileNew);
        // Telling a watcher changes no team, primary target or marker, so the watchers to tell
        // are picked while the tile's list is walked; a tile no hostile team watches is only
        // walked for the attackers that chose this object as their primary target.
        Base::TList<CAttacker> aAttackers;
        // IsInScanRangeOf with the teams' answer asked once for each run of watchers of one team.
        // The answers for the last two teams asked are kept: watchers of two teams alternate.
        const IGameTeam* pOwn = GetGameTeam();
        // Null with the answer false is a correct starting entry, as a watcher without a team is
        // not an enemy.
        const IGameTeam* pTeamAsked = nullptr;
        bool bEnemyAsked = false;
        const IGameTeam* pTeamAskedBefore = nullptr;
        bool bEnemyAskedBefore = false;
        // The teams come from the marks' handles and a watcher aims at this object only while
        // it is listed here, so that a watcher not told is not read.
        auto tells = [&](CAttacker* pAttacker, uint32_t hOwner) {
            if (pAttacker == this || !m_bTargetable)
                return false;
            const IGameTeam* pTeam = CAttackerMarks::TeamOfOwner(hOwner);
            if (pTeam != pTeamAsked)
            {
                // The last answer moves to the second place and the one before comes forward. For
                // watchers of the teams A, B, A, B each team is asked once; a third team pushes
                // out the older answer.
                std::swap(pTeamAsked, pTeamAskedBefore);
                std::swap(bEnemyAsked, bEnemyAskedBefore);
                if (pTeam != pTeamAsked)
                {
                    pTeamAsked = pTeam;
                    bEnemyAsked = pTeam && pOwn && pTeam->IsEnemy(pOwn);
                }
            }
            // The list is tested before the watcher, so with no primary attackers the watcher
            // itself is not read.
            const bool bAims = !bEnemyAsked && !m_aPrimaryAttackers.IsEmpty() && pAttacker->GetPrimaryTargetAttackee() == this;
#ifndef NDEBUG
            BASE_ASSERT_TEXT(bAims == (!bEnemyAsked && pAttacker->GetPrimaryTargetAttackee() == this),
                             "an attacker aiming at the object is listed by it");
            BASE_ASSERT_TEXT((bEnemyAsked || bAims) == IsInScanRangeOf(pAttacker),
                             "the watchers told are those in whose scan range the object is");
#endif
            return bEnemyAsked || bAims;
        };
        if (m_bTargetable &&
            (!m_aPrimaryAttackers.IsEmpty() || CAttackerMarks::MayHoldEnemyOf(GetGameTeam(), pTileNew)))
            CAttackerMarks::CollectAttackersIf(pTileNew, aAttackers, tells);
#ifndef NDEBUG
        else
        {
            // Debug builds make the walk that was skipped, to check that it would have found
            // nobody.
            CAttackerMarks::CollectAttackersIf(pTileNew, aAttackers, tells);
            BASE_ASSERT_TEXT(aAttackers.IsEmpty(), "no watcher of the tile is told");
        }
#endif
        // Told only after the walk has ended, so what a watcher does in reply cannot disturb the
        // tile's list.
        for (int i = 0; i < aAttackers.Count(); ++i)
            aAttackers[i]->OnAttackeeMoved(this);
    }
    OnTileChanged(GetTile(), pTileOld);
}

void CAttackee::RescanWeaponOwners()
{
    Base::TList<CWeapon> aWeapons(m_aAttackingWeapons);
    for (int i = 0; i < aWeapons.Count(); ++i)
        aWeapons[i]->RequestOwnerScan(false);
}

void CAttackee::NotifyAttackersOfWeapons(bool bUrgent)
{
    // Unlike RescanWeaponOwners, this asks the carrier itself and passes on how urgent the scan
    // is. Weapons without a carrier are passed over.
    Base::TList<CWeapon> aWeapons(m_aAttackingWeapons);
    for (int i = 0; i < aWeapons.Count(); ++i)
        if (CAttacker* pAttacker = aWeapons[i]->GetOwnerAttacker())
            pAttacker->RequestScan(bUrgent);
}

void CAttackee::NotifyScanningEnemies(bool bUrgent)
{
    CGameTile* pTile = GetTile();
    if (!pTile)
        return;
    Base::TList<CAttacker> aAttackers;
    CAttackerMarks::CollectAttackers(pTile, aAttackers);
    // Only the teams' identity is compared, so watchers of allied and neutral teams are asked to
    // scan as well as those of enemies.
    for (int i = 0; i < aAttackers.Count(); ++i)
        if (aAttackers[i]->GetGameTeam() != GetGameTeam())
            aAttackers[i]->RequestScan(bUrgent);
}

void CAttackee::DropFromTileScanners(CGameTile* pTileOld)
{
    // Only a watcher that holds this object can forget it, and forgetting adds it to no other:
    // the holders are picked while the list is walked, and each is asked again in turn.
    Base::TList<CAttacker> aAttackers;
    CAttackerMarks::CollectCandidateHolders(this, pTileOld, aAttackers);
    // Each was a holder when picked, and stays one until a watcher forgets the object; after
    // that the object's own list is asked (it is not gone, so its holders are exactly the
    // watchers whose candidate set holds it), which spares each watcher's set.
    CGameTile* pTileNow = GetTile();
    // As long as nobody has forgotten the object, the collected holders are known to be right and
    // the lookup is spared.
    bool bForgotten = false;
    for (int i = 0; i < aAttackers.Count(); ++i)
    {
        CAttacker* pAttacker = aAttackers[i];
        const bool bHolds = !bForgotten || m_aCandidateHolders.Contains(pAttacker);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(bHolds == pAttacker->IsCandidate(this), "the holders are the sets that hold the object");
#endif
        // An object that has left the map has no tile now, so every remaining holder forgets it.
        if (bHolds && (!pTileNow || !pAttacker->IsScanningTile(pTileNow)))
        {
            pAttacker->ForgetAttackee(this, true);
            bForgotten = true;
        }
    }
}

// Sends idle units of the object's own team that watch its tile against the attacker. A defender
// must be able to engage on its own and to target the attacker, and must have no primary target
// yet.
void CAttackee::RallyIdleDefenders(CAttacker* pAttacker)
{
    CGameTile* pTile = GetTile();
    if (!pTile || !pAttacker || !g_pSimpleEvents)
        return;
    Base::TList<CAttacker> aAttackers;
    CAttackerMarks::CollectAttackers(pTile, aAttackers);
    for (int i = 0; i < aAttackers.Count(); ++i)
    {
        CAttacker* pDefender = aAttackers[i];
        if (pDefender == this || pDefender->GetGameTeam() != GetGameTeam())
            continue;
        if (!pDefender->CastToUnit() || !pDefender->IsIdleAssaultUnit() || !pDefender->CanAutoEngage() ||
            !pDefender->CanTarget(pAttacker))
            continue;
        const int nNext = pDefender->GetNextOrderType();
        if ((nNext != -1 && nNext != 13) || pDefender->GetPrimaryTargetAttackee())
            continue;
        const float fRange = pDefender->GetWeaponRangeCache();
        // Squares are compared to spare the root, and a defender with a range of 0 does not
        // qualify. The order is scheduled by ids for a tick later, so it holds no pointer to
        // either side.
        if (pDefender->GetPos().DistSquared(pAttacker->GetPos()) < fRange * fRange)
            g_pSimpleEvents->ScheduleMoveIntoAttackRange(pDefender->GetId(), pAttacker->GetId(), 1);
    }
}

void CAttackee::FillTechSummary(CMiniTechSummary& summary) const
{
    const MO_TYPE type = GetType();
    // Turns a stored resistance back into a count of levels: 1.5 at a step of 0.5 gives 3. A step
    // of 0 gives 0 instead of a division by zero, and counts of 0 are left out of the summary.
    auto put = [&](int nFlag, int iEntry, float fStep)
    {
        const float f = fStep != 0.0f ? GetResistance(iEntry) / fStep : 0.0f;
        if (f > 0.0f)
            summary.SetResearchFlagCount(GAME_TECH(nFlag), f);
    };
    // Entries: 0..2 aura and 3..5 upgrade levels of piercing, concussive, flame.
    if (type != MO_PROTEC_UPGRADE)
    {
        put(37, 0, g_balance.m_afProtecResistStep[0]);
        put(39, 2, g_balance.m_afProtecResistStep[2]);
        put(41, 1, g_balance.m_afProtecResistStep[1]);
    }
    if (type != MO_ADVANCED_MATERIALS_LAB)
    {
        // The same pairs of tech and entry as in SetResistanceUpgrade; a change there has to be
        // made here too.
        put(36, 3, g_balance.m_afAdvMatResistStep[0]);
        put(38, 5, g_balance.m_afAdvMatResistStep[2]);
        put(40, 4, g_balance.m_afAdvMatResistStep[1]);
    }
}

void CAttackee::ApplyTechChange(const STechChange& change)
{
    SetResistanceUpgrade(int(change.tech), change.fNewLevel);
}

bool CAttackee::ShowDangerGrid(int nKey) const
{
    if (nKey != 72)
        return false;
    CTeam* pTeam = CTeam::LookUpTeam(GetGameTeam() ? GetGameTeam()->GetId() : -1);
    const STilePos tpos = GetTilePos();
    // Labels tiles in steps of 4 up to 12 away, 7 by 7 without the centre, which makes 48. Near
    // the border the positions are clamped onto the map, so several labels can fall on one tile.
    for (int dy = -12; dy <= 12; dy += 4)
        for (int dx = -12; dx <= 12; dx += 4)
        {
            if (dx == 0 && dy == 0)
                continue;
            STilePos t(std::clamp(tpos.x + dx, 0, g_nMapTileWidth - 1), std::clamp(tpos.y + dy, 0, g_nMapTileHeight - 1));
            const float f = pTeam && t.IsOnMap() ? pTeam->GetDangerScore(t) : 0.0f;
            Text(t.ToPos(), Base::CString(32, u"%f", double(f)), 100);
        }
    return true;
}

void CAttackee::Save(Base::COutStream& out)
{
    CMisEntity::Save(out);
    // Stored in tenths and rounded up, so an object barely alive does not come back dead: 0.01 is
    // written as 1 and read as 0.1, and 12.34 comes back as 12.4.
    out.PutCompressedInt(uint32_t(std::ceil(m_fHitPoints * 10.0f)));
}

void CAttackee::Load(Base::CInStream& in)
{
    CMisEntity::Load(in);
    // A record cut short reads 0 and marks the stream, which fails the object's frame.
    const uint32_t n = uint32_t(in.GetCompressedInt());
    if (!in.HasError())
        m_fHitPoints = float(n) / 10.0f;
}

// True for targets of an enemy team and also for the attacker's own primary target, whatever its
// team. SetTile repeats this rule with cached answers and checks itself against it in debug
// builds, so the two have to change together.
bool CAttackee::IsInScanRangeOf(const CAttacker* pAttacker) const
{
    if (!m_bTargetable)
        return false;
    const IGameTeam* pTeam = pAttacker->GetGameTeam();
    const IGameTeam* pOwn = GetGameTeam();
    return (pTeam && pOwn && pTeam->IsEnemy(pOwn)) || pAttacker->GetPrimaryTargetAttackee() == this;
}

bool CAttackee::IsHostileTo(const IGameTeam* pTeam) const
{
    const IGameTeam* pOwn = GetGameTeam();
    return m_bTargetable && pTeam && pOwn && pTeam->IsEnemy(pOwn);
}

bool CAttackee::IsEnemyOfTeam(const IGameTeam* pTeam) const
{
    const IGameTeam* pOwn = GetGameTeam();
    if (!m_bTargetable || !pTeam || !pOwn)
        return false;
    // Wider than IsHostileTo: if either side is neutral the object counts as an enemy here.
    return pTeam->IsNeutral() || pOwn->IsNeutral() || pTeam->IsEnemy(pOwn);
}

namespace
{

// A remembered attackee traces its hit points as "%f" writes them, and most hold one of a few
// values (their kind's full health): the last line written in each slot is kept with the value
// and the destroyed flag it was written of, and the same ones copy it without writing it again.
class CHitPointLines
{
public:
    // fHitPoints above 0: its sign bit is free to carry the flag.
    static void Append(Base::CTextBuffer& text, float fHitPoints, bool bDestroyed)
    {
        const uint32_t nBits = std::bit_cast<uint32_t>(fHitPoints);
        const uint32_t nKey = nBits | (uint32_t(bDestroyed) << 31);
        // The multiplication spreads the bits of the value and the shift keeps the top six, an
        // index from 0 to 63. The destroyed flag is not part of the index, so both forms of a
        // value share a slot and are told apart by the key.
        s_aLines[(nBits * 2654435761u) >> (32 - c_nSlotBits)].Append(text, nKey,
                                                                     [fHitPoints, bDestroyed](Base::CTextBuffer& out)
                                                                     { Write(out, fHitPoints, bDestroyed); });
    }

private:
    static constexpr int c_nSlotBits = 6;
    // "HP=", up to nineteen characters of the number, "    0" and the newline; a longer line is
    // written anew each time.
    static constexpr int c_cchLineMax = 28;

    static void Write(Base::CTextBuffer& text, float fHitPoints, bool bDestroyed)
    {
        text.AppendLiteral(u"HP=");
        text.AppendFixed(double(fHitPoints));
        text.AppendLiteral(u"    ");
        text.AppendDecimal(int(bDestroyed));
        text.AppendLiteral(u"\n");
    }

    // Kept by the value's bits and the flag, a slot to a cache line.
    using TLine = Base::TKeptText<uint32_t, c_cchLineMax>;
    static_assert(sizeof(TLine) == 64, "a slot fills a cache line");
    alignas(64) static TLine s_aLines[1 << c_nSlotBits];
};

alignas(64) CHitPointLines::TLine CHitPointLines::s_aLines[1 << c_nSlotBits];

// The hit-point line as a part of a traced line.
struct SHitPointLinePart
{
    float fHitPoints;
    bool bDestroyed;
    void AppendDescription(Base::CTextBuffer& text) const { CHitPointLines::Append(text, fHitPoints, bDestroyed); }
};

} // namespace

CLastSeenObj* CAttackee::CreateLastSeenObj(CGameTile* pTile) const
{
    CLastSeenObj* pRecord = CMapObj::CreateLastSeenObj(pTile);
    // Only a living object remembered on the tile it stands on goes further; otherwise the plain
    // record is enough.
    if (!pRecord || pTile != GetTile() || !(m_fHitPoints > 0.0f))
        return pRecord;
    BASE_TRACE_PARTS(c_nChannel, 3, SHitPointLinePart{m_fHitPoints, IsDestroyed()});
    // Attackers that no longer see the tile keep firing at the record through a grayed target.
    // Most remembered objects have none: those copy no list.
    if (m_aPrimaryAttackers.IsEmpty())
        return pRecord;
    // Swapping the target takes the attacker off the member list, so a copy is walked. Each
    // attacker that is swapped gets a grayed target of its own.
    Base::TList<CAttacker> aAttackers(m_aPrimaryAttackers);
    for (int i = 0; i < aAttackers.Count(); ++i)
    {
        CAttacker* pAttacker = aAttackers[i];
        if (pTile->GetVizCount(pAttacker->GetGameTeam()) <= 1)
            pAttacker->SwapPrimaryTarget(CGrayedTarget::Create(pRecord, pAttacker, 0));
    }
    return pRecord;
}

// Returns false when the record cannot wait and the caller has to have it made now. Otherwise the
// base class holds it and the same hit-point line is traced as in CreateLastSeenObj.
bool CAttackee::HoldLastSeenObj(CGameTile* pTile, Base::TLinkedList<CLastSeenObj>& list, SRecordsBit bit,
                                int nBatch) const
{
    const bool bRemembersHitPoints = pTile == GetTile() && m_fHitPoints > 0.0f;
    // Attackers may be sent to fire at the record: it is made now.
    if (bRemembersHitPoints && !m_aPrimaryAttackers.IsEmpty())
        return false;
    CMapObj::HoldLastSeenObj(pTile, list, bit, nBatch);
    if (bRemembersHitPoints)
        BASE_TRACE_PARTS(c_nChannel, 3, SHitPointLinePart{m_fHitPoints, IsDestroyed()});
    return true;
}

// ---- statics ----

void CAttackee::RecordAttack(int idObj, int tick)
{
    // Fills the ring on first use, or again if its size is not the expected one.
    if (s_aRecentAttacks.Count() != c_cRecentAttacks)
    {
        s_aRecentAttacks.RemoveAll();
        s_aRecentAttacks.AddMultiple(c_cRecentAttacks, SRecentAttack());
    }
    // From the starting value of -1 the first entry lands at index 0. After the last index it
    // wraps round and overwrites the oldest entry.
    s_iRecentAttack = (s_iRecentAttack + 1) % c_cRecentAttacks;
    s_aRecentAttacks[s_iRecentAttack] = SRecentAttack{idObj, tick};
}

// Prepares the shared state for a new game. It does not empty the burn and kill lists but expects
// them empty, so CleanUpStatics has to have run after an earlier game.
void CAttackee::ResetStatics()
{
    s_aRecentAttacks.RemoveAll();
    s_aRecentAttacks.AddMultiple(c_cRecentAttacks, SRecentAttack());
    s_iRecentAttack = -1;
    s_bBurnPassRunning = false;
    BASE_ASSERT_TEXT(s_aBurnList.IsEmpty(), "s_aBurnList.IsEmpty()");
    BASE_ASSERT_TEXT(s_aAttackeesKilled.IsEmpty(), "s_aAttackeesKilled.IsEmpty()");
}

void CAttackee::CleanUpStatics()
{
    s_aBurnList.RemoveAll();
    s_aPoisonList.RemoveAll();
    // Destroys the objects still queued and releases the references the queue holds on them.
    ProcessKilled();
}

} // namespace Game
