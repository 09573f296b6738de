/*
 * Lays each lane as a row of temporary objects, raises ridges wherever no object is near and puts
 * resources on the spots chosen along the lanes. The stages hand over through the map itself: the
 * first sets the starts and occupies tiles, the second stamps by the distance to the nearest
 * object and then destroys the temporary ones, and the third fills the expansions the first has
 * registered. They must run in that order, for without the plotted lanes the ridges would have
 * nothing to keep clear of.
 */
#include "Orograph/MapTrenches.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/Map.h"
#include "GameBase/GameSettings.h"
#include "Orograph/GeneratorHelpers.h"
#include "outside/Base/Random.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"

#include <algorithm>
#include <cmath>

namespace Orograph
{

using Game::IGameOrograph;
using Game::IGamePlayer;
using Game::SPos;
using Game::STilePos;

// With W and H of 128 and N of 8, T is 14, B is 114 and d is 3; lanes 1 and 2 carry spots, S is 8
// / 2 = 4 and G0 is 128 / 6, about 21.3 tiles.
STrenchLayout STrenchLayout::For(int W, int H, int N)
{
    STrenchLayout l;
    l.T = H >= 128 ? 14 : 10;
    l.B = H >= 128 ? H - 14 : H - 12;
    l.d = int(float(H) / 32.0f) - 1;
    l.bBig = H >= 192;
    l.b = l.bBig ? 1 : 0;
    l.w2 = l.bBig ? l.d - 1 : l.d;
    const int cSpotLanes = l.w2 - l.b - 1;
    // A low map has no spot lane: H of 64 gives d = 1 and cSpotLanes = 0, so S stays 0 and the
    // division is avoided.
    l.S = cSpotLanes > 0 ? int(std::ceil(float(N) / float(cSpotLanes))) : 0;
    l.G0 = float(W) / (float(l.S) + 2.0f);
    return l;
}

// Compares squared distances, and a point exactly g away still counts as near.
bool CGenMapCrestwickImpl::IsNearAny(const STilePos& c, const Base::TStack<STilePos>& aList, float g)
{
    for (int i = 0; i < aList.Count(); ++i)
        if (STilePos::DistSquared(c, aList[i]) <= g * g)
            return true;
    return false;
}

bool CGenMapCrestwickImpl::PlotPoint(const Base::TVector2D<int>& pt)
{
    OccupyTileWithTempMapObj(STilePos(pt.x, pt.y));
    return true;
}

// Spreads a team evenly along its row: 4 members on 128 tiles get a step of 32 and stand near 16,
// 48, 80 and 112, each shifted by up to 3 tiles at random.
void CGenMapCrestwickImpl::PlaceStarts(const STrenchLayout& layout, int W)
{
    const Base::TList<Game::IGameTeam>& aTeams = Game::CGame::Teams();
    for (int i = 0; i < aTeams.Count(); ++i)
    {
        const Base::TList<IGamePlayer>& aMembers = aTeams[i]->GetGamePlayers();
        const int n = aMembers.Count();
        // On a big map the first row takes half the team, rounded down but at least one; of 5
        // members, 2 stand here and 3 in the second row.
        int w = layout.bBig ? std::max(1, n / 2) : n;
        // An empty team has to be skipped before the division by w.
        if (w <= 0)
            continue;
        int step = W / w;
        int x = step / 2;
        int row = i == 1 ? layout.T : layout.B;
        bool bSecondRow = false;
        for (int k = 0; k < n; ++k)
        {
            if (layout.bBig && !bSecondRow && k >= w)
            {
                bSecondRow = true;
                // This is reached only with a member still to place, so n - w is at least 1 and
                // can divide W.
                w = n - w;
                step = W / w;
                x = step / 2;
                row = i == 1 ? row + 28 : row - 28;
            }
            STilePos p(x + Rng().Random(6) - 3, row);
            p.ClipFromBorder();
            aMembers[k]->SetStartTile(p.TileIndex());
            aMembers[k]->SetStartDirection(i == 1 ? 0.0f : 3.14159f);
            x += step;
        }
    }
}

// Draws random candidates until S of them lie more than g apart and away from the starts. A pass
// that fails after 1000 draws is thrown away whole, and the next one begins with smaller
// distances; by the fifth, g is about 0.41 of G0 and R about 23.
void CGenMapCrestwickImpl::ChooseSpots(const STrenchLayout& layout, const Base::TStack<STilePos>& aCandidates,
                                       Base::TStack<STilePos>& aTaken, IGameOrograph& orograph)
{
    float g = layout.G0;
    float R = 35.0f;
    Base::TStack<STilePos> aChosen;
    for (int nPass = 0; nPass < 5; ++nPass)
    {
        aChosen.RemoveAll();
        for (int nTry = 0; nTry < 1000 && !aCandidates.IsEmpty(); ++nTry)
        {
            const STilePos c = aCandidates[Rng().Random(aCandidates.Count())];
            if (IsNearAny(c, aChosen, g))
                continue;
            // A draw too close to a start is rejected and also throws out a random earlier choice,
            // which opens up a selection whose first picks block the rest.
            if (!orograph.IsNearPlayerStart(c.x, c.y, R))
            {
                aChosen.Add(c);
                if (aChosen.Count() >= layout.S)
                    break;
            }
            else if (aChosen.Count() >= 2)
                aChosen.RemoveAt(Rng().Random(aChosen.Count()));
        }
        if (aChosen.Count() >= layout.S)
            break;
        g *= 0.8f;
        R *= 0.9f;
    }
    // After a failed fifth pass this may register fewer than S spots.
    for (int i = 0; i < aChosen.Count(); ++i)
    {
        const STilePos& c = aChosen[i];
        orograph.AddCallerExpansion(c);
        aTaken.Add(c);
        // The lane itself is plotted 2 tiles above and below its line; these two marks widen it
        // around the spot.
        Plot(c.x, c.y + 4);
        Plot(c.x, c.y - 4);
    }
}

// Needs the rows filled in lane order and aTaken already holding the resource spots, so that
// passages keep their distance from them as well as from one another.
void CGenMapCrestwickImpl::PlacePassages(const STrenchLayout& layout,
                                         const Base::TStack<Base::TStack<STilePos>>& aRows,
                                         Base::TStack<STilePos>& aTaken)
{
    for (int j = 0; j < layout.d && j < aRows.Count(); ++j)
    {
        const Base::TStack<STilePos>& aRow = aRows[j];
        if (aRow.IsEmpty())
            continue;
        for (int t = 0; t < 1000; ++t)
        {
            const STilePos c = aRow[Rng().Random(aRow.Count())];
            float g = layout.G0;
            if (t >= 600)
                g *= 0.5f;
            else if (t >= 300)
                g *= 0.25f;
            // The last try lays the passage even where it crowds a taken point.
            if (t < 999 && (IsNearAny(c, aTaken, g) || IsNearAny(STilePos(c.x, c.y + 36), aTaken, g)))
                continue;
            aTaken.Add(c);
            // Marks lie 4 tiles apart, yet the strip stays open, because no ridge is stamped
            // within 7 tiles of an object.
            for (int k = 0; k <= 36; k += 4)
            {
                STilePos p(c.x, c.y + k);
                p.ClipFromBorder(Base::TRect<int>(8, 8, 8, 8));
                Plot(p.x, p.y);
            }
            break;
        }
    }
}

// PlaceStarts comes before the lanes because ChooseSpots asks for the distance to the player
// starts.
void CGenMapCrestwickImpl::PlaceObjsPreTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings& gs,
                                                   IGameOrograph& orograph)
{
    const int W = Game::g_pMap->GetTileWidth();
    const int H = Game::g_pMap->GetTileHeight();
    const STrenchLayout layout = STrenchLayout::For(W, H, gs.aPlayers.Count());
    orograph.SetStartPileDistance(6.0f);
    const STilePos tposCentre = SPos(Game::g_pMap->GetWidth() / 2.0f, Game::g_pMap->GetHeight() / 2.0f).TilePos();
    orograph.PlaceSuperToxicSite(tposCentre.x, tposCentre.y, true);
    PlaceStarts(layout, W);

    Base::TStack<Base::TStack<STilePos>> aRows;
    Base::TStack<STilePos> aTaken;
    // The test of layout.d guards the division below; with d of 0 or less no lane is laid.
    for (int j = 0; j <= layout.d && layout.d > 0; ++j)
    {
        // Blends from T to B: with T 14, B 114 and d 3, lane 1 lies at (114 + 2 * 14) / 3, about
        // row 47.3.
        const float fRowY = (float(j) * float(layout.B) + float(layout.d - j) * float(layout.T)) / float(layout.d);
        float y = fRowY;
        const int r0 = int(Rng().Random(layout.G0));
        Base::TStack<STilePos> aCandidates;
        aRows.Add(Base::TStack<STilePos>());
        for (int x = 0; x < W; x += 2)
        {
            y = y + Rng().Random(5.0f) - 2.5f;
            // Pulls the random walk a quarter of the way back to its row. With steps of at most
            // 2.5 the line cannot stray more than 7.5 rows from it.
            y = 0.25f * fRowY + 0.75f * y;
            STilePos p(x, int(y));
            p.ClipFromBorder();
            Plot(p.x, p.y + 2);
            Plot(p.x, p.y - 2);
            if (j < layout.d)
            {
                STilePos q = p;
                q.ClipFromBorder(Base::TRect<int>(6, 6, 6, 6));
                // Points left of the random start r0 + 6 are moved onto that column, not dropped,
                // so it is drawn more often than others.
                q.x = std::max(q.x, r0 + 6);
                if (layout.IsSpotLane(j))
                    aCandidates.Add(q);
                aRows[j].Add(q);
            }
        }
        if (layout.IsSpotLane(j))
            ChooseSpots(layout, aCandidates, aTaken, orograph);
    }
    if (m_bPassages)
        PlacePassages(layout, aRows, aTaken);
    orograph.CreateStartingObjects();
}

void CGenMapCrestwickImpl::GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings&,
                                               const IGameOrograph&)
{
    Imagra::CPixmap ridge;
    Imagra::CPixmap edge;
    LoadBrush(ridge, u"valleys1.bmp");
    LoadBrush(edge, u"valleys0.bmp");
    const Morvel::CStampLifts ridgeLifts(ridge, 0.0f);
    const Morvel::CStampLifts edgeLifts(edge, 0.0f);
    const SPos E(Game::g_pMap->GetWidth(), Game::g_pMap->GetHeight());
    pHeightmap->InitHeights(0.0f, Rng());
    const int hmW = pHeightmap->GetWidth();
    const int hmH = pHeightmap->GetHeight();
    float afGrid[16][16];
    // Samples the ground before any stamp, as the base from which the height limit below is
    // measured.
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            afGrid[i][j] = pHeightmap->GetHeightAt(int(float(hmW) / 16.0f * float(i)), int(float(hmH) / 16.0f * float(j)));
    // Stamps place no objects, so the objects are collected once for every distance question.
    const CMapObjDistances distances(true);
    const float afEdges[2] = {7.0f, 14.0f};
    const int cTiles = Game::g_cMapTileCount;
    // Advances 1 to 4 tiles at random, so about two tiles in five are tried and the stamps form no
    // regular pattern.
    for (int t = 0; t < cTiles; t += Rng().Random(4) + 1)
    {
        const SPos pos = Game::STileIndex(t).ToPos();
        // The search reaches 38 tiles; only whether the closest object lies within 7 or 14 tells,
        // so a reach just past 14 decides alike, and so does the distance rounded up to 7 or 14
        // (none beyond) looking no farther than just past 14.
        const float dist = distances.DistToClosestRoundedUp(pos, 16, 14.5f, afEdges, 2);
        if (!(dist > 7.0f))
            continue;
        const int hx = int(pos.x * float(hmW) / E.x);
        const int hy = int(pos.y * float(hmH) / E.y);
        const float h = pHeightmap->GetHeightAt(hx, hy);
        const int gi = std::clamp(int(std::floor(float(hx) * 16.0f / float(hmW))), 0, 15);
        const int gj = std::clamp(int(std::floor(float(hy) * 16.0f / float(hmH))), 0, 15);
        // Ground that has already risen 2500 or more above its cell's sample gets no further
        // stamp, which keeps overlapping stamps from piling up without end.
        if (!(afGrid[gi][gj] + 2500.0f > h))
            continue;
        if (dist > 14.0f)
        {
            pHeightmap->StampLifts(hx - ridge.GetWidth() / 2, hy - ridge.GetHeight() / 2, ridgeLifts, 1);
            pHeightmap->StampLifts(hx - ridge.GetWidth() / 2, hy - ridge.GetHeight() / 2, ridgeLifts, 1);
        }
        else
            pHeightmap->StampLifts(hx - edge.GetWidth() / 2, hy - edge.GetHeight() / 2, edgeLifts, 1);
    }
    ridge.Clear();
    edge.Clear();
    // The distances have been used by now, so the lane marks can go before resources are placed.
    DestroyTempMapObjs();
}

void CGenMapCrestwickImpl::PlaceObjsPostTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings&,
                                                    IGameOrograph& orograph)
{
    AdjustTileFlatness(1.5f, 2.2f);
    Game::SStartResourceParams start;
    start.fSiteDistance = 4.0f;
    start.fHutMinDistance = 4.0f;
    start.fHutFactor = 1.0f;
    start.bPathCheck = true;
    orograph.PlaceStartResources(start);
    Game::SExpansionParams fields;
    fields.fSiteMinDistance = 4.0f;
    fields.fHutMinDistance = 4.0f;
    fields.fSiteCountFactor = 0.65f;
    fields.fPileCountFactor = 1.0f;
    fields.bPathCheck = false;
    fields.fSpread = 0.5f;
    fields.cHutGroups = 2;
    // Serves the points that ChooseSpots passed to AddCallerExpansion.
    orograph.PlaceCallerExpansions(fields);
    orograph.MultiplyPiles(8);
    orograph.FinishPlacement();
}

IOrographerator* CreateCrestwickTypeTerrainGenerator(bool bPassages)
{
    // The caller gets a bare pointer from new; nothing here keeps or frees it.
    return new CGenMapCrestwickImpl(bPassages);
}

} // namespace Orograph
