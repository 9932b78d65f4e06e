// The editor view through the real ABI: createView on the edit controller, the IPlugView and
// content-scale tables, timers on the host frame's run loop, and what an editor reaches
// through its context. The host side is the harness's PlugFrame, RunLoop and
// RecordingHandler; the editor is a recording test editor made by a registered test class.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/handler.h"
#include "harness/param_changes.h"
#include "harness/plug_frame.h"
#include "harness/process_data.h"
#include "harness/runtime.h"
#include "kelvra/base/errors.h"
#include "kelvra/runtime/factory_programs.h"
#include "kelvra/runtime/timer.h"
#include "kelvra/vst3/editor_host.h"
#include "kelvra/vst3/entries.h"
#include "kelvra/vst3/trampolines_view.h"

namespace kelvra::abi {
// For the comparisons and messages below (found by argument lookup).
bool operator==(const ViewRect& a, const ViewRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
void PrintTo(const ViewRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace kelvra::abi

namespace kelvra::vst3 {
namespace {

using namespace kelvra::abi;
using namespace std::chrono_literals;
using testing::iid;
using testing::Instance;
using testing::PlugFrame;
using testing::RecordingHandler;
using testing::RunLoop;

constexpr std::uint32_t kProgramParam = 8;
// The pointer is never dereferenced here; the view passes it on as a plain number. 0x4400017 is
// 71303191 in decimal, so a successful attach is logged as "attach X11EmbedWindowID 71303191".
void* const kParent = reinterpret_cast<void*>(std::uintptr_t{0x4400017});

// ---- The test editor ----

// Owned by the test, so it outlives the editor and tells what happened to it.
struct EditorLog {
    // Editor callbacks append here in call order, and most tests compare the whole list. A new
    // event in a test editor therefore changes the expected lists of every test that triggers it.
    std::vector<std::string> events;
    // Set by the editor's constructor and nulled by its destructor, so it may be used just while
    // an editor is alive. A test that lets the view go during a call copies the pointer first.
    EditorContext* ctx = nullptr;
    EditorSize initial{454, 120};
    // A default-constructed Error means success. Tests assign one of these to make the next
    // matching callback report failure, and assign {} to go back to success.
    Error attachError, resizeError, scaleError;
    bool throwInAttach = false;
    bool handled = true;
    // The default raises each side to a minimum of 100 by 50 and leaves larger sides alone: 15x15
    // becomes 100x50, while 300x200 stays. It is a std::function so that a test can swap the rule
    // while the editor is open.
    std::function<EditorSize(EditorSize)> constrain = [](EditorSize s) {
        return EditorSize{std::max(s.Width, 100), std::max(s.Height, 50)};
    };
    // Hooks run inside the editor's Attach and Remove, after the event is logged. They let a test
    // call back into the view, or look at the frame and the loop, at exactly that moment.
    std::function<void()> onAttach, onRemove;

    void add(std::string e) { events.push_back(std::move(e)); }
};

class RecordingEditor : public EditorView {
public:
    RecordingEditor(EditorLog& log, EditorContext& ctx) : log_(log) { log_.ctx = &ctx; }
    // The destructor writes to the log, so the log has to outlive the editor. "destroyed" is how
    // the tests see that the last reference to a view really ended its editor.
    ~RecordingEditor() override {
        log_.add("destroyed");
        log_.ctx = nullptr;
    }
    // The order matters: the event is logged first, then the hook runs, then the throw or the
    // error follows. A timer started by the hook therefore already exists when the attempt fails,
    // which is what the failed-attach test needs.
    Error Attach(EditorPlatform platform, std::uintptr_t parent) override {
        log_.add("attach " + std::string(platform) + " " + std::to_string(parent));
        if (log_.onAttach) log_.onAttach();
        if (log_.throwInAttach) throw std::runtime_error("editor broke");
        return log_.attachError;
    }
    EditorSize InitialSize() override { return log_.initial; }
    void Remove() override {
        log_.add("remove");
        if (log_.onRemove) log_.onRemove();
    }
    Error Resize(EditorSize s) override {
        // Logged before the result is returned, so a size that the editor refuses still shows up
        // as an event. That distinguishes a refusal by the editor from a rectangle the view
        // rejected without asking.
        log_.add("resize " + std::to_string(s.Width) + "x" + std::to_string(s.Height));
        return log_.resizeError;
    }
    bool SupportsPlatform(EditorPlatform platform) override { return platform == X11EmbedWindowID; }

protected:
    EditorLog& log_;
};

// The second base class is the whole difference to the view: the same editor without EditorInput
// gets no keys, wheel or focus. The inherited constructor keeps the (log, ctx) signature that
// View::open<E>() relies on.
class InputEditor final : public RecordingEditor, public EditorInput {
public:
    using RecordingEditor::RecordingEditor;
    // Returns nothing, so log.handled has no say in it. That is why onFocus still answers
    // kResultOk in the input test after handled is set to false.
    void OnFocus(bool on) override { log_.add(std::string("focus ") + (on ? "1" : "0")); }
    bool OnKey(EditorKey k, bool down) override {
        log_.add("key " + std::to_string(k.Character) + " " + std::to_string(k.Code) + " " +
                 std::to_string(k.Modifiers) + (down ? " down" : " up"));
        return log_.handled;
    }
    bool OnWheel(float d) override {
        log_.add("wheel " + std::to_string(d));
        return log_.handled;
    }
};

class ResizingEditor final : public RecordingEditor, public ResizableEditor {
public:
    using RecordingEditor::RecordingEditor;
    EditorSize ConstrainSize(EditorSize s) override { return log_.constrain(s); }
};

class ScalingEditor final : public RecordingEditor, public ScalableEditor {
public:
    using RecordingEditor::RecordingEditor;
    Error SetScaleFactor(float f) override {
        // std::to_string prints a float with six decimals, so a factor of 1.5 is logged as "scale
        // 1.500000".
        log_.add("scale " + std::to_string(f));
        return log_.scaleError;
    }
};

// A processor with eight parameters and three factory programs whose editor the test picks;
// it also records the view's trace points.
struct EditorProbe : testing::Probe,
                     framework::EditorProvider,
                     framework::HostCallObserver,
                     framework::FactoryProgramProvider {
    // While this is empty CreateEditor returns null, which the view code has to take as "no
    // editor". View::open() fills it before it asks for a view.
    std::function<std::unique_ptr<EditorView>(EditorContext&)> make;
    std::vector<std::string> traces;

    std::unique_ptr<EditorView> CreateEditor(EditorContext& ctx) override { return make ? make(ctx) : nullptr; }
    // Lets through the calls on the view and createView and drops other host calls, so that tests
    // can compare the trace list exactly. The method name is copied into a string of the list's
    // own.
    void ObserveHostCall(const framework::HostCall& c) override {
        if (c.Method.starts_with("IPlugView.") || c.Method == "IEditController.createView")
            traces.emplace_back(c.Method);
    }
    // Empty on purpose of the tests: they look at the program parameter and at the notice to the
    // host, not at what a program does to the sound.
    void ApplyFactoryProgram(std::int32_t) override {}
    framework::FactoryProgramList FactoryPrograms() override {
        // Three names on parameter 8 give the program indexes 0 to 2, so the normalized value 1.0
        // selects index 2, the last one.
        return {1, "Programs", kProgramParam, {"A", "B", "C"}, 0};
    }
};

// Reads the handle out of the view object behind the interface pointer. The cast holds only for
// views made by this module, whose PlugView starts with the IPlugView part. Tests use the handle
// to call a PlugView entry directly, past the function table.
std::uintptr_t handleOf(IPlugView* v) { return reinterpret_cast<vst3::PlugView*>(v)->viewHandle; }

class View : public ::testing::Test {
protected:
    // E picks which optional editor interfaces the view will find. The result is stored in view
    // even when it is null, so TearDown can tell whether there is something to release. Release
    // the previous view before opening another, or its pointer is lost.
    template <class E = RecordingEditor>
    IPlugView* open() {
        in.made->make = [this](EditorContext& ctx) { return std::make_unique<E>(log, ctx); };
        view = in.ctl->vtbl->createView(in.ctl, kEditor);
        return view;
    }
    // googletest runs this before the fixture's members are destroyed, so the editor's last
    // callbacks still find the log, the instance and the frame. The null check covers tests that
    // have already let the view go.
    void TearDown() override {
        if (view) view->vtbl->release(view);
        view = nullptr;
    }
    // Gives up the fixture's reference and clears the pointer so that TearDown does not release it
    // again. It needs a non-null view. Hooks also call it from inside a running view call, to play
    // a host that lets go in the middle.
    void release() {
        view->vtbl->release(view);
        view = nullptr;
    }
    tresult attach() { return view->vtbl->attached(view, kParent, kPlatformTypeX11EmbedWindowID); }
    tresult removed() { return view->vtbl->removed(view); }
    ViewRect size() {
        // Starts from values that no expected rectangle has, so a getSize that answered kResultOk
        // without writing anything would still fail the comparison.
        ViewRect r{-1, -1, -1, -1};
        EXPECT_EQ(view->vtbl->getSize(view, &r), kResultOk);
        return r;
    }
    std::vector<RunLoop::Op> loopOps(const RunLoop& loop) {
        std::vector<RunLoop::Op> ops;
        for (const auto& r : loop.log()) ops.push_back(r.op);
        return ops;
    }

    // Members are destroyed in reverse order, so the log, declared first, goes last. Editors hold
    // a reference to it and write to it even from their destructors.
    EditorLog log;
    Instance<EditorProbe> in;
    PlugFrame frame;  // outlives the view: TearDown releases it first
    IPlugView* view = nullptr;
};

// ---- Creation ----

// "editor" and "view" (the name some hosts ask with) make the editor's view; any other name,
// and none, makes nothing, not even an editor.
TEST_F(View, CreatedForTheNamesEditorAndViewOnly) {
    ASSERT_TRUE(in.ok());
    in.made->make = [this](EditorContext& ctx) { return std::make_unique<RecordingEditor>(log, ctx); };
    // The match is exact: other letter case, a trailing space, a longer word and a mere prefix are
    // all refused.
    for (const char* name : {"Editor", "EDITOR", "editor ", "", "editor2", "View", "view ", "views", "vie"})
        EXPECT_EQ(in.ctl->vtbl->createView(in.ctl, name), nullptr) << name;
    EXPECT_EQ(in.ctl->vtbl->createView(in.ctl, nullptr), nullptr);
    EXPECT_TRUE(log.events.empty());  // no editor was even made
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(size(), (ViewRect{0, 0, 454, 120}));
    // Ten refused calls came before this one, nine names and the null, and none of them left a
    // trace. A refused name is turned away before the call is reported to the observer.
    EXPECT_EQ(in.made->traces, (std::vector<std::string>{"IEditController.createView"}));
    release();
    EXPECT_EQ(log.events, (std::vector<std::string>{"destroyed"}));

    view = in.ctl->vtbl->createView(in.ctl, "view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(size(), (ViewRect{0, 0, 454, 120}));
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(in.made->traces, (std::vector<std::string>{"IEditController.createView", "IEditController.createView"}));
}

TEST_F(View, NoViewWithoutAnEditorOrWithAnEmptyInitialSize) {
    ASSERT_TRUE(in.ok());
    in.made->make = nullptr;
    EXPECT_EQ(in.ctl->vtbl->createView(in.ctl, kEditor), nullptr);
    for (EditorSize bad : {EditorSize{0, 0}, EditorSize{0, 120}, EditorSize{454, 0}, EditorSize{-5, 10}}) {
        // A fresh log for each size, since the expected list is exact. Replacing the log also
        // resets ctx, so do it only while no editor is alive.
        log = EditorLog{};
        log.initial = bad;
        EXPECT_EQ(open(), nullptr) << bad.Width << "x" << bad.Height;
        // The editor has to be built before it can be asked for its initial size. When that size
        // is not positive in both directions the editor is thrown away again, so "destroyed"
        // appears although no view came out.
        EXPECT_EQ(log.events, (std::vector<std::string>{"destroyed"}));
    }
    // A processor without an editor provider.
    Instance<> plain;
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.ctl->vtbl->createView(plain.ctl, kEditor), nullptr);
}

TEST_F(View, HoldsTheComponentForItsLifetime) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    // Taken while the host still holds its references. Afterwards the handle serves to look the
    // component up in the registry: found while the view lives, gone once the view is released.
    const std::uintptr_t h = in.handle();
    in.releaseAll();  // the host's references are gone; the view's keeps the instance
    ASSERT_NE(getComponent(h), nullptr);
    EXPECT_EQ(size(), (ViewRect{0, 0, 454, 120}));
    release();
    EXPECT_EQ(getComponent(h), nullptr);
    EXPECT_EQ(log.events, (std::vector<std::string>{"destroyed"}));
}

TEST_F(View, FailureInCreateEditorGivesNoView) {
    ASSERT_TRUE(in.ok());
    in.made->make = [](EditorContext&) -> std::unique_ptr<EditorView> { throw std::runtime_error("no art"); };
    ::testing::internal::CaptureStderr();
    // The exception must not cross the C function table into the host. The entry catches it,
    // writes its own name and the exception's text to stderr, and returns a null view.
    EXPECT_EQ(in.ctl->vtbl->createView(in.ctl, kEditor), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("kelvra: panic in EditControllerCreateView: no art\n"),
              std::string::npos);
}

// ---- Identity and references ----

// An object of the module answers each of `own` with itself and each of `refused` with
// nothing; a null ID or result pointer is an invalid argument. After each answered query's
// release, `remaining` references are left.
template <class Object>
void expectIdentity(Object* o, std::initializer_list<const UID16*> own, std::initializer_list<const UID16*> refused,
                    uint32 remaining) {
    // The variable points at itself, so it starts out non-null. Finding nullptr afterwards proves
    // that the call cleared the result and did not merely leave it alone.
    void* obj = &obj;
    EXPECT_EQ(o->vtbl->queryInterface(o, nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(o->vtbl->queryInterface(o, iid(**own.begin()), nullptr), kInvalidArgument);
    for (const UID16* id : own) {
        ASSERT_EQ(o->vtbl->queryInterface(o, iid(*id), &obj), kResultOk);
        EXPECT_EQ(obj, o);
        // An answered query adds one reference, so this release brings the count back to where it
        // was. The expected number is 1 for a view that only the fixture holds, and 2 for a
        // handler held by its starter and by the loop.
        EXPECT_EQ(o->vtbl->release(o), remaining);
    }
    for (const UID16* id : refused) {
        // Filled again on each round, because the previous refusal left null behind and would hide
        // a call that forgets to clear the result.
        obj = &obj;
        EXPECT_EQ(o->vtbl->queryInterface(o, iid(*id), &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
}

TEST_F(View, QueryInterfaceAndReferences) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    expectIdentity(view, {&IID_FUnknown, &IID_IPlugView},
                   {&IID_IPlugViewContentScaleSupport, &IID_IPlugFrame, &IID_IEditController, &IID_LinuxITimerHandler,
                    &IID_IComponent},
                   1);
    EXPECT_EQ(view->vtbl->addRef(view), 2u);
    EXPECT_EQ(view->vtbl->release(view), 1u);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(View, ContentScalePartSharesTheViewsIdentityAndCount) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open<ScalingEditor>(), nullptr);
    void* obj = nullptr;
    ASSERT_EQ(view->vtbl->queryInterface(view, iid(IID_IPlugViewContentScaleSupport), &obj), kResultOk);
    auto* scale = static_cast<IPlugViewContentScaleSupport*>(obj);
    // The two interfaces have different addresses because each needs its own function table, yet
    // they belong to one object with one reference count. A query through either one leads back to
    // the same two pointers.
    EXPECT_NE(static_cast<void*>(scale), static_cast<void*>(view));
    EXPECT_EQ(scale->vtbl->addRef(scale), 3u);
    ASSERT_EQ(scale->vtbl->queryInterface(scale, iid(IID_IPlugView), &obj), kResultOk);
    EXPECT_EQ(obj, view);
    ASSERT_EQ(scale->vtbl->queryInterface(scale, iid(IID_IPlugViewContentScaleSupport), &obj), kResultOk);
    EXPECT_EQ(obj, scale);
    // The count so far: 1 from creation, 2 after the first query, 3 after addRef, 4 and 5 after
    // the two queries through the scale interface. This release through the other interface brings
    // it to 4.
    EXPECT_EQ(view->vtbl->release(view), 4u);
    EXPECT_EQ(view->vtbl->release(view), 3u);
    EXPECT_EQ(scale->vtbl->release(scale), 2u);
    EXPECT_EQ(scale->vtbl->release(scale), 1u);
    // The last reference may go through either interface.
    scale->vtbl->addRef(scale);
    // From 2 back to 1 through the view's table. The editor must still be alive, because the
    // remaining reference is held through the scale interface.
    view->vtbl->release(view);
    EXPECT_TRUE(log.events.empty());
    // The test has spent the fixture's reference itself, so TearDown must not release it a second
    // time.
    view = nullptr;
    EXPECT_EQ(scale->vtbl->release(scale), 0u);
    EXPECT_EQ(log.events, (std::vector<std::string>{"destroyed"}));
}

TEST_F(View, ContentScaleFactors) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open<ScalingEditor>(), nullptr);
    void* obj = nullptr;
    ASSERT_EQ(view->vtbl->queryInterface(view, iid(IID_IPlugViewContentScaleSupport), &obj), kResultOk);
    auto* scale = static_cast<IPlugViewContentScaleSupport*>(obj);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float factor;
        tresult want;
    } cases[] = {{0.0f, kInvalidArgument}, {-1.0f, kInvalidArgument}, {std::nanf(""), kInvalidArgument},
                 {inf, kInvalidArgument},  {-inf, kInvalidArgument},  {1.5f, kResultOk},
                 {2.0f, kResultOk}};
    for (const Case& c : cases) EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, c.factor), c.want) << c.factor;
    // Two of the seven factors arrive. Zero, negative, infinite and NaN values are stopped by the
    // view and never reach the editor, so an editor may rely on a positive finite factor.
    EXPECT_EQ(log.events, (std::vector<std::string>{"scale 1.500000", "scale 2.000000"}));
    log.scaleError = ErrInvalidArgument;
    // The editor's error turns into kResultFalse whatever its kind. kInvalidArgument is kept for
    // factors that the view itself rejects, even though the editor here reports
    // ErrInvalidArgument.
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 1.0f), kResultFalse);
    // Gives back the reference from the query, so that the fixture's release is the last one and
    // destroys the editor.
    scale->vtbl->release(scale);
}

TEST_F(View, ContentScaleRefusedForAnUnscalableEditor) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    void* obj = &obj;
    EXPECT_EQ(view->vtbl->queryInterface(view, iid(IID_IPlugViewContentScaleSupport), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // Reached anyway, the entry answers kResultFalse.
    EXPECT_EQ(PlugViewScale(handleOf(view), 2.0f), kResultFalse);
    // The factor is checked before the editor's abilities, so 0 is an invalid argument even for an
    // editor that cannot scale, while 2 is merely refused.
    EXPECT_EQ(PlugViewScale(handleOf(view), 0.0f), kInvalidArgument);
}

// ---- Protocol ----

TEST_F(View, PlatformTypes) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    // Names are compared with regard to letter case. A null name is answered with kResultFalse
    // here, unlike attached, where a null type is an invalid argument.
    struct Case {
        const char* type;
        tresult want;
    } cases[] = {{"X11EmbedWindowID", kResultOk},
                 {"x11embedwindowid", kResultFalse},
                 {"HWND", kResultFalse},
                 {"NSView", kResultFalse},
                 {"", kResultFalse},
                 {nullptr, kResultFalse}};
    // Two rounds, before and after attaching, show that the answer does not depend on the view's
    // state.
    for (int attached = 0; attached < 2; ++attached) {
        for (const Case& c : cases)
            EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, c.type), c.want) << (c.type ? c.type : "null");
        if (attached == 0) {
            ASSERT_EQ(attach(), kResultOk);
        }
    }
}

TEST_F(View, AttachAndRemoveSequence) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    ASSERT_EQ(view->vtbl->setFrame(view, frame.iface()), kResultOk);
    // The steps build on one another: each runs in the state the previous one left, so neither
    // their order nor their number can change without reworking the expected results, events and
    // traces.
    struct Step {
        const char* what;
        std::function<tresult()> call;
        tresult want;
    } steps[] = {
        {"removed before attached", [&] { return removed(); }, kResultFalse},
        {"null parent", [&] { return view->vtbl->attached(view, nullptr, kPlatformTypeX11EmbedWindowID); },
         kInvalidArgument},
        {"null type", [&] { return view->vtbl->attached(view, kParent, nullptr); }, kInvalidArgument},
        {"unsupported type", [&] { return view->vtbl->attached(view, kParent, "HWND"); }, kResultFalse},
        {"attached", [&] { return attach(); }, kResultOk},
        {"attached twice", [&] { return attach(); }, kResultFalse},
        {"removed", [&] { return removed(); }, kResultOk},
        {"removed twice", [&] { return removed(); }, kResultFalse},
        {"attached again", [&] { return attach(); }, kResultOk},
        {"removed again", [&] { return removed(); }, kResultOk},
    };
    for (const Step& s : steps) EXPECT_EQ(s.call(), s.want) << s.what;
    // Ten calls leave four events. Calls with bad arguments, an unsupported type or the wrong
    // state are answered by the view alone, and the editor sees just the two complete attach and
    // remove pairs.
    const std::string attachEvent =
        "attach X11EmbedWindowID " + std::to_string(reinterpret_cast<std::uintptr_t>(kParent));
    EXPECT_EQ(log.events, (std::vector<std::string>{attachEvent, "remove", attachEvent, "remove"}));
    std::vector<std::string> traces = {"IEditController.createView", "IPlugView.removed"};
    // Refused calls on the view are traced too, unlike refused names in createView. The five
    // attached entries are the null parent, the null type, the unsupported type, the successful
    // call and its repetition.
    for (int i = 0; i < 5; ++i) traces.push_back("IPlugView.attached");
    traces.insert(traces.end(), {"IPlugView.removed", "IPlugView.removed", "IPlugView.attached", "IPlugView.removed"});
    EXPECT_EQ(in.made->traces, traces);
    // The view holds a reference on its frame until it is given another or none, so the frame must
    // be taken away before its count can be balanced.
    view->vtbl->setFrame(view, nullptr);
    EXPECT_TRUE(frame.refs().balanced());
}

TEST_F(View, RefusedOrFailedAttachLeavesTheViewDetached) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    // Timers started during the attempt are stopped when it fails.
    log.onAttach = [&] { EXPECT_FALSE(log.ctx->StartTimer(40ms, [] {}).second); };
    log.attachError = ErrNotImplemented;
    EXPECT_EQ(attach(), kResultFalse);
    EXPECT_TRUE(frame.runLoop()->timers().empty());
    // A failed attach leaves nothing to remove, so the view answers as if attached had never been
    // called.
    EXPECT_EQ(removed(), kResultFalse);

    log.attachError = {};
    log.throwInAttach = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(attach(), kResultFalse);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("kelvra: panic in PlugViewAttach: editor broke\n"),
              std::string::npos);
    EXPECT_TRUE(frame.runLoop()->timers().empty());

    log.throwInAttach = false;
    EXPECT_EQ(attach(), kResultOk);
    // The hook starts one timer on each of the three attempts. Exactly one here means that the two
    // failed attempts left none behind.
    EXPECT_EQ(frame.runLoop()->timers().size(), 1u);
    EXPECT_EQ(removed(), kResultOk);
    EXPECT_TRUE(frame.runLoop()->timers().empty());
    // The single remove belongs to the successful attempt. An editor whose Attach failed or threw
    // gets no Remove, so it has to clean up after itself.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "remove"), 1);
    view->vtbl->setFrame(view, nullptr);
    EXPECT_TRUE(frame.runLoop()->refs().balanced());
}

TEST_F(View, ReentrantCallsDuringAttachAreRefused) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    std::vector<tresult> inside;
    // While the editor's Attach is running, the view counts neither as attached, so removed is
    // refused, nor as free, so a second attach is refused. If the nested attach got through to the
    // editor, this hook would call itself without end.
    log.onAttach = [&] {
        inside.push_back(removed());
        inside.push_back(attach());
    };
    EXPECT_EQ(attach(), kResultOk);
    EXPECT_EQ(inside, (std::vector<tresult>{kResultFalse, kResultFalse}));
    EXPECT_EQ(removed(), kResultOk);
}

TEST_F(View, HostReleasingTheViewDuringAttach) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    // The editor attaches, starts its timer, and the host lets go of the view meanwhile:
    // nobody could remove the editor later, so the attachment is undone at once.
    log.onAttach = [&] {
        EXPECT_FALSE(log.ctx->StartTimer(40ms, [] {}).second);
        // Drops the last host reference in the middle of attached. The view and the editor still
        // have to live until the call returns, because the next line uses the context, which by
        // then refuses new timers.
        release();
        EXPECT_EQ(log.ctx->StartTimer(40ms, [] {}).second, ErrNotImplemented);
    };
    // The hook clears the fixture's pointer while attached is still running, so the call is made
    // through a copy.
    IPlugView* v = view;
    EXPECT_EQ(v->vtbl->attached(v, kParent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    // The three events are attach, remove and destroyed. The caller gets kResultFalse although the
    // editor itself attached without an error, because nothing stays attached once the call is
    // over.
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[1], "remove");
    EXPECT_EQ(log.events[2], "destroyed");
    EXPECT_TRUE(frame.runLoop()->timers().empty());
    EXPECT_TRUE(frame.refs().balanced());
    EXPECT_TRUE(frame.runLoop()->refs().balanced());
}

TEST_F(View, InputReachesOnlyAnAttachedInputEditor) {
    ASSERT_TRUE(in.ok());
    auto inputs = [&] {
        // A braced list is evaluated from left to right, so the events arrive as wheel, key down,
        // key up, focus. The expected log further down depends on that order.
        return std::vector<tresult>{view->vtbl->onWheel(view, 1.5f), view->vtbl->onKeyDown(view, u'a', 65, 2),
                                    view->vtbl->onKeyUp(view, u'a', 65, 2), view->vtbl->onFocus(view, 1)};
    };
    const std::vector<tresult> refused(4, kResultFalse);

    ASSERT_NE(open(), nullptr);  // no EditorInput
    EXPECT_EQ(inputs(), refused);
    ASSERT_EQ(attach(), kResultOk);
    EXPECT_EQ(inputs(), refused);
    release();

    log = EditorLog{};
    ASSERT_NE(open<InputEditor>(), nullptr);
    EXPECT_EQ(inputs(), refused);  // before attached
    EXPECT_TRUE(log.events.empty());
    ASSERT_EQ(attach(), kResultOk);
    // Drops the attach event so that the list compared below holds input alone.
    log.events.clear();
    EXPECT_EQ(inputs(), (std::vector<tresult>{kResultOk, kResultOk, kResultOk, kResultOk}));
    log.handled = false;
    // An editor that does not use a key or wheel event makes the view answer kResultFalse, so the
    // host can handle the event itself. Focus has no such answer and stays at kResultOk.
    EXPECT_EQ(inputs(), (std::vector<tresult>{kResultFalse, kResultFalse, kResultFalse, kResultOk}));
    EXPECT_EQ(view->vtbl->onFocus(view, 0), kResultOk);
    // Negative codes and modifiers pass through unchanged, and the character arrives as its UTF-16
    // number: é is U+00E9, logged as 233.
    EXPECT_EQ(view->vtbl->onKeyDown(view, u'\u00e9', -7, -1), kResultFalse);
    EXPECT_EQ(log.events, (std::vector<std::string>{"wheel 1.500000", "key 97 65 2 down", "key 97 65 2 up", "focus 1",
                                                    "wheel 1.500000", "key 97 65 2 down", "key 97 65 2 up", "focus 1",
                                                    "focus 0", "key 233 -7 -1 down"}));
    ASSERT_EQ(removed(), kResultOk);
    EXPECT_EQ(inputs(), refused);  // after removed
}

// ---- Sizes ----

TEST_F(View, OnSizeChecksTheRectangleAndAsksTheEditor) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(view->vtbl->getSize(view, nullptr), kInvalidArgument);
    EXPECT_EQ(view->vtbl->onSize(view, nullptr), kInvalidArgument);
    // Width and height have to be computed in more than 32 bits. From INT32_MIN to INT32_MAX the
    // width is 4294967295, which a 32-bit subtraction cannot represent. Each rectangle is refused
    // without asking the editor and leaves the stored size as it was.
    struct Case {
        ViewRect r;
        tresult want;
    } cases[] = {
        {{0, 0, 0, 120}, kInvalidArgument},                 // 0 wide
        {{0, 0, 454, 0}, kInvalidArgument},                 // 0 high
        {{10, 10, 5, 20}, kInvalidArgument},                // negative width
        {{INT32_MIN, 0, INT32_MAX, 10}, kInvalidArgument},  // width beyond 32 bits
        {{0, INT32_MIN, 10, INT32_MAX}, kInvalidArgument},  // height beyond 32 bits
    };
    for (Case c : cases) {
        EXPECT_EQ(view->vtbl->onSize(view, &c.r), c.want) << c.r.left << " " << c.r.top << " " << c.r.right;
        EXPECT_EQ(size(), (ViewRect{0, 0, 454, 120}));
    }
    EXPECT_TRUE(log.events.empty());
    // No attachment is needed; the host's rectangle is kept as it is.
    ViewRect r{10, 20, 110, 220};
    // The editor gets just the size, 110 - 10 by 220 - 20, that is 100x200, while the view keeps
    // the whole rectangle including its origin.
    EXPECT_EQ(view->vtbl->onSize(view, &r), kResultOk);
    EXPECT_EQ(size(), r);
    log.resizeError = ErrInvalidArgument;
    ViewRect refused{0, 0, 30, 40};
    // Here the editor was asked and said no, so "resize 30x40" is in the log, but getSize still
    // returns the rectangle accepted before.
    EXPECT_EQ(view->vtbl->onSize(view, &refused), kResultFalse);
    EXPECT_EQ(size(), r);
    EXPECT_EQ(log.events, (std::vector<std::string>{"resize 100x200", "resize 30x40"}));
}

TEST_F(View, SizeConstraintsPerEditorKind) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(view->vtbl->canResize(view), kResultFalse);
    ViewRect r{5, 5, 20, 20};
    // An editor without ResizableEditor has a fixed size. The view refuses the check and leaves
    // the host's rectangle untouched.
    EXPECT_EQ(view->vtbl->checkSizeConstraint(view, &r), kResultFalse);
    EXPECT_EQ(r, (ViewRect{5, 5, 20, 20}));
    release();

    ASSERT_NE(open<ResizingEditor>(), nullptr);
    EXPECT_EQ(view->vtbl->canResize(view), kResultOk);
    EXPECT_EQ(view->vtbl->checkSizeConstraint(view, nullptr), kInvalidArgument);
    // The top left corner stays and the right and bottom edges are recomputed: 5..20 is 15 wide,
    // raised to 100, which gives a right edge of 105. In the fourth case a width of 10 becomes 100
    // and the right edge would pass INT32_MAX, so the rectangle is refused unchanged. The last one
    // is too wide to be a size at all.
    struct Case {
        ViewRect r;
        tresult want;
        ViewRect after;
    } cases[] = {
        {{5, 5, 20, 20}, kResultOk, {5, 5, 105, 55}},     // grown to the minimum
        {{0, 0, 300, 200}, kResultOk, {0, 0, 300, 200}},  // accepted as it is
        {{-50, -60, 250, 140}, kResultOk, {-50, -60, 250, 140}},
        {{INT32_MAX - 10, 0, INT32_MAX, 60}, kResultFalse, {INT32_MAX - 10, 0, INT32_MAX, 60}},  // right edge overflows
        {{INT32_MIN, 0, INT32_MAX, 10}, kInvalidArgument, {INT32_MIN, 0, INT32_MAX, 10}},
    };
    // Iterates by value because the call writes its answer into the rectangle it is given.
    for (Case c : cases) {
        EXPECT_EQ(view->vtbl->checkSizeConstraint(view, &c.r), c.want) << c.r.left;
        EXPECT_EQ(c.r, c.after) << c.r.left;
    }
    // The editor's answer is checked as well. An empty size from it is refused, and the host's
    // rectangle stays as it was.
    log.constrain = [](EditorSize) { return EditorSize{0, 0}; };
    r = {0, 0, 300, 200};
    EXPECT_EQ(view->vtbl->checkSizeConstraint(view, &r), kResultFalse);
    EXPECT_EQ(r, (ViewRect{0, 0, 300, 200}));
}

TEST_F(View, ResizeRequestsFromTheEditor) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    // No frame yet.
    EXPECT_EQ(log.ctx->RequestResize({300, 200}).Message(), "host resizeView returned 1");
    view->vtbl->setFrame(view, frame.iface());
    // The frame now calls onSize from within resizeView, as a host granting the request may do.
    // The view must therefore accept that nested call while the editor's own request is still
    // running.
    frame.setCallsOnSize(true);
    EXPECT_FALSE(log.ctx->RequestResize({300, 200}));
    ASSERT_EQ(frame.resizes().size(), 1u);
    EXPECT_EQ(frame.resizes()[0].view, view);
    EXPECT_EQ(frame.resizes()[0].size, (ViewRect{0, 0, 300, 200}));
    EXPECT_EQ(frame.resizes()[0].onSize, kResultOk);
    EXPECT_EQ(size(), (ViewRect{0, 0, 300, 200}));
    // The origin stays; only the host's onSize changes the size.
    ViewRect moved{10, 20, 310, 220};
    ASSERT_EQ(view->vtbl->onSize(view, &moved), kResultOk);
    frame.setCallsOnSize(false);
    EXPECT_FALSE(log.ctx->RequestResize({40, 50}));
    // The request adds the size to the current origin: 10 + 40 = 50 and 20 + 50 = 70. This frame
    // does not call onSize, so the view's own size stays at the moved rectangle.
    EXPECT_EQ(frame.resizes().back().size, (ViewRect{10, 20, 50, 70}));
    EXPECT_EQ(size(), moved);
    for (tresult answer : {kResultFalse, kNotImplemented, kInvalidArgument}) {
        frame.answerResize(answer);
        EXPECT_EQ(log.ctx->RequestResize({40, 50}).Message(), "host resizeView returned " + std::to_string(answer));
    }
    const std::size_t asked = frame.resizes().size();
    // Sizes that are not positive are refused, and so is one whose right edge would overflow: the
    // origin is at 10, and 10 + INT32_MAX does not fit. The host is not called for any of them,
    // which the unchanged count below shows.
    for (EditorSize bad : {EditorSize{0, 10}, EditorSize{10, 0}, EditorSize{-3, 10}, EditorSize{INT32_MAX, 10}})
        EXPECT_EQ(log.ctx->RequestResize(bad), ErrInvalidArgument) << bad.Width << "x" << bad.Height;
    EXPECT_EQ(frame.resizes().size(), asked);
    EXPECT_EQ(frame.refs().held(), 1);        // the view's own
    EXPECT_EQ(view->vtbl->addRef(view), 2u);  // and the request gave its view reference back
    view->vtbl->release(view);
    view->vtbl->setFrame(view, nullptr);
    EXPECT_TRUE(frame.refs().balanced());
}

TEST_F(View, HostReleasingTheViewInsideResizeView) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    // Copied because the editor's destructor nulls log.ctx. The copy is valid until RequestResize
    // returns and must not be used after that.
    EditorContext* ctx = log.ctx;
    // Drops the host's last reference while the view is waiting for resizeView to return. The
    // request holds a view reference of its own for that time, so the editor and its context
    // outlast the host's call, and the request still reports success.
    frame.setHook([&](IPlugView*, const ViewRect&) { release(); });
    EXPECT_FALSE(ctx->RequestResize({300, 200}));
    EXPECT_EQ(log.events.back(), "destroyed");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "remove"), 1);
    EXPECT_TRUE(frame.refs().balanced());
}

// ---- Frame ----

TEST_F(View, SetFrameMovesTheReferences) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    // Locals of the test are destroyed before TearDown runs. The view has to let go of both frames
    // inside the test, or it would release a dead one later.
    PlugFrame a, b;
    EXPECT_EQ(view->vtbl->setFrame(view, a.iface()), kResultOk);
    // Setting the same frame twice must leave one reference, not two. The same goes for setting
    // null twice further down: nothing may be released a second time.
    EXPECT_EQ(view->vtbl->setFrame(view, a.iface()), kResultOk);
    EXPECT_EQ(a.refs().held(), 1);
    EXPECT_EQ(view->vtbl->setFrame(view, b.iface()), kResultOk);
    EXPECT_TRUE(a.refs().balanced());
    EXPECT_EQ(b.refs().held(), 1);
    EXPECT_EQ(view->vtbl->setFrame(view, nullptr), kResultOk);
    EXPECT_EQ(view->vtbl->setFrame(view, nullptr), kResultOk);
    EXPECT_TRUE(b.refs().balanced());
    view->vtbl->setFrame(view, a.iface());
    release();  // the last release gives the frame back
    EXPECT_TRUE(a.refs().balanced());
}

// ---- Timers ----

TEST(EditorTimer, IntervalsRoundUpToWholeMilliseconds) {
    // Any started millisecond counts in full: 40000001 ns gives 41, and 1 ns gives 1. A positive
    // interval therefore never becomes a timer of 0 ms, and a tick never comes earlier than the
    // editor asked.
    struct Case {
        std::chrono::nanoseconds in;
        std::uint64_t ms;
    } cases[] = {{40'000'000ns, 40}, {40'000'001ns, 41}, {39'999'999ns, 40}, {1ns, 1},
                 {1'000'000ns, 1},   {1'000'001ns, 2},   {2s, 2000}};
    for (const Case& c : cases) EXPECT_EQ(timerMilliseconds(c.in), c.ms) << c.in.count();
}

TEST_F(View, TimersRegisterWithTheFramesRunLoop) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    RunLoop& loop = *frame.runLoop();
    struct Case {
        std::chrono::nanoseconds interval;
        abi::int64 ms;
    } cases[] = {{40'000'000ns, 40}, {40'000'001ns, 41}, {1ns, 1}, {250ms, 250}};
    std::vector<EditorTimerStop> stops;
    for (const Case& c : cases) {
        auto [stop, err] = log.ctx->StartTimer(c.interval, [] {});
        ASSERT_FALSE(err) << err.Message();
        ASSERT_TRUE(stop);
        stops.push_back(stop);
        ASSERT_FALSE(loop.log().empty());
        EXPECT_EQ(loop.log().back().op, RunLoop::Op::RegisterTimer);
        EXPECT_EQ(loop.log().back().arg, c.ms) << c.interval.count();
    }
    EXPECT_EQ(loop.timers().size(), 4u);
    EXPECT_EQ(loop.refs().held(), 4);  // one loop reference per timer
    // Each stop function ends just its own timer and gives back the loop reference taken for it,
    // so four calls bring both the timers and the references to zero.
    for (auto& stop : stops) stop();
    EXPECT_TRUE(loop.timers().empty());
    EXPECT_TRUE(loop.refs().balanced());
}

TEST_F(View, TimerRequestsRefused) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    // Before attached.
    EXPECT_EQ(log.ctx->StartTimer(40ms, [] {}).second, ErrNotImplemented);
    ASSERT_EQ(attach(), kResultOk);
    // Two kinds of refusal: a bad interval or an empty callback is the editor's mistake and gives
    // ErrInvalidArgument. ErrNotImplemented means that the view or the host cannot provide a timer
    // now.
    EXPECT_EQ(log.ctx->StartTimer(0ns, [] {}).second, ErrInvalidArgument);
    EXPECT_EQ(log.ctx->StartTimer(-40ms, [] {}).second, ErrInvalidArgument);
    EXPECT_EQ(log.ctx->StartTimer(40ms, EditorTick{}).second, ErrInvalidArgument);
    // The host's loop refuses.
    frame.runLoop()->refuseRegistrations(kResultFalse);
    auto [stop, err] = log.ctx->StartTimer(40ms, [] {});
    // The host's own result code does not come through; the editor sees ErrNotImplemented. The
    // stop function is empty, so test it before calling it. The handler and the loop reference
    // taken for the attempt are given back.
    EXPECT_EQ(err, ErrNotImplemented);
    EXPECT_EQ(err.Message(), "not implemented");
    EXPECT_FALSE(stop);
    EXPECT_TRUE(frame.runLoop()->timers().empty());
    EXPECT_TRUE(frame.runLoop()->refs().balanced());
    // After removed.
    frame.runLoop()->refuseRegistrations(kResultOk);
    // The loop accepts registrations again at this point, so the refusal below can come only from
    // the view being detached.
    ASSERT_EQ(removed(), kResultOk);
    EXPECT_EQ(log.ctx->StartTimer(40ms, [] {}).second, ErrNotImplemented);
    EXPECT_TRUE(frame.runLoop()->timers().empty());
}

TEST_F(View, FrameWithoutRunLoopOrNoFrame) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    // Attaching needs no frame. Only the services that depend on one, such as timers, are refused.
    ASSERT_EQ(attach(), kResultOk);  // no frame at all
    EXPECT_EQ(log.ctx->StartTimer(40ms, [] {}).second, ErrNotImplemented);
    // Built with false, this frame offers no run loop. It is a local, so the view is released
    // before the end of the test and not left to TearDown.
    PlugFrame bare(false);
    view->vtbl->setFrame(view, bare.iface());
    auto [stop, err] = log.ctx->StartTimer(40ms, [] {});
    EXPECT_EQ(err, ErrNotImplemented);
    EXPECT_FALSE(stop);
    EXPECT_EQ(bare.refs().held(), 1);  // only the view's
    EXPECT_EQ(removed(), kResultOk);
    release();
    EXPECT_TRUE(bare.refs().balanced());
}

TEST_F(View, TicksFollowTheVirtualClockUntilStopped) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    RunLoop& loop = *frame.runLoop();
    int ticks = 0;
    auto [stop, err] = log.ctx->StartTimer(40ms, [&] { ++ticks; });
    ASSERT_FALSE(err);
    // At 39 ms nothing is due, and one more makes 40, the first tick. The next 200 ms end at 240
    // and bring the ticks at 80, 120, 160, 200 and 240, six in all.
    EXPECT_EQ(loop.runFor(39), 0);
    EXPECT_EQ(loop.runFor(1), 1);
    EXPECT_EQ(loop.runFor(200), 5);
    EXPECT_EQ(ticks, 6);
    stop();
    stop();  // again: nothing more
    EXPECT_EQ(loopOps(loop), (std::vector<RunLoop::Op>{RunLoop::Op::RegisterTimer, RunLoop::Op::UnregisterTimer}));
    EXPECT_EQ(loop.runFor(400), 0);
    EXPECT_EQ(ticks, 6);
    EXPECT_TRUE(loop.refs().balanced());
    // A stop function kept past removed() finds nothing either.
    auto [stop2, err2] = log.ctx->StartTimer(40ms, [&] { ++ticks; });
    ASSERT_FALSE(err2);
    ASSERT_EQ(removed(), kResultOk);
    stop2();
    // Two timers make two register and unregister pairs, four entries. The second was unregistered
    // by removed(), so calling stop2 afterwards must not add a fifth.
    EXPECT_EQ(loopOps(loop).size(), 4u);
    EXPECT_TRUE(loop.timers().empty());
}

TEST_F(View, TimerHandlerIdentity) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    auto [stop, err] = log.ctx->StartTimer(40ms, [] {});
    ASSERT_FALSE(err);
    ASSERT_EQ(frame.runLoop()->timers().size(), 1u);
    LinuxITimerHandler* t = frame.runLoop()->timers()[0].handler;
    expectIdentity(t, {&IID_FUnknown, &IID_LinuxITimerHandler}, {&IID_LinuxIEventHandler, &IID_IPlugView},
                   2);  // the starter's and the loop's remain
    // A host holding on to the handler past the stop may still call it: nothing happens.
    t->vtbl->addRef(t);
    stop();
    int ticksBefore = static_cast<int>(log.events.size());
    t->vtbl->onTimer(t);
    EXPECT_EQ(static_cast<int>(log.events.size()), ticksBefore);
    // Stopping gave back the starter's and the loop's references, so the one added above is the
    // last. The handler outlives its timer for as long as the host holds it.
    EXPECT_EQ(t->vtbl->release(t), 0u);
}

TEST_F(View, TickMayStopItsOwnTimer) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    int ticks = 0;
    // Declared before the timer is started so that the callback can capture it by reference. It is
    // filled long before the first tick, because the loop runs only inside runFor.
    EditorTimerStop stop;
    stop = log.ctx
               ->StartTimer(40ms,
                            [&] {
                                ++ticks;
                                stop();
                            })
               .first;
    // Of the ten ticks that 400 ms would bring, one happens. The handler has to survive being
    // unregistered from inside its own callback.
    EXPECT_EQ(frame.runLoop()->runFor(400), 1);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(frame.runLoop()->timers().empty());
}

TEST_F(View, RemoveStopsTimersBeforeTheEditorsRemove) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_FALSE(log.ctx->StartTimer(40ms, [] {}).second);
    ASSERT_FALSE(log.ctx->StartTimer(10ms, [] {}).second);
    // A start value that cannot be the right answer: if the hook did not run at all, the check
    // below would fail instead of passing by chance.
    std::size_t timersAtRemove = 99;
    log.onRemove = [&] { timersAtRemove = frame.runLoop()->timers().size(); };
    ASSERT_EQ(removed(), kResultOk);
    EXPECT_EQ(timersAtRemove, 0u);
    EXPECT_TRUE(frame.runLoop()->refs().balanced());
}

TEST_F(View, ReleaseWhileAttachedRemovesTheEditorBeforeTheFrameGoes) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_FALSE(log.ctx->StartTimer(40ms, [] {}).second);
    int frameRefsAtRemove = -1;
    std::size_t timersAtRemove = 99;
    log.onRemove = [&] {
        // By the time the editor's Remove runs its timers are gone, but the view still holds the
        // frame. Releasing an attached view has to keep this order: stop timers, remove the
        // editor, then let go of the frame.
        frameRefsAtRemove = frame.refs().held();
        timersAtRemove = frame.runLoop()->timers().size();
    };
    release();
    EXPECT_EQ(frameRefsAtRemove, 1);
    EXPECT_EQ(timersAtRemove, 0u);
    EXPECT_EQ(log.events.back(), "destroyed");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "remove"), 1);
    EXPECT_TRUE(frame.refs().balanced());
    EXPECT_TRUE(frame.runLoop()->refs().balanced());
    // Only the host's own calls are traced.
    EXPECT_EQ(std::count(in.made->traces.begin(), in.made->traces.end(), "IPlugView.removed"), 0);
}

TEST_F(View, HostReleasingTheViewInsideATick) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_FALSE(log.ctx
                     ->StartTimer(40ms,
                                  [&] {
                                      log.add("tick begins");
                                      // The view drops its host reference while one of its own
                                      // timer callbacks is running. The tick has to keep the view
                                      // alive, or the rest of this callback would run on a
                                      // destroyed editor.
                                      release();
                                      log.add("tick ends");
                                  })
                     .second);
    EXPECT_EQ(frame.runLoop()->runFor(40), 1);
    // The editor is removed inside the tick but lives until its tick returned.
    EXPECT_EQ(std::vector<std::string>(log.events.end() - 4, log.events.end()),
              (std::vector<std::string>{"tick begins", "remove", "tick ends", "destroyed"}));
    EXPECT_TRUE(frame.runLoop()->timers().empty());
    EXPECT_TRUE(frame.refs().balanced());
    EXPECT_TRUE(frame.runLoop()->refs().balanced());
}

TEST_F(View, FailureInATickIsContained) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    int ticks = 0;
    ASSERT_FALSE(log.ctx
                     ->StartTimer(40ms,
                                  [&] {
                                      ++ticks;
                                      throw std::runtime_error("tick broke");
                                  })
                     .second);
    ::testing::internal::CaptureStderr();
    // The first exception does not cancel the timer: 80 ms still bring two ticks, at 40 and at 80,
    // and the view can be removed normally afterwards.
    EXPECT_EQ(frame.runLoop()->runFor(80), 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kelvra: panic in PlugViewTimerTick: tick broke\n"), std::string::npos);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(removed(), kResultOk);
}

// ---- Descriptor watches ----

// A pipe whose read end the editor watches.
struct Pipe {
    // -1 stands for "not open". If pipe() fails both stay that way, ok() is false and the
    // destructor closes nothing.
    int r = -1, w = -1;
    Pipe() {
        int p[2];
        if (pipe(p) == 0) r = p[0], w = p[1];
    }
    ~Pipe() {
        if (r >= 0) close(r);
        if (w >= 0) close(w);
    }
    bool ok() const { return r >= 0; }
    void fill() const { EXPECT_EQ(write(w, "x", 1), 1); }
    // Takes out exactly the one byte that fill() put in. The pipe is in blocking mode, so calling
    // this on an empty pipe would hang the test.
    void drain() const {
        char c;
        EXPECT_EQ(read(r, &c, 1), 1);
    }
};

// A view with a frame, and a pipe whose read end the editor may watch.
class ViewWatch : public View {
protected:
    // Leaves the view unattached so that tests can try requests before attaching. When an ASSERT
    // fails here, googletest skips the test body.
    void SetUp() override {
        ASSERT_TRUE(in.ok());
        ASSERT_NE(open(), nullptr);
        ASSERT_TRUE(p.ok());
        view->vtbl->setFrame(view, frame.iface());
    }
    Pipe p;
};

TEST_F(ViewWatch, WatchesRegisterWithTheFramesRunLoopAndCallWhenReadable) {
    RunLoop& loop = *frame.runLoop();
    EXPECT_EQ(log.ctx->WatchDescriptor(p.r, [] {}).second, ErrNotImplemented);  // before attached
    ASSERT_EQ(attach(), kResultOk);
    EXPECT_EQ(log.ctx->WatchDescriptor(-1, [] {}).second, ErrInvalidArgument);
    EXPECT_EQ(log.ctx->WatchDescriptor(p.r, EditorTick{}).second, ErrInvalidArgument);
    // The requests refused above never got as far as the host's loop, so its log is still empty.
    EXPECT_TRUE(loop.log().empty());

    int calls = 0;
    auto [stop, err] = log.ctx->WatchDescriptor(p.r, [&] {
        ++calls;
        // The descriptor stays readable until its data is read. Without this the later poll would
        // call the watch again.
        p.drain();
    });
    ASSERT_FALSE(err) << err.Message();
    ASSERT_TRUE(stop);
    ASSERT_EQ(loop.eventHandlers().size(), 1u);
    EXPECT_EQ(loop.eventHandlers()[0].fd, p.r);
    EXPECT_EQ(loop.refs().held(), 1);  // the watch's loop reference
    EXPECT_EQ(loop.pollFds(), 0);      // nothing to read yet
    p.fill();
    // pollFds returns the number of handlers it called. After the callback has drained the pipe
    // the next poll returns 0.
    EXPECT_EQ(loop.pollFds(), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loop.pollFds(), 0);
    stop();
    stop();  // again: nothing more
    EXPECT_EQ(loopOps(loop),
              (std::vector<RunLoop::Op>{RunLoop::Op::RegisterEventHandler, RunLoop::Op::UnregisterEventHandler}));
    EXPECT_TRUE(loop.eventHandlers().empty());
    EXPECT_TRUE(loop.refs().balanced());
    p.fill();
    EXPECT_EQ(loop.pollFds(), 0);
    EXPECT_EQ(calls, 1);
    p.drain();

    // The host's loop refuses descriptors (timers still work), or the frame has no loop.
    loop.refuseEventHandlers(kResultFalse);
    // A refusal by the loop looks the same as for timers: ErrNotImplemented, an empty stop
    // function and no reference left over.
    auto [refusedStop, refused] = log.ctx->WatchDescriptor(p.r, [] {});
    EXPECT_EQ(refused, ErrNotImplemented);
    EXPECT_FALSE(refusedStop);
    EXPECT_TRUE(loop.eventHandlers().empty());
    EXPECT_TRUE(loop.refs().balanced());
    EXPECT_FALSE(log.ctx->StartTimer(40ms, [] {}).second);
    loop.refuseEventHandlers(kResultOk);
    // A local frame again, so the fixture's frame is put back before this one goes out of scope.
    PlugFrame bare(false);
    view->vtbl->setFrame(view, bare.iface());
    EXPECT_EQ(log.ctx->WatchDescriptor(p.r, [] {}).second, ErrNotImplemented);
    view->vtbl->setFrame(view, frame.iface());
    // After removed.
    ASSERT_EQ(removed(), kResultOk);
    EXPECT_EQ(log.ctx->WatchDescriptor(p.r, [] {}).second, ErrNotImplemented);
    EXPECT_TRUE(loop.eventHandlers().empty());
    EXPECT_TRUE(loop.timers().empty());
}

TEST_F(ViewWatch, WatchHandlerIdentityAndReferences) {
    ASSERT_EQ(attach(), kResultOk);
    int calls = 0;
    auto [stop, err] = log.ctx->WatchDescriptor(p.r, [&] { ++calls; });
    ASSERT_FALSE(err);
    ASSERT_EQ(frame.runLoop()->eventHandlers().size(), 1u);
    LinuxIEventHandler* h = frame.runLoop()->eventHandlers()[0].handler;
    expectIdentity(h, {&IID_FUnknown, &IID_LinuxIEventHandler}, {&IID_LinuxITimerHandler, &IID_IPlugView},
                   2);  // the starter's and the loop's remain
    // A host holding on to the handler past the stop may still call it: nothing happens.
    EXPECT_EQ(h->vtbl->addRef(h), 3u);
    stop();
    // Plays a loop that reports a descriptor after its watch has ended. The handler still exists,
    // through the reference added above, but it no longer leads to the editor's callback.
    h->vtbl->onFDIsSet(h, p.r);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(h->vtbl->release(h), 0u);  // the loop's and the starter's went with the stop
}

TEST_F(ViewWatch, RemovalAndReleaseEndTheWatchesFirst) {
    RunLoop& loop = *frame.runLoop();
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_FALSE(log.ctx->WatchDescriptor(p.r, [] {}).second);
    ASSERT_FALSE(log.ctx->StartTimer(40ms, [] {}).second);
    std::size_t watchesAtRemove = 99;
    log.onRemove = [&] { watchesAtRemove = loop.eventHandlers().size(); };
    ASSERT_EQ(removed(), kResultOk);
    EXPECT_EQ(watchesAtRemove, 0u);
    EXPECT_TRUE(loop.refs().balanced());

    // The host releases the view from inside the callback: the editor is removed and lives
    // until the callback returned.
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_FALSE(log.ctx
                     ->WatchDescriptor(p.r,
                                       [&] {
                                           log.add("readable begins");
                                           // The same situation as a release inside a tick, this
                                           // time from a watch. It also unregisters the handler
                                           // whose call the loop is in the middle of.
                                           release();
                                           log.add("readable ends");
                                       })
                     .second);
    p.fill();
    EXPECT_EQ(loop.pollFds(), 1);
    EXPECT_EQ(std::vector<std::string>(log.events.end() - 4, log.events.end()),
              (std::vector<std::string>{"readable begins", "remove", "readable ends", "destroyed"}));
    EXPECT_TRUE(loop.eventHandlers().empty());
    EXPECT_TRUE(frame.refs().balanced());
    EXPECT_TRUE(loop.refs().balanced());
}

// ---- What the editor reaches through its context ----

TEST_F(View, EditsReachTheComponentHandler) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    EditorParameters& params = log.ctx->Parameters;
    // Without a handler the gesture does nothing and is no error.
    EXPECT_FALSE(params.BeginEdit(3));
    EXPECT_FALSE(params.PerformEdit(3, 0.75));
    EXPECT_FALSE(params.EndEdit(3));
    RecordingHandler handler;
    ASSERT_EQ(in.ctl->vtbl->setComponentHandler(in.ctl, handler.iface()), kResultOk);
    EXPECT_FALSE(params.BeginEdit(3));
    EXPECT_FALSE(params.PerformEdit(3, 0.25));
    EXPECT_FALSE(params.PerformEdit(3, 1.5));   // clamped
    EXPECT_FALSE(params.PerformEdit(3, -0.5));  // clamped
    EXPECT_FALSE(params.EndEdit(3));
    EXPECT_EQ(handler.calls(), (std::vector<RecordingHandler::Call>{
                                   RecordingHandler::beginEdit(3), RecordingHandler::performEdit(3, 0.25),
                                   RecordingHandler::performEdit(3, 1.0), RecordingHandler::performEdit(3, 0.0),
                                   RecordingHandler::endEdit(3)}));
    // The last value performed was -0.5, clamped to 0.0, and the second member says that the ID
    // exists. Clamping applies to the stored value as well as to the one the host is told.
    EXPECT_EQ(params.Normalized(3), (std::pair<double, bool>{0.0, true}));
    EXPECT_FALSE(params.PerformEdit(5, 0.5));
    EXPECT_EQ(params.Normalized(5), (std::pair<double, bool>{0.5, true}));
    // The editor's view of the parameter and the host's agree: an edit made through the context
    // can be read back from the controller at once.
    EXPECT_EQ(in.ctl->vtbl->getParamNormalized(in.ctl, 5), 0.5);
    handler.clear();
    // Unknown IDs and values that are no numbers reach nobody.
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(params.BeginEdit(99), ErrInvalidArgument);
    EXPECT_EQ(params.PerformEdit(99, 0.5), ErrInvalidArgument);
    EXPECT_EQ(params.EndEdit(99), ErrInvalidArgument);
    // Infinities are refused here, not clamped to 0 or 1 as finite values outside the range are.
    // The value 0.5 stays in place.
    for (double bad : {nan, inf, -inf}) EXPECT_EQ(params.PerformEdit(5, bad), ErrInvalidArgument);
    EXPECT_EQ(params.Normalized(99), (std::pair<double, bool>{0.0, false}));
    EXPECT_EQ(params.Normalized(5), (std::pair<double, bool>{0.5, true}));
    EXPECT_TRUE(handler.calls().empty());
    // The controller keeps a reference on its handler. The handler is a local of this test, so it
    // has to be taken back before the test ends.
    in.ctl->vtbl->setComponentHandler(in.ctl, nullptr);
    EXPECT_TRUE(handler.refs().balanced());
}

TEST_F(View, MarkDirtyAsksTheHost) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(log.ctx->MarkDirty(), ErrNotImplemented);  // no handler
    // The flag decides whether the handler offers setDirty at all. No handler, a handler without
    // setDirty and a host that refuses all look the same to the editor: ErrNotImplemented.
    RecordingHandler withDirty(true), withoutDirty(false);
    in.ctl->vtbl->setComponentHandler(in.ctl, withDirty.iface());
    EXPECT_FALSE(log.ctx->MarkDirty());
    EXPECT_EQ(withDirty.calls(), (std::vector<RecordingHandler::Call>{RecordingHandler::setDirty(true)}));
    withDirty.answer(RecordingHandler::Method::SetDirty, kResultFalse);
    EXPECT_EQ(log.ctx->MarkDirty(), ErrNotImplemented);
    in.ctl->vtbl->setComponentHandler(in.ctl, withoutDirty.iface());
    EXPECT_EQ(log.ctx->MarkDirty(), ErrNotImplemented);
    in.ctl->vtbl->setComponentHandler(in.ctl, nullptr);
    EXPECT_TRUE(withDirty.refs().balanced());
    EXPECT_TRUE(withoutDirty.refs().balanced());
}

TEST_F(View, TickDeliversTheValuesChangedNoticeOfAProgramAppliedWhileProcessing) {
    ASSERT_TRUE(in.ok());
    ASSERT_NE(open(), nullptr);
    view->vtbl->setFrame(view, frame.iface());
    ASSERT_EQ(attach(), kResultOk);
    RecordingHandler handler;
    in.ctl->vtbl->setComponentHandler(in.ctl, handler.iface());
    // Host notices go into the same list as the ticks, so the comparison below also checks which
    // came first.
    handler.setHook([&](const RecordingHandler::Call& c) {
        if (c.method == RecordingHandler::Method::RestartComponent) log.add("restart " + std::to_string(c.flags));
    });
    ASSERT_FALSE(log.ctx->StartTimer(40ms, [&] { log.add("tick"); }).second);
    in.start(512);
    // The host selects program 2 in a block: applied on the audio thread.
    testing::ProcessBlock block({2}, {2}, 512);
    testing::ParameterChanges changes;
    // With three programs the normalized value 1.0 stands for index 2, the last one.
    changes.add(kProgramParam, 0, 1.0);
    block.setInputChanges(&changes);
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    ASSERT_EQ(in.ctl->vtbl->getParamNormalized(in.ctl, kProgramParam), 1.0);
    // Cleared after the block, so the list holds just what the two ticks bring.
    log.events.clear();
    EXPECT_EQ(frame.runLoop()->runFor(80), 2);
    // The notice goes out once, with the first tick and before the editor's callback. The callback
    // can therefore already count on the host having been told about the new values.
    EXPECT_EQ(log.events, (std::vector<std::string>{"restart " + std::to_string(kParamValuesChanged), "tick", "tick"}));
    in.audio->vtbl->setProcessing(in.audio, 0);
    in.ctl->vtbl->setComponentHandler(in.ctl, nullptr);
}

TEST(EditorContextUnbound, AnswersNotImplemented) {
    // A context that belongs to no view has to answer every request with an error, without
    // reaching for a host.
    EditorContext ctx;
    EXPECT_EQ(ctx.RequestResize({10, 10}), ErrNotImplemented);
    EXPECT_EQ(ctx.StartTimer(40ms, [] {}).second, ErrNotImplemented);
    EXPECT_EQ(ctx.WatchDescriptor(0, [] {}).second, ErrNotImplemented);
    EXPECT_EQ(ctx.MarkDirty(), ErrNotImplemented);
    // Parameters of no instance find nothing.
    EXPECT_EQ(ctx.Parameters.Normalized(0), (std::pair<double, bool>{0.0, false}));
    EXPECT_EQ(ctx.Parameters.BeginEdit(0), ErrInvalidArgument);
}

TEST(UITimer, UnsupportedOnThisPlatform) {
    auto [stop, err] = runtime::timer::Start(40ms, [] {});
    EXPECT_FALSE(stop);
    EXPECT_EQ(err, runtime::timer::ErrUnsupported);
    EXPECT_EQ(err.Message(), "timer: unsupported on this platform");
}

TEST(ViewEntries, StaleHandlesAnswerFailureValues) {
    ViewRect r{1, 2, 3, 4};
    // Zero and the largest value are handles that no live view has. Late or repeated calls from a
    // host can end up in the entries this way, and they must give a failure value.
    for (std::uintptr_t h : {std::uintptr_t{0}, ~std::uintptr_t{0}}) {
        EXPECT_EQ(PlugViewSupportsPlatform(h, "X11EmbedWindowID"), kResultFalse);
        EXPECT_EQ(PlugViewAttach(h, 1, "X11EmbedWindowID"), kResultFalse);
        EXPECT_EQ(PlugViewRemove(h), kResultFalse);
        EXPECT_EQ(PlugViewWheel(h, 1), kResultFalse);
        EXPECT_EQ(PlugViewKey(h, 1, 2, 3, 1), kResultFalse);
        EXPECT_EQ(PlugViewGetSize(h, &r), kResultFalse);
        EXPECT_EQ(PlugViewResize(h, &r), kResultFalse);
        EXPECT_EQ(PlugViewFocus(h, 1), kResultFalse);
        EXPECT_EQ(PlugViewCanResize(h), kResultFalse);
        EXPECT_EQ(PlugViewConstrainSize(h, &r), kResultFalse);
        EXPECT_EQ(PlugViewScale(h, 1), kResultFalse);
        // These three return nothing, so the check is simply that they come back without touching
        // a view.
        PlugViewTimerTick(h);
        PlugViewDescriptorReady(h);
        PlugViewDestroy(h);
        // A failed call must leave the caller's rectangle exactly as it was.
        EXPECT_EQ(r, (ViewRect{1, 2, 3, 4}));
    }
    // 7 is neither 0 nor 1, so any write to the flag would be noticed. With no component the entry
    // returns handle 0 and leaves the flag alone.
    std::uint8_t scalable = 7;
    EXPECT_EQ(EditControllerCreateView(0, nullptr, nullptr, &scalable), 0u);
    EXPECT_EQ(scalable, 7);
}

}  // namespace
}  // namespace kelvra::vst3
