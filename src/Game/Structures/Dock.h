// CDock and IGameDock: the point where peons unload (warehouses, yards) or load (piles, huts) a
// resource. The dock keeps a line: every registered peon with the ticks its transfer takes, and
// among them those docked at a station and transferring now. Peons drive the protocol; the dock
// keeps the bookkeeping and tells them when a station frees or the dock goes:
//
//   pDock->AddToLine(pPeon, 40);                      // the peon arrived
//   if (pDock->IsDockingStationAvailable(pPeon)) pDock->StartTransferring(pPeon);
//   pDock->Deposit(RES_GRUNK, nAmount, pPeon);       // after its transfer ticks
//   pDock->RemoveFromLine(pPeon);                     // the next waiting peon is offered the station
//
// The peon's tasks know the same operations by the names of their own rules:
//   DepositResource = Deposit         TakeResource = Withdraw        GetTransferCapacity = GetAvailable
//   GetDockingTile = GetDockTile      GetDockRange = GetDockingDistance
//   BeginTransfer = StartTransferring RemovePeon = RemoveFromLine
//   IsWarehouse = IsUnloadingDock of a dock that is no construction yard
//
// The line is not saved: after a load each peon registers again from its own task.
// A closed line (the dock is being removed) refuses newcomers and leavers alike. The line load
// is the sum of the registered peons' ticks; an entry whose peon vanished leaves the sum with it.
#pragma once

#include "Game/Economy/ResourceStore.h"
#include "Game/World/MapObj.h"
#include "base/Hash.h"
#include "base/List.h"

namespace Game
{

class IPeon;

class IGameDock
{
public:
    virtual bool IsUnloadingDock() const = 0;
    virtual bool IsHarvestDock() const = 0;
    // RES_UNKNOWN for a dock that takes any; piles and primary-resource warehouses answer RES_GRUNK.
    virtual RES_TYPE GetResourceType() const = 0;
    virtual bool IsInLine(const IPeon* pPeon) const = 0;
    virtual bool IsTransferring(const IPeon* pPeon) const = 0;
    // Fewer docked peons than stations, or the peon is docked already.
    virtual bool IsDockingStationAvailable(const IPeon* pPeon) const = 0;
    // How much of the type the dock can take (unloading docks) or give (harvest docks).
    virtual int GetAvailable(RES_TYPE type, const IGamePlayer* pPlayer) const = 0;
    // The ticks a newcomer would wait: the whole load with no station free, a quarter of it with
    // one to five free, none with more.
    virtual int GetExpectedWait() const = 0;
    virtual int GetWaitingCount() const = 0;

protected:
    ~IGameDock() = default;
};

class CDock : public virtual CMapObj, public IGameDock
{
public:
    // The stations a type has: a structure's "ConcurrentUnloaders" (0 or less: 10000), any other
    // type (a pile) 1.
    static int GetStationCountForType(MO_TYPE type);

    // ---- own slots ----
    // A peon unloads nAmount; on return it holds what was accepted. True while room remains.
    virtual bool Deposit(RES_TYPE type, int& nAmount, IPeon* pPeon);
    // A peon takes up to nAmount; on return it holds what was taken. True once the source is empty.
    virtual bool Withdraw(RES_TYPE type, int& nAmount);
    // Every concrete dock names the tile its peons walk to.
    virtual STileIndex GetDockTile() const = 0;
    virtual float GetDockingDistance() const { return 1.5f; }
    // Peons may unload (or load) the type here: the dock's own type, or any type at a dock that
    // names none. Warehouses take people besides their grunk.
    virtual bool IsDockForResource(RES_TYPE type) const
    {
        const RES_TYPE typeDock = GetResourceType();
        return typeDock == type || typeDock == RES_ANY || typeDock == RES_UNKNOWN;
    }
    // The peon leaves the line; a station it held is offered to the waiting peons in entry order.
    // False on a closed line or for a peon not in line.
    virtual bool RemoveFromLine(IPeon* pPeon);

    // ---- IGameDock ----
    bool IsUnloadingDock() const override { return false; }
    bool IsHarvestDock() const override { return !IsUnloadingDock(); }
    RES_TYPE GetResourceType() const override { return RES_UNKNOWN; }
    bool IsInLine(const IPeon* pPeon) const override;
    bool IsTransferring(const IPeon* pPeon) const override;
    bool IsDockingStationAvailable(const IPeon* pPeon) const override;
    int GetAvailable(RES_TYPE, const IGamePlayer*) const override { return 0; }
    int GetExpectedWait() const override;
    int GetWaitingCount() const override { return m_aRegistered.Count() - m_aDocked.Count(); }

    // ---- the protocol ----
    // Registers a peon not yet in line; refused (asserted) on a closed line. The interactive
    // player's first peon that has to queue at a busy unloading dock complains.
    void AddToLine(IPeon* pPeon, int ticks);
    // The peon takes a station (it must be in line and a station free for it).
    void StartTransferring(IPeon* pPeon);
    // The network's full store has room again: the peons in line look again.
    void OnSpaceNowAvailable();
    // The dock is being removed: nobody joins or leaves any more.
    void CloseLine() { m_bLineClosed = true; }
    bool IsLineClosed() const { return m_bLineClosed; }
    int GetLineLoad() const { return m_ticksLineLoad; }
    int GetStationCount() const { return m_cStations; }
    int GetDockedCount() const { return m_aDocked.Count(); }
    void SetStationCount(int cStations);
    void SetStationCountForType(MO_TYPE type) { SetStationCount(GetStationCountForType(type)); }
    // Peons of the team carrying the dock's resource near the dock look again (unloading docks:
    // with limit -1 only at salvage yards and disposals).
    void WakeWaitingPeons(const IGameTeam* pTeam, int nLimit);

    // ---- casts ----
    CDock* CastToDock() override { return this; }
    const CDock* CastToDock() const override { return this; }
    IGameDock* CastToGameDock() override { return this; }
    const IGameDock* CastToGameDock() const override { return this; }

protected:
    // The station count from the object's type.
    void InitDock(const SCreateParams& params);
    // Placed (a tile): nearby peons are woken. Taken off (null): every peon in line is told and
    // the line is cleared. Every kind's SetTile calls it after its own bookkeeping.
    void OnDockTileChanged(CGameTile* pTile);

private:
    // Every peon in line is told that the dock is removed; the line empties.
    void ClearLine();
    void OfferFreedStation();

    int m_ticksLineLoad = 0;
    bool m_bLineClosed = false;
    Base::TList<IPeon> m_aDocked;
    // Map-object id of the peon's unit -> its transfer ticks, in entry order.
    Base::THashMap<int, int> m_aRegistered{0, nullptr, 0.75f};
    int m_cStations = -1;
};

// The peon a map object carries, or null: only a peon-carrying unit (CUnitEx) with a peon has one.
IPeon* GetPeonOf(CMapObj* pObj);

} // namespace Game
