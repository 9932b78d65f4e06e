/*
 * Carries what one processing call needs: channel views, a sample count, queued parameter changes
 * and access to the parameters. Storage for changes and for sorting them is allocated in the
 * constructor, so queueing and sorting don't allocate. Changes are added, sorted by offset and
 * applied one at a time; queueing alone leaves the parameters untouched, and Param returns a value
 * only once it has been applied.
 */
#include "kelvra/framework/process/context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/process/multibus.h"

namespace kelvra::framework::process {

Context::Context(std::int32_t maxBlockSize, param::Registry* registry) : params(registry) {
    const std::size_t n = static_cast<std::size_t>(std::max<std::int32_t>(maxBlockSize, 0));
    // calloc may return null for a size of zero, which would be mistaken for running out of
    // memory.
    if (n > 0) {
        workBuffer.reset(static_cast<float*>(std::calloc(n, sizeof(float))));
        if (!workBuffer) throw std::bad_alloc();
        scratchSize = n;
    }
    const auto capacity = static_cast<std::size_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(n), minParameterChanges, maxParameterChanges));
    paramChanges.resize(capacity);
    // Must match paramChanges in size, since the merge sort writes all used entries into it.
    sortScratch.resize(capacity);
    if (registry) {
        // Keeps raw pointers sorted by ID, so later lookups need neither the registry's lock nor a
        // reference count. They stay valid while the registry lives, because it never drops a
        // parameter.
        for (const std::shared_ptr<param::Parameter>& p : registry->All()) known.emplace_back(p->ID, p.get());
        std::sort(known.begin(), known.end());
    }
}

Context::~Context() = default;

std::unique_ptr<Context> NewContext(std::int32_t maxBlockSize, param::Registry* params) {
    return std::make_unique<Context>(maxBlockSize, params);
}

MultiBusContext& Context::BindBuses(const bus::Configuration& config) {
    // Binding again destroys the previous object, so references returned earlier become invalid.
    buses = std::make_unique<MultiBusContext>(*this, config);
    Buses = buses.get();
    return *buses;
}

std::int64_t Context::NumSamples() const noexcept {
    // An explicit count wins even when it is 0; otherwise the first input channel decides, then
    // the first output channel.
    if (hasNumSamples) return numSamples;
    if (!Input.empty() && !Input.front().empty()) return static_cast<std::int64_t>(Input.front().size());
    if (!Output.empty()) return static_cast<std::int64_t>(Output.front().size());
    return 0;
}

void Context::SetNumSamples(std::int64_t n) noexcept {
    numSamples = std::max<std::int64_t>(n, 0);
    hasNumSamples = true;
}

void Context::AddParameterChange(std::uint32_t id, double value, std::int64_t sampleOffset) noexcept {
    if (changeCount < static_cast<std::int64_t>(paramChanges.size())) {
        paramChanges[static_cast<std::size_t>(changeCount++)] = ParameterChange{id, value, sampleOffset};
        return;
    }
    // When full, the latest queued change of the same ID is overwritten, offset included. With two
    // slots holding (7, 0.2, 0) and (9, 0.5, 10), adding (7, 0.8, 20) rewrites the first slot, so
    // offsets are then out of order until sorted. An ID with no queued change is dropped and
    // counted.
    for (std::int64_t i = changeCount - 1; i >= 0; --i) {
        ParameterChange& c = paramChanges[static_cast<std::size_t>(i)];
        if (c.ParamID != id) continue;
        c.Value = value;
        c.SampleOffset = sampleOffset;
        ++coalescedCount;
        return;
    }
    ++droppedCount;
}

std::span<const ParameterChange> Context::GetParameterChanges() const noexcept {
    return {paramChanges.data(), static_cast<std::size_t>(changeCount)};
}

void Context::ResetParameterChanges() noexcept {
    changeCount = 0;
    coalescedCount = 0;
    droppedCount = 0;
}

// Bottom-up merge sort over the used entries with the scratch array of the same capacity:
// stable, O(n log n), no allocation. Already ordered input (the usual case) costs one pass.
void Context::SortParameterChanges() noexcept {
    const std::size_t n = static_cast<std::size_t>(changeCount);
    if (n < 2) return;
    auto less = [](const ParameterChange& a, const ParameterChange& b) { return a.SampleOffset < b.SampleOffset; };
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i) sorted = !less(paramChanges[i], paramChanges[i - 1]);
    if (sorted) return;
    ParameterChange* src = paramChanges.data();
    ParameterChange* dst = sortScratch.data();
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            // Capped at n, so a tail without a right half has mid equal to hi and is just copied.
            std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            // The right run is taken only when strictly smaller, so changes at equal offsets keep
            // the order they were added in.
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) dst[k++] = less(src[j], src[i]) ? src[j++] : src[i++];
            while (i < mid) dst[k++] = src[i++];
            while (j < hi) dst[k++] = src[j++];
        }
        std::swap(src, dst);
    }
    // The result sits in the scratch array after an odd number of passes: five entries take widths
    // 1, 2 and 4, so they are copied back.
    if (src != paramChanges.data()) std::copy(src, src + n, paramChanges.data());
}

param::Parameter* Context::knownParameter(std::uint32_t id) const noexcept {
    const auto at = std::lower_bound(known.begin(), known.end(), id,
                                     [](const auto& entry, std::uint32_t key) { return entry.first < key; });
    // lower_bound may stop at a larger ID: with 3 and 8 known, looking up 5 stops at 8, hence the
    // equality test.
    return at != known.end() && at->first == id ? at->second : nullptr;
}

bool Context::ApplyParameterChange(const ParameterChange& change) const {
    if (!params) return false;
    if (param::Parameter* p = knownParameter(change.ParamID)) {
        p->SetNormalized(change.Value);
        // True means the parameter exists, not that it changed: SetNormalized ignores a value that
        // is not finite.
        return true;
    }
    // Registered since, or not at all: through the registry.
    auto [p, ok] = params->GetOK(change.ParamID);
    if (!ok || !p) return false;
    p->SetNormalized(change.Value);
    return true;
}

void Context::Clear() noexcept {
    for (ChannelView& ch : Output) std::fill(ch.begin(), ch.end(), 0.0f);
}

double Context::Param(std::uint32_t id) const {
    if (!params) return 0;
    if (const param::Parameter* p = knownParameter(id)) return p->GetNormalized();
    // An unknown ID reads as 0, just like a parameter whose value is 0.
    return params->GetNormalized(id).first;
}

}  // namespace kelvra::framework::process
