/*
 * Collects who damaged and who helped one object, and works out what its loss is worth and how a
 * credit is split. Damagers are keyed by map object id and helpers by their statistics record, and
 * repeated amounts add up in one entry. The split uses a fixed part for the record itself, so its
 * own share and the helpers' shares are fractions of the same divisor.
 */
#include "Game/Players/CreditRecord.h"

#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{
// The tick from which an object counts its plain worth; before it the worth is weighted by how
// early in the game the object died.
constexpr int c_tickFullWorth = 120000;
} // namespace

CScoreCreditsUser::CScoreCreditsUser(IGamePlayer* pPlayer, int idMapObj, int kind, float fWorth)
    : m_kind(kind), m_idMapObj(idMapObj), m_fWorth(fWorth), m_pPlayer(pPlayer),
      m_pStats(pPlayer ? pPlayer->GetPlayerStats() : nullptr), m_aDamagers(0, nullptr, 0.75f)
{
    BASE_ASSERT_TEXT(idMapObj != 0 && idMapObj != -1, "INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id");
}

void CScoreCreditsUser::AddDamager(CScoreCreditsUser* pDamager, float fAmount)
{
    if (fAmount == 0.0f || !pDamager)
        return;
    // A second hit by the same object raises its entry; only the first one stores a counted
    // reference to the damager's record.
    if (SDamagerRecord* p = m_aDamagers.Find(pDamager->GetMapObjId()))
    {
        p->fAmount += fAmount;
        return;
    }
    SDamagerRecord record;
    record.fAmount = fAmount;
    record.rDamager = pDamager;
    m_aDamagers.Add(record, pDamager->GetMapObjId());
}

void CScoreCreditsUser::AddHelper(IPlayerStats* pHelper, float fAmount)
{
    if (fAmount == 0.0f)
        return;
    for (int i = 0; i < m_aHelpers.Count(); ++i)
        if (m_aHelpers[i].pHelper == pHelper)
        {
            m_aHelpers[i].fAmount += fAmount;
            return;
        }
    m_aHelpers.Add(SHelperRecord{fAmount, pHelper});
}

float CScoreCreditsUser::GetHelperTotal() const
{
    float f = 0.0f;
    for (int i = 0; i < m_aHelpers.Count(); ++i)
        f += m_aHelpers[i].fAmount;
    return f;
}

float CScoreCreditsUser::GetDamagerTotal() const
{
    float f = 0.0f;
    // The iterator wants a map it could change, hence the cast; the loop only reads.
    for (TDamagers::Itr it(const_cast<TDamagers&>(m_aDamagers)); SDamagerRecord* p = it.Current(); it.Next())
        f += p->fAmount;
    return f;
}

float CScoreCreditsUser::GetCurrentValue(bool bNow) const
{
    if (!bNow)
        return m_fWorth;
    if (m_pPlayer && m_pPlayer->IsEliminated())
        return m_fWorth / 10.0f;
    int tick = ITimeLine::s_ticksNow;
    if (tick < c_tickFullWorth)
    {
        // The factor falls with time: a worth of 50 counts 250 at tick 0, 187.5 at tick 30000 and
        // 50 at tick 96000.
        float fBracket = float(1.0 - double(tick) / double(c_tickFullWorth));
        return m_fWorth * 5.0f * fBracket;
    }
    return m_fWorth;
}

float CScoreCreditsUser::GetHelperDivisor() const
{
    return GetHelperTotal() + g_balance.fFixedPlayer;
}

float CScoreCreditsUser::GetOwnShare() const
{
    float m = GetHelperDivisor();
    // If the fixed part were 3 and one helper had given 1, the record would keep 0.75 and the
    // helper get 0.25. A helper entry that is the record's own statistics is added back, making it
    // 1.
    float fShare = g_balance.fFixedPlayer / m;
    for (int i = 0; i < m_aHelpers.Count(); ++i)
        if (m_aHelpers[i].pHelper == m_pStats)
            fShare += m_aHelpers[i].fAmount / m;
    return fShare;
}

float CScoreCreditsUser::GetShareOf(const SHelperRecord& helper) const
{
    return helper.fAmount / GetHelperDivisor();
}

} // namespace Game
