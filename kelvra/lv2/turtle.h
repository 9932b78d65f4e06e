// The bundle's Turtle files, written at build time from the published description and the
// registered classes (their names, versions and parameters), so the files and the DSP object
// cannot disagree:
//
//   manifest.ttl     each plug-in with its binary and data file, each UI with its binary and
//                    file, each preset with its file
//   <PluginsFile>    the plug-ins: class, names, version, features, port groups and ports
//   <PresetsFile>    "Default" (the parameters' defaults) and the description's presets for
//                    every plug-in, as pset:Preset resources setting the control ports
//   <UIFile>         each plug-in's editor as a ui:X11UI (when the description has a UI)
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/lv2/description.h"
#include "kelvra/runtime/registry.h"

namespace kelvra::lv2 {

// One file: its name inside the bundle and its text.
using TurtleFile = std::pair<std::string, std::string>;

// The files for the description over the classes; an error for a plug-in without its class,
// a class whose processor does not match the ports, a control without its parameter or a
// unit LV2 has no name for.
std::pair<std::vector<TurtleFile>, Error> WriteTurtle(const Description& description,
                                                      const runtime::ClassList& classes);

// The decimal text with the fewest decimals that reads back as the same 32-bit float ("50.0",
// "0.25", "13000.0"), as hosts read the Turtle literals of port values.
std::string FloatLiteral(double value);

// lv2:minorVersion and lv2:microVersion of a "major.minor.micro" version (missing parts 0).
std::pair<int, int> MinorMicro(const std::string& version);

}  // namespace kelvra::lv2
