// Scanning hosts load the module in headless processes: loading it, the factory queries and
// instance creation open no file, start no thread and print nothing.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "harness/module.h"

namespace {

using namespace kelvra::abi;

// Counts "." and ".." too and, for /proc/self/fd, the descriptor opendir holds: with only 0, 1 and
// 2 open it gives 6. Only differences between two calls mean anything; an unopenable directory
// gives 0.
int countEntries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST(ModuleScan, QuietAndWithoutSideEffects) {
    unsetenv("DISPLAY");
    int pipeFds[2];
    // Non-blocking, because the write end is still open at the final read, which would otherwise
    // wait forever on an empty pipe.
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
    // Empties stdio's buffers first, or earlier test output would land in the pipe.
    fflush(stdout);
    fflush(stderr);
    int savedOut = dup(1), savedErr = dup(2);
    // Taken after the pipe and both dups, so these count on both sides; dup2 onto 1 and 2 adds
    // none.
    int fdsBefore = countEntries("/proc/self/fd");
    int threadsBefore = countEntries("/proc/self/task");

    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    int fdsDuring = 0, threadsDuring = 0;
    {
        kelvra::testing::LoadedModule mod(TAVREL_SO);
        if (mod.ok()) {
            IPluginFactory* f = mod.factory();
            PFactoryInfo fi;
            f->vtbl->getFactoryInfo(f, &fi);
            for (int i = 0; i < f->vtbl->countClasses(f); ++i) {
                PClassInfo ci;
                f->vtbl->getClassInfo(f, i, &ci);
                void* obj = nullptr;
                if (f->vtbl->createInstance(f, ci.cid, reinterpret_cast<const char*>(IID_IComponent.data()), &obj) ==
                    kResultOk) {
                    auto* c = static_cast<IComponent*>(obj);
                    c->vtbl->release(c);
                }
            }
        }
        // Counted before mod leaves scope, while the module is still loaded.
        fdsDuring = countEntries("/proc/self/fd");
        threadsDuring = countEntries("/proc/self/task");
    }
    // Pushes text still buffered into the pipe before 1 and 2 are restored.
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    char buf[256];
    ssize_t printed = read(pipeFds[0], buf, sizeof buf);
    close(pipeFds[0]);
    close(pipeFds[1]);

    // An empty pipe reads as -1.
    EXPECT_LE(printed, 0) << std::string(buf, printed > 0 ? static_cast<std::size_t>(printed) : 0);
    EXPECT_EQ(fdsDuring, fdsBefore) << "files opened";
    EXPECT_EQ(threadsDuring, threadsBefore);
}

}  // namespace
