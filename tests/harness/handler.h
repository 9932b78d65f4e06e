// RecordingHandler: the host's component handler as an edit controller sees it, recording
// every call in order.
//
// It is one object with two faces, IComponentHandler and IComponentHandler2, sharing one
// reference count. queryInterface on either face answers IComponentHandler and FUnknown (with
// the IComponentHandler face), and IComponentHandler2 only while that face is enabled (per
// instance, at construction or later), as hosts differ in offering it.
//
// Each method records its call, then runs the hook (if any), then answers what was set for
// it (kResultOk by default). The hook runs inside the method, so a test can call back into
// the plug-in from there (a host answering beginEdit by reading the parameter, say); calls
// made from inside a hook are recorded with a greater depth.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "harness/unknown.h"

namespace kelvra::testing {

class RecordingHandler {
public:
    enum class Method {
        BeginEdit,
        PerformEdit,
        EndEdit,
        RestartComponent,
        SetDirty,
        RequestOpenEditor,
        StartGroupEdit,
        FinishGroupEdit,
    };
    static constexpr int kMethods = 8;

    struct Call {
        Call(Method m, abi::ParamID i = 0, abi::ParamValue v = 0, abi::int32 f = 0, std::string n = {})
            : method(m), id(i), value(v), flags(f), name(std::move(n)) {}

        Method method;
        abi::ParamID id;        // beginEdit, performEdit, endEdit
        abi::ParamValue value;  // performEdit
        abi::int32 flags;       // restartComponent: the flags; setDirty: the state (0 or 1)
        std::string name;       // requestOpenEditor (empty for null)
        int depth = 0;          // 0: called by the plug-in; n: from inside n hooks

        bool operator==(const Call&) const = default;
    };
    using Hook = std::function<void(const Call&)>;

    explicit RecordingHandler(bool withHandler2 = true);
    RecordingHandler(const RecordingHandler&) = delete;
    RecordingHandler& operator=(const RecordingHandler&) = delete;

    abi::IComponentHandler* iface() noexcept { return &face_.abi; }
    abi::IComponentHandler2* iface2() noexcept { return &face2_.abi; }
    RefCount& refs() noexcept { return refs_; }

    void enableHandler2(bool on) noexcept { handler2_ = on; }
    bool handler2Enabled() const noexcept { return handler2_; }

    const std::vector<Call>& calls() const noexcept { return calls_; }
    std::vector<Call> calls(Method m) const;
    int count(Method m) const;
    void clear() { calls_.clear(); }

    void answer(Method m, abi::tresult result) noexcept { answers_[static_cast<int>(m)] = result; }
    void setHook(Hook hook) { hook_ = std::move(hook); }

    // Shorthands for the expected side of a comparison with calls().
    static Call beginEdit(abi::ParamID id) { return {Method::BeginEdit, id}; }
    static Call performEdit(abi::ParamID id, abi::ParamValue v) { return {Method::PerformEdit, id, v}; }
    static Call endEdit(abi::ParamID id) { return {Method::EndEdit, id}; }
    static Call restartComponent(abi::int32 flags) { return {Method::RestartComponent, 0, 0, flags}; }
    static Call setDirty(bool state) { return {Method::SetDirty, 0, 0, state ? 1 : 0}; }

private:
    struct Thunks;

    abi::tresult handle(Call call);
    void* lookup(const void* iid) noexcept;

    Face<abi::IComponentHandler, RecordingHandler> face_;
    Face<abi::IComponentHandler2, RecordingHandler> face2_;
    RefCount refs_;
    bool handler2_;
    std::vector<Call> calls_;
    abi::tresult answers_[kMethods] = {};
    Hook hook_;
    int depth_ = 0;
};

const char* name(RecordingHandler::Method m) noexcept;
// For gtest's messages.
void PrintTo(const RecordingHandler::Call& call, std::ostream* os);

}  // namespace kelvra::testing
