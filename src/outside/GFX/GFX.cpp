#include "outside/GFX/GFX.h"

#include "Bedrox/Application.h"
#include "Game/Game.h"
#include "Tethra/Client.h"
#include "Tethra/ReplayViewer.h"
#include "Tethra/ServerGameInstance.h"
#include "Tethra/Tethra.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/Objective.h"
#include "Game/Players/Team.h"
#include "Game/World/Coordinates.h"
#include "outside/GFX/MapGeneration.h"
#include "outside/GFX/MissionFile.h"
#include "outside/GFX/RunReport.h"
#include "Game/Players/Team.h"
#include "Bedrox/XmlRead.h"
#include "outside/Morvel/Morvel.h"

#include <cstdio>
#include <vector>

namespace GFX
{

namespace
{

int ParseSpeed(const Base::CString& strValue)
{
    if (strValue.IsEmpty())
        return c_nDefaultGameSpeed;
    if (strValue.CompareNI(u"max", 4) == 0)
        return c_nUnlimitedGameSpeed;
    int nSpeed = strValue.CastToInt();
    if (nSpeed < 1)
        return 1;
    return nSpeed > c_nMaxGameSpeed ? c_nMaxGameSpeed : nSpeed;
}

class CHeadlessGFX final : public IGFX
{
public:
    explicit CHeadlessGFX(bool bReplay) : m_bReplay(bReplay)
    {
        Bedrox::IApplication* pApp = Bedrox::g_pApp;
        m_nSpeed = ParseSpeed(pApp ? pApp->GetArgString(u"-speed") : Base::CString());
        if (pApp && pApp->GetArgValue(u"-ticks"))
            m_ticksLimit = pApp->GetArgString(u"-ticks").CastToInt();
        if (!bReplay && pApp && pApp->GetArgValue(u"-mission") && Tethra::g_pLocalServer &&
            !Tethra::g_pLocalServer->IsLaunched())
            SeatCommandLineMission();
    }

    int GetGameSpeed() override { return m_nSpeed; }
    void Update(uint32_t msElapsed) override;
    Base::CString GetLogHeader() override { return Base::CString(u"Front end: headless\r\n"); }
    Base::CString GetLogText() override { return Base::CString(); }
    int GetExitCode() override { return m_nExitCode; }
    void Release() override { delete this; }

    Base::CString GetLocalPlayerName() override { return Game::CGame::GetLocalPlayerName(); }
    void OnGameStarting(const Game::SGameSettings& gs, bool bLoaded, Game::IGameOrograph* pOrograph) override;
    void OnMissionLoaded(Game::IMission* pMission, Game::SGameSettings& gs) override;
    void OnAttackeeKilled(const Game::IGameAttackee* pAttackee) override { CountKilledAttackee(pAttackee); }

    // What a person would see of a mission, one line each under "grunk: mission".
    void ShowErrorMessage(int nKind, const Base::CString& strText) override
    {
        PrintMissionLine(nKind == 1 ? "error" : "warning", strText);
    }
    void ShowPlayerMessage(const Base::CString& strText, int, bool) override { PrintMissionLine("chat", strText); }
    void OnObjectiveChanged(const Game::IGameObjective* pObjective) override;
    void OnGameOver(const Game::SGameSettings&, const Game::TTeamList& aWinners, const Game::TTeamList&) override;

private:
    void SeatCommandLineMission();
    static void PrintMissionLine(const char* pszKind, const Base::CString& strText);
    static void PrintObjectives();
    void RefuseLaunch(const std::string& strReason);
    void WriteMapImageIfAsked(const Morvel::IHeightmap& heightmap);
    void PrintProgress(int tick);
    void EndRun(const char* pszOutcome);
    void PrintReplaySummary();
    // The game is over, and it ended by the tick limit if the run has one: a frame runs many
    // ticks, and what came after the limit in the frame that reached it is not the run's outcome.
    bool IsOverWithinTickLimit() const
    {
        return Game::CGame::IsGameOver() && (m_ticksLimit < 0 || m_tickGameOver <= m_ticksLimit);
    }

    bool m_bReplay;
    int m_nSpeed = c_nDefaultGameSpeed;
    int m_ticksLimit = -1;
    int m_ticksNextProgress = c_ticksProgress;
    bool m_bEnded = false;
    bool m_bLaunchTried = false;
    int m_nExitCode = 0;
    std::vector<int> m_aWinningTeams;
    int m_tickGameOver = -1;  // the game time when the game ended
    int m_tickFirstSeen = -1; // the game time when the loop first ran the launched game
    uint64_t m_msPlayed = 0;  // real time since then
    COrographPlugin m_plugin;
};

// A new game on a random map: the generator of its type makes the map before the game starts.
void CHeadlessGFX::OnGameStarting(const Game::SGameSettings& gs, bool bLoaded, Game::IGameOrograph* pOrograph)
{
    ResetLossCounts();
    if (bLoaded || !pOrograph || gs.core.nMapType == Game::SGameSettings::MT_CUSTOM)
        return;
    if (!m_plugin.GetExports() && !m_plugin.Load(FindOrographPath()))
    {
        RefuseLaunch(m_plugin.GetError());
        return;
    }
    Morvel::IHeightmap* pHeights = GenerateMap(*m_plugin.GetExports(), gs, *pOrograph);
    const SMapCounts counts = CountMapContents();
    std::printf("grunk: map type %d, %dx%d; starts %d, sites %d, huts %d, piles %d\n",
                int(gs.core.nMapType), Game::g_nMapTileWidth, Game::g_nMapTileHeight, counts.cStarts,
                counts.cSites, counts.cHuts, counts.cPiles);
    WriteMapImageIfAsked(*pHeights);
    pHeights->Release();
    std::fflush(stdout);
}

// The mission's file, with the front end's part of it; a file that cannot be used ends the run.
void CHeadlessGFX::OnMissionLoaded(Game::IMission* pMission, Game::SGameSettings& gs)
{
    Base::CString strError;
    if (pMission && !LoadMissionFile(*pMission, gs, Bedrox::g_pXmlReadSink_ShowErrorMsgAndExit, &strError))
        RefuseLaunch(strError.ToUTF8().c_str());
}

// A mission launched from the command line gets what a lobby would take from its file: the map's
// side and player counts in the host's and the server's settings, and its computer players seated.
void CHeadlessGFX::SeatCommandLineMission()
{
    Game::SGameSettings gsCommandLine;
    gsCommandLine.ApplyCommandLineCheats();
    if (gsCommandLine.core.nMapType != Game::SGameSettings::MT_CUSTOM)
        return; // the launch refuses the settings and says why
    // The mission is read before the launch checks: a file that cannot be used is refused with
    // its own reason, and nothing of it runs.
    SMissionLobbyInfo info;
    Base::CString strError;
    if (!ReadMissionLobbyInfo(gsCommandLine, info, &strError))
    {
        RefuseLaunch(strError.ToUTF8().c_str());
        return;
    }
    for (Game::SGameSettings* p : {Game::CGame::GameSettings(), &Tethra::g_pLocalServer->GetGameSettings()})
    {
        p->core.nMapType = gsCommandLine.core.nMapType;
        p->core.mapInfo = gsCommandLine.core.mapInfo;
        p->core.mapInfo.nFixedMapSize = info.nEditorMapSize;
        p->core.mapInfo.cMinPlayers = 1;
        p->core.mapInfo.cMaxPlayers = uint8_t(info.cPlayers);
        p->core.mapInfo.cMinTeams = 1;
        p->core.mapInfo.cMaxTeams = uint8_t(info.cPlayers);
        ApplyMissionGameType(info, *p);
    }
    for (int i = 1; i <= info.cComputers; ++i)
    {
        Game::SGameSettings::SPlayer slot;
        slot.strName = Base::CString(16, u"CPU%d", i);
        slot.bComputer = true;
        Tethra::g_pLocalServer->AddPlayer(slot);
    }
}

void CHeadlessGFX::PrintMissionLine(const char* pszKind, const Base::CString& strText)
{
    std::printf("grunk: mission %s: %s\n", pszKind, strText.ToUTF8().c_str());
    std::fflush(stdout);
}

void CHeadlessGFX::OnObjectiveChanged(const Game::IGameObjective* pObjective)
{
    if (!pObjective)
        return;
    auto* p = const_cast<Game::IGameObjective*>(pObjective);
    PrintMissionLine(p->IsComplete() ? "objective complete" : "objective", p->GetText());
}

void CHeadlessGFX::OnGameOver(const Game::SGameSettings&, const Game::TTeamList& aWinners, const Game::TTeamList&)
{
    m_tickGameOver = Game::CGame::GetGameTime();
    m_aWinningTeams.clear();
    for (int i = 0; i < aWinners.Count(); ++i)
        m_aWinningTeams.push_back(aWinners[i]->GetTeamNumber());
    if (!Game::TheMission())
        return;
    Base::CString strWinners;
    for (int i = 0; i < aWinners.Count(); ++i)
    {
        if (!strWinners.IsEmpty())
            strWinners += u", ";
        strWinners += Base::CString::IntToStr(aWinners[i]->GetTeamNumber());
    }
    PrintMissionLine("end", Base::CString(u"winning teams: ") + (strWinners.IsEmpty() ? Base::CString(u"none") : strWinners));
}

// The summary of a mission: each objective with its state.
void CHeadlessGFX::PrintObjectives()
{
    Game::CMission* pMission = Game::TheMission();
    if (!pMission)
        return;
    const Base::TList<Game::CObjective>& aObjectives = pMission->GetObjectives();
    for (int i = 0; i < aObjectives.Count(); ++i)
        std::printf("grunk: objective %s: %s\n", aObjectives[i]->GetObjectiveName().ToUTF8().c_str(),
                    aObjectives[i]->IsComplete() ? "complete" : "open");
}

void CHeadlessGFX::WriteMapImageIfAsked(const Morvel::IHeightmap& heightmap)
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    if (!pApp || !pApp->GetArgValue(u"-mapimage"))
        return;
    std::string strError;
    if (!WriteMapImage(heightmap, pApp->GetArgString(u"-mapimage"), &strError))
    {
        std::fprintf(stderr, "grunk: %s\n", strError.c_str());
        m_nExitCode = 1;
    }
}

// Without its generator a random map cannot be made: the run ends rather than play a flat map.
void CHeadlessGFX::RefuseLaunch(const std::string& strReason)
{
    std::fprintf(stderr, "grunk: the game cannot start: %s\n", strReason.c_str());
    m_nExitCode = 1;
    m_bEnded = true;
    if (Bedrox::g_pApp)
    {
        Base::CString strText;
        strText.SetFromAnsi(("The game cannot start: " + strReason).c_str(), true);
        Bedrox::g_pApp->MsgBox(strText, Base::CString(u"Error"));
        Bedrox::g_pApp->Shutdown(1);
    }
}

void CHeadlessGFX::Update(uint32_t msElapsed)
{
    if (m_bEnded)
        return;
    if (!Game::CGame::IsGameLaunched())
    {
        // A game set up from the command line without a launch switch waits in the lobby: with
        // no person there to press start, the front end starts it once.
        if (!m_bLaunchTried && Tethra::g_pLocalServer && !Tethra::g_pLocalServer->IsLaunched())
        {
            m_bLaunchTried = true;
            Tethra::g_pLocalServer->EnterGame();
            if (Tethra::g_pLocalServer && !Tethra::g_pLocalServer->IsLaunched())
                m_nExitCode = 1; // the user was told why
            return;
        }
        // Nothing to show without a game: the run is over once the launch had its frame.
        if (!Tethra::g_pClient || (!Tethra::g_pClient->IsInGame() && !Tethra::g_pClient->HasRemoteSession()))
            EndRun("no game");
        return;
    }
    int tick = Game::CGame::GetGameTime();
    if (m_tickFirstSeen < 0)
        m_tickFirstSeen = tick;
    else
        m_msPlayed += msElapsed;
    if (tick >= m_ticksNextProgress)
        PrintProgress(tick);
    if (Tethra::GetSyncReport().tickOutOfSync >= 0)
        EndRun("out of sync");
    else if (m_bReplay && Tethra::g_pClient && Tethra::g_pClient->IsReplayFinished())
        EndRun("replay finished");
    else if (IsOverWithinTickLimit())
        EndRun("game over");
    else if (m_ticksLimit >= 0 && tick >= m_ticksLimit)
        EndRun("tick limit");
}

void CHeadlessGFX::PrintProgress(int tick)
{
    std::printf("%s\n", FormatProgressLine(tick, CollectPlayerTallies()).c_str());
    std::fflush(stdout);
    while (m_ticksNextProgress <= tick)
        m_ticksNextProgress += c_ticksProgress;
}

void CHeadlessGFX::EndRun(const char* pszOutcome)
{
    m_bEnded = true;
    const Tethra::SSyncReport& sync = Tethra::GetSyncReport();
    if (sync.tickOutOfSync >= 0)
        m_nExitCode = 1;
    bool bLaunched = Game::CGame::IsGameLaunched();
    SRunSummary summary;
    summary.strOutcome = pszOutcome;
    summary.bReplay = m_bReplay;
    summary.tickLast = bLaunched ? Game::CGame::GetGameTime() : 0;
    summary.cChecksumsSent = sync.cChecksumsSent;
    summary.cChecksumsCompared = sync.cChecksumsCompared;
    summary.tickOutOfSync = sync.tickOutOfSync;
    summary.bGameOver = bLaunched && IsOverWithinTickLimit();
    summary.aWinningTeams = m_aWinningTeams;
    if (bLaunched)
        summary.aPlayers = CollectPlayerTallies();
    summary.cTicksPlayed = m_tickFirstSeen >= 0 ? summary.tickLast - m_tickFirstSeen : 0;
    summary.msPlayed = m_msPlayed;
    std::printf("%s\n", FormatSummaryLine(summary).c_str());
    PrintObjectives();
    if (m_bReplay)
        PrintReplaySummary();
    std::fflush(stdout);
    if (Bedrox::g_pApp)
        Bedrox::g_pApp->Shutdown(0);
}

void CHeadlessGFX::PrintReplaySummary()
{
    const Tethra::SReplayReport& report = Tethra::GetReplayReport();
    if (!report.bPlaying)
        return; // the file was refused, and the user was told why
    if (!report.strFatalMessage.IsEmpty())
    {
        m_nExitCode = 1;
        std::printf("grunk: replay: playback ended at a fatal message: %s\n",
                    report.strFatalMessage.ToUTF8().c_str());
    }
    if (!report.bCompareCrc)
    {
        std::printf("grunk: replay: %d recorded checksums, not compared\n", report.cRecordedChecksums);
        return;
    }
    if (report.tickMismatch >= 0)
    {
        m_nExitCode = 1;
        std::printf("grunk: %s (tick %d)\n", Base::CString(Tethra::c_pszReplaySyncError).ToUTF8().c_str(),
                    report.tickMismatch);
    }
    if (report.cMatched != report.cRecordedChecksums)
        m_nExitCode = 1; // a recorded checksum not met is a failed check, whatever stopped playback
    std::printf("grunk: replay: %d of %d recorded checksums matched%s\n", report.cMatched, report.cRecordedChecksums,
                report.cMatched == report.cRecordedChecksums ? ", every one" : "");
}

class CUserSettings final : public IUserSettings
{
public:
    int GetResolutionIndex() override { return 2; }
    bool IsWindowed() override { return true; }
    bool UseSoftwareDevice() override { return false; }
    int FindDisplayMode(int, int, int, int, bool* pbDeviceLost) override
    {
        if (pbDeviceLost)
            *pbDeviceLost = false;
        return 0;
    }
    int ToDeviceMode(int nMode) override { return nMode; }
    void Release() override { delete this; }
};

} // namespace

IGFX* CreateGFX(IGFXSink*, Morvel::IMorvel*, Vidra::IVidra*, Vidra::IG2D*, Vidra::IG3D*, Bedrox::IWindow*,
                Util::IUtil*, bool bReplay)
{
    return new CHeadlessGFX(bReplay);
}

IUserSettings* LoadUserSettings(const Base::CString&)
{
    return new CUserSettings();
}

bool LoadTitleScreenSettings(Base::CString*, void*, Base::CString* pstrLanguage, IGFXSink* pSink)
{
    if (pstrLanguage)
        *pstrLanguage = pSink ? pSink->GetLanguage() : Base::CString(u"English");
    return true;
}

} // namespace GFX
