// The CLAP state loader, through Tavrel.clap's state extension with the host's stream read in
// chunks, on all four plug-ins.
//
// Input: byte 0 picks the plug-in (mod 4), byte 1 the bytes per read (0: as many as asked), the
// rest is the state. Properties: the CLAP instance accepts exactly the states the VST 3 module's
// setState accepts; a refused state leaves the instance's state byte for byte as it was; an
// accepted one saves to a state that loads again (in any chunks) and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "harness/clap_host.h"
#include "host.h"

extern "C" const kelvra::abi::clap::PluginEntry clap_entry;

using namespace fuzzhost;
namespace kt = kelvra::testing;

namespace {

const char* const ids[] = {"com.orvalle.tavrel", "com.orvalle.tavrel.2009", "com.orvalle.tavrel.retained",
                           "com.orvalle.tavrel.clean"};

struct ClapReverb {
    explicit ClapReverb(kt::ClapModule& module, int cls) : plugin(module, host, ids[cls]) {
        FUZZ_CHECK(plugin.ok() && plugin.init());
    }
    kt::ClapHost host;  // its log takes the refusals' reasons (cleared after every input)
    kt::ClapInstance plugin;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kt::ClapModule module(&clap_entry);
    FUZZ_CHECK(module.ok());
    static std::unique_ptr<ClapReverb> clap[4] = {
        std::make_unique<ClapReverb>(module, 0), std::make_unique<ClapReverb>(module, 1),
        std::make_unique<ClapReverb>(module, 2), std::make_unique<ClapReverb>(module, 3)};
    static std::unique_ptr<Reverb> vst3[4] = {std::make_unique<Reverb>(0), std::make_unique<Reverb>(1),
                                              std::make_unique<Reverb>(2), std::make_unique<Reverb>(3)};
    if (size < 2) return 0;
    const int cls = data[0] % 4;
    kt::ClapInstance& p = clap[cls]->plugin;
    struct clearLog {
        kt::ClapHost& host;
        ~clearLog() { host.clearRecords(); }
    } clear{clap[cls]->host};
    const std::size_t chunk = data[1];
    const std::vector<std::uint8_t> bytes(data + 2, data + size);

    const std::vector<std::uint8_t> before = p.save();
    FUZZ_CHECK(!before.empty());
    const bool accepted = p.load(bytes, chunk);
    FUZZ_CHECK(accepted == (vst3[cls]->load(bytes) == kResultOk));
    const std::vector<std::uint8_t> after = p.save(chunk);
    if (!accepted) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    FUZZ_CHECK(p.load(after, chunk ? chunk / 2 + 1 : 0));
    FUZZ_CHECK(p.save() == after);
    return 0;
}
