// Input in the window layer: the toolkit's pointer and key events become
// the program's mouse and key messages; focus, capture, hover and leave
// tracking, grabs of the pointer and the keyboard, the pointer's shape and
// position.
#include "platform/window_state.h"

#include <wx/wx.h>

#include <algorithm>
#include <cmath>

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace lumui {

POINT g_cursor;                 // last pointer position seen, screen coordinates
HWND g_capture = nullptr;
HWND g_focus = nullptr;
bool g_leftDown = false;        // the left button as the layer last saw it
POINT g_pressAt;                // where it last went down, screen coordinates
POINT g_releaseAt;              // where it last went up, screen coordinates
bool g_pressDragged = false;    // the last press started a drag (or was moved for)
guint32 g_userTime = 0;         // the display's time stamp of the user's latest input to the program

namespace {

bool g_testPointer = false;     // the last pointer event came from a test, not the display
POINT g_realAtTest;             // where the display had the pointer then

GdkDevice* pointerDevice()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// Where the display has the pointer (UI thread); false without a display.
bool realPointer(POINT* p)
{
    GdkDevice* pointer = pointerDevice();
    if (!pointer) return false;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    p->x = x;
    p->y = y;
    return true;
}
HCURSOR g_currentCursor = nullptr;
HWND g_hoverWindow = nullptr;   // window under the pointer

// Notes the time stamp of the input event being handled (none for input a
// test makes).
void noteUserTime()
{
    if (const guint32 t = gtk_get_current_event_time()) g_userTime = t;
}

}  // namespace

LPARAM pointParam(POINT p)
{
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x)), static_cast<WORD>(static_cast<short>(p.y)));
}

UINT vkFromWx(int code)
{
    switch (code) {
    case WXK_BACK: return VK_BACK;
    case WXK_TAB: return VK_TAB;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_SPACE: return VK_SPACE;
    case WXK_PAGEUP: return VK_PRIOR;
    case WXK_PAGEDOWN: return VK_NEXT;
    case WXK_END: return VK_END;
    case WXK_HOME: return VK_HOME;
    case WXK_LEFT: return VK_LEFT;
    case WXK_UP: return VK_UP;
    case WXK_RIGHT: return VK_RIGHT;
    case WXK_DOWN: return VK_DOWN;
    case WXK_DELETE: return VK_DELETE;
    case WXK_SHIFT: return VK_SHIFT;
    case WXK_CONTROL: return VK_CONTROL;
    case WXK_ALT: return VK_MENU;
    default: break;
    }
    if (code >= WXK_F1 && code <= WXK_F12) return VK_F1 + (code - WXK_F1);
    if (code >= 'a' && code <= 'z') return static_cast<UINT>(code - 'a' + 'A');
    if (code > 0 && code < 128) return static_cast<UINT>(code);
    return 0;
}

// ---------------------------------------------------------------- input grabs

namespace {

// The pointer (and for menus the keyboard) is grabbed through GDK directly,
// not through the toolkit's capture stack: under a window manager a new
// top-level window is mapped some time after it is shown, the display
// refuses a grab for a window not yet on screen, and a refused grab must
// leave nothing behind. A grab asked for such a window is made when the
// window maps; one the display breaks (another program grabbed) is simply
// gone.
struct InputGrab {
    HWND hwnd = nullptr;
    bool keyboard = false;
    bool held = false;
} g_grab;

GdkWindow* gdkWindowOf(const WindowRecord* rec)
{
    if (!rec || !rec->widget) return nullptr;
    GdkWindow* w = rec->widget->GTKGetDrawingWindow();
    return w ? w : gtk_widget_get_window(rec->widget->GetHandle());
}

// While a menu is open, every event of the display passes here before the
// toolkit sees it.
//
// An open menu holds the keyboard: the display hands its keys to the
// program's window that has the focus, or to the menu's when none has. The
// toolkit drops keys for a disabled window, and every window but the menu's
// is disabled while the menu runs (nor would the menu's own window, which
// the window manager never activates, have a widget to give them to): the
// keys the menu holds go straight to it.
void onDisplayEvent(GdkEvent* event, gpointer)
{
    if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
        if (const HWND menu = KeyboardGrabWindow()) {
            if (event->type == GDK_KEY_PRESS) {
                g_userTime = event->key.time;
                if (const UINT vk = VkFromKeyval(event->key.keyval)) Dispatch(menu, WM_KEYDOWN, vk, 0);
            }
            return;
        }
    }
    gtk_main_do_event(event);
}

bool tryGrab()
{
    GdkWindow* w = gdkWindowOf(Find(g_grab.hwnd));
    if (!w || !gdk_window_is_viewable(w)) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(w));
    if (!seat) return false;
    const GdkSeatCapabilities caps = static_cast<GdkSeatCapabilities>(
        g_grab.keyboard ? GDK_SEAT_CAPABILITY_ALL_POINTING | GDK_SEAT_CAPABILITY_KEYBOARD : GDK_SEAT_CAPABILITY_ALL_POINTING);
    g_grab.held = gdk_seat_grab(seat, w, caps, TRUE, nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
    return g_grab.held;
}

}  // namespace

// The top-level window a window belongs to.
HWND topLevelOf(HWND hwnd)
{
    for (WindowRecord* rec = Find(hwnd); rec; rec = Find(rec->parent))
        if (isTopLevel(rec)) return rec->handle;
    return nullptr;
}

gboolean onTopLevelMapped(GtkWidget*, GdkEvent*, gpointer data)
{
    const HWND top = static_cast<HWND>(data);
    if (g_grab.hwnd && !g_grab.held && topLevelOf(g_grab.hwnd) == top) tryGrab();
    if (WindowRecord* rec = Find(top)) {
        // A map the window manager made after the program had hidden the
        // window again is undone.
        if (!rec->visible || keptOffScreen(rec)) {
            rec->widget->Hide();
            return FALSE;
        }
        // The toolkit gives a window its whole input area when it maps it.
        if (rec->alpha == 0) applyInputShape(rec);
    }
    return FALSE;
}

gboolean onGrabBroken(GtkWidget*, GdkEvent*, gpointer)
{
    g_grab.held = false;
    return FALSE;
}

// ---------------------------------------------------------------- input

namespace {

UINT keyState(const wxMouseState& s)
{
    UINT k = 0;
    if (s.LeftIsDown()) k |= MK_LBUTTON;
    if (s.RightIsDown()) k |= MK_RBUTTON;
    if (s.ShiftDown()) k |= MK_SHIFT;
    if (s.ControlDown()) k |= MK_CONTROL;
    return k;
}

// The screen point of a pointer event. While a window is being dragged it is
// taken from the event itself, exact whatever the window manager has done with
// the window meanwhile; otherwise from the window's place, so that it agrees
// with the client point the window is given.
POINT eventScreenPoint(const WindowRecord* rec, const wxMouseEvent& e)
{
    POINT p;
    if (g_track.mode != Tracking::None)
        if (GdkEvent* ge = gtk_get_current_event()) {
            gdouble rx = 0, ry = 0;
            const bool ok = gdk_event_get_root_coords(ge, &rx, &ry);
            gdk_event_free(ge);
            if (ok) {
                p.x = static_cast<LONG>(std::lround(rx));
                p.y = static_cast<LONG>(std::lround(ry));
                return p;
            }
        }
    const wxPoint o = screenOrigin(rec);
    p.x = o.x + e.GetX();
    p.y = o.y + e.GetY();
    return p;
}

}  // namespace

void bindInput(HWND hwnd, wxWindow* widget)
{
    auto mouse = [hwnd](UINT message) {
        return [hwnd, message](wxMouseEvent& e) {
            WindowRecord* rec = Find(hwnd);
            if (!rec) return;
            g_testPointer = false;
            DeliverMouse(hwnd, message, eventScreenPoint(rec, e), keyState(e));
        };
    };
    widget->Bind(wxEVT_MOTION, mouse(WM_MOUSEMOVE));
    widget->Bind(wxEVT_LEFT_DOWN, mouse(WM_LBUTTONDOWN));
    widget->Bind(wxEVT_LEFT_UP, mouse(WM_LBUTTONUP));
    widget->Bind(wxEVT_LEFT_DCLICK, mouse(WM_LBUTTONDBLCLK));
    widget->Bind(wxEVT_RIGHT_DOWN, mouse(WM_RBUTTONDOWN));
    widget->Bind(wxEVT_RIGHT_UP, mouse(WM_RBUTTONUP));
    widget->Bind(wxEVT_ENTER_WINDOW, [hwnd](wxMouseEvent&) {
        if (WindowRecord* rec = Find(hwnd)) rec->mouseInside = true;
    });
    widget->Bind(wxEVT_LEAVE_WINDOW, [hwnd](wxMouseEvent& e) {
        WindowRecord* rec = Find(hwnd);
        if (!rec) return;
        wxPoint o = screenOrigin(rec);
        g_cursor.x = o.x + e.GetX();
        g_cursor.y = o.y + e.GetY();
        rec->mouseInside = false;
        if (g_capture != hwnd && g_track.mode == Tracking::None && (rec->trackFlags & TME_LEAVE)) {
            rec->trackFlags &= ~(TME_LEAVE | TME_HOVER);
            Dispatch(hwnd, WM_MOUSELEAVE, 0, 0);
        }
    });
    widget->Bind(wxEVT_MOUSEWHEEL, [hwnd](wxMouseEvent& e) {
        WindowRecord* rec = Find(hwnd);
        if (!rec) return;
        wxPoint o = screenOrigin(rec);
        POINT screen;
        screen.x = o.x + e.GetX();
        screen.y = o.y + e.GetY();
        short delta = static_cast<short>(e.GetWheelRotation() > 0 ? 120 : -120);
        Dispatch(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(keyState(e), static_cast<WORD>(delta)), pointParam(screen));
    });
    widget->Bind(wxEVT_KEY_DOWN, [hwnd](wxKeyEvent& e) {
        UINT vk = vkFromWx(e.GetKeyCode());
        if (!vk || !DeliverKey(hwnd, WM_KEYDOWN, vk)) e.Skip();
    });
    widget->Bind(wxEVT_SET_FOCUS, [hwnd](wxFocusEvent& e) {
        HWND old = g_focus;
        g_focus = hwnd;
        if (old != hwnd) Dispatch(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        e.Skip();
    });
    widget->Bind(wxEVT_KILL_FOCUS, [hwnd](wxFocusEvent& e) {
        if (Find(hwnd)) Dispatch(hwnd, WM_KILLFOCUS, 0, 0);
        e.Skip();
    });
}

namespace {

void setCursorShape(HCURSOR cursor)
{
    WindowRecord* rec = Find(g_hoverWindow);
    if (!rec || !rec->widget || rec->cursor == cursor) return;
    rec->cursor = cursor;
    wxStockCursor stock = wxCURSOR_ARROW;
    switch (reinterpret_cast<uintptr_t>(cursor)) {
    case 32513: stock = wxCURSOR_IBEAM; break;
    case 32514: stock = wxCURSOR_WAIT; break;
    case 32642: stock = wxCURSOR_SIZENWSE; break;
    case 32643: stock = wxCURSOR_SIZENESW; break;
    case 32644: stock = wxCURSOR_SIZEWE; break;
    case 32645: stock = wxCURSOR_SIZENS; break;
    case 32649: stock = wxCURSOR_HAND; break;
    default: break;
    }
    rec->widget->SetCursor(wxCursor(stock));
}

}  // namespace

// ---------------------------------------------------------------- test input

void DeliverTestMouse(HWND target, UINT message, POINT screen, UINT keys)
{
    g_testPointer = realPointer(&g_realAtTest);
    DeliverMouse(target, message, screen, keys);
}

// ---------------------------------------------------------------- grabs

void GrabInput(HWND hwnd, bool keyboard)
{
    // A menu's keys go to it through onDisplayEvent, set for every menu
    // anew: the toolkit's yield puts its own handler back when it ends.
    if (keyboard) gdk_event_handler_set(onDisplayEvent, nullptr, nullptr);
    ReleaseInput(nullptr);
    if (!Find(hwnd)) return;
    g_grab.hwnd = hwnd;
    g_grab.keyboard = keyboard;
    tryGrab();
}

void ReleaseInput(HWND hwnd)
{
    if (hwnd && g_grab.hwnd != hwnd) return;
    if (g_grab.held) {
        if (GdkDisplay* display = gdk_display_get_default())
            if (GdkSeat* seat = gdk_display_get_default_seat(display)) gdk_seat_ungrab(seat);
    }
    g_grab = InputGrab();
}

HWND KeyboardGrabWindow()
{
    return g_grab.keyboard && Find(g_grab.hwnd) ? g_grab.hwnd : nullptr;
}

void DeliverMouse(HWND target, UINT message, POINT screen, UINT keys)
{
    noteUserTime();
    g_cursor = screen;
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        g_leftDown = true;
        g_pressAt = screen;
        g_pressDragged = false;
    }
    if (message == WM_LBUTTONUP) {
        g_leftDown = false;
        g_releaseAt = screen;
    }
    if (g_track.mode != Tracking::None) {
        trackMouse(screen, message);
        return;
    }
    if (g_capture && Find(g_capture)) target = g_capture;
    WindowRecord* rec = Find(target);
    if (!rec) return;
    g_hoverWindow = target;

    LRESULT hit = g_capture == target ? HTCLIENT : Dispatch(target, WM_NCHITTEST, 0, pointParam(screen));
    if (!Find(target)) return;
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
        Dispatch(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                 MAKELPARAM(static_cast<WORD>(static_cast<short>(hit)), static_cast<WORD>(message)));
    if (!Find(target)) return;

    MSG m;
    m.hwnd = target;
    m.pt = screen;
    if (hit == HTCLIENT) {
        wxPoint o = screenOrigin(rec);
        POINT client;
        client.x = screen.x - o.x;
        client.y = screen.y - o.y;
        m.message = message;
        m.wParam = keys;
        m.lParam = pointParam(client);
        if (message == WM_MOUSEMOVE && (rec->trackFlags & TME_HOVER) && rec->hoverTimer)
            rec->hoverTimer->StartOnce(static_cast<int>(std::max<DWORD>(rec->hoverTime, 1)));
        rec->mouseInside = true;
    } else {
        UINT nc = message == WM_LBUTTONDOWN ? WM_NCLBUTTONDOWN
                  : message == WM_LBUTTONUP ? WM_NCLBUTTONUP
                  : message == WM_MOUSEMOVE ? WM_NCMOUSEMOVE
                                            : 0;
        if (!nc) return;
        m.message = nc;
        m.wParam = static_cast<WPARAM>(hit);
        m.lParam = pointParam(screen);
    }
    if (PreTranslate(m)) return;
    Dispatch(target, m.message, m.wParam, m.lParam);
}

bool DeliverKey(HWND target, UINT message, UINT vk)
{
    noteUserTime();
    // An open menu takes the keyboard, wherever the focus is.
    if (HWND menu = KeyboardGrabWindow()) {
        Dispatch(menu, message, vk, 0);
        return true;
    }
    MSG m;
    m.hwnd = target;
    m.message = message;
    m.wParam = vk;
    m.pt = g_cursor;
    if (PreTranslate(m)) return true;
    if (!Find(target)) return true;
    // Dialog keys: Enter is the default button, Escape cancels.
    if (message == WM_KEYDOWN && (vk == VK_RETURN || vk == VK_ESCAPE)) {
        for (HWND h = target; h;) {
            WindowRecord* rec = Find(h);
            if (!rec) break;
            if (rec->isDialog) {
                UINT id = vk == VK_RETURN ? rec->defaultId : IDCANCEL;
                Dispatch(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
                return true;
            }
            h = rec->parent;
        }
    }
    Dispatch(target, message, vk, 0);
    return false;
}

UINT VkFromKeyval(unsigned keyval)
{
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return keyval;
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return keyval;
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_Tab: return VK_TAB;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Delete: return VK_DELETE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: return VK_NEXT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return VK_SHIFT;
    default: return 0;
    }
}

}  // namespace lumui

using namespace lumui;

// ---------------------------------------------------------------- focus and capture

CWnd* CWnd::SetFocus()
{
    HWND old = g_focus;
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return nullptr;
    rec->widget->SetFocus();
    if (g_focus != m_hWnd) {
        g_focus = m_hWnd;
        Dispatch(m_hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return FromHandle(old);
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(g_focus);
}

CWnd* CWnd::SetCapture()
{
    HWND old = g_capture;
    g_capture = m_hWnd;
    return FromHandle(old);
}

CWnd* CWnd::GetCapture()
{
    return FromHandle(g_capture);
}

// ---------------------------------------------------------------- free functions

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track) return FALSE;
    WindowRecord* rec = Find(track->hwndTrack);
    if (!rec) return FALSE;
    if (track->dwFlags & TME_CANCEL) {
        rec->trackFlags &= ~track->dwFlags;
        return TRUE;
    }
    rec->trackFlags |= track->dwFlags & (TME_HOVER | TME_LEAVE);
    if (track->dwFlags & TME_HOVER) {
        rec->hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
        if (!rec->hoverTimer) rec->hoverTimer = new LayerTimer(rec->handle, 0, WM_MOUSEHOVER);
        rec->hoverTimer->StartOnce(static_cast<int>(std::max<DWORD>(rec->hoverTime, 1)));
    }
    return TRUE;
}

BOOL ReleaseCapture()
{
    g_capture = nullptr;
    return TRUE;
}

// Where the pointer is, also when it is over another program's window (the
// layer sees motion only over its own windows). Pointer events a test made
// count until the display's pointer moves. Other threads get the last
// position the UI thread saw.
BOOL GetCursorPos(LPPOINT point)
{
    if (!point) return FALSE;
    POINT real;
    if (onUiThread() && realPointer(&real)) {
        if (!g_testPointer || real.x != g_realAtTest.x || real.y != g_realAtTest.y) {
            g_testPointer = false;
            g_cursor = real;
        }
    }
    *point = g_cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    g_cursor.x = x;
    g_cursor.y = y;
    if (onUiThread())
        if (GdkDevice* pointer = pointerDevice())
            gdk_device_warp(pointer, gdk_display_get_default_screen(gdk_display_get_default()), x, y);
    return TRUE;
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR name)
{
    return reinterpret_cast<HCURSOR>(const_cast<char*>(name));
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_currentCursor;
    g_currentCursor = cursor;
    if (onUiThread()) setCursorShape(cursor);
    return old;
}

HCURSOR GetCursor()
{
    return g_currentCursor;
}

SHORT GetKeyState(int vk)
{
    if (!g_started) return 0;
    wxKeyCode code = WXK_NONE;
    switch (vk) {
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: code = WXK_CONTROL; break;
    case VK_SHIFT: code = WXK_SHIFT; break;
    case VK_MENU: code = WXK_ALT; break;
    default: return 0;
    }
    return wxGetKeyState(code) ? static_cast<SHORT>(0x8000) : 0;
}
