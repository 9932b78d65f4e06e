// The host's transport as a processor sees it, and the bit set a processor uses to say which
// parts of it it reads.
#pragma once

#include <cstdint>

namespace kelvra::process {

// Transport state of a block or sub-block. Fields whose valid bit was clear stay 0.
struct TransportInfo {
    bool IsPlaying = false;
    bool IsRecording = false;
    bool IsCycling = false;
    double Tempo = 0;
    std::int32_t TimeSigNumerator = 0;
    std::int32_t TimeSigDenominator = 0;
    double ProjectTimeMusic = 0;
    double BarPositionMusic = 0;
    double CycleStartMusic = 0;
    double CycleEndMusic = 0;
    std::int64_t ProjectTimeSamples = 0;
    std::int64_t ContinuousTimeSamples = 0;
    std::int32_t SamplesToNextClock = 0;
    bool HasTempo = false;
    bool HasTimeSignature = false;
    bool HasMusicalTime = false;
    bool HasBarPosition = false;
    bool HasCycle = false;
    bool HasContinuousTime = false;

    // 60 / Tempo * sampleRate with a positive tempo, else 0.
    double GetSamplesPerBeat(double sampleRate) const noexcept;
};

// A set of TransportInfo fields, one bit per field; a Has... flag goes with the field it
// qualifies. Format-neutral: each binding maps it to what its host can be asked for.
using TransportFields = std::uint32_t;

namespace transport {

inline constexpr TransportFields None = 0;
inline constexpr TransportFields Playing = 1u << 0;           // IsPlaying
inline constexpr TransportFields Recording = 1u << 1;         // IsRecording
inline constexpr TransportFields Cycling = 1u << 2;           // IsCycling
inline constexpr TransportFields Tempo = 1u << 3;             // Tempo, HasTempo
inline constexpr TransportFields TimeSignature = 1u << 4;     // TimeSigNumerator, TimeSigDenominator, HasTimeSignature
inline constexpr TransportFields ProjectTimeMusic = 1u << 5;  // ProjectTimeMusic, HasMusicalTime
inline constexpr TransportFields BarPosition = 1u << 6;       // BarPositionMusic, HasBarPosition
inline constexpr TransportFields Cycle = 1u << 7;             // CycleStartMusic, CycleEndMusic, HasCycle
inline constexpr TransportFields ProjectTimeSamples = 1u << 8;  // ProjectTimeSamples
inline constexpr TransportFields ContinuousTime = 1u << 9;      // ContinuousTimeSamples, HasContinuousTime
inline constexpr TransportFields SamplesToNextClock = 1u << 10;
inline constexpr TransportFields All = (1u << 11) - 1;

}  // namespace transport

}  // namespace kelvra::process
