#include "Game/Mission/Action.h"

#include "Bedrox/XmlRead.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"

namespace Game
{

namespace
{

Base::CString s_strCurrentActionName;

bool IsElementType(int nType) { return nType == PT_MISSTRING || nType == PT_FILTER || nType == PT_ACTION_LIST; }

bool IsWaitableType(int nType)
{
    switch (nType)
    {
    case 30:
    case 31:
    case 50:
    case 51:
    case 52:
    case 55:
    case 62:
    case 64:
    case 65:
    case 75:
        return true;
    default:
        return false;
    }
}

CAction* NewActionOfType(const SActionDef& def, int nDepth)
{
    switch (def.nType)
    {
    case AT_IF:
    case AT_ELSE:
    case AT_WHILE:
    case AT_REPEAT:
        return new CNestAction(def, nDepth);
    case AT_LIMIT:
        return new CNestActionLimit(def, nDepth);
    case AT_FOR_EACH:
        return new CForEachAction(def, nDepth);
    case AT_WAIT_FOR_ACTIONS:
        return new CWaitForActionsAction(def, nDepth);
    case AT_SET_NUMBER_VAR:
    case AT_SET_PLAYER_VAR:
    case AT_SET_REGION_VAR:
    case AT_SET_ENTITY_VAR:
        return new CSetVariableAction(def, nDepth);
    default:
        if (IsWaitableType(def.nType))
            return new CWaitableAction(def, nDepth);
        return new CAction(def, nDepth);
    }
}

// The subclasses that take their state from the parameters once they are read.
void FinishAction(CAction* pAction)
{
    if (pAction->GetType() == AT_LIMIT)
        static_cast<CNestActionLimit*>(pAction)->Init();
    else if (pAction->GetType() >= AT_SET_NUMBER_VAR && pAction->GetType() <= AT_SET_ENTITY_VAR)
        static_cast<CSetVariableAction*>(pAction)->Init();
}

} // namespace

CAction::CAction(const SActionDef& def, int nDepth) : m_def(def) { m_def.nDepth = nDepth; }

void CAction::ReadParameters(Bedrox::IXmlRead& reader)
{
    for (int i = 0; i < m_def.aParams.Count(); ++i)
        if (!IsElementType(m_def.aParams[i].nType))
            m_def.aParams[i].ReadAttribute(reader);
    for (int i = 0; i < m_def.aParams.Count(); ++i)
        if (IsElementType(m_def.aParams[i].nType))
            m_def.aParams[i].ReadElement(reader);
}

void CAction::LinkAction(const CActionList& list)
{
    for (int i = 0; i < m_def.aParams.Count(); ++i)
        m_def.aParams[i].Link(m_def.strName, list.GetName());
}

bool CNestAction::IsLoopStart() const
{
    return GetType() == AT_WHILE || GetType() == AT_REPEAT || GetType() == AT_FOR_EACH;
}

CNestActionLimit::CNestActionLimit(const SActionDef& def, int nDepth) : CNestAction(def, nDepth) {}

void CNestActionLimit::Init()
{
    const SParameter* pUseCount = GetDef().FindParam(u"Use Count");
    const SParameter* pUseInterval = GetDef().FindParam(u"Use Interval");
    m_bUseCount = pUseCount && pUseCount->bSet && pUseCount->nValue ? 1 : 0;
    m_bUseInterval = pUseInterval && pUseInterval->bSet && pUseInterval->nValue ? 1 : 0;
}

void CSetVariableAction::Init()
{
    const SParameter* pVariable = GetDef().FindParam(u"Variable");
    const SParameter* pScope = GetDef().FindParam(u"Scope");
    m_strVariable = pVariable ? pVariable->strText : Base::CString();
    Base::CString strScope = pScope ? pScope->strText : Base::CString();
    m_strFullName = strScope + u"." + m_strVariable;
    m_bLocal = LowerCaseText(strScope) == u"local" ? 1 : 0;
    m_bGlobal = LowerCaseText(strScope) == u"global" ? 1 : 0;
    // A longer scope after "local." or "global." names the object whose variable is set.
    if (!m_bLocal && !m_bGlobal)
        strScope = WithoutScopePrefix(strScope);
    m_strScope = strScope;
    static const int s_anKinds[] = {MV_NUMBER, MV_PLAYER, MV_REGION, MV_ENTITY};
    m_nKind = s_anKinds[GetType() - AT_SET_NUMBER_VAR];
}

CAction* CreateAction(Bedrox::IXmlRead& reader)
{
    s_strCurrentActionName = reader.ReadString("name");
    CAction* pAction = nullptr;
    if (s_strCurrentActionName == u"Comment")
        ;
    else if (const SActionDef* pDef = FindActionDef(s_strCurrentActionName))
    {
        pAction = NewActionOfType(*pDef, reader.ReadInt("depth", 1));
        pAction->ReadParameters(reader);
        FinishAction(pAction);
    }
    else
        ShowMissionMessage(MM_READING, u"unknown action type (%s) in mission file", s_strCurrentActionName.c_str());
    s_strCurrentActionName = Base::CString();
    return pAction;
}

CAction* CreateGotoAction(int iTarget, int nDepth)
{
    CAction* pAction = new CAction(GetGotoDef(), nDepth);
    pAction->SetLink(iTarget);
    return pAction;
}

CAction* CreateEndOfNestAction(CWaitForActionsAction* pWaitForActions, int nDepth)
{
    CAction* pAction = new CAction(GetEndOfNestDef(), nDepth);
    pAction->SetLink(reinterpret_cast<intptr_t>(pWaitForActions));
    return pAction;
}

const Base::CString& CurrentActionName() { return s_strCurrentActionName; }

} // namespace Game
