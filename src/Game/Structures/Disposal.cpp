/*
 * Creates disposals and, on destruction, closes the dock line after the building's own teardown.
 */
#include "Game/Structures/Disposal.h"

namespace Game
{

CBuilding* CreateDisposal(const SCreateParams& params)
{
    return CDisposalImpl::Create(params);
}

CBuilding* CDisposalImpl::Create(const SCreateParams& params)
{
    auto* p = new CDisposalImpl();
    p->InitGrunkWarehouse(params);
    return p;
}

// A call on one already flagged does nothing.
void CDisposalImpl::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    CBuilding::Destroy();
    CloseLine();
}

} // namespace Game
