/*
 * Decodes the byte stream of one round and turns its commands into calls on network players, map
 * objects and the game itself. ExecuteRoundCommands reads a type byte and its fields,
 * ApplyRoundCommand handles what concerns the session, and ApplyPlayerCommand takes the rest. The
 * state carried from one command to the next is the current network player, which a player header
 * sets and a quit clears. A false result travels back up to ExecuteRoundCommands, which stops and
 * reports bad data. CheckDestinedTick is not called from here, so the caller has to ask it before
 * it executes a round.
 */
#include "Tethra/RoundExecutor.h"

#include "Game/Combat/Attackee.h"
#include "Game/Game.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/Economy/ResearchBuilding.h"
#include "GameBase/Design.h"
#include "GameBase/GameSettings.h"
#include "GameBase/OrderType.h"
#include "GameBase/TechDesign.h"
#include "Tethra/NetPlayer.h"
#include "Tethra/Round.h"
#include "Tethra/TethraSink.h"
#include "Tethra/Tethra.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

namespace Tethra
{

namespace
{

// PlayerQuits compares the reason from the round with this value to decide whether the sink is
// told of a lost sync.
constexpr int c_nQuitOutOfSync = 14;
constexpr int c_nQuitLeft = 2;
// Upper bound, exclusive, of the plain tech numbers: 56 passes the first test in
// OrderWithTechParam and 57 does not.
constexpr int c_cTechs = 57;

bool IsTileValid(int ti)
{
    return Game::STileIndex::Unchecked(ti).IsValid();
}

// The tile accessors are defined for tiles of the map only: -1 reaches none of them.
bool IsTileOnMap(int ti)
{
    return Game::STileIndex::Unchecked(ti).IsOnMap();
}

// Guards the order number before it reaches a network player; the order commands treat a failure
// here as bad data or drop the order.
bool IsOrderTypeInRange(int nOrder)
{
    return Game::COrderType(nOrder).IsValid();
}

// Gives an empty string for a null player, which ReportRoundBadData takes to mean that the server
// itself sent the bad data.
Base::CString NameOf(const INetPlayer* pNetPlayer)
{
    Base::CString str;
    if (pNetPlayer)
        pNetPlayer->GetName(str);
    return str;
}

// The map object with the id when it belongs to the net player's game player.
Game::IGameMapObj* LookUpOwnObj(const INetPlayer& netPlayer, int id)
{
    Game::IGameMapObj* pObj = Game::IGameMapObj::LookUpGameMapObj(id);
    // An unknown id and an object of another player give the same null, so callers ignore both
    // without a message and a player can't act on foreign objects through them.
    if (!pObj || pObj->GetGamePlayer() != netPlayer.GetGamePlayer())
        return nullptr;
    return pObj;
}

// Tells the client first, then clears away a running game, then creates the new one from the
// current game settings. Those settings must already be in place, because the command itself
// carries only the launch mode that is tested here.
void ReadLaunchAndStart(const SRoundCommand& cmd)
{
    BASE_TRACE(BASE_TRACE_CHANNEL, 3, u"Processing MSG_LAUNCH_GAME\n");
    // A host migration resumes from an autosave and a load from a saved game: nothing can
    // restore either, so the client leaves the session rather than run a game nobody has.
    if (cmd.anValues[0] == LGM_LOAD_GAME || cmd.anValues[0] == LGM_HOST_MIGRATION)
    {
        BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"Launch mode %d needs a saved game; the session ends.\n", cmd.anValues[0]);
        if (g_pRoundClient)
            g_pRoundClient->OnSavedGameLaunch();
        // Returns before the running game is touched, so a refused launch destroys and creates
        // nothing.
        return;
    }
    if (g_pRoundClient)
        g_pRoundClient->OnLaunchingGame();
    // The old game has to be gone before CreateGame is called below.
    if (Game::CGame::IsGameRunning())
        Game::CGame::DestroyGame(Base::CString(u"going to launch new game"), false);
    bool bLocalServer = g_pLocalServer != nullptr;
    // Without a round client the game is created with an empty player name and counts as no
    // replay.
    Base::CString strPlayerName = g_pRoundClient ? g_pRoundClient->GetPlayerName() : Base::CString();
    BASE_TRACE(BASE_TRACE_CHANNEL, 3, u"Creating Game as specified by server...\n");
    bool bReplaying = g_pRoundClient && g_pRoundClient->IsReplayingRecording();
    Game::CGame::CreateGame(*Game::CGame::GameSettings(), strPlayerName, bReplaying, bLocalServer);
}

// Takes the pointer by reference so that it can clear the caller's current player. With no current
// player it only traces, and ApplyRoundCommand ends the round all the same.
void PlayerQuits(INetPlayer*& pNetPlayer, int nReason)
{
    if (!pNetPlayer)
    {
        BASE_TRACE(BASE_TRACE_CHANNEL, 2, u"MSG_PLAYER_QUITS received but there is no active pNetPlayer.\n");
        return;
    }
    // The name is taken before Quit, because it is still needed afterwards for the out-of-sync
    // report.
    Base::CString strName = NameOf(pNetPlayer);
    BASE_TRACE(BASE_TRACE_CHANNEL, 3, u"MSG_PLAYER_QUITS received for %s; reason=%d\n", strName.c_str(), nReason);
    // An out-of-sync quit reaches the sink twice on a live client: here with an empty name before
    // the player quits, and below with the player's name. A replay gets only the second call.
    if (nReason == c_nQuitOutOfSync && g_pRoundClient && !g_pRoundClient->IsReplayingRecording())
        g_pSink->OnOutOfSync(Base::CString());
    pNetPlayer->Quit(nReason);
    if (nReason == c_nQuitOutOfSync)
        g_pSink->OnOutOfSync(strName);
    // Keeps later code from using a player that has quit.
    pNetPlayer = nullptr;
}

// Id 0 stands for the whole selection. Otherwise the object must belong to the player: one that
// can be attacked is killed, a site plan that can't be attacked is destroyed directly, and other
// kinds of object are left alone.
void DestroyObject(INetPlayer& netPlayer, int id)
{
    if (id == 0)
    {
        netPlayer.DestroySelection();
        return;
    }
    Game::IGameMapObj* pObj = LookUpOwnObj(netPlayer, id);
    if (!pObj)
        return;
    if (Game::IGameAttackee* pAttackee = pObj->CastToGameAttackee())
        pAttackee->Kill();
    else if (pObj->CastToGameSitePlan())
        pObj->Destroy();
}

// Does nothing unless the id names a research building of this player, so a stale id from a
// building that is gone does no harm to the round.
void CancelQueuedItem(INetPlayer& netPlayer, int id, int iItem, bool bFlag)
{
    Game::IGameMapObj* pObj = LookUpOwnObj(netPlayer, id);
    if (Game::IGameResearchBuilding* pBuilding = pObj ? pObj->CastToGameResearchBuilding() : nullptr)
        pBuilding->CancelQueuedItem(iItem, bFlag);
}

// Unlike the plain order commands, a bad order or tech here is only traced and dropped: the caller
// still reports success and the rest of the round runs.
void OrderWithTechParam(INetPlayer& netPlayer, int nOrder, int nTech)
{
    int nMoType = int(Game::CGameTechDesign::ToMoType(Game::GAME_TECH(nTech)));
    // A tech passes in either of two ways: as a plain number from 0 to 56, or because it maps to a
    // map object type from 0 up to, but not including, MO_TOTAL. So 57 is accepted only if its
    // mapped type is in that range.
    bool bTechValid = (nTech >= 0 && nTech < c_cTechs) || (nMoType >= 0 && nMoType < Game::MO_TOTAL);
    if (!IsOrderTypeInRange(nOrder) || !bTechValid)
    {
        Base::CString strName = NameOf(&netPlayer);
        BASE_TRACE(BASE_TRACE_CHANNEL, 1,
                   u"%s submitted an invalid order (order = %d, tech = %d) in a MSG_ORDER_TECH_PARAM\n",
                   strName.c_str(), nOrder, nTech);
        return;
    }
    netPlayer.OrderWithTech(nOrder, nTech);
}

// A human takes over a computer-held slot: the player and its settings slot take the name and
// the slot becomes human.
void ReplacePlayer(int iPlayer, const Base::CAnsiString& strName)
{
    // The index comes from the network, so it is checked before it is used on the player array.
    if (iPlayer < 0 || iPlayer >= Game::g_aPlayers.Count())
        return;
    Game::CPlayer* pPlayer = Game::g_aPlayers[iPlayer];
    // The slot is found by the player's id, since iPlayer is an index into the game's players and
    // not into the settings. A slot that isn't held by a computer is left unchanged, so nobody can
    // take over a human's place.
    const Game::SGameSettings::SPlayer* pSlot = Game::CGame::GameSettings()->FindPlayer(pPlayer->GetId());
    if (!pSlot || !pSlot->bComputer)
        return;
    Base::CString strWide;
    strWide.SetFromAnsiString(strName, false);
    pPlayer->ReplaceBy(strWide);
}

// Commands that act through the current network player.
bool ApplyPlayerCommand(const SRoundCommand& cmd, INetPlayer& np)
{
    // The meaning of each value depends on the command type; the fields were filled in by
    // ReadRoundCommandFields before this call.
    const int* n = cmd.anValues;
    const int* ti = cmd.aTiles;
    switch (cmd.nType)
    {
    case MSG_SET_AUX_VALUE: np.SetAuxValue(n[0]); break;
    case MSG_QUEUE_ORDERS_ON: np.SetQueueOrders(true); break;
    case MSG_QUEUE_ORDERS_OFF: np.SetQueueOrders(false); break;
    case MSG_SITEPLAN_OPTION_ON: np.SetSitePlanOption(true); break;
    case MSG_SITEPLAN_OPTION_OFF: np.SetSitePlanOption(false); break;
    case MSG_SELECT_OBJECT:
        // The selected structure is cleared before the lookup, so an unknown or unselectable
        // object still leaves it cleared.
        np.ClearSelectedStructure();
        if (Game::IGameMapObj* pObj = Game::IGameMapObj::LookUpGameMapObj(n[0]))
            if (Game::CMapObj* pMapObj = pObj->CastToMapObj(); pMapObj && pMapObj->IsSelectable())
                np.SelectMapObj(pObj);
        break;
    case MSG_RECALL_GROUP:
        // The value packs a group and a flag: 3 recalls group 3 with false, 13 recalls group 3
        // with true. Negative values are skipped because -1 % 10 is -1 in C++, which would be
        // passed on as a group.
        if (n[0] >= 0)
            np.RecallGroup(n[0] % 10, n[0] >= 10);
        break;
    case MSG_SET_GROUP: np.SetGroup(n[0]); break;
    case MSG_REMOVE_FROM_GROUP: np.RemoveFromGroup(n[0], n[1]); break;
    case MSG_WARP_GATE_USE: np.SetWarpGateUse(n[0], n[1] != 0); break;
    case MSG_QUEUE_UNIT: np.QueueUnit(n[0]); break;
    case MSG_PLACE_SITEPLAN:
        // A tile off the map skips the command but still returns true, so the round carries on.
        // The other tile commands below do the same.
        if (IsTileOnMap(ti[0]))
            np.PlaceSitePlan(n[0], ti[0]);
        break;
    case MSG_PLACE_SITEPLAN_LINE:
        if (IsTileOnMap(ti[0]) && IsTileOnMap(ti[1]))
            np.PlaceSitePlanLine(n[0], ti[0], ti[1]);
        break;
    case MSG_MAKE_DESIGN: np.MakeDesign(cmd.strText); break;
    case MSG_DELETE_DESIGN:
        // Only the design's maker may delete it; default designs stay.
        if (Game::CDesign* pDesign = Game::CDesign::LookUpDesign(n[0]))
            pDesign->SignalDeleteFromPlayer(np.GetId());
        break;
    case MSG_DESTROY_OBJECT: DestroyObject(np, n[0]); break;
    case MSG_DROP_TECH: np.DropTech(n[0]); break;
    case MSG_DROP_SPECIAL: np.DropSpecialObj(n[0]); break;
    case MSG_CANCEL_QUEUED_ITEM: CancelQueuedItem(np, n[0], n[1], n[2] != 0); break;
    case MSG_ATTACK: np.Attack(n[0]); break;
    case MSG_HARVEST:
        if (IsTileOnMap(ti[0]))
            np.Harvest(ti[0]);
        break;
    case MSG_HUT_ACTION:
        if (IsTileOnMap(ti[0]))
            np.HutAction(ti[0]);
        break;
    case MSG_UNLOAD: np.Unload(n[0]); break;
    case MSG_MOVE:
        if (IsTileOnMap(ti[0]))
            np.Move(ti[0], false);
        break;
    case MSG_FOLLOW: np.Follow(n[0]); break;
    case MSG_ATTEND: np.AttendTo(n[0]); break;
    case MSG_BUILD_SITEPLAN: np.BuildSitePlan(n[0]); break;
    case MSG_BUILD_YARD: np.BuildYard(n[0]); break;
    case MSG_ENTER_TUNNEL: np.EnterTunnel(n[0]); break;
    case MSG_EXIT_TRANSPORT: np.ExitTransport(n[0]); break;
    // An order type outside the table is bad data: one client must never make every client assert.
    case MSG_ORDER:
        // Returning false ends the round as bad data, whereas a bad tile in the next two commands
        // merely skips that one order.
        if (!IsOrderTypeInRange(n[0]))
            return false;
        np.OrderWithTech(n[0], 0);
        break;
    case MSG_ORDER_AT_TILE:
        if (!IsOrderTypeInRange(n[0]))
            return false;
        if (IsTileValid(ti[0]))
            np.OrderAtTile(n[0], ti[0]);
        break;
    case MSG_ORDER_ON_OBJECT:
        if (!IsOrderTypeInRange(n[0]))
            return false;
        if (IsTileValid(ti[0]))
            np.OrderOnObject(n[0], n[1], ti[0]);
        break;
    case MSG_ORDER_TECH_PARAM: OrderWithTechParam(np, n[0], n[1]); break;
    case MSG_FLEE: np.Flee(); break;
    case MSG_PLAYER_FLAGS: np.SetPlayerFlags(n[0]); break;
    case MSG_DONATE_RESOURCE: np.DonateResource(n[0], n[1], n[2]); break;
    // An unknown type can't be skipped, because the length of its fields isn't known, so the rest
    // of the stream would be misread.
    default: return false;
    }
    return true;
}

} // namespace

// Before launch a caller that passes bOnlyWhenLaunched gets true for any tick, since there is no
// game time to compare with yet.
bool CheckDestinedTick(int ticksDestined, bool bOnlyWhenLaunched)
{
    if (bOnlyWhenLaunched && !Game::CGame::IsGameLaunched())
        return true;
    // Destined ticks run on across time dimensions while the game time is compared without that
    // offset. In dimension 2 the offset is 24000, so a round destined for tick 24500 runs at game
    // time 500.
    int ticksAdjust = Game::CGame::GetTimeDimension() * 12000;
    if (Game::CGame::GetGameTime() == ticksDestined - ticksAdjust)
        return true;
    BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"Round for tick %d arrived at tick %d; dropped.\n", ticksDestined,
               Game::CGame::GetGameTime());
    ReportRoundBadData(Base::CString());
    return false;
}

// An empty name blames the server, any other name the player whose data was being read. The client
// is told in both cases, if there is one.
void ReportRoundBadData(const Base::CString& strPlayerName)
{
    if (!strPlayerName.IsEmpty())
        BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"Received bad data as part of %s's data.\n", strPlayerName.c_str());
    else
        BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"Received bad data from the game server.\n");
    if (g_pRoundClient)
        g_pRoundClient->OnNetworkDataError();
}

// Session commands are handled here and work without a current player where they can; the others
// go on to ApplyPlayerCommand.
bool ApplyRoundCommand(const SRoundCommand& cmd, INetPlayer*& pNetPlayer, bool* pbEndRound)
{
    *pbEndRound = false;
    switch (cmd.nType)
    {
    case MSG_ROUND_PLAYER:
        // An unknown id also replaces the previous player with null, so the commands that follow
        // can't fall to the wrong player. The rest of the round is skipped, but this doesn't count
        // as bad data.
        pNetPlayer = INetPlayer::LookUpNetPlayer(cmd.anValues[0]);
        if (!pNetPlayer)
        {
            BASE_TRACE(BASE_TRACE_CHANNEL, 2,
                       u"Warning: NetPlayer %d does not exist.  Ditching the rest of the game input for this round.\n",
                       cmd.anValues[0]);
            *pbEndRound = true;
        }
        return true;
    case MSG_LAUNCH_GAME: ReadLaunchAndStart(cmd); return true;
    case MSG_REPLACE_PLAYER: ReplacePlayer(cmd.anValues[0], cmd.strText); return true;
    case MSG_PLAYER_QUITS:
        PlayerQuits(pNetPlayer, cmd.anValues[0]);
        *pbEndRound = true;
        return true;
    case MSG_LEAVE_GAME:
        if (pNetPlayer)
        {
            pNetPlayer->Quit(c_nQuitLeft);
            *pbEndRound = true;
        }
        return true;
    // A donation without a current player is forgiven with a trace, where other player commands in
    // that position make the round bad data.
    case MSG_DONATE_RESOURCE:
        if (!pNetPlayer)
        {
            BASE_TRACE(BASE_TRACE_CHANNEL, 2, u"MSG_DONATE_RESOURCE received but there is no active pNetPlayer.\n");
            return true;
        }
        break;
    default: break;
    }
    // Every other command needs a current network player.
    return pNetPlayer && ApplyPlayerCommand(cmd, *pNetPlayer);
}

// The server sends the launch once, as the only command of a round without a player header, before
// any game is launched; anywhere else it is bad data.
bool IsLaunchAllowed(const Base::CInStream& in, bool bFirst)
{
    // By this time the launch command's own fields have been read, so zero bytes left means that
    // nothing follows it.
    return bFirst && in.GetBytesLeft() == 0 && !Game::CGame::IsGameLaunched();
}

// Runs until the stream is empty, a command is bad or the stream reports an error. The current
// player starts as null, so a round needs a player header before its first player command.
void ExecuteRoundCommands(Base::CInStream& in)
{
    INetPlayer* pNetPlayer = nullptr;
    bool bBadData = false;
    bool bFirst = true;
    while (in.GetBytesLeft() > 0 && !bBadData && !in.HasError())
    {
        SRoundCommand cmd(in.GetUChar());
        // The flag is saved and cleared at once, so that every path through the loop body,
        // including those that continue early, counts this command as read.
        bool bFirstCommand = bFirst;
        bFirst = false;
        // Selection commands bypass ReadRoundCommandFields: the network player reads the units
        // straight from the stream. Without a player there is nobody to read them, and the
        // position in the stream would be lost.
        if (cmd.nType >= MSG_SELECT_UNITS && cmd.nType <= MSG_SELECT_ARMY_TOGGLE)
        {
            if (!pNetPlayer)
                bBadData = true;
            else
                pNetPlayer->SelectUnits(in, cmd.nType);
            continue;
        }
        // A command with missing or malformed fields is not applied.
        if (ReadRoundCommandFields(in, cmd) != RCR_OK)
        {
            bBadData = true;
            continue;
        }
        if (cmd.nType == MSG_LAUNCH_GAME && !IsLaunchAllowed(in, bFirstCommand))
        {
            BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"A launch inside a round or a running game; the round is dropped.\n");
            bBadData = true;
            continue;
        }
        // Ending a round early is done by skipping its remaining bytes, which stops the loop and
        // leaves nothing for the check below to report.
        bool bEndRound = false;
        if (!ApplyRoundCommand(cmd, pNetPlayer, &bEndRound))
            bBadData = true;
        else if (bEndRound)
            in.Skip(in.GetBytesLeft());
    }
    // The stream error is tested again here because a read inside SelectUnits can fail without
    // setting bBadData.
    if (bBadData || in.HasError() || in.GetBytesLeft() > 0)
    {
        ReportRoundBadData(NameOf(pNetPlayer));
        // Uses up what is left, so the caller doesn't find half a round in the stream.
        in.Skip(in.GetBytesLeft());
    }
}

} // namespace Tethra
