/*
 * Checks the zip writer and reader against each other and against the command-line tools, so a
 * mistake both classes share would still show. Archives made by the writer go through unzip and
 * zipinfo; archives made by zip go through the reader. Each test creates a CScratchFolder first,
 * then uses relative names for files, archives and shell commands alike, so all of them depend on
 * one current directory. An archive must be finished, by Close or by another Open on the same
 * writer, before a tool looks at it.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/Zip.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>

namespace
{

// Runs a command line of the test's own making; its exit status.
int RunQuiet(const std::string& strCommand)
{
    // On POSIX this is a wait status, not the bare exit code, so callers compare it only with 0.
    return std::system((strCommand + " >/dev/null 2>&1").c_str());
}

// Collects standard output only; the command's exit status is dropped, and a pipe that cannot be
// opened gives an empty string.
std::string Output(const std::string& strCommand)
{
    std::string strOut;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    char ach[4096];
    size_t cb = 0;
    while (pPipe && (cb = fread(ach, 1, sizeof(ach), pPipe)) > 0)
        strOut.append(ach, cb);
    if (pPipe)
        pclose(pPipe);
    return strOut;
}

std::string PseudoRandomBytes(size_t cb)
{
    std::string s(cb, '\0');
    uint32_t n = 12345;
    for (char& ch : s)
    {
        // The product wraps modulo 2^32. The low bits of such a generator repeat quickly, so bits
        // 16 to 23 are taken; the fixed seed makes the first byte 0xDC in every run.
        n = n * 1103515245u + 12345u;
        ch = char(n >> 16);
    }
    return s;
}

std::vector<std::string> Names(const Base::TStack<Base::CString>& aNames)
{
    std::vector<std::string> a;
    for (int i = 0; i < aNames.Count(); ++i)
        a.push_back(Narrow(aNames[i]));
    return a;
}

} // namespace

TEST(Zip, WrittenArchivePassesUnzipAndReadsBack)
{
    CScratchFolder folder;
    mkdir("sub", 0755);
    // The sizes cover the edges: 4096 bytes, none, and 100000 = 24 * 4096 + 1696, which ends off a
    // 4096 boundary.
    const std::vector<std::pair<std::string, std::string>> aFiles = {
        {"exact.bin", PseudoRandomBytes(4096)}, // exactly one copy piece
        {"empty.txt", ""},
        {"sub/big.bin", PseudoRandomBytes(100000)},
    };
    for (const auto& file : aFiles)
        WriteBytes(file.first, file.second);

    Bedrox::CZipArchiveWriter zip;
    ASSERT_TRUE(zip.Open(u"out.zip", false));
    for (const auto& file : aFiles)
        EXPECT_TRUE(zip.AddFile(Wide(file.first))) << file.first;
    // A failed add must not spoil the archive: Close still succeeds and unzip still accepts the
    // result.
    EXPECT_FALSE(zip.AddFile(u"missing.txt"));
    EXPECT_TRUE(zip.Close());
    EXPECT_EQ(RunQuiet("unzip -t out.zip"), 0);

    Bedrox::CZipArchiveReader reader;
    ASSERT_TRUE(reader.Open(u"out.zip"));
    Base::TStack<Base::CString> aNames;
    ASSERT_TRUE(reader.GetFileList(aNames));
    EXPECT_EQ(Names(aNames), (std::vector<std::string>{"exact.bin", "empty.txt", "big.bin"})); // no folders
    for (const auto& file : aFiles)
    {
        Base::CString strEntry = Wide(file.first).GetFileNamePart();
        // The same destination serves every pass, so extraction must replace the whole file:
        // empty.txt has to wipe the 4096 bytes left by exact.bin.
        ASSERT_TRUE(reader.ExtractFile(u"copy", strEntry, true)) << file.first;
        EXPECT_EQ(ReadBytes("copy"), file.second);
        Base::CInBuffer buffer;
        ASSERT_TRUE(reader.ExtractToMemory(buffer, strEntry, true));
        // Asserted, not just expected, because the next line reads that many bytes from Peek().
        ASSERT_EQ(buffer.GetBytesLeft(), int(file.second.size()));
        EXPECT_EQ(std::string(buffer.Peek(), file.second.size()), file.second);
    }
}

TEST(Zip, OpeningAnOpenWriterFinishesTheFirstArchive)
{
    CScratchFolder folder;
    WriteBytes("a.txt", "first");
    Bedrox::CZipArchiveWriter zip;
    ASSERT_TRUE(zip.Open(u"one.zip", false));
    ASSERT_TRUE(zip.AddFile(u"a.txt"));
    ASSERT_TRUE(zip.Open(u"two.zip", false));
    // Tested before any call to Close, so the second Open alone must have completed one.zip.
    EXPECT_EQ(RunQuiet("unzip -t one.zip"), 0);
    ASSERT_TRUE(zip.AddFile(u"a.txt"));
    EXPECT_TRUE(zip.Close());
    EXPECT_EQ(RunQuiet("unzip -t two.zip"), 0);
}

TEST(Zip, EntryCarriesTheLocalTimeInTwoSecondUnits)
{
    CScratchFolder folder;
    WriteBytes("stamped.txt", "x");
    struct tm local = {};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 6;
    local.tm_hour = 10;
    local.tm_min = 30;
    // An odd second shows the rounding direction: 17 / 2 = 8 units, read back as 16, not 18.
    local.tm_sec = 17;
    local.tm_isdst = -1;
    struct utimbuf times = {mktime(&local), mktime(&local)};
    ASSERT_EQ(utime("stamped.txt", &times), 0);
    Bedrox::CZipArchiveWriter zip;
    ASSERT_TRUE(zip.Open(u"t.zip", false));
    ASSERT_TRUE(zip.AddFile(u"stamped.txt"));
    ASSERT_TRUE(zip.Close());
    // zipinfo -T prints the stored time as yyyymmdd.hhmmss.
    EXPECT_NE(Output("zipinfo -T t.zip stamped.txt").find("20240506.103016"), std::string::npos)
        << Output("zipinfo -T t.zip stamped.txt");
}

TEST(Zip, ReadsArchivesMadeByZip)
{
    CScratchFolder folder;
    mkdir("Maps", 0755);
    WriteBytes("Maps/Island.XML", "<map name=\"island\"/>");
    WriteBytes("ReadMe.txt", PseudoRandomBytes(30000));
    ASSERT_EQ(RunQuiet("zip -q -r made.zip ReadMe.txt Maps"), 0);

    Bedrox::CZipArchiveReader reader;
    ASSERT_FALSE(reader.Open(u"nothing.zip"));
    ASSERT_TRUE(reader.Open(u"MADE.ZIP")); // the archive's own name is found without regard to case
    Base::TStack<Base::CString> aNames;
    // An entry already in the list shows that GetFileList appends and does not clear.
    aNames.Add(u"kept");
    ASSERT_TRUE(reader.GetFileList(aNames));
    EXPECT_EQ(Names(aNames), (std::vector<std::string>{"kept", "ReadMe.txt", "Maps/", "Maps/Island.XML"}));

    // With true the case must match, so maps/island.xml misses Maps/Island.XML, and the failed
    // call must create no file.
    EXPECT_FALSE(reader.ExtractFile(u"island.xml", u"maps/island.xml", true));
    EXPECT_FALSE(std::filesystem::exists("island.xml"));
    ASSERT_TRUE(reader.ExtractFile(u"island.xml", u"maps/island.xml", false));
    EXPECT_EQ(ReadBytes("island.xml"), "<map name=\"island\"/>");
    Base::CInBuffer buffer;
    ASSERT_TRUE(reader.ExtractToMemory(buffer, u"README.TXT", false));
    EXPECT_EQ(std::string(buffer.Peek(), size_t(buffer.GetBytesLeft())), ReadBytes("ReadMe.txt"));
    EXPECT_FALSE(reader.ExtractToMemory(buffer, u"absent.txt", false));
}

TEST(Zip, CorruptedEntryIsReportedAndLeavesTheDestination)
{
    CScratchFolder folder;
    std::string strPlain(2000, 'g');
    WriteBytes("plain.txt", strPlain);
    ASSERT_EQ(RunQuiet("zip -q -0 stored.zip plain.txt"),
              0); // stored: the bytes lie in the archive as they are
    std::string strZip = ReadBytes("stored.zip");
    size_t iData = strZip.find(strPlain);
    ASSERT_NE(iData, std::string::npos);
    // One byte changes and no length does, so sizes and offsets still agree and only the entry's
    // checksum can reveal the damage.
    strZip[iData + 1000] = 'h';
    WriteBytes("stored.zip", strZip);
    WriteBytes("dest.txt", "what was there before");

    Bedrox::CZipArchiveReader reader;
    ASSERT_TRUE(reader.Open(u"stored.zip"));
    EXPECT_FALSE(reader.ExtractFile(u"dest.txt", u"plain.txt", true));
    EXPECT_EQ(ReadBytes("dest.txt"), "what was there before");
    Base::CInBuffer buffer;
    EXPECT_FALSE(reader.ExtractToMemory(buffer, u"plain.txt", true));
    EXPECT_FALSE(std::filesystem::exists("dest.txt.unzip~"));
}
