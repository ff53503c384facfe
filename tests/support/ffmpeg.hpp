// Movies read back by the real client: ffprobe for what a player sees of the
// stream, ffmpeg for the decoded pictures.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// Standard output of a shell command.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[1 << 16];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    return out;
}

struct Probe {
    int streams = 0;
    std::string codec;  // of the first stream
    int width = 0;
    int height = 0;
    std::string rate;   // "30/1"
    int frames = -1;    // decoded frames
};

// What ffprobe reads of the file's video streams (all frames decoded).
inline Probe ProbeMovie(const std::string& path) {
    Probe p;
    const std::string text = CommandOutput(
        "ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,"
        "nb_read_frames -of default=noprint_wrappers=1 '" + path + "' 2>/dev/null");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_type" && value == "video") ++p.streams;
        if (p.streams > 1) continue;
        if (key == "codec_name") p.codec = value;
        else if (key == "width") p.width = std::stoi(value);
        else if (key == "height") p.height = std::stoi(value);
        else if (key == "r_frame_rate") p.rate = value;
        else if (key == "nb_read_frames") p.frames = value == "N/A" ? -1 : std::stoi(value);
    }
    return p;
}

// Every decoded frame, top-down rows of blue, green, red bytes.
inline std::vector<std::string> DecodeBgr(const std::string& path, int width, int height) {
    const std::string all =
        CommandOutput("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    std::vector<std::string> frames;
    for (size_t at = 0; frameBytes > 0 && at + frameBytes <= all.size(); at += frameBytes)
        frames.push_back(all.substr(at, frameBytes));
    return frames;
}

}  // namespace testsupport
