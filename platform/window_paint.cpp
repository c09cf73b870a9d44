// Painting in the window layer: every window paints into a retained back
// buffer of its own, which the toolkit's paint puts on the screen; an
// invalidated window and its children paint anew; a window composes with
// its children into one image.
#include "platform/window_state.h"

#include "platform/gdi_internal.h"

#include <wx/wx.h>

#include <algorithm>

namespace lumui {

// Advances whenever a window paints or the window tree changes in a way
// that may need painting (created, shown or hidden, moved or sized,
// reparented). An invalidation made in the current epoch still stands:
// nothing has painted the windows it marked since.
std::atomic<unsigned long long> g_paintEpoch{1};

void nextPaintEpoch()
{
    g_paintEpoch.fetch_add(1, std::memory_order_relaxed);
}

namespace {

void blit(WindowRecord* rec, wxWindow* widget)
{
    wxPaintDC dc(widget);
    cairo_t* cr = static_cast<cairo_t*>(dc.GetImpl()->GetCairoContext());
    if (!cr || !rec->back) return;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, rec->back, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

void onPaint(HWND hwnd, wxWindow* widget)
{
    nextPaintEpoch();
    WindowRecord* rec = Find(hwnd);
    if (!rec) {
        wxPaintDC dc(widget);
        return;
    }
    // An exposed window shows its buffer again; only a window that was
    // invalidated (or has no buffer yet) paints anew.
    if (rec->dirty || !rec->back) PaintIntoBackBuffer(rec);
    rec = Find(hwnd);  // the handler may have destroyed the window
    if (!rec) {
        wxPaintDC dc(widget);
        return;
    }
    blit(rec, widget);
}

void PaintIntoBackBuffer(WindowRecord* rec)
{
    if (!rec || !rec->widget || rec->kind != WidgetKind::Plain) return;
    HWND hwnd = rec->handle;
    nextPaintEpoch();
    rec->dirty = false;
    const int w = std::max(rec->cx, 1), h = std::max(rec->cy, 1);
    if (!rec->back || cairo_image_surface_get_width(rec->back) != w || cairo_image_surface_get_height(rec->back) != h) {
        if (rec->back) cairo_surface_destroy(rec->back);
        rec->back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        rec->needErase = true;
    }
    cairo_surface_reference(rec->back);
    cairo_surface_t* back = rec->back;
    cairo_t* cr = cairo_create(back);
    HDC dc = CreateCairoDC(cr, w, h);
    rec->paintDC = dc;
    if (rec->needErase) {
        rec->needErase = false;
        Dispatch(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    }
    if (Find(hwnd)) Dispatch(hwnd, WM_PAINT, 0, 0);
    if (WindowRecord* still = Find(hwnd)) still->paintDC = nullptr;
    DeleteCairoDC(dc);
    cairo_destroy(cr);
    cairo_surface_flush(back);
    cairo_surface_destroy(back);
}

cairo_surface_t* BackBuffer(HWND hwnd)
{
    WindowRecord* rec = Find(hwnd);
    if (!rec) return nullptr;
    if (!rec->back) PaintIntoBackBuffer(rec);
    rec = Find(hwnd);
    return rec ? rec->back : nullptr;
}

cairo_surface_t* Compose(HWND hwnd)
{
    WindowRecord* rec = Find(hwnd);
    if (!rec || !rec->widget) return nullptr;
    PaintIntoBackBuffer(rec);
    rec = Find(hwnd);
    if (!rec) return nullptr;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(rec->cx, 1), std::max(rec->cy, 1));
    cairo_t* cr = cairo_create(out);
    if (rec->back) {
        cairo_set_source_surface(cr, rec->back, 0, 0);
        cairo_paint(cr);
    } else if (rec->kind == WidgetKind::Edit) {
        // A native edit field: white with its text, as it appears.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    for (HWND child : childrenOf(hwnd)) {
        WindowRecord* c = Find(child);
        if (!c || !c->widget || !c->visible) continue;
        cairo_surface_t* img = Compose(child);
        if (!img) continue;
        cairo_set_source_surface(cr, img, c->x, c->y);
        cairo_paint(cr);
        cairo_surface_destroy(img);
    }
    if (rec->region) {
        // Outside the window's shape nothing is shown.
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        int n = cairo_region_num_rectangles(rec->region);
        cairo_new_path(cr);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(rec->region, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
}

}  // namespace lumui

using namespace lumui;

void CWnd::Invalidate(BOOL erase)
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec || !rec->widget) return;
    if (erase) rec->needErase = true;
    // Filling a list invalidates it once per row: when nothing has painted
    // since this window's last invalidation, it and its children are still
    // marked and the repaint is still queued.
    const unsigned long long epoch = g_paintEpoch.load(std::memory_order_relaxed);
    if (rec->kind == WidgetKind::Plain && rec->invalidEpoch == epoch) return;
    // Children show their parent's pixels under them: they paint anew too.
    // The subtree is marked under one hold of the table lock, with a work
    // list reused from call to call.
    thread_local std::vector<HWND> pending;
    pending.clear();
    pending.push_back(m_hWnd);
    {
        std::lock_guard<std::recursive_mutex> lock(g_tableLock);
        rec->dirty = true;
        for (size_t next = 0; next < pending.size(); ++next) {
            const HWND h = pending[next];
            for (auto& kv : g_windows)
                if (kv.second->parent == h) {
                    // Erased anew, so that a child showing its parent takes
                    // the parent's new pixels.
                    kv.second->dirty = true;
                    kv.second->needErase = true;
                    pending.push_back(kv.first);
                }
        }
    }
    rec->widget->Refresh(false);
    rec->invalidEpoch = epoch;
}

void CWnd::InvalidateRect(LPCRECT, BOOL erase)
{
    Invalidate(erase);
}

void CWnd::UpdateWindow()
{
    WindowRecord* rec = Find(m_hWnd);
    if (!rec || !rec->widget) return;
    // Paint now into the back buffer, then let the display catch up.
    const HWND hwnd = m_hWnd;
    PaintIntoBackBuffer(rec);
    if ((rec = Find(hwnd))) rec->widget->Refresh(false);
}

BOOL CWnd::RedrawWindow(LPCRECT, HRGN, UINT flags)
{
    if (flags & (RDW_INVALIDATE | RDW_ERASE)) Invalidate(flags & RDW_ERASE ? TRUE : FALSE);
    if (flags & RDW_UPDATENOW) UpdateWindow();
    return TRUE;
}

// ---------------------------------------------------------------- free functions

BOOL RedrawWindow(HWND hwnd, LPCRECT rect, HRGN region, UINT flags)
{
    CWnd* w = objectOf(hwnd);
    return w ? w->RedrawWindow(rect, region, flags) : FALSE;
}

BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase)
{
    CWnd* w = objectOf(hwnd);
    if (!w) return FALSE;
    w->InvalidateRect(rect, erase);
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
    CWnd* w = objectOf(hwnd);
    if (!w) return FALSE;
    w->UpdateWindow();
    return TRUE;
}

COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    default: return RGB(240, 240, 240);
    }
}
