/*
 * Turns a chosen random map type into terrain and objects by way of a generator plug-in, and can
 * draw the result as a picture. COrographPlugin::Load has to succeed first, because GenerateMap
 * picks its generator from the table of functions that the loaded module hands out. The generator
 * shapes a heightmap, SetTilesFromHeights copies that into the altitude and flatness of the game's
 * global tiles, and the caller gets the heightmap back. CountMapContents and WriteMapImage then
 * read the global tiles, map objects and players, so they show a new map once GenerateMap has
 * returned.
 */
#include "outside/GFX/MapGeneration.h"

#include "Bedrox/Application.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "GameBase/GameSettings.h"
#include "Orograph/Orographerator.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"
#include "outside/Morvel/Morvel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <emmintrin.h>
#include <png.h>
#include <unistd.h>

namespace GFX
{

namespace
{

constexpr int c_nTraceChannel = 20;

// Lets a unique_ptr hold a heightmap, which is given back through its own Release() and not by
// delete.
struct SHeightmapReleaser
{
    void operator()(Morvel::IHeightmap* p) const { p->Release(); }
};

// Why the file cannot be a whole shared object, or empty when it holds every byte its ELF headers
// name: mapping a file cut short ends the process with SIGBUS inside dlopen.
std::string CheckElfFileLength(const std::string& strFile)
{
    FILE* pFile = std::fopen(strFile.c_str(), "rb");
    if (!pFile)
        return std::string();  // dlopen says why it cannot be opened
    Elf64_Ehdr header{};
    const bool bHeader = std::fread(&header, sizeof(header), 1, pFile) == 1;
    std::fseek(pFile, 0, SEEK_END);
    const long cbFile = std::ftell(pFile);
    // Grows to the furthest byte that a table or loaded segment reaches. A program header table at
    // 64 with 10 entries of 56 bytes ends at 624; a section table at 20000 with 30 entries of 64
    // ends at 21920, so a file of 21000 bytes counts as cut short.
    uint64_t cbNamed = sizeof(header);
    // The entry size has to match Elf64_Phdr, since the loop below steps through the table by that
    // size and reads each entry straight into the struct. The zeroed header keeps these tests
    // defined when the file is shorter than a header.
    bool bTables = bHeader && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                   header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr);
    if (bTables)
    {
        cbNamed = std::max<uint64_t>(cbNamed, header.e_phoff + uint64_t(header.e_phnum) * header.e_phentsize);
        cbNamed = std::max<uint64_t>(cbNamed, header.e_shoff + uint64_t(header.e_shnum) * header.e_shentsize);
        // Each segment's bytes in the file, read only when the table itself is there.
        if (cbFile >= 0 && header.e_phoff + uint64_t(header.e_phnum) * sizeof(Elf64_Phdr) <= uint64_t(cbFile))
            for (int i = 0; i < header.e_phnum; ++i)
            {
                Elf64_Phdr segment{};
                if (std::fseek(pFile, long(header.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr)), SEEK_SET) != 0 ||
                    std::fread(&segment, sizeof(segment), 1, pFile) != 1)
                    break;
                // Loadable segments are the ones dlopen maps. p_filesz is the part that comes from
                // the file; memory beyond it, up to p_memsz, is zero-filled and needs no bytes
                // there.
                if (segment.p_type == PT_LOAD)
                    cbNamed = std::max<uint64_t>(cbNamed, segment.p_offset + segment.p_filesz);
            }
    }
    std::fclose(pFile);
    if (!bHeader || !bTables)
        return std::string();  // no 64-bit ELF file: dlopen refuses it without mapping it
    // A failed ftell gives -1, which must be caught before the cast: as an unsigned number it
    // would be huge and pass for a long enough file.
    if (cbFile < 0 || uint64_t(cbFile) < cbNamed)
        return "the file holds " + std::to_string(cbFile) + " of the " + std::to_string(cbNamed) +
               " bytes its headers name (cut short)";
    return std::string();
}

// Scales a tile position to a heightmap position, rounding down. With 256 tiles across a heightmap
// 512 wide, tile 10 reads column 20 and the last tile, 255, reads column 510, so a tile on the map
// stays inside the heightmap. The product is taken in 64 bits so that it cannot overflow before
// the division.
float SampleOfTile(const Morvel::IHeightmap& heightmap, int x, int y)
{
    const int hx = int(int64_t(x) * heightmap.GetWidth() / Game::g_nMapTileWidth);
    const int hy = int(int64_t(y) * heightmap.GetHeight() / Game::g_nMapTileHeight);
    return heightmap.GetHeightAt(hx, hy);
}

} // namespace

// ---- the plug-in ----

COrographPlugin::~COrographPlugin()
{
    // The export table and the generators' code live in the module, so neither may be used after
    // this. GenerateMap destroys its generator before it returns.
    if (m_hModule)
        dlclose(m_hModule);
}

// On false, m_strError holds a reason fit to show the user and m_pExports is null. The file's
// length is checked before dlopen touches it, as a failed mapping could not be reported from here.
bool COrographPlugin::Load(const Base::CString& strPath)
{
    m_pExports = nullptr;
    if (strPath.IsEmpty())
    {
        m_strError = "no path to the map generator Orograph.so";
        return false;
    }
    std::string strFile = strPath.ToUTF8().c_str();
    // A name without a folder would make dlopen search the library path.
    if (strFile.find('/') == std::string::npos)
        strFile = "./" + strFile;
    const std::string strShort = CheckElfFileLength(strFile);
    if (!strShort.empty())
    {
        m_strError = "cannot load the map generator " + strFile + ": " + strShort;
        return false;
    }
    // RTLD_NOW resolves every function at once, so a plug-in with a missing one fails here with a
    // message and not in the middle of generation. RTLD_LOCAL keeps its symbols out of the lookup
    // for libraries loaded later.
    m_hModule = dlopen(strFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_hModule)
    {
        // dlerror clears its message when read, so it is called once and the pointer kept; a
        // second call could return null.
        const char* pszError = dlerror();
        m_strError = "cannot load the map generator " + strFile + ": " + (pszError ? pszError : "unknown error");
        return false;
    }
    using PFN_GET_EXPORTS = const Orograph::SOrographExports* (*)();
    auto pfnGet = reinterpret_cast<PFN_GET_EXPORTS>(dlsym(m_hModule, OROGRAPH_EXPORTS_SYMBOL));
    // A missing symbol and a function that returns null both end as a null table, and share the
    // error below.
    m_pExports = pfnGet ? pfnGet() : nullptr;
    if (!m_pExports)
    {
        m_strError = strFile + " is not the map generator (no " OROGRAPH_EXPORTS_SYMBOL ")";
        return false;
    }
    return true;
}

// The command line switch wins over the program's folder. An empty result means no path could be
// formed, which Load reports as its own error.
Base::CString FindOrographPath()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    if (!pApp)
        return Base::CString();
    if (pApp->GetArgValue(u"-orograph"))
        return pApp->GetArgString(u"-orograph");
    const Base::CString strFolder = pApp->GetExeFolder();
    if (strFolder.IsEmpty())
        return Base::CString();
    // The name is appended without a separator, so the folder has to end in one.
    return strFolder + u"Orograph.so";
}

// ---- generation ----

// The kinds of the random piles a map scatters, as the map settings of the front end give them:
// the wreck and ruin kinds alike, when nothing else set them.
void SetPileKindWeights()
{
    Game::IGameGrunk::SetRandomAreaGrunkTypeWeight(-1, 0.0f);
    for (int nKind : {Game::IGameGrunk::TT_CAR, Game::IGameGrunk::TT_SEMI, Game::IGameGrunk::TT_RUINS,
                      Game::IGameGrunk::TT_FACTORY, Game::IGameGrunk::TT_CITY, Game::IGameGrunk::TT_MILITARY})
        Game::IGameGrunk::SetRandomAreaGrunkTypeWeight(nKind, 1.0f);
}

// The caller owns the generator returned. Several map types can share a factory: trenches and
// Khyber Pass differ just in the flag passed, and a type without a case here gets the even
// valleys.
Orograph::IOrographerator* CreateGenerator(const Orograph::SOrographExports& exports, int nMapType)
{
    switch (nMapType)
    {
    case Game::SGameSettings::MT_BOTTLENECK:
        // No generator of its own: the open ground of barren, traced.
        BASE_TRACE(c_nTraceChannel, 1, u"Bottleneck has no generator of its own: barren\n");
        return exports.pfnCreateBarrenTypeTerrainGenerator();
    case Game::SGameSettings::MT_BARREN:
        return exports.pfnCreateBarrenTypeTerrainGenerator();
    case Game::SGameSettings::MT_TWISTED_CANYONS:
        return exports.pfnCreateCanyonsTypeTerrainGenerator();
    case Game::SGameSettings::MT_ICE_GORGE:
        return exports.pfnCreateHoge1TypeTerrainGenerator();
    case Game::SGameSettings::MT_TRENCHES:
        return exports.pfnCreateCrestwickTypeTerrainGenerator(false);
    case Game::SGameSettings::MT_KHYBER_PASS:
        return exports.pfnCreateCrestwickTypeTerrainGenerator(true);
    case Game::SGameSettings::MT_LABYRINTH:
        return exports.pfnCreateBranchesTypeTerrainGenerator();
    case Game::SGameSettings::MT_WHEEL_OF_WAR:
        return exports.pfnCreateWheelTypeTerrainGenerator();
    case Game::SGameSettings::MT_MESAS:
        return exports.pfnCreateMesaTypeTerrainGenerator();
    case Game::SGameSettings::MT_VOLCANO:
        return exports.pfnCreateVolcanosTypeTerrainGenerator();
    case Game::SGameSettings::MT_CRATERS:
        return exports.pfnCreateCratersTypeTerrainGenerator();
    default:
        // 3 Twisted Valleys and 16 Valleys.
        return exports.pfnCreateEvenValleyTypeTerrainGenerator();
    }
}

// The caller must call Release() on the heightmap returned. It outlives the IMorvel that created
// it, which is destroyed when this function ends.
Morvel::IHeightmap* GenerateMap(const Orograph::SOrographExports& exports, const Game::SGameSettings& gs,
                                Game::IGameOrograph& orograph)
{
    const int nMapType = gs.core.nMapType;
    SetPileKindWeights();
    std::unique_ptr<Morvel::IMorvel> pMorvel(Morvel::CreateMorvel());
    // Asks for one sample per map tile, so the scaling from tiles to samples is one to one while
    // the heightmap keeps that size.
    std::unique_ptr<Morvel::IHeightmap, SHeightmapReleaser> pHeights(
        pMorvel->CreateHeightmap(Game::g_nMapTileWidth, Game::g_nMapTileHeight));
    std::unique_ptr<Orograph::IOrographerator> pGen(CreateGenerator(exports, nMapType));

    Base::TStack<float> aFirst;
    Base::TStack<float> aSecond;
    pGen->OnAddPlayerColorsToAvoid(aFirst, aSecond);
    BASE_TRACE(c_nTraceChannel, 3, u"Colours to avoid: %d and %d\n", aFirst.Count(), aSecond.Count());

    // The order matters: the first placement runs before there is terrain, and the tiles are set
    // from the finished heights before the second, so objects placed then find the new altitudes
    // and flatnesses on the map.
    pGen->PlaceObjs_PreTerrain(pHeights.get(), gs, orograph);
    pGen->GenerateTerrain(pHeights.get(), gs, orograph);
    SetTilesFromHeights(*pHeights);
    pGen->PlaceObjs_PostTerrain(pHeights.get(), gs, orograph);
    // Gives up ownership without calling the releaser; returning get() would hand out a heightmap
    // that is released on the way out.
    return pHeights.release();
}

namespace
{

// Level ground gives 1, and flatness falls in a straight line to 0 where the step reaches
// c_fHeightPerAltitude / c_fSlopeToSteepness; half that step gives 0.5, and steeper ground stays
// at 0. The multiplication comes before the division, as in the four-wide code, because both must
// round alike.
float FlatnessOfStep(float fStep)
{
    return std::max(0.0f, 1.0f - c_fSlopeToSteepness * fStep / c_fHeightPerAltitude);
}

// A row's altitudes and flatnesses from its samples and the rows above and below (a row's
// stride apart), as far as they are on the map. The steps to the neighbours right, left, below and
// above are taken in that order; the row's inner tiles have both across, four at a time by the
// same single operations (max(step, s) keeps step unless s is larger, as _mm_max_ps(s, step)).
void WorkOutTileRow(const float* afRow, int cx, bool bAbove, bool bBelow, float* afAltitudes,
                    float* afFlatnesses)
{
    // The plain form of the calculation for one tile: its step is the largest height difference to
    // a neighbour that exists. A height of 10 with 12 right, 9 left, 15 below and 10 above gives
    // differences 2, 1, 5 and 0, so the step is 5.
    auto plainTile = [&](int x, bool bRight, bool bLeft, float& fAltitude, float& fFlatness)
    {
        const float h = afRow[x];
        float fStep = 0.0f;
        if (bRight)
            fStep = std::max(fStep, std::fabs(afRow[x + 1] - h));
        if (bLeft)
            fStep = std::max(fStep, std::fabs(afRow[x - 1] - h));
        if (bBelow)
            fStep = std::max(fStep, std::fabs(afRow[x + cx] - h));
        if (bAbove)
            fStep = std::max(fStep, std::fabs(afRow[x - cx] - h));
        fAltitude = h / c_fHeightPerAltitude;
        fFlatness = FlatnessOfStep(fStep);
    };
    // Writes into the row's output, while plainTile leaves its results with the caller, so the
    // debug check below can recompute a tile without overwriting it.
    auto workOutTile = [&](int x, bool bRight, bool bLeft)
    { plainTile(x, bRight, bLeft, afAltitudes[x], afFlatnesses[x]); };
    // The first tile has no left neighbour, and in a map one tile wide no right one either.
    if (cx > 0)
        workOutTile(0, cx > 1, false);
    // Masking off the sign bit gives the absolute value, as fabs does in the plain form.
    const __m128 vNoSign = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 vZero = _mm_setzero_ps();
    const __m128 vOne = _mm_set1_ps(1.0f);
    const __m128 vSteepness = _mm_set1_ps(c_fSlopeToSteepness);
    const __m128 vPerAltitude = _mm_set1_ps(c_fHeightPerAltitude);
    // The operand order also settles NaN: _mm_max_ps returns its second operand then, so the old
    // step is kept, just as std::max(fStep, NaN) keeps it.
    auto stepTo = [&](__m128 vStep, const float* pf, __m128 vHeight)
    { return _mm_max_ps(_mm_and_ps(_mm_sub_ps(_mm_loadu_ps(pf), vHeight), vNoSign), vStep); };
    int x = 1;
    // A block covers x to x + 3 and reads the right neighbour at x + 4, which must still be in the
    // row. With cx = 8 one block does tiles 1 to 4, the loop after it does 5 and 6, and tile 7 is
    // left for the edge case.
    for (; x + 4 < cx; x += 4)
    {
        const __m128 vHeight = _mm_loadu_ps(afRow + x);
        __m128 vStep = stepTo(vZero, afRow + x + 1, vHeight);
        vStep = stepTo(vStep, afRow + x - 1, vHeight);
        if (bBelow)
            vStep = stepTo(vStep, afRow + x + cx, vHeight);
        if (bAbove)
            vStep = stepTo(vStep, afRow + x - cx, vHeight);
        _mm_storeu_ps(afAltitudes + x, _mm_div_ps(vHeight, vPerAltitude));
        const __m128 vFlatness = _mm_sub_ps(vOne, _mm_div_ps(_mm_mul_ps(vSteepness, vStep), vPerAltitude));
        // max(0, f) is f only where 0 < f.
        _mm_storeu_ps(afFlatnesses + x, _mm_max_ps(vFlatness, vZero));
    }
    for (; x + 1 < cx; ++x)
        workOutTile(x, true, true);
    // The guard keeps a row of one tile from being worked out twice, the second time with a left
    // neighbour it does not have.
    if (cx > 1)
        workOutTile(cx - 1, false, true);
#ifndef NDEBUG
    // Compares with exact equality, so a change to the order of operations in one form has to be
    // made in the other too.
    for (int i = 1; i + 1 < cx; ++i)
    {
        float fAltitude = 0.0f;
        float fFlatness = 0.0f;
        plainTile(i, true, true, fAltitude, fFlatness);
        BASE_ASSERT(fAltitude == afAltitudes[i] && fFlatness == afFlatnesses[i]);
    }
#endif
}

} // namespace

// Works in two passes: all samples are gathered first, because a tile's flatness needs the rows
// above and below it. The global map must already have its size and its tiles, whose altitude and
// flatness are overwritten.
void SetTilesFromHeights(const Morvel::IHeightmap& heightmap)
{
    const int cx = Game::g_nMapTileWidth;
    const int cy = Game::g_nMapTileHeight;
    // Each tile's sample is read once; a tile's step compares it with its four neighbours'. The
    // sample columns are SampleOfTile's, worked out once for every row.
    std::vector<int> aiSampleColumns(static_cast<size_t>(cx));
    // Must stay the same formula as in SampleOfTile, or the map image would show other heights
    // than the tiles were given.
    for (int x = 0; x < cx; ++x)
        aiSampleColumns[size_t(x)] = int(int64_t(x) * heightmap.GetWidth() / cx);
    std::vector<float> afSamples(size_t(cx) * size_t(cy));
    for (int y = 0; y < cy; ++y)
    {
        const int hy = int(int64_t(y) * heightmap.GetHeight() / cy);
        float* afOut = afSamples.data() + size_t(y) * size_t(cx);
        // The sample columns lie on the heightmap, where its row holds what GetHeightAt answers.
        if (const float* afRow = heightmap.GetRow(hy))
            for (int x = 0; x < cx; ++x)
                afOut[x] = afRow[aiSampleColumns[size_t(x)]];
        else
            for (int x = 0; x < cx; ++x)
                afOut[x] = heightmap.GetHeightAt(aiSampleColumns[size_t(x)], hy);
    }
    // The map holds its tiles row by row from the first (Game/World/GameTile.h).
    Game::CGameTile* pTile = Game::g_pFirstTile;
    std::vector<float> afAltitudes(static_cast<size_t>(cx));
    std::vector<float> afFlatnesses(static_cast<size_t>(cx));
    for (int y = 0; y < cy; ++y)
    {
        const float* afRow = afSamples.data() + size_t(y) * size_t(cx);
        // The two conditions tell the row whether it has neighbours above and below; without them
        // the first and last rows would read outside afSamples.
        WorkOutTileRow(afRow, cx, y > 0, y + 1 < cy, afAltitudes.data(), afFlatnesses.data());
        // The flatnesses in tile order, as the map sums them.
        for (int x = 0; x < cx; ++x)
        {
            pTile[x].SetAltitude(afAltitudes[size_t(x)]);
            pTile[x].SetFlatness(afFlatnesses[size_t(x)]);
        }
        pTile += cx;
    }
}

// Ids may have gaps and may belong to destroyed objects, so both are skipped. A player with a
// negative start tile has no start and is not counted.
SMapCounts CountMapContents()
{
    SMapCounts counts;
    const Base::TList<Game::IGamePlayer>& aPlayers = Game::CGame::Players();
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (aPlayers[i]->GetStartTile() >= 0)
            ++counts.cStarts;
    for (int id = 1; id <= Game::CMapObj::GetLastMapObjId(); ++id)
    {
        const Game::CMapObj* pObj = Game::CMapObj::LookUpMapObj(id);
        if (!pObj || pObj->IsDestroyed())
            continue;
        const Game::MO_TYPE type = pObj->GetType();
        // The range test relies on the site types lying together in MO_TYPE, from the gas site to
        // the super toxic site.
        if (type >= Game::MO_GAS_SITE && type <= Game::MO_SUPER_TOXIC_SITE)
            ++counts.cSites;
        else if (type == Game::MO_HUT)
            ++counts.cHuts;
        else if (type == Game::MO_GRUNK_RESOURCE)
            ++counts.cPiles;
    }
    return counts;
}

// ---- the map image ----

namespace
{

// Three bytes in the order red, green, blue, the layout of an 8-bit RGB row in a PNG, so WritePng
// can hand rows of these to libpng unconverted.
struct SRgb
{
    uint8_t r, g, b;
};

// Ignores a position off the map, which would index outside the picture. Pixels lie row by row:
// with cx = 256, tile (3, 2) is pixel 515.
void Mark(std::vector<SRgb>& aPixels, int cx, const Game::STilePos& tpos, SRgb colour)
{
    if (tpos.IsOnMap())
        aPixels[size_t(tpos.y) * size_t(cx) + size_t(tpos.x)] = colour;
}

// Paints one pixel per tile in layers, later ones covering earlier ones: grey heights, a red tint
// on steep tiles, map objects by rising id, and last the players' starts, so that no object hides
// a start. The steepness comes from the global tiles and not from the heightmap, so the tiles must
// have been set from the same heights.
std::vector<SRgb> DrawMap(const Morvel::IHeightmap& heightmap)
{
    const int cx = Game::g_nMapTileWidth;
    const int cy = Game::g_nMapTileHeight;
    // Starting at 1 keeps the division below away from zero when the whole map lies at height 0 or
    // under.
    float fMax = 1.0f;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            fMax = std::max(fMax, SampleOfTile(heightmap, x, y));
    std::vector<SRgb> aPixels(size_t(cx) * size_t(cy));
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
        {
            // With a highest sample of 200, a height of 50 gives 0.25 * 255 = 63 after truncation;
            // heights below 0 are clamped to black. A steep tile with that grey becomes (159, 31,
            // 31).
            const uint8_t g = uint8_t(std::clamp(SampleOfTile(heightmap, x, y) / fMax, 0.0f, 1.0f) * 255.0f);
            SRgb& px = aPixels[size_t(y) * size_t(cx) + size_t(x)];
            px = {g, g, g};
            if (Game::g_pMap->GetGameTile(x, y)->IsSteep())
                px = {uint8_t(std::min(255, g / 2 + 128)), uint8_t(g / 2), uint8_t(g / 2)};
        }
    for (int id = 1; id <= Game::CMapObj::GetLastMapObjId(); ++id)
    {
        const Game::CMapObj* pObj = Game::CMapObj::LookUpMapObj(id);
        if (!pObj || pObj->IsDestroyed() || !pObj->IsOnMap())
            continue;
        const Game::MO_TYPE type = pObj->GetType();
        // Tested ahead of the range of sites, whose upper end is left out in turn, so this type
        // gets its own colour.
        if (type == Game::MO_SUPER_TOXIC_SITE)
            Mark(aPixels, cx, pObj->GetTilePos(), {255, 0, 255});
        else if (type >= Game::MO_GAS_SITE && type < Game::MO_SUPER_TOXIC_SITE)
            Mark(aPixels, cx, pObj->GetTilePos(), {255, 230, 0});
        else if (type == Game::MO_HUT)
            Mark(aPixels, cx, pObj->GetTilePos(), {0, 200, 0});
        else if (type == Game::MO_GRUNK_RESOURCE)
            Mark(aPixels, cx, pObj->GetTilePos(), {255, 140, 0});
    }
    const Base::TList<Game::IGamePlayer>& aPlayers = Game::CGame::Players();
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (aPlayers[i]->GetStartTile() >= 0)
            Mark(aPixels, cx, Game::STilePos(Game::STileIndex(aPlayers[i]->GetStartTile())), {0, 80, 255});
    return aPixels;
}

// libpng reports fatal errors by a jump back here; nothing with a destructor lives in this frame.
bool WritePng(FILE* pFile, const std::vector<SRgb>& aPixels, int cx, int cy)
{
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!pPng)
        return false;
    png_infop pInfo = png_create_info_struct(pPng);
    // setjmp returns 0 when first called and non-zero when libpng jumps back after an error, so
    // one branch cleans up for both failures. pInfo is set before setjmp and not changed after it,
    // which keeps its value defined after the jump.
    if (!pInfo || setjmp(png_jmpbuf(pPng)))
    {
        png_destroy_write_struct(&pPng, pInfo ? &pInfo : nullptr);
        return false;
    }
    png_init_io(pPng, pFile);
    png_set_IHDR(pPng, pInfo, png_uint_32(cx), png_uint_32(cy), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(pPng, pInfo);
    // The pixels are passed by address and not copied, so aPixels must hold cx * cy entries. The
    // file stays open on success and on failure; closing it is the caller's part.
    for (int y = 0; y < cy; ++y)
        png_write_row(pPng, reinterpret_cast<png_const_bytep>(&aPixels[size_t(y) * size_t(cx)]));
    png_write_end(pPng, nullptr);
    png_destroy_write_struct(&pPng, &pInfo);
    return true;
}

} // namespace

// Writes to a temporary file beside the target and renames it when complete, so a failed write
// leaves an earlier image under that name as it was. pstrError may be null.
bool WriteMapImage(const Morvel::IHeightmap& heightmap, const Base::CString& strPath, std::string* pstrError)
{
    const std::string strFile = strPath.ToUTF8().c_str();
    const std::string strTemp = strFile + ".tmp";
    const std::vector<SRgb> aPixels = DrawMap(heightmap);
    FILE* pFile = std::fopen(strTemp.c_str(), "wb");
    if (!pFile)
    {
        if (pstrError)
            *pstrError = "cannot write the map image " + strFile;
        return false;
    }
    bool bOk = WritePng(pFile, aPixels, Game::g_nMapTileWidth, Game::g_nMapTileHeight);
    // fclose stands first so that it runs even after a failed WritePng. Its result counts because
    // buffered bytes may reach the disk only here, and a full disk may show up no sooner.
    bOk = std::fclose(pFile) == 0 && bOk;
    // A bad write skips the rename, so a broken picture does not take the target's name; either
    // failure removes the temporary file.
    if (!bOk || std::rename(strTemp.c_str(), strFile.c_str()) != 0)
    {
        std::remove(strTemp.c_str());
        if (pstrError)
            *pstrError = "cannot write the map image " + strFile;
        return false;
    }
    return true;
}

} // namespace GFX
