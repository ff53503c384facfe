// Movie recording into tolvi.avi: the composed frames, read back from the
// target surface as 24-bit bottom-up pictures, go into an AVI file with the
// compressor the user picks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/avi/avi.hpp"
#include "platform/types.hpp"

namespace tolvi {

struct MovieState {
    bool recording = false;
    plat::Rect RecordRect{-1, -1, -1, -1};  // (-1, -1, -1, -1): the whole screen
    plat::avi::File* file = nullptr;
    plat::avi::Stream* stream = nullptr;
    plat::avi::Stream* compressed = nullptr;
    plat::avi::StreamHeader header;
    plat::avi::BitmapFormat format;
    plat::avi::CompressOptions options;
    plat::avi::CompressorChoice choice;
    int rowAlignment = 4;
    std::vector<uint8_t> buffer;  // one frame as a 24-bit DIB, made once per movie
    int bufferSize = 0;
    int frameIndex = 0;
    int writeOffset = 0;
};
extern MovieState gMovie;

// 1 when the movie is open. (-1, -1, -1, -1) records the whole screen. With
// chooseCompressor the user picks the compressor (cancel: 0, no movie).
int StartMovie(const char* fileName, const plat::Rect& rect, int chooseCompressor, int framesPerSecond);
// 1 when the frame went into the movie. Give it RecordRect. A write the disk
// refuses finishes the movie with the frames so far and tells the user once.
int AddMovieFrame(const plat::Rect& rect);
// 1 when a movie was open and is now finished.
int EndMovie();

// Inner steps, open for tests.
int CaptureFrame(int left, int top, int right, int bottom);
int EnsureFolder(const std::string& path);
// Row alignment for a compressor's code: 2 for "div3" and "div4" in any case, else 4.
int RowAlignmentFor(uint32_t handler);
// A 5- or 6-bit channel widened to 8 bits by repeating its top bits.
uint8_t WidenChannel(uint32_t pixel, uint32_t shift, uint32_t max);

}  // namespace tolvi
