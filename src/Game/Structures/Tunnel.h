// Tunnels. A player's tunnel stub (type 94), a powered building, is ordered to Place Tunnel (41)
// at an exit tile; it then digs one step per type-95 build time while it has power, each step
// paid from its asset network, ceil(distance) steps in all. The last step replaces the stub by a
// pair of neutral tunnel gates (type 95), one on its tile and one on the exit, which open after
// the tunnel delay; units then pass through them (CEnterTunnelTask). Destroying one gate destroys
// the other and every unit inside.
//
//   pStub->SubmitOrderWithPos(COrderType(41), tiExit, true);
//
// Saved form of the stub: its exit tile (tile-index stream form) and the dig steps left, then the
// building's record, so that paid steps survive a save. Gates save as plain structures.
#pragma once

#include "Game/Structures/Building.h"
#include "Game/Structures/TunnelGate.h"
#include "GameBase/TimeLine.h"

namespace Game
{

class CTunnelStubImpl final : public CBuilding, public ITriggerable
{
public:
    static constexpr int c_nOrderPlaceTunnel = 41;

    static CBuilding* Create(const SCreateParams& params);
    // Ceil of the Euclidean distance in tiles.
    static int CountDigSteps(STileIndex tiFrom, STileIndex tiTo);

    STileIndex GetExit() const { return m_tiExit; }
    int GetDigStepsLeft() const { return m_cDigStepsLeft; }
    bool IsStalled() const { return m_bStalled != 0; }

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(const IOrder* pOrder) const override;
    bool CanSubmitOrder(COrderType type) const override;
    // Only Place Tunnel at a tile available for a tunnel gate of the owner.
    bool IsPlaceTunnelValid(STileIndex ti) const;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;

    // ---- building ----
    void OnPowerOn() override;
    void OnPowerOff() override;
    Base::CString GetPowerConsumerName() const override { return GetDescription(); }
    Base::CString GetDescription() const override;
    // The text of its GetDescription, not the structure's.
    void AppendDescription(Base::CTextBuffer& text) const override { CGameObj::AppendDescription(text); }
    bool IsDestroyed() const override { return CBuilding::IsDestroyed(); }
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;
    void Destroy() override;

    // ---- the dig step ----
    void OnTriggered() override;
    void OnTimeLineDestroyed() override { Destroy(); }

private:
    CTunnelStubImpl() = default;
    ~CTunnelStubImpl() override = default;
    void PlaceTunnel(STileIndex ti);

    STileIndex m_tiExit;
    int m_cDigStepsLeft = -1;
    uint8_t m_bStalled = 0;
};

class CTunnelGateImpl final : public CStructure, public IGameTunnelGate, public ITriggerable
{
public:
    // A gate of the neutral player on the tile; with a partner this is the exit, which opens the
    // pair after the tunnel delay.
    static CTunnelGateImpl* Create(STileIndex ti, CTunnelGateImpl* pPartner);

    // ---- IGameTunnelGate ----
    void OnPassenger(IGameMapObj* pUnit, bool bEntering) override;
    IGameTunnelGate* GetLinkedTunnelGate() const override { return m_pPartner; }
    bool IsLinked() const override { return m_bOpen; }
    int GetOpeningTick() const override { return IsInTimeLine() ? GetDestinedTick() : -1; }
    float GetOpeningProgress() const override;
    // The units inside that came in through this gate, in the order they entered.
    const Base::TList<IGameMapObj>& GetPassengers() const { return m_aPassengers; }

    const IGameTunnelGate* CastToGameTunnelGate() const override { return this; }
    IGameTunnelGate* CastToGameTunnelGate() override { return this; }
    // "Tunnel Gat at (x, y) (cUnits=n)".
    Base::CString GetDescription() const override;
    // The text of its GetDescription, not the structure's.
    void AppendDescription(Base::CTextBuffer& text) const override { CGameObj::AppendDescription(text); }
    bool IsDestroyed() const override { return CStructure::IsDestroyed(); }
    void Destroy() override;

    // The opening.
    void OnTriggered() override;

private:
    CTunnelGateImpl() = default;
    ~CTunnelGateImpl() override = default;

    bool m_bOpen = false;
    CTunnelGateImpl* m_pPartner = nullptr;
    Base::TList<IGameMapObj> m_aPassengers;
};

} // namespace Game
