/*
 * Keeps one far circle of tiles in sight for the owner's team. An order puts a set-region task on
 * the worker; when its wait is over, OnDone calls OnRegionSet, which hides the old circle, stores
 * the new tile and reveals it if the building has power in its network. Power changes and
 * destruction go through the same UpdateRemoteView. Its flag m_bRevealed keeps additions and
 * removals of tile vision in pairs, so a shown circle has to be hidden before its centre changes.
 */
#include "Game/Structures/RemoteViewing.h"

#include "Game/World/GameTile.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "GameBase/Worker.h"
#include "base/Stream.h"
#include "outside/Base/Plotter.h"

namespace Game
{

namespace
{

// The filled circle around (0, 0), in plotting order, made once.
const Base::TStack<Base::TVector2D<int>>& ViewShape()
{
    // One list serves every building. Reveal and hide both walk it, so changing it after the first
    // fill would leave vision counts unbalanced.
    static Base::TStack<Base::TVector2D<int>> s_aShape;
    if (s_aShape.IsEmpty())
        Base::IPlotter::MakeBreshFilledCircle(Base::TVector2D<int>(0, 0), CRemoteViewing::c_nViewRadius, s_aShape);
    return s_aShape;
}

class CSetRegionTask final : public ITask
{
public:
    CSetRegionTask(CRemoteViewing* pBuilding, STileIndex ti)
        : ITask(TK_SET_REMOTE_VIEW), m_pBuilding(pBuilding), m_ti(ti)
    {
    }
    // A zero or negative balance value gives no wait.
    int OnBegin() override { return g_balance.nRemoteViewMoveRemove > 0 ? g_balance.nRemoteViewMoveRemove : 0; }
    int OnExecute() override { return c_nStepDone; }
    void OnDone() override { m_pBuilding->OnRegionSet(m_ti); }
    void SaveTask(Base::CDualOutBuffer& out) override { out.PutInt(m_ti.i); }
    STileIndex GetTile() const { return m_ti; }

private:
    CRemoteViewing* m_pBuilding;
    STileIndex m_ti;
};

// A saved set-region task is read past and not restored: the worker puts a delay in its place.
ITask* LoadSetRegionTask(CWorker*, Base::CDualInBuffer& in, SDivert&)
{
    (void)in.GetInt();
    // SaveTask wrote one integer, so exactly one is read to keep the rest of the stream aligned.
    return nullptr;
}

class CRemoteViewingImpl final : public CRemoteViewing
{
public:
    CRemoteViewingImpl() = default;

private:
    ~CRemoteViewingImpl() override = default;
};

} // namespace

void CRemoteViewing::InitRemoteViewingModule()
{
    CWorker::RegisterTaskLoader(TK_SET_REMOTE_VIEW, &LoadSetRegionTask);
}

CRemoteViewing* CRemoteViewing::Create(const SCreateParams& params)
{
    CRemoteViewing* p = new CRemoteViewingImpl();
    ViewShape();
    p->InitResearchBuilding(params);
    p->InitBuilding(params);
    if (p->m_tiRemoteView.IsOnMap() && p->IsInAssetNetwork())
        p->UpdateRemoteView(true);
    return p;
}

// ---- the view ----

void CRemoteViewing::UpdateRemoteView(bool bReveal)
{
    // Returning before the flag is touched means a call without a tile or team leaves the state as
    // it was, and a later call can still take effect.
    if (m_bRevealed == bReveal || !m_tiRemoteView.IsOnMap() || !GetGameTeam())
        return;
    m_bRevealed = bReveal;
    const STilePos centre(m_tiRemoteView);
    const Base::TStack<Base::TVector2D<int>>& aShape = ViewShape();
    for (int i = 0; i < aShape.Count(); ++i)
    {
        const STilePos tpos(centre.x + aShape[i].x, centre.y + aShape[i].y);
        // Near the map edge part of the circle falls outside: with the centre at x = 5, offset -12
        // gives -7. Hiding skips the same tiles, so the counts still match.
        if (!tpos.IsOnMap())
            continue;
        if (bReveal)
            AddTileVision(GetGameTeam(), STileIndex(tpos));
        else
            RemoveTileVision(GetGameTeam(), STileIndex(tpos));
    }
}

void CRemoteViewing::OnRegionSet(STileIndex ti)
{
    // The hide reads m_tiRemoteView, so it must come before the new tile is stored; otherwise the
    // old circle would stay visible and the wrong tiles would lose sight.
    UpdateRemoteView(false);
    // An off-map tile clears the view. Without power the tile is still stored, and OnPowerOn
    // reveals it later.
    m_tiRemoteView = ti.IsOnMap() ? ti : STileIndex();
    if (m_tiRemoteView.IsOnMap() && IsPoweredInNetwork())
        UpdateRemoteView(true);
}

void CRemoteViewing::SetRemoteView(STileIndex ti)
{
    GetWorker().Execute(new CSetRegionTask(this, ti), true);
}

const ITask* CRemoteViewing::PendingSetRegionTask() const
{
    const ITask* pTask = GetWorker().GetCurrentTask();
    // Looks at the worker's current task alone; set-region tasks waiting in the queue are not
    // reported.
    return pTask && pTask->GetKind() == TK_SET_REMOTE_VIEW ? pTask : nullptr;
}

void CRemoteViewing::GetPendingRemoteView(STileIndex& ti) const
{
    const ITask* pTask = PendingSetRegionTask();
    // The cast relies on PendingSetRegionTask having checked the task kind.
    ti = pTask ? static_cast<const CSetRegionTask*>(pTask)->GetTile() : STileIndex();
}

Base::CString CRemoteViewing::GetDescription() const
{
    return Base::CString(100, u"RemoteViewing at %s", DescribeTile(this).c_str());
}

// ---- orders ----

void CRemoteViewing::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    aTypes.Add(COrderType(c_nOrderRemoteView));
    CResearchBuilding::GetOrdersSupported(aTypes);
}

void CRemoteViewing::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    if (int(type) != c_nOrderRemoteView)
    {
        CResearchBuilding::SubmitOrder(type, params, bQueue);
        return;
    }
    if (bQueue)
        GetWorker().ExecuteLater(new CSetRegionTask(this, params.ti));
    else
        SetRemoteView(params.ti);
}

// ---- texts ----

bool CRemoteViewing::GetMouseOverStatus(SProgressStatus& status) const
{
    int tickTrigger = 0;
    if (!PendingSetRegionTask() || !GetWorker().GetTriggerTime(&tickTrigger))
        return false;
    // The fallback of 1 avoids a division by zero below.
    const int ticksTotal = g_balance.nRemoteViewMoveRemove > 0 ? g_balance.nRemoteViewMoveRemove : 1;
    status.strText = u"Establishing Remote View";
    // With 200 ticks in total and the trigger 50 ticks away, this gives 1 - 50 / 200 = 0.75.
    status.fProgress = 1.0f - float(tickTrigger - ITimeLine::Now()) / float(ticksTotal);
    return true;
}

// ---- power ----

void CRemoteViewing::OnPowerOn()
{
    UpdateRemoteView(true);
    CResearchBuilding::OnPowerOn();
    // Takes up the wait that OnPowerOff suspended.
    if (PendingSetRegionTask())
        GetWorker().RestartCurrentTask(true);
}

void CRemoteViewing::OnPowerOff()
{
    UpdateRemoteView(false);
    CResearchBuilding::OnPowerOff();
    if (PendingSetRegionTask())
        GetWorker().SuspendCurrentTask(true);
}

// ---- map object ----

void CRemoteViewing::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    // Runs ahead of the teardown because UpdateRemoteView needs the team and the tile to take the
    // vision back.
    UpdateRemoteView(false);
    OnDestroy();
    CMapObj::OnDestroy();
}

void CRemoteViewing::Save(Base::COutStream& out)
{
    m_tiRemoteView.Save(out);
    CResearchBuilding::Save(out);
}

void CRemoteViewing::Load(Base::CInStream& in)
{
    m_tiRemoteView = STileIndex(in);
    // -1 is the valid form for no region. Another off-map value fails the stream and is reset, so
    // no later code works with it.
    if (m_tiRemoteView.i != -1 && !m_tiRemoteView.IsOnMap())
    {
        in.SetError();
        m_tiRemoteView = STileIndex();
    }
    CResearchBuilding::Load(in);
}

} // namespace Game
