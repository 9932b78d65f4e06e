// Text into and out of the host's fixed UTF-16 fields (String128).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvra::vst3 {

// Units of every VST 3 string field the framework reads or writes.
inline constexpr std::size_t maxTCharScan = 128;

// Writes text (UTF-8; each invalid byte becomes U+FFFD) as UTF-16 into a field of `units`
// units: at most units-1 units and a terminating 0, one fewer when the cut would split a
// surrogate pair. Units after the terminator are left as they were. Null or empty fields
// are left alone.
void putUTF16(char16_t* target, std::size_t units, std::string_view text) noexcept;
// The text of a field of `units` units: up to the first 0 unit or the field's end, unpaired
// surrogates as U+FFFD, returned as UTF-8. A null field reads as empty text.
std::string takeUTF16(const char16_t* source, std::size_t units);

// The same for a String128.
inline void copyStringToTChar(char16_t* field, std::string_view text) noexcept { putUTF16(field, maxTCharScan, text); }
inline std::string stringFromTChar(const char16_t* field) { return takeUTF16(field, maxTCharScan); }

}  // namespace kelvra::vst3
