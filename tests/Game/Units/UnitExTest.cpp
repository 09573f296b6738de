// The peon-carrying unit in a real game: work orders need a peon (and recruiting a race that
// recruits), the description names the cargo, a builder takes three times the damage and is
// stunned until healed unless netted, and a dying peon leaves at most 1000 of its grunk.
#include "Economy/PeonTestSupport.h"
#include "GameTestSupport.h"
#include "PileTestSupport.h"

#include "Game/Economy/Pipe.h"
#include "Game/Movement/Orders.h"
#include "Game/Structures/ConstructionYard.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"

using namespace Game;

namespace PeonTest
{
namespace
{

class UnitExTest : public CPeonGameFixture
{
protected:
    // A yard by the Thrall with its cost paid, which the Thrall is ordered to build.
    void StartBuilding(CUnitEx* pThrall, int dx, int dy)
    {
        InLoop([&] {
            const STileIndex ti = At(dx, dy);
            CPipe* pPipe = CPipe::CreateAt(ti.GetGameTile(), pThrall);
            CConstructionYard* pYard = m_pMe->CreateConstructionYard(ti, MO_TRACTION_PLANT, pPipe, nullptr);
            ASSERT_TRUE(pYard);
            pYard->GetResourceStore().AddResources(SResources(pYard->GetResourcesStillNeeded(RES_GRUNK), 0, 0));
            pYard->RestoreResources(SResources());
            pThrall->OrderBuildYard(pYard, true);
        });
        ASSERT_NE(-1, RunUntil(300, [&] { return pThrall->GetPeonImpl()->IsBuilding(); }));
    }

    static float Hit(CUnitEx* pUnit, float fDamage)
    {
        const float fBefore = pUnit->GetHitPoints();
        SDamageRecord rec;
        rec.pTarget = pUnit;
        rec.fDamage = fDamage;
        pUnit->TakeDamage(rec);
        return fBefore - pUnit->GetHitPoints();
    }
};

TEST_F(UnitExTest, ACustomUnitWithoutAPeonIgnoresWorkOrders)
{
    GameTest::STestDesign design;
    design->m_utype = U_THRALL;
    design->m_fHitPoints = 100.0f;
    design->m_bDetector = true;
    design->m_bHasSpecialPart = true;
    CUnitEx* pUnit = nullptr;
    InLoop([&] {
        CUnit* p = m_pMe->CreateUnit(design.p, nullptr, At(0, 0));
        pUnit = p ? p->CastToCustomUnit() : nullptr;
        ASSERT_TRUE(pUnit);
        pUnit->OrderHarvest(At(2, 0), true);
        pUnit->OrderRecruit(At(2, 0), true);
        pUnit->OrderPlaceSitePlan(MO_TRACTION_PLANT, At(3, 0), STileIndex(), 0, true);
    });
    EXPECT_FALSE(pUnit->GetPeon());
    EXPECT_FALSE(pUnit->IsPeon());
    EXPECT_TRUE(pUnit->GetOrders().IsEmpty());
    EXPECT_EQ(-1, int(pUnit->GetCurrentOrderType()));
    InLoop([&] { pUnit->Destroy(); });
}

TEST_F(UnitExTest, RecruitingIsOrderedOnlyForARaceThatRecruits)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CUnitEx* pTruck = nullptr;
    InLoop([&] {
        CUnit* p = m_pTwo->CreateUnit(g_pdesignDumpTruck, nullptr, At(0, 2));
        pTruck = p ? p->CastToCustomUnit() : nullptr;
        ASSERT_TRUE(pTruck && pTruck->GetPeonImpl());
        pTruck->OrderRecruit(At(3, 3), true);
        pThrall->OrderRecruit(At(3, 3), true);
    });
    EXPECT_EQ(-1, int(pTruck->GetCurrentOrderType()));
    EXPECT_EQ(OT_RECRUIT, int(pThrall->GetCurrentOrderType()));
}

TEST_F(UnitExTest, TheDescriptionNamesTheCargoWithoutTheGasNotCarried)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    InLoop([&] {
        CResourceStore* pCargo = pThrall->GetPeonImpl()->GetResourceStore();
        pCargo->AddGrunk(3);
        pCargo->AddPeople(1);
    });
    const std::string str = pThrall->GetDescription().ToUTF8().c_str();
    const std::string strTail = " Carrying:  3 grunk; 1 people;)";
    ASSERT_GE(str.size(), strTail.size());
    EXPECT_EQ(strTail, str.substr(str.size() - strTail.size())) << str;
    EXPECT_EQ(std::string::npos, str.find("gas"));
}

TEST_F(UnitExTest, AWaitingPeonSaysWhatItWaitsFor)
{
    auto label = [](const CUnitEx* pUnit) {
        CUnit::SMouseOverLine line;
        pUnit->GetMouseOverText(line);
        return std::make_pair(std::string(line.strLabel.ToUTF8().c_str()), std::string(line.strHelp.ToUTF8().c_str()));
    };
    CUnitEx* pFirst = MakeThrall(0, 0);
    CUnitEx* pSecond = MakeThrall(0, 1);
    EXPECT_EQ("", label(pSecond).first);
    // A one-station dock that is no building: the second peon waits for it by name.
    CTestUnloadDock* pDock = MakeDock(-2, 0, 1);
    InLoop([&] {
        for (CUnitEx* p : {pFirst, pSecond})
            p->GetPeonImpl()->GetResourceStore()->AddGrunk(10);
        pFirst->OrderUnload(pDock->GetId(), RES_GRUNK, true);
    });
    ASSERT_NE(-1, RunUntil(300, [&] { return pFirst->GetPeonImpl()->GetTransferDock() != nullptr; }));
    InLoop([&] { pSecond->OrderUnload(pDock->GetId(), RES_GRUNK, true); });
    ASSERT_NE(-1, RunUntil(300, [&] { return label(pSecond).first != ""; }));
    EXPECT_EQ("Waiting for Test dock", label(pSecond).first);
}

TEST_F(UnitExTest, ABuilderTakesThreeTimesTheHitAndIsStunnedUntilHealedUnlessNetted)
{
    CUnitEx* pBuilder = MakeThrall(0, 0);
    CUnitEx* pIdle = MakeThrall(0, 3);
    StartBuilding(pBuilder, 1, 0);
    float fBuilder = 0.0f, fIdle = 0.0f;
    InLoop([&] {
        fBuilder = Hit(pBuilder, 4.0f);
        fIdle = Hit(pIdle, 4.0f);
    });
    ASSERT_GT(fIdle, 0.0f);
    EXPECT_FLOAT_EQ(3.0f * fIdle, fBuilder);
    EXPECT_TRUE(pBuilder->IsFrozen());
    EXPECT_FALSE(pIdle->IsFrozen());
    InLoop([&] { pBuilder->Heal(1.0f, nullptr); });
    EXPECT_FALSE(pBuilder->IsFrozen());

    // A netted builder is held by its net, not by the stun.
    InLoop([&] { pBuilder->Freeze(500, 1, false); });
    InLoop([&] { pBuilder->Heal(1.0f, nullptr); });
    EXPECT_TRUE(pBuilder->IsFrozen());
}

TEST_F(UnitExTest, ADyingPeonLeavesAtMost1000OfItsGrunkAndNoneOfItsPeople)
{
    const int nOldCargo = g_balance.nThrallCargoSize;
    g_balance.nThrallCargoSize = 3000;
    CUnitEx* pThrall = MakeThrall(0, 0);
    g_balance.nThrallCargoSize = nOldCargo;
    const STileIndex ti = pThrall->GetTileIndex();
    const int nCost = std::min(1000, pThrall->GetDesign()->GetCost(RES_GRUNK, MO_UNKNOWN));
    InLoop([&] {
        ASSERT_EQ(1500, pThrall->GetPeonImpl()->GetResourceStore()->AddGrunk(1500));
        pThrall->GetPeonImpl()->GetResourceStore()->AddPeople(5);
        pThrall->Destroy();
    });
    EXPECT_EQ(nCost + 1000, GameTest::PilesWithin(ti, 8));
}

} // namespace
} // namespace PeonTest
