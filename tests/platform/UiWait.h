// Waiting in tests for what the UI thread has done, never for a fixed time.
#pragma once

#include "platform/uiapp.h"
#include "platform/window.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace uiwait {

// Runs the UI loop until the work queued for the UI thread before this call
// has run: posted messages, work queued by other threads and messages they
// sent (one queue, in the order they came). False when it has not run within
// `timeoutMs`.
inline bool QueuedWorkDone(int timeoutMs = 5000)
{
    auto ran = std::make_shared<bool>(false);
    lumui::QueueOnUiThread([ran] { *ran = true; });
    return lumui::PumpUntil([ran] { return *ran; }, timeoutMs);
}

// Runs `work` (real input through the display, waiting on what the display
// shows) on another thread while the UI thread goes on handling events, as
// the program does while a person works it; returns once `work` ended (or
// `timeoutMs` passed, and then once it ends).
inline void WhilePumping(const std::function<void()>& work, int timeoutMs = 20000)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    lumui::PumpUntil([&] { return done.load(); }, timeoutMs);
    t.join();
}

// A click on the middle of a control, as the pointer gives it, handled to
// the end.
inline void ClickControl(CWnd& control)
{
    CRect r;
    control.GetWindowRect(&r);
    const CPoint at = r.CenterPoint();
    lumui::SendMouse(control.m_hWnd, WM_MOUSEMOVE, at.x, at.y);
    lumui::SendMouse(control.m_hWnd, WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    lumui::SendMouse(control.m_hWnd, WM_LBUTTONUP, at.x, at.y);
    QueuedWorkDone();
}

}  // namespace uiwait
