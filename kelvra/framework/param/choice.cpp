/*
 * Makes a list parameter from named options by setting up a Builder whose formatter maps a plain
 * value to an option's name and whose parser maps text back to a value. Range, step count and
 * default are taken from the positions of the options, so the list has to be in ascending value
 * order. The white-space helpers work on UTF-8 bytes without allocating and serve the parser.
 */
#include "kelvra/framework/param/choice.h"

#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

namespace kelvra::framework::param {

namespace {

// Folds only A to Z. Other bytes must match exactly, so an accented capital differs from its small
// letter.
bool equalFoldASCII(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Length of the white-space character (Unicode White_Space, UTF-8) starting at s[i], or 0.
std::size_t spaceAt(std::string_view s, std::size_t i) noexcept {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    // U+0085 and U+00A0. Tested before the three-byte length check below, which would otherwise
    // miss them at the end of the text.
    if (c == 0xC2 && i + 1 < s.size() && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
    if (i + 2 >= s.size()) return 0;
    unsigned char c1 = b(i + 1), c2 = b(i + 2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
    // U+2000 to U+200A, U+2028, U+2029 and U+202F.
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the white-space character ending at s[end - 1], or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end) noexcept {
    // Tries starts one to three bytes back and accepts only a character that ends exactly at end.
    // For E3 80 80 the first two tries see a continuation byte and fail, and the third returns 3.
    // A letter such as C3 A0 is therefore not cut in half.
    for (std::size_t n = 1; n <= 3 && n <= end; ++n)
        if (spaceAt(s, end - n) == n) return n;
    return 0;
}

std::string_view trimSpace(std::string_view s) noexcept {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        std::size_t n = spaceAt(s, begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        std::size_t n = spaceBefore(s, end);
        // The second test keeps end from passing begin, which would wrap the unsigned length
        // below.
        if (n == 0 || end - n < begin) break;
        end -= n;
    }
    return s.substr(begin, end - begin);
}

}  // namespace

Builder Choice(std::uint32_t id, std::string name, std::vector<ChoiceOption> options) {
    // Still returns a usable builder, with the 0..1 range from New; the failure surfaces as an
    // error from TryBuild.
    if (options.empty()) {
        Builder b = New(id, name);
        b.Formatter([](double) { return std::string(); }, nullptr);
        b.recordError(Errorf("%q: %w", name, ErrNoOptions));
        return b;
    }

    // Both hooks hold this pointer, so the list outlives the builder, and copies of the hooks
    // share it instead of duplicating it.
    auto opts = std::make_shared<const std::vector<ChoiceOption>>(std::move(options));
    auto format = [opts](double plain) -> std::string {
        // Compares exactly, and the first option wins if two have the same value.
        for (const ChoiceOption& o : *opts)
            if (o.Value == plain) return o.Name;
        // Not an option's value: take it as an index. Written as double comparisons so
        // NaN and huge values never reach the integer conversion.
        double index = std::trunc(plain);
        // With three options valued 0, 1 and 2, a plain 1.6 matches none, truncates to 1 and gives
        // the second name; 3 gives "Unknown".
        if (index >= 0 && index < static_cast<double>(opts->size()))
            return (*opts)[static_cast<std::size_t>(index)].Name;
        return "Unknown";
    };
    auto parse = [opts](std::string_view text) -> std::pair<double, Error> {
        std::string_view trimmed = trimSpace(text);
        // List order decides between matches: an alias of an earlier option wins over the name of
        // a later one.
        for (const ChoiceOption& o : *opts) {
            if (equalFoldASCII(text, o.Name)) return {o.Value, Error()};
            for (const std::string& alias : o.Aliases)
                if (equalFoldASCII(trimmed, alias)) return {o.Value, Error()};
        }
        return {0.0, Errorf("%w: %s", ErrUnknownOption, text)};
    };

    Builder b = New(id, std::move(name));
    // The builder requires the range to equal the step count. Values 0, 1, 2 give range 0..2 with
    // 2 steps and pass; 0, 10, 20 give a span of 20 with 2 steps, and TryBuild reports
    // ErrInvalidStepCount. A single option gives an empty range, which is reported as
    // ErrInvalidRange.
    b.Range(opts->front().Value, opts->back().Value)
        .Steps(static_cast<std::int32_t>(opts->size() - 1))
        .Default(opts->front().Value)
        .AddFlags(IsList)
        .Formatter(std::move(format), std::move(parse));
    return b;
}

}  // namespace kelvra::framework::param
