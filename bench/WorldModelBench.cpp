// The world model against plain references, as pairs "<name>/grunk" and "<name>/baseline"; the
// ratio of each pair is printed after the run.
// - VisionPlaceRemove: one viewer of radius 10 placed and removed on a 256 x 256 map with rough
//   terrain, against marking and unmarking the same disc without rays. The removal takes the
//   decision of sight the placing made, but every tile is first seen and then drops to explored in
//   every round (the last-seen records and rescans that go with them), so a ratio well above 1 is
//   the price of sight lines and their bookkeeping (about 5 to 6 times here).
// - VisionReplot: what a structure placed among viewers costs: 16 viewers within 13 tiles of a
//   tile whose sight altitude changes are withdrawn, the tile is raised (or lowered again) and the
//   viewers are placed back, against taking the same 16 discs off and adding them back without
//   rays. Every tile stays seen by another viewer, so this prices the sight lines and the counts
//   alone, without first sights and drops: the withdrawals take the kept decisions and the
//   placings decide again only the rays through the changed tile (about 2.2 to 2.4 times here).
// - LookUpGameMapObj: 4096 registered objects looked up in a scrambled order, against a
//   std::unordered_map of the same identifiers. The registry is the Base hash map (hash through a
//   function pointer, chains of slot entries), about 1.35 times the baseline here.
// - PileFinderNearest: the pile finder's nearest occupied cell for 64 points over 2000 piles,
//   against a plain grid of the piles' positions in 8 x 8-tile cells searched ring by ring for
//   the nearest pile. Both walk rings of cells out from the point and stop at the first ring that
//   cannot be nearer.
#include "RatioReporter.h"

#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/World/MapObjFinder.h"
#include "Game/Structures/Grunk.h"
#include "Game/Players/Team.h"
#include "Game/World/Vision.h"
#include "outside/Base/Module.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int c_nMapSide = 256;
constexpr int c_nRadius = 10;
constexpr int c_cObjects = 4096;

class CBenchObj : public virtual Game::CMapObj
{
public:
    void Destroy() override
    {
        OnDestroy();
        FlagForDeletion();
    }
};

struct SWorld
{
    Game::CTeam* pTeam = nullptr;
    std::vector<CBenchObj*> apObjs;
    std::vector<int> aidOrder;

    SWorld()
    {
        Game::CreateMap(Base::TVector2D<int>(c_nMapSide, c_nMapSide));
        uint32_t n = 12345;
        for (int i = 0; i < Game::g_cMapTileCount; ++i)
        {
            n = n * 1103515245u + 12345u;
            Game::g_pFirstTile[i].SetSightAltitude(float((n >> 16) % 40) * 0.05f);
        }
        Game::CTeam::Create(-1);
        pTeam = Game::CTeam::Create(1);
        Game::InitLOSRays();
        Game::CMapObj::ResetMapObjRegistry();
        for (int i = 0; i < c_cObjects; ++i)
        {
            CBenchObj* pObj = new CBenchObj();
            pObj->InitFromCreateParams(Game::SCreateParams(Game::MO_UNIT, -1, nullptr));
            apObjs.push_back(pObj);
        }
        for (int i = 0; i < c_cObjects; ++i)
        {
            n = n * 1103515245u + 12345u;
            aidOrder.push_back(int(1 + (n >> 8) % c_cObjects));
        }
    }
};

SWorld& World()
{
    static SWorld s_world;
    return s_world;
}

void VisionPlaceRemove_Grunk(benchmark::State& state)
{
    SWorld& world = World();
    const Game::STileIndex ti(Game::STilePos(c_nMapSide / 2, c_nMapSide / 2));
    for (auto _ : state)
    {
        Game::AddVisionAt(world.pTeam, 0.6f, ti);
        Game::RemoveVisionAt(world.pTeam, 0.6f, ti);
    }
    benchmark::DoNotOptimize(Game::GetTeamVisionCounts(world.pTeam)[ti.i]);
}

// Viewer tiles around the centre, all within 13 tiles of it.
std::vector<Game::STileIndex> ReplotViewerTiles()
{
    std::vector<Game::STileIndex> ati;
    const int c = c_nMapSide / 2;
    for (int i = 0; i < 16; ++i)
    {
        const int dx = (i * 7) % 19 - 9;
        const int dy = (i * 11) % 17 - 8;
        ati.push_back(Game::STileIndex(Game::STilePos(c + dx, c + dy)));
    }
    return ati;
}

void VisionReplot_Grunk(benchmark::State& state)
{
    SWorld& world = World();
    const std::vector<Game::STileIndex> ati = ReplotViewerTiles();
    const Game::STileIndex tiCentre(Game::STilePos(c_nMapSide / 2, c_nMapSide / 2));
    Game::CGameTile* pCentre = tiCentre.GetGameTile();
    const float fLow = pCentre->GetSightAltitude();
    // A high eye on each viewer's tile keeps its disc seen while the viewer is away.
    for (Game::STileIndex ti : ati)
        Game::AddVisionAt(world.pTeam, 50.0f, ti);
    for (Game::STileIndex ti : ati)
        Game::AddVisionAt(world.pTeam, 0.6f, ti);
    bool bRaised = false;
    for (auto _ : state)
    {
        for (Game::STileIndex ti : ati)
            Game::RemoveVisionAt(world.pTeam, 0.6f, ti);
        bRaised = !bRaised;
        pCentre->SetSightAltitude(bRaised ? fLow + 1.5f : fLow);
        for (Game::STileIndex ti : ati)
            Game::AddVisionAt(world.pTeam, 0.6f, ti);
    }
    for (Game::STileIndex ti : ati)
        Game::RemoveVisionAt(world.pTeam, 0.6f, ti);
    pCentre->SetSightAltitude(fLow);
    for (Game::STileIndex ti : ati)
        Game::RemoveVisionAt(world.pTeam, 50.0f, ti);
    benchmark::DoNotOptimize(Game::GetTeamVisionCounts(world.pTeam)[tiCentre.i]);
}

void VisionReplot_Baseline(benchmark::State& state)
{
    std::vector<uint16_t> anCounts(size_t(c_nMapSide) * c_nMapSide, 40);
    const std::vector<Game::STileIndex> ati = ReplotViewerTiles();
    for (auto _ : state)
    {
        for (int delta : {-1, 1})
            for (Game::STileIndex ti : ati)
                for (int dy = -c_nRadius; dy <= c_nRadius; ++dy)
                    for (int dx = -c_nRadius; dx <= c_nRadius; ++dx)
                        if (dx * dx + dy * dy <= c_nRadius * c_nRadius)
                            anCounts[size_t(ti.i + dy * c_nMapSide + dx)] += uint16_t(delta);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(anCounts.data());
}

void VisionPlaceRemove_Baseline(benchmark::State& state)
{
    std::vector<uint16_t> anCounts(size_t(c_nMapSide) * c_nMapSide, 1);
    const int cx = c_nMapSide / 2;
    const int cy = c_nMapSide / 2;
    for (auto _ : state)
    {
        for (int delta : {1, -1})
            for (int dy = -c_nRadius; dy <= c_nRadius; ++dy)
                for (int dx = -c_nRadius; dx <= c_nRadius; ++dx)
                    if (dx * dx + dy * dy <= c_nRadius * c_nRadius)
                        anCounts[size_t((cy + dy) * c_nMapSide + cx + dx)] += uint16_t(delta);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(anCounts.data());
}

void LookUpGameMapObj_Grunk(benchmark::State& state)
{
    SWorld& world = World();
    for (auto _ : state)
        for (int id : world.aidOrder)
            benchmark::DoNotOptimize(Game::IGameMapObj::LookUpGameMapObj(id));
}

void LookUpGameMapObj_Baseline(benchmark::State& state)
{
    SWorld& world = World();
    std::unordered_map<int, Game::CMapObj*> map;
    for (CBenchObj* pObj : world.apObjs)
        map.emplace(pObj->GetId(), pObj);
    for (auto _ : state)
        for (int id : world.aidOrder)
        {
            auto it = map.find(id);
            benchmark::DoNotOptimize(it == map.end() ? nullptr : static_cast<Game::IGameMapObj*>(it->second));
        }
}

struct SPiles
{
    std::vector<Game::CMapObj*> apPiles;
    std::vector<Game::SPos> aposQueries;

    SPiles()
    {
        World();
        Game::CreateGameMapObjFinders();
        uint32_t n = 777;
        for (int i = 0; i < 2000; ++i)
        {
            n = n * 1103515245u + 12345u;
            const int x = 3 + int((n >> 8) % (c_nMapSide - 6));
            n = n * 1103515245u + 12345u;
            const int y = 3 + int((n >> 8) % (c_nMapSide - 6));
            apPiles.push_back(Game::CreateGrunkPile(Game::STileIndex(Game::STilePos(x, y)), 10, 1));
        }
        for (int i = 0; i < 64; ++i)
        {
            n = n * 1103515245u + 12345u;
            aposQueries.push_back(Game::SPos(float((n >> 8) % c_nMapSide), float((n >> 16) % c_nMapSide)));
        }
    }
};

SPiles& Piles()
{
    static SPiles s_piles;
    return s_piles;
}

void PileFinderNearest_Grunk(benchmark::State& state)
{
    SPiles& piles = Piles();
    Game::IMapObjFinder* pFinder = Game::GetPileFinder();
    Game::SPos pos;
    for (auto _ : state)
        for (const Game::SPos& posFrom : piles.aposQueries)
        {
            pFinder->FindNearest(pos, posFrom);
            benchmark::DoNotOptimize(pos);
        }
}

// A plain grid of the piles' positions in cells of 8 x 8 tiles, searched ring by ring out from
// the cell of the point until no nearer pile can lie in the next ring.
class CPileGrid
{
public:
    static constexpr int c_nCell = 8;
    static constexpr int c_cCellsPerSide = c_nMapSide / c_nCell;

    explicit CPileGrid(const std::vector<Game::CMapObj*>& apPiles) : m_aaCells(c_cCellsPerSide * c_cCellsPerSide)
    {
        for (Game::CMapObj* pPile : apPiles)
        {
            const Game::SPos pos = pPile->GetPos();
            m_aaCells[size_t(CellOf(pos.y) * c_cCellsPerSide + CellOf(pos.x))].push_back(pos);
        }
    }

    bool FindNearest(Game::SPos& posOut, const Game::SPos& posFrom) const
    {
        const int cx = CellOf(posFrom.x);
        const int cy = CellOf(posFrom.y);
        float fBest = 1e13f;
        bool bFound = false;
        for (int r = 0; r < c_cCellsPerSide; ++r)
        {
            // Every cell of ring r + 1 lies at least r cells away from the point.
            if (bFound && fBest <= float(r * c_nCell) * float(r * c_nCell))
                break;
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; x += (y == cy - r || y == cy + r) ? 1 : 2 * r)
                {
                    if (x < 0 || y < 0 || x >= c_cCellsPerSide || y >= c_cCellsPerSide)
                    {
                        if (r == 0)
                            break;
                        continue;
                    }
                    for (const Game::SPos& pos : m_aaCells[size_t(y * c_cCellsPerSide + x)])
                    {
                        const float d = pos.DistSquared(posFrom);
                        if (d < fBest)
                        {
                            fBest = d;
                            posOut = pos;
                            bFound = true;
                        }
                    }
                    if (r == 0)
                        break;
                }
        }
        return bFound;
    }

private:
    static int CellOf(float f) { return std::clamp(int(f) / c_nCell, 0, c_cCellsPerSide - 1); }

    std::vector<std::vector<Game::SPos>> m_aaCells;
};

void PileFinderNearest_Baseline(benchmark::State& state)
{
    SPiles& piles = Piles();
    const CPileGrid grid(piles.apPiles);
    Game::SPos pos;
    for (auto _ : state)
        for (const Game::SPos& posFrom : piles.aposQueries)
        {
            grid.FindNearest(pos, posFrom);
            benchmark::DoNotOptimize(pos);
        }
}

} // namespace

BENCHMARK(PileFinderNearest_Grunk)->Name("PileFinderNearest/grunk");
BENCHMARK(PileFinderNearest_Baseline)->Name("PileFinderNearest/baseline");
BENCHMARK(VisionPlaceRemove_Grunk)->Name("VisionPlaceRemove/grunk");
BENCHMARK(VisionPlaceRemove_Baseline)->Name("VisionPlaceRemove/baseline");
BENCHMARK(VisionReplot_Grunk)->Name("VisionReplot/grunk");
BENCHMARK(VisionReplot_Baseline)->Name("VisionReplot/baseline");
BENCHMARK(LookUpGameMapObj_Grunk)->Name("LookUpGameMapObj/grunk");
BENCHMARK(LookUpGameMapObj_Baseline)->Name("LookUpGameMapObj/baseline");

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // The static marker pool checks at exit that Base has been shut down, as the program does.
    Base::DeInitBaseModule();
    return 0;
}
