/*
 * Carries out file operations on game paths through POSIX calls. A name is first turned into a
 * native path by Resolve(), and the functions that take a wildcard pattern share ListMatches(),
 * which splits off the folder and returns sorted matches. Renaming, replacing and the last step of
 * a copy all go through MovePath(), so the choice between keeping and overwriting a destination is
 * made in one place. The CRC and the text replacement read through CInFile instead, and the
 * replacement opens its destination only after the new text is complete in memory. No state is
 * kept between calls apart from the process's current folder.
 */
#include "Bedrox/FileUtil.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/NativePath.h"
#include "outside/Base/Assert.h"
#include "outside/Base/BedroxSink.h"
#include "outside/Base/Crc.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Bedrox
{

namespace
{

// A null name is treated as an empty one, so callers may pass their argument on unchecked.
std::string Resolve(const char16_t* psz)
{
    return ResolveNativePath(std::u16string_view(psz ? psz : u""));
}

// One directory entry as ListMatches() found it; the name stays in native bytes so that it can be
// appended to the folder for further system calls.
struct SFolderItem
{
    std::string strName;
    // Zero when stat() failed on the entry.
    int64_t nLastWriteTime;
    bool bFolder;
};

// The entries of the folder a pattern names that match its last part, in name order so that
// every machine lists them alike. False when the folder cannot be read.
bool ListMatches(const Base::CString& strPattern, std::string& strFolder, std::vector<SFolderItem>& aItems)
{
    std::string strNative = ToNativePath(std::u16string_view(strPattern.c_str()));
    size_t iSlash = strNative.rfind('/');
    std::string strMask = iSlash == std::string::npos ? strNative : strNative.substr(iSlash + 1);
    strFolder = iSlash == std::string::npos ? std::string() : strNative.substr(0, iSlash + 1);
    // Only the folder is resolved, because the mask is not the name of a real file. The folder has
    // to end in '/', since entry names are appended to it directly here and in DeleteFilesTry().
    if (!strFolder.empty())
        strFolder = ResolveNativePath(strFolder);
    if (strMask == "*.*")
        strMask = "*"; // names without a dot match too
    DIR* pDir = opendir(strFolder.empty() ? "." : strFolder.c_str());
    if (!pDir)
        return false;
    while (dirent* pEntry = readdir(pDir))
    {
        // FNM_NOESCAPE makes a backslash in the mask an ordinary character. FNM_PERIOD is not
        // passed, so "*" also matches names that begin with a dot.
        if (fnmatch(strMask.c_str(), pEntry->d_name, FNM_NOESCAPE | FNM_CASEFOLD) != 0)
            continue;
        struct stat st;
        std::string strPath = strFolder + pEntry->d_name;
        // stat() follows symbolic links, so a link to a folder counts as a folder. An entry that
        // cannot be examined, such as a dangling link, is still listed, with time 0 and no folder
        // flag.
        bool bStat = stat(strPath.c_str(), &st) == 0;
        aItems.push_back({pEntry->d_name, bStat ? int64_t(st.st_mtime) : 0, bStat && S_ISDIR(st.st_mode)});
    }
    closedir(pDir);
    // readdir() promises no order. The comparison is by bytes, so "B.sav" comes before "a.sav".
    std::sort(aItems.begin(), aItems.end(),
              [](const SFolderItem& a, const SFolderItem& b) { return a.strName < b.strName; });
    return true;
}

Base::CString WideName(const std::string& strNative)
{
    return Base::CString(FromNativePath(strNative).c_str());
}

// Copies the bytes of fdFrom into fdTo; false (errno kept) on a failed read or write.
bool CopyBytes(int fdFrom, int fdTo)
{
    char ab[65536];
    for (;;)
    {
        ssize_t n = read(fdFrom, ab, sizeof(ab));
        // A signal that interrupts the call before any data moved is no error; the same read is
        // made again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // write() may take fewer bytes than offered. If 65536 are offered and 40000 taken, the
        // next round offers the remaining 25536 from offset 40000.
        for (ssize_t iDone = 0; iDone < n;)
        {
            ssize_t m = write(fdTo, ab + iDone, size_t(n - iDone));
            if (m < 0 && errno == EINTR)
                continue;
            // No progress counts as a failure too, otherwise the loop could spin forever.
            if (m <= 0)
                return false;
            iDone += m;
        }
    }
}

// Moves strFrom to strTo; with bNoReplace an existing strTo is kept and the move fails (EEXIST).
bool MovePath(const std::string& strFrom, const std::string& strTo, bool bNoReplace)
{
    // rename() swaps the name in one step, so an existing destination is never seen half replaced.
    if (!bNoReplace)
        return rename(strFrom.c_str(), strTo.c_str()) == 0;
    if (renameat2(AT_FDCWD, strFrom.c_str(), AT_FDCWD, strTo.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes mean that the kernel or the file system does not support the flag. Other
    // errors, EEXIST among them, are real answers and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace move: a hard link fails on an existing name.
    if (link(strFrom.c_str(), strTo.c_str()) != 0)
        return false;
    // Both names exist for a moment. The move counts as done once the link is made, so the result
    // of removing the old name does not change the answer.
    unlink(strFrom.c_str());
    return true;
}

} // namespace

// Tests by opening the name for reading, so a folder that can be opened counts as existing too.
// When the open fails, the errno value decides between "absent" and "present but not accessible".
bool FileExists(const char16_t* szName)
{
    std::string strPath = Resolve(szName);
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
    int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0)
    {
        if (close(fd) != 0)
            BASE_TRACE(1, 2, u"FileExists() failed to close handle for: %s; Error: %s\n", szName,
                       GetWin32LastError().c_str());
        return true;
    }
    // Saved at once, since later calls may overwrite errno; the default case puts it back before
    // the error text is built.
    int nErrno = errno;
    switch (nErrno)
    {
    case ENOENT:
    case ENOTDIR:
    {
        // A name given in double quotes is tried again without them.
        Base::CString strName(szName);
        // The recursion goes one level deep at most: after the replacement no quote is left, so
        // the second call cannot enter this branch again.
        if (strName.IndexOf(u'"') >= 0 && strName.SearchAndReplace(u"\"", u"") > 0)
            return FileExists(strName.c_str());
        return false;
    }
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EBUSY:
        return true; // there, but protected or in use
    default:
        errno = nErrno;
        BASE_TRACE(1, 2, u"FileExists() failed: Failed open file: %s; Error: %s\n", szName,
                   GetWin32LastError().c_str());
        return false;
    }
}

FILE_ERROR DeleteFileTry(const char16_t* szName)
{
    return unlink(Resolve(szName).c_str()) == 0 ? FE_OK : FE_FAILED;
}

// Deletes in name order and stops at the first failure, so entries earlier in the order are
// already gone when FE_FAILED comes back. A pattern without a match is a failure as well.
FILE_ERROR DeleteFilesTry(const Base::CString& strPattern)
{
    std::string strFolder;
    std::vector<SFolderItem> aItems;
    if (!ListMatches(strPattern, strFolder, aItems) || aItems.empty())
        return FE_FAILED;
    for (const SFolderItem& item : aItems)
        if (unlink((strFolder + item.strName).c_str()) != 0)
            return FE_FAILED;
    return FE_OK;
}

FILE_ERROR RenameFileTry(const char16_t* szFrom, const char16_t* szTo)
{
    return MovePath(Resolve(szFrom), Resolve(szTo), true) ? FE_OK : FE_FAILED;
}

FILE_ERROR ReplaceFileTry(const char16_t* szFrom, const char16_t* szTo)
{
    return MovePath(Resolve(szFrom), Resolve(szTo), false) ? FE_OK : FE_FAILED;
}

// Copies in three stages: open the source and read its mode, fill a temporary file, then move that
// file to the destination name. Each failure path closes the descriptors it holds, and once the
// temporary file exists a failure also removes it.
FILE_ERROR CopyFileTry(const char16_t* szFrom, const char16_t* szTo, bool bFailIfExists)
{
    std::string strFrom = Resolve(szFrom);
    std::string strTo = Resolve(szTo);
    int fdFrom = open(strFrom.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fdFrom < 0 || fstat(fdFrom, &st) != 0)
    {
        int nErrno = errno;
        if (fdFrom >= 0)
            close(fdFrom);
        return FileErrorFromErrno(nErrno, FE_FAILED, strFrom.c_str());
    }
    // An early exit that spares a useless copy. It does not settle the matter, because the
    // destination may appear during the copy; MovePath() below gets the same flag and checks again
    // in the move itself.
    if (bFailIfExists && access(strTo.c_str(), F_OK) == 0)
    {
        close(fdFrom);
        return FE_FAILED;
    }
    // Written beside the destination and moved over it, so a failed copy leaves the old file whole.
    std::string strTemp = strTo + ".copy-XXXXXX";
    // mkostemp() writes the chosen letters over the X's in place, so strTemp holds the real name
    // afterwards. Being in the destination's folder keeps the final rename within one directory.
    int fdTo = mkostemp(strTemp.data(), O_CLOEXEC);
    if (fdTo < 0)
    {
        int nErrno = errno;
        close(fdFrom);
        return FileErrorFromErrno(nErrno, FE_FAILED, strTo.c_str());
    }
    // mkostemp() creates the file with access for its owner only, so the source's permission bits
    // are applied explicitly.
    bool bOk = CopyBytes(fdFrom, fdTo) && fchmod(fdTo, st.st_mode & 07777) == 0;
    int nErrno = errno;
    // Some file systems report a failed write only at close, so the result of close() counts. The
    // call stands first in the expression so that the descriptor is closed even after a failed
    // copy.
    bOk = close(fdTo) == 0 && bOk;
    close(fdFrom);
    if (bOk && !MovePath(strTemp, strTo, bFailIfExists))
    {
        bOk = false;
        nErrno = errno == EEXIST ? 0 : errno;
    }
    if (!bOk)
    {
        unlink(strTemp.c_str());
        return FileErrorFromErrno(nErrno, FE_FAILED, strTo.c_str());
    }
    return FE_OK;
}

FILE_ERROR MakeDirectoryTry(const char16_t* szFolder)
{
    // The process's umask is taken off the 0777, so the folder usually ends up with fewer rights.
    return mkdir(Resolve(szFolder).c_str(), 0777) == 0 ? FE_OK : FE_FAILED;
}

// The current folder belongs to the whole process: relative native paths used afterwards, on other
// threads too, start from the new one.
bool SetCurrentFolder(const char16_t* szFolder)
{
    return chdir(Resolve(szFolder).c_str()) == 0;
}

Base::CString GetCurrentFolder()
{
    char szPath[PATH_MAX];
    if (!getcwd(szPath, sizeof(szPath)))
        return Base::CString();
    Base::CString str = WideName(szPath);
    // The root folder already ends in '/', so nothing is added there.
    if (str.GetLast() != u'/' && str.GetLast() != u'\\')
        str += u"/";
    return str;
}

FILE_ERROR EnumerateFilenamesTry(Base::CString strPattern, Base::TStack<Base::CString>& aNames)
{
    std::string strFolder;
    std::vector<SFolderItem> aItems;
    if (!ListMatches(strPattern, strFolder, aItems) || aItems.empty())
        return FE_FAILED;
    for (const SFolderItem& item : aItems)
        aNames.Add(WideName(item.strName));
    return FE_OK;
}

FILE_ERROR GetFileEntriesInFolder(const Base::CString& strPattern, Base::TStack<SFileEntry>& aEntries)
{
    std::string strFolder;
    std::vector<SFolderItem> aItems;
    if (!ListMatches(strPattern, strFolder, aItems))
        return FE_OK; // a missing folder is an empty listing
    for (const SFolderItem& item : aItems)
        aEntries.Add(SFileEntry{WideName(item.strName), item.nLastWriteTime, item.bFolder});
    return FE_OK;
}

// The time comparison is strict, so entries with equal times count as equivalent, and the stable
// sort leaves them in the order they came in.
void SortFilesEntriesByDateTimeModified(Base::TStack<SFileEntry>& aEntries, bool bReverse)
{
    BASE_ASSERT(!bReverse);
    SFileEntry* p = aEntries.GetData();
    if (aEntries.Count() < 2)
        return;
    std::stable_sort(p, p + aEntries.Count(), [bReverse](const SFileEntry& a, const SFileEntry& b)
                     { return bReverse ? a.nLastWriteTime < b.nLastWriteTime : a.nLastWriteTime > b.nLastWriteTime; });
}

// The caller's crc is 0xFFFFFFFF until the whole file has been read, so a failed open or read
// never leaves a partial checksum in it.
FILE_ERROR FileCrc(unsigned int& crc, const Base::CString& strName, Base::CString* pErrorText)
{
    CInFile in;
    FILE_ERROR fe = in.OpenTry(strName, pErrorText, 0x80000);
    crc = 0xFFFFFFFFu;
    if (fe != FE_OK)
        return fe;
    uint32_t nCrc = 0;
    for (int cbLeft = int(in.GetFileSize()); cbLeft > 0;)
    {
        // The file is taken in pieces of at most 1024 bytes: 2500 bytes are read as 1024, 1024 and
        // 452. EnsureData() has to succeed before Peek() is used, and Skip() moves on only after
        // the piece is counted.
        int cb = cbLeft < 1024 ? cbLeft : 1024;
        if (!in.EnsureData(cb))
        {
            if (pErrorText)
                *pErrorText = Base::CString(1023, u"File Read Failed: %s", strName.c_str());
            return FE_READ_FAILED;
        }
        nCrc = Base::MemoryCRC_Continue(nCrc, in.Peek(), cb);
        in.Skip(cb);
        cbLeft -= cb;
    }
    crc = nCrc;
    return FE_OK;
}

// ---------------------------------------------------------------------------------------------
// Text replacement

bool COutFile::ReplaceTextInUtf8File(const Base::CString& strSource, const Base::CString& strDest,
                                     const Base::TStack<Base::CString>& aStrReplaceTextOld,
                                     const Base::TStack<Base::CString>& aStrReplaceTextNew,
                                     bool bContinueWhenMissing, Base::CString* pErrorText)
{
    BASE_ASSERT(aStrReplaceTextOld.Count() == aStrReplaceTextNew.Count());
    CInFile in;
    if (in.OpenTry(strSource, pErrorText, 0x80000) != FE_OK)
        return false;
    // The marker is looked for before LoadAsAnsiString() takes the content. The length tests come
    // first so that memcmp() never reads past a very short file. A UTF-16 marker counts as well,
    // but the output then begins with the UTF-8 one.
    const char* pFront = in.Peek();
    bool bHadMarker = in.GetBytesLeft() >= 2 && (std::memcmp(pFront, "\xFF\xFE", 2) == 0 ||
                                                 std::memcmp(pFront, "\xFE\xFF", 2) == 0 ||
                                                 (in.GetBytesLeft() >= 3 && std::memcmp(pFront, "\xEF\xBB\xBF", 3) == 0));
    Base::CString strText;
    strText.SetFromAnsiString(in.LoadAsAnsiString(), true);
    // An empty source ends here too, as there is nothing in which to replace.
    if (strText.IsEmpty())
    {
        if (pErrorText)
            *pErrorText = Base::CString(1023, u"Failed to read data from %s: %s", strSource.c_str(),
                                        GetWin32LastError().c_str());
        return false;
    }
    bool bReplacedAny = false;
    // Where the assertion is compiled out, lists of unequal length are used only as far as both
    // reach.
    int cPairs = std::min(aStrReplaceTextOld.Count(), aStrReplaceTextNew.Count());
    for (int i = 0; i < cPairs; ++i)
    {
        const Base::CString& strOld = aStrReplaceTextOld[i];
        // The pairs work on the same text one after another, so a later pair also sees what an
        // earlier one inserted: "a" to "b" followed by "b" to "c" turns an "a" into "c".
        if (strText.SearchAndReplace(strOld.c_str(), aStrReplaceTextNew[i].c_str()) > 0)
        {
            bReplacedAny = true;
            continue;
        }
        // Set even when the loop goes on, so with bContinueWhenMissing the error text can be
        // filled although the function returns true.
        if (pErrorText)
            *pErrorText = Base::CString(1023, u"Could not find %s in %s",
                                        strOld.Length() >= 80 ? u"the text to replace" : strOld.c_str(), strSource.c_str());
        if (!bContinueWhenMissing)
            return false;
    }
    // Without a single replacement the destination is not opened at all, and whatever it held
    // stays.
    if (!bReplacedAny)
        return false;

    COutFile out;
    if (out.OpenTry(strDest, pErrorText, 0x8000, false) != FE_OK)
        return false;
    bool bWritten = true;
    try
    {
        if (bHadMarker)
            out.PutUtf8Marker();
        out.PutAnsiStringChars(Base::g_psinkBedrox->ToUtf8(strText));
    }
    catch (const Base::CError&)
    {
        bWritten = false; // reported below, like any other failed write
    }
    // The tests run from left to right, so CloseTry() is reached only when the writes went well,
    // and its result is the last condition for success.
    if (!bWritten || out.HasError() || out.CloseTry() != FE_OK)
    {
        if (pErrorText)
            *pErrorText = Base::CString(1023, u"failed to write to %s: %s", strDest.c_str(), GetWin32LastError().c_str());
        return false;
    }
    return true;
}

// The one-pair form; text that is not found makes it return false.
bool COutFile::ReplaceTextInUtf8File(const Base::CString& strSource, const Base::CString& strDest,
                                     const Base::CString& strOld, const Base::CString& strNew, Base::CString* pErrorText)
{
    Base::TStack<Base::CString> aOld, aNew;
    aOld.Add(strOld);
    aNew.Add(strNew);
    return ReplaceTextInUtf8File(strSource, strDest, aOld, aNew, false, pErrorText);
}

} // namespace Bedrox
