// A skirmish in a real game with the shipped balance: each of two players fields one unit of every
// kind, with the techs that switch on their own rules, and both armies move and engage towards
// each other. The fight runs its course without an assertion, units die on both sides, and two
// runs give the same checksum at every tick.
#include "GameTestSupport.h"
#include "RealGameSupport.h"

#include "Game/Players/Player.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/Unit.h"
#include "Game/World/MapObjType.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/TechSource.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Game;

namespace
{

constexpr int c_ticksSkirmish = 20000;

struct SRun
{
    std::vector<std::pair<int, int>> aCrcs;
    std::vector<std::string> aAsserts;
    int cStart = 0;
    int cLeftOne = 0;
    int cLeftTwo = 0;
};

// The techs that give the kinds their own behaviour, at the level given.
void ApplyKindTechs(CUnit* pUnit)
{
    static const std::pair<int, float> s_aTechs[] = {
        {8, 1.0f},                    // Brawler Skin
        {9, 1.0f},                    // Taunt
        {26, 1.0f},                   // Acid Bomb
        {37, 1.0f},  {39, 1.0f}, {41, 1.0f},  // the Protec's resistances
        {MO_AMPLICON_UPGRADE + 57, 1.0f}, {MO_EXTENDER_UPGRADE + 57, 1.0f},
        {MO_KARKINO_UPGRADE + 57, 1.0f},  {117, 2.0f},   // Mechanic Depot
    };
    for (const auto& t : s_aTechs)
        if (pUnit->IsTechRelevant(GAME_TECH(t.first)))
        {
            STechChange change;
            change.tech = GAME_TECH(t.first);
            change.fNewLevel = t.second;
            pUnit->OnTechApplied(change);
        }
}

int CountUnits(const std::vector<int>& aIds)
{
    int c = 0;
    for (int id : aIds)
        if (CMapObj* p = CMapObj::LookUpMapObj(id); p && !p->IsDestroyed())
            ++c;
    return c;
}

SRun RunSkirmish()
{
    SRun run;
    GameTest::SetTwoPlayerSettings(5150, 0, 1);
    GameTest::CRealGame game;
    GameTest::CAssertRecorder asserts;
    CDesign* const apDesigns[] = {
        g_pdesignFlameBike,  g_pdesignGatBike,    g_pdesignFlameCar,  g_pdesignGatCar,     g_pdesignBasicTank, g_pdesignFlameTank, g_pdesignSuperTank,
        g_pdesignSemi,       g_pdesignGunship,    g_pdesignShotgun,   g_pdesignStinger,   g_pdesignMindblaster,
        g_pdesignBrawler,    g_pdesignSuperBrawler, g_pdesignMechanic, g_pdesignChieftain, g_pdesignExtender,
        g_pdesignKarkino,    g_pdesignProtec,     g_pdesignAmplicon,  g_pdesignFireTruck,
    };
    std::vector<int> aIds[2];
    for (int iSide = 0; iSide < 2; ++iSide)
    {
        CPlayer* pPlayer = g_aPlayers[iSide];
        const int y = iSide == 0 ? 30 : 46;
        int i = 0;
        for (CDesign* pDesign : apDesigns)
        {
            const STileIndex ti(STilePos(24 + 2 * (i % 10), y + 2 * (i / 10)));
            ++i;
            CUnit* pUnit = pPlayer->CreateUnit(pDesign, nullptr, ti);
            if (!pUnit)
                continue;
            ApplyKindTechs(pUnit);
            aIds[iSide].push_back(pUnit->GetId());
        }
        // Grunk for the Amplicons to hurl.
        for (int x = 24; x < 44; x += 4)
            DropGrunk(STileIndex(STilePos(x, y + 5)), 30);
    }
    run.cStart = int(aIds[0].size() + aIds[1].size());
    for (int iSide = 0; iSide < 2; ++iSide)
        for (int id : aIds[iSide])
            if (CMapObj* p = CMapObj::LookUpMapObj(id))
                if (CUnit* pUnit = p->CastToUnit())
                    pUnit->OrderMoveAndEngage(SMoveParams(STileIndex(STilePos(32, iSide == 0 ? 46 : 30)), 2.0f), true);
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < c_ticksSkirmish; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    CGame::OnBeginGameLoop();
    run.cLeftOne = CountUnits(aIds[0]);
    run.cLeftTwo = CountUnits(aIds[1]);
    run.aAsserts = asserts.Failures();
    CGame::OnEndGameLoop();
    return run;
}

TEST(UnitKindsScenarioTest, AMixedArmyOfEveryKindFightsASkirmishAndTwoRunsAgree)
{
    const SRun a = RunSkirmish();
    EXPECT_EQ(a.cStart, 2 * 21);
    for (const std::string& str : a.aAsserts)
        ADD_FAILURE() << "assertion: " << str;
    EXPECT_LT(a.cLeftOne + a.cLeftTwo, a.cStart) << "the armies met";
    const SRun b = RunSkirmish();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
    EXPECT_EQ(a.cLeftOne, b.cLeftOne);
    EXPECT_EQ(a.cLeftTwo, b.cLeftTwo);
}

} // namespace
