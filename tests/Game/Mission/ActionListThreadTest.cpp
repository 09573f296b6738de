/*
 * Runs linked action lists on threads and checks the global variables and messages they leave
 * behind. The helpers compose XML for single actions, which the tests join into a list, link and
 * start. StartThread runs a list at once up to its first real wait or its end, so lists without
 * waits are checked right after it, while the others need Advance to move the time line. Globals
 * and the recorder are shared by all lists in a test, so tests reset them between runs where old
 * values would mislead.
 */
#include "Game/Mission/ActionListThread.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/Region.h"
#include "GameTestSupport.h"
#include "Mission/MissionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The attributes are pasted in unescaped, so callers must pass text that is already valid inside
// an XML tag.
std::string Action(const std::string& strName, int nDepth, const std::string& strAttributes = "")
{
    return "<action name=\"" + strName + "\" depth=\"" + std::to_string(nDepth) + "\" " + strAttributes + "/>";
}

// The value is expression text, not just a number: "n + 1" reads the variable back and raises it
// on each pass.
std::string SetGlobal(const std::string& strName, const std::string& strValue, int nDepth)
{
    return Action("Set Number Var", nDepth,
                  "Variable=\"" + strName + "\" Value=\"" + strValue + "\" Scope=\"global\"");
}

std::string SetLocal(const std::string& strName, const std::string& strValue, int nDepth)
{
    // A local must first be set at depth 1. Once it exists, it can be set in deeper nests, as the
    // loop counter "i" is.
    return Action("Set Number Var", nDepth, "Variable=\"" + strName + "\" Value=\"" + strValue + "\" Scope=\"local\"");
}

// A missing variable yields -1, which tells "never set" apart from a variable that was set to 0.
double Global(const char16_t* pszName)
{
    Game::SMissionVariable* p = Game::FindGlobal(pszName, Game::MV_NUMBER, false);
    return p ? p->dValue : -1.0;
}

class ActionListThread : public GameTest::CTimeLineFixture
{
protected:
    // Globals are cleared before the base class tears down, so they are released while the fixture
    // is still in place.
    void TearDown() override
    {
        Game::ClearGlobals();
        GameTest::CTimeLineFixture::TearDown();
    }

    CMissionMessageRecorder m_messages;
    CTestExpressionProcessor m_processor;
};

// The condition "i != 100" is a backstop: without the "Break" the loop would still end, but
// "result" would be 100. The closing "Repeat" with count 0 must skip its body, or "result" would
// become -1.
TEST_F(ActionListThread, LoopsRepeatBreakAndSetVariables)
{
    // "Repeat" 3 inside "Repeat" 2 runs its body 6 times; "Break" leaves the "While" at 5.
    auto pList = ReadLinkedList(SetGlobal("n", "0", 1) + Action("Repeat", 1, "Count=\"2\"") +
                                Action("Repeat", 2, "Count=\"3\"") + SetGlobal("n", "n + 1", 3) +
                                SetLocal("i", "0", 1) + Action("While Condition", 1, "Condition=\"i != 100\"") +
                                SetLocal("i", "i + 1", 2) + Action("If Condition", 2, "Condition=\"i == 5\"") +
                                Action("Break", 3) + SetGlobal("result", "i", 1) +
                                Action("Repeat", 1, "Count=\"0\"") + SetGlobal("result", "-1", 2));
    auto rThread = pList->StartThread(nullptr, 0);
    ASSERT_TRUE(rThread);
    EXPECT_TRUE(rThread->HasEnded());
    EXPECT_EQ(Global(u"n"), 6.0);
    EXPECT_EQ(Global(u"result"), 5.0);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>());
}

// Both branches write the same variable, so order matters: if the "Else" ran after a true "If
// Condition", it would overwrite the 1 in "a" with 2.
TEST_F(ActionListThread, ElseRunsOnlyAfterAFalseIf)
{
    auto pList = ReadLinkedList(Action("If Condition", 1, "Condition=\"1\"") + SetGlobal("a", "1", 2) +
                                Action("Else", 1) + SetGlobal("a", "2", 2) +
                                Action("If Condition", 1, "Condition=\"0\"") + SetGlobal("b", "1", 2) +
                                Action("Else", 1) + SetGlobal("b", "2", 2));
    pList->StartThread(nullptr, 0);
    EXPECT_EQ(Global(u"a"), 1.0);
    EXPECT_EQ(Global(u"b"), 2.0);
}

TEST_F(ActionListThread, WaitsTurnSecondsIntoTicksHalfUp)
{
    // A second has 100 ticks: 0.004 s is 0.4 ticks and gives 0, 0.005 s is 0.5 and gives 1. A
    // negative time counts as 0.
    struct
    {
        const char* pszSeconds;
        int cTicks;
    } const cases[] = {{"0.004", 0}, {"0.005", 1}, {"0.01", 1}, {"1.5", 150}, {"-2", 0}};
    for (const auto& c : cases)
    {
        auto pList = ReadLinkedList(Action("Wait", 1, std::string("Seconds=\"") + c.pszSeconds + "\"") +
                                    SetGlobal("done", "1", 1));
        // The global outlives each list, so without this reset the 1 from the case before would
        // pass the check below.
        Game::SetGlobal(Game::SMissionVariable(u"done", 0.0, nullptr));
        auto rThread = pList->StartThread(nullptr, 0);
        // A wait of zero ticks does not suspend the thread; it runs to its end inside StartThread.
        if (c.cTicks == 0)
        {
            EXPECT_TRUE(rThread->HasEnded()) << c.pszSeconds;
            continue;
        }
        EXPECT_EQ(rThread->GetTicksUntilTriggered(), c.cTicks) << c.pszSeconds;
        // One tick beyond the wait, so the thread has surely been triggered.
        Advance(c.cTicks + 1);
        EXPECT_EQ(Global(u"done"), 1.0);
        EXPECT_TRUE(rThread->HasEnded());
    }
}

TEST_F(ActionListThread, TheStepGuardEndsALoopThatNeverWaits)
{
    auto pLoop = ReadLinkedList(Action("While Condition", 1, "Condition=\"1\"") + SetGlobal("x", "x + 1", 2));
    // "x" starts at 0 and grows once a round. 100001 steps are 33333 full rounds of three plus a
    // test and a body, so the body runs 33334 times.
    Game::SetGlobal(Game::SMissionVariable(u"x", 0.0, nullptr));
    auto rThread = pLoop->StartThread(nullptr, 0);
    EXPECT_TRUE(rThread->HasEnded());
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"Possible infinite loop detected in action list "
                                                            "containing While Condition, Set Number Var"}));
    // Three steps a round (test, body, jump back): the guard stops after step 100001.
    EXPECT_EQ(Global(u"x"), 33334.0);

    // Drops the loop warning from the first half, so that the empty check below speaks for the
    // waiting loop alone.
    m_messages.m_aMessages.clear();
    Game::SetGlobal(Game::SMissionVariable(u"run", 1.0, nullptr));
    auto pWaiting = ReadLinkedList(Action("While Condition", 1, "Condition=\"run\"") +
                                   Action("Wait", 2, "Seconds=\"0.01\""));
    auto rWaiting = pWaiting->StartThread(nullptr, 0);
    Advance(500);
    EXPECT_FALSE(rWaiting->HasEnded());
    EXPECT_TRUE(m_messages.m_aMessages.empty());
    Game::SetGlobal(Game::SMissionVariable(u"run", 0.0, nullptr));
    // The thread is inside a one-tick wait, so two ticks are enough for it to wake, find "run" at
    // 0 and leave the loop.
    Advance(2);
    EXPECT_TRUE(rWaiting->HasEnded());
}

TEST_F(ActionListThread, LimitLetsInOncePerIntervalAndStopEnds)
{
    // The loop comes round every 50 ticks, but the "Limit" opens once per 100. Hits fall at the
    // start and near ticks 100 and 200, so there are two after 150 ticks and three after 250,
    // where the "Stop" ends the thread.
    auto pList = ReadLinkedList(
        SetGlobal("hits", "0", 1) + Action("While Condition", 1, "Condition=\"1\"") +
        Action("Limit", 2, "Use_Count=\"false\" Use_Interval=\"true\" Interval=\"1\"") +
        SetGlobal("hits", "hits + 1", 3) + Action("If Condition", 2, "Condition=\"hits == 3\"") +
        Action("Stop", 3) + Action("Wait", 2, "Seconds=\"0.5\""));
    auto rThread = pList->StartThread(nullptr, 0);
    EXPECT_EQ(Global(u"hits"), 1.0); // the first arrival passes
    Advance(150);
    EXPECT_EQ(Global(u"hits"), 2.0);
    EXPECT_FALSE(rThread->HasEnded());
    Advance(100);
    EXPECT_EQ(Global(u"hits"), 3.0);
    EXPECT_TRUE(rThread->HasEnded());
    rThread->ResumeIn(0); // an ended thread is not stepped again
    EXPECT_EQ(Global(u"hits"), 3.0);
}

TEST_F(ActionListThread, MissingParametersAndUndefinedLocalsAreReportedAndSkipped)
{
    // "later" is first set at depth 2, which is refused for a local. That "end" is still set shows
    // that neither this nor the "Wait" without seconds stops the list.
    auto pList = ReadLinkedList(Action("Wait", 1) + Action("If Condition", 1, "Condition=\"1\"") +
                                SetLocal("later", "1", 2) + SetGlobal("end", "1", 1));
    // Removes what reading and linking reported, leaving only the messages raised while the list
    // runs.
    m_messages.m_aMessages.clear();
    auto rThread = pList->StartThread(nullptr, 0);
    EXPECT_TRUE(rThread->HasEnded());
    EXPECT_EQ(Global(u"end"), 1.0);
    EXPECT_EQ(m_messages.m_aMessages,
              (std::vector<std::pair<int, std::string>>{
                  {Game::MM_RUNNING, "Seconds (Expression) for action (Wait) was not set. in main"},
                  {Game::MM_RUNNING, "Failed to set local.later to 1. 1 must be defined in beginning of the action "
                                     "list because it is a local variable."}}));
}

} // namespace

namespace
{

class CTestEntity final : public Game::CMisEntity
{
public:
    void Destroy() override {}
};

// A region whose entity set the test fills.
class CEntityRegion final : public Game::IRegion
{
public:
    int GetIndex() const override { return 3; }
    int CountEntities() const override { return int(m_aEntities.size()); }
    // There is no range check: i must lie between 0 and CountEntities() - 1.
    Game::CMisEntity* GetEntity(int i) const override { return m_aEntities[size_t(i)]; }
    // Plain pointers that add no reference, so the region does not count in the reference totals
    // checked below, and the test must keep the entities alive.
    std::vector<Game::CMisEntity*> m_aEntities;
};

} // namespace

TEST_F(ActionListThread, ForEachVisitsTheLiveEntitiesAndStopReleasesThem)
{
    std::vector<Base::TRef<Game::CMisEntity>> arEntities;
    Base::TRef<CEntityRegion> rRegion(new CEntityRegion);
    Base::TRef<CEntityRegion> rEmpty(new CEntityRegion);
    for (int i = 0; i < 3; ++i)
    {
        arEntities.emplace_back(new CTestEntity);
        rRegion->m_aEntities.push_back(arEntities.back().Get());
    }
    arEntities[1]->FlagForDeletion(); // destroyed: skipped
    Game::SetGlobal(Game::SMissionVariable(rRegion.Get(), u"zone", nullptr));
    Game::SetGlobal(Game::SMissionVariable(rEmpty.Get(), u"empty", nullptr));
    const std::string strLoop = Action("For Each", 1, "Iterator=\"e\" Region=\"zone\"");

    // Two of the three entities are live, so "n" ends at 2. Had the loop over the empty region run
    // its body, "n" would be 100.
    auto pCount = ReadLinkedList(SetGlobal("n", "0", 1) + strLoop + SetGlobal("n", "n + 1", 2) +
                                 Action("For Each", 1, "Iterator=\"e\" Region=\"empty\"") + SetGlobal("n", "100", 2));
    auto rThread = pCount->StartThread(nullptr, 0);
    EXPECT_TRUE(rThread->HasEnded());
    EXPECT_EQ(Global(u"n"), 2.0);
    // The iterator "e" is a local of the thread and is gone once its loops are done.
    EXPECT_EQ(rThread->CountLocals(), 0);

    // Waiting inside the loop the thread holds every entity; "Stop" lets them go.
    auto pStop = ReadLinkedList(strLoop + Action("Wait", 2, "Seconds=\"1\"") + Action("Stop", 2));
    auto rWaiting = pStop->StartThread(nullptr, 0);
    // The cast relies on "For Each" being the first action of the list.
    auto* pForEach = static_cast<Game::CForEachAction*>((*pStop)[0]);
    EXPECT_EQ(pForEach->CountEntries(), 1);
    EXPECT_EQ(arEntities[0]->m_cRef, 4); // the game's, the test's, the loop's and the iterator's
    // The last entity is held by the loop but is not the current one, so it lacks the iterator's
    // reference.
    EXPECT_EQ(arEntities[2]->m_cRef, 3);
    // The wait takes 100 ticks. The "Stop" then ends the thread during the first entity's pass,
    // and both the loop's and the iterator's references must go, leaving the game's and the
    // test's.
    Advance(150);
    EXPECT_TRUE(rWaiting->HasEnded());
    EXPECT_EQ(pForEach->CountEntries(), 0);
    EXPECT_EQ(arEntities[0]->m_cRef, 2);
    EXPECT_EQ(arEntities[2]->m_cRef, 2);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>());

    // The globals refer to regions owned by this function's locals, so they are cleared here,
    // before those locals go, and not left to TearDown.
    Game::ClearGlobals();
    for (auto& r : arEntities)
        r->FlagForDeletion();
    Game::CGameObj::FlushGarbage();
}
