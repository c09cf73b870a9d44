// The main window's part in applying settings: the skin chooser, the skin on
// every open window, the black-list removals of the settings window and the
// report of a hotkey that cannot be registered.
#include "Lum/KivDlgSettings.h"

#include "Common/controls/GdiPlusBitmap.h"
#include "Lum/DlgChangeSkin.h"
#include "Lum/chat/DlgChatMsgList.h"
#include "Lum/KivApp.h"
#include "Lum/KivDlg.h"
#include "Lum/LumResource.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/gdiplus.h"
#include "platform/module.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

bool IsSkinImageUsable(const CString& path)
{
    if (path.IsEmpty() || !PathFileExists(path)) return false;
    const std::wstring wide = MultiByteToWide(CP_ACP, path.GetString());
    std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile(wide.c_str()));
    return image && image->GetLastStatus() == Gdiplus::Ok && image->GetWidth() > 0 && image->GetHeight() > 0;
}

void ReportHotKeyTaken(const CString& value)
{
    CString text;
    text.Format("读取信息热键 %s 已被其他程序占用，请在系统设置中另选热键。", value.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

void ApplyChatFontSettings(const CKivApp* app)
{
    if (!app) return;
    ChatFont& font = GetChatFont();
    font.family = app->m_strFontFamily;
    font.size = app->m_nFontSize;
    font.color = app->m_strFontColor;
    font.bold = app->m_nFontBold;
    font.italic = app->m_nFontItalic;
    font.underline = app->m_nFontUnderline;
}

void KeepChatFontSettings(CKivApp* app)
{
    if (!app) return;
    const ChatFont& font = GetChatFont();
    app->m_strFontFamily = font.family;
    app->m_nFontSize = font.size;
    app->m_strFontColor = font.color;
    app->m_nFontBold = font.bold;
    app->m_nFontItalic = font.italic;
    app->m_nFontUnderline = font.underline;
}

void RemoveBlackListIds(std::set<int>& blackList, const CString& ids)
{
    const CString wrapped = "," + ids + ",";
    int start = 0;
    for (;;) {
        const int comma = wrapped.Find(',', start);
        if (comma < 0) break;
        const CString item = wrapped.Mid(start, comma - start);
        if (!item.IsEmpty()) blackList.erase(std::atoi(item.GetString()));
        start = comma + 1;
    }
}

LRESULT CKivDlg::OnBlackListRemoved(WPARAM wParam, LPARAM)
{
    const CString* ids = reinterpret_cast<const CString*>(wParam);
    if (ids) RemoveBlackListIds(m_book.BlackList(), *ids);
    return 0;
}

void CKivDlg::ShowSkinChooser()
{
    if (!m_pDlgSkin) m_pDlgSkin = std::make_unique<CDlgChangeSkin>();
    if (!m_pDlgSkin->m_hWnd && !m_pDlgSkin->CreateChooser(this)) return;
    CRect button;
    m_btnSkin.GetWindowRect(&button);
    m_pDlgSkin->MoveWindow(button.right - 300, button.top + 26, 300, 230);
    m_pDlgSkin->ShowWindow(SW_SHOW);
    m_pDlgSkin->UpdateWindow();
}

namespace {

// Lays out a skinned top-level window again at its size, which rebuilds its
// background with the skin, and repaints it.
void Reskin(CWnd* wnd)
{
    if (!wnd || !wnd->m_hWnd || wnd->GetParent()) return;
    if (!dynamic_cast<CDlgBase*>(wnd)) return;
    CRect r;
    wnd->GetClientRect(&r);
    wnd->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.Width(), r.Height()));
    wnd->Invalidate(FALSE);
}

}  // namespace

namespace {

// The colour of the skin now set: the colour itself, or the mean colour of
// the picture.
COLORREF SkinColour()
{
    const COLORREF colour = RGB(CDlgBase::m_R, CDlgBase::m_G, CDlgBase::m_B);
    if (CDlgBase::m_IsAppBgColor || CDlgBase::m_sBgImgName.IsEmpty()) return colour;
    const std::wstring wide = MultiByteToWide(CP_ACP, CDlgBase::m_sBgImgName.GetString());
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(wide.c_str()));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok) return colour;
    const int w = static_cast<int>(picture->GetWidth()), h = static_cast<int>(picture->GetHeight());
    const int step = std::max(1, std::max(w, h) / 64);
    double r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < h; y += step)
        for (int x = 0; x < w; x += step) {
            Gdiplus::Color c;
            picture->GetPixel(x, y, &c);
            r += c.GetR(), g += c.GetG(), b += c.GetB(), n += 1;
        }
    if (n == 0) return colour;
    return RGB(static_cast<BYTE>(r / n), static_cast<BYTE>(g / n), static_cast<BYTE>(b / n));
}

// Gives the pixels of `strip` drawn in the default skin's orange, in any of
// its shades, the hue of `colour` and at most its saturation; their
// lightness stays, so that they read on the tab as before.
void TintOrangeTo(Gdiplus::Bitmap* strip, COLORREF colour)
{
    double hue = 0, saturation = 0;
    CColorPickerCtrl::ToHsl(colour, &hue, &saturation, nullptr);
    const int w = static_cast<int>(strip->GetWidth()), h = static_cast<int>(strip->GetHeight());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Gdiplus::Color c;
            strip->GetPixel(x, y, &c);
            if (c.GetA() == 0) continue;
            double ph = 0, ps = 0, pl = 0;
            CColorPickerCtrl::ToHsl(RGB(c.GetR(), c.GetG(), c.GetB()), &ph, &ps, &pl);
            // Orange: a hue between 15 and 50 degrees, clearly coloured.
            if (ph < 15.0 / 360 || ph > 50.0 / 360 || ps < 0.3) continue;
            const COLORREF t = CColorPickerCtrl::FromHsl(hue, std::min(ps, saturation), pl);
            strip->SetPixel(x, y, Gdiplus::Color(c.GetA(), GetRValue(t), GetGValue(t), GetBValue(t)));
        }
}

}  // namespace

void CKivDlg::ApplySkinToTabs()
{
    const COLORREF colour = SkinColour();
    const struct {
        CCustomPngButton* button;
        UINT png;
    } tabs[] = {{&m_btnTabGroups, IDB_PNG_TAB_GROUPS},
                {&m_btnTabFriends, IDB_PNG_TAB_FRIENDS},
                {&m_btnTabStrangers, IDB_PNG_TAB_STRANGERS}};
    for (const auto& tab : tabs) {
        if (!tab.button->m_hWnd) continue;
        Gdiplus::Bitmap* strip = CopyPngResource(tab.png, AfxGetInstanceHandle());
        if (!strip) continue;
        TintOrangeTo(strip, colour);
        tab.button->SetButtonImage(strip);
        tab.button->Invalidate();
    }
}

void CKivDlg::ApplySkinToOpenWindows()
{
    m_listGroup.RefreshChatWindows();
    m_listFriend.RefreshChatWindows();
    m_listStranger.RefreshChatWindows();
    // The windows of the feature plug-ins that are open.
    for (HMODULE module : {m_hPlugin, m_hQuillon}) {
        if (!module || !IsModuleLoaded(module)) continue;
        for (HWND hwnd : GetModuleWindows(module)) Reskin(CWnd::FromHandle(hwnd));
    }
}
