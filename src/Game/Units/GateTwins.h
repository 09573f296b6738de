// The Gate Twins: the unit that makes a pair of warp gates. Ordered to Make Warp Gate (22) at a
// tile, the Gate Twins walk to a warp-gate site near it, drop the first gate there and become a
// Gate Twin; the Gate Twin, ordered again, stands on a second site for "TimeToMakeGate" ticks,
// makes the second gate, links the pair and removes itself. One class serves both designs.
//
//   pTwins->SubmitOrderWithPos(COrderType(22), tiFirst, true);    // the first gate
//   pTwin->SubmitOrderWithPos(COrderType(22), tiSecond, true);    // the second, then linked
//
// Save record: the first gate's tile in the tile-index stream form, then the unit's record.
#pragma once

#include "Game/Units/Unit.h"

namespace Game
{

class CGateTwinImpl final : public CUnit
{
public:
    static constexpr int c_nOrderMakeWarpGate = 22;
    static constexpr int c_nLinkDoneEvent = 4;

    // The creator of both designs (a creation record as context).
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    // The tile a gate of this order goes to, or null: a site within 5 tiles for the Gate Twins,
    // the site the Gate Twin reaches first by path from the tile for the second gate.
    CGameTile* FindGatePlacementTile(STileIndex ti) const;
    // Places the first gate (Gate Twins) or the second and links the pair (Gate Twin).
    void MakeWarpGate();
    STileIndex GetFirstGateTile() const { return m_tiGate; }
    int GetLinkDoneTick() const { return m_tickLinkDone; }
    bool IsLinking() const { return m_tickLinkDone != -1; }

    // ---- unit ----
    bool IsOrderValid(const IOrder* pOrder) const override;
    bool IsOrderValid(SOrderParams& params) const override;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;
    void OnOrderStarting(IOrder* pOrder) override;
    bool BeginOrderAtTile(COrderType type, STileIndex ti) override;
    void OnWorkerIdle(ITask* pLastTask, bool bAborted) override;
    void OnGameEvent(int nCode) override;
    bool GetMouseOverStatus(SProgressStatus& status) const override;
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;
    void Destroy() override;

private:
    CGateTwinImpl() = default;
    ~CGateTwinImpl() override = default;

    bool IsTwinsDesign() const;
    void TellOwner(const char16_t* pszText) const;

    STileIndex m_tiGate;
    int m_cMoveAttempts = 0;
    int m_tickLinkDone = -1;
};

} // namespace Game
