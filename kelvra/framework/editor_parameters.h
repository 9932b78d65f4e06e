// What an editor edits parameters through: reads of the current values and the host's edit
// gestures (begin, perform, end), all by parameter ID.
#pragma once

#include <cstdint>
#include <utility>

#include "kelvra/base/error.h"

namespace kelvra::framework {

// Refers to one instance by its component handle, so an editor that outlives its instance
// (or calls on after it ended) reads "not found" instead of freed memory. The runtime
// implements it (kelvra/plugin/editor_parameters.cpp). [main thread]
class EditorParameters {
public:
    EditorParameters() = default;
    explicit EditorParameters(std::uintptr_t component) noexcept : component_(component) {}

    // The parameter's current normalized value and true; (0, false) for an unknown ID.
    std::pair<double, bool> Normalized(std::uint32_t id) const;
    // Opens an edit gesture: the host's beginEdit. "invalid argument" for an unknown ID.
    Error BeginEdit(std::uint32_t id) const;
    // Sets the value (clamped to [0, 1]) on the instance, then the host's performEdit.
    // "invalid argument" for an unknown ID or a NaN or infinite value; the instance's own
    // error is returned as it is, and the host then hears nothing.
    Error PerformEdit(std::uint32_t id, double value) const;
    // Closes the gesture: the host's endEdit. "invalid argument" for an unknown ID.
    Error EndEdit(std::uint32_t id) const;

    std::uintptr_t component() const noexcept { return component_; }

private:
    std::uintptr_t component_ = 0;
};

}  // namespace kelvra::framework
