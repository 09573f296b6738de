// The expression evaluator of missions: compiles a text once, evaluates it as often as needed and
// asks its sink for the value of every name it meets.
//
//   Util::IExpressionEval* pEval = Util::IExpressionEval::CreateExpressionEval(&sink);
//   pEval->AddRef();
//   Util::IExpression* pExpr = Util::IExpression::CreateExpression("player.1.grunk > 500", pEval, 0);
//   pExpr->SetContext(pThread);           // handed to the token callback
//   double value;
//   if (int error = pExpr->Evaluate(value))
//       Show(Util::EvalErrorDescription(error));
//   pExpr->Destroy();
//   pEval->Release();
//
// The language, from the loosest binding to the tightest (all binary operators group left):
//   a || b           1 when either side is non-zero; b is not evaluated when a is non-zero
//   a && b           1 when both sides are non-zero; b is not evaluated when a is zero
//   == != < <= > >=  1 or 0
//   + -
//   * / %            % is the floating remainder (fmod); / or % by zero is error 2
//   -a !a            unary minus; !a is 1 when a is zero, else 0
//   (a)              parentheses
//   12  1.5  .5      decimal numbers
//   name             [a-z_][a-z0-9_.]* with an optional "(...)" directly after it (parentheses
//                    balanced inside): the whole text, say "math.sqrt(16)", goes to the token callback
// Spaces, tabs and line breaks between tokens are ignored. Names are case-sensitive: callers
// lowercase the text first. Operands are evaluated left to right, so names with side effects
// (random draws) are asked in the order they stand, and skipped sides are never asked.
//
// A text that does not compile still gives an expression; every Evaluate of it returns error 1.
#pragma once

namespace Util
{

enum EEvalError
{
    EVAL_OK = 0,
    EVAL_SYNTAX_ERROR = 1,
    EVAL_DIVISION_BY_ZERO = 2,
    EVAL_NO_CALLBACK = 3,
    EVAL_UNKNOWN_TOKEN = 4, // set by the token callback for a name it cannot evaluate
};

// Text for an error code of Evaluate; an unknown code has a text of its own.
const char* EvalErrorDescription(int error);

// The sink's function for a name: returns its value, or sets *pError (to 4 as a rule) and returns 0.
struct STokenCallback
{
    double (*pfnEvaluate)(void* pUser, const char* pszToken, void* pContext, int* pError) = nullptr;
    void* pUser = nullptr;
};

class IExpression;

class IExpressionEvalSink
{
public:
    virtual void GetTokenCallback(STokenCallback& callback) = 0;
    // Every expression compiled over the evaluator is reported here once.
    virtual void OnExpressionCreated(IExpression* pExpression) = 0;
    virtual void ClearExpressions() = 0;

protected:
    ~IExpressionEvalSink() = default;
};

// Counted: created with no references; the last Release frees it.
class IExpressionEval
{
public:
    static IExpressionEval* CreateExpressionEval(IExpressionEvalSink* pSink);

    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual IExpressionEvalSink* GetSink() const = 0;

protected:
    virtual ~IExpressionEval() = default;
};

// Owned by whoever created it; holds a reference to its evaluator until Destroy.
class IExpression
{
public:
    // flags: none are defined; pass 0.
    static IExpression* CreateExpression(const char* pszText, IExpressionEval* pEval, int flags);

    virtual void Destroy() = 0;
    virtual void SetContext(void* pContext) = 0;
    // 0 on success; otherwise an error code and value 0.
    virtual int Evaluate(double& value) = 0;
    virtual const char* GetText() const = 0;

protected:
    virtual ~IExpression() = default;
};

} // namespace Util
