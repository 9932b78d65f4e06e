/*
 * Builds the description of the LV2 bundle from the processor's class list, fixed port symbols and
 * the preset table, and publishes it at start-up. registerBundle registers the classes first, then
 * has description() assemble the data, which takes each preset's URI part from presetSlug. The
 * result is validated before it is handed over as shared, immutable data, so an error throws with
 * nothing published.
 */
#include "plugins/reverb/tavrel/lv2/description.h"

#include <memory>
#include <string>
#include <string_view>

#include "kelvra/base/error.h"
#include "plugins/reverb/tavrel/dsp/controls.h"
#include "plugins/reverb/tavrel/processor/classes.h"
#include "plugins/reverb/tavrel/processor/presets.h"

namespace tavrel::lv2 {

std::string presetSlug(std::string_view name) {
    std::string slug;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            slug += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            slug += c;
        } else if (!slug.empty() && slug.back() != '_') {
            // Reached only after a letter or digit: "Big  Hall!" gets one underscore for its two
            // spaces, and the one for "!" is trimmed below, leaving "big_hall".
            slug += '_';
        }
    }
    while (!slug.empty() && slug.back() == '_') slug.pop_back();
    // Empty when the name holds no ASCII letter or digit.
    return slug;
}

kelvra::lv2::Description description() {
    kelvra::lv2::Description d;
    const kelvra::runtime::Product product = processor::classes(nullptr);
    // Class i takes uris[i], so both orders must agree; the shorter list ends the pairing.
    for (std::size_t i = 0; i < product.Classes.size() && i < std::size(uris); ++i)
        d.Plugins.push_back({product.Classes[i]->GetInfo().ID, uris[i], std::string(uris[i]) + "#ui"});
    d.Inputs = {{"in_l", "Left input"}, {"in_r", "Right input"}};
    d.Outputs = {{"out_l", "Left output"}, {"out_r", "Right output"}};
    d.Controls = {
        {dsp::dryControl, "dry"},
        {dsp::wetControl, "wet"},
        {dsp::preDelayControl, "predelay"},
        {dsp::decayControl, "decay"},
        {dsp::dampingControl, "damping", true},
        {dsp::inputDiffusionControl, "input_diffusion"},
        {dsp::decayDiffusionControl, "decay_diffusion"},
        {dsp::modulationControl, "modulation"},
    };
    d.Category = "ReverbPlugin";
    d.Maintainer = "Orvalle";
    d.StateKey = "urn:orvalle:tavrel#state";
    d.Binary = "Tavrel.so";
    d.PluginsFile = "Tavrel.ttl";
    d.PresetsFile = "presets.ttl";
    d.UIBinary = "TavrelUI.so";
    d.UIFile = "ui.ttl";
    // The curated bank, the same table the .vstpreset files are made from.
    for (const processor::preset& p : processor::presets) {
        kelvra::lv2::Preset preset{std::string(p.name), presetSlug(p.name), {}};
        // The control id doubles as the index into the preset's values.
        for (std::uint32_t id = 0; id < dsp::controlCount; ++id) preset.Values.emplace_back(id, p.values[id]);
        d.Presets.push_back(std::move(preset));
    }
    return d;
}

void registerBundle(processor::editorFactory makeEditor) {
    processor::classes(makeEditor).MustRegister();
    kelvra::lv2::Description d = description();
    if (kelvra::Error err = kelvra::lv2::Validate(d)) throw kelvra::Panic(err);
    kelvra::lv2::SetDescription(std::make_shared<const kelvra::lv2::Description>(std::move(d)));
}

}  // namespace tavrel::lv2
