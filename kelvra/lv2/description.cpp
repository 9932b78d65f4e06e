/*
 * Holds the one published LV2 description and checks descriptions against themselves. Publishing
 * and reading swap a shared pointer atomically, so a reader keeps the description it got even if
 * another is published later. RegisteredPlugins validates a description, then joins its entries to
 * the registered classes by identifier. Validate stops at the first problem and returns it; an
 * empty error means the description passed.
 */
#include "kelvra/lv2/description.h"

#include <atomic>
#include <set>

namespace kelvra::lv2 {

namespace {

std::atomic<std::shared_ptr<const Description>> published;

// An LV2 symbol: a letter or underscore, then letters, digits and underscores.
bool isSymbol(const std::string& s) {
    if (s.empty()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        // A digit counts only after the first character: in_1 passes, 1in does not. The explicit
        // ASCII ranges keep the result independent of the locale.
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Text that stands between quotes or angle brackets in Turtle without escapes.
bool plainText(const std::string& s) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, compare
    // below 0x20 and be refused.
    for (const char c : s)
        if (c == '"' || c == '\\' || c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20) return false;
    return !s.empty();
}

// A file name inside the bundle.
bool fileName(const std::string& s) {
    // With slashes and the two dot names refused, the name cannot lead to another directory.
    return plainText(s) && s.find('/') == std::string::npos && s != "." && s != "..";
}

}  // namespace

void SetDescription(std::shared_ptr<const Description> description) { published.store(std::move(description)); }

std::shared_ptr<const Description> CurrentDescription() { return published.load(); }

std::vector<std::pair<const PluginEntry*, std::shared_ptr<const runtime::FactoryClass>>> RegisteredPlugins(
    const Description& d, const std::shared_ptr<const runtime::ClassList>& classes) {
    std::vector<std::pair<const PluginEntry*, std::shared_ptr<const runtime::FactoryClass>>> found;
    if (!classes || Validate(d)) return found;
    for (const PluginEntry& p : d.Plugins)
        for (const runtime::FactoryClass& c : *classes)
            if (c.plugin->GetInfo().ID == p.ClassID) {
                // The aliasing constructor points at one class but shares ownership of the whole
                // list, so the class stays valid while the result is held. The PluginEntry pointer
                // has no such owner: it is good only as long as d and its Plugins vector stay
                // unchanged.
                found.emplace_back(&p, std::shared_ptr<const runtime::FactoryClass>(classes, &c));
                break;
            }
    return found;
}

Error Validate(const Description& d) {
    if (d.Plugins.empty()) return Error::New("lv2 description: no plug-ins");
    // Plug-in and UI URIs share this set, so a UI cannot reuse the URI of a plug-in or of another
    // UI.
    std::set<std::string> uris;
    for (const PluginEntry& p : d.Plugins) {
        if (!plainText(p.URI) || p.URI.find(':') == std::string::npos || p.URI.find(' ') != std::string::npos)
            return Errorf("lv2 description: invalid URI %q", p.URI);
        if (!uris.insert(p.URI).second) return Errorf("lv2 description: URI %q twice", p.URI);
        if (p.ClassID.empty()) return Errorf("lv2 description: no class for %q", p.URI);
        if (p.UIURI.empty()) continue;
        if (!plainText(p.UIURI) || p.UIURI.find(':') == std::string::npos || !uris.insert(p.UIURI).second)
            return Errorf("lv2 description: invalid or repeated UI URI %q", p.UIURI);
        if (!fileName(d.UIBinary) || !fileName(d.UIFile))
            return Errorf("lv2 description: a UI without its files for %q", p.URI);
    }
    // One set serves inputs, outputs and controls: an input and a control cannot both be called
    // gain.
    std::set<std::string> symbols;
    std::set<std::uint32_t> parameters;
    for (const std::vector<AudioPort>* list : {&d.Inputs, &d.Outputs})
        for (const AudioPort& a : *list) {
            if (!isSymbol(a.Symbol) || !plainText(a.Name)) return Errorf("lv2 description: invalid port %q", a.Symbol);
            if (!symbols.insert(a.Symbol).second) return Errorf("lv2 description: symbol %q twice", a.Symbol);
        }
    for (const ControlPort& c : d.Controls) {
        if (!isSymbol(c.Symbol)) return Errorf("lv2 description: invalid symbol %q", c.Symbol);
        if (!symbols.insert(c.Symbol).second) return Errorf("lv2 description: symbol %q twice", c.Symbol);
        if (!parameters.insert(c.Parameter).second)
            return Errorf("lv2 description: parameter %d on two ports", c.Parameter);
    }
    if (!isSymbol(d.Category)) return Errorf("lv2 description: invalid category %q", d.Category);
    if (!plainText(d.Maintainer)) return Error::New("lv2 description: no maintainer");
    if (!plainText(d.StateKey) || d.StateKey.find(':') == std::string::npos)
        return Errorf("lv2 description: invalid state key %q", d.StateKey);
    for (const std::string* f : {&d.Binary, &d.PluginsFile, &d.PresetsFile})
        if (!fileName(*f)) return Errorf("lv2 description: invalid file name %q", *f);
    // Seeded so that a preset with the slug default is refused as repeated; that name belongs to
    // the Default entry offered ahead of the presets.
    std::set<std::string> slugs{"default"};
    for (const Preset& p : d.Presets) {
        if (!plainText(p.Label)) return Errorf("lv2 description: invalid preset label %q", p.Label);
        if (!isSymbol(p.Slug) || !slugs.insert(p.Slug).second)
            return Errorf("lv2 description: invalid or repeated preset name %q", p.Slug);
    }
    return {};
}

}  // namespace kelvra::lv2
