// The seed for the C library's rand(): the time, unless the back end fixes it
// (headless: TOLVI_SEED) so that a run is repeatable.
#pragma once

namespace plat {

unsigned RandomSeed();

}  // namespace plat
