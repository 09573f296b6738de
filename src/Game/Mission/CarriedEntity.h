// CCarriedEntity: a mission entity that lies on the map until a unit stands on or next to it,
// is then carried by that unit (held in the unit's carrier variable, "relic" or "bomb") and is
// dropped when the unit lets go of it or dies. The entity holds its carrier in "holder"; its
// own number "canpickup" (1 at first) lets units take it.
//
//   pEntity->Init(params);              // once the derived object is built
//   pEntity->SetTile(pTile);            // put down: the first scan comes 25 ticks later
//
// While it lies on a tile a scan runs every 5 ticks over the 3x3 tiles around it; carried or off
// the map, the scan waits.
#pragma once

#include "Game/Mission/MisEntity.h"
#include "GameBase/TimeLine.h"

namespace Game
{

class CCarriedEntity : public CMisEntity
{
public:
    static constexpr int c_ticksFirstScan = 25;
    static constexpr int c_ticksScanPeriod = 5;

    CCarriedEntity();
    ~CCarriedEntity() override;

    void Init(const SCreateParams& params);

    virtual Base::CString GetCarrierVariableName() const = 0;
    virtual Base::CString GetHolderVariableName() const { return Base::CString(u"holder"); }
    virtual bool CanBePickedUpBy(CMisEntity* pUnit);

    // Sets "holder" (without the entity's own reaction) and the carrier.
    void SetCarrier(CMisEntity* pUnit);
    CMisEntity* GetCarrier() const { return m_pCarrier; }
    CGameTile* GetLastTile() const { return m_pLastTile; }
    // Its own tile when on the map, else its carrier's; false when neither.
    bool GetCarriedTilePos(STilePos& tpos) const;
    SPos GetCarriedPos() const;
    // The carrier drops it, the scan stops, then the destroy trigger and the map object's removal.
    void DestroyCarried();
    Base::CString GetDescription() const override;

    void SetTile(CGameTile* pTile) override;
    void OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld) override;
    bool IsScanScheduled() const { return m_scan.IsInTimeLine(); }

    // A unit's reaction to a change of its carrier variable (old and new value).
    static void OnCarrierVariableChanged(CMisEntity* pUnit, const SMissionVariable& varNew,
                                         const SMissionVariable* pvarOld);

private:
    class CScan final : public ITriggerable
    {
    public:
        explicit CScan(CCarriedEntity* pOwner) : m_pOwner(pOwner) {}
        void OnTriggered() override;
        void OnTimeLineDestroyed() override {}
        Base::CString GetDescription() const override { return Base::CString(u"CCarriedEntity scan"); }

    private:
        CCarriedEntity* m_pOwner;
    };

    // -1 waits, else the ticks to the next scan.
    int Scan();
    void PutBackNear(CMisEntity* pUnit);

    CMisEntity* m_pCarrier = nullptr;
    CGameTile* m_pLastTile = nullptr;
    CScan m_scan{this};
};

} // namespace Game
