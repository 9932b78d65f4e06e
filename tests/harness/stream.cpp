/*
 * Serves stream calls made through a C function table from a byte vector, and injects faults on
 * request. A call enters through a static thunk, which recovers the object and forwards to the
 * member of the same purpose. That member works out the number of the call, consults the fault
 * rules, does its work on the shared bytes and position, and leaves through record. The numbering
 * comes from the log and the per-method counters, so it must be read before record advances them.
 */
#include "harness/stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kelvra::testing {

namespace {

// Maps a method to its slot in limit_ and reports_. Seek and Tell have no slot, so a test that
// sets a transfer fault on them gets an exception.
int transferIndex(MemoryStream::Method m) {
    if (m == MemoryStream::Method::Read) return 0;
    if (m == MemoryStream::Method::Write) return 1;
    throw std::logic_error("MemoryStream: only read and write move bytes");
}

}  // namespace

struct MemoryStream::Thunks {
    // self points at the first member of face_, so it is also the address of the Face, whose owner
    // field leads back to the stream.
    static MemoryStream& of(void* self) { return Face<abi::IBStream, MemoryStream>::of(self); }
    static abi::tresult queryInterface(void* self, const abi::TUID iid, void** obj) {
        MemoryStream& s = of(self);
        return answerQuery(s.lookup(iid), s.refs_, obj);
    }
    static abi::uint32 addRef(void* self) { return of(self).refs_.addRef(); }
    static abi::uint32 release(void* self) { return of(self).refs_.release(); }
    static abi::tresult read(void* self, void* buffer, abi::int32 n, abi::int32* done) {
        return of(self).read(buffer, n, done);
    }
    static abi::tresult write(void* self, void* buffer, abi::int32 n, abi::int32* done) {
        return of(self).write(buffer, n, done);
    }
    static abi::tresult seek(void* self, abi::int64 pos, abi::int32 mode, abi::int64* result) {
        return of(self).seek(pos, mode, result);
    }
    static abi::tresult tell(void* self, abi::int64* pos) { return of(self).tell(pos); }

    // The entries are matched by position alone, so their order must follow the fields of
    // IBStreamVtbl.
    static constexpr abi::IBStreamVtbl vtbl = {queryInterface, addRef, release, read, write, seek, tell};
};

MemoryStream::MemoryStream() : face_{{&Thunks::vtbl}, this} {}

// Delegates to the default constructor so that face_ gets its table and owner pointer.
MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes) : MemoryStream() { bytes_ = std::move(bytes); }

void MemoryStream::setBytes(std::vector<std::uint8_t> bytes) {
    bytes_ = std::move(bytes);
    pos_ = 0;
}

// The log and the counters are cleared together because both feed the call numbers. A rule for the
// second read can then fire again on the second read after this.
void MemoryStream::clearLog() {
    log_.clear();
    std::fill(std::begin(perMethod_), std::end(perMethod_), 0);
}

void MemoryStream::failOn(Method m, abi::tresult result, int call) { rules_.push_back({m, call, result}); }

void MemoryStream::failOnCall(int call, abi::tresult result) { rules_.push_back({std::nullopt, call, result}); }

// A negative limit becomes 0: transfers then succeed but move nothing.
void MemoryStream::limitTransfer(Method m, abi::int32 maxBytes) { limit_[transferIndex(m)] = std::max(maxBytes, 0); }

void MemoryStream::reportCount(Method m, abi::int32 count, int call) {
    reports_[transferIndex(m)].push_back({count, call});
}

void MemoryStream::setSeekable(bool seekable, abi::tresult result) {
    seekable_ = seekable;
    seekRefusal_ = result;
}

// Leaves the log and the call numbers alone, so a rule added afterwards still counts the calls
// made before.
void MemoryStream::clearFaults() {
    rules_.clear();
    reports_[0].clear();
    reports_[1].clear();
    limit_[0].reset();
    limit_[1].reset();
    seekable_ = true;
}

// The first matching rule in the order of adding wins. With a read as the stream's third call but
// its first read, nth is 1 and nthAll is 3: failOn(Read, r, 1) and failOnCall(3, r) both match.
std::optional<abi::tresult> MemoryStream::injected(Method m, int nth, int nthAll) const {
    for (const Rule& r : rules_) {
        if (r.method && *r.method != m) continue;
        const int n = r.method ? nth : nthAll;
        if (r.call == 0 || r.call == n) return r.result;
    }
    return std::nullopt;
}

// An empty result means no override; a plain number could not say that, since -1 is a count a test
// may ask for.
std::optional<abi::int32> MemoryStream::reported(Method m, int nth) const {
    for (const Report& r : reports_[transferIndex(m)])
        if (r.call == 0 || r.call == nth) return r.count;
    return std::nullopt;
}

// Every way out of read, write, seek and tell passes through here, refusals included, so failed
// calls also count towards the numbers the rules see.
abi::tresult MemoryStream::record(Method m, abi::int64 arg, abi::int32 mode, abi::tresult result, abi::int64 moved,
                                  abi::int64 before) {
    ++perMethod_[static_cast<int>(m)];
    log_.push_back({m, arg, mode, result, moved, before});
    return result;
}

abi::tresult MemoryStream::read(void* buffer, abi::int32 n, abi::int32* done) {
    // The present call is not recorded yet, hence the + 1.
    const int nth = calls(Method::Read) + 1;
    const abi::int64 before = pos_;
    if (auto r = injected(Method::Read, nth, calls() + 1)) {
        if (done) *done = 0;
        return record(Method::Read, n, 0, *r, 0, before);
    }
    if (n < 0 || (n > 0 && buffer == nullptr)) {
        if (done) *done = 0;
        return record(Method::Read, n, 0, abi::kInvalidArgument, 0, before);
    }
    const auto size = static_cast<abi::int64>(bytes_.size());
    // With 10 bytes, position 8 and n = 5, k is 2; at position 12 it is 0 rather than negative.
    abi::int64 k = std::min<abi::int64>(n, pos_ < size ? size - pos_ : 0);
    if (limit_[0]) k = std::min<abi::int64>(k, *limit_[0]);
    if (k > 0) std::memcpy(buffer, bytes_.data() + pos_, static_cast<std::size_t>(k));
    pos_ += k;
    // Only the caller's count is falsified: the position and the log keep the true k.
    if (done) *done = reported(Method::Read, nth).value_or(static_cast<abi::int32>(k));
    return record(Method::Read, n, 0, abi::kResultOk, k, before);
}

abi::tresult MemoryStream::write(const void* buffer, abi::int32 n, abi::int32* done) {
    const int nth = calls(Method::Write) + 1;
    const abi::int64 before = pos_;
    if (auto r = injected(Method::Write, nth, calls() + 1)) {
        if (done) *done = 0;
        return record(Method::Write, n, 0, *r, 0, before);
    }
    if (n < 0 || (n > 0 && buffer == nullptr)) {
        if (done) *done = 0;
        return record(Method::Write, n, 0, abi::kInvalidArgument, 0, before);
    }
    abi::int64 k = n;
    if (limit_[1]) k = std::min<abi::int64>(k, *limit_[1]);
    if (k > 0 && pos_ + k > kMaxSize) {  // a module that seeked far away and writes
        if (done) *done = 0;
        return record(Method::Write, n, 0, abi::kOutOfMemory, 0, before);
    }
    // A write of 0 bytes far past the end does not extend the vector.
    if (k > 0) {
        const auto end = static_cast<std::size_t>(pos_ + k);
        // With 4 bytes, position 6 and k = 2 the size becomes 8: bytes 4 and 5 are zero, 6 and 7
        // come from buffer. A write inside the existing bytes keeps the size.
        if (bytes_.size() < end) bytes_.resize(end, 0);  // also zero-fills a gap before pos_
        std::memcpy(bytes_.data() + pos_, buffer, static_cast<std::size_t>(k));
    }
    pos_ += k;
    if (done) *done = reported(Method::Write, nth).value_or(static_cast<abi::int32>(k));
    return record(Method::Write, n, 0, abi::kResultOk, k, before);
}

// Only success writes *result; each refusal returns earlier and logs the unmoved position.
abi::tresult MemoryStream::seek(abi::int64 offset, abi::int32 mode, abi::int64* result) {
    const abi::int64 before = pos_;
    if (auto r = injected(Method::Seek, calls(Method::Seek) + 1, calls() + 1))
        return record(Method::Seek, offset, mode, *r, pos_, before);
    if (!seekable_) return record(Method::Seek, offset, mode, seekRefusal_, pos_, before);
    abi::int64 base = 0;
    switch (mode) {
        case abi::kIBSeekSet:
            base = 0;
            break;
        case abi::kIBSeekCur:
            base = pos_;
            break;
        case abi::kIBSeekEnd:
            // With 10 bytes, an offset of -4 gives position 6.
            base = static_cast<abi::int64>(bytes_.size());
            break;
        default:
            return record(Method::Seek, offset, mode, abi::kInvalidArgument, pos_, before);
    }
    // A target outside int64 is refused like a negative one.
    if (__builtin_add_overflow(base, offset, &base) || base < 0)
        return record(Method::Seek, offset, mode, abi::kInvalidArgument, pos_, before);
    pos_ = base;
    if (result) *result = pos_;
    return record(Method::Seek, offset, mode, abi::kResultOk, pos_, before);
}

abi::tresult MemoryStream::tell(abi::int64* pos) {
    if (auto r = injected(Method::Tell, calls(Method::Tell) + 1, calls() + 1))
        return record(Method::Tell, 0, 0, *r, pos_, pos_);
    if (pos == nullptr) return record(Method::Tell, 0, 0, abi::kInvalidArgument, pos_, pos_);
    *pos = pos_;
    return record(Method::Tell, 0, 0, abi::kResultOk, pos_, pos_);
}

// Both IDs yield the same interface pointer. The reference is counted by answerQuery, not here.
void* MemoryStream::lookup(const void* iid) noexcept {
    if (abi::SameUID(iid, abi::IID_IBStream) || abi::SameUID(iid, abi::IID_FUnknown)) return &face_.abi;
    return nullptr;
}

const char* name(MemoryStream::Method m) noexcept {
    switch (m) {
        case MemoryStream::Method::Read:
            return "read";
        case MemoryStream::Method::Write:
            return "write";
        case MemoryStream::Method::Seek:
            return "seek";
        case MemoryStream::Method::Tell:
            return "tell";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

}  // namespace kelvra::testing
