// Zip archives: whole files deflated into an archive, entries listed and extracted, on minizip.
#include "Bedrox/Zip.h"

#include "Bedrox/File.h"
#include "Bedrox/NativePath.h"
#include "outside/Base/Error.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include <unzip.h>
#include <zip.h>

namespace Bedrox
{

namespace
{

// AddFile and ExtractFile copy through stack buffers of these sizes, so the memory they need does
// not grow with the file.
constexpr int c_cbAddPiece = 4096;
constexpr int c_cbExtractPiece = 8192;
constexpr unsigned long c_nUtf8NamesFlag = 0x800; // general purpose bit 11: the name is UTF-8

// The view is built from a plain pointer, so the text ends at the first zero character.
std::string ToUtf8(const Base::CString& str)
{
    return Utf16ToUtf8String(std::u16string_view(str.c_str()));
}

bool IsAscii(const std::string& str)
{
    // The loop variable must be unsigned: where char is signed, bytes from 0x80 up would be
    // negative and pass the test. An empty name counts as ASCII.
    for (unsigned char ch : str)
        if (ch >= 0x80)
            return false;
    return true;
}

// A modification time as DOS date (high word) and time (low word); DOS time counts two-second
// units, so odd seconds round down.
unsigned long DosDateTime(time_t tModified)
{
    // tm_year counts from 1900, so 80 is 1980. Earlier years would make the subtraction below
    // negative, which the unsigned date field cannot hold.
    struct tm local = {};
    if (localtime_r(&tModified, &local) == nullptr || local.tm_year < 80)
        return (1u << 5 | 1u) << 16; // the earliest DOS date, 1980-01-01
    // Year since 1980 from bit 9, month from bit 5, day in the low five bits; tm_mon starts at 0,
    // hence the + 1. 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
    unsigned long nDate =
        unsigned(local.tm_year - 80) << 9 | unsigned(local.tm_mon + 1) << 5 | unsigned(local.tm_mday);
    // Hours from bit 11, minutes from bit 5, half seconds below. 13:45:31 gives 13 << 11 | 45 << 5
    // | 15 = 0x6DAF.
    unsigned long nTime =
        unsigned(local.tm_hour) << 11 | unsigned(local.tm_min) << 5 | unsigned(local.tm_sec / 2);
    return nDate << 16 | nTime;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writer

CZipArchiveWriter::~CZipArchiveWriter()
{
    // The result is lost here, so a caller who must know whether the archive was completed calls
    // Close itself.
    Close();
}

bool CZipArchiveWriter::Open(const Base::CString& strName, bool bAppend)
{
    Close();
    std::string strPath = bAppend ? ResolveNativePath(std::u16string_view(strName.c_str()))
                                  : ToNativePath(std::u16string_view(strName.c_str()));
    // CREATEAFTER starts a new archive behind the existing bytes; it does not add entries to an
    // archive already there. minizip opens an existing file for it and fails if there is none.
    m_hZip = zipOpen(strPath.c_str(), bAppend ? APPEND_STATUS_CREATEAFTER : APPEND_STATUS_CREATE);
    return m_hZip != nullptr;
}

bool CZipArchiveWriter::AddFile(const Base::CString& strPath)
{
    if (!m_hZip)
        return false;
    std::string strNative = ResolveNativePath(std::u16string_view(strPath.c_str()));
    int fd = open(strNative.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st = {};
    zip_fileinfo info = {};
    // The type and time are taken from the open descriptor, so they belong to the very file that
    // is read. The S_ISREG test is needed because a directory can also be opened read-only.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return false;
    }
    // minizip takes dosDate when it is not 0 and tmz_date otherwise. DosDateTime never gives 0, so
    // the zeroed tmz_date is not used.
    info.dosDate = DosDateTime(st.st_mtime);

    std::string strEntry = ToUtf8(strPath.GetFileNamePart());
    // ASCII bytes mean the same in UTF-8, so the flag is set only when a name has other
    // characters.
    unsigned long nFlags = IsAscii(strEntry) ? 0 : c_nUtf8NamesFlag;
    // The negative window size selects raw deflate without the zlib header, which is the form zip
    // entries hold.
    if (zipOpenNewFileInZip4(m_hZip, strEntry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                             Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                             0, nFlags) != ZIP_OK)
    {
        close(fd);
        return false;
    }

    bool bOk = true;
    char abPiece[c_cbAddPiece];
    for (;;)
    {
        ssize_t cb = ReadFully(fd, abPiece, sizeof(abPiece));
        if (cb < 0)
        {
            bOk = false;
            break;
        }
        if (cb == 0)
            break;
        if (zipWriteInFileInZip(m_hZip, abPiece, unsigned(cb)) != ZIP_OK)
        {
            bOk = false;
            break;
        }
    }
    // The entry is closed after a failed read or write too, as minizip has one entry open at a
    // time. What was already written stays in the archive, so false does not mean that the archive
    // is unchanged.
    if (zipCloseFileInZip(m_hZip) != ZIP_OK)
        bOk = false;
    if (close(fd) != 0)
        bOk = false;
    return bOk;
}

bool CZipArchiveWriter::Close()
{
    if (!m_hZip)
        return true;
    // zipClose frees the handle even when it fails, so the member is cleared either way and the
    // handle is never closed twice.
    bool bOk = zipClose(m_hZip, nullptr) == ZIP_OK;
    m_hZip = nullptr;
    return bOk;
}

// ---------------------------------------------------------------------------------------------
// Reader

CZipArchiveReader::~CZipArchiveReader()
{
    Close();
}

bool CZipArchiveReader::Open(const Base::CString& strName)
{
    Close();
    std::string strPath = ResolveNativePath(std::u16string_view(strName.c_str()));
    m_hUnzip = unzOpen64(strPath.c_str());
    return m_hUnzip != nullptr;
}

void CZipArchiveReader::Close()
{
    if (!m_hUnzip)
        return;
    unzClose(m_hUnzip);
    m_hUnzip = nullptr;
}

bool CZipArchiveReader::GetFileList(Base::TStack<Base::CString>& aNames)
{
    if (!m_hUnzip || unzGoToFirstFile(m_hUnzip) != UNZ_OK)
        return false;
    for (;;)
    {
        // The name's length first, so that no name is cut or left without its terminator.
        unz_file_info64 info = {};
        if (unzGetCurrentFileInfo64(m_hUnzip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        // One byte more than the name, zeroed: minizip writes a terminator only when the buffer is
        // longer than the name.
        std::vector<char> aName(size_t(info.size_filename) + 1, 0);
        if (unzGetCurrentFileInfo64(m_hUnzip, nullptr, aName.data(), uLong(aName.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            return false;
        Base::CString strName;
        strName.SetFromAnsi(aName.data(), true);
        aNames.Add(strName);
        int nResult = unzGoToNextFile(m_hUnzip);
        if (nResult == UNZ_END_OF_LIST_OF_FILE)
            return true;
        // Only the end-of-list result counts as a complete list. On failure the names added so far
        // stay in aNames.
        if (nResult != UNZ_OK)
            return false;
    }
}

bool CZipArchiveReader::OpenEntry(const Base::CString& strEntryName, bool bCaseSensitive,
                                  unsigned long long* pcbDeclared)
{
    if (!m_hUnzip)
        return false;
    // minizip: 1 compares exactly, 2 ignores case.
    std::string strName = ToUtf8(strEntryName);
    // The whole stored name is compared, folders included, and the first match in directory order
    // becomes the current entry. minizip folds only the letters A to Z when it ignores case.
    if (unzLocateFile(m_hUnzip, strName.c_str(), bCaseSensitive ? 1 : 2) != UNZ_OK)
        return false;
    unz_file_info64 info = {};
    if (unzGetCurrentFileInfo64(m_hUnzip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    *pcbDeclared = info.uncompressed_size;
    // After success the caller owes an unzCloseCurrentFile on every path; both extract methods
    // rely on this.
    return unzOpenCurrentFile(m_hUnzip) == UNZ_OK;
}

bool CZipArchiveReader::ExtractFile(const Base::CString& strDestPath, const Base::CString& strEntryName,
                                    bool bCaseSensitive)
{
    unsigned long long cbDeclared = 0;
    if (!OpenEntry(strEntryName, bCaseSensitive, &cbDeclared))
        return false;
    // The entry goes to a file beside the destination, which it replaces only once it has
    // passed its CRC check.
    std::string strDest = ResolveNativePath(std::u16string_view(strDestPath.c_str()));
    // Being in the same folder keeps the rename within one file system, where it replaces the
    // destination in one step.
    std::string strTemp = strDest + ".unzip~";
    bool bOk = false;
    {
        COutFile out;
        if (out.OpenTry(Base::CString(FromNativePath(strTemp).c_str()), nullptr, 0x8000, false) != FE_OK)
        {
            unzCloseCurrentFile(m_hUnzip);
            return false;
        }
        try
        {
            char abPiece[c_cbExtractPiece];
            int cb = 0;
            while ((cb = unzReadCurrentFile(m_hUnzip, abPiece, sizeof(abPiece))) > 0)
                out.PutBytes(abPiece, cb);
            // A read gives a positive count, 0 at the end or a negative error, so only 0 is a good
            // way out of the loop.
            bOk = cb == 0;
        }
        catch (const Base::CError&)
        {
            // A failed write must not leave the function here: the entry still has to be closed
            // and the temporary file removed.
            bOk = false;
        }
        if (out.CloseTry() != FE_OK)
            bOk = false;
    }
    // minizip reports a CRC mismatch from this call, once all the data has been read, so it has to
    // come before the rename.
    if (unzCloseCurrentFile(m_hUnzip) != UNZ_OK)
        bOk = false;
    if (bOk && std::rename(strTemp.c_str(), strDest.c_str()) == 0)
        return true;
    // Also reached when the rename itself fails.
    unlink(strTemp.c_str());
    return false;
}

bool CZipArchiveReader::ExtractToMemory(Base::CInBuffer& buffer, const Base::CString& strEntryName,
                                        bool bCaseSensitive)
{
    unsigned long long cbDeclared = 0;
    if (!OpenEntry(strEntryName, bCaseSensitive, &cbDeclared))
        return false;
    // Compared at full width, before the casts to int below could cut a large size short. The
    // limit, 268435456, itself fits an int.
    if (cbDeclared > (unsigned long long)c_cbMaxExtractToMemory)
    {
        unzCloseCurrentFile(m_hUnzip);
        return false;
    }
    // minizip reads no more than the declared size, so the blob is never overrun.
    Base::TBlob<char> blob{int(cbDeclared)};
    int cbTotal = 0;
    int cb = 0;
    // A read may return less than was asked for, so each one goes on at cbTotal. For an empty
    // entry the loop does not run and cb stays 0.
    while (cbTotal < int(cbDeclared) && (cb = unzReadCurrentFile(m_hUnzip, blob.GetData() + cbTotal,
                                                                 unsigned(int(cbDeclared) - cbTotal))) > 0)
        cbTotal += cb;
    bool bOk = cb >= 0;
    if (bOk && cbTotal == int(cbDeclared))
    {
        // The entry must end where it says it does.
        char chExtra = 0;
        bOk = unzReadCurrentFile(m_hUnzip, &chExtra, 1) == 0;
    }
    if (unzCloseCurrentFile(m_hUnzip) != UNZ_OK)
        bOk = false;
    if (!bOk)
        return false;
    // The buffer is touched only here, after the close has checked the CRC, so a failed call
    // leaves the caller's buffer as it was.
    buffer.TakeOver(blob, cbTotal);
    return true;
}

} // namespace Bedrox
