// Teams: the player teams (ids from 1) and the neutral team (id -1). A team creates its players,
// holds one vision count per tile and answers the victory and competitiveness queries.
// The tables g_aTeams (player teams) and g_aTeams_IncludeNeutral list them in creation order.
#pragma once

#include "GameBase/GameObj.h"
#include "base/CString.h"
#include "base/List.h"
#include "base/Stack.h"

#include <cstdint>

namespace Game
{

class IGamePlayer;
class CPlayer;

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
    virtual int GetId() const = 0;
    // Position in g_aTeams_IncludeNeutral when created; the team's bit in the tile masks.
    virtual int GetIndex() const = 0;
    virtual Base::CString GetName(bool bTranslated) const = 0;
    virtual const Base::TList<IGamePlayer>& GetPlayers() const = 0;
    virtual bool IsMissionTeam() const = 0;
    virtual float GetHandicap() const = 0;
    virtual const Base::TList<const IVictoryCondition>& GetVictoryConditions() const = 0;
    virtual bool IsDefeated(bool bNow) const = 0;
    // Folds the recent score into the smoothed one; false for a team clearly beaten by another.
    virtual bool IsCompetitive() = 0;
    virtual bool IsEnemy(const IGameTeam* pOther) const = 0;

    static IGameTeam* LookUpGameTeam(int id);
};

class CTeam final : public IGameTeam
{
public:
    // Creates the team and enters it in the team tables.
    static CTeam* Create(int id);

    int GetId() const override { return m_id; }
    int GetIndex() const override { return m_iIndex; }
    Base::CString GetName(bool bTranslated) const override;
    const Base::TList<IGamePlayer>& GetPlayers() const override { return m_aPlayers; }
    bool IsMissionTeam() const override { return m_bMissionTeam; }
    float GetHandicap() const override { return m_fHandicap; }
    const Base::TList<const IVictoryCondition>& GetVictoryConditions() const override { return m_aVictoryConditions; }
    bool IsDefeated(bool bNow) const override;
    bool IsCompetitive() override { return true; }
    bool IsEnemy(const IGameTeam* pOther) const override;
    Base::CString GetDescription() const override;
    void Destroy() override;

    CPlayer* CreatePlayer(uint8_t idPlayer, const Base::CString& strName, bool bInteractive, int8_t iRace);
    void RemovePlayer(CPlayer* pPlayer);
    void CalcAllies() {}
    void SetMissionTeam(bool bMissionTeam) { m_bMissionTeam = bMissionTeam; }
    void SetHandicap(float fHandicap) { m_fHandicap = fHandicap; }

    // One count per tile: 0 never seen, 1 explored, n >= 2 seen now by n - 1 viewers.
    Base::TStack<uint16_t>& GetVisionCounts() { return m_anVision; }
    void SetAllVisionCounts(uint16_t nCount);

private:
    CTeam(int id, int iIndex) : m_id(id), m_iIndex(iIndex) {}

    int m_id;
    int m_iIndex;
    bool m_bMissionTeam = false;
    float m_fHandicap = 1.0f;
    Base::TList<IGamePlayer> m_aPlayers;
    Base::TList<const IVictoryCondition> m_aVictoryConditions;
    Base::TStack<uint16_t> m_anVision;
};

extern Base::TList<CTeam> g_aTeams;
extern Base::TList<CTeam> g_aTeams_IncludeNeutral;
extern CTeam* g_pNeutralTeam;
extern const CTeam* g_pInteractiveTeam;

} // namespace Game
