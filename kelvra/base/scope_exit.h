// Runs a callable when the scope ends, however it ends.
#pragma once

namespace kelvra {

template <typename F>
struct scopeExit {
    F f;
    ~scopeExit() { f(); }
};
template <typename F>
scopeExit(F) -> scopeExit<F>;

}  // namespace kelvra
