// An automatable value: its description and one current value, normalised to [0, 1].
//
// The value lives in a 64-bit atomic holding the bit pattern of a double, so any thread,
// the audio thread included, reads and writes it without locks or allocation. Everything
// else is written while the parameter is built (see Builder) and only read afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "kelvra/base/error.h"

namespace kelvra::framework::param {

// Parameter flags, with the VST 3 bit values.
inline constexpr std::uint32_t CanAutomate = 1;
inline constexpr std::uint32_t IsReadOnly = 2;
inline constexpr std::uint32_t IsWrapAround = 4;
inline constexpr std::uint32_t IsList = 8;
inline constexpr std::uint32_t IsHidden = 16;
inline constexpr std::uint32_t IsProgramChange = 32768;
inline constexpr std::uint32_t IsBypass = 65536;

inline const Error ErrInvalidNumber = Error::New("invalid number");
inline const Error ErrUnknownOption = Error::New("unknown option");
inline const Error ErrMissingName = Error::New("parameter name must not be empty");
inline const Error ErrInvalidRange = Error::New("parameter max must be greater than min");
inline const Error ErrInvalidStepCount = Error::New("invalid step count");
inline const Error ErrNoOptions = Error::New("choice parameter requires at least one option");
inline const Error ErrDuplicateID = Error::New("parameter ID already registered");

// Display text of a plain value.
using FormatFunc = std::function<std::string(double plain)>;
// Plain value of a display text, or an error.
using ParseFunc = std::function<std::pair<double, Error>(std::string_view text)>;

class Builder;

class Parameter {
public:
    Parameter() = default;
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    std::uint32_t ID = 0;
    std::string Name;
    std::string ShortName;
    std::string Unit;
    double Min = 0;              // plain value at normalised 0
    double Max = 0;              // plain value at normalised 1
    double DefaultValue = 0;     // normalised
    std::int32_t StepCount = 0;  // 0: continuous; n > 0: n + 1 discrete values
    std::uint32_t Flags = 0;
    std::int32_t UnitID = 0;

    // Current value. Lock-free; safe from any thread.
    double GetNormalized() const noexcept;
    double GetPlain() const noexcept;
    // NaN and infinities are ignored; finite values are clamped to [0, 1].
    void SetNormalized(double v) noexcept;
    void SetPlain(double plain) noexcept;

    // Plain to normalised, always in [0, 1] (NaN gives 0).
    double Normalize(double plain) const noexcept;
    // Normalised to plain; stepped parameters land on whole steps.
    double Denormalize(double normalized) const noexcept;

    // Display text of a normalised value: the formatter's, else "%.2f" (continuous) or
    // "%.0f" (stepped) of the plain value.
    std::string FormatValue(double normalized) const;
    // Display text of a plain value, the same way.
    std::string FormatPlain(double plain) const;
    // Normalised value of a display text: through the parser if there is one, else the
    // text must be exactly one floating-point literal (see ParseFloat).
    std::pair<double, Error> ParseValue(std::string_view text) const;

    bool HasFormatter() const noexcept { return static_cast<bool>(formatFunc); }
    bool HasParser() const noexcept { return static_cast<bool>(parseFunc); }

private:
    friend class Builder;
    // Builder hands out a fresh copy of the parameter it describes on every build.
    Parameter(const Parameter& other, int /*clone*/);

    std::atomic<std::uint64_t> value{0};
    FormatFunc formatFunc;
    ParseFunc parseFunc;

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

// A complete floating-point literal, as C and C++ write them: optional sign, then a
// decimal number with optional exponent ("1", ".5", "2.", "1e-3"), a hexadecimal one with
// optional binary exponent ("0x1p3", "0x.8"), "inf", "infinity" or "nan" in any case.
// No blanks anywhere. Values too large for a double are an error; values too small round
// to (signed) zero or a subnormal. Errors wrap ErrInvalidNumber.
std::pair<double, Error> ParseFloat(std::string_view text);

// A normalized value limited to [0, 1]; NaN and negative zero become +0.
double Clamp01(double v) noexcept;

}  // namespace kelvra::framework::param
