/*
 * Runs the suite's own desktop as child processes. Desktop::Start launches Xvfb and reads the
 * display number it writes to a pipe, then launches a session bus and reads its address the same
 * way. It points this process's environment at both and, unless told not to, starts mutter and
 * polls the root window until the window manager's check property appears. Every child is started
 * by spawn, which ties it to this process's death, and ended by end, which sends SIGTERM and then
 * SIGKILL. TrayHost does the same for a tray program, judging it up once the screen's tray
 * selection has an owner and gone once it has none.
 */
#include "tests/desktop/TestDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testdesktop {

namespace {

// Starts a program with its output discarded (or, for `keepFd`, that
// descriptor left open in the child); it ends when this process ends.
pid_t spawn(const std::vector<std::string>& args, int keepFd = -1)
{
    // The pointers point into the strings of `args` and end with the null that execvp needs; the
    // forked child has its own copy of this memory until it execs.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Taken before the fork, so the child can tell whether its parent died before the death signal
    // below was set up.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The death signal only covers a parent that dies after this call, so the next line checks the
    // gap since the fork: an exited parent leaves the child with another parent id, and the child
    // leaves with 127.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    // Standard error stays open only when the environment holds the log variable named here,
    // whatever its value.
    if (!getenv("LUM_TEST_DESKTOP_LOG")) dup2(null, 2);
    // Every inherited descriptor from 3 to 1023 is closed except `keepFd`, the one the program is
    // told to write to, so the child keeps no copies of this process's pipe ends or files.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    // A failed exec still looks like a started child to the caller: it shows up as a pipe that
    // reaches end of file with no line, or as a child that exits.
    execvp(argv[0], argv.data());
    _exit(127);
}

// One line written by a child to the pipe, within `timeoutMs`.
std::string readLine(int fd, int timeoutMs)
{
    // The pipe is read one byte at a time, so nothing past the newline is taken from it.
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // The remaining time can be zero or negative near the deadline, and a negative poll
        // timeout would block for good; clamping it to 1 ms keeps every wait bounded. A poll that
        // times out or is interrupted only sends the loop back to its deadline check.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
        if (poll(&p, 1, std::max(left, 1)) <= 0) continue;
        char c;
        const ssize_t n = read(fd, &c, 1);
        // End of file (the child exited or closed its end) or an error ends the read with whatever
        // came before. An empty result is what the callers treat as a failed start.
        if (n <= 0) break;
        if (c == '\n') return out;
        out += c;
    }
    return out;
}

// Sends SIGTERM and checks every 20 ms, up to 100 times (2 s), before it kills the child outright.
// Setting `pid` to -1 makes a later call a no-op, so Stop followed by the destructor signals
// nothing twice.
void end(pid_t& pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool wmOn(::Display* d)
{
    // Asks for one WINDOW item of the root window's check property. The window manager counts as
    // present only when exactly one id comes back; a missing property gives no data and false.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        found = count == 1;
        XFree(data);
    }
    return found;
}

// Whether a program owns the tray selection of the display's screen.
bool trayOwned(::Display* d)
{
    // For screen 0 this is "_NET_SYSTEM_TRAY_S0".
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
}

// Polls `done` every 20 ms for up to `ms`.
template <class F> bool within(int ms, F done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // `done` is tested before the first sleep, so a condition that already holds returns true at
    // once. False comes only after the deadline has passed with `done` still false.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

Desktop::~Desktop()
{
    // The destructor makes the processes end with the object; main keeps its Desktop static for
    // this reason.
    Stop();
}

std::string Desktop::Start(bool windowManager, bool screenSaver)
{
    // With -displayfd, Xvfb picks a free display number itself and writes it, ended by a newline,
    // to the descriptor whose number is passed. That is why spawn keeps that descriptor open in
    // the child.
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return "no pipe";
    std::vector<std::string> xvfb{"Xvfb",         "-displayfd", std::to_string(pipeFd[1]), "-screen", "0",
                                  "1280x1024x24", "-nolisten",  "tcp",                     "-noreset"};
    if (!screenSaver) {
        // "-extension" disables the named extension, here the screen saver.
        xvfb.push_back("-extension");
        xvfb.push_back("MIT-SCREEN-SAVER");
    }
    xvfb_ = spawn(xvfb, pipeFd[1]);
    // This process must drop its own write end. Otherwise a child that dies without writing would
    // leave readLine waiting the whole 20 s instead of seeing end of file.
    close(pipeFd[1]);
    const std::string number = readLine(pipeFd[0], 20000);
    close(pipeFd[0]);
    // The number is empty after a failed exec, a crash or a timeout. A child that did start stays
    // in `xvfb_` for Stop to end.
    if (xvfb_ <= 0 || number.empty()) return "the virtual display (Xvfb) did not start";
    // For example, "99" becomes ":99".
    display_ = ":" + number;

    if (pipe(pipeFd) != 0) return "no pipe";
    // --nofork keeps the daemon in the spawned process, so the pid kept here is the one that end
    // signals. --print-address writes the address and a newline to the given descriptor.
    bus_pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(pipeFd[1])},
                     pipeFd[1]);
    close(pipeFd[1]);
    bus_ = readLine(pipeFd[0], 20000);
    close(pipeFd[0]);
    if (bus_pid_ <= 0 || bus_.empty()) return "the session bus (dbus-daemon) did not start";

    // The environment is set before mutter is spawned, so mutter and every later child find this
    // display and bus through it.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // No accessibility bus runs on the test desktop: the toolkit would wait
    // for it at every start.
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!windowManager) return std::string();

    wm_ = spawn({"mutter", "--x11", "--replace", "--sm-disable"});
    if (wm_ <= 0) return "the window manager (mutter) did not start";
    ::Display* d = XOpenDisplay(display_.c_str());
    if (!d) return "cannot open " + display_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool up = false;
    // Polls every 20 ms for up to 30 s. A mutter that exits meanwhile is reaped here, and its pid
    // is cleared so Stop never signals a pid that may have been reused.
    while (!(up = wmOn(d)) && std::chrono::steady_clock::now() < until) {
        if (waitpid(wm_, nullptr, WNOHANG) == wm_) {
            wm_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(d);
    return up ? std::string() : "the window manager (mutter) did not take the display";
}

void Desktop::Stop()
{
    // Ends the children in the reverse order of Start, the window manager before the bus and
    // display it uses.
    end(wm_);
    end(bus_pid_);
    end(xvfb_);
}

bool WindowManagerRuns()
{
    ::Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const bool up = wmOn(d);
    XCloseDisplay(d);
    return up;
}

}  // namespace testdesktop

namespace testdesktop {

TrayHost::~TrayHost()
{
    Stop();
}

std::string TrayHost::Start()
{
    ::Display* d = XOpenDisplay(nullptr);
    if (!d) return "no display";
    // A tray already holding the selection would make ownership prove nothing about the new
    // program, so Start refuses.
    if (trayOwned(d)) {
        XCloseDisplay(d);
        return "another program holds the tray selection";
    }
    // A strip of icons at the bottom right of the screen that reserves no
    // room and takes no keyboard (a dock): the windows of the test stay
    // where they are, with the focus they have.
    pid_ = spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--heighttype", "pixel",
                  "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "false"});
    bool ended = false;
    // Start succeeds only when the tray program was spawned, the selection gained an owner within
    // 10 s, and the program had not exited by then. An exited program is reaped inside the poll,
    // and its pid is cleared.
    const bool up = pid_ > 0 && within(10000, [&] {
                        ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
                        return ended || trayOwned(d);
                    }) && !ended;
    if (ended) pid_ = -1;
    XCloseDisplay(d);
    return up ? std::string() : "the tray (trayer) did not take the tray selection";
}

void TrayHost::Stop()
{
    if (pid_ <= 0) return;
    end(pid_);
    if (::Display* d = XOpenDisplay(nullptr)) {
        // The X server frees a selection when its owner's connection closes. Waiting up to 5 s for
        // that means a following Start's ownership check does not see the old tray.
        within(5000, [&] { return !trayOwned(d); });
        XCloseDisplay(d);
    }
}

}  // namespace testdesktop
