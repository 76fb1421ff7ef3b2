// Small synthesiser toolkit for the generated sounds and music: note voices,
// envelopes, filters and a loop-aware reverb, all deterministic.
#include "Synth.h"

#include "Paint.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

// Mixes into what is already there, so notes can overlap. A looping buffer must hold at least one
// frame, since the wrap divides by the length.
void Track_Buffer::add(long i, float l, float r)
{
    long n = long(left.size());
    if (loop) {
        i %= n;
        // The remainder keeps the sign of i in C++: with n = 100, -1 stays -1 and becomes 99 here.
        if (i < 0) i += n;
    } else if (i < 0 || i >= n) {
        return;
    }
    left[size_t(i)] += l;
    right[size_t(i)] += r;
}

// Equal temperament around note 69 at 440 Hz; 12 steps up double it, so 81 gives 880.
double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// The last 20 ms are also ramped linearly to zero, because the exponential alone would still be
// above zero at length and the cut would click.
double env_perc(double t, double attack, double decay, double length)
{
    if (t < 0 || t >= length) return 0;
    double a = t < attack ? t / attack : std::exp(-(t - attack) / decay);
    double fade = length - t < 0.02 ? (length - t) / 0.02 : 1.0;
    return a * fade;
}

// hold is the time from the note's start at which the release begins, not the length of the
// sustain stage.
double env_adsr(double t, double attack, double decay, double sustain, double hold, double release)
{
    if (t < 0) return 0;
    double level;
    if (t < attack) level = t / attack;
    else if (t < attack + decay) level = 1 - (1 - sustain) * (t - attack) / decay;
    else level = sustain;
    if (t > hold) {
        double r = (t - hold) / release;
        if (r >= 1) return 0;
        // A note may be let go before attack or decay has finished, so the release starts from the
        // level reached by then. With attack 0.005, decay 0.08, sustain 0.6 and hold 0.06 that is
        // 1 - 0.4 * 0.055 / 0.08 = 0.725; starting from 0.6 would make a jump.
        double at_hold = hold < attack ? hold / attack : (hold < attack + decay ? 1 - (1 - sustain) * (hold - attack) / decay : sustain);
        level = at_hold * (1 - r);
    }
    return level;
}

namespace {

// Equal-power panning for pan in -1..1: the squares of the gains add up to 1, so loudness holds
// while a note moves. -1 is left only, 0 gives about 0.707 on both sides.
void pan_gains(double pan, float& l, float& r)
{
    double a = (pan + 1) * M_PI / 4;
    l = float(std::cos(a));
    r = float(std::sin(a));
}

// A noise burst circulates in a delay line one period long, and each trip round softens it, so the
// noise settles into a pitched, fading tone.
void render_pluck(Track_Buffer& out, long start, double hz, double seconds, double gain, float pl, float pr,
                  uint32_t seed)
{
    // The period is a whole number of samples, so the pitch is only approximate: 440 Hz gives
    // 100.2, cut to 100. The minimum of 2 keeps the line usable for very high notes.
    int period = std::max(2, int(sample_rate / hz));
    std::vector<float> line(static_cast<size_t>(period));
    Rng rng(seed);
    for (float& v : line) v = float(rng.range(-1, 1));
    // soften the initial burst so the string sounds warm rather than harsh
    for (int k = 0; k < 2; ++k)
        for (int i = 1; i < period; ++i) line[size_t(i)] = 0.5f * (line[size_t(i)] + line[size_t(i - 1)]);
    long n = long((seconds + 0.6) * sample_rate);
    size_t pos = 0;
    float prev = 0;
    for (long i = 0; i < n; ++i) {
        float v = line[pos];
        // Averaging neighbouring samples wears down high partials faster than low ones, as on a
        // real string; 0.996 adds a small loss on every trip.
        float next = 0.996f * 0.5f * (v + prev);
        prev = v;
        line[pos] = next;
        pos = (pos + 1) % line.size();
        double t = double(i) / sample_rate;
        // After the held time the string is damped with an 80 ms time constant, so it is almost
        // silent when the extra 0.6 s run out.
        double damp = t > seconds ? std::exp(-(t - seconds) / 0.08) : 1.0;
        float s = float(v * gain * damp);
        out.add(start + i, s * pl, s * pr);
    }
}

}  // namespace

// seconds is the held time; the voice rings on for its tail after that. Output goes through
// Track_Buffer::add, so a late tail wraps in a looping buffer and is dropped in a plain one.
void render_note(Track_Buffer& out, Voice v, long start, double midi, double seconds, double gain, double pan,
                 uint32_t seed)
{
    float pl, pr;
    pan_gains(pan, pl, pr);
    double hz = midi_hz(midi);
    if (v == Voice::pluck) {
        render_pluck(out, start, hz, seconds, gain * 0.9, pl, pr, seed);
        return;
    }
    // For voices using env_adsr the tail must exceed their release time, or the note is cut off:
    // pad releases in 0.5 s and gets 0.6. For env_perc voices the tail is part of the envelope
    // length.
    double tail = v == Voice::bell ? 1.6 : v == Voice::piano ? 1.2 : v == Voice::pad ? 0.6 : 0.25;
    long n = long((seconds + tail) * sample_rate);
    double phase = 0, phase2 = 0;
    Rng rng(seed);
    for (long i = 0; i < n; ++i) {
        double t = double(i) / sample_rate;
        double s = 0;
        switch (v) {
        case Voice::bell: {
            double e = env_perc(t, 0.002, 0.55, seconds + tail);
            // The modulator at 3.5 times the pitch gives inharmonic, metallic partials. Its depth
            // dies away faster than the note, so the strike is bright and the ring nearly pure.
            double mod = std::sin(2 * M_PI * hz * 3.5 * t) * 2.2 * std::exp(-t / 0.25);
            s = std::sin(2 * M_PI * hz * t + mod) * e;
            s += 0.25 * std::sin(2 * M_PI * hz * 2.0 * t) * env_perc(t, 0.002, 0.2, seconds + tail);
            break;
        }
        case Voice::steel: {
            double e = env_perc(t, 0.004, 0.35, seconds + tail);
            double mod = std::sin(2 * M_PI * hz * 1.5 * t) * 1.4 * std::exp(-t / 0.12);
            s = (std::sin(2 * M_PI * hz * t + mod) + 0.3 * std::sin(2 * M_PI * hz * 2.01 * t)) * e;
            break;
        }
        case Voice::flute: {
            double e = env_adsr(t, 0.06, 0.1, 0.8, seconds, 0.12);
            double vib = 1 + 0.004 * std::sin(2 * M_PI * 5.2 * t) * std::min(1.0, t / 0.3);
            // Vibrato moves the frequency, so the phase is accumulated to stay continuous.
            phase += 2 * M_PI * hz * vib / sample_rate;
            s = (std::sin(phase) + 0.12 * std::sin(2 * phase) + 0.04 * rng.range(-1, 1)) * e;
            break;
        }
        case Voice::pad: {
            double e = env_adsr(t, 0.35, 0.3, 0.7, seconds, 0.5);
            double a = 0;
            // Three triangles 0.4% apart, at 440 Hz about 438.2, 440 and 441.8, beat slowly
            // against each other. Dividing the sum by 3 brings it back to -1..1.
            for (int d = -1; d <= 1; ++d) {
                double f = hz * (1 + d * 0.004);
                double x = std::fmod(f * t, 1.0);
                a += (x < 0.5 ? 4 * x - 1 : 3 - 4 * x);
            }
            s = a / 3 * e;
            break;
        }
        case Voice::piano: {
            double e = env_perc(t, 0.003, 0.5, seconds + tail);
            s = (std::sin(2 * M_PI * hz * t) + 0.4 * std::sin(4 * M_PI * hz * t) * std::exp(-t / 0.3) +
                 0.15 * std::sin(6 * M_PI * hz * t) * std::exp(-t / 0.15)) * e;
            break;
        }
        case Voice::bass: {
            double e = env_adsr(t, 0.008, 0.15, 0.6, seconds, 0.08);
            s = (std::sin(2 * M_PI * hz * t) + 0.2 * std::sin(4 * M_PI * hz * t)) * e;
            break;
        }
        case Voice::square: {
            double e = env_adsr(t, 0.005, 0.08, 0.6, seconds, 0.06);
            phase2 += hz / sample_rate;
            double x = 0;
            // Only the first four odd harmonics of a square wave are added, which keeps it soft
            // and avoids the aliasing of hard edges. phase2 counts cycles, not radians.
            for (int k = 1; k <= 7; k += 2) x += std::sin(2 * M_PI * k * phase2) / k;
            s = x * 0.9 * e;
            break;
        }
        default: break;
        }
        float f = float(s * gain);
        out.add(start + i, f * pl, f * pr);
    }
}

void render_drum(Track_Buffer& out, Drum d, long start, double gain, double pan, uint32_t seed)
{
    float pl, pr;
    pan_gains(pan, pl, pr);
    Rng rng(seed);
    // The final 0.08 is the hat's length; shaker and woodblock pass through it and are set just
    // below.
    double len = d == Drum::kick ? 0.35 : d == Drum::snare ? 0.22 : d == Drum::clap ? 0.2 : 0.08;
    if (d == Drum::shaker) len = 0.09;
    if (d == Drum::woodblock) len = 0.12;
    long n = long(len * sample_rate);
    double lp = 0, phase = 0, hp_prev = 0, hp_out = 0;
    for (long i = 0; i < n; ++i) {
        double t = double(i) / sample_rate;
        double noise = rng.range(-1, 1);
        double s = 0;
        switch (d) {
        case Drum::kick: {
            double f = 50 + 110 * std::exp(-t / 0.03);
            phase += 2 * M_PI * f / sample_rate;
            s = std::sin(phase) * std::exp(-t / 0.12);
            break;
        }
        case Drum::snare: {
            lp += 0.35 * (noise - lp);
            s = 0.7 * lp * std::exp(-t / 0.06) + 0.4 * std::sin(2 * M_PI * 190 * t) * std::exp(-t / 0.04);
            break;
        }
        case Drum::clap: {
            // The first term restarts its decay every 12 ms and stops at 36 ms, giving three quick
            // bursts; the second is the longer tail beneath them.
            double bursts = std::exp(-std::fmod(t, 0.012) / 0.004) * (t < 0.036 ? 1 : 0) + std::exp(-t / 0.05) * 0.6;
            s = noise * bursts * 0.7;
            break;
        }
        case Drum::hat:
        case Drum::shaker: {
            // A one-pole high-pass on the noise. hp_prev must be updated after this line, since
            // the filter works on the change from the previous sample.
            hp_out = 0.8 * (hp_out + noise - hp_prev);
            hp_prev = noise;
            double e = d == Drum::hat ? std::exp(-t / 0.018) : std::sin(M_PI * t / len);
            s = hp_out * e * 0.5;
            break;
        }
        case Drum::woodblock: {
            s = (std::sin(2 * M_PI * 820 * t) + 0.5 * std::sin(2 * M_PI * 1650 * t)) * std::exp(-t / 0.025);
            break;
        }
        }
        float f = float(s * gain);
        out.add(start + i, f * pl, f * pr);
    }
}

// Works in place and keeps the length, so in a plain buffer reverberation past the last frame is
// lost. Keep room below 1: it is the feedback gain of the combs, and at 1 or more the echoes would
// not die out.
void reverb(Track_Buffer& buf, double wet, double room)
{
    // Schroeder reverb: four parallel combs and two all-passes per side.
    // Looping buffers are run twice so the tail of the loop feeds its start.
    const int comb_len[2][4] = {{1557, 1617, 1491, 1422}, {1577, 1637, 1511, 1442}};
    // The right side's delays are slightly longer, by 20 samples in the combs and 23 here, so the
    // two sides' echoes differ and the reverb sounds wide.
    const int ap_len[2][2] = {{556, 441}, {579, 464}};
    size_t n = buf.frames();
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<float>& x = ch == 0 ? buf.left : buf.right;
        std::vector<float> dry = x;
        std::vector<std::vector<float>> comb(4), ap(2);
        for (int c = 0; c < 4; ++c) comb[size_t(c)].assign(size_t(comb_len[ch][c]), 0.f);
        for (int a = 0; a < 2; ++a) ap[size_t(a)].assign(size_t(ap_len[ch][a]), 0.f);
        std::vector<size_t> ci(4, 0), ai(2, 0);
        std::vector<float> filt(4, 0.f);
        int passes = buf.loop ? 2 : 1;
        // The delay lines are not cleared between passes. The first pass only fills them with the
        // loop's tail; the last one writes the output.
        for (int p = 0; p < passes; ++p)
            for (size_t i = 0; i < n; ++i) {
                float in = dry[i] * 0.25f;
                float sum = 0;
                for (int c = 0; c < 4; ++c) {
                    auto& line = comb[size_t(c)];
                    float y = line[ci[size_t(c)]];
                    // Low-passes the feedback, so high frequencies fade sooner with each echo. The
                    // weights 0.7 and 0.3 add up to 1, leaving room to set the decay.
                    filt[size_t(c)] = y * 0.7f + filt[size_t(c)] * 0.3f;
                    line[ci[size_t(c)]] = in + filt[size_t(c)] * float(room);
                    ci[size_t(c)] = (ci[size_t(c)] + 1) % line.size();
                    sum += y;
                }
                for (int a = 0; a < 2; ++a) {
                    auto& line = ap[size_t(a)];
                    float b = line[ai[size_t(a)]];
                    float y = -sum + b;
                    line[ai[size_t(a)]] = sum + b * 0.5f;
                    ai[size_t(a)] = (ai[size_t(a)] + 1) % line.size();
                    sum = y;
                }
                if (p == passes - 1) x[i] = dry[i] + float(wet) * sum;
            }
    }
}

// One factor for both sides keeps the stereo balance. Quiet buffers are raised as well as loud
// ones lowered, and the 1e-6 floor avoids dividing by zero on silence.
void normalise(Track_Buffer& buf, double peak)
{
    float m = 1e-6f;
    for (size_t i = 0; i < buf.frames(); ++i) m = std::max({m, std::fabs(buf.left[i]), std::fabs(buf.right[i])});
    float k = float(peak / m);
    for (size_t i = 0; i < buf.frames(); ++i) {
        buf.left[i] *= k;
        buf.right[i] *= k;
    }
}

void lowpass(std::vector<float>& s, double cutoff_hz)
{
    // Turns the cutoff into the share of the remaining distance covered per sample; 1000 Hz gives
    // about 0.13.
    double a = 1 - std::exp(-2 * M_PI * cutoff_hz / sample_rate);
    double y = 0;
    for (float& v : s) {
        y += a * (v - y);
        v = float(y);
    }
}

void highpass(std::vector<float>& s, double cutoff_hz)
{
    double a = std::exp(-2 * M_PI * cutoff_hz / sample_rate);
    double y = 0, prev = 0;
    for (float& v : s) {
        y = a * (y + v - prev);
        // prev must take the unfiltered input before v is overwritten on the next line.
        prev = v;
        v = float(y);
    }
}

}  // namespace assetgen
