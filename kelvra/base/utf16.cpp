/*
 * Converts between UTF-8 and fixed-size UTF-16 fields. Each direction goes through a whole code
 * point, and malformed input becomes U+FFFD instead of failing the call. Writing stops at the
 * field's capacity, reading at its terminator or end.
 */
#include "kelvra/base/utf16.h"

#include <cstdint>

namespace kelvra::vst3 {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one code point at s[i], advancing i; an invalid byte yields U+FFFD and advances one.
char32_t decodeUTF8(std::string_view s, std::size_t& i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len;
    char32_t cp, min;
    // min is the smallest value that needs this length; the check after the loop uses it to refuse
    // overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        len = 2, cp = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        len = 3, cp = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        len = 4, cp = b0 & 0x07, min = 0x10000;
    else {
        ++i;
        return replacement;
    }
    if (i + len > s.size()) {
        ++i;
        return replacement;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded
            // afresh: E2 41 gives U+FFFD and then "A".
            ++i;
            return replacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return replacement;
    }
    i += len;
    return cp;
}

// Expects a valid code point, which takeUTF16 ensures by replacing lone surrogates. U+20AC takes
// the three-byte branch and becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHigh(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void putUTF16(char16_t* target, std::size_t units, std::string_view text) noexcept {
    if (!target || units == 0) return;
    // One unit is held back, so the terminator after the loop has room even when the text is cut.
    const std::size_t limit = units - 1;
    std::size_t n = 0, i = 0;
    while (i < text.size()) {
        const char32_t cp = decodeUTF8(text, i);
        if (cp >= 0x10000) {
            if (n + 2 > limit) break;  // a pair is never split
            // U+1F600 leaves v = 0xF600, whose upper bits give D83D and lower ten bits DE00.
            const char32_t v = cp - 0x10000;
            target[n++] = static_cast<char16_t>(0xD800 + (v >> 10));
            target[n++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            // The first character that does not fit ends the copy; no later one is tried.
            if (n + 1 > limit) break;
            target[n++] = static_cast<char16_t>(cp);
        }
    }
    target[n] = 0;
}

std::string takeUTF16(const char16_t* source, std::size_t units) {
    std::string out;
    if (!source) return out;
    // The length is bounded by units, so a field with no terminator is read to its end and no
    // further.
    std::size_t len = 0;
    while (len < units && source[len] != 0) ++len;
    for (std::size_t i = 0; i < len; ++i) {
        const char16_t u = source[i];
        // The test against len keeps a high surrogate in the last position from pairing with a
        // unit outside the text.
        if (isHigh(u) && i + 1 < len && isLow(source[i + 1])) {
            appendUTF8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (source[i + 1] - 0xDC00));
            // Skips the low half, already used; D83D DE00 is back to U+1F600.
            ++i;
        } else if (isHigh(u) || isLow(u)) {
            appendUTF8(out, replacement);
        } else {
            appendUTF8(out, u);
        }
    }
    return out;
}

}  // namespace kelvra::vst3
