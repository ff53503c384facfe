// INI ("profile") files with the semantics the saver relies on:
// - section and key names match without regard to case (ASCII);
// - an integer is the leading signed decimal number of the value; a value
//   with no number reads 0, a missing key the default;
// - a string is read up to the buffer's size less one byte, NUL-terminated;
// - a write sets one key in its section, creating key, section and file as
//   needed, and keeps every other line (comments, unknown keys, order);
// - LF and CRLF files both read; bytes are kept as they are (CP932 survives);
// - a write goes to a temporary file beside the old one, which is then renamed
//   over it, so a failed write never leaves a half-written file. The result
//   tells the caller whether the file was written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace plat {

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const std::string& file);
// Copies the value (or the default) into out[0..size-1], always NUL-terminated
// when size > 0. Returns the number of bytes copied, terminator not counted.
size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                               size_t size, const std::string& file);
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file);

// One key's value in a section.
struct ProfileValue {
    std::string section;
    std::string key;
    std::string value;
};

// Several keys set in one step: the file is read once, every value is applied
// in order by the rules of WritePrivateProfileString, and the result replaces
// the file once. False when it could not be written (the file is then exactly
// as it was, and no temporary file is left). An existing file that may not be
// written (its own permissions say so) is refused; a replaced file keeps its
// mode, and its owner where that can be given.
bool WritePrivateProfileStrings(const std::vector<ProfileValue>& values, const std::string& file);

// Values laid over one file for the run: reads of `file` (the path exactly as
// the readers name it) see them in place of the file's own; writes are not
// affected. An empty list removes the overlay.
void SetProfileOverlay(const std::string& file, const std::vector<ProfileValue>& values);

// win.ini: read only. Its path comes from the back end (headless:
// TOLVI_WININI; default $XDG_CONFIG_HOME/tolvi/win.ini, else
// ~/.config/tolvi/win.ini). A missing file gives every default, or, once
// the program has turned them on, the desktop's own background settings
// (desktop_settings.hpp).
int GetProfileInt(const char* section, const char* key, int defaultValue);
size_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* out, size_t size);

// win.ini [Desktop] Wallpaper: a buffer of kWallpaperPathBytes holds any
// path the file system opens (names are bytes, kept as they are: a UTF-8
// name stays UTF-8 among the program's CP932 texts). Of a win.ini file's
// value at most 259 bytes are kept, as its readers always kept; a path from
// the desktop's own settings is kept whole. WallpaperPathBytes() is the
// size, terminator included, to read it with now.
constexpr size_t kWallpaperPathBytes = 4096;
size_t WallpaperPathBytes();
void SetWinIniPath(const std::string& path);
std::string WinIniPath();

}  // namespace plat
