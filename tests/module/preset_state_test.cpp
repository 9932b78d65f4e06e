// The generated preset bank (build/presets) through the bundle's IComponent and
// IEditController: each file's component state is the one an instance holds after a host set
// the table's values, loads as such without touching the instance's program bank, and is the
// same in every class's folder.
//
// What is exact. A host sets a plain value v through plainParamToNormalized and
// setParamNormalized; the processor passes the normalised value through 32-bit float, as hosts
// pass it, and keeps the 32-bit plain value that gives. So a loaded preset's normalised values
// are bit for bit the host's, its plain values are v within that rounding (at most
// (max - min) x 2^-24 from the float normalised value, plus half a float step of v), and each
// shows as v does.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "plugins/reverb/tavrel/processor/presets.h"
#include "reverb_fixture.h"
#include "tools/vstpreset/vstpreset.h"

namespace tavreltest {
namespace {

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> part(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
    return {b.begin() + static_cast<std::ptrdiff_t>(std::min(from, b.size())),
            b.begin() + static_cast<std::ptrdiff_t>(std::min(to, b.size()))};
}

TEST_F(ReverbModule, EveryPresetIsTheStateAHostMakesForTheTable) {
    std::vector<std::vector<std::uint8_t>> firstClass;
    for (int cls : {releaseClass, zipClass, retainedClass, cleanClass}) {
        PClassInfo info{};
        ASSERT_EQ(factory()->vtbl->getClassInfo(factory(), cls, &info), kResultOk);
        const std::filesystem::path folder = std::filesystem::path(TAVREL_PRESETS) / vstpreset::FileName(info.name);
        for (std::size_t n = 0; n < tavrel::processor::presets.size(); ++n) {
            const tavrel::processor::preset& p = tavrel::processor::presets[n];
            SCOPED_TRACE(std::string(info.name) + " / " + std::string(p.name));
            auto [preset, err] = vstpreset::Read(fileBytes(folder / (vstpreset::FileName(p.name) + ".vstpreset")));
            ASSERT_FALSE(err) << err.Message();
            EXPECT_EQ(std::memcmp(preset.classID.data(), info.cid, 16), 0);
            EXPECT_TRUE(preset.controller.empty());
            EXPECT_NE(preset.info.find("<Attr id=\"Name\" value=\""), std::string::npos) << preset.info;
            const std::vector<std::uint8_t>& comp = preset.component;
            if (cls == releaseClass)
                firstClass.push_back(comp);
            else
                EXPECT_EQ(comp, firstClass.at(n)) << "one bank for every class";

            // The custom section is the damping alias alone.
            ASSERT_EQ(comp.size(), payloadAt + 8);
            EXPECT_EQ(getLE(comp, markerAt, 4), 1u);
            EXPECT_EQ(getLE(comp, lengthAt, 8), 8u);
            EXPECT_EQ(getF64(comp, payloadAt), 0.0);

            // A fresh instance whose values a host set: its parameter records are the preset's,
            // byte for byte, the program parameter included.
            Reverb host(factory(), cls);
            ASSERT_TRUE(host.ok());
            for (ParamID id = 0; id < 8; ++id)
                ASSERT_EQ(host.set(id, host.ctl->vtbl->plainParamToNormalized(host.ctl, id, p.values[id])), kResultOk);
            EXPECT_EQ(part(comp, 0, markerAt), part(host.state(), 0, markerAt));

            // Loaded into an instance with a bank of its own: the parameters come from the
            // preset, the bank stays.
            Reverb r(factory(), cls);
            ASSERT_TRUE(r.ok());
            const double freshProgram = r.get(programParam);
            ASSERT_EQ(r.load(distinctBankState(r)), kResultOk);
            const std::vector<std::uint8_t> before = r.state();
            ASSERT_EQ(r.load(comp), kResultOk);
            const std::vector<std::uint8_t> after = r.state();
            EXPECT_EQ(part(after, 0, markerAt), part(comp, 0, markerAt));
            EXPECT_EQ(part(after, bankAt, after.size()), part(before, bankAt, before.size()));
            EXPECT_EQ(getF64(after, payloadAt), 0.0);
            EXPECT_EQ(r.get(programParam), freshProgram);
            EXPECT_EQ(freshProgram, 0.0);
            for (ParamID id = 0; id < 8; ++id) {
                SCOPED_TRACE(id);
                const double v = p.values[id];
                const double lo = r.ctl->vtbl->normalizedParamToPlain(r.ctl, id, 0);
                const double hi = r.ctl->vtbl->normalizedParamToPlain(r.ctl, id, 1);
                const double plain = r.ctl->vtbl->normalizedParamToPlain(r.ctl, id, r.get(id));
                const float f = p.values[id];
                const double halfStep = (std::nextafter(f, INFINITY) - f) / 2;
                EXPECT_EQ(r.get(id), host.get(id));
                EXPECT_NEAR(plain, v, (hi - lo) * std::ldexp(1.0, -24) + halfStep);
                EXPECT_EQ(r.text(id, r.get(id)), r.text(id, r.ctl->vtbl->plainParamToNormalized(r.ctl, id, v)));
            }
        }
    }
}

}  // namespace
}  // namespace tavreltest
