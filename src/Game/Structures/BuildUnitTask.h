// CBuildUnitTask: the production task a factory appends for each design it queues (task kind 3).
// As a timed purchase it pays the design's cost at the factory's type out of the factory's asset
// network (waiting and listening while the network is short); when it begins it takes the
// build time (the practised one once the factory's practice reaches 1.0), asks the factory's
// CanBuild again (aborting and refunding with a message to the interactive player when that
// fails) and a production slot of the team (waiting on the team's list at its population
// limit). When its time is done it makes the design's units per order, raises the factory's
// practice and sends each unit to the rally point.
//
//   pFactory->GetWorker().ExecuteLater(new CBuildUnitTask(pFactory, pDesign));
//
// Saved form (after the kind byte): int32 design id, the paid bit, uint16 ticks run.
#pragma once

#include "Game/Economy/ResearchBuilding.h"

namespace Game
{

class CFactory;
class CUnit;

class CBuildUnitTask final : public CTimedPurchaseTask
{
public:
    // Holds a reference to the design.
    CBuildUnitTask(CFactory* pFactory, CDesign* pDesign);
    // The loader of task kind 3: a design id that names no design, or a worker that is no
    // factory's, throws "save file invalid FDF7IU".
    static ITask* LoadTask(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

    CFactory* GetFactory() const { return m_pFactory; }

    // ---- timed purchase ----
    CDesign* GetDesign() const override { return m_pDesign; }
    // {grunk, gas, people} of the design at the factory's type.
    SResources GetCost() const override;
    bool OnStartRun(bool bFirst, int& nResult) override;
    int GetTotalTicks() const override { return m_ticksTotal; }
    // Runs while the factory is in an asset network.
    bool CanRunNow() const override;

    // ---- ITask ----
    void OnDone() override;
    bool OnRelease() override;
    // "Build %s at %s" with the design's name and the factory's description.
    Base::CString GetDescription() const override;
    // "Build %s at %s" with the design's name and the factory's description, cut at 100.
    void AppendDescription(Base::CTextBuffer& text) const override;
    void SaveTask(Base::CDualOutBuffer& out) override;

private:
    CBuildUnitTask(CFactory* pFactory, CDesign* pDesign, Base::CDualInBuffer& in);
    ~CBuildUnitTask() override;

    void SendToRallyPoint(CUnit* pUnit) const;
    STileIndex FindRallyTarget(const CUnit* pUnit) const;

    int m_ticksTotal = 1;
    CFactory* m_pFactory;
    CDesign* m_pDesign;
};

} // namespace Game
