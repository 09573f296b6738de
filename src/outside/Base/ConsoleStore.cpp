/*
 * Turns a typed line into a call of a registered handler. Execute splits the line into tokens,
 * looks up the first as the command name, and uses the stored signature kind to check and convert
 * the others before casting the handler back to its real type. Arguments that do not fit produce
 * the usage text instead of a call. Registration and lookup share FindCommand, so both treat names
 * alike.
 */
#include "outside/Base/ConsoleStore.h"

#include "outside/Base/SettingsBlock.h"

#include <climits>

namespace Base
{

namespace
{

CConsoleStore s_consoleStore;

bool IsBlankChar(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// Splits a typed line into blank-separated tokens, remembering where each starts.
struct STokens
{
    TStack<CString> aTokens;
    TStack<int> aStarts;
};

// The "  go 12 " line gives "go" at 2 and "12" at 5. The starts let Execute cut a text argument
// from the original line.
STokens Tokenize(const CString& strLine)
{
    STokens tokens;
    const char16_t* pch = strLine.c_str();
    const int cch = strLine.Length();
    int i = 0;
    while (i < cch)
    {
        while (i < cch && IsBlankChar(pch[i]))
            ++i;
        const int iStart = i;
        while (i < cch && !IsBlankChar(pch[i]))
            ++i;
        // Trailing blanks leave an empty run at the end of the line, which must not count as an
        // argument.
        if (i > iStart)
        {
            tokens.aTokens.Add(CString(i - iStart, i - iStart, pch + iStart));
            tokens.aStarts.Add(iStart);
        }
    }
    return tokens;
}

// A whole decimal int, with an optional sign.
bool ParseInt(const CString& str, int& n)
{
    const char16_t* pch = str.c_str();
    const bool bNegative = *pch == u'-';
    if (*pch == u'-' || *pch == u'+')
        ++pch;
    // Refuses an empty string and a lone sign.
    if (*pch == 0)
        return false;
    long long nValue = 0;
    for (; *pch != 0; ++pch)
    {
        if (*pch < u'0' || *pch > u'9')
            return false;
        nValue = nValue * 10 + (*pch - u'0');
        // The limit is one above INT_MAX so that the digits of -2147483648 pass; without the minus
        // sign the range check below refuses them. Stopping here also keeps long digit strings
        // from overflowing nValue.
        if (nValue > 1LL + INT_MAX)
            return false;
    }
    nValue = bNegative ? -nValue : nValue;
    if (nValue < INT_MIN || nValue > INT_MAX)
        return false;
    n = int(nValue);
    return true;
}

// Narrows the text for ParseSettingFloat. Anything of 64 characters or more, or with a character
// outside ASCII, is refused rather than cut or altered.
bool ParseFloat(const CString& str, float& f)
{
    const int cch = str.Length();
    char ach[64];
    if (cch >= int(sizeof(ach)))
        return false;
    for (int i = 0; i < cch; ++i)
    {
        if (str[i] > 127)
            return false;
        ach[i] = char(str[i]);
    }
    ach[cch] = 0;
    return ParseSettingFloat(CAnsiString(ach), f);
}

} // namespace

CConsoleStore* g_pConsoleStore = &s_consoleStore;

void CConsoleStore::AddCommandCommon(const CString& strName, FUNCTYPE nType, PFN_ANY pfn, void* pContext)
{
    // Execute picks its cast from nType alone, so a kind it has no case for is refused at
    // registration.
    const bool bKnownType = nType == FT_VOID || nType == FT_VOID_INT || nType == FT_STRING ||
                            nType == FT_STRING_INT || nType == FT_STRING_INT3 || nType == FT_STRING_FLOAT ||
                            nType == FT_STRING_STRING;
    BASE_ASSERT(pfn != nullptr && !strName.IsEmpty() && bKnownType);
    if (pfn == nullptr || strName.IsEmpty() || !bKnownType)
        return;
    const SCommand command{strName, nType, pfn, pContext};
    const int i = FindCommand(strName);
    // Replacing in place keeps one entry per name, so the linear search has a single possible
    // match.
    if (i >= 0)
        m_aCommands[i] = command;
    else
        m_aCommands.Add(command);
}

int CConsoleStore::FindCommand(const CString& strName) const
{
    const int cch = strName.Length();
    for (int i = 0; i < m_aCommands.Count(); ++i)
    {
        const CString& strCandidate = m_aCommands[i].strName;
        // The comparison covers only cch characters; without the length test, typing "go" would
        // also match a command called "gold".
        if (strCandidate.Length() == cch && strCandidate.CompareNI(strName.c_str(), cch) == 0)
            return i;
    }
    return -1;
}

CString CConsoleStore::Usage(const SCommand& command)
{
    const char16_t* pszArguments = u"";
    switch (command.nType)
    {
    case FT_VOID_INT:
    case FT_STRING_INT:
        pszArguments = u" <int>";
        break;
    case FT_STRING_INT3:
        pszArguments = u" <int> <int> <int>";
        break;
    case FT_STRING_FLOAT:
        pszArguments = u" <number>";
        break;
    case FT_STRING_STRING:
        pszArguments = u" <text>";
        break;
    // The kinds without arguments keep the empty text, so their usage is the bare name.
    default:
        break;
    }
    return CString(200, u"Usage: %s%s", command.strName.c_str(), pszArguments);
}

CString CConsoleStore::Execute(const CString& strLine)
{
    const STokens tokens = Tokenize(strLine);
    if (tokens.aTokens.IsEmpty())
        return CString();
    const int iCommand = FindCommand(tokens.aTokens[0]);
    if (iCommand < 0)
        return CString(200, u"Unknown command \"%s\".", tokens.aTokens[0].c_str());
    // A copy: the handler may register commands, which can move the stack's items.
    const SCommand command = m_aCommands[iCommand];
    const int cArguments = tokens.aTokens.Count() - 1;
    int an[3] = {0, 0, 0};
    float f = 0.0f;

    // Each case must cast to exactly the type stored under that kind, because calling through
    // another function type is undefined. The void kinds answer an empty string.
    switch (command.nType)
    {
    case FT_VOID:
        if (cArguments != 0)
            return Usage(command);
        reinterpret_cast<PFN_VOID>(command.pfn)(command.pContext);
        return CString();
    case FT_VOID_INT:
        if (cArguments != 1 || !ParseInt(tokens.aTokens[1], an[0]))
            return Usage(command);
        reinterpret_cast<PFN_VOID_INT>(command.pfn)(command.pContext, an[0]);
        return CString();
    case FT_STRING:
        if (cArguments != 0)
            return Usage(command);
        return reinterpret_cast<PFN_STRING>(command.pfn)(command.pContext);
    case FT_STRING_INT:
        if (cArguments != 1 || !ParseInt(tokens.aTokens[1], an[0]))
            return Usage(command);
        return reinterpret_cast<PFN_STRING_INT>(command.pfn)(command.pContext, an[0]);
    case FT_STRING_INT3:
        if (cArguments != 3)
            return Usage(command);
        // All three numbers are parsed before the call, so a bad third one does not leave the
        // handler half served.
        for (int i = 0; i < 3; ++i)
            if (!ParseInt(tokens.aTokens[i + 1], an[i]))
                return Usage(command);
        return reinterpret_cast<PFN_STRING_INT3>(command.pfn)(command.pContext, an[0], an[1], an[2]);
    case FT_STRING_FLOAT:
        if (cArguments != 1 || !ParseFloat(tokens.aTokens[1], f))
            return Usage(command);
        return reinterpret_cast<PFN_STRING_FLOAT>(command.pfn)(command.pContext, f);
    case FT_STRING_STRING:
    {
        CString strText;
        // The text is cut from the line and not joined from tokens, so inner blanks survive: "say
        // a  b " passes "a  b". With no argument the handler still runs and gets an empty string,
        // not the usage text.
        if (cArguments > 0)
        {
            strText = strLine.Substring(tokens.aStarts[1]);
            strText.TrimBoth();
        }
        return reinterpret_cast<PFN_STRING_STRING>(command.pfn)(command.pContext, strText);
    }
    }
    return Usage(command);
}

} // namespace Base
