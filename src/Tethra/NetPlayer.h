// Network players: the multiplayer side of each human player inside the running game. Every
// machine holds one per human player, registered under the player's id (the network id of round
// headers), and applies that player's round commands through it. It keeps what the game does not:
// the selection, the selected structure, ten control groups and the two command flags. Since every
// machine applies the same commands in the same order, the selections are the same everywhere; the
// selection is a hash set whose walk follows its entry array, so its order is too.
//
//   INetPlayer* p = CreateNetPlayer(pGamePlayer);   // registered and linked
//   INetPlayer::LookUpNetPlayer(id)->Move(ti, false);
//   DestroyAllNetPlayers();                          // with the game client
#pragma once

#include "Game/NetPlayerSink.h"
#include "base/CString.h"
#include "base/Hash.h"
#include "base/Stack.h"

#include <cstdint>
#include <vector>

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Game
{
class IGamePlayer;
class IGameMapObj;
class IGameUnit;
} // namespace Game

namespace Tethra
{

// At most this many units join a selection one by one.
constexpr int c_cMaxSelection = 64;
constexpr int c_cControlGroups = 10;

using TSelection = Base::THash<Game::IGameUnit*>;

// What the game tells a network player of its objects.
class INetPlayerEvents : public Game::INetPlayerSink
{
public:
    virtual bool IsSelected(const Game::IGameUnit* pUnit) const = 0;
    // Forgets the selected structure when it is pObj; returns the selected structure as it was.
    virtual Game::IGameMapObj* OnMapObjRemoved(const Game::IGameMapObj* pObj) = 0;
    virtual void OnMapObjReplaced(Game::IGameMapObj* pNew, const Game::IGameMapObj* pOld) = 0;
};

class INetPlayer : public INetPlayerEvents
{
public:
    virtual Base::CString& GetName(Base::CString& str) const = 0;
    virtual Base::CString& GetDisplayName(Base::CString& str) const = 0;
    // Unlinks from the game player and leaves the registry.
    virtual void Detach() = 0;
    virtual void Destroy() = 0;
    virtual void Save(Base::COutStream& out) const = 0;
    virtual int GetId() const = 0;
    virtual Game::IGamePlayer* GetGamePlayer() const = 0;
    virtual void SetAuxValue(int nValue) = 0;
    virtual int GetAuxValue() const = 0;
    virtual TSelection& GetSelection() = 0;
    virtual Game::IGameMapObj* GetSelectedStructure() const = 0;
    virtual const Base::TStack<int>& GetGroup(int iGroup) const = 0;

    virtual void ClearSelection() = 0;
    virtual void ClearSelectedStructure() = 0;
    virtual void SelectMapObj(Game::IGameMapObj* pObj) = 0;
    // Commands 117 to 119: the selection list is read from the stream.
    virtual void SelectUnits(Base::CInStream& in, int nCommand) = 0;
    virtual void AddToSelection(Game::IGameUnit* pUnit) = 0;
    virtual bool RemoveFromSelection(Game::IGameUnit* pUnit) = 0;
    virtual void SetGroup(int iGroup) = 0;
    virtual void RecallGroup(int iGroup, bool bAdd) = 0;
    virtual void RemoveFromGroup(int iGroup, int idSelection) = 0;
    virtual void QueueUnit(int idDesign) = 0;
    virtual void PlaceSitePlan(int nType, int ti) = 0;
    virtual void PlaceSitePlanLine(int nType, int ti, int ti2) = 0;
    virtual void Attack(int idTarget) = 0;
    virtual void Harvest(int ti) = 0;
    virtual void HutAction(int ti) = 0;
    virtual void Unload(int idObj) = 0;
    virtual void EnterTunnel(int idObj) = 0;
    virtual void Move(int ti, bool bEngage) = 0;
    virtual void Follow(int idObj) = 0;
    virtual void AttendTo(int idObj) = 0;
    virtual void DestroySelection() = 0;
    virtual void DropTech(int nTech) = 0;
    virtual void DropSpecialObj(int nValue) = 0;
    virtual void Flee() = 0;
    virtual void DonateResource(int idReceiver, int nResType, int nAmount) = 0;
    virtual void SetWarpGateUse(int idGate, bool bUse) = 0;
    virtual void BuildSitePlan(int idSitePlan) = 0;
    virtual void BuildYard(int idObj) = 0;
    virtual void ExitTransport(int idUnit) = 0;
    virtual void MakeDesign(const Base::CAnsiString& strSpec) = 0;
    virtual void SetPlayerFlags(int nFlags) = 0;
    virtual int GetPlayerFlags() const = 0;
    virtual void OrderOnObject(int nOrder, int idObj, int ti) = 0;
    virtual void OrderAtTile(int nOrder, int ti) = 0;
    virtual void OrderWithTech(int nOrder, int nTech) = 0;
    virtual void SetQueueOrders(bool bQueue) = 0;
    virtual bool GetQueueOrders() const = 0;
    virtual void SetSitePlanOption(bool bOption) = 0;
    virtual bool GetSitePlanOption() const = 0;
    virtual void Quit(int nReason) = 0;

    // The network player registered under the id, or null.
    static INetPlayer* LookUpNetPlayer(int id);
    // The network player behind a game player's link, or null.
    static INetPlayer* FromSink(Game::INetPlayerSink* pSink);
    static int CountNetPlayers();

protected:
    ~INetPlayer() = default;
};

// A network player for the game player, registered under its id and linked to it.
INetPlayer* CreateNetPlayer(Game::IGamePlayer* pGamePlayer);
// A network player from its save record; throws CError "save file invalid IVC2" for a missing
// player and "save file invalid IVC3" for a missing unit.
INetPlayer* LoadNetPlayer(Base::CInStream& in);
void DestroyAllNetPlayers();
// The player's units other than peons in the game's object order: what MSG_SELECT_ARMY_TOGGLE
// starts from on every machine.
void CollectArmy(const Game::IGamePlayer* pPlayer, std::vector<Game::IGameUnit*>& aArmy);

} // namespace Tethra
