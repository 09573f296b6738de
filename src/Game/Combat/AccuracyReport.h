// The accuracy report of the switch "-makeaccreport": written once at game start, only in a game
// with at most one person playing (it makes neutral units mid-game on this machine alone).
//
//   WriteAccuracyReport(u"report.txt");   // then the message and the end of the program
#pragma once

#include "base/CString.h"

namespace Game
{

// Shows the message with its caption and ends the program; tests install their own.
using PFN_SHOW_AND_EXIT = void (*)(const Base::CString& strText, const Base::CString& strCaption);
extern PFN_SHOW_AND_EXIT g_pfnAccuracyReportExit;

// Writes the table to the file (CRLF lines of narrow text), then calls g_pfnAccuracyReportExit
// with "report.txt was created" / "Notice", or the error text / "Error".
void WriteAccuracyReport(const Base::CString& strFile);

} // namespace Game
