// tavrel-render: our command-line host. Loads a VST 3 bundle through its three exports as a
// host does and renders audio through one of its classes offline.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kelvra/base/format.h"
#include "tools/tavrel-render/analyze.h"
#include "tools/tavrel-render/audiofile.h"
#include "tools/tavrel-render/demo.h"
#include "tools/tavrel-render/host.h"
#include "tools/tavrel-render/resample.h"
#include "tools/tavrel-render/safefile.h"
#include "tools/vstpreset/vstpreset.h"

namespace {

using namespace kelvra::abi;

// Turns the command line into Options, picks a command by its mode string and reports failures
// through exit codes. The commands that create an instance share one path: open the Module, choose
// a class, build the Instance, let resolve() check the names and values into a Setup, then, where
// audio or changed values are needed, start the instance and hand the Setup to apply(). Audio is
// pulled from an Input by process(), run through the instance block by block and passed to a sink,
// which writes it or collects it for measurement. Parameter changes queue up in the instance until
// its next process call, so the order of change, process and state calls matters.
const char* const usageText =
    "usage: tavrel-render [OPTIONS] IN OUT          render IN through the reverb into OUT\n"
    "       tavrel-render [OPTIONS] --demo OUT      render the built-in demo signal into OUT\n"
    "       tavrel-render [OPTIONS] --save-preset FILE.vstpreset\n"
    "                                               save the settings as a preset, without a render\n"
    "       tavrel-render [OPTIONS] --analyze [IR] [--plot FILE.png]\n"
    "                                               measure the reverb's impulse response (or the file IR)\n"
    "       tavrel-render --list [--class NAME] [BUNDLE]    factory and classes, as hosts see them\n"
    "       tavrel-render --params [OPTIONS] [BUNDLE]   parameters of a class, after --program, --preset\n"
    "                                               and --set, with their normalised values\n"
    "       tavrel-render --programs [OPTIONS] [BUNDLE] factory programs of a class\n"
    "       tavrel-render --demo-signal OUT         write the demo signal itself, unprocessed\n"
    "       tavrel-render --compare A B             compare two files sample for sample (exit 1 if they differ)\n"
    "       tavrel-render --version | --help\n"
    "options:\n"
    "  --bundle PATH          the plug-in (default: Tavrel.vst3 next to this program, else ~/.vst3,\n"
    "                         /usr/lib/vst3, /usr/local/lib/vst3)\n"
    "  --class NAME           class to load (default: the first, \"Tavrel\"); any case\n"
    "  --program NAME|INDEX   factory program, applied before the settings; any case\n"
    "  --preset FILE.vstpreset  a VST 3 preset of the class, loaded after --program, before --set\n"
    "  --set NAME=VALUE       parameter in plain units, e.g. Decay=80 or Pre-Delay=25 (repeatable)\n"
    "  --save-preset FILE.vstpreset  the instance's state after --program, --preset and --set as a\n"
    "                         preset named after the file (with a render, or alone)\n"
    "  --rate HZ              processing rate (default: the input's, 48000 for the demo); the input is\n"
    "                         resampled to it and the output back to the input's rate\n"
    "  --out-rate HZ          rate of OUT (default: the input's)\n"
    "  --block N              block size, 1 to 65536 (default 512)\n"
    "  --tail SECONDS         silence appended after the input (default: until the output stays\n"
    "                         below -90 dBFS, at most the tail the plug-in reports)\n"
    "  --format float|16|24   sample format of OUT (default float; FLAC takes 16 or 24, default 24);\n"
    "                         16 and 24 bits clip what lies beyond full scale, with a warning\n"
    "  -f, --force            overwrite an existing OUT or saved preset (never IN itself)\n"
    "OUT's extension picks the file type: .wav, .flac, .aiff/.aif, .ogg. OUT and the saved preset\n"
    "are written to a temporary file beside them and appear only when the work succeeded.\n";

// Marks an error in how the program was called. It derives from host::Failure, so main must catch
// it first to give the hint about --help and exit code 2 instead of 1.
struct Usage : host::Failure {
    using host::Failure::Failure;
};

// The command line as parsed, before a module is opened. Empty strings and zero rates mean "not
// given"; each command then fills in its own default.
struct Options {
    std::string mode = "render";  // render, list, params, programs, demo-signal, compare, analyze, help, version
    std::string bundle, className, program, format, plot, preset, savePreset;
    std::vector<std::string> sets, positional;
    // A separate flag records that --program was seen, and resolve() looks at this flag, not at
    // the text.
    bool demo = false, force = false, programGiven = false;
    double rate = 0, outRate = 0;
    int block = 512;
    // Negative means that --tail was not given, which makes process() measure the end of the tail.
    // The option itself refuses negative values, so the two cases can't be confused. A tail of 0
    // is a real request for no tail.
    double tail = -1;
};

// Converts the whole of `text` or throws. strtod stops at the first character it can't use, so
// "12ms" leaves `end` on the "m" and is refused, while "1e3" gives 1000. The empty text needs its
// own test, because there `end` already points at the terminator. `what` only labels the message.
double number(const std::string& text, const char* what) {
    char* end = nullptr;
    // strtod reports overflow through errno but doesn't clear it on success, so a stale ERANGE
    // from an earlier call would make a good number fail. The isfinite test is for the texts "inf"
    // and "nan", which strtod accepts without an error.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || errno == ERANGE || !std::isfinite(v))
        throw Usage(std::string(what) + ": '" + text + "' is not a number");
    return v;
}

// Goes through the arguments once, from left to right. A repeated option overwrites its earlier
// value, except --set, which collects, and of several mode options the last one wins. Checks of a
// single value happen in the loop; checks that depend on the mode wait until the end.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves the loop's own index past it, so it isn't read again
        // as an option. It is taken as it stands, even with a leading dash: "--tail -1" reaches
        // the range check of --tail instead of being an unknown option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Usage(a + " needs a value");
            return argv[++i];
        };
        auto rate = [&](const char* what) {
            const double r = number(value(), what);
            if (!(r > 0)) throw Usage(std::string(what) + " must be positive");
            return r;
        };
        if (a == "--list" || a == "--params" || a == "--programs" || a == "--demo-signal" || a == "--compare" ||
            a == "--analyze" || a == "--version") {
            // The mode is the option without its two dashes, so "--demo-signal" becomes
            // "demo-signal". main and the checks below compare against exactly these strings; a
            // new mode has to be spelled the same in each place.
            o.mode = a.substr(2);
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "-f" || a == "--force") {
            o.force = true;
        } else if (a == "--bundle") {
            o.bundle = value();
        } else if (a == "--class") {
            o.className = value();
        } else if (a == "--program") {
            o.program = value();
            o.programGiven = true;
            if (o.program.empty()) throw Usage("--program needs a name or an index");
        } else if (a == "--set") {
            o.sets.push_back(value());
        } else if (a == "--preset") {
            o.preset = value();
            if (o.preset.empty()) throw Usage("--preset needs a file");
        } else if (a == "--save-preset") {
            o.savePreset = value();
            const std::string ext = ".vstpreset";
            // The length test comes first, since the compare needs at least that many characters
            // and a bare ".vstpreset" would leave no name. capturePreset() relies on this ending
            // when it cuts it off without a test of its own.
            if (o.savePreset.size() <= ext.size() ||
                o.savePreset.compare(o.savePreset.size() - ext.size(), ext.size(), ext) != 0)
                throw Usage("--save-preset: give a file name ending in .vstpreset");
        } else if (a == "--rate") {
            o.rate = rate("--rate");
        } else if (a == "--out-rate") {
            o.outRate = rate("--out-rate");
        } else if (a == "--plot") {
            o.plot = value();
        } else if (a == "--block") {
            const double b = number(value(), "--block");
            // number() returns a double, so fractions have to be refused explicitly: 512.5 differs
            // from its floor and fails, 512 passes. The upper bound also keeps the cast to int in
            // range and limits the buffers that process() allocates.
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
            // A single "-" is one character long and so falls through to the positional arguments;
            // anything longer that starts with a dash and wasn't matched above is an error.
            throw Usage("unknown option " + a);
        } else {
            o.positional.push_back(a);
        }
    }
    // These checks run after the loop because the mode option may stand after the option it has to
    // agree with.
    if (!o.plot.empty() && o.mode != "analyze") throw Usage("--plot goes with --analyze");
    if (!o.preset.empty() && o.mode != "render" && o.mode != "params" && o.mode != "analyze" && o.mode != "help")
        throw Usage("--preset goes with a render, --save-preset, --params or --analyze");
    if (!o.savePreset.empty() && o.mode != "render" && o.mode != "help")
        throw Usage("--save-preset goes with a render or stands alone");
    return o;
}

// An explicit --bundle wins and is passed on unchecked; opening the module is what finds out
// whether it is usable. Only without it are the standard places searched.
std::string bundleOf(const Options& o) {
    if (!o.bundle.empty()) return o.bundle;
    const std::string found = host::findBundle("Tavrel.vst3");
    if (found.empty())
        throw host::Failure(
            "no Tavrel.vst3 next to this program nor in ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3; "
            "give one with --bundle");
    return found;
}

// ---- Programs and settings --------------------------------------------------------------------

// The factory program and the parameter settings asked for, resolved before any work so a bad
// name fails early.
struct Setup {
    // One --set after checking. `param` isn't owned: it comes from the instance's findParam(), so
    // a Setup must not outlive the Instance it was resolved against. The normalised value is what
    // gets sent; the plain one is kept for the printed line.
    struct Setting {
        const host::Param* param;
        double plain, normalized;
    };
    // Index into programNames, or -1 when no program was asked for. resolve() fills programNames
    // only when --program was given, so the names may be read only when this is 0 or more.
    int program = -1;
    std::vector<std::string> programNames;
    std::string presetPath;    // empty: no --preset
    vstpreset::Preset preset;  // read and checked against the class
    std::vector<Setting> settings;
};

std::string quotedList(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
    return s;
}

std::string lower(std::string s) {
    // tolower is defined only for EOF and values that fit an unsigned char. A byte above 127, as
    // in UTF-8 text, may be negative as a plain char, hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The preset file, read whole and checked: a well-formed preset of this class.
vstpreset::Preset readPreset(const host::Module& m, const host::ClassInfo& cls, const std::string& path) {
    auto [bytes, readErr] = vstpreset::ReadFile(path);
    if (readErr) throw host::Failure("cannot load preset " + path + ": " + readErr.Message());
    auto [preset, err] = vstpreset::Read(bytes);
    if (err) throw host::Failure("cannot load preset " + path + ": " + err.Message());
    // The class ID decides whether the preset fits, before any of its state reaches the plug-in.
    // On a mismatch the ID is looked up among the module's own classes, so the message can tell a
    // preset for a sibling class, which --class would solve, from one for a different plug-in.
    if (std::memcmp(preset.classID.data(), cls.cid, 16) != 0) {
        const std::string id = vstpreset::Hex(preset.classID);
        for (const host::ClassInfo& c : m.classes())
            if (c.cidHex == id)
                throw host::Failure("cannot load preset " + path + ": it is a preset of \"" + c.name + "\", not of \"" +
                                    cls.name + "\" (choose the class with --class)");
        throw host::Failure("cannot load preset " + path + ": it is a preset of another plug-in (class ID " + id +
                            "), not of \"" + cls.name + "\"");
    }
    return preset;
}

// Needs the instance but not a started one: it only asks for names and conversions and changes
// nothing in the plug-in. Settings keep the order of the command line, and since apply() queues
// them in that order, a repeated parameter has its last value queued last.
Setup resolve(const host::Module& m, const host::Instance& inst, const host::ClassInfo& cls, const Options& o) {
    Setup su;
    if (o.programGiven) {
        su.programNames = inst.programs();
        if (su.programNames.empty()) throw host::Failure("\"" + cls.name + "\" offers no factory programs");
        // Three passes, each run only if the one before found nothing: exact name, name in any
        // case, then index. A program that is itself called "3" is therefore chosen before the one
        // at index 3. Within a pass the first match ends the loop, so the earlier of two equal
        // names wins.
        for (std::size_t i = 0; i < su.programNames.size() && su.program < 0; ++i)
            if (su.programNames[i] == o.program) su.program = static_cast<int>(i);
        for (std::size_t i = 0; i < su.programNames.size() && su.program < 0; ++i)
            if (lower(su.programNames[i]) == lower(o.program)) su.program = static_cast<int>(i);
        if (su.program < 0) {
            char* end = nullptr;
            const long v = std::strtol(o.program.c_str(), &end, 10);
            // The text counts as an index only if strtol used all of it and at least one
            // character. With 8 programs, "7" is accepted, while "8", "-1" and "7x" fall through
            // to the error. A number too large for long comes back as the largest long and fails
            // the range test.
            if (*end == 0 && end != o.program.c_str() && v >= 0 && v < static_cast<long>(su.programNames.size()))
                su.program = static_cast<int>(v);
        }
        if (su.program < 0)
            throw host::Failure("no program \"" + o.program + "\" (there are " + quotedList(su.programNames) +
                                ", or an index from 0 to " + std::to_string(su.programNames.size() - 1) + ")");
    }
    for (const std::string& s : o.sets) {
        // Splits at the first "=", so a later one ends up in the value, where number() refuses it.
        // A text that starts with "=" has no name and is refused here.
        const auto eq = s.find('=');
        if (eq == std::string::npos || eq == 0) throw Usage("--set: '" + s + "' is not NAME=VALUE");
        const std::string name = s.substr(0, eq);
        const host::Param* p = inst.findParam(name);
        if (!p) {
            std::vector<std::string> names;
            for (const host::Param& q : inst.params()) names.push_back(q.title);
            throw host::Failure("no parameter \"" + name + "\" (there are " + quotedList(names) + ")");
        }
        const double plain = number(s.substr(eq + 1), ("--set " + name).c_str());
        // The plain range is read from the plug-in by converting the two ends of the normalised
        // range. min and max allow for a parameter whose plain value falls as the normalised one
        // rises. Values outside are refused rather than clamped, so a typing error doesn't render
        // silently as an extreme setting.
        const double lo = inst.plainOf(p->id, 0), hi = inst.plainOf(p->id, 1);
        if (plain < std::min(lo, hi) || plain > std::max(lo, hi)) {
            // snprintf cuts a long message off at the buffer's size, which only shortens the text
            // of the error.
            char msg[160];
            std::snprintf(msg, sizeof msg, "%s=%g is outside %g to %g %s", name.c_str(), plain, lo, hi,
                          p->units.c_str());
            throw host::Failure(msg);
        }
        su.settings.push_back({p, plain, inst.normalizedOf(p->id, plain)});
    }
    // The preset is read last, so a wrong program or parameter name is reported before the file is
    // opened. Its contents only reach the instance in apply().
    if (!o.preset.empty()) {
        su.preset = readPreset(m, cls, o.preset);
        su.presetPath = o.preset;
    }
    return su;
}

// On a started instance: the program in a process call of its own, then the preset, so the
// settings (sent with the next call) override their values. `say` prints what was applied.
void apply(host::Instance& inst, const Setup& su, bool say) {
    // Calls with 0 frames have no samples to read or write, but the process call still takes
    // channel pointers. Both channels can share this single float because nothing is stored in it.
    float silence[1] = {0};
    float* none[2] = {silence, silence};
    if (su.program >= 0) {
        const host::Param* pp = inst.programParam();
        // A stepped parameter has stepCount + 1 values spread evenly over 0 to 1, so the index is
        // divided by stepCount: with 8 programs stepCount is 7 and program 3 is sent as 3/7, about
        // 0.4286. With a stepCount of 0 there is nothing to divide by, and 0 is sent.
        const double v = pp->stepCount > 0 ? static_cast<double>(su.program) / pp->stepCount : 0;
        inst.change(pp->id, v);
        // Delivers the program change on its own. Were it left pending, it would reach the plug-in
        // after the preset below and together with the settings, and could replace the values of
        // both.
        inst.process(none, none, 0);
        if (say)
            std::printf("program %d \"%s\"\n", su.program,
                        su.programNames[static_cast<std::size_t>(su.program)].c_str());
    }
    if (!su.presetPath.empty()) {
        const auto& p = su.preset;
        // Errors from the instance don't know the file, so they are caught and thrown again with
        // its path in front.
        try {
            inst.loadPreset({p.component.begin(), p.component.end()}, {p.controller.begin(), p.controller.end()});
        } catch (const host::Failure& e) {
            throw host::Failure("cannot load preset " + su.presetPath + ": " + e.what());
        }
        if (say) std::printf("preset %s\n", su.presetPath.c_str());
    }
    // These changes are only queued here. A caller that needs the plug-in itself to have them must
    // make a process call afterwards; one of 0 frames is enough, as params() and savePresetOnly()
    // do.
    for (const Setup::Setting& s : su.settings) {
        inst.change(s.param->id, s.normalized);
        if (say)
            std::printf("set \"%s\" = %g %s (normalised %.9g, shown \"%s\")\n", s.param->title.c_str(), s.plain,
                        s.param->units.c_str(), s.normalized, inst.text(s.param->id, s.normalized).c_str());
    }
}

// The values the instance holds now, as its controller shows them.
void printValues(const host::Instance& inst) {
    std::string line;
    for (const host::Param& p : inst.params()) {
        // Leaves out what isn't a sound setting: the program selector, read-only and hidden
        // parameters and bypass. One matching flag is enough to skip a parameter.
        if (p.flags & (kIsProgramChange | kIsReadOnly | kIsHidden | kIsBypass)) continue;
        line += (line.empty() ? "values " : ", ") + p.title + " " + inst.text(p.id, inst.current(p.id)) +
                (p.units.empty() ? "" : " " + p.units);
    }
    if (!line.empty()) std::printf("%s\n", line.c_str());
}

// ---- Listings ----------------------------------------------------------------------------------

int list(const Options& o, const std::string& bundle) {
    // Opens the module without creating an instance, so the listing shows just what the factory
    // reports and works without initializing any class.
    host::Module m(bundle);
    if (!o.className.empty()) m.audioClass(o.className);  // an unknown class is an error here too
    const PFactoryInfo& fi = m.factoryInfo();
    std::printf("Module:  %s\n", m.path().c_str());
    std::printf("Factory: vendor \"%s\", url \"%s\", e-mail \"%s\", flags %d\n", fi.vendor, fi.url, fi.email, fi.flags);
    std::printf("Interfaces: IPluginFactory%s%s\n", m.factory2() ? ", IPluginFactory2" : "",
                m.factory3() ? ", IPluginFactory3" : "");
    std::printf("Classes: %zu\n", m.classes().size());
    for (std::size_t i = 0; i < m.classes().size(); ++i) {
        const host::ClassInfo& c = m.classes()[i];
        std::printf("  [%zu] \"%s\"  category \"%s\"  cardinality 0x%08X  class ID %s\n", i, c.name.c_str(),
                    c.category.c_str(), static_cast<unsigned>(c.cardinality), c.cidHex.c_str());
        // What hosts read from the newer factory interfaces, which most use instead.
        if (c.hasInfo2)
            std::printf(
                "      IPluginFactory2: sub-categories \"%s\", vendor \"%s\", version \"%s\", SDK version \"%s\", "
                "class flags %u\n",
                c.subCategories.c_str(), c.vendor.c_str(), c.version.c_str(), c.sdkVersion.c_str(), c.classFlags);
        if (c.hasInfoW)
            std::printf(
                "      IPluginFactory3: name \"%s\", sub-categories \"%s\", vendor \"%s\", version \"%s\", SDK "
                "version \"%s\", class flags %u (UTF-16)\n",
                c.nameW.c_str(), c.subCategoriesW.c_str(), c.vendorW.c_str(), c.versionW.c_str(), c.sdkVersionW.c_str(),
                c.classFlagsW);
    }
    return 0;
}

int params(const Options& o) {
    // The order of these declarations matters: locals are destroyed in reverse, so the instance is
    // torn down before the Module, whose destructor unloads the code that the instance runs.
    host::Module m(bundleOf(o));
    const host::ClassInfo& cls = m.audioClass(o.className);
    host::Instance inst(m, cls);
    const Setup su = resolve(m, inst, cls, o);
    // Without a program, preset or setting the instance is never started and the table shows its
    // initial values.
    if (su.program >= 0 || !su.presetPath.empty() || !su.settings.empty()) {
        // Applied as a render applies them, so a program that draws its values shows them.
        inst.start(48000, 512);
        apply(inst, su, false);
        float silence[1] = {0};
        float* none[2] = {silence, silence};
        // Hands the queued settings to the plug-in before the values are read. No audio is needed
        // for that, so the call has 0 frames.
        inst.process(none, none, 0);
        inst.stop();
    }
    std::printf("%-4s %-20s %-5s %-17s %-10s %-10s %-22s %s\n", "ID", "Name", "Unit", "Range", "Default", "Value",
                "Normalised", "Flags");
    for (const host::Param& p : inst.params()) {
        char range[64];
        // The range is the plain value at normalised 0 and at 1, in that order, so a falling
        // parameter shows its larger number first.
        std::snprintf(range, sizeof range, "%g to %g", inst.plainOf(p.id, 0), inst.plainOf(p.id, 1));
        std::string flags;
        if (p.flags & kCanAutomate) flags += " automatable";
        if (p.flags & kIsProgramChange) flags += " program-change";
        if (p.flags & kIsReadOnly) flags += " read-only";
        if (p.flags & kIsHidden) flags += " hidden";
        if (p.flags & kIsBypass) flags += " bypass";
        if (p.stepCount > 0) flags += " steps=" + std::to_string(p.stepCount);
        const double v = inst.current(p.id);
        std::printf("%-4u %-20s %-5s %-17s %-10s %-10s %-22s%s\n", p.id, p.title.c_str(), p.units.c_str(), range,
                    inst.text(p.id, p.defaultNormalized).c_str(), inst.text(p.id, v).c_str(),
                    kelvra::FormatShortest(v).c_str(), flags.c_str());
    }
    return 0;
}

int programs(const Options& o) {
    host::Module m(bundleOf(o));
    const host::ClassInfo& cls = m.audioClass(o.className);
    host::Instance inst(m, cls);
    // The result is dropped on purpose; the call is made for the errors it throws. It also checks
    // the --set arguments, although they have no effect on the list of programs.
    resolve(m, inst, cls, o);  // bad names fail here as in a render
    const std::vector<std::string> names = inst.programs();
    if (names.empty()) throw host::Failure("the class offers no factory programs");
    for (std::size_t i = 0; i < names.size(); ++i) std::printf("%zu  %s\n", i, names[i].c_str());
    return 0;
}

// ---- Progress ----------------------------------------------------------------------------------

class Progress {
public:
    // A progress bar on stderr, which leaves stdout to the report. When stderr isn't a terminal,
    // update() returns at once and nothing is drawn, so logs don't fill with carriage returns.
    explicit Progress(std::size_t total) : total_(total), tty_(isatty(2)), start_(clock::now()) {}
    // Clears the bar when process() is left by an exception too, so the error message that main
    // prints starts on a clean line.
    ~Progress() { done(); }
    void update(std::size_t frames, bool tail) {
        if (!tty_) return;
        const auto now = clock::now();
        // Nothing appears in the first 1.5 seconds, so short renders stay quiet. After that the
        // bar is redrawn at most ten times a second, however small the blocks are.
        if (now - start_ < std::chrono::milliseconds(1500) || now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        // Capped at 1 because the frame count can pass the total: a measured tail isn't part of
        // the total, and the input's length is an estimate when it is resampled. A total of 0
        // counts as complete instead of dividing by zero.
        const double f = total_ ? std::min(1.0, static_cast<double>(frames) / static_cast<double>(total_)) : 1;
        const int width = 40, filled = static_cast<int>(f * width);
        std::fprintf(stderr, "\r[%s%s] %3d%%%s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(width - filled), '.').c_str(), static_cast<int>(f * 100),
                     tail ? " tail" : "     ");
        std::fflush(stderr);
    }
    void done() {
        // Overwrites the line with 60 blanks, more than the bar's longest form of 52 characters:
        // 42 for the bar and its brackets, a space, 4 for the percentage and 5 for the tail mark.
        // Clearing shown_ makes a second call, as from the destructor, do nothing.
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

std::string level(double x) {
    if (!(x > 0)) return "0 (silent)";
    char b[64];
    std::snprintf(b, sizeof b, "%.6f (%.2f dBFS)", x, dB(x));
    return b;
}

// The input at the processing rate, in blocks: a file (resampled if the rates differ) or
// samples in memory. pull() gives fewer frames than asked only at the end.
class Input {
public:
    // Keeps pointers to the reader or to the two vectors, not copies, so these must outlive the
    // Input. The resampler exists only when the rates differ; equal rates pass the file's samples
    // through unchanged.
    Input(audio::Reader& file, double toRate) : file_(&file) {
        if (toRate != file.rate()) resampler_.emplace(file.rate(), toRate);
    }
    Input(const std::vector<float>& left, const std::vector<float>& right) : memL_(&left), memR_(&right) {}

    // Serves requests of any size from the l_ and r_ queues, with at_ as the read position in
    // both, and refills them when they run out. The queues are emptied before ended_ is looked at,
    // because refill() may set ended_ together with a last batch of samples.
    std::size_t pull(float* left, float* right, std::size_t max) {
        std::size_t got = 0;
        while (got < max) {
            if (at_ < l_.size()) {
                const std::size_t n = std::min(max - got, l_.size() - at_);
                std::copy_n(l_.begin() + static_cast<std::ptrdiff_t>(at_), n, left + got);
                std::copy_n(r_.begin() + static_cast<std::ptrdiff_t>(at_), n, right + got);
                at_ += n;
                got += n;
                continue;
            }
            if (ended_) break;
            // A refill may add nothing without being at the end, for instance when the resampler
            // holds on to its first input. The loop then simply asks again, which is why a short
            // result means the real end.
            refill();
        }
        return got;
    }

private:
    // Replaces the used-up queues with the next chunk and decides whether there will be another.
    // pull() calls it only when the queues are empty, since it discards what is in them.
    void refill() {
        l_.clear();
        r_.clear();
        at_ = 0;
        if (memL_) {
            // Samples in memory are handed out directly.
            const std::size_t n = std::min<std::size_t>(chunk, memL_->size() - memAt_);
            l_.assign(memL_->begin() + static_cast<std::ptrdiff_t>(memAt_),
                      memL_->begin() + static_cast<std::ptrdiff_t>(memAt_ + n));
            r_.assign(memR_->begin() + static_cast<std::ptrdiff_t>(memAt_),
                      memR_->begin() + static_cast<std::ptrdiff_t>(memAt_ + n));
            memAt_ += n;
            // The end is known as soon as the last samples are copied. Vectors of length 0 give an
            // empty chunk and the end at once.
            ended_ = memAt_ == memL_->size();
            return;
        }
        readL_.resize(chunk);
        readR_.resize(chunk);
        const std::size_t n = file_->read(readL_.data(), readR_.data(), chunk);
        if (!resampler_) {
            l_.assign(readL_.begin(), readL_.begin() + static_cast<std::ptrdiff_t>(n));
            r_.assign(readR_.begin(), readR_.begin() + static_cast<std::ptrdiff_t>(n));
        } else if (n > 0) {
            resampler_->push(readL_.data(), readR_.data(), n, l_, r_);
        } else {
            // A read of 0 frames is the end of the file. The resampler still holds samples at that
            // point, and finish() moves them to the queues; without it the end of the input would
            // be lost. ended_ is set in the same step, so this happens once.
            resampler_->finish(l_, r_);
        }
        ended_ = n == 0;
    }

    static constexpr std::size_t chunk = 8192;
    audio::Reader* file_ = nullptr;
    const std::vector<float>* memL_ = nullptr;
    const std::vector<float>* memR_ = nullptr;
    std::size_t memAt_ = 0;
    std::optional<audio::Resampler> resampler_;
    std::vector<float> readL_, readR_, l_, r_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

// What process() did, for the report. `frames` counts input and tail together, so the tail is
// frames - inFrames. If neither flag is set, a measured tail reached its cap before it became
// quiet.
struct Rendered {
    std::size_t inFrames = 0, frames = 0;  // at the processing rate
    bool fixedTail = false, measuredEnd = false;
};

// The input through the started instance, then the tail: `tail` seconds of silence, or (when
// negative) until the output has stayed below -90 dBFS for 0.2 s, at most the plug-in's
// reported tail. Each processed block goes to `sink` as it is rendered.
template <class Sink>
Rendered process(host::Instance& inst, Input& input, double rate, int block, double tail, std::size_t expected,
                 Sink&& sink) {
    Rendered r;
    r.fixedTail = tail >= 0;
    std::size_t tailCap;
    if (r.fixedTail) {
        // Rounded up, so that a tail shorter than one frame still gives a frame. 2.5 seconds at
        // 48000 Hz are 120000 frames.
        tailCap = static_cast<std::size_t>(std::ceil(tail * rate));
    } else {
        const uint32 reported = inst.tailSamples();
        // An infinite or unreported tail is measured for at most a minute.
        tailCap = reported == kInfiniteTail || reported == 0 ? static_cast<std::size_t>(60 * rate) : reported;
    }
    // -90 dBFS as a sample value, about 0.0000316. The window of 0.2 s is 9600 frames at 48000 Hz;
    // a single quiet frame wouldn't do, since each waveform passes through zero.
    const float quiet = static_cast<float>(std::pow(10.0, -90.0 / 20));
    const auto window = static_cast<std::size_t>(std::ceil(0.2 * rate));

    const auto b = static_cast<std::size_t>(block);
    std::vector<float> inL(b), inR(b), outL(b), outR(b);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    // Only a fixed tail is counted in the total. The length of a measured one isn't known
    // beforehand, so the bar stays full while it runs.
    Progress progress(expected + (r.fixedTail ? tailCap : 0));
    std::size_t pos = 0, quietRun = 0;
    bool inputKnown = false;
    for (;;) {
        // `n` is the size of the next call and `got` how much of it is input. For 1000 frames of
        // input, a fixed tail of 100 and blocks of 512, the calls are 512, then 512 with 488 of
        // input and 24 of silence, then 76, which makes 1100. The next n is 0 and ends the loop.
        std::size_t n = b, got = 0;
        if (inputKnown) {
            n = std::min(b, r.inFrames + tailCap - pos);
        } else {
            got = input.pull(inL.data(), inR.data(), n);
            // A short pull is how the end of the input shows, so its length is known only now. The
            // same block is filled up with the start of the tail, so the plug-in sees no gap or
            // short block between the two. If the input fills its last block exactly, the next
            // pull returns 0 and sets the length then.
            if (got < n) {
                inputKnown = true;
                r.inFrames = pos + got;
                n = std::min(b, r.inFrames + tailCap - pos);
            }
        }
        if (n == 0) break;
        // Silences everything after the input in this block. In the tail `got` is 0 and the whole
        // block is cleared, without which the last input samples would be played again.
        std::fill(inL.begin() + static_cast<std::ptrdiff_t>(got), inL.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
        std::fill(inR.begin() + static_cast<std::ptrdiff_t>(got), inR.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
        inst.process(ins, outs, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const float L = outL[i], R = outR[i];
            // The whole block is checked before it goes to the sink, so no such value gets into a
            // file, the meter or the analysis. It would also upset the measured end, as a
            // comparison with NaN is false and would count as loud.
            if (!std::isfinite(L) || !std::isfinite(R))
                throw host::Failure("the plug-in produced NaN or infinite samples");
            // Only frames after the input count, so a silent passage in the input can't end the
            // render. Both channels have to be quiet in the same frame, and one loud frame starts
            // the count again.
            if (inputKnown && pos + i >= r.inFrames)
                quietRun = std::fabs(L) < quiet && std::fabs(R) < quiet ? quietRun + 1 : 0;
        }
        sink(outL.data(), outR.data(), n);
        pos += n;
        progress.update(pos, inputKnown && pos > r.inFrames);
        // Looked at once per block, so the quiet run must reach the block's end and the render may
        // go a little past the window. At 48000 Hz with blocks of 512, a tail that is silent from
        // a block boundary stops after 19 blocks, 9728 frames, not 9600. The quiet frames are part
        // of the output.
        if (!r.fixedTail && inputKnown && pos > r.inFrames && quietRun >= window) {
            r.measuredEnd = true;
            break;
        }
    }
    progress.done();
    r.frames = pos;
    return r;
}

// Peak and RMS of what is written, accumulated as it goes.
struct Meter {
    double peak = 0, sum = 0;
    std::size_t frames = 0;
    void operator()(const float* l, const float* r, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const double a = l[i], b = r[i];
            peak = std::max({peak, std::fabs(a), std::fabs(b)});
            sum += a * a + b * b;
        }
        frames += n;
    }
    // The sum covers two channels, hence the division by twice the frames: a left channel held at
    // 1 beside a silent right one gives 0.7071. With no frames the result is 0 instead of a
    // division by zero.
    double rms() const { return frames > 0 ? std::sqrt(sum / (2 * static_cast<double>(frames))) : 0; }
};

// Lengths under a second are given in samples too, where milliseconds alone would be coarse: 24000
// frames at 48000 Hz read "24000 samples (0.500 s)".
std::string duration(std::size_t frames, double rate) {
    char b[96];
    if (static_cast<double>(frames) < rate)
        std::snprintf(b, sizeof b, "%zu sample%s (%.3f s)", frames, frames == 1 ? "" : "s",
                      static_cast<double>(frames) / rate);
    else
        std::snprintf(b, sizeof b, "%.3f s", static_cast<double>(frames) / rate);
    return b;
}

void warnClipped(const audio::Writer& w, const std::string& out, const std::string& fmt, const Meter& m) {
    // Float output keeps values beyond full scale, so there is nothing to warn about. The counts
    // come from the writer, but the peak comes from the meter, which sees the samples before they
    // are clipped. Frames are doubled because overs are counted per sample, and there are two in
    // each frame.
    if (!w.clips() || w.overs() == 0) return;
    std::fprintf(stderr,
                 "tavrel-render: warning: %zu of %zu samples clipped at full scale in %s (%s-bit); the true peak is "
                 "%.6f (%+.2f dBFS): lower Wet or Dry, or use --format float\n",
                 w.overs(), 2 * m.frames, out.c_str(), fmt.c_str(), m.peak, dB(m.peak));
}

// ---- Presets -----------------------------------------------------------------------------------

// The category our presets give hosts, as the bank has it.
constexpr const char* presetCategory = "Reverb|Plate";

// The instance's state as a preset of its class: the component state and the controller's,
// named after the file it goes to (its name without folder and extension).
vstpreset::Preset capturePreset(const host::Instance& inst, const host::ClassInfo& cls, const std::string& path) {
    vstpreset::Preset p;
    std::memcpy(p.classID.data(), cls.cid, 16);
    const std::vector<char> component = inst.state(), controller = inst.controllerState();
    p.component.assign(component.begin(), component.end());
    p.controller.assign(controller.begin(), controller.end());
    // Without a "/" find_last_of returns npos, and adding 1 wraps it to 0, so the whole path is
    // the name. "out/Big Hall.vstpreset" becomes "Big Hall". The cut has no check, as parse() only
    // lets through paths with that ending.
    std::string name = path.substr(path.find_last_of('/') + 1);
    name.resize(name.size() - std::strlen(".vstpreset"));
    p.info = vstpreset::MetaInfoXML(name, presetCategory);
    return p;
}

void savePreset(const vstpreset::Preset& p, const host::ClassInfo& cls, const std::string& path, bool force) {
    const std::vector<std::uint8_t> bytes = vstpreset::Write(p);
    safefile::write(path, bytes, force);
    std::printf("preset %s: a preset of \"%s\", %zu bytes\n", path.c_str(), cls.name.c_str(), bytes.size());
}

// --save-preset without a render: the settings applied as a render applies them.
int savePresetOnly(const Options& o) {
    // The path is checked before the module is loaded, so a refused output costs no work and
    // leaves the plug-in untouched.
    safefile::checkOutput(o.savePreset, "", o.force);
    host::Module m(bundleOf(o));
    const host::ClassInfo& cls = m.audioClass(o.className);
    host::Instance inst(m, cls);
    const Setup su = resolve(m, inst, cls, o);
    inst.start(48000, 512);
    apply(inst, su, true);
    float silence[1] = {0};
    float* none[2] = {silence, silence};
    // The settings are still queued after apply(). This call of 0 frames hands them to the plug-in
    // so that the state taken next includes them.
    inst.process(none, none, 0);
    const vstpreset::Preset p = capturePreset(inst, cls, o.savePreset);
    inst.stop();
    savePreset(p, cls, o.savePreset, o.force);
    return 0;
}

int render(const Options& o) {
    // Without IN, OUT and --demo, --save-preset stands alone and no audio is made. With --demo an
    // OUT is still required, so that case goes on to the count check below.
    if (!o.savePreset.empty() && !o.demo && o.positional.empty()) return savePresetOnly(o);
    if (o.demo ? o.positional.size() != 1 : o.positional.size() != 2)
        throw Usage(o.demo ? "--demo takes OUT alone" : "give IN OUT, or --demo OUT for the built-in demo signal");
    const std::string out = o.positional.back();
    const std::string in = o.demo ? "" : o.positional[0];
    const std::string fmt = audio::sampleFormatFor(out, o.format);
    std::string why;
    if (!audio::formatFor(out, fmt, why)) throw Usage(why);  // an unknown extension fails before any work
    // `in` is passed along so that the check can refuse to overwrite the input, even with --force.
    // For the demo it is empty, as there is no input file.
    safefile::checkOutput(out, in, o.force);
    if (!o.savePreset.empty()) safefile::checkOutput(o.savePreset, in, o.force);

    std::optional<audio::Reader> file;
    demo::Stereo demoSignal;
    // Up to three rates are involved: the input's, the processing rate and the output's. For a
    // 44100 Hz file with --rate 96000 the plug-in runs at 96000 and OUT is 44100 again. The demo
    // signal is generated at the processing rate, so it never needs resampling on the way in.
    double inRate, rate;
    if (!o.demo) {
        file.emplace(in);
        inRate = file->rate();
        rate = o.rate > 0 ? o.rate : inRate;
    } else {
        rate = inRate = o.rate > 0 ? o.rate : 48000;
        demoSignal = demo::signal(rate);
    }
    const double outRate = o.outRate > 0 ? o.outRate : inRate;
    Input input = file ? Input(*file, rate) : Input(demoSignal.left, demoSignal.right);
    // An estimate for the progress bar: 44100 frames at 44100 Hz count as 48000 at 48000 Hz. The
    // real length is what process() finds when the input runs out.
    const std::size_t expected =
        file ? static_cast<std::size_t>(std::llround(static_cast<double>(file->frames()) * rate / inRate))
             : demoSignal.left.size();

    host::Module m(bundleOf(o));
    const host::ClassInfo& cls = m.audioClass(o.className);
    host::Instance inst(m, cls);
    const Setup su = resolve(m, inst, cls, o);

    // Opened only after resolve(), so a wrong program, preset or parameter name fails before an
    // output is begun.
    audio::Writer writer(out, outRate, fmt, o.force);
    inst.start(rate, o.block);
    apply(inst, su, true);
    if (su.program >= 0 || !su.presetPath.empty()) printValues(inst);
    std::optional<vstpreset::Preset> saved;
    if (!o.savePreset.empty()) saved = capturePreset(inst, cls, o.savePreset);

    Meter meter;
    std::optional<audio::Resampler> back;
    // Converts from the processing rate to the rate of OUT and is made only when they differ.
    if (outRate != rate) back.emplace(rate, outRate);
    std::vector<float> backL, backR;
    // Measures exactly the samples that go to the writer, after any resampling, so peak, RMS and
    // frame count describe the file and not the plug-in's direct output.
    auto emit = [&](const float* l, const float* r, std::size_t n) {
        meter(l, r, n);
        writer.write(l, r, n);
    };
    const Rendered rd =
        process(inst, input, rate, o.block, o.tail, expected, [&](const float* l, const float* r, std::size_t n) {
            if (!back) return emit(l, r, n);
            backL.clear();
            backR.clear();
            back->push(l, r, n, backL, backR);
            emit(backL.data(), backR.data(), backL.size());
        });
    inst.stop();
    if (back) {
        backL.clear();
        backR.clear();
        // Fetches the samples the resampler still holds once the last block is in; without this
        // the file would lose its end. It has to come before commit().
        back->finish(backL, backR);
        emit(backL.data(), backR.data(), backL.size());
    }
    // Completes the output file. An exception anywhere above skips this line, so a failed render
    // doesn't put its result in place.
    writer.commit();

    std::string rates;
    if (inRate != rate || outRate != rate) {
        char b[160];
        std::snprintf(b, sizeof b, " (input %g Hz, output %g Hz, resampled with libsamplerate's best sinc)", inRate,
                      outRate);
        rates = b;
    }
    std::printf("class \"%s\", %g Hz%s, blocks of %d, offline, 32-bit\n", cls.name.c_str(), rate, rates.c_str(),
                o.block);
    std::printf("input  %s: %s\n", o.demo ? "the demo signal" : in.c_str(), duration(rd.inFrames, rate).c_str());
    std::printf("tail   %.3f s (%s)\n", static_cast<double>(rd.frames - rd.inFrames) / rate,
                rd.fixedTail     ? "as asked"
                : rd.measuredEnd ? "until the output stayed below -90 dBFS for 0.2 s"
                                 : "cut at the plug-in's reported tail before falling below -90 dBFS");
    std::printf("output %s: %zu frames, %.3f s, peak %s, RMS %s\n", out.c_str(), meter.frames,
                static_cast<double>(meter.frames) / outRate, level(meter.peak).c_str(), level(meter.rms()).c_str());
    if (saved) savePreset(*saved, cls, o.savePreset, o.force);
    // stdout may be buffered while stderr isn't, so the report is flushed to keep the warning
    // after it when both go to the same place.
    std::fflush(stdout);
    warnClipped(writer, out, fmt, meter);
    return 0;
}

// ---- Analysis ----------------------------------------------------------------------------------

int analyze(const Options& o) {
    if (o.positional.size() > 1) throw Usage("--analyze takes at most one IR file");
    if (!o.plot.empty()) safefile::checkOutput(o.plot, "", o.force);
    std::vector<float> left, right;
    double rate;
    std::string title;
    if (!o.positional.empty()) {
        audio::Reader ir(o.positional[0]);
        rate = ir.rate();
        std::vector<float> l(8192), r(8192);
        // Reads until a chunk comes back empty, gathering the whole response in memory, since the
        // analysis works on complete channels.
        while (const std::size_t n = ir.read(l.data(), r.data(), l.size())) {
            left.insert(left.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(n));
            right.insert(right.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
        }
        title = o.positional[0];
        std::printf("impulse response %s: %s at %g Hz\n", title.c_str(), duration(left.size(), rate).c_str(), rate);
    } else {
        rate = o.rate > 0 ? o.rate : 48000;
        host::Module m(bundleOf(o));
        const host::ClassInfo& cls = m.audioClass(o.className);
        host::Instance inst(m, cls);
        // Works on a copy so that the extra Dry setting stays out of o.sets, from which the title
        // is built. The name found by findParam() is used again, so a title in another case still
        // matches.
        Options wet = o;
        // The reverb alone: the dry path would be most of the peak and of the early decay. Dry
        // is set last, after the preset and every --set, so the report's "Dry at 0" holds.
        if (const host::Param* dry = inst.findParam("Dry")) wet.sets.push_back(dry->title + "=0");
        const Setup su = resolve(m, inst, cls, wet);
        inst.start(rate, o.block);
        apply(inst, su, false);
        // A single full-scale sample in both channels; everything after it in the output is the
        // response. process() fills the rest of the first block with silence.
        const std::vector<float> impulse = {1.0f};
        Input input(impulse, impulse);
        // The whole reported tail unless asked otherwise: a cut at -90 dBFS would end the
        // decay curves some 60 dB below the response's peak, rather early.
        const uint32 reported = inst.tailSamples();
        // Never negative, so process() takes it as a fixed tail and doesn't stop at the quiet
        // threshold. It is 30 seconds when the plug-in reports no finite length, and at most that
        // otherwise: 480000 reported samples at 48000 Hz give 10 seconds. --tail may ask for more.
        const double tail = o.tail >= 0 ? o.tail
                            : reported == 0 || reported == kInfiniteTail
                                ? 30.0
                                : std::min(30.0, static_cast<double>(reported) / rate);
        const Rendered rd =
            process(inst, input, rate, o.block, tail, 1, [&](const float* l, const float* r, std::size_t n) {
                left.insert(left.end(), l, l + n);
                right.insert(right.end(), r, r + n);
            });
        inst.stop();
        title = "\"" + cls.name + "\"";
        if (su.program >= 0) title += ", " + su.programNames[static_cast<std::size_t>(su.program)];
        for (const std::string& s : o.sets) title += ", " + s;
        if (su.program < 0 && o.sets.empty()) title += " at its defaults";
        char at[64];
        std::snprintf(at, sizeof at, ", %g Hz, Dry at 0", rate);
        title += at;
        std::printf("class \"%s\", %g Hz, impulse response with Dry at 0: %s\n", cls.name.c_str(), rate,
                    duration(rd.frames, rate).c_str());
        printValues(inst);
    }
    const analysis::Figures f = analysis::analyze(left, right, rate);
    std::fputs(analysis::report(f).c_str(), stdout);
    if (!o.plot.empty()) {
        analysis::plot(o.plot, left, right, f, title);
        std::printf("plot %s\n", o.plot.c_str());
    }
    return 0;
}

// ---- Files -------------------------------------------------------------------------------------

// A null test of two files: same rate and length, and every sample equal.
int compare(const Options& o) {
    if (o.positional.size() != 2) throw Usage("--compare takes A B");
    audio::Reader a(o.positional[0]), b(o.positional[1]);
    if (a.rate() != b.rate())
        throw host::Failure("the files differ in rate: " + std::to_string(a.rate()) + " and " +
                            std::to_string(b.rate()));
    const std::size_t chunk = 8192;
    std::vector<float> al(chunk), ar(chunk), bl(chunk), br(chunk);
    std::size_t differ = 0, first = 0, n = 0, lenA = 0, lenB = 0;
    double largest = 0;
    for (;;) {
        const std::size_t ga = a.read(al.data(), ar.data(), chunk), gb = b.read(bl.data(), br.data(), chunk);
        lenA += ga;
        lenB += gb;
        const std::size_t k = std::min(ga, gb);
        for (std::size_t i = 0; i < k; ++i) {
            for (const auto& [x, y] : {std::pair{al[i], bl[i]}, std::pair{ar[i], br[i]}}) {
                // Two NaNs count as equal although == says otherwise, and +0 equals -0. Each
                // channel is counted by itself, so one frame can add 2 to `differ`, which is why
                // the message compares it with 2 * n.
                if (x == y || (std::isnan(x) && std::isnan(y))) continue;
                // `n` still holds the frames of the chunks before this one, so n + i is the
                // position in the file. The increment sits in the test, so this is stored for the
                // first difference only.
                if (differ++ == 0) first = n + i;
                // A NaN against a number counts as a difference but leaves `largest` as it was,
                // because max keeps its first argument when the comparison with NaN is false.
                largest = std::max(largest, std::fabs(static_cast<double>(x) - static_cast<double>(y)));
            }
        }
        n += k;
        // A short read marks the end of at least one file. The rest of both is read only to count
        // it, so the message can give the full lengths; those frames aren't compared.
        if (ga < chunk || gb < chunk) {
            while (const std::size_t g = a.read(al.data(), ar.data(), chunk)) lenA += g;
            while (const std::size_t g = b.read(bl.data(), br.data(), chunk)) lenB += g;
            break;
        }
    }
    if (lenA != lenB) {
        std::printf("the files differ in length: %zu and %zu frames\n", lenA, lenB);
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

// Writes the signal that a render with --demo feeds to the plug-in at the same rate, so it can be
// set beside the processed file. No module is opened.
int demoSignal(const Options& o) {
    if (o.positional.size() != 1) throw Usage("--demo-signal takes OUT");
    const std::string out = o.positional[0];
    const std::string fmt = audio::sampleFormatFor(out, o.format);
    std::string why;
    if (!audio::formatFor(out, fmt, why)) throw Usage(why);
    safefile::checkOutput(out, "", o.force);
    const double rate = o.rate > 0 ? o.rate : 48000;
    const demo::Stereo d = demo::signal(rate);
    audio::Writer w(out, rate, fmt, o.force);
    Meter meter;
    meter(d.left.data(), d.right.data(), d.left.size());
    w.write(d.left.data(), d.right.data(), d.left.size());
    w.commit();
    warnClipped(w, out, fmt, meter);
    std::printf("wrote %s: %zu frames at %g Hz\n", out.c_str(), d.left.size(), rate);
    return 0;
}

}  // namespace

// The one place where exceptions become exit codes: 0 for success, 1 for a failed run, 2 for wrong
// usage. Commands may therefore throw from any depth and leave the clean-up to destructors.
int main(int argc, char** argv) {
    try {
        Options o = parse(argc, argv);
        if (o.mode == "help") {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (o.mode == "version") {
            std::printf("tavrel-render %s\n", TAVREL_VERSION);
            return 0;
        }
        if (o.mode == "list") {
            if (o.positional.size() > 1) throw Usage("--list takes one BUNDLE");
            return list(o, o.positional.empty() ? bundleOf(o) : o.positional[0]);
        }
        if (o.mode == "params" || o.mode == "programs") {
            if (o.positional.size() > 1) throw Usage("--" + o.mode + " takes one BUNDLE");
            // A positional BUNDLE replaces the one from --bundle, so that bundleOf() finds it
            // where it would look for the option.
            if (!o.positional.empty()) o.bundle = o.positional[0];
            return o.mode == "params" ? params(o) : programs(o);
        }
        if (o.mode == "demo-signal") return demoSignal(o);
        if (o.mode == "compare") return compare(o);
        if (o.mode == "analyze") return analyze(o);
        // What is left is the default mode, "render". A new mode has to be handled above this
        // line, or it would be treated as a render.
        return render(o);
    } catch (const Usage& e) {
        std::fprintf(stderr, "tavrel-render: %s (see tavrel-render --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel-render: %s\n", e.what());
        return 1;
    }
}
