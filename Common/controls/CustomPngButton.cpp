/*
 * Paints an owner-drawn button from a strip image of four equal frames side by side, choosing one
 * frame per paint from the disabled flag, the pressed state, the hover flag or a resting frame.
 * Each image setter ends in useStrip, which takes the strip, derives the frame width and, once the
 * window exists, resizes the button to one frame. Mouse tracking sets and clears the hover flag,
 * and each mouse handler invalidates so DrawItem repaints. A back image or an opaque colour is
 * painted under the frame on each paint, which is why background erasing is suppressed.
 */
#include "Common/controls/CustomPngButton.h"

IMPLEMENT_DYNAMIC(CCustomPngButton, CButton)

BEGIN_MESSAGE_MAP(CCustomPngButton, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEHOVER()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCustomPngButton::~CCustomPngButton()
{
    delete m_pStripImage;
    delete m_pBackImage;
}

void CCustomPngButton::SetButtonImage(UINT id)
{
    auto* strip = new CGdiPlusBitmapResource;
    // On failure the new wrapper is freed and the current strip and sizes stay as they were.
    if (!strip->Load(id, "PNG", AfxGetResourceHandle())) {
        delete strip;
        return;
    }
    useStrip(strip);
}

void CCustomPngButton::SetButtonImage(const wchar_t* path)
{
    Gdiplus::Bitmap* image = path ? Gdiplus::Bitmap::FromFile(path) : nullptr;
    // FromFile can return a bitmap whose status reports failure; that one is deleted and nothing
    // changes.
    if (!image || image->GetLastStatus() != Gdiplus::Ok) {
        delete image;
        return;
    }
    auto* strip = new CGdiPlusBitmap;
    strip->m_pBitmap = image;
    useStrip(strip);
}

void CCustomPngButton::SetButtonImage(Gdiplus::Bitmap* image)
{
    if (!image) return;
    auto* strip = new CGdiPlusBitmap;
    strip->m_pBitmap = image;
    useStrip(strip);
}

void CCustomPngButton::useStrip(CGdiPlusBitmap* strip)
{
    // Any previous strip is deleted before the new one is kept, so repeated calls do not pile up
    // images.
    delete m_pStripImage;
    m_pStripImage = strip;
    m_nImageWidth = static_cast<int>(strip->m_pBitmap->GetWidth());
    m_nImageHeight = static_cast<int>(strip->m_pBitmap->GetHeight());
    // A 160-pixel strip gives 40-pixel frames at source x 0, 40, 80 and 120; pixels left over when
    // the width is not a multiple of 4 are never drawn.
    m_nFrameWidth = m_nImageWidth / 4;
    // Before the window is created only the sizes are recorded.
    if (!m_hWnd) return;
    ModifyStyle(0, BS_OWNERDRAW);
    GetWindowRect(&m_rect);
    // GetWindowRect gives screen coordinates; MoveWindow on a child takes the parent's client
    // coordinates.
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&m_rect);
    m_rect.right = m_rect.left + m_nFrameWidth;
    m_rect.bottom = m_rect.top + m_nImageHeight;
    MoveWindow(m_rect.left, m_rect.top, m_nFrameWidth, m_nImageHeight, TRUE);
}

void CCustomPngButton::SetButtonBackImage(Gdiplus::Bitmap* background, int x, int y)
{
    if (!background) return;
    int w = m_nFrameWidth, h = m_nImageHeight;
    // Without a strip the frame sizes are 0, so the client area gives the size.
    if (w <= 0 || h <= 0) {
        // No strip yet: the button's own size.
        CRect r;
        GetClientRect(&r);
        w = r.Width();
        h = r.Height();
    }
    if (w <= 0 || h <= 0) return;
    delete m_pBackImage;
    m_pBackImage = new Gdiplus::Bitmap(w, h, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics g(m_pBackImage);
    // Copies the w by h block starting at (x, y) of the caller's background: x 10, y 20, w 40, h
    // 30 takes columns 10 to 49 and rows 20 to 49.
    g.DrawImage(background, Gdiplus::Rect(0, 0, w, h), x, y, w, h, Gdiplus::UnitPixel);
}

void CCustomPngButton::SetButtonBackColor(COLORREF color)
{
    // Alpha is forced to 255 so the fill fully covers what was drawn before.
    m_backColor = Gdiplus::Color::MakeARGB(255, GetRValue(color), GetGValue(color), GetBValue(color));
}

void CCustomPngButton::SetIsClick(int click)
{
    // Any value other than 1 brings the button back to frame 0.
    m_nRestFrame = click == 1 ? 2 : 0;
}

void CCustomPngButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis) return;
    Gdiplus::Graphics g(dis->hDC);
    const CRect item(dis->rcItem);
    if (m_pBackImage) {
        // Drawn unscaled at the top-left corner of the item rectangle.
        g.DrawImage(m_pBackImage, 0, 0);
    } else {
        Gdiplus::SolidBrush brush{Gdiplus::Color(m_backColor)};
        g.FillRectangle(&brush, 0, 0, item.Width(), item.Height());
    }
    // The background is still painted when there is no strip.
    if (!m_pStripImage || !m_pStripImage->m_pBitmap) return;
    int frame = m_nRestFrame;
    // The disabled flag outranks pressed, which outranks hover, which outranks the resting frame;
    // frame 2 at 40-pixel frames reads from source x 80.
    if (m_bDisabled == 1) frame = 3;
    else if (dis->itemState & ODS_SELECTED) frame = 2;
    else if (m_bHover) frame = 1;
    g.DrawImage(m_pStripImage->m_pBitmap, Gdiplus::Rect(0, 0, m_nFrameWidth, m_nImageHeight), frame * m_nFrameWidth, 0,
                m_nFrameWidth, m_nImageHeight, Gdiplus::UnitPixel);
}

LRESULT CCustomPngButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
    return CButton::DefWindowProc(message, wParam, lParam);
}

void CCustomPngButton::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_bTracking) {
        TRACKMOUSEEVENT track;
        track.cbSize = sizeof(track);
        track.hwndTrack = m_hWnd;
        track.dwFlags = TME_LEAVE | TME_HOVER;
        // A 1 ms hover time makes WM_MOUSEHOVER arrive almost as soon as the pointer enters.
        track.dwHoverTime = 1;
        // A failed request leaves the flag 0, so the next move tries again.
        m_bTracking = TrackMouseEvent(&track);
    }
    CButton::OnMouseMove(flags, point);
}

void CCustomPngButton::OnMouseHover(UINT, CPoint)
{
    m_bHover = 1;
    Invalidate();
}

void CCustomPngButton::OnMouseLeave()
{
    // Leaving ends tracking, so it must be armed again on the next move.
    m_bTracking = 0;
    m_bHover = 0;
    Invalidate();
}

void CCustomPngButton::OnLButtonDown(UINT flags, CPoint point)
{
    // Repaints so the pressed frame shows.
    Invalidate();
    CButton::OnLButtonDown(flags, point);
}

void CCustomPngButton::OnLButtonUp(UINT flags, CPoint point)
{
    Invalidate();
    CButton::OnLButtonUp(flags, point);
}

BOOL CCustomPngButton::OnEraseBkgnd(CDC*)
{
    // Reporting the background as erased prevents a separate erase, since DrawItem paints the
    // whole background itself.
    return TRUE;
}
