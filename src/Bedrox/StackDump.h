#pragma once
// Call stacks and crash dumps.
//
//   char16_t sz[2000];
//   Bedrox::CaptureCallStack(sz, 2000, false, 0, false);   // one "  file(line): function" a frame
//
//   Bedrox::WriteMiniDumpFile(u"Grunk", &info);           // writes Grunk.dmp in the current folder
//
// Frame 0 of a capture is the caller of CaptureCallStack; nSkipFrames passes over that many more.
// In addresses-only mode the buffer receives the frames' return addresses back to back, 8 bytes
// each, ended by a zero address: FormatCallStackAddresses turns such a list into text later.
// File and line come from the programs' debug information (through addr2line); a frame without
// it gives "???" and the function's or the module's name.
//
// The dump is a text file of our own: the signal and its code, the fault address, the registers,
// the call stack from the fault, and the loaded modules. It is written with system calls only, so
// that it can be written from a fault handler, on its alternate stack.
#include "Bedrox/Application.h"

namespace Bedrox
{

// Receives a stack walk's output; false when the text or bytes could not be taken.
class IQuibbetExceptionReportOutput
{
public:
    virtual bool WriteText(const char16_t* pszText) = 0;
    virtual bool WriteBytes(const void* pData, int cb) = 0;

protected:
    virtual ~IQuibbetExceptionReportOutput() = default;
};

// Base's call-stack hooks. The buffer always ends terminated; "?" when nothing could be written.
void CaptureCallStack(char16_t* pBuffer, int cchBuffer, bool bLong, int nSkipFrames, bool bAddressesOnly);
// cAddresses measures the list in wide characters, as the buffer CaptureCallStack filled.
void FormatCallStackAddresses(const void* pAddresses, int cAddresses, char16_t* pBuffer, int cchBuffer);

// Writes the dump named szFileName (".dmp" is added unless the name holds ".dmp" or ".DMP");
// pInfo null records the stack at this point. False, with a notice, when the file cannot be made.
bool WriteMiniDumpFile(const char16_t* szFileName, const SExceptionInfo* pInfo);
// The dump's name as WriteMiniDumpFile makes it from szFileName.
Base::CString GetMiniDumpFileName(const Base::CString& strFileName);

// The system's text for the calling thread's last error (errno); valid until the next call.
const char16_t* GetLastErrorText();

} // namespace Bedrox
