// Video set-up: the window, the 2D device with its retries and fallbacks, then the 3D device, the
// terrain engine and the front end.
#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/Window.h"
#include "Game/Game.h"
#include "Main/Main.h"
#include "outside/Base/StringTable.h"
#include "outside/Base/Trace.h"
#include "outside/GFX/GFX.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"
#include "outside/Vidra/Vidra.h"

// Index into c_aResolutions; 2 is 1024 by 768. InitVideo replaces it with the -res value or the
// saved setting, and a refused 2D device sets it to 1.
int g_iResolution = 2;
bool g_bFullScreen = true;
Vidra::IVidra* (*g_pfnCreateVidra)() = &Vidra::CreateVidra;

namespace
{

struct SResolution
{
    int cx;
    int cy;
};
// InitVideo clamps the index to 0 .. 5 by hand, so a row added here needs that clamp changed too.
// Row 0 holds no real size: its -1 by -1 goes to the window creation as it stands.
const SResolution c_aResolutions[] = {{-1, -1},    {800, 600},   {1024, 768},
                                      {1152, 864}, {1280, 1024}, {1600, 1200}};
// With the 250 ms sleep before each retry, a lost device is waited for about 2.5 seconds in all,
// plus the time the retries take.
constexpr int c_cDeviceLostRetries = 10;
// The first attempt uses the chosen resolution, the second 800 by 600.
constexpr int c_cCreateAttempts = 2;

const char16_t c_szUnsupportedHardware[] =
    u"Your video card or its device drivers do not seem to support necessary features to play this game.  "
    u"Try "
    u"adjusting your desktop properties so that your display is in 16-bit color mode (High Color).  Try "
    u"setting the "
    u"desktop size to 800 by 600 resolution.  Make sure you have DirectX 8 or newer, and that hardware "
    u"acceleration "
    u"is enabled.  Additionally, you can check your video card manufacturer website for updated device "
    u"drivers.\r\n\r\nPress OK to submit a report Quellmoor Games.  This will help us make our game "
    u"compatible your "
    u"graphics hardware.  You can try relaunching the game after you've sent a report and adjusted your "
    u"desktop.";

// The two %d take the width and the height, in that order.
const char16_t c_szVideoModeFailed[] = u"Failed to set the video mode: %d by %d.\r\nDo you have enough video "
                                       u"memory?  Grunk requires a video card with "
                                       u"at least 16 MB.\r\n\r\n-Make sure no other graphics applications "
                                       u"are running.\r\n\r\n-If not already the case, "
                                       u"try changing your display to 16-bit color mode (High "
                                       u"Color).\r\n\r\n-You can also try running in a lower "
                                       u"resolution. You can use the command-line option \"grunk.exe -res "
                                       u"1\" to run the game in the lowest possible "
                                       u"resolution.  If you are using windowed mode, you can force the game "
                                       u"to run in a lower resolution if you set "
                                       u"the size of your the desktop to 800 X 600.\r\n\r\n-Make sure "
                                       u"hardware acceleration is enabled fully.  You can "
                                       u"check this in the Advanced Display Properties of your desktop.\r\n";

// Without a translation the title is the key less its last six characters, "_Title": "Grunk_Title"
// gives "Grunk". A key with another ending needs another count.
Base::CString GetWindowTitle()
{
    static const char c_szKey[] = "Grunk_Title";
    Base::CString strKey;
    strKey.SetFromAnsi(c_szKey, false);
    if (const Base::CString* pText = Base::FindLocalized(strKey))
        return *pText;
    return strKey.Substring(0, strKey.Length() - 6);
}

// False for a switch given without a value as well, where HasArg is true.
bool HasValue(const char16_t* pszSwitch)
{
    return Bedrox::g_pApp->GetArgValue(pszSwitch) != nullptr;
}

// Releases the settings, so the caller must not touch them afterwards; the false it returns lets
// InitVideo leave in one statement.
bool FailVideo(GFX::IUserSettings* pSettings)
{
    Bedrox::g_pApp->Shutdown(0);
    pSettings->Release();
    return false;
}

} // namespace

// Each pass of the loop builds a window and a 2D device, then sets the video mode; it ends in
// success, a retry with both built anew, or FailVideo. The 3D device, terrain engine and front end
// are made only once a mode is set.
bool InitVideo()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    if (pApp->HasArg(u"-fastload"))
        Imagra::CPixmap::DisableAllBlurs();
    // Held until the end, as the loop asks it for display modes; every way out of this function
    // has to release it.
    GFX::IUserSettings* pSettings = GFX::LoadUserSettings(g_strPlayerName);
    g_iResolution = HasValue(u"-res") ? Base::CString::StrToInt(pApp->GetArgValue(u"-res"))
                                      : pSettings->GetResolutionIndex();
    g_bFullScreen = !pApp->HasArg(u"-windowed");
    // Either -windowed or the saved setting is enough for a window; the saved setting cannot undo
    // the switch.
    if (g_bFullScreen)
        g_bFullScreen = !pSettings->IsWindowed();
    if (g_bFirstRun && g_bFullScreen && !HasValue(u"-res") && !HasValue(u"-windowed") &&
        !HasValue(u"-refresh"))
    {
        if (!pApp->OkCancelBox(
                u"Grunk will attempt to run in 1024 X 768 @ 75 Hz. If it fails, use a link in the "
                u"Diagnostics folder to launch Grunk.",
                u"Notice"))
        {
            // No window or device exists yet, so the settings are all there is to release. Unlike
            // FailVideo, this path does not call Shutdown.
            pSettings->Release();
            return false;
        }
    }
    // Keeps the index inside c_aResolutions whatever the switch or the settings held: -res 9
    // becomes 5, 1600 by 1200.
    g_iResolution = g_iResolution < 0 ? 0 : g_iResolution > 5 ? 5 : g_iResolution;
    int cDeviceLostRetries = c_cDeviceLostRetries;
    g_pIVidra = g_pfnCreateVidra();
    int cCreateAttempts = 0;

    for (;;)
    {
        Bedrox::SCreateWindowParams params;
        params.strTitle = GetWindowTitle();
        params.nWidth = c_aResolutions[g_iResolution].cx;
        params.nHeight = c_aResolutions[g_iResolution].cy;
        // With -nosysmenu a windowed run creates its window as if for full screen, yet
        // SetVideoMode below is still told that it is windowed.
        params.bWindowed = !g_bFullScreen && !pApp->HasArg(u"-nosysmenu");
        // Without a display (SDL's dummy driver, the program's default) SDL's window would show
        // nothing and hear nothing: a window of our own is the same, and SDL is never loaded.
        params.bOffScreen = !Bedrox::HasDisplay();
        g_pIWindow = Bedrox::CreateWin32Window(params);
        bool bSoftware = pSettings->UseSoftwareDevice() || pApp->HasArg(u"-forcesw");
        g_pIG2D = g_pIVidra->CreateG2D(g_pIWindow, true, bSoftware);
        ++cCreateAttempts;
        if (!g_pIG2D)
        {
            if (cCreateAttempts >= c_cCreateAttempts)
            {
                pApp->OkCancelBox(c_szUnsupportedHardware, u"Error");
                return FailVideo(pSettings);
            }
            // The window has the refused size, so it goes too, and the next pass makes one at 800
            // by 600.
            delete g_pIWindow;
            g_pIWindow = nullptr;
            g_iResolution = 1;
            continue;
        }
        // The mode is looked up by the window's actual size, since the table's may be -1 by -1.
        Bedrox::SSize size =
            g_pIWindow ? g_pIWindow->GetSize(false) : Bedrox::SSize{params.nWidth, params.nHeight};
        // Filled in by the mode lookup, not by SetVideoMode, and fresh in each pass so that an
        // earlier loss does not count again.
        bool bDeviceLost = false;
        int nMode =
            pSettings->ToDeviceMode(pSettings->FindDisplayMode(size.cx, size.cy, 32, 0, &bDeviceLost));
        if (g_pIG2D->SetVideoMode(!g_bFullScreen, nMode))
            break;
        if (bDeviceLost && cDeviceLostRetries > 0)
        {
            BASE_TRACE(10, 2, u"Device was lost, going to try setting video mode again\n");
            --cDeviceLostRetries;
            // The device was created on this window, so it is deleted first.
            delete g_pIG2D;
            g_pIG2D = nullptr;
            delete g_pIWindow;
            g_pIWindow = nullptr;
            // The rebuilt device gets both creation attempts again. The retry count is not
            // refilled, which keeps the loop finite.
            cCreateAttempts = 0;
            Bedrox::Sleep(250);
            continue;
        }
        if (!g_bFullScreen &&
            pApp->OkCancelBox(
                u"Windowed mode failed to initialize\nOut of video memory?\nTry lowering your resolution "
                u"and/or bitdepth\nPress OK to use fullscreen",
                u"Error"))
        {
            g_bFullScreen = true;
            // The window and device are kept; only the mode changes, looked up with 16 instead of
            // 32. If this fails too, the message below ends the set-up.
            nMode =
                pSettings->ToDeviceMode(pSettings->FindDisplayMode(size.cx, size.cy, 16, 0, &bDeviceLost));
            if (g_pIG2D->SetVideoMode(false, nMode))
                break;
        }
        pApp->MsgBox(Base::CString(2048, c_szVideoModeFailed, size.cx, size.cy), u"Error");
        return FailVideo(pSettings);
    }

    // The order matters: the 3D device needs the 2D one, the terrain engine needs the 3D device,
    // and the front end takes them all.
    g_pIG3D = g_pIVidra->CreateG3D(g_pIG2D, pApp->HasArg(u"-fog"));
    g_pIMorvel = Morvel::CreateMorvel();
    g_pIMorvel->Init(g_pIG3D);
    g_pIGFX = GFX::CreateGFX(&g_sinkGFX, g_pIMorvel, g_pIVidra, g_pIG2D, g_pIG3D, g_pIWindow, g_pIUtil,
                             g_bReplayMode);
    Game::CGame::SetGFXSink(g_pIGFX);
    if (pApp->HasArg(u"-minimized") && g_pIWindow)
        g_pIWindow->Minimize();
    pSettings->Release();
    return true;
}
