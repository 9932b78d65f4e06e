/*
 * Turns pointer actions into host edit gestures and keeps the dial positions, program and captions
 * that panel() hands to the painter. A press is resolved by editorHit, first closes any open
 * gesture through finish(), then either acts at once or stores the control in `pressed` for move()
 * and release(). Dial and program changes go through edit(), which opens a gesture when the
 * parameter differs from `editID`; finish() closes it through endEdit(). Since the host may call
 * back during these calls, methods copy `attachment` or `generation` beforehand and compare
 * afterwards. The host's normalized values are the reference: positions are re-read from them
 * before use.
 */
#include "plugins/reverb/tavrel/editor/interaction.h"

#include <chrono>
#include <cmath>

#include "plugins/reverb/tavrel/editor/values.h"

namespace tavrel::editor {

std::pair<std::function<void()>, kelvra::Error> editorHost::WatchDescriptor(int, std::function<void()>) {
    return {nullptr, kelvra::Error::New("the host watches no descriptors")};
}

namespace {

// Limits to [0, 1], lower bound first; a NaN stays NaN.
double clamp01(double v) {
    if (v < 0) return 0;
    if (v > 1) return 1;
    return v;
}

constexpr double dampingSpan = dampingDialMax - dampingDialMin;  // 13365

}  // namespace

// Inverse of dialPlain. The double square root undoes the fourth power: 970.3125 Hz on dial 4 is
// 835.3125 / 13365 = 0.0625 of the span, so position 0.5. Plain values outside the range land on
// the nearer end.
double dialPosition(int dial, double plain) {
    if (dial == static_cast<int>(dsp::dampingControl))
        return std::sqrt(std::sqrt(clamp01((plain - dampingDialMin) / dampingSpan)));
    return clamp01(plain / 100);
}

double dialPlain(int dial, double position) {
    if (dial == static_cast<int>(dsp::dampingControl)) {
        const double p2 = position * position;
        return dampingDialMin + dampingSpan * (p2 * p2);
    }
    return 100 * position;
}

// Each dial owns a 48-wide column repeating every 54, upper bounds excluded: dial 1 covers x 70 up
// to 118. The 6-wide gaps between dials hit nothing.
int editorHit(double x, double y) {
    if (y >= 34 && y < 82) {
        for (int i = 0; i < dialCount; ++i)
            if (x >= 16 + 54 * i && x < 64 + 54 * i) return i;
        return hitNone;
    }
    if (y >= 2 && y < 21) {
        if (x >= 51 && x < 207) return hitPreset;
        if (x >= 213 && x < 274) return hitAB;
        if (x >= 280 && x < 341) return hitAbout;
    }
    return hitNone;
}

std::int64_t steadyMilliseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

editorControls newEditorControls(processor::reverb* proc, editorHost* context) {
    editorControls c;
    c.proc = proc;
    c.context = context;
    return c;
}

// Reads the host's value, not the cached position. A parameter the host doesn't know counts as
// normalized 0, the plain value Denormalize gives for that.
double editorControls::plainOf(int id) {
    auto [normalized, found] = context->Normalized(static_cast<std::uint32_t>(id));
    if (!found) normalized = 0;
    return proc->control(static_cast<std::uint32_t>(id)).Denormalize(normalized);
}

void editorControls::attachControls() {
    ++attachment;
    attached = true;
    readDials();
    readProgram();
    focusedDial = -1;
    captionUntil.fill(0);
}

void editorControls::readDials() {
    for (int i = 0; i < dialCount; ++i) positions[i] = dialPosition(i, plainOf(i));
}

// Non-finite values are replaced before rounding, and the range is tested on the double, so the
// cast to int only sees a value that fits.
void editorControls::readProgram() {
    auto [value, found] = context->Normalized(dsp::programID);
    if (!found || !std::isfinite(value)) value = 0;
    const double index = std::round(value * (processor::programCount - 1));
    program = index <= 0                             ? 0
              : index >= processor::programCount - 1 ? processor::programCount - 1
                                                     : static_cast<int>(index);
}

editorAction editorControls::press(bool right, bool control, double x, double y) {
    const int h = editorHit(x, y);
    if (h == hitNone) return ignorePress;
    // Taken before finish(), whose EndEdit may let the host detach or re-attach the view; the
    // press then counts as handled and goes no further.
    const std::uint64_t a = attachment;
    finish();
    if (!attached || attachment != a) return handlePress;

    if (h == hitPreset) {
        if (right) return showPresets;
        // The two arrows are swapped between editions: right of 192 steps back in the retained
        // one, right of 193 steps forward in the others. Adding n before subtracting keeps the
        // remainder non-negative, so program 0 steps back to n - 1. A left click on the name does
        // nothing.
        const int n = processor::programCount, c = program;
        if (ed() == dsp::edition::retained) {
            if (x > 192)
                selectProgram((n + c - 1) % n);
            else if (x > 177)
                selectProgram((c + 1) % n);
        } else {
            if (x > 193)
                selectProgram((c + 1) % n);
            else if (x > 179)
                selectProgram((n + c - 1) % n);
        }
        return handlePress;
    }
    if (h == hitAB || h == hitAbout) {
        if (right) return ignorePress;
        pressed = h;
        rightDrag = false;
        lastY = y;
        return trackPress;
    }

    readDials();
    showValue(h);
    if (!right) focusedDial = h;
    // In the retained edition only Control with the right button resets, to position 0; elsewhere
    // either button resets to publishedDialReset, and the press then goes on as a drag.
    if (control && (right || ed() != dsp::edition::retained)) {
        const double target = ed() == dsp::edition::retained ? 0 : dialPosition(h, publishedDialReset[h]);
        const std::uint64_t g = generation;
        setDial(h, target);
        if (!attached || attachment != a || generation != g) return handlePress;
        // finish() raises `generation` itself, so only the attachment can be compared after it.
        finish();
        if (!attached || attachment != a) return handlePress;
    }
    if (ed() == dsp::edition::retained && right) return handlePress;
    pressed = h;
    rightDrag = right;
    lastY = y;
    return trackPress;
}

void editorControls::move(bool left, bool right, bool fine, double x, double y) {
    // The compare and About buttons are tracked with codes above the dials and have no drag.
    if (pressed < 0 || pressed >= dialCount) return;
    readDials();
    const int i = pressed;
    if (rightDrag) {
        if (!right) return;
        // Angle in degrees clockwise from straight up, around the dial's centre at (54 i + 40,
        // 58). The 270 degree sweep starts at -135; the factor (1 + s) / s stretches it slightly,
        // so with s = 100 straight up gives 0.505 and the end is reached near 132 degrees.
        const double angle = std::atan2(x - (54 * i + 40), 58 - y) * 57.29577951308232;
        const double s = i == static_cast<int>(dsp::dampingControl) ? dampingSpan : 100;
        const double p = (angle + 135) / 270 * ((1 + s) / s);
        // Angles in the gap at the bottom are dropped, not clamped, so crossing it doesn't throw
        // the dial to an end.
        if (p >= 0 && p <= 1) setDial(i, p);
        return;
    }
    if (!left) return;
    // 400 pixels cover the full range, 200 in the retained edition, ten times as many with fine:
    // 40 pixels up add 0.1. Moving lastY each time means travel beyond an end isn't owed when the
    // pointer turns back.
    double d = (lastY - y) / 400;
    lastY = y;
    if (ed() == dsp::edition::retained) d *= 2;
    if (fine) d *= 0.1;
    setDial(i, positions[i] + d);
}

bool editorControls::release(double x, double y) {
    // Saved because finish() clears `pressed`. Closing the gesture first also lets swapCompare
    // open its own.
    const int was = pressed;
    finish();
    const int h = editorHit(x, y);
    if (was == hitAB && h == hitAB) swapCompare();
    return was == hitAbout && h == hitAbout;
}

bool editorControls::wheel(bool fine, double delta) {
    if (ed() != dsp::edition::retained) return false;
    if (focusedDial < 0 || !attached || notifying || !std::isfinite(delta)) return false;
    if (pressed != -1 && pressed != focusedDial) return false;
    const std::uint64_t a = attachment, g = generation;
    readDials();
    double d = 0.01 * delta;
    if (fine) d *= 0.1;
    setDial(focusedDial, positions[focusedDial] + d);
    // Without a press each wheel event is a gesture of its own; during a drag of the same dial it
    // joins that gesture, which the release ends.
    if (attached && attachment == a && generation == g && pressed == -1) finish();
    return true;
}

void editorControls::setDial(int id, double p) {
    showValue(id);
    p = clamp01(p);
    if (p == positions[id]) return;
    kelvra::framework::param::Parameter& param = proc->control(static_cast<std::uint32_t>(id));
    const float v = static_cast<float>(dialPlain(id, p));
    const double n = param.Normalize(v);
    // Compared as floats, so a movement too small to change the stored value sends no edit.
    if (static_cast<float>(plainOf(id)) == v) return;
    const std::uint64_t g = generation;
    // The position is kept only if the host accepted the edit and no finish() ran during it.
    if (edit(id, static_cast<float>(n)) && generation == g) positions[id] = p;
}

void editorControls::selectProgram(int index) {
    if (index == program || index < 0 || index >= processor::programCount) return;
    const std::uint64_t g = generation;
    if (edit(static_cast<int>(dsp::programID), static_cast<double>(index) / (processor::programCount - 1)) &&
        generation == g) {
        program = index;
        // The new program may have changed the dial parameters, so they are read again before the
        // gesture closes.
        readDials();
        finish();
    }
}

namespace {

// Ends a notification: clears `notifying` and sends an endEdit that was asked for meanwhile.
struct notification {
    editorControls& c;
    explicit notification(editorControls& controls) : c(controls) { c.notifying = true; }
    ~notification() {
        // Cleared first, or endEdit would only queue the id again. The slot is emptied before the
        // call so that a new request made during it isn't erased.
        c.notifying = false;
        if (c.pendingEnd >= 0) {
            const int id = c.pendingEnd;
            c.pendingEnd = -1;
            c.endEdit(id);
        }
    }
    notification(const notification&) = delete;
    notification& operator=(const notification&) = delete;
};

}  // namespace

// Successive edits of one parameter share a single BeginEdit. A gesture open on another parameter
// isn't ended here, so run finish() before switching. After a failed PerformEdit the gesture stays
// open until finish().
bool editorControls::edit(int id, double normalized) {
    if (notifying || !attached) return false;
    notification guard(*this);
    const auto pid = static_cast<std::uint32_t>(id);
    if (id != editID) {
        const std::uint64_t g = generation;
        if (context->BeginEdit(pid)) return false;
        // A finish() during BeginEdit couldn't see this gesture, as editID wasn't set yet. It is
        // ended here; the guard sends the queued endEdit on return.
        if (generation != g) {
            endEdit(id);
            return false;
        }
        editID = id;
    }
    return !context->PerformEdit(pid, normalized);
}

void editorControls::endEdit(int id) {
    if (notifying) {
        pendingEnd = id;
        return;
    }
    notifying = true;
    struct reset {
        bool& flag;
        ~reset() { flag = false; }
    } r{notifying};
    context->EndEdit(static_cast<std::uint32_t>(id));
}

void editorControls::swapCompare() {
    if (notifying || !attached) return;
    processor::editorCompare& ab = proc->compareSets();
    std::array<double, dialCount> now{};
    std::array<bool, dialCount> known{};
    for (int i = 0; i < dialCount; ++i) {
        auto [v, found] = context->Normalized(static_cast<std::uint32_t>(i));
        now[i] = v;
        known[i] = found && std::isfinite(v);
    }
    // The first swap seeds both sets with the current values and so changes no dial. Later only
    // the active set is stored: after moving dial 0 from 0.5 to 0.8 in set 1, a click saves 0.8
    // there and sends 0.5 from set 0. Values the host couldn't supply are neither stored nor sent.
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < dialCount; ++i)
            if (known[i] && (!ab.seeded || s == ab.active)) ab.sets[s][i] = now[i];
    ab.seeded = true;
    ab.active = 1 - ab.active;
    // A copy, so callbacks that touch the compare sets can't alter the values being sent.
    const std::array<double, dialCount> target = ab.sets[ab.active];
    const std::uint64_t a = attachment;
    for (int i = 0; i < dialCount; ++i) {
        if (!known[i] || target[i] == now[i]) continue;
        edit(i, target[i]);
        if (!attached || attachment != a) return;
        finish();
        if (!attached || attachment != a) return;
    }
    readDials();
}

void editorControls::showValue(int dial) {
    if (dial >= 0 && dial < dialCount) captionUntil[dial] = clock() + valueCaptionMilliseconds;
}

void editorControls::finish() {
    // Raised even without an open gesture, so that an operation waiting in a host call sees that
    // it was overtaken.
    ++generation;
    showValue(pressed);
    pressed = -1;
    if (editID >= 0) {
        const int id = editID;
        // Cleared before the call, so a finish() from inside EndEdit doesn't end the same gesture
        // twice.
        editID = -1;
        endEdit(id);
    }
}

editorPanel editorControls::panel() {
    readDials();
    editorPanel p;
    for (int i = 0; i < dialCount; ++i) p.glyphs[i] = dialFrame(ed(), positions[i]);
    p.program = program;
    p.compareSet = proc->compareSets().active;
    const std::int64_t now = clock();
    const dsp::controlValues shown = proc->values();
    for (int i = 0; i < dialCount; ++i)
        if (pressed == i || now < captionUntil[i])
            p.values[i] =
                captionValue(shown[static_cast<std::size_t>(i)], proc->control(static_cast<std::uint32_t>(i)).Unit);
    return p;
}

}  // namespace tavrel::editor
