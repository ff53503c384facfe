#include "platform/system/hack_mode.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace plat {
namespace {

std::optional<HackRun> gRun;

// "--name" or "-name" -> "name"; anything else -> "".
std::string_view OptionName(std::string_view arg) {
    if (arg.size() > 2 && arg.substr(0, 2) == "--") return arg.substr(2);
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') return arg.substr(1);
    return {};
}

// A window id: 0x... in hexadecimal, else decimal; the whole text, not 0.
std::optional<uint64_t> ParseWindowId(const char* text) {
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+') return std::nullopt;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, hex ? 16 : 10);
    if (errno != 0 || end == text || *end != '\0' || v == 0) return std::nullopt;
    return static_cast<uint64_t>(v);
}

// A whole decimal number that fits an int.
std::optional<int> ParseInt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return std::nullopt;
    return static_cast<int>(v);
}

void Set(HackRun& run, const char* section, const char* key, const std::string& value) {
    run.settings.push_back({section, key, value});
}

}  // namespace

std::optional<HackRun> ParseHackCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow) {
    if (args.empty()) return std::nullopt;
    HackRun run;
    bool targetGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view name = OptionName(args[i]);
        const bool hasValue = i + 1 < args.size();
        if (name == "root") {
            // xscreensaver names the window it made for the hack; without it the
            // hack draws on the root window itself.
            if (const std::optional<uint64_t> id = ParseWindowId(xscreensaverWindow)) {
                run.target = HackRun::Target::Window;
                run.window = *id;
            } else {
                run.target = HackRun::Target::Root;
                run.window = 0;
            }
            targetGiven = true;
        } else if (name == "window-id") {
            if (!hasValue) return std::nullopt;
            const std::optional<uint64_t> id = ParseWindowId(args[++i].c_str());
            if (!id) return std::nullopt;
            run.target = HackRun::Target::Window;
            run.window = *id;
            targetGiven = true;
        } else if (name == "window") {
            run.target = HackRun::Target::OwnWindow;
            run.window = 0;
            targetGiven = true;
        } else if (name == "display") {
            if (!hasValue || args[i + 1].empty()) return std::nullopt;
            run.display = args[++i];
        } else if (name == "fps") {
            Set(run, "tolvi", "SHOWFPS", "1");
        } else if (name == "marine") {
            Set(run, "tolvi", "MARINE", "1");
        } else if (name == "delay" || name == "snow" || name == "size") {
            if (!hasValue) return std::nullopt;
            const std::optional<int> n = ParseInt(args[++i]);
            if (!n || *n < 0) return std::nullopt;
            if (name == "snow") {
                Set(run, "tolvi", "SNOWNUM", std::to_string(*n));
            } else if (name == "size") {
                Set(run, "tolvi", "SNOWSIZE", std::to_string(*n));
            } else if (*n == 0) {
                Set(run, "tolvi", "FPSLIMITER", "0");
            } else {
                // Frames per second of the limiter, rounded; at least one.
                const int fps = (1000000 + *n / 2) / *n;
                Set(run, "tolvi", "FPSLIMITER", "1");
                Set(run, "tolvi", "FPSLIMITFRAME", std::to_string(fps < 1 ? 1 : fps));
            }
        } else {
            return std::nullopt;
        }
    }
    // Options alone (say "--fps") are a hack run too; it then draws into a
    // window of its own, as every hack does when started by hand.
    if (!targetGiven) run.target = HackRun::Target::OwnWindow;
    // The run takes the target's size and depth.
    Set(run, "tolvi", "FORCESIZE", "0");
    Set(run, "tolvi", "FORCECOLORBIT", "0");
    // A hack runs whenever the user is away, behind xscreensaver's window,
    // where no compressor can be chosen and no Escape ends a recording: it
    // never records, whatever the file says.
    Set(run, "tolvi", "SAVEAVI", "0");
    return run;
}

void StartHackRun(const HackRun& run, const std::string& settingsFile) {
    gRun = run;
    SetProfileOverlay(settingsFile, run.settings);
}

const HackRun* CurrentHackRun() { return gRun ? &*gRun : nullptr; }

void EndHackRun() {
    gRun.reset();
    SetProfileOverlay("", {});
}

}  // namespace plat
