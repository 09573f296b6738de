// CRepairStation: the Repair Station (type 40), a research building that repairs the units of its
// team standing near it: one heal worker, one patient at a time, a poll every 50 ticks and a
// repair step every 50 ticks. Moving units wait until they stop; power loss aborts a repair.
//
//   CBuilding* p = CRepairStation::Create(SCreateParams(MO_REPAIR_STATION, ti, pPlayer));
//
// Saved form: the research building's.
#pragma once

#include "Game/Combat/Healer.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Structures/ServiceBuilding.h"

namespace Game
{

class CRepairStation final : public CResearchBuilding, public CHealer
{
public:
    static constexpr float c_fCostScore = 10.0f;

    static CBuilding* Create(const SCreateParams& params);

    CMapObjLink* GetServiceLink() const { return m_link.Get(); }

    // ---- healer ----
    // -1 for a patient that is moving.
    float GetPatientPriority(const CAttackee* pPatient) const override;
    bool IsPatientValid(const CAttackee* pPatient) const override;
    float GetHealRange() const override { return float(CHealer::GetRange()) + 1.0f; }
    int GetRescanDelay() const override { return GetHealRate(); }
    // Free, in an asset network and not researching.
    bool IsIdle() const override;
    void OnServiceStarted(CAttackee* pSubject) override;
    void OnTaskEnded(ITask* pTask) override;
    float GetHealAmount() const override;
    CMapObj* AsMapObj() const override { return m_pOwner; }

    // ---- research building ----
    // A research that ended lets the service poll again.
    void OnWorkerIdle(ITask* pLastTask, bool bAborted) override;

    // ---- building ----
    void OnPowerOn() override;
    void OnPowerOff() override;
    void SetTile(CGameTile* pTile) override;
    float GetCostScore() const override { return c_fCostScore; }

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(const IOrder* pOrder) const override;
    // "Service" on a unit forces a repair of it; every order then goes to research.
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;

    // ---- map object ----
    // "Repairing Unit" while a repair runs.
    Base::CString GetStatusText() const override;
    SPos CalcPos() const override;
    bool IsMoving() const override { return false; }
    void GetServicedObjects(int nKind, Base::TList<IGameMapObjBase>& aObjs) const override;
    void GetServicedPositions(Base::TStack<SPos>& aPositions) const override;
    void Destroy() override;

    const IGameHealer* CastToGameHealer() const override { return this; }
    IGameHealer* CastToGameHealer() override { return this; }
    const CHealer* CastToHealer() const override { return this; }
    CHealer* CastToHealer() override { return this; }

private:
    CRepairStation() : CHealer(this) {}
    ~CRepairStation() override = default;

    bool IsRepairing() const;

    CServiceLink m_link;
};

} // namespace Game
