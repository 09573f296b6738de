/*
 * Turns short lists of action names and depths into XML, reads and links them, and compares the
 * result with expected text. ReadList builds and links one list, Shape flattens it to one string
 * per action, and LinkerTexts filters what was reported on the way. Each test creates its message
 * recorder before its first ReadList, because messages arise during reading and linking. A
 * recorder keeps collecting across lists, so a test that reads several checks them in order.
 */
#include "Bedrox/XmlRead.h"
#include "Game/Mission/ActionList.h"
#include "Mission/MissionTestSupport.h"

#include "Game/Mission/MissionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// One action per (name, depth); every parameter is left to the linker's defaults.
std::unique_ptr<Game::CActionList> ReadList(const std::vector<std::pair<const char*, int>>& actions)
{
    std::string strDocument = "<root><actions>";
    for (const auto& [pszName, nDepth] : actions)
        strDocument += std::string("<action name=\"") + pszName + "\" depth=\"" + std::to_string(nDepth) + "\"/>";
    strDocument += "</actions></root>";
    // The buffer is given a pointer into strDocument, so the string must be finished before this
    // line and stay in scope until the list is linked.
    Base::CInBuffer buffer(strDocument.data(), int(strDocument.size()));
    std::unique_ptr<Bedrox::IXmlRead> pReader(
        Bedrox::IXmlRead::Create(buffer, Bedrox::g_pXmlReadSink_DoNothingOnErrors, u"test.xml"));
    Game::BuildActionCatalogue();
    auto pList = std::make_unique<Game::CActionList>(*pReader, u"main");
    pList->Link();
    return pList;
}

// The list after linking as "name depth" per action, a "Goto" with its target, a nest with its end.
std::vector<std::string> Shape(const Game::CActionList& list)
{
    std::vector<std::string> shape;
    for (int i = 0; i < list.Count(); ++i)
    {
        Game::CAction* pAction = list[i];
        std::string str = std::string(pAction->GetName().ToUTF8().c_str()) + " " + std::to_string(pAction->GetDepth());
        // The link is printed for a "Goto" alone. An "Else" keeps the address of its "If
        // Condition" there, which would differ from run to run.
        if (pAction->GetType() == Game::AT_GOTO)
            str += " ->" + std::to_string(pAction->GetLink());
        // The nest end is the index of the first action after the nest, inserted actions included.
        // It equals Count() when the nest closes the list.
        if (Game::CNestAction* pNest = pAction->CastToNestAction())
            str += " end " + std::to_string(pNest->GetNestEnd());
        shape.push_back(str);
    }
    return shape;
}

// The linker's own texts, without the warnings about expressions these bare actions leave unset.
std::vector<std::string> LinkerTexts(const CMissionMessageRecorder& messages)
{
    std::vector<std::string> texts;
    for (const std::string& str : messages.Texts())
        if (str.find("was not set") == std::string::npos)
            texts.push_back(str);
    return texts;
}

// Indices in the expected shapes count the inserted jumps. In the first case "While Condition" is
// 0 and its body 1 and 2, so the jump back lands at 3 and the nest ends at 4. In the "Break" case
// the jump sits just before the "Break", at 2, and targets 5, the "Wait" behind the "Repeat".
TEST(ActionList, TheLinkerInsertsLoopJumpsAndNestEnds)
{
    CMissionMessageRecorder messages;
    struct
    {
        std::vector<std::pair<const char*, int>> actions;
        std::vector<std::string> shape;
    } const cases[] = {
        {{{"While Condition", 1}, {"Wait", 2}, {"Stop", 2}, {"Stop", 1}},
         {"While Condition 1 end 4", "Wait 2", "Stop 2", "Goto 1 ->0", "Stop 1"}},
        // The virtual end at depth 1 closes both nests of a list that ends at depth 3.
        {{{"While Condition", 1}, {"Repeat", 2}, {"Wait", 3}},
         {"While Condition 1 end 5", "Repeat 2 end 4", "Wait 3", "Goto 1 ->1", "Goto 1 ->0"}},
        // "Break" jumps past the "Repeat" around the "If Condition".
        {{{"Repeat", 1}, {"If Condition", 2}, {"Break", 3}, {"Wait", 1}},
         {"Repeat 1 end 5", "If Condition 2 end 4", "Goto 3 ->5", "Break 3", "Goto 1 ->0", "Wait 1"}},
        // Outside any loop a "Break" gets no jump; an "If" needs no jump back.
        {{{"If Condition", 1}, {"Break", 2}, {"Wait", 1}}, {"If Condition 1 end 2", "Break 2", "Wait 1"}},
        {{{"Wait For Actions", 1}, {"Trigger Event", 2}},
         {"Wait For Actions 1 end 3", "Trigger Event 2", "Wait For Actions - End Of Nest 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shape(*ReadList(c.actions)), c.shape);
    // One recorder covers all the cases, so a single linker message from any of them fails here.
    EXPECT_TRUE(LinkerTexts(messages).empty());
}

// An empty nest gets no jump back, and its end is simply the next index: 1 for the action at 0, 2
// for the action at 1.
TEST(ActionList, EmptyNestsAreReportedAndSkipped)
{
    CMissionMessageRecorder messages;
    auto pList = ReadList({{"For Each", 1}, {"If Condition", 1}, {"Wait", 1}});
    EXPECT_EQ(Shape(*pList), (std::vector<std::string>{"For Each 1 end 1", "If Condition 1 end 2", "Wait 1"}));
    EXPECT_EQ(LinkerTexts(messages), (std::vector<std::string>{"For Each is empty (it has no sub actions) (in main)",
                                                          "If Condition is empty (it has no sub actions) (in main)"}));
    // An empty "For Each" is an error, any other empty nest a warning.
    std::vector<int> aKinds;
    // Texts() gives no message kind, so the kinds are taken from the recorded pairs, where first
    // is the kind and second the text.
    for (const auto& message : messages.m_aMessages)
        if (message.second.find("is empty") != std::string::npos)
            aKinds.push_back(message.first);
    EXPECT_EQ(aKinds, (std::vector<int>{Game::MM_READING, Game::MM_RUNNING}));
}

TEST(ActionList, ElseIsLinkedToItsIfAndMisplacedOnesAreReported)
{
    CMissionMessageRecorder messages;
    auto pList = ReadList({{"If Condition", 1}, {"Wait", 2}, {"Else", 1}, {"Stop", 2}});
    // The link of an "Else" is a pointer stored as an integer, not an index. The "Else" is still
    // at 2 because an "If Condition" has no jump inserted.
    EXPECT_EQ((*pList)[2]->GetLink(), reinterpret_cast<intptr_t>((*pList)[0]));
    EXPECT_TRUE(LinkerTexts(messages).empty());

    auto pTop = ReadList({{"Else", 1}, {"Wait", 2}});
    EXPECT_EQ(pTop->Count(), 2);
    EXPECT_EQ((*pTop)[0]->GetLink(), 0);
    EXPECT_EQ(LinkerTexts(messages), (std::vector<std::string>{"'Else' is not following an 'If Condition'.  See line 1.  "
                                                          "Error found in action list (main) containing Else, Wait"}));
}

TEST(ActionList, DepthsThatJumpAreReportedOnceAndNoNestIsClosedTwice)
{
    CMissionMessageRecorder messages;
    // The step from depth 1 to 3 leaves the actions as they were, and linking goes on: the later
    // "Repeat" at 3 still gets its jump at 5 and its end at 6.
    auto pList = ReadList({{"Wait", 1}, {"Wait", 3}, {"Wait", 1}, {"Repeat", 1}, {"Wait", 2}});
    EXPECT_EQ(Shape(*pList),
              (std::vector<std::string>{"Wait 1", "Wait 3", "Wait 1", "Repeat 1 end 6", "Wait 2", "Goto 1 ->3"}));
    EXPECT_EQ(LinkerTexts(messages),
              (std::vector<std::string>{"action list (main) is malformed: its nest depths rise by more than one"}));
}

TEST(ActionList, CommentsAndUnknownNamesMakeNoActionAndWaitablesKnowTheirWaitNest)
{
    CMissionMessageRecorder messages;
    auto pList = ReadList({{"Comment", 1}, {"Goto", 1}, {"unit", 1}, {"Wait For Actions", 1}, {"Move To Location", 2}});
    // Of five names two remain, and the end marker inserted for "Wait For Actions" makes three.
    // "Comment" is dropped silently, while "Goto" is refused by name although the linker inserts
    // actions of that name itself.
    ASSERT_EQ(pList->Count(), 3);
    ASSERT_NE((*pList)[1]->CastToWaitableAction(), nullptr);
    EXPECT_EQ((*pList)[1]->CastToWaitableAction()->GetWaitForActions(), (*pList)[0]);
    EXPECT_EQ(LinkerTexts(messages), (std::vector<std::string>{"unknown action type (Goto) in mission file",
                                                          "unknown action type (unit) in mission file"}));
}

} // namespace
