// What writes a movie's samples into its file: our own RIFF writer for
// uncompressed frames, the codec writer for every compressor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/avi/avi.hpp"
#include "platform/avi/sink.hpp"

namespace plat::avi {

class Writer {
public:
    virtual ~Writer() = default;
    // One whole picture of the set format. WriteFailed: the disk is full or
    // refused the write; the movie has been finished with the frames before.
    virtual Result Write(const uint8_t* data, size_t size) = 0;
    // Writes what a player needs to read the movie (index, sizes, counts).
    // Only the first call acts.
    virtual void Finish() = 0;
    virtual int Frames() const = 0;
};

std::unique_ptr<Writer> MakeRiffWriter(Sink& sink, const StreamHeader& header, const BitmapFormat& format);
// Null when the codec cannot be opened for this picture.
std::unique_ptr<Writer> MakeCodecWriter(Sink& sink, const StreamHeader& header, const BitmapFormat& format,
                                        const CompressOptions& options);

// Little-endian bytes of RIFF structures.
class Bytes {
public:
    Bytes& U8(uint8_t v) { data.push_back(v); return *this; }
    Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
    Bytes& Tag(uint32_t fourcc) { return U32(fourcc); }
    Bytes& Zeros(size_t n) { data.insert(data.end(), n, 0); return *this; }
    size_t Size() const { return data.size(); }
    std::vector<uint8_t> data;
};

}  // namespace plat::avi
