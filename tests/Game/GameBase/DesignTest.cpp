// Designs: the default designs' ids and orders, the design code both ways with its
// errors, ownership of player-made designs, costs at the factories and movement checks.
#include "GameTestSupport.h"

#include "Bedrox/Keyboard.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Game;

namespace GameTest
{
namespace
{

std::u16string s_strTraced;

void CaptureTrace(int, int, const char16_t* psz)
{
    s_strTraced += psz;
}

std::vector<int> OrdersOf(const CDesign& design)
{
    std::vector<int> aOrders;
    for (int i = 0; i < design.GetOrders().GetCount(); ++i)
        aOrders.push_back(int(design.GetOrders()[i].type));
    return aOrders;
}

} // namespace

class CDesignFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetBalanceForNewGame();
        CGameObj::FlushGarbage();
        BuildDefaultDesigns();
        m_pTeam = CTeam::Create(0);
        m_pPlayer = m_pTeam->CreatePlayer(RT_HUMAN, Base::CString(u"Me"), true, 1);
        m_pOther = m_pTeam->CreatePlayer(RT_HUMAN, Base::CString(u"You"), false, 2);
    }
    void TearDown() override
    {
        m_pPlayer->Destroy();
        m_pOther->Destroy();
        m_pTeam->Destroy();
        ResetBalanceForNewGame();
        CGameObj::FlushGarbage();
    }

    // A design of the player from a design code, with the part space given.
    CDesign* MakeDesign(const char* pszSpec, int nPartSpace, Base::CString* pstrError, int idPlayer = 1)
    {
        CDesign* pDesign = new CDesign();
        pDesign->m_nPartSpace = nPartSpace;
        if (pDesign->InitFromSpec(pszSpec, pstrError, idPlayer))
            return pDesign;
        pDesign->SignalDelete();
        return nullptr;
    }

    CTeam* m_pTeam = nullptr;
    CPlayer* m_pPlayer = nullptr;
    CPlayer* m_pOther = nullptr;
    CAssertRecorder m_asserts;
};

TEST_F(CDesignFixture, DefaultDesignsTakeTheFirstIdsAndPlayerDesignsFollow)
{
    EXPECT_EQ(g_aDefaultDesigns.Count(), c_cDefaultDesigns);
    EXPECT_EQ(CDesign::LookUpDesign(1), g_pdesignGatCar);
    EXPECT_EQ(CDesign::LookUpDesign(32), g_pdesignFireDome);
    EXPECT_EQ(CDesign::LookUpDesign(33), nullptr);
    EXPECT_EQ(g_pdesignSemi, g_pdesignBountyHunter);
    EXPECT_EQ(GetUnitDesign(U_PEACEKEEPER), g_pdesignShotgun);
    EXPECT_EQ(g_pdesignLaserTower, nullptr);
    EXPECT_EQ(g_pdesignGatCar->GetName(), Base::CString(u"Gatling Car"));
    EXPECT_EQ(g_pdesignThrall->m_race, RT_MUTANT);
    EXPECT_EQ(g_pdesignDumpTruck->m_nPrimaryCost, 20);

    CDesign* pDesign = CreateDesign("Pq", nullptr, 1);
    ASSERT_NE(pDesign, nullptr);
    EXPECT_EQ(pDesign->GetId(), 33);
    EXPECT_EQ(CDesign::LookUpDesign(33), pDesign);
    EXPECT_EQ(pDesign->m_nClass, 4);
}

// The balance names each unit type's default design; released, the designs leave that table too,
// so that nothing reads a freed design through it before the next balance load.
TEST_F(CDesignFixture, ReleasedDefaultDesignsLeaveTheBalancesDesignOfEachUnitType)
{
    EXPECT_EQ(g_balance.m_aDesigns[g_pdesignGatCar->GetUnitType()], g_pdesignGatCar);
    ReleaseDefaultDesigns();
    CGameObj::FlushGarbage();
    for (int u = 0; u < U_TOTAL; ++u)
        EXPECT_EQ(g_balance.m_aDesigns[u], nullptr) << u;
}

TEST_F(CDesignFixture, DefaultOrderLists)
{
    EXPECT_EQ(OrdersOf(*g_pdesignDumpTruck), (std::vector<int>{0, 1, 49, 48, 50, 13, 14, 36, 23, 12}));
    EXPECT_EQ(OrdersOf(*g_pdesignGatCar), (std::vector<int>{0, 1, 9, 49, 48, 50, 13, 14, 36}));
    // Artillery attacks the ground; towers take only the attack orders.
    EXPECT_EQ(OrdersOf(*g_pdesignSemi), (std::vector<int>{0, 1, 9, 33, 49, 48, 50, 13, 14, 36}));
    EXPECT_EQ(OrdersOf(*g_pdesignSuperGunTower), (std::vector<int>{9, 33}));
    EXPECT_EQ(OrdersOf(*g_pdesignGateTwins).front(), 22);
    EXPECT_EQ(OrdersOf(*g_pdesignGateTwin).front(), 22);
    EXPECT_TRUE(g_pdesignChieftain->m_bHasSpecialPart);
    EXPECT_FALSE(g_pdesignGatCar->m_bHasSpecialPart);
}

TEST_F(CDesignFixture, SpecStringsAndTheirErrors)
{
    struct
    {
        const char* pszSpec;
        int nPartSpace;
        const char16_t* pszError; // null: accepted
        U_TYPE type;
        W_TYPE weapon; // W_UNKNOWN: none
        const char* pszMade;
    } const aCases[] = {
        {"SDLQ", 8, nullptr, U_SCOOTER, W_DRILL, "SDLQ"},
        {"sdlq", 8, nullptr, U_SCOOTER, W_DRILL, "SDLq"},
        {"Pq", 0, nullptr, U_PROWLER, W_UNKNOWN, "Pq"},
        {"WAq", 0, nullptr, U_WARSHIP, W_UNKNOWN, "Wq"},
        {"BMSBIx", 8, nullptr, U_PROWLER_PEON, W_MISSILE, "BMSBIx"},
        // Too little part space: the weapon and the space-bound parts are left out without error.
        {"SDLNCGVQ", 0, nullptr, U_SCOOTER, W_UNKNOWN, "SQ"},
        {"SDXQ", 8, u"Unknown Weapon Size: X", U_UNKNOWN, W_UNKNOWN, nullptr},
        {"SZQ", 8, u"Unknown Key: Z", U_UNKNOWN, W_UNKNOWN, nullptr},
        {"X", 8, u"No hotkey specified", U_UNKNOWN, W_UNKNOWN, nullptr},
        {"", 8, u"No Specification", U_UNKNOWN, W_UNKNOWN, nullptr},
        {"XQ", 8, u"Unknown Hull: X", U_UNKNOWN, W_UNKNOWN, nullptr},
    };
    int idPlayer = 1;
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszSpec);
        // Each case from a fresh player, so that no case is refused as similar to another.
        CPlayer* pPlayer = m_pTeam->CreatePlayer(RT_HUMAN, Base::CString(u"P"), false, 10 + idPlayer);
        Base::CString strError;
        CDesign* pDesign = MakeDesign(c.pszSpec, c.nPartSpace, &strError, 10 + idPlayer++);
        if (c.pszError)
        {
            EXPECT_EQ(pDesign, nullptr);
            EXPECT_EQ(strError, Base::CString(c.pszError));
        }
        else
        {
            ASSERT_NE(pDesign, nullptr);
            EXPECT_TRUE(strError.IsEmpty());
            EXPECT_EQ(pDesign->GetUnitType(), c.type);
            EXPECT_EQ(pDesign->HasWeapon(), c.weapon != W_UNKNOWN);
            if (c.weapon != W_UNKNOWN)
            {
                EXPECT_EQ(pDesign->GetWeapon().GetType(), c.weapon);
            }
            EXPECT_STREQ(pDesign->MakeSpecification().c_str(), c.pszMade);
        }
        pPlayer->Destroy();
    }
}

TEST_F(CDesignFixture, APlayerMakesOneDesignOfAKindAndOnlyTheMakerDeletesIt)
{
    Base::CString strError;
    CDesign* pDesign = CreateDesign("Pq", &strError, 1);
    ASSERT_NE(pDesign, nullptr);
    EXPECT_EQ(CreateDesign("PAw", &strError, 1), nullptr);
    EXPECT_EQ(strError, Base::CString(u"player already has a similar design"));
    // Another player may make the same design; a player id the game does not know yet gets it
    // registered under the next id, owned by nobody in the game.
    EXPECT_NE(CreateDesign("Pw", nullptr, 2), nullptr);
    CDesign* pUnowned = CreateDesign("Pw", &strError, 9);
    ASSERT_NE(pUnowned, nullptr);
    EXPECT_EQ(pUnowned->GetId(), 35);
    EXPECT_EQ(CDesign::LookUpDesign(35), pUnowned);
    EXPECT_EQ(CDesign::PeekNextDesignId(), 36);

    EXPECT_FALSE(g_pdesignGatCar->SignalDeleteFromPlayer(1));
    EXPECT_EQ(CDesign::LookUpDesign(1), g_pdesignGatCar);
    EXPECT_FALSE(pDesign->SignalDeleteFromPlayer(2));
    EXPECT_EQ(CDesign::LookUpDesign(33), pDesign);
    EXPECT_TRUE(pDesign->SignalDeleteFromPlayer(1));
    EXPECT_EQ(CDesign::LookUpDesign(33), nullptr);
    EXPECT_FALSE(g_aDesigns.Find(pDesign));
    // It stays in the set of designs given an id until it is freed (the next test).
    EXPECT_TRUE(g_aUserDesigns.Find(pDesign));
    EXPECT_FALSE(m_pPlayer->GetDesigns().Contains(pDesign));
}

// A deleted design, once freed, leaves the set of designs given an id: the set then grows
// (rehashing every member) without touching freed memory.
TEST_F(CDesignFixture, AFreedDesignLeavesTheIdSet)
{
    const int cBefore = g_aUserDesigns.Count();
    CDesign* pDesign = CreateDesign("Pw", nullptr, 1);
    ASSERT_NE(pDesign, nullptr);
    EXPECT_EQ(g_aUserDesigns.Count(), cBefore + 1);
    ASSERT_TRUE(pDesign->SignalDeleteFromPlayer(1));
    EXPECT_EQ(g_aUserDesigns.Count(), cBefore + 1);
    CGameObj::FlushGarbage();
    EXPECT_EQ(g_aUserDesigns.Count(), cBefore);

    for (int idPlayer = 100; idPlayer < 100 + 2 * c_cDefaultDesigns; ++idPlayer)
        ASSERT_NE(CreateDesign("Pw", nullptr, idPlayer), nullptr);
    EXPECT_EQ(g_aUserDesigns.Count(), cBefore + 2 * c_cDefaultDesigns);
}

TEST_F(CDesignFixture, APlayersNewDesignTakesItsHotKey)
{
    CDesign* pFirst = CreateDesign("Pq", nullptr, 1);
    CDesign* pSecond = CreateDesign("SDLq", nullptr, 1);
    ASSERT_TRUE(pFirst && pSecond);
    Bedrox::CKeyCombo key;
    ASSERT_TRUE(pFirst->GetHotkey(key));
    EXPECT_EQ(key.key, Bedrox::KEY(c_nNoDesignHotkey));
    ASSERT_TRUE(pSecond->GetHotkey(key));
    EXPECT_EQ(key.key, Bedrox::KEY('q'));
}

TEST_F(CDesignFixture, SignalDeleteIsTracedOnTheChecksummedChannel)
{
    CDesign* pDesign = CreateDesign("Pq", nullptr, 1);
    ASSERT_NE(pDesign, nullptr);
    const int nOldLevel = Base::g_trace[9];
    Base::g_trace[9] = 3;
    s_strTraced.clear();
    const Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(CaptureTrace);
    pDesign->SignalDelete();
    Base::SetTraceOutput(pfnOld);
    Base::g_trace[9] = nOldLevel;
    // A player-made design has no pre-initialisation, so no name.
    EXPECT_EQ(s_strTraced, u"CDesign::SignalDelete():  (33)\n");
}

TEST_F(CDesignFixture, CostsAtTheFactoriesAreRounded)
{
    g_balance.m_afHumanChamberCostFactor[0] = 1.5f;
    g_balance.m_afHumanChamberCostFactor[1] = 1.25f;
    g_balance.m_afMutantGarageCostFactor[0] = 1.0f;
    g_balance.m_afMutantGarageCostFactor[1] = 0.5f;
    STestDesign design;
    design->m_nPrimaryCost = 33;
    design->m_nGasCost = 5;
    design->m_nPeopleCost = 2;
    struct
    {
        int res;
        MO_TYPE factory;
        int nCost;
    } const aCases[] = {
        {0, MO_HUMAN_CHAMBER, 50},                            // 49.5 to the nearest multiple of 5
        {1, MO_HUMAN_CHAMBER, 3},                             // 2.5 to the nearest integer
        {2, MO_HUMAN_CHAMBER, 5},  {0, MO_MUTANT_GARAGE, 33}, // a factor of exactly 1 keeps the cost
        {2, MO_MUTANT_GARAGE, 3},  {1, MO_MUTANT_GARAGE, 2},  {0, MO_GARAGE, 33},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(design->GetCost(c.res, c.factory), c.nCost) << c.res << " at " << int(c.factory);
    EXPECT_EQ(design->GetCost(3, MO_GARAGE), -1);
    EXPECT_TRUE(m_asserts.Saw("0"));
    EXPECT_FALSE(design->IsFree(MO_GARAGE));
    EXPECT_TRUE(STestDesign()->IsFree(MO_HUMAN_CHAMBER));
}

TEST_F(CDesignFixture, MovementMustReachTopSpeedWithinHalfATile)
{
    STestDesign design;
    EXPECT_FLOAT_EQ(CDesign::GetMinAccelForTopSpeed(0.03f), 0.0009f / 0.999999f);
    EXPECT_TRUE(design->SetMovementAttributes({0.0009f, 0.03f}));
    EXPECT_FALSE(design->SetMovementAttributes({0.0008f, 0.04f}));
    EXPECT_EQ(design->GetMovementAttributes().fTopSpeed, 0.03f);
}

} // namespace GameTest
