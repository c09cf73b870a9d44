// What the files of the window layer (window_*.cpp) share among themselves
// and with no other file: the handle table, the state of painting, and the
// functions one part of the layer asks of another. The rest of the platform
// layer goes through window_internal.h.
#pragma once

#include "platform/window_internal.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class wxWindow;

namespace lumui {

// ---------------------------------------------------------------- registry (window.cpp)

// Every live window's record by its handle, under the table lock.
extern std::recursive_mutex g_tableLock;
extern std::map<HWND, std::unique_ptr<WindowRecord>> g_windows;

// The object a window's messages go to, or null.
CWnd* objectOf(HWND hwnd);
// The children of a window, in creation order.
std::vector<HWND> childrenOf(HWND parent);
// A window without WS_CHILD: placed on the screen, not in a parent.
bool isTopLevel(const WindowRecord* rec);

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

}  // namespace lumui
