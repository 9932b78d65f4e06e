// tavrel-presetgen DIR: writes the preset bank, DIR/<class name>/<preset name>.vstpreset for
// every class and every entry of tavrel::processor::presets (plugins/reverb/tavrel/processor/presets.h), and
// DIR/files.txt, the list of those files relative to DIR, one a line (what `make install`
// installs and `make uninstall` removes). The names pass through vstpreset::FileName, as hosts
// name preset folders. DIR is replaced as a whole: written beside it first, then renamed.
//
// tavrel-presetgen --table: one line per preset, tab-separated: its name, then each control
// as tavrel-render's --set takes it ("Decay=45"), the value printed exactly.
//
// How "Comp" is made. The tool links the reverb itself and makes, per class and preset, a
// fresh instance the way the module's createInstance does (a kelvra::runtime::Component over
// the class's processor, with its factory-program parameter). Each control is set as a host
// sets it, through the component's controller calls: plainParamToNormalized of the table's
// value, then setParamNormalized of the result. The processor keeps what it keeps for any
// host (the value passed through 32-bit float, as hosts pass it), so a preset holds exactly
// what an instance holds after `tavrel-render --set` of the same values. The state is then
// written by the framework's own state writer (state::Manager, as getState writes it: every
// parameter in registration order, the program parameter as a fresh instance has it) with a
// custom section of the damping alias alone (tavrel::processor::saveDampingAlias). The reverb loads that
// form and leaves the instance's program bank alone, so a preset neither replaces a user's
// programs nor carries the values "Random 23" drew for this tool's instance, and every build
// writes the same bytes. No "Cont" is written: the reverb's controller has no state of its
// own (its getState answers the component state), and hosts hand "Comp" to the controller
// through setComponentState.
//
// A name that is empty, starts with a dot, holds a control character or makes the same file
// name as another, and a value outside its control's range, fail the build with a message.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/programs.h"
#include "kelvra/framework/state/manager.h"
#include "kelvra/runtime/instance.h"
#include "plugins/reverb/tavrel/processor/classes.h"
#include "plugins/reverb/tavrel/processor/custom_state.h"
#include "plugins/reverb/tavrel/processor/presets.h"
#include "plugins/reverb/tavrel/processor/processor.h"
#include "tools/vstpreset/vstpreset.h"

namespace {

namespace fs = std::filesystem;

// The category hosts may show for every preset of the bank.
constexpr const char* musicalCategory = "Reverb|Plate";

struct failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void must(const kelvra::Error& err, const std::string& what) {
    if (err) throw failure(what + ": " + err.Message());
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A fresh instance of the class, as the module's createInstance makes one.
std::unique_ptr<kelvra::runtime::Component> instance(const kelvra::framework::PluginClass& cls) {
    auto processor = cls.CreateProcessor();
    if (!processor) throw failure("the class makes no processor");
    kelvra::framework::Processor* p = processor.get();
    auto component = std::make_unique<kelvra::runtime::Component>(std::move(processor));
    auto* provider = component->capabilities().factoryPrograms;
    if (!provider) throw failure("the class offers no factory programs");
    auto [programs, err] = kelvra::runtime::newFactoryPrograms(*provider, p->GetParameters());
    must(err, "factory programs");
    component->attachPrograms(std::move(programs));
    must(component->Initialize(nullptr), "initialize");
    return component;
}

// The table checked against the reverb's own parameters: names, ranges.
void check(const kelvra::framework::PluginClass& cls) {
    auto c = instance(cls);
    std::set<std::string> files;
    for (const tavrel::processor::preset& p : tavrel::processor::presets) {
        const std::string who = "preset " + inQuotes(p.name);
        if (p.name.empty() || p.name[0] == '.') throw failure(who + ": a name must not be empty or start with a dot");
        for (char ch : p.name)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                throw failure(who + ": the name holds a control character");
        if (!files.insert(vstpreset::FileName(p.name)).second)
            throw failure(who + ": another preset has the file name " + inQuotes(vstpreset::FileName(p.name)));
        for (std::uint32_t id = 0; id < tavrel::dsp::controlCount; ++id) {
            const auto param = c->processor()->GetParameters()->Get(id);
            const double v = p.values[id];
            if (!(std::isfinite(v) && v >= param->Min && v <= param->Max)) {
                char msg[200];
                std::snprintf(msg, sizeof msg, ": %s %.9g lies outside %g to %g %s", param->Name.c_str(), v, param->Min,
                              param->Max, param->Unit.c_str());
                throw failure(who + msg);
            }
        }
    }
}

// The component state of a fresh instance of the class after a host set the preset's values.
std::vector<std::uint8_t> componentState(const kelvra::framework::PluginClass& cls,
                                         const tavrel::processor::preset& p) {
    auto c = instance(cls);
    for (std::uint32_t id = 0; id < tavrel::dsp::controlCount; ++id)
        must(c->SetParamNormalized(id, c->PlainParamToNormalized(id, p.values[id])), "set a parameter");
    auto* reverb = dynamic_cast<tavrel::processor::reverb*>(c->processor());
    if (!reverb) throw failure("the class's processor is not the reverb's");
    kelvra::framework::state::Manager m(reverb->GetParameters());
    m.SetCustomSaveFunc([reverb](kelvra::framework::state::ByteWriter& w) {
        return tavrel::processor::saveDampingAlias(reverb->alias(), w);
    });
    auto [bytes, err] = m.SaveBytes();
    must(err, "save the state");
    return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) throw failure("cannot write " + path.string());
}

void writeBank(const fs::path& dir, const kelvra::runtime::Product& product) {
    fs::path fresh = dir;
    fresh += ".new";
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    std::string list;
    for (const auto& cls : product.Classes) {
        const kelvra::framework::Info info = cls->GetInfo();
        const std::string folder = vstpreset::FileName(info.Name);
        fs::create_directories(fresh / folder);
        vstpreset::ClassID id;
        const kelvra::framework::ClassUID uid = info.UID();
        std::copy(uid.begin(), uid.end(), id.begin());
        for (const tavrel::processor::preset& p : tavrel::processor::presets) {
            vstpreset::Preset file;
            file.classID = id;
            file.component = componentState(*cls, p);
            file.info = vstpreset::MetaInfoXML(p.name, musicalCategory);
            const std::vector<std::uint8_t> bytes = vstpreset::Write(file);
            const std::string name = folder + "/" + vstpreset::FileName(p.name) + ".vstpreset";
            writeFile(fresh / name, std::string(bytes.begin(), bytes.end()));
            list += name + "\n";
        }
    }
    writeFile(fresh / "files.txt", list);
    fs::remove_all(dir);
    fs::rename(fresh, dir);
}

void printTable(const kelvra::framework::PluginClass& cls) {
    auto c = instance(cls);
    for (const tavrel::processor::preset& p : tavrel::processor::presets) {
        std::string line(p.name);
        for (std::uint32_t id = 0; id < tavrel::dsp::controlCount; ++id) {
            char v[32];
            std::snprintf(v, sizeof v, "%.9g", static_cast<double>(p.values[id]));
            line += "\t" + c->processor()->GetParameters()->Get(id)->Name + "=" + v;
        }
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrel-presetgen DIR | --table\n");
        return 2;
    }
    try {
        const kelvra::runtime::Product product = tavrel::processor::classes(nullptr);
        if (product.Classes.empty()) throw failure("the reverb registers no class");
        check(*product.Classes.front());
        if (std::string(argv[1]) == "--table") {
            printTable(*product.Classes.front());
        } else {
            writeBank(argv[1], product);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel-presetgen: %s\n", e.what());
        return 1;
    } catch (const kelvra::Panic& p) {
        std::fprintf(stderr, "tavrel-presetgen: %s\n", p.Value().c_str());
        return 1;
    }
    return 0;
}
