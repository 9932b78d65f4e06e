/*
 * Plays the host side of the component handler interfaces and records what is called on it. Each
 * edit, restart or host request becomes a Call that goes through handle(), which logs it, runs the
 * optional hook and returns the answer set for that method. Two interface faces share one owner,
 * one reference count and one log, so calls made through either stay in order.
 */
#include "harness/handler.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <utility>

namespace kelvra::testing {

struct RecordingHandler::Thunks {
    using H1 = abi::IComponentHandler;
    using H2 = abi::IComponentHandler2;

    // self is the address of either face_ or face2_, so Abi must name the interface whose vtable
    // holds the thunk; otherwise the owner would be read through the wrong face type.
    template <class Abi>
    static RecordingHandler& of(void* self) {
        return Face<Abi, RecordingHandler>::of(self);
    }
    template <class Abi>
    static abi::tresult queryInterface(void* self, const abi::TUID iid, void** obj) {
        RecordingHandler& h = of<Abi>(self);
        return answerQuery(h.lookup(iid), h.refs_, obj);
    }
    template <class Abi>
    static abi::uint32 addRef(void* self) {
        return of<Abi>(self).refs_.addRef();
    }
    template <class Abi>
    static abi::uint32 release(void* self) {
        return of<Abi>(self).refs_.release();
    }

    static abi::tresult beginEdit(void* self, abi::ParamID id) { return of<H1>(self).handle({Method::BeginEdit, id}); }
    static abi::tresult performEdit(void* self, abi::ParamID id, abi::ParamValue v) {
        return of<H1>(self).handle({Method::PerformEdit, id, v});
    }
    static abi::tresult endEdit(void* self, abi::ParamID id) { return of<H1>(self).handle({Method::EndEdit, id}); }
    static abi::tresult restartComponent(void* self, abi::int32 flags) {
        // Call is filled by position: method, id, value, flags, name. The zeros skip fields this
        // method has no use for.
        return of<H1>(self).handle({Method::RestartComponent, 0, 0, flags});
    }

    static abi::tresult setDirty(void* self, abi::TBool state) {
        return of<H2>(self).handle({Method::SetDirty, 0, 0, state});
    }
    static abi::tresult requestOpenEditor(void* self, abi::FIDString name) {
        // A null name is stored as "", since building a string from a null pointer is undefined.
        return of<H2>(self).handle({Method::RequestOpenEditor, 0, 0, 0, name ? name : ""});
    }
    static abi::tresult startGroupEdit(void* self) { return of<H2>(self).handle({Method::StartGroupEdit}); }
    static abi::tresult finishGroupEdit(void* self) { return of<H2>(self).handle({Method::FinishGroupEdit}); }

    static constexpr abi::IComponentHandlerVtbl vtbl = {queryInterface<H1>, addRef<H1>, release<H1>,     beginEdit,
                                                        performEdit,        endEdit,    restartComponent};
    static constexpr abi::IComponentHandler2Vtbl vtbl2 = {queryInterface<H2>, addRef<H2>,     release<H2>,    setDirty,
                                                          requestOpenEditor,  startGroupEdit, finishGroupEdit};
};

RecordingHandler::RecordingHandler(bool withHandler2)
    : face_{{&Thunks::vtbl}, this}, face2_{{&Thunks::vtbl2}, this}, handler2_(withHandler2) {}

std::vector<RecordingHandler::Call> RecordingHandler::calls(Method m) const {
    std::vector<Call> out;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out), [m](const Call& c) { return c.method == m; });
    return out;
}

int RecordingHandler::count(Method m) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [m](const Call& c) { return c.method == m; }));
}

// Logs before running the hook, so a call made from inside the hook lands after its outer call. If
// a hook on performEdit triggers restartComponent, the log holds performEdit at depth 0, then
// restartComponent at depth 1.
abi::tresult RecordingHandler::handle(Call call) {
    call.depth = depth_;
    calls_.push_back(call);
    if (hook_) {
        Hook hook = hook_;  // the hook may replace itself
        ++depth_;
        // Gets the local copy, not the element of calls_, which nested calls may reallocate.
        hook(call);
        --depth_;
    }
    // Read after the hook, so an answer changed there already applies to this call. The method's
    // value is the index.
    return answers_[static_cast<int>(call.method)];
}

void* RecordingHandler::lookup(const void* iid) noexcept {
    if (abi::SameUID(iid, abi::IID_IComponentHandler) || abi::SameUID(iid, abi::IID_FUnknown)) return &face_.abi;
    // Without handler2_ the second interface is denied, though face2_ exists, which lets a test
    // act as a host that lacks it.
    if (handler2_ && abi::SameUID(iid, abi::IID_IComponentHandler2)) return &face2_.abi;
    return nullptr;
}

const char* name(RecordingHandler::Method m) noexcept {
    using M = RecordingHandler::Method;
    switch (m) {
        case M::BeginEdit:
            return "beginEdit";
        case M::PerformEdit:
            return "performEdit";
        case M::EndEdit:
            return "endEdit";
        case M::RestartComponent:
            return "restartComponent";
        case M::SetDirty:
            return "setDirty";
        case M::RequestOpenEditor:
            return "requestOpenEditor";
        case M::StartGroupEdit:
            return "startGroupEdit";
        case M::FinishGroupEdit:
            return "finishGroupEdit";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

// GoogleTest finds this by argument-dependent lookup when it prints a Call. An outer performEdit
// on id 7 with 0.5 reads: performEdit(id 7, value 0.5, flags 0). The state given to setDirty shows
// up as flags.
void PrintTo(const RecordingHandler::Call& c, std::ostream* os) {
    *os << name(c.method) << "(id " << c.id << ", value " << c.value << ", flags " << c.flags;
    if (!c.name.empty()) *os << ", \"" << c.name << '"';
    if (c.depth) *os << ", depth " << c.depth;
    *os << ')';
}

}  // namespace kelvra::testing
