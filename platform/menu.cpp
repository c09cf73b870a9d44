/*
 * Keeps menus as item lists in a global map keyed by made-up handles, where each item is a
 * command, a separator or a nested popup handle, and each menu may have a CMenu bound to it. Menus
 * are built by the CMenu calls or parsed from a text resource by indentation. TrackPopupMenu shows
 * a menu as a stack of PopupWindow objects, with g_popups indexed by nesting level, and blocks in
 * RunModal until a popup calls EndModal with the chosen command, or 0 to cancel. Mouse events
 * captured by one popup are rerouted to whichever popup lies under the pointer. The lumui
 * functions let tests inspect the open popups and choose a command in them.
 */
#include "platform/menu.h"
#include "platform/uitest.h"

#include "platform/codepage.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/windc.h"
#include "platform/window_internal.h"

#include <wx/app.h>
#include <wx/window.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

using namespace lumui;

namespace {

// flags holds the MF_ bits without MF_BYPOSITION. A command uses id, a submenu uses popup, a
// string item uses text, and an owner-draw item keeps its item pointer in data.
struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    HMENU popup = nullptr;
    CString text;
    ULONG_PTR data = 0;
};

struct MenuData {
    std::vector<MenuItem> items;
    // object is bound, not owned. When GetSubMenu makes wrapper, object points at it.
    CMenu* object = nullptr;         // the CMenu bound to the handle, if any
    std::unique_ptr<CMenu> wrapper;  // a bound object the layer made (GetSubMenu)
};

// Owns the data of every menu. Handles are numbers starting at 0x5000 and stepping by 8; they are
// only used as map keys and are never dereferenced, and since the counter only grows they are not
// reused.
std::map<HMENU, std::unique_ptr<MenuData>> g_menus;
uintptr_t g_nextMenu = 0x5000;

MenuData* dataOf(HMENU menu)
{
    auto it = g_menus.find(menu);
    return it == g_menus.end() ? nullptr : it->second.get();
}

HMENU newMenu()
{
    HMENU h = reinterpret_cast<HMENU>(g_nextMenu);
    g_nextMenu += 8;
    g_menus[h] = std::make_unique<MenuData>();
    return h;
}

void destroyMenu(HMENU menu)
{
    MenuData* d = dataOf(menu);
    if (!d) return;
    // The popup handles are copied out before the erase frees the items. The bound CMenu loses its
    // handle first, so that the wrapper's destructor, which runs during the erase, finds no handle
    // and does nothing. Submenus are destroyed afterwards, including any that have an object of
    // their own.
    std::vector<HMENU> subs;
    for (const MenuItem& i : d->items)
        if (i.popup) subs.push_back(i.popup);
    if (d->object) d->object->m_hMenu = nullptr;
    g_menus.erase(menu);
    for (HMENU s : subs) destroyMenu(s);
}

// Finds an item by command id (searching nested popups) or by position.
bool locate(HMENU menu, UINT position, UINT flags, HMENU* owner, size_t* index)
{
    MenuData* d = dataOf(menu);
    if (!d) return false;
    // By position, only this menu's own items count.
    if (flags & MF_BYPOSITION) {
        if (position >= d->items.size()) return false;
        *owner = menu;
        *index = position;
        return true;
    }
    // By command, the search is depth-first in item order, so a popup is searched before the items
    // that follow it, and the first match wins. Separators and popup items never match an id.
    for (size_t i = 0; i < d->items.size(); ++i) {
        const MenuItem& item = d->items[i];
        if (!item.popup && !(item.flags & MF_SEPARATOR) && item.id == position) {
            *owner = menu;
            *index = i;
            return true;
        }
        if (item.popup && locate(item.popup, position, flags, owner, index)) return true;
    }
    return false;
}

MenuItem makeItem(UINT flags, UINT_PTR idOrPopup, LPCTSTR item)
{
    MenuItem m;
    // MF_BYPOSITION only says how an item was addressed, so it is not stored.
    m.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP) m.popup = reinterpret_cast<HMENU>(idOrPopup);
    else m.id = static_cast<UINT>(idOrPopup);
    if (flags & MF_OWNERDRAW) m.data = reinterpret_cast<ULONG_PTR>(item);
    else if (item && !(flags & MF_SEPARATOR)) m.text = item;
    return m;
}

// ---------------------------------------------------------------- resource parsing

bool parseMenu(const std::string& text, HMENU root)
{
    // The format has one entry per line: POPUP "text", SEPARATOR, or ITEM <id> "text" [CHECKED]
    // [GRAYED]. Blank lines and lines starting with '#' are skipped. Any other line fails the
    // whole parse. The root sits at indent -1 and is never popped.
    std::vector<std::pair<int, HMENU>> stack{{-1, root}};
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const int indent = static_cast<int>(start);
        while (stack.size() > 1 && stack.back().first >= indent) stack.pop_back();
        HMENU parent = stack.back().second;
        std::string rest = line.substr(start);
        auto quoted = [](const std::string& s) {
            size_t a = s.find('"'), b = s.rfind('"');
            return a == std::string::npos || b <= a ? std::string() : s.substr(a + 1, b - a - 1);
        };
        if (rest.rfind("POPUP", 0) == 0) {
            HMENU sub = newMenu();
            dataOf(parent)->items.push_back(makeItem(MF_POPUP, reinterpret_cast<UINT_PTR>(sub), quoted(rest).c_str()));
            stack.emplace_back(indent, sub);
        } else if (rest.rfind("SEPARATOR", 0) == 0) {
            dataOf(parent)->items.push_back(makeItem(MF_SEPARATOR, 0, nullptr));
        } else if (rest.rfind("ITEM", 0) == 0) {
            // Reads the id after "ITEM". Example: ITEM 101 "Open" gives 101; a missing number
            // gives 0.
            UINT id = static_cast<UINT>(std::strtoul(rest.c_str() + 4, nullptr, 10));
            UINT flags = MF_STRING;
            // A flag word counts only when its first occurrence comes after the last quote, so the
            // same word inside the item's text does not set it.
            if (rest.find(" CHECKED") != std::string::npos && rest.rfind('"') < rest.find(" CHECKED")) flags |= MF_CHECKED;
            if (rest.find(" GRAYED") != std::string::npos && rest.rfind('"') < rest.find(" GRAYED")) flags |= MF_GRAYED;
            dataOf(parent)->items.push_back(makeItem(flags, id, quoted(rest).c_str()));
        } else {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- popup windows

class PopupWindow;
// g_popups[i] is the popup at level i. g_rootPopup is set only while TrackPopupMenu runs, and it
// also prevents a second tracking.
std::vector<PopupWindow*> g_popups;  // open popups, root first
HWND g_rootPopup = nullptr;

const int kBorder = 3;

class PopupWindow : public CWnd {
public:
    PopupWindow(HMENU menu, CWnd* owner, int level) : menu_(menu), owner_(owner), level_(level) {}

    bool Open(int x, int y, UINT flags)
    {
        // Measures first, because placement needs the final size. An overflow past the right edge
        // slides the popup left, one past the bottom flips it above y, and both coordinates are
        // then clamped at 0. Example: screen 768 high, popup 200, y 700 gives y = 500.
        measure();
        const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        if (flags & TPM_RIGHTALIGN) x -= width_;
        else if (flags & TPM_CENTERALIGN) x -= width_ / 2;
        if (flags & TPM_BOTTOMALIGN) y -= height_;
        if (x + width_ > sw) x = sw - width_;
        if (y + height_ > sh) y = std::max(0, y - height_);
        x = std::max(x, 0);
        y = std::max(y, 0);
        if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kMenuClass, nullptr, WS_POPUP, x, y, width_, height_,
                      owner_ ? owner_->m_hWnd : nullptr, 0))
            return false;
        // Shows the popup without activating it.
        ShowWindow(SW_SHOWNA);
        // The root popup holds the pointer and the keyboard, so that a click
        // anywhere else closes the menu and keys reach it; every popup
        // takes the layer's capture in turn.
        if (level_ == 0) GrabInput(m_hWnd, true);
        SetCapture();
        return true;
    }

    void Close()
    {
        // Input is released before the window goes away.
        ReleaseInput(m_hWnd);
        DestroyWindow();
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_PAINT: paint(); return 0;
        // Background erasing is skipped because paint fills the whole client area.
        case WM_ERASEBKGND: return TRUE;
        case WM_MOUSEMOVE: hover(CPoint(lParam)); return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: press(CPoint(lParam)); return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: release(CPoint(lParam)); return 0;
        case WM_KEYDOWN: key(static_cast<UINT>(wParam)); return 0;
        default: return CWnd::WindowProc(message, wParam, lParam);
        }
    }

    HMENU menu() const { return menu_; }

    void entries(std::vector<PopupMenuEntry>* out) const
    {
        MenuData* d = dataOf(menu_);
        for (size_t i = 0; d && i < d->items.size() && i < rows_.size(); ++i) {
            const MenuItem& item = d->items[i];
            PopupMenuEntry e;
            // Reports id -1 for a popup item and 0 for a separator, with each row's rectangle in
            // client coordinates. Only rows already measured are reported.
            e.id = item.popup ? static_cast<UINT>(-1) : (item.flags & MF_SEPARATOR) ? 0 : item.id;
            e.text = item.text;
            e.place = CRect(kBorder, rows_[i].top, width_ - kBorder, rows_[i].top + rows_[i].height);
            out->push_back(e);
        }
    }

private:
    struct Row {
        int top = 0, height = 0;
    };

    CMenu* object() const
    {
        MenuData* d = dataOf(menu_);
        return d ? d->object : nullptr;
    }

    void measure()
    {
        MenuData* d = dataOf(menu_);
        rows_.clear();
        int y = kBorder, w = 0;
        // Text is measured on the screen DC. If no CDC wraps it, a text item is estimated at 7 px
        // per character.
        HDC dc = ::GetDC(nullptr);
        CDC* cdc = CDC::FromHandle(dc);
        for (size_t i = 0; d && i < d->items.size(); ++i) {
            const MenuItem& item = d->items[i];
            Row r;
            r.top = y;
            if (item.flags & MF_OWNERDRAW) {
                MEASUREITEMSTRUCT mis;
                mis.CtlType = ODT_MENU;
                mis.itemID = item.popup ? static_cast<UINT>(-1) : item.id;
                mis.itemData = item.data;
                // Owner-draw rows ask the bound CMenu for their size; the base MeasureItem sets
                // nothing.
                if (CMenu* m = object()) m->MeasureItem(&mis);
                r.height = static_cast<int>(mis.itemHeight);
                w = std::max(w, static_cast<int>(mis.itemWidth));
            } else if (item.flags & MF_SEPARATOR) {
                r.height = 8;
            } else {
                // Text rows are 22 high, and their width adds 50 to the text for the check column
                // and the submenu arrow. Separators are 8 high.
                r.height = 22;
                CSize s = cdc ? cdc->GetTextExtent(item.text) : CSize(item.text.GetLength() * 7, 14);
                w = std::max(w, static_cast<int>(s.cx) + 50);
            }
            y += r.height;
            rows_.push_back(r);
        }
        ::ReleaseDC(nullptr, dc);
        // The width is at least 60 plus both borders, and the height adds the bottom border below
        // the last row.
        width_ = std::max(w, 60) + 2 * kBorder;
        height_ = y + kBorder;
    }

    int itemAt(CPoint p) const
    {
        // Returns -1 outside the rows, including the borders.
        if (p.x < 0 || p.x >= width_) return -1;
        for (size_t i = 0; i < rows_.size(); ++i)
            if (p.y >= rows_[i].top && p.y < rows_[i].top + rows_[i].height) return static_cast<int>(i);
        return -1;
    }

    bool selectable(int index) const
    {
        MenuData* d = dataOf(menu_);
        if (!d || index < 0 || index >= static_cast<int>(d->items.size())) return false;
        // Separators, grayed and disabled items, and indexes out of range cannot be chosen.
        return !(d->items[index].flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
    }

    void paint()
    {
        CPaintDC dc(this);
        MenuData* d = dataOf(menu_);
        CRect client(0, 0, width_, height_);
        dc.FillSolidRect(&client, GetSysColor(COLOR_MENU));
        dc.Draw3dRect(&client, RGB(160, 160, 160), RGB(120, 120, 120));
        for (size_t i = 0; d && i < d->items.size() && i < rows_.size(); ++i) {
            const MenuItem& item = d->items[i];
            CRect r(kBorder, rows_[i].top, width_ - kBorder, rows_[i].top + rows_[i].height);
            UINT state = 0;
            if (static_cast<int>(i) == hot_) state |= ODS_SELECTED;
            if (item.flags & MF_GRAYED) state |= ODS_GRAYED;
            if (item.flags & MF_DISABLED) state |= ODS_DISABLED;
            if (item.flags & MF_CHECKED) state |= ODS_CHECKED;
            if (item.flags & MF_OWNERDRAW) {
                DRAWITEMSTRUCT dis;
                dis.CtlType = ODT_MENU;
                dis.itemID = item.popup ? static_cast<UINT>(-1) : item.id;
                dis.itemAction = ODA_DRAWENTIRE;
                dis.itemState = state;
                dis.hwndItem = reinterpret_cast<HWND>(menu_);
                dis.hDC = dc.GetSafeHdc();
                dis.rcItem = r;
                dis.itemData = item.data;
                // The clip is narrowed to the row around DrawItem, so an owner-drawn item cannot
                // paint over its neighbours. hwndItem carries the menu handle.
                if (CMenu* m = object()) {
                    const int saved = dc.SaveDC();
                    dc.IntersectClipRect(&r);
                    m->DrawItem(&dis);
                    dc.RestoreDC(saved);
                }
                if (item.popup) {
                    // The submenu arrow is the system's, as for any popup item.
                    dc.SetBkMode(TRANSPARENT);
                    dc.SetTextColor(GetSysColor(COLOR_MENUTEXT));
                    CRect arrow(r.right - 14, r.top, r.right, r.bottom);
                    dc.DrawText(CString("›"), &arrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                }
            } else if (item.flags & MF_SEPARATOR) {
                CRect line(r.left + 4, r.top + r.Height() / 2 - 1, r.right - 4, r.top + r.Height() / 2 + 1);
                dc.Draw3dRect(&line, RGB(192, 192, 192), RGB(255, 255, 255));
            } else {
                if (state & ODS_SELECTED) dc.FillSolidRect(&r, RGB(195, 235, 255));
                dc.SetBkMode(TRANSPARENT);
                dc.SetTextColor((state & ODS_GRAYED) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_MENUTEXT));
                // Text starts 26 px in, leaving the check column, and stops 16 px short of the
                // right edge, leaving room for the arrow.
                CRect text(r.left + 26, r.top, r.right - 16, r.bottom);
                dc.DrawText(item.text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS);
                if (state & ODS_CHECKED) {
                    CRect check(r.left, r.top, r.left + 24, r.bottom);
                    dc.DrawText(CString("√"), &check, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                }
                if (item.popup) {
                    CRect arrow(r.right - 16, r.top, r.right, r.bottom);
                    dc.DrawText(CString("›"), &arrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                }
            }
        }
    }

    void closeChildren()
    {
        // Closes every popup deeper than this one, innermost first.
        while (g_popups.size() > static_cast<size_t>(level_ + 1)) {
            PopupWindow* child = g_popups.back();
            g_popups.pop_back();
            child->Close();
            delete child;
        }
    }

    void openSubmenu(int index)
    {
        MenuData* d = dataOf(menu_);
        if (!d || index < 0 || !d->items[index].popup) return;
        // Nothing happens when the same submenu is already open one level down. Otherwise deeper
        // popups close, and the new one opens at the right edge, overlapping the border and lined
        // up with the row's top. It is popped again if Open fails.
        if (g_popups.size() > static_cast<size_t>(level_ + 1) && g_popups[level_ + 1]->menu() == d->items[index].popup)
            return;
        closeChildren();
        CRect wr;
        GetWindowRect(&wr);
        auto* sub = new PopupWindow(d->items[index].popup, owner_, level_ + 1);
        g_popups.push_back(sub);
        if (!sub->Open(wr.right - kBorder, wr.top + rows_[index].top - kBorder, 0)) {
            g_popups.pop_back();
            delete sub;
        }
    }

    void setHot(int index)
    {
        if (index == hot_) return;
        hot_ = index;
        // Repaints at once, so the highlight follows the pointer without waiting for a paint
        // cycle.
        Invalidate(FALSE);
        UpdateWindow();
    }

    // A point in this popup's coordinates that lies in another open popup.
    PopupWindow* popupAt(CPoint p, CPoint* local) const
    {
        CPoint screen = p;
        ClientToScreen(&screen);
        // Searches innermost first, because a submenu can overlap its parent. The result may be
        // this popup itself.
        for (auto it = g_popups.rbegin(); it != g_popups.rend(); ++it) {
            CRect r;
            (*it)->GetWindowRect(&r);
            if (r.PtInRect(screen)) {
                *local = screen;
                (*it)->ScreenToClient(local);
                return *it;
            }
        }
        return nullptr;
    }

    void hover(CPoint p)
    {
        CPoint local;
        PopupWindow* target = popupAt(p, &local);
        // The popup holding the capture receives every move, so the move is passed to the popup
        // under the pointer, in that popup's coordinates.
        if (target && target != this) {
            target->hover(local);
            return;
        }
        if (!target) return;
        const int index = itemAt(p);
        // Hovering a selectable popup item opens it, and hovering any other item closes deeper
        // popups. The borders change nothing.
        setHot(selectable(index) ? index : -1);
        MenuData* d = dataOf(menu_);
        if (index >= 0 && d && d->items[index].popup && selectable(index)) openSubmenu(index);
        else if (index >= 0) closeChildren();
    }

    void press(CPoint p)
    {
        CPoint local;
        PopupWindow* target = popupAt(p, &local);
        if (!target) {
            EndModal(g_rootPopup, 0);  // a click outside every popup closes the menu
            return;
        }
        if (target != this) {
            target->press(local);
            return;
        }
        const int index = itemAt(p);
        MenuData* d = dataOf(menu_);
        // A press only opens submenus; a command is chosen on release, in the release handler
        // below.
        if (d && selectable(index) && d->items[index].popup) openSubmenu(index);
    }

    void release(CPoint p)
    {
        CPoint local;
        PopupWindow* target = popupAt(p, &local);
        if (!target) return;
        if (target != this) {
            target->release(local);
            return;
        }
        const int index = itemAt(p);
        MenuData* d = dataOf(menu_);
        if (d && selectable(index) && !d->items[index].popup) EndModal(g_rootPopup, static_cast<int>(d->items[index].id));
    }

    void key(UINT vk)
    {
        // Keys always go to the innermost popup.
        PopupWindow* inner = g_popups.empty() ? this : g_popups.back();
        if (inner != this) {
            inner->key(vk);
            return;
        }
        MenuData* d = dataOf(menu_);
        const int n = d ? static_cast<int>(d->items.size()) : 0;
        // At the root, Escape cancels the menu; deeper down it closes this popup through its
        // parent.
        if (vk == VK_ESCAPE) {
            if (level_ == 0) EndModal(g_rootPopup, 0);
            else g_popups[level_ - 1]->closeChildren();
        } else if ((vk == VK_DOWN || vk == VK_UP) && n > 0) {
            int i = hot_;
            // Moves at most n steps with wrap-around, skipping items that cannot be chosen.
            // Example: n = 3, item 0 a separator, hot -1: Down tries 0, then stops at 1. From -1,
            // Up starts at n - 1. If nothing is selectable, the highlight is cleared.
            for (int step = 0; step < n; ++step) {
                i = vk == VK_DOWN ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
                if (selectable(i)) break;
            }
            setHot(selectable(i) ? i : -1);
        } else if (vk == VK_RETURN && selectable(hot_)) {
            if (d->items[hot_].popup) openSubmenu(hot_);
            else EndModal(g_rootPopup, static_cast<int>(d->items[hot_].id));
        } else if (vk == VK_RIGHT && selectable(hot_) && d->items[hot_].popup) {
            openSubmenu(hot_);
        } else if (vk == VK_LEFT && level_ > 0) {
            g_popups[level_ - 1]->closeChildren();
        }
    }

    HMENU menu_;
    CWnd* owner_;
    int level_;
    std::vector<Row> rows_;
    int width_ = 0, height_ = 0;
    int hot_ = -1;
};

}  // namespace

// ---------------------------------------------------------------- CMenu

const CRuntimeClass* CMenu::GetThisClass()
{
    static const CRuntimeClass rc = {"CMenu", nullptr};
    return &rc;
}

const CRuntimeClass* CMenu::GetRuntimeClass() const
{
    return GetThisClass();
}

CMenu::~CMenu()
{
    // Destroys the held menu together with its submenus. A detached CMenu holds nothing.
    DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU menu)
{
    // Returns only a bound object, or null; no wrapper is made here.
    MenuData* d = dataOf(menu);
    return d ? d->object : nullptr;
}

BOOL CMenu::Attach(HMENU menu)
{
    MenuData* d = dataOf(menu);
    // Fails for an unknown handle or when this object already holds a menu.
    if (!d || m_hMenu) return FALSE;
    d->object = this;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    // The binding is cleared only if it belongs to this object.
    if (MenuData* d = dataOf(h))
        if (d->object == this) d->object = nullptr;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::CreatePopupMenu()
{
    if (m_hMenu) return FALSE;
    return Attach(newMenu());
}

BOOL CMenu::LoadMenu(UINT id)
{
    return LoadMenu(AfxGetResourceHandle(), id);
}

BOOL CMenu::LoadMenu(HINSTANCE module, UINT id)
{
    if (m_hMenu) return FALSE;
    HRSRC res = FindResource(module, MAKEINTRESOURCE(id), RT_MENU);
    if (!res) return FALSE;
    // The resource is menu text in the format parseMenu reads, and its length comes from
    // SizeofResource. A failed parse destroys the partial tree.
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, res)));
    if (!bytes) return FALSE;
    HMENU h = newMenu();
    if (!parseMenu(std::string(bytes, SizeofResource(module, res)), h)) {
        destroyMenu(h);
        return FALSE;
    }
    return Attach(h);
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu) return FALSE;
    HMENU h = m_hMenu;
    // The handle is cleared before destruction, so the object is not visited again.
    m_hMenu = nullptr;
    if (MenuData* d = dataOf(h)) d->object = nullptr;
    destroyMenu(h);
    return TRUE;
}

BOOL DestroyMenu(HMENU menu)
{
    // Destroys by handle. A bound CMenu is left with a null handle.
    if (!dataOf(menu)) return FALSE;
    destroyMenu(menu);
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, LPCTSTR item)
{
    MenuData* d = dataOf(m_hMenu);
    if (!d) return FALSE;
    d->items.push_back(makeItem(flags, idOrPopup, item));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR item)
{
    HMENU owner = m_hMenu;
    size_t index = 0;
    MenuData* d = dataOf(m_hMenu);
    if (!d) return FALSE;
    // Inserts before the located item, in whichever nested menu holds it. An item that cannot be
    // found leads to appending at the end of this menu.
    if (!locate(m_hMenu, position, flags, &owner, &index)) return AppendMenu(flags, idOrPopup, item);
    MenuData* od = dataOf(owner);
    od->items.insert(od->items.begin() + static_cast<long>(index), makeItem(flags, idOrPopup, item));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR item)
{
    HMENU owner;
    size_t index;
    if (!locate(m_hMenu, position, flags, &owner, &index)) return FALSE;
    dataOf(owner)->items[index] = makeItem(flags, idOrPopup, item);
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags)
{
    HMENU owner;
    size_t index;
    // The item leaves the menu, but its submenu stays alive.
    if (!locate(m_hMenu, position, flags, &owner, &index)) return FALSE;
    MenuData* d = dataOf(owner);
    d->items.erase(d->items.begin() + static_cast<long>(index));
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    HMENU owner;
    size_t index;
    if (!locate(m_hMenu, position, flags, &owner, &index)) return FALSE;
    MenuData* d = dataOf(owner);
    HMENU popup = d->items[index].popup;
    d->items.erase(d->items.begin() + static_cast<long>(index));
    if (popup) {
        // A popup that still has an object of its own is that object's to destroy.
        MenuData* pd = dataOf(popup);
        if (pd && !pd->object) destroyMenu(popup);
    }
    return TRUE;
}

int CMenu::GetMenuItemCount() const
{
    MenuData* d = dataOf(m_hMenu);
    return d ? static_cast<int>(d->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int position) const
{
    MenuData* d = dataOf(m_hMenu);
    if (!d || position < 0 || position >= static_cast<int>(d->items.size())) return static_cast<UINT>(-1);
    const MenuItem& item = d->items[position];
    if (item.popup) return static_cast<UINT>(-1);
    if (item.flags & MF_SEPARATOR) return 0;
    return item.id;
}

int CMenu::GetMenuString(UINT position, CString& text, UINT flags) const
{
    text.Empty();
    HMENU owner;
    size_t index;
    if (!locate(m_hMenu, position, flags, &owner, &index)) return 0;
    text = dataOf(owner)->items[index].text;
    return text.GetLength();
}

UINT CMenu::GetMenuState(UINT position, UINT flags) const
{
    HMENU owner;
    size_t index;
    if (!locate(m_hMenu, position, flags, &owner, &index)) return 0xFFFFFFFF;
    const MenuItem& item = dataOf(owner)->items[index];
    // A popup also reports MF_POPUP and its item count shifted into the second byte. Example: a
    // grayed popup with 3 items gives MF_POPUP | MF_GRAYED | 0x300.
    UINT state = item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_OWNERDRAW);
    if (item.popup) {
        MenuData* pd = dataOf(item.popup);
        state |= MF_POPUP | (static_cast<UINT>(pd ? pd->items.size() : 0) << 8);
    }
    return state;
}

ULONG_PTR CMenu::GetMenuItemData(UINT position, UINT flags) const
{
    HMENU owner;
    size_t index;
    if (!locate(m_hMenu, position, flags, &owner, &index)) return 0;
    return dataOf(owner)->items[index].data;
}

CMenu* CMenu::GetSubMenu(int position) const
{
    MenuData* d = dataOf(m_hMenu);
    if (!d || position < 0 || position >= static_cast<int>(d->items.size()) || !d->items[position].popup)
        return nullptr;
    HMENU sub = d->items[position].popup;
    MenuData* sd = dataOf(sub);
    if (!sd) return nullptr;
    // The wrapper is made once. Attach points object at it, so later calls return the same CMenu.
    if (!sd->object) {
        // A wrapper for a popup that has no object of its own, living as
        // long as the popup.
        sd->wrapper = std::make_unique<CMenu>();
        sd->wrapper->Attach(sub);
    }
    return sd->object;
}

UINT CMenu::CheckMenuItem(UINT position, UINT flags)
{
    HMENU owner;
    size_t index;
    if (!locate(m_hMenu, position, flags, &owner, &index)) return 0xFFFFFFFF;
    MenuItem& item = dataOf(owner)->items[index];
    const UINT old = item.flags & MF_CHECKED;
    // Only the MF_CHECKED bit of flags is applied, and the old bit is returned.
    item.flags = (item.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

UINT CMenu::EnableMenuItem(UINT position, UINT flags)
{
    HMENU owner;
    size_t index;
    if (!locate(m_hMenu, position, flags, &owner, &index)) return 0xFFFFFFFF;
    MenuItem& item = dataOf(owner)->items[index];
    const UINT old = item.flags & (MF_GRAYED | MF_DISABLED);
    item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT)
{
    // Only one menu can be tracked at a time.
    if (!dataOf(m_hMenu) || g_rootPopup) return FALSE;
    auto* root = new PopupWindow(m_hMenu, owner, 0);
    g_popups.push_back(root);
    // The owner's handle is kept, so IsWindow can check it after the modal loop in case the owner
    // was destroyed meanwhile.
    HWND ownerHandle = owner ? owner->m_hWnd : nullptr;
    if (!root->Open(x, y, flags)) {
        g_popups.clear();
        delete root;
        return FALSE;
    }
    g_rootPopup = root->m_hWnd;
    // Blocks until a popup ends the loop with a command id, or with 0 when the menu was cancelled.
    const int chosen = RunModal(root->m_hWnd);
    g_rootPopup = nullptr;
    for (auto it = g_popups.rbegin(); it != g_popups.rend(); ++it) {
        (*it)->Close();
        delete *it;
    }
    g_popups.clear();
    // With TPM_RETURNCMD the id is returned. Otherwise a chosen command is posted to the owner as
    // WM_COMMAND.
    if (flags & TPM_RETURNCMD) return chosen;
    if (chosen > 0 && IsWindow(ownerHandle)) ::PostMessage(ownerHandle, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}
void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}

namespace lumui {

HWND OpenPopupMenu()
{
    // Returns the innermost open popup, or null when no menu is open.
    return g_popups.empty() ? nullptr : g_popups.back()->m_hWnd;
}

bool PopupMenuEntries(HWND popup, std::vector<PopupMenuEntry>* entries)
{
    for (PopupWindow* p : g_popups)
        if (p->m_hWnd == popup) {
            p->entries(entries);
            return true;
        }
    return false;
}

std::vector<std::pair<UINT, CRect>> PopupMenuPlaces(HWND popup)
{
    std::vector<PopupMenuEntry> entries;
    PopupMenuEntries(popup, &entries);
    std::vector<std::pair<UINT, CRect>> places;
    for (const PopupMenuEntry& e : entries) places.emplace_back(e.id, e.place);
    return places;
}

void RunLater(std::function<void()> work)
{
    // Queues the work on the wx event loop; without an app object nothing runs.
    if (wxTheApp) wxTheApp->CallAfter([work] { work(); });
}

namespace {

void collectCommands(HMENU menu, std::vector<UINT>& out, int depth)
{
    MenuData* d = dataOf(menu);
    if (!d || depth > 8) return;
    for (const MenuItem& item : d->items) {
        // Skips separators and unavailable items. A grayed popup is skipped with its whole
        // subtree, and recursion stops below depth 8.
        if (item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) continue;
        if (item.popup) collectCommands(item.popup, out, depth + 1);
        else out.push_back(item.id);
    }
}

}  // namespace

std::vector<UINT> OpenPopupMenuCommands()
{
    std::vector<UINT> ids;
    // Walks the whole tree of the root popup's menu, not only the levels currently open.
    if (!g_popups.empty()) collectCommands(g_popups.front()->menu(), ids, 0);
    return ids;
}

bool ChooseOpenMenuCommand(UINT id)
{
    const std::vector<UINT> ids = OpenPopupMenuCommands();
    // Only enabled commands reachable in the open menu can be chosen. The menu then closes as if
    // the item had been clicked.
    if (!g_rootPopup || std::find(ids.begin(), ids.end(), id) == ids.end()) return false;
    EndModal(g_rootPopup, static_cast<int>(id));
    return true;
}

}  // namespace lumui
