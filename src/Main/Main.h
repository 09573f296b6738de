// The program's state and steps: start-up and shutdown of every module, the main loop, the
// command-line rewrites of the front end's host, the art folder, the languages and video set-up.
#pragma once

#include "base/CString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Bedrox
{
class IWindow;
}
namespace GFX
{
class IGFX;
class IGFXSink;
} // namespace GFX
namespace Morvel
{
class IMorvel;
}
namespace Util
{
class IUtil;
}
namespace Vidra
{
class IG2D;
class IG3D;
class IVidra;
} // namespace Vidra
namespace Base
{
class CStringTable;
}

extern bool g_bNoRestart;
extern Base::CString g_strPlayerName;
extern Base::CString g_strAffiliate;
extern bool g_bReplayMode;
extern bool g_bResumeGame;
extern bool g_bFirstRun;
extern Util::IUtil* g_pIUtil;
extern Vidra::IVidra* g_pIVidra;
extern Vidra::IG2D* g_pIG2D;
extern Vidra::IG3D* g_pIG3D;
extern Bedrox::IWindow* g_pIWindow;
extern Morvel::IMorvel* g_pIMorvel;
extern GFX::IGFX* g_pIGFX;
extern GFX::IGFXSink& g_sinkGFX;
extern int g_iResolution;
extern bool g_bFullScreen;

// The message for the first steering switch (-speed, -ticks, -players, -seed) with a value it
// does not take, or none, or for -autoplay without a game this command line launches; empty
// when every one is good.
Base::CString FindBadSwitchValue();

// Start-up and shutdown.
int AppMain(int argc, const char16_t* const* argv);
int RunApplication(int argc, const char16_t* const* argv);
bool InitApplication();
void RegisterWindowClass();
void ShutdownModules();
void DeinitPlatform();
// Sees every start and stop step by name ("Base", "Bedrox", "Wirra" ... "-Wirra" for a stop).
extern void (*g_pfnOnModuleStep)(const char* pszStep);

// The restart: the program file and the argument list to run it with, each argument whole.
struct SRestart
{
    std::string strProgram;
    std::vector<std::string> aArgs; // aArgs[0] is the program
};
// What AppMain decided at its restart step; empty when no new copy is to start.
extern SRestart g_restart;
SRestart MakeRestart(const std::string& strProgram, int argc, const char16_t* const* argv);
// Replaces this process with the restart's program; returns only when that failed.
void RelaunchProgram(const SRestart& restart);
// The path of the running program, absolute.
std::string GetProgramPath();

// Network play. The host program (-host) runs one hosted game until its players have gone.
int RunHostProgram();
// The lobby session of -lobby: alone it is the run (its exit code); beside -join it runs beside
// the game, updated with the multiplayer library.
int RunLobbyProgram();
bool SetUpLobbySession();
// -join: the client of a remote host joins (or, with -hostgame, hosts) its game.
bool SetUpNetworkGame();
// The connect failed, or -join named no host.
bool HasNetworkGameFailed();
// Per frame: the hosting client's computer players and launch request, the resign at -resignat.
void UpdateNetworkGame();

// The main loop.
class CTickAccumulator
{
public:
    // Passes longer than this many milliseconds count as no time at all.
    explicit CTickAccumulator(uint32_t msStepLimit) : m_msStepLimit(msStepLimit) {}
    // The game ticks a pass of msElapsed real milliseconds yields at nSpeed ticks a second; none
    // while bGameOver (those are dropped, not kept for later).
    int Advance(uint32_t msElapsed, int nSpeed, bool bGameOver);
    // The real milliseconds until the next tick is due at nSpeed ticks a second (at least 1, as
    // Advance has just taken every due tick), but no more than msMax.
    uint32_t MsUntilNextTick(int nSpeed, uint32_t msMax) const;

private:
    uint32_t m_msStepLimit;
    uint32_t m_nScaledRemainder = 0; // below 1000: the part of a tick carried to the next pass
};
constexpr uint32_t c_msStepLimit = 4000;
constexpr uint32_t c_msStepLimitDebug = 2000;
constexpr int c_nSpeedWithoutFrontEnd = 10;
// A frame of the main loop: the game ticks it runs, then how long it may wait for the next one.
struct SFramePlan
{
    int cTicks;
    uint32_t msWait;
};
// At an unlimited speed a running game takes this many ticks a frame (the most a local game runs
// in one), back to back; the wait for the next frame is never longer than c_msMaxFrameWait, so
// the window and the network are served while the game waits or runs slowly.
constexpr int c_cTicksPerUnlimitedFrame = 100;
constexpr uint32_t c_msMaxFrameWait = 10;
// nSpeed is GFX's game speed (c_nUnlimitedGameSpeed for no cap); bRunning: a launched game that
// is not over and has ticks it may run now (not one its remote server holds); bGameOver: the game
// is over, so no more ticks.
SFramePlan PlanFrame(CTickAccumulator& accumulator, uint32_t msElapsed, int nSpeed, bool bRunning, bool bGameOver);
// The wait that follows the frame's work, bRunningNow telling whether the game runs after it.
uint32_t WaitAfterFrame(const SFramePlan& plan, int nSpeed, bool bRunningNow);
void RunMainLoop();

// Art folder, affiliate code and languages.
bool SetArtPath(const Base::CString& strFolder, bool bUnderExe, bool bUnderParent);
bool FindArtPath();
void ReadAffiliateCode();
void SetLanguage(Base::CString strLanguage);
bool LoadStringTable(Base::CStringTable& table, const Base::CString& strLanguage,
                     const Base::CString& strFile);
Base::CStringTable& GetStringTable();
extern const char16_t* const c_apszStringTables[12];

// Video set-up.
bool InitVideo();
// Makes the graphics library (a seam for a device that refuses).
extern Vidra::IVidra* (*g_pfnCreateVidra)();

// Logging and the error report.
namespace Base
{
class CError;
}
namespace Bedrox
{
struct SExceptionInfo;
}
// Rotates the last log and dump away, keeps the trace in memory (unless -nolog), installs the
// assertion handler and the crash callback.
void SetupLogging();
// The program works in its own folder now (or stays where it started, in development mode): log
// files may be rotated and written there.
void OnWorkingFolderReady();
// "log.txt" becomes "log_old.txt" and "grunk.dmp" "grunk_old.dmp"; skipped after an error report.
void RotateLogFiles();
// Writes "log.txt": system facts, module reports and the in-memory trace. True when complete.
bool WriteLogFile();
bool OnAssertionFailed(const char* pszExpression, const char* pszFile, int nLine);
void OnCrash(const Base::CError& error, Bedrox::SExceptionInfo* pContext);
// Writes the log, packs "ErrorReport.zip" and offers the bug page; once per process.
void SubmitErrorReport(Bedrox::SExceptionInfo* pContext);
// True once an error report was made in this process: the run ends non-zero.
bool WasErrorReported();
// "Game Duration (assuming normal speed): h:mm:ss\r\n", rounded to the nearest second.
Base::CString FormatGameDuration(int ticks);
// The text from the start of the second-last line of a trace on.
std::u16string LastTwoLines(const std::u16string& strTrace);
// A file name without any folder part.
bool IsPlainFileName(const Base::CString& strName);
// The report's name on the bug page: the random number and its character sum, scrambled with the
// key the bug page shares and percent-encoded.
Base::CString MakeReportId(const Base::CString& strRandom, const Base::CString& strKey);
