// The records behind the drawing layer's handles and the table of live
// handles, shared by the files of the drawing layer (gdi_*.cpp) and no
// other: bitmaps, brushes, pens, fonts, regions, icons and device contexts;
// pixels and colours; the stock objects. The rest of the platform layer goes
// through gdi_internal.h.
#pragma once

#include "platform/gdi_internal.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace gdi_objects {

// ---------------------------------------------------------------- objects

enum class Kind { Bitmap, Brush, Pen, Font, Region };

struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    Kind kind;
    int refs = 1;         // the caller's handle plus one per DC that selects it
    bool stock = false;   // never freed
    bool deleted = false; // the handle was deleted; a DC may still hold it
};

struct BitmapObject : GdiObject {
    BitmapObject(cairo_surface_t* s, int b) : GdiObject(Kind::Bitmap), surface(s), bpp(b) {}
    ~BitmapObject() override { cairo_surface_destroy(surface); }
    cairo_surface_t* surface;
    int bpp;
};

struct BrushObject : GdiObject {
    explicit BrushObject(COLORREF c) : GdiObject(Kind::Brush), color(c) {}
    COLORREF color;
};

struct PenObject : GdiObject {
    PenObject(int s, int w, COLORREF c) : GdiObject(Kind::Pen), style(s), width(w), color(c) {}
    int style, width;
    COLORREF color;
};

struct FontObject : GdiObject {
    FontObject(const LOGFONT& l, PangoFontDescription* d) : GdiObject(Kind::Font), lf(l), desc(d) {}
    ~FontObject() override { pango_font_description_free(desc); }
    LOGFONT lf;
    PangoFontDescription* desc;
};

struct RegionObject : GdiObject {
    explicit RegionObject(cairo_region_t* r) : GdiObject(Kind::Region), region(r) {}
    ~RegionObject() override { cairo_region_destroy(region); }
    cairo_region_t* region;
};

struct IconObject {
    cairo_surface_t* surface = nullptr;
    int hotX = 0, hotY = 0;
    BOOL isIcon = TRUE;
    ~IconObject() { cairo_surface_destroy(surface); }
};

// The attributes SaveDC keeps (each selected object with a reference).
struct DCState {
    BitmapObject* bitmap = nullptr;
    FontObject* font = nullptr;
    PenObject* pen = nullptr;
    BrushObject* brush = nullptr;
    COLORREF text = 0, bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINT pos;
    unsigned generation = 0;  // of the cairo context the state was saved on
};

struct DeviceContext : DCState {
    cairo_t* cr = nullptr;
    int width = 0, height = 0;
    bool memory = false;
    std::vector<DCState> saved;
};

// Every live object, DC and icon, so that a stale or foreign handle finds
// nothing instead of reaching freed memory.
struct Registry {
    std::recursive_mutex mutex;
    std::unordered_set<const void*> objects, dcs, icons;
    std::unordered_map<const void*, std::unique_ptr<CGdiObject>> tempObjects;
    std::unordered_map<const void*, std::unique_ptr<CDC>> tempDCs;
};

// The table of live handles.
Registry& reg();

template <class T>
HGDIOBJ registerObject(T* object)
{
    std::lock_guard<std::recursive_mutex> lock(reg().mutex);
    GdiObject* base = object;
    reg().objects.insert(base);
    return base;
}

// The object behind a handle the caller still owns (null when deleted or unknown).
GdiObject* findObject(HGDIOBJ h, bool includeDeleted = false);

template <class T>
T* findAs(HGDIOBJ h, Kind kind)
{
    GdiObject* o = findObject(h);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}

// One reference more on an object, or one less (the last one frees it).
void acquire(GdiObject* o);
void release(GdiObject* o);

// The DC or the icon behind a handle, or null; a new icon's handle.
DeviceContext* findDC(HDC h);
IconObject* findIcon(HICON h);
HICON registerIcon(IconObject* icon);

// ---------------------------------------------------------------- pixels and colours

// A new opaque black surface, or null.
cairo_surface_t* newOpaqueSurface(int w, int h);
// The pixels of row `y` of an image surface.
uint32_t* pixelRow(cairo_surface_t* s, int y);
// A premultiplied pixel as COLORREF (straight colour, alpha dropped).
COLORREF colorOfPixel(uint32_t p);
// A COLORREF as an opaque pixel.
uint32_t opaquePixel(COLORREF c);
// Paints with a COLORREF from now on.
void setSource(cairo_t* cr, COLORREF c);

// ---------------------------------------------------------------- stock objects

struct Stock {
    BitmapObject* bitmap;
    FontObject* font;
    PenObject* pen;
    BrushObject* brush;
};

// The stock objects (made at the first call, never freed).
Stock& stock();

// The wrapper object (CBitmap, CFont...) of a live handle of any kind, or
// null; the layer keeps it while the handle lives.
CGdiObject* wrapperOf(HGDIOBJ h);

// ---------------------------------------------------------------- fonts (gdi_text.cpp)

// The Pango description of a LOGFONT (the caller frees it).
PangoFontDescription* describeFont(const LOGFONT& lf);

}  // namespace gdi_objects
