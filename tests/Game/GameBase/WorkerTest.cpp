#include "GameBase/Worker.h"
#include "GameTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

#include <string>
#include <vector>

using namespace Game;

namespace
{

std::vector<std::string> g_log;

// A task that answers scripted step results and logs what happens to it.
class CScriptedTask : public ITask
{
public:
    CScriptedTask(const char* pszName, std::vector<int> aResults, bool bAgrees = true)
        : ITask(TK_GOAL), m_strName(pszName), m_aResults(std::move(aResults)), m_bAgrees(bAgrees)
    {
    }
    Base::CString GetDescription() const override
    {
        Base::CString str;
        str.SetFromAnsi(m_strName.c_str(), false);
        return str;
    }
    int OnBegin() override { return Step("begin"); }
    int OnExecute() override { return Step("exec"); }
    void OnDone() override { g_log.push_back(m_strName + " done"); }
    bool OnInterrupt(int nKind, bool bForce) override
    {
        g_log.push_back(m_strName + " interrupt " + std::to_string(nKind) + (bForce ? " forced" : ""));
        return m_bAgrees;
    }
    void SaveTask(Base::CDualOutBuffer&) override {}

private:
    int Step(const char* pszWhat)
    {
        g_log.push_back(m_strName + " " + pszWhat + "@" + std::to_string(ITimeLine::Now()));
        if (m_iNext < int(m_aResults.size()))
            return m_aResults[size_t(m_iNext++)];
        return c_nStepDone;
    }
    std::string m_strName;
    std::vector<int> m_aResults;
    int m_iNext = 0;
    bool m_bAgrees;
};

class CListeningWorker : public CWorker
{
public:
    bool IsIdleEventListener() const override { return true; }
    void OnIdle(ITask* pLastTask, bool bAborted) override
    {
        g_log.push_back(std::string("idle ") + (pLastTask ? "task" : "none") + (bAborted ? " aborted" : ""));
    }
};

class WorkerTest : public GameTest::CTimeLineFixture
{
protected:
    void SetUp() override
    {
        CTimeLineFixture::SetUp();
        g_log.clear();
        CWorker::ResetModule();
        CWorker::RegisterTaskLoaders();
    }
    void TearDown() override
    {
        m_worker.ClearTasks(true);
        m_worker.RemoveFromIdleList();
        CWorker::ResetModule();
        CGameObj::FlushGarbage();
        CTimeLineFixture::TearDown();
    }
    CWorker m_worker;
};

} // namespace

TEST_F(WorkerTest, StepResultsDriveTheQueue)
{
    // A begin of 0 executes at once; -2 completes and the next task starts in the same call.
    m_worker.ExecuteLater(new CScriptedTask("A", {0, c_nStepDone}));
    m_worker.ExecuteLater(new CScriptedTask("B", {5, 3, c_nStepAborted}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"A begin@0", "A exec@0", "A done", "B begin@0"}));
    g_log.clear();
    Advance(9);
    EXPECT_EQ(g_log, (std::vector<std::string>{"B exec@5", "B exec@8", "B interrupt 0 forced"}));
    EXPECT_TRUE(m_worker.GetTasks().IsEmpty());
    EXPECT_EQ(CWorker::s_cTriggered >= 2, true);
}

TEST_F(WorkerTest, WaitingTaskResumesOnlyWhenAsked)
{
    m_worker.ExecuteLater(new CScriptedTask("W", {c_nStepWait, c_nStepDone}));
    Advance(20);
    EXPECT_EQ(g_log, (std::vector<std::string>{"W begin@0"}));
    m_worker.Resume(3);
    Advance(4);
    EXPECT_EQ(g_log, (std::vector<std::string>{"W begin@0", "W exec@23", "W done"}));
}

TEST_F(WorkerTest, RateLimiterPutsADelayInFrontOfTheTwentyFirstStep)
{
    // Every restart of a waiting task is one step (its OnBegin) at tick 0.
    m_worker.ExecuteLater(new CScriptedTask("S", std::vector<int>(30, c_nStepWait)));
    for (int i = 0; i < 19; ++i)
        m_worker.RestartCurrentTask(true);
    EXPECT_EQ(m_worker.GetTasks().Count(), 1);
    m_worker.RestartCurrentTask(true); // the 21st step within the window
    ASSERT_EQ(m_worker.GetTasks().Count(), 2);
    EXPECT_EQ(m_worker.GetCurrentTask()->GetKind(), TK_DELAY);
    EXPECT_EQ(static_cast<CDelayTask*>(m_worker.GetCurrentTask())->GetDelay(), 100);
    EXPECT_EQ(m_worker.GetTicksUntilTriggered(), 100);
    // Twenty begins, then the yield to the delay; the refused step did not run.
    ASSERT_EQ(g_log.size(), 21u);
    EXPECT_EQ(g_log[19], "S begin@0");
    EXPECT_EQ(g_log[20], "S interrupt 2 forced");
    g_log.clear();
    Advance(101); // the delay ends and the task begins again
    EXPECT_EQ(g_log, (std::vector<std::string>{"S begin@100"}));
}

TEST_F(WorkerTest, InsertTaskRespectsARefusingCurrentTask)
{
    m_worker.ExecuteLater(new CScriptedTask("Busy", {10}, false));
    auto* pNew = new CScriptedTask("New", {10});
    EXPECT_FALSE(m_worker.InsertTask(pNew, false));
    ASSERT_EQ(m_worker.GetTasks().Count(), 2);
    EXPECT_EQ(m_worker.GetTasks()[1], pNew);
    EXPECT_TRUE(m_worker.IsInTimeLine()); // Busy keeps running

    auto* pForced = new CScriptedTask("Forced", {c_nStepWait});
    EXPECT_TRUE(m_worker.InsertTask(pForced, true));
    EXPECT_EQ(m_worker.GetCurrentTask(), pForced);
    EXPECT_FALSE(m_worker.IsInTimeLine());
    EXPECT_EQ(g_log.back(), "Forced begin@0");
}

TEST_F(WorkerTest, ClearTasksWithARefusingTaskReleasesTheOthers)
{
    CListeningWorker w;
    auto* pFirst = new CScriptedTask("First", {10}, false);
    auto* pSecond = new CScriptedTask("Second", {10});
    auto* pThird = new CScriptedTask("Third", {10});
    w.ExecuteLater(pFirst);
    w.ExecuteLater(pSecond);
    w.ExecuteLater(pThird);
    EXPECT_FALSE(w.ClearTasks(false));
    ASSERT_EQ(w.GetTasks().Count(), 1);
    EXPECT_EQ(w.GetCurrentTask(), pFirst);
    EXPECT_TRUE(pSecond->IsFlaggedForDeletion());
    EXPECT_TRUE(pThird->IsFlaggedForDeletion());

    EXPECT_TRUE(w.ClearTasks(true));
    EXPECT_TRUE(pFirst->IsFlaggedForDeletion());
    EXPECT_FALSE(w.IsInTimeLine());
    EXPECT_TRUE(w.IsOnIdleList());
    // Garbage waits while a worker is on the idle lists; the idle notice comes first.
    EXPECT_FALSE(CWorker::AreIdleTablesEmpty());
    g_log.clear();
    Advance(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"idle none aborted"}));
    EXPECT_FALSE(w.IsOnIdleList());
}

// A worker whose idle notice is logged under its name and may run a step of the test.
class CNamedIdleWorker : public CWorker
{
public:
    explicit CNamedIdleWorker(const char* pszName) : m_strName(pszName) {}
    bool IsIdleEventListener() const override { return true; }
    void OnIdle(ITask*, bool bAborted) override
    {
        g_log.push_back(m_strName + (bAborted ? " aborted" : ""));
        if (m_pfnOnIdle)
            m_pfnOnIdle();
    }
    std::string m_strName;
    void (*m_pfnOnIdle)() = nullptr;
};

TEST_F(WorkerTest, IdleWorkersAreToldInSerialOrderOncePerFlagAndNotAfterLeavingTheList)
{
    static CNamedIdleWorker* s_pB;
    static CNamedIdleWorker* s_pC;
    CNamedIdleWorker a("a"), b("b"), c("c"), d("d");
    s_pB = &b;
    s_pC = &c;
    ASSERT_LT(a.GetSerial(), b.GetSerial());
    ASSERT_LT(b.GetSerial(), c.GetSerial());
    // While a is told, c leaves the table being processed and b is flagged again for the next round.
    a.m_pfnOnIdle = [] {
        s_pC->RemoveFromIdleList();
        s_pB->FlagAsIdle(nullptr, false);
    };
    d.FlagAsIdle(nullptr, false);
    c.FlagAsIdle(nullptr, false);
    a.FlagAsIdle(nullptr, false);
    b.FlagAsIdle(nullptr, false);
    a.FlagAsIdle(nullptr, true); // a second flag updates the entry: one notice, the last one's values
    d.ExecuteLater(new CScriptedTask("Busy", {10})); // a worker with tasks again is passed over
    EXPECT_TRUE(a.IsOnIdleList() && b.IsOnIdleList() && c.IsOnIdleList());
    g_log.clear();
    CWorker::ProcessIdleWorkers();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a aborted", "b", "b"}));
    EXPECT_TRUE(CWorker::AreIdleTablesEmpty());
    d.ClearTasks(true);
    d.RemoveFromIdleList();
}

TEST_F(WorkerTest, SaveWorkerBytes)
{
    {
        Base::CDualOutBuffer out;
        m_worker.SaveWorker(out);
        ASSERT_EQ(out.GetWrittenSize(), 5);
        Base::CDualInBuffer in(out);
        EXPECT_EQ(in.GetInt(), m_worker.GetSerial());
        EXPECT_EQ(in.GetUChar(), 0);
    }
    m_worker.ExecuteLater(new CDelayTask(40));
    m_worker.ExecuteLater(new CSuspendTask());
    Advance(15);
    Base::CDualOutBuffer out;
    m_worker.SaveWorker(out);
    Base::CDualInBuffer in(out);
    EXPECT_EQ(in.GetInt(), m_worker.GetSerial());
    EXPECT_EQ(in.GetUChar(), 2);
    EXPECT_EQ(in.GetUChar(), TK_SUSPEND); // last task first
    EXPECT_EQ(in.GetUChar(), TK_DELAY);
    EXPECT_EQ(in.GetInt(), 25); // ticks until the worker fires
    EXPECT_EQ(in.GetBytesLeft(), 0);
}

TEST_F(WorkerTest, SaveAndLoadRestoreTheQueue)
{
    m_worker.ExecuteLater(new CDelayTask(40));
    m_worker.ExecuteLater(new CSuspendTask());
    Advance(10);
    Base::CDualOutBuffer out;
    m_worker.SaveWorker(out);

    CWorker loaded;
    Base::CDualInBuffer in(out);
    loaded.InitWorker(&in);
    EXPECT_TRUE(loaded.GetTasks().IsEmpty()); // restored when the game starts
    CWorker::FinishLoadedWorkers();
    ASSERT_EQ(loaded.GetTasks().Count(), 2);
    EXPECT_EQ(loaded.GetTasks()[0]->GetKind(), TK_DELAY);
    EXPECT_EQ(loaded.GetTasks()[1]->GetKind(), TK_SUSPEND);
    EXPECT_EQ(loaded.GetTicksUntilTriggered(), 30);
    loaded.ClearTasks(true);
}

TEST_F(WorkerTest, ASaveOfMoreThan255TasksStaysReadable)
{
    for (int i = 0; i < 300; ++i)
        m_worker.InsertTask(new CSuspendTask(), m_worker.GetTasks().Count());
    Base::CDualOutBuffer out;
    m_worker.SaveWorker(out);
    CWorker loaded;
    Base::CDualInBuffer in(out);
    loaded.InitWorker(&in);
    EXPECT_EQ(in.GetBytesLeft(), 0);
    EXPECT_FALSE(in.HasError());
    CWorker::FinishLoadedWorkers();
    EXPECT_EQ(loaded.GetTasks().Count(), 255);
    loaded.ClearTasks(true);
}

TEST_F(WorkerTest, CorruptRecordsFailTheLoadAndLeaveNothingBehind)
{
    struct SCase
    {
        uint8_t nKind;
        int ticks;
    };
    // Kinds without a loader (99, 0, 255) and a worker due a negative number of ticks.
    for (SCase c : {SCase{99, 1}, SCase{0, 1}, SCase{255, 1}, SCase{TK_SUSPEND, -5}})
    {
        Base::CDualOutBuffer out;
        out.PutInt(7);
        out.PutUChar(2);
        out.PutUChar(TK_DELAY);
        out.PutUChar(c.nKind);
        out.PutInt(c.ticks);
        Base::CDualInBuffer in(out);
        CWorker w;
        try
        {
            w.InitWorker(&in);
            FAIL() << "kind " << int(c.nKind) << " was accepted";
        }
        catch (const Base::CError& e)
        {
            EXPECT_EQ(e.GetMessage(), Base::CString(u"invalid save file GDU72"));
        }
        CWorker::FinishLoadedWorkers();
        EXPECT_TRUE(w.GetTasks().IsEmpty());
        w.ClearTasks(true); // the failed load left the worker enabled
        EXPECT_TRUE(w.GetTasks().IsEmpty());
    }
}

TEST_F(WorkerTest, LoadedTasksOfAWorkerThatGoesAwayOrOfADiscardedLoadNeverStart)
{
    m_worker.ExecuteLater(new CDelayTask(40));
    Base::CDualOutBuffer out;
    for (int i = 0; i < 4; ++i)
        m_worker.SaveWorker(out);
    Base::CDualInBuffer in(out);
    auto* pDestroyed = new CWorker();
    pDestroyed->InitWorker(&in);
    CWorker kept;
    kept.InitWorker(&in);
    auto* pFreed = new CWorker();
    pFreed->InitWorker(&in);
    ASSERT_EQ(CWorker::CountLoadedWorkers(), 3);
    pDestroyed->Destroy();
    delete pFreed;
    EXPECT_EQ(CWorker::CountLoadedWorkers(), 1);
    CWorker::FinishLoadedWorkers();
    ASSERT_EQ(kept.GetTasks().Count(), 1);
    EXPECT_EQ(kept.GetTicksUntilTriggered(), 40);
    kept.ClearTasks(true);

    CWorker discarded;
    discarded.InitWorker(&in);
    ASSERT_TRUE(discarded.IsAutoStartDisabled());
    CWorker::DiscardLoadedWorkers();
    EXPECT_EQ(CWorker::CountLoadedWorkers(), 0);
    EXPECT_FALSE(discarded.IsAutoStartDisabled());
    CWorker::FinishLoadedWorkers();
    EXPECT_TRUE(discarded.GetTasks().IsEmpty());
}

// A loader that refuses its task; the task's record is empty.
ITask* RefuseTask(CWorker*, Base::CDualInBuffer&, SDivert&)
{
    return nullptr;
}

TEST_F(WorkerTest, ARefusedFrontTaskLeavesTheRecordsAfterItReadable)
{
    // The front task (saved last) is a scripted one, whose loader refuses it.
    m_worker.ExecuteLater(new CScriptedTask("front", {100}));
    m_worker.ExecuteLater(new CDelayTask(40));
    Advance(5);
    CWorker other;
    other.ExecuteLater(new CSuspendTask());
    Base::CDualOutBuffer out;
    m_worker.SaveWorker(out);
    other.SaveWorker(out);
    out.PutInt(0x5eed);

    CWorker::RegisterTaskLoader(TK_GOAL, &RefuseTask);
    CWorker loaded;
    CWorker loadedOther;
    Base::CDualInBuffer in(out);
    loaded.InitWorker(&in);
    loadedOther.InitWorker(&in);
    EXPECT_EQ(0x5eed, in.GetInt());
    EXPECT_EQ(0, in.GetBytesLeft());
    EXPECT_FALSE(in.HasError());
    CWorker::RegisterTaskLoader(TK_GOAL, nullptr);

    CWorker::FinishLoadedWorkers();
    // The refused task is stood in for by a delay; the one behind it and the other worker's
    // task are restored.
    ASSERT_EQ(2, loaded.GetTasks().Count());
    EXPECT_EQ(TK_DELAY, loaded.GetTasks()[1]->GetKind());
    ASSERT_EQ(1, loadedOther.GetTasks().Count());
    EXPECT_EQ(TK_SUSPEND, loadedOther.GetTasks()[0]->GetKind());
    EXPECT_EQ(other.GetSerial(), loadedOther.GetSerial());
    loaded.ClearTasks(true);
    loadedOther.ClearTasks(true);
    other.ClearTasks(true);
}

TEST_F(WorkerTest, TaskKindNames)
{
    EXPECT_EQ(Base::CString(ITask::GetKindName(TK_UNKNOWN_TASK)), Base::CString(u"UNKNOWN_TASK"));
    EXPECT_EQ(Base::CString(ITask::GetKindName(TK_SET_REMOTE_VIEW)), Base::CString(u"SET_REMOTE_VIEW"));
    EXPECT_EQ(Base::CString(ITask::GetKindName(36)), Base::CString(u"EXTERNAL"));
    EXPECT_EQ(Base::CString(ITask::GetKindName(120)), Base::CString(u"EXTERNAL"));
    // A traced line appends the name by its length: the same characters, cut where a limit cuts.
    for (int nKind : {int(TK_UNKNOWN_TASK), int(TK_GOAL), int(TK_SET_REMOTE_VIEW), 36, 120})
    {
        Base::CTextBuffer text;
        ITask::AppendKindName(text, nKind);
        EXPECT_EQ(std::u16string(ITask::GetKindName(nKind)), text.c_str()) << nKind;
    }
    Base::CTextBuffer cut;
    {
        Base::CTextBuffer::CLimit limit(cut, 4);
        ITask::AppendKindName(cut, TK_SET_REMOTE_VIEW);
    }
    ITask::AppendKindName(cut, TK_GOAL);
    EXPECT_EQ(std::u16string(u"SET_GOAL"), cut.c_str());
    auto* pDelay = new CDelayTask(12);
    EXPECT_EQ(pDelay->GetDescription(), Base::CString(u"DELAY for 12"));
    pDelay->FlagForDeletion();
}

// The description is written into the caller's text piece by piece: the head with the first task
// is cut at 100 characters and each later task's text is whole, as strings of each piece read.
TEST_F(WorkerTest, TheDescriptionCutsEachPieceAsItsOwnString)
{
    EXPECT_EQ(m_worker.GetDescription(), Base::CString(u"Idle Worker"));
    const std::string aNames[] = {std::string(150, 'a'), std::string(120, 'b'), "c", "d"};
    for (const std::string& strName : aNames)
        m_worker.ExecuteLater(new CScriptedTask(strName.c_str(), {100}));
    Base::CString astrWide[4];
    for (int i = 0; i < 4; ++i)
        astrWide[i].SetFromAnsi(aNames[i].c_str(), false);
    Base::CString strExpected(100, u"Worker, %d tasks: task[0]=%s", 4, astrWide[0].c_str());
    for (int i = 1; i < 3; ++i)
        strExpected += Base::CString(20, u"  task[%d]=", i) + astrWide[i];
    EXPECT_EQ(m_worker.GetDescription(), strExpected);

    // A line that carries the description reads as the line formatted with it.
    Base::CTextBuffer text;
    text.Append(u"OnTriggered(): ");
    m_worker.AppendDescription(text);
    EXPECT_EQ(std::u16string(text.c_str()), std::u16string(u"OnTriggered(): ") + strExpected.c_str());
}
