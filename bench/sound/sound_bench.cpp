// How much of the audio thread's time the mixer needs, per 1024-frame buffer.
#include "KiveSoundMixer.h"

#include "sound_fixtures.h"

#include <benchmark/benchmark.h>

namespace {

using kive::Sound_Mixer;
// Times the mixer with no audio output, calling mix() directly for one buffer per pass, and times
// decoding on its own. The mixing cases share report(), which turns passes into a speed relative
// to playback. Samples, streams and the mixer are set up before the timed loop.
constexpr std::size_t buffer_frames = 1024;

void report(benchmark::State& state)
{
    // Passes times 1024 / rate is the seconds of sound produced, and kIsRate divides that by the
    // time taken: 10 s of sound mixed in 0.1 s reads as 100.
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations()) * buffer_frames / kive::Mix_Format::rate, benchmark::Counter::kIsRate);
}

void BM_Mix32LoopingSamples(benchmark::State& state)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    kive::Sound_Sample sample(std::vector<std::int16_t>(44100 * 2, 1000));
    // Every channel loops, so none runs out however many passes the library chooses.
    for (int i = 0; i < Sound_Mixer::channel_count; ++i)
        mixer.set_loop(mixer.play_sample(i, &sample), true);
    std::vector<std::int16_t> out(buffer_frames * 2);
    for (auto _ : state) {
        mixer.mix(out.data(), buffer_frames);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_Mix32LoopingSamples);

void mix_stream(benchmark::State& state, int rate, int channels)
{
    // The stream loops as well, since a long run would otherwise reach the end of the clip and
    // time silence.
    sound_fixtures::Bytes ogg = sound_fixtures::make_ogg(rate, channels, rate * 5);
    auto stream = kive::Sound_Stream::from_memory(ogg.data(), ogg.size());
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    mixer.set_stream_loop(stream.get(), true);
    mixer.play_stream(Sound_Mixer::any_channel, stream.get());
    std::vector<std::int16_t> out(buffer_frames * 2);
    for (auto _ : state) {
        mixer.mix(out.data(), buffer_frames);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

void BM_MixOggStream44100Stereo(benchmark::State& state) { mix_stream(state, 44100, 2); }
BENCHMARK(BM_MixOggStream44100Stereo);

void BM_MixOggStream22050MonoResampled(benchmark::State& state) { mix_stream(state, 22050, 1); }
BENCHMARK(BM_MixOggStream22050MonoResampled);

void BM_DecodeOneSecondOggSample(benchmark::State& state)
{
    sound_fixtures::Bytes ogg = sound_fixtures::make_ogg(44100, 2, 44100);
    // Decoding itself is the timed work here, so each pass starts again from the same encoded
    // bytes.
    for (auto _ : state)
        benchmark::DoNotOptimize(kive::Sound_Sample::from_memory(ogg.data(), ogg.size()));
}
BENCHMARK(BM_DecodeOneSecondOggSample)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
