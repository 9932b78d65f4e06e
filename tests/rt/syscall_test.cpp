// The reverb's processing makes no system call. The processing thread installs a seccomp
// filter on itself that traps every system call but the three a thread needs to end and to
// return from the trap's signal; the SIGSYS handler counts what was trapped (and makes the
// call fail with ENOSYS). The test first proves the trap fires on this thread, so it cannot
// pass because the filter did nothing.
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <thread>

#include "harness/clap_reverb.h"
#include "harness/lv2_host.h"
#include "harness/param_changes.h"
#include "harness/process_data.h"
#include "harness/reverb.h"
#include "kelvra/lv2/entries.h"
#include "plugins/reverb/tavrel/lv2/description.h"

namespace kelvra {
namespace {

using namespace kelvra::abi;

std::atomic<int> trapped{0};
std::atomic<long> firstTrapped{-1};

void onSigsys(int, siginfo_t* info, void* context) {
    if (trapped.fetch_add(1) == 0) firstTrapped.store(info->si_syscall);
    auto* uc = static_cast<ucontext_t*>(context);
    uc->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}

// onSigsys as the process's SIGSYS handler for the scope's length.
struct sigsysHandler {
    sigsysHandler() {
        struct sigaction sa {};
        sa.sa_sigaction = onSigsys;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        installed = sigaction(SIGSYS, &sa, &old) == 0;
    }
    ~sigsysHandler() {
        if (installed) sigaction(SIGSYS, &old, nullptr);
    }
    struct sigaction old {};
    bool installed = false;
};

// Traps every system call of the calling thread except rt_sigreturn, exit and exit_group;
// any other architecture than x86-64 kills the thread.
bool trapSystemCallsOnThisThread() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_THREAD),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

TEST(RealTime, ReverbProcessMakesNoSystemCall) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer defers signals and makes calls of its own";
#endif
    sigsysHandler handler;
    ASSERT_TRUE(handler.installed);

    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        testing::Reverb r(cls);
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(r.start(256, 96000), kResultOk);

        testing::ProcessBlock block({2}, {2}, 256);
        block.fillInputs([](int, int ch, int i) { return 0.3 * std::sin(0.02 * i + ch); });
        block.context().state |= kPlaying;
        testing::ParameterChanges automation;
        for (ParamID id = 0; id < 8; ++id)
            for (int32 k = 0; k < 4; ++k)
                automation.add(id, (k * 67 + static_cast<int32>(id) * 5) % 256, (k + id) % 7 / 6.0);
        testing::ParameterChanges programs;
        programs.add(8, 0, 1.0).add(8, 128, 1.0 / 3).add(0, 129, 0.75);
        testing::ProcessBlock silent({2}, {2}, 256);  // silence, and a block shorter than the maximum
        silent.setNumSamples(100);

        bool installed = false;
        int probeTraps = -1;
        long probeResult = 0, probeErrno = 0, probeCall = -1;
        int trapsWhileProcessing = -1;
        long firstWhileProcessing = -1;
        tresult worst = kResultOk;
        std::thread audio([&] {
            installed = trapSystemCallsOnThisThread();
            if (!installed) return;
            // The trap works on this thread: a system call made on purpose is caught and fails.
            trapped = 0;
            firstTrapped = -1;
            probeResult = syscall(SYS_getppid);
            probeErrno = errno;
            probeTraps = trapped.load();
            probeCall = firstTrapped.load();

            trapped = 0;
            firstTrapped = -1;
            IAudioProcessor* a = r.audio;
            for (int i = 0; i < 1500; ++i) {
                block.setInputChanges(i % 4 == 0 ? &programs : &automation);
                tresult res = a->vtbl->process(a, i % 7 == 6 ? silent.data() : block.data());
                if (res != kResultOk) worst = res;
                block.advance();
            }
            trapsWhileProcessing = trapped.load();
            firstWhileProcessing = firstTrapped.load();
        });
        audio.join();
        ASSERT_TRUE(installed) << "seccomp filter could not be installed";
        ASSERT_EQ(probeTraps, 1);
        ASSERT_EQ(probeCall, SYS_getppid);
        ASSERT_EQ(probeResult, -1);
        ASSERT_EQ(probeErrno, ENOSYS);
        EXPECT_EQ(worst, kResultOk);
        EXPECT_EQ(trapsWhileProcessing, 0) << "first system call trapped: " << firstWhileProcessing;
        double energy = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (double x : block.out(0, ch)) {
                ASSERT_TRUE(std::isfinite(x));
                energy += x * x;
            }
        EXPECT_GT(energy, 0);  // the blocks were processed, not refused
    }
}

// The same for the LV2 plug-in's run(): every class, control ports moving every run, runs of
// every length, in place and not.
TEST(RealTime, Lv2RunMakesNoSystemCall) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer defers signals and makes calls of its own";
#endif
    sigsysHandler handler;
    ASSERT_TRUE(handler.installed);
    tavrel::lv2::registerBundle();
    for (std::uint32_t cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        testing::lv2::Features features;
        testing::lv2::Plugin p(lv2::Descriptor(cls), 96000, features, 9000);
        ASSERT_TRUE(p.ok());
        p.activate();
        p.fillInputs([](int ch, std::size_t i) { return 0.3f * std::sin(0.02f * static_cast<float>(i) + ch); });
        const std::uint32_t lengths[] = {256, 0, 1, 4097, 9000, 100};
        bool installed = false;
        int probeTraps = -1, trapsWhileRunning = -1;
        long firstWhileRunning = -1;
        std::thread audio([&] {
            installed = trapSystemCallsOnThisThread();
            if (!installed) return;
            trapped = 0;
            syscall(SYS_getppid);
            probeTraps = trapped.load();
            trapped = 0;
            firstTrapped = -1;
            for (int i = 0; i < 1500; ++i) {
                for (std::uint32_t k = 0; k < 8; ++k) p.control(k) = static_cast<float>((i * 11 + k * 17) % 100);
                p.control(4) = static_cast<float>(20 + (i * 577) % 19980);
                p.inPlace(i % 2 == 0);
                p.run(lengths[i % 6]);
            }
            trapsWhileRunning = trapped.load();
            firstWhileRunning = firstTrapped.load();
        });
        audio.join();
        ASSERT_TRUE(installed) << "seccomp filter could not be installed";
        ASSERT_EQ(probeTraps, 1);
        EXPECT_EQ(trapsWhileRunning, 0) << "first system call trapped: " << firstWhileRunning;
        double energy = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (float x : p.out[ch]) energy += static_cast<double>(x) * x;
        EXPECT_GT(energy, 0);
    }
}

// Tavrel.clap's audio path makes no system call either: process with parameter events at
// their frames, flush between blocks, reset, start and stop of processing.
TEST(RealTime, ClapProcessMakesNoSystemCall) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer defers signals and makes calls of its own";
#endif
    namespace capi = kelvra::abi::clap;
    sigsysHandler handler;
    ASSERT_TRUE(handler.installed);
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        testing::ClapReverbRun run(cls, 256, 96000);
        ASSERT_TRUE(run.ready);
        for (std::uint32_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < 256; ++i) run.in[ch][i] = static_cast<float>(0.3 * std::sin(0.02 * i + ch));
        for (capi::Id id = 0; id < 8; ++id)
            for (std::uint32_t k = 0; k < 4; ++k) run.events.value(k * 60 + id, id, (k + id) % 7 * 14.0);
        testing::ClapInputEvents flushes;
        flushes.value(0, 0, 75);

        bool installed = false;
        int traps = -1, probeTraps = -1;
        long first = -1;
        int worst = capi::kProcessContinue;
        std::thread audio([&] {
            installed = trapSystemCallsOnThisThread();
            if (!installed) return;
            trapped = 0;
            syscall(SYS_getppid);  // the trap works on this thread
            probeTraps = trapped.load();
            trapped = 0;
            firstTrapped = -1;
            run.plugin.startProcessing();
            for (int i = 0; i < 1500; ++i) {
                run.process.frames_count = i % 7 == 6 ? 100 : 256;
                const capi::ProcessStatus status = run.plugin.process(&run.process);
                if (status != capi::kProcessContinue) worst = status;
                if (i % 5 == 2) run.plugin.params->flush(run.plugin.plugin(), flushes.list(), run.output.list());
                if (i % 500 == 250) run.plugin.reset();
            }
            run.plugin.stopProcessing();
            traps = trapped.load();
            first = firstTrapped.load();
        });
        audio.join();
        ASSERT_TRUE(installed) << "seccomp filter could not be installed";
        ASSERT_EQ(probeTraps, 1);
        EXPECT_EQ(worst, capi::kProcessContinue);
        EXPECT_EQ(traps, 0) << "first system call trapped: " << first;
        double energy = 0;
        for (const auto& ch : run.out)
            for (float x : ch) energy += static_cast<double>(x) * x;
        EXPECT_GT(energy, 0);
    }
}

}  // namespace
}  // namespace kelvra
