// INI files read and written as lines of bytes.
//
// Reading follows the Windows rules the saver grew up with: a "[name]" line
// opens a section, "key=value" lines hold values, ';' starts a comment line,
// names match without regard to ASCII case, spaces and tabs around key and
// value are dropped, and an empty value counts as a missing key for integers
// (GetPrivateProfileInt does the same). A line with neither brackets nor '='
// is no key and is left alone.
//
// Writing rewrites only the one line it concerns; every other byte stays.
// A new line takes the line ending of the file's first line; a new file gets
// CRLF, so the same tolvi.ini reads the same on Windows. Files over 16 MiB,
// and anything that is not a regular file, read as empty and are never
// written (so a stray device or a huge file cannot hang the saver or lose its
// tail).
#include "platform/system/profile.hpp"

#include "platform/system/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/system/desktop_settings.hpp"
#include "platform/system/user_store.hpp"

namespace plat {
namespace {

constexpr size_t kMaxFileBytes = 16u << 20;

enum class ReadResult { Missing, Read, Unusable };

// Whole file as bytes. Missing: no such file. Unusable: exists but cannot be
// read, is not a regular file or is too large.
ReadResult ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    const int fd = FileOperationFails() ? (errno = EIO, -1) : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unusable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return ReadResult::Unusable;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    ::close(fd);
    return ReadResult::Read;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// One line of the file: where it starts, its length without the line break,
// and what it is.
struct Line {
    size_t begin = 0;
    size_t length = 0;      // without '\n' (a '\r' before it is counted)
    size_t next = 0;        // start of the following line
    bool isSection = false;
    std::string_view name;  // section name or key, trimmed
    bool isKey = false;
    size_t valueBegin = 0;  // for keys: offset in the file just after '='
};

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        const size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string::npos ? text.size() : nl;
        line.length = end - pos;
        line.next = nl == std::string::npos ? text.size() : nl + 1;
        // A UTF-8 byte-order mark before the first line is no part of it
        // (it stays in the file, as every byte does).
        const size_t mark = pos == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        const std::string_view raw(text.data() + pos + mark, line.length - mark);
        const std::string_view body = Trim(raw);
        if (!body.empty() && body.front() == '[') {
            line.isSection = true;
            std::string_view name = body.substr(1);
            const size_t close = name.find(']');
            if (close != std::string_view::npos) name = name.substr(0, close);
            line.name = Trim(name);
        } else if (!body.empty() && body.front() != ';') {
            const size_t eq = raw.find('=');
            if (eq != std::string_view::npos) {
                line.isKey = true;
                line.name = Trim(raw.substr(0, eq));
                line.valueBegin = pos + mark + eq + 1;
            }
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

std::string_view ValueOf(const std::string& text, const Line& line) {
    std::string_view value = Trim(std::string_view(text).substr(line.valueBegin, line.begin + line.length - line.valueBegin));
    const size_t nul = value.find('\0');
    if (nul != std::string_view::npos) value = Trim(value.substr(0, nul));
    return value;
}

std::string gOverlayFile;
std::vector<ProfileValue> gOverlay;

std::optional<std::string> LookUp(const char* section, const char* key, const std::string& file) {
    if (section == nullptr || key == nullptr) return std::nullopt;
    if (!gOverlay.empty() && file == gOverlayFile) {
        // The last value given for a key counts, as the last option on a command line does.
        for (auto it = gOverlay.rbegin(); it != gOverlay.rend(); ++it)
            if (SameName(it->section, section) && SameName(it->key, key)) return it->value;
    }
    std::string text;
    if (ReadWholeFile(ReadLocation(file), text) != ReadResult::Read) return std::nullopt;
    bool inSection = false;
    for (const Line& line : SplitLines(text)) {
        if (line.isSection) {
            inSection = SameName(line.name, section);
        } else if (inSection && line.isKey && SameName(line.name, key)) {
            return std::string(ValueOf(text, line));
        }
    }
    return std::nullopt;
}

// The leading signed decimal number; 0 when there is none. Numbers beyond the
// int range stop at its ends.
int LeadingInt(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

size_t CopyOut(std::string_view value, char* out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    if (n > 0) std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return n;
}

size_t ReadString(const char* section, const char* key, const char* defaultValue, char* out, size_t size,
                  const std::string& file) {
    const std::optional<std::string> value = LookUp(section, key, file);
    if (value) return CopyOut(*value, out, size);
    return CopyOut(Trim(defaultValue != nullptr ? std::string_view(defaultValue) : std::string_view()), out, size);
}

int ReadInt(const char* section, const char* key, int defaultValue, const std::string& file) {
    const std::optional<std::string> value = LookUp(section, key, file);
    if (!value || value->empty()) return defaultValue;
    return LeadingInt(*value);
}

// Builds the new content with the key set (value null: the key removed; key
// null: the whole section removed).
std::string Edited(const std::string& text, std::string_view section, const char* key, const char* value) {
    const std::vector<Line> lines = SplitLines(text);
    const bool crlf = !lines.empty() ? (lines[0].length > 0 && text[lines[0].begin + lines[0].length - 1] == '\r')
                                     : true;
    const std::string eol = crlf ? "\r\n" : "\n";

    if (key == nullptr) {
        std::string out;
        bool inSection = false;
        for (const Line& line : lines) {
            if (line.isSection) inSection = SameName(line.name, section);
            if (!inSection) out.append(text, line.begin, line.next - line.begin);
        }
        return out;
    }

    // A new key goes at the end of the first section of that name (after its
    // last non-blank line); an existing key is updated where it stands, in
    // whichever section of that name holds it.
    std::optional<size_t> firstSection, firstSectionEnd, keyLine;
    bool inSection = false;
    bool inFirst = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.isSection) {
            inSection = SameName(line.name, section);
            inFirst = inSection && !firstSection;
            if (inFirst) firstSection = firstSectionEnd = i;
            continue;
        }
        if (!inSection) continue;
        if (!keyLine && line.isKey && SameName(line.name, key)) keyLine = i;
        if (inFirst && !Trim(std::string_view(text).substr(line.begin, line.length)).empty()) firstSectionEnd = i;
    }

    if (keyLine) {
        const Line& line = lines[*keyLine];
        std::string out = text.substr(0, line.begin);
        if (value != nullptr) {
            out.append(text, line.begin, line.valueBegin - line.begin);
            out.append(value);
            const bool hadCr = line.length > 0 && text[line.begin + line.length - 1] == '\r';
            if (hadCr) out += '\r';
            out.append(text, line.begin + line.length, line.next - line.begin - line.length);
        }
        out.append(text, line.next, std::string::npos);
        return out;
    }
    if (value == nullptr) return text;

    const std::string newLine = std::string(key) + "=" + value + eol;
    if (firstSection) {
        const Line& line = lines[*firstSectionEnd];
        std::string out = text.substr(0, line.next);
        if (line.next == text.size() && (text.empty() || text.back() != '\n')) out += eol;
        out += newLine;
        out.append(text, line.next, std::string::npos);
        return out;
    }
    std::string out = text;
    if (!out.empty() && out.back() != '\n') out += eol;
    out += "[" + std::string(section) + "]" + eol + newLine;
    return out;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* kTempInfix = ".tmp-";
constexpr size_t kTempSuffixLength = 6;  // mkstemp's XXXXXX

// Temporary files an earlier save left when it was killed before its rename:
// "<name>.tmp-XXXXXX" beside the file. Nothing reads them; the next save
// removes them. A save holds a lock on its temporary file until the rename,
// so one that another program (a second saver, the settings dialog) is
// writing at this moment is not stale, and stays.
void RemoveStaleTemporaries(const std::string& path) {
    const std::string prefix = BaseNameOf(path) + kTempInfix;
    const std::string folder = FolderOf(path);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + kTempSuffixLength || name.substr(0, prefix.size()) != prefix) continue;
        const std::string stale = folder + "/" + std::string(name);
        const int fd = ::open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(stale.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Whether the existing file itself may be written, as a write into it would
// be allowed. The saver replaces the file rather than writing into it, which
// only needs the folder; the file's own permission still has the last word.
// Root passes every permission check, so for root the mode bits decide: a
// file nobody may write (0444) is left alone.
bool MayWriteFile(const std::string& path, const struct stat& st) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    return ::geteuid() != 0 || (st.st_mode & 0222) != 0;
}

struct Ownership {
    mode_t mode = 0;
    bool existing = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Writes `data` to a temporary file beside `path` and renames it over `path`
// in one step: the file holds either its old bytes or all the new ones. The
// temporary file is removed on any failure.
bool ReplaceFile(const std::string& path, const std::string& data, const Ownership& own) {
    RemoveStaleTemporaries(path);
    std::string temp = path + kTempInfix + "XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = FileOperationFails() ? -1 : ::mkstemp(name.data());
    if (fd < 0) return false;
    temp = name.data();
    // Ours until the rename: another save's clean-up leaves it alone.
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ok = ok && WriteAll(fd, data);
    // The old file's owner where we may give it (root; or its group for a
    // member); then its mode, which a change of owner can clear bits of.
    if (ok && own.existing && ::fchown(fd, own.uid, own.gid) != 0) {
        if (::fchown(fd, static_cast<uid_t>(-1), own.gid) != 0) {
            // Not ours to give: the new file stays ours, with the old mode.
        }
    }
    ok = ok && ::fchmod(fd, own.mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself is made durable by syncing the folder; a refusal here
    // leaves a written file, so it is not a failure.
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

mode_t DefaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Reads the file once, lets `edit` change its text in memory, and replaces
// the file with the result in one step.
template <typename Edit>
bool WriteProfile(const std::string& givenFile, Edit edit) {
    if (givenFile.empty()) return false;
    const std::string file = WriteLocation(givenFile);
    if (file.empty()) return false;
    // Write through a symbolic link to the file it names, as an editor would.
    std::string target = file;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(file.c_str(), nullptr);
        if (resolved == nullptr) return false;
        target = resolved;
        std::free(resolved);
    }
    std::string text;
    const ReadResult read = ReadWholeFile(target, text);
    if (read == ReadResult::Unusable) return false;
    Ownership own;
    own.mode = DefaultFileMode();
    if (read == ReadResult::Read) {
        if (::stat(target.c_str(), &st) != 0 || !MayWriteFile(target, st)) return false;
        own.existing = true;
        own.mode = st.st_mode & 07777;
        own.uid = st.st_uid;
        own.gid = st.st_gid;
    }
    edit(text);
    return ReplaceFile(target, text, own);
}

std::string gWinIniPath;
bool gWinIniSet = false;

}  // namespace

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const std::string& file) {
    return ReadInt(section, key, defaultValue, file);
}

size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                               size_t size, const std::string& file) {
    return ReadString(section, key, defaultValue, out, size, file);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file) {
    if (section == nullptr) return false;
    // One key: a batch of one (a null key or value removes, as documented).
    return WriteProfile(file, [&](std::string& text) { text = Edited(text, section, key, value); });
}

bool WritePrivateProfileStrings(const std::vector<ProfileValue>& entries, const std::string& file) {
    return WriteProfile(file, [&](std::string& text) {
        for (const ProfileValue& e : entries) text = Edited(text, e.section, e.key.c_str(), e.value.c_str());
    });
}

void SetProfileOverlay(const std::string& file, const std::vector<ProfileValue>& values) {
    gOverlayFile = file;
    gOverlay = values;
}

void SetWinIniPath(const std::string& path) {
    gWinIniPath = path;
    gWinIniSet = !path.empty();
}

std::string WinIniPath() {
    if (gWinIniSet) return gWinIniPath;
    const std::string folder = UserSettingsFolder();
    return folder.empty() ? std::string() : folder + "/win.ini";
}

namespace {

// Without a win.ini the desktop's own settings answer in its place.
std::optional<std::string> FromDesktop(const char* section, const char* key, const std::string& winIni) {
    struct stat st{};
    if (!winIni.empty() && ::lstat(winIni.c_str(), &st) == 0) return std::nullopt;
    return DesktopSettingsValue(section, key);
}

}  // namespace

int GetProfileInt(const char* section, const char* key, int defaultValue) {
    const std::string path = WinIniPath();
    if (const std::optional<std::string> value = FromDesktop(section, key, path))
        return value->empty() ? defaultValue : LeadingInt(*value);
    return ReadInt(section, key, defaultValue, path);
}

static_assert(kWallpaperPathBytes == PATH_MAX, "a wallpaper path may be as long as any the system opens");

size_t WallpaperPathBytes() {
    struct stat st{};
    const std::string path = WinIniPath();
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 ? 260 : kWallpaperPathBytes;
}

size_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* out, size_t size) {
    const std::string path = WinIniPath();
    if (const std::optional<std::string> value = FromDesktop(section, key, path)) return CopyOut(*value, out, size);
    return ReadString(section, key, defaultValue, out, size, path);
}

}  // namespace plat
