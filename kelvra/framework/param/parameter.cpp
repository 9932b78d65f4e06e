/*
 * Converts parameter values between plain, normalised and text form, and holds the current value
 * as the bits of a double in one atomic. Plain input passes through Normalize and then Clamp01
 * before it is stored, and reads undo this with Denormalize. Text goes through the parameter's own
 * formatter or parser if it has one, else through FormatFixed and ParseFloat. ParseFloat checks
 * the whole literal itself and leaves only the conversion to from_chars.
 */
#include "kelvra/framework/param/parameter.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "kelvra/base/format.h"

namespace kelvra::framework::param {

double Clamp01(double v) noexcept {
    // Written as a negated test so that NaN, for which every comparison is false, also ends up as
    // 0.
    if (!(v > 0)) return 0;
    if (v > 1) return 1;
    return v;
}

namespace {

char lowerASCII(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The second argument must already be lower case, since only the first is folded.
bool equalFoldASCII(std::string_view a, std::string_view lowerWord) noexcept {
    if (a.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerASCII(a[i]) != lowerWord[i]) return false;
    return true;
}

bool isDecDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) noexcept { return isDecDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// The unused int keeps this apart from the deleted copy constructor. An atomic can't be copied, so
// its bits are loaded; the clone starts at the source's current value, not at DefaultValue.
Parameter::Parameter(const Parameter& other, int)
    : ID(other.ID),
      Name(other.Name),
      ShortName(other.ShortName),
      Unit(other.Unit),
      Min(other.Min),
      Max(other.Max),
      DefaultValue(other.DefaultValue),
      StepCount(other.StepCount),
      Flags(other.Flags),
      UnitID(other.UnitID),
      value(other.value.load()),
      formatFunc(other.formatFunc),
      parseFunc(other.parseFunc) {}

double Parameter::GetNormalized() const noexcept { return std::bit_cast<double>(value.load()); }

double Parameter::GetPlain() const noexcept { return Denormalize(GetNormalized()); }

void Parameter::SetNormalized(double v) noexcept {
    if (!std::isfinite(v)) return;
    value.store(std::bit_cast<std::uint64_t>(Clamp01(v)));
}

void Parameter::SetPlain(double plain) noexcept {
    // Tested here as well as in SetNormalized, because Normalize turns NaN into 0 and infinity
    // into an end of the range, which would then be stored.
    if (!std::isfinite(plain)) return;
    SetNormalized(Normalize(plain));
}

double Parameter::Normalize(double plain) const noexcept {
    if (std::isnan(plain)) return 0;
    // A stepped parameter divides by its step count; a valid one spans exactly that range.
    if (StepCount > 0) return Clamp01((plain - Min) / static_cast<double>(StepCount));
    // An empty or reversed range would divide by zero or flip the scale, so every value maps to 0.
    if (!(Max > Min)) return 0;
    return Clamp01((plain - Min) / (Max - Min));
}

double Parameter::Denormalize(double normalized) const noexcept {
    double n = Clamp01(normalized);
    // Rounds the step index before adding Min, so a fractional Min is kept. With StepCount 4 and
    // Min 10, 0.3 gives round(1.2) + 10 = 11, which Normalize maps back to 0.25.
    if (StepCount > 0) return std::round(static_cast<double>(StepCount) * n) + Min;
    return n * (Max - Min) + Min;
}

std::string Parameter::FormatValue(double normalized) const { return FormatPlain(Denormalize(normalized)); }

std::string Parameter::FormatPlain(double plain) const {
    if (formatFunc) return formatFunc(plain);
    // Unlike FormatValue, which goes through Denormalize, this does not snap a stepped value
    // first; it only prints it without decimals.
    return FormatFixed(plain, StepCount > 0 ? 0 : 2);
}

std::pair<double, Error> Parameter::ParseValue(std::string_view text) const {
    auto [plain, err] = parseFunc ? parseFunc(text) : ParseFloat(text);
    if (err) return {0.0, err};
    // The parsed number is clamped rather than rejected: "inf" gives 1 and "nan" gives 0 when the
    // range is valid.
    return {Normalize(plain), Error()};
}

std::pair<double, Error> ParseFloat(std::string_view text) {
    auto invalid = [&] { return std::pair<double, Error>{0.0, Errorf("%w: %q", ErrInvalidNumber, text)}; };

    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        // The sign is removed because from_chars takes no leading plus. A second sign, as in
        // "+-5", then fails the digit count below.
        body.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equalFoldASCII(body, "inf") || equalFoldASCII(body, "infinity"))
        return {sign * std::numeric_limits<double>::infinity(), Error()};
    if (equalFoldASCII(body, "nan")) return {std::copysign(std::numeric_limits<double>::quiet_NaN(), sign), Error()};

    // Check the whole literal here; from_chars would stop early or take a partial number.
    const bool hex = body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
    std::string_view digits = hex ? body.substr(2) : body;
    auto isDigit = hex ? isHexDigit : isDecDigit;
    std::size_t i = 0;
    std::size_t intDigits = 0, fracDigits = 0;
    // Position of the leading significant digit, in digits left of the point (negative when
    // it sits right of the point); only its sign matters, to tell overflow from underflow.
    std::int64_t order = 0;
    bool significant = false;
    for (; i < digits.size() && isDigit(digits[i]); ++i, ++intDigits) {
        if (digits[i] != '0') significant = true;
        // Leading zeros don't count: "0012" gives order 2.
        if (significant) ++order;
    }
    if (i < digits.size() && digits[i] == '.') {
        for (++i; i < digits.size() && isDigit(digits[i]); ++i, ++fracDigits) {
            if (digits[i] != '0') significant = true;
            // Counts only the zeros between the point and the first significant digit: "0.001"
            // gives -2.
            if (!significant) --order;
        }
    }
    // Rejects a lone sign, a lone point, "0x" and empty text.
    if (intDigits + fracDigits == 0) return invalid();
    if (hex) order *= 4;  // hexadecimal digits to binary places

    // In hexadecimal "e" is a digit, so the exponent letter there is "p"; its own digits are
    // decimal in both forms.
    if (i < digits.size() && lowerASCII(digits[i]) == (hex ? 'p' : 'e')) {
        ++i;
        bool negExp = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negExp = digits[i++] == '-';
        std::size_t start = i;
        std::int64_t exp = 0;
        // Growth stops once exp reaches 1e9, so it stays below 1e10 and can't overflow, while the
        // remaining digits are still consumed.
        for (; i < digits.size() && isDecDigit(digits[i]); ++i)
            if (exp < 1'000'000'000) exp = exp * 10 + (digits[i] - '0');  // saturates
        if (i == start) return invalid();
        order += negExp ? -exp : exp;
    }
    if (i != digits.size()) return invalid();

    double v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                             hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars reports both extremes with the same code, so order decides. "1e400" has order
        // 401 and is an error; "1e-400" has order -399 and becomes zero.
        if (order > 0) return {0.0, Errorf("%w: %q: value out of range", ErrInvalidNumber, text)};
        return {sign * 0.0, Error()};  // too small for a subnormal: rounds to zero
    }
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return invalid();
    return {sign * v, Error()};
}

}  // namespace kelvra::framework::param
