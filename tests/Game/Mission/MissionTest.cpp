/*
 * Checks how a mission is created, read from its text and taken down, together with its balance
 * overrides, position conversion and player slots. The fixture's Load wraps stage text into a
 * document, resets the global settings and calls CreateMissionIfNeeded; that calls back into the
 * test's front end, which supplies file bytes, definitions and settings before it starts the
 * reading. Reported problems gather in the front end, where tests compare them as text, while a
 * missing required element surfaces as an exception. The mission and the settings are global, so a
 * mission must be destroyed before another is loaded, and the fixture clears both at the end.
 */
#include "Bedrox/XmlRead.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Mission.h"
#include "GameBase/GameSettings.h"
#include "GameTestSupport.h"
#include "Mission/MissionTestSupport.h"
#include "outside/Base/SettingsBlock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Game;

namespace
{

// A missing required element or attribute ends the program through the reader's sink; here it throws.
class CThrowingXmlSink final : public Bedrox::IXmlReadSink
{
public:
    void OnError(Base::CString strText) override { throw std::runtime_error(strText.ToUTF8().c_str()); }
};
CThrowingXmlSink s_sinkThrow;

// The front end's part, done by the test: the bytes, cDefs definitions, the stage, LoadMission.
class CTestFrontEnd final : public CMissionMessageRecorder
{
public:
    // The order matters: definitions and the chosen stage must be known before LoadMission, which
    // matches player elements against the definitions and builds the parts of the played stage.
    void OnMissionLoaded(IMission* pMission, SGameSettings& gs) override
    {
        // Two buffers are opened over the same string, because SetMissionFileBuffer reads its
        // buffer to the end and the XML reader needs one that starts at the first byte.
        Base::CInBuffer bytes(m_strFile.data(), int(m_strFile.size()));
        pMission->SetMissionFileBuffer(bytes, false);
        for (int i = 0; i < m_cDefs; ++i)
        {
            SPlayerMissionDef def;
            def.strName = Base::CString::IntToStr(i + 1);
            pMission->AddPlayerDef(def);
        }
        SMissionSettings settings;
        // The stage comes from the settings, which is how the iStage given to Load arrives here.
        settings.iStageToPlay = gs.core.mapInfo.iStage;
        pMission->SetMissionSettings(0, settings, 0);
        gs.core.mapInfo.nFixedMapSize = m_nEditorSize;
        Base::CInBuffer document(m_strFile.data(), int(m_strFile.size()));
        // The throwing sink turns a missing required element into an exception that passes out
        // through CreateMissionIfNeeded to the test.
        std::unique_ptr<Bedrox::IXmlRead> pReader(Bedrox::IXmlRead::Create(document, &s_sinkThrow, u"test.grumap"));
        pMission->LoadMission(*pReader, gs);
    }

    // These tests define players without teams: the player set-up's own reports are not theirs.
    void ShowErrorMessage(int nKind, const Base::CString& strText) override
    {
        // Two fixed texts are dropped unless the test asks for them; other messages are recorded.
        // The match is on the exact wording, so a change to either text would make it appear in
        // tests that compare the whole list.
        if (m_bKeepPlayerReports ||
            (strText != u"There must be at least two players." && strText != u"There must be at least two teams."))
            CMissionMessageRecorder::ShowErrorMessage(nKind, strText);
    }

    bool m_bKeepPlayerReports = false;

    std::string m_strFile;
    int m_cDefs = 0;
    int m_nEditorSize = 128;
};

// Builds one stage element. An empty strRect leaves out the sides, and bObjectives false leaves
// out an element that the played stage must have.
std::string Stage(const std::string& strRect, const std::string& strPlayers, bool bObjectives = true)
{
    return "<stage " + strRect + "><players>" + strPlayers + "</players>" + (bObjectives ? "<objectives/>" : "") +
           "</stage>";
}

// The player's list sets a global variable of the given name to 1, so a test can tell which list
// ran by looking for that variable.
std::string PlayerWith(const std::string& strVariable)
{
    return "<player><actions><action name=\"Set Number Var\" depth=\"1\" Variable=\"" + strVariable +
           "\" Value=\"1\" Scope=\"global\"/></actions></player>";
}

class Mission : public GameTest::CTimeLineFixture
{
protected:
    void TearDown() override
    {
        // The mission goes first, while the time line that its waiting threads use is still there.
        DestroyMissionIfAny();
        g_gsGameSettings = SGameSettings();
        GameTest::CTimeLineFixture::TearDown();
    }

    // Loads the stages as a custom map and returns the mission. It resets the global settings, so
    // anything a test puts there beforehand is lost, but it doesn't clear messages from an earlier
    // load.
    CMission* Load(const std::string& strStages, int cDefs, int iStage = 0, int nEditorSize = 128)
    {
        m_frontEnd.m_strFile = "<root><stages>" + strStages + "</stages></root>";
        m_frontEnd.m_cDefs = cDefs;
        m_frontEnd.m_nEditorSize = nEditorSize;
        g_gsGameSettings = SGameSettings();
        g_gsGameSettings.core.nMapType = SGameSettings::MT_CUSTOM;
        g_gsGameSettings.core.mapInfo.iStage = iStage;
        // Creation calls m_frontEnd.OnMissionLoaded, so its fields must be filled in before this
        // line.
        EXPECT_TRUE(CreateMissionIfNeeded(g_gsGameSettings));
        return static_cast<CMission*>(g_pMission);
    }

    CTestFrontEnd m_frontEnd;
};

} // namespace

TEST_F(Mission, NoMissionWithoutTheSwitchOrAMapFile)
{
    g_gsGameSettings = SGameSettings();
    // A map type other than the custom one makes no mission: the call returns false and each
    // accessor gives null.
    g_gsGameSettings.core.nMapType = SGameSettings::MT_VALLEYS;
    EXPECT_FALSE(CreateMissionIfNeeded(g_gsGameSettings));
    EXPECT_EQ(g_pMission, nullptr);
    EXPECT_EQ(TheGameMission(), nullptr);
    EXPECT_EQ(GetMissionBalanceSink(g_gsGameSettings), nullptr);
}

TEST_F(Mission, StageShapesAreReportedAndTheStageIsTheMap)
{
    // The sides are worked out from the text: left 32 with no right on a map of 160 gives 160 - 32
    // = 128. A side of 100 leaves 4 when divided by 32 and is reported, yet the map is still made
    // with 100; 4096 is brought down to 512.
    struct
    {
        const char* pszRect;
        int nEditorSize;
        int nMapSide;
        std::vector<std::string> aMessages;
    } s_aCases[] = {
        // Missing right and bottom reach the editor map's sides.
        {"left=\"0\" top=\"0\"", 128, 128, {}},
        {"left=\"32\" top=\"0\" bottom=\"128\"", 160, 128, {}},
        {"left=\"0\" top=\"0\" right=\"100\" bottom=\"100\"", 128, 100,
         {"Map width is not divisible by 32. (Left = 0, Top = 0, Right = 100, Bottom = 100"}},
        {"left=\"0\" top=\"0\" right=\"64\" bottom=\"64\"", 128, 64,
         {"Map height/width for stage is 64 X 64. Each must be at least 96. To fix, make stage larger"}},
        {"left=\"0\" top=\"0\" right=\"128\" bottom=\"96\"", 128, 128,
         {"Map is not square. (Left = 0, Top = 0, Right = 128, Bottom = 96",
          "Map height/width for stage is 128 X 96. Width and Height must be the same."}},
        // A side the game cannot make is reported and the map kept within bounds.
        {"left=\"0\" top=\"0\" right=\"4096\" bottom=\"4096\"", 128, 512,
         {"Map height/width for stage is 4096 X 4096. Each must be from 32 to 512."}},
    };
    for (const auto& c : s_aCases)
    {
        // Messages add up over loads, so each case starts with an empty list.
        m_frontEnd.m_aMessages.clear();
        Load(Stage(c.pszRect, ""), 0, 0, c.nEditorSize);
        EXPECT_EQ(m_frontEnd.Texts(), c.aMessages) << c.pszRect;
        EXPECT_EQ(g_gsGameSettings.GetMapSize().x, c.nMapSide) << c.pszRect;
        EXPECT_EQ(g_pMission->GetEditorMapSize(), c.nEditorSize);
        // The next round's Load expects to create a new mission, so this one has to go first.
        DestroyMissionIfAny();
    }
}

TEST_F(Mission, OnlyThePlayedStageMakesItsParts)
{
    // Stage 2 plays: stages 0 and 1 are entered and left, and their players make no lists.
    CMission* pMission = Load(Stage("", PlayerWith("s0") + PlayerWith("s0b")) + Stage("", PlayerWith("s1")) +
                                  Stage("", PlayerWith("s2a") + PlayerWith("s2b")),
                              2, 2);
    ASSERT_TRUE(pMission);
    // Five player elements stand in the text, but just the two of stage 2 become lists.
    ASSERT_EQ(pMission->GetPlayerLists().Count(), 2);
    EXPECT_EQ(pMission->GetPlayerLists()[0]->GetName(), u"player 1");
    EXPECT_EQ(pMission->GetPlayerLists()[1]->GetName(), u"player 2");
    // Two lists per player element (ordinary and scrimmage), all of them the mission's.
    EXPECT_EQ(pMission->GetAllActionLists().Count(), 4);
    // The action sets its variable as soon as the thread starts, so "s2b" exists without any tick
    // passing.
    auto rThread = pMission->GetPlayerLists()[1]->StartThread(nullptr, 0);
    EXPECT_TRUE(FindGlobal(Base::CString(u"s2b")));
    EXPECT_FALSE(FindGlobal(Base::CString(u"s1")));
    EXPECT_EQ(m_frontEnd.Texts(), std::vector<std::string>());
}

TEST_F(Mission, ScrimmageGamesRunTheSecondActions)
{
    // Load would reset the settings and lose this switch, so the test fills the front end and
    // creates the mission itself.
    g_gsGameSettings.core.mapInfo.bScrimmage = true;
    m_frontEnd.m_strFile = "<root><stages>" +
                           Stage("", "<player><actions><action name=\"Stop\" depth=\"1\"/></actions>"
                                     "<actions><action name=\"Wait\" depth=\"1\" Seconds=\"1\"/></actions></player>"
                                     "<player><actions><action name=\"Stop\" depth=\"1\"/></actions></player>") +
                           "</stages></root>";
    m_frontEnd.m_cDefs = 2;
    g_gsGameSettings.core.nMapType = SGameSettings::MT_CUSTOM;
    ASSERT_TRUE(CreateMissionIfNeeded(g_gsGameSettings));
    auto* pMission = static_cast<CMission*>(g_pMission);
    ASSERT_EQ(pMission->GetPlayerLists().Count(), 2);
    ASSERT_EQ(pMission->GetPlayerLists()[0]->Count(), 1);
    // The first player has two action lists, and a scrimmage game takes the second: "Wait", not
    // "Stop".
    EXPECT_EQ((*pMission->GetPlayerLists()[0])[0]->GetName(), u"Wait");
    // The second player has no second list. It gets an empty one and doesn't fall back to its
    // first.
    EXPECT_EQ(pMission->GetPlayerLists()[1]->Count(), 0);
}

TEST_F(Mission, ReadingErrors)
{
    // More player elements than definitions: reported once, the others skipped.
    CMission* pMission = Load(Stage("", PlayerWith("a") + PlayerWith("b") + PlayerWith("c")), 1);
    EXPECT_EQ(pMission->GetPlayerLists().Count(), 1);
    // The message says "2 or more" because it is given at the second player element; the third
    // adds no message of its own.
    EXPECT_EQ(m_frontEnd.Texts(),
              std::vector<std::string>{
                  "The stage has more players (2 or more) than the mission defines (1); the others are skipped."});
    DestroyMissionIfAny();

    m_frontEnd.m_aMessages.clear();
    // Stage 1 is asked for while the text has just stage 0. The missing stage is reported as a
    // message, and the missing element after it throws.
    EXPECT_THROW(Load(Stage("", ""), 0, 1), std::runtime_error); // stage 1 is missing, then its players
    EXPECT_EQ(m_frontEnd.Texts(), std::vector<std::string>{"desired stage not found"});
    // The exception cut creation short, so whatever was already made is removed before the next
    // load.
    DestroyMissionIfAny();

    // The played stage must have its objectives; a missing required element stops the load.
    EXPECT_THROW(Load(Stage("", PlayerWith("x"), false), 1), std::runtime_error);
    DestroyMissionIfAny();
    EXPECT_THROW(Load("", 0), std::runtime_error);
}

TEST_F(Mission, EditorPositionsBecomeStageTiles)
{
    // Editor y runs upwards over the whole 160 map; the stage spans x 32..160 and y 0..128.
    Load(Stage("left=\"32\" top=\"0\" right=\"160\" bottom=\"128\"", ""), 0, 0, 160);
    // x is 40 - 32 = 8. y is turned over on the full map, 160 - 100 = 60, and then moved by the
    // stage's offset of 32 to 28.
    int pos[2] = {40, 100};
    g_pMission->EditorToStagePos(pos, true, u"unit");
    EXPECT_EQ(pos[0], 8);
    EXPECT_EQ(pos[1], 28);
    int an[2];
    g_pMission->GetStageOffset(an);
    EXPECT_EQ(an[0], 32);
    // The stage ends at editor y 128 on a map of 160, so 160 - 128 = 32 rows lie above it,
    // although its top is given as 0.
    EXPECT_EQ(an[1], 32);

    // x 10 is on the map but left of the stage's edge at 32. The position is reported, and it
    // comes back turned over but without the offset: (10, 60).
    int posLeft[2] = {10, 100};
    g_pMission->EditorToStagePos(posLeft, true, u"region one");
    EXPECT_EQ(posLeft[0], 10);
    EXPECT_EQ(posLeft[1], 60);
    int posOff[2] = {500, 100};
    g_pMission->EditorToStagePos(posOff, true, u"far");
    // The same position as before, with reporting switched off; the list below therefore has two
    // messages, not three.
    int posQuiet[2] = {500, 100};
    g_pMission->EditorToStagePos(posQuiet, false, u"quiet");
    EXPECT_EQ(m_frontEnd.Texts(),
              (std::vector<std::string>{
                  "Position of region one is outside of stage bounds (10, 60).\r\n\r\nStage bounds are (left=32, "
                  "top=0, right=160, bottom=128).\r\n\r\nMake sure everything (regions, players, ect) is within the "
                  "stage's bounds.",
                  "position of far is off map (500, 60)"}));
}

TEST_F(Mission, BalanceOverridesComeFromTheMissionText)
{
    CMission* pMission = Load(Stage("", ""), 0);
    Base::CInBuffer bytes;
    // The overrides follow the XML in the same text: a section name, its keys in braces, then a
    // key outside the braces.
    std::string strText = "<root/>\nmisc\n{\n    Speed = 7\n    Rate = 1.5\n    Name = fast\n}\nOther = 3\n";
    Base::CInBuffer text(strText.data(), int(strText.size()));
    pMission->SetMissionFileBuffer(text, false);
    // The call reads the buffer to its end, so the caller can't go on reading from it.
    EXPECT_EQ(text.GetBytesLeft(), 0);
    EXPECT_FALSE(pMission->HasBalanceFile());

    const Base::CSettingsBlock misc(Base::CAnsiString("MISC"), Base::CAnsiString(""), Base::CString(u"balance.txt"));
    const Base::CSettingsBlock other(Base::CAnsiString("TECH"), Base::CAnsiString(""), Base::CString(u"balance.txt"));
    int n = -1;
    float f = -1.0f;
    Base::CAnsiString str;
    // Section and key are found regardless of case: "MISC" matches "misc" and "speed" matches
    // "Speed".
    EXPECT_TRUE(pMission->GetBalanceInt(n, misc, "speed"));
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(pMission->GetBalanceFloat(f, misc, "Rate"));
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(pMission->GetBalanceString(str, misc, "Name"));
    EXPECT_EQ(std::string(str.c_str()), "fast");
    // The section ends at its brace; another section is not there.
    n = -1;
    EXPECT_FALSE(pMission->GetBalanceInt(n, misc, "Other"));
    EXPECT_FALSE(pMission->GetBalanceInt(n, other, "Speed"));
    // A failed lookup leaves the output as it was, so a caller can set its default beforehand.
    EXPECT_EQ(n, -1);
    // Below its minimum the value still answers; the game goes on.
    EXPECT_TRUE(pMission->GetBalanceIntMin(n, misc, "Speed", 10));
    // The minimum of 10 doesn't raise the value: 7 is returned as written.
    EXPECT_EQ(n, 7);
    Base::CSettingsBlock block;
    EXPECT_TRUE(pMission->GetBalanceBlock(block, Base::CAnsiString("Misc")));
    EXPECT_FALSE(pMission->GetBalanceBlock(block, Base::CAnsiString("TECH")));

    // A complete balance text answers no single key.
    Base::CInBuffer balance(strText.data(), int(strText.size()));
    pMission->SetMissionFileBuffer(balance, true);
    EXPECT_TRUE(pMission->HasBalanceFile());
    // The stored balance text is complete and unread: its bytes left equal the length of the whole
    // text.
    EXPECT_EQ(pMission->GetBalanceFileBuffer().GetBytesLeft(), int(strText.size()));
}

TEST(MissionFiles, OnlyPlainNamesAreFileNames)
{
    // Blanks and single dots are allowed in a plain name.
    for (const char16_t* psz : {u"m1.grumap", u"My Mission", u"a.b"})
        EXPECT_TRUE(IsPlainFileName(Base::CString(psz))) << Base::CString(psz).ToUTF8().c_str();
    // Rejected are the empty name, either kind of slash, a colon, and two dots in a row, even
    // inside a name such as "x..y".
    for (const char16_t* psz : {u"", u"..", u"../m1.grumap", u"a\\b", u"a/b", u"/etc/passwd", u"C:m1", u"x..y"})
        EXPECT_FALSE(IsPlainFileName(Base::CString(psz))) << Base::CString(psz).ToUTF8().c_str();
}

TEST_F(Mission, AThreadStillWaitingGoesWithTheMission)
{
    CMission* pMission =
        Load(Stage("", "<player><actions><action name=\"Wait\" depth=\"1\" Seconds=\"5\"/></actions></player>"), 1);
    // The reference held here keeps the thread object alive after the mission is gone, so its
    // state can still be asked for.
    Base::TRef<CActionListThread> rThread = pMission->GetPlayerLists()[0]->StartThread(nullptr, 0);
    ASSERT_TRUE(rThread);
    EXPECT_FALSE(rThread->HasEnded());
    DestroyMissionIfAny();
    EXPECT_TRUE(rThread->HasEnded());
    // A count of 1 shows that neither the mission nor the time line still refers to the thread.
    EXPECT_EQ(rThread->m_cRef, 1); // only this test's
    // Runs past the moment at which the wait of 5 seconds would have ended; a thread left on the
    // time line would step now, without its mission.
    Advance(600);
}

// The player set-up shows each of its reports whose test holds: one player on one team gives both.
TEST_F(Mission, APlayerSetUpShortOfPlayersAndTeamsShowsBothReports)
{
    m_frontEnd.m_bKeepPlayerReports = true;
    CMission* pMission = Load(Stage("left=\"0\" top=\"0\" right=\"128\" bottom=\"128\"", "<player/>"), 1);
    ASSERT_TRUE(pMission);
    // Loading may already have shown reports, so the list is emptied to leave just those of the
    // direct call below.
    m_frontEnd.m_aMessages.clear();
    pMission->SetUpMissionPlayers(0, Base::CString(u"Me"));
    EXPECT_EQ(m_frontEnd.Texts(),
              (std::vector<std::string>{"There must be at least two players.", "There must be at least two teams."}));
}

// The mission makes the settings' slots anew: the person's slot keeps the name and the flags of
// the person's slot it replaces (an autoplayed slot stays autoplayed, at its difficulty), and a
// computer slot of the mission takes neither.
TEST_F(Mission, ThePersonsSlotKeepsItsNameAndFlags)
{
    // No definitions are given to the load; the two used here are added by hand afterwards, so
    // that their fields can be set.
    CMission* pMission = Load(Stage("left=\"0\" top=\"0\" right=\"128\" bottom=\"128\"", "<player/><player/>"), 0);
    ASSERT_TRUE(pMission);
    SPlayerMissionDef human;
    human.iHumanSlot = 0;
    human.iTeam = 0;
    SPlayerMissionDef computer;
    computer.iTeam = 1;
    pMission->AddPlayerDef(human);
    pMission->AddPlayerDef(computer);

    SGameSettings::SPlayer person;
    person.strName = Base::CString(u"Ann");
    person.idPlayer = 1;
    person.nFlags = SGameSettings::SPlayer::c_nFlagAutoPlay;
    person.SetAutoPlayDifficulty(3);
    // Whatever slots the load left are removed, which makes this person's slot the one to be
    // replaced.
    g_gsGameSettings.aPlayers.RemoveAll();
    g_gsGameSettings.aPlayers.Add(person);
    pMission->SetUpMissionPlayers(0, Base::CString(u"Me"));

    ASSERT_EQ(g_gsGameSettings.aPlayers.Count(), 2);
    const SGameSettings::SPlayer& slotHuman = g_gsGameSettings.aPlayers[0];
    EXPECT_FALSE(slotHuman.bComputer);
    // The name from the old slot wins over the "Me" passed to the call.
    EXPECT_EQ(slotHuman.strName, Base::CString(u"Ann"));
    EXPECT_EQ(slotHuman.nFlags, person.nFlags);
    EXPECT_TRUE(slotHuman.IsComputerPlayed());
    EXPECT_EQ(slotHuman.GetPlayedDifficulty(), 3);
    const SGameSettings::SPlayer& slotComputer = g_gsGameSettings.aPlayers[1];
    EXPECT_TRUE(slotComputer.bComputer);
    EXPECT_EQ(slotComputer.nFlags, 0);
    // The computer's slot has no flags and plays at 2, so the person's 3 has not spread to it.
    EXPECT_EQ(slotComputer.GetPlayedDifficulty(), 2);
}
