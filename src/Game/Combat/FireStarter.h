// Fire starters: area scanners that set burning the enemy attackees standing in their circle (a
// fire field). Fountains and fire domes carry one; a unit carries one of radius 3 while its fire
// field is on. The starter leaves a marker (kind 3) on every tile of its circle; a marker that
// counts an enemy joins the active array, and every 100 ticks the service ignites the enemies on
// the active markers' tiles that are not burning:
//
//   IFireStarter* p = CFireStarterImpl::Create(pFountain, pFountain->GetGameTeam(), 4);
//   p->SetCentreTile(pFountain->GetTile());
//   ...
//   p->Destroy();                       // markers gone, starter freed
//
// The same markers answer whether a tile lies in an enemy fire field (path costs, the fire
// fighters' priority of units).
#pragma once

#include "Game/World/Marker.h"
#include "Game/World/Scanner.h"
#include "base/Array.h"
#include "base/List.h"

namespace Game
{

class CAttackee;
class CFireStarterImpl;
class CGameTile;
class CMapObj;
class IGameTeam;

constexpr int c_nFireStarterMarkerKind = 3;

class IFireStarter : public CScanner
{
public:
    virtual void Destroy() = 0;
    virtual CMapObj* GetOwner() const = 0;
    virtual IGameTeam* GetTeam() const = 0;
};

class CFireStarterMarker final : public CMarker
{
public:
    explicit CFireStarterMarker(CFireStarterImpl* pStarter) : m_pStarter(pStarter) {}
    ~CFireStarterMarker() override;

    int GetKind() const override { return c_nFireStarterMarkerKind; }
    CFireStarterImpl* GetStarter() const { return m_pStarter; }
    int GetBurningCount() const { return m_cAttackeesBurning; }
    int GetContainerSlot() const { return m_iContainer; }

    // Counts the enemies on the tile again and ignites those not burning; false when none is left.
    bool Update();
    // An enemy arrived (or was counted at creation): the count rises and the marker is active.
    void AddBurning(int c);
    void LeaveActive();

    // The markers with enemies on their tiles, by slot; the service walks them in slot order.
    static Base::TFreeSlotPtrArray<CFireStarterMarker> s_apActive;

private:
    CFireStarterImpl* m_pStarter;
    int m_cAttackeesBurning = 0;
    int m_iContainer = -1;
};

class CFireStarterImpl final : public IFireStarter
{
public:
    // A starter of the radius for the owner and team, on no tile yet (SetCentreTile places it).
    static CFireStarterImpl* Create(CMapObj* pOwner, IGameTeam* pTeam, int nRadius);

    // ---- scanner ----
    void RemoveMarkerFromTile(CGameTile* pTile) override;
    void AddMarkerToTile(CGameTile* pTile) override;

    // ---- IFireStarter ----
    void Destroy() override;
    CMapObj* GetOwner() const override { return m_pOwner; }
    IGameTeam* GetTeam() const override { return m_pTeam; }

    // The owner ignites the attackee when both fly or both stand on the ground.
    void Ignite(CAttackee* pAttackee);

    // An attackee arrived on the tile: the enemy markers there count it (no targetability test).
    static void OnAttackeeEnteredTile(CAttackee* pAttackee, CGameTile* pTile);
    // One marker of a starter of a team hostile to the object's stands on the tile.
    static bool IsInEnemyFireField(const CMapObj* pObj, const CGameTile* pTile);
    // The ignition pass, on ticks that are multiples of 100 (tick 0 too).
    static void OnPreTick();
    // Collects the targetable enemies of the team on the tile into the list; answers their number.
    static int CountEnemyAttackees(const IGameTeam* pTeam, CGameTile* pTile, Base::TList<CAttackee>& aFound);
    // Game creation and destruction: the active array must be empty between games.
    static void ResetStatics();

private:
    CFireStarterImpl(CMapObj* pOwner, IGameTeam* pTeam) : m_pOwner(pOwner), m_pTeam(pTeam) {}
    ~CFireStarterImpl() override = default;

    CMapObj* m_pOwner;
    IGameTeam* m_pTeam;
};

} // namespace Game
