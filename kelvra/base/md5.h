// MD5 message digest (RFC 1321). Used once per class to derive its class ID; not for security.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvra {

using Digest16 = std::array<std::uint8_t, 16>;

Digest16 MD5(const void* data, std::size_t size) noexcept;
inline Digest16 MD5(std::string_view s) noexcept { return MD5(s.data(), s.size()); }

}  // namespace kelvra
