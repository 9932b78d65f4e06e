/*
 * Converts between a Preset and the bytes of a chunked container, and helps with what surrounds
 * it: loading a file whole under a size limit, building the XML description and making file names.
 * Write lays out header, data and list in one pass, having summed the sizes first. Read works the
 * other way in stages, each relying on the checks before it: header, list position, entry count,
 * chunk bounds, duplicates and overlaps, and only then copies data out. Apart from constants there
 * is no shared state; failures come back as an Error beside an empty value.
 */
#include "tools/vstpreset/vstpreset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kelvra/base/format.h"

namespace vstpreset {

using kelvra::Error;
using kelvra::Errorf;

namespace {

// The magics are arrays of exactly four bytes with no terminating zero, so they are compared and
// written with an explicit length.
constexpr char fileMagic[4] = {'V', 'S', 'T', '3'};
constexpr char listMagic[4] = {'L', 'i', 's', 't'};
constexpr std::int32_t formatVersion = 1;
// The class ID's 32 digits fill bytes 8 to 39, so the list offset starts at 40 and its 8 bytes end
// the 48-byte header.
constexpr std::size_t classIDAt = 8, listOffsetAt = 40;
constexpr std::size_t listHeaderSize = 8;  // "List" and the entry count

// Four raw bytes from the file, not zero-terminated and perhaps unprintable. The view from text()
// points into this object and must not outlive it.
struct chunkID {
    char c[4];
    bool is(const char* id) const { return std::memcmp(c, id, 4) == 0; }
    std::string_view text() const { return {c, 4}; }
};

// Shifting the value out byte by byte gives little-endian order on any host: 1 becomes 01 00 00
// 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putBytes(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// The caller has checked that [at, at + 4) or [at, at + 8) lies in `file`.
std::int32_t get32(std::span<const std::uint8_t> file, std::size_t at) {
    // Assembled unsigned, so shifting into the top bit is well defined, and made signed only at
    // the end: FF FF FF FF reads as -1, which callers must be ready to refuse.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(file[at + static_cast<std::size_t>(i)]) << (8 * i);
    return static_cast<std::int32_t>(v);
}
std::int64_t get64(std::span<const std::uint8_t> file, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(file[at + static_cast<std::size_t>(i)]) << (8 * i);
    return static_cast<std::int64_t>(v);
}

// Takes both letter cases, although Hex writes only upper case; -1 marks a byte that is no hex
// digit.
int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Error tooLarge() { return Errorf("%w: the file is larger than %d MiB", ErrInvalidPreset, maxFileSize >> 20); }

// One UTF-8 character at the start of `s`: its code point and length, or length 0 for a byte
// that does not start a valid, shortest-form character of at most U+10FFFF outside the
// surrogates.
std::pair<std::uint32_t, std::size_t> decodeUTF8(std::string_view s) {
    // Reads the first byte unchecked, so `s` must not be empty.
    const auto b0 = static_cast<std::uint8_t>(s[0]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n;
    std::uint32_t cp, min;
    if ((b0 & 0xE0) == 0xC0) {
        // `min` is the smallest code point that needs this many bytes. The bytes C3 A9 give 3 << 6
        // | 0x29 = 0xE9, which passes; C0 80 gives 0, below 0x80, and is refused as an overlong
        // form.
        n = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return {0, 0};
    }
    // Checked before the loop, which would otherwise read past the end of a character cut short.
    if (s.size() < n) return {0, 0};
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n};
}

// `text` as the value of a double-quoted XML attribute.
std::string attribute(std::string_view text) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    while (!text.empty()) {
        const auto [cp, n] = decodeUTF8(text);
        if (n == 0) {
            out += replacement;
            // Only one byte is skipped, so decoding can resume at the very next one. A three-byte
            // character cut to E2 82 thus yields two replacement characters.
            text.remove_prefix(1);
            continue;
        }
        switch (cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\t':
                // Whitespace controls go out as references because an XML parser turns a literal
                // tab or line break in an attribute value into a space.
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                // Characters XML 1.0 cannot carry at all: the other C0 controls, U+FFFE, U+FFFF.
                if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF)
                    out += replacement;
                else
                    out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}

}  // namespace

std::string Hex(const ClassID& id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : id) {
        // The high half of the byte comes first: 0x4F gives "4F".
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::vector<std::uint8_t> Write(const Preset& preset) {
    // The spans only view the preset's own buffers; the data is copied once, when it is appended
    // to `out`.
    struct entry {
        const char* id;
        std::span<const std::uint8_t> data;
    };
    const auto* info = reinterpret_cast<const std::uint8_t*>(preset.info.data());
    const entry all[] = {{"Comp", preset.component}, {"Cont", preset.controller}, {"Info", {info, preset.info.size()}}};
    std::vector<entry> chunks;
    std::size_t dataSize = 0;
    for (const entry& e : all) {
        // Empty "Cont" and "Info" are left out of both the data and the list, while "Comp" gets
        // its entry even when empty.
        if (e.data.empty() && std::strcmp(e.id, "Comp") != 0) continue;
        chunks.push_back(e);
        dataSize += e.data.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(headerSize + dataSize + listHeaderSize + listEntrySize * chunks.size());
    putBytes(out, fileMagic, 4);
    put32(out, formatVersion);
    const std::string hex = Hex(preset.classID);
    putBytes(out, hex.data(), hex.size());
    // The list follows the data directly, so its offset is known before any data is written: 10
    // bytes of "Comp" alone put it at 48 + 10 = 58, and the file ends at 58 + 8 + 20 = 86.
    put64(out, headerSize + dataSize);
    std::vector<std::uint64_t> offsets;
    for (const entry& e : chunks) {
        // Taken from the real output position, so offsets[i] belongs to chunks[i] and the list
        // below needs no sums of its own.
        offsets.push_back(out.size());
        putBytes(out, e.data.data(), e.data.size());
    }
    putBytes(out, listMagic, 4);
    put32(out, static_cast<std::uint32_t>(chunks.size()));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        putBytes(out, chunks[i].id, 4);
        put64(out, offsets[i]);
        put64(out, chunks[i].data.size());
    }
    return out;
}

std::pair<Preset, Error> Read(std::span<const std::uint8_t> file) {
    const std::size_t size = file.size();
    if (size > maxFileSize) return {{}, tooLarge()};
    // Must come before everything below: the magic, version, class ID and list offset are then
    // read without further bounds checks.
    if (size < headerSize)
        return {{},
                Errorf("%w: the file has %d bytes, fewer than the %d of a preset header", ErrInvalidPreset, size,
                       headerSize)};
    if (std::memcmp(file.data(), fileMagic, 4) != 0)
        return {{}, Errorf("%w: the file does not start with \"VST3\"", ErrInvalidPreset)};
    if (const std::int32_t version = get32(file, 4); version != formatVersion)
        return {{},
                Errorf("%w: format version %d (only version %d is known)", ErrInvalidPreset, version, formatVersion)};

    Preset p;
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = hexValue(file[classIDAt + 2 * i]), lo = hexValue(file[classIDAt + 2 * i + 1]);
        if (hi < 0 || lo < 0) {
            const std::string_view digits(reinterpret_cast<const char*>(file.data()) + classIDAt, 32);
            return {{}, Errorf("%w: the class ID %q is not 32 hexadecimal digits", ErrInvalidPreset, digits)};
        }
        // Two digits make one byte, high half first, which is the inverse of Hex.
        p.classID[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }

    // Every offset and size is compared with the file's size, which fits an int64 easily, so
    // no sum below can overflow.
    const auto fileSize = static_cast<std::int64_t>(size);
    const std::int64_t listAt = get64(file, listOffsetAt);
    // The upper limit leaves room for the list's own 8-byte header, so the magic and the count can
    // be read below.
    if (listAt < static_cast<std::int64_t>(headerSize) || listAt > fileSize - static_cast<std::int64_t>(listHeaderSize))
        return {{},
                Errorf("%w: the chunk list offset %d lies outside offsets %d to %d of the file", ErrInvalidPreset,
                       listAt, headerSize, fileSize - static_cast<std::int64_t>(listHeaderSize))};
    const auto list = static_cast<std::size_t>(listAt);
    if (std::memcmp(file.data() + list, listMagic, 4) != 0)
        return {{}, Errorf("%w: no chunk list (\"List\") at offset %d", ErrInvalidPreset, listAt)};
    const std::int32_t count = get32(file, list + 4);
    // Whole entries that fit after the list header. In an 86-byte file with its list at 58 that is
    // (86 - 58 - 8) / 20 = 1. Limiting the count by this keeps the entry reads inside the file and
    // the reserve below in proportion to the file's size.
    const std::int64_t room =
        (fileSize - listAt - static_cast<std::int64_t>(listHeaderSize)) / static_cast<std::int64_t>(listEntrySize);
    if (count < 0 || count > room)
        return {
            {},
            Errorf("%w: the chunk list claims %d entries, the file has room for %d", ErrInvalidPreset, count, room)};

    // One list entry, kept signed as stored so that negative values can be detected.
    struct span {
        chunkID id;
        std::int64_t at, size;
    };
    std::vector<span> chunks;
    const span* comp = nullptr;
    const span* cont = nullptr;
    const span* info = nullptr;
    chunks.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t e = list + listHeaderSize + listEntrySize * static_cast<std::size_t>(i);
        span c{};
        std::memcpy(c.id.c, file.data() + e, 4);
        c.at = get64(file, e + 4);
        c.size = get64(file, e + 12);
        if (c.at < 0 || c.size < 0)
            return {{},
                    Errorf("%w: chunk %q has a negative offset or size (%d, %d)", ErrInvalidPreset, c.id.text(), c.at,
                           c.size)};
        // The size is compared with the space left rather than added to the offset, so a huge
        // value cannot wrap around. An empty chunk exactly at the list's offset passes.
        if (c.at < static_cast<std::int64_t>(headerSize) || c.at > listAt || c.size > listAt - c.at)
            return {{},
                    Errorf("%w: chunk %q (%d bytes at offset %d) lies outside the chunk data, offsets %d to %d",
                           ErrInvalidPreset, c.id.text(), c.size, c.at, headerSize, listAt)};
        chunks.push_back(c);
    }
    // A separate loop after the list is complete, because comp, cont and info point into `chunks`
    // and a growing vector could move its elements. Unknown IDs match no slot, so they may repeat.
    for (const span& c : chunks) {
        for (auto [id, slot] : {std::pair{"Comp", &comp}, std::pair{"Cont", &cont}, std::pair{"Info", &info}}) {
            if (!c.id.is(id)) continue;
            if (*slot) return {{}, Errorf("%w: two %q chunks", ErrInvalidPreset, c.id.text())};
            *slot = &c;
        }
    }
    // Empty chunks cover no bytes and are left out, as they cannot overlap anything. Chunks with
    // unknown IDs do take part.
    std::vector<const span*> byOffset;
    for (const span& c : chunks)
        if (c.size > 0) byOffset.push_back(&c);
    // Once sorted by start, any overlap shows up between some pair of neighbours, so one pass is
    // enough. A chunk of 10 bytes at 48 allows the next at 58 but not at 57.
    std::sort(byOffset.begin(), byOffset.end(), [](const span* a, const span* b) { return a->at < b->at; });
    for (std::size_t i = 1; i < byOffset.size(); ++i)
        if (byOffset[i]->at < byOffset[i - 1]->at + byOffset[i - 1]->size)
            return {{},
                    Errorf("%w: chunks %q and %q overlap", ErrInvalidPreset, byOffset[i - 1]->id.text(),
                           byOffset[i]->id.text())};
    if (!comp) return {{}, Errorf("%w: no \"Comp\" chunk (the component state)", ErrInvalidPreset)};
    if (comp->size == 0) return {{}, Errorf("%w: the \"Comp\" chunk is empty", ErrInvalidPreset)};

    // The casts and the subspan rely on the bounds checks above.
    auto bytes = [&](const span* c) {
        return file.subspan(static_cast<std::size_t>(c->at), static_cast<std::size_t>(c->size));
    };
    // The contents are copied, so the returned preset does not depend on the caller's buffer.
    const auto compBytes = bytes(comp);
    p.component.assign(compBytes.begin(), compBytes.end());
    if (cont) {
        const auto b = bytes(cont);
        p.controller.assign(b.begin(), b.end());
    }
    if (info) {
        const auto b = bytes(info);
        p.info.assign(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return {std::move(p), {}};
}

std::pair<std::vector<std::uint8_t>, Error> ReadFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {{}, Error::New(kelvra::SystemErrorText(errno))};
    // Closes the descriptor on every return path below.
    struct closing {
        int fd;
        ~closing() { close(fd); }
    } hold{fd};
    struct stat st {};
    // Asks about the open descriptor rather than the path, so the checks apply to the very file
    // that is read.
    if (fstat(fd, &st) != 0) return {{}, Error::New(kelvra::SystemErrorText(errno))};
    if (S_ISDIR(st.st_mode)) return {{}, Error::New("it is a folder")};
    if (!S_ISREG(st.st_mode)) return {{}, Error::New("it is not a regular file")};
    if (static_cast<std::uint64_t>(st.st_size) > maxFileSize) return {{}, tooLarge()};
    // Read up to one byte beyond the limit, in case the file grew since fstat.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
    // `got` counts the bytes filled so far. The spare byte lets an unchanged file reach its end
    // without growing the buffer: 100 bytes get a buffer of 101, one read may return all 100 and
    // the next returns 0.
    std::size_t got = 0;
    for (;;) {
        // A full buffer means the file grew. It is doubled up to one byte over the limit, and
        // filling that last byte proves the file too large.
        if (got == bytes.size()) {
            if (bytes.size() > maxFileSize) return {{}, tooLarge()};
            bytes.resize(std::min<std::size_t>(2 * bytes.size(), maxFileSize + 1));
        }
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {{}, Error::New(kelvra::SystemErrorText(errno))};
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the unused part, including when the file shrank after fstat.
    bytes.resize(got);
    return {std::move(bytes), {}};
}

// Only the two caller-supplied values go through attribute(); the rest is fixed text.
std::string MetaInfoXML(std::string_view name, std::string_view category) {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n";
    x += "\t<Attr id=\"MediaType\" value=\"VstPreset\" type=\"string\"/>\n";
    x += "\t<Attr id=\"Name\" value=\"" + attribute(name) + "\" type=\"string\"/>\n";
    x += "\t<Attr id=\"MusicalCategory\" value=\"" + attribute(category) + "\" type=\"string\"/>\n";
    x += "</MetaInfo>\n";
    return x;
}

// Works byte by byte, which leaves UTF-8 names intact because the replaced characters are ASCII.
// "Pad 1/2" becomes "Pad 1_2", and an empty name stays empty. strchr also finds the terminating
// zero, so a zero byte has to be excluded explicitly.
std::string FileName(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (std::strchr("\\*?/:<>|", c) && c != 0) c = '_';
    return s;
}

}  // namespace vstpreset
