// tavrel-render: our command-line host. Loads a VST 3 bundle through its three exports as a
// host does and renders audio through one of its classes offline.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tavrel-render/demo.h"
#include "tools/tavrel-render/host.h"

namespace {

using namespace kelvra::abi;

const char* const usageText =
    "usage: tavrel-render [OPTIONS] [IN] OUT        render IN (or the built-in demo) to OUT\n"
    "       tavrel-render --list [BUNDLE]           factory information and classes\n"
    "       tavrel-render --params [OPTIONS] [BUNDLE]   parameters of a class\n"
    "       tavrel-render --programs [OPTIONS] [BUNDLE] factory programs of a class\n"
    "       tavrel-render --demo-signal OUT         write the demo signal itself, unprocessed\n"
    "       tavrel-render --compare A B             compare two files sample for sample (exit 1 if they differ)\n"
    "options:\n"
    "  --bundle PATH          the plug-in (default: Tavrel.vst3 next to this program, else ~/.vst3,\n"
    "                         /usr/lib/vst3, /usr/local/lib/vst3)\n"
    "  --class NAME           class to load (default: the first, \"Tavrel\")\n"
    "  --program NAME|INDEX   factory program, applied before the settings\n"
    "  --set NAME=VALUE       parameter in plain units, e.g. Decay=80 or Pre-Delay=25 (repeatable)\n"
    "  --rate HZ              processing rate (default: the input's, 48000 for the demo); no resampling\n"
    "  --block N              block size, 1 to 65536 (default 512)\n"
    "  --tail SECONDS         silence appended after the input (default: until the output stays\n"
    "                         below -90 dBFS, at most the tail the plug-in reports)\n"
    "  --format float|16|24   sample format of OUT (default float; FLAC takes 16 or 24, default 24)\n"
    "OUT's extension picks the file type: .wav, .flac, .aiff/.aif, .ogg.\n";

struct Usage : host::Failure {
    using host::Failure::Failure;
};

struct Options {
    std::string mode = "render";  // render, list, params, programs, demo-signal
    std::string bundle, className, program, format;
    std::vector<std::string> sets, positional;
    double rate = 0;
    int block = 512;
    double tail = -1;
};

double number(const std::string& text, const char* what) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || errno == ERANGE || !std::isfinite(v))
        throw Usage(std::string(what) + ": '" + text + "' is not a number");
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--list" || a == "--params" || a == "--programs" || a == "--demo-signal" || a == "--compare") {
            o.mode = a.substr(2);
        } else if (a == "--bundle") {
            o.bundle = value();
        } else if (a == "--class") {
            o.className = value();
        } else if (a == "--program") {
            o.program = value();
        } else if (a == "--set") {
            o.sets.push_back(value());
        } else if (a == "--rate") {
            o.rate = number(value(), "--rate");
            if (!(o.rate > 0)) throw Usage("--rate must be positive");
        } else if (a == "--block") {
            const double b = number(value(), "--block");
            if (b != std::floor(b) || b < 1 || b > 65536) throw Usage("--block must be an integer from 1 to 65536");
            o.block = static_cast<int>(b);
        } else if (a == "--tail") {
            o.tail = number(value(), "--tail");
            if (o.tail < 0 || o.tail > 3600) throw Usage("--tail must be from 0 to 3600 seconds");
        } else if (a == "--format") {
            o.format = value();
            if (o.format != "float" && o.format != "16" && o.format != "24")
                throw Usage("--format takes float, 16 or 24");
        } else if (a == "-h" || a == "--help") {
            o.mode = "help";
        } else if (a.size() > 1 && a[0] == '-') {
            throw Usage("unknown option " + a);
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

std::string bundleOf(const Options& o) {
    if (!o.bundle.empty()) return o.bundle;
    const std::string found = host::findBundle("Tavrel.vst3");
    if (found.empty())
        throw host::Failure("no Tavrel.vst3 next to this program nor in ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3; "
                            "give one with --bundle");
    return found;
}

// ---- Listings ----------------------------------------------------------------------------------

int list(const std::string& bundle) {
    host::Module m(bundle);
    const PFactoryInfo& fi = m.factoryInfo();
    std::printf("Module:  %s\n", m.path().c_str());
    std::printf("Factory: vendor \"%s\", url \"%s\", e-mail \"%s\", flags %d\n", fi.vendor, fi.url, fi.email,
                fi.flags);
    std::printf("Classes: %zu\n", m.classes().size());
    for (std::size_t i = 0; i < m.classes().size(); ++i) {
        const host::ClassInfo& c = m.classes()[i];
        std::printf("  [%zu] \"%s\"  category \"%s\"  cardinality 0x%08X  class ID %s\n", i, c.name.c_str(),
                    c.category.c_str(), static_cast<unsigned>(c.cardinality), c.cidHex.c_str());
    }
    return 0;
}

int params(const Options& o) {
    host::Module m(bundleOf(o));
    host::Instance inst(m, m.audioClass(o.className));
    std::printf("%-4s %-20s %-5s %-17s %-10s %-10s %s\n", "ID", "Name", "Unit", "Range", "Default", "Value",
                "Flags");
    for (const host::Param& p : inst.params()) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", inst.plainOf(p.id, 0), inst.plainOf(p.id, 1));
        std::string flags;
        if (p.flags & kCanAutomate) flags += " automatable";
        if (p.flags & kIsProgramChange) flags += " program-change";
        if (p.flags & kIsReadOnly) flags += " read-only";
        if (p.flags & kIsHidden) flags += " hidden";
        if (p.flags & kIsBypass) flags += " bypass";
        if (p.stepCount > 0) flags += " steps=" + std::to_string(p.stepCount);
        std::printf("%-4u %-20s %-5s %-17s %-10s %-10s%s\n", p.id, p.title.c_str(), p.units.c_str(), range,
                    inst.text(p.id, p.defaultNormalized).c_str(), inst.text(p.id, inst.current(p.id)).c_str(),
                    flags.c_str());
    }
    return 0;
}

int programs(const Options& o) {
    host::Module m(bundleOf(o));
    host::Instance inst(m, m.audioClass(o.className));
    const std::vector<std::string> names = inst.programs();
    if (names.empty()) throw host::Failure("the class offers no factory programs");
    for (std::size_t i = 0; i < names.size(); ++i) std::printf("%zu  %s\n", i, names[i].c_str());
    return 0;
}

// ---- Audio files -------------------------------------------------------------------------------

struct Audio {
    std::vector<float> left, right;
    double rate = 0;
};

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw host::Failure("cannot read " + path + ": " + sf_strerror(nullptr));
    if (info.channels < 1 || info.channels > 2) {
        sf_close(f);
        throw host::Failure(path + " has " + std::to_string(info.channels) + " channels; give a mono or stereo file");
    }
    std::vector<float> inter(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(f, inter.data(), info.frames);
    sf_close(f);
    Audio a;
    a.rate = info.samplerate;
    a.left.resize(static_cast<std::size_t>(got));
    a.right.resize(static_cast<std::size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
        const auto k = static_cast<std::size_t>(i);
        a.left[k] = inter[k * static_cast<std::size_t>(info.channels)];
        a.right[k] = inter[k * static_cast<std::size_t>(info.channels) + (info.channels - 1)];
    }
    return a;
}

int formatFor(const std::string& path, const std::string& sampleFormat) {
    const auto dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int pcm = sampleFormat == "16" ? SF_FORMAT_PCM_16 : sampleFormat == "24" ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    if (ext == "wav") return SF_FORMAT_WAV | pcm;
    if (ext == "aiff" || ext == "aif") return SF_FORMAT_AIFF | pcm;
    if (ext == "flac") {
        if (sampleFormat == "float") throw Usage("FLAC has no float samples; use --format 16 or 24");
        return SF_FORMAT_FLAC | (sampleFormat == "16" ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    }
    if (ext == "ogg") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    throw Usage("cannot tell the file type of " + path + " (use .wav, .flac, .aiff, .aif or .ogg)");
}

// Float unless asked otherwise; 24-bit for FLAC, which has no float samples.
std::string sampleFormatFor(const std::string& path, const std::string& asked) {
    if (!asked.empty()) return asked;
    const auto dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "flac" ? "24" : "float";
}

void writeAudio(const std::string& path, const Audio& a, const std::string& sampleFormat) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(a.rate));
    info.channels = 2;
    info.format = formatFor(path, sampleFormat);
    if (!sf_format_check(&info)) throw host::Failure("libsndfile cannot write " + path + " in that format");
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw host::Failure("cannot write " + path + ": " + sf_strerror(nullptr));
    std::vector<float> inter(a.left.size() * 2);
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        inter[2 * i] = a.left[i];
        inter[2 * i + 1] = a.right[i];
    }
    const auto frames = static_cast<sf_count_t>(a.left.size());
    const sf_count_t put = sf_writef_float(f, inter.data(), frames);
    const int err = sf_close(f);
    if (put != frames || err) throw host::Failure("writing " + path + " failed");
}

// ---- Progress ----------------------------------------------------------------------------------

class Progress {
public:
    explicit Progress(std::size_t total) : total_(total), tty_(isatty(2)), start_(clock::now()) {}
    ~Progress() { done(); }
    void update(std::size_t frames, bool tail) {
        if (!tty_) return;
        const auto now = clock::now();
        if (now - start_ < std::chrono::milliseconds(1500) || now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        const double f = total_ ? std::min(1.0, static_cast<double>(frames) / static_cast<double>(total_)) : 1;
        const int width = 40, filled = static_cast<int>(f * width);
        std::fprintf(stderr, "\r[%s%s] %3d%%%s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(width - filled), '.').c_str(), static_cast<int>(f * 100),
                     tail ? " tail" : "     ");
        std::fflush(stderr);
    }
    void done() {
        if (shown_) std::fprintf(stderr, "\r%60s\r", "");
        shown_ = false;
    }

private:
    using clock = std::chrono::steady_clock;
    std::size_t total_;
    bool tty_, shown_ = false;
    clock::time_point start_, last_{};
};

// ---- Rendering ---------------------------------------------------------------------------------

double dB(double x) { return x > 0 ? 20 * std::log10(x) : -INFINITY; }

int render(const Options& o) {
    if (o.positional.empty() || o.positional.size() > 2) throw Usage("give [IN] OUT");
    const std::string out = o.positional.back();
    const std::string fmt = sampleFormatFor(out, o.format);
    formatFor(out, fmt);  // an unknown extension fails before any work

    Audio in;
    std::string source;
    if (o.positional.size() == 2) {
        in = readAudio(o.positional[0]);
        source = o.positional[0];
        if (o.rate > 0) in.rate = o.rate;
    } else {
        in.rate = o.rate > 0 ? o.rate : 48000;
        demo::Stereo d = demo::signal(in.rate);
        in.left = std::move(d.left);
        in.right = std::move(d.right);
        source = "the demo signal";
    }
    const double rate = in.rate;

    host::Module m(bundleOf(o));
    const host::ClassInfo& cls = m.audioClass(o.className);
    host::Instance inst(m, cls);

    // Resolve the program and the settings before starting, so a bad name fails early.
    int program = -1;
    std::vector<std::string> programNames;
    if (!o.program.empty()) {
        programNames = inst.programs();
        if (programNames.empty()) throw host::Failure("\"" + cls.name + "\" offers no factory programs");
        for (std::size_t i = 0; i < programNames.size(); ++i)
            if (programNames[i] == o.program) program = static_cast<int>(i);
        if (program < 0) {
            char* end = nullptr;
            const long v = std::strtol(o.program.c_str(), &end, 10);
            if (*end == 0 && end != o.program.c_str() && v >= 0 && v < static_cast<long>(programNames.size()))
                program = static_cast<int>(v);
        }
        if (program < 0) {
            std::string names;
            for (const std::string& n : programNames) names += (names.empty() ? "\"" : ", \"") + n + "\"";
            throw host::Failure("no program \"" + o.program + "\" (there are " + names + ", or an index from 0 to " +
                                std::to_string(programNames.size() - 1) + ")");
        }
    }
    struct Setting {
        const host::Param* param;
        double plain, normalized;
    };
    std::vector<Setting> settings;
    for (const std::string& s : o.sets) {
        const auto eq = s.find('=');
        if (eq == std::string::npos || eq == 0) throw Usage("--set: '" + s + "' is not NAME=VALUE");
        const std::string name = s.substr(0, eq);
        const host::Param* p = inst.findParam(name);
        if (!p) {
            std::string names;
            for (const host::Param& q : inst.params()) names += (names.empty() ? "\"" : ", \"") + q.title + "\"";
            throw host::Failure("no parameter \"" + name + "\" (there are " + names + ")");
        }
        const double plain = number(s.substr(eq + 1), ("--set " + name).c_str());
        const double lo = inst.plainOf(p->id, 0), hi = inst.plainOf(p->id, 1);
        if (plain < std::min(lo, hi) || plain > std::max(lo, hi)) {
            char msg[160];
            std::snprintf(msg, sizeof msg, "%s=%g is outside %g to %g %s", name.c_str(), plain, lo, hi, p->units.c_str());
            throw host::Failure(msg);
        }
        settings.push_back({p, plain, inst.normalizedOf(p->id, plain)});
    }

    inst.start(rate, o.block);

    const int block = o.block;
    std::vector<float> inL(static_cast<std::size_t>(block)), inR(inL.size()), outL(inL.size()), outR(inL.size());
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};

    if (program >= 0) {
        // In a call of its own, so the settings below override the program's values.
        const host::Param* pp = inst.programParam();
        const double v = pp->stepCount > 0 ? static_cast<double>(program) / pp->stepCount : 0;
        inst.change(pp->id, v);
        inst.process(ins, outs, 0);
        std::printf("program %d \"%s\"\n", program, programNames[static_cast<std::size_t>(program)].c_str());
    }
    for (const Setting& s : settings) {
        inst.change(s.param->id, s.normalized);
        std::printf("set \"%s\" = %g %s (normalised %.9g, shown \"%s\")\n", s.param->title.c_str(), s.plain,
                    s.param->units.c_str(), s.normalized, inst.text(s.param->id, s.normalized).c_str());
    }

    const std::size_t inFrames = in.left.size();
    const bool fixedTail = o.tail >= 0;
    std::size_t tailCap;
    if (fixedTail) {
        tailCap = static_cast<std::size_t>(std::ceil(o.tail * rate));
    } else {
        const uint32 reported = inst.tailSamples();
        // An infinite or unreported tail is measured for at most a minute.
        tailCap = reported == kInfiniteTail || reported == 0 ? static_cast<std::size_t>(60 * rate) : reported;
    }
    const float quiet = static_cast<float>(std::pow(10.0, -90.0 / 20));
    const auto window = static_cast<std::size_t>(std::ceil(0.2 * rate));

    Audio result;
    result.rate = rate;
    result.left.reserve(inFrames + (fixedTail ? tailCap : window * 4));
    result.right.reserve(result.left.capacity());
    Progress progress(inFrames + (fixedTail ? tailCap : 0));
    std::size_t pos = 0, quietRun = 0;
    bool nonFinite = false, measuredEnd = false;
    const std::size_t total = inFrames + tailCap;
    while (pos < total) {
        const auto n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), total - pos));
        for (int i = 0; i < n; ++i) {
            const std::size_t k = pos + static_cast<std::size_t>(i);
            inL[static_cast<std::size_t>(i)] = k < inFrames ? in.left[k] : 0.0f;
            inR[static_cast<std::size_t>(i)] = k < inFrames ? in.right[k] : 0.0f;
        }
        inst.process(ins, outs, n);
        for (int i = 0; i < n; ++i) {
            const float l = outL[static_cast<std::size_t>(i)], r = outR[static_cast<std::size_t>(i)];
            if (!std::isfinite(l) || !std::isfinite(r)) nonFinite = true;
            result.left.push_back(l);
            result.right.push_back(r);
            if (pos + static_cast<std::size_t>(i) >= inFrames) {
                quietRun = std::fabs(l) < quiet && std::fabs(r) < quiet ? quietRun + 1 : 0;
            }
        }
        pos += static_cast<std::size_t>(n);
        progress.update(pos, pos > inFrames);
        if (!fixedTail && pos > inFrames && quietRun >= window) {
            measuredEnd = true;
            break;
        }
    }
    progress.done();
    inst.stop();
    if (nonFinite) throw host::Failure("the plug-in produced NaN or infinite samples");

    writeAudio(out, result, fmt);

    double peak = 0, sum = 0;
    for (std::size_t i = 0; i < result.left.size(); ++i) {
        const double l = result.left[i], r = result.right[i];
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
        sum += l * l + r * r;
    }
    const double frames = static_cast<double>(result.left.size());
    const double rms = frames > 0 ? std::sqrt(sum / (2 * frames)) : 0;
    const double tailSeconds = (frames - static_cast<double>(inFrames)) / rate;
    std::printf("class \"%s\", %g Hz, blocks of %d, offline, 32-bit\n", cls.name.c_str(), rate, block);
    std::printf("input  %s: %.3f s\n", source.c_str(), static_cast<double>(inFrames) / rate);
    std::printf("tail   %.3f s (%s)\n", tailSeconds,
                fixedTail     ? "as asked"
                : measuredEnd ? "until the output stayed below -90 dBFS for 0.2 s"
                              : "cut at the plug-in's reported tail before falling below -90 dBFS");
    std::printf("output %s: %.0f frames, %.3f s, peak %.6f (%.2f dBFS), RMS %.6f (%.2f dBFS)\n", out.c_str(), frames,
                frames / rate, peak, dB(peak), rms, dB(rms));
    return 0;
}

// A null test of two files: same rate and length, and every sample equal.
int compare(const Options& o) {
    if (o.positional.size() != 2) throw Usage("--compare takes A B");
    const Audio a = readAudio(o.positional[0]), b = readAudio(o.positional[1]);
    if (a.rate != b.rate)
        throw host::Failure("the files differ in rate: " + std::to_string(a.rate) + " and " + std::to_string(b.rate));
    const std::size_t n = std::min(a.left.size(), b.left.size());
    std::size_t differ = 0, first = 0;
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& [x, y] : {std::pair{a.left[i], b.left[i]}, std::pair{a.right[i], b.right[i]}}) {
            if (x == y || (std::isnan(x) && std::isnan(y))) continue;
            if (differ++ == 0) first = i;
            largest = std::max(largest, std::fabs(static_cast<double>(x) - static_cast<double>(y)));
        }
    }
    if (a.left.size() != b.left.size()) {
        std::printf("the files differ in length: %zu and %zu frames\n", a.left.size(), b.left.size());
        return 1;
    }
    if (differ) {
        std::printf("%zu of %zu samples differ, the first at frame %zu, the largest by %.9g (%.2f dBFS)\n", differ,
                    2 * n, first, largest, dB(largest));
        return 1;
    }
    std::printf("identical: %zu frames, 2 channels\n", n);
    return 0;
}

int demoSignal(const Options& o) {
    if (o.positional.size() != 1) throw Usage("--demo-signal takes OUT");
    Audio a;
    a.rate = o.rate > 0 ? o.rate : 48000;
    demo::Stereo d = demo::signal(a.rate);
    a.left = std::move(d.left);
    a.right = std::move(d.right);
    writeAudio(o.positional[0], a, sampleFormatFor(o.positional[0], o.format));
    std::printf("wrote %s: %zu frames at %g Hz\n", o.positional[0].c_str(), a.left.size(), a.rate);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Options o = parse(argc, argv);
        if (o.mode == "help") {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (o.mode == "list") {
            if (o.positional.size() > 1) throw Usage("--list takes one BUNDLE");
            return list(o.positional.empty() ? bundleOf(o) : o.positional[0]);
        }
        if (o.mode == "params" || o.mode == "programs") {
            if (o.positional.size() > 1) throw Usage("--" + o.mode + " takes one BUNDLE");
            if (!o.positional.empty()) o.bundle = o.positional[0];
            return o.mode == "params" ? params(o) : programs(o);
        }
        if (o.mode == "demo-signal") return demoSignal(o);
        if (o.mode == "compare") return compare(o);
        return render(o);
    } catch (const Usage& e) {
        std::fprintf(stderr, "tavrel-render: %s\n%s", e.what(), usageText);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel-render: %s\n", e.what());
        return 1;
    }
}
