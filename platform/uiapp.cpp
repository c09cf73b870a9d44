/*
 * Starts the program and its application object, shows message boxes through wxWidgets dialogs,
 * and gives tests ways to drive and inspect the UI thread. AfxWinMain runs Start, then
 * InitInstance, the loop and ExitInstance, and cleans up wxWidgets in every case. Helpers that
 * read or change windows from any thread wrap their work in RunOnUiThread, which waits, so their
 * lambdas capture locals by reference. A display filter makes sure pointer moves that arrive are
 * followed, 10 ms later, by one pushed GDK event.
 */
#include "platform/uiapp.h"
#include "platform/uitest.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "platform/window_internal.h"

#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/wx.h>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using namespace lumui;

namespace {

// The one application object: the constructor sets it and the destructor clears it.
CWinApp* g_app = nullptr;

CString programName()
{
    char path[MAX_PATH];
    char name[MAX_PATH] = "";
    // Keeps only the file name without folder or extension; "Lum" when the module path is unknown
    // or the name comes out empty.
    if (GetModuleFileName(nullptr, path, sizeof path)) _splitpath(path, nullptr, nullptr, name, nullptr);
    return name[0] ? CString(name) : CString("Lum");
}

// The program's title: its string resource AFX_IDS_APP_TITLE, else the
// name of its file.
CString programTitle()
{
    char title[256] = "";
    if (LoadString(GetModuleHandle(nullptr), AFX_IDS_APP_TITLE, title, sizeof title) > 0) return CString(title);
    return programName();
}

int showBox(HWND owner, const CString& text, const CString& caption, UINT type)
{
    return GetServices()->ShowMessageBox(owner, text, caption, type);
}

}  // namespace

int lumui::SystemServices::ShowMessageBox(HWND owner, const CString& text, const CString& caption, UINT type)
{
    long style = wxCENTRE;
    // Buttons come from the type bits; MB_OK and any type not listed get a single OK button.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
    case MB_YESNO: style |= wxYES_NO; break;
    case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
    default: style |= wxOK; break;
    }
    // Only one icon group value is matched exactly; other values leave the dialog without an icon
    // flag.
    if ((type & 0xF0) == MB_ICONERROR) style |= wxICON_ERROR;
    else if ((type & 0xF0) == MB_ICONQUESTION) style |= wxICON_QUESTION;
    else if ((type & 0xF0) == MB_ICONWARNING) style |= wxICON_WARNING;
    else if ((type & 0xF0) == MB_ICONINFORMATION) style |= wxICON_INFORMATION;
    WindowRecord* rec = Find(owner);
    wxWindow* parent = rec ? rec->widget : nullptr;
    // The owner's top-level wx window becomes the dialog's parent; an unknown owner gives a dialog
    // without a parent.
    if (parent) parent = wxGetTopLevelParent(parent);
    wxMessageDialog box(parent, wxString::FromUTF8(AnsiToUtf8(text).GetString()),
                        wxString::FromUTF8(AnsiToUtf8(caption).GetString()), style);
    // Any result other than the four listed comes back as IDCANCEL.
    switch (box.ShowModal()) {
    case wxID_OK: return IDOK;
    case wxID_CANCEL: return IDCANCEL;
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    default: return IDCANCEL;
    }
}

CWinApp::CWinApp()
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    // Destroying an older object leaves a newer one in place.
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG*)
{
    return FALSE;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    return g_app ? g_app->m_pMainWnd : nullptr;
}

BOOL AfxSocketInit()
{
    return TRUE;
}

void AfxEnableControlContainer() {}

BOOL InitCommonControlsEx(const void*)
{
    return TRUE;
}

int AfxWinMain(int argc, char** argv)
{
    // Without a display, InitInstance never runs and the exit code is 1.
    if (!Start(argc, argv)) {
        fprintf(stderr, "%s: cannot open the display\n", programName().GetString());
        return 1;
    }
    int code = 0;
    // ExitInstance runs only after InitInstance returned TRUE; otherwise the code stays 0.
    if (g_app && g_app->InitInstance()) {
        // The application keeps running until it posts the quit message.
        RunLoop();
        code = g_app->ExitInstance();
    }
    wxEntryCleanup();
    return code;
}

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type)
{
    // Null text or caption becomes an empty string before the call crosses threads.
    const CString t = text ? text : "", c = caption ? caption : "";
    if (IsUiThread()) return showBox(owner, t, c, type);
    int result = IDCANCEL;
    RunOnUiThread([&] { result = showBox(owner, t, c, type); });
    return result;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT)
{
    CWnd* main = AfxGetMainWnd();
    // Every such box bears the program title as its caption.
    return MessageBox(main ? main->m_hWnd : nullptr, text, programTitle(), type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId)
{
    char buffer[1024] = "";
    // An unknown string id leaves the buffer empty, so the box shows no text.
    LoadString(AfxGetResourceHandle(), stringId, buffer, sizeof buffer);
    return AfxMessageBox(buffer, type, helpId);
}

namespace lumui {

void SendMouse(HWND target, UINT message, int screenX, int screenY, UINT keys)
{
    POINT p;
    p.x = screenX;
    p.y = screenY;
    // `p` is a local captured by reference; RunOnUiThread waits until delivery is done.
    RunOnUiThread([&] { DeliverTestMouse(target, message, p, keys); });
}

void SendKey(HWND target, UINT vk)
{
    RunOnUiThread([&] { DeliverKey(target, WM_KEYDOWN, vk); });
}

std::vector<HWND> VisibleTopLevelWindows()
{
    std::vector<HWND> shown;
    RunOnUiThread([&] {
        for (const auto& entry : LiveWindows()) {
            WindowRecord* rec = Find(entry.first);
            // Only windows with no parent in their record count, and only when their object
            // reports itself visible.
            if (rec && !rec->parent && entry.second && entry.second->IsWindowVisible()) shown.push_back(entry.first);
        }
    });
    return shown;
}

std::vector<HWND> DescendantWindows(HWND parent)
{
    std::vector<HWND> inside;
    RunOnUiThread([&] {
        for (const auto& entry : LiveWindows()) {
            WindowRecord* rec = Find(entry.first);
            // Walks up the parent chain and stops at a handle the layer no longer knows; a match
            // anywhere on the chain adds the window once.
            for (HWND up = rec ? rec->parent : nullptr; up; up = Find(up) ? Find(up)->parent : nullptr)
                if (up == parent) {
                    inside.push_back(entry.first);
                    break;
                }
        }
    });
    return inside;
}

bool SaveWindowImage(HWND hwnd, const char* pngPath)
{
    cairo_surface_t* img = Compose(hwnd);
    if (!img) return false;
    bool ok = cairo_surface_write_to_png(img, pngPath) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(img);
    return ok;
}

bool SaveScreenImage(const char* pngPath)
{
    bool ok = false;
    RunOnUiThread([&] {
        Pump(50);  // let the display catch up with what was just drawn
        GdkWindow* root = gdk_get_default_root_window();
        if (!root) return;
        GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
        if (!pb) return;
        ok = gdk_pixbuf_save(pb, pngPath, "png", nullptr, nullptr);
        g_object_unref(pb);
    });
    return ok;
}

void GiveUserTime(wxWindow* topLevel, unsigned int time)
{
    GdkWindow* w = topLevel ? gtk_widget_get_window(topLevel->GetHandle()) : nullptr;
    // Only nonzero times on X11 windows are passed on; other backends are left alone.
    if (w && time && GDK_IS_X11_WINDOW(w)) gdk_x11_window_set_user_time(w, time);
}

bool IsOnScreen(HWND hwnd)
{
    bool there = false;
    RunOnUiThread([&] {
        HWND top = hwnd;
        // Climbs through WS_CHILD parents to the top-level window whose placement matters.
        for (WindowRecord* rec = Find(top); rec && (rec->style & WS_CHILD); rec = Find(rec->parent)) top = rec->parent;
        WindowRecord* rec = Find(top);
        if (!rec || !rec->widget || !rec->visible) return;
        GdkWindow* w = gtk_widget_get_window(rec->widget->GetHandle());
        if (!w || !gdk_window_is_viewable(w)) return;
        int x = 0, y = 0;
        gdk_window_get_origin(w, &x, &y);
        // True only once the display's origin equals the layer's x and y, so a window the window
        // manager has not placed yet reads false.
        there = x == rec->x && y == rec->y;
    });
    return there;
}

unsigned long NativeWindowId(HWND hwnd)
{
    unsigned long id = 0;
    RunOnUiThread([&] {
        WindowRecord* rec = Find(hwnd);
        if (!rec || !rec->widget) return;
        GdkWindow* w = gtk_widget_get_window(rec->widget->GetHandle());
        if (w && GDK_IS_X11_WINDOW(w)) id = gdk_x11_window_get_xid(w);
    });
    return id;
}

DWORD ScreenPixel(int x, int y)
{
    GdkWindow* root = gdk_get_default_root_window();
    // Points outside the root window give 0, the same value as black.
    if (!root || x < 0 || y < 0 || x >= gdk_window_get_width(root) || y >= gdk_window_get_height(root)) return 0;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, x, y, 1, 1);
    if (!pb) return 0;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    // The pixbuf's first three bytes are red, green and blue: bytes 0x12, 0x34, 0x56 give
    // 0x123456.
    const DWORD out = (static_cast<DWORD>(p[0]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[2];
    g_object_unref(pb);
    return out;
}

DWORD WindowPixel(HWND hwnd, int x, int y)
{
    cairo_surface_t* img = Compose(hwnd);
    if (!img) return 0;
    DWORD out = 0;
    if (x >= 0 && y >= 0 && x < cairo_image_surface_get_width(img) && y < cairo_image_surface_get_height(img)) {
        cairo_surface_flush(img);
        const unsigned char* row = cairo_image_surface_get_data(img) + y * cairo_image_surface_get_stride(img);
        // Cairo stores each ARGB32 pixel as one native 32-bit word with premultiplied colour.
        const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
        const uint32_t a = p >> 24;
        // Undoes the premultiplication with rounding: alpha 128 and stored 64 give (64*255+64)/128
        // = 128; alpha 0 gives 0.
        auto un = [a](uint32_t c) { return a ? (c * 255 + a / 2) / a : 0; };
        out = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
    }
    cairo_surface_destroy(img);
    return out;
}

}  // namespace lumui

namespace lumui {

namespace {

guint g_releaseMoves = 0;  // the pending push of held pointer moves

gboolean pushHeldMoves(gpointer)
{
    // Cleared first, so the next motion event can schedule a new push.
    g_releaseMoves = 0;
    if (GdkDisplay* display = gdk_display_get_default()) {
        GdkEvent* nothing = gdk_event_new(GDK_NOTHING);
        // GDK queues a copy of the event, so this one is freed right away.
        gdk_display_put_event(display, nothing);
        gdk_event_free(nothing);
    }
    return G_SOURCE_REMOVE;
}

GdkFilterReturn onDisplayInput(GdkXEvent* native, GdkEvent*, gpointer)
{
    const int type = static_cast<XEvent*>(native)->type;
    // At most one timeout is pending; further motion within those 10 ms adds none.
    if ((type == MotionNotify || type == GenericEvent) && !g_releaseMoves)
        g_releaseMoves = g_timeout_add(10, pushHeldMoves, nullptr);
    // The native event still goes on to GDK's normal handling.
    return GDK_FILTER_CONTINUE;
}

}  // namespace

void DeliverTrailingPointerMoves()
{
    // A null window installs the filter for every event GDK receives.
    gdk_window_add_filter(nullptr, onDisplayInput, nullptr);
}

}  // namespace lumui
