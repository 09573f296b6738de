// Finding, opening and checksumming the balance file, and moving the binary balance copy in and
// out of a replay stream.
//
// The binary copy is every value the loader read, in read order: part tags (byte 134), the file
// CRC (4 bytes little-endian), ints as compact unsigned integers (-1 the byte 255), floats as 4
// bytes, strings as their characters and a zero byte, an absent optional int as -1 and an absent
// optional float as -12345.0, and the build plans as a count and settings-block records.
#pragma once

#include "base/CString.h"

#include <cstdint>

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Bedrox
{
class CInFile;
}

namespace Game
{

constexpr uint8_t c_nBalancePartTag = 134;
constexpr float c_fAbsentOptionalFloat = -12345.0f;
constexpr int c_cbBalanceFileRead = 0x80000;

// "balance.txt", with bFullPath in the user data folder.
Base::CString GetBalanceFileNameDefault(bool bFullPath);
// The file to open: the working folder's without bSearch or in development mode; otherwise the
// user data folder's, then the program folder's, then the plain name.
Base::CString GetBalanceFileNameActual(bool bSearch);
// Opens the balance file; on failure with bShowError shows "File Error" and ends the process.
bool OpenBalanceFile(Bedrox::CInFile& file, Base::CString* pstrSourceName, bool bShowError);
// The CRC of the balance text in use: cached after a load, else computed from the file (-1 when
// it cannot be opened).
uint32_t GetBalanceFileCrc();
// Writes the length-prefixed binary copy (loading the balance first when nothing was recorded).
void SaveGameBalanceData(Base::COutStream& stream);
// Whether the balance is loaded for the game under way (and so its binary copy complete).
bool IsGameBalanceLoaded();
// Takes a length-prefixed binary copy from a replay; the next balance load parses it.
void LoadGameBalanceData(Base::CInStream& stream);
// Whether a length-prefixed binary copy loads whole: outside a game, it is parsed into the (not
// yet loaded) balance and let go again, so a game is never made from a copy refused half-way.
bool IsGameBalanceDataWhole(Base::CInStream& stream);

// Shows a message box and ends the process with exit code -1, through the application object.
[[noreturn]] void ExitWithBalanceError(const Base::CString& strText, const Base::CString& strCaption);
// When set, called in place of the box and the exit by a tool that reads many balance texts in
// one process (the fuzz target); it leaves by an exception, and the process ends if it returns.
extern void (*g_pfnBalanceErrorExit)(const Base::CString& strText, const Base::CString& strCaption);
// The caption of every balance settings error.
Base::CString GetBalanceSettingsErrorCaption();

// The module's cache of the balance-file CRC; 0xFFFFFFFF while unknown.
extern uint32_t g_nBalanceFileCrc;

} // namespace Game
