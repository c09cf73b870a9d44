#include "Lum/KivDlgRouting.h"

#include "Lum/KivApp.h"
#include "Lum/KivDlg.h"
#include "Lum/chat/KivDlgChat.h"
#include "Lum/KivMessages.h"
#include "Lum/session/Workers.h"
#include "platform/codepage.h"
#include "platform/config.h"
#include "platform/sound.h"
#include "platform/threads.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>

namespace {

// A chat window that shows a line while minimised or behind another window
// flashes.
void FlashIfAway(CWnd* chat)
{
    if (!chat || !chat->m_hWnd) return;
    CWnd* top = chat->GetTopLevelParent();
    if (chat->IsIconic() || !top || CWnd::GetForegroundWindow() != top) chat->FlashWindow(TRUE);
}

CString FilesFolder()
{
    CKivApp* app = GetKivApp();
    return app ? app->m_strUserPath : CString();
}

// Sends WM_SIZE to a list (it lays out and repaints).
void Relayout(CWnd& list)
{
    if (list.m_hWnd) list.SendMessage(WM_SIZE, 0, 0);
}

}  // namespace

// ---------------------------------------------------------------- group messages

LRESULT CKivRouting::TakeGroupMessage(const lum_thrift::StructMessage& msg)
{
    CKivApp* app = GetKivApp();
    if (!app) return 0;
    // Notices are short; a long body is read as far as it is shown.
    const XMLNode info = NoticeInfoOf(msg.content);
    if (msg.fromid > 0 && msg.gid > 0 && !info.isEmpty()) {
        const CString cmd = AttributeText(info, "cmd");
        const CString fromName = CleanNoticeName(AttributeText(info, "fromname"));
        if (cmd == "invite") {
            const CString groupName = AttributeText(info, "gname");
            CString note;
            if (info.getText()) note.Format("\n注：%s", info.getText());
            CString question;
            question.Format("%s邀请您加入群%s(%d),\n同意请选择是，不同意请选择否%s", fromName.GetString(),
                            groupName.GetString(), msg.gid, note.GetString());
            if (AfxMessageBox(question, MB_YESNO) == IDYES) {
                auto* block = new InviteGroupRespBlock;
                block->toid = msg.fromid;
                block->gid = msg.gid;
                block->gname = groupName;
                block->fromname = static_cast<const char*>(app->m_userSelf.m_bstrName);
                AfxBeginThread(ThreadDealInviteGroupResp, block);
            }
            return 1;
        }
        if (cmd == "join") {
            m_main.m_router.RouteJoinRequest(msg);
            return 1;
        }
        if (cmd == "joined") {
            m_main.SendMessage(UM_GROUP_MEMBER_JOINED, 0, reinterpret_cast<LPARAM>(&msg));
            return 1;
        }
        if (cmd == "newgroup") {
            if (!m_main.m_book.GroupOf(msg.gid)) {
                CDataGroup group;
                group.m_nId = msg.gid;
                group.m_bstrName = fromName.GetString();
                group.m_nIsMaster = atoi(AttributeText(info, "ismaster"));
                group.m_nStyle = atoi(AttributeText(info, "gstyle"));
                auto* self = new CDataUser;
                self->m_nId = app->GetOwnUserId();
                self->m_nMemberRole = group.m_nIsMaster;
                self->m_nFlag = 1;
                self->m_nGroupId = msg.gid;
                group.m_mapMembers[self->m_nId] = self;
                m_main.m_listGroup.AddGroup(&group, 1);
                Relayout(m_main.m_listGroup);
            }
            return 1;
        }
    }
    // A group chat line.
    m_main.m_router.RouteGroupLine(msg);
    return 0;
}

// ---------------------------------------------------------------- what the router asks

bool CKivRouting::ChatShown(const CData* rec)
{
    CWnd* chat = rec->m_dlgChat;
    return chat && chat->m_hWnd && chat->IsWindowVisible();
}

bool CKivRouting::HasWaiting(const CData* rec)
{
    return !rec->m_vecUnread.empty();
}

std::vector<lum_thrift::StructMessage> CKivRouting::WaitingLines(const CData* rec)
{
    std::vector<lum_thrift::StructMessage> lines;
    lines.reserve(rec->m_vecUnread.size());
    for (const __StructMessage& q : rec->m_vecUnread) lines.push_back(LineOfUnread(q));
    return lines;
}

CData* CKivRouting::NewestWaiting()
{
    return m_main.m_stackNewMsg.IsEmpty() ? nullptr : m_main.m_stackNewMsg.Top();
}

// ---------------------------------------------------------------- what the router has decided

void CKivRouting::ListStranger(int id)
{
    CDataUser stranger;
    stranger.m_nId = id;
    CString name;
    name.Format("%d", id);
    stranger.m_bstrName = name.GetString();
    auto* block = new UserInfoBlock;
    block->userid = id;
    block->gid = 2;
    AfxBeginThread(ThreadGetUserInfo, block);
    m_main.m_listStranger.AddUser(&stranger, 1);
    Relayout(m_main.m_listStranger);
}

void CKivRouting::ListMember(CDataGroup* group, int id)
{
    m_main.m_listGroup.UpdateGroupMember(id, group->m_nId, "", "", "", 0, 0);
    auto* block = new UserInfoBlock;
    block->userid = id;
    block->gid = group->m_nId;
    AfxBeginThread(ThreadGetUserInfo, block);
}

void CKivRouting::PlaySound(bool group)
{
    CKivApp* app = GetKivApp();
    // Lines brought back at login came earlier: they are not rung in again.
    if (!app || app->m_nSoundOff != 0 || m_bRestoring) return;
    ::PlaySound(group ? app->m_strGroupSound : app->m_strFriendSound, nullptr, SND_FILENAME | SND_NODEFAULT | SND_ASYNC);
}

DisplayRewrite CKivRouting::Rewrite(int gid)
{
    DisplayRewrite rewrite;
    rewrite.filesFolder = FilesFolder();
    rewrite.webBase = GetEndpointConfig().webBaseUrl;
    rewrite.gid = gid;
    return rewrite;
}

void CKivRouting::ShowLine(CDataUser* rec, const lum_thrift::StructMessage& line)
{
    // The line as shown is made only for a window that shows it; a line
    // queued for later is made when the window opens.
    bool cut = false;
    const std::string shown = ShownContent(line.content, kShownBodyBytes, &cut);
    DisplayRewrite rewrite = Rewrite(line.gid);
    CString display = DisplayMarkupOf(shown, rewrite);
    if (cut) display += kCutBodyNote;
    if (auto* chat = dynamic_cast<CKivDlgChatUser*>(rec->m_dlgChat)) {
        // Pictures the sender's line shows come from the sender; offered
        // files wait for the user to accept them.
        chat->ShowUserMessage(display, CString(line.sendTime.c_str()),
                              rewrite.missingPictures.empty() ? nullptr : &rewrite.missingPictures);
        FlashIfAway(chat);
        Shown(line);
    }
}

void CKivRouting::ShowLine(CDataGroup* group, const lum_thrift::StructMessage& line, bool newMember)
{
    bool cut = false;
    const std::string shown = ShownContent(line.content, kShownBodyBytes, &cut);
    DisplayRewrite rewrite = Rewrite(line.gid);
    CString display = DisplayMarkupOf(shown, rewrite);
    if (cut) display += kCutBodyNote;
    if (auto* chat = dynamic_cast<CKivDlgChatGroup*>(group->m_dlgChat)) {
        // The member list changes only when the line brought a new member.
        if (newMember) chat->RefreshMembers();
        chat->ShowGroupMessage(line.fromid, display, CString(line.sendTime.c_str()),
                               rewrite.missingPictures.empty() ? nullptr : &rewrite.missingPictures);
        FlashIfAway(chat);
        Shown(line);
    }
}

void CKivRouting::ShowJoinRequest(CDataGroup* group, const lum_thrift::StructMessage& line)
{
    const XMLNode info = NoticeInfoOf(line.content);
    const CString fromName = CleanNoticeName(AttributeText(info, "fromname"));
    const int requester = line.fromid;
    const int stamp = atoi(CTime::GetCurrentTime().Format("%H%M%S"));
    CString text;
    text.Format("%s(%d)申请加入该群，<span id='joinGroup_%d_%d'><a href='#' "
                "onclick='parent.IsAccessJoinGroup(%d,1,%d);'>同意</a>或<a href='#' "
                "onclick='parent.IsAccessJoinGroup(%d,0,%d);'>拒绝</a></span>",
                EscapeHtml(fromName).GetString(), requester, requester, stamp, requester, stamp, requester, stamp);
    if (auto* chat = dynamic_cast<CKivDlgChatGroup*>(group->m_dlgChat)) {
        chat->ShowGroupMessage(0, text, CString(line.sendTime.c_str()));
        FlashIfAway(chat);
        Shown(line);
    }
}

void CKivRouting::Wait(CData* rec, const lum_thrift::StructMessage& line)
{
    rec->AddMsgToUnreadNews(UnreadLineOf(line));
    m_main.m_stackNewMsg.Push(rec);
}

void CKivRouting::StopWaiting(CData* rec)
{
    m_main.m_stackNewMsg.Remove(rec);
    rec->ClearUnreadNews();
}

bool CKivRouting::OpenChatWindow(CData* rec)
{
    if (!rec->m_dlgChat) {
        if (rec->m_nIsGroup == 1)
            m_main.m_listGroup.OpenGroupChat(static_cast<CDataGroup*>(rec));
        else
            m_main.m_listFriend.OpenChat(static_cast<CDataUser*>(rec));
        // The pane keeps the lines until its page has loaded: no wait here.
    }
    CWnd* chat = rec->m_dlgChat;
    if (!chat || !chat->m_hWnd) return false;
    chat->ShowWindow(SW_SHOW);
    chat->SetForegroundWindow();
    chat->UpdateWindow();
    return true;
}

void CKivRouting::Deliver(const lum_thrift::StructMessage& line)
{
    m_main.SendMessage(MessageKindOf(line) == 0 ? UM_USER_MESSAGE : UM_GROUP_MESSAGE, 0,
                       reinterpret_cast<LPARAM>(const_cast<lum_thrift::StructMessage*>(&line)));
}

// ---------------------------------------------------------------- what the history keeps

void CKivRouting::Shown(const lum_thrift::StructMessage& line)
{
    // Its unread mark goes, in the background: the window never waits for
    // the disk.
    HistoryChange change;
    change.shown.push_back(UnreadLineOf(line));
    m_main.m_history->Queue(m_main.m_nStoreUserId, std::move(change));
}

ReceivedPlace CKivRouting::PlaceOf(const lum_thrift::StructMessage& line, ReceivedKind kind)
{
    ReceivedPlace place;
    switch (kind) {
    case ReceivedKind::kUserLine: {
        // Filed under the record the router gives it, as the window that
        // shows it files the lines written there.
        bool newStranger = false;
        if (const CDataUser* rec = m_main.m_router.RecordOfUserLine(line, &newStranger))
            place = ReceivedPlace{true, true, rec->m_nId, rec->m_nGroupId, rec->m_nGroupId};
        else if (newStranger)
            place = ReceivedPlace{true, true, line.fromid, kStrangerList, kStrangerList};
        break;
    }
    case ReceivedKind::kGroupLine:
        if (const CDataGroup* group = m_main.m_book.GroupOf(line.gid))
            place = ReceivedPlace{true, true, line.fromid, group->m_nId, group->m_nStyle == 4 ? 4 : 3};
        break;
    case ReceivedKind::kJoinRequest:
        // Only kept unread: a request is no line of the history.
        if (m_main.m_book.GroupOf(line.gid)) place.taken = true;
        break;
    case ReceivedKind::kOther:
        break;
    }
    return place;
}

void CKivRouting::RestoreUnread()
{
    // A line is told apart by its sender, list or group, kind, time and body
    // (lines alike in all of these are as good as one another).
    using Key = std::tuple<int, int, int, std::string, std::string>;
    auto keyOfLine = [](const UnreadLine& line) {
        return Key(line.fromid, line.gid, line.msgType, line.sendTime, line.content);
    };
    // What the history writer still has for the store counts as stored:
    // lines to be kept unread (unless written meanwhile, and read from the
    // store as well) and lines shown whose marks are to go.
    std::vector<UnreadLine> toKeep, toDrop, kept;
    m_main.m_history->WaitingLines(m_main.m_nStoreUserId, &toKeep, &toDrop);
    m_main.m_dbMsg.GetUnread(&kept);
    std::multiset<Key> stored;
    for (const UnreadLine& line : kept) stored.insert(keyOfLine(line));
    for (UnreadLine& line : toKeep) {
        auto same = stored.find(keyOfLine(line));
        if (same != stored.end())
            stored.erase(same);
        else
            kept.push_back(std::move(line));
    }
    for (const UnreadLine& line : toDrop) {
        const Key key = keyOfLine(line);
        auto same = std::find_if(kept.begin(), kept.end(), [&](const UnreadLine& k) { return keyOfLine(k) == key; });
        if (same != kept.end()) kept.erase(same);
    }
    if (kept.empty()) return;
    // What still waits in the records (a login again in the same run) is
    // not brought in a second time.
    std::multiset<Key> waiting;
    auto collect = [&](const CData* rec) {
        for (const UnreadLine& q : rec->m_vecUnread) waiting.insert(keyOfLine(q));
    };
    for (const auto& entry : m_main.m_listFriend.m_mapUsers) collect(entry.second);
    for (const auto& entry : m_main.m_listStranger.m_mapUsers) collect(entry.second);
    for (const auto& entry : m_main.m_listGroup.m_mapGroups) {
        collect(entry.second);
        for (const auto& member : entry.second->m_mapMembers) collect(member.second);
    }
    m_bRestoring = true;
    for (const UnreadLine& unread : kept) {
        auto same = waiting.find(keyOfLine(unread));
        if (same != waiting.end()) {
            waiting.erase(same);
            continue;
        }
        const lum_thrift::StructMessage line = LineOfUnread(unread);
        switch (ReceivedKindOf(line)) {
        case ReceivedKind::kUserLine:
            m_main.m_router.RouteUserLine(line);
            break;
        case ReceivedKind::kGroupLine:
            m_main.m_router.RouteGroupLine(line);
            break;
        case ReceivedKind::kJoinRequest:
            m_main.m_router.RouteJoinRequest(line);
            break;
        case ReceivedKind::kOther:
            break;
        }
    }
    m_bRestoring = false;
}
