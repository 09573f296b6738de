// The game around the network players: real players, and small stand-ins for units with orders
// recorded, a factory, and the game client's face that rounds report to.
#pragma once

#include "Game/Combat/Attackee.h"
#include "Game/World/Coordinates.h"
#include "Game/Structures/Factory.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Players/Team.h"
#include "Game/Units/Unit.h"
#include "Tethra/NetPlayer.h"
#include "Tethra/Round.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TethraTest
{

// A real player of the game on a team of its own, beside the neutral team and player, for a
// 64 x 64 map size without a map.
inline Game::CPlayer& MakeTestPlayer(int id, const char16_t* pszName)
{
    Game::g_nMapTileWidth = 64;
    Game::g_nMapTileHeight = 64;
    Game::g_cMapTileCount = 64 * 64;
    // Made once: a second call, such as the one for m_player2, finds the neutral player and adds
    // only its own team.
    if (!Game::g_pNeutralPlayer)
        Game::CTeam::Create(Game::c_iNeutralTeamNumber)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"Neutral"), false, 0);
    // The id is both the team number and the player's id, so each call needs a new one that
    // differs from c_iNeutralTeamNumber.
    return *Game::CTeam::Create(id)->CreatePlayer(Game::RT_HUMAN, Base::CString(pszName), false, id);
}

inline void DestroyTestPlayers()
{
    Game::CPlayer::DestroyRemaining();
    // Relies on Destroy taking the team off the list; the last one is fetched anew each round
    // until none is left, the neutral team included.
    while (!Game::g_aTeams_IncludeNeutral.IsEmpty())
        Game::g_aTeams_IncludeNeutral[Game::g_aTeams_IncludeNeutral.Count() - 1]->Destroy();
    Game::CPlayerStats::ClearRegistry();
}

// One order a test unit received.
struct SOrderLog
{
    // A fixed word such as "move" or "attack", or for SubmitOrder "order" followed by the number
    // of the type.
    std::string strOrder;
    // The object's GetId(), not the selection id given to the constructor.
    int idUnit;
    // Taken from the move parameters for "move" and "engage"; 0 for the other orders.
    float fSpread;
    bool bReplace;
};

// Orders have no effect on this unit: they go to the log in the order they come, without
// destinations or targets. Questions about its state get fixed answers, apart from position,
// selection id, weapon and hit points.
class CTestUnit final : public Game::CMapObj, public Game::IGameUnit, public Game::IGameAttackee
{
public:
    // pLog may be null, and then nothing is recorded; otherwise the vector must outlive the unit's
    // last order.
    CTestUnit(Game::IGamePlayer* pPlayer, int idSelection, float x, float y, bool bArmed,
              std::vector<SOrderLog>* pLog)
        : m_idSelection(idSelection), m_pos(x, y), m_bArmed(bArmed), m_pLog(pLog)
    {
        InitFromCreateParams(Game::SCreateParams(Game::MO_TYPE(1), Game::STileIndex(), pPlayer));
    }

    void Destroy() override
    {
        // The object is only flagged for deletion here; the fixture calls FlushGarbage once its
        // units and players are destroyed.
        OnDestroy();
        FlagForDeletion();
    }
    const Game::IGameUnit* CastToGameUnit() const override { return this; }
    Game::IGameUnit* CastToGameUnit() override { return this; }
    const Game::IGameAttackee* CastToGameAttackee() const override { return this; }
    Game::IGameAttackee* CastToGameAttackee() override { return this; }
    bool IsOnMap() const override { return true; }
    const Game::SPos& GetPos() const override { return m_pos; }

    int GetSelectionId() const override { return m_idSelection; }
    bool HasWeapon() const override { return m_bArmed; }
    Game::IGamePeon* GetPeon() override { return nullptr; }
    bool IsPeon() const override { return false; }
    bool IsLevitatingSurroundings() const override { return false; }
    bool IsWorker() const override { return false; }
    Game::IGameMapObj* GetTransporter() const override { return nullptr; }
    void OrderMoveTo(const Game::SMoveParams& p, bool bReplace) override { Log("move", p.fSpread, bReplace); }
    void OrderMoveAndEngage(const Game::SMoveParams& p, bool bReplace) override { Log("engage", p.fSpread, bReplace); }
    void OrderFollow(int, bool bReplace) override { Log("follow", 0, bReplace); }
    void OrderAttendTo(int, bool bReplace) override { Log("attend", 0, bReplace); }
    void OrderEnterTunnel(int, bool bReplace) override { Log("tunnel", 0, bReplace); }
    void OrderExitTransport(Game::IGameMapObj*, bool bReplace) override { Log("exit", 0, bReplace); }
    void OrderDropTech(int, bool bReplace) override { Log("droptech", 0, bReplace); }
    void OrderDropSpecialObj(int, bool bReplace) override { Log("dropspecial", 0, bReplace); }
    void Attack(int, bool bReplace) override { Log("attack", 0, bReplace); }
    bool CanSubmitOrder(Game::COrderType) const override { return true; }
    void SubmitOrder(Game::COrderType type, const Game::SOrderParams&, bool bQueue) override
    {
        // The flag is turned round to match the other orders: type 3 with bQueue true is logged as
        // "order3" with bReplace false.
        Log("order" + std::to_string(int(type)), 0, !bQueue);
    }
    // The maximum is 1, so this value is also the ratio. Kill makes it 0 without destroying the
    // object, which can still be asked.
    float GetHitPoints() const override { return m_bKilled ? 0.0f : 1.0f; }
    void Kill() override { m_bKilled = true; }
    bool IsKilled() const { return m_bKilled; }
    float GetMaxHitPoints() const override { return 1.0f; }
    float GetHitPointsRatio() const override { return GetHitPoints(); }
    bool IsDamageable() const override { return true; }
    float GetArmorEffectiveness() const override { return 1.0f; }
    float GetVulnerabilityRadius() const override { return 0.0f; }
    bool IsBurning() const override { return false; }
    float GetBurnIntensity() const override { return 0.0f; }
    void GetLastAttacker(int& tick, int& id) const override { tick = id = 0; }
    bool HasAnyUpgradeResistance() const override { return false; }
    bool IsAttackedByWeapons() const override { return false; }
    void SetSink(Game::IGameAttackeeSink*) override {}
    Game::IGameAttackeeSink* GetSink() const override { return nullptr; }

private:
    void Log(const std::string& str, float fSpread, bool bReplace)
    {
        if (m_pLog)
            m_pLog->push_back({str, GetId(), fSpread, bReplace});
    }

    int m_idSelection;
    Game::SPos m_pos;
    bool m_bArmed;
    bool m_bKilled = false;
    std::vector<SOrderLog>* m_pLog;
};

// Counts or lists the errors, saved game launches and quits reported to it, for a test to check
// afterwards, and answers questions with fixed values. OnLaunchingGame and OnResumeTick leave no
// trace.
class CTestRoundClient final : public Tethra::IRoundClient
{
public:
    void OnNetworkDataError() override { ++cDataErrors; }
    void OnLaunchingGame() override {}
    Base::CString GetPlayerName() override { return Base::CString(u"Local"); }
    bool IsReplayingRecording() override { return false; }
    bool GetAutoSaveName(int, Base::CString&) override { return false; }
    void OnResumeTick(int) override {}
    void OnSavedGameLaunch() override { ++cSavedGameLaunches; }
    void OnPlayerQuit(int idPlayer, int nReason) override { aQuits.push_back({idPlayer, nReason}); }
    void OnInternalSyncError() override { ++cSyncErrors; }
    const Game::IGamePlayer* GetPlayer() override { return pLocalPlayer; }

    int cDataErrors = 0;
    int cSyncErrors = 0;
    int cSavedGameLaunches = 0;
    // Player id first, then the reason, in the order reported.
    std::vector<std::pair<int, int>> aQuits;
    const Game::IGamePlayer* pLocalPlayer = nullptr;
};

// Two players with network players (ids 1 and 2), a 64 x 64 map size, the round client set.
class CNetGameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Game::g_nMapTileWidth = 64;
        Game::g_nMapTileHeight = 64;
        Game::g_cMapTileCount = 64 * 64;
        // The client is in place before the network players are made, and TearDown clears it only
        // after they are gone.
        Tethra::g_pRoundClient = &m_client;
        m_pNet1 = Tethra::CreateNetPlayer(&m_player1);
        m_pNet2 = Tethra::CreateNetPlayer(&m_player2);
        m_client.pLocalPlayer = &m_player1;
    }
    void TearDown() override
    {
        // The order runs from the dependents down: network players were made on the players and
        // units are owned by them, so both go before the players. The flagged units are flushed
        // after that.
        Tethra::DestroyAllNetPlayers();
        for (CTestUnit* pUnit : m_aUnits)
            pUnit->Destroy();
        m_aUnits.clear();
        DestroyTestPlayers();
        Game::CGameObj::FlushGarbage();
        Tethra::g_pRoundClient = nullptr;
    }

    CTestUnit* AddUnit(Game::IGamePlayer& player, int idSelection, float x = 1.5f, float y = 1.5f, bool bArmed = true)
    {
        // A test must not delete the unit: TearDown destroys it through m_aUnits. Units made here
        // share m_log, so orders to different units can be compared in sequence.
        CTestUnit* pUnit = new CTestUnit(&player, idSelection, x, y, bArmed, &m_log);
        m_aUnits.push_back(pUnit);
        return pUnit;
    }

    // Made anew for each test, since gtest builds a fixture object per test, and before SetUp
    // runs. The references must not be used once TearDown has destroyed the players.
    Game::CPlayer& m_player1 = MakeTestPlayer(1, u"Alice");
    Game::CPlayer& m_player2 = MakeTestPlayer(2, u"Bob");
    CTestRoundClient m_client;
    Tethra::INetPlayer* m_pNet1 = nullptr;
    Tethra::INetPlayer* m_pNet2 = nullptr;
    std::vector<CTestUnit*> m_aUnits;
    std::vector<SOrderLog> m_log;
};

} // namespace TethraTest
