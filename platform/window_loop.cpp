// The UI thread of the window layer: the toolkit's start, pumping its loop,
// the queue of work other threads hand to the UI thread (sent and posted
// messages among it), and the loops of modal windows.
#include "platform/window_state.h"

#include "platform/uiapp.h"

#include <glib.h>
#include <wx/evtloop.h>
#include <wx/translation.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <thread>

#include <gdk/gdk.h>

namespace lumui {

std::atomic<bool> g_started{false};

namespace {

std::thread::id g_uiThread;
std::atomic<bool> g_quit{false};
std::vector<wxGUIEventLoop*> g_loops;

}  // namespace

bool onUiThread()
{
    return g_started && std::this_thread::get_id() == g_uiThread;
}

// ---------------------------------------------------------------- modal loops

namespace {

bool ownedBy(const WindowRecord* rec, HWND owner)
{
    for (int depth = 0; rec && depth < 64; ++depth) {
        if (rec->owner == owner || rec->parent == owner) return true;
        rec = Find(rec->owner ? rec->owner : rec->parent);
    }
    return false;
}

int runRegistered(wxGUIEventLoop& loop)
{
    g_loops.push_back(&loop);
    const int result = g_quit ? IDCANCEL : loop.Run();
    g_loops.erase(std::remove(g_loops.begin(), g_loops.end(), &loop), g_loops.end());
    return result;
}

}  // namespace

int RunModal(HWND hwnd)
{
    WindowRecord* rec = Find(hwnd);
    if (!rec) return -1;
    if (rec->modalResult) return rec->modalResult;  // ended before its loop began
    // Every other top-level window is disabled while the modal one runs,
    // except the windows it owns itself.
    std::vector<wxWeakRef<wxWindow>> disabled;
    {
        std::lock_guard<std::recursive_mutex> lock(g_tableLock);
        for (auto& kv : g_windows) {
            WindowRecord* other = kv.second.get();
            if (other->handle != hwnd && isTopLevel(other) && other->widget && other->widget->IsEnabled() &&
                !ownedBy(other, hwnd))
                disabled.emplace_back(other->widget);
        }
    }
    for (auto& w : disabled)
        if (w) w->Disable();
    wxGUIEventLoop loop;
    rec->modalLoop = &loop;
    int result = runRegistered(loop);
    if (WindowRecord* still = Find(hwnd)) {
        still->modalLoop = nullptr;
        result = still->modalResult;
    }
    for (auto& w : disabled)
        if (w) w->Enable();
    if (g_quit && !g_loops.empty()) wxTheApp->CallAfter([] { PostQuitMessage(0); });
    return result;
}

int RunLoop()
{
    wxGUIEventLoop loop;
    return runRegistered(loop);
}

int ModalLoopDepth()
{
    return static_cast<int>(g_loops.size());
}

void EndModal(HWND hwnd, int result)
{
    WindowRecord* rec = Find(hwnd);
    if (!rec) return;
    rec->modalResult = result;
    if (rec->modalLoop && rec->modalLoop->IsRunning()) rec->modalLoop->Exit(result);
}

// ---------------------------------------------------------------- UI start and pumping

namespace {

std::atomic<int> g_toolkitAssertions{0};

// A failed check inside the toolkit is reported on standard error; the user
// never sees the toolkit's own dialog about it.
void onToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ++g_toolkitAssertions;
    fprintf(stderr, "toolkit check failed: %s:%d %s: %s %s\n", file.utf8_str().data(), line, func.utf8_str().data(),
            cond.utf8_str().data(), msg.utf8_str().data());
}

}  // namespace

int ToolkitAssertions()
{
    return g_toolkitAssertions;
}

namespace {
void startUiQueue();  // below, with the queue
}  // namespace

bool Start(int argc, char** argv)
{
    if (g_started) return true;
    static int s_argc = 1;
    static char s_name[] = "Lum";
    static char* s_argv[] = {s_name, nullptr};
    if (argc <= 0 || !argv) {
        argc = s_argc;
        argv = s_argv;
    }
    if (!wxTheApp) {
        wxApp::SetInstance(new wxApp());
        // The X11 backend, also in a Wayland session (through XWayland):
        // windows place themselves, dock to screen edges and grab the
        // pointer, none of which a Wayland client may do.
        gdk_set_allowed_backends("x11");
        // The pages are documents, drawn without the web engine's
        // accelerated compositing: the web process hands their pictures over
        // in shared memory. The engine's DMA-BUF renderer would instead set
        // up GL for the display in this process when the engine starts, on
        // the UI thread (tens of milliseconds of the first moments after a
        // login). Set before any thread runs; a user's own choice stays.
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
        // The program speaks Chinese, and so do the toolkit's own words
        // (the buttons of message boxes, file and folder choosers),
        // whatever language the desktop speaks: the toolkit's Chinese
        // catalogues are asked first.
        setenv("LANGUAGE", "zh_CN", 1);
        if (!wxEntryStart(argc, argv)) return false;
        // Catalogues are not asked at all in the plain C locale; its UTF-8
        // twin, which every system has, lets them answer.
        const char* messages = setlocale(LC_MESSAGES, nullptr);
        if (!messages || !strcmp(messages, "C") || !strcmp(messages, "POSIX")) setlocale(LC_MESSAGES, "C.UTF-8");
        auto* translations = new wxTranslations;
        translations->SetLanguage("zh_CN");
        translations->AddStdCatalog();
        wxTranslations::Set(translations);
        wxSetAssertHandler(onToolkitAssert);
        DeliverTrailingPointerMoves();
        wxTheApp->CallOnInit();
    }
    g_uiThread = std::this_thread::get_id();
    startUiQueue();
    g_started = true;
    return true;
}

bool IsUiThread()
{
    return onUiThread();
}

void Pump(int ms)
{
    if (!onUiThread() || !wxTheApp) return;
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    std::unique_ptr<wxGUIEventLoop> own;
    if (!active) {
        own = std::make_unique<wxGUIEventLoop>();
        wxEventLoopBase::SetActive(own.get());
        active = own.get();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        while (active->Pending()) active->Dispatch();
        wxTheApp->ProcessPendingEvents();
        // Waits for more events at most 5 ms and never past the time asked
        // for: Pump(0) handles what is there and returns.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        active->DispatchTimeout(static_cast<unsigned long>(std::max<long long>(0, std::min<long long>(5, left.count()))));
        wxTheApp->ProcessPendingEvents();
    } while (std::chrono::steady_clock::now() < until);
    while (active->Pending()) active->Dispatch();
    wxTheApp->ProcessPendingEvents();
    if (own) wxEventLoopBase::SetActive(nullptr);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        Pump(10);
    }
    return true;
}

// Work handed to the UI thread by other threads (SendMessage, PostMessage,
// RunOnUiThread) runs in arrival order from one queue, dispatched by a GLib
// source of the layer's own, below painting and input. It runs in slices:
// after a few milliseconds the rest waits a moment, so that the toolkit
// handles painting and input and a burst of messages (a heartbeat reply, a
// thousand head images arriving) never freezes the window. Any loop runs it,
// modal loops inside a work item (a message box, a menu) included, except
// the loop that waits for a call into a page (QueuedWorkHold).
namespace {

const auto kUiSlice = std::chrono::milliseconds(8);
const auto kUiBreath = std::chrono::milliseconds(1);

std::mutex g_uiQueueLock;
std::deque<std::function<void()>> g_uiQueue;
std::chrono::steady_clock::time_point g_uiYieldUntil;  // under g_uiQueueLock
GSource* g_uiSource = nullptr;

// The loop depths (g_main_depth) at which the holds under way were taken
// (UI thread only).
std::vector<int> g_uiHolds;

// Whether queued work waits in a loop that dispatches at `depth`: the loop
// a hold's call waits in dispatches one deeper than the hold was taken; a
// loop opened inside that one (by input it handled) dispatches deeper still.
bool heldAt(int depth)
{
    for (int holdDepth : g_uiHolds)
        if (depth <= holdDepth + 1) return true;
    return false;
}

// Whether the queue is due in the loop iteration under way; otherwise how
// long the loop may sleep before it is (-1: until woken).
bool uiQueueDue(gint* timeout)
{
    *timeout = -1;
    if (heldAt(g_main_depth() + 1)) return false;
    std::lock_guard<std::mutex> lock(g_uiQueueLock);
    if (g_uiQueue.empty()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < g_uiYieldUntil) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(g_uiYieldUntil - now).count() + 1;
        *timeout = static_cast<gint>(wait);
        return false;
    }
    return true;
}

void runUiQueue()
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(g_uiQueueLock);
            if (g_uiQueue.empty()) return;
            const auto now = std::chrono::steady_clock::now();
            if (now - start >= kUiSlice) {
                g_uiYieldUntil = now + kUiBreath;
                return;
            }
            work = std::move(g_uiQueue.front());
            g_uiQueue.pop_front();
        }
        work();
    }
}

gboolean uiQueuePrepare(GSource*, gint* timeout)
{
    return uiQueueDue(timeout);
}

gboolean uiQueueCheck(GSource*)
{
    gint timeout = -1;
    return uiQueueDue(&timeout);
}

gboolean uiQueueDispatch(GSource*, GSourceFunc, gpointer)
{
    runUiQueue();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_uiQueueFuncs = {uiQueuePrepare, uiQueueCheck, uiQueueDispatch, nullptr, nullptr, nullptr};

void startUiQueue()
{
    if (g_uiSource) return;
    g_uiSource = g_source_new(&g_uiQueueFuncs, sizeof(GSource));
    g_source_set_name(g_uiSource, "lum-ui-queue");
    // Below the toolkit's layout and painting, above its idle work.
    g_source_set_priority(g_uiSource, G_PRIORITY_DEFAULT_IDLE);
    // A work item that runs a loop of its own (a message box) lets that
    // loop run the work queued meanwhile.
    g_source_set_can_recurse(g_uiSource, TRUE);
    g_source_attach(g_uiSource, nullptr);
}

}  // namespace

QueuedWorkHold::QueuedWorkHold()
{
    g_uiHolds.push_back(g_main_depth());
}

QueuedWorkHold::~QueuedWorkHold()
{
    g_uiHolds.pop_back();
    // The loop looks at the queue again at its next turn.
    g_main_context_wakeup(nullptr);
}

namespace {

// The UI loop's poll, timed (UI thread).
GPollFunc g_loopPoll = nullptr;
double g_loopWaitMs = 0;

gint timedLoopPoll(GPollFD* fds, guint count, gint timeout)
{
    const auto start = std::chrono::steady_clock::now();
    const gint result = g_loopPoll(fds, count, timeout);
    g_loopWaitMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace

double UiLoopWaitMs()
{
    if (!g_loopPoll) {
        g_loopPoll = g_main_context_get_poll_func(nullptr);
        g_main_context_set_poll_func(nullptr, &timedLoopPoll);
    }
    return g_loopWaitMs;
}

void QueueOnUiThread(std::function<void()> work)
{
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(g_uiQueueLock);
        wasEmpty = g_uiQueue.empty();
        g_uiQueue.push_back(std::move(work));
    }
    // Wakes the loop when it may sleep without a look at the queue.
    if (wasEmpty) g_main_context_wakeup(nullptr);
}

void RunOnUiThread(const std::function<void()>& work)
{
    if (onUiThread() || !g_started || !wxTheApp) {
        if (onUiThread()) work();
        return;
    }
    std::promise<void> done;
    auto future = done.get_future();
    QueueOnUiThread([&work, &done] {
        work();
        done.set_value();
    });
    future.wait();
}

}  // namespace lumui

using namespace lumui;

// ---------------------------------------------------------------- free functions

void PostQuitMessage(int)
{
    g_quit = true;
    if (!g_started || !wxTheApp) return;
    wxTheApp->CallAfter([] {
        if (g_loops.empty()) return;
        wxGUIEventLoop* loop = g_loops.back();
        if (loop->IsRunning()) loop->Exit(IDCANCEL);
    });
}
