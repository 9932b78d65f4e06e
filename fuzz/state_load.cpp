// The component state loader, through IComponent::setState (or the controller's
// setComponentState) with an in-memory stream, on all four classes.
//
// Input: byte 0 picks the class (mod 4), byte 1 bit 0 the controller road, the rest is the
// state. Properties: a refused state leaves the instance's whole state (parameters, alias,
// program bank) byte for byte as it was; an accepted one saves to a state that loads again
// and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host.h"

using namespace fuzzhost;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<Reverb> reverbs[4] = {std::make_unique<Reverb>(0), std::make_unique<Reverb>(1),
                                                 std::make_unique<Reverb>(2), std::make_unique<Reverb>(3)};
    if (size < 2) return 0;
    Reverb& r = *reverbs[data[0] % 4];
    const bool viaController = data[1] & 1;
    std::vector<std::uint8_t> bytes(data + 2, data + size);

    const std::vector<std::uint8_t> before = r.state();
    kelvra::testing::MemoryStream in(bytes);
    const tresult res =
        viaController ? r.ctl->vtbl->setComponentState(r.ctl, in.iface()) : r.comp->vtbl->setState(r.comp, in.iface());
    FUZZ_CHECK(res == kResultOk || res == kResultFalse);
    const std::vector<std::uint8_t> after = r.state();
    if (res != kResultOk) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    FUZZ_CHECK(r.load(after) == kResultOk);
    FUZZ_CHECK(r.state() == after);
    return 0;
}
