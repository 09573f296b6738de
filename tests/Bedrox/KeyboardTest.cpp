/*
 * Checks how the keyboard event provider routes focus, key and character events to its sinks, and
 * how keys turn into characters and names. In the focus tests the sinks write to one shared log,
 * so comparing whole lists checks the order across sinks as well as the calls themselves. Take
 * empties that log, which limits each comparison to what happened since the last one. The
 * conversion tests are tables of a key or key combination and the text expected for it.
 */
#include "Bedrox/Keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Bedrox;

namespace
{

// Keeps one char for each UTF-16 unit and stops at the first zero, which suits the ASCII names
// compared here.
std::string Narrow(const Base::CString& str)
{
    std::string s;
    for (const char16_t* p = str.c_str(); *p; ++p)
        s += char(*p);
    return s;
}

// Writes every call into a shared log: "A+" focus gained, "A-" lost, "A down 65", "A press 65" ...
class CLoggingSink : public IKeyboardSink
{
public:
    CLoggingSink(const char* pszName, std::vector<std::string>& log, bool bConsume = false)
        : m_strName(pszName), m_log(log), m_bConsume(bConsume)
    {
    }
    void OnKeyboardFocus(const SKeyboardMap* pmap) override
    {
        // A map means the focus was gained, null means it was lost.
        m_log.push_back(m_strName + (pmap ? "+" : "-"));
    }
    bool OnKeyDown(const SKeyEvent* p) override { return Key("down", p); }
    bool OnKeyPress(const SKeyEvent* p) override { return Key("press", p); }
    bool OnKeyUp(const SKeyEvent* p) override { return Key("up", p); }
    bool OnCharacter(const SCharEvent* p) override
    {
        m_log.push_back(m_strName + " char " + char(p->ch));
        return m_bConsume;
    }

private:
    bool Key(const char* pszWhat, const SKeyEvent* p)
    {
        m_log.push_back(m_strName + " " + pszWhat + " " + std::to_string(p->key));
        // The answer is fixed for each sink; true from the omniscient sink keeps the event from
        // the focused one.
        return m_bConsume;
    }
    std::string m_strName;
    std::vector<std::string>& m_log;
    bool m_bConsume;
};

using Log = std::vector<std::string>;

struct KeyboardFocusTest : ::testing::Test
{
    // The order of these members matters: both sinks hold a reference to the log, and the provider
    // holds pointers to the sinks, so it comes last and is destroyed first.
    Log log;
    CLoggingSink a{"A", log};
    CLoggingSink b{"B", log};
    CKeyboardEventProvider provider;

    // Returns the entries and leaves the log empty for the next step.
    Log Take()
    {
        Log taken;
        taken.swap(log);
        return taken;
    }
};

TEST_F(KeyboardFocusTest, PushAndPopNotifyTheOldAndNewTop)
{
    provider.PushKeyboardFocus(&a);
    provider.PushKeyboardFocus(&b);
    // The old top hears of its loss before the new one hears of its gain.
    EXPECT_EQ(Take(), (Log{"A+", "A-", "B+"}));
    EXPECT_EQ(provider.GetCurrentKeyboardFocus(), &b);
    provider.PopKeyboardFocus(&b);
    EXPECT_EQ(Take(), (Log{"B-", "A+"}));
    // By now b is no longer on the stack, and popping it again tells nobody anything.
    provider.PopKeyboardFocus(&b);
    EXPECT_EQ(Take(), Log{});
}

TEST_F(KeyboardFocusTest, PoppingFromBelowTellsTheTopAgain)
{
    provider.PushKeyboardFocus(&a);
    provider.PushKeyboardFocus(&b);
    Take();
    provider.PopKeyboardFocus(&a);
    // Although a did not hold the focus, it is told of a loss, and b gets a second gain without a
    // loss between. Sinks must cope with such a repeat.
    EXPECT_EQ(Take(), (Log{"A-", "B+"}));
    EXPECT_EQ(provider.GetCurrentKeyboardFocus(), &b);
}

TEST_F(KeyboardFocusTest, PushingTheTopTwiceNeedsTwoPops)
{
    provider.PushKeyboardFocus(&a);
    provider.PushKeyboardFocus(&a);
    // The second push is silent but still adds an entry, so the first pop reports a loss and a
    // gain and leaves a on top.
    EXPECT_EQ(Take(), Log{"A+"});
    provider.PopKeyboardFocus(&a);
    EXPECT_EQ(Take(), (Log{"A-", "A+"}));
    EXPECT_EQ(provider.GetCurrentKeyboardFocus(), &a);
}

TEST_F(KeyboardFocusTest, NullEntryLeavesNobodyWithTheFocus)
{
    provider.PushKeyboardFocus(&a);
    provider.PushKeyboardFocus(nullptr);
    EXPECT_EQ(Take(), (Log{"A+", "A-"}));
    EXPECT_EQ(provider.GetCurrentKeyboardFocus(), nullptr);
    TCharStack chars;
    // The null entry hides a, so this key reaches nobody until the null is popped.
    provider.DispatchKeyDown(VK_A, chars, 1);
    EXPECT_EQ(Take(), Log{});
    provider.PopKeyboardFocus(nullptr);
    EXPECT_EQ(Take(), Log{"A+"});
}

TEST_F(KeyboardFocusTest, KeyDownRepeatAndUp)
{
    provider.PushKeyboardFocus(&a);
    Take();
    TCharStack chars;
    provider.DispatchKeyDown(VK_A, chars, 3);
    // One down for the change of state, then one press for each repeat.
    EXPECT_EQ(Take(), (Log{"A down 65", "A press 65", "A press 65", "A press 65"}));
    EXPECT_EQ(provider.GetKeyboardMap()[VK_A], 1);
    provider.DispatchKeyDown(VK_A, chars, 1); // auto-repeat of a held key
    EXPECT_EQ(Take(), Log{"A press 65"});
    // The key is already held, so there is no new down, and a count of 0 gives no press.
    provider.DispatchKeyDown(VK_A, chars, 0);
    EXPECT_EQ(Take(), Log{});
    provider.DispatchKeyUp(VK_A, chars);
    EXPECT_EQ(Take(), Log{"A up 65"});
    EXPECT_EQ(provider.GetKeyboardMap()[VK_A], 0);
    // The key value is 321, which would pass for VK_A, 65, if it were cut to eight bits.
    provider.DispatchKeyDown(VK_A + 256, chars, 1); // no key
    EXPECT_EQ(Take(), Log{});
}

TEST_F(KeyboardFocusTest, OmniscientSinkSeesFirstAndMayConsume)
{
    CLoggingSink consuming("O", log, true);
    provider.PushKeyboardFocus(&a);
    provider.SetOmniscientKeyboardSink(&consuming);
    Take();
    TCharStack chars;
    provider.DispatchKeyDown(VK_A, chars, 1);
    // Down and press are offered and consumed separately, so a hears of neither.
    EXPECT_EQ(Take(), (Log{"O down 65", "O press 65"}));
    EXPECT_EQ(provider.GetKeyboardMap()[VK_A], 1) << "a consumed press still holds the key";
    provider.DispatchOnCharacter(u'q', 1);
    EXPECT_EQ(Take(), Log{"O char q"});

    CLoggingSink watching("W", log, false);
    provider.SetOmniscientKeyboardSink(&watching);
    provider.DispatchKeyUp(VK_A, chars);
    // A sink that does not consume only goes first; the focused sink still gets the event.
    EXPECT_EQ(Take(), (Log{"W up 65", "A up 65"}));
}

TEST_F(KeyboardFocusTest, CharactersRepeatAndZeroIsNoCharacter)
{
    provider.PushKeyboardFocus(&a);
    Take();
    provider.DispatchOnCharacter(0, 3);
    EXPECT_EQ(Take(), Log{});
    provider.DispatchOnCharacter(u'x', 2);
    EXPECT_EQ(Take(), (Log{"A char x", "A char x"}));
}

TEST_F(KeyboardFocusTest, CopiesTakeStackSinkAndMap)
{
    provider.PushKeyboardFocus(&a);
    provider.SetOmniscientKeyboardSink(&b);
    TCharStack chars;
    // A count of 0 still marks the key as held, which gives the copies something to show in their
    // maps.
    provider.DispatchKeyDown(VK_SHIFT, chars, 0);
    CKeyboardEventProvider copy(provider);
    CKeyboardEventProvider assigned;
    assigned = provider;
    for (const CKeyboardEventProvider* p : {&copy, &assigned})
    {
        EXPECT_EQ(p->GetCurrentKeyboardFocus(), &a);
        EXPECT_EQ(p->GetOmniscientKeyboardSink(), &b);
        EXPECT_EQ(p->GetKeyboardMap()[VK_SHIFT], 1);
    }
}

// Marks the keys as held with 1, the value the provider itself stores on key down.
SKeyboardMap MapWith(std::initializer_list<KEY> keys)
{
    SKeyboardMap map;
    for (KEY key : keys)
        map[key] = 1;
    return map;
}

TEST(KeyboardConversion, Key2UnicodeOnTheUsLayout)
{
    struct SCase
    {
        KEY key;
        SKeyboardMap map;
        std::u16string strExpected;
    };
    // Ctrl turns a letter into its control character, so A gives 1, while Ctrl with Alt gives
    // nothing. Alt alone leaves the letter as it is, and Shift does not change digits of the
    // numeric pad. Keys without a character, and 300, which is no key, expect an empty string.
    const SCase aCases[] = {
        {VK_A, {}, u"a"},
        {VK_A, MapWith({VK_SHIFT}), u"A"},
        {VK_A + 25, MapWith({VK_MENU}), u"z"},
        {VK_A, MapWith({VK_CONTROL}), u"\x01"},
        {VK_A, MapWith({VK_CONTROL, VK_MENU}), u""},
        {VK_0 + 1, MapWith({VK_SHIFT}), u"!"},
        {VK_0, {}, u"0"},
        {VK_OEM_2, MapWith({VK_SHIFT}), u"?"},
        {VK_OEM_7, {}, u"'"},
        {VK_SPACE, {}, u" "},
        {VK_RETURN, {}, u"\r"},
        {VK_BACK, MapWith({VK_CONTROL}), u"\x7f"},
        {VK_NUMPAD0 + 5, MapWith({VK_SHIFT}), u"5"},
        {VK_F1, {}, u""},
        {VK_LEFT, {}, u""},
        {VK_SHIFT, {}, u""},
        {300, {}, u""},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.key);
        TCharStack out;
        out.Add(u'#'); // what the list held before is replaced
        bool bResult = Key2Unicode(out, c.key, 0, c.map);
        EXPECT_EQ(bResult, !c.strExpected.empty());
        // Built from pointer and count, so nothing here relies on a terminating zero in the list.
        EXPECT_EQ(std::u16string(out.GetData(), out.GetData() + out.Count()), c.strExpected);
        char chAscii = Key2Ascii(c.key, c.map);
        // The condition groups as (Shift or empty) ? 0 : first character, so a key without a
        // character must give 0.
        EXPECT_EQ(chAscii, c.key == VK_SHIFT || c.strExpected.empty() ? 0 : char(c.strExpected[0]));
    }
}

TEST(KeyboardConversion, KeyNames)
{
    struct SCase
    {
        KEY key;
        const char* pszName;
    };
    // Left and Delete take the names of the numeric pad, and both Shift keys share one name. Keys
    // without a name and values outside the range give "Unknown" rather than an empty text.
    const SCase aCases[] = {
        {VK_A, "A"},         {VK_A + 16, "Q"},       {VK_0 + 7, "7"},        {VK_CONTROL, "Ctrl"},
        {VK_SHIFT, "Shift"}, {VK_RSHIFT, "Shift"},   {VK_MENU, "Alt"},       {VK_F1, "F1"},
        {VK_F10, "F10"},     {VK_F12, "F12"},        {VK_F24, "F24"},        {VK_ESCAPE, "Esc"},
        {VK_SPACE, "Space"}, {VK_RETURN, "Enter"},   {VK_OEM_COMMA, ","},    {VK_NUMPAD0 + 4, "Num 4"},
        {VK_LEFT, "Num 4"},  {VK_DELETE, "Num Del"}, {VK_MULTIPLY, "Num *"}, {VK_LWIN, "Unknown"},
        {0xFF, "Unknown"},   {0, "Unknown"},         {1000, "Unknown"},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Narrow(GetKeyName(c.key)), c.pszName) << c.key;
}

TEST(KeyboardConversion, KeyComboNames)
{
    struct SCase
    {
        CKeyCombo combo;
        const char* pszName;
    };
    // The flags are Shift, then Ctrl, yet the name puts Ctrl first. A space comes before the key
    // only when there are both modifiers and a key, so key 0 gives "Shift" with nothing after it.
    const SCase aCases[] = {
        {{VK_A, true, true}, "Ctrl-Shift A"},
        {{VK_A + 4, false, true}, "Ctrl E"},
        {{0, true, false}, "Shift"},
        {{0, true, true}, "Ctrl-Shift"},
        {{VK_F1, true, false}, "Shift F1"},
        {{VK_F1 + 4, false, false}, "F5"},
        {{0, false, false}, ""},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Narrow(c.combo.GetName()), c.pszName);
}

} // namespace
