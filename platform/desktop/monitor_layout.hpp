// Where the program's picture goes on a root window that spans several
// monitors. Plain arithmetic over rectangles in root coordinates, so it is
// tested without a display; monitors.cpp asks the X server for the monitors.
#pragma once

#include <vector>

#include "platform/types.hpp"

namespace plat::desktop {

// A monitor and the block of it the picture is shown on (both in root
// coordinates).
struct PicturePlace {
    Rect monitor;
    Rect picture;
    bool operator==(const PicturePlace&) const = default;
};

// The monitors to show on: each clipped to the root (`rootWidth` x
// `rootHeight` at 0,0), empty ones and repeats (mirrored monitors) dropped,
// monitors[primary] first when `primary` names one; the whole root when
// none is left.
std::vector<Rect> UsableMonitors(const std::vector<Rect>& monitors, int primary, int rootWidth, int rootHeight);

// Where a picture of `width` x `height` goes. A picture of the program's
// whole screen (`screenWidth` x `screenHeight`, the root's size when the run
// started) is shown once as it is from the root's origin, over the monitors
// as they lie; any other size is shown on each monitor, scaled with its
// aspect kept and centred, black bars beside it. The primary monitor's
// place comes first. Empty for an empty picture.
std::vector<PicturePlace> PlacePicture(int width, int height, int screenWidth, int screenHeight,
                                       const std::vector<Rect>& monitors);

// The place a root point belongs to: the one whose monitor holds it, else
// the one whose monitor is nearest (the first of equals). Null when there
// is none.
const PicturePlace* PlaceAt(const std::vector<PicturePlace>& places, int x, int y);

// The parts of `area` outside every one of `blocks`, as rectangles that do
// not overlap: what is painted black around the pictures.
std::vector<Rect> Uncovered(const Rect& area, const std::vector<Rect>& blocks);

}  // namespace plat::desktop
