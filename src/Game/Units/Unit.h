// IGameUnit: the unit face of a map object, as round commands reach it: its orders, each with a
// replace flag (false queues the order behind the current ones), and what the commands ask of it.
//
// CUnit: the base of every unit: an attacker (weapon, hit points, order queue) with a worker that
// runs its tasks, a propeller that moves it and a viewer that lets its team see around it. It
// adds creation from the unit creation record, ownership and design, the radius by unit type,
// destruction with its cost pile, and the unit's save record. What a unit does between birth and
// death lives in one source file each: movement, altitude and the idle behaviour (UnitMovement.cpp),
// orders, targeting and the reaction to attacks (UnitOrders.cpp), status effects and the carried
// mission objects (UnitEffects.cpp, with the freeze task in FreezeTask.h), and the information
// texts (UnitTexts.cpp).
//
// Every unit kind is made in one order: the creator allocates and constructs (defaults only),
// then InitUnit (params), then the kind's own initialisation, then FinishCreation, which loads
// the saved record when one is given, places the unit, activates it and arms it from its design:
//
//   CUnit* pUnit = pPlayer->CreateUnit(pDesign, nullptr, ti);   // the player's road
//   CUnit* pUnit = CUnit::Create(pDesign, SCreateParams(MO_UNIT, ti, pPlayer));   // a plain unit
//   pUnit->MoveToPos(SMoveParams(tiDest, 0.0f), true);
//
// Save record (inside the stage data's frame, after the design number): the attacker's record
// (the map object's, then the hit points), the movement engine's facing, then the worker with
// its tasks, so that a unit saved in mid-move moves on once loaded.
#pragma once

#include "Game/Combat/Attacker.h"
#include "Game/Combat/SimpleShot.h"
#include "Game/World/Coordinates.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/MouseOverRecords.h"
#include "Game/Movement/Orderable.h"
#include "Game/Movement/Propeller.h"
#include "GameBase/Worker.h"
#include "Game/World/Vision.h"
#include "base/Smart.h"

namespace Game
{

// The simple-event kind that moves a unit off a tile another blocker holds.
constexpr int c_nMoveOffOccupiedTileEvent = 15;
// The movement class of the flying designs (Zeppelin, Gunship, Karkino).
constexpr int c_nFlyerClass = 2;

class IGamePeon;
class CDesign;
class CTeleporter;
class CUnit;
class CTechSummary;
class CEngineTrajectory;
class CFireStarterImpl;
class CTransporterImpl;
class CWeaponDesign;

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

// The outside object (a computer player) that hears one unit's events. The unit holds it by a
// back pointer, so a listener that goes is forgotten.
class IGameUnitListener : public Base::CBackPtrObj
{
public:
    virtual void OnUnitDestroyed(IGameUnit* /*pUnit*/) {}
    virtual void OnUnitIdle(IGameUnit* /*pUnit*/) {}
    // True when the listener handled the attack itself.
    virtual bool OnUnitAttacked(IGameUnit* /*pUnit*/, IGameMapObj* /*pAttacker*/) { return false; }
    virtual void OnOrdersDone(IGameUnit* /*pUnit*/, int /*a*/, int /*b*/) {}
    // The unit was put on another tile.
    virtual void OnUnitMoved(IGameUnit* /*pUnit*/, STileIndex /*tiOld*/) {}
    // True when the listener handled the attack order on the target itself.
    virtual bool OnUnitAttackOrder(IGameUnit* /*pUnit*/, IGameMapObj* /*pTarget*/) { return false; }
    // True when the damaged unit of a computer player should run to its flee point.
    virtual bool ShouldFlee(IGameUnit* /*pUnit*/, float /*fHitPointsRatio*/, float /*fDamage*/) { return false; }

protected:
    ~IGameUnitListener() = default;
};

// What other subsystems answer for a unit; each hook unset does nothing.
struct SUnitHooks
{
    // The game modes: the techs the dying unit holds at a level other than 0 that can be dropped
    // go into a tech drop on a free tile at the tile.
    void (*pfnDropTechs)(CUnit* pUnit, STileIndex ti) = nullptr;
    // The game modes: the credit of the tech goes into a new tech drop beside the unit; true
    // when a drop was made.
    bool (*pfnDropTech)(CUnit* pUnit, GAME_TECH tech) = nullptr;
    // The economy: the resources are paid into the player's first asset network.
    void (*pfnPayIntoFirstAssetNetwork)(IGamePlayer* pPlayer, int nGrunk, int nGas, int nPeople) = nullptr;
    // The game modes: a unit carrying the flag drops it on the tile.
    void (*pfnDropFlag)(CUnit* pUnit, STileIndex ti) = nullptr;
    // The game modes: the tech drops lying on the tile the unit enters are given to it.
    void (*pfnGiveTechDrops)(CUnit* pUnit, CGameTile* pTile) = nullptr;
    // The game modes: an idle unit walks to the tech drop in reach worth most to it (true when
    // it goes).
    bool (*pfnSeekTechDrop)(CUnit* pUnit) = nullptr;
    // The fountains: whether an active Flame Wall field of a fountain of the player reaches the
    // tile, and whether an active fountain of the player covers it.
    bool (*pfnFindFlameWallFountain)(CGameTile* pTile, IGamePlayer* pOwner) = nullptr;
    bool (*pfnFindFountainTracker)(CGameTile* pTile, IGamePlayer* pOwner) = nullptr;
    // Test seams: the unit's Flame Wall field (radius 3 tiles, centred on its tile, for its team)
    // is combat's fire starter unless these make, move and destroy it.
    CFireStarterImpl* (*pfnCreateFireStarter)(CUnit* pUnit) = nullptr;
    void (*pfnMoveFireStarter)(CFireStarterImpl* pFireStarter, CGameTile* pTile) = nullptr;
    void (*pfnDestroyFireStarter)(CFireStarterImpl* pFireStarter) = nullptr;
    // Test seam: whether a slowness field of another team on the tile slows the unit; the
    // slowness shots answer unless this does.
    bool (*pfnIsSlowedByEnemy)(CGameTile* pTile, const CUnit* pUnit) = nullptr;
};

// The worker of a unit: when it runs out of tasks the unit's current order is done.
class CUnitWorker : public CWorker
{
public:
    explicit CUnitWorker(CUnit* pUnit) : m_pUnit(pUnit) {}

    bool IsIdleEventListener() const override { return true; }
    void OnIdle(ITask* pLastTask, bool bAborted) override;
    void OnIdleEnded(ITask* pTask) override;
    int GetMapObjId() const override;
    // The unit's description.
    void AppendDescription(Base::CTextBuffer& text) const override;
    CUnit* GetUnit() const { return m_pUnit; }

private:
    CUnit* m_pUnit;
};

class CUnit : public CAttacker, public CViewer, public virtual IGameUnit, public ISimpleLauncherSink
{
public:
    // ---- creation ----
    // The default creator of a design's units (a design's creator of the same form replaces it):
    // a plain unit initialised from the creation record, finished and placed, or the
    // peon-carrying unit (CUnitEx) for designs with the custom-unit flag. The record's design is
    // the one given.
    static IGameMapObj* CreateDefault(CDesign* pDesign, void* pCreateParams);
    // A plain unit of the design, and a unit of a player joins the player's units. The movement
    // class and whether the unit is a flying kind are the caller's (a ground unit of class 0 by
    // default), in place of the design's.
    static CUnit* Create(CDesign* pDesign, const SCreateParams& params, int nMovementClass = 0,
                         bool bFlyingKind = false);
    // A unit of the player at tile index 1 taken off the map at once, before it is placed, so it
    // is never seen, sees nothing and is never announced: the players' reference units.
    static CUnit* CreateOffMap(CDesign* pDesign, IGamePlayer* pPlayer);
    // The unit base's part of every kind's initialisation, in the order the kinds rely on.
    void InitUnit(const SCreateParams& params);
    // The last step of every creator: the map object's set-up (a saved record loaded, the unit
    // placed and activated), then the weapon of the design unless the kind arms itself later.
    void FinishCreation(const SCreateParams& params);
    // The Fire Truck gets its weapon with the Capture tech, not at creation.
    virtual bool IsArmedAtCreation() const { return true; }

    // ---- casts and faces ----
    CUnit* CastToUnit() override { return this; }
    const CUnit* CastToUnit() const override { return this; }
    // The face the network players select and order through.
    IGameUnit* CastToGameUnit() override { return this; }
    const IGameUnit* CastToGameUnit() const override { return this; }
    IPropeller* GetPropeller() const { return m_pPropeller; }
    // The second propeller of a unit that holds Teleportation at level 1 or more, or null.
    CTeleporter* GetTeleporter() const { return m_pTeleporter; }
    bool HasTeleporter() const { return m_pTeleporter != nullptr; }
    // The units standing in the tile rectangle that are not destroyed, in the map's order.
    static void CollectLiveUnitsInRect(const STileRect& rc, Base::TList<CUnit>& aUnits);
    CWorker& GetWorker() { return m_worker; }
    const CWorker& GetWorker() const { return m_worker; }
    CDesign* GetDesign() const { return m_pDesign; }
    bool HasDesign(const CDesign* pDesign) const { return pDesign == m_pDesign; }
    // The weapon design the unit was given from its design, or null for a design without one.
    const CWeaponDesign* GetWeaponDesign() const { return m_pWeaponDesign; }
    int GetUnitType() const override;
    // The unit type's name; the mission object's own name stays reachable.
    Base::CString GetName(bool bTranslated) const override;
    void AppendName(Base::CTextBuffer& text, bool bTranslated) const override;
    using CMisObject::GetName;
    // The design's name.
    Base::CString GetDisplayName() const override;
    // The text with its one %s filled with the design's name.
    Base::CString MakeDesignText(const char16_t* pszFormat) const;

    // ---- movement queries ----
    // The design's class: 1 vehicles, 2 flyers, 3 foot units select path-cost rules; 4 walks pipes.
    int GetMovementClass() const { return m_nMovementClass; }
    // The index of the balance road factors for the unit's type, -1 for a type without one.
    int GetRoadFactorIndex() const;
    // A flying kind flies, and any unit while it levitates, unless it is held down.
    bool IsAirborne() const override { return IsAir(); }
    bool IsAir() const override { return m_bLanded == 0 && (m_bFlyingKind || m_tickLevitationStart != -1); }
    // The design's class is the flyers' (or the creator chose a flyer): the unit is in the air
    // from its creation on, and only a landing brings it down.
    bool IsFlyingKind() const { return m_bFlyingKind; }
    // The tile's altitude, 3.0 higher while the unit is in the air.
    float CalcAltitude() const override;
    bool IsBlockingFor(const CMapObj* pMover) const override { return pMover != this; }
    bool MayBlockMovers() const override { return true; }
    // The attacker's moving flag: set while the unit steps along a path.
    bool IsMoving() const override;
    float GetFacing() const override;
    // The engine's position; asked inside the game loop it traces a warning on channel 12 first.
    void CalcPosAndDirection(SPos& pos, float& fDirection) const override;
    SPos CalcPos() const override;
    // Towards the target for the kinds that turn their weapon to it, else the engine's facing.
    float CalcDirection() const override;
    float GetCurrentSpeed() const override;
    float GetPursuitSpeed() const override;
    bool IsStopped() const override { return m_bStopped; }
    // A slowness field of another team lies on the unit's tile and the unit is on the ground.
    bool IsSlowed() const;
    bool IsPursuing() const { return m_bPursuit; }
    void SetPursuing(bool b) { m_bPursuit = b; }
    // The unit steps along a path under a move with a destination, so it does not hold its tile.
    bool IsMovingToDestination() const;
    // The tick at which the current move is predicted to arrive, -1 when none.
    int GetPropellerState() const;
    // The attacker's moving flag: set while the unit steps along a path.
    void SetMoving(bool bMoving) override { CAttacker::SetMoving(bMoving); }
    // The tile the unit was last placed on: its creation tile until it first moves.
    STileIndex GetLastTile() const { return m_tiLast; }
    // Where the unit runs when it flees: the producing building's rally tile, else its creation tile.
    STileIndex GetFleePoint() const { return m_tiFleePoint; }
    void SetFleePoint(STileIndex ti) { m_tiFleePoint = ti; }
    bool IsFleeing() const { return m_bFleeing != 0; }
    // The engine trail record: units of types 5, 8 and 15 have one, with three entries.
    bool HasEngineTrails() const { return m_pEngineTrails != nullptr; }

    // ---- movement (UnitMovement.cpp) ----
    // Each request is refused while the unit is stopped or destroyed; bForce lifts the stop.
    void MoveToPos(const SMoveParams& params, bool bReplace);
    // True at once when the current move already heads there; else a waypoint goes in front.
    bool MoveNow(const SMoveParams& params, bool bForce);
    // The index the move task went in at, or -1 when refused.
    int InsertMove(int iIndex, const SMoveParams& params, bool bForce);
    bool MayMove(bool bForce) const;
    // Stopped until an order begins: moves are refused meanwhile.
    void StopMoving();
    // The engine's destination (bFromEngine), else the tile of a current Move or Move and Engage
    // order, else -1. The teleporter's destination is never asked: bIgnoreTeleport must be true.
    STileIndex GetDestinationTile(bool bIgnoreTeleport, bool bFromEngine) const;
    // No target, the worker not triggered, and nothing (or an empty head) queued.
    bool IsIdle() const;
    // The worker runs no step and holds no task, and the launcher has no target: a struck
    // neighbour of the team may rally the unit.
    bool IsIdleAssaultUnit() const override;
    // The launcher, when there is one, has no target, and the worker holds no task.
    bool IsIdleAttacker() const;
    // The worker is scheduled on the time line or runs a step.
    bool IsWorkerTriggered() const;
    // A move task of the unit starts a path: the engine trail objects are lifted.
    void ResetTrajectories() { RemoveEngineTrails(); }
    // The move task that moved the unit has ended: the engine trails are laid around it.
    void OnMoveEnded() { PlaceEngineTrails(); }
    void PlaceEngineTrails();
    bool HasEngineTrailObjects() const;
    void SetTile(CGameTile* pTile) override;
    // The Flame Wall fire field: made (once) when on, destroyed when off.
    void SetFireStarter(bool bOn);
    bool HasFireStarter() const { return m_pFireStarter != nullptr; }

    // ---- altitude ----
    // Lands or takes off when the wish to be down (a descend request or an action in place,
    // unless ascend is ordered) differs from the landed state.
    void UpdateLanding();
    // Down: the descend request. Up: levitates for the duration table's time at the level - 1.
    void Levitate(bool bDown);
    void EndLevitation();
    bool IsAscendOrdered() const override { return m_nAltitudeRequest == 1; }
    void ClearAscendOrder()
    {
        if (m_nAltitudeRequest == 1)
            m_nAltitudeRequest = 0;
    }
    bool IsFlying() const override { return IsAir(); }
    // Held on the ground for the ticks; extend adds to a running period.
    void ForceDown(int ticks, bool bExtend);
    bool IsForcedDown() const { return m_tickAirborneStart != -1; }
    bool IsLanded() const { return m_bLanded != 0; }
    bool IsLevitating() const { return m_tickLevitationStart != -1; }
    int GetAltitudeRequest() const { return m_nAltitudeRequest; }
    int GetNextAscendTick() const { return m_tickNextAscend; }
    float GetLevitationLevel() const { return m_levLevitation; }
    // A level below 1.0 counts as none; a level that drops to none ends the levitation.
    void SetLevitationLevel(float fLevel);
    void SetPerformingAction(bool bPerforming) override;
    bool IsPerformingAction() const { return m_bPerformingAction != 0; }
    virtual void OnLanded();
    virtual void OnTookOff();

    // ---- running away and wandering ----
    // Runs to the flee point (4.5 tiles) once, until another order begins.
    void FleeToFleePoint();
    // Moves 2·d + 5 away from the threat; with the danger scores, to the least dangerous of 49
    // tiles around that point.
    void FleeFrom(const SPos& posThreat, float d, bool bUseDanger);
    // Moves now towards a drawn direction r tiles away.
    void Wander(float r);

    // ---- following ----
    // Follows the leader (its propeller) towards its tile; the follow ends within 8 tiles of
    // tiFollow when one is given. Unless bNoMove, a leader more than 2.5 tiles away is walked to.
    void StartFollowing(CMoveEngine* pLeader, STileIndex tiFollow, bool bNoMove);
    void StopFollowing();
    // Follows a unit of the team with a launcher that heads within 8 tiles of the tile (searching
    // 40 tiles round); else, with bMoveIfNone, walks there. True when it follows.
    bool FollowOrMoveTo(STileIndex ti, bool bMoveIfNone);
    // Called by the leader each time it is put on a tile.
    void OnFollowStep();
    CMoveEngine* GetLeader() const { return m_pToFollow; }

    // ---- the neutral reference units ----
    // The neutral player's units that path and obstruction tests use when they name no mover.
    static CUnit* GetNeutralSlave() { return s_pNeutralSlave; }
    static void SetNeutralSlave(CUnit* pUnit) { s_pNeutralSlave = pUnit; }
    static CUnit* GetNeutralDumpTruck() { return s_pNeutralDumpTruck; }
    // Never filled.
    static CUnit* GetNeutralWarshipUnit() { return nullptr; }
    // The neutral player makes its slave (Thrall) and its dump truck at tile index 1, takes them
    // off the map at once and makes them neither targetable nor damageable; nothing without a
    // neutral player, for a missing design, or for a slot already filled. Game creation calls it
    // once the neutral player exists.
    static void CreateNeutralUnits();
    // Destroys the neutral units that still exist and empties their slots (game destruction).
    static void ReleaseNeutralUnits();
    // Installs the unit answers the tiles ask for (game creation).
    static void InitUnitModule();
    static SUnitHooks& Hooks();

    // ---- save record ----
    // The attacker's record, then the facing and the worker with its tasks; the stage data
    // hands a dual buffer, and any other stream is refused ("invalid save file UNT1").
    void Save(Base::COutStream& out) override;
    // A record cut short fails the stream (and so the object's frame); tasks of an unknown kind
    // throw. The tasks start once CWorker::FinishLoadedWorkers runs.
    void Load(Base::CInStream& in) override;
    // The facing and the worker with its tasks alone (the movement's own save and load).
    void SaveMovement(Base::CDualOutBuffer& out) const;
    void LoadMovement(Base::CDualInBuffer& in);

    // The computer players hear of the new unit, then the attacker is activated.
    void Activate() override;

    // ---- orders (UnitOrders.cpp) ----
    // A beginning order clears the worker and the stopped, pending-move and fleeing states
    // (Drop Tech and Set Flee Point leave them).
    void OnOrderStarting(IOrder* pOrder) override;
    // The immediate orders; true keeps the order current.
    bool BeginOrder(COrderType type) override;
    bool BeginOrderAtTile(COrderType type, STileIndex ti) override;
    bool BeginOrderOnMapObj(COrderType type, IGameMapObjBase* pTarget) override;
    void OnOrdersFinished(ITask* pLastTask, bool b) override;
    // The idle behaviour: what the unit does when its task queue runs empty.
    virtual void OnWorkerIdle(ITask* pLastTask, bool bAborted = false);
    // The simple event of kind 15: the unit is put at once on the nearest tile within 5 rings
    // that it may stand on; false when there is none.
    bool MoveOffOccupiedTile();
    // A move that ended on a tile the unit may not stand on walks on to the nearest tile within
    // 5 rings of the tile behind it that it may; true when it set off.
    bool WalkOffOccupiedTile();
    // The unit's facing as a step to a neighbouring tile.
    STilePos GetFacingStep() const;
    // The unit walks to the tech drop in reach worth most to it and takes its techs there; true
    // when it set off.
    bool SeekTechDrop();
    // The order Grab Tech: a seek that remembers where it set off from.
    bool GrabTech();
    // The worker took up a task again: a mission entity no longer idle tells its regions.
    void OnWorkerIdleEnded();
    // What the front end lists, only while the unit is on the map.
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(const IOrder* pOrder) const override;
    // The validity test on an order's parameters; a refusal may leave its reason in the text.
    virtual bool IsOrderValid(SOrderParams& params) const;
    void ReportOrderNotSupported(COrderType type) const override;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;
    // The cooldown the front end shows for the order; false when it has none.
    virtual bool GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksTotal) const;
    // Keeps after the weapon's target; true when it went for it.
    virtual bool PursueTarget();
    // Takes up the primary target again once the weapon let it go: follows it out of range,
    // else the weapon aims at it again.
    void ResumeAttack();
    // Moves into attack range of the target unless the listener takes the attack order.
    virtual void AttackStep(CAttackee* pTarget);
    // The Move-and-Engage order goes on towards its goal; true while it does.
    virtual bool ContinueMoveAndEngage();
    // What the unit does when hit, with the attacker (may be null) and the damage record.
    void OnDamageRecord(SDamageRecord& rec) override;
    void OnAttacked(CAttacker* pAttacker);
    // A weapon began to attack the unit: it keeps after its own target unless it is busy or the
    // listener takes the attack.
    void OnFirstAttackingWeapon(CWeapon* pWeapon) override;
    void OnBestTargetKept(CAttackee* pTarget) override;
    // Kinds add or remove order types.
    virtual void AddSupportedOrders(Base::TStack<COrderType>& /*aTypes*/) const {}
    // The Attend To order's start on its target: true keeps the order current (the Mechanic); the
    // other kinds refuse it.
    virtual bool AttendTo(CMapObj* /*pTarget*/) { return false; }
    // A transporter took the unit on board (the Mechanic heals its fellow passengers).
    virtual void OnEnterTransporter() {}
    // The attacker's answers: the scan found a target, the target was lost.
    void OnBestTargetChosen(CAttackee* pTarget, bool bChanged) override;
    void OnPrimaryTargetLost(CAttackee* pAttackee) override;
    int GetNextReactionTick() const { return m_tickNextReaction; }
    // Submits Flee Units (49).
    void OrderFlee(bool bReplace);
    // Installs the attack-approach event (kind 5).
    static void InitOrdersModule();

    // ---- status effects (UnitEffects.cpp) ----
    // Madness: the queue locked, one disable request, the weapon off, wandering; ends at its
    // (last) end tick.
    void MakeMad(int ticks);
    bool IsMad() const { return m_tickMadnessEnd != -1; }
    int GetMadnessEnd() const { return m_tickMadnessEnd; }
    // The weapon off until the end tick; extend adds to a running disruption.
    void Disrupt(int ticks, bool bExtend);
    bool IsDisrupted() const { return m_tickDisruptEnd != -1; }
    int GetDisruptEnd() const { return m_tickDisruptEnd; }
    void EndDisruptNow();
    // Holds the worker with a freeze task (inserted with force); a running freeze is extended,
    // by less the longer it runs when diminishing. A destroyed unit takes none.
    void Freeze(int ticks, uint8_t bfFlags, bool bDiminish);
    uint8_t GetFreezeFlags() const { return m_bfFrozen; }
    void ClearFreezeFlags() { m_bfFrozen = 0; }
    bool IsFrozen() const;
    void EndFreezeNow();
    // Holds the worker with a halt task (waiting behind a task that refuses to stop); a running
    // halt is extended up to 100000 ticks. A destroyed unit takes none.
    void Halt(int ticks);
    bool IsHalted() const;
    int GetHaltTicksLeft() const;
    virtual void SetDisabled(bool bDisabled);
    int GetDisableRequests() const { return m_cDisableRequests; }
    // Hears the disable requests go from 0 to 1 and back.
    virtual void OnDisabledChanged(bool /*bDisabled*/) {}
    // The simple-event ends of madness (kind 9) and disruption (kind 10).
    void OnMadnessEvent();
    void OnDisruptEvent();
    // Registers the loader of the freeze and halt tasks and the two simple-event handlers.
    static void InitEffectsModule();

    // ---- technologies (UnitTechs.cpp) ----
    // The launcher's and the engine's techs, Teleportation, Passive Repair and the three
    // resistances; a grenade only with the design's grenade option while none is held;
    // Levitation unless the unit flies without it.
    bool IsTechRelevant(GAME_TECH tech) const override;
    // The attacker's and the engine's handling, then the unit base's by tech.
    void OnTechApplied(const STechChange& change) override;
    // The attacker's summary, with Flame Wall while the unit carries a fire field.
    void FillTechSummary(CMiniTechSummary& summary) override;
    // Throws the grenade of the launcher number at the object, else at the tile; false unless a
    // grenade is held and the unit has that launcher.
    bool FireSpecialLauncher(int nLauncher, CMapObj* pTarget, STileIndex ti);
    CSimpleLauncher* FindSpecialLauncher(int nLauncher) const;
    bool HasGrenades() const { return m_bHasGrenades != 0; }
    // Self-heal: the interval at the Passive Repair level, in ticks (0: never).
    static int HealIntervalTicks(float fLevel);
    bool IsSelfHealing() const { return m_bHealing != 0; }
    int GetHealTicks() const { return m_cHealTicks; }
    // One step: 1% of the maximum unless hit within the battle pause; the ticks to the next
    // step, or -2 once the self-heal was stopped.
    int SelfHealStep();
    // Capture and Acid Bomb wait for the weapon's shots, Teleportation for the teleport.
    virtual bool CanDropTech(GAME_TECH tech) const;
    // The Drop Tech order: the tech's credit goes into a tech drop beside the unit.
    bool DropTech(GAME_TECH tech);
    // Every droppable tech goes into drops near the unit, and the unit's credits go.
    void DropAllTechs();
    // 'F' madness, 'N' freeze, 'U' and 'P' grant techs; the rest goes to the engine and the
    // attacker.
    bool OnDebugKey(int nKey) override;
    // ISimpleLauncherSink: the unit walks into the launcher's range; a finished throw uses the
    // grenade's credit up.
    bool MoveIntoRange(CSimpleLauncher* pLauncher, SSimpleShotParams* pParams) override;
    void OnLauncherIdle(CSimpleLauncher* pLauncher, ITask* pTask, bool bAborted) override;

    // ---- carried mission objects: the entity in the unit's mission variable, or null ----
    virtual CMisEntity* GetFlagEntity() const;
    virtual CMisEntity* GetBombEntity() const;
    virtual CMisEntity* GetRelicEntity() const;
    bool CarriesFlag() const { return GetFlagEntity() != nullptr; }
    bool CarriesBomb() const { return GetBombEntity() != nullptr; }
    bool CarriesRelic() const { return GetRelicEntity() != nullptr; }
    // The aura units answer true while their aura's tech level is above 0.
    virtual bool HasAuraUpgrade() const { return false; }
    // How the front end draws the unit; the Mechanic answers 2 while it heals an organic patient.
    virtual int GetDisplayState() const { return 0; }
    void SetCarriedFlag(CMisEntity* pEntity);
    void SetCarriedBomb(CMisEntity* pEntity);
    void SetCarriedRelic(CMisEntity* pEntity);
    // Drops a carried relic (6) or the bomb (123) on the best free tile within 3 tiles, outside
    // the unit's own 3 x 3 block; nothing for another type or when nothing is carried.
    void DropSpecialObj(MO_TYPE type);
    // "relic" and "bomb": the old entity is put down near the unit, the new one is carried.
    void OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld) override;

    // ---- information texts (UnitTexts.cpp) ----
    using SMouseOverLine = SMouseOverLabel;
    using SStatusLine = Game::SStatusLine;
    using SProgressStatus = Game::SProgressStatus;
    struct STechInfoRequest
    {
        GAME_TECH tech = GT_UNKNOWN;
        MO_TYPE typeUpgrade = MO_UNKNOWN;
        // The kinds empty the lists they filled when asked.
        bool bClear = false;
        float fLevel = 0.0f;
        Base::TStack<Base::CString> aDescription;
        Base::TStack<Base::CString> aEffect;
        Base::TStack<Base::CString> aNext;
    };
    virtual void GetMouseOverText(SMouseOverLine& line) const;
    void GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const override;
    virtual bool GetMouseOverStatus(SProgressStatus& status) const;
    virtual void GetInfo(STechInfoRequest& request) const;
    // The building tech the unit needs and lacks, or GT_UNKNOWN.
    GAME_TECH GetMissingTech() const;
    void SetNote(const Base::CString& strNote) { m_strNote = strNote; }

    // ---- owner and design ----
    // The new owner numbers the unit for its selections (a unit keeps its number with the same
    // owner); the map object takes the owner and its team.
    void SetOwner(IGamePlayer* pPlayer);
    // The owner took the selection number back.
    void OnSelectionIdReleased() { m_idSelection = -1; }
    // The unit takes another design and keeps the fraction of its hit points; the engines take
    // the new design and the owner moves it between its per-design lists.
    void ChangeDesign(CDesign* pDesign);
    // What the unit adds to its owner's population: its design's score, nothing without one.
    float GetPopulationScore() const;
    // What the unit adds to its team's score.
    float GetScore() const;
    // The kinds that carry others (the Zeppelin) answer true and their transporter.
    virtual bool IsTransporter() const { return false; }
    virtual CTransporterImpl* GetOwnTransporter() const { return nullptr; }
    // A unit of another kind takes this one's place (the Gate Twins): the owner's network player
    // moves its selections and groups to it.
    void OnReplacedBy(CUnit* pNew);
    // The transporter that carries the unit, or null (the transporter sets it).
    CTransporterImpl* GetTransporterImpl() const { return m_pTransporter; }
    void SetTransporter(CTransporterImpl* pTransporter) { m_pTransporter = pTransporter; }

    // ---- the listener ----
    // Replaces the old listener; null removes it.
    void SetListener(IGameUnitListener* pListener);
    IGameUnitListener* GetListener() const { return m_pListener.Get(); }

    // ---- IGameUnit ----
    int GetSelectionId() const override { return m_idSelection; }
    bool HasWeapon() const override { return CAttacker::HasWeapon(); }
    IGamePeon* GetPeon() override { return nullptr; }
    bool IsPeon() const override { return false; }
    bool IsLevitatingSurroundings() const override { return false; }
    bool IsWorker() const override { return false; }
    // The unit that carries this one, or null.
    IGameMapObj* GetTransporter() const override;
    // Each queues its order (a replace clears the queue first); the order moves the unit when it
    // begins.
    void OrderMoveTo(const SMoveParams& params, bool bReplace) override;
    void OrderMoveAndEngage(const SMoveParams& params, bool bReplace) override;
    void OrderFollow(int idTarget, bool bReplace) override;
    void OrderAttendTo(int idTarget, bool bReplace) override;
    void OrderEnterTunnel(int idTunnel, bool bReplace) override;
    // Submits Enter Transport (15) on the transporter's owner: the unit walks up and boards.
    void OrderEnterTransport(IGameMapObj* pTransporter, bool bReplace);
    void OrderExitTransport(IGameMapObj* pTransporter, bool bReplace) override;
    void OrderDropTech(int nTech, bool bReplace) override;
    void OrderDropSpecialObj(int nValue, bool bReplace) override;
    void Attack(int idTarget, bool bReplace) override;

    // ---- map object: radius, sight ----
    // By unit type; the types without a radius of their own answer the vulnerability radius.
    float GetRadius() const override;
    // The standing vulnerability radius.
    float CalcRadius() const override { return m_distVulnerableStill; }
    // The larger of the weapon's range and the fire field's radius.
    float GetSightRange() const override;
    // 4.0 in the air, 0.6 on the ground.
    float GetEyeHeight() const override;

    // ---- attackee: hit points, vulnerability radius and resistances from the design ----
    float GetMaxHitPoints() const override;
    // The moving radius while the attacker's moving flag is set, else the standing one.
    float GetVulnerabilityRadius() const override;
    float GetBaseResistance(int nClass) const override;
    // Organic hulls can be poisoned.
    bool CanBePoisoned() const override;
    float GetCostScore() const override;

    // ---- attacker: a unit moves into attack range and holds no position while it travels ----
    void ApproachTarget(CAttackee* pTarget) override;
    bool MayHoldPosition() const override { return !IsMovingToDestination(); }

    // ---- CGameObj ----
    // "<design> (<id in hex> at (x, y); <owner>)", or "off map" for the place; the kinds that say
    // more write it in AppendDescription.
    Base::CString GetDescription() const final { return DescriptionText(*this); }
    void AppendDescription(Base::CTextBuffer& text) const override;
    // Flags the unit for deletion and tears it down; nothing for a unit already flagged.
    void Destroy() override;

protected:
    CUnit();
    ~CUnit() override;

    // What a description's head says of the unit, read once: the names in place, the id and the
    // tile, and the length the names take; bHead: a peon's head rather than the plain description.
    struct SDescribed
    {
        const Base::CString* pName;
        const Base::CString* pOwnerName;
        unsigned nId;
        bool bOnMap;
        STilePos tpos;
        bool bHead;
        int NamesLength() const { return (pName ? pName->Length() : 0) + (pOwnerName ? pOwnerName->Length() : 0); }
        // "<design> (<id as %2x>", where every head starts.
        template <class TOut> void WriteNameAndId(TOut& out) const
        {
            if (pName)
                out.Append(*pName);
            out.AppendLiteral(u" (");
            out.AppendHex(nId, 2);
        }
    };
    SDescribed Described(bool bHead) const;
    // Appends what pfnWrite writes of the described unit: a copy of the text kept when the unit's
    // names, id and tile and the form are those it was written of. Units are traced at every step,
    // and most steps describe a unit that has not moved since its last description.
    void AppendDescribed(Base::CTextBuffer& text, bool bHead,
                         void (*pfnWrite)(Base::CTextBuffer& text, const SDescribed& d)) const;

    // Step 11 of InitUnit: the order holder, the worker, and the front end's notice of a new unit.
    virtual void InitOrders(const SCreateParams& params);
    // The unit's part of Destroy, in the order the kinds rely on.
    virtual void OnDestroyUnit();

private:
    friend class CUnitTimedEvent;
    void ArmFromDesign();
    // Takes a reference on the design and gives back the one on the design held before.
    void HoldDesign(CDesign* pDesign);
    // A unit that becomes or stops being a flying kind (a new design) takes off or lands with it.
    void SetFlyingKind(bool bFlyingKind);
    void ReleaseEngineTrails();
    void RemoveEngineTrails();
    void ReplotVision();
    void OnAltitudeChanged();
    void PutDownCarried(CMisEntity* pEntity);
    void OnForcedLandingEvent(int nGeneration);
    void OnLevitationEvent(int nGeneration);
    void OnFollowedMoved();
    // The required structure the unit lacks the tech of, or MO_UNKNOWN.
    MO_TYPE FindMissingStructure() const;
    void ApplyTeleportLevel(float fLevel);
    // The number of the special launcher that throws for the order, or -1.
    static int LauncherOfOrder(COrderType type);
    void StartSelfHeal();
    void ApplyGrenadeLevel(const SAbilityShotBalance& record, float fLevel);

    CUnitWorker m_worker;
    // Held by a reference (HoldDesign): a design its maker deletes leaves the game at once but
    // lives on while a unit of it does.
    CDesign* m_pDesign = nullptr;
    const CWeaponDesign* m_pWeaponDesign = nullptr;
    bool m_bFlyingKind = false;
    bool m_bPursuit = false;
    // The unit base's own fields, in order, with their values after construction.
    IPropeller* m_pPropeller = nullptr;
    CTeleporter* m_pTeleporter = nullptr;
    CMoveEngine* m_pToFollow = nullptr;
    STileIndex m_tiToFollow;
    STileIndex m_tiFleePoint;
    float m_distVulnerableStill = 0.0f;
    float m_distVulnerableMoving = 0.0f;
    bool m_bStopped = false;
    int m_cDisableRequests = 0;
    int m_tickMadnessEnd = -1;
    int m_tickDisruptEnd = -1;
    int m_tickAirborneStart = -1;
    int m_cAirborneTicks = 0;
    int m_tickNextReaction = 0;
    uint8_t m_bfFrozen = 0;
    uint8_t m_bMovePending = 0;
    uint8_t m_bLanded = 0;
    int m_nAltitudeRequest = 0;
    uint8_t m_bPerformingAction = 0;
    float m_levLevitation = 0.0f;
    int m_tickLevitationStart = -1;
    int m_cLevitationTicks = 0;
    int m_tickNextAscend = 0;
    uint8_t m_bHealing = 0;
    float m_levSelfHeal = 0.0f;
    int m_cHealTicks = 0;
    CEngineTrajectory** m_pEngineTrails = nullptr;
    // -1 until InitUnit takes the design's (unless the creator chose one).
    int m_nMovementClass = -1;
    STileIndex m_tiLast;
    CFireStarterImpl* m_pFireStarter = nullptr;
    int m_idSelection = -1;
    uint8_t m_bFleeing = 0;
    uint8_t m_bHasGrenades = 0;
    // Where the order Grab Tech last set off from: a walk that ends there got nowhere.
    STileIndex m_tiGrabFrom;
    Base::TList<CSimpleLauncher> m_aSpecialLaunchers;
    Base::CString m_strNote;
    CTransporterImpl* m_pTransporter = nullptr;
    Base::TBackPtr<IGameUnitListener> m_pListener;

    // Which scheduled end of a forced landing or a levitation is the latest: older ones do nothing.
    int m_nForcedLandingGeneration = 0;
    int m_nLevitationGeneration = 0;

    // What the kept description was written of. The names are held by strings that share their
    // blocks: a block shared is never written in place (a write detaches its writer first), so a
    // name whose characters lie in the held block is the name written. No name reads as empty.
    struct SDescribedKey
    {
        Base::CString strName;
        Base::CString strOwnerName;
        unsigned nId = 0;
        bool bOnMap = false;
        STilePos tpos;
        bool bHead = false;
        bool operator==(const SDescribed& d) const;
        SDescribedKey& operator=(const SDescribed& d);
    };
    // The longest description kept: a design's and an owner's names of some thirty characters
    // each; a longer one is written anew each time.
    static constexpr int c_cchKeptDescription = 96;
    mutable Base::TKeptText<SDescribedKey, c_cchKeptDescription> m_keptDescription;

    static CUnit* s_pNeutralSlave;
    static CUnit* s_pNeutralDumpTruck;
};

} // namespace Game
