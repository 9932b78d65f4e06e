// Our own declaration of the CLAP plug-in interface (version 1.2.10) for Linux x86-64 (System V
// AMD64, LP64) only: the entry object, the plug-in factory, descriptors, the host and plug-in
// objects, processing and events, and the extensions a stereo effect with an X11 editor uses.
// It is written from measured facts (sizes, alignments, offsets, constant values and ID strings
// printed by small probes), and it includes no header of the format.
//
// Shape:
//   - the format's scalar names (clap_id as Id, clap_process_status as ProcessStatus, ...);
//   - every object as a plain struct of data fields and function pointers, in field order, with
//     the format's field names; the format's C name of each struct is given beside it. The
//     caller reads a function pointer at its offset and calls it with the object it belongs to
//     (a plug-in extension's functions take the Plugin, a host extension's the Host, a factory,
//     event list or stream its own struct) as the first argument;
//   - the constants and ID strings as inline constexpr values.
// Every struct is followed by static_asserts of its size, alignment, and each field's offset
// and size, so a wrong declaration does not compile. The constant values and ID strings are
// checked against the format's values, written out, by tests/kelvra/abi/clap_abi_test.cpp.
//
// Every function is an ordinary C function of the platform's calling convention; C++ functions
// of the same signature (noexcept included) are assigned to the fields. No field and no
// parameter has an enum type: constants travel in the fixed-width integer type of the field.
#pragma once

#include <cstddef>
#include <cstdint>

#if !defined(__x86_64__) || !defined(__linux__)
#error "kelvra/abi/clap.h declares the CLAP interface for Linux x86-64 only"
#endif

namespace kelvra::abi::clap {

// ---------------------------------------------------------------------------------------------
// Platform rules the declarations below rely on.

static_assert(sizeof(void*) == 8 && alignof(void*) == 8, "LP64: 8-byte pointers");
static_assert(sizeof(unsigned long) == 8, "LP64: an X11 window ID is an 8-byte unsigned long");
static_assert(sizeof(bool) == 1 && alignof(bool) == 1, "bool is the 1-byte C _Bool");
static_assert(sizeof(double) == 8 && alignof(double) == 8);

// Checks one field: its offset and its size.
#define KELVRA_CLAP_FIELD(type, field, offset, bytes) \
    static_assert(offsetof(type, field) == (offset) && sizeof(type::field) == (bytes), #type "::" #field)

// ---------------------------------------------------------------------------------------------
// Scalar types.

using Id = std::uint32_t;              // clap_id
using ProcessStatus = std::int32_t;    // clap_process_status
using BeatTime = std::int64_t;         // clap_beattime: beats x 2^31
using SecTime = std::int64_t;          // clap_sectime: seconds x 2^31
using ParamInfoFlags = std::uint32_t;  // clap_param_info_flags
using ParamRescanFlags = std::uint32_t;
using ParamClearFlags = std::uint32_t;
using LogSeverity = std::int32_t;     // clap_log_severity
using RenderMode = std::int32_t;      // clap_plugin_render_mode
using PosixFdFlags = std::uint32_t;   // clap_posix_fd_flags_t
using NoteExpression = std::int32_t;  // clap_note_expression
using XWindow = unsigned long;        // clap_xwnd: an X11 window ID

static_assert(sizeof(Id) == 4 && alignof(Id) == 4);
static_assert(sizeof(ProcessStatus) == 4 && alignof(ProcessStatus) == 4);
static_assert(sizeof(BeatTime) == 8 && alignof(BeatTime) == 8);
static_assert(sizeof(SecTime) == 8 && alignof(SecTime) == 8);
static_assert(sizeof(XWindow) == 8 && alignof(XWindow) == 8);

inline constexpr Id kInvalidId = 0xFFFFFFFFu;  // "no ID"

// Fixed text sizes, terminator included.
inline constexpr std::size_t kNameSize = 256;   // names, value texts
inline constexpr std::size_t kPathSize = 1024;  // parameter module paths

// ---------------------------------------------------------------------------------------------
// Version.

// clap_version
struct Version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
static_assert(sizeof(Version) == 12 && alignof(Version) == 4);
KELVRA_CLAP_FIELD(Version, major, 0, 4);
KELVRA_CLAP_FIELD(Version, minor, 4, 4);
KELVRA_CLAP_FIELD(Version, revision, 8, 4);

inline constexpr std::uint32_t kVersionMajor = 1;
inline constexpr std::uint32_t kVersionMinor = 2;
inline constexpr std::uint32_t kVersionRevision = 10;
inline constexpr Version kVersion{kVersionMajor, kVersionMinor, kVersionRevision};

// Every released version (major 1 and later) is compatible; every 0.x.y is not.
constexpr bool versionIsCompatible(const Version& v) noexcept { return v.major >= 1; }

// ---------------------------------------------------------------------------------------------
// Forward declarations.

struct Host;
struct Plugin;
struct PluginDescriptor;
struct Process;
struct EventHeader;
struct InputEvents;
struct OutputEvents;
struct AudioPortInfo;
struct ParamInfo;
struct IStream;
struct OStream;
struct Window;
struct GuiResizeHints;
struct NotePortInfo;

// ---------------------------------------------------------------------------------------------
// The module entry: the one exported symbol, a data object named "clap_entry".

inline constexpr const char kEntrySymbol[] = "clap_entry";

// clap_plugin_entry
struct PluginEntry {
    Version clap_version;
    bool (*init)(const char* plugin_path);  // any thread, never concurrently with another call
    void (*deinit)();
    const void* (*get_factory)(const char* factory_id);  // thread-safe; null for an unknown ID
};
static_assert(sizeof(PluginEntry) == 40 && alignof(PluginEntry) == 8);
KELVRA_CLAP_FIELD(PluginEntry, clap_version, 0, 12);
KELVRA_CLAP_FIELD(PluginEntry, init, 16, 8);
KELVRA_CLAP_FIELD(PluginEntry, deinit, 24, 8);
KELVRA_CLAP_FIELD(PluginEntry, get_factory, 32, 8);

// ---------------------------------------------------------------------------------------------
// Plug-in factory (thread-safe functions).

inline constexpr const char kPluginFactoryId[] = "clap.plugin-factory";
// Answered with null by a module without presets.
inline constexpr const char kPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";

// clap_plugin_factory
struct PluginFactory {
    std::uint32_t (*get_plugin_count)(const PluginFactory* factory);
    const PluginDescriptor* (*get_plugin_descriptor)(const PluginFactory* factory, std::uint32_t index);
    const Plugin* (*create_plugin)(const PluginFactory* factory, const Host* host, const char* plugin_id);
};
static_assert(sizeof(PluginFactory) == 24 && alignof(PluginFactory) == 8);
KELVRA_CLAP_FIELD(PluginFactory, get_plugin_count, 0, 8);
KELVRA_CLAP_FIELD(PluginFactory, get_plugin_descriptor, 8, 8);
KELVRA_CLAP_FIELD(PluginFactory, create_plugin, 16, 8);

// ---------------------------------------------------------------------------------------------
// Plug-in descriptor.

// clap_plugin_descriptor
struct PluginDescriptor {
    Version clap_version;
    const char* id;    // mandatory, not blank
    const char* name;  // mandatory, not blank
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // ended by a null entry
};
static_assert(sizeof(PluginDescriptor) == 88 && alignof(PluginDescriptor) == 8);
KELVRA_CLAP_FIELD(PluginDescriptor, clap_version, 0, 12);
KELVRA_CLAP_FIELD(PluginDescriptor, id, 16, 8);
KELVRA_CLAP_FIELD(PluginDescriptor, name, 24, 8);
KELVRA_CLAP_FIELD(PluginDescriptor, vendor, 32, 8);
KELVRA_CLAP_FIELD(PluginDescriptor, url, 40, 8);
KELVRA_CLAP_FIELD(PluginDescriptor, manual_url, 48, 8);
KELVRA_CLAP_FIELD(PluginDescriptor, support_url, 56, 8);
KELVRA_CLAP_FIELD(PluginDescriptor, version, 64, 8);
KELVRA_CLAP_FIELD(PluginDescriptor, description, 72, 8);
KELVRA_CLAP_FIELD(PluginDescriptor, features, 80, 8);

// Feature strings: the main categories, the sub-categories and audio capabilities we use.
inline constexpr const char kFeatureInstrument[] = "instrument";
inline constexpr const char kFeatureAudioEffect[] = "audio-effect";
inline constexpr const char kFeatureNoteEffect[] = "note-effect";
inline constexpr const char kFeatureNoteDetector[] = "note-detector";
inline constexpr const char kFeatureAnalyzer[] = "analyzer";
inline constexpr const char kFeatureDelay[] = "delay";
inline constexpr const char kFeatureReverb[] = "reverb";
inline constexpr const char kFeatureMono[] = "mono";
inline constexpr const char kFeatureStereo[] = "stereo";

// ---------------------------------------------------------------------------------------------
// Host object, filled by the host; the plug-in only reads it and never touches host_data.

// clap_host
struct Host {
    Version clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension)(const Host* host, const char* extension_id);  // thread-safe
    void (*request_restart)(const Host* host);                                 // thread-safe
    void (*request_process)(const Host* host);                                 // thread-safe
    void (*request_callback)(const Host* host);                                // thread-safe
};
static_assert(sizeof(Host) == 88 && alignof(Host) == 8);
KELVRA_CLAP_FIELD(Host, clap_version, 0, 12);
KELVRA_CLAP_FIELD(Host, host_data, 16, 8);
KELVRA_CLAP_FIELD(Host, name, 24, 8);
KELVRA_CLAP_FIELD(Host, vendor, 32, 8);
KELVRA_CLAP_FIELD(Host, url, 40, 8);
KELVRA_CLAP_FIELD(Host, version, 48, 8);
KELVRA_CLAP_FIELD(Host, get_extension, 56, 8);
KELVRA_CLAP_FIELD(Host, request_restart, 64, 8);
KELVRA_CLAP_FIELD(Host, request_process, 72, 8);
KELVRA_CLAP_FIELD(Host, request_callback, 80, 8);

// ---------------------------------------------------------------------------------------------
// Plug-in object, one per instance, made by the factory and freed by its destroy.

// clap_plugin
struct Plugin {
    const PluginDescriptor* desc;
    void* plugin_data;
    bool (*init)(const Plugin* plugin);     // main thread
    void (*destroy)(const Plugin* plugin);  // main thread, inactive
    bool (*activate)(const Plugin* plugin, double sample_rate, std::uint32_t min_frames,
                     std::uint32_t max_frames);                              // main thread, inactive
    void (*deactivate)(const Plugin* plugin);                                // main thread, active
    bool (*start_processing)(const Plugin* plugin);                          // audio thread, active, not processing
    void (*stop_processing)(const Plugin* plugin);                           // audio thread, processing
    void (*reset)(const Plugin* plugin);                                     // audio thread, active
    ProcessStatus (*process)(const Plugin* plugin, const Process* process);  // audio thread, processing
    const void* (*get_extension)(const Plugin* plugin, const char* id);      // thread-safe
    void (*on_main_thread)(const Plugin* plugin);                            // main thread
};
static_assert(sizeof(Plugin) == 96 && alignof(Plugin) == 8);
KELVRA_CLAP_FIELD(Plugin, desc, 0, 8);
KELVRA_CLAP_FIELD(Plugin, plugin_data, 8, 8);
KELVRA_CLAP_FIELD(Plugin, init, 16, 8);
KELVRA_CLAP_FIELD(Plugin, destroy, 24, 8);
KELVRA_CLAP_FIELD(Plugin, activate, 32, 8);
KELVRA_CLAP_FIELD(Plugin, deactivate, 40, 8);
KELVRA_CLAP_FIELD(Plugin, start_processing, 48, 8);
KELVRA_CLAP_FIELD(Plugin, stop_processing, 56, 8);
KELVRA_CLAP_FIELD(Plugin, reset, 64, 8);
KELVRA_CLAP_FIELD(Plugin, process, 72, 8);
KELVRA_CLAP_FIELD(Plugin, get_extension, 80, 8);
KELVRA_CLAP_FIELD(Plugin, on_main_thread, 88, 8);

// ---------------------------------------------------------------------------------------------
// Processing.

// Results of process.
inline constexpr ProcessStatus kProcessError = 0;
inline constexpr ProcessStatus kProcessContinue = 1;
inline constexpr ProcessStatus kProcessContinueIfNotQuiet = 2;
inline constexpr ProcessStatus kProcessTail = 3;
inline constexpr ProcessStatus kProcessSleep = 4;

// clap_audio_buffer: exactly one of data32 and data64 is set.
struct AudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    std::uint64_t constant_mask;  // bit i: channel i holds one value throughout
};
static_assert(sizeof(AudioBuffer) == 32 && alignof(AudioBuffer) == 8);
KELVRA_CLAP_FIELD(AudioBuffer, data32, 0, 8);
KELVRA_CLAP_FIELD(AudioBuffer, data64, 8, 8);
KELVRA_CLAP_FIELD(AudioBuffer, channel_count, 16, 4);
KELVRA_CLAP_FIELD(AudioBuffer, latency, 20, 4);
KELVRA_CLAP_FIELD(AudioBuffer, constant_mask, 24, 8);

struct EventTransport;

// clap_process: everything it reaches is valid only during the call.
struct Process {
    std::int64_t steady_time;  // -1 when unknown
    std::uint32_t frames_count;
    const EventTransport* transport;  // null when the host is free-running
    const AudioBuffer* audio_inputs;
    AudioBuffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const InputEvents* in_events;
    const OutputEvents* out_events;
};
static_assert(sizeof(Process) == 64 && alignof(Process) == 8);
KELVRA_CLAP_FIELD(Process, steady_time, 0, 8);
KELVRA_CLAP_FIELD(Process, frames_count, 8, 4);
KELVRA_CLAP_FIELD(Process, transport, 16, 8);
KELVRA_CLAP_FIELD(Process, audio_inputs, 24, 8);
KELVRA_CLAP_FIELD(Process, audio_outputs, 32, 8);
KELVRA_CLAP_FIELD(Process, audio_inputs_count, 40, 4);
KELVRA_CLAP_FIELD(Process, audio_outputs_count, 44, 4);
KELVRA_CLAP_FIELD(Process, in_events, 48, 8);
KELVRA_CLAP_FIELD(Process, out_events, 56, 8);

// ---------------------------------------------------------------------------------------------
// Events. Read space_id first: the type numbers below hold only in the core space; an event of
// another space or an unknown type is skipped, header.size long.

inline constexpr std::uint16_t kCoreEventSpaceId = 0;

// EventHeader::flags.
inline constexpr std::uint32_t kEventIsLive = 1u << 0;
inline constexpr std::uint32_t kEventDontRecord = 1u << 1;

// EventHeader::type in the core space.
inline constexpr std::uint16_t kEventNoteOn = 0;
inline constexpr std::uint16_t kEventNoteOff = 1;
inline constexpr std::uint16_t kEventNoteChoke = 2;
inline constexpr std::uint16_t kEventNoteEnd = 3;
inline constexpr std::uint16_t kEventNoteExpression = 4;
inline constexpr std::uint16_t kEventParamValue = 5;
inline constexpr std::uint16_t kEventParamMod = 6;
inline constexpr std::uint16_t kEventParamGestureBegin = 7;
inline constexpr std::uint16_t kEventParamGestureEnd = 8;
inline constexpr std::uint16_t kEventTransport = 9;
inline constexpr std::uint16_t kEventMidi = 10;
inline constexpr std::uint16_t kEventMidiSysex = 11;
inline constexpr std::uint16_t kEventMidi2 = 12;

// clap_event_header
struct EventHeader {
    std::uint32_t size;  // the whole event, header included
    std::uint32_t time;  // frame inside the block
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};
static_assert(sizeof(EventHeader) == 16 && alignof(EventHeader) == 4);
KELVRA_CLAP_FIELD(EventHeader, size, 0, 4);
KELVRA_CLAP_FIELD(EventHeader, time, 4, 4);
KELVRA_CLAP_FIELD(EventHeader, space_id, 8, 2);
KELVRA_CLAP_FIELD(EventHeader, type, 10, 2);
KELVRA_CLAP_FIELD(EventHeader, flags, 12, 4);

// clap_event_param_value: value is plain, in the parameter's own range. note_id, port_index,
// channel and key are -1 for "all".
struct EventParamValue {
    EventHeader header;
    Id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};
static_assert(sizeof(EventParamValue) == 56 && alignof(EventParamValue) == 8);
KELVRA_CLAP_FIELD(EventParamValue, header, 0, 16);
KELVRA_CLAP_FIELD(EventParamValue, param_id, 16, 4);
KELVRA_CLAP_FIELD(EventParamValue, cookie, 24, 8);
KELVRA_CLAP_FIELD(EventParamValue, note_id, 32, 4);
KELVRA_CLAP_FIELD(EventParamValue, port_index, 36, 2);
KELVRA_CLAP_FIELD(EventParamValue, channel, 38, 2);
KELVRA_CLAP_FIELD(EventParamValue, key, 40, 2);
KELVRA_CLAP_FIELD(EventParamValue, value, 48, 8);

// clap_event_param_mod
struct EventParamMod {
    EventHeader header;
    Id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double amount;  // added to the value, plain units
};
static_assert(sizeof(EventParamMod) == 56 && alignof(EventParamMod) == 8);
KELVRA_CLAP_FIELD(EventParamMod, header, 0, 16);
KELVRA_CLAP_FIELD(EventParamMod, param_id, 16, 4);
KELVRA_CLAP_FIELD(EventParamMod, cookie, 24, 8);
KELVRA_CLAP_FIELD(EventParamMod, note_id, 32, 4);
KELVRA_CLAP_FIELD(EventParamMod, port_index, 36, 2);
KELVRA_CLAP_FIELD(EventParamMod, channel, 38, 2);
KELVRA_CLAP_FIELD(EventParamMod, key, 40, 2);
KELVRA_CLAP_FIELD(EventParamMod, amount, 48, 8);

// clap_event_param_gesture: type kEventParamGestureBegin or kEventParamGestureEnd.
struct EventParamGesture {
    EventHeader header;
    Id param_id;
};
static_assert(sizeof(EventParamGesture) == 20 && alignof(EventParamGesture) == 4);
KELVRA_CLAP_FIELD(EventParamGesture, header, 0, 16);
KELVRA_CLAP_FIELD(EventParamGesture, param_id, 16, 4);

// EventTransport::flags.
inline constexpr std::uint32_t kTransportHasTempo = 1u << 0;
inline constexpr std::uint32_t kTransportHasBeatsTimeline = 1u << 1;
inline constexpr std::uint32_t kTransportHasSecondsTimeline = 1u << 2;
inline constexpr std::uint32_t kTransportHasTimeSignature = 1u << 3;
inline constexpr std::uint32_t kTransportIsPlaying = 1u << 4;
inline constexpr std::uint32_t kTransportIsRecording = 1u << 5;
inline constexpr std::uint32_t kTransportIsLoopActive = 1u << 6;
inline constexpr std::uint32_t kTransportIsWithinPreRoll = 1u << 7;

// One beat in BeatTime units, one second in SecTime units.
inline constexpr std::int64_t kBeatTimeFactor = std::int64_t{1} << 31;
inline constexpr std::int64_t kSecTimeFactor = std::int64_t{1} << 31;

// clap_event_transport
struct EventTransport {
    EventHeader header;
    std::uint32_t flags;
    BeatTime song_pos_beats;
    SecTime song_pos_seconds;
    double tempo;      // beats per minute
    double tempo_inc;  // per sample, until the next transport event
    BeatTime loop_start_beats;
    BeatTime loop_end_beats;
    SecTime loop_start_seconds;
    SecTime loop_end_seconds;
    BeatTime bar_start;
    std::int32_t bar_number;
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};
static_assert(sizeof(EventTransport) == 104 && alignof(EventTransport) == 8);
KELVRA_CLAP_FIELD(EventTransport, header, 0, 16);
KELVRA_CLAP_FIELD(EventTransport, flags, 16, 4);
KELVRA_CLAP_FIELD(EventTransport, song_pos_beats, 24, 8);
KELVRA_CLAP_FIELD(EventTransport, song_pos_seconds, 32, 8);
KELVRA_CLAP_FIELD(EventTransport, tempo, 40, 8);
KELVRA_CLAP_FIELD(EventTransport, tempo_inc, 48, 8);
KELVRA_CLAP_FIELD(EventTransport, loop_start_beats, 56, 8);
KELVRA_CLAP_FIELD(EventTransport, loop_end_beats, 64, 8);
KELVRA_CLAP_FIELD(EventTransport, loop_start_seconds, 72, 8);
KELVRA_CLAP_FIELD(EventTransport, loop_end_seconds, 80, 8);
KELVRA_CLAP_FIELD(EventTransport, bar_start, 88, 8);
KELVRA_CLAP_FIELD(EventTransport, bar_number, 96, 4);
KELVRA_CLAP_FIELD(EventTransport, tsig_num, 100, 2);
KELVRA_CLAP_FIELD(EventTransport, tsig_denom, 102, 2);

// The events an effect only skips. Their layouts, for skipping and for tests.

// clap_event_note
struct EventNote {
    EventHeader header;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double velocity;
};
static_assert(sizeof(EventNote) == 40 && alignof(EventNote) == 8);
KELVRA_CLAP_FIELD(EventNote, header, 0, 16);
KELVRA_CLAP_FIELD(EventNote, note_id, 16, 4);
KELVRA_CLAP_FIELD(EventNote, port_index, 20, 2);
KELVRA_CLAP_FIELD(EventNote, channel, 22, 2);
KELVRA_CLAP_FIELD(EventNote, key, 24, 2);
KELVRA_CLAP_FIELD(EventNote, velocity, 32, 8);

// clap_event_note_expression
struct EventNoteExpression {
    EventHeader header;
    NoteExpression expression_id;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};
static_assert(sizeof(EventNoteExpression) == 40 && alignof(EventNoteExpression) == 8);
KELVRA_CLAP_FIELD(EventNoteExpression, header, 0, 16);
KELVRA_CLAP_FIELD(EventNoteExpression, expression_id, 16, 4);
KELVRA_CLAP_FIELD(EventNoteExpression, note_id, 20, 4);
KELVRA_CLAP_FIELD(EventNoteExpression, port_index, 24, 2);
KELVRA_CLAP_FIELD(EventNoteExpression, channel, 26, 2);
KELVRA_CLAP_FIELD(EventNoteExpression, key, 28, 2);
KELVRA_CLAP_FIELD(EventNoteExpression, value, 32, 8);

inline constexpr NoteExpression kNoteExpressionVolume = 0;
inline constexpr NoteExpression kNoteExpressionPan = 1;
inline constexpr NoteExpression kNoteExpressionTuning = 2;
inline constexpr NoteExpression kNoteExpressionVibrato = 3;
inline constexpr NoteExpression kNoteExpressionExpression = 4;
inline constexpr NoteExpression kNoteExpressionBrightness = 5;
inline constexpr NoteExpression kNoteExpressionPressure = 6;

// clap_event_midi
struct EventMidi {
    EventHeader header;
    std::uint16_t port_index;
    std::uint8_t data[3];
};
static_assert(sizeof(EventMidi) == 24 && alignof(EventMidi) == 4);
KELVRA_CLAP_FIELD(EventMidi, header, 0, 16);
KELVRA_CLAP_FIELD(EventMidi, port_index, 16, 2);
KELVRA_CLAP_FIELD(EventMidi, data, 18, 3);

// clap_event_midi_sysex
struct EventMidiSysex {
    EventHeader header;
    std::uint16_t port_index;
    const std::uint8_t* buffer;  // valid only during the call that carries it
    std::uint32_t size;
};
static_assert(sizeof(EventMidiSysex) == 40 && alignof(EventMidiSysex) == 8);
KELVRA_CLAP_FIELD(EventMidiSysex, header, 0, 16);
KELVRA_CLAP_FIELD(EventMidiSysex, port_index, 16, 2);
KELVRA_CLAP_FIELD(EventMidiSysex, buffer, 24, 8);
KELVRA_CLAP_FIELD(EventMidiSysex, size, 32, 4);

// clap_event_midi2
struct EventMidi2 {
    EventHeader header;
    std::uint16_t port_index;
    std::uint32_t data[4];
};
static_assert(sizeof(EventMidi2) == 36 && alignof(EventMidi2) == 4);
KELVRA_CLAP_FIELD(EventMidi2, header, 0, 16);
KELVRA_CLAP_FIELD(EventMidi2, port_index, 16, 2);
KELVRA_CLAP_FIELD(EventMidi2, data, 20, 16);

// clap_input_events: sorted by time; get(i) stays owned by the list.
struct InputEvents {
    void* ctx;
    std::uint32_t (*size)(const InputEvents* list);
    const EventHeader* (*get)(const InputEvents* list, std::uint32_t index);
};
static_assert(sizeof(InputEvents) == 24 && alignof(InputEvents) == 8);
KELVRA_CLAP_FIELD(InputEvents, ctx, 0, 8);
KELVRA_CLAP_FIELD(InputEvents, size, 8, 8);
KELVRA_CLAP_FIELD(InputEvents, get, 16, 8);

// clap_output_events: try_push copies the event; false when it was not stored. Push in
// non-decreasing time, below frames_count, and never a transport event.
struct OutputEvents {
    void* ctx;
    bool (*try_push)(const OutputEvents* list, const EventHeader* event);
};
static_assert(sizeof(OutputEvents) == 16 && alignof(OutputEvents) == 8);
KELVRA_CLAP_FIELD(OutputEvents, ctx, 0, 8);
KELVRA_CLAP_FIELD(OutputEvents, try_push, 8, 8);

// ---------------------------------------------------------------------------------------------
// Extension IDs. The same ID names the plug-in's table and the host's table of one extension.

inline constexpr const char kExtAudioPorts[] = "clap.audio-ports";
inline constexpr const char kExtParams[] = "clap.params";
inline constexpr const char kExtState[] = "clap.state";
inline constexpr const char kExtStateContext[] = "clap.state-context/2";
inline constexpr const char kExtGui[] = "clap.gui";
inline constexpr const char kExtLatency[] = "clap.latency";
inline constexpr const char kExtTail[] = "clap.tail";
inline constexpr const char kExtRender[] = "clap.render";
inline constexpr const char kExtTimerSupport[] = "clap.timer-support";
inline constexpr const char kExtPosixFdSupport[] = "clap.posix-fd-support";
inline constexpr const char kExtThreadCheck[] = "clap.thread-check";
inline constexpr const char kExtLog[] = "clap.log";
inline constexpr const char kExtNotePorts[] = "clap.note-ports";
inline constexpr const char kExtPresetLoad[] = "clap.preset-load/2";
inline constexpr const char kExtPresetLoadCompat[] = "clap.preset-load.draft/2";
// Other stable IDs a host may ask a plug-in for.
inline constexpr const char kExtAmbisonic[] = "clap.ambisonic/3";
inline constexpr const char kExtAudioPortsActivation[] = "clap.audio-ports-activation/2";
inline constexpr const char kExtAudioPortsConfig[] = "clap.audio-ports-config";
inline constexpr const char kExtAudioPortsConfigInfo[] = "clap.audio-ports-config-info/1";
inline constexpr const char kExtConfigurableAudioPorts[] = "clap.configurable-audio-ports/1";
inline constexpr const char kExtContextMenu[] = "clap.context-menu/1";
inline constexpr const char kExtEventRegistry[] = "clap.event-registry";
inline constexpr const char kExtNoteName[] = "clap.note-name";
inline constexpr const char kExtParamIndication[] = "clap.param-indication/4";
inline constexpr const char kExtRemoteControls[] = "clap.remote-controls/2";
inline constexpr const char kExtSurround[] = "clap.surround/4";
inline constexpr const char kExtThreadPool[] = "clap.thread-pool";
inline constexpr const char kExtTrackInfo[] = "clap.track-info/1";
inline constexpr const char kExtVoiceInfo[] = "clap.voice-info";

// ---------------------------------------------------------------------------------------------
// audio-ports (main thread).

inline constexpr const char kPortStereo[] = "stereo";
inline constexpr const char kPortMono[] = "mono";

// AudioPortInfo::flags.
inline constexpr std::uint32_t kAudioPortIsMain = 1u << 0;  // at most one per direction, index 0
inline constexpr std::uint32_t kAudioPortSupports64Bits = 1u << 1;
inline constexpr std::uint32_t kAudioPortPrefers64Bits = 1u << 2;
inline constexpr std::uint32_t kAudioPortRequiresCommonSampleSize = 1u << 3;

// HostAudioPorts::rescan flags.
inline constexpr std::uint32_t kAudioPortsRescanNames = 1u << 0;
inline constexpr std::uint32_t kAudioPortsRescanFlags = 1u << 1;
inline constexpr std::uint32_t kAudioPortsRescanChannelCount = 1u << 2;
inline constexpr std::uint32_t kAudioPortsRescanPortType = 1u << 3;
inline constexpr std::uint32_t kAudioPortsRescanInPlacePair = 1u << 4;
inline constexpr std::uint32_t kAudioPortsRescanList = 1u << 5;

// clap_audio_port_info
struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;  // kPortStereo, kPortMono, or null / empty
    Id in_place_pair;       // the port on the other side that may share buffers, or kInvalidId
};
static_assert(sizeof(AudioPortInfo) == 288 && alignof(AudioPortInfo) == 8);
KELVRA_CLAP_FIELD(AudioPortInfo, id, 0, 4);
KELVRA_CLAP_FIELD(AudioPortInfo, name, 4, 256);
KELVRA_CLAP_FIELD(AudioPortInfo, flags, 260, 4);
KELVRA_CLAP_FIELD(AudioPortInfo, channel_count, 264, 4);
KELVRA_CLAP_FIELD(AudioPortInfo, port_type, 272, 8);
KELVRA_CLAP_FIELD(AudioPortInfo, in_place_pair, 280, 4);

// clap_plugin_audio_ports
struct PluginAudioPorts {
    std::uint32_t (*count)(const Plugin* plugin, bool is_input);
    bool (*get)(const Plugin* plugin, std::uint32_t index, bool is_input, AudioPortInfo* info);
};
static_assert(sizeof(PluginAudioPorts) == 16 && alignof(PluginAudioPorts) == 8);
KELVRA_CLAP_FIELD(PluginAudioPorts, count, 0, 8);
KELVRA_CLAP_FIELD(PluginAudioPorts, get, 8, 8);

// clap_host_audio_ports
struct HostAudioPorts {
    bool (*is_rescan_flag_supported)(const Host* host, std::uint32_t flag);
    void (*rescan)(const Host* host, std::uint32_t flags);
};
static_assert(sizeof(HostAudioPorts) == 16 && alignof(HostAudioPorts) == 8);
KELVRA_CLAP_FIELD(HostAudioPorts, is_rescan_flag_supported, 0, 8);
KELVRA_CLAP_FIELD(HostAudioPorts, rescan, 8, 8);

// ---------------------------------------------------------------------------------------------
// params. Values are plain, in [min_value, max_value].

// ParamInfo::flags.
inline constexpr ParamInfoFlags kParamIsStepped = 1u << 0;
inline constexpr ParamInfoFlags kParamIsPeriodic = 1u << 1;
inline constexpr ParamInfoFlags kParamIsHidden = 1u << 2;
inline constexpr ParamInfoFlags kParamIsReadonly = 1u << 3;
inline constexpr ParamInfoFlags kParamIsBypass = 1u << 4;
inline constexpr ParamInfoFlags kParamIsAutomatable = 1u << 5;
inline constexpr ParamInfoFlags kParamIsAutomatablePerNoteId = 1u << 6;
inline constexpr ParamInfoFlags kParamIsAutomatablePerKey = 1u << 7;
inline constexpr ParamInfoFlags kParamIsAutomatablePerChannel = 1u << 8;
inline constexpr ParamInfoFlags kParamIsAutomatablePerPort = 1u << 9;
inline constexpr ParamInfoFlags kParamIsModulatable = 1u << 10;
inline constexpr ParamInfoFlags kParamIsModulatablePerNoteId = 1u << 11;
inline constexpr ParamInfoFlags kParamIsModulatablePerKey = 1u << 12;
inline constexpr ParamInfoFlags kParamIsModulatablePerChannel = 1u << 13;
inline constexpr ParamInfoFlags kParamIsModulatablePerPort = 1u << 14;
inline constexpr ParamInfoFlags kParamRequiresProcess = 1u << 15;
inline constexpr ParamInfoFlags kParamIsEnum = 1u << 16;

// HostParams::rescan flags.
inline constexpr ParamRescanFlags kParamRescanValues = 1u << 0;
inline constexpr ParamRescanFlags kParamRescanText = 1u << 1;
inline constexpr ParamRescanFlags kParamRescanInfo = 1u << 2;
inline constexpr ParamRescanFlags kParamRescanAll = 1u << 3;  // only while inactive

// HostParams::clear flags.
inline constexpr ParamClearFlags kParamClearAll = 1u << 0;
inline constexpr ParamClearFlags kParamClearAutomations = 1u << 1;
inline constexpr ParamClearFlags kParamClearModulations = 1u << 2;

// clap_param_info
struct ParamInfo {
    Id id;
    ParamInfoFlags flags;
    void* cookie;
    char name[kNameSize];
    char module[kPathSize];  // "/"-separated group path, may be empty
    double min_value;
    double max_value;
    double default_value;
};
static_assert(sizeof(ParamInfo) == 1320 && alignof(ParamInfo) == 8);
KELVRA_CLAP_FIELD(ParamInfo, id, 0, 4);
KELVRA_CLAP_FIELD(ParamInfo, flags, 4, 4);
KELVRA_CLAP_FIELD(ParamInfo, cookie, 8, 8);
KELVRA_CLAP_FIELD(ParamInfo, name, 16, 256);
KELVRA_CLAP_FIELD(ParamInfo, module, 272, 1024);
KELVRA_CLAP_FIELD(ParamInfo, min_value, 1296, 8);
KELVRA_CLAP_FIELD(ParamInfo, max_value, 1304, 8);
KELVRA_CLAP_FIELD(ParamInfo, default_value, 1312, 8);

// clap_plugin_params: main thread, except flush (audio thread while active).
struct PluginParams {
    std::uint32_t (*count)(const Plugin* plugin);
    bool (*get_info)(const Plugin* plugin, std::uint32_t index, ParamInfo* info);
    bool (*get_value)(const Plugin* plugin, Id param_id, double* value);
    bool (*value_to_text)(const Plugin* plugin, Id param_id, double value, char* out, std::uint32_t out_capacity);
    bool (*text_to_value)(const Plugin* plugin, Id param_id, const char* text, double* value);
    void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};
static_assert(sizeof(PluginParams) == 48 && alignof(PluginParams) == 8);
KELVRA_CLAP_FIELD(PluginParams, count, 0, 8);
KELVRA_CLAP_FIELD(PluginParams, get_info, 8, 8);
KELVRA_CLAP_FIELD(PluginParams, get_value, 16, 8);
KELVRA_CLAP_FIELD(PluginParams, value_to_text, 24, 8);
KELVRA_CLAP_FIELD(PluginParams, text_to_value, 32, 8);
KELVRA_CLAP_FIELD(PluginParams, flush, 40, 8);

// clap_host_params: rescan and clear on the main thread; request_flush on any thread but audio.
struct HostParams {
    void (*rescan)(const Host* host, ParamRescanFlags flags);
    void (*clear)(const Host* host, Id param_id, ParamClearFlags flags);
    void (*request_flush)(const Host* host);
};
static_assert(sizeof(HostParams) == 24 && alignof(HostParams) == 8);
KELVRA_CLAP_FIELD(HostParams, rescan, 0, 8);
KELVRA_CLAP_FIELD(HostParams, clear, 8, 8);
KELVRA_CLAP_FIELD(HostParams, request_flush, 16, 8);

// ---------------------------------------------------------------------------------------------
// state and state-context (main thread), and the streams they use.

// clap_istream: read answers the bytes read, 0 at the end, -1 on error; it may read fewer.
struct IStream {
    void* ctx;
    std::int64_t (*read)(const IStream* stream, void* buffer, std::uint64_t size);
};
static_assert(sizeof(IStream) == 16 && alignof(IStream) == 8);
KELVRA_CLAP_FIELD(IStream, ctx, 0, 8);
KELVRA_CLAP_FIELD(IStream, read, 8, 8);

// clap_ostream: write answers the bytes taken (possibly fewer), -1 on error.
struct OStream {
    void* ctx;
    std::int64_t (*write)(const OStream* stream, const void* buffer, std::uint64_t size);
};
static_assert(sizeof(OStream) == 16 && alignof(OStream) == 8);
KELVRA_CLAP_FIELD(OStream, ctx, 0, 8);
KELVRA_CLAP_FIELD(OStream, write, 8, 8);

// clap_plugin_state
struct PluginState {
    bool (*save)(const Plugin* plugin, const OStream* stream);
    bool (*load)(const Plugin* plugin, const IStream* stream);
};
static_assert(sizeof(PluginState) == 16 && alignof(PluginState) == 8);
KELVRA_CLAP_FIELD(PluginState, save, 0, 8);
KELVRA_CLAP_FIELD(PluginState, load, 8, 8);

// clap_host_state
struct HostState {
    void (*mark_dirty)(const Host* host);
};
static_assert(sizeof(HostState) == 8 && alignof(HostState) == 8);
KELVRA_CLAP_FIELD(HostState, mark_dirty, 0, 8);

inline constexpr std::uint32_t kStateContextForPreset = 1;
inline constexpr std::uint32_t kStateContextForDuplicate = 2;
inline constexpr std::uint32_t kStateContextForProject = 3;

// clap_plugin_state_context
struct PluginStateContext {
    bool (*save)(const Plugin* plugin, const OStream* stream, std::uint32_t context_type);
    bool (*load)(const Plugin* plugin, const IStream* stream, std::uint32_t context_type);
};
static_assert(sizeof(PluginStateContext) == 16 && alignof(PluginStateContext) == 8);
KELVRA_CLAP_FIELD(PluginStateContext, save, 0, 8);
KELVRA_CLAP_FIELD(PluginStateContext, load, 8, 8);

// ---------------------------------------------------------------------------------------------
// gui (plug-in side main thread; host side thread-safe).

inline constexpr const char kWindowApiX11[] = "x11";  // physical pixels, embedding via XEmbed
inline constexpr const char kWindowApiWayland[] = "wayland";
inline constexpr const char kWindowApiWin32[] = "win32";
inline constexpr const char kWindowApiCocoa[] = "cocoa";
inline constexpr const char kWindowApiUikit[] = "uikit";

// clap_window
struct Window {
    const char* api;
    union {
        void* cocoa;
        void* uikit;
        XWindow x11;
        void* win32;
        void* ptr;
    };
};
static_assert(sizeof(Window) == 16 && alignof(Window) == 8);
KELVRA_CLAP_FIELD(Window, api, 0, 8);
KELVRA_CLAP_FIELD(Window, cocoa, 8, 8);
KELVRA_CLAP_FIELD(Window, uikit, 8, 8);
KELVRA_CLAP_FIELD(Window, x11, 8, 8);
KELVRA_CLAP_FIELD(Window, win32, 8, 8);
KELVRA_CLAP_FIELD(Window, ptr, 8, 8);

// clap_gui_resize_hints
struct GuiResizeHints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};
static_assert(sizeof(GuiResizeHints) == 12 && alignof(GuiResizeHints) == 4);
KELVRA_CLAP_FIELD(GuiResizeHints, can_resize_horizontally, 0, 1);
KELVRA_CLAP_FIELD(GuiResizeHints, can_resize_vertically, 1, 1);
KELVRA_CLAP_FIELD(GuiResizeHints, preserve_aspect_ratio, 2, 1);
KELVRA_CLAP_FIELD(GuiResizeHints, aspect_ratio_width, 4, 4);
KELVRA_CLAP_FIELD(GuiResizeHints, aspect_ratio_height, 8, 4);

// clap_plugin_gui
struct PluginGui {
    bool (*is_api_supported)(const Plugin* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const Plugin* plugin, const char** api, bool* is_floating);
    bool (*create)(const Plugin* plugin, const char* api, bool is_floating);
    void (*destroy)(const Plugin* plugin);
    bool (*set_scale)(const Plugin* plugin, double scale);
    bool (*get_size)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*can_resize)(const Plugin* plugin);
    bool (*get_resize_hints)(const Plugin* plugin, GuiResizeHints* hints);
    bool (*adjust_size)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*set_size)(const Plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool (*set_parent)(const Plugin* plugin, const Window* window);
    bool (*set_transient)(const Plugin* plugin, const Window* window);
    void (*suggest_title)(const Plugin* plugin, const char* title);
    bool (*show)(const Plugin* plugin);
    bool (*hide)(const Plugin* plugin);
};
static_assert(sizeof(PluginGui) == 120 && alignof(PluginGui) == 8);
KELVRA_CLAP_FIELD(PluginGui, is_api_supported, 0, 8);
KELVRA_CLAP_FIELD(PluginGui, get_preferred_api, 8, 8);
KELVRA_CLAP_FIELD(PluginGui, create, 16, 8);
KELVRA_CLAP_FIELD(PluginGui, destroy, 24, 8);
KELVRA_CLAP_FIELD(PluginGui, set_scale, 32, 8);
KELVRA_CLAP_FIELD(PluginGui, get_size, 40, 8);
KELVRA_CLAP_FIELD(PluginGui, can_resize, 48, 8);
KELVRA_CLAP_FIELD(PluginGui, get_resize_hints, 56, 8);
KELVRA_CLAP_FIELD(PluginGui, adjust_size, 64, 8);
KELVRA_CLAP_FIELD(PluginGui, set_size, 72, 8);
KELVRA_CLAP_FIELD(PluginGui, set_parent, 80, 8);
KELVRA_CLAP_FIELD(PluginGui, set_transient, 88, 8);
KELVRA_CLAP_FIELD(PluginGui, suggest_title, 96, 8);
KELVRA_CLAP_FIELD(PluginGui, show, 104, 8);
KELVRA_CLAP_FIELD(PluginGui, hide, 112, 8);

// clap_host_gui
struct HostGui {
    void (*resize_hints_changed)(const Host* host);
    bool (*request_resize)(const Host* host, std::uint32_t width, std::uint32_t height);
    bool (*request_show)(const Host* host);
    bool (*request_hide)(const Host* host);
    void (*closed)(const Host* host, bool was_destroyed);
};
static_assert(sizeof(HostGui) == 40 && alignof(HostGui) == 8);
KELVRA_CLAP_FIELD(HostGui, resize_hints_changed, 0, 8);
KELVRA_CLAP_FIELD(HostGui, request_resize, 8, 8);
KELVRA_CLAP_FIELD(HostGui, request_show, 16, 8);
KELVRA_CLAP_FIELD(HostGui, request_hide, 24, 8);
KELVRA_CLAP_FIELD(HostGui, closed, 32, 8);

// ---------------------------------------------------------------------------------------------
// latency, tail, render.

// clap_plugin_latency: main thread, while being activated or active.
struct PluginLatency {
    std::uint32_t (*get)(const Plugin* plugin);
};
static_assert(sizeof(PluginLatency) == 8 && alignof(PluginLatency) == 8);
KELVRA_CLAP_FIELD(PluginLatency, get, 0, 8);

// clap_host_latency: main thread, only inside activate.
struct HostLatency {
    void (*changed)(const Host* host);
};
static_assert(sizeof(HostLatency) == 8 && alignof(HostLatency) == 8);
KELVRA_CLAP_FIELD(HostLatency, changed, 0, 8);

// clap_plugin_tail: main or audio thread; frames, and INT32_MAX or more means infinite.
struct PluginTail {
    std::uint32_t (*get)(const Plugin* plugin);
};
static_assert(sizeof(PluginTail) == 8 && alignof(PluginTail) == 8);
KELVRA_CLAP_FIELD(PluginTail, get, 0, 8);

// clap_host_tail: audio thread.
struct HostTail {
    void (*changed)(const Host* host);
};
static_assert(sizeof(HostTail) == 8 && alignof(HostTail) == 8);
KELVRA_CLAP_FIELD(HostTail, changed, 0, 8);

inline constexpr RenderMode kRenderRealtime = 0;
inline constexpr RenderMode kRenderOffline = 1;

// clap_plugin_render: main thread.
struct PluginRender {
    bool (*has_hard_realtime_requirement)(const Plugin* plugin);
    bool (*set)(const Plugin* plugin, RenderMode mode);
};
static_assert(sizeof(PluginRender) == 16 && alignof(PluginRender) == 8);
KELVRA_CLAP_FIELD(PluginRender, has_hard_realtime_requirement, 0, 8);
KELVRA_CLAP_FIELD(PluginRender, set, 8, 8);

// ---------------------------------------------------------------------------------------------
// timer-support and posix-fd-support (main thread).

// clap_plugin_timer_support
struct PluginTimerSupport {
    void (*on_timer)(const Plugin* plugin, Id timer_id);
};
static_assert(sizeof(PluginTimerSupport) == 8 && alignof(PluginTimerSupport) == 8);
KELVRA_CLAP_FIELD(PluginTimerSupport, on_timer, 0, 8);

// clap_host_timer_support
struct HostTimerSupport {
    bool (*register_timer)(const Host* host, std::uint32_t period_ms, Id* timer_id);
    bool (*unregister_timer)(const Host* host, Id timer_id);
};
static_assert(sizeof(HostTimerSupport) == 16 && alignof(HostTimerSupport) == 8);
KELVRA_CLAP_FIELD(HostTimerSupport, register_timer, 0, 8);
KELVRA_CLAP_FIELD(HostTimerSupport, unregister_timer, 8, 8);

// Flags of what a descriptor is watched for and of what happened (level-triggered).
inline constexpr PosixFdFlags kPosixFdRead = 1u << 0;
inline constexpr PosixFdFlags kPosixFdWrite = 1u << 1;
inline constexpr PosixFdFlags kPosixFdError = 1u << 2;

// clap_plugin_posix_fd_support
struct PluginPosixFdSupport {
    void (*on_fd)(const Plugin* plugin, int fd, PosixFdFlags flags);
};
static_assert(sizeof(PluginPosixFdSupport) == 8 && alignof(PluginPosixFdSupport) == 8);
KELVRA_CLAP_FIELD(PluginPosixFdSupport, on_fd, 0, 8);

// clap_host_posix_fd_support
struct HostPosixFdSupport {
    bool (*register_fd)(const Host* host, int fd, PosixFdFlags flags);
    bool (*modify_fd)(const Host* host, int fd, PosixFdFlags flags);
    bool (*unregister_fd)(const Host* host, int fd);
};
static_assert(sizeof(HostPosixFdSupport) == 24 && alignof(HostPosixFdSupport) == 8);
KELVRA_CLAP_FIELD(HostPosixFdSupport, register_fd, 0, 8);
KELVRA_CLAP_FIELD(HostPosixFdSupport, modify_fd, 8, 8);
KELVRA_CLAP_FIELD(HostPosixFdSupport, unregister_fd, 16, 8);

// ---------------------------------------------------------------------------------------------
// thread-check and log (host side, thread-safe).

// clap_host_thread_check
struct HostThreadCheck {
    bool (*is_main_thread)(const Host* host);
    bool (*is_audio_thread)(const Host* host);
};
static_assert(sizeof(HostThreadCheck) == 16 && alignof(HostThreadCheck) == 8);
KELVRA_CLAP_FIELD(HostThreadCheck, is_main_thread, 0, 8);
KELVRA_CLAP_FIELD(HostThreadCheck, is_audio_thread, 8, 8);

inline constexpr LogSeverity kLogDebug = 0;
inline constexpr LogSeverity kLogInfo = 1;
inline constexpr LogSeverity kLogWarning = 2;
inline constexpr LogSeverity kLogError = 3;
inline constexpr LogSeverity kLogFatal = 4;
inline constexpr LogSeverity kLogHostMisbehaving = 5;
inline constexpr LogSeverity kLogPluginMisbehaving = 6;

// clap_host_log
struct HostLog {
    void (*log)(const Host* host, LogSeverity severity, const char* message);
};
static_assert(sizeof(HostLog) == 8 && alignof(HostLog) == 8);
KELVRA_CLAP_FIELD(HostLog, log, 0, 8);

// ---------------------------------------------------------------------------------------------
// note-ports (main thread). An effect without notes answers null for the extension.

inline constexpr std::uint32_t kNoteDialectClap = 1u << 0;
inline constexpr std::uint32_t kNoteDialectMidi = 1u << 1;
inline constexpr std::uint32_t kNoteDialectMidiMpe = 1u << 2;
inline constexpr std::uint32_t kNoteDialectMidi2 = 1u << 3;
inline constexpr std::uint32_t kNotePortsRescanAll = 1u << 0;
inline constexpr std::uint32_t kNotePortsRescanNames = 1u << 1;

// clap_note_port_info
struct NotePortInfo {
    Id id;
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    char name[kNameSize];
};
static_assert(sizeof(NotePortInfo) == 268 && alignof(NotePortInfo) == 4);
KELVRA_CLAP_FIELD(NotePortInfo, id, 0, 4);
KELVRA_CLAP_FIELD(NotePortInfo, supported_dialects, 4, 4);
KELVRA_CLAP_FIELD(NotePortInfo, preferred_dialect, 8, 4);
KELVRA_CLAP_FIELD(NotePortInfo, name, 12, 256);

// clap_plugin_note_ports
struct PluginNotePorts {
    std::uint32_t (*count)(const Plugin* plugin, bool is_input);
    bool (*get)(const Plugin* plugin, std::uint32_t index, bool is_input, NotePortInfo* info);
};
static_assert(sizeof(PluginNotePorts) == 16 && alignof(PluginNotePorts) == 8);
KELVRA_CLAP_FIELD(PluginNotePorts, count, 0, 8);
KELVRA_CLAP_FIELD(PluginNotePorts, get, 8, 8);

// clap_host_note_ports
struct HostNotePorts {
    std::uint32_t (*supported_dialects)(const Host* host);
    void (*rescan)(const Host* host, std::uint32_t flags);
};
static_assert(sizeof(HostNotePorts) == 16 && alignof(HostNotePorts) == 8);
KELVRA_CLAP_FIELD(HostNotePorts, supported_dialects, 0, 8);
KELVRA_CLAP_FIELD(HostNotePorts, rescan, 8, 8);

// ---------------------------------------------------------------------------------------------
// preset-load (main thread). A plug-in without presets answers null for both IDs.

inline constexpr std::uint32_t kPresetLocationFile = 0;
inline constexpr std::uint32_t kPresetLocationPlugin = 1;

// clap_plugin_preset_load
struct PluginPresetLoad {
    bool (*from_location)(const Plugin* plugin, std::uint32_t location_kind, const char* location,
                          const char* load_key);
};
static_assert(sizeof(PluginPresetLoad) == 8 && alignof(PluginPresetLoad) == 8);
KELVRA_CLAP_FIELD(PluginPresetLoad, from_location, 0, 8);

// clap_host_preset_load
struct HostPresetLoad {
    void (*on_error)(const Host* host, std::uint32_t location_kind, const char* location, const char* load_key,
                     std::int32_t os_error, const char* message);
    void (*loaded)(const Host* host, std::uint32_t location_kind, const char* location, const char* load_key);
};
static_assert(sizeof(HostPresetLoad) == 16 && alignof(HostPresetLoad) == 8);
KELVRA_CLAP_FIELD(HostPresetLoad, on_error, 0, 8);
KELVRA_CLAP_FIELD(HostPresetLoad, loaded, 8, 8);

#undef KELVRA_CLAP_FIELD

}  // namespace kelvra::abi::clap
