// The background music: six short songs composed from a chord progression
// and seeded melody motifs, rendered into an exact loop (note tails and the
// reverb wrap around) and encoded as Ogg Vorbis.
#include "Audio.h"
#include "OggWriter.h"
#include "Paint.h"
#include "Synth.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace assetgen {

namespace {

// Renders one looping track per call: make_music() finds the song by name, allocates a buffer as
// long as its bars, lets compose() mix all parts into it, then adds reverb, sets the level and
// encodes. compose() first draws four one-bar motifs, then walks the chord progression, placing
// lead, chords, bass and drums on an eighth-note grid, and adds any noise bed last. The motifs
// come from the song's seed, so changing the number or order of random draws changes the tune.
const int major_scale[7] = {0, 2, 4, 5, 7, 9, 11};
// Both tables hold semitones above the tonic for degrees 0 to 6. Minor lowers the third, sixth and
// seventh by one: 4, 9, 11 become 3, 8, 10.
const int minor_scale[7] = {0, 2, 3, 5, 7, 8, 10};

enum class Chords { strum, arp, pad, stab, waltz };
// Picks the drum pattern in compose(); waltz and none both reach the default branch there and play
// no drums.
enum class Beat { pop, calypso, soft, andes, waltz, none };
enum class Ambience { none, rain, snow };

// One row describes a whole track. The code handles bars of 3 or 4 beats: make_motif() uses the
// short rhythms for 6 steps and the 8-step ones otherwise.
struct Song {
    const char* name;
    double bpm;
    int beats;  // per bar
    // Degrees count from 0, so 4 is the chord on the fifth. The number of entries sets the length
    // of the loop.
    std::vector<int> progression;  // scale degree of each bar's chord
    int root;                      // midi note of the key's tonic (lead octave)
    bool minor;
    bool pentatonic_lead;
    Voice lead;
    Voice chord_voice;
    Chords chords;
    Beat beat;
    Ambience ambience;
    double reverb_wet;
    uint32_t seed;
};

const Song songs[] = {
    {"SceneBack0", 112, 4, {0, 4, 5, 3, 0, 4, 3, 4, 5, 3, 0, 4, 3, 4, 0, 0}, 67, false, true,
     Voice::flute, Voice::pluck, Chords::strum, Beat::pop, Ambience::none, 0.25, 101},
    {"SceneBack1", 80, 4, {0, 0, 5, 5, 3, 3, 0, 4, 0, 5, 3, 0}, 62, false, true,
     Voice::flute, Voice::pad, Chords::pad, Beat::soft, Ambience::none, 0.45, 202},
    {"SceneBack2", 120, 4, {0, 3, 4, 0, 0, 3, 4, 0, 3, 0, 4, 0, 3, 4, 0, 0}, 72, false, false,
     Voice::steel, Voice::steel, Chords::stab, Beat::calypso, Ambience::none, 0.2, 303},
    {"SceneBack3", 100, 4, {0, 6, 5, 6, 0, 6, 2, 6, 5, 6, 0, 0}, 69, true, true,
     Voice::flute, Voice::pluck, Chords::strum, Beat::andes, Ambience::none, 0.3, 404},
    {"Rain", 76, 4, {0, 5, 3, 4, 0, 5, 1, 4}, 65, false, true,
     Voice::piano, Voice::piano, Chords::arp, Beat::none, Ambience::rain, 0.45, 505},
    {"Snow", 90, 3, {0, 3, 4, 0, 5, 3, 4, 4, 0, 3, 4, 0}, 75, false, true,
     Voice::bell, Voice::pad, Chords::waltz, Beat::none, Ambience::snow, 0.5, 606},
};

struct Key {
    int root;
    const int* scale;
    // Rounds the octave down for negative degrees too, because plain division rounds towards zero
    // and would leave a negative scale index. In major, d 9 gives octave 1, index 2, so root + 16;
    // d -1 gives octave -1, index 6, so root - 1.
    int degree_midi(int d) const
    {
        int oct = d >= 0 ? d / 7 : -((6 - d) / 7);
        int idx = d - oct * 7;
        return root + oct * 12 + scale[idx];
    }
};

struct Note {
    int step;      // eighth-note step inside the bar
    int length;    // in eighths
    int offset;    // scale steps from the chord root
};

// A motif: rhythm and contour for one bar, reused across a phrase so the
// melody has a recognisable shape.
std::vector<Note> make_motif(Rng& rng, int steps, bool cadence)
{
    static const std::vector<std::vector<int>> rhythms4 = {
        {2, 2, 2, 2}, {2, 1, 1, 2, 2}, {3, 1, 2, 2}, {1, 1, 2, 1, 1, 2}, {2, 2, 4}, {4, 2, 2}, {2, 1, 1, 4}};
    static const std::vector<std::vector<int>> rhythms3 = {{2, 2, 2}, {4, 2}, {2, 1, 1, 2}, {3, 1, 2}};
    const auto& pool = steps == 6 ? rhythms3 : rhythms4;
    std::vector<int> r = cadence ? (steps == 6 ? std::vector<int>{2, 4} : std::vector<int>{2, 2, 4})
                                 : pool[size_t(rng.below(int(pool.size())))];
    // the rhythms are in quarter-note halves of a 4-beat bar: scale to steps
    std::vector<Note> notes;
    int pos = 0, off = rng.below(3) * 2;  // start on a chord tone
    for (size_t i = 0; i < r.size() && pos < steps; ++i) {
        int len = r[i];
        if (pos + len > steps) len = steps - pos;
        bool strong = pos == 0 || pos == steps / 2;
        // Weak notes move one or two scale steps up or down. The two corrections below hold off
        // within -2 to 6: from 6, a move of +2 gives 8, which is pulled back to 6.
        if (!strong) off += (rng.below(2) ? 1 : -1) * (1 + rng.below(2));
        if (off > 6) off -= 2;
        if (off < -2) off += 2;
        if (strong && off % 2) off += 1;  // chord tones on the strong beats
        if (cadence && i + 1 == r.size()) off = 0;
        // Strong notes are never dropped, so step 0 sounds and no motif is empty; compose() needs
        // that for motif.back().
        bool rest = !strong && rng.uniform() < 0.12;
        if (!rest) notes.push_back({pos, len, off});
        pos += len;
    }
    return notes;
}

void compose(const Song& s, Track_Buffer& out)
{
    Rng rng(s.seed);
    Key key{s.root, s.minor ? minor_scale : major_scale};
    const double eighth = 60.0 / s.bpm / 2;
    const int steps = s.beats * 2;
    const int bars = int(s.progression.size());
    // Positions are counted from the start of the song, so cutting to whole samples does not add
    // up over the bars. At 120 bpm an eighth lasts 0.25 s, so with 4 beats bar 2 starts at step
    // 16, 4 s in.
    auto sample_at = [&](int bar, double step) { return long((bar * steps + step) * eighth * sample_rate); };

    // two motifs per song: phrase A and phrase B, plus a cadence
    std::vector<Note> a = make_motif(rng, steps, false), b = make_motif(rng, steps, false),
                      a2 = make_motif(rng, steps, false), cad = make_motif(rng, steps, true);
    uint32_t nseed = s.seed * 97;
    for (int bar = 0; bar < bars; ++bar) {
        int chord = s.progression[size_t(bar)];
        int in_phrase = bar % 4;
        bool last = bar == bars - 1 || in_phrase == 3;
        // Four-bar phrases alternate between a, a2, a, cad and b, a2, b, cad; the final bar takes
        // the cadence wherever it falls.
        const std::vector<Note>& motif = last ? cad : ((bar / 4) % 2 ? (in_phrase == 1 ? a2 : b) : (in_phrase == 1 ? a2 : a));

        // melody
        for (const Note& n : motif) {
            int d = chord + n.offset;
            // The closing note lands on the chord's root, or on the tonic in the final bar so the
            // loop ends at home. Comparing addresses works only while n is a reference into the
            // motif.
            if (last && &n == &motif.back()) d = (bar == bars - 1) ? 0 : chord;
            if (s.pentatonic_lead) {
                // m is the degree within the octave, kept non-negative. Major avoids degrees 3 and
                // 6 by moving to 2 and up to the next tonic; minor moves 1 to 0 and 5 to 4. In
                // major, d -1 has m 6 and becomes 0.
                int m = ((d % 7) + 7) % 7;
                if (!s.minor && (m == 3 || m == 6)) d += (m == 3 ? -1 : 1);
                if (s.minor && (m == 1 || m == 5)) d -= 1;
            }
            double len = n.length * eighth * 0.92;
            double gain = s.lead == Voice::bell ? 0.3 : s.lead == Voice::steel ? 0.32 : 0.26;
            render_note(out, s.lead, sample_at(bar, n.step), key.degree_midi(d), len, gain, 0.1, ++nseed);
        }

        // chords, an octave below the melody
        int tones[3] = {key.degree_midi(chord) - 12, key.degree_midi(chord + 2) - 12, key.degree_midi(chord + 4) - 12};
        switch (s.chords) {
        case Chords::strum:
            for (int st : {0, 3, 4, 6}) {
                if (st >= steps) continue;
                // Starting each tone 500 samples after the one before spreads the chord like a
                // strum.
                for (int k = 0; k < 3; ++k)
                    render_note(out, s.chord_voice, sample_at(bar, st) + k * 500, tones[k], eighth * (st == 3 ? 1 : 2),
                                st == 0 ? 0.16 : 0.11, -0.3 + 0.2 * k, ++nseed);
            }
            break;
        case Chords::arp:
            for (int st = 0; st < steps; ++st) {
                // Runs the tones 0, 1, 2, 1, then repeats them an octave higher from step 4.
                int k = st % 4 == 3 ? 1 : st % 4;
                render_note(out, s.chord_voice, sample_at(bar, st), tones[k] + (st >= 4 ? 12 : 0), eighth * 1.8,
                            0.14, -0.4 + 0.25 * k, ++nseed);
            }
            break;
        case Chords::pad:
            for (int k = 0; k < 3; ++k)
                render_note(out, s.chord_voice, sample_at(bar, 0), tones[k], steps * eighth * 0.95, 0.1,
                            -0.5 + 0.5 * k, ++nseed);
            // Soft bells on the off-beats step through the chord: steps 1, 3, 5, 7 take tones 0,
            // 1, 2, 0.
            for (int st = 0; st < steps; st += 2)
                render_note(out, Voice::bell, sample_at(bar, st + 1), tones[(st / 2) % 3] + 24, eighth, 0.05, 0.5, ++nseed);
            break;
        case Chords::stab:
            for (int st = 1; st < steps; st += 2)
                for (int k = 0; k < 3; ++k)
                    render_note(out, s.chord_voice, sample_at(bar, st), tones[k], eighth * 0.6, 0.07,
                                -0.4 + 0.4 * k, ++nseed);
            break;
        case Chords::waltz:
            // The +12 undoes the octave drop in tones, so the held chord sits level with the lead.
            // The plucks below mark beats two and three, while the bass takes beat one.
            for (int k = 0; k < 3; ++k)
                render_note(out, s.chord_voice, sample_at(bar, 0), tones[k] + 12, steps * eighth, 0.07,
                            -0.5 + 0.5 * k, ++nseed);
            for (int st : {2, 4})
                for (int k = 0; k < 3; ++k)
                    render_note(out, Voice::pluck, sample_at(bar, st), tones[k], eighth * 1.5, 0.08, 0.3, ++nseed);
            break;
        }

        // bass: root on the one, fifth half way, a walk into the next bar
        int broot = key.degree_midi(chord) - 24;
        render_note(out, Voice::bass, sample_at(bar, 0), broot, eighth * (s.beats == 3 ? 1.8 : 2.6), 0.34, 0, ++nseed);
        if (s.beats == 4) {
            render_note(out, Voice::bass, sample_at(bar, 4), key.degree_midi(chord + 4) - 24, eighth * 2.6, 0.28, 0, ++nseed);
            if (s.beat == Beat::calypso || s.beat == Beat::pop)
                render_note(out, Voice::bass, sample_at(bar, 7), broot + 12, eighth * 0.8, 0.2, 0, ++nseed);
        }

        // drums
        for (int st = 0; st < steps; ++st) {
            long t = sample_at(bar, st);
            switch (s.beat) {
            case Beat::pop:
                if (st == 0 || st == 4) render_drum(out, Drum::kick, t, 0.5, 0, ++nseed);
                if (st == 2 || st == 6) render_drum(out, Drum::snare, t, 0.25, 0.1, ++nseed);
                render_drum(out, Drum::hat, t, st % 2 ? 0.1 : 0.16, 0.3, ++nseed);
                break;
            case Beat::calypso:
                if (st == 0 || st == 3 || st == 4) render_drum(out, Drum::kick, t, 0.45, 0, ++nseed);
                if (st == 2 || st == 6) render_drum(out, Drum::clap, t, 0.22, -0.2, ++nseed);
                render_drum(out, Drum::shaker, t, 0.12, 0.4, ++nseed);
                // A quieter shaker half an eighth later turns the pattern into sixteenths.
                render_drum(out, Drum::shaker, t + long(eighth * sample_rate / 2), 0.07, 0.4, ++nseed);
                break;
            case Beat::soft:
                if (st == 0) render_drum(out, Drum::kick, t, 0.3, 0, ++nseed);
                if (st % 2 == 1) render_drum(out, Drum::shaker, t, 0.06, 0.3, ++nseed);
                break;
            case Beat::andes:
                if (st == 0 || st == 5) render_drum(out, Drum::kick, t, 0.42, 0, ++nseed);
                if (st == 2 || st == 3 || st == 6) render_drum(out, Drum::woodblock, t, 0.12, -0.3, ++nseed);
                render_drum(out, Drum::shaker, t, 0.07, 0.35, ++nseed);
                break;
            default:
                break;
            }
        }
    }

    // ambience beds
    if (s.ambience != Ambience::none) {
        size_t n = out.frames();
        std::vector<float> noise(n);
        Rng nr(s.seed + 1);
        for (float& v : noise) v = float(nr.range(-1, 1));
        if (s.ambience == Ambience::rain) {
            lowpass(noise, 3500);
            highpass(noise, 400);
            for (size_t i = 0; i < n; ++i) {
                out.left[i] += noise[i] * 0.09f;
                // The right side reads the same noise 3000 samples ahead, so the two sides differ
                // without a second array; the modulo wraps the index at the end of the loop.
                out.right[i] += noise[(i + 3000) % n] * 0.09f;
            }
            for (int d = 0; d < 40; ++d)
                render_note(out, Voice::bell, long(nr.range(0, double(n))), 96 + nr.below(8), 0.05, 0.03,
                            nr.range(-0.8, 0.8), ++nseed);
        } else {
            lowpass(noise, 500);
            for (size_t i = 0; i < n; ++i) {
                double t = double(i) / n;
                // t runs from 0 to 1 over the track and the sine makes two whole cycles, so the
                // swell ends where it began and does not jump at the loop point.
                float swell = float(0.5 + 0.5 * std::sin(2 * M_PI * 2 * t));
                out.left[i] += noise[i] * 0.12f * swell;
                out.right[i] += noise[(i + 7000) % n] * 0.12f * swell;
            }
            for (int d = 0; d < 24; ++d)
                render_note(out, Voice::bell, long(nr.range(0, double(n))), 100 + nr.below(5), 0.05, 0.025,
                            nr.range(-0.8, 0.8), ++nseed);
        }
    }
}

}  // namespace

void make_music(const std::filesystem::path& dir, const std::string& track)
{
    for (const Song& s : songs) {
        if (track != s.name) continue;
        // Must agree with the grid in compose(), or the loop would gain a gap or lose its end.
        // Sixteen 4-beat bars at 120 bpm give 32 s, the same as 128 eighths of 0.25 s.
        double seconds = s.progression.size() * s.beats * 60.0 / s.bpm;
        Track_Buffer buf(size_t(seconds * sample_rate), true);
        compose(s, buf);
        reverb(buf, s.reverb_wet, 0.78);
        // Comes after the reverb, which changes the loudness, so the level is set on the finished
        // mix.
        normalise(buf, 0.8);
        write_ogg(dir / (track + ".ogg"), buf, 0.25f);
        return;
    }
    throw std::runtime_error("no music named " + track);
}

}  // namespace assetgen
