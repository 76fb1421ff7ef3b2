// KiveFrameDamage: where a frame differs from the last one, for a render
// system that keeps its frames. Each frame is the list of what it drew, in
// order: clears and quads (with the change count of the quad's texture).
// The two lists are matched in order; what is left unmatched in either
// differs, and the tiles its quads touch are the parts to draw again. A quad
// that matches shows the same in both frames, and matched quads keep their
// order, so every pixel that only they touch comes out the same. Nothing
// here touches a device.
#pragma once

#include <functional>
#include <vector>

#include "KiveRenderSystem.h"

namespace kive {

// What a frame drew: a clear (the colour) or a quad.
struct Kept_Entry {
    bool clear;
    unsigned color;
    unsigned texture_changes; // of the quad's texture, when it was given
    Render_Quad quad;
};

// Pixels [x0, x1) x [y0, y1) of the frame, rows bottom up.
struct Pixel_Box {
    int x0, y0, x1, y1;
};

// The same clear, or the same quad of the same texels.
bool same_entry(const Kept_Entry& a, const Kept_Entry& b);

// The boxes where `now`, drawn from its first clear and scissored to them,
// over the picture `last` drew, gives the picture `now` drawn in full: at
// most twelve, or the whole frame when a part would not do (no clear first,
// a blend mode whose drawing depends on the one before, a clear that
// differs) or would be a quarter of the frame or more. `box_of` gives the
// pixels a quad can touch.
std::vector<Pixel_Box> changed_boxes(const std::vector<Kept_Entry>& now,
                                     const std::vector<Kept_Entry>& last, int w, int h,
                                     const std::function<Pixel_Box(const Render_Quad&)>& box_of);

} // namespace kive
