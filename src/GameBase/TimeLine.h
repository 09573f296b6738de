// The game clock and scheduler. An object that wants to act later derives from ITriggerable and
// asks to be triggered after a number of ticks:
//
//   class CShot : public Game::ITriggerable { void OnTriggered() override; ... };
//   pShot->AddToTimeLine(25);          // OnTriggered runs 25 ticks from now
//
// The time line is a wheel of c_cTimeLineSlots slots plus one list of distant events, so
// scheduling and triggering are O(1). Triggerables due in the same tick fire last-scheduled first.
// Everything traced here goes to channel 9, which the game-state checksum sums.
#pragma once

#include "base/CString.h"
#include "base/FastList.h"

namespace Base
{
class COutStream;
class CInStream;
class CTextBuffer;
} // namespace Base

namespace Game
{

constexpr int c_cTimeLineSlots = 4000;
constexpr int INFINITE_TICKS = -1;

// Depth of the game-loop bracket (CGame::OnBeginGameLoop / OnEndGameLoop) and the debug mode;
// both belong to the game module. Scheduling outside the bracket is allowed in debug mode only.
extern int g_bInGameLoop;
extern bool g_bDebugMode;

class ITriggerable : public Base::TLinkedListNode<ITriggerable>
{
public:
    virtual bool IsDestroyed() const { return false; }
    virtual void OnTriggered() = 0;
    virtual void OnTimeLineDestroyed();
    virtual void OnSaveTimeLine(Base::COutStream& out);
    virtual Base::CString GetDescription() const { return Base::CString(u"ITriggerable"); }
    // Appends the text GetDescription gives (see CGameObj::AppendDescription).
    virtual void AppendDescription(Base::CTextBuffer& text) const;

    void AddToTimeLine(int ticks);
    void RemoveFromTimeLine();
    // Ticks until the object fires: destined tick minus now while scheduled, else -1.
    int GetTicksUntilTriggered() const;
    bool IsInTimeLine() const { return GetList() != nullptr; }
    Base::TLinkedList<ITriggerable>* GetContainer() const { return GetList(); }
    int GetScheduledAt() const { return m_tickScheduledAt; }
    int GetDestinedTick() const { return m_tickDestined; }

protected:
    ~ITriggerable() = default;

private:
    friend class CTimeLineImpl;
    int m_tickScheduledAt = -1;
    int m_tickDestined = -1;
};

class ITimeLine
{
public:
    // The current tick; INFINITE_TICKS while no game clock runs.
    static int s_ticksNow;
    static int Now() { return s_ticksNow; }

    virtual void Destroy() = 0;
    virtual void Save(Base::COutStream& out) = 0;
    virtual void Load(Base::CInStream& in) = 0;
    virtual void Schedule(int ticks, ITriggerable* pTriggerable) = 0;
    virtual void SaveTriggerables(Base::COutStream& out) = 0;
    virtual void Advance(int ticks) = 0;
    virtual void Reset() = 0;
    virtual void Clear() = 0;

    // Creates the one time line and sets g_pTimeLine.
    static ITimeLine* Create();

protected:
    ~ITimeLine() = default;
};

extern ITimeLine* g_pTimeLine;

} // namespace Game
