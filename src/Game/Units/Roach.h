// The Roach (unit type 16): a combat unit with the roach weapon, changed by two techs ("Roach
// Shell" 1: more resistance; "Clench" 3: its bite holds the victim, and it keeps facing it). A
// killed roach may leave a Toxic Waste Site where a pile lies. A roach summoned by a Roach Beacon
// starts neutral, crawls to its beacon and joins the beacon's owner within 5 tiles of it:
//
//   g_pdesignRoach->m_pfnCreate == &CRoachImpl::Create       // a roach built at a factory
//   CRoachImpl::CreateForBeacon(ti, pBeacon);                // a neutral roach walking to it
//
// Saved form: the unit's; the beacon is found again as the nearest one.
#pragma once

#include "Game/Units/Unit.h"

namespace Game
{

class CRoachBeacon;

class IRoach : public CUnit
{
public:
    virtual bool HasRoachShell() const = 0;
    virtual bool HasToxicBite() const = 0;
    virtual bool HasClench() const = 0;
    virtual bool HasRoachShell_2() const = 0;
};

class CRoachImpl final : public IRoach
{
public:
    // Within this distance of its beacon a neutral roach joins the beacon's owner.
    static constexpr float c_fJoinDistance = 5.0f;
    static constexpr int c_nBeaconSearchRadius = 50;
    static constexpr int c_ticksNoBeaconSleep = 20000;
    static constexpr int c_ticksBeaconWait = 1000;

    // The creator of the built-in Roach design (a creation record as context).
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);
    // A neutral roach on the tile that walks to the beacon; no techs are applied.
    static CRoachImpl* CreateForBeacon(STileIndex ti, CRoachBeacon* pBeacon);

    bool HasRoachShell() const override { return m_bRoachShell; }
    bool HasToxicBite() const override { return m_bToxicBite; }
    bool HasClench() const override { return m_bClench; }
    bool HasRoachShell_2() const override { return m_bRoachShell; }
    int GetBeaconId() const { return m_idBeacon; }

    // ---- techs ----
    void FillTechSummary(CMiniTechSummary& summary) override;
    bool IsTechRelevant(GAME_TECH tech) const override;
    void OnTechApplied(const STechChange& change) override;
    // With Roach Shell the balance's shell resistance of the class is added.
    float GetBaseResistance(int nClass) const override;

    // ---- unit ----
    // While armed and ready, the direction to the target.
    float CalcDirection() const override;
    void OnWorkerIdle(ITask* pLastTask, bool bAborted) override;
    void Destroy() override;

private:
    CRoachImpl() = default;
    ~CRoachImpl() override = default;

    static CRoachImpl* Make(const SCreateParams& params, CRoachBeacon* pBeacon);
    // A killed roach on the map may turn a pile next to it into a Toxic Waste Site.
    void DropSite();
    // The neutral roach walks to its beacon, joining its owner once close.
    void SeekBeacon();
    CRoachBeacon* FindBeacon();

    int m_idBeacon = 0;
    bool m_bRoachShell = false;
    bool m_bToxicBite = false;
    bool m_bClench = false;
};

} // namespace Game
