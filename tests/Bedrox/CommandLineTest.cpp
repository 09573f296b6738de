/*
 * Starts the application object from made-up argument lists and checks how switches are found,
 * read, added and removed. Apart from the last test, this goes through CTestApp, which sets up the
 * global application in its constructor and takes it down in its destructor. Each case therefore
 * gets its own object in a scope that ends before the next begins. The last test calls InitBedrox
 * directly to watch an assertion fail.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/Application.h"

using Strings = std::vector<std::string>;

TEST(CommandLine, SwitchesMatchWholeArgumentsIgnoringCase)
{
    CTestApp app({u"grunk", u"-PORT", u"5", u"-portx", u"7", u"-port=9"});
    EXPECT_TRUE(app->HasArg(u"-port"));
    EXPECT_EQ(Narrow(app->GetArgValue(u"-port")), "5");
    EXPECT_EQ(Narrow(app->GetArgValue(u"-PortX")), "7");
    EXPECT_EQ(app->GetArgValue(u"-por"), nullptr);   // no prefix matching
    EXPECT_TRUE(app->HasArg(u"-port=9"));            // one argument, not a switch with a value
    EXPECT_TRUE(app->HasArg(u"grunk"));               // argument 0 takes part in the search
}

TEST(CommandLine, FirstOccurrenceWinsAndTheLastArgumentHasNoValue)
{
    CTestApp app({u"grunk", u"-map", u"a", u"-map", u"b", u"-port"});
    EXPECT_EQ(Narrow(app->GetArgValue(u"-map")), "a");
    EXPECT_EQ(Narrow(app->GetArgString(u"-map")), "a");
    EXPECT_TRUE(app->HasArg(u"-port"));
    // The switch is found but stands last, so no argument is left to be its value: one call
    // answers null, the other an empty string.
    EXPECT_EQ(app->GetArgValue(u"-port"), nullptr);
    EXPECT_TRUE(app->GetArgString(u"-port").IsEmpty());
}

TEST(CommandLine, GetArgValuesNeedsEveryValue)
{
    CTestApp shortList({u"grunk", u"-res", u"800"});
    int an[2] = {0, 0};
    EXPECT_FALSE(shortList->GetArgValues(u"-res", an, 2));
    EXPECT_TRUE(shortList->GetArgValues(u"-res", an, 1));
    EXPECT_EQ(an[0], 800);
}

TEST(CommandLine, GetArgValuesFillsIntegers)
{
    CTestApp app({u"grunk", u"-res", u"800", u"600"});
    int an[2] = {0, 0};
    ASSERT_TRUE(app->GetArgValues(u"-res", an, 2));
    EXPECT_EQ(an[0], 800);
    EXPECT_EQ(an[1], 600);
    EXPECT_FALSE(app->GetArgValues(u"-missing", an, 1));
}

TEST(CommandLine, RemoveArgTakesTheSwitchAndItsValues)
{
    // A count of -1 leaves even the switch in place yet still returns true, so the result tells
    // that the switch was found, not that the list changed.
    struct SCase
    {
        std::vector<std::u16string> aArgs;
        const char16_t* pszSwitch;
        int cValues;
        bool bResult;
        Strings aAfter;
    } aCases[] = {
        {{u"p", u"-x", u"2000", u"-y"}, u"-X", 1, true, {"p", "-y"}},
        {{u"p", u"-y", u"-x"}, u"-x", 1, true, {"p", "-y"}}, // stops when the list runs out
        {{u"p", u"-x", u"1", u"2", u"3"}, u"-x", 2, true, {"p", "3"}},
        {{u"p", u"-x", u"1"}, u"-x", -1, true, {"p", "-x", "1"}},
        {{u"p", u"-x", u"1"}, u"-z", 1, false, {"p", "-x", "1"}},
    };
    for (const SCase& c : aCases)
    {
        CTestApp app(c.aArgs);
        EXPECT_EQ(app->RemoveArg(c.pszSwitch, c.cValues), c.bResult);
        EXPECT_EQ(app.Args(), c.aAfter);
    }
}

TEST(CommandLine, AddedArgumentsFollowAndKeepPointersInStep)
{
    CTestApp app({u"grunk", u"-port", u"1"});
    for (int i = 0; i < 40; ++i)
        app->AddArg(Base::CString(16, u"-a%d", i));
    // A second -port must not hide the first. The list ends up with 3 + 40 + 2 = 45 arguments: -a0
    // at index 3, -a39 at 42 and this value at 44.
    app->AddArg(u"-port");
    app->AddArg(u"2");
    EXPECT_EQ(Narrow(app->GetArgValue(u"-port")), "1");
    Strings aArgs = app.Args();
    ASSERT_EQ(aArgs.size(), 45u);
    EXPECT_EQ(aArgs[3], "-a0");
    EXPECT_EQ(aArgs[42], "-a39");
    EXPECT_EQ(aArgs[44], "2");
}

TEST(CommandLine, InitParamsKeepTheProcessArguments)
{
    CTestApp app({u"grunk", u"-x"});
    app->AddArg(u"-y");
    Bedrox::SInitBedroxParams* pParams = app->GetInitParams();
    // The count stays at the two starting arguments although -y was added, and the name pointer is
    // null, so the name has to come from GetAppName.
    EXPECT_EQ(pParams->argc, 2);
    EXPECT_EQ(pParams->szAppName, nullptr);
    EXPECT_EQ(Narrow(app->GetAppName()), "GrunkTest");
}

TEST(CommandLine, SleepAtStartIsRemovedUnlessItHasNoValue)
{
    {
        CTestApp app({u"grunk", u"-sleepatstart", u"0", u"-x"});
        EXPECT_EQ(app.Args(), (Strings{"grunk", "-x"}));
    }
    {
        CTestApp app({u"grunk", u"-sleepatstart"});
        EXPECT_EQ(app.Args(), (Strings{"grunk", "-sleepatstart"}));
    }
}

TEST(CommandLine, SimulatedDebuggerSwitches)
{
    // When both switches are given, as in the last case, the off switch wins.
    struct SCase
    {
        std::vector<std::u16string> aArgs;
        bool bAttached;
    } aCases[] = {
        {{u"p"}, false}, // whether or not a debugger traces the tests
        {{u"p", u"-simdebuggeron"}, true},
        {{u"p", u"-simdebuggeroff"}, false},
        {{u"p", u"-simdebuggeron", u"-simdebuggeroff"}, false},
    };
    for (const SCase& c : aCases)
    {
        CTestApp app(c.aArgs);
        EXPECT_EQ(app->IsDebuggerAttached(), c.bAttached);
        app->RemoveArg(u"-simdebuggeroff", 0); // later changes of the list do not count
        EXPECT_EQ(app->IsDebuggerAttached(), c.bAttached);
    }
}

TEST(CommandLine, LongApplicationNameAsserts)
{
    std::vector<std::string> aSeen;
    Base::PFN_ASSERT_HANDLER pfnOld = Base::g_pAssertHandler;
    // The handler is a plain function pointer, so the lambda cannot capture aSeen and reaches it
    // through this static pointer.
    static std::vector<std::string>* s_pSeen;
    s_pSeen = &aSeen;
    Base::g_pAssertHandler = [](const char* psz, const char*, int)
    {
        s_pSeen->push_back(psz);
        return false;
    };
    std::u16string strName(256, u'n');
    std::u16string strProgram = u"p";
    const char16_t* apsz[] = {strProgram.c_str()};
    // CTestApp fixes the name to GrunkTest, so the parameters are filled by hand to pass 256
    // characters, which fails the length check.
    Bedrox::SInitBedroxParams params;
    params.szAppName = strName.c_str();
    params.argc = 1;
    params.argv = apsz;
    Bedrox::InitBedrox(params);
    Bedrox::DeInitBedrox();
    // The old handler returns before aSeen goes out of scope, or a later assertion would write to
    // a dead vector.
    Base::g_pAssertHandler = pfnOld;
    EXPECT_EQ(aSeen, (Strings{"m_strAppName.Length() < SizeOfArray(s_szAppName)"}));
}
