/*
 * Wraps calls into host function tables so that a missing object, table or entry turns into a
 * neutral result instead of a crash. Edit calls answer kResultFalse, counts answer 0 and lookups
 * answer null, which lets the audio path loop over absent data without checks of its own. Marking
 * the project dirty takes more steps: it queries a second interface, calls it and gives the
 * reference back.
 */
#include <cstring>

#include "kelvra/vst3/hostcalls.h"

namespace kelvra::vst3 {

using namespace kelvra::abi;

namespace {

// Views the ID's bytes in place as the char pointer queryInterface expects; the result is valid as
// long as the ID is.
const char* iidOf(const UID16& id) { return reinterpret_cast<const char*>(id.data()); }

}  // namespace

tresult componentHandler_beginEdit(IComponentHandler* h, ParamID id) noexcept {
    // The tests run left to right, each making the next dereference possible, so their order
    // matters here and in the functions below.
    if (!h || !h->vtbl || !h->vtbl->beginEdit) return kResultFalse;
    return h->vtbl->beginEdit(h, id);
}

tresult componentHandler_performEdit(IComponentHandler* h, ParamID id, ParamValue value) noexcept {
    if (!h || !h->vtbl || !h->vtbl->performEdit) return kResultFalse;
    return h->vtbl->performEdit(h, id, value);
}

tresult componentHandler_endEdit(IComponentHandler* h, ParamID id) noexcept {
    if (!h || !h->vtbl || !h->vtbl->endEdit) return kResultFalse;
    return h->vtbl->endEdit(h, id);
}

void componentHandler_latencyChanged(IComponentHandler* h) noexcept {
    if (!h || !h->vtbl || !h->vtbl->restartComponent) return;
    h->vtbl->restartComponent(h, kLatencyChanged);
}

void componentHandler_paramValuesChanged(IComponentHandler* h) noexcept {
    if (!h || !h->vtbl || !h->vtbl->restartComponent) return;
    h->vtbl->restartComponent(h, kParamValuesChanged);
}

tresult componentHandler_setDirty(IComponentHandler* h) noexcept {
    if (!h || !h->vtbl || !h->vtbl->queryInterface) return kNotImplemented;
    void* obj = nullptr;
    // A successful answer with a null object is treated like a refusal, and there is then nothing
    // to release.
    if (h->vtbl->queryInterface(h, iidOf(IID_IComponentHandler2), &obj) != kResultOk || !obj) return kNotImplemented;
    auto* h2 = static_cast<IComponentHandler2*>(obj);
    tresult r = kNotImplemented;
    // If the second interface lacks the entry, the result stays kNotImplemented, but control still
    // reaches the release.
    if (h2->vtbl && h2->vtbl->setDirty) r = h2->vtbl->setDirty(h2, 1);
    // queryInterface hands over a counted reference; without this call each dirty mark would leak
    // one.
    funknown_release(h2);
    return r;
}

void funknown_addRef(void* object) noexcept {
    // Works for any interface pointer because VST 3 tables begin with the three FUnknown entries.
    // Passing something that is not such an object would call through arbitrary memory.
    auto* u = static_cast<FUnknown*>(object);
    if (!u || !u->vtbl || !u->vtbl->addRef) return;
    u->vtbl->addRef(u);
}

void funknown_release(void* object) noexcept {
    auto* u = static_cast<FUnknown*>(object);
    if (!u || !u->vtbl || !u->vtbl->release) return;
    u->vtbl->release(u);
}

int32 getParameterChangeCount(IParameterChanges* c) noexcept {
    if (!c || !c->vtbl || !c->vtbl->getParameterCount) return 0;
    return c->vtbl->getParameterCount(c);
}

IParamValueQueue* getParameterData(IParameterChanges* c, int32 index) noexcept {
    if (!c || !c->vtbl || !c->vtbl->getParameterData) return nullptr;
    return c->vtbl->getParameterData(c, index);
}

ParamID getParameterId(IParamValueQueue* q) noexcept {
    // Parameter ID 0 can also be a real one, so a caller that must tell the cases apart has to
    // test the queue first.
    if (!q || !q->vtbl || !q->vtbl->getParameterId) return 0;
    return q->vtbl->getParameterId(q);
}

int32 getPointCount(IParamValueQueue* q) noexcept {
    if (!q || !q->vtbl || !q->vtbl->getPointCount) return 0;
    return q->vtbl->getPointCount(q);
}

tresult getPoint(IParamValueQueue* q, int32 index, int32* sampleOffset, ParamValue* value) noexcept {
    if (!q || !sampleOffset || !value || !q->vtbl || !q->vtbl->getPoint) return kResultFalse;
    // The host writes to a local, which protects *value on failure. The sample offset goes to the
    // host directly and may change even then.
    ParamValue local = 0;
    tresult r = q->vtbl->getPoint(q, index, sampleOffset, &local);
    if (r == kResultOk) *value = local;
    return r;
}

bool addOutputPoint(IParameterChanges* c, ParamID id, int32 sampleOffset, ParamValue value) noexcept {
    if (!c || !c->vtbl || !c->vtbl->addParameterData) return false;
    int32 queueIndex = 0;
    // The interface takes the ID by address and reports a queue index, which is not needed because
    // the queue itself is returned.
    IParamValueQueue* q = c->vtbl->addParameterData(c, &id, &queueIndex);
    if (!q || !q->vtbl || !q->vtbl->addPoint) return false;
    int32 pointIndex = 0;
    return q->vtbl->addPoint(q, sampleOffset, value, &pointIndex) == kResultOk;
}

int32 getEventCount(IEventList* l) noexcept {
    if (!l || !l->vtbl || !l->vtbl->getEventCount) return 0;
    return l->vtbl->getEventCount(l);
}

tresult getEvent(IEventList* l, int32 index, Event* e) noexcept {
    if (!l || !e || !l->vtbl || !l->vtbl->getEvent) return kResultFalse;
    return l->vtbl->getEvent(l, index, e);
}

uint16 getEventType(const Event* e) noexcept { return e ? e->type : 0; }

// Gives the address of the union member without looking at the event's type; the caller must have
// checked that it is a note-on.
const NoteOnEvent* getNoteOnEvent(const Event* e) noexcept { return e ? &e->noteOn : nullptr; }

const NoteOffEvent* getNoteOffEvent(const Event* e) noexcept { return e ? &e->noteOff : nullptr; }

Sample32** getChannelBuffers32(const AudioBusBuffers* bus) noexcept { return bus ? bus->channelBuffers32 : nullptr; }

void addEvent(IEventList* l, Event& e) noexcept {
    if (!l || !l->vtbl || !l->vtbl->addEvent) return;
    l->vtbl->addEvent(l, &e);
}

}  // namespace kelvra::vst3
