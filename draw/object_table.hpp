// The object table: every picture the library draws lives in one entry.
#pragma once

#include <cstdint>

#include "platform/display/display.hpp"
#include "platform/types.hpp"

namespace tolvi {

using ObjectId = int;
constexpr int kObjectCount = 110;
constexpr ObjectId kBuffer = 0;  // scratch of the screen's size (stretching copy)
constexpr ObjectId kScreen = 1;
constexpr ObjectId kFirstFreeObject = 2;

struct DrawObject {
    plat::dd::Surface* surface = nullptr;
    char name[32] = {};     // "*" for CreateObject entries; empty when free
    int32_t colorKey = 0;   // 0x00BBGGRR, or -1 for the top-left pixel
    uint16_t width = 0;
    uint16_t height = 0;
};

extern DrawObject gObjects[kObjectCount];
extern int32_t gKeyColor;

}  // namespace tolvi
