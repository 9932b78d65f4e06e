// The extension tables: audio-ports, params, state, latency, tail, render, gui, timer-support
// and posix-fd-support.
#include <climits>
#include <cstring>
#include <optional>

#include "kelvra/clap/gui.h"
#include "kelvra/clap/instance.h"
#include "kelvra/clap/trampolines.h"
#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/processor.h"
#include "kelvra/runtime/guard.h"

namespace kelvra::clap {

namespace {

namespace bus = framework::bus;

// Runs f with the instance on the main thread; `no` for a missing instance, another thread
// (where the host can tell) and a failure.
template <typename R, typename F>
R onMain(const char* name, const api::Plugin* plugin, R no, F&& f) noexcept {
    // The guard turns a failure inside f into `no`, so nothing is thrown into the host's C code.
    // The explicit return type makes both returns agree on R, which is deduced from `no`.
    return runtime::recoverPanic(name, no, [&]() -> R {
        Instance* i = Instance::Of(plugin);
        // The null test has to come first, since the thread check is a call on the instance
        // itself.
        if (!i || !i->OnMainThread(name)) return no;
        return f(*i);
    });
}

// ---- audio-ports: one port per audio bus, in bus order; port i of a direction is paired in
// place with port i of the other direction when both have the same channel count ----

std::optional<bus::Info> audioBus(Instance& i, bool input, std::uint32_t index) {
    const bus::Configuration* c = i.component().BusConfiguration();
    // The bus interface takes a signed index, so larger values are refused before the cast:
    // 4294967295 would otherwise turn into -1.
    if (!c || index > INT32_MAX) return std::nullopt;
    return c->GetBusInfo(bus::MediaTypeAudio, input ? bus::DirectionInput : bus::DirectionOutput,
                         static_cast<std::int32_t>(index));
}

// [main thread]
std::uint32_t audioPortsCount(const api::Plugin* plugin, bool input) {
    // The typed zero makes R unsigned, the type the host's table expects; a plain 0 would make it
    // int.
    return onMain("clap audio-ports count", plugin, std::uint32_t{0}, [&](Instance& i) {
        const bus::Configuration* c = i.component().BusConfiguration();
        const std::int32_t n =
            c ? c->GetBusCount(bus::MediaTypeAudio, input ? bus::DirectionInput : bus::DirectionOutput) : 0;
        // Clamped before the cast, because a negative count would become a huge unsigned one.
        return static_cast<std::uint32_t>(std::max(n, 0));
    });
}

// [main thread]
bool audioPortsGet(const api::Plugin* plugin, std::uint32_t index, bool input, api::AudioPortInfo* info) {
    return onMain("clap audio-ports get", plugin, false, [&](Instance& i) {
        std::optional<bus::Info> b = audioBus(i, input, index);
        // Checked before the first write, so a refused call leaves the host's record as it was.
        if (!b || !info) return false;
        std::memset(info, 0, sizeof *info);
        info->id = index;
        // Copies at most one byte less than the field holds; the memset above has already put the
        // terminator in the last byte.
        std::strncpy(info->name, b->Name.c_str(), sizeof info->name - 1);
        // Only port 0 can be flagged main, so a second bus of TypeMain is reported as an ordinary
        // port.
        info->flags = index == 0 && b->BusType == bus::TypeMain ? api::kAudioPortIsMain : 0;
        info->channel_count = static_cast<std::uint32_t>(std::max(b->ChannelCount, 0));
        info->port_type = b->ChannelCount == 2 ? api::kPortStereo : b->ChannelCount == 1 ? api::kPortMono : "";
        std::optional<bus::Info> other = audioBus(i, !input, index);
        // The index can stand for the partner's ID because each port's ID is its index. Stereo
        // input 0 and stereo output 0 name each other with 0; an input 1 with no output 1 gets
        // kInvalidId.
        info->in_place_pair = other && other->ChannelCount == b->ChannelCount ? index : api::kInvalidId;
        return true;
    });
}

// Tables are filled by position, so the functions must stand in the order of the ABI structure's
// fields. The host receives the table's address, which is why it has static storage.
const api::PluginAudioPorts audioPorts{audioPortsCount, audioPortsGet};

// ---- params ----

// [main thread]
std::uint32_t paramsCount(const api::Plugin* plugin) {
    // The count and get_info read the same list, so each index below this count is accepted there.
    return onMain("clap params count", plugin, std::uint32_t{0},
                  [](Instance& i) { return static_cast<std::uint32_t>(i.parameters().size()); });
}

// [main thread]
bool paramsGetInfo(const api::Plugin* plugin, std::uint32_t index, api::ParamInfo* info) {
    return onMain("clap params get_info", plugin, false, [&](Instance& i) {
        // The index is tested before the list is subscripted, which does no range check of its
        // own.
        if (!info || index >= i.parameters().size()) return false;
        DescribeParameter(*i.parameters()[index], *info);
        return true;
    });
}

// [main thread]
bool paramsGetValue(const api::Plugin* plugin, api::Id id, double* value) {
    return onMain("clap params get_value", plugin, false, [&](Instance& i) {
        const framework::param::Parameter* p = i.parameter(id);
        // An ID without a host parameter gives null; both pointers are tested before the value is
        // read and stored.
        if (!p || !value) return false;
        *value = PlainValue(*p);
        return true;
    });
}

// [main thread]
bool paramsValueToText(const api::Plugin* plugin, api::Id id, double value, char* out, std::uint32_t capacity) {
    return onMain("clap params value_to_text", plugin, false, [&](Instance& i) {
        const framework::param::Parameter* p = i.parameter(id);
        // The short circuit keeps an unknown ID from being dereferenced; ValueToText itself
        // refuses a null buffer or a capacity of 0.
        return p && ValueToText(*p, value, out, capacity);
    });
}

// [main thread]
bool paramsTextToValue(const api::Plugin* plugin, api::Id id, const char* text, double* value) {
    return onMain("clap params text_to_value", plugin, false, [&](Instance& i) {
        const framework::param::Parameter* p = i.parameter(id);
        // Parsing goes into a local, so the host's value changes only on success. A null text is
        // refused inside TextToValue.
        double plain = 0;
        if (!p || !value || !TextToValue(*p, text, plain)) return false;
        *value = plain;
        return true;
    });
}

// [main thread while inactive, audio thread while active; never during process]
void paramsFlush(const api::Plugin* plugin, const api::InputEvents* in, const api::OutputEvents* out) {
    // Uses the guard directly instead of onMain: while the plug-in is active this arrives on the
    // audio thread, which the main-thread check would turn away. Without an instance it does
    // nothing.
    runtime::recoverPanic("clap params flush", [&] {
        if (Instance* i = Instance::Of(plugin)) i->Flush(in, out);
    });
}

const api::PluginParams params{paramsCount,       paramsGetInfo,     paramsGetValue,
                               paramsValueToText, paramsTextToValue, paramsFlush};

// ---- state ----

// [main thread]
bool stateSave(const api::Plugin* plugin, const api::OStream* stream) {
    // False reaches the host both when SaveState reports it and when the guard catches a failure.
    return onMain("clap state save", plugin, false, [&](Instance& i) { return i.SaveState(stream); });
}

// [main thread]
bool stateLoad(const api::Plugin* plugin, const api::IStream* stream) {
    return onMain("clap state load", plugin, false, [&](Instance& i) { return i.LoadState(stream); });
}

const api::PluginState state{stateSave, stateLoad};

// ---- latency, tail, render ----

// [main thread, while being activated or active]
std::uint32_t latencyGet(const api::Plugin* plugin) {
    return onMain("clap latency get", plugin, std::uint32_t{0}, [](Instance& i) { return i.latency(); });
}

const api::PluginLatency latency{latencyGet};

// [main or audio thread]
std::uint32_t tailGet(const api::Plugin* plugin) {
    // May come from either thread, so there is no thread check here, only the guard and the test
    // for a missing instance.
    return runtime::recoverPanic("clap tail get", std::uint32_t{0}, [&]() -> std::uint32_t {
        Instance* i = Instance::Of(plugin);
        return i ? i->tail() : 0;
    });
}

const api::PluginTail tail{tailGet};

// [main thread] The processing is the same in real time and offline.
bool renderHasHardRealtimeRequirement(const api::Plugin*) { return false; }

// [main thread] Both modes are accepted; neither changes the sound.
bool renderSet(const api::Plugin* plugin, api::RenderMode mode) {
    // The instance is not used, yet going through onMain still refuses a missing plug-in and a
    // call from another thread. A mode other than the two named gets false.
    return onMain("clap render set", plugin, false,
                  [&](Instance&) { return mode == api::kRenderRealtime || mode == api::kRenderOffline; });
}

const api::PluginRender render{renderHasHardRealtimeRequirement, renderSet};

// ---- gui ----

// Runs f with the instance's editor on the main thread; `no` without one.
template <typename R, typename F>
R withGui(const char* name, const api::Plugin* plugin, R no, F&& f) noexcept {
    // Adds one condition to those of onMain: an editor must exist. Calls that arrive before
    // guiCreate or after guiDestroy therefore answer `no` and never reach f.
    return onMain(name, plugin, no, [&](Instance& i) -> R {
        Gui* g = i.gui();
        return g ? f(*g) : no;
    });
}

// [main thread]
bool guiIsApiSupported(const api::Plugin* plugin, const char* api, bool floating) {
    // Goes through onMain, not withGui, because a host asks this before it has created an editor.
    return onMain("clap gui is_api_supported", plugin, false, [&](Instance&) { return Gui::Supports(api, floating); });
}

// [main thread]
bool guiGetPreferredApi(const api::Plugin* plugin, const char** api, bool* floating) {
    return onMain("clap gui get_preferred_api", plugin, false, [&](Instance&) {
        // Both results are written or neither: one null pointer refuses the call before anything
        // is stored.
        if (!api || !floating) return false;
        *api = api::kWindowApiX11;
        *floating = false;
        return true;
    });
}

// [main thread]
bool guiCreate(const api::Plugin* plugin, const char* api, bool floating) {
    return onMain("clap gui create", plugin, false, [&](Instance& i) {
        // One editor at a time: a second create without a destroy in between is refused and the
        // existing editor stays.
        if (i.gui() || !Gui::Supports(api, floating)) return false;
        i.setGui(Gui::Make(i));
        // Asks the instance again, so that a Make which yields no editor is reported as a failed
        // create.
        return i.gui() != nullptr;
    });
}

// [main thread]
void guiDestroy(const api::Plugin* plugin) {
    // The boolean exists only because onMain needs a value to return on refusal; the host's
    // function returns nothing, so it is discarded.
    onMain("clap gui destroy", plugin, false, [](Instance& i) {
        i.setGui(nullptr);
        return true;
    });
}

// [main thread]
bool guiSetScale(const api::Plugin* plugin, double scale) {
    return withGui("clap gui set_scale", plugin, false, [&](Gui& g) { return g.SetScale(scale); });
}

// [main thread]
bool guiGetSize(const api::Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    return withGui("clap gui get_size", plugin, false, [&](Gui& g) {
        // GetSize takes references, so both pointers must be tested before they are dereferenced.
        if (!width || !height) return false;
        g.GetSize(*width, *height);
        return true;
    });
}

// [main thread]
bool guiCanResize(const api::Plugin* plugin) {
    return withGui("clap gui can_resize", plugin, false, [](Gui& g) { return g.CanResize(); });
}

// [main thread]
bool guiGetResizeHints(const api::Plugin* plugin, api::GuiResizeHints* hints) {
    return withGui("clap gui get_resize_hints", plugin, false, [&](Gui& g) { return hints && g.ResizeHints(*hints); });
}

// [main thread]
bool guiAdjustSize(const api::Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    // The host's own variables are passed by reference, so an adjusted size lands directly in
    // them; a null pointer stops the chain before that.
    return withGui("clap gui adjust_size", plugin, false,
                   [&](Gui& g) { return width && height && g.AdjustSize(*width, *height); });
}

// [main thread]
bool guiSetSize(const api::Plugin* plugin, std::uint32_t width, std::uint32_t height) {
    return withGui("clap gui set_size", plugin, false, [&](Gui& g) { return g.SetSize(width, height); });
}

// [main thread]
bool guiSetParent(const api::Plugin* plugin, const api::Window* window) {
    return withGui("clap gui set_parent", plugin, false, [&](Gui& g) { return g.SetParent(window); });
}

// [main thread] The editor never floats.
bool guiSetTransient(const api::Plugin*, const api::Window*) { return false; }

// [main thread] The editor never floats: it has no title of its own.
void guiSuggestTitle(const api::Plugin*, const char*) {}

// [main thread]
bool guiShow(const api::Plugin* plugin) {
    return withGui("clap gui show", plugin, false, [](Gui& g) { return g.Visible(); });
}

// [main thread]
bool guiHide(const api::Plugin* plugin) {
    return withGui("clap gui hide", plugin, false, [](Gui& g) { return g.Visible(); });
}

// Fifteen entries matched to the structure by position alone. Several share a signature, so
// swapping two of them, such as show and hide, would still compile.
const api::PluginGui gui{guiIsApiSupported, guiGetPreferredApi, guiCreate,         guiDestroy,    guiSetScale,
                         guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
                         guiSetParent,      guiSetTransient,    guiSuggestTitle,   guiShow,       guiHide};

// ---- timer-support, posix-fd-support ----

// [main thread]
void timerOnTimer(const api::Plugin* plugin, api::Id id) {
    // A timer that fires after the editor is gone finds no Gui and is ignored. The true only
    // satisfies withGui's return type.
    withGui("clap on_timer", plugin, false, [&](Gui& g) {
        g.OnTimer(id);
        return true;
    });
}

const api::PluginTimerSupport timerSupport{timerOnTimer};

// [main thread]
void fdOnFd(const api::Plugin* plugin, int fd, api::PosixFdFlags flags) {
    // As with timers, a descriptor event that arrives without an editor is dropped; otherwise the
    // descriptor and its flags go on unchanged.
    withGui("clap on_fd", plugin, false, [&](Gui& g) {
        g.OnFd(fd, flags);
        return true;
    });
}

const api::PluginPosixFdSupport posixFdSupport{fdOnFd};

// One row of the lookup below. The table pointer is untyped because every extension has its own
// structure; the host casts it according to the ID, so ID and table in a row must belong together.
struct extension {
    const char* id;
    const void* table;
    bool editorOnly;
};
// An extension is reachable only through a row here. The first row with a matching ID decides, so
// an ID should appear once.
const extension extensions[] = {
    {api::kExtAudioPorts, &audioPorts, false},
    {api::kExtParams, &params, false},
    {api::kExtState, &state, false},
    {api::kExtLatency, &latency, false},
    {api::kExtTail, &tail, false},
    {api::kExtRender, &render, false},
    {api::kExtGui, &gui, true},
    {api::kExtTimerSupport, &timerSupport, true},
    {api::kExtPosixFdSupport, &posixFdSupport, true},
};

}  // namespace

const void* PluginExtension(Instance& instance, const char* id) noexcept {
    for (const extension& e : extensions) {
        // Compares the characters, not the pointers, since the host passes its own copy of the
        // string. The ID must not be null.
        if (std::strcmp(id, e.id) != 0) continue;
        // Without an editor the host is told that these extensions do not exist, instead of
        // getting tables whose calls would find no Gui.
        if (e.editorOnly && !instance.component().capabilities().editor) return nullptr;
        return e.table;
    }
    return nullptr;
}

}  // namespace kelvra::clap
