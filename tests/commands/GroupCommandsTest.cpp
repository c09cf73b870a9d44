// The group list's menus, the member list of a group chat and its menus.
#include "Lum/chat/DlgChatMsgList.h"
#include "Lum/contacts/KivGroupListCtrl.h"
#include "Lum/contacts/KivGroupUsersListCtrl.h"
#include "Lum/import/DlgGroupUserAdd.h"
#include "base/MenuCommands.h"
#include "tests/commands/CommandFixture.h"
#include "tests/platform/SheetFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace commands {
namespace {

class GroupCommandsTest : public CommandTest {
protected:
    CKivGroupListCtrl& Groups() { return Main().m_listGroup; }

    static bool Offers(const std::vector<UINT>& ids, UINT id)
    {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // How wide the text of the entry `id` of the open menu is drawn: from its
    // first to its last dark pixel (0 when the entry shows no text, -1 when
    // the menu has no such entry).
    static int TextWidth(HWND popup, UINT id)
    {
        for (const auto& entry : lumui::PopupMenuPlaces(popup)) {
            if (entry.first != id) continue;
            const CRect& place = entry.second;
            int left = place.right, right = -1;
            for (int y = place.top; y < place.bottom; ++y)
                for (int x = place.left; x < place.right; ++x) {
                    const DWORD p = lumui::WindowPixel(popup, x, y);
                    if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            return right < 0 ? 0 : right - left + 1;
        }
        return -1;
    }
    // The widths of the texts of `ids` in the menu of the group's row.
    std::vector<int> TextWidths(int gid, const std::vector<UINT>& ids)
    {
        std::vector<int> widths;
        const int row = RowOf(Groups(), gid);
        EXPECT_GE(row, 0) << "no row for group " << gid;
        ChooseFromMenu([&] { RightClick(Groups(), row); }, 0, nullptr, [&](HWND popup) {
            for (UINT id : ids) widths.push_back(TextWidth(popup, id));
        });
        return widths;
    }

    // What the commands of a group's menu show, chosen from the menu of the
    // group's row.
    // 9034: the group's chat.
    void ExpectChatOpens(int gid, const std::string& name)
    {
        ASSERT_TRUE(RowCommand(Groups(), gid, IDM_SEND_GROUP_MESSAGE));
        EXPECT_NE(WaitWindow("在群组 " + name + " 中聊天..."), nullptr) << "9034 of " << gid;
    }
    // 9035: the SMS notice to the group, naming it (closed again, so that
    // the next one is seen).
    void ExpectSmsNotice(int gid, const std::string& name)
    {
        ASSERT_TRUE(RowCommand(Groups(), gid, IDM_SMS_NOTICE));
        CWnd* sms = WaitWindow("通知短信");
        ASSERT_NE(sms, nullptr) << "9035 of " << gid;
        EXPECT_TRUE(WaitEval(PageOf(sms), "document.body.innerText.indexOf('" + name + "') >= 0", "true"));
        CloseWindow("通知短信");
    }
    // 9040: the member import window.
    void ExpectMemberImport(int gid)
    {
        ASSERT_TRUE(RowCommand(Groups(), gid, IDM_ADD_GROUP_MEMBERS));
        EXPECT_NE(WaitWindow("添加群成员"), nullptr) << "9040 of " << gid;
        CloseWindow("添加群成员");
    }
    // 9048 dissolve, 9049 quit: asked first; the row and the store's group
    // go at once; the service is told the group and how it was left (4
    // dissolved, 5 quit) in its `nth` DeleteGroup call.
    void ExpectLeaves(int gid, const std::string& name, UINT command, size_t nth)
    {
        const bool dissolve = command == IDM_DISSOLVE_GROUP;
        ASSERT_TRUE(RowCommand(Groups(), gid, command));
        ASSERT_FALSE(boxes_.empty());
        EXPECT_EQ(boxes_.back(), std::string(dissolve ? "您确认要解散群 " : "您确认要退出群 ") + name + "(" +
                                     std::to_string(gid) + ")吗?");
        EXPECT_EQ(RowOf(Groups(), gid), -1);
        EXPECT_EQ(StoreCount("User.dll", "select count(*) from GroupList where id=" + std::to_string(gid)), 0);
        ASSERT_TRUE(WaitServiceCalls("DeleteGroup", nth));
        const ServiceCall call = ServiceCalls("DeleteGroup")[nth - 1];
        EXPECT_EQ(call.Arg(2).i, gid);
        EXPECT_EQ(call.Arg(3).i, dissolve ? 4 : 5);
    }
};

// The menu of another owner's group shows its texts in full: the same items
// read as wide as in the menu of the own group, which has room for them.
TEST_F(GroupCommandsTest, AnotherOwnersGroupMenuShowsItsTextsInFull)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    const std::vector<UINT> ids{IDM_SEND_GROUP_MESSAGE, IDM_SMS_NOTICE, IDM_VIEW_GROUP_HISTORY};
    const std::vector<int> own = TextWidths(kOwnGroup, ids);
    ASSERT_EQ(own.size(), ids.size());
    for (int w : own) EXPECT_GT(w, 20) << "the own group's menu shows no text";
    EXPECT_EQ(TextWidths(kClass, ids), own) << "texts cut in the menu of 刘洋's group";
}

// Two discussion groups (style 4) beside the usual ones: one the own user
// made, one of 刘洋's. Their rows open the discussion-group menus.
const int kOwnDiscussion = 504;    // 读书讨论, made by 10001
const int kOtherDiscussion = 505;  // 周末出游, made by 10004

class DiscussionGroupCommandsTest : public GroupCommandsTest {
protected:
    void SeedService() override
    {
        standin::SeedGroup own;
        own.gid = kOwnDiscussion;
        own.name = "读书讨论";
        own.style = 4;
        own.masterId = kOwn;
        own.members = {{kOwn, 1, ""}, {kLina, 0, ""}, {kWang, 0, ""}};
        ASSERT_TRUE(service_.AddGroup(own));
        standin::SeedGroup other;
        other.gid = kOtherDiscussion;
        other.name = "周末出游";
        other.style = 4;
        other.masterId = kLiu;
        other.members = {{kLiu, 1, ""}, {kOwn, 0, ""}, {kChen, 0, ""}};
        ASSERT_TRUE(service_.AddGroup(other));
        groupsListed_ = 5;
    }
};

}  // namespace

// Making a member deputy owner holds: the service is told, and after the
// member list was refilled from the group's records (a newcomer's first
// line) it still offers to cancel it; cancelling holds the same way.
TEST_F(GroupCommandsTest, DeputyOwnerChangeOutlivesARefresh)
{
    CKivDlgChatGroup* chat = OpenGroupChat(kOwnGroup, 3);
    ASSERT_NE(chat, nullptr);
    CKivGroupUsersListCtrl& members = chat->m_dlgMsgList.m_listMembers;
    std::vector<UINT> offered;
    ASSERT_TRUE(RowCommand(members, kLina, IDM_SET_DEPUTY, &offered));
    EXPECT_FALSE(Offers(offered, IDM_CANCEL_DEPUTY));
    ASSERT_TRUE(WaitServiceCalls("editGroupIsMaster", 1));
    ServiceCall call = ServiceCalls("editGroupIsMaster").back();
    EXPECT_EQ(call.Arg(2).i, kOwnGroup);
    EXPECT_EQ(call.Arg(3).i, kLina);
    EXPECT_EQ(call.Arg(4).i, 2);

    ASSERT_NO_FATAL_FAILURE(RefillMembersWithANewcomer(chat, kWang, "王芳", 4));
    offered.clear();
    EXPECT_TRUE(RowCommand(members, kLina, IDM_CANCEL_DEPUTY, &offered)) << "the deputy owner was forgotten";
    EXPECT_FALSE(Offers(offered, IDM_SET_DEPUTY));
    ASSERT_TRUE(WaitServiceCalls("editGroupIsMaster", 2));
    call = ServiceCalls("editGroupIsMaster").back();
    EXPECT_EQ(call.Arg(3).i, kLina);
    EXPECT_EQ(call.Arg(4).i, 0);

    ASSERT_NO_FATAL_FAILURE(RefillMembersWithANewcomer(chat, kZhao, "赵磊", 5));
    offered.clear();
    EXPECT_TRUE(RowCommand(members, kLina, IDM_SET_DEPUTY, &offered)) << "the cancelled deputy owner came back";
    EXPECT_FALSE(Offers(offered, IDM_CANCEL_DEPUTY));
    EXPECT_TRUE(WaitServiceCalls("editGroupIsMaster", 3));
}

// A chat opened from a group's member list goes at log-out with the
// group's, and the next session does not find it open.
TEST_F(GroupCommandsTest, ChatsOpenedFromAMemberListGoAtLogOut)
{
    CKivDlgChatGroup* chat = OpenGroupChat(kOwnGroup, 3);
    ASSERT_NE(chat, nullptr);
    CKivGroupUsersListCtrl& members = chat->m_dlgMsgList.m_listMembers;
    DoubleClick(members, RowOf(members, kLina));
    const std::string caption = "在 学习小组(503) 群 与 李娜 聊天...";
    ASSERT_NE(WaitWindow(caption), nullptr) << "no chat with the member";
    ASSERT_NE(WaitWindow("在群组 学习小组 中聊天..."), nullptr);

    ASSERT_TRUE(ChooseFromMenu([&] { ClickControl(Main().m_btnMainMenu); }, IDM_LOGOUT));
    ASSERT_TRUE(lumui::PumpUntil([&] { return Main().m_dlgLogin.IsWindowVisible(); }, 5000));
    EXPECT_TRUE(WaitGone(caption)) << "the member's chat stayed open after log-out";
    EXPECT_FALSE(Shown("在群组 学习小组 中聊天..."));

    // (A chat kept from the earlier session would be on the screen already.)
    ASSERT_NO_FATAL_FAILURE(LogIn());
    EXPECT_FALSE(Shown(caption)) << "the member's chat came into the next session";
}

// Log-out ends every window of the session: the member import window and
// the windows of the feature modules, whichever window loaded them (the
// group list, the friend list, the main menu, the history module kept for
// the session). The next session starts with none of them.
TEST_F(GroupCommandsTest, LogOutClosesEveryWindowOfTheSession)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    ASSERT_TRUE(RowCommand(Groups(), kOwnGroup, IDM_ADD_GROUP_MEMBERS));
    ASSERT_TRUE(RowCommand(Groups(), kOwnGroup, IDM_EDIT_GROUP_INFO));
    Main().SelectTab(IDC_BTN_TAB_FRIENDS);
    ASSERT_TRUE(RowCommand(Main().m_listFriend, kLina, IDM_VIEW_INFO));
    ASSERT_TRUE(ChooseFromMenu([&] { ClickControl(Main().m_btnMainMenu); }, IDM_FIND_GROUP));
    ASSERT_TRUE(ChooseFromMenu([&] { ClickControl(Main().m_btnMainMenu); }, IDM_MESSAGE_MANAGER));
    const std::vector<std::string> captions = {"添加群成员", "群设置-Kiv群组", "查看资料", "群组查找结果", "消息管理器"};
    for (const std::string& caption : captions) ASSERT_NE(WaitWindow(caption), nullptr) << caption;

    ASSERT_TRUE(ChooseFromMenu([&] { ClickControl(Main().m_btnMainMenu); }, IDM_LOGOUT));
    ASSERT_TRUE(lumui::PumpUntil([&] { return Main().m_dlgLogin.IsWindowVisible(); }, 5000));
    for (const std::string& caption : captions) EXPECT_TRUE(WaitGone(caption)) << caption << " stayed after log-out";

    ASSERT_NO_FATAL_FAILURE(LogIn());
    for (const std::string& caption : captions) EXPECT_FALSE(Shown(caption)) << caption << " came into the next session";
}

}  // namespace commands

namespace commands {

// The blank area of the group list: create a group, find a group.
TEST_F(GroupCommandsTest, BlankAreaOfTheGroupListCreatesAndFindsGroups)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    std::vector<UINT> offered;
    ASSERT_TRUE(ChooseFromMenu([&] { RightClick(Groups(), -1); }, IDM_CREATE_GROUP, &offered));
    EXPECT_EQ(offered, (std::vector<UINT>{IDM_CREATE_GROUP, IDM_FIND_GROUP}));
    EXPECT_NE(WaitWindow("创建群"), nullptr) << "9067";
    ASSERT_TRUE(ChooseFromMenu([&] { RightClick(Groups(), -1); }, IDM_FIND_GROUP));
    EXPECT_NE(WaitWindow("群组查找结果"), nullptr) << "9026";
}

// A group the user belongs to: exactly its items; the chat, the SMS notice
// to the group, the history, the group's card.
TEST_F(GroupCommandsTest, GroupMenusOpenChatSmsHistoryAndInformation)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    std::vector<UINT> offered;
    ASSERT_TRUE(RowCommand(Groups(), kClass, IDM_SEND_GROUP_MESSAGE, &offered));
    EXPECT_EQ(offered, (std::vector<UINT>{IDM_SEND_GROUP_MESSAGE, IDM_SMS_NOTICE, IDM_VIEW_GROUP_INFO,
                                          IDM_VIEW_GROUP_HISTORY, IDM_BLOCK_1_DAY, IDM_BLOCK_3_DAYS, IDM_BLOCK_7_DAYS,
                                          IDM_QUIT_GROUP}));
    EXPECT_NE(WaitWindow("在群组 计算机一班 中聊天..."), nullptr) << "9034";
    ASSERT_NO_FATAL_FAILURE(ExpectSmsNotice(kClass, "计算机一班"));
    ASSERT_TRUE(RowCommand(Groups(), kClass, IDM_VIEW_GROUP_HISTORY));
    EXPECT_NE(WaitWindow("与计算机一班(501)的聊天记录"), nullptr) << "9042";
    ASSERT_TRUE(RowCommand(Groups(), kClass, IDM_VIEW_GROUP_INFO));
    CWnd* card = WaitWindow("查看资料");
    ASSERT_NE(card, nullptr) << "9041";
    EXPECT_TRUE(WaitEval(PageOf(card), "document.body.innerText.indexOf('计算机一班') >= 0", "true"));
    Shot("commands-group-menu.png");
}

// The owner's menu: exactly its items; the group editor and the member
// import window.
TEST_F(GroupCommandsTest, OwnersMenuEditsInformationAndAddsMembers)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    std::vector<UINT> offered;
    ASSERT_TRUE(RowCommand(Groups(), kOwnGroup, IDM_EDIT_GROUP_INFO, &offered));
    EXPECT_EQ(offered, (std::vector<UINT>{IDM_SEND_GROUP_MESSAGE, IDM_SMS_NOTICE, IDM_EDIT_GROUP_INFO,
                                          IDM_ADD_GROUP_MEMBERS, IDM_VIEW_GROUP_HISTORY, IDM_BLOCK_1_DAY,
                                          IDM_BLOCK_3_DAYS, IDM_BLOCK_7_DAYS, IDM_DISSOLVE_GROUP}));
    CWnd* editor = WaitWindow("群设置-Kiv群组");
    ASSERT_NE(editor, nullptr) << "9039";
    Shot("commands-owner-menu.png");
    ASSERT_NO_FATAL_FAILURE(ExpectMemberImport(kOwnGroup));
}

// The member import of the own group, given a damaged .xls on which the
// .xls reading library faults: the import's failure message, and the
// program goes on. The same view then reads a good sheet, and the main
// window still opens the group's chat.
TEST_F(GroupCommandsTest, MemberImportRefusesASheetTheReadingLibraryFaultsOn)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    ASSERT_TRUE(RowCommand(Groups(), kOwnGroup, IDM_ADD_GROUP_MEMBERS));
    auto* window = dynamic_cast<CDlgGroupUserAddFromExist*>(WaitWindow("添加群成员"));
    ASSERT_NE(window, nullptr) << "9040";
    ClickControl(window->m_btnImport);  // 从Excel中批量导入
    CDlgGroupUserAdd& view = window->m_dlgImport;
    ASSERT_TRUE(view.IsWindowVisible());

    fileChoice_ = READER_FAULT_XLS;
    ClickControl(view.m_btnBrowse);  // 选择
    ASSERT_TRUE(lumui::PumpUntil([&] { return !boxes_.empty(); }, 30000));
    EXPECT_EQ(boxes_, std::vector<std::string>{"读取Excel失败，请确认您的Excel格式正确!"});
    EXPECT_EQ(view.m_list.GetItemCount(), 0);
    EXPECT_TRUE(view.m_btnBrowse.IsWindowEnabled());

    fileChoice_ = dir_.file("members.xls");
    ASSERT_TRUE(sheetfiles::WriteXls(fileChoice_, sheetfiles::Rows{{"新同学", 13912345678.0, "new@example.com"}}));
    ClickControl(view.m_btnBrowse);
    ASSERT_TRUE(lumui::PumpUntil([&] { return view.m_list.GetItemCount() == 1; }, 30000));
    EXPECT_EQ(view.m_list.GetItemText(0, 0), "新同学");
    EXPECT_EQ(view.m_list.GetItemText(0, 1), "13912345678");
    Shot("commands-member-import-read.png");
    CloseWindow("添加群成员");
    ASSERT_NO_FATAL_FAILURE(ExpectChatOpens(kOwnGroup, "学习小组"));
    EXPECT_EQ(boxes_.size(), 1u);
}

// Quitting a group and dissolving one: asked first; the row and the
// store's group go at once, the service is told which and how.
TEST_F(GroupCommandsTest, QuittingAndDissolvingAskFirstAndTellTheService)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    ASSERT_NO_FATAL_FAILURE(ExpectLeaves(kClass, "计算机一班", IDM_QUIT_GROUP, 1));
    ASSERT_NO_FATAL_FAILURE(ExpectLeaves(kOwnGroup, "学习小组", IDM_DISSOLVE_GROUP, 2));
    EXPECT_EQ(boxes_.size(), 2u);
}

// Blocking group SMS: the days reach the service, and the menu then checks
// the chosen days.
TEST_F(GroupCommandsTest, SmsBlockingDaysReachTheService)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    ASSERT_TRUE(RowCommand(Groups(), kClass, IDM_BLOCK_3_DAYS));
    ASSERT_TRUE(WaitServiceCalls("SetBotherDay", 1));
    EXPECT_EQ(ServiceCalls("SetBotherDay")[0].Arg(3).i, kClass);
    EXPECT_EQ(ServiceCalls("SetBotherDay")[0].Arg(4).i, 3);
    ASSERT_TRUE(RowCommand(Groups(), kClass, IDM_BLOCK_7_DAYS));
    ASSERT_TRUE(WaitServiceCalls("SetBotherDay", 2));
    EXPECT_EQ(ServiceCalls("SetBotherDay")[1].Arg(4).i, 7);
    ASSERT_TRUE(RowCommand(Groups(), kClass, IDM_BLOCK_1_DAY));
    ASSERT_TRUE(WaitServiceCalls("SetBotherDay", 3));
    EXPECT_EQ(ServiceCalls("SetBotherDay")[2].Arg(4).i, 1);
}

// "修改群名片" (handled by the group list, offered by no group menu) opens
// the card editor; the member list's own 9038 too.
TEST_F(GroupCommandsTest, GroupCardEditorOpensFromTheGroupListAndTheMemberList)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    bool seen = false;
    WhenModalShows("修改群名片", [](CWnd* editor) { editor->SendMessage(WM_CLOSE, 0, 0); }, &seen);
    Groups().SetSelectionMark(RowOf(Groups(), kClass));
    Groups().SendMessage(WM_COMMAND, IDM_EDIT_GROUP_CARD, 0);
    EXPECT_TRUE(lumui::PumpUntil([&] { return seen; }, 15000)) << "the group list's 9038 opened no editor";

    CKivDlgChatGroup* chat = OpenGroupChat(kOwnGroup, 3);
    ASSERT_NE(chat, nullptr);
    WhenModalShows(
        "修改群名片",
        [&](CWnd* editor) {
            Shot("commands-group-card-editor.png");
            editor->SendMessage(WM_CLOSE, 0, 0);
        },
        &seen);
    ASSERT_TRUE(RowCommand(chat->m_dlgMsgList.m_listMembers, kOwn, IDM_EDIT_GROUP_CARD));
    EXPECT_TRUE(lumui::PumpUntil([&] { return seen; }, 15000)) << "the member list's 9038 opened no editor";
}

// The owner's member menus: own row without the deputy items; another
// member's with them; chat, SMS, card and history of the member.
TEST_F(GroupCommandsTest, MemberMenusOpenChatSmsCardAndHistory)
{
    CKivDlgChatGroup* chat = OpenGroupChat(kOwnGroup, 3);
    ASSERT_NE(chat, nullptr);
    CKivGroupUsersListCtrl& members = chat->m_dlgMsgList.m_listMembers;
    std::vector<UINT> offered;
    ASSERT_TRUE(RowCommand(members, kOwn, IDM_VIEW_HISTORY, &offered));
    EXPECT_EQ(offered, (std::vector<UINT>{IDM_SEND_MESSAGE, IDM_SMS_NOTICE, IDM_EDIT_GROUP_CARD, IDM_DELETE_MEMBER,
                                          IDM_VIEW_INFO, IDM_VIEW_HISTORY}));
    EXPECT_NE(WaitWindow("与张伟的聊天记录"), nullptr) << "9052";
    ASSERT_TRUE(RowCommand(members, kChen, IDM_SEND_MESSAGE, &offered));
    EXPECT_EQ(offered, (std::vector<UINT>{IDM_SEND_MESSAGE, IDM_SMS_NOTICE, IDM_EDIT_GROUP_CARD, IDM_SET_DEPUTY,
                                          IDM_DELETE_MEMBER, IDM_VIEW_INFO, IDM_VIEW_HISTORY}));
    EXPECT_NE(WaitWindow("在 学习小组(503) 群 与 陈静 聊天..."), nullptr) << "9028";
    ASSERT_TRUE(RowCommand(members, kChen, IDM_SMS_NOTICE));
    EXPECT_NE(WaitWindow("通知短信"), nullptr) << "9035";
    ASSERT_TRUE(RowCommand(members, kChen, IDM_VIEW_INFO));
    EXPECT_NE(WaitWindow("查看资料"), nullptr) << "9030";
}

// The owner deletes a member (asked first; the service told) but not
// himself.
TEST_F(GroupCommandsTest, OwnerDeletesAMemberButNotHimself)
{
    CKivDlgChatGroup* chat = OpenGroupChat(kOwnGroup, 3);
    ASSERT_NE(chat, nullptr);
    CKivGroupUsersListCtrl& members = chat->m_dlgMsgList.m_listMembers;
    // (The menu posts its command: its box may come after the menu went.)
    ASSERT_TRUE(RowCommand(members, kOwn, IDM_DELETE_MEMBER));
    EXPECT_TRUE(lumui::PumpUntil([&] { return !boxes_.empty(); }, 10000));
    EXPECT_EQ(boxes_, std::vector<std::string>{"您是此群的群主，不能删除自己！"});
    ASSERT_TRUE(RowCommand(members, kChen, IDM_DELETE_MEMBER));
    EXPECT_TRUE(lumui::PumpUntil([&] { return boxes_.size() == 2 && RowOf(members, kChen) == -1; }, 10000));
    EXPECT_EQ(boxes_.back(), "您确认要删除成员 陈静(10005)吗?");
    EXPECT_EQ(RowOf(members, kChen), -1);
    ASSERT_TRUE(WaitServiceCalls("DeleteUser", 1));
    EXPECT_EQ(ServiceCalls("DeleteUser")[0].Arg(2).i, kChen);
    EXPECT_EQ(ServiceCalls("DeleteUser")[0].Arg(3).i, kOwnGroup);
    EXPECT_TRUE(lumui::PumpUntil([&] { return !service_.GroupHasMember(kOwnGroup, kChen); }, 5000));
}

// In a group the user does not own, a member's menu offers adding as a
// friend and the black list.
TEST_F(GroupCommandsTest, MemberMenuOfAnotherOwnersGroupAddsAsFriendAndBlackLists)
{
    CKivDlgChatGroup* chat = OpenGroupChat(kBadminton, 3);
    ASSERT_NE(chat, nullptr);
    CKivGroupUsersListCtrl& members = chat->m_dlgMsgList.m_listMembers;
    std::vector<UINT> offered;
    ASSERT_TRUE(RowCommand(members, kChen, IDM_ADD_AS_FRIEND, &offered));
    EXPECT_EQ(offered, (std::vector<UINT>{IDM_SEND_MESSAGE, IDM_SMS_NOTICE, IDM_ADD_AS_FRIEND, IDM_MOVE_TO_BLACK,
                                          IDM_VIEW_INFO, IDM_VIEW_HISTORY}));
    CWnd* add = WaitWindow("加为好友");
    ASSERT_NE(add, nullptr) << "9043";
    EXPECT_TRUE(WaitEval(PageOf(add), "friendId", "10005"));
    ASSERT_TRUE(RowCommand(members, kChen, IDM_MOVE_TO_BLACK));
    EXPECT_EQ(boxes_, std::vector<std::string>{"您确认要把 陈静(10005) 移至黑名单中吗?"});
    ASSERT_TRUE(WaitServiceCalls("MoveUserToBlack", 1));
    EXPECT_EQ(ServiceCalls("MoveUserToBlack")[0].Arg(3).i, kChen);
    EXPECT_TRUE(Main().m_book.BlackList().count(kChen));
}

}  // namespace commands

namespace commands {

// A group chat that flashed for a line while behind the panel can go at
// once (here with the program): nothing of it runs later, in the next
// session.
TEST_F(GroupCommandsTest, AChatThatFlashedCanGoAtOnce)
{
    CKivDlgChatGroup* chat = OpenGroupChat(kOwnGroup, 3);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(WaitPage(chat->m_dlgMsgList));
    Main().SetForegroundWindow();
    ReceiveGroup(kLina, kOwnGroup, "<span>有人吗</span>");
    ASSERT_TRUE(WaitHistory(chat->m_dlgMsgList, "有人吗"));
    Quit();
    ASSERT_NO_FATAL_FAILURE(OpenMain());
    // The next session runs for longer than the toolkit's attention request.
    CKivDlgChatGroup* next = OpenGroupChat(kOwnGroup, 3);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(WaitPage(next->m_dlgMsgList));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    EXPECT_TRUE(lumui::PumpUntil(
        [&] {
            History(next->m_dlgMsgList);  // pages yield to the toolkit as a session does
            return std::chrono::steady_clock::now() > until;
        },
        8000));
    EXPECT_TRUE(next->IsWindowVisible());
}

}  // namespace commands

namespace commands {

// A discussion group's menus: the own one offers chat, SMS notice, adding
// members and dissolving; another's chat, SMS notice and quitting. Each
// does what it does for an ordinary group.
TEST_F(DiscussionGroupCommandsTest, DiscussionGroupMenusOfferTheirItemsAndEachWorks)
{
    Main().SelectTab(IDC_BTN_TAB_GROUPS);
    std::vector<UINT> offered;
    // (Nothing chosen: the menus are only looked at.)
    ChooseFromMenu([&] { RightClick(Groups(), RowOf(Groups(), kOwnDiscussion)); }, 0, &offered);
    EXPECT_EQ(offered, (std::vector<UINT>{IDM_SEND_GROUP_MESSAGE, IDM_SMS_NOTICE, IDM_ADD_GROUP_MEMBERS,
                                          IDM_DISSOLVE_GROUP}));
    ChooseFromMenu([&] { RightClick(Groups(), RowOf(Groups(), kOtherDiscussion)); }, 0, &offered);
    EXPECT_EQ(offered, (std::vector<UINT>{IDM_SEND_GROUP_MESSAGE, IDM_SMS_NOTICE, IDM_QUIT_GROUP}));

    ASSERT_NO_FATAL_FAILURE(ExpectChatOpens(kOwnDiscussion, "读书讨论"));
    ASSERT_NO_FATAL_FAILURE(ExpectSmsNotice(kOwnDiscussion, "读书讨论"));
    ASSERT_NO_FATAL_FAILURE(ExpectMemberImport(kOwnDiscussion));
    ASSERT_NO_FATAL_FAILURE(ExpectChatOpens(kOtherDiscussion, "周末出游"));
    ASSERT_NO_FATAL_FAILURE(ExpectSmsNotice(kOtherDiscussion, "周末出游"));
    Shot("commands-discussion-groups.png");

    ASSERT_NO_FATAL_FAILURE(ExpectLeaves(kOwnDiscussion, "读书讨论", IDM_DISSOLVE_GROUP, 1));
    ASSERT_NO_FATAL_FAILURE(ExpectLeaves(kOtherDiscussion, "周末出游", IDM_QUIT_GROUP, 2));
    EXPECT_FALSE(Shown("在群组 读书讨论 中聊天..."));
    EXPECT_FALSE(Shown("在群组 周末出游 中聊天..."));
    // The ordinary groups stay.
    EXPECT_EQ(Groups().GetItemCount(), 3);
}

}  // namespace commands
