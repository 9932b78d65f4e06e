// The failure guard of every entry function: no exception ever crosses into the host.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kelvra::runtime {

// Writes "kelvra: panic in NAME: VALUE\nSTACK\n" to standard error in one write.
void logPanic(std::string_view name, std::string_view value, std::string_view stack) noexcept;

// Reports the exception being handled (call only inside a catch block).
void logCurrentPanic(std::string_view name) noexcept;

// Runs f; a failure (an exception of any type) is reported and answered with `failure`. Every
// entry function of a binding runs its body through this, with its failure answer beside it.
template <typename R, typename F>
R recoverPanic(std::string_view name, R failure, F&& f) noexcept {
    try {
        return std::forward<F>(f)();
    } catch (...) {
        logCurrentPanic(name);
        return failure;
    }
}

// Runs f; a failure is reported, then answered with what `recover` answers. recover must not
// fail: it runs where the failure was caught, on the caller's thread.
template <typename F, typename G>
auto recoverPanicWith(std::string_view name, F&& f, G&& recover) noexcept -> std::invoke_result_t<F> {
    try {
        return std::forward<F>(f)();
    } catch (...) {
        logCurrentPanic(name);
    }
    return std::forward<G>(recover)();
}

// Runs f, which has no result: a failure is reported and nothing is answered.
template <typename F>
void recoverPanic(std::string_view name, F&& f) noexcept {
    static_assert(std::is_void_v<std::invoke_result_t<F>>, "name the failure answer");
    try {
        std::forward<F>(f)();
    } catch (...) {
        logCurrentPanic(name);
    }
}

}  // namespace kelvra::runtime
