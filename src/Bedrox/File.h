#pragma once
// File streams and the result code of every file operation named ...Try.
//
//   Bedrox::CInFile in;
//   if (in.OpenTry(u"balance.txt", &strError, 0x80000) != Bedrox::FE_OK) ...   // files up to the limit
//   Base::CString strText = in.LoadAsString();     // byte-order marks detected and skipped
//
//   Bedrox::COutFile out;
//   out.OpenTry(u"log.txt", nullptr, 0x8000, false);
//   out.PutAnsiStringChars(strUtf8);
//   if (out.CloseTry() != Bedrox::FE_OK) ...       // every pending byte written, or an error
//
// Names are game paths: '\' may separate folders, and an existing file is found without regard
// to case. Error texts are written only on failure and only when the pointer is not null.
#include "base/CString.h"
#include "base/Stack.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace Bedrox
{

enum FILE_ERROR : int32_t
{
    FE_OK = 0,
    FE_FAILED = 2000,
    FE_FILE_NOT_FOUND = 2001,
    FE_PATH_NOT_FOUND = 2002,
    FE_ACCESS_DENIED = 2003,
    FE_SHARING_VIOLATION = 2004,
    FE_OPEN_FAILED = 2005,
    FE_READ_FAILED = 2006,
    FE_GET_SIZE_FAILED = 2007,
    FE_CLOSE_FAILED = 2008,
    FE_SEEK_FAILED = 2010,
};

// The code for a failed system call on a path: a missing file, a missing folder on the way, no
// access, a file in use; anything else gives feDefault.
FILE_ERROR FileErrorFromErrno(int nErrno, FILE_ERROR feDefault, const char* pszNativePath);

// Reads exactly cb bytes from a descriptor unless it ends or fails first (interrupted reads are
// retried); the count read, or -1 on a read error.
ssize_t ReadFully(int fd, char* pBuffer, size_t cb);

class CInFile : public Base::CInStream
{
public:
    CInFile();
    // Reads bytes already in memory: a copy of the unread bytes, or with bBorrow the buffer's own
    // bytes, which the caller keeps alive (and hands back with HandoffBuffer) while this stream lives.
    CInFile(Base::CInBuffer& buffer, bool bBorrow);
    ~CInFile() override;

    Base::CString GetStreamName() override { return m_strName; }
    bool Refill(int cbAvailable, int cbNeeded) override;
    const char* GetFront() override { return m_pBorrowed ? m_pBorrowed : m_buffer.GetData(); }

    // Opens a file and reads up to cbMaxRead bytes of it; a file that fits is closed at once.
    FILE_ERROR OpenTry(const Base::CString& strName, Base::CString* pErrorText, unsigned int cbMaxRead);
    FILE_ERROR CloseTry();
    bool IsOpen() const { return m_fd >= 0; }
    Base::CString GetFileName() const { return m_strName; }

    // Test for the UTF-16 LE, UTF-16 BE or UTF-8 mark at the read position and skip it when found.
    bool IsUnicode();
    bool IsUnicodeBigEndian();
    bool IsUtf8();

    // The whole text from the read position: narrow (UTF-8 after a conversion from UTF-16) or wide.
    Base::CAnsiString LoadAsAnsiString();
    Base::CString LoadAsString();

    // The buffer's memory (from AllocPrivate) to the caller; nothing may be read afterwards.
    char* HandoffBuffer();
    void HandoffBufferTo(Base::CInBuffer& buffer);
    // Makes the whole file readable from the read position.
    void ExposeEntireFile();

    uint32_t GetFileSize() const { return m_cbFileSize; }

private:
    bool IsMarker(const unsigned char* pbMarker, int cb);
    void CloseHandle(int nTraceLevel);
    // The UTF-16 text of the next cb bytes, in the byte order given.
    bool ReadUtf16(int cb, bool bBigEndian, Base::CString& strOut);

    int m_fd;
    Base::TBlob<char> m_buffer;
    const char* m_pBorrowed; // the borrowed bytes of a memory buffer, never freed here
    uint32_t m_cbFileSize;
    Base::CString m_strName;
};

class COutFile : public Base::COutStream
{
public:
    COutFile();
    // Writes what is pending and closes; a failure is traced, never thrown.
    ~COutFile() override;

    // Writes the pending bytes; throws Base::CError when the file does not take them all.
    void OnFlushStream() override;
    bool MakeRoom(int cbNeeded, int cbFree) override;
    char* GetFront() override { return m_buffer.GetData(); }
    const char* GetFrontConst() const override { return m_buffer.GetData(); }

    // Creates (or truncates) the file, or with bAppend opens it to write behind its end.
    FILE_ERROR OpenTry(Base::CString strName, Base::CString* pErrorText, unsigned int cbBuffer, bool bAppend);
    // Writes every pending byte and closes: FE_FAILED when a write failed, FE_CLOSE_FAILED when the
    // close did; the stream is closed either way.
    FILE_ERROR CloseTry();
    bool IsOpen() const { return m_fd >= 0; }
    // The open file's descriptor (-1 when closed), for what a signal handler may still do with it.
    int GetDescriptor() const { return m_fd; }
    // Writes the pending bytes and asks the system to put them on disk.
    void FlushWin32();
    FILE_ERROR GetLengthOnDisk(unsigned int& cb);
    void PutUnicodeMarker();
    void PutUtf8Marker();
    Base::CString GetFileName() const { return m_strName; }

    // Replaces texts in a UTF-8 (or UTF-16) file and writes the result as UTF-8 to strDest.
    static bool ReplaceTextInUtf8File(const Base::CString& strSource, const Base::CString& strDest,
                                      const Base::TStack<Base::CString>& aStrReplaceTextOld,
                                      const Base::TStack<Base::CString>& aStrReplaceTextNew,
                                      bool bContinueWhenMissing, Base::CString* pErrorText);
    static bool ReplaceTextInUtf8File(const Base::CString& strSource, const Base::CString& strDest,
                                      const Base::CString& strOld, const Base::CString& strNew,
                                      Base::CString* pErrorText);

private:
    // Writes the pending bytes in a loop until all are taken; false (errno kept) when one fails.
    bool WritePending();
    void ResetWriteRange();
    bool CloseHandle();

    int m_fd;
    Base::TBlob<char> m_buffer;
    Base::CString m_strName;
};

} // namespace Bedrox
