#pragma once
// The program's top-level windows (SDL windows here) and the window procedure that turns their
// messages into calls on three kinds of listener: the window sink, a stack of mouse sinks and the
// keyboard focus stack of the window (CKeyboardEventProvider).
//
//   SCreateWindowParams params;  params.strTitle = u"Grunk";  params.nWidth = 800;  params.nHeight = 600;
//   IWindow* pWindow = CreateWin32Window(params);   // null on failure; at most 3 window objects
//   pWindow->SetSink(&sink);  pWindow->PushMouseFocus(&mouse);  pWindow->PushKeyboardFocus(&keys);
//   pWindow->Show(SW_SHOW);
//   ... g_pApp->RunFrame(10) pumps the window events into WindowProc ...
//   delete pWindow;                                  // OnWindowDeleted, then the native window goes
//
// Window events arrive as the messages below (WM_*), handled by WindowProc as the game always had
// them: mouse moves and buttons, the wheel in steps of 120 a notch, focus changes (losing the focus
// releases every held key), paint, close. Everything else goes to the sink's OnWin32Message.
#include "Bedrox/Keyboard.h"
#include "base/CString.h"
#include "base/List.h"

#include <cstdint>

namespace Bedrox
{

// A native window: an SDL window, or a hidden window of our own (the taskbar window).
struct SNativeWindow;
using HWND = SNativeWindow*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

enum : UINT
{
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_SETCURSOR = 0x0020,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_USER = 0x0400,
    WM_TASKBARICON = WM_USER + 1, // the taskbar icon's notification
};

constexpr WPARAM SC_CLOSE = 0xF060;
constexpr int WHEEL_DELTA = 120;

enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

// Window styles, kept as the game had them: they tell how a window is framed.
enum : uint32_t
{
    WS_POPUP = 0x80000000u,
    WS_MINIMIZEBOX = 0x00020000u,
    WS_CAPTION = 0x00C00000u,
    WS_SYSMENU = 0x00080000u,
};

class IWindow;
class IWindowSink;

struct SCreateWindowParams
{
    IWindowSink* psink = nullptr; // may be set later with SetSink
    Base::CString strTitle;
    int32_t nWidth = -1;  // -1: the desktop's width
    int32_t nHeight = -1; // -1: the desktop's height
    bool bWindowed = true;
    // A window of our own that is never shown: no native window system is started for it, and no
    // events reach it. For a run without a display, where SDL's window would be the same.
    bool bOffScreen = false;
};

struct SMouseState
{
    int32_t x = 0; // client pixels of the last mouse move
    int32_t y = 0;
    bool bLeftDown = false;
    bool bMiddleDown = false;
    bool bRightDown = false;
    int32_t nWheel = 0;        // running total, WHEEL_DELTA a notch (positive away from the user)
    bool bDoubleClick = false; // the last left press was a double click
};

struct SSize
{
    int32_t cx;
    int32_t cy;
};

class IWindowSink
{
public:
    virtual void OnDestroy(IWindow* pWindow) = 0;       // the native window was destroyed
    virtual void OnWindowDeleted(IWindow* pWindow) = 0; // the window object is being deleted
    virtual void ReservedSlot() {}
    virtual void OnFocusChanged(IWindow* pWindow, bool bGained) = 0;
    virtual void OnPaint() = 0;
    // Every message without a handling of its own (WM_CLOSE, WM_SIZE ...); true: handled.
    virtual bool OnWin32Message(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IWindowSink() = default;
};

class IMouseSink
{
public:
    virtual void OnMouseFocus(IWindow* pWindow, bool bLost) = 0;
    virtual void OnMouseMove(const SMouseState* pState) = 0;
    virtual void OnLeftButtonDown(const SMouseState* pState) = 0;
    virtual void OnLeftButtonUp(const SMouseState* pState) = 0;
    virtual void OnMiddleButtonDown(const SMouseState* pState) = 0;
    virtual void OnMiddleButtonUp(const SMouseState* pState) = 0;
    virtual void OnRightButtonDown(const SMouseState* pState) = 0;
    virtual void OnRightButtonUp(const SMouseState* pState) = 0;
    virtual void OnMouseWheel(const SMouseState* pState) = 0;

protected:
    ~IMouseSink() = default;
};

class IMouseEventProvider
{
public:
    // Pushing the current top again adds an entry without notifications.
    virtual void PushMouseFocus(IMouseSink* pSink) = 0;
    virtual void PopMouseFocus(IMouseSink* pSink) = 0;
    virtual IMouseSink* GetCurrentMouseFocus() = 0;
    virtual SMouseState* GetMouseState() = 0;

protected:
    ~IMouseEventProvider() = default;
};

class IWindow : public CKeyboardEventProvider, public IMouseEventProvider
{
public:
    virtual ~IWindow() {}
    // The window's size; bInner: its client area alone.
    virtual SSize GetSize(bool bInner) = 0;
    virtual void Show(int nCmdShow) = 0;
    virtual void Hide() = 0;
    virtual void Minimize() = 0;
    virtual bool IsMinimized() = 0;
    virtual bool IsMaximized() = 0;
    virtual bool IsForeground() = 0;
    virtual bool SetForeground() = 0;
    virtual void SetSink(IWindowSink* pSink) = 0;
    virtual HWND GetHWND() = 0;
    // The frame style the window was created with (WS_* above).
    virtual uint32_t GetStyle() = 0;

    // Every window object, in creation order.
    static const Base::TList<IWindow>& GetAllWindows();
    static void MinimizeAllWindows();
};

// The main window; null when the native window cannot be made. A fourth window object raises
// "Cannot resize." (a Base::CError), before any native window is made.
IWindow* CreateWin32Window(SCreateWindowParams& params);
// Wraps a native window made elsewhere; its messages reach its sinks like those of any other.
IWindow* OnWin32WindowCreatedExternally(HWND hwnd, IWindowSink* pSink);

using WNDPROC = LRESULT (*)(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The window procedure of every window of this layer.
LRESULT WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void* GetWindow32EventHandler();
// The host has registered the window class: CreateWin32Window does not register it again.
void OnWin32InitWindowsClassExternally();
bool IsWindowClassRegistered();

// What the window procedure leaves undone: a close request destroys the window, Alt+F4 becomes a
// close request; everything else is dropped.
LRESULT DefWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Hands a message to the window procedure of a native window of this layer at once.
LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Destroys a native window; the procedure gets WM_DESTROY first.
bool DestroyWindow(HWND hwnd);
// A native window that is never shown (the taskbar window), its messages going to WindowProc.
HWND CreateHiddenWindow(const Base::CString& strTitle);
// Whether windows can be shown: false on SDL's dummy or offscreen driver, or without X11 or Wayland.
bool HasDisplay();

// The frame a window gets (the desktop 800 by 600 when it cannot be read).
struct SWindowLayout
{
    uint32_t nStyle;
    int32_t nWidth; // outer size, frame included
    int32_t nHeight;
    int32_t nClientWidth;
    int32_t nClientHeight;
};
SWindowLayout CalcWindowLayout(const SCreateWindowParams& params, const SSize* pDesktop);

} // namespace Bedrox
