// The headless back end's controls, read from TOLVI_* environment variables.
//
// Every unusable value is reported (one line naming the variable) and the
// default is used instead; nothing here ever stops a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.hpp"

namespace plat::headless {

enum class ClockKind { Virtual, Real };

struct HostSpec {
    WindowId id = 0;
    int width = 0;
    int height = 0;
    bool operator==(const HostSpec&) const = default;
};

struct Config {
    bool desktopRequested = false;  // TOLVI_BACKEND=desktop
    int screenWidth = 1024;         // TOLVI_SCREEN=WIDTHxHEIGHTxBITS
    int screenHeight = 768;
    int screenBits = 32;
    std::string desktopPicture;     // TOLVI_DESKTOP: "" draws the built-in test picture
    std::string inputScript;        // TOLVI_INPUT: a file of timed input
    std::string dialogScript;       // TOLVI_DIALOG: a file of actions on the open dialog
    std::vector<HostSpec> hosts;    // TOLVI_HOSTS=ID:WxH[,ID:WxH]
    uint64_t maxFrames = 0;         // TOLVI_MAX_FRAMES: 0 for no limit
    uint64_t loseSurfacesEvery = 0;  // TOLVI_LOSE_SURFACES: every surface is lost after each N-th frame; 0 never
    ClockKind clock = ClockKind::Virtual;  // TOLVI_CLOCK=virtual|real
    std::optional<unsigned> seed;   // TOLVI_SEED
    std::string winIni;             // TOLVI_WININI
    std::string snapshot;           // TOLVI_SNAPSHOT: PNG written at the end
    std::string trace;              // TOLVI_TRACE: the trace file
};

// `environment` holds "NAME=VALUE" entries (other names are ignored). Each
// complaint is one line beginning with the variable's name.
Config ReadConfig(const std::vector<std::string>& environment, std::vector<std::string>& complaints);

// The process's own environment, as ReadConfig takes it.
std::vector<std::string> ProcessEnvironment();

}  // namespace plat::headless
