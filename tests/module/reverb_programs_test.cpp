// The reverb's factory programs through the bundle: selection by the program-change parameter
// from the controller and from the host's automation, pending selections, what the host is
// told, and the program list behind IUnitInfo.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "reverb_fixture.h"

namespace tavreltest {
namespace {

using H = kt::RecordingHandler;

// The value program p of distinctBankState stores for control c.
double stored(int p, int c) { return (1 + c + 9 * p) / 64.0; }

int restarts(const H& h) { return h.count(H::Method::RestartComponent); }

// Parameters 0-7 and the alias show program p's stored values, and the program-change
// parameter shows p.
void expectProgram(const Reverb& r, int p, const char* context) {
    const std::array<double, kParams> v = r.values();
    for (int c = 0; c < 8; ++c) EXPECT_EQ(v[static_cast<std::size_t>(c)], stored(p, c)) << context << " control " << c;
    EXPECT_EQ(v[8], p / 3.0) << context;
    EXPECT_EQ(getF64(r.state(), payloadAt), stored(p, 8)) << context << " alias";
}

TEST_F(ReverbModule, ControllerSelectsWhileNotProcessing) {
    Reverb r(factory());
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.load(distinctBankState(r)), kResultOk);
    H handler;
    r.attach(handler);
    expectProgram(r, 0, "loaded");

    const struct {
        double normalized;
        int program;
    } cases[] = {{0.5, 2}, {0.49, 1}, {7, 3}, {-3, 0}, {2 / 3.0, 2}, {1 / 3.0, 1}, {0.1, 0}};
    for (const auto& c : cases) {
        handler.clear();
        ASSERT_EQ(r.set(programParam, c.normalized), kResultOk) << c.normalized;
        expectProgram(r, c.program, "selected");
        EXPECT_EQ(handler.calls(), std::vector<H::Call>{H::restartComponent(kParamValuesChanged)}) << c.normalized;

        // Selecting the program shown again does nothing: nothing stored, loaded or told.
        const std::vector<std::uint8_t> before = r.state();
        ASSERT_EQ(r.set(0, 0.75), kResultOk);
        ASSERT_EQ(r.set(programParam, c.normalized), kResultOk);
        EXPECT_EQ(r.get(0), 0.75);
        ASSERT_EQ(r.set(0, stored(c.program, 0)), kResultOk);
        EXPECT_EQ(r.state(), before);
        EXPECT_EQ(restarts(handler), 1) << c.normalized;
    }

    // Edits stay with the program they were made in.
    ASSERT_EQ(r.set(0, 0.25), kResultOk);  // program 0
    ASSERT_EQ(r.set(programParam, 1 / 3.0), kResultOk);
    EXPECT_EQ(r.get(0), stored(1, 0));
    ASSERT_EQ(r.set(programParam, 0), kResultOk);
    EXPECT_EQ(r.get(0), 0.25);
    EXPECT_EQ(getF64(r.state(), bankCell(0, 0)), 0.25);

    // Values that name no program are refused and change nothing.
    handler.clear();
    const std::vector<std::uint8_t> before = r.state();
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(r.set(programParam, v), kResultFalse) << v;
    EXPECT_EQ(r.state(), before);
    EXPECT_TRUE(handler.calls().empty());

    EXPECT_EQ(r.text(programParam, 0), "Default");
    EXPECT_EQ(r.text(programParam, 1 / 3.0), "Small Room");
    EXPECT_EQ(r.text(programParam, 2 / 3.0), "Large Hall");
    EXPECT_EQ(r.text(programParam, 1), "Random 23");
}

// Audio makes the moment of a program change visible: the bank below gives program 0 silence,
// program 1 half the input, program 2 the input itself and program 3 a quarter (Wet 0, so the
// output is the dry path alone).
class ProgramsWhileProcessing : public ReverbModule {
protected:
    static constexpr int kBlock = 256;
    static constexpr double dryOf[4] = {0, 0.5, 1, 0.25};

    void SetUp() override {
        ReverbModule::SetUp();
        r = std::make_unique<Reverb>(factory());
        ASSERT_TRUE(r->ok());
        std::vector<std::uint8_t> s = distinctBankState(*r);
        for (int p = 0; p < 4; ++p) {
            putF64(s, bankCell(p, 0), dryOf[p]);
            putF64(s, bankCell(p, 1), 0);
        }
        putF64(s, recordsAt + 4, 0);
        putF64(s, recordsAt + 12 + 4, 0);
        ASSERT_EQ(r->load(s), kResultOk);
        r->start(48000, kBlock);
        r->attach(handler);
        handler.clear();
    }

    // One block of a ramp; the gain of the output against the input at each sample.
    std::vector<double> run(kt::ParameterChanges* changes = nullptr) {
        kt::ProcessBlock b({2}, {2}, kBlock);
        b.fillInputs([](int, int ch, int i) { return (1 + i + 300 * ch) / 1024.0; });
        b.setInputChanges(changes);
        EXPECT_EQ(r->process(b), kResultOk);
        std::vector<double> gain;
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<double> in = b.in(0, ch), out = b.out(0, ch);
            for (int i = 0; i < kBlock; ++i) {
                if (ch == 0)
                    gain.push_back(out[static_cast<std::size_t>(i)] / in[static_cast<std::size_t>(i)]);
                else
                    EXPECT_EQ(out[static_cast<std::size_t>(i)] / in[static_cast<std::size_t>(i)],
                              gain[static_cast<std::size_t>(i)]);
            }
        }
        return gain;
    }
    // The gain expected with program `from` before `at` and program `to` from there on.
    static std::vector<double> gains(int from, int at = kBlock, int to = 0) {
        std::vector<double> g(kBlock, dryOf[from]);
        for (int i = at; i < kBlock; ++i) g[static_cast<std::size_t>(i)] = dryOf[to];
        return g;
    }

    H handler;
    std::unique_ptr<Reverb> r;
};

TEST_F(ProgramsWhileProcessing, ControllerSelectionWaitsForTheNextBlock) {
    ASSERT_EQ(r->set(programParam, 2 / 3.0), kResultOk);
    EXPECT_EQ(r->get(programParam), 0);  // pending
    EXPECT_EQ(r->get(0), 0);
    EXPECT_EQ(run(), gains(2));  // applied before the block's first sample
    EXPECT_EQ(r->get(programParam), 2 / 3.0);
    EXPECT_EQ(run(), gains(2));
    // The latest selection wins; one that equals the program shown applies nothing.
    ASSERT_EQ(r->set(programParam, 1), kResultOk);
    ASSERT_EQ(r->set(programParam, 1 / 3.0), kResultOk);
    EXPECT_EQ(run(), gains(1));
    EXPECT_TRUE(handler.calls().empty());  // applied on the audio thread: nothing told yet
    ASSERT_EQ(r->set(programParam, 1 / 3.0), kResultOk);
    EXPECT_EQ(run(), gains(1));
    // Setting the program shown is the host's echo: it selects nothing and tells the host once.
    EXPECT_EQ(handler.calls(), std::vector<H::Call>{H::restartComponent(kParamValuesChanged)});
}

TEST_F(ProgramsWhileProcessing, PendingSelectionAgainstTheHostsChanges) {
    const struct {
        const char* name;
        double hostValue;  // the host's program change at offset 100
        int hostProgram;
        int nextBlockProgram;  // with no changes
    } cases[] = {
        {"the host echoes the pending program", 2 / 3.0, 2, 2},
        {"the host selects another program", 1 / 3.0, 1, 2},
        {"the host selects the program shown", 0, 0, 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(r->set(programParam, 0), kResultOk);
        EXPECT_EQ(run(), gains(0)) << c.name;
        ASSERT_EQ(r->set(programParam, 2 / 3.0), kResultOk);
        kt::ParameterChanges changes;
        changes.add(programParam, 100, c.hostValue);
        EXPECT_EQ(run(&changes), gains(0, 100, c.hostProgram)) << c.name;
        EXPECT_EQ(r->get(programParam), c.hostProgram / 3.0) << c.name;
        EXPECT_EQ(run(), gains(c.nextBlockProgram)) << c.name;
    }
}

TEST_F(ProgramsWhileProcessing, HostSelectionsAndOtherChangesOfOneOffset) {
    // At one offset the program applies first, then the block's other changes of that offset.
    kt::ParameterChanges changes;
    changes.add(0, 64, 0.5).add(programParam, 64, 2 / 3.0);
    std::vector<double> want = gains(0, 64, 1);  // Dry 0.5 after the program's Dry 1
    EXPECT_EQ(run(&changes), want);
    EXPECT_EQ(r->get(0), 0.5);
    EXPECT_EQ(getF64(r->state(), bankCell(2, 0)), 1.0);  // not stored until program 2 is left
    // Invalid host values select nothing.
    kt::ParameterChanges invalid;
    invalid.add(programParam, 0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(run(&invalid), gains(1));
    EXPECT_EQ(r->get(programParam), 2 / 3.0);
}

TEST_F(ProgramsWhileProcessing, StateLoadDiscardsAPendingSelection) {
    const std::vector<std::uint8_t> saved = r->state();
    ASSERT_EQ(r->set(programParam, 2 / 3.0), kResultOk);
    ASSERT_EQ(r->load(saved), kResultOk);
    EXPECT_EQ(run(), gains(0));
    EXPECT_EQ(r->get(programParam), 0);
    // A restored program-change value is not applied as a program either.
    std::vector<std::uint8_t> showing3 = saved;
    putF64(showing3, recordsAt + 12 * 8 + 4, 1);
    ASSERT_EQ(r->load(showing3), kResultOk);
    EXPECT_EQ(run(), gains(0));
    EXPECT_EQ(r->get(programParam), 1);
    EXPECT_EQ(restarts(handler), 2);  // one per load
}

// A program applied on the audio thread is not reported by unrelated controller calls; the
// host's echo of the program-change value (the program already shown) reports it once, and a
// controller call that applies a program reports once.
TEST_F(ProgramsWhileProcessing, AudioThreadSelectionIsNotReportedByUnrelatedControllerCalls) {
    kt::ParameterChanges changes;
    changes.add(programParam, 0, 1 / 3.0);
    EXPECT_EQ(run(&changes), gains(1));
    ASSERT_EQ(r->set(programParam, 2 / 3.0), kResultOk);  // pending, then applied by the block
    EXPECT_EQ(run(), gains(2));
    ASSERT_EQ(r->audio->vtbl->setProcessing(r->audio, 0), kResultOk);

    ASSERT_EQ(r->set(3, 0.25), kResultOk);
    EXPECT_TRUE(handler.calls().empty());
    ASSERT_EQ(r->set(programParam, 2 / 3.0), kResultOk);  // shown already: the host's echo
    EXPECT_EQ(handler.calls(), std::vector<H::Call>{H::restartComponent(kParamValuesChanged)});
    ASSERT_EQ(r->set(programParam, 2 / 3.0), kResultOk);  // told already
    EXPECT_EQ(restarts(handler), 1);

    ASSERT_EQ(r->set(programParam, 0), kResultOk);
    EXPECT_EQ(restarts(handler), 2);
    ASSERT_EQ(r->set(3, 0.5), kResultOk);
    EXPECT_EQ(restarts(handler), 2);
}

TEST_F(ReverbModule, ProgramListThroughUnitInfo) {
    Reverb r(factory());
    ASSERT_TRUE(r.ok());
    IUnitInfo* u = r.unit;
    EXPECT_EQ(u->vtbl->getUnitCount(u), 1);
    EXPECT_EQ(u->vtbl->getProgramListCount(u), 1);
    EXPECT_EQ(u->vtbl->getSelectedUnit(u), 0);

    ProgramListInfo list;
    std::memset(&list, 0x55, sizeof list);
    ASSERT_EQ(u->vtbl->getProgramListInfo(u, 0, &list), kResultOk);
    EXPECT_EQ(list.id, 0);
    EXPECT_EQ(list.programCount, 4);
    EXPECT_EQ(utf8(list.name), "Tavrel");
    for (int i = 6; i < 128; ++i) EXPECT_EQ(list.name[i], 0) << i;

    const char* names[] = {"Default", "Small Room", "Large Hall", "Random 23"};
    for (int i = 0; i < 4; ++i) {
        String128 name;
        std::memset(name, 0x55, sizeof name);
        ASSERT_EQ(u->vtbl->getProgramName(u, 0, i, name), kResultOk);
        EXPECT_EQ(utf8(name), names[i]);
    }

    UnitInfo unit;
    std::memset(&unit, 0x55, sizeof unit);
    ASSERT_EQ(u->vtbl->getUnitInfo(u, 0, &unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(utf8(unit.name), "Tavrel");
    for (int i = 6; i < 128; ++i) EXPECT_EQ(unit.name[i], 0) << i;
    EXPECT_EQ(unit.programListId, 0);

    // Refusals leave the caller's records as they were.
    const struct {
        const char* name;
        std::function<tresult(char16*, ProgramListInfo*, UnitInfo*)> call;
        tresult result;
    } refusals[] = {
        {"program 4", [u](char16* s, auto, auto) { return u->vtbl->getProgramName(u, 0, 4, s); }, kResultFalse},
        {"program -1", [u](char16* s, auto, auto) { return u->vtbl->getProgramName(u, 0, -1, s); }, kResultFalse},
        {"list 1", [u](char16* s, auto, auto) { return u->vtbl->getProgramName(u, 1, 0, s); }, kResultFalse},
        {"null name", [u](auto, auto, auto) { return u->vtbl->getProgramName(u, 0, 0, nullptr); }, kInvalidArgument},
        {"list info 1", [u](auto, ProgramListInfo* l, auto) { return u->vtbl->getProgramListInfo(u, 1, l); },
         kInvalidArgument},
        {"list info -1", [u](auto, ProgramListInfo* l, auto) { return u->vtbl->getProgramListInfo(u, -1, l); },
         kInvalidArgument},
        {"null list info", [u](auto, auto, auto) { return u->vtbl->getProgramListInfo(u, 0, nullptr); },
         kInvalidArgument},
        {"unit 1", [u](auto, auto, UnitInfo* i) { return u->vtbl->getUnitInfo(u, 1, i); }, kInvalidArgument},
        {"unit -1", [u](auto, auto, UnitInfo* i) { return u->vtbl->getUnitInfo(u, -1, i); }, kInvalidArgument},
        {"null unit info", [u](auto, auto, auto) { return u->vtbl->getUnitInfo(u, 0, nullptr); }, kInvalidArgument},
        {"program info", [u](char16* s, auto, auto) { return u->vtbl->getProgramInfo(u, 0, 0, "name", s); },
         kResultFalse},
        {"pitch names", [u](auto, auto, auto) { return u->vtbl->hasProgramPitchNames(u, 0, 0); }, kResultFalse},
        {"pitch name", [u](char16* s, auto, auto) { return u->vtbl->getProgramPitchName(u, 0, 0, 60, s); },
         kResultFalse},
        {"unit by bus", [u](auto, auto, UnitInfo* i) { return u->vtbl->getUnitByBus(u, kAudio, kInput, 0, 0, &i->id); },
         kResultFalse},
        {"unit program data", [u](auto, auto, auto) { return u->vtbl->setUnitProgramData(u, 0, 0, nullptr); },
         kNotImplemented},
        {"select unit 1", [u](auto, auto, auto) { return u->vtbl->selectUnit(u, 1); }, kInvalidArgument},
        {"select unit -1", [u](auto, auto, auto) { return u->vtbl->selectUnit(u, -1); }, kInvalidArgument},
        {"select unit 0", [u](auto, auto, auto) { return u->vtbl->selectUnit(u, 0); }, kResultOk},
    };
    for (const auto& c : refusals) {
        String128 s;
        ProgramListInfo l;
        UnitInfo i;
        std::memset(s, 0x55, sizeof s);
        std::memset(&l, 0x55, sizeof l);
        std::memset(&i, 0x55, sizeof i);
        EXPECT_EQ(c.call(s, &l, &i), c.result) << c.name;
        String128 s0;
        ProgramListInfo l0;
        UnitInfo i0;
        std::memset(s0, 0x55, sizeof s0);
        std::memset(&l0, 0x55, sizeof l0);
        std::memset(&i0, 0x55, sizeof i0);
        EXPECT_EQ(std::memcmp(s, s0, sizeof s), 0) << c.name;
        EXPECT_EQ(std::memcmp(&l, &l0, sizeof l), 0) << c.name;
        EXPECT_EQ(std::memcmp(&i, &i0, sizeof i), 0) << c.name;
    }
    EXPECT_EQ(u->vtbl->getSelectedUnit(u), 0);
}

// The IUnitInfo pointer is a face of the component object: same identity, one count.
TEST_F(ReverbModule, UnitInfoSharesTheObjectsIdentityAndCount) {
    PClassInfo info;
    ASSERT_EQ(factory()->vtbl->getClassInfo(factory(), releaseClass, &info), kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(factory()->vtbl->createInstance(factory(), info.cid, iid(IID_IUnitInfo), &obj), kResultOk);
    auto* u = static_cast<IUnitInfo*>(obj);
    ASSERT_NE(u, nullptr);

    void* comp = nullptr;
    ASSERT_EQ(u->vtbl->queryInterface(u, iid(IID_IComponent), &comp), kResultOk);
    void* unknown = nullptr;
    ASSERT_EQ(u->vtbl->queryInterface(u, iid(IID_FUnknown), &unknown), kResultOk);
    EXPECT_EQ(unknown, comp);
    void* again = nullptr;
    ASSERT_EQ(static_cast<IComponent*>(comp)->vtbl->queryInterface(comp, iid(IID_IUnitInfo), &again), kResultOk);
    EXPECT_EQ(again, u);
    void* ctl = nullptr;
    ASSERT_EQ(u->vtbl->queryInterface(u, iid(IID_IEditController), &ctl), kResultOk);
    auto* c = static_cast<IComponent*>(comp);
    // Five references now: creation and four queries, counted on one object whichever face.
    EXPECT_EQ(c->vtbl->addRef(c), 6u);
    EXPECT_EQ(u->vtbl->release(u), 5u);
    EXPECT_EQ(static_cast<IEditController*>(ctl)->vtbl->release(ctl), 4u);
    EXPECT_EQ(c->vtbl->release(c), 3u);
    EXPECT_EQ(c->vtbl->release(c), 2u);
    EXPECT_EQ(u->vtbl->release(u), 1u);
    // The last reference held through IUnitInfo still answers, and its release ends the instance.
    EXPECT_EQ(u->vtbl->getProgramListCount(u), 1);
    EXPECT_EQ(u->vtbl->release(u), 0u);
}

}  // namespace
}  // namespace tavreltest
