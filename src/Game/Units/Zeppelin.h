// The Zeppelin: the flying unit that carries other units. It owns a transporter (Transporter.h)
// of "CargoSize" / 100 space, hands it Load Transport (17) and Unload Transport (18), shows its
// load in the mouse-over rows, and takes its cargo down with it.
//
//   pZeppelin->SubmitOrderWithMapObj(COrderType(17), pUnit, false);   // fetches and loads it
//   pZeppelin->SubmitOrderWithPos(COrderType(18), tiDrop, false);      // flies there, unloads
//
// The Zeppelin saves as a plain unit; its cargo is not saved.
#pragma once

#include "Game/Units/Unit.h"

namespace Game
{

class CZeppelinImpl final : public CUnit
{
public:
    // The creator of the Zeppelin design (a creation record as context).
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    bool IsTransporter() const override { return true; }
    CTransporterImpl* GetOwnTransporter() const override { return m_pOwnTransporter; }

    // ---- unit ----
    void AddSupportedOrders(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(SOrderParams& params) const override;
    bool BeginOrderAtTile(COrderType type, STileIndex ti) override;
    bool BeginOrderOnMapObj(COrderType type, IGameMapObjBase* pTarget) override;
    void OnOrderStarting(IOrder* pOrder) override;
    bool IsAirborne() const override { return true; }
    // 3.0 above the tile in the air, 0.33 when held down.
    float CalcAltitude() const override;
    void GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const override;
    // The cargo dies with the Zeppelin.
    void OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker) override;
    void Destroy() override;

private:
    CZeppelinImpl() = default;
    ~CZeppelinImpl() override;

    CTransporterImpl* m_pOwnTransporter = nullptr;
};

} // namespace Game
