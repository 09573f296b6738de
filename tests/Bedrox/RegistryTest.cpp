/*
 * Exercises the registry keys, which are kept as text files below the user's configuration folder.
 * The fixture points XDG_CONFIG_HOME at a scratch folder before each test and puts it back
 * afterwards, so the user's own settings are not touched. Tests write through one CRegistryKey and
 * read through the same or a second one, and some read or replace the store file directly. Reads
 * report a missing value in two ways, through the found flag and through the key's error text, and
 * the tests tell these apart.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/Registry.h"

#include <sys/stat.h>
#include <sys/wait.h>

using Bedrox::CRegistryKey;

namespace
{

// The store lives in a scratch folder that stands in for the user's configuration folder.
class Registry : public testing::Test
{
protected:
    // Must run before any key is used, since the variable decides where the store lies. The old
    // value is copied because the pointer from getenv may not outlast the setenv call.
    void SetUp() override
    {
        const char* pszOld = std::getenv("XDG_CONFIG_HOME");
        m_bHadOld = pszOld != nullptr;
        m_strOld = pszOld ? pszOld : "";
        setenv("XDG_CONFIG_HOME", (m_folder.Path() + "/config").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_bHadOld)
            setenv("XDG_CONFIG_HOME", m_strOld.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    CScratchFolder m_folder;
    // Keeps an unset variable apart from one set to an empty text, so that TearDown can restore
    // either.
    bool m_bHadOld = false;
    std::string m_strOld;
};

} // namespace

TEST_F(Registry, KeysAddressTheirRootAndPath)
{
    CRegistryKey machine(u"Demo", false);
    // "Demo" is taken as a path below "software" and stored in lower case, with the backslash
    // written as %5c, which gives the file name checked below.
    machine.WriteInt(u"Runs", 3);
    EXPECT_TRUE(machine.IsSuccess(nullptr));
    std::string strFile = m_folder.Path() + "/config/bedrox-registry/HKEY_LOCAL_MACHINE/software%5cdemo.reg";
    EXPECT_EQ(machine.GetStoreFile(), strFile);
    struct stat st = {};
    ASSERT_EQ(stat(strFile.c_str(), &st), 0);
    // Only the owner may read or write the store file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The same key by its full path, in another case; another root is another key.
    CRegistryKey same(u"SOFTWARE\\demo", CRegistryKey::WSK_LOCAL_MACHINE);
    // Value names ignore case too: "runs" finds what was written as "Runs".
    EXPECT_EQ(same.ReadInt(u"runs", 0, nullptr), 3);
    CRegistryKey user(u"Demo", true);
    // Set to true first, so that the check below proves the call itself cleared it.
    bool bFound = true;
    EXPECT_EQ(user.ReadInt(u"Runs", 7, &bFound), 7);
    EXPECT_FALSE(bFound);
    // A key that does not exist gives the default without an error text.
    EXPECT_EQ(user.ReadString(u"Name", u"none", &bFound), Base::CString(u"none"));
    EXPECT_TRUE(user.IsSuccess(nullptr));

    // Separators and dots in a key name cannot leave the root's folder.
    CRegistryKey odd(u"../../x/y", true);
    odd.WriteBool(u"b", true);
    EXPECT_EQ(odd.GetStoreFile(),
              m_folder.Path() + "/config/bedrox-registry/HKEY_CURRENT_USER/software%5c..%2f..%2fx%2fy.reg");
    EXPECT_TRUE(std::filesystem::exists(odd.GetStoreFile()));
}

TEST_F(Registry, ValuesReadBackOnlyAsTheirOwnType)
{
    CRegistryKey key(u"Types", true);
    // The text holds characters that matter to the file format: '=' stands between name and value,
    // and a line break ends an entry.
    key.WriteString(u"Text", u"Grunk \u00e9=%\n");
    EXPECT_TRUE(key.WriteInt(u"Count", -5));
    key.WriteBool(u"Flag", true);
    key.WriteBool(u"Off", false);
    ASSERT_TRUE(key.IsSuccess(nullptr));

    // A second object for the same key shows that the values come from the store and not from the
    // writer's memory.
    CRegistryKey reader(u"Types", true);
    bool bFound = false;
    EXPECT_EQ(reader.ReadString(u"text", u"", &bFound), Base::CString(u"Grunk \u00e9=%\n"));
    EXPECT_TRUE(bFound);
    EXPECT_EQ(reader.ReadInt(u"Count", 0, &bFound), -5);
    EXPECT_TRUE(reader.ReadBool(u"Flag", false, &bFound));
    // The default is true here, so a false result can only be the stored value.
    EXPECT_FALSE(reader.ReadBool(u"Off", true, &bFound));
    EXPECT_TRUE(bFound);

    struct SCase
    {
        const char16_t* pszName;
        bool bAsInt; // else as a bool
    };
    // Three values read as a type they were not written as, and one that does not exist. All four
    // must give the default and clear the found flag.
    for (SCase c :
         {SCase{u"Text", true}, SCase{u"Flag", true}, SCase{u"Count", false}, SCase{u"Missing", true}})
    {
        bFound = true;
        if (c.bAsInt)
            EXPECT_EQ(reader.ReadInt(c.pszName, 42, &bFound), 42) << Narrow(c.pszName);
        else
            EXPECT_TRUE(reader.ReadBool(c.pszName, true, &bFound)) << Narrow(c.pszName);
        EXPECT_FALSE(bFound) << Narrow(c.pszName);
    }
    EXPECT_EQ(reader.ReadString(u"Count", u"d", &bFound), Base::CString(u"d"));
    // A value of another type is reported in the same words as a missing one.
    EXPECT_EQ(reader.GetError(), Base::CString(u"Count was not found."));
}

TEST_F(Registry, ReadLimitsAndHandMadeFiles)
{
    CRegistryKey key(u"Limits", true);
    // The limit applies to reading: both writes succeed, 254 characters read back, and 255 give
    // the default as if the value were not there.
    key.WriteString(u"Max", Base::CString(std::u16string(254, u'a').c_str()));
    key.WriteString(u"TooLong", Base::CString(std::u16string(255, u'b').c_str()));
    ASSERT_TRUE(key.IsSuccess(nullptr));
    EXPECT_EQ(key.ReadString(u"Max", u"", nullptr).Length(), 254);
    bool bFound = true;
    EXPECT_EQ(key.ReadString(u"TooLong", u"default", &bFound), Base::CString(u"default"));
    EXPECT_FALSE(bFound);

    // A two-byte binary is no bool; broken lines are no values but survive a rewrite.
    std::string strFile = key.GetStoreFile();
    // Replaces the file behind the open key. The reads below see the new content, so the key does
    // not hold on to what it wrote before.
    WriteBytes(strFile, "binary:Wide=0101\ndword:Bad=12x\nnonsense line\nsz:Ok=fine\n");
    EXPECT_TRUE(key.ReadBool(u"Wide", true, &bFound));
    EXPECT_FALSE(bFound);
    // "12x" is rejected as a whole and not read as 12.
    EXPECT_EQ(key.ReadInt(u"Bad", 9, &bFound), 9);
    EXPECT_FALSE(bFound);
    EXPECT_EQ(key.ReadString(u"Ok", u"", nullptr), Base::CString(u"fine"));
    // Writing one value rewrites the file, which must carry over the lines the reader could not
    // use.
    key.WriteInt(u"New", 1);
    std::string strText = ReadBytes(strFile);
    EXPECT_NE(strText.find("nonsense line"), std::string::npos) << strText;
    EXPECT_NE(strText.find("sz:Ok=fine"), std::string::npos) << strText;
}

TEST_F(Registry, WriteIfDefaultStoresTheDefaultOnce)
{
    CRegistryKey key(u"Defaults", true);
    bool bFound = true;
    EXPECT_EQ(key.ReadString_WriteIfDefault(u"Lang", u"English", &bFound), Base::CString(u"English"));
    EXPECT_FALSE(bFound);
    EXPECT_TRUE(key.IsSuccess(nullptr)); // the read's "not found" is dropped
    // The first call stored "English", so the new default "German" is ignored.
    EXPECT_EQ(key.ReadString_WriteIfDefault(u"Lang", u"German", &bFound), Base::CString(u"English"));
    EXPECT_TRUE(bFound);
    EXPECT_EQ(key.ReadInt_WriteIfDefault(u"Volume", 80, &bFound), 80);
    EXPECT_FALSE(bFound);
    // Read through a new object to show that the default really reached the store.
    EXPECT_EQ(CRegistryKey(u"Defaults", true).ReadInt(u"Volume", 0, &bFound), 80);
    EXPECT_TRUE(key.IsSuccess(nullptr));
}

TEST_F(Registry, EncodedValuesRoundTripAndNeedTheirKey)
{
    CRegistryKey key(u"Prep", true);
    key.WriteString_Prep("17", u"Serial", u"ABC-\u00fc123");
    key.WriteInt_Prep("17", u"Level", 12);
    // A plain read returns the encoded text, which must not show the original.
    Base::CString strStored = key.ReadString(u"Serial", u"", nullptr);
    EXPECT_EQ(strStored.IndexOf(u"ABC"), -1) << Narrow(strStored);

    bool bFound = false;
    EXPECT_EQ(key.ReadString_Prep("17", u"Serial", u"", &bFound), Base::CString(u"ABC-\u00fc123"));
    EXPECT_TRUE(bFound);
    EXPECT_EQ(key.ReadInt_Prep("17", u"Level", 0, &bFound), 12);
    // Another key text does not decode: the default comes back though the value is there.
    EXPECT_EQ(key.ReadString_Prep("99", u"Serial", u"dflt", &bFound), Base::CString(u"dflt"));
    EXPECT_TRUE(bFound);

    EXPECT_EQ(key.ReadInt_WriteIfDefault_Prep("17", u"Best", 5, &bFound), 5);
    EXPECT_FALSE(bFound);
    EXPECT_EQ(key.ReadInt_Prep("17", u"Best", 0, nullptr), 5);
    // Clears what the calls before may have left, so that the error checked below comes from the
    // next call.
    key.ClearError();
    EXPECT_EQ(key.ReadString_WriteIfDefault_Prep("17", u"Name", u"Peon", &bFound), Base::CString(u"Peon"));
    EXPECT_EQ(key.GetError(), Base::CString(u"Name was not found.")); // kept, unlike the plain write-back
    EXPECT_EQ(key.ReadString_Prep("17", u"Name", u"", nullptr), Base::CString(u"Peon"));
}

TEST_F(Registry, UnwritableStoreReportsCantWrite)
{
    // A plain file takes the place of the configuration folder, so the folders below it cannot be
    // created.
    WriteBytes(m_folder.Path() + "/config", "a file where the folder should be");
    CRegistryKey key(u"Nowhere", true);
    EXPECT_FALSE(key.WriteInt(u"x", 1));
    Base::CString strError;
    EXPECT_FALSE(key.IsSuccess(&strError));
    EXPECT_EQ(key.GetError(), Base::CString(u"can't write"));
}

TEST_F(Registry, TwoProcessesWritingOneKeyKeepEveryValue)
{
    constexpr int c_cWrites = 40;
    // Forked before the key is made, so that each process opens the store through an object of its
    // own.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    const char16_t* pszPrefix = pid == 0 ? u"child" : u"parent";
    CRegistryKey key(u"Shared", true);
    // The names differ between the processes, so all 80 values must survive. A process that wrote
    // back an outdated copy of the file would wipe out some of the other's.
    for (int i = 0; i < c_cWrites; ++i)
        key.WriteInt(Base::CString(32, u"%s%d", pszPrefix, i), i);
    // The child must not return into the test framework, where it would run the fixture's teardown
    // and the remaining tests a second time.
    if (pid == 0)
        _exit(key.IsSuccess(nullptr) ? 0 : 1);
    int nStatus = 0;
    // Waiting for the child makes sure that all its writes are done before the values are read.
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    CRegistryKey reader(u"Shared", true);
    for (int i = 0; i < c_cWrites; ++i)
    {
        // The default -1 is never written, so a lost value cannot pass for a real one.
        EXPECT_EQ(reader.ReadInt(Base::CString(32, u"child%d", i), -1, nullptr), i);
        EXPECT_EQ(reader.ReadInt(Base::CString(32, u"parent%d", i), -1, nullptr), i);
    }
}
