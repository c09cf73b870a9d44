// A crash loop: the real program logged in against the stand-in service
// while 2,000 lines reach the user over many heartbeats, chat windows opened
// (the read-message hotkey) and closed as a person would, and the program
// killed (SIGKILL, as a crash or a power cut) at random moments, 20 times,
// started and logged in again after each; every other kill comes 0 to 60
// ms after the service began to write a reply with lines. After the last start, once every
// line has been fetched and the program has quit, the history is counted:
// lines sent, stored, stored more than once, lost, and still unread. Each
// lost line is set against the stand-in's log of heartbeat replies: a line
// of the last reply sent before a kill was still being read when the kill
// came (the service had handed it over, the program had not taken it in).
// The baseline is the same run's own arithmetic: sent = stored + lost.
//
// It starts a test desktop of its own (virtual display, window manager) and
// needs xdotool.
//
//   bench_crashloop [kills, default 20] [seed, default 2024]
#include "tests/desktop/TestDesktop.h"
#include "tests/e2e/Desktop.h"
#include "tests/standin/StandinService.h"
#include "tests/standin/StandinWeb.h"
#include "tests/standin/WireFormat.h"

#include <X11/Xlib.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kLines = 2000;
const int kOwnId = 10001;
const int kLoginW = 237, kLoginH = 589, kMainW = 202, kMainH = 521;
const int kChatMinW = 540, kChatMinH = 450;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The read-message hotkey for the user, as an earlier run left it.
bool GiveHotKey(const std::string& folder)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open((folder + "/KivSys.dll").c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db,
                           "CREATE TABLE IF NOT EXISTS Prefor (userid INTEGER,key TEXT ,value TEXT, PRIMARY KEY (userid, key));"
                           "insert or replace into Prefor values (10001,'Hotkey_ReadMsg','Ctrl+Alt+Z')",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Line `n`: from a friend, or in the class group, as its body says.
standin::PendingMessage Line(int n)
{
    static const int friends[] = {10002, 10003, 10004};
    standin::PendingMessage m;
    m.toid = kOwnId;
    m.fromid = friends[n % 3];
    const bool group = n % 4 == 3;
    m.gid = group ? 501 : 1;
    m.msgType = group ? 1 : 0;
    char when[32], body[64];
    std::snprintf(when, sizeof when, "2024-05-01 %02d:%02d:%02d", 8 + n / 3600, n / 60 % 60, n % 60 / 4 * 4);
    std::snprintf(body, sizeof body, "<span>第%d条 line-%04d;</span>", n, n);
    m.sendTime = when;
    m.content = standin::PercentEncode(body);
    return m;
}

// How often each line's number is in the history, and how many marks are
// left unread.
void CountHistory(const std::string& file, std::map<int, int>* seen, int* unread)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select tagmsg from history_msg where type=0", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const char* at = text ? std::strstr(text, "line-") : nullptr;
            int n = -1;
            if (at && std::sscanf(at, "line-%d;", &n) == 1) ++(*seen)[n];
        }
    }
    sqlite3_finalize(st);
    *unread = 0;
    if (sqlite3_prepare_v2(db, "select count(*) from unread_msg", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        *unread = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

bool IsChat(const e2e::ScreenWindow& w) { return w.width >= kChatMinW && w.height >= kChatMinH; }

class Loop {
public:
    Loop(standin::StandinService& service, std::string folder) : service_(service), folder_(std::move(folder)) {}

    // Starts the program and logs in; false when it did not come up.
    bool StartAndLogIn()
    {
        pid_ = e2e::Start(folder_ + "/Lum");
        e2e::ScreenWindow login;
        if (pid_ <= 0 || !e2e::WaitForWindow(kLoginW, kLoginH, 30000, &login)) return false;
        if (!e2e::TypeLogin(login, "13800000001", "123456")) return false;
        return e2e::WaitForWindowWhere(
            [&](const e2e::ScreenWindow& w) {
                return w.width == kMainW && w.height == kMainH && w.x == login.x && w.y == login.y;
            },
            30000, &main_);
    }

    // A person's doings for `seconds`: the hotkey opens the newest unread
    // chat now and then, and open chats are closed now and then.
    void Use(double seconds, std::mt19937& random)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        std::uniform_int_distribution<int> pause(300, 1500), what(0, 2);
        while (Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(
                pause(random),
                std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count()))));
            if (Clock::now() >= until) break;
            if (what(random) == 0) {
                for (const e2e::ScreenWindow& w : e2e::VisibleWindows())
                    if (IsChat(w)) {
                        e2e::CloseWindow(w.id);
                        ++closed_;
                        break;
                    }
            } else {
                e2e::Key("ctrl+alt+z");
                ++hotkeys_;
            }
        }
    }

    // Waits (up to 20 s) until the service begins to write a heartbeat
    // reply with lines to the program, then for `delayMs`.
    void WaitForReply(int delayMs)
    {
        const size_t known = service_.HeartbeatLog().size();
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until) {
            const auto log = service_.HeartbeatLog();
            bool sending = false;
            for (size_t i = known; i < log.size(); ++i)
                sending = sending || (log[i].uid == kOwnId && log[i].count > 0 && log[i].sending != Clock::time_point());
            if (sending) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }

    // Killed, as a crash would end it; the moment is kept.
    void Kill()
    {
        kills_.push_back(Clock::now());
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // Closed as a person closes the main window; waits for the end.
    bool Quit()
    {
        e2e::CloseWindow(main_.id);
        const auto until = Clock::now() + std::chrono::seconds(30);
        int status = 0;
        while (Clock::now() < until) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        e2e::Stop(pid_, 500);
        pid_ = -1;
        return false;
    }

    const std::vector<Clock::time_point>& Kills() const { return kills_; }
    int Hotkeys() const { return hotkeys_; }
    int Closed() const { return closed_; }

private:
    standin::StandinService& service_;
    std::string folder_;
    pid_t pid_ = -1;
    e2e::ScreenWindow main_;
    std::vector<Clock::time_point> kills_;
    int hotkeys_ = 0, closed_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const int kills = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2024u;
    std::mt19937 random(seed);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    testdesktop::Desktop desktop;
    const std::string failed = desktop.Start();
    if (!failed.empty()) {
        std::fprintf(stderr, "no test desktop: %s\n", failed.c_str());
        return 1;
    }
    standin::StandinService service;
    std::string error;
    if (!service.LoadSeedFile(LUM_SEED_FILE, &error) || service.Start(0) < 0) {
        std::fprintf(stderr, "stand-in service: %s\n", error.c_str());
        return 1;
    }
    standin::StandinWeb web;
    const std::string www = std::filesystem::temp_directory_path() / "lum-bench-crashloop-www";
    std::filesystem::create_directories(www);
    web.Start(0, www);
    const std::string folder = e2e::CopyProgramFolder(LUM_BIN_DIR);
    {
        std::ofstream ini(folder + "/Lum.ini");
        ini << "[Service]\nHost=127.0.0.1\nPort=" << service.Port() << "\n[Web]\nBaseUrl=" << web.BaseUrl() << "\n";
    }
    if (!GiveHotKey(folder)) return 1;

    // The lines come two every 250 ms: about 30 a heartbeat.
    std::atomic<int> sent{0};
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        while (!stop && sent < kLines) {
            for (int k = 0; k < 2 && sent < kLines; ++k) service.AddPending(kOwnId, Line(sent++));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });

    Loop loop(service, folder);
    const auto start = Clock::now();
    std::uniform_real_distribution<double> running(0.5, 14.0);
    int starts = 0;
    for (int k = 0; k < kills; ++k) {
        if (!loop.StartAndLogIn()) {
            std::fprintf(stderr, "start %d: no main window\n", k + 1);
            return 1;
        }
        ++starts;
        loop.Use(running(random), random);
        // Every other kill comes while a reply with lines is read.
        if (k % 2 == 1) loop.WaitForReply(std::uniform_int_distribution<int>(0, 60)(random));
        loop.Kill();
    }
    // The last start: the rest of the lines come, then one more heartbeat.
    if (!loop.StartAndLogIn()) return 1;
    ++starts;
    while (sent < kLines) loop.Use(2.0, random);
    feeder.join();
    while (!service.Pending(kOwnId).empty()) loop.Use(1.0, random);
    const int answered = service.Answered("MaintainOnline");
    while (service.Answered("MaintainOnline") <= answered) loop.Use(1.0, random);
    const bool quit = loop.Quit();
    const double took = Seconds(start, Clock::now());

    std::map<int, int> seen;
    int unread = 0;
    CountHistory(folder + "/" + std::to_string(kOwnId) + "/MsgRecords.dll", &seen, &unread);
    int stored = 0, duplicated = 0;
    std::vector<int> lost;
    for (int n = 0; n < kLines; ++n) {
        auto it = seen.find(n);
        if (it == seen.end()) {
            lost.push_back(n);
            continue;
        }
        ++stored;
        duplicated += it->second > 1;
    }

    // Each lost line against the heartbeat log: the reply that carried it,
    // and whether it was the last reply sent before a kill.
    const std::vector<standin::StandinService::HeartbeatAnswer> log = service.HeartbeatLog();
    std::vector<const standin::StandinService::HeartbeatAnswer*> mine;
    for (const auto& entry : log)
        if (entry.uid == kOwnId && entry.count > 0) mine.push_back(&entry);
    int explained = 0;
    std::set<size_t> inFlight;  // replies still being read at a kill
    for (const Clock::time_point& killed : loop.Kills()) {
        const standin::StandinService::HeartbeatAnswer* last = nullptr;
        for (const auto* entry : mine)
            if (entry->sending != Clock::time_point() && entry->sending <= killed) last = entry;
        if (last) inFlight.insert(last->first);
    }
    std::vector<std::string> unexplained;
    for (int n : lost) {
        const standin::StandinService::HeartbeatAnswer* carrier = nullptr;
        for (const auto* entry : mine)
            if (static_cast<size_t>(n) >= entry->first && static_cast<size_t>(n) < entry->first + entry->count)
                carrier = entry;
        if (carrier && inFlight.count(carrier->first)) {
            ++explained;
        } else {
            unexplained.push_back("line " + std::to_string(n) + (carrier ? " of a reply sent before no kill" : " never fetched"));
        }
    }
    // How close the replies still being read were to their kill.
    std::vector<double> gaps;
    for (const Clock::time_point& killed : loop.Kills()) {
        const standin::StandinService::HeartbeatAnswer* last = nullptr;
        for (const auto* entry : mine)
            if (entry->sending != Clock::time_point() && entry->sending <= killed) last = entry;
        if (last && last->written != Clock::time_point() && last->written <= killed)
            gaps.push_back(Seconds(last->written, killed) * 1000);
    }
    std::sort(gaps.begin(), gaps.end());

    std::printf("Crash loop: %d kills (SIGKILL at random moments), %d starts, %.0f s, seed %u\n", kills, starts, took, seed);
    std::printf("  heartbeats that brought lines: %zu; hotkey presses %d, chat windows closed %d\n", mine.size(),
                loop.Hotkeys(), loop.Closed());
    std::printf("  lines sent:        %5d\n", kLines);
    std::printf("  lines stored:      %5d\n", stored);
    std::printf("  stored twice:      %5d   (goal 0)\n", duplicated);
    std::printf("  lines lost:        %5d   (sent - stored)\n", static_cast<int>(lost.size()));
    std::printf("    of them in a reply still being read when a kill came (the stand-in's log): %d\n", explained);
    for (const std::string& line : unexplained) std::printf("    NOT explained: %s\n", line.c_str());
    std::printf("  still unread at the end: %d marks (lines never shown in a chat window)\n", unread);
    if (!gaps.empty())
        std::printf("  kills after the newest reply was written whole: %zu, %.0f ms to %.0f ms after it\n", gaps.size(),
                    gaps.front(), gaps.back());
    std::printf("  the last start quit cleanly: %s\n", quit ? "yes" : "no");
    stop = true;
    std::filesystem::remove_all(folder);
    return duplicated == 0 && unexplained.empty() ? 0 : 1;
}
