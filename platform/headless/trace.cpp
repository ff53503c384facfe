/*
 * Formats trace lines, stamps them with the run's clock, keeps them in memory and, while a trace
 * file is open, writes them there too. All functions share gTrace: a null file pointer means
 * memory only, which is the state before OpenTrace, after CloseTrace and after a failed open or
 * write.
 */
#include "platform/headless/trace.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/headless/headless.hpp"
#include "platform/headless/records.hpp"

namespace plat::headless {
namespace {

struct TraceState {
    FILE* file = nullptr;
    std::string path;
    std::vector<std::string> lines;
};
TraceState gTrace;

}  // namespace

void TraceLine(const char* format, ...) {
    char body[1024];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(body, sizeof body, format, args);
    va_end(args);
    std::string line = std::to_string(RunClockMs()) + " ";
    // vsnprintf returns the full length without the null, so 1023 still fits the buffer and 1024
    // or more means the text was cut.
    if (n >= static_cast<int>(sizeof body)) {
        // Long texts are rare (message boxes); format them again in full.
        std::string big(static_cast<size_t>(n) + 1, '\0');
        // The first pass used up the argument list, so it has to be started again.
        va_start(args, format);
        vsnprintf(big.data(), big.size(), format, args);
        va_end(args);
        big.resize(static_cast<size_t>(n));
        line += big;
    } else if (n > 0) {
        line += body;
    }
    // Memory stops taking lines at kMaxRecords until ClearTraceLines is called, while the file
    // still receives the later ones.
    Keep(gTrace.lines, line);
    if (gTrace.file != nullptr) {
        // Cleared so that a stale code from an earlier call is not reported as the reason. The
        // flush after each line makes a full disk show up at once and keeps the file current if
        // the run dies.
        errno = 0;
        const bool written = std::fputs(line.c_str(), gTrace.file) >= 0 && std::fputc('\n', gTrace.file) != EOF &&
                             std::fflush(gTrace.file) == 0;
        if (!written) {
            // Said once; the run goes on without its trace file.
            const int error = errno;
            std::fprintf(stderr, "tolvi: TOLVI_TRACE=%s: cannot write the file (%s); no further trace\n",
                         gTrace.path.c_str(), error != 0 ? std::strerror(error) : "write error");
            std::fclose(gTrace.file);
            gTrace.file = nullptr;
        }
    }
}

std::string EscapeForTrace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                // Bytes from 0x80 up pass through unchanged, which keeps UTF-8 text intact; 0x7F
                // becomes \x7F.
                if (byte < 0x20 || byte == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// Closes any earlier trace first, and mode "w" empties an existing file. The path is kept for the
// message TraceLine prints when a write fails.
bool OpenTrace(const std::string& path) {
    CloseTrace();
    gTrace.file = std::fopen(path.c_str(), "w");
    gTrace.path = path;
    return gTrace.file != nullptr;
}

// May be called when nothing is open. The lines in memory stay.
void CloseTrace() {
    if (gTrace.file != nullptr) std::fclose(gTrace.file);
    gTrace.file = nullptr;
}

const std::vector<std::string>& TraceLines() { return gTrace.lines; }

void ClearTraceLines() { gTrace.lines.clear(); }

}  // namespace plat::headless
