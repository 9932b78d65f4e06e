// tavrel-lv2ttl BUNDLE: writes the Turtle files of the LV2 bundle (manifest.ttl, the plug-ins'
// and the presets' files) into the folder BUNDLE, from the same registration and description
// the DSP object runs (plugins/reverb/tavrel/lv2/description.h). Run by the build.
#include <cstdio>
#include <fstream>
#include <string>

#include "kelvra/lv2/turtle.h"
#include "kelvra/runtime/registry.h"
#include "plugins/reverb/tavrel/lv2/description.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrel-lv2ttl BUNDLE\n");
        return 2;
    }
    try {
        tavrel::lv2::registerBundle();
    } catch (const kelvra::Panic& p) {
        std::fprintf(stderr, "tavrel-lv2ttl: %s\n", p.Value().c_str());
        return 1;
    }
    auto [files, err] =
        kelvra::lv2::WriteTurtle(*kelvra::lv2::CurrentDescription(), *kelvra::runtime::factoryClasses());
    if (err) {
        std::fprintf(stderr, "tavrel-lv2ttl: %s\n", err.Message().c_str());
        return 1;
    }
    for (const auto& [name, text] : files) {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "tavrel-lv2ttl: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
