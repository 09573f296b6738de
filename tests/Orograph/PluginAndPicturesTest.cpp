// The front end's side: loading the plug-in, the map image, the brush pictures and the stamps.
#include "OrographTestSupport.h"

#include "Orograph/MapCraters.h"
#include "Orograph/MapGorge.h"
#include "Orograph/MapLaby.h"
#include "Orograph/MapMesas.h"
#include "Orograph/MapTrenches.h"
#include "Orograph/MapValleys.h"
#include "Orograph/MapWheel.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"
#include "outside/GFX/MapGeneration.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <png.h>

using namespace Game;
using OrographTest::CTestGame;
using OrographTest::SGameSpec;

namespace
{

TEST(OrographPlugin, LoadsFromItsPathAndRefusesWhatIsNotThere)
{
    GFX::COrographPlugin plugin;
    ASSERT_TRUE(plugin.Load(Base::CString(u"" GRUNK_OROGRAPH_MODULE))) << plugin.GetError();
    ASSERT_NE(plugin.GetExports(), nullptr);
    EXPECT_NE(plugin.GetExports()->pfnCreateEvenValleyTypeTerrainGenerator, nullptr);

    GFX::COrographPlugin missing;
    EXPECT_FALSE(missing.Load(Base::CString(u"/nonexistent/Orograph.so")));
    EXPECT_EQ(missing.GetExports(), nullptr);
    EXPECT_NE(missing.GetError().find("cannot load the map generator"), std::string::npos) << missing.GetError();
    EXPECT_FALSE(missing.Load(Base::CString()));

    // A copy cut short after 5000 bytes is refused as a missing one, before it is mapped.
    const std::filesystem::path cut = std::filesystem::temp_directory_path() / "grunk_cut_Orograph.so";
    {
        std::vector<char> aBytes(5000);
        FILE* pIn = std::fopen(GRUNK_OROGRAPH_MODULE, "rb");
        ASSERT_NE(pIn, nullptr);
        ASSERT_EQ(std::fread(aBytes.data(), 1, aBytes.size(), pIn), aBytes.size());
        std::fclose(pIn);
        FILE* pOut = std::fopen(cut.c_str(), "wb");
        ASSERT_NE(pOut, nullptr);
        std::fwrite(aBytes.data(), 1, aBytes.size(), pOut);
        std::fclose(pOut);
    }
    GFX::COrographPlugin shortened;
    Base::CString strCut;
    strCut.SetFromAnsi(cut.c_str(), true);
    EXPECT_FALSE(shortened.Load(strCut));
    EXPECT_NE(shortened.GetError().find("cannot load the map generator"), std::string::npos) << shortened.GetError();
    EXPECT_NE(shortened.GetError().find("cut short"), std::string::npos) << shortened.GetError();
    std::filesystem::remove(cut);
}

// The front end's table: each map type's generator, Bottleneck on barren.
TEST(MapTypes, EachTypeGetsTheGeneratorOfItsTable)
{
    const Orograph::SOrographExports& exports = *Orograph_GetExports();
    auto make = [&](int n) { return std::unique_ptr<Orograph::IOrographerator>(GFX::CreateGenerator(exports, n)); };
    auto is = [&]<class T>(int n) { return dynamic_cast<T*>(make(n).get()) != nullptr; };
    EXPECT_TRUE(is.operator()<Orograph::CGenMapHoge1Impl>(SGameSettings::MT_ICE_GORGE));
    EXPECT_TRUE(is.operator()<Orograph::COrographBarrenImpl>(SGameSettings::MT_BOTTLENECK));
    EXPECT_TRUE(is.operator()<Orograph::COrographBarrenImpl>(SGameSettings::MT_BARREN));
    EXPECT_TRUE(is.operator()<Orograph::CGenMapEvenCanyonsImpl>(SGameSettings::MT_TWISTED_CANYONS));
    EXPECT_TRUE(is.operator()<Orograph::CGenMapBranchesImpl>(SGameSettings::MT_LABYRINTH));
    EXPECT_TRUE(is.operator()<Orograph::CGenMapWheelImpl>(SGameSettings::MT_WHEEL_OF_WAR));
    EXPECT_TRUE(is.operator()<Orograph::CGenMapMesasImpl>(SGameSettings::MT_MESAS));
    EXPECT_TRUE(is.operator()<Orograph::CGenMapVolcanosImpl>(SGameSettings::MT_VOLCANO));
    EXPECT_TRUE(is.operator()<Orograph::CGenMapCratersImpl>(SGameSettings::MT_CRATERS));
    for (int n : {0, 3, 16})
        EXPECT_TRUE(is.operator()<Orograph::CGenMapEvenValleysImpl>(n)) << n;
    for (auto [n, bPassages] : {std::pair(int(SGameSettings::MT_TRENCHES), false),
                                std::pair(int(SGameSettings::MT_KHYBER_PASS), true)})
    {
        const auto pGen = make(n);
        const auto* pTrenches = dynamic_cast<Orograph::CGenMapCrestwickImpl*>(pGen.get());
        ASSERT_NE(pTrenches, nullptr) << n;
        EXPECT_EQ(pTrenches->HasPassages(), bPassages) << n;
    }
}

// The colours each generator asks the players not to get: valleys, canyons and gorge in the
// first list, the wheel in the second, the others none.
TEST(MapTypes, EachGeneratorsColoursToAvoid)
{
    auto steps = [](float fFrom, float fStep, int c) {
        std::vector<float> a;
        for (int i = 0; i < c; ++i)
            a.push_back(fFrom + float(i) * fStep);
        return a;
    };
    std::vector<float> aGorge = steps(0.38f, 0.02f, 10);
    for (float f : {0.60f, 0.64f, 0.68f, 0.72f, 0.76f, 0.80f})
        aGorge.push_back(f);
    struct SCase
    {
        int nMapType;
        std::vector<float> aFirst;
        std::vector<float> aSecond;
    };
    const SCase aCases[] = {{SGameSettings::MT_TWISTED_VALLEYS, steps(0.24f, 0.02f, 11), {}},
                            {SGameSettings::MT_TWISTED_CANYONS, steps(0.06f, 0.025f, 7), {}},
                            {SGameSettings::MT_BARREN, {}, {}},
                            {SGameSettings::MT_ICE_GORGE, aGorge, {}},
                            {SGameSettings::MT_WHEEL_OF_WAR, {}, steps(0.38f, 0.02f, 10)},
                            {SGameSettings::MT_TRENCHES, {}, {}},
                            {SGameSettings::MT_LABYRINTH, {}, {}},
                            {SGameSettings::MT_MESAS, {}, {}},
                            {SGameSettings::MT_CRATERS, {}, {}},
                            {SGameSettings::MT_VOLCANO, {}, {}}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nMapType);
        std::unique_ptr<Orograph::IOrographerator> pGen(GFX::CreateGenerator(*Orograph_GetExports(), c.nMapType));
        Base::TStack<float> aFirst;
        Base::TStack<float> aSecond;
        pGen->OnAddPlayerColorsToAvoid(aFirst, aSecond);
        ASSERT_EQ(aFirst.Count(), int(c.aFirst.size()));
        ASSERT_EQ(aSecond.Count(), int(c.aSecond.size()));
        for (int i = 0; i < aFirst.Count(); ++i)
            EXPECT_NEAR(aFirst[i], c.aFirst[size_t(i)], 1e-5f) << i;
        for (int i = 0; i < aSecond.Count(); ++i)
            EXPECT_NEAR(aSecond[i], c.aSecond[size_t(i)], 1e-5f) << i;
    }
}

TEST(MapImage, WritesAPngOfTheMapsSizeAndReportsAnUnwritablePath)
{
    // The process id keeps this test and the whole test binary, run at the same time, apart.
    const std::string strPath = ::testing::TempDir() + "grunk_map_image_" + std::to_string(getpid()) + ".png";
    Base::CString strWidePath;
    strWidePath.SetFromAnsi(strPath.c_str(), true);
    std::string strError;
    CTestGame game(SGameSpec{}, [&](const SGameSettings& gs, IGameOrograph& orograph) {
        Morvel::IHeightmap* pHeights = GFX::GenerateMap(*Orograph_GetExports(), gs, orograph);
        EXPECT_TRUE(GFX::WriteMapImage(*pHeights, strWidePath, &strError)) << strError;
        EXPECT_FALSE(GFX::WriteMapImage(*pHeights, Base::CString(u"/nonexistent/folder/map.png"), &strError));
        pHeights->Release();
    });
    EXPECT_NE(strError.find("cannot write the map image"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/folder/map.png.tmp"));
    EXPECT_FALSE(std::filesystem::exists(strPath + ".tmp"));

    FILE* pFile = std::fopen(strPath.c_str(), "rb");
    ASSERT_NE(pFile, nullptr);
    png_structp pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = png_create_info_struct(pPng);
    png_init_io(pPng, pFile);
    png_read_info(pPng, pInfo);
    EXPECT_EQ(png_get_image_width(pPng, pInfo), 128u);
    EXPECT_EQ(png_get_image_height(pPng, pInfo), 128u);
    png_destroy_read_struct(&pPng, &pInfo, nullptr);
    std::fclose(pFile);
    std::remove(strPath.c_str());
}

TEST(BrushPictures, BmpAndJpegLoadAndTheCapitalisedNameFindsTheFile)
{
    Imagra::SetPrimaryArtPath(Base::CString(u"" GRUNK_BRUSH_FOLDER), false);
    struct SCase
    {
        const char16_t* pszName;
        int nSide;
    };
    for (const SCase& c : {SCase{u"valleys0.bmp", 13}, SCase{u"valleys1.bmp", 25}, SCase{u"Valleys3.bmp", 41},
                           SCase{u"valleys06.jpg", 33}, SCase{u"valleys0smaller.jpg", 9}})
    {
        Imagra::CPixmap brush;
        ASSERT_TRUE(brush.Load(Base::CString(c.pszName), 0)) << Base::CString(c.pszName).ToUTF8().c_str();
        EXPECT_EQ(brush.GetWidth(), c.nSide);
        EXPECT_EQ(brush.GetHeight(), c.nSide);
        // White at the centre, black at the rim.
        EXPECT_GT(brush.GetPixel(c.nSide / 2, c.nSide / 2) & 0xFF, 200u);
        EXPECT_LT(brush.GetPixel(0, 0) & 0xFF, 16u);
    }
    Imagra::CPixmap missing;
    EXPECT_FALSE(missing.Load(Base::CString(u"nobrush.bmp"), 0));
    const uint8_t abTruncatedJpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
    EXPECT_FALSE(missing.LoadFromMemory(abTruncatedJpeg, sizeof(abTruncatedJpeg)));
    EXPECT_EQ(missing.GetWidth(), 0);
    // A JPEG whose data ends before its last row is refused, not filled in.
    std::ifstream file(GRUNK_BRUSH_FOLDER "/valleys06.jpg", std::ios::binary);
    const std::string strJpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(strJpeg.size(), 200u);
    Imagra::CPixmap cut;
    EXPECT_FALSE(cut.LoadFromMemory(reinterpret_cast<const uint8_t*>(strJpeg.data()), strJpeg.size() / 2));
    EXPECT_EQ(cut.GetWidth(), 0);
}

std::vector<std::u16string> g_aTraced;

void CollectTrace(int, int nChannel, const char16_t* pszText)
{
    if (nChannel == 20)
        g_aTraced.emplace_back(pszText);
}

// Brushes missing from the art folder: each name traced once a process, and both maps still made
// and playable. A test before this one in the same process may have traced the names already;
// then neither game traces them again (run alone, the first game traces all three).
TEST(BrushPictures, AMissingBrushIsTracedOnceAndTheMapIsStillMade)
{
    const int nLevelBefore = Base::g_trace[20];
    Base::g_trace[20] = 1;
    const Base::PFN_TRACE_OUTPUT pfnBefore = Base::SetTraceOutput(&CollectTrace);
    std::vector<std::u16string> aaTraced[2];
    for (int iGame = 0; iGame < 2; ++iGame)
    {
        g_aTraced.clear();
        SGameSpec spec;
        spec.nSide = 96;
        CTestGame game(spec, [](const SGameSettings& gs, IGameOrograph& orograph) {
            Imagra::SetPrimaryArtPath(Base::CString(u"/nonexistent/brushes/"), false);
            Morvel::IHeightmap* pHeights = GFX::GenerateMap(*Orograph_GetExports(), gs, orograph);
            for (int y = 0; y < pHeights->GetHeight(); ++y)
                for (int x = 0; x < pHeights->GetWidth(); ++x)
                    ASSERT_EQ(pHeights->GetHeightAt(x, y), 0.0f) << "nothing was stamped";
            pHeights->Release();
        });
        EXPECT_GE(CTestGame::Player(0)->GetStartTile(), 0);
        EXPECT_GE(CTestGame::Player(1)->GetStartTile(), 0);
        for (const std::u16string& str : g_aTraced)
            if (str.find(u"cannot load") != std::u16string::npos)
                aaTraced[iGame].push_back(str);
    }
    Base::SetTraceOutput(pfnBefore);
    Base::g_trace[20] = nLevelBefore;

    EXPECT_TRUE(aaTraced[1].empty()) << "a name traced twice in one process";
    ASSERT_TRUE(aaTraced[0].size() == 3 || aaTraced[0].empty()) << aaTraced[0].size();
    if (!aaTraced[0].empty())
    {
        for (const char16_t* pszName : {u"valleys0.bmp", u"valleys1.bmp", u"valleys3.bmp"})
        {
            EXPECT_TRUE(std::any_of(aaTraced[0].begin(), aaTraced[0].end(),
                                    [&](const std::u16string& str) { return str.find(pszName) != std::u16string::npos; }))
                << Base::CString(pszName).ToUTF8().c_str();
        }
    }
}

TEST(Heightmap, StampsRaiseTheGroundAndClipAtTheEdges)
{
    Imagra::SetPrimaryArtPath(Base::CString(u"" GRUNK_BRUSH_FOLDER), false);
    Imagra::CPixmap brush;
    ASSERT_TRUE(brush.Load(Base::CString(u"valleys0.bmp"), 0));
    std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
    Morvel::IHeightmap* pMap = pMorvel->CreateHeightmap(32, 32);
    const float fPeak = float(brush.GetPixel(6, 6) & 0xFF) * Morvel::c_fStampScale;
    pMap->StampPicture(10, 10, brush, 1, 0.0f);
    EXPECT_FLOAT_EQ(pMap->GetHeightAt(16, 16), fPeak);
    pMap->StampPicture(10, 10, brush, 1, 2.0f); // mode 1 adds, at the strength
    EXPECT_FLOAT_EQ(pMap->GetHeightAt(16, 16), 3.0f * fPeak);
    pMap->StampPicture(10, 10, brush, 2, 0.0f); // mode 2 only raises to the lift
    EXPECT_FLOAT_EQ(pMap->GetHeightAt(16, 16), 3.0f * fPeak);
    EXPECT_FLOAT_EQ(pMap->GetHeightAt(0, 0), 0.0f);
    pMap->StampPicture(-6, -6, brush, 1, 0.0f); // over the corner: clipped, the corner raised
    EXPECT_FLOAT_EQ(pMap->GetHeightAt(0, 0), fPeak);
    pMap->AdjustHeights(2500.0f);
    EXPECT_FLOAT_EQ(pMap->GetHeightAt(0, 0), 2500.0f + (fPeak - 500.0f) / 4.0f);
    EXPECT_FLOAT_EQ(pMap->GetHeightAt(31, 0), 0.0f);
    pMap->Release();
}

// A row hands out what each of its samples answers, on a heightmap wider than high so that a
// row and a column cannot be mixed up; rows off the map are none.
TEST(Heightmap, RowsHoldWhatEachSampleAnswers)
{
    std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
    Morvel::IHeightmap* pMap = pMorvel->CreateHeightmap(7, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            pMap->SetHeightAt(x, y, float(10 * y + x));
    for (int y = 0; y < 3; ++y)
    {
        const float* afRow = pMap->GetRow(y);
        ASSERT_NE(afRow, nullptr);
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(afRow[x], pMap->GetHeightAt(x, y)) << x << ", " << y;
    }
    EXPECT_EQ(pMap->GetRow(-1), nullptr);
    EXPECT_EQ(pMap->GetRow(3), nullptr);
    pMap->Release();
}

// A brush's lifts worked out once stamp every sample exactly as the picture does: each mode and
// strength, on the map, over its corners and edges (rows cut to 3 .. 8, 10, 13 and 16 samples,
// on either side of the four and eight lanes), and stamped again over earlier stamps.
TEST(Heightmap, LiftsStampExactlyAsTheirPicture)
{
    Imagra::SetPrimaryArtPath(Base::CString(u"" GRUNK_BRUSH_FOLDER), false);
    std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
    for (const char16_t* pszBrush : {u"valleys0.bmp", u"valleys06.jpg"})
    {
        Imagra::CPixmap brush;
        ASSERT_TRUE(brush.Load(Base::CString(pszBrush), 0));
        for (float fStrength : {0.0f, 2.0f, 4.0f})
        {
            const Morvel::CStampLifts lifts(brush, fStrength);
            Morvel::IHeightmap* pPicture = pMorvel->CreateHeightmap(37, 29);
            Morvel::IHeightmap* pLifts = pMorvel->CreateHeightmap(37, 29);
            struct SStamp
            {
                int x, y, nMode;
            };
            const int w = brush.GetWidth();
            const SStamp aStamps[] = {{5, 4, 1},  {-w / 2, -3, 2}, {30, 20, 1}, {6, 5, 2},   {36, -w + 1, 1},
                                      {-w, 0, 1}, {3, 3, 3},       {33, 10, 2}, {29, 12, 1}, {34, 6, 1},
                                      {27, 2, 2}, {24, 15, 1},     {21, 8, 2},  {31, 1, 1}};
            for (const SStamp& stamp : aStamps)
            {
                pPicture->StampPicture(stamp.x, stamp.y, brush, stamp.nMode, fStrength);
                pLifts->StampLifts(stamp.x, stamp.y, lifts, stamp.nMode);
            }
            for (int sy = 0; sy < 29; ++sy)
                for (int sx = 0; sx < 37; ++sx)
                    ASSERT_EQ(pLifts->GetHeightAt(sx, sy), pPicture->GetHeightAt(sx, sy))
                        << sx << ", " << sy << " strength " << fStrength;
            pPicture->Release();
            pLifts->Release();
        }
    }
}

// The steepness scale: along rows of the heightmap the height climbs by a fixed step a tile; a
// mesa ramp's 160 and 240 are walked, 260 and a mesa flank's 417 are steep; the altitude is a
// thousandth of the height.
TEST(TilesFromHeights, AStepAbove250ATileIsSteepAndARampsIsWalked)
{
    CTestGame game(SGameSpec{}, [](const SGameSettings&, IGameOrograph&) {
        std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
        Morvel::IHeightmap* pHeights = pMorvel->CreateHeightmap(g_nMapTileWidth, g_nMapTileHeight);
        const float afSteps[] = {160.0f, 240.0f, 260.0f, 417.0f};
        for (int y = 0; y < g_nMapTileHeight; ++y)
            for (int x = 0; x < g_nMapTileWidth; ++x)
                pHeights->SetHeightAt(x, y, float(x) * afSteps[(y / 8) % 4]);
        GFX::SetTilesFromHeights(*pHeights);
        pHeights->Release();
    });
    // Rows 4, 12, 20, 28 lie inside their bands, away from the rows of another step.
    EXPECT_FALSE(g_pMap->GetGameTile(10, 4)->IsSteep());
    EXPECT_FALSE(g_pMap->GetGameTile(10, 12)->IsSteep());
    EXPECT_TRUE(g_pMap->GetGameTile(10, 20)->IsSteep());
    EXPECT_TRUE(g_pMap->GetGameTile(10, 28)->IsSteep());
    EXPECT_FLOAT_EQ(g_pMap->GetGameTile(10, 4)->GetAltitude(), 1.6f);
}

// Every tile, at the map's borders and in its rows' inner runs (worked four at a time) and their
// ends alike, takes the altitude and flatness of the plain formula over random heights, steps flat
// and steep enough to floor the flatness at 0.
TEST(TilesFromHeights, EveryTileAsThePlainFormula)
{
    std::vector<float> afHeights;
    CTestGame game(SGameSpec{},
                   [&](const SGameSettings&, IGameOrograph&)
                   {
                       std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
                       Morvel::IHeightmap* pHeights =
                           pMorvel->CreateHeightmap(g_nMapTileWidth, g_nMapTileHeight);
                       Base::CRandomNumberGenerator rng(3);
                       for (int y = 0; y < g_nMapTileHeight; ++y)
                           for (int x = 0; x < g_nMapTileWidth; ++x)
                           {
                               pHeights->SetHeightAt(
                                   x, y, rng.Random(2) == 0 ? rng.Random(400.0f) : rng.Random(5000.0f));
                               afHeights.push_back(pHeights->GetHeightAt(x, y));
                           }
                       GFX::SetTilesFromHeights(*pHeights);
                       pHeights->Release();
                   });
    const int cx = g_nMapTileWidth;
    const int cy = g_nMapTileHeight;
    int cFloored = 0;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
        {
            const float h = afHeights[size_t(y * cx + x)];
            float fStep = 0.0f;
            const int aiNeighbours[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& an : aiNeighbours)
                if (an[0] >= 0 && an[0] < cx && an[1] >= 0 && an[1] < cy)
                    fStep = std::max(fStep, std::fabs(afHeights[size_t(an[1] * cx + an[0])] - h));
            const float fFlatness =
                std::max(0.0f, 1.0f - GFX::c_fSlopeToSteepness * fStep / GFX::c_fHeightPerAltitude);
            const CGameTile* pTile = g_pMap->GetGameTile(x, y);
            ASSERT_EQ(pTile->GetAltitude(), h / GFX::c_fHeightPerAltitude) << x << ", " << y;
            ASSERT_EQ(pTile->GetFlatness(), fFlatness) << x << ", " << y;
            cFloored += fFlatness == 0.0f ? 1 : 0;
        }
    EXPECT_GT(cFloored, 100);
}

TEST(ValleyLayout, ThroughLinesHutDrawsAndSuperToxicPairs)
{
    SGameSpec spec;
    std::unique_ptr<Orograph::CValleyGenerator> pGen;
    CTestGame game(spec, [&](const SGameSettings& gs, IGameOrograph& orograph) {
        // The layout and the terrain, so that the centre is set and the valleys are free again.
        pGen.reset(new Orograph::CGenMapEvenValleysImpl());
        std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
        Morvel::IHeightmap* pHeights = pMorvel->CreateHeightmap(g_nMapTileWidth, g_nMapTileHeight);
        pGen->PlaceObjs_PreTerrain(pHeights, gs, orograph);
        pGen->GenerateTerrain(pHeights, gs, orograph);
        pHeights->Release();
    });
    // Two players: the second start is the reflection of the first.
    const STilePos a(STileIndex(CTestGame::Player(0)->GetStartTile()));
    const STilePos b(STileIndex(CTestGame::Player(1)->GetStartTile()));
    EXPECT_LE(std::abs(a.x + b.x - 127), 1);
    EXPECT_LE(std::abs(a.y + b.y - 127), 1);

    // The ladder: 96 draws 1 or 2, 288 is 5, larger 6 for even valleys and 5 for the others.
    Orograph::CGenMapEvenCanyonsImpl canyons;
    for (int i = 0; i < 8; ++i)
    {
        const int k = pGen->DrawThroughLineCount(96.0f);
        EXPECT_TRUE(k == 1 || k == 2) << k;
    }
    EXPECT_EQ(pGen->DrawThroughLineCount(288.0f), 5);
    EXPECT_EQ(pGen->DrawThroughLineCount(320.0f), 6);
    EXPECT_EQ(canyons.DrawThroughLineCount(320.0f), 5);

    // A hut uses two draws: with one draw and a hut nothing else is drawn.
    bool bSawLoneHut = false;
    for (uint32_t nSeed = 0; nSeed < 400 && !bSawLoneHut; ++nSeed)
    {
        CGame::RandNumGen().SetSeed(nSeed);
        Base::CRandomNumberGenerator copy = CGame::RandNumGen();
        const int cDraws = copy.Random(3) + 1; // 20 players: Random(3), plus 1 (n <= 24)
        const float x = copy.Random(1.0f);
        if (cDraws != 1 || x < 0.8f)
            continue;
        Orograph::SMapSpot spot;
        pGen->DrawSpotCounts(spot, 1, 2, 20, false);
        EXPECT_EQ(spot.cHuts, 1);
        EXPECT_EQ(spot.cMetalSites + spot.cToxicSites, 0);
        EXPECT_EQ(CGame::RandNumGen(), copy);
        bSawLoneHut = true;
    }
    EXPECT_TRUE(bSawLoneHut);

    // 17 from the centre: one site at the centre; 18: a mirrored pair.
    auto countSites = [] {
        int c = 0;
        for (int id = 1; id <= CMapObj::GetLastMapObjId(); ++id)
            if (CMapObj* p = CMapObj::LookUpMapObj(id); p && !p->IsDestroyed() && p->GetType() == MO_SUPER_TOXIC_SITE)
                ++c;
        return c;
    };
    const SPos c = pGen->GetCentre();
    for (const auto& [fOffset, cNew] : {std::pair{17.0f, 1}, std::pair{18.0f, 2}})
    {
        const int cBefore = countSites();
        Base::TStack<SPos> aFound;
        aFound.Add(SPos(c.x + fOffset, c.y + 0.25f));
        pGen->PlaceSuperToxicPairs(aFound, TheOrograph());
        EXPECT_EQ(countSites() - cBefore, cNew) << fOffset;
    }
    pGen.reset();
}

// The super-toxic search keeps its picks apart but not from each other's mirror images, so a
// second pick can fall one tile beside the first pair's second site. Forcing that site makes
// room: the first pair's sites are lifted, the new one takes the spot and they go back to the
// nearest free tile, so both pairs stand but the first lies some tiles off its mirror.
TEST(ValleyLayout, APairBesideAnEarlierPairsMirrorMovesThatPairAside)
{
    SGameSpec spec;
    std::unique_ptr<Orograph::CValleyGenerator> pGen;
    CTestGame game(spec, [&](const SGameSettings& gs, IGameOrograph& orograph) {
        pGen.reset(new Orograph::CGenMapEvenValleysImpl());
        std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
        Morvel::IHeightmap* pHeights = pMorvel->CreateHeightmap(g_nMapTileWidth, g_nMapTileHeight);
        pGen->PlaceObjs_PreTerrain(pHeights, gs, orograph);
        pGen->GenerateTerrain(pHeights, gs, orograph);
        pHeights->Release();
    });
    const SPos c = pGen->GetCentre();
    const SPos p(c.x + 30.5f, c.y + 20.5f);
    const SPos pBeside(pGen->Mirror(p).x + 1.0f, pGen->Mirror(p).y);
    Base::TStack<SPos> aFound;
    aFound.Add(p);
    aFound.Add(pBeside);
    pGen->PlaceSuperToxicPairs(aFound, TheOrograph());
    std::vector<SPos> aSites;
    for (int id = 1; id <= CMapObj::GetLastMapObjId(); ++id)
        if (CMapObj* pObj = CMapObj::LookUpMapObj(id);
            pObj && !pObj->IsDestroyed() && pObj->GetType() == MO_SUPER_TOXIC_SITE)
            aSites.push_back(pObj->GetPos());
    auto nearest = [&](const SPos& pos) {
        float f = 1e9f;
        for (const SPos& site : aSites)
            f = std::min(f, site.Dist(pos));
        return f;
    };
    ASSERT_EQ(aSites.size(), 4u);
    // The second pair stands where it was asked for.
    EXPECT_EQ(nearest(pBeside), 0.0f);
    EXPECT_EQ(nearest(pGen->Mirror(pBeside)), 0.0f);
    // The first pair was moved off its tiles, within the reach of the return. How far each moved
    // site then stands from its mirror image depends on where the return finds room; both may
    // land on mirrored tiles again.
    for (const SPos& asked : {p, pGen->Mirror(p)})
    {
        const auto moved = std::find_if(aSites.begin(), aSites.end(), [&](const SPos& site) {
            const bool bSecondPair = site.Dist(pBeside) == 0.0f || site.Dist(pGen->Mirror(pBeside)) == 0.0f;
            return !bSecondPair && site.Dist(asked) >= 1.0f && site.Dist(asked) <= 8.0f;
        });
        ASSERT_NE(moved, aSites.end()) << asked.x << ", " << asked.y;
    }
    pGen.reset();
}

} // namespace

namespace
{

// A stroke's stamps by the distance of its nearest object, at radius 7: the bounds themselves
// belong to the smaller choice, and only beyond four radii is the big pair's draw made.
TEST(ValleyStrokes, ExactlyAtTheRadiusNothingAndAtFourRadiiNoDraw)
{
    using Orograph::CValleyGenerator;
    struct SCase
    {
        float d;
        Orograph::STROKE_STAMPS expect; // SS_BIG: the big pair on draw 1, the double A otherwise
        bool bDraws;
    };
    for (const SCase& c : {SCase{3.0f, Orograph::SS_NONE, false}, SCase{7.0f, Orograph::SS_NONE, false},
                           SCase{7.01f, Orograph::SS_SMALL, false}, SCase{14.0f, Orograph::SS_SMALL, false},
                           SCase{14.01f, Orograph::SS_DOUBLE, false}, SCase{28.0f, Orograph::SS_DOUBLE, false},
                           SCase{28.01f, Orograph::SS_BIG, true}, SCase{1e12f, Orograph::SS_BIG, true}})
        for (uint32_t nSeed = 1; nSeed <= 8; ++nSeed)
        {
            SCOPED_TRACE("d " + std::to_string(c.d) + ", seed " + std::to_string(nSeed));
            Base::CRandomNumberGenerator rng(nSeed);
            Base::CRandomNumberGenerator expect(nSeed);
            Orograph::STROKE_STAMPS want = c.expect;
            if (c.bDraws && expect.Random(2) != 1)
                want = Orograph::SS_DOUBLE;
            EXPECT_EQ(CValleyGenerator::ChooseStrokeStamps(c.d, 7.0f, rng), want);
            EXPECT_EQ(rng, expect);
        }
}

// An object nearer than a stroke's distance changes its stamps and draws only at or within the
// bound below the distance's choice; within the radius nothing nearer changes the choice.
TEST(ValleyStrokes, ObjectsBeyondTheBoundBelowLeaveTheChoice)
{
    using Orograph::CValleyGenerator;
    const float afDistances[] = {3.0f, 7.0f, 7.01f, 10.0f, 14.0f, 14.01f, 20.0f, 28.0f, 28.01f, 40.0f, 1e12f};
    auto choose = [](float d, uint32_t nSeed) {
        Base::CRandomNumberGenerator rng(nSeed);
        const Orograph::STROKE_STAMPS stamps = CValleyGenerator::ChooseStrokeStamps(d, 7.0f, rng);
        return std::make_pair(stamps, rng.Random(1000));
    };
    for (float d : afDistances)
    {
        const float fBound = CValleyGenerator::StrokeBoundBelow(d, 7.0f);
        EXPECT_EQ(fBound < 0.0f, d <= 7.0f) << d;
        for (float dNearer : afDistances)
            for (uint32_t nSeed = 1; nSeed <= 4; ++nSeed)
            {
                if (dNearer < d && dNearer > fBound)
                {
                    EXPECT_EQ(choose(dNearer, nSeed), choose(d, nSeed)) << d << " " << dNearer;
                }
            }
        if (fBound >= 0.0f)
        {
            EXPECT_NE(choose(fBound, 1).first, choose(d, 1).first) << d;
        }
    }
}

// Teammate swaps at 4 players (two player spots and their mirrors): with teammates together and
// two teams nothing runs and nothing is drawn; apart, or with three teams, swaps are tried.
TEST(ValleyLayout, TogetherWithTwoTeamsSkipsTheTeammateSwaps)
{
    SGameSpec spec;
    spec.cPlayers = 4;
    CTestGame game(spec, nullptr);
    Base::TStack<Orograph::SMapSpot> aSpots;
    for (float x : {20.0f, 100.0f})
    {
        Orograph::SMapSpot spot;
        spot.pos = SPos(x, 30.0f);
        spot.posMirror = SPos(128.0f - x, 98.0f);
        spot.bPlayerSpot = true;
        aSpots.Add(spot);
    }
    struct SCase
    {
        bool bTogether;
        int cTeams;
        int n;
        bool bRuns;
    };
    for (const SCase& c : {SCase{true, 2, 4, false}, SCase{false, 2, 4, true}, SCase{true, 3, 4, true},
                           SCase{false, 2, 2, false}})
    {
        SCOPED_TRACE(std::string(c.bTogether ? "together" : "apart") + ", teams " + std::to_string(c.cTeams) +
                     ", players " + std::to_string(c.n));
        Orograph::CGenMapEvenValleysImpl gen;
        Base::TList<IGamePlayer> aPlayers;
        for (int i = 0; i < 4; ++i)
            aPlayers.Add(CTestGame::Player(i));
        const Base::CRandomNumberGenerator before = CGame::RandNumGen();
        gen.OptimiseTeammates(aSpots, aPlayers, c.n, 2, c.cTeams, c.bTogether);
        EXPECT_EQ(!(CGame::RandNumGen() == before), c.bRuns);
        if (!c.bRuns)
        {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(aPlayers[i], CTestGame::Player(i));
        }
    }
}

} // namespace
