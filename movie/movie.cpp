// Opening, filling and finishing the movie.
#include "movie/movie.hpp"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "draw/display_state.hpp"
#include "platform/system/files.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"
#include "shell/shell_state.hpp"

namespace tolvi {

// Records composed frames into an AVI file, one movie at a time, with all state held in one global
// that the capture code shares. Starting settles the rectangle, compressor and output folder, then
// opens the file and streams and sizes a single frame buffer. Adding a frame refills that buffer
// through CaptureFrame and hands it whole to the compressed stream. Ending releases everything; a
// write the disk refuses takes the same path. The recording flag guards the order: a second start,
// or a frame or end without a movie, returns 0.
MovieState gMovie;

namespace avi = plat::avi;

namespace {

void ReleaseMovieObjects() {
    // The compressed stream goes first because releasing it is what finishes the movie; the
    // pointers are then cleared so that nothing is released twice.
    avi::ReleaseStream(gMovie.compressed);
    avi::ReleaseStream(gMovie.stream);
    avi::ReleaseFile(gMovie.file);
    gMovie.compressed = nullptr;
    gMovie.stream = nullptr;
    gMovie.file = nullptr;
    avi::FreeCompressor(gMovie.choice);
    gMovie.buffer.clear();
    gMovie.buffer.shrink_to_fit();
    gMovie.bufferSize = 0;
}

}  // namespace

// FourCC keeps the first character in the lowest byte, so the bytes are unpacked from the low end:
// 'D', 'I', 'V', '3' gives "DIV3", which matches in any case.
int RowAlignmentFor(uint32_t handler) {
    char code[8];
    std::snprintf(code, sizeof code, "%c%c%c%c", static_cast<char>(handler), static_cast<char>(handler >> 8),
                  static_cast<char>(handler >> 16), static_cast<char>(handler >> 24));
    return strcasecmp(code, "div3") == 0 || strcasecmp(code, "div4") == 0 ? 2 : 4;
}

int EnsureFolder(const std::string& path) {
    const size_t cut = path.rfind(plat::kPathSeparator);
    if (cut == std::string::npos) return 0;
    const std::string folder = path.substr(0, cut);
    // Each round makes one missing level, the outermost first, and starts
    // again; a level that cannot be made ends the search.
    for (;;) {
        // The only way out with success: after a level is made, control returns here. With both a
        // and a/b missing, the first round fails on a/b and makes a, the second makes a/b, and the
        // third finds it.
        if (folder.empty() || plat::PathExists(folder)) return 1;
        std::string candidate = folder;
        while (!plat::CreateDirectory(candidate)) {
            const size_t up = candidate.rfind(plat::kPathSeparator);
            if (up == std::string::npos || up == 0) return 0;
            candidate.resize(up);
        }
    }
}

int StartMovie(const char* fileName, const plat::Rect& rect, int chooseCompressor, int framesPerSecond) {
    if (gMovie.recording) return 0;
    plat::Rect r = rect;
    if (r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1)
        r = {0, 0, gDisplay.ScreenWidth, gDisplay.ScreenHeight};
    gMovie.RecordRect = r;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || framesPerSecond <= 0 || fileName == nullptr) return 0;

    avi::StreamHeader& header = gMovie.header;
    header = avi::StreamHeader{};
    header.rate = static_cast<uint32_t>(framesPerSecond);
    header.frame = {0, 0, w, h};
    std::snprintf(header.name, sizeof header.name, "Video #1");
    avi::BitmapFormat& format = gMovie.format;
    format = avi::BitmapFormat{};
    format.width = w;
    format.height = h;

    gMovie.choice = avi::CompressorChoice{};
    if (chooseCompressor != 0 && !avi::ChooseCompressor(gShell.MainWindow, format, gMovie.choice)) return 0;

    const avi::CompressorChoice& choice = gMovie.choice;
    header.handler = choice.handler;
    avi::CompressOptions& options = gMovie.options;
    options = avi::CompressOptions{};
    options.handler = choice.handler;
    // The option fields are unsigned, so a negative choice is stored as 0, and its flag below is
    // set only for a positive value.
    options.keyFrameEvery = static_cast<uint32_t>(choice.keyEvery > 0 ? choice.keyEvery : 0);
    options.quality = choice.quality;
    options.dataRate = static_cast<uint32_t>(choice.dataRate > 0 ? choice.dataRate : 0);
    if (choice.dataRate > 0) options.flags |= avi::compress::DataRate;
    if (choice.keyEvery > 0) options.flags |= avi::compress::KeyFrames;
    gMovie.rowAlignment = RowAlignmentFor(choice.handler);

    const std::string path = ProgramDir() + fileName;
    bool ok = EnsureFolder(path) == 1;
    bool opened = false;
    if (ok) {
        plat::DeleteFile(path);
        opened = avi::OpenFile(path, &gMovie.file) == avi::Result::Ok;
        ok = opened &&
             avi::CreateStream(gMovie.file, header, &gMovie.stream) == avi::Result::Ok &&
             avi::MakeCompressedStream(gMovie.stream, options, &gMovie.compressed) == avi::Result::Ok &&
             avi::SetFormat(gMovie.compressed, 0, format) == avi::Result::Ok;
    }
    if (ok) {
        // Must match the row size WriteRows uses, or rows would not fit. A width of 6 takes 18 + 2
        // = 20 bytes at alignment 4, but 18 at alignment 2.
        gMovie.bufferSize = (3 * w + w % gMovie.rowAlignment) * h;
        gMovie.buffer.assign(static_cast<size_t>(gMovie.bufferSize), 0);
    }
    if (!ok) {
        ReleaseMovieObjects();
        // A file with no stream in it (its codec would not open) is no movie:
        // nothing is left behind under the movie's name.
        if (opened) plat::DeleteFile(path);
        return 0;
    }
    gMovie.recording = true;
    gMovie.frameIndex = 0;
    return 1;
}

int AddMovieFrame(const plat::Rect& rect) {
    if (!gMovie.recording) return 0;
    // WriteRows advances this offset; left at the end of the last frame, no row would fit and the
    // old picture would be written again.
    gMovie.writeOffset = 0;
    CaptureFrame(rect.left, rect.top, rect.right, rect.bottom);
    const avi::Result written = avi::WriteSample(gMovie.compressed, gMovie.frameIndex, gMovie.buffer.data(),
                                                 static_cast<size_t>(gMovie.bufferSize), true);
    if (written == avi::Result::WriteFailed) {
        // The disk is full or broken: keep what is recorded, stop, and say so once.
        EndMovie();
        // EndMovie has already cleared the recording flag, so later frames return early and the
        // message is not repeated.
        ShowMessage("ディスクに書き込めないため録画を終了しました。\nそこまでの映像は保存されています。");
        return 0;
    }
    if (written != avi::Result::Ok) return 0;
    // Advances only after a successful write, since WriteSample requires the next sample's number.
    gMovie.frameIndex += 1;
    return 1;
}

int EndMovie() {
    if (!gMovie.recording) return 0;
    ReleaseMovieObjects();
    gMovie.recording = false;
    gMovie.RecordRect = {-1, -1, -1, -1};
    return 1;
}

}  // namespace tolvi
