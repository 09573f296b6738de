// The notification interfaces out of the game library. Each is reached through an exported
// global; while its owner is absent a do-nothing stand-by takes its place, so the simulation can
// always call its sinks. Every operation here has the stand-by's behaviour as its body (nothing,
// or a neutral answer), so a stand-by is just the interface and an implementer overrides what it
// needs. The order of the operations is fixed: the implementations live in other libraries.
//
//   Game::g_psinkGFX->ShowPlayerMessage(u"Low power", -1, true);
#pragma once

#include "base/CString.h"
#include "base/List.h"
#include "base/Stack.h"
#include "GameBase/GameObj.h"

#include <cstdint>

namespace Base
{
class CDualInBuffer;
class CNetStringSink;
} // namespace Base

namespace Game
{

struct SGameSettings;
class IMission;
class IGamePlayer;
class IGameTeam;
class IGameMapObj;
struct STilePos;
class IGameUnit;
class IGameOrograph;
class CDesign;
class IGameAttackee;
class IGameObjective;
struct SDamagePoint;
struct SDamageRecord;
struct SPos;
struct SPos3D;

using TTeamList = Base::TList<const IGameTeam>;

class IExternalGameSinkCommon
{
public:
    virtual void OnGameCreated(const SGameSettings& /*gs*/, bool /*bLoaded*/) {}
    virtual void ReservedCommon1(int, int) {}
    virtual void OnMissionAction78(int) {}
    virtual void OnPlayerTurnedCpu(const IGamePlayer*) {}
    virtual bool IsSinkFlagSet() { return false; }
    virtual void OnPlayerDestroyed(const IGamePlayer*) {}
    virtual void OnPlayerAdded(const IGamePlayer* /*pPlayer*/, bool /*bEliminated*/, bool /*bInteractive*/) {}
    virtual void OnPlayerReplaced(const IGamePlayer*) {}
    virtual void OnPlayerEliminated(const IGamePlayer*) {}
    virtual void OnUnitOwnerChanged(const IGameUnit*, const IGamePlayer*) {}
    virtual void OnUnitTileChanged(const IGameUnit*, int /*tiOld*/) {}
    // A new unit joins the game: neither restored from saved data nor made by a mission script.
    virtual void OnUnitAnnounced(const IGameUnit*) {}
    virtual void OnDesignAdded(const CDesign*) {}
    virtual void OnGameOver(const SGameSettings& /*gs*/, const TTeamList& /*winners*/, const TTeamList& /*losers*/) {}
    virtual void ReservedCommon13() {}

protected:
    ~IExternalGameSinkCommon() = default;
};

class IGFXGameSink : public IExternalGameSinkCommon
{
public:
    // A mission exists: the front end fills it (file bytes, player definitions, settings,
    // LoadMission) before this returns.
    virtual void OnMissionLoaded(IMission* /*pMission*/, SGameSettings& /*gs*/) {}
    virtual void OnDestroyGame(bool /*bRestartable*/) {}
    virtual void OnGameDestroyed() {}
    virtual void OnGameStarting(const SGameSettings& /*gs*/, bool /*bLoaded*/, IGameOrograph* /*pOrograph*/) {}
    virtual void OnGameStarted(const SGameSettings&) {}
    virtual uint32_t GetMapSettingsFileCrc() { return 0; }
    virtual Base::CString GetLocalPlayerName() { return Base::CString(); }
    virtual void ShowMapObjMessage(const IGameMapObj*, const Base::CString&) {}
    virtual void ShowPlayerMessage(const Base::CString& /*strText*/, int /*idPlayer*/, bool /*bImportant*/) {}
    virtual void ShowErrorMessage(int /*nSeverity*/, const Base::CString& /*strText*/) {}
    virtual void OnObjectiveChanged(const IGameObjective* /*pObjective*/) {}
    virtual void OnUnitTargetLost(const IGameUnit*) {}
    virtual void ShowChatText(const Base::CString&) {}
    virtual void PlayErrorSound() {}
    virtual void ReservedGfx28(int, int) {}
    virtual void MoveCameraTo(float, float, bool) {}
    virtual void FollowMapObj(const IGameMapObj*) {}
    virtual void StopCameraMove() {}
    virtual void OnFlagCaptured(const IGamePlayer*, const IGameMapObj*) {}
    virtual void OnPlayerDefeatedBy(const IGamePlayer*, const IGamePlayer*, bool) {}
    virtual void OnPlayerDefeated(const IGamePlayer*) {}
    virtual void OnPlayerUpdate(const IGamePlayer*) {}
    virtual void OnFootballKickoff() {}
    virtual void OnFootballPickedUp(const IGameMapObj*, const IGameMapObj*) {}
    virtual void OnFootballEvent(int, const IGameMapObj*, const IGamePlayer*) {}
    virtual void SetFootballClock(int) {}
    virtual void OnFootballRoundEnd(int) {}
    virtual void SetFootballScoreTime(int) {}
    // The bomb was planted at the site; a round began with its buy period (seconds); a round
    // ran out of time.
    virtual void OnFootballPlanted(const IGameMapObj* /*pBomb*/, const IGameMapObj* /*pSite*/) {}
    virtual void OnFootballRoundStarted(float /*fBuyPeriodSeconds*/) {}
    virtual void OnFootballRoundTimedOut() {}
    // A Super Tank or a Super Brawler came or went: the unit and "<design> was created." or
    // "<design> was killed.".
    virtual void OnSuperTankCreated(const IGameUnit*, const Base::CString& /*strText*/) {}
    virtual void OnSuperTankKilled(const IGameUnit*, const Base::CString& /*strText*/) {}
    virtual void OnBrawlerCreated(const IGameUnit*, const Base::CString& /*strText*/) {}
    virtual void OnBrawlerKilled(const IGameUnit*, const Base::CString& /*strText*/) {}
    // A Brawler's taunt went off around the centre (strength, radius).
    virtual void OnTauntInvoked(const IGameMapObj*, const SPos&, float /*fStrength*/, float /*fRadius*/) {}
    // The super building and the text that announces it ("%s was created.").
    virtual void OnSuperFactoryCreated(const IGameMapObj*, const Base::CString&) {}
    // An object of the player came under attack (one alert per area and minute).
    virtual void OnPlayerUnderAttack(const IGamePlayer*, const IGameMapObj*) {}
    // The asset network whose power runs short, and the one whose store is nearly full.
    virtual void OnLowPowerWarning(const void* /*pAssetNetwork*/) {}
    virtual void OnLowStorageWarning(const void* /*pAssetNetwork*/) {}
    virtual void OnInteractivePlayerEvent(int) {}
    virtual void OnSitePlanPlaced(const IGameMapObj*) {}
    virtual void OnInteractivePlayerAuraEvent(int) {}
    virtual void OnAttackeeDamaged(const SDamageRecord&) {}
    virtual void OnConstructionComplete(const IGameMapObj*, bool) {}
    virtual void OnSitePlanConverted(const IGameMapObj*, const IGameMapObj*) {}
    // The hut was replaced by the building (null when its creation failed).
    virtual void OnHutConverted(const IGameMapObj* /*pBuilding*/, const IGameMapObj* /*pHut*/) {}
    virtual void OnCruiseMissileImpact(const SDamagePoint& /*pt*/, float /*fArea*/) {}
    virtual void ReservedGfx58(int, int, int) {}
    virtual void OnSlownessShotImpact(const IGameMapObj*, int, float) {}
    // An EMP or forced-descent grenade went off at the point: its height above ground and area.
    virtual void OnGrenadeImpact(const SDamagePoint& /*pt*/, float /*fHeight*/, float /*fArea*/) {}
    virtual void ReservedGfx60(int, int, int, int) {}
    virtual void ReservedGfx61(int, int) {}
    virtual void ReservedGfx62(int, int, int) {}
    // A shot landed at the point: its damage factor and area (the acid bomb adds its acid level).
    virtual void OnArtilleryShotImpact(const SDamagePoint& /*pt*/, float /*fDamageFactor*/, float /*fArea*/) {}
    virtual void OnCannonShotImpact(const SDamagePoint& /*pt*/, float /*fDamageFactor*/, float /*fArea*/) {}
    virtual void OnAcidBombImpact(const SDamagePoint& /*pt*/, float /*fDamageFactor*/, float /*fArea*/, int /*nAcidLevel*/) {}
    virtual void OnPipeTorpedoImpact(const SDamagePoint& /*pt*/, float /*fDamageFactor*/, float /*fArea*/) {}
    virtual void OnGenericExplosion(const SDamagePoint& /*pt*/, float /*area*/, int /*nEffect1*/, int /*nEffect2*/) {}
    virtual void OnMindBlasterShotImpact(const IGameMapObj* /*pShooter*/, const IGameMapObj* /*pTarget*/, float /*fDamageFactor*/, float /*fArea*/) {}
    // A fountain shrank a blast.
    virtual void OnDamageIssued(const IGameMapObj* /*pFountain*/, const SDamagePoint&, float /*areaNew*/, float /*areaOld*/) {}
    virtual void ReservedGfx70(int, int, int) {}
    virtual void ReservedGfx71(int, int, int) {}
    virtual void OnMadnessShotImpact(const IGameMapObj*, int, float) {}
    virtual void OnNetThrowImpact(const SDamagePoint& /*pt*/, float /*fArea*/) {}
    virtual void OnRoachWeaponHit(const IGameMapObj*, const IGameMapObj*) {}
    virtual void OnClawWeaponHit(const IGameMapObj*, const IGameMapObj*) {}
    virtual void OnMapObjDestroyed(const IGameMapObj*, int /*tiOld*/) {}
    virtual void OnLastSeenObjChanged(const void*, bool) {}
    virtual void OnPrecipitationRemoved(const IGameMapObj*) {}
    virtual void OnPlayerStartObjectPlaced(const IGameMapObj*, const IGamePlayer*) {}
    virtual void OnSuperWeaponFired(const IGameMapObj*) {}
    virtual void OnGameAgeChanged(int) {}
    virtual void OnConstructionYardCreated(const IGameMapObj*, const IGamePlayer*) {}
    virtual void OnUnitQueued(const IGameMapObj*, const CDesign*) {}
    // A factory's rally point (with the order kind its peons get there) and flee point moved.
    virtual void OnRallyPointSet(const IGameMapObj* /*pFactory*/, int /*nOrderKind*/, int /*ti*/) {}
    virtual void OnFleePointSet(const IGameMapObj* /*pFactory*/, int /*ti*/) {}
    virtual void OnAssetNetworkDestroyed(const void*) {}
    virtual void OnUnitWorkerReset(const IGameUnit*) {}
    // A shot of the weapon type (or effect number) leaves the point.
    virtual void PlayShotEffect(int /*nType*/, const SPos3D& /*pos*/) {}
    virtual void OnConstructionYardEvent(const IGameMapObj*) {}
    virtual void OnWarpGateLinked(const IGameMapObj*, const IGameMapObj*) {}
    virtual void OnGateTwinsEvent(const IGameMapObj*) {}
    virtual void OnResearchComplete(Base::CString) {}
    virtual void OnDesignDeleted(const CDesign*) {}
    virtual void OnScannerDetected(const IGameMapObj*, const IGameMapObj*) {}
    virtual void OnLauncherEvent(const IGameMapObj*, int) {}
    virtual void OnTeamChanged(const IGamePlayer*) {}
    // The object moved by more than one tile from the tile position given.
    virtual void OnMapObjMoved(const IGameMapObj*, const STilePos& /*tposOld*/) {}
    virtual void ReservedGfx96(int) {}
    virtual void GetGFXStructureSize(int, float*, float*, float*, float*) {}
    virtual void OnGrunkAmountChanged(const IGameMapObj*, int) {}
    virtual void ReservedGfx99(int) {}
    virtual void GetFactoryExitTile(const IGameMapObj*, int*, int*) {}
    virtual void GetFactoryRallyPoint(const IGameMapObj*, int*) {}
    virtual void OnAttackeeKilled(const IGameAttackee*) {}
    virtual void OnAttackeeHealthChanged(const IGameAttackee*, const IGameMapObj* /*pHealer*/, float /*amount*/) {}
    virtual void OnCargoLoaded(const IGameMapObj*, const IGameMapObj*) {}
    virtual void OnCargoUnloaded(const IGameMapObj*, const IGameMapObj*) {}
    // The front end's ground height at the point.
    virtual double CalcPos3D(const SPos& /*pos*/) { return 0.0; }
    // The mission's countdown in whole seconds, rounded up; 0 hides it.
    virtual void OnMissionAction40(int /*nSeconds*/) {}
    virtual double GetSoundDuration(const Base::CString&) { return 0.0; }
    // The speaker (a unit design, or a map-object type), its player, the text, the audio clip and
    // the ticks the dialog stays up.
    virtual void ShowConvoDialog(const CDesign* /*pDesign*/, int /*nMapObjType*/, const IGamePlayer* /*pPlayer*/,
                                 const Base::CString& /*strText*/, const Base::CString& /*strAudio*/,
                                 int /*ticksDuration*/)
    {
    }
    // A mission sound: its name, volume, pan and tile (-1 for none).
    virtual void OnMissionAction80(const Base::CString& /*strAudio*/, float /*fVolume*/, float /*fPan*/, int /*ti*/) {}
    // A special effect of the named layers, by the handle the front end gives it.
    virtual int CreateSpecialEffect(const Base::TStack<Base::CString>& /*aLayers*/) { return 0; }
    virtual void StartSpecialEffect(int /*nHandle*/, int /*ti*/) {}
    virtual void AttachSpecialEffect(int /*nHandle*/, const IGameMapObj* /*pObj*/) {}
    virtual void OnMissionAction83(int /*nMovie*/) {}
    // The mission's arrows, each shown for the ticks: at an object, a map-object type, an
    // interface tab (0 .. 4) and a unit type.
    virtual void OnMissionAction76A(const IGameMapObj* /*pObj*/, int /*ticks*/) {}
    virtual void OnMissionAction76B(int /*nMapObjType*/, int /*ticks*/) {}
    virtual void ShowArrow(int /*nTab*/, int /*ticks*/) {}
    virtual void OnMissionAction76C(int /*nUnitType*/, int /*ticks*/) {}
    virtual void OnInteractiveUnitAttacked(const IGameUnit*) {}
    virtual int GetSitePlanHoverType() { return 0; }
    virtual bool GetMapObjMouseOverInfo(const IGameMapObj*) { return false; }
    virtual int GetWorkerTabIndex() { return -1; }

protected:
    ~IGFXGameSink() = default;
};

class ITethraGameSink : public IExternalGameSinkCommon
{
public:
    virtual void OnInternalSyncError() {}
    virtual void OnInteractivePlayerCreated(const IGamePlayer*) {}
    // The design as its design code; the multiplayer library sends it as make-design.
    virtual void SubmitDesign(const Base::CAnsiString&) {}
    virtual void SubmitDeleteDesign(const CDesign*) {}
    virtual void ReservedTethra18(int) {}
    virtual Base::CNetStringSink* GetNetStringSink() { return nullptr; }
    virtual void OnPlayerRegistered(const IGamePlayer*) {}
    virtual void OnPreTick(int /*tick*/) {}
    virtual void OnPostTick(int /*tick*/) {}
    virtual void OnFootballRoundReset() {}
    // Adds ticks to the client's next frames (a mission's fast forward).
    virtual void AddToMissionCounter(int /*cTicks*/) {}
    virtual void ReservedTethra25(int) {}
    virtual bool IsClientFlagSet() { return false; }
    virtual int ReservedTethra27(int) { return 0; }
    virtual void OnGameLoaded() {}
    virtual bool ReservedTethra29(int) { return false; }

protected:
    ~ITethraGameSink() = default;
};

class IAiModuleSink
{
public:
    virtual void OnTick(int /*tick*/) {}
    virtual void OnGameCreated(const SGameSettings& /*gs*/, Base::CDualInBuffer* /*pLoad*/) {}
    virtual void OnGameStarting(const SGameSettings&) {}
    virtual void OnGameStarted(const SGameSettings&) {}
    virtual void OnDestroyGame() {}
    virtual void OnGameDestroyed() {}
    virtual void OnPlayerCreated(const IGamePlayer* /*pPlayer*/, const void* /*pSettingsSlot*/) {}
    virtual void OnMapObjActivated(const IGameMapObj*) {}
    virtual void OnAttackeeCreated(const IGameMapObj*) {}
    virtual void OnAttackerCreated(const IGameMapObj*) {}
    virtual void OnAttackerEvent(const IGameMapObj*) {}
    virtual void OnUnitCreated(const IGameMapObj*) {}
    virtual void OnPeonIdle(const IGameMapObj*) {}
    virtual void OnBuildingCreated(const IGameMapObj*) {}
    virtual void OnResearchBuildingCreated(const IGameMapObj*) {}
    virtual void OnFactoryCreated(const IGameMapObj*) {}
    virtual void OnConstructionYardCreated(const IGameMapObj*) {}
    virtual void OnAssetNetworkCreated(const void*) {}
    virtual void OnFootballRoundReset() {}
    // A mission tunes a player's computer player: its level (0 disabled, 1 easy, 2 normal,
    // 3 hard), the retreating threshold with its checks on kill and on attack, the base-attack
    // threshold and the production rate.
    virtual void SetAiLevel(const IGamePlayer* /*pPlayer*/, int /*nLevel*/) {}
    virtual void SetRetreatingThreshold(const IGamePlayer* /*pPlayer*/, float /*fThreshold*/, bool /*bCheckOnKill*/,
                                        bool /*bCheckOnAttack*/)
    {
    }
    virtual void SetBaseAttacksThreshold(const IGamePlayer* /*pPlayer*/, float /*fThreshold*/) {}
    virtual void SetProductionRate(const IGamePlayer* /*pPlayer*/, float /*fRate*/) {}

    // Installs the computer players' sink, or the stand-by when null.
    static void SetActiveSink(IAiModuleSink* psink);

protected:
    ~IAiModuleSink() = default;
};

// The computer players' stand-by is a game object, created and released like one.
class CDummyAIGameSink final : public IAiModuleSink, public virtual CGameObj
{
public:
    Base::CString GetDescription() const override { return Base::CString(u"CDummyAIGameSink"); }
    virtual void OnReserved(int) {}
};

class CDummyGFXGameSink final : public IGFXGameSink
{
};

class CDummyTethraGameSink final : public ITethraGameSink
{
};

extern IGFXGameSink* g_psinkGFX;
extern IAiModuleSink* g_psinkAi;
extern IExternalGameSinkCommon* g_psinkMainLib;
extern ITethraGameSink* g_psinkTethraClient;
extern ITethraGameSink* g_psinkTethraLobby;
extern IGFXGameSink* g_psinkDummyGFX;
extern CDummyAIGameSink* g_psinkDummyAi;
extern ITethraGameSink* g_psinkDummyTethra;

namespace GameSinks
{

// Creates the three stand-bys (once per static-data lifetime).
void CreateStandBys();
// Puts a stand-by in place of each absent front-end, AI and game-client sink.
void InstallStandBys();
// Releases the stand-bys and clears every global that pointed at one.
void DestroyStandBys();

} // namespace GameSinks

} // namespace Game
