// The drawing layer's objects and their handles: the table of live handles,
// bitmaps, brushes, pens, fonts, regions and icons, the stock objects and the
// wrapper classes (CGdiObject and kin). Device contexts and drawing are in
// gdi_dc.cpp, text in gdi_text.cpp.
#include "platform/gdi_objects.h"

#include "platform/gdiplus.h"
#include "platform/resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace gdi_objects {

Registry& reg()
{
    // One registry for the process. The recursive mutex lets code holding it call functions that
    // lock it again, as DeleteObject does through findObject and release.
    static Registry* r = new Registry;  // outlives every static that may free handles
    return *r;
}

// The object behind a handle the caller still owns (null when deleted or unknown).
GdiObject* findObject(HGDIOBJ h, bool includeDeleted)
{
    if (!h) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    // The handle is the object's address; only addresses in the table are cast, so an unknown or
    // freed handle gives null.
    if (!reg().objects.count(h)) return nullptr;
    GdiObject* o = static_cast<GdiObject*>(h);
    // includeDeleted lets a deleted object that a DC still holds be found, as when SelectObject
    // hands it back.
    return o->deleted && !includeDeleted ? nullptr : o;
}

void acquire(GdiObject* o)
{
    // Stock objects are never counted, so they are never freed.
    if (!o || o->stock) return;
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    ++o->refs;
}

void release(GdiObject* o)
{
    if (!o || o->stock) return;
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    // On the last reference the object leaves the table. Its wrapper loses the handle, and erasing
    // the map entry destroys the wrapper, whose destructor then finds no handle to delete.
    if (--o->refs > 0) return;
    reg().objects.erase(o);
    auto it = reg().tempObjects.find(o);
    if (it != reg().tempObjects.end()) {
        it->second->m_hObject = nullptr;
        reg().tempObjects.erase(it);
    }
    delete o;
}

DeviceContext* findDC(HDC h)
{
    if (!h) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    // A DC handle counts only while it is in reg().dcs, between newDC and DeleteDC.
    return reg().dcs.count(h) ? reinterpret_cast<DeviceContext*>(h) : nullptr;
}

IconObject* findIcon(HICON h)
{
    if (!h) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    return reg().icons.count(h) ? reinterpret_cast<IconObject*>(h) : nullptr;
}

HICON registerIcon(IconObject* icon)
{
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    // The icon's address is its handle; DestroyIcon removes it from the table.
    reg().icons.insert(icon);
    return reinterpret_cast<HICON>(icon);
}

// ---------------------------------------------------------------- pixels and colours

cairo_surface_t* newOpaqueSurface(int w, int h)
{
    cairo_surface_t* s = gdi_internal::NewArgbSurface(w, h);
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    // A new ARGB surface is fully transparent; painting black makes every pixel opaque black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

uint32_t* pixelRow(cairo_surface_t* s, int y)
{
    // Rows are stride bytes apart, which may be more than width * 4.
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
}

// A premultiplied pixel as COLORREF (straight colour, alpha dropped).
COLORREF colorOfPixel(uint32_t p)
{
    uint32_t a = p >> 24;
    if (a == 0) return RGB(0, 0, 0);
    // Undoes premultiplication with rounding: alpha 128 and channel 64 give (16320 + 64) / 128 =
    // 128, capped at 255. Alpha 0 gives black.
    auto un = [a](uint32_t c) { return static_cast<BYTE>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    return RGB(un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF));
}

uint32_t opaquePixel(COLORREF c)
{
    // With alpha 255 the premultiplied and straight values are the same.
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

void setSource(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// ---------------------------------------------------------------- stock objects

Stock& stock()
{
    // Built once, on first use. The stock flag is set before registering, so acquire and release
    // skip these objects and DeleteObject leaves them alone.
    static Stock s = [] {
        LOGFONT lf;
        // A negative height asks for a character height of 12 pixels.
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "Sans");
        Stock st{new BitmapObject(newOpaqueSurface(1, 1), 1), new FontObject(lf, describeFont(lf)),
                 new PenObject(PS_SOLID, 1, RGB(0, 0, 0)), new BrushObject(RGB(255, 255, 255))};
        GdiObject* all[] = {st.bitmap, st.font, st.pen, st.brush};
        for (GdiObject* o : all) {
            o->stock = true;
            registerObject(o);
        }
        return st;
    }();
    return s;
}

}  // namespace gdi_objects

using namespace gdi_objects;

namespace {

template <class T>
T* tempWrapper(HGDIOBJ h)
{
    if (!h) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    auto it = reg().tempObjects.find(h);
    // Each handle has one wrapper, reused on later calls and owned by the registry until the
    // object is freed.
    if (it != reg().tempObjects.end()) return static_cast<T*>(it->second.get());
    // Handles not in the object table get no wrapper.
    if (!reg().objects.count(h)) return nullptr;
    auto wrapper = std::make_unique<T>();
    wrapper->m_hObject = h;
    T* p = wrapper.get();
    reg().tempObjects.emplace(h, std::move(wrapper));
    return p;
}

}  // namespace

namespace gdi_objects {

CGdiObject* wrapperOf(HGDIOBJ h)
{
    // Wrappers are made even for deleted objects still alive, and their class follows the object's
    // kind.
    GdiObject* o = findObject(h, true);
    if (!o) return nullptr;
    switch (o->kind) {
    case Kind::Bitmap: return tempWrapper<CBitmap>(h);
    case Kind::Brush: return tempWrapper<CBrush>(h);
    case Kind::Pen: return tempWrapper<CPen>(h);
    case Kind::Font: return tempWrapper<CFont>(h);
    case Kind::Region: return tempWrapper<CRgn>(h);
    }
    return nullptr;
}

}  // namespace gdi_objects

// ---------------------------------------------------------------- layer-internal seam

namespace gdi_internal {

cairo_surface_t* NewArgbSurface(int width, int height)
{
    // A zero or negative size gives null rather than a surface.
    if (width <= 0 || height <= 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // On failure cairo returns an error surface rather than null, so its status is checked and the
    // surface destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

cairo_surface_t* CopySurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    cairo_surface_t* s =
        NewArgbSurface(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    // SOURCE copies every pixel exactly, alpha included.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushed so callers can read or write the copy's pixel memory at once.
    cairo_surface_flush(s);
    return s;
}

}  // namespace gdi_internal

cairo_surface_t* SurfaceOfBitmap(HBITMAP bitmap)
{
    BitmapObject* b = findAs<BitmapObject>(bitmap, Kind::Bitmap);
    return b ? b->surface : nullptr;
}

HBITMAP BitmapFromSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    // The bitmap takes its own reference on the surface, so the caller keeps its own.
    return static_cast<HBITMAP>(registerObject(new BitmapObject(cairo_surface_reference(surface), 32)));
}

const cairo_region_t* RegionOf(HRGN region)
{
    RegionObject* r = findAs<RegionObject>(region, Kind::Region);
    return r ? r->region : nullptr;
}

cairo_surface_t* IconSurface(HICON icon, int* hotX, int* hotY)
{
    IconObject* i = findIcon(icon);
    if (!i) return nullptr;
    if (hotX) *hotX = i->hotX;
    if (hotY) *hotY = i->hotY;
    return i->surface;
}

bool SolidBrushColor(HBRUSH brush, COLORREF* color)
{
    BrushObject* b = findAs<BrushObject>(brush, Kind::Brush);
    if (!b) return false;
    if (color) *color = b->color;
    return true;
}

// ---------------------------------------------------------------- handle functions

BOOL DeleteObject(HGDIOBJ object)
{
    // The lock is held across the lookup and release so no other thread frees the object between
    // them.
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    GdiObject* o = findObject(object);
    if (!o) return FALSE;
    // Deleting a stock object succeeds and changes nothing.
    if (o->stock) return TRUE;
    // The deleted flag hides the handle from findObject; a DC that still has it selected keeps it
    // alive until it releases its reference.
    o->deleted = true;
    release(o);
    return TRUE;
}

int GetObject(HGDIOBJ object, int size, LPVOID buffer)
{
    GdiObject* o = findObject(object);
    if (!o) return 0;
    if (o->kind == Kind::Bitmap) {
        // A null buffer asks for the size the caller must supply.
        if (!buffer) return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        auto* b = static_cast<BitmapObject*>(o);
        BITMAP info;
        info.bmWidth = cairo_image_surface_get_width(b->surface);
        info.bmHeight = cairo_image_surface_get_height(b->surface);
        // 1-bit rows are padded to 2 bytes: width 17 gives (17 + 15) / 16 * 2 = 4 bytes; other
        // bitmaps report 4 bytes per pixel.
        info.bmWidthBytes = b->bpp == 1 ? (info.bmWidth + 15) / 16 * 2 : info.bmWidth * 4;
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(b->bpp);
        std::memcpy(buffer, &info, sizeof info);
        return sizeof(BITMAP);
    }
    if (o->kind == Kind::Font) {
        if (!buffer) return sizeof(LOGFONT);
        if (size < static_cast<int>(sizeof(LOGFONT))) return 0;
        std::memcpy(buffer, &static_cast<FontObject*>(o)->lf, sizeof(LOGFONT));
        return sizeof(LOGFONT);
    }
    return 0;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    if (width < 0 || height < 0) return nullptr;
    // The DC argument is not used; a zero size gives a 1-pixel bitmap, always 32 bits and opaque
    // black.
    cairo_surface_t* s = newOpaqueSurface(std::max(width, 1), std::max(height, 1));
    return s ? static_cast<HBITMAP>(registerObject(new BitmapObject(s, 32))) : nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0) return nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
    cairo_surface_t* s = newOpaqueSurface(width, height);
    if (!s) return nullptr;
    if (bits) {
        const auto* src = static_cast<const BYTE*>(bits);
        cairo_surface_flush(s);
        // Source rows are padded to an even byte count: a 1-bit row of width 10 takes 2 bytes, a
        // 24-bit row of width 3 takes 10.
        const int stride = bitsPerPixel == 1 ? (width + 15) / 16 * 2 : bitsPerPixel == 24 ? (width * 3 + 1) / 2 * 2
                                                                                          : width * 4;
        bool anyAlpha = false;
        // When no 32-bit pixel has a non-zero alpha byte, the data is taken as opaque instead of
        // fully transparent.
        if (bitsPerPixel == 32)
            for (int i = 0; i < width * height && !anyAlpha; ++i) anyAlpha = src[i * 4 + 3] != 0;
        for (int y = 0; y < height; ++y) {
            const BYTE* row = src + y * stride;
            uint32_t* out = pixelRow(s, y);
            for (int x = 0; x < width; ++x) {
                if (bitsPerPixel == 1) {
                    // The top bit of each byte is the leftmost pixel; a set bit is white, a clear
                    // one black.
                    out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : 0xFF000000u;
                } else if (bitsPerPixel == 24) {
                    // Source bytes come in blue, green, red order.
                    out[x] = opaquePixel(RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]));
                } else {
                    const BYTE* p = row + x * 4;
                    uint32_t a = anyAlpha ? p[3] : 255;
                    // Channels are premultiplied for cairo: channel 200 with alpha 128 gives
                    // (25600 + 127) / 255 = 100.
                    auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
                    out[x] = (a << 24) | (pre(p[2]) << 16) | (pre(p[1]) << 8) | pre(p[0]);
                }
            }
        }
        cairo_surface_mark_dirty(s);
    }
    // 24-bit data is stored as 32 bits; 1-bit bitmaps keep bpp 1 for GetObject's row size.
    return static_cast<HBITMAP>(registerObject(new BitmapObject(s, static_cast<int>(bitsPerPixel == 1 ? 1 : 32))));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    // The top byte of the colour is dropped.
    return static_cast<HBRUSH>(registerObject(new BrushObject(color & 0xFFFFFF)));
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    // Styles other than solid and null are drawn solid, and widths below 1 become 1.
    if (style != PS_SOLID && style != PS_NULL) style = PS_SOLID;
    return static_cast<HPEN>(registerObject(new PenObject(style, std::max(1, width), color & 0xFFFFFF)));
}

HFONT CreateFontIndirect(const LOGFONT* font)
{
    if (!font) return nullptr;
    LOGFONT lf = *font;
    // The face name is cut to LF_FACESIZE - 1 characters so it always ends.
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(registerObject(new FontObject(lf, describeFont(lf))));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    // Corners in either order give the same rectangle; zero width or height gives an empty region.
    cairo_rectangle_int_t r{std::min(left, right), std::min(top, bottom), std::abs(right - left),
                            std::abs(bottom - top)};
    cairo_region_t* region = r.width > 0 && r.height > 0 ? cairo_region_create_rectangle(&r) : cairo_region_create();
    return static_cast<HRGN>(registerObject(new RegionObject(region)));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height)
{
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The right and bottom edges are outside the region.
    const int r = right - 1, b = bottom - 1;
    cairo_region_t* region = cairo_region_create();
    if (r > left && b > top) {
        // The corner ellipse is capped to the box; below 2 pixels in either direction the corners
        // are square.
        double ew = std::min(std::abs(width), r - left), eh = std::min(std::abs(height), b - top);
        if (ew < 2 || eh < 2) {
            cairo_rectangle_int_t rect{left, top, r - left, b - top};
            cairo_region_union_rectangle(region, &rect);
        } else {
            const double a = ew / 2, bb = eh / 2;
            const double cxL = left + a, cxR = r - a, cyT = top + bb, cyB = b - bb;
            // Builds the region one scanline at a time; in the corner rows the span narrows to the
            // ellipse's half width at the row's centre. With left 0, right 11, top 0, width and
            // height 4, row 0 has dy 1.5, dx about 1.32 and spans pixels 1 to 8.
            for (int y = top; y < b; ++y) {
                const double yc = y + 0.5;
                const double dy = yc < cyT ? cyT - yc : yc > cyB ? yc - cyB : 0.0;
                int x0 = left, x1 = r;
                if (dy > 0) {
                    const double dx = a * std::sqrt(std::max(0.0, 1.0 - (dy / bb) * (dy / bb)));
                    x0 = std::max(left, static_cast<int>(std::ceil(cxL - dx - 0.5)));
                    x1 = std::min(r, static_cast<int>(std::floor(cxR + dx - 0.5)) + 1);
                }
                if (x1 > x0) {
                    cairo_rectangle_int_t rect{x0, y, x1 - x0, 1};
                    cairo_region_union_rectangle(region, &rect);
                }
            }
        }
    }
    return static_cast<HRGN>(registerObject(new RegionObject(region)));
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    RegionObject* r = findAs<RegionObject>(region, Kind::Region);
    // An invalid handle is simply not a hit.
    return r && cairo_region_contains_point(r->region, x, y) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, LPRECT rect)
{
    RegionObject* r = findAs<RegionObject>(region, Kind::Region);
    if (!r || !rect) return RGN_ERROR;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r->region, &e);
    *rect = CRect(e.x, e.y, e.x + e.width, e.y + e.height);
    int n = cairo_region_num_rectangles(r->region);
    // The number of rectangles cairo keeps decides the kind: none, one, or several.
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---------------------------------------------------------------- icons

BOOL GetIconInfo(HICON icon, PICONINFO info)
{
    IconObject* i = findIcon(icon);
    if (!i || !info) return FALSE;
    // Copied so the returned bitmaps do not share the icon's surface.
    cairo_surface_t* color = gdi_internal::CopySurface(i->surface);
    if (!color) return FALSE;
    const int w = cairo_image_surface_get_width(color), h = cairo_image_surface_get_height(color);
    cairo_surface_t* mask = newOpaqueSurface(w, h);
    if (!mask) {
        cairo_surface_destroy(color);
        return FALSE;
    }
    cairo_surface_flush(mask);
    for (int y = 0; y < h; ++y) {
        const uint32_t* c = pixelRow(color, y);
        uint32_t* m = pixelRow(mask, y);
        // The mask is white where a pixel is fully transparent and black elsewhere.
        for (int x = 0; x < w; ++x) m[x] = (c[x] >> 24) == 0 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    cairo_surface_mark_dirty(mask);
    info->fIcon = i->isIcon;
    info->xHotspot = static_cast<DWORD>(i->hotX);
    info->yHotspot = static_cast<DWORD>(i->hotY);
    // The colour and mask bitmaps are new handles, separate from the icon.
    info->hbmColor = static_cast<HBITMAP>(registerObject(new BitmapObject(color, 32)));
    info->hbmMask = static_cast<HBITMAP>(registerObject(new BitmapObject(mask, 1)));
    return TRUE;
}

HICON CreateIconIndirect(PICONINFO info)
{
    if (!info) return nullptr;
    BitmapObject* color = findAs<BitmapObject>(info->hbmColor, Kind::Bitmap);
    BitmapObject* mask = findAs<BitmapObject>(info->hbmMask, Kind::Bitmap);
    // The mask is optional; without it the colour bitmap's own alpha is used.
    if (!color) return nullptr;
    cairo_surface_t* s = gdi_internal::CopySurface(color->surface);
    if (!s) return nullptr;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (mask) {
        cairo_surface_flush(mask->surface);
        const int mw = cairo_image_surface_get_width(mask->surface);
        const int mh = cairo_image_surface_get_height(mask->surface);
        // Only the area both bitmaps cover is masked.
        for (int y = 0; y < h && y < mh; ++y) {
            uint32_t* c = pixelRow(s, y);
            const uint32_t* m = pixelRow(mask->surface, y);
            for (int x = 0; x < w && x < mw; ++x)
                if (GetRValue(colorOfPixel(m[x])) >= 128) c[x] = 0;  // white mask: transparent
        }
        cairo_surface_mark_dirty(s);
    }
    auto* icon = new IconObject;
    icon->surface = s;
    icon->isIcon = info->fIcon;
    // An icon's hot spot is its centre; a cursor keeps the one given.
    icon->hotX = info->fIcon ? w / 2 : static_cast<int>(info->xHotspot);
    icon->hotY = info->fIcon ? h / 2 : static_cast<int>(info->yHotspot);
    return registerIcon(icon);
}

BOOL DestroyIcon(HICON icon)
{
    {
        std::lock_guard<std::recursive_mutex> lock(reg().mutex);
        // Only registered icons are deleted; the handle leaves the table under the lock before the
        // object is freed.
        if (!reg().icons.erase(icon)) return FALSE;
    }
    delete reinterpret_cast<IconObject*>(icon);
    return TRUE;
}

HICON CopyIcon(HICON icon)
{
    IconObject* i = findIcon(icon);
    if (!i) return nullptr;
    // The copy has its own surface, so destroying either icon leaves the other intact.
    cairo_surface_t* s = gdi_internal::CopySurface(i->surface);
    if (!s) return nullptr;
    auto* copy = new IconObject;
    copy->surface = s;
    copy->hotX = i->hotX;
    copy->hotY = i->hotY;
    copy->isIcon = i->isIcon;
    return registerIcon(copy);
}

// ---------------------------------------------------------------- CGdiObject and kin

CGdiObject::~CGdiObject()
{
    // Deletes any handle the wrapper still holds; a wrapper whose handle was detached or already
    // freed deletes nothing.
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    // A wrapper already holding a handle refuses another.
    if (!object || m_hObject) return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int size, LPVOID buffer) const
{
    return ::GetObject(m_hObject, size, buffer);
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap)
{
    return tempWrapper<CBitmap>(bitmap);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    // Resource ids must fit in 16 bits to go through MAKEINTRESOURCE.
    if (m_hObject || id > 0xFFFF) return FALSE;
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResource(module, MAKEINTRESOURCE(id), RT_BITMAP);
    DWORD size = found ? SizeofResource(module, found) : 0;
    const void* data = size ? LockResource(LoadResource(module, found)) : nullptr;
    if (!data) return FALSE;
    // The resource bytes are decoded as an image; a decode failure fails the load.
    Gdiplus::Bitmap image(data, size);
    if (image.GetLastStatus() != Gdiplus::Ok) return FALSE;
    // Copied so the handle's surface outlives the decoder object at the end of this scope.
    cairo_surface_t* s = gdi_internal::CopySurface(static_cast<cairo_surface_t*>(image.NativeSurface()));
    if (!s) return FALSE;
    return Attach(static_cast<HBITMAP>(registerObject(new BitmapObject(s, 32))));
}

int CBitmap::GetBitmap(BITMAP* info) const
{
    return ::GetObject(m_hObject, sizeof(BITMAP), info);
}

CBrush* CBrush::FromHandle(HBRUSH brush)
{
    return tempWrapper<CBrush>(brush);
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    return Attach(::CreateSolidBrush(color));
}

CPen* CPen::FromHandle(HPEN pen)
{
    return tempWrapper<CPen>(pen);
}

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    return Attach(::CreatePen(style, width, color));
}

CFont* CFont::FromHandle(HFONT font)
{
    return tempWrapper<CFont>(font);
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR faceName, CDC*)
{
    LOGFONT lf;
    // pointSize is in tenths of a point at 96 dots per inch: 120 gives -(120 * 96 / 720) = -16, a
    // negative height asking for the character height.
    lf.lfHeight = -(pointSize * 96 / 720);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // At most LF_FACESIZE - 1 characters are copied.
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* font)
{
    return Attach(::CreateFontIndirect(font));
}

int CFont::GetLogFont(LOGFONT* font) const
{
    return ::GetObject(m_hObject, sizeof(LOGFONT), font);
}

CRgn* CRgn::FromHandle(HRGN region)
{
    return tempWrapper<CRgn>(region);
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    return Attach(::CreateRectRgn(left, top, right, bottom));
}

BOOL CRgn::CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height)
{
    return Attach(::CreateRoundRectRgn(left, top, right, bottom, width, height));
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y);
}

int CRgn::GetRgnBox(LPRECT rect) const
{
    return ::GetRgnBox(static_cast<HRGN>(m_hObject), rect);
}
