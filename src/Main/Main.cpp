// Start-up and shutdown of every module, in a fixed order, and the restart at exit.
#include "Main/Main.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/FileUtil.h"
#include "Bedrox/Window.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Client.h"
#include "Tethra/LobbyClient.h"
#include "Tethra/Replay.h"
#include "Tethra/ServerGameInstance.h"
#include "Tethra/Tethra.h"
#include "outside/AI/AiModule.h"
#include "outside/Base/Module.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"
#include "outside/GFX/GFX.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"
#include "outside/Util/Util.h"
#include "outside/Vidra/Vidra.h"
#include "outside/Wirra/Wirra.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

bool g_bNoRestart = true;
Base::CString g_strPlayerName;
Base::CString g_strAffiliate;
bool g_bReplayMode = false;
bool g_bResumeGame = false;
bool g_bFirstRun = false;
Util::IUtil* g_pIUtil = nullptr;
Vidra::IVidra* g_pIVidra = nullptr;
Vidra::IG2D* g_pIG2D = nullptr;
Vidra::IG3D* g_pIG3D = nullptr;
Bedrox::IWindow* g_pIWindow = nullptr;
Morvel::IMorvel* g_pIMorvel = nullptr;
GFX::IGFX* g_pIGFX = nullptr;
void (*g_pfnOnModuleStep)(const char* pszStep) = nullptr;
SRestart g_restart;

namespace
{

constexpr int c_nTraceChannel = 10;
constexpr int c_cWirraConnections = 64;

const int32_t c_acPoolSizes[Base::c_cPoolSizes] = {50,   50,   100,  10000, 30000, 2000, 1000,
                                                   6000, 5000, 4000, 5000,  5000,  1500, 1500,
                                                   1000, 1000, 800,  1000,  800,   1500, 1000};

bool s_bShutdownDone = false;

void OnModuleStep(const char* pszStep)
{
    BASE_TRACE(c_nTraceChannel, 3, "Module step: %s\n", pszStep);
    if (g_pfnOnModuleStep)
        g_pfnOnModuleStep(pszStep);
}

Game::SGameSettings& GetLaunchSettings()
{
    static Game::SGameSettings s_settings;
    return s_settings;
}

class CSinkApp final : public Bedrox::IApplicationSink
{
public:
    void OnShutdown() override
    {
        delete g_pIWindow;
        g_pIWindow = nullptr;
    }
    int GetExitCode() override { return -1; }
    bool CanShutdown() override { return true; }
};

class CGameSink final : public Game::IExternalGameSinkCommon
{
public:
    void OnGameCreated(const Game::SGameSettings&, bool) override
    {
        BASE_ASSERT_TEXT(g_pIGFX != nullptr, "g_pIGFX != NULL");
    }
};

CSinkApp g_sinkApp;
CGameSink g_sinkGame;

// Seven characters, composed at run time.
Base::CString MakeVersionString()
{
    const char16_t achVersion[] = {char16_t('0' + 1), u'.', char16_t('0' + 0), u'.',
                                   char16_t('0' + 0), u'.', char16_t('0' + 1), 0};
    return Base::CString(achVersion);
}

const char* c_pszSupportAddress = "support@grunk.invalid";

void ShowInitFailure(bool bBaseUp, bool bBedroxUp)
{
    Base::CString strText(
        u"An error occurred in the initialization of Grunk.  The error occurred before the error submission "
        u"system could be initialized.  ");
    Base::CString strMail;
    strMail.SetFromAnsi(c_pszSupportAddress, false);
    strText += Base::CString(u"Please report this problem by e-mail to ") + strMail + u".";
    if (!bBaseUp)
        strText += u" (base not initialized)";
    else if (!bBedroxUp)
        strText += u" (bedrox not initialized)";
    Bedrox::MsgBox(strText, u"Error");
}

bool HasArg(const char16_t* pszSwitch)
{
    return Bedrox::g_pApp && Bedrox::g_pApp->HasArg(pszSwitch);
}

const char16_t* GetArgValue(const char16_t* pszSwitch)
{
    return Bedrox::g_pApp ? Bedrox::g_pApp->GetArgValue(pszSwitch) : nullptr;
}

// The launch from the command line: the local server and its client.
bool SetUpCommandLineLaunch()
{
    if (const char16_t* pszName = GetArgValue(u"player"))
        g_strPlayerName = pszName;
    else if (const char16_t* pszName2 = GetArgValue(u"-player"))
        g_strPlayerName = pszName2;
    if (!g_strPlayerName.IsEmpty())
    {
        if (GetArgValue(u"-replay"))
        {
            g_bReplayMode = true;
            return true;
        }
        if (HasArg(u"-resume"))
            g_bResumeGame = true;
    }
    // Every launch starts from the default record, so a second launch in one process plays the
    // game its command line sets up and not what the first launch added.
    Game::SGameSettings& settings = GetLaunchSettings();
    settings = Game::SGameSettings();
    settings.ApplyCommandLineCheats();
    OnModuleStep("Tethra server");
    Tethra::g_pLocalServer = Tethra::CreateLocalServer(nullptr, settings, g_strPlayerName, g_bResumeGame);
    Tethra::CreateClientForLocalServer(g_strPlayerName.c_str(), nullptr, true);
    return true;
}

// The replay file of a -replay value: the value itself, else under the folder the program was
// started in, else in the replay folder.
Base::CString FindReplayFile(const Base::CString& strValue, const std::filesystem::path& launchFolder)
{
    if (Bedrox::FileExists(strValue.c_str()))
        return strValue;
    if (!launchFolder.empty() && !strValue.IsEmpty() && strValue[0] != u'/' && strValue[0] != u'\\')
    {
        Base::CString strFolder;
        strFolder.SetFromAnsi((launchFolder.string() + "/").c_str(), true);
        if (Bedrox::FileExists((strFolder + strValue).c_str()))
            return strFolder + strValue;
    }
    return Tethra::GetReplayFilesPath() + strValue;
}

// -autoplay: a computer player plays every person's slot of this machine's own launch (only this
// program's person joins a local server), so a game of computer players plays on its own.
// -autoplaydifficulty 1 .. 3 sets the difficulty it plays those slots at (else the slot's 2), so a
// table of games can put each difficulty in either seat.
void GiveLocalSlotsToComputer(Game::SGameSettings& gs, const char16_t* pszDifficulty)
{
    const int iDifficulty = pszDifficulty ? Base::CString(pszDifficulty).CastToInt() : 0;
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        if (!gs.aPlayers[i].bComputer)
        {
            gs.aPlayers[i].nFlags |= Game::SGameSettings::SPlayer::c_nFlagAutoPlay;
            if (iDifficulty >= 1 && iDifficulty <= 3)
                gs.aPlayers[i].SetAutoPlayDifficulty(iDifficulty);
        }
}

bool CheckDirectX()
{
    uint32_t nVersion = 0;
    const char16_t* pszTail = nullptr;
    Base::CString strText;
    if (!Vidra::IG2D::GetDXVersion(&nVersion))
    {
        strText = u"Failed to detect what version of DirectX your computer has.  Please install the latest "
                  u"version of DirectX.\n\n";
        pszTail = u"Note: Grunk requires Windows 98 or newer.";
    }
    else if (nVersion < 0x80000)
    {
        strText = u"Grunk requires DirectX 8.0 or newer.  Please install the latest version of DirectX.\n\n";
        pszTail = u"Note: Grunk also requires Windows 98 or newer.";
    }
    else
        return true;
    Bedrox::g_pApp->MsgBox(strText + pszTail, u"Error");
    Bedrox::g_pApp->JumpToWebsite(u"https://www.microsoft.com/directx", nullptr, false);
    return false;
}

} // namespace

void RegisterWindowClass()
{
    // The window layer's native windows stand in for the window class, so registering it is
    // noting it: SDL's video starts with the first SDL window, and a run that makes none never
    // loads SDL.
    Bedrox::OnWin32InitWindowsClassExternally();
}

bool InitApplication()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    if (pApp->HasArg(u"-orographtraceonly"))
    {
        Base::g_trace.SetAll(1);
        Base::g_trace[20] = 3;
    }
    else
        Base::g_trace.SetAll(3);
    pApp->SetSink(&g_sinkApp);

    OnModuleStep("Art");
    if (!FindArtPath())
        return false;

    if (!pApp->IsDebuggerAttached())
    {
        Base::CString strFolder = pApp->GetAppDataFolder(true);
        if (!strFolder.IsEmpty() && pApp->SetWorkingFolder(strFolder))
        {
            BASE_TRACE(c_nTraceChannel, 3, u"Working path: %s\n", strFolder.c_str());
            OnWorkingFolderReady();
        }
    }
    else
        OnWorkingFolderReady();
    ReadAffiliateCode();

    Base::CString strLanguage;
    g_bFirstRun = !GFX::LoadTitleScreenSettings(&g_strPlayerName, nullptr, &strLanguage, &g_sinkGFX);
    OnModuleStep("Language");
    SetLanguage(strLanguage);
    Imagra::AddArtPath(Imagra::GetArtPath() + u"Campaign/", false);

    Base::g_randnumgen.SetSeed(Bedrox::GetSystemTime());
    OnModuleStep("Util");
    g_pIUtil = Util::CreateUtil();
    // -markers is read by the game library once its markers can be shown.
    OnModuleStep("AI");
    Ai::InitAIModule();
    OnModuleStep("DirectX check");
    if (!CheckDirectX())
        return false;

    if (GetArgValue(u"-mission") || pApp->HasArg(u"-launch") || pApp->HasArg(u"-launchmission"))
        return SetUpCommandLineLaunch();
    return true;
}

int RunApplication(int, const char16_t* const*)
{
    // Start-up moves the working folder: a replay named relative to the folder the program was
    // started in is still found there.
    std::error_code ec;
    std::filesystem::path launchFolder = std::filesystem::current_path(ec);
    Base::CString strBadSwitch = FindBadSwitchValue();
    if (!strBadSwitch.IsEmpty())
    {
        Bedrox::MsgBox(strBadSwitch, u"Error");
        return 1;
    }
    // A start-up that failed (no art, say) told the user why; it did not do what it was asked.
    if (!InitApplication())
        return 1;
    if (HasArg(u"-host"))
        return RunHostProgram();
    if (GetArgValue(u"-lobby") && !GetArgValue(u"-join"))
        return RunLobbyProgram();
    const char16_t* pszReplay = GetArgValue(u"-replay");
    if (pszReplay)
        g_bReplayMode = true;
    if (!InitVideo())
        return -1;
    bool bReplayRefused = false;
    bool bLaunchRefused = false;
    bool bJoinRefused = false;
    if (GetArgValue(u"-join") && !pszReplay && !Tethra::g_pLocalServer)
    {
        OnModuleStep("Join");
        bJoinRefused = !SetUpNetworkGame();
        // A lobby session beside the game: what it says is shown, its end ends nothing.
        if (!bJoinRefused && GetArgValue(u"-lobby"))
            SetUpLobbySession();
    }
    else if (pszReplay)
    {
        Base::CString strPath = FindReplayFile(Base::CString(pszReplay), launchFolder);
        Base::CString strError;
        bReplayRefused = !Tethra::ReplayRecording(strPath, &strError);
        if (bReplayRefused)
            Bedrox::MsgBox(strError, u"Error");
    }
    else if ((HasArg(u"-launch") || HasArg(u"-launchmission")) && Tethra::g_pLocalServer)
    {
        OnModuleStep("Launch");
        if (HasArg(u"-autoplay"))
            GiveLocalSlotsToComputer(Tethra::g_pLocalServer->GetGameSettings(), GetArgValue(u"-autoplaydifficulty"));
        Tethra::g_pLocalServer->EnterGame();
        bLaunchRefused = !Tethra::g_pLocalServer->IsLaunched(); // the user was told why
    }
    RunMainLoop();
    // A replay that could not be played or a launch refused is a failed run, though the loop ran.
    int nExitCode = g_pIGFX ? g_pIGFX->GetExitCode() : 0;
    bool bFailed = bReplayRefused || bLaunchRefused || bJoinRefused || HasNetworkGameFailed();
    return nExitCode == 0 && bFailed ? 1 : nExitCode;
}

void ShutdownModules()
{
    if (s_bShutdownDone)
        return;
    s_bShutdownDone = true;
    try
    {
        if (Game::CGame::IsGameLaunched() && !Game::CGame::IsGameDestroyed() &&
            Game::CGame::GetGameTime() == 0)
            BASE_TRACE(
                c_nTraceChannel, 3,
                u"User quit game while it was launching, skipping destruction of game, going to leak tons of "
                u"memory, this is normal for this situation.\n");
        else
        {
            OnModuleStep("-Game");
            Game::CGame::DestroyGame(u"exiting app", true);
            OnModuleStep("-AI");
            Ai::DeinitAIModule();
            OnModuleStep("-Game module");
            Game::CGame::DeInitGameModule();
        }
    }
    catch (...)
    {
    }
    try
    {
        if (g_pIGFX)
        {
            OnModuleStep("-GFX");
            Game::CGame::SetGFXSink(nullptr);
            g_pIGFX->Release();
            g_pIGFX = nullptr;
        }
        if (g_pIMorvel)
        {
            OnModuleStep("-Morvel");
            delete g_pIMorvel;
            g_pIMorvel = nullptr;
        }
        delete g_pIG3D;
        g_pIG3D = nullptr;
        delete g_pIG2D;
        g_pIG2D = nullptr;
        if (g_pIWindow)
        {
            OnModuleStep("-Window");
            delete g_pIWindow;
            g_pIWindow = nullptr;
        }
        if (g_pIVidra)
        {
            OnModuleStep("-Vidra");
            delete g_pIVidra;
            g_pIVidra = nullptr;
        }
        if (g_pIUtil)
        {
            g_pIUtil->Release();
            g_pIUtil = nullptr;
        }
        // The client closes the replay and takes the local server with it; both speak through Wirra.
        if (Tethra::g_pClient)
        {
            OnModuleStep("-Tethra client");
            Tethra::g_pClient->Destroy();
        }
        if (Tethra::g_pLobbyClient)
            Tethra::g_pLobbyClient->Destroy();
        Tethra::DeInitTethra();
        OnModuleStep("-Wirra");
        Wirra::DeInitWirraModule();
    }
    catch (...)
    {
    }
}

void DeinitPlatform()
{
    try
    {
        OnModuleStep("-Bedrox");
        Bedrox::DeInitBedrox();
    }
    catch (...)
    {
    }
    try
    {
        if (Bedrox::g_pApp)
            Bedrox::g_pApp->SetExceptionCallback(nullptr);
        Base::DisableLoggingToMemory();
    }
    catch (...)
    {
    }
    try
    {
        OnModuleStep("-Base");
        Base::DeInitBaseModule();
    }
    catch (...)
    {
    }
}

int AppMain(int argc, const char16_t* const* argv)
{
    std::string strProgram = GetProgramPath();
    int nExitCode = 0;
    // The recording closes with the game: one that could not be written fails the run.
    int cReplayWriteFailures = Tethra::CountReplayWriteFailures();
    bool bReportedBefore = WasErrorReported();
    bool bBaseUp = false;
    bool bBedroxUp = false;
    bool bStarted = false;
    s_bShutdownDone = false; // each run shuts its own modules down once
    g_bReplayMode = false;
    try
    {
        Base::InitBaseModule(c_acPoolSizes, Base::c_cPoolSizes);
        bBaseUp = true;
        OnModuleStep("Base");
        static Bedrox::SInitBedroxParams s_params;
        s_params = Bedrox::SInitBedroxParams();
        s_params.szAppName = u"Grunk";
        s_params.argc = argc;
        s_params.argv = argv;
        Bedrox::InitBedrox(s_params);
        bBedroxUp = Bedrox::g_pApp != nullptr;
        OnModuleStep("Bedrox");
        bStarted = bBedroxUp;
    }
    catch (...)
    {
    }
    if (!bStarted)
        ShowInitFailure(bBaseUp, bBedroxUp);
    else
    {
        Bedrox::IApplication* pApp = Bedrox::g_pApp;
        g_strPlayerName.SetFromAnsi("Default", false);
        OnModuleStep("Wirra");
        Wirra::InitWirraModule(c_cWirraConnections);
        Tethra::InitTethra();
        OnModuleStep("Window class");
        RegisterWindowClass();
        OnModuleStep("Options");
        if (!pApp->LoadOptionsFile(u"OptionsRetail.txt", ';', true))
            pApp->LoadOptionsFile(u"misc/OptionsRetail.txt", ';', true);
        OnModuleStep("Logging");
        SetupLogging();
        pApp->SetVersionString(MakeVersionString());
        OnModuleStep("Game module");
        Game::CGame::InitGameModule(&g_sinkGame);
        nExitCode = RunApplication(argc, argv);
    }

    int argcNow = argc;
    const char16_t* const* argvNow = argv;
    if (Bedrox::g_pApp)
        Bedrox::g_pApp->GetCommandLine(&argcNow, &argvNow);
    g_restart = SRestart();
    if (nExitCode != -1 && !g_bNoRestart)
        g_restart = MakeRestart(strProgram, argcNow, argvNow);
    // The front end's restart request belongs to this run: a later run in the process starts
    // without one.
    g_bNoRestart = true;

    ShutdownModules();
    DeinitPlatform();
    if (nExitCode == 0 && (Tethra::CountReplayWriteFailures() != cReplayWriteFailures || WasErrorReported() != bReportedBefore))
        nExitCode = 1;
    return nExitCode;
}
