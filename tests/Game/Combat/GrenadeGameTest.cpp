// The EMP and forced-descent grenades thrown in a real game with the shipped balance: the EMP
// blacks out a building and disrupts a Mind Blaster in its area, and among walls alone changes
// nothing but is still seen to land; the forced-descent grenade thrown among flyers alone forces
// every one of them down.
#include "Game/Combat/AbilityShots.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Wall.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "GameTestSupport.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Game;

namespace
{

// Answers false to each request to move into range and ignores the idle notice, so nothing in this
// sink moves the thrower from its tile.
class CThrowerSink final : public ISimpleLauncherSink
{
public:
    bool MoveIntoRange(CSimpleLauncher*, SSimpleShotParams*) override { return false; }
    void OnLauncherIdle(CSimpleLauncher*, ITask*, bool) override {}
};

// The count serves twice: it ends the wait in ThrowAndLand, and the tests check that exactly one
// grenade landed.
class CImpactSink final : public IGFXGameSink
{
public:
    void OnGrenadeImpact(const SDamagePoint&, float, float) override { ++m_cImpacts; }
    int m_cImpacts = 0;
};

// A real game whose front end counts the grenades landing; a thrower of player 1 at (10, 30).
class CGrenadeGame
{
public:
    // Leaves the game loop open, so a test can create its objects right after construction. The
    // settings must be set before the game is created, and the game must exist before the thrower.
    CGrenadeGame()
    {
        GameTest::SetTwoPlayerSettings(3131, 0, 0);
        GameTest::CreateRealGame();
        m_pOldSink = std::exchange(g_psinkGFX, &m_impacts);
        m_pThrower = CUnit::Create(g_pdesignGatCar,
                                   SCreateParams(MO_UNIT, STileIndex(STilePos(10, 30)), g_aPlayers[0]));
    }
    // The launcher goes first, while its game still exists; it is null if a test stopped before
    // throwing. The old front end must be put back because m_impacts dies with this object.
    ~CGrenadeGame()
    {
        if (m_pLauncher)
            m_pLauncher->Destroy();
        g_psinkGFX = m_pOldSink;
        CGame::OnEndGameLoop();
        GameTest::DestroyRealGame();
    }
    // The grenade of the shipped ability (without its range limit) thrown at the tile, and the
    // ticks until it has landed.
    void ThrowAndLand(const SAbilityShotBalance& shipped, STilePos tpos)
    {
        // The launcher is given the address of this copy, so it is a member that outlives the
        // call, and lifting the range limit leaves the shared g_balance unchanged.
        m_ability = shipped;
        m_ability.fRange = -1.0f;
        m_pLauncher = CSimpleLauncher::Create(&m_ability, m_pThrower, &m_thrower);
        // There is no target object, only a tile, so the grenade is aimed at a place and whatever
        // stands around it is hit through the area.
        m_pLauncher->Launch(new SSimpleShotParams(m_pLauncher, nullptr, STileIndex(tpos)), true);
        // The loop is closed while the ticks run and opened again afterwards, because both the
        // calling test and the destructor expect to find it open.
        CGame::OnEndGameLoop();
        // Stops at the first impact. A grenade that never lands gives up after 400 ticks, and the
        // test then fails on Impacts() being 0 instead of hanging. The count is not reset, so each
        // game is good for one throw.
        for (int tick = 0; tick < 400 && m_impacts.m_cImpacts == 0; ++tick)
            GameTest::UpdateInLoop(1);
        CGame::OnBeginGameLoop();
    }
    int Impacts() const { return m_impacts.m_cImpacts; }

private:
    GameTest::CProgramTraces m_traces;
    CImpactSink m_impacts;
    CThrowerSink m_thrower;
    IGFXGameSink* m_pOldSink = nullptr;
    CUnit* m_pThrower = nullptr;
    SAbilityShotBalance m_ability;
    CSimpleLauncher* m_pLauncher = nullptr;
};

TEST(GrenadeGameTest, AnEMPBlacksOutABuildingAndDisruptsAMindBlasterAndLeavesWallsAsTheyWere)
{
    // Declared outside the inner blocks so that it outlives both games and also records asserts
    // raised while they are torn down.
    GameTest::CAssertRecorder asserts;
    {
        CGrenadeGame game;
        ASSERT_GT(g_balance.ticksEmpDuration, 0);
        CPlayer* pTwo = g_aPlayers[1];
        CBuilding* pBuilding =
            pTwo->CreateBuilding(SCreateParams(MO_TYPE(50), STileIndex(STilePos(30, 30)), pTwo));
        // One tile across and one up from the tile the grenade is thrown at, so the disruption has
        // to come from the area and not from a direct hit.
        CUnit* pBlaster =
            CUnit::Create(g_pdesignMindblaster, SCreateParams(MO_UNIT, STileIndex(STilePos(31, 29)), pTwo));
        ASSERT_NE(pBuilding, nullptr);
        // Checked before the throw, so that the false expected afterwards can only be a change
        // made during it.
        ASSERT_TRUE(pBuilding->CanBePowered());
        game.ThrowAndLand(g_balance.m_emp, STilePos(30, 30));
        EXPECT_EQ(game.Impacts(), 1);
        EXPECT_FALSE(pBuilding->CanBePowered());
        EXPECT_GT(pBuilding->GetEMPBlackoutOver(), 0);
        EXPECT_TRUE(pBlaster->IsDisrupted());
    }
    {
        CGrenadeGame game;
        // Ids are kept instead of pointers: a wall destroyed by the grenade then shows up as a
        // failed lookup, not as a dangling pointer.
        std::vector<std::pair<int, float>> aWalls;
        for (int x = 29; x <= 31; ++x)
            for (int y = 29; y <= 31; ++y)
                if (CWall* pWall =
                        CWall::Create(SCreateParams(MO_WALL, STileIndex(STilePos(x, y)), g_pNeutralPlayer)))
                    aWalls.emplace_back(pWall->GetId(), pWall->GetHitPoints());
        // The block covers x and y from 29 to 31, 3 by 3 tiles centred on the impact. Fewer than
        // nine would mean that a wall could not be created, since the loop skips null results.
        ASSERT_EQ(aWalls.size(), 9u);
        game.ThrowAndLand(g_balance.m_emp, STilePos(30, 30));
        EXPECT_EQ(game.Impacts(), 1);
        for (const auto& [id, fHitPoints] : aWalls)
        {
            CMapObj* p = CMapObj::LookUpMapObj(id);
            ASSERT_NE(p, nullptr) << id;
            // Compared exactly, not nearly: the hit points must not have been touched at all.
            EXPECT_EQ(p->CastToAttackee()->GetHitPoints(), fHitPoints);
        }
    }
    for (const auto& str : asserts.Failures())
        ADD_FAILURE() << str;
}

TEST(GrenadeGameTest, AForcedDescentAmongFlyersAloneForcesThemAllDown)
{
    GameTest::CAssertRecorder asserts;
    {
        CGrenadeGame game;
        ASSERT_GT(g_balance.ticksForcedDescentDuration, 0);
        std::vector<CUnit*> apFlyers;
        // One flyer is on the impact tile and one is a tile beside it, with no ground object
        // placed near them, so the effect must work without one.
        for (const STilePos& tpos : {STilePos(30, 30), STilePos(31, 30)})
            apFlyers.push_back(CUnit::Create(
                g_pdesignGunship, SCreateParams(MO_UNIT, STileIndex(tpos), g_aPlayers[1]), 2, true));
        // A flyer already on the ground would make the check after the throw meaningless.
        for (CUnit* p : apFlyers)
            ASSERT_TRUE(p->IsAirborne());
        game.ThrowAndLand(g_balance.m_forcedDescent, STilePos(30, 30));
        EXPECT_EQ(game.Impacts(), 1);
        for (CUnit* p : apFlyers)
            EXPECT_TRUE(p->IsForcedDown()) << p->GetTilePos().x;
    }
    for (const auto& str : asserts.Failures())
        ADD_FAILURE() << str;
}

} // namespace
