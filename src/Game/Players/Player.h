// Players: the owners of units, structures, designs and statistics, each a member of one team.
// The neutral player ("Neutral", id 0, slot 0) is created first, on the neutral team; then the
// game creates one player per settings player through its team (CTeam::CreatePlayer).
//
// g_aPlayers lists the players without the neutral one, g_aPlayers_IncludeNeutral all of them in
// creation order; a player's slot is its position there, and slots close up when a player is
// destroyed. g_pInteractivePlayer is the player of this machine: the neutral player until a
// local player is created, null once the local player left.
//
// Player numbers (shown as "Player %d") are a random permutation of 1 .. n drawn from the
// game's generator in creation order, so every client draws the same numbers.
#pragma once

#include <vector>

#include "Game/NetPlayerSink.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Players/PlayerListener.h"
#include "GameBase/GameTech.h"
#include "Game/Movement/GamePathing.h"
#include "Game/World/Coordinates.h"
#include "GameBase/GameObj.h"
#include "GameBase/GameSettings.h"
#include "GameBase/RaceType.h"
#include "GameBase/TimeLine.h"
#include "base/CString.h"
#include "base/Hash.h"
#include "base/List.h"
#include "base/Stack.h"

#include <cstdint>

namespace Base
{
class CInStream;
class CDualInBuffer;
class CDualOutBuffer;
} // namespace Base

namespace Game
{

class IGameTeam;
class CTeam;
class CPlayer;
class CUnit;
class CDesign;
class IPlayerStats;
class CPlayerStats;
class IGameMapObj;
class CTechSummary;
class CMapObj;
struct SStageLoadParams;
class CStructure;
class CBuilding;
class CDock;
class CAssetNetwork;
struct SCreateParams;
class CConstructionYard;
class CGate;
class CPipe;
class CSitePlan;
class IGameUnit;

// The object the computer-player library attaches to a player it plays.
class IAiPlayer
{
public:
    // The player is being destroyed: the object lets go of it.
    virtual void OnPlayerDestroyed() = 0;

protected:
    ~IAiPlayer() = default;
};

// Player ids index the game's per-player tables; ids outside this range are refused.
constexpr int c_idPlayerMax = 255;

// An availability question and what its answer found missing.
struct SAvailabilityQuery
{
    MO_TYPE type = MO_UNKNOWN;
    GAME_TECH tech = GT_UNKNOWN;
    // Requirements may be met by any of the player's asset networks, else by pNetwork only.
    bool bAllNetworks = true;
    const CAssetNetwork* pNetwork = nullptr;
    bool bBlocked = false;
    int nRequiredAge = 0;
    Base::TStack<GAME_TECH> aMissingTechs;
    Base::TStack<MO_TYPE> aMissingTypes;
    Base::CString* pstrText = nullptr;
};

class IGamePlayer : public CGameObj
{
public:
    virtual int GetId() const = 0;
    // The player's own string: descriptions traced every step append it without a copy.
    virtual const Base::CString& GetName() const = 0;
    virtual IGameTeam* GetTeam() const = 0;
    virtual int GetRace() const = 0;
    // Out of the game: eliminated, timed out or destroyed.
    virtual bool IsEliminated() const = 0;
    bool IsNotEliminated() const { return !IsEliminated(); }
    virtual const Base::TList<CUnit>& GetUnits() const = 0;
    virtual int GetCapturedFlagCount() const = 0;
    virtual int GetGoalCount() const = 0;

    // The rest answers as a player that is not in a game would, for stand-ins of the interface.
    virtual bool IsDestroyed() const { return false; }
    virtual bool IsBeingDestroyed() const { return false; }
    virtual SGameSettings::SPlayer* GetSettingsPlayer() const { return nullptr; }
    virtual int GetSlot() const { return -1; }
    // "Player " and the player number.
    virtual Base::CString GetGenericName() const { return Base::CString(); }
    // 97 Windmill, 98 Power Plant, 99 Generator; 0 for another race.
    virtual int GetPowerStructureType() const { return 0; }
    virtual IPlayerStats* GetPlayerStats() const { return nullptr; }
    virtual float GetRating() const { return 0.0f; }
    virtual bool IsNeutral() const { return false; }
    virtual bool IsHuman() const { return !IsCpu(); }
    virtual bool IsCpu() const { return true; }
    virtual bool HasTimedOut() const { return false; }
    virtual int GetTicksUntilTimeout() const { return 0; }
    virtual void OnTimeoutOccurs() {}
    virtual bool CancelTimeout() { return false; }
    virtual void MakeCpu() {}
    // A person who joined takes over this computer player under a new name.
    virtual void ReplaceBy(const Base::CString&) {}
    virtual void DonateResource(IGamePlayer*, RES_TYPE, int) {}
    virtual int GetPopulation() const { return 0; }
    virtual int GetPopLimit() const { return -1; }
    virtual bool IsAtPopLimit() const { return false; }
    // The link to the player's network player, null when it has none.
    virtual INetPlayerSink* GetNetPlayerSink() const { return nullptr; }
    // A link makes the player human; null unlinks and keeps the flags.
    virtual void SetNetPlayerSink(INetPlayerSink*) {}
    virtual void SetAutoWork(bool) {}
    virtual bool IsAutoWork() const { return false; }
    virtual void SetAutoAssist(bool) {}
    virtual bool IsAutoAssist() const { return false; }
    // The start tile as a tile index, -1 when none.
    virtual void SetStartTile(int) {}
    virtual int GetStartTile() const { return -1; }
    virtual void SetStartDirection(float) {}
    virtual float GetStartDirection() const { return 0.0f; }
    // The computer-player object the computer-player library attaches (null: none); it is told
    // when the player is destroyed.
    virtual void SetAiPlayer(IAiPlayer*) {}
    virtual IAiPlayer* GetAiPlayer() const { return nullptr; }
    virtual void SetEliminated(bool) {}
    // A weapon started attacking an object of the player (the attacker may be null).
    virtual void OnAttacked(IGameMapObj* /*pObj*/, IGameMapObj* /*pAttacker*/) {}
    // The player's units as map objects, those without a peon, and the transporters.
    virtual const Base::TList<IGameMapObj>& GetUnitFaces() const { return NoMapObjs(); }
    virtual const Base::TList<IGameMapObj>& GetArmyUnits() const { return NoMapObjs(); }
    virtual const Base::TList<IGameMapObj>& GetTransporters() const { return NoMapObjs(); }
    // The player's buildings as map objects, all of them or those of one building type (26..99;
    // another type answers none).
    virtual const Base::TList<IGameMapObj>& GetBuildingFaces() const { return NoMapObjs(); }
    virtual const Base::TList<IGameMapObj>& GetBuildingFacesOfType(MO_TYPE) const { return NoMapObjs(); }
    // A unit of the design on the tile, owned by the player; null when none can be made.
    virtual IGameMapObj* CreateUnitAt(CDesign*, const CTechSummary*, STileIndex) { return nullptr; }
    // The off-map unit the player keeps as the mover of its placement and path tests, or null.
    virtual IGameMapObj* GetProbeUnitAsMapObj() const { return nullptr; }
    virtual CPlayer* CastToPlayer() { return nullptr; }
    virtual const CPlayer* CastToPlayer() const { return nullptr; }

    static IGamePlayer* LookUpGamePlayer(int id);
    // By name, without regard to case.
    static IGamePlayer* LookUpGamePlayer(const Base::CString& strName);

protected:
    static const Base::TList<IGameMapObj>& NoMapObjs();
};

class CPlayer final : public IGamePlayer, public ITriggerable
{
public:
    // Constructs, attaches the settings player with the id, creates the statistics record,
    // initialises and registers the player, and adds it to its team. Throws Base::CError for a
    // second local player, a slot out of order, an id outside 0 .. c_idPlayerMax or already
    // taken, and an empty or taken name.
    static CPlayer* Create(CTeam* pTeam, RACE_TYPE race, const Base::CString& strName, bool bLocal,
                           int idPlayer);
    // The same from a player stream record (name, race, slot, cpu, id, team id, start tile and
    // direction, statistics); local when its name is the local player's name.
    static CPlayer* CreateFromStream(CTeam* pTeam, Base::CInStream& in,
                                     const Base::CString& strLocalPlayerName);
    // Game creation: the registries are cleared and the free player numbers are 1 .. the count
    // of the settings' players.
    static void ResetStatics(const SGameSettings& gs);
    // Game destruction: destroys the first player of the all-players list until none is left.
    static void DestroyAll();
    static void DestroyRemaining() { DestroyAll(); }
    static CPlayer* LookUpPlayer(int id);
    // Whether the game has at most one person playing: switches of one machine apply only then.
    static bool IsSinglePlayerGame();

    // ---- IGamePlayer ----
    int GetId() const override { return m_idPlayer; }
    const Base::CString& GetName() const override { return m_strName; }
    IGameTeam* GetTeam() const override;
    int GetRace() const override { return m_race; }
    bool IsEliminated() const override { return m_bEliminated || m_bTimedOut || m_bDestroyed; }
    const Base::TList<CUnit>& GetUnits() const override { return m_aUnits; }
    int GetCapturedFlagCount() const override { return GetFlagsCaptured(); }
    int GetGoalCount() const override { return GetGoalsScored(); }
    bool IsDestroyed() const override { return m_bDestroyed; }
    bool IsBeingDestroyed() const override { return m_bDestroyed && !m_bDestructionFinished; }
    SGameSettings::SPlayer* GetSettingsPlayer() const override { return m_pSettingsPlayer; }
    int GetSlot() const override { return m_iSlot; }
    Base::CString GetGenericName() const override;
    int GetPowerStructureType() const override;
    IPlayerStats* GetPlayerStats() const override;
    float GetRating() const override { return m_fRating; }
    bool IsNeutral() const override { return m_iSlot == 0; }
    bool IsHuman() const override { return !m_bCpu; }
    bool IsCpu() const override { return m_bCpu; }
    bool HasTimedOut() const override { return m_bTimedOut; }
    // The under-attack alert: one per 16 x 16-tile area every 6000 ticks.
    void OnAttacked(IGameMapObj* pObj, IGameMapObj* pAttacker) override;
    int GetLastAttackTick() const { return m_tickLastAttack; }
    int GetTicksUntilTimeout() const override;
    void OnTimeoutOccurs() override;
    bool CancelTimeout() override;
    void MakeCpu() override;
    void ReplaceBy(const Base::CString& strNewName) override;
    void DonateResource(IGamePlayer* pReceiver, RES_TYPE type, int n) override;
    int GetPopulation() const override;
    int GetPopLimit() const override;
    bool IsAtPopLimit() const override;
    INetPlayerSink* GetNetPlayerSink() const override { return m_psinkNetPlayer; }
    void SetNetPlayerSink(INetPlayerSink* psink) override;
    void SetAutoWork(bool bOn) override { m_bAutoWork = bOn; }
    bool IsAutoWork() const override { return m_bAutoWork; }
    void SetAutoAssist(bool bOn) override { m_bAutoAssist = bOn; }
    bool IsAutoAssist() const override { return m_bAutoAssist; }
    // Also records the start in the game side of map generation.
    void SetStartTile(int tiStart) override;
    int GetStartTile() const override { return m_tiStart; }
    void SetStartDirection(float fDirection) override { m_fStartDirection = fDirection; }
    float GetStartDirection() const override { return m_fStartDirection; }
    void SetAiPlayer(IAiPlayer* pAiPlayer) override { m_pAiPlayer = pAiPlayer; }
    IAiPlayer* GetAiPlayer() const override { return m_pAiPlayer; }
    void SetEliminated(bool bOn) override { m_bEliminated = bOn; }
    const Base::TList<IGameMapObj>& GetUnitFaces() const override { return m_aUnitFaces; }
    const Base::TList<IGameMapObj>& GetArmyUnits() const override { return m_aArmyUnits; }
    const Base::TList<IGameMapObj>& GetTransporters() const override { return m_aTransporters; }
    const Base::TList<IGameMapObj>& GetBuildingFaces() const override { return m_aBuildingFaces; }
    const Base::TList<IGameMapObj>& GetBuildingFacesOfType(MO_TYPE type) const override;
    IGameMapObj* CreateUnitAt(CDesign* pDesign, const CTechSummary* pTechs, STileIndex ti) override;
    IGameMapObj* GetProbeUnitAsMapObj() const override;
    CPlayer* CastToPlayer() override { return this; }
    const CPlayer* CastToPlayer() const override { return this; }

    // ---- CGameObj and the time-out's time-line entry ----
    Base::CString GetDescription() const override { return m_strName; }
    void OnTriggered() override { OnTimeoutOccurs(); }
    // Runs the destruction once, leaves the all-players list and is flagged for deletion.
    void Destroy() override;

    // ---- CPlayer ----
    CTeam* GetCTeam() const { return m_pTeam; }

    // ---- units ----
    // A unit of the design on the tile, made by the design's creator or else as a plain unit; the
    // unit registers itself with the player as it is made.
    CUnit* CreateUnit(CDesign* pDesign, const CTechSummary* pTechs, STileIndex ti, bool bMission = false,
                      IGameMapObj* pSpawner = nullptr, Base::CInStream* pLoad = nullptr);
    // The unit becomes the player's: it joins the unit lists, the population and the team.
    void AddUnit(CUnit* pUnit);
    // The unit leaves the player (destroyed or handed over); for the probe unit only the probe goes.
    void OnUnitRemoved(CUnit* pUnit);
    // Hands the unit to another player on the same tile; the front end hears of it.
    void TransferUnit(CUnit* pUnit, CPlayer* pNewOwner);
    void OnUnitDesignChanged(CUnit* pUnit, CDesign* pOldDesign, CDesign* pNewDesign);
    // The player's units of one design, empty when it has none.
    const Base::TList<CUnit>& GetUnitsOfDesign(int idDesign) const;
    CUnit* GetProbeUnit() const { return m_pProbeUnit; }
    // While the probe unit is being made: it never joins the game, so it counts nowhere.
    bool IsMakingProbeUnit() const { return m_bMakingProbeUnit; }
    // A path request whose mover is the probe unit, from no tile yet.
    const SGamePathingParams& GetProbeQuery() const { return m_probeQuery; }
    // The player's design with that id (its own and the default designs), or null.
    CDesign* LookUpDesign(int idDesign) const;
    // The reference-unit answers of the world model: each player's probe unit.
    static void InstallReferenceUnitHooks();
    // The player's own designs, each held by one reference until it is removed or the player goes.
    const Base::TList<CDesign>& GetDesigns() const { return m_aDesigns; }
    // Whether one of the player's designs is alike (same parts and weapon).
    bool FindSimilarDesign(const CDesign& design) const;
    // Keeps the design; its hot key is taken away from the player's other designs.
    void AddDesign(CDesign* pDesign);
    void RemoveDesign(CDesign* pDesign);
    int GetPlayerNumber() const { return m_nPlayerNumber; }
    int GetMissionSlot() const { return m_iMissionSlot; }
    void SetMissionSlot(int i) { m_iMissionSlot = i; }
    void SetPlayerStats(CPlayerStats* pStats) { m_pStats = pStats; }
    // Destroys the player (true) or runs its time-out (false).
    void RemoveFromGame(bool bDestroy);
    // Ends the game at once with this player's team as the winner (true) or the loser (false).
    void EndGame(bool bWin);
    // What GiveStartingResources hands out: the race's amounts times the debug multiplier.
    SResources CalcStartingResources() const;
    void GiveStartingResources();

    // ---- stage data: the player's block ----
    // The eliminated flag, the structures with the yards' collected resources, the units.
    void Save(Base::CDualOutBuffer& out);
    // False when a part of the block cannot be read.
    bool Load(Base::CDualInBuffer& in);
    void SaveStructures(Base::CDualOutBuffer& out);
    void SaveUnits(Base::CDualOutBuffer& out);
    bool LoadStructures(Base::CDualInBuffer& in);
    bool LoadUnits(Base::CDualInBuffer& in);
    // The structure of the record's type, reading its own data from the record's stream; null
    // when the type has no creator.
    CMapObj* CreateStructure(const SStageLoadParams& params);

    // ---- structures ----
    // The structure kind of the record's type (buildings through CreateBuilding); null, with a
    // trace, for a type that makes none.
    CStructure* CreateStructure(const SCreateParams& params);
    CBuilding* CreateBuilding(const SCreateParams& params);
    // The structure table: every structure of the player, in the order they were made.
    void AddBuildingToTileHash(CStructure* pStructure);
    void RemoveBuildingFromTileHash(CStructure* pStructure);
    const Base::TList<CStructure>& GetStructures() const { return m_aStructures; }
    // The building table, and the table of the buildings that have power.
    void AddBuilding(CBuilding* pBuilding);
    // The last building gone (outside a mission that keeps such players) marks the player for
    // destruction after the current pass over the tick's triggers.
    void RemoveBuilding(CBuilding* pBuilding);
    // After each pass over the tick's triggers: the players marked by RemoveBuilding that still
    // have no building are destroyed.
    static void DestroyPlayersWithoutBuildings();
    void AddPoweredBuilding(CBuilding* pBuilding);
    void RemovePoweredBuilding(CBuilding* pBuilding);
    const Base::TList<CBuilding>& GetBuildings() const { return m_aBuildings; }
    // The buildings of a building type (26 .. 99), every one and those with power; an empty
    // list for any other type.
    const Base::TList<CBuilding>& GetBuildingsOfType(MO_TYPE type) const;
    const Base::TList<CBuilding>& GetPoweredBuildingsOfType(MO_TYPE type) const;
    int CountBuildingsOfType(MO_TYPE type) const { return GetBuildingsOfType(type).Count(); }
    int CountPoweredBuildingsOfType(MO_TYPE type) const { return GetPoweredBuildingsOfType(type).Count(); }
    // The asset networks the player has, in the order they were made.
    void AddAssetNetwork(CAssetNetwork* pNetwork);
    void RemoveAssetNetwork(CAssetNetwork* pNetwork);
    const Base::TList<CAssetNetwork>& GetAssetNetworks() const { return m_aAssetNetworks; }

    // ---- site plans and yards ----
    // A plan reserves its type's primary-resource cost until it goes.
    void AddStructureCost(CSitePlan* pPlan);
    void RemoveStructureCost(CSitePlan* pPlan);
    int GetPlannedGrunk() const { return m_nPlannedGrunk; }
    const Base::TList<CSitePlan>& GetSitePlans() const { return m_aSitePlans; }
    void AddYard(CConstructionYard* pYard);
    void RemoveYard(CConstructionYard* pYard);
    const Base::TList<CConstructionYard>& GetYards() const { return m_aYards; }
    // A gate of the player was made (true) or went (false); its gates in the order they were made.
    void OnGateChanged(CGate* pGate, bool bAdded);
    const Base::TList<CGate>& GetGates() const { return m_aGates; }
    // A yard for the type on the tile, built by the unit's peon; null when the tile refuses the
    // type (the interactive player sees why) or holds a yard already.
    CConstructionYard* CreateConstructionYard(STileIndex ti, MO_TYPE type, CPipe* pPipe, CMapObj* pBuilder);
    // CreateSitePlan with this player.
    CSitePlan* CreateSitePlan(MO_TYPE type, bool bBuildNow, STileIndex ti, bool bConnectPipes, IGameUnit* pUnit);
    // Stage data: each plan's tile, type to be and build-now flag after the yards' contents.
    void SaveSitePlans(Base::CDualOutBuffer& out) const;
    bool LoadSitePlans(Base::CDualInBuffer& in);

    // ---- economy: listeners, power and availability ----
    void AddListener(IPlayerListener* pListener);
    void AddListenerOnce(IPlayerListener* pListener);
    void RemoveListener(IPlayerListener* pListener);
    // A spend from the network fell short by the amounts (grunk, people, gas).
    void NotifyListeners(CAssetNetwork* pNetwork, int nGrunk, int nPeople, int nGas);
    // A network of the player asks for more power than it has: reported once, a tick later.
    void OnLowPower();
    void CheckLowPower();
    // The race's power structure on the tile: Windmill, Power Plant or Generator; null for a race
    // without one.
    CBuilding* CreatePowerStructure(STileIndex ti);
    CBuilding* CreateGenerator(const SCreateParams& params);
    // The grunk warehouses: each new one's dock joins the player's docks of the primary resource
    // and of people, and leaves them when the building goes (RemoveBuilding).
    CBuilding* CreateSalvageYard(const SCreateParams& params);
    CBuilding* CreateDisposal(const SCreateParams& params);
    CBuilding* CreateRecycler(const SCreateParams& params);
    // The player's docks where peons unload the resource (0 .. 2), in the order they were made.
    const Base::TList<CDock>& GetDocksForResource(RES_TYPE type) const;
    static bool IsGrunkWarehouseType(MO_TYPE type)
    {
        return type == MO_SALVAGE_YARD || type == MO_DISPOSAL || type == MO_RECYCLER ||
               type == MO_MUTANT_TECH_CENTER || type == MO_HUMAN_TECH_CENTER;
    }
    // The structure type (or, with MO_UNKNOWN, the tech) can be built now; the refusal text
    // when it cannot. A requirement chain that loops answers not available.
    bool GetAvailability(MO_TYPE type, GAME_TECH tech, Base::CString* pstrWhy, bool bTranslate);
    // The same with the query's network choice; the missing structures and techs come back in it.
    bool GetAvailability(SAvailabilityQuery& query, bool bTranslate);
    bool IsRequirementMet(const SAvailabilityQuery& query, MO_TYPE type) const;
    bool IsRequirementMet(const SAvailabilityQuery& query, GAME_TECH tech) const;
    // The sum of the asset networks' powered buildings of the type (teammates' on the same pipe
    // networks included).
    bool HasPoweredBuildingInNetworks(MO_TYPE type) const;

    // Selection ids: a released id is reused only once 48000 ticks have passed, so that an old
    // selection never reaches a new unit.
    int AssignSelectionId(IGameMapObj* pUnit);
    void ReleaseSelectionId(IGameMapObj* pUnit, int idSelection);
    IGameMapObj* LookUpUnitBySelectionId(int idSelection) const;

    void OnFlagCaptured(IGameMapObj* pArg);
    void OnFlagLost();
    int GetFlagsCaptured() const;
    void OnGoalScoredBy(IGameMapObj* pScorer, int nValue);
    void OnGoalScored(int nValue);
    // A bomb of this player exploded at the site: the front end hears of the site and its owner.
    void OnGoalScoredAt(IGameMapObj* pSite, IGamePlayer* pSiteOwner);
    // The round was won because this player's team alone had units left.
    void OnFootballEvent();
    void OnGoalConceded();
    int GetGoalsScored() const;

    // ---- football rounds: both run "RoundRespawnTime" ticks later ----
    // The factories' queues of the players still in the game are cancelled, this player's units
    // go back near its start (or are removed when the rules say so), and the next round starts.
    void ScheduleRoundReset();
    void RunRoundReset();
    // The reward of the ended round for a share of its points (0 .. 1).
    void ScheduleRoundPayout(float fShare);
    void RunRoundPayout(float fShare);
    // The payout of a share for the race, moving the win and loss positions on.
    static SResources CalcRoundPayout(int race, float fShare, float& fWins, float& fLosses);
    float GetRoundWinPosition() const { return m_fRoundWins; }
    float GetRoundLossPosition() const { return m_fRoundLosses; }

private:
    // Keeps the new grunk warehouse's dock among the player's docks of grunk and of people.
    CBuilding* AddGrunkDockOf(CBuilding* pBuilding);
    CPlayer(CTeam* pTeam, RACE_TYPE race, const Base::CString& strName, int idPlayer);
    ~CPlayer() override = default;

    static void CheckIdAndName(int idPlayer, const Base::CString& strName);
    static CPlayer* Finish(CPlayer* pPlayer, bool bLocal);
    void AttachSettings();
    void Init(bool bLocal);
    void Register();
    void Unregister();
    void RunDestruction();
    void ReleaseDesigns();
    bool IsInteractiveTeam() const;
    void AddDefaultDesigns();
    void CreateProbeUnit();
    // The steps of destruction, in their order: units, buildings and structures, a mode game's
    // own network, site plans (their grunk freed), then every other map object the player owns.
    void DestroyOwnedUnits();
    void DestroyOwnedStructures();
    void DestroyModeAssetNetwork();
    void CancelSitePlans();
    void DestroyOwnedMapObjs();
    void ReleaseAssetNetworks();
    void ForgetUnitEverywhere(CUnit* pUnit);
    // The amount moved to the first of the receiver's networks that took any.
    int TransferToNetworksOf(IGamePlayer* pReceiver, RES_TYPE type, int n);

    CTeam* m_pTeam;
    Base::CString m_strName;
    Base::CString m_strLowerName;
    int m_nPlayerNumber = 0;
    int m_idPlayer;
    int m_iMissionSlot = 0;
    SGameSettings::SPlayer* m_pSettingsPlayer = nullptr;
    CPlayerStats* m_pStats = nullptr;
    IAiPlayer* m_pAiPlayer = nullptr;
    INetPlayerSink* m_psinkNetPlayer = nullptr;
    int m_tickLastAttack = 0;
    // The tick from which each 16 x 16-tile area may alert again; made on the first attack.
    Base::TStack<int> m_aticksAlert;
    int m_cAlertColumns = 0;
    bool m_bEliminated = false;
    bool m_bDestroyed = false;
    bool m_bDestructionFinished = false;
    bool m_bLowPowerReported = false;
    bool m_bOutOfBuildings = false;
    bool m_bTimedOut = false;
    RACE_TYPE m_race;
    int m_tiStart = -1;
    float m_fStartDirection;
    int m_iSlot;
    bool m_bCpu = true;
    bool m_bAutoWork = true;
    bool m_bAutoAssist = false;
    float m_fRating = 0.0f;
    float m_fPopulation = 0.0f;
    float m_fRoundWins = 0.0f;
    float m_fRoundLosses = 0.0f;
    struct SFreeSelectionId
    {
        int id;
        int tickReleased;
    };
    Base::TList<CStructure> m_aStructures;
    Base::TList<CBuilding> m_aBuildings;
    Base::TList<CBuilding> m_aPoweredBuildings;
    // One set per building type, indexed by type - MO_BUILDING_START.
    static constexpr int c_cBuildingTypes = MO_BUILDING_END - MO_BUILDING_START + 1;
    Base::TList<CBuilding> m_aaBuildingsByType[c_cBuildingTypes];
    Base::TList<CBuilding> m_aaPoweredByType[c_cBuildingTypes];
    Base::TList<IGameMapObj> m_aBuildingFaces;
    Base::TList<IGameMapObj> m_aaBuildingFacesByType[c_cBuildingTypes];
    Base::TList<CAssetNetwork> m_aAssetNetworks;
    // ---- site plans and yards ----
    Base::TList<CSitePlan> m_aSitePlans;
    Base::TList<CConstructionYard> m_aYards;
    Base::TList<CGate> m_aGates;
    Base::TList<CDock> m_aaDocks[RES_TOTAL];
    int m_nPlannedGrunk = 0;
    Base::TList<IPlayerListener> m_aListeners;
    Base::TList<CUnit> m_aUnits; // in the order they joined
    Base::THashMap<CUnit*, int> m_aUnitsById;
    Base::TList<IGameMapObj> m_aUnitFaces;
    Base::TList<IGameMapObj> m_aArmyUnits;
    Base::TList<IGameMapObj> m_aTransporters;
    struct SUnitsOfDesign
    {
        Base::TList<CUnit> aUnits;
    };
    Base::THashMap<SUnitsOfDesign*, int> m_aUnitsByType; // by design id, none empty
    CUnit* m_pProbeUnit = nullptr;
    bool m_bMakingProbeUnit = false;
    SGamePathingParams m_probeQuery;
    Base::TList<CDesign> m_aDesigns;
    Base::THashMap<CDesign*, int> m_aDesignsById;
    Base::THashMap<IGameMapObj*, int> m_aUnitsBySelectionID;
    Base::TStack<SFreeSelectionId> m_aFreeSelectionIds;
    int m_idNextSelection = 0;
};

extern Base::TList<CPlayer> g_aPlayers;
extern Base::TList<CPlayer> g_aPlayers_IncludeNeutral;
extern CPlayer* g_pNeutralPlayer;
extern const CPlayer* g_pInteractivePlayer;

} // namespace Game
