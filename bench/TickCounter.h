// Counts the game ticks the program plays while it lives, by wrapping the tick's last service:
// whole games run to game over, so their length in ticks shows only once they end.
#pragma once

#include "Game/TickHooks.h"

#include <utility>

class CTickCounter
{
public:
    CTickCounter()
    {
        s_cTicks = 0;
        auto& last = Game::TickHooks::g_aEndOfTick[Game::TickHooks::c_cEndOfTickServices - 1];
        s_pfnLast = std::exchange(last.pfn, &LastServiceOfTick);
    }
    ~CTickCounter() { Game::TickHooks::g_aEndOfTick[Game::TickHooks::c_cEndOfTickServices - 1].pfn = s_pfnLast; }
    CTickCounter(const CTickCounter&) = delete;
    CTickCounter& operator=(const CTickCounter&) = delete;

    // The ticks played since this counter was made.
    static long Count() { return s_cTicks; }

private:
    static void LastServiceOfTick()
    {
        if (s_pfnLast)
            s_pfnLast();
        ++s_cTicks;
    }

    static inline long s_cTicks = 0;
    static inline Game::TickHooks::PFN_TICK_SERVICE s_pfnLast = nullptr;
};
