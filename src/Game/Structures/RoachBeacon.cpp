/*
 * Turns a finished roach order into a neutral roach placed somewhere around the beacon. CreateUnit
 * asks FindSummoningTile for a tile and hands it to the roach's own creation; without a tile, or
 * for another design, the plain factory builds the unit. The search draws random points in passes
 * of shrinking spread and keeps the last one reachable from open ground at the beacon. It uses the
 * game's shared generator, so the number and order of draws are part of the game state.
 */
#include "Game/Structures/RoachBeacon.h"

#include "Game/Game.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Units/Roach.h"
#include "Game/World/GameTile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "outside/Base/Random.h"
#include "outside/Base/Vector2D.h"
#include "outside/Util/RegionMap.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr float c_fSpread = 60.0f;
constexpr float c_fSpreadForMany = 120.0f;
constexpr float c_fMinRadius = 10.0f;
constexpr float c_fShrinkPerTry = 0.95f;
constexpr float c_fShrinkPerPass = 0.85f;
// Drawn a third of a tile off its stored position.
constexpr float c_fDrawOffset = 1.0f / 3.0f;

// The roach starts out neutral, so reachability is judged by the neutral player's paths.
Util::IShortestPathManager* NeutralPathManager()
{
    IHighLevelMovetoManager* pManager = CMoveEngine::HighLevelMovetoManager();
    return pManager ? pManager->GetShortestPathManagerForPlayer(g_pNeutralPlayer) : nullptr;
}

bool IsFreeCandidate(const SPos& pos)
{
    const CGameTile* pTile = pos.IsOnMap() ? pos.GetGameTile() : nullptr;
    // Free means that the tile holds no object of any kind.
    return pTile && pTile->GetObjs().IsEmpty();
}

} // namespace

CBuilding* CRoachBeaconImpl::Create(const SCreateParams& params)
{
    CRoachBeaconImpl* p = new CRoachBeaconImpl();
    p->InitResearchBuilding(params);
    p->InitBuilding(params);
    p->InitFactory(params);
    return p;
}

STileIndex CRoachBeaconImpl::FindSummoningTile() const
{
    if (!IsOnMap() || !g_pdesignRoach)
        return STileIndex();
    Util::IShortestPathManager* pPaths = NeutralPathManager();
    STilePos tposOpen = GetTilePos();
    // Reachability is measured from an open tile near the beacon, not from the beacon's own tile.
    // Failing here leaves before any random number is drawn.
    if (!STilePos::AdjustToOpenTile(tposOpen, pPaths, g_pNeutralPlayer))
        return STileIndex();
    const int n = g_pdesignRoach->m_nCountProduced;
    // Larger batches appear closer: n = 2 keeps 60, n = 3 gives 40 and n = 4 gives 30.
    float fSpread = n >= 3 ? c_fSpreadForMany / float(n) : c_fSpread;
    const float fShrink = std::pow(c_fShrinkPerTry, float(n));
    Base::CRandomNumberGenerator& rng = CGame::RandNumGen();
    const SPos posBeacon = GetPos();
    STileIndex tiFound;
    for (int iPass = 0; iPass < c_cPasses; ++iPass)
    {
        // Negative draws and small ones both end at the minimum: -0.4 * 60 = -24 becomes 10.
        float fRadius = rng.RandomNormal() * fSpread;
        if (fRadius < c_fMinRadius)
            fRadius = c_fMinRadius;
        SPos candidate;
        for (int iTry = 0; iTry < c_cTriesPerPass; ++iTry)
        {
            const Base::CVector2D dir = Base::CVector2D::RandomDirection(rng);
            candidate = SPos(posBeacon.x + dir.x * fRadius, posBeacon.y + dir.y * fRadius);
            if (IsFreeCandidate(candidate))
                break;
            // Each failed try pulls the next one inwards, by about 0.81 for n = 4. The minimum is
            // not applied again, so the radius can fall below 10.
            fRadius *= fShrink;
        }
        // The last candidate stands even when every try failed, as long as it is on the map.
        if (candidate.IsOnMap())
        {
            const STilePos tposCandidate = candidate.TilePos();
            // A later hit replaces an earlier one, which favours the narrower passes. Without a
            // path manager no candidate is accepted and the answer is -1.
            if (pPaths && pPaths->IsReachable(Util::STilePos(tposOpen.x, tposOpen.y),
                                              Util::STilePos(tposCandidate.x, tposCandidate.y)))
                tiFound = STileIndex(tposCandidate);
        }
        // From 60, the ninth and last pass works with about 16.3.
        fSpread *= c_fShrinkPerPass;
    }
    return tiFound;
}

CUnit* CRoachBeaconImpl::CreateUnit(CDesign* pDesign, const CTechSummary* pTechs, bool& bSendToRally)
{
    if (pDesign && pDesign == g_pdesignRoach)
    {
        const STileIndex ti = FindSummoningTile();
        if (ti.IsOnMap())
        {
            // A summoned roach heads for the beacon, so it must not be sent to the rally point.
            bSendToRally = false;
            return CRoachImpl::CreateForBeacon(ti, this);
        }
    }
    return CFactory::CreateUnit(pDesign, pTechs, bSendToRally);
}

const char16_t* CRoachBeaconImpl::GetBuildVerbFormat(const CDesign* pDesign) const
{
    return pDesign && pDesign == g_pdesignRoach ? u"Summoning %s" : CFactory::GetBuildVerbFormat(pDesign);
}

SPos CRoachBeaconImpl::CalcPos() const
{
    const SPos pos = CFactory::CalcPos();
    return SPos(pos.x + c_fDrawOffset, pos.y + c_fDrawOffset);
}

void CRoachBeaconImpl::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    GetWorker().OnDestroy();
    OnDestroy();
    CMapObj::OnDestroy();
}

} // namespace Game
