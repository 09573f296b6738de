// What combat tells the front end, in real two-player games with the shipped balance: the
// friendly-splash limit of a Tank's shell (the nearest own-team object around the point's tile
// that the Tank could target, on the point's layer, within area + 1 of the tile's centre), and
// the sticky bombs a unit carries, which move with it.
#include "Game/Combat/SimpleShot.h"
#include "Game/Combat/StickyBomb.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/UnitType.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Game;

namespace
{

STileIndex Ti(int x, int y)
{
    return STileIndex(STilePos(x, y));
}

CUnit* MakeUnit(int iPlayer, CDesign* pDesign, int x, int y)
{
    CUnit* p = g_aPlayers[iPlayer]->CreateUnit(pDesign, nullptr, Ti(x, y));
    EXPECT_TRUE(p);
    return p;
}

// A real game of two players, inside the game loop while it lives.
class CGame2
{
public:
    explicit CGame2(int nSeed)
    {
        GameTest::SetTwoPlayerSettings(nSeed, 0, 0);
        GameTest::CreateRealGame();
    }
    ~CGame2()
    {
        CGame::OnEndGameLoop();
        GameTest::DestroyRealGame();
    }

private:
    GameTest::CProgramTraces m_traces;
};

TEST(FrontEndAnswersGameTest, FriendlySplashStopsShortOfTheNearestFriendTheShellCouldHit)
{
    CGame2 game(5151);
    CUnit* pTank = MakeUnit(0, g_pdesignBasicTank, 10, 10);
    CWeapon* pWeapon = pTank->GetWeapon();
    ASSERT_TRUE(pWeapon);
    const float A = pWeapon->GetArea(nullptr);
    ASSERT_GT(A, pWeapon->GetMinimumArea());
    ASSERT_TRUE(pWeapon->IsFriendlyFireOn());
    const float r = 1.0f / std::sqrt(2.0f);

    struct SCase
    {
        const char* pszName;
        CDesign* pDesign;
        int x, y;          // the point's tile
        float dxP, dyP;    // the point from the tile's centre
        float fFromPoint;  // the friend's distance from the point, away from the tile's centre
        bool bAirPoint;
        bool bLimited;     // the friend limits the splash
    };
    std::vector<SCase> aCases = {
        {"a ground friend near the point", g_pdesignSuperTank, 30, 10, 0.0f, 0.0f, -1.0f, false, true},
        {"within area + 1 of the point, beyond it from the centre", g_pdesignSuperTank, 30, 30, -0.49f, -0.49f,
         -1.0f, false, false},
        {"within area + 1 of the centre, beyond it from the point", g_pdesignSuperTank, 50, 30, 0.49f, 0.49f, -1.0f,
         false, false},
        {"a flyer beside a point on the ground", g_pdesignZeppelin, 50, 10, 0.0f, 0.0f, 0.3f, false, false},
        {"a flyer the Tank cannot target beside a point in the air", g_pdesignZeppelin, 70, 10, 0.0f, 0.0f, 0.3f,
         true, false},
    };
    for (SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        const SPos posCentre = STilePos(c.x, c.y).ToPos();
        const SPos posPoint(posCentre.x + c.dxP, posCentre.y + c.dyP);
        CUnit* pFriend = MakeUnit(0, c.pDesign, c.x, c.y);
        ASSERT_TRUE(pFriend);
        const float vr = pFriend->GetVulnerabilityRadius();
        // Along the diagonal away from the centre (or east of a point on the centre).
        float d = c.fFromPoint;
        if (c.dxP < 0.0f)
            d = A + 0.5f * (0.307f + vr); // beyond area + 1 from the centre, its edge inside the area
        else if (c.dxP > 0.0f)
            d = A + 1.2f; // beyond area + 1 from the point, within it from the centre
        else if (d < 0.0f)
            d = A + vr - 0.2f; // its edge 0.2 inside the area
        const float ux = c.dxP == 0.0f ? 1.0f : -r;
        const float uy = c.dxP == 0.0f ? 0.0f : -r;
        const SPos posFriend(posPoint.x + ux * d, posPoint.y + uy * d);
        // The friend stands off its tile's centre but on the tile it was made on, or beside it.
        pFriend->SetTile(g_pMap->GetGameTile(posFriend));
        pFriend->SetPos(posFriend);
        ASSERT_NEAR(pFriend->GetPos().Dist(posPoint), d, 1e-4f);
        d = pFriend->GetPos().Dist(posPoint);
        if (c.bAirPoint)
        {
            ASSERT_FALSE(pTank->CanTarget(pFriend));
        }
        const SDamagePoint pt(posPoint.x, posPoint.y, c.bAirPoint);
        const float fEdge = d - vr;
        const float fExpected = c.bLimited ? std::max(pWeapon->GetMinimumArea(), fEdge - 0.00001f) : A;
        EXPECT_NEAR(pWeapon->GetEffectiveArea(&pt), fExpected, 1e-5f)
            << "from the point " << d << ", from the centre " << pFriend->GetPos().Dist(posCentre) << ", radius " << vr;
    }
}

// ---- sticky bombs ----

class CNoMoveSink final : public ISimpleLauncherSink
{
public:
    bool MoveIntoRange(CSimpleLauncher*, SSimpleShotParams*) override { return true; }
    void OnLauncherIdle(CSimpleLauncher*, ITask*, bool) override {}
};

Base::CString TooltipTitle(const CUnit* pUnit)
{
    SStatusTooltip tip;
    pUnit->GetStatusTooltip(tip);
    return tip.strTitle;
}

struct SBombRun
{
    std::vector<std::pair<int, int>> aCrcs;
    int cStuck = 0;
    bool bMoved = false;
    std::vector<std::string> aTitles; // two bombs after the move, one, none
};

SBombRun RunStickyBombGame()
{
    SBombRun run;
    CGame2 game(6161);
    CUnit* pTarget = MakeUnit(1, g_pdesignSuperTank, 30, 30);
    pTarget->RemoveWeapon();
    // Unarmed throwers of player 1 around the target, each with its own launcher.
    CNoMoveSink sink;
    std::vector<CSimpleLauncher*> aLaunchers;
    const std::pair<int, int> aAround[] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-2, -2}, {2, 2}, {-2, 2}, {2, -2}};
    for (const auto& [dx, dy] : aAround)
    {
        CUnit* pThrower = MakeUnit(0, g_pdesignGatCar, 30 + dx, 30 + dy);
        pThrower->RemoveWeapon();
        CSimpleLauncher* pLauncher = CSimpleLauncher::Create(&g_balance.m_stickyBomb, pThrower, &sink);
        pLauncher->Launch(new SSimpleShotParams(pLauncher, pTarget, pTarget->GetTileIndex()), true);
        aLaunchers.push_back(pLauncher);
    }
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 100; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(int(run.aCrcs.size())));
    run.cStuck = pTarget->CountAttachedStickyBombs();
    CGame::OnBeginGameLoop();
    // Two bombs stay; the target drives two tiles on.
    auto dropOne = [&] {
        if (auto* pBomb = dynamic_cast<CStickyBombShot*>(pTarget->GetAttachedStickyBomb()))
            pBomb->Drop();
    };
    while (pTarget->CountAttachedStickyBombs() > 2)
        dropOne();
    const STileIndex tiStart = pTarget->GetTileIndex();
    pTarget->OrderMoveTo(SMoveParams(Ti(32, 30), 0.0f), true);
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 150 && pTarget->GetTileIndex() != Ti(32, 30); ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(int(run.aCrcs.size())));
    CGame::OnBeginGameLoop();
    run.bMoved = pTarget->GetTileIndex() != tiStart;
    for (int i = 0; i < 3; ++i)
    {
        run.aTitles.push_back(TooltipTitle(pTarget).ToUTF8().c_str());
        dropOne();
    }
    for (CSimpleLauncher* p : aLaunchers)
        p->Destroy();
    return run;
}

TEST(FrontEndAnswersGameTest, StuckStickyBombsFollowTheirCarrierIntoItsStatusAndTwoRunsAgree)
{
    const SBombRun a = RunStickyBombGame();
    ASSERT_GE(a.cStuck, 2);
    EXPECT_TRUE(a.bMoved);
    EXPECT_EQ(a.aTitles, (std::vector<std::string>{"Sticky Bomb X 2", "Sticky Bomb", ""}));
    const SBombRun b = RunStickyBombGame();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
    EXPECT_EQ(a.cStuck, b.cStuck);
}

} // namespace
