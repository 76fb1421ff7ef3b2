// Feeds arbitrary bytes to the PNG decoder as texture loading does (power-of-
// two canvas) and as a plain image. A decoded image must fill its canvas
// within bounds; anything else must be refused without a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RenderModules/KivePngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (bool power_of_two : {true, false}) {
        kive_utility::Png_Image image;
        std::string reason;
        if (!kive_utility::decode_png(data, size, power_of_two, image, &reason)) {
            if (image.pixels || reason.empty())
                __builtin_trap();
            continue;
        }
        if (image.width == 0 || image.height == 0 || image.width > image.canvas_width ||
            image.height > image.canvas_height || !image.pixels)
            __builtin_trap();
        // Touch both ends of the canvas so a short buffer shows under ASan.
        volatile std::uint32_t sink = image.pixels[0];
        sink = image.pixels[static_cast<std::size_t>(image.canvas_width) * image.canvas_height - 1];
        (void)sink;
    }
    return 0;
}
