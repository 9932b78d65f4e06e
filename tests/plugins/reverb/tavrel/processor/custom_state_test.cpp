/*
 * Tests saving and loading of the reverb's custom state: one little-endian double for the damping
 * alias, followed by the program bank's own block. A small fixture builds the parameters, the
 * alias and the bank from one fill value, so two fixtures with different fills hold different
 * data. The tests either call the save and load functions directly or go through a state manager
 * that wraps their output in the full component state. Failure cases snapshot the alias, bank or
 * parameters first and compare afterwards, because a rejected load must leave them unchanged.
 */
#include "plugins/reverb/tavrel/processor/custom_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "harness/byte_writers.h"
#include "kelvra/base/errors.h"
#include "kelvra/framework/param/builder.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/state/manager.h"

namespace tavrel::processor {
namespace {

using kelvra::Error;
using Bytes = std::vector<std::uint8_t>;
namespace param = kelvra::framework::param;
namespace state = kelvra::framework::state;
namespace programbank = kelvra::framework::programbank;

// Shifting the bit pattern out low byte first gives the same bytes on any host: 0.375 is
// 0x3FD8000000000000, so it ends in D8 3F.
void putF64(Bytes& b, double v) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}
void putU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The reverb's shape: eight controls registered as ids 0..7 plus the program parameter 8,
// the unregistered damping alias, and a bank of four programs over the controls and alias.
struct Reverb {
    std::unique_ptr<param::Registry> reg = param::NewRegistry();
    // Shares id 0 with the first control, which causes no clash because the alias is never added
    // to the registry.
    std::shared_ptr<param::Parameter> alias = param::New(0, "Factory damping frequency").Build();
    std::unique_ptr<programbank::Bank> bank;

    // The fill sets every control and bank value apart from the other fixture's. With 0.2 the bank
    // spans 0.2 to 0.508, and with 0.6 it spans 0.6 to 0.908, so the ranges never overlap and all
    // stay within 0 to 1.
    explicit Reverb(double fill) {
        std::vector<std::shared_ptr<param::Parameter>> controls;
        for (std::uint32_t i = 0; i < 8; ++i) {
            auto p = param::New(i, "P").Build();
            p->SetNormalized(fill + i / 100.0);
            controls.push_back(p);
        }
        EXPECT_FALSE(reg->Add(controls));
        EXPECT_FALSE(reg->Add({param::New(8, "Program").Range(0, 3).Steps(3).Build()}));
        // Must come after the registry call above: the alias becomes the bank's ninth column but
        // stays out of the registered parameters.
        controls.push_back(alias);
        bank = programbank::New(controls, 4,
                                [fill](std::int32_t p, std::int32_t c) { return fill + p / 10.0 + c / 1000.0; });
    }
    // The callbacks capture this and the manager holds a raw registry pointer, so the fixture must
    // outlive the manager and stay in place.
    state::Manager manager() {
        state::Manager m(reg.get());
        m.SetCustomSaveFunc([this](state::ByteWriter& w) { return saveCustomState(*alias, *bank, w); });
        m.SetCustomLoadFunc([this](state::ByteReader& r) { return loadCustomState(*alias, *bank, r); });
        return m;
    }
    Bytes custom() const {
        state::BufferWriter w;
        EXPECT_FALSE(saveCustomState(*alias, *bank, w));
        return std::move(w).Take();
    }
    // Serves as a fingerprint of the whole bank, letting tests compare its contents before and
    // after a load.
    Bytes bankBlock() const {
        state::BufferWriter w;
        EXPECT_FALSE(bank->Save(w));
        return std::move(w).Take();
    }
};

using kelvra::testing::TightWriter;

TEST(TavrelCustomState, Layout) {
    Reverb r(0.2);
    r.alias->SetNormalized(0.375);
    Bytes bytes = r.custom();
    // 8 bytes of alias, 4 of bank magic, then 4 programs times 9 columns times 8 bytes: 8 + 4 +
    // 288 = 300.
    ASSERT_EQ(bytes.size(), 300u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), (Bytes{0, 0, 0, 0, 0, 0, 0xD8, 0x3F, 'P', 'B', '0', '1'}));
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.end()), r.bankBlock());
}

TEST(TavrelCustomState, TheReverbsComponentState) {
    Reverb r(0.2);
    r.alias->SetNormalized(0.5);
    auto [bytes, err] = r.manager().SaveBytes();
    ASSERT_FALSE(err);

    Bytes want{'K', 'E', 'L', 'V', 'R', 'A'};
    putU32(want, 2);
    // Number of parameter records that follow, each a 4-byte id and an 8-byte normalized value.
    // The alias is not among them and travels only in the custom block.
    putU32(want, 9);
    for (std::uint32_t id = 0; id < 9; ++id) {
        putU32(want, id);
        putF64(want, r.reg->Get(id)->GetNormalized());
    }
    putU32(want, 1);
    putU32(want, 300);  // the length, as 64 bits
    putU32(want, 0);
    Bytes custom = r.custom();
    want.insert(want.end(), custom.begin(), custom.end());
    EXPECT_EQ(bytes, want);
    // The 18 covers the 6 magic bytes and three 32-bit words, 9 records take 108 and the length
    // takes 8, for 434 in total.
    EXPECT_EQ(bytes.size(), 18u + 12 * 9 + 8 + 300);

    // Restored into another instance: parameters, alias and bank.
    Reverb other(0.6);
    EXPECT_FALSE(other.manager().LoadBytes(bytes));
    for (std::uint32_t id = 0; id < 9; ++id)
        EXPECT_EQ(other.reg->Get(id)->GetNormalized(), r.reg->Get(id)->GetNormalized()) << id;
    EXPECT_EQ(other.alias->GetNormalized(), 0.5);
    EXPECT_EQ(other.bankBlock(), r.bankBlock());
}

TEST(TavrelCustomState, AliasValues) {
    // Both ends of 0 to 1 are accepted, and the nearest double above 1 is already refused. NaN
    // needs its own case because it compares false with both bounds.
    struct Case {
        double alias;
        bool ok;
    } cases[] = {{0, true},
                 {-0.0, true},
                 {1, true},
                 {0.5, true},
                 {1.0000001, false},
                 {-1e-300, false},
                 {std::nan(""), false},
                 {HUGE_VAL, false},
                 {-HUGE_VAL, false},
                 {std::nextafter(1.0, 2.0), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        Reverb src(0.2);
        Bytes bytes;
        putF64(bytes, c.alias);
        // A valid bank follows every alias, so a rejection can only come from the alias itself.
        Bytes block = src.bankBlock();
        bytes.insert(bytes.end(), block.begin(), block.end());

        Reverb r(0.6);
        r.alias->SetNormalized(0.25);
        Bytes bankBefore = r.bankBlock();
        state::SpanReader in(bytes);
        Error err = loadCustomState(*r.alias, *r.bank, in);
        if (c.ok) {
            EXPECT_FALSE(err);
            // Negative zero compares equal to zero, so this does not check that the sign survives.
            EXPECT_EQ(r.alias->GetNormalized(), c.alias);
            EXPECT_EQ(r.bankBlock(), block);
        } else {
            EXPECT_EQ(err, ErrInvalidDamping);
            EXPECT_EQ(err.Message(), "invalid Tavrel damping value");
            EXPECT_EQ(r.alias->GetNormalized(), 0.25);
            EXPECT_EQ(r.bankBlock(), bankBefore);
        }
    }
}

TEST(TavrelCustomState, LoadFailuresChangeNothing) {
    Reverb src(0.2);
    Bytes good = src.custom();
    auto edited = [&](auto&& edit) {
        Bytes b = good;
        edit(b);
        return b;
    };
    // An empty input and one that stops inside the alias give different errors. In the bank cases
    // the alias has already been read when the bank is refused, so it must not be applied until
    // the bank has loaded.
    struct Case {
        const char* what;
        Bytes bytes;
        Error err;
        const char* message;
    } cases[] = {
        {"nothing", {}, state::ErrEndOfData, "end of data"},
        {"part of the alias", Bytes(5, 0), state::ErrUnexpectedEnd, "unexpected end of data"},
        {"bank cut short", edited([](Bytes& b) { b.pop_back(); }), programbank::ErrInvalidState,
         "invalid program bank state"},
        {"a bank value of 1.5", edited([](Bytes& b) {
             Bytes v;
             putF64(v, 1.5);
             // Skips the alias, the magic and 20 doubles to overwrite the 21st of 36 values. Good
             // values precede it, so a bank that stored values while reading would be caught half
             // changed.
             std::copy(v.begin(), v.end(), b.begin() + 8 + 4 + 8 * 20);
         }),
         programbank::ErrInvalidState, "invalid program bank state"},
        {"bank magic changed", edited([](Bytes& b) { b[8] = 'Q'; }), programbank::ErrInvalidState,
         "invalid program bank state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reverb r(0.6);
        r.alias->SetNormalized(0.25);
        Bytes bankBefore = r.bankBlock();
        state::SpanReader in(c.bytes);
        Error err = loadCustomState(*r.alias, *r.bank, in);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(err.Message(), c.message);
        EXPECT_EQ(r.alias->GetNormalized(), 0.25);
        EXPECT_EQ(r.bankBlock(), bankBefore);
    }
}

TEST(TavrelCustomState, AliasOnly) {
    // A custom section of exactly 8 bytes restores only the alias.
    Reverb r(0.6);
    Bytes bankBefore = r.bankBlock();
    Bytes bytes;
    putF64(bytes, 0.75);
    // Input ending right after the alias is accepted, whereas a bank that starts and is cut short
    // is an error.
    state::SpanReader in(bytes);
    EXPECT_FALSE(loadCustomState(*r.alias, *r.bank, in));
    EXPECT_EQ(r.alias->GetNormalized(), 0.75);
    EXPECT_EQ(r.bankBlock(), bankBefore);
}

TEST(TavrelCustomState, FailingComponentStateKeepsParameters) {
    // A bad custom block fails the whole component state before any parameter moves.
    Reverb src(0.2);
    src.alias->SetNormalized(0.5);
    auto [bytes, err] = src.manager().SaveBytes();
    ASSERT_FALSE(err);
    // The custom block is the last 300 bytes, so this is the alias's lowest byte and the next line
    // its highest. 0.5 is 0x3FE0000000000000 and becomes 0xFFE00000000000FF, which is still
    // finite.
    bytes[bytes.size() - 300] = 0xFF;  // the alias becomes a large negative number
    bytes[bytes.size() - 300 + 7] = 0xFF;

    Reverb r(0.6);
    std::vector<double> before;
    for (std::uint32_t id = 0; id < 9; ++id) before.push_back(r.reg->Get(id)->GetNormalized());
    Error lerr = r.manager().LoadBytes(bytes);
    // The manager prefixes its own context to the message, yet the original error can still be
    // found in the chain.
    EXPECT_EQ(lerr.Message(), "load custom state: invalid Tavrel damping value");
    EXPECT_TRUE(kelvra::Is(lerr, ErrInvalidDamping));
    for (std::uint32_t id = 0; id < 9; ++id) EXPECT_EQ(r.reg->Get(id)->GetNormalized(), before[id]) << id;
}

TEST(TavrelCustomState, SaveWriteFailures) {
    const Error boom = Error::New("disk full");
    // A full save needs 300 bytes: 7 stops inside the alias and 291 inside the bank. 1000 leaves
    // ample room, so there the writer's own error must come back unchanged.
    struct Case {
        const char* what;
        std::size_t accept;
        Error failure, err;
    } cases[] = {
        {"alias short", 7, {}, kelvra::ErrShortWrite},
        {"bank short", 291, {}, kelvra::ErrShortWrite},
        {"failure", 1000, boom, boom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reverb r(0.2);
        TightWriter w(c.accept, c.failure);
        EXPECT_EQ(saveCustomState(*r.alias, *r.bank, w), c.err);
    }
}

}  // namespace
}  // namespace tavrel::processor
