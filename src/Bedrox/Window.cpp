// Window objects, native windows and the window procedure.
#include "Bedrox/Window.h"

#include "Bedrox/Application.h"
#include "Bedrox/SdlLibrary.h"
#include "Bedrox/WindowNative.h"
#include "base/StaticArray.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

namespace Bedrox
{

namespace
{

// Sizes the static array below, and both functions that create window objects raise an error at
// this count.
constexpr int c_cMaxWindows = 3;
// The frame the window manager is reckoned to draw around a window with a caption.
constexpr int c_cxFrame = 3;
// Added once, at the top, whereas c_cxFrame is added on all four sides.
constexpr int c_cyCaption = 19;

class CWindowImpl;

// Both lists hold the same objects in creation order.
Base::TStaticArray<CWindowImpl, c_cMaxWindows> s_aWindowImpls;
// The same windows as IWindow, for GetAllWindows and MinimizeAllWindows; the list above serves the
// lookup by native window.
Base::TList<IWindow> s_aWindows;
bool s_bClassRegistered = false;

// Joins a native window to its listeners. The object lists itself while it lives, which is how
// WindowProc finds it, and it takes its native window down with it when deleted.
class CWindowImpl final : public IWindow
{
public:
    // Makes no check for room in the lists, so the callers compare the count with c_cMaxWindows
    // first. The style is just remembered for GetStyle; it changes nothing on the native window.
    CWindowImpl(HWND hwnd, IWindowSink* pSink, uint32_t nStyle)
        : m_aMouseFocus(4), m_psink(pSink), m_hwnd(hwnd), m_nStyle(nStyle)
    {
        s_aWindowImpls.Add(this);
        s_aWindows.Add(this);
    }

    ~CWindowImpl() override
    {
        // The sink hears of the deletion while the window is still listed and its native window
        // has not yet been destroyed by this destructor.
        if (m_psink != nullptr)
            m_psink->OnWindowDeleted(this);
        s_aWindowImpls.Remove(this);
        s_aWindows.Remove(this);
        // Unlisted first, so the WM_DESTROY this causes finds no object and reaches no sink.
        DestroyWindow(m_hwnd);
    }

    void PushMouseFocus(IMouseSink* pSink) override
    {
        // The old top is told it lost the mouse before the new one is told it gained it. Both
        // calls come before the entry is added, so GetCurrentMouseFocus still answers the old top
        // during them. Pushing null mutes the mouse until it is popped.
        IMouseSink* pTop = GetCurrentMouseFocus();
        if (pSink != pTop)
        {
            if (pTop != nullptr)
                pTop->OnMouseFocus(this, true);
            if (pSink != nullptr)
                pSink->OnMouseFocus(this, false);
        }
        m_aMouseFocus.Add(pSink);
    }

    void PopMouseFocus(IMouseSink* pSink) override
    {
        // A sink that is not on the stack is ignored without any notification. With A below B,
        // popping B tells B it lost the mouse and then A that it gained it.
        int i = FindFirst(pSink);
        if (i < 0)
            return;
        m_aMouseFocus.RemoveAt(i);
        if (pSink != nullptr)
            pSink->OnMouseFocus(this, true);
        IMouseSink* pTop = GetCurrentMouseFocus();
        if (pTop != nullptr)
            pTop->OnMouseFocus(this, false);
    }

    IMouseSink* GetCurrentMouseFocus() override
    {
        // Null means either an empty stack or a null entry on top; callers treat both as nobody
        // listening.
        return m_aMouseFocus.IsEmpty() ? nullptr : m_aMouseFocus.GetLast();
    }
    SMouseState* GetMouseState() override { return &m_mouseState; }

    SSize GetSize(bool bInner) override
    {
        // A native window without an SDL window behind it reports 0 by 0, for both kinds of size.
        SSize size{0, 0};
        SDL_Window* pSdl = m_hwnd->pSdl;
        if (pSdl == nullptr)
            return size;
        Sdl().GetWindowSize(pSdl, &size.cx, &size.cy);
        if (!bInner)
        {
            int nTop = 0, nLeft = 0, nBottom = 0, nRight = 0;
            // SDL answers nonzero when it cannot tell the borders; the outer size then equals the
            // client size.
            if (Sdl().GetWindowBordersSize(pSdl, &nTop, &nLeft, &nBottom, &nRight) == 0)
            {
                size.cx += nLeft + nRight;
                size.cy += nTop + nBottom;
            }
        }
        return size;
    }

    void Show(int nCmdShow) override { ShowNativeWindow(m_hwnd, nCmdShow); }
    void Hide() override { ShowNativeWindow(m_hwnd, SW_HIDE); }
    void Minimize() override { ShowNativeWindow(m_hwnd, SW_MINIMIZE); }
    bool IsMinimized() override { return HasFlag(SDL_WINDOW_MINIMIZED); }
    bool IsMaximized() override { return HasFlag(SDL_WINDOW_MAXIMIZED); }
    bool IsForeground() override { return HasFlag(SDL_WINDOW_INPUT_FOCUS); }
    bool SetForeground() override
    {
        if (m_hwnd->pSdl == nullptr)
            return false;
        Sdl().RaiseWindow(m_hwnd->pSdl);
        return true;
    }
    void SetSink(IWindowSink* pSink) override { m_psink = pSink; }
    HWND GetHWND() override { return m_hwnd; }
    uint32_t GetStyle() override { return m_nStyle; }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);

private:
    int FindFirst(IMouseSink* pSink) const
    {
        // Searches from the bottom of the stack and compares pointers, so it can find a null entry
        // too.
        for (int i = 0; i < m_aMouseFocus.Count(); ++i)
            if (m_aMouseFocus[i] == pSink)
                return i;
        return -1;
    }
    bool HasFlag(uint32_t nFlag) const
    {
        // Without an SDL window every state query answers false.
        return m_hwnd->pSdl != nullptr && (Sdl().GetWindowFlags(m_hwnd->pSdl) & nFlag) != 0;
    }

    template <class F> void ToMouseSink(F f)
    {
        // The sink gets a pointer to the window's live state, not a snapshot. Handlers therefore
        // update m_mouseState before calling this.
        IMouseSink* pSink = GetCurrentMouseFocus();
        if (pSink != nullptr)
            (pSink->*f)(&m_mouseState);
    }
    LRESULT OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnFocusLost(UINT uMsg, WPARAM wParam, LPARAM lParam);

    Base::TStack<IMouseSink*> m_aMouseFocus; // the last entry has the mouse; entries may be null
    // Not deleted here and may be null; each call through it is guarded.
    IWindowSink* m_psink;
    HWND m_hwnd;
    SMouseState m_mouseState;
    uint32_t m_nStyle;
};

CWindowImpl* FindWindowObject(HWND hwnd)
{
    // Null when no object is listed for the native window, as happens during the destructor's
    // DestroyWindow.
    for (int i = s_aWindowImpls.Count() - 1; i >= 0; --i)
        if (s_aWindowImpls[i]->GetHWND() == hwnd)
            return s_aWindowImpls[i];
    return nullptr;
}

int16_t LowWord(uintptr_t n)
{
    // The cast keeps the sign: 0xFF88 becomes -120, which the wheel relies on.
    return int16_t(n & 0xFFFF);
}

LRESULT CWindowImpl::OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    bool bDown = uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN;
    bool bSystem = uMsg == WM_SYSKEYDOWN || uMsg == WM_SYSKEYUP;
    // The key serves as an index into the keyboard map elsewhere, so codes from c_cKeys upward
    // must not get past this point.
    if (wParam >= WPARAM(c_cKeys))
    {
        BASE_TRACE(1, 2,
                   bDown ? u"Unknown key type ignored in KeyDown.\n"
                         : u"Unknown key type ignored in KeyUp.\n");
        return DefWindowProc(m_hwnd, uMsg, wParam, lParam);
    }
    KEY key = KEY(wParam);
    TCharStack chars;
    // Bits 16 to 23 of lParam hold the scan code, where SendKey put it.
    Key2Unicode(chars, key, int((lParam >> 16) & 0xFF), GetKeyboardMap());
    // The low word of lParam is the repeat count; SendKey sends 1 for every press, held keys
    // included.
    if (bDown)
        DispatchKeyDown(key, chars, LowWord(uintptr_t(lParam)));
    else
        DispatchKeyUp(key, chars);
    // Alt alone and F10 never reach the system's menu handling; other system keys do (Alt+F4).
    if (bSystem && key != VK_F10 && key != VK_MENU)
        return DefWindowProc(m_hwnd, uMsg, wParam, lParam);
    return 0;
}

LRESULT CWindowImpl::OnFocusLost(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Button releases that happen outside the window may not arrive, so the buttons are cleared
    // here, without a call to the mouse sink. The wheel total starts again from 0, and the
    // position stays at 300, 300 until the next mouse move.
    m_mouseState.bLeftDown = false;
    m_mouseState.bMiddleDown = false;
    m_mouseState.bRightDown = false;
    m_mouseState.bDoubleClick = false;
    m_mouseState.nWheel = 0;
    m_mouseState.x = 300;
    m_mouseState.y = 300;
    TCharStack noChars;
    // Each key the map still marks as held gets a key-up with no characters, so no listener is
    // left with a stuck key. The window sink hears of the lost focus after these.
    for (KEY key = 0; key < KEY(c_cKeys); ++key)
        if (GetKeyboardMap()[key] != 0)
            DispatchKeyUp(key, noChars);
    if (m_psink != nullptr)
        m_psink->OnFocusChanged(this, false);
    return DefWindowProc(m_hwnd, uMsg, wParam, lParam);
}

LRESULT CWindowImpl::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Cases that break go on to DefWindowProc at the end; those that return have finished the
    // message. State is changed before a sink is called, because the sink reads it through the
    // pointer it is given.
    switch (uMsg)
    {
    // Arrives here when the native window is destroyed while its object is still listed, for
    // instance by a close request. Deleting the object does not lead here.
    case WM_DESTROY:
        if (m_psink == nullptr)
            break;
        m_psink->OnDestroy(this);
        return 0;
    case WM_SETFOCUS:
        if (m_psink != nullptr)
            m_psink->OnFocusChanged(this, true);
        break;
    case WM_KILLFOCUS:
        return OnFocusLost(uMsg, wParam, lParam);
    case WM_PAINT:
        if (m_psink != nullptr)
            m_psink->OnPaint();
        break;
    // These skip the sink's OnWin32Message and go straight to DefWindowProc, where WM_SYSCOMMAND
    // with SC_CLOSE turns into WM_CLOSE.
    case WM_SETCURSOR:
    case WM_INITDIALOG:
    case WM_SYSCOMMAND:
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return OnKey(uMsg, wParam, lParam);
    case WM_CHAR:
        DispatchOnCharacter(char16_t(wParam), LowWord(uintptr_t(lParam)));
        return 0;
    case WM_MOUSEMOVE:
        // Unpacks what PackPoint packed: x in the low 16 bits, y in the 16 above. Button and wheel
        // messages leave the position as the last move set it.
        m_mouseState.x = int32_t(uintptr_t(lParam) & 0xFFFF);
        m_mouseState.y = int32_t((uintptr_t(lParam) >> 16) & 0xFFFF);
        ToMouseSink(&IMouseSink::OnMouseMove);
        break;
    case WM_LBUTTONDOWN:
        m_mouseState.bDoubleClick = false;
        m_mouseState.bLeftDown = true;
        ToMouseSink(&IMouseSink::OnLeftButtonDown);
        break;
    // Comes in place of the second WM_LBUTTONDOWN, so the sink sees an ordinary press with
    // bDoubleClick set. The flag stays set through the release until the next plain press or loss
    // of focus.
    case WM_LBUTTONDBLCLK:
        m_mouseState.bDoubleClick = true;
        m_mouseState.bLeftDown = true;
        ToMouseSink(&IMouseSink::OnLeftButtonDown);
        break;
    case WM_LBUTTONUP:
        m_mouseState.bLeftDown = false;
        ToMouseSink(&IMouseSink::OnLeftButtonUp);
        break;
    case WM_RBUTTONDOWN:
        m_mouseState.bRightDown = true;
        ToMouseSink(&IMouseSink::OnRightButtonDown);
        break;
    case WM_RBUTTONUP:
        m_mouseState.bRightDown = false;
        ToMouseSink(&IMouseSink::OnRightButtonUp);
        break;
    case WM_MBUTTONDOWN:
        m_mouseState.bMiddleDown = true;
        ToMouseSink(&IMouseSink::OnMiddleButtonDown);
        break;
    case WM_MBUTTONUP:
        m_mouseState.bMiddleDown = false;
        ToMouseSink(&IMouseSink::OnMiddleButtonUp);
        break;
    case WM_MOUSEWHEEL:
        // The high word is a signed distance that adds to the total. Two notches forward from 0
        // give 240, and one notch back then leaves 120.
        m_mouseState.nWheel += LowWord(wParam >> 16);
        ToMouseSink(&IMouseSink::OnMouseWheel);
        break;
    default:
        // A sink that answers true ends the message here. For WM_CLOSE this is how it keeps the
        // window open, since DefWindowProc would destroy it.
        if (m_psink != nullptr && m_psink->OnWin32Message(m_hwnd, uMsg, wParam, lParam))
            return 0;
        break;
    }
    return DefWindowProc(m_hwnd, uMsg, wParam, lParam);
}

SSize DesktopSize()
{
    SDL_Rect rect;
    // Adds the origin to the size, giving the right and bottom edges of display 0, which is what
    // CalcWindowLayout clamps against. Falls back to 800 by 600 if video is not started or the
    // bounds are unusable.
    if (IsSdlVideoStarted() && Sdl().GetDisplayBounds(0, &rect) == 0 && rect.w > 0 && rect.h > 0)
        return SSize{rect.x + rect.w, rect.y + rect.h};
    return SSize{800, 600};
}

} // namespace

// Works from the numbers alone and touches no window. A window of 800 by 600 on a desktop of 1920
// by 1080 gets right and bottom edges of 803 and 603, an outer size of 806 by 625 and a client
// area of 800 by 600.
SWindowLayout CalcWindowLayout(const SCreateWindowParams& params, const SSize* pDesktop)
{
    SSize desktop = pDesktop != nullptr ? *pDesktop : SSize{800, 600};
    int32_t nWidth = params.nWidth == -1 ? desktop.cx : params.nWidth;
    int32_t nHeight = params.nHeight == -1 ? desktop.cy : params.nHeight;
    SWindowLayout layout{WS_POPUP, nWidth, nHeight, nWidth, nHeight};
    if (!params.bWindowed)
        return layout;
    // Both sides must reach the desktop's for the frame to be dropped; the default size of -1 by
    // -1 does so. A window that is only as wide as the desktop keeps its frame.
    if (nWidth >= desktop.cx && nHeight >= desktop.cy)
    {
        layout.nStyle = WS_POPUP | WS_MINIMIZEBOX;
        return layout;
    }
    layout.nStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // The frame goes around the client area; the outer rectangle, which starts above and left of
    // the desktop's origin, is clamped at the desktop's right and bottom edges.
    int32_t nRight = nWidth + c_cxFrame < desktop.cx ? nWidth + c_cxFrame : desktop.cx;
    int32_t nBottom = nHeight + c_cxFrame < desktop.cy ? nHeight + c_cxFrame : desktop.cy;
    // The left frame is added after clamping. A width of 1920 on a desktop of 1920 is clamped to
    // 1920, giving an outer width of 1923 and a client width of 1917.
    layout.nWidth = nRight + c_cxFrame;
    layout.nHeight = nBottom + c_cxFrame + c_cyCaption;
    layout.nClientWidth = layout.nWidth - 2 * c_cxFrame;
    layout.nClientHeight = layout.nHeight - 2 * c_cxFrame - c_cyCaption;
    return layout;
}

const Base::TList<IWindow>& IWindow::GetAllWindows()
{
    return s_aWindows;
}

void IWindow::MinimizeAllWindows()
{
    Base::TList<IWindow>::Itr it(s_aWindows);
    for (IWindow* p = it.Current(); p != nullptr; p = it.Next())
        p->Minimize();
}

IWindow* CreateWin32Window(SCreateWindowParams& params)
{
    // Checked before any native window is made, so the error leaves none behind.
    if (s_aWindowImpls.Count() >= c_cMaxWindows)
        BASE_THROW(1, Base::CError(u"Cannot resize."));
    // The class is this layer's own: registering it is setting the flag, whether the host did
    // it first or the first window does.
    s_bClassRegistered = true;
    // Nothing here asks SDL for the desktop: the layout is reckoned against 800 by 600 and just
    // its style is used.
    if (params.bOffScreen)
        return new CWindowImpl(CreateHiddenWindow(params.strTitle), params.psink,
                               CalcWindowLayout(params, nullptr).nStyle);
    // SDL's video starts with the first window (a run that makes none never loads SDL), before
    // the desktop's size is asked of it.
    if (!InitNativeWindows())
        BASE_TRACE(1, 2, u"MyRegisterClass() failed: hr = %d\n", -1);
    // Reached even when starting the native windows failed; the size is then the fallback, and a
    // null window below is what ends the attempt.
    SSize desktop = DesktopSize();
    SWindowLayout layout = CalcWindowLayout(params, &desktop);
    HWND hwnd = CreateNativeWindow(params.strTitle, layout);
    if (hwnd == nullptr)
    {
        BASE_TRACE(1, 2, u"CreateWin32Window() failed: hr = %d\n", -1);
        return nullptr;
    }
    return new CWindowImpl(hwnd, params.psink, layout.nStyle);
}

IWindow* OnWin32WindowCreatedExternally(HWND hwnd, IWindowSink* pSink)
{
    if (s_aWindowImpls.Count() >= c_cMaxWindows)
        BASE_THROW(1, Base::CError(u"Cannot resize."));
    // The object takes over the native window and will destroy it when deleted. The result is null
    // if memory runs out, and the recorded style is WS_POPUP whatever the window looks like.
    return new (std::nothrow) CWindowImpl(hwnd, pSink, WS_POPUP);
}

LRESULT WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Native windows without an object, such as the hidden taskbar window, have just their icon
    // notification passed to the application, and only while there is one.
    CWindowImpl* pWindow = FindWindowObject(hwnd);
    if (pWindow != nullptr)
        return pWindow->HandleMessage(uMsg, wParam, lParam);
    if (uMsg == WM_TASKBARICON && g_pApp != nullptr)
        g_pApp->OnTaskbarIconMessage(wParam, lParam);
    return DefWindowProc(hwnd, uMsg, wParam, lParam);
}

void* GetWindow32EventHandler()
{
    return reinterpret_cast<void*>(&WindowProc);
}

void OnWin32InitWindowsClassExternally()
{
    s_bClassRegistered = true;
}

bool IsWindowClassRegistered()
{
    return s_bClassRegistered;
}

LRESULT DefWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Bit 29 is what SendKey sets while Alt is held without Ctrl.
    constexpr LPARAM c_nAltDown = LPARAM(1) << 29;
    switch (uMsg)
    {
    case WM_SYSKEYDOWN:
        // Alt+F4 goes from here to WM_SYSCOMMAND, then WM_CLOSE, then DestroyWindow. The first two
        // steps pass through the window procedure again, which gives the sink its chance to refuse
        // the close.
        if (wParam == VK_F4 && (lParam & c_nAltDown) != 0)
            return SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are masked off before comparing, so 0xF063 counts as SC_CLOSE too.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            return SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        // Only the native window goes; the IWindow object stays listed until its owner deletes it.
        DestroyWindow(hwnd);
        return 0;
    default:
        return 0;
    }
}

} // namespace Bedrox
