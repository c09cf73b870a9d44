/*
 * Runs the program's main window against local servers and gives the chat tests ways to drive it
 * and read back what it did. SetUp copies modules, theme and voice into a temporary program
 * folder, starts the message, web and rendezvous servers, points an ini file at their ports, swaps
 * message boxes, shell opens and the file dialog for recorders, then OpenMain creates the window
 * and LogIn waits for the lists to fill. Helpers find windows by caption, run script in HTML
 * pages, answer popups and toolkit dialogs from timers that fire inside modal loops, and send
 * mouse input to list rows. Others decode the requests the service recorded, queue incoming
 * messages and run one heartbeat, and read counts from the SQLite stores. TearDown destroys
 * leftover timers before the window goes, then stops the servers.
 */
#include "tests/commands/CommandFixture.h"

#include "Lum/chat/DlgChatMsgList.h"
#include "Lum/contacts/KivGroupListCtrl.h"
#include "Lum/contacts/KivGroupUsersListCtrl.h"
#include "Lum/KivMessages.h"
#include "Lum/LumResource.h"
#include "Lum/session/ServiceConnection.h"
#include "Lum/session/Workers.h"
#include "platform/commdlg.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/menu.h"
#include "platform/shell.h"
#include "platform/threads.h"
#include "tests/e2e/Desktop.h"
#include "tests/platform/UiWait.h"
#include "tests/standin/WebApi.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace commands {

namespace fs = std::filesystem;

namespace {

// The modules the program loads by name, copied beside the program.
const char* const kModules[] = {"Quillon", "Sorvan", "Parlet", "Vistel", "Adhor",
                                "Prefor",  "Bellwick", "Mievo", "Clanor"};

// Lets Arg return a reference for an argument the request does not carry. The function-local
// static lives for the whole run.
const standin::Value& EmptyValue()
{
    static const standin::Value empty;
    return empty;
}

// Windows are matched by exact caption, so this text must equal the caption in full. A handle with
// no CWnd gives an empty string.
std::string WindowText(HWND hwnd)
{
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd) return std::string();
    CString text;
    wnd->GetWindowText(text);
    return text.GetString();
}

}  // namespace

// Fields are looked up by their numeric id. A missing field or an undecodable body yields the
// empty value, so reading its members gives defaults instead of failing.
const standin::Value& ServiceCall::Arg(int16_t id) const
{
    const standin::Value* v = args.Field(id);
    return v ? *v : EmptyValue();
}

void CommandTest::SetUp()
{
    // Every later step creates windows, so the toolkit starts first and a failed start ends the
    // test.
    ASSERT_TRUE(lumui::Start());
    // The trailing slash lets names be appended directly to form paths.
    services_.SetProgramFolder(dir_.path() + "/");
    // copy_file without an error code throws if a library is missing, which fails the test.
    for (const char* name : kModules) {
        const std::string file = std::string("lib") + name + ".so";
        fs::copy_file(std::string(LUM_BIN_DIR) + "/" + file, dir_.file(file));
    }
    // Unlike the modules, theme and voice are copied with an error code, so a missing folder is
    // ignored.
    std::error_code ec;
    fs::copy(std::string(LUM_BIN_DIR) + "/theme", dir_.file("theme"), fs::copy_options::recursive, ec);
    fs::copy(std::string(LUM_BIN_DIR) + "/voice", dir_.file("voice"), fs::copy_options::recursive, ec);

    std::string error;
    ASSERT_TRUE(service_.LoadSeedFile(STANDIN_SEED_FILE, &error)) << error;
    // Somebody the own user does not know.
    standin::SeedUser zhao;
    zhao.id = kZhao;
    zhao.phone = "13800000006";
    zhao.password = "123456";
    zhao.name = "赵磊";
    ASSERT_TRUE(service_.AddUser(zhao));
    // A group the own user owns, with a friend and a member who is none.
    standin::SeedGroup own;
    own.gid = kOwnGroup;
    own.name = "学习小组";
    own.note = "一起学习";
    own.groupClass = "Orvane";
    own.style = 1;
    own.masterId = kOwn;
    own.members = {{kOwn, 1, ""}, {kLina, 0, ""}, {kChen, 0, ""}};
    ASSERT_TRUE(service_.AddGroup(own));
    // Subclasses add data here before the service starts. A failed assertion inside only returns
    // from that function, hence the wrapper.
    ASSERT_NO_FATAL_FAILURE(SeedService());
    // Port 0 lets the server choose a port, which Port() reads back for the ini file.
    ASSERT_GT(service_.Start(0), 0);
    web_ = std::make_unique<standin::StandinWeb>(&service_);
    standin::RegisterWebApi(*web_, service_);
    ASSERT_GT(web_->Start(0, LUM_STANDIN_WWW), 0);
    ASSERT_GT(rendezvous_.Start(0), 0);
    {
        // This can only be written after all three servers have started, since it needs their
        // ports. For example it gets Port=<service port> under [Service].
        std::ofstream ini(dir_.file("Lum.ini"));
        ini << "[Service]\nHost=127.0.0.1\nPort=" << service_.Port() << "\n[Web]\nBaseUrl=" << web_->BaseUrl()
            << "\n[Rendezvous]\nHost=127.0.0.1\nPort=" << rendezvous_.Port() << "\n";
    }
    // Short timeouts make a request that gets no answer fail quickly. TearDown restores the
    // defaults.
    SetServiceTimeouts(ServiceTimeouts{2000, 2000, 4000});
    services_.SetExitWaitMs(10);

    // Boxes are recorded in boxes_ and answered with answer_ instead of being shown. A test that
    // needs the real box passes nullptr.
    services_.SetMessageBox([this](HWND, const CString& text, const CString&, UINT) {
        boxes_.push_back(text.GetString());
        return answer_;
    });
    // Each shell open is recorded in opened_ and reported as a success.
    services_.SetShellExecute([this](const CString&, const CString& file, const CString&, const CString&, int) {
        opened_.push_back(file.GetString());
        return true;
    });
    // The file dialog returns fileChoice_ whatever its title and flags. If fileChoice_ is empty,
    // it returns an empty choice.
    services_.SetFileDialog([this](const CString&, DWORD) { return CString(fileChoice_.c_str()); });

    // The app must exist before OpenMain, which sets its main window.
    app_ = std::make_unique<CKivApp>();
    ASSERT_NO_FATAL_FAILURE(OpenMain());
}

void CommandTest::OpenMain()
{
    main_ = std::make_unique<CKivDlg>();
    // The main window is registered with the app before Create runs.
    app_->m_pMainWnd = main_.get();
    ASSERT_TRUE(main_->Create(IDD_KIV_DIALOG, nullptr));
    main_->ShowWindow(SW_SHOW);
    // The test gives the heartbeat itself.
    main_->KillTimer(2023);
    // Work queued by creating the window runs before the login starts.
    ASSERT_TRUE(uiwait::QueuedWorkDone());
    ASSERT_NO_FATAL_FAILURE(LogIn());
}

void CommandTest::TearDown()
{
    // Timers go first so no step fires while Quit is destroying windows.
    for (auto& timer : timers_)
        if (timer->m_hWnd) timer->DestroyWindow();
    timers_.clear();
    // Quit clears the app's pointer to the window, so it must run before the app is reset. The
    // servers stop only after the client is gone.
    Quit();
    app_.reset();
    rendezvous_.Stop();
    if (web_) web_->Stop();
    service_.Stop();
    SetServiceTimeouts(ServiceTimeouts());
}

void CommandTest::LogIn()
{
    CKivDlgLogin& login = main_->m_dlgLogin;
    login.m_editAccount.SetWindowText("13800000001");
    login.m_editPassword.SetWindowText("123456");
    // Sends the same command a click on the login button sends.
    login.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_LOGIN, BN_CLICKED), 0);
    ASSERT_TRUE(lumui::PumpUntil(
        [&] {
            // Login counts as done only when the progress window is hidden, no login is in flight,
            // the friend list has 3 rows and the group list has groupsListed_ rows.
            return !main_->m_dlgLogining.IsWindowVisible() && main_->m_nLoginsInFlight == 0 &&
                   main_->m_listFriend.GetItemCount() == 3 && main_->m_listGroup.GetItemCount() == groupsListed_;
        },
        20000))
        << "not logged in: " << main_->m_listFriend.GetItemCount() << " friends, "
        << main_->m_listGroup.GetItemCount() << " groups";
    ASSERT_EQ(app_->GetOwnUserId(), kOwn);
    // What the login's answers queued has run.
    ASSERT_TRUE(uiwait::QueuedWorkDone());
}

// ---------------------------------------------------------------- windows

CWnd* CommandTest::WaitWindow(const std::string& caption, int timeoutMs)
{
    // Returns the first visible top-level window whose caption matches exactly, or null when none
    // shows within the timeout.
    CWnd* found = nullptr;
    lumui::PumpUntil(
        [&] {
            for (HWND hwnd : lumui::VisibleTopLevelWindows())
                if (WindowText(hwnd) == caption) {
                    found = CWnd::FromHandle(hwnd);
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

bool CommandTest::Shown(const std::string& caption)
{
    // Checks once, without waiting.
    for (HWND hwnd : lumui::VisibleTopLevelWindows())
        if (WindowText(hwnd) == caption) return true;
    return false;
}

bool CommandTest::WaitGone(const std::string& caption, int timeoutMs)
{
    // True at once when no such window shows.
    return lumui::PumpUntil([&] { return !Shown(caption); }, timeoutMs);
}

void CommandTest::CloseWindow(const std::string& caption)
{
    // WM_CLOSE is sent, not posted, to every matching window, and all of them must then be gone.
    for (HWND hwnd : lumui::VisibleTopLevelWindows())
        if (WindowText(hwnd) == caption) ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitGone(caption)) << caption;
}

void CommandTest::Shot(const std::string& name)
{
    // The screenshot folder may not exist yet.
    fs::create_directories(SCREENSHOT_DIR);
    // The windows shown where the program put them, with what was queued
    // for them drawn.
    lumui::PumpUntil([] {
        for (HWND hwnd : lumui::VisibleTopLevelWindows())
            if (!lumui::IsOnScreen(hwnd)) return false;
        return true;
    });
    uiwait::QueuedWorkDone();
    lumui::SaveScreenImage((std::string(SCREENSHOT_DIR) + "/" + name).c_str());
}

CDHtmlDialog* CommandTest::PageOf(CWnd* frame, int timeoutMs)
{
    // A missing or destroyed frame gives null without waiting.
    if (!frame || !frame->m_hWnd) return nullptr;
    CDHtmlDialog* page = nullptr;
    lumui::PumpUntil(
        [&] {
            // Keeps the last HTML dialog among the descendants that has a URL. On timeout it may
            // return a page that is not complete, or null.
            for (HWND hwnd : lumui::DescendantWindows(frame->m_hWnd))
                if (auto* p = dynamic_cast<CDHtmlDialog*>(CWnd::FromHandle(hwnd)))
                    if (p->m_hWnd && !p->m_strCurrentUrl.IsEmpty()) page = p;
            return page && Eval(page, "document.readyState") == "complete";
        },
        timeoutMs);
    return page;
}

std::string CommandTest::Eval(CDHtmlDialog* page, const std::string& expression)
{
    if (!page || !page->m_hWnd) return std::string();
    CString out;
    // String(...) turns any result into text, so "1+1" gives "2" and undefined gives "undefined".
    const std::string code = "String(" + expression + ")";
    // A failed call or a missing page gives "", which looks the same as a script that returns an
    // empty string.
    if (page->InvokeScriptMethod("eval", {CString(code.c_str())}, &out) != S_OK) return std::string();
    return out.GetString();
}

bool CommandTest::WaitEval(CDHtmlDialog* page, const std::string& expression, const std::string& expected,
                           int timeoutMs)
{
    // Evaluates the expression again on every pump until the text matches exactly.
    return lumui::PumpUntil([&] { return Eval(page, expression) == expected; }, timeoutMs);
}

bool CommandTest::WaitPainted(CDHtmlDialog* page)
{
    // The second animation callback runs only after a frame with the current content was drawn.
    // The trailing ,1 gives eval a plain value to return.
    Eval(page, "window.framesDrawn = 0, requestAnimationFrame(function () { requestAnimationFrame(function () { "
               "window.framesDrawn = 2; }); }), 1");
    return WaitEval(page, "window.framesDrawn", "2");
}

namespace {

// Runs a step from a timer (timers fire inside modal loops too) until the
// step says it is done; the window goes once the step is done.
class StepTimer : public CWnd {
public:
    // The step returns true when it is done. Until then it is called on every tick.
    explicit StepTimer(std::function<bool()> step) : step_(std::move(step)) {}
    void OnTimer(UINT_PTR) override
    {
        // Ticks that arrive after the step finished, or are already queued, find step_ empty and
        // do nothing.
        if (!step_ || !step_()) return;
        step_ = nullptr;
        // Id 1 matches the SetTimer calls below.
        KillTimer(1);
    }
    DECLARE_MESSAGE_MAP()

private:
    std::function<bool()> step_;
};

BEGIN_MESSAGE_MAP(StepTimer, CWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

}  // namespace

void CommandTest::WhenModalShows(const std::string& caption, std::function<void(CWnd*)> work, bool* seen)
{
    *seen = false;
    // No deadline: the window's modal loop ends only through `work`, so a
    // window that shows late must still be answered. The step goes at the
    // end of the test if the window never showed.
    auto timer = std::make_shared<StepTimer>([caption, work, seen] {
        for (HWND hwnd : lumui::VisibleTopLevelWindows())
            if (WindowText(hwnd) == caption) {
                *seen = true;
                work(CWnd::FromHandle(hwnd));
                return true;
            }
        return false;
    });
    // A 1x1 popup without WS_VISIBLE only carries the timer and never shows. If it cannot be
    // created, the function returns with *seen false.
    if (!timer->CreateEx(0, nullptr, "step", WS_POPUP, 0, 0, 1, 1, nullptr, 0)) return;
    timer->SetTimer(1, 50, nullptr);
    // timers_ keeps the timer alive after this returns, and TearDown destroys it.
    timers_.push_back(timer);
}

void CommandTest::WhenToolkitDialogShows(std::function<bool(const lumui::ToolkitDialog&)> work, bool* seen)
{
    *seen = false;
    // While no dialog shows, or work returns false, the step keeps polling. *seen becomes true
    // only once work reports success.
    auto timer = std::make_shared<StepTimer>([work, seen] {
        lumui::ToolkitDialog shown;
        if (!lumui::ShownToolkitDialog(&shown) || !work(shown)) return false;
        *seen = true;
        return true;
    });
    if (!timer->CreateEx(0, nullptr, "step", WS_POPUP, 0, 0, 1, 1, nullptr, 0)) return;
    timer->SetTimer(1, 50, nullptr);
    timers_.push_back(timer);
}

// ---------------------------------------------------------------- menus and buttons

bool CommandTest::ChooseFromMenu(const std::function<void()>& open, UINT id, std::vector<UINT>* offered,
                                 std::function<void(HWND)> look)
{
    // The state is shared, because the timer can outlive this call when the popup is late.
    struct State {
        bool seen = false, chosen = false, late = false;
        std::vector<UINT> ids;
    };
    auto state = std::make_shared<State>();
    // A timer step (timers run inside the popup's own loop) answers the
    // popup once it is open. There is no deadline after which it stops
    // looking: a popup nobody answers would hold the test for good.
    auto timer = std::make_shared<StepTimer>([state, id, look] {
        // No popup yet: keep polling every 50 ms.
        if (!lumui::OpenPopupMenu()) return false;
        state->seen = true;
        // A popup that opens after the 5 s wait was given up on is dismissed, not answered.
        if (state->late) {
            // A popup that opened after the command was given up on.
            lumui::SendKey(lumui::OpenPopupMenu(), VK_ESCAPE);
            return true;
        }
        // The offered ids are recorded before choosing, so the caller sees them even when the
        // choice fails.
        state->ids = lumui::OpenPopupMenuCommands();
        if (look) look(lumui::OpenPopupMenu());
        state->chosen = lumui::ChooseOpenMenuCommand(id);
        // Escape ends the menu's loop when id is not in it, so open() can return.
        if (!state->chosen) lumui::SendKey(lumui::OpenPopupMenu(), VK_ESCAPE);
        return true;
    });
    if (!timer->CreateEx(0, nullptr, "step", WS_POPUP, 0, 0, 1, 1, nullptr, 0)) return false;
    timer->SetTimer(1, 50, nullptr);
    // `open` shows the popup and returns when it closed, or it posts what
    // shows it: then the popup shows (and is answered) while this pumps.
    open();
    // A popup shown from within open() has been answered by the time open() returns. A posted one
    // shows during this wait.
    lumui::PumpUntil([&] { return state->seen; }, 5000);
    if (state->seen) {
        timer->DestroyWindow();
    } else {
        // A late timer is kept, so it can still dismiss the popup, and TearDown destroys it.
        state->late = true;
        timers_.push_back(timer);
    }
    // The chosen command has run.
    uiwait::QueuedWorkDone();
    // offered stays empty when no popup showed.
    if (offered) *offered = state->ids;
    return state->chosen;
}

void CommandTest::RightClick(CListCtrl& list, int row)
{
    CRect r;
    if (row >= 0) {
        // A negative row clicks a strip 4 px high at the bottom of the client area instead of a
        // row.
        list.GetItemRect(row, &r, LVIR_BOUNDS);
    } else {
        list.GetClientRect(&r);
        r.top = r.bottom - 4;
    }
    // Clicks 20 px in from the row's left edge, halfway down. A row at top 40 with height 20 is
    // clicked at y 50, then converted to screen coordinates.
    CPoint at(r.left + 20, r.top + r.Height() / 2);
    list.ClientToScreen(&at);
    lumui::SendMouse(list.m_hWnd, WM_RBUTTONDOWN, at.x, at.y, MK_RBUTTON);
    lumui::SendMouse(list.m_hWnd, WM_RBUTTONUP, at.x, at.y);
}

void CommandTest::DoubleClick(CListCtrl& list, int row)
{
    CRect r;
    // The row is not checked, so it must exist.
    list.GetItemRect(row, &r, LVIR_BOUNDS);
    CPoint at(r.left + 20, r.top + r.Height() / 2);
    list.ClientToScreen(&at);
    // Sends the down, up, double-click, up sequence the system delivers for a double click.
    lumui::SendMouse(list.m_hWnd, WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    lumui::SendMouse(list.m_hWnd, WM_LBUTTONUP, at.x, at.y);
    lumui::SendMouse(list.m_hWnd, WM_LBUTTONDBLCLK, at.x, at.y, MK_LBUTTON);
    lumui::SendMouse(list.m_hWnd, WM_LBUTTONUP, at.x, at.y);
    uiwait::QueuedWorkDone();
}

void CommandTest::ClickRow(CListCtrl& list, int row)
{
    CRect r;
    // A single left click at the same point DoubleClick uses.
    list.GetItemRect(row, &r, LVIR_BOUNDS);
    CPoint at(r.left + 20, r.top + r.Height() / 2);
    list.ClientToScreen(&at);
    lumui::SendMouse(list.m_hWnd, WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    lumui::SendMouse(list.m_hWnd, WM_LBUTTONUP, at.x, at.y);
    uiwait::QueuedWorkDone();
}

void CommandTest::Quit()
{
    // A second call does nothing.
    if (!main_) return;
    // The app holds no pointer to the window while it is being destroyed.
    app_->m_pMainWnd = nullptr;
    if (main_->m_hWnd) main_->DestroyWindow();
    main_.reset();
    // Runs what destroying the window queued.
    uiwait::QueuedWorkDone();
}

bool CommandTest::PointerClick(CDHtmlDialog* page, const std::string& selector)
{
    CRect r;
    // Fails when the element is missing or has zero size. Otherwise it is a real pointer click at
    // its centre.
    if (!lumui::PageElementScreenRect(page, selector.c_str(), &r) || r.IsRectEmpty()) return false;
    return e2e::Click(r.CenterPoint().x, r.CenterPoint().y);
}

void CommandTest::ClickElement(CDHtmlDialog* page, const std::string& id)
{
    // The click runs from the page's own loop once this call into the page
    // has returned, and the page counts it once its handlers have run.
    const HWND hwnd = page->m_hWnd;
    // The page counts finished clicks here. Comparing the count with its value before tells when
    // the handlers have run.
    const char kClicked[] = "window.lumTestClicked || 0";
    const std::string before = Eval(page, kClicked);
    // The click runs after this eval returns. finally counts it even when the element is missing
    // and .click() throws.
    Eval(page, "setTimeout(function(){try{document.getElementById('" + id +
                   "').click();}finally{window.lumTestClicked=(window.lumTestClicked||0)+1;}},0),1");
    // The wait also ends if the click destroyed the page's window.
    EXPECT_TRUE(lumui::PumpUntil([&] { return !::IsWindow(hwnd) || Eval(page, kClicked) != before; }, 10000))
        << "the page did not handle the click on " << id;
    // What the handlers asked of the program runs before the test goes on.
    if (::IsWindow(hwnd)) page->DispatchPendingCalls();
    uiwait::QueuedWorkDone();
}

void CommandTest::ClickControl(CWnd& control)
{
    uiwait::ClickControl(control);
}

// Returns the first row whose item data equals id, or -1 if there is none.
int CommandTest::RowOf(CListCtrl& list, int id)
{
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (static_cast<int>(list.GetItemData(i)) == id) return i;
    return -1;
}

bool CommandTest::RowCommand(CListCtrl& list, int itemId, UINT id, std::vector<UINT>* offered)
{
    const int row = RowOf(list, itemId);
    EXPECT_GE(row, 0) << "no row for " << itemId;
    if (row < 0) return false;
    // Right-clicks the row and answers its popup menu.
    return ChooseFromMenu([&] { RightClick(list, row); }, id, offered);
}

// ---------------------------------------------------------------- chat windows

CKivDlgChatUser* CommandTest::ChatOf(CKivUsersListCtrl& list, int id)
{
    CData* rec = list.GetUser(id);
    // Null when the list has no record for id or the record's chat is not a one-to-one chat.
    return rec ? dynamic_cast<CKivDlgChatUser*>(rec->m_dlgChat) : nullptr;
}

CKivDlgChatGroup* CommandTest::GroupChatOf(int gid)
{
    CDataGroup* group = main_->m_listGroup.GetGroup(gid);
    // Null when the group is unknown or its chat is not a group chat.
    return group ? dynamic_cast<CKivDlgChatGroup*>(group->m_dlgChat) : nullptr;
}

CKivDlgChatGroup* CommandTest::OpenGroupChat(int gid, size_t members)
{
    CKivGroupListCtrl& groups = main_->m_listGroup;
    // The group tab is selected first, so the list's rows have rectangles to double-click.
    main_->SelectTab(IDC_BTN_TAB_GROUPS);
    const int row = RowOf(groups, gid);
    EXPECT_GE(row, 0) << "no row for group " << gid;
    if (row < 0) return nullptr;
    DoubleClick(groups, row);
    CKivDlgChatGroup* chat = nullptr;
    lumui::PumpUntil(
        [&] {
            chat = GroupChatOf(gid);
            return chat && chat->IsWindowVisible();
        },
        5000);
    if (!chat) return nullptr;
    EXPECT_TRUE(WaitPage(chat->m_dlgMsgList)) << "the chat's page did not load";
    // The member list must reach exactly members rows within 5 s.
    EXPECT_TRUE(lumui::PumpUntil(
        [&] { return static_cast<size_t>(chat->m_dlgMsgList.m_listMembers.GetItemCount()) == members; }, 5000))
        << "members listed: " << chat->m_dlgMsgList.m_listMembers.GetItemCount();
    return chat;
}

void CommandTest::RefillMembersWithANewcomer(CKivDlgChatGroup* chat, int newcomer, const std::string& name,
                                             size_t members)
{
    ASSERT_NE(chat, nullptr);
    ASSERT_NE(chat->m_pGroup, nullptr);
    CKivGroupUsersListCtrl& list = chat->m_dlgMsgList.m_listMembers;
    // The newcomer must not be listed yet, or the wait below could pass without any refill.
    ASSERT_EQ(RowOf(list, newcomer), -1) << newcomer << " is a member already";
    // A group message from a non-member makes the chat list him.
    ReceiveGroup(newcomer, chat->m_pGroup->m_nId, "<span>大家好，我刚入群</span>");
    ASSERT_TRUE(lumui::PumpUntil(
        [&] {
            // Waits until his row shows the name and the total equals members.
            const int row = RowOf(list, newcomer);
            return row >= 0 && list.GetItemText(row, 0).Find(name.c_str()) >= 0 &&
                   static_cast<size_t>(list.GetItemCount()) == members;
        },
        10000))
        << "the newcomer was not listed with his name; rows: " << list.GetItemCount();
    uiwait::QueuedWorkDone();
}

bool CommandTest::WaitPage(CDlgChatMsgListBase& pane)
{
    // A pane counts as loaded once it has a window and m_nDocComplete is non-zero.
    return lumui::PumpUntil([&] { return pane.m_hWnd && pane.m_nDocComplete != 0; }, 20000);
}

std::string CommandTest::History(CDlgChatMsgListBase& pane)
{
    // Returns "" when the page never loads. Otherwise it returns the HTML of the history frame's
    // body.
    if (!WaitPage(pane)) return std::string();
    CString out;
    pane.InvokeScriptMethod("eval", {"document.getElementById('MsgHistoryIFrame').contentDocument.body.innerHTML"},
                            &out);
    return out.GetString();
}

bool CommandTest::WaitHistory(CDlgChatMsgListBase& pane, const std::string& part, int timeoutMs)
{
    // Reads the history again on each pump until part appears.
    return lumui::PumpUntil([&] { return History(pane).find(part) != std::string::npos; }, timeoutMs);
}

// ---------------------------------------------------------------- the stand-ins

std::vector<ServiceCall> CommandTest::ServiceCalls(const std::string& method) const
{
    std::vector<ServiceCall> calls;
    for (const auto& r : service_.Requests()) {
        // Requests shorter than 4 bytes are skipped, and the first 4 bytes are cut off before
        // decoding.
        if (r.method != method || r.frame.size() < 4) continue;
        try {
            const standin::Message m = standin::DecodeMessage(r.frame.substr(4));
            calls.push_back({r.method, m.body});
        } catch (const standin::WireError&) {
            // A body that fails to decode is still counted, with an empty value.
            calls.push_back({r.method, standin::Value()});
        }
    }
    return calls;
}

bool CommandTest::WaitServiceCalls(const std::string& method, size_t n, int timeoutMs)
{
    const bool reached = lumui::PumpUntil([&] { return ServiceCalls(method).size() >= n; }, timeoutMs);
    // Every call the service got is answered and its answer handled: a call
    // made once too often would be among them by then.
    lumui::PumpUntil([&] { return static_cast<size_t>(service_.Answered(method)) >= ServiceCalls(method).size(); },
                     timeoutMs);
    uiwait::QueuedWorkDone();
    // Only exactly n calls pass. With n=1 and two calls recorded, the result is false.
    return reached && ServiceCalls(method).size() == n;
}

std::vector<standin::WebRequest> CommandTest::WebCalls(const std::string& path) const
{
    std::vector<standin::WebRequest> out;
    // Keeps requests in the order received whose path matches exactly.
    for (const auto& r : web_->Requests())
        if (r.path == path) out.push_back(r);
    return out;
}

bool CommandTest::WaitWebCall(const std::string& path, int timeoutMs)
{
    return lumui::PumpUntil([&] { return !WebCalls(path).empty(); }, timeoutMs);
}

void CommandTest::Receive(int from, int gid, const std::string& content)
{
    standin::PendingMessage m;
    m.fromid = from;
    m.toid = kOwn;
    // The message is queued for the own user with the given gid and delivered by the heartbeat
    // below.
    m.gid = gid;
    char stamp[32];
    const time_t now = time(nullptr);
    // The timestamp uses local time, in the form "YYYY-MM-DD HH:MM:SS".
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", localtime(&now));
    m.sendTime = stamp;
    m.content = standin::PercentEncode(content);
    // Type 0, where ReceiveGroup uses type 1.
    m.msgType = 0;
    service_.AddPending(kOwn, m);
    Heartbeat();
}

void CommandTest::ReceiveGroup(int from, int gid, const std::string& content)
{
    standin::PendingMessage m;
    m.fromid = from;
    m.toid = kOwn;
    m.gid = gid;
    char stamp[32];
    const time_t now = time(nullptr);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", localtime(&now));
    m.sendTime = stamp;
    m.content = standin::PercentEncode(content);
    // Type 1 marks a group message.
    m.msgType = 1;
    service_.AddPending(kOwn, m);
    Heartbeat();
}

namespace {

// Heartbeats of the tests that have ended: the client's heartbeat hands
// every item of the reply to the UI thread and waits until it was handled,
// so once it ended the client has taken in what the service delivered.
std::atomic<int> g_heartbeatsEnded{0};

UINT HeartbeatThatTellsItsEnd(LPVOID param)
{
    // Counts the thread's end once the client's heartbeat has returned.
    const UINT result = ThreadMaintainOnline(param);
    ++g_heartbeatsEnded;
    return result;
}

}  // namespace

void CommandTest::Heartbeat()
{
    // The service's handing the messages over is not enough: the client
    // may still be reading the reply while the test goes on.
    const int before = g_heartbeatsEnded;
    // The count is read before the thread starts, so its end raises the count above before.
    AfxBeginThread(HeartbeatThatTellsItsEnd, nullptr);
    EXPECT_TRUE(lumui::PumpUntil([&] { return g_heartbeatsEnded > before; }, 8000));
    // The heartbeat must have taken every queued message for the own user.
    EXPECT_TRUE(service_.Pending(kOwn).empty());
}

// ---------------------------------------------------------------- the stores

int CommandTest::StoreCount(const std::string& store, const std::string& sql) const
{
    // KivSys.dll lies in the program folder. Any other store lies in a folder named after the own
    // user's id.
    const std::string path = store == "KivSys.dll" ? dir_.file(store) : dir_.file(std::to_string(kOwn) + "/" + store);
    sqlite3* db = nullptr;
    int value = -1;
    // Reads the first column of the first row, opening the store read-only. Returns -1 when
    // opening or preparing fails or there is no row.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    // Called even when opening failed, since sqlite3_open_v2 can still hand back a handle that
    // must be closed.
    sqlite3_close(db);
    return value;
}

}  // namespace commands
