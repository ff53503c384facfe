// The saver's options, read from tolvi.ini beside the program, and the four
// desktop values of win.ini. Members are named by their INI keys.
#pragma once

#include <string>

#include "platform/system/profile.hpp"

namespace tolvi {

struct Resolution {
    int width = 0;
    int height = 0;
    int bits = 0;
};
constexpr int kMaxResolutions = 128;

struct Settings {
    // [tolvi]
    int MARINE = 0;
    int USEDESKTOP = 1;
    int GRAYSCALE = 0;
    int WALLPAPERONLY = 0;
    float WALLPAPERBLEND = 0.5f;  // fraction 0..1
    int SHADE = 1;
    int SNOWNUM = 5;              // kept as SNOWNUM x SNOWNUMMULTI: the flake-count unit N
    int SNOWNUMMULTI = 1;
    int SNOWSIZE = 1;
    int CPUUSE = 10;
    int FPSLIMITER = 1;
    int FPSLIMITFRAME = 30;
    int WIDTH = 640;
    int HEIGHT = 480;
    int COLORBIT = 16;
    int FORCESIZE = 1;
    int FORCECOLORBIT = 1;
    int SHOWFPS = 0;
    int WAITVB = 0;
    int SAVEAVI = 0;
    int CHECKMOUSE = 1;
    int CHECKKEYBOARD = 1;
    int SHOWCAUTION = 1;
    // [Snow] / [MarineSnow]
    int SEPIA = 1;
    int BLUE = 1;
    // Per section: index 0 "Snow", 1 "MarineSnow".
    int SectionFRAME[2] = {1, -1};
    int SectionBLOWUP[2] = {1, 0};
    int SectionMOVESPEED[2] = {5, 0};
    int SectionFALLSPEED[2] = {5, 5};
    int SectionDIAMONDDUST[2] = {1, 0};
    // Active values of the section MARINE selects, derived on every read.
    int FRAME = 1;
    int BLOWUP = 1;
    int DIAMONDDUST = 1;
    float MoveFactor = 1.0f;
    float FallFactor = 1.0f;
    // win.ini [Desktop], read only (CP932 texts; the wallpaper's path is the
    // file system's bytes, of any length it opens).
    char Wallpaper[plat::kWallpaperPathBytes] = "(なし)";
    int TileWallpaper = 0;
    int WallpaperStyle = 0;
    char Pattern[64] = "(なし)";
    // [tolvi res]
    Resolution ResolutionList[kMaxResolutions] = {};
    int ResolutionCount = 0;
};

extern Settings gSettings;

// The folder of the running program file, ending with the path separator.
std::string ProgramDir();

int LoadSettings(const char* fileName);
// 1 when the file was written, 0 when it could not be (nothing is lost: the
// old file stays as it was).
int SaveSettings(const char* fileName);

}  // namespace tolvi
