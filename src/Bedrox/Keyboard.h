#pragma once
// Keyboard input of every input surface (each window and the console).
//
// A key is its virtual-key code (KEY, 0..255; VK_* below). A CKeyboardEventProvider keeps which
// keys are held, a stack of keyboard sinks whose top has the focus, and an optional omniscient sink
// that sees every event first and may consume it (by returning true):
//
//   provider.PushKeyboardFocus(&menu);          // the old top hears OnKeyboardFocus(null)
//   provider.DispatchKeyDown(VK_A, chars, 1);   // OnKeyDown once, then OnKeyPress per repeat
//   provider.PopKeyboardFocus(&menu);
//
// Key2Unicode gives the characters a key types under the held modifiers (US English layout);
// GetKeyName and CKeyCombo::GetName the key names shown to the player ("Ctrl-Shift A").
#include "base/CString.h"
#include "base/Stack.h"

#include <cstdint>

namespace Bedrox
{

using KEY = uint32_t;

enum : KEY
{
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12, // Alt
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_KANA = 0x15,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_0 = 0x30, // '0'..'9' and 'A'..'Z' are their own codes
    VK_A = 0x41,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F4 = 0x73,
    VK_F10 = 0x79,
    VK_F12 = 0x7B,
    VK_F13 = 0x7C,
    VK_F24 = 0x87,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA,      // ;:
    VK_OEM_PLUS = 0xBB,   // =+
    VK_OEM_COMMA = 0xBC,  // ,<
    VK_OEM_MINUS = 0xBD,  // -_
    VK_OEM_PERIOD = 0xBE, // .>
    VK_OEM_2 = 0xBF,      // /?
    VK_OEM_3 = 0xC0,      // `~
    VK_OEM_4 = 0xDB,      // [{
    VK_OEM_5 = 0xDC,      // \|
    VK_OEM_6 = 0xDD,      // ]}
    VK_OEM_7 = 0xDE,      // '"
    VK_OEM_102 = 0xE2,    // the extra key beside left Shift
};

constexpr int c_cKeys = 256;

// One byte per key, nonzero while the key is held.
struct SKeyboardMap
{
    uint8_t ab[c_cKeys] = {};
    uint8_t& operator[](KEY key) { return ab[key]; }
    uint8_t operator[](KEY key) const { return ab[key]; }
};

using TCharStack = Base::TStack<char16_t>;

struct SKeyEvent
{
    KEY key;
    const TCharStack* pchars; // the characters the key types, possibly none
    const SKeyboardMap* pmap;
};

struct SCharEvent
{
    char16_t ch; // never 0
    const SKeyboardMap* pmap;
};

class IKeyboardSink
{
public:
    // Gains the focus (pmap is the provider's map) or loses it (pmap null).
    virtual void OnKeyboardFocus(const SKeyboardMap* pmap) = 0;
    // True: consumed (only an omniscient sink's answer counts).
    virtual bool OnKeyDown(const SKeyEvent* pEvent) = 0;
    virtual bool OnKeyPress(const SKeyEvent* pEvent) = 0; // once per press and auto-repeat step
    virtual bool OnKeyUp(const SKeyEvent* pEvent) = 0;
    virtual bool OnCharacter(const SCharEvent* pEvent) = 0;

protected:
    ~IKeyboardSink() = default;
};

class CKeyboardEventProvider
{
public:
    CKeyboardEventProvider();
    CKeyboardEventProvider(const CKeyboardEventProvider& other);
    CKeyboardEventProvider& operator=(const CKeyboardEventProvider& other);

    void SetOmniscientKeyboardSink(IKeyboardSink* pSink) { m_psinkOmniscient = pSink; }
    IKeyboardSink* GetOmniscientKeyboardSink() const { return m_psinkOmniscient; }
    const SKeyboardMap& GetKeyboardMap() const { return m_map; }
    IKeyboardSink* GetCurrentKeyboardFocus() const;

    // Pushing the current top again adds an entry without notifications; null is a valid entry
    // that leaves nobody with the focus.
    void PushKeyboardFocus(IKeyboardSink* pSink);
    // Removes the topmost entry of pSink; it hears that it lost the focus, the new top that it has it.
    void PopKeyboardFocus(IKeyboardSink* pSink);

    // Keys of 256 and above are no keys and are ignored.
    void DispatchKeyDown(KEY key, const TCharStack& chars, int nRepeat);
    void DispatchKeyUp(KEY key, const TCharStack& chars);
    void DispatchOnCharacter(char16_t ch, int nRepeat);

private:
    Base::TStack<IKeyboardSink*> m_aFocus; // the last entry has the focus
    IKeyboardSink* m_psinkOmniscient;
    SKeyboardMap m_map;
};

// The character a key types as a narrow character, 0 when none.
char Key2Ascii(KEY key, const SKeyboardMap& map);
// Replaces out with the characters the key types with the held Shift, Ctrl and Alt; false when none.
bool Key2Unicode(TCharStack& out, KEY key, int nScanCode, const SKeyboardMap& map);
// The key's name as the keyboard labels it ("Ctrl", "A", "F10", "Num 4"), "Unknown" when it has none.
Base::CString GetKeyName(KEY key);
// The hardware scan code of a key (set 1, as the keyboard reports it), 0 when it has none.
int KeyToScanCode(KEY key);

// A hot key: a key (0: none) with Shift and Ctrl.
class CKeyCombo
{
public:
    KEY key = 0;
    bool bShift = false;
    bool bCtrl = false;

    Base::CString GetName() const;
};

} // namespace Bedrox
