#pragma once
// The native side of the windows: SDL windows (or hidden windows of our own) behind each HWND.
// Handles stay valid for the whole run, also after their window was destroyed, so a stale
// handle is recognised rather than reused.
#include "Bedrox/Window.h"

#include <cstdint>

struct SDL_Window;

namespace Bedrox
{

struct SNativeWindow
{
    SDL_Window* pSdl; // null for a hidden window, and once destroyed
    uint32_t nSdlId;  // SDL's window id, 0 when there is none
    bool bDestroyed;
};

// Starts SDL's video (the dummy driver when no display can be opened); false when it cannot.
bool InitNativeWindows();
// A hidden SDL window of the layout's client size, titled in UTF-8; null on failure.
HWND CreateNativeWindow(const Base::CString& strTitle, const SWindowLayout& layout);
void ShowNativeWindow(HWND hwnd, int nCmdShow);
// The live native window SDL knows by this id, or null.
HWND FindNativeWindow(uint32_t nSdlId);

} // namespace Bedrox
