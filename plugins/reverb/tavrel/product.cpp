/*
 * Assembles a product of four plugin classes that differ in identifier, display name and edition.
 * GetInfo lays a class's own identifier and name over a copy of the shared template, and
 * CreateProcessor passes its edition and the common editor factory to newProcessor.
 */
#include "plugins/reverb/tavrel/product.h"

#include "plugins/reverb/tavrel/processor.h"

namespace tavrel {

namespace {

const kelvra::framework::Info infoTemplate{"", "", "1.0.0", "Orvalle", "Fx|Reverb"};

}  // namespace

kelvra::framework::Info tavrel::GetInfo() const {
    kelvra::framework::Info info = infoTemplate;
    info.ID = id_;
    info.Name = name_;
    return info;
}

std::unique_ptr<kelvra::framework::Processor> tavrel::CreateProcessor() const {
    return newProcessor(variant_, makeEditor_);
}

kelvra::runtime::Product Product(editorFactory makeEditor) {
    // A std::string, since + cannot join the pointer constant to a literal; the second class's
    // identifier thus ends in ".tavrel.2009".
    const std::string prefix = vendorPrefix;
    return kelvra::runtime::Product{
        "Tavrel",
        {"Orvalle", "", ""},
        {
            std::make_shared<const tavrel>(prefix + ".tavrel", "Tavrel", releaseEdition, makeEditor),
            std::make_shared<const tavrel>(prefix + ".tavrel.2009", "Tavrel (2009)", zipEdition, makeEditor),
            std::make_shared<const tavrel>(prefix + ".tavrel.retained", "Tavrel (Retained)", retainedEdition,
                                           makeEditor),
            std::make_shared<const tavrel>(prefix + ".tavrel.clean", "Tavrel (Clean)", cleanEdition, makeEditor),
        },
    };
}

}  // namespace tavrel
