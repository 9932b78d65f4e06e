// The reverb editor's interaction model: eight dial positions, the program shown in the
// toolbar, the mouse press being tracked, the edit gesture that keeps the host informed
// (beginEdit, performEdit ..., endEdit), the A/B compare and the value captions. Pointer
// actions arrive in the logical 454 x 120 coordinates of the art; the controls know nothing
// of X11.
//
// Every dial edits its parameter, Modulation included. A click on "a <> b" stores the current
// values into the active compare set and applies the other one, one gesture per parameter
// that differs. A dial shows its value instead of its label while it is pressed and for
// valueCaptionMilliseconds after its last change or the end of its drag.
//
// A host answering beginEdit, performEdit or endEdit may call back into the editor (set a
// parameter, take the focus away, remove the view). No notification is ever nested: a nested
// edit fails, a nested endEdit waits until the running notification returns, and an
// operation gives up its remaining steps once `generation`, `attached` or `attachment` has
// changed under it.
//
// Everything runs on the host's UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "kelvra/base/error.h"
#include "kelvra/framework/editor.h"
#include "plugins/reverb/tavrel/editor/art.h"
#include "plugins/reverb/tavrel/processor/processor.h"

namespace tavrel::editor {

using kelvra::framework::EditorSize;

// What an editor needs of its host: the parameters it edits, resize requests, a timer and,
// where the host offers it, a watch on a file descriptor. The editor view binds it to the
// framework's editor context; tests bind it to doubles.
class editorHost {
public:
    virtual ~editorHost() = default;
    // The parameter's normalized value, false when there is no such parameter.
    virtual std::pair<double, bool> Normalized(std::uint32_t id) = 0;
    virtual kelvra::Error BeginEdit(std::uint32_t id) = 0;
    virtual kelvra::Error PerformEdit(std::uint32_t id, double normalized) = 0;
    virtual kelvra::Error EndEdit(std::uint32_t id) = 0;
    virtual kelvra::Error RequestResize(EditorSize size) = 0;
    // Calls tick every interval (nanoseconds) until the returned stop function runs.
    virtual std::pair<std::function<void()>, kelvra::Error> StartTimer(std::int64_t interval,
                                                                       std::function<void()> tick) = 0;
    // Calls onReadable whenever fd has data to read until the returned stop function runs;
    // an error when the host watches no descriptors (the default), and the editor does
    // without.
    virtual std::pair<std::function<void()>, kelvra::Error> WatchDescriptor(int fd, std::function<void()> onReadable);
};

// Hit codes of the surface: 0 ... 7 a dial.
inline constexpr int hitNone = -1;
inline constexpr int hitPreset = 8;
inline constexpr int hitAB = 9;
inline constexpr int hitAbout = 10;

enum editorAction : int {
    ignorePress = 0,  // not for the editor
    handlePress = 1,  // done
    trackPress = 2,   // track the pointer until the release
    showPresets = 3,  // open the presets menu
};

inline constexpr double dampingDialMin = 135;
inline constexpr double dampingDialMax = 13500;

// Plain values a Control-click resets the dials to (the current and the 2009 edition).
inline constexpr std::array<double, dialCount> publishedDialReset = {50, 50, 99, 50, 135, 30, 0, 0};

// The dial scale: Damping (dial 4) from 135 to 13500 Hz by a fourth-power law, the others
// 0 ... 100 linearly. clamp keeps a NaN.
double dialPosition(int dial, double plain);
double dialPlain(int dial, double position);

// The control under logical (x, y), one of the hit codes.
int editorHit(double x, double y);

// Milliseconds of the steady clock, the value captions' clock.
std::int64_t steadyMilliseconds() noexcept;

struct editorControls {
    processor::reverb* proc = nullptr;
    editorHost* context = nullptr;

    bool attached = false;
    std::uint64_t attachment = 0;
    std::array<double, dialCount> positions{};
    int program = 0;
    int focusedDial = -1;
    int pressed = -1;
    bool rightDrag = false;
    double lastY = 0;
    int editID = -1;
    std::uint64_t generation = 0;
    bool notifying = false;
    int pendingEnd = -1;
    // When each dial's value caption ends, on `clock` (milliseconds).
    std::array<std::int64_t, dialCount> captionUntil{};
    std::int64_t (*clock)() noexcept = steadyMilliseconds;

    dsp::edition ed() const noexcept { return proc->Edition(); }

    // Start of an attachment: counts it, reads dials and program, forgets the focused dial
    // and the value captions.
    void attachControls();
    void readDials();
    void readProgram();

    editorAction press(bool right, bool control, double x, double y);
    void move(bool left, bool right, bool fine, double x, double y);
    // Ends the press; a release over the compare button it started on swaps the sets. True
    // when the About box is to be opened.
    bool release(double x, double y);
    // Wheel steps for the focused dial (retained edition only); true when used.
    bool wheel(bool fine, double delta);
    void selectProgram(int index);
    // Stores the current values into the active compare set and applies the other set.
    void swapCompare();
    // Shows the dial's value for valueCaptionMilliseconds from now.
    void showValue(int dial);
    // Ends the current gesture.
    void finish();
    editorPanel panel();

    void setDial(int id, double position);
    bool edit(int id, double normalized);
    void endEdit(int id);

private:
    double plainOf(int id);
};

editorControls newEditorControls(processor::reverb* proc, editorHost* context);

}  // namespace tavrel::editor
