/*
 * Checks the digest code against fixed digests, against itself fed in pieces, and against
 * hand-written sample bytes. The first test ties the one-shot function to known values; the later
 * two use it as their reference, so they mean little while the first one fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "harness/sha256.h"

namespace {

using kelvra::testing::Sha256;
using kelvra::testing::Sha256Hex;

struct Vector {
    std::string message;
    const char* digest;
};

// FIPS 180-2 example messages, plus lengths around the padding boundary.
TEST(Sha256, KnownDigests) {
    // 55 bytes are the most that fit in one 64-byte block with the padding: 55 + the 0x80 byte + 8
    // length bytes = 64. At 56 the length needs a second block.
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
         "mnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(Sha256Hex(v.message.data(), v.message.size()), v.digest) << "length " << v.message.size();
    }
}

TEST(Sha256, PiecewiseUpdatesMatchOneShot) {
    std::string message;
    // 7 is odd, so i * 7 mod 256 takes 256 different values before repeating, and no two of the
    // four full blocks are alike.
    for (int i = 0; i < 300; ++i) message.push_back(static_cast<char>(i * 7));
    const std::string whole = Sha256Hex(message.data(), message.size());
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
        Sha256 s;
        for (std::size_t at = 0; at < message.size(); at += piece) {
            s.Update(message.data() + at, std::min(piece, message.size() - at));
        }
        EXPECT_EQ(s.Hex(), whole) << "piece " << piece;
    }
}

// Samples go in as little-endian binary32, whatever their value.
TEST(Sha256, Binary32SamplesAreLittleEndianBitPatterns) {
    const float samples[] = {1.0f, -0.0f, 1e-45f};
    // The patterns are 0x3f800000, 0x80000000 and 0x00000001, the smallest subnormal; losing the
    // zero's sign or flushing the subnormal would change the bytes.
    const unsigned char bytes[] = {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00};
    Sha256 s;
    for (float v : samples) UpdateBinary32(s, v);
    EXPECT_EQ(s.Hex(), Sha256Hex(bytes, sizeof bytes));
}

}  // namespace
