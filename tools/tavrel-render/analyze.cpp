/*
 * Measures the decay of a stereo impulse response and draws it as a PNG. analyze finds the peak
 * and the onset, then hands the energy from the onset on, first of the whole signal and then of
 * each octave band, to decayOf, which integrates it backwards and fits the decay times. The
 * resulting Figures feed report, which formats them as text, and plot, which also needs the same
 * samples again for its spectrogram. A silent response and a failed PNG write are thrown as
 * host::Failure.
 */
#include "tools/tavrel-render/analyze.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>

#include "tools/tavrel-render/host.h"
#include "tools/tavrel-render/safefile.h"

namespace analysis {

namespace {

// decayOf thins its curves to this spacing and plot turns curve indices back into seconds with it,
// so both must go on using the same value.
constexpr double curveStep = 0.001;  // s between the stored points of a decay curve

// A band-pass biquad (constant 0 dB peak gain), one octave wide.
struct Biquad {
    // The last two inputs and outputs are kept between calls, so each channel and each filter
    // stage needs its own Biquad, fed one sample at a time in order.
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Biquad(double centre, double rate) {
        const double w = 2 * std::numbers::pi * centre / rate;
        // The factor log(2) / 2 sets the width to one octave, and w / sin(w) makes up for the
        // narrowing the digital filter shows near half the sample rate. The centre has to lie
        // strictly between 0 and half the rate, or sin(w) is no longer positive.
        const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2 * w / std::sin(w));
        const double a0 = 1 + alpha;
        b0 = alpha / a0;
        b1 = 0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value is moved on before the newer one overwrites it.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Least-squares slope (dB per second) of the curve from its first point at or below `from` dB to
// its first at or below `to` dB; NaN when the curve does not get there.
double slope(const std::vector<double>& edc, double rate, double from, double to) {
    // A forward scan is enough to find both ends, because the curves decayOf passes in never rise.
    std::size_t a = 0;
    while (a < edc.size() && edc[a] > from) ++a;
    std::size_t b = a;
    while (b < edc.size() && edc[b] > to) ++b;
    // Fewer than three points are not fitted. A curve that falls through the whole range in one or
    // two samples gives NaN as well.
    if (b >= edc.size() || b - a < 2) return NAN;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(b - a + 1);
    for (std::size_t i = a; i <= b; ++i) {
        // Time is counted from point a, which leaves the slope unchanged and keeps the sums small.
        const double x = static_cast<double>(i - a) / rate, y = edc[i];
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The decay of one band from the per-frame energy.
Decay decayOf(const std::vector<double>& energy, double rate, double centre) {
    std::vector<double> edc(energy.size());
    double sum = 0;
    // Each point becomes the energy from there to the end, so the curve starts at the total and
    // can only fall, however uneven the response itself is. The decrement inside the test lets the
    // unsigned index reach 0 without wrapping.
    for (std::size_t i = energy.size(); i-- > 0;) {
        sum += energy[i];
        edc[i] = sum;
    }
    Decay d;
    d.centre = centre;
    // For a band with no energy the divisor is 1 and each point becomes -300 dB. slope then finds
    // both ends at index 0 and returns NaN, which prints as n/a.
    const double total = sum > 0 ? sum : 1;
    for (double& e : edc) e = e > 0 ? 10 * std::log10(e / total) : -300;
    // The slope is negative, so the quotient is a positive time: -30 dB per second gives 2 s to
    // fall by 60 dB. Starting at -5 dB keeps the first moments out of T30, while the early decay
    // time uses just those first 10 dB. NaN carries through the division.
    d.t30 = -60 / slope(edc, rate, -5, -35);
    d.edt = -60 / slope(edc, rate, 0, -10);
    // At 48000 Hz each step is 48 samples. The lower bound of 1 keeps the loop below moving at
    // very low rates, where the rounded step would be 0.
    const auto step = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(curveStep * rate)));
    for (std::size_t i = 0; i < edc.size(); i += step) d.curve.push_back(edc[i]);
    return d;
}

// The n/a text is padded to six characters, the minimum width of the number format, so the columns
// in report line up.
std::string seconds(double s) {
    if (!std::isfinite(s) || s <= 0) return "   n/a";
    char b[32];
    std::snprintf(b, sizeof b, "%6.2f", s);
    return b;
}

std::string bandName(double centre) {
    char b[32];
    if (centre >= 1000)
        std::snprintf(b, sizeof b, "%g kHz", centre / 1000);
    else
        std::snprintf(b, sizeof b, "%g Hz", centre);
    return b;
}

// In place, radix 2; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Puts the elements in bit-reversed order. j counts in reverse, carrying from the top bit
    // down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j exchanges each pair
    // once; otherwise the second visit would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Merges transforms of half the length into ones of length len, doubling until the whole array
    // is covered. The result is not divided by n; plot does not need that, as it shows levels
    // relative to the loudest one.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                // Both inputs are copied first, because the next two lines overwrite them.
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Dark blue through red to pale yellow, for 0 (quiet) to 1 (loud).
void heat(double t, unsigned char* px) {
    // Levels outside the range take the end colours, so plot can pass values below 0 for anything
    // quieter than its 90 dB.
    t = std::clamp(t, 0.0, 1.0);
    // The two blue branches meet at t = 0.35, where both give 0.675, so the scale has no visible
    // step there.
    const double r = std::clamp(1.6 * t - 0.1, 0.0, 1.0), g = std::clamp(2.0 * t - 1.0, 0.0, 1.0),
                 b = std::clamp(t < 0.35 ? 0.15 + 1.5 * t : 0.675 - 1.5 * (t - 0.35) + std::max(0.0, 3 * (t - 0.85)),
                                0.0, 1.0);
    // The bytes go out as blue, green, red, unused, which is how cairo's RGB24 pixels lie in
    // memory on a little-endian machine.
    px[0] = static_cast<unsigned char>(255 * b);
    px[1] = static_cast<unsigned char>(255 * g);
    px[2] = static_cast<unsigned char>(255 * r);
    px[3] = 255;
}

}  // namespace

Figures analyze(const std::vector<float>& left, const std::vector<float>& right, double rate) {
    Figures f;
    f.rate = rate;
    // If the channels differ in length, the extra samples of the longer one are ignored.
    const std::size_t n = std::min(left.size(), right.size());
    std::size_t peakAt = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = std::max(std::fabs(left[i]), std::fabs(right[i]));
        if (a > f.peak) {
            f.peak = a;
            peakAt = i;
        }
    }
    // Empty and all-zero input stop here. The onset search below has no bounds check and relies on
    // a positive peak among the first n samples.
    if (!(f.peak > 0)) throw host::Failure("the impulse response is silent");
    f.peakTime = static_cast<double>(peakAt) / rate;
    // The onset is the first sample, in either channel, that reaches a tenth of the peak (20 dB
    // below it): with a peak of 0.5, the first at 0.05 or more. The search stops at the peak at
    // the latest.
    std::size_t onset = 0;
    while (std::max(std::fabs(left[onset]), std::fabs(right[onset])) < f.peak * 0.1) ++onset;
    f.onset = static_cast<double>(onset) / rate;

    // The decay is measured from the onset on, as for a room's response after the direct sound.
    std::vector<double> energy(n - onset);
    // The squares of the two channels are added, not the channels themselves, so content of
    // opposite polarity does not cancel.
    for (std::size_t i = onset; i < n; ++i)
        energy[i - onset] = static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    // A centre of 0 marks the whole signal; plot labels such a curve "all".
    f.overall = decayOf(energy, rate, 0);
    for (double centre = 125; centre <= 8000; centre *= 2) {
        // Skips bands whose upper edge, half an octave above the centre, comes too near half the
        // sample rate. At 22050 Hz the limit is about 9922 Hz, so the 4 kHz band (edge 5657 Hz) is
        // kept and the 8 kHz band (edge 11314 Hz) is not.
        if (centre * std::sqrt(2.0) >= 0.45 * rate) break;
        // Two filters in series per channel give steeper band edges. They are made anew for each
        // band, so no state is carried over from the last one.
        Biquad l1(centre, rate), l2(centre, rate), r1(centre, rate), r2(centre, rate);
        for (std::size_t i = 0; i < n; ++i) {
            const double l = l2(l1(left[i])), r = r2(r1(right[i]));
            // The filters run from the first sample so that their state is right at the onset, but
            // only energy from there on is stored. Each entry is overwritten, which lets the bands
            // share one buffer.
            if (i >= onset) energy[i - onset] = l * l + r * r;
        }
        f.bands.push_back(decayOf(energy, rate, centre));
    }

    // Starts 80 ms after the onset, 3840 samples at 48000 Hz, to leave the early part out. If the
    // response is shorter, the loop does not run and the correlation becomes NaN.
    const std::size_t from = onset + static_cast<std::size_t>(0.08 * rate);
    double lr = 0, ll = 0, rr = 0;
    for (std::size_t i = from; i < n; ++i) {
        lr += static_cast<double>(left[i]) * right[i];
        ll += static_cast<double>(left[i]) * left[i];
        rr += static_cast<double>(right[i]) * right[i];
    }
    // Dividing by the energies makes the result independent of level: +1 for identical channels,
    // -1 for inverted ones, near 0 for unrelated ones. A channel silent in the tail would make the
    // divisor 0, so it gives NaN.
    f.correlation = ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : NAN;
    return f;
}

std::string report(const Figures& f) {
    std::string s;
    char b[160];
    std::snprintf(b, sizeof b, "decay (T30 to -60 dB) %s s, early decay (EDT) %s s\n", seconds(f.overall.t30).c_str(),
                  seconds(f.overall.edt).c_str());
    s += b;
    s += "band        T30 s   EDT s\n";
    for (const Decay& d : f.bands) {
        std::snprintf(b, sizeof b, "%-9s  %s  %s\n", bandName(d.centre).c_str(), seconds(d.t30).c_str(),
                      seconds(d.edt).c_str());
        s += b;
    }
    // The peak is given both as a linear value and in dB relative to 1.0, so 0.5 prints as -6.02
    // dBFS. analyze has already refused a peak of 0, for which the logarithm would be infinite.
    std::snprintf(b, sizeof b, "onset %.1f ms, peak %.6f (%.2f dBFS) at %.1f ms\n", 1000 * f.onset, f.peak,
                  20 * std::log10(f.peak), 1000 * f.peakTime);
    s += b;
    if (std::isfinite(f.correlation))
        std::snprintf(b, sizeof b, "interaural correlation of the tail (from 80 ms after the onset) %+.3f\n",
                      f.correlation);
    else
        std::snprintf(b, sizeof b, "interaural correlation of the tail: n/a (no tail)\n");
    s += b;
    return s;
}

// Expects the Figures that analyze made from these same samples, as the rate, the onset and the
// curves come from there. The time axis is shared by both panels.
void plot(const std::string& path, const std::vector<float>& left, const std::vector<float>& right, const Figures& f,
          const std::string& title) {
    // The panels are 1200 - 80 - 150 = 970 pixels wide. The second starts at 60 + 340 + 70 = 470
    // and ends at 810, which leaves 90 pixels for the time labels.
    const int width = 1200, height = 900, ml = 80, mr = 150, top = 60, panel = 340, gap = 70;
    const int pw = width - ml - mr;
    const double rate = f.rate;
    const std::size_t n = std::min(left.size(), right.size());

    // Shown: until the whole-band curve is 70 dB down, at least half a second.
    double shown = 0.5;
    for (std::size_t i = 0; i < f.overall.curve.size(); ++i)
        if (f.overall.curve[i] <= -70) {
            // Adds a tenth as margin: an onset of 0.01 s and -70 dB at index 2000 give 1.1 * 2.01
            // = 2.211 s.
            shown = std::max(shown, 1.1 * (f.onset + static_cast<double>(i) * curveStep));
            break;
        } else if (i + 1 == f.overall.curve.size()) {
            // The curve ended before reaching -70 dB, so the plot runs to its last point.
            shown = std::max(shown, f.onset + static_cast<double>(i) * curveStep);
        }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // align is the share of the text's width that lies left of x: 0 starts there, 0.5 centres, 1
    // ends there.
    auto text = [&](double x, double y, const std::string& s, double size, double align = 0) {
        cairo_set_font_size(cr, size);
        cairo_text_extents_t e;
        cairo_text_extents(cr, s.c_str(), &e);
        cairo_move_to(cr, x - align * e.x_advance, y);
        cairo_show_text(cr, s.c_str());
    };
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(ml, 34, title, 20);
    char b[128];

    // Energy decay curves.
    const int y0 = top;
    const double dbRange = 70;
    auto xOf = [&](double t) { return ml + pw * t / shown; };
    // Levels below -70 dB are held at the bottom edge, including the -300 that stands for no
    // energy. -35 dB lands halfway, 170 pixels down.
    auto yOf = [&](double db) { return y0 + panel * std::min(1.0, -db / dbRange); };
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    for (double db = 0; db >= -dbRange; db -= 10) {
        cairo_move_to(cr, ml, yOf(db));
        cairo_line_to(cr, ml + pw, yOf(db));
    }
    const double tick = shown > 6 ? 1 : shown > 3 ? 0.5 : shown > 1.2 ? 0.25 : 0.1;
    // The small allowance keeps a line that falls exactly on the right edge from being lost to
    // rounding in the repeated additions.
    for (double t = 0; t <= shown + 1e-9; t += tick) {
        cairo_move_to(cr, xOf(t), y0);
        cairo_line_to(cr, xOf(t), y0 + panel);
    }
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    for (double db = 0; db >= -dbRange; db -= 10) {
        std::snprintf(b, sizeof b, "%g", db);
        text(ml - 8, yOf(db) + 5, b, 13, 1);
    }
    text(ml - 60, y0 - 10, "dB", 13);
    text(ml + pw / 2.0, y0 + panel + 20, "", 13);
    cairo_rectangle(cr, ml, y0, pw, panel);
    cairo_stroke(cr);
    const double colours[][3] = {{0.55, 0.25, 0.65}, {0.2, 0.35, 0.8}, {0.1, 0.6, 0.75}, {0.2, 0.65, 0.3},
                                 {0.75, 0.65, 0.1},  {0.9, 0.45, 0.1}, {0.8, 0.15, 0.15}};
    auto curve = [&](const Decay& d, const double* c, double lw, int row) {
        // The clip keeps thick lines inside the panel. It has to be undone before the legend is
        // drawn, which lies to the right of the panel.
        cairo_save(cr);
        cairo_rectangle(cr, ml, y0, pw, panel);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_set_line_width(cr, lw);
        for (std::size_t i = 0; i < d.curve.size(); ++i) {
            // Curves begin at the onset, so it is added back to place them on the time axis of the
            // whole response.
            const double t = f.onset + static_cast<double>(i) * curveStep;
            if (t > shown) break;
            if (i == 0)
                cairo_move_to(cr, xOf(t), yOf(d.curve[i]));
            else
                cairo_line_to(cr, xOf(t), yOf(d.curve[i]));
        }
        cairo_stroke(cr);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_rectangle(cr, ml + pw + 14, y0 + 8 + 22 * row, 18, 4);
        cairo_fill(cr);
        std::snprintf(b, sizeof b, "%s %s s", d.centre > 0 ? bandName(d.centre).c_str() : "all",
                      seconds(d.t30).c_str() + 2);
        text(ml + pw + 38, y0 + 14 + 22 * row, b, 12);
    };
    // The bands take legend rows from 1 on; row 0 is left for the whole-signal curve, which is
    // drawn last so that it lies on top.
    for (std::size_t k = 0; k < f.bands.size(); ++k) curve(f.bands[k], colours[k % 7], 1.5, static_cast<int>(k) + 1);
    const double black[3] = {0, 0, 0};
    curve(f.overall, black, 2.5, 0);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(ml + pw + 14, y0 + 24 + 22 * static_cast<double>(f.bands.size() + 1), "(T30)", 12);
    text(ml, y0 - 10, "energy decay per octave band", 14);

    // Spectrogram of (left + right) / 2, log frequency 50 Hz to the top band.
    const int y1 = y0 + panel + gap;
    // The window is the shortest power of two, as fft requires, that lasts at least 20 ms: 1024
    // samples at 48000 Hz, where 20 ms is 960.
    std::size_t win = 1;
    while (static_cast<double>(win) < rate * 0.02) win <<= 1;
    const double fLo = 50, fHi = std::min(20000.0, rate / 2);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, panel);
    // Cairo wants a flush before its pixels are written directly and mark_dirty afterwards, or it
    // may paint from stale contents. Rows are addressed through the stride, which may be larger
    // than four bytes per pixel.
    cairo_surface_flush(img);
    unsigned char* px = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    std::vector<std::complex<double>> buf(win);
    // All columns are kept until the loudest level is known, since the colours are relative to it.
    std::vector<std::vector<double>> columns(static_cast<std::size_t>(pw));
    double loudest = -300;
    for (int x = 0; x < pw; ++x) {
        const double t = shown * x / pw;
        const auto centre = static_cast<long long>(t * rate);
        for (std::size_t k = 0; k < win; ++k) {
            // Signed arithmetic, because windows near the start reach before sample 0. Positions
            // outside the data count as silence.
            const long long i = centre - static_cast<long long>(win / 2) + static_cast<long long>(k);
            // A Hann window fades both ends of the slice to zero, which keeps strong frequencies
            // from smearing over the whole column.
            const double w =
                0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(win));
            const double v = i >= 0 && static_cast<std::size_t>(i) < n
                                 ? 0.5 * (left[static_cast<std::size_t>(i)] + right[static_cast<std::size_t>(i)])
                                 : 0.0;
            buf[k] = w * v;
        }
        fft(buf);
        std::vector<double>& col = columns[static_cast<std::size_t>(x)];
        col.resize(static_cast<std::size_t>(panel));
        for (int y = 0; y < panel; ++y) {
            // Row 0 is fHi and the last row fLo, with equal frequency ratios between rows.
            const double hz = fHi * std::pow(fLo / fHi, static_cast<double>(y) / (panel - 1));
            // Takes the nearest bin, at most the one at half the sample rate; 1000 Hz at 48000 Hz
            // with 1024 samples is 21.33, so bin 21.
            const auto bin =
                std::min(win / 2, static_cast<std::size_t>(std::lround(hz * static_cast<double>(win) / rate)));
            const double m = std::abs(buf[bin]);
            col[static_cast<std::size_t>(y)] = m > 0 ? 20 * std::log10(m) : -300;
            loudest = std::max(loudest, col[static_cast<std::size_t>(y)]);
        }
    }
    for (int x = 0; x < pw; ++x)
        for (int y = 0; y < panel; ++y)
            heat((columns[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] - loudest + 90) / 90,
                 px + y * stride + 4 * x);
    cairo_surface_mark_dirty(img);
    cairo_set_source_surface(cr, img, ml, y1);
    cairo_paint(cr);
    cairo_surface_destroy(img);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, ml, y1, pw, panel);
    cairo_stroke(cr);
    for (double hz : {100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        if (hz > fHi) break;
        // The inverse of the row-to-frequency formula above, so the labels match the picture; the
        // two must change together.
        const double y = y1 + (panel - 1) * std::log(hz / fHi) / std::log(fLo / fHi);
        std::snprintf(b, sizeof b, hz >= 1000 ? "%gk" : "%g", hz >= 1000 ? hz / 1000 : hz);
        text(ml - 8, y + 5, b, 13, 1);
        cairo_move_to(cr, ml - 4, y);
        cairo_line_to(cr, ml, y);
        cairo_stroke(cr);
    }
    text(ml - 60, y1 - 10, "Hz", 13);
    text(ml, y1 - 10, "spectrogram (left + right), 90 dB range", 14);
    for (double t = 0; t <= shown + 1e-9; t += tick) {
        std::snprintf(b, sizeof b, "%g", t);
        text(xOf(t), y1 + panel + 20, b, 13, 0.5);
        // The upper panel's time labels are written here too, from the same ticks as its grid
        // lines.
        text(xOf(t), y0 + panel + 20, b, 13, 0.5);
    }
    text(ml + pw, y1 + panel + 42, "time (s)", 13, 1);
    // The heat scale.
    for (int y = 0; y < panel; ++y) {
        unsigned char c[4];
        heat(1 - static_cast<double>(y) / (panel - 1), c);
        // heat stores blue first, so the components are read back in reverse order.
        cairo_set_source_rgb(cr, c[2] / 255.0, c[1] / 255.0, c[0] / 255.0);
        cairo_rectangle(cr, ml + pw + 14, y1 + y, 18, 1);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(ml + pw + 38, y1 + 12, "0 dB", 12);
    text(ml + pw + 38, y1 + panel, "-90 dB", 12);

    cairo_destroy(cr);
    // Through a temporary file beside it, as the renders: a failed or interrupted write leaves
    // no broken PNG. The picture replaces one that is there only when that was checked before
    // the analysis began (--force).
    std::optional<safefile::Temp> temp;
    // The surface is freed by hand because a throw from the temporary file's set-up would
    // otherwise leak it. The optional lets the object outlive the try block, and the descriptor is
    // closed at once since cairo opens the file by name.
    try {
        temp.emplace(path, true);
        close(temp->release());
    } catch (...) {
        cairo_surface_destroy(surface);
        throw;
    }
    const cairo_status_t st = cairo_surface_write_to_png(surface, temp->name().c_str());
    cairo_surface_destroy(surface);
    // The font lookup's caches live until the end of the process otherwise; the leak checker
    // of the sanitizer builds would count them.
    cairo_debug_reset_static_data();
    FcFini();
    if (st != CAIRO_STATUS_SUCCESS) throw host::Failure("cannot write " + path + ": " + cairo_status_to_string(st));
    // Reached only when cairo reported success, so a failed write never takes the place of the
    // file at path.
    temp->commit();
}

}  // namespace analysis
