/*
 * Creates and removes roads, keeping three things in step: the tile's road flag, the map's road
 * weight and the region maps' view of steep ground. SetTile moves the flag and reports steepness
 * changes, while Create and Destroy add and take back the weight. Laying a patch and counting it
 * share WalkRoadPatch, so both apply the same tests to a tile.
 */
#include "Game/Structures/Road.h"

#include "Game/Economy/Peon.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

class CRoadImpl final : public CRoad
{
public:
    CRoadImpl() = default;

private:
    ~CRoadImpl() override = default;
};

// Steep ground that the road on it makes passable.
bool IsSteepUnderRoad(const CGameTile* pTile)
{
    // Compares the flatness itself because a tile with the road flag no longer counts as steep,
    // which would hide the very tiles this looks for.
    return pTile && pTile->GetFlatness() < c_fSteepFlatness;
}

bool HasRoadPlanOfPeon(CGameTile* pTile, const IPeon* pPeon)
{
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (CSitePlan* pPlan = pObj->CastToSitePlan(); pPlan && pPlan->IsRoadPlanOfPeon(pPeon))
            return true;
    return false;
}

// The tiles of the patch that take a road, in laying order; bLay makes them.
CRoad* WalkRoadPatch(STileIndex tiCentre, IPeon* pPeon, bool bLay, int& cRoads)
{
    cRoads = 0;
    CRoad* pCentre = nullptr;
    if (!tiCentre.IsOnMap())
        return nullptr;
    const STilePos tposCentre(tiCentre);
    // For a centre of (10, 10) the walk starts at (9, 9), then (9, 10), and ends at (11, 11).
    // Off-map tiles are skipped.
    for (int x = tposCentre.x - 1; x <= tposCentre.x + 1; ++x)
        for (int y = tposCentre.y - 1; y <= tposCentre.y + 1; ++y)
        {
            const STilePos tpos(x, y);
            if (!tpos.IsOnMap())
                continue;
            CGameTile* pTile = tpos.GetGameTile();
            // Skipping paved tiles also keeps CRoad::SetTile from meeting a flag that is already
            // set.
            if (pTile->CheckTileFlag(TF_ROAD) || HasRoadPlanOfPeon(pTile, pPeon))
                continue;
            BASE_ASSERT_TEXT(pPeon, "pPeon");
            if (!pPeon)
                continue;
            if (pTile->IsSteepForObj() && pPeon->GetSteepRoadsLevel() <= 0)
                continue;
            // Counted before the bLay test, so a dry run and a real one count alike.
            ++cRoads;
            if (!bLay)
                continue;
            CRoad* pRoad = CRoad::Create(SCreateParams(MO_ROAD, STileIndex(tpos), g_pNeutralPlayer));
            // The centre may be skipped while its neighbours are paved, so a null answer does not
            // mean that no road was laid.
            if (x == tposCentre.x && y == tposCentre.y)
                pCentre = pRoad;
        }
    return pCentre;
}

} // namespace

CRoad* CRoad::Create(const SCreateParams& params)
{
    CRoad* pRoad = new CRoadImpl();
    pRoad->InitStructure(params);
    pRoad->OnFinishMapObjInit(SFinishInitParams{&params, false});
    // The weight is added once the road has its tile; Destroy takes it back under the same
    // condition.
    if (g_pMap && pRoad->GetTile())
        g_pMap->AdjustRoadInfluence(pRoad, true);
    return pRoad;
}

void CRoad::SetTile(CGameTile* pTile)
{
    CGameTile* pOld = GetTile();
    // The old flag goes before the new one is set, so setting the same tile again does not trip
    // the assertion below.
    if (pOld)
        pOld->ClearTileFlag(TF_ROAD);
    CStructure::SetTile(pTile);
    if (pTile)
    {
        BASE_ASSERT_TEXT(!pTile->CheckTileFlag(TF_ROAD), "!CheckTileFlag(tileflag)");
        pTile->SetTileFlag(TF_ROAD);
    }
    // Steep ground paved (or bared again) opens the tile to ground movers (or shuts it): the
    // region maps learn of it before their next use rather than at their next timed carving.
    if (IsSteepUnderRoad(pOld) || IsSteepUnderRoad(pTile))
        if (IHighLevelMovetoManager* pManager = CMoveEngine::HighLevelMovetoManager())
            pManager->OnSteepnessChanged();
}

void CRoad::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    // Must come before the structure is removed, while GetTile still answers the road's tile.
    if (g_pMap && GetTile())
        g_pMap->AdjustRoadInfluence(this, false);
    RemoveStructure(true);
    OnDestroy();
}

CRoad* LayRoads(STileIndex tiCentre, IPeon* pPeon)
{
    int cRoads = 0;
    return WalkRoadPatch(tiCentre, pPeon, true, cRoads);
}

int CountRoadTiles(STileIndex tiCentre, IPeon* pPeon)
{
    // Returning here keeps a call without a builder away from the assertion in WalkRoadPatch.
    if (!pPeon)
        return 0;
    int cRoads = 0;
    WalkRoadPatch(tiCentre, pPeon, false, cRoads);
    return cRoads;
}

} // namespace Game
