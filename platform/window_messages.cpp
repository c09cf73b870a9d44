// Messages in the window layer: a message runs through the window object's
// message maps and then the default processing; input and posted messages
// are offered to PreTranslateMessage of the window and its ancestors first;
// any thread sends and posts; timers.
#include "platform/window_state.h"

#include "platform/codepage.h"
#include "platform/uiapp.h"

#include <wx/frame.h>
#include <wx/wx.h>

#include <algorithm>
#include <future>
#include <memory>

namespace lumui {

namespace {

// Each thread keeps a stack of the messages it is dispatching. A nested Dispatch pushes on top,
// and Default and OnCtlColor read the top entry.
thread_local std::vector<MSG> t_current;

}  // namespace

// A handle with no object returns 0 and runs nothing. The message is pushed before WindowProc
// runs, so Default called from any handler inside it reaches the message's own wParam and lParam.
// It is popped afterwards, so an outer handler again sees its own message.
LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = objectOf(hwnd);
    if (!wnd) return 0;
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    t_current.push_back(m);
    LRESULT r = wnd->WindowProc(message, wParam, lParam);
    t_current.pop_back();
    return r;
}

// The message goes to the target window first, then to each parent through the records, and the
// first window that takes it ends the walk. The walk stops early at a handle with no object or no
// record.
bool PreTranslate(MSG& msg)
{
    for (HWND h = msg.hwnd; h;) {
        CWnd* w = objectOf(h);
        if (!w) break;
        if (w->PreTranslateMessage(&msg)) return true;
        WindowRecord* rec = Find(h);
        if (!rec) break;
        h = rec->parent;
    }
    if (CWinApp* app = AfxGetApp()) {
        CWnd* main = app->m_pMainWnd;
        // The main window sees what its own tree did not take (for instance
        // input to a window of another module).
        bool inMainTree = false;
        // When the main window lies on this chain it was already offered the message above, so it
        // is not asked a second time.
        for (HWND h = msg.hwnd; h; h = Find(h) ? Find(h)->parent : nullptr)
            if (main && h == main->m_hWnd) inMainTree = true;
        if (main && !inMainTree && Find(main->m_hWnd) && main->PreTranslateMessage(&msg)) return true;
        if (app->PreTranslateMessage(&msg)) return true;
    }
    return false;
}

}  // namespace lumui

using namespace lumui;

// ---------------------------------------------------------------- messages

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The call goes through the free SendMessage, so from another thread it is queued for the UI
    // thread and waits there for the result.
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// The message at the top of this thread's stack is replayed through DefWindowProc, not the
// arguments the handler got. Outside any Dispatch the result is 0.
LRESULT CWnd::Default()
{
    if (t_current.empty()) return 0;
    const MSG m = t_current.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// The message maps come first, and DefWindowProc runs only when no entry took the message.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

namespace {

// Finds the first entry of the class's maps (most derived first) that takes
// the message, and runs it.
bool runEntry(CWnd* self, const AFX_MSGMAP* map, UINT message, UINT code, UINT id, bool matchId, WPARAM wParam,
              LPARAM lParam, LRESULT* result)
{
    // The maps are walked from the most derived class to its bases. Each entry list ends at an
    // entry with no function. An entry whose function returns false lets the search go on, so a
    // base class entry can still take the message. The id range is inclusive: an entry with nID
    // 100 and nLastID 110 takes 105 but not 111.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            if (e->nMessage != message || e->nCode != code) continue;
            if (matchId && (id < e->nID || id > e->nLastID)) continue;
            LRESULT r = 0;
            if (e->pfn(self, message, wParam, lParam, &r)) {
                if (result) *result = r;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Commands and notifications take their own paths. Every other message matches only entries with
// code 0, and ids are not compared.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        if (result) *result = 0;
        return OnCommand(wParam, lParam);
    }
    if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
    if (runEntry(this, GetMessageMap(), message, 0, 0, false, wParam, lParam, result)) return TRUE;
    // Owner draw and control colours go back to the control when the parent
    // does not take them.
    HWND control = nullptr;
    // WM_DRAWITEM carries the control's handle. WM_MEASUREITEM carries only the control id, which
    // is looked up among this window's children. The WM_CTLCOLOR range carries the control in
    // lParam.
    if (message == WM_DRAWITEM) control = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
    if (message == WM_MEASUREITEM) {
        CWnd* item = GetDlgItem(static_cast<int>(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->CtlID));
        control = item ? item->m_hWnd : nullptr;
    }
    if (message >= WM_CTLCOLOREDIT && message <= WM_CTLCOLORSTATIC) control = reinterpret_cast<HWND>(lParam);
    if (control && control != m_hWnd) {
        CWnd* child = FromHandle(control);
        if (child && child->OnChildNotify(message, wParam, lParam, result)) return TRUE;
    }
    return FALSE;
}

// The id is the low word and the notification code the high word, so MAKEWPARAM(1001, BN_CLICKED)
// gives id 1001 with code BN_CLICKED. A command with no control in lParam goes straight to this
// window's map. Otherwise the control may answer first through its reflected entries.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control) {
        CWnd* child = FromHandle(control);
        if (child && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
    }
    return runEntry(this, GetMessageMap(), WM_COMMAND, code, id, true, wParam, lParam, nullptr) ? TRUE : FALSE;
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    NMHDR* nm = reinterpret_cast<NMHDR*>(lParam);
    // A notification with no header is not handled.
    if (!nm) return FALSE;
    CWnd* child = FromHandle(nm->hwndFrom);
    if (child && child != this && child->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return TRUE;
    return runEntry(this, GetMessageMap(), WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom), true, wParam, lParam,
                    result)
               ? TRUE
               : FALSE;
}

// The control looks for reflected entries: the message plus WM_REFLECT_BASE, with the code from
// wParam or from the header. Ids are not compared, since the control answers only for itself.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    UINT code = 0;
    if (message == WM_COMMAND) code = HIWORD(wParam);
    if (message == WM_NOTIFY) code = reinterpret_cast<NMHDR*>(lParam)->code;
    return runEntry(this, GetMessageMap(), WM_REFLECT_BASE + message, code, 0, false, wParam, lParam, result) ? TRUE
                                                                                                               : FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window without a record gets 0 for every message.
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return 0;
    switch (message) {
    case WM_ERASEBKGND: {
        extern void lumEraseBackground(HWND, HDC);
        lumEraseBackground(m_hWnd, reinterpret_cast<HDC>(wParam));
        // TRUE tells the caller the background has been erased.
        return TRUE;
    }
    // Every window reports its whole area as client area.
    case WM_NCHITTEST: return HTCLIENT;
    case WM_SETCURSOR: {
        // The hit code sits in the low word of lParam. The cast to short keeps negative hit codes
        // negative.
        const int hit = static_cast<short>(LOWORD(lParam));
        LPCSTR shape = IDC_ARROW;
        if (hit == HTLEFT || hit == HTRIGHT) shape = IDC_SIZEWE;
        else if (hit == HTTOP || hit == HTBOTTOM) shape = IDC_SIZENS;
        else if (hit == HTTOPLEFT || hit == HTBOTTOMRIGHT) shape = IDC_SIZENWSE;
        else if (hit == HTTOPRIGHT || hit == HTBOTTOMLEFT) shape = IDC_SIZENESW;
        // An Edit window shows the I-beam over its client area; the class name is compared without
        // regard to case.
        if (rec->className.CompareNoCase("Edit") == 0 && hit == HTCLIENT) shape = IDC_IBEAM;
        ::SetCursor(LoadCursor(nullptr, shape));
        return TRUE;
    }
    case WM_NCLBUTTONDOWN: {
        const int hit = static_cast<int>(wParam);
        CWnd* top = GetTopLevelParent();
        // A caption press moves the top-level parent. A border hit becomes SC_SIZE plus an edge
        // number: HTLEFT gives SC_SIZE + 1, and each later hit code up to HTBOTTOMRIGHT adds one
        // more.
        if (hit == HTCAPTION) beginTracking(top ? top->m_hWnd : m_hWnd, Tracking::Move, 0, true);
        else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
            DefWindowProc(WM_SYSCOMMAND, SC_SIZE + (hit - HTLEFT + 1), lParam);
        return 0;
    }
    case WM_SYSCOMMAND: {
        // The low four bits are masked off to find the command. For SC_SIZE they hold the edge,
        // which is passed on to beginTracking.
        const UINT cmd = static_cast<UINT>(wParam) & 0xFFF0;
        if (cmd == SC_SIZE) beginTracking(m_hWnd, Tracking::Size, static_cast<int>(wParam & 0xF));
        else if (cmd == SC_MOVE) beginTracking(m_hWnd, Tracking::Move, 0);
        else if (cmd == SC_MINIMIZE) ShowWindow(SW_MINIMIZE);
        else if (cmd == SC_RESTORE) ShowWindow(SW_RESTORE);
        else if (cmd == SC_CLOSE) ::SendMessage(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    }
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_SETTEXT: {
        // Null text is stored as empty. The record keeps the program's code page, and the widget
        // is given UTF-8.
        rec->text = reinterpret_cast<LPCSTR>(lParam) ? reinterpret_cast<LPCSTR>(lParam) : "";
        const wxString t = wxString::FromUTF8(AnsiToUtf8(rec->text).GetString());
        if (rec->kind == WidgetKind::Edit) {
            auto* edit = static_cast<EditControl*>(rec->widget);
            // The edit widget's suppress_ flag is raised only while the layer itself changes its
            // value.
            edit->suppress_ = true;
            edit->ChangeValue(t);
            edit->suppress_ = false;
        } else if (isTopLevel(rec)) {
            // A top-level window's widget is treated as a frame, whose title shows the text.
            static_cast<wxFrame*>(rec->widget)->SetTitle(t);
        }
        Invalidate();
        return TRUE;
    }
    case WM_GETTEXTLENGTH: {
        CString t;
        GetWindowText(t);
        return t.GetLength();
    }
    case WM_GETTEXT: {
        CString t;
        GetWindowText(t);
        char* buffer = reinterpret_cast<char*>(lParam);
        const int size = static_cast<int>(wParam);
        if (!buffer || size <= 0) return 0;
        // At most size - 1 characters are copied, followed by a terminator, and the count without
        // the terminator is returned. For example, text "Hello" with size 4 gives "Hel" and
        // returns 3.
        const int n = std::min(t.GetLength(), size - 1);
        std::copy(t.GetString(), t.GetString() + n, buffer);
        buffer[n] = 0;
        return n;
    }
    case WM_SETFONT:
        // Only the pointer is stored. A nonzero lParam asks for a redraw.
        rec->font = reinterpret_cast<CFont*>(wParam);
        if (lParam) Invalidate();
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(rec->font);
    case WM_LBUTTONDBLCLK:
    default: return 0;
    }
}

// ---------------------------------------------------------------- timers

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return 0;
    // Each id has at most one timer: an existing one is stopped and deleted before the new one
    // starts. An elapse of 0 becomes 1 ms, so SetTimer(5, 0) runs every millisecond and returns 5.
    // A window without a record gets 0.
    auto it = rec->timers.find(id);
    if (it != rec->timers.end()) {
        it->second->Stop();
        delete it->second;
        rec->timers.erase(it);
    }
    auto* timer = new LayerTimer(m_hWnd, id, WM_TIMER);
    timer->Start(static_cast<int>(std::max<UINT>(elapse, 1)));
    rec->timers[id] = timer;
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec) return FALSE;
    auto it = rec->timers.find(id);
    // An id with no timer returns FALSE and nothing changes.
    if (it == rec->timers.end()) return FALSE;
    it->second->Stop();
    delete it->second;
    rec->timers.erase(it);
    return TRUE;
}

// ---------------------------------------------------------------- default handlers

void CWnd::OnPaint() { Default(); }
// These default handlers replay the message under way through Default, whatever arguments they
// were given.
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
int CWnd::OnCreate(void*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnMoving(UINT, LPRECT) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnHotKey(UINT, UINT, UINT) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return nullptr; }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }

// The brush comes from the control's reflected entry for the message under way. Otherwise it is
// null.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT)
{
    // The control may answer for itself (reflected).
    if (wnd && wnd != this && !t_current.empty()) {
        const MSG m = t_current.back();
        LRESULT r = 0;
        if (wnd->OnChildNotify(m.message, m.wParam, m.lParam, &r)) return reinterpret_cast<HBRUSH>(r);
    }
    return nullptr;
}

HBRUSH CWnd::CtlColor(CDC*, UINT) { return nullptr; }
void CWnd::MeasureItem(LPMEASUREITEMSTRUCT) {}
void CWnd::DrawItem(LPDRAWITEMSTRUCT) {}

// ---------------------------------------------------------------- free functions

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd) return 0;
    // On the UI thread the message is dispatched at once. From any other thread it waits in the UI
    // queue behind earlier work, and this thread blocks until it has run. The shared promise stays
    // alive while the queued work holds it. The result is 0 before start or for a dead handle.
    if (onUiThread()) return Dispatch(hwnd, message, wParam, lParam);
    if (!g_started || !wxTheApp || !IsWindow(hwnd)) return 0;
    auto done = std::make_shared<std::promise<LRESULT>>();
    auto future = done->get_future();
    QueueOnUiThread([done, hwnd, message, wParam, lParam] { done->set_value(Dispatch(hwnd, message, wParam, lParam)); });
    return future.get();
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_QUIT is not queued: it ends loops through PostQuitMessage, which gets wParam.
    if (message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(wParam));
        return TRUE;
    }
    if (!hwnd || !IsWindow(hwnd) || !g_started || !wxTheApp) return FALSE;
    QueueOnUiThread([hwnd, message, wParam, lParam] {
        // The window may have been destroyed between the post and the run, so its record is looked
        // up again. The message then carries the current cursor position and is offered to
        // PreTranslate before it is dispatched.
        if (!Find(hwnd)) return;
        MSG m;
        m.hwnd = hwnd;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        m.pt = g_cursor;
        if (!PreTranslate(m)) Dispatch(hwnd, message, wParam, lParam);
    });
    return TRUE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, void* proc)
{
    // The free timer functions need the window's object. A handle without one gives 0 here and
    // FALSE in KillTimer.
    CWnd* w = objectOf(hwnd);
    return w ? w->SetTimer(id, elapse, proc) : 0;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    CWnd* w = objectOf(hwnd);
    return w ? w->KillTimer(id) : FALSE;
}
