// What the files of the window layer (window_*.cpp) share among themselves
// and with no other file: the handle table, the foreground window, the move
// or size under way, the paint epoch, the pointer, focus and capture, and
// the functions and classes one part of the layer asks of another. The rest
// of the platform layer goes through window_internal.h.
#pragma once

#include "platform/window_internal.h"

#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <gtk/gtk.h>

namespace lumui {

// Each section names the file that defines what it declares; the classes at
// the end are defined here, for the files that create or look into them.

// ---------------------------------------------------------------- registry (window_registry.cpp)

// Every live window's record by its handle, under the table lock.
extern std::recursive_mutex g_tableLock;
extern std::map<HWND, std::unique_ptr<WindowRecord>> g_windows;

// The object a window's messages go to, or null.
CWnd* objectOf(HWND hwnd);
// The children of a window, in creation order.
std::vector<HWND> childrenOf(HWND parent);
// A window without WS_CHILD: placed on the screen, not in a parent.
bool isTopLevel(const WindowRecord* rec);

// ---------------------------------------------------------------- placement (window_placement.cpp)

extern HWND g_foreground;  // the top-level window last brought to the front or activated

// Screen position of a window's top-left corner.
wxPoint screenOrigin(const WindowRecord* rec);

// Whether a fully transparent window is kept off a screen that composes
// nothing, the input shape a window's opacity gives it, and that opacity.
bool keptOffScreen(WindowRecord* rec);
void applyInputShape(WindowRecord* rec);
void applyAlpha(WindowRecord* rec);

// Takes the position the window manager gave a top-level window.
void followWindowManager(HWND hwnd);

// Moving and sizing a window with the mouse.
struct Tracking {
    enum Mode { None, Move, Size } mode = None;
    HWND hwnd = nullptr;
    int edge = 0;  // WMSZ edge: 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom, 7 bottom-left, 8 bottom-right
    POINT start;
    RECT startRect;
};
extern Tracking g_track;
// A step of the move or size under way (pointer moves, the button's release).
void trackMouse(POINT screen, UINT message);
// Starts moving or sizing (`edge`) a window with the mouse; `atPress`: asked
// for by the press itself.
void beginTracking(HWND hwnd, Tracking::Mode mode, int edge, bool atPress = false);

// ---------------------------------------------------------------- the UI thread (window_loop.cpp)

// The layer has started (Start).
extern std::atomic<bool> g_started;
// The caller runs on the UI thread of the started layer.
bool onUiThread();

// ---------------------------------------------------------------- painting (window_paint.cpp)

// The paint epoch, and its advance.
extern std::atomic<unsigned long long> g_paintEpoch;
void nextPaintEpoch();

// The toolkit's paint of a window's widget: shows its back buffer, painted
// anew first when the window was invalidated.
void onPaint(HWND hwnd, wxWindow* widget);

// ---------------------------------------------------------------- input (window_input.cpp)

extern POINT g_cursor;       // last pointer position seen, screen coordinates
extern HWND g_capture;       // the window that has the mouse captured
extern HWND g_focus;         // the window that has the keyboard focus
extern bool g_leftDown;      // the left button as the layer last saw it
extern POINT g_pressAt;      // where it last went down, screen coordinates
extern POINT g_releaseAt;    // where it last went up, screen coordinates
extern bool g_pressDragged;  // the last press started a drag (or was moved for)
extern guint32 g_userTime;   // the display's time stamp of the user's latest input to the program

// A point as the LPARAM of a mouse message.
LPARAM pointParam(POINT p);
// The virtual-key code of a toolkit key code (0 for keys the program has no
// code for).
UINT vkFromWx(int code);

// The top-level window a window belongs to.
HWND topLevelOf(HWND hwnd);
// A top-level window mapped on the screen: a grab waiting for it is made.
gboolean onTopLevelMapped(GtkWidget*, GdkEvent*, gpointer data);
// A grab the display broke is gone.
gboolean onGrabBroken(GtkWidget*, GdkEvent*, gpointer);
// Turns a widget's pointer, key and focus events into the window's messages.
void bindInput(HWND hwnd, wxWindow* widget);

// ---------------------------------------------------------------- timers

// A window's timer (WM_TIMER) or its hover timer (WM_MOUSEHOVER).
class LayerTimer : public wxTimer {
public:
    LayerTimer(HWND hwnd, UINT_PTR id, UINT message) : hwnd_(hwnd), id_(id), message_(message) {}
    void Notify() override
    {
        if (message_ == WM_MOUSEHOVER) {
            WindowRecord* rec = Find(hwnd_);
            if (!rec || !(rec->trackFlags & TME_HOVER)) return;
            rec->trackFlags &= ~TME_HOVER;
            POINT p = g_cursor;
            wxPoint o = screenOrigin(rec);
            p.x -= o.x;
            p.y -= o.y;
            Dispatch(hwnd_, WM_MOUSEHOVER, 0, pointParam(p));
            return;
        }
        if (Find(hwnd_)) {
            MSG m;
            m.hwnd = hwnd_;
            m.message = WM_TIMER;
            m.wParam = id_;
            if (!PreTranslate(m)) Dispatch(hwnd_, WM_TIMER, id_, 0);
        }
    }

private:
    HWND hwnd_;
    UINT_PTR id_;
    UINT message_;
};

// ---------------------------------------------------------------- widgets

// The toolkit's text field that carries an edit window ("Edit" class): its
// changes and focus reach the parent as EN_ notifications, its keys the
// window's messages.
class EditControl : public wxTextCtrl {
public:
    EditControl(HWND hwnd, wxWindow* parent, const wxPoint& pos, const wxSize& size, long style)
        : wxTextCtrl(parent, wxID_ANY, wxEmptyString, pos, size, style), hwnd_(hwnd)
    {
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { notifyParent(EN_CHANGE); });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
            g_focus = hwnd_;
            notifyParent(EN_SETFOCUS);
            e.Skip();
        });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            notifyParent(EN_KILLFOCUS);
            e.Skip();
        });
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            UINT vk = vkFromWx(e.GetKeyCode());
            if (!vk || !DeliverKey(hwnd_, WM_KEYDOWN, vk)) e.Skip();
        });
    }
    void notifyParent(UINT code)
    {
        WindowRecord* rec = Find(hwnd_);
        if (!rec || !rec->parent || suppress_) return;
        Dispatch(rec->parent, WM_COMMAND, MAKEWPARAM(rec->id, code), reinterpret_cast<LPARAM>(hwnd_));
    }
    bool suppress_ = false;

private:
    HWND hwnd_;
};

}  // namespace lumui
