// Players: each belongs to one team; the neutral player "Neutral" (id 0) to the neutral team.
// The tables g_aPlayers (without the neutral player) and g_aPlayers_IncludeNeutral list them in
// creation order; g_pInteractivePlayer is the player of this machine (the neutral player until
// one is created).
#pragma once

#include "GameBase/GameObj.h"
#include "base/CString.h"
#include "base/List.h"

#include <cstdint>

namespace Game
{

class IGameTeam;
class CTeam;
class CUnit;
class CDesign;

class IGamePlayer : public CGameObj
{
public:
    virtual int GetId() const = 0;
    virtual Base::CString GetName() const = 0;
    virtual IGameTeam* GetTeam() const = 0;
    virtual int GetRace() const = 0;
    virtual bool IsEliminated() const = 0;
    bool IsNotEliminated() const { return !IsEliminated(); }
    virtual const Base::TList<CUnit>& GetUnits() const = 0;
    virtual int GetCapturedFlagCount() const = 0;
    virtual int GetGoalCount() const = 0;

    static IGamePlayer* LookUpGamePlayer(int id);
};

class CPlayer final : public IGamePlayer
{
public:
    CPlayer(uint8_t idPlayer, const Base::CString& strName, CTeam* pTeam, bool bInteractive, int8_t iRace);

    int GetId() const override { return m_idPlayer; }
    Base::CString GetName() const override { return m_strName; }
    IGameTeam* GetTeam() const override;
    CTeam* GetCTeam() const { return m_pTeam; }
    int GetRace() const override { return m_iRace; }
    bool IsEliminated() const override { return m_bEliminated; }
    const Base::TList<CUnit>& GetUnits() const override { return m_aUnits; }
    int GetCapturedFlagCount() const override { return 0; }
    int GetGoalCount() const override { return 0; }
    bool IsInteractive() const { return m_bInteractive; }
    Base::CString GetDescription() const override;
    // Leaves the player tables and its team.
    void Destroy() override;

    // The player's own designs, each held by one reference until it is removed or the player goes.
    const Base::TList<CDesign>& GetDesigns() const { return m_aDesigns; }
    // Whether one of the player's designs is alike (same parts and weapon).
    bool FindSimilarDesign(const CDesign& design) const;
    // Keeps the design; its hot key is taken away from the player's other designs.
    void AddDesign(CDesign* pDesign);
    void RemoveDesign(CDesign* pDesign);

    static CPlayer* LookUpPlayer(int id);
    // Destroys whatever players are left (game destruction).
    static void DestroyRemaining();

private:
    void ReleaseDesigns();

    uint8_t m_idPlayer;
    Base::CString m_strName;
    CTeam* m_pTeam;
    bool m_bInteractive;
    int8_t m_iRace;
    bool m_bEliminated = false;
    Base::TList<CUnit> m_aUnits;
    Base::TList<CDesign> m_aDesigns;
};

extern Base::TList<CPlayer> g_aPlayers;
extern Base::TList<CPlayer> g_aPlayers_IncludeNeutral;
extern CPlayer* g_pNeutralPlayer;
extern const CPlayer* g_pInteractivePlayer;

} // namespace Game
