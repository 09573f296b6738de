/*
 * Builds mission actions from XML and performs them for an action list thread. CreateAction picks
 * a class by the definition's type, reads attributes before child elements, and then lets the
 * limit and variable setter classes derive their fields. At run time Execute checks the required
 * parameters and calls Perform, whose result tells the thread to go on, delay, suspend or end.
 * Nests decide by ShouldEnterNest, with loop counters and iterator locals kept on the thread.
 * Waits are entries that tie a thread to the orders, threads or dialogs it waits for; when orders
 * or threads end, callbacks take them out and resume the thread once its entry is empty.
 */
#include "Game/Mission/Action.h"

#include "Bedrox/XmlRead.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/ActionFamilies.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/ActionListThread.h"
#include "Game/Mission/MisEvent.h"
#include "Game/Movement/Orderable.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/Region.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Mission/Objective.h"
#include "Game/StandIn.h"
#include "GameBase/TimeLine.h"
#include "Game/Players/Player.h"
#include "base/MathUtil.h"
#include "outside/Base/Trace.h"

#include <memory>

namespace Game
{

namespace
{

// Set by CreateAction before it looks up the definition, so that code called while the parameters
// are read can ask CurrentActionName which action they belong to.
Base::CString s_strCurrentActionName;

// Splits the parameters between the two passes of ReadParameters: these types go through
// ReadElement, the others through ReadAttribute.
bool IsElementType(int nType) { return nType == PT_MISSTRING || nType == PT_FILTER || nType == PT_ACTION_LIST; }

// A type listed here becomes a CWaitableAction and can hold wait entries. A plain CAction answers
// CastToWaitableAction with null, so nothing that needs an entry can work on it. The list is asked
// only after the explicit cases of NewActionOfType.
bool IsWaitableType(int nType)
{
    switch (nType)
    {
    case 30:
    case 31:
    case 50:
    case 51:
    case 52:
    case 55:
    case 62:
    case 64:
    case 65:
    case 75:
        return true;
    default:
        return false;
    }
}


// The caller owns the new action. FinishAction later casts by the same type numbers, so a change
// of class for a limit or setter type here must be matched there.
CAction* NewActionOfType(const SActionDef& def, int nDepth)
{
    switch (def.nType)
    {
    case AT_IF:
    case AT_ELSE:
    case AT_WHILE:
    case AT_REPEAT:
        return new CNestAction(def, nDepth);
    case AT_LIMIT:
        return new CNestActionLimit(def, nDepth);
    case AT_FOR_EACH:
        return new CForEachAction(def, nDepth);
    case AT_WAIT_FOR_ACTIONS:
        return new CWaitForActionsAction(def, nDepth);
    case AT_SET_NUMBER_VAR:
    case AT_SET_PLAYER_VAR:
    case AT_SET_REGION_VAR:
    case AT_SET_ENTITY_VAR:
        return new CSetVariableAction(def, nDepth);
    case 71:
        return NewGiveTechAction(def, nDepth);
    default:
        if (IsWaitableType(def.nType))
            return new CWaitableAction(def, nDepth);
        return new CAction(def, nDepth);
    }
}

// The subclasses that take their state from the parameters once they are read.
void FinishAction(CAction* pAction)
{
    // The casts are unchecked and hold because NewActionOfType chose the class from the same type.
    // The range test also needs the setter types to stay consecutive, with nothing else between
    // the number and the entity setter.
    if (pAction->GetType() == AT_LIMIT)
        static_cast<CNestActionLimit*>(pAction)->Init();
    else if (pAction->GetType() >= AT_SET_NUMBER_VAR && pAction->GetType() <= AT_SET_ENTITY_VAR)
        static_cast<CSetVariableAction*>(pAction)->Init();
}

} // namespace

CAction::CAction(const SActionDef& def, int nDepth) : m_def(def) { m_def.nDepth = nDepth; }

void CAction::ReadParameters(Bedrox::IXmlRead& reader)
{
    // Two passes over the same array keep the attributes ahead of the first child element, even
    // where the catalogue mixes both sorts.
    for (int i = 0; i < m_def.aParams.Count(); ++i)
        if (!IsElementType(m_def.aParams[i].nType))
            m_def.aParams[i].ReadAttribute(reader);
    for (int i = 0; i < m_def.aParams.Count(); ++i)
        if (IsElementType(m_def.aParams[i].nType))
            m_def.aParams[i].ReadElement(reader);
}

void CAction::LinkAction(const CActionList& list)
{
    for (int i = 0; i < m_def.aParams.Count(); ++i)
        m_def.aParams[i].Link(m_def.strName, list.GetName());
}

int CAction::Execute(CActionListThread* pThread)
{
    // An action with a missing parameter answers 0, so the thread skips it and goes on with the
    // next one rather than stopping.
    if (!CheckParameters(pThread))
        return 0;
    // While the game is being torn down nothing is performed; the thread merely steps on.
    if (CGame::IsGameBeingDestroyed())
        return 0;
    return Perform(pThread);
}

bool CAction::CheckParameters(CActionListThread* pThread) const
{
    // Stops at the first required parameter that is not set, so one run shows one message even if
    // several are missing.
    for (int i = 0; i < m_def.aParams.Count(); ++i)
    {
        const SParameter& param = m_def.aParams[i];
        if (param.bSet || param.bOptional)
            continue;
        // Both the thread and its list may be null here. The camera moves to the list only when it
        // has a place on the map and there is a graphics sink; the message is shown in either
        // case.
        CActionList* pList = pThread ? pThread->GetList() : nullptr;
        if (pList && pList->IsOnMap() && g_psinkGFX)
            g_psinkGFX->MoveCameraTo(pList->GetPosX(), pList->GetPosY(), false);
        ShowMissionMessage(MM_RUNNING, u"%s (%s) for action (%s) was not set. in %s", param.strName.c_str(),
                           param.GetDisplayTypeName().c_str(), m_def.strName.c_str(),
                           pThread ? pThread->GetListName().c_str() : u"");
        return false;
    }
    return true;
}

// The flow actions are performed here; the other families each have their own source.
int CAction::Perform(CActionListThread* pThread)
{
    // CSetVariableAction overrides this method, so its types do not pass through here. The flow
    // types are taken first, and the remaining numbers are sent on to their families.
    const int nType = m_def.nType;
    switch (nType)
    {
    case AT_WAIT:
        return PerformWait(pThread);
    case AT_WAIT_FOR_EVENT:
        return PerformWaitForEvent(pThread);
    case AT_STOP:
        return -2;
    case AT_TRIGGER_EVENT:
    case AT_TRIGGER_REGION:
        return PerformTrigger(pThread);
    case AT_GOTO:
        // The thread already stands past this action, so setting its index replaces the next step.
        // The link is the target index given to CreateGotoAction.
        pThread->SetCurrentIndex(int(m_link));
        return 0;
    case AT_END_OF_NEST:
    {
        // The link is a pointer here, or 0 when the nest that ends is not a "Wait For Actions".
        // With orders still registered for this thread the answer is -1, and
        // CWaitForActionsAction::OnOrderEnded resumes it later; with none left the thread walks
        // straight through.
        const auto* pWaitForActions = reinterpret_cast<const CWaitForActionsAction*>(m_link);
        return pWaitForActions && pWaitForActions->HasEntry(pThread) ? -1 : 0;
    }
    default:
        break;
    }
    if (nType >= 1 && nType <= 13)
        return PerformMapSetUpAction(*this, pThread);
    // A new type number needs a case here, and also one in IsWaitableType if its family is to
    // track orders through wait entries. A number in no case does nothing and lets the thread go
    // on.
    switch (nType)
    {
    case 33: case 42: case 43: case 47: case 48: case 49: case 71: case 72: case 73: case 74:
    case 85: case 86: case 87: case 88:
        return PerformPlayerAction(*this, pThread);
    case 34: case 50: case 51: case 52: case 53: case 55: case 56: case 57: case 62: case 64:
    case 65: case 66: case 67: case 68: case 69:
        return PerformUnitOrderAction(*this, pThread);
    case 35: case 36: case 37: case 38: case 39:
        return PerformDamageAction(*this, pThread);
    case 40: case 41: case 44: case 45: case 46: case 75: case 76: case 77: case 78: case 79:
    case 80: case 81: case 82: case 83:
        return PerformPresentationAction(*this, pThread);
    default:
        return 0; // "Break", "Play Video Movie" and the numbers without a definition
    }
}

int CAction::PerformWaitForEvent(CActionListThread* pThread)
{
    const SParameter* pEvent = Param(u"Event");
    CMisEvent* pMisEvent = pEvent ? pEvent->GetEvent() : nullptr;
    // Without an event there would be nothing to wake the thread, so it goes on instead of
    // suspending.
    if (!pMisEvent)
        return 0;
    pMisEvent->AddWaiter(pThread);
    return -1;
}

// "Trigger Event" and "Trigger Region": with "Wait" the thread waits for every thread started.
int CAction::PerformTrigger(CActionListThread* pThread)
{
    // Waiting takes both the flag and an object that can hold entries. If either is missing, the
    // firing is given null for the thread and the waitable, and the result is 0.
    CWaitableAction* pWaitable = CastToWaitableAction();
    const bool bWait = Flag(u"Wait") && pWaitable;
    if (m_def.nType == AT_TRIGGER_EVENT)
    {
        const SParameter* pEvent = Param(u"Event");
        CMisEvent* pMisEvent = pEvent ? pEvent->GetEvent() : nullptr;
        if (!pMisEvent)
            return 0;
        pMisEvent->Fire(bWait ? pThread : nullptr, 0, nullptr, bWait ? pWaitable : nullptr);
    }
    else
    {
        IRegion* pRegion = Region(u"Region", pThread);
        CRegion* pCRegion = pRegion ? pRegion->AsRegion() : nullptr;
        if (!pCRegion)
            return 0;
        pCRegion->RunActionList(nullptr, bWait ? pThread : nullptr, nullptr, bWait ? pWaitable : nullptr);
    }
    // Threads that ended within the firing have resumed nothing: only a pending wait suspends.
    return bWait && pWaitable->IsWaitingFor(pThread) ? -1 : 0;
}

// ---- parameters as the families read them ----

double CAction::Number(const char16_t* pszName, CActionListThread* pThread, double dDefault) const
{
    // An unset parameter gives the default without being evaluated. A null thread is accepted and
    // passes a blank list name.
    const SParameter* p = Param(pszName);
    if (!p || !p->bSet)
        return dDefault;
    return p->GetDouble(pThread, dDefault, pThread ? pThread->GetListName() : Base::CString());
}

bool CAction::Flag(const char16_t* pszName) const
{
    // A missing parameter, an unset one and a value of 0 all read as false.
    const SParameter* p = Param(pszName);
    return p && p->bSet && p->nValue != 0;
}

int CAction::IntValue(const char16_t* pszName, int nDefault) const
{
    // Takes the stored integer as it was read; unlike Number it evaluates nothing in a thread.
    const SParameter* p = Param(pszName);
    return p && p->bSet ? p->nValue : nDefault;
}

const Base::CString& CAction::Text(const char16_t* pszName) const
{
    // The result is a reference, so a missing parameter needs a string that outlives the call.
    static const Base::CString s_strNone;
    const SParameter* p = Param(pszName);
    return p ? p->strText : s_strNone;
}

IRegion* CAction::Region(const char16_t* pszName, CActionListThread* pThread) const
{
    const SParameter* p = Param(pszName);
    return p ? p->GetRegion(pThread) : nullptr;
}

CMisEntity* CAction::Entity(const char16_t* pszName, CActionListThread* pThread) const
{
    // A destroyed entity reads as null, so callers need just one test for "not there" and "no
    // longer there".
    const SParameter* p = Param(pszName);
    CMisEntity* pEntity = p ? p->GetEntity(pThread) : nullptr;
    return pEntity && !pEntity->IsDestroyed() ? pEntity : nullptr;
}

CPlayer* CAction::Player(const char16_t* pszName, CActionListThread* pThread) const
{
    const SParameter* p = Param(pszName);
    return p ? p->GetPlayer(pThread) : nullptr;
}

CPlayer* CAction::LivePlayer(const char16_t* pszName, CActionListThread* pThread) const
{
    CPlayer* pPlayer = Player(pszName, pThread);
    return pPlayer && !pPlayer->IsDestroyed() && !pPlayer->HasTimedOut() ? pPlayer : nullptr;
}

void CAction::StartActionsFor(CMisEntity* pEntity, CActionListThread* pThread) const
{
    const SParameter* p = Param(u"Actions");
    CActionList* pList = p ? p->GetActionList() : nullptr;
    if (!pList)
        return;
    Base::TStack<SMissionVariable> aLocals;
    // "this" is handed over even when there is no entity. It then has the entity kind but no
    // value, so the name is still present among the locals passed to the list.
    SMissionVariable varThis;
    varThis.strName = u"this";
    varThis.SetKind(MV_ENTITY);
    if (pEntity)
        varThis = SMissionVariable(pEntity, Base::CString(u"this"), nullptr);
    aLocals.Add(varThis);
    pList->StartThread(pThread, 0, &aLocals);
}

// ---- waits for orders and started threads ----

CWaitableAction::~CWaitableAction()
{
    // Entries still open are traced and dropped; no thread is resumed from here.
    if (!m_aEntries.empty())
        BASE_TRACE(4, 3, u"%s destroyed with %d pending waits\n", GetName().c_str(), int(m_aEntries.size()));
    // Orders still running outlive the mission's actions: they tell no one.
    for (int i = 0; i < m_aSinkOrders.Count(); ++i)
        if (COrderWithEvents* pOrder = m_aSinkOrders[i]->GetOrderWithEvents())
            pOrder->SetSink(nullptr);
}

// Callers open an entry, add what they start, and return the result of FinishWaitEntry. Ids count
// up from 1, which leaves 0 free for TrackFirstOrder to mean "no entry". An id is used rather than
// an index because erasing an entry shifts those behind it.
int CWaitableAction::OpenWaitEntry(CActionListThread* pThread)
{
    auto pEntry = std::make_unique<SWaitEntry>();
    pEntry->id = m_idNextEntry++;
    pEntry->rThread = pThread;
    m_aEntries.push_back(std::move(pEntry));
    return m_aEntries.back()->id;
}

// The pointer stays good while the vector grows, since the entries are held by unique_ptr, but not
// past the erasing of its entry.
CWaitableAction::SWaitEntry* CWaitableAction::FindEntry(int idEntry)
{
    for (auto& pEntry : m_aEntries)
        if (pEntry->id == idEntry)
            return pEntry.get();
    return nullptr;
}

void CWaitableAction::AddToWaitEntry(int idEntry, const void* pItem)
{
    // An entry may already have gone when a further item arrives; the item is then dropped.
    if (SWaitEntry* pEntry = FindEntry(idEntry))
        pEntry->aItems.Add(pItem);
}

// With two orders given and one already ended, one item is left and the answer is -1. With no
// order given, the empty entry is erased here and the answer is 0. If both ended early,
// OnItemEnded has erased the entry and the search finds nothing, which is 0 too.
int CWaitableAction::FinishWaitEntry(int idEntry)
{
    for (size_t i = 0; i < m_aEntries.size(); ++i)
        if (m_aEntries[i]->id == idEntry)
        {
            if (!m_aEntries[i]->aItems.IsEmpty())
                return -1;
            m_aEntries.erase(m_aEntries.begin() + std::ptrdiff_t(i));
            return 0;
        }
    return 0; // its orders ended while they were given
}

// PerformTrigger asks this after the firing, when threads that ended at once have already taken
// their entry away.
bool CWaitableAction::IsWaitingFor(const CActionListThread* pThread) const
{
    for (const auto& pEntry : m_aEntries)
        if (pEntry->rThread.Get() == pThread)
            return true;
    return false;
}

void CWaitableAction::TrackFirstOrder(CMapObj* pObj, int idEntry, CActionListThread* pThread)
{
    // Each step may give null: no object, an object that takes no orders, no current order, or an
    // order without events. Nothing is recorded then, so an entry that gets no other item lets
    // FinishWaitEntry answer 0.
    COrderable* pOrderable = pObj ? pObj->CastToOrderable() : nullptr;
    IOrder* pFirst = pOrderable ? pOrderable->GetFirstOrder() : nullptr;
    COrderWithEvents* pOrder = pFirst ? pFirst->GetOrderWithEvents() : nullptr;
    if (!pOrder || pOrder->IsCancelled())
        return;
    // The flag on the order keeps BeginOrderWatch to one call per order, even if the same order is
    // tracked again.
    if (!pOrder->IsWatched())
    {
        pOrder->SetWatched(true);
        pOrderable->BeginOrderWatch();
    }
    // A positive id with a living entry puts the order in this action's own wait. Id 0 inside a
    // "Wait For Actions" registers it with that nest, under the thread. In the remaining cases,
    // such as id 0 without a nest, the order stays watched but gets no sink.
    if (idEntry > 0 && FindEntry(idEntry))
        AddToWaitEntry(idEntry, pOrder);
    else if (idEntry == 0 && m_pWaitForActions)
        m_pWaitForActions->Register(pThread, this, pOrder);
    else
        return;
    // The sink and the list belong together: the destructor clears the sink of the orders in
    // m_aSinkOrders, so an order set here but not listed would keep a pointer to a deleted action.
    pOrder->SetSink(this);
    m_aSinkOrders.Add(pOrder);
}

void CWaitableAction::OnOrderEnded(IOrder* pOrder)
{
    // The order is unlinked in both directions before any thread is resumed, so the destructor
    // will not touch an order that has ended.
    m_aSinkOrders.Remove(pOrder);
    if (COrderWithEvents* pEvents = pOrder->GetOrderWithEvents())
        pEvents->SetSink(nullptr);
    // TrackFirstOrder puts an order either in the nest or in an own entry. The nest is asked
    // first, and if it held the pair the own entries are not searched.
    if (m_pWaitForActions && m_pWaitForActions->OnOrderEnded(this, pOrder))
        return;
    OnItemEnded(pOrder);
}

void CWaitableAction::OnWaitedThreadEnded(CActionListThread* pThread) { OnItemEnded(pThread); }

// A dialog stands in the entries by a key no object can have: the top of the address space.
static const void* DialogKey(int idDialog) { return reinterpret_cast<const void*>(~uintptr_t(0) - uintptr_t(idDialog)); }

void CWaitableAction::AddDialogWait(int idDialog, CActionListThread* pThread)
{
    // A dialog gets an entry of its own with the key as its single item, which is why
    // OnDialogEnded may erase the whole entry. On a 64-bit build dialog 5 has the key
    // 0xFFFFFFFFFFFFFFFA.
    AddToWaitEntry(OpenWaitEntry(pThread), DialogKey(idDialog));
}

// The thread waits for the queue by its own delay, which ends with the dialog: the entry goes
// without resuming it, so a thread gone on to another wait meanwhile is not woken from it.
void CWaitableAction::OnDialogEnded(int idDialog)
{
    const void* pKey = DialogKey(idDialog);
    for (size_t i = 0; i < m_aEntries.size(); ++i)
        for (int k = 0; k < m_aEntries[i]->aItems.Count(); ++k)
            if (m_aEntries[i]->aItems[k] == pKey)
            {
                // Erasing destroys the item stack that the inner loop runs over, so the method
                // must return at once.
                m_aEntries.erase(m_aEntries.begin() + std::ptrdiff_t(i));
                return;
            }
}

// The entry that waits for the item loses it; an emptied entry goes and its thread goes on.
void CWaitableAction::OnItemEnded(const void* pItem)
{
    // Takes the item out of the first entry that holds it and stops there; one ended item shortens
    // one wait.
    for (size_t i = 0; i < m_aEntries.size(); ++i)
    {
        SWaitEntry& entry = *m_aEntries[i];
        for (int k = entry.aItems.Count() - 1; k >= 0; --k)
        {
            if (entry.aItems[k] != pItem)
                continue;
            entry.aItems.RemoveAt(k);
            if (entry.aItems.IsEmpty())
            {
                // The thread reference is copied out because erasing the entry destroys the one
                // inside it. The entry goes before the thread is resumed, so IsWaitingFor no
                // longer counts this wait by then.
                Base::TRef<CActionListThread> rThread = entry.rThread;
                m_aEntries.erase(m_aEntries.begin() + std::ptrdiff_t(i));
                if (rThread)
                    rThread->ResumeBySchedule();
            }
            // After the erase above, the entry reference is dead and the indexes are stale, so the
            // loops must not go on.
            return;
        }
    }
}

// A thread has one entry for the whole nest, whichever actions gave the orders. Three orders from
// two actions make one entry with three pairs, and the end of the third empties it.
void CWaitForActionsAction::Register(CActionListThread* pThread, CWaitableAction* pAction, const void* pOrder)
{
    SThreadEntry* pEntry = nullptr;
    for (auto& p : m_aEntries)
        if (p->rThread.Get() == pThread)
            pEntry = p.get();
    if (!pEntry)
    {
        m_aEntries.push_back(std::make_unique<SThreadEntry>());
        pEntry = m_aEntries.back().get();
        pEntry->rThread = pThread;
    }
    pEntry->aPairs.Add(SPair{pAction, pOrder});
}

// Action and order must both match. The answer false sends CWaitableAction::OnOrderEnded on to its
// own entries.
bool CWaitForActionsAction::OnOrderEnded(CWaitableAction* pAction, const void* pOrder)
{
    for (size_t i = 0; i < m_aEntries.size(); ++i)
    {
        SThreadEntry& entry = *m_aEntries[i];
        for (int k = 0; k < entry.aPairs.Count(); ++k)
        {
            if (entry.aPairs[k].pAction != pAction || entry.aPairs[k].pOrder != pOrder)
                continue;
            entry.aPairs.RemoveAt(k);
            if (entry.aPairs.IsEmpty())
            {
                // As with the wait entries, the reference is kept and the entry erased before the
                // thread is resumed, so HasEntry is already false for this thread.
                Base::TRef<CActionListThread> rThread = entry.rThread;
                m_aEntries.erase(m_aEntries.begin() + std::ptrdiff_t(i));
                if (rThread)
                    rThread->ResumeIn(0);
            }
            return true;
        }
    }
    return false;
}

// Having an entry means having an unfinished order: Register adds a pair to the entry it makes,
// and OnOrderEnded erases an entry with its last pair.
bool CWaitForActionsAction::HasEntry(const CActionListThread* pThread) const
{
    for (const auto& p : m_aEntries)
        if (p->rThread.Get() == pThread)
            return true;
    return false;
}

// Seconds to ticks, half up; a negative time waits 0 rather than reading as a suspension or an end.
int CAction::PerformWait(CActionListThread* pThread) const
{
    const SParameter* pSeconds = m_def.FindParam(u"Seconds");
    double dSeconds = pSeconds ? pSeconds->GetDouble(pThread, 0.0, pThread->GetListName()) : 0.0;
    // A tick is a hundredth of a second: 1.5 seconds give 150, and 0.001 rounds to 0. A time of
    // -0.01 would give -1, which a thread takes as "suspend", hence the lower bound on the return.
    int cTicks = Base::RoundToInt_Double(dSeconds * 100.0);
    return cTicks > 0 ? cTicks : 0;
}

bool CNestAction::ShouldEnterNest(bool bFromAbove, CActionListThread* pThread)
{
    const Base::CString& strList = pThread->GetListName();
    switch (GetType())
    {
    case AT_IF:
    {
        // The result is left in this action's link, where the matching "Else" reads it, so the
        // "If" has to be tested first. A missing condition counts as false.
        const SParameter* pCondition = GetDef().FindParam(u"Condition");
        bool bTrue = pCondition && pCondition->GetDouble(pThread, 0.0, strList) != 0.0;
        SetLink(bTrue ? 1 : 0);
        return bTrue;
    }
    case AT_ELSE:
    {
        // An "Else" that the linker left without its "If Condition" is skipped.
        const CAction* pIf = reinterpret_cast<const CAction*>(GetLink());
        // The link of an "Else" holds a pointer to its "If", while the link of the "If" holds 0 or
        // 1. The nest is entered when that last result was 0.
        return pIf && pIf->GetLink() == 0;
    }
    case AT_WHILE:
    {
        // The condition is evaluated anew on every pass, whether the thread comes from above or
        // from the loop's end.
        const SParameter* pCondition = GetDef().FindParam(u"Condition");
        return pCondition && pCondition->GetDouble(pThread, 0.0, strList) != 0.0;
    }
    case AT_REPEAT:
    {
        // Coming back, the counter on the thread decides: at zero it is popped and the loop ends,
        // otherwise it is counted down for one more pass.
        if (!bFromAbove)
            return !pThread->PopCounterIfZero() && pThread->DecrementCounter();
        const SParameter* pCount = GetDef().FindParam(u"Count");
        int n = pCount ? int(pCount->GetDouble(pThread, 0.0, strList)) : 0;
        // The count is evaluated once, on entry, and its fraction is cut off: 2.9 gives 2. For 0
        // or less no counter is pushed, so there is none to pop later.
        if (n <= 0)
            return false;
        // The counter holds the passes left after this one: a count of 3 pushes 2.
        pThread->PushCounter(n - 1);
        return true;
    }
    case AT_WAIT_FOR_ACTIONS:
        // This nest is entered without a test; the waiting happens at its end-of-nest action.
        return true;
    default:
        return false;
    }
}

bool CNestActionLimit::ShouldEnterNest(bool /*bFromAbove*/, CActionListThread* pThread)
{
    const Base::CString& strList = pThread->GetListName();
    if (m_bUseCount)
    {
        const SParameter* pCount = GetDef().FindParam(u"Count");
        // m_cUses belongs to the action, so threads running it share the limit. With a count of 2
        // the nest opens at 0 and 1 uses and stays shut from 2 on. The count is evaluated at each
        // try and may change between them.
        if (pCount && pCount->GetDouble(pThread, 0.0, strList) <= double(m_cUses))
            return false;
    }
    int tickNow = ITimeLine::Now();
    if (m_bUseInterval)
    {
        const SParameter* pInterval = GetDef().FindParam(u"Interval");
        // Seconds become ticks with the fraction cut off. For 2.5 seconds after a use at tick
        // 1000, tries are refused up to tick 1249 and pass from 1250.
        int cTicks = pInterval ? int(pInterval->GetDouble(pThread, 0.0, strList) * 100.0) : 0;
        if (tickNow - m_nLastUseTick < cTicks)
            return false;
    }
    // Reached only when both tests have passed, so a refused try neither uses up the count nor
    // restarts the interval.
    ++m_cUses;
    m_nLastUseTick = tickNow;
    return true;
}

CForEachAction::~CForEachAction() = default;

bool CForEachAction::ShouldEnterNest(bool bFromAbove, CActionListThread* pThread)
{
    if (bFromAbove)
    {
        // An entry that a "Break" left open is replaced.
        RemoveEntry(pThread);
        if (!BeginEntry(pThread))
            return false;
    }
    // From above, BeginEntry has just made this entry; on a return pass it is the one left from
    // the pass before.
    SThreadEntry* pEntry = FindEntry(pThread);
    BASE_ASSERT_TEXT(pEntry, "!\"internal error\"");
    if (!pEntry)
        return false;
    // iNext still points at the entity just handled. With A, B and C, and B destroyed meanwhile,
    // the passes take index 0, then skip 1 and take 2, and at 3 the loop is over.
    if (!bFromAbove)
        ++pEntry->iNext;
    if (SetIterator(*pEntry))
        return true;
    // Not yet in the thread's open nests: left at once.
    if (bFromAbove)
        OnLeaveNest(pThread);
    return false;
}

bool CForEachAction::BeginEntry(CActionListThread* pThread)
{
    const SParameter* pRegionParam = GetDef().FindParam(u"Region");
    IRegion* pRegion = pRegionParam ? pRegionParam->GetRegion(pThread) : nullptr;
    // A missing or empty region leaves before the entry and the iterator local are made, so there
    // is nothing to undo.
    if (!pRegion || pRegion->CountEntities() == 0)
        return false;
    auto pEntry = std::make_unique<SThreadEntry>();
    pEntry->pThread = pThread;
    Base::TList<CMisEntity> aEntities;
    // The loop walks this copy, so entities that come into the region during the loop are not
    // visited.
    pRegion->CopyEntities(aEntities);
    for (int i = 0; i < aEntities.Count(); ++i)
        pEntry->aEntities.Add(SMissionVariable(aEntities[i], Base::CString(), nullptr));
    const SParameter* pIterator = GetDef().FindParam(u"Iterator");
    SMissionVariable varIterator;
    varIterator.strName = pIterator ? pIterator->strText : Base::CString();
    pThread->AddLocal(varIterator);
    // The new local is the last one: with two locals before, it has index 2. The entry keeps the
    // index, so locals below it must not be removed while the loop runs.
    pEntry->iLocal = pThread->CountLocals() - 1;
    m_aEntries.push_back(std::move(pEntry));
    return true;
}

// From the entry's position on, the first entity not destroyed becomes the iterator's value.
bool CForEachAction::SetIterator(SThreadEntry& entry)
{
    for (; entry.iNext < entry.aEntities.Count(); ++entry.iNext)
    {
        CMisEntity* pEntity = entry.aEntities[entry.iNext].pEntity;
        if (!pEntity || pEntity->IsDestroyed())
            continue;
        // The variable is replaced as a whole but keeps its name, so a value that the body gave
        // the iterator is gone on the next pass.
        SMissionVariable& varIterator = entry.pThread->GetLocal(entry.iLocal);
        varIterator = SMissionVariable(pEntity, varIterator.strName, nullptr);
        return true;
    }
    return false;
}

void CForEachAction::OnLeaveNest(CActionListThread* pThread)
{
    const bool bFound = FindEntry(pThread) != nullptr;
    BASE_ASSERT_TEXT(bFound, "!\"internal error\"");
    if (!bFound)
        return;
    // Removes whatever local is last, which is the iterator only if locals added after it have
    // been taken off before the loop is left.
    pThread->RemoveLastLocal();
    RemoveEntry(pThread);
}

CForEachAction::SThreadEntry* CForEachAction::FindEntry(const CActionListThread* pThread)
{
    for (auto& pEntry : m_aEntries)
        if (pEntry->pThread == pThread)
            return pEntry.get();
    return nullptr;
}

// Drops the entry alone and leaves the thread's locals untouched; a thread without an entry is no
// error.
void CForEachAction::RemoveEntry(const CActionListThread* pThread)
{
    for (size_t i = 0; i < m_aEntries.size(); ++i)
        if (m_aEntries[i]->pThread == pThread)
        {
            m_aEntries.erase(m_aEntries.begin() + std::ptrdiff_t(i));
            return;
        }
}

bool CNestAction::IsLoopStart() const
{
    return GetType() == AT_WHILE || GetType() == AT_REPEAT || GetType() == AT_FOR_EACH;
}

CNestActionLimit::CNestActionLimit(const SActionDef& def, int nDepth) : CNestAction(def, nDepth) {}

void CNestActionLimit::Init()
{
    const SParameter* pUseCount = GetDef().FindParam(u"Use Count");
    const SParameter* pUseInterval = GetDef().FindParam(u"Use Interval");
    // The switches are fixed once here, while "Count" and "Interval" are evaluated at each try. A
    // switch that is missing, unset or 0 leaves its limit off.
    m_bUseCount = pUseCount && pUseCount->bSet && pUseCount->nValue ? 1 : 0;
    m_bUseInterval = pUseInterval && pUseInterval->bSet && pUseInterval->nValue ? 1 : 0;
}

void CSetVariableAction::Init()
{
    const SParameter* pVariable = GetDef().FindParam(u"Variable");
    const SParameter* pScope = GetDef().FindParam(u"Scope");
    m_strVariable = pVariable ? pVariable->strText : Base::CString();
    Base::CString strScope = pScope ? pScope->strText : Base::CString();
    // Serves the messages: scope "Player.1" and variable "gold" give "Player.1.gold".
    m_strFullName = strScope + u"." + m_strVariable;
    // The scope is compared in lower case, so "Local" and "LOCAL" count as well.
    m_bLocal = LowerCaseText(strScope) == u"local" ? 1 : 0;
    m_bGlobal = LowerCaseText(strScope) == u"global" ? 1 : 0;
    // A longer scope after "local." or "global." names the object whose variable is set.
    if (!m_bLocal && !m_bGlobal)
        strScope = WithoutScopePrefix(strScope);
    m_strScope = strScope;
    // The table is indexed by the distance from the number setter, so its order must follow that
    // of the setter types: number, player, region, entity.
    static const int s_anKinds[] = {MV_NUMBER, MV_PLAYER, MV_REGION, MV_ENTITY};
    m_nKind = s_anKinds[GetType() - AT_SET_NUMBER_VAR];
}

int CSetVariableAction::Perform(CActionListThread* pThread)
{
    const SParameter* pValue = GetDef().FindParam(u"Value");
    SMissionVariable var;
    // A value that cannot be turned into a variable leaves the old one as it was.
    if (!pValue || !pValue->ToVariable(var, pThread))
        return 0;
    // A null value of another kind is converted to the setter's kind, which lets a script clear a
    // player, region or entity variable. A real value of the wrong kind, such as a number for a
    // player variable, is reported and not stored.
    if (var.nKind != m_nKind)
    {
        if (!var.IsNull())
        {
            ShowMissionMessage(MM_RUNNING, u"Failed to set %s to %s. %s is not an %s.", m_strFullName.c_str(),
                               pValue->strText.c_str(), pValue->strText.c_str(), SMissionVariable::GetKindName(m_nKind));
            return 0;
        }
        var.SetKind(m_nKind);
    }
    // If the value came from another variable, var may still carry that one's name and owner, so
    // both are replaced before it is stored.
    var.strName = m_strVariable;
    var.pOwner = nullptr;
    if (m_bLocal)
        SetLocalVariable(var, pThread);
    else if (m_bGlobal)
        SetGlobal(var);
    else if (CMisObject* pObject = FindScopeObject(pThread))
    {
        var.pOwner = pObject;
        pObject->SetVariable(var);
    }
    return 0;
}

// The mission object that a dotted scope names ("this", "player.1", "objective.win", an entity
// variable).
CMisObject* CSetVariableAction::FindScopeObject(CActionListThread* pThread) const
{
    SMissionVariable varScope;
    // A scope that does not resolve returns null without a message from this method. The message
    // below is for one that resolves to something without variables, such as a number or an empty
    // entity variable.
    if (!g_pExpressionProcessor || !g_pExpressionProcessor->Resolve(varScope, m_strScope, pThread, true))
        return nullptr;
    CMisObject* pObject = nullptr;
    if (varScope.nKind == MV_ENTITY)
        pObject = varScope.pEntity;
    else if (varScope.nKind == MV_PLAYER)
        pObject = GetPlayerVariables(varScope.pPlayer);
    else if (varScope.nKind == MV_OBJECTIVE)
        pObject = varScope.pObjective;
    else if (varScope.nKind == MV_REGION && varScope.pRegion)
        pObject = varScope.pRegion->AsRegion();
    if (!pObject)
        ShowMissionMessage(MM_RUNNING, u"Failed to set %s: %s names no object with variables.", m_strFullName.c_str(),
                           m_strScope.c_str());
    return pObject;
}

// At the top level the local is set or made; inside a nest it must exist in the thread or its parents.
void CSetVariableAction::SetLocalVariable(SMissionVariable& var, CActionListThread* pThread) const
{
    if (GetDepth() <= 1)
    {
        pThread->SetLocal(var);
        return;
    }
    // The search goes by name and kind, so a local of the same name but another kind does not
    // count as found.
    if (SMissionVariable* pLocal = pThread->FindLocal(m_strVariable, m_nKind))
    {
        *pLocal = var;
        return;
    }
    // The parameter is there without a test because Perform has already returned when "Value" was
    // missing.
    const Base::CString& strValue = GetDef().FindParam(u"Value")->strText;
    ShowMissionMessage(MM_RUNNING,
                       u"Failed to set %s to %s. %s must be defined in beginning of the action list because it is a "
                       u"local variable.",
                       m_strFullName.c_str(), strValue.c_str(), strValue.c_str());
}

// A nest depth from the file, held to 1 .. c_nMaxActionDepth: the top level is 1, and a depth
// beyond the bound could overflow the list's depth arithmetic.
static int ReadActionDepth(Bedrox::IXmlRead& reader)
{
    constexpr int c_nMaxActionDepth = 100000;
    // A missing attribute reads as 1; -3 becomes 1 and 250000 becomes 100000.
    int nDepth = reader.ReadInt("depth", 1);
    return nDepth < 1 ? 1 : (nDepth > c_nMaxActionDepth ? c_nMaxActionDepth : nDepth);
}

CAction* CreateAction(Bedrox::IXmlRead& reader)
{
    s_strCurrentActionName = reader.ReadString("name");
    CAction* pAction = nullptr;
    // Null without a message, unlike an unknown name, which gives null and is reported. The caller
    // must accept null for both.
    if (s_strCurrentActionName == u"Comment")
        ;
    else if (const SActionDef* pDef = FindActionDef(s_strCurrentActionName))
    {
        // A file broken off inside the action's parameters throws: the half-read action goes.
        std::unique_ptr<CAction> pRead(NewActionOfType(*pDef, ReadActionDepth(reader)));
        pRead->ReadParameters(reader);
        pAction = pRead.release();
        // Has to follow ReadParameters, since the Init methods take flags, names and scope from
        // the values just read.
        FinishAction(pAction);
    }
    else
        ShowMissionMessage(MM_READING, u"unknown action type (%s) in mission file", s_strCurrentActionName.c_str());
    s_strCurrentActionName = Base::CString();
    return pAction;
}

// Made by code rather than read from an element, so the target index comes from the caller, who
// also owns the new action.
CAction* CreateGotoAction(int iTarget, int nDepth)
{
    CAction* pAction = new CAction(GetGotoDef(), nDepth);
    pAction->SetLink(iTarget);
    return pAction;
}

// pWaitForActions may be null, which makes an end that does not wait. The link does not own the
// nest action, so that action must live as long as this one can be performed.
CAction* CreateEndOfNestAction(CWaitForActionsAction* pWaitForActions, int nDepth)
{
    CAction* pAction = new CAction(GetEndOfNestDef(), nDepth);
    pAction->SetLink(reinterpret_cast<intptr_t>(pWaitForActions));
    return pAction;
}

const Base::CString& CurrentActionName() { return s_strCurrentActionName; }

} // namespace Game
