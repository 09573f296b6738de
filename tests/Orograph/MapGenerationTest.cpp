// Whole maps: each generator over the sizes and player counts the settings can ask for, and the
// same seed giving the same map stage by stage, pinned in a golden file.
#include "OrographTestSupport.h"

#include "Game/Units/Unit.h"
#include "Orograph/Orographerator.h"
#include "outside/Base/Crc.h"
#include "outside/Base/Random.h"
#include "outside/GFX/MapGeneration.h"
#include "outside/Morvel/Morvel.h"

#include <gtest/gtest.h>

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
    default:
        return "valleys";
    }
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
                            "aEndPoints.Count() > 0", "cSpots <= cSectionsTotal", "i != -1", "IsOnMap()"})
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

// Checks what every generated map must hold.
void CheckMap(const SGameSpec& spec)
{
    const int n = spec.cPlayers;
    for (int i = 0; i < n; ++i)
        ASSERT_GE(CTestGame::Player(i)->GetStartTile(), 0) << "player " << i << " has no start";

    const std::vector<bool> abReach = ReachableFrom(StartOf(0));
    for (int i = 1; i < n; ++i)
    {
        const STilePos t = StartOf(i);
        EXPECT_TRUE(abReach[size_t(t.y) * size_t(g_nMapTileWidth) + size_t(t.x)])
            << "start " << i << " cannot be walked to from start 0";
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

    // The start resources: a gas site beside every start, within the site distance (6) of the
    // point beside it and the site search around that point (6), a tile's rounding aside.
    for (int i = 0; i < n; ++i)
    {
        const SPos posStart = StartOf(i).ToPos();
        float fNearest = 1e9f;
        for (const SPos& pos : aGas)
            fNearest = std::min(fNearest, pos.Dist(posStart));
        EXPECT_LE(fNearest, 6.0f + 6.0f + 2.0f) << "start " << i;
    }

    // Super-toxic sites come in mirrored pairs, or alone near the centre.
    const SPos posCentre(g_pMap->GetWidth() / 2.0f, g_pMap->GetHeight() / 2.0f);
    for (const SPos& pos : aSuperToxic)
    {
        if (pos.Dist(posCentre) < 35.0f / 2.0f + 2.0f)
            continue;
        const SPos mirror(2.0f * posCentre.x - pos.x, 2.0f * posCentre.y - pos.y);
        float fNearest = 1e9f;
        for (const SPos& other : aSuperToxic)
            fNearest = std::min(fNearest, other.Dist(mirror));
        EXPECT_LE(fNearest, 4.0f) << "a super-toxic site without its mirror";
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
        const Orograph::SOrographExports& exports = *Orograph_GetExports();
        Orograph::IOrographerator* pGen =
            gs.core.nMapType == SGameSettings::MT_BARREN ? exports.pfnCreateBarrenTypeTerrainGenerator()
            : gs.core.nMapType == SGameSettings::MT_TWISTED_CANYONS ? exports.pfnCreateCanyonsTypeTerrainGenerator()
                                                                     : exports.pfnCreateEvenValleyTypeTerrainGenerator();
        pGen->PlaceObjs_PreTerrain(pHeights, gs, orograph);
        Record("pre-terrain", *pHeights, *pGen);
        EXPECT_FALSE(pGen->GetTempMapObjs().IsEmpty());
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

// Every generator at every side and player count listed: a map that plays.
TEST_P(MapGeneration, EverySizeAndPlayerCountMakesAMapThatPlays)
{
    for (int nSide : {96, 128, 192, 256})
        for (int cPlayers : {2, 3, 4, 8})
        {
            SCOPED_TRACE(std::to_string(nSide) + " tiles, " + std::to_string(cPlayers) + " players");
            SGameSpec spec;
            spec.nMapType = GetParam();
            spec.nSide = nSide;
            spec.cPlayers = cPlayers;
            spec.cTeams = cPlayers == 8 ? 4 : 2;
            OrographTest::CAsserts asserts;
            CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& orograph) {
                const std::unique_ptr<Morvel::IHeightmap, void (*)(Morvel::IHeightmap*)> pHeights(
                    GFX::GenerateMap(*Orograph_GetExports(), gs, orograph),
                    [](Morvel::IHeightmap* p) { p->Release(); });
            });
            CheckMap(spec);
            for (const std::string& str : asserts.Failures())
                EXPECT_FALSE(IsGeneratorAssertion(str)) << str;
        }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MapGeneration,
                         ::testing::Values(int(SGameSettings::MT_TWISTED_VALLEYS), int(SGameSettings::MT_BARREN),
                                           int(SGameSettings::MT_TWISTED_CANYONS)),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(KindName(info.param)); });

// The golden file holds, for each kind at 128 tiles with 4 players, the heightmap's CRC, the
// objects, the generator's state and the starts after each stage. It was written by another
// process, so a match shows the map is the same from process to process. When the map changes
// on purpose, run this test with GRUNK_UPDATE_GOLDEN=1 and commit the file it writes.
TEST(MapGenerationGolden, SameSeedGivesTheSameMapStageByStage)
{
    const std::string strGolden = std::string(GRUNK_SOURCE_DIR) + "/tests/data/orograph/golden_maps.txt";
    std::ostringstream out;
    for (int nMapType : {int(SGameSettings::MT_TWISTED_VALLEYS), int(SGameSettings::MT_BARREN),
                         int(SGameSettings::MT_TWISTED_CANYONS)})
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
