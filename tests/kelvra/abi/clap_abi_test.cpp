// The constants, ID strings and version rule of kelvra/abi/clap.h, checked against the values
// the CLAP format gives them, written out here under the format's names. Layout is checked by
// the header's static_asserts.
#include "kelvra/abi/clap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace kelvra::abi::clap {
namespace {

// One constant to check, with its value written out by hand beside the header's. Both are signed
// 64-bit because the table holds 4294967295 and 2147483648, which a signed 32-bit integer cannot,
// and one common type lets a single loop compare them all.
struct NumberRow {
    const char* name;  // as the format names it
    // Written as a literal in each row, not as an expression built from the header. Otherwise a
    // wrong constant would be compared with itself and pass.
    std::int64_t expected;
    // The header's constant after conversion to 64 bits, so its sign is tested along with its
    // bits. An invalid ID declared as a signed 32-bit -1 would arrive here as -1 and fail against
    // 4294967295.
    std::int64_t ours;
};

// The test sees only what is listed here, so a constant added to the header needs its own row. Two
// kinds of numbering are mixed: choices such as event types and log levels count up by one, while
// flags meant to be combined take one bit each, as 1, 2, 4 and so on up to 65536 for
// CLAP_PARAM_IS_ENUM. The two time factors are 2 to the power 31, so a position of 1.5 beats is
// stored as 3221225472.
const NumberRow kNumbers[] = {
    {"CLAP_VERSION_MAJOR", 1, kVersionMajor},
    {"CLAP_VERSION_MINOR", 2, kVersionMinor},
    {"CLAP_VERSION_REVISION", 10, kVersionRevision},
    {"CLAP_INVALID_ID", 0xFFFFFFFF, kInvalidId},
    {"CLAP_NAME_SIZE", 256, kNameSize},
    {"CLAP_PATH_SIZE", 1024, kPathSize},
    {"CLAP_PROCESS_ERROR", 0, kProcessError},
    {"CLAP_PROCESS_CONTINUE", 1, kProcessContinue},
    {"CLAP_PROCESS_CONTINUE_IF_NOT_QUIET", 2, kProcessContinueIfNotQuiet},
    {"CLAP_PROCESS_TAIL", 3, kProcessTail},
    {"CLAP_PROCESS_SLEEP", 4, kProcessSleep},
    {"CLAP_CORE_EVENT_SPACE_ID", 0, kCoreEventSpaceId},
    {"CLAP_EVENT_IS_LIVE", 1, kEventIsLive},
    {"CLAP_EVENT_DONT_RECORD", 2, kEventDontRecord},
    {"CLAP_EVENT_NOTE_ON", 0, kEventNoteOn},
    {"CLAP_EVENT_NOTE_OFF", 1, kEventNoteOff},
    {"CLAP_EVENT_NOTE_CHOKE", 2, kEventNoteChoke},
    {"CLAP_EVENT_NOTE_END", 3, kEventNoteEnd},
    {"CLAP_EVENT_NOTE_EXPRESSION", 4, kEventNoteExpression},
    {"CLAP_EVENT_PARAM_VALUE", 5, kEventParamValue},
    {"CLAP_EVENT_PARAM_MOD", 6, kEventParamMod},
    {"CLAP_EVENT_PARAM_GESTURE_BEGIN", 7, kEventParamGestureBegin},
    {"CLAP_EVENT_PARAM_GESTURE_END", 8, kEventParamGestureEnd},
    {"CLAP_EVENT_TRANSPORT", 9, kEventTransport},
    {"CLAP_EVENT_MIDI", 10, kEventMidi},
    {"CLAP_EVENT_MIDI_SYSEX", 11, kEventMidiSysex},
    {"CLAP_EVENT_MIDI2", 12, kEventMidi2},
    {"CLAP_TRANSPORT_HAS_TEMPO", 1, kTransportHasTempo},
    {"CLAP_TRANSPORT_HAS_BEATS_TIMELINE", 2, kTransportHasBeatsTimeline},
    {"CLAP_TRANSPORT_HAS_SECONDS_TIMELINE", 4, kTransportHasSecondsTimeline},
    {"CLAP_TRANSPORT_HAS_TIME_SIGNATURE", 8, kTransportHasTimeSignature},
    {"CLAP_TRANSPORT_IS_PLAYING", 16, kTransportIsPlaying},
    {"CLAP_TRANSPORT_IS_RECORDING", 32, kTransportIsRecording},
    {"CLAP_TRANSPORT_IS_LOOP_ACTIVE", 64, kTransportIsLoopActive},
    {"CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL", 128, kTransportIsWithinPreRoll},
    {"CLAP_BEATTIME_FACTOR", 2147483648, kBeatTimeFactor},
    {"CLAP_SECTIME_FACTOR", 2147483648, kSecTimeFactor},
    {"CLAP_NOTE_EXPRESSION_VOLUME", 0, kNoteExpressionVolume},
    {"CLAP_NOTE_EXPRESSION_PAN", 1, kNoteExpressionPan},
    {"CLAP_NOTE_EXPRESSION_TUNING", 2, kNoteExpressionTuning},
    {"CLAP_NOTE_EXPRESSION_VIBRATO", 3, kNoteExpressionVibrato},
    {"CLAP_NOTE_EXPRESSION_EXPRESSION", 4, kNoteExpressionExpression},
    {"CLAP_NOTE_EXPRESSION_BRIGHTNESS", 5, kNoteExpressionBrightness},
    {"CLAP_NOTE_EXPRESSION_PRESSURE", 6, kNoteExpressionPressure},
    {"CLAP_AUDIO_PORT_IS_MAIN", 1, kAudioPortIsMain},
    {"CLAP_AUDIO_PORT_SUPPORTS_64BITS", 2, kAudioPortSupports64Bits},
    {"CLAP_AUDIO_PORT_PREFERS_64BITS", 4, kAudioPortPrefers64Bits},
    {"CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE", 8, kAudioPortRequiresCommonSampleSize},
    {"CLAP_AUDIO_PORTS_RESCAN_NAMES", 1, kAudioPortsRescanNames},
    {"CLAP_AUDIO_PORTS_RESCAN_FLAGS", 2, kAudioPortsRescanFlags},
    {"CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT", 4, kAudioPortsRescanChannelCount},
    {"CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE", 8, kAudioPortsRescanPortType},
    {"CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR", 16, kAudioPortsRescanInPlacePair},
    {"CLAP_AUDIO_PORTS_RESCAN_LIST", 32, kAudioPortsRescanList},
    {"CLAP_PARAM_IS_STEPPED", 1, kParamIsStepped},
    {"CLAP_PARAM_IS_PERIODIC", 2, kParamIsPeriodic},
    {"CLAP_PARAM_IS_HIDDEN", 4, kParamIsHidden},
    {"CLAP_PARAM_IS_READONLY", 8, kParamIsReadonly},
    {"CLAP_PARAM_IS_BYPASS", 16, kParamIsBypass},
    {"CLAP_PARAM_IS_AUTOMATABLE", 32, kParamIsAutomatable},
    {"CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID", 64, kParamIsAutomatablePerNoteId},
    {"CLAP_PARAM_IS_AUTOMATABLE_PER_KEY", 128, kParamIsAutomatablePerKey},
    {"CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL", 256, kParamIsAutomatablePerChannel},
    {"CLAP_PARAM_IS_AUTOMATABLE_PER_PORT", 512, kParamIsAutomatablePerPort},
    {"CLAP_PARAM_IS_MODULATABLE", 1024, kParamIsModulatable},
    {"CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID", 2048, kParamIsModulatablePerNoteId},
    {"CLAP_PARAM_IS_MODULATABLE_PER_KEY", 4096, kParamIsModulatablePerKey},
    {"CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL", 8192, kParamIsModulatablePerChannel},
    {"CLAP_PARAM_IS_MODULATABLE_PER_PORT", 16384, kParamIsModulatablePerPort},
    {"CLAP_PARAM_REQUIRES_PROCESS", 32768, kParamRequiresProcess},
    {"CLAP_PARAM_IS_ENUM", 65536, kParamIsEnum},
    {"CLAP_PARAM_RESCAN_VALUES", 1, kParamRescanValues},
    {"CLAP_PARAM_RESCAN_TEXT", 2, kParamRescanText},
    {"CLAP_PARAM_RESCAN_INFO", 4, kParamRescanInfo},
    {"CLAP_PARAM_RESCAN_ALL", 8, kParamRescanAll},
    {"CLAP_PARAM_CLEAR_ALL", 1, kParamClearAll},
    {"CLAP_PARAM_CLEAR_AUTOMATIONS", 2, kParamClearAutomations},
    {"CLAP_PARAM_CLEAR_MODULATIONS", 4, kParamClearModulations},
    {"CLAP_STATE_CONTEXT_FOR_PRESET", 1, kStateContextForPreset},
    {"CLAP_STATE_CONTEXT_FOR_DUPLICATE", 2, kStateContextForDuplicate},
    {"CLAP_STATE_CONTEXT_FOR_PROJECT", 3, kStateContextForProject},
    {"CLAP_RENDER_REALTIME", 0, kRenderRealtime},
    {"CLAP_RENDER_OFFLINE", 1, kRenderOffline},
    {"CLAP_POSIX_FD_READ", 1, kPosixFdRead},
    {"CLAP_POSIX_FD_WRITE", 2, kPosixFdWrite},
    {"CLAP_POSIX_FD_ERROR", 4, kPosixFdError},
    {"CLAP_LOG_DEBUG", 0, kLogDebug},
    {"CLAP_LOG_INFO", 1, kLogInfo},
    {"CLAP_LOG_WARNING", 2, kLogWarning},
    {"CLAP_LOG_ERROR", 3, kLogError},
    {"CLAP_LOG_FATAL", 4, kLogFatal},
    {"CLAP_LOG_HOST_MISBEHAVING", 5, kLogHostMisbehaving},
    {"CLAP_LOG_PLUGIN_MISBEHAVING", 6, kLogPluginMisbehaving},
    {"CLAP_NOTE_DIALECT_CLAP", 1, kNoteDialectClap},
    {"CLAP_NOTE_DIALECT_MIDI", 2, kNoteDialectMidi},
    {"CLAP_NOTE_DIALECT_MIDI_MPE", 4, kNoteDialectMidiMpe},
    {"CLAP_NOTE_DIALECT_MIDI2", 8, kNoteDialectMidi2},
    {"CLAP_NOTE_PORTS_RESCAN_ALL", 1, kNotePortsRescanAll},
    {"CLAP_NOTE_PORTS_RESCAN_NAMES", 2, kNotePortsRescanNames},
    {"CLAP_PRESET_DISCOVERY_LOCATION_FILE", 0, kPresetLocationFile},
    {"CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN", 1, kPresetLocationPlugin},
};

// Walks the table with non-fatal checks, so one run reports every wrong constant and not just the
// first. Equal values in different rows are fine, since CLAP_EVENT_NOTE_ON and CLAP_LOG_DEBUG are
// both 0 in separate numberings; only the names must be unique.
TEST(ClapAbi, EveryConstantHasTheFormatsValue) {
    std::set<std::string> names;
    for (const NumberRow& r : kNumbers) {
        EXPECT_EQ(r.ours, r.expected) << r.name;
        // The second member of insert's result is false when the name is already in the set. A
        // copied row whose name was left unchanged is caught here even when its two values agree,
        // which the check above would let through. The set holds strings, so names are compared by
        // text and not by address.
        EXPECT_TRUE(names.insert(r.name).second) << r.name << " twice in the table";
    }
}

struct TextRow {
    const char* name;
    // Written out in full, version suffix included, since the suffix is part of the ID:
    // clap.surround and clap.surround/4 are different strings, and so different extensions to a
    // host that looks one up by text.
    const char* expected;
    const char* ours;
};

// As with the numbers, only listed strings are checked. The same text may stand in two rows:
// stereo and mono each appear once as a plug-in feature and once as a port type, so a check for
// unique texts would fail here. The preset-load extension has a current ID and a compatibility
// one, and a row for each keeps either from changing unnoticed.
const TextRow kTexts[] = {
    {"clap_entry", "clap_entry", kEntrySymbol},
    {"CLAP_PLUGIN_FACTORY_ID", "clap.plugin-factory", kPluginFactoryId},
    {"CLAP_PRESET_DISCOVERY_FACTORY_ID", "clap.preset-discovery-factory/2", kPresetDiscoveryFactoryId},
    {"CLAP_EXT_AUDIO_PORTS", "clap.audio-ports", kExtAudioPorts},
    {"CLAP_EXT_PARAMS", "clap.params", kExtParams},
    {"CLAP_EXT_STATE", "clap.state", kExtState},
    {"CLAP_EXT_STATE_CONTEXT", "clap.state-context/2", kExtStateContext},
    {"CLAP_EXT_GUI", "clap.gui", kExtGui},
    {"CLAP_EXT_LATENCY", "clap.latency", kExtLatency},
    {"CLAP_EXT_TAIL", "clap.tail", kExtTail},
    {"CLAP_EXT_RENDER", "clap.render", kExtRender},
    {"CLAP_EXT_TIMER_SUPPORT", "clap.timer-support", kExtTimerSupport},
    {"CLAP_EXT_POSIX_FD_SUPPORT", "clap.posix-fd-support", kExtPosixFdSupport},
    {"CLAP_EXT_THREAD_CHECK", "clap.thread-check", kExtThreadCheck},
    {"CLAP_EXT_LOG", "clap.log", kExtLog},
    {"CLAP_EXT_NOTE_PORTS", "clap.note-ports", kExtNotePorts},
    {"CLAP_EXT_PRESET_LOAD", "clap.preset-load/2", kExtPresetLoad},
    {"CLAP_EXT_PRESET_LOAD_COMPAT", "clap.preset-load.draft/2", kExtPresetLoadCompat},
    {"CLAP_EXT_AMBISONIC", "clap.ambisonic/3", kExtAmbisonic},
    {"CLAP_EXT_AUDIO_PORTS_ACTIVATION", "clap.audio-ports-activation/2", kExtAudioPortsActivation},
    {"CLAP_EXT_AUDIO_PORTS_CONFIG", "clap.audio-ports-config", kExtAudioPortsConfig},
    {"CLAP_EXT_AUDIO_PORTS_CONFIG_INFO", "clap.audio-ports-config-info/1", kExtAudioPortsConfigInfo},
    {"CLAP_EXT_CONFIGURABLE_AUDIO_PORTS", "clap.configurable-audio-ports/1", kExtConfigurableAudioPorts},
    {"CLAP_EXT_CONTEXT_MENU", "clap.context-menu/1", kExtContextMenu},
    {"CLAP_EXT_EVENT_REGISTRY", "clap.event-registry", kExtEventRegistry},
    {"CLAP_EXT_NOTE_NAME", "clap.note-name", kExtNoteName},
    {"CLAP_EXT_PARAM_INDICATION", "clap.param-indication/4", kExtParamIndication},
    {"CLAP_EXT_REMOTE_CONTROLS", "clap.remote-controls/2", kExtRemoteControls},
    {"CLAP_EXT_SURROUND", "clap.surround/4", kExtSurround},
    {"CLAP_EXT_THREAD_POOL", "clap.thread-pool", kExtThreadPool},
    {"CLAP_EXT_TRACK_INFO", "clap.track-info/1", kExtTrackInfo},
    {"CLAP_EXT_VOICE_INFO", "clap.voice-info", kExtVoiceInfo},
    {"CLAP_PLUGIN_FEATURE_INSTRUMENT", "instrument", kFeatureInstrument},
    {"CLAP_PLUGIN_FEATURE_AUDIO_EFFECT", "audio-effect", kFeatureAudioEffect},
    {"CLAP_PLUGIN_FEATURE_NOTE_EFFECT", "note-effect", kFeatureNoteEffect},
    {"CLAP_PLUGIN_FEATURE_NOTE_DETECTOR", "note-detector", kFeatureNoteDetector},
    {"CLAP_PLUGIN_FEATURE_ANALYZER", "analyzer", kFeatureAnalyzer},
    {"CLAP_PLUGIN_FEATURE_DELAY", "delay", kFeatureDelay},
    {"CLAP_PLUGIN_FEATURE_REVERB", "reverb", kFeatureReverb},
    {"CLAP_PLUGIN_FEATURE_MONO", "mono", kFeatureMono},
    {"CLAP_PLUGIN_FEATURE_STEREO", "stereo", kFeatureStereo},
    {"CLAP_PORT_STEREO", "stereo", kPortStereo},
    {"CLAP_PORT_MONO", "mono", kPortMono},
    {"CLAP_WINDOW_API_X11", "x11", kWindowApiX11},
    {"CLAP_WINDOW_API_WAYLAND", "wayland", kWindowApiWayland},
    {"CLAP_WINDOW_API_WIN32", "win32", kWindowApiWin32},
    {"CLAP_WINDOW_API_COCOA", "cocoa", kWindowApiCocoa},
    {"CLAP_WINDOW_API_UIKIT", "uikit", kWindowApiUikit},
};

TEST(ClapAbi, EveryIdStringHasTheFormatsText) {
    // EXPECT_STREQ compares the characters up to the terminator. EXPECT_EQ on two char pointers
    // would compare addresses, which can differ for equal texts. A null constant fails this check
    // instead of crashing it.
    for (const TextRow& r : kTexts) EXPECT_STREQ(r.ours, r.expected) << r.name;
}

// The format's own rule, with its three measured cases: every 0.x.y is incompatible, minor and
// revision are not compared.
TEST(ClapAbi, VersionCompatibility) {
    // The high minor and revision do not make up for major 0.
    EXPECT_FALSE(versionIsCompatible({0, 9, 9}));
    // All zeros is also what a value-initialised version holds, so one that was never filled in
    // counts as incompatible.
    EXPECT_FALSE(versionIsCompatible({0, 0, 0}));
    // The lowest version expected to pass. Its minor 0 is below the header's 2, which shows that
    // an older minor is accepted.
    EXPECT_TRUE(versionIsCompatible({1, 0, 0}));
    // A later major passes as well, so the rule is not equality with the header's own major 1.
    EXPECT_TRUE(versionIsCompatible({2, 0, 0}));
    // The version the header declares has to satisfy the header's own rule, or two sides built
    // from it would reject each other.
    EXPECT_TRUE(versionIsCompatible(kVersion));
}

}  // namespace
}  // namespace kelvra::abi::clap
