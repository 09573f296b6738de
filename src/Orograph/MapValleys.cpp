/*
 * Builds maps that are symmetric about their centre: spots are drawn in about one half, repeated
 * half a turn further on and linked by valleys of temporary objects, and the ground away from
 * those objects is then raised by brush strokes stamped in mirrored pairs. One generator serves
 * several kinds of map, told apart by m_kind. The stage before the terrain sets m_posCentre and
 * collects m_aSuperToxicCandidates; the terrain stage mirrors its strokes through that centre, and
 * the last stage picks super toxic sites from those candidates. The stages therefore depend on
 * running in that order, on the same object.
 */
#include "Orograph/MapValleys.h"

#include "Orograph/GeneratorHelpers.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "GameBase/GameSettings.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Orograph
{

using Base::c_fPi;
using Game::CGame;
using Game::IGameOrograph;
using Game::IGamePlayer;
using Game::SPos;
using Game::STilePos;

namespace
{

SPos ToSPos(const Base::CVector2D& v)
{
    return SPos(v.x, v.y);
}

// Rounds up, so that a remainder still gets a cell of its own: 100 over 16 gives 7.
int CeilDiv(float f, float fStep)
{
    return int(std::ceil(f / fStep));
}

// A spot of the half map at the point, facing away from the centre.
SMapSpot MakeSpot(const Base::CVector2D& pt, const SPos& posCentre, bool bPlayerSpot)
{
    SMapSpot spot;
    spot.pos = ToSPos(pt);
    // Direction and distance from the centre are kept beside the position because the placement
    // later turns the spot by adding angles to dir and measuring fDistance outward again.
    spot.dir = Base::SDir2D(Base::CVector2D(pt.x - posCentre.x, pt.y - posCentre.y));
    spot.fDistance = spot.pos.Dist(posCentre);
    spot.bPlayerSpot = bPlayerSpot;
    spot.posMirror = Along(posCentre, spot.dir + c_fPi, spot.fDistance);
    return spot;
}

// Disjoint sets over the endpoints: a root holds its set's size, any other entry its parent.
int FindRoot(const Base::TStack<bool>& abRoot, const Base::TStack<int>& anParentOrSize, int i)
{
    // Walks up the parents without shortening the path. The walk stays short because UniteSets
    // hangs the smaller set below the larger one.
    while (!abRoot[i])
        i = anParentOrSize[i];
    return i;
}

// Both arguments must be roots and differ; for any other entry the number read as a size would be
// a parent's index. With equal sizes the first root stays.
void UniteSets(Base::TStack<bool>& abRoot, Base::TStack<int>& anParentOrSize, int iFirst, int iSecond)
{
    int iKeep = iFirst;
    int iAbsorb = iSecond;
    if (anParentOrSize[iSecond] > anParentOrSize[iFirst])
        std::swap(iKeep, iAbsorb);
    // The absorbed size has to be added before its slot is overwritten with the parent's index
    // below.
    anParentOrSize[iKeep] += anParentOrSize[iAbsorb];
    abRoot[iAbsorb] = false;
    anParentOrSize[iAbsorb] = iKeep;
}

int CompareEdgeLengths(const SEdge* a, const SEdge* b)
{
    if (a->fLength < b->fLength)
        return -1;
    return a->fLength > b->fLength ? 1 : 0;
}

} // namespace

// ---- shared pieces ----

// The point reflection through the centre (the turn by m_dirMirror, pi), exact in floats.
SPos CValleyGenerator::Mirror(const SPos& pos) const
{
    return SPos(2.0f * m_posCentre.x - pos.x, 2.0f * m_posCentre.y - pos.y);
}

// Draws grid sections without repeating one and appends their points in random order, which is
// what makes the greedy choice in the callers vary from map to map. A cSpots of -1 takes every
// section.
void CValleyGenerator::MakeGridPoints(int cColumns, int cRows, float x0, float y0, float x1, float y1,
                                      Base::CRandomNumberGenerator& rng, int cSpots,
                                      Base::TStack<Base::CVector2D>& aOut)
{
    const int cSections = cColumns * cRows;
    if (cSpots == -1)
        cSpots = cSections;
    BASE_ASSERT_TEXT(cSpots <= cSections, "cSpots <= cSectionsTotal");
    Base::TStack<int> aSections;
    for (int i = 0; i < cSections; ++i)
        aSections.Add(i);
    const float w = x1 - x0;
    const float h = y1 - y0;
    for (int i = 0; i < cSpots && !aSections.IsEmpty(); ++i)
    {
        const int d = rng.Random(aSections.Count());
        const int s = aSections[d];
        aSections.RemoveAt(d);
        // Sections are numbered row by row: with 8 columns, section 10 is column 2 of row 1.
        const int c = s % cColumns;
        const int r = s / cColumns;
        // The outer columns lie exactly on x0 and x1: 8 columns from 16 to 112 stand 96 / 7, about
        // 13.7, apart. A single column goes to the middle, since cColumns - 1 would be a division
        // by zero.
        const float fx = cColumns == 1 ? 0.5f : float(c) / float(cColumns - 1);
        const float fy = cRows == 1 ? 0.5f : float(r) / float(cRows - 1);
        aOut.Add(Base::CVector2D(x0 + fx * w, y0 + fy * h));
    }
}

// Tests the mirrored places too, because a spot near the centre line can crowd the other half's
// copy of a neighbour.
bool CValleyGenerator::IsTooCloseToSpots(const Base::TStack<SMapSpot>& aSpots, const SPos& pos, float fMinDist)
{
    for (int i = 0; i < aSpots.Count(); ++i)
        if (aSpots[i].pos.Dist(pos) < fMinDist || aSpots[i].posMirror.Dist(pos) < fMinDist)
            return true;
    return false;
}

// Answers -1 for an empty list. JoinEndpoints uses the result as an index unchecked, so it may be
// called only with at least one endpoint; of equally near ones the first wins.
int CValleyGenerator::FindNearestEndpoint(const STilePos& tpos, const Base::TStack<STilePos>& aEndpoints)
{
    float fBest = 1e9f;
    int iBest = -1;
    for (int i = 0; i < aEndpoints.Count(); ++i)
    {
        const float d = TileDist(tpos, aEndpoints[i]);
        if (d < fBest)
        {
            fBest = d;
            iBest = i;
        }
    }
    return iBest;
}

// The count grows with the map's side: up to 96 tiles gives 1 or 2, up to 128 gives 2 or 3, and
// beyond 224 it is fixed at 5, or at 6 for even valleys wider than 288.
int CValleyGenerator::DrawThroughLineCount(float fSide) const
{
    if (fSide <= 96.0f)
        return Rng().Random(2) + 1;
    if (fSide <= 128.0f)
        return Rng().Random(2) + 2;
    if (fSide <= 160.0f)
        return Rng().Random(2) + 3;
    if (fSide <= 224.0f)
        return Rng().Random(2) + 4;
    if (m_kind != VK_EVEN_VALLEYS || fSide <= 288.0f)
        return 5;
    return 6;
}

// Every third spot gets piles alone; the others get a number of draws that shrinks as players
// increase. iSpot counts from 1, so with a remainder of 0 the third spot is the first to hold
// piles.
void CValleyGenerator::DrawSpotCounts(SMapSpot& spot, int iSpot, int nPhase, int n, bool bFlatSpot) const
{
    spot.cToxicSites = spot.cMetalSites = spot.cPiles = spot.cHuts = 0;
    int cDraws = 0;
    switch (m_kind)
    {
    case VK_EVEN_VALLEYS:
        if (iSpot % 3 == nPhase)
        {
            spot.cPiles = Rng().Random(2) + 2;
            return;
        }
        // With 8 players this gives 2 to 5 draws, with 20 players 1 to 3, and with more than 24
        // players 0 to 2.
        cDraws = (n <= 16 ? Rng().Random(4) : Rng().Random(3)) + (n <= 8 ? 1 : 0) + (n <= 24 ? 1 : 0);
        break;
    case VK_BARREN:
        if (iSpot % 3 == 0)
        {
            spot.cPiles = Rng().Random(2) + 1;
            return;
        }
        cDraws = Rng().Random(3) + (n <= 8 ? 1 : 0) + (n <= 24 ? 1 : 0);
        break;
    case VK_CANYONS:
        if (iSpot % 3 == 0)
        {
            spot.cPiles = Rng().Random(2) + (bFlatSpot ? 1 : 2);
            return;
        }
        // For 12 players on a spot that is not flat this gives 1 to 3 draws; on a flat one it can
        // be 0, and the spot stays empty.
        cDraws = (n <= 16 ? Rng().Random(3) : Rng().Random(2)) + (bFlatSpot ? 1 : 2) - (n > 8 ? 1 : 0);
        break;
    }
    for (int j = 0; j < cDraws; ++j)
    {
        // A draw is a metal site or a toxic site with a chance of 0.4 each and a hut with 0.2. A
        // hut on the last draw still counts, although no second draw is left to pay for it.
        const float x = Rng().Random(1.0f);
        if (x < 0.4f)
            ++spot.cMetalSites;
        else if (x < 0.8f)
            ++spot.cToxicSites;
        else
        {
            ++spot.cHuts;
            ++j; // a hut uses up two draws
        }
    }
}

bool CValleyGenerator::PlotPoint(const Base::TVector2D<int>& pt)
{
    // The temporary object is what StampBrushes measures its distance to, so marking a tile keeps
    // strokes off the ground around it.
    OccupyTileWithTempMapObj(STilePos(pt.x, pt.y));
    return true;
}

void CValleyGenerator::CarveValley(const STilePos& from, const STilePos& to)
{
    BreshLine(Base::TVector2D<int>(from.x, from.y), Base::TVector2D<int>(to.x, to.y));
    // Only the first pass records midpoints. The second one works on the opposite endpoints, and
    // PlaceSuperToxicPairs mirrors whatever place is chosen, so recording both would offer the
    // same pairs twice.
    if (m_iPass == 0)
    {
        const SPos a = from.ToPos();
        const SPos b = to.ToPos();
        m_aSuperToxicCandidates.Add(SPos((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f));
    }
}

void CValleyGenerator::OnAddPlayerColorsToAvoid(Base::TStack<float>& aFirst, Base::TStack<float>&)
{
    // Even valleys add eleven values from 0.24 to 0.44, canyons seven from 0.06 to 0.21; a barren
    // map adds none.
    if (m_kind == VK_EVEN_VALLEYS)
        for (int i = 0; i <= 10; ++i)
            aFirst.Add(0.24f + 0.02f * float(i));
    else if (m_kind == VK_CANYONS)
        for (int i = 0; 0.06f + 0.025f * float(i) < 0.22f; ++i)
            aFirst.Add(0.06f + 0.025f * float(i));
}

// ---- the layout ----

float CValleyGenerator::SumTeammateDistances(const Base::TStack<SMapSpot>& aSpots,
                                             const Base::TList<IGamePlayer>& aPlayers) const
{
    // A player's index in aPlayers stands for a place: 0 to m - 1 are the spots, m to 2m - 1 their
    // mirrors in the same order. The start placement hands out places in this order as well, so
    // the two must be changed together. Players past 2m have no place and add nothing.
    const int m = aSpots.Count();
    auto placeOf = [&](int i, SPos& pos) {
        if (i < m)
            pos = aSpots[i].pos;
        else if (i - m < m)
            pos = aSpots[i - m].posMirror;
        else
            return false;
        return true;
    };
    auto indexOf = [&](const IGamePlayer* p) {
        for (int i = 0; i < aPlayers.Count(); ++i)
            if (aPlayers[i] == p)
                return i;
        return -1;
    };
    float fSum = 0.0f;
    const Base::TList<Game::IGameTeam>& aTeams = CGame::Teams();
    for (int t = 0; t < aTeams.Count(); ++t)
    {
        const Base::TList<IGamePlayer>& aMembers = aTeams[t]->GetGamePlayers();
        for (int i = 0; i < aPlayers.Count(); ++i)
        {
            if (aPlayers[i]->GetTeam() != aTeams[t])
                continue;
            SPos posP;
            if (!placeOf(i, posP))
                continue;
            for (int k = 0; k < aMembers.Count(); ++k)
            {
                if (aMembers[k] == aPlayers[i])
                    continue;
                const int j = indexOf(aMembers[k]);
                BASE_ASSERT_TEXT(j != -1, "i != -1");
                SPos posQ;
                // Each pair of teammates is added twice, once from either side. That does no harm,
                // as the sums are only compared with one another.
                if (j != -1 && placeOf(j, posQ))
                    fSum += posP.Dist(posQ);
            }
        }
    }
    return fSum;
}

// Improves the order of players by random swaps, keeping a swap unless it makes the teammates'
// total distance worse. The total should fall when bTogether is set and grow otherwise.
void CValleyGenerator::OptimiseTeammates(const Base::TStack<SMapSpot>& aSpots, Base::TList<IGamePlayer>& aPlayers,
                                         int n, int cPairs, int cTeams, bool bTogether)
{
    // Two teams that are to stand together keep the order they came in, and with as many teams as
    // players there is nothing to improve.
    if (!((cTeams >= 3 || !bTogether) && cTeams < n))
        return;
    const int cHalf = aPlayers.Count() / 2;
    // Both limits grow with the number of places: 4 pairs and 3 teams stop after 12 swaps taken
    // back or after 49 tries, whichever comes first.
    const int cMaxUndone = cPairs * cPairs * cTeams / 4;
    const int cMaxTries = cPairs * cPairs * cTeams;
    int cUndone = 0;
    for (int cTries = 0; cUndone < cMaxUndone && cTries <= cMaxTries;)
    {
        ++cTries;
        const float fBefore = SumTeammateDistances(aSpots, aPlayers);
        int a = 0;
        int b = 0;
        // With two teams a player is swapped with the one half a list further on, who stands at
        // the mirrored place when the list fills all places.
        if (cTeams == 2)
        {
            a = Rng().Random(cHalf);
            b = a + cHalf;
        }
        else
        {
            a = Rng().Random(n);
            do
                b = Rng().Random(n);
            while (b == a);
        }
        // n may exceed the length of the list, so an index can miss. Such a try is used up, which
        // keeps the loop finite.
        if (a >= aPlayers.Count() || b >= aPlayers.Count())
            continue;
        std::swap(aPlayers[a], aPlayers[b]);
        const float fAfter = SumTeammateDistances(aSpots, aPlayers);
        // An equal sum keeps the swap and does not count as undone, so the search can drift
        // sideways to a better order.
        if (bTogether ? fBefore < fAfter : fBefore > fAfter)
        {
            std::swap(aPlayers[a], aPlayers[b]);
            ++cUndone;
        }
    }
}

// Takes points greedily while the required distance falls step by step. Spots found at a larger
// distance stay, and a point already taken is refused later because its distance to itself is 0.
void CValleyGenerator::AddPlayerSpots(Base::TStack<SMapSpot>& aSpots, float fSide, int cPairs)
{
    Base::TStack<Base::CVector2D> aPoints;
    // The grid reaches 8 tiles past the middle row, so that spots may also lie around the centre
    // line.
    MakeGridPoints(CeilDiv(fSide, 16.0f), CeilDiv(fSide / 2.0f, 16.0f), 16.0f, 16.0f, fSide - 16.0f,
                   fSide / 2.0f + 8.0f, Rng(), -1, aPoints);
    int cLeft = cPairs;
    // The distances go down from 40 to 24; a small map with many players (96 tiles for 8, which
    // the -mapsize switch allows) runs out there, and a player without a start cannot play, so
    // only then they go on down to 8.
    for (float fMinDist = 40.0f; fMinDist >= 8.0f && (fMinDist >= 24.0f || cLeft >= 1); fMinDist -= 4.0f)
        for (int i = 0; i < aPoints.Count() && cLeft >= 1; ++i)
        {
            const SMapSpot spot = MakeSpot(aPoints[i], m_posCentre, true);
            // A spot must also be far enough from its own mirror. On a 128 tile map the point
            // (57.1, 72) is only about 21 from its mirror, so it fails while the distance is 24 or
            // more.
            if (spot.posMirror.Dist(spot.pos) > fMinDist && !IsTooCloseToSpots(aSpots, spot.pos, fMinDist))
            {
                aSpots.Add(spot);
                --cLeft;
            }
        }
    BASE_ASSERT_TEXT(cLeft == 0, "cPlayersLeft == 0");
    if (m_kind == VK_EVEN_VALLEYS)
        BASE_ASSERT_TEXT(aSpots.Count() > 0, "aSpots.Count() > 0");
}

void CValleyGenerator::AddExtraSpots(Base::TStack<SMapSpot>& aSpots, float fSide, int cPairs)
{
    const float fSpacing = m_kind == VK_BARREN ? 16.0f : 12.0f;
    Base::TStack<Base::CVector2D> aPoints;
    MakeGridPoints(CeilDiv(fSide, fSpacing), CeilDiv(fSide / 2.0f, fSpacing), 6.0f, 6.0f, fSide - 6.0f,
                   fSide / 2.0f, Rng(), -1, aPoints);
    // Counts the spots for one half; the second placement pass doubles them. With 4 pairs this is
    // 12 on a barren map and 8 on the others.
    int cWanted = cPairs * (m_kind == VK_BARREN ? 3 : 2);
    if (m_kind == VK_CANYONS)
        cWanted = std::max(cWanted, 3);
    Base::TStack<SMapSpot> aExtra;
    for (float fMinDist = m_kind == VK_BARREN ? 40.0f : 28.0f; fMinDist >= 12.0f; fMinDist -= 4.0f)
        for (int i = 0; i < aPoints.Count() && cWanted >= 1; ++i)
        {
            const SMapSpot spot = MakeSpot(aPoints[i], m_posCentre, false);
            if (!IsTooCloseToSpots(aSpots, spot.pos, fMinDist))
            {
                aExtra.Add(spot);
                --cWanted;
            }
        }
    // The extra spots go behind the player spots, so the first cPairs entries remain the starts
    // when all pairs were placed.
    for (int i = 0; i < aExtra.Count(); ++i)
        aSpots.Add(aExtra[i]);
}

// Links the endpoints of one pass: first from points on a line through the centre, and from the
// centre itself when k is odd, to their nearest endpoints, then among themselves by a spanning
// tree.
void CValleyGenerator::JoinEndpoints(const Base::TStack<STilePos>& aEndpoints, float fSide)
{
    const STilePos tposCentre = m_posCentre.TilePos();
    const int k = DrawThroughLineCount(fSide);
    if (k >= 2)
    {
        float fFrac = k == 2 ? Rng().Random(0.2f) + 0.29f : Rng().Random(0.05f) + 0.43f;
        // m_dirRotation is a multiple of a quarter turn, so this line runs along one of the map's
        // axes.
        const Base::CVector2D v = m_dirRotation.Vector2D();
        for (int j = 0; j < k; j += 2)
        {
            // The second pair of points lies closer to the centre. On a side of 128 with k of 3, a
            // fraction of 0.45 first reaches 57.6 tiles and then 28.8.
            if (j == 2)
                fFrac = k % 2 == 1 ? fFrac / 2.0f : fFrac / 2.75f;
            const float fReach = fSide * fFrac;
            const STilePos a = SPos(m_posCentre.x + v.x * fReach, m_posCentre.y + v.y * fReach).TilePos();
            CarveValley(a, aEndpoints[FindNearestEndpoint(a, aEndpoints)]);
            const STilePos b = SPos(m_posCentre.x - v.x * fReach, m_posCentre.y - v.y * fReach).TilePos();
            CarveValley(b, aEndpoints[FindNearestEndpoint(b, aEndpoints)]);
        }
    }
    if (k % 2 == 1)
        CarveValley(tposCentre, aEndpoints[FindNearestEndpoint(tposCentre, aEndpoints)]);

    // The spanning tree: shortest edges first, each joining two sets.
    Base::TStack<SEdge> aEdges;
    for (int i = 0; i < aEndpoints.Count(); ++i)
        for (int j = i + 1; j < aEndpoints.Count(); ++j)
            aEdges.Add(SEdge{i, j, TileDist(aEndpoints[i], aEndpoints[j])});
    Base::TList<SEdge> aSorted;
    // The sorted list points into aEdges, which must not grow or shrink from here on.
    for (int i = 0; i < aEdges.Count(); ++i)
        aSorted.Add(&aEdges[i]);
    aSorted.Sort(&CompareEdgeLengths);
    Base::TStack<bool> abRoot;
    Base::TStack<int> anParentOrSize;
    for (int i = 0; i < aEndpoints.Count(); ++i)
    {
        abRoot.Add(true);
        anParentOrSize.Add(1);
    }
    Base::TStack<SEdge> aPath;
    // A tree over n endpoints has n - 1 edges, so the loop runs until the edges are used up. A
    // single endpoint has no edge and gets no tree.
    for (int e = 0; e < aSorted.Count() && aPath.Count() < aEndpoints.Count(); ++e)
    {
        const int r1 = FindRoot(abRoot, anParentOrSize, aSorted[e]->iFirst);
        const int r2 = FindRoot(abRoot, anParentOrSize, aSorted[e]->iSecond);
        // Both ends already hang together, and this edge would only close a ring.
        if (r1 == r2)
            continue;
        aPath.Add(*aSorted[e]);
        UniteSets(abRoot, anParentOrSize, r1, r2);
    }
    for (int i = 0; i < aPath.Count(); ++i)
        CarveValley(aEndpoints[aPath[i].iFirst], aEndpoints[aPath[i].iSecond]);
}

void CValleyGenerator::PlaceSpareSpots(const Base::TStack<SMapSpot>& aSpare, IGameOrograph& orograph)
{
    // Makes sure of metal outside the starts: if no spare spot drew a metal site, the first one
    // and its mirror get one each. A barren map has its own rule in the placement stage.
    if (m_kind != VK_BARREN && !aSpare.IsEmpty())
    {
        bool bAnyMetal = false;
        for (int i = 0; i < aSpare.Count(); ++i)
            bAnyMetal |= aSpare[i].cMetalSites >= 1;
        if (!bAnyMetal)
        {
            const STilePos u = aSpare[0].tpos;
            orograph.PlaceSites(1, 0, u.x, u.y, -1.0f, false, false);
            const STilePos m = Mirror(u.ToPos()).TilePos();
            orograph.PlaceSites(1, 0, m.x, m.y, -1.0f, false, false);
        }
    }
    for (int i = 0; i < aSpare.Count(); ++i)
    {
        const SMapSpot& u = aSpare[i];
        // Registers the spot as well as filling it, so that PlaceCallerExpansions can add piles
        // there after the terrain.
        orograph.AddCallerExpansion(u.tpos);
        if (m_kind == VK_CANYONS)
        {
            orograph.PlaceSites(u.cMetalSites, u.cToxicSites, u.tpos.x, u.tpos.y, -1.0f, false, false);
            orograph.PlaceHutGroups(u.cHuts, u.tpos.x, u.tpos.y, 0.0f, false, false, false);
        }
        else
        {
            orograph.PlaceHutGroups(u.cHuts, u.tpos.x, u.tpos.y, 0.0f, false, false, false);
            orograph.PlaceSites(u.cMetalSites, u.cToxicSites, u.tpos.x, u.tpos.y, -1.0f, false, false);
        }
        orograph.PlacePileCluster(u.cPiles, u.tpos.x, u.tpos.y, false, 10.0f, -1);
    }
}

void CValleyGenerator::PlaceObjsPreTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings& gs,
                                               IGameOrograph& orograph)
{
    orograph.SetStartPileDistance(5.0f);
    const int n = gs.CountActualPlayers(false);
    // An odd number of players is rounded up: 5 players make 3 pairs with 6 places, and the place
    // left over becomes a spare spot.
    const int cPairs = (n + 1) / 2;
    const int cTeams = CGame::Teams().Count() - (m_kind == VK_BARREN ? 1 : 0);
    const bool bTogether = gs.core.bTeammatesTogether;

    Base::TList<IGamePlayer> aPlayers;
    GetPlayersInPlacementOrder(aPlayers, true);

    // The tile width serves as the side for both axes, so the layout relies on a square map.
    const float fSide = float(Game::g_pMap->GetTileWidth());
    m_dirRotation = Base::SDir2D(float(Rng().Random(4)) * c_fPi / 2.0f);
    m_dirMirror = Base::SDir2D(c_fPi);
    m_posCentre = SPos(Game::g_pMap->GetWidth() / 2.0f, Game::g_pMap->GetHeight() / 2.0f);
    // The centre is the first candidate for a super toxic site, ahead of the valley midpoints
    // added by CarveValley.
    m_aSuperToxicCandidates.Add(m_posCentre);

    Base::TStack<SMapSpot> aSpots;
    AddPlayerSpots(aSpots, fSide, cPairs);
    // Must run before AddExtraSpots, because SumTeammateDistances takes the length of aSpots as
    // the distance between a spot and its mirror in the order of players.
    OptimiseTeammates(aSpots, aPlayers, n, cPairs, cTeams, bTogether);
    AddExtraSpots(aSpots, fSide, cPairs);

    const int nPhase = m_kind == VK_EVEN_VALLEYS ? Rng().Random(3) : 0;
    bool bAnyMetal = false;
    for (int i = 0; i < aSpots.Count(); ++i)
    {
        // Counts are drawn once per spot and used in both passes, so that mirrored spots offer the
        // same.
        DrawSpotCounts(aSpots[i], i + 1, nPhase, n, false);
        bAnyMetal |= aSpots[i].cMetalSites >= 1;
    }
    // A barren map on which no spot drew metal gets one metal site at a random spot.
    if (m_kind == VK_BARREN && !bAnyMetal && !aSpots.IsEmpty())
        aSpots[Rng().Random(aSpots.Count())].cMetalSites = 1;

    int iPlayer = 0;
    Base::TStack<SMapSpot> aSpare;
    for (int pass = 0; pass < 2; ++pass)
    {
        m_iPass = pass;
        Base::TStack<STilePos> aEndpoints;
        for (int i = 0; i < aSpots.Count(); ++i)
        {
            const SMapSpot& s = aSpots[i];
            // The second pass adds half a turn to the angle, which puts each endpoint opposite the
            // one of the first pass.
            const Base::SDir2D angle = s.dir + float(m_dirRotation) + c_fPi * float(pass);
            const SPos p = Along(m_posCentre, angle, s.fDistance);
            const float fBorder = s.bPlayerSpot ? 10.0f : 5.0f;
            // This position serves the check alone: it tells whether the spot keeps its border to
            // within 2 tiles. The tile used comes from the clamp to the map below.
            const SPos posTemp(std::clamp(p.x, fBorder, fSide - fBorder), std::clamp(p.y, fBorder, fSide - fBorder));
            BASE_ASSERT_TEXT(p.Dist(posTemp) <= 2.0f, "pos.Dist(posTemp) <= 2.0f");
            const SPos posOnMap(std::clamp(p.x, 0.0f, fSide - 0.01f), std::clamp(p.y, 0.0f, fSide - 0.01f));
            const STilePos t = posOnMap.TilePos();
            aEndpoints.Add(t);
            // Starts go out in the order of aPlayers. Once the players are used up, a remaining
            // player spot falls through to the spare ones and keeps its drawn resources.
            if (s.bPlayerSpot && iPlayer < aPlayers.Count())
            {
                IGamePlayer* pPlayer = aPlayers[iPlayer++];
                pPlayer->SetStartTile(Game::STileIndex(t));
                const Base::SDir2D dirToCentre(Base::CVector2D(m_posCentre.x - p.x, m_posCentre.y - p.y));
                pPlayer->SetStartDirection(float(dirToCentre) - c_fPi / 2.0f);
            }
            else
            {
                SMapSpot spare = s;
                spare.tpos = t;
                aSpare.Add(spare);
            }
        }
        if (m_kind == VK_EVEN_VALLEYS)
            BASE_ASSERT_TEXT(aEndpoints.Count() > 0, "aEndPoints.Count() > 0");
        if (!aEndpoints.IsEmpty())
            JoinEndpoints(aEndpoints, fSide);
    }

    // Has to wait until both passes have set the start tiles.
    orograph.CreateStartingObjects();
    const int nGameType = gs.core.nGameType;
    const bool bBarrenModeGame = m_kind == VK_BARREN && (nGameType == 2 || nGameType == 3 || nGameType == 5);
    // In these games no spare spot is filled or registered, and the only start resources are those
    // of the last stage.
    if (bBarrenModeGame)
        return;
    PlaceSpareSpots(aSpare, orograph);
    Game::SStartResourceParams params;
    // Most of the starting piles are placed before the terrain; the stage after it adds the
    // remaining 0.2.
    params.fPileFactor = 0.8f;
    params.fSiteDistance = 6.0f;
    params.fHutMinDistance = 6.0f;
    params.fHutFactor = 1.0f;
    orograph.PlaceStartResources(params);
}

// ---- terrain ----

STROKE_STAMPS CValleyGenerator::ChooseStrokeStamps(float d, float fRadius, Base::CRandomNumberGenerator& rng)
{
    // With a radius of 7 there is no stroke up to 7, a small one up to 14 and a double one up to
    // 28; beyond that it is big or double with equal chance. The random number is drawn only
    // beyond four radii, so moving that test would shift every later draw.
    if (d <= fRadius)
        return SS_NONE;
    if (d > fRadius * 4.0f && rng.Random(2) == 1)
        return SS_BIG;
    return d > fRadius * 2.0f ? SS_DOUBLE : SS_SMALL;
}

float CValleyGenerator::StrokeBoundBelow(float d, float fRadius)
{
    // Answers the lower edge of the band d lies in, which is all a second distance has to be
    // compared with: for a radius of 7 and d of 20 the edge is 14, and an object farther off than
    // that leaves the choice as it is. The -1 means there is no stroke to change.
    if (d <= fRadius)
        return -1.0f;
    if (d > fRadius * 4.0f)
        return fRadius * 4.0f;
    return d > fRadius * 2.0f ? fRadius * 2.0f : fRadius;
}

void CValleyGenerator::StampBrushes(Morvel::IHeightmap& heightmap, const Game::SGameSettings& gs)
{
    const int cTilesAcross = Game::g_pMap->GetTileWidth();
    // The division by 32 drops the remainder. With 8 player entries on 128 tiles the budget is
    // 3000 * 4 = 12000, which the loop halves to 6000 because each stroke stamps two points.
    const int nBudget = (m_kind == VK_BARREN ? 1800 : (gs.aPlayers.Count() * 300 + 600)) * (cTilesAcross / 32);
    float fRadius = 7.0f;
    if (m_kind == VK_BARREN)
        fRadius = 8.0f;
    else if (m_kind == VK_CANYONS ? heightmap.GetWidth() >= 192 : gs.CountActualPlayers(false) >= 10)
        fRadius = 7.5f;
    const float fLimit = m_kind == VK_BARREN ? 1200.0f : 3600.0f;

    const bool bCanyons = m_kind == VK_CANYONS;
    Imagra::CPixmap brushA, brushB, brushC;
    LoadBrush(brushA, bCanyons ? u"Valleys1.bmp" : u"valleys1.bmp");
    LoadBrush(brushB, bCanyons ? u"Valleys3.bmp" : u"valleys3.bmp");
    LoadBrush(brushC, bCanyons ? u"Valleys0.bmp" : u"valleys0.bmp");

    const int W = heightmap.GetWidth();
    const int H = heightmap.GetHeight();
    const float fMapW = float(Game::g_pMap->GetTileWidth());
    const float fMapH = float(Game::g_pMap->GetTileHeight());
    float afSamples[16][16];
    float fSum = 0.0f;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
        {
            // These heights are read before any stroke and serve as the base for the height limit,
            // one per cell of a 16 by 16 grid.
            afSamples[i][j] = heightmap.GetHeightAt(int(std::floor(float(W) / 16.0f * float(i) + 0.5f)),
                                                    int(std::floor(float(H) / 16.0f * float(j) + 0.5f)));
            fSum += afSamples[i][j];
        }
    m_fAverageHeight = fSum / 256.0f;

    const int nReach = int(std::floor(fRadius * 4.0f)) + 10;
    const int cTiles = Game::g_cMapTileCount;
    const Morvel::CStampLifts liftsA(brushA, 0.0f);
    const Morvel::CStampLifts liftsB(brushB, 0.0f);
    const Morvel::CStampLifts liftsC(brushC, 0.0f);
    auto stamp = [&](const Morvel::CStampLifts& brush, int hx, int hy) {
        heightmap.StampLifts(hx - brush.GetWidth() / 2, hy - brush.GetHeight() / 2, brush, 1);
    };
    // Stamping places no object: the objects' distances are collected once. A stroke compares the
    // distance with at most four radii (a barren map's draw stays below two), so objects farther
    // than that count as none; at the mirrored point, only objects within the bound of the first
    // point's choice can change it (a tile of margin covers the roots' rounding). The choice and
    // the bound only compare the distance with the radii, so but for the barren draw it is asked
    // rounded up to them, which the nearest objects' tiles mostly tell alone.
    const CMapObjDistances distances(true);
    const float fFarEnough = fRadius * 4.0f + 1.0f;
    const float afRadii[3] = {fRadius, fRadius * 2.0f, fRadius * 4.0f};
    for (int s = 0; s < nBudget / 2; ++s)
    {
        // The minimum catches a product rounded up to cTiles, which would be one past the last
        // tile.
        const int iTile = std::min(int(std::floor(Rng().RandomUniform() * float(cTiles))), cTiles - 1);
        const SPos p0 = Game::STileIndex(iTile).ToPos();
        float d = m_kind == VK_BARREN ? distances.DistToClosest(p0, nReach, fFarEnough)
                                      : distances.DistToClosestRoundedUp(p0, nReach, fFarEnough, afRadii, 3);
        // Keeps barren strokes near the objects: the drawn limit lies between 4 and 16, so no
        // stroke is farther off than two radii of 8 and just the small stamp occurs. The draw can
        // fall anywhere in that range, so it needs the exact distance and not a rounded one.
        if (m_kind == VK_BARREN && Rng().Random(12.0f) + 4.0f < d)
            continue;
        const SPos p1 = Mirror(p0);
        const float fBound = StrokeBoundBelow(d, fRadius);
        // The nearer of the two distances decides for both points, so a pair gets equal stamps and
        // neither one runs into a valley.
        if (p1.IsOnMap() && fBound >= 0.0f)
            d = std::min(d, distances.DistToClosestRoundedUp(p1, nReach, fBound + 1.0f, afRadii, 3));
        const STROKE_STAMPS stamps = ChooseStrokeStamps(d, fRadius, Rng());
        if (stamps == SS_NONE)
            continue;

        const SPos aPoints[2] = {p0, p1};
        int ahx[2], ahy[2];
        bool bTooHigh = false;
        for (int k = 0; k < 2 && !bTooHigh; ++k)
        {
            ahx[k] = int(aPoints[k].x * float(W) / fMapW);
            ahy[k] = int(aPoints[k].y * float(H) / fMapH);
            const int i = std::clamp(int(std::floor(16.0f * float(ahx[k]) / float(W))), 0, 15);
            const int j = std::clamp(int(std::floor(16.0f * float(ahy[k]) / float(H))), 0, 15);
            // Both heights are tested before anything is stamped. If one point has risen too far
            // above its sample the whole pair is dropped, as stamping the other alone would break
            // the symmetry.
            bTooHigh = heightmap.GetHeightAt(ahx[k], ahy[k]) > fLimit + afSamples[i][j];
        }
        if (bTooHigh)
            continue;
        for (int k = 0; k < 2; ++k)
        {
            if (stamps == SS_BIG)
            {
                stamp(liftsA, ahx[k], ahy[k]);
                stamp(liftsB, ahx[k], ahy[k]);
            }
            else if (stamps == SS_DOUBLE)
            {
                stamp(liftsA, ahx[k], ahy[k]);
                stamp(liftsA, ahx[k], ahy[k]);
            }
            else
                stamp(liftsC, ahx[k], ahy[k]);
        }
    }
    brushA.Clear();
    brushB.Clear();
    brushC.Clear();
}

void CValleyGenerator::GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                           const IGameOrograph&)
{
    StampBrushes(*pHeightmap, gs);
    if (m_kind == VK_CANYONS)
        pHeightmap->AdjustHeights(2500.0f);
    // StampBrushes measures its distances to these objects, so they may go only after it.
    DestroyTempMapObjs();
}

// ---- after the terrain ----

void CValleyGenerator::PlaceSuperToxicPairs(const Base::TStack<SPos>& aFound, IGameOrograph& orograph)
{
    for (int i = 0; i < aFound.Count(); ++i)
    {
        const SPos& p = aFound[i];
        const SPos q = Mirror(p);
        // The point halfway between a place and its mirror is the centre itself, so a pair less
        // than 35 apart becomes a single site there.
        if (q.Dist(p) < 35.0f)
        {
            const STilePos t = SPos((p.x + q.x) / 2.0f, (p.y + q.y) / 2.0f).TilePos();
            orograph.PlaceSuperToxicSite(t.x, t.y, true);
            continue;
        }
        const STilePos tp = p.TilePos();
        Game::IGameMapObj* pFirst = orograph.PlaceSuperToxicSite(tp.x, tp.y, true);
        if (!pFirst)
            continue;
        // A place at coordinate 0 mirrors to the full width or height, which is just off the map;
        // the clamp brings it back onto the last tile.
        const SPos qOnMap(std::clamp(q.x, 0.0f, Game::g_pMap->GetWidth() - 0.01f),
                          std::clamp(q.y, 0.0f, Game::g_pMap->GetHeight() - 0.01f));
        const STilePos tq = qOnMap.TilePos();
        // If the mirrored site cannot be placed the first one is taken away again, so that neither
        // half has a site the other lacks.
        if (!orograph.PlaceSuperToxicSite(tq.x, tq.y, true))
            pFirst->Destroy();
    }
}

void CValleyGenerator::PlaceObjsPostTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings& gs,
                                                IGameOrograph& orograph)
{
    const int n = gs.CountActualPlayers(false);
    int cSites = 1;
    // This counts places before mirroring, so each can become two sites: 1 up to 9 players, 1 or 2
    // up to 14, 2 up to 19, 2 or 3 up to 29, and 3 from 30 on.
    if (n >= 30)
        cSites = 3;
    else if (n >= 20)
        cSites = Rng().Random(2) + 2;
    else if (n > 14)
        cSites = 2;
    else if (n > 9)
        cSites = Rng().Random(2) + 1;

    Base::TStack<SPos> aFound;
    FindGoodPlacesForSuperToxicSites(aFound, orograph, m_aSuperToxicCandidates, cSites, true);
    PlaceSuperToxicPairs(aFound, orograph);
    if (m_kind == VK_CANYONS)
        AdjustTileFlatness(2.0f, 3.0f);

    Game::SStartResourceParams start;
    // Adds the rest of the starting piles to the 0.8 placed before the terrain, and leaves out
    // sites and huts, which that earlier call covered.
    start.fPileFactor = 0.2f;
    start.bPlaceSites = 0;
    start.fHutFactor = 0.0f;
    start.bPathCheck = true;
    orograph.PlaceStartResources(start);
    if (m_kind == VK_CANYONS)
        PlaceFlatSpotResources(orograph);

    Game::SExpansionParams fields;
    // PlaceSpareSpots has already given the spare spots their drawn sites and huts, so this call
    // asks for neither.
    fields.fSiteCountFactor = 0.0f;
    fields.cHutGroups = 0;
    if (m_kind == VK_CANYONS)
        fields.fPileCountFactor = 0.4f;
    orograph.PlaceCallerExpansions(fields);
    orograph.MultiplyPiles(8);
    orograph.FinishPlacement();
}

// ---- factories ----

IOrographerator* CreateEvenValleyTypeTerrainGenerator()
{
    // Ownership passes to the caller with the bare pointer.
    return new CGenMapEvenValleysImpl();
}

} // namespace Orograph
