/*
 * Hands one function from a release store to an acquire load and runs it under a once flag; an
 * exception is logged, never passed to the caller.
 */
#include "kelvra/runtime/startup.h"

#include <atomic>
#include <mutex>

#include "kelvra/runtime/guard.h"

namespace kelvra::runtime {

namespace {

constinit std::atomic<void (*)()> registration{nullptr};
constinit std::once_flag once;

}  // namespace

void moduleStartup(void (*run)()) noexcept { registration.store(run, std::memory_order_release); }

void awaitStartup() noexcept {
    void (*run)() = registration.load(std::memory_order_acquire);
    // Returning before call_once leaves the flag unspent, so a function recorded later can still
    // run.
    if (!run) return;
    try {
        std::call_once(once, [run] { recoverPanic("moduleStartup", run); });
    } catch (...) {
        logCurrentPanic("moduleStartup");
    }
}

}  // namespace kelvra::runtime
