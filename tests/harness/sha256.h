// SHA-256 (FIPS 180-4) for golden digests in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvra::testing {

// Incremental digest: Update any number of times, then Hex once.
class Sha256 {
public:
    Sha256() noexcept;
    void Update(const void* data, std::size_t size) noexcept;
    // The digest as 64 lower-case hexadecimal digits. Finishes the digest; call once.
    std::string Hex();

private:
    void block(const std::uint8_t* p) noexcept;

    std::uint32_t h_[8];
    std::uint8_t buffer_[64];
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;  // bytes
};

// Adds a sample as its little-endian IEEE 754 binary32 bit pattern, as the golden digests
// of audio output take it.
void UpdateBinary32(Sha256& digest, float v) noexcept;

// The digest of size bytes at data, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const void* data, std::size_t size);

}  // namespace kelvra::testing
