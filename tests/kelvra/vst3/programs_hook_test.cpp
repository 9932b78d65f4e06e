// The points where the component hands over to the factory-program state, with a recording
// stand-in for that state: what is called, when, and what the runtime then leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/param_changes.h"
#include "harness/process_data.h"
#include "harness/runtime.h"
#include "kelvra/runtime/factory_programs.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/vst3/process.h"

namespace kelvra::vst3 {
namespace {

using namespace kelvra::abi;
using testing::Instance;
using testing::Probe;

// Id the Recorder claims as its own through list() and parameterID(). The ids 2, 3 and 4 used in
// the test are ordinary parameters and take the other route.
constexpr std::uint32_t kProgramParam = 8;

// Turns its callbacks into lines of the shared log, so the order of processor calls can be
// compared with the order of calls to the program state.
struct Observed : Probe,
                  framework::AutomationParameterProcessor,
                  framework::ControllerParameterProcessor,
                  framework::ProcessingStateProcessor {
    Observed() : Probe(9) {}
    void AutomationParameterChanged(std::uint32_t id, double) override {
        log->push_back("automation " + std::to_string(id));
    }
    void ControllerParameterChanged(std::uint32_t id, double) override {
        log->push_back("controller " + std::to_string(id));
    }
    Error SetProcessing(bool on) override {
        log->push_back(on ? "processor on" : "processor off");
        return {};
    }
    void ProcessAudio(framework::process::Context& ctx) override {
        log->push_back("audio " + std::to_string(ctx.NumSamples()));
    }
    // Not owned, and null until the test sets it. The overrides write through it unchecked, so it
    // must be set before the instance is started or a parameter is changed.
    std::vector<std::string>* log = nullptr;
};

// Writes to the same log as Observed, which puts both call sequences into one vector. It acts on
// no selection itself: the value of the program parameter stays as it was.
class Recorder final : public runtime::FactoryProgramState {
public:
    // Both arguments are kept as references, so the caller's log and pointer variable must outlive
    // the calls made to this object. The pointer is read only when a probe runs.
    Recorder(std::vector<std::string>& log, runtime::Component*& impl) : log_(log), impl_(impl) {
        list_ = {0, "Bank", kProgramParam, {"A", "B", "C"}, 0};
    }
    const framework::FactoryProgramList& list() const noexcept override { return list_; }
    std::uint32_t parameterID() const noexcept override { return kProgramParam; }
    Error selectFromController(double v) override {
        log_.push_back("select " + std::to_string(v));
        return {};
    }
    void applyPending(std::span<const framework::process::ParameterChange> changes) override {
        std::string s = "pending";
        // Offsets alone are enough to tell the orders apart: 300 100 100 is the order of adding, a
        // sorted list would read 100 100 300.
        for (const auto& c : changes) s += " " + std::to_string(c.SampleOffset);  // collection order
        log_.push_back(s);
    }
    void applyHostSelection(double v) override { log_.push_back("host program " + std::to_string(v)); }
    // The probe runs inside the hook, so the text records whether processing was on at this very
    // moment and not after setProcessing returned.
    void setRunning() noexcept override { log_.push_back(std::string("running set, processing ") + processingNow()); }
    void clearRunning() noexcept override {
        log_.push_back(std::string("running cleared, processing ") + processingNow());
    }
    void discardPending() noexcept override { log_.push_back("discard"); }
    bool takeAppliedNotice() noexcept override { return false; }
    bool takeControllerNotice() noexcept override { return false; }

private:
    // Whether a Process call would run now: probes the processing flag with an empty block.
    const char* processingNow() const noexcept {
        // A block that gets through leaves lines in the log by way of the hooks above, one that is
        // turned away leaves none. Growth of the log is therefore the answer.
        std::size_t before = log_.size();
        testing::ProcessBlock block({2}, {2}, 0);
        (void)vst3::process(*impl_, block.data());
        bool ran = log_.size() > before;
        // Takes the probe's own lines out again, so the expected sequences hold only the calls
        // under test.
        log_.resize(before);
        return ran ? "on" : "off";
    }
    std::vector<std::string>& log_;
    runtime::Component*& impl_;
    framework::FactoryProgramList list_;
};

TEST(ProgramHooks, CalledAtTheirMoments) {
    // Declared ahead of the instance, so it is destroyed after it.
    std::vector<std::string> log;
    Instance<Observed> in;
    ASSERT_TRUE(in.ok());
    in.made->log = &log;
    runtime::Component* impl = getComponent(in.handle());
    // Ownership of the Recorder passes to the component here, before the host side asks for the
    // program list and before processing starts.
    impl->attachPrograms(std::make_unique<Recorder>(log, impl));

    // The instance now offers its program list to the host.
    void* obj = nullptr;
    ASSERT_EQ(in.comp->vtbl->queryInterface(in.comp, testing::iid(IID_IUnitInfo), &obj), kResultOk);
    auto* unit = static_cast<IUnitInfo*>(obj);
    ProgramListInfo li{};
    ASSERT_EQ(unit->vtbl->getProgramListInfo(unit, 0, &li), kResultOk);
    EXPECT_EQ(li.programCount, 3);
    EXPECT_EQ(std::u16string(li.name), u"Bank");
    char16 name[128];
    EXPECT_EQ(unit->vtbl->getProgramName(unit, 0, 2, name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"C");
    // Index 3 is one past the three names, and list 1 does not exist. Both answer kResultFalse,
    // while an unknown unit answers kInvalidArgument.
    EXPECT_EQ(unit->vtbl->getProgramName(unit, 0, 3, name), kResultFalse);
    EXPECT_EQ(unit->vtbl->getProgramName(unit, 1, 0, name), kResultFalse);
    UnitInfo ui{};
    ASSERT_EQ(unit->vtbl->getUnitInfo(unit, 0, &ui), kResultOk);
    EXPECT_EQ(ui.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(std::u16string(ui.name), u"Bank");
    EXPECT_EQ(unit->vtbl->getUnitInfo(unit, 1, &ui), kInvalidArgument);
    EXPECT_EQ(unit->vtbl->getProgramListCount(unit), 1);
    unit->vtbl->release(unit);

    in.start(512);
    // Drops whatever starting the instance logged, so the comparison begins with the controller
    // calls.
    log.clear();
    // Controller selections go to the program state only.
    EXPECT_EQ(in.ctl->vtbl->setParamNormalized(in.ctl, kProgramParam, 0.5), kResultOk);
    EXPECT_EQ(in.ctl->vtbl->setParamNormalized(in.ctl, 2, 0.5), kResultOk);

    // A block: pending selection against the unsorted changes, then per group the program
    // change first, the registry and automation for the others.
    testing::ProcessBlock block({2}, {2}, 512);
    testing::ParameterChanges changes;
    // Changes at 100 and 300 cut the 512 samples into runs of 100, 200 and 212. The two changes at
    // 100 share one cut.
    changes.add(3, 300, 0.5).add(kProgramParam, 100, 1.0).add(4, 100, 0.5);
    block.setInputChanges(&changes);
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);

    in.audio->vtbl->setProcessing(in.audio, 0);
    std::vector<std::string> want = {
        "select 0.500000",
        "controller 2",
        "pending 300 100 100",
        "audio 100",
        "host program 1.000000",
        "automation 4",
        "audio 200",
        "automation 3",
        "audio 212",
        "processor off",
        "running cleared, processing off",
    };
    // Comparing the whole vector also rules out extra calls, such as "controller 8", "automation
    // 8" or "discard".
    EXPECT_EQ(log, want);
    EXPECT_EQ(in.made->GetParameters()->Get(kProgramParam)->GetNormalized(), 0.0);  // left to the program state

    log.clear();
    in.audio->vtbl->setProcessing(in.audio, 1);
    // The processing flag is still off inside setRunning, so no block can run before the program
    // state has been told. Stopping is the counterpart: the flag is already off when clearRunning
    // is called.
    EXPECT_EQ(log, (std::vector<std::string>{"processor on", "running set, processing off"}));
}

}  // namespace
}  // namespace kelvra::vst3
