// Text to value: getParamValueByString on every parameter of the reverb (the eight controls
// and the program list), and the choice parser with names and aliases, over arbitrary text.
//
// Input: byte 0 picks the parameter (0..8, 9 an unknown id) and the road, the rest is the
// text: UTF-16 units for the controller (terminated within the 128-unit field, surrogates
// unpaired or not), raw bytes for the choice parser and ParseFloat. Properties: an answer
// that succeeds is a normalised value, finite and in [0, 1]; parsing changes no parameter.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host.h"
#include "kelvra/framework/param/choice.h"
#include "kelvra/framework/param/parameter.h"

using namespace fuzzhost;
namespace param = kelvra::framework::param;

namespace {

bool normalised(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

const param::Parameter& choice() {
    static std::shared_ptr<param::Parameter> p = [] {
        auto [built, err] =
            param::Choice(
                40, "Mode",
                {{0, "Off", {"none", "0"}}, {1, "Plate", {"p"}}, {2, "Hall \xc3\xa9", {"H"}}, {3, "Room", {}}})
                .TryBuild();
        FUZZ_CHECK(!err);
        return built;
    }();
    return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Reverb reverb(0);
    if (size < 1) return 0;
    const int pick = data[0] % 10;
    const bool raw = data[0] & 0x80;
    ++data;
    --size;

    if (raw) {
        std::string_view text(reinterpret_cast<const char*>(data), size);
        auto [v, err] = choice().ParseValue(text);
        if (!err) FUZZ_CHECK(normalised(v));
        auto [f, ferr] = param::ParseFloat(text);
        if (!ferr) FUZZ_CHECK(!std::isinf(f) || text.find_first_of("iI") != std::string_view::npos);
        return 0;
    }

    String128 s{};
    const std::size_t units = std::min<std::size_t>(size / 2, 127);
    for (std::size_t i = 0; i < units; ++i) s[i] = static_cast<char16>(data[2 * i] | (data[2 * i + 1] << 8));
    const ParamID id = pick == 9 ? 0x7FFFFFF0u : static_cast<ParamID>(pick);
    const ParamValue before = reverb.ctl->vtbl->getParamNormalized(reverb.ctl, id);
    ParamValue v = -7;
    tresult r = reverb.ctl->vtbl->getParamValueByString(reverb.ctl, id, s, &v);
    FUZZ_CHECK(r == kResultOk || r == kResultFalse);
    if (r == kResultOk)
        FUZZ_CHECK(normalised(v));
    else
        FUZZ_CHECK(v == -7);
    FUZZ_CHECK(reverb.ctl->vtbl->getParamNormalized(reverb.ctl, id) == before || std::isnan(before));
    if (pick == 9) FUZZ_CHECK(r == kResultFalse);
    return 0;
}
