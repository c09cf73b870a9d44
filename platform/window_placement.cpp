// Placement in the window layer: where a window is and whether it is shown,
// moving and sizing (asked by the program or made with the mouse), docking
// beyond a screen edge and following the window manager, stacking and the
// foreground window, a window's shape and opacity.
#include "platform/window_state.h"

#include "platform/gdi_internal.h"

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/region.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <algorithm>
#include <chrono>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

namespace lumui {

HWND g_foreground = nullptr;

Tracking g_track;

namespace {

// Brings a top-level window to the front as the user's doing, with the time
// of the user's latest input: a window manager keeps windows that come
// without one below the active window.
void presentTopLevel(WindowRecord* rec)
{
    if (!rec || !rec->widget || !rec->widget->IsTopLevel()) return;
    if (rec->className == kMenuClass) {
        rec->widget->Raise();
        return;
    }
    gtk_window_present_with_time(GTK_WINDOW(rec->widget->GetHandle()), g_userTime ? g_userTime : GDK_CURRENT_TIME);
}

}  // namespace

// Screen position of a window's top-left corner, computed from the layer's
// own positions so that it does not depend on the display server's timing.
wxPoint screenOrigin(const WindowRecord* rec)
{
    if (!rec) return wxPoint();
    if (isTopLevel(rec)) return wxPoint(rec->x, rec->y);
    return screenOrigin(Find(rec->parent)) + wxPoint(rec->x, rec->y);
}

// ---------------------------------------------------------------- shape and opacity

// Gives a top-level window its opacity (the toolkit's own call refuses a
// window that already has its GDK window). A fully transparent window is not
// shown to the user, so it takes no input either: its input shape is emptied
// (the pointer reaches what lies below) and given back when it becomes
// visible again.
void applyInputShape(WindowRecord* rec)
{
    GdkWindow* gw = rec && rec->widget ? gtk_widget_get_window(rec->widget->GetHandle()) : nullptr;
    if (!gw || !isTopLevel(rec)) return;
    if (rec->alpha == 0) {
        cairo_region_t* none = cairo_region_create();
        gdk_window_input_shape_combine_region(gw, none, 0, 0);
        cairo_region_destroy(none);
    } else {
        gdk_window_input_shape_combine_region(gw, rec->region, 0, 0);  // null: the whole window
    }
}

// On a display that composes nothing (no compositing window manager) a
// window's opacity does not show: a fully transparent top-level window would
// show as an opaque one, so it is kept off the screen while it is fully
// transparent, and the program still counts it as shown.
bool keptOffScreen(WindowRecord* rec)
{
    if (!rec || !rec->widget || !isTopLevel(rec) || rec->alpha != 0) return false;
    GdkScreen* screen = gtk_widget_get_screen(rec->widget->GetHandle());
    return screen && !gdk_screen_is_composited(screen);
}

void applyAlpha(WindowRecord* rec)
{
    if (!rec || !rec->widget || !isTopLevel(rec)) return;
    GtkWidget* w = rec->widget->GetHandle();
    gtk_widget_set_opacity(w, rec->alpha / 255.0);
    applyInputShape(rec);
    // Nor does it take the keyboard from the window the user sees.
    gtk_window_set_accept_focus(GTK_WINDOW(w), rec->alpha != 0);
    gtk_window_set_focus_on_map(GTK_WINDOW(w), rec->alpha != 0);
    if (!rec->visible) return;
    if (keptOffScreen(rec)) {
        if (rec->widget->IsShown()) rec->widget->Hide();
    } else if (!rec->widget->IsShown()) {
        rec->widget->Show();
        rec->widget->SetSize(rec->x, rec->y, std::max(rec->cx, 1), std::max(rec->cy, 1));
    }
}

// ---------------------------------------------------------------- window manager

namespace {

// Window managers keep ordinary windows on the screen. A topmost window the
// program puts partly beyond the screen's edge (a panel docked to an edge and
// slid away) is typed as a dock while it is there, which window managers
// leave where the program puts it; back on the screen it takes its own type
// again.
void updateDockHint(WindowRecord* rec)
{
    GdkWindow* gw = rec->widget ? gtk_widget_get_window(rec->widget->GetHandle()) : nullptr;
    if (!gw || rec->className == kMenuClass) return;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const bool beyond = rec->x < 0 || rec->y < 0 || rec->x + rec->cx > sw || rec->y + rec->cy > sh;
    const bool dock = beyond && rec->topmost;
    if (dock == rec->dockHint) return;
    if (dock) rec->normalHint = gdk_window_get_type_hint(gw);
    rec->dockHint = dock;
    gdk_window_set_type_hint(gw, dock ? GDK_WINDOW_TYPE_HINT_DOCK : static_cast<GdkWindowTypeHint>(rec->normalHint));
}

gboolean recheckPosition(gpointer data)
{
    const HWND hwnd = static_cast<HWND>(data);
    if (WindowRecord* rec = Find(hwnd)) {
        rec->recheckDue = false;
        followWindowManager(hwnd);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

// A top-level window the window manager put elsewhere than the program asked
// (kept on the screen, placed by its own rules) is where the window manager
// says: the layer's position follows, and the window hears of it. A position
// reported soon after the program asked for another may be older than the
// request; it is looked at again once moves have settled.
void followWindowManager(HWND hwnd)
{
    WindowRecord* rec = Find(hwnd);
    if (!rec || !rec->widget || rec->className == kMenuClass || !rec->visible || rec->iconic) return;
    if (g_track.mode != Tracking::None && g_track.hwnd == hwnd) return;  // the drag places it
    const wxPoint real = rec->widget->GetPosition();
    if (real == wxPoint(rec->x, rec->y)) return;
    const auto settle = std::chrono::milliseconds(300);
    if (std::chrono::steady_clock::now() - rec->moveAskedAt < settle) {
        if (!rec->recheckDue) {
            rec->recheckDue = true;
            g_timeout_add(static_cast<guint>(settle.count()), recheckPosition, hwnd);
        }
        return;
    }
    nextPaintEpoch();
    rec->x = real.x;
    rec->y = real.y;
    Dispatch(hwnd, WM_MOVE, 0, MAKELPARAM(real.x, real.y));
}

// ---------------------------------------------------------------- moving and sizing with the mouse

namespace {

// The window rectangle of a top-level or child window in screen coordinates.
RECT windowRect(const WindowRecord* rec)
{
    RECT r;
    if (!rec || !rec->widget) return r;
    wxPoint o = screenOrigin(rec);
    r.left = o.x;
    r.top = o.y;
    r.right = o.x + rec->cx;
    r.bottom = o.y + rec->cy;
    return r;
}

void applyRect(HWND hwnd, const RECT& r, bool move, bool size)
{
    WindowRecord* rec = Find(hwnd);
    if (!rec) return;
    int x = r.left, y = r.top;
    if (!isTopLevel(rec)) {
        // Children are placed in their parent's client coordinates.
        wxPoint po = screenOrigin(Find(rec->parent));
        x -= po.x;
        y -= po.y;
    }
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!move) flags |= SWP_NOMOVE;
    if (!size) flags |= SWP_NOSIZE;
    rec->wnd->SetWindowPos(nullptr, x, y, r.right - r.left, r.bottom - r.top, flags);
}

// Offers a move to the window (WM_MOVING) and puts it where the window
// wants it. A window that changes the size on the way (a panel docked at a
// screen edge stretches to the usable height, and takes its own height back
// when pulled away) gets that size too.
void moveAsAsked(HWND hwnd, RECT r)
{
    Dispatch(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    WindowRecord* rec = Find(hwnd);
    if (!rec) return;
    const RECT now = windowRect(rec);
    const bool resized = r.right - r.left != now.right - now.left || r.bottom - r.top != now.bottom - now.top;
    applyRect(hwnd, r, true, resized);
}

}  // namespace

void trackMouse(POINT screen, UINT message)
{
    HWND hwnd = g_track.hwnd;
    WindowRecord* rec = Find(hwnd);
    if (!rec) {
        g_track = Tracking();
        return;
    }
    const int dx = screen.x - g_track.start.x, dy = screen.y - g_track.start.y;
    // The button's release counts as a last move: motion can be merged or
    // still on its way when the release comes, and the window belongs where
    // the button went up.
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONUP) {
        RECT r = g_track.startRect;
        if (g_track.mode == Tracking::Move) {
            OffsetRect(&r, dx, dy);
            moveAsAsked(hwnd, r);
        } else {
            const int e = g_track.edge;
            if (e == 1 || e == 4 || e == 7) r.left += dx;
            if (e == 2 || e == 5 || e == 8) r.right += dx;
            if (e == 3 || e == 4 || e == 5) r.top += dy;
            if (e == 6 || e == 7 || e == 8) r.bottom += dy;
            MINMAXINFO mmi;
            Dispatch(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            const LONG minW = std::max<LONG>(mmi.ptMinTrackSize.x, 1), minH = std::max<LONG>(mmi.ptMinTrackSize.y, 1);
            if (r.right - r.left < minW) {
                if (e == 1 || e == 4 || e == 7) r.left = r.right - minW;
                else r.right = r.left + minW;
            }
            if (r.bottom - r.top < minH) {
                if (e == 3 || e == 4 || e == 5) r.top = r.bottom - minH;
                else r.bottom = r.top + minH;
            }
            if (Find(hwnd)) applyRect(hwnd, r, true, true);
        }
    }
    if (message == WM_LBUTTONUP) {
        ReleaseInput(hwnd);
        g_track = Tracking();
    }
}

// `atPress`: asked for by the press itself (a caption press, posted when
// the button went down).
void beginTracking(HWND hwnd, Tracking::Mode mode, int edge, bool atPress)
{
    WindowRecord* rec = Find(hwnd);
    if (!rec) return;
    if (!g_leftDown) {
        // Asked for after the button went up: a quick click does not start a
        // drag; a whole drag handled before the request (a busy window) is
        // not lost either: the window goes where the button went up, once.
        const int dx = g_releaseAt.x - g_pressAt.x, dy = g_releaseAt.y - g_pressAt.y;
        if (atPress && mode == Tracking::Move && !g_pressDragged && (dx != 0 || dy != 0)) {
            g_pressDragged = true;
            RECT r = windowRect(rec);
            OffsetRect(&r, dx, dy);
            moveAsAsked(hwnd, r);
        }
        return;
    }
    g_pressDragged = true;
    g_track.mode = mode;
    g_track.hwnd = hwnd;
    g_track.edge = edge;
    // Measured from where the button went down: the drag may start a few
    // moves later (it is asked for by a posted message).
    g_track.start = g_pressAt;
    g_track.startRect = windowRect(rec);
    GrabInput(hwnd, false);
    // Moves that came before the drag began count at once: the window goes
    // where the pointer is now, also when the pointer then holds still.
    if (g_cursor.x != g_pressAt.x || g_cursor.y != g_pressAt.y) trackMouse(g_cursor, WM_MOUSEMOVE);
}

}  // namespace lumui

using namespace lumui;

// ---------------------------------------------------------------- window state

namespace {

// Shows the widget of a window the program had hidden, also when the
// toolkit believes it shown already (a map that came after a hide).
void showWidget(WindowRecord* rec, bool wasVisible)
{
    if (!wasVisible && rec->widget->IsShown()) rec->widget->Hide();
    if (keptOffScreen(rec)) return;
    rec->widget->Show();
}

}  // namespace

BOOL CWnd::ShowWindow(int cmd)
{
    const HWND hwnd = m_hWnd;
    WindowRecord* rec = Find(hwnd);
    if (!rec || !rec->widget) return FALSE;
    const BOOL wasVisible = rec->visible;
    const bool show = cmd != SW_HIDE;
    nextPaintEpoch();
    if (show != static_cast<bool>(wasVisible)) Dispatch(hwnd, WM_SHOWWINDOW, show, 0);
    // Every handler may destroy the window (and the layer its object): the
    // record is looked up again after each one and `this` is not used.
    rec = Find(hwnd);
    if (!rec) return wasVisible;
    rec->visible = show;
    switch (cmd) {
    case SW_HIDE: rec->widget->Hide(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        rec->iconic = true;
        showWidget(rec, wasVisible);
        if (isTopLevel(rec)) static_cast<wxFrame*>(rec->widget)->Iconize(true);
        Dispatch(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    default:
        if (isTopLevel(rec) && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE) {
            g_foreground = hwnd;
            if (!wasVisible) GiveUserTime(rec->widget, g_userTime);
        }
        if (rec->iconic) {
            rec->iconic = false;
            if (isTopLevel(rec)) static_cast<wxFrame*>(rec->widget)->Iconize(false);
            showWidget(rec, wasVisible);
            Dispatch(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rec->cx, rec->cy));
        } else if (!wasVisible) {
            showWidget(rec, wasVisible);
            if (isTopLevel(rec)) rec->widget->SetSize(rec->x, rec->y, std::max(rec->cx, 1), std::max(rec->cy, 1));
        }
        break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec || !rec->widget || !rec->visible) return FALSE;
    return rec->parent ? FromHandle(rec->parent)->IsWindowVisible() : TRUE;
}

BOOL CWnd::IsIconic() const
{
    WindowRecord* rec = Find(m_hWnd);
    return rec && rec->iconic;
}

BOOL CWnd::IsZoomed() const
{
    return FALSE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
    if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec || !rec->widget) return FALSE;
    HWND hwnd = m_hWnd;
    wxWindow* w = rec->widget;
    const HWND after = insertAfter ? insertAfter->m_hWnd : HWND_TOP;
    if (!(flags & SWP_NOZORDER) && isTopLevel(rec)) {
        if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            const bool topmost = after == HWND_TOPMOST;
            if (topmost != rec->topmost) {
                rec->topmost = topmost;
                long style = w->GetWindowStyleFlag();
                w->SetWindowStyleFlag(topmost ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP));
            }
            if (topmost) rec->exStyle |= WS_EX_TOPMOST;
            else rec->exStyle &= ~WS_EX_TOPMOST;
        }
        if (after == HWND_TOP || after == HWND_TOPMOST) presentTopLevel(rec);
    }
    const wxPoint oldPos(rec->x, rec->y);
    const wxSize oldSize(rec->cx, rec->cy);
    wxPoint pos = (flags & SWP_NOMOVE) ? oldPos : wxPoint(x, y);
    wxSize size = (flags & SWP_NOSIZE) ? oldSize : wxSize(std::max(cx, 0), std::max(cy, 0));
    const bool moved = pos != oldPos, resized = size != oldSize;
    // As on the original system, a move or size request is announced even
    // when nothing changes (windows lay themselves out on WM_SIZE).
    const bool announceMove = !(flags & SWP_NOMOVE), announceSize = !(flags & SWP_NOSIZE);
    if (moved || resized) {
        nextPaintEpoch();
        rec->x = pos.x;
        rec->y = pos.y;
        rec->cx = size.x;
        rec->cy = size.y;
        if (isTopLevel(rec)) {
            updateDockHint(rec);
            rec->moveAskedAt = std::chrono::steady_clock::now();
        }
        w->SetSize(pos.x, pos.y, std::max(size.x, 1), std::max(size.y, 1), wxSIZE_ALLOW_MINUS_ONE);
        if (resized) rec->needErase = rec->dirty = true;
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    if (announceMove && Find(hwnd)) Dispatch(hwnd, WM_MOVE, 0, MAKELPARAM(pos.x, pos.y));
    if (announceSize && Find(hwnd)) Dispatch(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.x, size.y));
    if ((announceMove || announceSize) && Find(hwnd)) {
        WINDOWPOS wp;
        wp.hwnd = hwnd;
        wp.x = pos.x;
        wp.y = pos.y;
        wp.cx = size.x;
        wp.cy = size.y;
        wp.flags = flags;
        Dispatch(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    }
    if (resized && !(flags & SWP_NOREDRAW) && Find(hwnd)) Invalidate();
    return TRUE;
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    if (rect) *rect = windowRect(Find(m_hWnd));
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (!rect) return;
    *rect = RECT();
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return;
    rect->right = rec->cx;
    rect->bottom = rec->cy;
}

void CWnd::ClientToScreen(LPPOINT point) const
{
    if (!point) return;
    wxPoint o = screenOrigin(Find(m_hWnd));
    point->x += o.x;
    point->y += o.y;
}

void CWnd::ClientToScreen(LPRECT rect) const
{
    if (!rect) return;
    wxPoint o = screenOrigin(Find(m_hWnd));
    OffsetRect(rect, o.x, o.y);
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    if (!point) return;
    wxPoint o = screenOrigin(Find(m_hWnd));
    point->x -= o.x;
    point->y -= o.y;
}

void CWnd::ScreenToClient(LPRECT rect) const
{
    if (!rect) return;
    wxPoint o = screenOrigin(Find(m_hWnd));
    OffsetRect(rect, -o.x, -o.y);
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return;
    RECT me = windowRect(rec);
    RECT area;
    CWnd* owner = alternateOwner ? alternateOwner : GetOwner();
    if (!isTopLevel(rec)) owner = GetParent();
    if (owner && Find(owner->m_hWnd)) {
        owner->GetWindowRect(&area);
    } else {
        area.right = GetSystemMetrics(SM_CXSCREEN);
        area.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    int x = (area.left + area.right - (me.right - me.left)) / 2;
    int y = (area.top + area.bottom - (me.bottom - me.top)) / 2;
    if (!isTopLevel(rec)) {
        wxPoint po = screenOrigin(Find(rec->parent));
        x -= po.x;
        y -= po.y;
    }
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::SetWindowRgn(HRGN region, BOOL redraw)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return 0;
    if (rec->region) cairo_region_destroy(rec->region);
    rec->region = nullptr;
    wxRegion shape;
    if (const cairo_region_t* r = region ? RegionOf(region) : nullptr) {
        rec->region = cairo_region_copy(r);
        for (int i = 0; i < cairo_region_num_rectangles(r); ++i) {
            cairo_rectangle_int_t b;
            cairo_region_get_rectangle(r, i, &b);
            shape.Union(b.x, b.y, b.width, b.height);
        }
    }
    if (isTopLevel(rec)) {
        static_cast<wxFrame*>(rec->widget)->SetShape(shape);
        applyInputShape(rec);
    }
    if (redraw) Invalidate();
    return 1;
}

BOOL CWnd::SetLayeredWindowAttributes(COLORREF, BYTE alpha, DWORD flags)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec || !(rec->exStyle & WS_EX_LAYERED)) return FALSE;
    if (flags & LWA_ALPHA) {
        rec->alpha = alpha;
        applyAlpha(rec);
    }
    return TRUE;
}

BOOL CWnd::SetForegroundWindow()
{
    CWnd* top = GetTopLevelParent();
    WindowRecord* rec = top ? Find(top->m_hWnd) : nullptr;
    if (!rec) return FALSE;
    presentTopLevel(rec);
    g_foreground = rec->handle;
    return TRUE;
}

void CWnd::BringWindowToTop()
{
    WindowRecord* rec = Find(m_hWnd);
    if (rec && rec->widget) {
        if (isTopLevel(rec)) presentTopLevel(rec);
        else rec->widget->Raise();
    }
}

BOOL CWnd::FlashWindow(BOOL)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec || !isTopLevel(rec)) return FALSE;
    // The urgency hint stays until the window is activated. (The toolkit's
    // informational request takes the hint back 5 s later from a timer that
    // a window destroyed meanwhile does not cancel: the timer then runs on
    // the freed window.) The request needs a running event loop; outside
    // one it is made as soon as one runs, if the window is still there.
    wxWeakRef<wxFrame> frame(static_cast<wxFrame*>(rec->widget));
    if (wxEventLoopBase::GetActive())
        frame->RequestUserAttention(wxUSER_ATTENTION_ERROR);
    else
        wxTheApp->CallAfter([frame] {
            if (frame) frame->RequestUserAttention(wxUSER_ATTENTION_ERROR);
        });
    return TRUE;
}

CWnd* CWnd::GetForegroundWindow()
{
    return FromHandle(g_foreground);
}

BOOL CWnd::CloseWindow()
{
    return ShowWindow(SW_MINIMIZE), TRUE;
}

// ---------------------------------------------------------------- free functions

BOOL IsWindowVisible(HWND hwnd)
{
    CWnd* w = objectOf(hwnd);
    return w ? w->IsWindowVisible() : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmd)
{
    CWnd* w = objectOf(hwnd);
    return w ? w->ShowWindow(cmd) : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    CWnd* w = objectOf(hwnd);
    if (!w) return FALSE;
    const CWnd* after = insertAfter == HWND_TOPMOST     ? &CWnd::wndTopMost
                        : insertAfter == HWND_NOTOPMOST ? &CWnd::wndNoTopMost
                        : insertAfter == HWND_BOTTOM    ? &CWnd::wndBottom
                        : insertAfter == HWND_TOP       ? &CWnd::wndTop
                                                        : objectOf(insertAfter);
    return w->SetWindowPos(after, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    CWnd* w = objectOf(hwnd);
    if (!w) return FALSE;
    w->MoveWindow(x, y, width, height, repaint);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    CWnd* w = objectOf(hwnd);
    if (!w) return FALSE;
    w->GetWindowRect(rect);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    CWnd* w = objectOf(hwnd);
    if (!w) return FALSE;
    w->GetClientRect(rect);
    return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags)
{
    CWnd* w = objectOf(hwnd);
    return w ? w->SetLayeredWindowAttributes(key, alpha, flags) : FALSE;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    CWnd* w = objectOf(hwnd);
    return w ? w->SetForegroundWindow() : FALSE;
}

HWND GetForegroundWindow()
{
    return Find(g_foreground) ? g_foreground : nullptr;
}

BOOL FlashWindow(HWND hwnd, BOOL invert)
{
    CWnd* w = objectOf(hwnd);
    return w ? w->FlashWindow(invert) : FALSE;
}

BOOL FlashWindowEx(PFLASHWINFO info)
{
    WindowRecord* rec = info ? Find(info->hwnd) : nullptr;
    if (!rec || !rec->widget || !isTopLevel(rec)) return FALSE;
    // Set on the toolkit's window itself: the toolkit's own request would
    // take the hint back when the window is activated, before the user has
    // seen what asked for attention.
    GtkWindow* window = GTK_WINDOW(rec->widget->GetHandle());
    const BOOL before = gtk_window_get_urgency_hint(window) ? TRUE : FALSE;
    gtk_window_set_urgency_hint(window, info->dwFlags != FLASHW_STOP);
    return before;
}

int GetSystemMetrics(int index)
{
    if (!g_started) return index == SM_CXSCREEN ? 1280 : index == SM_CYSCREEN ? 1024 : 0;
    wxSize s = wxGetDisplaySize();
    if (index == SM_CXSCREEN) return s.x;
    if (index == SM_CYSCREEN) return s.y;
    return 0;
}

BOOL SystemParametersInfo(UINT, UINT, void*, UINT)
{
    return TRUE;
}
