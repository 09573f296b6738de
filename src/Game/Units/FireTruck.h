// The Fire Truck: a unit that puts out its own team's fires through the fire fighter it carries
// (Combat/FireFighter.h), and, once it has the Capture research, throws nets at enemy units. It
// never engages by itself; ordered to attack, it prefers units that are not netted yet.
//
//   g_pdesignFireTruck->m_pfnCreate == &CFireTruckImpl::Create   // installed at game creation
//   pTruck->OnTechApplied(change);   // Fire Station (116): hoses and range; Capture (13): the net
#pragma once

#include "Game/Units/Unit.h"

namespace Game
{

class CFireFighterImpl;

class IFireTruck : public CUnit
{
public:
    virtual int GetLevel() const = 0;
    // The hose level again: the net's strength reads it.
    virtual int GetLevel_2() const = 0;
};

class CFireTruckImpl final : public IFireTruck
{
public:
    // The creator of the built-in Fire Truck design (a creation record as context).
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    int GetLevel() const override;
    int GetLevel_2() const override { return GetLevel(); }
    int GetCaptureLevel() const { return m_nCaptureLevel; }
    CFireFighterImpl* GetFireFighter() const { return m_pFighter; }

    // ---- attacker and unit ----
    // The net launcher comes with the Capture tech.
    bool IsArmedAtCreation() const override { return false; }
    void FillTechSummary(CMiniTechSummary& summary) override;
    bool IsTechRelevant(GAME_TECH tech) const override;
    void OnTechApplied(const STechChange& change) override;
    bool HasWeapon() const override { return true; }
    bool CanAutoEngage() const override { return false; }
    // (hit points + 10) ÷ 10 ÷ √(attackers + 1), divided by 5 for each net among the first twelve
    // attacking weapons; the primary target unit scores ten million, anything but a unit -1.
    float GetTargetScore(CAttackee* pCandidate, float d) override;
    void OnDisabledChanged(bool bDisabled) override;
    void Destroy() override;
    void SetTile(CGameTile* pTile) override;
    float GetSightRange() const override;
    void GetInfo(STechInfoRequest& request) const override;
    // The objects the truck sprays now, for the front end.
    void GetDousedObjs(Base::TList<IGameMapObj>& aObjs) const;

private:
    CFireTruckImpl() = default;
    ~CFireTruckImpl() override = default;

    CFireFighterImpl* m_pFighter = nullptr;
    int m_nCaptureLevel = 0;
};

} // namespace Game
