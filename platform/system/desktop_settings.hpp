// The desktop's own background settings, for users who have no win.ini.
//
// The saver paints the wallpaper from win.ini's [Desktop] values and the
// desktop colour of its [colors] section. Almost no Linux user has that file,
// so when it is not there the same values come from the desktop the user runs:
//   - GNOME and its relatives: GSettings org.gnome.desktop.background
//     (picture-uri, or picture-uri-dark when org.gnome.desktop.interface
//     color-scheme is "prefer-dark"; picture-options; primary-color);
//   - Xfce: the xfce4-desktop channel through xfconf-query (the first
//     monitor's first workspace).
// GNOME's settings are asked first, unless XDG_CURRENT_DESKTOP names Xfce; a
// desktop whose settings are not there (no schema, no xfconf-query, a query
// that fails or takes over two seconds) is skipped. Nothing is ever written.
//
// The answer is read once per process, at the first question.
#pragma once

#include <optional>
#include <string>

namespace plat {

struct DesktopBackground {
    std::string source;          // "GNOME" or "Xfce"
    std::string wallpaper;       // the picture's file path; "" for none
    int tileWallpaper = 0;       // 1: repeated from the top-left corner
    int wallpaperStyle = 0;      // 1: stretched over the screen
    bool hasColour = false;
    int red = 0, green = 0, blue = 0;
};

// A fresh read of the desktop's settings; nothing when no desktop's settings
// could be read.
std::optional<DesktopBackground> ReadDesktopBackground();

// The text win.ini would hold for `key` of `section` ("Desktop": Wallpaper,
// TileWallpaper, WallpaperStyle; "colors": Background as "red green blue"),
// names matched without regard to case, from the first read of the desktop's
// settings. Nothing for a key the desktop does not give (the caller's
// default then holds), and nothing at all unless the program turned the
// desktop's settings on.
std::optional<std::string> DesktopSettingsValue(const char* section, const char* key);

// Off until the program turns it on, so tests never see the machine's own
// desktop settings.
void EnableDesktopSettings(bool on);

}  // namespace plat
