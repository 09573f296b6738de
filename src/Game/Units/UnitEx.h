// CUnitEx: the unit base of units that work: it carries a peon (CPeonImpl) when its design has
// the peon flag. Every design with the custom-unit flag makes a CUnitEx through the default
// creator. The unit adds the peon's orders, hands the peon its orders as they begin and end,
// forwards the unit's peon queries to it, and adds the work to the unit's texts. A design with the
// detector flag detects around the unit while the Detection tech is held at level 1 or more.
//
//   CUnitEx* pThrall = pUnit->CastToCustomUnit();
//   pThrall->OrderHarvest(tiPile, true);     // nothing without a peon
//
// Save record: the peon's record when the unit has a peon, then the unit base's record. The
// detector is not saved: a loaded unit makes it again as its techs are applied.
#pragma once

#include "Game/Economy/PeonImpl.h"
#include "Game/Units/Unit.h"

namespace Game
{

class CDetector;
class CTransferResourceTask;

class CUnitEx : public CUnit
{
public:
    // The default creator's branch for custom-unit designs.
    static IGameMapObj* CreateUnitEx(CDesign* pDesign, void* pCreateParams);
    // The peon (before the orders and the worker) and then the unit base's order part.
    void InitUnitEx(const SCreateParams& params);

    CPeonImpl* GetPeonImpl() const { return m_pPeon; }
    // The peon exists, the worker runs no task and has no current task, and it is not idle-listed.
    bool IsIdlePeon() const;
    bool IsPeonOf(const IGamePlayer* pPlayer) const { return m_pPeon && GetGamePlayer() == pPlayer; }
    bool IsIdlePeonOf(const IGamePlayer* pPlayer) const { return GetGamePlayer() == pPlayer && IsIdlePeon(); }
    // What the unit carries of the resource, counting the batch under way: the units a running
    // harvest has taken so far are in, those a running unload has given so far are out.
    int GetCarriedAmount(RES_TYPE type) const;
    // The peon holds Steep Roads (only a Dump Truck's peon takes it).
    bool HasSteepRoads() const { return m_pPeon && m_pPeon->GetSteepRoadsLevel() > 0; }
    // The transfer under way: a running harvest gives its type and dock as docked, else a running
    // unload its type and dock as not docked; false for neither.
    bool GetDockInfo(RES_TYPE& type, bool& bDocked, CDock*& pDock) const;
    // The peon waits (its unload is not scheduled) to unload at a dock that still exists.
    bool IsWaitingToUnload(RES_TYPE& type, CDock*& pDock) const;
    bool HasDetector() const { return m_pDetector != nullptr; }
    // The dock's wake-up test: a peon of the team that waits to transfer the resource.
    bool IsPeonWaitingFor(const IGameTeam* pTeam, RES_TYPE type) const;
    const SPeonOrderInfo& GetLastOrder() const { return m_lastOrder; }

    // ---- order factories: each does nothing without a peon ----
    void OrderUnload(int idDock, int nResType, bool bReplace);
    void OrderHarvest(STileIndex ti, bool bReplace);
    // Not for the human race.
    void OrderRecruit(STileIndex ti, bool bReplace);
    void OrderPlaceSitePlan(MO_TYPE type, STileIndex ti, STileIndex tiEnd, uint8_t bFlag, bool bReplace);
    void OrderBuildYard(IGameMapObj* pYard, bool bReplace);
    // An ally's plan only when the owner may build its structure.
    void OrderBuildSitePlan(IGameMapObj* pSitePlan, bool bReplace);

    // ---- casts and faces ----
    CUnitEx* CastToCustomUnit() override { return this; }
    const CUnitEx* CastToCustomUnit() const override { return this; }
    IGamePeon* GetPeon() override { return m_pPeon; }
    bool IsPeon() const override { return m_pPeon != nullptr; }

    // ---- the order part's hooks ----
    void OnOrderStarting(IOrder* pOrder) override;
    bool BeginOrder(COrderType type) override;
    bool BeginOrderOnMapObj(COrderType type, IGameMapObjBase* pTarget) override;
    void OnOrdersFinished(ITask* pLastTask, bool bAborted) override;

    // ---- techs ----
    // Detection for a design with the detector flag, the peon's techs, then the unit base's.
    bool IsTechRelevant(GAME_TECH tech) const override;
    // Detection makes (level 1 or more) or removes (below 1) the detector; the peon hears the
    // tech; then the unit base's handling.
    void OnTechApplied(const STechChange& change) override;

    // ---- attackee ----
    // A peon at work (building, arming a hut, disassembling) takes three times the hit and is
    // stunned for 300 ticks.
    void OnDamageRecord(SDamageRecord& rec) override;
    // A heal ends a stun that has no flags (a net holds on).
    void OnHealed(CMapObj* pHealer, float fAmount) override;

    // The detector follows the unit.
    void SetTile(CGameTile* pTile) override;
    // The unit base's range, at least 12 with the design's first sight option and at least 5
    // with its second.
    float GetSightRange() const override;
    // A waiting peon's status: what its build waits for, or why it waits at its dock; else the
    // unit base's label.
    void GetMouseOverText(SMouseOverLine& line) const override;
    // The unit base's form, with what the peon does and carries.
    void AppendDescription(Base::CTextBuffer& text) const override;
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

protected:
    CUnitEx() = default;
    ~CUnitEx() override;

    // The peon-carrying unit makes its order part once the peon exists.
    void InitOrders(const SCreateParams&) override {}
    void OnDestroyUnit() override;

private:
    static void GetWaitingAtDockText(const CTransferResourceTask& unload, SMouseOverLine& line);
    // The current task when it is a transfer of the kind that the worker runs now, else null.
    CTransferResourceTask* GetRunningTransfer(int nKind) const;
    void SetDetectionLevel(float fLevel);
    // The description's first piece: design, id, place and owner.
    void AppendHead(Base::CTextBuffer& text) const;

    CPeonImpl* m_pPeon = nullptr;
    CDetector* m_pDetector = nullptr;
    SPeonOrderInfo m_lastOrder;
};

} // namespace Game
