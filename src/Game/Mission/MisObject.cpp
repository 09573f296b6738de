/*
 * Gives a mission object its script name, enters it in the global variable table and maintains its
 * own variables. SetName has to come before Register, which uses the stored name as the second
 * key; the setters leave an equal value alone.
 */
#include "Game/Mission/MisObject.h"

#include "Game/Mission/MissionMessage.h"

namespace Game
{

void CMisObject::SetName(const Base::CString& strName)
{
    m_strName = strName.IsEmpty() ? strName : GetTypeName() + u"." + strName;
    // Blanks in the type name are replaced too, as the whole text is searched: type "region" and
    // name "North Gate" give "region.North_Gate".
    m_strName.SearchAndReplace(u" ", u"_");
}

void CMisObject::Register(int nNumber)
{
    TMissionVariables& globals = GetGlobals();
    Base::CString strBad;
    Base::CString strKey = GetTypeName() + u"." + Base::CString::IntToStr(nNumber);
    if (globals.Find(strKey))
        strBad = Base::CString::IntToStr(nNumber);
    else
        AddGlobalVariable(strKey);
    if (!m_strName.IsEmpty())
    {
        if (globals.Find(m_strName))
            strBad = m_strName; // the full name when both collide
        else
            AddGlobalVariable(m_strName);
    }
    if (!strBad.IsEmpty())
        ShowMissionMessage(MM_READING, u"%s has an invalid name: %s", GetTypeName().c_str(), strBad.c_str());
}

void CMisObject::AddGlobalVariable(const Base::CString& strKey)
{
    SMissionVariable var;
    MakeVariable(var, strKey, nullptr);
    GetGlobals().Add(var, strKey);
}

SMissionVariable* CMisObject::FindVariable(const Base::CString& strName, int nKind, bool bReport)
{
    return FindVariableOfKind(m_aVariables, strName, nKind, bReport);
}

void CMisObject::SetVariable(const SMissionVariable& var)
{
    SMissionVariable* pOld = m_aVariables.Find(var.strName);
    if (pOld && pOld->Equals(var))
        return;
    // The old value is copied because Remove takes its entry out of the table; afterwards pOld
    // only tells whether there was one.
    SMissionVariable varOld;
    if (pOld)
    {
        varOld = *pOld;
        m_aVariables.Remove(var.strName);
    }
    SMissionVariable* pNew = m_aVariables.Add(var, var.strName);
    OnVariableChanged(*pNew, pOld ? &varOld : nullptr);
}

void CMisObject::SetVariableQuiet(const SMissionVariable& var)
{
    SMissionVariable* pOld = m_aVariables.Find(var.strName);
    if (pOld && pOld->Equals(var))
        return;
    // The entry can be overwritten in place, since nobody is told the old value.
    if (pOld)
        *pOld = var;
    else
        m_aVariables.Add(var, var.strName);
}

} // namespace Game
