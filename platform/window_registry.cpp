// The window layer over wxWidgets (GTK 3): the registry of windows (records
// and handles), the widgets that carry them, creating and destroying
// windows, their text, ids, family and styles. Messages are in
// window_messages.cpp, placement in window_placement.cpp, painting in
// window_paint.cpp, input in window_input.cpp, the UI thread's loops in
// window_loop.cpp.
#include "platform/window_state.h"

#include "platform/codepage.h"

#include <glib.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

namespace lumui {

// Recursive, so code that already holds the table lock can still call Find, objectOf or
// childrenOf, which take it again on the same thread.
std::recursive_mutex g_tableLock;
// Each record is owned by the table, and erasing its entry destroys it. The map is ordered by
// handle value, and since handles only grow, that order is the order of creation.
std::map<HWND, std::unique_ptr<WindowRecord>> g_windows;

namespace {

// Handles are handed out in steps of 0x10 and are not handed out again. A handle kept after its
// window was destroyed therefore finds no record, rather than naming a newer window.
uintptr_t g_nextHandle = 0x10000;

}  // namespace

// A null or unknown handle gives null.
CWnd* objectOf(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> lock(g_tableLock);
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second->wnd;
}

// Finds only direct children, by their parent field, not windows owned by this one. The list is a
// copy taken under the lock, so a caller may destroy the children while walking it.
std::vector<HWND> childrenOf(HWND parent)
{
    std::vector<HWND> out;
    std::lock_guard<std::recursive_mutex> lock(g_tableLock);
    for (auto& kv : g_windows)
        if (kv.second->parent == parent) out.push_back(kv.first);
    return out;  // handles grow, so this is creation order
}

// An owned pop-up has no WS_CHILD, so it is top-level here too.
bool isTopLevel(const WindowRecord* rec)
{
    return !(rec->style & WS_CHILD);
}

// ---------------------------------------------------------------- widgets

namespace {

// The toolkit frame behind each top-level window. It turns the desktop's paint, close, activation,
// move and minimise events into the window's own messages and state.
class TopFrame : public wxFrame {
public:
    TopFrame(HWND hwnd, const wxString& title, const wxPoint& pos, const wxSize& size, long style)
        : wxFrame(nullptr, wxID_ANY, title, pos, size, style), hwnd_(hwnd)
    {
        // The toolkit erases nothing before a paint; onPaint draws the whole window from its back
        // buffer.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { onPaint(hwnd_, this); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            // The window manager's close goes through the window's own WM_CLOSE.
            if (Find(hwnd_)) {
                e.Veto();
                PostMessage(hwnd_, WM_CLOSE, 0, 0);
            } else {
                // Once DestroyWindow has taken the record out of the table, the close goes ahead
                // as the toolkit's own.
                e.Skip();
            }
        });
        Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
            // Only activation is recorded; losing activation leaves g_foreground as it was.
            if (e.GetActive()) g_foreground = hwnd_;
            e.Skip();
        });
        bindInput(hwnd_, this);
        // A window gets its GDK window now: the toolkit would otherwise make
        // it only when a window manager has answered, and nothing could be
        // grabbed or shaped until then.
        gtk_widget_realize(GetHandle());
        // Nor does the toolkit hold a show back until the window manager has
        // told it the size of the window's frame (these windows have none):
        // a show held back that way happened later on its own, even for a
        // window the program had hidden again meanwhile. The toolkit's watch
        // of the frame's size goes, and with it every held-back show.
        g_signal_handlers_disconnect_matched(
            GetHandle(), static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
            g_signal_lookup("property-notify-event", GTK_TYPE_WIDGET), 0, nullptr, nullptr,
            static_cast<wxTopLevelWindowGTK*>(this));
        // The frame's own flag for a held-back show is cleared to match, so a Show maps the window
        // at once.
        m_deferShow = false;
        // The handle rides along as the signal's data, so the callback knows which window was
        // mapped.
        g_signal_connect(GetHandle(), "map-event", G_CALLBACK(onTopLevelMapped), hwnd_);
        g_signal_connect(GetHandle(), "grab-broken-event", G_CALLBACK(onGrabBroken), nullptr);
        AnswerTestQueries(hwnd_, GetHandle());
        // A move made by the window manager, not by the program, is copied back into the record.
        Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
            followWindowManager(hwnd_);
            e.Skip();
        });
        // Minimised or brought back by the desktop (its task list, its
        // window switcher): the window hears of it as of its own.
        Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& e) {
            WindowRecord* rec = Find(hwnd_);
            // Only a real change is passed on: two minimise events in a row send one WM_SIZE. A
            // restore reports the record's size, so a 300 by 200 window gets MAKELPARAM(300, 200);
            // a minimise reports 0.
            if (rec && rec->iconic != e.IsIconized()) {
                rec->iconic = e.IsIconized();
                Dispatch(hwnd_, WM_SIZE, rec->iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
                         rec->iconic ? 0 : MAKELPARAM(rec->cx, rec->cy));
            }
            e.Skip();
        });
    }

private:
    HWND hwnd_;
};

// The widget behind every child window that is not of the "Edit" class. Its painting and input go
// to the window's messages, just as they do for TopFrame.
class ChildPanel : public wxWindow {
public:
    // wxWANTS_CHARS lets keys such as Tab and Enter reach the window instead of being used for
    // navigation. A full repaint on resize means the whole window is painted after any size
    // change.
    ChildPanel(HWND hwnd, wxWindow* parent, const wxPoint& pos, const wxSize& size)
        : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
          hwnd_(hwnd)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { onPaint(hwnd_, this); });
        bindInput(hwnd_, this);
    }
    // A plain panel would otherwise refuse keyboard focus, and a window could not take g_focus by
    // clicking.
    bool AcceptsFocus() const override { return true; }

private:
    HWND hwnd_;
};

}  // namespace

// ---------------------------------------------------------------- records

WindowRecord* Find(HWND hwnd)
{
    // A null handle returns before the lock is taken.
    if (!hwnd) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_tableLock);
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second.get();
}

std::vector<std::pair<HWND, CWnd*>> LiveWindows()
{
    // A copy taken under the lock, so callers can walk it while windows come and go. A pair may
    // name a window that has been destroyed since.
    std::vector<std::pair<HWND, CWnd*>> out;
    std::lock_guard<std::recursive_mutex> lock(g_tableLock);
    for (auto& kv : g_windows) out.emplace_back(kv.first, kv.second->wnd);
    return out;
}

WindowRecord* Find(const CWnd* wnd)
{
    return wnd ? Find(wnd->m_hWnd) : nullptr;
}

HWND CreateWindowRecord(CWnd* wnd, DWORD exStyle, LPCTSTR className, LPCTSTR text, DWORD style, int x, int y, int w,
                        int h, HWND parent, UINT id)
{
    // Outside the UI thread, or before the layer has started, nothing is created and the caller
    // gets null.
    if (!g_started || !onUiThread()) return nullptr;
    WindowRecord* parentRec = Find(parent);
    // A child needs a live parent. A top-level window may have no parent at all.
    if ((style & WS_CHILD) && !parentRec) return nullptr;

    auto rec = std::make_unique<WindowRecord>();
    HWND hwnd;
    {
        std::lock_guard<std::recursive_mutex> lock(g_tableLock);
        hwnd = reinterpret_cast<HWND>(g_nextHandle);
        g_nextHandle += 0x10;
    }
    rec->handle = hwnd;
    rec->wnd = wnd;
    rec->className = className ? className : "";
    rec->text = text ? text : "";
    // WS_VISIBLE is never stored. Whether a window is visible comes from rec->visible (see
    // GetStyle), and CreateEx shows the window afterwards when WS_VISIBLE was asked for.
    rec->style = style & ~WS_VISIBLE;
    rec->exStyle = exStyle;
    rec->id = id;
    rec->topmost = (exStyle & WS_EX_TOPMOST) != 0;
    rec->x = x;
    rec->y = y;
    // Negative sizes are clamped: w = -5 gives cx 0 in the record, while the widget is still made
    // 1 wide (see size).
    rec->cx = std::max(w, 0);
    rec->cy = std::max(h, 0);
    // The stored text is in the program's code page; the toolkit gets it as UTF-8.
    const wxString title = wxString::FromUTF8(AnsiToUtf8(rec->text).GetString());
    const wxSize size(std::max(w, 1), std::max(h, 1));

    if (style & WS_CHILD) {
        rec->parent = parent;
        // The class name is compared without case, so "edit" also gets a text field.
        if (rec->className.CompareNoCase("Edit") == 0) {
            long ws = wxBORDER_NONE;
            if (style & 0x0020 /* ES_PASSWORD */) ws |= wxTE_PASSWORD;
            if (style & 0x0004 /* ES_MULTILINE */) ws |= wxTE_MULTILINE;
            auto* edit = new EditControl(hwnd, parentRec->widget, wxPoint(x, y), size, ws);
            // While suppress_ is set, notifyParent sends nothing, so filling in the initial text
            // sends the parent no EN_CHANGE.
            edit->suppress_ = true;
            edit->ChangeValue(title);
            edit->suppress_ = false;
            rec->widget = edit;
            rec->kind = WidgetKind::Edit;
        } else {
            rec->widget = new ChildPanel(hwnd, parentRec->widget, wxPoint(x, y), size);
        }
    } else {
        // For a top-level window, the parent argument becomes its owner, not its parent.
        rec->owner = parent;
        // Borderless, yet minimisable: a window manager minimises only a
        // window that says it may be (the program's own minimise buttons
        // ask it to).
        long ws = wxBORDER_NONE | wxFRAME_SHAPED | wxMINIMIZE_BOX;
        // A tool window stays out of the task list. It is not a utility
        // window: window managers keep those above every other window of the
        // program, and a tool window stacks like any other.
        if (exStyle & WS_EX_TOOLWINDOW) ws |= wxFRAME_NO_TASKBAR;
        if (rec->topmost) ws |= wxSTAY_ON_TOP;
        // A borderless frame is shown first and then given its size: shown
        // before, the toolkit would leave it one pixel wide.
        rec->widget = new TopFrame(hwnd, title, wxPoint(x, y), size, ws);
        // A menu window is override-redirect: the window manager neither places nor stacks it.
        if (rec->className == kMenuClass) {
            gdk_window_set_override_redirect(gtk_widget_get_window(rec->widget->GetHandle()), TRUE);
        } else if (WindowRecord* owner = Find(topLevelOf(parent))) {
            // An owned window stays above its owner, as the window manager
            // keeps a window above the one it is transient for.
            gtk_window_set_transient_for(GTK_WINDOW(rec->widget->GetHandle()), GTK_WINDOW(owner->widget->GetHandle()));
        }
    }
    // The toolkit shows a new child widget at once, so a child starts hidden. A new frame starts
    // hidden anyway.
    if (!isTopLevel(rec.get())) rec->widget->Hide();
    {
        std::lock_guard<std::recursive_mutex> lock(g_tableLock);
        // The record enters the table only now. Until this point Find(hwnd) gives null, even
        // inside the widget constructors.
        g_windows[hwnd] = std::move(rec);
    }
    nextPaintEpoch();
    // The object is tied to its window last, so every early return above leaves the object
    // unattached.
    wnd->m_hWnd = hwnd;
    return hwnd;
}

}  // namespace lumui

using namespace lumui;

// ---------------------------------------------------------------- CRuntimeClass, CWnd basics

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // Walks up the base chain until a class has no base function; a class counts as derived from
    // itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
        if (c == base) return true;
    return false;
}

const CRuntimeClass* CWnd::GetThisClass()
{
    // CWnd's runtime class has no base, so every chain through it ends here.
    static const CRuntimeClass rc = {"CWnd", nullptr};
    return &rc;
}

const CRuntimeClass* CWnd::GetRuntimeClass() const
{
    return GetThisClass();
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    // One terminating entry and no base map: CWnd itself handles no message through its map.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

CWnd::CWnd() = default;

const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::~CWnd()
{
    // The object is being destroyed, so DestroyWindow must not delete it again.
    if (m_hWnd && Find(m_hWnd)) {
        // A window must not outlive its object.
        WindowRecord* rec = Find(m_hWnd);
        rec->layerOwnsObject = false;
        DestroyWindow();
    }
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    return objectOf(hwnd);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, UINT id, void* param)
{
    if (m_hWnd) return FALSE;
    HWND hwnd = CreateWindowRecord(this, exStyle, className, windowName, style, x, y, width, height, parent, id);
    if (!hwnd) return FALSE;
    // A WM_CREATE handler that returns -1 fails the create, and the window is destroyed again.
    if (Dispatch(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // The handler may have destroyed the window itself; then the create fails without sending
    // WM_SIZE.
    if (!Find(hwnd)) return FALSE;
    // The first WM_SIZE carries the size that was asked for, before any show.
    Dispatch(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*)
{
    // Create always makes a child. The rect {10,20,110,70} gives x 10, y 20, w 100 and h 50. With
    // no parent object the parent handle is null, and creation fails.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, id);
}

BOOL CWnd::DestroyWindow()
{
    HWND hwnd = m_hWnd;
    WindowRecord* rec = Find(hwnd);
    // An object whose window is already gone is detached, and the call reports failure.
    if (!rec) {
        m_hWnd = nullptr;
        return FALSE;
    }
    if (rec->inDestroy) return FALSE;  // a WM_DESTROY handler asking again
    rec->inDestroy = true;
    // The window hears WM_DESTROY before its children are destroyed.
    Dispatch(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : childrenOf(hwnd))
        if (CWnd* c = objectOf(child)) c->DestroyWindow();
    // Looked up again after all those handlers ran; if the record is gone, the destruction counts
    // as done.
    rec = Find(hwnd);
    if (!rec) return TRUE;
    std::unique_ptr<WindowRecord> owned;
    {
        std::lock_guard<std::recursive_mutex> lock(g_tableLock);
        auto it = g_windows.find(hwnd);
        // The record leaves the table before the cleanup below. From here on Find(hwnd) is null,
        // so, for example, TopFrame's close handler lets the close through.
        owned = std::move(it->second);
        g_windows.erase(it);
    }
    // The timers are owned by the record through raw pointers; each is stopped before it is
    // deleted so it cannot fire for a handle that no longer exists.
    for (auto& t : owned->timers) {
        t.second->Stop();
        delete t.second;
    }
    if (owned->hoverTimer) {
        owned->hoverTimer->Stop();
        delete owned->hoverTimer;
    }
    // A modal loop running for this window ends with the result that was set for it.
    if (owned->modalLoop && owned->modalLoop->IsRunning()) owned->modalLoop->Exit(owned->modalResult);
    // The globals that held this handle are cleared so they do not name a dead window.
    if (g_capture == hwnd) g_capture = nullptr;
    if (g_focus == hwnd) g_focus = nullptr;
    if (g_track.hwnd == hwnd) g_track = Tracking();
    ReleaseInput(hwnd);
    if (owned->widget) {
        owned->widget->Hide();
        // The widget may be in the middle of one of its own events: it goes
        // when the event is over.
        wxWeakRef<wxWindow> widget(owned->widget);
        // The toolkit already holds back the deletion of a top-level frame until it is idle. A
        // child widget would be deleted at once, so its destruction is queued instead. The weak
        // reference comes up empty if the parent's destruction took the child first.
        if (owned->widget->IsTopLevel()) {
            owned->widget->Destroy();
        } else {
            wxTheApp->CallAfter([widget] {
                if (widget) widget->Destroy();
            });
        }
    }
    // The cairo surfaces and region belong to the record and are released with it.
    if (owned->back) cairo_surface_destroy(owned->back);
    if (owned->bgImage) cairo_surface_destroy(owned->bgImage);
    if (owned->region) cairo_region_destroy(owned->region);
    CWnd* object = owned->wnd;
    const bool layerOwned = owned->layerOwnsObject;
    // The object is detached before PostNcDestroy runs. layerOwnsObject was read beforehand, so
    // the decision to delete does not depend on anything that callback does.
    object->m_hWnd = nullptr;
    object->PostNcDestroy();
    if (layerOwned) delete object;
    return TRUE;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    WindowRecord* rec = Find(hwnd);
    // Fails for an unknown window or an object that is already attached.
    if (!rec || m_hWnd) return FALSE;
    // An object the layer had owned for this window is deleted. Its handle is cleared first, so
    // its destructor does not destroy the window being taken over.
    if (rec->layerOwnsObject && rec->wnd != this) {
        CWnd* old = rec->wnd;
        old->m_hWnd = nullptr;
        delete old;
    }
    rec->wnd = this;
    // From now on the caller owns this object; DestroyWindow will not delete it.
    rec->layerOwnsObject = false;
    m_hWnd = hwnd;
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    // Detaches the object only; the record and its widget are left as they are.
    HWND hwnd = m_hWnd;
    m_hWnd = nullptr;
    return hwnd;
}

// ---------------------------------------------------------------- text, ids, family and styles

BOOL CWnd::EnableWindow(BOOL enable)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec || !rec->widget) return FALSE;
    // As in Win32, the result is the previous state: enabling a disabled window returns TRUE.
    const BOOL wasDisabled = !rec->widget->IsEnabled();
    rec->widget->Enable(enable != FALSE);
    // WS_DISABLED is kept in step with the widget, so GetStyle reports it.
    if (enable) rec->style &= ~WS_DISABLED;
    else rec->style |= WS_DISABLED;
    Invalidate();
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    WindowRecord* rec = Find(m_hWnd);
    return rec && rec->widget && rec->widget->IsEnabled();
}

void CWnd::SetWindowText(LPCTSTR text)
{
    // Goes through WM_SETTEXT, so the window's handlers see the change; a null text becomes empty.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int CWnd::GetWindowText(LPTSTR buffer, int size) const
{
    // The buffer's size goes as wParam; the result is whatever the WM_GETTEXT handler returns.
    return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

void CWnd::GetWindowText(CString& text) const
{
    text.Empty();
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return;
    // An edit's text lives in its toolkit field. It is read from there, converted to the program's
    // code page and cached in the record.
    if (rec->kind == WidgetKind::Edit) {
        text = Utf8ToAnsi(CString(static_cast<wxTextCtrl*>(rec->widget)->GetValue().utf8_str().data()));
        rec->text = text;
    } else {
        text = rec->text;
    }
}

int CWnd::GetWindowTextLength() const
{
    CString t;
    GetWindowText(t);
    // Counts the text as GetWindowText(CString&) reads it, so for an edit this is its live
    // contents.
    return t.GetLength();
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    // The font and the redraw flag go through WM_SETFONT. GetFont reads the record's font, not the
    // message.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

CFont* CWnd::GetFont() const
{
    WindowRecord* rec = Find(m_hWnd);
    return rec ? rec->font : nullptr;
}

int CWnd::GetDlgCtrlID() const
{
    WindowRecord* rec = Find(m_hWnd);
    // 0 when the object has no window.
    return rec ? static_cast<int>(rec->id) : 0;
}

int CWnd::SetDlgCtrlID(int id)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return 0;
    int old = static_cast<int>(rec->id);
    rec->id = static_cast<UINT>(id);
    return old;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    // Only direct children are searched, in creation order, so with duplicate ids the earliest
    // child wins.
    for (HWND child : childrenOf(m_hWnd)) {
        WindowRecord* c = Find(child);
        if (c && static_cast<int>(c->id) == id) return c->wnd;
    }
    return nullptr;
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    text.Empty();
    if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
    return text.GetLength();
}

// Button check messages: the item's own handlers answer them.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1

UINT CWnd::IsDlgButtonChecked(int id) const
{
    CWnd* item = GetDlgItem(id);
    // 0, unchecked, when there is no such item.
    return item ? static_cast<UINT>(item->SendMessage(BM_GETCHECK)) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    if (CWnd* item = GetDlgItem(id)) item->SendMessage(BM_SETCHECK, check);
}

CWnd* CWnd::GetParent() const
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return nullptr;
    // A child's parent, or else a top-level window's owner.
    return FromHandle(rec->parent ? rec->parent : rec->owner);
}

CWnd* CWnd::SetParent(CWnd* newParent)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return nullptr;
    CWnd* old = GetParent();
    WindowRecord* np = newParent ? Find(newParent->m_hWnd) : nullptr;
    // A child moves to the new parent's widget only if that parent is live. For a top-level window
    // only the owner changes. A child given no valid parent is left where it was, and the old
    // parent is still returned.
    if (!isTopLevel(rec) && np && np->widget) {
        nextPaintEpoch();
        rec->widget->Reparent(np->widget);
        rec->parent = np->handle;
    } else if (isTopLevel(rec)) {
        rec->owner = np ? np->handle : nullptr;
    }
    return old;
}

CWnd* CWnd::GetOwner() const
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return nullptr;
    // The reverse of GetParent: the owner first, then the parent.
    return FromHandle(rec->owner ? rec->owner : rec->parent);
}

void CWnd::SetOwner(CWnd* owner)
{
    if (WindowRecord* rec = Find(m_hWnd)) rec->owner = owner ? owner->m_hWnd : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    WindowRecord* rec = Find(m_hWnd);
    while (rec && !isTopLevel(rec)) rec = Find(rec->parent);
    return rec ? rec->wnd : nullptr;
}

DWORD CWnd::GetStyle() const
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return 0;
    // WS_VISIBLE is computed here and never stored (see CreateWindowRecord and ModifyStyle).
    return rec->style | (rec->widget && rec->visible ? WS_VISIBLE : 0);
}

DWORD CWnd::GetExStyle() const
{
    WindowRecord* rec = Find(m_hWnd);
    return rec ? rec->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return FALSE;
    const DWORD old = rec->style;
    // WS_VISIBLE never enters the stored style. So adding only WS_VISIBLE leaves the style
    // unchanged and returns FALSE, yet shows the window without activating it.
    rec->style = (rec->style & ~remove) | (add & ~WS_VISIBLE);
    const BOOL changed = old != rec->style;
    // When WS_VISIBLE is both removed and added, adding wins.
    if (add & WS_VISIBLE) ::ShowWindow(rec->handle, SW_SHOWNA);
    else if (remove & WS_VISIBLE) ::ShowWindow(rec->handle, SW_HIDE);
    return changed;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return FALSE;
    const DWORD old = rec->exStyle;
    rec->exStyle = (rec->exStyle & ~remove) | add;
    if ((old & WS_EX_LAYERED) && !(rec->exStyle & WS_EX_LAYERED) && isTopLevel(rec)) {
        // Leaving the layered style makes the window opaque again.
        rec->alpha = 255;
        applyAlpha(rec);
    }
    // Only when WS_TOOLWINDOW actually toggles. The frame flag and the GDK hints for the task list
    // and the pager are both updated; the GDK window exists because the frame was realized at
    // creation.
    if ((rec->exStyle ^ old) & WS_EX_TOOLWINDOW && isTopLevel(rec)) {
        // In the task list or out of it, now.
        const long s = rec->widget->GetWindowStyleFlag();
        const bool isTool = (rec->exStyle & WS_EX_TOOLWINDOW) != 0;
        rec->widget->SetWindowStyleFlag(isTool ? (s | wxFRAME_NO_TASKBAR) : (s & ~wxFRAME_NO_TASKBAR));
        if (GdkWindow* gw = gtk_widget_get_window(rec->widget->GetHandle())) {
            gdk_window_set_skip_taskbar_hint(gw, isTool);
            gdk_window_set_skip_pager_hint(gw, isTool);
        }
    }
    return old != rec->exStyle;
}

// Icons are accepted and ignored.
void CWnd::SetIcon(void*, BOOL) {}

BOOL CWnd::EnableToolTips(BOOL)
{
    return TRUE;
}

// ---------------------------------------------------------------- free functions

BOOL IsWindow(HWND hwnd)
{
    return Find(hwnd) != nullptr;
}

BOOL DestroyWindow(HWND hwnd)
{
    CWnd* w = objectOf(hwnd);
    // A handle without an object cannot be destroyed through this call.
    return w ? w->DestroyWindow() : FALSE;
}

HWND GetParent(HWND hwnd)
{
    CWnd* w = objectOf(hwnd);
    CWnd* p = w ? w->GetParent() : nullptr;
    return p ? p->m_hWnd : nullptr;
}

LONG GetWindowLong(HWND hwnd, int index)
{
    CWnd* w = objectOf(hwnd);
    if (!w) return 0;
    // Only GWL_EXSTYLE and GWL_STYLE are answered; any other index gives 0.
    return static_cast<LONG>(index == GWL_EXSTYLE ? w->GetExStyle() : index == GWL_STYLE ? w->GetStyle() : 0);
}

LONG SetWindowLong(HWND hwnd, int index, LONG value)
{
    CWnd* w = objectOf(hwnd);
    if (!w) return 0;
    LONG old = GetWindowLong(hwnd, index);
    // Removing all the old bits and adding the new ones makes the extended style exactly value, so
    // the side effects of the layered and tool-window styles apply. For the style, WS_VISIBLE is
    // masked out on both sides, so SetWindowLong never shows or hides a window.
    if (index == GWL_EXSTYLE) w->ModifyStyleEx(static_cast<DWORD>(old), static_cast<DWORD>(value));
    else if (index == GWL_STYLE) w->ModifyStyle(static_cast<DWORD>(old) & ~WS_VISIBLE, static_cast<DWORD>(value) & ~WS_VISIBLE);
    return old;
}
