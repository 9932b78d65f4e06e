// Text into the host's fixed 8-bit fields.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvra {

// Copies UTF-8 text into a field of `size` bytes: at most size-1 bytes, never ending inside a
// multi-byte character, the rest of the field zero. A null field or a zero size does nothing.
void copyStringToChar8(char* field, std::size_t size, std::string_view text) noexcept;

template <std::size_t N>
void copyStringToChar8(char (&field)[N], std::string_view text) noexcept {
    copyStringToChar8(field, N, text);
}

}  // namespace kelvra
