/*
 * Builds a search drop-down under a search box. ShowSearchDropDown matches the box text against
 * the friend and group lists' records, keeps one CDlgSearchListctrl per main window in a
 * function-local map, creates it from a template registered in code, fills it and sizes it to the
 * results. CKivSearchList paints each result row from a row-to-record vector and a map keyed by
 * (group flag, id); AddResults fills both and ClearResults empties them. A click on a row opens
 * that contact's or group's chat. The two links hand the search text to the Sorvan plug-in, which
 * is loaded on first use and kept until the drop-down is destroyed.
 */
#include "Lum/contacts/KivSearchList.h"

#include "Lum/KivMessages.h"

#include "Common/controls/GdiPlusBitmap.h"
#include "Lum/KivApp.h"
#include "Lum/contacts/KivGroupListCtrl.h"
#include "Lum/contacts/KivUsersListCtrl.h"
#include "Lum/modules/PluginModule.h"
#include "platform/codepage.h"
#include "platform/dialog.h"
#include "plugins/Sorvan/SorvanExports.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const UINT kPngDefaultUserHead = 149;
const UINT kPngDefaultGroupHead = 153;
// kRowHeight sets the list's row height in OnInitDialog and also sizes the drop-down in
// ShowSearchDropDown, so both depend on this one constant.
const int kRowHeight = 27;
// Caps the number of rows the drop-down is sized for; results past the cap are still inserted
// below the visible rows.
const int kMaxRows = 12;

const char* const kSorvanUserFailure = "加载Sorvan.dll失败,未能实现查找功能";
const char* const kSorvanGroupFailure = "加载Sorvan.dll失败,未能实现查找更多群功能";

bool IsNumber(const CString& text)
{
    const char* s = text.GetString();
    // strspn counts the leading digits, so "123" gives 3 == 3 and passes, while "12a" gives 2 != 3
    // and fails; an empty string passes as 0 == 0.
    return std::strspn(s, "0123456789") == std::strlen(s);
}

// The drop-downs by main window.
std::map<CWnd*, std::unique_ptr<CDlgSearchListctrl>>& DropDowns()
{
    // The map owns each drop-down; an entry lives until ReleaseSearchDropDown erases it, which
    // runs the destructor that destroys the dialog and releases its plug-in.
    static std::map<CWnd*, std::unique_ptr<CDlgSearchListctrl>> all;
    return all;
}

// WM_SIZE places the controls: they start at 0,0 and 10 x 10.
DialogItemTemplate Item(const char* className, UINT id, const char* text, DWORD style = 0)
{
    return DialogItem(className, id, 0, 0, 10, 10, style, text);
}

// Template 155: 168 x 183 dialog units; WM_SIZE places the controls.
void RegisterSearchTemplate()
{
    // The template is registered once per process; later calls return at once.
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate t;
    t.id = IDD_DLG_SEARCH_LIST;
    t.cx = 168;
    t.cy = 183;
    t.dialogUnits = true;
    t.style = WS_POPUP;
    t.items = {
        Item("SysListView32", IDC_LIST_SEARCH, "",
             LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER | WS_TABSTOP),
        Item("Static", IDC_STATIC_SEARCH_USERS, ""),
        Item("Static", IDC_STATIC_SEARCH_GROUPS, ""),
        Item(WC_LINK, IDC_LINK_MORE_USERS, "<a>更多用户</a>"),
        Item(WC_LINK, IDC_LINK_MORE_GROUPS, "<a>更多群组</a>"),
    };
    // Registration must happen before Create looks the template up; CreateDropDown keeps that
    // order.
    RegisterDialogTemplate(AfxGetInstanceHandle(), t);
}

}  // namespace

// ---------------------------------------------------------------- matching

bool SearchMatches(const char* name, int id, const CString& text)
{
    // A null name skips the name test; the name test is a byte-wise substring search, so "nn"
    // matches "Anna".
    if (name && std::strstr(name, text.GetString())) return true;
    // Only all-digit text is tried against the id: id 10023 is formatted as "10023", which
    // contains "002" and so matches, while "3a" is not tried.
    if (!IsNumber(text)) return false;
    // 16 bytes hold any 32-bit int in decimal, with its sign and the terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", id);
    return std::strstr(digits, text.GetString()) != nullptr;
}

void SearchUsers(const CKivUsersListCtrl& list, CString text, SearchResultSet& out)
{
    // Every friend whose name or id matches goes into the set, which holds each record pointer
    // once.
    for (const auto& entry : list.m_mapUsers)
        if (SearchMatches(static_cast<const char*>(entry.second->m_bstrName), entry.first, text))
            out.insert(entry.second);
}

void SearchGroups(const CKivGroupListCtrl& list, CString text, SearchResultSet& out)
{
    // Groups go into the same set as users; AddResults later tells them apart by m_nIsGroup.
    for (const auto& entry : list.m_mapGroups)
        if (SearchMatches(static_cast<const char*>(entry.second->m_bstrName), entry.first, text))
            out.insert(entry.second);
}

// ---------------------------------------------------------------- the list

IMPLEMENT_DYNAMIC(CKivSearchList, CListCtrlEx)

CKivSearchList::CKivSearchList()
{
    m_clrBorder = 0xFFFFFFFF;
    // The default images are owned copies, freed in the destructor; DrawItem uses them for records
    // that have no head image.
    m_pDefaultUserHead = CopyPngResource(kPngDefaultUserHead, AfxGetInstanceHandle());
    m_pDefaultGroupHead = CopyPngResource(kPngDefaultGroupHead, AfxGetInstanceHandle());
}

CKivSearchList::~CKivSearchList()
{
    delete m_pDefaultUserHead;
    delete m_pDefaultGroupHead;
}

CData* CKivSearchList::RecordAt(int row) const
{
    // Out-of-range rows, including -1, give null instead of indexing the vector.
    return row >= 0 && row < static_cast<int>(m_vecRows.size()) ? m_vecRows[row] : nullptr;
}

void CKivSearchList::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // Painting needs both the row buffer and the back buffer; without either, nothing is drawn.
    if (!dis || !m_pRowGraphics || !m_pBackGraphics) return;
    const CData* rec = RecordAt(static_cast<int>(dis->itemID));
    // A row is painted only while its record is still registered under its (group flag, id) key.
    // Any m_nIsGroup other than 1 counts as a user, the same as in AddResults.
    if (!rec || !m_mapResults.count({rec->m_nIsGroup == 1 ? 1 : 0, rec->m_nId})) return;
    Gdiplus::Graphics* g = m_pRowGraphics;

    // The row is composed off-screen in m_pRowBitmap (background, head, name) and then copied in
    // one step to the back buffer at the row's top.
    Gdiplus::SolidBrush back(RowColor(static_cast<int>(dis->itemID)));
    g->FillRectangle(&back, 0, 0, Width(), m_nRowHeight);

    Gdiplus::Bitmap* head = rec->m_imgHead;
    if (!head) head = rec->m_nIsGroup == 1 ? m_pDefaultGroupHead : m_pDefaultUserHead;
    // The head is scaled from its full pixel size into a 22 x 22 square at (4, 2), so an image of
    // any size fits the 27-pixel row.
    if (head)
        g->DrawImage(head, Gdiplus::Rect(4, 2, 22, 22), 0, 0, static_cast<Gdiplus::INT>(head->GetWidth()),
                     static_cast<Gdiplus::INT>(head->GetHeight()), Gdiplus::UnitPixel);

    if (m_pFont && m_pNameBrush) {
        // Names are held as ANSI bytes and are converted with the system code page for GDI+.
        const std::wstring name = MultiByteToWide(CP_ACP, static_cast<const char*>(rec->m_bstrName));
        const Gdiplus::RectF layout(30, 8, static_cast<Gdiplus::REAL>(Width()), static_cast<Gdiplus::REAL>(m_nRowHeight));
        g->DrawString(name.c_str(), static_cast<Gdiplus::INT>(name.size()), m_pFont, layout, nullptr, m_pNameBrush);
    }
    m_pBackGraphics->DrawImage(m_pRowBitmap, 0, static_cast<Gdiplus::INT>(dis->rcItem.top));
}

// ---------------------------------------------------------------- the drop-down

BEGIN_MESSAGE_MAP(CDlgSearchListctrl, CDialogEx)
    ON_WM_CTLCOLOR()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_NOTIFY(NM_CLICK, IDC_LINK_MORE_USERS, OnMoreUsers)
    ON_NOTIFY(NM_CLICK, IDC_LINK_MORE_GROUPS, OnMoreGroups)
    ON_NOTIFY(NM_CLICK, IDC_LIST_SEARCH, OnClickList)
END_MESSAGE_MAP()

CDlgSearchListctrl::CDlgSearchListctrl() : CDialogEx(IDD_DLG_SEARCH_LIST, nullptr) {}

CDlgSearchListctrl::~CDlgSearchListctrl()
{
    // The window is destroyed before the plug-in module is released.
    if (m_hWnd) DestroyWindow();
    HMODULE sorvan = m_hPlugin;
    m_hPlugin = nullptr;
    ReleasePluginModule(sorvan, false);
}

BOOL CDlgSearchListctrl::CreateDropDown(CWnd* owner)
{
    // Registers the in-code template before Create looks it up by IDD_DLG_SEARCH_LIST.
    RegisterSearchTemplate();
    return Create(IDD_DLG_SEARCH_LIST, owner);
}

void CDlgSearchListctrl::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    // DDX attaches the template's five controls to their members during CDialogEx::OnInitDialog.
    // Before that, OnSize finds no list window and returns.
    DDX_Control(dx, IDC_LIST_SEARCH, m_list);
    DDX_Control(dx, IDC_STATIC_SEARCH_USERS, m_staticUsers);
    DDX_Control(dx, IDC_STATIC_SEARCH_GROUPS, m_staticGroups);
    DDX_Control(dx, IDC_LINK_MORE_USERS, m_linkUsers);
    DDX_Control(dx, IDC_LINK_MORE_GROUPS, m_linkGroups);
}

BOOL CDlgSearchListctrl::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetBackgroundColor(RGB(197, 197, 197));
    // This brush and the text background set in OnCtlColor use the same colour, so the text of the
    // static lines blends with their fill.
    m_brushStatic.CreateSolidBrush(RGB(225, 244, 255));
    m_list.SetRowHeight(kRowHeight);
    m_list.m_clrBack = 0xFFFFFFFF;
    m_list.m_clrHover = 0xFFA3D2DE;
    m_list.m_clrSelect = 0xFFFFEFB1;
    CRect r;
    GetClientRect(&r);
    // OnSize returns early until m_list is attached. Calling it here places the controls for the
    // size the dialog was created with.
    OnSize(SIZE_RESTORED, r.Width(), r.Height());
    return TRUE;
}

HBRUSH CDlgSearchListctrl::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    HBRUSH brush = CDialogEx::OnCtlColor(dc, wnd, ctlColor);
    // Only static controls (the two search lines) get the red text and the light-blue fill; all
    // other controls keep the default brush.
    if (ctlColor == CTLCOLOR_STATIC && dc) {
        dc->SetTextColor(RGB(255, 0, 0));
        dc->SetBkColor(RGB(225, 244, 255));
        return static_cast<HBRUSH>(m_brushStatic.GetSafeHandle());
    }
    return brush;
}

void CDlgSearchListctrl::OnSize(UINT type, int cx, int cy)
{
    CDialogEx::OnSize(type, cx, cy);
    if (!m_list.m_hWnd) return;
    // Layout example: a client height of 139 (three rows) gives an 81-pixel list at y 1, the user
    // line at y 83 and the group line at y 111, each 27 high. The links sit 6 pixels into their
    // lines and 60 pixels from the right edge.
    m_list.MoveWindow(1, 1, cx - 2, cy - 58);
    m_list.SetColumnWidth(0, cx - 2);
    m_staticUsers.MoveWindow(2, cy - 56, cx - 4, 27);
    m_staticGroups.MoveWindow(2, cy - 28, cx - 4, 27);
    m_linkUsers.MoveWindow(cx - 60, cy - 50, 50, 17);
    m_linkGroups.MoveWindow(cx - 60, cy - 22, 50, 17);
}

void CDlgSearchListctrl::OnLButtonDown(UINT flags, CPoint point)
{
    // A click beside the rows closes the drop-down.
    ShowWindow(SW_HIDE);
    CDialogEx::OnLButtonDown(flags, point);
}

void CDlgSearchListctrl::SetSearchText(CString text)
{
    m_strSearch = text;
    // Both search lines show the text after three spaces, leaving the right end for the links.
    m_staticUsers.SetWindowText("   " + text);
    m_staticGroups.SetWindowText("   " + text);
    // Each new search text empties the previous results, so AddResults always starts from an empty
    // list.
    ClearResults();
}

void CDlgSearchListctrl::ClearResults()
{
    // Clearing the back buffer to the list colour wipes the rows painted for the last search.
    if (m_list.m_pBackGraphics) m_list.m_pBackGraphics->Clear(Gdiplus::Color(m_list.m_clrBack));
    m_list.m_mapResults.clear();
    m_list.m_vecRows.clear();
    if (m_list.m_hWnd) m_list.DeleteAllItems();
}

void CDlgSearchListctrl::AddResults(const SearchResultSet& results)
{
    for (CData* rec : results) {
        const auto key = std::make_pair(rec->m_nIsGroup == 1 ? 1 : 0, rec->m_nId);
        // A record already listed under the same (group flag, id) is skipped. A user and a group
        // with equal ids both appear, but one key never appears twice.
        if (m_list.m_mapResults.count(key)) continue;
        m_list.m_mapResults[key] = rec;
        // Text and item data in one insertion.
        LVITEM item;
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(m_list.m_vecRows.size());
        item.pszText = const_cast<LPTSTR>(static_cast<const char*>(rec->m_bstrName));
        // The item data carries the record's id.
        item.lParam = static_cast<LPARAM>(rec->m_nId);
        const int row = m_list.InsertItem(&item);
        if (row < 0) continue;
        // Items are appended at the current row count. If InsertItem returns a different index,
        // the vector grows to that index so that RecordAt still finds the record by row.
        if (static_cast<int>(m_list.m_vecRows.size()) <= row) m_list.m_vecRows.resize(row + 1, nullptr);
        m_list.m_vecRows[row] = rec;
    }
}

void CDlgSearchListctrl::OpenResult(int row)
{
    CData* rec = m_list.RecordAt(row);
    // Rows without a record, and records with an id of 0 or below, open nothing.
    if (!rec || rec->m_nId <= 0) return;
    // Lines waiting for the contact or group are shown, and stored, as its
    // chat opens, the way the lists and the tray open it; then it waits no
    // more.
    KivRouter* router = m_pFriends ? m_pFriends->m_pRouter : m_pGroups ? m_pGroups->m_pRouter : nullptr;
    if (router) {
        router->OpenChat(rec);
        return;
    }
    // Without a router, the record's group flag picks which list opens it; if that list is not
    // set, nothing happens.
    if (rec->m_nIsGroup == 1) {
        if (!m_pGroups) return;
        m_pGroups->OpenGroupChat(static_cast<CDataGroup*>(rec));
    } else {
        if (!m_pFriends) return;
        m_pFriends->OpenChat(static_cast<CDataUser*>(rec));
    }
    // The chat is shown and brought forward only when a chat window with a live handle exists.
    CWnd* chat = rec->m_dlgChat;
    if (!chat || !chat->m_hWnd) return;
    chat->ShowWindow(SW_SHOW);
    chat->SetForegroundWindow();
}

HMODULE CDlgSearchListctrl::Sorvan(const char* failureText)
{
    // The plug-in is loaded on the first link click and then reused. A failed load leaves
    // m_hPlugin null, so the next click tries again; the failure text goes to the loader with each
    // attempt.
    if (!m_hPlugin) m_hPlugin = LoadPluginModule("Sorvan.dll", failureText);
    return m_hPlugin;
}

void CDlgSearchListctrl::OnMoreUsers(NMHDR*, LRESULT* result)
{
    if (result) *result = 0;
    if (HMODULE sorvan = Sorvan(kSorvanUserFailure)) {
        // The export is looked up on every click; if it is missing, nothing is shown, and the
        // drop-down still hides.
        if (auto show = PluginExport(sorvan, SorvanExports::showUser))
            show(m_strSearch, OwnId(), OwnAccount(), m_hMainWnd, m_pUserStore, OwnVerifyCode());
    }
    ShowWindow(SW_HIDE);
}

void CDlgSearchListctrl::OnMoreGroups(NMHDR*, LRESULT* result)
{
    if (result) *result = 0;
    if (HMODULE sorvan = Sorvan(kSorvanGroupFailure)) {
        // Unlike the user search, the group search export receives no main-window handle.
        if (auto show = PluginExport(sorvan, SorvanExports::showGroup))
            show(m_strSearch, OwnId(), OwnAccount(), m_pUserStore, OwnVerifyCode());
    }
    ShowWindow(SW_HIDE);
}

void CDlgSearchListctrl::OnClickList(NMHDR* nm, LRESULT* result)
{
    if (result) *result = 0;
    const auto* item = reinterpret_cast<NMITEMACTIVATE*>(nm);
    // A click below the rows (iItem -1) is ignored and leaves the drop-down open.
    if (!item || item->iItem < 0) return;
    OpenResult(item->iItem);
    ShowWindow(SW_HIDE);
}

// ---------------------------------------------------------------- the main window's side

CDlgSearchListctrl* FindSearchDropDown(CWnd* main)
{
    auto it = DropDowns().find(main);
    // Returns null for a main window that never showed a drop-down or whose drop-down was
    // released.
    return it == DropDowns().end() ? nullptr : it->second.get();
}

void ReleaseSearchDropDown(CWnd* main)
{
    DropDowns().erase(main);
}

void ShowSearchDropDown(CWnd* main, CWnd& box, CKivUsersListCtrl& friends, CKivGroupListCtrl& groups,
                        CFileDbUser* userStore)
{
    CString text;
    box.GetWindowText(text);
    // An empty box, or a null main window, shows nothing and leaves any existing drop-down as it
    // is.
    if (text.IsEmpty() || !main) return;

    SearchResultSet results;
    SearchUsers(friends, text, results);
    SearchGroups(groups, text, results);

    std::unique_ptr<CDlgSearchListctrl>& slot = DropDowns()[main];
    // The drop-down is made on the first search of each main window and reused afterwards. The
    // list pointers, the store and the window handle are set again on every call.
    if (!slot) slot = std::make_unique<CDlgSearchListctrl>();
    CDlgSearchListctrl& drop = *slot;
    drop.m_pFriends = &friends;
    drop.m_pGroups = &groups;
    drop.m_pUserStore = userStore;
    drop.m_hMainWnd = main->m_hWnd;
    // If creation fails, the windowless object stays in the map, and the next call tries Create
    // again.
    if (!drop.m_hWnd && !drop.CreateDropDown(main)) return;
    // SetSearchText must come before AddResults, because it clears the previous results.
    drop.SetSearchText(text);
    drop.AddResults(results);

    // From 21 pixels below the box's top, as wide as the box, as high as its
    // rows (at most 12) need whole: the list lies one pixel in and leaves 58
    // pixels below it to the two search lines (OnSize).
    CRect r;
    box.GetWindowRect(&r);
    // Height example: 20 results give 12 rows, so 12 * 27 + 58 = 382 pixels; no results give 58
    // pixels, only the two search lines.
    const int rows = static_cast<int>(results.size()) < kMaxRows ? static_cast<int>(results.size()) : kMaxRows;
    drop.MoveWindow(r.left, r.top + 21, r.Width(), rows * kRowHeight + 58);
    drop.ShowWindow(SW_SHOW);
    drop.Invalidate();
}
