// Teams group players who share vision and victory. The neutral team (team number -1) is created
// first and gets id 0; every other team takes the next id from a counter and carries the
// settings' team number (1 .. 32), which names it ("Team %d").
//
// g_aTeams lists the teams without the neutral one, g_aTeams_IncludeNeutral all of them; a team's
// slot is its position there. A team creates its players (CreatePlayer), keeps them and every
// statistics record ever made on it, one vision count per tile, and its opponents.
#pragma once

#include "Game/World/Coordinates.h"
#include "GameBase/GameObj.h"
#include "GameBase/RaceType.h"
#include "GameBase/TimeLine.h"
#include "base/CString.h"
#include "base/Hash.h"
#include "base/List.h"
#include "base/Stack.h"

#include <climits>
#include <cstdint>

namespace Base
{
class CInStream;
}

namespace Game
{

class IGamePlayer;
class CBuilding;
class CFactory;
class CPlayer;
class CUnit;
class IGamePlayerStats;
class IGameObjective;
class IPlayerStats;
struct SGameSettings;
struct STilePos;

constexpr int c_iNeutralTeamNumber = -1;

// One entry of a team's victory conditions.
class IVictoryCondition
{
public:
    virtual bool IsMet() const = 0;

protected:
    ~IVictoryCondition() = default;
};

class IGameTeam : public CGameObj
{
public:
    virtual const Base::TList<IGamePlayer>& GetGamePlayers() const = 0;
    const Base::TList<IGamePlayer>& GetPlayers() const { return GetGamePlayers(); }
    virtual const Base::TList<IGamePlayerStats>& GetGamePlayerStats() const = 0;
    // Neither team is neutral, the other is given and differs from this one.
    virtual bool IsEnemy(const IGameTeam* pOther) const = 0;
    // Neither team is neutral and the other is this one.
    virtual bool IsAlly(const IGameTeam* pOther) const = 0;
    virtual bool IsNeutral() const = 0;
    virtual bool IsInnateCpuTeam() const = 0;
    virtual int GetId() const = 0;
    virtual int GetSlot() const = 0;
    // The slot the team was created in; it never moves, so it is the team's bit in tile masks.
    virtual int GetIndex() const = 0;
    virtual int GetTeamNumber() const = 0;
    // "Neutral", else "Team %d" with the team number.
    virtual Base::CString GetName(bool bTranslate) const = 0;
    virtual int GetPopulation() const = 0;
    virtual int GetPopLimit() const = 0;
    virtual bool IsAtPopLimit() const = 0;
    virtual const Base::TList<IGameTeam>& GetOpponents() const = 0;
    // The team's units and buildings, by map-object id.
    virtual const Base::THashMap<CUnit*, int>& GetUnits() const = 0;
    virtual const Base::THashMap<CBuilding*, int>& GetBuildings() const = 0;
    virtual Base::TStack<uint16_t>& GetVisionCounts() = 0;
    virtual void SetValue(int n) = 0;
    virtual int GetValue() const = 0;
    // The sum of the score of the team's statistics records; with the flag only of players that
    // still exist.
    virtual float GetTotalScore(bool bPresentOnly) const = 0;
    virtual int GetLastUnitChangeTick() const = 0;
    virtual float GetUnitScoreRatePerMinute() const = 0;
    virtual void SetUserData(void* p) = 0;
    virtual void* GetUserData() const = 0;

    static IGameTeam* LookUpGameTeam(int id);
};

class CTeam final : public IGameTeam
{
public:
    // Creates the team (team number -1 for the neutral team) and enters it in the team tables.
    static CTeam* Create(int nTeamNumber);
    static CTeam* LookUpTeam(int id);
    static CTeam* LookUpTeamByNumber(int nTeamNumber);
    // Game creation: the id counter restarts and the population limit is taken from the settings.
    static void ResetStatics(const SGameSettings& gs);

    const Base::TList<IGamePlayer>& GetGamePlayers() const override { return m_aGamePlayers; }
    const Base::TList<IGamePlayerStats>& GetGamePlayerStats() const override { return m_aGameStats; }
    bool IsEnemy(const IGameTeam* pOther) const override;
    bool IsAlly(const IGameTeam* pOther) const override;
    bool IsNeutral() const override;
    bool IsInnateCpuTeam() const override { return m_bInnateCpuTeam; }
    int GetId() const override { return m_id; }
    int GetSlot() const override { return m_iSlot; }
    int GetIndex() const override { return m_iIndex; }
    int GetTeamNumber() const override { return m_nTeamNumber; }
    Base::CString GetName(bool bTranslate) const override;
    int GetPopulation() const override;
    int GetPopLimit() const override;
    bool IsAtPopLimit() const override;
    const Base::TList<IGameTeam>& GetOpponents() const override { return m_aOpponents; }
    const Base::THashMap<CUnit*, int>& GetUnits() const override { return m_aGameUnits; }
    const Base::THashMap<CBuilding*, int>& GetBuildings() const override { return m_aGameBuildings; }
    Base::TStack<uint16_t>& GetVisionCounts() override { return m_anVision; }
    void SetValue(int n) override { m_nValue = n; }
    int GetValue() const override { return m_nValue; }
    float GetTotalScore(bool bPresentOnly) const override;
    int GetLastUnitChangeTick() const override { return m_tickLastUnitChange; }
    float GetUnitScoreRatePerMinute() const override { return m_fUnitScoreRate * 60.0f; }
    void SetUserData(void* p) override { m_pUserData = p; }
    void* GetUserData() const override { return m_pUserData; }
    Base::CString GetDescription() const override { return GetName(false); }

    // Leaves the team tables, deletes the team's statistics records and flags the team.
    void Destroy() override;
    // An operation the team does not support: reports "0".
    void Unsupported() const;

    // Creates a player of the team (see CPlayer::Create).
    CPlayer* CreatePlayer(RACE_TYPE race, const Base::CString& strName, bool bLocal, int idPlayer);
    // Rebuilds a player from its stream record; it is local when its name is the local name.
    CPlayer* CreatePlayerFromStream(Base::CInStream& in, const Base::CString& strLocalPlayerName);
    const Base::TList<CPlayer>& GetCPlayers() const { return m_aPlayers; }
    // Without the flag: no player; with it: every player has timed out.
    bool IsEmpty(bool bAllTimedOut) const;
    bool HasPlayerOfRace(RACE_TYPE race) const;
    void SetInnateCpuTeam(bool bOn) { m_bInnateCpuTeam = bOn; }
    void RemovePlayer(CPlayer* pPlayer);
    // Appends every team of g_aTeams that is an enemy.
    void BuildOpponentList();
    // Folds the recent score into the smoothed rate; false for a team clearly beaten by another.
    bool Update();
    // Every tile counts as seen now.
    void RevealMap();
    void SetAllTilesSeen();
    int GetWallCount() const { return m_cWalls; }
    void AdjustWallCount(bool bAdd) { m_cWalls += bAdd ? 1 : -1; }

    // The hit points factor (1.0; lower for the computer's teams of an easy game).
    float GetHandicap() const { return m_fHandicap; }
    void SetHandicap(float f) { m_fHandicap = f; }
    const Base::TList<const IVictoryCondition>& GetVictoryConditions() const { return m_aVictoryConditions; }
    // Every player is out of the game; a team that never had players is not defeated.
    bool IsDefeated(bool bNow) const;
    void SetAllVisionCounts(uint16_t nCount);

    // A player of the team was created: it and its statistics join the team's lists.
    void OnPlayerCreated(CPlayer* pPlayer);
    // A unit of one of the team's players joins or leaves: population, score and the unit table.
    // Removing a unit releases the waiting factories (room may have freed up).
    void AddUnit(CUnit* pUnit);
    void RemoveUnit(CUnit* pUnit);
    // A building of one of the team's players joins or leaves. Its score is its cost score; a
    // warehouse that joins is told to every transporter of the team's players.
    void AddBuilding(CBuilding* pBuilding);
    void RemoveBuilding(CBuilding* pBuilding);

    // ---- the production slot: factories that wait for population room ----
    // A factory asks to build: true below the population limit (it leaves the waiting list);
    // at the limit it joins the end of the list (once) and the answer is false.
    bool AddWaitingFactory(CFactory* pFactory);
    // The factory leaves the list (it is done or going); when it was on it, the waiting factories
    // are released.
    void RemoveWaitingFactory(CFactory* pFactory);
    // The waiting factories in the order they came.
    const Base::TList<CFactory>& GetWaitingFactories() const { return m_aWaitingFactories; }

    // The danger of the position's 4 x 4-tile cell for this team: the tile's danger score,
    // taken afresh when the cell's score is older than 350 ticks. Route estimates ask for it at
    // every waypoint, so a fresh cell answers here (always inlined: the compiler kept it a call)
    // and only the rest go out of line.
    [[gnu::always_inline]] float GetDangerScore(const STilePos& tpos)
    {
        if (!m_aDangerCells.IsEmpty() && tpos.IsOnMap())
        {
            const SDangerCell& cell = m_aDangerCells[DangerCellIndex(tpos)];
            if (ITimeLine::s_ticksNow - cell.tick <= c_ticksDangerFresh)
                return cell.fScore;
        }
        return RefreshDangerScore(tpos);
    }
    // The same, with the last tick at which the cell read answers with this score again without
    // taking it afresh (the score changes only when it is taken afresh).
    [[gnu::always_inline]] float GetDangerScore(const STilePos& tpos, int& tickFreshUntil)
    {
        if (!m_aDangerCells.IsEmpty() && tpos.IsOnMap())
        {
            const SDangerCell& cell = m_aDangerCells[DangerCellIndex(tpos)];
            if (ITimeLine::s_ticksNow - cell.tick <= c_ticksDangerFresh)
            {
                tickFreshUntil = cell.tick + c_ticksDangerFresh;
                return cell.fScore;
            }
        }
        const float fScore = RefreshDangerScore(tpos);
        tickFreshUntil =
            tpos.IsOnMap() ? m_aDangerCells[DangerCellIndex(tpos)].tick + c_ticksDangerFresh : INT_MAX;
        return fScore;
    }

    // ---- mission objectives of the team (the mission owns them) ----
    void AddObjective(IGameObjective* pObjective) { m_aObjectives.Add(pObjective); }
    void RemoveObjective(IGameObjective* pObjective) { m_aObjectives.Remove(pObjective); }
    const Base::TList<IGameObjective>& GetObjectives() const { return m_aObjectives; }

private:
    CTeam(int nTeamNumber, int id, int iSlot);
    ~CTeam() override = default;
    // First come first served while the team is below its limit: the next waiting factory leaves
    // the list and its production task starts again.
    void ReleaseWaitingFactories();
    void TellTransportersOfWarehouse();
    static constexpr int c_ticksDangerFresh = 350;
    int DangerCellIndex(const STilePos& tpos) const { return (tpos.y / 4) * m_cDangerCellsPerRow + tpos.x / 4; }
    // Makes the cells on first use and takes the cell's score afresh when it is stale.
    float RefreshDangerScore(const STilePos& tpos);

    int m_nTeamNumber;
    int m_id;
    int m_iSlot;
    int m_iIndex;
    float m_fHandicap = 1.0f;
    bool m_bInnateCpuTeam = false;
    int m_cWalls = 0;
    int m_tickLastUnitChange = 0;
    float m_fPopulation = 0.0f;
    float m_fUnitScoreRate = 0.0f;
    float m_fScoreAdded = 0.0f;
    int m_nValue = 0;
    void* m_pUserData = nullptr;
    Base::TList<CPlayer> m_aPlayers;
    Base::TList<IGamePlayer> m_aGamePlayers;
    Base::TList<IPlayerStats> m_aStats;
    bool m_bHadPlayers = false;
    Base::TList<IGamePlayerStats> m_aGameStats;
    Base::TList<IGameTeam> m_aOpponents;
    Base::TList<const IVictoryCondition> m_aVictoryConditions;
    Base::TStack<uint16_t> m_anVision;
    struct SDangerCell
    {
        int tick = 0;
        float fScore = 0.0f;
    };
    Base::TStack<SDangerCell> m_aDangerCells; // made on first use, row by row
    int m_cDangerCellsPerRow = 0;
    Base::THashMap<CUnit*, int> m_aGameUnits; // by map-object id
    Base::THashMap<CBuilding*, int> m_aGameBuildings; // by map-object id
    Base::TList<CFactory> m_aWaitingFactories;
    Base::TList<IGameObjective> m_aObjectives;
};

extern Base::TList<CTeam> g_aTeams;
extern Base::TList<CTeam> g_aTeams_IncludeNeutral;
extern CTeam* g_pNeutralTeam;
extern const CTeam* g_pInteractiveTeam;

} // namespace Game
