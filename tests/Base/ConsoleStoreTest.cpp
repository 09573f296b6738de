/*
 * Runs command lines through the console store and checks which function is called, with which
 * arguments, and what text comes back. The handlers get the context pointer given at registration,
 * mostly an SCalls in which they leave their mark. That lets a test see both that a line arrived
 * and that a refused one did not.
 */
#include "AssertRecorder.h"
#include "outside/Base/ConsoleStore.h"

#include <gtest/gtest.h>

#include <string>

using Base::CConsoleStore;
using Base::CString;

namespace
{

struct SCalls
{
    int cCalls = 0;
    int an[3] = {};
    float f = 0.0f;
    std::u16string strText;
};

SCalls* Calls(void* pContext)
{
    return static_cast<SCalls*>(pContext);
}

void Bump(void* pContext)
{
    ++Calls(pContext)->cCalls;
}
void SetInt(void* pContext, int n)
{
    Calls(pContext)->an[0] = n;
}
CString Report(void* pContext)
{
    return CString(50, u"%d calls", Calls(pContext)->cCalls);
}
CString Place(void* pContext, int a, int b, int c)
{
    Calls(pContext)->an[0] = a;
    Calls(pContext)->an[1] = b;
    Calls(pContext)->an[2] = c;
    return u"Success";
}
CString SetFloat(void* pContext, float f)
{
    Calls(pContext)->f = f;
    return u"ok";
}
CString Echo(void* pContext, const CString& str)
{
    Calls(pContext)->strText = str.c_str();
    return str;
}
CString NoContext(void* pContext)
{
    return pContext == nullptr ? u"none" : u"some";
}

// Copies the answer into a std::u16string, so EXPECT_EQ compares characters and not addresses.
std::u16string Exec(CConsoleStore& store, const char16_t* pszLine)
{
    return store.Execute(pszLine).c_str();
}

} // namespace

TEST(ConsoleStore, ParsesArgumentsForEachKind)
{
    CConsoleStore store;
    SCalls calls;
    store.AddCommand(u"Bump", &Bump, &calls);
    store.AddCommand(u"SetInt", &SetInt, &calls);
    store.AddCommand(u"Report", &Report, &calls);
    store.AddCommand(u"Refinery", &Place, &calls);
    store.AddCommand(u"SetDamage", &SetFloat, &calls);
    store.AddCommand(u"Player", &Echo, &calls);
    // The untyped form takes the kind and the function separately, so the two have to agree:
    // FT_STRING goes with a function that takes only the context and returns a CString.
    store.AddCommandCommon(u"Raw", CConsoleStore::FT_STRING,
                           reinterpret_cast<CConsoleStore::PFN_ANY>(&NoContext), nullptr);

    EXPECT_EQ(Exec(store, u"bump"), u"");
    EXPECT_EQ(Exec(store, u"  BUMP  "), u"");
    EXPECT_EQ(Exec(store, u"report"), u"2 calls");
    EXPECT_EQ(Exec(store, u"SetInt -42"), u"");
    EXPECT_EQ(calls.an[0], -42);
    EXPECT_EQ(Exec(store, u"Refinery 1 +20\t30"), u"Success");
    EXPECT_EQ(calls.an[1], 20);
    EXPECT_EQ(calls.an[2], 30);
    EXPECT_EQ(Exec(store, u"SetDamage 2.5"), u"ok");
    EXPECT_EQ(calls.f, 2.5f);
    // A text argument is the rest of the line: blanks around it go, the two spaces inside stay.
    EXPECT_EQ(Exec(store, u"player   Big  Bob  "), u"Big  Bob");
    // Missing text counts as empty text, whereas a missing number is refused.
    EXPECT_EQ(Exec(store, u"player"), u"");
    EXPECT_EQ(Exec(store, u"raw"), u"none");
    EXPECT_EQ(Exec(store, u""), u"");
}

TEST(ConsoleStore, RefusesLinesThatDoNotFit)
{
    CConsoleStore store;
    SCalls calls;
    store.AddCommand(u"Bump", &Bump, &calls);
    store.AddCommand(u"SetInt", &SetInt, &calls);
    store.AddCommand(u"Refinery", &Place, &calls);
    store.AddCommand(u"SetDamage", &SetFloat, &calls);

    // 2147483648 is one more than an int can hold and has to be refused, not wrapped.
    struct SCase
    {
        const char16_t* pszLine;
        const char16_t* pszAnswer;
    } aCases[] = {
        {u"Nope 1", u"Unknown command \"Nope\"."},
        {u"Bump 1", u"Usage: Bump"},
        {u"SetInt", u"Usage: SetInt <int>"},
        {u"SetInt 12x", u"Usage: SetInt <int>"},
        {u"SetInt 2147483648", u"Usage: SetInt <int>"},
        {u"SetInt 1 2", u"Usage: SetInt <int>"},
        {u"Refinery 1 2", u"Usage: Refinery <int> <int> <int>"},
        {u"Refinery 1 2 z", u"Usage: Refinery <int> <int> <int>"},
        {u"SetDamage fast", u"Usage: SetDamage <number>"},
        {u"SetDamage inf", u"Usage: SetDamage <number>"},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Exec(store, c.pszLine), c.pszAnswer) << int(&c - aCases);
    // Arguments have to be checked before the call: had "Refinery 1 2 z" reached Place, an[0]
    // would no longer be 0.
    EXPECT_EQ(calls.cCalls, 0);
    EXPECT_EQ(calls.an[0], 0);

    // The same digits with a minus sign are the lowest int and fit.
    EXPECT_EQ(Exec(store, u"SetInt -2147483648"), u"");
    EXPECT_EQ(calls.an[0], INT32_MIN);
}

TEST(ConsoleStore, RegisteringANameAgainReplacesIt)
{
    CConsoleStore store;
    SCalls first, second;
    store.AddCommand(u"loadstage", &Report, &first);
    store.AddCommand(u"LoadStage", &Report, &second);
    // Only the second context has 7 calls, so the answer tells which registration is in force; the
    // names differ only in case and count as one.
    second.cCalls = 7;
    EXPECT_EQ(store.GetCommandCount(), 1);
    EXPECT_EQ(Exec(store, u"loadstage"), u"7 calls");

    // Bad registrations are refused, each reported as a broken precondition.
    CAssertRecorder recorder;
    store.AddCommandCommon(u"", CConsoleStore::FT_VOID, reinterpret_cast<CConsoleStore::PFN_ANY>(&Bump),
                           nullptr);
    store.AddCommandCommon(u"Odd", CConsoleStore::FUNCTYPE(7),
                           reinterpret_cast<CConsoleStore::PFN_ANY>(&Bump), nullptr);
    EXPECT_EQ(recorder.All().size(), 2u);
    EXPECT_EQ(store.GetCommandCount(), 1);
    EXPECT_FALSE(store.HasCommand(u"Odd"));
}

TEST(ConsoleStore, TheProcessStoreExistsFromLoadTime)
{
    ASSERT_NE(Base::g_pConsoleStore, nullptr);
    // This store belongs to the whole process and keeps the command after the test, so the name
    // must not be one that other code registers.
    Base::g_pConsoleStore->AddCommand(u"ConsoleStoreTestCommand", &NoContext);
    EXPECT_TRUE(Base::g_pConsoleStore->HasCommand(u"consolestoretestcommand"));
}
