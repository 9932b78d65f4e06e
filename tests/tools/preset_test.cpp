// Presets in tavrel-render as a user runs it: --preset refuses what is no preset of the class
// in one line and writes nothing, a saved preset renders as the settings it was saved with, and
// every preset of the generated bank (build/presets) holds the table's values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "plugins/reverb/tavrel/processor/presets.h"
#include "render_harness.h"
#include "tools/vstpreset/vstpreset.h"

namespace {

using namespace rendertest;
using Bytes = std::vector<std::uint8_t>;

// Drives the renderer as a separate process and judges it by exit status, printed text and the
// files it leaves behind. Presets come from the generated bank, from damaged copies of a bank
// file, or from the renderer's own --save-preset, and what they hold is compared with --set runs
// of the same values or read back with vstpreset::Read. The tests share no files: the fixture
// gives each a fresh folder, and only the bank is common, which they just read.
const char* const classes[] = {"Tavrel", "Tavrel (2009)", "Tavrel (Retained)", "Tavrel (Clean)"};
// The order matters: setsFor pairs entry i with values[i] of a preset, so a swapped name would
// send a value to the wrong control.
const char* const controls[] = {
    "Dry", "Wet", "Pre-Delay", "Decay", "Damping Frequency", "Input Diffusion", "Decay Diffusion", "Modulation"};

// A file that cannot be opened gives an empty vector, not an error, so callers have to check the
// size or let the parser refuse it.
Bytes bytesOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Truncation matters because names are reused: after the oversized case, the next and much smaller
// bad.vstpreset must not keep the old tail.
void writeBytes(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Writes little-endian, lowest byte first: 300 becomes 2C 01 and six zero bytes. at() throws if
// the eight bytes do not fit.
void put64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
// Reads the little-endian offset in bytes 40 to 47, the last field of the 48-byte header. The
// buffer needs a whole header, otherwise at() throws.
std::size_t listOffset(const Bytes& b) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b.at(40 + static_cast<std::size_t>(i))) << (8 * i);
    return static_cast<std::size_t>(v);
}
// Entry i of the chunk list: ID, then offset and size.
std::size_t entry(const Bytes& b, int i) { return listOffset(b) + 8 + 20 * static_cast<std::size_t>(i); }

// The files of the generated bank, relative to it, as its list names them.
std::vector<std::string> bank() {
    // A missing list yields no names, which the size check in
    // EveryGeneratedPresetHoldsTheTablesValues catches.
    std::ifstream f(std::string(TAVREL_PRESETS) + "/files.txt");
    std::vector<std::string> files;
    for (std::string line; std::getline(f, line);) files.push_back(line);
    return files;
}

// --set arguments for the table's values of a preset, each printed exactly.
std::vector<std::string> setsFor(const tavrel::processor::preset& p) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < tavrel::dsp::controlCount; ++i) {
        char v[32];
        // Nine significant digits are enough for a float to read back as the same value; sign,
        // point and exponent still fit well within 32 bytes.
        std::snprintf(v, sizeof v, "%.9g", static_cast<double>(p.values[i]));
        args.insert(args.end(), {"--set", std::string(controls[i]) + "=" + v});
    }
    return args;
}

class RenderPresets : public Render {
protected:
    // The bank file of the table's first preset for a class, used wherever a test needs one valid
    // preset and it does not matter which.
    std::string generated(const std::string& cls) const {
        return std::string(TAVREL_PRESETS) + "/" + cls + "/" + vstpreset::FileName(tavrel::processor::presets[0].name) +
               ".vstpreset";
    }
    // `a` then `more`, after the bundle (once).
    std::vector<std::string> args(std::vector<std::string> a, const std::vector<std::string>& more) const {
        // Calls can be nested, as in args(args(render, sets), {...}): the inner result already
        // starts with --bundle, so the outer call only appends to it.
        a.insert(a.end(), more.begin(), more.end());
        return a.size() > 1 && a[0] == "--bundle" ? a : with(a);
    }
};

TEST_F(RenderPresets, WhatIsNoPresetOfTheClassIsRefusedInOneLineAndNothingIsWritten) {
    const Bytes good = bytesOf(generated("Tavrel"));
    // The cases below index the bytes directly, up to b[48], the first byte after the header, so a
    // missing or short bank file must stop the test here.
    ASSERT_GT(good.size(), 48u);
    // Added to any offset above zero, this leaves the signed 64-bit range, so a bounds check made
    // by plain addition could wrap round and accept the chunk.
    constexpr std::uint64_t huge = std::numeric_limits<std::int64_t>::max();
    // One way to spoil a good preset and the text the refusal must contain. cls is the class asked
    // for, which only the "another class" case changes.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string says;
        const char* cls = "Tavrel";
    };
    // Offsets in the header: magic at 0, version at 4, the 32 characters of the class ID from 8 to
    // 39, list offset at 40. In a list entry the chunk's offset is at +4 and its size at +12,
    // after the four-byte ID.
    const std::vector<Case> cases = {
        {"magic", [](Bytes& b) { b[0] = 'W'; }, "invalid VST 3 preset: the file does not start with \"VST3\""},
        {"version", [](Bytes& b) { b[4] = 2; }, "invalid VST 3 preset: format version 2 (only version 1 is known)"},
        {"hex", [](Bytes& b) { b[39] = 'x'; },
         "invalid VST 3 preset: the class ID \"1FD04F8395BA4D21BB3E49980E9B183x\""},
        {"list offset", [](Bytes& b) { put64(b, 40, b.size() + 100); }, "invalid VST 3 preset: the chunk list offset"},
        {"chunk offset", [](Bytes& b) { put64(b, entry(b, 0) + 4, b.size()); },
         "invalid VST 3 preset: chunk \"Comp\" (142 bytes at offset"},
        {"chunk size", [](Bytes& b) { put64(b, entry(b, 0) + 12, b.size()); }, "lies outside the chunk data"},
        {"overflow", [](Bytes& b) { put64(b, entry(b, 0) + 12, huge); }, "lies outside the chunk data"},
        {"no Comp", [](Bytes& b) { std::memcpy(&b[entry(b, 0)], "COMP", 4); },
         "invalid VST 3 preset: no \"Comp\" chunk (the component state)"},
        {"oversized", [](Bytes& b) { b.resize(vstpreset::maxFileSize + 1); },
         "invalid VST 3 preset: the file is larger than 4 MiB"},
        {"another class", [](Bytes&) {}, "it is a preset of \"Tavrel\", not of \"Tavrel (2009)\"", "Tavrel (2009)"},
        {"another plug-in", [](Bytes& b) { std::memset(&b[8], '0', 32); },
         "it is a preset of another plug-in (class ID 00000000000000000000000000000000), not of \"Tavrel\""},
        {"a state the plug-in refuses", [](Bytes& b) { b[48] = 'X'; }, "the plug-in refuses its component state"},
    };
    // Neither file may ever appear. Since refused() checks for both after each run, a single stray
    // write fails that run.
    const std::string out = file("out.wav"), saved = file("saved.vstpreset");
    auto refused = [&](const std::string& preset, const std::string& says, const std::vector<std::string>& more) {
        const Result r = run(args({"--preset", preset, "--save-preset", saved}, more));
        EXPECT_EQ(r.status, 1) << r.out;
        // With a start position of 0, rfind can match only at the very beginning, so this tests
        // for a prefix.
        EXPECT_EQ(r.out.rfind("tavrel-render: cannot load preset " + preset + ": ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(says), std::string::npos) << r.out;
        // Standard output and standard error arrive together in r.out, so one newline means one
        // line over both.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_NE(access(saved.c_str(), F_OK), 0) << "no preset is written";
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "no audio is written";
        EXPECT_TRUE(hidden(dir).empty());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that the damage does not add up.
        Bytes b = good;
        c.change(b);
        writeBytes(file("bad.vstpreset"), b);
        // Each damaged file is tried twice, first where only a preset would be saved and then with
        // a render as well, since both ways must refuse it before writing.
        refused(file("bad.vstpreset"), c.says, {"--class", c.cls});
        refused(file("bad.vstpreset"), c.says, {"--class", c.cls, "--tail", "0", "--demo", out});
    }
    refused(file("missing.vstpreset"), "no such file or directory", {});
    refused(dir, "it is a folder", {});
    // Every cut of a real preset: into its header, its chunk data or its list.
    const std::size_t list = listOffset(good);
    // The expected message depends on where the cut falls: inside the header, before the list's
    // own 8-byte head is complete, or among its 20-byte entries. A cut 30 bytes past the start of
    // the list leaves (30 - 8) / 20 = 1 entry of the 2 claimed.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        writeBytes(file("cut.vstpreset"), Bytes(good.begin(), good.begin() + static_cast<long>(n)));
        refused(file("cut.vstpreset"),
                n < 48 ? "fewer than the 48 of a preset header"
                : n < list + 8
                    ? "the chunk list offset " + std::to_string(list) + " lies outside"
                    : "the chunk list claims 2 entries, the file has room for " + std::to_string((n - list - 8) / 20),
                {});
    }
}

TEST_F(RenderPresets, ASavedPresetRendersAsTheSettingsItWasSavedWith) {
    // Values a host keeps only approximately too (Pre-Delay 30, Damping 13020 pass through float).
    const std::vector<std::string> sets = {"--set", "Dry=80",
                                           "--set", "Wet=35",
                                           "--set", "Pre-Delay=30",
                                           "--set", "Decay=62.5",
                                           "--set", "Damping Frequency=13020",
                                           "--set", "Input Diffusion=79",
                                           "--set", "Decay Diffusion=57",
                                           "--set", "Modulation=15"};
    for (const char* cls : classes) {
        SCOPED_TRACE(cls);
        const std::string preset = file(std::string(cls) + " saved.vstpreset");
        // No input or --demo is given, so this run only saves the preset.
        const Result s = run(args({"--class", cls, "--save-preset", preset}, sets));
        ASSERT_EQ(s.status, 0) << s.out;
        EXPECT_NE(s.out.find("preset " + preset + ": a preset of \"" + std::string(cls) + "\""), std::string::npos)
            << s.out;
        auto [p, err] = vstpreset::Read(bytesOf(preset));
        ASSERT_FALSE(err) << err.Message();
        auto [bankPreset, bankErr] = vstpreset::Read(bytesOf(generated(cls)));
        ASSERT_FALSE(bankErr) << bankErr.Message();
        // The class ID has to match that of the bank's preset for the same class, which ties the
        // saved file to the class named on the command line.
        EXPECT_EQ(p.classID, bankPreset.classID);
        EXPECT_FALSE(p.controller.empty());
        // The name stored in the preset is taken from the file name without its extension, here
        // for example "Tavrel saved".
        EXPECT_NE(p.info.find("value=\"" + std::string(cls) + " saved\""), std::string::npos) << p.info;

        // a.wav and b.wav are written again for each class, hence --force.
        const std::vector<std::string> render = {"--class", cls, "--tail", "0.5", "--force"};
        ASSERT_EQ(run(args(render, {"--preset", preset, "--demo", file("a.wav")})).status, 0);
        ASSERT_EQ(run(args(args(render, sets), {"--demo", file("b.wav")})).status, 0);
        const Audio a = load(file("a.wav")), b = load(file("b.wav"));
        ASSERT_TRUE(a.ok && b.ok);
        // Compared sample for sample with no tolerance, so a value that shifts slightly on its way
        // through the preset shows up if it reaches the sound.
        EXPECT_EQ(a.samples, b.samples);
        // Two silent renders would be equal too; a peak above 0.05 rules that out.
        EXPECT_GT(*std::max_element(a.samples.begin(), a.samples.end()), 0.05f);
    }
    // Beside a render: the preset holds the same values, the render is the same.
    std::vector<std::string> beside = {"--tail", "0.5", "--save-preset", file("beside.vstpreset")};
    beside.insert(beside.end(), sets.begin(), sets.end());
    beside.insert(beside.end(), {"--demo", file("c.wav")});
    const Result c = run(with(beside));
    ASSERT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("preset " + file("beside.vstpreset")), std::string::npos) << c.out;
    // No --class is given here or for c.wav, so both use the default class. It has to be "Tavrel",
    // or the preset would be refused.
    ASSERT_EQ(
        run(with({"--tail", "0.5", "--force", "--preset", file("Tavrel saved.vstpreset"), "--demo", file("a.wav")}))
            .status,
        0);
    EXPECT_EQ(load(file("c.wav")).samples, load(file("a.wav")).samples);
    // The parameter listings are compared as well, since a difference in a value need not be
    // audible.
    EXPECT_EQ(run(with({"--params", "--preset", file("beside.vstpreset")})).out,
              run(with({"--params", "--preset", file("Tavrel saved.vstpreset")})).out);
}

TEST_F(RenderPresets, EveryGeneratedPresetHoldsTheTablesValues) {
    const std::vector<std::string> files = bank();
    // Together with the search for each name below, the exact count leaves no room for stray files
    // in the list, provided the names are distinct.
    ASSERT_EQ(files.size(), std::size(classes) * tavrel::processor::presets.size());
    for (const char* cls : classes) {
        for (const tavrel::processor::preset& p : tavrel::processor::presets) {
            const std::string name = std::string(cls) + "/" + vstpreset::FileName(p.name) + ".vstpreset";
            SCOPED_TRACE(name);
            EXPECT_NE(std::find(files.begin(), files.end(), name), files.end());
            // Values, texts and normalised values exactly as after --set of the table's values,
            // and the program as in a fresh instance.
            const Result loaded =
                run(with({"--params", "--class", cls, "--preset", std::string(TAVREL_PRESETS) + "/" + name}));
            ASSERT_EQ(loaded.status, 0) << loaded.out;
            // Starts from a fresh instance and sets the table's values by hand. The two printed
            // listings must agree to the byte, so the table is checked without parsing any
            // numbers.
            const Result set = run(args({"--params", "--class", cls}, setsFor(p)));
            ASSERT_EQ(set.status, 0) << set.out;
            EXPECT_EQ(loaded.out, set.out);
        }
    }
}

TEST_F(RenderPresets, SavingNeverClobbersAndLeavesNoTemporaryFile) {
    // Four bytes that are no preset, so any write to the file is easy to notice.
    writeBytes(file("mine.vstpreset"), {'m', 'i', 'n', 'e'});
    ASSERT_EQ(mkdir(file("folder.vstpreset").c_str(), 0700), 0);
    ASSERT_EQ(run(with({"--demo-signal", file("in.wav")})).status, 0);
    // A hard link gives the input a second name. The paths differ though the file is the same, so
    // comparing names would not reveal that saving here overwrites the input.
    ASSERT_EQ(link(file("in.wav").c_str(), file("in.vstpreset").c_str()), 0);
    const std::string input = contents(file("in.wav"));
    // Status 1 stands for a run that was understood but failed, 2 for a command line that makes no
    // sense.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // --force is given in the folder and input-file cases to show that it lifts only the refusal
    // to replace an ordinary existing file.
    const std::vector<Case> cases = {
        {{"--save-preset", file("mine.vstpreset")}, 1, "mine.vstpreset exists; give --force (-f) to overwrite it"},
        {{"--save-preset", file("mine.vstpreset"), "--tail", "0", "--demo", file("out.wav")},
         1,
         "mine.vstpreset exists"},
        {{"--force", "--save-preset", file("folder.vstpreset")}, 1, "folder.vstpreset: it is a folder"},
        {{"--force", "--save-preset", file("in.vstpreset"), file("in.wav"), file("out.wav")},
         1,
         "in.vstpreset is the input file itself"},
        {{"--save-preset", file("none/x.vstpreset")},
         1,
         "cannot write " + file("none/x.vstpreset") + ": no such file or directory"},
        // The plug-in refuses the rate once the render has begun: no preset either.
        {{"--save-preset", file("new.vstpreset"), "--rate", "4000", "--demo", file("out.wav")},
         1,
         "does not support a sample rate"},
        {{"--save-preset", file("x.txt")}, 2, "--save-preset: give a file name ending in .vstpreset"},
        {{"--analyze", "--save-preset", file("x.vstpreset")}, 2, "--save-preset goes with a render"},
        {{"--list", "--preset", file("x.vstpreset")}, 2, "--preset goes with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Result r = run(with(c.args));
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        // The checks on files are repeated after each case, so a failure points to the case that
        // did the damage.
        EXPECT_EQ(contents(file("mine.vstpreset")), "mine");
        EXPECT_EQ(contents(file("in.wav")), input);
        EXPECT_NE(access(file("new.vstpreset").c_str(), F_OK), 0);
        EXPECT_NE(access(file("out.wav").c_str(), F_OK), 0);
        EXPECT_TRUE(hidden(dir).empty());
    }
    // --force replaces a file that is not the input.
    const Result r = run(with({"--force", "--save-preset", file("mine.vstpreset"), "--set", "Decay=80"}));
    // The same target that was refused without --force above. Reading it back shows that the four
    // bytes gave way to a complete preset, not a partial one.
    ASSERT_EQ(r.status, 0) << r.out;
    auto [p, err] = vstpreset::Read(bytesOf(file("mine.vstpreset")));
    EXPECT_FALSE(err) << err.Message();
    EXPECT_NE(p.info.find("value=\"mine\""), std::string::npos);
    EXPECT_TRUE(hidden(dir).empty());
}

}  // namespace
