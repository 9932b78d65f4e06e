// A plug-in class as a product registers it: its description and how it makes processors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kelvra/base/error.h"

namespace kelvra::framework {

class Processor;

using ClassUID = std::array<std::uint8_t, 16>;

// Version-4 style bit fields forced into the digest of a class identifier.
inline constexpr std::uint8_t uuidVersionMask = 15;
inline constexpr std::uint8_t uuidVersion4 = 64;
inline constexpr std::uint8_t uuidVariantMask = 63;
inline constexpr std::uint8_t uuidVariant = 128;

// The description of one class. Only ID and Name reach the host; hosts store the class ID
// derived from ID in their projects, so a released ID never changes.
struct Info {
    std::string ID;  // reverse-domain identifier
    std::string Name;
    std::string Version;
    std::string Vendor;
    std::string Category;

    Error ValidateUID() const;
    ClassUID UID() const { return generateDeterministicUID(); }
    // MD5 of ID's bytes with the version and variant fields forced; no byte reordering.
    ClassUID generateDeterministicUID() const;
};

// A plug-in class. Lives as long as the registry holds it.
class PluginClass {
public:
    virtual ~PluginClass() = default;
    // A new, independent processor for one instance, or none.
    virtual std::unique_ptr<Processor> CreateProcessor() const = 0;
    virtual Info GetInfo() const = 0;
};

}  // namespace kelvra::framework
