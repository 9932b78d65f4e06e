// Every seed and every kept fuzz finding, replayed through the fuzz targets' own checks in
// the normal build: fuzz/corpus/<target>/* and fuzz/regressions/<target>/*. A check that
// fails aborts the binary, which fails the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int fuzzStateLoad(const std::uint8_t* data, std::size_t size);
extern "C" int fuzzClapStateLoad(const std::uint8_t* data, std::size_t size);
extern "C" int fuzzReadAll(const std::uint8_t* data, std::size_t size);
extern "C" int fuzzParamString(const std::uint8_t* data, std::size_t size);
extern "C" int fuzzPresetRead(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using Target = int (*)(const std::uint8_t*, std::size_t);

// Replays every file under fuzz/<kind>/<target>; answers how many there were.
int replay(const char* kind, const char* target, Target run) {
    const fs::path dir = fs::path(KELVRA_SOURCE_DIR) / "fuzz" / kind / target;
    if (!fs::exists(dir)) return 0;
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream f(e.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().string());
        EXPECT_EQ(run(bytes.data(), bytes.size()), 0);
        ++n;
    }
    return n;
}

struct Case {
    const char* target;
    Target run;
};
const Case cases[] = {{"state_load", fuzzStateLoad},
                      {"clap_state_load", fuzzClapStateLoad},
                      {"read_all", fuzzReadAll},
                      {"param_string", fuzzParamString},
                      {"preset_read", fuzzPresetRead}};

TEST(FuzzReplay, SeedCorpusPassesEveryCheck) {
    for (const Case& c : cases) EXPECT_GT(replay("corpus", c.target, c.run), 0) << c.target << ": no seeds";
}

TEST(FuzzReplay, KeptFindingsStayFixed) {
    for (const Case& c : cases) replay("regressions", c.target, c.run);
}

}  // namespace
