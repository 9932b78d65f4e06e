// StreamWrapper::ReadAll over a host stream whose every call is scripted by the input.
//
// Input: 2 bytes of stream length (mod 20000), 1 byte start position, then one script byte
// per host call: the low 2 bits pick fail / short count / lying count / honest, the rest
// scale the count. Properties: no crash; a failure returns nothing; and unless a read
// claimed bytes it did not deliver, a success is one contiguous run of the stream's bytes,
// never more than the stream holds, whatever tell and seek claimed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host.h"
#include "kelvra/vst3/stream.h"

using namespace fuzzhost;

namespace {

struct Scripted {
    IBStream face;
    std::vector<std::uint8_t> bytes;
    std::int64_t pos = 0;
    const std::uint8_t* script;
    std::size_t left;
    int calls = 0;
    bool lied = false;  // a read reported a count other than the bytes it moved

    std::uint8_t next() {
        ++calls;
        if (left == 0) return 3;  // honest once the script ends
        --left;
        return *script++;
    }
    static Scripted& of(void* self) { return *reinterpret_cast<Scripted*>(self); }

    static tresult query(void*, const TUID, void** obj) {
        if (obj) *obj = nullptr;
        return kNoInterface;
    }
    static uint32 ref(void*) { return 1; }
    static tresult read(void* self, void* buffer, int32 n, int32* got) {
        Scripted& s = of(self);
        std::uint8_t op = s.next();
        if (n < 0 || (n > 0 && !buffer)) return kInvalidArgument;
        std::int64_t avail = std::max<std::int64_t>(0, static_cast<std::int64_t>(s.bytes.size()) - s.pos);
        std::int64_t take = std::min<std::int64_t>(n, avail);
        switch (op & 3) {
            case 0:
                return (op >> 2) & 1 ? kResultFalse : kInternalError;
            case 1:
                take = std::min<std::int64_t>(take, op >> 2);
                break;  // honest but short
            case 2: {   // moves some bytes, reports something else (maybe more than asked, or negative)
                std::int64_t moved = std::min<std::int64_t>(take, op >> 3);
                if (moved > 0) std::memcpy(buffer, s.bytes.data() + s.pos, static_cast<std::size_t>(moved));
                s.pos += moved;
                const int32 claim = (op & 4) ? -static_cast<int32>(op) : n + static_cast<int32>(op >> 3);
                if (claim != moved) s.lied = true;
                if (got) *got = claim;
                return kResultOk;
            }
            default:
                break;
        }
        if (take > 0) std::memcpy(buffer, s.bytes.data() + s.pos, static_cast<std::size_t>(take));
        s.pos += take;
        if (got) *got = static_cast<int32>(take);
        return kResultOk;
    }
    static tresult write(void*, void*, int32, int32*) { return kResultFalse; }
    static tresult seek(void* self, int64 p, int32 mode, int64* result) {
        Scripted& s = of(self);
        std::uint8_t op = s.next();
        if ((op & 3) == 0) return kNotImplemented;
        std::int64_t base = mode == 0 ? 0 : mode == 1 ? s.pos : static_cast<std::int64_t>(s.bytes.size());
        std::int64_t target = 0;
        if (__builtin_add_overflow(base, p, &target) || target < 0) return kInvalidArgument;
        if ((op & 3) == 1)
            target = static_cast<std::int64_t>(op) << 56;  // a lie far away
        else
            s.pos = target;
        if (result) *result = (op & 3) == 2 ? -static_cast<int64>(op) : target;
        return kResultOk;
    }
    static tresult tell(void* self, int64* p) {
        Scripted& s = of(self);
        std::uint8_t op = s.next();
        if ((op & 3) == 0) return kResultFalse;
        if (!p) return kInvalidArgument;
        *p = (op & 3) == 1 ? (static_cast<int64>(op) << 40) : (op & 3) == 2 ? -static_cast<int64>(op) : s.pos;
        return kResultOk;
    }
};

const IBStreamVtbl table = {Scripted::query, Scripted::ref,  Scripted::ref, Scripted::read,
                            Scripted::write, Scripted::seek, Scripted::tell};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    Scripted s{{&table}, {}, 0, data + 3, size - 3};
    const std::size_t length = (data[0] | (data[1] << 8)) % 20000;
    s.bytes.resize(length);
    for (std::size_t i = 0; i < length; ++i) s.bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    const std::size_t start = std::min<std::size_t>(data[2] * 97u, length);
    s.pos = static_cast<std::int64_t>(start);

    auto [got, err] = kelvra::vst3::NewStreamWrapper(&s.face).ReadAll();
    if (err) {
        FUZZ_CHECK(got.empty());
        return 0;
    }
    if (s.lied) return 0;  // a host that claims to have filled the buffer cannot be caught
    FUZZ_CHECK(got.size() <= length);
    for (std::size_t i = 1; i < got.size(); ++i) FUZZ_CHECK(static_cast<std::uint8_t>(got[i] - got[i - 1]) == 131);
    return 0;
}
