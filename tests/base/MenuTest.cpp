// The client's popup menus: what each operation shows, checks and sends.
#include "base/BaseModule.h"
#include "base/WndMenu.h"
#include "platform/uiapp.h"
#include "tests/platform/UiWait.h"

#include <gtest/gtest.h>

namespace {

// The entries of a menu: ids, 0 for separators, -1 for popups.
std::vector<int> entries(CMenu* menu)
{
    std::vector<int> out;
    // A null menu leaves the loop at once and gives an empty list, so a failed build shows up as a
    // mismatch in the comparison rather than a crash.
    for (int i = 0; menu && i < menu->GetMenuItemCount(); ++i) out.push_back(static_cast<int>(menu->GetMenuItemID(i)));
    return out;
}

// The caller owns the CMenuEx that Build fills, so the popup it returns is still there while
// entries reads it.
std::vector<int> shown(const CWndMenu::MenuLayout& layout, CMenuEx& menu)
{
    return entries(CWndMenu::Build(menu, layout));
}

bool checked(CMenu* menu, UINT id)
{
    // Looks the item up by command id, not by position, and tests only the MF_CHECKED bit of its
    // state.
    return (menu->GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

class Menus : public ::testing::Test {
protected:
    // ASSERT inside SetUp ends the test when the UI layer fails to start, before any menu is
    // built.
    void SetUp() override { ASSERT_TRUE(lumui::Start()); }
};

}  // namespace

TEST_F(Menus, EachOperationShowsItsItems)
{
    struct Case {
        CWndMenu::MenuLayout layout;
        std::vector<int> items;
    } cases[] = {
        {CWndMenu::LoginLayout(), {9071, 9072}},
        {CWndMenu::TaskBarLayout(), {9071, 9072, 9073, 0, 9074, 9075, 0, 9063, 9066}},
        {CWndMenu::MainLayout(), {-1, -1, -1, 0, 9064, 0, 9065, 9066}},
        {CWndMenu::FriendBlankLayout(), {9036, 0, 0}},
        {CWndMenu::FriendLayout(), {9028, 9035, 0, 9044, 9046, 0, 9030, 9052}},
        {CWndMenu::BlackLayout(), {9028, 0, 9045, 0, 9030, 9052}},
        {CWndMenu::StrangerLayout(), {9028, 0, 9043, 9077, 0, 9030, 9052}},
        {CWndMenu::GroupBlankLayout(), {9067, 9026, 0}},
        {CWndMenu::GroupMasterLayout(0), {9034, 9035, 0, 9039, 9040, 9042, 0, -1, 9048}},
        {CWndMenu::GroupNoMasterLayout(0), {9034, 9035, 0, 9041, 9042, 0, -1, 9049}},
        {CWndMenu::AddBlacklistLayout(), {9031, 9032, 9033}},
        {CWndMenu::GroupMasterMemberLayout(0, 0), {9028, 9035, 0, 9038, 9081, 9047, 0, 9030, 9052}},
        {CWndMenu::GroupMasterMemberLayout(0, 1), {9028, 9035, 0, 9038, 9082, 9047, 0, 9030, 9052}},
        {CWndMenu::GroupMasterMemberLayout(1, 1), {9028, 9035, 0, 9038, 9047, 0, 9030, 9052}},
        {CWndMenu::GroupNoMasterMemberLayout(), {9028, 9035, 0, 9043, 9029, 0, 9030, 9052}},
        {CWndMenu::GroupMeetingMemberLayout(), {9028, 9029, 9030, 0}},
        {CWndMenu::GroupMeetingMasterLayout(), {9034, 9035, 0, 9040, 9048}},
        {CWndMenu::GroupMeetingNoMasterLayout(), {9034, 9035, 0, 9049}},
        {CWndMenu::ChangeGroupStyleLayout(9079), {9078, 9079, 9080}},
    };
    // Counts the cases so that a failing comparison names the case's index in the table.
    int n = 0;
    for (const Case& c : cases) {
        // Each case builds into its own new CMenuEx, so no case's items end up in another's menu.
        CMenuEx menu;
        EXPECT_EQ(shown(c.layout, menu), c.items) << "case " << n;
        ++n;
    }

    CMenuEx main;
    // The three -1 entries of the main layout are popups; each one is opened by position and its
    // own entries are checked.
    CMenu* mainPopup = CWndMenu::Build(main, CWndMenu::MainLayout());
    ASSERT_NE(mainPopup, nullptr);
    EXPECT_EQ(entries(mainPopup->GetSubMenu(0)), (std::vector<int>{9036, 0, 9067, 9026}));
    EXPECT_EQ(entries(mainPopup->GetSubMenu(1)), (std::vector<int>{9035, 0, 9069, 9070}));
    EXPECT_EQ(entries(mainPopup->GetSubMenu(2)), (std::vector<int>{9074, 9075}));
}

TEST_F(Menus, ChecksFollowTheBlockingDaysAndTheGroupType)
{
    // Each pair is a number of blocking days and the id that should be checked for it: 1 gives
    // 9031, 3 gives 9032, 5 gives 9033.
    for (auto dc : {std::make_pair(1, 9031u), std::make_pair(3, 9032u), std::make_pair(5, 9033u)}) {
        CMenuEx menu;
        CMenu* popup = CWndMenu::Build(menu, CWndMenu::GroupMasterLayout(dc.first));
        EXPECT_TRUE(checked(popup, dc.second)) << dc.first;
    }
    // The no-master group menu leaves all three day items unchecked, both for 0 days and for 30.
    for (int days : {0, 30}) {
        CMenuEx menu;
        CMenu* popup = CWndMenu::Build(menu, CWndMenu::GroupNoMasterLayout(days));
        for (UINT id : {9031u, 9032u, 9033u}) EXPECT_FALSE(checked(popup, id)) << days;
    }
    CMenuEx style;
    // The style id passed in is the one that gets checked: with 9080, 9080 is checked and 9078 is
    // not.
    CMenu* popup = CWndMenu::Build(style, CWndMenu::ChangeGroupStyleLayout(9080));
    EXPECT_TRUE(checked(popup, 9080));
    EXPECT_FALSE(checked(popup, 9078));
}

TEST_F(Menus, IconsAndMeasuring)
{
    CMenuEx login;
    CMenu* popup = CWndMenu::Build(login, CWndMenu::LoginLayout());
    ASSERT_NE(popup, nullptr);
    // Each item's data is a pointer to its CMenuItemRecord; position 0 of the login menu is 9071.
    auto* online = reinterpret_cast<CMenuItemRecord*>(popup->GetMenuItemData(0, MF_BYPOSITION));
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(online->m_nImage, 8);  // 9071 is the ninth tool bar button
    EXPECT_EQ(login.m_nIconWidth, 16);

    MEASUREITEMSTRUCT mis;
    mis.itemData = reinterpret_cast<ULONG_PTR>(online);
    static_cast<CMenuEx*>(popup)->MeasureItem(&mis);
    EXPECT_EQ(mis.itemHeight, 20u);  // icon height + 4
    // Keeps the width of the item with its measure mark as built, to compare against after the
    // mark is changed.
    const UINT marked = mis.itemWidth;

    CMenuEx noMaster;  // the no-master group menu takes the check pass too
    CMenu* group = CWndMenu::Build(noMaster, CWndMenu::GroupNoMasterLayout(0));
    auto* first = reinterpret_cast<CMenuItemRecord*>(group->GetMenuItemData(0, MF_BYPOSITION));
    EXPECT_EQ(first->m_nMeasure, 1);
    mis.itemData = reinterpret_cast<ULONG_PTR>(online);
    // With the measure mark at -1 the same item comes out 30 pixels narrower than the stored
    // width.
    online->m_nMeasure = -1;
    static_cast<CMenuEx*>(popup)->MeasureItem(&mis);
    EXPECT_EQ(mis.itemWidth + 30, marked);

    CMenuItemRecord separator;
    // A record whose id is 0 is measured as a separator, 8 pixels high.
    separator.m_nID = 0;
    mis.itemData = reinterpret_cast<ULONG_PTR>(&separator);
    static_cast<CMenuEx*>(popup)->MeasureItem(&mis);
    EXPECT_EQ(mis.itemHeight, 8u);
}

TEST_F(Menus, TheChosenItemReachesTheOwner)
{
    class Owner : public CWnd {
    public:
        BOOL OnCommand(WPARAM wParam, LPARAM) override
        {
            // The low word of wParam carries the command id of the chosen item.
            last = LOWORD(wParam);
            return TRUE;
        }
        UINT last = 0;
    } owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, 0));
    // The menu opens at the pointer, so fixing the pointer at 300,300 fixes where the popup lands.
    SetCursorPos(300, 300);
    // Queued before the menu is shown, so this work can find the open popup and click an item in
    // it.
    lumui::RunLater([] {
        HWND popup = lumui::OpenPopupMenu();
        RECT r;
        GetWindowRect(popup, &r);
        // Friend menu rows of 24 pixels: the fourth entry (after a separator of 8) is 9044.
        const int y = r.top + 3 + 24 + 24 + 8 + 12;
        lumui::SendMouse(popup, WM_MOUSEMOVE, r.left + 40, y);
        lumui::SendMouse(popup, WM_LBUTTONDOWN, r.left + 40, y, MK_LBUTTON);
        lumui::SendMouse(popup, WM_LBUTTONUP, r.left + 40, y);
    });
    const HINSTANCE caller = AfxGetResourceHandle();
    CWndMenu().ShowFriendMenu(&owner, caller);
    // Showing the menu must leave the resource handle as the caller had it.
    EXPECT_EQ(AfxGetResourceHandle(), caller);
    // The owner is read only after the queued click has run.
    ASSERT_TRUE(uiwait::QueuedWorkDone());
    EXPECT_EQ(owner.last, 9044u);
    owner.DestroyWindow();
}
