// Storage in a real game, as the pair "Deposit200/grunk" and "Deposit200/baseline"; the ratio is
// printed after the run.
// - Deposit200: 10000 ticks of a two-player game on a 128 map in which 200 Thralls of the mutant
//   player harvest 20 piles and unload at 10 powered salvage yards (each with its own windmill on a
//   pipe), against the same Thralls walking between the same piles and yard tiles with no docks.
//   The counter "stored" is what reached the stores; the yards' stations keep most Thralls queued.
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Game.h"
#include "Game/Movement/Propeller.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/DefaultDesigns.h"
#include "outside/Base/Module.h"
#include "outside/Base/Trace.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int c_cTicks = 10000;
constexpr int c_cPeons = 200;
constexpr int c_cDocks = 10;
constexpr int c_cPiles = 20;

// The nearest tile to the position that takes the type (MO_UNKNOWN: an empty tile), or null.
Game::CGameTile* NearestFreeTile(Game::MO_TYPE type, Game::CPlayer* pPlayer, const Game::STilePos& tpos)
{
    struct SQuery
    {
        Game::MO_TYPE type;
        Game::CPlayer* pPlayer;
    } query{type, pPlayer};
    auto isFree = [](Game::CGameTile* pTile, void* pData) {
        const auto* p = static_cast<const SQuery*>(pData);
        if (p->type == Game::MO_UNKNOWN)
            return pTile->GetObjs().IsEmpty();
        return Game::IsAvailableForType_UseVisionCheat(*pTile, Game::SMapTypeAndPlayer{p->type, p->pPlayer});
    };
    return Game::g_pMap->FindNearestTile(isFree, &query, Game::STileIndex(tpos), 30);
}

// A salvage yard near the position, powered by a windmill beside it on a line of pipes; its tile.
Game::STileIndex PlacePoweredYard(Game::CPlayer* pPlayer, const Game::STilePos& tpos)
{
    using namespace Game;
    CGameTile* pPowerTile = NearestFreeTile(MO_TYPE(pPlayer->GetPowerStructureType()), pPlayer, tpos);
    CBuilding* pPower = pPowerTile ? pPlayer->CreateBuilding(SCreateParams(
                                         MO_TYPE(pPlayer->GetPowerStructureType()), pPowerTile->GetTileIndex(), pPlayer))
                                   : nullptr;
    if (!pPower)
        return STileIndex();
    const STilePos tposPower = pPower->GetTilePos();
    CGameTile* pYardTile = NearestFreeTile(MO_SALVAGE_YARD, pPlayer, STilePos(tposPower.x, tposPower.y + 4));
    CBuilding* pYard =
        pYardTile ? pPlayer->CreateBuilding(SCreateParams(MO_SALVAGE_YARD, pYardTile->GetTileIndex(), pPlayer)) : nullptr;
    if (!pYard)
        return STileIndex();
    const STilePos tposYard = pYard->GetTilePos();
    const int dx = tposPower.x < tposYard.x ? -1 : 1, dy = tposPower.y < tposYard.y ? -1 : 1;
    for (int x = tposYard.x; x != tposPower.x; x += dx)
        CPipe::CreateAt(STilePos(x, tposYard.y).GetGameTile(), nullptr);
    for (int y = tposYard.y; y != tposPower.y + dy; y += dy)
        CPipe::CreateAt(STilePos(tposPower.x, y).GetGameTile(), nullptr);
    return pYard->GetTileIndex();
}

struct SPeon
{
    Game::CUnitEx* pUnit = nullptr;
    Game::STileIndex tiPile, tiDock;
    bool bToDock = false;
};

// The same layout in both: the docks' places on a ring, piles between them, Thralls at the centre.
void Deposit200(benchmark::State& state, bool bDocks)
{
    using namespace Game;
    CreateBenchGame(45, 128, RT_MUTANT, RT_HUMAN);
    CPlayer* pMe = g_aPlayers[0];
    const STilePos tposCentre(g_nMapTileWidth / 2, g_nMapTileHeight / 2);
    std::vector<STileIndex> aDocks, aPiles;
    std::vector<SPeon> aPeons;
    CGame::OnBeginGameLoop();
    for (int i = 0; i < c_cDocks; ++i)
    {
        const STilePos tpos(tposCentre.x - 40 + 8 * i, tposCentre.y + (i % 2 ? 20 : -20));
        if (bDocks)
            aDocks.push_back(PlacePoweredYard(pMe, tpos));
        else if (CGameTile* pTile = NearestFreeTile(MO_SALVAGE_YARD, pMe, tpos))
            aDocks.push_back(pTile->GetTileIndex());
    }
    for (int i = 0; i < c_cPiles; ++i)
        if (CGameTile* pTile = NearestFreeTile(MO_UNKNOWN, pMe,
                                               STilePos(tposCentre.x - 40 + 4 * i, tposCentre.y + (i % 2 ? 8 : -8))))
            if (CreateGrunkPile(pTile->GetTileIndex(), 100000, IGameGrunk::TT_GAMESTART))
                aPiles.push_back(pTile->GetTileIndex());
    for (int i = 0; i < c_cPeons && !aPiles.empty() && !aDocks.empty(); ++i)
    {
        CGameTile* pTile = NearestFreeTile(MO_UNKNOWN, pMe, tposCentre);
        CUnit* pUnit = pTile ? pMe->CreateUnit(g_pdesignThrall, nullptr, pTile->GetTileIndex()) : nullptr;
        if (pUnit)
            aPeons.push_back(SPeon{pUnit->CastToCustomUnit(), aPiles[i % aPiles.size()], aDocks[i % aDocks.size()]});
    }
    if (bDocks)
        for (SPeon& peon : aPeons)
            peon.pUnit->OrderHarvest(peon.tiPile, true);
    CGame::OnEndGameLoop();
    if (aPeons.size() != size_t(c_cPeons) || aDocks.size() != size_t(c_cDocks))
    {
        const std::string str = "the layout did not fit on the map: " + std::to_string(aPeons.size()) + " peons, " +
                                std::to_string(aDocks.size()) + " docks, " + std::to_string(aPiles.size()) + " piles";
        state.SkipWithError(str.c_str());
    }
    for (auto _ : state)
        for (int tick = 0; tick < c_cTicks; ++tick)
        {
            CGame::OnBeginGameLoop();
            CGame::UpdateGame(1);
            // Without docks each Thrall walks to the other end of its trip whenever it stands idle.
            for (SPeon& peon : aPeons)
                if (!bDocks && !peon.pUnit->GetWorker().GetCurrentTask())
                {
                    SMoveParams params;
                    params.tiDest = peon.bToDock ? peon.tiDock : peon.tiPile;
                    peon.bToDock = !peon.bToDock;
                    peon.pUnit->OrderMoveTo(params, true);
                }
            CGame::OnEndGameLoop();
        }
    // What reached the stores, to show the docks were used.
    int nStored = 0;
    for (int i = 0; i < CAssetNetwork::GetAll().Count(); ++i)
        nStored += CAssetNetwork::GetAll()[i]->GetResourceAmount(RES_GRUNK);
    state.counters["stored"] = nStored;
    DestroyBenchGame();
}

void Deposit_Grunk(benchmark::State& state) { Deposit200(state, true); }
void Deposit_Baseline(benchmark::State& state) { Deposit200(state, false); }

} // namespace

BENCHMARK(Deposit_Grunk)->Name("Deposit200/grunk")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Deposit_Baseline)->Name("Deposit200/baseline")->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunGameBenchmarksIn(GRUNK_BENCH_FOLDER, argc, argv);
}
