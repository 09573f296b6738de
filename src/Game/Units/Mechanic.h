// The Mechanic: a unit that is also a healer. Its healer part scans for damaged friendly units,
// heals them and passes its player's research on; the Mechanic Depot's tech (117) sets its level,
// which gives the heal amount per step and the service range floor(level^0.65 × 1.5 + 1.5 + 0.5)
// (2 at level 0, where it heals nothing on its own). Carried by a transporter it heals the
// transporter, else the passenger with the fewest hit points, every 50 ticks (100 with nobody to
// heal). An idle Mechanic on an Attend To order begins it again.
//
//   pMechanic->AttendTo(pTarget);   // the Attend To order: heal it, or walk towards it
#pragma once

#include "Game/Combat/Healer.h"
#include "Game/Units/KindCreator.h"

namespace Game
{

class CMechanicImpl;

class IMechanic : public CUnit
{
public:
    // The repeating passenger-heal event: the ticks to the next call, -2 to stop.
    virtual int HealPassengers() = 0;
};

// The Mechanic's healer part: its choices are the Mechanic's.
class CMechanicHealer final : public CHealer
{
public:
    explicit CMechanicHealer(CMechanicImpl* pMechanic);

    float GetHealRange() const override;
    float GetHealAmount() const override;
    bool IsStationary() const override { return false; }
    bool MoveToPatient(CAttackee* pPatient) override;
    int GetUpgradeDuration() const override;
    int GetRescanDelay() const override;

private:
    CMechanicImpl* m_pMechanic;
};

class CMechanicImpl final : public IMechanic
{
public:
    static constexpr int c_nRescanEvent = 1;
    static constexpr int c_ticksRescanDelay = 25;

    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    int GetLevel() const { return m_nLevel; }
    float GetServiceRange() const { return m_fServiceRange; }
    bool IsRescanPending() const { return m_bRescanPending; }
    bool IsHealingPassengers() const { return m_bPassengerHealing; }
    CMechanicHealer* GetHealer() const { return m_pHealer; }

    // The rules by level, as the texts quote them.
    static float ServiceRangeFor(int nLevel);
    static float HealAmountFor(int nLevel);
    static int UpgradeIntervalFor(int nLevel);
    float GetHealAmount() const { return HealAmountFor(m_nLevel); }
    int GetUpgradeInterval() const { return UpgradeIntervalFor(m_nLevel); }
    // The transporter when it is damaged, else the damaged passenger with the fewest hit points
    // (the first on a tie), never the Mechanic itself; null when nobody needs healing.
    CAttackee* ChoosePassengerPatient(CAttackee* pTransporter, const Base::TList<CUnit>& aPassengers) const;
    // Moves towards the patient within the service range; always true.
    bool ApproachPatient(CAttackee* pPatient, bool bForce);

    int HealPassengers() override;
    // The Attend To order's start: true keeps the order current.
    bool AttendTo(CMapObj* pTarget) override;
    void OnEnterTransporter() override;

    // ---- techs ----
    void FillTechSummary(CMiniTechSummary& summary) override;
    bool IsTechRelevant(GAME_TECH tech) const override;
    void OnTechApplied(const STechChange& change) override;

    // ---- unit ----
    void SetMoving(bool bMoving) override;
    void SetTile(CGameTile* pTile) override;
    void OnGameEvent(int nCode) override;
    void Destroy() override;
    float GetSightRange() const override { return m_fServiceRange; }
    void GetInfo(STechInfoRequest& request) const override;
    // An idle Mechanic whose current order is Attend To begins that order again.
    void OnWorkerIdle(ITask* pLastTask, bool bAborted = false) override;

    // ---- the front end ----
    // 2 while the Mechanic heals an organic patient in range, else 0.
    int GetDisplayState() const override;
    // The patient healed in range and its position, else nothing.
    void GetServicedPositions(Base::TStack<SPos>& aPositions) const override;
    void GetServicedObjects(int nKind, Base::TList<IGameMapObjBase>& aObjs) const override;
    const IGameHealer* CastToGameHealer() const override { return m_pHealer; }
    IGameHealer* CastToGameHealer() override { return m_pHealer; }
    const CHealer* CastToHealer() const override { return m_pHealer; }
    CHealer* CastToHealer() override { return m_pHealer; }

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CMechanicImpl() = default;
    ~CMechanicImpl() override;

    void AddLevelLines(Base::TStack<Base::CString>& aLines, int nLevel) const;

    float m_fServiceRange = 2.0f;
    int m_nLevel = 0;
    bool m_bRescanPending = false;
    bool m_bPassengerHealing = false;
    CMechanicHealer* m_pHealer = nullptr;
};

} // namespace Game
