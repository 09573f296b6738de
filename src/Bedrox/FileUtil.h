#pragma once
// File utilities: existence, delete, rename, copy, folders, listings, a whole-file CRC.
//
//   if (Bedrox::FileExists(u"log.txt")) Bedrox::RenameFileTry(u"log.txt", u"log_old.txt");
//   Base::TStack<Base::CString> aNames;
//   Bedrox::EnumerateFilenamesTry(u"Save\\*.sav", aNames);   // bare names, sorted by name
//
// Names are game paths ('\' or '/'; an existing file is found without regard to case).
#include "Bedrox/File.h"
#include "base/CString.h"
#include "base/Stack.h"

#include <cstdint>

namespace Bedrox
{

struct SFileEntry
{
    Base::CString strName;  // without the folder
    int64_t nLastWriteTime; // whole seconds since 1970-01-01 00:00 UTC
    bool bFolder;
};

// True also for a file that exists but cannot be opened (no access, in use).
bool FileExists(const char16_t* szName);
FILE_ERROR DeleteFileTry(const char16_t* szName);
// Deletes every file the pattern matches, in the folder the pattern names.
FILE_ERROR DeleteFilesTry(const Base::CString& strPattern);
// Fails when szTo exists: nothing is replaced.
FILE_ERROR RenameFileTry(const char16_t* szFrom, const char16_t* szTo);
// Moves szFrom to szTo in one step, replacing what szTo held: a reader sees the old file or the new.
FILE_ERROR ReplaceFileTry(const char16_t* szFrom, const char16_t* szTo);
// With bFailIfExists an existing destination is kept and FE_FAILED returned.
FILE_ERROR CopyFileTry(const char16_t* szFrom, const char16_t* szTo, bool bFailIfExists);
// One level; an existing folder is a failure.
FILE_ERROR MakeDirectoryTry(const char16_t* szFolder);
bool SetCurrentFolder(const char16_t* szFolder);
// The current folder with a trailing '/'; blank on failure.
Base::CString GetCurrentFolder();
// Appends the names matching the pattern (wildcards * and ?, without regard to case), the entries
// . and .. included; FE_FAILED when nothing matches.
FILE_ERROR EnumerateFilenamesTry(Base::CString strPattern, Base::TStack<Base::CString>& aNames);
// As above with times and folder flags; a missing folder or no match is an empty listing.
FILE_ERROR GetFileEntriesInFolder(const Base::CString& strPattern, Base::TStack<SFileEntry>& aEntries);
// Newest first; bReverse (asserted against) oldest first. Equal times keep name order.
void SortFilesEntriesByDateTimeModified(Base::TStack<SFileEntry>& aEntries, bool bReverse);
// The CRC-32 of the file's bytes (0 for an empty file).
FILE_ERROR FileCrc(unsigned int& crc, const Base::CString& strName, Base::CString* pErrorText);

} // namespace Bedrox
