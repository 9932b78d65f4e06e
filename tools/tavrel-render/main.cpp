// tavrel-render: a small command-line host. Loads a VST 3 bundle through its three exports
// exactly as a host does and reports what it offers.
//
//   tavrel-render --list BUNDLE     factory information and classes with their class IDs
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kelvra/bridge/vst3.h"

namespace {

using namespace kelvra::abi;

int usage() {
    std::fprintf(stderr, "usage: tavrel-render --list BUNDLE\n");
    return 2;
}

// BUNDLE/Contents/x86_64-linux/NAME.so, NAME the bundle's folder name without ".vst3".
std::string modulePath(std::string bundle) {
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    std::string name = bundle.substr(bundle.find_last_of('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

std::string hex(const char* b, int n) {
    std::string s;
    char two[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(b[i]));
        s += two;
    }
    return s;
}

int list(const std::string& bundle) {
    std::string path = modulePath(bundle);
    void* lib = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "tavrel-render: cannot load %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(lib, "ModuleEntry"));
    auto exitFn = reinterpret_cast<bool (*)()>(dlsym(lib, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(lib, "GetPluginFactory"));
    if (!entry || !exitFn || !getFactory) {
        std::fprintf(stderr, "tavrel-render: %s is not a VST 3 module (missing exports)\n", path.c_str());
        dlclose(lib);
        return 1;
    }
    if (!entry(lib)) {
        std::fprintf(stderr, "tavrel-render: ModuleEntry failed\n");
        dlclose(lib);
        return 1;
    }
    IPluginFactory* f = getFactory();
    if (!f) {
        std::fprintf(stderr, "tavrel-render: GetPluginFactory returned no factory\n");
        exitFn();
        dlclose(lib);
        return 1;
    }
    PFactoryInfo fi{};
    f->vtbl->getFactoryInfo(f, &fi);
    std::printf("Module:  %s\n", path.c_str());
    std::printf("Factory: vendor \"%s\", url \"%s\", e-mail \"%s\", flags %d\n", fi.vendor, fi.url, fi.email,
                fi.flags);
    int n = f->vtbl->countClasses(f);
    std::printf("Classes: %d\n", n);
    for (int i = 0; i < n; ++i) {
        PClassInfo ci{};
        if (f->vtbl->getClassInfo(f, i, &ci) != kResultOk) continue;
        std::printf("  [%d] \"%s\"  category \"%s\"  cardinality 0x%08X  class ID %s\n", i, ci.name, ci.category,
                    static_cast<unsigned>(ci.cardinality), hex(ci.cid, 16).c_str());
    }
    f->vtbl->release(f);
    exitFn();
    dlclose(lib);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0) return list(argv[2]);
    return usage();
}
