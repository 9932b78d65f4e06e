// What an editor edits parameters through: reads of the current values and the host's edit
// gestures (begin, perform, end), all by parameter ID.
#pragma once

#include <cstdint>
#include <utility>

#include "kelvra/base/error.h"

namespace kelvra::framework {

// A binding's side of EditorParameters: each call names the instance by its handle and finds
// it anew, so a handle whose instance has ended answers "not found". [main thread]
class EditorParameterHost {
public:
    virtual std::pair<double, bool> Normalized(std::uintptr_t component, std::uint32_t id) const = 0;
    virtual Error BeginEdit(std::uintptr_t component, std::uint32_t id) const = 0;
    virtual Error PerformEdit(std::uintptr_t component, std::uint32_t id, double value) const = 0;
    virtual Error EndEdit(std::uintptr_t component, std::uint32_t id) const = 0;

protected:
    ~EditorParameterHost() = default;
};

// Refers to one instance by its component handle, so an editor that outlives its instance
// (or calls on after it ended) reads "not found" instead of freed memory. The binding that
// opened the editor answers the calls (e.g. kelvra/vst3/editor_parameters.cpp); without one
// every parameter is unknown. [main thread]
class EditorParameters {
public:
    EditorParameters() = default;
    EditorParameters(const EditorParameterHost& host, std::uintptr_t component) noexcept
        : host_(&host), component_(component) {}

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
    const EditorParameterHost* host_ = nullptr;
    std::uintptr_t component_ = 0;
};

}  // namespace kelvra::framework
