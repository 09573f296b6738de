// The three hooks the time line calls in every tick, and the per-tick services they run in a
// fixed order. Every client runs the same services in the same order, or the checksums diverge,
// so a new service takes a fixed place in one of the tables below.
#pragma once

namespace Game
{

// Before any triggerable of the tick fires.
void RunPreTickHook();
// After each pass that empties the tick's slot.
void RunPostTriggerHook();
// Once the slot stays empty.
void RunEndOfTickHook();

namespace TickHooks
{

using PFN_TICK_SERVICE = void (*)();

struct STickService
{
    const char* pszName;
    PFN_TICK_SERVICE pfn; // null while the owning service does not run
};

constexpr int c_cPreTickServices = 10;
constexpr int c_cPostTriggerServices = 3;
constexpr int c_cEndOfTickServices = 3;

// The services in their order; the names say which is which.
extern STickService g_aPreTick[c_cPreTickServices];
extern STickService g_aPostTrigger[c_cPostTriggerServices];
extern STickService g_aEndOfTick[c_cEndOfTickServices];

// Set up the team vision at game start: bPlace false takes away what map making plotted and
// leaves those tiles explored, bPlace true plots every viewer afresh.
void InitTeamVisibility(bool bPlace);

} // namespace TickHooks

} // namespace Game
