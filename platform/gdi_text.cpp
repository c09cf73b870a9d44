// Text in the drawing layer: fonts described for Pango from their LOGFONT,
// text laid out with a DC's font and drawn in its colours (DrawText,
// TextOut, DrawState), the extent of a text.
#include "platform/gdi_objects.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace gdi_objects;

// ---------------------------------------------------------------- fonts

namespace {

std::string faceOf(const LOGFONT& lf)
{
    // Reads at most LF_FACESIZE bytes, so a name that fills the array without a terminator is not
    // overrun. It converts them from the ANSI code page to UTF-8, repairs invalid sequences, and
    // falls back to the "Sans" family when nothing is left.
    size_t n = strnlen(lf.lfFaceName, LF_FACESIZE);
    std::string face = gdi_internal::ValidUtf8(AnsiToUtf8(CString(lf.lfFaceName, static_cast<int>(n))).str());
    return face.empty() ? std::string("Sans") : face;
}

// The em size in pixels of a font whose cell (ascent + descent) is `cell` pixels.
double emForCell(PangoFontDescription* desc, int cell)
{
    // Gives the description a trial size equal to the cell height and loads the matching font from
    // the default cairo font map, so that its real ascent + descent can be measured below.
    pango_font_description_set_absolute_size(desc, cell * PANGO_SCALE);
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* ctx = pango_font_map_create_context(map);
    PangoFont* font = pango_font_map_load_font(map, ctx, desc);
    // If no font loads, or its metrics add up to zero, the em size stays equal to the cell.
    double em = cell;
    if (font) {
        PangoFontMetrics* m = pango_font_get_metrics(font, nullptr);
        int h = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
        // h is in Pango units, so this is cell × (cell × PANGO_SCALE) / h. Example: cell 20 px,
        // and the font at 20 px measures 24 px of ascent + descent (24 × PANGO_SCALE), giving em =
        // 20 × 20 / 24 ≈ 16.7 px, whose cell comes out at about 20 px.
        if (h > 0) em = cell * double(cell) * PANGO_SCALE / h;
        pango_font_metrics_unref(m);
        g_object_unref(font);
    }
    g_object_unref(ctx);
    return em;
}

}  // namespace

namespace gdi_objects {

PangoFontDescription* describeFont(const LOGFONT& lf)
{
    // Returns a new description that the caller must free; FontObject frees it in its destructor.
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, faceOf(lf).c_str());
    // A weight of zero or less means FW_NORMAL, and anything above 1000 is cut to 1000. The max on
    // the next line raises values below 100, so the result always lies within PangoWeight's
    // 100–1000 scale.
    int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(lf.lfWeight, 1000);
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(std::max(100, weight)));
    pango_font_description_set_style(desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // The sign of lfHeight chooses the rule. Negative is the em height in pixels, positive is the
    // cell height converted by emForCell, and zero means 12 px. Family, weight and style are set
    // first so that emForCell measures the font that will actually be used.
    double px = lf.lfHeight < 0 ? -double(lf.lfHeight) : lf.lfHeight > 0 ? emForCell(desc, lf.lfHeight) : 12.0;
    pango_font_description_set_absolute_size(desc, px * PANGO_SCALE);
    return desc;
}

}  // namespace gdi_objects

// ---------------------------------------------------------------- text

namespace {

// Removes '&' prefixes ("&&" is a literal '&'); the byte range of the
// character that followed the last single '&' goes to `underlineStart/End`.
std::string stripPrefixes(const std::string& text, int* underlineStart, int* underlineEnd)
{
    // Example: "Save && &Quit" becomes "Save & Quit" with the underline range 7..8, the byte of
    // 'Q'. When several single '&' appear, only the last one keeps its range.
    std::string out;
    *underlineStart = *underlineEnd = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // A lone '&' at the very end is dropped.
        if (i + 1 >= text.size()) break;
        if (text[i + 1] == '&') {
            out += '&';
            ++i;
            continue;
        }
        // The range covers every byte of a multi-byte UTF-8 character. The loop does not skip that
        // character, so the next pass copies it into the output as an ordinary character.
        const char* next = g_utf8_next_char(text.c_str() + i + 1);
        *underlineStart = static_cast<int>(out.size());
        *underlineEnd = *underlineStart + static_cast<int>(next - (text.c_str() + i + 1));
    }
    return out;
}

PangoLayout* dcLayout(DeviceContext* dc, const std::string& utf8)
{
    // Uses the DC's selected font together with its underline and strike-out flags, so a text
    // measured here and a text drawn here get the same layout rules.
    return gdi_internal::NewTextLayout(dc->cr, dc->font->desc, dc->font->lf.lfUnderline != 0,
                                       dc->font->lf.lfStrikeOut != 0, utf8);
}

int drawText(DeviceContext* dc, const std::string& ansi, RECT* rc, UINT format)
{
    // Converts the text to valid UTF-8 first, because every byte index below (prefix underline,
    // line breaks) refers to the converted text.
    if (!dc || !rc) return 0;
    std::string text = gdi_internal::ValidUtf8(AnsiToUtf8(CString(ansi)).str());
    int ulStart = -1, ulEnd = -1;
    if (!(format & DT_NOPREFIX)) text = stripPrefixes(text, &ulStart, &ulEnd);
    const bool single = (format & DT_SINGLELINE) != 0;
    if (single) {
        std::string flat;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                // Each CR or LF removed before the underlined character moves its range one byte
                // left. Example: "a\n&b" strips to "a\nb" with range 2..3; dropping '\n' at index
                // 1 gives "ab" with range 1..2.
                if (static_cast<int>(i) < ulStart) { --ulStart; --ulEnd; }
                continue;
            }
            flat += text[i];
        }
        text.swap(flat);
    }
    PangoLayout* layout = dcLayout(dc, text);
    if (ulStart >= 0) {
        // The underline goes into the attribute list that NewTextLayout attached to the layout.
        // Changing it in place needs pango_layout_context_changed so that Pango lays the text out
        // again.
        PangoAttrList* attrs = pango_layout_get_attributes(layout);
        PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        a->start_index = ulStart;
        a->end_index = ulEnd;
        pango_attr_list_insert(attrs, a);
        pango_layout_context_changed(layout);
    }
    const int rcW = rc->right - rc->left, rcH = rc->bottom - rc->top;
    bool widthSet = false;
    // Word wrapping applies only to multi-line text. An inverted rectangle gives a width of 0
    // instead of a negative one.
    if ((format & DT_WORDBREAK) && !single) {
        pango_layout_set_width(layout, std::max(0, rcW) * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        widthSet = true;
    }
    if (format & DT_END_ELLIPSIS) {
        pango_layout_set_width(layout, std::max(0, rcW) * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        widthSet = true;
    }
    if (format & DT_CENTER) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    else if (format & DT_RIGHT) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);

    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    const int w = logical.width, h = logical.height;

    // DT_CALCRECT measures and draws nothing. When wrapping produced several lines, the rectangle
    // is only widened, never narrowed. Otherwise right is set to the exact text width. In both
    // cases bottom becomes top + text height, and the height is returned.
    if (format & DT_CALCRECT) {
        if (widthSet && !single && pango_layout_get_line_count(layout) > 1)
            rc->right = std::max<LONG>(rc->right, rc->left + w);
        else
            rc->right = rc->left + w;
        rc->bottom = rc->top + h;
        g_object_unref(layout);
        return h;
    }

    int x = rc->left;
    // Without a layout width Pango has no box to align in, so x is placed by hand. Example: rcW
    // 100, text 40 wide, DT_CENTER gives x = left + 30. Subtracting logical.x cancels the layout's
    // own horizontal offset.
    if (!widthSet) {
        if (format & DT_CENTER) x = rc->left + (rcW - w) / 2;
        else if (format & DT_RIGHT) x = rc->right - w;
        x -= logical.x;
    }
    int y = rc->top;
    // Vertical placement applies only to single-line text. Example: rcH 22, h 15, DT_VCENTER gives
    // y = top + 3.
    if (single && (format & DT_VCENTER)) y = rc->top + (rcH - h) / 2;
    else if (single && (format & DT_BOTTOM)) y = rc->bottom - h;

    cairo_t* cr = dc->cr;
    // The save/restore pair keeps the clip and the source colour from leaking into later drawing
    // on the DC.
    cairo_save(cr);
    if (!(format & DT_NOCLIP)) {
        cairo_rectangle(cr, rc->left, rc->top, rcW, rcH);
        cairo_clip(cr);
    }
    // In OPAQUE mode only the text's logical box is filled with the background colour, not the
    // whole rectangle.
    if (dc->bkMode == OPAQUE && w > 0) {
        setSource(cr, dc->bk);
        cairo_rectangle(cr, x + logical.x, y + logical.y, w, h);
        cairo_fill(cr);
    }
    setSource(cr, dc->text);
    // Subtracting logical.y puts the top of the logical extents exactly at y.
    cairo_move_to(cr, x, y - logical.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    // For vertically placed single-line text this returns the bottom of the text measured from the
    // rectangle's top; in the example above, 3 + 15 = 18. Otherwise it returns the text height.
    return single && (format & (DT_VCENTER | DT_BOTTOM)) ? (y - rc->top) + h : h;
}

CSize textExtent(DeviceContext* dc, const std::string& ansi)
{
    // Measures with the DC's font, with no wrapping and no '&' processing, and returns the logical
    // size in pixels. A null DC gives 0 × 0.
    if (!dc) return CSize(0, 0);
    PangoLayout* layout = dcLayout(dc, gdi_internal::ValidUtf8(AnsiToUtf8(CString(ansi)).str()));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return CSize(logical.width, logical.height);
}

std::string ansiOf(LPCTSTR text, int count)
{
    // A negative count means a NUL-terminated string. Otherwise the string is cut at count bytes
    // or at an earlier NUL. Null text gives an empty string.
    if (!text) return std::string();
    return count < 0 ? std::string(text) : std::string(text, strnlen(text, static_cast<size_t>(count)));
}

}  // namespace

// ---------------------------------------------------------------- layer-internal seam

namespace gdi_internal {

std::string ValidUtf8(const std::string& text)
{
    // Valid input is returned as it is. Otherwise glib's make_valid replaces each invalid sequence
    // with U+FFFD.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

PangoLayout* NewTextLayout(cairo_t* cr, const PangoFontDescription* font, bool underline, bool strikeOut,
                           const std::string& text)
{
    // Every layout gets the same font options (grey antialiasing, hinted metrics, slight hinting)
    // and a resolution of 96. This is why textExtent and drawText measure a given text
    // identically.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* ctx = pango_layout_get_context(layout);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(ctx, 96);
    // Tells the layout that its context's options changed, so the new options take effect.
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, font);
    PangoAttrList* attrs = pango_attr_list_new();
    if (underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (strikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    // The layout takes its own reference to the list, so the unref only drops the local one.
    // drawText later adds the prefix underline to this same list.
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    return layout;
}

}  // namespace gdi_internal

// ---------------------------------------------------------------- CDC

int CDC::DrawText(LPCTSTR text, int count, LPRECT rect, UINT format)
{
    return drawText(findDC(m_hDC), ansiOf(text, count), rect, format);
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format)
{
    return drawText(findDC(m_hDC), text.str(), rect, format);
}

BOOL CDC::TextOut(int x, int y, LPCTSTR text, int count)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc) return FALSE;
    RECT r{x, y, x, y};
    // Draws at (x, y) on a zero-size rectangle: unclipped, single-line, with no '&' processing,
    // left- and top-aligned. It returns TRUE whatever was drawn.
    drawText(dc, ansiOf(text, count), &r, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, const CString& text)
{
    return TextOut(x, y, text.GetString(), text.GetLength());
}

CSize CDC::GetTextExtent(LPCTSTR text, int count) const
{
    return textExtent(findDC(m_hDC), ansiOf(text, count));
}

CSize CDC::GetTextExtent(const CString& text) const
{
    return textExtent(findDC(m_hDC), text.str());
}

BOOL CDC::DrawState(CPoint point, CSize size, LPCTSTR text, UINT flags, BOOL prefixText, int textLength, CBrush*)
{
    DeviceContext* dc = findDC(m_hDC);
    if (!dc || !text) return FALSE;
    std::string ansi = ansiOf(text, textLength > 0 ? textLength : -1);
    // The low four bits of flags give the DST kind. Prefix processing applies to DST_PREFIXTEXT,
    // and to the other kinds except DST_TEXT when prefixText is set.
    const UINT kind = flags & 0x000F;
    const bool prefix = kind == DST_PREFIXTEXT || (kind != DST_TEXT && prefixText);
    // A zero width or height is replaced by the text's measured extent.
    if (size.cx == 0 || size.cy == 0) size = textExtent(dc, ansi);
    RECT r{point.x, point.y, point.x + size.cx, point.y + size.cy};
    const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX);
    const COLORREF text0 = dc->text;
    const int mode0 = dc->bkMode;
    // Text is always drawn transparently, and the brush argument is not used. The DC's text colour
    // and background mode are restored afterwards.
    dc->bkMode = TRANSPARENT;
    // The disabled look is drawn as a white copy offset by 1, 1, then the grey text over it, which
    // gives an embossed effect.
    if (flags & DSS_DISABLED) {
        RECT shifted = r;
        OffsetRect(&shifted, 1, 1);
        dc->text = RGB(255, 255, 255);
        drawText(dc, ansi, &shifted, format);
        dc->text = RGB(160, 160, 160);
    }
    drawText(dc, ansi, &r, format);
    dc->text = text0;
    dc->bkMode = mode0;
    return TRUE;
}

BOOL CDC::DrawState(CPoint point, CSize size, const CString& text, UINT flags, BOOL prefixText, int textLength,
                    CBrush* brush)
{
    // A positive textLength is passed on as given; otherwise the whole CString length is used.
    return DrawState(point, size, text.GetString(), flags, prefixText, textLength > 0 ? textLength : text.GetLength(),
                     brush);
}
