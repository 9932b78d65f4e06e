/*
 * Serves the LV2 UIs of the registered plug-ins. Each open UI has a component of its own, whose
 * parameters the editor reads and edits; in this code the control ports are its only tie to the
 * DSP instance, with host values arriving through portEvent and edits leaving through
 * sendChangedPorts. Editors reach their UI by a numeric handle looked up in open(), so a late call
 * finds nothing instead of a deleted object. Timers run only from the host's idle calls. No lock
 * guards the shared map or the handles, so host calls, editor calls and ticks must all come on one
 * thread.
 */
#include "kelvra/lv2/ui.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvra/base/errors.h"
#include "kelvra/framework/editor.h"
#include "kelvra/framework/editor_parameters.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/processor.h"
#include "kelvra/lv2/description.h"
#include "kelvra/runtime/factory_programs.h"
#include "kelvra/runtime/guard.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/runtime/registry.h"

namespace kelvra::lv2 {

namespace {

using clock = std::chrono::steady_clock;

// What one descriptor given to the host stands on. descriptor.URI points into uri, and instantiate
// recognises the entry by the descriptor's address, so an entry must never move once it is filled.
struct uiEntry {
    LV2UI_Descriptor descriptor{};
    std::string uri;
    std::shared_ptr<const runtime::FactoryClass> cls;
    std::shared_ptr<const Description> description;
};

// One open UI.
class uiInstance final : public framework::EditorParameterHost {
public:
    uiInstance(const uiEntry& entry, std::unique_ptr<runtime::Component> component, LV2UI_Write_Function write,
               LV2UI_Controller controller)
        : component_(std::move(component)), write_(write), controller_(controller) {
        const Description& d = *entry.description;
        // Control ports follow the audio ports: with two inputs and two outputs, the control at
        // position 3 is port 7. A control without a parameter is skipped below but keeps its
        // number, so those after it do not shift.
        const auto first = static_cast<std::uint32_t>(d.Inputs.size() + d.Outputs.size());
        framework::param::Registry* registry = component_->processor()->GetParameters();
        for (std::size_t k = 0; k < d.Controls.size(); ++k) {
            std::shared_ptr<framework::param::Parameter> p =
                registry ? registry->Get(d.Controls[k].Parameter) : nullptr;
            if (!p) continue;
            // Starting from the component's current value means the first edit sends only the
            // ports it really changed.
            const auto shown = static_cast<float>(p->GetPlain());
            ports_.push_back(port{first + static_cast<std::uint32_t>(k), std::move(p), shown});
        }
    }

    std::unique_ptr<runtime::Component> component_;
    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    const LV2UI_Touch* touch = nullptr;
    const LV2UI_Resize* resize = nullptr;
    std::uintptr_t handle = 0;  // the instance's name towards its editor
    // Declared before view, so it is destroyed after it.
    std::optional<framework::EditorContext> context;
    std::unique_ptr<framework::EditorView> view;
    bool attached = false;

    // A repeating timer of the editor. due is the earliest time runTimers calls the tick; the
    // actual time depends on when the host calls idle.
    struct timer {
        std::chrono::nanoseconds interval;
        clock::time_point due;
        framework::EditorTick tick;
    };
    std::map<std::uint64_t, timer> timers;
    std::uint64_t nextTimer = 1;

    // A port_event: the parameter takes the host's plain value by the processor's own law.
    void portEvent(std::uint32_t index, float value) {
        for (port& p : ports_) {
            if (p.index != index) continue;
            // Recorded even when the value is not taken. After a NaN from the host, the next edit
            // finds a difference and writes the parameter's real value back.
            p.shown = value;
            // Compared as floats, the precision of the port. A host echoing a value just sent
            // therefore changes nothing, and the parameter keeps its finer double value.
            if (!std::isfinite(value) || static_cast<float>(p.parameter->GetPlain()) == value) return;
            component_->SetParamNormalized(p.parameter->ID, p.parameter->Normalize(static_cast<double>(value)));
        }
    }

    // Runs the timers that are due; each at most once per call.
    void runTimers() {
        const clock::time_point now = clock::now();
        // The ids are collected first because a tick may start or stop timers and so change the
        // map during the walk. A timer started by a tick waits for a later call.
        std::vector<std::uint64_t> due;
        for (const auto& [id, t] : timers)
            if (t.due <= now) due.push_back(id);
        for (std::uint64_t id : due) {
            auto it = timers.find(id);
            if (it == timers.end()) continue;  // stopped by an earlier tick
            // Counted from this call, not from the missed time, so late ticks do not pile up: a 30
            // ms timer first served after 100 ms ticks once, then is due 30 ms later.
            it->second.due = now + it->second.interval;
            // Called through a copy, since a tick that stops its own timer erases the map entry
            // while it is still running.
            framework::EditorTick tick = it->second.tick;
            tick();
        }
    }

    // EditorParameterHost
    std::pair<double, bool> Normalized(std::uintptr_t h, std::uint32_t id) const override {
        if (h != handle) return {0, false};
        framework::param::Registry* r = component_->processor()->GetParameters();
        std::shared_ptr<framework::param::Parameter> p = r ? r->Get(id) : nullptr;
        if (!p) return {0, false};
        return {p->GetNormalized(), true};
    }
    Error BeginEdit(std::uintptr_t h, std::uint32_t id) const override { return gesture(h, id, true); }
    Error PerformEdit(std::uintptr_t h, std::uint32_t id, double value) const override {
        // NaN and infinity are refused before the clamp, which only has to bring finite values
        // into range: 1.2 becomes 1.
        if (h != handle || !known(id) || !std::isfinite(value)) return ErrInvalidArgument;
        if (Error err = component_->SetParamNormalized(id, framework::param::Clamp01(value))) return err;
        sendChangedPorts();
        return {};
    }
    Error EndEdit(std::uintptr_t h, std::uint32_t id) const override { return gesture(h, id, false); }

private:
    struct port {
        std::uint32_t index;
        std::shared_ptr<framework::param::Parameter> parameter;
        float shown;  // the value the host last showed or was sent
    };

    bool known(std::uint32_t id) const {
        framework::param::Registry* r = component_->processor()->GetParameters();
        return r && r->Get(id);
    }

    // Tells the host that a control is grabbed or released. A host without ui:touch, or a
    // parameter without a control port, is no error: the edit itself still works, just without the
    // notice.
    Error gesture(std::uintptr_t h, std::uint32_t id, bool grabbed) const {
        if (h != handle || !known(id)) return ErrInvalidArgument;
        if (!touch || !touch->touch) return {};
        for (const port& p : ports_)
            if (p.parameter->ID == id) touch->touch(touch->handle, p.index, grabbed);
        return {};
    }

    // An edit may change more than its parameter (a factory program sets them all): every
    // port whose value differs from what the host last saw is written.
    void sendChangedPorts() const {
        for (port& p : ports_) {
            const auto plain = static_cast<float>(p.parameter->GetPlain());
            if (plain == p.shown) continue;
            // Stored before the write, because a host may answer with a port event from inside it;
            // stored afterwards, it would overwrite the value that event brought.
            p.shown = plain;
            // Format 0 is LV2's plain float for a control port, the same one portEvent accepts.
            if (write_) write_(controller_, p.index, sizeof plain, 0, &plain);
        }
    }

    // Mutable because the edit calls are const in EditorParameterHost yet have to update shown.
    mutable std::vector<port> ports_;
};

// The open UIs by handle, so an editor that calls on after its UI ended reads "not found".
std::map<std::uintptr_t, uiInstance*>& open() {
    static std::map<std::uintptr_t, uiInstance*> instances;
    return instances;
}

// The one parameter host given to all editors. It holds no UI itself but finds it by handle on
// each call, and answers for an ended UI with "not found" or an invalid argument.
class parameterHost final : public framework::EditorParameterHost {
public:
    std::pair<double, bool> Normalized(std::uintptr_t h, std::uint32_t id) const override {
        uiInstance* ui = find(h);
        return ui ? ui->Normalized(h, id) : std::pair<double, bool>{0, false};
    }
    Error BeginEdit(std::uintptr_t h, std::uint32_t id) const override {
        uiInstance* ui = find(h);
        return ui ? ui->BeginEdit(h, id) : ErrInvalidArgument;
    }
    Error PerformEdit(std::uintptr_t h, std::uint32_t id, double value) const override {
        uiInstance* ui = find(h);
        return ui ? ui->PerformEdit(h, id, value) : ErrInvalidArgument;
    }
    Error EndEdit(std::uintptr_t h, std::uint32_t id) const override {
        uiInstance* ui = find(h);
        return ui ? ui->EndEdit(h, id) : ErrInvalidArgument;
    }

private:
    static uiInstance* find(std::uintptr_t h) {
        auto it = open().find(h);
        return it == open().end() ? nullptr : it->second;
    }
};

const parameterHost parameters;
// Counts up and is not reset, so an editor outliving its UI cannot reach a newer one by its old
// handle. 0 stays the mark of an instance without a handle.
std::uintptr_t nextHandle = 1;

const std::vector<std::unique_ptr<uiEntry>>& entries();

// The binding's services for the editor: resizes through ui:resize, timers run by idle().
framework::EditorContext::Bindings bindingsFor(uiInstance* ui) {
    framework::EditorContext::Bindings b;
    // The host is asked first, and the editor follows only when it agreed by returning 0. While
    // CreateEditor is still running there is no view yet, so only the host hears of the size.
    b.resize = [ui](framework::EditorSize size) -> Error {
        if (size.Width < 1 || size.Height < 1) return ErrInvalidArgument;
        if (!ui->resize || !ui->resize->ui_resize) return ErrNotImplemented;
        if (int r = ui->resize->ui_resize(ui->resize->handle, size.Width, size.Height))
            return Errorf("host ui_resize returned %d", r);
        return ui->view ? ui->view->Resize(size) : Error{};
    };
    b.startTimer = [ui](std::chrono::nanoseconds interval,
                        framework::EditorTick tick) -> std::pair<framework::EditorTimerStop, Error> {
        if (!tick || interval.count() <= 0) return {framework::EditorTimerStop{}, ErrInvalidArgument};
        const std::uint64_t id = ui->nextTimer++;
        // The first tick comes one full interval after the start, not at once.
        ui->timers.emplace(id, uiInstance::timer{interval, clock::now() + interval, std::move(tick)});
        const std::uintptr_t h = ui->handle;
        // The stop function keeps the handle and id rather than the UI pointer, so calling it
        // twice, or after the UI was closed, does nothing.
        return {[h, id] {
                    auto it = open().find(h);
                    if (it != open().end()) it->second->timers.erase(id);
                },
                {}};
    };
    return b;
}

const LV2_Feature* feature(const LV2_Feature* const* features, const char* uri) {
    // Walks to the terminating NULL; a NULL list counts as empty.
    for (const LV2_Feature* const* at = features; at && *at; ++at)
        if ((*at)->URI && std::strcmp((*at)->URI, uri) == 0) return *at;
    return nullptr;
}

// Declared early because instantiate uses it to undo a half-opened UI.
void cleanup(LV2UI_Handle h);

// NULL without ui:parent, for a class that makes no processor or no editor, and when the
// editor cannot open its window.
LV2UI_Handle instantiate(const LV2UI_Descriptor* d, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    return runtime::recoverPanic("lv2 ui instantiate", LV2UI_Handle{nullptr}, [&]() -> LV2UI_Handle {
        const LV2_Feature* parent = feature(features, LV2_UI__parent);
        if (!parent || !parent->data) return nullptr;
        const uiEntry* entry = nullptr;
        // The host passes back the pointer it got from UIDescriptor, so comparing addresses
        // identifies the entry.
        for (const std::unique_ptr<uiEntry>& e : entries())
            if (&e->descriptor == d) entry = e.get();
        if (!entry) return nullptr;
        std::unique_ptr<framework::Processor> processor = entry->cls->plugin->CreateProcessor();
        if (!processor) return nullptr;
        framework::Processor* p = processor.get();
        auto component = std::make_unique<runtime::Component>(std::move(processor));
        // The programs are attached before Initialize and need the processor's parameters; p still
        // points to the processor after its ownership moved into the component.
        if (framework::FactoryProgramProvider* provider = component->capabilities().factoryPrograms) {
            auto [programs, err] = runtime::newFactoryPrograms(*provider, p->GetParameters());
            if (err) return nullptr;
            component->attachPrograms(std::move(programs));
        }
        if (component->Initialize(nullptr)) return nullptr;
        framework::EditorProvider* provider = component->capabilities().editor;
        if (!provider) return nullptr;

        auto ui = std::make_unique<uiInstance>(*entry, std::move(component), write, controller);
        if (const LV2_Feature* f = feature(features, LV2_UI__touch))
            ui->touch = static_cast<const LV2UI_Touch*>(f->data);
        if (const LV2_Feature* f = feature(features, LV2_UI__resize))
            ui->resize = static_cast<const LV2UI_Resize*>(f->data);
        ui->handle = nextHandle++;
        // Registered before the editor is created, since CreateEditor may already read parameters
        // or start timers through the handle.
        open()[ui->handle] = ui.get();
        uiInstance* raw = ui.release();
        // From here on the raw pointer owns the UI. Every early return below runs cleanup through
        // this guard, which takes the handle out of the map and deletes the instance; success
        // disarms it by clearing ui.
        struct undo {
            uiInstance* ui;
            ~undo() {
                if (ui) cleanup(ui);
            }
        } guard{raw};

        raw->context.emplace(framework::EditorParameters(parameters, raw->handle), bindingsFor(raw));
        raw->view = provider->CreateEditor(*raw->context);
        if (!raw->view || !raw->view->SupportsPlatform(framework::X11EmbedWindowID)) return nullptr;
        const framework::EditorSize size = raw->view->InitialSize();
        if (Error err = raw->view->Attach(framework::X11EmbedWindowID, reinterpret_cast<std::uintptr_t>(parent->data)))
            return nullptr;
        // Set only after Attach succeeded, so cleanup does not call Remove on a view that was
        // never attached.
        raw->attached = true;
        if (raw->resize && raw->resize->ui_resize) raw->resize->ui_resize(raw->resize->handle, size.Width, size.Height);
        auto* native = dynamic_cast<framework::NativeEditorWindow*>(raw->view.get());
        // The host gets the editor's own window where the view exposes one, otherwise NULL.
        if (widget) *widget = native ? reinterpret_cast<LV2UI_Widget>(native->NativeWindow()) : nullptr;
        guard.ui = nullptr;
        return raw;
    });
}

void cleanup(LV2UI_Handle h) {
    runtime::recoverPanic("lv2 ui cleanup", [&] {
        auto* ui = static_cast<uiInstance*>(h);
        if (!ui) return;
        // Runs on every way out of the block, after the view is gone. The handle thus stays valid
        // while the editor is taken down, and calls it makes from Remove or its destructor still
        // find the UI.
        struct forget {
            uiInstance* ui;
            ~forget() {
                open().erase(ui->handle);
                delete ui;
            }
        } drop{ui};
        // Timers go first, so none of the editor's ticks remain when its window is removed.
        ui->timers.clear();
        if (ui->attached && ui->view) ui->view->Remove();
        ui->attached = false;
        ui->view.reset();
    });
}

void portEvent(LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    runtime::recoverPanic("lv2 ui port_event", [&] {
        // Takes only single floats in format 0; anything else, such as an atom event, is ignored.
        if (!h || format != 0 || size != sizeof(float) || !buffer) return;
        float value;
        std::memcpy(&value, buffer, sizeof value);
        static_cast<uiInstance*>(h)->portEvent(port, value);
    });
}

// 0 while the editor is open, 1 once it removed itself (its timers are gone).
int idle(LV2UI_Handle h) {
    return runtime::recoverPanic("lv2 ui idle", 1, [&]() -> int {
        auto* ui = static_cast<uiInstance*>(h);
        if (!ui || !ui->attached) return 1;
        ui->runTimers();
        // A result other than 0 tells the host that the UI has closed. An editor therefore has to
        // keep at least one timer running for as long as it is open.
        return ui->timers.empty() ? 1 : 0;
    });
}

const LV2UI_Idle_Interface idleInterface{idle};

const void* extensionData(const char* uri) {
    return runtime::recoverPanic("lv2 ui extension_data", static_cast<const void*>(nullptr), [&]() -> const void* {
        if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
        return nullptr;
    });
}

std::vector<std::unique_ptr<uiEntry>> makeEntries() {
    std::vector<std::unique_ptr<uiEntry>> list;
    std::shared_ptr<const Description> description = CurrentDescription();
    if (!description) return list;
    for (auto& [plugin, cls] : RegisteredPlugins(*description, runtime::factoryClasses())) {
        // Skipped plug-ins take no index, so UI indices can differ from the plug-ins' positions in
        // the description.
        if (plugin->UIURI.empty()) continue;
        auto e = std::make_unique<uiEntry>();
        e->uri = plugin->UIURI;
        e->cls = std::move(cls);
        e->description = description;
        // Filled only after uri has its final place. The entry sits on the heap, so growing the
        // list moves just the pointer and neither the text nor the descriptor changes address.
        e->descriptor = LV2UI_Descriptor{e->uri.c_str(), instantiate, cleanup, portEvent, extensionData};
        list.push_back(std::move(e));
    }
    return list;
}

const std::vector<std::unique_ptr<uiEntry>>& entries() {
    // Built on the first call and kept, so a class registered later would not appear. That is why
    // the exported function waits for start-up registration before it asks for a descriptor.
    static const std::vector<std::unique_ptr<uiEntry>> list = makeEntries();
    return list;
}

}  // namespace

const LV2UI_Descriptor* UIDescriptor(std::uint32_t index) noexcept {
    return runtime::recoverPanic("lv2ui_descriptor", static_cast<const LV2UI_Descriptor*>(nullptr),
                                 [&]() -> const LV2UI_Descriptor* {
                                     const auto& list = entries();
                                     // Hosts count up from 0 until they get NULL, so an index past
                                     // the end is the normal end of the list.
                                     return index < list.size() ? &list[index]->descriptor : nullptr;
                                 });
}

}  // namespace kelvra::lv2
