// CGame: the game library's front door, a class of static functions and module globals. The
// multiplayer library drives a game so:
//
//   CGame::OnBeginGameLoop(); CGame::CreateGame(*CGame::GameSettings(), u"Me", false, false); CGame::OnEndGameLoop();
//   CGame::OnBeginGameLoop(); CGame::UpdateGame(ticks); CGame::OnEndGameLoop();   // per batch of ticks
//   SGameCRC crc = CGame::CalcGameStateCRC(false);                                // every 200 ticks
//   CGame::DestroyGame(u"game over", true);
//
// One game exists at a time; the library owns everything it creates between CreateGame and
// DestroyGame. Everything the game traces goes to channel 4, which the checksum sums.
#pragma once

#include "Game/GameCRC.h"
#include "GameBase/GameSettings.h"
#include "base/Stack.h"
#include "base/CString.h"
#include "base/List.h"
#include "outside/Base/Random.h"
#include "outside/Base/Vector2D.h"

namespace Base
{
class CBackPtrObj;
class CDualInBuffer;
} // namespace Base

namespace Game
{

class CPlayer;
class CFootball;
class CGoalImpl;
struct SRecentAttack;
class IExternalGameSinkCommon;
class IGFXGameSink;
class IGamePlayer;
class IGameTeam;
class IGameMapObj;
class IGameOrograph;
class ISimpleEventHandler;
struct SExtraGameInfo;
struct STileIndex;
template <class T> class THashGame;

extern SGameSettings g_gsGameSettings;
extern Base::CRandomNumberGenerator g_rng;

class CGame
{
public:
    CGame() = delete;

    // ---- module ----
    static void InitGameModule(IExternalGameSinkCommon* psinkMainLib);
    static void DeInitGameModule();

    // ---- a game ----
    static void CreateGame(SGameSettings& gs, const Base::CString& strLocalPlayerName, bool bNoInteractiveNeeded,
                           bool bDebugAllowed);
    static void UpdateGame(int ticks);
    static void OnBeginGameLoop();
    static void OnEndGameLoop();
    static void DestroyGame(Base::CString strReason, bool bFinal);
    static SGameCRC CalcGameStateCRC(bool bQuiet);
    // Called once the map is generated or loaded.
    static void StartGame(bool bLoaded, Base::CDualInBuffer* pLoadData);
    static void EndGame(const Base::TList<const IGameTeam>& aWinners, const Base::TList<const IGameTeam>& aLosers);
    static void CheckEliminationVictory();
    static void CheckGameModeVictory();
    // Football: a new bomb at home with the player; the bombs (live this round only, or all) and
    // the bomb sites of the round manager, which must exist.
    static IGameMapObj* CreateFootball(IGamePlayer* pHomePlayer);
    static const Base::TList<CFootball>& Footballs(bool bLiveOnly);
    static const Base::TList<CGoalImpl>& FootballGoals();

    // ---- queries ----
    static SGameSettings* GameSettings() { return &g_gsGameSettings; }
    static Base::CRandomNumberGenerator& RandNumGen() { return g_rng; }
    static const IGameOrograph* GetOrographSettings();
    // The players without and with the neutral player, and the teams without the neutral team.
    static const Base::TList<IGamePlayer>& Players();
    static const Base::TList<IGamePlayer>& Players_IncludeNeutral();
    static const Base::TList<IGameTeam>& Teams();
    static IGamePlayer* GetNeutralPlayer();
    static IGameTeam* GetNeutralTeam();
    static int GetGameTime();
    static bool IsGameStarted();
    static bool IsGameLaunched();
    static bool IsGameRunning();
    static bool IsGameBeingDestroyed();
    static bool IsGameDestroyed();
    static bool IsGameOver();
    static bool IsDebugMode();
    static bool IsPreviewMode();
    // A recording plays back in the preview mode of the run that made it, whatever the viewer's
    // own command line says.
    static void SetPreviewMode(bool bPreview);
    static bool IsMissionDebugMode() { return IsPreviewMode() || IsDebugMode(); }
    static bool AreCheatsEnabled();
    // The stage serializer is reading stage data.
    static bool IsGameLoading();
    static bool IsScrimmageGame();
    static bool IsFullTech();
    // Sets the "-fulltech" state without the switch (tests).
    static void SetFullTech(bool bOn);
    static bool AreVictoryChecksArmed();
    static int GetGameAge();
    static int GetTimeDimension();
    // The size of the map the static data was set up with (0 by 0 before).
    static Base::TVector2D<int> GetStaticMapSize();
    static const Base::CString& GetLocalPlayerName();

    static void SetDebugMode(bool bOn);
    static void SetCheatingEnabled(bool bOn);
    static void SetGameAge(int nAge);
    static void SetVictoryChecksArmed(bool bArmed);
    static void SetGFXSink(IGFXGameSink* psink);
    static void SetFloatingPointConsistency();
    static void CheckFloatingPointConsistency();

    // The event fires after the ticks; the safe form only while the guarded object exists.
    static bool TriggerGenericEvent(ISimpleEventHandler& event, int ticks);
    static bool TriggerGenericEvent(ISimpleEventHandler& event, Base::CBackPtrObj& guarded, int ticks);
    // Per team of g_aTeams (element i for team i): the tiles of the first array become seen,
    // then those of the second explored.
    static void OnLOSUpdate(const Base::TStack<STileIndex>* aSeen, const Base::TStack<STileIndex>* aExplored);

    static void OnNewPlayerJoinsGame(const Base::CString&, int, int, int) {}
    static void AppendGameInfo(Base::CString& str);
    // Appends every registered map object.
    static void GetGameMapObjs(Base::TList<IGameMapObj>& list);

    // Saved games are not supported: these do nothing (LoadGame reads the file and discards it).
    static void SaveGame(const Base::CString&, bool) {}
    // Reads "save\<name>"; a name with a path separator or ".." is refused.
    static void LoadGame(const Base::CString& strName, const Base::CString&, bool, bool);
    static bool IsSafeSavedGameName(const Base::CString& strName);
    static void LoadGameFromFlow(const Base::CString&, Base::CDualInBuffer&, bool, bool) {}
    // Not supported: reports so and reads nothing.
    static void LoadSettingsFromGameFile(const char* pszFileName, SGameSettings& gs, SExtraGameInfo& info);

    // The automatic map reveal check of scrimmage games (every 100 ticks).
    static void CheckAutomaticReveal();
    // The newest entry of the recent-attack ring (attacks on neutral objects are never
    // recorded, so the flag must be false); false while nothing was attacked.
    static bool GetLastAttackInfo(bool bIncludeBattleWithNeutrals, int& idObj, int& tick);
    // The last ten attacks: (attacked object's id, tick), (0, -1) for an unused entry.
    static const Base::TStack<SRecentAttack>& GetRecentAttackInfo();
    static bool IsAutomaticRevealDone();
    // The pipe torpedoes in flight (Combat/Shot.cpp).
    static THashGame<IGameMapObj>& GetAllLivePipeTorpedoGunShots();
    // A hash that no code fills: always empty; asserts "0" before it answers.
    static THashGame<IGameMapObj>& GetAllLiveSuperGunShots();

private:
    static void PrepareNewGame(SGameSettings& gs, const Base::CString& strLocalPlayerName, bool bDebugAllowed,
                               Base::CDualInBuffer* pLoad);
    static void InitStaticData(int nMapSize, const Base::CString& strLocalPlayerName);
    static void CreatePlayerTeams(const SGameSettings& gs);
    static void CreatePlayers(const SGameSettings& gs, const Base::CString& strLocalPlayerName,
                              bool bNoInteractiveNeeded);
    static void DestroyUnitsOf(CPlayer* pPlayer);
    static void DestroyUnitsAndPlayers();
    static void ReportLeakedGameObjects();
};

// The name of a resource type (-2 any .. 3 total).
Base::CString GetResourceName(int resType, bool bTranslate);
// The same name as this thread keeps it, for as long as the thread lives: appended to traced text
// without a copy of the string.
const Base::CString& GetThreadResourceName(int resType, bool bTranslate);
// The name of a weapon class (0 .. 3), "unknown" for any other.
Base::CString GetWeaponClassName(int weaponClass, bool bTranslate);

} // namespace Game
