// The front end, headless: it draws nothing and answers every call of the game and of the
// multiplayer library from the game state alone, so every machine answers alike.
//
//   GFX::IGFX* pGFX = GFX::CreateGFX(&sinkHost, pMorvel, pVidra, pG2D, pG3D, pWindow, pUtil, false);
//   Game::CGame::SetGFXSink(pGFX);
//   ... per frame: pGFX->GetGameSpeed(); pGFX->Update(ms);
//   pGFX->Release();
//
// Switches: "-speed N" game ticks per real second (100 when absent), "-speed max" ticks back to
// back as fast as the machine allows; "-ticks N" ends the run once the game has reached N ticks.
// The run also ends when the game is over, when a replay has played to its end, or at once when
// no game was launched. It prints a progress line every c_ticksProgress ticks with each player's
// units, structures and resources and, at the end, one summary line: the outcome, the last tick,
// the winning team, the checksums, the units each player built and lost, and the ticks a second
// (RunReport.h); a replay adds what its checksums showed. The exit code it proposes is non-zero
// when the game went out of sync or a replay's checksum differed.
//
// At the start of a new game on a random map it runs the map generator plug-in (Orograph.so from
// the program's folder, or "-orograph <path>"; MapGeneration.h); without the plug-in the launch is
// refused. "-mapimage FILE.png" writes the generated map as a picture.
#pragma once

#include "Game/GameSinks.h"
#include "base/CString.h"

#include <cstdint>

namespace Bedrox
{
class IWindow;
}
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

namespace GFX
{

// The front end's host, implemented by the program; the front end asks it to relaunch the
// program into a mission or a lobby game.
class IGFXSink
{
public:
    virtual void SetFlag0() = 0;
    virtual void CancelLaunch() = 0;
    virtual void RestartReloaded() = 0;
    virtual void RestartIntoLobbyGame(Base::CString strLobby, int nChannel, Base::CString strPlayer,
                                      Base::CString strPassword) = 0;
    virtual void LaunchMissionByName(Base::CString strCampaign, Base::CString strMission, int iStage,
                                     bool bEasy) = 0;
    virtual void LaunchMissionFile(Base::CString strCampaign, Base::CString strMissionFile, int iStage,
                                   bool bEasy) = 0;
    virtual bool WriteLog() = 0;
    virtual Base::CString GetAffiliate() = 0;
    virtual Base::CString GetLanguage() = 0;

protected:
    ~IGFXSink() = default;
};

// The fastest "-speed N"; "-speed max" is c_nUnlimitedGameSpeed, no cap at all.
constexpr int c_nMaxGameSpeed = 100000;
constexpr int c_nUnlimitedGameSpeed = -1;
constexpr int c_nDefaultGameSpeed = 100;
constexpr int c_ticksProgress = 10000;

class IGFX : public Game::IGFXGameSink
{
public:
    // Game ticks per real second, or c_nUnlimitedGameSpeed.
    virtual int GetGameSpeed() = 0;
    // Once per frame, with the real milliseconds since the last frame.
    virtual void Update(uint32_t msElapsed) = 0;
    virtual Base::CString GetLogHeader() = 0;
    virtual Base::CString GetLogText() = 0;
    // 0, or 1 once the run ended out of sync, the map could not be made or its image not written.
    virtual int GetExitCode() = 0;
    virtual void Release() = 0;

protected:
    ~IGFX() = default;
};

IGFX* CreateGFX(IGFXSink* pSink, Morvel::IMorvel* pMorvel, Vidra::IVidra* pVidra, Vidra::IG2D* pG2D,
                Vidra::IG3D* pG3D, Bedrox::IWindow* pWindow, Util::IUtil* pUtil, bool bReplay);

// The per-player settings of the front end.
class IUserSettings
{
public:
    virtual int GetResolutionIndex() = 0;
    virtual bool IsWindowed() = 0;
    virtual bool UseSoftwareDevice() = 0;
    // The number of the display mode nearest to the request; *pbDeviceLost when the device was lost.
    virtual int FindDisplayMode(int cx, int cy, int nBitsPerPixel, int nRefresh, bool* pbDeviceLost) = 0;
    virtual int ToDeviceMode(int nMode) = 0;
    virtual void Release() = 0;

protected:
    ~IUserSettings() = default;
};

IUserSettings* LoadUserSettings(const Base::CString& strPlayerName);

// The title screen's settings: may replace the player name and gives the language. False when
// there were none (a first run). The headless front end always has them.
bool LoadTitleScreenSettings(Base::CString* pstrPlayerName, void* pReserved, Base::CString* pstrLanguage,
                             IGFXSink* pSink);

} // namespace GFX
