/*
 * Turns the names in mission scripts into values: variables, constants, number literals and
 * computed properties, joined into dotted paths. The evaluator calls EvaluateToken for a token in
 * an expression, while other code calls Resolve, ResolveKind or FindVariable; these meet in
 * ResolveFrom. It looks up the first part of the name, and Continue passes the rest on with the
 * value found as the new context, until the path ends. Properties are getters, kept in hash maps
 * by the kind of object they work on, and their parameters go through the same resolution. The
 * processor must exist before a getter runs, as getters reach it through s_pProcessor.
 */
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/ConvoManager.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Game/Combat/Attackee.h"
#include "Game/Combat/Attacker.h"
#include "Game/Combat/Healer.h"
#include "Game/Combat/Weapon.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonTransferTasks.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/NetPlayerSink.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/Structure.h"
#include "Game/Structures/Upgrader.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/ActionListThread.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MisObject.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Mission/Objective.h"
#include "Game/Mission/Region.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Players/Team.h"
#include "Game/World/GameMapObjBase.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/GameTech.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TimeLine.h"
#include "base/Hash.h"
#include "outside/Base/Random.h"
#include "outside/Base/Assert.h"
#include "outside/Util/ExpressionEval.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace Game
{

// Set by the processor's constructor and cleared by its Destroy, so it is null outside that span.
IExpressionProcessor* g_pExpressionProcessor = nullptr;

namespace
{

// ---- the players' own variables ----

class CPlayerVariables final : public CMisObject
{
public:
    explicit CPlayerVariables(CPlayer* pPlayer) : m_rPlayer(pPlayer) {}
    Base::CString GetTypeName() const override { return Base::CString(u"player"); }
    // Makes a variable that holds the player itself, with the name and owner the caller asks for.
    void MakeVariable(SMissionVariable& var, const Base::CString& strName, CMisObject* pOwner) override
    {
        var = SMissionVariable(m_rPlayer.Get(), strName, pOwner);
    }

private:
    // Counted: the table outlives a destroyed player until the mission ends.
    Base::TRef<CPlayer> m_rPlayer;
};

// Keyed by player id, so no order depends on where a player lives in memory.
std::map<int, std::unique_ptr<CPlayerVariables>>& PlayerVariableTables()
{
    // The tables are held by pointer, so an address given out by GetPlayerVariables stays valid
    // while the map grows.
    static std::map<int, std::unique_ptr<CPlayerVariables>> s_map;
    return s_map;
}

// ---- getters ----

struct SGetterArg
{
    // Tells "name" from "name()": the second has a parameter, though its text is empty.
    bool bPresent = false;
    Base::CString strText;
};

using PFN_GLOBAL_GETTER = double (*)(SGetTokenParams& params, const SGetterArg& arg);
using PFN_PLAYER_GETTER = void (*)(SMissionVariable& out, CPlayer* pPlayer, SGetTokenParams& params,
                                   const SGetterArg& arg);
using PFN_ENTITY_GETTER = void (*)(SMissionVariable& out, CMisEntity* pEntity, SGetTokenParams& params,
                                   const SGetterArg& arg);
using PFN_REGION_GETTER = void (*)(SMissionVariable& out, IRegion* pRegion, SGetTokenParams& params,
                                   const SGetterArg& arg);

class CProcessor;
// Getters are plain function pointers made from lambdas without captures, so they cannot carry the
// processor with them and reach it here.
CProcessor* s_pProcessor = nullptr;

// Kept apart from g_rng, so a draw from here does not move that generator's sequence.
Base::CRandomNumberGenerator& AsyncRandom()
{
    // Seeded from the clock on first use: this generator is not the same on every machine.
    static Base::CRandomNumberGenerator s_rng(1);
    static bool s_bSeeded = false;
    if (!s_bSeeded)
    {
        s_rng.SetSeed(int(Bedrox::GetTime()));
        s_bSeeded = true;
    }
    return s_rng;
}

bool IsEasyMode()
{
    // -1 means not asked yet. The first call fixes the answer for the rest of the run, even a no
    // that came from there being no application object.
    static int s_nEasy = -1;
    if (s_nEasy < 0)
        s_nEasy = Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-easy") ? 1 : 0;
    return s_nEasy == 1;
}

// The amount of the resource the player holds, summed over all its asset networks.
int HeldByPlayer(const CPlayer* pPlayer, RES_TYPE type)
{
    int n = 0;
    const Base::TList<CAssetNetwork>& aNetworks = pPlayer->GetAssetNetworks();
    for (int i = 0; i < aNetworks.Count(); ++i)
        n += aNetworks[i]->GetResourceAmount(type);
    return n;
}

// Makes a display name usable in a script path: "Big Gun" becomes "big_gun".
Base::CString AsConstantName(const Base::CString& strName)
{
    Base::CString str = LowerCaseText(strName);
    str.SearchAndReplace(u" ", u"_");
    return str;
}

// Decimal numbers only: no blanks, no hexadecimal, no "inf" or "nan".
bool ParseNumber(const Base::CString& strText, double& d)
{
    if (strText.IsEmpty())
        return false;
    // The exponent sign is the small "e" alone: "1e3" gives 1000, "1E3" is refused.
    for (const char16_t* pch = strText.c_str(); *pch; ++pch)
        if (!((*pch >= u'0' && *pch <= u'9') || *pch == u'.' || *pch == u'-' || *pch == u'+' || *pch == u'e'))
            return false;
    Base::CAnsiString str = strText.ToUTF8();
    char* pEnd = nullptr;
    d = std::strtod(str.c_str(), &pEnd);
    // The whole text must be used up: "1.2.3" stops at the second point and fails, and so does
    // "-", where nothing is read at all.
    return pEnd && *pEnd == 0 && pEnd != str.c_str();
}

class CProcessor final : public CExpressionProcessor, public Util::IExpressionEvalSink
{
public:
    // The evaluator is created before the hash maps and the expression list exist, so at that
    // moment it may keep the sink pointer but not call back into it. The tables are filled before
    // the two global pointers are set, so nobody reaches a half-built processor through them.
    CProcessor() : m_pEval(Util::IExpressionEval::CreateExpressionEval(this))
    {
        m_pEval->AddRef();
        BuildConstants();
        BuildGlobalGetters();
        BuildPlayerGetters();
        BuildEntityGetters();
        BuildRegionGetters();
        g_pExpressionProcessor = this;
        s_pProcessor = this;
    }

    // Ends the object's life: the global pointers go first, then the evaluator's reference, the
    // expression list and the players' tables. The processor must have been made with new, and the
    // caller's pointer is dead afterwards.
    void Destroy() override
    {
        if (g_pExpressionProcessor == this)
            g_pExpressionProcessor = nullptr;
        s_pProcessor = nullptr;
        m_pEval->Release();
        m_aExpressions.RemoveAll();
        ClearPlayerVariables();
        delete this;
    }

    Util::IExpressionEval* GetExpressionEval() override { return m_pEval; }
    Util::IExpressionEvalSink* GetEvalSink() override { return this; }
    // Replaces the width read by the constructor, which is 0 when no map was there yet.
    void SetMapWidth(int nWidth) override { AddConstant(Base::CString(u"game.map.width"), double(nWidth)); }
    const Base::TList<Util::IExpression>& GetExpressionList() override { return m_aExpressions; }

    // The thread and the report flag are written into the caller's params, since getters see
    // nothing but those. An unknown name gives false and, when reporting, a message with the name
    // of the thread's list.
    bool Resolve(SMissionVariable& var, const Base::CString& strName, SGetTokenParams& params,
                 CActionListThread* pThread, bool bReport) override
    {
        params.pThread = pThread;
        params.bReport = bReport ? 1 : 0;
        SMissionVariable* pStored = nullptr;
        // pStored is not needed here: this call wants the value, wherever it comes from.
        if (ResolveFrom(nullptr, strName, var, pStored, params))
            return true;
        if (bReport)
            ShowMissionMessage(MM_RUNNING, u"unknown: %s (in %s)", strName.c_str(),
                               pThread ? pThread->GetListName().c_str() : u"");
        return false;
    }

    bool Resolve(SMissionVariable& var, const Base::CString& strName, CActionListThread* pThread,
                 bool bReport) override
    {
        SGetTokenParams params;
        params.strToken = strName;
        return Resolve(var, strName, params, pThread, bReport);
    }

    // Asks for a value of one kind. The constant "null" is stored as a player, so a null of
    // another object kind is turned into the kind wanted; a number or an empty variable is not
    // converted and fails.
    bool ResolveKind(SMissionVariable& var, int nKind, const Base::CString& strName, CActionListThread* pThread,
                     bool bReport) override
    {
        if (!Resolve(var, strName, pThread, bReport))
            return false;
        if (var.nKind == nKind)
            return true;
        if (var.nKind != MV_NUMBER && var.nKind != MV_NONE && var.IsNull())
        {
            var.SetKind(nKind);
            return true;
        }
        if (bReport)
            ShowMissionMessage(MM_RUNNING, u"wrong type: %s", strName.c_str());
        return false;
    }

    // Gives the stored variable itself, so the caller can change it in place. Constants, literals
    // and getter results resolve but have no storage: "scout.hp" ends in a getter and gives null,
    // with the message about a property.
    SMissionVariable* FindVariable(const Base::CString& strName, CActionListThread* pThread, bool bReport) override
    {
        SGetTokenParams params;
        params.strToken = strName;
        params.pThread = pThread;
        params.bReport = bReport ? 1 : 0;
        SMissionVariable var;
        SMissionVariable* pStored = nullptr;
        if (!ResolveFrom(nullptr, strName, var, pStored, params))
        {
            if (bReport)
                ShowMissionMessage(MM_RUNNING, u"unknown: %s", strName.c_str());
            return nullptr;
        }
        if (!pStored && bReport)
            ShowMissionMessage(MM_RUNNING, u"%s is a property not a variable", strName.c_str());
        return pStored;
    }

    // IExpressionEvalSink
    void GetTokenCallback(Util::STokenCallback& callback) override
    {
        // The evaluator hands pUser back to the static EvaluateToken, which casts it to this class
        // again.
        callback.pUser = this;
        callback.pfnEvaluate = &CProcessor::EvaluateToken;
    }
    void OnExpressionCreated(Util::IExpression* pExpression) override { m_aExpressions.Add(pExpression); }
    void ClearExpressions() override { m_aExpressions.RemoveAll(); }

    // A getter's parameter: a variable name, a dotted path or a number literal.
    bool ResolveArg(const SGetterArg& arg, SMissionVariable& var, SGetTokenParams& params)
    {
        // A parameter is resolved from the root and not from the object whose getter is called: in
        // "scout.dist(tank)", "tank" is sought among the thread's locals and the global names. It
        // gets its own params, so the outer call keeps its token text for messages and its own
        // error state.
        SMissionVariable* pStored = nullptr;
        SGetTokenParams argParams;
        argParams.strToken = arg.strText;
        argParams.pThread = params.pThread;
        argParams.bReport = params.bReport;
        return ResolveFrom(nullptr, arg.strText, var, pStored, argParams);
    }

    // The parameter as a number; 0 when it resolves to none.
    double ArgNumber(const SGetterArg& arg, SGetTokenParams& params)
    {
        // A missing parameter, an unknown name and a value that is no number are not told apart by
        // the result; "math.abs()" gives 0.
        SMissionVariable var;
        if (!arg.bPresent || !ResolveArg(arg, var, params))
            return 0.0;
        double d = 0.0;
        return var.ToNumber(d) ? d : 0.0;
    }

    // The parameter as an object of a kind, with the texts of a missing or mistyped one.
    void* ArgObject(const SGetterArg& arg, int nKind, SGetTokenParams& params)
    {
        // The caller casts the result to the class that belongs to the kind it asked for:
        // CMisEntity for MV_ENTITY, CPlayer for MV_PLAYER. Both numbers must be changed together.
        if (!arg.bPresent)
        {
            if (params.bReport)
                ShowMissionMessage(MM_RUNNING, u"parameter expected for %s", params.strToken.c_str());
            return nullptr;
        }
        SMissionVariable var;
        // A null of another object kind passes without a message, so a script may hand over
        // "null"; the result is then null too.
        if (!ResolveArg(arg, var, params) || (var.nKind != nKind && !var.IsNull()))
        {
            if (params.bReport)
                ShowMissionMessage(MM_RUNNING, u"parameter is wrong type for %s", params.strToken.c_str());
            return nullptr;
        }
        return var.nKind == nKind ? var.pEntity : nullptr;
    }

private:
    // pContext is the thread the expression is evaluated for, whose locals are searched first.
    // Resolving reports unknown names itself; a value that is no number sets the same error
    // without that message.
    static double EvaluateToken(void* pUser, const char* pszToken, void* pContext, int* pError)
    {
        auto* pThis = static_cast<CProcessor*>(pUser);
        Base::CString strName;
        strName.SetFromAnsi(pszToken, true);
        SMissionVariable var;
        double d = 0.0;
        if (pThis->Resolve(var, strName, static_cast<CActionListThread*>(pContext), true) && var.ToNumber(d))
            return d;
        *pError = Util::EVAL_UNKNOWN_TOKEN;
        return 0.0;
    }

    // Where the head of a name ends: at the first "." or "(".
    static int HeadEnd(const Base::CString& str, int iStart)
    {
        // Gives the length of the text when neither character comes. In "a.b(c.d)" the head from 0
        // ends at 1 and the one from 2 ends at 3, so the point inside the parentheses is not
        // reached.
        const char16_t* psz = str.c_str();
        int i = iStart;
        while (psz[i] && psz[i] != u'.' && psz[i] != u'(')
            ++i;
        return i;
    }

    // The ")" that closes the "(" at i, parentheses balanced inside; -1 when there is none.
    static int FindClosing(const Base::CString& str, int i)
    {
        // i must be at the "(" itself. For "dist(a.target(b))" with i at 4 the depth goes 1, 2, 1,
        // 0, and the result is 16, the outer ")".
        int nDepth = 0;
        for (const char16_t* psz = str.c_str(); psz[i]; ++i)
        {
            if (psz[i] == u'(')
                ++nDepth;
            else if (psz[i] == u')' && --nDepth == 0)
                return i;
        }
        return -1;
    }

    // The parameter in "(...)" at i (none when psz[i] is not "("), and where the rest begins
    // (past a "." after the ")"); false when the ")" is missing.
    static bool SplitArg(const Base::CString& str, int i, SGetterArg& arg, int& iRest)
    {
        // For "dist(b).hp" with i at 4 the text is "b" and the rest begins at 8. Without
        // parentheses the point alone is skipped. Anything else right after the ")", as in
        // "dist(b)hp", fails.
        const char16_t* psz = str.c_str();
        if (psz[i] == u'(')
        {
            const int iClose = FindClosing(str, i);
            if (iClose < 0)
                return false;
            arg.bPresent = true;
            arg.strText = str.Substring(i + 1, iClose - i - 1);
            i = iClose + 1;
        }
        if (psz[i] == u'.')
            ++i;
        else if (psz[i] != 0)
            return false;
        iRest = i;
        return true;
    }

    // Without a context the thread's locals hide global variables of the same name. With one, the
    // object's own variables are searched and nothing else, so a global name cannot slip into the
    // middle of a path.
    SMissionVariable* FindInScope(const SMissionVariable* pContext, const Base::CString& strHead,
                                  SGetTokenParams& params)
    {
        if (!pContext)
        {
            if (params.pThread)
                if (SMissionVariable* p = params.pThread->FindLocal(strHead))
                    return p;
            return FindGlobal(strHead);
        }
        CMisObject* pObject = ObjectOf(*pContext);
        return pObject ? pObject->FindVariable(strHead) : nullptr;
    }

    // The object that holds variables for a value. A player's table is created here on first use;
    // numbers and null objects have none.
    static CMisObject* ObjectOf(const SMissionVariable& var)
    {
        switch (var.nKind)
        {
        case MV_ENTITY:
            return var.pEntity;
        case MV_PLAYER:
            return var.pPlayer ? GetPlayerVariables(var.pPlayer) : nullptr;
        case MV_OBJECTIVE:
            return var.pObjective;
        case MV_REGION:
            return var.pRegion ? var.pRegion->AsRegion() : nullptr; // a point or a collection has none
        default:
            return nullptr;
        }
    }

    // Continues after a found variable or a getter's result.
    bool Continue(const SMissionVariable& found, SMissionVariable* pFound, const Base::CString& strName, int iRest,
                  SMissionVariable& out, SMissionVariable*& pStored, SGetTokenParams& params)
    {
        // At the end of the path pFound becomes the stored variable. It is null for a getter's
        // result, which is how FindVariable knows a property from a variable.
        if (strName.c_str()[iRest] == 0)
        {
            out = found;
            pStored = pFound;
            return true;
        }
        // A copy, so this step's value does not depend on out or on the table it was found in
        // while the rest of the path is resolved.
        const SMissionVariable context = found;
        return ResolveFrom(&context, strName.Substring(iRest), out, pStored, params);
    }

    // Resolves one step and leaves the rest to Continue. For "scout.player.team" the variable
    // "scout" is found first, then the entity's getter "player" gives a player, and the getter
    // "team" gives its number. A variable goes before a getter of the same name, and a null
    // context means the start of the path.
    bool ResolveFrom(const SMissionVariable* pContext, const Base::CString& strName, SMissionVariable& out,
                     SMissionVariable*& pStored, SGetTokenParams& params)
    {
        pStored = nullptr;
        const int iHeadEnd = HeadEnd(strName, 0);
        const Base::CString strHead = strName.Substring(0, iHeadEnd);
        const char16_t chAfter = strName.c_str()[iHeadEnd];

        // Stopping here is what lets the getters use their object pointer without testing it.
        if (pContext && pContext->IsNull())
        {
            if (params.bReport)
                ShowMissionMessage(MM_RUNNING, u"%s is null (%s.%s)", pContext->strName.c_str(),
                                   pContext->strName.c_str(), strHead.c_str());
            return false;
        }
        // A name followed by "(" is a getter call, so variables are not searched for it.
        if (chAfter != u'(')
            if (SMissionVariable* p = FindInScope(pContext, strHead, params))
                return Continue(*p, p, strName, chAfter ? iHeadEnd + 1 : iHeadEnd, out, pStored, params);
        // Within an object there is no way back to constants, literals or global getters; an
        // unknown name fails here.
        if (pContext)
            return CallObjectGetter(*pContext, strHead, strName, iHeadEnd, out, pStored, params);
        return ResolveAtRoot(strName, out, pStored, params);
    }

    // Finds the getter in the map for the context's kind, runs it and goes on with its result. An
    // objective has variables but no getters, so it ends in the default case.
    bool CallObjectGetter(const SMissionVariable& context, const Base::CString& strHead, const Base::CString& strName,
                          int iHeadEnd, SMissionVariable& out, SMissionVariable*& pStored, SGetTokenParams& params)
    {
        SGetterArg arg;
        int iRest = 0;
        // The text is checked before the getter runs, so a missing ")" fails without calling it.
        if (!SplitArg(strName, iHeadEnd, arg, iRest))
            return false;
        SMissionVariable result;
        switch (context.nKind)
        {
        case MV_PLAYER:
        {
            PFN_PLAYER_GETTER* ppfn = m_mapPlayerGetters.Find(strHead);
            if (!ppfn)
                return false;
            (*ppfn)(result, context.pPlayer, params, arg);
            break;
        }
        case MV_ENTITY:
        {
            PFN_ENTITY_GETTER* ppfn = m_mapEntityGetters.Find(strHead);
            if (!ppfn)
                return false;
            (*ppfn)(result, context.pEntity, params, arg);
            break;
        }
        case MV_REGION:
        {
            PFN_REGION_GETTER* ppfn = m_mapRegionGetters.Find(strHead);
            if (!ppfn)
                return false;
            (*ppfn)(result, context.pRegion, params, arg);
            break;
        }
        default:
            return false;
        }
        // An error set in params fails the whole path, even if the getter has filled in a result.
        if (params.nError != 0)
            return false;
        // Passes null for the stored variable, since the result lives in this call alone.
        return Continue(result, nullptr, strName, iRest, out, pStored, params);
    }

    bool ResolveAtRoot(const Base::CString& strName, SMissionVariable& out, SMissionVariable*& pStored,
                       SGetTokenParams& params)
    {
        // A getter's parameter may be a number with a point ("math.round_off(2.5)").
        double dLiteral = 0.0;
        // Tried on the whole text first, as splitting at the point would take "2.5" for a name "2"
        // with a part "5".
        if (ParseNumber(strName, dLiteral))
        {
            out = SMissionVariable(Base::CString(), dLiteral, nullptr);
            return true;
        }
        int iPrefixEnd = HeadEnd(strName, 0);
        // A constant must match the whole name. Its value is copied out and pStored stays null, so
        // scripts cannot change it through FindVariable.
        if (const SMissionVariable* pConstant = m_mapConstants.Find(strName.Substring(0, iPrefixEnd)))
            if (strName.c_str()[iPrefixEnd] == 0)
            {
                out = *pConstant;
                return true;
            }
        // True when a longer prefix can be tried. In "defined(a.b)" the "(" comes first, so the
        // point belongs to the parameter and this is false.
        const bool bDotBeforeArg = strName.c_str()[HeadEnd(strName, 0)] == u'.';
        // Tries ever longer prefixes, as global names contain points themselves. For
        // "math.random(6)" the first pass has "math", which is no getter; the second has
        // "math.random", finds the getter and hands it "6".
        for (int nPass = 0;; ++nPass)
        {
            const Base::CString strPrefix = strName.Substring(0, iPrefixEnd);
            const char16_t chAfter = strName.c_str()[iPrefixEnd];
            // The first pass leaves this out because ResolveFrom has already looked for the first
            // head among locals and globals; later passes find global variables with a point in
            // their name.
            if (nPass > 0 && chAfter != u'(')
                if (SMissionVariable* p = FindGlobal(strPrefix))
                    return Continue(*p, p, strName, chAfter ? iPrefixEnd + 1 : iPrefixEnd, out, pStored, params);
            if (PFN_GLOBAL_GETTER* ppfn = m_mapGlobalGetters.Find(strPrefix))
            {
                SGetterArg arg;
                int iRest = 0;
                if (!SplitArg(strName, iPrefixEnd, arg, iRest))
                    return false;
                // A global getter gives a bare number, so it is wrapped in a variable without name
                // or owner before the path goes on.
                SMissionVariable result(Base::CString(), (*ppfn)(params, arg), nullptr);
                return Continue(result, nullptr, strName, iRest, out, pStored, params);
            }
            if (!bDotBeforeArg)
            {
                double d = 0.0;
                if (!ParseNumber(strName, d))
                    return false;
                out = SMissionVariable(Base::CString(), d, nullptr);
                return true;
            }
            // The prefix has reached the end of the name or a "(", so it cannot grow and the name
            // is unknown.
            if (chAfter != u'.')
                return false;
            // Adds one more dotted part: for "unit.type.x" the prefix goes from "unit" to
            // "unit.type" and then to the full name, which is where a constant can match.
            iPrefixEnd = HeadEnd(strName, iPrefixEnd + 1);
            if (const SMissionVariable* pConstant = m_mapConstants.Find(strName.Substring(0, iPrefixEnd)))
                if (strName.c_str()[iPrefixEnd] == 0)
                {
                    out = *pConstant;
                    return true;
                }
        }
    }

    // ---- the tables ----

    void AddConstant(const Base::CString& strName, double d)
    {
        // A name given twice keeps its later value.
        if (SMissionVariable* p = m_mapConstants.Find(strName))
            p->SetNumber(d);
        else
            m_mapConstants.Add(SMissionVariable(strName, d, nullptr), strName);
    }

    void AddMapObjTypeConstant(int nType)
    {
        // Types without a name get no constant.
        Base::CString strName = IGameMapObjBase::GetMapObjName(MO_TYPE(nType), false);
        if (!strName.IsEmpty())
            AddConstant(Base::CString(u"entity.type.") + AsConstantName(strName), double(nType));
    }

    void BuildConstants()
    {
        // Any object kind would do for the stored null, since ResolveKind changes it to the kind
        // asked for.
        SMissionVariable varNull;
        varNull.strName = u"null";
        varNull.SetKind(MV_PLAYER);
        m_mapConstants.Add(varNull, varNull.strName);
        AddConstant(Base::CString(u"game.map.width"), g_pMap ? double(g_nMapTileWidth) : 0.0);
        // The constant's value is the index in the design table, which is what DefaultDesignOf
        // takes back. The table must be filled before this runs, as empty places get no constant.
        for (int u = 0; u < U_TOTAL; ++u)
            if (const CDesign* pDesign = g_balance.m_aDesigns[u])
                AddConstant(Base::CString(u"unit.type.") + AsConstantName(pDesign->GetName()), double(u));
        for (int t = 9; t <= 99; ++t)
            AddMapObjTypeConstant(t);
        // Several types may share a display name, and the later value wins in AddConstant. This
        // second pass makes the listed types win over the others, and a later one in the list over
        // an earlier one.
        for (int t : {9, 10, 11, 12, 13, 16, 3, 4, 1, 5, 6})
            AddMapObjTypeConstant(t);
        for (int t = 0; t <= 41; ++t)
        {
            Base::CString strTech = CGameTechDesign::GetGameTechName(GAME_TECH(t), false);
            if (!strTech.IsEmpty())
                AddConstant(Base::CString(u"tech.type.") + AsConstantName(strTech), double(t));
        }
    }

    void BuildGlobalGetters()
    {
        // The conversion to a function pointer works for lambdas without captures alone, so a
        // getter that captured something would not compile here.
        auto add = [this](const char16_t* psz, PFN_GLOBAL_GETTER pfn) { m_mapGlobalGetters.Add(pfn, Base::CString(psz)); };
        // The parameter is taken as a name and not as a value. It must lead to a stored variable:
        // a constant or a property gives 0. Nothing is reported, as a missing name is a normal
        // answer.
        add(u"defined",
            [](SGetTokenParams& params, const SGetterArg& arg) -> double
            {
                if (!arg.bPresent || !s_pProcessor)
                    return 0.0;
                return s_pProcessor->FindVariable(arg.strText, params.pThread, false) ? 1.0 : 0.0;
            });
        add(u"game.started", [](SGetTokenParams&, const SGetterArg&) { return CGame::IsGameStarted() ? 1.0 : 0.0; });
        add(u"game.players_left", [](SGetTokenParams&, const SGetterArg&) { return double(g_aPlayers.Count()); });
        // Teams whose player list is empty are not counted.
        add(u"game.teams_left",
            [](SGetTokenParams&, const SGetterArg&)
            {
                int c = 0;
                for (int i = 0; i < g_aTeams.Count(); ++i)
                    c += g_aTeams[i]->GetCPlayers().IsEmpty() ? 0 : 1;
                return double(c);
            });
        // A tick is a hundredth of a second: tick 250 gives 2.5.
        add(u"game.time", [](SGetTokenParams&, const SGetterArg&) { return double(ITimeLine::Now()) / 100.0; });
        add(u"game.is_preview_mode", [](SGetTokenParams&, const SGetterArg&) { return CGame::IsPreviewMode() ? 1.0 : 0.0; });
        add(u"game.is_easy_mode", [](SGetTokenParams&, const SGetterArg&) { return IsEasyMode() ? 1.0 : 0.0; });
        add(u"game.is_not_easy_mode", [](SGetTokenParams&, const SGetterArg&) { return IsEasyMode() ? 0.0 : 1.0; });
        // In seconds, as scripts count time.
        add(u"game.convo_queue_duration",
            [](SGetTokenParams&, const SGetterArg&) { return double(TheConvoManager()->GetQueueDuration()) / 100.0; });
        // 0 when there is no front end, as with the getter after it.
        add(u"game.siteplan_hover_type",
            [](SGetTokenParams&, const SGetterArg&) { return g_psinkGFX ? double(g_psinkGFX->GetSitePlanHoverType()) : 0.0; });
        add(u"game.worker_tab_index",
            [](SGetTokenParams&, const SGetterArg&) { return g_psinkGFX ? double(g_psinkGFX->GetWorkerTabIndex()) : 0.0; });
        // The fraction is cut off first, so 0.9 becomes 0 and the answer is 0 without a draw from
        // the generator.
        add(u"math.random",
            [](SGetTokenParams& params, const SGetterArg& arg)
            {
                const int n = int(s_pProcessor->ArgNumber(arg, params));
                return n > 0 ? double(g_rng.Random(n)) : 0.0;
            });
        add(u"math.random_async",
            [](SGetTokenParams& params, const SGetterArg& arg)
            {
                const int n = int(s_pProcessor->ArgNumber(arg, params));
                return n > 0 ? double(AsyncRandom().Random(n)) : 0.0;
            });
        add(u"math.abs", [](SGetTokenParams& p, const SGetterArg& a) { return std::fabs(s_pProcessor->ArgNumber(a, p)); });
        // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
        add(u"math.round_off",
            [](SGetTokenParams& p, const SGetterArg& a) { return std::floor(s_pProcessor->ArgNumber(a, p) + 0.5); });
        add(u"math.round_up", [](SGetTokenParams& p, const SGetterArg& a) { return std::ceil(s_pProcessor->ArgNumber(a, p)); });
        add(u"math.round_down",
            [](SGetTokenParams& p, const SGetterArg& a) { return std::floor(s_pProcessor->ArgNumber(a, p)); });
        // The angle is in radians, as for the sine and the tangent below.
        add(u"math.cos", [](SGetTokenParams& p, const SGetterArg& a) { return std::cos(s_pProcessor->ArgNumber(a, p)); });
        add(u"math.sin", [](SGetTokenParams& p, const SGetterArg& a) { return std::sin(s_pProcessor->ArgNumber(a, p)); });
        add(u"math.tan", [](SGetTokenParams& p, const SGetterArg& a) { return std::tan(s_pProcessor->ArgNumber(a, p)); });
        add(u"math.sqrt", [](SGetTokenParams& p, const SGetterArg& a) { return std::sqrt(s_pProcessor->ArgNumber(a, p)); });
    }

    static void SetNumber(SMissionVariable& out, double d) { out = SMissionVariable(Base::CString(), d, nullptr); }

    // The fraction is cut off and the index checked before the table is read. The result can still
    // be null for an empty place, so callers test it.
    static const CDesign* DefaultDesignOf(double dType)
    {
        const int u = int(dType);
        return u >= 0 && u < U_TOTAL ? g_balance.m_aDesigns[u] : nullptr;
    }

    // These run with a player that is not null, as ResolveFrom stops at a null context.
    void BuildPlayerGetters()
    {
        auto add = [this](const char16_t* psz, PFN_PLAYER_GETTER pfn) { m_mapPlayerGetters.Add(pfn, Base::CString(psz)); };
        add(u"is_eliminated", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->IsEliminated() ? 1.0 : 0.0); });
        add(u"team", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->GetTeam() ? double(p->GetTeam()->GetTeamNumber()) : 0.0); });
        add(u"race_type",
            [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&) { SetNumber(out, double(p->GetRace())); });
        // 1 when the player owns the entity. A missing, null or mistyped parameter gives 0.
        add(u"contains",
            [](SMissionVariable& out, CPlayer* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                auto* pEntity = static_cast<CMisEntity*>(s_pProcessor->ArgObject(arg, MV_ENTITY, params));
                SetNumber(out, pEntity && pEntity->GetGamePlayer() == p ? 1.0 : 0.0);
            });
        // Takes a number such as a "unit.type." constant and counts the units built on the design
        // at that place. A number without a design gives 0.
        add(u"unit_count",
            [](SMissionVariable& out, CPlayer* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                const CDesign* pDesign = DefaultDesignOf(s_pProcessor->ArgNumber(arg, params));
                SetNumber(out, pDesign ? double(p->GetUnitsOfDesign(pDesign->GetId()).Count()) : 0.0);
            });
        add(u"total_unit_count", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, double(p->GetUnits().Count())); });
        add(u"grunk", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, double(HeldByPlayer(p, RES_GRUNK))); });
        add(u"gas", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, double(HeldByPlayer(p, RES_GAS))); });
        add(u"people", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, double(HeldByPlayer(p, RES_PEOPLE))); });
        // What the player's statistics have recorded as gathered, while "grunk" above sums what
        // its networks hold now. Without statistics it is 0.
        add(u"grunk_harvested", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->GetPlayerStats() ? double(p->GetPlayerStats()->GetGathered(RES_GRUNK, false)) : 0.0); });
        add(u"people_harvested", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->GetPlayerStats() ? double(p->GetPlayerStats()->GetGathered(RES_PEOPLE, false)) : 0.0); });
        add(u"gas_harvested", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->GetPlayerStats() ? double(p->GetPlayerStats()->GetGathered(RES_GAS, false)) : 0.0); });
        add(u"total_unit_power_score", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, TotalUnitScore(p, true)); });
        add(u"total_unit_power_score_sans_peons",
            [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, TotalUnitScore(p, false)); });
        // A number that is no building type gives 0 without a message, unlike
        // "structures_of_type", which reports it.
        add(u"building_count",
            [](SMissionVariable& out, CPlayer* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                const int type = int(s_pProcessor->ArgNumber(arg, params));
                SetNumber(out, IsBuildingType(type) ? double(p->CountBuildingsOfType(MO_TYPE(type))) : 0.0);
            });
        add(u"powered_building_count",
            [](SMissionVariable& out, CPlayer* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                const int type = int(s_pProcessor->ArgNumber(arg, params));
                SetNumber(out, IsBuildingType(type) ? double(p->CountPoweredBuildingsOfType(MO_TYPE(type))) : 0.0);
            });
        add(u"total_building_count", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, double(p->GetBuildings().Count())); });
        add(u"total_structure_count", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, double(p->GetStructures().Count())); });
        add(u"total_powered_building_count", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            {
                int c = 0;
                const Base::TList<CBuilding>& aBuildings = p->GetBuildings();
                for (int i = 0; i < aBuildings.Count(); ++i)
                    c += aBuildings[i]->IsPoweredInNetwork() ? 1 : 0;
                SetNumber(out, double(c));
            });
        // Gives a null region when the start tile is off the map, so a path that goes on from it
        // stops there.
        add(u"start_pos", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetPointRegion(out, STileIndex(p->GetStartTile())); });
        // Each kind of collection has a thousand numbers of its own, to which the player's id is
        // added: for player 3 the units are 24003 and the peons 26003. Ids must stay below 1000
        // for the ranges not to overlap.
        add(u"units", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetUnitCollection(out, 24000, p, [](CUnit*) { return true; }); });
        add(u"units_of_type",
            [](SMissionVariable& out, CPlayer* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                const CDesign* pDesign = DefaultDesignOf(s_pProcessor->ArgNumber(arg, params));
                if (!pDesign)
                {
                    if (params.bReport)
                        ShowMissionMessage(MM_RUNNING, u"units_of_type: parameter value must be a unit type");
                    // A wrong type gives a null region and not a failure: a path that ends here
                    // succeeds, one that goes on stops at the null.
                    out = SMissionVariable(static_cast<IRegion*>(nullptr), Base::CString(), nullptr);
                    return;
                }
                // Filled once from the present list; units built later do not join this
                // collection.
                auto* pCollection = new CMissionCollection(25000 + p->GetId());
                const Base::TList<CUnit>& aUnits = p->GetUnitsOfDesign(pDesign->GetId());
                for (int i = 0; i < aUnits.Count(); ++i)
                    pCollection->Add(aUnits[i]);
                out = SMissionVariable(static_cast<IRegion*>(pCollection), Base::CString(), nullptr);
            });
        add(u"units_peons", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetUnitCollection(out, 26000, p, [](CUnit* pUnit) { return pUnit->IsPeon(); }); });
        add(u"units_sans_peons", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            { SetUnitCollection(out, 27000, p, [](CUnit* pUnit) { return !pUnit->IsPeon(); }); });
        add(u"structures", [](SMissionVariable& out, CPlayer* p, SGetTokenParams&, const SGetterArg&)
            {
                auto* pCollection = new CMissionCollection(28000 + p->GetId());
                const Base::TList<CStructure>& aStructures = p->GetStructures();
                for (int i = 0; i < aStructures.Count(); ++i)
                    pCollection->Add(aStructures[i]);
                out = SMissionVariable(static_cast<IRegion*>(pCollection), Base::CString(), nullptr);
            });
        add(u"structures_of_type",
            [](SMissionVariable& out, CPlayer* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                const int type = int(s_pProcessor->ArgNumber(arg, params));
                if (!IsBuildingType(type))
                {
                    if (params.bReport)
                        ShowMissionMessage(MM_RUNNING, u"structures_of_type: parameter value must be a building type");
                    out = SMissionVariable(static_cast<IRegion*>(nullptr), Base::CString(), nullptr);
                    return;
                }
                auto* pCollection = new CMissionCollection(29000 + p->GetId());
                const Base::TList<CBuilding>& aBuildings = p->GetBuildings();
                // Searches the buildings and not the wider list of structures, since the types
                // accepted above are building types.
                for (int i = 0; i < aBuildings.Count(); ++i)
                    if (aBuildings[i]->GetType() == MO_TYPE(type))
                        pCollection->Add(aBuildings[i]);
                out = SMissionVariable(static_cast<IRegion*>(pCollection), Base::CString(), nullptr);
            });
    }

    // Both ends belong to the range: 25 is refused, 26 and 99 are accepted. Callers test this
    // before they cast the number to MO_TYPE.
    static bool IsBuildingType(int type) { return type >= 26 && type <= 99; }

    // The sum of the units' scores; without peons, the units that carry one are left out.
    static double TotalUnitScore(const CPlayer* p, bool bPeons)
    {
        double d = 0.0;
        const Base::TList<CUnit>& aUnits = p->GetUnits();
        for (int i = 0; i < aUnits.Count(); ++i)
            if (bPeons || !aUnits[i]->IsPeon())
                d += double(aUnits[i]->GetScore());
        return d;
    }

    // A one-tile region at the tile; none off the map.
    static void SetPointRegion(SMissionVariable& out, STileIndex ti)
    {
        // The declared type matters: it picks the region constructor below, so a missing tile
        // still gives a variable of the region kind.
        IRegion* pRegion = ti.IsOnMap() ? new CRegionPoint(ti) : nullptr;
        out = SMissionVariable(pRegion, Base::CString(), nullptr);
    }

    // The collection nBase + the player's id of the player's units that pass the test.
    template <class TTest> static void SetUnitCollection(SMissionVariable& out, int nBase, CPlayer* p, TTest test)
    {
        // A new collection on each call, filled in the order of the player's unit list.
        auto* pCollection = new CMissionCollection(nBase + p->GetId());
        const Base::TList<CUnit>& aUnits = p->GetUnits();
        for (int i = 0; i < aUnits.Count(); ++i)
            if (test(aUnits[i]))
                pCollection->Add(aUnits[i]);
        out = SMissionVariable(static_cast<IRegion*>(pCollection), Base::CString(), nullptr);
    }

    // Entities get a neutral answer for what they lack and no error: mostly 0 or a null entity,
    // and -1 where 0 would be a real value.
    void BuildEntityGetters()
    {
        auto add = [this](const char16_t* psz, PFN_ENTITY_GETTER pfn) { m_mapEntityGetters.Add(pfn, Base::CString(psz)); };
        // -1 marks an entity that has no hit points, so a script can tell it from one that has 0
        // left.
        add(u"hp", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CAttackee* pAttackee = p->CastToAttackee();
                SetNumber(out, pAttackee ? double(pAttackee->GetHitPoints()) : -1.0);
            });
        add(u"max_hp", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CAttackee* pAttackee = p->CastToAttackee();
                SetNumber(out, pAttackee ? double(pAttackee->GetMaxHitPoints()) : -1.0);
            });
        // The straight distance between the positions: 3 tiles across and 4 down give 5. It is -1
        // when the other entity is missing or either one is off the map, so a test such as
        // "dist(x) < 5" holds then too.
        add(u"dist",
            [](SMissionVariable& out, CMisEntity* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                auto* pOther = static_cast<CMisEntity*>(s_pProcessor->ArgObject(arg, MV_ENTITY, params));
                if (!pOther || !p->GetTileIndex().IsOnMap() || !pOther->GetTileIndex().IsOnMap())
                {
                    SetNumber(out, -1.0);
                    return;
                }
                const SPos a = p->GetPos(), b = pOther->GetPos();
                SetNumber(out, double(std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y))));
            });
        add(u"is_destroyed", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->IsDestroyed() ? 1.0 : 0.0); });
        add(u"is_on_map", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->GetTileIndex().IsOnMap() ? 1.0 : 0.0); });
        // Null for an entity without an owner or with an owner that is no CPlayer.
        add(u"player", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                IGamePlayer* pOwner = p->GetGamePlayer();
                out = SMissionVariable(pOwner ? pOwner->CastToPlayer() : nullptr, Base::CString(), nullptr);
            });
        add(u"team", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                IGamePlayer* pOwner = p->GetGamePlayer();
                SetNumber(out, pOwner && pOwner->GetTeam() ? double(pOwner->GetTeam()->GetTeamNumber()) : 0.0);
            });
        // Meant to be compared with the "unit.type." constants, as "entity_type" is with the
        // "entity.type." ones.
        add(u"unit_type", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, double(p->GetUnitType())); });
        add(u"entity_type", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, double(p->GetType())); });
        add(u"pos", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetPointRegion(out, p->GetTileIndex()); });
        add(u"is_selected", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, IsSelected(p) ? 1.0 : 0.0); });
        add(u"is_idle", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->IsIdle() ? 1.0 : 0.0); });
        add(u"is_moving", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CAttacker* pAttacker = p->CastToAttacker();
                SetNumber(out, pAttacker && pAttacker->IsMovingFlag() ? 1.0 : 0.0);
            });
        // The weapon must have a target; an attacker without a weapon answers 0.
        add(u"is_attacking", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CAttacker* pAttacker = p->CastToAttacker();
                SetNumber(out, pAttacker && pAttacker->GetWeapon() && pAttacker->GetWeapon()->HasTarget() ? 1.0 : 0.0);
            });
        add(u"target", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CAttacker* pAttacker = p->CastToAttacker();
                CAttackee* pTarget =
                    pAttacker && pAttacker->GetWeapon() ? pAttacker->GetWeapon()->GetTargetAttackee() : nullptr;
                SetEntity(out, pTarget);
            });
        add(u"is_powered", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CBuilding* pBuilding = p->CastToBuilding();
                SetNumber(out, pBuilding && pBuilding->IsPoweredInNetwork() ? 1.0 : 0.0);
            });
        // -1 stands for nothing in work, because 0 is a valid unit type. The progress is asked for
        // just because the call needs a place to put it.
        add(u"get_unit_being_built", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CFactory* pFactory = p->CastToFactory();
                CDesign* pDesign = nullptr;
                float fProgress = 0.0f;
                const bool bBuilding = pFactory && pFactory->GetCurrentBuild(pDesign, fProgress) && pDesign;
                SetNumber(out, bBuilding ? double(pDesign->GetUnitType()) : -1.0);
            });
        add(u"get_entity_being_upgraded",
            [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CUpgrader* pUpgrader = p->CastToUpgrader();
                SetEntityOnMap(out, pUpgrader ? pUpgrader->GetUpgradeSubject() : nullptr);
            });
        add(u"get_entity_being_healed", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CHealer* pHealer = p->CastToHealer();
                SetEntityOnMap(out, pHealer ? pHealer->GetCurrentPatient() : nullptr);
            });
        add(u"asset_network_id", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CAssetNetwork* pNetwork = AssetNetworkOf(p);
                SetNumber(out, pNetwork ? double(pNetwork->GetId()) : -1.0);
            });
        // Reached through the asset network, so a building without one has no pipe network either
        // and gives -1.
        add(u"pipe_network_id", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CAssetNetwork* pNetwork = AssetNetworkOf(p);
                const CPipeNetwork* pPipes = pNetwork ? pNetwork->GetPipeNetwork() : nullptr;
                SetNumber(out, pPipes ? double(pPipes->GetId()) : -1.0);
            });
        add(u"is_under_attack", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, WasAttackedRecently(p) ? 1.0 : 0.0); });
        // The four gathering and depositing getters differ in the task kind and the resource;
        // IsTransferring holds the common test.
        add(u"is_gathering_grunk", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, IsTransferring(p, TK_HARVEST_RESOURCE, RES_GRUNK) ? 1.0 : 0.0); });
        add(u"is_gathering_people", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, IsTransferring(p, TK_HARVEST_RESOURCE, RES_PEOPLE) ? 1.0 : 0.0); });
        add(u"is_depositing_grunk", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, IsTransferring(p, TK_UNLOAD_RESOURCE, RES_GRUNK) ? 1.0 : 0.0); });
        add(u"is_depositing_people", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, IsTransferring(p, TK_UNLOAD_RESOURCE, RES_PEOPLE) ? 1.0 : 0.0); });
        add(u"closest_friendly_unit", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetEntity(out, ClosestFriendlyUnit(p)); });
        // The number is checked against the upgrade range before it is cast to MO_TYPE. The entity
        // must also be a CTechUser, which the dynamic cast finds out; if either test fails the
        // level is 0.
        add(u"building_level",
            [](SMissionVariable& out, CMisEntity* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                const int type = int(s_pProcessor->ArgNumber(arg, params));
                const CTechUser* pUser = dynamic_cast<const CTechUser*>(p);
                const bool bUpgrade = type >= int(MO_UPGRADE_START) && type <= int(MO_UPGRADE_END);
                SetNumber(out, pUser && bUpgrade ? double(pUser->GetBuildingTechLevel(MO_TYPE(type))) : 0.0);
            });
        // Accepts 1 up to the last research; tech 0 has a place in the constants loop but gives 0
        // here.
        add(u"tech_level",
            [](SMissionVariable& out, CMisEntity* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                const int tech = int(s_pProcessor->ArgNumber(arg, params));
                const CTechUser* pUser = dynamic_cast<const CTechUser*>(p);
                const bool bResearch = tech >= 1 && tech <= int(GT_RESEARCH_LAST);
                SetNumber(out, pUser && bResearch ? double(pUser->GetTechLevel(GAME_TECH(tech))) : 0.0);
            });
        add(u"site_using", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CBuilding* pBuilding = p->CastToBuilding();
                CResearchSite* pSite = pBuilding ? pBuilding->FindResearchSite() : nullptr;
                SetEntity(out, pSite ? pSite->CastToMisEntity() : nullptr);
            });
        add(u"power_score", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CAttackee* pAttackee = p->CastToAttackee();
                SetNumber(out, pAttackee ? double(pAttackee->GetCostScore()) : 0.0);
            });
        // The parameter is a player, whose team's sight counts. An entity off the map is not
        // visible to anyone.
        add(u"is_visible",
            [](SMissionVariable& out, CMisEntity* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                auto* pPlayer = static_cast<CPlayer*>(s_pProcessor->ArgObject(arg, MV_PLAYER, params));
                SetNumber(out, pPlayer && IsTileSeenBy(pPlayer->GetTeam(), p->GetTileIndex()) ? 1.0 : 0.0);
            });
        // The variable is read for registered units alone, and its kind is checked before the
        // entity pointer is used.
        add(u"relic", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const SMissionVariable* pRelic =
                    p->CastToUnit() && p->IsMissionRegistered() ? p->FindVariable(Base::CString(u"relic")) : nullptr;
                SetEntity(out, pRelic && pRelic->nKind == MV_ENTITY ? pRelic->pEntity : nullptr);
            });
        add(u"refcount", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, double(p->GetRefCount())); });
        // The attacker is kept as an id and looked up on each call. Id 0 is taken as no attacker,
        // and a failed look-up gives a null entity.
        add(u"last_attacker", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            {
                const CAttackee* pAttackee = p->CastToAttackee();
                int tick = 0, id = 0;
                if (pAttackee)
                    pAttackee->GetLastAttacker(tick, id);
                CMapObj* pAttacker = pAttackee && id != 0 ? CMapObj::LookUpMapObj(id) : nullptr;
                SetEntity(out, pAttacker ? pAttacker->CastToMisEntity() : nullptr);
            });
        // An entity without an owner answers 0 here and to "is_human_race", so the two are not
        // opposites.
        add(u"is_mutant_race", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->GetGamePlayer() && p->GetGamePlayer()->GetRace() == 1 ? 1.0 : 0.0); });
        add(u"is_human_race", [](SMissionVariable& out, CMisEntity* p, SGetTokenParams&, const SGetterArg&)
            { SetNumber(out, p->GetGamePlayer() && p->GetGamePlayer()->GetRace() == 0 ? 1.0 : 0.0); });
    }

    void BuildRegionGetters()
    {
        auto add = [this](const char16_t* psz, PFN_REGION_GETTER pfn) { m_mapRegionGetters.Add(pfn, Base::CString(psz)); };
        // Two names for one getter, so scripts may use either.
        for (const char16_t* psz : {u"count", u"entity_count"})
            add(psz, [](SMissionVariable& out, IRegion* p, SGetTokenParams&, const SGetterArg&)
                { SetNumber(out, double(p->CountEntities())); });
        add(u"contains", [](SMissionVariable& out, IRegion* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                auto* pEntity = static_cast<CMisEntity*>(s_pProcessor->ArgObject(arg, MV_ENTITY, params));
                SetNumber(out, pEntity && RegionHolds(p, pEntity) ? 1.0 : 0.0);
            });
        // Takes an entity and uses its team, while "is_visible" takes a player. The centre tile
        // alone counts.
        add(u"center_visible", [](SMissionVariable& out, IRegion* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                auto* pEntity = static_cast<CMisEntity*>(s_pProcessor->ArgObject(arg, MV_ENTITY, params));
                SetNumber(out, pEntity && IsTileSeenBy(pEntity->GetGameTeam(), p->GetCenterTile()) ? 1.0 : 0.0);
            });
        // Measured to the region's centre and not to its edge, so an entity inside can be some way
        // off. -1 when it is missing or off the map.
        add(u"dist", [](SMissionVariable& out, IRegion* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                auto* pEntity = static_cast<CMisEntity*>(s_pProcessor->ArgObject(arg, MV_ENTITY, params));
                if (!pEntity || !pEntity->GetTileIndex().IsOnMap())
                {
                    SetNumber(out, -1.0);
                    return;
                }
                const SPos a = pEntity->GetPos(), b = p->GetCenter();
                SetNumber(out, double(std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y))));
            });
        add(u"is_visible", [](SMissionVariable& out, IRegion* p, SGetTokenParams& params, const SGetterArg& arg)
            {
                auto* pPlayer = static_cast<CPlayer*>(s_pProcessor->ArgObject(arg, MV_PLAYER, params));
                SetNumber(out, pPlayer && IsRegionSeenBy(p, pPlayer->GetTeam()) ? 1.0 : 0.0);
            });
        // An empty region gives a null entity, at which a longer path such as "first.hp" stops.
        add(u"first", [](SMissionVariable& out, IRegion* p, SGetTokenParams&, const SGetterArg&)
            {
                Base::TList<CMisEntity> aEntities;
                p->CopyEntities(aEntities);
                SetEntity(out, aEntities.IsEmpty() ? nullptr : aEntities[0]);
            });
        // The generator is not asked when the region is empty, so such a call does not move its
        // sequence.
        add(u"random", [](SMissionVariable& out, IRegion* p, SGetTokenParams&, const SGetterArg&)
            {
                Base::TList<CMisEntity> aEntities;
                p->CopyEntities(aEntities);
                SetEntity(out, aEntities.IsEmpty() ? nullptr
                                                   : aEntities[CGame::RandNumGen().Random(aEntities.Count())]);
            });
    }

    // Copies the whole entity list to search it, so the cost grows with the number of entities in
    // the region.
    static bool RegionHolds(IRegion* p, CMisEntity* pEntity)
    {
        Base::TList<CMisEntity> aEntities;
        p->CopyEntities(aEntities);
        return aEntities.Contains(pEntity);
    }

    // One seen tile is enough. The reference keeps the tile list alive through the loop, and a
    // region without tiles counts as unseen.
    static bool IsRegionSeenBy(IRegion* p, const IGameTeam* pTeam)
    {
        Base::TRef<TRegionTiles> rTiles = p->GetTiles();
        if (!rTiles)
            return false;
        for (int i = 0; i < rTiles->Count(); ++i)
            if (IsTileSeenBy(pTeam, (*rTiles)[i]->GetTileIndex()))
                return true;
        return false;
    }

    static void SetEntity(SMissionVariable& out, CMisEntity* pEntity)
    {
        out = SMissionVariable(pEntity, Base::CString(), nullptr);
    }

    // The entity while it stands on the map; none otherwise.
    static void SetEntityOnMap(SMissionVariable& out, CMisEntity* pEntity)
    {
        SetEntity(out, pEntity && pEntity->GetTileIndex().IsOnMap() ? pEntity : nullptr);
    }

    // From the selection the owner's network player keeps in step through the rounds, so every
    // machine and a replay answer alike; never from a front end's own state.
    static bool IsSelected(CMisEntity* p)
    {
        // Needs a game unit that is also an attackee and an owner with a network player; if one of
        // them is missing the answer is no.
        const IGameUnit* pUnit = p->CastToGameUnit();
        const IGamePlayer* pOwner = p->GetGamePlayer();
        const INetPlayerSink* pNetPlayer = pOwner ? pOwner->GetNetPlayerSink() : nullptr;
        return p->CastToAttackee() && pUnit && pNetPlayer && pNetPlayer->IsSelected(pUnit);
    }

    static const CAssetNetwork* AssetNetworkOf(CMisEntity* p)
    {
        // Other entities than buildings have no network here and give null.
        const CBuilding* pBuilding = p->CastToBuilding();
        return pBuilding ? pBuilding->GetAssetNetwork() : nullptr;
    }

    // Compares ids and not pointers. How long an attack stays in the list is up to CAttackee, not
    // to this test.
    static bool WasAttackedRecently(CMisEntity* p)
    {
        if (!p->CastToAttackee())
            return false;
        const Base::TStack<SRecentAttack>& aRecent = CAttackee::GetRecentAttacks();
        for (int i = 0; i < aRecent.Count(); ++i)
            if (aRecent[i].idObj == p->GetId())
                return true;
        return false;
    }

    // A peon whose current task of the kind moves the resource.
    static bool IsTransferring(CMisEntity* p, int nTaskKind, RES_TYPE type)
    {
        CUnit* pUnit = p->CastToUnit();
        if (!pUnit || !pUnit->IsPeon())
            return false;
        ITask* pTask = pUnit->GetWorker().GetCurrentTask();
        // The kind must be compared before the cast, as it is the sole proof that the task is a
        // CTransferResourceTask. Callers may pass just kinds whose tasks are of that class.
        return pTask && pTask->GetKind() == nTaskKind &&
               static_cast<CTransferResourceTask*>(pTask)->GetResourceType() == type;
    }

    static bool IsTileSeenBy(const IGameTeam* pTeam, STileIndex ti)
    {
        // The map test must come first, because the tile index is used directly as an index into
        // the team's counts. A count above 0 means the team sees the tile.
        const uint16_t* pCounts = pTeam && ti.IsOnMap() ? GetTeamVisionCounts(pTeam) : nullptr;
        return pCounts && pCounts[int(ti)] > 0;
    }

    // The nearest unit of the entity's team, by the map's ring search around its tile.
    static CMisEntity* ClosestFriendlyUnit(CMisEntity* p)
    {
        if (!g_pMap || !p->GetTileIndex().IsOnMap())
            return nullptr;
        // The search calls this for the objects it meets: null passes one over, anything else is
        // the result. The entity itself, destroyed units and other teams' units are passed over.
        auto match = [](CMapObj* pObj, void* pData) -> void*
        {
            auto* pSelf = static_cast<CMisEntity*>(pData);
            CUnit* pUnit = pObj->CastToUnit();
            if (!pUnit || pUnit->CastToMisEntity() == pSelf || pUnit->IsDestroyed() ||
                pUnit->GetGameTeam() != pSelf->GetGameTeam())
                return nullptr;
            // Returned as a CMisEntity pointer on purpose: it travels as void* and is cast back to
            // that type below, so handing back the CUnit pointer could give a wrong address.
            return pUnit->CastToMisEntity();
        };
        return static_cast<CMisEntity*>(
            g_pMap->FindNearestMapObj(match, p, p->GetTileIndex(), c_nFriendlySearchRings, false));
    }
    // Limits the search: a friendly unit more than 64 rings away is not found, and the getter
    // gives a null entity.
    static constexpr int c_nFriendlySearchRings = 64;

    // Holds the reference taken in the constructor until Destroy releases it.
    Util::IExpressionEval* m_pEval;
    // Keyed by the full dotted name, such as "game.map.width", as the map of global getters is;
    // the maps for players, entities and regions are keyed by a single part of a path.
    Base::THashMap<SMissionVariable, Base::CString> m_mapConstants{0, nullptr, 0.75f};
    Base::THashMap<PFN_GLOBAL_GETTER, Base::CString> m_mapGlobalGetters{0, nullptr, 0.75f};
    Base::THashMap<PFN_PLAYER_GETTER, Base::CString> m_mapPlayerGetters{0, nullptr, 0.75f};
    Base::THashMap<PFN_ENTITY_GETTER, Base::CString> m_mapEntityGetters{0, nullptr, 0.75f};
    Base::THashMap<PFN_REGION_GETTER, Base::CString> m_mapRegionGetters{0, nullptr, 0.75f};
    Base::TList<Util::IExpression> m_aExpressions;
};

} // namespace

// The caller ends the object with Destroy, which also clears the global pointers.
CExpressionProcessor* CExpressionProcessor::Create() { return new CProcessor(); }

// Creates a player's table on first use and gives the same one for the same id until
// ClearPlayerVariables runs. The tables keep ownership, so the caller must not delete the result.
CMisObject* GetPlayerVariables(CPlayer* pPlayer)
{
    if (!pPlayer)
        return nullptr;
    std::unique_ptr<CPlayerVariables>& p = PlayerVariableTables()[pPlayer->GetId()];
    if (!p)
        p = std::make_unique<CPlayerVariables>(pPlayer);
    return p.get();
}

} // namespace Game

namespace Game
{

// Drops the tables and with them their references to the players. Pointers from GetPlayerVariables
// are dead after this.
void ClearPlayerVariables() { PlayerVariableTables().clear(); }

} // namespace Game
