#include "kelvra/framework/programbank/bank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "kelvra/base/errors.h"
#include "kelvra/framework/param/builder.h"

namespace kelvra::framework::programbank {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Params = std::vector<std::shared_ptr<framework::param::Parameter>>;

Params makeControls(int n) {
    Params out;
    for (int i = 0; i < n; ++i) out.push_back(framework::param::New(static_cast<std::uint32_t>(i), "C").Build());
    return out;
}

// Program p, control c defaults to (10 p + c + 1) / 100.
double grid(std::int32_t p, std::int32_t c) { return (10.0 * p + c + 1) / 100; }

std::vector<double> current(const Params& controls) {
    std::vector<double> v;
    for (const auto& c : controls) v.push_back(c->GetNormalized());
    return v;
}

std::vector<double> stored(const Bank& b, std::int32_t program) {
    std::vector<double> v;
    for (std::size_t c = 0; c < b.ControlCount(); ++c) v.push_back(b.Stored(program, c));
    return v;
}

// A block spelled out byte by byte: "PB01" and the little-endian patterns.
Bytes block(const std::vector<double>& values) {
    Bytes b{'P', 'B', '0', '1'};
    for (double v : values) {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return b;
}

Bytes save(const Bank& b) {
    framework::state::BufferWriter w;
    EXPECT_FALSE(b.Save(w));
    return std::move(w).Take();
}

Error load(Bank& b, const Bytes& bytes) {
    framework::state::SpanReader r(bytes);
    return b.Load(r);
}

// Takes at most `accept` bytes a call, or fails.
class TightWriter final : public framework::state::ByteWriter {
public:
    explicit TightWriter(std::size_t accept, Error failure = {}) : accept_(accept), failure_(failure) {}
    std::pair<std::size_t, Error> Write(std::span<const std::uint8_t> src) override {
        if (failure_) return {0, failure_};
        return {std::min(src.size(), accept_), {}};
    }

private:
    std::size_t accept_;
    Error failure_;
};

class FailingReader final : public framework::state::ByteReader {
public:
    std::pair<std::size_t, Error> Read(std::span<std::uint8_t>) override { return {0, failure}; }
    inline static const Error failure = Error::New("host stream gone");
};

TEST(ProgramBank, NewFillsEveryProgram) {
    auto controls = makeControls(3);
    auto bank = New(controls, 3, grid);
    EXPECT_EQ(bank->Count(), 3);
    EXPECT_EQ(bank->ControlCount(), 3u);
    EXPECT_EQ(bank->Active(), 0);
    for (std::int32_t p = 0; p < 3; ++p)
        EXPECT_EQ(stored(*bank, p), (std::vector<double>{grid(p, 0), grid(p, 1), grid(p, 2)}));
    // The controls themselves are left alone.
    EXPECT_EQ(current(controls), (std::vector<double>{0, 0, 0}));
}

TEST(ProgramBank, DefaultsAreMadeStorable) {
    auto controls = Params{framework::param::New(0, "C").Default(0.3).Build()};
    struct Case {
        double given, kept;
    } cases[] = {{std::nan(""), 0.3}, {HUGE_VAL, 0.3}, {-HUGE_VAL, 0.3}, {1.5, 1}, {-2, 0}, {0.7, 0.7}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        auto bank = New(controls, 1, [&](std::int32_t, std::int32_t) { return c.given; });
        EXPECT_EQ(bank->Stored(0, 0), c.kept);
        // Whatever the defaults were, the bank's own block loads back.
        auto copy = New(controls, 1, grid);
        EXPECT_FALSE(load(*copy, save(*bank)));
    }
}

TEST(ProgramBank, NewRefusesProgrammingErrors) {
    EXPECT_THROW(New(makeControls(2), -1, grid), Panic);
    EXPECT_THROW(New(Params{framework::param::New(0, "C").Build(), nullptr}, 2, grid), Panic);
    auto empty = New({}, 0, grid);
    EXPECT_EQ(save(*empty), (Bytes{'P', 'B', '0', '1'}));
}

TEST(ProgramBank, TheReverbsBlock) {
    // Four programs over nine controls: 292 bytes, "PB01" then the 36 defaults in order.
    auto bank = New(makeControls(9), 4, grid);
    EXPECT_EQ(bank->BlockSize(), 292u);
    Bytes bytes = save(*bank);
    ASSERT_EQ(bytes.size(), 292u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12),
              (Bytes{0x50, 0x42, 0x30, 0x31, 0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F}));  // 0.01
    std::vector<double> want;
    for (std::int32_t p = 0; p < 4; ++p)
        for (std::int32_t c = 0; c < 9; ++c) want.push_back(grid(p, c));
    EXPECT_EQ(bytes, block(want));

    // Round trip into a bank with other values.
    auto other = New(makeControls(9), 4, [](std::int32_t, std::int32_t) { return 0.5; });
    EXPECT_FALSE(load(*other, bytes));
    EXPECT_EQ(save(*other), bytes);
}

TEST(ProgramBank, SelectKeepsEditsWithTheirProgram) {
    auto controls = makeControls(3);
    auto bank = New(controls, 3, grid);

    bank->Select(1);
    EXPECT_EQ(current(controls), stored(*bank, 1));
    controls[0]->SetNormalized(0.99);  // edit "Dry" in program 1
    bank->Select(2);
    EXPECT_EQ(current(controls), (std::vector<double>{grid(2, 0), grid(2, 1), grid(2, 2)}));
    EXPECT_EQ(stored(*bank, 1), (std::vector<double>{0.99, grid(1, 1), grid(1, 2)}));
    bank->Select(1);
    EXPECT_EQ(current(controls), (std::vector<double>{0.99, grid(1, 1), grid(1, 2)}));
    EXPECT_EQ(bank->Active(), 1);
}

TEST(ProgramBank, SelectsThatDoNothing) {
    struct Case {
        const char* what;
        std::int32_t index;
        std::int32_t active;  // afterwards
    } cases[] = {
        {"the selected program", 0, 0},  {"one past the end", 3, 0}, {"negative", -1, 0},
        {"most negative", INT32_MIN, 0}, {"largest", INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto controls = makeControls(3);
        auto bank = New(controls, 3, grid);
        controls[1]->SetNormalized(0.5);  // an edit that a store would catch
        Bytes before = save(*bank);
        bank->Select(c.index);
        EXPECT_EQ(bank->Active(), c.active);
        EXPECT_EQ(current(controls), (std::vector<double>{0, 0.5, 0}));
        EXPECT_EQ(save(*bank), before);
    }
}

TEST(ProgramBank, TheSelectorWinsOverTheLastIndex) {
    auto controls = makeControls(2);
    auto bank = New(controls, 3, grid);
    auto selector = framework::param::New(8, "Program").Range(0, 2).Steps(2).Build();
    bank->BindSelector(selector.get());

    // The selector shows program 2 while the bank last selected 0: leaving stores into 2.
    selector->SetPlain(2);
    controls[0]->SetNormalized(0.77);
    bank->Select(1);
    EXPECT_EQ(stored(*bank, 2), (std::vector<double>{0.77, 0}));
    EXPECT_EQ(stored(*bank, 0), (std::vector<double>{grid(0, 0), grid(0, 1)}));
    EXPECT_EQ(current(controls), (std::vector<double>{grid(1, 0), grid(1, 1)}));

    // The selector already shows the program asked for: nothing is stored or loaded.
    selector->SetPlain(1);
    controls[1]->SetNormalized(0.33);
    bank->Select(1);
    EXPECT_EQ(current(controls), (std::vector<double>{grid(1, 0), 0.33}));
    EXPECT_EQ(stored(*bank, 1), (std::vector<double>{grid(1, 0), grid(1, 1)}));

    // The runtime moves the selector only after Select: leaving stores into the program it
    // shows.
    bank->Select(2);
    EXPECT_EQ(stored(*bank, 1), (std::vector<double>{grid(1, 0), 0.33}));
    EXPECT_EQ(current(controls), (std::vector<double>{0.77, 0}));

    // A selector that already shows the index wins over a last index that differs (2).
    selector->SetPlain(0);
    bank->Select(0);
    EXPECT_EQ(current(controls), (std::vector<double>{0.77, 0}));

    // Unbound, the last index counts again.
    bank->BindSelector(nullptr);
    bank->Select(0);  // active is 0 already
    EXPECT_EQ(current(controls), (std::vector<double>{0.77, 0}));
}

TEST(ProgramBank, SaveWriteFailures) {
    auto bank = New(makeControls(9), 4, grid);
    const Error boom = Error::New("disk full");
    struct Case {
        std::size_t accept;
        Error failure, err;
    } cases[] = {{292, {}, {}}, {291, {}, ErrShortWrite}, {0, {}, ErrShortWrite}, {292, boom, boom}};
    for (const Case& c : cases) {
        TightWriter w(c.accept, c.failure);
        EXPECT_EQ(bank->Save(w), c.err);
    }
    EXPECT_EQ(ErrShortWrite.Message(), "short write");
}

TEST(ProgramBank, LoadValidation) {
    auto controls = makeControls(9);
    std::vector<double> values(36, 0.25);
    auto replaced = [&](std::size_t at, double v) {
        auto copy = values;
        copy[at] = v;
        return block(copy);
    };
    auto edited = [&](auto&& edit) {
        Bytes b = block(values);
        edit(b);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        Error err;
        bool replaces;
    } cases[] = {
        {"valid", block(values), {}, true},
        {"bounds and negative zero", replaced(0, -0.0), {}, true},
        {"one", replaced(35, 1.0), {}, true},
        {"smallest subnormal", replaced(3, 5e-324), {}, true},
        {"empty: nothing to load", {}, {}, false},
        {"a value of 1.5", replaced(7, 1.5), ErrInvalidState, false},
        {"just above one", replaced(7, std::nextafter(1.0, 2.0)), ErrInvalidState, false},
        {"negative", replaced(0, -1e-300), ErrInvalidState, false},
        {"NaN", replaced(35, std::nan("")), ErrInvalidState, false},
        {"infinity", replaced(1, HUGE_VAL), ErrInvalidState, false},
        {"negative infinity", replaced(1, -HUGE_VAL), ErrInvalidState, false},
        {"magic changed", edited([](Bytes& b) { b[3] = '2'; }), ErrInvalidState, false},
        {"one extra byte", edited([](Bytes& b) { b.push_back(0); }), ErrInvalidState, false},
        {"many extra bytes", edited([](Bytes& b) { b.resize(4096); }), ErrInvalidState, false},
        {"one byte short", edited([](Bytes& b) { b.pop_back(); }), ErrInvalidState, false},
        {"magic only", Bytes{'P', 'B', '0', '1'}, ErrInvalidState, false},
        {"a block of another bank size", block(std::vector<double>(27, 0.25)), ErrInvalidState, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bank = New(controls, 4, grid);
        Bytes before = save(*bank);
        framework::state::SpanReader r(c.bytes);
        Error err = bank->Load(r);
        EXPECT_EQ(err, c.err);
        if (err) {
            EXPECT_EQ(err.Message(), "invalid program bank state");
        }
        if (c.replaces) {
            // Stored as read (bit for bit), the parameters untouched until a Select.
            EXPECT_EQ(save(*bank), c.bytes);
            EXPECT_EQ(current(controls), std::vector<double>(9, 0));
        } else {
            EXPECT_EQ(save(*bank), before);
        }
        // Never reads more than one byte past a block.
        EXPECT_EQ(r.Position(), std::min<std::size_t>(c.bytes.size(), 293));
    }

    auto bank = New(controls, 4, grid);
    Bytes before = save(*bank);
    FailingReader failing;
    EXPECT_EQ(bank->Load(failing), FailingReader::failure);
    EXPECT_EQ(save(*bank), before);
}

TEST(ProgramBank, LoadedValuesTakeEffectAtTheNextSelect) {
    auto controls = makeControls(2);
    auto bank = New(controls, 2, grid);
    bank->Select(1);
    ASSERT_FALSE(load(*bank, block({0.1, 0.2, 0.3, 0.4})));
    EXPECT_EQ(current(controls), (std::vector<double>{grid(1, 0), grid(1, 1)}));
    bank->Select(0);  // leaving 1 stores the current values over the loaded ones
    EXPECT_EQ(current(controls), (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(stored(*bank, 1), (std::vector<double>{grid(1, 0), grid(1, 1)}));
}

// Select on an "audio" thread against Load and Save on the main thread. Every slot set that
// Load installs has each program's row filled with one value, and the controls always hold
// one value among themselves, so every row Save copies must be uniform: a torn copy, a lost
// set or a freed set in use shows up here (and in the sanitizer builds).
TEST(ProgramBank, SelectAgainstLoadAndSave) {
    auto controls = makeControls(9);
    auto bank = New(controls, 4, [](std::int32_t p, std::int32_t) { return p / 8.0; });
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (std::int32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            bank->Select(i & 3);
        }
    });
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& t;
        ~Joiner() {
            stop = true;
            t.join();
        }
    } joiner{stop, audio};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int rounds = 0;
    for (; rounds < 20000 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        std::vector<double> values;
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 9; ++c) values.push_back(((rounds % 50) * 4 + p) / 256.0);
        ASSERT_FALSE(load(*bank, block(values)));
        Bytes bytes = save(*bank);
        ASSERT_EQ(bytes.size(), 292u);
        for (int p = 0; p < 4; ++p) {
            double first = 0;
            for (int c = 0; c < 9; ++c) {
                double v;
                std::memcpy(&v, &bytes[4 + 8 * (9 * p + c)], 8);
                if (c == 0) first = v;
                ASSERT_EQ(v, first) << "round " << rounds << " program " << p << " control " << c;
                ASSERT_TRUE(v >= 0 && v <= 1);
            }
        }
    }
    EXPECT_GT(rounds, 0);
}

}  // namespace
}  // namespace kelvra::framework::programbank
