#include "platform/system/user_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/system/files.hpp"

namespace plat {
namespace {

ProgramFolderAccess gAccess = ProgramFolderAccess::Probe;

std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* pw = ::getpwuid(::getuid());
    if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') return pw->pw_dir;
    return {};
}

// $XDG_CONFIG_HOME when it is absolute (a relative one is to be ignored),
// else ~/.config.
std::string ConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return config;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

// The value of XDG_VIDEOS_DIR in user-dirs.dirs: a quoted path, either
// absolute or "$HOME/..."; anything else is ignored, as xdg-user-dirs does.
std::string VideosFromUserDirs(const std::string& home) {
    const std::string config = ConfigHome();
    if (config.empty()) return {};
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        std::string_view s(line);
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        constexpr std::string_view kKey = "XDG_VIDEOS_DIR=\"";
        if (s.substr(0, kKey.size()) != kKey) continue;
        s.remove_prefix(kKey.size());
        std::string value;
        bool closed = false;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                value += s[++i];
            } else if (s[i] == '"') {
                closed = true;
                break;
            } else {
                value += s[i];
            }
        }
        if (!closed) continue;
        constexpr std::string_view kHome = "$HOME";
        if (value.compare(0, kHome.size(), kHome) == 0 &&
            (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            value = home + value.substr(kHome.size());
        } else if (value.empty() || value.front() != '/') {
            continue;
        }
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        found = value;  // the last line wins, as when the file is sourced
    }
    return found;
}

bool InstalledFolder(const std::string& folder) {
    switch (gAccess) {
        case ProgramFolderAccess::Writable: return false;
        case ProgramFolderAccess::ReadOnly: return true;
        case ProgramFolderAccess::Probe: break;
    }
    if (folder == "/usr" || folder.rfind("/usr/", 0) == 0) return true;
    if (::access(folder.c_str(), W_OK) == 0) return false;
    // A folder that is missing stays as it is: writes fail there as before.
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// True when `path` names a file directly in the program's folder.
bool BesideProgram(const std::string& path) {
    const std::string folder = FolderOf(path);
    if (folder.empty() || NameOf(path).empty()) return false;
    return folder == FolderOf(ModuleFileName());
}

// True when `path` names a file directly in the program's folder and that
// folder is installed.
bool MovedPath(const std::string& path) { return BesideProgram(path) && InstalledFolder(FolderOf(path)); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}


bool IsMovie(const std::string& name) {
    constexpr std::string_view kExt = ".avi";
    if (name.size() <= kExt.size()) return false;
    std::string tail = name.substr(name.size() - kExt.size());
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == kExt;
}

// Pictures were made for a file system that ignores case, so their names
// turn up as TOLVI_L.BMP or Tolvi_l.bmp (the mascot's have no ending at all).
// Every file beside the program but the settings and the movies, which are
// also written, is a picture.
bool IsPicture(const std::string& name) {
    constexpr std::string_view kIni = ".ini";
    const bool settings =
        name.size() > kIni.size() && SameIgnoringCase(std::string_view(name).substr(name.size() - kIni.size()), kIni);
    return !settings && !IsMovie(name);
}

std::string StoreFolderFor(const std::string& name) {
    return IsMovie(name) ? UserVideosFolder() : UserSettingsFolder();
}

bool Exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// mkdir -p; the folders it makes get `mode`.
bool MakeFolders(const std::string& folder, mode_t mode) {
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = FolderOf(folder);
    if (!parent.empty() && !MakeFolders(parent, mode)) return false;
    if (::mkdir(folder.c_str(), mode) == 0) return true;
    return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies a regular file through a temporary file renamed into place, so a
// failed copy leaves no user copy behind.
bool CopyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    std::string temp = to + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int out = ::mkstemp(name.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    temp = name.data();
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(out, 0666 & ~mask) == 0;
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), to.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// The file `name` in `folder`: the exact name when it is there, else (for a
// picture) a name that differs only in case. Of several such names the first
// in byte order is taken, so the choice does not depend on the directory's
// order. "" when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    const std::string exact = folder + "/" + name;
    if (Exists(exact)) return exact;
    if (!IsPicture(name)) return {};
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
    }
    ::closedir(dir);
    return best.empty() ? std::string() : folder + "/" + best;
}

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string UserSettingsFolder() {
    const std::string config = ConfigHome();
    return config.empty() ? std::string() : config + "/tolvi";
}

std::string UserVideosFolder() {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    const std::string videos = VideosFromUserDirs(home);
    return videos.empty() ? home + "/Videos" : videos;
}

std::string ReadLocation(const std::string& path) {
    if (!BesideProgram(path)) return path;
    const std::string name = NameOf(path);
    if (InstalledFolder(FolderOf(path))) {
        const std::string folder = StoreFolderFor(name);
        if (!folder.empty()) {
            const std::string copy = FindInFolder(folder, name);
            if (!copy.empty()) return copy;
        }
    }
    const std::string beside = FindInFolder(FolderOf(path), name);
    return beside.empty() ? path : beside;
}

std::string WriteLocation(const std::string& path) {
    if (!MovedPath(path)) return path;
    const std::string name = NameOf(path);
    const std::string folder = StoreFolderFor(name);
    const bool movie = IsMovie(name);
    if (folder.empty() || !MakeFolders(folder, movie ? 0755 : 0700)) return {};
    const std::string copy = folder + "/" + name;
    if (!movie && !Exists(copy) && IsRegularFile(path) && !CopyFile(path, copy)) return {};
    return copy;
}

void OverrideProgramFolderAccess(ProgramFolderAccess access) { gAccess = access; }

}  // namespace plat
