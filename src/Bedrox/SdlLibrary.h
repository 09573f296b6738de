// SDL2, loaded on its first use: a run that opens no window and shows no message box never maps
// SDL and the fifty libraries it pulls in (audio, X11, Wayland, D-Bus), which would cost every
// start of the program the loader's binding of their thousands of symbols.
#pragma once

#include <SDL.h>

namespace Bedrox
{

// The SDL functions the window layer calls, each of SDL's own type.
#define BEDROX_SDL_FUNCTIONS(X)                                                                              \
    X(WasInit)                                                                                               \
    X(SetHint)                                                                                               \
    X(InitSubSystem)                                                                                         \
    X(CreateWindow)                                                                                          \
    X(DestroyWindow)                                                                                         \
    X(GetWindowID)                                                                                           \
    X(ShowWindow)                                                                                            \
    X(HideWindow)                                                                                            \
    X(MinimizeWindow)                                                                                        \
    X(MaximizeWindow)                                                                                        \
    X(RestoreWindow)                                                                                         \
    X(RaiseWindow)                                                                                           \
    X(GetWindowSize)                                                                                         \
    X(GetWindowBordersSize)                                                                                  \
    X(GetWindowFlags)                                                                                        \
    X(GetDisplayBounds)                                                                                      \
    X(GetCurrentVideoDriver)                                                                                 \
    X(GetModState)                                                                                           \
    X(PollEvent)                                                                                             \
    X(HasClipboardText)                                                                                      \
    X(GetClipboardText)                                                                                      \
    X(free)                                                                                                  \
    X(ShowMessageBox)

struct SSdlFunctions
{
#define BEDROX_SDL_MEMBER(name) decltype(&::SDL_##name) name;
    BEDROX_SDL_FUNCTIONS(BEDROX_SDL_MEMBER)
#undef BEDROX_SDL_MEMBER
};

// Loads the library on the first call and keeps it for the process. Where it cannot be loaded,
// nothing is initialised and subsystems, windows and message boxes fail to start, so callers take
// their own failure paths; the functions that need a started subsystem are never reached.
const SSdlFunctions& Sdl();

// Whether SDL's video runs, asked without loading the library: false while it was never loaded.
bool IsSdlVideoStarted();

} // namespace Bedrox
