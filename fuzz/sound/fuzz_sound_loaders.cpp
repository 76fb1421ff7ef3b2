// Arbitrary bytes as a sound file: decoded whole as a sample, and opened as a
// stream that is played (looping) through a mixer without a device. Mixing
// 8 blocks of 4096 frames is most of each run's time; with FUZZ_QUICK set
// (the smoke pass) one short block is mixed, which still runs every path of
// the stream's refill and the loop, so a short run gets through many inputs.
#include "KiveSoundMixer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Mix_Plan {
    int blocks;
    int frames;
};

const Mix_Plan& mix_plan()
{
    static const Mix_Plan plan = std::getenv("FUZZ_QUICK") ? Mix_Plan{2, 512} : Mix_Plan{8, 4096};
    return plan;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using kive::Sound_Mixer;
    std::unique_ptr<kive::Sound_Sample> sample = kive::Sound_Sample::from_memory(data, size);
    std::unique_ptr<kive::Sound_Stream> stream = kive::Sound_Stream::from_memory(data, size);
    if (!sample && !stream)
        return 0;
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    int effect = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    mixer.set_loop(effect, true);
    mixer.set_stream_loop(stream.get(), true);
    mixer.play_stream(Sound_Mixer::any_channel, stream.get());
    const Mix_Plan& plan = mix_plan();
    std::vector<std::int16_t> out(2 * static_cast<std::size_t>(plan.frames));
    for (int i = 0; i < plan.blocks; ++i)
        mixer.mix(out.data(), plan.frames);
    mixer.release(stream.get());
    mixer.release(sample.get());
    return 0;
}
