// tavrel-moduleinfo BUNDLE: writes BUNDLE/Contents/Resources/moduleinfo.json. It runs the
// reverb's own registration and reads the factory and its classes back through the factory
// object the module's GetPluginFactory hands to hosts (getFactoryInfo, and getClassInfo2 of
// IPluginFactory2 for each class), so the file says exactly what the module reports. Hosts
// read the file to learn the classes without loading the module.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelvra/abi/vst3.h"
#include "kelvra/vst3/trampolines_factory.h"
#include "plugins/reverb/tavrel/processor/classes.h"

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // The escape is six characters and a terminator, so seven of the eight bytes are used.
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Turns a bar-separated list into a JSON array of strings: "Fx|Reverb" gives ["Fx", "Reverb"].
// Empty input gives [], because the loop is then never entered. A trailing bar gives an empty last
// element, as start == s.size() still passes the loop test.
std::string subCategories(const std::string& s) {
    std::string out = "[";
    std::size_t start = 0;
    while (start <= s.size() && !s.empty()) {
        const std::size_t bar = s.find('|', start);
        const std::string part = s.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        // At length 1 the output holds just the opening bracket, so the first element gets no
        // comma.
        out += (out.size() > 1 ? ", " : "") + quoted(part);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out + "]";
}

// A fixed text field of the factory's records: up to its first zero byte or its end.
template <std::size_t N>
std::string text(const char (&field)[N]) {
    // The length is bounded by N because a field filled to its last byte has no terminator to stop
    // at.
    return std::string(field, strnlen(field, N));
}

const char* boolean(bool b) { return b ? "true" : "false"; }

// Writes the 16 bytes in memory order as 32 upper-case digits. The cast matters where char is
// signed: 0x9A would otherwise be widened to FFFFFF9A and cut to "FF" by the three-byte buffer.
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
    // The whole text is built in memory inside the try block, so a std::exception from the factory
    // queries ends the run before any folder or file is touched.
    const std::string bundle = argv[1];
    std::string json;
    try {
        tavrel::processor::classes(nullptr).MustRegister();
        std::string name = bundle;
        while (name.size() > 1 && name.back() == '/') name.pop_back();
        // With no slash in the path, find_last_of returns npos, and npos + 1 wraps to 0, which
        // keeps the whole name. "out/Tavrel.vst3/" has lost its trailing slash by now, becomes
        // "Tavrel.vst3" here and "Tavrel" on the next line.
        name = name.substr(name.find_last_of('/') + 1);
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
        using namespace kelvra::abi;
        IPluginFactory* factory = kelvra::vst3::GetPluginFactory();
        if (!factory) throw std::runtime_error("no factory");
        void* obj = nullptr;
        // A successful queryInterface hands back a reference of its own, so the first pointer can
        // be released right after the call, whatever the answer was.
        const tresult answered =
            factory->vtbl->queryInterface(factory, reinterpret_cast<const char*>(IID_IPluginFactory2.data()), &obj);
        factory->vtbl->release(factory);
        if (answered != kResultOk || !obj) throw std::runtime_error("the factory does not answer IPluginFactory2");
        auto* f = static_cast<IPluginFactory2*>(obj);
        // Gives that reference back on each way out of the try block, including the throws below.
        struct releasing {
            IPluginFactory2* f;
            ~releasing() { f->vtbl->release(f); }
        } hold{f};
        PFactoryInfo fi{};
        if (f->vtbl->getFactoryInfo(f, &fi) != kResultOk) throw std::runtime_error("no factory info");
        const std::int32_t n = f->vtbl->countClasses(f);
        // A negative count is taken as zero here, and the loop below does not run for it either.
        // The records start zeroed.
        std::vector<PClassInfo2> classes(static_cast<std::size_t>(n > 0 ? n : 0));
        for (std::int32_t i = 0; i < n; ++i)
            if (f->vtbl->getClassInfo2(f, i, &classes[static_cast<std::size_t>(i)]) != kResultOk)
                throw std::runtime_error("class " + std::to_string(i) + " has no class info");
        // The top-level version is that of the first class, or empty when there are no classes.
        const std::string version = classes.empty() ? "" : text(classes[0].version);
        json += "{\n";
        json += "  \"Name\": " + quoted(name) + ",\n";
        json += "  \"Version\": " + quoted(version) + ",\n";
        json += "  \"Factory Info\": {\n";
        json += "    \"Vendor\": " + quoted(text(fi.vendor)) + ",\n";
        json += "    \"URL\": " + quoted(text(fi.url)) + ",\n";
        json += "    \"E-Mail\": " + quoted(text(fi.email)) + ",\n";
        json += "    \"Flags\": {\n";
        // The std::string is needed because a literal and the const char* from boolean() cannot be
        // added to each other.
        json += std::string("      \"Unicode\": ") + boolean(fi.flags & kUnicode) + ",\n";
        json += std::string("      \"Classes Discardable\": ") + boolean(fi.flags & kClassesDiscardable) + ",\n";
        json +=
            std::string("      \"Component Non Discardable\": ") + boolean(fi.flags & kComponentNonDiscardable) + "\n";
        json += "    }\n  },\n";
        json += "  \"Compatibility\": [],\n";
        json += "  \"Classes\": [";
        for (std::size_t i = 0; i < classes.size(); ++i) {
            const PClassInfo2& c = classes[i];
            // The separator goes before each element but the first, since JSON allows no comma
            // after the last one.
            json += i == 0 ? "\n" : ",\n";
            json += "    {\n";
            json += "      \"CID\": " + quoted(hex(c.cid)) + ",\n";
            json += "      \"Category\": " + quoted(text(c.category)) + ",\n";
            json += "      \"Name\": " + quoted(text(c.name)) + ",\n";
            json += "      \"Vendor\": " + quoted(text(c.vendor)) + ",\n";
            json += "      \"Version\": " + quoted(text(c.version)) + ",\n";
            json += "      \"SDKVersion\": " + quoted(text(c.sdkVersion)) + ",\n";
            json += "      \"Sub Categories\": " + subCategories(text(c.subCategories)) + ",\n";
            json += "      \"Class Flags\": " + std::to_string(c.classFlags) + ",\n";
            json += "      \"Cardinality\": " + std::to_string(c.cardinality) + ",\n";
            json += "      \"Snapshots\": []\n";
            json += "    }";
        }
        json += "\n  ]\n}\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel-moduleinfo: %s\n", e.what());
        return 1;
    }
    const std::string dir = bundle + "/Contents/Resources";
    // mkdir makes one level at a time, so the parent comes first. The results are not checked: the
    // folders often exist already, and a real failure shows when the file is opened. The bundle
    // folder itself is not created here.
    mkdir((bundle + "/Contents").c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/moduleinfo.json";
    // The temporary file sits in the same folder, so the rename stays on one file system and
    // replaces an earlier moduleinfo.json in one step.
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    // The order counts: buffered data may fail to reach the disk only at fclose, so its result is
    // tested before the rename puts the file in place.
    if (!f || std::fwrite(json.data(), 1, json.size(), f) != json.size() || std::fclose(f) != 0 ||
        std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "tavrel-moduleinfo: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
