/*
 * Keeps a table of normalised values, one row per program, and swaps rows with the live parameters
 * when the program changes. New fills the table before handing out the bank. Select writes the row
 * being left and reads the chosen one in place, while Load builds a complete new table and passes
 * it to install, which deletes replaced tables once the reader count allows. Save copies the table
 * and uses its revision counter to notice a Select that stored values meanwhile.
 */
#include "kelvra/framework/programbank/bank.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "kelvra/base/errors.h"

namespace kelvra::framework::programbank {

namespace {

// The program a selector shows: its plain value truncated; NaN names no program.
std::int32_t shownProgram(const param::Parameter& p) noexcept {
    double v = p.GetPlain();
    if (std::isnan(v)) return -1;
    // The cast truncates towards zero, so 2.9 shows program 2 and -0.5 program 0. Both limits are
    // tested first because casting a double outside the int32 range is undefined.
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

void putLittle64(std::uint8_t* out, std::uint64_t v) noexcept {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t getLittle64(const std::uint8_t* in) noexcept {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return v;
}

}  // namespace

class Bank::readHold {
public:
    explicit readHold(std::atomic<std::uint32_t>& r) noexcept : r_(r) { r_.fetch_add(1); }
    ~readHold() { r_.fetch_sub(1); }
    readHold(const readHold&) = delete;
    readHold& operator=(const readHold&) = delete;

private:
    std::atomic<std::uint32_t>& r_;
};

// cells is computed from the member controls, since c has been moved from; controls must therefore
// stay declared before cells. slots is still null until New stores the first set.
Bank::Bank(std::vector<std::shared_ptr<param::Parameter>> c, std::int32_t n)
    : controls(std::move(c)), count(n), cells(static_cast<std::size_t>(n) * controls.size()) {}

Bank::~Bank() {
    delete slots.load();
    delete retired;
}

std::unique_ptr<Bank> New(std::vector<std::shared_ptr<param::Parameter>> controls, std::int32_t count,
                          const DefaultFunc& defaultValue) {
    if (count < 0) throw Panic(Sprintf("program bank: negative program count %d", count));
    for (const auto& c : controls)
        if (!c) throw Panic(std::string("program bank: null control"));
    // Dividing by 16 leaves room for the 8 bytes per cell and the magic in BlockSize. The empty
    // test comes first to avoid a division by zero.
    if (!controls.empty() &&
        static_cast<std::size_t>(count) > (std::numeric_limits<std::size_t>::max() / 16) / controls.size())
        throw Panic(std::string("program bank: too many cells"));

    std::unique_ptr<Bank> bank(new Bank(std::move(controls), count));
    auto set = std::make_unique<Bank::slotValues>(bank->cells);
    const std::size_t n = bank->controls.size();
    for (std::int32_t p = 0; p < count; ++p) {
        for (std::size_t c = 0; c < n; ++c) {
            double v = defaultValue ? defaultValue(p, static_cast<std::int32_t>(c)) : 0.0;
            if (!std::isfinite(v)) v = bank->controls[c]->DefaultValue;
            // The control's own default passes through this clamp too; the negated test also turns
            // NaN into 0.
            if (!(v >= 0)) v = 0;
            if (v > 1) v = 1;
            set->values[c + n * static_cast<std::size_t>(p)].store(std::bit_cast<std::uint64_t>(v));
        }
    }
    bank->slots.store(set.release());
    return bank;
}

void Bank::BindSelector(param::Parameter* s) noexcept { selector.store(s); }

void Bank::Select(std::int32_t index) noexcept {
    if (index < 0 || index >= count) return;
    std::int32_t previous = active.exchange(index);
    if (const param::Parameter* s = selector.load()) previous = shownProgram(*s);
    if (index == previous) return;

    readHold hold(readers);
    slotValues* set = slots.load();
    const std::size_t n = controls.size();
    // A selector may show a program outside the bank, such as -1 for NaN; nothing is stored then,
    // but index is still loaded.
    if (previous >= 0 && previous < count) {
        const std::size_t base = n * static_cast<std::size_t>(previous);
        // The two increments bracket the stores: a revision of 4 is 5 during them and 6
        // afterwards, so an overlapping Save copies again.
        set->revision.fetch_add(1);
        for (std::size_t c = 0; c < n; ++c)
            set->values[base + c].store(std::bit_cast<std::uint64_t>(controls[c]->GetNormalized()));
        set->revision.fetch_add(1);
    }
    const std::size_t base = n * static_cast<std::size_t>(index);
    // Loading must follow the storing above, because it overwrites the parameters whose values the
    // program being left keeps.
    for (std::size_t c = 0; c < n; ++c) controls[c]->SetNormalized(std::bit_cast<double>(set->values[base + c].load()));
}

double Bank::Stored(std::int32_t program, std::size_t control) const noexcept {
    if (program < 0 || program >= count || control >= controls.size()) return 0;
    readHold hold(readers);
    return std::bit_cast<double>(
        slots.load()->values[control + controls.size() * static_cast<std::size_t>(program)].load());
}

Error Bank::Save(state::ByteWriter& sink) const {
    std::vector<std::uint8_t> buf(BlockSize());
    std::memcpy(buf.data(), blockMagic, blockMagicSize);
    {
        // The hold ends with this block, before the sink is called, so a slow sink cannot keep
        // install waiting.
        readHold hold(readers);
        const slotValues* set = slots.load();
        for (;;) {
            const std::uint64_t rev = set->revision.load();
            if (rev & 1) {
                std::this_thread::yield();
                continue;
            }
            for (std::size_t i = 0; i < cells; ++i) putLittle64(&buf[blockMagicSize + 8 * i], set->values[i].load());
            if (set->revision.load() == rev) break;
        }
    }
    auto [n, err] = sink.Write(buf);
    if (err) return err;
    if (n < buf.size()) return ErrShortWrite;
    return {};
}

Error Bank::Load(state::ByteReader& source) {
    const std::size_t want = BlockSize();
    // The extra byte exposes trailing data: a 292-byte block asks for 293, and getting them all
    // fails the size test.
    auto [data, err] = source.ReadUpTo(want + 1);
    if (err) return err;
    if (data.empty()) return {};
    if (data.size() != want || std::memcmp(data.data(), blockMagic, blockMagicSize) != 0) return ErrInvalidState;
    // Filled privately, so a bad value halfway through just frees this set and leaves the live one
    // untouched.
    auto fresh = std::make_unique<slotValues>(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        const std::uint64_t bits = getLittle64(&data[blockMagicSize + 8 * i]);
        const double v = std::bit_cast<double>(bits);
        if (!(v >= 0 && v <= 1)) return ErrInvalidState;
        fresh->values[i].store(bits);
    }
    install(fresh.release());
    return {};
}

void Bank::install(slotValues* fresh) {
    std::lock_guard lock(loadMu);
    slotValues* old = slots.exchange(fresh);
    // Tested after the exchange, since a reader arriving from then on can load only the new set.
    // There is one place for a retired set, so a second Load that finds readers busy has to wait.
    if (readers.load() != 0) {
        if (!retired) {
            retired = old;
            return;
        }
        while (readers.load() != 0) std::this_thread::yield();
    }
    delete old;
    delete retired;
    retired = nullptr;
}

}  // namespace kelvra::framework::programbank
