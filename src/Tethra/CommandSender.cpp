/*
 * Turns a player's choices into messages for the server and keeps a local copy of the selection
 * and the control groups the server should hold. An order on the selection carries no unit list,
 * so SendSynced first lets SyncOptions and SyncSelection bring the server up to date and only then
 * sends the order itself. Messages are built in a buffer of their own and reach the outbox through
 * Send. m_selection and m_aGroups hold plain unit pointers and change by the same steps as the
 * server's copy, so OnUnitRemoved and OnUnitReplaced have to keep them current. The messages for
 * the time before the game bypass these syncs.
 */
#include "Tethra/CommandSender.h"

#include "Game/World/Coordinates.h"
#include "Game/Game.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/MapObjType.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/TechDesign.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Messages.h"
#include "Tethra/RoundCommands.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"
#include "outside/Wirra/Wirra.h"

namespace Tethra
{

namespace
{

// A full selection list is cut once it passes this size.
constexpr int c_cbMaxSelectUnits = 506;
constexpr int c_cMaxDonation = 10000;
// SendDonateResource accepts states up to and including this one, so it relies on the order of the
// enum's values.
constexpr int c_nLastPlayingState = Game::SGameSettings::SPlayer::PS_PLAYING;
constexpr int c_cTechs = 57;
// These numbers go to the sink's event methods, where SendOrderOnObject and SendOrderAtTile pass
// an order number in the same argument; both kinds share one range of values.
constexpr int c_nEventAttack = 9;
constexpr int c_nEventFollow = 13;
constexpr int c_nEventAttend = 25;
constexpr int c_nEventEnterTunnel = 42;
constexpr int c_nEventMove = 0;

void Clear(TSelection& selection)
{
    selection.RemoveAll();
}

// Target and source must be two different objects, because the target is emptied before the source
// is read.
void CopySelection(TSelection& target, TSelection& source)
{
    target.RemoveAll();
    for (TSelection::Itr it(source); Game::IGameUnit* pUnit = it.Current(); it.Next())
        target.Add(pUnit);
}

// Compressed ids can differ in length, which is why SyncSelection compares written sizes and not
// numbers of units.
void PutIds(Base::COutBuffer& out, const std::vector<Game::IGameUnit*>& aUnits)
{
    for (Game::IGameUnit* pUnit : aUnits)
        out.PutCompressedInt(uint32_t(pUnit->GetSelectionId()));
}

} // namespace

CCommandSender::CCommandSender() = default;

// A true result also guarantees that m_pPlayer is set; SyncOptions, SyncSelection and SubmitOrder
// use the pointer on the strength of this check.
bool CCommandSender::CanSendGameCommand() const
{
    return HasSession() && !m_bReplaying && m_pPlayer && !m_pPlayer->IsEliminated();
}

bool CCommandSender::IsOwn(const Game::IGameUnit* pUnit) const
{
    return pUnit && m_pPlayer && pUnit->GetGamePlayer() == m_pPlayer;
}

// The key '7' gives group 7, and anything but a digit gives -1, which callers must test before
// they index m_aGroups.
int CCommandSender::KeyToGroup(int chKey)
{
    return chKey >= '0' && chKey <= '9' ? chKey - '0' : -1;
}

void CCommandSender::Send(const Base::COutBuffer& message)
{
    // Without an outbox the finished message is dropped silently, so callers get no sign that
    // nothing was sent.
    if (!m_pOutbox)
        return;
    BASE_ASSERT_TEXT(m_pOutbox->Peek() == m_pOutbox->GetFront(), "Peek() == GetFront()");
    m_pOutbox->PutBytes(message.GetBlob().GetData(), message.GetWrittenSize());
    m_pOutbox->Send();
}

// There is no check of the game state here; callers that need CanSendGameCommand have to ask
// first.
void CCommandSender::SendCommand(int nType, int n0, int n1, int n2, int ti0, int ti1)
{
    SRoundCommand cmd(nType);
    cmd.anValues[0] = n0;
    cmd.anValues[1] = n1;
    cmd.anValues[2] = n2;
    cmd.aTiles[0] = ti0;
    cmd.aTiles[1] = ti1;
    Base::COutBuffer out;
    WriteRoundCommand(out, cmd);
    Send(out);
}

// A game command that refers to the selection: options and selection first.
void CCommandSender::SendSynced(bool bSitePlanOption, int nType, int n0, int n1, int ti0, int ti1)
{
    if (!CanSendGameCommand())
        return;
    // Both syncs may send messages of their own. They must come before the command, or it would be
    // carried out with the old options on the old selection.
    SyncOptions(bSitePlanOption);
    SyncSelection();
    SendCommand(nType, n0, n1, 0, ti0, ti1);
}

// ---- syncs ----

void CCommandSender::SyncOptions(bool bSitePlanOption)
{
    if (!CanSendGameCommand() || !m_pSink)
        return;
    const INetPlayer* pNetPlayer = INetPlayer::LookUpNetPlayer(m_pPlayer->GetId());
    if (!pNetPlayer)
        return;
    bool bQueue = m_pSink->GetQueueOrdersOption();
    // The option goes out if it differs from the value last sent or from the one the net player
    // holds. With the option on and already sent, but the net player still showing off, it is sent
    // again.
    if (bQueue != m_bQueueOrdersSent || bQueue != pNetPlayer->GetQueueOrders())
    {
        SendCommand(bQueue ? MSG_QUEUE_ORDERS_ON : MSG_QUEUE_ORDERS_OFF);
        m_bQueueOrdersSent = bQueue;
    }
    // Only the commands that place site plans ask for this second option, so other orders do not
    // spend a message on it.
    if (!bSitePlanOption)
        return;
    bool bOption = m_pSink->GetSitePlanOption();
    if (bOption != m_bSitePlanOptionSent || bOption != pNetPlayer->GetSitePlanOption())
    {
        SendCommand(bOption ? MSG_SITEPLAN_OPTION_ON : MSG_SITEPLAN_OPTION_OFF);
        m_bSitePlanOptionSent = bOption;
    }
}

// Three ways to tell the server the screen's selection: the units that changed (118), the whole
// list (117, cut at about 500 bytes) or the changes against the player's army (119). The shortest
// goes, and this copy changes as the server's will.
void CCommandSender::SyncSelection()
{
    if (!CanSendGameCommand() || !m_pSink)
        return;
    TSelection screen;
    m_pSink->GetSelection(screen);

    // The screen may also show units of other players. Additions are limited to own units, while a
    // unit counts as dropped only if the screen no longer holds it at all.
    std::vector<Game::IGameUnit*> aDropped, aAdded, aOwnOnScreen;
    for (TSelection::Itr it(m_selection); Game::IGameUnit* pUnit = it.Current(); it.Next())
        if (!screen.Find(pUnit))
            aDropped.push_back(pUnit);
    for (TSelection::Itr it(screen); Game::IGameUnit* pUnit = it.Current(); it.Next())
        if (IsOwn(pUnit))
        {
            aOwnOnScreen.push_back(pUnit);
            if (!m_selection.Find(pUnit))
                aAdded.push_back(pUnit);
        }
    Base::COutBuffer toggle;
    toggle.PutUChar(MSG_TOGGLE_UNITS);
    PutIds(toggle, aDropped);
    PutIds(toggle, aAdded);
    // A size of one byte is the message type alone: nothing was dropped or added, and the server
    // needs no update.
    if (toggle.GetWrittenSize() == 1)
        return;

    Base::COutBuffer full(c_cbMaxSelectUnits + 7);
    full.PutUChar(MSG_SELECT_UNITS);
    std::vector<Game::IGameUnit*> aListed;
    for (Game::IGameUnit* pUnit : aOwnOnScreen)
    {
        // The size is tested before an id is written, so the last id may pass the limit: at 506
        // bytes one more still goes in, at 507 the loop ends. The buffer's 7 extra bytes leave
        // room for that.
        if (full.GetWrittenSize() > c_cbMaxSelectUnits)
            break;
        full.PutCompressedInt(uint32_t(pUnit->GetSelectionId()));
        // Remembers what really fitted, so that after a cut the local copy holds the listed units
        // only. Those left out then show up as added in the next sync if they are still on the
        // screen.
        aListed.push_back(pUnit);
    }

    // The army serves as a second starting point. When nearly the whole army is selected, naming
    // the few exceptions takes fewer bytes than naming the units.
    std::vector<Game::IGameUnit*> aArmy, aArmyDropped, aArmyAdded;
    CollectArmy(m_pPlayer, aArmy);
    TSelection army;
    for (Game::IGameUnit* pUnit : aArmy)
    {
        army.Add(pUnit);
        if (!screen.Find(pUnit))
            aArmyDropped.push_back(pUnit);
    }
    for (Game::IGameUnit* pUnit : aOwnOnScreen)
        if (!army.Find(pUnit))
            aArmyAdded.push_back(pUnit);
    Base::COutBuffer fromArmy;
    fromArmy.PutUChar(MSG_SELECT_ARMY_TOGGLE);
    PutIds(fromArmy, aArmyDropped);
    PutIds(fromArmy, aArmyAdded);

    int cbToggle = toggle.GetWrittenSize();
    int cbFull = full.GetWrittenSize();
    int cbArmy = fromArmy.GetWrittenSize();
    // The army form must be strictly shorter than both others, and the toggle form strictly
    // shorter than the full list. Sizes of 9 (toggle), 30 (full) and 5 (army) choose the army; 9,
    // 30 and 9 choose the toggle; 9, 9 and 9 choose the full list.
    if (cbToggle < cbFull ? cbArmy < cbToggle : cbArmy < cbFull)
    {
        Send(fromArmy);
        // Starting from the army, taking out what is not on the screen and adding own units
        // outside the army gives the own units on the screen, just as the message describes it.
        Clear(m_selection);
        for (Game::IGameUnit* pUnit : aArmy)
            m_selection.Add(pUnit);
        for (Game::IGameUnit* pUnit : aArmyDropped)
            m_selection.Remove(pUnit);
        for (Game::IGameUnit* pUnit : aArmyAdded)
            m_selection.Add(pUnit);
    }
    else if (cbToggle < cbFull)
    {
        Send(toggle);
        for (Game::IGameUnit* pUnit : aDropped)
            m_selection.Remove(pUnit);
        for (Game::IGameUnit* pUnit : aAdded)
            m_selection.Add(pUnit);
    }
    else
    {
        Send(full);
        Clear(m_selection);
        for (Game::IGameUnit* pUnit : aListed)
            m_selection.Add(pUnit);
    }
}

// ---- selection and groups ----

void CCommandSender::SendSetGroup(int chKey)
{
    int iGroup = KeyToGroup(chKey);
    if (iGroup < 0 || !CanSendGameCommand())
        return;
    // The group message carries only the group number, so the server must have the current
    // selection first. The group is then copied from m_selection, which follows what was sent, and
    // not from the screen.
    SyncSelection();
    SendCommand(MSG_SET_GROUP, iGroup);
    CopySelection(m_aGroups[iGroup], m_selection);
}

void CCommandSender::SendRecallGroup(int chKey, bool bAdd)
{
    int iGroup = KeyToGroup(chKey);
    if (iGroup < 0 || !CanSendGameCommand())
        return;
    // One value carries both group and mode: key '3' sends 3 to replace the selection and 13 to
    // add to it.
    SendCommand(MSG_RECALL_GROUP, iGroup + (bAdd ? 10 : 0));
    if (!bAdd)
        Clear(m_selection);
    // The local copy takes members until c_cMaxSelection is reached and skips units that it holds
    // already.
    for (TSelection::Itr it(m_aGroups[iGroup]); Game::IGameUnit* pUnit = it.Current(); it.Next())
        if (m_selection.Count() < c_cMaxSelection && !m_selection.Find(pUnit))
            m_selection.Add(pUnit);
}

void CCommandSender::SendSelectObject(Game::IGameUnit* pUnit)
{
    if (!pUnit || !CanSendGameCommand())
        return;
    if (IsOwn(pUnit))
        SendCommand(MSG_SELECT_OBJECT, pUnit->GetId());
    Clear(m_selection);
    m_selection.Add(pUnit);
}

void CCommandSender::RemoveUnitFromGroups(Game::IGameUnit* pUnit, bool bSend)
{
    if (!IsOwn(pUnit))
        return;
    // The unit leaves every local group even when bSend is false. A message goes out only for a
    // group that really held it, since Remove is evaluated first and reports that.
    for (int iGroup = 0; iGroup < c_cControlGroups; ++iGroup)
        if (m_aGroups[iGroup].Remove(pUnit) && bSend && CanSendGameCommand())
            SendCommand(MSG_REMOVE_FROM_GROUP, iGroup, pUnit->GetSelectionId());
}

// Sends nothing; it only makes sure that no pointer to the unit stays behind in the selection or a
// group.
void CCommandSender::OnUnitRemoved(Game::IGameUnit* pUnit)
{
    m_selection.Remove(pUnit);
    for (TSelection& group : m_aGroups)
        group.Remove(pUnit);
}

void CCommandSender::OnUnitReplaced(Game::IGameUnit* pNew, Game::IGameUnit* pOld)
{
    if (!pNew || !pOld)
        return;
    // The new unit enters only where the old one was a member, so a replacement never widens the
    // selection or a group.
    if (m_selection.Remove(pOld))
        m_selection.Add(pNew);
    for (TSelection& group : m_aGroups)
        if (group.Remove(pOld))
            group.Add(pNew);
}

void CCommandSender::Reset()
{
    Clear(m_selection);
    for (TSelection& group : m_aGroups)
        Clear(group);
    // With both flags back to false, the next SyncOptions sends any option that is switched on.
    m_bQueueOrdersSent = m_bSitePlanOptionSent = false;
    m_aidQueued.RemoveAll();
    m_aidRequeue.RemoveAll();
}

// ---- production and building ----

void CCommandSender::SendQueueUnit(int idDesign)
{
    if (!CanSendGameCommand())
        return;
    SyncOptions(false);
    SendCommand(MSG_QUEUE_UNIT, idDesign);
    // The design is noted only after the check above has passed, so the list holds what was handed
    // on for sending and not what was merely asked for.
    if (m_bFootball)
        m_aidQueued.Add(idDesign);
}

// SendQueueUnit notes each design in m_aidQueued again in football mode, so the next round reset
// carries it over once more. m_aidRequeue is not emptied here, and a second call would send the
// same designs again.
void CCommandSender::RequeueUnits()
{
    Base::TStack<int> aIds = m_aidRequeue;
    for (int i = 0; i < aIds.Count(); ++i)
        SendQueueUnit(aIds[i]);
}

// Has to run before RequeueUnits, which reads the list filled here. Emptying m_aidQueued lets the
// new round collect its own designs.
void CCommandSender::OnFootballRoundReset()
{
    m_aidRequeue = m_aidQueued;
    m_aidQueued.RemoveAll();
}

void CCommandSender::SendPlaceSitePlan(int nType, int ti)
{
    // Passing true makes SyncOptions send the site-plan option as well, ahead of the placement
    // that depends on it.
    SendSynced(true, MSG_PLACE_SITEPLAN, nType, 0, ti);
}

void CCommandSender::SendPlaceSitePlanLine(int nType, int ti, int ti2)
{
    SendSynced(true, MSG_PLACE_SITEPLAN_LINE, nType, 0, ti, ti2);
}

void CCommandSender::SendBuildSitePlan(int idSitePlan)
{
    SendSynced(false, MSG_BUILD_SITEPLAN, idSitePlan);
}

void CCommandSender::SendBuildYard(int idObj)
{
    SendSynced(false, MSG_BUILD_YARD, idObj);
}

void CCommandSender::SubmitDesign(const Base::CAnsiString& strSpec)
{
    BASE_ASSERT_TEXT(strSpec.Length() < 255, "cb < 255");
    // A text longer than c_cbMaxDesignText is dropped without a message or an error to the caller.
    if (!CanSendGameCommand() || strSpec.Length() > c_cbMaxDesignText)
        return;
    SRoundCommand cmd(MSG_MAKE_DESIGN);
    cmd.strText = strSpec;
    Base::COutBuffer out;
    WriteRoundCommand(out, cmd);
    Send(out);
}

void CCommandSender::SubmitDeleteDesign(int idDesign)
{
    if (CanSendGameCommand())
        SendCommand(MSG_DELETE_DESIGN, idDesign);
}

void CCommandSender::SendCancelQueuedItem(int idBuilding, int iItem, bool bFlag)
{
    if (CanSendGameCommand())
        SendCommand(MSG_CANCEL_QUEUED_ITEM, idBuilding, iItem, bFlag ? 1 : 0);
}

// ---- orders ----

void CCommandSender::SendAttack(Game::IGameMapObj* pTarget)
{
    // SendSynced makes the session check itself, but it returns nothing. Testing here as well
    // keeps the sink from being told of an attack that was not sent; the other orders with an
    // event do the same.
    if (!pTarget || !CanSendGameCommand())
        return;
    SendSynced(false, MSG_ATTACK, pTarget->GetId());
    if (m_pSink)
        m_pSink->OnUnitEvent(c_nEventAttack, pTarget);
}

void CCommandSender::SendHarvest(int ti)
{
    SendSynced(false, MSG_HARVEST, 0, 0, ti);
}

void CCommandSender::SendHutAction(int ti)
{
    SendSynced(false, MSG_HUT_ACTION, 0, 0, ti);
}

void CCommandSender::SendUnload(int idObj)
{
    SendSynced(false, MSG_UNLOAD, idObj);
}

void CCommandSender::SendEnterTunnel(Game::IGameMapObj* pTunnel)
{
    if (!pTunnel || !CanSendGameCommand())
        return;
    SendSynced(false, MSG_ENTER_TUNNEL, pTunnel->GetId());
    if (m_pSink)
        m_pSink->OnUnitEvent(c_nEventEnterTunnel, pTunnel);
}

void CCommandSender::SendMove(int ti)
{
    if (!CanSendGameCommand())
        return;
    SendSynced(false, MSG_MOVE, 0, 0, ti);
    if (m_pSink)
        m_pSink->OnTileEvent(c_nEventMove, ti);
}

void CCommandSender::SendFollow(Game::IGameMapObj* pObj)
{
    if (!pObj || !CanSendGameCommand())
        return;
    SendSynced(false, MSG_FOLLOW, pObj->GetId());
    if (m_pSink)
        m_pSink->OnUnitEvent(c_nEventFollow, pObj);
}

void CCommandSender::SendAttend(Game::IGameMapObj* pObj)
{
    if (!pObj || !CanSendGameCommand())
        return;
    SendSynced(false, MSG_ATTEND, pObj->GetId());
    if (m_pSink)
        m_pSink->OnUnitEvent(c_nEventAttend, pObj);
}

// The unit is named by its id, so neither the selection nor the options need a sync first.
void CCommandSender::SendExitTransport(int idUnit)
{
    if (CanSendGameCommand())
        SendCommand(MSG_EXIT_TRANSPORT, idUnit);
}

void CCommandSender::SendDropTech(int nTech)
{
    SendSynced(false, MSG_DROP_TECH, nTech);
}

void CCommandSender::SendDropSpecial(int nValue)
{
    SendSynced(false, MSG_DROP_SPECIAL, nValue);
}

void CCommandSender::SendDestroyObject(int idObj)
{
    if (CanSendGameCommand())
        SendCommand(MSG_DESTROY_OBJECT, idObj);
}

void CCommandSender::SendDestroySelection()
{
    if (!CanSendGameCommand())
        return;
    SyncSelection();
    // An id of 0 stands for the selection here, which is why it is synced first; SendDestroyObject
    // names its object and skips that step.
    SendCommand(MSG_DESTROY_OBJECT, 0);
}

void CCommandSender::SendFlee()
{
    if (!CanSendGameCommand())
        return;
    SendSynced(false, MSG_FLEE);
    // Read after SendSynced, because SyncOptions may just have changed it. While orders are being
    // queued, the local selection and groups stay as they are.
    if (m_bQueueOrdersSent)
        return;
    // The server takes fleeing units out of every group and empties the selection.
    for (TSelection::Itr it(m_selection); Game::IGameUnit* pUnit = it.Current(); it.Next())
        for (TSelection& group : m_aGroups)
            group.Remove(pUnit);
    // The selection may be emptied only now, as the loop above walks through it to find the units
    // to take out of the groups.
    Clear(m_selection);
}

void CCommandSender::SendWarpGateUse(int idGate, bool bUse)
{
    SendSynced(false, MSG_WARP_GATE_USE, idGate, bUse ? 1 : 0);
}

void CCommandSender::SendOrderOnObject(int nOrder, Game::IGameMapObj* pObj)
{
    if (!pObj || !CanSendGameCommand())
        return;
    // The object's tile travels along with its id, taken at the moment of sending.
    SendSynced(false, MSG_ORDER_ON_OBJECT, nOrder, pObj->GetId(), int(pObj->GetTileIndex()));
    if (m_pSink)
        m_pSink->OnUnitEvent(nOrder, pObj);
}

void CCommandSender::SendOrderAtTile(int nOrder, int ti)
{
    if (!CanSendGameCommand())
        return;
    SendSynced(false, MSG_ORDER_AT_TILE, nOrder, 0, ti);
    if (m_pSink)
        m_pSink->OnTileEvent(nOrder, ti);
}

void CCommandSender::SubmitOrder(int nOrder, int nParam)
{
    if (!CanSendGameCommand())
        return;
    // A parameter beyond the technologies names a map-object type; the executor refuses what is
    // neither, so the message still goes and every machine ignores it alike.
    int nMoType = int(Game::CGameTechDesign::ToMoType(Game::GAME_TECH(nParam)));
    // A parameter from 0 to 56 passes as a technology. From 57 on, or below 0, the converted value
    // must lie within the map-object types; if it does not, the case is only traced.
    if ((nParam < 0 || nParam >= c_cTechs) && (nMoType < 0 || nMoType >= Game::MO_TOTAL))
    {
        Base::CString strName = m_pPlayer->GetName();
        BASE_TRACE(BASE_TRACE_CHANNEL, 1,
                   u"TECH_TYPE or MO_TYPE invalid (tech=%d motype=%d) (order=%d) (player=%s)\n", nParam,
                   nMoType, nOrder, strName.c_str());
    }
    // Zero counts as no parameter and takes the message without one, so the receiver cannot tell a
    // parameter of 0 from a missing one.
    if (nParam != 0)
        SendSynced(false, MSG_ORDER_TECH_PARAM, nOrder, nParam);
    else
        SendSynced(false, MSG_ORDER, nOrder);
    if (m_pSink)
        m_pSink->OnOrderEvent(nOrder, nParam);
}

void CCommandSender::Resign()
{
    if (CanSendGameCommand())
        SendCommand(MSG_LEAVE_GAME);
}

// The receiver's presence, the receiver's state and the amount are checked in that order, and the
// first failure fills strError and returns false. True means that the message was handed to Send;
// strError is then left untouched.
bool CCommandSender::SendDonateResource(const Base::CString& strReceiver, int nResType, int nAmount,
                                        Base::CString& strError)
{
    const Game::SGameSettings::SPlayer* pSlot = Game::CGame::GameSettings()->FindPlayer(strReceiver);
    if (!pSlot)
    {
        strError = Base::CString(300, u"%s is not in the game.", strReceiver.c_str());
        return false;
    }
    if (pSlot->playerState > c_nLastPlayingState)
    {
        strError = Base::CString(300, u"%s is not playing.", strReceiver.c_str());
        return false;
    }
    // Both ends are allowed: 1 and 10000 pass, 0 and 10001 are refused.
    if (nAmount < 1 || nAmount > c_cMaxDonation)
    {
        strError = Base::CString(100, u"%d is not a valid amount.", nAmount);
        return false;
    }
    SendCommand(MSG_DONATE_RESOURCE, pSlot->idPlayer, nResType, nAmount);
    return true;
}

// ---- before the game ----

void CCommandSender::SendBytes(int nType, std::initializer_list<int> aBytes)
{
    Base::COutBuffer out;
    out.PutUChar(uint8_t(nType));
    // Each value is cut to one byte, so 256 would arrive as 0; callers must stay within 0 to 255.
    for (int n : aBytes)
        out.PutUChar(uint8_t(n));
    Send(out);
}

void CCommandSender::BootPlayer(int idPlayer)
{
    if (m_bHost)
        SendBytes(MSG_BOOT, {idPlayer});
}

void CCommandSender::AddComputerPlayer()
{
    if (m_bHost)
        SendBytes(MSG_ADD_CPU, {});
}

void CCommandSender::SetTeam(int iTeam)
{
    // The leading 1 means the sender's own slot and no player id follows. SetPlayerTeam sends 0
    // instead, then the id, and the race messages use the same layout.
    SendBytes(MSG_SET_TEAM, {1, iTeam});
}

void CCommandSender::SetRace(int iRace)
{
    SendBytes(MSG_SET_RACE, {1, iRace});
}

void CCommandSender::SetPlayerTeam(int idPlayer, int iTeam)
{
    SendBytes(MSG_SET_TEAM, {0, idPlayer, iTeam});
}

void CCommandSender::SetPlayerRace(int idPlayer, int iRace)
{
    SendBytes(MSG_SET_RACE, {0, idPlayer, iRace});
}

void CCommandSender::StepComputerDifficulty(int idPlayer)
{
    SendBytes(MSG_CPU_DIFFICULTY, {idPlayer});
}

void CCommandSender::SendPlayerFlags(bool bFlagA, bool bFlagB)
{
    if (!m_pPlayer)
        return;
    // The two flags become one number: A alone gives 1, B alone 2, both 3.
    int nFlags = (bFlagA ? 1 : 0) + (bFlagB ? 2 : 0);
    const INetPlayer* pNetPlayer = INetPlayer::LookUpNetPlayer(m_pPlayer->GetId());
    // Nothing is sent if the net player already shows these flags. If no net player is found there
    // is nothing to compare with, and the message goes out.
    if (pNetPlayer && pNetPlayer->GetPlayerFlags() == nFlags)
        return;
    SendBytes(MSG_PLAYER_FLAGS, {nFlags});
}

void CCommandSender::SetOwnState(int nState)
{
    SendBytes(MSG_PLAYER_STATE, {nState});
}

void CCommandSender::LeaveGame(bool bToLobby)
{
    constexpr int c_nQuitToLobby = 3;
    constexpr int c_nQuitLeft = 1;
    // CanSendGameCommand is not asked, so an eliminated player can still leave.
    SendBytes(MSG_PLAYER_QUITS, {bToLobby ? c_nQuitToLobby : c_nQuitLeft});
}

void CCommandSender::SendFlare(const Game::SPos& pos)
{
    // The player is needed because its id ends the message. Elimination is not tested, so it does
    // not stop a flare.
    if (!m_pOutbox || !m_pPlayer)
        return;
    Base::COutBuffer out;
    out.PutUChar(MSG_FLARE);
    out.PutFloat(pos.x);
    out.PutFloat(pos.y);
    out.PutUChar(uint8_t(m_pPlayer->GetId()));
    Send(out);
}

void CCommandSender::SendPlayerFlag(const Base::CString& strPlayer, bool bFlag)
{
    const Game::SGameSettings::SPlayer* pSlot = Game::CGame::GameSettings()->FindPlayer(strPlayer);
    // The name has to belong to a slot in the game settings, since the message identifies the
    // player by that slot's id; an unknown name sends nothing.
    if (!m_pOutbox || !pSlot)
        return;
    Base::COutBuffer out;
    out.PutUChar(MSG_PLAYER_SIGNAL);
    out.PutUChar(bFlag ? 1 : 0);
    out.PutUChar(pSlot->idPlayer);
    Send(out);
}

} // namespace Tethra
