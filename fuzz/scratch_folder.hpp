// A folder of the target's own for the files it writes, in memory where
// /dev/shm is there, removed again when the run ends normally.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzzing {

inline std::string& ScratchPath() {
    static std::string path;
    return path;
}

inline std::string ScratchFolder(const char* name) {
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/tolvi_fuzz_" + name + "_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) continue;
        ScratchPath() = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchPath(), ignored);
        });
        return pattern;
    }
    std::abort();
}

}  // namespace fuzzing
