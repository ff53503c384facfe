// Movie files: one video stream written into a standard AVI (RIFF) file, and
// the choice of the compressor that encodes it.
//
// A movie is made in four steps, each answering Ok or a failure:
//   OpenFile (creates the file, or empties an existing one)
//   CreateStream (the stream's header: handler, rate, frame rectangle, name)
//   MakeCompressedStream (the compressor and its options for that stream)
//   SetFormat on the compressed stream (the 24-bit bottom-up picture the
//     caller will hand over)
// then WriteSample once per frame, and ReleaseStream / ReleaseFile finish the
// file. A movie is complete and playable once its compressed stream (or its
// file) is released; after a failed write it is finished at once with the
// frames written so far, and every later write fails.
//
// Handler 'DIB ' keeps the frames as they come: BI_RGB, 24 bits, rows
// bottom-up with a positive height, an index, and OpenDML segments past
// 1 GiB. Every other handler is a real codec (see Codecs()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/types.hpp"

namespace plat::avi {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint8_t>(a) | static_cast<uint8_t>(b) << 8 | static_cast<uint8_t>(c) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kVideoStream = FourCC('v', 'i', 'd', 's');
constexpr uint32_t kUncompressed = FourCC('D', 'I', 'B', ' ');
constexpr int kDefaultQuality = -1;  // the codec's own default
constexpr int kMaxQuality = 10000;

enum class Result {
    Ok,
    Failed,      // bad arguments, or a step out of order
    NoCodec,     // the handler is no compressor we have
    OpenFailed,  // the file cannot be created
    WriteFailed, // the disk is full or refused a write: the movie is finished
};

// The stream header as the caller fills it.
struct StreamHeader {
    uint32_t type = kVideoStream;
    uint32_t handler = kUncompressed;
    uint32_t flags = 0;
    uint32_t caps = 0;
    uint16_t priority = 0;
    uint16_t language = 0;
    uint32_t scale = 1;
    uint32_t rate = 30;  // frames per second = rate / scale
    uint32_t start = 0;
    uint32_t length = 0xFFFFFFFF;
    uint32_t initialFrames = 0;
    uint32_t suggestedBufferSize = 0;
    uint32_t quality = 0xFFFFFFFF;
    uint32_t sampleSize = 0;
    Rect frame{};
    uint32_t editCount = 0;
    uint32_t formatChangeCount = 0;
    char name[64] = "";
};

// The picture of every sample (the 40-byte bitmap header's meaning). Rows are
// bottom-up when height is positive; each row of a sample is the sample size
// divided by the height.
struct BitmapFormat {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;  // BI_RGB
    uint32_t sizeImage = 0;
};

// What the user picked. quality 0..kMaxQuality or kDefaultQuality; keyEvery
// frames between key frames (0: the codec's default); dataRate in kilobytes
// per second (0: no limit).
struct CompressorChoice {
    uint32_t handler = kUncompressed;
    int32_t keyEvery = 0;
    int32_t quality = kDefaultQuality;
    int32_t dataRate = 0;
};

namespace compress {
constexpr uint32_t KeyFrames = 1, DataRate = 2;
}
struct CompressOptions {
    uint32_t type = kVideoStream;
    uint32_t handler = kUncompressed;
    uint32_t keyFrameEvery = 0;
    int32_t quality = kDefaultQuality;
    uint32_t dataRate = 0;  // kilobytes per second
    uint32_t flags = 0;     // compress::KeyFrames, compress::DataRate
};

// A compressor the choice offers.
struct Codec {
    uint32_t handler;     // four-character code in the file
    const char* name;     // its own name (TOLVI_COMPRESSOR accepts it)
    const char* label;    // what the choice shows
    bool hasQuality;
    bool hasKeyFrames;
    bool hasDataRate;
};
// Uncompressed first, then the lossless codecs, then the lossy ones.
std::span<const Codec> Codecs();
const Codec* FindCodec(uint32_t handler);
// The lossless codec "lossless" stands for.
uint32_t LosslessHandler();

class File;
class Stream;

Result OpenFile(const std::string& path, File** out);
// One stream per file.
Result CreateStream(File* file, const StreamHeader& header, Stream** out);
Result MakeCompressedStream(Stream* stream, const CompressOptions& options, Stream** out);
// Only at position 0, once, on the compressed stream; 24-bit BI_RGB only.
Result SetFormat(Stream* stream, int position, const BitmapFormat& format);
// `position` must be the next sample's number. `size` bytes: a whole picture
// in the format set. Nothing is kept of `data` after the call.
Result WriteSample(Stream* stream, int position, const void* data, size_t size, bool keyFrame);
// Releasing the compressed stream finishes the movie; the plain stream and the
// file only go. Each is released once.
void ReleaseStream(Stream* stream);
void ReleaseFile(File* file);

// Samples written so far (after a failed write: the ones the file keeps).
int SamplesWritten(const Stream* stream);

// The compressor choice. On the desktop a dialog answers (when the back end
// has set one); otherwise TOLVI_COMPRESSOR does: "uncompressed", "lossless",
// a codec's own name, or "cancel"; unset, it is uncompressed. An unknown name
// is reported on standard error and counts as cancel. False on cancel;
// `choice` holds the starting values and receives the answer.
bool ChooseCompressor(WindowId owner, const BitmapFormat& input, CompressorChoice& choice);
void FreeCompressor(CompressorChoice& choice);

class CompressorDialog {
public:
    virtual ~CompressorDialog() = default;
    // Shows the choice (modal), fills `choice` on OK; false on Cancel.
    virtual bool Choose(WindowId owner, const BitmapFormat& input, CompressorChoice& choice) = 0;
};
// nullptr: no dialog (the headless answer). The dialog stays the caller's.
void SetCompressorDialog(CompressorDialog* dialog);

// Reads a TOLVI_COMPRESSOR value into `choice`; false for "cancel" or an
// unknown name (which is reported on standard error).
bool ChoiceFromName(const char* name, CompressorChoice& choice);

}  // namespace plat::avi
