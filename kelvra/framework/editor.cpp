/*
 * Forwards an editor's requests to the bound functions and returns their results unchanged. Each
 * binding is tested first, because calling an empty std::function throws.
 */
#include "kelvra/framework/editor.h"

#include "kelvra/base/errors.h"

namespace kelvra::framework {

Error EditorContext::RequestResize(EditorSize size) {
    if (!bindings_.resize) return ErrNotImplemented;
    return bindings_.resize(size);
}

std::pair<EditorTimerStop, Error> EditorContext::StartTimer(std::chrono::nanoseconds interval, EditorTick tick) {
    // The stop function returned here is empty, so callers must look at the error before calling
    // it.
    if (!bindings_.startTimer) return {EditorTimerStop{}, ErrNotImplemented};
    return bindings_.startTimer(interval, std::move(tick));
}

std::pair<EditorTimerStop, Error> EditorContext::WatchDescriptor(int fd, EditorTick onReadable) {
    if (!bindings_.watch) return {EditorTimerStop{}, ErrNotImplemented};
    return bindings_.watch(fd, std::move(onReadable));
}

Error EditorContext::MarkDirty() {
    if (!bindings_.markDirty) return ErrNotImplemented;
    return bindings_.markDirty();
}

}  // namespace kelvra::framework
