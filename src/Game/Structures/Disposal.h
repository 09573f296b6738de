// CDisposalImpl: the Disposal (type 28), the plain grunk warehouse: peons unload the primary
// resource here and the owner's asset network stores it. When a station frees up or power
// returns, peons carrying the primary resource near it are called back.
//
//   CBuilding* p = pPlayer->CreateDisposal(SCreateParams(MO_TYPE(28), ti, pPlayer));
//
// Saved form: the building's.
#pragma once

#include "Game/Structures/GrunkWarehouse.h"

namespace Game
{

class CDisposalImpl final : public CGrunkWarehouse
{
public:
    static CBuilding* Create(const SCreateParams& params);

    // Flags, the building's destruction, then the line closes.
    void Destroy() override;

private:
    CDisposalImpl() = default;
    ~CDisposalImpl() override = default;
};

} // namespace Game
