#include "platform/system/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/system/user_store.hpp"

namespace plat {
namespace {

std::string gOverride;

std::string ReadOwnExecutable() {
    // readlink does not say how long the target is; grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string ModuleFileName() {
    if (!gOverride.empty()) return gOverride;
    return ReadOwnExecutable();
}

void OverrideModuleFileName(const std::string& path) { gOverride = path; }

bool FileExists(const std::string& path) {
    struct stat info{};
    return stat(ReadLocation(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0;
}

bool CreateDirectory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

// The user's copy of a file beside an installed program, when there is one.
bool DeleteFile(const std::string& path) { return unlink(ReadLocation(path).c_str()) == 0; }

}  // namespace plat
