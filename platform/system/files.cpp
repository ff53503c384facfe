/*
 * Wraps file-system calls for the rest of the program. Some lookups are redirected through
 * ReadLocation to the user's copy, while others use the path as given. A shared operation counter
 * lets a test make one chosen operation fail.
 */
#include "platform/system/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/system/user_store.hpp"

namespace plat {
namespace {

std::string gOverride;
FileFaults gFileFaults;
int gFileOperations = 0;

std::string ReadOwnExecutable() {
    // readlink does not say how long the target is; grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // A completely filled buffer may hold a cut path, so only a shorter result is accepted.
        // readlink adds no closing zero, hence the explicit length.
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
    // Counted before the disk is touched, so an injected fault looks like a missing file.
    if (FileOperationFails()) return false;
    struct stat info{};
    return stat(ReadLocation(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0;
}

// Also false when the directory already exists, and missing parents are not created.
bool CreateDirectory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

// The user's copy of a file beside an installed program, when there is one.
bool DeleteFile(const std::string& path) { return unlink(ReadLocation(path).c_str()) == 0; }

bool ReadRegularFile(const std::string& path, size_t limit, std::string& out, std::string& why) {
    out.clear();
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the checks and the read concern the same file.
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
        ok = false;
    } else if (static_cast<uint64_t>(info.st_size) > limit) {
        why = "larger than " + std::to_string(limit) + " bytes";
        ok = false;
    }
    if (ok) {
        out.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                ok = false;
            }
            // Zero means the file ended before the size seen above; the resize below then trims
            // `out` to what was read, and that still counts as success.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        out.resize(done);
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

FileFaults& InjectedFileFaults() { return gFileFaults; }

void ResetFileFaults() {
    gFileFaults = FileFaults{};
    gFileOperations = 0;
}

int FileOperations() { return gFileOperations; }

// Counts first, so failAt = 2 fails the second call alone, and failAt = 0 matches none as the
// count starts at 1.
bool FileOperationFails() { return ++gFileOperations == gFileFaults.failAt; }

}  // namespace plat
