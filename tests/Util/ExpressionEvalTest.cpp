/*
 * Checks the expression evaluator through its interfaces: the values its operators give, the names
 * it asks for, the errors it reports, its limits on nesting and length, and its lifetime.
 * CTestSink plays the host: it hands over a static callback, answers names from m_values and notes
 * what was asked. The fixture makes an evaluator on that sink for each test, and Run builds an
 * expression, evaluates it and destroys it. The sink's notes pile up over the runs of a test, so
 * they are cleared between runs whose names are compared.
 */
#include "outside/Util/ExpressionEval.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// Names known to the sink answer their value; any other name is error 4. Every name asked is noted.
class CTestSink : public Util::IExpressionEvalSink
{
public:
    std::map<std::string, double> m_values;
    std::vector<std::string> m_asked;
    std::vector<void*> m_contexts;
    // Not owned, and destroying an expression does not take it out, so an entry left by Run must
    // not be followed.
    std::vector<Util::IExpression*> m_created;

    void GetTokenCallback(Util::STokenCallback& callback) override
    {
        callback.pfnEvaluate = &CTestSink::Evaluate;
        callback.pUser = this;
    }
    void OnExpressionCreated(Util::IExpression* pExpression) override { m_created.push_back(pExpression); }
    void ClearExpressions() override { m_created.clear(); }

private:
    // Static because the callback is a plain function pointer; pUser, set in GetTokenCallback,
    // leads back to the sink.
    static double Evaluate(void* pUser, const char* pszToken, void* pContext, int* pError)
    {
        CTestSink* pSink = static_cast<CTestSink*>(pUser);
        pSink->m_asked.push_back(pszToken);
        pSink->m_contexts.push_back(pContext);
        // With operator[] an unknown name would be added with value 0 and count as known from then
        // on.
        auto it = pSink->m_values.find(pszToken);
        if (it == pSink->m_values.end())
        {
            *pError = Util::EVAL_UNKNOWN_TOKEN;
            return 0.0;
        }
        return it->second;
    }
};

class ExpressionEval : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pEval = Util::IExpressionEval::CreateExpressionEval(&m_sink);
        m_pEval->AddRef();
    }
    void TearDown() override { m_pEval->Release(); }

    // The error code; the value goes to value.
    int Run(const char* pszText, double& value)
    {
        // Bad text still yields an object, and its error comes out of Evaluate, so syntax and
        // evaluation errors take the same path here.
        Util::IExpression* pExpr = Util::IExpression::CreateExpression(pszText, m_pEval, 0);
        int error = pExpr->Evaluate(value);
        pExpr->Destroy();
        return error;
    }

    CTestSink m_sink;
    Util::IExpressionEval* m_pEval = nullptr;
};

TEST_F(ExpressionEval, OperatorsFollowTheirPrecedence)
{
    m_sink.m_values = {{"x", 3.0}, {"player.1.grunk", 600.0}};
    // Several cases tell two groupings apart. 10 - 4 - 3 is 3 from the left but would be 9 from
    // the right; 1 < 2 == 1 is 1 because < binds tighter, while 1 < (2 == 1) would be 0; 1 || 0 &&
    // 0 is 1 because && binds tighter than ||. The remainder keeps the sign of its left side, -7.5
    // % 2 being -1.5, and 2 && 3 gives 1, not an operand.
    struct
    {
        const char* pszText;
        double expected;
    } const cases[] = {
        {"42", 42.0},
        {"1.5", 1.5},
        {".5", 0.5},
        {"1 + 2 * 3", 7.0},
        {"(1 + 2) * 3", 9.0},
        {"10 - 4 - 3", 3.0},
        {"12 / 4 / 3", 1.0},
        {"7 % 3", 1.0},
        {"-7.5 % 2", -1.5},
        {"-x * 2", -6.0},
        {"--x", 3.0},
        {"!0", 1.0},
        {"!x", 0.0},
        {"!!x", 1.0},
        {"1 + 2 < 4", 1.0},
        {"3 <= 2", 0.0},
        {"3 >= 3", 1.0},
        {"x > 2", 1.0},
        {"x == 3", 1.0},
        {"x != 3", 0.0},
        {"1 < 2 == 1", 1.0},
        {"1 || 0 && 0", 1.0},
        {"(1 || 0) && 0", 0.0},
        {"2 && 3", 1.0},
        {"player.1.grunk > 500 && x < 4", 1.0},
        {"\t1 +\n2 ", 3.0},
    };
    for (const auto& c : cases)
    {
        // No case expects -99, so a result that was never written shows up.
        double value = -99.0;
        EXPECT_EQ(Run(c.pszText, value), Util::EVAL_OK) << c.pszText;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.pszText;
    }
}

TEST_F(ExpressionEval, NamesGoWholeToTheCallbackWithTheirArgumentText)
{
    // The keys are the whole text of each call, brackets included, so the sink computes nothing
    // itself. The sum is 4 + 1 * 9 = 13.
    m_sink.m_values = {{"math.sqrt(16)", 4.0}, {"defined(my_var.x2)", 1.0}, {"f((1+2)*(3))", 9.0}};
    Util::IExpression* pExpr =
        Util::IExpression::CreateExpression("math.sqrt(16) + defined(my_var.x2) * f((1+2)*(3))", m_pEval, 0);
    int context = 0;
    pExpr->SetContext(&context);
    double value = 0.0;
    EXPECT_EQ(pExpr->Evaluate(value), Util::EVAL_OK);
    EXPECT_DOUBLE_EQ(value, 13.0);
    EXPECT_EQ(m_sink.m_asked, (std::vector<std::string>{"math.sqrt(16)", "defined(my_var.x2)", "f((1+2)*(3))"}));
    EXPECT_EQ(m_sink.m_contexts, (std::vector<void*>{&context, &context, &context}));
    EXPECT_STREQ(pExpr->GetText(), "math.sqrt(16) + defined(my_var.x2) * f((1+2)*(3))");
    EXPECT_EQ(m_sink.m_created, (std::vector<Util::IExpression*>{pExpr}));
    pExpr->Destroy();
}

// Names are asked left to right, once each, and a side that && or || skips is never asked: the
// sink's random draws happen in the order the text gives.
TEST_F(ExpressionEval, NamesAreAskedInTextOrderAndSkippedSidesAreNotAsked)
{
    m_sink.m_values = {{"a", 0.0}, {"b", 1.0}, {"c", 2.0}};
    double value = 0.0;
    // a is 0, so the first b is skipped and the right side of || decides: c - b is 2 - 1 = 1. The
    // b in the list comes from that subtraction.
    EXPECT_EQ(Run("a && b || c - b", value), Util::EVAL_OK);
    EXPECT_DOUBLE_EQ(value, 1.0);
    EXPECT_EQ(m_sink.m_asked, (std::vector<std::string>{"a", "c", "b"}));
    m_sink.m_asked.clear();
    EXPECT_EQ(Run("b || a", value), Util::EVAL_OK);
    EXPECT_EQ(m_sink.m_asked, (std::vector<std::string>{"b"}));
}

TEST_F(ExpressionEval, ErrorsGiveTheirCodeAndValueZeroAndStopTheEvaluation)
{
    // With x at 5 the divisor x - 5 is 0, so a computed zero is tested beside the literal one.
    m_sink.m_values = {{"x", 5.0}};
    // "X" is a syntax error rather than an unknown token, so a capital cannot start a name and the
    // sink is not the one to refuse it. "1 2" and "1 + 2)" begin with a valid expression and fail
    // on what is left over.
    struct
    {
        const char* pszText;
        int error;
    } const cases[] = {
        {"", Util::EVAL_SYNTAX_ERROR},
        {"1 +", Util::EVAL_SYNTAX_ERROR},
        {"(1 + 2", Util::EVAL_SYNTAX_ERROR},
        {"1 + 2)", Util::EVAL_SYNTAX_ERROR},
        {"1 2", Util::EVAL_SYNTAX_ERROR},
        {"1 | 2", Util::EVAL_SYNTAX_ERROR},
        {"1 & 2", Util::EVAL_SYNTAX_ERROR},
        {"1 = 2", Util::EVAL_SYNTAX_ERROR},
        {"12ab", Util::EVAL_SYNTAX_ERROR},
        {"X", Util::EVAL_SYNTAX_ERROR},
        {".foo", Util::EVAL_SYNTAX_ERROR},
        {"f(1", Util::EVAL_SYNTAX_ERROR},
        {"x / 0", Util::EVAL_DIVISION_BY_ZERO},
        {"x % (x - 5)", Util::EVAL_DIVISION_BY_ZERO},
        {"unknown + x", Util::EVAL_UNKNOWN_TOKEN},
    };
    for (const auto& c : cases)
    {
        // Cleared in each round so that the check after the loop sees the names of the last case
        // alone.
        m_sink.m_asked.clear();
        double value = -99.0;
        EXPECT_EQ(Run(c.pszText, value), c.error) << c.pszText;
        EXPECT_EQ(value, 0.0) << c.pszText;
    }
    // The unknown name was the last one asked: x after it was not.
    EXPECT_EQ(m_sink.m_asked, (std::vector<std::string>{"unknown"}));
    EXPECT_STREQ(Util::EvalErrorDescription(Util::EVAL_UNKNOWN_TOKEN), "unknown token");
    EXPECT_STREQ(Util::EvalErrorDescription(77), "unknown error");
}

// Shared mission files may hold anything: deep nesting and long chains are refused, not overflowed.
TEST_F(ExpressionEval, DeepNestingAndLongChainsAreSyntaxErrorsNotCrashes)
{
    double value = 0.0;
    EXPECT_EQ(Run((std::string(100000, '(') + "1" + std::string(100000, ')')).c_str(), value),
              Util::EVAL_SYNTAX_ERROR);
    // Signs nest like brackets, one level each, while the chain below has no nesting at all and is
    // refused for its length.
    EXPECT_EQ(Run((std::string(100000, '-') + "1").c_str(), value), Util::EVAL_SYNTAX_ERROR);
    std::string chain = "1";
    for (int i = 0; i < 100000; ++i)
        chain += "+1";
    EXPECT_EQ(Run(chain.c_str(), value), Util::EVAL_SYNTAX_ERROR);
    // Fifty levels must still work, so a limit on brackets has to lie at 50 or above and below
    // 100000.
    EXPECT_EQ(Run((std::string(50, '(') + "2" + std::string(50, ')')).c_str(), value), Util::EVAL_OK);
    EXPECT_DOUBLE_EQ(value, 2.0);
}

TEST_F(ExpressionEval, AnExpressionKeepsItsEvaluatorAliveUntilDestroyed)
{
    // A separate evaluator, because the fixture holds a reference to m_pEval until TearDown and
    // would keep that one alive anyway.
    Util::IExpressionEval* pEval = Util::IExpressionEval::CreateExpressionEval(&m_sink);
    pEval->AddRef();
    Util::IExpression* pExpr = Util::IExpression::CreateExpression("2 * 3", pEval, 0);
    pEval->Release(); // the expression's reference keeps it
    double value = 0.0;
    EXPECT_EQ(pExpr->Evaluate(value), Util::EVAL_OK);
    EXPECT_DOUBLE_EQ(value, 6.0);
    pExpr->Destroy(); // frees the evaluator; ASan reports a leak or a use after free otherwise
}

} // namespace
