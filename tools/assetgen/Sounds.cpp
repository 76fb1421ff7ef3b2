// The game's sound effects, synthesised to mono WAV: strikes, misses, the
// thunder hammer, the act change, reward gradings and button clicks.
#include "Audio.h"
#include "Paint.h"
#include "Synth.h"
#include "Wav.h"

#include <cmath>
#include <functional>
#include <string>

namespace assetgen {

namespace {

using Mono = std::vector<float>;

// Averages the two sides. A centred note reaches each side at about 0.707 of its level, so the
// result is quieter than the note, which finish later evens out.
Mono to_mono(const Track_Buffer& b)
{
    Mono m(b.frames());
    for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (b.left[i] + b.right[i]);
    return m;
}

// Scales the effect to its peak, then fades the ends. The 1e-6 floor keeps a silent buffer from
// dividing by zero, and an empty one passes through untouched. Because the fade comes last, an
// effect whose loudest sample lies in the first or last 64 ends up below the requested peak.
void finish(Mono& m, double peak)
{
    float top = 1e-6f;
    for (float v : m) top = std::max(top, std::fabs(v));
    for (float& v : m) v *= float(peak / top);
    // short fade at both ends so nothing clicks
    size_t f = std::min<size_t>(64, m.size() / 4);
    // The quarter-length cap keeps the two ramps from overlapping in short buffers. The first and
    // last samples become exactly 0.
    for (size_t i = 0; i < f; ++i) {
        m[i] *= float(i) / f;
        m[m.size() - 1 - i] *= float(i) / f;
    }
}

// Seconds to a sample offset, cut down to a whole sample: 0.5 gives 22050.
long at(double seconds) { return long(seconds * sample_rate); }

Mono bonk()
{
    // a hollow wooden "bonk" with a springy wobble after it
    Mono m(size_t(at(0.45)));
    Rng rng(11);
    double phase = 0, phase2 = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        double t = double(i) / sample_rate;
        double f = 170 + 520 * std::exp(-t / 0.025);
        // The pitch drops from 690 Hz towards 170 Hz, so the phase is summed step by step; sin(2 *
        // pi * f * t) with a moving f would sound the wrong pitch.
        phase += 2 * M_PI * f / sample_rate;
        double body = std::sin(phase) * std::exp(-t / 0.07);
        double click = rng.range(-1, 1) * std::exp(-t / 0.004) * 0.8;
        double wf = 330 * (1 + 0.25 * std::sin(2 * M_PI * 18 * t) * std::exp(-t / 0.2));
        phase2 += 2 * M_PI * wf / sample_rate;
        // The t / 0.03 ramp brings the wobble in over 30 ms, leaving the first instant to the
        // strike.
        double boing = std::sin(phase2) * 0.35 * std::exp(-t / 0.12) * std::min(1.0, t / 0.03);
        m[i] = float(body + click + boing);
    }
    return m;
}

// White noise runs through two chained low-passes, and their difference keeps a middle band. The
// same half-sine arch opens the band and swells the loudness, so both peak at 0.15 s.
Mono whoosh()
{
    Mono m(size_t(at(0.3)));
    Rng rng(12);
    double lp = 0, bp = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        double t = double(i) / sample_rate;
        double cutoff = 0.02 + 0.25 * std::sin(M_PI * t / 0.3);
        lp += cutoff * (rng.range(-1, 1) - lp);
        bp += cutoff * (lp - bp);
        m[i] = float((lp - bp) * std::sin(M_PI * t / 0.3));
    }
    return m;
}

Mono thunder()
{
    Rng rng(13);
    Mono crack(size_t(at(2.2)));
    double lp = 0, lp2 = 0;
    for (size_t i = 0; i < crack.size(); ++i) {
        double t = double(i) / sample_rate;
        double n = rng.range(-1, 1);
        double sharp = n * std::exp(-t / 0.03);
        // Two very slow low-passes leave only the deep part of the noise at a tiny level, hence
        // the factor 9 in the rumble.
        lp += 0.02 * (n - lp);
        lp2 += 0.01 * (lp - lp2);
        double rumble = lp2 * 9 * std::exp(-t / 0.7) * (0.7 + 0.3 * std::sin(2 * M_PI * 3.1 * t)) *
                        std::min(1.0, t / 0.08);
        // electric zap
        double zf = 90 + 40 * std::sin(2 * M_PI * 37 * t);
        double zap = (std::fmod(t * zf, 1.0) * 2 - 1) * 0.25 * std::exp(-t / 0.15);
        crack[i] = float(sharp + rumble + zap);
    }
    return crack;
}

Mono chime_sweep()
{
    // act change: airy whoosh under a rising sparkle
    Track_Buffer b(size_t(at(1.3)));
    Mono air = whoosh();
    for (size_t i = 0; i < air.size() && i < b.frames(); ++i) {
        b.left[i] += air[i] * 0.6f;
        b.right[i] += air[i] * 0.6f;
    }
    const double notes[] = {72, 76, 79, 84, 88};
    // Notes start 0.09 s apart, from 0.08 to 0.44 s. Bells ring longer than this buffer, and add()
    // drops what falls past its end.
    for (int k = 0; k < 5; ++k) render_note(b, Voice::bell, at(0.08 + k * 0.09), notes[k], 0.2, 0.35, 0, 20 + k);
    reverb(b, 0.35, 0.75);
    return to_mono(b);
}

Mono fanfare()
{
    Track_Buffer b(size_t(at(1.4)));
    const double notes[] = {72, 76, 79, 84};
    for (int k = 0; k < 4; ++k) render_note(b, Voice::square, at(k * 0.09), notes[k], 0.08, 0.35, 0, 30 + k);
    // Four notes sound together here, so each gets a lower gain than the run-up notes.
    for (double n : {72.0, 76.0, 79.0, 84.0}) render_note(b, Voice::square, at(0.38), n, 0.45, 0.22, 0, 40);
    for (int k = 0; k < 6; ++k) render_note(b, Voice::bell, at(0.38 + k * 0.06), 91 + (k % 3) * 4, 0.1, 0.18, 0, 50 + k);
    render_drum(b, Drum::kick, at(0.38), 0.5, 0, 1);
    reverb(b, 0.3, 0.7);
    return to_mono(b);
}

Mono two_chime()
{
    Track_Buffer b(size_t(at(0.9)));
    render_note(b, Voice::bell, 0, 79, 0.12, 0.5, 0, 60);
    render_note(b, Voice::bell, at(0.11), 84, 0.2, 0.5, 0, 61);
    render_note(b, Voice::bell, at(0.22), 91, 0.2, 0.25, 0, 62);
    reverb(b, 0.3, 0.7);
    return to_mono(b);
}

Mono coin_ding()
{
    Track_Buffer b(size_t(at(0.5)));
    render_note(b, Voice::square, 0, 83, 0.06, 0.3, 0, 70);
    render_note(b, Voice::square, at(0.07), 88, 0.18, 0.3, 0, 71);
    return to_mono(b);
}

// The falling term sits inside the phase, so the heard pitch is its slope, 1200 - 10000 * t: at
// 0.01 s it is 1100 Hz, not 1150.
Mono click()
{
    Mono m(size_t(at(0.07)));
    for (size_t i = 0; i < m.size(); ++i) {
        double t = double(i) / sample_rate;
        m[i] = float(std::sin(2 * M_PI * (1200 - 5000 * t) * t) * std::exp(-t / 0.012));
    }
    return m;
}

// The half-sine envelope spans exactly the buffer's 0.06 s, so the tone starts and ends near zero.
Mono blip()
{
    Mono m(size_t(at(0.06)));
    for (size_t i = 0; i < m.size(); ++i) {
        double t = double(i) / sample_rate;
        m[i] = float(std::sin(2 * M_PI * 1760 * t) * std::sin(M_PI * t / 0.06) * 0.6);
    }
    return m;
}

}  // namespace

void make_sounds(const std::filesystem::path& dir)
{
    struct Effect {
        const char* name;
        std::function<Mono()> make;
        double peak;
    };
    // finish scales each effect to the peak given here, so this column alone sets how loud they
    // are against each other. The names become the file names.
    const Effect effects[] = {
        {"HitMice", bonk, 0.9},          {"NoHitMice", whoosh, 0.55},
        {"UseGodHam", thunder, 0.95},    {"WaveEnter", chime_sweep, 0.7},
        {"ScorePerfect", fanfare, 0.8},  {"ScoreExcellent", two_chime, 0.75},
        {"ScoreNormal", coin_ding, 0.6}, {"ButtonClick", click, 0.6},
        {"ButtonOver", blip, 0.35},
    };
    for (const Effect& e : effects) {
        Mono m = e.make();
        finish(m, e.peak);
        write_wav(dir / (std::string(e.name) + ".wav"), m, sample_rate);
    }
}

}  // namespace assetgen
