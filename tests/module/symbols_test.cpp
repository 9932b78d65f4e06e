// What the built module and the LV2 bundle's DSP and UI objects show the dynamic loader:
// exactly their exports, an old enough glibc, and only the libraries every Linux desktop has
// (the DSP object not even X11, PNG or zlib).
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The VST 3 module and the LV2 bundle's two objects: what each exports and may link.
struct object {
    const char* path;
    std::set<std::string> exports;
    std::set<std::string> libraries;
};

const object objects[] = {
    {TAVREL_SO,
     {"GetPluginFactory", "ModuleEntry", "ModuleExit"},
     {"libc.so.6", "libm.so.6", "libgcc_s.so.1", "libxcb.so.1", "libpng16.so.16", "libz.so.1", "ld-linux-x86-64.so.2"}},
    {TAVREL_LV2_SO, {"lv2_descriptor"}, {"libc.so.6", "libm.so.6", "libgcc_s.so.1", "ld-linux-x86-64.so.2"}},
    {TAVREL_LV2_UI_SO,
     {"lv2ui_descriptor"},
     {"libc.so.6", "libm.so.6", "libgcc_s.so.1", "libxcb.so.1", "libpng16.so.16", "libz.so.1", "ld-linux-x86-64.so.2"}},
};

TEST(ModuleSymbols, ExactlyTheExportsAndNoUniqueSymbols) {
    for (const object& o : objects) {
        SCOPED_TRACE(o.path);
        std::string table = run(std::string("readelf --dyn-syms -W '") + o.path + "'");
        ASSERT_FALSE(table.empty());
        std::set<std::string> defined;
        std::istringstream lines(table);
        std::string line;
        // Num: Value Size Type Bind Vis Ndx Name
        std::regex row(R"(^\s*\d+:\s+[0-9a-f]+\s+\d+\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*(\S*))");
        while (std::getline(lines, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, row)) continue;
            EXPECT_NE(m[2], "UNIQUE") << line;
            if (m[4] != "UND" && !m[5].str().empty()) defined.insert(m[5]);
        }
        EXPECT_EQ(defined, o.exports);
    }
}

TEST(ModuleSymbols, NeedsNoGlibcNewerThan2_34) {
    for (const object& o : objects) {
        SCOPED_TRACE(o.path);
        std::string table = run(std::string("objdump -T '") + o.path + "'");
        ASSERT_FALSE(table.empty());
        std::regex version(R"(GLIBC_(\d+)\.(\d+)(?:\.(\d+))?)");
        int worst[2] = {0, 0};
        for (auto it = std::sregex_iterator(table.begin(), table.end(), version); it != std::sregex_iterator(); ++it) {
            int major = std::stoi((*it)[1]), minor = std::stoi((*it)[2]);
            if (major > worst[0] || (major == worst[0] && minor > worst[1])) worst[0] = major, worst[1] = minor;
        }
        EXPECT_EQ(worst[0], 2);
        EXPECT_LE(worst[1], 34) << "object needs GLIBC_2." << worst[1];
    }
}

TEST(ModuleSymbols, NeedsOnlySystemLibraries) {
#ifdef KELVRA_SANITIZED
    GTEST_SKIP() << "a sanitizer build links its runtime";
#endif
    for (const object& o : objects) {
        SCOPED_TRACE(o.path);
        std::string dyn = run(std::string("readelf -d -W '") + o.path + "'");
        std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
        int count = 0;
        for (auto it = std::sregex_iterator(dyn.begin(), dyn.end(), needed); it != std::sregex_iterator(); ++it) {
            ++count;
            EXPECT_TRUE(o.libraries.count((*it)[1])) << (*it)[1];
        }
        EXPECT_GT(count, 0);
        EXPECT_EQ(dyn.find("libstdc++"), std::string::npos);
    }
}

// Tavrel.clap: only the entry object "clap_entry" (a 40-byte global data object), the same old
// enough glibc, the same system libraries and no C++ library.
TEST(ModuleSymbols, TheClapModuleExportsOnlyItsEntryObject) {
    const std::string table = run("readelf --dyn-syms -W '" TAVREL_CLAP "'");
    ASSERT_FALSE(table.empty());
    std::istringstream lines(table);
    std::string line;
    // Num: Value Size Type Bind Vis Ndx Name
    std::regex row(R"(^\s*\d+:\s+[0-9a-f]+\s+(\d+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*(\S*))");
    std::set<std::string> defined;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        EXPECT_NE(m[3], "UNIQUE") << line;
        if (m[5] == "UND" || m[6].str().empty()) continue;
        defined.insert(m[6]);
        if (m[6] == "clap_entry") {
            EXPECT_EQ(m[2], "OBJECT") << line;
            EXPECT_EQ(m[3], "GLOBAL") << line;
            EXPECT_EQ(m[1], "40") << line;
        }
    }
    EXPECT_EQ(defined, std::set<std::string>{"clap_entry"});
    const std::string versions = run("objdump -T '" TAVREL_CLAP "'");
    std::regex glibc(R"(GLIBC_2\.(\d+))");
    for (auto it = std::sregex_iterator(versions.begin(), versions.end(), glibc); it != std::sregex_iterator(); ++it)
        EXPECT_LE(std::stoi((*it)[1]), 34) << (*it)[0];
    const std::string dyn = run("readelf -d -W '" TAVREL_CLAP "'");
    EXPECT_NE(dyn.find("libxcb.so.1"), std::string::npos);
    EXPECT_EQ(dyn.find("libstdc++"), std::string::npos);
}

}  // namespace
