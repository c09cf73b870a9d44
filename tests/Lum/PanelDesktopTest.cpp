// The main panel on a desktop with a window manager, driven with the
// display's own pointer: before login the invisible panel lets clicks through
// to what lies below; after login "_" hides it to the tray where a tray shows
// its icon, or minimises it to the task list where none does; where none
// does, a sender waiting to be read makes the panel ask for attention;
// dragged to a screen edge it docks, slides out of sight when the pointer
// leaves and back when it returns; the main menu opens and closes under the
// window manager.
#include "Lum/KivApp.h"
#include "Lum/KivDlg.h"
#include "Lum/LumResource.h"
#include "Lum/session/ServiceConnection.h"
#include "Lum/session/Workers.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/uiapp.h"
#include "platform/uitest.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/e2e/Desktop.h"
#include "tests/platform/TempDir.h"
#include "tests/platform/TestServices.h"
#include "tests/platform/UiWait.h"
#include "tests/standin/StandinService.h"
#include "tests/standin/WireFormat.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

const UINT kMinimise = 13000;

class Underneath : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONDOWN) ++clicks;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int clicks = 0;
};

// Claims the desktop's tray selection and takes no icon in: the display
// then seems to have a tray, but no icon is ever shown in it.
class FakeTray {
public:
    FakeTray()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False), window_, CurrentTime);
        XSync(display_, False);
    }
    ~FakeTray()
    {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

class PanelDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lumui::Start());
        assertions_ = lumui::ToolkitAssertions();
        services_.SetProgramFolder(dir_.path() + "/");
        ASSERT_TRUE(service_.LoadSeedFile(STANDIN_SEED_FILE));
        const int port = service_.Start(0);
        ASSERT_GT(port, 0);
        const std::string ini = dir_.file("Lum.ini");
        WritePrivateProfileString("Service", "Host", "127.0.0.1", ini.c_str());
        WritePrivateProfileString("Service", "Port", std::to_string(port).c_str(), ini.c_str());
        WritePrivateProfileString("Web", "BaseUrl", "http://127.0.0.1:9", ini.c_str());
        services_.SetExitWaitMs(50);
        app_ = std::make_unique<CKivApp>();
        main_ = std::make_unique<CKivDlg>();
        app_->m_pMainWnd = main_.get();
        ASSERT_TRUE(main_->Create(IDD_KIV_DIALOG, nullptr));
        main_->ShowWindow(SW_SHOW);
        id_ = lumui::NativeWindowId(main_->m_hWnd);
        ASSERT_NE(id_, 0u);
        ASSERT_TRUE(lumui::PumpUntil([&] { return e2e::IsVisible(id_); }, 5000));
    }

    void TearDown() override
    {
        // A test that stopped halfway through a drag lets the button go, so
        // that the next test's clicks are clicks.
        if (e2e::PointerHeld()) Drive([] { e2e::ButtonUp(); });
        app_->m_pMainWnd = nullptr;
        main_->DestroyWindow();
        main_.reset();
        uiwait::QueuedWorkDone();
        app_.reset();
        service_.Stop();
        EXPECT_EQ(lumui::ToolkitAssertions(), assertions_) << "the toolkit reported failed checks (stderr)";
    }

    void LogIn()
    {
        const unsigned long login = lumui::NativeWindowId(main_->m_dlgLogin.m_hWnd);
        main_->m_dlgLogin.m_editAccount.SetWindowText("13800000001");
        main_->m_dlgLogin.m_editPassword.SetWindowText("123456");
        main_->m_dlgLogin.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_LOGIN, BN_CLICKED), 0);
        ASSERT_TRUE(lumui::PumpUntil([&] { return lumui::LayeredAlpha(main_->m_hWnd) == 255; }, 10000))
            << "the login did not finish";
        ASSERT_TRUE(lumui::PumpUntil([&] { return e2e::IsVisible(id_); }, 5000));
        // The login window, which lay over the panel's place, has left the
        // screen: a click there reaches the panel.
        ASSERT_TRUE(lumui::PumpUntil([&] { return !e2e::IsVisible(login); }, 5000)) << "the login window stays";
        // Where the login put it (the login window's place), on the screen.
        ASSERT_TRUE(ShownAt(Place()));
        // And the display hands it the pointer: it no longer lets clicks
        // through as it did while it was invisible.
        const CPoint centre = Place().CenterPoint();
        Drive([&] { e2e::PointAt(centre.x, centre.y); });
        ASSERT_TRUE(lumui::PumpUntil([&] { return e2e::PointerOver(id_); }, 5000))
            << "the display does not hand the visible panel (0x" << std::hex << id_ << std::dec << ", at "
            << Place().left << "," << Place().top << ") the pointer; " << e2e::UnderPointer();
        // The panel is the active window, as the login window was: the
        // window manager takes the first click on an inactive window for
        // itself, and the panel's first button pressed after a login did
        // nothing.
        ASSERT_TRUE(lumui::PumpUntil([&] { return e2e::HasFocus(id_); }, 5000))
            << "the panel is not the active window after the login";
    }

    // Runs `drive` (real input through the display) on another thread while
    // the UI thread goes on handling events.
    void Drive(const std::function<void()>& drive) { uiwait::WhilePumping(drive); }

    CRect Place()
    {
        CRect r;
        main_->GetWindowRect(&r);
        return r;
    }

    // Whether the display shows the panel at the place the program has for
    // it, once the window manager has done the moves asked for.
    bool ShownAt(const CRect& r)
    {
        e2e::ScreenWindow shown;
        const bool there = lumui::PumpUntil(
            [&] {
                for (const e2e::ScreenWindow& w : e2e::VisibleWindows())
                    if (w.id == id_) {
                        shown = w;
                        return w.x == r.left && w.y == r.top;
                    }
                return false;
            },
            3000);
        if (!there) ADD_FAILURE() << "shown at " << shown.x << "," << shown.y << ", not " << r.left << "," << r.top;
        return there;
    }

    // Waits until the program places the panel so; `placed_` is where it is
    // then.
    bool PlacedSo(const std::function<bool(const CRect&)>& so)
    {
        return lumui::PumpUntil(
            [&] {
                placed_ = Place();
                return so(placed_);
            },
            8000);
    }

    // As a person drags: the button goes down on the caption at `grab`, and
    // once the panel has followed a first small move the pointer goes on to
    // `to` in eight moves, the button still held. (A person does not go on
    // before the panel has followed: a pointer already elsewhere when the
    // drag is handled is a pull away from an edge.) Empty when all went
    // well, else what did not.
    std::string HoldCaptionAndDrag(const CPoint& grab, const CPoint& to)
    {
        const CRect before = Place();
        Drive([&] {
            e2e::ButtonDown(grab.x, grab.y);
            e2e::PointAt(grab.x + 8, grab.y + 8);
        });
        if (!PlacedSo([&](const CRect& at) { return at.left == before.left + 8 && at.top == before.top + 8; }))
            return "the panel did not follow the pointer, at " + std::to_string(placed_.left) + "," +
                   std::to_string(placed_.top);
        Drive([&] {
            for (int i = 1; i <= 8; ++i)
                e2e::PointAt(grab.x + 8 + (to.x - grab.x - 8) * i / 8, grab.y + 8 + (to.y - grab.y - 8) * i / 8);
        });
        return "";
    }

    // A point of `strip` (on the screen) over one of the panel's controls
    // other than its lists (which tell the panel of moves over them
    // themselves): the middle of the first such overlap.
    CPoint OverAControl(const CRect& strip)
    {
        const std::vector<HWND> lists{main_->m_listGroup.m_hWnd, main_->m_listFriend.m_hWnd,
                                      main_->m_listStranger.m_hWnd};
        for (HWND hwnd : lumui::DescendantWindows(main_->m_hWnd)) {
            bool inList = false;
            for (HWND h = hwnd; h && h != main_->m_hWnd; h = ::GetParent(h))
                if (std::find(lists.begin(), lists.end(), h) != lists.end()) inList = true;
            if (inList || !::IsWindowVisible(hwnd)) continue;
            CRect r;
            ::GetWindowRect(hwnd, &r);
            const CRect overlap(std::max(r.left, strip.left), std::max(r.top, strip.top), std::min(r.right, strip.right),
                                std::min(r.bottom, strip.bottom));
            if (overlap.left < overlap.right && overlap.top < overlap.bottom) return overlap.CenterPoint();
        }
        ADD_FAILURE() << "no control of the panel lies under the strip " << strip.left << "," << strip.top << " "
                      << strip.Width() << "x" << strip.Height();
        return strip.CenterPoint();
    }

    // The centre of the frame's minimise button, on the screen.
    CPoint MinimiseButton()
    {
        CRect r;
        main_->GetDlgItem(kMinimise)->GetWindowRect(&r);
        return r.CenterPoint();
    }

    // A line from 李娜 (10002, a friend) that the service hands over at the
    // client's next heartbeat, which runs now; the chat window is not open.
    void LineArrives()
    {
        standin::PendingMessage m;
        m.fromid = 10002;
        m.toid = 10001;
        m.gid = 1;
        m.content = standin::PercentEncode("<span>在吗</span>");
        service_.AddPending(10001, m);
        AfxBeginThread(ThreadMaintainOnline, nullptr);
        ASSERT_TRUE(lumui::PumpUntil([&] { return !main_->m_stackNewMsg.IsEmpty(); }, 10000)) << "no line came";
    }

    // The tray program's window on the screen (its icons inside it).
    bool TrayWindow(e2e::ScreenWindow* found)
    {
        return lumui::PumpUntil(
            [&] {
                for (const e2e::ScreenWindow& w : e2e::VisibleWindows())
                    if (w.id != id_ && w.title == "panel" && w.width > 0) {
                        *found = w;
                        return true;
                    }
                return false;
            },
            5000);
    }

    TempDir dir_;
    TestServices services_;
    standin::StandinService service_;
    std::unique_ptr<CKivApp> app_;
    std::unique_ptr<CKivDlg> main_;
    CRect placed_;  // where PlacedSo last saw the panel
    unsigned long id_ = 0;
    int assertions_ = 0;
};

}  // namespace

TEST_F(PanelDesktopTest, BeforeLoginTheInvisiblePanelLetsClicksThrough)
{
    // Nor does it take the keyboard: the login window has it.
    const unsigned long login = lumui::NativeWindowId(main_->m_dlgLogin.m_hWnd);
    EXPECT_TRUE(lumui::PumpUntil([&] { return e2e::HasFocus(login); }, 5000)) << "the login window has no keyboard";
    EXPECT_FALSE(e2e::HasFocus(id_));

    // A window of another program's place, under the panel's rectangle.
    const CRect panel = Place();
    Underneath below;
    ASSERT_TRUE(below.CreateEx(0, nullptr, "below", WS_POPUP | WS_VISIBLE, panel.left - 20, panel.top - 20,
                               panel.Width() + 40, panel.Height() + 40, nullptr, 0));
    ASSERT_TRUE(lumui::PumpUntil([&] { return e2e::IsVisible(lumui::NativeWindowId(below.m_hWnd)); }, 5000));
    // The panel above it again, as before.
    main_->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_EQ(lumui::LayeredAlpha(main_->m_hWnd), 0);
    Drive([&] { e2e::Click(panel.CenterPoint().x, panel.CenterPoint().y); });
    EXPECT_TRUE(lumui::PumpUntil([&] { return below.clicks == 1; }, 3000)) << "the click went to the invisible panel";
    EXPECT_FALSE(e2e::PointerOver(id_)) << "the display hands the invisible panel the pointer";
    below.DestroyWindow();
}

TEST_F(PanelDesktopTest, WithoutATrayMinimiseKeepsThePanelInTheTaskList)
{
    ASSERT_FALSE(IsTrayAvailable());
    LogIn();
    const CPoint button = MinimiseButton();
    Drive([&] { e2e::Click(button.x, button.y); });
    ASSERT_TRUE(lumui::PumpUntil([&] { return e2e::IsMinimised(id_); }, 5000)) << "the panel was not minimised";
    EXPECT_FALSE(e2e::SkipsTaskList(id_)) << "a minimised panel outside the task list cannot be found again";
    EXPECT_TRUE(lumui::PumpUntil([&] { return main_->IsIconic() != FALSE; }, 2000));

    // Chosen in the task list, it comes back.
    Drive([&] { e2e::Activate(id_); });
    EXPECT_TRUE(lumui::PumpUntil([&] { return !e2e::IsMinimised(id_) && e2e::IsVisible(id_); }, 5000));
    EXPECT_TRUE(lumui::PumpUntil([&] { return !main_->IsIconic(); }, 2000));
}

TEST_F(PanelDesktopTest, WithATrayMinimiseHidesThePanelToItsIconWhichBringsItBack)
{
    testdesktop::TrayHost tray;
    ASSERT_EQ(tray.Start(), "");
    LogIn();
    ASSERT_TRUE(lumui::PumpUntil([&] { return IsTrayIconShown(main_->m_hWnd, 2023) != FALSE; }, 5000))
        << "the tray did not take the icon in";
    e2e::ScreenWindow icons;
    ASSERT_TRUE(TrayWindow(&icons)) << "no tray on the screen";
    std::filesystem::create_directories(SCREENSHOT_DIR);
    lumui::SaveScreenImage(SCREENSHOT_DIR "/panel-tray-icon.png");
    const CPoint button = MinimiseButton();
    Drive([&] { e2e::Click(button.x, button.y); });
    EXPECT_TRUE(lumui::PumpUntil([&] { return !e2e::IsVisible(id_); }, 5000));
    EXPECT_FALSE(main_->IsWindowVisible());

    // A click on the icon in the tray brings the panel back.
    Drive([&] { e2e::Click(icons.x + icons.width / 2, icons.y + icons.height / 2); });
    EXPECT_TRUE(lumui::PumpUntil([&] { return e2e::IsVisible(id_) && main_->IsWindowVisible(); }, 5000))
        << "the icon did not bring the panel back";

    // A waiting sender flashes the icon; the panel asks for no attention.
    LineArrives();
    const HICON before = lumui::TrayState(main_->m_hWnd, 2023).icon;
    EXPECT_TRUE(lumui::PumpUntil([&] { return lumui::TrayState(main_->m_hWnd, 2023).icon != before; }, 3000));
    EXPECT_FALSE(e2e::AsksForAttention(id_));

    // Hidden again, and the tray goes: the panel comes back to the task
    // list, minimised, where it can be found.
    Drive([&] { e2e::Click(button.x, button.y); });
    ASSERT_TRUE(lumui::PumpUntil([&] { return !e2e::IsVisible(id_); }, 5000));
    tray.Stop();
    EXPECT_TRUE(lumui::PumpUntil([&] { return e2e::IsMinimised(id_); }, 5000)) << "the panel stays out of reach";
    EXPECT_FALSE(e2e::SkipsTaskList(id_));
}

TEST_F(PanelDesktopTest, WithATrayThatShowsNoIconMinimiseKeepsThePanelInTheTaskList)
{
    FakeTray tray;
    ASSERT_TRUE(IsTrayAvailable());
    LogIn();
    const CPoint button = MinimiseButton();
    Drive([&] { e2e::Click(button.x, button.y); });
    EXPECT_TRUE(lumui::PumpUntil([&] { return e2e::IsMinimised(id_); }, 5000)) << "the panel was hidden to no icon";
    EXPECT_FALSE(e2e::SkipsTaskList(id_));
}

TEST_F(PanelDesktopTest, WithoutATrayAWaitingSenderMakesThePanelAskForAttentionUntilOpened)
{
    ASSERT_FALSE(IsTrayAvailable());
    LogIn();
    // Minimised, as a person leaves it while working elsewhere.
    const CPoint button = MinimiseButton();
    Drive([&] { e2e::Click(button.x, button.y); });
    ASSERT_TRUE(lumui::PumpUntil([&] { return e2e::IsMinimised(id_); }, 5000));
    EXPECT_FALSE(e2e::AsksForAttention(id_));

    LineArrives();
    EXPECT_TRUE(lumui::PumpUntil([&] { return e2e::AsksForAttention(id_); }, 3000))
        << "the waiting sender gives no sign";
    EXPECT_FALSE(e2e::SkipsTaskList(id_));

    // Chosen in the task list the panel comes back, and asks on until the
    // sender is opened: a double click on 李娜 among the friends.
    Drive([&] { e2e::Activate(id_); });
    ASSERT_TRUE(lumui::PumpUntil([&] { return !e2e::IsMinimised(id_) && e2e::HasFocus(id_); }, 5000));
    EXPECT_TRUE(e2e::AsksForAttention(id_));
    CRect tab;
    main_->m_btnTabFriends.GetWindowRect(&tab);
    Drive([&] { e2e::Click(tab.CenterPoint().x, tab.CenterPoint().y); });
    ASSERT_TRUE(lumui::PumpUntil([&] { return main_->m_listFriend.IsWindowVisible() != FALSE; }, 5000));
    int row = -1;
    for (int i = 0; i < main_->m_listFriend.GetItemCount(); ++i)
        if (main_->m_listFriend.GetItemData(i) == 10002) row = i;
    ASSERT_GE(row, 0);
    CRect r;
    main_->m_listFriend.GetItemRect(row, &r, LVIR_BOUNDS);
    main_->m_listFriend.ClientToScreen(&r);
    Drive([&] { e2e::DoubleClick(r.left + 100, r.CenterPoint().y); });
    EXPECT_TRUE(lumui::PumpUntil([&] { return main_->m_stackNewMsg.IsEmpty(); }, 10000)) << "the sender was not opened";
    EXPECT_TRUE(lumui::PumpUntil([&] { return !e2e::AsksForAttention(id_); }, 3000))
        << "the panel still asks for attention";
}

TEST_F(PanelDesktopTest, DraggedToAnEdgeThePanelDocksSlidesAwayAndComesBack)
{
    LogIn();
    const CRect start = Place();
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    struct Edge {
        const char* name;
        CPoint to;                                 // where the caption's first grab point is dragged
        std::function<bool(const CRect&)> docked;  // the rectangle held against the edge
        std::function<bool(const CRect&)> hidden;  // the rectangle slid away
        std::function<CRect(const CRect&)> strip;  // the strip left on the screen
    };
    // The caption is grabbed 60 pixels right of the window's left (and 12
    // more at each further edge) and 10 below its top, and dragged a little
    // beyond each edge.
    const Edge edges[] = {
        {"top", CPoint(460, 2), [](const CRect& r) { return r.top == 0; },
         [](const CRect& r) { return r.top == 5 - r.Height(); },
         [](const CRect& r) { return CRect(r.left, 0, r.right, 5); }},
        {"left", CPoint(30, 310), [](const CRect& r) { return r.left == 0; },
         [](const CRect& r) { return r.left == 5 - r.Width(); },
         [](const CRect& r) { return CRect(0, r.top, 5, r.bottom); }},
        {"right", CPoint(sw - start.Width() + 90, 310), [sw](const CRect& r) { return r.right == sw; },
         [sw](const CRect& r) { return r.left == sw - 5; },
         [sw](const CRect& r) { return CRect(sw - 5, r.top, sw, r.bottom); }},
    };
    const CRect& r = placed_;
    int grabbed = 0;
    for (const Edge& e : edges) {
        // Back to the middle of the screen, undocked.
        main_->m_autoHide.m_nDockState = 0;
        main_->SetWindowPos(nullptr, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        const CRect before = Place();
        ASSERT_TRUE(ShownAt(before)) << e.name;
        // The panel follows the pointer to the edge, where it is seen held
        // before the button goes up, and the pointer leaves only then.
        // Each drag grabs the caption at another point: two presses at one
        // point in quick succession are a double click, which drags nothing.
        const int shift = 12 * grabbed++;
        const CPoint grab(before.left + 60 + shift, before.top + 10);
        ASSERT_EQ(HoldCaptionAndDrag(grab, CPoint(e.to.x + shift, e.to.y)), "") << e.name;
        ASSERT_TRUE(PlacedSo(e.docked)) << e.name << ": not held against the edge, at " << r.left << "," << r.top;
        Drive([] { e2e::ButtonUp(); });
        ASSERT_TRUE(lumui::PumpUntil([] { return !e2e::PointerHeld(); }, 8000)) << e.name << ": the drag did not end";
        Drive([] { e2e::PointAt(640, 900); });  // the pointer leaves the panel
        ASSERT_TRUE(PlacedSo(e.hidden)) << e.name << ": not slid away, at " << r.left << "," << r.top;
        // The display agrees with the program: the window manager left the
        // panel beyond the edge.
        EXPECT_TRUE(ShownAt(r)) << e.name;

        // One pointer move onto the strip brings it back on the screen, also
        // where one of the panel's controls lies under it.
        const CPoint strip = OverAControl(e.strip(r));
        Drive([&] { e2e::PointAt(strip.x, strip.y); });
        EXPECT_TRUE(PlacedSo([sw](const CRect& at) { return at.left >= 0 && at.top >= 0 && at.right <= sw; }))
            << e.name << ": did not come back, at " << r.left << "," << r.top;
        EXPECT_TRUE(ShownAt(r)) << e.name;
    }
}

TEST_F(PanelDesktopTest, MainMenuOpensAndClosesUnderTheWindowManager)
{
    LogIn();
    std::filesystem::create_directories(SCREENSHOT_DIR);
    CRect button;
    main_->m_btnMainMenu.GetWindowRect(&button);
    std::string problem;
    Drive([&] {
        e2e::Click(button.CenterPoint().x, button.CenterPoint().y);
        e2e::ScreenWindow menu;
        if (!e2e::WaitForPopups(1, 5000, &menu)) {
            problem = "no menu came on the screen";
            return;
        }
        // Resting on 服务 opens its submenu beside the menu.
        e2e::PointAt(menu.x + 40, menu.y + 12);
        e2e::PointAt(menu.x + 41, menu.y + 13);
        e2e::ScreenWindow sub;
        if (!e2e::WaitForPopups(2, 3000, &sub)) problem = "the 服务 submenu did not open";
        else if (sub.x < menu.x + menu.width - 10) problem = "the submenu is not beside the menu";
        lumui::SaveScreenImage(SCREENSHOT_DIR "/main-menu-under-window-manager.png");
        e2e::Click(20, 1000);
        if (problem.empty() && !e2e::WaitForPopups(0, 5000)) problem = "a click elsewhere left the menu open";
    });
    EXPECT_EQ(problem, "");
    // The caption still drags afterwards (the menu's grab is gone).
    const CRect before = Place();
    Drive([&] { e2e::Drag(before.left + 100, before.top + 8, before.left + 40, before.top + 108); });
    CRect after;
    EXPECT_TRUE(lumui::PumpUntil(
        [&] {
            after = Place();
            return after.left == before.left - 60 && after.top == before.top + 100;
        },
        5000))
        << "the panel is at " << after.left << "," << after.top;
}

// Held against the left or the right edge, the panel stretches from the top
// of the screen to the bottom of its usable height as the pointer moves
// along the edge; pulled away, it takes back the height it had.
TEST_F(PanelDesktopTest, DockedAtASideThePanelTakesTheUsableHeightAndGivesItBack)
{
    LogIn();
    const CRect start = Place();
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Side {
        const char* name;
        int toX;   // where the caption's grab point goes: a little beyond the edge
        int awayX; // and then, pulled back, where it goes
        std::function<bool(const CRect&)> docked;
    };
    const Side sides[] = {
        {"left", 30, 200, [](const CRect& r) { return r.left == 0; }},
        {"right", sw - start.Width() + 90, sw - start.Width() - 100, [sw](const CRect& r) { return r.right == sw; }},
    };
    const CRect& r = placed_;
    int grabbed = 0;
    for (const Side& s : sides) {
        main_->m_autoHide.m_nDockState = 0;
        main_->SetWindowPos(nullptr, 400, 300, start.Width(), start.Height(), SWP_NOZORDER);
        const CRect before = Place();
        ASSERT_TRUE(ShownAt(before)) << s.name;
        const int shift = 12 * grabbed++;
        const CPoint grab(before.left + 60 + shift, before.top + 10);
        ASSERT_EQ(HoldCaptionAndDrag(grab, CPoint(s.toX + shift, grab.y + 8)), "") << s.name;
        ASSERT_TRUE(PlacedSo(s.docked)) << s.name << ": not held against the edge, at " << r.left << "," << r.top;
        // Along the edge, a little up: the panel takes the screen's height.
        Drive([&] { e2e::PointAt(s.toX + shift, grab.y + 4); });
        EXPECT_TRUE(PlacedSo([&](const CRect& at) { return s.docked(at) && at.top == 0 && at.bottom == sh - 1; }))
            << s.name << ": not stretched to the usable height, at " << r.left << "," << r.top << " " << r.Width()
            << "x" << r.Height();
        EXPECT_TRUE(ShownAt(r)) << s.name;
        int shownHeight = 0;
        EXPECT_TRUE(lumui::PumpUntil(
            [&] {
                for (const e2e::ScreenWindow& w : e2e::VisibleWindows())
                    if (w.id == id_) shownHeight = w.height;
                return shownHeight == sh - 1;
            },
            8000))
            << s.name << ": the screen shows the panel " << shownHeight << " high";
        // Pulled back from the edge, it has its own height again.
        Drive([&] {
            for (int i = 1; i <= 4; ++i) e2e::PointAt(s.toX + shift + (s.awayX - s.toX) * i / 4, grab.y + 4);
            e2e::ButtonUp();
        });
        EXPECT_TRUE(PlacedSo([&](const CRect& at) { return !s.docked(at) && at.Height() == start.Height(); }))
            << s.name << ": pulled away, at " << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
        EXPECT_EQ(main_->m_autoHide.m_nDockState, 0) << s.name;
        ASSERT_TRUE(lumui::PumpUntil([] { return !e2e::PointerHeld(); }, 8000)) << s.name << ": the drag did not end";
    }
}
