/*
 * Translates between the processor's registered parameters, which keep normalised values, and the
 * plain values, texts and events a CLAP host exchanges. HostParameters builds the list;
 * ParameterOfEvent looks an incoming event up in it, and NormalizedChange then turns the event's
 * value into a change for the runtime. In the other direction GestureQueue carries the editor's
 * steps to the host through a ring shared by one producer and one consumer, kept in step by two
 * atomic indices.
 */
#include "kelvra/clap/params.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "kelvra/base/float_mode.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/processor.h"
#include "kelvra/runtime/instance.h"

namespace kelvra::clap {

namespace {

// Copies text and its terminator into the fixed field, cut at a UTF-8 character boundary.
template <std::size_t N>
void putText(char (&field)[N], std::string_view text) noexcept {
    // Steps back while the first byte left out is a continuation byte (10xxxxxx). With N = 4 and
    // the 4 bytes of "abé", n starts at 3, text[3] is the second byte of "é", so n becomes 2 and
    // the field holds "ab".
    std::size_t n = std::min(text.size(), N - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

}  // namespace

std::vector<ParameterPtr> HostParameters(runtime::Component& component) {
    std::vector<ParameterPtr> out;
    framework::param::Registry* r = component.processor()->GetParameters();
    if (!r) return out;
    // Null entries are dropped here, which lets ParameterOfEvent dereference each element
    // unchecked.
    for (ParameterPtr& p : r->All())
        if (p && !(p->Flags & framework::param::IsProgramChange)) out.push_back(std::move(p));
    return out;
}

void DescribeParameter(const framework::param::Parameter& p, api::ParamInfo& info) noexcept {
    namespace param = framework::param;
    std::memset(&info, 0, sizeof info);
    info.id = p.ID;
    api::ParamInfoFlags flags = 0;
    const bool bypass = p.Flags & param::IsBypass;
    // Read-only wins: a parameter that has both flags is not offered for automation.
    if (p.Flags & param::IsReadOnly) {
        flags |= api::kParamIsReadonly;
    } else if (p.Flags & param::CanAutomate) {
        flags |= api::kParamIsAutomatable;
    }
    if (p.Flags & param::IsWrapAround) flags |= api::kParamIsPeriodic;
    if (p.Flags & param::IsHidden) flags |= api::kParamIsHidden;
    if (p.StepCount > 0 || bypass) flags |= api::kParamIsStepped;
    if (bypass) flags |= api::kParamIsBypass;
    if ((p.Flags & param::IsList) && p.StepCount > 0) flags |= api::kParamIsEnum;
    info.flags = flags;
    info.cookie = nullptr;
    putText(info.name, p.Name);
    // The range comes from converting the normalised ends 0 and 1; DefaultValue is normalised too,
    // so it takes the same path.
    info.min_value = p.Denormalize(0);
    info.max_value = p.Denormalize(1);
    info.default_value = p.Denormalize(p.DefaultValue);
}

double PlainValue(const framework::param::Parameter& p) noexcept {
    RoundToNearestScope exact;
    return p.GetPlain();
}

bool ValueToText(const framework::param::Parameter& p, double plain, char* out, std::uint32_t capacity) {
    if (!out || capacity == 0 || !std::isfinite(plain)) return false;
    std::string text;
    {
        RoundToNearestScope exact;
        text = p.FormatValue(p.Normalize(plain));
    }
    if (!p.Unit.empty()) text += " " + p.Unit;
    // A text that does not fit is refused, not cut, and out stays untouched: "50 %" is 4 bytes and
    // needs a capacity of 5.
    if (text.size() + 1 > capacity) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool TextToValue(const framework::param::Parameter& p, const char* text, double& plain) {
    if (!text) return false;
    std::string_view t(text);
    // The unit the value text carries, with the space before it.
    if (!p.Unit.empty() && t.size() > p.Unit.size() && t.ends_with(p.Unit)) {
        // The unit goes only together with its space: "50 %" reaches the parser as "50", while
        // "50%" is passed on whole.
        std::string_view number = t.substr(0, t.size() - p.Unit.size());
        if (number.ends_with(' ')) t = number.substr(0, number.size() - 1);
    }
    RoundToNearestScope exact;
    auto [normalized, err] = p.ParseValue(t);
    if (err || !std::isfinite(normalized)) return false;
    plain = p.Denormalize(normalized);
    return true;
}

bool NormalizedChange(const framework::param::Parameter& p, double plain, std::uint32_t time,
                      framework::process::ParameterChange& change) noexcept {
    if (!std::isfinite(plain)) return false;
    RoundToNearestScope exact;
    change.ParamID = p.ID;
    change.Value = p.Normalize(plain);
    change.SampleOffset = time;
    return true;
}

const framework::param::Parameter* ParameterOfEvent(std::span<const ParameterPtr> params,
                                                    const api::EventHeader* e) noexcept {
    // The size is checked before the cast below, so a short event is never read past its end.
    if (!e || e->space_id != api::kCoreEventSpaceId || e->type != api::kEventParamValue ||
        e->size < sizeof(api::EventParamValue))
        return nullptr;
    const std::uint32_t id = reinterpret_cast<const api::EventParamValue*>(e)->param_id;
    for (const ParameterPtr& p : params)
        if (p->ID == id) return p.get();
    return nullptr;
}

// ---- Gestures ----

bool GestureQueue::Push(const Gesture& g) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    // The indices count up without wrapping, so their difference is the fill level: tail 1030 and
    // head 10 leave 1020 steps queued, and the new one goes to slot 6. The acquire pairs with the
    // release in Drain, so a slot is overwritten only after it has been read.
    if (tail - head_.load(std::memory_order_acquire) >= capacity) return false;
    ring_[tail % capacity] = g;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

void GestureQueue::Drain(const api::OutputEvents* out) noexcept {
    if (!out || !out->try_push) return;
    std::size_t head = head_.load(std::memory_order_relaxed);
    // Read once: steps pushed while this loop runs wait for the next call.
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    for (; head != tail; ++head) {
        const Gesture& g = ring_[head % capacity];
        bool stored = false;
        if (g.type == api::kEventParamValue) {
            api::EventParamValue e{};
            e.header = {sizeof e, 0, api::kCoreEventSpaceId, api::kEventParamValue, 0};
            e.param_id = g.id;
            e.cookie = nullptr;
            e.note_id = -1;
            e.port_index = -1;
            e.channel = -1;
            e.key = -1;
            e.value = g.plain;
            stored = out->try_push(out, &e.header);
        } else {
            api::EventParamGesture e{};
            e.header = {sizeof e, 0, api::kCoreEventSpaceId, g.type, 0};
            e.param_id = g.id;
            stored = out->try_push(out, &e.header);
        }
        // Stopping at the first refusal keeps the order, so a gesture's end cannot overtake its
        // value.
        if (!stored) break;
    }
    head_.store(head, std::memory_order_release);
}

}  // namespace kelvra::clap
