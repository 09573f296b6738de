// IGameUnit: the unit face of a map object, as round commands reach it: its orders, each with a
// replace flag (false queues the order behind the current ones), and what the commands ask of it.
//
// CUnit: the unit as the world model sees it: a map object with an order queue, a worker that
// runs its tasks and a propeller that moves it.
//
//   CUnit* pUnit = CUnit::Create(pDesign, SCreateParams(MO_UNIT, ti, pPlayer));
//   pUnit->MoveToPos(SMoveParams(tiDest, 0.0f), true);
#pragma once

#include "Game/Combat/Attacker.h"
#include "Game/World/Coordinates.h"
#include "Game/World/GameMapObj.h"
#include "Game/Movement/Orderable.h"
#include "Game/Movement/Propeller.h"
#include "GameBase/Worker.h"

namespace Game
{

// The simple-event kind that moves a unit off a tile another blocker holds.
constexpr int c_nMoveOffOccupiedTileEvent = 15;

class IGamePeon;
class CDesign;
class CTeleporter;
class CUnit;

class IGameUnit : public virtual IGameMapObj
{
public:
    // The id by which the unit is known to its owner's selections.
    virtual int GetSelectionId() const = 0;
    virtual bool HasWeapon() const = 0;
    // The peon the unit carries, or null.
    virtual IGamePeon* GetPeon() = 0;
    virtual bool IsPeon() const = 0;
    virtual bool IsLevitatingSurroundings() const = 0;
    // Set for units that arm huts, make generators and recruit people.
    virtual bool IsWorker() const = 0;
    // The transporter that carries the unit, or null.
    virtual IGameMapObj* GetTransporter() const = 0;

    virtual void OrderMoveTo(const SMoveParams& params, bool bReplace) = 0;
    virtual void OrderMoveAndEngage(const SMoveParams& params, bool bReplace) = 0;
    virtual void OrderFollow(int idTarget, bool bReplace) = 0;
    virtual void OrderAttendTo(int idTarget, bool bReplace) = 0;
    virtual void OrderEnterTunnel(int idTunnel, bool bReplace) = 0;
    virtual void OrderExitTransport(IGameMapObj* pTransporter, bool bReplace) = 0;
    virtual void OrderDropTech(int nTech, bool bReplace) = 0;
    virtual void OrderDropSpecialObj(int nValue, bool bReplace) = 0;
    // An armed unit attacks the target; an unarmed one moves and engages towards its tile.
    virtual void Attack(int idTarget, bool bReplace) = 0;
};

// The worker of a unit: when it runs out of tasks the unit's current order is done.
class CUnitWorker : public CWorker
{
public:
    explicit CUnitWorker(CUnit* pUnit) : m_pUnit(pUnit) {}

    bool IsIdleEventListener() const override { return true; }
    void OnIdle(ITask* pLastTask, bool bAborted) override;
    int GetMapObjId() const override;
    Base::CString GetDescription() const override;
    CUnit* GetUnit() const { return m_pUnit; }

private:
    CUnit* m_pUnit;
};

class CUnit : public CAttacker, public virtual IGameUnit
{
public:
    // Makes a unit of the design in the map object's order of construction. The design gives the
    // kinematics; movement class and airborne state default to a ground vehicle. The unit starts
    // with the "no order" current order, so queued orders begin at once, and with a teleporter
    // when its design teleports. A unit of a player joins the player's units; Destroy takes it out.
    static CUnit* Create(CDesign* pDesign, const SCreateParams& params, int nMovementClass = 0,
                         bool bAirborne = false);

    // ---- casts and faces ----
    CUnit* CastToUnit() override { return this; }
    const CUnit* CastToUnit() const override { return this; }
    IPropeller* GetPropeller() const { return m_pPropeller; }
    // The second propeller of a unit whose design teleports, or null.
    CTeleporter* GetTeleporter() const { return m_pTeleporter; }
    // A design teleports when it offers the Teleport order (2) or is a Gate Twin.
    static bool DesignTeleports(const CDesign* pDesign);
    CWorker& GetWorker() { return m_worker; }
    const CWorker& GetWorker() const { return m_worker; }
    CDesign* GetDesign() const { return m_pDesign; }

    // ---- movement queries ----
    // 1, 2 and 3 select path-cost rules; 4 walks pipes.
    int GetMovementClass() const { return m_nMovementClass; }
    bool IsAirborne() const override { return m_bAirborne; }
    bool IsBlockingFor(const CMapObj* pMover) const override { return pMover != this; }
    bool IsMoving() const override;
    float GetFacing() const override;
    void CalcPosAndDirection(SPos& pos, float& fDirection) const override;
    float GetCurrentSpeed() const override;
    bool IsStopped() const override { return m_bStopped; }
    bool IsPursuing() const { return m_bPursuit; }
    void SetPursuing(bool b) { m_bPursuit = b; }
    bool CarriesBomb() const { return false; }
    // The unit is movable and its current move has a destination, so it does not hold its tile.
    bool IsMovingToDestination() const;
    // The attacker's moving flag: set while the unit steps along a path.
    void SetMoving(bool bMoving) override { CAttacker::SetMoving(bMoving); }

    // ---- movement ----
    void MoveToPos(const SMoveParams& params, bool bClear);
    void StopMoving();
    void ResetTrajectories() {}
    // The move task that moved the unit has ended.
    void OnMoveEnded() {}
    void SetTile(CGameTile* pTile) override;

    // ---- following ----
    // Follows the leader (its propeller) towards its tile; the follow ends within 8 tiles of
    // tiFollow when one is given. Unless bNoMove, a leader more than 2.5 tiles away is walked to.
    void StartFollowing(CMoveEngine* pLeader, STileIndex tiFollow, bool bNoMove);
    void StopFollowing();
    // Called by the leader each time it is put on a tile.
    void OnFollowStep();
    CMoveEngine* GetLeader() const { return m_pToFollow; }
    // The neutral player's unit that path and obstruction tests use when they name no mover.
    static CUnit* GetNeutralSlave() { return s_pNeutralSlave; }
    static void SetNeutralSlave(CUnit* pUnit) { s_pNeutralSlave = pUnit; }
    // The neutral player makes its slave from the Thrall design at tile index 1 and takes it off
    // the map at once; nothing without a neutral player or that design, or when it exists. The
    // game's creation calls it once the neutral player exists.
    static void CreateNeutralUnits();
    // Destroys the slave if it still exists and empties its slot (game destruction).
    static void ReleaseNeutralUnits();
    // Installs the unit answers the tiles ask for (game creation).
    static void InitUnitModule();

    // ---- saved movement: the facing and the worker with its tasks ----
    void SaveMovement(Base::CDualOutBuffer& out) const;
    // The tasks start once CWorker::FinishLoadedWorkers runs.
    void LoadMovement(Base::CDualInBuffer& in);

    // ---- orders ----
    bool BeginOrder(COrderType type) override;
    void OnWorkerIdle();

    // ---- owner ----
    // The new owner numbers the unit for its selections (a unit keeps its number with the same
    // owner); the map object takes the owner and its team.
    void SetOwner(IGamePlayer* pPlayer);
    // The owner took the selection number back.
    void OnSelectionIdReleased() { m_idSelection = -1; }
    // What the unit adds to its owner's population: its design's score, nothing without one.
    float GetPopulationScore() const;
    // What the unit adds to its team's score.
    float GetScore() const;
    // Stand-in: the transporter kind (units) answers true.
    virtual bool IsTransporter() const { return false; }

    // ---- IGameUnit ----
    int GetSelectionId() const override { return m_idSelection; }
    bool HasWeapon() const override { return CAttacker::HasWeapon(); }
    IGamePeon* GetPeon() override { return nullptr; }
    bool IsPeon() const override { return false; }
    bool IsLevitatingSurroundings() const override { return false; }
    bool IsWorker() const override { return false; }
    IGameMapObj* GetTransporter() const override { return nullptr; }
    // Each queues its order (a replace clears the queue first); the order moves the unit when it
    // begins.
    void OrderMoveTo(const SMoveParams& params, bool bReplace) override;
    void OrderMoveAndEngage(const SMoveParams& params, bool bReplace) override;
    void OrderFollow(int idTarget, bool bReplace) override;
    void OrderAttendTo(int idTarget, bool bReplace) override;
    void OrderEnterTunnel(int idTunnel, bool bReplace) override;
    void OrderExitTransport(IGameMapObj* pTransporter, bool bReplace) override;
    void OrderDropTech(int nTech, bool bReplace) override;
    void OrderDropSpecialObj(int nValue, bool bReplace) override;
    void Attack(int idTarget, bool bReplace) override;

    // ---- attackee: hit points, vulnerability radius and resistances from the design ----
    float GetMaxHitPoints() const override;
    float GetVulnerabilityRadius() const override;
    float GetBaseResistance(int nClass) const override;
    // Organic hulls can be poisoned.
    bool CanBePoisoned() const override;
    float GetCostScore() const override;

    // ---- attacker: a unit moves into attack range and holds no position while it travels ----
    void ApproachTarget(CAttackee* pTarget) override;
    bool MayHoldPosition() const override { return !IsMovingToDestination(); }

    // ---- CGameObj ----
    Base::CString GetDescription() const override;
    // Cancels the current order and drops the queue before the unit leaves its leader and
    // followers.
    void Destroy() override;

protected:
    CUnit();
    ~CUnit() override;

private:
    CUnitWorker m_worker;
    IPropeller* m_pPropeller = nullptr;
    CTeleporter* m_pTeleporter = nullptr;
    CDesign* m_pDesign = nullptr;
    int m_nMovementClass = 0;
    bool m_bAirborne = false;
    bool m_bStopped = false;
    bool m_bPursuit = false;
    CMoveEngine* m_pToFollow = nullptr;
    STileIndex m_tiFollow;
    int m_idSelection = -1;

    static CUnit* s_pNeutralSlave;
};

} // namespace Game
