#pragma once
// Bedrox::CEvent: a signalled flag threads wait on, with manual or automatic reset.
//
//   HANDLE h = new CEvent(true /*manual reset*/);
//   h->Set();  h->Wait(100 /*ms, INFINITE waits for ever*/);  h->Reset();
//
// WaitForAnyEvent waits on several events at once (the message loop's wait handles).
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Bedrox
{

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

class CEvent
{
public:
    CEvent(bool bManualReset, bool bInitiallySet = false);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // True when the event was set within msTimeout; an auto-reset event is then cleared again.
    bool Wait(uint32_t msTimeout);

private:
    friend int WaitForAnyEvent(CEvent* const* apEvents, int cEvents, uint32_t msTimeout);

    bool TakeSignalLocked();

    const bool m_bManualReset;
    bool m_bSet;
};

// The handle type of the wait lists: an event, or INVALID_HANDLE_VALUE for none.
using HANDLE = CEvent*;
inline constexpr HANDLE INVALID_HANDLE_VALUE = nullptr;

// Index of the first event that was set (and taken), or -1 when msTimeout passed first.
int WaitForAnyEvent(CEvent* const* apEvents, int cEvents, uint32_t msTimeout);

} // namespace Bedrox
