/*
 * Drives the application's frame loop by hand and checks shutdown, update callbacks, wait events,
 * service stops and the processor workload. Most tests call RunFrame with a zero timeout and then
 * look at what a recording sink or the shared string s_strCalls has gathered. Callbacks get
 * pointers to data on the test's stack, so a test has to remove them, or let them run out, before
 * that data goes away. The service stop cases run in child processes and report through their exit
 * code.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/ApplicationImpl.h"
#include "outside/Base/Random.h"

#include <chrono>
#include <csignal>
#include <string>

namespace
{

// Counts the notices it gets and can veto a shutdown through bAllowShutdown.
class CRecordingSink : public Bedrox::IApplicationSink
{
public:
    int cShutdown = 0;
    int cServiceStopped = 0;
    bool bAllowShutdown = true;

    int GetExitCode() override { return 0; }
    void OnShutdown() override { ++cShutdown; }
    bool CanShutdown() override { return bAllowShutdown; }
    void OnServiceStopped() override { ++cServiceStopped; }
};

// One letter is added for each callback run, in call order. It is shared by the tests, so each
// test that compares it clears it first.
std::string s_strCalls;

struct SCallbackData
{
    char chName;
    int cCallsLeft; // returns false (asks to be removed) once this reaches 0
};

// Counts down and asks to be removed when the count reaches 0: with cCallsLeft 2, the first call
// leaves 1 and returns true, the second leaves 0 and returns false.
bool Callback(void* pData, bool)
{
    auto* p = static_cast<SCallbackData*>(pData);
    s_strCalls += p->chName;
    return --p->cCallsLeft > 0;
}

// Writes the name in upper case, so the string shows which of the two functions ran for the same
// data. It stays registered until someone removes it.
bool OtherCallback(void* pData, bool)
{
    s_strCalls += char(std::toupper(static_cast<SCallbackData*>(pData)->chName));
    return true;
}

// Lives outside the tests because AddingCallback has no data pointer to reach a test's own object
// through.
SCallbackData s_late{'l', 100};

// Adds another callback while the run is going on.
bool AddingCallback(void*, bool)
{
    s_strCalls += '+';
    Bedrox::g_pApp->SetUpdateCallbackFunction(&Callback, &s_late);
    // Removes itself after one call, so '+' appears once and s_late is registered just once.
    return false;
}

} // namespace

TEST(MessageLoop, PostedQuitEndsRunFrameForGood)
{
    CTestApp app({u"grunk"});
    CRecordingSink sink;
    app->SetSink(&sink);
    EXPECT_TRUE(app->RunFrame(0));
    Bedrox::PostQuitMessage(3);
    EXPECT_FALSE(app->RunFrame(0));
    // The quit message was taken by the frame before, so this result comes from the lasting
    // shutdown state.
    EXPECT_FALSE(app->RunFrame(0));
    EXPECT_TRUE(app->IsShuttingDown());
    EXPECT_EQ(sink.cShutdown, 1);
    EXPECT_FALSE(app->Shutdown(0));
    app->SetSink(nullptr);
}

TEST(MessageLoop, ShutdownOnceAndOnlyWhenTheSinkAgrees)
{
    CTestApp app({u"grunk"});
    CRecordingSink sink;
    // A refused shutdown must leave no trace: the loop goes on, and OnShutdown has run just once
    // by the end of the test.
    sink.bAllowShutdown = false;
    app->SetSink(&sink);
    EXPECT_FALSE(app->Shutdown(0));
    EXPECT_FALSE(app->IsShuttingDown());
    EXPECT_TRUE(app->RunFrame(0));
    sink.bAllowShutdown = true;
    EXPECT_TRUE(app->Shutdown(0));
    EXPECT_FALSE(app->Shutdown(0));
    EXPECT_FALSE(app->RunFrame(0));
    EXPECT_EQ(sink.cShutdown, 1);
    app->SetSink(nullptr);
}

// The frame that follows a shutdown is the loop's last: it returns without waiting out its
// timeout (a minute here, so a wait would show however slow the host).
TEST(MessageLoop, FrameAfterShutdownDoesNotWait)
{
    CTestApp app({u"grunk"});
    EXPECT_TRUE(app->Shutdown(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(app->RunFrame(60000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(MessageLoop, CallbacksChangedDuringARunTakeEffectOnTheNext)
{
    CTestApp app({u"grunk"});
    s_strCalls.clear();
    SCallbackData a{'a', 2}, b{'b', 100};
    s_late.cCallsLeft = 100;
    app->SetUpdateCallbackFunction(&Callback, &a);
    app->SetUpdateCallbackFunction(&AddingCallback, nullptr);
    app->SetUpdateCallbackFunction(&Callback, &b);
    app->RunFrame(0);
    // The callback added in the middle of this run is not called yet, although it was registered
    // before b had its turn.
    EXPECT_EQ(s_strCalls, "a+b");
    app->RunFrame(0);
    // The second run adds "abl": '+' has removed itself, a makes its last call, and the late
    // callback comes last because it was added last.
    EXPECT_EQ(s_strCalls, "a+bab" "l"); // a removed itself after this call
    app->RunFrame(0);
    EXPECT_EQ(s_strCalls, "a+babl" "bl");
    EXPECT_TRUE(app->HasUpdateCallbackData(&b));
    EXPECT_FALSE(app->HasUpdateCallbackData(&a));
    // Takes out both b and s_late, which share this function. Teardown keeps calling callbacks
    // until none is left, and b is destroyed before the app.
    app->RemoveUpdateCallbacksByFunction(&Callback);
}

TEST(MessageLoop, RemovingByDataTakesEveryMatchAndKeepsTheOrder)
{
    CTestApp app({u"grunk"});
    // AddUpdateCallback is reached through the implementation class. It appends an entry even when
    // the data is already registered, while SetUpdateCallbackFunction swaps the function of the
    // existing entry.
    auto* pImpl = static_cast<Bedrox::CApplicationImpl*>(Bedrox::g_pApp);
    s_strCalls.clear();
    SCallbackData x{'x', 100}, y{'y', 100}, z{'z', 100};
    pImpl->AddUpdateCallback(&Callback, &x);
    pImpl->AddUpdateCallback(&Callback, &y);
    pImpl->AddUpdateCallback(&OtherCallback, &x); // duplicates by data are allowed
    pImpl->AddUpdateCallback(&Callback, &z);
    app->RunFrame(0);
    EXPECT_EQ(s_strCalls, "xyXz");
    EXPECT_TRUE(app->RemoveUpdateCallbacksByData(&x));
    // The first call took both entries for x, so there is nothing left to remove.
    EXPECT_FALSE(app->RemoveUpdateCallbacksByData(&x));
    app->RunFrame(0);
    EXPECT_EQ(s_strCalls, "xyXzyz");
    app->SetUpdateCallbackFunction(&OtherCallback, &y); // replaces y's function in place
    app->RunFrame(0);
    // The last run adds "Yz": y kept its place ahead of z and only its function changed.
    EXPECT_EQ(s_strCalls, "xyXzyzYz");
    // Takes z, the last entry that uses Callback; y now has the other function and needs its own
    // removal.
    EXPECT_TRUE(app->RemoveUpdateCallbacksByFunction(&Callback));
    EXPECT_TRUE(app->RemoveUpdateCallback(&OtherCallback, &y));
    EXPECT_FALSE(app->HasUpdateCallbackData(&y));
}

TEST(MessageLoop, TeardownRunsCallbacksUntilTheyAllRemovedThemselves)
{
    s_strCalls.clear();
    // Declared outside the app's scope because the callback still uses it during the app's
    // teardown.
    SCallbackData slow{'s', 3};
    {
        CTestApp app({u"grunk"});
        app->SetUpdateCallbackFunction(&Callback, &slow);
    }
    // No frame was run, so all three calls come from teardown, which goes on until the count
    // reaches 0.
    EXPECT_EQ(s_strCalls, "sss");
}

TEST(MessageLoop, WaitEventsAreWatchedAndClosed)
{
    CTestApp app({u"grunk"});
    Bedrox::HANDLE h = app->CreateWaitEvent(true);
    ASSERT_NE(h, Bedrox::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(app->SignalEvent(h));
    EXPECT_TRUE(h->IsSet());
    EXPECT_TRUE(app->RunFrame(10)); // returns at once: the event is set
    EXPECT_TRUE(h->IsSet());         // a manual-reset event stays set
    app->CloseWaitEvent(h);
    EXPECT_TRUE(app->SignalWakeEvent());
    EXPECT_TRUE(app->RunFrame(10));
    EXPECT_FALSE(app->GetWakeEvent()->IsSet()); // the wake event resets itself once taken
}

// The stop request is process-wide, so each case runs in a child process.
TEST(MessageLoopDeathTest, ServiceStopIsToldToTheSinkOnce)
{
    // The child leaves through _Exit, which skips destructors, so teardown cannot change the
    // counts; exit code 0 means that every condition held. The two extra frames would show a
    // repeated notice.
    EXPECT_EXIT(
        {
            CTestApp app({u"grunk"});
            CRecordingSink sink;
            app->SetSink(&sink);
            Bedrox::IApplication::OnServiceStoppedPrivate(true);
            bool bRunning = app->RunFrame(0);
            app->RunFrame(0);
            app->RunFrame(0);
            std::_Exit(!bRunning && sink.cServiceStopped == 1 && sink.cShutdown == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The signal is raised inside the child between two frames. If the application did not handle it,
// the child would be killed by the signal and the check for a normal exit with code 0 would fail.
TEST(MessageLoopDeathTest, TerminateSignalStopsAService)
{
    EXPECT_EXIT(
        {
            CTestApp app({u"grunk"});
            CRecordingSink sink;
            app->SetSink(&sink);
            app->SetIsService(true);
            bool bBefore = app->RunFrame(0);
            std::raise(SIGTERM);
            bool bAfter = app->RunFrame(0);
            std::_Exit(bBefore && !bAfter && sink.cServiceStopped == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MessageLoop, ProcessorWorkloadDrawsAFixedCountARound)
{
    CTestApp app({u"grunk"});
    // Seeded after the app is built, so that numbers drawn during start-up cannot shift the
    // sequence.
    Base::g_randnumgen.SetSeed(7);
    // A copy taken before the workload; it is stepped forward below until it catches up with the
    // real generator.
    Base::CRandomNumberGenerator expected = Base::g_randnumgen;
    double flPower = app->CalcCPUPower();
    EXPECT_GE(flPower, 1.0);
    EXPECT_LE(flPower, 1000.0);
    // Each round draws 1 + 100 + 40 + 400 numbers; the workload stops after 40 rounds at most.
    int cRounds = 0;
    // Compares only at round boundaries. A workload that drew any other count would never match,
    // and the cap of 40 rounds, or 21640 numbers, ends the search.
    while (!(expected == Base::g_randnumgen) && cRounds < 40)
    {
        for (int i = 0; i < 541; ++i)
            expected.Next();
        ++cRounds;
    }
    EXPECT_TRUE(expected == Base::g_randnumgen);
    // Zero rounds would mean that the workload had not drawn from this generator at all.
    EXPECT_GE(cRounds, 1);
}
