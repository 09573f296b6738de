/*
 * Raises and removes walls, with Create and Destroy both reporting to NotifyWallsChanged so that
 * cached trajectories, the map and the team's count follow.
 */
#include "Game/Structures/Wall.h"

#include "Game/Combat/Trajectory.h"
#include "Game/Movement/GamePathing.h"
#include "Game/Players/Team.h"
#include "Game/World/Map.h"

namespace Game
{

namespace
{

class CWallImpl final : public CWall
{
public:
    CWallImpl() = default;

private:
    ~CWallImpl() override = default;
};

} // namespace

bool PassesWalls(const SGamePathingParams* pParams)
{
    // A query without parameters does not pass walls, so walls block it.
    return pParams && (pParams->nFlags & c_nPathPassesWalls) != 0;
}

CWall* CWall::Create(const SCreateParams& params)
{
    CWall* pWall = new CWallImpl();
    pWall->InitStructure(params);
    pWall->OnFinishMapObjInit(SFinishInitParams{&params, false});
    NotifyWallsChanged(pWall->GetGameTeam(), true);
    return pWall;
}

void CWall::NotifyWallsChanged(const IGameTeam* pTeam, bool bAdded)
{
    if (g_pTrajectory)
        g_pTrajectory->ClearTrajectoryCaches();
    if (g_pMap)
        g_pMap->NotifyWallsChanged(bAdded);
    if (CTeam* p = pTeam ? CTeam::LookUpTeam(pTeam->GetId()) : nullptr)
        p->AdjustWallCount(bAdded);
}

bool CWall::IsBlockingForPathing(const SGamePathingParams* pParams) const
{
    return !PassesWalls(pParams);
}

bool CWall::IsBlockingFor(const CMapObj* pMover) const
{
    return pMover != this;
}

void CWall::Destroy()
{
    // A second call must not count the wall out of its team twice.
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    // Read before RemoveStructure, while the wall still stands, for the notice that follows it.
    const IGameTeam* pTeam = GetGameTeam();
    RemoveStructure(true);
    NotifyWallsChanged(pTeam, false);
    OnDestroy();
}

} // namespace Game
