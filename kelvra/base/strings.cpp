#include "kelvra/base/strings.h"

#include <cstring>

namespace kelvra {

namespace {

// Copies the bytes of text that fit, stepping back over continuation bytes (0x80..0xBF) so
// the copy stops before a character that would have been cut.
std::size_t putUTF8(char* field, std::size_t size, std::string_view text) noexcept {
    std::size_t n = text.size();
    if (n > size - 1) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    if (n) std::memcpy(field, text.data(), n);
    return n;
}

}  // namespace

void copyStringToChar8(char* field, std::size_t size, std::string_view text) noexcept {
    if (!field || size == 0) return;
    std::size_t n = putUTF8(field, size, text);
    std::memset(field + n, 0, size - n);
}

}  // namespace kelvra
