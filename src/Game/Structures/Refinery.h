// CRefineryImpl: the Refinery (type 30) and the GasPump (31), which make "RefineAmount" gas every
// "RefineryRate" ticks, and the Captured Hut (33), which makes one person every
// "CapturedHutRate" ticks, into the owner's asset network. Each is a warehouse (it adds storage
// to its network) and a factory, but no dock. Production runs on the map-object event 7: a step
// adds only while the building is in a network, only what the store has room for, and the next
// step is always scheduled, so a full store or a lost network pauses the output, never the
// schedule.
//
//   CBuilding* p = pPlayer->CreateBuilding(SCreateParams(MO_REFINERY, ti, pPlayer));
//
// The mission's region triggers 12 (gas refined) and 11 (people) fire when something was added.
// Saved form: the factory's; the tick of the last step is not saved.
#pragma once

#include "Game/Structures/Factory.h"
#include "Game/Structures/Warehouse.h"
#include "Game/Units/Unit.h"

namespace Game
{

class CRefineryImpl final : public TWarehouse<CFactory>
{
public:
    static constexpr int c_nProductionEvent = 7;

    static CBuilding* Create(const SCreateParams& params);

    RES_TYPE GetProducedResource() const;
    // Ticks between two steps.
    int GetPeriod() const;
    int GetLastProductionTick() const { return m_tickLastProduction; }
    // The information line after the research building's: "Gas:" or "People:" with the
    // network's amount and the part of the period gone; nothing outside a network.
    void GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const override;

    // The production step; other codes are the research building's.
    void OnGameEvent(int nCode) override;
    bool IsWorkQueued() const override { return IsInAssetNetwork(); }
    // A captured hut stands where the hut stood, a third of a tile right and up.
    SPos CalcPos() const override;

protected:
    // The research building hears of the move too.
    void StoreAssetNetwork(CAssetNetwork* pNetwork) override { CResearchBuilding::SetAssetNetwork(pNetwork); }

private:
    CRefineryImpl() = default;
    ~CRefineryImpl() override = default;

    void ScheduleNextStep();
    void RunProductionStep();

    int m_tickLastProduction = 0;
};

} // namespace Game
