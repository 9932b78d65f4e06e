// Value types the framework hands to plug-in editors.
#pragma once

#include <cstdint>

namespace kelvra::framework {

// An editor's size in physical pixels.
struct EditorSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    friend bool operator==(const EditorSize&, const EditorSize&) = default;
};

}  // namespace kelvra::framework
