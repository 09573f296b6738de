/*
 * Checks what is in place once an application starts, and what the global sink offers without one.
 * The tests cover the module path, the message box fallback, text conversion, URL escaping and the
 * folders for application and user data. Folder lookups depend on environment variables and on the
 * -mydocs switch, so that test sets both before it asks.
 */
#include "BedroxTestSupport.h"

#include "outside/Base/BedroxSink.h"

#include <unistd.h>

TEST(Startup, ModulePathIsTheProgramFolderWithATrailingSlash)
{
    CTestApp app({u"grunk"});
    // On Linux this link leads to the running program's file, which gives a path to compare with
    // that does not come from the application.
    std::string strExe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(Narrow(Bedrox::g_szModulePath), strExe.substr(0, strExe.rfind('/') + 1));
    EXPECT_EQ(Narrow(app->GetExeFolder()) + Narrow(app->GetExeFileName(false)), strExe);
}

TEST(Startup, SinkAnswersWithoutTheApplicationObject)
{
    // This test needs a process without an application, so it stops here if an object is still
    // registered.
    ASSERT_EQ(Bedrox::g_pApp, nullptr);
    EXPECT_FALSE(Base::g_psinkBedrox->AskOutOfMemory()); // nobody to ask
    testing::internal::CaptureStderr();
    Bedrox::MsgBox(u"text", u"title"); // the system box: standard error without a display
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "title: text\n");
    // The last character takes four bytes in UTF-8 and a surrogate pair in UTF-16, so the round
    // trip also covers text beyond 16 bits.
    Base::CString strRound = Base::g_psinkBedrox->Utf8ToWide("Gr\xC3\xBCn \xF0\x9F\x98\x80");
    EXPECT_STREQ(Base::g_psinkBedrox->ToUtf8(strRound).c_str(), "Gr\xC3\xBCn \xF0\x9F\x98\x80");
    EXPECT_TRUE(Base::g_psinkBedrox->ToUtf8(Base::CString()).IsEmpty());
}

TEST(Startup, UrlSpacesBecomeEscapesWhetherOrNotTheUrlIsValid)
{
    struct SCase
    {
        const char16_t* pszIn;
        const char* pszOut;
    } aCases[] = {
        {u"http://example.com/a b/c", "http://example.com/a%20b/c"},
        {u"no url at all", "no%20url%20at%20all"},
    };
    // Each case goes through the wide and the narrow function, which must agree.
    for (const SCase& c : aCases)
    {
        Base::CString str(c.pszIn);
        Base::g_psinkBedrox->CanonicalizeUrlWide(str);
        EXPECT_EQ(Narrow(str), c.pszOut);
        Base::CAnsiString strNarrow = Base::g_psinkBedrox->ToUtf8(Base::CString(c.pszIn));
        Base::g_psinkBedrox->CanonicalizeUrlNarrow(strNarrow);
        EXPECT_STREQ(strNarrow.c_str(), c.pszOut);
    }
}

TEST(Startup, FoldersOfTheApplication)
{
    CScratchFolder folder;
    setenv("XDG_DATA_HOME", (folder.Path() + "/data").c_str(), 1);
    {
        CTestApp app({u"grunk", u"-mydocs", u"/games/docs/"});
        // The application's name is added below XDG_DATA_HOME, and the folder is created by the
        // call.
        EXPECT_EQ(Narrow(app->GetAppDataFolder(true)), folder.Path() + "/data/GrunkTest/");
        EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/data/GrunkTest"));
        // A folder given with -mydocs is used as it stands, without the application's name behind
        // it.
        EXPECT_EQ(Narrow(app->GetUserDataFolder(true)), "/games/docs/");
    }
    setenv("XDG_DOCUMENTS_DIR", (folder.Path() + "/docs").c_str(), 1);
    CTestApp app({u"grunk", u"-mydocs"}); // no value: the documents folder
    EXPECT_EQ(Narrow(app->GetUserDataFolder(false)), folder.Path() + "/docs/GrunkTest/");
    // The variables belong to the whole process and would otherwise steer the tests that follow.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_TRUE(app->SetWorkingFolder(Wide(folder.Path())));
    EXPECT_GT(app->GetMemorySize(), 0u);
    EXPECT_FALSE(app->GetMachineName().IsEmpty());
}
