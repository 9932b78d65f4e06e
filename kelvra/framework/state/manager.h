// The component state: every registered parameter's normalised value, then an optional
// block of processor data (the custom state).
//
// Layout (little-endian; values are IEEE 754 binary64 patterns), N parameters, L custom bytes:
//
//   offset    size    field
//   0         6       magic "KELVRA"
//   6         4       format version, u32: 2 written; 1 and 2 read
//   10        4       parameter count N, i32 (never negative)
//   14        12 N    records: id u32, normalised value f64 (written in registration order)
//   14+12N    4       custom marker, u32: 0 none; written 1, any non-zero read as "follows"
//   18+12N    8       custom length L, u64 (version 2 and marker != 0 only; L <= 64 MiB)
//   26+12N    L       custom payload
//
// Version 1 has no length: its payload runs to the end of the data. In version 2 bytes after
// the frame are never read. Hosts keep these bytes in projects: the layout never changes.
//
// Use from the component runtime (one Manager per instance, or a new one per call; it holds
// no state besides its registry and callbacks):
//
//   state::Manager mgr(processor->GetParameters());
//   if (auto* sp = dynamic_cast<framework::StatefulProcessor*>(processor)) {
//       mgr.SetCustomSaveFunc([sp](state::ByteWriter& w) { return sp->SaveCustomState(w); });
//       mgr.SetCustomLoadFunc([sp](state::ByteReader& r) { return sp->LoadCustomState(r); });
//   }
//   // GetState: state::BufferWriter out; err = mgr.Save(out); bytes = std::move(out).Take();
//   //           then write the bytes to the host stream (vst3::StreamWrapper::Write).
//   // SetState: bytes from vst3::StreamWrapper::ReadAll; state::SpanReader in(bytes);
//   //           err = mgr.Load(in);
//   // Wrap errors as "get component state: %w" / "set component state: %w".
//   // Load may fail with ErrNoCustomLoader after applying the parameters: Is() tells.
//
// SaveBytes and LoadBytes do the buffer part of this.
//
// Threads: Save reads each parameter atomically, one at a time; Load stores each value
// atomically after the whole state was read and the custom loader succeeded. The registry
// takes its own read lock per lookup; the manager takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/framework/state/bytes.h"

namespace kelvra::framework::param {
class Registry;
}  // namespace kelvra::framework::param

namespace kelvra::framework::state {

inline const Error ErrNoRegistry = Error::New("state manager requires a parameter registry");
inline const Error ErrInvalidFormat = Error::New("invalid state format");
inline const Error ErrUnsupportedVersion = Error::New("unsupported state version");
inline const Error ErrNoCustomLoader =
    Error::New("state contains custom data but no custom load function is registered");

inline constexpr char magicHeader[] = {'K', 'E', 'L', 'V', 'R', 'A'};
inline constexpr std::size_t magicHeaderSize = 6;
// The version Save writes.
inline constexpr std::uint32_t FormatVersion = 2;
// The first version whose custom payload is framed by a length.
inline constexpr std::uint32_t customStateFramedVersion = 2;
// Largest framed custom payload (64 MiB).
inline constexpr std::uint64_t maxCustomStateSize = 67108864;

// Writes the custom payload; returns a failure or none.
using CustomSaveFunc = std::function<Error(ByteWriter&)>;
// Reads the custom payload from a source that ends where the payload ends.
using CustomLoadFunc = std::function<Error(ByteReader&)>;

class Manager {
public:
    // The registry must outlive the manager; null makes Save and Load fail (ErrNoRegistry).
    explicit Manager(param::Registry* registry = nullptr) noexcept : registry(registry) {}

    void SetCustomSaveFunc(CustomSaveFunc f) { customSave = std::move(f); }
    void SetCustomLoadFunc(CustomLoadFunc f) { customLoad = std::move(f); }

    // Writes the whole state into the sink.
    Error Save(ByteWriter& sink) const;
    // Reads a state. The custom loader runs before any parameter changes; on any failure no
    // parameter is changed, except that ErrNoCustomLoader (custom data present, no loader)
    // is returned after the parameters were applied.
    Error Load(ByteReader& source) const;

    // Save into a new buffer.
    std::pair<std::vector<std::uint8_t>, Error> SaveBytes() const;
    // Load from bytes the caller holds.
    Error LoadBytes(std::span<const std::uint8_t> bytes) const;

private:
    param::Registry* registry;
    CustomSaveFunc customSave;
    CustomLoadFunc customLoad;
};

inline Manager NewManager(param::Registry* registry) noexcept { return Manager(registry); }

}  // namespace kelvra::framework::state
