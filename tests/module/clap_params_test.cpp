// The parameters of Tavrel.clap as a host sees them: the eight controls with their VST 3 IDs,
// plain ranges and defaults, the VST 3 module's texts, flush inactive and active, and the
// validator's parameter tests (set events, no cookies, wrong namespace, conversions, default
// values).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "clap_fixture.h"
#include "reverb_fixture.h"

namespace claptest {
namespace {

struct Control {
    const char* name;
    double min, max, def;
    const char* unit;
};
// By ID: the processor's controls as the VST 3 module has them.
const Control kControls[8] = {
    {"Dry", 0, 100, 50, "%"},
    {"Wet", 0, 100, 50, "%"},
    {"Pre-Delay", 0, 100, 10, "ms"},
    {"Decay", 0, 100, 50, "%"},
    {"Damping Frequency", 20, 20000, 13000, "Hz"},
    {"Input Diffusion", 0, 100, 75, "%"},
    {"Decay Diffusion", 0, 100, 70, "%"},
    {"Modulation", 0, 100, 50, "%"},
};

TEST(ClapParams, TheEightControlsWithTheirVst3IDsRangesAndDefaults) {
    for (const std::string& id : kIds) {
        SCOPED_TRACE(id);
        Session s(id);
        ASSERT_EQ(s.plugin.paramCount(), 8u);
        for (std::uint32_t i = 0; i < 8; ++i) {
            const capi::ParamInfo info = s.plugin.paramInfo(i);
            EXPECT_EQ(info.id, i);
            EXPECT_STREQ(info.name, kControls[i].name);
            EXPECT_EQ(info.flags, capi::kParamIsAutomatable);
            EXPECT_EQ(info.min_value, kControls[i].min);
            EXPECT_EQ(info.max_value, kControls[i].max);
            EXPECT_DOUBLE_EQ(info.default_value, kControls[i].def);
            EXPECT_STREQ(info.module, "");
            EXPECT_EQ(info.cookie, nullptr);
            // param-default-values: right after init every value is its default.
            EXPECT_NEAR(s.plugin.value(i), info.default_value, 1e-4 * (info.max_value - info.min_value));
        }
        EXPECT_EQ(s.plugin.paramInfo(8).id, capi::kInvalidId);
        double v = 0;
        EXPECT_FALSE(s.plugin.params->get_value(s.plugin.plugin(), 8, &v));  // the program parameter is VST 3's
        EXPECT_EQ(s.plugin.text(8, 0), "<refused>");
    }
}

// Text through the VST 3 module's own formatter, with the unit after it; text back through its
// parser; and the validator's param-conversions: value -> text -> value -> text -> value is
// stable at evenly spaced values, for every parameter.
TEST(ClapParams, TextIsTheVst3TextWithItsUnitAndReadsBackStably) {
    kt::LoadedModule vst3(TAVREL_SO);
    ASSERT_TRUE(vst3.ok()) << vst3.error();
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(kIds[cls]);
        Session s(kIds[cls]);
        tavreltest::Reverb r(vst3.factory(), cls);
        ASSERT_TRUE(r.ok());
        for (std::uint32_t id = 0; id < 8; ++id) {
            const Control& c = kControls[id];
            for (int k = 0; k <= 50; ++k) {
                const double plain = c.min + (c.max - c.min) * k / 50.0;
                const double normalized = r.ctl->vtbl->plainParamToNormalized(r.ctl, id, plain);
                const std::string text = s.plugin.text(id, plain);
                EXPECT_EQ(text, r.text(id, normalized) + " " + c.unit) << id << " at " << plain;
                const double back = s.plugin.parse(id, text);
                ASSERT_FALSE(std::isnan(back)) << text;
                const std::string again = s.plugin.text(id, back);
                EXPECT_EQ(again, text);
                EXPECT_EQ(s.plugin.parse(id, again), back);
                // The number alone reads the same.
                EXPECT_EQ(s.plugin.parse(id, text.substr(0, text.size() - std::strlen(c.unit) - 1)), back);
            }
            EXPECT_TRUE(std::isnan(s.plugin.parse(id, "loud")));
            EXPECT_TRUE(std::isnan(s.plugin.parse(id, "")));
            EXPECT_EQ(s.plugin.text(id, std::numeric_limits<double>::quiet_NaN()), "<refused>");
            char tiny[3];
            EXPECT_FALSE(s.plugin.params->value_to_text(s.plugin.plugin(), id, c.def, tiny, sizeof tiny));
        }
    }
}

// A random plain value for every parameter, the same from a seed.
std::vector<double> randomValues(std::uint64_t seed, bool bounds) {
    std::vector<double> v;
    for (std::uint32_t id = 0; id < 8; ++id) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const double u = static_cast<double>(seed >> 11) / 9007199254740992.0;
        const Control& c = kControls[id];
        v.push_back(bounds ? (u < 0.5 ? c.min : c.max) : c.min + (c.max - c.min) * u);
    }
    return v;
}

kt::ClapInputEvents valueEvents(const std::vector<double>& values, std::uint16_t space = 0, void* cookie = nullptr) {
    kt::ClapInputEvents in;
    for (std::uint32_t id = 0; id < values.size(); ++id) in.value(0, id, values[id], space, cookie);
    return in;
}

// param-set-events and param-set-no-cookies: values set through flush on an inactive instance,
// and through process on a fresh one, change and come out the same; a cookie the host passes
// back (ours are null), or any other, changes nothing.
TEST(ClapParams, FlushInactiveAndProcessSetTheSameValues) {
    for (bool bounds : {false, true}) {
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(seed);
            const std::vector<double> values = randomValues(seed, bounds);
            int cookie = 0;
            Session flushed(kIds[0]);
            kt::ClapOutputEvents out;
            flushed.plugin.flush(valueEvents(values, 0, &cookie), out);
            EXPECT_TRUE(out.events().empty());
            Session processed(kIds[0]);
            ASSERT_TRUE(processed.start(48000, 64));
            kt::ClapBlock block(64);
            const kt::ClapInputEvents in = valueEvents(values);
            ASSERT_EQ(processed.process(block, 64, &in), capi::kProcessContinue);
            const std::vector<double> a = flushed.plugin.values(), b = processed.plugin.values();
            EXPECT_EQ(a, b);
            for (std::uint32_t id = 0; id < 8; ++id) {
                const Control& c = kControls[id];
                EXPECT_NEAR(a[id], values[id], 1e-5 * (c.max - c.min)) << id;  // through 32-bit float
            }
        }
    }
}

// param-set-wrong-namespace, and events that carry no plain value of ours: nothing changes.
TEST(ClapParams, EventsOfOtherSpacesTypesOrIDsChangeNothing) {
    Session s(kIds[2]);
    ASSERT_TRUE(s.start(48000, 64));
    const std::vector<double> before = s.plugin.values();
    kt::ClapInputEvents in = valueEvents(randomValues(9, false), 0xB33F);
    in.value(3, 8, 2.0)    // the program parameter is no host parameter
        .value(3, 9, 1.0)  // nor is any other ID
        .value(4, capi::kInvalidId, 1.0)
        .value(5, 1, std::numeric_limits<double>::quiet_NaN())
        .value(6, 1, std::numeric_limits<double>::infinity())
        .modulation(7, 1, 30.0);
    capi::EventNote note{};
    note.header = {sizeof note, 8, 0, capi::kEventNoteOn, 0};
    note.key = 60;
    note.velocity = 1;
    in.raw(&note.header);
    kt::ClapBlock block(64);
    fillInputs(block, 64, 0);
    ASSERT_EQ(s.process(block, 64, &in), capi::kProcessContinue);
    EXPECT_EQ(block.checkOutputs(), "");
    EXPECT_EQ(s.plugin.values(), before);
    kt::ClapOutputEvents out;
    s.onAudio([&] { s.plugin.flush(in, out); });
    EXPECT_EQ(s.plugin.values(), before);
}

// flush while active comes on the audio thread, between process calls; values out of range are
// clamped to it.
TEST(ClapParams, FlushWhileActiveOnTheAudioThread) {
    Session s(kIds[3]);
    ASSERT_TRUE(s.start(48000, 64));
    kt::ClapInputEvents in;
    in.value(0, 0, 25).value(0, 4, 99999).value(0, 3, -5);
    kt::ClapOutputEvents out;
    s.onAudio([&] { s.plugin.flush(in, out); });
    EXPECT_NEAR(s.plugin.value(0), 25, 1e-4);
    EXPECT_EQ(s.plugin.value(4), 20000);
    EXPECT_EQ(s.plugin.value(3), 0);
    EXPECT_TRUE(out.events().empty());
}

}  // namespace
}  // namespace claptest
