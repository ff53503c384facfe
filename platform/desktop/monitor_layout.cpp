/*
 * Decides which monitors show the picture, where on each it lies and what remains to be painted
 * black. UsableMonitors cleans the monitor list, PlacePicture turns it into places, and PlaceAt
 * and Uncovered answer questions about the result. Order carries meaning throughout: the primary
 * monitor is put first, and later steps keep that order.
 */
#include "platform/desktop/monitor_layout.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/desktop/geometry.hpp"

namespace plat::desktop {
namespace {

bool Empty(const Rect& r) { return r.Width() <= 0 || r.Height() <= 0; }

// Rectangles that do not meet give a negative or zero side, so callers test the result with Empty
// before using it.
Rect Intersection(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// How far the point is from the rectangle, squared (0 inside).
int64_t DistanceSquared(const Rect& r, int x, int y) {
    // The right edge is exclusive, hence the + 1: with right = 1920, x = 1919 is inside at 0 and x
    // = 1920 is 1 away.
    const int64_t dx = x < r.left ? int64_t{r.left} - x : x >= r.right ? int64_t{x} - r.right + 1 : 0;
    const int64_t dy = y < r.top ? int64_t{r.top} - y : y >= r.bottom ? int64_t{y} - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

}  // namespace

std::vector<Rect> UsableMonitors(const std::vector<Rect>& monitors, int primary, int rootWidth, int rootHeight) {
    const Rect root{0, 0, rootWidth, rootHeight};
    std::vector<Rect> usable;
    auto take = [&](const Rect& monitor) {
        const Rect clipped = Intersection(monitor, root);
        // Comparing after clipping also merges monitors that differ only outside the root.
        if (Empty(clipped) || std::find(usable.begin(), usable.end(), clipped) != usable.end()) return;
        usable.push_back(clipped);
    };
    if (primary >= 0 && primary < static_cast<int>(monitors.size())) take(monitors[primary]);
    // Meets the primary a second time; take drops it as a repeat.
    for (const Rect& monitor : monitors) take(monitor);
    if (usable.empty() && !Empty(root)) usable.push_back(root);
    return usable;
}

std::vector<PicturePlace> PlacePicture(int width, int height, int screenWidth, int screenHeight,
                                       const std::vector<Rect>& monitors) {
    if (width <= 0 || height <= 0) return {};
    if (width == screenWidth && height == screenHeight) {
        const Rect whole{0, 0, width, height};
        return {{whole, whole}};
    }
    std::vector<PicturePlace> places;
    for (const Rect& monitor : monitors) {
        const Rect fit = FitInside(width, height, monitor.Width(), monitor.Height());
        if (Empty(fit)) continue;
        // FitInside answers relative to the monitor's own corner, so its offset is added to get
        // root coordinates.
        places.push_back({monitor, {monitor.left + fit.left, monitor.top + fit.top, monitor.left + fit.right,
                                    monitor.top + fit.bottom}});
    }
    return places;
}

const PicturePlace* PlaceAt(const std::vector<PicturePlace>& places, int x, int y) {
    const PicturePlace* nearest = nullptr;
    int64_t best = 0;
    for (const PicturePlace& place : places) {
        const int64_t distance = DistanceSquared(place.monitor, x, y);
        // The strict comparison keeps the earlier place on a tie. The returned pointer refers into
        // `places` and lasts only while that vector is unchanged.
        if (nearest == nullptr || distance < best) {
            nearest = &place;
            best = distance;
        }
    }
    return nearest;
}

std::vector<Rect> Uncovered(const Rect& area, const std::vector<Rect>& blocks) {
    std::vector<Rect> left;
    if (!Empty(area)) left.push_back(area);
    // Each block is cut out of what the earlier ones left, so blocks may overlap. A 1920x1080 area
    // with a block from x = 240 to 1680 over its full height leaves two side strips; the empty
    // pieces above and below are dropped.
    for (const Rect& block : blocks) {
        if (Empty(block)) continue;
        std::vector<Rect> next;
        for (const Rect& r : left) {
            const Rect cut = Intersection(r, block);
            if (Empty(cut)) {
                next.push_back(r);
                continue;
            }
            // What lies above and below the cut spans the whole width; beside it, only the cut's rows.
            const Rect pieces[4] = {{r.left, r.top, r.right, cut.top},
                                    {r.left, cut.bottom, r.right, r.bottom},
                                    {r.left, cut.top, cut.left, cut.bottom},
                                    {cut.right, cut.top, r.right, cut.bottom}};
            for (const Rect& piece : pieces)
                if (!Empty(piece)) next.push_back(piece);
        }
        left = std::move(next);
    }
    return left;
}

}  // namespace plat::desktop
