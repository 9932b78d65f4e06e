// What the tests of tavrel-render share: running the built program on the built bundle, the
// sound files it reads and writes, and a fresh folder per test.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace rendertest {

struct Result {
    int status = -1;  // exit status; -1 if the program did not exit normally
    std::string out;  // standard output and standard error together
};

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline Result run(const std::vector<std::string>& args) {
    std::string cmd = quote(TAVREL_RENDER);
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct Audio {
    int channels = 0, rate = 0;
    std::vector<float> samples;  // interleaved
    bool ok = false;
};

inline Audio load(const std::string& path) {
    Audio a;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return a;
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    a.ok = sf_readf_float(f, a.samples.data(), info.frames) == info.frames;
    sf_close(f);
    return a;
}

// Interleaved samples into a file; the format as libsndfile takes it.
inline bool save(const std::string& path, int rate, int channels, const std::vector<float>& samples,
                 int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

inline std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The names in a folder that start with a dot: the renderer's temporary files.
inline std::vector<std::string> hidden(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (const std::string n = e.path().filename().string(); n[0] == '.') names.push_back(n);
    return names;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavrel-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (!dir.empty()) std::system(("rm -rf " + quote(dir)).c_str());
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::vector<std::string> with(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--bundle", TAVREL_BUNDLE});
        return args;
    }
    std::string dir;
};

}  // namespace rendertest
