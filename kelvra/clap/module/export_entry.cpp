// The module's one export: the entry object "clap_entry", a data symbol of C linkage. Its
// functions wait until the module's start-up registration has finished (EntryInit does).
#include "kelvra/abi/clap.h"
#include "kelvra/clap/factory.h"

// A namespace-scope const object has internal linkage in C++: declared extern first, so that
// the definition is the exported symbol.
extern "C" __attribute__((visibility("default"))) const kelvra::abi::clap::PluginEntry clap_entry;

extern "C" const kelvra::abi::clap::PluginEntry clap_entry{
    kelvra::abi::clap::kVersion,
    kelvra::clap::EntryInit,        // [any thread, never concurrently]
    kelvra::clap::EntryDeinit,      // [any thread, never concurrently]
    kelvra::clap::EntryGetFactory,  // [thread-safe]
};
