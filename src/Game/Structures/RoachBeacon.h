// The Roach Beacon (type 79): a factory that summons roaches instead of building them. When an
// order of the Roach design completes, a neutral roach appears on a free, reachable tile drawn
// around the beacon and crawls to it, joining the beacon's owner once close (Units/Roach.h).
// Any other design is built and rallied as at a plain factory, and so is a roach for which no
// summoning tile is found.
//
//   CBuilding* p = CRoachBeaconImpl::Create(SCreateParams(MO_ROACH_BEACON, ti, pPlayer));
//
// Saved form: the building's (the attackee record); queue, rally and flee tiles are not kept.
#pragma once

#include "Game/Structures/Factory.h"

namespace Game
{

class CRoachBeacon : public CFactory
{
public:
    const CRoachBeacon* CastToRoachBeacon() const override { return this; }
    CRoachBeacon* CastToRoachBeacon() override { return this; }

protected:
    CRoachBeacon() = default;
    ~CRoachBeacon() override = default;
};

class CRoachBeaconImpl final : public CRoachBeacon
{
public:
    static constexpr int c_cPasses = 9;
    static constexpr int c_cTriesPerPass = 80;

    static CBuilding* Create(const SCreateParams& params);

    // The tile to summon a roach on, drawn from the game's generator; -1 for none. Every pass
    // and draw runs, so all clients draw alike.
    STileIndex FindSummoningTile() const;

    // ---- factory ----
    CUnit* CreateUnit(CDesign* pDesign, const CTechSummary* pTechs, bool& bSendToRally) override;
    const char16_t* GetBuildVerbFormat(const CDesign* pDesign) const override;

    // ---- map object ----
    SPos CalcPos() const override;
    void Save(Base::COutStream& out) override { CBuilding::Save(out); }
    void Load(Base::CInStream& in) override { CBuilding::Load(in); }
    void Destroy() override;

private:
    CRoachBeaconImpl() = default;
    ~CRoachBeaconImpl() override = default;
};

} // namespace Game
