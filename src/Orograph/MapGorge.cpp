/*
 * Lays out a round map in three stages. The first sets the starts on a circle around the centre,
 * hands resource spots to the orograph service and draws discs, rings and roads as temporary map
 * objects. The second stamps a brush wherever no map object is near, so the drawn shapes stay
 * open, and then removes them. The last adds sites and resources; it reads the map extent stored
 * by the second, so the stages have to run in this order.
 */
#include "Orograph/MapGorge.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/GameSettings.h"
#include "Orograph/GeneratorHelpers.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Vector2D.h"
#include "outside/Morvel/Morvel.h"

#include <algorithm>
#include <cmath>

namespace Orograph
{

using Base::c_fPi;
using Game::IGameOrograph;
using Game::IGamePlayer;
using Game::SPos;
using Game::STilePos;

void CGenMapHoge1Impl::OnAddPlayerColorsToAvoid(Base::TStack<float>& aFirst, Base::TStack<float>&)
{
    for (float f : {0.38f, 0.40f, 0.42f, 0.44f, 0.46f, 0.48f, 0.50f, 0.52f, 0.54f, 0.56f, 0.60f, 0.64f, 0.68f,
                    0.72f, 0.76f, 0.80f})
        aFirst.Add(f);
}

// The margin pulls the circle of starts in from the border and also bounds the clipping of starts
// and spots; 97 to 128 tiles give 24.
int CGenMapHoge1Impl::GorgeMargin(int nWidth)
{
    if (nWidth <= 96)
        return 20;
    if (nWidth <= 128)
        return 24;
    return nWidth <= 160 ? 28 : 30;
}

// Picks the symmetry lines, by start number k, that get a second spot near the centre. Above 160
// tiles each third one passes except the last: with 7 players k = 0 and 3 pass, while 6 is the
// last and fails.
bool CGenMapHoge1Impl::HasInnerSpot(int nWidth, int k, int cPlayers)
{
    if (nWidth > 160)
        return k % 3 == 0 && k != cPlayers - 1;
    if (nWidth > 128)
        return k == 0 || k == 3;
    return false;
}

// Grows faster than the width: at 192 tiles it is (64 / 11)^1.5, about 14 tiles from the centre.
float CGenMapHoge1Impl::InnerSpotDistance(int nWidth)
{
    return nWidth > 128 ? std::pow(float(nWidth - 128) / 11.0f, 1.5f) : 0.0f;
}

// Thins a drawn shape to one point in m_nPlotEvery. The counter runs on from shape to shape, so a
// new line need not begin with an occupied tile. Jitter is truncated towards zero: an offset of
// 2.9 moves the tile by 2.
bool CGenMapHoge1Impl::PlotPoint(const Base::TVector2D<int>& ptIn)
{
    ++m_cPlotted;
    if (m_cPlotted % m_nPlotEvery != 0)
        return true;
    Base::TVector2D<int> pt = ptIn;
    if (m_bPlotJitter)
    {
        const Base::CVector2D o = Base::CVector2D::RandomPosition(3.5f, Rng());
        pt.x += int(o.x);
        pt.y += int(o.y);
    }
    OccupyTileWithTempMapObj(STilePos(pt.x, pt.y));
    return true;
}

void CGenMapHoge1Impl::PlaceObjsPreTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings& gs,
                                               IGameOrograph& orograph)
{
    const int n = gs.CountActualPlayers(false);
    Base::TList<IGamePlayer> aPlayers;
    GetPlayersInPlacementOrder(aPlayers, true);
    if (!gs.core.bTeammatesTogether)
    {
        if (Rng().Random(3) == 0)
            AlternatePlayersByRating(aPlayers);
        InterleavePlayersByRating(aPlayers, Rng());
    }
    BASE_ASSERT_TEXT(n <= c_cMaxPlayers, "cPlayers <= 24");
    // Keeps the loops inside both aLocOfPlayer and the player list. The angle step still divides
    // by n, so of 30 players, 12 degrees apart, the 24 placed ones leave a gap in the circle.
    const int cPlaced = std::min({n, aPlayers.Count(), c_cMaxPlayers});
    if (n > c_cMaxPlayers)
        BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"Ice Gorge holds %d players: %d get no start\n", c_cMaxPlayers,
                   n - c_cMaxPlayers);

    const int W = Game::g_pMap->GetTileWidth();
    const float fHalf = float(W) / 2.0f;
    // Up to five players begin on a diagonal, so four of them stand towards the corners; more
    // begin at a random angle.
    const float a0 = n <= 5 ? float(Rng().Random(4)) * c_fPi / 2.0f + c_fPi / 4.0f : Rng().Random(c_fPi);
    const float fStep = 2.0f * c_fPi / float(std::max(n, 1));
    const int g = GorgeMargin(W);
    const float r0 = fHalf - float(g);
    float fPrev = r0;
    STilePos aLocOfPlayer[c_cMaxPlayers];
    for (int k = 0; k < cPlaced; ++k)
    {
        const float a = a0 + float(k) * fStep;
        const float s = a + fStep / 2.0f;
        // Lies 7.5 to 12.5 beyond r0. At width 128 r0 is 40, so a start 50 out along an axis would
        // be at tile 114, and the clip brings it back inside the margin.
        const float m = r0 - 2.5f + Rng().Random(5.0f) + 10.0f;
        STilePos p{int(fHalf + std::cos(a) * m), int(fHalf + std::sin(a) * m)};
        const int nClip = int(float(g) + Rng().Random(10.0f));
        p.ClipFromBorder(Base::TRect<int>(nClip, nClip, nClip, nClip));
        aLocOfPlayer[k] = p;
        aPlayers[k]->SetStartTile(p.TileIndex());
        aPlayers[k]->SetStartDirection(a + c_fPi / 2.0f);
        BreshFilledCircle(Base::TVector2D<int>(p.x, p.y), 9);

        // The spot lies 19 beyond the farther of this start and the one before, which can be off
        // the map; the clip, 9 tiles at width 128, brings it in.
        const float rr = 9.0f + 10.0f + std::max(fPrev, m);
        STilePos q{int(fHalf + std::cos(s) * rr), int(fHalf + std::sin(s) * rr)};
        const int nSpotClip = int(float(g) - 15.0f);
        q.ClipFromBorder(Base::TRect<int>(nSpotClip, nSpotClip, nSpotClip, nSpotClip));
        orograph.AddCallerExpansion(q);
        fPrev = m;
        if (HasInnerSpot(W, k, n))
        {
            const float rr2 = InnerSpotDistance(W);
            orograph.AddCallerExpansion(STilePos(int(fHalf + std::cos(s) * rr2), int(fHalf + std::sin(s) * rr2)));
        }
    }

    // The roads: a ring around every start, a road a third of the way in, and a ring road.
    const int c = W / 2;
    const int cTileHeightHalf = Game::g_pMap->GetTileHeight() / 2;
    Base::TVector2D<int> ptFirst;
    Base::TVector2D<int> ptPrevious;
    for (int k = 0; k < cPlaced; ++k)
    {
        const Base::TVector2D<int> p(aLocOfPlayer[k].x, aLocOfPlayer[k].y);
        const Base::TVector2D<int> q((2 * p.x + c) / 3, (2 * p.y + cTileHeightHalf) / 3);
        // Each SetPlot holds for the draws after it: the ring keeps every point in place, the
        // roads are dotted and ragged.
        SetPlot(1, false);
        BreshCircle(p, 7, false);
        SetPlot(3, true);
        BreshLine(p, q);
        SetPlot(4, true);
        if (k > 0)
            BreshLine(q, ptPrevious);
        else
            ptFirst = q;
        ptPrevious = q;
    }
    if (cPlaced > 0)
    {
        SetPlot(4, true);
        BreshLine(ptPrevious, ptFirst);
    }
}

// Skips the tile unless the nearest map object is farther off than half the brush plus 2.5: a
// brush 20 wide needs more than 12.5. Otherwise the position is scaled to heightmap samples and
// the brush centred there.
void CGenMapHoge1Impl::StampBrushAt(int iTile, Morvel::IHeightmap& heightmap, const CMapObjDistances& distances)
{
    const SPos pos = STilePos(Game::STileIndex(iTile)).ToPos();
    const float h = float(m_brush.GetWidth()) / 2.0f;
    // Only whether an object lies within the clearance matters, so the search reaches just past it
    // and the distance is asked rounded up to it, looking no farther than half a tile past it.
    const float fClearance = 2.5f + h;
    if (!(distances.DistToClosestRoundedUp(pos, int(fClearance) + 2, fClearance + 0.5f, &fClearance, 1) >
          fClearance))
        return;
    const int hx = int(pos.x * m_fHeightmapWidth / m_posExtent.x);
    const int hy = int(pos.y * m_fHeightmapHeight / m_posExtent.y);
    heightmap.StampLifts(int(float(hx) - h), int(float(hy) - h), m_lifts, 1);
}

void CGenMapHoge1Impl::GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings&,
                                           const IGameOrograph&)
{
    LoadBrush(m_brush, u"valleys0.bmp");
    m_lifts = Morvel::CStampLifts(m_brush, 0.0f);
    m_posExtent = SPos(Game::g_pMap->GetWidth(), Game::g_pMap->GetHeight());
    m_fHeightmapWidth = float(pHeightmap->GetWidth());
    m_fHeightmapHeight = float(pHeightmap->GetHeight());
    // Stamps place no objects, so the objects are collected once for every clearance question.
    const CMapObjDistances distances(true);
    const int cTiles = Game::g_cMapTileCount;
    for (int i = 0; i < cTiles; i += 2)
        StampBrushAt(i, *pHeightmap, distances);
    const float X = m_posExtent.x;
    const float Y = m_posExtent.y;
    auto stampNear = [&](const SPos& at) {
        // The spread is a fifth of the heightmap's width, so many points around a corner miss the
        // map. They are dropped, not clipped, and so do not pile up on the border.
        const Base::CVector2D o = Base::CVector2D::RandomNormalPosition(m_fHeightmapWidth / 5.0f, Rng());
        const SPos p(at.x + o.x, at.y + o.y);
        if (p.IsOnMap())
            StampBrushAt(p.TileIndex().i, *pHeightmap, distances);
    };
    const int n = cTiles / 128;
    for (const SPos& corner : {SPos(0.0f, 0.0f), SPos(X, 0.0f), SPos(0.0f, Y), SPos(X, Y)})
        for (int i = 0; i < n; ++i)
            stampNear(corner);
    for (float t = 0.0f; t < X; t += 1.0f)
        for (const SPos& at : {SPos(0.0f, t), SPos(t, 0.0f), SPos(X, t), SPos(t, Y)})
            stampNear(at);
    m_lifts = Morvel::CStampLifts();
    m_brush.Clear();
    // The temporary objects hold the stamps off the starts and roads, so they may go only after
    // the last stamp.
    DestroyTempMapObjs();
}

void CGenMapHoge1Impl::PlaceObjsPostTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings& gs,
                                                IGameOrograph& orograph)
{
    AdjustTileFlatness(2.0f, 3.0f);
    const SPos posCentre(m_posExtent.x / 2.0f, m_posExtent.y / 2.0f);
    const STilePos tposCentre = posCentre.TilePos();
    orograph.PlaceSuperToxicSite(tposCentre.x, tposCentre.y, true);
    const int cPlayers = gs.CountActualPlayers(false);
    const bool bAlone = gs.CountActualTeams(false) == cPlayers;
    if ((bAlone ? Rng().Random(2) : Rng().Random(4)) == 0)
    {
        const Base::TStack<STilePos> aSpots(orograph.GetExpansionPositions());
        // The distance test leaves out spots close to the central site, such as an inner spot 14
        // tiles from the centre at width 192.
        for (int i = 0; i < aSpots.Count(); ++i)
            if (aSpots[i].ToPos().Dist(posCentre) > 30.0f)
                orograph.PlaceSuperToxicSite(aSpots[i].x, aSpots[i].y, true);
    }
    orograph.CreateStartingObjects();
    Game::SStartResourceParams start;
    start.fSiteDistance = 7.0f;
    start.fHutMinDistance = 7.0f;
    start.fHutFactor = 1.0f;
    start.bPathCheck = true;
    start.cExtraMetalSites = 1;
    if (cPlayers <= 2)
        start.cExtraToxicSites = 1;
    orograph.PlaceStartResources(start);
    Game::SExpansionParams fields;
    fields.fSiteMinDistance = 12.0f;
    fields.fHutMinDistance = 10.0f;
    fields.fSiteCountFactor = 0.0f;
    fields.fPileCountFactor = 0.5f;
    fields.bPathCheck = true;
    fields.fSpread = 0.75f;
    fields.cHutGroups = 1;
    fields.cMetalSites = 1;
    fields.cToxicSites = 1;
    orograph.PlaceCallerExpansions(fields);
    orograph.MultiplyPiles(9);
    orograph.FinishPlacement();
}

IOrographerator* CreateHoge1TypeTerrainGenerator()
{
    return new CGenMapHoge1Impl();
}

} // namespace Orograph
