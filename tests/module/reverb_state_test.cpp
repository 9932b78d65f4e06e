// The reverb's component state through the bundle's IComponent and IEditController: its
// layout, every way a load is refused, older and padded states, and host streams that fail.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "reverb_fixture.h"

namespace tavreltest {
namespace {

using Method = kt::MemoryStream::Method;
using H = kt::RecordingHandler;

// A NaN in the alias or the bank gets a whole state refused, while one in a parameter record only
// leaves that parameter as it was; the tables below use this value for both.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Reads a saved state at fixed offsets instead of loading it back, so a change of format fails
// here even when saving and loading still agree with each other.
TEST_F(ReverbModule, StateLayoutByteByByte) {
    Reverb r(factory());
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.set(0, 0.25), kResultOk);  // Dry 25 %, kept in the records and in program 0 on leaving
    const std::vector<std::uint8_t> s = r.state();
    ASSERT_EQ(s.size(), payloadAt + payloadSize);

    EXPECT_EQ(std::string(s.begin(), s.begin() + 6), "KELVRA");
    // Version 2 carries an 8-byte payload length before the payload. Version 1, which still loads
    // in the tests below, has no such field.
    EXPECT_EQ(getLE(s, 6, 4), 2u);
    EXPECT_EQ(getLE(s, 10, 4), 9u);
    // Normalised values by parameter id. Entry 0 is the 0.25 set above, not the default 0.5. Entry
    // 4 maps 13000 Hz linearly onto 20 to 20000 Hz: 12980 / 19980, about 0.65. The last entry is
    // the program-change parameter, at program 0.
    const double defaults[kParams] = {0.25, 0.5, 0.1, 0.5, (13000.0 - 20) / 19980, 0.75, 0.7, 0.5, 0};
    for (int i = 0; i < kParams; ++i) {
        // A record is 12 bytes, a 4-byte id and then an 8-byte double, so record 3 starts 36 bytes
        // after recordsAt and its value 4 bytes later.
        const std::size_t at = recordsAt + 12 * static_cast<std::size_t>(i);
        EXPECT_EQ(getLE(s, at, 4), static_cast<std::uint64_t>(i));
        // The stored value must match the controller's bit for bit. The comparison with the table
        // allows a few units in the last place, since its constants may round differently.
        EXPECT_EQ(getLE(s, at + 4, 8), std::bit_cast<std::uint64_t>(r.get(static_cast<ParamID>(i)))) << i;
        EXPECT_DOUBLE_EQ(getF64(s, at + 4), defaults[i]) << i;
    }
    // The marker says that a custom section follows. Saving writes 1, but a load takes any
    // non-zero value, and 0 ends the state here.
    EXPECT_EQ(getLE(s, markerAt, 4), 1u);
    EXPECT_EQ(getLE(s, lengthAt, 8), payloadSize);
    EXPECT_EQ(getF64(s, payloadAt), 0.0);  // the alias
    EXPECT_EQ(std::string(s.begin() + bankAt, s.begin() + bankAt + 4), "PB01");
    // Programs 0-2 hold the parameter defaults with alias 0 (the Dry edit is not stored until
    // program 0 is left); program 3 holds the instance's random values.
    for (int p = 0; p < 3; ++p) {
        // Control 0 is expected at 0.5 although the record above holds 0.25: the live value and
        // the program's stored value are separate until the program is left.
        for (int c = 0; c < 8; ++c)
            EXPECT_DOUBLE_EQ(getF64(s, bankCell(p, c)), c == 0 ? 0.5 : defaults[c]) << p << " " << c;
        EXPECT_EQ(getF64(s, bankCell(p, 8)), 0.0);
    }
    for (int c = 0; c < 9; ++c) {
        // These values differ between instances, so only their range can be checked. Cell 8 of
        // each program is its alias, hence nine cells for eight controls.
        const double v = getF64(s, bankCell(3, c));
        EXPECT_TRUE(v >= 0 && v <= 1) << c;
    }
    // The alias carries the damping only when the drawn damping lies below 20 Hz, where the
    // parameter then stands at its minimum.
    if (getF64(s, bankCell(3, 8)) > 0) {
        EXPECT_EQ(getF64(s, bankCell(3, 4)), 0.0);
    }
}

// A refused state changes nothing: parameters, bank and alias (all in the state bytes) stay,
// and the host is not told of a change.
// The four classes share one state layout: a state saved by each, with every control, the
// program, the damping alias and the bank away from the defaults, loads in every class to the
// same values and saves again to the same bytes.
TEST_F(ReverbModule, StateOfEachClassLoadsInEveryOther) {
    // All sixteen pairs run, each class with itself included, so a failure tells a broken class
    // from a broken exchange between two classes.
    for (int from : {releaseClass, zipClass, retainedClass, cleanClass}) {
        Reverb source(factory(), from);
        ASSERT_TRUE(source.ok());
        std::vector<std::uint8_t> edited = distinctBankState(source);
        ASSERT_FALSE(edited.empty());
        ASSERT_EQ(source.load(edited), kResultOk);
        // This makes the live Decay differ from the 4/64 that program 0 stores. A load that
        // refilled the parameters from the bank, not from the records, would fail the check of
        // control 3 below. 0.8125 is 13/16, exact in binary, so it can be compared with EXPECT_EQ.
        ASSERT_EQ(source.set(3, 0.8125), kResultOk);  // Decay, after the load: not the bank's
        const std::vector<std::uint8_t> saved = source.state();
        ASSERT_FALSE(saved.empty());
        for (int to : {releaseClass, zipClass, retainedClass, cleanClass}) {
            SCOPED_TRACE(testing::Message() << "class " << from << " into class " << to);
            Reverb target(factory(), to);
            ASSERT_TRUE(target.ok());
            ASSERT_EQ(target.load(saved), kResultOk);
            EXPECT_EQ(target.values(), source.values());
            EXPECT_EQ(target.get(3), 0.8125);
            // The bytes also cover the bank and the alias, which the parameter values do not show.
            EXPECT_EQ(target.state(), saved);
        }
    }
}

// Each case spoils one good state in one respect and offers it both through load() and through the
// controller's setComponentState. One target serves all cases, so a change let through by one
// would also show in those after it.
TEST_F(ReverbModule, RefusedStatesChangeNothing) {
    Reverb source(factory()), target(factory());
    ASSERT_TRUE(source.ok() && target.ok());
    const std::vector<std::uint8_t> good = distinctBankState(source);
    ASSERT_FALSE(good.empty());
    // Moves the target off its defaults, so that a refused load which reset the parameters would
    // be noticed, as well as one which applied the offered values.
    ASSERT_EQ(target.set(3, 0.9), kResultOk);
    const std::vector<std::uint8_t> before = target.state();
    H handler;
    // Attached after the edit above, so the handler can only record what the refused loads cause.
    target.attach(handler);

    using Edit = std::function<void(std::vector<std::uint8_t>&)>;
    // The cases follow the layout from the header to the bank. A count of 0xFFFFFFFF is -1 as a
    // signed 32-bit number, and 67108865 is 64 MiB plus one byte.
    const struct {
        const char* name;
        Edit edit;
    } cases[] = {
        {"empty", [](auto& s) { s.clear(); }},
        {"magic altered", [](auto& s) { s[5] = 'B'; }},
        {"magic reversed", [](auto& s) { std::memcpy(s.data(), "ARVLEK", 6); }},
        {"version 0", [](auto& s) { putLE(s, 6, 0, 4); }},
        {"version 3", [](auto& s) { putLE(s, 6, 3, 4); }},
        {"negative count", [](auto& s) { putLE(s, 10, 0xFFFFFFFFu, 4); }},
        {"count beyond the records", [](auto& s) { putLE(s, 10, 1000, 4); }},
        {"ends after the records", [](auto& s) { s.resize(markerAt); }},
        {"ends inside the length", [](auto& s) { s.resize(lengthAt + 3); }},
        {"custom length 67108865", [](auto& s) { putLE(s, lengthAt, 67108865, 8); }},
        {"custom length 2^64-1", [](auto& s) { putLE(s, lengthAt, ~0ull, 8); }},
        {"payload cut short", [](auto& s) { s.resize(s.size() - 1); }},
        {"alias 1.5", [](auto& s) { putF64(s, payloadAt, 1.5); }},
        {"alias -0.5", [](auto& s) { putF64(s, payloadAt, -0.5); }},
        {"alias NaN", [](auto& s) { putF64(s, payloadAt, nan); }},
        {"alias 1.0000001", [](auto& s) { putF64(s, payloadAt, 1.0000001); }},
        {"bank magic", [](auto& s) { s[bankAt + 3] = '2'; }},
        {"bank value 1.5", [](auto& s) { putF64(s, bankCell(2, 5), 1.5); }},
        {"bank value NaN", [](auto& s) { putF64(s, bankCell(0, 0), nan); }},
        {"bank value -0.25", [](auto& s) { putF64(s, bankCell(3, 8), -0.25); }},
        {"bank with a byte more",
         [](auto& s) {
             // The length field and the bytes present are changed together here and in the next
             // two cases. The section is then complete as declared, and what gets it refused is
             // its size, not a missing byte.
             putLE(s, lengthAt, payloadSize + 1, 8);
             s.push_back(0);
         }},
        {"bank with a byte less",
         [](auto& s) {
             putLE(s, lengthAt, payloadSize - 1, 8);
             s.pop_back();
         }},
        {"custom section of 7 bytes",
         [](auto& s) {
             // One byte too few for the alias, which is a double. A section of exactly 8 bytes is
             // accepted as an alias without a bank.
             putLE(s, lengthAt, 7, 8);
             s.resize(payloadAt + 7);
         }},
        {"version 1 with a byte after the bank",
         [](auto& s) {
             // Removing the 8 length bytes turns the state into version 1, whose payload runs to
             // the end. The added byte therefore counts as part of the bank and makes it too long,
             // while version 2 ignores bytes after its declared length.
             putLE(s, 6, 1, 4);
             s.erase(s.begin() + lengthAt, s.begin() + payloadAt);
             s.push_back(0);
         }},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bad = good;
        c.edit(bad);
        EXPECT_EQ(target.load(bad), kResultFalse) << c.name;
        kt::MemoryStream viaController(bad);
        EXPECT_EQ(target.ctl->vtbl->setComponentState(target.ctl, viaController.iface()), kResultFalse) << c.name;
        EXPECT_EQ(target.state(), before) << c.name;
    }
    EXPECT_TRUE(handler.calls().empty());
}

// Loads that succeed, each with what it restores, and one restartComponent per load.
TEST_F(ReverbModule, AcceptedStates) {
    Reverb source(factory());
    ASSERT_TRUE(source.ok());
    const std::vector<std::uint8_t> good = distinctBankState(source);
    ASSERT_FALSE(good.empty());
    // Offset of the record saved at place i. In a state as saved, place and parameter id are the
    // same number.
    auto record = [](int i) { return recordsAt + 12 * static_cast<std::size_t>(i); };

    using Edit = std::function<void(std::vector<std::uint8_t>&)>;
    const struct {
        const char* name;
        // The record edits show in the two values below. With the id of record 3 changed to 0, Dry
        // takes 1/64 and then 4/64, and Decay, left without a record, keeps its default 0.5.
        Edit edit;
        // Expected Dry and Decay after the load (the other controls as in `good`).
        double dry, decay;
        // False when the state carries no bank; the target must then keep its own, including its
        // random program 3.
        bool bankLoaded;
    } cases[] = {
        {"as saved", [](auto&) {}, 1 / 64.0, 4 / 64.0, true},
        {"extra bytes after the frame",
         [](auto& s) {
             s.insert(s.end(), {1, 2, 3, 4, 5});
         },
         1 / 64.0, 4 / 64.0, true},
        {"version 1: the payload runs to the end",
         [](auto& s) {
             putLE(s, 6, 1, 4);
             s.erase(s.begin() + lengthAt, s.begin() + payloadAt);
         },
         1 / 64.0, 4 / 64.0, true},
        {"any non-zero marker", [](auto& s) { putLE(s, markerAt, 7, 4); }, 1 / 64.0, 4 / 64.0, true},
        {"marker 0: parameters only",
         [](auto& s) {
             // With marker 0 the state ends right after the marker, with neither a length nor a
             // payload.
             putLE(s, markerAt, 0, 4);
             s.resize(lengthAt);
         },
         1 / 64.0, 4 / 64.0, false},
        {"alias only (custom section of 8 bytes)",
         [](auto& s) {
             putLE(s, lengthAt, 8, 8);
             s.resize(payloadAt + 8);
         },
         1 / 64.0, 4 / 64.0, false},
        {"records in another order",
         [&](auto& s) { std::swap_ranges(s.begin() + record(0), s.begin() + record(1), s.begin() + record(3)); },
         1 / 64.0, 4 / 64.0, true},
        {"unregistered id skipped", [&](auto& s) { putLE(s, record(0), 9, 4); }, 0.5, 4 / 64.0, true},
        {"duplicate id: the later record wins", [&](auto& s) { putLE(s, record(3), 0, 4); }, 4 / 64.0, 0.5, true},
        {"NaN record leaves its parameter", [&](auto& s) { putF64(s, record(0) + 4, nan); }, 0.5, 4 / 64.0, true},
        {"infinite record leaves its parameter",
         [&](auto& s) { putF64(s, record(3) + 4, std::numeric_limits<double>::infinity()); }, 1 / 64.0, 0.5, true},
        {"out-of-range records are clamped",
         [&](auto& s) {
             // Records are clamped, 1.5 to 1 and -2 to 0, whereas the same kind of value in the
             // bank or the alias refuses the whole state.
             putF64(s, record(0) + 4, 1.5);
             putF64(s, record(3) + 4, -2);
         },
         1.0, 0.0, true},
    };
    for (const auto& c : cases) {
        Reverb target(factory());
        ASSERT_TRUE(target.ok());
        // Taken from this very target before the load, because program 3 is random and another
        // instance's bank would not match.
        const std::vector<std::uint8_t> fresh = target.state();
        H handler;
        target.attach(handler);
        std::vector<std::uint8_t> s = good;
        c.edit(s);
        ASSERT_EQ(target.load(s), kResultOk) << c.name;
        EXPECT_EQ(handler.calls(), std::vector<H::Call>{H::restartComponent(kParamValuesChanged)}) << c.name;
        EXPECT_EQ(target.get(0), c.dry) << c.name;
        EXPECT_EQ(target.get(3), c.decay) << c.name;
        // No case edits the record of control 5, so it must arrive as program 0's value, (1 + 5) /
        // 64, whatever happens to the other records.
        EXPECT_EQ(target.get(5), 6 / 64.0) << c.name;
        const std::vector<std::uint8_t> after = target.state();
        // Saving writes the full layout even after a load of a shorter form, so the bank can be
        // compared at its usual offsets.
        ASSERT_EQ(after.size(), good.size());
        const std::size_t bankEnd = payloadAt + payloadSize;
        const std::vector<std::uint8_t>& bankFrom = c.bankLoaded ? good : fresh;
        EXPECT_TRUE(std::equal(after.begin() + bankAt, after.begin() + bankEnd, bankFrom.begin() + bankAt)) << c.name;
    }

    // A state saved after a load is the loaded state: loading is idempotent, and both state
    // pairs carry the same bytes.
    Reverb target(factory());
    ASSERT_TRUE(target.ok());
    H handler;
    target.attach(handler);
    ASSERT_EQ(target.load(good), kResultOk);
    EXPECT_EQ(target.state(), good);
    // Each load gets its own stream, because reading moves the position and a second load from the
    // same stream would start at its end.
    kt::MemoryStream again(good), component(good), controllerOut;
    ASSERT_EQ(target.ctl->vtbl->setState(target.ctl, again.iface()), kResultOk);
    ASSERT_EQ(target.ctl->vtbl->setComponentState(target.ctl, component.iface()), kResultOk);
    ASSERT_EQ(target.ctl->vtbl->getState(target.ctl, controllerOut.iface()), kResultOk);
    EXPECT_EQ(controllerOut.bytes(), good);
    // Three calls for three loads: load(), setState and setComponentState. Saving in between tells
    // the host nothing.
    EXPECT_EQ(handler.calls(), std::vector<H::Call>(3, H::restartComponent(kParamValuesChanged)));
}

// The host's stream failing at each of its calls in turn: a load either fails and changes
// nothing, or (tell or the seek to the end failing) falls back to sequential reading and loads
// the whole state. Never part of it.
TEST_F(ReverbModule, SetStateWithEachStreamCallFailing) {
    Reverb source(factory());
    ASSERT_TRUE(source.ok());
    const std::vector<std::uint8_t> good = distinctBankState(source);
    ASSERT_FALSE(good.empty());

    // A load that succeeds records the stream calls it makes. The loop below then repeats the load
    // once for each of them and fails just that call.
    kt::MemoryStream probe(good);
    {
        Reverb r(factory());
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(r.comp->vtbl->setState(r.comp, probe.iface()), kResultOk);
    }
    const std::vector<kt::MemoryStream::Call> calls = probe.log();
    // Keeps the loop from passing on an empty or very short log.
    ASSERT_GE(calls.size(), 4u);

    for (std::size_t k = 1; k <= calls.size(); ++k) {
        const kt::MemoryStream::Call& call = calls[k - 1];
        // Tell and the seek to the end only serve to find the length, which the load can do
        // without. The other calls are needed: without the seek back, for example, the stream
        // would not stand at the state again.
        const bool fallsBack = call.method == Method::Tell || (call.method == Method::Seek && call.mode == kIBSeekEnd);
        // Whichever code the stream returns, a load that fails answers kResultFalse and does not
        // pass the stream's code on.
        for (tresult failure : {kResultFalse, kInternalError}) {
            Reverb target(factory());
            ASSERT_TRUE(target.ok());
            const std::vector<std::uint8_t> before = target.state();
            kt::MemoryStream s(good);
            s.failOnCall(static_cast<int>(k), failure);
            const tresult r = target.comp->vtbl->setState(target.comp, s.iface());
            if (fallsBack) {
                EXPECT_EQ(r, kResultOk) << "call " << k << " " << kt::name(call.method);
                EXPECT_EQ(target.state(), good) << "call " << k;
            } else {
                EXPECT_EQ(r, kResultFalse) << "call " << k << " " << kt::name(call.method);
                EXPECT_EQ(target.state(), before) << "call " << k;
            }
        }
    }
}

TEST_F(ReverbModule, SetStateFromAwkwardStreams) {
    Reverb source(factory());
    ASSERT_TRUE(source.ok());
    const std::vector<std::uint8_t> good = distinctBankState(source);
    ASSERT_FALSE(good.empty());

    const struct {
        const char* name;
        std::function<void(kt::MemoryStream&)> setUp;
        tresult result;
    } cases[] = {
        {"cannot seek", [](auto& s) { s.setSeekable(false); }, kResultOk},
        {"cannot seek or tell",
         [](auto& s) {
             s.setSeekable(false);
             s.failOn(Method::Tell, kNotImplemented);
         },
         kResultOk},
        {"reads 7 bytes at a time", [](auto& s) { s.limitTransfer(Method::Read, 7); }, kResultOk},
        // Without a length to aim for, a short read is the end of the stream: the state is
        // cut after 7 bytes and refused.
        {"unseekable, reads 7 bytes at a time",
         [](auto& s) {
             s.setSeekable(false);
             s.limitTransfer(Method::Read, 7);
         },
         kResultFalse},
        {"positioned after a prefix",
         [&](auto& s) {
             // The state must be read from where the stream stands. Read from position 0, the ten
             // 0xEE bytes would be taken for the magic and the load refused.
             std::vector<std::uint8_t> b(10 + good.size(), 0xEE);
             std::copy(good.begin(), good.end(), b.begin() + 10);
             s.setBytes(std::move(b));
             s.setPosition(10);
         },
         kResultOk},
        {"read reports a negative count", [](auto& s) { s.reportCount(Method::Read, -1); }, kResultFalse},
        {"read reports more than asked", [](auto& s) { s.reportCount(Method::Read, 1 << 20); }, kResultFalse},
        {"second read fails",
         [](auto& s) {
             // The limit of 100 bytes forces more than one read, so the failure comes when part of
             // the state has already been read; none of that part may be applied.
             s.limitTransfer(Method::Read, 100);
             s.failOn(Method::Read, kResultFalse, 2);
         },
         kResultFalse},
        {"every read fails", [](auto& s) { s.failOn(Method::Read); }, kResultFalse},
    };
    for (const auto& c : cases) {
        Reverb target(factory());
        ASSERT_TRUE(target.ok());
        const std::vector<std::uint8_t> before = target.state();
        kt::MemoryStream s(good);
        c.setUp(s);
        EXPECT_EQ(target.comp->vtbl->setState(target.comp, s.iface()), c.result) << c.name;
        EXPECT_EQ(target.state(), c.result == kResultOk ? good : before) << c.name;
    }
    Reverb target(factory());
    ASSERT_TRUE(target.ok());
    // A null stream is refused with kResultFalse on both interfaces, the same answer as for a bad
    // state.
    EXPECT_EQ(target.comp->vtbl->setState(target.comp, nullptr), kResultFalse);
    EXPECT_EQ(target.ctl->vtbl->setComponentState(target.ctl, nullptr), kResultFalse);
}

TEST_F(ReverbModule, GetStateIntoFailingStreams) {
    Reverb r(factory());
    ASSERT_TRUE(r.ok());
    // Makes the saved state differ from the defaults, so the comparisons at the end of this test
    // also cover an edited value.
    ASSERT_EQ(r.set(6, 0.125), kResultOk);
    const std::vector<std::uint8_t> good = r.state();
    ASSERT_EQ(good.size(), payloadAt + payloadSize);
    const auto n = static_cast<int32>(good.size());

    kt::MemoryStream probe;
    ASSERT_EQ(r.comp->vtbl->getState(r.comp, probe.iface()), kResultOk);
    // As with loading, a successful save gives the number of stream calls, and each is then made
    // to fail in turn. Saving has no fallback, so every one of them must make it fail.
    const int calls = probe.calls();
    ASSERT_GE(calls, 1);
    for (int k = 1; k <= calls; ++k) {
        kt::MemoryStream s;
        s.failOnCall(k);
        EXPECT_EQ(r.comp->vtbl->getState(r.comp, s.iface()), kResultFalse) << "call " << k;
        kt::MemoryStream c;
        c.failOnCall(k);
        EXPECT_EQ(r.ctl->vtbl->getState(r.ctl, c.iface()), kResultFalse) << "call " << k;
    }

    // Any count other than the full size is a failed save, whether below, above or negative. A
    // short write is not continued with the rest, unlike a short read on a seekable stream.
    const struct {
        const char* name;
        std::function<void(kt::MemoryStream&)> setUp;
    } cases[] = {
        {"write fails", [](auto& s) { s.failOn(Method::Write); }},
        {"honest short write", [](auto& s) { s.limitTransfer(Method::Write, 100); }},
        {"reports one byte fewer", [n](auto& s) { s.reportCount(Method::Write, n - 1); }},
        {"reports a negative count", [](auto& s) { s.reportCount(Method::Write, -1); }},
        {"reports more than given", [n](auto& s) { s.reportCount(Method::Write, n + 1); }},
    };
    for (const auto& c : cases) {
        kt::MemoryStream s;
        c.setUp(s);
        EXPECT_EQ(r.comp->vtbl->getState(r.comp, s.iface()), kResultFalse) << c.name;
    }
    EXPECT_EQ(r.comp->vtbl->getState(r.comp, nullptr), kResultFalse);
    EXPECT_EQ(r.ctl->vtbl->getState(r.ctl, nullptr), kResultFalse);

    // Saving changes nothing, failed or not; a stream that cannot seek is no obstacle, and the
    // state goes where the stream stands.
    EXPECT_EQ(r.state(), good);
    kt::MemoryStream unseekable;
    unseekable.setSeekable(false);
    ASSERT_EQ(r.comp->vtbl->getState(r.comp, unseekable.iface()), kResultOk);
    EXPECT_EQ(unseekable.bytes(), good);
    // The five bytes already there must stay in front, so the result is five bytes longer than the
    // state, and the state is compared from offset 5.
    kt::MemoryStream prefixed(std::vector<std::uint8_t>(5, 0xEE));
    prefixed.setPosition(5);
    ASSERT_EQ(r.comp->vtbl->getState(r.comp, prefixed.iface()), kResultOk);
    ASSERT_EQ(prefixed.bytes().size(), good.size() + 5);
    EXPECT_TRUE(std::equal(good.begin(), good.end(), prefixed.bytes().begin() + 5));
}

}  // namespace
}  // namespace tavreltest
