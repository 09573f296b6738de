/*
 * Tests how a parameter gets from attribute text to a usable value: it is read from an action
 * element, linked, then asked for its value. The fixture's recorder catches the warnings, and its
 * processor logs the names it is asked to resolve, which shows whether a value was fixed at link
 * time or looked up later. Globals are shared by the whole process, so the fixture clears them
 * after each test.
 */
#include "Bedrox/XmlRead.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/Parameter.h"
#include "Game/Mission/Region.h"
#include "Game/Players/Player.h"
#include "Mission/MissionTestSupport.h"
#include "outside/Util/ExpressionEval.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using Game::SParameter;

// Names are numbers in the globals; "x" is 5 and anything else is unknown.
class CTestProcessor : public CTestExpressionProcessor
{
public:
    // Ignores the thread, so locals are never found. The name is logged before the lookup, so
    // misses show up in m_aAsked as well.
    bool Resolve(Game::SMissionVariable& var, const Base::CString& strName, Game::CActionListThread*, bool) override
    {
        m_aAsked.push_back(strName.ToUTF8().c_str());
        Game::SMissionVariable* p = Game::FindGlobal(strName);
        if (p)
            var = *p;
        return p != nullptr;
    }

    // Tokens are answered here without going through Resolve, so evaluating an expression adds
    // nothing to m_aAsked. The user pointer can stay unset because the function ignores it.
    void GetTokenCallback(Util::STokenCallback& callback) override
    {
        callback.pfnEvaluate = [](void*, const char* pszToken, void*, int* pError) {
            if (std::string(pszToken) == "x")
                return 5.0;
            *pError = Util::EVAL_UNKNOWN_TOKEN;
            return 0.0;
        };
    }

    std::vector<std::string> m_aAsked;
};

class CTestRegion : public Game::IRegion
{
public:
    int GetIndex() const override { return 1; }
};

class Parameter : public ::testing::Test
{
protected:
    // Runs after the test's own locals are gone, so a region stored in a global is still held by
    // that global until this call.
    void TearDown() override { Game::ClearGlobals(); }

    // The parameter read from the attributes of an "action" element.
    void Read(SParameter& param, const std::string& strAttributes)
    {
        std::string strDocument = "<root><action " + strAttributes + "/></root>";
        Base::CInBuffer buffer(strDocument.data(), int(strDocument.size()));
        std::unique_ptr<Bedrox::IXmlRead> pReader(
            Bedrox::IXmlRead::Create(buffer, Bedrox::g_pXmlReadSink_DoNothingOnErrors, u"test.xml"));
        // A failed ASSERT leaves only this helper; the calling test carries on with an unread
        // parameter.
        ASSERT_TRUE(pReader->Begin("action"));
        param.ReadAttribute(*pReader);
        pReader->End("action");
    }

    // Declared before the processor, so it is destroyed after it and still records while the
    // processor goes away.
    CMissionMessageRecorder m_messages;
    CTestProcessor m_processor;
};

TEST_F(Parameter, ReadingFollowsTheType)
{
    struct
    {
        int nType;
        const char* pszAttribute;
        // -1 marks rows whose number is not checked; 0 is a real expectation, as for "yes".
        int nValue;             // Bool, Int, Ai Type
        const char* pszText;    // the text kept
    } const cases[] = {
        {Game::PT_BOOL, "TRUE", 1, "TRUE"},
        {Game::PT_BOOL, "yes", 0, "yes"},
        {Game::PT_INT, "42", 42, "42"},
        {Game::PT_AI_TYPE, "Hard Ai", 3, "Hard Ai"},
        {Game::PT_AI_TYPE, "hard ai", 2, "hard ai"},
        {Game::PT_AI_TYPE, "Disable Ai", 0, "Disable Ai"},
        {Game::PT_REGION, "Global.Region.Base", -1, "region.base"},
        {Game::PT_PLAYER, "local.r", -1, "r"},
        {Game::PT_ENTITY, "global.local.e", -1, "local.e"}, // one prefix only
        {Game::PT_VARIABLE_NAME, "MyVar", -1, "myvar"},
        {Game::PT_STRING, "Keep Case", -1, "Keep Case"},
        {Game::PT_EXPRESSION, "X + 1", -1, "x + 1"},
    };
    // The rows also pin down letter case: "Hard Ai" gives 3 but "hard ai" gives 2, and names and
    // expressions are stored in lower case while strings keep theirs.
    for (const auto& c : cases)
    {
        // The name has a space where the attribute has an underscore, since XML attribute names
        // cannot contain spaces.
        SParameter param(u"Tile Amount", c.nType, false);
        Read(param, std::string("Tile_Amount=\"") + c.pszAttribute + "\"");
        EXPECT_TRUE(param.bSet) << c.pszAttribute;
        EXPECT_EQ(std::string(param.strText.ToUTF8().c_str()), c.pszText);
        if (c.nValue >= 0)
        {
            EXPECT_EQ(param.nValue, c.nValue) << c.pszAttribute;
        }
    }
    // Seconds are kept in dValue, not nValue, so they don't fit the table.
    SParameter seconds(u"Seconds", Game::PT_SECONDS, false);
    Read(seconds, "Seconds=\"1.5\"");
    EXPECT_EQ(seconds.dValue, 1.5);
    SParameter absent(u"Seconds", Game::PT_SECONDS, false);
    Read(absent, "Other=\"1\"");
    EXPECT_FALSE(absent.bSet);
}

TEST_F(Parameter, ExpressionsEvaluateAndReportTheirFailures)
{
    SParameter param(u"Condition", Game::PT_EXPRESSION, false);
    Read(param, "Condition=\"X * 2\"");
    // Reading turns "X * 2" into "x * 2", the token x yields 5, and the result is 10. The -1.0 is
    // the fallback for a failed evaluation, so it must differ from the expected value.
    EXPECT_EQ(param.GetDouble(nullptr, -1.0, u"main"), 10.0);
    SParameter bad(u"Condition", Game::PT_EXPRESSION, false);
    Read(bad, "Condition=\"nothing + 1\"");
    EXPECT_EQ(bad.GetDouble(nullptr, -1.0, u"main"), -1.0);
    // A failure gives two messages, first the list name with the expression, then the evaluator's
    // reason. Comparing the whole list also proves that the successful evaluation above reported
    // nothing.
    EXPECT_EQ(m_messages.m_aMessages,
              (std::vector<std::pair<int, std::string>>{
                  {Game::MM_RUNNING, "main failed to evaluate expression: nothing + 1"},
                  {Game::MM_RUNNING, "unknown token"}}));
    Game::SMissionVariable var;
    EXPECT_TRUE(param.ToVariable(var, nullptr));
    EXPECT_EQ(var.nKind, Game::MV_NUMBER);
    EXPECT_EQ(var.dValue, 10.0);
}

TEST_F(Parameter, LinkingFixesDefaultsAndGlobalObjects)
{
    SParameter flag(u"Flag", Game::PT_BOOL, false);
    // Linked without being read, so the value comes from the default alone. The arguments are the
    // action's name and the list's name, in the order the warning below uses them.
    flag.Link(u"Wait", u"main");
    EXPECT_TRUE(flag.bSet);
    EXPECT_EQ(flag.nValue, 0);

    SParameter player(u"Player", Game::PT_PLAYER, false);
    player.Link(u"Wait", u"main");
    EXPECT_TRUE(player.bSet);
    EXPECT_EQ(player.GetPlayer(nullptr), Game::g_pNeutralPlayer);

    // Unset expressions become the constant 0, with a warning unless optional.
    SParameter required(u"Count", Game::PT_EXPRESSION, false);
    SParameter optional(u"Interval", Game::PT_EXPRESSION, true);
    required.Link(u"Limit", u"main");
    optional.Link(u"Limit", u"main");
    EXPECT_EQ(required.GetDouble(nullptr, -1.0, u"main"), 0.0);
    EXPECT_EQ(optional.GetDouble(nullptr, -1.0, u"main"), 0.0);
    // Exactly one message: the unset flag, the unset player and the optional expression all take
    // their defaults silently.
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"expression in Limit (main) was not set"}));

    // A region the globals hold is fixed at link time; any other name is looked up when asked.
    Base::TRef<CTestRegion> rRegion(new CTestRegion);
    // Must come before fixed.Link, which can only bind a global that already exists. The name is
    // what remains of "global.region.base" once the prefix is removed.
    Game::SetGlobal(Game::SMissionVariable(rRegion.Get(), u"region.base", nullptr));
    SParameter fixed(u"Region", Game::PT_REGION, false);
    Read(fixed, "Region=\"global.region.base\"");
    fixed.Link(u"Unit", u"main");
    SParameter late(u"Region", Game::PT_REGION, false);
    Read(late, "Region=\"later\"");
    late.Link(u"Unit", u"main");
    EXPECT_EQ(fixed.GetRegion(nullptr), rRegion.Get());
    // Has to be checked before late is asked, because that lookup adds the first entry.
    EXPECT_TRUE(m_processor.m_aAsked.empty());
    EXPECT_EQ(late.GetRegion(nullptr), nullptr);
    EXPECT_EQ(m_processor.m_aAsked, (std::vector<std::string>{"later"}));
    // The failed lookup above is not remembered: once the global exists, the same parameter finds
    // it without being linked again.
    Game::SetGlobal(Game::SMissionVariable(rRegion.Get(), u"later", nullptr));
    EXPECT_EQ(late.GetRegion(nullptr), rRegion.Get());
}

TEST_F(Parameter, TypeNamesAndPileTypes)
{
    EXPECT_EQ(SParameter::GetDisplayTypeName(Game::PT_ACTION_LIST), u"Action List");
    EXPECT_EQ(SParameter::GetDisplayTypeName(Game::PT_AUDIO), u"Audio");
    // A number without a type name gives an empty string and a warning, not a failure.
    EXPECT_TRUE(SParameter::GetDisplayTypeName(7).IsEmpty());
    EXPECT_TRUE(SParameter::GetDisplayTypeName(23).IsEmpty());
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"unknown parameter type (7) for action",
                                                            "unknown parameter type (23) for action"}));
    EXPECT_TRUE(SParameter::IsTextType(Game::PT_AI_TYPE));
    EXPECT_FALSE(SParameter::IsTextType(Game::PT_EVENT));
    EXPECT_TRUE(SParameter::IsDoubleType(Game::PT_SECONDS));
    SParameter param(u"Type", Game::PT_STRING, false);
    for (auto [pszText, nType] : {std::pair{u"GameStart", 0}, {u"ruins", 4}, {u"military", 7}, {u"other", 1}})
    {
        // The pile type is worked out from the text on each call, so one parameter can serve all
        // rows without reading or linking. "other" matches no known name and gives 1.
        param.strText = pszText;
        EXPECT_EQ(param.GetPileType(), nType);
    }
}

} // namespace
