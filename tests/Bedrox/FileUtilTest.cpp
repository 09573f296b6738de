/*
 * Checks the helpers for whole files and folders: checksums, copying and renaming, listings, the
 * current folder and text replacement, on small files in a scratch folder. Tests use relative
 * names, which works because the scratch folder is the current one. Helpers return codes or a
 * plain success flag, and they differ in how they treat finding nothing: listing names and
 * deleting by pattern fail, while listing entries succeeds with an empty list. Text replacement
 * can also succeed and still leave a message.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/FileUtil.h"

#include <sys/stat.h>
#include <utime.h>

using Strings = std::vector<std::string>;

namespace
{
// Keeps the order, so that comparing with a literal list also checks the sorting.
Strings Names(const Base::TStack<Base::CString>& aNames)
{
    Strings a;
    for (int i = 0; i < aNames.Count(); ++i)
        a.push_back(Narrow(aNames[i]));
    return a;
}
} // namespace

TEST(FileUtil, FileCrc)
{
    CScratchFolder folder;
    WriteBytes("empty", "");
    WriteBytes("digits", "123456789");
    std::string strBig(600000, '\0');
    // Varied bytes, so that a piece skipped or read twice between two reads would show in the
    // checksum.
    for (size_t i = 0; i < strBig.size(); ++i)
        strBig[i] = char(i * 7);
    WriteBytes("big", strBig);
    // Starts at 1 so that the 0 for an empty file must have been stored by the call.
    unsigned crc = 1;
    EXPECT_EQ(Bedrox::FileCrc(crc, u"empty", nullptr), Bedrox::FE_OK);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(Bedrox::FileCrc(crc, u"digits", nullptr), Bedrox::FE_OK);
    // The well-known CRC-32 check value for the digits 1 to 9.
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(Bedrox::FileCrc(crc, u"big", nullptr), Bedrox::FE_OK); // beyond the first read
    EXPECT_EQ(crc, Base::MemoryCRC(strBig.data(), int(strBig.size())));
    EXPECT_EQ(Bedrox::FileCrc(crc, u"missing", nullptr), Bedrox::FE_FILE_NOT_FOUND);
    // A failure overwrites the earlier sum with all ones, so the code has to be checked before the
    // value is used.
    EXPECT_EQ(crc, 0xFFFFFFFFu);
}

TEST(FileUtil, ExistsDeleteRenameCopy)
{
    CScratchFolder folder;
    WriteBytes("a.txt", "A");
    WriteBytes("b.txt", "B");
    mkdir("sub", 0777);
    EXPECT_TRUE(Bedrox::FileExists(u"a.txt"));
    EXPECT_TRUE(Bedrox::FileExists(u"A.TXT"));
    EXPECT_TRUE(Bedrox::FileExists(u"\"a.txt\"")); // retried without the quotes
    // A folder counts as existing too, so true does not mean that the name can be opened as a
    // file.
    EXPECT_TRUE(Bedrox::FileExists(u"sub"));
    EXPECT_FALSE(Bedrox::FileExists(u"c.txt"));

    // A rename never replaces the target.
    EXPECT_EQ(Bedrox::RenameFileTry(u"a.txt", u"b.txt"), Bedrox::FE_FAILED);
    EXPECT_EQ(ReadBytes("b.txt"), "B");
    EXPECT_EQ(Bedrox::RenameFileTry(u"a.txt", u"sub\\c.txt"), Bedrox::FE_OK);
    EXPECT_EQ(ReadBytes("sub/c.txt"), "A");

    // The last argument true refuses an existing target, and false replaces it.
    EXPECT_EQ(Bedrox::CopyFileTry(u"b.txt", u"sub/c.txt", true), Bedrox::FE_FAILED);
    EXPECT_EQ(ReadBytes("sub/c.txt"), "A");
    EXPECT_EQ(Bedrox::CopyFileTry(u"b.txt", u"sub/c.txt", false), Bedrox::FE_OK);
    EXPECT_EQ(ReadBytes("sub/c.txt"), "B");
    EXPECT_EQ(Bedrox::CopyFileTry(u"missing", u"x", false), Bedrox::FE_FILE_NOT_FOUND);
    // Collects whatever lies in sub besides c.txt and expects nothing.
    EXPECT_EQ(Strings(), [] {
        Strings a; // no temporary copy is left behind
        for (auto& e : std::filesystem::directory_iterator("sub"))
            if (e.path().filename() != "c.txt")
                a.push_back(e.path().filename());
        return a;
    }());

    EXPECT_EQ(Bedrox::DeleteFileTry(u"b.txt"), Bedrox::FE_OK);
    // A missing file gives the general failure here, not the FE_FILE_NOT_FOUND that CopyFileTry
    // gives.
    EXPECT_EQ(Bedrox::DeleteFileTry(u"b.txt"), Bedrox::FE_FAILED);
    EXPECT_EQ(Bedrox::MakeDirectoryTry(u"sub"), Bedrox::FE_FAILED); // exists already
    EXPECT_EQ(Bedrox::MakeDirectoryTry(u"sub2"), Bedrox::FE_OK);
}

TEST(FileUtil, ListingsAreSortedAndMatchWithoutCase)
{
    CScratchFolder folder;
    mkdir("save", 0777);
    for (const char* psz : {"save/b.SAV", "save/a.sav", "save/c.txt"})
        WriteBytes(psz, "x");
    Base::TStack<Base::CString> aNames;
    // The listing is appended: an entry already in the list stays in front and is not sorted in.
    aNames.Add(u"kept");
    ASSERT_EQ(Bedrox::EnumerateFilenamesTry(u"save\\*.sav", aNames), Bedrox::FE_OK);
    EXPECT_EQ(Names(aNames), (Strings{"kept", "a.sav", "b.SAV"}));

    aNames.RemoveAll();
    ASSERT_EQ(Bedrox::EnumerateFilenamesTry(u"save/*.*", aNames), Bedrox::FE_OK);
    // This pattern also brings the folder's own entries "." and "..", so a caller that walks the
    // list has to expect them.
    EXPECT_EQ(Names(aNames), (Strings{".", "..", "a.sav", "b.SAV", "c.txt"}));

    aNames.RemoveAll();
    EXPECT_EQ(Bedrox::EnumerateFilenamesTry(u"save/*.none", aNames), Bedrox::FE_FAILED);
    EXPECT_EQ(aNames.Count(), 0);

    Base::TStack<Bedrox::SFileEntry> aEntries;
    // Even a folder that does not exist gives FE_OK, so only the count tells whether anything was
    // found.
    EXPECT_EQ(Bedrox::GetFileEntriesInFolder(u"nofolder/*", aEntries), Bedrox::FE_OK);
    EXPECT_EQ(Bedrox::GetFileEntriesInFolder(u"save/*.none", aEntries), Bedrox::FE_OK);
    EXPECT_EQ(aEntries.Count(), 0);
}

TEST(FileUtil, EntriesSortNewestFirst)
{
    CScratchFolder folder;
    // The times are neither rising nor falling in this order, so the sort has to move something.
    const std::pair<const char*, time_t> aFiles[] = {{"old", 1000}, {"new", 3000}, {"mid", 2000}};
    for (const auto& [pszName, t] : aFiles)
    {
        WriteBytes(pszName, "x");
        utimbuf times{t, t};
        // Sets the access and modification times explicitly; files written this quickly could
        // otherwise share one time.
        utime(pszName, &times);
    }
    mkdir("dir", 0777);
    Base::TStack<Bedrox::SFileEntry> aEntries;
    ASSERT_EQ(Bedrox::GetFileEntriesInFolder(u"*", aEntries), Bedrox::FE_OK);
    Bedrox::SortFilesEntriesByDateTimeModified(aEntries, false);
    Strings aOrder;
    // Folders are left out because their times come from the moment of the test and not from the
    // table.
    for (int i = 0; i < aEntries.Count(); ++i)
        if (!aEntries[i].bFolder)
            aOrder.push_back(Narrow(aEntries[i].strName));
    EXPECT_EQ(aOrder, (Strings{"new", "mid", "old"}));
    for (int i = 0; i < aEntries.Count(); ++i)
    {
        if (aEntries[i].strName == Base::CString(u"mid"))
        {
            // The time is in seconds since 1970, just as utime was given it.
            EXPECT_EQ(aEntries[i].nLastWriteTime, 2000);
        }
    }
}

TEST(FileUtil, DeleteFilesDeletesInTheNamedFolder)
{
    CScratchFolder folder;
    mkdir("tmp", 0777);
    WriteBytes("tmp/a.log", "1");
    WriteBytes("tmp/b.log", "2");
    // Has the same name as a file in tmp. A deletion that used the found name without its folder
    // would remove this one.
    WriteBytes("a.log", "keep");
    EXPECT_EQ(Bedrox::DeleteFilesTry(u"tmp\\*.log"), Bedrox::FE_OK);
    EXPECT_FALSE(std::filesystem::exists("tmp/a.log"));
    EXPECT_FALSE(std::filesystem::exists("tmp/b.log"));
    EXPECT_EQ(ReadBytes("a.log"), "keep");
    EXPECT_EQ(Bedrox::DeleteFilesTry(u"tmp\\*.log"), Bedrox::FE_FAILED); // nothing matches
}

TEST(FileUtil, CurrentFolderEndsInOneSeparator)
{
    CScratchFolder folder;
    EXPECT_EQ(Narrow(Bedrox::GetCurrentFolder()), folder.Path() + "/");
    ASSERT_TRUE(Bedrox::SetCurrentFolder(u"/"));
    // The root already ends in a separator, so none is added and the result is not "//".
    EXPECT_EQ(Narrow(Bedrox::GetCurrentFolder()), "/");
    EXPECT_FALSE(Bedrox::SetCurrentFolder(u"/no/such/folder"));
}

TEST(FileUtil, ReplaceTextWritesUtf8WithoutTerminator)
{
    CScratchFolder folder;
    WriteBytes("plain.txt", "name=OLD;size=1");
    WriteBytes("marked.txt", "\xEF\xBB\xBFname=OLD");
    Base::CString strError;
    ASSERT_TRUE(Bedrox::COutFile::ReplaceTextInUtf8File(u"plain.txt", u"out1.txt", u"OLD", u"Gr\u00FCn", &strError));
    EXPECT_EQ(ReadBytes("out1.txt"), "name=Gr\xC3\xBCn;size=1"); // no mark, no zero byte
    ASSERT_TRUE(Bedrox::COutFile::ReplaceTextInUtf8File(u"marked.txt", u"out2.txt", u"OLD", u"new", &strError));
    // A mark in the source is carried over to the output, just as its absence is above.
    EXPECT_EQ(ReadBytes("out2.txt"), "\xEF\xBB\xBFname=new");
}

TEST(FileUtil, ReplaceTextReportsMissingTexts)
{
    CScratchFolder folder;
    WriteBytes("src.txt", "a b c");
    Base::CString strError;
    EXPECT_FALSE(Bedrox::COutFile::ReplaceTextInUtf8File(u"src.txt", u"out.txt", u"zz", u"y", &strError));
    EXPECT_EQ(Narrow(strError), "Could not find zz in src.txt");
    // A failed replacement does not even create the output file.
    EXPECT_FALSE(std::filesystem::exists("out.txt"));

    // The lists run in parallel: entry i of aOld is replaced by entry i of aNew.
    Base::TStack<Base::CString> aOld, aNew;
    // This text is long and also missing; the message below leaves it out, where the short zz
    // above is quoted.
    aOld.Add(Wide(std::string(80, 'q')));
    aNew.Add(u"x");
    aOld.Add(u"b");
    aNew.Add(u"B");
    // With true, a missing text does not stop the work: b is still replaced and the file written.
    // The message is set all the same, so a filled strError does not mean failure here.
    EXPECT_TRUE(Bedrox::COutFile::ReplaceTextInUtf8File(u"src.txt", u"out.txt", aOld, aNew, true, &strError));
    EXPECT_EQ(Narrow(strError), "Could not find the text to replace in src.txt");
    EXPECT_EQ(ReadBytes("out.txt"), "a B c");
}
