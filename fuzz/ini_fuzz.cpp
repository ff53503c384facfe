// The INI reader and writer on any file: reads never overrun or come back
// unterminated, and a write changes only the line it was asked to change.
//
// The input is an operation (set a key, remove a key, remove a section), a
// section, a key, a value, a read buffer size, then the file's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_folder.hpp"
#include "platform/system/profile.hpp"

namespace {

std::string gPath;

bool Blank(char c) { return c == ' ' || c == '\t'; }

// What a caller of the writer can name: no line breaks, no NUL, and for a
// key none of the bytes that would make its line something else.
std::string Name(std::string text, std::string_view refused, const char* fallback) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0' && refused.find(c) == std::string_view::npos) out += c;
    while (!out.empty() && Blank(out.front())) out.erase(out.begin());
    while (!out.empty() && Blank(out.back())) out.pop_back();
    return out.empty() && fallback ? fallback : out;
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Lines with their line break, the last one possibly without.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const size_t next = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(pos, next - pos));
        pos = next;
    }
    return lines;
}

std::string_view Body(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && (Blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The line holds `key`: not a section or comment, and its name before '='
// matches without regard to case.
bool HoldsKey(const std::string& line, const std::string& key) {
    const std::string_view body = Body(line);
    if (body.empty() || body.front() == '[' || body.front() == ';') return false;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    return LowerAscii(Body(std::string_view(line).substr(0, eq))) == LowerAscii(key);
}

std::string Ending(const std::string& line) {
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return "\r\n";
    if (!line.empty() && line.back() == '\n') return "\n";
    if (!line.empty() && line.back() == '\r') return "\r";
    return "";
}

// One alignment of old and new: `removed` lines of the old file were
// replaced by `added` lines, everything around them is the same.
struct Change {
    std::vector<std::string> removed, added;
    bool removedLast = false;  // the removed line was the old file's last
};

std::vector<Change> Alignments(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    const size_t shortest = std::min(before.size(), after.size());
    size_t maxPrefix = 0;
    while (maxPrefix < shortest && before[maxPrefix] == after[maxPrefix]) ++maxPrefix;
    std::vector<Change> out;
    for (size_t p = maxPrefix + 1; p-- > 0;) {
        size_t s = 0;
        while (p + s < shortest && before[before.size() - 1 - s] == after[after.size() - 1 - s]) ++s;
        Change c;
        c.removed.assign(before.begin() + static_cast<long>(p), before.end() - static_cast<long>(s));
        c.added.assign(after.begin() + static_cast<long>(p), after.end() - static_cast<long>(s));
        c.removedLast = s == 0;
        out.push_back(std::move(c));
    }
    return out;
}

// The new line is the old key line with its value replaced.
bool IsUpdate(const Change& c, const std::string& key, const std::string& value) {
    if (c.removed.size() != 1 || c.added.size() != 1 || !HoldsKey(c.removed[0], key)) return false;
    const std::string& old = c.removed[0];
    return c.added[0] == old.substr(0, old.find('=') + 1) + value + Ending(old);
}

// New lines: the old last line given its line break, the section's header
// when there was none, then the key.
bool IsInsert(const Change& c, const std::string& section, const std::string& key, const std::string& value,
              const std::string& eol) {
    std::vector<std::string> added = c.added;
    if (c.removed.size() > 1) return false;
    if (c.removed.size() == 1) {
        const std::string& last = c.removed[0];
        if (!c.removedLast || (!Ending(last).empty() && Ending(last) != "\r")) return false;
        if (added.empty() || added.front() != last + eol) return false;
        added.erase(added.begin());
    }
    if (added.size() == 2 && added[0] != "[" + section + "]" + eol) return false;
    return (added.size() == 1 || added.size() == 2) && added.back() == key + "=" + value + eol;
}

bool IsRemoval(const Change& c, const std::string& key) {
    return c.added.empty() && (c.removed.empty() || (c.removed.size() == 1 && HoldsKey(c.removed[0], key)));
}

std::string ReadBack() {
    std::ifstream in(gPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Fail(const char* what, const std::string& before, const std::string& after) {
    std::fprintf(stderr, "%s\n--- before (%zu bytes)\n%s\n--- after (%zu bytes)\n%s\n", what, before.size(),
                 before.c_str(), after.size(), after.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string folder = fuzzing::ScratchFolder("ini");
    gPath = std::string(folder) + "/tolvi.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int operation = in.ConsumeIntegralInRange(0, 3);
    const std::string section = Name(in.ConsumeRandomLengthString(24), "]", "s");
    const std::string key = Name(in.ConsumeRandomLengthString(24), "=[];", "k");
    const std::string value = Name(in.ConsumeRandomLengthString(40), "", nullptr);
    const size_t bufferSize = in.ConsumeIntegralInRange<size_t>(0, 48);
    const std::string before = in.ConsumeRemainingBytesAsString();
    {
        std::ofstream out(gPath, std::ios::binary | std::ios::trunc);
        out << before;
    }

    // Reads: exactly the buffer given, always terminated.
    std::unique_ptr<char[]> buffer(new char[bufferSize == 0 ? 1 : bufferSize]);
    const size_t n = plat::GetPrivateProfileString(section.c_str(), key.c_str(), "default", buffer.get(), bufferSize,
                                                   gPath);
    if (bufferSize > 0 && (n >= bufferSize || buffer[n] != '\0' || std::strlen(buffer.get()) != n))
        Fail("a read is not terminated where it says", before, "");
    plat::GetPrivateProfileInt(section.c_str(), key.c_str(), 7, gPath);
    if (operation == 3) return 0;

    const char* writtenKey = operation == 2 ? nullptr : key.c_str();
    const char* writtenValue = operation == 0 ? value.c_str() : nullptr;
    if (!plat::WritePrivateProfileString(section.c_str(), writtenKey, writtenValue, gPath))
        Fail("a write to a writable file failed", before, "");
    const std::string after = ReadBack();

    char read[64];
    plat::GetPrivateProfileString(section.c_str(), key.c_str(), "\x01", read, sizeof read, gPath);
    if (operation == 0 && read != value.substr(0, sizeof read - 1)) Fail("the key does not read what was written", before, after);
    const std::vector<std::string> oldLines = Lines(before), newLines = Lines(after);
    // A removal takes one line of the key: a second one of that name reads afterwards.
    size_t holding = 0;
    for (const std::string& line : oldLines) holding += HoldsKey(line, key) ? 1 : 0;
    if ((operation == 2 || (operation == 1 && holding <= 1)) && std::strcmp(read, "\x01") != 0)
        Fail("a removed key still reads", before, after);
    if (operation == 2) {
        // Removing a section only removes lines.
        size_t j = 0;
        for (size_t i = 0; i < oldLines.size() && j < newLines.size(); ++i)
            if (oldLines[i] == newLines[j]) ++j;
        if (j != newLines.size()) Fail("removing a section changed other lines", before, after);
        return 0;
    }
    const bool crlf = oldLines.empty() || Ending(oldLines[0]) == "\r\n" || Ending(oldLines[0]) == "\r";
    const std::string eol = crlf ? "\r\n" : "\n";
    for (const Change& c : Alignments(oldLines, newLines)) {
        if (c.removed.empty() && c.added.empty()) return 0;
        if (operation == 0 && (IsUpdate(c, key, value) || IsInsert(c, section, key, value, eol))) return 0;
        if (operation == 1 && IsRemoval(c, key)) return 0;
    }
    Fail("a write changed lines it was not asked to change", before, after);
    return 0;
}
