#include "kelvra/base/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvra {
namespace {

// The field after a copy of `text` into `size` bytes, initially filled with 0x55.
std::vector<char> copied(std::size_t size, const std::string& text) {
    std::vector<char> field(size, 0x55);
    copyStringToChar8(field.data(), size, text);
    return field;
}

std::string prefixOf(const std::vector<char>& f) { return std::string(f.data()); }

TEST(CopyStringToChar8, CutsAtCharacterBoundariesAndZeroFills) {
    const std::string e = "\xC3\xA9";             // é, two bytes
    const std::string euro = "\xE2\x82\xAC";      // €, three bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // 𝄞, four bytes
    struct Case {
        std::size_t size;
        std::string text;
        std::string want;
    } cases[] = {
        {64, "Tavrel", "Tavrel"},
        {64, std::string(63, 'x'), std::string(63, 'x')},
        {64, std::string(64, 'x'), std::string(63, 'x')},
        {64, std::string(200, 'x'), std::string(63, 'x')},
        {64, std::string(62, 'x') + e, std::string(62, 'x')},            // bytes 62 and 63 are one character
        {64, std::string(61, 'x') + e + "y", std::string(61, 'x') + e},  // the character fits
        {64, std::string(61, 'x') + euro, std::string(61, 'x')},
        {64, std::string(60, 'x') + clef, std::string(60, 'x')},
        {128, std::string(127, 'm'), std::string(127, 'm')},
        {128, std::string(126, 'm') + euro, std::string(126, 'm')},
        {256, std::string(300, 'u'), std::string(255, 'u')},
        {256, std::string(254, 'u') + clef, std::string(254, 'u')},
        {32, "", ""},
        {1, "abc", ""},
    };
    for (const Case& c : cases) {
        auto f = copied(c.size, c.text);
        EXPECT_EQ(prefixOf(f), c.want) << c.size << " " << c.text.size();
        for (std::size_t i = c.want.size(); i < c.size; ++i) ASSERT_EQ(f[i], 0) << "byte " << i;
    }
}

TEST(CopyStringToChar8, ShortTextIsCopiedWithoutInspection) {
    // An invalid sequence that fits is copied as it is.
    auto f = copied(8, "\x80\x80");
    EXPECT_EQ(prefixOf(f), "\x80\x80");
    copyStringToChar8(nullptr, 8, "abc");  // no field: nothing happens
}

}  // namespace
}  // namespace kelvra
