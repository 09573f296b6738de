// IGameRemoteViewing and CRemoteViewing: the Remote Viewing building (type 80), a research
// building that watches one far region for its team. The Remote View order (51) with a tile runs a
// set-region task on its worker, which waits "MoveRemoveView" ticks, then hides the old region
// and reveals the filled circle of radius 12 around the new tile to the owner's team. The view
// lasts while the building stands and has power; power going hides it at once, power coming back
// shows it again without a new delay.
//
//   pViewing->SetRemoteView(ti);           // established "MoveRemoveView" ticks later
//
// Saved form: the watched tile (the tile-index stream form, -1 as it is), then the research
// building's record. A queued set-region task is not restored: it loads as a delay.
#pragma once

#include "Game/Economy/ResearchBuilding.h"
#include "Game/Structures/Structure.h"
#include "Game/Movement/OrderParams.h"

namespace Game
{

class IGameRemoteViewing : public virtual IGameResearchBuilding
{
public:
    virtual void SetRemoteView(STileIndex ti) = 0;
    virtual void GetRemoteView(STileIndex& ti) const = 0;
    // The tile of the set-region task the worker is busy with, else -1.
    virtual void GetPendingRemoteView(STileIndex& ti) const = 0;
    // "RemoteViewing at %s".
    virtual Base::CString GetDescription() const = 0;

protected:
    ~IGameRemoteViewing() = default;
};

class CRemoteViewing : public CResearchBuilding, public IGameRemoteViewing
{
public:
    static constexpr int c_nOrderRemoteView = 51;
    static constexpr int c_nViewRadius = 12;

    static CRemoteViewing* Create(const SCreateParams& params);
    // The loader of the set-region task kind: it answers none (game creation).
    static void InitRemoteViewingModule();

    // ---- IGameRemoteViewing ----
    void SetRemoteView(STileIndex ti) override;
    void GetRemoteView(STileIndex& ti) const override { ti = m_tiRemoteView; }
    void GetPendingRemoteView(STileIndex& ti) const override;
    Base::CString GetDescription() const override;
    // The text of its GetDescription, not the structure's.
    void AppendDescription(Base::CTextBuffer& text) const override { CGameObj::AppendDescription(text); }

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;

    // ---- texts ----
    // "Establishing Remote View" while the set-region task waits.
    bool GetMouseOverStatus(SProgressStatus& status) const;

    // ---- building ----
    void OnPowerOn() override;
    void OnPowerOff() override;

    // ---- map object ----
    void Destroy() override;
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

    const CRemoteViewing* CastToRemoteViewing() const override { return this; }
    CRemoteViewing* CastToRemoteViewing() override { return this; }
    const IGameRemoteViewing* CastToGameRemoteViewing() const override { return this; }
    IGameRemoteViewing* CastToGameRemoteViewing() override { return this; }

    // The set-region task's end: the old region hidden, the new one watched.
    void OnRegionSet(STileIndex ti);
    bool IsRegionRevealed() const { return m_bRevealed; }

protected:
    CRemoteViewing() = default;
    ~CRemoteViewing() override = default;

private:
    // Adds (or takes back) the team's sight of every on-map tile of the circle; each only once.
    void UpdateRemoteView(bool bReveal);
    const ITask* PendingSetRegionTask() const;

    STileIndex m_tiRemoteView;
    // The view counts hold the region now; a reveal or hide that would repeat does nothing.
    bool m_bRevealed = false;
};

} // namespace Game
