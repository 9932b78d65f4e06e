// State calls against host streams that fail: every stream call of getState and setState
// failing in turn, short and lying transfers, on all four classes and on both the component
// and the controller side. A failed call answers kResultFalse and leaves every parameter, the
// damping alias and the program bank exactly as they were; a short write is never a success.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/reverb.h"
#include "harness/stream.h"

namespace kelvra {
namespace {

using namespace kelvra::abi;
using testing::MemoryStream;
using testing::Reverb;
using Bytes = std::vector<std::uint8_t>;
using Method = MemoryStream::Method;

// Moves an instance well away from its defaults: every control, the program selection and,
// through program 2, the bank's stored values.
void edit(Reverb& r, double base) {
    for (ParamID id = 0; id < 8; ++id) r.ctl->vtbl->setParamNormalized(r.ctl, id, base + id * 0.05);
    r.ctl->vtbl->setParamNormalized(r.ctl, 8, 2.0 / 3);
    r.ctl->vtbl->setParamNormalized(r.ctl, 1, base / 2);
}

// The two state roads of each side.
struct Road {
    const char* name;
    tresult (*save)(Reverb&, IBStream*);
    tresult (*load)(Reverb&, IBStream*);
};
const Road roads[] = {
    {"component", [](Reverb& r, IBStream* s) { return r.comp->vtbl->getState(r.comp, s); },
     [](Reverb& r, IBStream* s) { return r.comp->vtbl->setState(r.comp, s); }},
    {"controller", [](Reverb& r, IBStream* s) { return r.ctl->vtbl->getState(r.ctl, s); },
     [](Reverb& r, IBStream* s) { return r.ctl->vtbl->setComponentState(r.ctl, s); }},
    {"controller setState", [](Reverb& r, IBStream* s) { return r.ctl->vtbl->getState(r.ctl, s); },
     [](Reverb& r, IBStream* s) { return r.ctl->vtbl->setState(r.ctl, s); }},
};

// How a stream is made to misbehave, given the index of the call to hit.
struct Fault {
    std::string what;
    std::function<void(MemoryStream&)> arm;
};

std::vector<Fault> faultsAt(int calls) {
    std::vector<Fault> f;
    for (int k = 1; k <= calls; ++k) {
        for (tresult r : {kResultFalse, kInternalError, kNotImplemented, kOutOfMemory}) {
            f.push_back({"call " + std::to_string(k) + " answers " + std::to_string(r),
                         [k, r](MemoryStream& s) { s.failOnCall(k, r); }});
        }
    }
    return f;
}

class StateFaults : public ::testing::TestWithParam<int> {};

TEST_P(StateFaults, GetStateFailsOnEveryFailingCallAndOnShortWrites) {
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Reverb r(GetParam());
        ASSERT_TRUE(r.ok());
        edit(r, 0.2);
        const Bytes before = r.state();
        ASSERT_FALSE(before.empty());

        MemoryStream clean;
        ASSERT_EQ(road.save(r, clean.iface()), kResultOk);
        ASSERT_EQ(clean.bytes(), before);
        const int calls = clean.calls();
        ASSERT_GT(calls, 0);

        std::vector<Fault> faults = faultsAt(calls);
        const auto size = static_cast<int32>(before.size());
        for (int32 n : {0, 1, 8, size / 2, size - 1})
            faults.push_back(
                {"write takes " + std::to_string(n), [n](MemoryStream& s) { s.limitTransfer(Method::Write, n); }});
        for (int32 n : {-1, 0, size - 1, size + 1})
            faults.push_back(
                {"write reports " + std::to_string(n), [n](MemoryStream& s) { s.reportCount(Method::Write, n); }});
        for (const Fault& f : faults) {
            SCOPED_TRACE(f.what);
            MemoryStream s;
            f.arm(s);
            EXPECT_EQ(road.save(r, s.iface()), kResultFalse);
            EXPECT_EQ(r.state(), before);  // saving never changes the instance
        }
    }
}

TEST_P(StateFaults, SetStateFailsOnEveryFailingReadAndLeavesEverythingAsItWas) {
    // The state to load comes from another instance of the same class, edited differently,
    // so a load that got through would show.
    Reverb other(GetParam());
    ASSERT_TRUE(other.ok());
    edit(other, 0.6);
    other.ctl->vtbl->setParamNormalized(other.ctl, 8, 1.0);
    const Bytes incoming = other.state();

    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Reverb r(GetParam());
        ASSERT_TRUE(r.ok());
        edit(r, 0.2);
        const Bytes before = r.state();
        const std::vector<double> values = r.params();
        ASSERT_NE(before, incoming);

        MemoryStream clean(incoming);
        ASSERT_EQ(road.load(r, clean.iface()), kResultOk);
        ASSERT_EQ(r.state(), incoming);
        const std::vector<MemoryStream::Call> log = clean.log();
        ASSERT_EQ(r.load(before), kResultOk);

        for (const Fault& f : faultsAt(static_cast<int>(log.size()))) {
            SCOPED_TRACE(f.what);
            MemoryStream s(incoming);
            f.arm(s);
            const tresult res = road.load(r, s.iface());
            const Bytes now = r.state();
            if (res == kResultOk) {
                // Only a failing tell or seek may be survived (the state is then read
                // sequentially), and the state is then loaded whole.
                EXPECT_EQ(now, incoming);
                bool readFailed = false;
                for (const auto& c : s.log())
                    if (c.method == Method::Read && c.result != kResultOk) readFailed = true;
                EXPECT_FALSE(readFailed);
                ASSERT_EQ(r.load(before), kResultOk);
            } else {
                EXPECT_EQ(res, kResultFalse);
                EXPECT_EQ(now, before);
                EXPECT_EQ(r.params(), values);
            }
        }
        // Every read failing, with every result, is always a failure.
        for (tresult fail : {kResultFalse, kInternalError, kInvalidArgument}) {
            MemoryStream s(incoming);
            s.failOn(Method::Read, fail);
            EXPECT_EQ(road.load(r, s.iface()), kResultFalse);
            EXPECT_EQ(r.state(), before);
        }
        // A host that lies about how much it read.
        for (int32 n : {-1, 1 << 30}) {
            SCOPED_TRACE(n);
            MemoryStream s(incoming);
            s.reportCount(Method::Read, n);
            EXPECT_EQ(road.load(r, s.iface()), kResultFalse);
            EXPECT_EQ(r.state(), before);
        }
        // Honest short reads are no failure: the whole state arrives in pieces.
        for (int32 n : {1, 7, 100}) {
            SCOPED_TRACE(n);
            MemoryStream s(incoming);
            s.limitTransfer(Method::Read, n);
            EXPECT_EQ(road.load(r, s.iface()), kResultOk);
            EXPECT_EQ(r.state(), incoming);
            ASSERT_EQ(r.load(before), kResultOk);
        }
        // Every truncation of the state fails and changes nothing, but one: a frame that ends
        // right after the alias is read as a custom section of the alias alone (the framework
        // does not hold a frame cut short by the end of the data against the state), which
        // restores the parameters and the alias and leaves the bank as it was.
        const std::size_t aliasOnly = 14 + 12 * 9 + 4 + 8 + 8;
        for (std::size_t cut = 0; cut < incoming.size(); ++cut) {
            MemoryStream s(Bytes(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(cut)));
            if (cut == aliasOnly) {
                ASSERT_EQ(road.load(r, s.iface()), kResultOk);
                EXPECT_EQ(r.params(), other.params());
                ASSERT_EQ(r.load(before), kResultOk);
                continue;
            }
            ASSERT_EQ(road.load(r, s.iface()), kResultFalse) << "cut at " << cut;
            ASSERT_EQ(r.state(), before) << "cut at " << cut;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllClasses, StateFaults, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace kelvra
