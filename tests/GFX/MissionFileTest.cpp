// The front end's half of a mission file: where it may come from and what it must hold.
#include "Bedrox/XmlRead.h"
#include "Game/GameSinks.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Mission.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "outside/GFX/MissionFile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace Game;

namespace
{

// Takes the front end's place while a mission is created: the OnMissionLoaded callback runs the
// real file loader and keeps its result and error text, which the fixture's Load then reads.
class CLoadingFrontEnd final : public IGFXGameSink
{
public:
    void OnMissionLoaded(IMission* pMission, SGameSettings& gs) override
    {
        m_bLoaded = GFX::LoadMissionFile(*pMission, gs, Bedrox::g_pXmlReadSink_DoNothingOnErrors, &m_strError);
    }
    // Messages are appended, so an empty string at the end of a test proves that none was shown.
    void ShowErrorMessage(int, const Base::CString& strText) override { m_strMessages += strText.ToUTF8().c_str(); }

    bool m_bLoaded = false;
    Base::CString m_strError;
    std::string m_strMessages;
};

// Swaps the global graphics sink for its own and counts itself into the game loop for the length
// of a test. The sink is a member of the fixture, so the old pointer must be back in place before
// the fixture is destroyed.
class MissionFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The time line is created once and shared by later tests; TearDown only clears it.
        if (!g_pTimeLine)
            ITimeLine::Create();
        ++g_bInGameLoop;
        m_pOld = std::exchange(g_psinkGFX, &m_frontEnd);
    }
    void TearDown() override
    {
        // The mission goes first, while the test's sink is still installed and the loop counter
        // still raised; the rest of the global state is put back after it.
        DestroyMissionIfAny();
        g_psinkGFX = m_pOld;
        g_gsGameSettings = SGameSettings();
        g_pTimeLine->Clear();
        --g_bInGameLoop;
    }

    // Loads the named mission of the settings; the error text, or "" when it loaded.
    std::string Load(const char16_t* pszCampaign, const char16_t* pszMission)
    {
        // A test may call Load several times, so the earlier mission, settings and error text are
        // dropped before each attempt.
        DestroyMissionIfAny();
        g_gsGameSettings = SGameSettings();
        g_gsGameSettings.core.nMapType = SGameSettings::MT_CUSTOM;
        g_gsGameSettings.core.mapInfo.strCampaign = pszCampaign;
        g_gsGameSettings.core.mapInfo.strName = pszMission;
        m_frontEnd.m_strError = Base::CString();
        // Creation is expected to succeed even when the file is refused or absent; that failure
        // shows only in the returned text.
        EXPECT_TRUE(CreateMissionIfNeeded(g_gsGameSettings));
        return m_frontEnd.m_bLoaded ? std::string() : m_frontEnd.m_strError.ToUTF8().c_str();
    }

    CLoadingFrontEnd m_frontEnd;
    IGFXGameSink* m_pOld = nullptr;
};

} // namespace

TEST_F(MissionFile, TheExtraMissionsFolderHoldsOurMission)
{
    EXPECT_EQ(Load(u"", u"scripted"), "");
    auto* pMission = static_cast<CMission*>(g_pMission);
    // Asserted because the checks below index player 1.
    ASSERT_EQ(pMission->GetPlayerDefs().Count(), 2);
    EXPECT_EQ(pMission->GetPlayerDefs()[1].strName, u"Blue");
    EXPECT_EQ(pMission->GetPlayerDefs()[1].iRace, 1);
    EXPECT_EQ(pMission->GetPlayerDefs()[1].iTeam, 1);
    EXPECT_EQ(pMission->GetPlayerDefs()[0].iHumanSlot, 0);
    EXPECT_EQ(pMission->GetPlayerDefs()[1].iHumanSlot, -1);
    EXPECT_EQ(pMission->GetMissionSettings().nDefeatCheck, 1);
    EXPECT_EQ(pMission->GetEditorMapSize(), 160);
    // The map size in the settings is not simply the editor's number: the file's 160 goes with 128
    // here.
    EXPECT_EQ(g_gsGameSettings.GetMapSize().x, 128);
    EXPECT_EQ(m_frontEnd.m_strMessages, "");
}

TEST_F(MissionFile, NamesThatLeaveTheMissionFoldersAreRefused)
{
    // The campaign is quoted as given, while the mission name is quoted with its .grumap
    // extension, so the extension is already on when the name is judged.
    EXPECT_EQ(Load(u"..", u"scripted"), "The campaign name \"..\" is not a plain name.");
    EXPECT_EQ(Load(u"", u"../Missions/scripted"),
              "The mission name \"../Missions/scripted.grumap\" is not a plain file name.");
    EXPECT_EQ(Load(u"", u"/etc/passwd"), "The mission name \"/etc/passwd.grumap\" is not a plain file name.");
    // A file that is not there; the mission stays empty and the map gets the smallest side.
    const std::string strMissing = Load(u"", u"missing");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // whatever follows in the message is left open and printed on failure.
    EXPECT_EQ(strMissing.rfind("The mission Missions\\missing.grumap cannot be opened", 0), 0u) << strMissing;
    EXPECT_EQ(g_gsGameSettings.GetMapSize().x, 96);
    EXPECT_TRUE(static_cast<CMission*>(g_pMission)->GetPlayerLists().IsEmpty());
}

TEST_F(MissionFile, TheFrontEndsPartIsRequired)
{
    g_gsGameSettings.core.nMapType = SGameSettings::MT_CUSTOM;
    ASSERT_TRUE(CreateMissionIfNeeded(g_gsGameSettings)); // fails to find a file named ".grumap"
    // Each case breaks one rule: no front-end part, an editor map below 32 or above 1024, a game
    // type outside the three known words, and a count below 1.
    struct
    {
        const char* pszFile;
        const char* pszError;
    } s_aCases[] = {
        {"<root><stages/></root>", "The mission t has no front-end part."},
        {"<root><frontend editor_map_size=\"20\"/></root>", "The mission t has an editor map of 20 tiles; 32 to 1024 are playable."},
        {"<root><frontend editor_map_size=\"5000\"/></root>", "The mission t has an editor map of 5000 tiles; 32 to 1024 are playable."},
        {"<root><frontend editor_map_size=\"96\" game_type=\"ctf\"/></root>",
         "The mission t names the game type \"ctf\"; it may be normal, capture_the_flag or football."},
        {"<root><frontend editor_map_size=\"96\" game_type=\"football\" game_type_count=\"0\"/></root>",
         "The mission t asks for a game type count of 0; it must be 1 or more."},
    };
    for (const auto& c : s_aCases)
    {
        // The text is held in a named string so that its bytes outlive the buffer built on them.
        // FillMission is called directly, with no file involved, and the name t passed to it is
        // the one the errors quote.
        const std::string strFile = c.pszFile;
        Base::CInBuffer bytes(strFile.data(), int(strFile.size()));
        Base::CString strError;
        EXPECT_FALSE(GFX::FillMission(*g_pMission, g_gsGameSettings, bytes, Base::CString(u"t"),
                                      Bedrox::g_pXmlReadSink_DoNothingOnErrors, &strError));
        EXPECT_EQ(std::string(strError.ToUTF8().c_str()), c.pszError);
    }
}

// The front end's part names the game type and its count; without them a mission plays a normal
// game, and each type without a count takes the switches' default.
TEST_F(MissionFile, TheFrontEndsPartNamesTheGameTypeAndItsCount)
{
    g_gsGameSettings.core.nMapType = SGameSettings::MT_CUSTOM;
    struct
    {
        const char* pszAttributes;
        int nGameType;
        // A value of -1 marks a case whose count is not checked.
        int nCount;
    } s_aCases[] = {
        {"", SGameSettings::GT_NORMAL, -1},
        {" game_type=\"normal\"", SGameSettings::GT_NORMAL, -1},
        {" game_type=\"capture_the_flag\"", SGameSettings::GT_CAPTURE_THE_FLAG, 10},
        {" game_type=\"capture_the_flag\" game_type_count=\"3\"", SGameSettings::GT_CAPTURE_THE_FLAG, 3},
        {" game_type=\"football\"", SGameSettings::GT_FOOTBALL, 1},
        {" game_type=\"football\" game_type_count=\"4\"", SGameSettings::GT_FOOTBALL, 4},
    };
    for (const auto& c : s_aCases)
    {
        // These fills succeed and change the mission, so each case starts from a new, empty one.
        DestroyMissionIfAny();
        ASSERT_TRUE(CreateMissionIfNeeded(g_gsGameSettings)); // a mission left empty: no file is named
        const std::string strFile =
            std::string("<root><frontend editor_map_size=\"96\"") + c.pszAttributes + "/><stages/></root>";
        Base::CInBuffer bytes(strFile.data(), int(strFile.size()));
        SGameSettings gs;
        // Starts from a type that no case expects. If FillMission left the type alone when the
        // attribute is missing, the first case would find GT_SUPER_GUN where it wants GT_NORMAL.
        gs.core.nGameType = SGameSettings::GT_SUPER_GUN;
        Base::CString strError;
        EXPECT_TRUE(GFX::FillMission(*g_pMission, gs, bytes, Base::CString(u"t"),
                                     Bedrox::g_pXmlReadSink_DoNothingOnErrors, &strError))
            << strError.ToUTF8().c_str();
        EXPECT_EQ(gs.core.nGameType, c.nGameType) << c.pszAttributes;
        if (c.nCount > 0)
        {
            // Football's count is read through the same getter as the flags: with no count given
            // it is 1, against 10 for capture the flag.
            EXPECT_EQ(gs.GetFlagsToCaptureCount(), c.nCount) << c.pszAttributes;
        }
    }
}
