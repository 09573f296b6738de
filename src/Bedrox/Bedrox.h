#pragma once
// Start-up, shutdown and clocks of the platform library.
//
//   Bedrox::InitBedrox(params);   // first call into the library: creates Bedrox::g_pApp
//   uint32_t ms = Bedrox::GetTime();   // milliseconds since the first GetTime of the process
//   Bedrox::DeInitBedrox();        // last call: writes the log when asked, deletes g_pApp
#include "Bedrox/Application.h"
#include "base/CString.h"

#include <cstdint>

namespace Bedrox
{

// The executable's folder with '/' separators and a trailing '/'; "/" when it is unknown.
constexpr int c_cchModulePath = 259;
extern char16_t g_szModulePath[c_cchModulePath + 1];

void InitBedrox(SInitBedroxParams& params);
void DeInitBedrox();

// Milliseconds of the system clock (monotonic), wrapping at 2^32.
uint32_t GetSystemTime();
// Milliseconds since the first call in the process, wrapping at 2^32.
uint32_t GetTime();

void Sleep(uint32_t ms);
void DebugBreak();

// A message box with an OK button, with or without the application object.
void MsgBox(const Base::CString& strText, const Base::CString& strTitle);

// The text of the last system error (errno).
Base::CString GetWin32LastError();

// Whether a debugger is tracing this process.
bool IsDebuggerPresent();

} // namespace Bedrox
