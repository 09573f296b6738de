#include "Bedrox/SdlLibrary.h"

#include "outside/Base/Trace.h"

#include <atomic>
#include <dlfcn.h>

namespace Bedrox
{

namespace
{

std::atomic<bool> s_bLoaded{false};

// Stand-ins while the library is missing: nothing starts, so nothing else is called.
Uint32 NoWasInit(Uint32)
{
    return 0;
}
SDL_bool NoSetHint(const char*, const char*)
{
    return SDL_FALSE;
}
int NoInitSubSystem(Uint32)
{
    return -1;
}
int NoShowMessageBox(const SDL_MessageBoxData*, int*)
{
    return -1;
}

SSdlFunctions LoadSdl()
{
    SSdlFunctions fns{};
    void* hLibrary = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    bool bOk = hLibrary != nullptr;
#define BEDROX_SDL_BIND(name)                                                                                \
    bOk = bOk && (fns.name = reinterpret_cast<decltype(fns.name)>(dlsym(hLibrary, "SDL_" #name))) != nullptr;
    BEDROX_SDL_FUNCTIONS(BEDROX_SDL_BIND)
#undef BEDROX_SDL_BIND
    if (bOk)
    {
        s_bLoaded = true;
        return fns;
    }
    const char* pszWhy = dlerror();
    BASE_TRACE(1, 1, u"SDL could not be loaded: %S\n", pszWhy ? pszWhy : "a function is missing");
    SSdlFunctions none{};
    none.WasInit = &NoWasInit;
    none.SetHint = &NoSetHint;
    none.InitSubSystem = &NoInitSubSystem;
    none.ShowMessageBox = &NoShowMessageBox;
    return none;
}

} // namespace

const SSdlFunctions& Sdl()
{
    static const SSdlFunctions s_fns = LoadSdl();
    return s_fns;
}

bool IsSdlVideoStarted()
{
    return s_bLoaded && Sdl().WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace Bedrox
