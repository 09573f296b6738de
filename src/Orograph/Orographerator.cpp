/*
 * Common ground for the terrain generators: it scores and picks resource sites, orders players for
 * placement, eases tile flatness and keeps temporary map objects. Site picking is greedy:
 * FindGoodPlacesForSuperToxicSites scores the candidates through ScoreSuperToxicCandidate, which
 * weighs distances to chosen sites, path distances to the players' starts and team balance. Player
 * order is built team by team from a rating sort and an optional interleaving. Random draws come
 * from the game's generator or from one seeded by it, so the number and order of draws must not
 * change between clients. The exported table at the end hands the factories to the loader.
 */
#include "Orograph/Orographerator.h"

#include "Game/Combat/AttackGroundFlag.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/GameSettings.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Memory.h"
#include "outside/Base/Random.h"
#include "outside/Util/RegionMap.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Orograph
{

using Game::CGame;
using Game::IGamePlayer;
using Game::IGameTeam;
using Game::SPos;
using Game::STilePos;

namespace
{

// The penalty of a candidate this far from an already chosen site; -1: rejected.
int SitePenalty(float d)
{
    // Upper bounds are inclusive: a distance of exactly 20 rejects the candidate, while 20.5 costs
    // 30.
    if (d <= 20.0f)
        return -1;
    if (d <= 30.0f)
        return 30;
    if (d <= 40.0f)
        return 20;
    if (d <= 50.0f)
        return 10;
    if (d <= 60.0f)
        return 5;
    return 0;
}

// The penalty of a player this path distance from a candidate (12 .. 80 tiles).
int PlayerPenalty(float fPath)
{
    // Low scores win, so negative values are rewards. The best band is 40 up to 50 tiles: a path
    // of 45 gives -4, while one of 14 costs 15.
    if (fPath < 15.0f)
        return 15;
    if (fPath < 17.0f)
        return 10;
    if (fPath < 20.0f)
        return 6;
    if (fPath < 25.0f)
        return 3;
    if (fPath < 30.0f)
        return 1;
    if (fPath < 40.0f)
        return -1;
    if (fPath < 50.0f)
        return -4;
    if (fPath < 60.0f)
        return -1;
    return 0;
}

// An index outside the map becomes (-1, -1), so no STileIndex is made from an invalid number.
STilePos StartTileOf(const IGamePlayer* pPlayer)
{
    const int ti = pPlayer->GetStartTile();
    if (ti < 0 || ti >= Game::g_cMapTileCount)
        return STilePos(-1, -1);
    return STilePos(Game::STileIndex(ti));
}

} // namespace

IOrographerator::IOrographerator() = default;

IOrographerator::~IOrographerator()
{
    // Temporary objects still listed go with the generator.
    DestroyTempMapObjs();
}

// Throws on failure, since a plain operator new must not return null. Derived generators inherit
// this pair, so memory from AllocPrivate goes back through FreePrivate.
void* IOrographerator::operator new(std::size_t cb)
{
    void* p = AllocPrivate(cb);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void IOrographerator::operator delete(void* p)
{
    FreePrivate(p);
}

void IOrographerator::OnAddPlayerColorsToAvoid(Base::TStack<float>&, Base::TStack<float>&) {}

void IOrographerator::PlaceObjsPreTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings&,
                                              Game::IGameOrograph&)
{
}

// The tiles are taken by value, so moving them to open ground doesn't change the caller's
// positions. Callers must test for a negative result before using it as a distance.
float IOrographerator::GetApproxDistUsingPathing(STilePos tposFrom, STilePos tposTo, Game::IGameOrograph& orograph)
{
    const Util::IShortestPathManager* pManager = orograph.GetShortestPathManager();
    if (!STilePos::AdjustToOpenTile(tposFrom, pManager, nullptr))
        return -1.0f;
    if (!STilePos::AdjustToOpenTile(tposTo, pManager, nullptr))
        return -1.0f;
    return pManager->GetApproxPathDistance(Util::STilePos(tposFrom.x, tposFrom.y),
                                           Util::STilePos(tposTo.x, tposTo.y));
}

// Lower is better, and exactly -1 means rejected. Penalties for nearby sites are summed over all
// chosen sites: two sites at 25 and 45 tiles cost 30 + 10 = 40.
float IOrographerator::ScoreSuperToxicCandidate(const SPos& posCand, const Base::TStack<SPos>& aSites,
                                                Game::IGameOrograph& orograph, bool bCentreBias)
{
    float fPenalty = 0.0f;
    for (int s = 0; s < aSites.Count(); ++s)
    {
        const int n = SitePenalty(aSites[s].Dist(posCand));
        if (n < 0)
            return -1.0f;
        fPenalty += float(n);
    }

    // Each team's weight: how many of its players are near enough to count.
    const Base::TList<IGamePlayer>& aPlayers = CGame::Players();
    // Slots are sized by the highest team index, not the number of teams, because indices may have
    // gaps. With teams 0 and 3 there are four slots; aSlotSet keeps 1 and 2 out of the balance
    // test.
    int cTeamSlots = 0;
    for (int p = 0; p < aPlayers.Count(); ++p)
        cTeamSlots = std::max(cTeamSlots, aPlayers[p]->GetTeam()->GetIndex() + 1);
    Base::TStack<int> aWeights;
    Base::TStack<bool> aSlotSet;
    for (int i = 0; i < cTeamSlots; ++i)
    {
        aWeights.Add(0);
        aSlotSet.Add(false);
    }
    for (int p = 0; p < aPlayers.Count(); ++p)
        aSlotSet[aPlayers[p]->GetTeam()->GetIndex()] = true;
    const STilePos tpos = posCand.TilePos();
    int cCounted = 0;
    for (int p = 0; p < aPlayers.Count(); ++p)
    {
        IGamePlayer* pPlayer = aPlayers[p];
        const STilePos tposStart = StartTileOf(pPlayer);
        float fPath = GetApproxDistUsingPathing(tposStart, tpos, orograph);
        if (fPath < 0.0f)
            return -1.0f;
        const float d = tposStart.ToPos().Dist(posCand);
        if (d < 12.0f)
            return -1.0f;
        // Close to a start, the path length is averaged with the straight distance, so a detour
        // counts for less. A path of 24 at a straight distance of 14 becomes 19 and costs 6
        // instead of 3.
        if (d < 30.0f)
            fPath = (fPath + d) / 2.0f;
        // A player this far off adds neither penalty nor weight, but a team whose players are all
        // skipped here gets the candidate rejected below.
        if (fPath > 80.0f)
            continue;
        if (fPath < 12.0f)
            return -1.0f;
        fPenalty += float(PlayerPenalty(fPath));
        ++aWeights[pPlayer->GetTeam()->GetIndex()];
        ++cCounted;
    }
    if (cCounted == 0)
        return -1.0f;

    // Balance: every team counts, and unequal weights spread the score.
    float fSpread = 0.0f;
    for (int a = 0; a < cTeamSlots; ++a)
    {
        if (!aSlotSet[a])
            continue;
        // One team without a player in range is enough to reject the site, however well it suits
        // the others.
        if (aWeights[a] == 0)
            return -1.0f;
        // Each pair of teams is met twice, once from either side, so weights of 3 and 1 add 4, not
        // 2.
        for (int b = 0; b < cTeamSlots; ++b)
            if (aSlotSet[b])
                fSpread += float(std::abs(aWeights[b] - aWeights[a]));
    }

    float fScore = fSpread + fPenalty;
    if (bCentreBias)
    {
        const SPos posCentre(Game::g_pMap->GetWidth() / 2.0f, Game::g_pMap->GetHeight() / 2.0f);
        const float dCentre = posCand.Dist(posCentre);
        // The bias grows linearly to 5 at half the map's width: on a map 128 wide, 32 tiles from
        // the centre adds 2.5. Within 8 tiles a further 5 comes off.
        fScore += 5.0f * dCentre / (Game::g_pMap->GetWidth() / 2.0f);
        if (dCentre < 8.0f)
            fScore -= 5.0f;
    }
    // Rewards can pull the sum below zero, where it could hit the rejection value -1. Clamping
    // keeps the two apart, at the price that all such good candidates tie at 0.
    return std::max(fScore, 0.0f);
}

void IOrographerator::FindGoodPlacesForSuperToxicSites(Base::TStack<SPos>& aSites, Game::IGameOrograph& orograph,
                                                       const Base::TStack<SPos>& aCandidates, int cSites,
                                                       bool bCentreBias)
{
    // Each pick joins aSites before the next round, so scores are computed afresh against it. The
    // chosen candidate needn't be removed from the list: its distance to itself is 0, which
    // rejects it. When nothing acceptable is left the search ends early, and the caller may get
    // fewer than cSites.
    for (int iPick = 0; iPick < cSites; ++iPick)
    {
        float fBest = 1e12f;
        int iChosen = -1;
        for (int c = 0; c < aCandidates.Count(); ++c)
        {
            const float fScore = ScoreSuperToxicCandidate(aCandidates[c], aSites, orograph, bCentreBias);
            // The strict comparison lets the earliest candidate win a tie, so the order of
            // aCandidates affects the map.
            if (fScore != -1.0f && fScore < fBest)
            {
                fBest = fScore;
                iChosen = c;
            }
        }
        if (iChosen < 0)
            return;
        aSites.Add(aCandidates[iChosen]);
    }
}

void IOrographerator::AdjustTileFlatness(float fLow, float fHigh)
{
    BASE_ASSERT(m_stage >= GS_TERRAIN_GEN);
    for (int i = 0; i < Game::g_cMapTileCount; i += 2)
    {
        Game::CGameTile* pTile = Game::g_pMap->GetGameTile(Game::STileIndex(i));
        const float a = pTile->GetAltitude();
        const float f = pTile->GetFlatness();
        // Inside the band, both ends included, flatness is only ever lowered. The easing outside
        // it isn't idempotent: 0.94 becomes 0.893, still within the range, and a second call would
        // bring it to about 0.848.
        if (fLow <= a && a <= fHigh)
            pTile->SetFlatness(std::min(f, Game::c_fSteepFlatness - 0.1f));
        else if (f >= 0.89f && f < 0.95f)
            pTile->SetFlatness(f * 0.95f);
    }
}

// Sorts the highest rating first. A player without an entry in the settings counts as rated 0.
int IOrographerator::ComparePlayerRatings(const IGamePlayer* a, const IGamePlayer* b)
{
    Game::SGameSettings& gs = *CGame::GameSettings();
    const Game::SGameSettings::SPlayer* pA = gs.FindPlayer(a->GetId());
    const Game::SGameSettings::SPlayer* pB = gs.FindPlayer(b->GetId());
    const float fA = pA ? pA->GetRating() : 0.0f;
    const float fB = pB ? pB->GetRating() : 0.0f;
    if (fA > fB)
        return -1;
    return fA < fB ? 1 : 0;
}

// Takes from both ends in turn, strongest first: ranks 1 2 3 4 5 become 1 5 2 4 3. The result is
// gathered in aOut because aPlayers is still being read.
void IOrographerator::AlternatePlayersByRating(Base::TList<IGamePlayer>& aPlayers)
{
    Base::TList<IGamePlayer> aOut;
    int iFirst = 0;
    int iLast = aPlayers.Count() - 1;
    for (int i = 0; iFirst <= iLast; ++i)
        aOut.Add(i % 2 == 0 ? aPlayers[iFirst++] : aPlayers[iLast--]);
    aPlayers.RemoveAll();
    aPlayers.Append(aOut);
}

// Up to four players are alternated without a draw. Larger groups repeat first, last, random: of
// ranks 1 to 6 it takes 1, then 6, then one drawn from 2 to 5.
void IOrographerator::InterleavePlayersByRating(Base::TList<IGamePlayer>& aPlayers,
                                                Base::CRandomNumberGenerator& rng)
{
    if (aPlayers.Count() <= 4)
    {
        AlternatePlayersByRating(aPlayers);
        return;
    }
    Base::TList<IGamePlayer> aLeft(aPlayers);
    Base::TList<IGamePlayer> aOut;
    const int n = aPlayers.Count();
    for (int i = 0; i < n; ++i)
    {
        int iTake = 0;
        if (i % 3 == 1)
            iTake = aLeft.Count() - 1;
        else if (i % 3 == 2)
            iTake = rng.Random(aLeft.Count());
        aOut.Add(aLeft[iTake]);
        aLeft.RemoveAt(iTake);
    }
    aPlayers.RemoveAll();
    aPlayers.Append(aOut);
}

void IOrographerator::GetPlayersInPlacementOrder(Base::TList<IGamePlayer>& aOut, bool bMix)
{
    // The game's generator is advanced only when mixing, and then once, whatever the number of
    // teams.
    const uint32_t nSeed = bMix ? uint32_t(CGame::RandNumGen().Random(10000)) : 0u;
    Base::TStack<int> aSmallest;
    CGame::GameSettings()->GetSmallestTeams(aSmallest);
    const Base::TList<IGameTeam>& aTeams = CGame::Teams();
    // The first pass takes the teams not listed as smallest, the second those that are; within a
    // pass they keep their list order.
    for (int pass = 0; pass < 2; ++pass)
        for (int t = 0; t < aTeams.Count(); ++t)
        {
            bool bSmallest = false;
            for (int i = 0; i < aSmallest.Count(); ++i)
                bSmallest |= aSmallest[i] == t;
            if (bSmallest != (pass == 1))
                continue;
            Base::TList<IGamePlayer> aTeam(aTeams[t]->GetGamePlayers());
            aTeam.Sort(&ComparePlayerRatings);
            if (bMix)
            {
                // Restarting from the same seed gives teams of equal size the same permutation, so
                // equal ranks land in equal places of their teams.
                Base::CRandomNumberGenerator rng(nSeed);
                InterleavePlayersByRating(aTeam, rng);
            }
            aOut.Append(aTeam);
        }
}

Game::IGameMapObj* IOrographerator::CreateTempMapObj(const STilePos& tpos)
{
    return Game::CreateTempMapObj_ForOrograph(tpos);
}

// Emptying the list makes a repeated call harmless, such as the one from the destructor.
void IOrographerator::DestroyTempMapObjs()
{
    for (int i = 0; i < m_aTempMapObjs.Count(); ++i)
        m_aTempMapObjs[i]->Destroy();
    m_aTempMapObjs.RemoveAll();
}

void IOrographerator::OccupyTileWithTempMapObj(const STilePos& tpos)
{
    if (!tpos.IsOnMap())
        return;
    Game::CGameTile* pTile = Game::g_pMap->GetGameTile(tpos);
    if (!pTile || !pTile->IsEmpty())
        return;
    if (Game::IGameMapObj* pObj = CreateTempMapObj(tpos))
    {
        // An all-ones pointer serves as a marker value; it is no address to follow.
        pObj->SetContextGFX(reinterpret_cast<void*>(~uintptr_t(0)));
        m_aTempMapObjs.Add(pObj);
    }
}

} // namespace Orograph

extern "C" const Orograph::SOrographExports* Orograph_GetExports()
{
    // The initialisers are positional and must follow the field order of SOrographExports. Nearly
    // all factories share one signature, so two swapped entries would still compile. The table is
    // static, so callers don't free it.
    static const Orograph::SOrographExports s_exports = {
        &Orograph::CreateBarrenTypeTerrainGenerator,
        &Orograph::CreateCanyonsTypeTerrainGenerator,
        &Orograph::CreateEvenValleyTypeTerrainGenerator,
        &Orograph::CreateCratersTypeTerrainGenerator,
        &Orograph::CreateVolcanosTypeTerrainGenerator,
        &Orograph::CreateBranchesTypeTerrainGenerator,
        &Orograph::CreateHoge1TypeTerrainGenerator,
        &Orograph::CreateCrestwickTypeTerrainGenerator,
        &Orograph::CreateMesaTypeTerrainGenerator,
        &Orograph::CreateWheelTypeTerrainGenerator,
    };
    return &s_exports;
}
