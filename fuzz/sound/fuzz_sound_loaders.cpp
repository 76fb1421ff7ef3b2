// Arbitrary bytes as a sound file: decoded whole as a sample, and opened as a
// stream that is played (looping) through a mixer without a device.
#include "KiveSoundMixer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
    std::vector<std::int16_t> out(2 * 4096);
    for (int i = 0; i < 8; ++i)
        mixer.mix(out.data(), 4096);
    mixer.release(stream.get());
    mixer.release(sample.get());
    return 0;
}
