// tavrel-moduleinfo BUNDLE: writes BUNDLE/Contents/Resources/moduleinfo.json. It runs the
// reverb's own registration and reads the classes back through the entry functions the
// factory export answers with, so the file can never disagree with the module. Hosts read
// the file to learn the classes without loading the module. The factory answers only class
// ID, cardinality, category and name; sub-categories, vendor and version come from the same
// registration records.
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "kelvra/abi/vst3.h"
#include "kelvra/plugin/wrapper.h"
#include "plugins/reverb/tavrel/product.h"

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string subCategories(const std::string& s) {
    std::string out = "[";
    std::size_t start = 0;
    while (start <= s.size() && !s.empty()) {
        const std::size_t bar = s.find('|', start);
        const std::string part = s.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        out += (out.size() > 1 ? ", " : "") + quoted(part);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out + "]";
}

const char* boolean(bool b) { return b ? "true" : "false"; }

std::string hex(const char* b) {
    std::string s;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(b[i]));
        s += two;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrel-moduleinfo BUNDLE\n");
        return 2;
    }
    const std::string bundle = argv[1];
    std::string json;
    try {
        tavrel::Product(nullptr).MustRegister();
        std::string name = bundle;
        while (name.size() > 1 && name.back() == '/') name.pop_back();
        name = name.substr(name.find_last_of('/') + 1);
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
        char vendor[kelvra::abi::kFactoryVendorSize] = {}, url[kelvra::abi::kFactoryURLSize] = {},
             email[kelvra::abi::kFactoryEmailSize] = {};
        std::int32_t flags = 0;
        kelvra::plugin::GetFactoryInfo(vendor, url, email, &flags);
        const auto classes = kelvra::plugin::factoryClasses();
        const std::int32_t n = kelvra::plugin::CountClasses();
        if (!classes || static_cast<std::size_t>(n) != classes->size()) throw std::runtime_error("class registry");
        const std::string version = n > 0 ? (*classes)[0].plugin->GetInfo().Version : "";
        json += "{\n";
        json += "  \"Name\": " + quoted(name) + ",\n";
        json += "  \"Version\": " + quoted(version) + ",\n";
        json += "  \"Factory Info\": {\n";
        json += "    \"Vendor\": " + quoted(vendor) + ",\n";
        json += "    \"URL\": " + quoted(url) + ",\n";
        json += "    \"E-Mail\": " + quoted(email) + ",\n";
        json += "    \"Flags\": {\n";
        json += std::string("      \"Unicode\": ") + boolean(flags & kelvra::abi::kUnicode) + ",\n";
        json += std::string("      \"Classes Discardable\": ") + boolean(flags & kelvra::abi::kClassesDiscardable) +
                ",\n";
        json += std::string("      \"Component Non Discardable\": ") +
                boolean(flags & kelvra::abi::kComponentNonDiscardable) + "\n";
        json += "    }\n  },\n";
        json += "  \"Compatibility\": [],\n";
        json += "  \"Classes\": [";
        for (std::int32_t i = 0; i < n; ++i) {
            char cid[16] = {}, category[kelvra::abi::kClassCategorySize] = {}, cname[kelvra::abi::kClassNameSize] = {};
            std::int32_t cardinality = 0;
            if (kelvra::plugin::GetClassInfo(i, cid, &cardinality, category, cname) != kelvra::abi::kResultOk)
                throw std::runtime_error("class " + std::to_string(i) + " has no class info");
            const kelvra::framework::Info info = (*classes)[static_cast<std::size_t>(i)].plugin->GetInfo();
            json += i == 0 ? "\n" : ",\n";
            json += "    {\n";
            json += "      \"CID\": " + quoted(hex(cid)) + ",\n";
            json += "      \"Category\": " + quoted(category) + ",\n";
            json += "      \"Name\": " + quoted(cname) + ",\n";
            json += "      \"Vendor\": " + quoted(info.Vendor) + ",\n";
            json += "      \"Version\": " + quoted(info.Version) + ",\n";
            json += "      \"SDKVersion\": " + quoted(kelvra::abi::kVstVersionString) + ",\n";
            json += "      \"Sub Categories\": " + subCategories(info.Category) + ",\n";
            json += "      \"Class Flags\": 0,\n";
            json += "      \"Cardinality\": " + std::to_string(cardinality) + ",\n";
            json += "      \"Snapshots\": []\n";
            json += "    }";
        }
        json += "\n  ]\n}\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel-moduleinfo: %s\n", e.what());
        return 1;
    }
    const std::string dir = bundle + "/Contents/Resources";
    mkdir((bundle + "/Contents").c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/moduleinfo.json";
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f || std::fwrite(json.data(), 1, json.size(), f) != json.size() || std::fclose(f) != 0 ||
        std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "tavrel-moduleinfo: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
