// KiveRenderTexture: a texture of the render system. A file texture reads and
// decodes its bytes when it is made (any thread may do that: neither touches
// the device) and goes to the device on the drawing thread at first use
// (ckeck_loaded). Textures are power-of-two
// sized; a decoded image sits at the top left, the rest transparent black.
// Pixels are 32-bit 0xAARRGGBB.
#pragma once

#include <string>
#include <vector>

#include "KiveTypes.h"

namespace kive {

/// One rectangle of texels of a texture that can show, and whether all of it is opaque.
// The part of a texture rectangle that can show: pieces (texels, y down)
// covering every texel that is not fully transparent, with a texel of margin
// so that filtering between texels is covered too. What lies outside them
// draws nothing, so a quad cut to them gives the same picture.
// "opaque" counts the margin a filter can reach; "opaque_inside" only the
// texels themselves, which is all that one texel to a pixel samples.
// "opaque_or_clear": every texel of it is fully opaque or fully clear, so
// drawn one texel to a pixel it needs no blending, only the alpha test.
struct Texel_Piece {
    int left, top, width, height;
    bool opaque;          // every texel it can sample is fully opaque
    bool opaque_inside;   // every texel of it is fully opaque
    bool opaque_or_clear; // every texel of it is fully opaque or fully clear
};
/// What of a texture rectangle can show, as texel pieces, so a quad can be cut down to them.
struct Texel_Cover {
    std::vector<Texel_Piece> pieces; // none: the rectangle shows nothing
    bool opaque = false;             // the whole rectangle, as one piece
    bool opaque_inside = false;
    bool opaque_or_clear = false;
};

/// A texture of the render system, made from an image file or empty; decoded on the drawing thread
/// when first used, lockable for direct pixel access.
class Render_Texture {
public:
    virtual ~Render_Texture();

    // The allocated (power-of-two) size; (0, 0) until decoded or created.
    virtual const Size& get_size() const = 0;
    virtual const Size& get_original_data_size() const = 0;
    // Direct pixel access to a rectangle (the whole texture when width or
    // height is 0). Rows of the returned area are get_pitch() bytes apart.
    // Null without a decoded texture, for a rectangle outside it, or while
    // already locked. Changes reach the device at unlock() unless read-only.
    virtual unsigned* lock(bool read_only, int left, int top, int width, int height) = 0;
    virtual void unlock() = 0;
    // Uploads the decoded file, or creates the blank texture, once. Throws
    // render_error "CreateTexture failed " with the file and the decoder's
    // reason when the bytes did not decode.
    virtual void ckeck_loaded() = 0;
    // A blank (transparent black) texture of at least width x height.
    virtual void create(int width, int height) = 0;
    // Reads the file's bytes through the root's current resource provider
    // and decodes them (a failure is reported at ckeck_loaded()).
    virtual void load_from_file(const std::string& file) = 0;
    // Decodes an image (PNG); throws render_error "CreateTexture failed "
    // followed by the texture's name and the decoder's reason.
    virtual void load_from_memory(const void* data, unsigned size) = 0;
    virtual void save_to_memory(void* data) = 0;
    // Writes the texture as a PNG file; throws render_error on failure.
    virtual void save_to_file(std::string file) = 0;
    // Bytes between rows of a locked area.
    virtual unsigned get_pitch() const = 0;
    // Where the rectangle of texels can show, worked out once for its
    // present pixels; null when not known (nothing may be cut).
    virtual const Texel_Cover* cover(int left, int top, int width, int height);
};

} // namespace kive
