// Small synthesiser toolkit for the generated sounds and music: note
// voices, envelopes, filters and a loop-aware reverb, all deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace assetgen {

constexpr int sample_rate = 44100;

// A stereo buffer. When loop is set, writes past the end wrap around, so a
// note that rings across the end of a music loop continues at its start.
struct Track_Buffer {
    std::vector<float> left, right;
    bool loop = false;

    explicit Track_Buffer(std::size_t count, bool looping = false)
        : left(count, 0.f), right(count, 0.f), loop(looping) {}
    std::size_t frames() const { return left.size(); }
    void add(long i, float l, float r);
};

double midi_hz(double note);

// Percussive amplitude envelope: attack, then exponential decay with the given
// time constant, cut off smoothly at length.
double env_perc(double t, double attack, double decay, double length);
// Sustained envelope: attack, hold at level until release starts, release.
double env_adsr(double t, double attack, double decay, double sustain, double hold, double release);

enum class Voice {
    pluck,    // Karplus-Strong string (guitar, charango)
    bell,     // two-operator FM bell (music box, steel drum)
    steel,    // steel-drum like FM tone
    flute,    // sine with breath noise and vibrato
    pad,      // soft detuned triangles
    piano,    // decaying harmonics
    bass,     // round sine bass with a little overtone
    square,   // soft square lead (fanfares)
};

// Renders one note into the buffer at sample offset start.
void render_note(Track_Buffer& out, Voice v, long start, double midi, double seconds, double gain, double pan,
                 uint32_t seed);

enum class Drum { kick, snare, hat, shaker, clap, woodblock };
void render_drum(Track_Buffer& out, Drum d, long start, double gain, double pan, uint32_t seed);

// Gentle reverb; for looping buffers the tail of the loop feeds its start.
void reverb(Track_Buffer& buf, double wet, double room);

// Scales the buffer so its peak is `peak`.
void normalise(Track_Buffer& buf, double peak);

// Simple one-pole filters over a mono signal.
void lowpass(std::vector<float>& s, double cutoff_hz);
void highpass(std::vector<float>& s, double cutoff_hz);

}  // namespace assetgen
