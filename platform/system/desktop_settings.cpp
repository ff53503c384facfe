/*
 * Reads the desktop's background settings and answers them as win.ini style text. A question first
 * passes the on/off switch, then reaches a result cached for the whole process, which is filled by
 * asking GNOME and Xfce in an order set by the environment. GNOME is read in-process through
 * GSettings, Xfce by running xfconf-query under a deadline; both fill the same DesktopBackground.
 * A reader returns nothing to let the other desktop be tried.
 */
#include "platform/system/desktop_settings.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/system/profile.hpp"

extern char** environ;

namespace plat {
namespace {

bool gEnabled = false;

// Handles ASCII letters only, so matching does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    // Adding on the left avoids an unsigned underflow when `part` is longer than `text`; the loop
    // then does not run.
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (SameName(text.substr(i, part.size()), part)) return true;
    return false;
}

// "#rgb", "#rrggbb", "#rrrgggbbb" or "#rrrrggggbbbb": the top eight bits of
// each channel.
bool ParseHexColour(std::string_view text, DesktopBackground& into) {
    if (text.empty() || text.front() != '#') return false;
    text.remove_prefix(1);
    // Leaves lengths 3, 6, 9 and 12, so one to four digits a channel, and a value never exceeds 16
    // bits.
    if (text.empty() || text.size() % 3 != 0 || text.size() > 12) return false;
    const size_t digits = text.size() / 3;
    int channel[3] = {};
    for (int c = 0; c < 3; ++c) {
        unsigned value = 0;
        for (size_t i = 0; i < digits; ++i) {
            const char ch = Lower(text[c * digits + i]);
            const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
            if (d < 0) return false;
            value = value << 4 | static_cast<unsigned>(d);
        }
        const int bits = static_cast<int>(digits) * 4;
        // Longer channels are shifted down: "abc" is 12 bits, and 0xabc >> 4 is 0xab. A single
        // digit is doubled by the factor 17: f is 15 * 17 = 255.
        channel[c] = static_cast<int>(bits >= 8 ? value >> (bits - 8) : value * 17);
    }
    // Written only after all digits have passed, so a bad text leaves `into` as it was.
    into.hasColour = true;
    into.red = channel[0];
    into.green = channel[1];
    into.blue = channel[2];
    return true;
}

// A local file's path from a URI (or a plain absolute path), its escapes
// undone into the file name's own bytes; "" for anything else, and for a
// path too long for the file system to open (cut, it could name another
// file).
std::string PathFromUri(const std::string& uri) {
    std::string result;
    if (!uri.empty() && uri.front() == '/') {
        result = uri;
    } else if (gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr)) {
        result = path;
        g_free(path);
    }
    // The longest path kept has kWallpaperPathBytes - 1 bytes, leaving room for the closing zero
    // in a buffer of that size.
    if (result.size() >= kWallpaperPathBytes) result.clear();
    return result;
}

// ---- GNOME ----------------------------------------------------------------

// A schema the settings can be made from: installed, and not relocatable.
GSettingsSchema* LookUpSchema(const char* id) {
    // The default source belongs to GLib and is not released here; a returned schema is a
    // reference the caller must unref.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    // A relocatable schema has no path of its own, and making settings from it without one would
    // abort the program.
    if (schema != nullptr && g_settings_schema_get_path(schema) == nullptr) {
        g_settings_schema_unref(schema);
        return nullptr;
    }
    return schema;
}

// One string key, or "" when the schema has no such key of string type.
std::string StringKey(GSettings* settings, GSettingsSchema* schema, const char* key) {
    // GSettings treats reading an unknown key as a programming error and aborts, so presence and
    // type are checked before the read.
    if (!g_settings_schema_has_key(schema, key)) return {};
    GSettingsSchemaKey* k = g_settings_schema_get_key(schema, key);
    const bool text = g_variant_type_equal(g_settings_schema_key_get_value_type(k), G_VARIANT_TYPE_STRING);
    g_settings_schema_key_unref(k);
    if (!text) return {};
    gchar* value = g_settings_get_string(settings, key);
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

// A missing schema or key counts as not dark, since StringKey then gives "".
bool PrefersDark() {
    GSettingsSchema* schema = LookUpSchema("org.gnome.desktop.interface");
    if (schema == nullptr) return false;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    const bool dark = StringKey(settings, schema, "color-scheme") == "prefer-dark";
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return dark;
}

// Returns nothing only when the background schema is missing. With the schema there, even an
// answer without a picture counts, and Xfce is not asked.
std::optional<DesktopBackground> ReadGnome() {
    GSettingsSchema* schema = LookUpSchema("org.gnome.desktop.background");
    if (schema == nullptr) return std::nullopt;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    DesktopBackground bg;
    bg.source = "GNOME";
    std::string uri = StringKey(settings, schema, "picture-uri");
    if (PrefersDark()) {
        const std::string dark = StringKey(settings, schema, "picture-uri-dark");
        // Without a dark picture the light one stays.
        if (!dark.empty()) uri = dark;
    }
    const std::string options = StringKey(settings, schema, "picture-options");
    if (options != "none") bg.wallpaper = PathFromUri(uri);
    bg.tileWallpaper = options == "wallpaper" ? 1 : 0;
    // The painter knows a single stretched style, so the scaling options all map to it; "centered"
    // leaves both numbers 0, which means centred.
    bg.wallpaperStyle =
        options == "stretched" || options == "scaled" || options == "zoom" || options == "spanned" ? 1 : 0;
    // The result can be ignored: on a bad colour hasColour stays false.
    ParseHexColour(StringKey(settings, schema, "primary-color"), bg);
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return bg;
}

// ---- Xfce -----------------------------------------------------------------

constexpr int kQueryMilliseconds = 2000;
constexpr size_t kQueryOutputLimit = size_t{1} << 20;

// Runs a program found on PATH with the given arguments (no shell) and
// returns what it wrote on standard output, or nothing when it could not be
// started, failed, or was not done within the deadline (it is then killed).
std::optional<std::string> RunQuery(const std::vector<std::string>& args,
                                    std::chrono::steady_clock::time_point deadline) {
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made below as
    // descriptor 1 lacks that flag and survives.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // The pointers borrow from `args`, which outlives the spawn call.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // posix_spawnp returns an error number and does not set errno; no child exists then, so there
    // is nothing to wait for.
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string out;
    bool complete = false;
    for (;;) {
        // Worked out anew on each pass, so interruptions and slow output cannot extend the
        // deadline. Less than a millisecond truncates to 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        // End of file arrives only once every write end is closed, which is why the parent closed
        // its own before the loop.
        if (n == 0) {
            complete = true;
            break;
        }
        // Output over the limit counts as a failure, not as a shortened answer: `complete` stays
        // false and the child is killed.
        if (out.size() + static_cast<size_t>(n) > kQueryOutputLimit) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    if (!complete) ::kill(pid, SIGKILL);
    int status = 0;
    // Runs for a killed child too, since an unreaped one would stay behind as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Blank lines are kept as empty strings.
        lines.push_back(line);
    }
    return lines;
}

// The numbers of a property's value: one line for a plain value; for an
// array, the lines after xfconf-query's heading.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> numbers;
    for (const std::string& line : Lines(text)) {
        char* end = nullptr;
        const double v = std::strtod(line.c_str(), &end);
        // The whole line must be one number, which drops headings and blank lines; infinities and
        // NaN are dropped so that the later conversions to int do not meet them.
        if (end != line.c_str() && *end == '\0' && std::isfinite(v)) numbers.push_back(v);
    }
    return numbers;
}

std::optional<DesktopBackground> ReadXfce() {
    // One deadline covers the listing and all the queries after it, so they share the two seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueryMilliseconds);
    const std::string channel = "xfce4-desktop";
    const std::optional<std::string> list = RunQuery({"xfconf-query", "-c", channel, "-l"}, deadline);
    if (!list) return std::nullopt;
    // The property names are per monitor ("monitor0", "monitorHDMI-1", ...);
    // the first monitor's first workspace in name order stands for the desktop.
    std::vector<std::string> images;
    constexpr std::string_view kTail = "/workspace0/last-image";
    for (const std::string& line : Lines(*list)) {
        // Accepts, for example, "/backdrop/screen0/monitorHDMI-1/workspace0/last-image"; rfind
        // with position 0 tests only the start of the line.
        if (line.rfind("/backdrop/screen0/", 0) == 0 && line.size() > kTail.size() &&
            line.compare(line.size() - kTail.size(), kTail.size(), kTail) == 0)
            images.push_back(line);
    }
    if (images.empty()) return std::nullopt;
    std::sort(images.begin(), images.end());
    // Cuts off the property name but keeps the slash before it, so `query` can append a sibling
    // such as "image-style".
    const std::string base = images.front().substr(0, images.front().size() - std::string_view("last-image").size());
    auto query = [&](const char* name) { return RunQuery({"xfconf-query", "-c", channel, "-p", base + name}, deadline); };

    DesktopBackground bg;
    bg.source = "Xfce";
    std::optional<std::string> image = query("last-image");
    // Without the picture property the whole read fails, while a missing style or colour only
    // leaves its default.
    if (!image) return std::nullopt;
    const std::vector<std::string> imageLines = Lines(*image);
    const std::string path = imageLines.empty() ? std::string() : PathFromUri(imageLines.front());
    // Styles: 0 none, 1 centred, 2 tiled, 3 stretched, 4 scaled, 5 zoomed,
    // 6 spanning the screens. A missing style is xfdesktop's default, zoomed.
    int style = 5;
    if (const std::optional<std::string> s = query("image-style")) {
        const std::vector<double> n = Numbers(*s);
        if (n.size() == 1) style = static_cast<int>(n.front());
    }
    if (style != 0) bg.wallpaper = path;
    bg.tileWallpaper = style == 2 ? 1 : 0;
    // A number outside 0 to 6 sets neither flag and so ends up centred.
    bg.wallpaperStyle = style >= 3 && style <= 6 ? 1 : 0;
    // The colour: four fractions (rgba1) in newer versions, four 16-bit
    // numbers (color1) in older ones.
    if (const std::optional<std::string> rgba = query("rgba1")) {
        const std::vector<double> n = Numbers(*rgba);
        if (n.size() >= 3) {
            bg.hasColour = true;
            int* channels[3] = {&bg.red, &bg.green, &bg.blue};
            // Clamping comes first so a stray value stays in 0 to 255; 0.5 gives 127.5, rounded to
            // 128.
            for (int c = 0; c < 3; ++c) *channels[c] = static_cast<int>(std::lround(std::clamp(n[c], 0.0, 1.0) * 255.0));
        }
    } else if (const std::optional<std::string> colour = query("color1")) {
        const std::vector<double> n = Numbers(*colour);
        if (n.size() >= 3) {
            bg.hasColour = true;
            int* channels[3] = {&bg.red, &bg.green, &bg.blue};
            // Keeps the top eight of 16 bits: 65535 becomes 255 and 32768 becomes 128.
            for (int c = 0; c < 3; ++c) *channels[c] = static_cast<int>(std::clamp(n[c], 0.0, 65535.0)) >> 8;
        }
    }
    return bg;
}

// Remembers a failed read as well, so a desktop without settings is not queried again.
const std::optional<DesktopBackground>& Cached() {
    static std::once_flag once;
    static std::optional<DesktopBackground> value;
    std::call_once(once, [] { value = ReadDesktopBackground(); });
    return value;
}

}  // namespace

std::optional<DesktopBackground> ReadDesktopBackground() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    const bool xfceFirst = current != nullptr && ContainsIgnoringCase(current, "xfce");
    // The environment only sets the order; the second reader runs when the first returned nothing.
    std::optional<DesktopBackground> bg = xfceFirst ? ReadXfce() : ReadGnome();
    if (!bg) bg = xfceFirst ? ReadGnome() : ReadXfce();
    return bg;
}

std::optional<std::string> DesktopSettingsValue(const char* section, const char* key) {
    // The switch is tested before Cached(), so nothing is read or started while it is off.
    if (!gEnabled || section == nullptr || key == nullptr) return std::nullopt;
    const std::optional<DesktopBackground>& bg = Cached();
    if (!bg) return std::nullopt;
    if (SameName(section, "Desktop")) {
        // An empty path falls through to "nothing", whereas the two numbers below are returned
        // even when 0.
        if (SameName(key, "Wallpaper") && !bg->wallpaper.empty()) return bg->wallpaper;
        if (SameName(key, "TileWallpaper")) return std::to_string(bg->tileWallpaper);
        if (SameName(key, "WallpaperStyle")) return std::to_string(bg->wallpaperStyle);
    } else if (SameName(section, "colors") && SameName(key, "Background") && bg->hasColour) {
        // Three decimals with spaces between, such as "0 78 152".
        return std::to_string(bg->red) + " " + std::to_string(bg->green) + " " + std::to_string(bg->blue);
    }
    return std::nullopt;
}

void EnableDesktopSettings(bool on) { gEnabled = on; }

}  // namespace plat
