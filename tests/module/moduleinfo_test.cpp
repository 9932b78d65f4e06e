// Contents/Resources/moduleinfo.json says exactly what the module's factory answers, and for
// the fields the factory does not report (it offers IPluginFactory only) exactly what the
// reverb registers. Hosts that scan from the file alone must see the same classes.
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
#include "plugins/reverb/tavrel/product.h"

namespace {

using namespace kelvra::abi;

// A small strict JSON reader: objects, arrays, strings (with the escapes the writer uses),
// integers, true, false. Enough for this file; anything else fails the parse.
struct Value;
using Object = std::map<std::string, std::shared_ptr<Value>>;
using Array = std::vector<std::shared_ptr<Value>>;
struct Value {
    std::variant<std::nullptr_t, bool, long long, std::string, Array, Object> v;
    const Value& operator[](const std::string& key) const {
        static const Value missing{};
        const auto* o = std::get_if<Object>(&v);
        if (!o) return missing;
        auto it = o->find(key);
        return it == o->end() ? missing : *it->second;
    }
    std::string str() const { return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<none>"; }
    long long num() const { return std::holds_alternative<long long>(v) ? std::get<long long>(v) : -1; }
    const Array& arr() const {
        static const Array none;
        return std::holds_alternative<Array>(v) ? std::get<Array>(v) : none;
    }
    bool isBool() const { return std::holds_alternative<bool>(v); }
    bool boolean() const { return isBool() && std::get<bool>(v); }
};

class Reader {
public:
    explicit Reader(std::string text) : s(std::move(text)) {}
    bool parse(Value& out) {
        if (!value(out)) return false;
        ws();
        return i == s.size();
    }

private:
    void ws() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    bool lit(const char* w) {
        const std::string word(w);
        if (s.compare(i, word.size(), word) != 0) return false;
        i += word.size();
        return true;
    }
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
                    if (i + 4 >= s.size()) return false;
                    out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
                    i += 4;
                    continue;
                }
                if (c != '"' && c != '\\' && c != '/') return false;
            }
            out += c;
        }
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
            out.v = std::stoll(s.substr(i), &used);
            i += used;
            return true;
        }
        return false;
    }
    std::string s;
    std::size_t i = 0;
};

std::string hex(const char* b) {
    std::string s;
    char two[3];
    for (int k = 0; k < 16; ++k) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(b[k]));
        s += two;
    }
    return s;
}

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

    const Array& classes = doc["Classes"].arr();
    const int n = f->vtbl->countClasses(f);
    ASSERT_EQ(static_cast<int>(classes.size()), n);
    const kelvra::product::Product product = tavrel::Product(nullptr);
    ASSERT_EQ(product.Classes.size(), classes.size());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("class " + std::to_string(i));
        PClassInfo ci{};
        ASSERT_EQ(f->vtbl->getClassInfo(f, i, &ci), kResultOk);
        const Value& c = *classes[static_cast<std::size_t>(i)];
        EXPECT_EQ(c["CID"].str(), hex(ci.cid));
        EXPECT_EQ(c["Category"].str(), ci.category);
        EXPECT_EQ(c["Name"].str(), ci.name);
        EXPECT_EQ(c["Cardinality"].num(), ci.cardinality);
        const kelvra::framework::Info info = product.Classes[static_cast<std::size_t>(i)]->GetInfo();
        EXPECT_EQ(c["Vendor"].str(), info.Vendor);
        EXPECT_EQ(c["Version"].str(), info.Version);
        EXPECT_EQ(joined(c["Sub Categories"].arr()), info.Category);
        EXPECT_EQ(c["SDKVersion"].str(), kVstVersionString);
        EXPECT_EQ(c["Class Flags"].num(), 0);
        EXPECT_TRUE(std::holds_alternative<Array>(c["Snapshots"].v));
    }
    // What the product promises, independently of both sides above.
    ASSERT_EQ(classes.size(), 4u);
    const char* ids[4] = {"1FD04F8395BA4D21BB3E49980E9B1830", "13103C3236D04BAFABCDC81953531C36",
                          "480C706A75A043889337C0279D76E0AB", "BC709A1ED9A34C4CB90CC6703DAC9293"};
    const char* names[4] = {"Tavrel", "Tavrel (2009)", "Tavrel (Retained)", "Tavrel (Clean)"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*classes[i])["CID"].str(), ids[i]);
        EXPECT_EQ((*classes[i])["Name"].str(), names[i]);
        EXPECT_EQ((*classes[i])["Category"].str(), "Audio Module Class");
        EXPECT_EQ((*classes[i])["Vendor"].str(), "Orvalle");
        EXPECT_EQ((*classes[i])["Version"].str(), "1.0.0");
        EXPECT_EQ(joined((*classes[i])["Sub Categories"].arr()), "Fx|Reverb");
        EXPECT_EQ((*classes[i])["Cardinality"].num(), kManyInstances);
    }
}

}  // namespace
