// Files and streams: the steps that make a movie, and the writer that the
// compressed stream's format picks.
#include <memory>

#include "platform/avi/avi.hpp"
#include "platform/avi/sink.hpp"
#include "platform/avi/writer.hpp"
#include "platform/system/user_store.hpp"

namespace plat::avi {

// Owns the sink but none of the streams: both pointers are plain links, and every stream still
// needs its own ReleaseStream.
class File {
public:
    std::unique_ptr<Sink> sink;
    Stream* stream = nullptr;  // its one stream, while it exists
    Stream* writing = nullptr; // the compressed stream whose writer uses the sink
};

class Stream {
public:
    File* file = nullptr;
    Stream* source = nullptr;   // set on a compressed stream
    StreamHeader header;
    CompressOptions options;
    // Null until SetFormat, and null again once ReleaseFile has finished the movie. A RIFF writer
    // keeps a reference to the file's sink, so it has to go before the sink does.
    std::unique_ptr<Writer> writer;
    int next = 0;
    bool compressed = false;
};

Result OpenFile(const std::string& path, File** out) {
    if (out == nullptr) return Result::Failed;
    *out = nullptr;
    // Beside an installed program, the movie goes to the user's videos folder.
    const std::string target = WriteLocation(path);
    if (target.empty()) return Result::OpenFailed;
    std::unique_ptr<Sink> sink = Sink::Create(target);
    if (!sink) return Result::OpenFailed;
    auto* file = new File;
    file->sink = std::move(sink);
    *out = file;
    return Result::Ok;
}

Result CreateStream(File* file, const StreamHeader& header, Stream** out) {
    if (out == nullptr) return Result::Failed;
    *out = nullptr;
    // A file has one uncompressed stream at a time. Rate and scale must be nonzero because
    // together they give the frame time: rate 30 and scale 1 become 33333 microseconds in the RIFF
    // header.
    if (file == nullptr || file->stream != nullptr || header.type != kVideoStream || header.rate == 0 ||
        header.scale == 0)
        return Result::Failed;
    auto* stream = new Stream;
    stream->file = file;
    stream->header = header;
    file->stream = stream;
    *out = stream;
    return Result::Ok;
}

Result MakeCompressedStream(Stream* stream, const CompressOptions& options, Stream** out) {
    if (out == nullptr) return Result::Failed;
    *out = nullptr;
    if (stream == nullptr || stream->compressed || options.type != kVideoStream) return Result::Failed;
    if (FindCodec(options.handler) == nullptr) return Result::NoCodec;
    // The file is not told of this stream here: file->stream stays the source, and SetFormat
    // records the compressed one in file->writing.
    auto* compressed = new Stream;
    compressed->file = stream->file;
    compressed->source = stream;
    compressed->header = stream->header;
    compressed->header.handler = options.handler;
    compressed->options = options;
    compressed->compressed = true;
    *out = compressed;
    return Result::Ok;
}

Result SetFormat(Stream* stream, int position, const BitmapFormat& format) {
    if (stream == nullptr || !stream->compressed || stream->writer || position != 0) return Result::Failed;
    // Width and height are multiplied into an unsigned frame size, so neither may be negative. A
    // 24-bit row is padded to a multiple of four bytes: 5 pixels take 16.
    if (format.width <= 0 || format.height <= 0 || format.bitCount != 24 || format.compression != 0 ||
        format.planes != 1)
        return Result::Failed;
    File* file = stream->file;
    if (file == nullptr || !file->sink) return Result::Failed;
    // Stays set if making the writer fails, until ReleaseStream clears it; SetFormat can then be
    // called again, as the writer is still null.
    file->writing = stream;
    if (stream->options.handler == kUncompressed) {
        stream->writer = MakeRiffWriter(*file->sink, stream->header, format);
        return stream->writer ? Result::Ok : Result::WriteFailed;
    }
    stream->writer = MakeCodecWriter(*file->sink, stream->header, format, stream->options);
    return stream->writer ? Result::Ok : Result::NoCodec;
}

Result WriteSample(Stream* stream, int position, const void* data, size_t size, bool /*keyFrame*/) {
    // Key frames are the compressor's to decide; uncompressed frames all are.
    if (stream == nullptr || !stream->writer || data == nullptr || position != stream->next) return Result::Failed;
    const Result r = stream->writer->Write(static_cast<const uint8_t*>(data), size);
    // A failed write leaves the expected position where it was, so accepted positions run 0, 1, 2
    // without gaps or repeats.
    if (r == Result::Ok) stream->next += 1;
    return r;
}

int SamplesWritten(const Stream* stream) {
    if (stream == nullptr || !stream->writer) return 0;
    // The writer's count is used rather than next, as closing a RIFF movie on a full disk can drop
    // the last frames to make room for the index.
    return stream->writer->Frames();
}

void ReleaseStream(Stream* stream) {
    if (stream == nullptr) return;
    if (stream->writer) stream->writer->Finish();
    stream->writer.reset();
    if (stream->file != nullptr && stream->file->writing == stream) stream->file->writing = nullptr;
    if (!stream->compressed && stream->file != nullptr && stream->file->stream == stream) stream->file->stream = nullptr;
    delete stream;
}

void ReleaseFile(File* file) {
    if (file == nullptr) return;
    // Streams still out lose their file: the movie is finished now.
    if (file->writing != nullptr) {
        // Destroying a RIFF writer finishes the movie through the sink, so this must come before
        // the sink is closed below. The stream object itself survives: WriteSample then fails on
        // it and SamplesWritten gives 0.
        file->writing->writer.reset();
        file->writing->file = nullptr;
    }
    if (file->stream != nullptr) file->stream->file = nullptr;
    if (file->sink) file->sink->Close();
    delete file;
}

}  // namespace plat::avi
