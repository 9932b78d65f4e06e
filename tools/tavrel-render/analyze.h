// The measured character of an impulse response: decay times from Schroeder's backward
// integration, overall and per octave band, the onset, the peak and the correlation of the
// two channels' tails; and a picture of it (energy decay per band and a spectrogram).
#pragma once

#include <string>
#include <vector>

namespace analysis {

struct Decay {
    double centre = 0;          // Hz; 0 for the whole band
    double t30 = 0;             // s, the slope from -5 to -35 dB extrapolated to 60 dB; NaN if too short
    double edt = 0;             // s, the slope from 0 to -10 dB extrapolated to 60 dB
    std::vector<double> curve;  // energy decay in dB from the onset on, one value per millisecond
};

struct Figures {
    double rate = 0;
    Decay overall;
    std::vector<Decay> bands;  // octaves from 125 Hz to 8 kHz, those below 0.45 x rate
    double onset = 0;          // s: the first sample within 20 dB of the peak
    double peak = 0, peakTime = 0;
    double correlation = 0;  // left against right from 80 ms after the onset; NaN if silent
};

// Fails (host::Failure) on an impulse response that is silent throughout.
Figures analyze(const std::vector<float>& left, const std::vector<float>& right, double rate);

// The figures as lines of text, as the renderer prints them.
std::string report(const Figures& f);

// The energy decay curves and a spectrogram of the (left + right) response into a PNG.
void plot(const std::string& path, const std::vector<float>& left, const std::vector<float>& right, const Figures& f,
          const std::string& title);

}  // namespace analysis
