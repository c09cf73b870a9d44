// Draws the pictures the stand-in web server serves besides the seed users'
// heads (tests/standin/www/upload/), those the client's pages ask of every
// web server:
//
//   face_images/<name>.gif  32x32  the chat panes' faces (hh, sj, dx, s, bb,
//                                  gg, bz, gl, kf, ll, mg, pc, yt, yw, lh, sa,
//                                  wx), on a transparent ground
//   imgloading.gif          32x32  a picture still on its way, 12 frames, looping
//   face/default.png      100x100  the head of a user without one of his own
//   group/default.png     100x100  the head of a group without one of its own
//
// A one-off tool, not part of the build. From the repository root:
//   g++ -std=c++17 -O2 -Wall -Wextra tools/draw-images/draw_standin_images.cpp $(pkg-config --cflags --libs cairo) -o /tmp/draw_standin_images
//   /tmp/draw_standin_images tests/standin/www/upload
#include "drawing.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace art;

namespace {

// Each kind is drawn by one case of eye(); the flag `left` matters only for Wink.
enum Eyes { Dots, Happy, Closed, Wide, Wink, Cross, Tearful, Hearts, Sideways };
enum Mouth { Smile, Grin, Flat, Frown, Open, Zip, Kiss, Wavy };

// One entry gives one file: `name` becomes face_images/<name>.gif in main, and the four other
// fields pick what face() draws.
struct Face {
    const char* name;
    Eyes eyes;
    Mouth mouth;
    bool blush;
    bool sweat;
};

// One look per name the panes offer.
const Face kFaces[] = {
    {"hh", Happy, Grin, false, false},    {"sj", Closed, Flat, false, false},   {"dx", Happy, Open, true, false},
    {"s", Dots, Frown, false, false},     {"bb", Wink, Smile, false, false},    {"gg", Dots, Wavy, true, true},
    {"bz", Dots, Zip, false, false},      {"gl", Wide, Grin, false, false},     {"kf", Closed, Smile, true, false},
    {"ll", Tearful, Frown, false, false}, {"mg", Hearts, Kiss, true, false},    {"pc", Cross, Open, false, false},
    {"yt", Wide, Open, false, true},      {"yw", Sideways, Flat, false, false}, {"lh", Dots, Flat, false, true},
    {"sa", Hearts, Smile, true, false},   {"wx", Dots, Smile, false, false},
};

// Colours are written as 0xRRGGBB and passed through rgba().
const uint32_t kInk = 0x5A3A12, kRed = 0xD8353A, kBlue = 0x4AA3E8, kPink = 0xF59AA0;

// Draws one eye centred on (x, y). face() calls it at x 11 and 21, so for Wink the left eye is a
// dot and the right one a flat line.
void eye(cairo_t* cr, Eyes kind, double x, double y, bool left)
{
    // Cap, width and ink are set again on each call because cairo keeps them between calls on the
    // same context, and Wide, Tearful and Hearts change them.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 1.8);
    rgba(cr, kInk);
    switch (kind) {
    case Dots:
    case Tearful:
        cairo_arc(cr, x, y, 1.9, 0, 2 * kPi);
        cairo_fill(cr);
        // The tear is a closed curve that starts and ends 2.5 below the dot, filled in blue.
        if (kind == Tearful) {
            rgba(cr, kBlue);
            cairo_move_to(cr, x, y + 2.5);
            cairo_curve_to(cr, x - 2.2, y + 6, x + 2.2, y + 6, x, y + 2.5);
            cairo_fill(cr);
        }
        break;
    case Happy:
        cairo_arc(cr, x, y + 1.2, 2.4, kPi * 1.1, kPi * 1.9);
        cairo_stroke(cr);
        break;
    case Closed:
        cairo_arc(cr, x, y - 0.8, 2.4, kPi * 0.1, kPi * 0.9);
        cairo_stroke(cr);
        break;
    // The white disc keeps its path for the outline. The stroke clears that path, so the pupil,
    // 0.5 lower, is a fresh arc.
    case Wide:
        rgba(cr, 0xFFFFFF);
        cairo_arc(cr, x, y, 3.2, 0, 2 * kPi);
        cairo_fill_preserve(cr);
        rgba(cr, kInk);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_arc(cr, x, y + 0.5, 1.5, 0, 2 * kPi);
        cairo_fill(cr);
        break;
    case Wink:
        if (left) {
            cairo_arc(cr, x, y, 1.9, 0, 2 * kPi);
            cairo_fill(cr);
        } else {
            cairo_move_to(cr, x - 2.4, y);
            cairo_line_to(cr, x + 2.4, y);
            cairo_stroke(cr);
        }
        break;
    case Cross:
        cairo_move_to(cr, x - 2, y - 2);
        cairo_line_to(cr, x + 2, y + 2);
        cairo_move_to(cr, x + 2, y - 2);
        cairo_line_to(cr, x - 2, y + 2);
        cairo_stroke(cr);
        break;
    case Hearts:
        rgba(cr, kRed);
        cairo_move_to(cr, x, y + 2.8);
        cairo_curve_to(cr, x - 4.2, y - 0.2, x - 2, y - 3.4, x, y - 1.2);
        cairo_curve_to(cr, x + 2, y - 3.4, x + 4.2, y - 0.2, x, y + 2.8);
        cairo_fill(cr);
        break;
    case Sideways:
        cairo_arc(cr, x + 1.2, y, 1.9, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_move_to(cr, x - 2.4, y - 3.6);
        cairo_line_to(cr, x + 2.4, y - 4.4);
        cairo_stroke(cr);
        break;
    }
}

// The coordinates are absolute in the 32x32 face, centred on x = 16.
void mouth(cairo_t* cr, Mouth kind)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 1.8);
    rgba(cr, kInk);
    switch (kind) {
    case Smile:
        // With y pointing down, angles 0.2π to 0.8π run along the bottom of the circle. The ends
        // sit at 17 + 6.5·sin(0.2π) ≈ 20.8 and the lowest point at 23.5.
        cairo_arc(cr, 16, 17, 6.5, kPi * 0.2, kPi * 0.8);
        cairo_stroke(cr);
        break;
    case Grin:
        // The lower curve is closed back to its start and filled; the white strip along the top
        // edge then shows as teeth.
        cairo_move_to(cr, 9.5, 19);
        cairo_curve_to(cr, 11, 26.5, 21, 26.5, 22.5, 19);
        cairo_close_path(cr);
        cairo_fill(cr);
        rgba(cr, 0xFFFFFF);
        cairo_rectangle(cr, 11.5, 19.6, 9, 1.6);
        cairo_fill(cr);
        break;
    case Flat:
        cairo_move_to(cr, 11.5, 22);
        cairo_line_to(cr, 20.5, 22);
        cairo_stroke(cr);
        break;
    case Frown:
        // Angles 1.2π to 1.8π take the top of a circle centred low. The top sits at 27.5 − 5.5 =
        // 22 and the ends at about 24.3.
        cairo_arc(cr, 16, 27.5, 5.5, kPi * 1.2, kPi * 1.8);
        cairo_stroke(cr);
        break;
    case Open:
        // The scale applies only while the arc is added. The path keeps the stretched shape, 3
        // wide by 3.9 tall, and the fill after the restore uses it.
        cairo_save(cr);
        cairo_translate(cr, 16, 22);
        cairo_scale(cr, 1, 1.3);
        cairo_arc(cr, 0, 0, 3, 0, 2 * kPi);
        cairo_restore(cr);
        cairo_fill(cr);
        break;
    case Kiss:
        cairo_move_to(cr, 14.5, 19.5);
        cairo_curve_to(cr, 18.5, 19.5, 18.5, 22, 15.5, 22);
        cairo_curve_to(cr, 18.5, 22, 18.5, 24.5, 14.5, 24.5);
        cairo_stroke(cr);
        break;
    case Zip:
        cairo_move_to(cr, 10, 22);
        cairo_line_to(cr, 22, 22);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1);
        // Ticks fall at 11.5, 14, 16.5, 19 and 21.5; the next one, at 24, fails x < 22. All five
        // are stroked together.
        for (double x = 11.5; x < 22; x += 2.5) {
            cairo_move_to(cr, x, 20.5);
            cairo_line_to(cr, x, 23.5);
        }
        cairo_stroke(cr);
        break;
    case Wavy:
        cairo_move_to(cr, 10, 22);
        cairo_curve_to(cr, 12, 19.5, 14, 24.5, 16, 22);
        cairo_curve_to(cr, 18, 19.5, 20, 24.5, 22, 22);
        cairo_stroke(cr);
        break;
    }
}

// The drawn ARGB picture as palette indices: the colours it uses, each
// channel rounded to one of six steps over white (a 216-colour cube), and
// index 216 for what stays clear.
bool saveFaceGif(cairo_surface_t* s, int size, const std::string& file)
{
    // The flush is needed so the raw bytes hold all the drawing before they are read.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<uint32_t> palette;
    // Entry r·36 + g·6 + b holds the channels in steps of 51, from 0 to 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) palette.push_back(static_cast<uint32_t>(r * 51 << 16 | g * 51 << 8 | b * 51));
    const int clear = static_cast<int>(palette.size());
    palette.push_back(0xFFFFFF);
    // Padding to 256 entries makes writeGif choose a 256-colour table.
    palette.resize(256, 0);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Cairo's ARGB32 is one native 32-bit word per pixel, alpha in the top byte, colours
            // premultiplied.
            const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
            const int a = p >> 24;
            // Pixels under 96 alpha become the clear index, so faint antialiased edges drop out
            // rather than show a pale fringe.
            if (a < 96) {
                pixels.push_back(static_cast<uint8_t>(clear));
                continue;
            }
            // Premultiplied: the edge shows over white.
            auto channel = [&](int shift) {
                const int c = (p >> shift) & 0xFF;
                // Adding 255 − a composites the premultiplied channel over white. For a = 128 and
                // c = 100, over = 227; 227 / 51 ≈ 4.45 rounds to 4, giving 204.
                const int over = c + (255 - a);
                return static_cast<int>(std::lround(std::min(over, 255) / 51.0));
            };
            // The index is built in the same order as the palette.
            pixels.push_back(static_cast<uint8_t>(channel(16) * 36 + channel(8) * 6 + channel(0)));
        }
    // The function owns the surface and releases it, as save() does.
    cairo_surface_destroy(s);
    // There is one frame, so the delay is unused; index 216 is marked transparent.
    return writeGif(file, size, size, palette, {pixels}, 0, clear);
}

// Layers go ground disc, blush, eyes, mouth, then sweat on top. Later shapes cover earlier ones.
bool face(const Face& f, const std::string& file)
{
    const int size = 32;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    // The gradient runs from a small circle up and to the left of centre to the full disc, putting
    // the highlight upper left.
    cairo_pattern_t* fill = cairo_pattern_create_radial(13, 11, 4, 16, 16, 16);
    colourStop(fill, 0, 0xFFE37A);
    colourStop(fill, 1, 0xF6C02C);
    cairo_arc(cr, 16, 16, 14.5, 0, 2 * kPi);
    cairo_set_source(cr, fill);
    // The path is kept so the same circle gets the darker outline.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    rgba(cr, 0xC98A12);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    if (f.blush) {
        rgba(cr, kPink, 0.8);
        cairo_arc(cr, 8.5, 18.5, 2.6, 0, 2 * kPi);
        cairo_arc(cr, 23.5, 18.5, 2.6, 0, 2 * kPi);
        cairo_fill(cr);
    }
    eye(cr, f.eyes, 11, 12.5, true);
    eye(cr, f.eyes, 21, 12.5, false);
    mouth(cr, f.mouth);
    if (f.sweat) {
        rgba(cr, kBlue);
        cairo_move_to(cr, 26, 4);
        cairo_curve_to(cr, 23, 9, 29, 9, 26, 4);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Ownership of the surface passes to saveFaceGif.
    return saveFaceGif(s, size, file);
}

// A grey figure (or three, for a group) on a light ground.
bool defaultHead(const std::string& file, bool group)
{
    const int size = 100;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    // The ground is painted opaque over the whole surface, so the PNG has no clear pixels.
    rgba(cr, 0xE6EBF0);
    cairo_paint(cr);
    // Head centre top + 17·scale, radius 15·scale. The shoulders span ±30·scale and are closed by
    // a straight base at top + 72·scale. For the single head, 22 + 72·1.05 = 97.6 stays inside
    // 100.
    auto figure = [cr](double cx, double top, double scale, uint32_t colour) {
        rgba(cr, colour);
        cairo_arc(cr, cx, top + 17 * scale, 15 * scale, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_move_to(cr, cx - 30 * scale, top + 72 * scale);
        cairo_curve_to(cr, cx - 30 * scale, top + 40 * scale, cx + 30 * scale, top + 40 * scale, cx + 30 * scale,
                       top + 72 * scale);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    // The two lighter side figures are drawn first so the larger centre one covers them.
    if (group) {
        figure(28, 30, 0.75, 0xBAC4CE);
        figure(72, 30, 0.75, 0xBAC4CE);
        figure(50, 26, 1.0, 0x97A5B3);
    } else {
        figure(50, 22, 1.05, 0x97A5B3);
    }
    cairo_destroy(cr);
    return save(s, file);
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage, 1 means some file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <upload folder>\n", argv[0]);
        return 2;
    }
    // Nothing here creates face_images/, face/ or group/. Writing into a missing folder fails and
    // is named on stderr.
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;
    // The call comes before `&& ok`, so every file is still attempted after an earlier failure.
    for (const Face& f : kFaces) ok = face(f, dir + "face_images/" + f.name + ".gif") && ok;
    // At 32 pixels the spinner draws at half its 64-pixel scale.
    ok = spinnerGif(dir + "imgloading.gif", 32) && ok;
    ok = defaultHead(dir + "face/default.png", false) && ok;
    ok = defaultHead(dir + "group/default.png", true) && ok;
    return ok ? 0 : 1;
}
