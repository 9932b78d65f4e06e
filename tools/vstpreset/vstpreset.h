// Reader and writer of VST 3 preset files (.vstpreset), for our tools and the fuzz target.
//
// The container (every integer little-endian):
//
//   offset  size  field
//   0       4     "VST3" in ASCII
//   4       4     format version, int32: 1
//   8       32    class ID: 32 ASCII hexadecimal digits, written upper-case. On Linux the 16
//                 ID bytes in memory order (the order of PClassInfo::cid); for our classes,
//                 whose IDs are MD5 digests, that is the digest's hex.
//   40      8     file offset of the chunk list, int64
//   48      ...   the chunks' data, one after another
//   list    4     "List"
//           4     entry count, int32
//           20 n  per entry: chunk ID (4 ASCII bytes), int64 offset and int64 size of the
//                 chunk's data in the file
//
// Chunks: "Comp", the component state (IComponent::getState, given to IComponent::setState
// and IEditController::setComponentState); "Cont", the controller state
// (IEditController::getState / setState), written only when the controller has one; "Info",
// an XML document of meta information (MetaInfoXML). Other chunk IDs are read over.
//
// Files come from anywhere, so Read trusts nothing: a file shorter than its header or its
// list, larger than maxFileSize, with another magic or version, a class ID that is not 32 hex
// digits, a list offset or chunk that lies outside the file, before the list's data or on top
// of another chunk (offsets and sizes are checked without overflow, negative ones refused),
// an entry count that does not fit, two chunks of one known ID or no "Comp" is refused with
// an error wrapping ErrInvalidPreset whose message says what is wrong in one line. Nothing is
// read outside the given bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"

namespace vstpreset {

inline const kelvra::Error ErrInvalidPreset = kelvra::Error::New("invalid VST 3 preset");

using ClassID = std::array<std::uint8_t, 16>;

inline constexpr std::size_t headerSize = 48;
inline constexpr std::size_t listEntrySize = 20;
// Presets are small (ours: well under 1 KiB); anything above this is refused unread.
inline constexpr std::uint64_t maxFileSize = 4u << 20;

struct Preset {
    ClassID classID{};
    std::vector<std::uint8_t> component;   // "Comp"
    std::vector<std::uint8_t> controller;  // "Cont"; empty: not written, or not in the file
    std::string info;                      // "Info"; empty: not written, or not in the file
};

// The whole file: header, Comp, Cont and Info (each when not empty, in that order), list.
std::vector<std::uint8_t> Write(const Preset& preset);

// A preset from a file's bytes (see above for what is refused).
std::pair<Preset, kelvra::Error> Read(std::span<const std::uint8_t> file);

// The file at `path`, at most maxFileSize bytes, read whole; its failures in one line
// ("no such file or directory", "it is a folder", "it is larger than 4 MiB").
std::pair<std::vector<std::uint8_t>, kelvra::Error> ReadFile(const std::string& path);

// 32 upper-case hex digits of the ID bytes in memory order.
std::string Hex(const ClassID& id);

// A small meta-information document:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <MetaInfo>
//     <Attr id="MediaType" value="VstPreset" type="string"/>
//     <Attr id="Name" value="NAME" type="string"/>
//     <Attr id="MusicalCategory" value="CATEGORY" type="string"/>
//   </MetaInfo>
//
// with the values escaped for an attribute (& < > " ' and tab, line feed and carriage return
// as references); bytes that are not UTF-8 and characters XML cannot carry become U+FFFD.
std::string MetaInfoXML(std::string_view name, std::string_view category);

// A name as hosts use it for a preset folder or file name on Linux: each of \ * ? / : < > |
// replaced by '_'.
std::string FileName(std::string_view name);

}  // namespace vstpreset
