// CWall: the one-tile structure (types 16 "Wall" and 17 "Machine Wall") that blocks every ground
// mover whose path query does not pass walls. It raises both heights of its tile by 1.75, so it
// also blocks lines of fire and sight; every wall that rises or falls empties the trajectory
// caches, tells the map's wall-change hook (the region maps walls block are carved again before
// their next use) and counts in its team's wall count. Walls a yard builds belong to the neutral
// player.
//
//   CWall* p = CWall::Create(SCreateParams(MO_WALL, ti, g_pNeutralPlayer));
#pragma once

#include "Game/Structures/Structure.h"

namespace Game
{

// The flag of a path query that passes walls and gates.
constexpr uint32_t c_nPathPassesWalls = 0x10;

class CWall : public CStructure
{
public:
    static CWall* Create(const SCreateParams& params);
    // A wall rose (true) or fell: the cached lines of fire go, the region maps walls block are
    // out of date, the team's count follows.
    static void NotifyWallsChanged(const IGameTeam* pTeam, bool bAdded);

    bool IsBlockingForPathing(const SGamePathingParams* pParams) const override;
    bool IsBlockingFor(const CMapObj* pMover) const override;
    bool MayBlockMovers() const override { return true; }
    float GetAltitudeBonus() const override { return 1.75f; }
    float GetSightBlockHeight() const override { return 1.75f; }
    void Destroy() override;

    const CWall* CastToWall() const override { return this; }
    CWall* CastToWall() override { return this; }

protected:
    CWall() = default;
    ~CWall() override = default;
};

// The query passes walls and gates.
bool PassesWalls(const SGamePathingParams* pParams);

} // namespace Game
