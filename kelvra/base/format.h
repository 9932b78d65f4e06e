// Number and string texts shared by messages, value strings and tools.
#pragma once

#include <string>
#include <string_view>

namespace kelvra {

// Shortest decimal text that reads back to the same double; exponent form ("1e+06",
// "1.5e-05") from 1e6 up and below 1e-4; "+Inf", "-Inf", "NaN".
std::string FormatShortest(double v);

// Like C's %.Ng: at most `digits` significant digits, trailing zeros dropped.
std::string FormatPrecision(double v, int digits);

// Double-quoted with backslash escapes; bytes that are not valid UTF-8 as \xNN.
std::string Quote(std::string_view s);

// Fixed-point with `decimals` digits after the point (C's %.Nf).
std::string FormatFixed(double v, int decimals);

// The system's text for an errno value, starting lower-case as our one-line messages do
// ("no such file or directory").
std::string SystemErrorText(int errnum);

}  // namespace kelvra
