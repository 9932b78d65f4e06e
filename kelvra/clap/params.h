// The parameters a CLAP host sees: every registered parameter of the processor except the
// program-change parameter (CLAP has none: the factory programs stay the editor's), in
// registration order, by their IDs. Values are plain (the parameter's own range); the
// processor keeps normalised values, converted with the parameter's own Normalize and
// Denormalize. Text goes through the same formatter and parser as VST 3; the unit follows the
// number after a space ("50 %"), and text_to_value takes the number with or without it.
//
// Changes the editor makes reach the instance at once and the host through its event lists:
// each gesture (begin, value, end) is queued on the main thread and pushed by the next process
// or flush onto the output events, at frame 0.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kelvra/abi/clap.h"
#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/process/context.h"

namespace kelvra::runtime {
class Component;
}  // namespace kelvra::runtime

namespace kelvra::clap {

namespace api = kelvra::abi::clap;
using ParameterPtr = std::shared_ptr<framework::param::Parameter>;

// The host's parameters of a component, in order.
std::vector<ParameterPtr> HostParameters(runtime::Component& component);

// The record of one parameter.
void DescribeParameter(const framework::param::Parameter& p, api::ParamInfo& info) noexcept;

// The parameter's current plain value.
double PlainValue(const framework::param::Parameter& p) noexcept;
// Value to text: false when the text (with its terminator) does not fit `capacity` bytes or
// the value is not finite.
bool ValueToText(const framework::param::Parameter& p, double plain, char* out, std::uint32_t capacity);
// Text to value: false when the parser refuses the text.
bool TextToValue(const framework::param::Parameter& p, const char* text, double& plain);

// One PARAM_VALUE of the host as the runtime takes it: the parameter's ID and the plain value
// normalised, with the rounding of a thread without flush-to-zero whatever the caller's mode.
// False for a non-finite value, which the host's change does not carry over.
bool NormalizedChange(const framework::param::Parameter& p, double plain, std::uint32_t time,
                      framework::process::ParameterChange& change) noexcept;

// The host parameter a core PARAM_VALUE event addresses, or null: another space or type, a
// short event, an unknown ID. [audio thread] Allocates nothing and takes no lock.
const framework::param::Parameter* ParameterOfEvent(std::span<const ParameterPtr> params,
                                                    const api::EventHeader* event) noexcept;

// One gesture step of the editor, waiting for the host.
struct Gesture {
    std::uint16_t type = 0;  // kEventParamGestureBegin, kEventParamValue, kEventParamGestureEnd
    std::uint32_t id = 0;
    double plain = 0;
};

// Single producer (the main thread, the editor) and single consumer (process or flush, never at
// once): a ring of fixed size, so neither side allocates or locks. When it is full the newest
// gesture step is dropped.
class GestureQueue {
public:
    static constexpr std::size_t capacity = 1024;

    // [main thread] False when the queue is full.
    bool Push(const Gesture& g) noexcept;
    // [audio thread, or main thread while inactive] Pushes every queued step onto the host's
    // list at frame 0, in order; a step the list refuses stays for the next call.
    void Drain(const api::OutputEvents* out) noexcept;
    bool Empty() const noexcept { return head_.load() == tail_.load(); }

private:
    std::array<Gesture, capacity> ring_{};
    std::atomic<std::size_t> head_{0};  // next to read
    std::atomic<std::size_t> tail_{0};  // next to write
};

}  // namespace kelvra::clap
