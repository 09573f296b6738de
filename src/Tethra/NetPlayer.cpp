/*
 * Turns one player's commands into orders for the units and structures of the game. Each net
 * player remembers what later commands act on, either selected units or one structure, along with
 * control groups and two order modes, so a selecting command has to come before the order meant
 * for it. Order methods look up their target, walk the selection and hand each unit its order. A
 * table by id finds the net players, and the game calls back into them when an object leaves or is
 * replaced. Saving covers the selection and modes, but not the groups.
 */
#include "Tethra/NetPlayer.h"

#include "Game/Combat/Attackee.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/WarpGate.h"
#include "Game/Game.h"
#include "Game/World/GameTile.h"
#include "Game/World/LastSeenObj.h"
#include "Game/World/MapObj.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Economy/Peon.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/Structures/Tower.h"
#include "Game/Units/Unit.h"
#include "GameBase/Design.h"
#include "GameBase/GameSettings.h"
#include "GameBase/RaceType.h"
#include "Tethra/Round.h"
#include "Tethra/RoundCommands.h"
#include "Tethra/TethraSink.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tethra
{

namespace
{

// OrderAtTile sends orders 0 and 1 through Move, which spreads a group around the target; other
// tile orders go to the selection as they are.
constexpr int c_nOrderMove = 0;
constexpr int c_nOrderMoveAndEngage = 1;
constexpr int c_nOrderArmHut = 39;
constexpr int c_nOrderMakeGenerator = 40;
constexpr int c_nOrderSetFleePoint = 48;
constexpr int c_nOrderFleeUnits = 49;
constexpr int c_nGameTypeFootball = 3;
// These two also index the resource names in DonateResource, so they must keep to the order of
// that array.
constexpr int c_nResPeople = 1;
constexpr int c_nResGas = 2;
// With queueing on, a single QueueUnit command asks the factory for this many units.
constexpr int c_cQueuedWhenQueueing = 5;

// The constructor enters a player here and Detach takes it out, so a detached player can no longer
// be looked up, even before it is destroyed.
Base::THashMap<INetPlayer*, int> s_mapNetPlayers(0, nullptr, 0.75f);

// The order interface is reached through CMapObj, by the implicit conversion on return. A null
// object or a failed cast comes out as null, so callers test the result before they submit.
Game::IGameOrderable* OrderableOf(Game::IGameMapObj* pObj)
{
    Game::CMapObj* pMapObj = pObj ? pObj->CastToMapObj() : nullptr;
    return pMapObj;
}

// An object that exists but is off the map does not count as live. RecallGroup passes over it for
// now, yet its id stays in the group and may be recalled later.
bool IsLive(Game::IGameMapObj* pObj)
{
    return pObj && !pObj->IsDestroyed() && pObj->IsOnMap();
}

// The selecting methods keep either units or one structure selected, never both: each clears the
// one before it sets the other. Orders rely on this, as many of them serve the units and the
// structure in turn.
class CNetPlayerImpl final : public INetPlayer
{
public:
    // The id must not be in use yet. The object registers itself twice, in the table for lookups
    // and with the game player as its sink for callbacks, and Detach undoes both. A null game
    // player is accepted and simply gets no sink.
    explicit CNetPlayerImpl(Game::IGamePlayer* pGamePlayer, int id) : m_pGamePlayer(pGamePlayer), m_id(id)
    {
        BASE_ASSERT_TEXT(s_mapNetPlayers.Find(m_id) == nullptr, "m_mapNetPlayers.Find(m_id) == NULL");
        s_mapNetPlayers.Add(this, m_id);
        if (m_pGamePlayer)
            m_pGamePlayer->SetNetPlayerSink(this);
    }

    // ---- INetPlayerEvents ----
    bool IsSelected(const Game::IGameUnit* pUnit) const override
    {
        // The set is keyed by non-const pointers, so the cast is needed for the lookup; the unit
        // itself is not changed.
        return m_selection.Find(const_cast<Game::IGameUnit*>(pUnit));
    }
    // Returns the structure that was selected before the call, whether or not it is the one
    // removed, so the caller can compare it with pObj. Group entries stay, as they are ids that
    // RecallGroup checks again.
    Game::IGameMapObj* OnMapObjRemoved(const Game::IGameMapObj* pObj) override
    {
        // A unit that left must not stay in the selection that later orders go to.
        if (Game::CUnit* pUnit = pObj ? const_cast<Game::IGameMapObj*>(pObj)->CastToUnit() : nullptr)
            m_selection.Remove(pUnit);
        // Kept before the field is cleared, or the caller would get null in just the case that
        // matters.
        Game::IGameMapObj* pSelected = m_pSelectedStructure;
        if (pSelected == pObj)
            m_pSelectedStructure = nullptr;
        return pSelected;
    }
    // Groups hold ids, so each entry with the old id is rewritten to the new one, while the
    // selected structure is held by pointer and is swapped directly. If either object is null
    // nothing changes.
    void OnMapObjReplaced(Game::IGameMapObj* pNew, const Game::IGameMapObj* pOld) override
    {
        if (!pNew || !pOld)
            return;
        for (Base::TStack<int>& group : m_aGroups)
            for (int i = 0; i < group.Count(); ++i)
                if (group[i] == pOld->GetId())
                    group[i] = pNew->GetId();
        if (m_pSelectedStructure == pOld)
            m_pSelectedStructure = pNew;
    }

    // ---- identity and lifetime ----
    Base::CString& GetName(Base::CString& str) const override
    {
        // The placeholder gives trace lines a name even after Detach; GetDisplayName returns an
        // empty string in that case instead.
        str = m_pGamePlayer ? m_pGamePlayer->GetName() : Base::CString(u"unknown netplayer");
        return str;
    }
    Base::CString& GetDisplayName(Base::CString& str) const override
    {
        str = m_pGamePlayer ? m_pGamePlayer->GetName() : Base::CString();
        return str;
    }
    // The game player's sink is cleared only while it is still this object, so a net player that
    // has taken its place keeps its callbacks. Afterwards m_pGamePlayer is null, which is why the
    // name methods and Quit test it.
    void Detach() override
    {
        if (m_pGamePlayer && m_pGamePlayer->GetNetPlayerSink() == this)
            m_pGamePlayer->SetNetPlayerSink(nullptr);
        m_pGamePlayer = nullptr;
        s_mapNetPlayers.Remove(m_id);
    }
    // The object deletes itself, so it must come from new and must not be touched after this call.
    void Destroy() override
    {
        Detach();
        delete this;
    }
    void Save(Base::COutStream& out) const override;
    int GetId() const override { return m_id; }
    Game::IGamePlayer* GetGamePlayer() const override { return m_pGamePlayer; }
    void SetAuxValue(int nValue) override { m_nAuxValue = nValue; }
    int GetAuxValue() const override { return m_nAuxValue; }
    TSelection& GetSelection() override { return m_selection; }
    Game::IGameMapObj* GetSelectedStructure() const override { return m_pSelectedStructure; }
    // The index is used as it is, so callers must pass 0 to c_cControlGroups - 1. The reference
    // stays good only as long as the net player does.
    const Base::TStack<int>& GetGroup(int iGroup) const override { return m_aGroups[iGroup]; }

    // ---- selection ----
    void ClearSelection() override
    {
        m_pSelectedStructure = nullptr;
        m_selection.RemoveAll();
    }
    void ClearSelectedStructure() override { m_pSelectedStructure = nullptr; }
    void SelectMapObj(Game::IGameMapObj* pObj) override;
    void SelectUnits(Base::CInStream& in, int nCommand) override;
    // A selected structure must have been cleared first. A unit already selected, or one beyond
    // c_cMaxSelection, is left out without a word.
    void AddToSelection(Game::IGameUnit* pUnit) override
    {
        BASE_ASSERT_TEXT(m_pSelectedStructure == nullptr, "m_pSelectedStructure == NULL");
        if (m_selection.Count() < c_cMaxSelection && !m_selection.Find(pUnit))
            m_selection.Add(pUnit);
    }
    bool RemoveFromSelection(Game::IGameUnit* pUnit) override { return m_selection.Remove(pUnit); }
    void SetGroup(int iGroup) override;
    void RecallGroup(int iGroup, bool bAdd) override;
    void RemoveFromGroup(int iGroup, int idSelection) override;

    // ---- commands ----
    void QueueUnit(int idDesign) override;
    // A single site plan is a line without an end tile, marked by -1.
    void PlaceSitePlan(int nType, int ti) override { PlaceSitePlanLine(nType, ti, -1); }
    // Works only when exactly one unit is selected and that unit is a peon; with two peons
    // selected nothing is placed.
    void PlaceSitePlanLine(int nType, int ti, int ti2) override
    {
        Game::IGameUnit* pUnit = GetOnlySelectedUnit();
        if (Game::IGamePeon* pPeon = pUnit ? pUnit->GetPeon() : nullptr)
            pPeon->OrderPlaceSitePlan(Game::MO_TYPE(nType), Game::STileIndex::Unchecked(ti),
                                      Game::STileIndex::Unchecked(ti2), m_bSitePlanOption, Replace());
    }
    void Attack(int idTarget) override;
    // Selected units that are no peons are left out by SelectedPeons and keep their present
    // orders.
    void Harvest(int ti) override
    {
        for (Game::IGamePeon* pPeon : SelectedPeons())
            pPeon->OrderHarvest(Game::STileIndex::Unchecked(ti), Replace());
    }
    void HutAction(int ti) override;
    // The resource is fixed to people, and an id that finds no object leaves the peons as they
    // are.
    void Unload(int idObj) override
    {
        Game::IGameMapObj* pObj = Game::IGameMapObj::LookUpGameMapObj(idObj);
        if (!pObj)
            return;
        for (Game::IGamePeon* pPeon : SelectedPeons())
            pPeon->OrderUnload(pObj, c_nResPeople, Replace());
    }
    // The lookup only proves that the object exists; the order itself takes the id.
    void EnterTunnel(int idObj) override
    {
        if (!Game::IGameMapObj::LookUpGameMapObj(idObj))
            return;
        for (Game::IGameUnit* pUnit : SelectedUnits())
            pUnit->OrderEnterTunnel(idObj, Replace());
    }
    void Move(int ti, bool bEngage) override;
    void Follow(int idObj) override
    {
        for (Game::IGameUnit* pUnit : SelectedUnits())
            pUnit->OrderFollow(idObj, Replace());
    }
    void AttendTo(int idObj) override
    {
        for (Game::IGameUnit* pUnit : SelectedUnits())
            pUnit->OrderAttendTo(idObj, Replace());
    }
    void DestroySelection() override;
    void DropTech(int nTech) override
    {
        if (Game::IGameUnit* pUnit = GetOnlySelectedUnit())
            pUnit->OrderDropTech(nTech, Replace());
    }
    void DropSpecialObj(int nValue) override
    {
        if (Game::IGameUnit* pUnit = GetOnlySelectedUnit())
            pUnit->OrderDropSpecialObj(nValue, Replace());
    }
    void Flee() override;
    void DonateResource(int idReceiver, int nResType, int nAmount) override;
    void SetWarpGateUse(int idGate, bool bUse) override;
    void BuildSitePlan(int idSitePlan) override;
    // An object of a type other than 25 is ignored before any peon is asked.
    void BuildYard(int idObj) override
    {
        Game::IGameMapObj* pObj = Game::IGameMapObj::LookUpGameMapObj(idObj);
        if (!pObj || pObj->GetType() != Game::MO_TYPE(25))
            return;
        for (Game::IGamePeon* pPeon : SelectedPeons())
            pPeon->OrderBuildYard(pObj, Replace());
    }
    void ExitTransport(int idUnit) override;
    void MakeDesign(const Base::CAnsiString& strSpec) override
    {
        if (!Game::CreateDesign(strSpec.c_str(), nullptr, m_id))
            TellLocalPlayer(Base::CString(u"Failed to make design."));
    }
    // Only the two lowest bits are kept: 7 is stored as 3 and 4 as 0.
    void SetPlayerFlags(int nFlags) override { m_nPlayerFlags = nFlags & 3; }
    int GetPlayerFlags() const override { return m_nPlayerFlags; }
    void OrderOnObject(int nOrder, int idObj, int ti) override;
    void OrderAtTile(int nOrder, int ti) override;
    void OrderWithTech(int nOrder, int nTech) override
    {
        SubmitToSelection(Game::SOrderParams(Game::COrderType(nOrder), nTech, Game::STileIndex(), nullptr));
    }
    void SetQueueOrders(bool bQueue) override { m_bQueueOrders = bQueue; }
    bool GetQueueOrders() const override { return m_bQueueOrders; }
    void SetSitePlanOption(bool bOption) override { m_bSitePlanOption = bOption; }
    bool GetSitePlanOption() const override { return m_bSitePlanOption; }
    // The round client and the game player may both be absent and are skipped then, but the sink
    // is told in either case. The net player stays registered; taking it out is left to Detach or
    // Destroy.
    void Quit(int nReason) override
    {
        if (g_pRoundClient)
            g_pRoundClient->OnPlayerQuit(m_id, nReason);
        if (m_pGamePlayer)
            m_pGamePlayer->OnTimeoutOccurs();
        g_pSink->OnNetPlayerQuit(m_id, nReason);
    }

    void LoadSelection(Base::CInStream& in);

private:
    // The order methods of units and peons take a flag to replace present orders, while
    // SubmitOrder takes the queue flag itself. The two have opposite senses, so they must not be
    // exchanged.
    bool Replace() const { return !m_bQueueOrders; }
    // The last test matters when both players are null, which would otherwise count as a match.
    bool IsLocalPlayer() const { return g_pRoundClient && g_pRoundClient->GetPlayer() == m_pGamePlayer && m_pGamePlayer; }
    // Messages about a refused command are shown only on the machine whose own player gave it.
    void TellLocalPlayer(const Base::CString& strText) const
    {
        if (IsLocalPlayer())
            g_pSink->ShowMessage(strText, -1);
    }
    // Callers loop over a copy, so the walk goes on unharmed when a callback such as
    // OnMapObjRemoved takes a unit out of m_selection in the middle of it.
    std::vector<Game::IGameUnit*> SelectedUnits()
    {
        std::vector<Game::IGameUnit*> aUnits;
        for (TSelection::Itr it(m_selection); Game::IGameUnit* pUnit = it.Current(); it.Next())
            aUnits.push_back(pUnit);
        return aUnits;
    }
    std::vector<Game::IGamePeon*> SelectedPeons()
    {
        std::vector<Game::IGamePeon*> aPeons;
        for (Game::IGameUnit* pUnit : SelectedUnits())
            if (Game::IGamePeon* pPeon = pUnit->GetPeon())
                aPeons.push_back(pPeon);
        return aPeons;
    }
    Game::IGameUnit* GetOnlySelectedUnit()
    {
        return m_selection.Count() == 1 ? m_selection.GetFirst() : nullptr;
    }
    // The unit of this player known by the selection id, or null.
    Game::IGameUnit* FindUnitBySelectionId(int idSelection) const
    {
        // Selection ids are not the key of this table, so every object is tried until one fits.
        // The owner is part of the test: the same selection id on another player's unit does not
        // match.
        for (Base::THashMap<Game::CMapObj*, int>::Itr it(Game::g_aMapObjs); Game::CMapObj** pp = it.Current(); it.Next())
        {
            Game::IGameUnit* pUnit = (*pp)->CastToGameUnit();
            if (pUnit && pUnit->GetGamePlayer() == m_pGamePlayer && pUnit->GetSelectionId() == idSelection &&
                !pUnit->IsDestroyed())
                return pUnit;
        }
        return nullptr;
    }
    // Adds to whatever is selected, so a caller that wants the army alone clears the selection
    // first.
    void SelectArmy()
    {
        std::vector<Game::IGameUnit*> aArmy;
        CollectArmy(m_pGamePlayer, aArmy);
        for (Game::IGameUnit* pUnit : aArmy)
            if (!m_selection.Find(pUnit))
                m_selection.Add(pUnit);
    }
    void SubmitToSelection(const Game::SOrderParams& params)
    {
        for (Game::IGameUnit* pUnit : SelectedUnits())
            SubmitTo(pUnit, params);
        if (m_pSelectedStructure)
            SubmitTo(m_pSelectedStructure, params);
    }
    // An object that cannot take this type of order is skipped, so a mixed selection obeys as far
    // as it can. HutAction and Flee submit without asking first.
    void SubmitTo(Game::IGameMapObj* pObj, const Game::SOrderParams& params)
    {
        Game::IGameOrderable* pOrderable = OrderableOf(pObj);
        if (pOrderable && pOrderable->CanSubmitOrder(params.type))
            pOrderable->SubmitOrder(params.type, params, m_bQueueOrders);
    }
    Game::IGameFactory* FindFactory(const Game::CDesign& design) const;

    // Not owned, and null once Detach has run.
    Game::IGamePlayer* m_pGamePlayer;
    // Kept separately from the game player so that the table entry can still be found and removed
    // when that pointer is null.
    int m_id;
    // Only stored and handed back; no method here acts on it.
    int m_nAuxValue = -1;
    int m_nPlayerFlags = 0;
    bool m_bQueueOrders = false;
    bool m_bSitePlanOption = false;
    // Holds plain pointers, so OnMapObjRemoved has to be called before a selected unit is gone.
    TSelection m_selection{0, nullptr, 0.75f};
    // Holds object ids, not pointers and not selection ids, so an entry may outlive its object and
    // is checked on recall.
    Base::TStack<int> m_aGroups[c_cControlGroups];
    Game::IGameMapObj* m_pSelectedStructure = nullptr;
};

// pObj must not be null. An object of another player is traced and refused, and the present
// selection stays as it was.
void CNetPlayerImpl::SelectMapObj(Game::IGameMapObj* pObj)
{
    if (pObj->GetGamePlayer() != m_pGamePlayer)
    {
        Base::CString strName;
        BASE_TRACE(BASE_TRACE_CHANNEL, 1,
                   u"%s tried to select map obj ID=%d, but this unit isn't his--someone is probably out-of-sync\n",
                   GetName(strName).c_str(), pObj->GetId());
        return;
    }
    if (Game::IGameUnit* pUnit = pObj->CastToGameUnit())
    {
        // This drops the selected structure too, which AddToSelection insists on.
        ClearSelection();
        AddToSelection(pUnit);
        return;
    }
    m_selection.RemoveAll();
    m_pSelectedStructure = pObj;
}

// The command decides what the list of ids means. MSG_SELECT_UNITS starts empty and adds the units
// listed. MSG_SELECT_ARMY_TOGGLE starts with the whole army and toggles them: an army of units 4,
// 7 and 9 with 7 in the list leaves 4 and 9. Any other command toggles them in the present
// selection.
void CNetPlayerImpl::SelectUnits(Base::CInStream& in, int nCommand)
{
    m_pSelectedStructure = nullptr;
    if (nCommand == MSG_SELECT_UNITS)
        m_selection.RemoveAll();
    else if (nCommand == MSG_SELECT_ARMY_TOGGLE)
    {
        m_selection.RemoveAll();
        SelectArmy();
    }
    // The whole list is read before any id is applied, so a damaged message cannot leave half of
    // it selected.
    Base::TStack<int> aIds;
    int cb = 0;
    if (!ReadSelectionList(in, aIds, &cb))
    {
        BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"Data error reading network msg: c=%d\n", cb);
        // The rest of the message cannot be made sense of, so it is skipped and the stream marked
        // as failed, which tells the caller. The selection ends up empty.
        in.Skip(in.GetBytesLeft());
        in.SetError();
        m_selection.RemoveAll();
        return;
    }
    for (int i = 0; i < aIds.Count(); ++i)
    {
        Game::IGameUnit* pUnit = FindUnitBySelectionId(aIds[i]);
        // A unit may be gone by the time the command is carried out, so a missing id is passed
        // over and the others still count.
        if (!pUnit)
        {
            Base::CString strName;
            BASE_TRACE(BASE_TRACE_CHANNEL, 3, u"%s's unit selection id = %d is no longer selectable.\n",
                       GetName(strName).c_str(), aIds[i]);
            continue;
        }
        // An id listed twice is harmless here, as the second finds the unit selected. When
        // toggling, Remove reports whether the unit was there and a unit that was not is added, so
        // a repeated id cancels itself.
        if (nCommand == MSG_SELECT_UNITS)
        {
            if (!m_selection.Find(pUnit))
                m_selection.Add(pUnit);
        }
        else if (!m_selection.Remove(pUnit))
            m_selection.Add(pUnit);
    }
}

// The old content is replaced, so storing with nothing selected empties the group. A selected
// structure makes a group of one. An index out of range is ignored.
void CNetPlayerImpl::SetGroup(int iGroup)
{
    if (iGroup < 0 || iGroup >= c_cControlGroups)
        return;
    Base::TStack<int>& group = m_aGroups[iGroup];
    group.RemoveAll();
    if (m_pSelectedStructure)
    {
        group.Add(m_pSelectedStructure->GetId());
        return;
    }
    for (Game::IGameUnit* pUnit : SelectedUnits())
        group.Add(pUnit->GetId());
}

void CNetPlayerImpl::RecallGroup(int iGroup, bool bAdd)
{
    if (iGroup < 0 || iGroup >= c_cControlGroups)
        return;
    // Cleared even when adding, because AddToSelection may not be called with a structure
    // selected.
    m_pSelectedStructure = nullptr;
    if (!bAdd)
        m_selection.RemoveAll();
    const Base::TStack<int>& group = m_aGroups[iGroup];
    for (int i = 0; i < group.Count(); ++i)
    {
        Game::IGameMapObj* pObj = Game::IGameMapObj::LookUpGameMapObj(group[i]);
        if (!IsLive(pObj))
            continue;
        if (Game::IGameUnit* pUnit = pObj->CastToGameUnit())
        {
            AddToSelection(pUnit);
            continue;
        }
        // The first live structure in the group ends the recall and takes over: units gathered so
        // far are dropped, also those that bAdd had kept.
        m_pSelectedStructure = pObj;
        m_selection.RemoveAll();
        return;
    }
}

// The command names the unit by selection id while groups store object ids, so the unit has to be
// found first. One that is destroyed or belongs to another player is not found, and the group
// stays unchanged.
void CNetPlayerImpl::RemoveFromGroup(int iGroup, int idSelection)
{
    if (iGroup < 0 || iGroup >= c_cControlGroups)
        return;
    Game::IGameUnit* pUnit = FindUnitBySelectionId(idSelection);
    if (!pUnit)
        return;
    Base::TStack<int>& group = m_aGroups[iGroup];
    // Returns right after the removal, so a single entry is taken out.
    for (int i = group.Count(); i-- > 0;)
        if (group[i] == pUnit->GetId())
        {
            group.RemoveAt(i);
            return;
        }
}

// The player's selected structure is used if its type can build the design. Without one, only game
// type 3 goes on to search the whole map; in other games the answer is null and QueueUnit tells
// the player what is missing.
Game::IGameFactory* CNetPlayerImpl::FindFactory(const Game::CDesign& design) const
{
    const Base::TStack<Game::MO_TYPE>& aTypes = design.GetFactories();
    if (m_pSelectedStructure && m_pSelectedStructure->GetGamePlayer() == m_pGamePlayer)
        for (int i = 0; i < aTypes.Count(); ++i)
            if (aTypes[i] == m_pSelectedStructure->GetType())
                return m_pSelectedStructure->CastToGameFactory();
    if (Game::CGame::GameSettings()->core.nGameType != c_nGameTypeFootball)
        return nullptr;
    // The types form the outer loop, so a factory of the first listed type anywhere on the map
    // wins over one of the second.
    for (int i = 0; i < aTypes.Count(); ++i)
        for (Base::THashMap<Game::CMapObj*, int>::Itr it(Game::g_aMapObjs); Game::CMapObj** pp = it.Current(); it.Next())
            if ((*pp)->GetType() == aTypes[i] && (*pp)->GetGamePlayer() == m_pGamePlayer && !(*pp)->IsDestroyed())
                if (Game::IGameFactory* pFactory = (*pp)->CastToGameFactory())
                    return pFactory;
    return nullptr;
}

void CNetPlayerImpl::QueueUnit(int idDesign)
{
    Game::CDesign* pDesign = Game::CDesign::LookUpDesign(idDesign);
    if (!pDesign)
        return;
    Game::IGameFactory* pFactory = FindFactory(*pDesign);
    if (!pFactory)
    {
        Base::CString strFactory = Game::IGameMapObjBase::GetMapObjName(pDesign->GetPreferredFactoryType(), true);
        TellLocalPlayer(Base::CString(1023, u"You need to have a %s to build %s.", strFactory.c_str(),
                                      pDesign->GetName().c_str()));
        return;
    }
    // The first failure ends the loop and is reported once. Units queued before it stay: if the
    // third of five fails, two remain.
    int cUnits = m_bQueueOrders ? c_cQueuedWhenQueueing : 1;
    for (int i = 0; i < cUnits; ++i)
    {
        Base::CString strError;
        if (!pFactory->QueueUnit(pDesign, &strError))
        {
            TellLocalPlayer(Base::CString(1023, u"Failed to queue unit: %s", strError.c_str()));
            return;
        }
    }
}

void CNetPlayerImpl::Attack(int idTarget)
{
    Game::IGameMapObj* pTarget = Game::IGameMapObj::LookUpGameMapObj(idTarget);
    // Objects that cannot be attacked are turned away here, before the tower or a unit hears of
    // them.
    if (!pTarget || !pTarget->CastToGameAttackee())
        return;
    // Of the structures only a tower takes this order, and only one that belongs to this player.
    if (m_pSelectedStructure && m_pSelectedStructure->GetGamePlayer() == m_pGamePlayer)
        if (Game::IGameTower* pTower = m_pSelectedStructure->CastToGameTower())
            pTower->OrderAttackMapObj(idTarget, 0, Replace());
    std::vector<Game::IGameUnit*> aUnits = SelectedUnits();
    // Two passes over the same list give the armed units their orders before the unarmed ones.
    for (bool bArmed : {true, false})
        for (Game::IGameUnit* pUnit : aUnits)
            if (pUnit->HasWeapon() == bArmed)
                pUnit->Attack(idTarget, Replace());
}

// Looks for an object of type 13 on the tile and, for a human player only, for type 48 and then
// 49. Each selected worker then gets the order that fits the race of its owner; other units are
// passed over.
void CNetPlayerImpl::HutAction(int ti)
{
    Game::CGameTile* pTile = Game::STileIndex::Unchecked(ti).GetGameTile();
    if (!pTile)
        return;
    Game::IGameMapObj* pObj = pTile->GetGameMapObj(Game::MO_TYPE(13), false);
    if (!pObj && m_pGamePlayer && m_pGamePlayer->GetRace() == Game::RT_HUMAN)
    {
        pObj = pTile->GetGameMapObj(Game::MO_TYPE(48), false);
        if (!pObj)
            pObj = pTile->GetGameMapObj(Game::MO_TYPE(49), false);
    }
    if (!pObj)
        return;
    // The type -1 only holds the place; each human or machine worker has it set to its own order
    // before it is submitted.
    Game::SOrderParams params(Game::COrderType(-1), 0, Game::STileIndex(), pObj);
    for (Game::IGameUnit* pUnit : SelectedUnits())
    {
        if (!pUnit->IsWorker())
            continue;
        const Game::IGamePlayer* pOwner = pUnit->GetGamePlayer();
        int nRace = pOwner ? pOwner->GetRace() : -1;
        // Mutants go by the tile, not by the object found, and need a peon to do so.
        if (nRace == Game::RT_MUTANT)
        {
            if (Game::IGamePeon* pPeon = pUnit->GetPeon())
                pPeon->OrderRecruit(Game::STileIndex::Unchecked(ti), Replace());
            continue;
        }
        if (nRace != Game::RT_HUMAN && nRace != Game::RT_MACHINE)
            continue;
        params.type = Game::COrderType(nRace == Game::RT_HUMAN ? c_nOrderArmHut : c_nOrderMakeGenerator);
        if (Game::IGameOrderable* pOrderable = OrderableOf(pUnit))
            pOrderable->SubmitOrder(params.type, params, m_bQueueOrders);
    }
}

void CNetPlayerImpl::Move(int ti, bool bEngage)
{
    // The tile comes from a peer's round command: one off the map moves nobody.
    Game::STileIndex tiTarget = Game::STileIndex::Unchecked(ti);
    if (m_selection.Count() == 0 || !tiTarget.IsOnMap())
        return;
    // A lone unit heads for the tile itself, with no spread and 1 as the last move parameter,
    // where units of a group get 0.
    if (m_selection.Count() == 1)
    {
        Game::IGameUnit* pUnit = m_selection.GetFirst();
        // Only an immediate move is refused; with queueing on the order is passed along.
        if (pUnit->IsLevitatingSurroundings() && !m_bQueueOrders)
        {
            TellLocalPlayer(Base::CString(u"Can't move while levitating surroundings."));
            return;
        }
        Game::SMoveParams params{tiTarget, 0.0f, 1};
        if (bEngage)
            pUnit->OrderMoveAndEngage(params, Replace());
        else
            pUnit->OrderMoveTo(params, Replace());
        return;
    }
    // Nearest units take the inner places of the formation.
    Game::SPos posTarget = tiTarget.ToPos();
    struct SRanked
    {
        Game::IGameUnit* pUnit;
        float fDist2;
    };
    std::vector<SRanked> aRanked;
    // Units off the map have no position to rank and get no order, though they still count in
    // cUnits below.
    for (Game::IGameUnit* pUnit : SelectedUnits())
        if (pUnit->IsOnMap())
        {
            float dx = pUnit->GetPos().x - posTarget.x;
            float dy = pUnit->GetPos().y - posTarget.y;
            aRanked.push_back({pUnit, dx * dx + dy * dy});
        }
    // Squared distances sort the same as true ones and save the root. The stable sort leaves units
    // at equal distance in selection order.
    std::stable_sort(aRanked.begin(), aRanked.end(),
                     [](const SRanked& a, const SRanked& b) { return a.fDist2 < b.fDist2; });
    float cUnits = float(m_selection.Count());
    // The spread grows with the root of the number of units, as the area they need does. For four
    // units g is 2.5 and b is 1.125, so the ranks 0 to 3 get 1.125, 1.75, 2.375 and 3.0.
    float g = std::sqrt(cUnits) + 0.5f;
    float b = 0.25f * g + 0.5f;
    auto spreadAt = [&](size_t k) { return float(k) / cUnits * g + b; };
    if (!bEngage)
    {
        for (size_t k = 0; k < aRanked.size(); ++k)
            aRanked[k].pUnit->OrderMoveTo({tiTarget, spreadAt(k), 0}, Replace());
        return;
    }
    // Armed units are ordered first, but k is still the rank by distance, so the split does not
    // change anyone's place in the formation.
    for (bool bArmed : {true, false})
        for (size_t k = 0; k < aRanked.size(); ++k)
            if (aRanked[k].pUnit->HasWeapon() == bArmed)
                aRanked[k].pUnit->OrderMoveAndEngage({tiTarget, spreadAt(k), 0}, Replace());
}

// A structure of this player that can be attacked is killed alone; in other cases the selected
// units are.
void CNetPlayerImpl::DestroySelection()
{
    if (m_pSelectedStructure && m_pSelectedStructure->GetGamePlayer() == m_pGamePlayer)
        if (Game::IGameAttackee* pAttackee = m_pSelectedStructure->CastToGameAttackee())
        {
            // Let go before the kill, so that no callback during it finds the dying structure
            // still selected.
            m_pSelectedStructure = nullptr;
            pAttackee->Kill();
            return;
        }
    // The units are copied and the selection emptied first, since Kill can lead back into this
    // object through OnMapObjRemoved.
    std::vector<Game::IGameUnit*> aUnits = SelectedUnits();
    m_selection.RemoveAll();
    for (Game::IGameUnit* pUnit : aUnits)
        if (Game::IGameAttackee* pAttackee = pUnit->CastToGameAttackee())
            pAttackee->Kill();
}

// Sent at once, the order also releases the units: they leave the selection and every control
// group, so a unit in groups 1 and 4 is in neither afterwards. A queued flee changes neither, as
// the units still have other orders to finish.
void CNetPlayerImpl::Flee()
{
    Game::SOrderParams params(Game::COrderType(c_nOrderFleeUnits), 0, Game::STileIndex(), nullptr);
    std::vector<Game::IGameUnit*> aUnits = SelectedUnits();
    for (Game::IGameUnit* pUnit : aUnits)
        if (Game::IGameOrderable* pOrderable = OrderableOf(pUnit))
            pOrderable->SubmitOrder(params.type, params, m_bQueueOrders);
    if (m_bQueueOrders)
        return;
    // Walking down from the end keeps the indices still to be visited valid after a removal.
    for (Game::IGameUnit* pUnit : aUnits)
        for (Base::TStack<int>& group : m_aGroups)
            for (int i = group.Count(); i-- > 0;)
                if (group[i] == pUnit->GetId())
                    group.RemoveAt(i);
    m_selection.RemoveAll();
}

void CNetPlayerImpl::DonateResource(int idReceiver, int nResType, int nAmount)
{
    Game::IGamePlayer* pReceiver = Game::IGamePlayer::LookUpGamePlayer(idReceiver);
    // The range test also guards the index into the resource names below.
    if (nResType < 0 || nResType > 2 || !pReceiver || !m_pGamePlayer)
        return;
    // Gifts go to teammates only, whatever the sender's client let through.
    if (pReceiver->GetTeam() != m_pGamePlayer->GetTeam())
    {
        TellLocalPlayer(Base::CString(u"You can only give resources to teammates."));
        return;
    }
    int nRace = pReceiver->GetRace();
    // Humans take no people and mutants no gas. This is tested before the gift to oneself, so a
    // human who sends himself people is told that he has no use for them.
    if ((nRace == Game::RT_HUMAN && nResType == c_nResPeople) || (nRace == Game::RT_MUTANT && nResType == c_nResGas))
    {
        static const char16_t* const c_apszResources[] = {u"grunk", u"people", u"gas"};
        TellLocalPlayer(Base::CString(1023, u"%s has no use for %s.", pReceiver->GetName().c_str(),
                                      c_apszResources[nResType]));
        return;
    }
    if (pReceiver == m_pGamePlayer)
    {
        TellLocalPlayer(Base::CString(u"You cannot donate resources to yourself."));
        return;
    }
    m_pGamePlayer->DonateResource(pReceiver, Game::RES_TYPE(nResType), nAmount);
}

// Neither the selection nor the queue mode plays a part: the command names the gate by id and the
// order goes straight to it.
void CNetPlayerImpl::SetWarpGateUse(int idGate, bool bUse)
{
    Game::IGameMapObj* pGate = Game::IGameMapObj::LookUpGameMapObj(idGate);
    if (!pGate || pGate->GetType() != Game::MO_TYPE(3))
        return;
    // The sender is the player that uses or avoids the gate.
    Game::CMapObj* pObj = pGate->CastToMapObj();
    if (Game::CWarpGate* pWarpGate = pObj ? pObj->CastToWarpGate() : nullptr)
        pWarpGate->SubmitUseOrder(bUse ? Game::CWarpGate::c_nOrderUse : Game::CWarpGate::c_nOrderAvoid, m_pGamePlayer);
}

void CNetPlayerImpl::BuildSitePlan(int idSitePlan)
{
    Game::IGameMapObj* pObj = Game::IGameMapObj::LookUpGameMapObj(idSitePlan);
    if (!pObj)
        return;
    // Every machine reads the same round, so an object of the wrong kind is no sync error: the
    // command does nothing.
    if (!pObj->CastToGameSitePlan())
    {
        Base::CString strName;
        GetName(strName);
        BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"%s asked to build object %d, which is no site plan; ignored.\n",
                   strName.c_str(), idSitePlan);
        return;
    }
    for (Game::IGamePeon* pPeon : SelectedPeons())
        pPeon->OrderBuildSitePlan(pObj, Replace());
}

// The unit is named by id and need not be selected. The owner of the unit and the owner of the
// transporter may both give the order.
void CNetPlayerImpl::ExitTransport(int idUnit)
{
    Game::IGameMapObj* pObj = Game::IGameMapObj::LookUpGameMapObj(idUnit);
    Game::IGameUnit* pUnit = pObj ? pObj->CastToGameUnit() : nullptr;
    // A missing object, one that is no unit and a unit that is not being carried all end up as
    // null here.
    Game::IGameMapObj* pTransporter = pUnit ? pUnit->GetTransporter() : nullptr;
    if (!pTransporter)
        return;
    if (pUnit->GetGamePlayer() == m_pGamePlayer || pTransporter->GetGamePlayer() == m_pGamePlayer)
        pUnit->OrderExitTransport(pTransporter, Replace());
}

// If the object cannot be found, the one this player's team last saw under that id at the tile is
// used, so an order can still go to something only remembered. The tile serves that lookup alone
// and does not reach the order.
void CNetPlayerImpl::OrderOnObject(int nOrder, int idObj, int ti)
{
    Game::IGameMapObjBase* pTarget = Game::IGameMapObj::LookUpGameMapObj(idObj);
    if (!pTarget && m_pGamePlayer && Game::STileIndex::Unchecked(ti).IsOnMap())
        pTarget = Game::CLastSeenObj::LookUpGameLastSeenObj(idObj, Game::STileIndex::Unchecked(ti), m_pGamePlayer->GetTeam());
    if (!pTarget)
        return;
    SubmitToSelection(Game::SOrderParams(Game::COrderType(nOrder), 0, Game::STileIndex(), pTarget));
}

void CNetPlayerImpl::OrderAtTile(int nOrder, int ti)
{
    Game::STileIndex tiOrder = Game::STileIndex::Unchecked(ti);
    // Off the map, only -1 with order 48 gets through; a generator order with -1 is dropped.
    if (!tiOrder.IsOnMap() && !(nOrder == c_nOrderSetFleePoint && ti == -1))
        return;
    if (nOrder == c_nOrderMove || nOrder == c_nOrderMoveAndEngage)
    {
        Move(ti, nOrder == c_nOrderMoveAndEngage);
        return;
    }
    SubmitToSelection(Game::SOrderParams(Game::COrderType(nOrder), 0, tiOrder, nullptr));
}

// The order of the fields is the file format: LoadNetPlayer reads the id and LoadSelection the
// rest, so all three must change together. A structure id of 0 means none.
void CNetPlayerImpl::Save(Base::COutStream& out) const
{
    out.PutInt(m_id);
    out.PutInt(m_pSelectedStructure ? m_pSelectedStructure->GetId() : 0);
    out.PutBool(m_bSitePlanOption);
    out.PutBool(m_bQueueOrders);
    out.PutUShort(uint16_t(m_selection.Count()));
    // The iterator takes a non-const set; the selection is only read.
    for (TSelection::Itr it(const_cast<TSelection&>(m_selection)); Game::IGameUnit* pUnit = it.Current(); it.Next())
        out.PutInt(pUnit->GetId());
}

// Looks objects up by id, so the map objects must have been loaded before the net players.
void CNetPlayerImpl::LoadSelection(Base::CInStream& in)
{
    int idStructure = in.GetInt();
    if (idStructure != 0)
        m_pSelectedStructure = Game::IGameMapObj::LookUpGameMapObj(idStructure);
    m_bSitePlanOption = in.GetBool();
    m_bQueueOrders = in.GetBool();
    int cUnits = in.GetUShort();
    // The error test ends the loop on a cut-off file, whatever count was read.
    for (int i = 0; i < cUnits && !in.HasError(); ++i)
    {
        Game::IGameMapObj* pObj = Game::IGameMapObj::LookUpGameMapObj(in.GetInt());
        Game::IGameUnit* pUnit = pObj ? pObj->CastToGameUnit() : nullptr;
        // A saved unit that cannot be found makes the whole load fail, and LoadNetPlayer cleans
        // up.
        if (!pUnit)
            BASE_THROW(BASE_TRACE_CHANNEL, Base::CError(u"save file invalid IVC3"));
        if (m_selection.Count() < c_cMaxSelection && !m_selection.Find(pUnit))
            m_selection.Add(pUnit);
    }
}

} // namespace

INetPlayer* INetPlayer::LookUpNetPlayer(int id)
{
    INetPlayer** pp = s_mapNetPlayers.Find(id);
    return pp ? *pp : nullptr;
}

// The casts are not checked at run time, so the sink must really belong to an INetPlayer. Null
// gives null.
INetPlayer* INetPlayer::FromSink(Game::INetPlayerSink* pSink)
{
    return pSink ? static_cast<INetPlayer*>(static_cast<INetPlayerEvents*>(pSink)) : nullptr;
}

int INetPlayer::CountNetPlayers()
{
    return s_mapNetPlayers.Count();
}

// The game player must not be null here, although the constructor would take it. The new object
// lives until Destroy is called.
INetPlayer* CreateNetPlayer(Game::IGamePlayer* pGamePlayer)
{
    return new CNetPlayerImpl(pGamePlayer, pGamePlayer->GetId());
}

INetPlayer* LoadNetPlayer(Base::CInStream& in)
{
    int id = in.GetInt();
    Game::IGamePlayer* pGamePlayer = Game::IGamePlayer::LookUpGamePlayer(id);
    // Refuses an id without a game player and one that already has a net player, as the
    // constructor needs a free id.
    if (!pGamePlayer || pGamePlayer->GetId() != id || INetPlayer::LookUpNetPlayer(id))
        BASE_THROW(BASE_TRACE_CHANNEL, Base::CError(u"save file invalid IVC2"));
    CNetPlayerImpl* pNetPlayer = new CNetPlayerImpl(pGamePlayer, id);
    // The constructor has already registered the new player, so a failed load must destroy it;
    // otherwise the table and the game player would keep pointing at half-loaded state.
    try
    {
        pNetPlayer->LoadSelection(in);
    }
    catch (...)
    {
        pNetPlayer->Destroy();
        throw;
    }
    return pNetPlayer;
}

// Appends to aArmy without clearing it. Peons and destroyed units are left out, and the order is
// that of the object table.
void CollectArmy(const Game::IGamePlayer* pPlayer, std::vector<Game::IGameUnit*>& aArmy)
{
    for (Base::THashMap<Game::CMapObj*, int>::Itr it(Game::g_aMapObjs); Game::CMapObj** pp = it.Current(); it.Next())
    {
        Game::IGameUnit* pUnit = (*pp)->CastToGameUnit();
        if (pUnit && pUnit->GetGamePlayer() == pPlayer && !pUnit->IsPeon() && !pUnit->IsDestroyed())
            aArmy.push_back(pUnit);
    }
}

void DestroyAllNetPlayers()
{
    // Each Destroy removes its own entry through Detach, so the loop asks for the first one afresh
    // instead of holding an iterator, and ends when the table is empty.
    while (INetPlayer** pp = s_mapNetPlayers.GetFirst())
        (*pp)->Destroy();
    BASE_ASSERT_TEXT(s_mapNetPlayers.IsEmpty(), "m_mapNetPlayers.IsEmpty()");
}

} // namespace Tethra
