// Writes the seed corpus: fuzz_seeds DIR makes DIR/state_load, DIR/clap_state_load,
// DIR/read_all, DIR/param_string and DIR/preset_read. The states are the module's own: every
// class in version 2 and version 1, with default and edited values, an empty bank section, and
// truncations; the CLAP seeds are the same states, read in chunks of 0 (whole), 17, 1 or 23
// bytes. The presets are small handmade files, whole and broken; `make fuzz` adds the
// generated bank (build/presets) to them.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host.h"
#include "tools/vstpreset/vstpreset.h"

using namespace fuzzhost;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Replaces a file of the same name, so names must differ within one directory.
void put(const fs::path& dir, const std::string& name, const Bytes& b) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Prepends the two selector bytes that the state targets strip as data[0] and data[1].
Bytes withHeader(int cls, int mode, const Bytes& state) {
    Bytes b{static_cast<std::uint8_t>(cls), static_cast<std::uint8_t>(mode)};
    b.insert(b.end(), state.begin(), state.end());
    return b;
}

// Version 2 to version 1: the version word becomes 1 and the custom length goes.
Bytes toVersion1(Bytes v2) {
    const std::size_t n = v2[10] | (v2[11] << 8);
    v2[6] = 1;
    // A 14-byte header, n entries of 12 bytes and 4 more bytes precede the 8-byte length: with n =
    // 9 it starts at 14 + 108 + 4 = 126.
    const std::size_t lengthAt = 14 + 12 * n + 4;
    v2.erase(v2.begin() + static_cast<std::ptrdiff_t>(lengthAt),
             v2.begin() + static_cast<std::ptrdiff_t>(lengthAt + 8));
    return v2;
}

// The custom section cut to the alias alone (an empty bank part).
Bytes aliasOnly(Bytes v2) {
    const std::size_t n = v2[10] | (v2[11] << 8);
    const std::size_t lengthAt = 14 + 12 * n + 4;
    // Keeps the length field and 8 bytes of payload, then rewrites the length as little-endian 8
    // to match.
    v2.resize(lengthAt + 8 + 8);
    v2[lengthAt] = 8;
    for (int i = 1; i < 8; ++i) v2[lengthAt + i] = 0;
    return v2;
}

// Overwrites 8 bytes in place, lowest byte first; b must already reach at + 8.
void set64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void presetSeeds(const fs::path& dir) {
    vstpreset::Preset p;
    // Gives 0x00, 0x11 up to 0xFF, so the ID's hex text contains letters for the lower-hex variant
    // to change.
    for (std::size_t i = 0; i < 16; ++i) p.classID[i] = static_cast<std::uint8_t>(17 * i);
    p.component = {'K', 'E', 'L', 'V', 'R', 'A', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    p.controller = {1, 2, 3};
    p.info = vstpreset::MetaInfoXML("Seed & <Plate>", "Reverb|Plate");
    const Bytes full = vstpreset::Write(p);
    vstpreset::Preset bare = p;
    bare.controller.clear();
    bare.info.clear();
    put(dir, "whole", full);
    put(dir, "comp-only", vstpreset::Write(bare));
    // Chunks lie back to back after the 48-byte header, with the list behind them.
    const std::size_t list = 48 + p.component.size() + p.controller.size() + p.info.size();
    // Skips the list's 4-byte ID and 4-byte count, then one entry of 4-byte ID, 8-byte offset and
    // 8-byte size.
    const std::size_t cont = list + 8 + 20;  // the second entry
    // Each variant starts from a fresh copy of the whole preset, so the defects never add up.
    auto variant = [&](const std::string& name, auto&& change) {
        Bytes b = full;
        change(b);
        put(dir, name, b);
    };
    variant("cut-in-list", [](Bytes& b) { b.resize(b.size() - 7); });
    variant("version-2", [](Bytes& b) { b[4] = 2; });
    variant("lower-hex", [](Bytes& b) {
        for (std::size_t i = 8; i < 40; ++i) b[i] = static_cast<std::uint8_t>(std::tolower(b[i]));
    });
    variant("list-offset-huge", [](Bytes& b) { set64(b, 40, 0x7FFFFFFFFFFFFFF0ull); });
    // Sets the top byte of the little-endian count, which makes it at least 0x7F000000.
    variant("count-huge", [&](Bytes& b) { b[list + 7] = 0x7F; });
    // The component fills bytes 48 to 65, so a second chunk at offset 50 starts inside it.
    variant("overlap", [&](Bytes& b) { set64(b, cont + 4, 50); });
    // The offset stays valid, but adding this size to it passes the signed 64-bit maximum.
    variant("size-overflow", [&](Bytes& b) { set64(b, cont + 12, 0x7FFFFFFFFFFFFFFFull); });
    variant("negative-offset", [&](Bytes& b) { set64(b, cont + 4, ~0ull); });
    // Turns the second entry's ID from Cont into Comp by changing its last three letters.
    variant("two-comp", [&](Bytes& b) { b[cont + 1] = 'o', b[cont + 2] = 'm', b[cont + 3] = 'p'; });
    variant("trailing", [](Bytes& b) { b.insert(b.end(), 9, 0); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (int cls = 0; cls < 4; ++cls) {
        Reverb r(cls);
        // Must be taken before the edits below, since both states come from the same instance.
        const Bytes plain = r.state();
        for (ParamID id = 0; id < 8; ++id) r.ctl->vtbl->setParamNormalized(r.ctl, id, 0.1 + id * 0.1);
        r.ctl->vtbl->setParamNormalized(r.ctl, 8, 2.0 / 3);
        // Replaces the 0.3 that the loop gave parameter 2, this time after the program is set.
        r.ctl->vtbl->setParamNormalized(r.ctl, 2, 0.33);
        const Bytes edited = r.state();
        const std::string c = std::to_string(cls);
        // Each state for the VST 3 loader (byte 1: the road) and for the CLAP one (byte 1: the
        // bytes per read).
        auto both = [&](const std::string& name, int mode, int chunk, const Bytes& state) {
            put(root / "state_load", "class" + c + "-" + name, withHeader(cls, mode, state));
            put(root / "clap_state_load", "class" + c + "-" + name, withHeader(cls, chunk, state));
        };
        both("v2-default", 0, 0, plain);
        // Mode 1 takes the controller road in state_load; 17 is the CLAP read size.
        both("v2-edited", 1, 17, edited);
        both("v1-default", 0, 0, toVersion1(plain));
        both("v1-edited", 1, 17, toVersion1(edited));
        both("v2-alias-only", 0, 1, aliasOnly(edited));
        // With nine entries the cuts fall in the magic, the header, the first entry, right after
        // the entries, in the length, in the alias and one byte before the end.
        for (std::size_t cut : {std::size_t{5}, std::size_t{13}, std::size_t{20}, std::size_t{122}, std::size_t{130},
                                std::size_t{140}, edited.size() - 1}) {
            Bytes t(edited.begin(), edited.begin() + static_cast<std::ptrdiff_t>(cut));
            both("v2-cut" + std::to_string(cut), 0, 23, t);
        }
    }
    const fs::path ra = root / "read_all";
    put(ra, "honest-100", {100, 0, 0});
    // Length 0x2710 is 10000; the first host call fails and the later ones are honest.
    put(ra, "no-tell-10000", {0x10, 0x27, 0, 0x00, 0x03, 0x03});
    // After three honest calls, 0x41 limits a read to 0x41 >> 2 = 16 bytes.
    put(ra, "short-reads", {0x00, 0x10, 1, 3, 3, 3, 0x41, 0x41, 0x41, 0x41, 0x41});
    // For a read, 0x0A moves at most one byte but claims one more than was asked.
    put(ra, "lying-count", {0x00, 0x01, 0, 3, 3, 3, 0x0A});
    const fs::path ps = root / "param_string";
    // Widens each char with a zero high byte, so it suits ASCII only; pick stays below 0x80 to
    // take the controller road.
    auto utf16 = [](int pick, const std::string& s) {
        Bytes b{static_cast<std::uint8_t>(pick)};
        for (char ch : s) {
            b.push_back(static_cast<std::uint8_t>(ch));
            b.push_back(0);
        }
        return b;
    };
    put(ps, "dry-50", utf16(0, "50"));
    put(ps, "damping-exp", utf16(4, "1.3e+04"));
    put(ps, "program-name", utf16(8, "Large Hall"));
    put(ps, "program-random", utf16(8, "Random 23"));
    put(ps, "unknown", utf16(9, "1"));
    put(ps, "hex", utf16(3, "0x1p3"));
    // A lone high surrogate, 0xD800, followed by the letter A.
    put(ps, "surrogate", {1, 0x00, 0xD8, 0x41, 0x00});
    for (const char* t : {"Plate", "none", "H", "", "Hall \xc3\xa9", "inf", "-0x.8p-1074", "1e309"}) {
        // Bit 7 selects the raw road, where the text goes to the choice parser and ParseFloat as
        // bytes.
        Bytes b{0x80};
        b.insert(b.end(), t, t + std::char_traits<char>::length(t));
        // Named by size and first byte, which keeps odd characters out of the file name; two texts
        // sharing both would overwrite each other.
        put(ps,
            std::string("choice-") + std::to_string(b.size()) + "-" + std::to_string(static_cast<unsigned char>(t[0])),
            b);
    }
    presetSeeds(root / "preset_read");
    return 0;
}
