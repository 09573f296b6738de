// The unit kind catalogue: every unit type is named, each default design carries its kind's
// creator, and a design without one makes a plain unit of its type.
#include "Game/Units/UnitCatalogue.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "MoveTestSupport.h"

using namespace Game;
using namespace MoveTest;

namespace
{

// Checks the table that ties each unit type to a name, a default design and, for some types, a
// creator function. One test walks the whole enum through GetUnitName and GetUnitKindDesign; the
// other swaps in a counting creator and watches which function builds the unit. A creator arrives
// in two steps: RegisterUnitKindCreator records it for a type, then InstallUnitKindCreators puts
// it into that type's default design, where CreateUnit picks it up. Registrations and default
// designs are global, so the fixture's teardown has to undo them.
class UnitCatalogueTest : public CMoveFixture
{
protected:
    void SetUp() override
    {
        CMoveFixture::SetUp();
        g_balance.Load();
    }
    void TearDown() override
    {
        DestroyAllMapObjs();
        // Clearing the registrations and installing again takes CountingCreator back out of the
        // default designs, which outlive the test.
        for (int type = 0; type < U_TOTAL; ++type)
            RegisterUnitKindCreator(U_TYPE(type), nullptr);
        InstallUnitKindCreators();
        CMoveFixture::TearDown();
        ResetBalanceForNewGame();
        CGameObj::FlushGarbage();
    }

    // Static because a creator is a plain function pointer and can carry no state. It survives
    // from test to test, so a test sets it to 0 before counting.
    inline static int s_cMade = 0;
    static IGameMapObj* CountingCreator(CDesign* pDesign, void* pParams)
    {
        ++s_cMade;
        return CUnit::CreateDefault(pDesign, pParams);
    }
};

TEST_F(UnitCatalogueTest, EveryUnitTypeHasItsNameAndTheTypesWithoutADesignHaveNone)
{
    // Indexed by the U_TYPE value, so the names must stand in enum order; a type inserted in the
    // enum shifts every name after it.
    const char16_t* const apszNames[U_TOTAL] = {
        u"Flame Bike", u"Gatling Bike", u"Flame Car",    u"Gatling Car",   u"Tank Car",  u"Super Tank",
        u"Flame Tank", u"Dump Truck",   u"Semi",         u"Fire Truck",    u"Subjugator", u"Mechanic",
        u"Peacekeeper", u"Stinger",     u"Gunship",      u"Zeppelin",      u"Roach",     u"Thrall",
        u"Mind Blaster", u"Protec",     u"Brawler",      u"Super Brawler", u"Shaman",    u"Karkino",
        u"Extender",   u"Amplicon",     u"Chieftain",    u"Gate Twins",    u"Gate Twin", u"Lightning",
        u"Scooter",    u"Prowler",      u"Prowler Peon", u"Warship",       u"Glider",    u"Ballon",
    };
    for (int type = 0; type < U_TOTAL; ++type)
    {
        EXPECT_EQ(GetUnitName(U_TYPE(type), false), Base::CString(apszNames[type])) << type;
        // The range test leans on enum order: Gate Twin is the last type before Lightning, and
        // everything from Lightning on has no default design.
        const bool bWithout = type == U_SUBJUGATOR || type == U_SHAMAN || type >= U_LIGHTNING;
        CDesign* pDesign = GetUnitKindDesign(U_TYPE(type));
        EXPECT_EQ(pDesign == nullptr, bWithout) << type;
        if (pDesign)
        {
            EXPECT_EQ(pDesign->GetUnitType(), U_TYPE(type)) << type;
        }
    }
    // The loop compares types only; these two pin the very design object.
    EXPECT_EQ(GetUnitKindDesign(U_ROACH), g_pdesignRoach);
    EXPECT_EQ(GetUnitKindDesign(U_GATE_TWIN), g_pdesignGateTwin);
}

TEST_F(UnitCatalogueTest, AKindsCreatorIsWiredIntoItsDefaultDesignAndOthersMakePlainUnits)
{
    RegisterUnitKindCreator(U_ROACH, &CountingCreator);
    InstallUnitKindCreators();
    EXPECT_EQ(g_pdesignRoach->GetCreateFunc(), &CountingCreator);
    EXPECT_EQ(g_pdesignGatCar->GetCreateFunc(), nullptr);
    s_cMade = 0;
    CUnit* pRoach = m_pPlayer1->CreateUnit(g_pdesignRoach, nullptr, Ti(10, 10));
    ASSERT_NE(pRoach, nullptr);
    EXPECT_EQ(s_cMade, 1);

    // A design of a type without a class (a scooter) is made by the default creator.
    CDesign scooter;
    scooter.m_utype = U_SCOOTER;
    scooter.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
    CUnit* pScooter = m_pPlayer1->CreateUnit(&scooter, nullptr, Ti(12, 10));
    ASSERT_NE(pScooter, nullptr);
    EXPECT_EQ(pScooter->GetUnitType(), int(U_SCOOTER));
    EXPECT_EQ(pScooter->GetName(false), Base::CString(u"Scooter"));
    // Still 1, so the scooter did not pass through the creator registered for the Roach.
    EXPECT_EQ(s_cMade, 1);
    // The design is a local variable, so its unit is destroyed and flushed before the design goes
    // out of scope.
    pScooter->Destroy();
    CGameObj::FlushGarbage();
    // The streamed text is evaluated only when the check fails, so index 0 is not read from an
    // empty list.
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

} // namespace
