#pragma once
// The window side of the message loop (the application object calls these through its hooks).
#include "Bedrox/Keyboard.h"
#include "base/CString.h"

namespace Bedrox
{

// Hands every pending SDL event to the window procedure as the matching window messages; never blocks.
void PumpWindowMessages();

// A box with OK (and Cancel); true when OK was pressed. With no display the caption and text go to
// standard error and the answer is the default: OK for a plain box, Cancel for OK and Cancel, so
// that a run without a screen never waits and never takes a retry for granted.
bool ShowMessageBox(const Base::CString& strText, const Base::CString& strCaption, bool bOkCancel);

// The game's key code of an SDL scancode, 0 for keys the game does not know.
KEY ScancodeToKey(int nScancode);

} // namespace Bedrox
