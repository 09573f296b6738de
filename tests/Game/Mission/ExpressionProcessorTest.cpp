/*
 * Tests how mission script expressions are evaluated. The processor is asked directly through
 * Resolve, ResolveKind and FindVariable, or a one-action list named "main" runs and stores the
 * expression's value in the global "out", where the test reads it back. The fixture creates the
 * processor and the action catalogue before a test body runs and clears the global variables
 * before it destroys the processor. Failures show up as texts in the message recorder, which the
 * tests compare in full and in order.
 */
#include "Game/Mission/ActionListThread.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/Region.h"
#include "GameTestSupport.h"
#include "Mission/MissionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace Game;

namespace
{

class CNumberedRegion final : public IRegion
{
public:
    // The index is the only content of this region, so an expression that reads the region as a
    // number must come out at n.
    explicit CNumberedRegion(int n) : m_n(n) {}
    int GetIndex() const override { return m_n; }

private:
    int m_n;
};

class ExpressionProcessor : public GameTest::CTimeLineFixture
{
protected:
    void SetUp() override
    {
        GameTest::CTimeLineFixture::SetUp();
        m_pProcessor = CExpressionProcessor::Create();
        BuildActionCatalogue();
    }
    // Undoes SetUp backwards: the variables go first, then the processor, and the time line of the
    // base fixture last.
    void TearDown() override
    {
        ClearGlobals();
        m_pProcessor->Destroy();
        GameTest::CTimeLineFixture::TearDown();
    }

    // The value of an expression evaluated in a thread of a list named "main"; NaN on an error.
    double Evaluate(const std::string& strExpression)
    {
        // The expression goes into an XML attribute as it stands, so it must not hold a double
        // quote, an ampersand or a less-than sign.
        auto pList = ReadLinkedList("<action name=\"Set Number Var\" depth=\"1\" Variable=\"out\" Value=\"" +
                                    strExpression + "\" Scope=\"global\"/>");
        // Without this, an expression that fails would leave the value of the previous call in
        // "out", and that old number would be returned instead of NaN.
        GetGlobals().Remove(Base::CString(u"out"));
        pList->StartThread(nullptr, 0);
        // The list has run by the time StartThread returns, so "out" can be read at once. It is
        // missing when the expression failed.
        SMissionVariable* p = FindGlobal(Base::CString(u"out"), MV_NUMBER, false);
        return p ? p->dValue : std::nan("");
    }

    CMissionMessageRecorder m_messages;
    CExpressionProcessor* m_pProcessor = nullptr;
};

} // namespace

TEST_F(ExpressionProcessor, GlobalGettersConstantsAndNumbers)
{
    EXPECT_EQ(Evaluate("math.sqrt(16)"), 4.0);
    // 2.5 rounds to 3, 1.7 goes down to 1, 1.2 goes up to 2 and -3 becomes 3, which makes 9.
    EXPECT_EQ(Evaluate("math.round_off(2.5) + math.round_down(1.7) + math.round_up(1.2) + math.abs(-3)"), 3 + 1 + 2 + 3);
    // Two map-object types share the name "Wall": the type inserted last is found.
    EXPECT_EQ(Evaluate("entity.type.wall"), 16.0);
    EXPECT_EQ(Evaluate("null"), 0.0);
    EXPECT_EQ(Evaluate("game.time"), 0.0);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>());
}

TEST_F(ExpressionProcessor, NamesResolveThroughVariablesAndGetterParameters)
{
    SetGlobal(SMissionVariable(Base::CString(u"x"), 9.0, nullptr));
    EXPECT_EQ(Evaluate("math.sqrt(x)"), 3.0);
    // A region is its number.
    Base::TRef<CNumberedRegion> rRegion(new CNumberedRegion(7));
    SetGlobal(SMissionVariable(rRegion.Get(), Base::CString(u"global.region.base"), nullptr));
    SMissionVariable var;
    // Resolve keeps the kind of the variable, here a region. The turn into a number happens only
    // inside an expression, as in "base + 1" below: 7 + 1 = 8.
    ASSERT_TRUE(m_pProcessor->Resolve(var, Base::CString(u"global.region.base"), nullptr, true));
    EXPECT_EQ(var.nKind, MV_REGION);
    SetGlobal(SMissionVariable(rRegion.Get(), Base::CString(u"base"), nullptr));
    EXPECT_EQ(Evaluate("base + 1"), 8.0);
    // defined() asks without messages, before and after the variable exists.
    EXPECT_EQ(Evaluate("defined(myvar)"), 0.0);
    SetGlobal(SMissionVariable(Base::CString(u"myvar"), 1.0, nullptr));
    // The variable now counts as 1, while math.sqrt(4) has a value but is a property and counts as
    // 0.
    EXPECT_EQ(Evaluate("defined(myvar) + defined(math.sqrt(4))"), 1.0);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>());
    // The region is released when this body ends, which is before TearDown runs, so the variables
    // that name it are cleared while it still lives.
    ClearGlobals();
}

TEST_F(ExpressionProcessor, FailuresAreReportedWithTheListName)
{
    SMissionVariable var;
    // With no thread there is no list to name, which gives the empty "(in )" of the first expected
    // message. The next call passes false and leaves no message.
    EXPECT_FALSE(m_pProcessor->Resolve(var, Base::CString(u".foo"), nullptr, true));
    EXPECT_FALSE(m_pProcessor->Resolve(var, Base::CString(u"nothing.here"), nullptr, false));
    auto pList = ReadLinkedList("");
    Base::TRef<CActionListThread> rThread = pList->StartThread(nullptr, 5); // waits: its list is "main"
    EXPECT_FALSE(m_pProcessor->Resolve(var, Base::CString(u".foo"), rThread.Get(), true));
    rThread->Abandon();
    // A number where a region is asked: the wrong type; a property is no variable.
    SetGlobal(SMissionVariable(Base::CString(u"n"), 2.0, nullptr));
    EXPECT_FALSE(m_pProcessor->ResolveKind(var, MV_REGION, Base::CString(u"n"), nullptr, true));
    EXPECT_EQ(m_pProcessor->FindVariable(Base::CString(u"math.sqrt(4)"), nullptr, true), nullptr);
    EXPECT_NE(m_pProcessor->FindVariable(Base::CString(u"n"), nullptr, true), nullptr);
    // "null" takes whatever object kind is asked.
    EXPECT_TRUE(m_pProcessor->ResolveKind(var, MV_ENTITY, Base::CString(u"null"), nullptr, true));
    // Seven lookups give four messages: the quiet one for "nothing.here" and the two that succeed
    // add none.
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"unknown: .foo (in )", "unknown: .foo (in main)",
                                                            "wrong type: n", "math.sqrt(4) is a property not a variable"}));
    ClearGlobals();
}

TEST_F(ExpressionProcessor, UnknownNamesAndObjectivesFailTheExpression)
{
    EXPECT_TRUE(std::isnan(Evaluate("nosuch + 1")));
    // An objective has no number in an expression.
    SetGlobal(SMissionVariable(static_cast<CObjective*>(nullptr), Base::CString(u"goal"), nullptr));
    EXPECT_TRUE(std::isnan(Evaluate("goal")));
    const std::string strError = Util::EvalErrorDescription(Util::EVAL_UNKNOWN_TOKEN);
    // The unknown name gives three lines: the failed lookup, the failed expression and its error.
    // "goal" is found as a variable, so its lookup reports nothing and only the last two lines
    // follow.
    EXPECT_EQ(m_messages.Texts(),
              (std::vector<std::string>{"unknown: nosuch (in main)", "main failed to evaluate expression: nosuch + 1",
                                        strError, "main failed to evaluate expression: goal", strError}));
    ClearGlobals();
}
