/*
 * Turns a plug-in description and the registered classes into the text of an LV2 bundle's Turtle
 * files. WriteTurtle validates the description, pairs each plug-in with its class and a fresh
 * processor, and has checkPorts compare the two before any text is built. The text functions look
 * parameters up again without testing the result, so that order has to stay. Port indices run on
 * from audio inputs to audio outputs to controls. URIs for presets, UIs and port groups are put
 * together in more than one function and must come out identical, or the references between the
 * files no longer meet.
 */
#include "kelvra/lv2/turtle.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/processor.h"

namespace kelvra::lv2 {

namespace {

// A Turtle prefix holds only in the document that declares it, so each of the text functions
// starts its file with this whole block, whether or not it uses every name.
const char* const prefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n";

// LV2's unit for a parameter's unit text, or null.
const char* unitOf(const std::string& unit) {
    // The table lives until the program ends, so the pointer handed out into it stays valid.
    // Matching is exact and case-sensitive: "Hz" is found, "hz" is not.
    static const std::map<std::string, std::string> units{{"%", "units:pc"},  {"ms", "units:ms"},   {"s", "units:s"},
                                                          {"Hz", "units:hz"}, {"kHz", "units:khz"}, {"dB", "units:db"}};
    auto it = units.find(unit);
    return it == units.end() ? nullptr : it->second.c_str();
}

// The text with Turtle's string escapes (the description's own text needs none).
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        // A quote or backslash gets a backslash in front: the three characters a"b come out as
        // "a\"b" with the enclosing quotes.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// One plug-in of the description while the files are written. The entry and the class are borrowed
// from WriteTurtle's arguments; the processor is owned, which makes the struct move-only.
struct pluginData {
    const PluginEntry* entry = nullptr;
    const runtime::FactoryClass* cls = nullptr;
    std::unique_ptr<framework::Processor> processor;  // for the parameters and buses
};

// Returns the first mismatch between the description and the processor. What passes here is what
// pluginsText and presetsOf rely on when they dereference parameters without a test.
Error checkPorts(const Description& d, pluginData& p) {
    const framework::bus::Configuration* config = p.processor->GetBuses();
    // Channels are summed over all buses of a direction, so two stereo input buses need four input
    // ports. A direction other than input counts as output. Without a configuration both sums stay
    // 0, which fits only a description without audio ports.
    std::size_t in = 0, out = 0;
    if (config)
        for (const framework::bus::Info& b : config->AudioBuses())
            (b.Direction == framework::bus::DirectionInput ? in : out) += static_cast<std::size_t>(b.ChannelCount);
    if (in != d.Inputs.size() || out != d.Outputs.size())
        return Errorf("%s: %d input and %d output channels, %d and %d audio ports", p.entry->URI, in, out,
                      d.Inputs.size(), d.Outputs.size());
    framework::param::Registry* registry = p.processor->GetParameters();
    for (const ControlPort& c : d.Controls) {
        std::shared_ptr<framework::param::Parameter> param = registry ? registry->Get(c.Parameter) : nullptr;
        if (!param) return Errorf("%s: no parameter %d for port %q", p.entry->URI, c.Parameter, c.Symbol);
        // An empty unit passes, and writeControlPort then leaves the unit out. A unit missing from
        // the table is an error here instead of being dropped silently there.
        if (!param->Unit.empty() && !unitOf(param->Unit))
            return Errorf("%s: no LV2 unit for %q", p.entry->URI, param->Unit);
    }
    return {};
}

// Writes the ports of one direction and moves the caller's index on. With two inputs and two
// outputs the inputs get 0 and 1, the outputs 2 and 3, and the first control port 4. The UI
// computes its control port numbers from the same layout.
void writeAudioPorts(std::string& t, const std::string& uri, const std::vector<AudioPort>& ports, bool input,
                     std::size_t& index) {
    const char* const designations[] = {"pg:left", "pg:right"};
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Only the plug-in's very first port opens the list; the outputs continue it with a comma
        // when inputs came before them.
        t += index == 0 ? " [\n" : " , [\n";
        t += std::string("        a lv2:AudioPort , ") + (input ? "lv2:InputPort" : "lv2:OutputPort") + " ;\n";
        t += "        lv2:index " + std::to_string(index++) + " ;\n";
        t += "        lv2:symbol " + quoted(ports[i].Symbol) + " ;\n";
        t += "        lv2:name " + quoted(ports[i].Name) + " ;\n";
        // Exactly two ports are taken as a left and right pair in a group. The group URI must
        // match the resource pluginsText writes under the same condition.
        if (ports.size() == 2) {
            t += std::string("        lv2:designation ") + designations[i] + " ;\n";
            t += "        pg:group <" + uri + (input ? "#in" : "#out") + ">\n";
        } else {
            // The name line ended in a semicolon because a designation might follow. Nothing does
            // here, so the semicolon and line break are cut off before the closing bracket.
            t.erase(t.size() - 2);
            t += "\n";
        }
        t += "    ]";
    }
}

// Always begins with a comma, as it continues the port list the audio ports opened.
void writeControlPort(std::string& t, const ControlPort& c, const framework::param::Parameter& p, std::size_t& index) {
    t += " , [\n        a lv2:InputPort , lv2:ControlPort ;\n";
    t += "        lv2:index " + std::to_string(index++) + " ;\n";
    t += "        lv2:symbol " + quoted(c.Symbol) + " ;\n";
    t += "        lv2:name " + quoted(p.Name) + " ;\n";
    // Ports carry plain values while DefaultValue is normalised, so it goes through the
    // parameter's own law first; Min and Max are plain already.
    t += "        lv2:default " + FloatLiteral(p.Denormalize(p.DefaultValue)) + " ;\n";
    t += "        lv2:minimum " + FloatLiteral(p.Min) + " ;\n";
    // The line is left without a separator. Each optional property below brings its own leading
    // semicolon, so any combination of them ends correctly.
    t += "        lv2:maximum " + FloatLiteral(p.Max);
    if (p.StepCount > 0) t += " ;\n        lv2:portProperty lv2:integer";
    if (c.Logarithmic) t += " ;\n        lv2:portProperty pprop:logarithmic";
    if (const char* unit = unitOf(p.Unit)) t += std::string(" ;\n        units:unit ") + unit;
    t += "\n    ]";
}

// For each plug-in, writes the stereo groups as resources of their own first, then the plug-in
// that refers to them.
std::string pluginsText(const Description& d, const std::vector<pluginData>& plugins) {
    std::string t = prefixes;
    for (const pluginData& p : plugins) {
        const std::string& uri = p.entry->URI;
        t += "\n";
        if (d.Inputs.size() == 2) {
            t += "<" + uri + "#in>\n    a pg:StereoGroup , pg:InputGroup ;\n";
            t += "    lv2:symbol \"in\" ;\n    lv2:name \"Input\" .\n\n";
        }
        if (d.Outputs.size() == 2) {
            t += "<" + uri + "#out>\n    a pg:StereoGroup , pg:OutputGroup ;\n";
            t += "    lv2:symbol \"out\" ;\n    lv2:name \"Output\"";
            // The output group can name the input group as its source only when that one was
            // written too.
            if (d.Inputs.size() == 2) t += " ;\n    pg:source <" + uri + "#in>";
            t += " .\n\n";
        }
        const auto [minor, micro] = MinorMicro(p.cls->version);
        t += "<" + uri + ">\n    a lv2:Plugin , lv2:" + d.Category + " , doap:Project ;\n";
        t += "    doap:name " + quoted(p.cls->name) + " ;\n";
        t += "    doap:maintainer [\n        foaf:name " + quoted(d.Maintainer) + "\n    ] ;\n";
        t += "    lv2:minorVersion " + std::to_string(minor) + " ;\n";
        t += "    lv2:microVersion " + std::to_string(micro) + " ;\n";
        t += "    lv2:optionalFeature lv2:hardRTCapable , urid:map , log:log ;\n";
        t += "    lv2:extensionData state:interface ;\n";
        if (!p.entry->UIURI.empty()) t += "    ui:ui <" + p.entry->UIURI + "> ;\n";
        if (d.Inputs.size() == 2) t += "    pg:mainInput <" + uri + "#in> ;\n";
        if (d.Outputs.size() == 2) t += "    pg:mainOutput <" + uri + "#out> ;\n";
        t += "    lv2:port";
        // Indices start again at 0 for each plug-in, and the order of the next calls fixes them.
        // Reordering inputs, outputs and controls would renumber the ports.
        std::size_t index = 0;
        writeAudioPorts(t, uri, d.Inputs, true, index);
        writeAudioPorts(t, uri, d.Outputs, false, index);
        framework::param::Registry* registry = p.processor->GetParameters();
        for (const ControlPort& c : d.Controls) writeControlPort(t, c, *registry->Get(c.Parameter), index);
        t += " .\n";
    }
    return t;
}

// "Default" first, then the description's presets; each a full set of the control ports.
std::vector<Preset> presetsOf(const Description& d, framework::param::Registry& registry) {
    // "Default" starts without values, so the loop below fills it entirely from the parameters'
    // defaults.
    std::vector<Preset> all{{"Default", "default", {}}};
    all.insert(all.end(), d.Presets.begin(), d.Presets.end());
    for (Preset& preset : all) {
        std::vector<std::pair<std::uint32_t, double>> values;
        for (const ControlPort& c : d.Controls) {
            std::shared_ptr<framework::param::Parameter> p = registry.Get(c.Parameter);
            // The default stands unless the preset names this parameter. The scan does not stop at
            // a match, so the last of several entries for one id wins; an entry whose id has no
            // control port is dropped.
            double v = p->Denormalize(p->DefaultValue);
            for (const auto& [id, plain] : preset.Values)
                if (id == c.Parameter) v = plain;
            values.emplace_back(c.Parameter, v);
        }
        // The new list has one value per control, in the order of d.Controls. presetsText depends
        // on this when it reads a control's value by position.
        preset.Values = std::move(values);
    }
    return all;
}

std::string presetsText(const Description& d, const std::vector<pluginData>& plugins) {
    std::string t = prefixes;
    for (const pluginData& p : plugins) {
        for (const Preset& preset : presetsOf(d, *p.processor->GetParameters())) {
            // The same URI is built in manifestText, which is how a host gets from the manifest's
            // entry to these values.
            t += "\n<" + p.entry->URI + "#preset-" + preset.Slug + ">\n    a pset:Preset ;\n";
            t += "    lv2:appliesTo <" + p.entry->URI + "> ;\n";
            t += "    rdfs:label " + quoted(preset.Label) + " ;\n    lv2:port";
            for (std::size_t i = 0; i < d.Controls.size(); ++i) {
                t += i == 0 ? " [\n" : " , [\n";
                t += "        lv2:symbol " + quoted(d.Controls[i].Symbol) + " ;\n";
                t += "        pset:value " + FloatLiteral(preset.Values[i].second) + "\n    ]";
            }
            t += " .\n";
        }
    }
    return t;
}

// Holds only enough for discovery: what each resource is, which plug-in a preset applies to, and
// in which file the rest stands. Plug-ins without a UI URI are skipped in the second loop.
std::string manifestText(const Description& d, const std::vector<pluginData>& plugins) {
    std::string t = prefixes;
    for (const pluginData& p : plugins) {
        t += "\n<" + p.entry->URI + ">\n    a lv2:Plugin ;\n";
        t += "    lv2:binary <" + d.Binary + "> ;\n";
        t += "    rdfs:seeAlso <" + d.PluginsFile + "> .\n";
    }
    for (const pluginData& p : plugins) {
        if (p.entry->UIURI.empty()) continue;
        t += "\n<" + p.entry->UIURI + ">\n    a ui:X11UI ;\n";
        t += "    ui:binary <" + d.UIBinary + "> ;\n";
        t += "    rdfs:seeAlso <" + d.UIFile + "> .\n";
    }
    for (const pluginData& p : plugins) {
        for (const Preset& preset : presetsOf(d, *p.processor->GetParameters())) {
            t += "\n<" + p.entry->URI + "#preset-" + preset.Slug + ">\n    a pset:Preset ;\n";
            t += "    lv2:appliesTo <" + p.entry->URI + "> ;\n";
            t += "    rdfs:seeAlso <" + d.PresetsFile + "> .\n";
        }
    }
    return t;
}

// Each editor: an X11 UI embedded into the host's parent, served by idle calls.
std::string uisText(const std::vector<pluginData>& plugins) {
    std::string t = prefixes;
    for (const pluginData& p : plugins) {
        if (p.entry->UIURI.empty()) continue;
        t += "\n<" + p.entry->UIURI + ">\n    a ui:X11UI ;\n";
        // Matches instantiate in ui.cpp, which returns NULL without a parent window but works
        // without touch or resize.
        t += "    lv2:requiredFeature ui:parent ;\n";
        t += "    lv2:optionalFeature ui:resize , ui:touch , ui:idleInterface ;\n";
        t += "    lv2:extensionData ui:idleInterface .\n";
    }
    return t;
}

}  // namespace

// Tries growing numbers of decimals until the text reads back as the same float. For 0.25 that is
// "0", then "0.2", then "0.25", which matches.
std::string FloatLiteral(double value) {
    const auto f = static_cast<float>(value);
    // Fits the longest case: a sign, 39 digits before the point for the largest float, the point,
    // 50 decimals and the terminator make 92 characters. Fifty decimals reach even the smallest
    // subnormal, about 1.4e-45.
    char text[96];
    for (int decimals = 0; decimals <= 50; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(f));
        if (std::strtof(text, nullptr) == f) break;
    }
    std::string s = text;
    // A whole number matches with no decimals at all, so 50 gives "50" and becomes "50.0". In
    // Turtle a bare "50" would be an integer rather than a decimal.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::pair<int, int> MinorMicro(const std::string& version) {
    int parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int& part : parts) {
        if (at >= version.size()) break;
        // atoi stops at the next dot, so only this part is read. "1.4.2" fills 1, 4 and 2 and
        // returns {4, 2}; "2.1" has no second dot, leaves the last part at 0 and returns {1, 0}.
        part = std::atoi(version.c_str() + at);
        const std::size_t dot = version.find('.', at);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return {parts[1], parts[2]};
}

std::pair<std::vector<TurtleFile>, Error> WriteTurtle(const Description& d, const runtime::ClassList& classes) {
    if (Error err = Validate(d)) return {{}, err};
    std::vector<pluginData> plugins;
    for (const PluginEntry& e : d.Plugins) {
        pluginData p;
        p.entry = &e;
        // No break, so the last class with the entry's ID is taken.
        for (const runtime::FactoryClass& c : classes)
            if (c.plugin->GetInfo().ID == e.ClassID) p.cls = &c;
        if (!p.cls) return {{}, Errorf("%s: no class %q", e.URI, e.ClassID)};
        // Made only to read its buses and parameters; it is neither initialised nor asked to
        // process, and goes away when the call returns.
        p.processor = p.cls->plugin->CreateProcessor();
        if (!p.processor) return {{}, Errorf("%s: the class made no processor", e.URI)};
        if (Error err = checkPorts(d, p)) return {{}, err};
        plugins.push_back(std::move(p));
    }
    // Reached only when every plug-in passed, so a caller gets the full set of files or an error
    // with none. The UI file is added only when the description names one.
    std::vector<TurtleFile> files{{"manifest.ttl", manifestText(d, plugins)},
                                  {d.PluginsFile, pluginsText(d, plugins)},
                                  {d.PresetsFile, presetsText(d, plugins)}};
    if (!d.UIFile.empty()) files.emplace_back(d.UIFile, uisText(plugins));
    return {std::move(files), {}};
}

}  // namespace kelvra::lv2
