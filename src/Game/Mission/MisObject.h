// The base of every mission object (entity, region, objective, player): a name and a table of
// variables that scripts read and write through dotted names.
#pragma once

#include "Game/Mission/MissionVariable.h"

namespace Game
{

class CMisObject
{
public:
    CMisObject() = default;
    CMisObject(const CMisObject&) = delete;
    CMisObject& operator=(const CMisObject&) = delete;
    virtual ~CMisObject() = default;

    virtual void OnVariableChanged(const SMissionVariable& /*varNew*/, const SMissionVariable* /*pvarOld*/) {}
    // The name becomes "<type name>.<name>" (when not empty) with every blank replaced by "_".
    virtual void SetName(const Base::CString& strName);
    virtual const CMisEntity* CastToMisEntityConst() const { return nullptr; }
    virtual CMisEntity* CastToMisEntity() { return nullptr; }
    virtual Base::CString GetTypeName() const { return Base::CString(); }
    // A variable of the object's own kind holding the object.
    virtual void MakeVariable(SMissionVariable& var, const Base::CString& strName, CMisObject* pOwner) = 0;

    const Base::CString& GetName() const { return m_strName; }

    // Enters the object in the global table as "<type name>.<number>" and under its name; a key
    // already taken is refused with an error and the object stays reachable under the other.
    void Register(int nNumber);

    SMissionVariable* FindVariable(const Base::CString& strName) { return m_aVariables.Find(strName); }
    SMissionVariable* FindVariable(const Base::CString& strName, int nKind, bool bReport);
    // Replaces the variable of that name and tells OnVariableChanged, unless it holds that value already.
    void SetVariable(const SMissionVariable& var);
    // As SetVariable without OnVariableChanged (carried entities use it).
    void SetVariableQuiet(const SMissionVariable& var);
    TMissionVariables& GetVariables() { return m_aVariables; }

private:
    void AddGlobalVariable(const Base::CString& strKey);

    TMissionVariables m_aVariables{0, nullptr, 0.75f};
    Base::CString m_strName;
};

} // namespace Game
