/*
 * Builds a branching labyrinth whose outer ends are the starts. The map is split into nested quads
 * with one leaf for each entry in the settings; each split becomes a line between its halves, and
 * the lines form a tree. Relaxing shifts the lines that join two players, and carving finds a path
 * for each line from the leaves to the root and marks it with temporary map objects, the pegs. The
 * terrain stage stamps a brush wherever no object is near, so the pegged paths stay open. The
 * stages share lines, pegs and map extent and run in that order.
 */
#include "Orograph/MapLaby.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "GameBase/GameSettings.h"
#include "Orograph/GeneratorHelpers.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"
#include "outside/Morvel/Morvel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Orograph
{

using Base::c_fPi;
using Game::CGame;
using Game::IGameOrograph;
using Game::IGamePlayer;
using Game::IGameTeam;
using Game::SPos;
using Game::STilePos;

namespace
{

// Every team that already has a quadrant.
Base::TList<IGameTeam> s_aUsedTeams;

// The list belongs to the file and not to one generator, so SetUpLabyrinth empties it before a
// layout and the destructor empties it again.
bool IsUsed(const IGameTeam* pTeam)
{
    for (int i = 0; i < s_aUsedTeams.Count(); ++i)
        if (s_aUsedTeams[i] == pTeam)
            return true;
    return false;
}

SPos Midpoint(const SPos& a, const SPos& b)
{
    return SPos((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);
}

SPos StartPosOf(const IGamePlayer* pPlayer)
{
    return STilePos(Game::STileIndex(pPlayer->GetStartTile())).ToPos();
}

// StartPosOf turns the tile index into a position without a check, so its callers ask this first.
bool HasStart(const IGamePlayer* pPlayer)
{
    const int ti = pPlayer->GetStartTile();
    return ti >= 0 && ti < Game::g_cMapTileCount;
}

// A player without an entry in the settings counts as 0, which the balancing then compares like
// any other rating.
float RatingOf(const IGamePlayer* pPlayer)
{
    const Game::SGameSettings::SPlayer* p = CGame::GameSettings()->FindPlayer(pPlayer->GetId());
    return p ? p->GetRating() : 0.0f;
}

// Takes the position by value, so the clipping onto the map leaves the caller's line end as it
// was.
STilePos TileOf(SPos pos)
{
    pos.ClipFromBorder();
    return pos.TilePos();
}

struct SCrowding
{
    SPos pos;
    int iLine;
    int iParent;
    float fExponent;
    float fScore;
};

// Adds (50 - distance)^exponent for an object, so near ones weigh far more: with exponent 2 one at
// 10 adds 1600 and one at 40 adds 100. Objects whose context is the line itself or its parent are
// passed over, as a line may lie near its own path. The search radius in FindBestEndpoint has to
// stay at 50 too: a farther object would give a negative base, and pow returns NaN for that with a
// fractional exponent.
bool AddCrowding(Game::CMapObj* pObj, void* pData)
{
    auto* p = static_cast<SCrowding*>(pData);
    const Game::IGameMapObj* pGameObj = pObj->CastToGameMapObj();
    if (!pGameObj)
        return false;
    const int iContext = int(intptr_t(pGameObj->GetContextGFX()));
    if (iContext == p->iLine || iContext == p->iParent)
        return false;
    p->fScore += std::pow(50.0f - pGameObj->GetPos().Dist(p->pos), p->fExponent);
    return false;
}

// Relies on the site types standing together in MO_TYPE, from the gas site to the super toxic
// site.
bool IsSite(Game::CMapObj* pObj, void*)
{
    const Game::MO_TYPE type = pObj->GetType();
    return type >= Game::MO_GAS_SITE && type <= Game::MO_SUPER_TOXIC_SITE;
}

// A site within the radius of the tile (the sites recorded on the map).
bool IsSiteNear(const STilePos& tpos, float fRadius)
{
    return Game::g_pMap->ForEachMapObjInCircle(&IsSite, nullptr, tpos.ToPos(), fRadius, 1) > 0;
}

} // namespace

CGenMapBranchesImpl::CGenMapBranchesImpl() = default;

// The pathing was created with the curves, so it is released before them.
CGenMapBranchesImpl::~CGenMapBranchesImpl()
{
    ClearUsedTeams();
    if (m_pPathing)
        m_pPathing->Release();
    if (m_pCurves)
        m_pCurves->Release();
    m_brush.Clear();
    RemovePegs();
}

void CGenMapBranchesImpl::ClearUsedTeams()
{
    s_aUsedTeams.RemoveAll();
}

// ---- parameters ----

SLabyrinthParams CGenMapBranchesImpl::ParamsFor(int n, bool bTeamQuadrants)
{
    // The arguments are positional: target length, exponents for too short, too long, crowding and
    // border, then relax passes and the wide root.
    auto make = [](float t, float s, float l, float c, float b, int p, bool w) {
        SLabyrinthParams params;
        params.fTargetLength = t;
        params.fShortExponent = s;
        params.fLongExponent = l;
        params.fCrowdExponent = c;
        params.fBorderExponent = b;
        params.cRelaxPasses = p;
        params.bWideRoot = w;
        return params;
    };
    // Team quadrants use one row whatever the number of entries.
    if (bTeamQuadrants)
        return make(50, 2.5f, 1, 3.2f, 1, 4, false);
    switch (n)
    {
    case 2:
        return make(65, 3, 0, 4, 1, 4, true);
    case 3:
        return make(75, 3, 0, 2, 2, 1, true);
    case 4:
        // The one row that punishes a line over its target length harder than one under it. Its
        // border exponent of 0 turns the border term into a flat 1 for each border nearer than 36.
        return make(60, 1, 3, 1, 0, 4, true);
    case 5:
    case 6:
        return make(65, 2.75f, 1.5f, 3, 1.5f, 4, true);
    case 7:
        return make(70, 2, 0.75f, 2.5f, 2, 5, true);
    case 8:
        return make(60, 3, 1.5f, 3.2f, 1.5f, 3, false);
    case 14:
        return make(55, 3, 1, 3.2f, 0, 4, false);
    case 15:
        return make(55, 3, 1, 3.5f, 0.75f, 4, true);
    case 17:
        return make(55, 3, 1.5f, 3.2f, 1, 4, true);
    case 18:
    case 20:
        return make(60, 2.5f, 0.75f, 3, 0.75f, 4, true);
    case 19:
        return make(60, 3, 1.5f, 3.2f, 0.75f, 4, true);
    case 22:
        return make(50, 3, 1.5f, 3.2f, 1.5f, 4, false);
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 21:
    case 23:
        return make(50, 3, 1.5f, 3.2f, 1.5f, 4, true);
    case 28:
        return make(50, 3, 1.5f, 3.2f, 1.5f, 5, true);
    default:
        return make(50, 3, 1.5f, 3.2f, 1.5f, 3, true);
    }
}

bool CGenMapBranchesImpl::UseTeamQuadrants(const Game::SGameSettings& gs)
{
    return gs.core.bTeammatesTogether && gs.aPlayers.Count() != 3;
}

void CGenMapBranchesImpl::SetUpLabyrinth(const Game::SGameSettings& gs)
{
    m_cEntries = gs.aPlayers.Count();
    m_bTeamQuadrants = UseTeamQuadrants(gs);
    m_params = ParamsFor(m_cEntries, m_bTeamQuadrants);
    m_posExtent = SPos(Game::g_pMap->GetWidth(), Game::g_pMap->GetHeight());
    m_fHeightmapWidth = m_posExtent.x;
    m_fHeightmapHeight = m_posExtent.y;
    if (!m_pCurves)
        m_pCurves = Util::CreateTileCurves(1.0f, 10, 1.0f);
    if (!m_pPathing)
        m_pPathing = Util::CreatePathing(int(m_posExtent.x * m_posExtent.y) / 4, m_pCurves,
                                         Util::STilePos(Game::g_pMap->GetTileWidth() / 4,
                                                        Game::g_pMap->GetTileHeight() / 4),
                                         true);
    ClearUsedTeams();
}

// Without bForce the last free team is held back: with three teams and one used a team is
// returned, with two used the result is null. That null tells SplitQuad that the rest of the map
// belongs to one team. Among teams of equal size the earlier one wins.
IGameTeam* CGenMapBranchesImpl::TakeLargestFreeTeam(bool bAdd, bool bForce)
{
    const Base::TList<IGameTeam>& aTeams = CGame::Teams();
    if (!bForce && aTeams.Count() - s_aUsedTeams.Count() <= 1)
        return nullptr;
    IGameTeam* pBest = nullptr;
    for (int i = 0; i < aTeams.Count(); ++i)
        if (!IsUsed(aTeams[i]) &&
            (!pBest || aTeams[i]->GetGamePlayers().Count() > pBest->GetGamePlayers().Count()))
            pBest = aTeams[i];
    if (bAdd && pBest)
        s_aUsedTeams.Add(pBest);
    return pBest;
}

// ---- quads and lines ----

void CGenMapBranchesImpl::SplitQuad(int iQuad, int n, bool bAssign)
{
    if (m_aQuads[iQuad].iLeft != -1)
        return;
    m_aQuads[iQuad].cLeaves = n;
    int q = -1;
    IGameTeam* t = nullptr;
    // The largest free team takes the left child, with as many leaves as it has players, and the
    // right child goes on with the other teams. When one team is left it owns this whole quad, and
    // the children inherit it. This comes before the test for a single leaf, since a leaf needs
    // its team as well.
    if (m_bTeamQuadrants && bAssign)
    {
        BASE_ASSERT_TEXT(m_aQuads[iQuad].pTeam == nullptr, "m_pTeam == NULL");
        t = TakeLargestFreeTeam(true, false);
        if (t)
            q = t->GetGamePlayers().Count();
        else
        {
            m_aQuads[iQuad].pTeam = TakeLargestFreeTeam(true, true);
            bAssign = false;
        }
    }
    if (n <= 1)
        return;
    if (q == -1)
    {
        // From four leaves up the left share is even, so that pairs stay together: 5 splits into 2
        // and 3, 6 into 2 and 4, 7 into 4 and 3. A quad that is itself a left child takes the two
        // shares the other way round.
        q = n < 4 ? n / 2 : ((n + 1) / 4) * 2;
        const int iParent = m_aQuads[iQuad].iParent;
        if (iParent != -1 && m_aQuads[iParent].iLeft == iQuad)
            q = n - q;
    }
    // A team as large as the quad would leave the other child without a leaf.
    q = std::clamp(q, 1, n - 1);

    // The quads lie in preorder, and a subtree with q leaves fills 2q - 1 slots. With n = 5 and q
    // = 2 at index 0, the left subtree takes 1 to 3 and the right one starts at 4 and ends at 8.
    const int iLeft = iQuad + 1;
    const int iRight = iQuad + 2 * q;
    SQuad& quad = m_aQuads[iQuad];
    SQuad left;
    SQuad right;
    left.xMin = right.xMin = quad.xMin;
    left.yMin = right.yMin = quad.yMin;
    left.xMax = right.xMax = quad.xMax;
    left.yMax = right.yMax = quad.yMax;
    const float fn = float(n);
    const float fq = float(q);
    if (quad.bSplitAlongX)
    {
        // Cuts in proportion to the leaves: 2 of 5 leaves on a quad from 0 to 120 put the cut at
        // 48.
        const float c = ((fn - fq) * quad.xMin + fq * quad.xMax) / fn;
        left.xMax = c;
        right.xMin = c;
    }
    else
    {
        const float c = ((fn - fq) * quad.yMin + fq * quad.yMax) / fn;
        left.yMax = c;
        right.yMin = c;
    }
    for (SQuad* p : {&left, &right})
    {
        p->bSplitAlongX = !quad.bSplitAlongX;
        p->posCentre = SPos((p->xMin + p->xMax) / 2.0f, (p->yMin + p->yMax) / 2.0f);
        p->iParent = iQuad;
        p->nDepth = quad.nDepth + 1;
    }
    if (quad.pTeam)
    {
        left.pTeam = right.pTeam = quad.pTeam;
        bAssign = false;
    }
    else
        left.pTeam = t;
    quad.iLeft = iLeft;
    quad.iRight = iRight;
    m_aQuads[iLeft] = left;
    m_aQuads[iRight] = right;
    // The left child does not assign teams: it already belongs to one, or the layout has no team
    // quadrants.
    SplitQuad(iLeft, q, false);
    SplitQuad(iRight, n - q, bAssign);
    const SPos a = m_aQuads[iLeft].posCentre;
    const SPos b = m_aQuads[iRight].posCentre;
    // The recursion may have moved the children's centres, so this one is worked out last. The
    // weights put it on the cut: with q / n = 2 / 5 and child centres at 24 and 84 it is 24 * 0.6
    // + 84 * 0.4 = 48.
    m_aQuads[iQuad].posCentre = SPos(a.x * (1.0f - fq / fn) + b.x * (fq / fn), a.y * (1.0f - fq / fn) + b.y * (fq / fn));
}

void CGenMapBranchesImpl::BuildQuads(int n)
{
    m_aQuads.RemoveAll();
    // A binary tree with n leaves has 2n - 1 nodes. All are added up front because SplitQuad
    // computes its indices and keeps a reference into the array while it fills the children.
    for (int i = 0; i < 2 * n - 1; ++i)
        m_aQuads.Add(SQuad());
    SQuad& root = m_aQuads[0];
    // A wide root reaches a fifteenth of the map's width past each border, which moves the outer
    // leaves' centres towards the edge.
    const float m = m_params.bWideRoot ? m_posExtent.x / 15.0f : 0.0f;
    root.xMin = -m;
    root.yMin = -m;
    root.xMax = m_posExtent.x + m;
    root.yMax = m_posExtent.y + m;
    root.bSplitAlongX = true;
    root.posCentre = SPos((root.xMin + root.xMax) / 2.0f, (root.yMin + root.yMax) / 2.0f);
    SplitQuad(0, n, true);
}

void CGenMapBranchesImpl::AssignPlayersToLeaves()
{
    if (m_bTeamQuadrants)
    {
        const IGameTeam* pPrevious = nullptr;
        int iNext = 0;
        for (int i = 0; i < m_aQuads.Count(); ++i)
        {
            SQuad& quad = m_aQuads[i];
            if (quad.iLeft != -1)
                continue;
            BASE_ASSERT_TEXT(quad.pTeam != nullptr, "pTeam");
            if (!quad.pTeam)
                continue;
            // The leaves of one team follow each other in the array, so a change of team is where
            // counting its members starts again. Leaves beyond the team's members stay without a
            // player.
            if (quad.pTeam != pPrevious)
                iNext = 0;
            pPrevious = quad.pTeam;
            const Base::TList<IGamePlayer>& aMembers = quad.pTeam->GetGamePlayers();
            if (iNext < aMembers.Count())
                quad.pPlayer = aMembers[iNext++];
        }
        return;
    }
    // Turns over the teams, one player of each a turn.
    const Base::TList<IGameTeam>& aTeams = CGame::Teams();
    const int cPlayers = CGame::Players().Count();
    Base::TList<IGamePlayer> aOrder;
    // Teams with players A1, A2 and B1 give the order A1, B1, A2. A turn that adds nobody ends the
    // loop, or a player who is in no team would keep it running for ever.
    for (int nTurn = 0; aOrder.Count() < cPlayers; ++nTurn)
    {
        bool bAny = false;
        for (int t = 0; t < aTeams.Count(); ++t)
        {
            const Base::TList<IGamePlayer>& aMembers = aTeams[t]->GetGamePlayers();
            if (nTurn < aMembers.Count())
            {
                aOrder.Add(aMembers[nTurn]);
                bAny = true;
            }
        }
        if (!bAny)
            break;
    }
    int iLeaf = 0;
    for (int i = 0; i < aOrder.Count(); ++i)
    {
        if (aOrder[i] == CGame::GetNeutralPlayer())
            continue;
        while (iLeaf < m_aQuads.Count() && m_aQuads[iLeaf].iLeft != -1)
            ++iLeaf;
        if (iLeaf >= m_aQuads.Count())
            break;
        m_aQuads[iLeaf++].pPlayer = aOrder[i];
    }
}

int CGenMapBranchesImpl::SiblingOf(int iQuad) const
{
    const int iParent = m_aQuads[iQuad].iParent;
    if (iParent == -1)
        return -1;
    return m_aQuads[iParent].iLeft == iQuad ? m_aQuads[iParent].iRight : m_aQuads[iParent].iLeft;
}

// Only teammates change places, so each team keeps its set of leaves. The budget counts swaps that
// were made, and the limit of 2000 tries ends the loop when few or no pairs qualify, for instance
// when no team has two players.
void CGenMapBranchesImpl::ShuffleTeammates(bool bBalance)
{
    const int cQuads = m_aQuads.Count();
    int nBudget = Rng().Random(51) + cQuads;
    for (int nTry = 0; nTry < 2000 && nBudget > 0; ++nTry)
    {
        const int i = Rng().Random(cQuads);
        const int j = Rng().Random(cQuads);
        // Inner quads hold no player, so drawing one just costs a try.
        IGamePlayer* x = m_aQuads[i].pPlayer;
        IGamePlayer* y = m_aQuads[j].pPlayer;
        if (i == j || !x || !y || x->GetTeam() != y->GetTeam())
            continue;
        if (bBalance)
        {
            const int si = SiblingOf(i);
            const int sj = SiblingOf(j);
            IGamePlayer* rx = si != -1 ? m_aQuads[si].pPlayer : nullptr;
            IGamePlayer* ry = sj != -1 ? m_aQuads[sj].pPlayer : nullptr;
            if (!rx || !ry)
                continue;
            // Compares the rating gaps between siblings before and after. If 1500 sits beside 1000
            // and the teammate with 1000 beside 1500, the gaps fall from 1000 in total to 0 and
            // the swap is made; an equal sum passes too.
            const float fAfter = std::fabs(RatingOf(x) - RatingOf(ry)) + std::fabs(RatingOf(y) - RatingOf(rx));
            const float fBefore = std::fabs(RatingOf(x) - RatingOf(rx)) + std::fabs(RatingOf(y) - RatingOf(ry));
            if (!(fAfter <= fBefore))
                continue;
        }
        std::swap(m_aQuads[i].pPlayer, m_aQuads[j].pPlayer);
        --nBudget;
    }
}

// Makes one line for each quad that was split, between the centres of its two children. An end
// gets a player only where the child is a leaf. In preorder a parent comes before its children, so
// the parent's line number is known at once, while child numbers need the second loop. Later steps
// rely on a child's number being higher than its parent's.
void CGenMapBranchesImpl::BuildLines()
{
    m_aTree.RemoveAll();
    m_nGreatestDepth = 0;
    const int n = m_cEntries;
    for (int k = 0; k < m_aQuads.Count(); ++k)
        m_aQuads[k].iLine = -1;
    for (int k = 0; k < m_aQuads.Count(); ++k)
    {
        SQuad& quad = m_aQuads[k];
        if (quad.iLeft == -1)
            continue;
        const SQuad& left = m_aQuads[quad.iLeft];
        const SQuad& right = m_aQuads[quad.iRight];
        SLineEntry line;
        line.posStart = left.posCentre;
        line.posEnd = right.posCentre;
        line.pPlayerA = left.iLeft == -1 ? left.pPlayer : nullptr;
        line.pPlayerB = right.iLeft == -1 ? right.pPlayer : nullptr;
        line.nDepth = quad.nDepth;
        m_nGreatestDepth = std::max(m_nGreatestDepth, quad.nDepth);
        line.iParent = quad.iParent == -1 ? -1 : m_aQuads[quad.iParent].iLine;
        if (line.pPlayerA && line.pPlayerB)
        {
            for (SPos* p : {&line.posStart, &line.posEnd})
            {
                if (n == 7 || n == 8)
                {
                    // With 7 or 8 entries, ends in the middle third of the width move a third of
                    // the way towards half the height: 0.2 becomes 0.3 and 0.8 becomes 0.7.
                    SPos u(p->x / m_posExtent.x, p->y / m_posExtent.y);
                    if (u.x >= 0.33f && u.x <= 0.66f)
                        u.y = (2.0f * u.y + 0.5f) / 3.0f;
                    *p = SPos(u.x * m_posExtent.x, u.y * m_posExtent.y);
                }
                else if (n == 3)
                    p->x = m_posExtent.x - 5.0f;
            }
            if (n == 30)
                line.posStart.x += 1.0f;
            else if (n == 25 || n == 27 || n == 29 || n == 31)
                line.posEnd.x -= 3.0f;
        }
        BASE_ASSERT_TEXT(line.posStart.IsOnMap() && line.posEnd.IsOnMap(),
                         "SPos(vecStart).IsOnMap() && SPos(vecEnd).IsOnMap()");
        // The rest of the layout works on the map: an end beyond it comes onto its border.
        line.posStart.ClipFromBorder();
        line.posEnd.ClipFromBorder();
        quad.iLine = m_aTree.Count();
        m_aTree.Add(line);
    }
    for (int k = 0; k < m_aQuads.Count(); ++k)
    {
        const SQuad& quad = m_aQuads[k];
        if (quad.iLine == -1)
            continue;
        // A leaf has no line, so its -1 is carried over and marks an end without a child.
        m_aTree[quad.iLine].iLeftChild = m_aQuads[quad.iLeft].iLine;
        m_aTree[quad.iLine].iRightChild = m_aQuads[quad.iRight].iLine;
    }
}

// ---- relaxing the lines ----

SPos CGenMapBranchesImpl::FindBestEndpoint(const SPos& posCurrent, int iLine, bool bMovable) const
{
    BASE_ASSERT_TEXT(posCurrent.IsOnMap(), "posOriginal.IsOnMap()");
    if (!bMovable)
        return posCurrent;
    const SLineEntry& line = m_aTree[iLine];
    // The position passed in is one of the line's own ends, at distance 0, so the farther end is
    // the other one.
    const SPos posOther =
        line.posStart.Dist(posCurrent) > line.posEnd.Dist(posCurrent) ? line.posStart : line.posEnd;
    const bool bBothPlayers = line.pPlayerA && line.pPlayerB;
    float fBest = 1e13f;
    SPos posBest = posCurrent;
    // Tries 49 places on a grid of 2 around the current one. Each is first kept 18 away from the
    // borders, so even the middle one can differ from where the line stands.
    for (int dx = -6; dx <= 6; dx += 2)
        for (int dy = -6; dy <= 6; dy += 2)
        {
            SPos c(posCurrent.x + float(dx), posCurrent.y + float(dy));
            c.ClipFromBorder(Base::SRect(18.0f, 18.0f, 18.0f, 18.0f));
            SCrowding crowding{c, iLine, line.iParent, m_params.fCrowdExponent, 0.0f};
            Game::g_pMap->ForEachMapObjInCircle(&AddCrowding, &crowding, c, 50.0f, 10000);
            float fScore = crowding.fScore;
            for (float k : {c.x, c.y, m_posExtent.x - c.x, m_posExtent.y - c.y})
                if (k < 36.0f)
                    fScore += std::pow(36.0f - k, m_params.fBorderExponent);
            if (bBothPlayers)
            {
                // The length outweighs the rest through its factor of 100. With three entries the
                // target is 75 and the exponents are 3 and 0: a length of 72 costs 100 * 27 =
                // 2700, while 78 or any other excess costs a flat 100.
                const float x = c.Dist(posOther) - m_params.fTargetLength;
                fScore += x < 0.0f ? 100.0f * std::pow(-x, m_params.fShortExponent)
                                   : 100.0f * std::pow(x, m_params.fLongExponent);
            }
            if (fScore < fBest)
            {
                fBest = fScore;
                posBest = c;
            }
        }
    BASE_ASSERT_TEXT(posBest.IsOnMap(), "posBest.IsOnMap()");
    return posBest;
}

// Carries a moved line up the tree: its midpoint replaces the nearer end of the parent, whose own
// midpoint then moves the grandparent, up to the root.
void CGenMapBranchesImpl::PropagateToParents(int iLine)
{
    // A tree has fewer lines than steps up it; the bound keeps a faulty link from looping.
    for (int cSteps = 0; m_aTree[iLine].iParent != -1 && cSteps < m_aTree.Count(); ++cSteps)
    {
        const SLineEntry& line = m_aTree[iLine];
        const SPos m = Midpoint(line.posStart, line.posEnd);
        const int iParent = line.iParent;
        BASE_ASSERT_TEXT(iParent != iLine, "pEntryParent != pEntry");
        if (iParent == iLine)
            return;
        SLineEntry& parent = m_aTree[iParent];
        BASE_ASSERT_TEXT(parent.posStart.IsOnMap() && parent.posEnd.IsOnMap(), "posMin.IsOnMap() && posMax.IsOnMap()");
        if (parent.posStart.Dist(m) > parent.posEnd.Dist(m))
            parent.posEnd = m;
        else
            parent.posStart = m;
        iLine = iParent;
    }
}

// Start tiles come first in a pass because the path costs read them. In the first pass their rings
// are removed again and a trial carving pegs the paths, which gives the crowding score something
// to push against. These pegs stay for the later passes, where new start rings are added to them,
// and all go at the end so that the real carving begins without them.
void CGenMapBranchesImpl::RelaxLines()
{
    for (int nPass = 0; nPass < m_params.cRelaxPasses; ++nPass)
    {
        PlaceStarts();
        if (nPass == 0)
        {
            RemovePegs();
            CarveBranches(nullptr);
        }
        bool bChanged = false;
        for (int j = m_aTree.Count() - 1; j >= 1; --j)
        {
            SLineEntry& line = m_aTree[j];
            const SPos s = FindBestEndpoint(line.posStart, j, line.pPlayerA != nullptr);
            const SPos e = FindBestEndpoint(line.posEnd, j, line.pPlayerB != nullptr);
            // An end without a player comes back unmoved, so in effect only lines between two
            // players are relaxed. If just one of the two ends would move, the line stays as it
            // is.
            if (s != line.posStart && e != line.posEnd)
            {
                line.posStart = s;
                line.posEnd = e;
                PropagateToParents(j);
                bChanged = true;
            }
        }
        if (!bChanged)
            break;
    }
    RemovePegs();
}

// ---- starts and pegs ----

bool CGenMapBranchesImpl::PlacePeg(const STilePos& tpos, int iLine)
{
    // An occupied tile is refused, so where paths cross the first line keeps the peg and its
    // number.
    if (!tpos.IsOnMap())
        return false;
    Game::CGameTile* pTile = Game::g_pMap->GetGameTile(tpos);
    if (!pTile || !pTile->IsEmpty())
        return false;
    Game::IGameMapObj* pPeg = CreateTempMapObj(tpos);
    if (!pPeg)
        return false;
    // The line's number travels in the context pointer, and AddCrowding reads it back to tell a
    // line's own pegs from others.
    pPeg->SetContextGFX(reinterpret_cast<void*>(intptr_t(iLine)));
    m_aTempMapObjs.Add(pPeg);
    return true;
}

void CGenMapBranchesImpl::RemovePegs()
{
    for (int i = 0; i < m_aTempMapObjs.Count(); ++i)
        if (!m_aTempMapObjs[i]->IsDestroyed())
            m_aTempMapObjs[i]->Destroy();
    m_aTempMapObjs.RemoveAll();
}

void CGenMapBranchesImpl::PegRing(SPos posCentre, float fRadius, int iLine)
{
    posCentre.ClipFromBorder(Base::SRect(4.0f, 4.0f, 4.0f, 4.0f));
    for (int k = 0; k < 16; ++k)
    {
        // Sixteen pegs stand 22.5 degrees apart. Near a border the clipping can bring several onto
        // one tile, where PlacePeg accepts just the first.
        const Base::CVector2D v = Base::SDir2D(float(k) * c_fPi / 8.0f).Vector2D();
        SPos q(posCentre.x + fRadius * v.x, posCentre.y + fRadius * v.y);
        q.ClipFromBorder();
        PlacePeg(q.TilePos(), iLine);
    }
}

// Copies the line ends into the players' start tiles and pegs a clearing around each. It has to
// run again after the ends have moved, since the costs, distances and start directions read the
// tiles and not the lines.
void CGenMapBranchesImpl::PlaceStarts()
{
    for (int i = 0; i < m_aTree.Count(); ++i)
    {
        const SLineEntry& line = m_aTree[i];
        const std::pair<IGamePlayer*, SPos> aEnds[2] = {{line.pPlayerA, line.posStart}, {line.pPlayerB, line.posEnd}};
        for (const auto& end : aEnds)
        {
            if (!end.first)
                continue;
            SPos p = end.second;
            p.ClipFromBorder();
            PegRing(p, m_params.fStartClearing, i);
            end.first->SetStartTile(p.TileIndex().i);
        }
    }
}

float CGenMapBranchesImpl::DistToNearestStart(const SPos& pos, bool bSkipCurrent) const
{
    // Stays at this value when no player has a start yet, which the callers treat as far away.
    float d = 1000000.0f;
    const Base::TList<IGamePlayer>& aPlayers = CGame::Players();
    for (int i = 0; i < aPlayers.Count(); ++i)
    {
        const IGamePlayer* p = aPlayers[i];
        if (p == CGame::GetNeutralPlayer() || !HasStart(p))
            continue;
        if (bSkipCurrent && (p == m_pCurrentA || p == m_pCurrentB))
            continue;
        d = std::min(d, StartPosOf(p).Dist(pos));
    }
    return d;
}

// Widens the path with its distance from the starts. With w above 0, points on a circle of radius
// w each get a ring of pegs whose radius is (distance - 32) / 3, at most 10: none at 32, 5 at 47
// and 10 from 62 on. Otherwise the path is one peg per point.
void CGenMapBranchesImpl::PegPathPoint(const STilePos& tpos, float w, int iLine)
{
    if (!tpos.IsOnMap())
        return;
    const SPos p = tpos.ToPos();
    m_posCurrentPath = p;
    if (w > 0.0f)
        // 17 steps: the last, at 2 pi, repeats the first.
        for (int k = 0; k <= 16; ++k)
        {
            const Base::CVector2D v = Base::SDir2D(float(k) * c_fPi / 8.0f).Vector2D();
            SPos q(p.x + w * v.x, p.y + w * v.y);
            q.ClipFromBorder();
            const float r = std::clamp((DistToNearestStart(q, false) - 32.0f) / 3.0f, 0.0f, 10.0f);
            if (r > 0.0f)
                PegRing(q, r, iLine);
        }
    PlacePeg(tpos, iLine);
}

// ---- carving ----

float CGenMapBranchesImpl::GetCellCost(const Util::STilePos& cell) const
{
    // A cell covers 4 by 4 tiles, and this is its middle: cell 2, 3 lies at 10, 14.
    const SPos p((float(cell.x) + 0.5f) * 4.0f, (float(cell.y) + 0.5f) * 4.0f);
    float fCost = 1.0f;
    const float R = m_bPlacing ? 28.0f : 34.0f;
    const Base::TList<IGamePlayer>& aPlayers = CGame::Players();
    for (int i = 0; i < aPlayers.Count(); ++i)
    {
        const IGamePlayer* pPlayer = aPlayers[i];
        if (pPlayer == m_pCurrentA || pPlayer == m_pCurrentB || pPlayer == CGame::GetNeutralPlayer() ||
            !HasStart(pPlayer))
            continue;
        const float d = p.Dist(StartPosOf(pPlayer));
        if (d < R)
        {
            // Inside the radius of another player's start the cost jumps to 5, and pegs or other
            // objects nearby raise it further, by 4 at a distance of 4. The players of the line
            // being carved are left out above, or the path could hardly reach their starts.
            fCost = 5.0f;
            const float dObj = DistToClosestMapObj(p, 12);
            if (dObj <= 12.0f)
                fCost += (12.0f - dObj) / 2.0f;
        }
        else if (d < 45.0f)
            fCost += float(int((1.0f - d / 45.0f) * 15.0f) / 4);
    }
    if (p.x < 7.0f || p.y < 7.0f || p.x > m_posExtent.x - 7.0f || p.y > m_posExtent.y - 7.0f)
        fCost += 4.0f;
    return std::clamp(fCost, 1.0f, m_bPlacing ? 6.0f : 8.0f);
}

// The pathing asks for this through the sink that CarveLine passes. No cell is closed; starts,
// objects and borders only make a way dearer.
bool CGenMapBranchesImpl::GetTileCostFactors(const Util::STilePos& cell, float& fAdd, float& fMultiplier)
{
    fAdd = 0.0f;
    fMultiplier = GetCellCost(cell);
    return true;
}

// An end is either a player or a child's branch point, and the line waits for the children. With
// two players it is ready at once, with one it needs one child, with none it needs both.
bool CGenMapBranchesImpl::IsReadyToCarve(const SLineEntry& line) const
{
    const int cPlayers = (line.pPlayerA ? 1 : 0) + (line.pPlayerB ? 1 : 0);
    return line.cChildrenDone >= 2 - cPlayers;
}

void CGenMapBranchesImpl::PlaceLineSites(const SLineEntry& line, IGameOrograph& orograph)
{
    bool bSuperToxic = m_bTeamQuadrants;
    // Without team quadrants the better site goes to lines high in the tree, where the left child
    // has a left child and the right child a right child.
    if (!bSuperToxic && line.iLeftChild != -1 && line.iRightChild != -1)
        bSuperToxic = m_aTree[line.iLeftChild].iLeftChild != -1 && m_aTree[line.iRightChild].iRightChild != -1;
    for (const SPos& pos : {line.posStart, line.posEnd})
    {
        const STilePos t = TileOf(pos);
        // Keeps sites apart, both from those of earlier lines and from the one at this line's
        // other end.
        if (IsSiteNear(t, 10.0f))
            continue;
        if (bSuperToxic)
            orograph.PlaceSuperToxicSite(t.x, t.y, true);
        else
        {
            Game::SCreateObjectParams params;
            params.type = Game::MO_PRECIOUS_METAL_SITE;
            params.x = t.x;
            params.y = t.y;
            orograph.CreateObjectAt(params);
        }
    }
}

void CGenMapBranchesImpl::CarveLine(int iLine, IGameOrograph* pOrograph)
{
    SLineEntry& line = m_aTree[iLine];
    // GetCellCost reads these two, so they have to be set before the path is searched.
    m_pCurrentA = line.pPlayerA;
    m_pCurrentB = line.pPlayerB;
    m_dirCurrent = Base::SDir2D(Base::CVector2D(line.posEnd.x - line.posStart.x, line.posEnd.y - line.posStart.y));
    if (line.pPlayerA || line.pPlayerB)
    {
        const SPos m = Midpoint(line.posStart, line.posEnd);
        for (IGamePlayer* p : {line.pPlayerA, line.pPlayerB})
            if (p && HasStart(p))
            {
                const SPos s = StartPosOf(p);
                // The direction from the line's middle to the start, turned by a quarter circle.
                p->SetStartDirection(float(Base::SDir2D(Base::CVector2D(s.x - m.x, s.y - m.y))) + c_fPi / 2.0f);
            }
        if (pOrograph && line.pPlayerA && line.pPlayerB && m_cEntries == 2)
        {
            const STilePos t = TileOf(m);
            pOrograph->PlaceSuperToxicSite(t.x, t.y, true);
        }
    }
    else if (pOrograph)
        PlaceLineSites(line, *pOrograph);

    const STilePos a = TileOf(line.posStart);
    const STilePos b = TileOf(line.posEnd);
    Base::TStack<Base::TVector2D<int>> aCells;
    Util::SPathingParams params;
    params.pSink = this;
    params.xStart = a.x / 4;
    params.yStart = a.y / 4;
    params.xDest = b.x / 4;
    params.yDest = b.y / 4;
    params.kinematics.fTopSpeed = 1.0f;
    params.fTolerance = 0.01f;
    params.fReserved = 0.01f;
    params.pResult = &aCells;
    m_cellGoal = Util::STilePos(params.xDest, params.yDest);
    m_pPathing->FindPath(params);
    BASE_ASSERT_TEXT(!aCells.IsEmpty(), "!aResults.IsEmpty()");
    // Both ends in one cell: the path is that cell.
    if (aCells.IsEmpty())
        aCells.Add(Base::TVector2D<int>(params.xStart, params.yStart));

    float w = -1.0f;
    if (pOrograph)
    {
        // Lines between the deepest leaves are the narrowest, and the paths widen towards the
        // root: 0, 0.5, 1.5, 3.5, then 8 at four levels up. A trial carving keeps -1 and so pegs
        // single tiles.
        const int k = m_nGreatestDepth - line.nDepth;
        w = k <= 0 ? 0.0f : k == 1 ? 0.5f : k == 2 ? 1.5f : k == 3 ? 3.5f : 2.0f * float(k);
    }
    for (int i = aCells.Count() - 1; i >= 0; --i)
        PegPathPoint(STilePos(aCells[i].x * 4, aCells[i].y * 4), w, iLine);

    line.bDone = true;
    if (line.iParent == -1)
        return;
    const int cCells = aCells.Count();
    // The parent's path joins in the middle fifth of this one, at the cell farthest from any
    // start. With 20 cells that means 8 to 11. With 3 cells the range is 1 to 0 and empty, so the
    // middle cell set before the loop stands.
    const int iFirst = std::clamp(int(0.4f * float(cCells)), 0, cCells - 1);
    const int iLast = std::clamp(int(0.6f * float(cCells)) - 1, 0, cCells - 1);
    int iBranch = cCells / 2;
    float fBest = -1.0f;
    for (int i = iFirst; i <= iLast; ++i)
    {
        const float d = DistToNearestStart(STilePos(aCells[i].x * 4, aCells[i].y * 4).ToPos(), false);
        if (d > fBest)
        {
            fBest = d;
            iBranch = i;
        }
    }
    const SPos posBranch = STilePos(aCells[iBranch].x * 4, aCells[iBranch].y * 4).ToPos();
    BASE_ASSERT_TEXT(posBranch.IsOnMap(), "posCenter.IsOnMap()");
    SLineEntry& parent = m_aTree[line.iParent];
    // The branch point becomes the parent's end on this child's side, so the parent's path will
    // meet this one. Both ends have to be in place before the parent is carved, which the count
    // below tracks.
    if (parent.iLeftChild == iLine)
        parent.posStart = posBranch;
    else
    {
        BASE_ASSERT_TEXT(parent.iRightChild == iLine, "aTree[pEntry->iParent].iRightChild == itr.GetIndex()");
        parent.posEnd = posBranch;
    }
    BASE_ASSERT_TEXT(parent.posStart.IsOnMap() && parent.posEnd.IsOnMap(), "posStart.IsOnMap() && posEnd.IsOnMap()");
    ++parent.cChildrenDone;
}

// Without a service this is a trial that only pegs paths and moves the parents' ends; with one it
// also places sites and uses the wider paths and the other cost limits.
void CGenMapBranchesImpl::CarveBranches(IGameOrograph* pOrograph)
{
    m_bPlacing = pOrograph != nullptr;
    if (pOrograph && !m_aTree.IsEmpty())
    {
        const SLineEntry& root = m_aTree[0];
        const SPos m = Midpoint(root.posStart, root.posEnd);
        if (m_cEntries == 4 || m_cEntries == 5)
        {
            const STilePos t = TileOf(m);
            pOrograph->PlaceSuperToxicSite(t.x, t.y, true);
        }
        else if (m_cEntries == 3 || m_cEntries == 6)
        {
            // Two thirds of the way from the root's middle to its end: a middle at 100 and an end
            // at 160 give 140.
            const STilePos t = TileOf(SPos((m.x + 2.0f * root.posEnd.x) / 3.0f, (m.y + 2.0f * root.posEnd.y) / 3.0f));
            Game::SCreateObjectParams params;
            params.type = Game::MO_SUPER_TOXIC_SITE;
            params.x = t.x;
            params.y = t.y;
            pOrograph->CreateObjectAt(params);
        }
    }
    // Works up from the leaves. Parents come before children in the array, so a parent whose last
    // child was just carved is picked up in the next round. Carving the root alone unlocks
    // nothing, and the loop ends.
    for (bool bCompletedChild = true; bCompletedChild;)
    {
        bCompletedChild = false;
        for (int i = 0; i < m_aTree.Count(); ++i)
        {
            if (m_aTree[i].bDone || !IsReadyToCarve(m_aTree[i]))
                continue;
            CarveLine(i, pOrograph);
            bCompletedChild = bCompletedChild || m_aTree[i].iParent != -1;
        }
    }
    // Resets the progress so the same tree can be carved again, first as a trial and then for
    // good.
    for (int i = 0; i < m_aTree.Count(); ++i)
    {
        m_aTree[i].bDone = false;
        m_aTree[i].cChildrenDone = 0;
    }
    m_pCurrentA = m_pCurrentB = nullptr;
}

// ---- the stages ----

void CGenMapBranchesImpl::PlaceObjsPreTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings& gs,
                                                  IGameOrograph& orograph)
{
    SetUpLabyrinth(gs);
    const int n = m_cEntries;
    if (n < 1)
        return;
    BuildQuads(n);
    AssignPlayersToLeaves();
    // Balancing by rating needs exactly two teams that are not kept together, and even then one
    // draw in three shuffles freely.
    if (m_bTeamQuadrants || gs.CountActualTeams(true) != 2 || Rng().Random(3) == 2)
        ShuffleTeammates(false);
    else
        ShuffleTeammates(true);
    BuildLines();
    // The lines now hold all that the later steps need from the quads.
    m_aQuads.RemoveAll();
    RelaxLines();
    // Relaxing removed the pegs and may have moved the ends after its last call of this, so starts
    // and clearings are set once more before the real carving. The pegs then stay until the
    // terrain is stamped.
    PlaceStarts();
    CarveBranches(&orograph);
    orograph.SetStartPileDistance(1.0f);
    orograph.CreateStartingObjects();
}

// Stamps the brush centred on the tile if the nearest object is farther off than half the brush
// plus 1.5, and tells the caller whether it did. A brush 20 wide needs more than 11.5.
bool CGenMapBranchesImpl::StampBrushAt(int iTile, Morvel::IHeightmap& heightmap,
                                       const CMapObjDistances& distances)
{
    const SPos pos = STilePos(Game::STileIndex(iTile)).ToPos();
    const float h = float(m_brush.GetWidth()) / 2.0f;
    // Only whether an object lies within the clearance matters, so the search reaches just past it
    // and the distance is asked rounded up to it, looking no farther than half a tile past it.
    const float fClearance = 1.5f + h;
    const float d =
        distances.DistToClosestRoundedUp(pos, int(fClearance) + 2, fClearance + 0.5f, &fClearance, 1);
    if (!(d > fClearance))
        return false;
    const int hx = int(pos.x * m_fHeightmapWidth / m_posExtent.x);
    const int hy = int(pos.y * m_fHeightmapHeight / m_posExtent.y);
    heightmap.StampLifts(int(float(hx) - h), int(float(hy) - h), m_lifts, 1);
    return true;
}

void CGenMapBranchesImpl::GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings&,
                                              const IGameOrograph&)
{
    LoadBrush(m_brush, u"valleys0.bmp");
    m_lifts = Morvel::CStampLifts(m_brush, 0.0f);
    m_posExtent = SPos(Game::g_pMap->GetWidth(), Game::g_pMap->GetHeight());
    m_fHeightmapWidth = float(pHeightmap->GetWidth());
    m_fHeightmapHeight = float(pHeightmap->GetHeight());
    // Stamps place no objects, so the objects are collected once for every clearance question.
    const CMapObjDistances distances(true);
    // After a stamp the next tile is skipped, after a refusal it is tried, so the edges of the
    // paths are followed tile by tile.
    for (int i = 0; i < Game::g_cMapTileCount;)
        i += StampBrushAt(i, *pHeightmap, distances) ? 2 : 1;
    m_lifts = Morvel::CStampLifts();
    m_brush.Clear();
    // The pegs are what kept the brush off the paths, so they go only after the last stamp.
    RemovePegs();
}

void CGenMapBranchesImpl::PlaceObjsPostTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings& gs,
                                                   IGameOrograph& orograph)
{
    AdjustTileFlatness(2.0f, 3.0f);
    Game::SStartResourceParams start;
    start.fSiteDistance = 4.0f;
    start.fHutMinDistance = 4.0f;
    start.fHutFactor = 1.2f;
    start.bPathCheck = true;
    // Counts actual players here, whereas the layout went by the number of entries in the
    // settings.
    if (gs.CountActualPlayers(false) <= 2)
    {
        start.cExtraMetalSites = 1;
        start.cExtraToxicSites = 1;
    }
    orograph.PlaceStartResources(start);
    Game::SExpansionParams fields;
    fields.fSiteMinDistance = 4.0f;
    fields.fHutMinDistance = 4.0f;
    fields.fSiteCountFactor = 0.0f;
    fields.fPileCountFactor = 0.5f;
    fields.bPathCheck = false;
    fields.fSpread = 0.25f;
    fields.cHutGroups = 1;
    orograph.PlaceCallerExpansions(fields);
    orograph.MultiplyPiles(8);
    orograph.FinishPlacement();
}

IOrographerator* CreateBranchesTypeTerrainGenerator()
{
    return new CGenMapBranchesImpl();
}

} // namespace Orograph
