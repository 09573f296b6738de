// A game on a generated valleys map with the shipped balance: every start's precious-metal site
// is detected by every team at the first tick, before any detector comes near, while the
// starting resources stand in the stores without counting as gathered. A human player's peon
// plans a Flame Tower on the metal site of its start; the plan becomes a yard and the tower stands.
// Each race builds the structure its computer players' plan puts on a metal site (the human Flame
// Tower, the mutant Fire Dome) on its start's site, its requirements as shipped, while its peons,
// left to their own work, gather grunk into the start's warehouse.
#include "OrographTestSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Units/UnitEx.h"
#include "GameBase/Balance.h"
#include "Orograph/Orographerator.h"
#include "outside/GFX/MapGeneration.h"
#include "outside/Morvel/Morvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Game;
using namespace OrographTest;

namespace
{

constexpr float c_fStartSiteRadius = 20.0f;

void Generate(const SGameSettings& gs, IGameOrograph& orograph)
{
    GFX::GenerateMap(*Orograph_GetExports(), gs, orograph)->Release();
}

void Tick()
{
    CGame::OnBeginGameLoop();
    CGame::UpdateGame(1);
    CGame::OnEndGameLoop();
}

// The metal sites within reach of the player's start.
std::vector<CMapObj*> StartMetalSites(const IGamePlayer* pPlayer)
{
    const STilePos tposStart(STileIndex::Unchecked(pPlayer->GetStartTile()));
    std::vector<CMapObj*> apSites;
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
        if ((*pp)->GetType() == MO_PRECIOUS_METAL_SITE && !(*pp)->IsDestroyed() &&
            STilePos::DistSquared((*pp)->GetTilePos(), tposStart) <= c_fStartSiteRadius * c_fStartSiteRadius)
            apSites.push_back(*pp);
    // The registry is by id: the nearest first makes the choice independent of it.
    std::sort(apSites.begin(), apSites.end(), [&](CMapObj* a, CMapObj* b) {
        const float da = STilePos::DistSquared(a->GetTilePos(), tposStart);
        const float db = STilePos::DistSquared(b->GetTilePos(), tposStart);
        return da != db ? da < db : a->GetId() < b->GetId();
    });
    return apSites;
}

CUnitEx* FirstPeonCarrier(CPlayer* pPlayer)
{
    for (int i = 0; i < pPlayer->GetUnits().Count(); ++i)
        if (CUnitEx* pUnit = dynamic_cast<CUnitEx*>(pPlayer->GetUnits()[i]); pUnit && pUnit->GetPeon())
            return pUnit;
    return nullptr;
}

TEST(SiteRevealGameTest, StartMetalSitesAreKnownToEveryTeamAndAPeonBuildsAFlameTowerOnOne)
{
    CAsserts asserts;
    SGameSpec spec;
    spec.nSeed = 11;
    CTestGame game(spec, &Generate);
    Tick();

    int cSites = 0;
    for (int i = 0; i < g_aPlayers.Count(); ++i)
    {
        CPlayer* pPlayer = g_aPlayers[i];
        for (CMapObj* pSite : StartMetalSites(pPlayer))
        {
            ++cSites;
            const CResearchSite* p = pSite->CastToResearchSite();
            ASSERT_TRUE(p);
            for (int t = 0; t < g_aTeams.Count(); ++t)
                EXPECT_TRUE(p->IsDetectedBy(g_aTeams[t])) << "player " << i << ", team " << t;
        }
        // The starting resources are in the store but were never gathered.
        ASSERT_FALSE(pPlayer->GetAssetNetworks().IsEmpty());
        EXPECT_GT(pPlayer->GetAssetNetworks()[0]->GetResourceAmount(RES_GRUNK), 0);
        EXPECT_EQ(pPlayer->GetPlayerStats()->GetGathered(RES_GRUNK, false), 0.0f);
    }
    EXPECT_GE(cSites, g_aPlayers.Count());

    // The human player (race 0) plans a Flame Tower on its start's metal site. Its requirements
    // are not the point here: the site it needs is.
    CPlayer* pHuman = g_aPlayers[0];
    ASSERT_EQ(pHuman->GetRace(), RT_HUMAN);
    const std::vector<CMapObj*> apSites = StartMetalSites(pHuman);
    ASSERT_FALSE(apSites.empty());
    const STileIndex tiSite = apSites[0]->GetTileIndex();
    g_balance.GetStructure(MO_FLAME_TOWER).m_requirements = SRequirements();
    ASSERT_EQ(g_balance.GetStructure(MO_FLAME_TOWER).moSiteNeeded, MO_PRECIOUS_METAL_SITE);
    CUnitEx* pPeon = FirstPeonCarrier(pHuman);
    ASSERT_TRUE(pPeon);
    CGame::OnBeginGameLoop();
    pPeon->OrderPlaceSitePlan(MO_FLAME_TOWER, tiSite, STileIndex(), 0, true);
    CGame::OnEndGameLoop();
    bool bYard = false, bTower = false;
    for (int tick = 0; tick < 20000 && !bTower; ++tick)
    {
        Tick();
        Base::TLinkedList<CMapObj>::Itr it(tiSite.GetGameTile()->GetObjs());
        for (CMapObj* p = it.Current(); p; p = it.Next())
        {
            if (p->IsDestroyed() || p->IsLastSeenObj() || p->GetGamePlayer() != pHuman)
                continue;
            bYard = bYard || (p->GetConstructionYard() && p->GetConstructionYard()->GetTypeToBe() == MO_FLAME_TOWER);
            bTower = bTower || p->GetType() == MO_FLAME_TOWER;
        }
    }
    EXPECT_TRUE(bYard) << "the plan on the site became a yard";
    EXPECT_TRUE(bTower) << "the tower stands on the site";
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
}

// The player's structure of the type standing on the tile (not a yard, not a last-seen copy).
bool StandsOn(STileIndex ti, MO_TYPE type, const IGamePlayer* pPlayer)
{
    Base::TLinkedList<CMapObj>::Itr it(ti.GetGameTile()->GetObjs());
    for (CMapObj* p = it.Current(); p; p = it.Next())
        if (!p->IsDestroyed() && !p->IsLastSeenObj() && p->GetGamePlayer() == pPlayer && p->GetType() == type)
            return true;
    return false;
}

TEST(SiteRevealGameTest, EachRaceBuildsItsMetalSiteStructureOnItsStartSiteAndGathersGrunk)
{
    CAsserts asserts;
    SGameSpec spec;
    spec.nSeed = 11;
    CTestGame game(spec, &Generate);
    Tick();

    // The structures the shipped build plans put on a metal site, by race.
    const MO_TYPE atypeMetalSite[2] = {MO_FLAME_TOWER, MO_FIRE_DOME};
    STileIndex atiSite[2];
    CGame::OnBeginGameLoop();
    for (int i = 0; i < 2; ++i)
    {
        CPlayer* pPlayer = g_aPlayers[i];
        ASSERT_EQ(pPlayer->GetRace(), i);
        ASSERT_EQ(g_balance.GetStructure(atypeMetalSite[i]).moSiteNeeded, MO_PRECIOUS_METAL_SITE);
        const std::vector<CMapObj*> apSites = StartMetalSites(pPlayer);
        ASSERT_FALSE(apSites.empty()) << "player " << i;
        atiSite[i] = apSites[0]->GetTileIndex();
        CUnitEx* pPeon = FirstPeonCarrier(pPlayer);
        ASSERT_TRUE(pPeon) << "player " << i;
        pPeon->OrderPlaceSitePlan(atypeMetalSite[i], atiSite[i], STileIndex(), 0, true);
    }
    CGame::OnEndGameLoop();

    int atickStands[2] = {-1, -1};
    float afGathered[2] = {0.0f, 0.0f};
    for (int tick = 0; tick < 30000; ++tick)
    {
        Tick();
        bool bDone = true;
        for (int i = 0; i < 2; ++i)
        {
            if (atickStands[i] == -1 && StandsOn(atiSite[i], atypeMetalSite[i], g_aPlayers[i]))
                atickStands[i] = tick;
            afGathered[i] = g_aPlayers[i]->GetPlayerStats()->GetGathered(RES_GRUNK, false);
            bDone = bDone && atickStands[i] != -1 && afGathered[i] > 0.0f;
        }
        if (bDone)
            break;
    }
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(atickStands[i], -1) << "player " << i << "'s structure stands on its metal site";
        EXPECT_GT(afGathered[i], 0.0f) << "player " << i << " gathered grunk";
    }
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
}

} // namespace
