/*
 * Yields the fixed seed if there is one, else the clock in whole seconds.
 */
#include "platform/system/random.hpp"

#include <ctime>

#include "platform/headless/headless.hpp"

namespace plat {

unsigned RandomSeed() {
    if (const auto seed = headless::FixedSeed()) return *seed;
    return static_cast<unsigned>(time(nullptr));
}

}  // namespace plat
