/*
 * Builds a gate, decides who may path or move through it, and reports whether it is open. Its
 * owner is told of the gate before the structure is initialised and again before the structure is
 * removed, so the owner's handler runs both times on a gate that is partly set up or still in
 * place. Passage is worked out per query from the mover's player. Openness is not stored either:
 * every call to IsMoving searches the map around the gate again.
 */
#include "Game/Structures/Gate.h"

#include "Game/Movement/GamePathing.h"
#include "Game/Movement/Propeller.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Wall.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"

#include <algorithm>

namespace Game
{

namespace
{

constexpr int c_nOpenReach = 5; // the 11 by 11 square around the gate
constexpr int c_cMaxUnitsCollected = 10000;

class CGateImpl final : public CGate, public CViewer
{
public:
    CGateImpl() = default;
    float GetEyeHeight() const override { return 4.0f; }
    const CViewer* CastToViewer() const override { return this; }
    CViewer* CastToViewer() override { return this; }

private:
    ~CGateImpl() override = default;
};

bool CollectUnit(CMapObj* pObj, void* pData)
{
    if (!pObj->CastToUnit())
        return false;
    static_cast<Base::TList<CMapObj>*>(pData)->Add(pObj);
    return true;
}

bool IsAnyOf(STileIndex ti, const Base::TList<CGameTile>& aTiles)
{
    for (int i = 0; i < aTiles.Count(); ++i)
        if (aTiles[i]->GetTileIndex().i == ti.i)
            return true;
    return false;
}

// The owner named in the record, when it is a player.
CPlayer* PlayerOf(IGamePlayer* pPlayer)
{
    return pPlayer ? pPlayer->CastToPlayer() : nullptr;
}

} // namespace

CGate* CGate::Create(const SCreateParams& params)
{
    CGate* pGate = new CGateImpl();
    // The owner hears of the gate before InitStructure runs, so its handler can't count on what
    // that call sets up.
    if (CPlayer* pOwner = PlayerOf(params.pPlayer))
        pOwner->OnGateChanged(pGate, true);
    pGate->InitStructure(params);
    pGate->OnFinishMapObjInit(SFinishInitParams{&params, false});
    return pGate;
}

// Both axes must match. For a gate at (10, 10) the corners are (9, 9), (12, 9), (9, 12) and (12,
// 12), while (9, 10) fails because its y is neither 9 nor 12.
bool CGate::IsGateCorner(const STilePos& tpos) const
{
    const STilePos g = GetTilePos();
    const bool bLeftOrRight = tpos.x == g.x - 1 || tpos.x == g.x + 2;
    const bool bTopOrBottom = tpos.y == g.y - 1 || tpos.y == g.y + 2;
    return bLeftOrRight && bTopOrBottom;
}

bool CGate::IsBlockingForPathing(const SGamePathingParams* pParams) const
{
    // Without parameters or a mover there is no owner to compare, and PassesWalls alone decides.
    const CMapObj* pMover = pParams ? static_cast<const CMapObj*>(pParams->pMoverUnit) : nullptr;
    if (pMover && pMover->GetGamePlayer() == GetGamePlayer())
        return false;
    return !PassesWalls(pParams);
}

bool CGate::IsBlockingFor(const CMapObj* pMover) const
{
    // A null mover is not blocked here, unlike in the pathing query, where it can be.
    return pMover && pMover->GetGamePlayer() != GetGamePlayer();
}

bool CGate::IsMoving() const
{
    if (!GetTile() || !g_pMap)
        return false;
    Base::TList<CGameTile> aTiles;
    GetTilesCovered(aTiles);
    const STilePos g = GetTilePos();
    STileRect rc;
    // The square is clamped to the map: a gate at x = 3 searches columns 0 to 8.
    rc.left = std::max(0, g.x - c_nOpenReach);
    rc.top = std::max(0, g.y - c_nOpenReach);
    rc.right = std::min(g_nMapTileWidth - 1, g.x + c_nOpenReach);
    rc.bottom = std::min(g_nMapTileHeight - 1, g.y + c_nOpenReach);
    Base::TList<CMapObj> aUnits;
    g_pMap->ForEachMapObjInRect(&CollectUnit, &aUnits, rc, c_cMaxUnitsCollected);
    for (int i = 0; i < aUnits.Count(); ++i)
    {
        CUnit* pUnit = aUnits[i]->CastToUnit();
        // A carried unit must not hold the gate open when its carrier passes over it.
        if (pUnit->GetCarrierObj() || pUnit->GetTransporter())
            continue;
        // Standing on the gate is tested first; the next tile matters just for units about to
        // enter.
        if (IsAnyOf(pUnit->GetTileIndex(), aTiles))
            return true;
        const IPropeller* pPropeller = pUnit->GetPropeller();
        const STileIndex tiNext = pPropeller ? pPropeller->GetNextTileIndex() : STileIndex();
        if (tiNext.IsOnMap() && IsAnyOf(tiNext, aTiles))
            return true;
    }
    return false;
}

void CGate::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // The flag goes up before the owner is told, so a nested Destroy returns at once.
    FlagForDeletion();
    if (CPlayer* pOwner = PlayerOf(GetGamePlayer()))
        pOwner->OnGateChanged(this, false);
    RemoveStructure(true);
    OnDestroy();
}

} // namespace Game
