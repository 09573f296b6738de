/*
 * Tests what a mission object does with its name and its variables, through a small subclass that
 * answers its own type name and logs change notices. Setting a name builds the full name from the
 * type, and registering enters the object among the global variables under its number and under
 * that name. The number a lookup returns therefore tells which object holds a key. The change log
 * shows which way of setting a variable notifies the object and which stays quiet.
 */
#include "Game/Mission/MisObject.h"
#include "Mission/MissionTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using Game::SMissionVariable;

// A mission object of a type of its own that notes every change of its variables.
class CTestObject : public Game::CMisObject
{
public:
    explicit CTestObject(const char16_t* pszType) : m_strType(pszType) {}

    Base::CString GetTypeName() const override { return m_strType; }
    void MakeVariable(SMissionVariable& var, const Base::CString& strName, Game::CMisObject* pOwner) override
    {
        var = SMissionVariable(strName, double(m_nId), pOwner); // a number stands for the object here
    }
    void OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld) override
    {
        // Only the new number and the old kind are copied, so the log keeps no pointer to a
        // variable beyond the call.
        m_aChanges.emplace_back(varNew.dValue, pvarOld ? pvarOld->nKind : -1);
    }

    int m_nId = 0;
    std::vector<std::pair<double, int>> m_aChanges; // new value, old kind (-1: no old variable)

private:
    Base::CString m_strType;
};

class MisObject : public ::testing::Test
{
protected:
    // Registered keys such as "region.1" are global and would count as taken in the next test.
    void TearDown() override { Game::ClearGlobals(); }
};

TEST_F(MisObject, NamesTakeTheTypeAndLoseTheirBlanks)
{
    CTestObject objective(u"objective");
    objective.SetName(u"Take The Hill");
    EXPECT_EQ(objective.GetName(), u"objective.Take_The_Hill");
    // An empty name stays empty and does not become a bare "objective." prefix.
    objective.SetName(u"");
    EXPECT_TRUE(objective.GetName().IsEmpty());
}

TEST_F(MisObject, RegisteringEntersNumberAndNameAndRefusesTakenKeys)
{
    CMissionMessageRecorder messages;
    CTestObject first(u"region"), second(u"region"), third(u"region");
    // The ids differ so that the value found under a key tells which of the three objects entered
    // it.
    first.m_nId = 1;
    second.m_nId = 2;
    third.m_nId = 3;
    first.SetName(u"base");
    second.SetName(u"base");
    third.SetName(u"base");
    first.Register(1);
    second.Register(2);
    EXPECT_EQ(Game::FindGlobal(u"region.1")->dValue, 1.0);
    EXPECT_EQ(Game::FindGlobal(u"region.2")->dValue, 2.0);
    EXPECT_EQ(Game::FindGlobal(u"region.base")->dValue, 1.0); // the second is reachable by number only
    third.Register(1); // both keys taken: the full name is reported
    EXPECT_EQ(Game::FindGlobal(u"region.1")->dValue, 1.0);
    // One message comes from the second object, whose name was taken, and one from the third,
    // whose number and name were both taken. A call to Register thus reports once even if both
    // keys fail.
    EXPECT_EQ(messages.m_aMessages,
              (std::vector<std::pair<int, std::string>>{{Game::MM_READING, "region has an invalid name: region.base"},
                                                        {Game::MM_READING, "region has an invalid name: region.base"}}));
    // Names from files are arguments, never the format.
    CTestObject odd(u"objective");
    odd.SetName(u"%s%n");
    odd.Register(1);
    // The first call took both keys, so the second must report the name. If the name were used as
    // a format, its %s and %n would ask for arguments that nobody passed.
    odd.Register(1);
    EXPECT_EQ(messages.Texts().back(), "objective has an invalid name: objective.%s%n");
}

TEST_F(MisObject, SetVariableTellsOnlyRealChangesAndQuietSettingTellsNone)
{
    CTestObject object(u"objective");
    object.SetVariable(SMissionVariable(u"is_complete", 0.0, &object));
    object.SetVariable(SMissionVariable(u"is_complete", 0.0, &object)); // the value it holds: no change
    object.SetVariable(SMissionVariable(u"is_complete", 1.0, &object));
    // Three calls leave two notes: the first has no old variable (-1), the repeated 0.0 is
    // skipped, and the step to 1.0 finds an old number.
    EXPECT_EQ(object.m_aChanges, (std::vector<std::pair<double, int>>{{0.0, -1}, {1.0, Game::MV_NUMBER}}));
    object.SetVariableQuiet(SMissionVariable(u"is_complete", 2.0, &object));
    object.SetVariableQuiet(SMissionVariable(u"is_visible", 1.0, &object));
    // Quiet setting changed one existing variable and added a new one, yet the log still has its
    // two entries. The lookups below show that both values were stored.
    EXPECT_EQ(object.m_aChanges.size(), 2u);
    EXPECT_EQ(object.FindVariable(u"is_complete")->dValue, 2.0);
    EXPECT_NE(object.FindVariable(u"is_visible", Game::MV_NUMBER, false), nullptr);
    // A lookup that asks for a kind misses a variable of another kind, even though the name
    // exists.
    EXPECT_EQ(object.FindVariable(u"is_visible", Game::MV_ENTITY, false), nullptr);
}

} // namespace
