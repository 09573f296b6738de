// Unit designs. Every design is a game object registered in g_aDesigns; SignalDelete takes a
// design out of the game (every client does so at the same tick, so design ids agree).
#pragma once

#include "GameBase/GameObj.h"
#include "base/CString.h"
#include "base/List.h"

namespace Game
{

class CDesign : public CGameObj
{
public:
    // Creates a design and registers it in g_aDesigns.
    static CDesign* Create(const Base::CString& strName);

    Base::CString GetDescription() const override { return m_strName; }
    const Base::CString& GetName() const { return m_strName; }
    // Leaves g_aDesigns and is flagged for deletion.
    void SignalDelete();

    // Empties the design tables (static data teardown).
    static void ClearDesignTables();

private:
    explicit CDesign(const Base::CString& strName) : m_strName(strName) {}

    Base::CString m_strName;
};

extern Base::TList<CDesign> g_aDesigns;

} // namespace Game
