// Digests of the plate's output over a wide grid of settings, editions and host rates, with
// impulses, noise, silence and control changes between calls. They pin the arithmetic: any
// rewrite of the tank for speed must reproduce every one of them bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "harness/sha256.h"
#include "plugins/reverb/tavrel/dsp/plate.h"
#include "simd_paths.h"

namespace tavrel::dsp {

namespace {

// Dry, Wet, Pre-Delay, Decay, Damping Frequency, Input Diffusion, Decay Diffusion, Modulation.
constexpr controlValues base = {50, 50, 10, 50, 13000, 75, 70, 50};

controlValues with(int index, float value, controlValues v = base) {
    v[static_cast<std::size_t>(index)] = value;
    return v;
}

struct setting {
    const char* name;
    controlValues values;
};

const std::vector<setting>& settings() {
    static const std::vector<setting> all = {
        {"defaults", base},
        {"pre-delay 0", with(preDelayControl, 0)},
        {"pre-delay 0.02 ms", with(preDelayControl, 0.02f)},
        {"pre-delay 1 ms", with(preDelayControl, 1)},
        {"pre-delay 100 ms", with(preDelayControl, 100)},
        {"decay 0", with(decayControl, 0)},
        {"decay 100", with(decayControl, 100)},
        {"decay diffusion 0", with(decayDiffusionControl, 0)},
        {"decay diffusion 97", with(decayDiffusionControl, 97)},
        {"decay diffusion 100", with(decayDiffusionControl, 100)},
        {"damping 20 Hz", with(dampingControl, 20)},
        {"damping 5 Hz (factory alias)", with(dampingControl, 5)},
        {"damping 20000 Hz", with(dampingControl, 20000)},
        {"input diffusion 0", with(inputDiffusionControl, 0)},
        {"input diffusion 100", with(inputDiffusionControl, 100)},
        {"modulation 0", with(modulationControl, 0)},
        {"modulation 100", with(modulationControl, 100)},
        {"decay, decay diffusion and modulation 100", {50, 50, 10, 100, 13000, 75, 100, 100}},
        {"every control at its minimum", {0, 0, 0, 0, 20, 0, 0, 0}},
        {"every control at its maximum", {100, 100, 100, 100, 20000, 100, 100, 100}},
        {"between the defaults", {30, 80, 37.5f, 82, 4200, 61, 44, 23}},
    };
    return all;
}

// Deterministic noise in [-0.5, 0.5).
struct noise {
    std::uint32_t state;
    float operator()() {
        state = state * 1664525u + 1013904223u;
        return 0.5f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
};

// An impulse in both channels, silence, independent noise per channel from 0.1 s to 0.2 s, a
// left-only impulse at 0.25 s, then silence.
struct input {
    double rate;
    noise left{1}, right{2};
    stereo operator()(long frame) {
        const double t = static_cast<double>(frame) / rate;
        if (frame == 0) return {1, 1};
        if (t >= 0.1 && t < 0.2) return {left(), right()};
        if (frame == static_cast<long>(0.25 * rate)) return {0.8f, 0};
        return {0, 0};
    }
};

// Long enough for the 100 ms pre-delay, the second impulse and some of both tails.
constexpr double seconds = 0.4;

// SHA-256 over the output of one setting on a fresh plate (each frame's left then right
// sample as little-endian binary32), configured at the start of every block of 64 frames as
// the processor configures it. With changes, the controls move on to the next setting every
// 1999 frames (Pre-Delay changes included), so that a change lands at every offset of a block.
std::string render(edition ed, double rate, const controlValues& values, bool changes) {
    plate p = newPlate(ed, rate);
    input in{rate};
    kelvra::testing::Sha256 digest;
    const auto frames = static_cast<long>(seconds * rate);
    const auto& all = settings();
    std::size_t next = 0;
    controlValues current = values;
    for (long i = 0; i < frames; ++i) {
        const bool change = changes && i % 1999 == 0;
        if (change) current = all[next++ % all.size()].values;
        if (i % 64 == 0 || change) p.configure(current);
        const stereo x = in(i);
        const stereo y = p.process(x.left, x.right);
        kelvra::testing::UpdateBinary32(digest, y.left);
        kelvra::testing::UpdateBinary32(digest, y.right);
    }
    return digest.Hex();
}

struct digestCase {
    edition ed;
    double rate;
    const char* digest;  // grid: over every setting's digest in turn, then the run with changes
};

void PrintTo(const digestCase& c, std::ostream* os) { *os << "edition " << int(c.ed) << " at " << c.rate << " Hz"; }

// Test names: edition and rate.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
    return "edition" + std::to_string(int(info.param.ed)) + "_" + std::to_string(static_cast<long>(info.param.rate));
}

const digestCase digestCases[] = {
    {edition::y2009, 8000, "58ec8e5cb16b23c1cc287c9861c79054a9e9039737dc94f660211783a04eb603"},
    {edition::y2009, 22050, "ad823f820d8ee9fb70e760e0a7a6a52fff0f09f9cfe2a0c223c742c78bb553f2"},
    {edition::y2009, 29761, "db838c9115368a4882804bfa0323d44d50fc872ab9616f81639db934c0c7db3b"},
    {edition::y2009, 44100, "afec2ba4ed60526abf2fe9de192e6c9dd8d3bee4120b49cccb883a6cc635dd0f"},
    {edition::y2009, 48000, "b7b79d5ef6d166884a3571eeb7a107d6c6247ac6c9173ce6d6f76bf664077c20"},
    {edition::y2009, 96000, "738f45f5e694f0373593fb0e14a314902f922b064f6d63d7aede8fc171bd94c9"},
    {edition::y2009, 192000, "04766aee42da7c98fe5ed9494a63b342b340cf2765e93db8ae806c9b7d8de2da"},
    {edition::y2009, 384000, "7797743e4963a37ae45b5ec5bce013a59a7210be4cb9d1bfee22ca8f766f0d8e"},
    {edition::current, 8000, "caa631e0e397c3c2bef72b48098ef3aeba959359e5de4d5835e14a5a2afad210"},
    {edition::current, 22050, "02b1aaf2d30772f925aaab82c5f6a2a6fdc734b3b2d31912d3301297b84fe10b"},
    {edition::current, 29761, "ccd264c18e12db89ffce4e721ff9ce99ef68fadfde7ee24eb47c3512897fea52"},
    {edition::current, 44100, "e85117988ebe7264fa35d5133be5735f727ccd6e7c9f7c8b539ddc395475b9ba"},
    {edition::current, 48000, "7aa322cc6c48aa57dee658aec892d4fb995dea03f36fa0d01edd39f4ce494443"},
    {edition::current, 96000, "8bfae2acef0d99c559cbc7e9cf771bf1fb686b387cece36d1a2723d272235e07"},
    {edition::current, 192000, "c6ad4c83a4572875beee07afc2d7c2ee1e8d25d2195b9650c8cdbd6c8115fa4f"},
    {edition::current, 384000, "3c06df949cd0cc557f3091371afbb2f0d1de4e55f2904ee0f20befb0bbacc72b"},
    {edition::retained, 8000, "a788099b1870a94978560bf8acee9d331000bbe3c8df3ffcb81c4fb30895ce51"},
    {edition::retained, 22050, "42f6af059fa5e7638104c2419cf6bac680fedd04f5f1e94c63af6fc03cc1e360"},
    {edition::retained, 29761, "0fdf86b4b9622330332ae2385b8a3f232174fe3297da654181f0201d8c5584e2"},
    {edition::retained, 44100, "95f0cdbae31a8dd7ef25b10b9bbaf0ba78d686973f8a3ae07d08cd91b0039a5e"},
    {edition::retained, 48000, "9ee63956aeed15616571360b77ea6b0a96576a5fc374ca8556466d371d081c30"},
    {edition::retained, 96000, "37881ff65e67c9e74f5487c023d59659298350a5c3534e276039e96aaa398c61"},
    {edition::retained, 192000, "cd3bf6529c4c21d95b20bd683b89686880fd006ad83bca8cecb6293ce58ab6b0"},
    {edition::retained, 384000, "a87302b09a66391b87b96e79a1628c33545d2433b8d031e1e5a03e409515b81b"},
};

class PlateGoldenGrid : public testing::TestWithParam<digestCase> {};

// One digest per edition and rate over every setting (each on a fresh plate) and the run with
// changes; a mismatch lists each setting's own digest, to compare with a build that passes.
TEST_P(PlateGoldenGrid, SettingsAndChangesBetweenCalls) {
    const digestCase& c = GetParam();
    onEverySimdPath([&] {
        std::string parts, detail;
        for (const auto& s : settings()) {
            const std::string d = render(c.ed, c.rate, s.values, false);
            parts += d;
            detail += "  " + d + "  " + s.name + "\n";
        }
        const std::string d = render(c.ed, c.rate, base, true);
        parts += d;
        detail += "  " + d + "  changes between calls\n";
        EXPECT_EQ(kelvra::testing::Sha256Hex(parts.data(), parts.size()), c.digest) << detail;
    });
}

INSTANTIATE_TEST_SUITE_P(Plate, PlateGoldenGrid, testing::ValuesIn(digestCases), caseName<digestCase>);

// The same through processBlock, in blocks of every kind of length, split where the controls
// change as the processor splits them: the settings in turn every 997 frames (Pre-Delay 0 and
// its six-cell ring, pre-delay changes at every offset of a block), with a burst of huge
// input from 0.12 s to 0.15 s that trips the runaway reset inside blocks, ordinary noise
// before and after. Every block length gives the same digest.
std::string renderBlocks(edition ed, double rate, std::size_t block) {
    plate p = newPlate(ed, rate);
    input in{rate};
    noise burst{9};
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const stereo x = in(static_cast<long>(i));
        const double t = static_cast<double>(i) / rate;
        const bool huge = t >= 0.12 && t < 0.15;
        left[i] = huge ? 3e38f * burst() : x.left;
        right[i] = huge ? -1e36f * burst() : x.right;
    }
    kelvra::testing::Sha256 digest;
    const auto& all = settings();
    constexpr std::size_t every = 997;
    for (std::size_t at = 0; at < frames;) {
        const std::size_t change = (at / every + 1) * every;
        const std::size_t n = std::min({block - at % block, change - at, frames - at});
        p.configure(all[(at / every) % all.size()].values);
        p.processBlock(left.data() + at, right.data() + at, left.data() + at, right.data() + at, n);
        at += n;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        kelvra::testing::UpdateBinary32(digest, left[i]);
        kelvra::testing::UpdateBinary32(digest, right[i]);
    }
    EXPECT_GT(p.clears, 0u);
    return digest.Hex();
}

const digestCase blockDigests[] = {
    {edition::y2009, 8000, "96fb13cdde9f280383da6390f7924bb3ab726e75fe08ce407fdaad7df6d554e6"},
    {edition::y2009, 22050, "410ca2946f5caf2e7ba06d17f085a63ea1585d1e58869561ce20766dd41e2e5a"},
    {edition::y2009, 29761, "e95f2e9ffddf0e88d837a4ac95466d0eb053afe41adb18d271bf60c366dac8cf"},
    {edition::y2009, 44100, "8bc4a83f88cb965a1b4c19a6945c27d80890f189c996b764846fb724ac8c80a2"},
    {edition::y2009, 48000, "f8862baa163e6bed8903281a688d1e157ce10e8e708ee4c56ee87e4ed66a64cb"},
    {edition::y2009, 96000, "1846bc44648083cb5bf10ec78b4c2aa89d1e035c419599d9fa63a35b9fcd439b"},
    {edition::y2009, 192000, "5b4e02d4c8b4c0dfa0b5e08a2382d00d6f6b08b3504ca63d3dc1e3781350e48d"},
    {edition::current, 8000, "a5444090610a703ae55095f0cda2fe7f9bb27b3f8f81d86f15f87a49b1f958d9"},
    {edition::current, 22050, "84801ed15a3a1587ff8f283c6d7b64faf9bc2201fc696a847108b98c234ece06"},
    {edition::current, 29761, "7c49edc627f76d75b693ec2a293c199f39d0ce69c711ef968c2a04902ef6bb0d"},
    {edition::current, 44100, "c32d072385d38d9c41a99b341dace78f5a0c4914ffefff32ab2ab274af5bf1a6"},
    {edition::current, 48000, "008de53efe572236f20df8118700031ae7e9167a7bacc0c11c55b7fce8a25a50"},
    {edition::current, 96000, "29435b865747564cace46c4671c2c7fa27e2a423f321d7ab0f77b37040554e02"},
    {edition::current, 192000, "876485cc1f34962bbd2ee6cb91716d57dda8b4f6af1bc0431b5e4d6ca56bbc39"},
    {edition::retained, 8000, "cdddb5cc8660d3e6e1243d464304b032837d43a1ad52c73c3d010b989df845a7"},
    {edition::retained, 22050, "1c1ff18beea1e4539999ac5365bd2ffbc56dd6873ad2414dd519926b9a87adb3"},
    {edition::retained, 29761, "cf9fb743e75000226a640d61f8c254ca82826fbba79b648cd44c631573f81100"},
    {edition::retained, 44100, "ec9793ce77444101041416b5962adb8e24e202ac36bb376f91bd2e1b0a8ace3a"},
    {edition::retained, 48000, "fdd6b7e69d957a4fbcd7b2b08686283f492e1293b7278a27551a1619382c9e1a"},
    {edition::retained, 96000, "d5c7060febd7ee6aeb804c09482b75e54b4f9242ad8f4dd859aca8598f66160f"},
    {edition::retained, 192000, "0bc9d31a0807e05a8fa44b56648954a4594e5695bbecba397c01c1012f08e027"},
};

class PlateGoldenBlocks : public testing::TestWithParam<digestCase> {};

TEST_P(PlateGoldenBlocks, EveryBlockLengthAcrossGuardTripsAndPreDelayChanges) {
    const digestCase& c = GetParam();
    onEverySimdPath([&] {
        for (std::size_t block : {1, 2, 5, 64, 511, 4096}) {
            EXPECT_EQ(renderBlocks(c.ed, c.rate, block), c.digest) << "blocks of " << block;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Plate, PlateGoldenBlocks, testing::ValuesIn(blockDigests), caseName<digestCase>);

}  // namespace
}  // namespace tavrel::dsp
