/*
 * Turns numbers, byte strings and errno values into message text. The three number functions share
 * the same spellings for NaN and the infinities and differ in how they choose digits. Quote relies
 * on utf8Length to decide which high bytes may pass unchanged.
 */
#include "kelvra/base/format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kelvra {

std::string FormatShortest(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    // Zero leaves early, keeping its sign: negative zero gives "-0".
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    // Shortest round-trip digits, then laid out by the exponent.
    char buf[64];
    // Without a precision argument, to_chars emits the fewest digits that read back to the same
    // double, for example 1234.5 as "1.2345e+03".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    bool neg = sci[0] == '-';
    if (neg) sci.erase(0, 1);
    std::size_t e = sci.find('e');
    // atoi accepts the sign and leading zero, so "+03" gives 3.
    int exp = std::atoi(sci.c_str() + e + 1);
    // The digits without their point: "1.2345" becomes "12345", to be placed again according to
    // exp.
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    std::string out = neg ? "-" : "";
    if (exp < -4 || exp >= 6) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exp < 0 ? "e-" : "e+";
        int ae = exp < 0 ? -exp : exp;
        // The exponent has at least two digits, so 1e6 prints as "1e+06".
        if (ae < 10) out += '0';
        out += std::to_string(ae);
    } else if (exp < 0) {
        out += "0.";
        // For 0.00015 exp is -4, so three zeros go between "0." and "15".
        out.append(static_cast<std::size_t>(-exp - 1), '0');
        out += digits;
    } else {
        // With exp 3 there are four integer digits: "12345" splits into "1234.5", while "12" is
        // padded to "1200".
        std::size_t intDigits = static_cast<std::size_t>(exp) + 1;
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, intDigits);
            out += '.';
            out.append(digits, intDigits);
        }
    }
    return out;
}

std::string FormatPrecision(double v, int digits) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits < 1 ? 1 : digits, v);
    return buf;
}

std::string FormatFixed(double v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    // The largest double has 309 integer digits, so with sign, point and terminator 512 bytes hold
    // up to 200 decimals.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals, v);
    return buf;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (b < 0x80) return 1;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only begin an overlong form of an
    // ASCII character.
    if (b >= 0xC2 && b <= 0xDF)
        n = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4, cp = b & 0x07;
    else
        return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects what the lead byte alone cannot: overlong forms (E0 80 80), values past U+10FFFF (F4
    // 90 80 80) and surrogates (ED A0 80).
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

std::string Quote(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            std::size_t n = utf8Length(s, i);
            // Only the one bad byte is escaped, 0xFF as \xff, and scanning resumes at the next
            // byte, so a valid character after it survives.
            if (n == 0) {
                out += "\\x";
                out += hex[b >> 4];
                out += hex[b & 15];
                ++i;
            } else {
                out.append(s, i, n);
                i += n;
            }
            continue;
        }
        ++i;
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            default:
                // Control characters without a short escape, and DEL, become two hex digits: 0x1B
                // gives \x1b.
                if (b < 0x20 || b == 0x7F) {
                    out += "\\x";
                    out += hex[b >> 4];
                    out += hex[b & 15];
                } else {
                    out += static_cast<char>(b);
                }
        }
    }
    out += '"';
    return out;
}

std::string SystemErrorText(int errnum) {
    // Copied at once, since a later strerror call may overwrite the buffer it returned.
    std::string s = std::strerror(errnum);
    // "No such file or directory" becomes "no such ...": a word, not an acronym.
    if (s.size() > 1 && std::isupper(static_cast<unsigned char>(s[0])) &&
        std::islower(static_cast<unsigned char>(s[1])))
        s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

}  // namespace kelvra
