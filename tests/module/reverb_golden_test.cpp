// Golden digests of the whole module through its exports, with automation inside blocks and a
// program change: the same digest for every block size a host may use, so the processor's
// splitting and the plate's block structure cannot change one bit of the output.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/sha256.h"
#include "harness/values.h"
#include "reverb_fixture.h"

namespace tavreltest {
namespace {

using kelvra::testing::noise;

// Half a second of input: an impulse in both channels, noise per channel from 0.05 s to
// 0.3 s, a right-only impulse at 0.4 s, silence elsewhere.
struct inputSignal {
    std::vector<float> left, right;
    explicit inputSignal(double rate) {
        const auto frames = static_cast<std::size_t>(0.5 * rate);
        left.assign(frames, 0);
        right.assign(frames, 0);
        left[0] = right[0] = 1;
        std::uint32_t s = 3;
        for (auto i = static_cast<std::size_t>(0.05 * rate); i < static_cast<std::size_t>(0.3 * rate); ++i) {
            left[i] = noise(s);
            right[i] = noise(s);
        }
        right[static_cast<std::size_t>(0.4 * rate)] = 0.7f;
    }
};

// A point of automation at an absolute frame; frames are fractions of a second so that the
// points fall at every kind of offset within the blocks below.
struct point {
    double at;  // seconds
    ParamID id;
    double value;  // normalised
};

const point automation[] = {
    {0.0, 0, 0.25},  // Dry, at the very first frame
    {0.0113, 3, 0.8},
    {0.0113, 7, 0.9},  // Decay and Modulation at the same frame
    {0.0371, 2, 0.0},  // Pre-Delay to 0 (the shortest ring)
    {0.0642, 4, 0.3},
    {0.0911, 5, 1.0},
    {0.1234, 6, 1.0},                 // Damping, both diffusions
    {0.1502, programParam, 2 / 3.0},  // program "Large Hall"
    {0.1777, 1, 0.9},
    {0.2003, 2, 0.01},
    {0.2248, 2, 0.75},  // Wet; Pre-Delay 1 ms, 75 ms
    {0.2601, 3, 1.0},
    {0.2602, 3, 0.0},
    {0.2900, 7, 0.0},  // Decay twice in a row; no modulation
    {0.3311, 4, 0.0},
    {0.3555, 0, 0.0},
    {0.4100, 6, 0.4},
    {0.4321, programParam, 0.0},  // back to "Default"
    {0.4700, 3, 0.55},
};

// SHA-256 over the output (each frame's left then right sample, little-endian binary32) of
// one fresh instance at `rate`, processed in blocks of `block` frames.
std::string render(IPluginFactory* factory, int classIndex, double rate, int block) {
    Reverb r(factory, classIndex);
    EXPECT_TRUE(r.ok());
    if (!r.ok()) return {};
    r.start(rate, block);
    const inputSignal in(rate);
    const auto frames = static_cast<int>(in.left.size());
    std::vector<std::pair<int, const point*>> points;
    for (const point& p : automation) points.emplace_back(static_cast<int>(p.at * rate), &p);
    kt::Sha256 digest;
    kt::ProcessBlock data({2}, {2}, block);
    std::size_t next = 0;
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        data.setNumSamples(n);
        kt::ParameterChanges changes;
        for (; next < points.size() && points[next].first < done + n; ++next)
            changes.add(points[next].second->id, points[next].first - done, points[next].second->value);
        data.setInputChanges(&changes);
        std::copy_n(in.left.begin() + done, n, data.buffer32(true, 0, 0));
        std::copy_n(in.right.begin() + done, n, data.buffer32(true, 0, 1));
        EXPECT_EQ(r.process(data), kResultOk);
        data.setInputChanges(nullptr);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch) kt::UpdateBinary32(digest, data.buffer32(false, 0, ch)[i]);
    }
    EXPECT_TRUE(data.guardsIntact());
    return digest.Hex();
}

TEST_F(ReverbModule, AutomatedOutputIsGoldenAtEveryBlockSize) {
    const struct {
        int classIndex;
        double rate;
        const char* digest;
    } cases[] = {
        {releaseClass, 22050, "f8027c27b4b9de7ac644896b4b7b79068a97d5f45cb664a4a91a34759a802ddf"},
        {releaseClass, 44100, "7597fa6e9b8040cb2d23998b9c4ca6253df415a2d3c5f39cfba6151dfdbe6c4c"},
        {releaseClass, 48000, "39dd361d5ceeddbdb58083beeb8de99faaf09ec0768fcc457512394b2f0eeed1"},
        {releaseClass, 96000, "453429cf0511411d3cdac40a4695086c74de27a3067b002b0aa2877e40afd3e7"},
        {zipClass, 22050, "c60606b8748f8a6a4b271308cf1d3530033e1a1777eb0fb4e713ae96275c256d"},
        {zipClass, 44100, "aaa46c8096566520fed6402f83672d21ccbf1e5d509a922d96dba86779dd908a"},
        {zipClass, 48000, "54154195947731f613570f4f9433427fb91b64200da3cc05e9c6fef3832b7b85"},
        {zipClass, 96000, "2d5e5011c95ca6daaa20dee6aa65c545c86ab211713f14e58906030794fffd6f"},
        {retainedClass, 22050, "2e03dfb6f033f340f04336036f63fe20c79e2226d5540173674357ff536c0258"},
        {retainedClass, 44100, "7cab29c3f5fa943e466a0da7ae94e23f933f96a0d12fa59ff4cbdf6f52ad9da6"},
        {retainedClass, 48000, "736972197e02cc534acdcb05f8e239c09b84a2ea77c9b154ff578af691434a58"},
        {retainedClass, 96000, "d141b3774b85af7e9192e8f4765ae6a9d1d117288e8f709d8411b16df6109aaf"},
    };
    for (const auto& c : cases) {
        for (int block : {1, 7, 64, 512, 4096}) {
            EXPECT_EQ(render(factory(), c.classIndex, c.rate, block), c.digest)
                << "class " << c.classIndex << " at " << c.rate << " Hz in blocks of " << block;
        }
    }
}

}  // namespace
}  // namespace tavreltest
