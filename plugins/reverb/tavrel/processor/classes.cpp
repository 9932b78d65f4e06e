/*
 * Describes the module's plugin classes and builds the product that lists them. Each entry carries
 * its own identifier, name and edition plus the shared editor factory; GetInfo reports the first
 * two, and CreateProcessor passes the other two to newProcessor.
 */
#include "plugins/reverb/tavrel/processor/classes.h"

#include "plugins/reverb/tavrel/processor/processor.h"

namespace tavrel::processor {

namespace {

// The values all classes share; GetInfo overwrites the ID and name on its own copy.
const kelvra::framework::Info infoTemplate{"", "", "1.0.0", "Orvalle", "Fx|Reverb"};

}  // namespace

kelvra::framework::Info reverbClass::GetInfo() const {
    kelvra::framework::Info info = infoTemplate;
    info.ID = id_;
    info.Name = name_;
    return info;
}

std::unique_ptr<kelvra::framework::Processor> reverbClass::CreateProcessor() const {
    return newProcessor(edition_, makeEditor_);
}

kelvra::runtime::Product classes(editorFactory makeEditor) {
    // A std::string, because + cannot join two C strings; the second entry's identifier becomes
    // "com.orvalle.tavrel.2009".
    const std::string prefix = vendorPrefix;
    return kelvra::runtime::Product{
        "Tavrel",
        {"Orvalle", "", ""},
        {
            std::make_shared<const reverbClass>(prefix + ".tavrel", "Tavrel", dsp::edition::current, makeEditor),
            std::make_shared<const reverbClass>(prefix + ".tavrel.2009", "Tavrel (2009)", dsp::edition::y2009,
                                                makeEditor),
            std::make_shared<const reverbClass>(prefix + ".tavrel.retained", "Tavrel (Retained)",
                                                dsp::edition::retained, makeEditor),
            std::make_shared<const reverbClass>(prefix + ".tavrel.clean", "Tavrel (Clean)", dsp::edition::clean,
                                                makeEditor),
        },
    };
}

}  // namespace tavrel::processor
