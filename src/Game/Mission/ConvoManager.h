// CConvoManager: the queue of conversation dialogs of mission scripts. The front end shows the
// first; it stays up for its duration on the time line, then the next is shown. A dialog's action
// list starts when the dialog is shown.
//
//   int ticksLeft = TheConvoManager()->AddDialog(pDesign, 0, pPlayer, strText, strAudio, pList, pThread);
//
// A dialog lasts its audio clip's length (seconds x 100, rounded up) or, without one, 15 ticks per
// character of its text and 300 more. The queue belongs to the game it was filled in: the mission's
// end empties it, releasing what its entries hold, and takes it off the time line.
#pragma once

#include "GameBase/TimeLine.h"
#include "base/CString.h"
#include "base/Smart.h"
#include "base/Stack.h"

namespace Game
{

class CActionList;
class CActionListThread;
class CDesign;
class CWaitableAction;
class IGamePlayer;

class IConvoManager
{
public:
    virtual int AddDialog(const CDesign* pDesign, int nMapObjType, IGamePlayer* pPlayer,
                          const Base::CString& strText, const Base::CString& strAudio, CActionList* pList,
                          CActionListThread* pThread, CWaitableAction* pWaiting = nullptr) = 0;
    virtual int GetQueueDuration() const = 0;

protected:
    ~IConvoManager() = default;
};

class CConvoManager final : public IConvoManager, public ITriggerable
{
public:
    struct SConvoDialogEntry
    {
        const CDesign* pDesign = nullptr;
        int nMapObjType = 0;
        IGamePlayer* pPlayer = nullptr;
        Base::CString strText;
        Base::CString strAudio;
        int ticksDuration = 0;
        Base::TRef<CActionListThread> rThread;
        CActionList* pList = nullptr;
        int id = 0;
        CWaitableAction* pWaiting = nullptr;
    };

    int AddDialog(const CDesign* pDesign, int nMapObjType, IGamePlayer* pPlayer, const Base::CString& strText,
                  const Base::CString& strAudio, CActionList* pList, CActionListThread* pThread,
                  CWaitableAction* pWaiting = nullptr) override;
    int GetQueueDuration() const override;
    int CountQueued() const { return m_aQueue.Count(); }
    // Empty, unscheduled, nothing held.
    void Clear();
    static int DurationOf(const Base::CString& strText, const Base::CString& strAudio);

    // ITriggerable: the dialog on display has run out.
    void OnTriggered() override;
    void OnTimeLineDestroyed() override {}

private:
    void ShowFront();

    int m_tickEnd = 0;
    Base::TStack<SConvoDialogEntry> m_aQueue;
    int m_idNext = 0;
};

CConvoManager* TheConvoManager();

} // namespace Game
