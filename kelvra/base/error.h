// Errors as values: a message, an optional chain of causes, fixed comparable error objects.
//
//   Error err = Errorf("register class %d: %w", i, cause);
//   if (Is(err, ErrDuplicateID)) ...
//
// An Error is a cheap handle to an immutable node; an empty handle means "no error".
// Fixed errors (Error::New at namespace scope) compare by identity, wherever they sit in a
// cause chain. Errorf wraps every "%w" argument, so its causes stay retrievable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kelvra {

class Error {
public:
    Error() = default;

    // A new distinct error with a fixed message.
    static Error New(std::string message);
    // An error with a message and the given causes (Errorf's "%w" arguments).
    static Error Wrap(std::string message, std::vector<Error> causes);

    explicit operator bool() const noexcept { return node_ != nullptr; }

    // The whole message; empty for no error.
    const std::string& Message() const noexcept;
    // The single cause, or no error (a joined error or one with several "%w" has several).
    Error Unwrap() const;
    const std::vector<Error>& Causes() const noexcept;

    // Identity: two handles to the same error.
    friend bool operator==(const Error& a, const Error& b) noexcept { return a.node_ == b.node_; }

private:
    struct Node {
        std::string message;
        std::vector<Error> causes;
    };
    explicit Error(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
    std::shared_ptr<const Node> node_;
};

// True when err is target or target sits anywhere in err's cause tree.
bool Is(const Error& err, const Error& target);

// Joins errors, skipping empty ones: messages separated by newlines, every one a cause.
// No error when all are empty.
Error Join(std::vector<Error> errs);

// One argument of a formatted message.
struct FormatArg {
    enum class Kind { Int, Uint, Double, String, Err } kind;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::string_view s;
    const Error* e = nullptr;

    template <typename T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T>) FormatArg(T v) : kind(Kind::Int), i(v) {}
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>) FormatArg(T v)
        : kind(Kind::Uint), u(v) {}
    FormatArg(bool v) : kind(Kind::String), s(v ? "true" : "false") {}
    FormatArg(float v) : kind(Kind::Double), d(v) {}
    FormatArg(double v) : kind(Kind::Double), d(v) {}
    FormatArg(std::string_view v) : kind(Kind::String), s(v) {}
    FormatArg(const std::string& v) : kind(Kind::String), s(v) {}
    FormatArg(const char* v) : kind(Kind::String), s(v ? v : "") {}
    FormatArg(const Error& v) : kind(Kind::Err), e(&v) {}
};

// printf-style formatting with the verbs our error messages use:
//   %d  decimal integer        %v  default text (error message, shortest number, string)
//   %s  string                 %q  double-quoted string with backslash escapes
//   %g  shortest number, exponent form from 1e6 up and below 1e-4; %.Ng N significant digits
//   %X %x hexadecimal (width and zero flag, as in %08X)     %w  a wrapped error's message
//   %%  a percent sign
std::string FormatList(std::string_view format, const FormatArg* args, std::size_t count, std::vector<Error>* wrapped);

template <typename... A>
std::string Sprintf(std::string_view format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return FormatList(format, list, sizeof...(A), nullptr);
}

// Formats a message; every "%w" argument becomes a cause of the result.
template <typename... A>
Error Errorf(std::string_view format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    std::vector<Error> causes;
    std::string msg = FormatList(format, list, sizeof...(A), &causes);
    return Error::Wrap(std::move(msg), std::move(causes));
}

// A failure ("panic"): an exception carrying a value's text and the stack where it was raised.
// Only the entry functions' guard catches it.
class Panic {
public:
    explicit Panic(std::string value);
    explicit Panic(const Error& err);
    const std::string& Value() const noexcept { return value_; }
    const std::string& Stack() const noexcept { return stack_; }
    const Error& Err() const noexcept { return err_; }

private:
    std::string value_;
    std::string stack_;
    Error err_;
};

// The current thread's stack as text, one frame a line.
std::string StackTrace(int skip = 0);

}  // namespace kelvra
