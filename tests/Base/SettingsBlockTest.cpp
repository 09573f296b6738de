/*
 * Checks how a named section is cut out of a larger settings text and how its "key = value" lines
 * are read as numbers, strings and lists. A block gathers error messages as reads fail, so a test
 * that compares the whole message needs a new block. Two faster paths, an indexed text and a key
 * index inside a block, are held against plain searches of the same text. The rest covers saving
 * and loading through byte buffers and the free parsing functions the tests call directly.
 */
#include "outside/Base/SettingsBlock.h"

#include "base/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Base::CAnsiString;
using Base::CSettingsBlock;
using Base::CString;

namespace
{

// A mission-like text: the section is mentioned before it is defined, sits beside a section
// whose name it starts, and carries comments, blank lines and Windows line ends.
const char* const c_pszMission = "<Mission>\r\n"
                                 "  The GLOBAL block below overrides balance.txt.\r\n"
                                 "GLOBAL\r\n"
                                 "is mentioned here without a brace\r\n"
                                 "BUILD_PLAN_10\n"
                                 "{\n"
                                 "  Step = wrong plan\n"
                                 "}\n"
                                 "  global   // the real one\r\n"
                                 "\r\n"
                                 "  {\r\n"
                                 "    StartGrunk = 500   // comment\r\n"
                                 "    startgrunk = 600\r\n"
                                 "    Speed=  +2.5e1 \r\n"
                                 "    Name = Big Map = yes\r\n"
                                 "    Races = human, mutant  machine,,\r\n"
                                 "    Negative = -12\r\n"
                                 "    Empty =\r\n"
                                 "    Broken = 12abc\r\n"
                                 "    Huge = 99999999999\r\n"
                                 "    NotFinite = inf\r\n"
                                 "  }\r\n"
                                 "BUILD_PLAN_1\n"
                                 "{\n"
                                 "  Step = first plan\n"
                                 "}\n"
                                 "</Mission>\r\n";

// Copies into a std::string so that GoogleTest compares and prints the contents. The copy stops at
// a zero byte, so text that may hold one is checked by its length instead.
std::string Narrow(const CAnsiString& str)
{
    return str.c_str();
}

std::u16string Wide(const CString& str)
{
    return str.c_str();
}

// Returns a new block on each call, which keeps the error messages of one check out of the next.
CSettingsBlock MakeGlobal()
{
    return CSettingsBlock("GLOBAL", c_pszMission, u"mission.xml");
}

} // namespace

TEST(SettingsBlock, FindsTheSectionByNameInALargerText)
{
    CSettingsBlock global = MakeGlobal();
    EXPECT_TRUE(global.GetErrorMsg().IsEmpty());
    EXPECT_EQ(global.GetRequiredInt("STARTGRUNK"), 500); // first line of a key wins
    // The key ends at the first equals sign; a later one belongs to the value.
    EXPECT_EQ(Narrow(global.GetRequiredString("name")), "Big Map = yes");
    // Both build plans have a Step line, so a cut that ran past the closing brace or began too
    // early could find one.
    EXPECT_EQ(Narrow(global.GetSettingAsString("Step")), ""); // other sections stay outside

    // BUILD_PLAN_10 comes first in the text and begins with this name, so matching a mere prefix
    // would give "wrong plan".
    CSettingsBlock plan1("build_plan_1", c_pszMission, u"mission.xml");
    EXPECT_EQ(Narrow(plan1.GetRequiredString("Step")), "first plan");
    CSettingsBlock plan10("BUILD_PLAN_10", c_pszMission, u"mission.xml");
    EXPECT_EQ(Narrow(plan10.GetRequiredString("Step")), "wrong plan");

    CSettingsBlock missing("BUILD_PLAN_2", c_pszMission, u"mission.xml");
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_TRUE(missing.GetErrorMsg().IsEmpty()); // an absent section is no error by itself
}

TEST(SettingsBlock, ReadsNumbersStringsAndLists)
{
    CSettingsBlock global = MakeGlobal();
    // A leading plus and an exponent are accepted: +2.5e1 is 25.
    EXPECT_FLOAT_EQ(global.GetRequiredFloat("Speed"), 25.0f);
    EXPECT_EQ(global.GetRequiredInt("Negative"), -12);
    // A key with nothing after the equals sign counts as present, so even the required read
    // records no error.
    EXPECT_EQ(Narrow(global.GetRequiredString("Empty")), "");

    Base::TStack<CAnsiString> aRaces;
    EXPECT_TRUE(global.GetSettingAsList(aRaces, "Races"));
    // Commas and blanks both separate items, and empty items are dropped: "human, mutant
    // machine,," gives three.
    ASSERT_EQ(aRaces.Count(), 3);
    EXPECT_EQ(Narrow(aRaces[0]), "human");
    EXPECT_EQ(Narrow(aRaces[2]), "machine");
    EXPECT_FALSE(global.GetSettingAsList(aRaces, "Nope"));
    // A read that finds no key leaves the list as it was.
    EXPECT_EQ(aRaces.Count(), 3);

    int n = 7;
    float f = 1.5f;
    // These forms report a missing key by returning false and must leave the variable alone, so a
    // caller can set its default beforehand.
    EXPECT_FALSE(global.GetSettingAsInt(n, "Nope"));
    EXPECT_FALSE(global.GetSettingAsFloat(f, "Nope"));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(f, 1.5f);
    // Here the second argument is the default for a missing key.
    EXPECT_EQ(global.GetSettingAsInt("Nope", 42), 42);
    EXPECT_EQ(global.GetSettingAsFloat("Nope", -3.0f), -3.0f);
    EXPECT_TRUE(global.GetSettingAsInt(n, "StartGrunk"));
    EXPECT_EQ(n, 500);
    // Optional reads of missing keys are not errors.
    EXPECT_TRUE(global.GetErrorMsg().IsEmpty());
}

TEST(SettingsBlock, BadReadsRecordErrorsNamingThePlace)
{
    struct SCase
    {
        const char* pszKey;
        const char16_t* pszExpected;
    } aCases[] = {
        {"Missing", u"mission.xml: section GLOBAL: the setting \"Missing\" is missing."},
        {"Broken", u"mission.xml: section GLOBAL, \"Broken = 12abc\": not a whole number."},
        {"Huge", u"mission.xml: section GLOBAL, \"Huge = 99999999999\": not a whole number."},
        {"Speed", u"mission.xml: section GLOBAL, \"Speed = +2.5e1\": not a whole number."},
        {"Empty", u"mission.xml: section GLOBAL, \"Empty = \": not a whole number."},
    };
    // The messages rebuild the line in a uniform shape, so "Speed=  +2.5e1" is quoted as "Speed =
    // +2.5e1". That value is a valid float but not a whole number, and 99999999999 does not fit a
    // 32-bit int.
    for (const SCase& c : aCases)
    {
        CSettingsBlock global = MakeGlobal();
        EXPECT_EQ(global.GetRequiredInt(c.pszKey), 0) << c.pszKey;
        EXPECT_EQ(Wide(global.GetErrorMsg()), c.pszExpected) << c.pszKey;
    }

    CSettingsBlock global = MakeGlobal();
    // An infinite value is refused like any other text that is not a number, and the read answers
    // 0.
    EXPECT_EQ(global.GetRequiredFloat("NotFinite"), 0.0f);
    // In the required reads the second argument is a minimum, not a default as in the optional
    // ones. A value below it is still returned.
    EXPECT_EQ(global.GetRequiredInt("Negative", 0), -12); // the value read, with the error
    EXPECT_EQ(global.GetRequiredFloat("Speed", 30.0f), 25.0f);
    EXPECT_EQ(global.GetRequiredInt("StartGrunk", 500), 500); // the minimum itself is fine
    // Called just for the error it records.
    global.GetRequiredString("Absent");
    // Messages stand in the order of the reads, joined by line breaks with none after the last.
    // StartGrunk equals its minimum and so adds no line.
    EXPECT_EQ(Wide(global.GetErrorMsg()),
              u"mission.xml: section GLOBAL, \"NotFinite = inf\": not a number.\r\n"
              u"mission.xml: section GLOBAL, \"Negative = -12\": below the minimum of 0.\r\n"
              u"mission.xml: section GLOBAL, \"Speed = +2.5e1\": below the minimum of 30.\r\n"
              u"mission.xml: section GLOBAL: the setting \"Absent\" is missing.");

    // An optional read of a malformed value answers the default and still reports the value.
    CSettingsBlock optional = MakeGlobal();
    EXPECT_EQ(optional.GetSettingAsInt("Broken", 3), 3);
    EXPECT_FALSE(optional.GetErrorMsg().IsEmpty());
}

TEST(SettingsBlock, UnclosedSectionIsAnError)
{
    CSettingsBlock block("GLOBAL", "GLOBAL\n{\nA = 1\n", u"balance.txt");
    // The lines after an unclosed brace are dropped, so A cannot be read even though its line is
    // in the text.
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_EQ(Wide(block.GetErrorMsg()), u"balance.txt: section GLOBAL has no closing \"}\".");
    EXPECT_EQ(block.GetRequiredInt("A"), 0);
}

// The indexed text cuts every block as a search of the whole text does: the first section of
// a name, a name mentioned without a brace passed by, case ignored, an absent section empty and
// an unclosed one an error.
TEST(SettingsBlock, AnIndexedTextCutsTheBlocksAWholeTextSearchCuts)
{
    // Adds a second GLOBAL, which must lose to the first, and an unclosed OPEN. OPEN stands last
    // so that no later brace can close it.
    const std::string strText = std::string(c_pszMission) + "GLOBAL\n{\nStartGrunk = 1\n}\nOPEN\n\n{\nA = 1\n";
    const Base::CSettingsText text(strText.c_str());
    // Covers other case, a trailing blank, a name that starts another, absent names, an empty name
    // and a line of prose.
    for (const char* pszName : {"GLOBAL", "global ", "BUILD_PLAN_1", "build_plan_10", "BUILD_PLAN_2", "Mission", "OPEN", "",
                                "is mentioned here without a brace"})
    {
        SCOPED_TRACE(pszName);
        // The block built from the whole text is the yardstick; the cut one must match it in text,
        // errors and name.
        CSettingsBlock searched(pszName, strText.c_str(), u"mission.xml");
        CSettingsBlock cut = text.CutBlock(pszName, u"mission.xml");
        EXPECT_EQ(Narrow(searched.GetText()), Narrow(cut.GetText()));
        EXPECT_EQ(Wide(searched.GetErrorMsg()), Wide(cut.GetErrorMsg()));
        EXPECT_EQ(Narrow(searched.GetName()), Narrow(cut.GetName()));
    }
    // The comparison above would pass if both ways were wrong alike, so two results are also
    // checked on their own. 500 comes from the first GLOBAL, where the appended one has 1.
    EXPECT_EQ(text.CutBlock("GLOBAL", u"mission.xml").GetRequiredInt("StartGrunk"), 500);
    EXPECT_FALSE(text.CutBlock("OPEN", u"mission.xml").GetErrorMsg().IsEmpty());
}

// A block answers its keys from an index of its lines: each answer is the walk's over the same
// text, for keys that sort beside each other, differ in case only, repeat, or name no line.
TEST(SettingsBlock, KeyLookUpsAnswerAsTheWalkOfTheLines)
{
    // The keys are chosen to strain a sorted index: Key, Key2, KE and Key_A are near neighbours,
    // and key repeats Key in another case. One key holds a blank, one is empty, and one starts
    // with a byte above 0x7F, which is negative where char is signed. One line has its equals sign
    // behind the comment mark.
    const char* const pszText = "S\n{\n"
                                "  Key = 1\n"
                                "  Key2 = 2\n"
                                "  KE = 3\n"
                                "  key = 4 // the first wins\n"
                                "  Key_A = 5\n"
                                "  KEY[B] = 6\n"
                                "  Ke y = 7\n"
                                "  \xC4rger = 8\n"
                                "  = 9\n"
                                "  Comment // = 10\n"
                                "  Equals = a = b\n"
                                "  Blank =   \n"
                                "}\n";
    const CSettingsBlock block("S", pszText, u"t.txt");
    // Copied before any look-up, so the copy must answer correctly without help from earlier reads
    // of the original.
    const CSettingsBlock copy = block;
    // Mixes keys that are present with near misses. The bytes C4 and E4 differ by 0x20, the same
    // gap as between ASCII capitals and small letters; whether they match or not, index and walk
    // must agree.
    const char* const apszKeys[] = {"key",    "KEY2",  "Ke",       "k",        "Key3", "key_a", "Key[b]",
                                    "ke y",   "Ke  y", "\xC4RGER", "\xE4rger", "",     "  ",    "Comment",
                                    "Equals", "Blank", "Key = 1",  "Key // x", "ZZZ",  "\x01"};
    for (const char* pszKey : apszKeys)
    {
        CAnsiString strWalked;
        // Walks the lines of the same text without the block's index and so supplies the expected
        // answer.
        const bool bWalked =
            Base::FindSettingValue(block.GetText().c_str(), block.GetText().Length(), pszKey, strWalked);
        // The original is asked before and after the copy, so an answer that changed on a repeated
        // look-up would show.
        for (const CSettingsBlock* pBlock : {&block, &copy, &block})
        {
            CAnsiString str;
            EXPECT_EQ(pBlock->GetSettingAsString(str, pszKey), bWalked) << pszKey;
            // Both strings start empty, so the comparison also holds for a key that is not found.
            EXPECT_EQ(Narrow(str), Narrow(strWalked)) << pszKey;
        }
    }
    CAnsiString str;
    EXPECT_TRUE(block.GetSettingAsString(str, "KEY"));
    // An answer fixed by hand, in case walk and index err alike: the first Key line wins over "key
    // = 4".
    EXPECT_EQ(Narrow(str), "1");
    // A default-constructed block has no lines, and a look-up in it must simply fail.
    EXPECT_FALSE(CSettingsBlock().GetSettingAsString(str, "Key"));
}

TEST(SettingsBlock, SaveAndLoadRoundTrip)
{
    const CSettingsBlock global = MakeGlobal();
    Base::COutBuffer out;
    global.Save(out);
    // An empty block follows in the same buffer, so the second load works only if the first reads
    // exactly its own bytes.
    CSettingsBlock().Save(out);

    Base::CInBuffer in(out);
    // The second target starts with content, which loading the empty block must clear away.
    CSettingsBlock loaded, empty("X", "X\n{\nA=1\n}\n", u"x");
    ASSERT_TRUE(loaded.Load(in));
    ASSERT_TRUE(empty.Load(in));
    EXPECT_FALSE(in.HasError());
    // Nothing is left over, so the two loads consumed all that the two saves wrote.
    EXPECT_EQ(in.GetBytesLeft(), 0);
    EXPECT_EQ(Narrow(loaded.GetName()), "GLOBAL");
    EXPECT_EQ(Narrow(loaded.GetText()), Narrow(global.GetText()));
    EXPECT_EQ(Wide(loaded.GetSource()), u"mission.xml");
    EXPECT_EQ(loaded.GetRequiredInt("StartGrunk"), 500);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.GetName().IsEmpty());

    // A stray zero byte in a settings file must not make the saved block unreadable.
    const char achText[] = "A\n{\nK = 1\0x\n}\n";
    // The length is passed explicitly because a search for the terminator would stop at the
    // embedded zero. One is taken off sizeof for the terminator that the literal adds.
    const CSettingsBlock withZero("A", CAnsiString(int(sizeof(achText)) - 1, int(sizeof(achText)) - 1, achText),
                                  u"balance.txt");
    // "K = 1" makes five characters; the zero byte, the x and the line end bring it to 8. A text
    // cut at the zero byte would be shorter.
    ASSERT_EQ(withZero.GetText().Length(), 8);
    Base::COutBuffer outZero;
    withZero.Save(outZero);
    Base::CInBuffer inZero(outZero);
    ASSERT_TRUE(loaded.Load(inZero));
    EXPECT_EQ(loaded.GetText().Length(), 8);
}

TEST(SettingsBlock, LoadRefusesBadData)
{
    // The first three inputs fail at the name: no data, a length of 5 with two bytes following,
    // and a length byte that reads as negative. The last has a complete name but announces a
    // source of 3 characters and supplies two, at two bytes each.
    struct SCase
    {
        std::string bytes;
        const char* pszWhat;
    } aCases[] = {
        {"", "nothing"},
        {std::string{'\x05', 'A', 'B'}, "name longer than the data"},
        {std::string{'\xFF'}, "negative length"},
        {std::string{'\x01', 'A', '\x00', '\x03', 'a', '\0', 'b', '\0'}, "source cut short"},
    };
    for (const SCase& c : aCases)
    {
        // The block starts filled, so the emptiness checked below must come from the failed load,
        // which may not leave old or half-read content behind.
        CSettingsBlock block = MakeGlobal();
        // The size is passed along because the data contains zero bytes.
        Base::CInBuffer in(c.bytes.data(), int(c.bytes.size()));
        EXPECT_FALSE(block.Load(in)) << c.pszWhat;
        EXPECT_TRUE(in.HasError()) << c.pszWhat;
        EXPECT_TRUE(block.IsEmpty() && block.GetName().IsEmpty() && block.GetSource().IsEmpty()) << c.pszWhat;
    }
}

TEST(SettingsBlock, TextParsersServeWholeFiles)
{
    const char* pszText = "A = 1\nb= two // not this\n";
    CAnsiString strValue;
    // The function takes a plain text and its length, with no section or braces around the lines.
    EXPECT_TRUE(Base::FindSettingValue(pszText, int(std::strlen(pszText)), "B", strValue));
    EXPECT_EQ(Narrow(strValue), "two");
    EXPECT_FALSE(Base::FindSettingValue(pszText, int(std::strlen(pszText)), "C", strValue));
    // A null text of length zero is accepted and simply holds no key.
    EXPECT_FALSE(Base::FindSettingValue(nullptr, 0, "A", strValue));

    // The first line naming the key, whatever blanks, case, comments and other lines surround it.
    struct SLookUp
    {
        const char* pszText;
        const char* pszKey;
        const char* pszValue; // nullptr: not found
    } aLookUps[] = {
        {"\r\v\f\t Key = 1\n", "key", "1"},
        {"// Key = 1\n\n  \nkey=2", "KEY", "2"},
        {"xKey = 1\nKeyx = 2\n Key = 3 // not 4\nKey = 5", " Key ", "3"},
        {"Kez = 1\nKey", "Key", nullptr},
        {"A = 1\n = empty\n", "", "empty"},
        {"A = 1\n\r\n\t", "A", "1"},
        {"/x = 1\n//y = 2\n/y = 3\n", "/y", "3"},
    };
    // Several rows are near misses: xKey and Keyx must not match Key, a last line without an
    // equals sign is no setting, and a single slash is part of the key where two begin a comment.
    for (const SLookUp& c : aLookUps)
    {
        // Declared inside the loop, so a failed look-up leaves it empty rather than holding the
        // previous row's value.
        CAnsiString str;
        EXPECT_EQ(Base::FindSettingValue(c.pszText, int(std::strlen(c.pszText)), c.pszKey, str), c.pszValue != nullptr)
            << c.pszText;
        EXPECT_EQ(Narrow(str), c.pszValue ? c.pszValue : "") << c.pszText;
    }

    // The whole value must form a number, apart from blanks around it. A fraction or an exponent
    // suits the float parser alone, while a double sign, a hexadecimal form, nan and a decimal
    // comma are refused by both.
    struct SCase
    {
        const char* pszValue;
        bool bInt, bFloat;
        float f;
    } aCases[] = {
        {"12", true, true, 12.0f},    {" -7 ", true, true, -7.0f},  {"+3", true, true, 3.0f},
        {"0.25", false, true, 0.25f}, {"1e-2", false, true, 0.01f}, {"", false, false, 0.0f},
        {"+-1", false, false, 0.0f},  {"0x10", false, false, 0.0f}, {"nan", false, false, 0.0f},
        {"1,5", false, false, 0.0f},
    };
    for (const SCase& c : aCases)
    {
        int n = 0;
        float f = 0.0f;
        EXPECT_EQ(Base::ParseSettingInt(c.pszValue, n), c.bInt) << c.pszValue;
        EXPECT_EQ(Base::ParseSettingFloat(c.pszValue, f), c.bFloat) << c.pszValue;
        // The variable starts at 0, so the refused rows expect 0 as well. The comparison allows
        // for rounding, since 0.01 has no exact float form.
        EXPECT_FLOAT_EQ(f, c.f) << c.pszValue;
    }
}
