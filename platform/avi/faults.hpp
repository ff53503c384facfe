// Faults a test can inject into movie files.
#pragma once

#include <cstdint>

namespace plat::avi {

struct Faults {
    int64_t diskSpace = -1;        // bytes the disk holds for a movie file; -1: no limit
    int64_t failWritesAfter = -1;  // bytes written after which every write fails; -1: never
    bool failOpen = false;         // files cannot be created
    bool noCodecs = false;         // every codec fails to open
    int64_t segmentBytes = 0;      // size of an uncompressed movie's RIFF segments; 0: 1 GiB
};
Faults& InjectedFaults();
void ResetFaults();

}  // namespace plat::avi
