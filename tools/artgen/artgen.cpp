// tavrel-artgen: draws the editor's art and writes the three embedded resources.
//
//   tavrel-artgen OUTDIR [FONTDIR]
//
// writes OUTDIR/released_dial.png (48 x 3072 RGB), OUTDIR/retained_dial.png (48 x 3072 RGBA),
// OUTDIR/captions.gz (gzip of the 3 x 162078 caption bytes), OUTDIR/values.gz (gzip of the
// 123609 bytes of value-caption glyphs, blank caption rows and compare-button states; the
// layout is in plugins/reverb/tavrel/editor/values.h), and for the clean edition, which
// otherwise shows the release edition's art, OUTDIR/clean_dial.png (48 x 3072 RGB) and
// OUTDIR/clean_compare.gz (gzip of its two compare-button states) in its own accent. The fonts are DejaVu Sans
// regular and bold, loaded from FONTDIR (default /usr/share/fonts/truetype/dejavu) so the
// output does not depend on the machine's font configuration. Output is deterministic: no
// time stamps, fixed compression settings.
//
// A build-time tool only: the module embeds the files it wrote and never draws them itself.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plugins/reverb/tavrel/editor/captions.h"
#include "plugins/reverb/tavrel/editor/values.h"

namespace {

// The editor's geometry and editions, from the headers the editor reads its art with.
constexpr int width = tavrel::editor::editorWidth;
constexpr int dialSize = tavrel::editor::dialSize;
constexpr int dialFrames = tavrel::editor::dialFrames;
constexpr int footRows = tavrel::editor::captionFootEnd - tavrel::editor::captionFootTop;
constexpr int topRows = tavrel::editor::captionTopRows;
constexpr int programs = tavrel::editor::captionPrograms;
constexpr int editions = static_cast<int>(tavrel::editor::captionEditions);  // 2009, current, retained
// The editions as the art's indexes.
constexpr int y2009Ed = static_cast<int>(tavrel::dsp::edition::y2009);
constexpr int currentEd = static_cast<int>(tavrel::dsp::edition::current);
constexpr int retainedEd = static_cast<int>(tavrel::dsp::edition::retained);
constexpr int cleanEd = static_cast<int>(tavrel::dsp::edition::clean);
constexpr std::size_t captionSize = tavrel::editor::captionSize;
static_assert(captionSize == std::size_t{footRows + programs * topRows} * width * 3);

const char* const programNames[programs] = {"Default", "Small Room", "Large Hall", "Random 23"};
const char* const dialLabels[8] = {"dry", "wet", "delay", "decay", "damp", "diff in", "diff decay", "mod"};

constexpr double pi = 3.14159265358979323846;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "tavrel-artgen: %s\n", what.c_str());
    std::exit(1);
}

struct rgb {
    double r, g, b;
};
constexpr rgb grey(int v) { return {v / 255.0, v / 255.0, v / 255.0}; }
constexpr rgb col(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

void source(cairo_t* cr, rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void stop(cairo_pattern_t* p, double at, rgb c, double a = 1) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, a);
}

// ---- fonts ----

struct fonts {
    FT_Library lib = nullptr;
    FT_Face regularFace = nullptr, boldFace = nullptr;
    cairo_font_face_t* regular = nullptr;
    cairo_font_face_t* bold = nullptr;
    cairo_font_options_t* options = nullptr;

    explicit fonts(const std::string& dir) {
        if (FT_Init_FreeType(&lib)) fail("cannot initialise FreeType");
        regularFace = load(dir + "/DejaVuSans.ttf");
        boldFace = load(dir + "/DejaVuSans-Bold.ttf");
        regular = cairo_ft_font_face_create_for_ft_face(regularFace, 0);
        bold = cairo_ft_font_face_create_for_ft_face(boldFace, 0);
        options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    }
    ~fonts() {
        cairo_font_options_destroy(options);
        cairo_font_face_destroy(regular);
        cairo_font_face_destroy(bold);
        FT_Done_Face(regularFace);
        FT_Done_Face(boldFace);
        FT_Done_FreeType(lib);
    }
    fonts(const fonts&) = delete;
    fonts& operator=(const fonts&) = delete;

    FT_Face load(const std::string& path) {
        FT_Face f = nullptr;
        if (FT_New_Face(lib, path.c_str(), 0, &f)) fail("cannot load font " + path + " (fonts-dejavu-core)");
        return f;
    }

    void use(cairo_t* cr, bool isBold, double size) const {
        cairo_set_font_face(cr, isBold ? bold : regular);
        cairo_set_font_size(cr, size);
        cairo_set_font_options(cr, options);
    }
};

// Draws text with its advance box centred at cx (or starting at x when centred is false) and
// its x-height band centred on cy, snapped to whole pixels so stems stay crisp.
void text(cairo_t* cr, const char* s, double x, double cy, bool centred) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, s, &te);
    cairo_text_extents_t xe;
    cairo_text_extents(cr, "x", &xe);
    double left = centred ? x - te.x_advance / 2 : x;
    double base = cy - xe.y_bearing / 2;  // y_bearing of "x" is minus the x-height
    cairo_move_to(cr, std::round(left), std::round(base));
    cairo_show_text(cr, s);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// ---- dials ----

// Dial angle of frame f in radians from straight up, clockwise: -135 deg to +135 deg.
double dialAngle(int f) { return (-135.0 + 270.0 * f / (dialFrames - 1)) * pi / 180.0; }
// The same direction in cairo's convention (from +x, clockwise on screen).
double cairoAngle(double a) { return a - pi / 2; }

constexpr double cx = 24, cy = 24;

// A soft round shadow: concentric discs of falling opacity.
void shadow(cairo_t* cr, double x, double y, double r, double strength) {
    for (int i = 4; i >= 0; --i) {
        cairo_arc(cr, x, y, r + i * 0.6, 0, 2 * pi);
        cairo_set_source_rgba(cr, 0, 0, 0, strength / (1 + i * 1.2));
        cairo_fill(cr);
    }
}

// The value arc: a track over the full sweep and the coloured part up to the setting, with a
// lighter stripe along its middle.
void valueArc(cairo_t* cr, double radius, double lw, double a, rgb track, double trackAlpha, rgb fill, rgb shine) {
    const double start = -135 * pi / 180;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, lw);
    cairo_arc(cr, cx, cy, radius, cairoAngle(start), cairoAngle(-start));
    source(cr, track, trackAlpha);
    cairo_stroke(cr);
    if (a - start < 1e-9) {
        // Frame 0: only the round start cap, a dot marking the minimum.
        cairo_arc(cr, cx + radius * std::sin(start), cy - radius * std::cos(start), lw / 2, 0, 2 * pi);
        source(cr, fill);
        cairo_fill(cr);
        return;
    }
    cairo_arc(cr, cx, cy, radius, cairoAngle(start), cairoAngle(a));
    source(cr, fill);
    cairo_stroke(cr);
    cairo_set_line_width(cr, lw / 3);
    cairo_arc(cr, cx, cy, radius + lw / 8, cairoAngle(start), cairoAngle(a));
    source(cr, shine, 0.55);
    cairo_stroke(cr);
}

void line(cairo_t* cr, double a, double r0, double r1) {
    cairo_move_to(cr, cx + r0 * std::sin(a), cy - r0 * std::cos(a));
    cairo_line_to(cr, cx + r1 * std::sin(a), cy - r1 * std::cos(a));
}

// The accent of the edition: the value arc's colour, and the lighter stripe along it.
rgb accent(int ed) {
    if (ed == retainedEd) return col(236, 124, 22);
    if (ed == cleanEd) return col(18, 150, 112);
    return col(30, 120, 218);
}
rgb accentShine(int ed) { return ed == cleanEd ? col(110, 224, 186) : col(120, 190, 255); }

// Released strip: a dark knob with a white pointer and a value arc in the edition's accent
// (blue; green for the clean edition), on light grey 221.
void knobDial(cairo_t* cr, int f, int ed) {
    const double a = dialAngle(f);
    source(cr, grey(221));
    cairo_paint(cr);

    valueArc(cr, 20.5, 3.0, a, grey(194), 1, accent(ed), accentShine(ed));

    shadow(cr, cx, cy + 1.6, 15.2, 0.10);

    // Body: a dark cylinder lit from above.
    cairo_pattern_t* body = cairo_pattern_create_linear(0, cy - 16, 0, cy + 16);
    stop(body, 0, grey(104));
    stop(body, 0.5, grey(58));
    stop(body, 1, grey(30));
    cairo_arc(cr, cx, cy, 16, 0, 2 * pi);
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);

    // Knurled edge: fine ticks turning with the knob.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 0.9);
    for (int k = 0; k < 30; ++k) {
        double t = a + k * 2 * pi / 30;
        line(cr, t, 13.6, 15.6);
        double lit = 0.5 - 0.5 * std::cos(t);  // lighter on the upper half
        cairo_set_source_rgba(cr, 0, 0, 0, 0.18 + 0.22 * lit);
        cairo_stroke(cr);
    }

    // Top face: slightly dished, so lit from below.
    cairo_pattern_t* face = cairo_pattern_create_linear(0, cy - 13, 0, cy + 13);
    stop(face, 0, grey(44));
    stop(face, 1, grey(74));
    cairo_arc(cr, cx, cy, 12.6, 0, 2 * pi);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);

    // Rim highlights: the body's upper edge and the face's lower edge catch the light.
    cairo_set_line_width(cr, 1.0);
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, cy - 16, 0, cy + 16);
    stop(rim, 0, grey(255), 0.45);
    stop(rim, 0.45, grey(255), 0.0);
    cairo_arc(cr, cx, cy, 15.5, 0, 2 * pi);
    cairo_set_source(cr, rim);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);
    cairo_pattern_t* lip = cairo_pattern_create_linear(0, cy - 13, 0, cy + 13);
    stop(lip, 0.55, grey(255), 0.0);
    stop(lip, 1, grey(255), 0.22);
    cairo_arc(cr, cx, cy, 12.6, 0, 2 * pi);
    cairo_set_source(cr, lip);
    cairo_stroke(cr);
    cairo_pattern_destroy(lip);

    // Pointer.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.6);
    line(cr, a, 4.5, 11.2);
    source(cr, grey(0), 0.35);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.0);
    line(cr, a, 4.5, 11.2);
    source(cr, grey(250));
    cairo_stroke(cr);
}

void releasedDial(cairo_t* cr, int f) { knobDial(cr, f, currentEd); }
void cleanDial(cairo_t* cr, int f) { knobDial(cr, f, cleanEd); }

// Retained strip: a brushed silver knob with a dark pointer and an amber arc, nothing around.
void retainedDial(cairo_t* cr, int f) {
    const double a = dialAngle(f);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    // Scale dots at the ends and the middle of the sweep.
    for (double t : {-135.0, 0.0, 135.0}) {
        double r = t == 0 ? 23.0 : 22.6;
        double ta = t * pi / 180;
        cairo_arc(cr, cx + r * std::sin(ta), cy - r * std::cos(ta), 0.9, 0, 2 * pi);
        source(cr, grey(120));
        cairo_fill(cr);
    }

    valueArc(cr, 19.8, 2.6, a, grey(0), 0.16, col(236, 124, 22), col(255, 196, 110));

    shadow(cr, cx, cy + 1.8, 15.0, 0.11);

    // Dark bezel.
    cairo_pattern_t* bezel = cairo_pattern_create_linear(0, cy - 16, 0, cy + 16);
    stop(bezel, 0, grey(120));
    stop(bezel, 1, grey(52));
    cairo_arc(cr, cx, cy, 16, 0, 2 * pi);
    cairo_set_source(cr, bezel);
    cairo_fill(cr);
    cairo_pattern_destroy(bezel);

    // Silver cap with a diagonal sheen.
    cairo_pattern_t* cap = cairo_pattern_create_linear(cx - 12, cy - 12, cx + 12, cy + 12);
    stop(cap, 0, grey(252));
    stop(cap, 0.45, grey(214));
    stop(cap, 0.55, grey(200));
    stop(cap, 1, grey(162));
    cairo_arc(cr, cx, cy, 14.6, 0, 2 * pi);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);

    // Brushing: faint concentric rings.
    cairo_set_line_width(cr, 0.5);
    for (double r = 2.5; r < 14.4; r += 1.5) {
        cairo_arc(cr, cx, cy, r, 0, 2 * pi);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 1.0);
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, cy - 15, 0, cy + 15);
    stop(edge, 0, grey(255), 0.9);
    stop(edge, 1, grey(110), 0.8);
    cairo_arc(cr, cx, cy, 14.1, 0, 2 * pi);
    cairo_set_source(cr, edge);
    cairo_stroke(cr);
    cairo_pattern_destroy(edge);

    // Pointer: an engraved groove from near the centre to the edge.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.4);
    line(cr, a, 5.0, 12.0);
    source(cr, grey(40));
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.8);
    cairo_move_to(cr, cx + 5.0 * std::sin(a) + 0.9 * std::cos(a), cy - 5.0 * std::cos(a) + 0.9 * std::sin(a));
    cairo_line_to(cr, cx + 12.0 * std::sin(a) + 0.9 * std::cos(a), cy - 12.0 * std::cos(a) + 0.9 * std::sin(a));
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_stroke(cr);
}

// ---- toolbar and caption row ----

constexpr int fieldX0 = 51, fieldX1 = 207, barY0 = 2, barY1 = 21;  // half-open
constexpr double barMid = (barY0 + barY1) / 2.0;

// The compare button's label with set `active` (0 a, 1 b) marked: its letter bold in the
// accent colour and underlined. Laid out as the plain label, so nothing else moves.
void compareLabel(cairo_t* cr, const fonts& ft, int ed, double cx, int active) {
    const char* const parts[3] = {"a", " <> ", "b"};
    ft.use(cr, false, 11);
    cairo_text_extents_t whole, xe;
    cairo_text_extents(cr, "a <> b", &whole);
    cairo_text_extents(cr, "x", &xe);
    double pen = std::round(cx - whole.x_advance / 2);
    const double base = std::round(barMid - xe.y_bearing / 2);
    for (int i = 0; i < 3; ++i) {
        ft.use(cr, false, 11);
        cairo_text_extents_t pe;
        cairo_text_extents(cr, parts[i], &pe);
        const bool marked = (i == 0 && active == 0) || (i == 2 && active == 1);
        if (marked) {
            cairo_rectangle(cr, pen, base + 2, pe.x_advance, 1.5);
            source(cr, accent(ed));
            cairo_fill(cr);
            ft.use(cr, true, 11);
        }
        source(cr, marked ? accent(ed) : grey(34));
        cairo_move_to(cr, pen, base);
        cairo_show_text(cr, parts[i]);
        pen += pe.x_advance;
    }
}

void button(cairo_t* cr, const fonts& ft, double x0, double x1, const char* label, int ed = 0, int active = -1) {
    const double h = barY1 - barY0;
    roundedRect(cr, x0 + 0.5, barY0 + 0.5, x1 - x0 - 1, h - 1, 3);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, barY0, 0, barY1);
    stop(g, 0, grey(246));
    stop(g, 1, grey(222));
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    source(cr, grey(112));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Inner top highlight.
    cairo_move_to(cr, x0 + 3, barY0 + 1.5);
    cairo_line_to(cr, x1 - 3, barY0 + 1.5);
    source(cr, grey(255));
    cairo_stroke(cr);
    if (active >= 0) {
        compareLabel(cr, ft, ed, (x0 + x1) / 2.0, active);
        return;
    }
    ft.use(cr, false, 11);
    source(cr, grey(34));
    text(cr, label, (x0 + x1) / 2.0, barMid, true);
}

void triangle(cairo_t* cr, double tip, double base, double y0, double y1) {
    cairo_move_to(cr, tip, (y0 + y1) / 2);
    cairo_line_to(cr, base, y0);
    cairo_line_to(cr, base, y1);
    cairo_close_path(cr);
}

// compareSet -1 draws the compare button's plain label, 0 or 1 marks that set active.
void toolbar(cairo_t* cr, const fonts& ft, int ed, int program, int compareSet = -1) {
    source(cr, grey(255));
    cairo_paint(cr);
    // A hairline where the toolbar meets the panel below.
    cairo_rectangle(cr, 0, topRows - 1, width, 1);
    source(cr, grey(208));
    cairo_fill(cr);

    ft.use(cr, false, 11);
    source(cr, grey(80));
    text(cr, "preset", 8, barMid, false);

    const double h = barY1 - barY0;
    const char* name = programNames[program];
    if (ed == retainedEd) {
        // Mid-grey field, darker frame, square step buttons at both ends.
        cairo_rectangle(cr, fieldX0, barY0, fieldX1 - fieldX0, h);
        source(cr, grey(96));
        cairo_fill(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, barY0 + 1, 0, barY1 - 1);
        stop(g, 0, grey(176));
        stop(g, 1, grey(146));
        cairo_rectangle(cr, fieldX0 + 1, barY0 + 1, fieldX1 - fieldX0 - 2, h - 2);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        for (int side = 0; side < 2; ++side) {
            const double bx0 = side == 0 ? 52 : 189, bx1 = bx0 + 17;
            cairo_pattern_t* b = cairo_pattern_create_linear(0, barY0 + 1, 0, barY1 - 1);
            stop(b, 0, grey(150));
            stop(b, 1, grey(118));
            cairo_rectangle(cr, bx0, barY0 + 1, bx1 - bx0, h - 2);
            cairo_set_source(cr, b);
            cairo_fill(cr);
            cairo_pattern_destroy(b);
            // Separator between button and name.
            cairo_rectangle(cr, side == 0 ? bx1 : bx0 - 1, barY0 + 1, 1, h - 2);
            source(cr, grey(104));
            cairo_fill(cr);
            cairo_rectangle(cr, bx0, barY0 + 1, bx1 - bx0, 1);
            source(cr, grey(255), 0.25);
            cairo_fill(cr);
        }
        triangle(cr, 57.5, 63.5, 7.5, 15.5);
        source(cr, grey(255));
        cairo_fill(cr);
        triangle(cr, 201.5, 195.5, 7.5, 15.5);
        cairo_fill(cr);
        ft.use(cr, true, 11);
        const double mid = (69 + 188) / 2.0 + 0.5;
        source(cr, grey(0), 0.30);
        cairo_save(cr);
        cairo_translate(cr, 0, 1);
        text(cr, name, mid, barMid, true);
        cairo_restore(cr);
        source(cr, grey(255));
        text(cr, name, mid, barMid, true);
    } else {
        // Dark field with a light rim; the step marks sit together at the right end.
        const double r = ed == y2009Ed ? 1.0 : 3.5;
        roundedRect(cr, fieldX0, barY0, fieldX1 - fieldX0, h, r);
        source(cr, grey(186));
        cairo_fill(cr);
        roundedRect(cr, fieldX0 + 1, barY0 + 1, fieldX1 - fieldX0 - 2, h - 2, r > 1 ? r - 1 : 0.5);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, barY0 + 1, 0, barY1 - 1);
        stop(g, 0, grey(56));
        stop(g, 1, grey(40));
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        if (ed == y2009Ed) {
            triangle(cr, 182.5, 190, 7, 17);
            source(cr, grey(255));
            cairo_fill(cr);
            triangle(cr, 204.5, 197, 7, 17);
            cairo_fill(cr);
        } else {
            triangle(cr, 178.5, 186, 7, 17);
            source(cr, grey(255));
            cairo_fill(cr);
            triangle(cr, 201.5, 194, 7, 17);
            cairo_fill(cr);
            // A faint divider before the step marks.
            cairo_rectangle(cr, 172, barY0 + 4, 1, h - 8);
            source(cr, grey(255), 0.16);
            cairo_fill(cr);
        }
        ft.use(cr, ed != y2009Ed, 11);
        source(cr, grey(255));
        text(cr, name, fieldX0 + 8, barMid, false);
    }

    button(cr, ft, 213, 274, "a <> b", ed, compareSet);
    button(cr, ft, 280, 341, "about");
}

// The caption font: its ink grey per edition and the row of the labels' base line.
void captionFont(cairo_t* cr, const fonts& ft) { ft.use(cr, false, 10.5); }
int captionInk(int ed) { return ed == retainedEd ? 96 : 112; }
constexpr double captionY0 = 2, captionY1 = 21;

// The caption row; without labels, the bar the value captions are drawn on.
void captionRow(cairo_t* cr, const fonts& ft, int ed, bool labels = true) {
    source(cr, grey(225));
    cairo_paint(cr);
    const double y0 = captionY0, y1 = captionY1, r = (y1 - y0) / 2;
    roundedRect(cr, 12, y0, 446 - 12, y1 - y0, r);
    source(cr, grey(255));
    cairo_fill(cr);
    if (ed == retainedEd) {
        roundedRect(cr, 12.5, y0 + 0.5, 446 - 13, y1 - y0 - 1, r - 0.5);
        source(cr, grey(200));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    if (!labels) return;
    captionFont(cr, ft);
    source(cr, grey(captionInk(ed)));
    for (int i = 0; i < 8; ++i) text(cr, dialLabels[i], 40 + 54 * i, (y0 + y1) / 2, true);
}

// ---- output ----

struct surface {
    cairo_surface_t* s;
    cairo_t* cr;
    surface(cairo_format_t f, int w, int h) : s(cairo_image_surface_create(f, w, h)), cr(cairo_create(s)) {
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) fail("cannot create a cairo surface");
    }
    ~surface() {
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    surface(const surface&) = delete;
    surface& operator=(const surface&) = delete;
    std::uint32_t at(int x, int y) {
        cairo_surface_flush(s);
        const unsigned char* d = cairo_image_surface_get_data(s);
        std::uint32_t v;
        std::memcpy(&v, d + y * cairo_image_surface_get_stride(s) + x * 4, 4);
        return v;
    }
};

// Writes 8-bit RGB (channels 3) or RGBA (channels 4) rows; no time or text chunks.
bool writePNG(const std::string& path, int w, int h, int channels, const std::vector<std::uint8_t>& data) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_compression_level(png, 9);
    png_set_compression_mem_level(png, 9);
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(data.data() + static_cast<std::size_t>(y) * w * channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(fp) == 0;
}

std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& in) {
    z_stream z{};
    // windowBits 15 + 16: a gzip wrapper with a zero time stamp and no name.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) fail("deflateInit2");
    std::vector<std::uint8_t> out(deflateBound(&z, in.size()) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) fail("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& data) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), fp) == data.size();
    return std::fclose(fp) == 0 && ok;
}

// A strip of 64 frames, top to bottom, as RGB or non-premultiplied RGBA rows.
std::vector<std::uint8_t> strip(bool alpha, void (*draw)(cairo_t*, int)) {
    surface sf(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, dialSize, dialSize * dialFrames);
    for (int f = 0; f < dialFrames; ++f) {
        cairo_save(sf.cr);
        cairo_rectangle(sf.cr, 0, dialSize * f, dialSize, dialSize);
        cairo_clip(sf.cr);
        cairo_translate(sf.cr, 0, dialSize * f);
        draw(sf.cr, f);
        cairo_restore(sf.cr);
    }
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(dialSize) * dialSize * dialFrames * channels);
    for (int y = 0; y < dialSize * dialFrames; ++y)
        for (int x = 0; x < dialSize; ++x) {
            std::uint32_t v = sf.at(x, y);
            unsigned a = alpha ? v >> 24 : 255;
            unsigned c[3] = {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
            for (unsigned& ch : c) {
                if (a == 0)
                    ch = 0;
                else if (a < 255)
                    ch = std::min(255u, (ch * 255 + a / 2) / a);  // undo premultiplication
                out.push_back(static_cast<std::uint8_t>(ch));
            }
            if (alpha) out.push_back(static_cast<std::uint8_t>(a));
        }
    return out;
}

// Appends a surface's pixels as blue, green, red bytes, rows top to bottom.
void appendBGR(std::vector<std::uint8_t>& out, surface& sf, int rows) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = sf.at(x, y);
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v >> 16));
        }
}

std::vector<std::uint8_t> captions(const fonts& ft) {
    std::vector<std::uint8_t> out;
    out.reserve(captionSize * editions);
    for (int ed = 0; ed < editions; ++ed) {
        {
            surface sf(CAIRO_FORMAT_RGB24, width, footRows);
            captionRow(sf.cr, ft, ed);
            appendBGR(out, sf, footRows);
        }
        for (int p = 0; p < programs; ++p) {
            surface sf(CAIRO_FORMAT_RGB24, width, topRows);
            toolbar(sf.cr, ft, ed, p);
            appendBGR(out, sf, topRows);
        }
    }
    if (out.size() != captionSize * editions) fail("caption block has the wrong size");
    return out;
}

// ---- value captions and compare-button states ----

// Must match plugins/reverb/tavrel/editor/values.h.
const char valueGlyphs[] = "0123456789. %Hkmsz";
constexpr int glyphCount = sizeof valueGlyphs - 1;
constexpr int glyphWidth = 14, glyphOrigin = 2;  // mask columns; the pen starts at column 2
constexpr int cellWidth = 54, cellLeft = 13;     // caption cell i: columns 13 + 54 i ... 66 + 54 i
constexpr int patchX0 = 212, patchX1 = 275, patchY0 = 1, patchY1 = 22;  // the compare button, half-open
constexpr std::size_t valuesSize = 3 + glyphCount + glyphCount * footRows * glyphWidth +
                                   editions * footRows * width * 3 +
                                   editions * 2 * (patchY1 - patchY0) * (patchX1 - patchX0) * 3;
static_assert(valuesSize == 123609);

// The pen position of text centred at cx and its base line in the caption row, as text() puts them.
std::pair<double, double> captionPen(cairo_t* cr, const char* s, double cx) {
    cairo_text_extents_t te, xe;
    cairo_text_extents(cr, s, &te);
    cairo_text_extents(cr, "x", &xe);
    return {std::round(cx - te.x_advance / 2), std::round((captionY0 + captionY1) / 2 - xe.y_bearing / 2)};
}

// Coverage of text drawn in the caption font with its pen at (x, base), on a w-wide A8 row strip.
std::vector<std::uint8_t> coverage(const fonts& ft, const char* s, double x, double base, int w) {
    surface sf(CAIRO_FORMAT_A8, w, footRows);
    captionFont(sf.cr, ft);
    cairo_move_to(sf.cr, x, base);
    cairo_show_text(sf.cr, s);
    cairo_surface_flush(sf.s);
    const unsigned char* d = cairo_image_surface_get_data(sf.s);
    const int stride = cairo_image_surface_get_stride(sf.s);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < footRows; ++y) out.insert(out.end(), d + y * stride, d + y * stride + w);
    return out;
}

// Every label must stay inside its cell, so that a value caption covers it completely.
void checkLabelCells(const fonts& ft) {
    surface sf(CAIRO_FORMAT_A8, width, footRows);
    captionFont(sf.cr, ft);
    for (int i = 0; i < 8; ++i) {
        cairo_text_extents_t te;
        cairo_text_extents(sf.cr, dialLabels[i], &te);
        const double left = captionPen(sf.cr, dialLabels[i], 40 + 54 * i).first + te.x_bearing;
        if (left < cellLeft + cellWidth * i || left + te.width > cellLeft + cellWidth * (i + 1))
            fail(std::string("label \"") + dialLabels[i] + "\" leaves its caption cell");
    }
}

// Glyph masks and advances. The editor adds the masks of a value at whole-pixel pens; this
// checks that the sum is what Cairo draws for the whole text.
void glyphStrip(const fonts& ft, std::vector<std::uint8_t>& out) {
    surface sf(CAIRO_FORMAT_A8, width, footRows);
    captionFont(sf.cr, ft);
    const double base = captionPen(sf.cr, "0", 0).second;
    std::vector<int> advances;
    for (int g = 0; g < glyphCount; ++g) {
        const char s[2] = {valueGlyphs[g], 0};
        cairo_text_extents_t te;
        cairo_text_extents(sf.cr, s, &te);
        if (te.x_advance != std::round(te.x_advance)) fail(std::string("glyph '") + s + "' has a fractional advance");
        if (te.width > 0 && (glyphOrigin + te.x_bearing < 0 || glyphOrigin + te.x_bearing + te.width > glyphWidth))
            fail(std::string("glyph '") + s + "' leaves its mask");
        advances.push_back(static_cast<int>(te.x_advance));
    }
    for (int a : advances) out.push_back(static_cast<std::uint8_t>(a));
    for (int g = 0; g < glyphCount; ++g) {
        const char s[2] = {valueGlyphs[g], 0};
        const auto mask = coverage(ft, s, glyphOrigin, base, glyphWidth);
        out.insert(out.end(), mask.begin(), mask.end());
    }
    for (const char* sample : {"13.0 kHz", "73.3 %", "25.0 ms", "4.30 kHz", "100 %", "0.00 %", "135 Hz"}) {
        const int pen = 20;
        const auto whole = coverage(ft, sample, pen, base, 80);
        std::vector<int> sum(whole.size(), 0);
        int x = pen;
        for (const char* c = sample; *c; ++c) {
            const int g = static_cast<int>(std::strchr(valueGlyphs, *c) - valueGlyphs);
            const auto mask = coverage(ft, std::string(1, *c).c_str(), glyphOrigin, base, glyphWidth);
            for (int y = 0; y < footRows; ++y)
                for (int m = 0; m < glyphWidth; ++m) sum[y * 80 + x - glyphOrigin + m] += mask[y * glyphWidth + m];
            x += advances[g];
        }
        for (std::size_t i = 0; i < whole.size(); ++i)
            if (std::abs(std::min(sum[i], 255) - whole[i]) > 1)
                fail(std::string("glyphs of \"") + sample + "\" do not add up to the text");
    }
}

// The compare button of edition ed with set a, then set b, marked: blue, green, red bytes.
void comparePatches(const fonts& ft, int ed, std::vector<std::uint8_t>& out) {
    for (int set = 0; set < 2; ++set) {
        surface sf(CAIRO_FORMAT_RGB24, width, topRows);
        toolbar(sf.cr, ft, ed, 0, set);
        for (int y = patchY0; y < patchY1; ++y)
            for (int x = patchX0; x < patchX1; ++x) {
                const std::uint32_t v = sf.at(x, y);
                out.push_back(static_cast<std::uint8_t>(v));
                out.push_back(static_cast<std::uint8_t>(v >> 8));
                out.push_back(static_cast<std::uint8_t>(v >> 16));
            }
    }
}

std::vector<std::uint8_t> values(const fonts& ft) {
    checkLabelCells(ft);
    std::vector<std::uint8_t> out;
    out.reserve(valuesSize);
    for (int ed = 0; ed < editions; ++ed) out.push_back(static_cast<std::uint8_t>(captionInk(ed)));
    glyphStrip(ft, out);
    for (int ed = 0; ed < editions; ++ed) {
        surface sf(CAIRO_FORMAT_RGB24, width, footRows);
        captionRow(sf.cr, ft, ed, false);
        appendBGR(out, sf, footRows);
    }
    for (int ed = 0; ed < editions; ++ed) comparePatches(ft, ed, out);
    if (out.size() != valuesSize) fail("value block has the wrong size");
    return out;
}

// The clean edition's compare button, set a then set b.
std::vector<std::uint8_t> cleanCompare(const fonts& ft) {
    std::vector<std::uint8_t> out;
    comparePatches(ft, cleanEd, out);
    if (out.size() != tavrel::editor::cleanCompareBytes) fail("clean compare block has the wrong size");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tavrel-artgen OUTDIR [FONTDIR]\n");
        return 2;
    }
    const std::string out = argv[1];
    const fonts ft(argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu");

    if (!writePNG(out + "/released_dial.png", dialSize, dialSize * dialFrames, 3, strip(false, releasedDial)))
        fail("cannot write " + out + "/released_dial.png");
    if (!writePNG(out + "/retained_dial.png", dialSize, dialSize * dialFrames, 4, strip(true, retainedDial)))
        fail("cannot write " + out + "/retained_dial.png");
    if (!writeFile(out + "/captions.gz", gzip(captions(ft)))) fail("cannot write " + out + "/captions.gz");
    if (!writeFile(out + "/values.gz", gzip(values(ft)))) fail("cannot write " + out + "/values.gz");
    if (!writePNG(out + "/clean_dial.png", dialSize, dialSize * dialFrames, 3, strip(false, cleanDial)))
        fail("cannot write " + out + "/clean_dial.png");
    if (!writeFile(out + "/clean_compare.gz", gzip(cleanCompare(ft))))
        fail("cannot write " + out + "/clean_compare.gz");
    return 0;
}
