#pragma once
// Bedrox::IConsoleWindow: a text console for diagnostics on the controlling terminal.
//
//   IConsoleWindow* pConsole = g_pApp->CreateConsoleWindow(false);   // null without a terminal
//   pConsole->Print(u"ready\n");           // shown while open, always kept in the history
//   pConsole->PushKeyboardFocus(&keys);    // terminal keys arrive as keyboard events
//   ... each turn of the main loop: pConsole->Poll();
//
// While open the terminal is in raw mode; each Open replays the most recent 16,384 bytes of
// output. A hang-up or a terminate signal while open asks the application to shut down
// (IApplication::Shutdown(0)) on the next Poll.
#include "Bedrox/Event.h"
#include "Bedrox/Keyboard.h"
#include "base/Buffer.h"
#include "base/CString.h"

namespace Bedrox
{

class IConsoleWindow : public CKeyboardEventProvider
{
public:
    virtual ~IConsoleWindow() {}
    virtual void SetTitle(const Base::CString& strTitle) = 0;
    virtual Base::CString GetTitle() = 0;
    // Handles at most one pending input record or close request.
    virtual void Poll() = 0;
    virtual void Print(const Base::CString& strText) = 0;
    // Forgets the history.
    virtual void ResetHistory() = 0;
    // The history: what is written there is replayed by the next Open but not shown now.
    virtual Base::COutStream& GetOutStream() = 0;
    virtual bool IsClosed() = 0;
    virtual void Close() = 0;
    // False when there is no terminal to open.
    virtual bool Open() = 0;
};

// The console object of IApplication::CreateConsoleWindow: opened unless bDeferOpen (null when
// that fails).
IConsoleWindow* CreateConsoleWindowObject(bool bDeferOpen);

} // namespace Bedrox
