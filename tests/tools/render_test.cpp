// tavrel-render as a user runs it: the built program on the built bundle, checked by its exit
// status, its messages and the files it writes.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Result {
    int status = -1;  // exit status; -1 if the program did not exit normally
    std::string out;  // standard output and standard error together
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result run(const std::vector<std::string>& args) {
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

Audio load(const std::string& path) {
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

float peak(const std::vector<float>& s, std::size_t from = 0) {
    float p = 0;
    for (std::size_t i = from; i < s.size(); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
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

TEST_F(Render, ErrorsExitNonZeroWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::string out = file("x.wav");
    const std::vector<Case> cases = {
        {{"--bundle", file("Missing.vst3"), out}, 1, "no bundle at"},
        {with({"--class", "Tavrel (1999)", out}), 1, "no class \"Tavrel (1999)\""},
        {with({"--set", "Size=40", out}), 1, "no parameter \"Size\""},
        {with({"--set", "Decay=101", out}), 1, "outside 0 to 100"},
        {with({"--set", "Decay=lots", out}), 2, "is not a number"},
        {with({"--program", "Cathedral", out}), 1, "no program \"Cathedral\""},
        {with({"--program", "4", out}), 1, "no program \"4\""},
        {with({file("absent.wav"), out}), 1, "cannot read"},
        {with({"--rate", "4000", out}), 1, "does not support a sample rate of 4000 Hz"},
        {with({"--rate", "768000", out}), 1, "does not support a sample rate of 768000 Hz"},
        {with({file("out.mp9")}), 2, "cannot tell the file type"},
        {with({"--block", "0", out}), 2, "--block"},
        {with({"--frobnicate", out}), 2, "unknown option"},
        {with({}), 2, "give [IN] OUT"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // An unreadable input: a file that is not audio.
    const std::string junk = file("junk.wav");
    FILE* f = std::fopen(junk.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a sound file", f);
    std::fclose(f);
    const Result r = run(with({junk, out}));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("cannot read"), std::string::npos) << r.out;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output is written after a failure";
}

TEST_F(Render, ShortDemoRenderIsWrittenAndNotSilent) {
    const std::string out = file("demo.wav");
    const Result r = run(with({"--rate", "44100", "--tail", "0.5", "--set", "Decay=80", out}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("peak"), std::string::npos);
    EXPECT_NE(r.out.find("RMS"), std::string::npos);
    const Audio a = load(out);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.rate, 44100);
    const Audio dry = [&] {
        const Result d = run(with({"--demo-signal", "--rate", "44100", file("signal.wav")}));
        EXPECT_EQ(d.status, 0) << d.out;
        return load(file("signal.wav"));
    }();
    ASSERT_TRUE(dry.ok);
    // The demo plus exactly half a second of tail, with reverb energy in the tail.
    EXPECT_EQ(a.samples.size(), dry.samples.size() + 2 * 22050);
    EXPECT_GT(peak(a.samples), 0.05f);
    EXPECT_GT(peak(a.samples, dry.samples.size()), 1e-3f);
}

TEST_F(Render, DryOnlyGivesTheInputBackExactly) {
    const Result d = run(with({"--demo-signal", file("in.wav")}));
    ASSERT_EQ(d.status, 0) << d.out;
    const Result r = run(with({"--set", "Dry=100", "--set", "Wet=0", "--tail", "0", file("in.wav"), file("out.wav")}));
    ASSERT_EQ(r.status, 0) << r.out;
    const Audio in = load(file("in.wav")), out = load(file("out.wav"));
    ASSERT_TRUE(in.ok && out.ok);
    ASSERT_EQ(in.samples.size(), out.samples.size());
    EXPECT_EQ(in.samples, out.samples);
}

TEST_F(Render, MeasuredTailEndsBelowMinus90dB) {
    const std::string out = file("tail.wav");
    const Result r = run(with({"--set", "Decay=60", out}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("below -90 dBFS"), std::string::npos) << r.out;
    const Audio a = load(out);
    ASSERT_TRUE(a.ok);
    const std::size_t window = 2 * static_cast<std::size_t>(0.2 * a.rate);
    ASSERT_GT(a.samples.size(), window);
    EXPECT_LT(peak(a.samples, a.samples.size() - window), std::pow(10.0f, -90.0f / 20));
    // A wet-free render ends right after the input: the tail is that one window.
    const Result dry = run(with({"--set", "Wet=0", file("dry.wav")}));
    ASSERT_EQ(dry.status, 0) << dry.out;
    const Audio b = load(file("dry.wav"));
    ASSERT_TRUE(b.ok);
    EXPECT_LT(b.samples.size(), a.samples.size());
}

TEST_F(Render, ParamsListsTheEightParametersAndProgram) {
    const Result r = run(with({"--params"}));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* name : {"Dry", "Wet", "Pre-Delay", "Decay", "Damping Frequency", "Input Diffusion",
                             "Decay Diffusion", "Modulation", "Program"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name << "\n" << r.out;
    EXPECT_NE(r.out.find("20 to 20000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("program-change"), std::string::npos) << r.out;
    const Result p = run(with({"--programs"}));
    ASSERT_EQ(p.status, 0) << p.out;
    EXPECT_EQ(p.out, "0  Default\n1  Small Room\n2  Large Hall\n3  Random 23\n");
}

TEST_F(Render, ProgramByNameOrIndexAndEveryClass) {
    ASSERT_EQ(run(with({"--program", "Large Hall", "--tail", "1", file("a.wav")})).status, 0);
    ASSERT_EQ(run(with({"--program", "2", "--tail", "1", file("b.wav")})).status, 0);
    const Audio a = load(file("a.wav")), b = load(file("b.wav"));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.samples, b.samples);
    for (const char* cls : {"Tavrel", "Tavrel (2009)", "Tavrel (Retained)"}) {
        const Result r = run(with({"--class", cls, "--tail", "0.25", file("c.flac")}));
        EXPECT_EQ(r.status, 0) << cls << "\n" << r.out;
        const Audio c = load(file("c.flac"));
        ASSERT_TRUE(c.ok) << cls;
        EXPECT_GT(peak(c.samples), 0.05f) << cls;
    }
}

}  // namespace
