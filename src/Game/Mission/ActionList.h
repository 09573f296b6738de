// A mission script: the actions of one "actions" element in file order, each with its nest depth.
// Read once, then linked: nests learn where they end, loops get a "Goto" back to their start,
// "Break" a "Goto" past its loop, "Else" its "If Condition" and waitable actions the "Wait For
// Actions" around them.
//
//   Game::CActionList list(reader, u"player one");   // reads the "actions" child, if any
//   list.Link();                                     // once, after the whole mission is read
#pragma once

#include "Game/Mission/Action.h"
#include "base/List.h"

namespace Game
{

class CActionList : public Base::TList<CAction>
{
public:
    CActionList(Bedrox::IXmlRead& reader, const Base::CString& strName);
    explicit CActionList(const Base::CString& strName) : m_strName(strName) {}
    CActionList(const CActionList&) = delete;
    CActionList& operator=(const CActionList&) = delete;
    ~CActionList();

    void ReadActions(Bedrox::IXmlRead& reader);
    void Link();

    const Base::CString& GetName() const { return m_strName; }
    void SetName(const Base::CString& strName) { m_strName = strName; }
    void SetPos(float x, float y)
    {
        m_xPos = x;
        m_yPos = y;
    }
    bool IsOnMap() const { return m_xPos != -1.0f || m_yPos != -1.0f; }
    // The first five action names, "Goto"s skipped but counted, joined by ", ".
    Base::CString Describe() const;

private:
    void InsertNestEnds();
    bool CloseNests(int& i, int cClose, int nDepth, Base::TStack<int>& aNestStart);
    void ReportEmptyNest(CNestAction* pNest, int i);
    void LinkElse();
    void LinkWaitForActions();
    int DepthAt(int i) const { return i < Count() ? (*this)[i]->GetDepth() : 1; }

    Base::CString m_strName;
    float m_xPos = -1.0f;
    float m_yPos = -1.0f;
    bool m_bReportedMalformed = false;
};

} // namespace Game
