/*
 * Buffered reading and writing of files over plain descriptors, with failures turned into
 * FILE_ERROR codes and optional texts. On the reading side, opening loads a first block, and
 * Refill later shifts the unread bytes forward and fetches more, as long as the descriptor is
 * still open. The text loaders sit on top of that and choose a decoding by the byte-order mark. On
 * the writing side, bytes collect in a buffer that WritePending empties whenever room is needed,
 * on a flush and on closing. Both classes steer their base stream through the pointers m_pRead,
 * m_pWrite and m_pEnd, which must be set anew whenever the buffer is resized or emptied.
 */
#include "Bedrox/File.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/NativePath.h"
#include "outside/Base/BedroxSink.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Bedrox
{

namespace
{

// CInFile compares these marks with the bytes at the read position, and COutFile writes two of
// them. The lengths 2 and 3 are repeated as plain numbers at the calls and must match the arrays.
const unsigned char c_abUtf16LE[] = {0xFF, 0xFE};
const unsigned char c_abUtf16BE[] = {0xFE, 0xFF};
const unsigned char c_abUtf8[] = {0xEF, 0xBB, 0xBF};

// An error text: the formatted message about the file followed by the system's text for nErrno.
Base::CString ErrorText(const char16_t* pszFormat, const Base::CString& strName, int nErrno)
{
    return Base::CString(1023, pszFormat, strName.c_str()) + IApplication::GetSystemErrorMessage(uint32_t(nErrno));
}

void SetErrorText(Base::CString* pErrorText, const char16_t* pszFormat, const Base::CString& strName, int nErrno)
{
    if (pErrorText)
        *pErrorText = ErrorText(pszFormat, strName, nErrno);
}

bool FolderExists(const std::string& strFolder)
{
    struct stat st;
    return stat(strFolder.empty() ? "." : strFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// The end of the file is no error here: the count is then merely short and errno stays untouched.
// Callers that want to tell the two apart set errno to 0 first and compare the count with what
// they asked for.
ssize_t ReadFully(int fd, char* pBuffer, size_t cb)
{
    size_t cbDone = 0;
    while (cbDone < cb)
    {
        ssize_t n = read(fd, pBuffer + cbDone, cb - cbDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        cbDone += size_t(n);
    }
    return ssize_t(cbDone);
}

// Takes the error number as an argument because the stat() made for ENOENT may itself change
// errno; callers save errno before they close or format anything.
FILE_ERROR FileErrorFromErrno(int nErrno, FILE_ERROR feDefault, const char* pszNativePath)
{
    switch (nErrno)
    {
    case ENOENT:
    {
        // A missing folder on the way is "path not found", as the game's callers know it.
        std::string strPath = pszNativePath ? pszNativePath : "";
        size_t iSlash = strPath.rfind('/');
        // For "data/maps/a.txt" the last slash is at 9, so "data/maps" is tested; if it is
        // missing, the answer is FE_PATH_NOT_FOUND. "a.txt" and "/a.txt" have no folder to test
        // and give FE_FILE_NOT_FOUND.
        if (iSlash != std::string::npos && iSlash > 0 && !FolderExists(strPath.substr(0, iSlash)))
            return FE_PATH_NOT_FOUND;
        return FE_FILE_NOT_FOUND;
    }
    // A part of the path that should be a folder is a file, so the path itself is at fault.
    case ENOTDIR:
        return FE_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return FE_ACCESS_DENIED;
    case ETXTBSY:
    case EBUSY:
        return FE_SHARING_VIOLATION;
    default:
        return feDefault;
    }
}

// ---------------------------------------------------------------------------------------------
// CInFile

CInFile::CInFile() : m_fd(-1), m_buffer(0), m_pBorrowed(nullptr), m_cbFileSize(0), m_cbLeftInFile(0)
{
}

// A stream over memory has no descriptor, so Refill refuses at once and the range set here is all
// it can deliver. The file size is the count of unread bytes, which lets the Load methods treat
// them as a whole file.
CInFile::CInFile(Base::CInBuffer& buffer, bool bBorrow)
    : m_fd(-1), m_buffer(0), m_pBorrowed(nullptr), m_cbFileSize(uint32_t(buffer.GetBytesLeft())),
      m_cbLeftInFile(0)
{
    int cb = buffer.GetBytesLeft();
    if (bBorrow)
    {
        m_pBorrowed = buffer.Peek();
        SetReadRange(m_pBorrowed, m_pBorrowed + cb);
    }
    else
    {
        m_buffer.SetSize(cb);
        if (cb > 0)
            std::memcpy(m_buffer.GetData(), buffer.Peek(), size_t(cb));
        SetReadRange(m_buffer.GetData(), m_buffer.GetData() + cb);
    }
}

CInFile::~CInFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

void CInFile::CloseHandle(int nTraceLevel)
{
    if (m_fd < 0)
        return;
    if (close(m_fd) != 0)
        BASE_TRACE(1, nTraceLevel, u"CloseHandle() failed for %d\n", m_fd);
    // Forgotten even when close() failed: the number may already belong to another file, and a
    // second close would hit that one.
    m_fd = -1;
}

// Bytes already in the buffer stay readable afterwards, since the read range is left alone; only
// Refill has nothing more to fetch from.
FILE_ERROR CInFile::CloseTry()
{
    if (m_fd >= 0)
    {
        if (close(m_fd) != 0)
            BASE_TRACE(1, 1, u"CloseHandle() failed for %d\n", m_fd);
        else
            m_strName.Empty();
        m_fd = -1;
    }
    return FE_OK;
}

// With cbMaxRead 0x80000 (524288), a file of 300000 bytes is read whole and closed. Of one with
// 600000 bytes the first 524288 are read, 75712 remain counted in m_cbLeftInFile, and the
// descriptor stays open for Refill.
FILE_ERROR CInFile::OpenTry(const Base::CString& strName, Base::CString* pErrorText, unsigned int cbMaxRead)
{
    CloseHandle(2);
    m_pBorrowed = nullptr;
    m_strName = strName;
    // The old range is dropped before anything can fail, so a failed open leaves nothing to read
    // rather than the previous file's bytes.
    SetReadRange(nullptr, nullptr);

    std::string strPath = ResolveNativePath(std::u16string_view(strName.c_str()));
    int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    {
        close(fd); // a folder is no file to read, as the system there refuses to open it
        fd = -1;
        errno = EACCES;
    }
    if (fd < 0)
    {
        int nErrno = errno;
        SetErrorText(pErrorText, u"Open failed: %s, ", strName, nErrno);
        return FileErrorFromErrno(nErrno, FE_OPEN_FAILED, strPath.c_str());
    }
    // Sizes are 32-bit: a file of 2 GiB or more is refused rather than half read.
    if (fstat(fd, &st) != 0 || st.st_size < 0 || st.st_size > INT32_MAX)
    {
        int nErrno = errno;
        close(fd);
        SetErrorText(pErrorText, u"GetFileSize() failed: %s,", strName, nErrno);
        return FE_GET_SIZE_FAILED;
    }
    m_cbFileSize = uint32_t(st.st_size);
    bool bWhole = m_cbFileSize <= cbMaxRead;
    // Fits an int in both cases: either it is the file size, checked above, or it is a limit
    // smaller than that size.
    uint32_t cbRead = bWhole ? m_cbFileSize : cbMaxRead;
    m_buffer.SetSize(int(cbRead));
    // A file that shrank since fstat() gives a short count without an error number. With errno at
    // 0 that ends as FE_READ_FAILED; an old ENOENT left there would pick a wrong code.
    errno = 0;
    if (ReadFully(fd, m_buffer.GetData(), cbRead) != ssize_t(cbRead))
    {
        int nErrno = errno;
        close(fd);
        SetErrorText(pErrorText, u"ReadFile() failed: %s, ", strName, nErrno);
        return FileErrorFromErrno(nErrno, FE_READ_FAILED, strPath.c_str());
    }
    if (bWhole)
    {
        if (close(fd) != 0)
        {
            SetErrorText(pErrorText, u"CloseHandle() failed: %s, ", strName, errno);
            return FE_CLOSE_FAILED;
        }
        fd = -1;
    }
    // This is -1 for a file read whole, so IsOpen() answers false after a successful open of a
    // small file.
    m_fd = fd;
    m_cbLeftInFile = m_cbFileSize - cbRead;
    SetReadRange(m_buffer.GetData(), m_buffer.GetData() + cbRead);
    ClearError();
    return FE_OK;
}

// Makes cbNeeded bytes readable in one piece. With 3 bytes unread and 10 needed, the 3 move to the
// front of the buffer, 7 are read behind them and the range becomes 10 bytes. Bytes already
// consumed are overwritten, so pointers into the buffer from before the call no longer hold.
bool CInFile::Refill(int cbAvailable, int cbNeeded)
{
    if (m_fd < 0)
        return false;
    int64_t cbUnread = m_pEnd - m_pRead;
    int64_t cbMore = int64_t(cbNeeded) - cbAvailable;
    if (cbMore <= 0)
        return true;
    // A count read from the file itself may claim more than the file still holds: that fails
    // before anything is allocated for it.
    if (cbMore > int64_t(m_cbLeftInFile))
    {
        BASE_TRACE(1, 1, u"Failed read file; Error: %s", u"the file ends before the bytes asked for");
        return false;
    }
    // The two areas may overlap, hence memmove. It runs before the buffer grows, so SetSize has to
    // keep the bytes at the front.
    if (cbUnread > 0 && m_pRead != m_buffer.GetData())
        std::memmove(m_buffer.GetData(), m_pRead, size_t(cbUnread));
    // Both terms lie within the 32-bit file size, and the file is below 2 GiB.
    int cbWanted = int(cbUnread + cbMore);
    if (cbWanted > m_buffer.Size())
        m_buffer.SetSize(cbWanted);
    errno = 0;
    ssize_t n = ReadFully(m_fd, m_buffer.GetData() + cbUnread, size_t(cbMore));
    if (n > 0)
        m_cbLeftInFile -= uint32_t(n);
    // Whatever did arrive becomes readable even when the read fell short, and m_cbLeftInFile was
    // lowered by the same amount, so both still agree with the descriptor's position.
    SetReadRange(m_buffer.GetData(), m_buffer.GetData() + cbUnread + (n > 0 ? n : 0));
    if (n != cbMore)
    {
        BASE_TRACE(1, 1, u"Failed read file; Error: %s", GetWin32LastError().c_str());
        return false;
    }
    ClearError();
    return true;
}

// The read position moves only on a match, so the marks can be tested one after another. A file
// shorter than the mark simply does not have it.
bool CInFile::IsMarker(const unsigned char* pbMarker, int cb)
{
    if (GetBytesLeft() < cb && !Refill(GetBytesLeft(), cb))
        return false;
    if (std::memcmp(m_pRead, pbMarker, size_t(cb)) != 0)
        return false;
    Skip(cb);
    return true;
}

bool CInFile::IsUnicode()
{
    return IsMarker(c_abUtf16LE, 2);
}

bool CInFile::IsUnicodeBigEndian()
{
    return IsMarker(c_abUtf16BE, 2);
}

bool CInFile::IsUtf8()
{
    return IsMarker(c_abUtf8, 3);
}

// The units are put together from single bytes, so neither the machine's byte order nor the
// alignment of m_pRead matters: 41 00 in little endian and 00 41 in big endian both give 0x0041.
// An odd cb drops its last byte: 5 bytes give 2 units, yet all 5 are consumed. A negative cb, from
// a count reduced by a mark, is refused.
bool CInFile::ReadUtf16(int cb, bool bBigEndian, Base::CString& strOut)
{
    if (cb < 0 || !EnsureData(cb) || HasError())
        return false;
    int cch = cb / 2;
    strOut = Base::CString();
    if (cch > 0)
    {
        Base::CString str(cch, 0, nullptr);
        char16_t* p = str.GetWritable();
        const unsigned char* pb = reinterpret_cast<const unsigned char*>(m_pRead);
        for (int i = 0; i < cch; ++i)
            p[i] = bBigEndian ? char16_t(pb[2 * i] << 8 | pb[2 * i + 1]) : char16_t(pb[2 * i] | pb[2 * i + 1] << 8);
        str.SetLength(cch);
        strOut = str;
    }
    m_pRead += cb;
    return true;
}

// Counts from the size of the whole file, so it must be called before anything has been consumed.
// A 10-byte file with a UTF-16 mark yields 4 units from the 8 bytes behind it. An empty file, one
// holding only a mark and a failed read all give an empty string.
Base::CAnsiString CInFile::LoadAsAnsiString()
{
    // Needed when the open read fewer than 2 bytes. The result may be ignored: a one-byte file
    // fails here and goes on as text without a mark.
    if (GetBytesLeft() < 2)
        Refill(GetBytesLeft(), 2);
    int cbRest = int(m_cbFileSize);
    bool bLE = GetBytesLeft() >= 2 && std::memcmp(m_pRead, c_abUtf16LE, 2) == 0;
    bool bBE = GetBytesLeft() >= 2 && std::memcmp(m_pRead, c_abUtf16BE, 2) == 0;
    if (bLE || bBE)
    {
        // UTF-16 of either byte order becomes UTF-8.
        Skip(2);
        Base::CString strWide;
        if (!ReadUtf16(cbRest - 2, bBE, strWide))
            return Base::CAnsiString();
        return Base::g_psinkBedrox->ToUtf8(strWide);
    }
    // IsUtf8 has already skipped the mark, so the count must shrink with it, or EnsureData would
    // ask for 3 bytes more than there are.
    if (IsUtf8())
        cbRest -= 3;
    if (cbRest <= 0 || !EnsureData(cbRest) || HasError())
        return Base::CAnsiString();
    return GetAnsiString(cbRest);
}

// Follows the same steps and the same precondition as LoadAsAnsiString; here UTF-16 is returned as
// it was read and the narrow text is the one converted.
Base::CString CInFile::LoadAsString()
{
    if (GetBytesLeft() < 2)
        Refill(GetBytesLeft(), 2);
    int cbRest = int(m_cbFileSize);
    bool bLE = GetBytesLeft() >= 2 && std::memcmp(m_pRead, c_abUtf16LE, 2) == 0;
    bool bBE = GetBytesLeft() >= 2 && std::memcmp(m_pRead, c_abUtf16BE, 2) == 0;
    if (bLE || bBE)
    {
        Skip(2);
        Base::CString strWide;
        if (!ReadUtf16(cbRest - 2, bBE, strWide))
            return Base::CString();
        return strWide;
    }
    if (IsUtf8())
        cbRest -= 3;
    if (cbRest <= 0 || !EnsureData(cbRest) || HasError())
        return Base::CString();
    Base::CString str;
    str.SetFromAnsiString(GetAnsiString(cbRest), true);
    return str;
}

// The length is not passed on, so the caller must know it already. For a borrowed stream the
// result is the lender's pointer, which the receiver must not free as its own.
char* CInFile::HandoffBuffer()
{
    if (m_pBorrowed)
    {
        // The bytes were never ours: the lender keeps them.
        char* p = const_cast<char*>(m_pBorrowed);
        m_pBorrowed = nullptr;
        return p;
    }
    int cb;
    return m_buffer.Detach(&cb);
}

void CInFile::HandoffBufferTo(Base::CInBuffer& buffer)
{
    if (m_pBorrowed)
    {
        // Counted from the first borrowed byte, not from m_pRead, so bytes this stream has
        // consumed are handed back as well.
        buffer.SetData(m_pBorrowed, int(m_pEnd - m_pBorrowed));
        m_pBorrowed = nullptr;
        return;
    }
    buffer.TakeOver(m_buffer, m_buffer.Size());
}

// Call it before anything is consumed, because it asks for the size of the whole file. The result
// of Refill is not passed on; GetBytesLeft() shows whether all bytes arrived.
void CInFile::ExposeEntireFile()
{
    int cb = int(m_cbFileSize);
    BASE_ASSERT(cb >= 0);
    if (GetBytesLeft() < cb)
        Refill(GetBytesLeft(), cb);
}

// ---------------------------------------------------------------------------------------------
// COutFile

COutFile::COutFile() : m_fd(-1), m_buffer(0)
{
    // WritePending takes a cleared flag to mean that nothing is to be written, and MakeRoom
    // asserts that it is set.
    m_bWritten = 1;
}

COutFile::~COutFile()
{
    if (m_fd < 0)
        return;
    // WritePending rather than OnFlushStream, because an exception leaving a destructor would end
    // the program. Call CloseTry beforehand to learn whether the last bytes were taken.
    if (!WritePending())
        BASE_TRACE(1, 1, u"Failed write file: %s; Error: %s\n", m_strName.c_str(), GetWin32LastError().c_str());
    close(m_fd);
}

// Declares the whole buffer free, which discards anything pending; call it only once those bytes
// are written or there are none.
void COutFile::ResetWriteRange()
{
    m_pWrite = m_buffer.GetData();
    m_pEnd = m_pWrite + m_buffer.Size();
    m_bWritten = 1;
    m_bError = 0;
}

// Everything between the front of the buffer and m_pWrite is pending. If 100 bytes are pending,
// write() takes 60 and the next call fails, the other 40 move to the front and m_pWrite stands
// behind them, so a later attempt sends just those 40.
bool COutFile::WritePending()
{
    if (m_fd < 0 || !m_bWritten)
        return true; // a closed stream holds nothing: MakeRoom gives it no room
    const char* p = m_buffer.GetData();
    size_t cb = size_t(m_pWrite - p);
    while (cb > 0)
    {
        ssize_t n = write(m_fd, p, cb);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write of 0 bytes sets no error number, but callers report the last error, so one
            // is supplied.
            if (n == 0)
                errno = ENOSPC;
            // Keep what was not written in front, so nothing is silently lost.
            if (p != m_buffer.GetData())
                std::memmove(m_buffer.GetData(), p, cb);
            m_pWrite = m_buffer.GetData() + cb;
            m_bError = 1;
            return false;
        }
        p += n;
        cb -= size_t(n);
    }
    ResetWriteRange();
    return true;
}

void COutFile::OnFlushStream()
{
    if (!WritePending())
    {
        Base::CString strError = GetWin32LastError();
        BASE_THROW(1, Base::CError(Base::CString(1023, u"Failed write file: %s; Error: %s", m_strName.c_str(),
                                                 strError.c_str())));
    }
}

// Room is made by emptying the buffer, so the count of free bytes is of no interest. With a buffer
// of 32768 bytes, a request for 40000 first writes what is pending and then grows the buffer. A
// failed write leaves as the exception of OnFlushStream.
bool COutFile::MakeRoom(int cbNeeded, int)
{
    if (m_fd < 0)
        return false; // nothing to write to: the stream takes no bytes
    BASE_ASSERT_TEXT(m_bWritten, "b");
    OnFlushStream();
    if (cbNeeded > m_buffer.Size())
    {
        m_buffer.SetSize(cbNeeded);
        // SetSize may have moved the memory, so the write pointers must be taken again.
        ResetWriteRange();
    }
    return true;
}

// Needs an open descriptor, which both callers check. Pending bytes must be written before, as
// they have nowhere to go afterwards.
bool COutFile::CloseHandle()
{
    bool bOk = close(m_fd) == 0;
    if (!bOk)
        BASE_TRACE(1, 1, u"CloseHandle() failed for %d\n", m_fd);
    m_fd = -1;
    return bOk;
}

FILE_ERROR COutFile::OpenTry(Base::CString strName, Base::CString* pErrorText, unsigned int cbBuffer, bool bAppend)
{
    // The previous file is finished before the name and the buffer change; otherwise its pending
    // bytes would be lost and a failure traced under the new name. Such a failure does not stop
    // the new open.
    if (m_fd >= 0)
    {
        if (!WritePending())
            BASE_TRACE(1, 1, u"Failed write file: %s; Error: %s\n", m_strName.c_str(), GetWin32LastError().c_str());
        CloseHandle();
    }
    m_strName = strName;
    m_buffer.SetSize(int(cbBuffer > INT32_MAX ? INT32_MAX : cbBuffer));
    // No room until the open succeeds: after a failed one, writes end up in MakeRoom, which
    // refuses them without a descriptor.
    m_pWrite = m_pEnd = nullptr;

    std::string strPath = ResolveNativePath(std::u16string_view(strName.c_str()));
    int nFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (bAppend ? 0 : O_TRUNC);
    int fd = open(strPath.c_str(), nFlags, 0666);
    if (fd < 0)
    {
        int nErrno = errno;
        if (pErrorText)
            *pErrorText = Base::CString(u"Open failed: ") + IApplication::GetSystemErrorMessage(uint32_t(nErrno));
        return FileErrorFromErrno(nErrno, FE_OPEN_FAILED, strPath.c_str());
    }
    m_fd = fd;
    // Appending rests on this single seek. O_APPEND is not set, so later writes follow the
    // descriptor's own position.
    if (bAppend && lseek(fd, 0, SEEK_END) < 0)
    {
        if (pErrorText)
            *pErrorText = Base::CString(u"SetFilePointer() failed: ") + GetWin32LastError();
        return FE_SEEK_FAILED;
    }
    ResetWriteRange();
    return FE_OK;
}

// Closing a stream that is not open counts as success. Otherwise the descriptor is closed even
// after a failed write, and the write failure takes precedence in the result because it means
// missing data.
FILE_ERROR COutFile::CloseTry()
{
    if (m_fd < 0)
        return FE_OK;
    bool bWritten = WritePending();
    if (!bWritten)
        BASE_TRACE(1, 1, u"Failed write file: %s; Error: %s\n", m_strName.c_str(), GetWin32LastError().c_str());
    bool bClosed = CloseHandle();
    // An empty range sends any later write to MakeRoom, which turns it down.
    m_pWrite = m_pEnd = m_buffer.GetData();
    if (!bWritten)
        return FE_FAILED;
    return bClosed ? FE_OK : FE_CLOSE_FAILED;
}

void COutFile::FlushWin32()
{
    // Must come before fsync(), which covers only bytes the system already has, not those in this
    // buffer. It throws when they cannot be written.
    OnFlushStream();
    if (m_fd >= 0)
        fsync(m_fd);
}

// Bytes still pending in the buffer are not counted; flush first for the full length. 0xFFFFFFFF
// marks failure, so the largest size reported is 4294967294.
FILE_ERROR COutFile::GetLengthOnDisk(unsigned int& cb)
{
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || st.st_size > off_t(UINT32_MAX - 1))
    {
        cb = 0xFFFFFFFFu;
        return FE_GET_SIZE_FAILED;
    }
    cb = unsigned(st.st_size);
    return FE_OK;
}

void COutFile::PutUnicodeMarker()
{
    if (EnsureSpace(2))
        PutBytes(c_abUtf16LE, 2);
}

void COutFile::PutUtf8Marker()
{
    // Room is asked for one byte at a time, so the mark may be split by a flush when the buffer is
    // nearly full.
    for (unsigned char b : c_abUtf8)
        if (EnsureSpace(1))
            PutBytes(&b, 1);
}

} // namespace Bedrox
