// Runs a callable when the scope ends, however it ends.
#pragma once

namespace kelvra {

template <typename F>
struct ScopeExit {
    F f;
    ~ScopeExit() { f(); }
};
template <typename F>
ScopeExit(F) -> ScopeExit<F>;

}  // namespace kelvra
