/*
 * Checks the buffered file streams, and the error codes and path lookup beneath them, mostly
 * against real files in a scratch folder. An input stream fills its buffer on opening, up to the
 * limit the caller passes: a file that fits is closed at once, while a longer one stays open and
 * is read further on demand. An output stream gathers bytes and writes them when its buffer is
 * full, on closing or in its destructor. Opening and closing report failures as codes, a read
 * request sets an error flag, and a Put that has to write can throw.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/File.h"
#include "Bedrox/NativePath.h"

#include <cerrno>
#include <climits>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

using Bedrox::CInFile;
using Bedrox::COutFile;

TEST(File, SmallFileIsReadWholeAndClosed)
{
    CScratchFolder folder;
    WriteBytes("a.bin", "hello");
    WriteBytes("empty.bin", "");
    CInFile in;
    ASSERT_EQ(in.OpenTry(u"a.bin", nullptr, 0x80000), Bedrox::FE_OK);
    // Five bytes fit the limit of 0x80000, so the file is already closed and the data is served
    // from the buffer.
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(in.GetBytesLeft(), 5);
    EXPECT_EQ(in.GetFileSize(), 5u);

    // The same object reads an empty file next.
    ASSERT_EQ(in.OpenTry(u"empty.bin", nullptr, 0x80000), Bedrox::FE_OK);
    EXPECT_FALSE(in.IsOpen());
    // The five unread bytes of a.bin must not turn up here: opening discards what the object held
    // before.
    EXPECT_TRUE(in.LoadAsAnsiString().IsEmpty());
}

TEST(File, LargeFileIsBufferedUpToTheLimitAndRefilled)
{
    CScratchFolder folder;
    // One byte more than 0x80000 (524288), the smallest file that does not fit the buffer. The
    // last byte differs so that it can be recognised after the refill.
    std::string strBytes(524289, 'x');
    strBytes.back() = 'z';
    WriteBytes("big.bin", strBytes);
    CInFile in;
    ASSERT_EQ(in.OpenTry(u"big.bin", nullptr, 0x80000), Bedrox::FE_OK);
    EXPECT_TRUE(in.IsOpen());
    EXPECT_EQ(in.GetBytesLeft(), 524288);
    // Grows the buffer to the whole file, so that Peek can be indexed up to the last byte, 524288.
    in.ExposeEntireFile();
    ASSERT_EQ(in.GetBytesLeft(), 524289);
    EXPECT_EQ(in.Peek()[524288], 'z');
    ASSERT_TRUE(in.Skip(524289));
    EXPECT_FALSE(in.EnsureData(1)); // past the end of the file
    EXPECT_TRUE(in.HasError());
    // The error flag set by reading too far does not make closing fail.
    EXPECT_EQ(in.CloseTry(), Bedrox::FE_OK);
    EXPECT_FALSE(in.IsOpen());
}

// A count read from the file may claim more than the file holds: the request fails with the error
// byte set, whatever its size, and nothing is allocated or read for it.
TEST(File, RequestBeyondTheRestOfTheFileFails)
{
    CScratchFolder folder;
    WriteBytes("big.bin", std::string(600000, 'x'));
    // After the skip 599900 bytes remain, so 599901 is the smallest request that is too large. The
    // other two lie near the limit of int, where adding a position to them would overflow.
    for (int cbNeeded : {600000 - 100 + 1, 0x7FFFFF00, INT_MAX})
    {
        SCOPED_TRACE(cbNeeded);
        CInFile in;
        ASSERT_EQ(in.OpenTry(u"big.bin", nullptr, 0x80000), Bedrox::FE_OK);
        ASSERT_TRUE(in.Skip(100));
        EXPECT_FALSE(in.EnsureData(cbNeeded));
        EXPECT_TRUE(in.HasError());
        // 524288 - 100 = 524188: the failed request neither consumes nor discards anything.
        EXPECT_EQ(in.GetBytesLeft(), 0x80000 - 100) << "the buffered bytes stay as they were";
    }
    // What the file does hold is still had.
    CInFile in;
    ASSERT_EQ(in.OpenTry(u"big.bin", nullptr, 0x80000), Bedrox::FE_OK);
    ASSERT_TRUE(in.Skip(100));
    // Exactly the rest of the file. Only 524188 of these bytes are buffered, so this has to read
    // on.
    EXPECT_TRUE(in.EnsureData(600000 - 100));
}

TEST(File, ByteOrderMarks)
{
    CScratchFolder folder;
    WriteBytes("one.bin", "A");
    // The literal is split because an A straight after \xFE would be read as a further hex digit.
    WriteBytes("le.bin", "\xFF\xFE" "A\0");
    WriteBytes("be.bin", "\xFE\xFF\0A");
    WriteBytes("u8.bin", "\xEF\xBB\xBFZ");
    CInFile in;
    ASSERT_EQ(in.OpenTry(u"one.bin", nullptr, 0x80000), Bedrox::FE_OK);
    // One byte is too short for a mark, so each test must say no and leave the byte in place.
    EXPECT_FALSE(in.IsUnicode());
    EXPECT_FALSE(in.IsUnicodeBigEndian());
    EXPECT_FALSE(in.IsUtf8());
    EXPECT_EQ(in.GetBytesLeft(), 1);

    struct SCase
    {
        const char16_t* pszName;
        bool bLE, bBE, bUtf8;
    } aCases[] = {{u"le.bin", true, false, false}, {u"be.bin", false, true, false}, {u"u8.bin", false, false, true}};
    for (const SCase& c : aCases)
    {
        ASSERT_EQ(in.OpenTry(c.pszName, nullptr, 0x80000), Bedrox::FE_OK);
        int cbBefore = in.GetBytesLeft();
        // The tests run in turn on one stream, and a test that fails must take nothing. For be.bin
        // the first sees FE FF and leaves it, and the second then takes the two bytes.
        EXPECT_EQ(in.IsUnicode(), c.bLE);
        EXPECT_EQ(in.IsUnicodeBigEndian(), c.bBE);
        EXPECT_EQ(in.IsUtf8(), c.bUtf8);
        EXPECT_EQ(in.GetBytesLeft(), cbBefore - (c.bUtf8 ? 3 : 2)); // the mark alone was taken
    }
}

TEST(File, LoadsTextOfEveryEncoding)
{
    CScratchFolder folder;
    // "Grün" in each encoding.
    WriteBytes("plain.txt", "Gr\xC3\xBCn");
    WriteBytes("u8.txt", "\xEF\xBB\xBFGr\xC3\xBCn");
    // The length is given because the text contains zero bytes: two for the mark and two for each
    // of the four characters make 10.
    WriteBytes("le.txt", std::string("\xFF\xFEG\0r\0\xFC\0n\0", 10));
    WriteBytes("be.txt", std::string("\xFE\xFF\0G\0r\0\xFC\0n", 10));
    for (const char* pszName : {"plain.txt", "u8.txt", "le.txt", "be.txt"})
    {
        SCOPED_TRACE(pszName);
        CInFile in;
        ASSERT_EQ(in.OpenTry(Wide(pszName), nullptr, 0x80000), Bedrox::FE_OK);
        // The result is UTF-8 whatever the file holds, without the mark; a file without a mark is
        // taken as UTF-8 already.
        EXPECT_STREQ(in.LoadAsAnsiString().c_str(), "Gr\xC3\xBCn");
        // Opened again because the first load has consumed the stream.
        ASSERT_EQ(in.OpenTry(Wide(pszName), nullptr, 0x80000), Bedrox::FE_OK);
        EXPECT_EQ(std::u16string(in.LoadAsString().c_str()), u"Gr\u00FCn");
    }
}

TEST(File, MemoryBufferCopiedOrBorrowed)
{
    Base::CInBuffer buffer("abc", 3);
    CInFile copy(buffer, false);
    EXPECT_STREQ(copy.LoadAsAnsiString().c_str(), "abc");

    // Borrowing reads the lender's memory directly, so buffer has to outlive this stream.
    CInFile borrowed(buffer, true);
    EXPECT_EQ(borrowed.Peek(), buffer.Peek());
    EXPECT_STREQ(borrowed.LoadAsAnsiString().c_str(), "abc");
    EXPECT_EQ(borrowed.HandoffBuffer(), buffer.Peek()); // still the lender's bytes
    EXPECT_FALSE(borrowed.Refill(0, 1));                 // a memory buffer never grows
}

TEST(File, OutputIsWrittenInBufferPiecesAndAppended)
{
    CScratchFolder folder;
    {
        COutFile out;
        ASSERT_EQ(out.OpenTry(u"out.bin", nullptr, 16, false), Bedrox::FE_OK);
        std::string strLong(100, 'q');
        out.PutAnsiStringChars(strLong.c_str(), int(strLong.size())); // larger than the buffer
        // The low byte goes out first: 0x64636261 becomes 61 62 63 64, which is "abcd".
        out.PutInt(0x64636261);
        EXPECT_EQ(out.CloseTry(), Bedrox::FE_OK);
        EXPECT_EQ(out.CloseTry(), Bedrox::FE_OK); // a closed stream is left alone
    }
    EXPECT_EQ(ReadBytes("out.bin"), std::string(100, 'q') + "abcd");
    {
        COutFile out;
        // With the append flag the 104 bytes already there are kept and the mark follows them. The
        // block ends before the file is read because the destructor does the writing.
        ASSERT_EQ(out.OpenTry(u"out.bin", nullptr, 0x8000, true), Bedrox::FE_OK);
        out.PutUtf8Marker();
        // The destructor writes what is pending.
    }
    EXPECT_EQ(ReadBytes("out.bin"), std::string(100, 'q') + "abcd\xEF\xBB\xBF");
    {
        COutFile out;
        ASSERT_EQ(out.OpenTry(u"new.bin", nullptr, 0x8000, true), Bedrox::FE_OK); // append creates
        out.PutUnicodeMarker();
        // Starts at 1 so that the 0 below must have been stored by the call.
        unsigned cb = 1;
        EXPECT_EQ(out.GetLengthOnDisk(cb), Bedrox::FE_OK);
        EXPECT_EQ(cb, 0u); // pending bytes are not counted
    }
    EXPECT_EQ(ReadBytes("new.bin"), "\xFF\xFE");
}

TEST(File, FailedWriteIsReportedByCloseAndNeverThrownByTheDestructor)
{
    // /dev/full can be opened, but each write to it fails as if the disk were full.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    {
        COutFile out;
        ASSERT_EQ(out.OpenTry(u"/dev/full", nullptr, 64, false), Bedrox::FE_OK);
        // Four bytes stay in the buffer of 64, so the first real write, and with it the failure,
        // comes in CloseTry.
        out.PutInt(1);
        EXPECT_EQ(out.CloseTry(), Bedrox::FE_FAILED);
    }
    {
        COutFile out;
        ASSERT_EQ(out.OpenTry(u"/dev/full", nullptr, 64, false), Bedrox::FE_OK);
        out.PutInt(1);
    } // must not throw
    COutFile out;
    ASSERT_EQ(out.OpenTry(u"/dev/full", nullptr, 8, false), Bedrox::FE_OK);
    // Eight bytes fill the buffer of 8 exactly; the next Put must write them out first and fails
    // there.
    out.PutInt64(1);
    EXPECT_THROW(out.PutInt(2), Base::CError); // a full buffer that cannot be written
}

TEST(File, ErrorCodesFollowTheSystemError)
{
    CScratchFolder folder;
    mkdir("dir", 0777);
    WriteBytes("dir/file", "x");
    // The error number is passed in, so the case need not really occur. ENOENT is the same for a
    // missing file and a missing folder, and the path decides between them.
    struct SCase
    {
        int nErrno;
        const char* pszPath;
        Bedrox::FILE_ERROR fe;
    } aCases[] = {
        {ENOENT, "dir/missing", Bedrox::FE_FILE_NOT_FOUND},
        {ENOENT, "nodir/missing", Bedrox::FE_PATH_NOT_FOUND},
        {ENOTDIR, "dir/file/x", Bedrox::FE_PATH_NOT_FOUND},
        {EACCES, "dir/file", Bedrox::FE_ACCESS_DENIED},
        {EPERM, "dir/file", Bedrox::FE_ACCESS_DENIED},
        {EISDIR, "dir", Bedrox::FE_ACCESS_DENIED},
        {ETXTBSY, "dir/file", Bedrox::FE_SHARING_VIOLATION},
        {EBUSY, "dir/file", Bedrox::FE_SHARING_VIOLATION},
        {ENAMETOOLONG, "dir/file", Bedrox::FE_READ_FAILED}, // any other error: the caller's default
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Bedrox::FileErrorFromErrno(c.nErrno, Bedrox::FE_READ_FAILED, c.pszPath), c.fe) << c.pszPath;
}

TEST(File, OpenFailuresGiveTheirCodesAndTexts)
{
    CScratchFolder folder;
    mkdir("dir", 0777);
    CInFile in;
    Base::CString strError;
    // The backslash is treated as a separator for opening, but the message shows the name as the
    // caller gave it.
    EXPECT_EQ(in.OpenTry(u"dir\\missing.txt", &strError, 0x80000), Bedrox::FE_FILE_NOT_FOUND);
    EXPECT_EQ(Narrow(strError).rfind("Open failed: dir\\missing.txt, ", 0), 0u) << Narrow(strError);
    EXPECT_EQ(in.OpenTry(u"nodir\\missing.txt", nullptr, 0x80000), Bedrox::FE_PATH_NOT_FOUND);
    // Linux lets a folder be opened for reading, so a successful open alone does not prove that
    // the name is a file.
    EXPECT_EQ(in.OpenTry(u"dir", nullptr, 0x80000), Bedrox::FE_ACCESS_DENIED); // a folder is no file
    // 300 characters exceed the usual Linux limit of 255 for one name. That error has no code of
    // its own, so the general one for opening is returned.
    EXPECT_EQ(in.OpenTry(Wide(std::string(300, 'n')), nullptr, 0x80000), Bedrox::FE_OPEN_FAILED);

    COutFile out;
    strError = u"untouched";
    EXPECT_EQ(out.OpenTry(u"nodir/x", &strError, 0x8000, false), Bedrox::FE_PATH_NOT_FOUND);
    EXPECT_EQ(Narrow(strError).rfind("Open failed: ", 0), 0u);
    EXPECT_FALSE(out.IsOpen());
}

TEST(File, RunningProgramCannotBeOpenedForWriting)
{
    CScratchFolder folder;
    std::filesystem::copy_file("/bin/sleep", "sleeper");
    chmod("sleeper", 0755);
    pid_t pid;
    char szProgram[] = "./sleeper", szArg[] = "5";
    char* apszArgs[] = {szProgram, szArg, nullptr};
    ASSERT_EQ(posix_spawn(&pid, szProgram, nullptr, nullptr, apszArgs, nullptr), 0);
    // Gives the child time to be running the copied program; until then the file is not busy.
    Bedrox::Sleep(100);
    COutFile out;
    // Linux refuses to open a running program for writing with ETXTBSY, which maps to this code.
    EXPECT_EQ(out.OpenTry(u"sleeper", nullptr, 0x8000, false), Bedrox::FE_SHARING_VIOLATION);
    kill(pid, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie.
    waitpid(pid, nullptr, 0);
}

TEST(File, NamesAreFoundWithoutRegardToCase)
{
    CScratchFolder folder;
    mkdir("Art", 0777);
    WriteBytes("Art/Units.TXT", "u");
    CInFile in;
    ASSERT_EQ(in.OpenTry(u"ART\\units.txt", nullptr, 0x80000), Bedrox::FE_OK);
    EXPECT_STREQ(in.LoadAsAnsiString().c_str(), "u");
    // The existing folder takes its spelling from the disk, so art becomes Art, while the unknown
    // last part keeps the caller's spelling.
    EXPECT_EQ(Bedrox::ResolveNativePath(u"art\\new.txt"), "Art/new.txt"); // a new file joins the folder
    EXPECT_EQ(Bedrox::ResolveNativePath(u"Art/Units.TXT"), "Art/Units.TXT");
}
