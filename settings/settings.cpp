// tolvi.ini beside the program, and the desktop values of win.ini.
//
// Every option is read in a fixed order and checked at once; a value outside
// its range is replaced silently, so the rest of the saver can trust the
// record. Saving sets every key in the writer's order and replaces the file
// once; when that fails it answers 0 and the old file is as it was, so the
// dialog can tell the user.
#include "settings/settings.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/system/files.hpp"
#include "platform/system/profile.hpp"

namespace tolvi {
namespace {

int ReadInt(const char* section, const char* key, int defaultValue, const std::string& path) {
    return plat::GetPrivateProfileInt(section, key, defaultValue, path);
}

// A switch: anything but 0 or 1 becomes `replacement`.
int ReadSwitch(const char* section, const char* key, int defaultValue, int replacement, const std::string& path) {
    const int v = ReadInt(section, key, defaultValue, path);
    return v == 0 || v == 1 ? v : replacement;
}

// Both ends belong to the range: with 0 to 10, a value of 10 is kept and 11 gives `replacement`.
int ReadInRange(const char* section, const char* key, int defaultValue, int low, int high, int replacement,
                const std::string& path) {
    const int v = ReadInt(section, key, defaultValue, path);
    return v >= low && v <= high ? v : replacement;
}

// For options with no upper limit. FPSLIMITFRAME shows the two fallbacks apart: a missing key
// gives 30, while 0 in the file gives 1.
int ReadAtLeast(const char* section, const char* key, int defaultValue, int low, int replacement,
                const std::string& path) {
    const int v = ReadInt(section, key, defaultValue, path);
    return v >= low ? v : replacement;
}

// "75%" -> 0.75. A text without a leading number keeps the default share of
// one half; outside 0..1 also gives one half.
float ParseBlend(const char* text) {
    // The preset 50 survives when sscanf converts nothing. "150%" becomes 1.5, which is out of
    // range and so gives 0.5.
    int percent = 50;
    std::sscanf(text, "%d%%", &percent);
    const float fraction = static_cast<float>(percent / 100.0);
    return fraction < 0.0f || fraction > 1.0f ? 0.5f : fraction;
}

// Squares a fifth of the speed, so 5 is the neutral setting: 0 gives 0, 5 gives 1 and 10 gives 4.
float SpeedFactor(int speed) { return static_cast<float>(std::pow(speed * 0.2, 2)); }

// Collects every key of a save in the writer's order; the file is then
// rewritten once with all of them.
class Writer {
public:
    void Text(const char* section, const char* key, const char* value) { entries_.push_back({section, key, value}); }
    void Int(const char* section, const char* key, int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        Text(section, key, text);
    }
    // Nothing reaches the file before this call, so a save is either handed over whole or not at
    // all.
    bool Commit(const std::string& path) const { return plat::WritePrivateProfileStrings(entries_, path); }

private:
    std::vector<plat::ProfileValue> entries_;
};

// The order is fixed by MARINE, which is used as the index: 0 picks "Snow" and 1 "MarineSnow". The
// Section arrays in Settings follow the same order.
const char* const kSections[2] = {"Snow", "MarineSnow"};

}  // namespace

// The cut keeps the separator, so a file name can be appended directly. A path without any
// separator gives an empty string, and the file name then stands alone as a relative path.
std::string ProgramDir() {
    const std::string path = plat::ModuleFileName();
    const size_t cut = path.find_last_of(plat::kPathSeparator);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Fills gSettings from the named file and from win.ini, then derives the active values. It answers
// 1 even when the file is absent, since every key has a default.
int LoadSettings(const char* fileName) {
    const std::string path = ProgramDir() + fileName;
    Settings& s = gSettings;
    const char* t = "tolvi";

    s.MARINE = ReadSwitch(t, "MARINE", 0, 0, path);
    s.USEDESKTOP = ReadSwitch(t, "USEDESKTOP", 1, 1, path);
    s.GRAYSCALE = ReadSwitch(t, "GRAYSCALE", 0, 0, path);
    s.WALLPAPERONLY = ReadInRange(t, "WALLPAPERONLY", 0, 0, 2, 0, path);
    char blend[256];
    plat::GetPrivateProfileString(t, "WALLPAPERBLEND", "50%%", blend, sizeof blend, path);
    s.WALLPAPERBLEND = ParseBlend(blend);

    // These calls read win.ini, not the saver's own file. RenderWallpaper compares Wallpaper and
    // Pattern with this same default text to recognise "none", so the texts must stay equal.
    plat::GetProfileString("Desktop", "Wallpaper", "(なし)", s.Wallpaper, plat::WallpaperPathBytes());
    s.TileWallpaper = plat::GetProfileInt("Desktop", "TileWallpaper", 0);
    if (s.TileWallpaper != 0 && s.TileWallpaper != 1) s.TileWallpaper = 0;
    s.WallpaperStyle = plat::GetProfileInt("Desktop", "WallpaperStyle", 0);
    if (s.WallpaperStyle != 0 && s.WallpaperStyle != 1) s.WallpaperStyle = 0;
    plat::GetProfileString("Desktop", "Pattern", "(なし)", s.Pattern, sizeof s.Pattern);

    s.SHADE = ReadSwitch(t, "SHADE", 1, 1, path);
    // The file holds the two factors, each checked on its own, while the record keeps the product:
    // 5 and 3 become 15. SaveSettings divides again, so the stored 5 does not grow with each load
    // and save.
    s.SNOWNUM = ReadInRange(t, "SNOWNUM", 5, 0, 10, 5, path);
    s.SNOWNUMMULTI = ReadInRange(t, "SNOWNUMMULTI", 1, 1, 10, 1, path);
    s.SNOWNUM *= s.SNOWNUMMULTI;
    s.SNOWSIZE = ReadAtLeast(t, "SNOWSIZE", 1, 1, 1, path);
    s.CPUUSE = ReadInRange(t, "CPUUSE", 10, 0, 10, 10, path);
    s.FPSLIMITER = ReadInt(t, "FPSLIMITER", 1, path);
    s.FPSLIMITFRAME = ReadAtLeast(t, "FPSLIMITFRAME", 30, 1, 1, path);
    // The size, depth and force flags are taken as read. The dialog compares them with the mode
    // list and drops the forced size when no entry fits.
    s.WIDTH = ReadInt(t, "WIDTH", 640, path);
    s.HEIGHT = ReadInt(t, "HEIGHT", 480, path);
    s.COLORBIT = ReadInt(t, "COLORBIT", 16, path);
    s.FORCESIZE = ReadInt(t, "FORCESIZE", 1, path);
    s.FORCECOLORBIT = ReadInt(t, "FORCECOLORBIT", 1, path);
    s.SHOWFPS = ReadSwitch(t, "SHOWFPS", 0, 0, path);
    s.WAITVB = ReadSwitch(t, "WAITVB", 0, 0, path);
    s.SAVEAVI = ReadSwitch(t, "SAVEAVI", 0, 0, path);
    s.CHECKMOUSE = ReadSwitch(t, "CHECKMOUSE", 1, 1, path);
    s.CHECKKEYBOARD = ReadSwitch(t, "CHECKKEYBOARD", 1, 1, path);
    s.SHOWCAUTION = ReadSwitch(t, "SHOWCAUTION", 1, 1, path);

    s.SEPIA = ReadSwitch("Snow", "SEPIA", 1, 1, path);
    for (int i = 0; i < 2; ++i) {
        const char* section = kSections[i];
        // The expressions in i give each section its own fallback: 1 - 2 * i is 1 for "Snow" and
        // -1 for "MarineSnow".
        s.SectionFRAME[i] = ReadInRange(section, "FRAME", 1 - 2 * i, -1, 1, 1 - 2 * i, path);
        s.SectionBLOWUP[i] = ReadSwitch(section, "BLOWUP", 1 - i, 1 - i, path);
        // A missing key gives 5 for "Snow" and 0 for "MarineSnow"; a negative value gives 1 in
        // both.
        s.SectionMOVESPEED[i] = ReadAtLeast(section, "MOVESPEED", 5 - 5 * i, 0, 1, path);
        s.SectionFALLSPEED[i] = ReadAtLeast(section, "FALLSPEED", 5, 0, 1, path);
        // Here the missing and the bad value differ for "MarineSnow": no key gives 0, a value
        // outside -1 to 1 gives -1.
        s.SectionDIAMONDDUST[i] = ReadInRange(section, "DIAMONDDUST", 1 - i, -1, 1, 1 - 2 * i, path);
    }
    s.BLUE = ReadSwitch("MarineSnow", "BLUE", 1, 1, path);

    // ReadSwitch has limited MARINE to 0 or 1, so it is a valid index. The values below are copies
    // for the selected section; ReadDialog changes MARINE and the speeds without deriving them
    // again.
    const int m = s.MARINE;
    s.FRAME = s.SectionFRAME[m];
    s.BLOWUP = s.SectionBLOWUP[m];
    s.DIAMONDDUST = s.SectionDIAMONDDUST[m];
    s.MoveFactor = SpeedFactor(s.SectionMOVESPEED[m]);
    s.FallFactor = SpeedFactor(s.SectionFALLSPEED[m]);

    // Reads RES00, RES01 and so on until an entry comes out as all zeros, so a gap in the
    // numbering ends the list and later entries are not seen.
    s.ResolutionCount = 0;
    for (int k = 0; k < kMaxResolutions; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "RES%02d", k);
        char text[2048];
        plat::GetPrivateProfileString("tolvi res", key, "0,0,0", text, sizeof text, path);
        // A fresh Resolution starts at zero, and members that sscanf does not reach stay so. The
        // default "0,0,0" stops at the first comma, leaves all three at 0 and thereby ends the
        // loop.
        Resolution r;
        std::sscanf(text, "%dx%d,%dbit", &r.width, &r.height, &r.bits);
        if (r.width == 0 && r.height == 0 && r.bits == 0) break;
        s.ResolutionList[k] = r;
        s.ResolutionCount = k + 1;
    }
    // Clears what an earlier and longer list may have left behind the new end.
    for (int k = s.ResolutionCount; k < kMaxResolutions; ++k) s.ResolutionList[k] = Resolution{};
    return 1;
}

// Collects the whole record in a Writer and commits it at the end. The win.ini values and the
// derived ones are not written, as they come from elsewhere on each load.
int SaveSettings(const char* fileName) {
    Writer w;
    const Settings& s = gSettings;
    const char* t = "tolvi";

    w.Int(t, "MARINE", s.MARINE);
    w.Int(t, "USEDESKTOP", s.USEDESKTOP);
    w.Int(t, "GRAYSCALE", s.GRAYSCALE);
    w.Int(t, "WALLPAPERONLY", s.WALLPAPERONLY);
    char blend[24];
    // Rounded, not cut off, because a float can lie just below its percentage and would lose one
    // per cent with each load and save.
    std::snprintf(blend, sizeof blend, "%d%%", static_cast<int>(std::lround(s.WALLPAPERBLEND * 100.0)));
    w.Text(t, "WALLPAPERBLEND", blend);
    w.Int(t, "SHADE", s.SHADE);
    // A multiplier of 0 never comes from the file; the dialog could still set one.
    w.Int(t, "SNOWNUM", s.SNOWNUM / (s.SNOWNUMMULTI != 0 ? s.SNOWNUMMULTI : 1));
    w.Int(t, "SNOWNUMMULTI", s.SNOWNUMMULTI);
    w.Int(t, "SNOWSIZE", s.SNOWSIZE);
    w.Int(t, "CPUUSE", s.CPUUSE);
    w.Int(t, "FPSLIMITER", s.FPSLIMITER);
    w.Int(t, "FPSLIMITFRAME", s.FPSLIMITFRAME);
    w.Int(t, "WIDTH", s.WIDTH);
    w.Int(t, "HEIGHT", s.HEIGHT);
    w.Int(t, "COLORBIT", s.COLORBIT);
    w.Int(t, "FORCESIZE", s.FORCESIZE);
    w.Int(t, "FORCECOLORBIT", s.FORCECOLORBIT);
    w.Int(t, "SHOWFPS", s.SHOWFPS);
    w.Int(t, "WAITVB", s.WAITVB);
    w.Int(t, "SAVEAVI", s.SAVEAVI);
    w.Int(t, "CHECKMOUSE", s.CHECKMOUSE);
    w.Int(t, "CHECKKEYBOARD", s.CHECKKEYBOARD);
    w.Int(t, "SHOWCAUTION", s.SHOWCAUTION);

    w.Int("Snow", "SEPIA", s.SEPIA);
    // Both sections are written from their own arrays, so the one MARINE does not select keeps its
    // values as well.
    for (int i = 0; i < 2; ++i) {
        const char* section = kSections[i];
        w.Int(section, "FRAME", s.SectionFRAME[i]);
        w.Int(section, "BLOWUP", s.SectionBLOWUP[i]);
        w.Int(section, "MOVESPEED", s.SectionMOVESPEED[i]);
        w.Int(section, "FALLSPEED", s.SectionFALLSPEED[i]);
        w.Int(section, "DIAMONDDUST", s.SectionDIAMONDDUST[i]);
    }
    w.Int("MarineSnow", "BLUE", s.BLUE);

    // Keeps the loop inside ResolutionList whatever the count says.
    const int count = s.ResolutionCount < kMaxResolutions ? s.ResolutionCount : kMaxResolutions;
    for (int k = 0; k < count; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "res%02d", k);
        char value[64];
        const Resolution& r = s.ResolutionList[k];
        // This is the form LoadSettings scans, for example "800x600,16bit", so the two formats
        // must change together.
        std::snprintf(value, sizeof value, "%dx%d,%dbit", r.width, r.height, r.bits);
        w.Text("tolvi res", key, value);
    }
    // Uses the same folder as LoadSettings, so the same file name leads back to the same file.
    return w.Commit(ProgramDir() + fileName) ? 1 : 0;
}

}  // namespace tolvi
