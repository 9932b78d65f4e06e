// The .vstpreset reader and writer: the container's bytes, what survives a round trip, and
// every kind of broken or hostile file the reader refuses, each with its message.
#include "tools/vstpreset/vstpreset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Overwrites four bytes in place with the lowest byte first, so 2 becomes 02 00 00 00. at() throws
// when the position is outside the buffer, so a wrong offset in a test cannot go unnoticed.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
// The eight-byte form, for offsets and sizes. A negative number is passed as its bit pattern:
// ~0ull is read back as -1 by a reader that takes the field as signed.
void put64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t get64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    // Each byte is widened to 64 bits before the shift; left as an int it could not be shifted by
    // as much as 56.
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b.at(at + static_cast<std::size_t>(i))) << (8 * i);
    return v;
}
// The caller must make sure that `at` + `n` lies within the buffer. The length is given, so zero
// bytes are kept as they are.
std::string text(const Bytes& b, std::size_t at, std::size_t n) {
    return {reinterpret_cast<const char*>(b.data()) + at, n};
}

// The preset nearly all tests build on. Its sizes of 100, 20 and 11 bytes fix the positions that
// the tests and the expected messages spell out: chunks at 48, 148 and 168, the list at 179, the
// end of the file at 247.
vstpreset::Preset sample() {
    vstpreset::Preset p;
    // The cast keeps the low byte, so the values run 1F, 44, 69 and so on, and wrap past FF: the
    // ninth is 31 + 296 = 327, which leaves 47.
    for (std::size_t i = 0; i < 16; ++i) p.classID[i] = static_cast<std::uint8_t>(0x1F + 37 * i);
    for (int i = 0; i < 100; ++i) p.component.push_back(static_cast<std::uint8_t>(i * 7));
    for (int i = 0; i < 20; ++i) p.controller.push_back(static_cast<std::uint8_t>(200 - i));
    p.info = "<MetaInfo/>";
    return p;
}

// Where the sample's list and its entries lie: the header names the list, entry i follows the
// list's 8-byte head at 20 bytes each (ID, offset, size).
std::size_t listAt(const Bytes& b) { return static_cast<std::size_t>(get64(b, 40)); }
// For the untouched sample entry 1 starts at 179 + 8 + 20 = 207. The position is read from the
// header each time, so it must be asked for before a test overwrites the list offset.
std::size_t entry(const Bytes& b, int i) { return listAt(b) + 8 + 20 * static_cast<std::size_t>(i); }

TEST(VstPreset, WritesTheContainerByteByByte) {
    const vstpreset::Preset p = sample();
    const Bytes b = vstpreset::Write(p);
    // The header, the three chunks, the list's head and three entries, 247 bytes together, with no
    // padding between them.
    ASSERT_EQ(b.size(), 48 + 100 + 20 + 11 + 8 + 3 * 20);
    EXPECT_EQ(text(b, 0, 4), "VST3");
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5] | b[6] | b[7], 0);
    EXPECT_EQ(text(b, 8, 32), vstpreset::Hex(p.classID));
    // The text is spelled out once, because the line above would also hold if Hex and the writer
    // shared the same mistake.
    EXPECT_EQ(vstpreset::Hex(p.classID), "1F44698EB3D8FD22476C91B6DB00254A");
    EXPECT_EQ(listAt(b), 48u + 100 + 20 + 11);
    EXPECT_EQ(text(b, listAt(b), 4), "List");
    // The count is only four bytes long and get64 reads eight, so the mask drops the start of the
    // first entry's ID.
    EXPECT_EQ(get64(b, listAt(b) + 4) & 0xFFFFFFFF, 3u);
    const char* ids[] = {"Comp", "Cont", "Info"};
    // Each chunk starts where the one before it ends: 48 + 100 = 148 and 148 + 20 = 168.
    const std::uint64_t at[] = {48, 148, 168}, size[] = {100, 20, 11};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text(b, entry(b, i), 4), ids[i]);
        EXPECT_EQ(get64(b, entry(b, i) + 4), at[i]);
        EXPECT_EQ(get64(b, entry(b, i) + 12), size[i]);
    }
    EXPECT_EQ(Bytes(b.begin() + 48, b.begin() + 148), p.component);
    EXPECT_EQ(text(b, 168, 11), p.info);
}

TEST(VstPreset, RoundTripsWithAndWithoutTheOptionalChunks) {
    vstpreset::Preset full = sample();
    vstpreset::Preset bare = sample();
    bare.controller.clear();
    bare.info.clear();
    for (const vstpreset::Preset* p : {&full, &bare}) {
        const Bytes b = vstpreset::Write(*p);
        auto [got, err] = vstpreset::Read(b);
        ASSERT_FALSE(err) << err.Message();
        EXPECT_EQ(got.classID, p->classID);
        EXPECT_EQ(got.component, p->component);
        EXPECT_EQ(got.controller, p->controller);
        EXPECT_EQ(got.info, p->info);
        // Writing what was read must give the same bytes again, which also covers whatever the
        // field by field checks do not look at.
        EXPECT_EQ(vstpreset::Write(got), b);
    }
    // Empty chunks are not written at all.
    const Bytes b = vstpreset::Write(bare);
    // One entry is left in the list, so the file is 176 bytes long.
    EXPECT_EQ(b.size(), 48 + 100 + 8 + 20u);
}

// What other writers may do and the reader must take: lower-case hex, unknown chunks, another
// order of chunks and list entries, bytes after the list.
TEST(VstPreset, ReadsWhatOtherWritersMayWrite) {
    const vstpreset::Preset p = sample();
    const Bytes good = vstpreset::Write(p);
    // Each change leaves a file that is still valid. The info text is not compared below, because
    // the second change hides it under an ID the reader does not know.
    const std::vector<std::function<void(Bytes&)>> variants = {
        [](Bytes& b) {
            // These 32 bytes are the class ID as text; tolower leaves the digits alone.
            for (std::size_t i = 8; i < 40; ++i) b[i] = static_cast<std::uint8_t>(std::tolower(b[i]));
        },
        [](Bytes& b) { std::memcpy(&b[entry(b, 2)], "Prog", 4); },  // Info under an unknown ID
        [](Bytes& b) {                                              // entries 0 and 1 swapped
            // Only the list entries trade places. The chunks stay where they are, so the reader
            // has to go by the offsets and not by the order.
            std::swap_ranges(b.begin() + static_cast<long>(entry(b, 0)), b.begin() + static_cast<long>(entry(b, 1)),
                             b.begin() + static_cast<long>(entry(b, 1)));
        },
        [](Bytes& b) { b.insert(b.end(), 5, 0xEE); },
    };
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes b = good;
        variants[i](b);
        auto [got, err] = vstpreset::Read(b);
        ASSERT_FALSE(err) << err.Message();
        EXPECT_EQ(got.classID, p.classID);
        EXPECT_EQ(got.component, p.component);
        EXPECT_EQ(got.controller, p.controller);
    }
}

TEST(VstPreset, RefusesBrokenAndHostileFiles) {
    const Bytes good = vstpreset::Write(sample());
    const std::size_t list = listAt(good);
    // The largest signed 64-bit number. Added to an offset, or with 50 taken off and the size 100
    // added, it passes the end of the range, so a plain comparison of the sum with the file's size
    // would go wrong.
    constexpr std::uint64_t huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string says;
    };
    // The numbers in the messages follow from the sample. A list head takes 8 bytes, so the last
    // possible list offset is 247 - 8 = 239. After the head at 179 there are 60 bytes, room for 3
    // entries. Twelve bytes at 168 would end at 180, one past the chunk data. "Cont" moved to 140
    // starts before "Comp" ends at 148.
    const std::vector<Case> cases = {
        {"empty", [](Bytes& b) { b.clear(); }, "the file has 0 bytes, fewer than the 48 of a preset header"},
        {"magic", [](Bytes& b) { b[3] = '2'; }, "the file does not start with \"VST3\""},
        {"version 2", [](Bytes& b) { put32(b, 4, 2); }, "format version 2 (only version 1 is known)"},
        {"version -1", [](Bytes& b) { put32(b, 4, 0xFFFFFFFF); }, "format version -1"},
        {"class ID not hex", [](Bytes& b) { b[20] = 'G'; }, "the class ID \"1F44698EB3D8GD22"},
        {"class ID with a zero byte", [](Bytes& b) { b[39] = 0; }, "is not 32 hexadecimal digits"},
        {"list offset past the end", [&](Bytes& b) { put64(b, 40, b.size()); }, "the chunk list offset 247 lies"},
        {"list offset negative", [](Bytes& b) { put64(b, 40, ~0ull); }, "the chunk list offset -1 lies outside"},
        {"list offset huge", [](Bytes& b) { put64(b, 40, huge); }, "lies outside offsets 48 to 239 of the file"},
        {"list offset in the header", [](Bytes& b) { put64(b, 40, 8); }, "the chunk list offset 8 lies outside"},
        {"list offset on the data", [](Bytes& b) { put64(b, 40, 48); }, "no chunk list (\"List\") at offset 48"},
        {"entry count too large", [&](Bytes& b) { put32(b, list + 4, 4); },
         "claims 4 entries, the file has room for 3"},
        {"entry count negative", [&](Bytes& b) { put32(b, list + 4, 0x80000000); }, "claims -2147483648 entries"},
        {"chunk beyond the end", [](Bytes& b) { put64(b, entry(b, 0) + 4, 1000); },
         "chunk \"Comp\" (100 bytes at offset 1000) lies outside the chunk data, offsets 48 to 179"},
        {"chunk into the list", [](Bytes& b) { put64(b, entry(b, 2) + 12, 12); },
         "chunk \"Info\" (12 bytes at offset 168) lies outside"},
        {"chunk in the header", [](Bytes& b) { put64(b, entry(b, 1) + 4, 40); },
         "chunk \"Cont\" (20 bytes at offset 40)"},
        {"size overflows the offset", [&](Bytes& b) { put64(b, entry(b, 0) + 12, huge); },
         "lies outside the chunk data"},
        {"offset overflows the size", [&](Bytes& b) { put64(b, entry(b, 0) + 4, huge - 50); }, "lies outside"},
        {"negative offset", [](Bytes& b) { put64(b, entry(b, 1) + 4, ~0ull); },
         "chunk \"Cont\" has a negative offset or size (-1, 20)"},
        {"negative size", [](Bytes& b) { put64(b, entry(b, 1) + 12, 1ull << 63); }, "a negative offset or size"},
        {"overlap", [](Bytes& b) { put64(b, entry(b, 1) + 4, 140); }, "chunks \"Comp\" and \"Cont\" overlap"},
        {"two Comp", [](Bytes& b) { std::memcpy(&b[entry(b, 1)], "Comp", 4); }, "two \"Comp\" chunks"},
        {"two Info", [](Bytes& b) { std::memcpy(&b[entry(b, 1)], "Info", 4); }, "two \"Info\" chunks"},
        {"no Comp", [](Bytes& b) { std::memcpy(&b[entry(b, 0)], "comp", 4); },
         "no \"Comp\" chunk (the component state)"},
        {"no chunks", [&](Bytes& b) { put32(b, list + 4, 0); }, "no \"Comp\" chunk"},
        {"empty Comp", [](Bytes& b) { put64(b, entry(b, 0) + 12, 0); }, "the \"Comp\" chunk is empty"},
        {"an ID that is no text",
         [](Bytes& b) {
             // Four bytes: a line break, FF, 01 and the letter x, which ends the hex escape before
             // it because it is no hex digit. The message has to show them escaped.
             std::memcpy(&b[entry(b, 2)], "\n\xff\x01x", 4);
             // An unknown ID alone is accepted, so the chunk is also moved out of bounds to get a
             // message that names it.
             put64(b, entry(b, 2) + 4, 1000);
         },
         "chunk \"\\n\\xff\\x01x\" (11 bytes at offset 1000)"},
        {"oversized", [](Bytes& b) { b.resize(vstpreset::maxFileSize + 1); }, "the file is larger than 4 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.change(b);
        auto [got, err] = vstpreset::Read(b);
        ASSERT_TRUE(err);
        // The kind of error is checked apart from its wording, as callers can tell it by kind.
        EXPECT_TRUE(kelvra::Is(err, vstpreset::ErrInvalidPreset));
        EXPECT_EQ(err.Message().rfind("invalid VST 3 preset: ", 0), 0u) << err.Message();
        EXPECT_NE(err.Message().find(c.says), std::string::npos) << err.Message();
        EXPECT_EQ(err.Message().find('\n'), std::string::npos) << err.Message();
        // Nothing that was read before the fault was found may reach the caller.
        EXPECT_TRUE(got.component.empty());
    }
    // Every cut of the file, each byte read from a buffer of exactly that size.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
        auto [got, err] = vstpreset::Read(cut);
        EXPECT_TRUE(kelvra::Is(err, vstpreset::ErrInvalidPreset)) << n;
    }
}

TEST(VstPreset, ReadFileRefusesWhatIsNoPresetFile) {
    // mkdtemp replaces the X characters in place, so this has to be an array that can be written
    // to.
    char tmpl[] = "/tmp/vstpreset-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const Bytes good = vstpreset::Write(sample());
    auto write = [&](const std::string& name, std::size_t size) {
        std::ofstream f(dir + "/" + name, std::ios::binary);
        Bytes b = good;
        // Growing the vector fills it with zeros after the preset; ReadFile is tested for its size
        // limit here and not for the contents.
        b.resize(size);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    write("good.vstpreset", good.size());
    write("big.vstpreset", vstpreset::maxFileSize + 1);
    // Exactly the limit is still accepted and one byte more is refused, so the two files pin down
    // both sides of the boundary.
    write("limit.vstpreset", vstpreset::maxFileSize);
    auto [bytes, err] = vstpreset::ReadFile(dir + "/good.vstpreset");
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(bytes, good);
    auto [limit, lerr] = vstpreset::ReadFile(dir + "/limit.vstpreset");
    ASSERT_FALSE(lerr) << lerr.Message();
    EXPECT_EQ(limit.size(), vstpreset::maxFileSize);
    // /dev/zero never comes to an end and reports no useful size, so it has to be refused for its
    // type.
    const struct {
        std::string path, says;
    } cases[] = {
        {dir + "/big.vstpreset", "invalid VST 3 preset: the file is larger than 4 MiB"},
        {dir + "/missing.vstpreset", "no such file or directory"},
        {dir, "it is a folder"},
        {"/dev/zero", "it is not a regular file"},
    };
    for (const auto& c : cases) {
        auto [b, e] = vstpreset::ReadFile(c.path);
        // The whole message is compared, so the size error has to carry the preset prefix and the
        // others must not.
        EXPECT_EQ(e.Message(), c.says) << c.path;
        EXPECT_TRUE(b.empty());
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(VstPreset, MetaInfoIsWellFormedWhateverTheName) {
    EXPECT_EQ(vstpreset::MetaInfoXML("Vocal Plate", "Reverb|Plate"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n"
              "\t<Attr id=\"MediaType\" value=\"VstPreset\" type=\"string\"/>\n"
              "\t<Attr id=\"Name\" value=\"Vocal Plate\" type=\"string\"/>\n"
              "\t<Attr id=\"MusicalCategory\" value=\"Reverb|Plate\" type=\"string\"/>\n"
              "</MetaInfo>\n");
    struct Case {
        std::string name, value;
    };
    // Tabs and line breaks become character references because an XML parser turns the plain
    // characters in an attribute into blanks. Control characters that XML forbids become U+FFFD,
    // the bytes EF BF BD. The length 9 is given because the string would otherwise end at its zero
    // byte. The expected text is split before "bell" so that the b is not read as part of the hex
    // escape.
    const Case cases[] = {
        {"a<b>&\"c'd", "a&lt;b&gt;&amp;&quot;c&apos;d"},
        {"tab\tline\nreturn\r", "tab&#9;line&#10;return&#13;"},
        {std::string("nul\0bell\x07", 9),
         "nul\xEF\xBF\xBD"
         "bell\xEF\xBF\xBD"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9"},
        // A lone continuation byte, a cut sequence, an overlong '/', an encoded surrogate, U+FFFE.
        {"\x80|\xE2\x82|\xC0\xAF|\xED\xA0\x80|\xEF\xBF\xBE",
         "\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
         "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const std::string x = vstpreset::MetaInfoXML(c.name, "Reverb|Plate");
        // The search covers the complete element, so an unescaped quote that ended the value early
        // would not match. In broken UTF-8 each byte is replaced by itself: the encoded surrogate
        // gives three marks, while U+FFFE, a complete sequence, gives one.
        EXPECT_NE(x.find("<Attr id=\"Name\" value=\"" + c.value + "\" type=\"string\"/>"), std::string::npos) << x;
    }
}

TEST(VstPreset, FileNamesAsHostsMakeThem) {
    EXPECT_EQ(vstpreset::FileName("Tavrel (Clean)"), "Tavrel (Clean)");
    // Each of the eight characters becomes one underscore, so the name keeps its length, while the
    // blanks and brackets above are left as they are.
    EXPECT_EQ(vstpreset::FileName("a\\b*c?d/e:f<g>h|i"), "a_b_c_d_e_f_g_h_i");
}

}  // namespace
