/*
 * Delivers key and character events to keyboard sinks, and turns virtual-key codes into
 * characters, scan codes and names. Each dispatched event goes to the omniscient sink first and,
 * unless consumed there, to the top of the focus stack; the events point to the provider's own map
 * of held keys. KeyChar holds the layout behind both Key2Ascii and Key2Unicode and reads the
 * modifiers from the map it is given. Names are found through scan codes, so keys that share a
 * scan code also share a name.
 */
#include "Bedrox/Keyboard.h"

#include <initializer_list>

namespace Bedrox
{

CKeyboardEventProvider::CKeyboardEventProvider() : m_psinkOmniscient(nullptr) {}

// The copy refers to the same sinks as the source and takes over its held keys. No sink is
// notified, here or in the assignment.
CKeyboardEventProvider::CKeyboardEventProvider(const CKeyboardEventProvider& other)
    : m_aFocus(other.m_aFocus), m_psinkOmniscient(other.m_psinkOmniscient), m_map(other.m_map)
{
}

CKeyboardEventProvider& CKeyboardEventProvider::operator=(const CKeyboardEventProvider& other)
{
    if (this != &other)
    {
        m_aFocus = other.m_aFocus;
        m_psinkOmniscient = other.m_psinkOmniscient;
        m_map = other.m_map;
    }
    return *this;
}

IKeyboardSink* CKeyboardEventProvider::GetCurrentKeyboardFocus() const
{
    // Null means either an empty stack or a null entry on top; callers treat both as nobody having
    // the focus.
    return m_aFocus.IsEmpty() ? nullptr : m_aFocus.GetLast();
}

void CKeyboardEventProvider::PushKeyboardFocus(IKeyboardSink* pSink)
{
    IKeyboardSink* pTop = GetCurrentKeyboardFocus();
    if (pSink != pTop)
    {
        // The old top hears of its loss before the new sink hears of its gain, so the two never
        // both believe they have the focus.
        if (pTop != nullptr)
            pTop->OnKeyboardFocus(nullptr);
        if (pSink != nullptr)
            pSink->OnKeyboardFocus(&m_map);
    }
    // Added only after the notifications: a sink that calls GetCurrentKeyboardFocus from
    // OnKeyboardFocus still gets the old top here. A repeated push adds an entry too, so each push
    // needs its own pop.
    m_aFocus.Add(pSink);
}

void CKeyboardEventProvider::PopKeyboardFocus(IKeyboardSink* pSink)
{
    // The search takes the entry nearest the top, so of two pushes of one sink the later is undone
    // first. A sink that is not on the stack changes nothing and hears nothing.
    int i = m_aFocus.FindLast(pSink);
    if (i < 0)
        return;
    // Unlike in the push, the stack changes before anyone is told, so sinks that ask for the focus
    // during the calls see the new top. A sink pushed twice in a row and popped once hears null
    // and then the map again.
    m_aFocus.RemoveAt(i);
    // Also when the entry lay below the top: the popped sink hears it lost the focus and the top,
    // unchanged or not, hears that it has it.
    if (pSink != nullptr)
        pSink->OnKeyboardFocus(nullptr);
    IKeyboardSink* pTop = GetCurrentKeyboardFocus();
    if (pTop != nullptr)
        pTop->OnKeyboardFocus(&m_map);
}

void CKeyboardEventProvider::DispatchKeyDown(KEY key, const TCharStack& chars, int nRepeat)
{
    // The map has 256 entries and is indexed by the key without a check of its own, so larger
    // codes must stop here.
    if (key >= KEY(c_cKeys))
        return;
    // Read once for the whole dispatch: if a sink moves the focus while handling the event, the
    // remaining calls still go to the sink that had it at the start.
    IKeyboardSink* pFocus = GetCurrentKeyboardFocus();
    SKeyEvent event{key, &chars, &m_map};
    // OnKeyDown marks the change from up to down, so a dispatch for a key already held skips it
    // and gives only presses.
    if (m_map[key] == 0)
    {
        bool bConsumed = m_psinkOmniscient != nullptr && m_psinkOmniscient->OnKeyDown(&event);
        if (!bConsumed && pFocus != nullptr)
            pFocus->OnKeyDown(&event);
    }
    // Set after OnKeyDown and before OnKeyPress: during the first the map still shows the key as
    // up, during the second as held.
    m_map[key] = 1;
    // Consuming OnKeyDown does not hold back the presses, as the omniscient sink is asked again on
    // each step. With nRepeat 3 on a fresh key there is one OnKeyDown and three OnKeyPress; with 0
    // the key is only marked as held.
    for (int i = 0; i < nRepeat; ++i)
    {
        bool bConsumed = m_psinkOmniscient != nullptr && m_psinkOmniscient->OnKeyPress(&event);
        if (!bConsumed && pFocus != nullptr)
            pFocus->OnKeyPress(&event);
    }
}

void CKeyboardEventProvider::DispatchKeyUp(KEY key, const TCharStack& chars)
{
    if (key >= KEY(c_cKeys))
        return;
    IKeyboardSink* pFocus = GetCurrentKeyboardFocus();
    // Cleared before the sinks are called, so they already see the key as up. OnKeyUp is sent even
    // when the map did not have the key as held.
    m_map[key] = 0;
    SKeyEvent event{key, &chars, &m_map};
    bool bConsumed = m_psinkOmniscient != nullptr && m_psinkOmniscient->OnKeyUp(&event);
    if (!bConsumed && pFocus != nullptr)
        pFocus->OnKeyUp(&event);
}

void CKeyboardEventProvider::DispatchOnCharacter(char16_t ch, int nRepeat)
{
    // Keeps the promise of SCharEvent that its character is not 0.
    if (ch == 0)
        return;
    IKeyboardSink* pFocus = GetCurrentKeyboardFocus();
    SCharEvent event{ch, &m_map};
    // Each repetition is a separate event, so the omniscient sink can consume some and let others
    // through to the focus.
    for (int i = 0; i < nRepeat; ++i)
    {
        bool bConsumed = m_psinkOmniscient != nullptr && m_psinkOmniscient->OnCharacter(&event);
        if (!bConsumed && pFocus != nullptr)
            pFocus->OnCharacter(&event);
    }
}

namespace
{

// The US English layout: what a key types alone and with Shift.
struct SKeyChars
{
    KEY key;
    char16_t chPlain;
    char16_t chShift;
};

// Letters, digits and the digits of the number pad are missing here because KeyChar computes them
// from their code ranges.
constexpr SKeyChars c_aKeyChars[] = {
    {VK_OEM_1, u';', u':'},     {VK_OEM_PLUS, u'=', u'+'},   {VK_OEM_COMMA, u',', u'<'},
    {VK_OEM_MINUS, u'-', u'_'}, {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},
    {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},      {VK_OEM_5, u'\\', u'|'},
    {VK_OEM_6, u']', u'}'},     {VK_OEM_7, u'\'', u'"'},     {VK_OEM_102, u'\\', u'|'},
    {VK_SPACE, u' ', u' '},     {VK_RETURN, u'\r', u'\r'},   {VK_BACK, u'\b', u'\b'},
    {VK_TAB, u'\t', u'\t'},     {VK_ESCAPE, 0x1B, 0x1B},     {VK_MULTIPLY, u'*', u'*'},
    {VK_ADD, u'+', u'+'},       {VK_SUBTRACT, u'-', u'-'},   {VK_DECIMAL, u'.', u'.'},
    {VK_DIVIDE, u'/', u'/'},
};

// With Ctrl: the control characters of the layout.
struct SCtrlChar
{
    KEY key;
    bool bShift; // needs Shift as well
    char16_t ch;
};

// An entry without the Shift demand matches whether or not Shift is held. Ctrl with 6 gives
// nothing, while Ctrl and Shift with 6 gives 0x1E. Letters are handled before this table is
// searched.
constexpr SCtrlChar c_aCtrlChars[] = {
    {VK_OEM_4, false, 0x1B}, {VK_OEM_5, false, 0x1C},    {VK_OEM_6, false, 0x1D},  {VK_OEM_102, false, 0x1C},
    {VK_0 + 6, true, 0x1E},  {VK_OEM_MINUS, true, 0x1F}, {VK_RETURN, false, 0x0A}, {VK_BACK, false, 0x7F},
    {VK_SPACE, false, u' '}, {VK_ESCAPE, false, 0x1B},
};

// The character a key types, 0 when none.
char16_t KeyChar(KEY key, const SKeyboardMap& map)
{
    // Only the general modifier codes are read. A map that marks just VK_LSHIFT or VK_RCONTROL
    // counts as having no modifier held.
    bool bShift = map[VK_SHIFT] != 0;
    bool bCtrl = map[VK_CONTROL] != 0;
    bool bAlt = map[VK_MENU] != 0;
    if (bCtrl && bAlt)
        return 0; // AltGr: the US layout types nothing with it
    if (bCtrl)
    {
        // Letters map to 1..26 whatever the state of Shift: C is 0x43, so Ctrl-C gives 0x43 - 0x41
        // + 1 = 3.
        if (key >= VK_A && key <= VK_A + 25)
            return char16_t(key - VK_A + 1);
        for (const SCtrlChar& entry : c_aCtrlChars)
            if (entry.key == key && (!entry.bShift || bShift))
                return entry.ch;
        // Leaving here keeps Ctrl with other keys, such as Ctrl-1, from typing their plain
        // character.
        return 0;
    }
    // The key code is already the capital letter, so only the small one needs computing. Caps Lock
    // is not looked at.
    if (key >= VK_A && key <= VK_A + 25)
        return char16_t(bShift ? key : key - VK_A + u'a');
    // The string lists the shifted digits from 0 to 9, so the digit is the index: Shift-2 takes
    // entry 2, the @ sign.
    if (key >= VK_0 && key <= VK_0 + 9)
        return bShift ? u")!@#$%^&*("[key - VK_0] : char16_t(key);
    // Neither Shift nor Num Lock changes these digits.
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
        return char16_t(key - VK_NUMPAD0 + u'0');
    for (const SKeyChars& entry : c_aKeyChars)
        if (entry.key == key)
            return bShift ? entry.chShift : entry.chPlain;
    return 0;
}

// Scan codes (set 1) of the keys, as the keyboard reports them without the extended prefix.
struct SScanCode
{
    KEY key;
    uint8_t nScan;
};

// Several keys may share a code, as VK_HOME and number pad 7 share 0x47, so a scan code does not
// lead back to a single key. F11 and F12 stand here because their codes do not continue the run of
// F1 to F10.
constexpr SScanCode c_aScanCodes[] = {
    {VK_ESCAPE, 0x01},      {VK_BACK, 0x0E},        {VK_TAB, 0x0F},         {VK_RETURN, 0x1C},
    {VK_CONTROL, 0x1D},     {VK_LCONTROL, 0x1D},    {VK_RCONTROL, 0x1D},    {VK_SHIFT, 0x2A},
    {VK_LSHIFT, 0x2A},      {VK_RSHIFT, 0x36},      {VK_MENU, 0x38},        {VK_LMENU, 0x38},
    {VK_RMENU, 0x38},       {VK_SPACE, 0x39},       {VK_CAPITAL, 0x3A},     {VK_NUMLOCK, 0x45},
    {VK_PAUSE, 0x45},       {VK_SCROLL, 0x46},      {VK_HOME, 0x47},        {VK_UP, 0x48},
    {VK_PRIOR, 0x49},       {VK_SUBTRACT, 0x4A},    {VK_LEFT, 0x4B},        {VK_RIGHT, 0x4D},
    {VK_ADD, 0x4E},         {VK_END, 0x4F},         {VK_DOWN, 0x50},        {VK_NEXT, 0x51},
    {VK_INSERT, 0x52},      {VK_DELETE, 0x53},      {VK_SNAPSHOT, 0x54},    {VK_MULTIPLY, 0x37},
    {VK_DECIMAL, 0x53},     {VK_DIVIDE, 0x35},      {VK_LWIN, 0x5B},        {VK_RWIN, 0x5C},
    {VK_APPS, 0x5D},        {VK_OEM_1, 0x27},       {VK_OEM_PLUS, 0x0D},    {VK_OEM_COMMA, 0x33},
    {VK_OEM_MINUS, 0x0C},   {VK_OEM_PERIOD, 0x34},  {VK_OEM_2, 0x35},       {VK_OEM_3, 0x29},
    {VK_OEM_4, 0x1A},       {VK_OEM_5, 0x2B},       {VK_OEM_6, 0x1B},       {VK_OEM_7, 0x28},
    {VK_OEM_102, 0x56},     {VK_F1 + 10, 0x57},     {VK_F12, 0x58},         {VK_NUMPAD0, 0x52},
    {VK_NUMPAD0 + 1, 0x4F}, {VK_NUMPAD0 + 2, 0x50}, {VK_NUMPAD0 + 3, 0x51}, {VK_NUMPAD0 + 4, 0x4B},
    {VK_NUMPAD0 + 5, 0x4C}, {VK_NUMPAD0 + 6, 0x4D}, {VK_NUMPAD0 + 7, 0x47}, {VK_NUMPAD0 + 8, 0x48},
    {VK_NUMPAD0 + 9, 0x49},
};

// The keys in the order of their scan codes along the main rows.
constexpr char c_szRow1[] = "1234567890"; // 0x02..0x0B
// The position in a row is the offset from its first scan code. KeyToScanCode searches the letter
// rows and GetKeyName indexes them, so a change of order alters both directions.
constexpr char c_szRowQ[] = "QWERTYUIOP"; // 0x10..0x19
constexpr char c_szRowA[] = "ASDFGHJKL";  // 0x1E..0x26
constexpr char c_szRowZ[] = "ZXCVBNM";    // 0x2C..0x32

// The key names a scan code has (without the extended prefix, left and right alike).
const char* ScanCodeName(int nScan)
{
    // The character rows and function keys are not listed because GetKeyName names them by range
    // before it calls this. Null makes it fall back to "Unknown", as for 0x5B of VK_LWIN.
    switch (nScan)
    {
    case 0x01:
        return "Esc";
    case 0x0C:
        return "-";
    case 0x0D:
        return "=";
    case 0x0E:
        return "Backspace";
    case 0x0F:
        return "Tab";
    case 0x1A:
        return "[";
    case 0x1B:
        return "]";
    case 0x1C:
        return "Enter";
    case 0x1D:
        return "Ctrl";
    case 0x27:
        return ";";
    case 0x28:
        return "'";
    case 0x29:
        return "`";
    case 0x2A:
        return "Shift";
    case 0x2B:
        return "\\";
    case 0x33:
        return ",";
    case 0x34:
        return ".";
    case 0x35:
        return "/";
    case 0x36:
        return "Shift"; // left and right keys share their name
    case 0x37:
        return "Num *";
    case 0x38:
        return "Alt";
    case 0x39:
        return "Space";
    case 0x3A:
        return "Caps Lock";
    case 0x45:
        return "Pause";
    case 0x46:
        return "Scroll Lock";
    case 0x47:
        return "Num 7";
    case 0x48:
        return "Num 8";
    case 0x49:
        return "Num 9";
    case 0x4A:
        return "Num -";
    case 0x4B:
        return "Num 4";
    case 0x4C:
        return "Num 5";
    case 0x4D:
        return "Num 6";
    case 0x4E:
        return "Num +";
    case 0x4F:
        return "Num 1";
    case 0x50:
        return "Num 2";
    case 0x51:
        return "Num 3";
    case 0x52:
        return "Num 0";
    case 0x53:
        return "Num Del";
    case 0x54:
        return "Sys Req";
    case 0x56:
        return "\\";
    default:
        return nullptr;
    }
}

} // namespace

int KeyToScanCode(KEY key)
{
    if (key >= VK_A && key <= VK_A + 25)
    {
        char ch = char(key);
        // The row that matched is recognised by its pointer and supplies the base code. S is entry
        // 1 of the second row, which gives 0x1E + 1 = 0x1F.
        for (const char* psz : {c_szRowQ, c_szRowA, c_szRowZ})
            for (int i = 0; psz[i] != 0; ++i)
                if (psz[i] == ch)
                    return (psz == c_szRowQ ? 0x10 : psz == c_szRowA ? 0x1E : 0x2C) + i;
    }
    // 0 sits to the right of 9 on the keyboard, so it ends the run: 1 is 0x02, 9 is 0x0A and 0 is
    // 0x0B.
    if (key >= VK_0 && key <= VK_0 + 9)
        return key == VK_0 ? 0x0B : int(0x02 + key - (VK_0 + 1));
    if (key >= VK_F1 && key <= VK_F1 + 9)
        return int(0x3B + key - VK_F1);
    // F13 to F23 run from 0x64 to 0x6E. F24 does not follow on and is handled separately below.
    if (key >= VK_F13 && key <= VK_F13 + 10)
        return int(0x64 + key - VK_F13);
    if (key == VK_F24)
        return 0x76;
    for (const SScanCode& entry : c_aScanCodes)
        if (entry.key == key)
            return entry.nScan;
    return 0;
}

char Key2Ascii(KEY key, const SKeyboardMap& map)
{
    if (key == VK_SHIFT || key >= KEY(c_cKeys))
        return 0;
    // The layout yields no character above 0x7F, so the cut to one byte loses nothing.
    return char(KeyChar(key, map) & 0xFF);
}

bool Key2Unicode(TCharStack& out, KEY key, int, const SKeyboardMap& map)
{
    // Emptied before the checks, so that a false result does not leave characters from an earlier
    // key behind.
    out.SetSize(0);
    if (key == VK_SHIFT || key >= KEY(c_cKeys))
        return false;
    char16_t ch = KeyChar(key, map);
    if (ch == 0)
        return false;
    out.SetSize(1);
    out.Add(ch);
    return true;
}

Base::CString GetKeyName(KEY key)
{
    // A code out of range becomes scan code 0, which matches none of the ranges below and ends as
    // "Unknown".
    int nScan = key < KEY(c_cKeys) ? KeyToScanCode(key) : 0;
    if (nScan >= 0x02 && nScan <= 0x0B)
        return Base::CString(2, u"%c", char16_t(c_szRow1[nScan - 0x02]));
    if (nScan >= 0x10 && nScan <= 0x19)
        return Base::CString(2, u"%c", char16_t(c_szRowQ[nScan - 0x10]));
    if (nScan >= 0x1E && nScan <= 0x26)
        return Base::CString(2, u"%c", char16_t(c_szRowA[nScan - 0x1E]));
    if (nScan >= 0x2C && nScan <= 0x32)
        return Base::CString(2, u"%c", char16_t(c_szRowZ[nScan - 0x2C]));
    // The offset makes the number: 0x3B is F1 and 0x44 is F10. The next two ranges start again at
    // 11 and 13.
    if (nScan >= 0x3B && nScan <= 0x44)
        return Base::CString(4, u"F%d", nScan - 0x3B + 1);
    if (nScan == 0x57 || nScan == 0x58)
        return Base::CString(4, u"F%d", nScan - 0x57 + 11);
    if (nScan >= 0x64 && nScan <= 0x6E)
        return Base::CString(4, u"F%d", nScan - 0x64 + 13);
    if (nScan == 0x76)
        return Base::CString(u"F24");
    const char* pszName = nScan != 0 ? ScanCodeName(nScan) : nullptr;
    Base::CString strName;
    strName.SetFromAnsi(pszName != nullptr ? pszName : "Unknown", false);
    return strName;
}

Base::CString CKeyCombo::GetName() const
{
    // The order is fixed as Ctrl, Shift, key, and separators are added only after something
    // already written. Shift with VK_F4 gives "Shift F4", Ctrl alone gives "Ctrl", and an unset
    // combination gives an empty string.
    Base::CString strName;
    if (bCtrl)
        strName += GetKeyName(VK_CONTROL);
    if (bShift)
    {
        if (!strName.IsEmpty())
            strName += u"-";
        strName += GetKeyName(VK_SHIFT);
    }
    if (key != 0)
    {
        if (!strName.IsEmpty())
            strName += u" ";
        strName += GetKeyName(key);
    }
    return strName;
}

} // namespace Bedrox
