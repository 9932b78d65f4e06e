/*
 * Unpacks the gzip-compressed caption masks once per process and copies the strips for an edition
 * and program onto the editor surface. captionPixels holds the inflated bytes, the two offset
 * functions locate a strip inside them, and convertBGR expands the strip into surface pixels.
 * inflateExactly does the unpacking for a length known in advance and treats any other length as
 * an error, so the offsets can be used without checking the data again.
 */
#include "plugins/reverb/tavrel/editor/captions.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "kelvra/base/error.h"

// Written by resources.S.
extern "C" {
extern const std::uint8_t tavrel_compressed_captions[];
extern const std::uint64_t tavrel_compressed_captions_size;
}

namespace tavrel::editor {

using kelvra::Error;
using kelvra::Errorf;
using kelvra::Panic;

namespace {

const Error errCaptionSize = Error::New("invalid Tavrel caption mask size");
const Error errUnexpectedEnd = Error::New("gzip: unexpected end of data");

// Ends zlib's inflate state on every way out.
struct inflater {
    // Zeroed allocator fields make zlib use its default allocator.
    z_stream z{};
    // Set only once inflateInit2 has succeeded, so the destructor does not end a stream that was
    // never set up.
    bool open = false;
    inflater() = default;
    ~inflater() {
        if (open) inflateEnd(&z);
    }
    inflater(const inflater&) = delete;
    inflater& operator=(const inflater&) = delete;
};

[[noreturn]] void raiseZlib(const z_stream& z, int code) {
    // zlib leaves msg null for some failures, in which case the generic text for the code is used.
    // The text is formatted before unwinding reaches inflateEnd.
    throw Panic(Errorf("gzip: %v", z.msg ? z.msg : zError(code)));
}

}  // namespace

std::size_t artEdition(dsp::edition ed) {
    const dsp::edition shown = ed == dsp::edition::y2009 || ed == dsp::edition::retained ? ed : dsp::edition::current;
    // The enum's number is used directly as a block index into the caption data, so renumbering
    // dsp::edition would select other captions. The clean edition shares the block of current.
    return static_cast<std::size_t>(shown);
}

void convertBGR(std::uint32_t* out, const std::uint8_t* in, std::size_t count) {
    // Bytes 10 20 30 (hex) become 0x00302010. Nothing is bounds-checked: in must hold 3 * count
    // bytes and out must have room for count pixels.
    for (std::size_t i = 0; i < count; ++i, in += 3)
        out[i] = static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
                 static_cast<std::uint32_t>(in[2]) << 16;
}

std::span<const std::uint8_t> compressedCaptions() {
    return {tavrel_compressed_captions, static_cast<std::size_t>(tavrel_compressed_captions_size)};
}

std::vector<std::uint8_t> inflateExactly(std::span<const std::uint8_t> gz, std::size_t size, const Error& wrongSize) {
    // zlib counts in uInt, so both lengths must fit; size must also leave room for the extra byte
    // added below.
    if (gz.size() > UINT_MAX || size >= UINT_MAX) throw Panic(wrongSize);
    inflater inf;
    // 16 + MAX_WBITS: a gzip wrapper, its trailer's CRC and length checked.
    int code = inflateInit2(&inf.z, 16 + MAX_WBITS);
    if (code != Z_OK) raiseZlib(inf.z, code);
    inf.open = true;

    // One byte more than expected, so an over-long stream shows as such without inflating
    // all of it.
    std::vector<std::uint8_t> out(size + 1);
    // The cast only satisfies zlib's non-const pointer type; inflate does not write to its input.
    inf.z.next_in = const_cast<Bytef*>(gz.data());
    inf.z.avail_in = static_cast<uInt>(gz.size());
    inf.z.next_out = out.data();
    inf.z.avail_out = static_cast<uInt>(out.size());
    for (;;) {
        code = inflate(&inf.z, Z_NO_FLUSH);
        if (code == Z_STREAM_END) {
            // Leftover input is taken as a further member. inflateReset leaves the output pointer
            // and count alone, so its bytes are appended to those already produced.
            if (inf.z.avail_in == 0) break;
            // Another gzip member follows.
            code = inflateReset(&inf.z);
            if (code != Z_OK) raiseZlib(inf.z, code);
            continue;
        }
        // Tested before the error codes, so once the buffer is full the result is reported as a
        // wrong size whatever inflate returned. With size 10 the buffer holds 11: a 12-byte stream
        // stops here with 11 produced, while a 10-byte one leaves a byte free and runs on to its
        // trailer check.
        if (inf.z.avail_out == 0) break;  // longer than expected
        if (code == Z_OK) continue;
        if (code == Z_BUF_ERROR) throw Panic(errUnexpectedEnd);  // input ended inside a member
        raiseZlib(inf.z, code);
    }
    const auto produced = static_cast<std::size_t>(inf.z.next_out - out.data());
    if (produced != size) throw Panic(wrongSize);
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> decodeCaptions(std::span<const std::uint8_t> gz) {
    return inflateExactly(gz, captionBytes, errCaptionSize);
}

const std::vector<std::uint8_t>& captionPixels() {
    static const lazyValue<std::vector<std::uint8_t>> captions([] { return decodeCaptions(compressedCaptions()); });
    return captions.get();
}

std::size_t captionRowOffset(dsp::edition ed) { return artEdition(ed) * captionSize; }

std::size_t captionToolbarOffset(dsp::edition ed, int program) {
    const auto p = static_cast<std::size_t>(std::clamp(program, 0, captionPrograms - 1));
    // An edition's block begins with its label row, followed by one toolbar strip per program, so
    // program 2 skips the row and two toolbars. Programs out of range show the nearest valid one.
    return captionRowOffset(ed) + captionRowBytes + p * captionToolbarBytes;
}

void paintCaptions(std::span<std::uint32_t> pixels, dsp::edition ed, int program) {
    // Checked before anything is written, because convertBGR trusts its counts.
    if (pixels.size() < static_cast<std::size_t>(editorPixels))
        throw Panic(Errorf("Tavrel caption surface of %d pixels", pixels.size()));
    const std::uint8_t* data = captionPixels().data();
    convertBGR(pixels.data(), data + captionToolbarOffset(ed, program),
               static_cast<std::size_t>(captionTopRows) * editorWidth);
    convertBGR(pixels.data() + static_cast<std::size_t>(captionFootTop) * editorWidth, data + captionRowOffset(ed),
               static_cast<std::size_t>(captionFootEnd - captionFootTop) * editorWidth);
}

}  // namespace tavrel::editor
