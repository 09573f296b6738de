// The window side of the message loop: SDL's events become the window messages WindowProc
// handles, and the message boxes.
#include "Bedrox/WindowMessageLoop.h"

#include "Bedrox/Application.h"
#include "Bedrox/ConsoleWindow.h"
#include "Bedrox/SdlLibrary.h"
#include "Bedrox/Window.h"
#include "Bedrox/WindowNative.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Bedrox
{

namespace
{

// One entry of the lookup table for keys whose codes do not run in step with SDL's.
struct SScancodeKey
{
    SDL_Scancode scancode;
    KEY key;
};

// Holds the keys that ScancodeToKey cannot reach by arithmetic. Several scancodes may share a key:
// left and right Ctrl, Shift and Alt are not told apart, and the keypad's Enter is the same key as
// Enter.
constexpr SScancodeKey c_aScancodeKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},
};

LPARAM PackPoint(int x, int y)
{
    // Masking keeps a negative x from spilling into y. The point 10, 20 packs to 20 * 65536 + 10 =
    // 1310730.
    return LPARAM((uint32_t(x) & 0xFFFF) | ((uint32_t(y) & 0xFFFF) << 16));
}

void SendKey(HWND hwnd, const SDL_KeyboardEvent& event)
{
    KEY key = ScancodeToKey(event.keysym.scancode);
    // Zero means the scancode has no key here, and the event is dropped.
    if (key == 0)
        return;
    bool bDown = event.type == SDL_KEYDOWN;
    // Alt together with Ctrl does not count as Alt, so such combinations stay ordinary keys unless
    // the key is Alt or F10 itself.
    bool bAlt = (event.keysym.mod & KMOD_ALT) != 0 && (event.keysym.mod & KMOD_CTRL) == 0;
    // As the system tells them apart: with Alt held, and Alt or F10 themselves, are system keys.
    bool bSystem = bAlt || key == VK_MENU || key == VK_F10;
    UINT uMsg = bDown ? (bSystem ? WM_SYSKEYDOWN : WM_KEYDOWN) : (bSystem ? WM_SYSKEYUP : WM_KEYUP);
    // The parameter is built as the window procedure reads it: repeat count 1 in the low word,
    // scan code from bit 16, and bit 29 for Alt, which DefWindowProc needs to recognise Alt+F4.
    LPARAM lParam = 1 | (LPARAM(KeyToScanCode(key)) << 16);
    if (bAlt)
        lParam |= LPARAM(1) << 29;
    // Bit 30 says the key was already down, which holds for a release and for an automatic repeat.
    // Bit 31 below marks the release itself.
    if (!bDown || event.repeat != 0)
        lParam |= LPARAM(1) << 30;
    if (!bDown)
        lParam |= LPARAM(1) << 31;
    SendMessage(hwnd, uMsg, key, lParam);

    // Control characters (Enter, Backspace, Ctrl+letter ...) come as no text input: they follow the
    // key press as characters, as they always did.
    if (bDown && uMsg == WM_KEYDOWN)
    {
        IWindow* pWindow = nullptr;
        // The lookup comes after the key message has been handled. If a listener deleted the
        // window in response, it is no longer listed and no character is sent.
        for (int i = 0; i < IWindow::GetAllWindows().Count(); ++i)
            if (IWindow::GetAllWindows()[i]->GetHWND() == hwnd)
                pWindow = IWindow::GetAllWindows()[i];
        if (pWindow == nullptr)
            return;
        TCharStack chars;
        // Printable characters are left out because they arrive through SDL_TEXTINPUT and would
        // otherwise be entered twice. Enter gives 0x0D, which is below 0x20 and so is sent; the
        // letter a is not.
        if (Key2Unicode(chars, key, 0, pWindow->GetKeyboardMap()) && (chars[0] < 0x20 || chars[0] == 0x7F))
            SendMessage(hwnd, WM_CHAR, chars[0], 1);
    }
}

void SendText(HWND hwnd, const char* pszUtf8)
{
    Base::CString strText;
    strText.SetFromAnsi(pszUtf8, true);
    // Text typed with Alt but without Ctrl goes out as WM_SYSCHAR. CWindowImpl has no case for
    // that, so it reaches the sink's OnWin32Message and not the keyboard listeners.
    UINT uMsg = (Sdl().GetModState() & KMOD_ALT) != 0 && (Sdl().GetModState() & KMOD_CTRL) == 0 ? WM_SYSCHAR
                                                                                                : WM_CHAR;
    for (int i = 0; i < strText.Length(); ++i)
        SendMessage(hwnd, uMsg, strText[i], 1);
}

void SendMouseButton(HWND hwnd, const SDL_MouseButtonEvent& event)
{
    bool bDown = event.type == SDL_MOUSEBUTTONDOWN;
    // A second press in quick succession is a double click (a third a plain press again).
    bool bDouble = bDown && event.clicks >= 2 && event.clicks % 2 == 0;
    UINT uMsg;
    switch (event.button)
    {
    case SDL_BUTTON_LEFT:
        uMsg = bDown ? (bDouble ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        uMsg = bDown ? (bDouble ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        uMsg = bDown ? (bDouble ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
        break;
    default:
        // Further buttons, such as the side buttons of a mouse, have no message and are ignored.
        return;
    }
    SendMessage(hwnd, uMsg, 0, PackPoint(event.x, event.y));
}

void SendWindowEvent(HWND hwnd, const SDL_WindowEvent& event)
{
    switch (event.event)
    {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SendMessage(hwnd, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        SendMessage(hwnd, WM_PAINT, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // Just a request: the sink may handle it, and otherwise DefWindowProc destroys the window.
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The new width and height travel packed like a point. The message has no case of its own
        // in CWindowImpl and goes to OnWin32Message.
        SendMessage(hwnd, WM_SIZE, 0, PackPoint(event.data1, event.data2));
        break;
    default:
        break;
    }
}

void DispatchEvent(const SDL_Event& event)
{
    // SDL events name their window by number. An event whose number matches no native window of
    // this layer is dropped, as are event types without a case, SDL_QUIT among them.
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        if (HWND hwnd = FindNativeWindow(event.window.windowID))
            SendWindowEvent(hwnd, event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (HWND hwnd = FindNativeWindow(event.key.windowID))
            SendKey(hwnd, event.key);
        break;
    case SDL_TEXTINPUT:
        if (HWND hwnd = FindNativeWindow(event.text.windowID))
            SendText(hwnd, event.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (HWND hwnd = FindNativeWindow(event.motion.windowID))
            SendMessage(hwnd, WM_MOUSEMOVE, 0, PackPoint(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (HWND hwnd = FindNativeWindow(event.button.windowID))
            SendMouseButton(hwnd, event.button);
        break;
    case SDL_MOUSEWHEEL:
        if (HWND hwnd = FindNativeWindow(event.wheel.windowID))
        {
            // A flipped wheel reports the opposite sign, so it is turned back to keep positive
            // meaning away from the user.
            int nNotches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            // One notch back is -120, which becomes 0xFF88 in the high word; LowWord restores the
            // sign on the other side.
            WPARAM wParam = WPARAM((uint32_t(nNotches * WHEEL_DELTA) & 0xFFFF) << 16);
            SendMessage(hwnd, WM_MOUSEWHEEL, wParam, PackPoint(event.wheel.mouseX, event.wheel.mouseY));
        }
        break;
    default:
        break;
    }
}

Base::CString GetClipboardText()
{
    // Answers with an empty string before video has started, so that asking for the clipboard does
    // not touch SDL in a run without windows.
    if (!IsSdlVideoStarted() || !Sdl().HasClipboardText())
        return Base::CString();
    char* psz = Sdl().GetClipboardText();
    Base::CString strText;
    strText.SetFromAnsi(psz, true);
    // SDL allocated the text, so SDL's own free must release it, and only after the conversion has
    // read it.
    Sdl().free(psz);
    return strText;
}

// The application object reaches this layer through its hooks.
struct SInstallHooks
{
    // Runs during static initialization, through the s_installHooks object. Nobody has to call it,
    // but SetWindowHooks must therefore work that early.
    SInstallHooks()
    {
        SWindowHooks hooks;
        hooks.pfnPumpMessages = &PumpWindowMessages;
        hooks.pfnMessageBox = &ShowMessageBox;
        hooks.pfnMinimizeAllWindows = &IWindow::MinimizeAllWindows;
        hooks.pfnGetClipboardText = &GetClipboardText;
        hooks.pfnCreateConsoleWindow = &CreateConsoleWindowObject;
        SetWindowHooks(hooks);
    }
} s_installHooks;

} // namespace

bool HasDisplay()
{
    // The environment is asked first, so a forced driver without a screen is recognised before SDL
    // has started.
    const char* pszDriver = std::getenv("SDL_VIDEODRIVER");
    if (pszDriver != nullptr &&
        (std::strcmp(pszDriver, "dummy") == 0 || std::strcmp(pszDriver, "offscreen") == 0))
        return false;
    // Once video runs, the driver SDL actually chose counts as well, since it may have ended up on
    // one without a screen.
    if (IsSdlVideoStarted())
    {
        const char* pszCurrent = Sdl().GetCurrentVideoDriver();
        if (pszCurrent == nullptr || std::strcmp(pszCurrent, "dummy") == 0 ||
            std::strcmp(pszCurrent, "offscreen") == 0)
            return false;
    }
    // Presence alone decides; a variable set to an empty value still counts as a display.
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// Runs of consecutive codes are mapped by offset and the rest through the table, with 0 for no
// match.
KEY ScancodeToKey(int nScancode)
{
    if (nScancode >= SDL_SCANCODE_A && nScancode <= SDL_SCANCODE_Z)
        return VK_A + KEY(nScancode - SDL_SCANCODE_A);
    // SDL places 0 after 9, so 1 to 9 form the run and 0 is handled apart. The scancode of 3 is 2
    // past that of 1, giving VK_0 + 3. The keypad digits follow the same pattern, with their 0 in
    // the table.
    if (nScancode >= SDL_SCANCODE_1 && nScancode <= SDL_SCANCODE_9)
        return VK_0 + 1 + KEY(nScancode - SDL_SCANCODE_1);
    if (nScancode == SDL_SCANCODE_0)
        return VK_0;
    if (nScancode >= SDL_SCANCODE_F1 && nScancode <= SDL_SCANCODE_F12)
        return VK_F1 + KEY(nScancode - SDL_SCANCODE_F1);
    if (nScancode >= SDL_SCANCODE_F13 && nScancode <= SDL_SCANCODE_F24)
        return VK_F13 + KEY(nScancode - SDL_SCANCODE_F13);
    if (nScancode >= SDL_SCANCODE_KP_1 && nScancode <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + KEY(nScancode - SDL_SCANCODE_KP_1);
    for (const SScancodeKey& entry : c_aScancodeKeys)
        if (entry.scancode == nScancode)
            return entry.key;
    return 0;
}

void PumpWindowMessages()
{
    if (!IsSdlVideoStarted())
        return;
    SDL_Event event;
    // Empties the queue in one call. The handlers run inside this loop, since SendMessage calls
    // the window procedure at once.
    while (Sdl().PollEvent(&event) != 0)
        DispatchEvent(event);
}

// True means OK. These UTF-8 copies must live until the box closes, because the box data holds
// bare pointers into them.
bool ShowMessageBox(const Base::CString& strText, const Base::CString& strCaption, bool bOkCancel)
{
    Base::CAnsiString strTextUtf8 = strText.ToUTF8();
    Base::CAnsiString strCaptionUtf8 = strCaption.ToUTF8();
    if (HasDisplay())
    {
        const SDL_MessageBoxButtonData aButtons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
        };
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_INFORMATION;
        data.title = strCaptionUtf8.c_str();
        data.message = strTextUtf8.c_str();
        // Cancel stands second in the array, so a count of 1 leaves it out.
        data.numbuttons = bOkCancel ? 2 : 1;
        data.buttons = aButtons;
        // Stays at -1 if the box is closed without a button, which then counts as not OK.
        int nButton = -1;
        if (Sdl().ShowMessageBox(&data, &nButton) == 0)
            return nButton == 1;
    }
    std::fprintf(stderr, "%s: %s\n", strCaptionUtf8.c_str(), strTextUtf8.c_str());
    std::fflush(stderr);
    // Without a box nobody can answer: a plain notice counts as confirmed and a question with
    // Cancel as declined. This is also the way out when SDL could not show the box.
    return !bOkCancel;
}

} // namespace Bedrox
