/*
 * Compiles an expression text into a flat vector of nodes, then walks that tree for a number each
 * time a value is wanted. The constructor of the expression runs the parser once. The parser
 * appends operands before the operator that uses them, links nodes by index, and signals failure
 * by passing -1 up through its levels. Evaluation starts at the root, sends names with the
 * expression's context to the function obtained from the sink, and carries the first error back in
 * a shared code. Expressions hold a reference to the evaluator, because they reach the sink
 * through it.
 */
#include "outside/Util/ExpressionEval.h"

#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace Util
{

namespace
{

// Mission texts come from files that players share: nesting deeper than these is refused rather
// than recursed into without bound, when parsing (parentheses, unary operators) and evaluating
// (the height of the tree, long operator chains included).
const int c_maxDepth = 200;
// A chain such as 1+1+1 adds no parser recursion, but each operator makes the left-leaning tree
// one level taller. A chain of 2000 numbers has height 2000 and passes; one more is refused.
const int c_maxHeight = 2000;

enum class EOp
{
    Number,
    Name,
    Negate,
    Not,
    Mul,
    Div,
    Mod,
    Add,
    Sub,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual,
    And,
    Or,
};

// Children are indices into the same vector, not pointers, because the vector moves its nodes as
// it grows. A child of -1 means there is none.
struct SNode
{
    EOp op;
    double value = 0.0; // Number
    int name = -1;      // Name: index into the names
    int left = -1;
    int right = -1;
    int height = 1;
};

// The count starts at zero, so the creator must call AddRef before using it for expressions.
// Otherwise the first destroyed expression takes the count from 1 to 0 and deletes the evaluator
// under its owner.
class CExpressionEval final : public IExpressionEval
{
public:
    explicit CExpressionEval(IExpressionEvalSink* pSink) : m_pSink(pSink) {}

    void AddRef() override { ++m_cRef; }
    void Release() override
    {
        if (--m_cRef <= 0)
            delete this;
    }
    IExpressionEvalSink* GetSink() const override { return m_pSink; }

private:
    // Borrowed, not owned: it is called at every evaluation, so it must outlive the last one.
    IExpressionEvalSink* m_pSink;
    int m_cRef = 0;
};

// Capitals are not accepted, so a text that was not lowercased fails as a syntax error.
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
// Digits and dots may follow the first character, which keeps "player.1.grunk" a single name.
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Recursive descent over the text, one function per level of binding.
class CParser
{
public:
    CParser(const std::string& text, std::vector<SNode>& nodes, std::vector<std::string>& names)
        : m_text(text), m_nodes(nodes), m_names(names)
    {
    }

    // The root node, or -1 when the text is not an expression.
    int Parse()
    {
        // An expression followed by leftovers is rejected: in "1 2" the descent stops before the
        // 2, short of the end of the text.
        int root = ParseOr(0);
        SkipSpace();
        return root >= 0 && m_pos == m_text.size() ? root : -1;
    }

private:
    void SkipSpace()
    {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\r' || m_text[m_pos] == '\n'))
            ++m_pos;
    }

    // Consumes the operator only on a match; a failed try skips spaces at most, so callers can try
    // one operator after another.
    bool Accept(const char* pszOp)
    {
        SkipSpace();
        size_t len = std::char_traits<char>::length(pszOp);
        if (m_text.compare(m_pos, len, pszOp) != 0)
            return false;
        m_pos += len;
        return true;
    }

    int Add(SNode node)
    {
        // Children are already stored, so their heights are final. For "1+2*3" the nodes are 1, 2,
        // 3, * and +, with heights 1, 1, 1, 2 and 3.
        for (int child : {node.left, node.right})
            if (child >= 0 && m_nodes[child].height + 1 > node.height)
                node.height = m_nodes[child].height + 1;
        if (node.height > c_maxHeight)
            return -1;
        m_nodes.push_back(node);
        return int(m_nodes.size()) - 1;
    }

    // A failed operand on either side becomes -1, which also ends the loop of the calling level.
    int Binary(EOp op, int left, int right)
    {
        if (left < 0 || right < 0)
            return -1;
        return Add({op, 0.0, -1, left, right});
    }

    // The loop, rather than a recursive right side, makes operators group left. The depth passes
    // through unchanged, since only parentheses and unary operators nest the parser.
    int ParseOr(int depth)
    {
        int left = ParseAnd(depth);
        while (left >= 0 && Accept("||"))
            left = Binary(EOp::Or, left, ParseAnd(depth));
        return left;
    }

    int ParseAnd(int depth)
    {
        int left = ParseComparison(depth);
        while (left >= 0 && Accept("&&"))
            left = Binary(EOp::And, left, ParseComparison(depth));
        return left;
    }

    // Comparisons chain like other operators: "3 > 2 > 1" is (3 > 2) > 1, so 1 > 1, which gives 0.
    int ParseComparison(int depth)
    {
        int left = ParseSum(depth);
        while (left >= 0)
        {
            // The two-character operators are tried before their one-character prefixes.
            EOp op;
            if (Accept("=="))
                op = EOp::Equal;
            else if (Accept("!="))
                op = EOp::NotEqual;
            else if (Accept("<="))
                op = EOp::LessEqual;
            else if (Accept(">="))
                op = EOp::GreaterEqual;
            else if (Accept("<"))
                op = EOp::Less;
            else if (Accept(">"))
                op = EOp::Greater;
            else
                break;
            left = Binary(op, left, ParseSum(depth));
        }
        return left;
    }

    int ParseSum(int depth)
    {
        int left = ParseProduct(depth);
        while (left >= 0)
        {
            EOp op;
            if (Accept("+"))
                op = EOp::Add;
            else if (Accept("-"))
                op = EOp::Sub;
            else
                break;
            // The tree so far becomes the left operand, so "10 - 4 - 3" is (10 - 4) - 3 = 3.
            left = Binary(op, left, ParseProduct(depth));
        }
        return left;
    }

    int ParseProduct(int depth)
    {
        int left = ParseUnary(depth);
        while (left >= 0)
        {
            EOp op;
            if (Accept("*"))
                op = EOp::Mul;
            else if (Accept("/"))
                op = EOp::Div;
            else if (Accept("%"))
                op = EOp::Mod;
            else
                break;
            left = Binary(op, left, ParseUnary(depth));
        }
        return left;
    }

    int ParseUnary(int depth)
    {
        // Parentheses come back through here as well, so this one test bounds both kinds of
        // nesting: 200 levels pass, 201 do not.
        if (depth > c_maxDepth)
            return -1;
        SkipSpace();
        // "!=" never starts an operand, so a "!" here is always the negation.
        if (Accept("-"))
            return Unary(EOp::Negate, ParseUnary(depth + 1));
        // The operand is another unary expression, not a comparison, so "!a == b" means (!a) == b.
        if (Accept("!"))
            return Unary(EOp::Not, ParseUnary(depth + 1));
        return ParsePrimary(depth);
    }

    int Unary(EOp op, int operand) { return operand < 0 ? -1 : Add({op, 0.0, -1, operand, -1}); }

    int ParsePrimary(int depth)
    {
        SkipSpace();
        if (m_pos >= m_text.size())
            return -1;
        char c = m_text[m_pos];
        if (c == '(')
        {
            ++m_pos;
            int inner = ParseOr(depth + 1);
            // Parentheses leave no node of their own; the inner root stands for them and the
            // height does not grow.
            return inner >= 0 && Accept(")") ? inner : -1;
        }
        // A leading point needs a digit after it, while a trailing one, as in "5.", is accepted by
        // ParseNumber.
        if (IsDigit(c) || (c == '.' && m_pos + 1 < m_text.size() && IsDigit(m_text[m_pos + 1])))
            return ParseNumber();
        if (IsNameStart(c))
            return ParseName();
        return -1;
    }

    // Exponents are not read: "1e5" stops at the e and is refused, and so is "1.2.3" at its second
    // point.
    int ParseNumber()
    {
        size_t start = m_pos;
        while (m_pos < m_text.size() && IsDigit(m_text[m_pos]))
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '.')
        {
            ++m_pos;
            while (m_pos < m_text.size() && IsDigit(m_text[m_pos]))
                ++m_pos;
        }
        // A number glued to a name ("12ab") is no expression.
        if (m_pos < m_text.size() && (IsNameChar(m_text[m_pos]) || m_text[m_pos] == '('))
            return -1;
        double value = std::strtod(m_text.substr(start, m_pos - start).c_str(), nullptr);
        return Add({EOp::Number, value, -1, -1, -1});
    }

    // The name with its parenthesised argument text, if any, as one token.
    int ParseName()
    {
        size_t start = m_pos;
        while (m_pos < m_text.size() && IsNameChar(m_text[m_pos]))
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '(')
        {
            // The loop starts on the opening parenthesis, so the count is 1 after the first pass
            // and returns to 0 at its partner. Text that ends earlier is refused.
            int open = 0;
            do
            {
                if (m_text[m_pos] == '(')
                    ++open;
                else if (m_text[m_pos] == ')')
                    --open;
                ++m_pos;
            } while (open > 0 && m_pos < m_text.size());
            if (open > 0)
                return -1;
        }
        // Repeated names get separate entries and are asked separately, so two random draws in one
        // text stay two draws.
        m_names.push_back(m_text.substr(start, m_pos - start));
        return Add({EOp::Name, 0.0, int(m_names.size()) - 1, -1, -1});
    }

    const std::string& m_text;
    std::vector<SNode>& m_nodes;
    std::vector<std::string>& m_names;
    size_t m_pos = 0;
};

class CExpression final : public IExpression
{
public:
    CExpression(const char* pszText, IExpressionEval* pEval) : m_text(pszText ? pszText : ""), m_pEval(pEval)
    {
        if (m_pEval)
            m_pEval->AddRef();
        // Parsing fills m_nodes and m_names through references. After a failure they may hold
        // partial results, but a root of -1 keeps Evaluate away from them.
        m_root = CParser(m_text, m_nodes, m_names).Parse();
    }

    void Destroy() override { delete this; }
    void SetContext(void* pContext) override { m_pContext = pContext; }
    const char* GetText() const override { return m_text.c_str(); }

    int Evaluate(double& value) override
    {
        value = 0.0;
        if (m_root < 0)
            return EVAL_SYNTAX_ERROR;
        // Without a sink a text of numbers still evaluates; a name then fails with error 3.
        m_callback = STokenCallback();
        // Fetched afresh for every evaluation, so the sink may hand out a different function
        // between calls.
        if (m_pEval && m_pEval->GetSink())
            m_pEval->GetSink()->GetTokenCallback(m_callback);
        int error = EVAL_OK;
        double result = EvaluateNode(m_root, error);
        if (error != EVAL_OK)
            return error;
        value = result;
        return EVAL_OK;
    }

private:
    ~CExpression() override
    {
        if (m_pEval)
            m_pEval->Release();
    }

    // A code set by the callback is passed on unchanged, even one outside the enum. The local code
    // means the shared one is written only on failure.
    double EvaluateName(const SNode& node, int& error)
    {
        if (!m_callback.pfnEvaluate)
        {
            error = EVAL_NO_CALLBACK;
            return 0.0;
        }
        int tokenError = EVAL_OK;
        double value = m_callback.pfnEvaluate(m_callback.pUser, m_names[node.name].c_str(), m_pContext, &tokenError);
        if (tokenError != EVAL_OK)
            error = tokenError;
        return value;
    }

    // Stops at the first error: nothing after it is asked of the sink.
    double EvaluateNode(int index, int& error)
    {
        // The recursion goes no deeper than the height Add allowed.
        const SNode& node = m_nodes[index];
        switch (node.op)
        {
        case EOp::Number:
            return node.value;
        case EOp::Name:
            return EvaluateName(node, error);
        case EOp::Negate:
            return -EvaluateNode(node.left, error);
        case EOp::Not:
            return EvaluateNode(node.left, error) == 0.0 ? 1.0 : 0.0;
        case EOp::And:
        case EOp::Or:
        {
            bool left = EvaluateNode(node.left, error) != 0.0;
            // Or is settled by a true left side and And by a false one, so "0 && 1/0" gives 0
            // without a division error.
            if (error != EVAL_OK || left == (node.op == EOp::Or))
                return left ? 1.0 : 0.0;
            return EvaluateNode(node.right, error) != 0.0 ? 1.0 : 0.0;
        }
        default:
            break;
        }
        // Separate statements fix the order left before right; as two arguments of one call, the
        // order would be up to the compiler.
        double left = EvaluateNode(node.left, error);
        if (error != EVAL_OK)
            return 0.0;
        double right = EvaluateNode(node.right, error);
        if (error != EVAL_OK)
            return 0.0;
        return Combine(node.op, left, right, error);
    }

    static double Combine(EOp op, double left, double right, int& error)
    {
        switch (op)
        {
        case EOp::Mul:
            return left * right;
        case EOp::Div:
        case EOp::Mod:
            if (right == 0.0)
            {
                error = EVAL_DIVISION_BY_ZERO;
                return 0.0;
            }
            // The remainder takes the sign of the left side: -7 % 3 is -1.
            return op == EOp::Div ? left / right : std::fmod(left, right);
        case EOp::Add:
            return left + right;
        case EOp::Sub:
            return left - right;
        case EOp::Less:
            return left < right;
        case EOp::LessEqual:
            return left <= right;
        case EOp::Greater:
            return left > right;
        case EOp::GreaterEqual:
            return left >= right;
        // The comparison is exact, with no tolerance: 0.1 + 0.2 == 0.3 gives 0.
        case EOp::Equal:
            return left == right;
        case EOp::NotEqual:
            return left != right;
        default:
            return 0.0;
        }
    }

    std::string m_text;
    IExpressionEval* m_pEval;
    void* m_pContext = nullptr;
    STokenCallback m_callback;
    std::vector<SNode> m_nodes;
    std::vector<std::string> m_names;
    int m_root = -1;
};

} // namespace

// Codes invented by a token callback end in the default text.
const char* EvalErrorDescription(int error)
{
    switch (error)
    {
    case EVAL_OK:
        return "no error";
    case EVAL_SYNTAX_ERROR:
        return "syntax error";
    case EVAL_DIVISION_BY_ZERO:
        return "division by zero";
    case EVAL_NO_CALLBACK:
        return "no token callback";
    case EVAL_UNKNOWN_TOKEN:
        return "unknown token";
    default:
        return "unknown error";
    }
}

IExpressionEval* IExpressionEval::CreateExpressionEval(IExpressionEvalSink* pSink)
{
    return new (std::nothrow) CExpressionEval(pSink);
}

IExpression* IExpression::CreateExpression(const char* pszText, IExpressionEval* pEval, int /*flags*/)
{
    // Null means the allocation failed; a text that does not parse still yields an object.
    CExpression* pExpression = new (std::nothrow) CExpression(pszText, pEval);
    // Reported only once construction is complete, so the sink can already call the expression,
    // and texts that failed to parse are reported too.
    if (pExpression && pEval && pEval->GetSink())
        pEval->GetSink()->OnExpressionCreated(pExpression);
    return pExpression;
}

} // namespace Util
