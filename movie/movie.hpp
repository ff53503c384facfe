// Movie recording into tolvi.avi.
#pragma once

#include "platform/types.hpp"

namespace tolvi {

struct MovieState {
    bool open = false;
    plat::Rect RecordRect{-1, -1, -1, -1};  // (-1, -1, -1, -1): the whole screen
};
extern MovieState gMovie;

int StartMovie(const char* fileName, const plat::Rect& rect, int chooseCompressor, int framesPerSecond);
void AddMovieFrame(const plat::Rect& rect);
void EndMovie();

}  // namespace tolvi
