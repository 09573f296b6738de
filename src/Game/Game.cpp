#include "Game/Game.h"

#include "Game/Combat/AccuracyReport.h"
#include "Game/Combat/Attacker.h"
#include "Game/Combat/Trajectory.h"

#include "Bedrox/Application.h"
#include "Bedrox/File.h"
#include "Bedrox/Timer.h"
#include "Game/Combat/Attackee.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/GameMode/FootballManager.h"
#include "Game/GameMode/GameModeHooks.h"
#include "Game/Mission/Relic.h"
#include "Game/Mission/TechDrop.h"
#include "GameBase/TechDesign.h"
#include "Game/Combat/Attacker.h"
#include "Game/Combat/Trajectory.h"
#include "Game/ConsoleCommands.h"
#include "Game/DebugShapes.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/TileAvailability.h"
#include "Game/GameSinks.h"
#include "Game/World/GameTile.h"
#include "Game/World/LastSeenObj.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/Mission/IMission.h"
#include "Game/World/MapObjFinder.h"
#include "Game/Mission/PlayerMissionDef.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/World/Placement.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "GameBase/TechEvents.h"
#include "Game/World/Precipitation.h"
#include "Game/World/Scanner.h"
#include "Game/World/SceneryStructure.h"
#include "Game/Structures/WarpGate.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Grunk.h"
#include "Game/SimpleEvents.h"
#include "Game/StageData.h"
#include "Game/Structures/Structure.h"
#include "Game/Structures/StructureCatalogue.h"
#include "Game/Players/Team.h"
#include "Game/Movement/TeleportTask.h"
#include "Game/TickHooks.h"
#include "Game/Units/Unit.h"
#include "Game/Units/UnitCatalogue.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/DebugBuildTimes.h"
#include "GameBase/DebugWeakling.h"
#include "GameBase/ExtraGameInfo.h"
#include "GameBase/Design.h"
#include "GameBase/GameObj.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "GameBase/Worker.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/ConsoleStore.h"
#include "outside/Base/Trace.h"

#include <cfenv>
#include <cstdlib>
#include <cxxabi.h>
#include <string>
#include <typeinfo>

namespace Game
{

SGameSettings g_gsGameSettings;
Base::CRandomNumberGenerator g_rng(1);
int g_bInGameLoop = 0;
bool g_bDebugMode = false;
PFN_GET_MISSION_BALANCE_SINK g_pfnGetMissionBalanceSink = &GetMissionBalanceSink;
PFN_ON_PLAYER_ELIMINATED g_pfnOnPlayerEliminated = nullptr;

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_cMaxPlayerTeams = c_cMaxTeams; // team indices 0 .. 31 select team ids 1 .. 32
constexpr unsigned c_cbSavedGameRead = 524288;

bool s_bStaticDataInitialized = false;
bool s_bLaunched = false;
bool s_bRunning = false;
bool s_bStarted = false;
bool s_bDestroyed = false;
bool s_bBeingDestroyed = false;
bool s_bGameOver = false;
bool s_bAutoRevealDone = false;
bool s_bDebugAllowed = true;
bool s_bVictoryChecksArmed = true;
bool s_bCheatsEnabled = false;
bool s_bFullTech = false;
int s_nGameAge = 0;
int s_nTimeDimension = 0;
int s_nPreviewMode = -1; // not yet computed
Base::TVector2D<int> s_sizeStaticMap;
Base::CString s_strLocalPlayerName;

class CGameModuleSink final : public IGameModuleSink
{
public:
    PFN_TYPE_FINDER GetTypeFinder() override { return nullptr; }
};
CGameModuleSink s_sinkGameModule;

Bedrox::CTimer& GameModuleTimer()
{
    static Bedrox::CTimer s_timer(u"Game Module");
    return s_timer;
}

bool HasArg(const char16_t* pszSwitch)
{
    return Bedrox::g_pApp && Bedrox::g_pApp->HasArg(pszSwitch);
}

void ShowPlayerMessage(const char16_t* pszText)
{
    if (g_psinkGFX)
        g_psinkGFX->ShowPlayerMessage(Base::CString(pszText), -1, true);
}

void ShowErrorMessage(const Base::CString& strText)
{
    BASE_TRACE(c_nChannel, 1, u"%s\n", strText.c_str());
    if (g_psinkGFX)
        g_psinkGFX->ShowErrorMessage(1, strText);
}

// Game events by code (simple events of kind 2).
constexpr int c_nGameEventGameAge = 9;
constexpr int c_nGameEventInteractiveTeamWins = 10;

// One game-age event per run of equal start ticks: at the run's tick the age becomes the index
// that follows the run.
void ScheduleGameAges()
{
    const Base::TStack<int>& aticksStart = g_balance.m_aGameAgeStartTicks;
    for (int i = 0; i < aticksStart.Count();)
    {
        int iNext = i + 1;
        while (iNext < aticksStart.Count() && aticksStart[iNext] == aticksStart[i])
            ++iNext;
        g_pSimpleEvents->ScheduleGameEvent(iNext, c_nGameEventGameAge, aticksStart[i]);
        i = iNext;
    }
}

// The balance of the game, with the overrides of its mission when it has one.
void LoadBalance()
{
    g_balance.SetMissionSink(g_pfnGetMissionBalanceSink ? g_pfnGetMissionBalanceSink(g_gsGameSettings) : nullptr);
    g_balance.Load();
    // The techs' value curves, names and drop flags come from the balance just loaded.
    CTechDesign::RegisterAllTechDesigns();
}

// The loading stage's player of that index: the player whose number in the mission follows it.
IGamePlayer* FindStagePlayer(int iPlayer)
{
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        if (g_aPlayers[i]->GetMissionSlot() == iPlayer + 1)
            return g_aPlayers[i];
    return nullptr;
}

void SaveStagePlayer(IGamePlayer* pPlayer, Base::CDualOutBuffer& out)
{
    if (CPlayer* p = pPlayer->CastToPlayer())
        p->Save(out);
}

bool LoadStagePlayer(IGamePlayer* pPlayer, Base::CDualInBuffer& in)
{
    CPlayer* p = pPlayer->CastToPlayer();
    return p && p->Load(in);
}

STileIndex GetStageStartTile(IGamePlayer* pPlayer)
{
    return STileIndex::Unchecked(pPlayer ? pPlayer->GetStartTile() : -1);
}

void ShowStageError(const Base::CString& strText)
{
    if (g_psinkGFX)
        g_psinkGFX->ShowErrorMessage(1, strText);
}

// The structures stage data makes from their own records: the world's pipes, sites, huts, roads
// and walls, and the players' buildings and gates.
bool IsStageStructureType(MO_TYPE type)
{
    return IsBuildingType(type) || (type >= MO_HUT && type <= MO_MACHINE_WALL) || type == MO_PIPE ||
           (type >= MO_GAS_SITE && type <= MO_SUPER_TOXIC_SITE);
}

CMapObj* CreateStageStructure(const SStageLoadParams& params)
{
    return CreateStructureFromStage(params);
}

// Stage data reads and writes the game's own objects and players.
void InstallStageDataHooks()
{
    SStageDataHooks& hooks = CSerializer::Hooks();
    hooks.pfnCreateObject = nullptr;
    hooks.pfnSavePlayer = &SaveStagePlayer;
    hooks.pfnLoadPlayer = &LoadStagePlayer;
    if (!hooks.pfnGetMissionPlayer)
        hooks.pfnGetMissionPlayer = &FindStagePlayer;
    hooks.pfnGetStartTile = &GetStageStartTile;
    hooks.pfnShowError = &ShowStageError;
    hooks.pfnSaveAssetNetworks = &CAssetNetwork::SaveAll;
    hooks.pfnLoadAssetNetworks = &CAssetNetwork::LoadAll;
    CSerializer::SetObjectCreator(MO_GRUNK_RESOURCE, &CreateGrunkPileFromStage);
    for (int type = MO_GFX_STRUCTURE_SMALL; type <= MO_GFX_GRUNK_STRUCTURE_LARGE; ++type)
        CSerializer::SetObjectCreator(MO_TYPE(type), &CreateGFXStructureFromStage);
    for (int type = 0; type < MO_TOTAL; ++type)
        if (IsStageStructureType(MO_TYPE(type)))
            CSerializer::SetObjectCreator(MO_TYPE(type), &CreateStageStructure);
    CSerializer::SetObjectCreator(MO_YARD, &CConstructionYard::CreateFromStage);
    CSerializer::SetObjectCreator(MO_TECH_DROP, &CTechDrop::CreateFromStage);
    CSerializer::SetObjectCreator(MO_RELIC, &CRelic::CreateFromStage);
}

} // namespace

// ---- module ----

void CGame::InitGameModule(IExternalGameSinkCommon* psinkMainLib)
{
    SetFloatingPointConsistency();
    g_psinkMainLib = psinkMainLib;
    if (!g_pTimeLine)
        ITimeLine::Create();
    GameCRC::InstallTraceHooks();
    InstallStageDataHooks();
    g_pfnOnTechUsed = &RecordTechUse;
    if (Base::g_pConsoleStore)
    {
        RegisterGameConsoleCommands(*Base::g_pConsoleStore);
        RegisterUnitConsoleCommands(*Base::g_pConsoleStore);
    }
    if (HasArg(u"-debug"))
        SetDebugMode(true);
    InitGameBaseModule(&s_sinkGameModule);
}

void CGame::DeInitGameModule()
{
    if (g_pTimeLine)
        g_pTimeLine->Destroy();
    GameCRC::RemoveTraceHooks();
    g_pfnOnTechUsed = nullptr;
    g_psinkMainLib = nullptr;
    // The module's next use starts as a freshly loaded one: debug mode and preview mode come from
    // its own command line, not from the last game's.
    g_bDebugMode = false;
    s_bDebugAllowed = true;
    s_bCheatsEnabled = false;
    s_nPreviewMode = -1;
}

// ---- floating point ----

void CGame::SetFloatingPointConsistency()
{
    // The x87 unit is not used on x86-64 (SSE2 computes in the declared precision), so only the
    // rounding mode needs to be set.
    if (std::fesetround(FE_TONEAREST) != 0)
        ShowPlayerMessage(u"FPModel: Error setting floating point rounding model, could lead to client going out of sync.");
}

void CGame::CheckFloatingPointConsistency()
{
    int nRounding = std::fegetround();
    if (nRounding < 0)
    {
        ShowPlayerMessage(u"FPModel: Error getting floating point rounding model, could lead to client going out of sync.");
        SetFloatingPointConsistency();
    }
    else if (nRounding != FE_TONEAREST)
    {
        ShowPlayerMessage(u"FPModel: Floating point model was changed, could lead to client going out of sync.");
        SetFloatingPointConsistency();
    }
}

// ---- flags and queries ----

IGamePlayer* CGame::GetNeutralPlayer() { return g_pNeutralPlayer; }
IGameTeam* CGame::GetNeutralTeam() { return g_pNeutralTeam; }
int CGame::GetGameTime() { return ITimeLine::s_ticksNow; }

const IGameOrograph* CGame::GetOrographSettings() { return &TheOrograph(); }
bool CGame::IsGameStarted() { return s_bStarted; }
bool CGame::IsGameLaunched() { return s_bLaunched; }
bool CGame::IsGameRunning() { return s_bRunning; }
bool CGame::IsGameBeingDestroyed() { return s_bBeingDestroyed; }
bool CGame::IsGameDestroyed() { return s_bDestroyed; }
bool CGame::IsGameOver() { return s_bGameOver; }
bool CGame::IsDebugMode() { return g_bDebugMode; }
bool CGame::AreCheatsEnabled() { return s_bCheatsEnabled; }
bool CGame::IsScrimmageGame() { return g_gsGameSettings.core.mapInfo.bScrimmage; }
bool CGame::IsFullTech() { return s_bFullTech; }
void CGame::SetFullTech(bool bOn) { s_bFullTech = bOn; }
bool CGame::AreVictoryChecksArmed() { return s_bVictoryChecksArmed; }
int CGame::GetGameAge() { return s_nGameAge; }
int CGame::GetTimeDimension() { return s_nTimeDimension; }
Base::TVector2D<int> CGame::GetStaticMapSize() { return s_sizeStaticMap; }
const Base::CString& CGame::GetLocalPlayerName() { return s_strLocalPlayerName; }
bool CGame::IsAutomaticRevealDone() { return s_bAutoRevealDone; }
void CGame::SetCheatingEnabled(bool bOn) { s_bCheatsEnabled = bOn; }
void CGame::SetGameAge(int nAge) { s_nGameAge = nAge; }
void CGame::SetVictoryChecksArmed(bool bArmed) { s_bVictoryChecksArmed = bArmed; }
void CGame::SetGFXSink(IGFXGameSink* psink) { g_psinkGFX = psink; }

void CGame::SetPreviewMode(bool bPreview)
{
    s_nPreviewMode = bPreview ? 1 : 0;
}

bool CGame::IsPreviewMode()
{
    if (s_nPreviewMode < 0)
    {
        bool bPreview = HasArg(u"-mission") && !HasArg(u"-campaign");
        if (!bPreview && Bedrox::g_pApp)
            bPreview = Bedrox::g_pApp->IsDebuggerAttached();
        s_nPreviewMode = bPreview ? 1 : 0;
    }
    return s_nPreviewMode == 1;
}

void CGame::SetDebugMode(bool bOn)
{
    if (!s_bDebugAllowed && !g_gsGameSettings.core.bDebugMode)
        return;
    g_bDebugMode = bOn;
    if (!bOn)
        return;
    // Debug games build fast unless told otherwise; previews only when asked to. A game's own
    // settings say whether it builds slow, so its peers and its replay build alike; the command
    // line says so only outside a debug game. Weak structures come from the settings alone: a
    // game that is not a debug game has none, whatever this machine's command line says.
    const bool bBuildSlow = g_gsGameSettings.core.bDebugMode ? DebugBuildsSlow(g_gsGameSettings.core)
                                                             : HasArg(u"-buildslow") || HasArg(u"-slowbuild");
    bool bBuildFast = !bBuildSlow && (!IsPreviewMode() || HasArg(u"-buildfast"));
    const bool bWeakling = DebugWeakling(g_gsGameSettings.core);
    for (int nType = MO_STRUCTURE_START; nType <= MO_STRUCTURE_END; ++nType)
        if (SStructureBalance* pStructure = g_balance.FindStructure(MO_TYPE(nType)))
        {
            if (bBuildFast)
                pStructure->ticksBuildTime = 10;
            if (bWeakling)
                pStructure->fHitPoints = 1.0f;
        }
}

bool CGame::GetLastAttackInfo(bool bIncludeBattleWithNeutrals, int& idObj, int& tick)
{
    BASE_ASSERT(!bIncludeBattleWithNeutrals);
    const int i = CAttackee::GetRecentAttackCursor();
    if (i < 0)
        return false;
    idObj = CAttackee::GetRecentAttacks()[i].idObj;
    tick = CAttackee::GetRecentAttacks()[i].tick;
    return true;
}

const Base::TStack<SRecentAttack>& CGame::GetRecentAttackInfo()
{
    return CAttackee::GetRecentAttacks();
}

// ---- game loop ----

void CGame::OnBeginGameLoop()
{
    CheckFloatingPointConsistency();
    ++g_bInGameLoop;
}

void CGame::OnEndGameLoop()
{
    --g_bInGameLoop;
}

void CGame::UpdateGame(int tickElapsed)
{
    BASE_ASSERT(tickElapsed < 100000);
    if (!g_pTimeLine || !s_bLaunched)
        return;
    GameModuleTimer().Start();
    g_pTimeLine->Advance(tickElapsed);
    ExpireDebugShapes();
    GameModuleTimer().Stop();
}

SGameCRC CGame::CalcGameStateCRC(bool bQuiet)
{
    SGameCRC crc;
    crc.cWorkersTriggered = uint8_t(CWorker::s_cTriggered);
    crc.nTraceCRC = uint8_t(GameCRC::GetTraceSum());
    if (!bQuiet)
        BASE_TRACE(c_nChannel, 3, u"Checksum for round is: %s\n", crc.GetDescription().c_str());
    return crc;
}

// ---- creation ----

void CGame::CreateGame(SGameSettings& gs, const Base::CString& strLocalPlayerName, bool bNoInteractiveNeeded,
                       bool bDebugAllowed)
{
    SetFloatingPointConsistency();
    PrepareNewGame(gs, strLocalPlayerName, bDebugAllowed, nullptr);
    s_nTimeDimension = 0;
    // A scrimmage mission matches the lobby's slots to its definitions, adding its extra computers.
    if (g_pMission)
        g_pMission->AssignScrimmagePlayers(gs, 0);
    CreatePlayerTeams(gs);
    for (int i = 0; i < g_aTeams.Count(); ++i)
        g_aTeams[i]->BuildOpponentList();
    CreatePlayers(gs, strLocalPlayerName, bNoInteractiveNeeded);
    // The mission numbers its players and names them for its scripts.
    if (g_pMission)
        g_pMission->LinkGamePlayers(gs);

    // A switch of one machine must not change a game that others play.
    if (HasArg(u"-easy") && CPlayer::IsSinglePlayerGame())
        for (int i = 0; i < g_aTeams.Count(); ++i)
            if (g_aTeams[i] != g_pInteractiveTeam && g_aTeams[i] != g_pNeutralTeam)
                g_aTeams[i]->SetHandicap(0.65f);

    // The map content is generated inside StartGame, driven by the front end.
    StartGame(false, nullptr);
}

void CGame::CreatePlayerTeams(const SGameSettings& gs)
{
    bool abUsed[c_cMaxPlayerTeams] = {};
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        int iTeam = gs.aPlayers[i].iTeam;
        BASE_ASSERT_TEXT(iTeam < c_cMaxPlayerTeams, "pSettingsPlayer->iTeam <= c_cMaxTeams");
        if (iTeam < c_cMaxPlayerTeams)
            abUsed[iTeam] = true;
    }
    for (int i = 0; i < c_cMaxPlayerTeams; ++i)
        if (abUsed[i])
        {
            CTeam* pTeam = CTeam::Create(i + 1);
            BASE_ASSERT(pTeam);
        }
}

namespace
{

// The settings slot this machine plays: the person's slot under the local player's name. An empty
// name plays no slot; names are unique among the slots that join (see RefuseSlot).
int FindLocalSlot(const SGameSettings& gs, const Base::CString& strLocalPlayerName)
{
    if (strLocalPlayerName.IsEmpty())
        return -1;
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        if (!gs.aPlayers[i].bComputer && gs.aPlayers[i].GetPlayerName() == strLocalPlayerName)
            return i;
    return -1;
}

// The reason a settings slot cannot join, or empty: players are found by name and by id, so
// both must be given and unique.
Base::CString RefuseSlot(const SGameSettings::SPlayer& slot, const Base::CString& strName)
{
    if (slot.iTeam >= c_cMaxPlayerTeams)
        return Base::CString(200, u"Player %s has no team (%d) and is left out of the game.", strName.c_str(),
                             int(slot.iTeam));
    if (strName.IsEmpty())
        return Base::CString(200, u"Player %d has no name and is left out of the game.", int(slot.idPlayer));
    if (IGamePlayer::LookUpGamePlayer(strName))
        return Base::CString(200, u"The name %s is taken; the player is left out of the game.", strName.c_str());
    if (IGamePlayer::LookUpGamePlayer(int(slot.idPlayer)))
        return Base::CString(200, u"Player %s has the id %d of another player and is left out of the game.",
                             strName.c_str(), int(slot.idPlayer));
    return Base::CString();
}

} // namespace

void CGame::CreatePlayers(const SGameSettings& gs, const Base::CString& strLocalPlayerName, bool bNoInteractiveNeeded)
{
    bool bInteractiveCreated = false;
    int iLargestTeam = -1;
    const int iLocalSlot = FindLocalSlot(gs, strLocalPlayerName);
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        const SGameSettings::SPlayer& slot = gs.aPlayers[i];
        Base::CString strName = slot.GetPlayerName();
        bool bInteractive;
        if (!slot.pMissionPlayer || IsScrimmageGame())
            bInteractive = i == iLocalSlot;
        else if (slot.pMissionPlayer->iHumanSlot < 0 || slot.bComputer)
            bInteractive = false;
        else
        {
            // The mission's human: the settings' name, which the mission's player set-up gave it,
            // so that every machine and a replay's viewer name it alike.
            bInteractive = true;
            if (strName.IsEmpty())
                strName = strLocalPlayerName;
        }
        Base::CString strRefusal = RefuseSlot(slot, strName);
        if (!strRefusal.IsEmpty())
        {
            ShowErrorMessage(strRefusal);
            continue;
        }
        if (int(slot.iTeam) > iLargestTeam)
            iLargestTeam = slot.iTeam;
        if (bInteractive && bInteractiveCreated)
        {
            ShowErrorMessage(Base::CString(u"There cannot be two interactive players."));
            bInteractive = false;
        }

        CTeam* pTeam = CTeam::LookUpTeamByNumber(slot.iTeam + 1);
        CPlayer* pPlayer = pTeam->CreatePlayer(RACE_TYPE(slot.iRace), strName, bInteractive, slot.idPlayer);
        if (CFootballManager* pManager = CFootballManager::TheFootballManager())
            pManager->OnPlayerCreated(pPlayer);
        g_psinkAi->OnPlayerCreated(pPlayer, &slot);
        if (pPlayer == g_pInteractivePlayer)
        {
            if (g_psinkTethraClient)
                g_psinkTethraClient->OnInteractivePlayerCreated(pPlayer);
            bInteractiveCreated = true;
        }
    }
    if (iLargestTeam >= gs.CountActualTeams(true))
        ShowErrorMessage(Base::CString(
            u"Players' team setting must be continous.  For example, you cannot have a game with two players where "
            u"player 1 is on Team 1 and player 2 is on Team 3."));
    (void)bNoInteractiveNeeded; // only missions need an interactive player
}

void CGame::PrepareNewGame(SGameSettings& gs, const Base::CString& strLocalPlayerName, bool bDebugAllowed,
                           Base::CDualInBuffer* pLoad)
{
    BASE_ASSERT(&gs == &g_gsGameSettings);
    if (gs.core.bDebugMode)
        SetDebugMode(true);
    BASE_ASSERT(g_bInGameLoop);

    s_bRunning = s_bStarted = s_bDestroyed = s_bGameOver = s_bAutoRevealDone = false;
    s_bLaunched = true;
    // Every game starts in the first age; the ages come by their events.
    s_nGameAge = 0;
    g_cLOSAdds = g_cLOSSkipped = 0;
    // A final DestroyGame took the time line with it; the next game needs one again.
    if (!g_pTimeLine)
        ITimeLine::Create();
    g_pTimeLine->Reset();

    GameCRC::SetTraceSum(-1);
    BASE_TRACE(c_nChannel, 1, u"Trace CRC initialized\n");
    BASE_TRACE(c_nChannel, 1, u"Random Seed for game: %d\n", int(gs.core.nSeed));

    g_rng.SetSeed(gs.core.nSeed);
    for (int i = 0; i < g_rng.Random(10) + 10; ++i)
        g_rng.Random(i + 10000);

    s_bDebugAllowed = bDebugAllowed;
    int nMapSize = pLoad ? pLoad->GetInt() : -1;
    // The balance load makes the mission (filled by the front end), which may override the balance.
    const bool bMapMadeNow = !s_bStaticDataInitialized;
    if (bMapMadeNow)
        InitStaticData(nMapSize, strLocalPlayerName);
    else
        LoadBalance(); // the last game's destruction reset it
    // The load replaced what debug mode changed in the structure records.
    if (gs.core.bDebugMode || g_bDebugMode)
        SetDebugMode(true);

    CWorker::ResetModule();
    // A game starts with no stage loaded: blocks kept by a load made outside any game (the
    // console's) are not its players'.
    CSerializer::TheSerializer().ResetLoadedState();
    // A map kept from the last game must have been emptied by its destruction; one made just now
    // holds nothing, and the walk over every tile would only read it.
    if (!bMapMadeNow)
        g_pMap->AssertTilesEmpty();
    GameSinks::InstallStandBys();

    CreateLOSScheduler(gs.CountActualTeams(false));
    CPlayer::ResetStatics(gs);
    CTeam::ResetStatics(gs);
    CWorker::s_cTriggered = 0;
    CMapObj::ResetMapObjRegistry();
    CAttackee::ResetStatics();
    CAttacker::OnGameCreated();
    CAttacker::InitAttackerModule();
    InitStructureModule();
    InstallUnitKindCreators();
    CAssetNetwork::OnGameCreated();
    IGameResearchSite::ResetAvailResearchSites(true);
    InstallResearchSiteHooks();
    CreateSimpleEvents();
    InstallGameModeHooks();
    CreateFootballManager();
    CreateGameMapObjFinders();
    ResetGrunkStatics();
    CMoveEngine::OnGameCreated();
    g_psinkAi->OnGameCreated(gs, pLoad);

    CTeam* pTeamNeutral = CTeam::Create(c_iNeutralTeamNumber);
    BASE_ASSERT(pTeamNeutral == g_pNeutralTeam);
    CPlayer* pPlayerNeutral = pTeamNeutral->CreatePlayer(RT_HUMAN, Base::CString(u"Neutral"), false, 0);
    BASE_ASSERT(pPlayerNeutral == g_pNeutralPlayer);
    g_pInteractivePlayer = g_pNeutralPlayer;
    // The neutral slave stands in for the mover of path requests that name none.
    CUnit::CreateNeutralUnits();

    ScheduleGameAges();
    if (g_bDebugMode && HasArg(u"-skipmission"))
        g_pSimpleEvents->ScheduleGameEvent(0, c_nGameEventInteractiveTeamWins, 1);

    if (g_psinkMainLib)
        g_psinkMainLib->OnGameCreated(gs, pLoad != nullptr);
    BASE_ASSERT(g_psinkGFX);
    g_psinkGFX->OnGameCreated(gs, pLoad != nullptr);
    if (g_psinkTethraLobby)
        g_psinkTethraLobby->OnGameCreated(gs, pLoad != nullptr);
}

void CGame::InitStaticData(int nMapSize, const Base::CString& strLocalPlayerName)
{
    s_bStaticDataInitialized = true;
    s_strLocalPlayerName = strLocalPlayerName;
    GameSinks::CreateStandBys();
    if (HasArg(u"-fulltech"))
    {
        if (g_bDebugMode)
            s_bFullTech = true;
        else if (Bedrox::g_pApp)
            Bedrox::g_pApp->MsgBox(Base::CString(u"-fulltech only available in debug mode"), Base::CString(u"arg ignored"));
    }

    LoadBalance();

    // The side comes from the settings alone (a debug launch puts its switch's side there), so
    // every machine and a replay of the game make the same map.
    if (nMapSize == -1)
        s_sizeStaticMap = g_gsGameSettings.GetMapSize();
    else
        s_sizeStaticMap = Base::TVector2D<int>(nMapSize, nMapSize);
    CreateMap(s_sizeStaticMap);

    InitLOSRays();
    CWorker::RegisterTaskLoaders();
    RegisterTeleportTaskLoader();
}

// ---- start and end ----

void CGame::StartGame(bool bLoaded, Base::CDualInBuffer* pLoadData)
{
    BASE_ASSERT(g_psinkGFX);
    SGameSettings& gs = g_gsGameSettings;
    // The front end drives the terrain generator against the game's side of map generation.
    RunMapGeneration(gs, bLoaded);
    CMoveEngine::OnGameStarted();

    for (int i = 0; i < g_aTeams_IncludeNeutral.Count(); ++i)
    {
        const Base::TList<IGamePlayer>& aPlayers = g_aTeams_IncludeNeutral[i]->GetGamePlayers();
        for (int j = 0; j < aPlayers.Count(); ++j)
            g_psinkGFX->OnPlayerAdded(aPlayers[j], aPlayers[j]->IsEliminated(), aPlayers[j] == g_pInteractivePlayer);
    }
    {
        Base::TList<CDesign> aDesigns;
        g_aDesigns.CopyToList(aDesigns);
        for (int i = 0; i < aDesigns.Count(); ++i)
            g_psinkGFX->OnDesignAdded(aDesigns[i]);
    }

    g_pMap->OnGameStarted();
    g_psinkAi->OnGameStarting(gs);
    g_psinkGFX->OnGameStarted(gs);

    if (pLoadData)
        CWorker::FinishLoadedWorkers();

    if (bLoaded)
    {
        if (g_psinkTethraClient)
            g_psinkTethraClient->OnGameLoaded();
    }
    else
    {
        TickHooks::InitTeamVisibility(false);
        TickHooks::InitTeamVisibility(true);
    }

    // Reveals only with cheats on, the game not being over yet.
    if (HasArg(u"-showall") && Base::g_pConsoleStore)
        Base::g_pConsoleStore->Execute(Base::CString(u"ShowAll"));

    s_bStarted = s_bRunning = true;
    CMapObj::ActivatePendingMapObjs();
    g_psinkAi->OnGameStarted(gs);
    CResearchSite::PrepareSitesAtGameStart();
    // Capture the flag and football without a mission play with tech drops in place of sites.
    const int nGameType = gs.core.nGameType;
    if (!bLoaded && !g_pMission &&
        (nGameType == SGameSettings::GT_CAPTURE_THE_FLAG || nGameType == SGameSettings::GT_FOOTBALL))
        CTechDrop::ReplaceResearchSitesAtGameStart();
    if (!bLoaded)
        OnMissionGameStart();
    // The report makes neutral units on this machine alone: only while one person plays at most.
    if (!bLoaded && HasArg(u"-makeaccreport") && CPlayer::IsSinglePlayerGame())
        WriteAccuracyReport(Base::CString(u"report.txt"));

    BASE_TRACE(c_nChannel, 2, u"GetSlopeSum() = %f\n", double(CGameTile::GetSlopeSum()));
    BASE_TRACE(c_nChannel, 2, u"MapSettings.txt File CRC = %x\n", unsigned(g_psinkGFX->GetMapSettingsFileCrc()));
    BASE_TRACE(c_nChannel, 2, u"Game Balance File CRC = %x\n", unsigned(GetBalanceFileCrc()));
}

void CGame::EndGame(const Base::TList<const IGameTeam>& aWinners, const Base::TList<const IGameTeam>& aLosers)
{
    if (s_bGameOver || !s_bVictoryChecksArmed)
        return;
    BASE_ASSERT(g_psinkGFX);
    s_bGameOver = true;
    RemovePrecipitationSystem();
    g_gsGameSettings.core.state = SGameSettings::GS_GAME_OVER;
    if (g_psinkGFX)
        g_psinkGFX->OnGameOver(g_gsGameSettings, aWinners, aLosers);
    if (g_psinkTethraClient)
        g_psinkTethraClient->OnGameOver(g_gsGameSettings, aWinners, aLosers);
    // The game being over, this reveals the whole map.
    if (Base::g_pConsoleStore)
        Base::g_pConsoleStore->Execute(Base::CString(u"ShowAll"));
}

void CGame::CheckEliminationVictory()
{
    if (s_bGameOver)
        return;
    if (!IsScrimmageGame())
    {
        Base::TList<const IGameTeam> aWinners, aLosers;
        for (int i = 0; i < g_aTeams.Count(); ++i)
        {
            const CTeam* pTeam = g_aTeams[i];
            if (pTeam->IsInnateCpuTeam())
                continue;
            const Base::TList<const IVictoryCondition>& aConditions = pTeam->GetVictoryConditions();
            bool bMet = !aConditions.IsEmpty();
            for (int j = 0; j < aConditions.Count() && bMet; ++j)
                bMet = aConditions[j]->IsMet();
            (bMet ? aWinners : aLosers).Add(pTeam);
        }
        if (!aWinners.IsEmpty())
        {
            EndGame(aWinners, aLosers);
            return;
        }
    }
    Base::TList<const IGameTeam> aWinners, aLosers;
    for (int i = 0; i < g_aTeams.Count(); ++i)
    {
        const CTeam* pTeam = g_aTeams[i];
        if (pTeam->IsInnateCpuTeam())
            continue;
        (pTeam->IsDefeated(true) ? aLosers : aWinners).Add(pTeam);
    }
    if (aWinners.Count() >= 2)
        return;
    EndGame(aWinners, aLosers);
}

void CGame::CheckGameModeVictory()
{
    CheckEliminationVictory();
    int nGameType = g_gsGameSettings.core.nGameType;
    if (s_bGameOver || (nGameType != SGameSettings::GT_CAPTURE_THE_FLAG && nGameType != SGameSettings::GT_FOOTBALL))
        return;
    int nNeeded = nGameType == SGameSettings::GT_CAPTURE_THE_FLAG ? g_gsGameSettings.GetFlagsToCaptureCount()
                                                                  : g_gsGameSettings.GetFootballGoalsCount();
    Base::TList<const IGameTeam> aWinners, aLosers;
    for (int i = 0; i < g_aTeams.Count(); ++i)
    {
        const CTeam* pTeam = g_aTeams[i];
        if (pTeam->IsInnateCpuTeam())
            continue;
        int nScore = 0;
        const Base::TList<CPlayer>& aPlayers = pTeam->GetCPlayers();
        for (int j = 0; j < aPlayers.Count(); ++j)
            nScore += nGameType == SGameSettings::GT_CAPTURE_THE_FLAG ? aPlayers[j]->GetFlagsCaptured()
                                                                      : aPlayers[j]->GetGoalsScored();
        (nScore >= nNeeded ? aWinners : aLosers).Add(pTeam);
    }
    if (!aWinners.IsEmpty())
        EndGame(aWinners, aLosers);
}

// ---- automatic reveal ----

void CGame::CheckAutomaticReveal()
{
    if (!IsScrimmageGame())
        return;
    int cBeaten = 0;
    CTeam* pCandidate = nullptr;
    for (int i = 0; i < g_aTeams.Count(); ++i)
    {
        CTeam* pTeam = g_aTeams[i];
        if (pTeam->IsInnateCpuTeam())
            continue;
        if (pTeam->Update())
            pCandidate = pTeam;
        else
            ++cBeaten;
    }
    // Mission teams count among the teams but never as beaten, so a game with one never reveals.
    if (s_bAutoRevealDone || !pCandidate || cBeaten != g_aTeams.Count() - 1)
        return;
    bool bHasActivePlayer = false;
    const Base::TList<IGamePlayer>& aPlayers = pCandidate->GetGamePlayers();
    for (int i = 0; i < aPlayers.Count() && !bHasActivePlayer; ++i)
        bHasActivePlayer = !aPlayers[i]->IsEliminated();
    if (!bHasActivePlayer)
        return;
    int nValue = 0, tickLastAttack = 0;
    if (!GetLastAttackInfo(false, nValue, tickLastAttack))
        return;
    if (ITimeLine::s_ticksNow - tickLastAttack <= 3000)
        return;
    s_bAutoRevealDone = true;
    Base::CString strText(200, u"Automatic map reveal is invoked because %s is dominating.",
                          pCandidate->GetName(true).c_str());
    if (g_psinkGFX)
        g_psinkGFX->ShowPlayerMessage(strText, -1, true);
    pCandidate->SetAllVisionCounts(0x4040);
}

// ---- destruction ----

bool CGame::IsGameLoading()
{
    return CSerializer::TheSerializer().IsLoading();
}

void CGame::DestroyUnitsOf(CPlayer* pPlayer)
{
    // Tasks first, so no unit's task refers to another unit already gone.
    Base::TList<CUnit> aUnits(pPlayer->GetUnits());
    for (int i = 0; i < aUnits.Count(); ++i)
        aUnits[i]->GetWorker().ClearTasks(true);
    for (int i = 0; i < aUnits.Count(); ++i)
        if (!aUnits[i]->IsDestroyed())
            aUnits[i]->Destroy();
    BASE_ASSERT_TEXT(pPlayer->GetUnits().IsEmpty(), "pPlayer->GetUnits().IsEmpty()");
}

void CGame::DestroyUnitsAndPlayers()
{
    // The neutral player, the first one created, goes last.
    for (int i = 0; i < g_aPlayers_IncludeNeutral.Count(); ++i)
        if (g_aPlayers_IncludeNeutral[i] != g_pNeutralPlayer)
            DestroyUnitsOf(g_aPlayers_IncludeNeutral[i]);
    if (g_pNeutralPlayer)
        DestroyUnitsOf(g_pNeutralPlayer);
    CPlayer::DestroyAll();
}

void CGame::DestroyGame(Base::CString strReason, bool bFinal)
{
    if (!s_bStaticDataInitialized || !s_bLaunched || s_bDestroyed)
        return;

    s_bBeingDestroyed = s_bDestroyed = true;
    FreezeVision(true);
    BASE_TRACE(c_nChannel, 1, u"Start of DestroyGame(): reason = %s\n", strReason.c_str());
    ++g_bInGameLoop;
    CheckFloatingPointConsistency();
    s_bRunning = false;

    // A game loaded and destroyed before it started still holds its units' loaded tasks.
    CWorker::DiscardLoadedWorkers();

    if (g_psinkGFX)
        g_psinkGFX->OnDestroyGame(!bFinal);
    if (g_psinkAi)
        g_psinkAi->OnDestroyGame();

    // The scripts go before the objects and players they hold.
    DestroyMissionIfAny();
    g_balance.SetMissionSink(nullptr);
    // The stage blocks this game's load kept for absent players are not the next game's.
    CSerializer::TheSerializer().ResetLoadedState();
    DestroyFootballManager();

    CAttackee::CleanUpStatics();
    RemovePrecipitationSystem();
    // Every team's last-seen records go in one walk of the map, before the players: each player
    // would walk every team's lists for its own (the game being destroyed makes no new ones).
    DestroyAllLastSeenLists();
    DestroyUnitsAndPlayers();

    {
        // SignalDelete leaves the table, so the walk goes over a copy.
        Base::TList<CDesign> aDesigns;
        g_aDesigns.CopyToList(aDesigns);
        for (int i = 0; i < aDesigns.Count(); ++i)
            aDesigns[i]->SignalDelete();
    }
    // The next game loads its balance afresh and builds its own default designs.
    ResetBalanceForNewGame();
    CMapObj::DestroyRegisteredMapObjs();
    CWarpGate::ClearAllWarpGates();
    CAttacker::OnGameDestroyed();
    CResearchSite::DestroyAvailableSites();
    // The research-site and start-distance tile rules were installed with the game, and so was
    // the start-player answer of map generation.
    ResetTileAvailabilityHooks();
    g_pfnFindNearestStartPlayer = nullptr;
    g_pTrajectory->ClearTrajectoryCaches();

    while (!g_aTeams.IsEmpty())
    {
        CTeam* pTeam = g_aTeams[g_aTeams.Count() - 1];
        BASE_TRACE(c_nChannel, 2, u"Getting ready to destroy team %s\n", pTeam->GetName(false).c_str());
        pTeam->Destroy();
    }
    if (CTeam* pNeutral = g_pNeutralTeam)
    {
        g_pNeutralTeam = nullptr;
        pNeutral->Destroy();
    }

    CMoveEngine::OnGameDestroyed(bFinal);
    if (g_pTimeLine)
        g_pTimeLine->Clear();

    if (bFinal)
    {
        CDesign::ClearDesignTables();
        DestroySimpleEvents();
        if (g_pTimeLine)
            g_pTimeLine->Destroy();
        DestroyMap();
        DestroyLOSState();
    }

    if (g_psinkGFX)
        g_psinkGFX->OnGameDestroyed();
    if (g_psinkAi)
        g_psinkAi->OnGameDestroyed();

    DestroyScannerCircles();
    DestroyGameMapObjFinders();

    if (bFinal)
    {
        GameSinks::DestroyStandBys();
        s_bStaticDataInitialized = false;
        s_bFullTech = false; // the next static-data set-up reads "-fulltech" again
    }

    CPlayer::DestroyAll();
    BASE_ASSERT(g_aPlayers.IsEmpty());
    CPlayerStats::ClearRegistry();

    CGameObj::FlushGarbage();

    --g_bInGameLoop;
    s_bBeingDestroyed = s_bLaunched = s_bStarted = s_bGameOver = false;
    FreezeVision(false);
    // A mission may have disarmed the victory checks; the next game can end again. Its age goes
    // with it: availability outside a game reads the first age.
    s_bVictoryChecksArmed = true;
    s_nGameAge = 0;
    BASE_TRACE(c_nChannel, 1, u"End of DestroyGame()\n");
    ReportLeakedGameObjects();
}

namespace
{

// The object's class as the source names it ("Game::CUnit"), not the compiler's mangled form.
std::string ClassNameOf(const CGameObj& obj)
{
    int nStatus = 0;
    char* pszName = abi::__cxa_demangle(typeid(obj).name(), nullptr, nullptr, &nStatus);
    std::string strName = nStatus == 0 && pszName != nullptr ? pszName : typeid(obj).name();
    std::free(pszName);
    return strName;
}

constexpr int c_cchLeakDescription = 200;

// True while p is one of the live game objects. A leaked object's pointers are only compared
// with them, never followed, until this says their target still lives.
bool IsLiveGameObj(const void* p)
{
    const Base::TList<CGameObj>& aLive = CGameObj::GetLiveObjects();
    for (int i = 0; i < aLive.Count(); ++i)
        if (aLive[i] == p)
            return true;
    return false;
}

// A leaked unit's design while it still lives, else null (the designs go before the report).
const CDesign* LiveDesignOf(const CMapObj& mapObj)
{
    const CUnit* pUnit = mapObj.CastToUnit();
    const CDesign* pDesign = pUnit ? pUnit->GetDesign() : nullptr;
    return pDesign && IsLiveGameObj(pDesign) ? pDesign : nullptr;
}

// What the report tells of a leaked object, read from the object itself: the players, the map and
// the designs its own description reads have gone with the game, so only the design is named, and
// only while it lives.
Base::CString DescribeLeaked(const CGameObj& obj)
{
    const CMapObj* pMapObj = obj.CastToMapObj();
    if (!pMapObj)
        return Base::CString(c_cchLeakDescription, u"%S", ClassNameOf(obj).c_str());
    const Base::CString strKind = pMapObj->CMapObj::GetDescription();
    if (!pMapObj->CastToUnit())
        return Base::CString(c_cchLeakDescription, u"%s (%2x)", strKind.c_str(), unsigned(pMapObj->GetId()));
    if (const CDesign* pDesign = LiveDesignOf(*pMapObj))
        return Base::CString(c_cchLeakDescription, u"%s (%2x)", pDesign->GetName().c_str(), unsigned(pMapObj->GetId()));
    return Base::CString(c_cchLeakDescription, u"%s (%2x; its design is gone)", strKind.c_str(),
                         unsigned(pMapObj->GetId()));
}

} // namespace

void CGame::ReportLeakedGameObjects()
{
    const Base::TList<CGameObj>& aLive = CGameObj::GetLiveObjects();
    if (aLive.IsEmpty())
        return;
    BASE_TRACE(c_nChannel, 1, u"%d leaked game objects\n", aLive.Count());
    for (int i = 0; i < aLive.Count(); ++i)
    {
        CGameObj* p = aLive[i];
        BASE_TRACE(c_nChannel, 1, u"\nThis object's memory was not released:\n");
        BASE_TRACE(c_nChannel, 1, u"ptr address:      %x\n", unsigned(uintptr_t(p)));
        BASE_TRACE(c_nChannel, 1, u"IsDestroyed:      %d\n", int(p->IsFlaggedForDeletion()));
        BASE_TRACE(c_nChannel, 1, u"ref count:        %d\n", p->GetRefCount());
        BASE_TRACE(c_nChannel, 1, u"type:             %S\n", ClassNameOf(*p).c_str());
        if (const CMapObj* pMapObj = p->CastToMapObj())
        {
            BASE_TRACE(c_nChannel, 1, u"mapobj type:      %s\n",
                       IGameMapObjBase::GetMapObjName(pMapObj->GetType(), false).c_str());
            const CDesign* pDesign = LiveDesignOf(*pMapObj);
            const U_TYPE utype = pDesign ? pDesign->GetUnitType() : U_UNKNOWN;
            BASE_TRACE(c_nChannel, 1, u"unit type:        %s\n", GetUnitName(utype, false).c_str());
        }
        BASE_TRACE(c_nChannel, 1, u"description:      %s\n", DescribeLeaked(*p).c_str());
    }
}

// ---- saved games and diagnostics ----

bool CGame::IsSafeSavedGameName(const Base::CString& strName)
{
    const char16_t* psz = strName.c_str();
    for (const char16_t* p = psz; *p; ++p)
        if (*p == u'/' || *p == u'\\' || (p[0] == u'.' && p[1] == u'.'))
            return false;
    return true;
}

void CGame::LoadGame(const Base::CString& strName, const Base::CString&, bool, bool)
{
    // The name comes from the server: it must not lead out of the save folder.
    if (!IsSafeSavedGameName(strName))
    {
        if (g_psinkGFX)
            g_psinkGFX->ShowErrorMessage(1, Base::CString(u"Refused to load the saved game \"") + strName + u"\".");
        return;
    }
    // Saved games are not supported, by design rather than for want of code: the game has no
    // saved-game format, so the file is read and nothing is restored. The name comes from outside,
    // so a file that is not there is reported, never asserted.
    Bedrox::CInFile file;
    Bedrox::FILE_ERROR fe = file.OpenTry(Base::CString(u"save\\") + strName, nullptr, c_cbSavedGameRead);
    if (fe != Bedrox::FE_OK && g_psinkGFX)
        g_psinkGFX->ShowErrorMessage(1, Base::CString(u"The saved game \"") + strName + u"\" cannot be read.");
}

void CGame::LoadSettingsFromGameFile(const char*, SGameSettings&, SExtraGameInfo&)
{
    BASE_ASSERT_TEXT(false, "!\"not impl\"");
}

bool CGame::TriggerGenericEvent(ISimpleEventHandler& event, int ticks)
{
    return g_pSimpleEvents && g_pSimpleEvents->ScheduleEvent(&event, ticks);
}

bool CGame::TriggerGenericEvent(ISimpleEventHandler& event, Base::CBackPtrObj& guarded, int ticks)
{
    return g_pSimpleEvents && g_pSimpleEvents->ScheduleSafeEvent(&event, &guarded, ticks);
}

void CGame::OnLOSUpdate(const Base::TStack<STileIndex>* aSeen, const Base::TStack<STileIndex>* aExplored)
{
    auto SetCounts = [](uint16_t* anCounts, const Base::TStack<STileIndex>& aTiles, uint16_t nCount) {
        for (int j = 0; j < aTiles.Count(); ++j)
            if (aTiles[j].IsOnMap())
                anCounts[aTiles[j].i] = nCount;
    };
    for (int i = 0; i < g_aTeams.Count(); ++i)
    {
        uint16_t* anCounts = GetTeamVisionCounts(g_aTeams[i]);
        if (!anCounts)
            continue;
        if (aSeen)
            SetCounts(anCounts, aSeen[i], 2);
        if (aExplored)
            SetCounts(anCounts, aExplored[i], 1);
    }
}

void CGame::GetGameMapObjs(Base::TList<IGameMapObj>& list)
{
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** ppObj = it.Current(); it.Next())
        list.Add(*ppObj);
}

void CGame::AppendGameInfo(Base::CString& str)
{
    str += Base::CString(200, u"g_aMapObjs count %d; last index %d\r\n", g_aMapObjs.Count(),
                         CMapObj::GetLastMapObjId());
    str += Base::CString(200, u"total structures %d\r\n", 0);
    str += Base::CString(200, u"s_cTriggered %d\r\n", CWorker::s_cTriggered);
    str += Base::CString(200, u"g_cLOSSkipped %d; g_cLOSAdds %d\r\n", g_cLOSSkipped, g_cLOSAdds);
}

const Base::CString& GetThreadResourceName(int resType, bool bTranslate)
{
    static const char* const s_apszNames[] = {"any", "unknown", "grunk", "people", "gas", "res total"};
    BASE_ASSERT_TEXT(resType >= -2 && resType <= RES_TOTAL, "restype >= -2 && restype <= RES_TOTAL");
    // Another type is "unknown" as it stands, untranslated: the name of type -1 unconverted.
    const bool bKnown = resType >= -2 && resType <= 3;
    const int iName = bKnown ? resType + 2 : 1;
    // Traced with every transfer: each name is made once and shared, by each thread for itself
    // (strings count their sharers without a guard).
    thread_local Base::CString s_astrNames[2][6];
    Base::CString& str = s_astrNames[bKnown && bTranslate ? 1 : 0][iName];
    if (str.IsEmpty())
        str.SetFromAnsi(s_apszNames[iName], bKnown && bTranslate);
    return str;
}

Base::CString GetResourceName(int resType, bool bTranslate)
{
    return GetThreadResourceName(resType, bTranslate);
}

Base::CString GetWeaponClassName(int weaponClass, bool bTranslate)
{
    static const char* const s_apszNames[] = {"Piercing", "Concussive", "Flame", "Explosive"};
    if (weaponClass < 0 || weaponClass > 3)
        return Base::CString(u"unknown");
    Base::CString str;
    str.SetFromAnsi(s_apszNames[weaponClass], bTranslate);
    return str;
}

} // namespace Game
