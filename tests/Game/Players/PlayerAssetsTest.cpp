// What a player owns of the economy: its power structures, availability through the "Requires"
// chains of the balance, donations and starting resources.
#include "EconomyFixture.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Game.h"
#include "Game/Players/Team.h"
#include "GameBase/TimeLine.h"

using namespace Game;

namespace
{

// Picks two building types and strips their requirements, so a test can add to g_balance just the
// rule it checks. m_type is the building that gets made or is required; m_typeOther is the one
// whose availability is asked.
class PlayerAssetsTest : public EconomyTest::CEconomyFixture
{
protected:
    void SetUp() override
    {
        CEconomyFixture::SetUp();
        m_type = OneTileConsumerType();
        // The loop runs only while this is MO_UNKNOWN: it stops at the first match above m_type,
        // and the value stays MO_UNKNOWN if no later structure qualifies.
        m_typeOther = MO_UNKNOWN;
        // A type both races' lists treat alike, so that only requirements and ages decide.
        for (int t = m_type + 1; t <= MO_BUILDING_END && m_typeOther == MO_UNKNOWN; ++t)
            if (const SStructureBalance* p = g_balance.FindStructure(MO_TYPE(t));
                p && p->m_abBuildSite[RT_HUMAN] == p->m_abBuildSite[RT_MUTANT])
                m_typeOther = MO_TYPE(t);
        // Wiping the whole SRequirements drops required buildings and the age together, so neither
        // can cause a refusal unless the test sets it again.
        for (MO_TYPE t : {m_type, m_typeOther})
        {
            SStructureBalance& s = g_balance.GetStructure(t);
            s.m_requirements = SRequirements();
        }
    }

    MO_TYPE m_type = MO_UNKNOWN;
    MO_TYPE m_typeOther = MO_UNKNOWN;
};

TEST_F(PlayerAssetsTest, ThePowerStructureFollowsTheRace)
{
    LayRow(2, 28, 16);
    CBuilding* pHuman = m_pPlayer1->CreatePowerStructure(Ti(6, 16));
    CBuilding* pMutant = m_pPlayer2->CreatePowerStructure(Ti(20, 16));
    ASSERT_NE(pHuman, nullptr);
    ASSERT_NE(pMutant, nullptr);
    EXPECT_EQ(pHuman->GetType(), MO_WINDMILL);
    EXPECT_EQ(pMutant->GetType(), MO_POWER_PLANT);
    pHuman->Destroy();
    pMutant->Destroy();
}

TEST_F(PlayerAssetsTest, ATeammatesPoweredBuildingOnThePipeNetworkMeetsARequirement)
{
    // The rule goes into the balance both teams share, so players 1 and 2 are judged by the same
    // requirement and differ in whose m_type building counts for them.
    g_balance.GetStructure(m_typeOther).m_requirements.m_aBuildings.Add(m_type);
    LayRow(2, 28, 16);
    // The plant is there to feed the mate's building made later on the same row, as the
    // requirement wants a powered one. It is not an m_type building itself, so the first question
    // is still refused.
    CBuilding* pPlant = m_pPlayer1->CreatePowerStructure(Ti(5, 16));
    Base::CString strWhy;
    EXPECT_FALSE(m_pPlayer1->GetAvailability(m_typeOther, GT_UNKNOWN, &strWhy, false));
    EXPECT_EQ(strWhy, Base::CString(200, u"Cannot build %s without %s",
                                    IGameMapObjBase::GetMapObjName(m_typeOther, false).c_str(),
                                    IGameMapObjBase::GetMapObjName(m_type, false).c_str()));
    CBuilding* pMates = Make(m_type, 20, 16, m_pMate);
    ASSERT_TRUE(pMates->IsPowered());
    EXPECT_TRUE(m_pPlayer1->GetAvailability(m_typeOther, GT_UNKNOWN, &strWhy, false));
    // A player of another team on the same pipes does not count.
    EXPECT_FALSE(m_pPlayer2->GetAvailability(m_typeOther, GT_UNKNOWN, nullptr, false));
    pMates->Destroy();
    pPlant->Destroy();
}

// The per-type sets count a player's buildings of a type, and those with power, and list them as
// map objects; the team keeps the building from its arrival, its cost score added to the team's
// score, until it goes.
TEST_F(PlayerAssetsTest, BuildingsAreCountedByTypeAndPowerAndJoinTheirTeam)
{
    LayRow(2, 28, 16);
    CBuilding* pPlant = m_pPlayer1->CreatePowerStructure(Ti(5, 16));
    CBuilding* pOne = Make(m_type, 12, 16, m_pPlayer1);
    CBuilding* pTwo = Make(m_type, 20, 16, m_pPlayer1);
    ASSERT_TRUE(pPlant && pOne && pTwo);
    EXPECT_EQ(m_pPlayer1->CountBuildingsOfType(m_type), 2);
    // The powered count is checked against the buildings' own flags, not a fixed number, so the
    // test holds whatever the plant can feed: with one of the two powered, both sides are 1.
    EXPECT_EQ(m_pPlayer1->CountPoweredBuildingsOfType(m_type), int(pOne->IsPowered()) + int(pTwo->IsPowered()));
    EXPECT_EQ(m_pPlayer1->CountBuildingsOfType(m_typeOther), 0);
    EXPECT_EQ(m_pPlayer1->CountBuildingsOfType(MO_UNKNOWN), 0);
    EXPECT_EQ(m_pPlayer2->CountBuildingsOfType(m_type), 0);
    const IGamePlayer* pFace = m_pPlayer1;
    EXPECT_EQ(pFace->GetBuildingFaces().Count(), 3);
    ASSERT_EQ(pFace->GetBuildingFacesOfType(m_type).Count(), 2);
    // The list keeps the order of creation, so both indexes are fixed; once pOne is gone, pTwo
    // moves down to index 0.
    EXPECT_EQ(pFace->GetBuildingFacesOfType(m_type)[0], static_cast<IGameMapObj*>(pOne));
    EXPECT_EQ(pFace->GetBuildingFacesOfType(m_type)[1], static_cast<IGameMapObj*>(pTwo));
    EXPECT_EQ(pFace->GetBuildingFacesOfType(pPlant->GetType()).Count(), 1);
    EXPECT_TRUE(pFace->GetBuildingFacesOfType(MO_UNKNOWN).IsEmpty());
    const CTeam* pTeam = m_pPlayer1->GetCTeam();
    EXPECT_TRUE(pTeam->GetBuildings().Find(pOne->GetId()));
    EXPECT_TRUE(pTeam->GetBuildings().Find(pTwo->GetId()));
    EXPECT_GT(pOne->GetCostScore(), 0.0f);

    CGame::OnBeginGameLoop();
    pOne->Destroy();
    CGame::OnEndGameLoop();
    EXPECT_EQ(m_pPlayer1->CountBuildingsOfType(m_type), 1);
    EXPECT_EQ(m_pPlayer1->CountPoweredBuildingsOfType(m_type), int(pTwo->IsPowered()));
    EXPECT_EQ(pFace->GetBuildingFaces().Count(), 2);
    ASSERT_EQ(pFace->GetBuildingFacesOfType(m_type).Count(), 1);
    EXPECT_EQ(pFace->GetBuildingFacesOfType(m_type)[0], static_cast<IGameMapObj*>(pTwo));
    EXPECT_FALSE(pTeam->GetBuildings().Find(pOne->GetId()));
    // Losing a building stamps the team's unit change tick too, with the clock's current value.
    EXPECT_EQ(pTeam->GetLastUnitChangeTick(), ITimeLine::s_ticksNow);
    pTwo->Destroy();
    pPlant->Destroy();
}

TEST_F(PlayerAssetsTest, ARequirementLoopIsNotAvailableAndTheGameGoesOn)
{
    // Each type now needs the other and neither stands, so following the chain would never end by
    // itself. The call has to come back with a refusal and some text; which text is left open.
    g_balance.GetStructure(m_typeOther).m_requirements.m_aBuildings.Add(m_type);
    g_balance.GetStructure(m_type).m_requirements.m_aBuildings.Add(m_typeOther);
    Base::CString strWhy;
    EXPECT_FALSE(m_pPlayer1->GetAvailability(m_typeOther, GT_UNKNOWN, &strWhy, false));
    EXPECT_FALSE(strWhy.IsEmpty());
}

TEST_F(PlayerAssetsTest, AgesAndTypesRefuseWithTheirTexts)
{
    // The game's age is global, so it is kept here and put back in the last line for the tests
    // that run later.
    const int nAgeBefore = CGame::GetGameAge();
    CGame::SetGameAge(0);
    // Ages count from 0: a required 1 against game age 0 is refused, and the text calls it the
    // second age. Lowered to 0 it equals the game's age, and equal is enough.
    g_balance.GetStructure(m_typeOther).m_requirements.m_nGameAge = 1;
    Base::CString strWhy;
    EXPECT_FALSE(m_pPlayer1->GetAvailability(m_typeOther, GT_UNKNOWN, &strWhy, false));
    EXPECT_EQ(strWhy, Base::CString(u"Not available until Second age"));
    g_balance.GetStructure(m_typeOther).m_requirements.m_nGameAge = 0;
    EXPECT_TRUE(m_pPlayer1->GetAvailability(m_typeOther, GT_UNKNOWN, nullptr, false));
    // A type outside the structures is blocked.
    EXPECT_FALSE(m_pPlayer1->GetAvailability(MO_UNIT, GT_UNKNOWN, &strWhy, false));
    EXPECT_EQ(strWhy, Base::CString(200, u"Cannot build %s", IGameMapObjBase::GetMapObjName(MO_UNIT, false).c_str()));
    CGame::SetGameAge(nAgeBefore);
}

// A building follows the races' build-site blocks: a race whose block does not name it, while
// the other race's does, may not build it; one named by no block (made by the game itself) is
// open to both, as are the structures below the buildings.
TEST_F(PlayerAssetsTest, ABuildingIsAvailableToTheRacesWhoseBuildSiteBlockNamesIt)
{
    // s refers to the live balance entry, so each write below changes the next answer at once. The
    // two old flags are kept to be written back after the cases.
    SStructureBalance& s = g_balance.GetStructure(m_typeOther);
    const bool abBefore[2] = {s.m_abBuildSite[RT_HUMAN], s.m_abBuildSite[RT_MUTANT]};
    const struct
    {
        bool bHuman, bMutant;
    } aCases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& c : aCases)
    {
        s.m_abBuildSite[RT_HUMAN] = c.bHuman;
        s.m_abBuildSite[RT_MUTANT] = c.bMutant;
        // With {true, false} the type is named, so the human player 1 gets true and the mutant
        // player 2 false. With {false, false} bNamed is false, and !bNamed makes both true.
        const bool bNamed = c.bHuman || c.bMutant;
        Base::CString strWhy;
        EXPECT_EQ(m_pPlayer1->GetAvailability(m_typeOther, GT_UNKNOWN, &strWhy, false), c.bHuman || !bNamed)
            << c.bHuman << c.bMutant;
        EXPECT_EQ(m_pPlayer2->GetAvailability(m_typeOther, GT_UNKNOWN, nullptr, false), c.bMutant || !bNamed)
            << c.bHuman << c.bMutant;
        if (bNamed && !c.bHuman)
        {
            EXPECT_EQ(strWhy,
                      Base::CString(200, u"Cannot build %s", IGameMapObjBase::GetMapObjName(m_typeOther, false).c_str()));
        }
    }
    // A pipe is every race's, whatever a block says of it.
    SStructureBalance& pipe = g_balance.GetStructure(MO_PIPE);
    pipe.m_abBuildSite[RT_HUMAN] = true;
    EXPECT_TRUE(m_pPlayer2->GetAvailability(MO_PIPE, GT_UNKNOWN, nullptr, false));
    pipe.m_abBuildSite[RT_HUMAN] = false;
    s.m_abBuildSite[RT_HUMAN] = abBefore[0];
    s.m_abBuildSite[RT_MUTANT] = abBefore[1];
}

TEST_F(PlayerAssetsTest, ADonationToAnAllyMovesGrunkWithItsChatLine)
{
    LayRow(2, 28, 16);
    CBuilding* pMine = Make(m_type, 6, 16, m_pPlayer1);
    CBuilding* pMates = Make(m_type, 20, 16, m_pMate);
    // Both networks get room for 1000 before any grunk arrives, far more than the 100 put in and
    // the 30 passed over, so capacity does not cut the amounts.
    pMine->GetAssetNetwork()->AddCapacity(1000);
    pMates->GetAssetNetwork()->AddCapacity(1000);
    pMine->GetAssetNetwork()->AddResources(SResources(100, 0, 0));
    g_pInteractiveTeam = m_pTeam1;
    m_pPlayer1->DonateResource(m_pMate, RES_GRUNK, 30);
    // What leaves one network arrives whole in the other: 100 - 30 = 70 here and 0 + 30 = 30
    // there.
    EXPECT_EQ(pMine->GetAssetNetwork()->GetResourceAmount(RES_GRUNK), 70);
    EXPECT_EQ(pMates->GetAssetNetwork()->GetResourceAmount(RES_GRUNK), 30);
    ASSERT_EQ(m_gfxRecorded.aChat.size(), 1u);
    const Base::CString strChat(300, u"%s donated %d %s to %s.", m_pPlayer1->GetName().c_str(), 30,
                                GetResourceName(RES_GRUNK, true).c_str(), m_pMate->GetName().c_str());
    EXPECT_EQ(m_gfxRecorded.aChat[0], std::string(strChat.ToUTF8().c_str()));
    // Nothing to give: the donor's team hears that it could not.
    m_pPlayer1->DonateResource(m_pMate, RES_GAS, 10);
    EXPECT_EQ(m_gfxRecorded.aMessages.size(), 1u);
    pMine->Destroy();
    pMates->Destroy();
}

TEST_F(PlayerAssetsTest, StartingResourcesGoToTheFirstNetwork)
{
    LayRow(2, 28, 16);
    CBuilding* pMine = Make(m_type, 6, 16, m_pPlayer1);
    pMine->GetAssetNetwork()->AddCapacity(100000);
    // pMine is the one building made for player 1, so its network has to get everything. The
    // amounts are computed after the giving, so CalcStartingResources must return the same values
    // when asked again.
    m_pPlayer1->GiveStartingResources();
    const SResources res = m_pPlayer1->CalcStartingResources();
    EXPECT_EQ(pMine->GetAssetNetwork()->GetResourceAmount(RES_GRUNK), res.nGrunk);
    EXPECT_EQ(pMine->GetAssetNetwork()->GetResourceAmount(RES_GAS), res.nGas);
    pMine->Destroy();
}

} // namespace
