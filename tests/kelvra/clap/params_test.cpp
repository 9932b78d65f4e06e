// The binding's view of parameters: the host's records, values, texts, the events it takes
// and the gestures it sends, and the features of a class.
#include "kelvra/clap/params.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "harness/clap_host.h"
#include "kelvra/clap/factory.h"
#include "kelvra/framework/param/builder.h"

namespace kelvra::clap {
namespace {

namespace param = framework::param;

// Builds one parameter per row and checks the host record that DescribeParameter fills from it.
// Flags are compared for equality, so an extra flag fails just as a missing one does: the
// read-only row must not be automatable, and the list row must be stepped as well as enum. Limits
// are plain values, so -2 to 3 in 5 steps puts one step on each integer.
TEST(ClapParams, RecordsCarryPlainRangesAndTheFlagsOfTheParameter) {
    struct Case {
        const char* what;
        param::Builder builder;
        api::ParamInfoFlags flags;
        double min, max, def;
    };
    const Case cases[] = {
        {"continuous", param::New(3, "Decay").Range(0, 100).Unit("%").Default(50), api::kParamIsAutomatable, 0, 100,
         50},
        {"stepped", param::New(4, "Mode").Range(-2, 3).Steps(5).Default(1),
         api::kParamIsAutomatable | api::kParamIsStepped, -2, 3, 1},
        {"list", param::New(5, "Shape").Range(0, 3).Steps(3).AddFlags(param::IsList),
         api::kParamIsAutomatable | api::kParamIsStepped | api::kParamIsEnum, 0, 3, 0},
        {"bypass", param::New(6, "Bypass").Steps(1).AddFlags(param::IsBypass),
         api::kParamIsAutomatable | api::kParamIsStepped | api::kParamIsBypass, 0, 1, 0},
        {"read-only", param::New(7, "Meter").AddFlags(param::IsReadOnly), api::kParamIsReadonly, 0, 1, 0},
        {"hidden, wrapping", param::New(8, "Phase").AddFlags(param::IsHidden | param::IsWrapAround),
         api::kParamIsAutomatable | api::kParamIsHidden | api::kParamIsPeriodic, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParameterPtr p = c.builder.Build();
        api::ParamInfo info;
        // With each byte preset to 0xAB, a field that DescribeParameter forgot to set shows up as
        // garbage instead of passing as a lucky zero.
        std::memset(&info, 0xAB, sizeof info);
        DescribeParameter(*p, info);
        EXPECT_EQ(info.id, p->ID);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_EQ(std::string(info.name), p->Name);
        EXPECT_EQ(info.module[0], '\0');
        EXPECT_EQ(info.module[api::kPathSize - 1], '\0');  // zeroed, nothing left of the fill
        EXPECT_EQ(info.min_value, c.min);
        EXPECT_EQ(info.max_value, c.max);
        EXPECT_EQ(info.default_value, c.def);
    }
    // A name longer than the field is cut before a whole character, and terminated.
    const ParameterPtr longName = param::New(1, std::string(254, 'a') + "\xC3\xA9\xC3\xA9").Build();
    // The name is 254 + 2 + 2 = 258 bytes long. The expected text keeps the 254 letters and
    // neither two-byte character, so the host never receives half of a UTF-8 sequence.
    api::ParamInfo info;
    DescribeParameter(*longName, info);
    EXPECT_EQ(std::string(info.name), std::string(254, 'a'));
}

TEST(ClapParams, TextCarriesTheUnitAndReadsBackWithOrWithoutIt) {
    const ParameterPtr decay = param::New(3, "Decay").Range(0, 100).Unit("%").Default(50).Build();
    char buf[api::kNameSize];
    ASSERT_TRUE(ValueToText(*decay, 12.5, buf, sizeof buf));
    EXPECT_STREQ(buf, "12.50 %");
    ASSERT_TRUE(ValueToText(*decay, 250, buf, sizeof buf));  // clamped as the host's range says
    EXPECT_STREQ(buf, "100.00 %");
    EXPECT_FALSE(ValueToText(*decay, std::numeric_limits<double>::quiet_NaN(), buf, sizeof buf));
    // The size passed is the limit that counts, not the real size of buf. A text that does not fit
    // is refused rather than cut, unlike a parameter's name.
    EXPECT_FALSE(ValueToText(*decay, 12.5, buf, 7));  // "12.50 %" and its terminator are 8 bytes
    EXPECT_TRUE(ValueToText(*decay, 12.5, buf, 8));

    struct Case {
        const char* text;
        double plain;  // NaN: refused
    };
    // NaN marks the rows that must be refused. It compares unequal even to itself, so the loop has
    // to test for it with isnan.
    const double refused = std::numeric_limits<double>::quiet_NaN();
    // The unit may be left out, but if present it must be the parameter's own, set off by a space:
    // "12.5%" and "12.5 Hz" are both refused. A number beyond the range is still accepted and
    // clamped, so "150" reads as 100.
    for (const Case& c : {Case{"12.5 %", 12.5}, Case{"12.5", 12.5}, Case{"150", 100}, Case{"12.5%", refused},
                          Case{"%", refused}, Case{"abc", refused}, Case{"", refused}, Case{"12.5 Hz", refused}}) {
        SCOPED_TRACE(c.text);
        // -1 lies outside the range 0 to 100, so a call that reports success without storing a
        // value fails the comparison below.
        double v = -1;
        const bool ok = TextToValue(*decay, c.text, v);
        EXPECT_EQ(ok, !std::isnan(c.plain));
        if (ok) {
            EXPECT_DOUBLE_EQ(v, c.plain);
        }
    }
    double v = 0;
    EXPECT_FALSE(TextToValue(*decay, nullptr, v));
    const ParameterPtr unitless = param::New(1, "Amount").Build();
    // Without a unit the text ends at the number, with no trailing space.
    ASSERT_TRUE(ValueToText(*unitless, 0.25, buf, sizeof buf));
    EXPECT_STREQ(buf, "0.25");
}

TEST(ClapParams, ChangesNormaliseAsWithoutFlushToZero) {
    // A plain value whose normalised value is subnormal: flushed to 0 under FTZ if the
    // conversion ran in the caller's mode.
    const ParameterPtr p = param::New(2, "Tiny").Range(0, 1e300).Build();
    framework::process::ParameterChange exact, flushed;
    // 1e-10 / 1e300 is 1e-310, below the smallest normal double of about 2.2e-308 but still
    // representable as a subnormal.
    ASSERT_TRUE(NormalizedChange(*p, 1e-10, 7, exact));
    const unsigned saved = _mm_getcsr();
    // Bit 15 of MXCSR flushes subnormal results to zero and bit 6 treats subnormal operands as
    // zero, the mode audio threads often run in.
    _mm_setcsr(saved | (1u << 15) | (1u << 6));
    ASSERT_TRUE(NormalizedChange(*p, 1e-10, 7, flushed));
    // The mode is restored before the comparisons, because with bit 6 set a subnormal exact.Value
    // would itself compare as 0 and the checks would mean nothing.
    _mm_setcsr(saved);
    EXPECT_GT(exact.Value, 0);
    EXPECT_EQ(exact.Value, flushed.Value);
    EXPECT_EQ(exact.ParamID, 2u);
    EXPECT_EQ(exact.SampleOffset, 7);
    // Non-finite values give no change at all; infinity is not clamped to the end of the range.
    EXPECT_FALSE(NormalizedChange(*p, std::numeric_limits<double>::infinity(), 0, exact));
    EXPECT_FALSE(NormalizedChange(*p, std::numeric_limits<double>::quiet_NaN(), 0, exact));
}

TEST(ClapParams, OnlyCorePlainValueEventsOfKnownParametersAddressOne) {
    // ID 7 sits at index 1, so a lookup that took the ID for an index would fail.
    const std::vector<ParameterPtr> params = {param::New(0, "A").Build(), param::New(7, "B").Build()};
    testing::ClapInputEvents events;
    events
        .value(0, 7, 0.5)          // 0: ours
        .value(0, 7, 0.5, 0xB33F)  // 1: another space
        .value(0, 9, 0.5)          // 2: unknown ID
        .modulation(0, 7, 0.5);    // 3: modulation
    api::EventParamValue shortEvent{};
    shortEvent.header = {sizeof(api::EventParamValue) - 8, 0, 0, api::kEventParamValue, 0};
    // ID 0 belongs to a known parameter and the type and space are right, which leaves the size in
    // the header as the sole reason to turn this event down.
    shortEvent.param_id = 0;
    events.raw(&shortEvent.header);  // 4: too short to hold a value
    const api::InputEvents* list = events.list();
    EXPECT_EQ(ParameterOfEvent(params, list->get(list, 0)), params[1].get());
    for (std::uint32_t i = 1; i < 5; ++i) EXPECT_EQ(ParameterOfEvent(params, list->get(list, i)), nullptr) << i;
    EXPECT_EQ(ParameterOfEvent(params, nullptr), nullptr);
}

// Pushes a begin, value, end sequence, offers it to a host that refuses it and then to one that
// accepts it. Drain must keep the steps it could not deliver and send them in the same order on
// the next call.
TEST(ClapParams, GesturesLeaveInOrderAtFrameZeroAndWaitWhenRefused) {
    GestureQueue q;
    EXPECT_TRUE(q.Empty());
    ASSERT_TRUE(q.Push({api::kEventParamGestureBegin, 3, 0}));
    ASSERT_TRUE(q.Push({api::kEventParamValue, 3, 42.5}));
    ASSERT_TRUE(q.Push({api::kEventParamGestureEnd, 3, 0}));
    testing::ClapOutputEvents out;
    out.refuse(true);
    q.Drain(out.list());
    EXPECT_FALSE(q.Empty());  // nothing was stored, so nothing is lost
    out.refuse(false);
    out.setFrames(64);
    q.Drain(out.list());
    EXPECT_TRUE(q.Empty());
    const auto got = out.params();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, api::kEventParamGestureBegin);
    EXPECT_EQ(got[1].type, api::kEventParamValue);
    EXPECT_EQ(got[1].value, 42.5);
    EXPECT_EQ(got[2].type, api::kEventParamGestureEnd);
    for (const auto& g : got) EXPECT_EQ(g.id, 3u);
    EXPECT_TRUE(out.violations().empty());
    for (const auto& e : out.events()) EXPECT_EQ(reinterpret_cast<const api::EventHeader*>(e.data())->time, 0u);
    // The raw event is read to check the note address. In CLAP -1 is the wildcard, so the value
    // applies to the whole parameter rather than to one note, port, channel or key.
    const auto* v = reinterpret_cast<const api::EventParamValue*>(out.events()[1].data());
    EXPECT_EQ(v->note_id, -1);
    EXPECT_EQ(v->port_index, -1);
    EXPECT_EQ(v->channel, -1);
    EXPECT_EQ(v->key, -1);

    // A full queue drops the newest step.
    for (std::size_t i = 0; i < GestureQueue::capacity; ++i) ASSERT_TRUE(q.Push({api::kEventParamValue, 1, double(i)}));
    // The refused step carries -1, a value not used by the accepted ones. The last event out must
    // then be capacity - 1, which shows that nothing already queued was overwritten.
    EXPECT_FALSE(q.Push({api::kEventParamValue, 1, -1}));
    out.clear();
    q.Drain(out.list());
    ASSERT_EQ(out.params().size(), GestureQueue::capacity);
    EXPECT_EQ(out.params().back().value, double(GestureQueue::capacity - 1));
}

// The kind of plug-in comes first, then the recognised subcategories in their order, then the
// channel layout. "Synth" adds nothing here, repeated parts appear once, 6 channels give no layout
// feature, and an empty category falls back to an audio effect.
TEST(ClapFactory, FeaturesComeFromTheCategoryAndTheMainOutput) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Features("Fx|Reverb", 2), (V{"audio-effect", "reverb", "stereo"}));
    EXPECT_EQ(Features("Fx|Delay|Reverb", 1), (V{"audio-effect", "delay", "reverb", "mono"}));
    EXPECT_EQ(Features("Instrument|Synth", 2), (V{"instrument", "stereo"}));
    EXPECT_EQ(Features("Fx|Fx|Reverb|Reverb", 6), (V{"audio-effect", "reverb"}));
    EXPECT_EQ(Features("", 0), (V{"audio-effect"}));
}

}  // namespace
}  // namespace kelvra::clap
