// Device contexts in the drawing layer: DCs over a cairo context (a window's
// back buffer) or over a bitmap (memory DCs), the objects selected into
// them, saving and restoring their state, and what is drawn on them: fills,
// lines and shapes, pixels, blits and icons. Text is in gdi_text.cpp.
#include "platform/gdi_objects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

using namespace gdi_objects;

namespace {

// ---------------------------------------------------------------- DC helpers

cairo_surface_t* targetOf(DeviceContext* dc)
{
    // A memory DC draws into the surface of its selected bitmap; any other DC draws into whatever
    // surface its cairo context targets, which may carry a device offset.
    return dc->memory ? dc->bitmap->surface : cairo_get_target(dc->cr);
}

// Gives each cairo context a DC works on a fresh stamp; RestoreDC compares stamps to tell whether
// a saved cairo state belongs to the context the DC has now. The counter is atomic so concurrent
// callers never get the same number.
unsigned nextGeneration()
{
    static std::atomic<unsigned> g{0};
    return ++g;
}

// Replaces the DC's cairo context with a new one on the bitmap, so every cairo_save made by SaveDC
// on the old context is gone; the new generation marks those saved states as having no matching
// cairo_save here. No reference is taken on the bitmap: callers acquire it, and the stock bitmap
// is never counted.
void attachBitmap(DeviceContext* dc, BitmapObject* bitmap)
{
    if (dc->cr) cairo_destroy(dc->cr);
    dc->bitmap = bitmap;
    dc->cr = cairo_create(bitmap->surface);
    dc->width = cairo_image_surface_get_width(bitmap->surface);
    dc->height = cairo_image_surface_get_height(bitmap->surface);
    dc->generation = nextGeneration();
}

// Drops the references one saved or current state holds; stock objects are skipped by release, so
// a state full of stock objects releases nothing.
void releaseState(DCState& s)
{
    release(s.bitmap);
    release(s.font);
    release(s.pen);
    release(s.brush);
}

// Gives a copied state its own references, so a saved entry keeps its objects alive even after
// they are selected out and deleted.
void acquireState(DCState& s)
{
    acquire(s.bitmap);
    acquire(s.font);
    acquire(s.pen);
    acquire(s.brush);
}

// New DCs start with the stock font, pen and brush, which acquire and release never count, so no
// references are taken here. Registering the address in reg().dcs is what makes findDC accept the
// handle.
HDC newDC(DeviceContext* dc)
{
    Stock& st = stock();
    dc->font = st.font;
    dc->pen = st.pen;
    dc->brush = st.brush;
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    reg().dcs.insert(dc);
    return reinterpret_cast<HDC>(dc);
}

// A pixel of the DC's surface at (x, y) in its coordinates, or null.
uint32_t* pixelAt(DeviceContext* dc, int x, int y, cairo_surface_t** surface)
{
    // Only image surfaces have pixel memory to address; any other target gives null.
    cairo_surface_t* s = targetOf(dc);
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    double dx = x, dy = y;
    // A window DC's coordinates go through the context's current transform into surface pixels; a
    // memory DC's coordinates are already pixels of its bitmap.
    if (!dc->memory) cairo_user_to_device(dc->cr, &dx, &dy);
    // Flooring sends -0.5 to -1, so points just left of or above the surface are rejected rather
    // than rounded onto pixel 0.
    int px = static_cast<int>(std::floor(dx)), py = static_cast<int>(std::floor(dy));
    if (px < 0 || py < 0 || px >= cairo_image_surface_get_width(s) || py >= cairo_image_surface_get_height(s))
        return nullptr;
    // Pending cairo drawing is flushed before the caller reads or writes raw pixel memory.
    cairo_surface_flush(s);
    *surface = s;
    return pixelRow(s, py) + px;
}

void fillRect(DeviceContext* dc, double x, double y, double w, double h, COLORREF color)
{
    // A negative size extends to the other side: x = 10, w = -4 becomes x = 6, w = 4.
    if (w < 0) { x += w; w = -w; }
    if (h < 0) { y += h; h = -h; }
    if (w == 0 || h == 0) return;
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    // Without antialiasing, whole-pixel rectangles get hard edges with no blended border pixels.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    setSource(cr, color);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Strokes the current path with the DC's pen (nothing for a null pen).
void strokeWithPen(DeviceContext* dc)
{
    cairo_t* cr = dc->cr;
    // The path is cleared even when nothing is stroked, so the next shape does not inherit it.
    if (dc->pen->style == PS_NULL) {
        cairo_new_path(cr);
        return;
    }
    setSource(cr, dc->pen->color);
    // A pen width below 1 is drawn as 1 pixel.
    cairo_set_line_width(cr, std::max(1, dc->pen->width));
    cairo_stroke(cr);
}

// ---------------------------------------------------------------- blits

BOOL stretchBlt(DeviceContext* d, int x, int y, int w, int h, DeviceContext* s, int sx, int sy, int sw, int sh,
                DWORD rop)
{
    // Only the plain copy raster operation is done; any other fails.
    if (!d || !s || rop != SRCCOPY) return FALSE;
    // An empty source or destination succeeds without drawing.
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;
    cairo_surface_t* src = targetOf(s);
    double ox = 0, oy = 0;
    // (ox, oy) is where the source DC's coordinate origin lies on its surface, so source
    // coordinates are shifted into surface pixels; a memory DC's coordinates already are.
    if (!s->memory) cairo_user_to_device(s->cr, &ox, &oy);
    cairo_surface_t* copy = nullptr;
    if (src == targetOf(d)) {  // overlapping copy within one surface: go through a snapshot
        copy = gdi_internal::CopySurface(src);
        if (!copy) return FALSE;
        src = copy;
    }
    int srcW = cairo_image_surface_get_width(src), srcH = cairo_image_surface_get_height(src);
    cairo_t* cr = d->cr;
    cairo_save(cr);
    // Clips to the destination rectangle; a negative width or height covers x + w to x, and the
    // negative scale below mirrors the image there.
    cairo_rectangle(cr, std::min(x, x + w), std::min(y, y + h), std::abs(w), std::abs(h));
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // Maps source pixels to destination: with w = 20 and sw = 10 each source pixel becomes two
    // destination pixels wide, and destination x lands on source sx + ox.
    cairo_scale(cr, double(w) / sw, double(h) / sh);
    cairo_translate(cr, -(sx + ox), -(sy + oy));
    // Pixels the source does not have stay as they were.
    cairo_rectangle(cr, 0, 0, srcW, srcH);
    cairo_clip(cr);
    cairo_set_source_surface(cr, src, 0, 0);
    // Nearest-pixel sampling keeps scaled pixels hard-edged instead of smoothing them.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    // SOURCE replaces destination pixels, alpha included, instead of blending the source over
    // them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    if (copy) cairo_surface_destroy(copy);
    return TRUE;
}

void paintIcon(cairo_t* cr, cairo_surface_t* surface, int x, int y, bool disabled)
{
    cairo_save(cr);
    if (!disabled) {
        cairo_set_source_surface(cr, surface, x, y);
        cairo_paint(cr);
    } else {
        // Grey shades of the icon at half strength.
        cairo_surface_t* grey = gdi_internal::CopySurface(surface);
        if (grey) {
            int w = cairo_image_surface_get_width(grey), h = cairo_image_surface_get_height(grey);
            for (int r = 0; r < h; ++r) {
                uint32_t* p = pixelRow(grey, r);
                for (int c = 0; c < w; ++c) {
                    // Luminance from R, G and B weighted 3:6:1 out of 10; a pixel with red 255 and
                    // no green or blue gives 76. Alpha is kept, so with premultiplied pixels the
                    // grey stays within the alpha.
                    uint32_t v = p[c], l = (((v >> 16) & 0xFF) * 3 + ((v >> 8) & 0xFF) * 6 + (v & 0xFF)) / 10;
                    p[c] = (v & 0xFF000000u) | (l << 16) | (l << 8) | l;
                }
            }
            // The pixels were written directly, so cairo is told to drop any cached copy of the
            // surface.
            cairo_surface_mark_dirty(grey);
            cairo_set_source_surface(cr, grey, x, y);
            cairo_paint_with_alpha(cr, 0.5);
            cairo_surface_destroy(grey);
        }
    }
    cairo_restore(cr);
}

}  // namespace

// ---------------------------------------------------------------- layer-internal seam

HDC CreateCairoDC(cairo_t* cr, int width, int height)
{
    // The DC takes its own reference on the context, dropped by DeleteDC, so the caller keeps and
    // later destroys its own. With no bitmap and memory false, the DC draws into the context's
    // target.
    if (!cr) return nullptr;
    auto* dc = new DeviceContext;
    dc->cr = cairo_reference(cr);
    dc->width = width;
    dc->height = height;
    dc->bitmap = nullptr;
    dc->generation = nextGeneration();
    return newDC(dc);
}

// A cairo DC is torn down like any other DC.
void DeleteCairoDC(HDC dc)
{
    DeleteDC(dc);
}

cairo_t* CairoOf(HDC dc)
{
    DeviceContext* d = findDC(dc);
    return d ? d->cr : nullptr;
}

// ---------------------------------------------------------------- handle functions

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    DeviceContext* dc = findDC(hdc);
    GdiObject* o = findObject(object);
    if (!dc || !o) return nullptr;
    GdiObject* previous = nullptr;
    switch (o->kind) {
    case Kind::Bitmap:
        // Bitmaps can only be selected into memory DCs; a window DC returns null and keeps its
        // state.
        if (!dc->memory) return nullptr;
        previous = dc->bitmap;
        // The new object is acquired before the previous one is released, so selecting the object
        // already selected never lets its count reach zero.
        acquire(o);
        attachBitmap(dc, static_cast<BitmapObject*>(o));
        break;
    case Kind::Font:
        previous = dc->font;
        acquire(o);
        dc->font = static_cast<FontObject*>(o);
        break;
    case Kind::Pen:
        previous = dc->pen;
        acquire(o);
        dc->pen = static_cast<PenObject*>(o);
        break;
    case Kind::Brush:
        previous = dc->brush;
        acquire(o);
        dc->brush = static_cast<BrushObject*>(o);
        break;
    case Kind::Region:
        // Regions cannot be selected here; the DC is left as it was.
        return nullptr;
    }
    // The DC's reference to the previous object goes, and its handle is returned so the caller can
    // select it back.
    HGDIOBJ result = previous;
    release(previous);
    return result;
}

// The DC argument is not used; a memory DC starts on the stock 1x1 opaque black bitmap until a
// real one is selected.
HDC CreateCompatibleDC(HDC)
{
    auto* dc = new DeviceContext;
    dc->memory = true;
    attachBitmap(dc, stock().bitmap);
    return newDC(dc);
}

BOOL DeleteDC(HDC hdc)
{
    // A FromHandle wrapper for this DC is detached inside the lock and destroyed after it, so its
    // destructor finds no handle and does not delete the DC again.
    std::unique_ptr<CDC> wrapper;
    DeviceContext* dc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(reg().mutex);
        // An unknown or already deleted handle fails here before anything is touched.
        if (!reg().dcs.erase(hdc)) return FALSE;
        dc = reinterpret_cast<DeviceContext*>(hdc);
        auto it = reg().tempDCs.find(hdc);
        if (it != reg().tempDCs.end()) {
            it->second->m_hDC = nullptr;
            wrapper = std::move(it->second);
            reg().tempDCs.erase(it);
        }
    }
    for (DCState& s : dc->saved) releaseState(s);
    // Only a memory DC holds a reference to its bitmap, from SelectObject; the field is cleared
    // first so releaseState below, which also covers the bitmap, does not release it a second
    // time.
    if (dc->memory) release(dc->bitmap);
    dc->bitmap = nullptr;
    releaseState(*dc);
    // Drops the DC's reference to its cairo context.
    cairo_destroy(dc->cr);
    delete dc;
    return TRUE;
}

// ---------------------------------------------------------------- icons

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon)
{
    DeviceContext* dc = findDC(hdc);
    IconObject* i = findIcon(icon);
    if (!dc || !i) return FALSE;
    paintIcon(dc->cr, i->surface, x, y, false);
    return TRUE;
}

// ---------------------------------------------------------------- DC functions

int GetDeviceCaps(HDC hdc, int index)
{
    DeviceContext* dc = findDC(hdc);
    switch (index) {
    // Resolution and depth are fixed: 96 dots per inch and 32 bits per pixel for every DC.
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    // The size given at CreateCairoDC, or the selected bitmap's size for a memory DC; an unknown
    // DC gives 0.
    case HORZRES: return dc ? dc->width : 0;
    case VERTRES: return dc ? dc->height : 0;
    }
    return 0;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DeviceContext* dc = findDC(hdc);
    cairo_surface_t* s = nullptr;
    uint32_t* p = dc ? pixelAt(dc, x, y, &s) : nullptr;
    // CLR_INVALID for an unknown DC, a surface without pixel memory, or a point off the surface.
    return p ? colorOfPixel(*p) : CLR_INVALID;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    DeviceContext* dc = findDC(hdc);
    cairo_surface_t* s = nullptr;
    uint32_t* p = dc ? pixelAt(dc, x, y, &s) : nullptr;
    if (!p) return CLR_INVALID;
    *p = opaquePixel(color);
    cairo_surface_mark_dirty(s);
    return color & 0xFFFFFF;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop)
{
    // The same width and height on both sides, so no scaling happens.
    return stretchBlt(findDC(dest), x, y, width, height, findDC(src), srcX, srcY, width, height, rop);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    DeviceContext* dc = findDC(hdc);
    BrushObject* b = findAs<BrushObject>(brush, Kind::Brush);
    // The brush must be a live brush handle; a wrong kind of handle fails like a null one.
    if (!dc || !b || !rect) return 0;
    fillRect(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, b->color);
    return 1;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = findDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->text;
    // The top byte is dropped, so the stored colour is plain RGB.
    dc->text = color & 0xFFFFFF;
    return old;
}

COLORREF GetTextColor(HDC hdc)
{
    DeviceContext* dc = findDC(hdc);
    return dc ? dc->text : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = findDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bk;
    dc->bk = color & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC hdc)
{
    DeviceContext* dc = findDC(hdc);
    return dc ? dc->bk : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode)
{
    DeviceContext* dc = findDC(hdc);
    // Only TRANSPARENT and OPAQUE are taken; any other mode returns 0 and leaves the mode as it
    // was.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc)
{
    DeviceContext* dc = findDC(hdc);
    return dc ? dc->bkMode : 0;
}

// ---------------------------------------------------------------- CDC

CDC::~CDC()
{
    // Deletes the DC only while the wrapper still holds it; DeleteDC clears m_hDC of the wrappers
    // it owns, so those never delete twice.
    if (m_hDC) ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC dc)
{
    if (!dc) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    // Only handles of live DCs get a wrapper.
    if (!reg().dcs.count(dc)) return nullptr;
    auto& temp = reg().tempDCs;
    auto it = temp.find(dc);
    // Each handle has one wrapper, reused on later calls and owned by the registry until DeleteDC
    // destroys it.
    if (it != temp.end()) return it->second.get();
    auto wrapper = std::make_unique<CDC>();
    wrapper->m_hDC = dc;
    CDC* p = wrapper.get();
    temp.emplace(dc, std::move(wrapper));
    return p;
}

BOOL CDC::Attach(HDC dc)
{
    // A wrapper already holding a DC refuses another, so its DC is never lost.
    if (!dc || m_hDC) return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = nullptr;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    // The previous bitmap comes back through its registry wrapper; when the selection fails the
    // wrapper lookup gets null and so does the caller.
    return bitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject))) : nullptr;
}

CFont* CDC::SelectObject(CFont* font)
{
    return font ? CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject))) : nullptr;
}

CPen* CDC::SelectObject(CPen* pen)
{
    return pen ? CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->m_hObject))) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    return brush ? CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->m_hObject))) : nullptr;
}

CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    return object ? wrapperOf(::SelectObject(m_hDC, object->m_hObject)) : nullptr;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object)
{
    return ::SelectObject(m_hDC, object);
}

CFont* CDC::GetCurrentFont() const
{
    DeviceContext* dc = findDC(m_hDC);
    // The font handle is the FontObject's address, so the current font is wrapped without a
    // selection.
    return dc ? CFont::FromHandle(static_cast<HFONT>(static_cast<HGDIOBJ>(dc->font))) : nullptr;
}

int CDC::SaveDC()
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc) return 0;
    // Copies only the DCState part of the DC; acquireState gives the copy its own references,
    // released when the level is dropped.
    DCState s = *dc;
    acquireState(s);
    dc->saved.push_back(s);
    // Each saved level has a matching cairo_save on the current context, so clips made after it go
    // away on restore.
    cairo_save(dc->cr);
    return static_cast<int>(dc->saved.size());
}

BOOL CDC::RestoreDC(int savedDC)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc || dc->saved.empty()) return FALSE;
    const int n = static_cast<int>(dc->saved.size());
    // A negative level counts back from the latest: with three saved levels, -1 gives 3 and -2
    // gives 2; anything outside 1 to n fails.
    const int level = savedDC < 0 ? n + 1 + savedDC : savedDC;
    if (level < 1 || level > n) return FALSE;
    while (static_cast<int>(dc->saved.size()) > level) {
        // Only states saved on the current context have a matching cairo_save; states saved before
        // a bitmap change pushed theirs on a context that no longer exists.
        if (dc->saved.back().generation == dc->generation) cairo_restore(dc->cr);
        releaseState(dc->saved.back());
        dc->saved.pop_back();
    }
    DCState s = dc->saved.back();
    dc->saved.pop_back();
    if (s.generation == dc->generation) cairo_restore(dc->cr);
    // The saved state's references move to the DC; the current ones go.
    DCState current = *dc;
    // Putting back a different bitmap makes a new context and generation, so the generation is
    // kept across the state copy below rather than taken from the saved state.
    if (dc->memory && s.bitmap != current.bitmap) attachBitmap(dc, s.bitmap);
    unsigned generation = dc->generation;
    static_cast<DCState&>(*dc) = s;
    dc->generation = generation;
    // The saved state's references are taken over without acquiring; the DC's own references are
    // released.
    releaseState(current);
    return TRUE;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc) return RGN_ERROR;
    // The clip stays for every later drawing call until a RestoreDC takes the context below it.
    cairo_rectangle(dc->cr, left, top, right - left, bottom - top);
    cairo_clip(dc->cr);
    double x1, y1, x2, y2;
    cairo_clip_extents(dc->cr, &x1, &y1, &x2, &y2);
    // An empty intersection is reported as NULLREGION.
    return x2 > x1 && y2 > y1 ? SIMPLEREGION : NULLREGION;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color)
{
    if (rect) FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, color);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc) return;
    // The fill colour also becomes the DC's background colour.
    dc->bk = color & 0xFFFFFF;
    fillRect(dc, x, y, cx, cy, color);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    if (brush) ::FillRect(m_hDC, rect, static_cast<HBRUSH>(brush->m_hObject));
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (rect)
        Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc) return;
    // Top and left edges stop short of the far corners, which belong to the
    // right and bottom edges.
    fillRect(dc, x, y, cx - 1, 1, topLeft);
    fillRect(dc, x, y, 1, cy - 1, topLeft);
    // For x = 0 and cx = 4 the top edge covers pixels 0 to 2 and the right edge column 3 from top
    // to bottom.
    fillRect(dc, x + cx - 1, y, 1, cy, bottomRight);
    fillRect(dc, x, y + cy - 1, cx, 1, bottomRight);
    // The DC's background colour ends as the bottom-right colour.
    dc->bk = bottomRight & 0xFFFFFF;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const bool nullPen = dc->pen->style == PS_NULL;
    // Without a pen the filled area is one pixel smaller, as on the original system.
    fillRect(dc, left, top, right - left - (nullPen ? 1 : 0), bottom - top - (nullPen ? 1 : 0), dc->brush->color);
    // With a null pen or a degenerate rectangle only the fill is drawn.
    if (nullPen || right - left < 1 || bottom - top < 1) return TRUE;
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The path is inset by half the pen width so the stroke stays inside: for left = 0, right = 10
    // and a 1-pixel pen the path runs at 0.5 and 9.5, covering pixels 0 to 9.
    const double inset = std::max(1, dc->pen->width) / 2.0;
    cairo_rectangle(cr, left + inset, top + inset, right - left - 2 * inset, bottom - top - 2 * inset);
    strokeWithPen(dc);
    cairo_restore(cr);
    return TRUE;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int width, int height)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Half-pixel offsets and one pixel less put the outline on pixel centres from left to right -
    // 1, as with Rectangle.
    const double x = left + 0.5, y = top + 0.5, w = right - left - 1, h = bottom - top - 1;
    if (w <= 0 || h <= 0) return TRUE;
    // The corner ellipse is width by height, so each radius is half of it, capped at half the box.
    const double rx = std::min(std::abs(width) / 2.0, w / 2), ry = std::min(std::abs(height) / 2.0, h / 2);
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Draws a quarter ellipse by scaling a unit arc; the 1e-3 floor keeps the scale invertible
    // when a radius is 0, which gives a square corner.
    auto corner = [cr](double cx, double cy, double rx, double ry, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, std::max(rx, 1e-3), std::max(ry, 1e-3));
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    cairo_new_path(cr);
    // Corners go clockwise from top right; cairo_arc joins each arc to the previous one with a
    // straight edge.
    corner(x + w - rx, y + ry, rx, ry, -M_PI / 2);
    corner(x + w - rx, y + h - ry, rx, ry, 0);
    corner(x + rx, y + h - ry, rx, ry, M_PI / 2);
    corner(x + rx, y + ry, rx, ry, M_PI);
    cairo_close_path(cr);
    setSource(cr, dc->brush->color);
    // The path is kept after the fill so the pen strokes the same outline.
    cairo_fill_preserve(cr);
    strokeWithPen(dc);
    cairo_restore(cr);
    return TRUE;
}

CPoint CDC::MoveTo(int x, int y)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc) return CPoint();
    CPoint old(dc->pos);
    dc->pos = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc) return FALSE;
    const int x0 = dc->pos.x, y0 = dc->pos.y;
    // The current position moves even when nothing is drawn.
    dc->pos = CPoint(x, y);
    if (dc->pen->style == PS_NULL || (x0 == x && y0 == y)) return TRUE;
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // Pixel centres are at +0.5; the end point itself is not drawn.
    if (y0 == y) {
        // For x0 = 2 to x = 5 the line spans 2.0 to 5.0, pixels 2 to 4; from x0 = 5 to x = 2 it
        // spans 6.0 to 3.0, pixels 5 to 3: the start pixel is drawn, the end pixel not.
        cairo_move_to(cr, x0 + (x > x0 ? 0.0 : 1.0), y + 0.5);
        cairo_line_to(cr, x + (x > x0 ? 0.0 : 1.0), y + 0.5);
    } else if (x0 == x) {
        cairo_move_to(cr, x + 0.5, y0 + (y > y0 ? 0.0 : 1.0));
        cairo_line_to(cr, x + 0.5, y + (y > y0 ? 0.0 : 1.0));
    } else {
        // Diagonal lines run between pixel centres with butt caps.
        cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
        cairo_line_to(cr, x + 0.5, y + 0.5);
    }
    strokeWithPen(dc);
    cairo_restore(cr);
    return TRUE;
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    return ::SetTextColor(m_hDC, color);
}

COLORREF CDC::GetTextColor() const
{
    return ::GetTextColor(m_hDC);
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    return ::SetBkColor(m_hDC, color);
}

COLORREF CDC::GetBkColor() const
{
    return ::GetBkColor(m_hDC);
}

int CDC::SetBkMode(int mode)
{
    return ::SetBkMode(m_hDC, mode);
}

int CDC::GetBkMode() const
{
    return ::GetBkMode(m_hDC);
}

BOOL CDC::DrawState(CPoint point, CSize, HICON icon, UINT flags, CBrush*)
{
    DeviceContext* dc = findDC(m_hDC);
    IconObject* i = findIcon(icon);
    if (!dc || !i) return FALSE;
    // DSS_DISABLED draws the grey half-strength icon; the size and brush arguments are not used.
    paintIcon(dc->cr, i->surface, point.x, point.y, (flags & DSS_DISABLED) != 0);
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY, DWORD rop)
{
    return src ? ::BitBlt(m_hDC, x, y, width, height, src->m_hDC, srcX, srcY, rop) : FALSE;
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY, int srcWidth, int srcHeight,
                     DWORD rop)
{
    // Calls the helper directly so source and destination sizes can differ; a null source fails.
    return src ? stretchBlt(findDC(m_hDC), x, y, width, height, findDC(src->m_hDC), srcX, srcY, srcWidth, srcHeight,
                            rop)
               : FALSE;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    return ::GetPixel(m_hDC, x, y);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    return ::SetPixel(m_hDC, x, y, color);
}

int CDC::GetDeviceCaps(int index) const
{
    return ::GetDeviceCaps(m_hDC, index);
}

BOOL CDC::DrawIcon(int x, int y, HICON icon)
{
    return ::DrawIcon(m_hDC, x, y, icon);
}
