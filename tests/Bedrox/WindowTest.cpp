// Windows on SDL's dummy video driver; input arrives as SDL events pushed into its queue.
#include "BedroxTestSupport.h"

#include "Bedrox/SdlLibrary.h"
#include "Bedrox/Window.h"
#include "Bedrox/WindowMessageLoop.h"
#include "Bedrox/WindowNative.h"
#include "outside/Base/Error.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Bedrox;

namespace
{

using Log = std::vector<std::string>;

// Cuts each UTF-16 unit down to one char, so ASCII text comes through unchanged and other text
// does not.
std::string Narrow(const Base::CString& str)
{
    std::string s;
    for (const char16_t* p = str.c_str(); *p; ++p)
        s += char(*p);
    return s;
}

// One recorder serves as window, mouse and keyboard sink, so a single log shows the order of calls
// across all three.
class CWindowLog : public IWindowSink, public IMouseSink, public IKeyboardSink
{
public:
    // The name prefixes the mouse focus entries alone; it tells several recorders apart in the
    // focus stack test.
    explicit CWindowLog(const char* pszName = "") : m_strName(pszName) {}

    // Window sink.
    void OnDestroy(IWindow*) override { m_log.push_back("destroy"); }
    void OnWindowDeleted(IWindow*) override { m_log.push_back("deleted"); }
    void OnFocusChanged(IWindow*, bool bGained) override { m_log.push_back(bGained ? "focus+" : "focus-"); }
    void OnPaint() override { m_log.push_back("paint"); }
    bool OnWin32Message(HWND, UINT uMsg, WPARAM, LPARAM) override
    {
        m_log.push_back("msg " + std::to_string(uMsg));
        // Claims WM_CLOSE as handled while m_bHandleClose is set; for other messages the answer is
        // false, which leaves them to the window.
        return uMsg == WM_CLOSE && m_bHandleClose;
    }

    // Mouse sink: the state each call sees.
    void OnMouseFocus(IWindow*, bool bLost) override
    {
        m_log.push_back(m_strName + (bLost ? "mouse-" : "mouse+"));
    }
    void OnMouseMove(const SMouseState* p) override { Mouse("move", p); }
    void OnLeftButtonDown(const SMouseState* p) override { Mouse("ldown", p); }
    void OnLeftButtonUp(const SMouseState* p) override { Mouse("lup", p); }
    void OnMiddleButtonDown(const SMouseState* p) override { Mouse("mdown", p); }
    void OnMiddleButtonUp(const SMouseState* p) override { Mouse("mup", p); }
    void OnRightButtonDown(const SMouseState* p) override { Mouse("rdown", p); }
    void OnRightButtonUp(const SMouseState* p) override { Mouse("rup", p); }
    void OnMouseWheel(const SMouseState* p) override { Mouse("wheel", p); }

    // Keyboard sink.
    void OnKeyboardFocus(const SKeyboardMap*) override {}
    bool OnKeyDown(const SKeyEvent* p) override { return Key("down", p); }
    bool OnKeyPress(const SKeyEvent* p) override { return Key("press", p); }
    bool OnKeyUp(const SKeyEvent* p) override { return Key("up", p); }
    bool OnCharacter(const SCharEvent* p) override
    {
        m_log.push_back("char " + std::to_string(p->ch));
        return false;
    }

    Log Take()
    {
        // The swap empties m_log, so a call returns what was logged since the previous one. Tests
        // also use it to drop entries they don't care about.
        Log taken;
        taken.swap(m_log);
        return taken;
    }

    SMouseState m_last{};
    bool m_bHandleClose = false;

private:
    void Mouse(const char* pszWhat, const SMouseState* p)
    {
        // Copied by value so that a test can look at the state after the pump. When several calls
        // arrive in one pump, the state of the last one remains.
        m_last = *p;
        m_log.push_back(pszWhat);
    }
    bool Key(const char* pszWhat, const SKeyEvent* p)
    {
        // Builds entries such as "down 65 'a'": the call, the key code, then the characters the
        // key gives. A key without characters, such as shift, gives just "down 16".
        std::string s = std::string(pszWhat) + " " + std::to_string(p->key);
        for (int i = 0; i < p->pchars->Count(); ++i)
            s += std::string(" '") + char((*p->pchars)[i]) + "'";
        m_log.push_back(s);
        return false;
    }

    std::string m_strName;
    Log m_log;
};

struct WindowTest : ::testing::Test
{
    // SDL reads this variable when its video starts, so it must be set before the first window is
    // made.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override
    {
        SCreateWindowParams params;
        params.strTitle = u"Grunk test";
        params.nWidth = 640;
        params.nHeight = 480;
        // The same log is window sink here and becomes mouse and keyboard sink below, once the
        // window exists.
        params.psink = &log;
        pWindow.reset(CreateWin32Window(params));
        ASSERT_TRUE(pWindow);
        pWindow->PushMouseFocus(&log);
        pWindow->PushKeyboardFocus(&log);
        PumpWindowMessages(); // what SDL queued for the new window itself
        log.Take();
    }

    // Every pushed event is stamped with this id, which is how an SDL event names the window it
    // belongs to.
    uint32_t WindowId() { return pWindow->GetHWND()->nSdlId; }

    // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
    // number on failure. The event then waits until the next pump. A failed assertion here returns
    // from Push, not from the calling test.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
    void Motion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    // A cClicks of 2 is how SDL marks the second press of a double click. The event's own
    // coordinates stay zero.
    void Button(bool bDown, uint8_t nButton, uint8_t cClicks = 1)
    {
        SDL_Event e{};
        e.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = nButton;
        e.button.clicks = cClicks;
        Push(e);
    }
    void Wheel(int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Push(e);
    }
    // A pushed event does not touch SDL's own keyboard state, so the modifiers have to be passed
    // along in nMod. keysym.sym stays 0, which means the expected key codes follow from the
    // scancode.
    void Key(bool bDown, SDL_Scancode scancode, uint16_t nMod = 0, uint8_t nRepeat = 0)
    {
        SDL_Event e{};
        e.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = nMod;
        e.key.repeat = nRepeat;
        Push(e);
    }
    void WindowEvent(uint8_t nEvent)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = WindowId();
        e.window.event = nEvent;
        Push(e);
    }
    void Text(const char* psz)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = WindowId();
        // The event starts zeroed and the copy stops one byte short of the field, so the text
        // stays terminated; longer text is cut.
        std::strncpy(e.text.text, psz, sizeof(e.text.text) - 1);
        Push(e);
    }

    // Declared before pWindow and therefore destroyed after it: deleting the window still calls
    // OnWindowDeleted on this log.
    CWindowLog log;
    std::unique_ptr<IWindow> pWindow;
};

TEST(WindowLayout, StylesAndSizes)
{
    const SSize desktop{1024, 768};
    struct SCase
    {
        int32_t nWidth, nHeight;
        bool bWindowed;
        const SSize* pDesktop;
        uint32_t nStyle;
        int32_t nOuterWidth, nOuterHeight, nClientWidth, nClientHeight;
    };
    // A framed window is 6 wider and 25 higher than its client area: 640x480 gives 646x505. The
    // outer size is limited to the desktop plus 3 and plus 22, and the client area shrinks to
    // match: 1023x768 would need 1029x793, gets 1027x790 and keeps 1021x765 inside. A windowed
    // size equal to the desktop gets no frame. A size of -1 takes the desktop, or 800x600 when
    // none is given.
    const SCase aCases[] = {
        {-1, -1, false, &desktop, 0x80000000u, 1024, 768, 1024, 768},
        {-1, -1, false, nullptr, 0x80000000u, 800, 600, 800, 600},
        {1024, 768, true, &desktop, 0x80020000u, 1024, 768, 1024, 768},
        {1023, 768, true, &desktop, 0x80CA0000u, 1027, 790, 1021, 765},
        {1024, 767, true, &desktop, 0x80CA0000u, 1027, 790, 1021, 765},
        {640, 480, true, &desktop, 0x80CA0000u, 646, 505, 640, 480},
        {1500, 700, true, &desktop, 0x80CA0000u, 1027, 725, 1021, 700}, // clamped at the right edge
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight));
        SCreateWindowParams params;
        params.nWidth = c.nWidth;
        params.nHeight = c.nHeight;
        params.bWindowed = c.bWindowed;
        SWindowLayout layout = CalcWindowLayout(params, c.pDesktop);
        EXPECT_EQ(layout.nStyle, c.nStyle);
        EXPECT_EQ(layout.nWidth, c.nOuterWidth);
        EXPECT_EQ(layout.nHeight, c.nOuterHeight);
        EXPECT_EQ(layout.nClientWidth, c.nClientWidth);
        EXPECT_EQ(layout.nClientHeight, c.nClientHeight);
    }
}

TEST_F(WindowTest, WindowIsListedWithItsClientSize)
{
    // The list is global, so a count of 1 also requires that earlier tests have deleted their
    // windows.
    EXPECT_EQ(IWindow::GetAllWindows().Count(), 1);
    EXPECT_EQ(IWindow::GetAllWindows()[0], pWindow.get());
    SSize size = pWindow->GetSize(true);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 480);
    EXPECT_EQ(pWindow->GetStyle(), 0x80CA0000u);
}

TEST_F(WindowTest, FullScreenTakesTheDesktop)
{
    SCreateWindowParams params;
    params.bWindowed = false;
    // Made beside the fixture's window, with the size left at its defaults, so the display's
    // bounds must decide it.
    std::unique_ptr<IWindow> pFull(CreateWin32Window(params));
    ASSERT_TRUE(pFull);
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    SSize size = pFull->GetSize(true);
    EXPECT_EQ(size.cx, bounds.w);
    EXPECT_EQ(size.cy, bounds.h);
    EXPECT_EQ(pFull->GetStyle(), 0x80000000u);
}

TEST_F(WindowTest, MouseMovesButtonsAndDoubleClicks)
{
    Motion(10, 20);
    Button(true, SDL_BUTTON_LEFT);
    PumpWindowMessages();
    EXPECT_EQ(log.Take(), (Log{"move", "ldown"}));
    // Button() sends no coordinates, so the 10 and 20 seen by the button call were kept from the
    // motion before it.
    EXPECT_EQ(log.m_last.x, 10);
    EXPECT_EQ(log.m_last.y, 20);
    EXPECT_TRUE(log.m_last.bLeftDown);
    EXPECT_FALSE(log.m_last.bDoubleClick);

    Button(false, SDL_BUTTON_LEFT);
    Button(true, SDL_BUTTON_LEFT, 2);
    PumpWindowMessages();
    EXPECT_EQ(log.Take(), (Log{"lup", "ldown"}));
    EXPECT_TRUE(log.m_last.bDoubleClick);
    EXPECT_TRUE(log.m_last.bLeftDown);

    Button(true, SDL_BUTTON_MIDDLE);
    Button(true, SDL_BUTTON_RIGHT);
    Button(false, SDL_BUTTON_RIGHT);
    PumpWindowMessages();
    EXPECT_EQ(log.Take(), (Log{"mdown", "rdown", "rup"}));
    // m_last is the state at "rup": the middle button is still held while the right one has just
    // been released.
    EXPECT_TRUE(log.m_last.bMiddleDown);
    EXPECT_FALSE(log.m_last.bRightDown);
}

// Unlike a left double click, which arrives as "ldown" with bDoubleClick set, this one logs no
// mouse call at all, just the window message.
TEST_F(WindowTest, RightDoubleClickGoesToTheWindowSink)
{
    Button(true, SDL_BUTTON_RIGHT, 2);
    PumpWindowMessages();
    EXPECT_EQ(log.Take(), Log{"msg " + std::to_string(WM_RBUTTONDBLCLK)});
}

TEST_F(WindowTest, WheelTotalsAndFocusLossResetsTheMouse)
{
    Motion(5, 6);
    Wheel(1);
    Wheel(1);
    Wheel(-1);
    PumpWindowMessages();
    // One wheel step counts 120 and the steps add up with their sign: (1 + 1 - 1) x 120 = 120.
    EXPECT_EQ(pWindow->GetMouseState()->nWheel, 120);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PumpWindowMessages();
    const SMouseState* pState = pWindow->GetMouseState();
    EXPECT_EQ(pState->nWheel, 0);
    // Losing the focus puts the position at a fixed 300, 300 instead of keeping the last 5, 6.
    EXPECT_EQ(pState->x, 300);
    EXPECT_EQ(pState->y, 300);
}

TEST_F(WindowTest, FocusLossReleasesHeldKeysInKeyOrder)
{
    Key(true, SDL_SCANCODE_A);
    Key(true, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    PumpWindowMessages();
    EXPECT_EQ(log.Take(), (Log{"down 65 'a'", "press 65 'a'", "down 16", "press 16"}));
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PumpWindowMessages();
    // A was pressed first, yet 16 is released before 65 because the keys are released by ascending
    // code. The releases come before "focus-", and these made-up ones carry no character, unlike a
    // real key up.
    EXPECT_EQ(log.Take(), (Log{"up 16", "up 65", "focus-", "focus+"}));
    EXPECT_EQ(pWindow->GetKeyboardMap()[VK_A], 0);
}

TEST_F(WindowTest, KeysCharactersAndRepeat)
{
    Key(true, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    Key(true, SDL_SCANCODE_B, KMOD_LSHIFT);
    // The letter's "char 66" comes from this text event, not from the key press; Return gives
    // "char 13" without one.
    Text("B");
    // A repeat logs another "press" but no second "down".
    Key(true, SDL_SCANCODE_B, KMOD_LSHIFT, 1); // auto-repeat
    Key(false, SDL_SCANCODE_B, KMOD_LSHIFT);
    Key(false, SDL_SCANCODE_LSHIFT);
    Key(true, SDL_SCANCODE_RETURN);
    PumpWindowMessages();
    EXPECT_EQ(log.Take(),
              (Log{"down 16", "press 16", "down 66 'B'", "press 66 'B'", "char 66", "press 66 'B'",
                   "up 66 'B'", "up 16", "down 13 '\r'", "press 13 '\r'", "char 13"}));
}

TEST_F(WindowTest, KeysOutsideTheMapAreIgnored)
{
    // 256 is the first code past the 0 to 255 range of virtual keys. WindowProc is called
    // directly, so no translation from SDL stands between the code and the check.
    EXPECT_EQ(WindowProc(pWindow->GetHWND(), WM_KEYDOWN, 256, 1), 0);
    EXPECT_EQ(WindowProc(pWindow->GetHWND(), WM_KEYUP, 1000, 1), 0);
    EXPECT_EQ(log.Take(), Log{});
}

TEST_F(WindowTest, AltAloneStaysAndAltF4BecomesACloseRequest)
{
    // In a Win32 key message bit 29 says that Alt is held, and the low word is the repeat count,
    // here 1.
    EXPECT_EQ(WindowProc(pWindow->GetHWND(), WM_SYSKEYDOWN, VK_MENU, 1 | (LPARAM(1) << 29)), 0);
    log.Take();
    log.m_bHandleClose = true;
    Key(true, SDL_SCANCODE_F4, KMOD_LALT);
    PumpWindowMessages();
    // The key reaches the keyboard sink first, then the close request reaches the window sink. As
    // the sink claims it, no "destroy" follows.
    EXPECT_EQ(log.Take(), (Log{"down 115", "press 115", "msg " + std::to_string(WM_CLOSE)}));

    // A close request the sink leaves alone destroys the window; the object stays.
    log.m_bHandleClose = false;
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    PumpWindowMessages();
    EXPECT_EQ(log.Take(), (Log{"msg " + std::to_string(WM_CLOSE), "destroy"}));
    EXPECT_EQ(IWindow::GetAllWindows().Count(), 1);
    pWindow.reset();
    // The window was already destroyed by the close request, so deleting the object adds "deleted"
    // and no second "destroy".
    EXPECT_EQ(log.Take(), Log{"deleted"});
}

TEST_F(WindowTest, PaintAndOtherMessages)
{
    WindowEvent(SDL_WINDOWEVENT_EXPOSED);
    PumpWindowMessages();
    EXPECT_EQ(log.Take(), Log{"paint"});
    // The taskbar icon's message to a listed window is a message like any other.
    WindowProc(pWindow->GetHWND(), WM_TASKBARICON, 0, WM_LBUTTONDOWN);
    EXPECT_EQ(log.Take(), Log{"msg 1025"});
    // To a window without an object (the hidden taskbar window) it goes to the application.
    HWND hwndHidden = CreateHiddenWindow(u"tip");
    EXPECT_EQ(SendMessage(hwndHidden, WM_TASKBARICON, 0, WM_LBUTTONDOWN), 0);
    EXPECT_TRUE(DestroyWindow(hwndHidden));
    // The second call gets a handle that is already gone and must report failure.
    EXPECT_FALSE(DestroyWindow(hwndHidden));
    EXPECT_EQ(log.Take(), Log{});
}

TEST_F(WindowTest, RunFramePumpsTheWindowEvents)
{
    CTestApp app({u"grunk"});
    Motion(3, 4);
    WindowEvent(SDL_WINDOWEVENT_EXPOSED);
    // No explicit pump here: the frame itself has to deliver both queued events, in the order they
    // were pushed.
    EXPECT_TRUE(app->RunFrame(0));
    EXPECT_EQ(log.Take(), (Log{"move", "paint"}));
    EXPECT_EQ(pWindow->GetMouseState()->x, 3);
}

TEST_F(WindowTest, DeletingTheObjectDoesNotReportDestroy)
{
    pWindow.reset();
    EXPECT_EQ(log.Take(), Log{"deleted"});
    EXPECT_EQ(IWindow::GetAllWindows().Count(), 0);
}

TEST_F(WindowTest, MouseFocusStack)
{
    CWindowLog a("A");
    CWindowLog b("B");
    pWindow->PushMouseFocus(&a);
    EXPECT_EQ(log.Take(), Log{"mouse-"});
    pWindow->PushMouseFocus(&b);
    // A sink gains the focus when it is pushed and loses it when another is pushed on top.
    EXPECT_EQ(a.Take(), (Log{"Amouse+", "Amouse-"}));
    EXPECT_EQ(b.Take(), Log{"Bmouse+"});
    // Pushing the current sink again adds a second entry, so one pop leaves b current and another
    // is needed to uncover a.
    pWindow->PushMouseFocus(&b);
    pWindow->PopMouseFocus(&b);
    EXPECT_EQ(b.Take(), (Log{"Bmouse-", "Bmouse+"}));
    EXPECT_EQ(pWindow->GetCurrentMouseFocus(), &b);
    pWindow->PopMouseFocus(&b);
    pWindow->PopMouseFocus(&a);
    EXPECT_EQ(pWindow->GetCurrentMouseFocus(), &log);
}

TEST_F(WindowTest, AtMostThreeWindowObjects)
{
    SCreateWindowParams params;
    // The fixture's window is the first of the three, so two more fill the list.
    std::unique_ptr<IWindow> p2(CreateWin32Window(params));
    std::unique_ptr<IWindow> p3(CreateWin32Window(params));
    ASSERT_TRUE(p2 && p3);
    try
    {
        CreateWin32Window(params);
        ADD_FAILURE() << "a fourth window object was made";
    }
    catch (const Base::CError& error)
    {
        EXPECT_EQ(Narrow(error.GetMessage()), "Cannot resize.");
    }
    // The failed creation must leave the list as it was; deleting one object then makes room for
    // p4.
    EXPECT_EQ(IWindow::GetAllWindows().Count(), 3);
    p3.reset();
    std::unique_ptr<IWindow> p4(CreateWin32Window(params));
    EXPECT_TRUE(p4);
}

// A fresh process, so that no other test has started SDL's video before.
TEST(OffScreenWindowDeathTest, IsAListedWindowThatStartsNoWindowSystem)
{
    // The "threadsafe" style starts the test program anew for the child instead of just forking,
    // which gives the fresh process this test needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's verdict travels in its exit code: 0 if every check held, otherwise 1. Minimize
    // and Show must leave the window's state flags unset and must not start SDL's video.
    EXPECT_EXIT(
        {
            SCreateWindowParams params;
            params.bOffScreen = true;
            std::unique_ptr<IWindow> p(CreateWin32Window(params));
            bool bOk = p && IWindow::GetAllWindows().Count() == 1 && IWindow::GetAllWindows()[0] == p.get();
            p->Minimize();
            p->Show(SW_SHOWMAXIMIZED);
            PumpWindowMessages();
            bOk = bOk && !p->IsMinimized() && !p->IsMaximized() && !p->IsForeground() && !IsSdlVideoStarted();
            p.reset();
            std::_Exit(bOk && IWindow::GetAllWindows().Count() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MessageBox, WithoutADisplayWritesToStandardErrorAndTakesTheDefault)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::testing::internal::CaptureStderr();
    bool bPlain = ShowMessageBox(u"All is well.", u"Note", false);
    // The plain box answers true, but with a Cancel choice the default is false, so the question
    // counts as declined.
    bool bOkCancel = ShowMessageBox(u"Out of memory. OK to retry?", u"Out of Memory", true);
    std::string strErr = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bPlain);
    EXPECT_FALSE(bOkCancel);
    EXPECT_NE(strErr.find("Note: All is well.\n"), std::string::npos);
    EXPECT_NE(strErr.find("Out of Memory: Out of memory. OK to retry?\n"), std::string::npos);
}

} // namespace
