/*
 * Checks the path from a plugin description to a live component. Registration validates a list of
 * classes and publishes it for the whole process, the class-info calls read that list by index
 * into fixed-size records, and createInstance finds an entry by its 16-byte class ID. A created
 * object carries a numeric handle that leads back to its component and its instance record until
 * its last reference is released. The remaining tests throw from guarded code and churn the
 * component table from several threads. Since the list is shared, tests that look up a class
 * register their own first.
 */
#include "kelvra/vst3/instances.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/test_plugin.h"
#include "kelvra/abi/vst3.h"
#include "kelvra/runtime/guard.h"
#include "kelvra/runtime/product.h"
#include "kelvra/vst3/trampolines_component.h"

namespace kelvra::vst3 {
namespace {

using testing::testClass;
// The other description fields stay empty because the class ID depends on the ID string alone.
// That is why the result can be compared with classes registered under any name.
framework::ClassUID uidOf(const char* id) { return framework::Info{id, "", "", "", ""}.UID(); }
using PluginList = std::vector<std::shared_ptr<const framework::PluginClass>>;

TEST(ClassID, DerivedFromMD5WithVersionAndVariantBits) {
    framework::Info abc{"abc", "", "", "", ""};
    // The digest of "abc" has 0xd6 at byte 8. Keeping its low six bits gives 0x16, and setting the
    // top bit gives the 0x96 expected here. Byte 6 is 0x4f, whose high half is already 4.
    framework::ClassUID want = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                0x96, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(abc.UID(), want);
    // Whatever the input, the high half of byte 6 must be 4 and the top two bits of byte 8 must be
    // 10, which limits that byte to 0x80 through 0xBF. The fourth ID is a single two-byte UTF-8
    // character.
    for (const char* id : {"a", "com.orvalle.tavrel", "x.y.z", "\xC3\xA9", "ABC"}) {
        framework::ClassUID u = framework::Info{id, "", "", "", ""}.UID();
        EXPECT_EQ(u[6] >> 4, 4) << id;
        EXPECT_GE(u[8], 0x80) << id;
        EXPECT_LE(u[8], 0xBF) << id;
    }
    EXPECT_NE(uidOf("abc"), uidOf("ABC"));  // no case folding
}

// The whole list has to be valid before any of it is published. The null case puts two good
// classes ahead of the bad one, so publishing entry by entry would show up as a changed list.
TEST(RegisterClasses, ErrorsPublishNothing) {
    ASSERT_FALSE(runtime::RegisterClasses({testClass("first.one", "First")}));
    // The number in a message is the zero-based position of the offending class. For a duplicate
    // this is the second occurrence, and a quote inside the ID is escaped in the text.
    struct Case {
        PluginList plugins;
        const char* message;
    } cases[] = {
        {{}, "register classes: at least one plugin is required"},
        {{testClass("")}, "register class 0: plugin ID cannot be empty"},
        {{testClass("a"), testClass("b"), nullptr}, "register class 2: plugin is null"},
        {{testClass("dup\"id"), testClass("dup\"id")}, "register class 1: duplicate class ID for \"dup\\\"id\""},
    };
    for (const Case& c : cases) {
        Error err = runtime::RegisterClasses(c.plugins);
        EXPECT_EQ(err.Message(), c.message);
        auto list = runtime::factoryClasses();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 1u);  // the earlier list stays in force
        EXPECT_EQ((*list)[0].name, "First");
    }
    // The validation error stays retrievable as the cause.
    Error err = runtime::RegisterClasses({testClass("")});
    // Unwrapping removes the "register class 0: " prefix and leaves the validation message by
    // itself.
    EXPECT_EQ(err.Unwrap().Message(), "plugin ID cannot be empty");
}

TEST(RegisterClasses, PublishesInOrderAndReplacesWhole) {
    ASSERT_FALSE(runtime::RegisterClasses({testClass("x.a", "A"), testClass("x.b", "B")}));
    EXPECT_EQ(CountClasses(), 2);
    // A second registration replaces the list instead of adding to it, so the count goes from 2 to
    // 1 and x.a and x.b are gone.
    ASSERT_FALSE(runtime::RegisterClasses({testClass("x.c", "C")}));
    auto list = runtime::factoryClasses();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].name, "C");
    EXPECT_EQ((*list)[0].cid, (uidOf("x.c")));
}

TEST(Product, RegisterOrderAndMessages) {
    // No classes: success, nothing published or replaced.
    runtime::SetFactoryInfo({"Before", "u", "e"});
    EXPECT_FALSE((runtime::Product{"P", {"Other", "", ""}, {}}.Register()));
    EXPECT_EQ(runtime::CurrentFactoryInfo().Vendor, "Before");
    EXPECT_EQ(CountClasses(), 0);

    // The factory information is replaced before a failing registration, as a whole.
    runtime::Product bad{"Tavrel", {"Orvalle", "", ""}, {testClass("")}};
    // Register puts the product name in front of the registration error, which already names the
    // class position.
    Error err = bad.Register();
    EXPECT_EQ(err.Message(), "Tavrel: register class 0: plugin ID cannot be empty");
    EXPECT_EQ(runtime::CurrentFactoryInfo().Vendor, "Orvalle");
    // The URL was "u" before. Seeing it empty shows that the information is swapped as one value
    // and not merged field by field.
    EXPECT_EQ(runtime::CurrentFactoryInfo().URL, "");
    // MustRegister meets the same error but throws it as a Panic instead of returning it.
    EXPECT_THROW(bad.MustRegister(), Panic);

    // Entirely empty factory information leaves the current one in place.
    EXPECT_FALSE((runtime::Product{"P", {"", "", ""}, {testClass("ok.id")}}.Register()));
    // Replacement is skipped only when all three strings are empty. A vendor alone was enough to
    // replace everything above.
    EXPECT_EQ(runtime::CurrentFactoryInfo().Vendor, "Orvalle");
}

TEST(FactoryEntries, ClassInfoBoundsAndFields) {
    // With the two-byte character added the name is 64 bytes, but a 64-byte field has room for 63
    // and a terminator. Cutting at 63 would split the character, so it is dropped whole and 62
    // letters remain.
    std::string longName(62, 'n');
    longName += "\xC3\xA9";
    ASSERT_FALSE(runtime::RegisterClasses({testClass("x.a", "A"), testClass("x.long", longName)}));
    // GetClassInfo is told no sizes, so these arrays must be as large as the fields it fills.
    char cid[16], category[32], name[64];
    std::int32_t card = 0;
    EXPECT_EQ(GetClassInfo(1, cid, &card, category, name), abi::kResultOk);
    EXPECT_EQ(card, 0x7FFFFFFF);
    EXPECT_STREQ(category, "Audio Module Class");
    EXPECT_EQ(std::string(name), std::string(62, 'n'));
    EXPECT_EQ(std::memcmp(cid, uidOf("x.long").data(), 16), 0);
    // Two classes are registered, so 0 and 1 are the valid indexes and 2 is the first one past the
    // end.
    for (std::int32_t bad : {-1, 2, 1000}) EXPECT_EQ(GetClassInfo(bad, cid, &card, category, name), abi::kResultFalse);
    // Null buffers are skipped.
    EXPECT_EQ(GetClassInfo(0, cid, &card, nullptr, nullptr), abi::kResultOk);
}

// A class with the description the test gives it.
class describedClass final : public framework::PluginClass {
public:
    explicit describedClass(framework::Info info) : info_(std::move(info)) {}
    // Only the description of this class is read, so it has no processor to offer.
    std::unique_ptr<framework::Processor> CreateProcessor() const override { return nullptr; }
    framework::Info GetInfo() const override { return info_; }

private:
    framework::Info info_;
};

// Works on 8-bit and 16-bit fields, and from counts units, not bytes. Passing the text length
// checks the terminator and all the padding behind it: "Audio Module Class" has 18 characters, so
// its check starts at 18.
template <class Unit, std::size_t N>
bool zeroFrom(const Unit (&field)[N], std::size_t from) {
    for (std::size_t i = from; i < N; ++i)
        if (field[i]) return false;
    return true;
}
template <std::size_t N>
std::u16string units(const char16_t (&field)[N]) {
    // The length runs to the first zero unit without regard to N, so the field must contain a
    // terminator.
    return std::u16string(field, std::char_traits<char16_t>::length(field));
}

// The records of IPluginFactory2 and IPluginFactory3 carry the registered description, cut
// as every text field is: 8-bit text never inside a UTF-8 character, UTF-16 never inside a
// surrogate pair, zeros after the text to the field's end.
TEST(FactoryEntries, ClassInfo2AndUnicodeCutTextLikeEveryField) {
    const std::string name = std::string(62, 'n') + "\xC3\xA9";            // 64 bytes, 63 units
    // The last character takes four bytes in UTF-8 and two units in UTF-16. After 62 letters only
    // one place is left before the terminator, so both record types drop it.
    const std::string vendor = std::string(62, 'v') + "\xF0\x9F\x98\x80";  // 66 bytes, 64 units
    const std::string version = std::string(64, '9');
    // These 133 bytes exceed the 128-byte field, which keeps the first 127 and a terminator. The
    // field is 8-bit text in both records, so one check serves both.
    const std::string sub = "Fx|" + std::string(130, 's');
    ASSERT_FALSE(runtime::RegisterClasses(
        {testClass("x.a", "A"),
         std::make_shared<const describedClass>(framework::Info{"x.d", name, version, vendor, sub})}));
    // The fields both records share, cut alike.
    auto shared = [&](const auto& r) {
        EXPECT_EQ(std::memcmp(r.cid, uidOf("x.d").data(), 16), 0);
        EXPECT_EQ(r.cardinality, abi::kManyInstances);
        EXPECT_STREQ(r.category, "Audio Module Class");
        EXPECT_TRUE(zeroFrom(r.category, 18));
        EXPECT_EQ(r.classFlags, 0u);
        EXPECT_EQ(std::string(r.subCategories), sub.substr(0, 127));
    };
    abi::PClassInfo2 c2;
    // The non-zero fill makes sure that zeros found later were written by the call and were not
    // there already.
    std::memset(&c2, 0x55, sizeof c2);
    ASSERT_EQ(GetClassInfo2(1, &c2), abi::kResultOk);
    shared(c2);
    EXPECT_EQ(std::string(c2.name), std::string(62, 'n'));
    EXPECT_EQ(std::string(c2.vendor), std::string(62, 'v'));
    EXPECT_EQ(std::string(c2.version), std::string(63, '9'));
    EXPECT_STREQ(c2.sdkVersion, "VST 3.7.14");
    EXPECT_TRUE(zeroFrom(c2.name, 62) && zeroFrom(c2.vendor, 62) && zeroFrom(c2.version, 63) &&
                zeroFrom(c2.sdkVersion, 10));

    abi::PClassInfoW cw;
    std::memset(&cw, 0x55, sizeof cw);
    ASSERT_EQ(GetClassInfoUnicode(1, &cw), abi::kResultOk);
    shared(cw);
    // The accented letter is a single UTF-16 unit, so 63 units and the terminator exactly fill the
    // 64. The 8-bit record had to drop the same letter.
    EXPECT_EQ(units(cw.name), std::u16string(62, u'n') + u"\u00e9");  // fits whole in UTF-16
    EXPECT_EQ(units(cw.vendor), std::u16string(62, u'v'));            // the pair would not
    EXPECT_EQ(units(cw.version), std::u16string(63, u'9'));
    EXPECT_EQ(units(cw.sdkVersion), u"VST 3.7.14");
    EXPECT_TRUE(zeroFrom(cw.name, 63) && zeroFrom(cw.vendor, 62) && zeroFrom(cw.version, 63) &&
                zeroFrom(cw.sdkVersion, 10));

    // The other class: what its registration says, untouched by the first.
    ASSERT_EQ(GetClassInfo2(0, &c2), abi::kResultOk);
    EXPECT_STREQ(c2.name, "A");
    EXPECT_STREQ(c2.vendor, "Test");
    EXPECT_STREQ(c2.version, "1.0");
    EXPECT_STREQ(c2.subCategories, "Fx");

    for (std::int32_t bad : {-1, 2, 1000}) {
        // A refused index must still clear the record completely. Refilling it on each pass keeps
        // the zeros of the previous pass from hiding a record that was left untouched.
        std::memset(&c2, 0x55, sizeof c2);
        std::memset(&cw, 0x55, sizeof cw);
        EXPECT_EQ(GetClassInfo2(bad, &c2), abi::kResultFalse);
        EXPECT_EQ(GetClassInfoUnicode(bad, &cw), abi::kResultFalse);
        const abi::PClassInfo2 zero2{};
        const abi::PClassInfoW zeroW{};
        EXPECT_EQ(std::memcmp(&c2, &zero2, sizeof c2), 0) << bad;
        EXPECT_EQ(std::memcmp(&cw, &zeroW, sizeof cw), 0) << bad;
    }
    EXPECT_EQ(GetClassInfo2(0, nullptr), abi::kResultFalse);
    EXPECT_EQ(GetClassInfoUnicode(0, nullptr), abi::kResultFalse);
}

// Valid only for pointers returned by createInstance, because the cast from void* is unchecked.
std::uintptr_t handleOf(void* object) { return static_cast<vst3::ComponentObject*>(object)->componentID; }
// A new instance holds one reference, so a single call destroys it and retires its handle.
void releaseObject(void* object) {
    auto* u = static_cast<abi::FUnknown*>(object);
    u->vtbl->release(u);
}

// Failed expectations in the child process would not reach the parent, so the exit code names the
// failing step: 10 for registration, 11 for the first two handles, 12 for lookups after release
// and 13 for the next handle. Handles 1 and 2 are free by then, yet the third instance must get 3.
TEST(CreateInstance, HandlesStartAtOneAndAreNeverReused) {
    // In a fresh process, so no earlier instance has used a handle.
    EXPECT_EXIT(
        {
            if (runtime::RegisterClasses({testClass("x.a")})) std::exit(10);
            framework::ClassUID cid = uidOf("x.a");
            void* a = vst3::createInstance(reinterpret_cast<const char*>(cid.data()));
            void* b = vst3::createInstance(reinterpret_cast<const char*>(cid.data()));
            if (!a || !b || handleOf(a) != 1 || handleOf(b) != 2) std::exit(11);
            releaseObject(a);
            releaseObject(b);
            if (getComponent(1) || getComponent(2)) std::exit(12);
            void* c = vst3::createInstance(reinterpret_cast<const char*>(cid.data()));
            if (!c || handleOf(c) != 3) std::exit(13);
            releaseObject(c);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CreateInstance, OnlyAnExactClassIDCreates) {
    ASSERT_FALSE(runtime::RegisterClasses({testClass("x.a"), testClass("x.none", "None", nullptr)}));
    framework::ClassUID cid = uidOf("x.a");
    EXPECT_EQ(vst3::createInstance(nullptr), nullptr);
    // Flipping one bit in each byte in turn shows that all 16 bytes take part in the match.
    for (int i = 0; i < 16; ++i) {
        framework::ClassUID other = cid;
        other[i] ^= 0x01;
        EXPECT_EQ(vst3::createInstance(reinterpret_cast<const char*>(other.data())), nullptr) << "byte " << i;
    }
    // A class that makes no processor creates nothing.
    framework::ClassUID none = uidOf("x.none");
    EXPECT_EQ(vst3::createInstance(reinterpret_cast<const char*>(none.data())), nullptr);

    void* object = vst3::createInstance(reinterpret_cast<const char*>(cid.data()));
    ASSERT_NE(object, nullptr);
    std::uintptr_t h = handleOf(object);
    // The instance record is kept apart from the component, and both are found by the same handle.
    instanceRecord* w = getInstanceRecord(h);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->id, h);
    EXPECT_EQ(w->handle, object);
    releaseObject(object);
    // Releasing the last reference also removed the instance record, so the explicit unregistering
    // that follows finds nothing and answers false.
    EXPECT_EQ(getComponent(h), nullptr);
    EXPECT_FALSE(unregisterInstance(h));  // released once only
    ReleaseComponent(h);                  // a stale handle changes nothing
    EXPECT_EQ(getComponent(0), nullptr);
    EXPECT_EQ(getComponent(~std::uintptr_t{0}), nullptr);
    EXPECT_EQ(getComponent(h + 1000000), nullptr);
}

TEST(FailureGuard, ReportsAndAnswersZeroOrFalse) {
    ::testing::internal::CaptureStderr();
    // The second argument is what the guard returns when the callable throws. Here it is 1, the
    // value of kResultFalse, while calls that answer with a count or a pointer pass zero or null.
    std::int32_t r =
        runtime::recoverPanic("ComponentSetActive", std::int32_t{1}, []() -> std::int32_t { throw Panic("boom"); });
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the stack text free to vary.
    EXPECT_EQ(report.rfind("kelvra: panic in ComponentSetActive: boom\n", 0), 0u) << report;
    EXPECT_EQ(report.back(), '\n');
    EXPECT_GT(report.size(), std::strlen("kelvra: panic in ComponentSetActive: boom\n\n"));  // a stack

    ::testing::internal::CaptureStderr();
    std::int32_t z = runtime::recoverPanic("AudioProcess", std::int32_t{0},
                                           []() -> std::int32_t { throw std::runtime_error("bad"); });
    report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(z, 0);
    EXPECT_EQ(report.rfind("kelvra: panic in AudioProcess: bad\n", 0), 0u) << report;

    ::testing::internal::CaptureStderr();
    // An int carries no message, so the report falls back to fixed wording. The guard must catch
    // every type, not just those derived from std::exception.
    void* p = runtime::recoverPanic("X", static_cast<void*>(nullptr), []() -> void* { throw 42; });
    report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(report.rfind("kelvra: panic in X: unknown failure\n", 0), 0u);
}

// The exception starts in the class's own factory function and must stop inside createInstance,
// which answers null as it does for an unknown ID.
TEST(FailureGuard, CreateInstanceCatchesAFailingClass) {
    ASSERT_FALSE(runtime::RegisterClasses({testClass(
        "x.throws", "T", []() -> std::unique_ptr<framework::Processor> { throw Panic(Error::New("cannot build")); })}));
    framework::ClassUID cid = uidOf("x.throws");
    ::testing::internal::CaptureStderr();
    void* object = vst3::createInstance(reinterpret_cast<const char*>(cid.data()));
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(report.rfind("kelvra: panic in CreateInstance: cannot build\n", 0), 0u) << report;
}

// The kept instance stays registered throughout, so any null lookup of its handle means that a
// reader saw the table in the middle of a change.
TEST(ComponentTable, ReadersSeeConsistentSlotsWhileWritersChurn) {
    ASSERT_FALSE(runtime::RegisterClasses({testClass("x.a")}));
    framework::ClassUID cid = uidOf("x.a");
    const char* id = reinterpret_cast<const char*>(cid.data());
    void* keep = vst3::createInstance(id);
    ASSERT_NE(keep, nullptr);
    const std::uintptr_t kept = handleOf(keep);
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::thread reader([&] {
        while (!stop.load())
            if (getComponent(kept) == nullptr) misses.fetch_add(1);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) releaseObject(vst3::createInstance(id));
        });
    for (auto& w : writers) w.join();
    // The reader is stopped only after the writers have finished, so its lookups can overlap all
    // of their work.
    stop = true;
    reader.join();
    EXPECT_EQ(misses.load(), 0);
    void* last = vst3::createInstance(id);
    // Four writers creating 500 instances each use 2000 handles after the kept one, which makes
    // the next one kept + 2001. A lost or doubled increment would change that number.
    EXPECT_EQ(handleOf(last), kept + 2001);  // every handle issued once
    releaseObject(last);
    releaseObject(keep);
}

}  // namespace
}  // namespace kelvra::vst3
