// What the service hands the real program is on disk before anything else
// happens to it: a burst of lines survives the program being killed (kill
// -9) and comes back unread at the next login, each line once in the
// history; and a history another program holds locked for seconds keeps
// the program answering, says so once, and takes every line once the lock
// has gone.
#include "tests/e2e/TwoClients.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>

namespace {

using e2e::ScreenWindow;
using e2e::waitFor;

// The line of number `n`, as it shows and as the history keeps it.
std::string Token(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "line-%04d;", n);
    return text;
}

// How often each line's number appears in the received rows of a history.
std::map<int, int> StoredLines(const std::string& file)
{
    std::map<int, int> seen;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select tagmsg from history_msg where type=0", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                int n = -1;
                const char* at = text ? std::strstr(text, "line-") : nullptr;
                if (at && std::sscanf(at, "line-%d;", &n) == 1) ++seen[n];
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return seen;
}

// "n lines, k of them more than once, first missing m".
std::string Describe(const std::map<int, int>& seen, int count)
{
    int twice = 0, missing = -1;
    for (const auto& entry : seen) twice += entry.second > 1;
    for (int n = 0; n < count && missing < 0; ++n)
        if (!seen.count(n)) missing = n;
    return std::to_string(seen.size()) + " lines, " + std::to_string(twice) + " more than once, first missing " +
           std::to_string(missing);
}

bool EachOnce(const std::map<int, int>& seen, int count)
{
    if (static_cast<int>(seen.size()) != count) return false;
    for (const auto& entry : seen)
        if (entry.first < 0 || entry.first >= count || entry.second != 1) return false;
    return true;
}

class StoreTest : public e2e::TwoClientsTest {
protected:
    // `count` lines from 李娜 (10002) to 张伟 (10001), numbered from 0, many
    // of them in the same second.
    void Burst(int count)
    {
        for (int n = 0; n < count; ++n) {
            standin::PendingMessage m;
            m.fromid = 10002;
            m.toid = 10001;
            m.gid = 1;
            m.msgType = 0;
            char when[32];
            std::snprintf(when, sizeof when, "2024-05-01 10:00:%02d", n / 50);
            m.sendTime = when;
            m.content = standin::PercentEncode("<span>" + Token(n) + "</span>");
            service_.AddPending(10001, m);
        }
    }

    // Waits until a heartbeat has taken `count` lines, and then for the
    // heartbeat after it: the client has taken in the first reply by then.
    void WaitUntilTaken(size_t count)
    {
        ASSERT_TRUE(waitFor([&] { return service_.Fetched(10001).size() >= count; }, 20000)) << "no heartbeat took the lines";
        const int answered = service_.Answered("MaintainOnline");
        ASSERT_TRUE(waitFor([&] { return service_.Answered("MaintainOnline") > answered; }, 20000))
            << "no heartbeat after the lines";
    }

    std::string History() const { return a_.folder + "/10001/MsgRecords.dll"; }
};

}  // namespace

TEST_F(StoreTest, ABurstOfLinesSurvivesAKillAndWaitsUnreadAtTheNextLogIn)
{
    const int kLines = 300;
    ASSERT_NO_FATAL_FAILURE(LogIn(a_, "13800000001", 10001, [](const std::string& folder) {
        ASSERT_TRUE(e2e::GiveReadMsgHotKey(folder, 10001));
    }));
    Burst(kLines);
    ASSERT_NO_FATAL_FAILURE(WaitUntilTaken(kLines));

    // Killed as a crash or a power cut would end it.
    ASSERT_EQ(kill(a_.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(a_.pid, &status, 0), a_.pid);
    a_.pid = -1;
    a_.main = ScreenWindow();
    const std::map<int, int> stored = StoredLines(History());
    EXPECT_TRUE(EachOnce(stored, kLines)) << "after the kill: " << Describe(stored, kLines);

    // The next login: the read-message hotkey opens the chat of the sender
    // whose lines wait, and it shows them, the first and the last.
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn(a_, "13800000001", 10001));
    ScreenWindow chat;
    bool opened = false;
    for (int press = 0; press < 3 && !opened; ++press) {
        ASSERT_TRUE(e2e::Key("ctrl+alt+z"));
        opened = WaitForChat(0, &chat, 5000);
    }
    ASSERT_TRUE(opened) << "no chat opened: nothing waited unread";
    EXPECT_EQ(e2e::Title(chat.id).rfind("与 好友 ", 0), 0u) << "title: " << e2e::Title(chat.id);
    ASSERT_TRUE(e2e::PageLoaded(chat));
    EXPECT_TRUE(PageShows(chat, "#MsgHistoryIFrame >>> body", Token(0), 20000));
    EXPECT_TRUE(PageShows(chat, "#MsgHistoryIFrame >>> body", Token(kLines - 1), 20000));
    Screenshot("store-e2e-unread-after-kill.png");

    // Shown again, stored once still.
    ASSERT_NO_FATAL_FAILURE(Quit(a_, 15000));
    const std::map<int, int> after = StoredLines(History());
    EXPECT_TRUE(EachOnce(after, kLines)) << "after the replay: " << Describe(after, kLines);
}

TEST_F(StoreTest, AHistoryLockedByAnotherProgramTakesEveryLineOnceTheLockGoes)
{
    const int kLines = 20;
    ASSERT_NO_FATAL_FAILURE(LogIn(a_, "13800000001", 10001));
    ScreenWindow chat;
    ASSERT_NO_FATAL_FAILURE(OpenChatOfFirstRow(a_, IDC_BTN_TAB_FRIENDS, IDC_LIST_FRIENDS, &chat));
    ASSERT_TRUE(e2e::PageLoaded(chat));
    const std::set<unsigned long> before = e2e::VisibleIds();

    // This test is the other program: it holds the history's write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(History().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    const auto locked = std::chrono::steady_clock::now();
    Burst(kLines);

    // Every line shows while the lock is held: nothing waits for the store.
    EXPECT_TRUE(PageShows(chat, "#MsgHistoryIFrame >>> body", Token(kLines - 1), 20000))
        << "the lines did not show while the history was locked";
    // One box says that the history cannot be written.
    std::set<unsigned long> boxes;
    auto newWindows = [&] {
        for (unsigned long id : e2e::VisibleIds())
            if (!before.count(id)) boxes.insert(id);
        return !boxes.empty();
    };
    EXPECT_TRUE(waitFor(newWindows, 10000)) << "nothing said that the history cannot be written";
    Screenshot("store-e2e-locked.png");

    // The lock goes after 5 s; then every line is stored, once.
    waitFor([&] { return std::chrono::steady_clock::now() - locked > std::chrono::seconds(5); }, 10000);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    std::map<int, int> stored;
    EXPECT_TRUE(waitFor(
        [&] {
            stored = StoredLines(History());
            return static_cast<int>(stored.size()) >= kLines;
        },
        15000))
        << Describe(stored, kLines);
    EXPECT_TRUE(EachOnce(stored, kLines)) << Describe(stored, kLines);
    newWindows();
    EXPECT_EQ(boxes.size(), 1u) << "one box, not one per line";
    for (unsigned long id : boxes) {
        ScreenWindow box;
        box.id = id;
        EXPECT_TRUE(AnswerBox(box));
    }
    ASSERT_NO_FATAL_FAILURE(Quit(a_, 15000));
    EXPECT_TRUE(EachOnce(StoredLines(History()), kLines));
}
