/*
 * Packs a failed host stream call into a plain error value and unpacks it again. The operation and
 * code travel only inside the message text, so the format in Message and the two fragments that
 * AsStreamError looks for have to change together.
 */
#include "kelvra/vst3/stream_error.h"

#include <string_view>

namespace kelvra::vst3 {

namespace {
constexpr std::string_view kStreamPrefix = "vst3: stream ";
constexpr std::string_view kStreamMiddle = " failed with tresult 0x";
}  // namespace

std::string StreamError::Message() const {
    return Sprintf("vst3: stream %s failed with tresult 0x%08X", Op, static_cast<std::uint32_t>(Code));
}

Error StreamError::AsError() const { return Error::Wrap(Message(), {ErrStreamFailure}); }

std::optional<StreamError> AsStreamError(const Error& err) {
    if (!err) return std::nullopt;
    const auto& causes = err.Causes();
    if (causes.size() == 1 && causes.front() == ErrStreamFailure) {
        // Only AsError builds this shape; its message reads back exactly.
        std::string_view m = err.Message();
        // Taking the last match lets an operation name that itself contains this text still split
        // at the right place.
        std::size_t mid = m.rfind(kStreamMiddle);
        if (m.substr(0, kStreamPrefix.size()) == kStreamPrefix && mid != std::string_view::npos &&
            mid >= kStreamPrefix.size() && m.size() == mid + kStreamMiddle.size() + 8) {
            std::uint32_t code = 0;
            bool hex = true;
            for (char c : m.substr(mid + kStreamMiddle.size())) {
                int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (d < 0) hex = false;
                // A Code of -1 is printed as FFFFFFFF; eight shifts of four bits rebuild
                // 0xFFFFFFFF, and the cast below gives -1 again.
                code = code << 4 | static_cast<std::uint32_t>(d & 15);
            }
            if (hex)
                return StreamError{std::string(m.substr(kStreamPrefix.size(), mid - kStreamPrefix.size())),
                                   static_cast<std::int32_t>(code)};
        }
    }
    for (const Error& c : causes)
        if (auto found = AsStreamError(c)) return found;
    return std::nullopt;
}

}  // namespace kelvra::vst3
