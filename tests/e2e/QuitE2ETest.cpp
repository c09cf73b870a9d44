// The real program quits cleanly after its lists and chat windows opened
// feature windows: a friend's card opened from the friend list's menu
// ("查看资料"), a group's information editor opened from the group list's
// menu and a member's card opened from a group chat's member list are still
// open when
// the user closes the main window, and the program ends with exit code 0
// (each card module is unloaded while the window layer still stands, so the
// module does not close its window after the layer is gone).
#include "base/MenuCommands.h"
#include "tests/e2e/TwoClients.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <set>

namespace {

using e2e::Item;
using e2e::ScreenWindow;

// The feature windows: 500 x 400.
const int kFrameWidth = 500, kFrameHeight = 400;

class QuitTest : public e2e::TwoClientsTest {
protected:
    // Right-clicks the row of list `list` in `window` whose text holds
    // `text` and chooses the menu entry `command`; `before`: the windows
    // that were there before.
    void RowCommand(const ScreenWindow& window, int list, const std::string& text, int command,
                    std::set<unsigned long>* before)
    {
        Item row;
        ASSERT_TRUE(e2e::WaitForItem(
            window, list, [&](const Item& i) { return i.text.find(text) != std::string::npos; }, 10000, &row))
            << "no row " << text << " among " << e2e::Items(window, list).size() << " rows";
        ASSERT_TRUE(Click(row.x + row.width / 2, row.y + row.height / 2));
        *before = e2e::VisibleIds();
        ASSERT_TRUE(e2e::RightClick(row.x + row.width / 2 + 2, row.y + row.height / 2));
        ScreenWindow menu;
        ASSERT_TRUE(e2e::WaitForWindowWhere([&](const ScreenWindow& w) { return !before->count(w.id); }, 5000, &menu))
            << "no menu on " << row.text;
        ASSERT_NO_FATAL_FAILURE(ClickEntry(menu, [&](const Item& i) { return i.command == command; }));
    }

    // The same, waiting for the feature window the entry opens (one of
    // 500 x 400 that was not there).
    void OpenFromRowMenu(const ScreenWindow& window, int list, const std::string& text, int command,
                         ScreenWindow* opened)
    {
        std::set<unsigned long> before;
        ASSERT_NO_FATAL_FAILURE(RowCommand(window, list, text, command, &before));
        ASSERT_TRUE(e2e::WaitForWindowWhere(
            [&](const ScreenWindow& w) {
                return !before.count(w.id) && w.width == kFrameWidth && w.height == kFrameHeight;
            },
            15000, opened))
            << "no window opened by " << command << " on " << text;
    }
};

}  // namespace

TEST_F(QuitTest, QuittingWithACardOpenFromTheFriendListEndsCleanly)
{
    ASSERT_NO_FATAL_FAILURE(LogIn(a_, "13800000001", 10001));
    ASSERT_TRUE(e2e::ClickControl(a_.main, IDC_BTN_TAB_FRIENDS));
    // The rows are filled in once the replies are in.
    Item row;
    ASSERT_TRUE(e2e::WaitForItem(a_.main, IDC_LIST_FRIENDS, [](const Item& i) { return !i.text.empty(); }, 10000, &row))
        << "no friend row";

    // The friend menu's "查看资料" opens the friend's card: a new window of 500 x 400.
    ASSERT_TRUE(Click(row.x + row.width / 2, row.y + row.height / 2));
    const std::set<unsigned long> before = e2e::VisibleIds();
    ASSERT_TRUE(e2e::RightClick(row.x + row.width / 2 + 2, row.y + row.height / 2));
    ScreenWindow menu;
    ASSERT_TRUE(e2e::WaitForWindowWhere([&](const ScreenWindow& w) { return !before.count(w.id); }, 5000, &menu))
        << "no menu on " << row.text;
    ASSERT_NO_FATAL_FAILURE(ClickEntry(menu, [](const Item& i) { return i.command == IDM_VIEW_INFO; }));
    ScreenWindow card;
    ASSERT_TRUE(e2e::WaitForWindowWhere(
        [&](const ScreenWindow& w) { return !before.count(w.id) && w.width == 500 && w.height == 400; }, 15000,
        &card))
        << "no card opened";
    Screenshot("quit-e2e-card.png");

    int status = -1;
    ASSERT_NO_FATAL_FAILURE(Quit(a_, 15000, &status));
    ASSERT_TRUE(WIFEXITED(status)) << "the program ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The group list's own module (the group information editor) and the module
// of a group chat's member list (a member's card), both windows still open at
// quit.
TEST_F(QuitTest, QuittingWithWindowsOpenFromTheGroupListAndAGroupChatEndsCleanly)
{
    // 李娜 (10002) owns 羽毛球爱好者 (502) and is a plain member of 计算机一班 (501).
    ASSERT_NO_FATAL_FAILURE(LogIn(a_, "13800000002", 10002));
    ASSERT_TRUE(e2e::ClickControl(a_.main, IDC_BTN_TAB_GROUPS));

    // The owner's group menu opens the group information editor (the group
    // list's own module), filled from the web server.
    ScreenWindow editor;
    ASSERT_NO_FATAL_FAILURE(OpenFromRowMenu(a_.main, IDC_LIST_GROUPS, "羽毛球爱好者", IDM_EDIT_GROUP_INFO, &editor));
    ASSERT_TRUE(e2e::PageLoaded(editor));
    EXPECT_TRUE(e2e::waitFor([&] { return e2e::ElementText(editor, "#grpName") == "羽毛球爱好者"; }, 15000))
        << "the editor shows another group";

    // The group's chat, and in its member list the menu's "查看资料" on
    // 刘洋 (10004), listed by the group card 刘老师: the member's card,
    // loaded by the member list.
    std::set<unsigned long> beforeChat;
    ASSERT_NO_FATAL_FAILURE(RowCommand(a_.main, IDC_LIST_GROUPS, "计算机一班", IDM_SEND_GROUP_MESSAGE, &beforeChat));
    ScreenWindow chat;
    ASSERT_TRUE(e2e::WaitForWindowWhere(
        [&](const ScreenWindow& w) { return !beforeChat.count(w.id) && e2e::IsChat(w); }, 15000, &chat))
        << "no group chat opened";
    EXPECT_EQ(chat.title, "在群组 计算机一班 中聊天...");
    const int kMemberList = 1031;
    ScreenWindow memberCard;
    ASSERT_NO_FATAL_FAILURE(OpenFromRowMenu(chat, kMemberList, "刘老师", IDM_VIEW_INFO, &memberCard));
    ASSERT_TRUE(e2e::PageLoaded(memberCard));
    EXPECT_TRUE(PageShows(memberCard, "body", "刘洋")) << "the card shows another person";
    EXPECT_TRUE(e2e::IsVisible(editor.id)) << "the group information editor went";
    Screenshot("quit-e2e-group-windows.png");

    int status = -1;
    ASSERT_NO_FATAL_FAILURE(Quit(a_, 15000, &status));
    ASSERT_TRUE(WIFEXITED(status)) << "the program ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
