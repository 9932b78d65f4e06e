// tavrel-render as a user runs it: the built program on the built bundle, checked by its exit
// status, its messages and the files it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render_harness.h"

namespace {

using namespace rendertest;

// The number after `label` in `text`; NaN if it is not there.
double after(const std::string& text, const std::string& label) {
    // The first occurrence of the label counts. strtod then skips the blanks after it and stops at
    // the first character that is no part of a number, so a unit after the value does no harm.
    const auto at = text.find(label);
    // NaN makes the caller fail by itself: it is near to, equal to, greater than and less than
    // nothing, so a label missing from the report cannot pass as a measured value.
    if (at == std::string::npos) return NAN;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The largest absolute sample from index `from` to the end. The index counts single samples, so in
// interleaved stereo a position in frames has to be doubled first. An empty range gives 0.
float peak(const std::vector<float>& s, std::size_t from = 0) {
    float p = 0;
    for (std::size_t i = from; i < s.size(); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

TEST_F(Render, ErrorsExitNonZeroWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Nearly every case names this one file as its output, and it must not exist before the loop,
    // because its absence is what shows that nothing was written.
    const std::string out = file("x.wav");
    // Status 2 stands for a command line that is wrong in itself, status 1 for a well-formed
    // request that cannot be carried out. So "Decay=lots" gives 2, as it is not a number, while
    // "Decay=101" gives 1, as it is a number outside the parameter's range.
    const std::vector<Case> cases = {
        {{"--bundle", file("Missing.vst3"), "--demo", out}, 1, "no bundle at"},
        {with({"--demo", "--class", "Tavrel (1999)", out}), 1, "no class \"Tavrel (1999)\""},
        {with({"--demo", "--set", "Size=40", out}), 1, "no parameter \"Size\""},
        {with({"--demo", "--set", "Decay=101", out}), 1, "outside 0 to 100"},
        {with({"--demo", "--set", "Decay=lots", out}), 2, "is not a number"},
        {with({"--demo", "--program", "Cathedral", out}), 1, "no program \"Cathedral\""},
        {with({"--demo", "--program", "4", out}), 1, "no program \"4\""},
        {with({"--demo", "--program", "", out}), 2, "--program needs a name"},
        {with({file("absent.wav"), out}), 1, "cannot read " + file("absent.wav") + ": no such file"},
        {with({"--demo", "--rate", "4000", out}), 1, "does not support a sample rate of 4000 Hz"},
        {with({"--demo", "--rate", "768000", out}), 1, "does not support a sample rate of 768000 Hz"},
        {with({"--demo", file("out.mp9")}), 2, "cannot tell the file type"},
        {with({"--demo", "--block", "0", out}), 2, "--block"},
        {with({"--demo", "--frobnicate", out}), 2, "unknown option"},
        {with({}), 2, "give IN OUT"},
        // The output name forgotten: never the demo rendered over the input.
        {with({out}), 2, "give IN OUT, or --demo OUT"},
        {with({"--demo", file("in.wav"), out}), 2, "--demo takes OUT alone"},
        {with({"--list", "--class", "Nope"}), 1, "no class \"Nope\""},
        {with({"--params", "--program", "Nope"}), 1, "no program \"Nope\""},
        {with({"--analyze", "--plot", file("p.png"), file("silent.wav")}), 1, "cannot read"},
        {with({"--plot", file("p.png"), "--demo", out}), 2, "--plot goes with --analyze"},
    };
    for (const Case& c : cases) {
        // The arguments are joined only to label a failure, since the cases have no names of their
        // own.
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // One line each; a usage error points to --help instead of repeating it.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        if (c.status == 2) {
            EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
        }
        // access returns 0 when the file exists, so any other result means that no output was left
        // behind. The check runs after each case, which ties a stray file to the command that made
        // it.
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output is written after a failure";
    }
    // An unreadable input: a file that is not audio.
    const std::string junk = file("junk.wav");
    // The file exists and has the right extension, so the refusal has to come from its contents
    // and not from its name or a failed lookup.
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
    // The tail is given as a fixed length here, so that the size of the output can be worked out
    // exactly instead of depending on how long the reverb rings.
    const Result r = run(with({"--demo", "--rate", "44100", "--tail", "0.5", "--set", "Decay=80", out}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("peak"), std::string::npos);
    EXPECT_NE(r.out.find("RMS"), std::string::npos);
    const Audio a = load(out);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.rate, 44100);
    // The dry signal is rendered at the same rate to learn where the input ends. The lambda
    // returns a value, so it can only use EXPECT: ASSERT returns without one. A failed run is then
    // caught by the check of dry.ok below.
    const Audio dry = [&] {
        const Result d = run(with({"--demo-signal", "--rate", "44100", file("signal.wav")}));
        EXPECT_EQ(d.status, 0) << d.out;
        return load(file("signal.wav"));
    }();
    ASSERT_TRUE(dry.ok);
    // The demo plus exactly half a second of tail, with reverb energy in the tail.
    EXPECT_EQ(a.samples.size(), dry.samples.size() + 2 * 22050);
    // Half a second at 44100 Hz is 22050 frames, or 44100 samples over two channels. The first
    // peak covers the whole file, the second only those last samples, where the input has ended
    // and what is left comes from the reverb.
    EXPECT_GT(peak(a.samples), 0.05f);
    EXPECT_GT(peak(a.samples, dry.samples.size()), 1e-3f);
}

TEST_F(Render, DryOnlyGivesTheInputBackExactly) {
    const Result d = run(with({"--demo-signal", file("in.wav")}));
    ASSERT_EQ(d.status, 0) << d.out;
    // With Wet at 0, no tail and no --rate, nothing but the dry path is left. The samples are
    // compared for equality without a tolerance, so a gain slightly off 1 or a delay of a single
    // sample fails the test.
    const Result r = run(with({"--set", "Dry=100", "--set", "Wet=0", "--tail", "0", file("in.wav"), file("out.wav")}));
    ASSERT_EQ(r.status, 0) << r.out;
    const Audio in = load(file("in.wav")), out = load(file("out.wav"));
    ASSERT_TRUE(in.ok && out.ok);
    // The lengths are compared first, so that a difference in length is reported as two numbers
    // and not as two long lists of samples.
    ASSERT_EQ(in.samples.size(), out.samples.size());
    EXPECT_EQ(in.samples, out.samples);
}

TEST_F(Render, MeasuredTailEndsBelowMinus90dB) {
    const std::string out = file("tail.wav");
    // No --tail is given, so the program has to find the end of the reverb itself.
    const Result r = run(with({"--demo", "--set", "Decay=60", out}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("below -90 dBFS"), std::string::npos) << r.out;
    const Audio a = load(out);
    ASSERT_TRUE(a.ok);
    // The last 0.2 s in interleaved samples: at 48000 Hz that is 9600 frames, so 19200 samples.
    // Rounding to whole frames before doubling keeps the two channels together.
    const std::size_t window = 2 * static_cast<std::size_t>(0.2 * a.rate);
    // The subtraction below is unsigned. A file shorter than the window would wrap to a huge start
    // index, and peak would then return 0 and pass.
    ASSERT_GT(a.samples.size(), window);
    // -90 dBFS as a linear level is 10 to the power of -4.5, about 0.0000316.
    EXPECT_LT(peak(a.samples, a.samples.size() - window), std::pow(10.0f, -90.0f / 20));
    // A wet-free render ends right after the input: the tail is that one window.
    const Result dry = run(with({"--demo", "--set", "Wet=0", file("dry.wav")}));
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
    // The listing is compared whole, so a change in the order, the numbering or the spacing shows
    // up. The numbers are the ones --program accepts: 2 selects Large Hall in the next test.
    EXPECT_EQ(p.out, "0  Default\n1  Small Room\n2  Large Hall\n3  Random 23\n");
}

TEST_F(Render, ProgramByNameOrIndexAndEveryClass) {
    // Two separate runs, one by name and one by number, must give equal samples. This also needs
    // the render to be repeatable from run to run.
    ASSERT_EQ(run(with({"--demo", "--program", "Large Hall", "--tail", "1", file("a.wav")})).status, 0);
    ASSERT_EQ(run(with({"--demo", "--program", "2", "--tail", "1", file("b.wav")})).status, 0);
    const Audio a = load(file("a.wav")), b = load(file("b.wav"));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.samples, b.samples);
    // Every class writes to the same c.flac, so --force is needed from the second pass on.
    for (const char* cls : {"Tavrel", "Tavrel (2009)", "Tavrel (Retained)", "Tavrel (Clean)"}) {
        const Result r = run(with({"--demo", "--force", "--class", cls, "--tail", "0.25", file("c.flac")}));
        EXPECT_EQ(r.status, 0) << cls << "\n" << r.out;
        const Audio c = load(file("c.flac"));
        ASSERT_TRUE(c.ok) << cls;
        EXPECT_GT(peak(c.samples), 0.05f) << cls;
    }
}

// ---- Files are never lost ----------------------------------------------------------------------

TEST_F(Render, RefusesToOverwriteItsInputOrAnExistingFile) {
    ASSERT_EQ(run(with({"--demo-signal", file("in.wav")})).status, 0);
    // The bytes are kept before any command tries to write over them. All later checks compare
    // against this copy.
    const std::string before = contents(file("in.wav"));
    // The two links give the input other names in different ways: a symbolic link has to be
    // followed to reach the file, while a hard link is a second directory entry for the same
    // inode. Comparing paths as text would miss both.
    ASSERT_EQ(symlink(file("in.wav").c_str(), file("link.wav").c_str()), 0);
    ASSERT_EQ(link(file("in.wav").c_str(), file("hard.wav").c_str()), 0);
    // The folder's name ends in .wav, so the file type can be told from it and the refusal is
    // about the folder itself.
    ASSERT_EQ(mkdir(file("folder.wav").c_str(), 0700), 0);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The same file under other names is recognised by device and inode, with --force too.
    const std::vector<Case> cases = {
        {{file("in.wav"), file("in.wav")}, "is the input file itself"},
        {{file("in.wav"), dir + "/./in.wav"}, "is the input file itself"},
        {{"--force", file("in.wav"), file("link.wav")}, "is the input file itself"},
        {{"-f", file("link.wav"), file("hard.wav")}, "is the input file itself"},
        {{file("in.wav"), file("hard.wav")}, "is the input file itself"},
        {{"--demo", file("in.wav")}, "exists; give --force (-f) to overwrite it"},
        {{"--demo-signal", file("in.wav")}, "exists; give --force (-f) to overwrite it"},
        {{"--demo", file("folder.wav")}, "it is a folder"},
    };
    // The input is compared after each case, so damage is reported under the command that did it
    // and not at the end of the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result r = run(with(c.args));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(contents(file("in.wav")), before);
    }
    // --force replaces an existing file that is not the input.
    ASSERT_EQ(run(with({"--demo-signal", "--rate", "44100", file("old.wav")})).status, 0);
    const Result r = run(with({"--demo", "--force", "--tail", "0", file("old.wav")}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(load(file("old.wav")).rate, 48000);
    EXPECT_TRUE(hidden(dir).empty());
}

TEST_F(Render, AFailedRenderLeavesAnOlderOutputAsItWas) {
    ASSERT_EQ(run(with({"--demo-signal", file("out.wav")})).status, 0);
    const std::string before = contents(file("out.wav"));
    // The plug-in refuses the rate after the output file was opened.
    const Result r = run(with({"--demo", "--force", "--rate", "4000", file("out.wav")}));
    EXPECT_EQ(r.status, 1) << r.out;
    // --force takes the run past the check for an existing file, so the old bytes can only survive
    // if the render goes to another file first and replaces this one at the end.
    EXPECT_EQ(contents(file("out.wav")), before);
    EXPECT_TRUE(hidden(dir).empty()) << "the temporary file is removed";
}

TEST_F(Render, AnInterruptedRenderLeavesNoTraceAndTheOldOutput) {
    ASSERT_EQ(run(with({"--demo-signal", file("out.wav")})).status, 0);
    const std::string before = contents(file("out.wav"));
    // Both signals run through the same steps. The first pass has to leave out.wav as it was,
    // because the second one starts from it.
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // An hour of tail keeps the render busy long enough for the signal to arrive in the middle
        // of it. The strings live in this vector because argv below only points into them, so it
        // must not change until the program is started.
        const std::vector<std::string> args = {TAVREL_RENDER, "--bundle", TAVREL_BUNDLE, "--demo", "--force",
                                               "--tail",      "3600",     "--format",    "16",     file("out.wav")};
        std::vector<char*> argv;
        // posix_spawn wants pointers to non-const char for historical reasons but does not write
        // through them, which is what makes the cast acceptable.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // The argument list ends with a null pointer; the new process has no other way to know
        // where it stops.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's standard output is dropped, so its messages do not mix with the test's own.
        // Standard error stays connected.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        // The program is started directly here because the test needs its process ID while it is
        // still running. argv[0] is used as a path, with no search through PATH.
        ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // Until the temporary file has samples in it.
        bool writing = false;
        // At most 600 waits of 50 ms, so about 30 seconds, before the test gives up on seeing the
        // file grow.
        for (int i = 0; i < 600 && !writing; ++i) {
            for (const std::string& n : hidden(dir)) {
                // The shift binds tighter than the comparison, so the limit is 1048576 bytes,
                // which is far more than a file header takes. A name that has vanished since the
                // folder was listed fails in stat and simply does not count.
                struct stat st {};
                writing = writing || (stat(file(n).c_str(), &st) == 0 && st.st_size > 1 << 20);
            }
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(writing) << "the render writes as it goes";
        // The signal is sent even if no file was seen growing, so that waitpid below has a process
        // that ends and the loop does not hang for the length of the render.
        kill(pid, sig);
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        // The program has to die of the signal itself. An ordinary exit, even with an error
        // status, would not satisfy WIFSIGNALED, and a calling shell could not tell that the run
        // was interrupted.
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig);
        EXPECT_EQ(contents(file("out.wav")), before);
        EXPECT_TRUE(hidden(dir).empty());
    }
}

// ---- True levels -------------------------------------------------------------------------------

TEST_F(Render, IntegerOutputClipsOversAndSaysHowMany) {
    ASSERT_EQ(run(with({"--demo-signal", file("in.wav")})).status, 0);
    const std::vector<std::string> hot = {"--set", "Dry=100", "--set", "Wet=100", "--set", "Decay=95", "--tail", "2"};
    // Each run starts from a fresh copy of the hot settings and puts its own arguments after them,
    // so the renders differ only in format and file name.
    auto hotRender = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = hot;
        args.insert(args.end(), extra.begin(), extra.end());
        return run(with(args));
    };
    // The float render comes first as the reference: it holds values beyond full scale unchanged,
    // so it tells which samples the integer formats must clip and how many there are.
    const Result f = hotRender({file("in.wav"), file("hot.wav")});
    ASSERT_EQ(f.status, 0) << f.out;
    EXPECT_EQ(f.out.find("warning"), std::string::npos) << "float keeps the true values: " << f.out;
    const Audio ref = load(file("hot.wav"));
    ASSERT_TRUE(ref.ok);
    // This counts single samples over both channels, the unit in which the warning counts too. A
    // sample of exactly 1.0 is not an over.
    const auto overs = static_cast<std::size_t>(
        std::count_if(ref.samples.begin(), ref.samples.end(), [](float x) { return std::fabs(x) > 1.0f; }));
    // Without overs the loop below would compare nothing and prove nothing, so the test stops
    // here.
    ASSERT_GT(overs, 0u) << "the render must go over full scale";
    EXPECT_GT(peak(ref.samples), 1.0f);
    for (const char* name : {"hot16.wav", "hot24.wav", "hot16.flac", "hot24.flac", "hot24.aiff"}) {
        SCOPED_TRACE(name);
        const std::string n = name;
        // The word length is taken from the file name: characters 3 and 4 of "hot16.wav" are "16".
        const Result r = hotRender({"--format", n.substr(3, 2), file("in.wav"), file(n)});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("warning: " + std::to_string(overs) + " of " + std::to_string(ref.samples.size()) +
                             " samples clipped"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("the true peak is"), std::string::npos) << r.out;
        const Audio a = load(file(n));
        ASSERT_TRUE(a.ok);
        ASSERT_EQ(a.samples.size(), ref.samples.size());
        // An over stays at full scale with its sign: no wrap-around.
        for (std::size_t i = 0; i < a.samples.size(); ++i)
            if (std::fabs(ref.samples[i]) > 1.0f) {
                // The product checks size and sign at once. A clipped sample near 1.0 times a
                // reference of 1.2 gives about 1.2, while a value that wrapped round to -0.8 gives
                // -0.96 and fails.
                ASSERT_GT(a.samples[i] * ref.samples[i], 0.99f) << "sample " << i;
            }
    }
}

// ---- Streaming ---------------------------------------------------------------------------------

TEST_F(Render, TenMinutesAt384kHzInASmallAddressSpace) {
#if defined(KELVRA_SANITIZED)
    GTEST_SKIP() << "sanitizer runtimes reserve more address space than the limit";
#endif
    // Held in memory as it once was, this render would need about 1.8 GB; 300 MB is far less.
    const std::string out = file("long.flac");
    // ulimit -v counts in KiB, so 307200 is 300 MiB. exec lets the program take the shell's place,
    // so it runs under the limit and its exit status is the one pclose returns. The demo fills the
    // 8 seconds that 592 seconds of tail leave of the 600.
    std::string cmd = "ulimit -v 307200 && exec " + quote(TAVREL_RENDER) + " --bundle " + quote(TAVREL_BUNDLE) +
                      " --demo --rate 384000 --tail 592 --format 16 " + quote(out) + " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    // pclose waits for the program and returns a wait status, not a plain exit code, hence the
    // macros. It comes after the output has been read to its end, so the program cannot block on a
    // full pipe.
    const int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << r.out;
    // libsndfile wants this structure zeroed before it opens a file for reading and then fills it
    // from the file. The length and rate are known without loading any samples.
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, 384000);
    EXPECT_EQ(info.frames, 600LL * 384000);
    EXPECT_NE(r.out.find("600.000 s"), std::string::npos) << r.out;
}

// ---- Sample rates ------------------------------------------------------------------------------

// The frequency of a sine from its rising zero crossings (interpolated), over the middle of it.
double pitch(const std::vector<float>& left, double rate) {
    // Positions of the rising crossings, in fractions of a sample. With -0.1 at index i and 0.3 at
    // the next, the straight line between them crosses zero at i + 0.1 / 0.4, so i + 0.25.
    std::vector<double> at;
    // The first and last tenth are left out, because a resampling filter can disturb the signal
    // near its ends.
    for (std::size_t i = left.size() / 10; i + 1 < left.size() * 9 / 10; ++i)
        if (left[i] < 0 && left[i + 1] >= 0) at.push_back(static_cast<double>(i) + left[i] / (left[i] - left[i + 1]));
    // One crossing spans no period, so there is nothing to divide by; 0 is far enough from any
    // expected pitch to fail the caller.
    if (at.size() < 2) return 0;
    // A run of n crossings holds n - 1 periods. Eleven crossings with 441 samples from first to
    // last at 44100 Hz give 10 * 44100 / 441 = 1000 Hz.
    return static_cast<double>(at.size() - 1) * rate / (at.back() - at.front());
}

TEST_F(Render, RateResamplesAndKeepsLengthAndPitch) {
    // Two seconds, so 88200 frames, with the same 1 kHz sine in both channels.
    const int rate = 44100, frames = 2 * rate;
    std::vector<float> sine(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        sine[2 * static_cast<std::size_t>(i)] = sine[2 * static_cast<std::size_t>(i) + 1] =
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * i / rate));
    ASSERT_TRUE(save(file("sine.wav"), rate, 2, sine));
    struct Case {
        std::vector<std::string> args;
        int outRate;
    };
    // In the first two cases only the processing rate changes, so the output must return to the
    // input's 44100 Hz. The third changes both rates, the last the output rate alone.
    const std::vector<Case> cases = {
        {{"--rate", "96000"}, 44100},
        {{"--rate", "32000"}, 44100},
        {{"--rate", "96000", "--out-rate", "48000"}, 48000},
        {{"--out-rate", "22050"}, 22050},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // args[3] is read only when a second option is present, and then the list has four
        // entries.
        SCOPED_TRACE(args[1] + (args.size() > 2 ? " " + args[3] : ""));
        args.insert(args.end(),
                    {"--set", "Dry=100", "--set", "Wet=0", "--tail", "0", "-f", file("sine.wav"), file("out.wav")});
        const Result r = run(with(args));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("resampled"), std::string::npos) << r.out;
        const Audio a = load(file("out.wav"));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.rate, c.outRate);
        // The length has to scale with the rate: 88200 frames become 96000 at 48000 Hz and 44100
        // at 22050 Hz.
        EXPECT_EQ(a.samples.size() / 2, static_cast<std::size_t>(std::llround(frames * double(c.outRate) / rate)));
        std::vector<float> left(a.samples.size() / 2);
        for (std::size_t i = 0; i < left.size(); ++i) left[i] = a.samples[2 * i];
        EXPECT_NEAR(pitch(left, a.rate), 1000, 0.1);
        // The vector holds one channel, so here the start index of peak is a number of frames. The
        // sine was made with an amplitude of 0.5.
        EXPECT_NEAR(peak(left, left.size() / 10), 0.5f, 0.01f);
    }
    // Processing at the input's own rate is no resampling at all: the same bits as without --rate.
    ASSERT_EQ(run(with({"--tail", "1", file("sine.wav"), file("plain.wav")})).status, 0);
    ASSERT_EQ(run(with({"--tail", "1", "--rate", "44100", file("sine.wav"), file("same.wav")})).status, 0);
    const Audio plain = load(file("plain.wav")), same = load(file("same.wav"));
    ASSERT_TRUE(plain.ok && same.ok);
    EXPECT_EQ(plain.samples, same.samples);
}

// ---- Analysis ----------------------------------------------------------------------------------

TEST_F(Render, AnalyzeMeasuresAKnownDecay) {
    struct Case {
        double t60, onset;
    };
    const int rate = 48000;
    for (const Case c : {Case{1.0, 0}, Case{0.5, 0.02}, Case{2.5, 0.05}}) {
        SCOPED_TRACE(c.t60);
        // Independent noise in each channel, decaying by 60 dB in t60 seconds after the onset.
        std::mt19937 gen(7);
        // The generator is seeded anew for every case, so each case gets the same noise whatever
        // ran before it.
        std::normal_distribution<double> noise(0, 0.3);
        const auto start = static_cast<std::size_t>(c.onset * rate);
        // The decay runs for one and a half times t60 and so reaches -90 dB, which leaves room
        // below the -60 dB point. For a t60 of 1 s that is 72000 frames after the onset.
        const std::size_t frames = start + static_cast<std::size_t>(1.5 * c.t60 * rate);
        std::vector<float> ir(2 * frames, 0.0f);
        for (std::size_t i = start; i < frames; ++i) {
            // The gain falls by 60 dB in t60 seconds: at that time the exponent is -3, and 0.001
            // is -60 dB.
            const double g = std::pow(10.0, -3.0 * static_cast<double>(i - start) / rate / c.t60);
            ir[2 * i] = static_cast<float>(g * noise(gen));
            ir[2 * i + 1] = static_cast<float>(g * noise(gen));
        }
        ASSERT_TRUE(save(file("ir.wav"), rate, 2, ir));
        const Result r = run({"--analyze", file("ir.wav")});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NEAR(after(r.out, "decay (T30 to -60 dB)"), c.t60, 0.05 * c.t60) << r.out;
        // The early decay spans only the first 10 dB, so the noise shows more in it.
        EXPECT_NEAR(after(r.out, "early decay (EDT)"), c.t60, 0.15 * c.t60) << r.out;
        // The line break in front of the band ties the match to the start of a line, so the same
        // text further inside another line is not picked up.
        for (const char* band : {"125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz"})
            EXPECT_NEAR(after(r.out, std::string("\n") + band), c.t60, 0.1 * c.t60) << band << "\n" << r.out;
        // The report gives the onset in milliseconds: 0.02 s has to read as 20, within 1 ms.
        EXPECT_NEAR(after(r.out, "onset"), 1000 * c.onset, 1.0) << r.out;
        // Noise drawn separately for the two channels has next to nothing in common, so the
        // correlation must be close to 0. The 80 inside the label is not mistaken for the result,
        // as reading starts after the label.
        EXPECT_NEAR(after(r.out, "interaural correlation of the tail (from 80 ms after the onset)"), 0, 0.05) << r.out;
    }
}

TEST_F(Render, AnalyzeTheReverbAndPlotIt) {
    const std::string png = file("plot.png");
    // No input file is named, so what gets measured is the reverb of the chosen class.
    const Result r = run(with({"--analyze", "--class", "tavrel (2009)", "--plot", png}));
    ASSERT_EQ(r.status, 0) << r.out;
    const double t30 = after(r.out, "decay (T30 to -60 dB)");
    // The limits are wide on purpose: the true decay is not known here, only that it has to be a
    // plausible one.
    EXPECT_GT(t30, 0.2) << r.out;
    EXPECT_LT(t30, 20) << r.out;
    EXPECT_NE(r.out.find("interaural correlation"), std::string::npos) << r.out;
    // The reverb is measured alone whatever Dry is set to.
    const Result dry = run(with({"--analyze", "--class", "tavrel (2009)", "--set", "Dry=100"}));
    ASSERT_EQ(dry.status, 0) << dry.out;
    // Equality without a tolerance: if any of the dry signal got into the measurement, the printed
    // figures would move.
    EXPECT_EQ(after(dry.out, "decay (T30 to -60 dB)"), t30) << dry.out;
    EXPECT_EQ(after(dry.out, "early decay (EDT)"), after(r.out, "early decay (EDT)")) << dry.out;
    // libpng's simple interface needs the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << image.message;
    // The format is chosen after the header is read and before the buffer is sized, because
    // PNG_IMAGE_SIZE works from the width, the height and the format together.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(image.width, 1200u);
    EXPECT_EQ(image.height, 900u);
    // Sorting lets unique bring the distinct byte values to the front, so the difference is how
    // many there are, 256 at most. The pixels lose their order, so nothing may use the picture
    // after this.
    std::sort(px.begin(), px.end());
    EXPECT_GT(std::unique(px.begin(), px.end()) - px.begin(), 100) << "a picture, not a blank";
    // An existing picture is kept without --force.
    const Result again = run(with({"--analyze", "--plot", png}));
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("exists"), std::string::npos) << again.out;
}

// ---- Smaller things ----------------------------------------------------------------------------

TEST_F(Render, ListingsHonourClassProgramAndSettings) {
    const Result v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    // rfind with position 0 only finds the text at the very start, so this is a test for a prefix.
    EXPECT_EQ(v.out.rfind("tavrel-render ", 0), 0u) << v.out;
    // The Value column after --set, case-insensitive names.
    const Result s =
        run(with({"--params", "--class", "TAVREL (RETAINED)", "--program", "large HALL", "--set", "decay=80"}));
    ASSERT_EQ(s.status, 0) << s.out;
    std::istringstream lines(s.out);
    // Without this flag the test would pass if no line matched and the expectation in the loop
    // never ran.
    bool seen = false;
    for (std::string line; std::getline(lines, line);)
        if (line.find(" Decay  ") != std::string::npos) {
            seen = true;
            // The blanks around the number keep 180 or 0.80 from matching.
            EXPECT_NE(line.find(" 80 "), std::string::npos) << line;
        }
    EXPECT_TRUE(seen) << s.out;
    // A program that draws its values shows what it drew: values other than the defaults.
    const Result rnd = run(with({"--params", "--program", "Random 23"}));
    ASSERT_EQ(rnd.status, 0) << rnd.out;
    std::istringstream rl(rnd.out);
    int differ = 0;
    for (std::string line; std::getline(rl, line);) {
        std::istringstream w(line);
        std::vector<std::string> f;
        for (std::string x; w >> x;) f.push_back(x);
        // Only the rows of parameters may reach the comparison: more than six words, not the
        // header line, not the program parameter. It compares two columns of ten characters at
        // positions 48 and 59, so these must move with the table's layout, and a row shorter than
        // that would make substr throw.
        if (f.size() > 6 && f[0] != "ID" && line.find("program-change") == std::string::npos)
            differ += line.substr(48, 10) != line.substr(59, 10);
    }
    EXPECT_GT(differ, 0) << rnd.out;
    const Result rr = run(with({"--demo", "--program", "random 23", "--tail", "0", file("r.wav")}));
    ASSERT_EQ(rr.status, 0) << rr.out;
    EXPECT_NE(rr.out.find("values Dry"), std::string::npos) << rr.out;
}

TEST_F(Render, SilenceShortInputsAndFileHeaders) {
    // The shortest input that is not empty: a single sample in a single channel.
    ASSERT_TRUE(save(file("one.wav"), 48000, 1, {0.5f}));
    const Result r = run(with({"--set", "Dry=0", "--set", "Wet=0", "--tail", "0", file("one.wav"), file("out.wav")}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("input  " + file("one.wav") + ": 1 sample"), std::string::npos) << r.out;
    // Zero has no level in decibels, since its logarithm is minus infinity, so the report has to
    // use a word instead of a number.
    EXPECT_NE(r.out.find("peak 0 (silent), RMS 0 (silent)"), std::string::npos) << r.out;
    // Float WAV carries the extensible header.
    SF_INFO info{};
    SNDFILE* f = sf_open(file("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
}

}  // namespace
