// The real program from outside: started from a copy of the build against
// the stand-ins on loopback, the login dialog shows, an account and password
// are typed and the login button clicked, and the main window takes over.
#include "platform/uiapp.h"
#include "tests/e2e/Desktop.h"
#include "tests/e2e/TwoClients.h"
#include "tests/standin/StandinService.h"
#include "tests/standin/StandinWeb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace {

using e2e::kLoginHeight;
using e2e::kLoginWidth;
using e2e::waitFor;

bool visibleOfSize(int w, int h)
{
    return !e2e::VisibleIdsOfSize(w, h).empty();
}

// An account remembered without its password in a program folder's system
// store, as an earlier run on the same computer left it.
bool WriteRememberedAccount(const std::string& folder, int id, const std::string& account)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open((folder + "/KivSys.dll").c_str(), &db) == SQLITE_OK;
    ok = ok && sqlite3_exec(db,
                            "CREATE TABLE IF NOT EXISTS loginer (id,name TEXT ,phone TEXT INTEGER PRIMARY KEY , "
                            "pwd TEXT,note TEXT,LatelyLoginTime TEXT,rtime TEXT,headimg blob)",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "insert into loginer (id,name,phone,pwd,note,LatelyLoginTime) "
                                  "values (?,'张伟 ',?,'',' ','2024-05-01 08:00:00')",
                                  -1, &st, nullptr) == SQLITE_OK;
    if (st) {
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_text(st, 2, account.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return ok;
}

}  // namespace

TEST(EndToEnd, TypingAnAccountLogsInAndShowsTheMainWindow)
{
    standin::StandinService service;
    ASSERT_TRUE(service.LoadSeedFile(LUM_SEED_FILE));
    ASSERT_GT(service.Start(0), 0);
    standin::StandinWeb web;
    const std::string www = e2e::CopyProgramFolder(LUM_STANDIN_WWW);
    ASSERT_GT(web.Start(0, www), 0);

    const std::string folder = e2e::CopyProgramFolder(LUM_BIN_DIR);
    ASSERT_FALSE(folder.empty());
    {
        std::ofstream ini(folder + "/Lum.ini");
        ini << "[Service]\nHost=127.0.0.1\nPort=" << service.Port() << "\n[Web]\nBaseUrl=" << web.BaseUrl() << "\n";
    }
    const pid_t lum = e2e::Start(folder + "/Lum");
    ASSERT_GT(lum, 0);

    e2e::ScreenWindow login;
    ASSERT_TRUE(e2e::WaitForWindow(kLoginWidth, kLoginHeight, 20000, &login)) << "no login dialog";
    ASSERT_TRUE(lumui::Start());
    const std::string shots = LUM_SCREENSHOT_DIR;
    std::filesystem::create_directories(shots);
    lumui::SaveScreenImage((shots + "/e2e-login.png").c_str());

    ASSERT_TRUE(e2e::TypeLogin(login, "13800000001", "123456"));

    EXPECT_TRUE(waitFor([&] { return service.IsOnline(10001); }, 15000)) << "the service saw no login";
    EXPECT_TRUE(waitFor([&] { return !visibleOfSize(kLoginWidth, kLoginHeight) && !visibleOfSize(238, kLoginHeight); },
                        15000))
        << "the login dialogs stayed";
    // The main panel (135 x 321 dialog units) is on screen, where the login
    // window was.
    e2e::ScreenWindow main;
    EXPECT_TRUE(e2e::WaitForWindowWhere(
        [&](const e2e::ScreenWindow& w) {
            return w.width == e2e::kMainWidth && w.height == e2e::kMainHeight && w.x == login.x && w.y == login.y;
        },
        5000, &main))
        << "no main window";
    lumui::SaveScreenImage((shots + "/e2e-main.png").c_str());
    EXPECT_TRUE(e2e::IsRunning(lum));

    e2e::Stop(lum, 500);
    e2e::RemoveFolder(folder);
    std::filesystem::remove_all(www);
}

// Automatic login names an account whose password is not remembered: the
// program waits in the login window, whose first clicks count, and shows
// no box nobody asked for (a box at the start held every window of the
// program until it was answered, so the first clicks on the login window
// did nothing).
TEST(EndToEnd, AnAutomaticLoginWithoutAPasswordLeavesTheFirstClicksToThePerson)
{
    standin::StandinService service;
    ASSERT_TRUE(service.LoadSeedFile(LUM_SEED_FILE));
    ASSERT_GT(service.Start(0), 0);
    const std::string folder = e2e::CopyProgramFolder(LUM_BIN_DIR);
    ASSERT_FALSE(folder.empty());
    {
        std::ofstream ini(folder + "/Lum.ini");
        ini << "[Service]\nHost=127.0.0.1\nPort=" << service.Port() << "\n[Web]\nBaseUrl=http://127.0.0.1:9\n";
    }
    ASSERT_TRUE(WriteRememberedAccount(folder, 10001, "13800000001"));
    ASSERT_TRUE(e2e::WriteSettings(folder, {{0, "Basic_AutoLogin", "10001"}}));
    const pid_t lum = e2e::Start(folder + "/Lum");
    ASSERT_GT(lum, 0);

    e2e::ScreenWindow login;
    ASSERT_TRUE(e2e::WaitForWindow(kLoginWidth, kLoginHeight, 20000, &login)) << "no login dialog";
    // The first click opens the account drop-down.
    ASSERT_TRUE(e2e::ClickControl(login, IDC_BTN_EXPAND));
    e2e::Control list;
    EXPECT_TRUE(waitFor([&] { return e2e::FindControl(login, IDC_LIST_LOGINER, &list, 500); }, 3000))
        << "the first click on the login window did nothing";
    // Nothing else came on the screen but the panel, invisible until a
    // login: no box.
    for (const e2e::ScreenWindow& w : e2e::VisibleWindows())
        EXPECT_TRUE(w.id == login.id || (w.width == e2e::kMainWidth && w.height == e2e::kMainHeight))
            << "a window \"" << w.title << "\" " << w.width << "x" << w.height;
    EXPECT_FALSE(service.IsOnline(10001));

    e2e::Stop(lum, 500);
    e2e::RemoveFolder(folder);
}
