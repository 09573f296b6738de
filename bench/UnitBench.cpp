// A unit's flight from danger against a plain reference, as the pair "<name>/grunk" and
// "<name>/baseline"; the ratio is printed after the run.
// - FleeFromDanger1000: 1000 units on a 128 x 128 map each run FleeFrom with the danger scores
//   (49 samples of the team's danger around the point 2·d + 5 away from a threat), against one
//   danger read per unit at that point. The units stand stopped, so the move they would make is
//   refused and only the choice of the tile is timed.
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Combat/Attacker.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Module.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

constexpr int c_nMapSide = 128;
constexpr int c_cUnits = 1000;
constexpr float c_fThreatDistance = 6.0f;

struct SWorld
{
    Game::CDesign design;
    std::vector<Game::CUnit*> apUnits;
    std::vector<Game::SPos> aThreats;
    Game::CTeam* pTeam = nullptr;

    SWorld()
    {
        BeginBenchWorld(c_nMapSide);
        pTeam = Game::CTeam::Create(1);
        Game::CPlayer* pOne = pTeam->CreatePlayer(Game::RT_HUMAN, Base::CString(u"One"), false, 1);
        Game::CAttackee::ResetStatics();
        Game::CAttacker::OnGameCreated();
        Game::CAttacker::InitAttackerModule();
        Game::CreateSimpleEvents();
        Game::CMoveEngine::OnGameCreated();
        design.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
        uint32_t n = 777;
        for (int i = 0; i < c_cUnits; ++i)
        {
            const int x = int(NextRand(n) % c_nMapSide), y = int(NextRand(n) % c_nMapSide);
            Game::CUnit* pUnit =
                Game::CUnit::Create(&design, Game::SCreateParams(Game::MO_UNIT, Game::STileIndex(Game::STilePos(x, y)), pOne));
            pUnit->StopMoving();
            apUnits.push_back(pUnit);
            const float fAngle = float(NextRand(n) % 628) / 100.0f;
            aThreats.emplace_back(pUnit->GetPos().x + 2.0f * std::cos(fAngle), pUnit->GetPos().y + 2.0f * std::sin(fAngle));
        }
    }
};

// The world lives until the process ends: its game objects are never flagged for deletion.
SWorld& World()
{
    static SWorld* s_pWorld = new SWorld();
    return *s_pWorld;
}

void FleeFromDanger1000_Grunk(benchmark::State& state)
{
    SWorld& w = World();
    for (auto _ : state)
        for (int i = 0; i < c_cUnits; ++i)
            w.apUnits[size_t(i)]->FleeFrom(w.aThreats[size_t(i)], c_fThreatDistance, true);
}

void FleeFromDanger1000_Baseline(benchmark::State& state)
{
    SWorld& w = World();
    float fSum = 0.0f;
    for (auto _ : state)
        for (int i = 0; i < c_cUnits; ++i)
        {
            const Game::SPos posOwn = w.apUnits[size_t(i)]->GetPos();
            const Game::SPos& posThreat = w.aThreats[size_t(i)];
            const float dx = posOwn.x - posThreat.x, dy = posOwn.y - posThreat.y;
            const float fLength = std::sqrt(dx * dx + dy * dy);
            const float fScale = (2.0f * c_fThreatDistance + 5.0f) / (fLength > 0.0f ? fLength : 1.0f);
            Game::SPos pos(posThreat.x + dx * fScale, posThreat.y + dy * fScale);
            pos.ClipFromBorder();
            fSum += w.pTeam->GetDangerScore(pos.TilePos());
        }
    benchmark::DoNotOptimize(fSum);
}

} // namespace

BENCHMARK(FleeFromDanger1000_Grunk)->Name("FleeFromDanger1000/grunk");
BENCHMARK(FleeFromDanger1000_Baseline)->Name("FleeFromDanger1000/baseline");

int main(int argc, char** argv)
{
    const int nResult = RunBenchmarksWithRatios(argc, argv);
    Base::DeInitBaseModule();
    return nResult;
}
