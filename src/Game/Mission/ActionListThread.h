// One run of an action list: walks the list on the time line, one action after another, with its
// own position, local variables and loop counters. Many threads may run one list at once.
//
//   Base::TRef<Game::CActionListThread> rThread = list.StartThread(nullptr, 0);  // steps at once
//
// A thread holds itself until it ends (the list's end, "Stop", or the step guard); whoever keeps
// the reference StartThread gives may look at it after that.
#pragma once

#include "Game/Mission/MissionVariable.h"
#include "GameBase/TimeLine.h"
#include "base/List.h"
#include "base/Smart.h"
#include "base/Stack.h"

namespace Game
{

class CActionList;
class CNestAction;
class CWaitableAction;

class CActionListThread : public ITriggerable, public Base::CRefCounted, public Base::CBackPtrObj
{
public:
    // More steps than this in one call end the thread as an infinite loop.
    static constexpr int c_cMaxSteps = 100000;

    // With a waiting action the thread is one of its waits for the parent, told when it ends.
    CActionListThread(CActionListThread* pParent, CActionList* pList, const Base::TStack<SMissionVariable>* paVariables,
                      CWaitableAction* pWaiting = nullptr);
    ~CActionListThread() override;

    void OnTriggered() override;
    Base::CString GetDescription() const override { return Base::CString(u"ActionListProcess"); }

    // delay 0 steps at once; otherwise after that many ticks.
    void Begin(int nDelay);
    // Neither does anything for an ended thread or one already scheduled. Resuming now does
    // nothing either while the thread steps: it goes on by itself (no step inside its own step).
    void ResumeIn(int cTicks);
    void ResumeBySchedule();
    bool HasEnded() const { return m_pList == nullptr; }
    // Ends a thread whose list goes away while it waits: off the time line, its loops left, its
    // hold on itself dropped. Nothing for an ended thread.
    void Abandon();

    void SetCurrentIndex(int i) { m_iCurrent = i; }
    int GetCurrentIndex() const { return m_iCurrent; }
    const Base::CString& GetListName() const;
    CActionList* GetList() const { return m_pList; }
    CActionListThread* GetParent() const { return m_rParent.Get(); }

    void PushCounter(int n) { m_aCounters.Add(n); }
    // False when the top counter is below 1; else it decreases by one.
    bool DecrementCounter();
    bool PopCounterIfZero();

    SMissionVariable* FindLocal(const Base::CString& strName, int nKind);
    SMissionVariable* FindLocal(const Base::CString& strName);
    void AddLocal(const SMissionVariable& var) { m_aLocals.Add(var); }
    void RemoveLastLocal();
    void SetLocal(const SMissionVariable& var);
    int CountLocals() const { return m_aLocals.Count(); }
    SMissionVariable& GetLocal(int i);

private:
    // >0 ticks to wait, -1 suspended, -2 ended.
    int Step();
    int End();
    void DetachFromList();
    bool StepNest(CNestAction* pNest, int cActions);

    CActionList* m_pList;
    Base::TRef<CActionListThread> m_rParent;
    int m_iCurrent = 0;
    int m_iPrevious = -1;
    Base::TList<CNestAction> m_aOpenForEach;
    Base::TStack<SMissionVariable> m_aLocals;
    Base::TStack<int> m_aCounters;
    CWaitableAction* m_pWaiting = nullptr;
    bool m_bStepping = false;
};

} // namespace Game
