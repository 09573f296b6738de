// One parameter of a mission action: its catalogue name and type, the text read from the mission
// file, and the value that reading and linking fix.
//
//   SParameter param = definition;        // a copy of the catalogue's, owning nothing yet
//   param.ReadAttribute(reader);          // attribute "Tile_Amount" for the name "Tile Amount"
//   param.Link(strActionName, strListName);
//   double d = param.GetDouble(pThread, 0.0);
//
// Types 1 (mission string), 13 (filter) and 14 (action list) come from child elements: the
// parameter owns the mission string and holds a reference to the (pooled) filter; the action
// list is read from its element, owned and linked with the action.
#pragma once

#include "Game/Mission/MissionVariable.h"
#include "base/CString.h"

#include <cstdint>

namespace Bedrox
{
class IXmlRead;
}

namespace Util
{
class IExpression;
}

namespace Game
{

class CActionList;
class CActionListThread;
class CFilter;
class CMisEvent;
class CMissionString;

enum EParameterType
{
    PT_UNKNOWN = 0,
    PT_MISSTRING = 1,
    PT_STRING = 2,
    PT_BOOL = 3,
    PT_INT = 4,
    PT_DOUBLE = 5,
    PT_EXPRESSION = 6,
    PT_INT_UNNAMED = 7, // used by no action
    PT_AI_TYPE = 8,
    PT_SECONDS = 9,
    PT_REGION = 10,
    PT_ENTITY = 11,
    PT_OBJECTIVE = 12,
    PT_FILTER = 13,
    PT_ACTION_LIST = 14,
    PT_EVENT = 15,
    PT_VARIABLE_NAME = 16,
    PT_VARIABLE_SCOPE = 17,
    PT_EFFECT = 18,
    PT_ID = 19,
    PT_CHARACTER = 20,
    PT_PLAYER = 21,
    PT_AUDIO = 22,
};

struct SParameter
{
    Base::CString strName; // the catalogue's name
    Base::CString strText; // as read from the file
    int nType = PT_UNKNOWN;
    union
    {
        double dValue = 0.0; // the double types
        int nValue;          // Bool, Int, Ai Type, Character
        void* pValue;        // owned expression, or the object fixed at link time
        Util::IExpression* pExpression;
        CPlayer* pPlayer;
        IRegion* pRegion;
        CObjective* pObjective;
        CActionList* pActionList;
        CMisEvent* pEvent;
    };
    uint8_t bSet = 0;
    uint8_t bOptional = 0;

    SParameter() = default;
    SParameter(const char16_t* pszName, int nType, bool bOptional);
    // Only definitions are copied, and they own nothing.
    SParameter(const SParameter& other);
    SParameter& operator=(const SParameter&) = delete;
    ~SParameter();

    static bool IsTextType(int nType);
    static bool IsDoubleType(int nType);
    // Empty, with an error shown, for type 7 and types out of range.
    static Base::CString GetDisplayTypeName(int nType);
    Base::CString GetDisplayTypeName() const { return GetDisplayTypeName(nType); }
    // The name with its blanks as "_": the attribute or element that holds the parameter.
    Base::CString GetAttributeName() const;

    void ReadAttribute(Bedrox::IXmlRead& reader);
    void ReadElement(Bedrox::IXmlRead& reader);
    void Link(const Base::CString& strActionName, const Base::CString& strListName);

    // Run-time values in the thread's scope; null when unresolved.
    CPlayer* GetPlayer(CActionListThread* pThread) const;
    CObjective* GetObjective(CActionListThread* pThread) const;
    // A region made for the name (a point, a collection) lives until the parameter resolves
    // again or goes; a caller that keeps it longer takes its own reference.
    IRegion* GetRegion(CActionListThread* pThread) const;
    CMisEntity* GetEntity(CActionListThread* pThread) const;
    bool Evaluate(double& d, CActionListThread* pThread, const Base::CString& strListName) const;
    double GetDouble(CActionListThread* pThread, double dDefault, const Base::CString& strListName) const;
    bool ToVariable(SMissionVariable& var, CActionListThread* pThread) const;
    // The owned mission string (type 1), and its text formatted with the thread's variables.
    const CMissionString* GetMisString() const;
    Base::CString FormatMisString(CActionListThread* pThread) const;
    // The owned filter (type 13), or null.
    CFilter* GetFilter() const;
    // The owned action list (type 14), or null.
    CActionList* GetActionList() const;
    // The event fixed at link time (type 15), or null.
    CMisEvent* GetEvent() const;
    // The resource pile type named by the "Grunk" action's "Type" text; "auto" draws from g_rng.
    int GetPileType() const;

private:
    // The last region resolved at run time, held while the action uses it.
    mutable SMissionVariable m_varRegion;

    bool OwnsValue() const;
    bool IsFixedObject() const;
    void ReadValue();
    void FixFromGlobal(int nKind);
    void* ResolveObject(int nKind, CActionListThread* pThread) const;
};

} // namespace Game
