/*
 * Checks the catalogue of mission actions after it is built: which names can be looked up, and
 * what type, parameters and sub-type a looked-up definition carries. Each test builds the
 * catalogue itself before its first lookup, so neither relies on the other having run.
 */
#include "Game/Mission/ActionDef.h"

#include <gtest/gtest.h>


namespace
{

using Game::FindActionDef;

TEST(ActionDef, TheCatalogueHoldsEightySevenNamesOnceEachAndNoInternalOnes)
{
    Game::BuildActionCatalogue();
    // The second build must leave the count at 87 rather than add the names again.
    Game::BuildActionCatalogue();
    EXPECT_EQ(Game::GetActionCatalogueCount(), 87);
    for (const char16_t* pszName : {u"Unit", u"Rock", u"Set AI Level", u"Limit", u"Give Gas"})
        ASSERT_NE(FindActionDef(pszName), nullptr);
    // Internal definitions and wrong case are not names of the file.
    for (const char16_t* pszName : {u"Goto", u"Wait For Actions - End Of Nest", u"unit", u"Comment"})
        EXPECT_EQ(FindActionDef(pszName), nullptr);
    // Lookup by name refuses the internal definitions, so these two are reached through their own
    // getters.
    EXPECT_EQ(Game::GetGotoDef().nType, Game::AT_GOTO);
    EXPECT_EQ(Game::GetEndOfNestDef().nType, Game::AT_END_OF_NEST);
    EXPECT_EQ(Game::GetEndOfNestDef().aParams.Count(), 0);
}

TEST(ActionDef, DefinitionsCarryTheirParametersFlagsAndSubTypes)
{
    Game::BuildActionCatalogue();
    struct
    {
        const char16_t* pszName;
        int nType;
        int cParams;
        int nSubType;
    } const cases[] = {
        {u"Dead Tree", 3, 3, 0},       {u"Rock", 3, 3, 4},          {u"Grass", 3, 3, 6},
        {u"Wall Line", 13, 3, 16},     {u"Pipe Line", 13, 3, 18},   {u"Road Line", 13, 3, 15},
        {u"Region Special Effect", 81, 8, 0}, {u"Entity Special Effect", 82, 8, 0},
        {u"Convo Dialog", 75, 9, 0},   {u"Move To Entity", 51, 5, 0}, {u"Give People", 74, 3, 0},
        {u"Else", 19, 0, 0},
    };
    // The three line actions share type 13 and three parameters, so only the sub-type (16, 18 or
    // 15) tells them apart here.
    for (const auto& c : cases)
    {
        const Game::SActionDef* pDef = FindActionDef(c.pszName);
        ASSERT_NE(pDef, nullptr);
        EXPECT_EQ(pDef->nType, c.nType);
        EXPECT_EQ(pDef->aParams.Count(), c.cParams);
        EXPECT_EQ(pDef->nSubType, c.nSubType);
    }
    // A definition can preset a parameter: bSet is true and the value, 19 for Rock, is there
    // before a mission supplies one.
    const Game::SParameter* pMoType = FindActionDef(u"Rock")->FindParam(u"MO Type");
    ASSERT_NE(pMoType, nullptr);
    EXPECT_TRUE(pMoType->bSet);
    EXPECT_EQ(pMoType->nValue, 19);
    EXPECT_EQ(FindActionDef(u"Super Toxic")->FindParam(u"MO Type")->nValue, 12);
    const Game::SActionDef* pLimit = FindActionDef(u"Limit");
    EXPECT_TRUE(pLimit->FindParam(u"Count")->bOptional);
    EXPECT_TRUE(pLimit->FindParam(u"Interval")->bOptional);
    EXPECT_FALSE(pLimit->FindParam(u"Use Count")->bOptional);
    const Game::SActionDef* pGive = FindActionDef(u"Give Grunk");
    EXPECT_EQ(pGive->aParams[2].strName, u"Entity");
    EXPECT_EQ(pGive->aParams[2].nType, Game::PT_ENTITY);
    EXPECT_EQ(FindActionDef(u"Region Special Effect")->aParams[7].strName, u"Layer 7");
}

} // namespace
