// Drawing helpers shared by the image generators of this folder: rounded
// rectangles, colours, writing PNG files, and the frame's own buttons (light
// glyphs on the skin), four 24x18 looks side by side: normal, hover, pressed,
// disabled. A generator built with pangocairo's flags also gets centred CJK
// text and the light caption buttons of the plug-in pages; one built with
// cairo's alone does not need pango.
#pragma once

#include <cairo.h>

#if __has_include(<pango/pangocairo.h>)
#include <pango/pangocairo.h>
#define ART_HAS_TEXT 1
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace art {

constexpr double kPi = 3.14159265358979323846;

inline void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

inline void rgba(cairo_t* cr, uint32_t rgb, double a = 1.0)
{
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a);
}

// An opaque colour stop of a gradient.
inline void colourStop(cairo_pattern_t* p, double offset, uint32_t rgb)
{
    cairo_pattern_add_color_stop_rgb(p, offset, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                     (rgb & 0xFF) / 255.0);
}

// Writes the surface as a PNG file and releases it; a file that cannot be
// written is named on stderr.
inline bool save(cairo_surface_t* s, const std::string& file)
{
    bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
    if (!ok) std::fprintf(stderr, "could not write %s\n", file.c_str());
    cairo_surface_destroy(s);
    return ok;
}

// ------------------------------------------------------------ GIF

// GIF LZW: variable code width from minimum+1 up to 12 bits, a clear code
// first, a fresh table whenever it is full.
inline std::vector<uint8_t> gifLzw(const std::vector<uint8_t>& pixels, int minCodeSize)
{
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    int codeSize = minCodeSize + 1;
    auto emit = [&](int code, int width) {
        acc |= static_cast<uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    const int clear = 1 << minCodeSize;
    int maxCode = clear + 1;
    std::map<std::pair<int, int>, int> table;
    emit(clear, codeSize);
    int current = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        auto found = table.find({current, pixels[i]});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        emit(current, codeSize);
        table[{current, pixels[i]}] = ++maxCode;
        if (maxCode >= (1 << codeSize)) ++codeSize;
        if (maxCode == 4095) {
            emit(clear, codeSize);
            table.clear();
            codeSize = minCodeSize + 1;
            maxCode = clear + 1;
        }
        current = pixels[i];
    }
    emit(current, codeSize);
    emit(clear, codeSize);
    emit(clear + 1, minCodeSize + 1);
    if (bits) out.push_back(static_cast<uint8_t>(acc & 0xFF));
    return out;
}

inline void gifWord(std::vector<uint8_t>& g, int v)
{
    g.push_back(static_cast<uint8_t>(v & 0xFF));
    g.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Writes a GIF of w x h frames, each a palette index a pixel, row by row,
// with one global palette (0xRRGGBB, 4 to 256 colours, a power of two).
// Several frames loop for ever, `delayCs` hundredths of a second each;
// `transparent` (when not -1) is the index that shows what lies below.
inline bool writeGif(const std::string& file, int w, int h, const std::vector<uint32_t>& palette,
                     const std::vector<std::vector<uint8_t>>& frames, int delayCs = 0, int transparent = -1)
{
    int sizeBits = 1;  // the palette holds 2^(sizeBits + 1) colours
    while ((2 << sizeBits) < static_cast<int>(palette.size())) ++sizeBits;
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    gifWord(g, w);
    gifWord(g, h);
    g.push_back(static_cast<uint8_t>(0xF0 | sizeBits));
    g.push_back(0);  // background: the first colour
    g.push_back(0);
    for (int i = 0; i < (2 << sizeBits); ++i) {
        const uint32_t c = i < static_cast<int>(palette.size()) ? palette[i] : 0;
        g.push_back(static_cast<uint8_t>(c >> 16));
        g.push_back(static_cast<uint8_t>(c >> 8));
        g.push_back(static_cast<uint8_t>(c));
    }
    const bool animated = frames.size() > 1;
    if (animated) {
        // Loop for ever.
        const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
        g.insert(g.end(), loop, loop + sizeof loop);
    }
    for (const std::vector<uint8_t>& pixels : frames) {
        if (animated || transparent >= 0) {
            // Graphic control: each frame stays under the next; the delay;
            // the transparent index.
            const uint8_t flags = static_cast<uint8_t>((animated ? 0x04 : 0) | (transparent >= 0 ? 1 : 0));
            const uint8_t control[] = {0x21, 0xF9, 0x04, flags, static_cast<uint8_t>(animated ? delayCs : 0),
                                       static_cast<uint8_t>(animated ? delayCs >> 8 : 0),
                                       static_cast<uint8_t>(transparent >= 0 ? transparent : 0), 0};
            g.insert(g.end(), control, control + sizeof control);
        }
        g.push_back(0x2C);
        gifWord(g, 0);
        gifWord(g, 0);
        gifWord(g, w);
        gifWord(g, h);
        g.push_back(0);
        const int minCodeSize = std::max(2, sizeBits + 1);
        g.push_back(static_cast<uint8_t>(minCodeSize));
        const std::vector<uint8_t> data = gifLzw(pixels, minCodeSize);
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, data.size() - at);
            g.push_back(static_cast<uint8_t>(n));
            g.insert(g.end(), data.begin() + at, data.begin() + at + n);
        }
        g.push_back(0);
    }
    g.push_back(0x3B);
    FILE* out = std::fopen(file.c_str(), "wb");
    bool ok = out && std::fwrite(g.data(), 1, g.size(), out) == g.size();
    if (out) ok = std::fclose(out) == 0 && ok;
    if (!ok) std::fprintf(stderr, "could not write %s\n", file.c_str());
    return ok;
}

// A size x size waiting animation: twelve dots round a circle, the
// brightest one moving on by one place a frame, its trail fading behind it.
// Drawn on white with 32 shades from white to the accent orange, 80 ms a
// frame.
inline bool spinnerGif(const std::string& file, int size)
{
    const int frames = 12, shades = 32;
    const double scale = size / 64.0;
    const double accent[3] = {0xF0 / 255.0, 0x8C / 255.0, 0x1E / 255.0};
    std::vector<uint32_t> palette;
    for (int i = 0; i < shades; ++i) {
        double t = i / double(shades - 1);
        uint32_t c = 0;
        for (double a : accent) c = (c << 8) | static_cast<uint32_t>(std::lround(255 * (1 - t) + 255 * a * t));
        palette.push_back(c);
    }
    std::vector<std::vector<uint8_t>> images;
    for (int f = 0; f < frames; ++f) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, size, size);
        cairo_t* cr = cairo_create(s);
        for (int d = 0; d < 12; ++d) {
            int age = (f - d + 12) % 12;  // 0: the leading dot
            double a = -kPi / 2 + d * 2 * kPi / 12;
            double alpha = age < 8 ? 1.0 - age * 0.105 : 0.16;
            double r = (age < 8 ? 4.6 - age * 0.22 : 2.9) * scale;
            cairo_arc(cr, size / 2.0 + 21 * scale * std::cos(a), size / 2.0 + 21 * scale * std::sin(a), r, 0, 2 * kPi);
            cairo_set_source_rgba(cr, 0, 0, 0, alpha);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels.push_back(static_cast<uint8_t>(std::lround(data[y * stride + x] / 255.0 * (shades - 1))));
        cairo_surface_destroy(s);
        images.push_back(std::move(pixels));
    }
    return writeGif(file, size, size, palette, images, 8);
}

// ------------------------------------------------------------ frame buttons

enum Look { Normal, Hover, Pressed, Disabled };

// The button's backdrop for one look; `danger` gives the close button its red.
inline void buttonBackdrop(cairo_t* cr, double ox, Look look, bool danger)
{
    if (look != Hover && look != Pressed) return;
    roundedRect(cr, ox + 1.5, 1.5, 21, 15, 3);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 1.5, 0, 16.5);
    if (danger && look == Hover) {
        cairo_pattern_add_color_stop_rgba(fill, 0, 0.95, 0.42, 0.36, 0.96);
        cairo_pattern_add_color_stop_rgba(fill, 1, 0.84, 0.22, 0.17, 0.96);
    } else if (danger) {
        cairo_pattern_add_color_stop_rgba(fill, 0, 0.70, 0.14, 0.10, 0.98);
        cairo_pattern_add_color_stop_rgba(fill, 1, 0.60, 0.10, 0.07, 0.98);
    } else if (look == Hover) {
        cairo_pattern_add_color_stop_rgba(fill, 0, 1, 1, 1, 0.42);
        cairo_pattern_add_color_stop_rgba(fill, 1, 1, 1, 1, 0.22);
    } else {
        cairo_pattern_add_color_stop_rgba(fill, 0, 0, 0, 0, 0.26);
        cairo_pattern_add_color_stop_rgba(fill, 1, 0, 0, 0, 0.14);
    }
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_set_line_width(cr, 1);
    if (danger)
        cairo_set_source_rgba(cr, 0.45, 0.06, 0.04, look == Hover ? 0.55 : 0.7);
    else if (look == Hover)
        cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
    else
        cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
    cairo_stroke(cr);
}

inline void crossPath(cairo_t* cr, double cx, double cy)
{
    cairo_move_to(cr, cx - 4, cy - 4);
    cairo_line_to(cr, cx + 4, cy + 4);
    cairo_move_to(cr, cx + 4, cy - 4);
    cairo_line_to(cr, cx - 4, cy + 4);
}

inline void barPath(cairo_t* cr, double cx, double cy)
{
    cairo_move_to(cr, cx - 4.5, cy + 3);
    cairo_line_to(cr, cx + 4.5, cy + 3);
}

// A light glyph with a soft shadow below it; grey and flat when disabled.
inline void glyph(cairo_t* cr, double ox, Look look, void (*path)(cairo_t*, double, double))
{
    double cx = ox + 12, cy = 9 + (look == Pressed ? 0.5 : 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2);
    if (look == Disabled) {
        path(cr, cx, cy);
        cairo_set_source_rgba(cr, 0.62, 0.62, 0.62, 0.8);
        cairo_stroke(cr);
        return;
    }
    path(cr, cx, cy + 1);
    cairo_set_source_rgba(cr, 0, 0, 0, look == Normal ? 0.28 : 0.2);
    cairo_stroke(cr);
    path(cr, cx, cy);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.97);
    cairo_stroke(cr);
}

inline bool drawButtonStrip(const std::string& file, bool danger, void (*path)(cairo_t*, double, double))
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 96, 18);
    cairo_t* cr = cairo_create(s);
    for (int k = 0; k < 4; ++k) {
        Look look = static_cast<Look>(k);
        buttonBackdrop(cr, 24.0 * k, look, danger);
        glyph(cr, 24.0 * k, look, path);
    }
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

#ifdef ART_HAS_TEXT

// ------------------------------------------------------------ text

const char* const kFont = "WenQuanYi Zen Hei";

// `s` in the CJK font at `px` pixels: its logical width centred on cx, its
// ink centred on cy.
inline void centredText(cairo_t* cr, const std::string& s, double px, double cx, double cy, uint32_t colour)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(kFont);
    pango_font_description_set_absolute_size(desc, px * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, s.c_str(), -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    rgba(cr, colour);
    cairo_move_to(cr, std::round(cx - logical.width / 2.0), std::round(cy - ink.y - ink.height / 2.0));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// The plug-in pages' button strip: a light rounded button with a dark
// caption, blue edge under the mouse, in four 70x26 looks side by side.
inline bool captionButton(const std::string& file, const std::string& caption)
{
    const int w = 70, h = 26;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4 * w, h);
    cairo_t* cr = cairo_create(s);
    for (int k = 0; k < 4; ++k) {
        const Look look = static_cast<Look>(k);
        cairo_save(cr);
        cairo_translate(cr, k * w, 0);
        uint32_t top = 0xFFFFFF, bottom = 0xE9EEF3, border = 0x9DB3C8, ink = 0x2F4A63;
        if (look == Hover) top = 0xFFFFFF, bottom = 0xDCEBF8, border = 0x5E93C4;
        if (look == Pressed) top = 0xD3E3F2, bottom = 0xEAF2FA, border = 0x4F81B0;
        if (look == Disabled) top = 0xF2F2F2, bottom = 0xE8E8E8, border = 0xCFCFCF, ink = 0xA8A8A8;
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
        colourStop(p, 0, top);
        colourStop(p, 1, bottom);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        rgba(cr, border);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        centredText(cr, caption, 13, w / 2.0, h / 2.0 + (look == Pressed ? 1 : 0), ink);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return save(s, file);
}

#endif  // ART_HAS_TEXT

}  // namespace art
