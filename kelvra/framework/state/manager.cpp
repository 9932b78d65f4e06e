/*
 * Serialises the registry's parameters and an opaque custom block, and reads them back. Save
 * streams field by field into the sink but buffers the custom block first, because its length goes
 * ahead of its bytes. Load first reads and checks the data, keeping the values in a pending list
 * and running the custom loader, and only then sets parameters. The field order in Save and Load
 * must stay in step.
 */
#include "kelvra/framework/state/manager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/param/registry.h"

namespace kelvra::framework::state {

namespace {

// A value read from a state and not yet applied.
struct pendingValue {
    // Shared ownership keeps the parameter alive between its lookup and the last loop of Load,
    // even while the custom loader runs.
    std::shared_ptr<param::Parameter> parameter;
    double value;
};

// The count is stored as i32: 2147483647 parameters still fit, while 2147483648 would turn
// negative in the cast and be refused by Load.
constexpr std::uint64_t kFormatLimit = 2147483648u;  // 2^31

}  // namespace

Error Manager::Save(ByteWriter& sink) const {
    if (!registry) return ErrNoRegistry;
    const auto params = registry->All();

    if (Error err = sink.WriteFull(std::span(reinterpret_cast<const std::uint8_t*>(magicHeader), magicHeaderSize)))
        return Errorf("write state header: %w", err);
    if (Error err = sink.WriteU32(FormatVersion)) return Errorf("write state version: %w", err);
    if (params.size() >= kFormatLimit)
        return Errorf("%w: %d parameters exceed the format limit", ErrInvalidFormat, params.size());
    if (Error err = sink.WriteI32(static_cast<std::int32_t>(params.size())))
        return Errorf("write parameter count: %w", err);
    // Each value goes with its ID, so Load finds the parameter by lookup and does not depend on
    // the order of the records.
    for (const auto& p : params) {
        if (Error err = sink.WriteU32(p->ID)) return Errorf("write parameter %d id: %w", p->ID, err);
        if (Error err = sink.WriteF64(p->GetNormalized())) return Errorf("write parameter %d value: %w", p->ID, err);
    }

    if (!customSave) {
        if (Error err = sink.WriteU32(0)) return Errorf("write custom state marker: %w", err);
        return {};
    }
    // Nothing of the custom part reaches the sink until the callback has succeeded and the size is
    // known. The header and the parameters are already out by then, so after an error the sink
    // holds an incomplete state.
    BufferWriter payload;
    if (Error err = customSave(payload)) return Errorf("save custom state: %w", err);
    // A payload the reader would refuse must not be written: the host would keep a state
    // that can never be loaded again.
    if (payload.Size() > maxCustomStateSize)
        return Errorf("save custom state: %w: custom state length %d exceeds limit %d", ErrInvalidFormat,
                      payload.Size(), maxCustomStateSize);
    if (Error err = sink.WriteU32(1)) return Errorf("write custom state marker: %w", err);
    if (Error err = sink.WriteU64(payload.Size())) return Errorf("write custom state length: %w", err);
    if (Error err = sink.WriteFull(payload.Bytes())) return Errorf("write custom state: %w", err);
    return {};
}

Error Manager::Load(ByteReader& source) const {
    if (!registry) return ErrNoRegistry;

    std::uint8_t header[magicHeaderSize];
    if (Error err = source.ReadFull(header)) return Errorf("read state header: %w", err);
    if (std::memcmp(header, magicHeader, magicHeaderSize) != 0) return Errorf("%w: bad magic header", ErrInvalidFormat);

    auto [version, verr] = source.ReadU32();
    if (verr) return Errorf("read state version: %w", verr);
    if (version == 0 || version > FormatVersion)
        return Errorf("%w: %d (supported: 1..%d)", ErrUnsupportedVersion, version, FormatVersion);

    auto [count, cerr] = source.ReadI32();
    if (cerr) return Errorf("read parameter count: %w", cerr);
    if (count < 0) return Errorf("%w: negative parameter count %d", ErrInvalidFormat, count);

    // Grows with the records actually read: a hostile count costs nothing up front.
    std::vector<pendingValue> pending;
    for (std::int32_t i = 0; i < count; ++i) {
        auto [id, ierr] = source.ReadU32();
        if (ierr) return Errorf("read parameter id: %w", ierr);
        auto [value, vaerr] = source.ReadF64();
        if (vaerr) return Errorf("read parameter %d value: %w", id, vaerr);
        // An ID the registry does not know is dropped without an error, and the records after it
        // still load. A parameter without a record keeps its present value; with a repeated ID the
        // later record is applied last.
        if (auto p = registry->Get(id)) pending.push_back({std::move(p), value});
    }

    Error result;
    auto [marker, merr] = source.ReadU32();
    if (merr) {
        result = Errorf("read custom state marker: %w", merr);
    } else if (marker == 0) {
        // no custom state
    } else if (version >= customStateFramedVersion) {
        auto [length, lerr] = source.ReadU64();
        if (lerr) {
            result = Errorf("read custom state length: %w", lerr);
        } else if (length > maxCustomStateSize) {
            result =
                Errorf("%w: custom state length %d exceeds limit %d", ErrInvalidFormat, length, maxCustomStateSize);
        } else if (customLoad) {
            // The frame ends the loader's input after length bytes, and what the loader leaves
            // unread is discarded: if it reads 10 of 16 bytes, the other 6 are skipped.
            LimitedReader frame(source, length);
            if (Error err = customLoad(frame)) {
                result = Errorf("load custom state: %w", err);
            } else if (Error err = frame.DiscardRest().second) {
                // A frame cut short by the end of the data is not an error here.
                result = Errorf("skip trailing custom state: %w", err);
            }
        } else if (Error err = source.Skip(length)) {
            result = Errorf("skip custom state: %w", err);
        } else {
            result = ErrNoCustomLoader;
        }
    } else if (customLoad) {
        if (Error err = customLoad(source)) result = Errorf("load custom state: %w", err);
    } else if (Error err = source.DiscardRest().second) {
        result = Errorf("skip custom state: %w", err);
    } else {
        result = ErrNoCustomLoader;
    }

    // This check must stay ahead of the loop: apart from a missing loader, it makes the load all
    // or nothing for the parameters.
    if (result && !Is(result, ErrNoCustomLoader)) return result;
    for (const auto& pv : pending) pv.parameter->SetNormalized(pv.value);
    return result;
}

std::pair<std::vector<std::uint8_t>, Error> Manager::SaveBytes() const {
    BufferWriter out;
    // A failed Save may have left a partial state in out; the caller gets an empty vector instead.
    if (Error err = Save(out)) return {{}, err};
    return {std::move(out).Take(), {}};
}

Error Manager::LoadBytes(std::span<const std::uint8_t> bytes) const {
    SpanReader in(bytes);
    return Load(in);
}

}  // namespace kelvra::framework::state
