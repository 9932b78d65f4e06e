/*
 * Errors here are handles to shared, immutable nodes holding a message and a list of causes, so
 * wrapping builds a tree that Is searches and Join widens. FormatList renders printf-like text
 * from tagged arguments and can collect the errors passed to %w, giving a caller the causes for a
 * wrapping node. Panic captures its message and a symbolized stack at construction. An Error
 * without a node stands for no error and reads as an empty message with no causes.
 */
#include "kelvra/base/error.h"

#include <execinfo.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "kelvra/base/format.h"

namespace kelvra {

namespace {
// Message and Causes return references, so the no-node case needs objects that outlive the call.
const std::string kEmpty;
const std::vector<Error> kNoCauses;
}  // namespace

Error Error::New(std::string message) { return Error(std::make_shared<const Node>(Node{std::move(message), {}})); }

Error Error::Wrap(std::string message, std::vector<Error> causes) {
    return Error(std::make_shared<const Node>(Node{std::move(message), std::move(causes)}));
}

const std::string& Error::Message() const noexcept { return node_ ? node_->message : kEmpty; }

// Yields a cause only when there is exactly one; a node joining two errors gives an empty Error,
// and its branches are reachable through Causes.
Error Error::Unwrap() const {
    if (!node_ || node_->causes.size() != 1) return {};
    return node_->causes.front();
}

const std::vector<Error>& Error::Causes() const noexcept { return node_ ? node_->causes : kNoCauses; }

// Depth-first search of the cause tree, testing a node before its causes. An empty err matches
// only an empty target.
bool Is(const Error& err, const Error& target) {
    if (!err) return !target;
    if (err == target) return true;
    for (const Error& c : err.Causes())
        if (Is(c, target)) return true;
    return false;
}

Error Join(std::vector<Error> errs) {
    std::vector<Error> kept;
    std::string msg;
    for (Error& e : errs) {
        if (!e) continue;
        // Testing kept rather than msg keeps the separator even when the first error's message is
        // empty.
        if (!kept.empty()) msg += '\n';
        // The message must be read before the move below empties e.
        msg += e.Message();
        kept.push_back(std::move(e));
    }
    if (kept.empty()) return {};
    return Error::Wrap(std::move(msg), std::move(kept));
}

namespace {

std::string argText(const FormatArg& a) {
    switch (a.kind) {
        case FormatArg::Kind::Int:
            return std::to_string(a.i);
        case FormatArg::Kind::Uint:
            return std::to_string(a.u);
        case FormatArg::Kind::Double:
            return FormatShortest(a.d);
        case FormatArg::Kind::String:
            return std::string(a.s);
        case FormatArg::Kind::Err:
            return a.e->Message();
    }
    return {};
}

std::string hexText(const FormatArg& a, bool upper, int width, bool zero) {
    std::uint64_t v = 0;
    if (a.kind == FormatArg::Kind::Int)
        v = static_cast<std::uint64_t>(a.i);
    else if (a.kind == FormatArg::Kind::Uint)
        v = a.u;
    else
        return "%!X(" + argText(a) + ")";
    // Negative values that fit in 32 bits print as 32-bit two's complement: -1 gives ffffffff, not
    // sixteen f digits. Values below INT32_MIN keep all 64 bits.
    if (a.kind == FormatArg::Kind::Int && a.i < 0 && a.i >= INT32_MIN) v &= 0xFFFFFFFFu;
    char buf[32];
    std::snprintf(buf, sizeof buf, upper ? "%" PRIX64 : "%" PRIx64, v);
    std::string s(buf);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), zero ? '0' : ' ');
    return s;
}

}  // namespace

// Parses %[0][width][.precision]verb. Each verb except %% consumes one argument; surplus arguments
// are ignored, and a missing one prints as %!d(MISSING).
std::string FormatList(std::string_view format, const FormatArg* args, std::size_t count, std::vector<Error>* wrapped) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A lone % at the very end is copied literally, which also makes the format[i] read after
        // the increment valid.
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        ++i;
        bool zero = false;
        int width = 0, precision = -1;
        if (format[i] == '0') {
            zero = true;
            ++i;
        }
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') width = width * 10 + (format[i++] - '0');
        if (i < format.size() && format[i] == '.') {
            precision = 0;
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                precision = precision * 10 + (format[i++] - '0');
        }
        // A directive cut off before its verb, such as a trailing %5, produces no output.
        if (i == format.size()) break;
        char verb = format[i];
        if (verb == '%') {
            out += '%';
            continue;
        }
        if (next >= count) {
            out += "%!";
            out += verb;
            out += "(MISSING)";
            continue;
        }
        const FormatArg& a = args[next++];
        std::string piece;
        switch (verb) {
            case 'd':
            case 'v':
            case 's':
                piece = argText(a);
                break;
            case 'q':
                piece = Quote(argText(a));
                break;
            case 'g':
                if (a.kind == FormatArg::Kind::Double)
                    piece = precision >= 0 ? FormatPrecision(a.d, precision) : FormatShortest(a.d);
                else
                    piece = argText(a);
                break;
            case 'X':
            case 'x':
                // Padding happens inside hexText because only it honours the zero flag: %08x with
                // 255 gives 000000ff, leaving the space padding below nothing to add.
                piece = hexText(a, verb == 'X', width, zero);
                break;
            case 'w':
                piece = argText(a);
                // Empty errors are formatted but not collected, so wrapped receives only real
                // causes, in argument order.
                if (wrapped && a.kind == FormatArg::Kind::Err && *a.e) wrapped->push_back(*a.e);
                break;
            default:
                piece = std::string("%!") + verb + "(" + argText(a) + ")";
                break;
        }
        while (static_cast<int>(piece.size()) < width) piece.insert(piece.begin(), ' ');
        out += piece;
    }
    return out;
}

std::string StackTrace(int skip) {
    void* frames[64];
    int n = backtrace(frames, 64);
    std::string out;
    char** names = backtrace_symbols(frames, n);
    // Index 0 is this function's own frame, hence the extra one; the constructors below pass 1 to
    // leave themselves out too.
    for (int i = skip + 1; i < n; ++i) {
        if (!out.empty()) out += '\n';
        out += names ? names[i] : "?";
    }
    // backtrace_symbols allocates one block for the array and its strings, so a single free
    // suffices, and a null result is harmless here.
    std::free(names);
    return out;
}

Panic::Panic(std::string value) : value_(std::move(value)), stack_(StackTrace(1)) {}

Panic::Panic(const Error& err) : value_(err.Message()), stack_(StackTrace(1)), err_(err) {}

}  // namespace kelvra
