/*
 * Builds a map of raised mesas in three stages that must run in order on one object. The first
 * places the player starts and keeps the placement service. The second raises a mesa under each
 * start, scatters smaller ones by random draws and cuts one ramp per start, leaving behind
 * super-toxic points, caller expansions and start directions. The third reads these back to place
 * huts, sites, piles and resources. Both drawing loops test candidates through a painted mask that
 * has to agree with IsGoodMesaSite, the plain distance test.
 */
#include "Orograph/MapMesas.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/Map.h"
#include "Orograph/GeneratorHelpers.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"
#include "outside/Morvel/Morvel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Orograph
{

using Base::c_fPi;
using Game::CGame;
using Game::IGameOrograph;
using Game::SPos;
using Game::STilePos;

// Doubles with every full 32 tiles of width, less a quarter, less one: width 64 gives 3 * 4 / 4 -
// 1 = 2, and width 128 gives 3 * 16 / 4 - 1 = 11. At width 32 integer division gives 0, and below
// that -1; the callers' loops then simply do not run.
int CGenMapMesasImpl::ScatteredSiteCount(int nTileWidth)
{
    return (3 * (1 << (nTileWidth / 32))) / 4 - 1;
}

namespace
{

// The tiles a loop of draws would refuse as mesa sites (CGenMapMesasImpl::IsGoodMesaSite). The
// starts, spots and super-toxic points a site keeps its distance from only grow while the loop
// runs, so each is painted once onto the tiles it refuses, with the same test, when it first
// counts; a draw reads its tile's mark.
class CRefusedSites
{
public:
    // Keeps references to the generator and the three lists, so all must outlive this object.
    // aPoints has to be the generator's own m_aSuperToxicPoints, since IsGoodMesaSite reads that
    // member directly. Starts are painted here once; spots and points wait for the first query.
    CRefusedSites(const CGenMapMesasImpl& gen, const Base::TBlob<STilePos>& aPlayers,
                  const Base::TStack<STilePos>& aSpots, const Base::TStack<SPos>& aPoints, bool bSmall)
        : m_gen(gen), m_aPlayers(aPlayers), m_aSpots(aSpots), m_aPoints(aPoints), m_bSmall(bSmall),
          m_fPlayerDist(bSmall ? 33.0f : 44.0f), m_fOtherDist(bSmall ? 30.0f : 36.0f),
          m_nWidth(Game::g_pMap->GetTileWidth()), m_nHeight(Game::g_pMap->GetTileHeight()),
          m_abRefused(size_t(m_nWidth) * size_t(m_nHeight), 0)
    {
        const float fPlayerSquared = m_fPlayerDist * m_fPlayerDist;
        for (int i = 0; i < aPlayers.Size(); ++i)
            if (aPlayers[i].IsOnMap())
                Paint(SPos(float(aPlayers[i].x), float(aPlayers[i].y)), m_fPlayerDist, [&](const STilePos& t) {
                    return STilePos::DistSquared(t, aPlayers[i]) < fPlayerSquared;
                });
    }

    bool IsRefused(const STilePos& p)
    {
        // The unsigned casts turn negative coordinates into huge values, so one comparison per
        // axis catches both sides. Tiles off the map have no mark and take the full test instead.
        if (unsigned(p.x) >= unsigned(m_nWidth) || unsigned(p.y) >= unsigned(m_nHeight))
            return !m_gen.IsGoodMesaSite(p, m_aPlayers, m_aSpots, m_bSmall);
        // Comparing counts is enough only because the lists are appended to. An entry removed or
        // changed in place would leave stale marks.
        if (m_cSpotsPainted != m_aSpots.Count() || m_cPointsPainted != m_aPoints.Count())
            PaintNewcomers();
        const bool bRefused = m_abRefused[size_t(p.y) * size_t(m_nWidth) + size_t(p.x)] != 0;
#ifndef NDEBUG
        // Debug builds repeat the full test for every draw, so a change to the distances or
        // comparisons in one place but not the other shows up here.
        BASE_ASSERT(bRefused == !m_gen.IsGoodMesaSite(p, m_aPlayers, m_aSpots, m_bSmall));
#endif
        return bRefused;
    }

private:
    // Out of line: the draws mostly find nothing new, and the painting would cost them registers.
    [[gnu::noinline]] void PaintNewcomers()
    {
        const float fOtherSquared = m_fOtherDist * m_fOtherDist;
        for (; m_cSpotsPainted < m_aSpots.Count(); ++m_cSpotsPainted)
        {
            const STilePos spot = m_aSpots[m_cSpotsPainted];
            Paint(SPos(float(spot.x), float(spot.y)), m_fOtherDist,
                  [&](const STilePos& t) { return STilePos::DistSquared(t, spot) < fOtherSquared; });
        }
        for (; m_cPointsPainted < m_aPoints.Count(); ++m_cPointsPainted)
        {
            const SPos point = m_aPoints[m_cPointsPainted];
            // Points are compared as float positions while spots use squared tile distances,
            // exactly as IsGoodMesaSite does; mixing the two could flip tiles at the rim.
            Paint(point, m_fOtherDist, [&](const STilePos& t) { return point.Dist(t.ToPos()) < m_fOtherDist; });
        }
    }

    // Marks the tiles the test refuses among those within the distance and two tiles of the
    // centre, which hold every tile it can refuse.
    template <class TFn> void Paint(const SPos& centre, float fDist, TFn fnRefuses)
    {
        // For a distance of 44 the reach is 46, a window of at most 93 by 93 tiles, cut to the map
        // so that the index below stays in range.
        const int nReach = int(std::ceil(fDist)) + 2;
        const int xCentre = int(std::floor(centre.x));
        const int yCentre = int(std::floor(centre.y));
        for (int y = std::max(0, yCentre - nReach); y <= std::min(m_nHeight - 1, yCentre + nReach); ++y)
            for (int x = std::max(0, xCentre - nReach); x <= std::min(m_nWidth - 1, xCentre + nReach); ++x)
            {
                uint8_t& nRefused = m_abRefused[size_t(y) * size_t(m_nWidth) + size_t(x)];
                // Tiles already marked skip the test, and a mark is never taken back, so
                // overlapping circles merge into their union.
                if (!nRefused && fnRefuses(STilePos(x, y)))
                    nRefused = 1;
            }
    }

    const CGenMapMesasImpl& m_gen;
    const Base::TBlob<STilePos>& m_aPlayers;
    const Base::TStack<STilePos>& m_aSpots;
    const Base::TStack<SPos>& m_aPoints;
    bool m_bSmall;
    float m_fPlayerDist;
    float m_fOtherDist;
    int m_nWidth;
    int m_nHeight;
    int m_cSpotsPainted = 0;
    int m_cPointsPainted = 0;
    // Must stay declared after m_nWidth and m_nHeight: members are initialised in declaration
    // order and its size comes from both.
    std::vector<uint8_t> m_abRefused;
};

} // namespace

// Refuses a tile closer than a to a start on the map, or closer than b to a spot or super-toxic
// point. The comparisons are strict, so a tile exactly 44 from a start passes when bSmall is
// false. Any change here needs the same change in CRefusedSites.
bool CGenMapMesasImpl::IsGoodMesaSite(const STilePos& p, const Base::TBlob<STilePos>& aPlayers,
                                      const Base::TStack<STilePos>& aSpots, bool bSmall) const
{
    const float a = bSmall ? 33.0f : 44.0f;
    const float b = bSmall ? 30.0f : 36.0f;
    for (int i = 0; i < aPlayers.Size(); ++i)
        if (aPlayers[i].IsOnMap() && STilePos::DistSquared(p, aPlayers[i]) < a * a)
            return false;
    for (int i = 0; i < aSpots.Count(); ++i)
        if (STilePos::DistSquared(p, aSpots[i]) < b * b)
            return false;
    const SPos pos = p.ToPos();
    for (int i = 0; i < m_aSuperToxicPoints.Count(); ++i)
        if (m_aSuperToxicPoints[i].Dist(pos) < b)
            return false;
    return true;
}

// Records the centre even when there is no writable heightmap, because ChooseStartDirection scores
// against these points. The plateau's height is relative to m_fAverageHeight, which must therefore
// be computed first.
void CGenMapMesasImpl::BuildMesa(const STilePos& p, bool bSmall)
{
    m_aMesaPoints.Add(p.ToPos());
    const float r = bSmall ? c_fOtherRadius : c_fPlayerRadius;
    if (m_pWritableHeightmap)
        m_pWritableHeightmap->RaisePlateau(p.x, p.y, r, r + c_fSlopeWidth, m_fAverageHeight + 2500.0f, 0.0f, Rng());
}

// With no points recorded it returns q itself, which makes the caller's distance 0. On equal
// distances the earliest recorded point wins.
SPos CGenMapMesasImpl::FindNearestMesaPoint(const SPos& q) const
{
    SPos best = q;
    float fBest = 1e30f;
    for (int i = 0; i < m_aMesaPoints.Count(); ++i)
    {
        const float d = m_aMesaPoints[i].Dist(q);
        if (d < fBest)
        {
            fBest = d;
            best = m_aMesaPoints[i];
        }
    }
    return best;
}

// Tries 16 directions, 22.5 degrees apart, starting a quarter turn from the direction to the map's
// centre, then cuts a ramp along the best one and returns its angle. If every probe falls too near
// the border, the direction stays (1, 0).
float CGenMapMesasImpl::ChooseStartDirection(const STilePos& p)
{
    const float R = c_fPlayerRadius;
    const SPos c(Game::g_pMap->GetWidth() / 2.0f, Game::g_pMap->GetHeight() / 2.0f);
    const SPos pp = p.ToPos();
    const Base::SDir2D a0 = Base::SDir2D(Base::CVector2D(c.x - pp.x, c.y - pp.y)) + c_fPi / 2.0f;
    Base::CVector2D best(1.0f, 0.0f);
    float fBestScore = -1e8f;
    for (int k = 0; k < 16; ++k)
    {
        const float t = float(k) * c_fPi / 8.0f;
        Base::SDir2D dir = a0 + t;
        dir.Ensure2PiLimit();
        const Base::CVector2D u = dir.Vector2D();
        const SPos q(pp.x + u.x * 2.0f * R, pp.y + u.y * 2.0f * R);
        SPos qClipped = q;
        // A probe that clipping would move lies within 8 of the border, so that direction is
        // dropped rather than shortened.
        qClipped.ClipFromBorder(Base::SRect(8.0f, 8.0f, 8.0f, 8.0f));
        if (qClipped != q)
            continue;
        // Open ground counts most, but the start's own mesa point is on the list too, which caps
        // the distance near 2R. The second term favours small turns from a0: about 12.6 at t = 0,
        // falling to 0 at t = pi and rising again to about 11 at k = 15.
        const float fScore = q.Dist(FindNearestMesaPoint(q)) + 4.0f * std::fabs(c_fPi - t);
        if (fScore > fBestScore)
        {
            fBestScore = fScore;
            best = u;
        }
    }
    // The ramp runs from just inside the plateau's rim, at 0.975R, to 2.1R out on the open ground.
    const STilePos A(p.x + int(best.x * 0.975f * R), p.y + int(best.y * 0.975f * R));
    const STilePos B(p.x + int(best.x * 2.1f * R), p.y + int(best.y * 2.1f * R));
    if (m_pWritableHeightmap)
        m_pWritableHeightmap->BuildRamp(A.x, A.y, B.x, B.y, R / 1.05f, R / 1.05f * 1.2f, Rng());
    // The ramp's upper end joins the mesa points, so starts handled later also steer away from it.
    m_aMesaPoints.Add(A.ToPos());
    return float(Base::SDir2D(best));
}

// Draws y before x; swapping the two would change the map a given random sequence yields. A draw
// inside the margin is clipped, not repeated, so tiles along the margin's edge come up more often.
STilePos CGenMapMesasImpl::DrawSite(int nMargin) const
{
    // The map's tile size as the globals hold it, read without a virtual call for every draw.
    Base::CRandomNumberGenerator& rng = Rng();
    const int y = int(rng.Random(float(Game::g_nMapTileHeight)));
    const int x = int(rng.Random(float(Game::g_nMapTileWidth)));
    STilePos p(x, y);
    p.ClipFromBorder(Base::TRect<int>(nMargin, nMargin, nMargin, nMargin));
    return p;
}

void CGenMapMesasImpl::PlaceObjsPreTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings&,
                                               IGameOrograph& orograph)
{
    // GenerateTerrainImpl gets only a const service and returns early without this pointer,
    // leaving bare terrain.
    m_pOrograph = &orograph;
    orograph.SetStartPileDistance(7.0f);
    orograph.PlacePlayerStarts(65.0f, 0.5f, 0.875f, -0.875f, -0.125f, 0.2f, Base::SRect(15.0f, 15.0f, 15.0f, 15.0f));
}

void CGenMapMesasImpl::GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings&,
                                           const IGameOrograph&)
{
    const int TW = Game::g_pMap->GetTileWidth();
    const int TH = Game::g_pMap->GetTileHeight();
    BASE_ASSERT_TEXT(TW == pHeightmap->GetWidth(), "maptilesize.x == pHeightmap->GetWidth()");
    BASE_ASSERT_TEXT(TH == pHeightmap->GetHeight(), "maptilesize.y == pHeightmap->GetHeight()");
    pHeightmap->InitHeights(0.0f, Rng());
    float fSum = 0.0f;
    int cSamples = 0;
    // Samples every 16th tile each way, 64 samples on a 128 by 128 map, before any mesa is raised
    // so that plateaus do not lift the average.
    for (int x = 0; x < TW; x += 16)
        for (int y = 0; y < TH; y += 16)
        {
            fSum += pHeightmap->GetHeightAt(x, y);
            ++cSamples;
        }
    m_fAverageHeight = cSamples ? fSum / float(cSamples) : 0.0f;

    // The terrain stage records spots, which the read-only face of the service cannot: it
    // works with the service the first stage was handed.
    if (!m_pOrograph)
        return;
    IGameOrograph& orograph = *m_pOrograph;
    const Base::TBlob<STilePos> aPlayers(orograph.GetPlayerPositions());
    const Base::TStack<STilePos>& aSpots = orograph.GetExpansionPositions();
    for (int i = 0; i < aPlayers.Size(); ++i)
        if (aPlayers[i].IsOnMap())
            BuildMesa(aPlayers[i], false);

    const int K = ScatteredSiteCount(TW);
    int k = 0;
    // Uses the wide distances, 44 and 36, although the mesas built in this loop are the small
    // kind.
    CRefusedSites refused(*this, aPlayers, aSpots, m_aSuperToxicPoints, false);
    for (int s = 0; s < K; ++s)
        for (int nTry = 0; nTry < 1000; ++nTry)
        {
            const STilePos p = DrawSite(13);
            if (refused.IsRefused(p))
                continue;
            // Counts mesas built, not sites tried, so a site given up after 1000 draws does not
            // shift the pattern. With 11 built, k = 0, 3, 6 and 9 become super-toxic points and
            // the other seven expansions.
            if (k % 3 == 0)
                m_aSuperToxicPoints.Add(p.ToPos());
            else
                orograph.AddCallerExpansion(p);
            BuildMesa(p, true);
            ++k;
            break;
        }

    const Base::TList<Game::IGamePlayer>& aGamePlayers = CGame::Players();
    // Ramps come after all mesas stand, since the direction search needs every mesa point.
    for (int i = 0; i < aPlayers.Size(); ++i)
    {
        if (!aPlayers[i].IsOnMap())
            continue;
        const float d = ChooseStartDirection(aPlayers[i]);
        if (i < aGamePlayers.Count())
            aGamePlayers[i]->SetStartDirection(d);
    }
}

void CGenMapMesasImpl::PlaceObjsPostTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings&,
                                                IGameOrograph& orograph)
{
    const Base::TBlob<STilePos> aPlayers(orograph.GetPlayerPositions());
    const Base::TList<Game::IGamePlayer>& aGamePlayers = CGame::Players();
    for (int i = 0; i < aPlayers.Size() && i < aGamePlayers.Count(); ++i)
    {
        if (!aPlayers[i].IsOnMap())
            continue;
        const float d = aGamePlayers[i]->GetStartDirection();
        const Base::CVector2D u = Base::SDir2D(d).Vector2D();
        const SPos pp = aPlayers[i].ToPos();
        // Sets up an expansion 36 out from the start in its stored start direction, the one the
        // ramp was cut along, pulled in to stay 10 clear of the border.
        SPos q(pp.x + u.x * 36.0f, pp.y + u.y * 36.0f);
        q.ClipFromBorder(Base::SRect(10.0f, 10.0f, 10.0f, 10.0f));
        const STilePos t = q.TilePos();
        orograph.PlaceHutGroups(1, t.x, t.y, -1.0f, true, false, false);
        orograph.PlaceSites(1, 1, t.x, t.y, -1.0f, true, false);
        orograph.PlacePileCluster(5, t.x, t.y, true, 14.0f, 8);
        orograph.AddReservedExpansion(t);
        aGamePlayers[i]->SetStartDirection(d);
    }
    const int K = ScatteredSiteCount(Game::g_pMap->GetTileWidth());
    // A second scattering with the tighter distances, 33 and 30, and a smaller margin, so it can
    // use gaps the first one refused. These sites raise no mesa.
    CRefusedSites refused(*this, aPlayers, orograph.GetExpansionPositions(), m_aSuperToxicPoints, true);
    for (int s = 0; s < K; ++s)
        for (int nTry = 0; nTry < 1000; ++nTry)
        {
            const STilePos p = DrawSite(5);
            if (refused.IsRefused(p))
                continue;
            orograph.PlaceHutGroups(1, p.x, p.y, -1.0f, true, false, false);
            orograph.PlaceSites(1, 0, p.x, p.y, -1.0f, true, false);
            orograph.PlacePileCluster(12, p.x, p.y, true, 14.0f, -1);
            orograph.AddReservedExpansion(p);
            break;
        }
    orograph.CreateStartingObjects();
    for (int i = 0; i < m_aSuperToxicPoints.Count(); ++i)
    {
        const STilePos t = m_aSuperToxicPoints[i].TilePos();
        orograph.PlaceSuperToxicSite(t.x, t.y, true);
    }
    Game::SStartResourceParams start;
    start.fSiteDistance = 6.0f;
    start.fHutMinDistance = 6.0f;
    start.fHutFactor = 1.0f;
    start.bPathCheck = true;
    orograph.PlaceStartResources(start);
    Game::SExpansionParams fields;
    fields.fSiteMinDistance = 12.0f;
    fields.fHutMinDistance = 10.0f;
    fields.fSiteCountFactor = 1.0f;
    fields.fPileCountFactor = 0.1f;
    fields.bPathCheck = true;
    fields.fSpread = 1.0f;
    fields.cHutGroups = 1;
    orograph.PlaceCallerExpansions(fields);
    orograph.MultiplyPiles(8);
    orograph.FinishPlacement();
    // The points served only the terrain stage's direction search; left in place, they would count
    // as mesas if this object generated again.
    m_aMesaPoints.RemoveAll();
}

// Nothing here keeps the new generator, so its lifetime is the caller's to manage.
IOrographerator* CreateMesaTypeTerrainGenerator()
{
    return new CGenMapMesasImpl();
}

} // namespace Orograph
