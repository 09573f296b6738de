// The score credit record of a damageable object: who damaged it (damagers, with their share of
// the damage) and which players helped it (helpers, by healing or teching it). When the object
// dies its damagers share the kill, and each damager passes part of its share on to the players
// that had helped it (see IPlayerStats::OnObjectLost).
//
//   Base::TRef<CScoreCreditsUser> rCredit = new CScoreCreditsUser(pPlayer, idMapObj, ATTACKEE_UNIT, 50.0f);
//   rCredit->AddDamager(pAttackerCredit, damage / hitPointsMax);
//
// Records are counted: the object holds one reference, each damager entry of another record one.
#pragma once

#include "base/Hash.h"
#include "base/Smart.h"
#include "base/Stack.h"

namespace Game
{

class IGamePlayer;
class IPlayerStats;

// The kinds a credit record counts in: -1 is never counted (neutral objects, non-attackees).
enum ATTACKEE_KIND : int
{
    ATTACKEE_NONE = -1,
    ATTACKEE_UNIT = 0,
    ATTACKEE_BUILDING = 1,
    ATTACKEE_KIND_COUNT = 2,
};

class CScoreCreditsUser : public Base::CRefCounted
{
public:
    struct SHelperRecord
    {
        float fAmount = 0.0f;
        IPlayerStats* pHelper = nullptr;
    };
    struct SDamagerRecord
    {
        float fAmount = 0.0f;
        Base::TRef<CScoreCreditsUser> rDamager;
    };
    using TDamagers = Base::THashMap<SDamagerRecord, int>;

    CScoreCreditsUser(IGamePlayer* pPlayer, int idMapObj, int kind, float fWorth);

    void AddDamager(CScoreCreditsUser* pDamager, float fAmount);
    // The damager references go; the object is gone and can no longer be credited as killed.
    void ReleaseDamagers() { m_aDamagers.RemoveAll(); }
    void AddHelper(IPlayerStats* pHelper, float fAmount);
    float GetHelperTotal() const;
    float GetDamagerTotal() const;
    // Without the flag the worth; with it the worth as it counts now (see the .cpp).
    float GetCurrentValue(bool bNow) const;

    // This record's own part of a credit: K / (helpers + K) plus the parts of helpers that are
    // the record's own statistics. K is the balance's helper-share constant.
    float GetOwnShare() const;
    // A helper's part of a credit.
    float GetShareOf(const SHelperRecord& helper) const;

    int GetKind() const { return m_kind; }
    int GetMapObjId() const { return m_idMapObj; }
    IGamePlayer* GetPlayer() const { return m_pPlayer; }
    IPlayerStats* GetStats() const { return m_pStats; }
    const Base::TStack<SHelperRecord>& GetHelpers() const { return m_aHelpers; }
    TDamagers& GetDamagers() { return m_aDamagers; }
    void SetWorth(float fWorth) { m_fWorth = fWorth; }

private:
    float GetHelperDivisor() const;

    int m_kind;
    int m_idMapObj;
    float m_fWorth;
    IGamePlayer* m_pPlayer;
    IPlayerStats* m_pStats;
    Base::TStack<SHelperRecord> m_aHelpers;
    TDamagers m_aDamagers;
};

} // namespace Game
