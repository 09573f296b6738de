// Combat against plain references, as pairs "<name>/grunk" and "<name>/baseline"; the ratio of
// each pair is printed after the run.
// - IssueDamageArea4: one area hit of radius 4 among 300 attackees spread over a 64 x 64 map,
//   against a loop over the same 300 objects in a std::vector that takes the distance and the
//   fall-off of each. The map walk visits the 81 tiles around the point and builds damage
//   records, casts and hands each hit to TakeDamage (ring, armour, credit, notices), about 8 times
//   the baseline here.
// - BurnPass2000: the burn pass over 2000 burning objects, against a loop over a std::vector of
//   the same objects that subtracts one step of hit points from each. Each entry is looked up by
//   its id and burns through a full damage record, about 50 times the bare subtraction here.
// - CannonShells1000: 1000 cannon shells launched by one launcher at a target 4 tiles off and
//   flown until they have all landed (33 ticks), against 1000 plain time-line entries scheduled
//   and fired over the same ticks. Each shell is a map object with a link, aims with draws from
//   the game's generator, lands through IssueDamage and is removed: about 800 times the plain
//   entries here, most of it in the removal, because outside a started game every new map object
//   waits in the list of objects to activate, and in the landing's walk over the 2000 shells and
//   links that share the target's tile.
#include "BenchWorld.h"
#include "RatioReporter.h"

#include "Game/Combat/Attackee.h"
#include "Game/Combat/Attacker.h"
#include "Game/Combat/DirectShots.h"
#include "Game/Combat/Launcher.h"
#include "Game/Combat/DamageSource.h"
#include "Game/Players/Team.h"
#include "Game/Players/Player.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "GameBase/WeaponDesign.h"
#include "outside/Base/Module.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

constexpr int c_nMapSide = 64;
constexpr int c_cAreaObjects = 300;
constexpr int c_cBurning = 2000;

class CBenchAttackee : public Game::CAttackee
{
public:
    float GetMaxHitPoints() const override { return 1.0e9f; }
    void Destroy() override
    {
        OnDestroyAttackee();
        OnDestroy();
        FlagForDeletion();
    }
};

class CBenchSource final : public Game::IDamageSource
{
public:
    CBenchSource(Game::IGamePlayer* pPlayer) : m_pPlayer(pPlayer) { Init(&m_design, nullptr); }
    Base::CString GetName() const override { return Base::CString(u"Bench"); }
    float GetDamage(const Game::CAttackee*) const override { return 1.0f; }
    float GetArea(const Game::SDamagePoint*) const override { return 4.0f; }
    Game::IGamePlayer* GetOwnerPlayer() const override { return m_pPlayer; }
    Game::IGameAttackee* GetTarget() const override { return nullptr; }
    Game::CScoreCreditsUser* GetCreditRecord() const override { return nullptr; }
    bool IsFriendlyFireOn() const override { return false; }
    Game::CAttackee* GetTargetAttackee() const override { return nullptr; }
    bool OnHit(bool bHit, const Game::SDamageRecord&, const Game::SDamagePoint&, float) override { return bHit; }

private:
    Game::CDamageSourceDesign m_design;
    Game::IGamePlayer* m_pPlayer;
};

class CBenchArmed final : public Game::CAttacker
{
public:
    float GetMaxHitPoints() const override { return 1.0e9f; }
    void Destroy() override
    {
        ClearScan();
        OnDestroyAttackee();
        OnDestroy();
        FlagForDeletion();
    }
};

struct SWorld
{
    Game::CPlayer* pAttacker = nullptr;
    std::vector<CBenchAttackee*> apArea;
    std::vector<CBenchAttackee*> apBurning;
    Game::CWeaponDesign stinger;
    Game::CLauncher* pLauncher = nullptr;

    SWorld()
    {
        BeginBenchWorld(c_nMapSide);
        pAttacker = Game::CTeam::Create(1)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"One"), false, 1);
        Game::CPlayer* pVictims = Game::CTeam::Create(2)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"Two"), false, 2);
        Game::g_balance.distMaxVulnerabilityRadius = 1.0f;
        Game::g_balance.fFireBurnDamage = 1.0f;
        Game::CAttackee::ResetStatics();
        uint32_t n = 12345;
        // A dense crowd near the centre, where the blast lands.
        for (int i = 0; i < c_cAreaObjects; ++i)
        {
            n = n * 1103515245u + 12345u;
            const int x = c_nMapSide / 2 - 6 + int((n >> 16) % 13);
            n = n * 1103515245u + 12345u;
            const int y = c_nMapSide / 2 - 6 + int((n >> 16) % 13);
            apArea.push_back(Make(x, y, pVictims));
        }
        for (int i = 0; i < c_cBurning; ++i)
        {
            CBenchAttackee* p = Make(i % c_nMapSide, (i / c_nMapSide) % c_nMapSide, pVictims);
            apBurning.push_back(p);
        }
        MakeLauncher(pVictims);
    }

    // A stinger-type launcher on an armed object at (4, 40), aimed at an attackee at (8, 40).
    void MakeLauncher(Game::IGamePlayer* pVictims)
    {
        Game::g_balance.fTankShotSpeed = 0.12f;
        stinger = Game::CWeaponDesign(Game::W_STINGER);
        stinger.AddWeaponClass(Game::WC_PIERCING);
        stinger.m_afRange.RemoveAll();
        stinger.m_afRange.Add(8.0f);
        stinger.m_afDamage.RemoveAll();
        stinger.m_afDamage.Add(1.0f);
        stinger.m_afDamageMoving.RemoveAll();
        stinger.m_afDamageMoving.Add(1.0f);
        stinger.m_nRateOfFireContinue = stinger.m_nRateOfFireContinueMoving = 100000;
        stinger.m_nRateOfFireStart = stinger.m_nRateOfFireStartMoving = 100000;
        auto* pArmed = new CBenchArmed();
        const Game::SCreateParams params(Game::MO_UNIT, Game::STileIndex(Game::STilePos(4, 40)), pAttacker);
        pArmed->Init(params, 0.0f, -1.0f);
        pArmed->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
        pArmed->SetTargetUnseen(true);
        pArmed->SetWeaponDesign(&stinger);
        pLauncher = dynamic_cast<Game::CLauncher*>(pArmed->GetWeapon());
        pLauncher->SetTarget(Make(8, 40, pVictims));
        pLauncher->StopFiring(); // the bench fires by hand
    }

    static CBenchAttackee* Make(int x, int y, Game::IGamePlayer* pPlayer)
    {
        return MakeOnTile<CBenchAttackee>(x, y, pPlayer);
    }
};

SWorld& World()
{
    static SWorld s_world;
    return s_world;
}

void IssueDamageArea4_Grunk(benchmark::State& state)
{
    SWorld& world = World();
    CBenchSource source(world.pAttacker);
    const Game::SDamagePoint pt(c_nMapSide / 2 + 0.5f, c_nMapSide / 2 + 0.5f, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(Game::IssueDamage(&source, pt));
}

void IssueDamageArea4_Baseline(benchmark::State& state)
{
    SWorld& world = World();
    std::vector<CBenchAttackee*> apObjs(world.apArea);
    const float x = c_nMapSide / 2 + 0.5f, y = c_nMapSide / 2 + 0.5f;
    float fTotal = 0.0f;
    for (auto _ : state)
    {
        for (CBenchAttackee* p : apObjs)
        {
            const float dx = p->GetPos().x - x, dy = p->GetPos().y - y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= 4.0f)
                fTotal += std::min(1.0f, (4.0f - d) / 4.0f);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(fTotal);
}

void BurnPass2000_Grunk(benchmark::State& state)
{
    SWorld& world = World();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (CBenchAttackee* p : world.apBurning)
            p->AddBurn(1000.0f, nullptr);
        state.ResumeTiming();
        Game::CAttackee::ProcessBurnList();
    }
}

void BurnPass2000_Baseline(benchmark::State& state)
{
    SWorld& world = World();
    std::vector<CBenchAttackee*> apObjs(world.apBurning);
    std::vector<float> afLevel(apObjs.size(), 1000.0f);
    std::vector<float> afHitPoints(apObjs.size(), 1.0e9f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < apObjs.size(); ++i)
            if (afLevel[i] > 0.0f && !apObjs[i]->IsDestroyed())
            {
                afLevel[i] -= 1.0f;
                afHitPoints[i] -= 1.0f;
            }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(afHitPoints.data());
}

constexpr int c_cShells = 1000;
constexpr int c_ticksShellFlight = 34;

void CannonShells1000_Grunk(benchmark::State& state)
{
    SWorld& world = World();
    for (auto _ : state)
    {
        for (int i = 0; i < c_cShells; ++i)
            Game::CCannonShot::Create(world.pLauncher, false);
        Game::g_pTimeLine->Advance(c_ticksShellFlight);
        Game::CGameObj::FlushGarbage();
    }
}

class CPlainEntry final : public Game::ITriggerable
{
public:
    void OnTriggered() override { ++m_cFired; }
    int m_cFired = 0;
};

void CannonShells1000_Baseline(benchmark::State& state)
{
    std::vector<CPlainEntry> aEntries(c_cShells);
    for (auto _ : state)
    {
        for (CPlainEntry& e : aEntries)
            e.AddToTimeLine(c_ticksShellFlight - 1);
        Game::g_pTimeLine->Advance(c_ticksShellFlight);
    }
    benchmark::DoNotOptimize(aEntries.data());
}

} // namespace

// Pairs whose baseline does less than the measured side say so in the table.
const bool s_bNotedCannonShells1000 = NoteRatio("CannonShells1000", "prices the rules: plain time-line entries for the shells");
const bool s_bNotedIssueDamageArea4 = NoteRatio("IssueDamageArea4", "prices the rules: distance and fall-off over a vector");
const bool s_bNotedBurnPass2000 = NoteRatio("BurnPass2000", "prices the rules: one subtraction an object");

BENCHMARK(CannonShells1000_Grunk)->Name("CannonShells1000/grunk");
BENCHMARK(CannonShells1000_Baseline)->Name("CannonShells1000/baseline");
BENCHMARK(IssueDamageArea4_Grunk)->Name("IssueDamageArea4/grunk");
BENCHMARK(IssueDamageArea4_Baseline)->Name("IssueDamageArea4/baseline");
BENCHMARK(BurnPass2000_Grunk)->Name("BurnPass2000/grunk");
BENCHMARK(BurnPass2000_Baseline)->Name("BurnPass2000/baseline");

int main(int argc, char** argv)
{
    const int nResult = RunBenchmarksWithRatios(argc, argv);
    // The static marker pool checks at exit that Base has been shut down, as the program does.
    Base::DeInitBaseModule();
    return nResult;
}
