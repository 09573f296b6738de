// The game client's command senders: every command the player gives becomes a message to the
// server, which puts it into a round that every machine executes. The sender keeps its own copy
// of the player's selection and ten control groups, changed only together with a message that
// changes the server's copy in the same way, so that commands may refer to "the selected units"
// without listing them. Before most commands the copy is brought in step with what the screen
// shows, in the shortest of three encodings.
//
//   CCommandSender sender;
//   sender.SetOutbox(pOutbox);  sender.SetSink(pSink);  sender.SetLocalPlayer(pPlayer);
//   sender.SendMove(ti);   // selection sync first, then MSG_MOVE
#pragma once

#include "Tethra/NetPlayer.h"
#include "base/CString.h"
#include "base/Stack.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Base
{
class COutBuffer;
}

namespace Wirra
{
class IOutbox;
}

namespace Game
{
class IGamePlayer;
class IGameMapObj;
class IGameUnit;
struct SPos;
} // namespace Game

namespace Tethra
{

// What the senders ask of and tell the front end.
class ICommandSenderSink
{
public:
    // The units selected on screen.
    virtual void GetSelection(TSelection& selection) = 0;
    // The two options of the player's options record: queue orders, and the site-plan option.
    virtual bool GetQueueOrdersOption() = 0;
    virtual bool GetSitePlanOption() = 0;
    // A command given on an object or a tile, and an order submitted (order type, parameter).
    virtual void OnUnitEvent(int /*nEvent*/, Game::IGameMapObj* /*pObj*/) {}
    virtual void OnTileEvent(int /*nEvent*/, int /*ti*/) {}
    virtual void OnOrderEvent(int /*nOrder*/, int /*nParam*/) {}

protected:
    ~ICommandSenderSink() = default;
};

class CCommandSender
{
public:
    CCommandSender();

    // The way to the server; null sends nothing.
    void SetOutbox(Wirra::IOutbox* pOutbox) { m_pOutbox = pOutbox; }
    void SetSink(ICommandSenderSink* pSink) { m_pSink = pSink; }
    // The player of this machine; null while there is none.
    void SetLocalPlayer(const Game::IGamePlayer* pPlayer) { m_pPlayer = pPlayer; }
    // A replay viewer gives no commands.
    void SetReplaying(bool bReplaying) { m_bReplaying = bReplaying; }
    void SetFootballGame(bool bFootball) { m_bFootball = bFootball; }
    // Only the host boots players and adds computer players.
    void SetHost(bool bHost) { m_bHost = bHost; }

    const TSelection& GetSelection() const { return m_selection; }
    const TSelection& GetGroup(int iGroup) const { return m_aGroups[iGroup]; }

    // ---- game commands ----
    void SendSetGroup(int chKey);
    void SendRecallGroup(int chKey, bool bAdd);
    void SendSelectObject(Game::IGameUnit* pUnit);
    void SendQueueUnit(int idDesign);
    // Queues again what was queued in a football round before its reset.
    void RequeueUnits();
    void OnFootballRoundReset();
    void SendPlaceSitePlan(int nType, int ti);
    void SendPlaceSitePlanLine(int nType, int ti, int ti2);
    void SendAttack(Game::IGameMapObj* pTarget);
    void SendHarvest(int ti);
    void SendHutAction(int ti);
    void SendUnload(int idObj);
    void SendEnterTunnel(Game::IGameMapObj* pTunnel);
    void SendMove(int ti);
    void SendFollow(Game::IGameMapObj* pObj);
    void SendAttend(Game::IGameMapObj* pObj);
    void SendBuildSitePlan(int idSitePlan);
    void SendBuildYard(int idObj);
    void SendExitTransport(int idUnit);
    void SubmitDesign(const Base::CAnsiString& strSpec);
    void SubmitDeleteDesign(int idDesign);
    void SendCancelQueuedItem(int idBuilding, int iItem, bool bFlag);
    void SendDropTech(int nTech);
    void SendDropSpecial(int nValue);
    void SendDestroyObject(int idObj);
    void SendDestroySelection();
    void SendFlee();
    void SendWarpGateUse(int idGate, bool bUse);
    void SendOrderOnObject(int nOrder, Game::IGameMapObj* pObj);
    void SendOrderAtTile(int nOrder, int ti);
    // An order of the order bar with its type parameter (a technology when not 0).
    void SubmitOrder(int nOrder, int nParam);
    void Resign();
    // False with the reason in strError when the receiver or the amount will not do.
    bool SendDonateResource(const Base::CString& strReceiver, int nResType, int nAmount,
                            Base::CString& strError);

    // ---- before the game: slots and the session ----
    void BootPlayer(int idPlayer);
    void AddComputerPlayer();
    void SetTeam(int iTeam);
    void SetRace(int iRace);
    void SetPlayerTeam(int idPlayer, int iTeam);
    void SetPlayerRace(int idPlayer, int iRace);
    void StepComputerDifficulty(int idPlayer);
    // The local player's two flags; nothing when they are as the game holds them.
    void SendPlayerFlags(bool bFlagA, bool bFlagB);
    void SetOwnState(int nState);
    void LeaveGame(bool bToLobby);

    // ---- session messages ----
    // A flare of this machine's player at the position.
    void SendFlare(const Game::SPos& pos);
    // A flag about the player of that name; nothing when no slot has the name.
    void SendPlayerFlag(const Base::CString& strPlayer, bool bFlag);

    // ---- selection maintenance without messages ----
    // Takes the unit out of the control groups, telling the server of each when bSend.
    void RemoveUnitFromGroups(Game::IGameUnit* pUnit, bool bSend);
    void OnUnitRemoved(Game::IGameUnit* pUnit);
    void OnUnitReplaced(Game::IGameUnit* pNew, Game::IGameUnit* pOld);
    void RemoveUnitFromSelection(Game::IGameUnit* pUnit) { m_selection.Remove(pUnit); }
    // Forgets the selection, the groups and the options sent (a new game).
    void Reset();

    // Brings the server's options and selection in step with the front end's; public for the
    // client's own senders.
    void SyncOptions(bool bSitePlanOption);
    void SyncSelection();

private:
    bool CanSendGameCommand() const;
    bool HasSession() const { return m_pOutbox != nullptr; }
    // Writes one message and sends it.
    void Send(const Base::COutBuffer& message);
    void SendBytes(int nType, std::initializer_list<int> aBytes);
    void SendCommand(int nType, int n0 = 0, int n1 = 0, int n2 = 0, int ti0 = -1, int ti1 = -1);
    void SendSynced(bool bSitePlanOption, int nType, int n0 = 0, int n1 = 0, int ti0 = -1, int ti1 = -1);
    bool IsOwn(const Game::IGameUnit* pUnit) const;
    static int KeyToGroup(int chKey);

    Wirra::IOutbox* m_pOutbox = nullptr;
    ICommandSenderSink* m_pSink = nullptr;
    const Game::IGamePlayer* m_pPlayer = nullptr;
    bool m_bReplaying = false;
    bool m_bFootball = false;
    bool m_bHost = false;
    bool m_bQueueOrdersSent = false;
    bool m_bSitePlanOptionSent = false;
    TSelection m_selection;
    TSelection m_aGroups[c_cControlGroups];
    Base::TStack<int> m_aidQueued;
    Base::TStack<int> m_aidRequeue;
};

} // namespace Tethra
