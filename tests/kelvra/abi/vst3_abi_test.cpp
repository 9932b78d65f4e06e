// Interface IDs and key constant values of kelvra/abi/vst3.h, checked against the values the
// VST 3 standard gives them, written out here as hosts and plug-ins exchange them. Layout is
// checked by the header's static_asserts.
#include "harness/values.h"
#include "kelvra/abi/vst3.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kelvra::abi {
namespace {

// The four 32-bit words as the SDK writes an ID, "XXXXXXXX-XXXXXXXX-XXXXXXXX-XXXXXXXX", to the
// 16 bytes in memory on Linux: each word most significant byte first, words in order. Nothing
// for malformed text.
std::optional<UID16> ParseFourWords(std::string_view text) {
    // Four groups of 8 digits and 3 dashes make 35 characters. With the dash positions fixed
    // below, this length leaves exactly 32 characters in hex, so the indexing further down cannot
    // run past its end.
    if (text.size() != 35) return std::nullopt;
    std::string hex;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A group and its dash span 9 characters, so the dashes fall at indexes 8, 17 and 26. A
        // dash anywhere else is collected as if it were a digit and rejected later through nibble.
        if (i % 9 == 8) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        hex.push_back(text[i]);
    }
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    UID16 id{};
    for (std::size_t b = 0; b < 16; ++b) {
        const int hi = nibble(hex[2 * b]);
        const int lo = nibble(hex[2 * b + 1]);
        // Checked before the two are combined, because the sum would hide a -1: for the pair 9G it
        // would be 9 * 16 - 1 = 143, a plausible byte 0x8F.
        if (hi < 0 || lo < 0) return std::nullopt;
        // Two digits make one byte, in reading order, so the word 7A4D811C gives 0x7A, 0x4D, 0x81,
        // 0x1C. The first of them is 7 * 16 + 10 = 122.
        id[b] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return id;
}

// Text form of an ID, used to compare IDs readably and as the key in the distinctness test. The
// name testing means the harness namespace inside kelvra, which lookup meets before GoogleTest's
// global one.
std::string Hex(const UID16& id) { return testing::hex(id.data(), id.size()); }

struct IdRow {
    const char* name;   // the interface, as the standard names it
    const char* words;  // its ID as the standard writes it: four 32-bit words in hex
    const UID16* id;    // our constant
};

// Every interface the header declares.
constexpr IdRow kIds[] = {
    {"FUnknown", "00000000-00000000-C0000000-00000046", &IID_FUnknown},
    {"IPluginBase", "22888DDB-156E45AE-8358B348-08190625", &IID_IPluginBase},
    {"IPluginFactory", "7A4D811C-52114A1F-AED9D2EE-0B43BF9F", &IID_IPluginFactory},
    {"IPluginFactory2", "0007B650-F24B4C0B-A464EDB9-F00B2ABB", &IID_IPluginFactory2},
    {"IPluginFactory3", "4555A2AB-C1234E57-9B122910-36878931", &IID_IPluginFactory3},
    {"IComponent", "E831FF31-F2D54301-928EBBEE-25697802", &IID_IComponent},
    {"IAudioProcessor", "42043F99-B7DA453C-A569E79D-9AAEC33D", &IID_IAudioProcessor},
    {"IEditController", "DCD7BBE3-7742448D-A874AACC-979C759E", &IID_IEditController},
    {"IEditController2", "7F4EFE59-F3204967-AC27A3AE-AFB63038", &IID_IEditController2},
    {"IMidiMapping", "DF0FF9F7-49B74669-B63AB732-7ADBF5E5", &IID_IMidiMapping},
    {"IUnitInfo", "3D4BD6B5-913A4FD2-A886E768-A5EB92C1", &IID_IUnitInfo},
    {"IConnectionPoint", "70A4156F-6E6E4026-989148BF-AA60D8D1", &IID_IConnectionPoint},
    {"IProcessContextRequirements", "2A654303-EF764E3D-95B5FE83-730EF6D0", &IID_IProcessContextRequirements},
    {"IBStream", "C3BF6EA2-30994752-9B6BF990-1EE33E9B", &IID_IBStream},
    {"IComponentHandler", "93A0BEA3-0BD045DB-8E890B0C-C1E46AC6", &IID_IComponentHandler},
    {"IComponentHandler2", "F040B4B3-A36045EC-ABCDC045-B4D5A2CC", &IID_IComponentHandler2},
    {"IParameterChanges", "A4779663-0BB64A56-B44384A8-466FEB9D", &IID_IParameterChanges},
    {"IParamValueQueue", "01263A18-ED074F6F-98C9D356-4686F9BA", &IID_IParamValueQueue},
    {"IEventList", "3A2C4214-346349FE-B2C4F397-B9695A44", &IID_IEventList},
    {"IPlugView", "5BC32507-D06049EA-A6151B52-2B755B29", &IID_IPlugView},
    {"IPlugFrame", "367FAF01-AFA94693-8D4DA2A0-ED0882A3", &IID_IPlugFrame},
    {"IPlugViewContentScaleSupport", "65ED9690-8AC44525-8AADEF7A-72EA703F", &IID_IPlugViewContentScaleSupport},
    {"Linux::IRunLoop", "18C35366-97764F1A-9C5B8385-7A871389", &IID_LinuxIRunLoop},
    {"Linux::ITimerHandler", "10BDD94F-41424774-821FAD8F-ECA72CA9", &IID_LinuxITimerHandler},
    {"Linux::IEventHandler", "561E65C9-13A0496F-813A2C35-654D7983", &IID_LinuxIEventHandler},
    {"IHostApplication", "58E595CC-DB2D4969-8B6AAF8C-36A664E5", &IID_IHostApplication},
    {"IAttributeList", "1E5F0AEB-CC7F4533-A2544011-38AD5EE4", &IID_IAttributeList},
    {"IMessage", "936F033B-C6C047DB-BB0882F8-13C1E613", &IID_IMessage},
    {"IPlugInterfaceSupport", "4FB58B9E-9EAA4E0F-AB361C1C-CCB56FEA", &IID_IPlugInterfaceSupport},
    {"IUnitHandler", "4B5147F8-4654486B-8DAB30BA-163A3C56", &IID_IUnitHandler},
    {"IComponentHandlerBusActivation", "067D02C1-5B4E274D-A92D90FD-6EAF7240", &IID_IComponentHandlerBusActivation},
    {"IStreamAttributes", "D6CE2FFC-EFAF4B8C-9E74F1BB-12DA44B4", &IID_IStreamAttributes},
    {"ISizeableStream", "04F9549E-E02F4E6E-87E86A87-47F4E17F", &IID_ISizeableStream},
};

// Checks each ID twice: as text, so that a failure shows which digits differ, and through SameUID,
// which takes a raw pointer the way an interface query delivers it.
TEST(Vst3AbiTest, InterfaceIdsMatchTheSheetsFourWords) {
    for (const IdRow& row : kIds) {
        SCOPED_TRACE(row.name);
        const std::optional<UID16> parsed = ParseFourWords(row.words);
        // This has to be a fatal check, because the next lines dereference parsed. A malformed row
        // therefore ends the whole test, and the rows after it are not compared.
        ASSERT_TRUE(parsed.has_value()) << row.words;
        EXPECT_EQ(Hex(*row.id), Hex(*parsed));
        EXPECT_TRUE(SameUID(parsed->data(), *row.id));
    }
}

// Two interfaces with the same ID could not be told apart in a query. The set is built from the
// header's bytes, not from the words column.
TEST(Vst3AbiTest, InterfaceIdsAreDistinct) {
    std::set<std::string> seen;
    for (const IdRow& row : kIds) EXPECT_TRUE(seen.insert(Hex(*row.id)).second) << row.name;
    EXPECT_EQ(seen.size(), std::size(kIds));
}

TEST(Vst3AbiTest, FourWordParserRejectsMalformedText) {
    EXPECT_FALSE(ParseFourWords("").has_value());
    EXPECT_FALSE(ParseFourWords("7A4D811C52114A1FAED9D2EE0B43BF9F").has_value());
    // Length and dashes are right here, so only the last pair, 9G, makes the text fail.
    EXPECT_FALSE(ParseFourWords("7A4D811C-52114A1F-AED9D2EE-0B43BF9G").has_value());
    // The underscore sits at index 26, where a dash is required.
    EXPECT_FALSE(ParseFourWords("7A4D811C-52114A1F-AED9D2EE_0B43BF9F").has_value());
    // Lower case has to give the same bytes. An empty optional never equals a value, so a failed
    // parse would fail this check too.
    EXPECT_EQ(ParseFourWords("7a4d811c-52114a1f-aed9d2ee-0b43bf9f"), IID_IPluginFactory);
}

TEST(Vst3AbiTest, SameUIDComparesAllSixteenBytes) {
    EXPECT_FALSE(SameUID(nullptr, IID_FUnknown));
    // As queryInterface receives it: a pointer to the 16 bytes, here typed as a TUID.
    TUID iid;
    std::memcpy(iid, IID_IComponent.data(), sizeof iid);
    // The first byte of this ID is 0xE8. Where char is signed, as on x86 Linux, the TUID holds it
    // as -24 while the constant's unsigned byte is 232, so comparing elements without a conversion
    // would fail here.
    EXPECT_TRUE(SameUID(iid, IID_IComponent));
    EXPECT_FALSE(SameUID(iid, IID_IAudioProcessor));
    // Only the last byte differs.
    iid[15] = static_cast<char>(iid[15] ^ 1);
    // The last byte went from 0x02 to 0x03, which a comparison that stopped one byte short would
    // miss.
    EXPECT_FALSE(SameUID(iid, IID_IComponent));
    // Only the first byte differs.
    UID16 first = IID_IComponent;
    first[0] ^= 0x80;
    EXPECT_FALSE(SameUID(first.data(), IID_IComponent));
}

struct ConstantRow {
    const char* name;
    long long value;     // ours
    long long expected;  // the standard's
};

// Turns the constant's own identifier into the row's name, so a failure names the constant that
// was tested. The cast brings constants of different types to long long: kNoParamId has to arrive
// as 4294967295, where a signed 32-bit -1 would stay -1.
#define KELVRA_CONSTANT_ROW(name, expected) \
    { #name, static_cast < long long>(name), expected }

// Equal values are allowed: kResultOk and kResultTrue are both 0, and kTempoValid and
// kNeedTransportState are both 0x400 in separate sets of flags. Arrangements combine speaker bits,
// so kStereo is 0x1 + 0x2 = 0x3 and kMono equals kSpeakerM.
constexpr ConstantRow kConstants[] = {
    // Result codes (Linux values).
    KELVRA_CONSTANT_ROW(kNoInterface, -1),
    KELVRA_CONSTANT_ROW(kResultOk, 0),
    KELVRA_CONSTANT_ROW(kResultTrue, 0),
    KELVRA_CONSTANT_ROW(kResultFalse, 1),
    KELVRA_CONSTANT_ROW(kInvalidArgument, 2),
    KELVRA_CONSTANT_ROW(kNotImplemented, 3),
    KELVRA_CONSTANT_ROW(kInternalError, 4),
    KELVRA_CONSTANT_ROW(kNotInitialized, 5),
    KELVRA_CONSTANT_ROW(kOutOfMemory, 6),
    // Buses, modes and sample sizes.
    KELVRA_CONSTANT_ROW(kAudio, 0),
    KELVRA_CONSTANT_ROW(kEvent, 1),
    KELVRA_CONSTANT_ROW(kInput, 0),
    KELVRA_CONSTANT_ROW(kOutput, 1),
    KELVRA_CONSTANT_ROW(kMain, 0),
    KELVRA_CONSTANT_ROW(kAux, 1),
    KELVRA_CONSTANT_ROW(kDefaultActive, 1),
    KELVRA_CONSTANT_ROW(kRealtime, 0),
    KELVRA_CONSTANT_ROW(kOffline, 2),
    KELVRA_CONSTANT_ROW(kSample32, 0),
    KELVRA_CONSTANT_ROW(kSample64, 1),
    KELVRA_CONSTANT_ROW(kInfiniteTail, 0xFFFFFFFFll),
    // Parameters and restart flags.
    KELVRA_CONSTANT_ROW(kCanAutomate, 0x1),
    KELVRA_CONSTANT_ROW(kIsProgramChange, 0x8000),
    KELVRA_CONSTANT_ROW(kIsBypass, 0x10000),
    KELVRA_CONSTANT_ROW(kNoParamId, 0xFFFFFFFFll),
    KELVRA_CONSTANT_ROW(kParamValuesChanged, 0x4),
    KELVRA_CONSTANT_ROW(kLatencyChanged, 0x8),
    KELVRA_CONSTANT_ROW(kRelativCircularMode, 1),
    // Events and process context.
    KELVRA_CONSTANT_ROW(kNoteOnEvent, 0),
    KELVRA_CONSTANT_ROW(kLegacyMIDICCOutEvent, 0xFFFF),
    KELVRA_CONSTANT_ROW(kPlaying, 0x2),
    KELVRA_CONSTANT_ROW(kTempoValid, 0x400),
    KELVRA_CONSTANT_ROW(kContTimeValid, 0x20000),
    KELVRA_CONSTANT_ROW(kNeedTransportState, 0x400),
    // Speakers and arrangements.
    KELVRA_CONSTANT_ROW(kSpeakerL, 0x1),
    KELVRA_CONSTANT_ROW(kSpeakerR, 0x2),
    KELVRA_CONSTANT_ROW(kSpeakerM, 0x80000),
    KELVRA_CONSTANT_ROW(kMono, 0x80000),
    KELVRA_CONSTANT_ROW(kStereo, 0x3),
    KELVRA_CONSTANT_ROW(k51, 0x3F),
    KELVRA_CONSTANT_ROW(k71Music, 0x63F),
    // Units, factory, streams, MIDI.
    KELVRA_CONSTANT_ROW(kRootUnitId, 0),
    KELVRA_CONSTANT_ROW(kNoProgramListId, -1),
    KELVRA_CONSTANT_ROW(kUnicode, 0x10),
    KELVRA_CONSTANT_ROW(kManyInstances, 0x7FFFFFFF),
    KELVRA_CONSTANT_ROW(kIBSeekSet, 0),
    KELVRA_CONSTANT_ROW(kIBSeekEnd, 2),
    KELVRA_CONSTANT_ROW(kAfterTouch, 128),
    KELVRA_CONSTANT_ROW(kPitchBend, 129),
    KELVRA_CONSTANT_ROW(kCountCtrlNumber, 130),
};

#undef KELVRA_CONSTANT_ROW

TEST(Vst3AbiTest, KeyConstantsHaveTheSheetsValues) {
    for (const ConstantRow& row : kConstants) EXPECT_EQ(row.value, row.expected) << row.name;
}

// These strings pass between separately built hosts and plug-ins, which compare them by content,
// so a change of case or spacing would make a class category or window type unknown to the other
// side.
TEST(Vst3AbiTest, StringConstantsHaveTheSheetsText) {
    EXPECT_STREQ(kPlatformTypeX11EmbedWindowID, "X11EmbedWindowID");
    EXPECT_STREQ(kVstAudioEffectClass, "Audio Module Class");
    EXPECT_STREQ(kVstComponentControllerClass, "Component Controller Class");
    EXPECT_STREQ(kFxReverb, "Fx|Reverb");
    EXPECT_STREQ(kPlugTypeStereo, "Stereo");
    EXPECT_STREQ(kEditor, "editor");
    // Fits PClassInfo::category with its terminator.
    EXPECT_LE(sizeof kVstAudioEffectClass, sizeof(PClassInfo{}.category));
}

}  // namespace
}  // namespace kelvra::abi
