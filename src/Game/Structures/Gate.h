// CGate: the one-tile structure (type 14) that lets its owner's units through and blocks everyone
// else's unless the path query passes walls. It sees for itself (its eye at height 4) and reports
// itself open (IsMoving) while a unit that is not carried stands on it or steps into it.
//
//   CGate* p = CGate::Create(SCreateParams(MO_GATE, ti, pPlayer));
#pragma once

#include "Game/Structures/Structure.h"
#include "Game/World/Vision.h"

namespace Game
{

class CGate : public CStructure
{
public:
    static CGate* Create(const SCreateParams& params);

    // One of the four corners of the 4 by 4 square from (gx - 1, gy - 1) to (gx + 2, gy + 2).
    bool IsGateCorner(const STilePos& tpos) const;

    // Movers of the owner pass; the others pass only when the query passes walls.
    bool IsBlockingForPathing(const SGamePathingParams* pParams) const override;
    // True for a mover of another player.
    bool IsBlockingFor(const CMapObj* pMover) const override;
    bool MayBlockMovers() const override { return true; }
    float GetSightBlockHeight() const override { return 1.75f; }
    // Open: a unit not carried stands on the gate or moves into it.
    bool IsMoving() const override;
    void Destroy() override;

    const CGate* CastToGate() const override { return this; }
    CGate* CastToGate() override { return this; }

protected:
    CGate() = default;
    ~CGate() override = default;
};

} // namespace Game
