#include "GameBase/Design.h"

namespace Game
{

Base::TList<CDesign> g_aDesigns;

CDesign* CDesign::Create(const Base::CString& strName)
{
    CDesign* pDesign = new CDesign(strName);
    g_aDesigns.Add(pDesign);
    return pDesign;
}

void CDesign::SignalDelete()
{
    if (IsFlaggedForDeletion())
        return;
    g_aDesigns.Remove(this);
    FlagForDeletion();
}

void CDesign::ClearDesignTables()
{
    while (!g_aDesigns.IsEmpty())
        g_aDesigns[g_aDesigns.Count() - 1]->SignalDelete();
}

} // namespace Game
