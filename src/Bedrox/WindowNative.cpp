/*
 * Keeps a list of window records and uses a pointer to one of them as the HWND, with or without an
 * SDL window behind it. Functions that take a handle look it up through FindLive first, so a null,
 * unknown or destroyed handle ends in a quiet no-op or a zero result. Messages go straight to
 * WindowProc within the call; nothing is queued here. Destroying a window marks its record and
 * leaves it in the list.
 */
#include "Bedrox/WindowNative.h"

#include "Bedrox/SdlLibrary.h"
#include "base/Stack.h"

#include <cstdlib>

namespace Bedrox
{

namespace
{

// Every native window made in the run; entries live until the library unloads (see the header).
struct SNativeWindowList : Base::TStack<SNativeWindow*>
{
    ~SNativeWindowList()
    {
        for (int i = 0; i < Count(); ++i)
            delete (*this)[i];
    }
};
SNativeWindowList s_aNativeWindows;

// Compares the pointer with the list before looking through it, so hwnd is dereferenced only once
// it is known to be a record made here. Destroyed records stay listed, so the walk grows with each
// window made.
SNativeWindow* FindLive(HWND hwnd)
{
    for (int i = 0; i < s_aNativeWindows.Count(); ++i)
        if (s_aNativeWindows[i] == hwnd && !hwnd->bDestroyed)
            return hwnd;
    return nullptr;
}

HWND AddNativeWindow(SDL_Window* pSdl)
{
    auto* p = new SNativeWindow{pSdl, pSdl != nullptr ? Sdl().GetWindowID(pSdl) : 0, false};
    s_aNativeWindows.Add(p);
    return p;
}

} // namespace

bool InitNativeWindows()
{
    if (Sdl().WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    // The game decides itself when to quit and handles its own signals.
    Sdl().SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a display there is nothing to probe for.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        Sdl().SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    // No display: run on SDL's dummy driver, as headless runs do.
    Sdl().SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    return Sdl().InitSubSystem(SDL_INIT_VIDEO) == 0;
}

HWND CreateNativeWindow(const Base::CString& strTitle, const SWindowLayout& layout)
{
    if (!InitNativeWindows())
        return nullptr;
    uint32_t nFlags = SDL_WINDOW_HIDDEN;
    // All bits of the WS_CAPTION mask have to be set; a style with only some of them gives a
    // borderless window.
    if ((layout.nStyle & WS_CAPTION) != WS_CAPTION)
        nFlags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* pSdl =
        Sdl().CreateWindow(strTitle.ToUTF8().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                           layout.nClientWidth, layout.nClientHeight, nFlags);
    if (pSdl == nullptr)
        return nullptr;
    return AddNativeWindow(pSdl);
}

HWND CreateHiddenWindow(const Base::CString&)
{
    return AddNativeWindow(nullptr);
}

HWND FindNativeWindow(uint32_t nSdlId)
{
    // Records without an SDL window carry id 0, so a search for 0 would hand back the first live
    // hidden window.
    if (nSdlId == 0)
        return nullptr;
    for (int i = 0; i < s_aNativeWindows.Count(); ++i)
        if (s_aNativeWindows[i]->nSdlId == nSdlId && !s_aNativeWindows[i]->bDestroyed)
            return s_aNativeWindows[i];
    return nullptr;
}

void ShowNativeWindow(HWND hwnd, int nCmdShow)
{
    SNativeWindow* p = FindLive(hwnd);
    if (p == nullptr || p->pSdl == nullptr)
        return;
    switch (nCmdShow)
    {
    case SW_HIDE:
        Sdl().HideWindow(p->pSdl);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        Sdl().MinimizeWindow(p->pSdl);
        break;
    case SW_SHOWMAXIMIZED:
        Sdl().ShowWindow(p->pSdl);
        Sdl().MaximizeWindow(p->pSdl);
        break;
    case SW_RESTORE:
        Sdl().RestoreWindow(p->pSdl);
        break;
    default:
        Sdl().ShowWindow(p->pSdl);
        break;
    }
}

LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (FindLive(hwnd) == nullptr)
        return 0;
    return WindowProc(hwnd, uMsg, wParam, lParam);
}

bool DestroyWindow(HWND hwnd)
{
    SNativeWindow* p = FindLive(hwnd);
    if (p == nullptr)
        return false;
    // WM_DESTROY goes out while the record is still live, so the window procedure can still use
    // the handle, for example with SendMessage. From the next line on FindLive rejects it.
    WindowProc(hwnd, WM_DESTROY, 0, 0);
    p->bDestroyed = true;
    if (p->pSdl != nullptr)
        Sdl().DestroyWindow(p->pSdl);
    p->pSdl = nullptr;
    return true;
}

} // namespace Bedrox
