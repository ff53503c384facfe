/*
 * Turns NAME=VALUE entries that begin with TOLVI_ into a Config, starting from its defaults.
 * ReadConfig filters and splits the entries and passes each to Reader::Read, which picks the
 * control by its name; the screen and host values have parsers of their own. A value that cannot
 * be used leaves its field as it was and adds a line to the caller's list of complaints. Because
 * the entries come in as a plain list, ProcessEnvironment is just one possible source.
 */
#include "platform/headless/config.hpp"

#include <unistd.h>

#include <set>

#include "platform/gdi/pixels.hpp"
#include "platform/headless/parse.hpp"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace plat::headless {
namespace {

constexpr std::string_view kPrefix = "TOLVI_";

// Names kept for controls that later parts of the program read themselves.
constexpr std::string_view kReservedPrefixes[] = {"TOLVI_DIALOG", "TOLVI_COMPRESSOR", "TOLVI_NO_SHM", "TOLVI_NO_RENDER",
                                                    "TOLVI_NO_PRESENT"};

// substr shortens the count when the text is shorter than the prefix, so such a text compares
// unequal and nothing is thrown.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

struct Reader {
    // Refers to the caller's list, which must outlive the reader.
    std::vector<std::string>& complaints;

    void Complain(std::string_view name, std::string_view value, std::string_view why) {
        complaints.push_back(std::string(name) + "=" + std::string(value) + ": " + std::string(why));
    }

    void Screen(std::string_view value, Config& config) {
        // WIDTHxHEIGHTxBITS
        const size_t last = value.rfind('x');
        int width = 0;
        int height = 0;
        // The last 'x' separates the depth from the size: "800x600x16" splits into "800x600" and
        // "16".
        if (last != std::string_view::npos && ParseSize(value.substr(0, last), kMaxSide, width, height)) {
            const auto bits = ParseUnsigned(value.substr(last + 1), 32);
            if (bits && (*bits == 8 || *bits == 16 || *bits == 24 || *bits == 32)) {
                // The three fields are set together once size and depth have both passed, so a bad
                // depth cannot leave a new size with the old depth.
                config.screenWidth = width;
                config.screenHeight = height;
                config.screenBits = static_cast<int>(*bits);
                return;
            }
        }
        Complain("TOLVI_SCREEN", value,
                 "expected WIDTHxHEIGHTxBITS with sides 1..16384 and bits 8, 16, 24 or 32; using 1024x768x32");
    }

    // Treats each entry of the comma list on its own: a bad one is reported and skipped, and the
    // rest still count.
    void Hosts(std::string_view value, Config& config) {
        std::set<WindowId> seen;
        size_t start = 0;
        // The comparison includes the end so that an empty entry after a trailing comma is
        // reported too. For "1:64x48," the second round starts at 8, the length, finds nothing,
        // and moves start to 9, which ends the loop.
        while (start <= value.size()) {
            size_t comma = value.find(',', start);
            if (comma == std::string_view::npos) comma = value.size();
            const std::string_view entry = value.substr(start, comma - start);
            start = comma + 1;
            const size_t colon = entry.find(':');
            int width = 0;
            int height = 0;
            const auto id = colon == std::string_view::npos ? std::nullopt : ParseUnsigned(entry.substr(0, colon), 0x7FFFFFFF);
            if (!id || *id == 0 || !ParseSize(entry.substr(colon + 1), kMaxSide, width, height)) {
                Complain("TOLVI_HOSTS", value,
                         "entry '" + std::string(entry) + "' is not ID:WxH (ID 1..2147483647, sides 1..16384); skipped");
                continue;
            }
            // An ID is recorded only after its size has passed, so in "5:bad,5:64x48" the second
            // entry is accepted and not called a duplicate.
            if (!seen.insert(static_cast<WindowId>(*id)).second) {
                Complain("TOLVI_HOSTS", value, "host " + std::to_string(*id) + " given twice; the first is kept");
                continue;
            }
            config.hosts.push_back({static_cast<WindowId>(*id), width, height});
        }
    }

    void Read(std::string_view name, std::string_view value, Config& config) {
        // An empty backend name is let through so that it gets the message listing the accepted
        // names.
        if (value.empty() && name != "TOLVI_BACKEND") {
            Complain(name, value, "empty; ignored");
            return;
        }
        if (name == "TOLVI_BACKEND") {
            if (value == "desktop") {
                config.desktopRequested = true;
            } else if (value != "headless") {
                Complain(name, value, "expected headless or desktop; using headless");
            }
        } else if (name == "TOLVI_SCREEN") {
            Screen(value, config);
        } else if (name == "TOLVI_DESKTOP") {
            config.desktopPicture = value;
        } else if (name == "TOLVI_INPUT") {
            config.inputScript = value;
        } else if (name == "TOLVI_DIALOG") {
            config.dialogScript = value;
        } else if (name == "TOLVI_HOSTS") {
            Hosts(value, config);
        } else if (name == "TOLVI_MAX_FRAMES") {
            const auto frames = ParseUnsigned(value, UINT32_MAX);
            // Zero is refused because 0 in the Config already stands for no limit.
            if (frames && *frames > 0) {
                config.maxFrames = *frames;
            } else {
                Complain(name, value, "expected a number of frames 1..4294967295; no limit");
            }
        } else if (name == "TOLVI_LOSE_SURFACES") {
            const auto frames = ParseUnsigned(value, UINT32_MAX);
            if (frames && *frames > 0) {
                config.loseSurfacesEvery = *frames;
            } else {
                Complain(name, value, "expected a number of frames 1..4294967295; no surface is lost");
            }
        } else if (name == "TOLVI_CLOCK") {
            if (value == "virtual") {
                config.clock = ClockKind::Virtual;
            } else if (value == "real") {
                config.clock = ClockKind::Real;
            } else {
                Complain(name, value, "expected virtual or real; using virtual");
            }
        } else if (name == "TOLVI_SEED") {
            const auto seed = ParseUnsigned(value, UINT32_MAX);
            // Zero is a valid seed, which is why the field is optional: it keeps a given 0 apart
            // from no seed at all.
            if (seed) {
                config.seed = static_cast<unsigned>(*seed);
            } else {
                Complain(name, value, "expected a number 0..4294967295; seeding from the time");
            }
        } else if (name == "TOLVI_WININI") {
            config.winIni = value;
        } else if (name == "TOLVI_SNAPSHOT") {
            config.snapshot = value;
        } else if (name == "TOLVI_TRACE") {
            config.trace = value;
        } else {
            // Reached only by names not handled above. TOLVI_DIALOG itself was taken earlier, so
            // here its prefix covers longer names that start with it.
            for (std::string_view reserved : kReservedPrefixes) {
                if (StartsWith(name, reserved)) return;
            }
            Complain(name, value, "unknown control; ignored");
        }
    }
};

}  // namespace

// Entries are applied in order, so if a single-value control appears twice, the last usable value
// stands.
Config ReadConfig(const std::vector<std::string>& environment, std::vector<std::string>& complaints) {
    Config config;
    Reader reader{complaints};
    for (const std::string& entry : environment) {
        const std::string_view text = entry;
        if (!StartsWith(text, kPrefix)) continue;
        // The first '=' ends the name, so the value may contain more of them, as a path can. An
        // entry without one is passed over silently.
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        reader.Read(text.substr(0, equals), text.substr(equals + 1), config);
    }
    return config;
}

std::vector<std::string> ProcessEnvironment() {
    std::vector<std::string> entries;
    // Copies the strings, so later changes to the environment do not reach the list.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

}  // namespace plat::headless
