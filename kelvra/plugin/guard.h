// The failure guard of every entry function: no exception ever crosses into the host.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kelvra::plugin {

// Writes "kelvra: panic in NAME: VALUE\nSTACK\n" to standard error in one write.
void logPanic(std::string_view name, std::string_view value, std::string_view stack) noexcept;

// Reports the exception being handled (call only inside a catch block).
void logCurrentPanic(std::string_view name) noexcept;

// Runs f; a failure is reported and answered with the zero value of f's result.
template <typename F>
auto recoverPanic(std::string_view name, F&& f) noexcept -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    try {
        return std::forward<F>(f)();
    } catch (...) {
        logCurrentPanic(name);
        if constexpr (!std::is_void_v<R>) return R{};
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

// Runs f, which answers a tresult; a failure is reported and answered with kResultFalse (1).
template <typename F>
std::int32_t recoverPanicResult(std::string_view name, F&& f) noexcept {
    try {
        return std::forward<F>(f)();
    } catch (...) {
        logCurrentPanic(name);
        return 1;
    }
}

}  // namespace kelvra::plugin
