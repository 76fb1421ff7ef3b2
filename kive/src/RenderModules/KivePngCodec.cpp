// KivePngCodec: PNG decoding from memory and encoding to a file with libpng, in
// the engine's pixel form (32-bit 0xAARRGGBB).
#include "RenderModules/KivePngCodec.h"

#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kive_utility {

namespace {

// Turns PNG data into 32-bit pixel buffers and back, and accounts for the decoded memory.
// decode_png checks the signature and the chunk lengths, then lets decode_rows run libpng over a
// Memory_Reader; write_png_file drives encode_rows in the same way. libpng errors jump back into
// those two row functions, while the outer functions own the libpng structs and buffers and
// release them on either outcome. Pixel memory comes from allocate_pixels, which charges a
// process-wide atomic counter that Free_Deleter credits again.
struct Memory_Reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

// libpng calls this for its input and expects exactly count bytes or an error, since it has no way
// to report a short read.
void read_from_memory(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<Memory_Reader*>(png_get_io_ptr(png));
    // offset never passes size, so the subtraction cannot wrap, whereas offset + count could for a
    // huge count. png_error does not return, so the copy below runs only when the bytes exist.
    if (count > reader->size - reader->offset)
        png_error(png, "truncated data");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

// libpng reports through longjmp; the message is kept for the caller.
struct Error_Sink {
    char message[128] = "";
};

// libpng requires that an error handler does not return. The text is copied into the sink first,
// cut to 127 characters if longer, because the sink belongs to the caller and survives the jump.
void on_png_error(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<Error_Sink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message ? message : "error");
    png_longjmp(png, 1);
}

// Warnings are swallowed and processing goes on; without this handler libpng would print them to
// stderr.
void on_png_warning(png_structp, png_const_charp) {}

void set_reason(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
}

// The pointers live outside the setjmp frame: nothing that needs a destructor
// may sit between setjmp and a longjmp into it.
bool decode_rows(png_structp png, png_infop info, Png_Image& image, bool power_of_two,
                 std::vector<png_bytep>& rows, Error_Sink& sink, std::string* reason)
{
    // A libpng error in the calls below lands here a second time with a non-zero value, and the
    // sink then holds the message.
    if (setjmp(png_jmpbuf(png))) {
        set_reason(reason, sink.message);
        return false;
    }
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int color_type = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
    if (width == 0 || height == 0 || width > max_image_side || height > max_image_side) {
        set_reason(reason, "image size out of range");
        return false;
    }

    // Everything becomes 8-bit B, G, R, A bytes: a little-endian 0xAARRGGBB.
    png_set_expand(png);
    // Samples of 16 bits are cut to 8, otherwise a pixel would take 8 bytes and fail the row size
    // check below.
    png_set_strip_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // The 0xFF filler goes only to pixels that have no alpha of their own; transparency given by a
    // tRNS chunk has become real alpha through the expansion above.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below assume 4 bytes to a pixel: a 100-pixel row must be 400 bytes, and a
    // longer one would run over the next canvas row.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4u) {
        set_reason(reason, "unsupported pixel layout");
        return false;
    }

    image.width = width;
    image.height = height;
    // Each side is rounded on its own: a 100 x 40 image gets a 128 x 64 canvas.
    image.canvas_width = power_of_two ? next_power_of_two(width) : width;
    image.canvas_height = power_of_two ? next_power_of_two(height) : height;
    const std::size_t count = static_cast<std::size_t>(image.canvas_width) * image.canvas_height;
    bool over_budget = false;
    image.pixels = allocate_pixels(count, &over_budget);
    if (!image.pixels) {
        if (over_budget && reason)
            *reason = texture_budget_refusal(count * sizeof(std::uint32_t));
        else
            set_reason(reason, "out of memory");
        return false;
    }
    rows.resize(height);
    // Rows start canvas_width pixels apart, not width, so the columns to the right and the rows
    // below the image keep the zeros from allocation.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(image.pixels.get() +
                                              static_cast<std::size_t>(y) * image.canvas_width);
    png_read_image(png, rows.data());
    // Reads on to the end chunk; an error here still fails the decode although the pixels are
    // complete.
    png_read_end(png, nullptr);
    return true;
}

// Walks the chunk list before libpng sees it: every declared length must fit
// in what is left of the data, and ancillary chunks (text, profiles, private
// data: a lower-case first letter) stay small. libpng trusts a chunk's
// length far enough to take and clear that much memory before it finds the
// data missing, so a few forged bytes could cost gigabytes.
bool chunks_fit(const unsigned char* data, std::size_t size, std::string* reason)
{
    std::size_t at = 8; // after the signature
    while (at < size) {
        // The length and the type need 8 bytes, and this check also keeps size - at - 8 below from
        // wrapping.
        if (size - at < 8) {
            set_reason(reason, "truncated chunk");
            return false;
        }
        // PNG stores lengths with the highest byte first, whatever the machine's byte order.
        const std::uint32_t length = (std::uint32_t(data[at]) << 24) |
                                     (std::uint32_t(data[at + 1]) << 16) |
                                     (std::uint32_t(data[at + 2]) << 8) | data[at + 3];
        const unsigned char* type = data + at + 4;
        // The body and its CRC follow the length and the type.
        if (length > 0x7FFFFFFFu || std::size_t(length) + 4u > size - at - 8) {
            set_reason(reason, "chunk longer than the data");
            return false;
        }
        if ((type[0] & 0x20u) && length > max_ancillary_chunk) {
            set_reason(reason, "ancillary chunk too large");
            return false;
        }
        // Data after the end chunk is not examined.
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
        // 12 is the length, type and CRC fields of 4 bytes each. A header chunk with a 13-byte
        // body moves at from 8 to 33.
        at += 12u + length;
    }
    // No end chunk: libpng reports the truncation in its own words.
    return true;
}

} // namespace

namespace {

// Both counters are read and changed from several functions without a lock. Relaxed order is
// enough because they carry plain totals and publish no other data.
std::atomic<std::size_t> budget_bytes{default_texture_budget};
std::atomic<std::size_t> used_bytes{0};

// Takes bytes from the budget, all or nothing.
bool charge(std::size_t bytes)
{
    // If another thread changes the total in between, the exchange fails, reloads used, and the
    // limit is tested again with the new value.
    std::size_t used = used_bytes.load(std::memory_order_relaxed);
    do {
        const std::size_t budget = budget_bytes.load(std::memory_order_relaxed);
        // Testing bytes against the budget first keeps budget - bytes from wrapping. With a budget
        // of 512 MiB and 500 in use, 12 more pass and 13 are refused.
        if (bytes > budget || used > budget - bytes)
            return false;
    } while (!used_bytes.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

} // namespace

// bytes must equal what was charged for this block, or the total drifts. A null pointer credits
// nothing.
void Free_Deleter::operator()(void* p) const
{
    std::free(p);
    if (p)
        used_bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

// Lowering the budget below what is in use frees nothing; new charges are refused until enough
// buffers have gone.
void set_texture_budget(std::size_t bytes)
{
    budget_bytes.store(bytes ? bytes : default_texture_budget, std::memory_order_relaxed);
}

std::size_t texture_budget() { return budget_bytes.load(std::memory_order_relaxed); }

std::size_t texture_bytes_in_use() { return used_bytes.load(std::memory_order_relaxed); }

// Sizes are rounded down to whole MiB, and the totals are read at the time of this call, so
// another thread may have moved them since the refusal.
std::string texture_budget_refusal(std::size_t wanted_bytes)
{
    return "its " + std::to_string(wanted_bytes >> 20) + " MiB of pixels would pass the budget of " +
           std::to_string(texture_budget() >> 20) + " MiB for all pictures (" +
           std::to_string(texture_bytes_in_use() >> 20) +
           " MiB in use; TextureBudget in the [Render] section of Kive.cfg)";
}

Pixel_Buffer allocate_pixels(std::size_t count, bool* over_budget)
{
    if (over_budget)
        *over_budget = false;
    // The cap of 8192 x 8192 pixels, 256 MiB, also keeps the byte count below from overflowing.
    // over_budget stays false here, so the caller can tell this refusal from a full budget.
    if (count == 0 || count > static_cast<std::size_t>(max_image_side) * max_image_side)
        return Pixel_Buffer();
    const std::size_t bytes = count * sizeof(std::uint32_t);
    if (!charge(bytes)) {
        if (over_budget)
            *over_budget = true;
        return Pixel_Buffer();
    }
    // calloc leaves untouched pages unmapped, so a canvas costs only what is written.
    auto* pixels = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
    if (!pixels) {
        // The charge was taken before the allocation, so it has to be returned by hand: no buffer
        // exists whose deleter would do it.
        used_bytes.fetch_sub(bytes, std::memory_order_relaxed);
        return Pixel_Buffer();
    }
    return Pixel_Buffer(pixels, Free_Deleter{bytes});
}

// Powers of two stay as they are and 0 gives 1: 64 gives 64, 65 gives 128. The stop at 0x80000000
// prevents a shift to 0, which would loop forever.
unsigned next_power_of_two(unsigned value)
{
    unsigned p = 1;
    while (p < value && p < 0x80000000u)
        p <<= 1;
    return p;
}

bool is_png(const void* data, std::size_t size)
{
    return data && size >= 8 && png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) == 0;
}

bool decode_png(const void* data, std::size_t size, bool power_of_two, Png_Image& out,
                std::string* reason)
{
    // Emptying out first returns its old pixels to the budget before the new ones are charged, and
    // leaves it empty on every failure below.
    out = Png_Image();
    if (!is_png(data, size)) {
        set_reason(reason, "not a PNG image");
        return false;
    }
    if (!chunks_fit(static_cast<const unsigned char*>(data), size, reason))
        return false;
    // libpng keeps pointers to the sink and the reader, so both must live until the read struct is
    // destroyed.
    Error_Sink sink;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error,
                                             on_png_warning);
    if (!png) {
        set_reason(reason, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        set_reason(reason, "out of memory");
        return false;
    }
    png_set_user_limits(png, max_image_side, max_image_side);
    // Ancillary chunks (text, profiles) are capped so they cannot grow large.
    png_set_chunk_malloc_max(png, max_ancillary_chunk);
    Memory_Reader reader{static_cast<const unsigned char*>(data), size, 0};
    png_set_read_fn(png, &reader, read_from_memory);

    Png_Image image;
    std::vector<png_bytep> rows;
    const bool ok = decode_rows(png, info, image, power_of_two, rows, sink, reason);
    png_destroy_read_struct(&png, &info, nullptr);
    if (ok)
        out = std::move(image);
    return ok;
}

namespace {

bool encode_rows(png_structp png, png_infop info, std::FILE* file, const std::uint32_t* pixels,
                 unsigned width, unsigned height, unsigned pitch, Error_Sink& sink,
                 std::string* reason)
{
    if (setjmp(png_jmpbuf(png))) {
        set_reason(reason, sink.message);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The pixels lie in memory as B, G, R, A on a little-endian machine; this swap has to be set
    // before the first row is written.
    png_set_bgr(png);
    for (unsigned y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * pitch;
        png_write_row(png, reinterpret_cast<png_const_bytep>(row));
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool write_png_file(const std::string& file, const std::uint32_t* pixels, unsigned width,
                    unsigned height, unsigned pitch, std::string* reason)
{
    // pitch counts pixels, not bytes, and may exceed width to write part of a wider canvas.
    if (!pixels || width == 0 || height == 0 || pitch < width) {
        set_reason(reason, "nothing to write");
        return false;
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        set_reason(reason, "cannot open the file for writing");
        return false;
    }
    Error_Sink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error,
                                              on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info)
        ok = encode_rows(png, info, out, pixels, width, height, pitch, sink, reason);
    else
        set_reason(reason, "out of memory");
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    // Buffered data may reach the disk only at the close, so its failure counts as a write error.
    // The close runs in either case, but an earlier reason is kept.
    if (std::fclose(out) != 0 && ok) {
        set_reason(reason, "write error");
        ok = false;
    }
    // A failed write leaves no partial picture behind; the file is closed before it is removed.
    if (!ok)
        std::remove(file.c_str());
    return ok;
}

} // namespace kive_utility
