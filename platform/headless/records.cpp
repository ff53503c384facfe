/*
 * Holds the single Records object, created on the first call.
 */
#include "platform/headless/records.hpp"

namespace plat::headless {

Records& Recorded() {
    static Records records;
    return records;
}

}  // namespace plat::headless
