// MemoryStream: an IBStream over a byte vector, as a host hands to getState / setState, with
// the ways a host's stream can misbehave on demand.
//
// Plain behaviour: read copies what is there from the position and reports the count (fewer
// at the end, 0 past it, always kResultOk); write overwrites or extends from the position,
// zero-filling a gap left by seeking past the end; seek accepts kIBSeekSet/Cur/End and any
// target >= 0 (past the end too), refusing a negative target or an unknown mode with
// kInvalidArgument and the position unchanged; tell reports the position. A negative byte
// count, or a null buffer with a positive count, is kInvalidArgument. Every count or result
// output may be null except tell's.
//
// Faults, checked in this order on each call:
//   - a failure rule that matches (failOn, failOnCall): the call answers the rule's result and
//     does nothing; read/write report 0 bytes, seek/tell leave their output alone;
//   - "cannot seek" (setSeekable(false)): seek answers the chosen result and does nothing;
//   - a transfer limit (limitTransfer): read/write move at most that many bytes per call;
//   - a reported count (reportCount): read/write write that count back, whatever they moved.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "harness/unknown.h"

namespace kelvra::testing {

class MemoryStream {
public:
    enum class Method { Read, Write, Seek, Tell };
    static constexpr int kMethods = 4;
    // A write that would grow the stream beyond this answers kOutOfMemory and writes nothing.
    static constexpr abi::int64 kMaxSize = abi::int64{1} << 28;

    struct Call {
        Method method;
        abi::int64 arg;   // read/write: bytes asked; seek: the offset; tell: 0
        abi::int32 mode;  // seek: the mode; otherwise 0
        abi::tresult result;
        abi::int64 moved;   // read/write: bytes moved; seek/tell: the position after
        abi::int64 before;  // the position before the call
    };

    MemoryStream();
    explicit MemoryStream(std::vector<std::uint8_t> bytes);  // positioned at 0
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    abi::IBStream* iface() noexcept { return &face_.abi; }
    RefCount& refs() noexcept { return refs_; }

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    void setBytes(std::vector<std::uint8_t> bytes);  // and rewinds
    abi::int64 position() const noexcept { return pos_; }
    void setPosition(abi::int64 pos) noexcept { pos_ = pos; }

    // Calls so far, all methods or one; the log holds every call in order.
    int calls() const noexcept { return static_cast<int>(log_.size()); }
    int calls(Method m) const noexcept { return perMethod_[static_cast<int>(m)]; }
    const std::vector<Call>& log() const noexcept { return log_; }
    void clearLog();  // also restarts the call numbering the rules see

    // `m` answers `result` on every call (call == 0) or only on its call-th call (from 1).
    void failOn(Method m, abi::tresult result = abi::kResultFalse, int call = 0);
    // The call-th call of the stream (from 1, all methods counted) answers `result`.
    void failOnCall(int call, abi::tresult result = abi::kResultFalse);
    // read or write moves at most maxBytes per call (a short transfer that is honest).
    void limitTransfer(Method m, abi::int32 maxBytes);
    // read or write reports `count` (e.g. -1, or fewer than it moved) on every call (call == 0)
    // or only on its call-th call.
    void reportCount(Method m, abi::int32 count, int call = 0);
    // A stream that cannot seek: seek answers `result` and stays put. tell still answers.
    void setSeekable(bool seekable, abi::tresult result = abi::kNotImplemented);
    void clearFaults();

private:
    struct Rule {
        std::optional<Method> method;  // none: any method, counting all calls
        int call;                      // 0: every call
        abi::tresult result;
    };
    struct Report {
        abi::int32 count;
        int call;
    };
    struct Thunks;

    // The numbers the rules see for the call being made: per method and overall.
    std::optional<abi::tresult> injected(Method m, int nth, int nthAll) const;
    std::optional<abi::int32> reported(Method m, int nth) const;
    abi::tresult record(Method m, abi::int64 arg, abi::int32 mode, abi::tresult result, abi::int64 moved,
                        abi::int64 before);

    abi::tresult read(void* buffer, abi::int32 n, abi::int32* done);
    abi::tresult write(const void* buffer, abi::int32 n, abi::int32* done);
    abi::tresult seek(abi::int64 pos, abi::int32 mode, abi::int64* result);
    abi::tresult tell(abi::int64* pos);
    void* lookup(const void* iid) noexcept;

    Face<abi::IBStream, MemoryStream> face_;
    RefCount refs_;
    std::vector<std::uint8_t> bytes_;
    abi::int64 pos_ = 0;

    std::vector<Call> log_;
    int perMethod_[kMethods] = {};
    std::vector<Rule> rules_;
    std::vector<Report> reports_[2];  // read, write
    std::optional<abi::int32> limit_[2];
    bool seekable_ = true;
    abi::tresult seekRefusal_ = abi::kNotImplemented;
};

const char* name(MemoryStream::Method m) noexcept;

}  // namespace kelvra::testing
