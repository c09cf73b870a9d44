/*
 * Keeps one heap copy of each contact in m_mapUsers, keyed by id, while each list row carries that
 * id as item data. Painting, double clicks and menu commands go from the row to the id and then to
 * the copy. AddUser makes or refreshes a copy; DropRecord and DeleteAllUsers free copies after
 * taking them off the unread-sender stack; OnHeadsArrived draws the head images that the head
 * listener delivers. Menu commands read the row at the selection mark, ask for confirmation before
 * a removal, start a worker thread for the service side and update the list at once.
 */
#include "Lum/contacts/KivUsersListCtrl.h"

#include "base/MenuCommands.h"
#include "Common/controls/GdiPlusBitmap.h"
#include "Common/stores/FileDB.h"
#include "Lum/KivApp.h"
#include "Lum/KivMessages.h"
#include "Lum/modules/PluginModule.h"
#include "Lum/session/Workers.h"
#include "base/WndMenu.h"
#include "platform/codepage.h"
#include "platform/threads.h"

#include <string>

namespace {

// Images of the client's resources.
const UINT kPngDefaultHead = 149;
// The constructor loads these into m_pStateIcons in the order kPngStatePc, kPngStateWeb,
// kPngStateMobile, kPngStateWap, kPngStateSms, and DrawItem's status switch depends on that order.
const UINT kPngStateMobile = 207;
const UINT kPngStatePc = 208;
const UINT kPngStateSms = 209;
const UINT kPngStateWap = 210;
const UINT kPngStateWeb = 214;

}  // namespace

CString CKivUsersListCtrl::RowText(const CDataUser* rec)
{
    // Example: a contact with neither a remark nor a name shows IdText of its id.
    if (!rec->m_strRemark.IsEmpty()) return rec->m_strRemark;
    const CString name(static_cast<const char*>(rec->m_bstrName));
    if (!name.IsEmpty()) return name;
    return IdText(rec->m_nId);
}

// The hooks start empty, and every call site checks a hook before calling it.
std::function<CWnd*(ChatHost*, CDataUser*)> CKivUsersListCtrl::s_createChat;
std::function<void(CWnd*)> CKivUsersListCtrl::s_sendFile;
std::function<void(CDataUser*)> CKivUsersListCtrl::s_loadHead;
std::function<void(CKivUsersListCtrl*, UINT, int, const CString&)> CKivUsersListCtrl::s_pluginCommand;

IMPLEMENT_DYNAMIC(CKivUsersListCtrl, CListCtrlEx)

BEGIN_MESSAGE_MAP(CKivUsersListCtrl, CListCtrlEx)
    ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
    ON_NOTIFY_REFLECT(NM_RCLICK, OnRClick)
    ON_COMMAND(IDM_DELETE_FRIEND, OnDeleteFriend)
    ON_COMMAND(IDM_SEND_MESSAGE, OnSendMessage)
    ON_COMMAND(IDM_SMS_NOTICE, OnSmsNotice)
    ON_COMMAND(IDM_SEND_FILE, OnSendFile)
    ON_COMMAND(IDM_ADD_FRIEND, OnAddFriend)
    ON_COMMAND(IDM_VIEW_HISTORY, OnHistory)
    ON_COMMAND(IDM_VIEW_INFO, OnViewInfo)
    ON_COMMAND(IDM_MOVE_TO_BLACK, OnMoveToBlack)
    ON_COMMAND(IDM_INVITE_TO_GROUP, OnInviteToGroup)
    ON_COMMAND(IDM_ADD_AS_FRIEND, OnAddAsFriend)
    ON_COMMAND(IDM_EDIT_REMARK, OnEditRemark)
    ON_COMMAND(IDM_SHOW_BLACK_LIST, OnBlackList)
    ON_COMMAND(IDM_DELETE_STRANGER, OnDeleteStranger)
    ON_MESSAGE(UM_REMARK_CHANGED, OnRemarkChanged)
END_MESSAGE_MAP()

CKivUsersListCtrl::CKivUsersListCtrl()
{
    m_pDefaultHead = LoadPng(kPngDefaultHead);
    const UINT states[5] = {kPngStatePc, kPngStateWeb, kPngStateMobile, kPngStateWap, kPngStateSms};
    for (int i = 0; i < 5; ++i) m_pStateIcons[i] = LoadPng(states[i]);
    // The listener captures this; the destructor removes it first, so no batch is delivered to a
    // freed list.
    m_nHeadListener =
        lumheads::AddHeadListener([this](const std::vector<const lumheads::Head*>& batch) { OnHeadsArrived(batch); });
}

CKivUsersListCtrl::~CKivUsersListCtrl()
{
    lumheads::RemoveHeadListener(m_nHeadListener);
    for (auto& entry : m_mapUsers) {
        // Each record is taken off the unread stack before it is freed, so the stack keeps no
        // pointer to freed memory.
        if (m_pStackNewMsg && m_pStackNewMsg->Contains(entry.second)) m_pStackNewMsg->Remove(entry.second);
        delete entry.second;
    }
    m_mapUsers.clear();
    delete m_pDefaultHead;
    for (Gdiplus::Bitmap*& icon : m_pStateIcons) {
        delete icon;
        icon = nullptr;
    }
    // The module the list loaded last goes with the list (no export is
    // called; its windows close as it is unloaded), while the window layer
    // is still there to close them.
    HMODULE module = m_hPlugin;
    m_hPlugin = nullptr;
    ReleasePluginModule(module, false);
}

int CKivUsersListCtrl::FindRow(int id) const
{
    auto it = m_mapUsers.find(id);
    return FindRecordRow(id, it != m_mapUsers.end() ? it->second : nullptr);
}

void CKivUsersListCtrl::FetchHead(CDataUser* copy)
{
    CKivApp* app = GetKivApp();
    // The user's own record takes its head from the app's own-user data instead of a download;
    // other ids go to the head-loader hook if it is set.
    if (app && copy->m_nId == app->GetOwnUserId()) copy->FromUserHead(&app->m_userSelf);
    else if (s_loadHead) s_loadHead(copy);
}

void CKivUsersListCtrl::OnHeadsArrived(const std::vector<const lumheads::Head*>& batch)
{
    // The friend and stranger lists keep their records' heads in the store;
    // a member list's records are copies of the group list's, which keeps them.
    auto* store = m_nListId == 1 || m_nListId == 2 ? static_cast<CFileDB*>(m_pUserStore) : nullptr;
    bool changed = false;
    for (const lumheads::Head* head : batch) {
        // Group heads, heads without an image, and ids this list does not hold are skipped.
        if (head->group || !head->image) continue;
        auto it = m_mapUsers.find(head->id);
        if (it == m_mapUsers.end()) continue;
        // The store batch opens at the first head that changes a record and closes after the loop.
        // A batch with no matching records touches neither the store nor the window.
        if (!changed && store) store->BeginBatch();
        changed = true;
        DrawLoadedHead(it->second, head->image);
        if (store) it->second->Update(store);
    }
    if (!changed) return;
    if (store) store->EndBatch();
    if (m_hWnd) Invalidate();
}

int CKivUsersListCtrl::AddUser(CDataUser* rec, int fromServer)
{
    // A null record or an id of 0 or below is ignored; the result is 0 on every path.
    if (!rec || rec->m_nId <= 0) return 0;
    const int id = rec->m_nId;
    CDataUser* stored = nullptr;
    auto it = m_mapUsers.find(id);
    if (it == m_mapUsers.end()) {
        // The new row is appended, and its item data is the id, which DrawItem and every command
        // use to find the record.
        const int row = InsertItem(GetItemCount(), RowText(rec));
        SetItemData(row, static_cast<DWORD_PTR>(id));
        // The list keeps its own copy; rec stays with the caller.
        stored = new CDataUser;
        stored->FromUser(rec);
        stored->m_nAux = row;
        if (HasUnread(stored) && m_pStackNewMsg) {
            // The stack holds the list's copy from now on.
            m_pStackNewMsg->Remove(rec);
            m_pStackNewMsg->Push(stored);
        }
        m_mapUsers[id] = stored;
        // A new copy gets a head fetched when it comes from the service or has no image; a local
        // copy with an image keeps it.
        if (fromServer == 1 || !stored->m_imgHead) FetchHead(stored);
    } else {
        stored = it->second;
        const int row = FindRow(id);
        const CString name(static_cast<const char*>(rec->m_bstrName));
        // For a known contact, a non-empty remark always replaces the row text. Otherwise the text
        // changes only for a non-empty name that differs from the stored name, so an empty
        // incoming name keeps the old text.
        if (row >= 0) {
            if (!rec->m_strRemark.IsEmpty())
                SetItemText(row, 0, rec->m_strRemark);
            else if (!name.IsEmpty() && name != CString(static_cast<const char*>(stored->m_bstrName)))
                SetItemText(row, 0, name);
        }
        // This is computed before FromUser overwrites the stored copy's m_strRTime: a changed
        // time, or an incoming record without a head, triggers a new download.
        const bool refetch = rec->m_strRTime != stored->m_strRTime || !rec->m_imgHead;
        // The stored copy keeps its unread messages when the new record
        // has none (a stacked record must not lose what it is stacked for),
        // and its head image until a new one comes.
        std::vector<__StructMessage> unread = stored->m_vecUnread;
        const int unreadCount = stored->m_nUnreadCount;
        // The old image is detached before FromUser, so it can be restored if the incoming record
        // brings none, or freed if it brings a new one.
        Gdiplus::Bitmap* head = stored->m_imgHead;
        stored->m_imgHead = nullptr;
        stored->FromUser(rec);
        if (!stored->m_imgHead) stored->m_imgHead = head;
        else delete head;
        // Example: a stored copy with 2 unread messages, refreshed from a record with none, gets
        // its 2 back; an incoming record that has unread messages replaces them.
        if (!HasUnread(stored)) {
            stored->m_vecUnread = unread;
            stored->m_nUnreadCount = unreadCount;
        }
        // m_nAux holds the current row index, which is -1 when FindRow finds no row.
        stored->m_nAux = row;
        if (refetch) FetchHead(stored);
    }
    // This mark decides survival: RemoveStaleUsers drops every copy whose last AddUser had
    // fromServer 0, including copies added through AddUsers.
    stored->m_nFlag = fromServer;
    stored->m_nGroupId = m_nListId;
    // Only contacts listed by the service are written to the store.
    if (fromServer == 1) stored->Update(m_pUserStore);
    return 0;
}

int CKivUsersListCtrl::AddUsers(const std::set<CDataUser*>& records)
{
    // Each record is added with fromServer 0, so the next RemoveStaleUsers drops it unless a later
    // AddUser with 1 marks it.
    for (CDataUser* rec : records) AddUser(rec, 0);
    return 1;
}

int CKivUsersListCtrl::AddUsers(const std::map<int, CDataUser*>& records)
{
    for (const auto& entry : records) AddUser(entry.second, 0);
    return 1;
}

void CKivUsersListCtrl::DropRecord(std::map<int, CDataUser*>::iterator it, bool store)
{
    CDataUser* rec = it->second;
    // The row is deleted while the record is still in the map, because FindRow looks the id up
    // there. The map entry is erased last, since it is the iterator in use.
    DeleteRecordRow(FindRow(it->first));
    if (store) rec->Delete(m_pUserStore);
    // The stack must not keep a record that is freed here, with or without
    // unread messages.
    if (m_pStackNewMsg && m_pStackNewMsg->Contains(rec)) m_pStackNewMsg->Remove(rec);
    // Unread news is cleared before the record is freed.
    rec->ClearUnreadNews();
    delete rec;
    m_mapUsers.erase(it);
}

void CKivUsersListCtrl::RemoveStaleUsers()
{
    RemoveStaleRecords(
        m_mapUsers, [](const CDataUser* rec) { return rec->m_nFlag == 0; },
        [this](std::map<int, CDataUser*>::iterator it) { DropRecord(it); });
}

int CKivUsersListCtrl::RemoveUser(int id)
{
    return RemoveRecord(m_mapUsers, id, [this](std::map<int, CDataUser*>::iterator it) { DropRecord(it); });
}

int CKivUsersListCtrl::DropUser(int id)
{
    auto it = m_mapUsers.find(id);
    if (it == m_mapUsers.end()) return 0;
    // Passing store false keeps the record's store row.
    DropRecord(it, false);
    return 1;
}

void CKivUsersListCtrl::DeleteAllUsers()
{
    // Unlike RemoveUser, this leaves the store untouched; only the records, the stack entries and
    // the rows are cleared.
    for (auto& entry : m_mapUsers) {
        if (m_pStackNewMsg && m_pStackNewMsg->Contains(entry.second)) m_pStackNewMsg->Remove(entry.second);
        delete entry.second;
    }
    m_mapUsers.clear();
    DeleteAllItems();
    ForgetAllRows();
}

CData* CKivUsersListCtrl::GetUser(int id)
{
    auto it = m_mapUsers.find(id);
    if (it == m_mapUsers.end()) return nullptr;
    // Row indices shift as rows are removed, so m_nAux is refreshed on every lookup.
    it->second->m_nAux = FindRow(id);
    return it->second;
}

void CKivUsersListCtrl::UpdateUserInfo(int id, CString name, CString sign, CString text, int status)
{
    auto it = m_mapUsers.find(id);
    if (it == m_mapUsers.end()) return;
    CDataUser* rec = it->second;
    // Only the record changes here; the row text, the painting and the store are not touched.
    rec->m_bstrName = name.GetString();
    rec->m_bstrSign = sign.GetString();
    rec->m_strCity = text;
    rec->m_nStatus = status;
}

int CKivUsersListCtrl::OpenChat(CDataUser* rec)
{
    // A chat window is created at most once per record, and only through the hook; it is not shown
    // here.
    if (rec && !rec->m_dlgChat && s_createChat) rec->m_dlgChat = s_createChat(m_pHost, rec);
    return 1;
}

void CKivUsersListCtrl::RefreshChatWindows()
{
    for (auto& entry : m_mapUsers) LayOutAgain(entry.second->m_dlgChat);
}

void CKivUsersListCtrl::ShowChat(CDataUser* rec)
{
    // A contact with queued lines opens the way the tray opens it, so that
    // the lines are shown and stored, and then waits no more (also when the
    // message centre took it off the unread stack already).
    if (m_pRouter) {
        m_pRouter->OpenChat(rec);
        return;
    }
    // Without a router, the chat is created if needed and then brought forward.
    OpenChat(rec);
    BringForward(rec->m_dlgChat);
}

// ---------------------------------------------------------------- painting

void CKivUsersListCtrl::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis || !m_pRowGraphics || !m_pBackGraphics) return;
    // Rows are matched to records by item data (the id), not by row index.
    auto it = m_mapUsers.find(static_cast<int>(dis->itemData));
    if (it == m_mapUsers.end()) return;
    const CDataUser* rec = it->second;
    Gdiplus::Graphics* g = m_pRowGraphics;

    Gdiplus::SolidBrush back(RowColor(static_cast<int>(dis->itemID)));
    g->FillRectangle(&back, 0, 0, Width(), m_nRowHeight);

    // The head is drawn at its own pixel size at (12, 3), not scaled to a fixed box.
    Gdiplus::Bitmap* head = rec->m_imgHead ? rec->m_imgHead : m_pDefaultHead;
    if (head) g->DrawImage(head, 12, 3);

    // Icons by state: 2, 1, 3, 4, 0 are held in that order.
    Gdiplus::Bitmap* icon = nullptr;
    // Status to image: 0 to kPngStateSms, 1 to kPngStateWeb, 2 to kPngStatePc, 3 to
    // kPngStateMobile, 4 to kPngStateWap; any other status, such as 7, draws no icon.
    switch (rec->m_nStatus) {
    case 0: icon = m_pStateIcons[4]; break;
    case 1: icon = m_pStateIcons[1]; break;
    case 2: icon = m_pStateIcons[0]; break;
    case 3: icon = m_pStateIcons[2]; break;
    case 4: icon = m_pStateIcons[3]; break;
    default: break;
    }
    if (icon) g->DrawImage(icon, 60, 6);

    const CString idText = IdText(rec->m_nId);
    CString text = RowText(rec);
    text.Trim();
    // Example: remark "Tom" with id 1234 gives "Tom(1234)"; a contact with neither a remark nor a
    // name shows the id only once.
    if (text != idText) text += "(" + idText + ")";
    // Statuses 0 and 7 also get the offline mark after the text.
    if (rec->m_nStatus == 0 || rec->m_nStatus == 7) text += " [离线]";
    if (m_pFont) {
        const std::wstring wide = MultiByteToWide(CP_ACP, text.GetString());
        const Gdiplus::RectF layout(80, 12, static_cast<Gdiplus::REAL>(Width()), static_cast<Gdiplus::REAL>(m_nRowHeight));
        // An m_nReserved3 of 3 or more switches the name to the alert brush.
        Gdiplus::SolidBrush* brush = rec->m_nReserved3 >= 3 ? m_pAlertBrush : m_pNameBrush;
        if (brush) g->DrawString(wide.c_str(), static_cast<Gdiplus::INT>(wide.size()), m_pFont, layout, nullptr, brush);
        // The signature goes on the second line at (60, 32) and, like the name, is drawn only when
        // a font is set.
        const std::wstring sign = MultiByteToWide(CP_ACP, static_cast<const char*>(rec->m_bstrSign));
        if (m_pSignBrush)
            g->DrawString(sign.c_str(), static_cast<Gdiplus::INT>(sign.size()), m_pFont, Gdiplus::PointF(60, 32),
                          m_pSignBrush);
    }
    m_pBackGraphics->DrawImage(m_pRowBitmap, 0, static_cast<Gdiplus::INT>(dis->rcItem.top));
}

// ---------------------------------------------------------------- mouse

void CKivUsersListCtrl::OnDblClk(NMHDR* nm, LRESULT* result)
{
    if (result) *result = 0;
    const auto* item = reinterpret_cast<NMITEMACTIVATE*>(nm);
    // Double clicks outside any row, on a row whose id is 0 or below, or on the user's own row do
    // not open a chat.
    if (!item || item->iItem < 0 || item->iItem >= GetItemCount()) return;
    const int id = static_cast<int>(GetItemData(item->iItem));
    if (id <= 0) return;
    if (id == OwnId()) {
        AfxMessageBox("对不起，不能自己向自己发送信息！", MB_OK);
        return;
    }
    auto it = m_mapUsers.find(id);
    if (it != m_mapUsers.end()) ShowChat(it->second);
}

void CKivUsersListCtrl::OnRClick(NMHDR* nm, LRESULT* result)
{
    if (result) *result = 0;
    const auto* item = reinterpret_cast<NMITEMACTIVATE*>(nm);
    // A right click off the rows shows the blank-area menu in the friend list only; the stranger
    // list shows nothing there.
    const bool onRow = item && item->iItem >= 0;
    CWndMenu menu;
    if (m_nListId == 1) {
        if (onRow) menu.ShowFriendMenu(this, AfxGetInstanceHandle());
        else menu.ShowFriendBlankMenu(this, AfxGetInstanceHandle());
    } else if (m_nListId == 2) {
        if (onRow) menu.ShowStrangerMenu(this, AfxGetInstanceHandle());
    }
    // Member lists show their own menus.
}

// ---------------------------------------------------------------- commands

int CKivUsersListCtrl::SelectedId(CString* text) const
{
    // The selection mark, not the focused row, picks the row; a result of 0 means there is no
    // usable row.
    const int row = GetSelectionMark();
    if (row < 0 || row >= GetItemCount()) return 0;
    if (text) *text = GetItemText(row, 0);
    return static_cast<int>(GetItemData(row));
}

void CKivUsersListCtrl::OnDeleteFriend()
{
    CString text;
    const int id = SelectedId(&text);
    if (id <= 0) return;
    CString ask;
    ask.Format("您确认要删除好友 %s(%d)吗?", text.GetString(), id);
    if (AfxMessageBox(ask, MB_OKCANCEL) != IDOK) return;
    // The heap block goes to a worker thread for the service side, while the row, the store row
    // and the record are removed at once without waiting for the thread.
    auto* block = new DeleteUserBlock;
    block->deleteid = id;
    block->gid = m_nListId;
    AfxBeginThread(ThreadDeleteUser, block);
    RemoveUser(id);
}

void CKivUsersListCtrl::OnSendMessage()
{
    const int id = SelectedId();
    if (id <= 0) return;
    auto it = m_mapUsers.find(id);
    if (it != m_mapUsers.end()) ShowChat(it->second);
}

void CKivUsersListCtrl::OnSmsNotice()
{
    const int id = SelectedId();
    if (id <= 0) return;
    const CString account = OwnAccount();
    // An account with '@' after its first character is refused: "a@b" gives Find 1 and is refused,
    // while an account that starts with '@' gives 0 and passes.
    if (account.Find('@') > 0) {
        AfxMessageBox("此功能目前只对本网用户开放", MB_OK);
        return;
    }
    PluginCommand(IDM_SMS_NOTICE);
}

void CKivUsersListCtrl::OnSendFile()
{
    const int id = SelectedId();
    if (id <= 0) return;
    auto it = m_mapUsers.find(id);
    if (it == m_mapUsers.end()) return;
    CDataUser* rec = it->second;
    // The chat window is created if needed, and it must exist before the send-file hook receives
    // it.
    OpenChat(rec);
    CWnd* chat = rec->m_dlgChat;
    if (!chat || !chat->m_hWnd) return;
    chat->ShowWindow(SW_SHOW);
    chat->SetForegroundWindow();
    if (s_sendFile) s_sendFile(chat);
}

void CKivUsersListCtrl::OnMoveToBlack()
{
    CString text;
    const int id = SelectedId(&text);
    if (id <= 0) return;
    CString ask;
    ask.Format("您确认要把 %s(%d) 移至黑名单中吗?", text.GetString(), id);
    if (AfxMessageBox(ask, MB_OKCANCEL) != IDOK) return;
    // The id itself travels as the thread parameter, so nothing is allocated for this thread. The
    // contact book blocks the id, and the row is removed at once.
    AfxBeginThread(ThreadMoveUserToBlack, reinterpret_cast<LPVOID>(static_cast<intptr_t>(id)));
    if (m_pBook) m_pBook->Block(id);
    RemoveUser(id);
}

void CKivUsersListCtrl::OnDeleteStranger()
{
    const int id = SelectedId();
    if (id <= 0) return;
    // Only a known id is removed, and its store row goes with it.
    if (m_mapUsers.count(id)) RemoveUser(id);
}

void CKivUsersListCtrl::PluginCommand(UINT command)
{
    CString text;
    const int id = SelectedId(&text);
    if (id <= 0) return;
    // Plug-in commands run only on a row with a positive id; the hook receives the row text
    // exactly as shown.
    if (s_pluginCommand) s_pluginCommand(this, command, id, text);
}

void CKivUsersListCtrl::OnHistory()
{
    PluginCommand(IDM_VIEW_HISTORY);
}

void CKivUsersListCtrl::OnViewInfo()
{
    PluginCommand(IDM_VIEW_INFO);
}

void CKivUsersListCtrl::OnInviteToGroup()
{
    PluginCommand(IDM_INVITE_TO_GROUP);
}

void CKivUsersListCtrl::OnAddAsFriend()
{
    const int id = SelectedId();
    // Besides a selected row, this requires the id to be among this list's records.
    if (id <= 0 || !m_mapUsers.count(id)) return;
    PluginCommand(IDM_ADD_AS_FRIEND);
}

void CKivUsersListCtrl::OnEditRemark()
{
    PluginCommand(IDM_EDIT_REMARK);
}

// "添加好友" and "显示黑名单" are the main window's commands: they need no
// row (the blank area's menu offers "添加好友" where no row is selected).
void CKivUsersListCtrl::OnAddFriend()
{
    if (s_pluginCommand) s_pluginCommand(this, IDM_ADD_FRIEND, 0, CString());
}

void CKivUsersListCtrl::OnBlackList()
{
    if (s_pluginCommand) s_pluginCommand(this, IDM_SHOW_BLACK_LIST, 0, CString());
}

LRESULT CKivUsersListCtrl::OnRemarkChanged(WPARAM wParam, LPARAM)
{
    const auto* sender = reinterpret_cast<const CDataUser*>(wParam);
    if (!sender || sender->m_strRemark.IsEmpty()) return 0;
    auto it = m_mapUsers.find(sender->m_nId);
    if (it == m_mapUsers.end()) return 0;
    const int row = GetSelectionMark();
    // The remark is applied only when the row at the selection mark shows the sender's id;
    // otherwise the message is ignored.
    if (row < 0 || row >= GetItemCount() || static_cast<int>(GetItemData(row)) != sender->m_nId) return 0;
    SetItemText(row, 0, sender->m_strRemark);
    // The row text and the stored copy both take the remark; the store is not written here.
    it->second->m_strRemark = sender->m_strRemark;
    SendMessage(WM_SIZE, 0, 0);
    return 0;
}
