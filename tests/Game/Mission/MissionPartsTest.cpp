// Relics and bombs as carried entities, events, mission strings and objectives, conversations and the mission's
// players.
#include "Game/GameMode/Football.h"
#include "Game/Mission/CarriedEntity.h"
#include "Game/Mission/ConvoManager.h"
#include "Game/Mission/MisEvent.h"
#include "Game/Mission/MissionString.h"
#include "Game/Mission/Objective.h"
#include "Game/Mission/Relic.h"
#include "Game/SimpleEvents.h"
#include "Mission/MissionWorldSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Game;
using namespace MissionTest;

namespace
{

// The base fixture supplies players, world and loading; this class adds the simple events and the
// clearing of the conversation queue. Tests here mostly load a small mission text, act on it,
// advance the time line by ticks and compare variables or reported messages.
class MissionParts : public CMissionWorldFixture
{
protected:
    void SetUp() override
    {
        // The simple events are created after the base set-up and destroyed after the base
        // tear-down, so they still exist while the base takes its world apart.
        CMissionWorldFixture::SetUp();
        CreateSimpleEvents();
    }
    void TearDown() override
    {
        // The conversation manager is reached through a global accessor, so a dialog still queued
        // here would otherwise carry over into the next test.
        TheConvoManager()->Clear();
        CMissionWorldFixture::TearDown();
        DestroySimpleEvents();
    }

    // A relic, or a bomb (held in "bomb"), lying on the tile.
    CCarriedEntity* MakeCarried(int x, int y, bool bBomb = false)
    {
        if (bBomb)
            return CFootball::Create(Ti(x, y), nullptr);
        return CRelic::CreateFromRecord(SCreateParams(MO_RELIC, Ti(x, y), m_pNeutralPlayer));
    }

    // Returns the entity a unit holds under a variable name such as "relic" or "bomb". Null stands
    // both for a variable that is absent and for one of another kind, so a null result doesn't
    // tell which of the two it was.
    static CMisEntity* Held(CMisEntity* pUnit, const char16_t* pszName)
    {
        SMissionVariable* p = pUnit->FindVariable(Base::CString(pszName));
        return p && p->nKind == MV_ENTITY ? p->pEntity : nullptr;
    }
};

// Stands in for the front end during conversations: it answers how long a clip lasts and notes
// each dialog when it is shown. Nothing hands it to the manager; constructing it is enough for it
// to receive the calls.
class CConvoRecorder final : public CMissionMessageRecorder
{
public:
    // Seconds, not ticks: 2.5 for "clip" becomes the 250 ticks the conversation test expects.
    // Other names give 0.0.
    double GetSoundDuration(const Base::CString& strAudio) override
    {
        return strAudio == u"clip" ? 2.5 : 0.0;
    }
    // Notes the text and the dialog's length in ticks, in the order shown; the remaining arguments
    // are ignored.
    void ShowConvoDialog(const CDesign*, int, const IGamePlayer*, const Base::CString& strText,
                         const Base::CString&, int ticks) override
    {
        aShown.emplace_back(strText.ToUTF8().c_str(), ticks);
    }
    std::vector<std::pair<std::string, int>> aShown;
};

} // namespace

TEST_F(MissionParts, CarriedEntitiesArePickedUpByTheRightUnits)
{
    Load("<objectives/>");
    CCarriedEntity* pRelic = MakeCarried(5, 5);
    CCarriedEntity* pRelic2 = MakeCarried(6, 5);
    CCarriedEntity* pBomb = MakeCarried(6, 6, true);
    EXPECT_TRUE(pRelic->IsScanScheduled());
    // The flyer at (5, 6) borders both the relic at (5, 5) and the bomb at (6, 6), so being in the
    // air is what keeps it from taking either.
    CTestEntity* pFlyer = MakeEntity(5, 6, m_pPlayer1);
    pFlyer->m_bAir = true;
    // From (4, 5) the walker borders the first relic but not the second at (6, 5), which makes
    // clear which one the first scan can give it.
    CTestEntity* pWalker = MakeEntity(4, 5, m_pPlayer1);

    // The first scan comes 25 ticks after the put-down; the flyer never takes it.
    Advance(25);
    EXPECT_EQ(pRelic->GetCarrier(), nullptr);
    // The scan due at tick 25 has not run after Advance(25); one more tick carries it out.
    Advance(1);
    EXPECT_EQ(pRelic->GetCarrier(), pWalker);
    EXPECT_EQ(Held(pWalker, u"relic"), pRelic);
    // A carried entity is off the map, so its tile is null until it is put down again.
    EXPECT_EQ(pRelic->GetTile(), nullptr);
    // The link is kept on both sides: the unit has a variable named after the thing, and the thing
    // has "holder" pointing back.
    EXPECT_EQ(pRelic->FindVariable(Base::CString(u"holder"))->pEntity, pWalker);
    // The face the computer players read answers the same.
    IGameMisEntity* pHolder = nullptr;
    double dCanPickUp = 0.0;
    EXPECT_TRUE(pRelic->GetEntityVariable(Base::CString(u"holder"), pHolder));
    // The cast makes both pointers the same interface type before they are compared.
    EXPECT_EQ(pHolder, static_cast<IGameMisEntity*>(pWalker));
    EXPECT_TRUE(pRelic->GetNumberVariable(Base::CString(u"canpickup"), dCanPickUp));
    EXPECT_EQ(dCanPickUp, 1.0);
    // An unknown name is answered with false rather than with a default value.
    EXPECT_FALSE(pRelic->GetNumberVariable(Base::CString(u"nothing"), dCanPickUp));
    // No second relic for the walker, but the bomb of the other name is taken too.
    pWalker->SetTile(Tile(5, 5));
    // Ten ticks are enough for another scan. At (5, 5) the walker borders both (6, 5) and (6, 6),
    // so it is the relic it already holds that keeps the second relic on the ground.
    Advance(10);
    EXPECT_EQ(pRelic2->GetCarrier(), nullptr);
    EXPECT_EQ(pBomb->GetCarrier(), pWalker);
    EXPECT_EQ(Held(pWalker, u"bomb"), pBomb);

    // "canpickup" 0 lets units pass.
    CTestEntity* pSecond = MakeEntity(7, 5, m_pPlayer2);
    // The new unit at (7, 5) borders this relic and carries nothing, so it would qualify as a
    // carrier if "canpickup" were not 0.
    pRelic2->SetVariable(SMissionVariable(Base::CString(u"canpickup"), 0.0, pRelic2));
    Advance(50);
    EXPECT_EQ(pRelic2->GetCarrier(), nullptr);

    // "holder" gives the relic at once; the old carrier drops it next to itself first.
    pRelic->SetVariable(
        SMissionVariable(static_cast<CMisEntity*>(pSecond), Base::CString(u"holder"), pRelic));
    EXPECT_EQ(pRelic->GetCarrier(), pSecond);
    EXPECT_EQ(Held(pSecond, u"relic"), pRelic);
    // The former carrier's own variable is cleared too, not just the relic's "holder".
    EXPECT_EQ(Held(pWalker, u"relic"), nullptr);
    EXPECT_EQ(pRelic->GetTile(), nullptr);
    // A carrier that dies drops what it carries where it stood.
    pSecond->Destroy();
    EXPECT_EQ(pRelic->GetCarrier(), nullptr);
    // The relic lands on the dead unit's tile (7, 5), not on (5, 5) where it first lay.
    EXPECT_EQ(pRelic->GetTile(), Tile(7, 5));
    EXPECT_EQ(m_frontEnd.Texts(), std::vector<std::string>());
}

TEST_F(MissionParts, RegisteredEntitiesFireTheirCreateTriggerOnceAndRestoredOnesNever)
{
    Load("<objectives/><regions><region global=\"true\"><trigger type=\"create\"/><actions>" +
         CountAction("created") + "</actions></region></regions>");
    // The counter is set before any entity is made, because it is read below while the trigger has
    // yet to run.
    SetNumber(u"created", 0.0);
    CTestEntity* pUnit = MakeEntity(3, 3, m_pPlayer1);
    EXPECT_TRUE(pUnit->IsMissionRegistered());
    // The restoring mark is static and so holds for whatever entity is made while it is on. It is
    // switched off straight after this one unit; left on, it would also cover the next entity and
    // hide why that one isn't registered.
    CMisEntity::SetRestoring(true);
    CTestEntity* pRestored = MakeEntity(4, 3, m_pPlayer1);
    CMisEntity::SetRestoring(false);
    // Restoring is off again here, so its object type is what keeps this one unregistered.
    CTestEntity* pShot = MakeEntity(5, 3, m_pPlayer1, MO_TYPE(120));
    EXPECT_FALSE(pRestored->IsMissionRegistered());
    EXPECT_FALSE(pShot->IsMissionRegistered());
    EXPECT_EQ(Number(u"created"), 0.0); // by a simple event, once the object is complete
    Advance(1);
    // Three entities were made, but the count is 1: the restored one and the one of type 120 add
    // nothing.
    EXPECT_EQ(Number(u"created"), 1.0);
    Advance(10);
    EXPECT_EQ(Number(u"created"), 1.0);
}

TEST_F(MissionParts, EventsWakeTheirWaitersOnceAndOneCountdownRuns)
{
    CMission* pMission = Load("<objectives/><events>"
                              "<event type=\"custom\" name=\"Go\"><actions>" +
                              CountAction("went") +
                              "</actions></event>"
                              "<event type=\"sometime\" name=\"never\"/>"
                              "<event type=\"playereliminated\" name=\"out1\"><actions>" +
                              CountAction("out") +
                              "</actions></event>"
                              "<event type=\"PlayerEliminated\" name=\"out2\"><actions>" +
                              CountAction("out") + "</actions></event></events>");
    // Four events are written and three are kept: the one of type "sometime" is dropped with a
    // message, and the load goes on.
    ASSERT_EQ(pMission->GetEventList().Count(), 3);
    EXPECT_EQ(m_frontEnd.Texts(), std::vector<std::string>{"unknown event type"});
    SetNumber(u"went", 0.0);
    SetNumber(u"out", 0.0);
    SetNumber(u"after", 0.0);
    CMisEvent* pGo = pMission->GetEvent(0);
    // Names are stored in lower case: "Go" is found as "go".
    EXPECT_EQ(pGo->GetName(), u"go");

    // A waiter resumed with delay 0 steps inside the firing, before the event's own list starts.
    auto pWaiting =
        ReadLinkedList("<action name=\"Wait\" depth=\"1\" Seconds=\"100\"/>" + CountAction("after"));
    // Left alone, the thread would sit in its wait of 100 seconds, far longer than this test runs.
    // So "after" can reach 1 only through the event.
    auto rThread = pWaiting->StartThread(nullptr, 0);
    rThread->RemoveFromTimeLine(); // as "Wait For Event" leaves it
    pGo->AddWaiter(rThread.Get());
    pGo->Fire(nullptr, 0, nullptr);
    EXPECT_EQ(Number(u"after"), 1.0);
    EXPECT_EQ(Number(u"went"), 1.0);
    // Firing empties the waiter list, which is why the second Fire below raises "went" to 2 but
    // leaves "after" at 1.
    EXPECT_EQ(pGo->CountWaiters(), 0);
    pGo->Fire(nullptr, 0, nullptr); // no waiter this time
    EXPECT_EQ(Number(u"after"), 1.0);
    EXPECT_EQ(Number(u"went"), 2.0);

    // A countdown replaced before it expires fires only at the second tick.
    pGo->ScheduleTimedFire(Now() + 10, nullptr, nullptr);
    // There is one pending countdown for events, and this call replaces the one set for tick +10.
    // After 11 ticks "went" is still 2; after 21 it is 3, not 4.
    pGo->ScheduleTimedFire(Now() + 20, nullptr, nullptr);
    Advance(11);
    EXPECT_EQ(Number(u"went"), 2.0);
    Advance(10);
    EXPECT_EQ(Number(u"went"), 3.0);
    // -1 means that no countdown is pending.
    EXPECT_EQ(CMisEvent::GetPendingTick(), -1);

    // Both playereliminated events run, once the player is out.
    CMisEvent::OnPlayerEliminated(m_pPlayer2);
    // The call alone isn't enough: the player is not yet marked as eliminated, so neither event
    // runs.
    EXPECT_EQ(Number(u"out"), 0.0);
    m_pPlayer2->SetEliminated(true);
    CMisEvent::OnPlayerEliminated(m_pPlayer2);
    // Two events ran, one typed "playereliminated" and one "PlayerEliminated", so the type is
    // matched regardless of case.
    EXPECT_EQ(Number(u"out"), 2.0);
}

TEST(MissionText, FormatsOnlyOurOwnConversions)
{
    const double ad[] = {1234.56, 2.5, -7.9};
    // With 1234.56 first, "%.0f" rounds to 1235 while "%d" cuts to 1234. "%%" uses up no value,
    // and "%5.1f" gives the six characters 1234.6 because a width never shortens a number.
    // Conversions that aren't supported, and a lone "%" at the end, are copied as they stand.
    struct
    {
        const char16_t* pszFormat;
        const char* pszExpected;
    } s_aCases[] = {
        {u"%.0f grunk", "1235 grunk"},
        {u"%d and %i", "1234 and 2"},
        {u"100%% %5.1f|%-6.2e|%+g", "100% 1234.6|2.50e+00|-7.9"},
        {u"%s%n%x%", "%s%n%x%"},
        {u"%f %f %f %f", "1234.560000 2.500000 -7.900000 0.000000"}, // a missing value prints 0
    };
    for (const auto& c : s_aCases)
        EXPECT_EQ(std::string(FormatMissionText(Base::CString(c.pszFormat), ad, 3).ToUTF8().c_str()),
                  c.pszExpected)
            << Base::CString(c.pszFormat).ToUTF8().c_str();
    // Width and precision are capped: the text stays short and nothing is read beyond the values.
    const Base::CString strHuge = FormatMissionText(Base::CString(u"%s%n%9999999f%.999999e"), ad, 1);
    // The bound adds the four literal characters, one field of the largest width and one number of
    // the largest precision, with a few characters to spare for point and exponent. One value is
    // passed, so the second number has none of its own.
    EXPECT_LE(strHuge.Length(), 4 + c_nMaxFormatWidth + 3 + c_nMaxFormatPrecision + 8);
    EXPECT_EQ(strHuge.Substring(0, 4), u"%s%n");
}

TEST_F(MissionParts, MissionStringsAndObjectives)
{
    CMission* pMission =
        Load("<objectives><objective name=\"Find It\" team=\"1\" IsInitiallyVisible=\"No\">"
             "<text text=\"%.0f left\"><var value=\"Left\"/></text><completed text=\"Done\"/></objective>"
             "<objective name=\"hidden\" IsInitiallyVisible=\"no\"/><objective name=\"far\" "
             "team=\"9\"/></objectives>");
    // The objective for team 9 is kept by the mission although it names a team this world doesn't
    // have.
    ASSERT_EQ(pMission->GetObjectives().Count(), 3);
    CObjective* pFind = pMission->GetObjective(0);
    EXPECT_EQ(pFind->GetObjectiveName(), u"Find It");
    // The variable name is the prefix "objective." plus the name in lower case with the blank
    // turned into an underscore.
    EXPECT_EQ(pFind->GetName(), u"objective.find_it");
    EXPECT_TRUE(pFind->IsVisible()); // only "no" hides
    EXPECT_FALSE(pMission->GetObjective(1)->IsVisible());
    EXPECT_EQ(m_pTeam2->GetObjectives().Count(), 1); // team numbers count from 0
    EXPECT_EQ(pMission->GetObjective(2)->GetText(), u"");
    // Objectives can also be found by number, counted from 1: the third and last is "objective.3".
    EXPECT_TRUE(FindGlobal(Base::CString(u"objective.3"), MV_OBJECTIVE, false));

    // The text is formatted when it is asked for, so a value set after loading shows: 3.4 with
    // "%.0f" gives "3". The mission writes the variable as "Left", and case doesn't matter.
    SetNumber(u"left", 3.4);
    EXPECT_EQ(pFind->GetText(), u"3 left");
    EXPECT_NE(pFind->GetMouseText(), u"You have completed this mission objective");

    // The front end hears of a completion once, when "is_complete" turns non-zero.
    struct CObjectiveSink final : public CMissionMessageRecorder
    {
        void OnObjectiveChanged(const IGameObjective* p) override { aChanged.push_back(p); }
        std::vector<const IGameObjective*> aChanged;
    } sink;
    pFind->SetComplete(true);
    pFind->SetComplete(true);
    // The third attempt goes through the variable. The value was already non-zero, so changing it
    // to 2 is no new completion and the sink still holds one entry.
    pFind->SetVariable(SMissionVariable(Base::CString(u"is_complete"), 2.0, pFind));
    EXPECT_EQ(sink.aChanged, std::vector<const IGameObjective*>{pFind});
    EXPECT_EQ(pFind->GetText(), u"Done");
    EXPECT_EQ(pFind->GetMouseText(), u"You have completed this mission objective");

    // Six variables format; seven give the error and an empty text.
    CMissionString six, seven;
    six.Set(Base::CString(u"%.0f%.0f%.0f%.0f%.0f%.0f"));
    // One conversion but seven variables: the limit counts variables, not the conversions in the
    // format.
    seven.Set(Base::CString(u"%.0f"));
    for (int i = 0; i < 7; ++i)
    {
        // Both strings are filled in one loop of seven turns; the first takes part in six of them.
        if (i < 6)
            six.AddVariable(Base::CString(u"left"));
        seven.AddVariable(Base::CString(u"left"));
    }
    // A MisString parameter owns the string of its child element.
    auto pCountdown = ReadLinkedList("<action name=\"Countdown Timer\" depth=\"1\" Seconds=\"1\">"
                                     "<Mouseover text=\"%.0f s\"><var value=\"left\"/></Mouseover></action>");
    const SParameter* pMouseover = (*pCountdown)[0]->GetDef().FindParam(u"Mouseover");
    ASSERT_TRUE(pMouseover && pMouseover->bSet);
    EXPECT_EQ(pMouseover->FormatMisString(nullptr), u"3 s");
    EXPECT_EQ(six.Format(nullptr), u"333333");
    EXPECT_EQ(seven.Format(nullptr), u"");
    const std::vector<std::string> aTexts = sink.Texts();
    // Adding the seventh variable and formatting give one message between them, and it quotes the
    // format text.
    EXPECT_EQ(std::count(aTexts.begin(), aTexts.end(), "mission string has too many variables: %.0f"), 1);
}

TEST_F(MissionParts, ConversationsLastByTheirClipOrTextAndPlayInTurn)
{
    Load("<objectives/>");
    CConvoRecorder sink;
    SetNumber(u"shown", 0.0);
    auto pList = ReadLinkedList(CountAction("shown"));
    CConvoManager* pConvo = TheConvoManager();
    // Twenty characters last 600 ticks and the single character "c" lasts 315; both agree with 300
    // ticks plus 15 for each character.
    const Base::CString str20(u"twenty characters!!!");
    // AddDialog returns the ticks until the whole queue has played, not the length of the new
    // dialog: 600, then 850, then 1165.
    EXPECT_EQ(pConvo->AddDialog(nullptr, 0, m_pPlayer1, str20, Base::CString(), nullptr, nullptr), 600);
    // The clip's 2.5 seconds decide here: 250 ticks are added, where the text "b" would have given
    // 315.
    EXPECT_EQ(pConvo->AddDialog(nullptr, 0, m_pPlayer1, Base::CString(u"b"), Base::CString(u"clip"),
                                pList.get(), nullptr),
              850);
    EXPECT_EQ(
        pConvo->AddDialog(nullptr, 0, m_pPlayer1, Base::CString(u"c"), Base::CString(), nullptr, nullptr),
        850 + 315);
    EXPECT_EQ(sink.aShown, (std::vector<std::pair<std::string, int>>{{"twenty characters!!!", 600}}));
    EXPECT_EQ(Number(u"shown"), 0.0); // the list starts when its dialog is shown
    Advance(601);
    EXPECT_EQ(sink.aShown.size(), 2u);
    EXPECT_EQ(sink.aShown[1].second, 250);
    EXPECT_EQ(Number(u"shown"), 1.0);
    // The second dialog came up at tick 600 and one tick of it has passed, so 249 remain, plus the
    // third dialog's full 315: 564.
    EXPECT_EQ(pConvo->GetQueueDuration(), 250 + 315 - 1);
    // The mission's end leaves the queue empty and off the time line.
    DestroyMissionIfAny();
    pList.release(); // the mission's end deleted it
    EXPECT_EQ(pConvo->CountQueued(), 0);
    EXPECT_FALSE(pConvo->IsInTimeLine());
}

TEST_F(MissionParts, MissionPlayersAreNumberedAroundTheLocalPlayer)
{
    // The local human's settings number is 2: the computers take 1 and 3.
    class CThreeDefs final : public CMissionMessageRecorder
    {
    public:
        // Runs inside CreateMissionIfNeeded. It hands over the definitions and the stage to play
        // before LoadMission reads the text.
        void OnMissionLoaded(IMission* pMission, SGameSettings& gs) override
        {
            const int axStart[] = {10, 10, 5, 4};
            for (int i = 0; i < 4; ++i)
            {
                SPlayerMissionDef def;
                // The third definition has no name, which leads to the "CPU3" expected below, made
                // from its player number.
                def.strName = i == 2 ? Base::CString() : Base::CString(u"Def") + Base::CString::IntToStr(i);
                def.iTeam = uint8_t(i % 2);
                // A human slot of 0 marks the second definition as the local human's; -1 leaves
                // the others to computers.
                def.iHumanSlot = i == 1 ? 0 : -1;
                def.iStage = i < 2 ? 0 : 1; // the last two belong to another stage
                def.xStart = axStart[i];
                def.yStart = 10;
                pMission->AddPlayerDef(def);
            }
            SMissionSettings settings;
            settings.iStageToPlay = 0;
            pMission->SetMissionSettings(0, settings, 0);
            gs.core.mapInfo.nFixedMapSize = 96;
            const std::string strFile =
                "<root><stages><stage right=\"96\" bottom=\"96\"><players/><objectives/>"
                "</stage></stages></root>";
            Base::CInBuffer document(strFile.data(), int(strFile.size()));
            std::unique_ptr<Bedrox::IXmlRead> pReader(
                Bedrox::IXmlRead::Create(document, Bedrox::g_pXmlReadSink_DoNothingOnErrors, u"t"));
            pMission->LoadMission(*pReader, gs);
        }
    } frontEnd;
    g_gsGameSettings = SGameSettings();
    g_gsGameSettings.core.nMapType = SGameSettings::MT_CUSTOM;
    SGameSettings::SPlayer local;
    local.strName = u"Me";
    // The number 2 was chosen so that the computers must be numbered around it, instead of simply
    // following the human.
    local.idPlayer = 2;
    g_gsGameSettings.aPlayers.Add(local);
    ASSERT_TRUE(CreateMissionIfNeeded(g_gsGameSettings));
    const auto& aSlots = g_gsGameSettings.aPlayers;
    // The definition 5 tiles inside another stage plays; the one 4 tiles inside does not.
    ASSERT_EQ(aSlots.Count(), 3);
    EXPECT_EQ(aSlots[0].idPlayer, 1);
    EXPECT_EQ(aSlots[0].strName, u"Def0");
    EXPECT_TRUE(aSlots[0].bComputer);
    EXPECT_EQ(aSlots[1].idPlayer, 2);
    EXPECT_FALSE(aSlots[1].bComputer);
    EXPECT_EQ(aSlots[2].idPlayer, 3);
    EXPECT_EQ(aSlots[2].strName, u"CPU3");
    // The slot points into the mission's own definitions, and skipping the fourth one doesn't
    // shift the index: slot 2 uses definition 2.
    EXPECT_EQ(aSlots[2].pMissionPlayer, &TheMission()->GetPlayerDefs()[2]);
    EXPECT_TRUE(g_gsGameSettings.core.bMissionPlayers);
    EXPECT_EQ(frontEnd.Texts(), std::vector<std::string>());
}

TEST_F(MissionParts, ScrimmageSlotsTakeDefinitionsByTeamAndPositionAndExtrasGoToNewComputers)
{
    class CScrimmageDefs final : public CMissionMessageRecorder
    {
    public:
        void OnMissionLoaded(IMission* pMission, SGameSettings&) override
        {
            // Team 0 positions 2 and 1, then an extra computer for team 0 and a pool entry of team 1.
            const int aiPosition[] = {2, 1, 0, 0};
            for (int i = 0; i < 4; ++i)
            {
                SPlayerMissionDef def;
                def.strName = Base::CString(u"S") + Base::CString::IntToStr(i);
                def.iScrimmageTeam = i < 3 ? 0 : 1;
                def.iScrimmagePosition = aiPosition[i];
                def.bExtraComputer = i == 2 ? 1 : 0;
                pMission->AddPlayerDef(def);
            }
            // No mission text is read in this test; the definitions and settings are all that the
            // assignment needs.
            pMission->SetMissionSettings(0, SMissionSettings(), 0);
        }
    } frontEnd;
    g_gsGameSettings = SGameSettings();
    g_gsGameSettings.core.nMapType = SGameSettings::MT_CUSTOM;
    g_gsGameSettings.core.mapInfo.bScrimmage = true;
    const char16_t* apszNames[] = {u"Ann", u"Bob", u"Cid"};
    for (int i = 0; i < 3; ++i)
    {
        SGameSettings::SPlayer slot;
        slot.strName = apszNames[i];
        slot.idPlayer = uint8_t(i + 1);
        // Ann and Bob are on team 0, Cid is on team 1.
        slot.iTeam = uint8_t(i < 2 ? 0 : 1);
        g_gsGameSettings.aPlayers.Add(slot);
    }
    ASSERT_TRUE(CreateMissionIfNeeded(g_gsGameSettings));
    // Called after creation, when the mission and the three slots exist. It sets the slots'
    // definitions and appends a slot for the extra computer.
    TheMission()->AssignScrimmagePlayers(g_gsGameSettings, 0);
    const auto& aSlots = g_gsGameSettings.aPlayers;
    const auto& aDefs = TheMission()->GetPlayerDefs();
    ASSERT_EQ(aSlots.Count(), 4);
    EXPECT_EQ(aSlots[3].strName, u"S2");
    // The added computer takes the next number after 1 to 3.
    EXPECT_EQ(aSlots[3].idPlayer, 4);
    EXPECT_TRUE(aSlots[3].bComputer);
    EXPECT_EQ(aSlots[3].pMissionPlayer, &aDefs[2]); // the extra computer's own definition
    EXPECT_EQ(aSlots[0].pMissionPlayer, &aDefs[1]); // first in team order: position 1
    EXPECT_EQ(aSlots[1].pMissionPlayer, &aDefs[0]);
    // The pool holds a single entry, so the draw has one possible result.
    EXPECT_EQ(aSlots[2].pMissionPlayer, &aDefs[3]); // drawn from team 1's pool
}
