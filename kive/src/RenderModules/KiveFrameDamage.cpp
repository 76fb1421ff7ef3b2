// KiveFrameDamage: matching two frames' lists and turning what differs into
// a few boxes of pixels.
#include "RenderModules/KiveFrameDamage.h"

#include <algorithm>
#include <cstring>

namespace kive {

namespace {

Pixel_Box joined(const Pixel_Box& a, const Pixel_Box& b)
{
    return Pixel_Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                     std::max(a.y1, b.y1)};
}

} // namespace

bool same_entry(const Kept_Entry& a, const Kept_Entry& b)
{
    if (a.clear || b.clear)
        return a.clear == b.clear && a.color == b.color;
    const Render_Quad& p = a.quad;
    const Render_Quad& q = b.quad;
    return p.texture == q.texture && a.texture_changes == b.texture_changes &&
           p.blend == q.blend && p.opaque == q.opaque && p.texel_exact == q.texel_exact &&
           p.opaque_inside == q.opaque_inside && p.opaque_or_clear == q.opaque_or_clear &&
           std::memcmp(p.v, q.v, sizeof p.v) == 0;
}

std::vector<Pixel_Box> changed_boxes(const std::vector<Kept_Entry>& now,
                                     const std::vector<Kept_Entry>& last, int w, int h,
                                     const std::function<Pixel_Box(const Render_Quad&)>& box_of)
{
    constexpr int tile = 32;
    const int columns = (w + tile - 1) / tile;
    const int rows = (h + tile - 1) / tile;
    // Only a frame that starts with a clear and only uses the blend modes
    // it names is drawn the same wherever it starts.
    bool all = now.empty() || !now.front().clear;
    for (const Kept_Entry& e : now)
        all = all || (!e.clear &&
                      (e.quad.blend < BLEND_DEFAULT || e.quad.blend > BLEND_COLOR_SUBTRACT));
    std::vector<char> damaged(static_cast<std::size_t>(columns) * rows, all ? 1 : 0);
    if (!all) {
        // The two lists are matched in order; what is left unmatched in
        // either differs, and where it touches is redrawn. A quad that
        // matches shows the same in both frames, and matched quads keep
        // their order, so every pixel only they touch comes out the same.
        auto mark = [&](const Kept_Entry& e) {
            if (e.clear) {
                all = true;
                return;
            }
            Pixel_Box box = box_of(e.quad);
            box.x0 = std::max(box.x0, 0);
            box.y0 = std::max(box.y0, 0);
            box.x1 = std::min(box.x1, w);
            box.y1 = std::min(box.y1, h);
            if (box.x0 >= box.x1 || box.y0 >= box.y1)
                return;
            for (int ty = box.y0 / tile; ty <= (box.y1 - 1) / tile; ++ty)
                for (int tx = box.x0 / tile; tx <= (box.x1 - 1) / tile; ++tx)
                    damaged[static_cast<std::size_t>(ty) * columns + tx] = 1;
        };
        // How far ahead a quad is looked for when the lists part: quads
        // come and go in runs (a mole's, the weather's), rarely far apart.
        constexpr std::size_t reach = 64;
        const std::size_t n = now.size();
        const std::size_t m = last.size();
        std::size_t i = 0;
        std::size_t j = 0;
        while ((i < n || j < m) && !all) {
            if (i < n && j < m && same_entry(now[i], last[j])) {
                ++i;
                ++j;
                continue;
            }
            // New quads before the next old one, or old quads gone before the next new one.
            std::size_t inserted = 0;
            std::size_t removed = 0;
            for (std::size_t k = 1; k <= reach && !inserted && !removed; ++k) {
                if (j < m && i + k < n && same_entry(now[i + k], last[j]))
                    inserted = k;
                else if (i < n && j + k < m && same_entry(now[i], last[j + k]))
                    removed = k;
            }
            if (inserted) {
                for (std::size_t k = 0; k < inserted; ++k)
                    mark(now[i + k]);
                i += inserted;
            } else if (removed) {
                for (std::size_t k = 0; k < removed; ++k)
                    mark(last[j + k]);
                j += removed;
            } else {
                // Changed in place (or no match near): both are redrawn.
                if (i < n)
                    mark(now[i++]);
                if (j < m)
                    mark(last[j++]);
            }
        }
        if (all)
            std::fill(damaged.begin(), damaged.end(), 1);
    }
    // Runs of damaged tiles per tile row, grown downwards over rows with
    // the same run: the rectangles to redraw (window pixels, rows bottom up).
    std::vector<Pixel_Box> boxes;
    std::vector<Pixel_Box> open;
    for (int ty = 0; ty < rows; ++ty) {
        std::vector<Pixel_Box> runs;
        for (int tx = 0; tx < columns; ++tx) {
            if (!damaged[static_cast<std::size_t>(ty) * columns + tx])
                continue;
            const int x0 = tx * tile;
            const int x1 = std::min(w, (tx + 1) * tile);
            if (!runs.empty() && runs.back().x1 == x0)
                runs.back().x1 = x1;
            else
                runs.push_back(Pixel_Box{x0, ty * tile, x1, std::min(h, (ty + 1) * tile)});
        }
        std::vector<Pixel_Box> next;
        for (Pixel_Box run : runs) {
            auto above = std::find_if(open.begin(), open.end(), [&run](const Pixel_Box& b) {
                return b.x0 == run.x0 && b.x1 == run.x1;
            });
            if (above != open.end()) {
                run.y0 = above->y0;
                open.erase(above);
            }
            next.push_back(run);
        }
        boxes.insert(boxes.end(), open.begin(), open.end());
        open.swap(next);
    }
    boxes.insert(boxes.end(), open.begin(), open.end());

    // Each part costs a pass of its own: past a few, the two whose joint
    // box adds the least area are joined. Parts are drawn the plain way
    // (the software rasteriser's straight copy of opaque pictures needs a
    // change of target), so past a quarter of the frame all of it is
    // cheaper to draw again.
    constexpr std::size_t most_boxes = 12;
    auto box_area = [](const Pixel_Box& b) {
        return static_cast<long long>(b.x1 - b.x0) * (b.y1 - b.y0);
    };
    while (boxes.size() > most_boxes) {
        std::size_t best_a = 0, best_b = 1;
        long long best_cost = -1;
        for (std::size_t p = 0; p < boxes.size(); ++p)
            for (std::size_t q = p + 1; q < boxes.size(); ++q) {
                const long long cost = box_area(joined(boxes[p], boxes[q])) -
                                       box_area(boxes[p]) - box_area(boxes[q]);
                if (best_cost < 0 || cost < best_cost) {
                    best_cost = cost;
                    best_a = p;
                    best_b = q;
                }
            }
        boxes[best_a] = joined(boxes[best_a], boxes[best_b]);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(best_b));
    }
    long long area = 0;
    for (const Pixel_Box& b : boxes)
        area += box_area(b);
    if (area * 4 > static_cast<long long>(w) * h)
        boxes.assign(1, Pixel_Box{0, 0, w, h});
    return boxes;
}

} // namespace kive
