/*
 * Runs a modeless skin chooser. An HTML page fills the top kPageHeight pixels and calls changeSkin
 * with a picture name; below it are two painted colour controls, a hue and saturation field and a
 * luminance strip. Each control keeps its colour as HSL in m_h, m_s and m_l. A click stores the
 * picked values and sends WM_COMMAND with BN_CLICKED to the dialog, which copies the pick to the
 * other control and passes the colour on. The parent receives every choice as UM_SKIN_CHANGE:
 * lParam 1 with a pointer to the picture name, or lParam 0 with the COLORREF in wParam.
 */
#include "Lum/DlgChangeSkin.h"

#include "Lum/KivMessages.h"
#include "platform/dialog.h"
#include "platform/gdiplus.h"
#include "platform/windc.h"

#include <algorithm>
#include <cmath>

namespace {

const UINT kDlgChangeSkin = 108;
const UINT kHtmlChangeSkin = 109;
const UINT kCtrlHueSat = 1048;
const UINT kCtrlLuminance = 1049;
const int kWidth = 300;
const int kHeight = 230;
// The page above, the colour controls below it.
const int kPageHeight = 128;

void RegisterChangeSkinTemplate()
{
    // The template is registered once per process; later choosers reuse it.
    static bool registered = false;
    if (registered) return;
    registered = true;
    DialogTemplate t;
    t.id = kDlgChangeSkin;
    t.cx = kWidth;
    t.cy = kHeight;
    t.style = WS_POPUP | WS_BORDER;
    t.caption = "皮肤管理器";
    RegisterDialogTemplate(AfxGetInstanceHandle(), t);
}

double Clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// Gives one RGB channel of HSL from the hue offset t, wrapped by one turn because callers pass h
// plus or minus 1/3. The channel rises from p to q over the first sixth, stays at q until one
// half, falls back to p by two thirds, then stays at p.
double HueChannel(double p, double q, double t)
{
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

}  // namespace

// ---------------------------------------------------------------- colour control

BEGIN_MESSAGE_MAP(CColorPickerCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

COLORREF CColorPickerCtrl::FromHsl(double h, double s, double l)
{
    // The hue wraps into [0,1): 1.25 becomes 0.25, and 1.0 becomes 0, so the field's right edge
    // shows the same red as its left.
    h = h - std::floor(h);
    s = Clamp01(s);
    l = Clamp01(l);
    // With no saturation the colour is grey, and all three channels equal the lightness.
    double r = l, g = l, b = l;
    if (s > 0) {
        // For example, green with h 1/3, s 1 and l 0.5 gives q 1 and p 0. Red takes t 2/3, which
        // is p, so 0; green takes t 1/3, which is q, so 1; blue takes t 0, which is p, so 0. The
        // result is RGB(0,255,0).
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = HueChannel(p, q, h + 1.0 / 3);
        g = HueChannel(p, q, h);
        b = HueChannel(p, q, h - 1.0 / 3);
    }
    // lround rounds halves away from zero: 0.5 becomes 127.5, which becomes 128.
    auto byte = [](double v) { return static_cast<BYTE>(std::lround(Clamp01(v) * 255)); };
    return RGB(byte(r), byte(g), byte(b));
}

void CColorPickerCtrl::ToHsl(COLORREF color, double* h, double* s, double* l)
{
    const double r = GetRValue(color) / 255.0, g = GetGValue(color) / 255.0, b = GetBValue(color) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double hh = 0, ss = 0;
    const double ll = (mx + mn) / 2;
    // A grey has equal channels, so hue and saturation stay 0 and the hue it had before is lost.
    if (mx > mn) {
        const double d = mx - mn;
        ss = ll > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // Adding 6 keeps a red-led hue non-negative. RGB(0,255,0) goes the green branch: (0-0)/1+2
        // = 2, and 2/6 gives h 1/3, with s 1 and l 0.5.
        if (mx == r) hh = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g) hh = (b - r) / d + 2;
        else hh = (r - g) / d + 4;
        hh /= 6;
    }
    if (h) *h = hh;
    if (s) *s = ss;
    if (l) *l = ll;
}

BOOL CColorPickerCtrl::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("", "", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CColorPickerCtrl::SetColor(COLORREF color)
{
    ToHsl(color, &m_h, &m_s, &m_l);
    // Before Create, only the values are stored.
    if (m_hWnd) Invalidate(FALSE);
}

COLORREF CColorPickerCtrl::GetColor() const
{
    return FromHsl(m_h, m_s, m_l);
}

void CColorPickerCtrl::SetLuminance(double luminance)
{
    m_l = Clamp01(luminance);
    if (m_hWnd) Invalidate(FALSE);
}

COLORREF CColorPickerCtrl::ColorAt(CPoint point) const
{
    CRect r;
    GetClientRect(&r);
    // One is taken off so that the last pixel maps to exactly 1.0: in a field 240 wide, x 239
    // gives hue 1. The floor of 1 keeps a one-pixel control from dividing by zero.
    const double w = std::max(1, r.Width() - 1), h = std::max(1, r.Height() - 1);
    // In the field, x sets the hue and y the saturation (full at the top, grey at the bottom) at
    // the current lightness. In the strip, y sets the lightness from white at the top to black at
    // the bottom.
    if (m_kind == HueSat) return FromHsl(Clamp01(point.x / w), 1 - Clamp01(point.y / h), m_l);
    return FromHsl(m_h, m_s, 1 - Clamp01(point.y / h));
}

void CColorPickerCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return;
    // Each paint works out every pixel again through ColorAt.
    Gdiplus::Bitmap field(w, h, Gdiplus::PixelFormat32bppARGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = ColorAt(CPoint(x, y));
            field.SetPixel(x, y, Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    Gdiplus::Graphics g(dc.GetSafeHdc());
    g.DrawImage(&field, 0, 0, w, h);
    // The marker of the colour shown.
    Gdiplus::Pen dark(Gdiplus::Color(255, 40, 40, 40), 1);
    Gdiplus::Pen light(Gdiplus::Color(255, 255, 255, 255), 1);
    if (m_kind == HueSat) {
        // This is the reverse of ColorAt's mapping, so the marker sits where the stored colour
        // would be picked.
        const int x = static_cast<int>(std::lround(m_h * (w - 1))), y = static_cast<int>(std::lround((1 - m_s) * (h - 1)));
        g.DrawRectangle(&dark, x - 3, y - 3, 6, 6);
        g.DrawRectangle(&light, x - 2, y - 2, 4, 4);
    } else {
        const int y = static_cast<int>(std::lround((1 - m_l) * (h - 1)));
        g.DrawRectangle(&dark, 0, y - 2, w - 1, 4);
        g.DrawRectangle(&light, 1, y - 1, w - 3, 2);
    }
    g.DrawRectangle(&dark, 0, 0, w - 1, h - 1);
}

void CColorPickerCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (m_kind == HueSat) {
        CRect r;
        GetClientRect(&r);
        // The same mapping as ColorAt, so GetColor returns the colour under the click.
        m_h = Clamp01(point.x / static_cast<double>(std::max(1, r.Width() - 1)));
        m_s = 1 - Clamp01(point.y / static_cast<double>(std::max(1, r.Height() - 1)));
    } else {
        CRect r;
        GetClientRect(&r);
        m_l = 1 - Clamp01(point.y / static_cast<double>(std::max(1, r.Height() - 1)));
    }
    Invalidate(FALSE);
    // BN_CLICKED reaches the dialog's ON_COMMAND entries for kCtrlHueSat and kCtrlLuminance.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                                                        reinterpret_cast<LPARAM>(m_hWnd));
}

// ---------------------------------------------------------------- the chooser

BEGIN_MESSAGE_MAP(CDlgChangeSkin, CDHtmlDialog)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
    ON_COMMAND(kCtrlHueSat, OnPickHueSat)
    ON_COMMAND(kCtrlLuminance, OnPickLuminance)
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(CDlgChangeSkin, CDHtmlDialog)
    DISP_FUNCTION(CDlgChangeSkin, "changeSkin", changeSkin, VT_EMPTY, VTS_VARIANT VTS_VARIANT)
END_DISPATCH_MAP()

BEGIN_DHTML_EVENT_MAP(CDlgChangeSkin)
    DHTML_EVENT_ONCLICK("ButtonOK", OnButtonOK)
    DHTML_EVENT_ONCLICK("ButtonCancel", OnButtonCancel)
END_DHTML_EVENT_MAP()

CDlgChangeSkin::CDlgChangeSkin() : CDHtmlDialog(kDlgChangeSkin, kHtmlChangeSkin, nullptr)
{
    // Automation gives the dialog the dispatch that OnInitDialog hands to the page as its external
    // object.
    EnableAutomation();
    m_brushWhite.CreateSolidBrush(RGB(255, 255, 255));
}

BOOL CDlgChangeSkin::CreateChooser(CWnd* parent)
{
    // A chooser that exists already is reused.
    if (m_hWnd) return TRUE;
    RegisterChangeSkinTemplate();
    return Create(kDlgChangeSkin, parent);
}

BOOL CDlgChangeSkin::OnInitDialog()
{
    CDHtmlDialog::OnInitDialog();
    // Page script reaches changeSkin through window.external.
    SetExternalDispatch(GetIDispatch(FALSE));
    const int top = kPageHeight + 4;
    // The controls fill the space from 132 to 222 below the page: the field is 240 wide at x 10,
    // and the strip is 28 wide at x 260.
    m_ctrlHueSat.Create(CRect(10, top, 10 + 240, kHeight - 8), this, kCtrlHueSat);
    m_ctrlLuminance.Create(CRect(260, top, 260 + 28, kHeight - 8), this, kCtrlLuminance);
    // Both start at pure green.
    m_ctrlHueSat.SetColor(RGB(0, 255, 0));
    // Giving the strip the same colour aligns its hue and saturation with the field's and puts its
    // marker in the middle, at lightness 0.5.
    m_ctrlLuminance.SetColor(RGB(0, 255, 0));
    return TRUE;
}

// The page takes the full width but only kPageHeight pixels; the height passed in is ignored.
CRect CDlgChangeSkin::PageRect(int cx, int)
{
    return CRect(0, 0, cx, kPageHeight);
}

HRESULT CDlgChangeSkin::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*)
{
    // S_OK tells the browser that the host handled the context menu, so the page shows none.
    return S_OK;
}

HRESULT CDlgChangeSkin::TranslateAccelerator(LPMSG msg, const GUID* cmdGroup, DWORD cmdId)
{
    // F5 is reported as handled so the page is not refreshed.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F5) return S_OK;
    // Escape in the page dismisses the chooser, as its cancel button does.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        OnCancel();
        return S_OK;
    }
    return CDHtmlDialog::TranslateAccelerator(msg, cmdGroup, cmdId);
}

HBRUSH CDlgChangeSkin::OnCtlColor(CDC* dc, CWnd*, UINT)
{
    if (dc) dc->SetBkColor(RGB(255, 255, 255));
    // The dialog and its controls all paint on the one white brush the dialog owns.
    return m_brushWhite;
}

void CDlgChangeSkin::OnPaint()
{
    // White under the colour controls, as the page above.
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(255, 255, 255));
}

void CDlgChangeSkin::changeSkin(const VARIANT& name, const VARIANT& type)
{
    // The parent gets a pointer to this local text, which is valid only during the SendMessage.
    CString picture = VariantToText(name);
    const CString kind = VariantToText(type);
    // Type "0" hides the chooser before the parent applies the picture; any other type leaves it
    // shown.
    if (kind == "0") ShowWindow(SW_HIDE);
    if (CWnd* parent = GetParent()) parent->SendMessage(UM_SKIN_CHANGE, reinterpret_cast<WPARAM>(&picture), 1);
}

void CDlgChangeSkin::OnPickHueSat()
{
    // The strip takes the field's colour through RGB bytes, so its values may differ slightly from
    // the field's after rounding.
    m_ctrlLuminance.SetColor(m_ctrlHueSat.GetColor());
    m_ctrlHueSat.Invalidate(FALSE);
    m_ctrlLuminance.Invalidate(FALSE);
    SendColor(m_ctrlHueSat.GetColor());
}

void CDlgChangeSkin::OnPickLuminance()
{
    m_ctrlHueSat.SetLuminance(m_ctrlLuminance.GetLuminance());
    m_ctrlHueSat.Invalidate(FALSE);
    m_ctrlLuminance.Invalidate(FALSE);
    SendColor(m_ctrlLuminance.GetColor());
}

void CDlgChangeSkin::SendColor(COLORREF color)
{
    // Every colour pick closes the chooser before the parent gets the colour.
    ShowWindow(SW_HIDE);
    if (CWnd* parent = GetParent()) parent->SendMessage(UM_SKIN_CHANGE, static_cast<WPARAM>(color), 0);
}

HRESULT CDlgChangeSkin::OnButtonOK(IHTMLElement*)
{
    OnOK();
    return S_OK;
}

HRESULT CDlgChangeSkin::OnButtonCancel(IHTMLElement*)
{
    OnCancel();
    return S_OK;
}
