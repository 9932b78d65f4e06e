/*
 * Passes an editor's requests on to the callbacks held in bindings_. Each callback is optional:
 * without it the request fails with ErrNotImplemented, otherwise its result is returned unchanged.
 */
#include "kelvra/framework/plugin/editor.h"

#include "kelvra/vst3/types.h"

namespace kelvra::framework {

Error EditorContext::RequestResize(EditorSize size) {
    if (!bindings_.resize) return vst3::ErrNotImplemented;
    return bindings_.resize(size);
}

std::pair<EditorTimerStop, Error> EditorContext::StartTimer(std::chrono::nanoseconds interval, EditorTick tick) {
    if (!bindings_.startTimer) return {EditorTimerStop{}, vst3::ErrNotImplemented};
    // tick is moved into the callback, so it is consumed only when a timer binding exists.
    return bindings_.startTimer(interval, std::move(tick));
}

std::pair<EditorTimerStop, Error> EditorContext::WatchDescriptor(int fd, EditorTick onReadable) {
    if (!bindings_.watch) return {EditorTimerStop{}, vst3::ErrNotImplemented};
    return bindings_.watch(fd, std::move(onReadable));
}

Error EditorContext::MarkDirty() {
    if (!bindings_.markDirty) return vst3::ErrNotImplemented;
    return bindings_.markDirty();
}

}  // namespace kelvra::framework
