// A program selected while processing is applied on the audio thread. Hosts cache parameter
// values, and only the main thread may tell them the values changed: the block that applied
// the program reports the program-change parameter in its output changes, the host hands
// that value to the controller on its main thread, and the controller then asks the host to
// re-read every value (restartComponent with kParamValuesChanged).
#include <gtest/gtest.h>

#include "harness/handler.h"
#include "harness/module.h"
#include "harness/param_changes.h"
#include "harness/process_data.h"

namespace {

using namespace kelvra::abi;
using kelvra::testing::ParameterChanges;
using kelvra::testing::ProcessBlock;
using kelvra::testing::RecordingHandler;

const char* iid(const UID16& id) { return reinterpret_cast<const char*>(id.data()); }

constexpr ParamID kDecay = 3, kProgram = 8;

struct Running {
    explicit Running(IPluginFactory* f) {
        PClassInfo ci{};
        f->vtbl->getClassInfo(f, 0, &ci);
        void* obj = nullptr;
        if (f->vtbl->createInstance(f, ci.cid, iid(IID_IComponent), &obj) != kResultOk) return;
        comp = static_cast<IComponent*>(obj);
        comp->vtbl->initialize(comp, nullptr);
        comp->vtbl->queryInterface(comp, iid(IID_IAudioProcessor), &obj);
        audio = static_cast<IAudioProcessor*>(obj);
        comp->vtbl->queryInterface(comp, iid(IID_IEditController), &obj);
        ctl = static_cast<IEditController*>(obj);
        ctl->vtbl->setComponentHandler(ctl, handler.iface());
        SpeakerArrangement in[1] = {kStereo}, out[1] = {kStereo};
        audio->vtbl->setBusArrangements(audio, in, 1, out, 1);
        ProcessSetup setup{kRealtime, kSample32, 512, 48000};
        audio->vtbl->setupProcessing(audio, &setup);
        comp->vtbl->setActive(comp, 1);
        audio->vtbl->setProcessing(audio, 1);
    }
    ~Running() {
        if (!comp) return;
        audio->vtbl->setProcessing(audio, 0);
        comp->vtbl->setActive(comp, 0);
        ctl->vtbl->setComponentHandler(ctl, nullptr);
        ctl->vtbl->release(ctl);
        audio->vtbl->release(audio);
        comp->vtbl->terminate(comp);
        comp->vtbl->release(comp);
    }
    // One block of silence with the given input changes; the output changes are returned in `out`.
    tresult block(ParameterChanges* in, ParameterChanges& out) {
        ProcessBlock b({2}, {2}, 512);
        b.fillInputs(0.0);
        b.setInputChanges(in);
        b.setOutputChanges(&out);
        return audio->vtbl->process(audio, b.data());
    }
    int valueRestarts() const {
        int n = 0;
        for (const auto& c : handler.calls(RecordingHandler::Method::RestartComponent))
            if (c.flags & kParamValuesChanged) ++n;
        return n;
    }

    RecordingHandler handler;
    IComponent* comp = nullptr;
    IAudioProcessor* audio = nullptr;
    IEditController* ctl = nullptr;
};

TEST(ProgramNotice, AudioThreadSelectionIsReportedAndTheEchoTellsTheHost) {
    kelvra::testing::LoadedModule mod(TAVREL_SO);
    ASSERT_TRUE(mod.ok()) << mod.error();
    Running r(mod.factory());
    ASSERT_NE(r.comp, nullptr);

    // An edited value, then the host selects program 2 as JUCE does: the controller first,
    // then one point at offset 0 of the next block.
    ParameterChanges edit, none;
    ASSERT_EQ(r.ctl->vtbl->setParamNormalized(r.ctl, kDecay, 0.9), kResultOk);
    edit.add(kDecay, 0, 0.9);
    ASSERT_EQ(r.block(&edit, none), kResultOk);
    EXPECT_TRUE(none.points(kProgram).empty());

    ASSERT_EQ(r.ctl->vtbl->setParamNormalized(r.ctl, kProgram, 2.0 / 3), kResultOk);
    EXPECT_EQ(r.valueRestarts(), 0);  // nothing applied yet: values still the old ones
    EXPECT_EQ(r.ctl->vtbl->getParamNormalized(r.ctl, kDecay), 0.9);

    ParameterChanges select, out;
    select.add(kProgram, 0, 2.0 / 3);
    ASSERT_EQ(r.block(&select, out), kResultOk);
    EXPECT_EQ(r.ctl->vtbl->getParamNormalized(r.ctl, kDecay), 0.5);  // the program's value
    auto reported = out.lastValue(kProgram);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(*reported, r.ctl->vtbl->getParamNormalized(r.ctl, kProgram));
    EXPECT_EQ(out.points(kProgram).size(), 1u);

    // The host's echo, through single precision as JUCE passes it, selects nothing new and
    // tells the host once.
    ASSERT_EQ(r.ctl->vtbl->setParamNormalized(r.ctl, kProgram, static_cast<float>(*reported)), kResultOk);
    EXPECT_EQ(r.valueRestarts(), 1);
    ParameterChanges after;
    ASSERT_EQ(r.block(nullptr, after), kResultOk);
    EXPECT_TRUE(after.points(kProgram).empty());
    EXPECT_EQ(r.ctl->vtbl->getParamNormalized(r.ctl, kDecay), 0.5);
    EXPECT_EQ(r.valueRestarts(), 1);

    // Editing after the program, then echoing the same program again, keeps the edit.
    ASSERT_EQ(r.ctl->vtbl->setParamNormalized(r.ctl, kDecay, 0.25), kResultOk);
    ASSERT_EQ(r.ctl->vtbl->setParamNormalized(r.ctl, kProgram, static_cast<float>(*reported)), kResultOk);
    ParameterChanges later;
    ASSERT_EQ(r.block(nullptr, later), kResultOk);
    EXPECT_EQ(r.ctl->vtbl->getParamNormalized(r.ctl, kDecay), 0.25);
    EXPECT_TRUE(later.points(kProgram).empty());
}

TEST(ProgramNotice, TheShownProgramSelectedAgainChangesNothing) {
    kelvra::testing::LoadedModule mod(TAVREL_SO);
    ASSERT_TRUE(mod.ok()) << mod.error();
    Running r(mod.factory());
    ASSERT_NE(r.comp, nullptr);
    ParameterChanges edit, out;
    ASSERT_EQ(r.ctl->vtbl->setParamNormalized(r.ctl, kDecay, 0.75), kResultOk);
    ASSERT_EQ(r.ctl->vtbl->setParamNormalized(r.ctl, kProgram, 0.0), kResultOk);  // program 0 is shown
    edit.add(kDecay, 0, 0.75);
    ASSERT_EQ(r.block(&edit, out), kResultOk);
    EXPECT_EQ(r.ctl->vtbl->getParamNormalized(r.ctl, kDecay), 0.75);
    EXPECT_TRUE(out.points(kProgram).empty());
    EXPECT_EQ(r.valueRestarts(), 0);
}

}  // namespace
