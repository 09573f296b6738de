// A mission variable: a number or a reference to an entity, player, region or objective, kept in a
// thread's locals, the mission's global table or a mission object's own table.
//
//   Game::SMissionVariable var(u"count", 3.0, nullptr);
//   Game::SetGlobal(var);
//   if (Game::SMissionVariable* p = Game::FindGlobal(u"count", Game::MV_NUMBER, true)) ...
//
// Entity, region and player values hold a counted reference on their object while the variable
// owns it (a destroyed player stays readable until the mission lets go); objective values hold none.
#pragma once

#include "base/CString.h"
#include "base/Hash.h"

namespace Game
{

class CMisEntity;
class CMisObject;
class CObjective;
class CPlayer;
class IRegion;

enum EMissionVariableKind
{
    MV_NUMBER = 0,
    MV_ENTITY = 1,
    MV_PLAYER = 2,
    MV_REGION = 3,
    MV_OBJECTIVE = 4,
    MV_NONE = 5,
};

struct SMissionVariable
{
    Base::CString strName; // compared exactly; mission files' names arrive lowercased
    int nKind = MV_NONE;
    uint8_t bOwnsReference = 0;
    CMisObject* pOwner = nullptr; // told of assignments through a dotted name; null for locals and globals
    union
    {
        double dValue = 0.0;
        CMisEntity* pEntity;
        CPlayer* pPlayer;
        IRegion* pRegion;
        CObjective* pObjective;
    };

    SMissionVariable() = default;
    SMissionVariable(const Base::CString& strName, double dValue, CMisObject* pOwner);
    SMissionVariable(CMisEntity* pEntity, const Base::CString& strName, CMisObject* pOwner);
    SMissionVariable(CPlayer* pPlayer, const Base::CString& strName, CMisObject* pOwner);
    SMissionVariable(IRegion* pRegion, const Base::CString& strName, CMisObject* pOwner);
    SMissionVariable(CObjective* pObjective, const Base::CString& strName, CMisObject* pOwner);
    SMissionVariable(const SMissionVariable& other);
    SMissionVariable& operator=(const SMissionVariable& other);
    ~SMissionVariable() { Release(); }

    void SetNumber(double d);
    void SetEntity(CMisEntity* p);
    void SetPlayer(CPlayer* p);
    void SetRegion(IRegion* p);
    void SetObjective(CObjective* p);
    void SetKind(int nNewKind);

    bool Equals(const SMissionVariable& other) const;
    bool IsNull() const;
    // The value as an expression reads it: a number as it stands, an entity by its id, a player by
    // its mission slot, a region by its index, none as 0. False for an objective, which has no
    // number.
    bool ToNumber(double& d) const;
    void Release();

    static const char16_t* GetKindName(int nKind);

private:
    void TakeReference();
};

using TMissionVariables = Base::THashMap<SMissionVariable, Base::CString>;

// The mission's global table, emptied when the mission ends.
SMissionVariable* FindGlobal(const Base::CString& strName);
// Null when missing; null and, with bReport, a warning when the kind differs.
SMissionVariable* FindGlobal(const Base::CString& strName, int nKind, bool bReport);
void SetGlobal(const SMissionVariable& var);
void ClearGlobals();
TMissionVariables& GetGlobals();

// A variable of kind nKind in table, reported like FindGlobal.
SMissionVariable* FindVariableOfKind(TMissionVariables& table, const Base::CString& strName, int nKind,
                                     bool bReport);

} // namespace Game
