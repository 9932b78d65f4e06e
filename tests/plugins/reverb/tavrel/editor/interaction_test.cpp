// The editor's controls as pure logic: a real reverb processor for the parameters and their
// normalization, and a host double that records every notification and can call back into
// the controls from inside one, as hosts do.
#include "plugins/reverb/tavrel/editor/interaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tavrel::editor {
namespace {

using namespace tavrel::dsp;
using namespace tavrel::processor;

struct note {
    char kind;  // 'b' beginEdit, 'p' performEdit, 'e' endEdit
    std::uint32_t id;
    double value = 0;
    bool operator==(const note& o) const {
        return kind == o.kind && id == o.id && (kind != 'p' || std::abs(value - o.value) < 1e-6);
    }
};
void PrintTo(const note& n, std::ostream* os) { *os << n.kind << ' ' << n.id << ' ' << n.value; }

note begin(std::uint32_t id) { return {'b', id}; }
note perform(std::uint32_t id, double v) { return {'p', id, v}; }
note end(std::uint32_t id) { return {'e', id}; }

// The host: parameters 0 ... 7 are the processor's, 8 the program-change value. A performed
// edit is stored as the edit controller stores it (through 32-bit precision).
class recordingHost final : public editorHost {
public:
    explicit recordingHost(reverb& p) : proc(p) {}

    std::pair<double, bool> Normalized(std::uint32_t id) override {
        if (id < 8) return {proc.control(id).GetNormalized(), true};
        if (id == programID) return {program, true};
        return {0, false};
    }
    kelvra::Error BeginEdit(std::uint32_t id) override { return call(begin(id)); }
    kelvra::Error PerformEdit(std::uint32_t id, double v) override {
        if (id < 8) proc.control(id).SetNormalized(v);
        if (id == programID) program = v;
        return call(perform(id, v));
    }
    kelvra::Error EndEdit(std::uint32_t id) override { return call(end(id)); }
    kelvra::Error RequestResize(EditorSize) override { return {}; }
    std::pair<std::function<void()>, kelvra::Error> StartTimer(std::int64_t, std::function<void()>) override {
        return {std::function<void()>(), kelvra::Errorf("not implemented")};
    }

    reverb& proc;
    double program = 0;
    std::vector<note> notes;
    std::function<void(const note&)> hook;  // runs inside the notification

private:
    kelvra::Error call(note n) {
        notes.push_back(n);
        if (hook) {
            auto h = hook;
            h(n);
        }
        return {};
    }
};

struct rig {
    explicit rig(edition e) : proc(e), host(proc), c(newEditorControls(&proc, &host)) { c.attachControls(); }
    reverb proc;
    recordingHost host;
    editorControls c;

    double plain(std::uint32_t id) { return proc.control(id).GetPlain(); }
    void set(std::uint32_t id, double v) { proc.control(id).SetPlain(v); }
    // The view's removal as the controls see it.
    void remove() {
        c.attached = false;
        c.finish();
    }
};

constexpr double centreY = 58;
double centreX(int dial) { return 40 + 54 * dial; }

TEST(EditorControls, DialScale) {
    EXPECT_DOUBLE_EQ(dialPosition(0, 50), 0.5);
    EXPECT_EQ(dialPosition(0, -3), 0);
    EXPECT_EQ(dialPosition(0, 130), 1);
    EXPECT_TRUE(std::isnan(dialPosition(0, NAN)));
    EXPECT_EQ(dialPosition(4, 135), 0);
    EXPECT_EQ(dialPosition(4, 20), 0);
    EXPECT_EQ(dialPosition(4, 13500), 1);
    EXPECT_EQ(dialPosition(4, 20000), 1);
    EXPECT_DOUBLE_EQ(dialPlain(4, 0.5), 135 + 13365 / 16.0);
    EXPECT_DOUBLE_EQ(dialPlain(2, 0.99), 99);
    for (double p : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) EXPECT_NEAR(dialPosition(4, dialPlain(4, p)), p, 1e-12);

    // The Damping default of 13000 Hz in the current edition.
    rig r(edition::current);
    EXPECT_NEAR(r.c.positions[4], std::pow(12865.0 / 13365.0, 0.25), 1e-12);
    EXPECT_NEAR(r.c.positions[4], 0.9905, 1e-4);
    EXPECT_EQ(r.c.panel().glyphs[4], 63);
}

TEST(EditorControls, HitTest) {
    struct {
        double x, y;
        int hit;
    } cases[] = {
        {16, 34, 0},
        {63.9, 81.9, 0},
        {64, 58, hitNone},
        {15.9, 58, hitNone},
        {40, 33.9, hitNone},
        {40, 82, hitNone},
        {394, 58, 7},
        {441, 58, 7},
        {442, 58, hitNone},
        {51, 2, hitPreset},
        {206.9, 20.9, hitPreset},
        {207, 10, hitNone},
        {213, 10, hitAB},
        {273.9, 10, hitAB},
        {280, 10, hitAbout},
        {340.9, 10, hitAbout},
        {341, 10, hitNone},
        {100, 21, hitNone},
        {100, 1.9, hitNone},
        {400, 100, hitNone},
    };
    for (const auto& k : cases) EXPECT_EQ(editorHit(k.x, k.y), k.hit) << k.x << ", " << k.y;
}

// A left drag of 40 logical pixels upwards on the Wet dial, with and without Shift.
TEST(EditorControls, LeftDragPerEdition) {
    struct {
        edition e;
        bool fine;
        double delta;
    } cases[] = {
        {edition::current, false, 0.1}, {edition::current, true, 0.01},  {edition::y2009, false, 0.1},
        {edition::y2009, true, 0.01},   {edition::retained, false, 0.2}, {edition::retained, true, 0.02},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "edition " << int(k.e) << " fine " << k.fine);
        rig r(k.e);
        ASSERT_EQ(r.c.press(false, false, centreX(wetControl), centreY), trackPress);
        // In two steps: the second continues the same gesture.
        r.c.move(true, false, k.fine, centreX(wetControl), centreY - 15);
        r.c.move(true, false, k.fine, centreX(wetControl), centreY - 40);
        EXPECT_NEAR(r.c.positions[wetControl], 0.5 + k.delta, 1e-6);
        EXPECT_NEAR(r.plain(wetControl), 100 * (0.5 + k.delta), 1e-4);
        // Motion without the button held does nothing.
        r.c.move(false, false, k.fine, centreX(wetControl), centreY - 80);
        EXPECT_NEAR(r.c.positions[wetControl], 0.5 + k.delta, 1e-6);
        EXPECT_FALSE(r.c.release(centreX(wetControl), centreY - 80));
        ASSERT_EQ(r.host.notes.size(), 4u);
        EXPECT_EQ(r.host.notes[0], begin(wetControl));
        EXPECT_EQ(r.host.notes[1].kind, 'p');
        EXPECT_EQ(r.host.notes[3], end(wetControl));
        EXPECT_NEAR(r.host.notes[2].value, 0.5 + k.delta, 1e-6);
        EXPECT_EQ(r.c.editID, -1);
        EXPECT_EQ(r.c.pressed, -1);
    }
}

TEST(EditorControls, DragClampsAtTheEnds) {
    rig r(edition::current);
    r.c.press(false, false, centreX(dryControl), centreY);
    r.c.move(true, false, false, centreX(dryControl), centreY - 1000);
    EXPECT_EQ(r.c.positions[dryControl], 1);
    EXPECT_EQ(r.plain(dryControl), 100);
    const auto sent = r.host.notes.size();
    r.c.move(true, false, false, centreX(dryControl), centreY - 1100);  // already at the top: nothing sent
    EXPECT_EQ(r.host.notes.size(), sent);
    r.c.finish();
}

// Control-click resets: per edition and button, the value reached, the answer and what the
// host heard.
TEST(EditorControls, ControlClickReset) {
    struct {
        edition e;
        bool right;
        int dial;
        double plain;  // the dial's value afterwards
        editorAction action;
        std::vector<note> notes;
    } cases[] = {
        {edition::current, false, 2, 99, trackPress, {begin(2), perform(2, 0.99), end(2)}},
        {edition::current, true, 2, 99, trackPress, {begin(2), perform(2, 0.99), end(2)}},
        {edition::y2009, false, 4, 135, trackPress, {begin(4), perform(4, 115.0 / 19980), end(4)}},
        {edition::y2009, false, 5, 30, trackPress, {begin(5), perform(5, 0.3), end(5)}},
        {edition::retained, true, 2, 0, handlePress, {begin(2), perform(2, 0), end(2)}},
        {edition::retained, true, 4, 135, handlePress, {begin(4), perform(4, 115.0 / 19980), end(4)}},
        // Control with the left button is an ordinary press in the retained edition.
        {edition::retained, false, 2, 10, trackPress, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "edition " << int(k.e) << " right " << k.right << " dial " << k.dial);
        rig r(k.e);
        EXPECT_EQ(r.c.press(k.right, true, centreX(k.dial), centreY), k.action);
        EXPECT_NEAR(r.plain(k.dial), k.plain, 1e-3);
        EXPECT_EQ(r.host.notes, k.notes);
        EXPECT_EQ(r.c.editID, -1);
    }
}

TEST(EditorControls, ResetThenDragOpensANewGesture) {
    rig r(edition::current);
    ASSERT_EQ(r.c.press(false, true, centreX(preDelayControl), centreY), trackPress);
    r.c.move(true, false, false, centreX(preDelayControl), centreY + 40);
    r.c.release(centreX(preDelayControl), centreY + 40);
    const std::vector<note> want = {begin(2), perform(2, 0.99), end(2), begin(2), perform(2, 0.89), end(2)};
    EXPECT_EQ(r.host.notes, want);
}

TEST(EditorControls, RightButtonWithoutControl) {
    // The retained edition ignores it; the others start an angle drag.
    rig retained(edition::retained);
    EXPECT_EQ(retained.c.press(true, false, centreX(0), centreY), handlePress);
    retained.c.move(false, true, false, centreX(0), 10);
    EXPECT_TRUE(retained.host.notes.empty());
    EXPECT_EQ(retained.c.positions[0], 0.5);

    struct {
        double x, y, position;
    } angles[] = {
        {40, 10, 0.505},                           // straight up
        {40 + 30, 58, (90 + 135) / 270.0 * 1.01},  // to the right, 3 o'clock
        {40, 100, 2},                              // straight down: past the end, nothing
        {40 - 30, 58, (-90 + 135) / 270.0 * 1.01},
        {40 - 30, 88, (-135 + 135) / 270.0 * 1.01},  // down-left, 7:30
    };
    for (const auto& k : angles) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        rig r(edition::y2009);
        ASSERT_EQ(r.c.press(true, false, centreX(0), centreY), trackPress);
        EXPECT_EQ(r.c.focusedDial, -1);
        r.c.move(true, false, false, k.x, k.y);  // the left button alone does nothing in an angle drag
        EXPECT_EQ(r.c.positions[0], 0.5);
        r.c.move(false, true, false, k.x, k.y);
        if (k.position <= 1) {
            EXPECT_NEAR(r.c.positions[0], k.position, 1e-6);
        } else {
            EXPECT_EQ(r.c.positions[0], 0.5);
        }
    }
}

// Modulation is a dial like the others: a drag edits parameter 7 and a host change shows.
TEST(EditorControls, ModulationDialEditsItsParameter) {
    for (edition e : {edition::y2009, edition::current, edition::retained}) {
        SCOPED_TRACE(int(e));
        rig r(e);
        r.c.press(false, false, centreX(modulationControl), centreY);
        r.c.move(true, false, false, centreX(modulationControl), centreY - 40);
        r.c.release(centreX(modulationControl), centreY - 40);
        const double moved = e == edition::retained ? 0.7 : 0.6;
        const std::vector<note> want = {begin(modulationControl), perform(modulationControl, moved),
                                        end(modulationControl)};
        EXPECT_EQ(r.host.notes, want);
        EXPECT_NEAR(r.plain(modulationControl), 100 * moved, 1e-4);
        EXPECT_NEAR(r.c.positions[modulationControl], moved, 1e-6);
        r.set(modulationControl, 20);
        EXPECT_EQ(r.c.panel().glyphs[modulationControl], dialFrame(e, 0.2));
        // Control-click resets it to 0 (the retained edition with the right button).
        r.host.notes.clear();
        r.c.press(e == edition::retained, true, centreX(modulationControl), centreY);
        r.c.release(centreX(modulationControl), centreY);
        const std::vector<note> reset = {begin(modulationControl), perform(modulationControl, 0),
                                         end(modulationControl)};
        EXPECT_EQ(r.host.notes, reset);
        EXPECT_EQ(r.plain(modulationControl), 0);
    }
}

TEST(EditorControls, HostChangesShowOnThePanel) {
    rig r(edition::current);
    EXPECT_EQ(r.c.panel().glyphs[dryControl], 32);
    r.set(dryControl, 100);
    r.set(dampingControl, 135);
    const editorPanel p = r.c.panel();
    EXPECT_EQ(p.glyphs[dryControl], 63);
    EXPECT_EQ(p.glyphs[dampingControl], 0);
}

TEST(EditorControls, WheelPerEdition) {
    for (edition e : {edition::y2009, edition::current}) {
        rig r(e);
        r.c.press(false, false, centreX(decayControl), centreY);
        r.c.release(centreX(decayControl), centreY);
        EXPECT_FALSE(r.c.wheel(false, 1));
        EXPECT_TRUE(r.host.notes.empty());
    }
    rig r(edition::retained);
    EXPECT_FALSE(r.c.wheel(false, 1));  // no dial focused yet
    r.c.press(false, false, centreX(decayControl), centreY);
    r.c.release(centreX(decayControl), centreY);
    EXPECT_TRUE(r.c.wheel(false, 1));
    EXPECT_NEAR(r.c.positions[decayControl], 0.51, 1e-6);
    EXPECT_TRUE(r.c.wheel(true, -1));
    EXPECT_NEAR(r.c.positions[decayControl], 0.509, 1e-6);
    EXPECT_FALSE(r.c.wheel(false, NAN));
    const std::vector<note> want = {begin(3), perform(3, 0.51), end(3), begin(3), perform(3, 0.509), end(3)};
    EXPECT_EQ(r.host.notes, want);

    // A wheel step during a drag of the same dial joins its gesture; of another dial it is refused.
    r.host.notes.clear();
    r.c.press(false, false, centreX(decayControl), centreY);
    EXPECT_TRUE(r.c.wheel(false, 1));
    EXPECT_EQ(r.c.editID, int(decayControl));
    r.c.focusedDial = dryControl;
    EXPECT_FALSE(r.c.wheel(false, 1));
    r.c.release(centreX(decayControl), centreY);
    EXPECT_EQ(r.host.notes.back(), end(decayControl));
}

TEST(EditorControls, ProgramFieldClicks) {
    struct {
        edition e;
        int from;
        double x;
        int to;
    } cases[] = {
        {edition::current, 0, 190, 3},  {edition::current, 0, 200, 1},  {edition::current, 0, 100, 0},
        {edition::current, 0, 179, 0},  {edition::current, 0, 193, 3},  {edition::current, 3, 194, 0},
        {edition::y2009, 2, 185, 1},    {edition::y2009, 2, 206, 3},    {edition::retained, 0, 200, 3},
        {edition::retained, 0, 185, 1}, {edition::retained, 0, 60, 0},  {edition::retained, 0, 192, 1},
        {edition::retained, 0, 177, 0}, {edition::retained, 3, 180, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "edition " << int(k.e) << " from " << k.from << " x " << k.x);
        rig r(k.e);
        r.host.program = k.from / 3.0;
        r.c.attachControls();
        ASSERT_EQ(r.c.program, k.from);
        EXPECT_EQ(r.c.press(false, false, k.x, 10), handlePress);
        EXPECT_EQ(r.c.program, k.to);
        EXPECT_EQ(r.c.panel().program, k.to);
        if (k.to == k.from) {
            EXPECT_TRUE(r.host.notes.empty());
        } else {
            const std::vector<note> want = {begin(programID), perform(programID, k.to / 3.0), end(programID)};
            EXPECT_EQ(r.host.notes, want);
        }
    }
    // The right button asks for the menu and changes nothing.
    rig r(edition::current);
    EXPECT_EQ(r.c.press(true, false, 100, 10), showPresets);
    EXPECT_TRUE(r.host.notes.empty());
}

TEST(EditorControls, ProgramFollowsTheParameterOnlyAtAttach) {
    rig r(edition::current);
    r.host.program = 2 / 3.0;
    EXPECT_EQ(r.c.panel().program, 0);
    r.c.attachControls();
    EXPECT_EQ(r.c.panel().program, 2);
    r.host.program = 0.5;  // halves away from zero: 1.5 gives 2
    r.c.readProgram();
    EXPECT_EQ(r.c.program, 2);
    r.c.selectProgram(4);
    r.c.selectProgram(-1);
    r.c.selectProgram(2);
    EXPECT_TRUE(r.host.notes.empty());
}

TEST(EditorControls, ButtonsAndAbout) {
    rig r(edition::current);
    EXPECT_EQ(r.c.press(true, false, 300, 10), ignorePress);
    EXPECT_EQ(r.c.press(false, false, 300, 10), trackPress);
    EXPECT_FALSE(r.c.release(200, 10));  // released elsewhere
    EXPECT_EQ(r.c.press(false, false, 300, 10), trackPress);
    EXPECT_TRUE(r.c.release(340, 20));
    EXPECT_EQ(r.c.press(false, false, 250, 10), trackPress);
    EXPECT_FALSE(r.c.release(250, 10));  // "a <> b": both sets still alike, nothing to send
    EXPECT_EQ(r.c.panel().compareSet, 1);
    EXPECT_EQ(r.c.press(false, false, 450, 110), ignorePress);
    EXPECT_TRUE(r.host.notes.empty());
}

TEST(EditorControls, NothingWhileDetached) {
    rig r(edition::current);
    r.remove();
    EXPECT_EQ(r.c.press(false, true, centreX(2), centreY), handlePress);
    r.c.selectProgram(2);
    EXPECT_TRUE(r.host.notes.empty());
    EXPECT_EQ(r.c.program, 0);
}

// The host removes the view from inside beginEdit of a Control-click reset.
TEST(EditorControls, RemovedInsideBeginEdit) {
    rig r(edition::current);
    r.host.hook = [&](const note& n) {
        if (n.kind == 'b') r.remove();
    };
    EXPECT_EQ(r.c.press(false, true, centreX(preDelayControl), centreY), handlePress);
    const std::vector<note> want = {begin(preDelayControl), end(preDelayControl)};
    EXPECT_EQ(r.host.notes, want);
    EXPECT_EQ(r.plain(preDelayControl), 10);
    EXPECT_FALSE(r.c.notifying);
    EXPECT_EQ(r.c.pendingEnd, -1);
    EXPECT_EQ(r.c.editID, -1);
}

// The host takes the focus away (the view finishes the gesture) from inside performEdit: the
// endEdit goes out once, right after performEdit returns, and the drag stops.
TEST(EditorControls, FocusLossInsidePerformEdit) {
    rig r(edition::current);
    bool once = true;
    r.host.hook = [&](const note& n) {
        if (n.kind == 'p' && once) {
            once = false;
            r.c.finish();
            // A nested edit fails and sends nothing.
            EXPECT_FALSE(r.c.edit(dryControl, 0.25));
        }
    };
    ASSERT_EQ(r.c.press(false, false, centreX(wetControl), centreY), trackPress);
    r.c.move(true, false, false, centreX(wetControl), centreY - 40);
    r.c.move(true, false, false, centreX(wetControl), centreY - 80);  // no longer tracked
    r.c.release(centreX(wetControl), centreY - 80);
    const std::vector<note> want = {begin(wetControl), perform(wetControl, 0.6), end(wetControl)};
    EXPECT_EQ(r.host.notes, want);
    EXPECT_EQ(r.plain(dryControl), 50);
}

// A host that sets the parameter from inside beginEdit: the value the editor performs still wins.
TEST(EditorControls, HostSetsTheValueInsideBeginEdit) {
    rig r(edition::current);
    r.host.hook = [&](const note& n) {
        if (n.kind == 'b') r.set(n.id, 20);
    };
    r.c.press(false, false, centreX(dryControl), centreY);
    r.c.move(true, false, false, centreX(dryControl), centreY - 40);
    EXPECT_NEAR(r.plain(dryControl), 60, 1e-4);
    r.c.move(true, false, false, centreX(dryControl), centreY - 80);
    EXPECT_NEAR(r.plain(dryControl), 70, 1e-4);
    r.c.finish();
    EXPECT_EQ(r.host.notes.back(), end(dryControl));
}

// ---- A/B compare ----

constexpr double abX = 240, abY = 10;

void clickCompare(editorControls& c) {
    ASSERT_EQ(c.press(false, false, abX, abY), trackPress);
    c.release(abX, abY);
}

// Both sets start as the values of the first compare; each click stores the current values
// into the active set and applies the other one, one gesture per parameter that differs.
// Two views of one instance share the sets.
TEST(EditorControls, CompareSwapsTheSets) {
    rig r(edition::current);
    r.set(dryControl, 20);
    clickCompare(r.c);  // a = b = the current values; b active
    EXPECT_TRUE(r.host.notes.empty());
    EXPECT_EQ(r.c.panel().compareSet, 1);

    // In b: Dry and Damping change.
    r.set(dryControl, 80);
    r.set(dampingControl, 1000);
    const double dryB = r.proc.control(dryControl).GetNormalized(),
                 dampB = r.proc.control(dampingControl).GetNormalized();
    const double dryA = r.proc.control(dryControl).Normalize(20),
                 dampA = r.proc.control(dampingControl).Normalize(13000);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        r.host.notes.clear();
        clickCompare(r.c);  // back to a
        const std::vector<note> toA = {begin(dryControl),     perform(dryControl, dryA),      end(dryControl),
                                       begin(dampingControl), perform(dampingControl, dampA), end(dampingControl)};
        EXPECT_EQ(r.host.notes, toA);
        EXPECT_EQ(r.c.panel().compareSet, 0);
        EXPECT_NEAR(r.plain(dryControl), 20, 1e-4);
        EXPECT_NEAR(r.plain(dampingControl), 13000, 1e-2);
        EXPECT_EQ(r.c.panel().glyphs[dryControl], dialFrame(edition::current, 0.2));

        // A second view of the same instance continues where the first left off.
        recordingHost otherHost(r.proc);
        editorControls other = newEditorControls(&r.proc, &otherHost);
        other.attachControls();
        EXPECT_EQ(other.panel().compareSet, 0);
        clickCompare(other);  // to b
        const std::vector<note> toB = {begin(dryControl),     perform(dryControl, dryB),      end(dryControl),
                                       begin(dampingControl), perform(dampingControl, dampB), end(dampingControl)};
        EXPECT_EQ(otherHost.notes, toB);
        EXPECT_EQ(r.c.panel().compareSet, 1);
        EXPECT_NEAR(r.plain(dryControl), 80, 1e-4);
        EXPECT_NEAR(r.plain(dampingControl), 1000, 1e-2);
    }
    // The other seven values are untouched throughout.
    EXPECT_EQ(r.plain(wetControl), 50);
    EXPECT_EQ(r.plain(modulationControl), 50);
}

TEST(EditorControls, CompareOnlyOnAClickOfTheButton) {
    rig r(edition::current);
    clickCompare(r.c);
    r.set(wetControl, 10);
    // Pressed on the button, released elsewhere; pressed elsewhere, released on it; right button.
    r.c.press(false, false, abX, abY);
    r.c.release(300, 10);
    r.c.press(false, false, 300, 10);
    r.c.release(abX, abY);
    EXPECT_EQ(r.c.press(true, false, abX, abY), ignorePress);
    r.c.release(abX, abY);
    EXPECT_EQ(r.c.panel().compareSet, 1);
    // Detached, or inside a host notification: nothing.
    r.c.notifying = true;
    r.c.swapCompare();
    r.c.notifying = false;
    r.remove();
    r.c.swapCompare();
    EXPECT_EQ(r.c.panel().compareSet, 1);
    EXPECT_TRUE(r.host.notes.empty());
    EXPECT_EQ(r.plain(wetControl), 10);
}

// The host removes the view inside the first gesture of a swap: the rest is not sent.
TEST(EditorControls, CompareStopsWhenRemovedInsideAGesture) {
    rig r(edition::current);
    clickCompare(r.c);
    r.set(dryControl, 0);
    r.set(wetControl, 0);
    r.host.hook = [&](const note& n) {
        if (n.kind == 'p') r.remove();
    };
    clickCompare(r.c);
    const std::vector<note> want = {begin(dryControl), perform(dryControl, 0.5), end(dryControl)};
    EXPECT_EQ(r.host.notes, want);
    EXPECT_EQ(r.plain(wetControl), 0);
    EXPECT_FALSE(r.c.notifying);
}

// ---- value captions ----

std::int64_t fakeNow = 0;
std::int64_t fakeClock() noexcept { return fakeNow; }

std::string captionOf(editorControls& c, std::uint32_t dial) { return c.panel().values[dial].chars.data(); }

TEST(EditorControls, ValueCaptionWhileDraggedAndASecondAfter) {
    rig r(edition::current);
    r.c.clock = fakeClock;
    fakeNow = 5000;
    EXPECT_EQ(captionOf(r.c, wetControl), "");
    r.c.press(false, false, centreX(wetControl), centreY);
    EXPECT_EQ(captionOf(r.c, wetControl), "50.0 %");
    fakeNow += 3000;  // held still for three seconds: still shown
    EXPECT_EQ(captionOf(r.c, wetControl), "50.0 %");
    r.c.move(true, false, false, centreX(wetControl), centreY - 93);
    EXPECT_EQ(captionOf(r.c, wetControl), "73.3 %");
    EXPECT_EQ(captionOf(r.c, dryControl), "");
    r.c.release(centreX(wetControl), centreY - 93);
    fakeNow += 999;
    EXPECT_EQ(captionOf(r.c, wetControl), "73.3 %");
    fakeNow += 1;
    EXPECT_EQ(captionOf(r.c, wetControl), "");

    // A Control-click, and Damping in kHz; the captions of two dials at once.
    r.c.press(false, true, centreX(dampingControl), centreY);
    r.c.release(centreX(dampingControl), centreY);
    r.c.press(false, false, centreX(preDelayControl), centreY);
    r.c.move(true, false, false, centreX(preDelayControl), centreY - 60);
    r.c.release(centreX(preDelayControl), centreY - 60);
    const editorPanel p = r.c.panel();
    EXPECT_STREQ(p.values[dampingControl].chars.data(), "135 Hz");
    EXPECT_STREQ(p.values[preDelayControl].chars.data(), "25.0 ms");
    // Host changes show on the dial, not as a caption.
    fakeNow += 1000;
    r.set(dampingControl, 4300);
    EXPECT_EQ(captionOf(r.c, dampingControl), "");
    // A new attachment forgets the captions.
    r.c.press(false, false, centreX(dryControl), centreY);
    r.c.release(centreX(dryControl), centreY);
    r.c.attachControls();
    EXPECT_EQ(captionOf(r.c, dryControl), "");
}

TEST(EditorControls, ValueCaptionOfTheWheel) {
    rig r(edition::retained);
    r.c.clock = fakeClock;
    fakeNow = 100;
    r.c.press(false, false, centreX(decayControl), centreY);
    r.c.release(centreX(decayControl), centreY);
    fakeNow += 5000;
    EXPECT_EQ(captionOf(r.c, decayControl), "");
    EXPECT_TRUE(r.c.wheel(false, 1));
    EXPECT_EQ(captionOf(r.c, decayControl), "51.0 %");
    fakeNow += 600;
    EXPECT_TRUE(r.c.wheel(false, 1));  // each step starts the second again
    fakeNow += 600;
    EXPECT_EQ(captionOf(r.c, decayControl), "52.0 %");
    fakeNow += 400;
    EXPECT_EQ(captionOf(r.c, decayControl), "");
}

}  // namespace
}  // namespace tavrel::editor
