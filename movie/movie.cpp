// Recording is not built yet: no movie can be opened, so there is never one
// to add frames to or to close.
#include "movie/movie.hpp"

namespace tolvi {

MovieState gMovie;

int StartMovie(const char*, const plat::Rect&, int, int) { return 0; }

void AddMovieFrame(const plat::Rect&) {}

void EndMovie() { gMovie.open = false; }

}  // namespace tolvi
