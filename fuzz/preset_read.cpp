// vstpreset::Read over arbitrary bytes, as tavrel-render reads any file named with --preset.
//
// Input: the file itself. Properties: no crash and nothing read outside the input (the
// sanitizers watch every access); a refusal wraps ErrInvalidPreset in one line and returns no
// preset; an accepted file has a component state, its chunks fit in it without sharing bytes,
// and what Write makes of the preset reads back as the same preset and the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host.h"
#include "tools/vstpreset/vstpreset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [p, err] = vstpreset::Read(std::span(data, size));
    if (err) {
        FUZZ_CHECK(kelvra::Is(err, vstpreset::ErrInvalidPreset));
        FUZZ_CHECK(err.Message().find('\n') == std::string::npos);
        FUZZ_CHECK(p.component.empty() && p.controller.empty() && p.info.empty());
        return 0;
    }
    FUZZ_CHECK(!p.component.empty());
    FUZZ_CHECK(vstpreset::headerSize + p.component.size() + p.controller.size() + p.info.size() <= size);
    const std::vector<std::uint8_t> written = vstpreset::Write(p);
    auto [again, againErr] = vstpreset::Read(written);
    FUZZ_CHECK(!againErr);
    FUZZ_CHECK(again.classID == p.classID && again.component == p.component && again.controller == p.controller &&
               again.info == p.info);
    FUZZ_CHECK(vstpreset::Write(again) == written);
    return 0;
}
