// Mission actions: one object per "action" element of a mission file, holding its own copy of the
// catalogue definition with the parameters read from the element.
//
//   Game::CAction* pAction = Game::CreateAction(reader);  // null for a comment or an unknown name
//
// The class follows the definition's type: nests (If, Else, While, Repeat, Limit, For Each, Wait
// For Actions) know where stepping goes on when their test fails; the actions that may wait for
// orders know the "Wait For Actions" nest around them; the variable setters keep their resolved
// variable name and scope.
#pragma once

#include "Game/Mission/ActionDef.h"
#include "Game/Movement/Order.h"
#include "base/Smart.h"
#include "base/Stack.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Bedrox
{
class IXmlRead;
}

namespace Game
{

class CActionList;
class CActionListThread;
class CMapObj;
class CMisEntity;
class CNestAction;
class CWaitableAction;
class CWaitForActionsAction;

class CAction
{
public:
    explicit CAction(const SActionDef& def, int nDepth);
    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;
    virtual ~CAction() = default;

    virtual CNestAction* CastToNestAction() { return nullptr; }
    virtual CWaitableAction* CastToWaitableAction() { return nullptr; }

    const SActionDef& GetDef() const { return m_def; }
    SActionDef& GetDef() { return m_def; }
    int GetType() const { return m_def.nType; }
    int GetDepth() const { return m_def.nDepth; }
    const Base::CString& GetName() const { return m_def.strName; }

    // By type: the target index of a "Goto", the "If Condition" of an "Else", the last result of an
    // "If Condition", the "Wait For Actions" that an end of nest closes.
    intptr_t GetLink() const { return m_link; }
    void SetLink(intptr_t link) { m_link = link; }

    // Checks the required parameters, then performs the action: 0 goes on at once, n > 0 after n
    // ticks, -1 suspends the thread, -2 ends it. The thread is already past the action.
    int Execute(CActionListThread* pThread);

    // Fills the parameters that stand in attributes, then those that are child elements.
    void ReadParameters(Bedrox::IXmlRead& reader);
    // Links every parameter in catalogue order.
    void LinkAction(const CActionList& list);

    // ---- what the action families read of their parameters, resolved in the thread ----
    const SParameter* Param(const char16_t* pszName) const { return m_def.FindParam(pszName); }
    double Number(const char16_t* pszName, CActionListThread* pThread, double dDefault = 0.0) const;
    bool Flag(const char16_t* pszName) const;
    int IntValue(const char16_t* pszName, int nDefault = 0) const;
    const Base::CString& Text(const char16_t* pszName) const;
    IRegion* Region(const char16_t* pszName, CActionListThread* pThread) const;
    CMisEntity* Entity(const char16_t* pszName, CActionListThread* pThread) const;
    CPlayer* Player(const char16_t* pszName, CActionListThread* pThread) const;
    // The player when it resolves and is still in the game.
    CPlayer* LivePlayer(const char16_t* pszName, CActionListThread* pThread) const;
    // Starts the "Actions" list for an object made by the action, "this" holding it.
    void StartActionsFor(CMisEntity* pEntity, CActionListThread* pThread) const;

protected:
    virtual int Perform(CActionListThread* pThread);

private:
    bool CheckParameters(CActionListThread* pThread) const;
    int PerformWait(CActionListThread* pThread) const;
    int PerformWaitForEvent(CActionListThread* pThread);
    int PerformTrigger(CActionListThread* pThread);

    SActionDef m_def;
    intptr_t m_link = 0;
};

class CNestAction : public CAction
{
public:
    using CAction::CAction;

    CNestAction* CastToNestAction() override { return this; }
    // Whether the thread steps into the nest; bFromAbove is false when a loop's "Goto" came back.
    virtual bool ShouldEnterNest(bool bFromAbove, CActionListThread* pThread);
    virtual void OnLeaveNest(CActionListThread* /*pThread*/) {}

    // "While Condition", "Repeat" and "For Each" loop back to their start.
    bool IsLoopStart() const;
    int GetNestEnd() const { return m_iNestEnd; }
    void SetNestEnd(int i) { m_iNestEnd = i; }

private:
    int m_iNestEnd = -1;
};

class CNestActionLimit : public CNestAction
{
public:
    CNestActionLimit(const SActionDef& def, int nDepth);
    void Init(); // after reading: the flags come from "Use Count" and "Use Interval"
    bool ShouldEnterNest(bool bFromAbove, CActionListThread* pThread) override;

    int m_cUses = 0;
    int m_nLastUseTick = -1000000000;
    uint8_t m_bUseCount = 0;
    uint8_t m_bUseInterval = 0;
};

// Collects the orders that the waitable actions of its nest give without waiting, per thread;
// the nest's end waits until they have all ended.
class CWaitForActionsAction : public CNestAction
{
public:
    using CNestAction::CNestAction;

    void Register(CActionListThread* pThread, CWaitableAction* pAction, const void* pOrder);
    // True when it held the pair; the thread is resumed when its last pair goes.
    bool OnOrderEnded(CWaitableAction* pAction, const void* pOrder);
    bool HasEntry(const CActionListThread* pThread) const;

private:
    struct SPair
    {
        CWaitableAction* pAction;
        const void* pOrder;
    };
    struct SThreadEntry
    {
        Base::TRef<CActionListThread> rThread;
        Base::TStack<SPair> aPairs;
    };
    std::vector<std::unique_ptr<SThreadEntry>> m_aEntries;
};

// Runs its body once for each live entity of a region, the entity in the "Iterator" local. Each
// thread in the loop has an entry holding a counted reference to every entity of the set as it
// was when the thread came in from above.
class CForEachAction : public CNestAction
{
public:
    using CNestAction::CNestAction;
    ~CForEachAction() override;
    bool ShouldEnterNest(bool bFromAbove, CActionListThread* pThread) override;
    // Drops the iterator local and the thread's entry with its references.
    void OnLeaveNest(CActionListThread* pThread) override;
    int CountEntries() const { return int(m_aEntries.size()); }

private:
    struct SThreadEntry
    {
        CActionListThread* pThread = nullptr;
        Base::TStack<SMissionVariable> aEntities;
        int iNext = 0;
        int iLocal = -1;
    };
    SThreadEntry* FindEntry(const CActionListThread* pThread);
    void RemoveEntry(const CActionListThread* pThread);
    bool BeginEntry(CActionListThread* pThread);
    bool SetIterator(SThreadEntry& entry);

    std::vector<std::unique_ptr<SThreadEntry>> m_aEntries;
};

// An action whose thread may wait for what it started: the orders it gave, or the threads a
// trigger started. Each wait is an entry {what is still running, the thread to resume}.
class CWaitableAction : public CAction, public IOrderSink
{
public:
    using CAction::CAction;
    ~CWaitableAction() override;

    CWaitableAction* CastToWaitableAction() override { return this; }
    CWaitForActionsAction* GetWaitForActions() const { return m_pWaitForActions; }
    void SetWaitForActions(CWaitForActionsAction* p) { m_pWaitForActions = p; }

    // A new wait of the thread; its id finds it again (an entry may go while orders are given).
    int OpenWaitEntry(CActionListThread* pThread);
    void AddToWaitEntry(int idEntry, const void* pItem);
    // -1 while the entry waits for something, else the empty entry goes and the answer is 0.
    int FinishWaitEntry(int idEntry);
    int CountWaitEntries() const { return int(m_aEntries.size()); }

    // The mission-order bookkeeping of the order just given to the object (its first order):
    // flagged, the object's computer control suspended once more until it ends, and, when the
    // action waits on it, this action as its sink (in the entry, else in the enclosing nest).
    void TrackFirstOrder(CMapObj* pObj, int idEntry, CActionListThread* pThread);

    // IOrderSink: an order given by this action ended.
    void OnOrderEnded(IOrder* pOrder) override;
    // A thread started for a wait of this action ended.
    void OnWaitedThreadEnded(CActionListThread* pThread);
    // A conversation dialog queued by this action waits as a pending order of the thread until
    // it has been shown.
    void AddDialogWait(int idDialog, CActionListThread* pThread);
    void OnDialogEnded(int idDialog);
    bool IsWaitingFor(const CActionListThread* pThread) const;

private:
    struct SWaitEntry
    {
        int id = 0;
        Base::TStack<const void*> aItems;
        Base::TRef<CActionListThread> rThread;
    };
    SWaitEntry* FindEntry(int idEntry);
    void OnItemEnded(const void* pItem);

    CWaitForActionsAction* m_pWaitForActions = nullptr;
    std::vector<std::unique_ptr<SWaitEntry>> m_aEntries;
    Base::TStack<IOrder*> m_aSinkOrders; // orders whose sink is this action, until they end
    int m_idNextEntry = 1;
};

class CSetVariableAction : public CAction
{
public:
    using CAction::CAction;
    void Init(); // after reading: name, scope and kind from the parameters

protected:
    int Perform(CActionListThread* pThread) override;

private:
    void SetLocalVariable(SMissionVariable& var, CActionListThread* pThread) const;
    CMisObject* FindScopeObject(CActionListThread* pThread) const;

public:

    Base::CString m_strVariable;
    Base::CString m_strScope;
    Base::CString m_strFullName; // the scope as written, a point, the variable name
    int m_nKind = MV_NUMBER;
    uint8_t m_bLocal = 0;
    uint8_t m_bGlobal = 0;
};

// The factory of the list reader, for the "action" element just entered.
CAction* CreateAction(Bedrox::IXmlRead& reader);
CAction* CreateGotoAction(int iTarget, int nDepth);
CAction* CreateEndOfNestAction(CWaitForActionsAction* pWaitForActions, int nDepth);
// The name of the action element being read; blank outside reading.
const Base::CString& CurrentActionName();

} // namespace Game
