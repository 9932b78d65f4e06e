/*
 * Loads a VST 3 module and drives one of its audio classes as a small host without a user
 * interface. Module opens the library and copies the class list; Instance creates the component,
 * processor and controller, and keeps the parameter list. After start(), change() queues parameter
 * values and process() hands them over with the next block. The host's side of the interfaces is
 * built from plain structs and function tables, whose callbacks cast `self` back to the struct
 * behind it. An Instance calls code inside the library, so it must be destroyed before its Module.
 */
#include "tools/tavrel-render/host.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

using namespace kelvra::abi;

namespace {

// The result points into `id` itself and is good only as long as that is.
const char* iid(const UID16& id) { return reinterpret_cast<const char*>(id.data()); }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A fixed-size name field that is completely filled has no terminator, so the length is limited by
// the size of the field.
std::string bounded(const char* s, std::size_t max) { return std::string(s, strnlen(s, max)); }

// Reference counting of the host's objects is not needed for their lifetime (the host owns
// them and outlives every instance), so addRef and release only answer plausible counts.
uint32 addRefStub(void*) { return 2; }
uint32 releaseStub(void*) { return 1; }

// ---- IHostApplication: the context handed to initialize --------------------------------------

tresult hostQuery(void* self, const TUID id, void** obj);
// Writes 14 units, the 13 letters and the terminator, which fit easily in the 128-unit string of
// the interface.
tresult hostName(void*, char16* name) {
    const char* n = "tavrel-render";
    int i = 0;
    for (; n[i]; ++i) name[i] = static_cast<char16>(n[i]);
    name[i] = 0;
    return kResultOk;
}
// The host makes no objects, such as messages, for the plug-in. The pointer is cleared so that a
// caller that overlooks the result finds null.
tresult hostCreate(void*, TUID, TUID, void** obj) {
    if (obj) *obj = nullptr;
    return kNotImplemented;
}
// The plug-in calls through these slots by position, so their order has to match the interface
// exactly.
const IHostApplicationVtbl hostVtbl{hostQuery, addRefStub, releaseStub, hostName, hostCreate};
IHostApplication hostApp{&hostVtbl};
tresult hostQuery(void*, const TUID id, void** obj) {
    if (SameUID(id, IID_FUnknown) || SameUID(id, IID_IHostApplication)) {
        *obj = &hostApp;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// ---- IComponentHandler: edits from the plug-in are accepted and ignored -------------------------

tresult handlerQuery(void* self, const TUID id, void** obj) {
    if (SameUID(id, IID_FUnknown) || SameUID(id, IID_IComponentHandler)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
tresult handlerEdit(void*, ParamID) { return kResultOk; }
tresult handlerPerform(void*, ParamID, ParamValue) { return kResultOk; }
tresult handlerRestart(void*, int32) { return kResultOk; }
// handlerEdit fills two slots, the begin and the end of an edit, which take the same arguments.
const IComponentHandlerVtbl handlerVtbl{handlerQuery,   addRefStub,  releaseStub,   handlerEdit,
                                        handlerPerform, handlerEdit, handlerRestart};
// Holds no state, so one object serves all instances.
IComponentHandler handler{&handlerVtbl};

// ---- IBStream over a byte vector, for handing the component state to a separate controller --

struct Stream {
    // Has to stay the first member: the plug-in gets the address of `face`, and the callbacks cast
    // it back to Stream.
    IBStream face;
    std::vector<char> bytes;
    std::int64_t pos = 0;
};
tresult streamQuery(void* self, const TUID id, void** obj) {
    if (SameUID(id, IID_FUnknown) || SameUID(id, IID_IBStream)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
tresult streamRead(void* self, void* buffer, int32 n, int32* done) {
    auto* s = static_cast<Stream*>(self);
    if (n < 0) return kInvalidArgument;
    // Zero when a seek has gone past the end. A short read still succeeds and shows only in
    // `done`: with 10 bytes, pos 8 and n 4, two bytes are copied.
    const std::int64_t avail = std::max<std::int64_t>(0, static_cast<std::int64_t>(s->bytes.size()) - s->pos);
    const auto k = static_cast<int32>(std::min<std::int64_t>(n, avail));
    if (k > 0) std::memcpy(buffer, s->bytes.data() + s->pos, static_cast<std::size_t>(k));
    s->pos += k;
    if (done) *done = k;
    return kResultOk;
}
tresult streamWrite(void* self, void* buffer, int32 n, int32* done) {
    auto* s = static_cast<Stream*>(self);
    if (n < 0) return kInvalidArgument;
    // Writing overwrites from pos and grows the vector only if needed. After a seek past the end
    // the gap is filled with zeros: 4 bytes, pos 6 and n 2 give 8 bytes, of which the fifth and
    // sixth are zero.
    const auto end = static_cast<std::size_t>(s->pos + n);
    if (s->bytes.size() < end) s->bytes.resize(end);
    if (n > 0) std::memcpy(s->bytes.data() + s->pos, buffer, static_cast<std::size_t>(n));
    s->pos += n;
    if (done) *done = n;
    return kResultOk;
}
tresult streamSeek(void* self, int64 pos, int32 mode, int64* result) {
    auto* s = static_cast<Stream*>(self);
    std::int64_t base = mode == kIBSeekSet   ? 0
                        : mode == kIBSeekCur ? s->pos
                                             : static_cast<std::int64_t>(s->bytes.size());
    // An unknown mode has taken the end as its base above but is refused here. Seeking beyond the
    // end is allowed, before the start is not; a refused seek leaves pos alone.
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0) return kInvalidArgument;
    s->pos = base + pos;
    if (result) *result = s->pos;
    return kResultOk;
}
tresult streamTell(void* self, int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = static_cast<Stream*>(self)->pos;
    return kResultOk;
}
const IBStreamVtbl streamVtbl{streamQuery, addRefStub, releaseStub, streamRead, streamWrite, streamSeek, streamTell};

// ---- Parameter changes: fixed capacity, allocated once -----------------------------------------

constexpr int kQueues = 64, kPoints = 64;

// The changes of one parameter within a block. Only the first `count` entries of the arrays mean
// anything; `face` comes first for the same reason as in Stream.
struct Queue {
    IParamValueQueue face;
    ParamID id = 0;
    int count = 0;
    std::int32_t offsets[kPoints];
    double values[kPoints];
};
tresult queueQuery(void* self, const TUID id, void** obj) {
    if (SameUID(id, IID_FUnknown) || SameUID(id, IID_IParamValueQueue)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
ParamID queueId(void* self) { return static_cast<Queue*>(self)->id; }
int32 queueCount(void* self) { return static_cast<Queue*>(self)->count; }
tresult queueGet(void* self, int32 i, int32* offset, ParamValue* value) {
    auto* q = static_cast<Queue*>(self);
    if (!offset || !value) return kInvalidArgument;
    // The outputs are left untouched for an index out of range.
    if (i < 0 || i >= q->count) return kResultFalse;
    *offset = q->offsets[i];
    *value = q->values[i];
    return kResultOk;
}
// Points are appended as given, neither sorted by offset nor merged, so they are read back in the
// order they were added.
tresult queueAdd(void* self, int32 offset, ParamValue value, int32* index) {
    auto* q = static_cast<Queue*>(self);
    if (q->count >= kPoints) return kResultFalse;
    q->offsets[q->count] = offset;
    q->values[q->count] = value;
    if (index) *index = q->count;
    ++q->count;
    return kResultOk;
}
const IParamValueQueueVtbl queueVtbl{queueQuery, addRefStub, releaseStub, queueId, queueCount, queueGet, queueAdd};

// The queues of one block, one for each changed parameter. Two of these serve an instance, one in
// each direction, and their storage is reused from block to block, so nothing is allocated while
// processing.
struct Changes {
    IParameterChanges face;
    Queue queues[kQueues];
    int count = 0;
    Changes();
    // Returns the queue already claimed for this parameter, or claims the next one. Null means
    // that all 64 are taken by other parameters.
    Queue* find(ParamID id) {
        for (int i = 0; i < count; ++i)
            if (queues[i].id == id) return &queues[i];
        if (count >= kQueues) return nullptr;
        Queue* q = &queues[count++];
        q->id = id;
        // clear() leaves the old points in place, so a queue is emptied when it is claimed again.
        q->count = 0;
        return q;
    }
    void clear() { count = 0; }
};
tresult changesQuery(void* self, const TUID id, void** obj) {
    if (SameUID(id, IID_FUnknown) || SameUID(id, IID_IParameterChanges)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
int32 changesCount(void* self) { return static_cast<Changes*>(self)->count; }
IParamValueQueue* changesGet(void* self, int32 i) {
    auto* c = static_cast<Changes*>(self);
    return i >= 0 && i < c->count ? &c->queues[i].face : nullptr;
}
IParamValueQueue* changesAdd(void* self, const ParamID* id, int32* index) {
    auto* c = static_cast<Changes*>(self);
    if (!id) return nullptr;
    Queue* q = c->find(*id);
    if (!q) return nullptr;
    // Both point into the same array, so their difference is the index that changesGet takes.
    if (index) *index = static_cast<int32>(q - c->queues);
    return &q->face;
}
const IParameterChangesVtbl changesVtbl{changesQuery, addRefStub, releaseStub, changesCount, changesGet, changesAdd};
Changes::Changes() : face{&changesVtbl} {
    // Set once for the whole array, because find() fills in only the id and the count when it
    // claims a queue.
    for (Queue& q : queues) q.face.vtbl = &queueVtbl;
}

// ---- An empty event list -----------------------------------------------------------------------

tresult eventsQuery(void* self, const TUID id, void** obj) {
    if (SameUID(id, IID_FUnknown) || SameUID(id, IID_IEventList)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
// Together with eventsGet this tells the plug-in that no notes arrive. The list keeps no state, so
// the same functions serve input and output.
int32 eventsCount(void*) { return 0; }
tresult eventsGet(void*, int32, Event*) { return kResultFalse; }
tresult eventsAdd(void*, Event*) { return kResultOk; }  // output events are dropped
const IEventListVtbl eventsVtbl{eventsQuery, addRefStub, releaseStub, eventsCount, eventsGet, eventsAdd};

bool isDir(const std::string& p) {
    struct stat st;
    // stat follows symbolic links, so a bundle that is linked into a plug-in folder is found too.
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string modulePath(std::string bundle) {
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare name is taken
    // whole. "/x/Foo.vst3/" becomes "/x/Foo.vst3/Contents/x86_64-linux/Foo.so".
    std::string name = bundle.substr(bundle.find_last_of('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

// The first folder that holds the bundle wins: next to the program, then the user's folder, then
// the system's. A build beside the renderer thus goes before an installed one. The result is empty
// if none has it.
std::string findBundle(const std::string& name) {
    std::vector<std::string> dirs;
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        std::string d(self);
        dirs.push_back(d.substr(0, d.find_last_of('/')));
    }
    if (const char* home = std::getenv("HOME")) dirs.push_back(std::string(home) + "/.vst3");
    dirs.push_back("/usr/lib/vst3");
    dirs.push_back("/usr/local/lib/vst3");
    for (const std::string& d : dirs)
        if (isDir(d + "/" + name)) return d + "/" + name;
    return {};
}

// Stops at a zero or after `max` units, so a full array without a terminator is not overrun.
// U+00E9, for example, becomes the bytes C3 A9.
std::string utf8(const char16* s, int max) {
    std::string out;
    for (int i = 0; i < max && s[i]; ++i) {
        const unsigned c = s[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {  // surrogates are passed through as three-byte sequences; the names are BMP
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string hex(const char* b, int n) {
    std::string s;
    char two[3];
    for (int i = 0; i < n; ++i) {
        // Without the cast a negative char would be widened to eight digits and cut to "FF": AB
        // would print from FFFFFFAB.
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(b[i]));
        s += two;
    }
    return s;
}

// ---- Module --------------------------------------------------------------------------------------

Module::Module(const std::string& bundle) : path_(modulePath(bundle)) {
    // The destructor does not run if this constructor throws, so each failure below undoes the
    // steps taken so far: dlclose alone until ModuleEntry has succeeded, ModuleExit and dlclose
    // after that.
    if (!isDir(bundle)) throw Failure("no bundle at " + bundle);
    // RTLD_LOCAL keeps the plug-in's symbols from being used to resolve those of libraries loaded
    // later.
    int flags = RTLD_LAZY | RTLD_LOCAL;
#ifdef KELVRA_SANITIZED
    // Keep the module mapped after dlclose, so the leak checker still sees its static roots.
    flags |= RTLD_NODELETE;
#endif
    lib_ = dlopen(path_.c_str(), flags);
    if (!lib_) {
        const char* e = dlerror();
        throw Failure("cannot load " + path_ + ": " + (e ? e : "dlopen failed"));
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(lib_, "ModuleEntry"));
    exit_ = reinterpret_cast<bool (*)()>(dlsym(lib_, "ModuleExit"));
    auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(lib_, "GetPluginFactory"));
    if (!entry || !exit_ || !get) {
        dlclose(lib_);
        throw Failure(path_ + " is not a VST 3 module (missing exports)");
    }
    // On Linux the entry function takes the handle from dlopen. It has to succeed before the
    // factory is asked for.
    if (!entry(lib_)) {
        dlclose(lib_);
        throw Failure("ModuleEntry of " + path_ + " failed");
    }
    factory_ = get();
    if (!factory_) {
        exit_();
        dlclose(lib_);
        throw Failure("GetPluginFactory of " + path_ + " returned no factory");
    }
    factory_->vtbl->getFactoryInfo(factory_, &info_);
    IPluginFactory2* f2 = nullptr;
    IPluginFactory3* f3 = nullptr;
    void* obj = nullptr;
    // The second and third factory interfaces are optional. Where one is absent its pointer stays
    // null, and the fields it would fill keep their defaults.
    if (factory_->vtbl->queryInterface(factory_, iid(IID_IPluginFactory2), &obj) == kResultOk && obj)
        f2 = static_cast<IPluginFactory2*>(obj);
    obj = nullptr;
    if (factory_->vtbl->queryInterface(factory_, iid(IID_IPluginFactory3), &obj) == kResultOk && obj)
        f3 = static_cast<IPluginFactory3*>(obj);
    factory2_ = f2 != nullptr;
    factory3_ = f3 != nullptr;
    const int n = factory_->vtbl->countClasses(factory_);
    for (int i = 0; i < n; ++i) {
        PClassInfo ci{};
        // A class that cannot be described is left out, so a position in classes_ need not be the
        // factory's index.
        if (factory_->vtbl->getClassInfo(factory_, i, &ci) != kResultOk) continue;
        ClassInfo c;
        std::memcpy(c.cid, ci.cid, 16);
        c.cidHex = hex(ci.cid, 16);
        c.name = bounded(ci.name, sizeof ci.name);
        c.category = bounded(ci.category, sizeof ci.category);
        c.cardinality = ci.cardinality;
        // A fresh, zeroed struct for each class, so that nothing carries over from the previous
        // one.
        PClassInfo2 c2{};
        if (f2 && f2->vtbl->getClassInfo2(f2, i, &c2) == kResultOk) {
            c.hasInfo2 = true;
            c.classFlags = c2.classFlags;
            c.subCategories = bounded(c2.subCategories, sizeof c2.subCategories);
            c.vendor = bounded(c2.vendor, sizeof c2.vendor);
            c.version = bounded(c2.version, sizeof c2.version);
            c.sdkVersion = bounded(c2.sdkVersion, sizeof c2.sdkVersion);
        }
        PClassInfoW cw{};
        if (f3 && f3->vtbl->getClassInfoUnicode(f3, i, &cw) == kResultOk) {
            c.hasInfoW = true;
            c.classFlagsW = cw.classFlags;
            c.nameW = utf8(cw.name, kClassNameSize);
            c.subCategoriesW = bounded(cw.subCategories, sizeof cw.subCategories);
            c.vendorW = utf8(cw.vendor, kClassVendorSize);
            c.versionW = utf8(cw.version, kClassVersionSize);
            c.sdkVersionW = utf8(cw.sdkVersion, kClassSdkVersionSize);
        }
        classes_.push_back(std::move(c));
    }
    // Gives back the references that queryInterface added. factory_ itself is kept until the
    // destructor.
    if (f2) f2->vtbl->release(f2);
    if (f3) f3->vtbl->release(f3);
}

Module::~Module() {
    // The factory's code and the exit function live in the library, so it is unloaded last.
    factory_->vtbl->release(factory_);
    exit_();
    dlclose(lib_);
}

// An empty name picks the first audio class. The reference points into classes_ and lasts as long
// as the Module.
const ClassInfo& Module::audioClass(const std::string& name) const {
    std::string names;
    for (const ClassInfo& c : classes_) {
        if (c.category != kVstAudioEffectClass) continue;
        if (name.empty() || c.name == name) return c;
        // Collects the names passed over, quoted and separated by commas, for the error message
        // below.
        names += (names.empty() ? "\"" : ", \"") + c.name + "\"";
    }
    // Ignoring case is only a second try, so of two classes called "Room" and "ROOM" each can
    // still be chosen by its exact name.
    for (const ClassInfo& c : classes_)
        if (c.category == kVstAudioEffectClass && lower(c.name) == lower(name)) return c;
    if (name.empty()) throw Failure(path_ + " offers no audio class");
    throw Failure("no class \"" + name + "\" in " + path_ + " (there are " + names + ")");
}

// ---- Instance ------------------------------------------------------------------------------------

struct Instance::Impl {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    // True if the controller was created from a class of its own. It then needs its own initialize
    // and terminate; otherwise it is another interface of the component.
    bool separateController = false;
    bool active = false, processing = false;
    // `in` collects the values from change() until the next process(); `out` takes what the
    // processor reports during a block.
    Changes in, out;
    IEventList inEvents{&eventsVtbl}, outEvents{&eventsVtbl};
    ProcessContext context{};
    AudioBusBuffers inBus{}, outBus{};
    // start() fills this with pointers to the members above, so the Impl has to stay at one
    // address while the instance lives.
    ProcessData data{};
};

// Creates and connects the plug-in's objects. As the destructor is not run for a constructor that
// throws, the catch block calls teardown() to release whatever exists by then.
Instance::Instance(Module& module, const ClassInfo& cls) : impl_(new Impl) {
    Impl& m = *impl_;
    IPluginFactory* f = module.factory();
    try {
        void* obj = nullptr;
        if (f->vtbl->createInstance(f, cls.cid, iid(IID_IComponent), &obj) != kResultOk || !obj)
            throw Failure("cannot create an instance of \"" + cls.name + "\"");
        m.component = static_cast<IComponent*>(obj);
        if (m.component->vtbl->initialize(m.component, reinterpret_cast<FUnknown*>(&hostApp)) != kResultOk)
            throw Failure("\"" + cls.name + "\" failed to initialize");
        obj = nullptr;
        if (m.component->vtbl->queryInterface(m.component, iid(IID_IAudioProcessor), &obj) != kResultOk || !obj)
            throw Failure("\"" + cls.name + "\" is not an audio processor");
        m.processor = static_cast<IAudioProcessor*>(obj);
        obj = nullptr;
        // A plug-in made of a single object answers for the controller interface itself. Otherwise
        // the component names the controller's class and the factory creates it.
        if (m.component->vtbl->queryInterface(m.component, iid(IID_IEditController), &obj) == kResultOk && obj) {
            m.controller = static_cast<IEditController*>(obj);
        } else {
            TUID ccid{};
            obj = nullptr;
            if (m.component->vtbl->getControllerClassId(m.component, ccid) != kResultOk ||
                f->vtbl->createInstance(f, ccid, iid(IID_IEditController), &obj) != kResultOk || !obj)
                throw Failure("\"" + cls.name + "\" has no edit controller");
            m.controller = static_cast<IEditController*>(obj);
            m.separateController = true;
            if (m.controller->vtbl->initialize(m.controller, reinterpret_cast<FUnknown*>(&hostApp)) != kResultOk)
                throw Failure("the controller of \"" + cls.name + "\" failed to initialize");
            // A controller of its own starts out knowing nothing of the component's values, so it
            // is given the component's state. A component that cannot save its state is no error
            // here.
            Stream s{{&streamVtbl}, {}, 0};
            if (m.component->vtbl->getState(m.component, &s.face) == kResultOk) {
                // Writing left the position at the end; without the rewind the controller would
                // read nothing.
                s.pos = 0;
                m.controller->vtbl->setComponentState(m.controller, &s.face);
            }
        }
        m.controller->vtbl->setComponentHandler(m.controller, &handler);
        const int n = m.controller->vtbl->getParameterCount(m.controller);
        for (int i = 0; i < n; ++i) {
            ParameterInfo pi{};
            if (m.controller->vtbl->getParameterInfo(m.controller, i, &pi) != kResultOk) continue;
            // The titles are copied as UTF-8, so later lookups by name need no call into the
            // plug-in.
            params_.push_back({pi.id, utf8(pi.title), utf8(pi.shortTitle), utf8(pi.units), pi.stepCount,
                               pi.defaultNormalizedValue, pi.unitId, pi.flags});
        }
    } catch (...) {
        teardown();
        throw;
    }
}

Instance::~Instance() { teardown(); }

// Also runs on a half-built instance, hence the test of each pointer. Processing stops first, then
// the controller goes, then the processor and the component. A second call finds impl_ null and
// does nothing.
void Instance::teardown() noexcept {
    if (!impl_) return;
    Impl& m = *impl_;
    stop();
    if (m.controller) {
        // Detaches the host's handler before the controller is ended.
        m.controller->vtbl->setComponentHandler(m.controller, nullptr);
        // A controller that is part of the component is ended by the component's own terminate, so
        // calling it here too would end the object twice.
        if (m.separateController) m.controller->vtbl->terminate(m.controller);
        m.controller->vtbl->release(m.controller);
    }
    if (m.processor) m.processor->vtbl->release(m.processor);
    if (m.component) {
        m.component->vtbl->terminate(m.component);
        m.component->vtbl->release(m.component);
    }
    delete impl_;
    impl_ = nullptr;
}

// An exact title or short title goes before a match that ignores case. The pointer leads into
// params_ and is null if nothing fits.
const Param* Instance::findParam(const std::string& name) const {
    for (const Param& p : params_)
        if (p.title == name || p.shortTitle == name) return &p;
    for (const Param& p : params_)
        if (lower(p.title) == lower(name) || lower(p.shortTitle) == lower(name)) return &p;
    return nullptr;
}

const Param* Instance::programParam() const {
    for (const Param& p : params_)
        if (p.flags & kIsProgramChange) return &p;
    return nullptr;
}

// Only the controller knows the scale of a parameter, so it does the conversion both ways between
// 0..1 and the plain value.
double Instance::plainOf(ParamID id, double v) const {
    return impl_->controller->vtbl->normalizedParamToPlain(impl_->controller, id, v);
}
double Instance::normalizedOf(ParamID id, double v) const {
    return impl_->controller->vtbl->plainParamToNormalized(impl_->controller, id, v);
}
double Instance::current(ParamID id) const {
    return impl_->controller->vtbl->getParamNormalized(impl_->controller, id);
}
std::string Instance::text(ParamID id, double v) const {
    String128 s{};
    // Empty if the controller has no text for the value.
    if (impl_->controller->vtbl->getParamStringByValue(impl_->controller, id, v, s) != kResultOk) return {};
    return utf8(s);
}

// The names come from the program list of the unit that the program parameter belongs to. If that
// yields none, the parameter's own value texts are used. Without a program parameter the result is
// empty.
std::vector<std::string> Instance::programs() const {
    const Param* pp = programParam();
    if (!pp) return {};
    std::vector<std::string> names;
    void* obj = nullptr;
    IUnitInfo* units = nullptr;
    // The component is asked first and the controller second, as either may offer the unit
    // interface.
    if (impl_->component->vtbl->queryInterface(impl_->component, iid(IID_IUnitInfo), &obj) == kResultOk && obj)
        units = static_cast<IUnitInfo*>(obj);
    else if (impl_->controller->vtbl->queryInterface(impl_->controller, iid(IID_IUnitInfo), &obj) == kResultOk && obj)
        units = static_cast<IUnitInfo*>(obj);
    if (units) {
        ProgramListID list = kNoProgramListId;
        for (int i = 0, n = units->vtbl->getUnitCount(units); i < n; ++i) {
            UnitInfo ui{};
            if (units->vtbl->getUnitInfo(units, i, &ui) == kResultOk && ui.id == pp->unitId) list = ui.programListId;
        }
        // Skipped altogether if the unit has no program list.
        for (int i = 0, n = units->vtbl->getProgramListCount(units); list != kNoProgramListId && i < n; ++i) {
            ProgramListInfo li{};
            if (units->vtbl->getProgramListInfo(units, i, &li) != kResultOk || li.id != list) continue;
            for (int p = 0; p < li.programCount; ++p) {
                String128 s{};
                units->vtbl->getProgramName(units, list, p, s);
                names.push_back(utf8(s));
            }
        }
        units->vtbl->release(units);
    }
    // The steps are spread evenly over 0..1, ends included: a stepCount of 3 gives four names, at
    // 0, 1/3, 2/3 and 1.
    if (names.empty() && pp->stepCount > 0)
        for (int p = 0; p <= pp->stepCount; ++p) names.push_back(text(pp->id, static_cast<double>(p) / pp->stepCount));
    return names;
}

std::vector<char> Instance::state() const {
    Stream s{{&streamVtbl}, {}, 0};
    if (impl_->component->vtbl->getState(impl_->component, &s.face) != kResultOk)
        throw Failure("the plug-in cannot save its state");
    return s.bytes;
}

void Instance::restore(const std::vector<char>& bytes) {
    Stream s{{&streamVtbl}, bytes, 0};
    if (impl_->component->vtbl->setState(impl_->component, &s.face) != kResultOk)
        throw Failure("the plug-in refuses its own state");
    // Each reader moves the position, so the stream is rewound before the next one gets it.
    s.pos = 0;
    if (impl_->controller->vtbl->setComponentState(impl_->controller, &s.face) != kResultOk)
        throw Failure("the controller refuses the component state");
    s.pos = 0;
    // A controller that shares the component's object gets the same bytes through its own setState
    // as well. A separate one has a state of its own, which these bytes are not, so it is left
    // out.
    if (!impl_->separateController && impl_->controller->vtbl->setState(impl_->controller, &s.face) != kResultOk)
        throw Failure("the controller refuses the state");
}

std::vector<char> Instance::controllerState() const {
    Stream s{{&streamVtbl}, {}, 0};
    if (impl_->controller->vtbl->getState(impl_->controller, &s.face) != kResultOk)
        throw Failure("the controller cannot save its state");
    return s.bytes;
}

// Takes the two parts of a preset separately. Both the component and the controller see the
// component part, and then the controller gets its own part, if there is one.
void Instance::loadPreset(const std::vector<char>& component, const std::vector<char>& controller) {
    Stream s{{&streamVtbl}, component, 0};
    if (impl_->component->vtbl->setState(impl_->component, &s.face) != kResultOk)
        throw Failure("the plug-in refuses its component state");
    s.pos = 0;
    if (impl_->controller->vtbl->setComponentState(impl_->controller, &s.face) != kResultOk)
        throw Failure("the controller refuses its component state");
    if (controller.empty()) return;
    Stream c{{&streamVtbl}, controller, 0};
    if (impl_->controller->vtbl->setState(impl_->controller, &c.face) != kResultOk)
        throw Failure("the controller refuses its controller state");
}

// The order follows the VST 3 life cycle: buses and sample size are agreed and the setup is made
// while the plug-in is inactive, then it is activated, and only then does processing begin.
// maxBlock is the largest block process() may pass.
void Instance::start(double rate, int maxBlock, int32 mode) {
    Impl& m = *impl_;
    IComponent* c = m.component;
    if (c->vtbl->getBusCount(c, kAudio, kInput) < 1 || c->vtbl->getBusCount(c, kAudio, kOutput) < 1)
        throw Failure("the plug-in has no audio input or output bus");
    SpeakerArrangement ins[1] = {kStereo}, outs[1] = {kStereo};
    if (m.processor->vtbl->setBusArrangements(m.processor, ins, 1, outs, 1) != kResultOk)
        throw Failure("the plug-in refuses stereo in, stereo out");
    c->vtbl->activateBus(c, kAudio, kInput, 0, true);
    c->vtbl->activateBus(c, kAudio, kOutput, 0, true);
    if (m.processor->vtbl->canProcessSampleSize(m.processor, kSample32) != kResultOk)
        throw Failure("the plug-in cannot process 32-bit samples");
    ProcessSetup setup{mode, kSample32, maxBlock, rate};
    char r[64];
    std::snprintf(r, sizeof r, "%g Hz", rate);
    if (m.processor->vtbl->setupProcessing(m.processor, &setup) != kResultOk)
        throw Failure(std::string("the plug-in does not support a sample rate of ") + r);
    if (c->vtbl->setActive(c, true) != kResultOk) throw Failure(std::string("the plug-in cannot be activated at ") + r);
    // Set as soon as the call has succeeded, so that if a later step throws, stop() undoes just
    // what was done.
    m.active = true;
    const tresult p = m.processor->vtbl->setProcessing(m.processor, true);
    // kNotImplemented is accepted because a plug-in may have nothing to do in this call.
    if (p != kResultOk && p != kNotImplemented) throw Failure("setProcessing(true) failed");
    m.processing = true;

    // The time starts again from zero at each start. The state flags tell the plug-in which of the
    // fields it may read.
    m.context = {};
    m.context.state = kPlaying | kTempoValid | kTimeSigValid | kContTimeValid;
    m.context.sampleRate = rate;
    m.context.tempo = 120;
    m.context.timeSigNumerator = 4;
    m.context.timeSigDenominator = 4;
    m.inBus.numChannels = 2;
    m.outBus.numChannels = 2;
    m.data.processMode = mode;
    m.data.symbolicSampleSize = kSample32;
    m.data.numInputs = 1;
    m.data.numOutputs = 1;
    // These pointers lead to members of the Impl and stay valid from block to block, so process()
    // sets only the buffers, the length and the silence flags.
    m.data.inputs = &m.inBus;
    m.data.outputs = &m.outBus;
    m.data.inputParameterChanges = &m.in.face;
    m.data.outputParameterChanges = &m.out.face;
    m.data.inputEvents = &m.inEvents;
    m.data.outputEvents = &m.outEvents;
    m.data.processContext = &m.context;
}

// Reverses the last two steps of start(). The flags make it harmless to call twice, or before
// start().
void Instance::stop() {
    Impl& m = *impl_;
    if (m.processing) m.processor->vtbl->setProcessing(m.processor, false);
    m.processing = false;
    if (m.active) m.component->vtbl->setActive(m.component, false);
    m.active = false;
}

uint32 Instance::tailSamples() const { return impl_->processor->vtbl->getTailSamples(impl_->processor); }

// Only queues the value; the processor sees it in the next process(), at `offset` samples into
// that block. With `controller` set the controller learns it at once, so that current() agrees.
void Instance::change(ParamID id, double v, int offset, bool controller) {
    if (controller) impl_->controller->vtbl->setParamNormalized(impl_->controller, id, v);
    Queue* q = impl_->in.find(id);
    // Reached by the 65th different parameter in one block; further points for one that already
    // has a queue do not count.
    if (!q) throw Failure("too many parameter changes in one block");
    queueAdd(q, offset, v, nullptr);
}

// Needs a successful start(). `in` and `out` each hold two channel pointers with room for `frames`
// samples, and `frames` must not exceed the maxBlock given to start().
void Instance::process(float* const* in, float* const* out, int frames) {
    Impl& m = *impl_;
    // Cleared for each block: the input is not declared silent, and flags the plug-in set on the
    // previous output do not linger.
    m.inBus.silenceFlags = 0;
    m.outBus.silenceFlags = 0;
    m.inBus.channelBuffers32 = const_cast<float**>(in);
    m.outBus.channelBuffers32 = const_cast<float**>(out);
    m.data.numSamples = frames;
    m.out.clear();
    const tresult r = m.processor->vtbl->process(m.processor, &m.data);
    // Emptied before the result is checked, so a failed block's changes are not sent again with
    // the next one.
    m.in.clear();
    if (r != kResultOk) throw Failure("process failed");
    // What the processor reports goes to the controller, as a host's parameter sync does.
    if (m.separateController)
        for (int i = 0; i < m.out.count; ++i)
            if (const Queue& q = m.out.queues[i]; q.count > 0)
                m.controller->vtbl->setParamNormalized(m.controller, q.id, q.values[q.count - 1]);
    // Moved on only after the call, so the plug-in sees the position of a block's first sample: 0,
    // 512, 1024 for blocks of 512.
    m.context.projectTimeSamples += frames;
    m.context.continousTimeSamples += frames;
}

}  // namespace host
