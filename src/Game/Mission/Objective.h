// Objectives: the goals the front end lists for a team. Each carries two number variables that
// scripts set and expressions read: "is_complete" and "is_visible". Its texts are mission strings.
//
//   CObjective* p = new CObjective(reader);   // the "objective" element just entered
//   p->Register(n);                           // "objective.<n>" and "objective.<name>"
//   p->SetComplete(true);                     // the front end hears of the completion
#pragma once

#include "Game/Mission/MisObject.h"
#include "Game/Mission/MissionString.h"

namespace Bedrox
{
class IXmlRead;
}

namespace Game
{

class IGameObjective
{
public:
    virtual const Base::CString& GetObjectiveName() const = 0;
    virtual Base::CString GetText() = 0;
    virtual Base::CString GetMouseText() = 0;
    virtual bool IsComplete() = 0;
    virtual bool IsVisible() = 0;

protected:
    ~IGameObjective() = default;
};

class CObjective final : public IGameObjective, public CMisObject
{
public:
    explicit CObjective(Bedrox::IXmlRead& reader);
    ~CObjective() override;

    void SetComplete(bool bComplete);
    void SetVisible(bool bVisible);
    int GetTeamNumber() const { return m_nTeam; }
    // Enters the team's objective list when that team exists (a number outside the teams: none).
    void JoinTeam();

    // IGameObjective
    const Base::CString& GetObjectiveName() const override { return m_strName; }
    Base::CString GetText() override;
    Base::CString GetMouseText() override;
    bool IsComplete() override { return IsNonZero(u"is_complete"); }
    bool IsVisible() override { return IsNonZero(u"is_visible"); }

    // CMisObject
    void OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld) override;
    Base::CString GetTypeName() const override { return Base::CString(u"objective"); }
    void MakeVariable(SMissionVariable& var, const Base::CString& strName, CMisObject* pOwner) override
    {
        var = SMissionVariable(this, strName, pOwner);
    }

private:
    bool IsNonZero(const char16_t* pszName);
    void SetNumber(const char16_t* pszName, bool bOn);

    Base::CString m_strName; // as written
    int m_nTeam = 0;
    CMissionString m_text;
    CMissionString m_completed;
    CMissionString m_mouse;
};

} // namespace Game
