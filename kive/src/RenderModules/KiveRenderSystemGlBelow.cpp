// KiveRenderSystemGlBelow: the kept picture below a busy layer. Rain and snow
// move over the whole picture every frame, so a kept frame would be redrawn
// in full although what lies below them (scenery, holes, moles) changes in
// a few places. The frame is split where the busy layer begins: the part
// below is kept in a texture of its own and redrawn there only where it
// differs from the last frame's, then copied into the frame, and the busy
// layer with everything above it is drawn over the copy in full.
#include "RenderModules/KiveRenderSystemGl.h"

#include <algorithm>
#include <cstring>

namespace kive {

void Render_System_Gl::begin_busy_layer()
{
    // Only a frame still being recorded can be split; the first mark counts.
    if (recording_ && deferring_ && busy_from_ > entries_.size())
        busy_from_ = entries_.size();
}

void Render_System_Gl::release_below_buffers(bool delete_names)
{
    release_picture_target(Picture_Target{&below_color_, &below_buffer_, &below_depth_buffer_}, delete_names);
    below_width_ = below_height_ = 0;
    below_valid_ = false;
}

// The second texture at the frame's size, drawn through framebuffers like
// the frame's own, sharing its depth (only one of the two pictures is drawn
// at a time, and each from its own clear).
bool Render_System_Gl::prepare_below_buffers()
{
    if (!frame_buffer_ || !frame_depth_)
        return false;
    if (below_buffer_ && below_width_ == frame_width_ && below_height_ == frame_height_)
        return true;
    release_below_buffers(true);
    const bool made = make_picture_target(Picture_Target{&below_color_, &below_buffer_, &below_depth_buffer_},
                                          frame_width_, frame_height_);
    // Drawing goes on where it was.
    bind_frame_buffer(!current_depthless_);
    if (!made) {
        release_below_buffers(true);
        return false;
    }
    below_width_ = frame_width_;
    below_height_ = frame_height_;
    return true;
}

void Render_System_Gl::swap_frame_and_below()
{
    std::swap(frame_color_, below_color_);
    std::swap(frame_buffer_, below_buffer_);
    std::swap(frame_depth_buffer_, below_depth_buffer_);
}

bool Render_System_Gl::settle_over_kept_below()
{
    const std::size_t split = busy_from_;
    const std::size_t count = entries_.size();
    // The picture below must be whole from its own clear on, and what is
    // drawn over it must never fall behind it: its depth is not copied.
    if (split == 0 || !entries_.front().clear)
        return false;
    float below_near = -1e30f;
    float above_far = 1e30f;
    for (std::size_t i = 0; i < count; ++i) {
        const Kept_Entry& e = entries_[i];
        if (e.clear) {
            if (i >= split)
                return false; // a clear above would wipe the copy too
            continue;
        }
        for (const Render_Vertex& v : e.quad.v) {
            if (i < split)
                below_near = std::max(below_near, v.z);
            else
                above_far = std::min(above_far, v.z);
        }
    }
    if (above_far < below_near || !prepare_below_buffers())
        return false;

    const int w = frame_width_;
    const int h = frame_height_;
    below_valid_ = below_valid_ && below_filter_ == texture_filter_ &&
                   std::memcmp(below_matrix_, view_projection_, sizeof below_matrix_) == 0;
    std::vector<Kept_Entry> below(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(split));
    const std::vector<Pixel_Box> boxes =
        below_valid_
            ? changed_boxes(below, below_entries_, w, h, [this](const Render_Quad& quad) { return pixel_box(quad); })
            : std::vector<Pixel_Box>(1, Pixel_Box{0, 0, w, h});
    frame_stats_.kept_below = 1;
    for (const Pixel_Box& b : boxes)
        frame_stats_.redrawn_pixels += static_cast<unsigned>((b.x1 - b.x0) * (b.y1 - b.y0));
    frame_stats_.redrawn_rects = static_cast<unsigned>(boxes.size());

    // The part below, into its own picture.
    flush();
    swap_frame_and_below();
    bind_frame_buffer(!current_depthless_);
    draw_recorded(boxes, 0, split);
    flush();
    swap_frame_and_below();
    below_entries_.swap(below);
    below_valid_ = true;
    below_filter_ = texture_filter_;
    std::memcpy(below_matrix_, view_projection_, sizeof below_matrix_);

    // Copied into the frame as it is (both hold the picture the same way
    // up), then the rest drawn over it from a far depth, as after a clear.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, below_buffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_buffer_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
    depth_clear_pending_ = true;
    start_depth_free();
    draw_recorded(std::vector<Pixel_Box>(1, Pixel_Box{0, 0, w, h}), split, count);
    return true;
}

} // namespace kive
