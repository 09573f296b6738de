#include "Game/Mission/Action.h"

#include "Bedrox/XmlRead.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/ActionListThread.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/Region.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Mission/Objective.h"
#include "Game/StandIn.h"
#include "GameBase/TimeLine.h"
#include "base/MathUtil.h"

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

int CAction::Execute(CActionListThread* pThread)
{
    if (!CheckParameters(pThread))
        return 0;
    if (CGame::IsGameBeingDestroyed())
        return 0;
    return Perform(pThread);
}

bool CAction::CheckParameters(CActionListThread* pThread) const
{
    for (int i = 0; i < m_def.aParams.Count(); ++i)
    {
        const SParameter& param = m_def.aParams[i];
        if (param.bSet || param.bOptional)
            continue;
        CActionList* pList = pThread ? pThread->GetList() : nullptr;
        if (pList && pList->IsOnMap() && g_psinkGFX)
            g_psinkGFX->MoveCameraTo(pList->GetPosX(), pList->GetPosY(), false);
        ShowMissionMessage(MM_RUNNING, u"%s (%s) for action (%s) was not set. in %s", param.strName.c_str(),
                           param.GetDisplayTypeName().c_str(), m_def.strName.c_str(),
                           pThread ? pThread->GetListName().c_str() : u"");
        return false;
    }
    return true;
}

// The flow actions are performed here; the families of map set-up, orders, players, damage and
// presentation come with their own parts and until then do nothing.
int CAction::Perform(CActionListThread* pThread)
{
    switch (m_def.nType)
    {
    case AT_WAIT:
        return PerformWait(pThread);
    case AT_STOP:
        return -2;
    case AT_GOTO:
        pThread->SetCurrentIndex(int(m_link));
        return 0;
    case AT_SET_NUMBER_VAR:
    case AT_SET_PLAYER_VAR:
    case AT_SET_REGION_VAR:
    case AT_SET_ENTITY_VAR:
    case AT_END_OF_NEST:
    case AT_BREAK:
        return 0;
    default:
        // Stand-in: the action families of map set-up, orders, players, damage and presentation
        // perform these; until then each name is traced once and does nothing.
        TraceStandInUse((Base::CString(u"mission action ") + m_def.strName).c_str());
        return 0;
    }
}

// Seconds to ticks, half up; a negative time waits 0 rather than reading as a suspension or an end.
int CAction::PerformWait(CActionListThread* pThread) const
{
    const SParameter* pSeconds = m_def.FindParam(u"Seconds");
    double dSeconds = pSeconds ? pSeconds->GetDouble(pThread, 0.0, pThread->GetListName()) : 0.0;
    int cTicks = Base::RoundToInt_Double(dSeconds * 100.0);
    return cTicks > 0 ? cTicks : 0;
}

bool CNestAction::ShouldEnterNest(bool bFromAbove, CActionListThread* pThread)
{
    const Base::CString& strList = pThread->GetListName();
    switch (GetType())
    {
    case AT_IF:
    {
        const SParameter* pCondition = GetDef().FindParam(u"Condition");
        bool bTrue = pCondition && pCondition->GetDouble(pThread, 0.0, strList) != 0.0;
        SetLink(bTrue ? 1 : 0);
        return bTrue;
    }
    case AT_ELSE:
    {
        // An "Else" that the linker left without its "If Condition" is skipped.
        const CAction* pIf = reinterpret_cast<const CAction*>(GetLink());
        return pIf && pIf->GetLink() == 0;
    }
    case AT_WHILE:
    {
        const SParameter* pCondition = GetDef().FindParam(u"Condition");
        return pCondition && pCondition->GetDouble(pThread, 0.0, strList) != 0.0;
    }
    case AT_REPEAT:
    {
        if (!bFromAbove)
            return !pThread->PopCounterIfZero() && pThread->DecrementCounter();
        const SParameter* pCount = GetDef().FindParam(u"Count");
        int n = pCount ? int(pCount->GetDouble(pThread, 0.0, strList)) : 0;
        if (n <= 0)
            return false;
        pThread->PushCounter(n - 1);
        return true;
    }
    case AT_WAIT_FOR_ACTIONS:
        return true;
    default:
        return false;
    }
}

bool CNestActionLimit::ShouldEnterNest(bool /*bFromAbove*/, CActionListThread* pThread)
{
    const Base::CString& strList = pThread->GetListName();
    if (m_bUseCount)
    {
        const SParameter* pCount = GetDef().FindParam(u"Count");
        if (pCount && pCount->GetDouble(pThread, 0.0, strList) <= double(m_cUses))
            return false;
    }
    int tickNow = ITimeLine::Now();
    if (m_bUseInterval)
    {
        const SParameter* pInterval = GetDef().FindParam(u"Interval");
        int cTicks = pInterval ? int(pInterval->GetDouble(pThread, 0.0, strList) * 100.0) : 0;
        if (tickNow - m_nLastUseTick < cTicks)
            return false;
    }
    ++m_cUses;
    m_nLastUseTick = tickNow;
    return true;
}

CForEachAction::~CForEachAction() = default;

bool CForEachAction::ShouldEnterNest(bool bFromAbove, CActionListThread* pThread)
{
    if (bFromAbove)
    {
        // An entry that a "Break" left open is replaced.
        RemoveEntry(pThread);
        if (!BeginEntry(pThread))
            return false;
    }
    SThreadEntry* pEntry = FindEntry(pThread);
    BASE_ASSERT_TEXT(pEntry, "!\"internal error\"");
    if (!pEntry)
        return false;
    if (!bFromAbove)
        ++pEntry->iNext;
    if (SetIterator(*pEntry))
        return true;
    // Not yet in the thread's open nests: left at once.
    if (bFromAbove)
        OnLeaveNest(pThread);
    return false;
}

bool CForEachAction::BeginEntry(CActionListThread* pThread)
{
    const SParameter* pRegionParam = GetDef().FindParam(u"Region");
    IRegion* pRegion = pRegionParam ? pRegionParam->GetRegion(pThread) : nullptr;
    if (!pRegion || pRegion->CountEntities() == 0)
        return false;
    auto pEntry = std::make_unique<SThreadEntry>();
    pEntry->pThread = pThread;
    Base::TList<CMisEntity> aEntities;
    pRegion->CopyEntities(aEntities);
    for (int i = 0; i < aEntities.Count(); ++i)
        pEntry->aEntities.Add(SMissionVariable(aEntities[i], Base::CString(), nullptr));
    const SParameter* pIterator = GetDef().FindParam(u"Iterator");
    SMissionVariable varIterator;
    varIterator.strName = pIterator ? pIterator->strText : Base::CString();
    pThread->AddLocal(varIterator);
    pEntry->iLocal = pThread->CountLocals() - 1;
    m_aEntries.push_back(std::move(pEntry));
    return true;
}

// From the entry's position on, the first entity not destroyed becomes the iterator's value.
bool CForEachAction::SetIterator(SThreadEntry& entry)
{
    for (; entry.iNext < entry.aEntities.Count(); ++entry.iNext)
    {
        CMisEntity* pEntity = entry.aEntities[entry.iNext].pEntity;
        if (!pEntity || pEntity->IsDestroyed())
            continue;
        SMissionVariable& varIterator = entry.pThread->GetLocal(entry.iLocal);
        varIterator = SMissionVariable(pEntity, varIterator.strName, nullptr);
        return true;
    }
    return false;
}

void CForEachAction::OnLeaveNest(CActionListThread* pThread)
{
    const bool bFound = FindEntry(pThread) != nullptr;
    BASE_ASSERT_TEXT(bFound, "!\"internal error\"");
    if (!bFound)
        return;
    pThread->RemoveLastLocal();
    RemoveEntry(pThread);
}

CForEachAction::SThreadEntry* CForEachAction::FindEntry(const CActionListThread* pThread)
{
    for (auto& pEntry : m_aEntries)
        if (pEntry->pThread == pThread)
            return pEntry.get();
    return nullptr;
}

void CForEachAction::RemoveEntry(const CActionListThread* pThread)
{
    for (size_t i = 0; i < m_aEntries.size(); ++i)
        if (m_aEntries[i]->pThread == pThread)
        {
            m_aEntries.erase(m_aEntries.begin() + std::ptrdiff_t(i));
            return;
        }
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

int CSetVariableAction::Perform(CActionListThread* pThread)
{
    const SParameter* pValue = GetDef().FindParam(u"Value");
    SMissionVariable var;
    if (!pValue || !pValue->ToVariable(var, pThread))
        return 0;
    if (var.nKind != m_nKind)
    {
        if (!var.IsNull())
        {
            ShowMissionMessage(MM_RUNNING, u"Failed to set %s to %s. %s is not an %s.", m_strFullName.c_str(),
                               pValue->strText.c_str(), pValue->strText.c_str(), SMissionVariable::GetKindName(m_nKind));
            return 0;
        }
        var.SetKind(m_nKind);
    }
    var.strName = m_strVariable;
    var.pOwner = nullptr;
    if (m_bLocal)
        SetLocalVariable(var, pThread);
    else if (m_bGlobal)
        SetGlobal(var);
    else if (CMisObject* pObject = FindScopeObject(pThread))
    {
        var.pOwner = pObject;
        pObject->SetVariable(var);
    }
    return 0;
}

// The mission object that a dotted scope names ("this", "player.1", "objective.win", an entity
// variable).
CMisObject* CSetVariableAction::FindScopeObject(CActionListThread* pThread) const
{
    SMissionVariable varScope;
    if (!g_pExpressionProcessor || !g_pExpressionProcessor->Resolve(varScope, m_strScope, pThread, true))
        return nullptr;
    CMisObject* pObject = nullptr;
    if (varScope.nKind == MV_ENTITY)
        pObject = varScope.pEntity;
    else if (varScope.nKind == MV_PLAYER)
        pObject = GetPlayerVariables(varScope.pPlayer);
    else if (varScope.nKind == MV_OBJECTIVE)
        pObject = varScope.pObjective;
    else if (varScope.nKind == MV_REGION && varScope.pRegion)
        pObject = varScope.pRegion->AsRegion();
    if (!pObject)
        ShowMissionMessage(MM_RUNNING, u"Failed to set %s: %s names no object with variables.", m_strFullName.c_str(),
                           m_strScope.c_str());
    return pObject;
}

// At the top level the local is set or made; inside a nest it must exist in the thread or its parents.
void CSetVariableAction::SetLocalVariable(SMissionVariable& var, CActionListThread* pThread) const
{
    if (GetDepth() <= 1)
    {
        pThread->SetLocal(var);
        return;
    }
    if (SMissionVariable* pLocal = pThread->FindLocal(m_strVariable, m_nKind))
    {
        *pLocal = var;
        return;
    }
    const Base::CString& strValue = GetDef().FindParam(u"Value")->strText;
    ShowMissionMessage(MM_RUNNING,
                       u"Failed to set %s to %s. %s must be defined in beginning of the action list because it is a "
                       u"local variable.",
                       m_strFullName.c_str(), strValue.c_str(), strValue.c_str());
}

// A nest depth from the file, held to 1 .. c_nMaxActionDepth: the top level is 1, and a depth
// beyond the bound could overflow the list's depth arithmetic.
static int ReadActionDepth(Bedrox::IXmlRead& reader)
{
    constexpr int c_nMaxActionDepth = 100000;
    int nDepth = reader.ReadInt("depth", 1);
    return nDepth < 1 ? 1 : (nDepth > c_nMaxActionDepth ? c_nMaxActionDepth : nDepth);
}

CAction* CreateAction(Bedrox::IXmlRead& reader)
{
    s_strCurrentActionName = reader.ReadString("name");
    CAction* pAction = nullptr;
    if (s_strCurrentActionName == u"Comment")
        ;
    else if (const SActionDef* pDef = FindActionDef(s_strCurrentActionName))
    {
        pAction = NewActionOfType(*pDef, ReadActionDepth(reader));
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
