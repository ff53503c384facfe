/*
 * Maps a string id to its fixed text by scanning a constant table from the start; the first match
 * wins.
 */
#include "resources/strings.hpp"

namespace tolvi {

namespace {

struct StringEntry {
    int id;
    const char* text;
};

constexpr StringEntry kStrings[] = {
    {kDescriptionString, "Tolvi Saver"},
};

}  // namespace

const char* LoadStringResource(int id) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) return entry.text;
    }
    return nullptr;
}

}  // namespace tolvi
