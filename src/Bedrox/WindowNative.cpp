#include "Bedrox/WindowNative.h"

#include "base/Stack.h"

#include <SDL.h>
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

SNativeWindow* FindLive(HWND hwnd)
{
    for (int i = 0; i < s_aNativeWindows.Count(); ++i)
        if (s_aNativeWindows[i] == hwnd && !hwnd->bDestroyed)
            return hwnd;
    return nullptr;
}

HWND AddNativeWindow(SDL_Window* pSdl)
{
    auto* p = new SNativeWindow{pSdl, pSdl != nullptr ? SDL_GetWindowID(pSdl) : 0, false};
    s_aNativeWindows.Add(p);
    return p;
}

} // namespace

bool InitNativeWindows()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    // The game decides itself when to quit and handles its own signals.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a display there is nothing to probe for.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    // No display: run on SDL's dummy driver, as headless runs do.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

HWND CreateNativeWindow(const Base::CString& strTitle, const SWindowLayout& layout)
{
    if (!InitNativeWindows())
        return nullptr;
    uint32_t nFlags = SDL_WINDOW_HIDDEN;
    if ((layout.nStyle & WS_CAPTION) != WS_CAPTION)
        nFlags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* pSdl =
        SDL_CreateWindow(strTitle.ToUTF8().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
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
        SDL_HideWindow(p->pSdl);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SDL_MinimizeWindow(p->pSdl);
        break;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(p->pSdl);
        SDL_MaximizeWindow(p->pSdl);
        break;
    case SW_RESTORE:
        SDL_RestoreWindow(p->pSdl);
        break;
    default:
        SDL_ShowWindow(p->pSdl);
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
    WindowProc(hwnd, WM_DESTROY, 0, 0);
    p->bDestroyed = true;
    if (p->pSdl != nullptr)
        SDL_DestroyWindow(p->pSdl);
    p->pSdl = nullptr;
    return true;
}

} // namespace Bedrox
