// CRelic: a mission object without rules of its own. It lies on the map until a unit stands on or
// next to it, is carried in the unit's "relic" variable and dropped when the unit lets go or dies;
// the relic holds its carrier in "holder". Scripts place relics and react to who holds them.
//
//   CRelic* p = CRelic::Create(pRegion->GetRandomTile());   // neutral, taken 25 ticks later at the earliest
#pragma once

#include "Game/Mission/CarriedEntity.h"

namespace Game
{

struct SStageLoadParams;

class CRelic : public CCarriedEntity
{
public:
    // A new neutral relic on the tile.
    static CRelic* Create(STileIndex ti);
    // The same from a record of the map-object loader (restored or carried over between stages).
    static CRelic* CreateFromRecord(const SCreateParams& params);
    static CMapObj* CreateFromStage(const SStageLoadParams& params);

    static const Base::CString& CarrierVariableName();
    Base::CString GetCarrierVariableName() const override { return CarrierVariableName(); }

    // Flagged for deletion, then dropped by its carrier and taken off the map.
    void Destroy() override;

protected:
    CRelic() = default;
    ~CRelic() override = default;
};

} // namespace Game
