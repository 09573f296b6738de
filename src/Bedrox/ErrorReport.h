#pragma once
// The error report: after a crash or a failed assertion the application object packs a crash dump
// and the attached files into "ErrorReport.zip" in its data folder and offers to open the
// submission page, https://<host>/bugs/Submit.aspx?i=<report identifier>.
//
// The identifier is a random number with the application's name and a character sum, put through
// Base's keyed text encoding and percent-encoded; it names no local path. The host and the
// encoding's key text are settings: the switches -errorreporthost and -errorreportkey.
#include "base/CString.h"

namespace Bedrox
{

constexpr const char16_t* c_szDefaultErrorReportHost = u"www.quellmoorgames.com";
constexpr const char* c_szDefaultErrorReportKey = "73";
// Written in place of the report page when the program runs as a service.
constexpr const char16_t* c_szErrorReportAddressFile = u"Send Error Report.txt";

// 128 random bits as hex: the report is known on the submission page by this alone.
Base::CString MakeRandomReportNumber();

// Every byte but the unreserved ones of a URL as %XX.
Base::CString PercentEncode(const Base::CAnsiString& strText);

} // namespace Bedrox
