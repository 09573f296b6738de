// A mission script: the actions of one "actions" element in file order, each with its nest depth.
// Read once, then linked: nests learn where they end, loops get a "Goto" back to their start,
// "Break" a "Goto" past its loop, "Else" its "If Condition" and waitable actions the "Wait For
// Actions" around them.
//
//   Game::CActionList list(reader, u"player one");   // reads the "actions" child, if any
//   list.Link();                                     // once, after the whole mission is read
#pragma once

#include "Game/Mission/Action.h"
#include "Game/Mission/ActionListThread.h"
#include "base/List.h"
#include "base/Smart.h"

namespace Game
{

class IMission;

class CActionList final : public Base::TList<CAction>
{
public:
    CActionList(Bedrox::IXmlRead& reader, const Base::CString& strName);
    explicit CActionList(const Base::CString& strName);
    CActionList(const CActionList&) = delete;
    CActionList& operator=(const CActionList&) = delete;
    ~CActionList();

    void ReadActions(Bedrox::IXmlRead& reader);
    void Link();
    // A list that an action owns goes with that action, not with the mission.
    void LeaveMission();
    // A new run of the list; null when a start without delay is already under way for this list
    // further up the call chain (a list starting itself gets no second thread).
    Base::TRef<CActionListThread> StartThread(CActionListThread* pParent, int nDelay,
                                              const Base::TStack<SMissionVariable>* paVariables = nullptr,
                                              CWaitableAction* pWaiting = nullptr);
    // A thread of the list ended or was abandoned.
    void OnThreadEnded(CActionListThread* pThread) { m_aThreads.Remove(pThread); }
    int CountThreads() const { return m_aThreads.Count(); }
    // The variable that every thread of the list receives as a local ("this" of a region's list).
    void SetListVariable(const SMissionVariable& var) { m_listVariable = var; }

    const Base::CString& GetName() const { return m_strName; }
    void SetName(const Base::CString& strName) { m_strName = strName; }
    void SetPos(float x, float y)
    {
        m_xPos = x;
        m_yPos = y;
    }
    float GetPosX() const { return m_xPos; }
    float GetPosY() const { return m_yPos; }
    bool IsOnMap() const { return m_xPos != -1.0f || m_yPos != -1.0f; }
    // The first five action names, "Goto"s skipped but counted, joined by ", ".
    Base::CString Describe() const;

private:
    void Register();
    void InsertNestEnds();
    bool CloseNests(int& i, int cClose, int nDepth, Base::TStack<int>& aNestStart);
    void ReportEmptyNest(CNestAction* pNest, int i);
    void LinkElse();
    void LinkWaitForActions();
    int DepthAt(int i) const { return i < Count() ? (*this)[i]->GetDepth() : 1; }

    IMission* m_pMission = nullptr;
    Base::CString m_strName;
    float m_xPos = -1.0f;
    float m_yPos = -1.0f;
    bool m_bReportedMalformed = false;
    bool m_bStarting = false;
    SMissionVariable m_listVariable;
    Base::TList<CActionListThread> m_aThreads; // running, in the order they started
};

} // namespace Game
