// KivePngCodec: PNG decoding from memory and encoding to a file with libpng,
// in the engine's pixel form (32-bit 0xAARRGGBB). Decoding can place the
// image at the top left of a power-of-two canvas, the rest transparent black,
// which is how textures hold images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace kive_utility {

// Decoded pixels of every texture count against one budget for the whole
// process: each picture is limited in size, but many pictures together
// (forged small files of large empty images) must not take all memory.
// The buffer gives its bytes back to the budget when it is freed.
struct Free_Deleter {
    std::size_t bytes = 0;
    void operator()(void* p) const;
};
using Pixel_Buffer = std::unique_ptr<std::uint32_t[], Free_Deleter>;

// The default: the game's own pictures take a small part of it.
constexpr std::size_t default_texture_budget = std::size_t(512) << 20;
// Sets the budget in bytes (0 keeps the default); pixels already held stay.
void set_texture_budget(std::size_t bytes);
std::size_t texture_budget();
// Bytes of decoded pixels held now.
std::size_t texture_bytes_in_use();
// Why allocate_pixels last refused a size that fits a picture: the budget.
std::string texture_budget_refusal(std::size_t wanted_bytes);

// Zero-filled pixels (transparent black); null when the size is too large
// or the budget has no room for it (over_budget is then set when given).
Pixel_Buffer allocate_pixels(std::size_t count, bool* over_budget = nullptr);

struct Png_Image {
    unsigned width = 0;         // the image
    unsigned height = 0;
    unsigned canvas_width = 0;  // the buffer (>= the image)
    unsigned canvas_height = 0;
    Pixel_Buffer pixels;        // canvas_width x canvas_height, rows top down
};

// The largest side we accept; larger images are refused before any pixel
// memory is taken, so a forged header cannot exhaust memory.
constexpr unsigned max_image_side = 8192;
// The largest ancillary chunk (text, colour profile, private data) accepted;
// the image data itself is bounded by the image size.
constexpr unsigned max_ancillary_chunk = 1u << 20;

unsigned next_power_of_two(unsigned value);

// True for data that starts with the PNG signature.
bool is_png(const void* data, std::size_t size);

// Decodes a PNG; with power_of_two the canvas is rounded up. On failure
// returns false with a reason and leaves out empty.
bool decode_png(const void* data, std::size_t size, bool power_of_two, Png_Image& out,
                std::string* reason = nullptr);

// Writes width x height pixels whose rows are pitch pixels apart.
bool write_png_file(const std::string& file, const std::uint32_t* pixels, unsigned width,
                    unsigned height, unsigned pitch, std::string* reason = nullptr);

} // namespace kive_utility
