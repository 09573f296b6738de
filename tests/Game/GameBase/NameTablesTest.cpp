/*
 * Checks the tables that turn names into ids and ids into names for map objects, techs, units,
 * resources and orders, plus some rules tied to those ids. Lookup names are matched as stored, in
 * lower case, so text has to be folded first; the last tests compare that fold with a plain loop.
 * Shown names are a separate set and can be shared by several types. The research order test edits
 * the global g_balance, where an order's validity comes from, and puts it back afterwards.
 */
#include "Game/Game.h"
#include "Game/World/GameMapObjBase.h"
#include "GameBase/Balance.h"
#include "GameBase/LowerCase.h"
#include "GameBase/OrderType.h"
#include "GameBase/TechDesign.h"
#include "GameBase/UnitType.h"

#include "Bedrox/Keyboard.h"
#include "outside/Base/Random.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace Game;

namespace
{

// Copies into a standard string, so that gtest compares it with the literals by content and can
// print both sides.
std::u16string Text(const Base::CString& str)
{
    return std::u16string(str.c_str(), size_t(str.Length()));
}

TEST(NameTables, MapObjectTypesByName)
{
    // 0 is the answer for a name that is not found. The match is exact: Gate misses where gate
    // gives 14, and yard is not accepted as a part of construction yard.
    struct
    {
        const char* pszName;
        int type;
    } const cases[] = {
        {"construction yard", 25}, {"yard", 0},  {"tunnel exit", 95},  {"tunnel entrance", 94},
        {"sticky bomb", 116},      {"Gate", 0},  {"gate", 14},         {"grunk", 4},
        {"grunk_resource", 0},     {"wall", 16}, {"machine wall", 17}, {"refinery", 30},
        {"end of types", 0},       {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IGameMapObjBase::FindTypeByName(Base::CAnsiString(c.pszName)), c.type) << c.pszName;
}

// Shown names are not unique: the machine wall is just Wall and the tunnel exit reads Tunnel
// Entrance. They cannot be turned back into the type they came from.
TEST(NameTables, MapObjectTypeNames)
{
    EXPECT_EQ(Text(IGameMapObjBase::GetMapObjName(MO_GRUNK_RESOURCE, false)), u"Grunk");
    EXPECT_EQ(Text(IGameMapObjBase::GetMapObjName(MO_MACHINE_WALL, false)), u"Wall");
    EXPECT_EQ(Text(IGameMapObjBase::GetMapObjName(MO_TUNNEL_EXIT, true)), u"Tunnel Entrance");
    EXPECT_EQ(Text(IGameMapObjBase::GetMapObjName(MO_STRUCTURE_EXT, false)), u"Structure Ext.");
}

// The lookups do not fold case themselves: taunt is found, Taunt is not. One unit's key is spelled
// ballon, and the lookup answers to that spelling.
TEST(NameTables, TechsAndUnitsByLowerCaseName)
{
    EXPECT_EQ(CGameTechDesign::FindGameTechByName(Base::CString(u"taunt")), GT_BRAWLER_TAUNT);
    EXPECT_EQ(CGameTechDesign::FindGameTechByName(Base::CString(u"Taunt")), GT_UNKNOWN);
    EXPECT_EQ(CGameTechDesign::FindGameTechByName(Base::CString(u"protec concussive resistance")),
              GT_PROTEC_RESIST_BLUNT);
    EXPECT_EQ(CGameTechDesign::FindGameTechByName(Base::CString(u"unknown research")), GT_UNKNOWN);
    EXPECT_EQ(FindUnitTypeByName(Base::CString(u"tank car")), U_TANK_CAR);
    EXPECT_EQ(FindUnitTypeByName(Base::CString(u"Tank Car")), U_UNKNOWN);
    EXPECT_EQ(FindUnitTypeByName(Base::CString(u"ballon")), U_BALLON);
    EXPECT_EQ(Text(GetUnitName(U_UNKNOWN, false)), u"Unknown");
    // A plain C string, so the characters are compared and not the pointers.
    EXPECT_STREQ(GetWeaponName(W_DRILL), "Drill");
}

// The names a thread keeps for traced text are the names, the same string at every ask.
TEST(NameTables, ThreadKeptNamesAreTheNames)
{
    for (bool bTranslate : {false, true})
    {
        for (int type = U_UNKNOWN; type < U_TOTAL; ++type)
        {
            const Base::CString& strKept = GetThreadUnitName(U_TYPE(type), bTranslate);
            EXPECT_EQ(strKept, GetUnitName(U_TYPE(type), bTranslate)) << type;
            // The same address at a second ask means the name is kept and not built anew.
            EXPECT_EQ(&strKept, &GetThreadUnitName(U_TYPE(type), bTranslate)) << type;
        }
        const char16_t* const apszResources[] = {u"any", u"unknown", u"grunk", u"people", u"gas", u"res total"};
        // Resource ids start at -2, so adding 2 gives the index into the texts: -2 is any and 3 is
        // res total.
        for (int resType = -2; resType <= 3; ++resType)
        {
            const Base::CString& strKept = GetThreadResourceName(resType, bTranslate);
            EXPECT_EQ(Text(strKept), apszResources[resType + 2]) << resType;
            EXPECT_EQ(strKept, GetResourceName(resType, bTranslate)) << resType;
            EXPECT_EQ(&strKept, &GetThreadResourceName(resType, bTranslate)) << resType;
        }
    }
}

// The untranslated names' shared characters are the names, the map objects' as their strings are made.
TEST(NameTables, SharedNameTextsAreTheNames)
{
    for (int type = U_UNKNOWN; type < U_TOTAL; ++type)
    {
        const std::u16string_view strText = GetUnitNameText(U_TYPE(type));
        // Held in a variable because the view below points into its characters and does not keep
        // them alive.
        const Base::CString strName = GetUnitName(U_TYPE(type), false);
        EXPECT_EQ(strText, std::u16string_view(strName.c_str(), size_t(strName.Length()))) << type;
    }
    for (int type = 0; type < MO_TOTAL; ++type)
    {
        const Base::CString& strName = IGameMapObjBase::GetMapObjName(MO_TYPE(type), false);
        EXPECT_EQ(IGameMapObjBase::GetMapObjNameText(MO_TYPE(type)),
                  std::u16string_view(strName.c_str(), size_t(strName.Length())))
            << type;
    }
    EXPECT_EQ(IGameMapObjBase::GetMapObjNameText(MO_GRUNK_RESOURCE), u"Grunk");
}

TEST(NameTables, TechQueries)
{
    // The two conversions must undo each other, here between MO_KARKINO_UPGRADE and 114.
    EXPECT_EQ(CGameTechDesign::ToGameTech(MO_KARKINO_UPGRADE), 114);
    EXPECT_EQ(CGameTechDesign::ToMoType(GAME_TECH(114)), MO_KARKINO_UPGRADE);
    EXPECT_FALSE(CGameTechDesign::IsUpgradeBuildingTech(GAME_TECH(42)));
    EXPECT_TRUE(CGameTechDesign::IsUpgradeBuildingTech(GAME_TECH(57)));
    EXPECT_FALSE(CGameTechDesign::IsGameTechStackable(GT_MADNESS));
    EXPECT_TRUE(CGameTechDesign::IsGameTechStackable(GT_SLOWNESS));
    EXPECT_EQ(
        CGameTechDesign::GetMinLevelRequiredToWork(CGameTechDesign::ToGameTech(MO_RUN_AND_GUN_RESEARCH)),
        1.0f);

    // One design is reused, so the factor of 2 set for the first-only curve also applies to the
    // linear one. The first-only curve still gives 1.5 at level 0.5 but nothing at level 1.
    CTechDesign design;
    design.m_fFactor = 1.0f;
    design.m_nCurveMode = CTechDesign::CM_DIMINISHING;
    EXPECT_FLOAT_EQ(design.GetValueAtLevel(0.0f, false), 1.5f);
    EXPECT_FLOAT_EQ(design.GetValueAtLevel(0.0f, true), 2.0f);
    EXPECT_FLOAT_EQ(design.GetValueAtLevel(1.0f, false), 1.125f);
    design.m_fFactor = 2.0f;
    design.m_nCurveMode = CTechDesign::CM_FIRST_ONLY;
    EXPECT_EQ(design.GetValueAtLevel(1.0f, false), 0.0f);
    EXPECT_FLOAT_EQ(design.GetValueAtLevel(0.5f, false), 1.5f);
    design.m_nCurveMode = CTechDesign::CM_LINEAR;
    EXPECT_FLOAT_EQ(design.GetValueAtLevel(2.0f, true), 6.0f);
}

TEST(NameTables, TechDescriptionsFallBackToTheTable)
{
    Base::CString strName;
    Base::TStack<Base::CString> aLines;
    // With no class resistances configured, Roach Shell has only the fallback line.
    CGameTechDesign::GetGameTechDescription_Translated(strName, aLines, GT_ROACH_SHELL, RT_MUTANT,
                                                       MO_UNKNOWN);
    EXPECT_EQ(Text(strName), u"Roach Shell");
    ASSERT_EQ(aLines.GetCount(), 1);
    EXPECT_EQ(Text(aLines[0]), u"unknown");
    aLines.RemoveAll();
    CGameTechDesign::GetGameTechDescription_Translated(strName, aLines, GT_DETECTION, RT_HUMAN, MO_UNKNOWN);
    ASSERT_EQ(aLines.GetCount(), 1);
    EXPECT_EQ(Text(aLines[0]), u"Allows Dump Trucks to discover precious metal sites.");

    // The tooltip of a tech: its research order's lines without the "Research" title.
    Base::CString strTitle;
    Base::TStack<Base::CString> aTip, aTip2;
    CGameTechDesign::GetGameTechMouseOver(GT_MADNESS, strTitle, aTip, aTip2, RT_HUMAN);
    EXPECT_EQ(Text(strTitle), u"Madness");
    ASSERT_EQ(aTip.GetCount(), 1);
    EXPECT_EQ(Text(aTip[0]), u"A grenade that releases hallucinogenic gas, causing temporary insanity.");
    Base::TStack<Base::CString> aOrder, aOrder2;
    // Order 58 is the research order; with its title line it has two lines where the tooltip above
    // has one.
    SOrderDef{COrderType(58), GT_MADNESS}.GetOrderMouseOver(MO_UNKNOWN, RT_HUMAN, aOrder, aOrder2);
    ASSERT_EQ(aOrder.GetCount(), 2);
    EXPECT_EQ(Text(aOrder[0]), u"Research Madness");
}

TEST(NameTables, OrderTypes)
{
    EXPECT_EQ(Text(COrderType(-1).GetOrderName(false)), u"Unknown Order");
    EXPECT_EQ(Text(COrderType(59).GetOrderName(true)), u"Total");
    const COrderType defend(19);
    EXPECT_TRUE(defend.IsPosUsingOrder());
    EXPECT_TRUE(defend.IsMapObjUsingOrder());

    Base::TStack<Base::CString> aLines, aLines2;
    // The lines depend on the object that is given: order 38 has none for an unknown object and
    // two for a repair station.
    COrderType(38).GetOrderMouseOver(MO_UNKNOWN, RT_MACHINE, aLines, aLines2);
    EXPECT_EQ(aLines.GetCount(), 0);
    COrderType(38).GetOrderMouseOver(MO_REPAIR_STATION, RT_HUMAN, aLines, aLines2);
    ASSERT_EQ(aLines.GetCount(), 2);
    EXPECT_EQ(Text(aLines[0]), u"Repair Unit");

    Bedrox::CKeyCombo key;
    // The extra parentheses are needed: braces do not group for the preprocessor, so the comma
    // inside them would split the macro's argument in two.
    EXPECT_FALSE((SOrderDef{COrderType(0), GT_UNKNOWN}.GetHotkey(key)));
    EXPECT_FALSE((SOrderDef{COrderType(1), GT_UNKNOWN}.GetHotkey(key)));
    ASSERT_TRUE((SOrderDef{COrderType(55), GT_UNKNOWN}.GetHotkey(key)));
    EXPECT_EQ(key.key, Bedrox::KEY('E'));
    EXPECT_TRUE(key.bShift);
}

// A research order becomes valid once g_balance holds a setting for its tech. The test creates
// that setting in the global table, so it first notes whether one was already there.
TEST(NameTables, ResearchOrderNeedsATechSetting)
{
    const SOrderDef research{COrderType(58), GT_BRAWLER_TAUNT};
    const bool bHadSetting = g_balance.FindResearchTechSetting(GT_BRAWLER_TAUNT) != nullptr;
    if (!bHadSetting)
    {
        EXPECT_FALSE(research.IsValid());
    }
    g_balance.GetOrCreateResearchTechSetting(GT_BRAWLER_TAUNT);
    EXPECT_TRUE(research.IsValid());
    EXPECT_EQ(Text(research.GetOrderName(false)), u"Research Taunt");
    if (!bHadSetting)
    {
        // The tech is taken out of both the map and the order list; leaving it in either would let
        // this test change what later ones see.
        g_balance.m_mapResearchTechSettings.erase(GT_BRAWLER_TAUNT);
        g_balance.m_aResearchTechOrder.Remove(GT_BRAWLER_TAUNT);
    }
}

TEST(NameTables, CounterUnitsWithoutADraw)
{
    // Two generators with the same seed stay in step while neither draws alone. Equal numbers
    // further down therefore show that the three calls took nothing from rng.
    Base::CRandomNumberGenerator rng(7);
    Base::CRandomNumberGenerator untouched(7);
    EXPECT_EQ(GetCounterUnit(U_LIGHTNING, RT_HUMAN, rng), U_GATLING_CAR);
    EXPECT_EQ(GetCounterUnit(U_LIGHTNING, RT_MUTANT, rng), U_EXTENDER);
    EXPECT_EQ(GetCounterUnit(U_SEMI, RT_MUTANT, rng), U_BRAWLER);
    EXPECT_EQ(rng.Random(1000), untouched.Random(1000));
    EXPECT_TRUE(IsOrganicHull(U_STINGER));
    EXPECT_FALSE(IsOrganicHull(U_EXTENDER));
    EXPECT_EQ(GetUnitDesign(U_SUBJUGATOR), nullptr);
    EXPECT_EQ(GetUnitDesign(U_SHAMAN), nullptr);
}

} // namespace

// The fold covers A to Z alone, so U+00C4 stays as it is. The argument must also read the same
// after the call, which a fold done in shared storage would break.
TEST(NameTables, LowerCaseCopyLowersAsciiOnlyAndLeavesTheOriginal)
{
    const Base::CString str(u"Gatling CAR \u00C4x");
    const Base::CString strLower = Game::LowerCaseCopy(str);
    EXPECT_EQ(strLower, Base::CString(u"gatling car \u00C4x"));
    EXPECT_EQ(strLower.Length(), str.Length());
    EXPECT_EQ(str, Base::CString(u"Gatling CAR \u00C4x"));
    EXPECT_EQ(Game::LowerCaseCopy(Base::CString()).Length(), 0);
}

// The copy works on several characters at a time: every code unit, at every position of a word
// and in the tail, must come out as the one-at-a-time rule gives it.
template <class T> void ExpectEveryCodeUnitLoweredAsOneByOne()
{
    constexpr int c_cUnits = 1 << (8 * sizeof(T));
    // Each pass puts one more Q in front and so moves every unit along by one; eight passes cover
    // each position in a word of up to eight units.
    for (int iShift = 0; iShift < 8; ++iShift)
    {
        std::basic_string<T> strIn(size_t(iShift), T('Q'));
        // Starts at 1, because a zero would end the string when it is handed over through c_str().
        for (int n = 1; n < c_cUnits; ++n)
            strIn += T(n);
        std::basic_string<T> strExpected = strIn;
        for (T& ch : strExpected)
            if (ch >= T('A') && ch <= T('Z'))
                ch = T(ch + ('a' - 'A'));
        const Base::TString<T> strLower = Game::LowerCaseCopy(Base::TString<T>(strIn.c_str()));
        ASSERT_EQ(strLower.Length(), int(strExpected.size()));
        EXPECT_EQ(std::basic_string<T>(strLower.c_str()), strExpected) << "shift " << iShift;
    }
}

TEST(NameTables, LowerCaseCopyMatchesTheOneByOneRuleForEveryCodeUnit)
{
    ExpectEveryCodeUnitLoweredAsOneByOne<char16_t>();
    ExpectEveryCodeUnitLoweredAsOneByOne<char>();
}
