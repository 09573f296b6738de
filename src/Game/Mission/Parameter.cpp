/*
 * Holds one typed parameter of a mission action, from its text in the file to the value an action
 * uses. ReadAttribute or ReadElement fills it once, with bSet marking it as filled; Link then
 * supplies defaults and swaps names the global table knows for object pointers; the getters run
 * later and resolve the remaining names against the calling thread. The value members share one
 * storage, so nType decides which of them may be read and whether the destructor frees it.
 * Regions, objectives, players and events are borrowed pointers there.
 */
#include "Game/Mission/Parameter.h"

#include "Bedrox/XmlRead.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/ActionListThread.h"
#include "Game/Game.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/Filter.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionString.h"
#include "Game/Mission/MissionText.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Grunk.h"
#include "outside/Base/Assert.h"
#include "outside/Util/ExpressionEval.h"

namespace Game
{

namespace
{

// The caller owns the result and must end it with Destroy.
Util::IExpression* CompileExpression(const Base::CString& strText)
{
    Util::IExpressionEval* pEval = g_pExpressionProcessor ? g_pExpressionProcessor->GetExpressionEval() : nullptr;
    return Util::IExpression::CreateExpression(strText.ToUTF8().c_str(), pEval, 0);
}

int ReadAiType(const Base::CString& strText)
{
    if (strText == u"Disable Ai")
        return 0;
    if (strText == u"Easy Ai")
        return 1;
    if (strText == u"Hard Ai")
        return 3;
    // Any other text, a misspelt one included, reads as 2.
    return 2;
}

} // namespace

SParameter::SParameter(const char16_t* pszName, int nType_, bool bOptional_)
    : strName(pszName), nType(nType_), bOptional(bOptional_ ? 1 : 0)
{
}

// Copying suits parameters that own nothing yet, such as ones not read so far. dValue carries the
// whole shared storage, so a number or a borrowed pointer comes across with it.
SParameter::SParameter(const SParameter& other)
    : strName(other.strName), strText(other.strText), nType(other.nType), dValue(other.dValue), bSet(other.bSet),
      bOptional(other.bOptional)
{
    if (other.OwnsValue())
    {
        BASE_ASSERT(0);
        pValue = nullptr; // two owners would free it twice
    }
}

// Each owning type has its own way out: Destroy, delete or Release. A type added here belongs in
// OwnsValue too, or the copy constructor would share its pointer and free it twice.
SParameter::~SParameter()
{
    if (nType == PT_EXPRESSION && pExpression)
        pExpression->Destroy();
    else if (nType == PT_MISSTRING && pValue)
        delete static_cast<CMissionString*>(pValue);
    else if (nType == PT_FILTER && pValue)
        static_cast<CFilter*>(pValue)->Release();
    else if (nType == PT_ACTION_LIST && pValue)
        delete pActionList;
}

bool SParameter::OwnsValue() const
{
    return (nType == PT_EXPRESSION || nType == PT_MISSTRING || nType == PT_FILTER || nType == PT_ACTION_LIST) &&
           pValue;
}

bool SParameter::IsTextType(int nType)
{
    switch (nType)
    {
    case PT_STRING:
    case PT_AI_TYPE:
    case PT_REGION:
    case PT_ENTITY:
    case PT_OBJECTIVE:
    case PT_VARIABLE_NAME:
    case PT_VARIABLE_SCOPE:
    case PT_EFFECT:
    case PT_ID:
    case PT_PLAYER:
    case PT_AUDIO:
        return true;
    default:
        return false;
    }
}

bool SParameter::IsDoubleType(int nType) { return nType == PT_DOUBLE || nType == PT_SECONDS; }

Base::CString SParameter::GetDisplayTypeName(int nType)
{
    // Indexed by the type's value, so the order must follow the enum. The null at index 7 is
    // reported as unknown, just like a number past the last entry, 22.
    static const char16_t* const s_apszNames[] = {
        u"Unknown",       u"MisString", u"String",        u"Bool",          u"Int",    u"Double",
        u"Expression",    nullptr,      u"Ai Type",       u"Seconds",       u"Region", u"Entity",
        u"Objective",     u"Filter",    u"Action List",   u"Event",         u"Variable Name",
        u"Variable Scope", u"Effect",   u"ID",            u"Character",     u"Player", u"Audio",
    };
    if (nType < 0 || nType >= int(sizeof(s_apszNames) / sizeof(s_apszNames[0])) || !s_apszNames[nType])
    {
        ShowMissionMessage(MM_READING, u"unknown parameter type (%d) for action", nType);
        return Base::CString();
    }
    return s_apszNames[nType];
}

// Attribute and element names cannot hold spaces: "max count" is looked up as "max_count".
Base::CString SParameter::GetAttributeName() const
{
    Base::CString str(strName.c_str());
    str.SearchAndReplace(u" ", u"_");
    return str;
}

void SParameter::ReadAttribute(Bedrox::IXmlRead& reader)
{
    // The first value read stays; the three types skipped here come from child elements through
    // ReadElement.
    if (bSet || nType == PT_MISSTRING || nType == PT_FILTER || nType == PT_ACTION_LIST)
        return;
    BASE_ASSERT(!pValue && !strName.IsEmpty());
    strText = reader.ReadString(GetAttributeName().ToUTF8().c_str(), "");
    // An empty attribute counts as an absent one, so Link may still give a default.
    if (strText.IsEmpty())
    {
        bSet = 0;
        return;
    }
    bSet = 1;
    ReadValue();
}

void SParameter::ReadValue()
{
    switch (nType)
    {
    case PT_DOUBLE:
    case PT_SECONDS:
        dValue = strText.CastToDouble();
        break;
    case PT_INT:
    case PT_CHARACTER:
    case PT_INT_UNNAMED:
        nValue = strText.CastToInt();
        break;
    case PT_BOOL:
        // Only "true", in whatever case, gives 1; "1" and "yes" give 0.
        nValue = LowerCaseText(strText) == u"true" ? 1 : 0;
        break;
    case PT_EXPRESSION:
        // Lowered because variable names are compared exactly; Evaluate also quotes this text in
        // its error message.
        strText = LowerCaseText(strText);
        pExpression = CompileExpression(strText);
        break;
    case PT_AI_TYPE:
        nValue = ReadAiType(strText);
        break;
    case PT_REGION:
    case PT_ENTITY:
    case PT_OBJECTIVE:
    case PT_PLAYER:
        strText = WithoutScopePrefix(LowerCaseText(strText));
        break;
    case PT_VARIABLE_NAME:
    case PT_VARIABLE_SCOPE:
        strText = LowerCaseText(strText);
        break;
    default: // String, Event, Effect, ID and Audio keep the text as it stands
        break;
    }
}

// Anything other than a MisString or a Filter is read as an action list, so callers must pass only
// those three types. An absent element leaves bSet at 0 for strings and lists.
void SParameter::ReadElement(Bedrox::IXmlRead& reader)
{
    if (bSet)
        return;
    Base::CAnsiString strElement = GetAttributeName().ToUTF8();
    if (nType == PT_MISSTRING)
    {
        if (!pValue)
            pValue = new CMissionString();
        bSet = static_cast<CMissionString*>(pValue)->Read(reader, strElement.c_str()) ? 1 : 0;
        return;
    }
    if (nType == PT_FILTER)
    {
        if (!pValue)
            pValue = CFilter::CreateFromXml(reader, GetAttributeName());
        bSet = 1;
        return;
    }
    if (pValue || !reader.Begin(strElement.c_str()))
        return;
    bSet = 1;
    try
    {
        pActionList = new CActionList(reader, CurrentActionName());
        pActionList->LeaveMission();
    }
    catch (...)
    {
        pValue = nullptr;
        throw;
    }
    reader.End(strElement.c_str());
}

CActionList* SParameter::GetActionList() const { return nType == PT_ACTION_LIST ? pActionList : nullptr; }

CMisEvent* SParameter::GetEvent() const { return nType == PT_EVENT ? pEvent : nullptr; }

const CMissionString* SParameter::GetMisString() const
{
    return nType == PT_MISSTRING ? static_cast<const CMissionString*>(pValue) : nullptr;
}

Base::CString SParameter::FormatMisString(CActionListThread* pThread) const
{
    const CMissionString* pString = GetMisString();
    return pString ? pString->Format(pThread) : Base::CString();
}

CFilter* SParameter::GetFilter() const { return nType == PT_FILTER ? static_cast<CFilter*>(pValue) : nullptr; }

// Runs after reading and before the getters. Bool and Player gain a default and become set, while
// an unset expression becomes "0" with bSet still 0.
void SParameter::Link(const Base::CString& strActionName, const Base::CString& strListName)
{
    switch (nType)
    {
    case PT_BOOL:
        if (!bSet)
        {
            bSet = 1;
            nValue = 0;
        }
        break;
    case PT_EXPRESSION:
        if (!bSet)
        {
            if (!bOptional)
                ShowMissionMessage(MM_READING, u"expression in %s (%s) was not set", strActionName.c_str(),
                                   strListName.c_str());
            // Tested so that a second Link does not overwrite, and so leak, the expression
            // compiled by the first.
            if (!pExpression)
                pExpression = CompileExpression(u"0");
        }
        break;
    case PT_REGION:
        FixFromGlobal(MV_REGION);
        break;
    case PT_OBJECTIVE:
        FixFromGlobal(MV_OBJECTIVE);
        break;
    case PT_PLAYER:
        if (bSet)
            FixFromGlobal(MV_PLAYER);
        else
        {
            bSet = 1;
            pPlayer = g_pNeutralPlayer;
        }
        break;
    case PT_ENTITY:
        // Entities are never fixed to a pointer; GetEntity looks the name up at each call.
        // "local.global.x" was read as "global.x" and becomes "x" here.
        if (bSet)
            strText = WithoutScopePrefix(strText);
        break;
    case PT_ACTION_LIST:
        if (pActionList)
            pActionList->Link();
        break;
    case PT_EVENT:
        // The text is the event's index in the file; one outside the list names none.
        pEvent = bSet && g_pMission ? g_pMission->GetEvent(strText.CastToInt()) : nullptr;
        break;
    default:
        break;
    }
}

// A name that the global table holds is fixed for good; any other is resolved when the action runs.
void SParameter::FixFromGlobal(int nKind)
{
    if (!bSet)
        return;
    if (SMissionVariable* pVar = FindGlobal(strText, nKind, false))
        pValue = pVar->pEntity; // the object pointer, of whichever kind
    else
        strText = WithoutScopePrefix(strText);
}

bool SParameter::IsFixedObject() const
{
    return (nType == PT_REGION || nType == PT_OBJECTIVE || nType == PT_PLAYER) && pValue;
}

// Gives a borrowed pointer: the fixed object if Link found one, else whatever the name means to
// pThread at this moment. Null when unset or unresolved.
void* SParameter::ResolveObject(int nKind, CActionListThread* pThread) const
{
    if (IsFixedObject())
        return pValue;
    if (!bSet || strText.IsEmpty() || !g_pExpressionProcessor)
        return nullptr;
    SMissionVariable var;
    if (!g_pExpressionProcessor->ResolveKind(var, nKind, strText, pThread, true))
        return nullptr;
    // A point or a collection made for the name has no other owner: the variable's reference
    // would free it on return.
    if (var.nKind == MV_REGION)
    {
        // Assigning here drops the region of the previous call, so a returned region pointer holds
        // only until the next GetRegion that resolves a name on this parameter.
        m_varRegion = var;
        return m_varRegion.pRegion;
    }
    // The reference var holds ends on return, so the object has to live on through another owner.
    return var.pEntity;
}

CPlayer* SParameter::GetPlayer(CActionListThread* pThread) const
{
    return static_cast<CPlayer*>(ResolveObject(MV_PLAYER, pThread));
}

CObjective* SParameter::GetObjective(CActionListThread* pThread) const
{
    return static_cast<CObjective*>(ResolveObject(MV_OBJECTIVE, pThread));
}

IRegion* SParameter::GetRegion(CActionListThread* pThread) const
{
    return static_cast<IRegion*>(ResolveObject(MV_REGION, pThread));
}

CMisEntity* SParameter::GetEntity(CActionListThread* pThread) const
{
    return static_cast<CMisEntity*>(ResolveObject(MV_ENTITY, pThread));
}

bool SParameter::Evaluate(double& d, CActionListThread* pThread, const Base::CString& strListName) const
{
    d = 0.0;
    if (nType != PT_EXPRESSION || !pExpression)
        return false;
    // Set before each evaluation, since one compiled expression serves whichever thread runs the
    // action.
    pExpression->SetContext(pThread);
    int nError = pExpression->Evaluate(d);
    if (nError == Util::EVAL_OK)
        return true;
    ShowMissionMessage(MM_RUNNING, u"%s failed to evaluate expression: %s", strListName.c_str(), strText.c_str());
    ShowMissionMessage(MM_RUNNING, u"%hs", Util::EvalErrorDescription(nError));
    return false;
}

double SParameter::GetDouble(CActionListThread* pThread, double dDefault, const Base::CString& strListName) const
{
    double d;
    // dDefault covers failure, not absence: an unset expression that Link compiled as "0" returns
    // 0.
    return Evaluate(d, pThread, strListName) ? d : dDefault;
}

bool SParameter::ToVariable(SMissionVariable& var, CActionListThread* pThread) const
{
    // A non-null value means a compiled expression or a fixed object; other types must not arrive
    // here with one. Entities carry none and go by name below.
    if (pValue)
    {
        switch (nType)
        {
        case PT_EXPRESSION:
        {
            double d;
            if (!Evaluate(d, pThread, pThread ? pThread->GetListName() : Base::CString()))
                return false;
            var.SetNumber(d);
            return true;
        }
        case PT_REGION:
            var.SetRegion(pRegion);
            return true;
        case PT_OBJECTIVE:
            var.SetObjective(pObjective);
            return true;
        case PT_PLAYER:
            var.SetPlayer(pPlayer);
            return true;
        default:
            BASE_ASSERT(0);
            return false;
        }
    }
    return g_pExpressionProcessor && g_pExpressionProcessor->Resolve(var, strText, pThread, true);
}

int SParameter::GetPileType() const
{
    Base::CString strType = LowerCaseText(strText);
    // Drawn anew on each call, so two calls can differ for one parameter.
    if (strType == u"auto")
        return IGameGrunk::GetRandomAreaGrunkType(g_rng);
    static const struct
    {
        const char16_t* pszName;
        int nType;
    } s_aTypes[] = {{u"gamestart", 0}, {u"dropped", 1}, {u"ruins", 4},   {u"factory", 5},
                    {u"city", 6},      {u"military", 7}};
    for (const auto& type : s_aTypes)
        if (strType == type.pszName)
            return type.nType;
    // Unknown or empty text counts as "dropped".
    return 1;
}

} // namespace Game
