// Placement of neutral objects on a generated map: resource sites, huts, primary-resource piles,
// large pile structures and scenery. Every draw comes from the game's generator in the order
// written here; the order is part of every client's map.
#include "Game/World/Placement.h"
#include "Game/World/GameOrograph.h"

#include "Game/Game.h"
#include "Game/World/GameTile.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/World/SceneryStructure.h"
#include "Game/Players/Team.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "base/MathUtil.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Random.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Game
{

namespace
{

// Fills a generated map with neutral objects in stages that share the game's random generator, the
// recorded player positions and the cluster centres. Small steps place one site, hut or pile
// cluster by drawing or searching for a tile that passes a filter; the whole-map steps call them
// for player starts, scattered resources and expansions. Hut and pile steps record their centres,
// and the finishing step later sets large piles round these, so it has to run after them. A
// skipped, added or reordered draw shifts everything placed afterwards.
Base::CRandomNumberGenerator& Rng()
{
    return CGame::RandNumGen();
}

// Callers read the tile of the result without asking whether it is on the map, so they depend on
// this clip.
STilePos ClipBy(STilePos tpos, int nMargin)
{
    tpos.ClipFromBorder(Base::TRect<int>(nMargin, nMargin, nMargin, nMargin));
    return tpos;
}

STilePos ClampedTile(SPos pos)
{
    pos.ClipFromBorder();
    return pos.TilePos();
}

// The objects placed here belong to the neutral player, so the tile rules are asked on that
// player's behalf.
bool IsFreeFor(CGameTile& tile, MO_TYPE type)
{
    return IsAvailableForType_(tile, SMapTypeAndPlayer{type, g_pNeutralPlayer});
}

// This hook is called without a null test, unlike those for revealing and recognising sites, so it
// must be set before a placement that checks paths.
bool PathExists(const STilePos& from, const STilePos& to, float fTolerance)
{
    return OrographHooks().pfnPathExists(STileIndex(from), STileIndex(to), fTolerance, 500);
}

// The site tile: available for a site, not near a player start within the caller's distance,
// and reachable from the search centre when asked.
struct SSiteTileTest
{
    const COrograph* pOrograph;
    float fMinDistance;
    bool bPathCheck;
    STilePos tposCentre;
};

// The tests run from the tile's own rules to the path search, so a path is sought only for a tile
// that has passed the rest. A distance of 0 turns the player-start test off.
bool IsSiteTile(CGameTile* pTile, void* pData)
{
    const SSiteTileTest& test = *static_cast<SSiteTileTest*>(pData);
    if (!IsAvailableForStartArea(*pTile, SStartAreaPredicate{}))
        return false;
    const STilePos tpos = pTile->GetTilePos();
    if (test.fMinDistance > 0.0f && test.pOrograph->IsNearPlayerStart(tpos.x, tpos.y, test.fMinDistance))
        return false;
    return !test.bPathCheck || PathExists(tpos, test.tposCentre, 4.0f);
}

bool IsPileTile(CGameTile* pTile, void*)
{
    return IsAvailableForPile(*pTile);
}

// The pile verdicts of the tiles while piles are multiplied. Only a new pile changes a verdict,
// and only its own tile's, so each tile is checked once, and its own again after a pile lands.
class CPileTileVerdicts
{
public:
    // Sized for the map as it is now, so an instance must not outlive that map.
    CPileTileVerdicts() : m_anVerdicts(size_t(g_cMapTileCount), c_nUnknown) {}

    static bool IsPileTile(CGameTile* pTile, void* pData)
    {
        return static_cast<CPileTileVerdicts*>(pData)->IsPileTile(*pTile);
    }

    // A new pile refuses its own tile to another: piles obstruct no neighbour and are neither a
    // research site nor a warp gate, which the rules look for round a tile. Debug builds check
    // every verdict kept.
    void OnPilePlaced(const CGameTile& tile) { m_anVerdicts[size_t(tile.GetTileIndex().i)] = c_nUnknown; }

private:
    static constexpr uint8_t c_nUnknown = 0;
    static constexpr uint8_t c_nAllowed = 1;
    static constexpr uint8_t c_nRefused = 2;

    bool IsPileTile(CGameTile& tile)
    {
        // A reference into the array, so the verdict found below is kept for the next search that
        // meets this tile.
        uint8_t& n = m_anVerdicts[size_t(tile.GetTileIndex().i)];
        if (n == c_nUnknown)
            n = IsAvailableForPile(tile) ? c_nAllowed : c_nRefused;
#ifndef NDEBUG
        BASE_ASSERT((n == c_nAllowed) == IsAvailableForPile(tile));
#endif
        return n == c_nAllowed;
    }

    std::vector<uint8_t> m_anVerdicts;
};

// What the attempts of one hut learn about the tiles round its centre: neither the tile rules
// nor the paths change until a hut is placed, so each tile is checked once a hut.
class CHutTileVerdicts
{
public:
    // The attempts land within this many tiles of the centre.
    static constexpr int c_nReach = 20;
    // Two independent pairs of bits, with 0 for a tile not looked at yet. A refused tile holds 1;
    // an allowed one holds 2, then 2 + 4 = 6 once no path was found, or 2 + 4 + 8 = 14 once one
    // was.
    static constexpr uint8_t c_nRefused = 1;
    static constexpr uint8_t c_nAllowed = 2;
    static constexpr uint8_t c_nPathKnown = 4;
    static constexpr uint8_t c_nPath = 8;

    explicit CHutTileVerdicts(const STilePos& centre) : m_centre(centre) { Forget(); }

    // Has to follow each attempt to create a hut, since the kept verdicts hold only while the map
    // stays unchanged.
    void Forget() { std::fill(std::begin(m_anVerdicts), std::end(m_anVerdicts), uint8_t(0)); }

    // The tile's verdict bits; a tile outside the reach gets a fresh scratch slot every time.
    uint8_t& At(const STilePos& tpos)
    {
        // Shifts the offset from -20 .. 20 to 0 .. 40, so the centre itself lands at 20 * 41 + 20
        // = 840 in the array.
        const int dx = tpos.x - m_centre.x + c_nReach;
        const int dy = tpos.y - m_centre.y + c_nReach;
        // Cleared on each call so that an outside tile never inherits the verdict of the one
        // before it. A reference to the slot is good only until the next call.
        m_nScratch = 0;
        // The unsigned comparison covers both ends: an offset of -1 turns into a huge number and
        // fails the same test as 41.
        if (unsigned(dx) > unsigned(2 * c_nReach) || unsigned(dy) > unsigned(2 * c_nReach))
            return m_nScratch;
        return m_anVerdicts[dy * c_nSide + dx];
    }

private:
    static constexpr int c_nSide = 2 * c_nReach + 1;
    STilePos m_centre;
    uint8_t m_anVerdicts[c_nSide * c_nSide];
    uint8_t m_nScratch = 0;
};

// The tile suits the type of the object being put back, for its own owner.
struct SReturnTest
{
    MO_TYPE type;
    IGamePlayer* pPlayer;
};

// Asks on behalf of the object's own player, where IsFreeFor asks for the neutral one.
bool IsFreeForReturn(CGameTile* pTile, void* pData)
{
    const SReturnTest& test = *static_cast<SReturnTest*>(pData);
    return IsAvailableForType_UseVisionCheat(*pTile, SMapTypeAndPlayer{test.type, test.pPlayer});
}

// The context must point to an MO_TYPE. A non-null result is what tells the map search that the
// object matches.
void* MatchType(CMapObj* pObj, void* pData)
{
    return pObj->GetType() == *static_cast<MO_TYPE*>(pData) ? pObj : nullptr;
}

void RevealSite(CMapObj* pSite)
{
    if (OrographHooks().pfnRevealSite)
        OrographHooks().pfnRevealSite(pSite);
}

// Without the hook no object counts as a research site; MakeRoomForSuperToxicSite then puts
// everything back in its second pass.
bool IsResearchSite(CMapObj* pObj)
{
    return OrographHooks().pfnIsResearchSite && OrographHooks().pfnIsResearchSite(pObj);
}

void* MatchResearchSite(CMapObj* pObj, void*)
{
    return IsResearchSite(pObj) ? pObj : nullptr;
}

// An object the match accepts within the distance of the tile (a ring search, then the distance).
bool IsObjWithin(IGameMap::PFN_OBJ_MATCH pfnMatch, void* pData, const STilePos& tpos, int nRadius)
{
    auto* pObj =
        static_cast<CMapObj*>(g_pMap->FindNearestMapObj(pfnMatch, pData, STileIndex(tpos), nRadius, true));
    // With a radius of 4, an object 4 tiles straight away counts (16 <= 16), while one at an
    // offset of 3 and 3 does not (18 > 16).
    return pObj && STilePos::DistSquared(pObj->GetTilePos(), tpos) <= float(nRadius * nRadius);
}

struct SLargePileTest
{
    MO_TYPE type;
    int nKind;
};

// Accepts an object already on the map as the spot for a large pile of this type and kind;
// PlaceLargePilesAround then builds on that object's tile.
void* MatchLargePileSpot(CMapObj* pObj, void* pData)
{
    const SLargePileTest& test = *static_cast<SLargePileTest*>(pData);
    return IGameGrunk::DoesLargePileFit(pObj, test.type, test.nKind) ? pObj : nullptr;
}

CGameTile* FindNearest(IGameMap::PFN_TILE_FILTER pfn, void* pData, const STilePos& tpos, int nRadius)
{
    return g_pMap->FindNearestTile(pfn, pData, STileIndex(tpos), nRadius);
}

// Scenery grows where the ground is open, flat and low.
bool IsSceneryTile(CGameTile& tile, float fMaxAltitude)
{
    return tile.IsEmpty() && !tile.IsSteep() && tile.GetAltitude() <= fMaxAltitude &&
           IsFreeFor(tile, MO_GFX_STRUCTURE_SMALL);
}

} // namespace

// Fills the list with a snapshot, so a caller may create objects of the same type while walking it
// without meeting the new ones. What the list held before is dropped.
void CollectMapObjsOfType(MO_TYPE type, Base::TList<CMapObj>& aObjs)
{
    std::vector<CMapObj*> a;
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
        if ((*pp)->GetType() == type && !(*pp)->IsDestroyed())
            a.push_back(*pp);
    // By identifier, which is creation order, so that every client walks them alike.
    std::sort(a.begin(), a.end(), [](CMapObj* p, CMapObj* q) { return p->GetId() < q->GetId(); });
    aObjs.RemoveAll();
    for (CMapObj* p : a)
        aObjs.Add(p);
}

// ---- sites ----

CMapObj* COrograph::PlaceSiteNear(MO_TYPE type, int x, int y, float fMinDistance, bool bWide, bool bPathCheck,
                                  bool bReveal)
{
    // The position is not clipped here: one off the map yields null, and callers who want it
    // pulled inside do so first.
    const STilePos tpos(x, y);
    if (!tpos.IsOnMap())
        return nullptr;
    SSiteTileTest test{this, fMinDistance, bPathCheck, tpos};
    // A wide search reaches 20 tiles from the centre, a narrow one 10. The nearest tile that
    // passes is taken without a draw from the generator.
    CGameTile* pTile = FindNearest(&IsSiteTile, &test, tpos, bWide ? 20 : 10);
    if (!pTile)
        return nullptr;
    CMapObj* pSite = OrographHooks().pfnCreateSite(type, pTile->GetTileIndex(), true);
    if (pSite && bReveal)
        RevealSite(pSite);
    return pSite;
}

int COrograph::PlaceSiteCounts(int cGas, int cMetal, int cToxic, int x, int y, float fMinDistance,
                               bool bPathCheck, bool bReveal)
{
    const STilePos tpos = ClipBy(STilePos(x, y), 7);
    // The order must match the enumerators that follow MO_GAS_SITE, because the index is added to
    // it to get the type.
    const int acSites[3] = {cGas, cMetal, cToxic};
    int cPlaced = 0;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < acSites[k]; ++i)
        {
            CMapObj* pSite = PlaceSiteNear(MO_TYPE(MO_GAS_SITE + k), tpos.x, tpos.y, fMinDistance, true,
                                           bPathCheck, bReveal);
            // The first failure ends the whole request, later kinds included. With 0 gas, 2 metal
            // and 1 toxic asked for, a failure on the second metal site returns 1 and the toxic
            // one is not tried.
            if (!pSite)
                return cPlaced;
            if (bReveal)
                RevealSite(pSite);
            ++cPlaced;
        }
    return cPlaced;
}

int COrograph::PlaceSites(int cMetal, int cToxic, int x, int y, float fMinDistance, bool bPathCheck,
                          bool bReveal)
{
    return PlaceSiteCounts(0, cMetal, cToxic, x, y, fMinDistance, bPathCheck, bReveal);
}

int COrograph::PlaceRandomSites(int cSites, int x, int y, float fMinDistance, bool bPathCheck, bool bReveal,
                                bool bWide)
{
    const STilePos tpos = ClipBy(STilePos(x, y), 10);
    for (int i = 0; i < cSites; ++i)
    {
        // The kind is drawn before a tile is sought, so a failed placement has still used up its
        // draw.
        const MO_TYPE type = Rng().Random(2) != 0 ? MO_TOXIC_WASTE_SITE : MO_PRECIOUS_METAL_SITE;
        if (!PlaceSiteNear(type, tpos.x, tpos.y, fMinDistance, bWide, bPathCheck, bReveal))
            return i;
    }
    // A negative count skips the loop and is reported as 0 sites, not as the negative number.
    return cSites < 0 ? 0 : cSites;
}

int COrograph::PlaceSiteOfEachKind(int x, int y, float fMinDistance, bool bPathCheck, bool bReveal)
{
    const STilePos tpos = ClipBy(STilePos(x, y), 7);
    int cPlaced = 0;
    // Walks the site types by number, from gas to super toxic inclusive, so it relies on these
    // enumerators being neighbours. A kind that finds no tile ends the walk, and the result tells
    // how many came before it.
    for (int type = MO_GAS_SITE; type <= MO_SUPER_TOXIC_SITE; ++type)
    {
        CMapObj* pSite =
            PlaceSiteNear(MO_TYPE(type), tpos.x, tpos.y, fMinDistance, true, bPathCheck, bReveal);
        if (!pSite)
            break;
        if (bReveal)
            RevealSite(pSite);
        ++cPlaced;
    }
    return cPlaced;
}

IGameMapObj* COrograph::PlaceSuperToxicSite(int x, int y, bool bForce)
{
    CMapObj* pSite = nullptr;
    // Without force the nearest fitting tile within 20 will do, and the result is null if there is
    // none. With force, only the tile or its immediate surroundings are tried before the area is
    // cleared.
    if (!bForce)
        pSite = PlaceSiteNear(MO_SUPER_TOXIC_SITE, x, y, 0.0f, true, true, false);
    else if (STilePos(x, y).IsOnMap())
    {
        SSiteTileTest test{this, 0.0f, true, STilePos(x, y)};
        if (CGameTile* pTile = FindNearest(&IsSiteTile, &test, STilePos(x, y), 1))
            pSite = OrographHooks().pfnCreateSite(MO_SUPER_TOXIC_SITE, pTile->GetTileIndex(), false);
        else
            pSite = MakeRoomForSuperToxicSite(x, y);
    }
    return pSite ? pSite->CastToGameMapObj() : nullptr;
}

// Takes everything near the spot off the map, places the site, then puts the objects back as
// near their old tiles as they may stand, research sites first; what finds no tile goes.
CMapObj* COrograph::MakeRoomForSuperToxicSite(int x, int y)
{
    struct SMoved
    {
        // Holds on to the object while no tile does.
        Base::TRef<CMapObj> pObj;
        STilePos tposOld;
    };
    std::vector<SMoved> aMoved;
    // Covers a square of 11 by 11 tiles round the spot, leaving out those off the map.
    for (int xx = x - 5; xx <= x + 5; ++xx)
        for (int yy = y - 5; yy <= y + 5; ++yy)
        {
            const STilePos tpos(xx, yy);
            if (!tpos.IsOnMap())
                continue;
            Base::TLinkedList<CMapObj>& objs = tpos.GetGameTile()->GetObjs();
            // The objects are copied out first because SetTile(nullptr) takes each one off the
            // very list being walked.
            std::vector<CMapObj*> aOnTile;
            {
                Base::TLinkedList<CMapObj>::Itr it(objs);
                for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                    aOnTile.push_back(pObj);
            }
            for (CMapObj* pObj : aOnTile)
            {
                aMoved.push_back(SMoved{Base::TRef<CMapObj>(pObj), tpos});
                pObj->SetTile(nullptr);
            }
        }

    CMapObj* pSite = nullptr;
    SSiteTileTest test{this, 0.0f, true, STilePos(x, y)};
    // The search has to run while the square is still empty, before the objects return. It still
    // demands a path, so it may fail; the objects are put back all the same.
    if (CGameTile* pTile = FindNearest(&IsSiteTile, &test, STilePos(x, y), 5))
        pSite = OrographHooks().pfnCreateSite(MO_SUPER_TOXIC_SITE, pTile->GetTileIndex(), true);

    for (int nPass = 0; nPass < 2; ++nPass)
        for (SMoved& moved : aMoved)
        {
            CMapObj* pObj = moved.pObj.Get();
            // The first pass handles research sites only and the second everything else, so that
            // other objects cannot take the tiles the sites need. Objects destroyed since they
            // were lifted are passed over.
            if (pObj->IsDestroyed() || IsResearchSite(pObj) != (nPass == 0))
                continue;
            SReturnTest test2{pObj->GetType(), pObj->GetGamePlayer()};
            // Objects already put back occupy tiles too, so the order within the list decides who
            // gets the nearer one.
            if (CGameTile* pTile = FindNearest(&IsFreeForReturn, &test2, moved.tposOld, 8))
                pObj->SetTile(pTile);
            else
                pObj->Destroy();
        }
    return pSite;
}

int COrograph::PlaceRandomGasSites(int cSites, float fMinDistance)
{
    if (cSites <= 0)
        return 0;
    // Bounds the loop on a crowded map: for 3 sites at most 301 positions are drawn.
    const int cBudget = cSites * 100 + 1;
    int cPositions = 0;
    for (int iAttempt = 0; iAttempt < cBudget && cPositions < cSites; ++iAttempt)
    {
        STilePos tpos;
        // The row is drawn before the column, here and in the other random position picks of this
        // code; swapping the two lines would give another map.
        tpos.y = Rng().Random(g_nMapTileHeight);
        tpos.x = Rng().Random(g_nMapTileWidth);
        tpos = ClipBy(tpos, 10);
        if (!tpos.GetGameTile()->IsEmpty() || !IsAwayFromRecordedPositions(tpos, fMinDistance))
            continue;
        STilePos tryPos = tpos;
        // The first try is the spot itself; the nine that follow are drawn round it.
        for (int iTry = 0; iTry < 10; ++iTry)
        {
            if (tryPos.IsOnMap() && IsFreeFor(*tryPos.GetGameTile(), MO_GAS_SITE))
            {
                OrographHooks().pfnCreateSite(MO_GAS_SITE, STileIndex(tryPos), true);
                break;
            }
            // Leaves before the two draws below, which no further try would use and which would
            // shift the sequence for all later placement.
            if (iTry == 9)
                break;
            // Each offset lies in -2 .. 2 and is taken from the first spot, not from the last try,
            // so the tries do not wander off.
            tryPos.y = tpos.y + Rng().Random(5) - 2;
            tryPos.x = tpos.x + Rng().Random(5) - 2;
        }
        // Counts the position as used whether or not one of the ten tries found a tile for the
        // site.
        ++cPositions;
    }
    return cPositions;
}

// ---- huts ----

int COrograph::PlaceHuts(int cHuts, int x, int y, float fMinDistance, bool bPathCheck, bool bMoreTries,
                         bool bSpaced)
{
    if (cHuts < 1)
        return 0;
    const STilePos centre = ClipBy(STilePos(x, y), 5);
    // The centre is recorded before any hut stands, so it counts as a cluster even if none can be
    // placed. PlaceAllLargePiles later reads the near-hut list.
    m_aaClusters[IGameGrunk::TT_NEAR_HUT].Add(STileIndex(centre));
    m_aaClusters[c_iHutClusters].Add(STileIndex(centre));
    const int cBudget = bMoreTries ? 6000 : 3000;
    CHutTileVerdicts verdicts(centre);
    for (int iHut = 0; iHut < cHuts; ++iHut)
    {
        bool bPlaced = false;
        for (int iAttempt = 1; iAttempt <= cBudget + 1 && !bPlaced; ++iAttempt)
        {
            // Both draws come before any test, so the kept verdicts save work without changing the
            // random sequence. The offset runs from -20 to 20 and gathers about the centre.
            const int dy = Rng().RandomNormal(2 * CHutTileVerdicts::c_nReach + 1) - CHutTileVerdicts::c_nReach;
            const int dx = Rng().RandomNormal(2 * CHutTileVerdicts::c_nReach + 1) - CHutTileVerdicts::c_nReach;
            const STilePos tpos = ClipBy(STilePos(centre.x + dx, centre.y + dy), 4);
            uint8_t& nVerdict = verdicts.At(tpos);
            // Asked only while neither bit is set, that is, on the first visit to the tile since
            // the verdicts were last forgotten.
            if (!(nVerdict & (CHutTileVerdicts::c_nRefused | CHutTileVerdicts::c_nAllowed)))
                nVerdict |= IsNearPlayerStart(tpos.x, tpos.y, fMinDistance) || !IsFreeFor(*tpos.GetGameTile(), MO_HUT)
                                ? CHutTileVerdicts::c_nRefused
                                : CHutTileVerdicts::c_nAllowed;
            if (nVerdict & CHutTileVerdicts::c_nRefused)
                continue;
            // The spacing loosens as attempts run out: up to attempt 499 no hut may lie within 4
            // tiles, up to 1499 none within 3, and from 1500 on the distance no longer matters.
            if (bSpaced && iAttempt < 1500)
            {
                MO_TYPE typeHut = MO_HUT;
                if (IsObjWithin(&MatchType, &typeHut, tpos, iAttempt < 500 ? 4 : 3))
                    continue;
            }
            if (bPathCheck)
            {
                // The path is sought only for a tile that came this far, and the answer is kept,
                // also when there is none.
                if (!(nVerdict & CHutTileVerdicts::c_nPathKnown))
                    nVerdict |= CHutTileVerdicts::c_nPathKnown |
                                (PathExists(tpos, centre, 4.0f) ? CHutTileVerdicts::c_nPath : uint8_t(0));
                if (!(nVerdict & CHutTileVerdicts::c_nPath))
                    continue;
            }
            bPlaced = OrographHooks().pfnCreateNeutralHut(STileIndex(tpos)) != nullptr;
            // A hut, even one that failed to be made, may change what the tiles round it allow.
            verdicts.Forget();
        }
        // The huts already placed stay, and their number is the result.
        if (!bPlaced)
            return iHut;
    }
    return cHuts;
}

void COrograph::PlaceHutGroups(int cGroups, int x, int y, float fMinDistance, bool bPathCheck,
                               bool bMoreTries, bool bSpaced)
{
    for (int i = 0; i < cGroups; ++i)
    {
        // One group is a hut and a gas site round the same point. A failure of either ends all
        // remaining groups, which can leave a last hut without its site.
        if (PlaceHuts(1, x, y, fMinDistance, bPathCheck, bMoreTries, bSpaced) == 0)
            return;
        if (PlaceSiteCounts(1, 0, 0, x, y, fMinDistance, bPathCheck, false) == 0)
            return;
    }
}

// ---- piles ----

int COrograph::PlacePileCluster(int cPiles, int x, int y, bool bPathCheck, float fRadius, int nKind)
{
    if (cPiles < 1)
        return 0;
    const int c = int(fRadius);
    const STilePos centre = ClipBy(STilePos(x, y), 5);
    // A kind of -1 asks for a random one and costs a draw; a caller that names the kind leaves the
    // generator untouched here.
    if (nKind == -1)
        nKind = IGameGrunk::GetRandomAreaGrunkType(Rng());
    // The list of its kind is what later draws large piles to this centre. A kind outside the
    // range is left out of it but still enters the list of all clusters below.
    if (nKind >= 0 && nKind < IGameGrunk::TT_TOTAL)
        m_aaClusters[nKind].Add(STileIndex(centre));
    m_aaClusters[c_iAllPileClusters].Add(STileIndex(centre));
    for (int iPile = 0; iPile < cPiles; ++iPile)
    {
        CGameTile* pTile = nullptr;
        for (int iAttempt = 0; iAttempt < 21 && !pTile; ++iAttempt)
        {
            // For a radius of 20 this is a draw over 41 values less 20, so the offset lies in -20
            // .. 20.
            const int dy = Rng().RandomNormal(2 * c + 1) - c;
            const int dx = Rng().RandomNormal(2 * c + 1) - c;
            const STilePos tpos = ClipBy(STilePos(centre.x + dx, centre.y + dy), 2);
            CGameTile* pCandidate = tpos.GetGameTile();
            if (IsAvailableForPile(*pCandidate) && (!bPathCheck || PathExists(tpos, centre, 1.0f)))
                pTile = pCandidate;
        }
        // After 21 failed draws the free tile nearest the centre is taken instead. This search
        // does not ask for a path, even when the caller does.
        if (!pTile)
            pTile = FindNearest(&IsPileTile, nullptr, centre, c);
        if (!pTile)
            return iPile;
        CreateGrunkPile(pTile->GetTileIndex(), -1, nKind);
    }
    return cPiles;
}

void COrograph::PlaceRandomPileClusters(int cClusters, int cMinPiles, int cMaxPiles, float fMinDistance,
                                        bool bPathCheck)
{
    if (cClusters <= 0)
        return;
    const int cBudget = cClusters * 40 + 1;
    int cMade = 0;
    for (int iAttempt = 0; iAttempt < cBudget && cMade < cClusters; ++iAttempt)
    {
        STilePos tpos;
        tpos.y = Rng().Random(g_nMapTileHeight);
        tpos.x = Rng().Random(g_nMapTileWidth);
        tpos = ClipBy(tpos, 15);
        if (!IsAwayFromRecordedPositions(tpos, fMinDistance))
            continue;
        // With limits of 5 and 12 a cluster asks for 5 to 11 piles, as the upper limit itself is
        // not drawn. The cluster counts as made even if fewer piles, or none, found room.
        PlacePileCluster(cMinPiles + Rng().Random(cMaxPiles - cMinPiles), tpos.x, tpos.y, bPathCheck, 20.0f,
                         -1);
        ++cMade;
    }
}

void COrograph::MultiplyPiles(int nFactor)
{
    BASE_ASSERT(nFactor > 1);
    Base::TList<CMapObj> aPiles;
    CollectMapObjsOfType(MO_GRUNK_RESOURCE, aPiles);
    // One set of verdicts serves all the piles, since their search areas overlap.
    CPileTileVerdicts verdicts;
    for (int i = 0; i < aPiles.Count(); ++i)
    {
        CMapObj* pPile = aPiles[i];
        BASE_ASSERT(pPile->GetTile());
        if (!pPile->GetTile())
            continue;
        IGameGrunk* pGrunk = GetGrunk(pPile);
        const int nKind = pGrunk ? pGrunk->GetGrunkType() : IGameGrunk::TT_GAMESTART;
        // Starts at 1 because the pile itself is the first: a factor of 3 adds two more beside it.
        for (int n = 1; n < nFactor; ++n)
        {
            CGameTile* pTile = FindNearest(&CPileTileVerdicts::IsPileTile, &verdicts, pPile->GetTilePos(), 20);
            // If no tile within 20 is free now, none will be for the remaining copies of this pile
            // either, so the next pile is taken up.
            if (!pTile)
                break;
            CreateGrunkPile(pTile->GetTileIndex(), -1, nKind);
            verdicts.OnPilePlaced(*pTile);
        }
    }
}

bool COrograph::PlaceLargePilesAround(int nKind, const Base::TStack<STileIndex>& aCentres, int c1, int c2,
                                      int c3)
{
    static const MO_TYPE s_aTypes[3] = {MO_GFX_GRUNK_STRUCTURE_SMALL, MO_GFX_GRUNK_STRUCTURE_MED,
                                        MO_GFX_GRUNK_STRUCTURE_LARGE};
    for (int iCentre = 0; iCentre < aCentres.Count(); ++iCentre)
    {
        // The counts apply to each centre anew, not to all of them together. A count of -1 is
        // taken as none of that size, and -1 for all three ends the call with false.
        const int acGiven[3] = {c1, c2, c3};
        int acLeft[3];
        for (int s = 0; s < 3; ++s)
            acLeft[s] = acGiven[s] == -1 ? 0 : acGiven[s];
        if (c1 == -1 && c2 == -1 && c3 == -1)
            return false;
        const STileIndex tiCentre = aCentres[iCentre];
        // Sizes take turns, large first. With 1 small, 2 medium and 1 large the order is large,
        // medium, small, medium.
        int s = 2;
        while (acLeft[0] > 0 || acLeft[1] > 0 || acLeft[2] > 0)
        {
            if (acLeft[s] > 0)
            {
                // Taken off before the search, so that each turn brings the loop nearer its end.
                --acLeft[s];
                SLargePileTest test{s_aTypes[s], nKind};
                // The search looks for a fitting object within 25 tiles, not for an empty tile, so
                // large piles can stand only where such an object already is.
                auto* pPile = static_cast<CMapObj*>(
                    g_pMap->FindNearestMapObj(&MatchLargePileSpot, &test, tiCentre, 25, true));
                if (pPile)
                    CreateRuinPile(s_aTypes[s], pPile->GetTileIndex(), nKind, tiCentre);
                else
                    acLeft[s] = 0;
            }
            s = s == 0 ? 2 : s - 1;
        }
    }
    return true;
}

void COrograph::PlaceAllLargePiles()
{
    // A kind without recorded centres costs nothing, because the call then has no centre to walk.
    for (int k = 0; k < IGameGrunk::TT_TOTAL; ++k)
        PlaceLargePilesAround(k, m_aaClusters[k], IGameGrunk::GetLargeCountForGrunkArea(k, 0),
                              IGameGrunk::GetLargeCountForGrunkArea(k, 1),
                              IGameGrunk::GetLargeCountForGrunkArea(k, 2));
}

// ---- whole-map steps ----

void COrograph::PlaceStartResources(const SStartResourceParams& params)
{
    if (!HasPlayerPositions())
        return;
    const int nGameType = CGame::GameSettings()->core.nGameType;
    // Huts and piles are left out in missions, capture the flag and football; the sites below do
    // not depend on this.
    const bool bHutsAndPiles = !OrographHooks().pfnIsMission() &&
                               nGameType != SGameSettings::GT_CAPTURE_THE_FLAG &&
                               nGameType != SGameSettings::GT_FOOTBALL;
    // Raises a smaller distance to 5.5, so that callers cannot bring sites closer to a start; the
    // line below does the same for huts.
    const float fSiteDistance = params.fSiteDistance < 5.5f ? 5.5f : params.fSiteDistance;
    const float fHutMinDistance = params.fHutMinDistance < 5.5f ? 5.5f : params.fHutMinDistance;
    for (int t = 0; t < g_aTeams.Count(); ++t)
    {
        const Base::TList<CPlayer>& aPlayers = g_aTeams[t]->GetCPlayers();
        for (int p = 0; p < aPlayers.Count(); ++p)
        {
            CPlayer* pPlayer = aPlayers[p];
            if (!QualifiesForStart(pPlayer, false))
                continue;
            // Slots count from 1 and positions from 0, so slot 1 reads position 0. A player
            // without a recorded position gets nothing.
            const int iPos = pPlayer->GetSlot() - 1;
            if (iPos < 0 || iPos >= m_aPlayerPos.Size())
                continue;
            const STilePos start = m_aPlayerPos[iPos];
            const SPos posStart(float(start.x), float(start.y));
            const float fDir = pPlayer->GetStartDirection();
            // Picks the row of the balance tables: 1 for a team that starts together, 0 for the
            // others.
            const int row = IsTogetherTeam(pPlayer->GetTeam()) ? 1 : 0;
            const int race = pPlayer->GetRace();
            BASE_ASSERT(race >= 0 && race < RT_TOTAL);
            if (race < 0 || race >= RT_TOTAL)
                continue;

            if (bHutsAndPiles && params.fHutFactor != 0.0f)
                PlaceHuts(Base::RoundToInt(float(g_balance.m_aaBaseHutCount[row][race]) * params.fHutFactor),
                          start.x, start.y, fHutMinDistance, params.bPathCheck, true, false);

            if (params.bPlaceSites)
            {
                // A quarter turn from the start direction, so the sites lie to one side of the
                // start while the piles below lie ahead of it.
                const Base::CVector2D v = Base::SDir2D(fDir - Base::c_fPi / 2.0f).Vector2D();
                const STilePos spot =
                    ClampedTile(SPos(posStart.x + fSiteDistance * v.x, posStart.y + fSiteDistance * v.y));
                for (int i = 0; i < g_balance.m_aaBaseSitesGas[row][race]; ++i)
                    PlaceSiteNear(MO_GAS_SITE, spot.x, spot.y, fSiteDistance, true, params.bPathCheck, true);
                int cMetal = g_balance.m_aaBaseSitesMetal[row][race] + params.cExtraMetalSites;
                int cToxic = g_balance.m_aaBaseSitesToxic[row][race] + params.cExtraToxicSites;
                // Metal and toxic sites take turns, so neither kind claims all the near tiles.
                // With 2 metal and 1 toxic the order is metal, toxic, metal; a counter that drops
                // below 0 stays idle.
                while (cMetal > 0 || cToxic > 0)
                {
                    if (cMetal-- > 0)
                        PlaceSiteNear(MO_PRECIOUS_METAL_SITE, spot.x, spot.y, fSiteDistance, true,
                                      params.bPathCheck, true);
                    if (cToxic-- > 0)
                        PlaceSiteNear(MO_TOXIC_WASTE_SITE, spot.x, spot.y, fSiteDistance, true,
                                      params.bPathCheck, true);
                }
            }

            if (bHutsAndPiles && params.fPileFactor != 0.0f)
            {
                const float d = m_fStartPileDistance;
                const Base::CVector2D ahead = Base::SDir2D(fDir).Vector2D();
                const Base::CVector2D random = Base::CVector2D::RandomDirection(Rng());
                // The centre lies on a circle of radius d round the point d ahead of the start.
                // With d = 10 it is between 0 and 20 tiles from the start before clamping.
                const STilePos centre = ClampedTile(
                    SPos(posStart.x + d * ahead.x + d * random.x, posStart.y + d * ahead.y + d * random.y));
                PlacePileCluster(
                    Base::RoundToInt(float(g_balance.m_aaBaseGrunkCount[row][race]) * params.fPileFactor),
                    centre.x, centre.y, params.bPathCheck, params.fPileRadius, IGameGrunk::TT_GAMESTART);
            }
        }
    }
}

void COrograph::ScatterNeutralResources(const SScatterParams& params)
{
    if (!HasPlayerPositions())
        return;
    // The side of a square map with as many tiles. For 256 by 256 this gives m = 256 and e = 9, so
    // a density of 1 asks for 9 pile clusters.
    const int m = Base::RoundToInt(std::sqrt(float(g_cMapTileCount)));
    const int e = m / 32 + 1;

    PlaceRandomPileClusters(Base::RoundToInt(float(e) * params.fDensity), 5, 12,
                            params.fPileClusterMinDistance, params.bPathCheck);

    const int k = Base::RoundToInt(float(e) * params.fDensity);
    const int cHutBudget = k * 40 + 1;
    int cHutClusters = 0;
    for (int iAttempt = 0; iAttempt < cHutBudget && cHutClusters < k; ++iAttempt)
    {
        STilePos tpos;
        tpos.y = Rng().Random(g_nMapTileHeight);
        tpos.x = Rng().Random(g_nMapTileWidth);
        tpos = ClipBy(tpos, 15);
        if (!IsAwayFromRecordedPositions(tpos, 30.0f))
            continue;
        // Asks for 2 to 4 huts. The cluster is counted even when fewer find a place, so the loop
        // aims at a number of positions, not of huts.
        PlaceHuts(Rng().Random(3) + 2, tpos.x, tpos.y, params.fHutMinDistance, params.bPathCheck, false,
                  false);
        ++cHutClusters;
    }

    const int v = Base::RoundToInt(float(2 + m / 32) * params.fDensity);
    // With m = 256 and a density of 1, v is 2 + 8 = 10 and w is 600 attempts.
    const int w = 60 * v;
    int cPlacements = 0;
    for (int iAttempt = 1; iAttempt <= w && cPlacements < v; ++iAttempt)
    {
        // The first third of the attempts keeps 8 tiles more from the recorded positions, and the
        // rest settles for the plain distance. Of 600 attempts, 1 to 200 are the strict ones.
        const float fMinDistance =
            iAttempt <= w / 3 ? params.fSiteMinDistance + 8.0f : params.fSiteMinDistance;
        STilePos tpos;
        tpos.y = Rng().Random(g_nMapTileHeight);
        tpos.x = Rng().Random(g_nMapTileWidth);
        tpos = ClipBy(tpos, 12);
        if (!IsAwayFromRecordedPositions(tpos, fMinDistance))
            continue;
        // The gap to research sites loosens too: 30 tiles for attempts 1 to 149 of 600, then 15.
        if (IsObjWithin(&MatchResearchSite, nullptr, tpos, iAttempt < w / 4 ? 30 : 15))
            continue;
        PlaceRandomSites(Rng().Random(3) + 1, tpos.x, tpos.y, fMinDistance, params.bPathCheck, false, false);
        ++cPlacements;
    }
}

void COrograph::PlaceExpansion(const STilePos& tpos, const SExpansionParams& q)
{
    const int nGameType = CGame::GameSettings()->core.nGameType;
    // In capture the flag and football an expansion stays empty unless the game is a mission.
    if ((nGameType == SGameSettings::GT_CAPTURE_THE_FLAG || nGameType == SGameSettings::GT_FOOTBALL) &&
        !OrographHooks().pfnIsMission())
        return;
    PlaceSiteCounts(0, q.cMetalSites, q.cToxicSites, tpos.x, tpos.y, 0.0f, q.bPathCheck, false);
    const SPos centre(float(tpos.x), float(tpos.y));
    // The direction is random but the distance is fixed, so the spots lie on a circle round the
    // expansion, except where the map's border pulls them in.
    auto randomSpot = [&](float fDistance)
    {
        const Base::CVector2D dir = Base::CVector2D::RandomDirection(Rng());
        return ClampedTile(SPos(centre.x + fDistance * dir.x, centre.y + fDistance * dir.y));
    };
    int s = Base::RoundToInt(q.fSiteCountFactor * 4.0f);
    int h = q.cHutGroups;
    // Hut groups and sites take turns until both run out. Each counter drops whether or not its
    // placement worked, so the loop ends on a full map as well.
    while (h >= 1 || s >= 1)
    {
        if (h >= 1)
        {
            const STilePos spot = randomSpot(5.0f * q.fSpread);
            PlaceHutGroups(1, spot.x, spot.y, q.fHutMinDistance, q.bPathCheck, false, false);
            --h;
        }
        if (s >= 1)
        {
            const STilePos spot = randomSpot(5.0f * q.fSpread);
            PlaceRandomSites(1, spot.x, spot.y, q.fSiteMinDistance, q.bPathCheck, false, false);
            --s;
        }
    }
    int p = Base::RoundToInt(q.fPileCountFactor * 8.0f);
    while (p > 0)
    {
        const STilePos spot = randomSpot(8.0f * q.fSpread);
        // Asks for at least 3 piles, so the total may pass the goal: if 6 of 8 were made, the 2
        // left become a request for 3.
        const int cMade = PlacePileCluster(p > 3 ? p : 3, spot.x, spot.y, q.bPathCheck, 20.0f, -1);
        // Without this a spot with no room would leave p unchanged, and the loop might not end.
        if (cMade == 0)
            break;
        p -= cMade;
    }
}

void COrograph::PlaceCallerExpansions(const SExpansionParams& params)
{
    // Each expansion follows either the caller's parameters or its own; PlaceOwnExpansions handles
    // the second sort and skips those marked never to be placed.
    for (int i = 0; i < m_aExpansions.Count(); ++i)
        if (m_aExpansions[i].bCallerParams)
            PlaceExpansion(m_aExpansions[i].tpos, params);
}

void COrograph::PlaceOwnExpansions()
{
    for (int i = 0; i < m_aExpansions.Count(); ++i)
        if (!m_aExpansions[i].bCallerParams && !m_aExpansions[i].bNeverPlaced)
            PlaceExpansion(m_aExpansions[i].tpos, m_aExpansions[i].params);
}

void COrograph::MakeSceneryAttempts(int cAttempts, float fMaxAltitude, PFN_CREATE_SCENERY pfnCreate,
                                    Base::TStack<CMapObj*>* paMade)
{
    for (int i = 0; i < cAttempts; ++i)
    {
        // Each attempt costs one draw here, whatever becomes of the tile. The count is therefore
        // one of attempts, and crowded, steep or high ground ends up with less scenery.
        CGameTile* pTile = STileIndex(Rng().Random(g_cMapTileCount)).GetGameTile();
        if (!IsSceneryTile(*pTile, fMaxAltitude))
            continue;
        CMapObj* pObj = pfnCreate(pTile->GetTileIndex());
        if (pObj && paMade)
            paMade->Add(pObj);
    }
}

void COrograph::FinishPlacement()
{
    if (!HasPlayerPositions())
        return;
    // A map of 65536 tiles gives n = 85, and the altitude is then averaged over tiles 0, 20, 40,
    // 60 and 80.
    const int n = g_cMapTileCount / 768;
    float fSum = 0.0f;
    int cSampled = 0;
    for (int i = 0; i < n; i += 20)
    {
        fSum += STileIndex(i).GetGameTile()->GetAltitude();
        ++cSampled;
    }
    // With fewer than 768 tiles nothing is sampled, and the limit for scenery becomes 0.
    const float fMeanAltitude = cSampled > 0 ? fSum / float(cSampled) : 0.0f;

    // Keeps the first trees, since the last step below spreads more from them.
    Base::TStack<CMapObj*> aTrees;
    MakeSceneryAttempts(n, fMeanAltitude, &CreateDeadTree, &aTrees);

    Base::TList<CMapObj> aHuts;
    CollectMapObjsOfType(MO_HUT, aHuts);
    for (int i = 0; i < aHuts.Count(); ++i)
    {
        const STilePos h = aHuts[i]->GetTilePos();
        // A square of 7 by 7 tiles round the hut, cut off at the map's border so that each tile
        // read below exists.
        STileRect rc(h.x - 3, h.y - 3, h.x + 3, h.y + 3);
        rc.ClipFromBorder();
        for (int x = rc.left; x <= rc.right; ++x)
            for (int y = rc.top; y <= rc.bottom; ++y)
            {
                Base::TLinkedList<CMapObj>::Itr it(STilePos(x, y).GetGameTile()->GetObjs());
                for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                {
                    if (pObj->GetType() != MO_GRUNK_RESOURCE)
                        continue;
                    IGameGrunk* pGrunk = GetGrunk(pObj);
                    BASE_ASSERT(pGrunk);
                    // Has to happen before PlaceAllLargePiles, which searches by kind and should
                    // see these piles as near-hut ones.
                    if (pGrunk)
                        pGrunk->SetGrunkType(IGameGrunk::TT_NEAR_HUT);
                }
            }
    }

    PlaceAllLargePiles();
    MakeSceneryAttempts(n / 5, fMeanAltitude, &CreateRock, nullptr);
    MakeSceneryAttempts(n, fMeanAltitude, &CreateScrub, nullptr);
    // Comes last, so the extra trees take only ground that the large piles, rocks and scrub have
    // left open.
    SpreadScenery(&CreateDeadTree, aTrees, fMeanAltitude, 10.0f, 10.0f);
}

void COrograph::SpreadScenery(PFN_CREATE_SCENERY pfnCreate, const Base::TStack<CMapObj*>& aStructures,
                              float fMaxAltitude, float fMinStartDistance, float fSpread)
{
    // The new objects are not added to the list, so the spread goes one step out from the given
    // structures and then stops.
    for (int i = 0; i < aStructures.Count(); ++i)
    {
        const STilePos tpos = aStructures[i]->GetTilePos();
        for (int iAttempt = 0; iAttempt < 15; ++iAttempt)
        {
            // Both offsets are drawn before any test, so a rejected candidate uses as many draws
            // as an accepted one. With a spread of 10, a draw of 0.5 moves the candidate 5 tiles.
            const int dx = Base::RoundToInt(Rng().RandomNormal() * fSpread);
            const int dy = Base::RoundToInt(Rng().RandomNormal() * fSpread);
            const STilePos candidate(tpos.x + dx, tpos.y + dy);
            // A candidate off the map is dropped, not clipped, which keeps scenery from piling up
            // along the border.
            if (!candidate.IsOnMap() || IsNearPlayerStart(candidate.x, candidate.y, fMinStartDistance))
                continue;
            if (!IsSceneryTile(*candidate.GetGameTile(), fMaxAltitude))
                continue;
            // The loop goes on after a success, so one structure can gain up to 15 neighbours.
            pfnCreate(STileIndex(candidate));
        }
    }
}

} // namespace Game
