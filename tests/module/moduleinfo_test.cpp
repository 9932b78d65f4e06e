// Contents/Resources/moduleinfo.json says exactly what the module's factory answers through
// IPluginFactory2 and IPluginFactory3, field by field, and what the reverb registers. Hosts
// that scan from the file alone must see the same classes.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "harness/module.h"
#include "harness/values.h"
#include "plugins/reverb/tavrel/processor/classes.h"

namespace {

using namespace kelvra::abi;

// A small strict JSON reader: objects, arrays, strings (with the escapes the writer uses),
// integers, true, false. Enough for this file; anything else fails the parse.
struct Value;
using Object = std::map<std::string, std::shared_ptr<Value>>;
using Array = std::vector<std::shared_ptr<Value>>;
// A default Value holds nullptr, the variant's first alternative. The reader has no null literal,
// so after a successful parse that state means a missing entry.
struct Value {
    std::variant<std::nullptr_t, bool, long long, std::string, Array, Object> v;
    // A key that is absent, or a value that is not an object, gives the shared static empty Value.
    // Lookups can therefore be chained, as in doc["Factory Info"]["Vendor"], without a check at
    // each step.
    const Value& operator[](const std::string& key) const {
        static const Value missing{};
        const auto* o = std::get_if<Object>(&v);
        if (!o) return missing;
        auto it = o->find(key);
        return it == o->end() ? missing : *it->second;
    }
    // The fallback is a text no expected field uses, so a missing or wrongly typed entry fails the
    // comparison and shows up in the failure message.
    std::string str() const { return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<none>"; }
    // The fallback is -1 rather than 0 because 0 is a value the test expects, for instance in
    // "Class Flags".
    long long num() const { return std::holds_alternative<long long>(v) ? std::get<long long>(v) : -1; }
    // The empty fallback is static because a reference is returned and must outlive the call.
    const Array& arr() const {
        static const Array none;
        return std::holds_alternative<Array>(v) ? std::get<Array>(v) : none;
    }
    // Tells a written false from a missing entry, since boolean() gives false for both.
    bool isBool() const { return std::holds_alternative<bool>(v); }
    bool boolean() const { return isBool() && std::get<bool>(v); }
};

// Recursive descent over one text: value() calls itself for nested items and every method moves
// the shared cursor i forward. A failure returns false straight up to parse() with i left where it
// stopped, so a Reader serves one parse.
class Reader {
public:
    explicit Reader(std::string text) : s(std::move(text)) {}
    // Only white space may follow the top-level value, so "{} x" fails although the object itself
    // was read.
    bool parse(Value& out) {
        if (!value(out)) return false;
        ws();
        return i == s.size();
    }

private:
    void ws() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    // Moves i only on a full match, which lets value() try "true" and then "false" from the same
    // position.
    bool lit(const char* w) {
        const std::string word(w);
        if (s.compare(i, word.size(), word) != 0) return false;
        i += word.size();
        return true;
    }
    // Expects i on the opening quote and leaves it just past the closing one. Reading s[i] at the
    // very end is defined and gives a null character, so text that ends early fails here as a
    // mismatch.
    bool string(std::string& out) {
        if (s[i] != '"') return false;
        for (++i; i < s.size(); ++i) {
            char c = s[i];
            if (c == '"') {
                ++i;
                return true;
            }
            if (c == '\\') {
                if (++i >= s.size()) return false;
                c = s[i];
                if (c == 'u') {
                    // i is on the 'u', so the four hex digits end at i + 4, which must still lie
                    // inside the text.
                    if (i + 4 >= s.size()) return false;
                    out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
                    i += 4;
                    continue;
                }
                // An accepted escape stands for the character itself and falls through to the
                // append below; others, such as \n, fail the parse.
                if (c != '"' && c != '\\' && c != '/') return false;
            }
            out += c;
        }
        // The text ended before a closing quote.
        return false;
    }
    bool value(Value& out) {
        ws();
        if (i >= s.size()) return false;
        const char c = s[i];
        if (c == '{') {
            Object o;
            ++i;
            ws();
            // Empty objects are handled apart because the loop below requires a key first, which
            // also makes a trailing comma fail.
            if (s[i] == '}') {
                ++i;
                out.v = o;
                return true;
            }
            for (;;) {
                ws();
                std::string key;
                if (!string(key)) return false;
                ws();
                if (s[i++] != ':') return false;
                auto v = std::make_shared<Value>();
                // A repeated key is an error, so an earlier entry can't be silently replaced.
                if (!value(*v) || o.count(key)) return false;
                o[key] = v;
                ws();
                if (s[i] == ',') {
                    ++i;
                    continue;
                }
                if (s[i++] != '}') return false;
                out.v = o;
                return true;
            }
        }
        if (c == '[') {
            Array a;
            ++i;
            ws();
            if (s[i] == ']') {
                ++i;
                out.v = a;
                return true;
            }
            for (;;) {
                auto v = std::make_shared<Value>();
                // After a comma another value is required, so "[1,]" fails here on the bracket.
                if (!value(*v)) return false;
                a.push_back(v);
                ws();
                if (s[i] == ',') {
                    ++i;
                    continue;
                }
                if (s[i++] != ']') return false;
                out.v = a;
                return true;
            }
        }
        if (c == '"') {
            std::string str;
            if (!string(str)) return false;
            out.v = str;
            return true;
        }
        if (lit("true")) {
            out.v = true;
            return true;
        }
        if (lit("false")) {
            out.v = false;
            return true;
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t used = 0;
            // stoll stops at the first character that is not part of the integer and reports the
            // length in used: "-12," gives -12 and moves i by 3. A fraction such as 1.5 leaves i
            // on the point, which the caller then rejects.
            out.v = std::stoll(s.substr(i), &used);
            i += used;
            return true;
        }
        return false;
    }
    std::string s;
    std::size_t i = 0;
};

// UTF-16 text of the factory's records as UTF-8; the module's texts are ASCII, anything else
// shows as '?' and fails the comparison.
template <std::size_t N>
std::string narrow(const char16 (&field)[N]) {
    std::string s;
    for (std::size_t i = 0; i < N && field[i] != 0; ++i) s += field[i] < 0x80 ? static_cast<char>(field[i]) : '?';
    return s;
}

// Puts the JSON list into the single-string form the factory uses: ["Fx", "Reverb"] becomes
// "Fx|Reverb".
std::string joined(const Array& parts) {
    std::string s;
    for (const auto& p : parts) s += (s.empty() ? "" : "|") + p->str();
    return s;
}

TEST(ModuleInfo, SaysWhatTheFactoryAnswers) {
    std::ifstream in(std::string(TAVREL_BUNDLE) + "/Contents/Resources/moduleinfo.json");
    ASSERT_TRUE(in) << "no moduleinfo.json in the bundle";
    std::stringstream text;
    text << in.rdbuf();
    Value doc;
    ASSERT_TRUE(Reader(text.str()).parse(doc)) << "moduleinfo.json is not valid JSON";

    kelvra::testing::LoadedModule mod(TAVREL_SO);
    ASSERT_TRUE(mod.ok()) << mod.error();
    IPluginFactory* f = mod.factory();
    PFactoryInfo fi{};
    ASSERT_EQ(f->vtbl->getFactoryInfo(f, &fi), kResultOk);

    EXPECT_EQ(doc["Name"].str(), "Tavrel");
    EXPECT_EQ(doc["Version"].str(), "1.0.0");
    const Value& factory = doc["Factory Info"];
    EXPECT_EQ(factory["Vendor"].str(), fi.vendor);
    EXPECT_EQ(factory["URL"].str(), fi.url);
    EXPECT_EQ(factory["E-Mail"].str(), fi.email);
    ASSERT_TRUE(factory["Flags"]["Unicode"].isBool());
    EXPECT_EQ(factory["Flags"]["Unicode"].boolean(), (fi.flags & kUnicode) != 0);
    EXPECT_EQ(factory["Flags"]["Classes Discardable"].boolean(), (fi.flags & kClassesDiscardable) != 0);
    EXPECT_EQ(factory["Flags"]["Component Non Discardable"].boolean(), (fi.flags & kComponentNonDiscardable) != 0);

    void* obj = nullptr;
    // A successful query adds a reference, which is given back by the release after the class
    // loop.
    ASSERT_EQ(f->vtbl->queryInterface(f, reinterpret_cast<const char*>(IID_IPluginFactory3.data()), &obj), kResultOk);
    auto* f3 = static_cast<IPluginFactory3*>(obj);
    const Array& classes = doc["Classes"].arr();
    const int n = f3->vtbl->countClasses(f3);
    // Both sizes are asserted before the loop because i indexes the JSON list, the factory and the
    // product's classes alike; entries are matched by position, not by name.
    ASSERT_EQ(static_cast<int>(classes.size()), n);
    const kelvra::runtime::Product product = tavrel::processor::classes(nullptr);
    ASSERT_EQ(product.Classes.size(), classes.size());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("class " + std::to_string(i));
        PClassInfo2 ci{};
        ASSERT_EQ(f3->vtbl->getClassInfo2(f3, i, &ci), kResultOk);
        PClassInfoW cw{};
        ASSERT_EQ(f3->vtbl->getClassInfoUnicode(f3, i, &cw), kResultOk);
        const Value& c = *classes[static_cast<std::size_t>(i)];
        EXPECT_EQ(c["CID"].str(), kelvra::testing::hex(ci.cid, 16));
        EXPECT_EQ(c["Category"].str(), ci.category);
        EXPECT_EQ(c["Name"].str(), ci.name);
        EXPECT_EQ(c["Name"].str(), narrow(cw.name));
        EXPECT_EQ(c["Vendor"].str(), ci.vendor);
        EXPECT_EQ(c["Vendor"].str(), narrow(cw.vendor));
        EXPECT_EQ(c["Version"].str(), ci.version);
        EXPECT_EQ(c["Version"].str(), narrow(cw.version));
        EXPECT_EQ(c["SDKVersion"].str(), ci.sdkVersion);
        EXPECT_EQ(c["SDKVersion"].str(), narrow(cw.sdkVersion));
        EXPECT_EQ(joined(c["Sub Categories"].arr()), ci.subCategories);
        // The Unicode record keeps its sub-categories in 8-bit characters, so this field needs no
        // narrow().
        EXPECT_EQ(joined(c["Sub Categories"].arr()), cw.subCategories);
        EXPECT_EQ(c["Class Flags"].num(), ci.classFlags);
        EXPECT_EQ(c["Cardinality"].num(), ci.cardinality);
        // arr() would show a missing list as an empty one, so the type itself is checked.
        EXPECT_TRUE(std::holds_alternative<Array>(c["Snapshots"].v));
        // And what the reverb registers for the class.
        const kelvra::framework::Info info = product.Classes[static_cast<std::size_t>(i)]->GetInfo();
        EXPECT_EQ(c["Name"].str(), info.Name);
        EXPECT_EQ(c["Vendor"].str(), info.Vendor);
        EXPECT_EQ(c["Version"].str(), info.Version);
        // The product's Category holds the joined sub-categories, not the text stored under the
        // JSON key "Category".
        EXPECT_EQ(joined(c["Sub Categories"].arr()), info.Category);
    }
    // Exactly one reference must remain, the one that existed before the query.
    EXPECT_EQ(f3->vtbl->release(f3), 1u);

    // What the product promises, independently of both sides above: the class IDs hosts
    // store, and the same category, vendor, version and sub-categories for every class.
    const std::map<std::string, std::string> ids = {
        {"Tavrel", "1FD04F8395BA4D21BB3E49980E9B1830"},
        {"Tavrel (2009)", "13103C3236D04BAFABCDC81953531C36"},
        {"Tavrel (Retained)", "480C706A75A043889337C0279D76E0AB"},
        {"Tavrel (Clean)", "BC709A1ED9A34C4CB90CC6703DAC9293"},
    };
    std::size_t known = 0;
    for (const auto& entry : classes) {
        const Value& c = *entry;
        SCOPED_TRACE(c["Name"].str());
        // A class with an unlisted name skips the ID check, but a renamed one lowers known and
        // fails the count after the loop.
        if (auto id = ids.find(c["Name"].str()); id != ids.end()) {
            EXPECT_EQ(c["CID"].str(), id->second);
            ++known;
        }
        EXPECT_EQ(c["Category"].str(), "Audio Module Class");
        EXPECT_EQ(c["Vendor"].str(), "Orvalle");
        EXPECT_EQ(c["Version"].str(), "1.0.0");
        EXPECT_EQ(c["SDKVersion"].str(), "VST 3.7.14");
        EXPECT_EQ(joined(c["Sub Categories"].arr()), "Fx|Reverb");
        EXPECT_EQ(c["Class Flags"].num(), 0);
        EXPECT_TRUE(std::holds_alternative<Array>(c["Snapshots"].v));
        EXPECT_EQ(c["Cardinality"].num(), kManyInstances);
    }
    EXPECT_EQ(known, ids.size()) << "a released class is missing";
    // Hosts list the classes in the factory's order, which never changes.
    const char* order[] = {"Tavrel", "Tavrel (2009)", "Tavrel (Retained)", "Tavrel (Clean)"};
    // Asserted first so that order[i] stays within its bounds below.
    ASSERT_EQ(classes.size(), std::size(order));
    for (std::size_t i = 0; i < classes.size(); ++i) EXPECT_EQ((*classes[i])["Name"].str(), order[i]);
}

}  // namespace
