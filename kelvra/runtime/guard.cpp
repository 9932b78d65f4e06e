/*
 * Reports failures caught at the entry functions to standard error. logCurrentPanic rethrows the
 * exception being handled to learn its type and hands its text and a stack trace to logPanic,
 * which builds the full report in memory before writing it. Both are noexcept and catch their own
 * failures, so reporting one cannot raise another.
 */
#include "kelvra/runtime/guard.h"

#include <unistd.h>

#include <exception>
#include <string>

#include "kelvra/base/error.h"

namespace kelvra::runtime {

void logPanic(std::string_view name, std::string_view value, std::string_view stack) noexcept {
    try {
        std::string report = "kelvra: panic in ";
        report += name;
        report += ": ";
        report += value;
        report += '\n';
        report += stack;
        report += '\n';
        const char* p = report.data();
        std::size_t left = report.size();
        while (left > 0) {
            ssize_t n = ::write(STDERR_FILENO, p, left);
            // An error or a zero count drops the rest of the report instead of looping forever.
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    } catch (...) {
        // Static text needs no allocation, which may be what failed above.
        static const char fallback[] = "kelvra: panic (report could not be formatted)\n";
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, fallback, sizeof fallback - 1);
    }
}

void logCurrentPanic(std::string_view name) noexcept {
    try {
        try {
            // A bare throw with no exception being handled would call std::terminate.
            throw;
        } catch (const Panic& p) {
            logPanic(name, p.Value(), p.Stack());
        } catch (const std::exception& e) {
            logPanic(name, e.what(), StackTrace(1));
        } catch (const char* s) {
            logPanic(name, s ? s : "", StackTrace(1));
        } catch (const std::string& s) {
            logPanic(name, s, StackTrace(1));
        } catch (...) {
            logPanic(name, "unknown failure", StackTrace(1));
        }
    } catch (...) {
        logPanic(name, "unknown failure", "");
    }
}

}  // namespace kelvra::runtime
