#include "Game/Mission/Objective.h"

#include "Bedrox/XmlRead.h"
#include "Game/GameSinks.h"
#include "Game/Mission/MissionText.h"
#include "Game/Players/Team.h"

namespace Game
{

namespace
{

CTeam* TeamOfNumber(int nTeam)
{
    return nTeam >= 0 && nTeam < g_aTeams.Count() ? g_aTeams[nTeam] : nullptr;
}

} // namespace

CObjective::CObjective(Bedrox::IXmlRead& reader)
{
    m_strName = reader.ReadString("name", "");
    SetName(LowerCaseText(m_strName));
    m_nTeam = reader.ReadInt("team", 0);
    const bool bVisible = reader.ReadString("IsInitiallyVisible", "y") != u"no";
    m_text.Read(reader, "text");
    m_completed.Read(reader, "completed");
    m_mouse.Read(reader, "mouse");
    SetNumber(u"is_complete", false);
    SetNumber(u"is_visible", bVisible);
    JoinTeam();
}

// Missions are read before the game's teams exist; the mission has its goals join them once it does.
void CObjective::JoinTeam()
{
    CTeam* pTeam = TeamOfNumber(m_nTeam);
    if (!pTeam)
        return;
    pTeam->RemoveObjective(this);
    pTeam->AddObjective(this);
}

CObjective::~CObjective()
{
    // The teams outlive the mission; none keeps a pointer to a goal that is gone.
    for (int i = 0; i < g_aTeams.Count(); ++i)
        g_aTeams[i]->RemoveObjective(this);
}

void CObjective::SetNumber(const char16_t* pszName, bool bOn)
{
    SetVariable(SMissionVariable(Base::CString(pszName), bOn ? 1.0 : 0.0, this));
}

void CObjective::SetComplete(bool bComplete)
{
    SetNumber(u"is_complete", bComplete);
}
void CObjective::SetVisible(bool bVisible)
{
    SetNumber(u"is_visible", bVisible);
}

bool CObjective::IsNonZero(const char16_t* pszName)
{
    SMissionVariable* pVar = FindVariable(Base::CString(pszName));
    return pVar && pVar->nKind == MV_NUMBER && pVar->dValue != 0.0;
}

Base::CString CObjective::GetText()
{
    return IsComplete() ? m_completed.Format(nullptr) : m_text.Format(nullptr);
}

Base::CString CObjective::GetMouseText()
{
    if (IsComplete())
        return Base::CString(u"You have completed this mission objective");
    return m_mouse.Format(nullptr);
}

// The new value is stored already: a completion is the step of "is_complete" from 0 to non-zero.
void CObjective::OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld)
{
    if (varNew.strName != u"is_complete" || varNew.nKind != MV_NUMBER || varNew.dValue == 0.0)
        return;
    const bool bWasComplete = pvarOld && pvarOld->nKind == MV_NUMBER && pvarOld->dValue != 0.0;
    if (!bWasComplete && g_psinkGFX)
        g_psinkGFX->OnObjectiveChanged(this);
}

} // namespace Game
