// Our own declaration of the VST 3 interfaces a plug-in module and its host exchange, for
// Linux x86-64 (System V AMD64, LP64) only. It is written from measured facts (sizes,
// alignments, offsets, ID bytes, constant values and table slots printed by small probes),
// not from the SDK's sources, and it includes no SDK header.
//
// Shape:
//   - the SDK's scalar names (int32, tresult, TUID, ParamID, ...) and its Linux result codes;
//   - every interface ID as 16 bytes in memory order (IID_<Name>), and SameUID to compare;
//   - every interface X as a C-style pair: struct XVtbl, a table of function pointers named
//     as the methods, in slot order, each taking the interface pointer as `void* self` first,
//     with base slots repeated flat (queryInterface, addRef, release, ...); and
//     struct X { const XVtbl* vtbl; }, the object an interface pointer points at. Interfaces of
//     the SDK's Linux namespace are LinuxIRunLoop, LinuxITimerHandler, LinuxIEventHandler;
//   - the records (PFactoryInfo, ProcessData, Event, ...) as plain structs;
//   - the constants (media types, flags, speakers, ...) as inline constexpr values.
// Every table, record and interface struct is followed by static_asserts of its layout, so a
// wrong declaration does not compile.
//
// A C++ reference parameter of the SDK is a pointer here; a 16-byte ID parameter is a pointer
// to its first byte (const TUID / TUID / FIDString); a String128 parameter is char16* or
// const char16*. Method results are tresult unless stated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(__x86_64__) || !defined(__linux__)
#error "kelvra/abi/vst3.h declares the VST 3 interfaces for Linux x86-64 only"
#endif
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "kelvra/abi/vst3.h expects a little-endian target"
#endif

namespace kelvra::abi {

// ---------------------------------------------------------------------------------------------
// Platform rules the declarations below rely on.

static_assert(sizeof(void*) == 8 && alignof(void*) == 8, "LP64: 8-byte pointers");
// int64 and uint64 below are aliases of long and unsigned long, so a 4-byte long would halve those
// fields and move what follows them. The x32 ABI also defines __x86_64__ but has 4-byte pointers
// and longs, so it passes the preprocessor test above and is stopped here and by the pointer
// check.
static_assert(sizeof(long) == 8, "LP64: 8-byte long");
// int8 is plain char, and compilers let a flag such as -funsigned-char change its sign without
// changing its size. The layout asserts would not notice: a byte 0xFF in an int8 field would read
// as 255 instead of -1.
static_assert(static_cast<char>(-1) < 0, "plain char is signed on Linux x86-64");
// The language promises char16_t at least 16 bits, not exactly 16. String128 and the char16 arrays
// of the records need the exact size, since 128 units must take 256 bytes.
static_assert(sizeof(char16_t) == 2, "UTF-16 code units are 2 bytes");
// The tables below pass flags as TBool, a uint8, so this check does not concern them; it covers
// code that calls the entry points and reads their result as a bool.
static_assert(sizeof(bool) == 1, "the module entry points return a 1-byte C++ bool");

// ---------------------------------------------------------------------------------------------
// Scalar types.

using int8 = char;  // plain char, signed on this platform
using uint8 = unsigned char;
using int16 = short;
using uint16 = unsigned short;
using int32 = int;
using uint32 = unsigned int;
using int64 = long;
using uint64 = unsigned long;

using tresult = int32;
using TBool = uint8;  // 0 = false, 1 = true

using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];  // zero-terminated inside the 128 units
using TUID = char[16];          // 16 raw ID bytes
using FIDString = const char8*;
using CString = const char8*;  // the VST namespace's CString
using AttrID = const char*;

using ParamID = uint32;  // valid IDs: 0 to 0x7FFFFFFF
using ParamValue = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using KnobMode = int32;
using TSamples = int64;
using TQuarterNotes = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;
using FileDescriptor = int;    // Linux::FileDescriptor
using TimerInterval = uint64;  // Linux::TimerInterval, milliseconds
using ScaleFactor = float;     // IPlugViewContentScaleSupport::ScaleFactor
using UCoord = int32;          // ViewRect members

// Size and alignment are checked apart because record offsets depend on both. A double with 8
// bytes but 4-byte alignment, as inside structs on 32-bit x86 Linux, would move
// ProcessSetup::sampleRate from offset 16 to 12.
static_assert(sizeof(int8) == 1 && alignof(int8) == 1);
static_assert(sizeof(uint8) == 1 && alignof(uint8) == 1);
static_assert(sizeof(int16) == 2 && alignof(int16) == 2);
static_assert(sizeof(uint16) == 2 && alignof(uint16) == 2);
static_assert(sizeof(int32) == 4 && alignof(int32) == 4);
static_assert(sizeof(uint32) == 4 && alignof(uint32) == 4);
static_assert(sizeof(int64) == 8 && alignof(int64) == 8);
static_assert(sizeof(uint64) == 8 && alignof(uint64) == 8);
static_assert(sizeof(tresult) == 4 && alignof(tresult) == 4);
static_assert(sizeof(TBool) == 1 && alignof(TBool) == 1);
static_assert(sizeof(char8) == 1 && alignof(char8) == 1);
static_assert(sizeof(char16) == 2 && alignof(char16) == 2);
// 128 units of 2 bytes make 256 bytes, and the alignment is that of one unit, so a String128 can
// start at any even offset: ParameterInfo::title starts at 4 with no padding before it.
static_assert(sizeof(String128) == 256 && alignof(String128) == 2);
// TUID is an array type, so as a function parameter it decays to a char pointer. Inside a function
// taking `const TUID iid`, sizeof(iid) is 8 and not 16; take the length from UID16 or SameUID
// instead.
static_assert(sizeof(TUID) == 16 && alignof(TUID) == 1);
static_assert(sizeof(FIDString) == 8 && alignof(FIDString) == 8);
static_assert(sizeof(CString) == 8 && alignof(CString) == 8);
static_assert(sizeof(AttrID) == 8 && alignof(AttrID) == 8);
static_assert(sizeof(ParamID) == 4 && alignof(ParamID) == 4);
static_assert(sizeof(ParamValue) == 8 && alignof(ParamValue) == 8);
static_assert(sizeof(SpeakerArrangement) == 8 && alignof(SpeakerArrangement) == 8);
static_assert(sizeof(Speaker) == 8 && alignof(Speaker) == 8);
static_assert(sizeof(MediaType) == 4 && sizeof(BusDirection) == 4);
static_assert(sizeof(BusType) == 4 && sizeof(IoMode) == 4);
static_assert(sizeof(UnitID) == 4 && sizeof(ProgramListID) == 4);
static_assert(sizeof(CtrlNumber) == 2 && alignof(CtrlNumber) == 2);
static_assert(sizeof(KnobMode) == 4 && alignof(KnobMode) == 4);
static_assert(sizeof(TSamples) == 8 && alignof(TSamples) == 8);
static_assert(sizeof(TQuarterNotes) == 8 && sizeof(SampleRate) == 8 && sizeof(Sample64) == 8);
static_assert(sizeof(Sample32) == 4 && alignof(Sample32) == 4);
static_assert(sizeof(NoteExpressionTypeID) == 4 && sizeof(NoteExpressionValue) == 8);
static_assert(sizeof(FileDescriptor) == 4 && alignof(FileDescriptor) == 4);
static_assert(sizeof(TimerInterval) == 8 && alignof(TimerInterval) == 8);
static_assert(sizeof(ScaleFactor) == 4 && alignof(ScaleFactor) == 4);
static_assert(sizeof(UCoord) == 4 && alignof(UCoord) == 4);

// ---------------------------------------------------------------------------------------------
// Result codes: the values of the SDK's non-COM build, used on Linux (Windows differs).

inline constexpr tresult kNoInterface = -1, kResultOk = 0, kResultTrue = 0, kResultFalse = 1, kInvalidArgument = 2,
                         kNotImplemented = 3, kInternalError = 4, kNotInitialized = 5, kOutOfMemory = 6;

// ---------------------------------------------------------------------------------------------
// Interface IDs, as the 16 bytes in memory on Linux: the SDK's four 32-bit words, each most
// significant byte first, so the bytes read as the words' hex digits left to right. The
// comment above each gives the four words as the SDK writes them.

using UID16 = std::array<std::uint8_t, 16>;
// std::array is not promised by the standard to be free of trailing padding, hence the check. The
// elements are uint8_t and not char because brace initialisation rejects a value such as 0xC0 for
// a signed char. To pass an ID as a TUID or FIDString argument, cast its data() to const char*.
static_assert(sizeof(UID16) == 16);

// Two rows of eight bytes each, kept as written:
// clang-format off
// FUnknown: 00000000-00000000-C0000000-00000046
inline constexpr UID16 IID_FUnknown = {{
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// IPluginBase: 22888DDB-156E45AE-8358B348-08190625
inline constexpr UID16 IID_IPluginBase = {{
    0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE,
    0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25}};
// IPluginFactory: 7A4D811C-52114A1F-AED9D2EE-0B43BF9F
inline constexpr UID16 IID_IPluginFactory = {{
    0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F,
    0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F}};
// IPluginFactory2: 0007B650-F24B4C0B-A464EDB9-F00B2ABB
inline constexpr UID16 IID_IPluginFactory2 = {{
    0x00, 0x07, 0xB6, 0x50, 0xF2, 0x4B, 0x4C, 0x0B,
    0xA4, 0x64, 0xED, 0xB9, 0xF0, 0x0B, 0x2A, 0xBB}};
// IPluginFactory3: 4555A2AB-C1234E57-9B122910-36878931
inline constexpr UID16 IID_IPluginFactory3 = {{
    0x45, 0x55, 0xA2, 0xAB, 0xC1, 0x23, 0x4E, 0x57,
    0x9B, 0x12, 0x29, 0x10, 0x36, 0x87, 0x89, 0x31}};
// IComponent: E831FF31-F2D54301-928EBBEE-25697802
inline constexpr UID16 IID_IComponent = {{
    0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
    0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}};
// IAudioProcessor: 42043F99-B7DA453C-A569E79D-9AAEC33D
inline constexpr UID16 IID_IAudioProcessor = {{
    0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C,
    0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D}};
// IEditController: DCD7BBE3-7742448D-A874AACC-979C759E
inline constexpr UID16 IID_IEditController = {{
    0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D,
    0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}};
// IEditController2: 7F4EFE59-F3204967-AC27A3AE-AFB63038
inline constexpr UID16 IID_IEditController2 = {{
    0x7F, 0x4E, 0xFE, 0x59, 0xF3, 0x20, 0x49, 0x67,
    0xAC, 0x27, 0xA3, 0xAE, 0xAF, 0xB6, 0x30, 0x38}};
// IMidiMapping: DF0FF9F7-49B74669-B63AB732-7ADBF5E5
inline constexpr UID16 IID_IMidiMapping = {{
    0xDF, 0x0F, 0xF9, 0xF7, 0x49, 0xB7, 0x46, 0x69,
    0xB6, 0x3A, 0xB7, 0x32, 0x7A, 0xDB, 0xF5, 0xE5}};
// IUnitInfo: 3D4BD6B5-913A4FD2-A886E768-A5EB92C1
inline constexpr UID16 IID_IUnitInfo = {{
    0x3D, 0x4B, 0xD6, 0xB5, 0x91, 0x3A, 0x4F, 0xD2,
    0xA8, 0x86, 0xE7, 0x68, 0xA5, 0xEB, 0x92, 0xC1}};
// IConnectionPoint: 70A4156F-6E6E4026-989148BF-AA60D8D1
inline constexpr UID16 IID_IConnectionPoint = {{
    0x70, 0xA4, 0x15, 0x6F, 0x6E, 0x6E, 0x40, 0x26,
    0x98, 0x91, 0x48, 0xBF, 0xAA, 0x60, 0xD8, 0xD1}};
// IProcessContextRequirements: 2A654303-EF764E3D-95B5FE83-730EF6D0
inline constexpr UID16 IID_IProcessContextRequirements = {{
    0x2A, 0x65, 0x43, 0x03, 0xEF, 0x76, 0x4E, 0x3D,
    0x95, 0xB5, 0xFE, 0x83, 0x73, 0x0E, 0xF6, 0xD0}};
// IBStream: C3BF6EA2-30994752-9B6BF990-1EE33E9B
inline constexpr UID16 IID_IBStream = {{
    0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52,
    0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B}};
// IComponentHandler: 93A0BEA3-0BD045DB-8E890B0C-C1E46AC6
inline constexpr UID16 IID_IComponentHandler = {{
    0x93, 0xA0, 0xBE, 0xA3, 0x0B, 0xD0, 0x45, 0xDB,
    0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6}};
// IComponentHandler2: F040B4B3-A36045EC-ABCDC045-B4D5A2CC
inline constexpr UID16 IID_IComponentHandler2 = {{
    0xF0, 0x40, 0xB4, 0xB3, 0xA3, 0x60, 0x45, 0xEC,
    0xAB, 0xCD, 0xC0, 0x45, 0xB4, 0xD5, 0xA2, 0xCC}};
// IParameterChanges: A4779663-0BB64A56-B44384A8-466FEB9D
inline constexpr UID16 IID_IParameterChanges = {{
    0xA4, 0x77, 0x96, 0x63, 0x0B, 0xB6, 0x4A, 0x56,
    0xB4, 0x43, 0x84, 0xA8, 0x46, 0x6F, 0xEB, 0x9D}};
// IParamValueQueue: 01263A18-ED074F6F-98C9D356-4686F9BA
inline constexpr UID16 IID_IParamValueQueue = {{
    0x01, 0x26, 0x3A, 0x18, 0xED, 0x07, 0x4F, 0x6F,
    0x98, 0xC9, 0xD3, 0x56, 0x46, 0x86, 0xF9, 0xBA}};
// IEventList: 3A2C4214-346349FE-B2C4F397-B9695A44
inline constexpr UID16 IID_IEventList = {{
    0x3A, 0x2C, 0x42, 0x14, 0x34, 0x63, 0x49, 0xFE,
    0xB2, 0xC4, 0xF3, 0x97, 0xB9, 0x69, 0x5A, 0x44}};
// IPlugView: 5BC32507-D06049EA-A6151B52-2B755B29
inline constexpr UID16 IID_IPlugView = {{
    0x5B, 0xC3, 0x25, 0x07, 0xD0, 0x60, 0x49, 0xEA,
    0xA6, 0x15, 0x1B, 0x52, 0x2B, 0x75, 0x5B, 0x29}};
// IPlugFrame: 367FAF01-AFA94693-8D4DA2A0-ED0882A3
inline constexpr UID16 IID_IPlugFrame = {{
    0x36, 0x7F, 0xAF, 0x01, 0xAF, 0xA9, 0x46, 0x93,
    0x8D, 0x4D, 0xA2, 0xA0, 0xED, 0x08, 0x82, 0xA3}};
// IPlugViewContentScaleSupport: 65ED9690-8AC44525-8AADEF7A-72EA703F
inline constexpr UID16 IID_IPlugViewContentScaleSupport = {{
    0x65, 0xED, 0x96, 0x90, 0x8A, 0xC4, 0x45, 0x25,
    0x8A, 0xAD, 0xEF, 0x7A, 0x72, 0xEA, 0x70, 0x3F}};
// Linux::IRunLoop: 18C35366-97764F1A-9C5B8385-7A871389
inline constexpr UID16 IID_LinuxIRunLoop = {{
    0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A,
    0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89}};
// Linux::ITimerHandler: 10BDD94F-41424774-821FAD8F-ECA72CA9
inline constexpr UID16 IID_LinuxITimerHandler = {{
    0x10, 0xBD, 0xD9, 0x4F, 0x41, 0x42, 0x47, 0x74,
    0x82, 0x1F, 0xAD, 0x8F, 0xEC, 0xA7, 0x2C, 0xA9}};
// Linux::IEventHandler: 561E65C9-13A0496F-813A2C35-654D7983
inline constexpr UID16 IID_LinuxIEventHandler = {{
    0x56, 0x1E, 0x65, 0xC9, 0x13, 0xA0, 0x49, 0x6F,
    0x81, 0x3A, 0x2C, 0x35, 0x65, 0x4D, 0x79, 0x83}};
// IHostApplication: 58E595CC-DB2D4969-8B6AAF8C-36A664E5
inline constexpr UID16 IID_IHostApplication = {{
    0x58, 0xE5, 0x95, 0xCC, 0xDB, 0x2D, 0x49, 0x69,
    0x8B, 0x6A, 0xAF, 0x8C, 0x36, 0xA6, 0x64, 0xE5}};
// IAttributeList: 1E5F0AEB-CC7F4533-A2544011-38AD5EE4
inline constexpr UID16 IID_IAttributeList = {{
    0x1E, 0x5F, 0x0A, 0xEB, 0xCC, 0x7F, 0x45, 0x33,
    0xA2, 0x54, 0x40, 0x11, 0x38, 0xAD, 0x5E, 0xE4}};
// IMessage: 936F033B-C6C047DB-BB0882F8-13C1E613
inline constexpr UID16 IID_IMessage = {{
    0x93, 0x6F, 0x03, 0x3B, 0xC6, 0xC0, 0x47, 0xDB,
    0xBB, 0x08, 0x82, 0xF8, 0x13, 0xC1, 0xE6, 0x13}};
// IPlugInterfaceSupport: 4FB58B9E-9EAA4E0F-AB361C1C-CCB56FEA
inline constexpr UID16 IID_IPlugInterfaceSupport = {{
    0x4F, 0xB5, 0x8B, 0x9E, 0x9E, 0xAA, 0x4E, 0x0F,
    0xAB, 0x36, 0x1C, 0x1C, 0xCC, 0xB5, 0x6F, 0xEA}};
// IUnitHandler: 4B5147F8-4654486B-8DAB30BA-163A3C56
inline constexpr UID16 IID_IUnitHandler = {{
    0x4B, 0x51, 0x47, 0xF8, 0x46, 0x54, 0x48, 0x6B,
    0x8D, 0xAB, 0x30, 0xBA, 0x16, 0x3A, 0x3C, 0x56}};
// IComponentHandlerBusActivation: 067D02C1-5B4E274D-A92D90FD-6EAF7240
inline constexpr UID16 IID_IComponentHandlerBusActivation = {{
    0x06, 0x7D, 0x02, 0xC1, 0x5B, 0x4E, 0x27, 0x4D,
    0xA9, 0x2D, 0x90, 0xFD, 0x6E, 0xAF, 0x72, 0x40}};
// IStreamAttributes: D6CE2FFC-EFAF4B8C-9E74F1BB-12DA44B4
inline constexpr UID16 IID_IStreamAttributes = {{
    0xD6, 0xCE, 0x2F, 0xFC, 0xEF, 0xAF, 0x4B, 0x8C,
    0x9E, 0x74, 0xF1, 0xBB, 0x12, 0xDA, 0x44, 0xB4}};
// ISizeableStream: 04F9549E-E02F4E6E-87E86A87-47F4E17F
inline constexpr UID16 IID_ISizeableStream = {{
    0x04, 0xF9, 0x54, 0x9E, 0xE0, 0x2F, 0x4E, 0x6E,
    0x87, 0xE8, 0x6A, 0x87, 0x47, 0xF4, 0xE1, 0x7F}};
// clang-format on

// True when the 16 bytes at `bytes` are `id`; false for null.
inline bool SameUID(const void* bytes, const UID16& id) noexcept {
    // The null test must come first, because memcmp may not be given a null pointer. The
    // comparison runs over all 16 bytes and is not a string compare, since an ID may hold zero
    // bytes: IID_FUnknown starts with eight of them, and a strcmp would stop at the first. A
    // caller must pass null or a pointer to at least 16 readable bytes; no alignment is needed.
    return bytes != nullptr && std::memcmp(bytes, id.data(), id.size()) == 0;
}

// ---------------------------------------------------------------------------------------------
// The interface objects, declared ahead so records and tables can point at them.

struct FUnknown;
// Incomplete types are enough for pointers, and some of the uses come before the definitions:
// ProcessData points at IParameterChanges and IEventList, IConnectionPoint takes an IMessage, and
// IPlugView and IPlugFrame name each other, so no order of definitions would do without these
// lines.
struct IPluginBase;
struct IPluginFactory;
struct IPluginFactory2;
struct IPluginFactory3;
struct IComponent;
struct IAudioProcessor;
struct IEditController;
struct IEditController2;
struct IMidiMapping;
struct IUnitInfo;
struct IConnectionPoint;
struct IProcessContextRequirements;
struct IBStream;
struct IComponentHandler;
struct IComponentHandler2;
struct IParameterChanges;
struct IParamValueQueue;
struct IEventList;
struct IPlugView;
struct IPlugFrame;
struct IPlugViewContentScaleSupport;
struct LinuxIRunLoop;
struct LinuxITimerHandler;
struct LinuxIEventHandler;
struct IHostApplication;
struct IAttributeList;
struct IMessage;
struct IPlugInterfaceSupport;
struct IUnitHandler;
struct IComponentHandlerBusActivation;
struct IStreamAttributes;
struct ISizeableStream;

// ---------------------------------------------------------------------------------------------
// Constants. The SDK declares most of these as enumerators nested in a record or an interface
// (BusInfo::kDefaultActive, IBStream::kIBSeekSet, SpeakerArr::kStereo, ...); here they sit at
// namespace scope with the SDK's names, typed as the field or parameter that carries them.
// Where two of the SDK's scopes use one name, the names here carry a prefix (commented).

// Media types (IComponent::getBusCount, getBusInfo, activateBus; BusInfo::mediaType).
inline constexpr MediaType kAudio = 0;
// The media types count up from 0, so kNumMediaTypes can serve as an array size or as the
// exclusive end of a loop over them. It is not itself a media type to pass to getBusCount.
inline constexpr MediaType kEvent = 1;
inline constexpr MediaType kNumMediaTypes = 2;  // count

// Bus directions.
inline constexpr BusDirection kInput = 0;
// MediaType and BusDirection are both int32, so swapped arguments compile. A call meant as
// (kEvent, kInput) is (1, 0); swapped it becomes (0, 1), which asks for the audio outputs. With
// (kAudio, kInput) the swap stays hidden, as both are 0.
inline constexpr BusDirection kOutput = 1;

// Bus types (BusInfo::busType).
inline constexpr BusType kMain = 0;
// A zero-filled BusInfo therefore describes a main audio input bus, as kAudio, kInput and kMain
// are all 0; fill busType explicitly for a side chain.
inline constexpr BusType kAux = 1;  // side chain

// BusInfo::flags.
inline constexpr uint32 kDefaultActive = 1u << 0;
// The flags are bits to be joined with OR and tested with AND: a control voltage bus that is on by
// default carries 1 | 2 = 3, which equals neither constant.
inline constexpr uint32 kIsControlVoltage = 1u << 1;

// I/O modes (IComponent::setIoMode).
inline constexpr IoMode kSimple = 0;
inline constexpr IoMode kAdvanced = 1;
// This is an IoMode for setIoMode and not a process mode. kOffline below is also 2 and also an
// int32, so the compiler accepts one in place of the other.
inline constexpr IoMode kOfflineProcessing = 2;

// Process modes (ProcessSetup::processMode, ProcessData::processMode).
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;

// Symbolic sample sizes (ProcessSetup::symbolicSampleSize, canProcessSampleSize).
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;

// Tail lengths (IAudioProcessor::getTailSamples).
inline constexpr uint32 kNoTail = 0;
// This is the largest uint32, a marker and not a length. Test for it before doing arithmetic:
// adding a block of 512 samples to it wraps round to 511, which would look like a short tail.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// PClassInfo2::classFlags of an audio module class.
inline constexpr uint32 kDistributable = 1u << 0;
inline constexpr uint32 kSimpleModeSupported = 1u << 1;

// "No flags" is 0 both in ParameterInfo::flags and in PFactoryInfo::flags (both int32 fields),
// the SDK's ParameterInfo::kNoFlags and PFactoryInfo::kNoFlags; kNoFlags serves both, and the
// prefixed names say which one is meant.
inline constexpr int32 kNoFlags = 0;
inline constexpr int32 kParamNoFlags = kNoFlags;    // ParameterInfo::kNoFlags
inline constexpr int32 kFactoryNoFlags = kNoFlags;  // PFactoryInfo::kNoFlags

// ParameterInfo::flags.
inline constexpr int32 kCanAutomate = 1 << 0;
// These are bits of one int32 and combine freely. A bypass switch that can be automated carries
// kCanAutomate | kIsBypass = 0x1 | 0x10000 = 0x10001, so compare with AND and not with ==.
inline constexpr int32 kIsReadOnly = 1 << 1;
inline constexpr int32 kIsWrapAround = 1 << 2;
inline constexpr int32 kIsList = 1 << 3;
inline constexpr int32 kIsHidden = 1 << 4;
inline constexpr int32 kIsProgramChange = 1 << 15;
// Bit 16 is 65536, beyond the reach of 16 bits, so storing parameter flags in a narrower type
// would silently drop this one.
inline constexpr int32 kIsBypass = 1 << 16;

// Parameter IDs.
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;
// ParamID is unsigned, so a lower bound test against this is true for any ID and the upper bound
// does the work. kNoParamId lies above kMaxParamId, so `id <= kMaxParamId` also rejects it.
inline constexpr ParamID kMinParamId = 0;
inline constexpr ParamID kMaxParamId = 0x7FFFFFFFu;

// RestartFlags (IComponentHandler::restartComponent).
inline constexpr int32 kReloadComponent = 1 << 0;
// One restartComponent call may report several changes at once: kIoChanged | kLatencyChanged is 2
// | 8 = 10. A handler has to test each bit in turn; a switch over the whole value would miss
// combinations.
inline constexpr int32 kIoChanged = 1 << 1;
inline constexpr int32 kParamValuesChanged = 1 << 2;
inline constexpr int32 kLatencyChanged = 1 << 3;
inline constexpr int32 kParamTitlesChanged = 1 << 4;
inline constexpr int32 kMidiCCAssignmentChanged = 1 << 5;
inline constexpr int32 kNoteExpressionChanged = 1 << 6;
inline constexpr int32 kIoTitlesChanged = 1 << 7;
inline constexpr int32 kPrefetchableSupportChanged = 1 << 8;
inline constexpr int32 kRoutingInfoChanged = 1 << 9;
inline constexpr int32 kKeyswitchChanged = 1 << 10;
inline constexpr int32 kParamIDMappingChanged = 1 << 11;

// Knob modes (IEditController2::setKnobMode).
inline constexpr KnobMode kCircularMode = 0;
// A knob mode is one value out of three and not a bit mask, unlike the restart flags above.
inline constexpr KnobMode kRelativCircularMode = 1;  // spelled so in the SDK
inline constexpr KnobMode kLinearMode = 2;

// Event::type.
inline constexpr uint16 kNoteOnEvent = 0;
// kNoteOnEvent is 0, so an Event that was only zero-filled reads as a note-on for channel 0, pitch
// 0. Set the type along with the union member it selects.
inline constexpr uint16 kNoteOffEvent = 1;
inline constexpr uint16 kDataEvent = 2;
inline constexpr uint16 kPolyPressureEvent = 3;
inline constexpr uint16 kNoteExpressionValueEvent = 4;
inline constexpr uint16 kNoteExpressionTextEvent = 5;
inline constexpr uint16 kChordEvent = 6;
inline constexpr uint16 kScaleEvent = 7;
// The types run from 0 to 7 and then jump to 65535, the largest value of the uint16 field. A table
// indexed by type needs a bounds test, and this type has to be handled on its own.
inline constexpr uint16 kLegacyMIDICCOutEvent = 65535;

// Event::flags.
inline constexpr uint16 kIsLive = 1u << 0;
// Bits 14 and 15 are 0x4000 and 0x8000, the two highest that the uint16 flags field can hold. The
// operands are unsigned int, and the results fit, so the constants narrow without loss.
inline constexpr uint16 kUserReserved1 = 1u << 14;
inline constexpr uint16 kUserReserved2 = 1u << 15;

// DataEvent::type.
inline constexpr uint32 kMidiSysEx = 0;

// ProcessContext::state.
inline constexpr uint32 kPlaying = 1u << 1;
// Bits 1 to 3 tell what the transport does, while bits 8 and up tell which ProcessContext fields
// hold usable values. Playing with a known tempo and time signature is 0x2 | 0x400 | 0x2000 =
// 0x2402.
inline constexpr uint32 kCycleActive = 1u << 2;
inline constexpr uint32 kRecording = 1u << 3;
// From here on each bit vouches for fields of ProcessContext. With the bit clear the field is
// still there in memory but its content means nothing, so a reader tests the bit first and falls
// back to a default of its own.
inline constexpr uint32 kSystemTimeValid = 1u << 8;
inline constexpr uint32 kProjectTimeMusicValid = 1u << 9;
inline constexpr uint32 kTempoValid = 1u << 10;
inline constexpr uint32 kBarPositionValid = 1u << 11;
inline constexpr uint32 kCycleValid = 1u << 12;
inline constexpr uint32 kTimeSigValid = 1u << 13;
inline constexpr uint32 kSmpteValid = 1u << 14;
inline constexpr uint32 kClockValid = 1u << 15;
inline constexpr uint32 kContTimeValid = 1u << 17;
// Bit 16 is skipped between this group's kClockValid and kContTimeValid, so the positions cannot
// be derived by counting the names.
inline constexpr uint32 kChordValid = 1u << 18;

// FrameRate::flags.
inline constexpr uint32 kPullDownRate = 1u << 0;
inline constexpr uint32 kDropRate = 1u << 1;

// Chord::chordMask (an int16 field; compare after masking).
inline constexpr int32 kChordMask = 0x0FFF;     // the used bits
// Both masks are int32 since 0xF000 does not fit a positive int16. Chord::chordMask is signed: the
// bits 0xF091 load as a negative number and widen to 0xFFFFF091, which equals no small constant.
// After & kChordMask it is 0x091, and after & kReservedMask it is 0xF000.
inline constexpr int32 kReservedMask = 0xF000;  // the reserved bits

// IProcessContextRequirements::getProcessContextRequirements bits.
inline constexpr uint32 kNeedSystemTime = 1u << 0;
// These bits have their own numbering, unrelated to ProcessContext::state: tempo is bit 6 here but
// bit 10 there. A requirements mask must not be tested against state directly; each need has to be
// mapped to its state bit.
inline constexpr uint32 kNeedContinousTimeSamples = 1u << 1;  // spelled so in the SDK
inline constexpr uint32 kNeedProjectTimeMusic = 1u << 2;
inline constexpr uint32 kNeedBarPositionMusic = 1u << 3;
inline constexpr uint32 kNeedCycleMusic = 1u << 4;
inline constexpr uint32 kNeedSamplesToNextClock = 1u << 5;
inline constexpr uint32 kNeedTempo = 1u << 6;
inline constexpr uint32 kNeedTimeSignature = 1u << 7;
inline constexpr uint32 kNeedChord = 1u << 8;
inline constexpr uint32 kNeedFrameRate = 1u << 9;
// This single request covers three state bits, kPlaying, kCycleActive and kRecording, so the two
// sets do not pair up one to one.
inline constexpr uint32 kNeedTransportState = 1u << 10;  // playing, cycle and recording bits

// Speakers (bits of a SpeakerArrangement).
inline constexpr Speaker kSpeakerL = 1ul << 0;
// The shifts start from 1ul because Speaker is 64 bits wide. With a plain int, a shift to bit 31
// or above would not give the wanted bit.
inline constexpr Speaker kSpeakerR = 1ul << 1;
inline constexpr Speaker kSpeakerC = 1ul << 2;
inline constexpr Speaker kSpeakerLfe = 1ul << 3;
inline constexpr Speaker kSpeakerLs = 1ul << 4;
inline constexpr Speaker kSpeakerRs = 1ul << 5;
inline constexpr Speaker kSpeakerLc = 1ul << 6;
inline constexpr Speaker kSpeakerRc = 1ul << 7;
inline constexpr Speaker kSpeakerS = 1ul << 8;
inline constexpr Speaker kSpeakerCs = kSpeakerS;  // another name of the same speaker
inline constexpr Speaker kSpeakerSl = 1ul << 9;
inline constexpr Speaker kSpeakerSr = 1ul << 10;
inline constexpr Speaker kSpeakerTc = 1ul << 11;
// Bits 12 to 17 have no name in this list, yet an arrangement received from the other side may
// contain them. Count the set bits of the value instead of testing the named speakers one by one,
// or the channel count comes out short.
inline constexpr Speaker kSpeakerLfe2 = 1ul << 18;
// Mono has a bit of its own and is not the left speaker, so a one-channel bus is 0x80000 while
// kSpeakerL alone is 0x1. Both have one channel but do not compare equal.
inline constexpr Speaker kSpeakerM = 1ul << 19;  // mono

// Speaker arrangements (the SDK's SpeakerArr namespace). The channel count is the number of
// set bits; channel i is the i-th set bit from bit 0; AudioBusBuffers::silenceFlags bit i
// belongs to channel i.
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
// Bits 0 and 1 are set, so the value is 3 and the channel count is 2. Left is channel 0 and right
// is channel 1.
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement kStereoSurround = kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement kStereoCenter = kSpeakerLc | kSpeakerRc;
inline constexpr SpeakerArrangement kStereoSide = kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement kStereoCLfe = kSpeakerC | kSpeakerLfe;
inline constexpr SpeakerArrangement k30Cine = kSpeakerL | kSpeakerR | kSpeakerC;
inline constexpr SpeakerArrangement k30Music = kSpeakerL | kSpeakerR | kSpeakerS;
inline constexpr SpeakerArrangement k31Cine = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe;
// The order of the OR terms has no effect; the bit positions set the channel order. Here bits 0,
// 1, 3 and 8 are set, giving 0x10B, so channel 2 is Lfe and channel 3 is S.
inline constexpr SpeakerArrangement k31Music = kSpeakerL | kSpeakerR | kSpeakerLfe | kSpeakerS;
inline constexpr SpeakerArrangement k40Cine = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerS;
// k40Cine and k40Music both have four channels but differ in the last two: C and S (0x107) against
// Ls and Rs (0x33). A channel count alone cannot tell them apart.
inline constexpr SpeakerArrangement k40Music = kSpeakerL | kSpeakerR | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k41Cine = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe | kSpeakerS;
inline constexpr SpeakerArrangement k41Music = kSpeakerL | kSpeakerR | kSpeakerLfe | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k50 = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLs | kSpeakerRs;
// Bits 0 to 5 are all set, so the six channels run L, R, C, Lfe, Ls, Rs without a gap and the
// value is 0x3F. Dropping Lfe gives k50, where Ls moves from channel 4 to channel 3.
inline constexpr SpeakerArrangement k51 = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k70Cine =
    kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLs | kSpeakerRs | kSpeakerLc | kSpeakerRc;
// The side speakers are bits 9 and 10, which sort after Ls and Rs. The value is 0x37 | 0x600 =
// 0x637, and Sl and Sr are channels 5 and 6.
inline constexpr SpeakerArrangement k70Music =
    kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLs | kSpeakerRs | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k71Cine =
    kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe | kSpeakerLs | kSpeakerRs | kSpeakerLc | kSpeakerRc;
// Compared with k71Cine, channels 0 to 5 are the same and channels 6 and 7 are Sl and Sr instead
// of Lc and Rc: 0x63F against 0xFF.
inline constexpr SpeakerArrangement k71Music =
    kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe | kSpeakerLs | kSpeakerRs | kSpeakerSl | kSpeakerSr;

// The sums are checked as plain numbers because a wrong or forgotten speaker in a list above would
// still compile. For instance kStereoSide is bit 9 plus bit 10, 0x200 + 0x400 = 0x600.
static_assert(kMono == 0x80000 && kStereo == 0x3 && kStereoSurround == 0x30);
static_assert(kStereoCenter == 0xC0 && kStereoSide == 0x600 && kStereoCLfe == 0xC);
static_assert(k30Cine == 0x7 && k30Music == 0x103 && k31Cine == 0xF && k31Music == 0x10B);
static_assert(k40Cine == 0x107 && k40Music == 0x33 && k41Cine == 0x10F && k41Music == 0x3B);
static_assert(k50 == 0x37 && k51 == 0x3F && k70Cine == 0xF7 && k70Music == 0x637);
static_assert(k71Cine == 0xFF && k71Music == 0x63F);

// Units and programs (IUnitInfo, UnitInfo, ProgramListInfo, IUnitHandler).
inline constexpr UnitID kRootUnitId = 0;
// 0 is a real unit, the root, so "no unit" has to be a negative number. The parent of the root is
// -1, and a walk up the parents must end there.
inline constexpr UnitID kNoParentUnitId = -1;
// 0 can be a valid list ID as well. A UnitInfo that is only zero-filled claims program list 0, so
// programListId has to be set to this constant for a unit without programs.
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;  // programIndex of notifyProgramListChange

// PFactoryInfo::flags (kNoFlags above).
inline constexpr int32 kClassesDiscardable = 1 << 0;
inline constexpr int32 kLicenseCheck = 1 << 1;
// The value is 8, because bit 2 (value 4) has no name here; it does not follow directly on
// kLicenseCheck.
inline constexpr int32 kComponentNonDiscardable = 1 << 3;
// Bit 4 alone is 16. Combine it with the others by OR: with kComponentNonDiscardable it gives 24.
inline constexpr int32 kUnicode = 1 << 4;  // the SDK's default factory flags are exactly this

// Text field sizes in bytes. The SDK names these kNameSize, kVendorSize, ... inside
// PFactoryInfo, PClassInfo and PClassInfo2, where some names repeat; here they carry the
// record as a prefix (kFactory... = PFactoryInfo, kClass... = PClassInfo / PClassInfo2).
inline constexpr int32 kFactoryVendorSize = 64;
// Each size includes the terminating zero, so a url field holds at most 255 bytes of text. UTF-8
// characters may take several bytes, and a cut must not fall inside one.
inline constexpr int32 kFactoryURLSize = 256;
inline constexpr int32 kFactoryEmailSize = 128;
inline constexpr int32 kClassCategorySize = 32;
// In PClassInfo and PClassInfo2 this counts bytes, but PClassInfoW uses the same constant to count
// char16 units, where the 64 units take 128 bytes. Use sizeof for memory operations and the
// constant for unit counts.
inline constexpr int32 kClassNameSize = 64;
inline constexpr int32 kClassSubCategoriesSize = 128;
inline constexpr int32 kClassVendorSize = 64;
inline constexpr int32 kClassVersionSize = 64;
inline constexpr int32 kClassSdkVersionSize = 64;

// PClassInfo::cardinality.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

// IBStream::seek modes.
inline constexpr int32 kIBSeekSet = 0;  // from the start
// The position passed with this mode is signed, so a negative one moves back; seeking by 0 from
// here leaves the position alone and just reports it.
inline constexpr int32 kIBSeekCur = 1;  // from the current position
inline constexpr int32 kIBSeekEnd = 2;  // from the end

// MIDI controller numbers (IMidiMapping::getMidiControllerAssignment; LegacyMIDICCOutEvent).
// 0 to 127 are the MIDI control change numbers themselves.
inline constexpr CtrlNumber kCtrlModWheel = 1;  // MIDI CC 1, the modulation wheel
// The two values after the MIDI controllers continue at 128 and 129, so one CtrlNumber can name a
// controller, channel pressure or pitch bend. They do not fit a signed 8-bit type.
inline constexpr CtrlNumber kAfterTouch = 128;  // channel pressure
inline constexpr CtrlNumber kPitchBend = 129;
inline constexpr CtrlNumber kCountCtrlNumber = 130;  // count; first number invalid for IMidiMapping
// Only in LegacyMIDICCOutEvent::controlNumber:
inline constexpr CtrlNumber kCtrlProgramChange = 130;
// 130 has two meanings: kCountCtrlNumber ends the range for IMidiMapping, while kCtrlProgramChange
// is the same number as a message kind in LegacyMIDICCOutEvent. These three values must not be
// sent to getMidiControllerAssignment.
inline constexpr CtrlNumber kCtrlPolyPressure = 131;
inline constexpr CtrlNumber kCtrlQuarterFrame = 132;

// Class categories (PClassInfo::category).
inline constexpr char8 kVstAudioEffectClass[] = "Audio Module Class";
// Compare category fields by content with strcmp or strncmp; the address of this array never
// equals that of a field inside a PClassInfo. It takes 27 bytes with its zero and so fits the
// 32-byte category field.
inline constexpr char8 kVstComponentControllerClass[] = "Component Controller Class";
inline constexpr char8 kTestClass[] = "Test Class";  // a class that supplies validator tests

// Sub-categories (PClassInfo2::subCategories): entries joined by '|', e.g. "Fx|Reverb".
inline constexpr char8 kFx[] = "Fx";
// The combined names are single strings, so an exact compare with kFx fails for "Fx|Reverb". To
// find out whether a class is an effect, split subCategories at '|' and compare the entries.
inline constexpr char8 kFxReverb[] = "Fx|Reverb";
inline constexpr char8 kFxDelay[] = "Fx|Delay";
inline constexpr char8 kFxEQ[] = "Fx|EQ";
inline constexpr char8 kFxDynamics[] = "Fx|Dynamics";
inline constexpr char8 kFxModulation[] = "Fx|Modulation";
inline constexpr char8 kFxFilter[] = "Fx|Filter";
inline constexpr char8 kFxDistortion[] = "Fx|Distortion";
inline constexpr char8 kFxSpatial[] = "Fx|Spatial";
inline constexpr char8 kFxTools[] = "Fx|Tools";
inline constexpr char8 kFxAnalyzer[] = "Fx|Analyzer";
inline constexpr char8 kInstrument[] = "Instrument";
inline constexpr char8 kInstrumentSynth[] = "Instrument|Synth";
// The SDK's PlugType::kMono and PlugType::kStereo would clash with the speaker arrangements
// kMono and kStereo (SpeakerArr); the channel hints therefore carry the prefix kPlugType.
inline constexpr char8 kPlugTypeMono[] = "Mono";
// The channel hints are entries to add to a list, for example "Fx|Reverb|Stereo". The whole joined
// text has to fit the 128 bytes of subCategories, zero included.
inline constexpr char8 kPlugTypeStereo[] = "Stereo";
inline constexpr char8 kPlugTypeSurround[] = "Surround";
inline constexpr char8 kOnlyRealTime[] = "OnlyRT";  // real-time processing only
inline constexpr char8 kNoOfflineProcess[] = "NoOfflineProcess";

// Editor (IEditController::createView, IPlugView::isPlatformTypeSupported and attached).
inline constexpr char8 kPlatformTypeX11EmbedWindowID[] = "X11EmbedWindowID";
// This name goes into IEditController::createView, whose result is the view; the platform type
// above goes into that view's isPlatformTypeSupported and attached. Both parameters are FIDString,
// so mixing them up compiles.
inline constexpr char8 kEditor[] = "editor";  // view name of the main editor

// PClassInfo2::sdkVersion as SDK 3.7.14 builds write it.
inline constexpr char8 kVstVersionString[] = "VST 3.7.14";

// ---------------------------------------------------------------------------------------------
// Records. Natural alignment equals the SDK's pack(16) on x86-64; every record is standard
// layout and trivially copyable. char arrays hold zero-terminated 8-bit text (UTF-8), char16
// arrays zero-terminated UTF-16.

// IPluginFactory::getFactoryInfo.
struct PFactoryInfo {
    char8 vendor[kFactoryVendorSize];
    char8 url[kFactoryURLSize];
    char8 email[kFactoryEmailSize];
    int32 flags;  // kClassesDiscardable, kLicenseCheck, kComponentNonDiscardable, kUnicode
};
// The largest member alignment is 4, from flags, so the record has no padding: 64 + 256 + 128 =
// 448 bytes of text, then 4 bytes of flags, 452 in all.
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, vendor) == 0);
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

// IPluginFactory::getClassInfo.
struct PClassInfo {
    // These are raw bytes without a terminating zero; compare them with SameUID or memcmp. The
    // same 16 bytes are what createInstance expects as its cid argument.
    TUID cid;           // class ID bytes
    int32 cardinality;  // kManyInstances
    char8 category[kClassCategorySize];
    char8 name[kClassNameSize];
};
// 16 ID bytes, 4 for cardinality, 32 for category and 64 for name give 116. In an array of these
// records the next one starts right there, as 116 is a multiple of 4.
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cid) == 0);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

// IPluginFactory2::getClassInfo2. The first 116 bytes are laid out as PClassInfo.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[kClassCategorySize];
    char8 name[kClassNameSize];
    // This starts at 116, exactly where a PClassInfo ends, and needs no padding since 116 is
    // divisible by 4. Thus the first 116 bytes can be copied out as a PClassInfo.
    uint32 classFlags;  // kDistributable, kSimpleModeSupported
    char8 subCategories[kClassSubCategoriesSize];
    char8 vendor[kClassVendorSize];
    char8 version[kClassVersionSize];
    char8 sdkVersion[kClassSdkVersionSize];
};
// The fields after classFlags start at 120 and add 128, 64, 64 and 64 bytes: 248, 312, 376 and the
// end at 440. A change to any text size constant moves the fields after it and fails here.
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cid) == 0);
static_assert(offsetof(PClassInfo2, cardinality) == 16);
static_assert(offsetof(PClassInfo2, category) == 20);
static_assert(offsetof(PClassInfo2, name) == 52);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

// IPluginFactory3::getClassInfoUnicode. cid, cardinality and category as in PClassInfo; name,
// vendor, version and sdkVersion in UTF-16.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[kClassCategorySize];
    // The wide name still starts at 52, but 64 units take 128 bytes, so what follows is 64 bytes
    // further on than in PClassInfo2: classFlags is at 180 and not at 116. The two records share
    // just their first 52 bytes.
    char16 name[kClassNameSize];
    uint32 classFlags;
    // This field stays 8-bit text, so the sub-category strings above can be copied in as they are,
    // while vendor, version and sdkVersion next to it need converting to UTF-16.
    char8 subCategories[kClassSubCategoriesSize];
    char16 vendor[kClassVendorSize];
    char16 version[kClassVersionSize];
    char16 sdkVersion[kClassSdkVersionSize];
};
// From subCategories at 184 the offsets grow by 128 each time: 312, 440, 568 and the end at 696.
// The 8-bit field of 128 bytes and the wide fields of 64 units take the same room.
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cid) == 0);
static_assert(offsetof(PClassInfoW, cardinality) == 16);
static_assert(offsetof(PClassInfoW, category) == 20);
static_assert(offsetof(PClassInfoW, name) == 52);
static_assert(offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
static_assert(offsetof(PClassInfoW, vendor) == 312);
static_assert(offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

// IComponent::getBusInfo.
struct BusInfo {
    MediaType mediaType;     // kAudio, kEvent
    BusDirection direction;  // kInput, kOutput
    // For an audio bus this agrees with the number of set bits in the arrangement that
    // getBusArrangement reports, 6 for k51. After a successful setBusArrangements, a count read
    // earlier may be out of date.
    int32 channelCount;
    String128 name;
    BusType busType;  // kMain, kAux
    uint32 flags;     // kDefaultActive, kIsControlVoltage
};
// Three 4-byte fields put name at 12, its 256 bytes end at 268, and the two last fields bring the
// size to 276.
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, mediaType) == 0);
static_assert(offsetof(BusInfo, direction) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

// IComponent::getRoutingInfo.
struct RoutingInfo {
    // There is no direction field: in getRoutingInfo the position of the argument decides it,
    // inInfo for the input side and outInfo for the output side. Swapped pointers have the same
    // type and compile.
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};
static_assert(sizeof(RoutingInfo) == 12 && alignof(RoutingInfo) == 4);
static_assert(offsetof(RoutingInfo, mediaType) == 0);
static_assert(offsetof(RoutingInfo, busIndex) == 4);
static_assert(offsetof(RoutingInfo, channel) == 8);

// IEditController::getParameterInfo.
struct ParameterInfo {
    // This ID, and not the index given to getParameterInfo, identifies the parameter in the value
    // calls, in queues and in edits. The index just walks the list from 0 to getParameterCount() -
    // 1.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // This counts the steps between values and not the values themselves. 1 is a switch with two
    // states; 3 gives four states, at the normalized values 0, 1/3, 2/3 and 1.
    int32 stepCount;  // 0: continuous
    // Normalized values run from 0 to 1 whatever the plain range of the parameter is. No padding
    // comes before this double, as 4 + 3 * 256 + 4 = 776 is a multiple of 8.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;  // kCanAutomate, kIsReadOnly, ..., kIsBypass
};
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, id) == 0);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

// IAudioProcessor::setupProcessing.
struct ProcessSetup {
    int32 processMode;         // kRealtime, kPrefetch, kOffline
    int32 symbolicSampleSize;  // kSample32, kSample64
    // This is an upper limit that buffers can be sized by, not the size of each block:
    // ProcessData::numSamples may be smaller and may change from one call to the next.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;  // after 4 bytes of padding
};
// Three ints end at 12, but the double must start on a multiple of 8, so it sits at 16 and the
// record takes 24 bytes. Padding content is unspecified, so compare two setups field by field and
// not with memcmp.
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, processMode) == 0);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

// One bus of ProcessData::inputs / outputs.
struct AudioBusBuffers {
    int32 numChannels;
    // The mask has 64 bits, so build the bit with a 64-bit shift such as 1ul << i; an int shift
    // fails from channel 31 on. A stereo bus with both channels silent has the value 3. A clear
    // bit makes no promise that there is sound.
    uint64 silenceFlags;  // bit i: channel i is silent
    union {
        // Both members share the same 8 bytes, and nothing in this record tells which one applies;
        // that is decided by symbolicSampleSize in ProcessData. Reading 32-bit buffers through the
        // 64-bit pointer would join two samples into one double and run to twice the buffer's
        // length.
        Sample32** channelBuffers32;  // kSample32 processing
        Sample64** channelBuffers64;  // kSample64 processing
    };
};
// The 4-byte channel count is followed by 4 bytes of padding before the 8-byte flags. 24 is also
// the stride of the inputs and outputs arrays in ProcessData.
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, numChannels) == 0);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(offsetof(AudioBusBuffers, channelBuffers64) == 16);

// ProcessContext::chord.
struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    // The field is signed, so bit 15 makes it negative when widened to int. Mask it before
    // comparing, as the constants allow.
    int16 chordMask;  // kChordMask, kReservedMask
};
static_assert(sizeof(Chord) == 4 && alignof(Chord) == 2);
static_assert(offsetof(Chord, keyNote) == 0);
static_assert(offsetof(Chord, rootNote) == 1);
static_assert(offsetof(Chord, chordMask) == 2);

// ProcessContext::frameRate.
struct FrameRate {
    // The rate is a whole number, and fractional rates come from the flags: 30 with kPullDownRate
    // means 30 * 1000 / 1001, about 29.97 frames per second.
    uint32 framesPerSecond;
    uint32 flags;  // kPullDownRate, kDropRate
};
static_assert(sizeof(FrameRate) == 8 && alignof(FrameRate) == 4);
static_assert(offsetof(FrameRate, framesPerSecond) == 0);
static_assert(offsetof(FrameRate, flags) == 4);

// ProcessData::processContext: transport and time of the block.
struct ProcessContext {
    // Read this first: its validity bits decide which of the fields below may be used. The sample
    // rate and projectTimeSamples have no such bit among the constants above.
    uint32 state;  // kPlaying, ..., kChordValid
    SampleRate sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;  // spelled so in the SDK
    // Musical times count quarter notes and not beats of the time signature. At a steady 120
    // quarter notes per minute and 48000 Hz, 48000 samples last one second and advance this by
    // 2.0. It is usable when kProjectTimeMusicValid is set.
    TQuarterNotes projectTimeMusic;
    // This is the position of the start of a bar, so projectTimeMusic - barPositionMusic is the
    // distance into it. Musical position and bar position have separate validity bits, and the
    // difference needs both.
    TQuarterNotes barPositionMusic;
    // kCycleValid covers this and cycleEndMusic, whereas kCycleActive says whether looping is
    // switched on. The range can be valid while the cycle is off.
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    // In 6/8 the numerator is 6 and the denominator 8, and a bar lasts 6 * 4 / 8 = 3 quarter
    // notes. Check kTimeSigValid before dividing, as a field that was left unset may be 0.
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    // kSmpteValid vouches for this and for frameRate together, since an offset in subframes cannot
    // be turned into time without the rate.
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    // MIDI clock runs at 24 ticks per quarter note. At 120 quarter notes per minute and 48000 Hz,
    // a quarter note lasts 24000 samples and so ticks are 1000 samples apart. Valid with
    // kClockValid.
    int32 samplesToNextClock;
};
// The last int ends at 108, and 4 bytes of padding bring the size to 112, a multiple of the 8-byte
// alignment. Earlier, state is followed by 4 bytes of padding as well.
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, state) == 0);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, barPositionMusic) == 48);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 56);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

// IAudioProcessor::process.
struct ProcessData {
    // This and symbolicSampleSize repeat what was agreed through ProcessSetup, so that process can
    // pick its sample type without looking elsewhere.
    int32 processMode;
    int32 symbolicSampleSize;
    // A VST 3 host may call process with 0 samples just to deliver parameter changes. Handle the
    // changes first and do not take the presence of audio buffers for granted in that case.
    int32 numSamples;
    int32 numInputs;   // buses in inputs
    int32 numOutputs;  // buses in outputs
    // This points to numInputs consecutive records, one for each bus, so bus 1 is 24 bytes after
    // bus 0. The channels of a bus are reached through that record's own pointer array.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    // This pointer, both event lists and processContext are optional in VST 3, so test each for
    // null before use. They belong to the caller and are meant for the current call; take what is
    // needed and do not keep them.
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
// Five ints take 20 bytes, 4 bytes of padding follow so that the pointers start at 24, and seven
// pointers of 8 bytes end at 80.
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, processMode) == 0);
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessData, numSamples) == 8);
static_assert(offsetof(ProcessData, numInputs) == 12);
static_assert(offsetof(ProcessData, numOutputs) == 16);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
static_assert(offsetof(ProcessData, processContext) == 72);

// Event bodies (Event's union).
struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    // This ties later events to the note: note-off, poly pressure and note expression events carry
    // the same number. -1 is used when the sender gives no ID, and matching then falls back on
    // channel and pitch.
    int32 noteId;
};
static_assert(sizeof(NoteOnEvent) == 20 && alignof(NoteOnEvent) == 4);
static_assert(offsetof(NoteOnEvent, channel) == 0);
static_assert(offsetof(NoteOnEvent, pitch) == 2);
static_assert(offsetof(NoteOnEvent, tuning) == 4);
static_assert(offsetof(NoteOnEvent, velocity) == 8);
static_assert(offsetof(NoteOnEvent, length) == 12);
static_assert(offsetof(NoteOnEvent, noteId) == 16);

// The field order differs from NoteOnEvent: offset 4 holds the velocity here but the tuning there,
// and noteId is at 8 instead of 16. Read a note-off through its own union member even though
// channel and pitch would match.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};
static_assert(sizeof(NoteOffEvent) == 16 && alignof(NoteOffEvent) == 4);
static_assert(offsetof(NoteOffEvent, channel) == 0);
static_assert(offsetof(NoteOffEvent, pitch) == 2);
static_assert(offsetof(NoteOffEvent, velocity) == 4);
static_assert(offsetof(NoteOffEvent, noteId) == 8);
static_assert(offsetof(NoteOffEvent, tuning) == 12);

// The payload is not inside the event; bytes points at memory that the sender keeps. Copying the
// Event copies just the pointer, so whoever needs the data after the call must copy size bytes as
// well. The two 4-byte fields fill the space before the pointer, so there is no padding.
struct DataEvent {
    uint32 size;  // bytes
    uint32 type;  // kMidiSysEx
    const uint8* bytes;
};
static_assert(sizeof(DataEvent) == 16 && alignof(DataEvent) == 8);
static_assert(offsetof(DataEvent, size) == 0);
static_assert(offsetof(DataEvent, type) == 4);
static_assert(offsetof(DataEvent, bytes) == 8);

// This is pressure for a single note, found by noteId or by channel and pitch, and lies in the
// union just like the note events. Pressure for a whole channel is kAfterTouch among the
// controller numbers.
struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};
static_assert(sizeof(PolyPressureEvent) == 12 && alignof(PolyPressureEvent) == 4);
static_assert(offsetof(PolyPressureEvent, channel) == 0);
static_assert(offsetof(PolyPressureEvent, pitch) == 2);
static_assert(offsetof(PolyPressureEvent, pressure) == 4);
static_assert(offsetof(PolyPressureEvent, noteId) == 8);

// The typeId says which expression the value belongs to, and noteId picks the sounding note by the
// ID its NoteOnEvent gave. There is no channel or pitch, so without a note ID the event cannot be
// matched to a note. The double makes the record 8-byte aligned.
struct NoteExpressionValueEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    NoteExpressionValue value;
};
static_assert(sizeof(NoteExpressionValueEvent) == 16 && alignof(NoteExpressionValueEvent) == 8);
static_assert(offsetof(NoteExpressionValueEvent, typeId) == 0);
static_assert(offsetof(NoteExpressionValueEvent, noteId) == 4);
static_assert(offsetof(NoteExpressionValueEvent, value) == 8);

// The three 4-byte fields end at 12, so 4 bytes of padding come before the pointer at 16. At 24
// bytes this is the largest member of Event's union and sets the size of Event. The text is
// borrowed from the sender, as with DataEvent::bytes.
struct NoteExpressionTextEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};
static_assert(sizeof(NoteExpressionTextEvent) == 24 && alignof(NoteExpressionTextEvent) == 8);
static_assert(offsetof(NoteExpressionTextEvent, typeId) == 0);
static_assert(offsetof(NoteExpressionTextEvent, noteId) == 4);
static_assert(offsetof(NoteExpressionTextEvent, textLen) == 8);
static_assert(offsetof(NoteExpressionTextEvent, text) == 16);

// Four 2-byte fields fill 8 bytes exactly, so the pointer follows without padding. textLen is 16
// bits wide here, not 32 as in NoteExpressionTextEvent, so a longer length would be cut when
// stored.
struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
static_assert(sizeof(ChordEvent) == 16 && alignof(ChordEvent) == 8);
static_assert(offsetof(ChordEvent, root) == 0);
static_assert(offsetof(ChordEvent, bassNote) == 2);
static_assert(offsetof(ChordEvent, mask) == 4);
static_assert(offsetof(ChordEvent, textLen) == 6);
static_assert(offsetof(ChordEvent, text) == 8);

// Without a bassNote the mask sits at offset 2, not at 4 as in ChordEvent, so the two cannot be
// read through one another. The three 2-byte fields end at 6, and 2 bytes of padding bring the
// pointer to 8.
struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
static_assert(sizeof(ScaleEvent) == 16 && alignof(ScaleEvent) == 8);
static_assert(offsetof(ScaleEvent, root) == 0);
static_assert(offsetof(ScaleEvent, mask) == 2);
static_assert(offsetof(ScaleEvent, textLen) == 4);
static_assert(offsetof(ScaleEvent, text) == 8);

// controlNumber is unsigned because its special values 128 to 132 do not fit a signed byte, while
// the other fields are signed and hold MIDI data from 0 to 127. value2 is the second data byte for
// messages that need two, such as kPitchBend and kCtrlPolyPressure. All members are single bytes,
// so the alignment is 1.
struct LegacyMIDICCOutEvent {
    uint8 controlNumber;  // 0 to 127, kAfterTouch, kPitchBend, kCtrlProgramChange, ...
    int8 channel;
    int8 value;
    int8 value2;
};
static_assert(sizeof(LegacyMIDICCOutEvent) == 4 && alignof(LegacyMIDICCOutEvent) == 1);
static_assert(offsetof(LegacyMIDICCOutEvent, controlNumber) == 0);
static_assert(offsetof(LegacyMIDICCOutEvent, channel) == 1);
static_assert(offsetof(LegacyMIDICCOutEvent, value) == 2);
static_assert(offsetof(LegacyMIDICCOutEvent, value2) == 3);

// IEventList::getEvent / addEvent.
struct Event {
    int32 busIndex;
    // The offset counts samples from the start of the current block, so it lies between 0 and
    // numSamples - 1. A block of 256 samples with an event at 64 has 64 samples to render before
    // the event takes effect.
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;  // kIsLive, kUserReserved1, kUserReserved2
    // Check this before touching the union, as nothing else tells which member was written.
    // Unknown values should be skipped, since the 24 bytes then have no declared meaning.
    uint16 type;   // kNoteOnEvent, ..., kLegacyMIDICCOutEvent: selects the union member
    union {        // after 4 bytes of padding
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};
// The header fields end at 20. Union members with a pointer or a double need 8-byte alignment, so
// the union starts at 24, and its largest member, NoteExpressionTextEvent with 24 bytes, gives the
// total of 48. This size is the same for short members such as the 4-byte midiCCOut.
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, busIndex) == 0);
static_assert(offsetof(Event, sampleOffset) == 4);
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, noteOn) == 24);
static_assert(offsetof(Event, noteOff) == 24);
static_assert(offsetof(Event, data) == 24);
static_assert(offsetof(Event, polyPressure) == 24);
static_assert(offsetof(Event, noteExpressionValue) == 24);
static_assert(offsetof(Event, noteExpressionText) == 24);
static_assert(offsetof(Event, chord) == 24);
static_assert(offsetof(Event, scale) == 24);
static_assert(offsetof(Event, midiCCOut) == 24);

// IUnitInfo::getProgramListInfo.
struct ProgramListInfo {
    // The program calls of IUnitInfo take this ID, whereas getProgramListInfo takes an index.
    // Valid program indices go from 0 to programCount - 1.
    ProgramListID id;
    String128 name;
    int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264 && alignof(ProgramListInfo) == 4);
static_assert(offsetof(ProgramListInfo, id) == 0);
static_assert(offsetof(ProgramListInfo, name) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

// IUnitInfo::getUnitInfo.
struct UnitInfo {
    UnitID id;
    // This link forms the unit tree: follow it from unit to unit until kNoParentUnitId. It holds
    // an ID, so look the parent up by UnitInfo::id and not by index.
    UnitID parentUnitId;  // kNoParentUnitId for the root unit
    String128 name;
    ProgramListID programListId;  // kNoProgramListId if none
};
static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4);
static_assert(offsetof(UnitInfo, id) == 0);
static_assert(offsetof(UnitInfo, parentUnitId) == 4);
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);

// IPlugView sizes, in physical pixels on Linux.
struct ViewRect {
    // The members are edges and not a size: width is right - left and height is bottom - top. A
    // view of 800 by 600 at the origin is 0, 0, 800, 600.
    UCoord left;
    UCoord top;
    UCoord right;
    UCoord bottom;
};
static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4);
static_assert(offsetof(ViewRect, left) == 0);
static_assert(offsetof(ViewRect, top) == 4);
static_assert(offsetof(ViewRect, right) == 8);
static_assert(offsetof(ViewRect, bottom) == 12);

// ---------------------------------------------------------------------------------------------
// Interfaces. An interface pointer points at an object whose first 8 bytes point at its
// table; slot N sits at byte 8*N. Call as p->vtbl->method(p, ...). For an object that
// implements several interfaces, each has its own table pointer at its own offset, and
// queryInterface hands back the pointer for the interface asked for.
//
// queryInterface: writes the interface pointer to *obj, counts a reference and returns
// kResultOk; otherwise writes null and returns kNoInterface. addRef and release return the new
// reference count.

// FUnknown (3 slots).
struct FUnknownVtbl {
    // iid is a plain pointer to 16 bytes; an implementation compares it with the IDs it supports
    // through SameUID. A caller that gets kResultOk owns one reference and must release it through
    // the pointer received.
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    // Each extra holder of the pointer counts itself here and undoes it with one release. The
    // returned count is useful for debugging at most, as another thread may change it at once.
    uint32 (*addRef)(void* self);
    // When the count reaches zero the object is gone, so the pointer must not be used after one's
    // own release. No table here has a slot for a destructor; this is how an object from the other
    // side is disposed of.
    uint32 (*release)(void* self);
};
// This has the memory picture of a C++ object with virtual methods on this platform: a pointer to
// the function table first. The C++ `this` travels as the first argument, the same place as
// `self`, so either side may be written in C++ or with these structs.
struct FUnknown {
    const FUnknownVtbl* vtbl;
};
// addRef and release have identical types, so swapping them would still compile and then free
// objects too early. Checking each offset by name catches a swap, an omission and an insertion.
static_assert(offsetof(FUnknownVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(FUnknownVtbl, addRef) == 8 * 1);
static_assert(offsetof(FUnknownVtbl, release) == 8 * 2);
// The total size catches an extra slot at the end, which none of the offset checks would see.
static_assert(sizeof(FUnknownVtbl) == 8 * 3);
static_assert(sizeof(FUnknown) == 8 && offsetof(FUnknown, vtbl) == 0);

// IPluginBase (5 slots).
struct IPluginBaseVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The first three slots repeat FUnknown in the same order, so the pointer can also be used as
    // an FUnknown. initialize comes before other work with the object; the host passes its
    // context, which the plug-in can query for IHostApplication.
    tresult (*initialize)(void* self, FUnknown* context);
    // This pairs with a successful initialize and comes before the last release. References to the
    // host context taken in initialize have to be given back here.
    tresult (*terminate)(void* self);
};
// IComponent and IEditController start with these same five slots, so code that just initializes
// and terminates can treat either pointer as an IPluginBase.
struct IPluginBase {
    const IPluginBaseVtbl* vtbl;
};
static_assert(offsetof(IPluginBaseVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IPluginBaseVtbl, addRef) == 8 * 1);
static_assert(offsetof(IPluginBaseVtbl, release) == 8 * 2);
static_assert(offsetof(IPluginBaseVtbl, initialize) == 8 * 3);
static_assert(offsetof(IPluginBaseVtbl, terminate) == 8 * 4);
static_assert(sizeof(IPluginBaseVtbl) == 8 * 5);
static_assert(sizeof(IPluginBase) == 8 && offsetof(IPluginBase, vtbl) == 0);

// IPluginFactory (7 slots). createInstance takes the class ID and interface ID as 16 raw
// bytes each (not text).
struct IPluginFactoryVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
    // The result is a count and not a tresult, so 0 means no classes here and not kResultOk. It
    // bounds the index of getClassInfo, which runs from 0 to the count minus 1.
    int32 (*countClasses)(void* self);
    tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
    // FIDString is a character pointer, but these arguments may contain zero bytes, so string
    // functions must not be applied to them. cid comes from PClassInfo::cid and iid names the
    // interface wanted on the new object. On success *obj holds a reference that the caller owns.
    tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
};
struct IPluginFactory {
    const IPluginFactoryVtbl* vtbl;
};
static_assert(offsetof(IPluginFactoryVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IPluginFactoryVtbl, addRef) == 8 * 1);
static_assert(offsetof(IPluginFactoryVtbl, release) == 8 * 2);
static_assert(offsetof(IPluginFactoryVtbl, getFactoryInfo) == 8 * 3);
static_assert(offsetof(IPluginFactoryVtbl, countClasses) == 8 * 4);
static_assert(offsetof(IPluginFactoryVtbl, getClassInfo) == 8 * 5);
static_assert(offsetof(IPluginFactoryVtbl, createInstance) == 8 * 6);
static_assert(sizeof(IPluginFactoryVtbl) == 8 * 7);
static_assert(sizeof(IPluginFactory) == 8 && offsetof(IPluginFactory, vtbl) == 0);

// IPluginFactory2 (8 slots).
struct IPluginFactory2Vtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
    int32 (*countClasses)(void* self);
    tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
    tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
    // The seven slots before this equal IPluginFactory's, so an IPluginFactory2 pointer works
    // wherever the base is wanted. The reverse does not hold: a factory that only has seven slots
    // has something else at byte 56, so get this pointer through queryInterface with
    // IID_IPluginFactory2.
    tresult (*getClassInfo2)(void* self, int32 index, PClassInfo2* info);
};
struct IPluginFactory2 {
    const IPluginFactory2Vtbl* vtbl;
};
static_assert(offsetof(IPluginFactory2Vtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IPluginFactory2Vtbl, addRef) == 8 * 1);
static_assert(offsetof(IPluginFactory2Vtbl, release) == 8 * 2);
static_assert(offsetof(IPluginFactory2Vtbl, getFactoryInfo) == 8 * 3);
static_assert(offsetof(IPluginFactory2Vtbl, countClasses) == 8 * 4);
static_assert(offsetof(IPluginFactory2Vtbl, getClassInfo) == 8 * 5);
static_assert(offsetof(IPluginFactory2Vtbl, createInstance) == 8 * 6);
static_assert(offsetof(IPluginFactory2Vtbl, getClassInfo2) == 8 * 7);
static_assert(sizeof(IPluginFactory2Vtbl) == 8 * 8);
static_assert(sizeof(IPluginFactory2) == 8 && offsetof(IPluginFactory2, vtbl) == 0);

// IPluginFactory3 (10 slots).
struct IPluginFactory3Vtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
    int32 (*countClasses)(void* self);
    tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
    tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
    tresult (*getClassInfo2)(void* self, int32 index, PClassInfo2* info);
    // The index is the same as for getClassInfo and getClassInfo2; the three calls describe one
    // class in growing detail. The caller provides the whole 696-byte record.
    tresult (*getClassInfoUnicode)(void* self, int32 index, PClassInfoW* info);
    // This hands the host context to the factory itself, whereas IPluginBase::initialize gives it
    // to one created object. The two are separate, and a host that calls this one still passes a
    // context to initialize.
    tresult (*setHostContext)(void* self, FUnknown* context);
};
struct IPluginFactory3 {
    const IPluginFactory3Vtbl* vtbl;
};
// Slots 0 to 7 must stay equal to IPluginFactory2's. Since the tables are repeated by hand and not
// inherited, an edit to one has to be made in the others, and these lines check each one on its
// own.
static_assert(offsetof(IPluginFactory3Vtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IPluginFactory3Vtbl, addRef) == 8 * 1);
static_assert(offsetof(IPluginFactory3Vtbl, release) == 8 * 2);
static_assert(offsetof(IPluginFactory3Vtbl, getFactoryInfo) == 8 * 3);
static_assert(offsetof(IPluginFactory3Vtbl, countClasses) == 8 * 4);
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfo) == 8 * 5);
static_assert(offsetof(IPluginFactory3Vtbl, createInstance) == 8 * 6);
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfo2) == 8 * 7);
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfoUnicode) == 8 * 8);
static_assert(offsetof(IPluginFactory3Vtbl, setHostContext) == 8 * 9);
static_assert(sizeof(IPluginFactory3Vtbl) == 8 * 10);
static_assert(sizeof(IPluginFactory3) == 8 && offsetof(IPluginFactory3, vtbl) == 0);

// IComponent (14 slots), derived from IPluginBase.
struct IComponentVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    tresult (*initialize)(void* self, FUnknown* context);
    tresult (*terminate)(void* self);
    // The parameter decays to a char pointer, so the caller must provide 16 writable bytes. The ID
    // written there goes to the factory's createInstance together with IID_IEditController when
    // the controller is a separate object.
    tresult (*getControllerClassId)(void* self, TUID classId);  // out: 16 bytes
    tresult (*setIoMode)(void* self, IoMode mode);
    // The count is for one media type and one direction, and it bounds the index of getBusInfo and
    // activateBus for that same pair. Bus 0 of the inputs and bus 0 of the outputs are different
    // buses.
    int32 (*getBusCount)(void* self, MediaType type, BusDirection dir);
    tresult (*getBusInfo)(void* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus);
    tresult (*getRoutingInfo)(void* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
    // Buses are switched one by one; kDefaultActive in BusInfo::flags only tells which ones expect
    // to be on. Do this while the component is inactive, before setActive(1).
    tresult (*activateBus)(void* self, MediaType type, BusDirection dir, int32 index, TBool state);
    // In the VST 3 order of calls, setupProcessing comes before setActive(1), and setProcessing(1)
    // after it. Going down runs the other way: setProcessing(0), then setActive(0).
    tresult (*setActive)(void* self, TBool state);
    tresult (*setState)(void* self, IBStream* state);  // read from it
    // The call leaves the stream position behind the written data. Before the same stream goes to
    // setState or to IEditController::setComponentState, seek to 0 with kIBSeekSet, or the reader
    // finds no data.
    tresult (*getState)(void* self, IBStream* state);  // write to it
};
struct IComponent {
    const IComponentVtbl* vtbl;
};
static_assert(offsetof(IComponentVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IComponentVtbl, addRef) == 8 * 1);
static_assert(offsetof(IComponentVtbl, release) == 8 * 2);
static_assert(offsetof(IComponentVtbl, initialize) == 8 * 3);
static_assert(offsetof(IComponentVtbl, terminate) == 8 * 4);
static_assert(offsetof(IComponentVtbl, getControllerClassId) == 8 * 5);
static_assert(offsetof(IComponentVtbl, setIoMode) == 8 * 6);
static_assert(offsetof(IComponentVtbl, getBusCount) == 8 * 7);
static_assert(offsetof(IComponentVtbl, getBusInfo) == 8 * 8);
static_assert(offsetof(IComponentVtbl, getRoutingInfo) == 8 * 9);
static_assert(offsetof(IComponentVtbl, activateBus) == 8 * 10);
static_assert(offsetof(IComponentVtbl, setActive) == 8 * 11);
static_assert(offsetof(IComponentVtbl, setState) == 8 * 12);
static_assert(offsetof(IComponentVtbl, getState) == 8 * 13);
static_assert(sizeof(IComponentVtbl) == 8 * 14);
static_assert(sizeof(IComponent) == 8 && offsetof(IComponent, vtbl) == 0);

// IAudioProcessor (11 slots).
struct IAudioProcessorVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // Each array has one arrangement for each bus. A stereo main input plus a mono side chain is
    // {0x3, 0x80000} with numIns = 2. A plug-in that does not accept the proposal returns
    // kResultFalse, and the host then asks getBusArrangement what is in force.
    tresult (*setBusArrangements)(void* self, SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                  int32 numOuts);
    tresult (*getBusArrangement)(void* self, BusDirection dir, int32 index, SpeakerArrangement* arr);
    // A yes is kResultTrue, which is 0, and a no is kResultFalse, which is 1. Using the result as
    // a condition directly turns the answer around; compare it with kResultTrue.
    tresult (*canProcessSampleSize)(void* self, int32 symbolicSampleSize);
    // The latency is in samples at the sample rate that was set up, so it may change with the
    // setup. The plug-in reports a later change through restartComponent with kLatencyChanged,
    // after which this is read again.
    uint32 (*getLatencySamples)(void* self);
    // Called while the component is inactive, as buffers are sized from maxSamplesPerBlock here. A
    // new sample rate or block limit therefore needs the component switched off and on again.
    tresult (*setupProcessing)(void* self, ProcessSetup* setup);
    tresult (*setProcessing)(void* self, TBool state);
    // This runs on the audio thread under a deadline, so locks, allocation and file access do not
    // belong in it. Parameters, events and transport all arrive through the one record, which is
    // valid for this call.
    tresult (*process)(void* self, ProcessData* data);
    // The answer is a sample count or one of two special values: kNoTail says the output ends with
    // the input, and kInfiniteTail that it may never end.
    uint32 (*getTailSamples)(void* self);
};
struct IAudioProcessor {
    const IAudioProcessorVtbl* vtbl;
};
static_assert(offsetof(IAudioProcessorVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IAudioProcessorVtbl, addRef) == 8 * 1);
static_assert(offsetof(IAudioProcessorVtbl, release) == 8 * 2);
static_assert(offsetof(IAudioProcessorVtbl, setBusArrangements) == 8 * 3);
static_assert(offsetof(IAudioProcessorVtbl, getBusArrangement) == 8 * 4);
static_assert(offsetof(IAudioProcessorVtbl, canProcessSampleSize) == 8 * 5);
static_assert(offsetof(IAudioProcessorVtbl, getLatencySamples) == 8 * 6);
static_assert(offsetof(IAudioProcessorVtbl, setupProcessing) == 8 * 7);
static_assert(offsetof(IAudioProcessorVtbl, setProcessing) == 8 * 8);
static_assert(offsetof(IAudioProcessorVtbl, process) == 8 * 9);
static_assert(offsetof(IAudioProcessorVtbl, getTailSamples) == 8 * 10);
static_assert(sizeof(IAudioProcessorVtbl) == 8 * 11);
static_assert(sizeof(IAudioProcessor) == 8 && offsetof(IAudioProcessor, vtbl) == 0);

// IEditController (18 slots), derived from IPluginBase. createView returns a counted IPlugView
// or null.
struct IEditControllerVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    tresult (*initialize)(void* self, FUnknown* context);
    tresult (*terminate)(void* self);
    // This receives the state written by IComponent::getState, so that the controller can show the
    // processor's values. The controller's own data goes through the next two slots. All three
    // have the same signature, so the names are all that keeps them apart.
    tresult (*setComponentState)(void* self, IBStream* state);
    tresult (*setState)(void* self, IBStream* state);
    tresult (*getState)(void* self, IBStream* state);
    int32 (*getParameterCount)(void* self);
    tresult (*getParameterInfo)(void* self, int32 paramIndex, ParameterInfo* info);
    // The result goes into string, which must have room for 128 units, 256 bytes; the pointer type
    // does not carry that size. The value is normalized, and the text shows it in the parameter's
    // own terms.
    tresult (*getParamStringByValue)(void* self, ParamID id, ParamValue valueNormalized,
                                     char16* string);  // out: String128
    // The string is an input here although the type is not const. A text that cannot be understood
    // is reported through the result, so *valueNormalized should be used only after kResultOk.
    tresult (*getParamValueByString)(void* self, ParamID id, char16* string, ParamValue* valueNormalized);
    // This and the next slot are inverses that return the number itself, with no way to report an
    // error. For a parameter mapped linearly over 20 to 220, normalized 0.25 gives 20 + 0.25 * 200
    // = 70, and 70 maps back to 0.25.
    ParamValue (*normalizedParamToPlain)(void* self, ParamID id, ParamValue valueNormalized);
    ParamValue (*plainParamToNormalized)(void* self, ParamID id, ParamValue plainValue);
    ParamValue (*getParamNormalized)(void* self, ParamID id);
    // This updates what the controller holds and displays. It does not carry the value to the
    // processor, which gets its changes through ProcessData::inputParameterChanges.
    tresult (*setParamNormalized)(void* self, ParamID id, ParamValue value);
    // The handler is how the controller reports edits back, so the host sets it before opening an
    // editor. A controller that keeps the pointer counts a reference to it and releases the
    // previous one.
    tresult (*setComponentHandler)(void* self, IComponentHandler* handler);
    // The result is a pointer and not a tresult, so failure shows as null. name is usually
    // kEditor.
    IPlugView* (*createView)(void* self, FIDString name);
};
struct IEditController {
    const IEditControllerVtbl* vtbl;
};
static_assert(offsetof(IEditControllerVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IEditControllerVtbl, addRef) == 8 * 1);
static_assert(offsetof(IEditControllerVtbl, release) == 8 * 2);
static_assert(offsetof(IEditControllerVtbl, initialize) == 8 * 3);
static_assert(offsetof(IEditControllerVtbl, terminate) == 8 * 4);
static_assert(offsetof(IEditControllerVtbl, setComponentState) == 8 * 5);
static_assert(offsetof(IEditControllerVtbl, setState) == 8 * 6);
static_assert(offsetof(IEditControllerVtbl, getState) == 8 * 7);
static_assert(offsetof(IEditControllerVtbl, getParameterCount) == 8 * 8);
static_assert(offsetof(IEditControllerVtbl, getParameterInfo) == 8 * 9);
static_assert(offsetof(IEditControllerVtbl, getParamStringByValue) == 8 * 10);
static_assert(offsetof(IEditControllerVtbl, getParamValueByString) == 8 * 11);
static_assert(offsetof(IEditControllerVtbl, normalizedParamToPlain) == 8 * 12);
static_assert(offsetof(IEditControllerVtbl, plainParamToNormalized) == 8 * 13);
static_assert(offsetof(IEditControllerVtbl, getParamNormalized) == 8 * 14);
static_assert(offsetof(IEditControllerVtbl, setParamNormalized) == 8 * 15);
static_assert(offsetof(IEditControllerVtbl, setComponentHandler) == 8 * 16);
static_assert(offsetof(IEditControllerVtbl, createView) == 8 * 17);
static_assert(sizeof(IEditControllerVtbl) == 8 * 18);
static_assert(sizeof(IEditController) == 8 && offsetof(IEditController, vtbl) == 0);

// IEditController2 (6 slots).
struct IEditController2Vtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // Although named after IEditController, this table extends FUnknown alone: slot 3 is
    // setKnobMode here and initialize there. An IEditController pointer cannot be cast to this
    // one; ask with IID_IEditController2.
    tresult (*setKnobMode)(void* self, KnobMode mode);
    // With onlyCheck set to 1 the call just answers whether there is help to show, and opens
    // nothing. The same applies to openAboutBox.
    tresult (*openHelp)(void* self, TBool onlyCheck);
    tresult (*openAboutBox)(void* self, TBool onlyCheck);
};
struct IEditController2 {
    const IEditController2Vtbl* vtbl;
};
static_assert(offsetof(IEditController2Vtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IEditController2Vtbl, addRef) == 8 * 1);
static_assert(offsetof(IEditController2Vtbl, release) == 8 * 2);
static_assert(offsetof(IEditController2Vtbl, setKnobMode) == 8 * 3);
static_assert(offsetof(IEditController2Vtbl, openHelp) == 8 * 4);
static_assert(offsetof(IEditController2Vtbl, openAboutBox) == 8 * 5);
static_assert(sizeof(IEditController2Vtbl) == 8 * 6);
static_assert(sizeof(IEditController2) == 8 && offsetof(IEditController2, vtbl) == 0);

// IMidiMapping (4 slots).
struct IMidiMappingVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The controller number must be below kCountCtrlNumber, so 0 to 129 with kAfterTouch and
    // kPitchBend included. *id is meaningful only when the result is kResultTrue; a controller
    // without a parameter gives kResultFalse.
    tresult (*getMidiControllerAssignment)(void* self, int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                           ParamID* id);
};
struct IMidiMapping {
    const IMidiMappingVtbl* vtbl;
};
static_assert(offsetof(IMidiMappingVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IMidiMappingVtbl, addRef) == 8 * 1);
static_assert(offsetof(IMidiMappingVtbl, release) == 8 * 2);
static_assert(offsetof(IMidiMappingVtbl, getMidiControllerAssignment) == 8 * 3);
static_assert(sizeof(IMidiMappingVtbl) == 8 * 4);
static_assert(sizeof(IMidiMapping) == 8 && offsetof(IMidiMapping, vtbl) == 0);

// IUnitInfo (15 slots). The char16* outputs are String128 buffers.
struct IUnitInfoVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    int32 (*getUnitCount)(void* self);
    // The index counts from 0 to getUnitCount() - 1 and is not a unit ID. The ID comes back in
    // UnitInfo::id, and that is what selectUnit and getUnitByBus deal in.
    tresult (*getUnitInfo)(void* self, int32 unitIndex, UnitInfo* info);
    int32 (*getProgramListCount)(void* self);
    tresult (*getProgramListInfo)(void* self, int32 listIndex, ProgramListInfo* info);
    // This takes the list's ID but the program's index. The buffer behind name needs 128 units,
    // since no size is passed.
    tresult (*getProgramName)(void* self, ProgramListID listId, int32 programIndex, char16* name);
    tresult (*getProgramInfo)(void* self, ProgramListID listId, int32 programIndex, CString attributeId,
                              char16* attributeValue);
    // The answer is in the result code: kResultTrue, which is 0, for a program with named pitches.
    // Ask this before calling getProgramPitchName for single notes.
    tresult (*hasProgramPitchNames)(void* self, ProgramListID listId, int32 programIndex);
    tresult (*getProgramPitchName)(void* self, ProgramListID listId, int32 programIndex, int16 midiPitch, char16* name);
    UnitID (*getSelectedUnit)(void* self);
    tresult (*selectUnit)(void* self, UnitID unitId);
    // This looks up the unit that one channel of a bus belongs to. The ID arrives through unitId,
    // while getSelectedUnit above returns its ID directly.
    tresult (*getUnitByBus)(void* self, MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                            UnitID* unitId);
    // The first argument is either a program list ID or a unit ID, and programIndex tells which: a
    // program's index for a list, a negative number for a unit. Both IDs are int32, so nothing
    // else separates them.
    tresult (*setUnitProgramData)(void* self, int32 listOrUnitId, int32 programIndex, IBStream* data);
};
struct IUnitInfo {
    const IUnitInfoVtbl* vtbl;
};
static_assert(offsetof(IUnitInfoVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IUnitInfoVtbl, addRef) == 8 * 1);
static_assert(offsetof(IUnitInfoVtbl, release) == 8 * 2);
static_assert(offsetof(IUnitInfoVtbl, getUnitCount) == 8 * 3);
static_assert(offsetof(IUnitInfoVtbl, getUnitInfo) == 8 * 4);
static_assert(offsetof(IUnitInfoVtbl, getProgramListCount) == 8 * 5);
static_assert(offsetof(IUnitInfoVtbl, getProgramListInfo) == 8 * 6);
static_assert(offsetof(IUnitInfoVtbl, getProgramName) == 8 * 7);
static_assert(offsetof(IUnitInfoVtbl, getProgramInfo) == 8 * 8);
static_assert(offsetof(IUnitInfoVtbl, hasProgramPitchNames) == 8 * 9);
static_assert(offsetof(IUnitInfoVtbl, getProgramPitchName) == 8 * 10);
static_assert(offsetof(IUnitInfoVtbl, getSelectedUnit) == 8 * 11);
static_assert(offsetof(IUnitInfoVtbl, selectUnit) == 8 * 12);
static_assert(offsetof(IUnitInfoVtbl, getUnitByBus) == 8 * 13);
static_assert(offsetof(IUnitInfoVtbl, setUnitProgramData) == 8 * 14);
static_assert(sizeof(IUnitInfoVtbl) == 8 * 15);
static_assert(sizeof(IUnitInfo) == 8 && offsetof(IUnitInfo, vtbl) == 0);

// IConnectionPoint (6 slots).
struct IConnectionPointVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The connection works in one direction for each call: for two-way traffic each point is
    // connected to the other. A host may pass an object of its own as other to relay the messages.
    tresult (*connect)(void* self, IConnectionPoint* other);
    // Disconnect with the same pointer that was given to connect, and do so before either object
    // is released, or the remaining one would hold a dead peer.
    tresult (*disconnect)(void* self, IConnectionPoint* other);
    // The message belongs to the sender, so a receiver that wants to keep it must take a
    // reference. Its kind is read with getMessageID and its data through getAttributes.
    tresult (*notify)(void* self, IMessage* message);
};
struct IConnectionPoint {
    const IConnectionPointVtbl* vtbl;
};
static_assert(offsetof(IConnectionPointVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IConnectionPointVtbl, addRef) == 8 * 1);
static_assert(offsetof(IConnectionPointVtbl, release) == 8 * 2);
static_assert(offsetof(IConnectionPointVtbl, connect) == 8 * 3);
static_assert(offsetof(IConnectionPointVtbl, disconnect) == 8 * 4);
static_assert(offsetof(IConnectionPointVtbl, notify) == 8 * 5);
static_assert(sizeof(IConnectionPointVtbl) == 8 * 6);
static_assert(sizeof(IConnectionPoint) == 8 && offsetof(IConnectionPoint, vtbl) == 0);

// IProcessContextRequirements (4 slots). Returns a mask of kNeed... bits.
struct IProcessContextRequirementsVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The result is a bit mask and not a result code: 0 says that no context data is needed. A
    // plug-in that wants tempo and transport returns 0x40 | 0x400 = 0x440.
    uint32 (*getProcessContextRequirements)(void* self);
};
struct IProcessContextRequirements {
    const IProcessContextRequirementsVtbl* vtbl;
};
static_assert(offsetof(IProcessContextRequirementsVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IProcessContextRequirementsVtbl, addRef) == 8 * 1);
static_assert(offsetof(IProcessContextRequirementsVtbl, release) == 8 * 2);
static_assert(offsetof(IProcessContextRequirementsVtbl, getProcessContextRequirements) == 8 * 3);
static_assert(sizeof(IProcessContextRequirementsVtbl) == 8 * 4);
static_assert(sizeof(IProcessContextRequirements) == 8 && offsetof(IProcessContextRequirements, vtbl) == 0);

// IBStream (7 slots). The count and result outputs may be null; mode is kIBSeekSet/Cur/End.
struct IBStreamVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // Fewer bytes than asked for may arrive, for example at the end of the data, so check
    // *numBytesRead and not just the result. numBytes is a signed 32-bit number, so larger data
    // has to go in several calls.
    tresult (*read)(void* self, void* buffer, int32 numBytes, int32* numBytesRead);
    // The buffer is not const although the stream only reads from it, so a caller with const data
    // needs a cast. As with read, the count written tells how much was taken.
    tresult (*write)(void* self, void* buffer, int32 numBytes, int32* numBytesWritten);
    // The new position, counted from the start, is written to result. Seeking to 0 with kIBSeekEnd
    // thus gives the stream's length; seek back afterwards, as the position has moved.
    tresult (*seek)(void* self, int64 pos, int32 mode, int64* result);
    tresult (*tell)(void* self, int64* pos);
};
struct IBStream {
    const IBStreamVtbl* vtbl;
};
static_assert(offsetof(IBStreamVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IBStreamVtbl, addRef) == 8 * 1);
static_assert(offsetof(IBStreamVtbl, release) == 8 * 2);
static_assert(offsetof(IBStreamVtbl, read) == 8 * 3);
static_assert(offsetof(IBStreamVtbl, write) == 8 * 4);
static_assert(offsetof(IBStreamVtbl, seek) == 8 * 5);
static_assert(offsetof(IBStreamVtbl, tell) == 8 * 6);
static_assert(sizeof(IBStreamVtbl) == 8 * 7);
static_assert(sizeof(IBStream) == 8 && offsetof(IBStream, vtbl) == 0);

// IComponentHandler (7 slots). restartComponent takes RestartFlags (kReloadComponent, ...).
struct IComponentHandlerVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // An edit is a bracket: one beginEdit, any number of performEdit calls, one endEdit, all with
    // the same ID. The host uses the bracket to tell when the user holds the control, which
    // matters for recording automation, so an endEdit must follow on each path.
    tresult (*beginEdit)(void* self, ParamID id);
    tresult (*performEdit)(void* self, ParamID id, ParamValue valueNormalized);
    tresult (*endEdit)(void* self, ParamID id);
    // The flags tell the host what to read again, and it may call back into the plug-in as a
    // result. Have the new state in place before making this call.
    tresult (*restartComponent)(void* self, int32 flags);
};
struct IComponentHandler {
    const IComponentHandlerVtbl* vtbl;
};
static_assert(offsetof(IComponentHandlerVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IComponentHandlerVtbl, addRef) == 8 * 1);
static_assert(offsetof(IComponentHandlerVtbl, release) == 8 * 2);
static_assert(offsetof(IComponentHandlerVtbl, beginEdit) == 8 * 3);
static_assert(offsetof(IComponentHandlerVtbl, performEdit) == 8 * 4);
static_assert(offsetof(IComponentHandlerVtbl, endEdit) == 8 * 5);
static_assert(offsetof(IComponentHandlerVtbl, restartComponent) == 8 * 6);
static_assert(sizeof(IComponentHandlerVtbl) == 8 * 7);
static_assert(sizeof(IComponentHandler) == 8 && offsetof(IComponentHandler, vtbl) == 0);

// IComponentHandler2 (7 slots).
struct IComponentHandler2Vtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // This extends FUnknown and not IComponentHandler, so slot 3 is setDirty here and beginEdit
    // there. Reach it by queryInterface on the handler, with IID_IComponentHandler2.
    tresult (*setDirty)(void* self, TBool state);
    tresult (*requestOpenEditor)(void* self, FIDString name);  // usually kEditor
    // This pairs with finishGroupEdit and encloses edits of several parameters that belong
    // together. Each parameter inside still needs its own beginEdit and endEdit.
    tresult (*startGroupEdit)(void* self);
    tresult (*finishGroupEdit)(void* self);
};
struct IComponentHandler2 {
    const IComponentHandler2Vtbl* vtbl;
};
static_assert(offsetof(IComponentHandler2Vtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IComponentHandler2Vtbl, addRef) == 8 * 1);
static_assert(offsetof(IComponentHandler2Vtbl, release) == 8 * 2);
static_assert(offsetof(IComponentHandler2Vtbl, setDirty) == 8 * 3);
static_assert(offsetof(IComponentHandler2Vtbl, requestOpenEditor) == 8 * 4);
static_assert(offsetof(IComponentHandler2Vtbl, startGroupEdit) == 8 * 5);
static_assert(offsetof(IComponentHandler2Vtbl, finishGroupEdit) == 8 * 6);
static_assert(sizeof(IComponentHandler2Vtbl) == 8 * 7);
static_assert(sizeof(IComponentHandler2) == 8 && offsetof(IComponentHandler2, vtbl) == 0);

// IParameterChanges (6 slots). The queues returned are borrowed (not counted for the caller);
// getParameterData returns null for an index out of range.
struct IParameterChangesVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // This is the number of queues, that is, of parameters that changed in the block, and not the
    // plug-in's number of parameters. Unlike in IEditController, the index from here says nothing
    // about the parameter; read the queue's getParameterId.
    int32 (*getParameterCount)(void* self);
    IParamValueQueue* (*getParameterData)(void* self, int32 index);
    // The ID is passed by address because the SDK takes it by reference, so a constant has to be
    // put in a variable first. The position of the queue goes to *index. The points are then added
    // to the returned queue with addPoint; check it for null before that.
    IParamValueQueue* (*addParameterData)(void* self, const ParamID* id, int32* index);
};
struct IParameterChanges {
    const IParameterChangesVtbl* vtbl;
};
static_assert(offsetof(IParameterChangesVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IParameterChangesVtbl, addRef) == 8 * 1);
static_assert(offsetof(IParameterChangesVtbl, release) == 8 * 2);
static_assert(offsetof(IParameterChangesVtbl, getParameterCount) == 8 * 3);
static_assert(offsetof(IParameterChangesVtbl, getParameterData) == 8 * 4);
static_assert(offsetof(IParameterChangesVtbl, addParameterData) == 8 * 5);
static_assert(sizeof(IParameterChangesVtbl) == 8 * 6);
static_assert(sizeof(IParameterChanges) == 8 && offsetof(IParameterChanges, vtbl) == 0);

// IParamValueQueue (7 slots).
struct IParamValueQueueVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    ParamID (*getParameterId)(void* self);
    int32 (*getPointCount)(void* self);
    // The points lie in order of their sample offset, so walking the indices upward goes forward
    // in time through the block. The last point, at getPointCount() - 1, gives the value that
    // holds at the end.
    tresult (*getPoint)(void* self, int32 index, int32* sampleOffset, ParamValue* value);
    // index is an output that receives the position of the new point; it does not choose where the
    // point goes. The value is normalized, as everywhere in these queues.
    tresult (*addPoint)(void* self, int32 sampleOffset, ParamValue value, int32* index);
};
struct IParamValueQueue {
    const IParamValueQueueVtbl* vtbl;
};
static_assert(offsetof(IParamValueQueueVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IParamValueQueueVtbl, addRef) == 8 * 1);
static_assert(offsetof(IParamValueQueueVtbl, release) == 8 * 2);
static_assert(offsetof(IParamValueQueueVtbl, getParameterId) == 8 * 3);
static_assert(offsetof(IParamValueQueueVtbl, getPointCount) == 8 * 4);
static_assert(offsetof(IParamValueQueueVtbl, getPoint) == 8 * 5);
static_assert(offsetof(IParamValueQueueVtbl, addPoint) == 8 * 6);
static_assert(sizeof(IParamValueQueueVtbl) == 8 * 7);
static_assert(sizeof(IParamValueQueue) == 8 && offsetof(IParamValueQueue, vtbl) == 0);

// IEventList (6 slots).
struct IEventListVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    int32 (*getEventCount)(void* self);
    // The caller provides the 48-byte record to be filled. Text and data events still point at
    // memory outside the record afterwards, so the copy alone does not extend their life.
    tresult (*getEvent)(void* self, int32 index, Event* e);  // out
    tresult (*addEvent)(void* self, Event* e);               // in
};
struct IEventList {
    const IEventListVtbl* vtbl;
};
static_assert(offsetof(IEventListVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IEventListVtbl, addRef) == 8 * 1);
static_assert(offsetof(IEventListVtbl, release) == 8 * 2);
static_assert(offsetof(IEventListVtbl, getEventCount) == 8 * 3);
static_assert(offsetof(IEventListVtbl, getEvent) == 8 * 4);
static_assert(offsetof(IEventListVtbl, addEvent) == 8 * 5);
static_assert(sizeof(IEventListVtbl) == 8 * 6);
static_assert(sizeof(IEventList) == 8 && offsetof(IEventList, vtbl) == 0);

// IPlugView (15 slots). On X11 the type is kPlatformTypeX11EmbedWindowID and attached's
// parent carries the host container's window ID (XID).
struct IPlugViewVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // type is text, so compare its content with kPlatformTypeX11EmbedWindowID and not the pointer.
    // The answer is kResultTrue (0) or kResultFalse (1), which must not be read as a bool.
    tresult (*isPlatformTypeSupported)(void* self, FIDString type);
    // On X11 the pointer's value is itself the window ID; converting it to an integer gives the
    // ID, and following it as an address would crash.
    tresult (*attached)(void* self, void* parent, FIDString type);
    // This undoes attached and comes before the host destroys the parent window. Timers and
    // descriptors that the view registered with the run loop have to be unregistered by then.
    tresult (*removed)(void* self);
    tresult (*onWheel)(void* self, float distance);
    tresult (*onKeyDown)(void* self, char16 key, int16 keyCode, int16 modifiers);
    tresult (*onKeyUp)(void* self, char16 key, int16 keyCode, int16 modifiers);
    // The host asks for the size before attached as well, to make the container window large
    // enough, so a view has to know it without having a window.
    tresult (*getSize)(void* self, ViewRect* size);    // out
    // This tells the view its new size after the host has changed the container. It is the second
    // half of a resize that began with IPlugFrame::resizeView or with the user dragging the
    // window.
    tresult (*onSize)(void* self, ViewRect* newSize);  // in
    tresult (*onFocus)(void* self, TBool state);
    // The frame is set before attached, because the view reaches the run loop through it and needs
    // that to get its events. Null takes the frame away, and a view must then stop using the
    // earlier pointer.
    tresult (*setFrame)(void* self, IPlugFrame* frame);  // may be null
    tresult (*canResize)(void* self);
    // The view changes the proposed rectangle in place to one it can take, so the caller has to
    // use the values left in rect afterwards and not its own proposal.
    tresult (*checkSizeConstraint)(void* self, ViewRect* rect);  // in/out
};
struct IPlugView {
    const IPlugViewVtbl* vtbl;
};
static_assert(offsetof(IPlugViewVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IPlugViewVtbl, addRef) == 8 * 1);
static_assert(offsetof(IPlugViewVtbl, release) == 8 * 2);
static_assert(offsetof(IPlugViewVtbl, isPlatformTypeSupported) == 8 * 3);
static_assert(offsetof(IPlugViewVtbl, attached) == 8 * 4);
static_assert(offsetof(IPlugViewVtbl, removed) == 8 * 5);
static_assert(offsetof(IPlugViewVtbl, onWheel) == 8 * 6);
static_assert(offsetof(IPlugViewVtbl, onKeyDown) == 8 * 7);
static_assert(offsetof(IPlugViewVtbl, onKeyUp) == 8 * 8);
static_assert(offsetof(IPlugViewVtbl, getSize) == 8 * 9);
static_assert(offsetof(IPlugViewVtbl, onSize) == 8 * 10);
static_assert(offsetof(IPlugViewVtbl, onFocus) == 8 * 11);
static_assert(offsetof(IPlugViewVtbl, setFrame) == 8 * 12);
static_assert(offsetof(IPlugViewVtbl, canResize) == 8 * 13);
static_assert(offsetof(IPlugViewVtbl, checkSizeConstraint) == 8 * 14);
static_assert(sizeof(IPlugViewVtbl) == 8 * 15);
static_assert(sizeof(IPlugView) == 8 && offsetof(IPlugView, vtbl) == 0);

// IPlugFrame (4 slots). The host answers queryInterface for IID_LinuxIRunLoop on it.
struct IPlugFrameVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The view passes itself and the wanted size; the host resizes its container and answers with
    // onSize on that view, possibly before this call returns. A view must be ready for that
    // re-entry.
    tresult (*resizeView)(void* self, IPlugView* view, ViewRect* newSize);
};
struct IPlugFrame {
    const IPlugFrameVtbl* vtbl;
};
static_assert(offsetof(IPlugFrameVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IPlugFrameVtbl, addRef) == 8 * 1);
static_assert(offsetof(IPlugFrameVtbl, release) == 8 * 2);
static_assert(offsetof(IPlugFrameVtbl, resizeView) == 8 * 3);
static_assert(sizeof(IPlugFrameVtbl) == 8 * 4);
static_assert(sizeof(IPlugFrame) == 8 && offsetof(IPlugFrame, vtbl) == 0);

// IPlugViewContentScaleSupport (4 slots).
struct IPlugViewContentScaleSupportVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The factor is a 4-byte float, passed in a floating-point register. Declaring it as double
    // would still compile at the caller but the callee would read wrong bits. 1.5 stands for 150
    // percent.
    tresult (*setContentScaleFactor)(void* self, ScaleFactor factor);
};
struct IPlugViewContentScaleSupport {
    const IPlugViewContentScaleSupportVtbl* vtbl;
};
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, addRef) == 8 * 1);
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, release) == 8 * 2);
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, setContentScaleFactor) == 8 * 3);
static_assert(sizeof(IPlugViewContentScaleSupportVtbl) == 8 * 4);
static_assert(sizeof(IPlugViewContentScaleSupport) == 8 && offsetof(IPlugViewContentScaleSupport, vtbl) == 0);

// Linux::ITimerHandler (4 slots), implemented by the plug-in, called from the host's loop.
struct LinuxITimerHandlerVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // This returns nothing, so the handler cannot stop its timer through a result; it calls
    // unregisterTimer for that. It runs on the host's UI loop, and slow work here holds up the
    // host's interface.
    void (*onTimer)(void* self);
};
struct LinuxITimerHandler {
    const LinuxITimerHandlerVtbl* vtbl;
};
static_assert(offsetof(LinuxITimerHandlerVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(LinuxITimerHandlerVtbl, addRef) == 8 * 1);
static_assert(offsetof(LinuxITimerHandlerVtbl, release) == 8 * 2);
static_assert(offsetof(LinuxITimerHandlerVtbl, onTimer) == 8 * 3);
static_assert(sizeof(LinuxITimerHandlerVtbl) == 8 * 4);
static_assert(sizeof(LinuxITimerHandler) == 8 && offsetof(LinuxITimerHandler, vtbl) == 0);

// Linux::IEventHandler (4 slots). onFDIsSet: the descriptor is readable.
struct LinuxIEventHandlerVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The descriptor is passed along, so one handler can serve several. An Xlib connection may
    // hold several events for one wake-up, so the handler should read until none are pending.
    void (*onFDIsSet)(void* self, FileDescriptor fd);
};
struct LinuxIEventHandler {
    const LinuxIEventHandlerVtbl* vtbl;
};
static_assert(offsetof(LinuxIEventHandlerVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(LinuxIEventHandlerVtbl, addRef) == 8 * 1);
static_assert(offsetof(LinuxIEventHandlerVtbl, release) == 8 * 2);
static_assert(offsetof(LinuxIEventHandlerVtbl, onFDIsSet) == 8 * 3);
static_assert(sizeof(LinuxIEventHandlerVtbl) == 8 * 4);
static_assert(sizeof(LinuxIEventHandler) == 8 && offsetof(LinuxIEventHandler, vtbl) == 0);

// Linux::IRunLoop (7 slots), provided by the host.
struct LinuxIRunLoopVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // A view typically registers the descriptor of its own X connection here, as it has no event
    // loop of its own. The handler must stay alive until it is unregistered.
    tresult (*registerEventHandler)(void* self, LinuxIEventHandler* handler, FileDescriptor fd);
    // There is no descriptor parameter, so the handler is the key: one that was registered for
    // several descriptors cannot drop a single one through this call.
    tresult (*unregisterEventHandler)(void* self, LinuxIEventHandler* handler);
    // The interval is a 64-bit count of milliseconds: 16 gives about 62 calls a second. As with
    // event handlers, the handler object is the key for unregisterTimer.
    tresult (*registerTimer)(void* self, LinuxITimerHandler* handler, TimerInterval milliseconds);
    tresult (*unregisterTimer)(void* self, LinuxITimerHandler* handler);
};
struct LinuxIRunLoop {
    const LinuxIRunLoopVtbl* vtbl;
};
static_assert(offsetof(LinuxIRunLoopVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(LinuxIRunLoopVtbl, addRef) == 8 * 1);
static_assert(offsetof(LinuxIRunLoopVtbl, release) == 8 * 2);
static_assert(offsetof(LinuxIRunLoopVtbl, registerEventHandler) == 8 * 3);
static_assert(offsetof(LinuxIRunLoopVtbl, unregisterEventHandler) == 8 * 4);
static_assert(offsetof(LinuxIRunLoopVtbl, registerTimer) == 8 * 5);
static_assert(offsetof(LinuxIRunLoopVtbl, unregisterTimer) == 8 * 6);
static_assert(sizeof(LinuxIRunLoopVtbl) == 8 * 7);
static_assert(sizeof(LinuxIRunLoop) == 8 && offsetof(LinuxIRunLoop, vtbl) == 0);

// IHostApplication (5 slots). createInstance takes 16 raw ID bytes each and makes an IMessage
// when both are IID_IMessage, an IAttributeList when both are IID_IAttributeList.
struct IHostApplicationVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // No size is passed, so the caller must provide the full 128 units, 256 bytes, whatever the
    // length of the host's name.
    tresult (*getName)(void* self, char16* name);  // out: String128
    // Unlike in IPluginFactory, both IDs are non-const char pointers, so the constant IDs above
    // need a cast or a copy into a TUID first. The caller owns the new object's reference and
    // releases it after use.
    tresult (*createInstance)(void* self, TUID cid, TUID iid, void** obj);
};
struct IHostApplication {
    const IHostApplicationVtbl* vtbl;
};
static_assert(offsetof(IHostApplicationVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IHostApplicationVtbl, addRef) == 8 * 1);
static_assert(offsetof(IHostApplicationVtbl, release) == 8 * 2);
static_assert(offsetof(IHostApplicationVtbl, getName) == 8 * 3);
static_assert(offsetof(IHostApplicationVtbl, createInstance) == 8 * 4);
static_assert(sizeof(IHostApplicationVtbl) == 8 * 5);
static_assert(sizeof(IHostApplication) == 8 && offsetof(IHostApplication, vtbl) == 0);

// IAttributeList (11 slots).
struct IAttributeListVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // Values are filed by a text key together with their type, and set and get come in pairs for
    // each type. Read a key with the getter that matches its setter, and use the output only when
    // the result is kResultOk.
    tresult (*setInt)(void* self, AttrID id, int64 value);
    tresult (*getInt)(void* self, AttrID id, int64* value);
    tresult (*setFloat)(void* self, AttrID id, double value);
    tresult (*getFloat)(void* self, AttrID id, double* value);
    // No length is passed here, so the string must end with a zero unit; the getter next to it
    // does take a size.
    tresult (*setString)(void* self, AttrID id, const char16* string);
    // The size is in bytes and not in char16 units: for a String128 buffer pass 256. Passing 128
    // would allow just 64 units, and passing a unit count for bytes in the other direction would
    // overrun the buffer.
    tresult (*getString)(void* self, AttrID id, char16* string, uint32 sizeInBytes);
    tresult (*setBinary)(void* self, AttrID id, const void* data, uint32 sizeInBytes);
    // Unlike getString, this copies nothing into a caller's buffer: it hands out a pointer to the
    // list's own memory and the size in bytes. Copy the data if it has to outlive the list or a
    // later change of that key.
    tresult (*getBinary)(void* self, AttrID id, const void** data, uint32* sizeInBytes);
};
struct IAttributeList {
    const IAttributeListVtbl* vtbl;
};
static_assert(offsetof(IAttributeListVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IAttributeListVtbl, addRef) == 8 * 1);
static_assert(offsetof(IAttributeListVtbl, release) == 8 * 2);
static_assert(offsetof(IAttributeListVtbl, setInt) == 8 * 3);
static_assert(offsetof(IAttributeListVtbl, getInt) == 8 * 4);
static_assert(offsetof(IAttributeListVtbl, setFloat) == 8 * 5);
static_assert(offsetof(IAttributeListVtbl, getFloat) == 8 * 6);
static_assert(offsetof(IAttributeListVtbl, setString) == 8 * 7);
static_assert(offsetof(IAttributeListVtbl, getString) == 8 * 8);
static_assert(offsetof(IAttributeListVtbl, setBinary) == 8 * 9);
static_assert(offsetof(IAttributeListVtbl, getBinary) == 8 * 10);
static_assert(sizeof(IAttributeListVtbl) == 8 * 11);
static_assert(sizeof(IAttributeList) == 8 && offsetof(IAttributeList, vtbl) == 0);

// IMessage (6 slots). getAttributes returns a borrowed pointer (not counted for the caller).
struct IMessageVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // This returns the text pointer itself and not a result code. The text belongs to the message,
    // so compare it with strcmp while the message is held and copy it for later use.
    FIDString (*getMessageID)(void* self);
    void (*setMessageID)(void* self, FIDString id);
    // The attributes are the message's payload: the sender fills this list before calling notify,
    // and the receiver reads it inside notify. Do not release the pointer, as it lives as long as
    // the message.
    IAttributeList* (*getAttributes)(void* self);
};
struct IMessage {
    const IMessageVtbl* vtbl;
};
static_assert(offsetof(IMessageVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IMessageVtbl, addRef) == 8 * 1);
static_assert(offsetof(IMessageVtbl, release) == 8 * 2);
static_assert(offsetof(IMessageVtbl, getMessageID) == 8 * 3);
static_assert(offsetof(IMessageVtbl, setMessageID) == 8 * 4);
static_assert(offsetof(IMessageVtbl, getAttributes) == 8 * 5);
static_assert(sizeof(IMessageVtbl) == 8 * 6);
static_assert(sizeof(IMessage) == 8 && offsetof(IMessage, vtbl) == 0);

// IPlugInterfaceSupport (4 slots).
struct IPlugInterfaceSupportVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The ID is 16 raw bytes, as in queryInterface, but the answer is only a result code: no
    // pointer is handed out and no reference is counted. The question is about what the host makes
    // use of, not about this object's own interfaces.
    tresult (*isPlugInterfaceSupported)(void* self, const TUID iid);
};
struct IPlugInterfaceSupport {
    const IPlugInterfaceSupportVtbl* vtbl;
};
static_assert(offsetof(IPlugInterfaceSupportVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IPlugInterfaceSupportVtbl, addRef) == 8 * 1);
static_assert(offsetof(IPlugInterfaceSupportVtbl, release) == 8 * 2);
static_assert(offsetof(IPlugInterfaceSupportVtbl, isPlugInterfaceSupported) == 8 * 3);
static_assert(sizeof(IPlugInterfaceSupportVtbl) == 8 * 4);
static_assert(sizeof(IPlugInterfaceSupport) == 8 && offsetof(IPlugInterfaceSupport, vtbl) == 0);

// IUnitHandler (5 slots).
struct IUnitHandlerVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    tresult (*notifyUnitSelection)(void* self, UnitID unitId);
    // A programIndex of kAllProgramInvalid (-1) says that the whole list changed; otherwise it is
    // the index of the one program to read again.
    tresult (*notifyProgramListChange)(void* self, ProgramListID listId, int32 programIndex);
};
struct IUnitHandler {
    const IUnitHandlerVtbl* vtbl;
};
static_assert(offsetof(IUnitHandlerVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IUnitHandlerVtbl, addRef) == 8 * 1);
static_assert(offsetof(IUnitHandlerVtbl, release) == 8 * 2);
static_assert(offsetof(IUnitHandlerVtbl, notifyUnitSelection) == 8 * 3);
static_assert(offsetof(IUnitHandlerVtbl, notifyProgramListChange) == 8 * 4);
static_assert(sizeof(IUnitHandlerVtbl) == 8 * 5);
static_assert(sizeof(IUnitHandler) == 8 && offsetof(IUnitHandler, vtbl) == 0);

// IComponentHandlerBusActivation (4 slots).
struct IComponentHandlerBusActivationVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The arguments have the same meaning and order as in IComponent::activateBus, but this is a
    // request in the other direction, from plug-in to host. The bus changes state when the host
    // calls activateBus, not when this returns.
    tresult (*requestBusActivation)(void* self, MediaType type, BusDirection dir, int32 index, TBool state);
};
struct IComponentHandlerBusActivation {
    const IComponentHandlerBusActivationVtbl* vtbl;
};
static_assert(offsetof(IComponentHandlerBusActivationVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IComponentHandlerBusActivationVtbl, addRef) == 8 * 1);
static_assert(offsetof(IComponentHandlerBusActivationVtbl, release) == 8 * 2);
static_assert(offsetof(IComponentHandlerBusActivationVtbl, requestBusActivation) == 8 * 3);
static_assert(sizeof(IComponentHandlerBusActivationVtbl) == 8 * 4);
static_assert(sizeof(IComponentHandlerBusActivation) == 8 && offsetof(IComponentHandlerBusActivation, vtbl) == 0);

// IStreamAttributes (5 slots).
struct IStreamAttributesVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // As with other String128 outputs, no size is passed and the buffer must hold 128 units.
    tresult (*getFileName)(void* self, char16* name);  // out: String128
    // This belongs to a stream handed to the state calls; reach it by queryInterface on the
    // IBStream. A stream need not offer it, so a plug-in has to work without the attributes.
    IAttributeList* (*getAttributes)(void* self);
};
struct IStreamAttributes {
    const IStreamAttributesVtbl* vtbl;
};
static_assert(offsetof(IStreamAttributesVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(IStreamAttributesVtbl, addRef) == 8 * 1);
static_assert(offsetof(IStreamAttributesVtbl, release) == 8 * 2);
static_assert(offsetof(IStreamAttributesVtbl, getFileName) == 8 * 3);
static_assert(offsetof(IStreamAttributesVtbl, getAttributes) == 8 * 4);
static_assert(sizeof(IStreamAttributesVtbl) == 8 * 5);
static_assert(sizeof(IStreamAttributes) == 8 && offsetof(IStreamAttributes, vtbl) == 0);

// ISizeableStream (5 slots).
struct ISizeableStreamVtbl {
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
    // The size is 64 bits wide, although a single read or write is limited to an int32 count. This
    // table extends FUnknown and not IBStream: slot 3 is read there, so the two pointers are not
    // interchangeable.
    tresult (*getStreamSize)(void* self, int64* size);
    tresult (*setStreamSize)(void* self, int64 size);
};
struct ISizeableStream {
    const ISizeableStreamVtbl* vtbl;
};
static_assert(offsetof(ISizeableStreamVtbl, queryInterface) == 8 * 0);
static_assert(offsetof(ISizeableStreamVtbl, addRef) == 8 * 1);
static_assert(offsetof(ISizeableStreamVtbl, release) == 8 * 2);
static_assert(offsetof(ISizeableStreamVtbl, getStreamSize) == 8 * 3);
static_assert(offsetof(ISizeableStreamVtbl, setStreamSize) == 8 * 4);
static_assert(sizeof(ISizeableStreamVtbl) == 8 * 5);
static_assert(sizeof(ISizeableStream) == 8 && offsetof(ISizeableStream, vtbl) == 0);

}  // namespace kelvra::abi
