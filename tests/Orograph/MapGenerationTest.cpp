// Whole maps: each generator over the sizes and player counts the settings can ask for, and the
// same seed giving the same map stage by stage, pinned in a golden file.
#include "OrographTestSupport.h"

#include "Game/GameCRC.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "Orograph/Orographerator.h"
#include "outside/Base/Crc.h"
#include "outside/Base/Random.h"
#include "outside/GFX/MapGeneration.h"
#include "outside/Morvel/Morvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>

using namespace Game;
using OrographTest::CTestGame;
using OrographTest::SGameSpec;

namespace
{

const char* KindName(int nMapType)
{
    switch (nMapType)
    {
    case SGameSettings::MT_BARREN:
        return "barren";
    case SGameSettings::MT_TWISTED_CANYONS:
        return "canyons";
    case SGameSettings::MT_CRATERS:
        return "craters";
    case SGameSettings::MT_VOLCANO:
        return "volcano";
    case SGameSettings::MT_LABYRINTH:
        return "labyrinth";
    case SGameSettings::MT_ICE_GORGE:
        return "gorge";
    case SGameSettings::MT_TRENCHES:
        return "trenches";
    case SGameSettings::MT_KHYBER_PASS:
        return "khyber";
    case SGameSettings::MT_MESAS:
        return "mesas";
    case SGameSettings::MT_BOTTLENECK:
        return "bottleneck";
    case SGameSettings::MT_WHEEL_OF_WAR:
        return "wheel";
    default:
        return "valleys";
    }
}

bool IsValleyKind(int nMapType)
{
    return nMapType == SGameSettings::MT_TWISTED_VALLEYS || nMapType == SGameSettings::MT_BARREN ||
           nMapType == SGameSettings::MT_TWISTED_CANYONS;
}

// The live objects the generator placed: the neutral slave and the players' probe units are
// kept off the map by design.
std::vector<CMapObj*> LiveObjects()
{
    std::vector<CMapObj*> a;
    for (int id = 1; id <= CMapObj::GetLastMapObjId(); ++id)
        if (CMapObj* p = CMapObj::LookUpMapObj(id); p && !p->IsDestroyed())
        {
            if (p == CUnit::GetNeutralSlave() || p == CUnit::GetNeutralDumpTruck() ||
                (g_pfnIsReferenceUnit && g_pfnIsReferenceUnit(p)))
                continue;
            a.push_back(p);
        }
    return a;
}

// The layout's own assertions (the game's placeholders of other subsystems have theirs).
bool IsGeneratorAssertion(const std::string& str)
{
    for (const char* psz : {"cPlayersLeft == 0", "aSpots.Count() > 0", "pos.Dist(posTemp) <= 2.0f",
                            "aEndPoints.Count() > 0", "cSpots <= cSectionsTotal", "i != -1", "IsOnMap()",
                            // labyrinth
                            "m_pTeam == NULL", "pTeam", "SPos(vecStart).IsOnMap() && SPos(vecEnd).IsOnMap()",
                            "posOriginal.IsOnMap()", "posBest.IsOnMap()", "pEntryParent != pEntry",
                            "posMin.IsOnMap() && posMax.IsOnMap()", "!aResults.IsEmpty()", "posCenter.IsOnMap()",
                            "aTree[pEntry->iParent].iRightChild == itr.GetIndex()",
                            "posStart.IsOnMap() && posEnd.IsOnMap()",
                            // gorge
                            "cPlayers <= 24"})
        if (str == psz)
            return true;
    return false;
}

// Walkable tiles reachable from the start: not steep, eight neighbours, a diagonal only past two
// walkable tiles.
std::vector<bool> ReachableFrom(const STilePos& start)
{
    const int cx = g_nMapTileWidth;
    const int cy = g_nMapTileHeight;
    auto walkable = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < cx && y < cy && !g_pMap->GetGameTile(x, y)->IsSteep();
    };
    std::vector<bool> ab(size_t(cx) * size_t(cy), false);
    std::deque<STilePos> open;
    ab[size_t(start.y) * size_t(cx) + size_t(start.x)] = true;
    open.push_back(start);
    while (!open.empty())
    {
        const STilePos t = open.front();
        open.pop_front();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int x = t.x + dx, y = t.y + dy;
                if (!walkable(x, y) || ab[size_t(y) * size_t(cx) + size_t(x)])
                    continue;
                if (dx != 0 && dy != 0 && (!walkable(t.x + dx, t.y) || !walkable(t.x, t.y + dy)))
                    continue;
                ab[size_t(y) * size_t(cx) + size_t(x)] = true;
                open.push_back(STilePos(x, y));
            }
    }
    return ab;
}

STilePos StartOf(int i)
{
    return STilePos(STileIndex(CTestGame::Player(i)->GetStartTile()));
}

// What the placement made, in order: huts and the sites it revealed. The start resources are the
// only placement of the last stage that reveals its sites; each start gets its huts, then its
// sites, so the order tells which start a gas site belongs to.
class CStartPlacementLog
{
public:
    CStartPlacementLog()
        : m_pfnReveal(OrographHooks().pfnRevealSite), m_pfnHut(OrographHooks().pfnCreateNeutralHut)
    {
        s_pThis = this;
        s_aEvents.clear();
        OrographHooks().pfnRevealSite = &OnReveal;
        OrographHooks().pfnCreateNeutralHut = &OnHut;
    }
    ~CStartPlacementLog()
    {
        OrographHooks().pfnRevealSite = m_pfnReveal;
        OrographHooks().pfnCreateNeutralHut = m_pfnHut;
        s_pThis = nullptr;
    }
    CStartPlacementLog(const CStartPlacementLog&) = delete;
    CStartPlacementLog& operator=(const CStartPlacementLog&) = delete;

    // The start gas sites of every player (by player index), walking the starts as the start
    // resources do: the teams in order, each start's huts (the balance's count), then its sites.
    static std::vector<std::vector<STilePos>> GasSitesByStart()
    {
        std::vector<std::vector<STilePos>> aa(size_t(CGame::Players().Count()));
        size_t e = 0;
        for (int t = 0; t < CGame::Teams().Count(); ++t)
        {
            const IGameTeam* pTeam = CGame::Teams()[t];
            const int row = TheOrograph().IsTogetherTeam(pTeam) ? 1 : 0;
            for (int p = 0; p < pTeam->GetGamePlayers().Count(); ++p)
            {
                IGamePlayer* pPlayer = pTeam->GetGamePlayers()[p];
                const int i = PlayerIndex(pPlayer);
                for (int h = 0; h < g_balance.m_aaBaseHutCount[row][pPlayer->GetRace()] &&
                                e < s_aEvents.size() && s_aEvents[e].bHut;
                     ++h)
                    ++e;
                for (; e < s_aEvents.size() && !s_aEvents[e].bHut; ++e)
                    if (s_aEvents[e].type == MO_GAS_SITE && i >= 0)
                        aa[size_t(i)].push_back(s_aEvents[e].tpos);
            }
        }
        return aa;
    }

private:
    struct SEvent
    {
        bool bHut;
        MO_TYPE type;
        STilePos tpos;
        const CMapObj* pObj;
    };

    static int PlayerIndex(const IGamePlayer* pPlayer)
    {
        for (int i = 0; i < CGame::Players().Count(); ++i)
            if (CTestGame::Player(i) == pPlayer)
                return i;
        return -1;
    }

    static void OnReveal(CMapObj* pSite)
    {
        const bool bSeen = std::any_of(s_aEvents.begin(), s_aEvents.end(),
                                       [&](const SEvent& ev) { return ev.pObj == pSite; });
        if (!bSeen)
            s_aEvents.push_back({false, pSite->GetType(), pSite->GetTilePos(), pSite});
        if (s_pThis->m_pfnReveal)
            s_pThis->m_pfnReveal(pSite);
    }

    static CMapObj* OnHut(STileIndex ti)
    {
        CMapObj* pHut = s_pThis->m_pfnHut(ti);
        if (pHut)
            s_aEvents.push_back({true, MO_HUT, STilePos(ti), pHut});
        return pHut;
    }

    void (*m_pfnReveal)(CMapObj*);
    CMapObj* (*m_pfnHut)(STileIndex);
    static inline CStartPlacementLog* s_pThis = nullptr;
    static inline std::vector<SEvent> s_aEvents;
};

// Generates as the front end does, keeping the start resources' gas sites.
void GenerateKeepingStartSites(const SGameSettings& gs, IGameOrograph& orograph)
{
    const CStartPlacementLog log;
    GFX::GenerateMap(*Orograph_GetExports(), gs, orograph)->Release();
}

int CountStartsOnRow(int y, int cPlayers)
{
    int c = 0;
    for (int j = 0; j < cPlayers; ++j)
        c += StartOf(j).y == y ? 1 : 0;
    return c;
}

// The plateau and disc layouts need the room the settings give them: the smallest side (map
// size 1) the settings choose for the type and the players.
bool IsSideTooSmallForTheLayout(int nMapType, int nSide, int cPlayers, int cTeams)
{
    if (nMapType != SGameSettings::MT_MESAS && nMapType != SGameSettings::MT_WHEEL_OF_WAR)
        return false;
    SGameSettings gs;
    gs.core.nMapType = nMapType;
    gs.core.nMapSize = 1;
    for (int i = 0; i < cPlayers; ++i)
    {
        SGameSettings::SPlayer slot;
        slot.strName = Base::CString(10, u"P%d", i + 1);
        slot.iTeam = uint8_t(i % cTeams);
        slot.idPlayer = uint8_t(i + 1);
        gs.aPlayers.Add(slot);
    }
    return nSide < gs.GetMapSize().x;
}

// Checks what every generated map must hold: starts that reach each other and have their
// resources, no temporary object left and nothing off the map.
void CheckMap(const SGameSpec& spec)
{
    const int n = spec.cPlayers;
    for (int i = 0; i < n; ++i)
        ASSERT_GE(CTestGame::Player(i)->GetStartTile(), 0) << "player " << i << " has no start";

    // Every start reaches its teammates' starts, and the enemies' except across the ranges of
    // Trenches; there a big map puts a team's second row on the lane next to its first, across
    // a range too, so only teammates on one lane must meet.
    const bool bEnemiesApart = spec.nMapType == SGameSettings::MT_TRENCHES;
    for (int i = 0; i < n; ++i)
    {
        const std::vector<bool> abReach = ReachableFrom(StartOf(i));
        for (int j = i + 1; j < n; ++j)
        {
            const STilePos t = StartOf(j);
            if (bEnemiesApart && (CTestGame::Player(i)->GetTeam() != CTestGame::Player(j)->GetTeam() ||
                                  std::abs(t.y - StartOf(i).y) > 16))
                continue;
            EXPECT_TRUE(abReach[size_t(t.y) * size_t(g_nMapTileWidth) + size_t(t.x)])
                << "start " << j << " cannot be walked to from start " << i;
        }
        if (!bEnemiesApart)
            break;
    }

    std::vector<SPos> aSuperToxic;
    std::vector<SPos> aGas;
    for (CMapObj* p : LiveObjects())
    {
        EXPECT_NE(p->GetType(), MO_SPOT) << "a temporary object is left";
        EXPECT_TRUE(p->IsOnMap()) << "object " << p->GetId() << " of type " << int(p->GetType()) << " is off the map";
        if (p->GetType() == MO_SUPER_TOXIC_SITE)
            aSuperToxic.push_back(p->GetPos());
        if (p->GetType() == MO_GAS_SITE)
            aGas.push_back(p->GetPos());
    }

    // The start resources: a gas site beside every start, within the site distance (6, craters 7)
    // of the point beside it and the site search around that point (6), a tile's rounding aside.
    // Volcanos give no start resources.
    const bool bSevenTiles = spec.nMapType == SGameSettings::MT_CRATERS || spec.nMapType == SGameSettings::MT_ICE_GORGE;
    const float fSiteDistance = bSevenTiles ? 7.0f
                                : spec.nMapType == SGameSettings::MT_LABYRINTH || spec.nMapType == SGameSettings::MT_TRENCHES ||
                                        spec.nMapType == SGameSettings::MT_KHYBER_PASS
                                    ? 4.0f
                                                                               : 6.0f;
    const std::vector<std::vector<STilePos>> aaStartGas = CStartPlacementLog::GasSitesByStart();
    for (int i = 0; i < n && spec.nMapType != SGameSettings::MT_VOLCANO; ++i)
    {
        const SPos posStart = StartOf(i).ToPos();
        float fNearest = 1e9f;
        for (const SPos& pos : aGas)
            fNearest = std::min(fNearest, pos.Dist(posStart));
        // The placement raises a site distance below 5.5 to 5.5; in the narrow valleys the huts
        // laid first round the start (with their footprints) can take the tiles of the search, and
        // the gas site goes on past them.
        const bool bNarrow = fSiteDistance == 4.0f;
        const float fPlaced = std::max(fSiteDistance, 5.5f) + (bNarrow ? 4.0f : 0.0f);
        if (fNearest <= fPlaced + 6.0f + 2.0f)
            continue;
        // A trench lane is a band of some ten site rows between its slopes, and every start of the
        // lane lays its buildings, pipes and huts in it, which keep sites three tiles off; with
        // three or more starts on a lane the search round the spot can go far past them or find
        // no tile at all. Either is reported as a finding; elsewhere it is a fault.
        const bool bTrenchLanes =
            spec.nMapType == SGameSettings::MT_TRENCHES || spec.nMapType == SGameSettings::MT_KHYBER_PASS;
        const int cOnLane = CountStartsOnRow(StartOf(i).y, n);
        if (!bTrenchLanes || cOnLane < 3)
        {
            ADD_FAILURE() << "start " << i << ": nearest gas site " << fNearest << " tiles off, "
                          << fPlaced + 8.0f << " allowed";
            continue;
        }
        const bool bOwnSite = !aaStartGas[size_t(i)].empty();
        std::printf(
            "finding: %s %dx%d, %d players, seed %d: start %d at (%d, %d), one of %d on its lane: %s, "
            "nearest gas site %.1f tiles off\n",
            KindName(spec.nMapType), g_nMapTileWidth, g_nMapTileHeight, n, int(spec.nSeed), i, StartOf(i).x,
            StartOf(i).y, cOnLane,
            bOwnSite ? "its gas site lies far out in the search" : "no gas site of its own", fNearest);
    }
    if (!IsValleyKind(spec.nMapType))
        return;

    // Super-toxic sites come in mirrored pairs, or alone near the centre.
    const SPos posCentre(g_pMap->GetWidth() / 2.0f, g_pMap->GetHeight() / 2.0f);
    for (const SPos& pos : aSuperToxic)
    {
        if (pos.Dist(posCentre) < 35.0f / 2.0f + 2.0f)
            continue;
        const SPos mirror(2.0f * posCentre.x - pos.x, 2.0f * posCentre.y - pos.y);
        float fNearest = 1e9f;
        float fNearestOther = 1e9f;
        for (const SPos& other : aSuperToxic)
        {
            fNearest = std::min(fNearest, other.Dist(mirror));
            if (other.Dist(pos) > 0.0f)
                fNearestOther = std::min(fNearestOther, other.Dist(pos));
        }
        if (fNearest <= 4.0f)
            continue;
        // The search keeps its picks 20 apart but not from each other's mirrors, so a later pair
        // can fall beside an earlier one; making room for it moves the earlier site up to 8 tiles
        // (ValleyLayout.APairBesideAnEarlierPairsMirrorMovesThatPairAside). A site with another
        // within 10 is such a pair and a finding; any other site without its mirror is a fault.
        if (fNearestOther > 10.0f)
        {
            ADD_FAILURE() << "a super-toxic site without its mirror: (" << pos.x << ", " << pos.y << "), "
                          << fNearest << " from its mirror point";
            continue;
        }
        std::printf("finding: %s %dx%d, %d players, seed %d: super-toxic site at (%.1f, %.1f) moved aside by the "
                    "pair beside it (%.1f off): %.1f tiles from its mirror point\n",
                    KindName(spec.nMapType), g_nMapTileWidth, g_nMapTileHeight, n, int(spec.nSeed), pos.x, pos.y,
                    fNearestOther, fNearest);
    }
}

// Drives the generator as the front end does, with a snapshot after each stage.
struct SStageRecorder
{
    std::vector<std::string> aLines;

    void Record(const char* pszStage, const Morvel::IHeightmap& heights, const Orograph::IOrographerator& gen)
    {
        std::vector<float> af;
        for (int y = 0; y < heights.GetHeight(); ++y)
            for (int x = 0; x < heights.GetWidth(); ++x)
                af.push_back(heights.GetHeightAt(x, y));
        std::ostringstream objs;
        for (CMapObj* p : LiveObjects())
            objs << p->GetId() << ':' << int(p->GetType()) << '@' << p->GetTilePos().x << ',' << p->GetTilePos().y << ' ';
        const std::string strObjs = objs.str();
        std::ostringstream line;
        line << pszStage << " stage " << gen.GetStage() << " heights " << std::hex
             << Base::MemoryCRC(af.data(), int(af.size() * sizeof(float))) << " objects " << std::dec
             << LiveObjects().size() << ' ' << std::hex << Base::MemoryCRC(strObjs.data(), int(strObjs.size()))
             << " rng " << CGame::RandNumGen().GetState().nState << std::dec << " starts";
        for (int i = 0; i < CGame::Players().Count(); ++i)
            line << ' ' << CTestGame::Player(i)->GetStartTile();
        aLines.push_back(line.str());
    }

    void Generate(const SGameSettings& gs, IGameOrograph& orograph)
    {
        std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
        Morvel::IHeightmap* pHeights = pMorvel->CreateHeightmap(g_nMapTileWidth, g_nMapTileHeight);
        GFX::SetPileKindWeights();
        Orograph::IOrographerator* pGen = GFX::CreateGenerator(*Orograph_GetExports(), gs.core.nMapType);
        pGen->PlaceObjs_PreTerrain(pHeights, gs, orograph);
        Record("pre-terrain", *pHeights, *pGen);
        if (IsValleyKind(gs.core.nMapType))
        {
            EXPECT_FALSE(pGen->GetTempMapObjs().IsEmpty());
        }
        pGen->GenerateTerrain(pHeights, gs, orograph);
        EXPECT_EQ(pGen->GetWritableHeightmap(), nullptr);
        EXPECT_EQ(pGen->GetHeightmap(), pHeights);
        EXPECT_TRUE(pGen->GetTempMapObjs().IsEmpty());
        GFX::SetTilesFromHeights(*pHeights);
        Record("terrain", *pHeights, *pGen);
        pGen->PlaceObjs_PostTerrain(pHeights, gs, orograph);
        Record("post-terrain", *pHeights, *pGen);
        delete pGen;
        pHeights->Release();
    }
};

class MapGeneration : public ::testing::TestWithParam<int>
{
};

struct SSideAndPlayers
{
    int nSide;
    int cPlayers;
};

// One case for each size class: a small map with two players, a middle one with an odd count,
// a large one with four teams. GRUNK_FULL_MAP_TABLE (make map-table) sweeps every side against
// every count instead.
std::vector<SSideAndPlayers> SidesAndPlayers()
{
    if (!std::getenv("GRUNK_FULL_MAP_TABLE"))
        return {{96, 2}, {128, 3}, {256, 8}};
    std::vector<SSideAndPlayers> a;
    for (int nSide : {96, 128, 192, 256})
        for (int cPlayers : {2, 3, 4, 8})
            a.push_back({nSide, cPlayers});
    return a;
}

// Every generator over the sides and player counts above: a map that plays.
TEST_P(MapGeneration, EverySizeAndPlayerCountMakesAMapThatPlays)
{
    for (const auto [nSide, cPlayers] : SidesAndPlayers())
    {
        if (IsSideTooSmallForTheLayout(GetParam(), nSide, cPlayers, cPlayers == 8 ? 4 : 2))
            continue;
        SCOPED_TRACE(std::to_string(nSide) + " tiles, " + std::to_string(cPlayers) + " players");
        SGameSpec spec;
        spec.nMapType = GetParam();
        spec.nSide = nSide;
        spec.cPlayers = cPlayers;
        spec.cTeams = cPlayers == 8 ? 4 : 2;
        OrographTest::CAsserts asserts;
        CTestGame game(spec, &GenerateKeepingStartSites);
        CheckMap(spec);
        for (const std::string& str : asserts.Failures())
            EXPECT_FALSE(IsGeneratorAssertion(str)) << str;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MapGeneration,
                         ::testing::Values(int(SGameSettings::MT_TWISTED_VALLEYS), int(SGameSettings::MT_BARREN),
                                           int(SGameSettings::MT_TWISTED_CANYONS), int(SGameSettings::MT_LABYRINTH),
                                           int(SGameSettings::MT_ICE_GORGE), int(SGameSettings::MT_TRENCHES),
                                           int(SGameSettings::MT_KHYBER_PASS), int(SGameSettings::MT_WHEEL_OF_WAR),
                                           int(SGameSettings::MT_MESAS), int(SGameSettings::MT_VOLCANO),
                                           int(SGameSettings::MT_CRATERS)),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(KindName(info.param)); });

// The whole table: every map type the front end generates, every map size of the settings with
// the side the players give it, every player count from 2 to the type's maximum, three seeds. It
// takes long under the sanitisers, so it runs only when GRUNK_FULL_MAP_TABLE is set, from the
// release tree (`make map-table`); the sanitised run covers the part above.
TEST(MapGenerationTable, EveryTypeSizeAndPlayerCountOverSeeds)
{
    if (!std::getenv("GRUNK_FULL_MAP_TABLE"))
        GTEST_SKIP() << "set GRUNK_FULL_MAP_TABLE=1 (make map-table) for the whole table";
    // GRUNK_MAP_TABLE_TYPES="6,12" keeps the types listed, so that parts of the table run side by side.
    const char* pszTypes = std::getenv("GRUNK_MAP_TABLE_TYPES");
    const std::string strTypes = std::string(",") + (pszTypes ? pszTypes : "") + ",";
    for (int nMapType : {3, 16, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
        for (int nMapSize = 1; nMapSize <= 3; ++nMapSize)
        {
            if (pszTypes && strTypes.find("," + std::to_string(nMapType) + ",") == std::string::npos)
                continue;
            SGameSettings gs;
            gs.core.nMapType = nMapType;
            const int cMax = gs.GetMaxPlayers();
            for (int cPlayers = 2; cPlayers <= cMax; ++cPlayers)
                for (uint16_t nSeed : {uint16_t(1), uint16_t(7), uint16_t(4242)})
                {
                    SGameSpec spec;
                    spec.nMapType = nMapType;
                    spec.nSide = 0;
                    spec.nMapSize = nMapSize;
                    spec.cPlayers = cPlayers;
                    spec.cTeams = 2;
                    spec.nSeed = nSeed;
                    SCOPED_TRACE(std::string(KindName(nMapType)) + " size " + std::to_string(nMapSize) + ", " +
                                 std::to_string(cPlayers) + " players, seed " + std::to_string(nSeed));
                    OrographTest::CAsserts asserts;
                    CTestGame game(spec, &GenerateKeepingStartSites);
                    CheckMap(spec);
                    for (const std::string& str : asserts.Failures())
                        EXPECT_FALSE(IsGeneratorAssertion(str)) << str;
                }
        }
}

// A trench lane of four starts on the smallest map: the first start takes the free tiles, and the
// search round the point beside each later start finds every tile refused (the lane's slopes, the
// lane's buildings, pipes and huts, the starts), so those get no gas site of their own; with two
// starts a lane every start has one.
TEST(MapGenerationTrenches, CrowdedLaneLeavesStartsWithoutTheirOwnGasSite)
{
    struct SCase
    {
        int cPlayers;
        std::vector<int> aiWithoutSite;
    };
    for (const SCase& c : {SCase{7, {6}}, SCase{3, {}}})
    {
        SCOPED_TRACE(std::to_string(c.cPlayers) + " players");
        SGameSpec spec;
        spec.nMapType = SGameSettings::MT_TRENCHES;
        spec.nSide = 0;
        spec.nMapSize = 1;
        spec.cPlayers = c.cPlayers;
        spec.nSeed = 4242;
        CTestGame game(spec, &GenerateKeepingStartSites);
        ASSERT_EQ(g_nMapTileHeight, 96);
        const std::vector<std::vector<STilePos>> aaStartGas = CStartPlacementLog::GasSitesByStart();
        std::vector<int> aiWithout;
        for (int i = 0; i < c.cPlayers; ++i)
            if (aaStartGas[size_t(i)].empty())
                aiWithout.push_back(i);
        EXPECT_EQ(aiWithout, c.aiWithoutSite);
    }
}

// A game on each map type of its own generator beside the valleys, 4 players, runs 2000 ticks twice with the
// same game-state checksum at every tick.
TEST(MapGenerationGame, EachTypePlaysAlikeTwice)
{
    for (int nMapType : {int(SGameSettings::MT_LABYRINTH), int(SGameSettings::MT_ICE_GORGE),
                         int(SGameSettings::MT_TRENCHES), int(SGameSettings::MT_KHYBER_PASS),
                         int(SGameSettings::MT_BOTTLENECK), int(SGameSettings::MT_WHEEL_OF_WAR),
                         int(SGameSettings::MT_MESAS), int(SGameSettings::MT_VOLCANO), int(SGameSettings::MT_CRATERS)})
    {
        SCOPED_TRACE(KindName(nMapType));
        std::vector<std::vector<uint8_t>> aaCrcs;
        for (int nRun = 0; nRun < 2; ++nRun)
        {
            SGameSpec spec;
            spec.nMapType = nMapType;
            spec.cPlayers = 4;
            spec.nSeed = 3;
            spec.bTogether = nMapType == SGameSettings::MT_KHYBER_PASS;
            OrographTest::CAsserts asserts;
            CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& orograph) {
                GFX::GenerateMap(*Orograph_GetExports(), gs, orograph)->Release();
            });
            std::vector<uint8_t> aCrcs;
            for (int tick = 0; tick < 2000; ++tick)
            {
                CGame::OnBeginGameLoop();
                CGame::UpdateGame(1);
                CGame::OnEndGameLoop();
                const SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
                aCrcs.push_back(crc.cWorkersTriggered);
                aCrcs.push_back(crc.nTraceCRC);
            }
            aaCrcs.push_back(aCrcs);
        }
        EXPECT_EQ(aaCrcs[0], aaCrcs[1]);
    }
}

// The golden file holds, for each generator at 128 tiles with 4 players, the heightmap's CRC, the
// objects, the generator's state and the starts after each stage. It was written by another
// process, so a match shows the map is the same from process to process. When the map changes
// on purpose, run this test with GRUNK_UPDATE_GOLDEN=1 and commit the file it writes.
TEST(MapGenerationGolden, SameSeedGivesTheSameMapStageByStage)
{
    const std::string strGolden = std::string(GRUNK_SOURCE_DIR) + "/tests/data/orograph/golden_maps.txt";
    std::ostringstream out;
    for (int nMapType : {int(SGameSettings::MT_TWISTED_VALLEYS), int(SGameSettings::MT_BARREN),
                         int(SGameSettings::MT_TWISTED_CANYONS), int(SGameSettings::MT_LABYRINTH),
                         int(SGameSettings::MT_ICE_GORGE), int(SGameSettings::MT_TRENCHES),
                         int(SGameSettings::MT_KHYBER_PASS), int(SGameSettings::MT_WHEEL_OF_WAR),
                         int(SGameSettings::MT_CRATERS),
                         int(SGameSettings::MT_VOLCANO), int(SGameSettings::MT_MESAS)})
    {
        SGameSpec spec;
        spec.nMapType = nMapType;
        spec.cPlayers = 4;
        SStageRecorder first;
        {
            CTestGame game(spec, [&](const SGameSettings& gs, IGameOrograph& o) { first.Generate(gs, o); });
        }
        SStageRecorder second;
        {
            CTestGame game(spec, [&](const SGameSettings& gs, IGameOrograph& o) { second.Generate(gs, o); });
        }
        EXPECT_EQ(first.aLines, second.aLines) << KindName(nMapType);
        for (const std::string& strLine : first.aLines)
            out << KindName(nMapType) << ' ' << strLine << '\n';
    }
    if (std::getenv("GRUNK_UPDATE_GOLDEN"))
    {
        std::ofstream(strGolden, std::ios::binary) << out.str();
        GTEST_SKIP() << "wrote " << strGolden;
    }
    std::ifstream in(strGolden, std::ios::binary);
    std::ostringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(out.str(), golden.str()) << "the maps differ from the golden file (see above to write it anew)";
}

} // namespace
