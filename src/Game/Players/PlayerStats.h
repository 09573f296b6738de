// Player statistics: what a player gathered, spent, gave and received, what it killed, lost,
// created and healed, how it used techs and power, and the capture-the-flag and football counts;
// from the kills, losses and heals it computes the player's score. A record outlives its player:
// the team keeps it until the team goes, so the end-of-game screens can still read it.
//
//   IGamePlayerStats* p = IGamePlayerStats::LookUpGamePlayerStats(idPlayer);   // newest record
//   float score = p->GetScore(0);
//
// Saved form (IPlayerStats::Save): "u", the name, race (byte), player id (16 bits), team id (byte),
// the 12 kill/loss pairs as 24 floats, 21 ints of resource, power and tech counts, three floats
// and the sample count. The game-mode counters, the rating and the user data are not saved.
#pragma once

#include "Game/Players/CreditRecord.h"
#include "Game/Economy/ResourceStore.h"
#include "GameBase/GameTech.h"
#include "base/CString.h"

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Game
{

class CGameTechUser;
class CPlayer;
class CScoreCreditsUser;
struct STechChange;
class IGamePlayer;
class IGameTeam;
class CTeam;

// Modes of the per-mode counts.
enum INFLUENCE_MODE : int
{
    IM_OWN = 0,
    IM_RECEIVED = 1, // taken from a team mate
    IM_GIVEN = 2,    // provided to a team mate
    IM_TOTAL = 3,
};

class IGamePlayerStats
{
public:
    virtual void* GetUserData() const = 0;
    virtual void SetUserData(void* p) = 0;
    virtual int GetPlayerId() const = 0;
    virtual const Base::CString& GetPlayerName() const = 0;
    virtual int GetRace() const = 0;
    virtual int GetTeamId() const = 0;
    // 0 combat + assist, 1 combat, 2 assist, 3 assist credit given, else 0.
    virtual float GetScore(int type) const = 0;
    // The game-mode counters in their game types, otherwise GetScore.
    virtual float GetGameScore(int type) const = 0;
    virtual float GetKills(int kind, bool bOwnTeam, bool bValue) const = 0;
    virtual float GetLosses(int kind, bool bToAlly, bool bValue) const = 0;
    virtual float GetCreated(int kind, bool bValue) const = 0;
    virtual float GetHealed(int kind, bool bValue) const = 0;
    virtual float GetGathered(RES_TYPE type, bool bWeighted) const = 0;
    // kind 0 spent, 1 received, 2 given.
    virtual float GetResourceFlow(RES_TYPE type, int kind, bool bWeighted) const = 0;
    virtual float GetResearchTechUses(int mode) const = 0;
    virtual float GetBuildingTechUses(int mode) const = 0;
    virtual float GetPowerUse(int mode) const = 0;
    virtual float GetReservedScore() const = 0;
    virtual int GetFlagsCaptured() const = 0;
    virtual int GetFlagsLost() const = 0;
    virtual int GetGoalsScored() const = 0;
    virtual int GetGoalsConceded() const = 0;
    virtual float GetRating() const = 0;
    virtual IGamePlayer* GetPlayer() const = 0;
    virtual IGameTeam* GetTeam() const = 0;

    // The newest record registered under the player id, or null.
    static IGamePlayerStats* LookUpGamePlayerStats(int idPlayer);

protected:
    ~IGamePlayerStats() = default;
};

class IPlayerStats : public IGamePlayerStats
{
public:
    // Unregisters and frees the record.
    virtual void Delete() = 0;
    virtual void Save(Base::COutStream& out) const = 0;
    virtual void ForgetPlayer() = 0;
    // Every 500 ticks; power is summed on every second sample.
    virtual void Sample(int ticksInterval) = 0;
    virtual void OnObjectLost(CScoreCreditsUser* pVictim, IGamePlayer* pKiller) = 0;
    virtual void OnObjectCreated(CScoreCreditsUser* pRecord) = 0;
    virtual void OnObjectHealed(CScoreCreditsUser* pHealer, CScoreCreditsUser* pHealed, float fAmount,
                                float fMaximum) = 0;
    virtual void AddGathered(RES_TYPE type, int n) = 0;
    virtual void AddSpent(RES_TYPE type, int n) = 0;
    virtual void RemoveSpent(RES_TYPE type, int n) = 0;
    virtual void AddGiven(RES_TYPE type, int n) = 0;
    virtual void AddReceived(RES_TYPE type, int n) = 0;
    virtual void AddAssistScore(float f) = 0;
    virtual void AddFlagCaptured() = 0;
    virtual void AddFlagLost() = 0;
    // A tech of the record's holder was used; fUsageCredit is the tech's usage credit.
    virtual void OnTechUsed(CScoreCreditsUser* pRecord, GAME_TECH tech, float fUsageCredit) = 0;
    virtual void AddGoalScored() = 0;
    virtual void AddGoalConceded() = 0;
    // A counter set (the chambers' pools: 1 people, 2 gas, to the new pool): the record keeps
    // no such counter and does nothing.
    virtual void ReservedOperation(int nCounter, int nValue) = 0;

protected:
    ~IPlayerStats() = default;
};

class CPlayerStats final : public IPlayerStats
{
public:
    struct SAttackeeStat
    {
        float fCount = 0.0f;
        float fValue = 0.0f;
    };
    // The six pairs of one attackee kind, in saved order.
    enum STAT : int
    {
        STAT_KILLS_OTHER_TEAMS = 0,
        STAT_KILLS_OWN_TEAM = 1,
        STAT_LOSSES = 2,
        STAT_LOSSES_TO_ALLY = 3,
        STAT_CREATED = 4,
        STAT_HEALED = 5,
        STAT_COUNT = 6,
    };

    // A new record for the player (no stream), or one read from a stream; registered under its
    // player id. A stream that does not start with "u" throws "failed to load PS117".
    static CPlayerStats* Create(CPlayer* pPlayer, Base::CInStream* pIn);
    // Empties the registry (end of a game).
    static void ClearRegistry();

    void* GetUserData() const override { return m_pUserData; }
    void SetUserData(void* p) override { m_pUserData = p; }
    int GetPlayerId() const override { return m_idPlayer; }
    const Base::CString& GetPlayerName() const override { return m_strName; }
    int GetRace() const override { return m_race; }
    int GetTeamId() const override { return m_idTeam; }
    float GetScore(int type) const override;
    float GetGameScore(int type) const override;
    float GetKills(int kind, bool bOwnTeam, bool bValue) const override;
    float GetLosses(int kind, bool bToAlly, bool bValue) const override;
    float GetCreated(int kind, bool bValue) const override;
    float GetHealed(int kind, bool bValue) const override;
    float GetGathered(RES_TYPE type, bool bWeighted) const override;
    float GetResourceFlow(RES_TYPE type, int kind, bool bWeighted) const override;
    float GetResearchTechUses(int mode) const override;
    float GetBuildingTechUses(int mode) const override;
    float GetPowerUse(int mode) const override;
    float GetReservedScore() const override { return m_fReserved; }
    int GetFlagsCaptured() const override { return m_cFlagsCaptured; }
    int GetFlagsLost() const override { return m_cFlagsLost; }
    int GetGoalsScored() const override { return m_cGoalsScored; }
    int GetGoalsConceded() const override { return m_cGoalsConceded; }
    float GetRating() const override { return m_fRating; }
    IGamePlayer* GetPlayer() const override;
    IGameTeam* GetTeam() const override;

    void Delete() override;
    void Save(Base::COutStream& out) const override;
    void ForgetPlayer() override { m_pPlayer = nullptr; }
    void Sample(int ticksInterval) override;
    void OnObjectLost(CScoreCreditsUser* pVictim, IGamePlayer* pKiller) override;
    void OnObjectCreated(CScoreCreditsUser* pRecord) override;
    void OnObjectHealed(CScoreCreditsUser* pHealer, CScoreCreditsUser* pHealed, float fAmount,
                        float fMaximum) override;
    void AddGathered(RES_TYPE type, int n) override;
    void AddSpent(RES_TYPE type, int n) override;
    void RemoveSpent(RES_TYPE type, int n) override;
    void AddGiven(RES_TYPE type, int n) override;
    void AddReceived(RES_TYPE type, int n) override;
    void AddAssistScore(float f) override { m_fAssistScore += f; }
    void AddFlagCaptured() override { ++m_cFlagsCaptured; }
    void AddFlagLost() override { ++m_cFlagsLost; }
    void OnTechUsed(CScoreCreditsUser* pRecord, GAME_TECH tech, float fUsageCredit) override;
    void AddGoalScored() override { ++m_cGoalsScored; }
    void AddGoalConceded() override { ++m_cGoalsConceded; }
    void ReservedOperation(int, int) override {}

private:
    CPlayerStats(CPlayer* pPlayer, Base::CInStream* pIn);
    ~CPlayerStats() = default;

    void Load(Base::CInStream& in);
    SAttackeeStat* StatOf(int kind, STAT stat);
    const SAttackeeStat* StatOf(int kind, STAT stat) const;
    static float CountOrValue(const SAttackeeStat* p, bool bValue);
    static bool IsValidResType(RES_TYPE type);
    static bool IsValidMode(int mode);
    float GetCombatScore() const;
    void CreditKill(SAttackeeStat& pair, CScoreCreditsUser* pDamager, CScoreCreditsUser* pVictim, float x,
                    bool bFriendly);

    CTeam* m_pTeam = nullptr;
    CPlayer* m_pPlayer = nullptr;
    Base::CString m_strName;
    int m_race = 0;
    int m_idPlayer = 0;
    int m_idTeam = 0;
    float m_fRating = 0.0f;
    void* m_pUserData = nullptr;
    SAttackeeStat m_aAttackeeStat[ATTACKEE_KIND_COUNT][STAT_COUNT];
    float m_fAssistScore = 0.0f;
    float m_fAssistCreditGiven = 0.0f;
    int m_aResourceGatheredStats[RES_TOTAL] = {};
    int m_aResourceSpentStats[RES_TOTAL] = {};
    int m_aResourceGivenStats[RES_TOTAL] = {};
    int m_aResourceReceivedStats[RES_TOTAL] = {};
    int m_aPowerStats[IM_TOTAL] = {};
    int m_aBuildingTechStats[IM_TOTAL] = {};
    int m_aResearchTechStats[IM_TOTAL] = {};
    float m_fReserved = 0.0f;
    int m_cSamples = 0;
    int m_cFlagsCaptured = 0;
    int m_cFlagsLost = 0;
    int m_cGoalsScored = 0;
    int m_cGoalsConceded = 0;
};

// The credit a use of the tech gives its holder's record as a helper: 0 for building techs.
float TechUsageCredit(GAME_TECH tech);
// A tech given to a unit or a building (a change of reasons 1 to 3): the statistics record of the
// holder's credit record counts the use. The game module installs it as the tech-use hook.
void RecordTechUse(CGameTechUser& user, const STechChange& change);

} // namespace Game
