/*
 * Occupies a unit's worker for a set number of ticks and keeps the unit alive meanwhile. The
 * constructor takes a reference, and either ReleaseUnit or the destructor gives it back; both
 * clear the pointer first, so it is returned exactly once.
 */
#include "Game/Units/FreezeTask.h"

#include "Game/Units/Unit.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_cchMaxDescription = 30;

} // namespace

CFreezeTask::CFreezeTask(int nKind, int ticks, CUnit* pUnit) : ITask(nKind), m_ticks(ticks), m_pUnit(pUnit)
{
    BASE_ASSERT_TEXT(nKind == TK_FREEZE || nKind == TK_HALT, "type == FREEZE || type == HALT");
    BASE_ASSERT_TEXT(m_pUnit, "m_pUnit");
    if (m_pUnit)
        m_pUnit->AddRef();
}

CFreezeTask::~CFreezeTask()
{
    if (CUnit* pUnit = m_pUnit)
    {
        m_pUnit = nullptr;
        pUnit->Release();
    }
}

Base::CString CFreezeTask::GetDescription() const
{
    return Base::CString(c_cchMaxDescription, u"%s for %d", GetKindName(GetKind()), m_ticks);
}

int CFreezeTask::OnBegin()
{
    // A unit already destroyed is not waited for; the task ends at once.
    if (!m_pUnit || m_pUnit->IsDestroyed())
        return c_nStepDone;
    return m_ticks;
}

bool CFreezeTask::OnInterrupt(int nKind, bool bForce)
{
    // Rescheduling keeps the unit and its flags, whereas a forced interrupt gives them up.
    if (nKind == IK_RESCHEDULE)
        return true;
    if (!bForce)
        return false;
    ReleaseUnit();
    return true;
}

bool CFreezeTask::OnRelease()
{
    ReleaseUnit();
    return true;
}

void CFreezeTask::ReleaseUnit()
{
    // A halt keeps its unit until it is deleted.
    if (GetKind() != TK_FREEZE || !m_pUnit)
        return;
    CUnit* pUnit = m_pUnit;
    m_pUnit = nullptr;
    // Flags are cleared while the reference is still held, since Release may drop the last one.
    if (!pUnit->IsDestroyed())
        pUnit->ClearFreezeFlags();
    pUnit->Release();
}

void CFreezeTask::SaveTask(Base::CDualOutBuffer& out)
{
    const int idUnit = m_pUnit ? m_pUnit->GetId() : -1;
    // A freeze that has already released its unit has no number to write, so saving must come
    // before that.
    BASE_ASSERT(idUnit != 0 && idUnit != -1);
    out.PutInt(GetKind());
    out.PutInt(m_ticks);
    out.PutInt(idUnit);
}

ITask* CFreezeTask::Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    const int nKind = in.GetInt();
    const int ticks = in.GetInt();
    in.GetInt(); // the unit's number when saved; a stage load makes it anew under another one
    // The held unit is the worker's own.
    auto* pUnitWorker = dynamic_cast<CUnitWorker*>(pWorker);
    // The constructor takes a fresh reference on this unit.
    CUnit* pUnit = pUnitWorker ? pUnitWorker->GetUnit() : nullptr;
    if (in.HasError() || !pUnit || (nKind != TK_FREEZE && nKind != TK_HALT))
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file FRZ23"));
    return new CFreezeTask(nKind, ticks, pUnit);
}

} // namespace Game
