// The built LV2 bundle, loaded with dlopen by our own LV2 host (harness/lv2_host.h) and
// compared with the built VST 3 module: the same audio bit for bit, the same state bytes, and
// what the command-line hosts cannot show (runs of any length, in place, reset, hostile state,
// refused rates).
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/lv2_host.h"
#include "plugins/reverb/tavrel/processor/presets.h"
#include "reverb_fixture.h"

namespace tavreltest {
namespace {

namespace lv = kt::lv2;

const char* const uris[4] = {"urn:orvalle:tavrel", "urn:orvalle:tavrel:2009", "urn:orvalle:tavrel:retained",
                             "urn:orvalle:tavrel:clean"};

// Plain values of the eight controls, in port (and parameter ID) order.
using Settings = std::array<float, 8>;
constexpr Settings defaults = {50, 50, 10, 50, 13000, 75, 70, 50};
constexpr Settings edited = {0, 100, 25, 75, 10010, 50, 50, 25};
// The bank's first preset, as a host applies it from presets.ttl: its port values.
constexpr Settings preset = tavrel::processor::presets[0].values;

// A test signal: a click, then decaying noise bursts, with values that stress the plate.
float signal(int ch, int i) {
    if (i == 0) return ch ? 0.5f : 1.0f;
    std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + static_cast<std::uint32_t>(ch) * 40503u;
    x ^= x >> 13;
    const float noise = static_cast<float>(x % 20001) / 10000.0f - 1.0f;
    return (i / 3000) % 3 == 0 ? 0.4f * noise : 0.0f;
}

using Stereo = std::array<std::vector<float>, 2>;

class Lv2Bundle : public ReverbModule {
protected:
    void SetUp() override {
        ReverbModule::SetUp();
        ASSERT_TRUE(lib.ok()) << lib.error();
    }
    const LV2_Descriptor* descriptor(int cls) { return lv::findDescriptor(lib.descriptorFunction, uris[cls]); }

    // frames of signal() through the LV2 plug-in, `block` frames per run.
    Stereo renderLv2(int cls, double rate, int block, int frames, const Settings& s) {
        lv::Plugin p(descriptor(cls), rate, features, static_cast<std::uint32_t>(block));
        EXPECT_TRUE(p.ok());
        if (!p.ok()) return {};
        for (std::uint32_t k = 0; k < 8; ++k) p.control(k) = s[k];
        p.activate();
        Stereo out;
        for (int at = 0; at < frames; at += block) {
            const int n = std::min(block, frames - at);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i) p.in[ch][static_cast<std::size_t>(i)] = signal(ch, at + i);
            p.run(static_cast<std::uint32_t>(n));
            for (int ch = 0; ch < 2; ++ch) out[ch].insert(out[ch].end(), p.out[ch].begin(), p.out[ch].begin() + n);
        }
        return out;
    }

    // The same through the VST 3 module, as tavrel-render sends settings: plainParamToNormalized,
    // then one change per control that differs from the default at offset 0 of the first block.
    Stereo renderVst3(int cls, double rate, int block, int frames, const Settings& s) {
        Reverb r(factory(), cls);
        EXPECT_TRUE(r.ok());
        r.start(rate, block);
        kt::ParameterChanges changes;
        for (ParamID id = 0; id < 8; ++id)
            if (s[id] != defaults[id]) changes.add(id, 0, r.ctl->vtbl->plainParamToNormalized(r.ctl, id, s[id]));
        Stereo out;
        kt::ProcessBlock b({2}, {2}, block);
        for (int at = 0; at < frames; at += block) {
            const int n = std::min(block, frames - at);
            b.setNumSamples(n);
            b.setInputChanges(at == 0 ? &changes : nullptr);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i) b.buffer32(true, 0, ch)[i] = signal(ch, at + i);
            EXPECT_EQ(r.process(b), kResultOk);
            for (int ch = 0; ch < 2; ++ch) {
                const float* o = b.buffer32(false, 0, ch);
                out[ch].insert(out[ch].end(), o, o + n);
            }
        }
        return out;
    }

    lv::Library lib{TAVREL_LV2_SO};
    lv::Features features;
};

// Bit for bit, sample by sample; the first difference is named.
void expectSameBits(const Stereo& a, const Stereo& b) {
    for (int ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(a[ch].size(), b[ch].size());
        for (std::size_t i = 0; i < a[ch].size(); ++i)
            ASSERT_EQ(bits(a[ch][i]), bits(b[ch][i])) << "channel " << ch << " frame " << i;
    }
}

TEST_F(Lv2Bundle, FourPluginsInClassOrderWithTheStateInterface) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        const LV2_Descriptor* d = lib.descriptorFunction(i);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->URI, uris[i]);
        EXPECT_NE(d->extension_data(LV2_STATE__interface), nullptr);
        EXPECT_EQ(d->extension_data("urn:unknown"), nullptr);
    }
    EXPECT_EQ(lib.descriptorFunction(4), nullptr);
}

// The default, an edited setting, a preset, and the runs hosts make: 512 frames, one frame (as lv2apply
// runs), and runs longer than one process call of the runtime.
TEST_F(Lv2Bundle, AudioEqualsTheVst3ModuleBitForBit) {
    struct run {
        double rate;
        int block, frames;
    };
    for (const run& r : {run{48000, 512, 72000}, run{44100, 1, 6000}, run{96000, 5000, 40000}})
        for (int cls = 0; cls < 4; ++cls)
            for (const Settings* s : {&defaults, &edited, &preset}) {
                SCOPED_TRACE(std::string(uris[cls]) + " at " + std::to_string(r.rate) + " Hz, runs of " +
                             std::to_string(r.block) +
                             (s == &defaults ? ", defaults"
                              : s == &edited ? ", edited"
                                             : ", a preset"));
                expectSameBits(renderLv2(cls, r.rate, r.block, r.frames, *s),
                               renderVst3(cls, r.rate, r.block, r.frames, *s));
            }
}

// presets.ttl offers "Default" and the whole bank for every plug-in, each setting every control
// port to the table's value (read back as the 32-bit float a host reads).
TEST_F(Lv2Bundle, PresetsAreDefaultAndTheBankForEveryPlugin) {
    std::ifstream file(TAVREL_LV2_BUNDLE "/presets.ttl");
    std::stringstream text;
    text << file.rdbuf();
    const std::string ttl = text.str();
    const char* const symbols[8] = {
        "dry", "wet", "predelay", "decay", "damping", "input_diffusion", "decay_diffusion", "modulation"};
    struct entry {
        std::string label, slug;
        Settings values;
    };
    std::vector<entry> expected{{"Default", "default", defaults}};
    for (const auto& p : tavrel::processor::presets) {
        std::string slug;
        for (char c : p.name) slug += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        expected.push_back({std::string(p.name), slug, p.values});
    }
    for (const char* uri : uris)
        for (const entry& e : expected) {
            SCOPED_TRACE(std::string(uri) + " " + e.label);
            const std::string head = std::string("<") + uri + "#preset-" + e.slug + ">\n    a pset:Preset ;\n" +
                                     "    lv2:appliesTo <" + uri + "> ;\n    rdfs:label \"" + e.label + "\" ;\n";
            const std::size_t at = ttl.find(head);
            ASSERT_NE(at, std::string::npos);
            const std::string block = ttl.substr(at, ttl.find(" .\n", at) - at);
            for (int k = 0; k < 8; ++k) {
                std::smatch m;
                const std::regex port(std::string("lv2:symbol \"") + symbols[k] + "\" ;\\s+pset:value ([-0-9.]+)");
                ASSERT_TRUE(std::regex_search(block, m, port)) << symbols[k];
                EXPECT_EQ(std::strtof(m[1].str().c_str(), nullptr), e.values[static_cast<std::size_t>(k)])
                    << symbols[k];
            }
        }
}

// Runs of 0 frames, of odd lengths, and in place give what one steady run pattern gives.
TEST_F(Lv2Bundle, RunsOfAnyLengthAndInPlaceSoundTheSame) {
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(uris[cls]);
        const Stereo steady = renderLv2(cls, 48000, 256, 20000, edited);
        lv::Plugin p(descriptor(cls), 48000, features, 8192);
        ASSERT_TRUE(p.ok());
        for (std::uint32_t k = 0; k < 8; ++k) p.control(k) = edited[k];
        p.activate();
        Stereo out;
        const int lengths[] = {0, 1, 7, 0, 4096, 4097, 333, 8192};
        int at = 0;
        for (int i = 0; at < 20000; ++i) {
            const int n = std::min(lengths[i % 8], 20000 - at);
            const bool inPlace = i % 2 == 1;
            p.inPlace(inPlace);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < n; ++j) p.in[ch][static_cast<std::size_t>(j)] = signal(ch, at + j);
            p.run(static_cast<std::uint32_t>(n));
            for (int ch = 0; ch < 2; ++ch) {
                const std::vector<float>& o = inPlace ? p.in[ch] : p.out[ch];
                out[ch].insert(out[ch].end(), o.begin(), o.begin() + n);
            }
            at += n;
        }
        expectSameBits(out, steady);
    }
}

// Deactivation restarts the plate: after activate() the plug-in sounds as a new instance.
TEST_F(Lv2Bundle, ReactivationSoundsLikeANewInstance) {
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(uris[cls]);
        const Stereo fresh = renderLv2(cls, 48000, 512, 8192, edited);
        lv::Plugin p(descriptor(cls), 48000, features, 512);
        for (std::uint32_t k = 0; k < 8; ++k) p.control(k) = edited[k];
        p.activate();
        for (int i = 0; i < 40; ++i) {
            for (int ch = 0; ch < 2; ++ch) std::fill(p.in[ch].begin(), p.in[ch].end(), 0.5f);
            p.run(512);
        }
        p.deactivate();
        p.activate();
        Stereo out;
        for (int at = 0; at < 8192; at += 512) {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i) p.in[ch][static_cast<std::size_t>(i)] = signal(ch, at + i);
            p.run(512);
            for (int ch = 0; ch < 2; ++ch) out[ch].insert(out[ch].end(), p.out[ch].begin(), p.out[ch].begin() + 512);
        }
        expectSameBits(out, fresh);
    }
}

// NaN and infinite input and a host thread with flush-to-zero and denormals-are-zero set give
// what the VST 3 module gives, and the host's floating-point mode comes back.
TEST_F(Lv2Bundle, NonFiniteInputAndTheHostsFloatingPointModeAsInVst3) {
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY, 1e-41f, 3.0e38f};
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(uris[cls]);
        lv::Plugin p(descriptor(cls), 48000, features, 256);
        Reverb r(factory(), cls);
        r.start(48000, 256);
        for (std::uint32_t k = 0; k < 8; ++k) p.control(k) = edited[k];
        kt::ParameterChanges changes;
        for (ParamID id = 0; id < 8; ++id)
            changes.add(id, 0, r.ctl->vtbl->plainParamToNormalized(r.ctl, id, edited[id]));
        p.activate();
        kt::ProcessBlock b({2}, {2}, 256);
        const unsigned mode = _mm_getcsr();
        _mm_setcsr(mode | (1u << 15) | (1u << 6));  // the host's FTZ and DAZ
        for (int block = 0; block < 20; ++block) {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i) {
                    const float x = i % 17 == 0 ? bad[(i / 17 + block + ch) % 5] : signal(ch, 256 * block + i) * 1e-36f;
                    p.in[ch][static_cast<std::size_t>(i)] = x;
                    b.buffer32(true, 0, ch)[i] = x;
                }
            b.setInputChanges(block == 0 ? &changes : nullptr);
            p.run(256);
            ASSERT_EQ(r.process(b), kResultOk);
            ASSERT_EQ(_mm_getcsr() & ~0x3Fu, (mode | (1u << 15) | (1u << 6)) & ~0x3Fu);  // the flags aside
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(bits(p.out[ch][static_cast<std::size_t>(i)]), bits(b.buffer32(false, 0, ch)[i]))
                        << "block " << block << " channel " << ch << " frame " << i;
        }
        _mm_setcsr(mode);
    }
}

// 8000 to 384000 Hz; anything else is refused with a reason in the host's log, or silently
// when the host offers no log. No feature at all is needed.
TEST_F(Lv2Bundle, InstantiatesAt8000To384000HzWithoutAnyFeature) {
    struct rate {
        double hz;
        bool accepted;
    };
    for (const rate& r : {rate{8000, true}, rate{384000, true}, rate{44100, true}, rate{7999.5, false},
                          rate{384000.5, false}, rate{0, false}, rate{-48000, false}, rate{NAN, false}}) {
        for (bool offered : {true, false}) {
            SCOPED_TRACE(std::to_string(r.hz) + (offered ? " with" : " without") + " map and log");
            lv::Features f;
            f.withMap = offered;
            f.withLog = offered;
            lv::Plugin p(descriptor(0), r.hz, f);
            EXPECT_EQ(p.ok(), r.accepted);
            if (!offered || r.accepted) {
                EXPECT_TRUE(f.logged.empty());
                continue;
            }
            ASSERT_EQ(f.logged.size(), 1u);
            EXPECT_NE(f.logged[0].find("http://lv2plug.in/ns/ext/log#Error: urn:orvalle:tavrel: "), std::string::npos)
                << f.logged[0];
            EXPECT_NE(f.logged[0].find("unsupported sample rate"), std::string::npos) << f.logged[0];
        }
    }
}

// The one property is an atom:Chunk holding exactly the VST 3 component's state for the same
// settings, and it loads in every class of both formats.
TEST_F(Lv2Bundle, StateIsTheVst3StateAndLoadsInEveryClass) {
    for (int from = 0; from < 4; ++from) {
        SCOPED_TRACE(uris[from]);
        lv::Plugin p(descriptor(from), 48000, features, 64);
        for (std::uint32_t k = 0; k < 8; ++k) p.control(k) = edited[k];
        p.activate();
        p.run(64);
        auto [saved, status] = p.save();
        ASSERT_EQ(status, LV2_STATE_SUCCESS);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(features.unmap(saved[0].key), "urn:orvalle:tavrel#state");
        EXPECT_EQ(features.unmap(saved[0].type), "http://lv2plug.in/ns/ext/atom#Chunk");
        EXPECT_EQ(saved[0].flags, static_cast<std::uint32_t>(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));

        Reverb v(factory(), from);
        v.start(48000, 64);
        kt::ParameterChanges changes;
        for (ParamID id = 0; id < 8; ++id)
            changes.add(id, 0, v.ctl->vtbl->plainParamToNormalized(v.ctl, id, edited[id]));
        kt::ProcessBlock b({2}, {2}, 64);
        b.setInputChanges(&changes);
        ASSERT_EQ(v.process(b), kResultOk);
        // Byte for byte, but for the cells of "Random 23", which every instance draws anew.
        std::vector<std::uint8_t> vst3 = v.state();
        ASSERT_EQ(saved[0].value.size(), vst3.size());
        for (int c = 0; c < 9; ++c) putF64(vst3, bankCell(3, c), getF64(saved[0].value, bankCell(3, c)));
        EXPECT_EQ(saved[0].value, vst3);

        for (int to = 0; to < 4; ++to) {
            lv::Plugin q(descriptor(to), 48000, features);
            ASSERT_EQ(q.restore(saved), LV2_STATE_SUCCESS) << uris[to];
            auto [again, s2] = q.save();
            ASSERT_EQ(s2, LV2_STATE_SUCCESS);
            EXPECT_EQ(again[0].value, saved[0].value) << uris[to];
            Reverb w(factory(), to);
            EXPECT_EQ(w.load(saved[0].value), kResultOk);
            EXPECT_EQ(w.state(), saved[0].value);
        }
    }
}

// A truncated, altered or foreign state, a value of another type, a missing property: refused,
// and the instance keeps its state (bytes after a whole state are accepted, as in VST 3). Without the host's URID map
// there is no state to save.
TEST_F(Lv2Bundle, HostileStateIsRefusedAndChangesNothing) {
    lv::Plugin p(descriptor(3), 48000, features, 64);
    for (std::uint32_t k = 0; k < 8; ++k) p.control(k) = edited[k];
    p.activate();
    p.run(64);
    const std::vector<lv::Property> good = p.save().first;
    ASSERT_EQ(good.size(), 1u);
    const std::vector<std::uint8_t>& bytes = good[0].value;
    lv::Plugin q(descriptor(0), 48000, features, 64);
    const std::vector<std::uint8_t> before = q.save().first.at(0).value;

    struct hostile {
        const char* what;
        std::vector<lv::Property> state;
        LV2_State_Status expected;
    };
    auto with = [&](std::vector<std::uint8_t> v, LV2_URID type) {
        return std::vector<lv::Property>{{good[0].key, type, good[0].flags, std::move(v)}};
    };
    std::vector<std::uint8_t> flipped = bytes;
    flipped[payloadAt + 7] ^= 0x40;  // the alias 2.0
    const LV2_URID chunk = good[0].type;
    const std::vector<hostile> cases = {
        {"empty", with({}, chunk), LV2_STATE_ERR_UNKNOWN},
        {"one byte short", with({bytes.begin(), bytes.end() - 1}, chunk), LV2_STATE_ERR_UNKNOWN},
        {"half", with({bytes.begin(), bytes.begin() + bytes.size() / 2}, chunk), LV2_STATE_ERR_UNKNOWN},
        {"an altered alias", with(flipped, chunk), LV2_STATE_ERR_UNKNOWN},
        {"garbage", with(std::vector<std::uint8_t>(bytes.size(), 0xA5), chunk), LV2_STATE_ERR_UNKNOWN},
        {"another type", with(bytes, features.map("http://lv2plug.in/ns/ext/atom#String")), LV2_STATE_ERR_BAD_TYPE},
        {"no property", {}, LV2_STATE_ERR_NO_PROPERTY},
    };
    for (const hostile& h : cases) {
        EXPECT_EQ(q.restore(h.state), h.expected) << h.what;
        EXPECT_EQ(q.save().first.at(0).value, before) << h.what;
    }

    lv::Features bare;
    bare.withMap = false;
    lv::Plugin unmapped(descriptor(0), 48000, bare);
    ASSERT_TRUE(unmapped.ok());
    auto [nothing, status] = unmapped.save();
    EXPECT_EQ(status, LV2_STATE_ERR_NO_FEATURE);
    EXPECT_TRUE(nothing.empty());
    EXPECT_EQ(unmapped.restore(good), LV2_STATE_ERR_NO_FEATURE);
}

// The port values the host holds win over a restored state's; what ports cannot carry (the
// damping alias below the range, the program bank) comes from the state.
TEST_F(Lv2Bundle, PortValuesWinOverARestoredState) {
    Reverb v(factory(), 0);
    v.start(48000, 64);
    // A state with Decay 20 and Damping at its minimum (20 Hz) with the alias at 9.5 Hz, as
    // "Random 23" leaves it when it draws a frequency below the range.
    std::vector<std::uint8_t> aliased = v.state();
    putF64(aliased, payloadAt, 0.5);
    putF64(aliased, recordsAt + 12 * 4 + 4, 0.0);
    putF64(aliased, recordsAt + 12 * 3 + 4, 0.2);
    ASSERT_EQ(v.load(aliased), kResultOk);

    lv::Plugin restored(descriptor(0), 48000, features, 512);
    lv::Plugin expected(descriptor(0), 48000, features, 512);
    const std::vector<lv::Property> state{
        {features.map("urn:orvalle:tavrel#state"), features.map("http://lv2plug.in/ns/ext/atom#Chunk"), 0, aliased}};
    ASSERT_EQ(restored.restore(state), LV2_STATE_SUCCESS);
    ASSERT_EQ(expected.restore(state), LV2_STATE_SUCCESS);
    // The host restores its ports: Decay 80 wins over the state's 20, Damping shows 20 Hz and
    // the alias stays; the second instance's ports hold the state's own values.
    restored.control(3) = 80;
    restored.control(4) = 20;
    expected.control(4) = 20;
    expected.control(3) = 20;
    restored.activate();
    expected.activate();
    restored.run(0);
    expected.run(0);
    const std::vector<std::uint8_t> after = restored.save().first.at(0).value;
    EXPECT_DOUBLE_EQ(getF64(after, payloadAt), 0.5);
    EXPECT_NEAR(getF64(after, recordsAt + 12 * 3 + 4), 0.8, 1e-6);
    EXPECT_EQ(expected.save().first.at(0).value, aliased);
}

}  // namespace
}  // namespace tavreltest
