/*
 * Keeps a player's score record: objects created, lost, killed and healed, resources moved, power
 * used and technology uses. Records are made by Create, which registers them under the player's id
 * for lookup, and end through Delete. Game events reach a record through its mutators, and one
 * event may change several records: a lost object is booked on its owner's record, which then
 * walks the victim's damagers and pays their records, and those in turn pay assist score to
 * helpers. The queries turn the raw sums into scores, and bad kinds, types or modes read as zero.
 * Save and Load must handle the same fields in the same order.
 */
#include "Game/Players/PlayerStats.h"

#include <algorithm>

#include "Game/Economy/AssetNetwork.h"
#include "Game/Game.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "GameBase/Balance.h"
#include "GameBase/TechSource.h"
#include "base/Hash.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
// Save writes this first and Load refuses a stream that starts with anything else.
constexpr char c_chSaveTag = 'u';
// Research techs are below this number, building techs from it on.
constexpr int c_techFirstBuilding = 57;

// Player id -> record; a lookup finds the record registered last.
Base::THashMap<CPlayerStats*, int>& Registry()
{
    // A function-local static is built on the first call, so code that runs during static
    // initialisation can already use it.
    static Base::THashMap<CPlayerStats*, int> s_map(0, nullptr, 0.75f);
    return s_map;
}

void AddToPair(CPlayerStats::SAttackeeStat& pair, float fCount, float fValue)
{
    pair.fCount += fCount;
    pair.fValue += fValue;
}

// The cast has no runtime check, but a null pointer stays null, so callers can test the result.
CPlayerStats* AsStats(IPlayerStats* p)
{
    // CPlayerStats is the one implementation of the interface.
    return static_cast<CPlayerStats*>(p);
}

} // namespace

IGamePlayerStats* IGamePlayerStats::LookUpGamePlayerStats(int idPlayer)
{
    // Find gives a pointer to the stored record pointer, hence the two levels; an unknown id gives
    // null.
    CPlayerStats** pp = Registry().Find(idPlayer);
    return pp ? *pp : nullptr;
}

CPlayerStats* CPlayerStats::Create(CPlayer* pPlayer, Base::CInStream* pIn)
{
    CPlayerStats* pStats = new CPlayerStats(pPlayer, pIn);
    // Registration has to follow construction, because the key m_idPlayer is set only by the
    // constructor, either from the player or by Load.
    Registry().Add(pStats, pStats->m_idPlayer);
    return pStats;
}

void CPlayerStats::ClearRegistry()
{
    Registry().RemoveAll();
}

// A new record takes its identity from the player and so needs one; a record read from a stream
// takes it from the stream, and the player may be null. The team set here is the starting value
// that Load may replace.
CPlayerStats::CPlayerStats(CPlayer* pPlayer, Base::CInStream* pIn)
    : m_pTeam(pPlayer ? pPlayer->GetCTeam() : nullptr), m_pPlayer(pPlayer),
      m_fRating(pPlayer ? pPlayer->GetRating() : 0.0f)
{
    if (pIn)
        Load(*pIn);
    else
    {
        BASE_ASSERT_TEXT(m_pPlayer, "m_pPlayer");
        if (m_pPlayer)
        {
            m_strName = m_pPlayer->GetName();
            m_race = m_pPlayer->GetRace();
            m_idPlayer = m_pPlayer->GetId();
            m_idTeam = m_pTeam ? m_pTeam->GetId() : 0;
        }
    }
    BASE_ASSERT_TEXT(m_pTeam, "m_pTeam");
    // Done last, so the player is handed a record that is already filled.
    if (m_pPlayer)
        m_pPlayer->SetPlayerStats(this);
}

void CPlayerStats::Delete()
{
    // Removes this record's own pair, not just the id, so another record under the same id stays
    // findable. m_idPlayer must still be the value used in Create, and nothing may touch the
    // object after the delete.
    Registry().RemovePair(this, m_idPlayer);
    delete this;
}

// ---- saved form ----

void CPlayerStats::Save(Base::COutStream& out) const
{
    out.PutUChar(uint8_t(c_chSaveTag));
    out.PutUTF8String(m_strName);
    out.PutByte(m_race);
    out.PutShort(m_idPlayer);
    out.PutByte(m_idTeam);
    for (int kind = 0; kind < ATTACKEE_KIND_COUNT; ++kind)
        for (int i = 0; i < STAT_COUNT; ++i)
        {
            out.PutFloat(m_aAttackeeStat[kind][i].fCount);
            out.PutFloat(m_aAttackeeStat[kind][i].fValue);
        }
    // The resource arrays are indexed by RES_TYPE, the power and technology arrays by mode; each
    // is written as three ints, 21 in total. Load lists the arrays in this same order.
    for (const int* pa :
         {m_aResourceGatheredStats, m_aResourceSpentStats, m_aResourceGivenStats, m_aResourceReceivedStats,
          m_aPowerStats, m_aBuildingTechStats, m_aResearchTechStats})
        for (int i = 0; i < 3; ++i)
            out.PutInt(pa[i]);
    out.PutFloat(m_fAssistScore);
    out.PutFloat(m_fAssistCreditGiven);
    out.PutFloat(m_fReserved);
    out.PutInt(m_cSamples);
}

void CPlayerStats::Load(Base::CInStream& in)
{
    // Checked before any field is read. An exception leaving the constructor also means that
    // Create never registers the record.
    if (in.GetUChar() != uint8_t(c_chSaveTag))
        BASE_THROW(c_nChannel, Base::CError(u"failed to load PS117"));
    m_strName = in.GetUTF8String();
    m_race = in.GetByte();
    m_idPlayer = in.GetShort();
    m_idTeam = in.GetByte();
    // A record names its team by id; an unknown id keeps the loading player's team.
    if (CTeam* pTeam = CTeam::LookUpTeam(m_idTeam))
        m_pTeam = pTeam;
    else
        BASE_ASSERT_TEXT(0, "m_pTeam");
    for (int kind = 0; kind < ATTACKEE_KIND_COUNT; ++kind)
        for (int i = 0; i < STAT_COUNT; ++i)
        {
            m_aAttackeeStat[kind][i].fCount = in.GetFloat();
            m_aAttackeeStat[kind][i].fValue = in.GetFloat();
        }
    for (int* pa : {m_aResourceGatheredStats, m_aResourceSpentStats, m_aResourceGivenStats,
                    m_aResourceReceivedStats, m_aPowerStats, m_aBuildingTechStats, m_aResearchTechStats})
        for (int i = 0; i < 3; ++i)
            pa[i] = in.GetInt();
    m_fAssistScore = in.GetFloat();
    m_fAssistCreditGiven = in.GetFloat();
    m_fReserved = in.GetFloat();
    m_cSamples = in.GetInt();
}

// ---- queries ----

IGamePlayer* CPlayerStats::GetPlayer() const
{
    return m_pPlayer;
}
IGameTeam* CPlayerStats::GetTeam() const
{
    return m_pTeam;
}

CPlayerStats::SAttackeeStat* CPlayerStats::StatOf(int kind, STAT stat)
{
    // Only the kind is checked, as it comes from outside; the stat must be a valid STAT. Callers
    // have to handle the null.
    if (kind < 0 || kind >= ATTACKEE_KIND_COUNT)
    {
        BASE_ASSERT_TEXT(0, "ast >= 0 && ast < SizeOfArray(m_aAttackeeStat)");
        return nullptr;
    }
    return &m_aAttackeeStat[kind][stat];
}

const CPlayerStats::SAttackeeStat* CPlayerStats::StatOf(int kind, STAT stat) const
{
    // Casting const away is harmless here because the other overload only computes an address.
    return const_cast<CPlayerStats*>(this)->StatOf(kind, stat);
}

// Null counts as zero, which is how the getters below answer for a kind out of range.
float CPlayerStats::CountOrValue(const SAttackeeStat* p, bool bValue)
{
    return p ? (bValue ? p->fValue : p->fCount) : 0.0f;
}

bool CPlayerStats::IsValidResType(RES_TYPE type)
{
    // Both bounds are exclusive: RES_UNKNOWN and RES_TOTAL themselves are refused.
    bool bValid = type < RES_TOTAL && type > RES_UNKNOWN;
    BASE_ASSERT_TEXT(bValid, "restype < RES_TOTAL && restype > RES_UNKNOWN");
    return bValid;
}

bool CPlayerStats::IsValidMode(int mode)
{
    bool bValid = mode >= 0 && mode < IM_TOTAL;
    BASE_ASSERT_TEXT(bValid, "mode >= 0 && mode < IM_TOTAL");
    return bValid;
}

float CPlayerStats::GetKills(int kind, bool bOwnTeam, bool bValue) const
{
    return CountOrValue(StatOf(kind, bOwnTeam ? STAT_KILLS_OWN_TEAM : STAT_KILLS_OTHER_TEAMS), bValue);
}

float CPlayerStats::GetLosses(int kind, bool bToAlly, bool bValue) const
{
    return CountOrValue(StatOf(kind, bToAlly ? STAT_LOSSES_TO_ALLY : STAT_LOSSES), bValue);
}

float CPlayerStats::GetCreated(int kind, bool bValue) const
{
    return CountOrValue(StatOf(kind, STAT_CREATED), bValue);
}
float CPlayerStats::GetHealed(int kind, bool bValue) const
{
    return CountOrValue(StatOf(kind, STAT_HEALED), bValue);
}

// Sums values, not counts, and ignores losses. With a penalty factor of 0.5, kills worth 200 on
// other teams and 40 on the own team give 200 - 0.5 * 40 = 180.
float CPlayerStats::GetCombatScore() const
{
    float f = 0.0f;
    for (int kind = 0; kind < ATTACKEE_KIND_COUNT; ++kind)
        f += m_aAttackeeStat[kind][STAT_KILLS_OTHER_TEAMS].fValue -
             g_balance.fFriendlyFirePenalty * m_aAttackeeStat[kind][STAT_KILLS_OWN_TEAM].fValue;
    return f;
}

float CPlayerStats::GetScore(int type) const
{
    // Type 0 is combat plus assist score. The credit given to helpers is readable as type 3 but is
    // not part of that total.
    switch (type)
    {
    case 0:
        return GetCombatScore() + m_fAssistScore;
    case 1:
        return GetCombatScore();
    case 2:
        return m_fAssistScore;
    case 3:
        return m_fAssistCreditGiven;
    default:
        return 0.0f;
    }
}

float CPlayerStats::GetGameScore(int type) const
{
    // Types 6 and 7 have a meaning only in capture the flag, 8 and 9 only in football. In another
    // game type they fall through to GetScore, which returns 0 for them.
    int nGameType = CGame::GameSettings()->core.nGameType;
    if (nGameType == SGameSettings::GT_CAPTURE_THE_FLAG && (type == 6 || type == 7))
        return float(type == 6 ? m_cFlagsCaptured : m_cFlagsLost);
    if (nGameType == SGameSettings::GT_FOOTBALL && (type == 8 || type == 9))
        return float(type == 8 ? m_cGoalsScored : m_cGoalsConceded);
    return GetScore(type);
}

namespace
{
float Weighted(RES_TYPE type, int n, bool bWeighted)
{
    if (!bWeighted)
        return float(n);
    // Brings the resources to a common scale: 40 people count 40 * 7.5 / 20 = 15, 40 gas count 4,
    // and 40 of the remaining type count 2.
    float fWeight = type == RES_PEOPLE ? 7.5f : (type == RES_GAS ? 2.0f : 1.0f);
    return float(n) * fWeight / 20.0f;
}
} // namespace

float CPlayerStats::GetGathered(RES_TYPE type, bool bWeighted) const
{
    return IsValidResType(type) ? Weighted(type, m_aResourceGatheredStats[type], bWeighted) : 0.0f;
}

float CPlayerStats::GetResourceFlow(RES_TYPE type, int kind, bool bWeighted) const
{
    if (!IsValidResType(type))
        return 0.0f;
    // The kind picks the direction: 0 spent, 1 received, 2 given.
    switch (kind)
    {
    case 0:
        return Weighted(type, m_aResourceSpentStats[type], bWeighted);
    case 1:
        return Weighted(type, m_aResourceReceivedStats[type], bWeighted);
    case 2:
        return Weighted(type, m_aResourceGivenStats[type], bWeighted);
    default:
        return 0.0f;
    }
}

float CPlayerStats::GetResearchTechUses(int mode) const
{
    return IsValidMode(mode) ? float(m_aResearchTechStats[mode]) : 0.0f;
}
float CPlayerStats::GetBuildingTechUses(int mode) const
{
    return IsValidMode(mode) ? float(m_aBuildingTechStats[mode]) : 0.0f;
}
float CPlayerStats::GetPowerUse(int mode) const
{
    // The stored sum is scaled down by 100 for the reader, so 250 reads as 2.5. It is a running
    // sum, not an average per sample.
    return IsValidMode(mode) ? float(m_aPowerStats[mode]) / 100.0f : 0.0f;
}

// ---- mutators ----

void CPlayerStats::AddGathered(RES_TYPE type, int n)
{
    if (IsValidResType(type))
        m_aResourceGatheredStats[type] += n;
}

void CPlayerStats::AddSpent(RES_TYPE type, int n)
{
    if (IsValidResType(type))
        m_aResourceSpentStats[type] += n;
}

void CPlayerStats::RemoveSpent(RES_TYPE type, int n)
{
    if (!IsValidResType(type))
        return;
    // Takes back an amount booked earlier with AddSpent; the assert afterwards catches taking back
    // more than was spent.
    m_aResourceSpentStats[type] -= n;
    BASE_ASSERT_TEXT(m_aResourceSpentStats[type] >= 0, "m_aResourceSpentStats[restype] >= 0");
}

void CPlayerStats::AddGiven(RES_TYPE type, int n)
{
    if (IsValidResType(type))
        m_aResourceGivenStats[type] += n;
}

void CPlayerStats::AddReceived(RES_TYPE type, int n)
{
    if (IsValidResType(type))
        m_aResourceReceivedStats[type] += n;
}

void CPlayerStats::Sample(int)
{
    // Counted even when nothing is added, so power is taken at samples 2, 4, 6 and so on. The
    // counter is saved, which keeps this rhythm across a load.
    ++m_cSamples;
    // Power is summed over the player's asset networks on every second sample; a player
    // without networks adds nothing.
    if (m_cSamples % 2 != 0 || !m_pPlayer)
        return;
    const Base::TList<CAssetNetwork>& aNetworks = m_pPlayer->GetAssetNetworks();
    for (int i = 0; i < aNetworks.Count(); ++i)
    {
        const IPlayerAssetNetwork* pNetwork = aNetworks[i];
        // Own use is capped by both supply and demand: with a maximum of 100, a request of 60 adds
        // 60 and a request of 150 adds 100.
        m_aPowerStats[IM_OWN] += std::min(pNetwork->GetPowerMax(), pNetwork->GetPowerRequested());
        m_aPowerStats[IM_RECEIVED] += pNetwork->GetPowerLeeched();
        m_aPowerStats[IM_GIVEN] += pNetwork->GetPowerShared();
    }
}

void CPlayerStats::OnObjectCreated(CScoreCreditsUser* pRecord)
{
    if (!pRecord || pRecord->GetKind() == ATTACKEE_NONE)
        return;
    if (SAttackeeStat* p = StatOf(pRecord->GetKind(), STAT_CREATED))
        AddToPair(*p, 1.0f, pRecord->GetCurrentValue(true));
}

// Runs on the record of the player who lost the object. pKiller only decides whether the loss
// counts as one to an ally; the kill credit comes from the victim's damager list, so several
// players can share one kill.
void CPlayerStats::OnObjectLost(CScoreCreditsUser* pVictim, IGamePlayer* pKiller)
{
    if (!pVictim || pVictim->GetKind() == ATTACKEE_NONE)
        return;
    const int kind = pVictim->GetKind();
    SAttackeeStat* pLosses = StatOf(kind, STAT_LOSSES);
    // Past this check the kind is known to be in range, which the unchecked StatOf result and the
    // direct array index below rely on.
    if (!pLosses)
        return;
    const float fValue = pVictim->GetCurrentValue(true);
    // A loss to an ally is booked here and again under the general losses, so the ally figure is a
    // part of the total and must not be added to it.
    if (pKiller && m_pTeam && m_pTeam->IsAlly(pKiller->GetTeam()))
        AddToPair(*StatOf(kind, STAT_LOSSES_TO_ALLY), 1.0f, fValue);
    AddToPair(*pLosses, 1.0f, fValue);

    const float fTotal = pVictim->GetDamagerTotal();
    CScoreCreditsUser::TDamagers& aDamagers = pVictim->GetDamagers();
    for (CScoreCreditsUser::TDamagers::Itr it(aDamagers); CScoreCreditsUser::SDamagerRecord* p = it.Current();
         it.Next())
    {
        CScoreCreditsUser* pDamager = p->rDamager.Get();
        CPlayerStats* pKillerStats = pDamager ? AsStats(pDamager->GetStats()) : nullptr;
        if (!pKillerStats)
            continue;
        // The damager's part of the total damage: 30 out of 120 gives 0.25, and so a quarter of a
        // kill.
        const float x = p->fAmount / fTotal;
        const bool bFriendly = pKillerStats->m_pTeam == m_pTeam;
        SAttackeeStat& pair =
            pKillerStats->m_aAttackeeStat[kind][bFriendly ? STAT_KILLS_OWN_TEAM : STAT_KILLS_OTHER_TEAMS];
        // Called on the damager's record, so inside CreditKill "this" is the killer's side and not
        // the victim's.
        pKillerStats->CreditKill(pair, pDamager, pVictim, x, bFriendly);
    }
}

// Splits one damager's part x of the kill between its owner and its helpers. With a victim worth
// 200, x = 0.5, a helper share of 0.2 and an own share of 0.8, the helper gets 0.2 * 200 * 0.5 =
// 20 assist score, and the pair gains a count of 0.4 and a value of 80.
void CPlayerStats::CreditKill(SAttackeeStat& pair, CScoreCreditsUser* pDamager, CScoreCreditsUser* pVictim,
                              float x, bool bFriendly)
{
    const float v = pVictim->GetCurrentValue(true);
    float fOwnShare = 1.0f;
    if (pDamager && !pDamager->GetHelpers().IsEmpty())
    {
        const Base::TStack<CScoreCreditsUser::SHelperRecord>& aHelpers = pDamager->GetHelpers();
        for (int i = 0; i < aHelpers.Count(); ++i)
        {
            // A player earns no assist score from its own kill, and an entry without a record has
            // nobody to pay.
            if (aHelpers[i].pHelper == this || !aHelpers[i].pHelper)
                continue;
            float t = pDamager->GetShareOf(aHelpers[i]) * v * x;
            // Helping to kill a team mate costs score. The sign is turned only for assists: the
            // pair below keeps a positive value, because GetCombatScore subtracts the penalty
            // itself.
            if (bFriendly)
                t = -g_balance.fFriendlyFirePenalty * t;
            aHelpers[i].pHelper->AddAssistScore(t);
            m_fAssistCreditGiven += t;
        }
        fOwnShare = pDamager->GetOwnShare();
    }
    AddToPair(pair, fOwnShare * x, fOwnShare * v * x);
}

void CPlayerStats::OnObjectHealed(CScoreCreditsUser* pHealer, CScoreCreditsUser* pHealed, float fAmount,
                                  float fMaximum)
{
    // Written as a negated comparison so that a NaN maximum is refused along with zero and
    // negative ones, before the division below.
    if (!pHealed || pHealed->GetKind() == ATTACKEE_NONE || !(fMaximum > 0.0f))
        return;
    SAttackeeStat* pHeals = StatOf(pHealed->GetKind(), STAT_HEALED);
    if (!pHeals)
        return;
    // Heals are counted in fractions of a full one: 25 points on a maximum of 100 add 0.25 to the
    // count and a quarter of the object's value.
    const float x = fAmount / fMaximum;
    const float v = pHealed->GetCurrentValue(true);
    float fOwnShare = 1.0f;
    if (pHealer)
    {
        fOwnShare = pHealer->GetOwnShare();
        const Base::TStack<CScoreCreditsUser::SHelperRecord>& aHelpers = pHealer->GetHelpers();
        // Those who helped the healer become helpers of the healed object, scaled by the healed
        // fraction, so they can earn assist score from its later kills. The healer's own player is
        // left out.
        for (int i = 0; i < aHelpers.Count(); ++i)
            if (aHelpers[i].pHelper != pHealer->GetStats())
                pHealed->AddHelper(aHelpers[i].pHelper, x * aHelpers[i].fAmount);
    }
    AddToPair(*pHeals, fOwnShare * x, fOwnShare * v * x);
}

void CPlayerStats::OnTechUsed(CScoreCreditsUser* pRecord, GAME_TECH tech, float fUsageCredit)
{
    if (!pRecord)
        return;
    CPlayerStats* pHolder = AsStats(pRecord->GetStats());
    pRecord->AddHelper(pHolder, fUsageCredit);
    const bool bResearch = int(tech) < c_techFirstBuilding;
    int* paMine = bResearch ? m_aResearchTechStats : m_aBuildingTechStats;
    // When the user belongs to this record's player, the use counts once as own. Otherwise the
    // holder, if there is one, counts it as received and this record counts it as given.
    if (pHolder == this)
        ++paMine[IM_OWN];
    else
    {
        if (pHolder)
            ++(bResearch ? pHolder->m_aResearchTechStats : pHolder->m_aBuildingTechStats)[IM_RECEIVED];
        ++paMine[IM_GIVEN];
    }
}

// Stand-in: the rules data give each research tech a usage credit of 15, 20, 35, 10 or 0 without
// saying which tech has which; every tech credits 0 until they do, so a use is counted and
// shares no score.
float TechUsageCredit(GAME_TECH tech)
{
    (void)tech;
    return 0.0f;
}

// Uses are recorded only for mission entities that have a credit record with player statistics
// behind it; other users are passed over silently.
void RecordTechUse(CGameTechUser& user, const STechChange& change)
{
    const auto* pEntity = dynamic_cast<const CMisEntity*>(&user);
    CScoreCreditsUser* pRecord = pEntity ? pEntity->GetCreditRecord() : nullptr;
    IPlayerStats* pStats = pRecord ? pRecord->GetStats() : nullptr;
    if (pStats)
        pStats->OnTechUsed(pRecord, change.tech, TechUsageCredit(change.tech));
}

} // namespace Game
