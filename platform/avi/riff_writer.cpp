// Uncompressed movies: every frame stored as it comes, a 24-bit BI_RGB
// picture with bottom-up rows and a positive height, handler 'DIB '.
//
// The file is one RIFF 'AVI ' segment (with the classic idx1 index) and, once
// that passes 1 GiB, further RIFF 'AVIX' segments; every segment carries its
// own OpenDML chunk index, and the super index in the stream header points at
// them, so long recordings stay readable. Room for the indexes is reserved on
// the disk before each frame, so a full disk still leaves a finished movie.
#include <algorithm>
#include <cstring>

#include "platform/avi/faults.hpp"
#include "platform/avi/writer.hpp"

namespace plat::avi {
namespace {

constexpr uint32_t kFrameChunk = FourCC('0', '0', 'd', 'b');
constexpr uint32_t kKeyFrameFlag = 0x10;   // AVIIF_KEYFRAME
constexpr uint32_t kHasIndex = 0x10;       // AVIF_HASINDEX
constexpr uint32_t kIsInterleaved = 0x100; // AVIF_ISINTERLEAVED
int64_t SegmentLimit() {
    const int64_t asked = InjectedFaults().segmentBytes;
    return asked > 0 ? asked : int64_t{1} << 30;
}
constexpr int kSuperEntries = 4096;        // segments of 1 GiB: 4 TiB
constexpr size_t kSuperIndexBytes = 24 + 16 * kSuperEntries;
constexpr int64_t kSegmentHeaderBytes = 24;  // RIFF size AVIX LIST size movi
constexpr int64_t kChunkIndexHeaderBytes = 32;

struct Frame {
    int64_t offset;  // of the chunk's header
    uint32_t size;   // of the data
};

struct Segment {
    int64_t start;      // "RIFF"
    int64_t movi;       // "LIST" of its movi list
    size_t firstFrame;
    int64_t indexOffset = 0;  // its chunk index, once closed
    uint32_t indexBytes = 0;
    bool closed = false;
};

class RiffWriter final : public Writer {
public:
    RiffWriter(Sink& sink, const StreamHeader& header, const BitmapFormat& format)
        : sink_(sink), header_(header), format_(format),
          frameBytes_(static_cast<size_t>((format.width * 3 + 3) & ~3) * static_cast<size_t>(format.height)) {}
    ~RiffWriter() override { Finish(); }

    bool Begin();
    Result Write(const uint8_t* data, size_t size) override;
    void Finish() override;
    int Frames() const override { return static_cast<int>(frames_.size()); }

private:
    // Bytes the open segment still has to write when it closes.
    // Bytes a segment of n frames writes when it closes: its chunk index, and
    // for the first segment the classic index too.
    static int64_t ClosingBytes(size_t n, bool first) {
        const int64_t frames = static_cast<int64_t>(n);
        return kChunkIndexHeaderBytes + 8 * frames + (first ? 8 + 16 * frames : 0);
    }
    bool FirstOpen() const { return segments_.size() == 1; }
    size_t FramesInOpenSegment() const { return frames_.size() - segments_.back().firstFrame; }
    bool OpenSegment();
    bool CloseSegment();
    void DropLastFrame();
    void PatchHeaders();
    int64_t FramesEnd() const;

    Sink& sink_;
    StreamHeader header_;
    BitmapFormat format_;
    size_t frameBytes_ = 0;
    std::vector<Frame> frames_;
    std::vector<Segment> segments_;
    uint32_t largestFrame_ = 0;
    int64_t avihAt_ = 0, strhAt_ = 0, superIndexAt_ = 0, dmlhAt_ = 0;
    bool finished_ = false;
};

bool RiffWriter::Begin() {
    Bytes b;
    b.Tag(FourCC('R', 'I', 'F', 'F')).U32(0).Tag(FourCC('A', 'V', 'I', ' '));
    const size_t hdrl = b.Size();
    b.Tag(FourCC('L', 'I', 'S', 'T')).U32(0).Tag(FourCC('h', 'd', 'r', 'l'));

    const uint32_t rate = std::max<uint32_t>(header_.rate, 1);
    const uint32_t frameBytes = static_cast<uint32_t>(frameBytes_);
    avihAt_ = static_cast<int64_t>(b.Size()) + 8;
    b.Tag(FourCC('a', 'v', 'i', 'h')).U32(56);
    b.U32(static_cast<uint32_t>(uint64_t{1000000} * header_.scale / rate));
    b.U32(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{frameBytes} * rate / std::max<uint32_t>(header_.scale, 1),
                                                   0xFFFFFFFF)));
    b.U32(0).U32(kHasIndex | kIsInterleaved).U32(0).U32(0).U32(1).U32(0);
    b.U32(static_cast<uint32_t>(format_.width)).U32(static_cast<uint32_t>(format_.height)).Zeros(16);

    const size_t strl = b.Size();
    b.Tag(FourCC('L', 'I', 'S', 'T')).U32(0).Tag(FourCC('s', 't', 'r', 'l'));
    strhAt_ = static_cast<int64_t>(b.Size()) + 8;
    b.Tag(FourCC('s', 't', 'r', 'h')).U32(56);
    b.Tag(header_.type).Tag(kUncompressed).U32(header_.flags).U16(header_.priority).U16(header_.language);
    b.U32(header_.initialFrames).U32(header_.scale).U32(header_.rate).U32(header_.start).U32(0).U32(0);
    b.U32(header_.quality).U32(header_.sampleSize);
    b.U16(static_cast<uint16_t>(header_.frame.left)).U16(static_cast<uint16_t>(header_.frame.top));
    b.U16(static_cast<uint16_t>(header_.frame.right)).U16(static_cast<uint16_t>(header_.frame.bottom));

    b.Tag(FourCC('s', 't', 'r', 'f')).U32(40);
    b.U32(40).U32(static_cast<uint32_t>(format_.width)).U32(static_cast<uint32_t>(format_.height));
    b.U16(1).U16(24).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);

    superIndexAt_ = static_cast<int64_t>(b.Size()) + 8;
    b.Tag(FourCC('i', 'n', 'd', 'x')).U32(static_cast<uint32_t>(kSuperIndexBytes));
    b.U16(4).U8(0).U8(0).U32(0).Tag(kFrameChunk).Zeros(12).Zeros(16 * kSuperEntries);

    const size_t nameLength = strnlen(header_.name, sizeof header_.name - 1) + 1;
    b.Tag(FourCC('s', 't', 'r', 'n')).U32(static_cast<uint32_t>(nameLength));
    b.data.insert(b.data.end(), header_.name, header_.name + nameLength - 1);
    b.U8(0);
    if (nameLength % 2 != 0) b.U8(0);
    const auto patch = [&b](size_t at) {
        const uint32_t size = static_cast<uint32_t>(b.Size() - at - 8);
        std::memcpy(&b.data[at + 4], &size, 4);
    };
    patch(strl);

    b.Tag(FourCC('L', 'I', 'S', 'T')).U32(4 + 8 + 248).Tag(FourCC('o', 'd', 'm', 'l'));
    dmlhAt_ = static_cast<int64_t>(b.Size()) + 8;
    b.Tag(FourCC('d', 'm', 'l', 'h')).U32(248).Zeros(248);
    patch(hdrl);

    segments_.push_back({0, static_cast<int64_t>(b.Size()), 0});
    b.Tag(FourCC('L', 'I', 'S', 'T')).U32(0).Tag(FourCC('m', 'o', 'v', 'i'));
    // The reserve covers the header and the closing of an empty movie.
    return sink_.Reserve(static_cast<int64_t>(b.Size()) + ClosingBytes(0, true)) && sink_.Write(b.data.data(), b.Size());
}

int64_t RiffWriter::FramesEnd() const {
    const Segment& s = segments_.back();
    if (frames_.size() == s.firstFrame) return s.movi + 12;
    const Frame& f = frames_.back();
    return f.offset + 8 + f.size + (f.size & 1);
}

bool RiffWriter::OpenSegment() {
    const int64_t start = sink_.Tell();
    Bytes b;
    b.Tag(FourCC('R', 'I', 'F', 'F')).U32(0).Tag(FourCC('A', 'V', 'I', 'X'));
    b.Tag(FourCC('L', 'I', 'S', 'T')).U32(0).Tag(FourCC('m', 'o', 'v', 'i'));
    if (!sink_.Write(b.data.data(), b.Size())) return false;
    segments_.push_back({start, start + 12, frames_.size()});
    return true;
}

// The segment's chunk index goes at the end of its movi list; the first
// segment also gets the classic index after that list.
bool RiffWriter::CloseSegment() {
    Segment& s = segments_.back();
    const size_t first = s.firstFrame;
    const size_t n = frames_.size() - first;
    Bytes b;
    const int64_t indexAt = sink_.Tell();
    b.Tag(FourCC('i', 'x', '0', '0')).U32(static_cast<uint32_t>(kChunkIndexHeaderBytes - 8 + 8 * n));
    b.U16(2).U8(0).U8(1).U32(static_cast<uint32_t>(n)).Tag(kFrameChunk).U64(static_cast<uint64_t>(s.start)).U32(0);
    for (size_t i = first; i < frames_.size(); ++i) {
        b.U32(static_cast<uint32_t>(frames_[i].offset + 8 - s.start)).U32(frames_[i].size);
    }
    const int64_t moviEnd = indexAt + static_cast<int64_t>(b.Size());
    if (segments_.size() == 1) {
        b.Tag(FourCC('i', 'd', 'x', '1')).U32(static_cast<uint32_t>(16 * n));
        for (size_t i = first; i < frames_.size(); ++i) {
            b.Tag(kFrameChunk).U32(kKeyFrameFlag).U32(static_cast<uint32_t>(frames_[i].offset - (s.movi + 8)));
            b.U32(frames_[i].size);
        }
    }
    if (!sink_.Write(b.data.data(), b.Size())) return false;
    const int64_t end = sink_.Tell();
    const uint32_t moviSize = static_cast<uint32_t>(moviEnd - s.movi - 8);
    const uint32_t riffSize = static_cast<uint32_t>(end - s.start - 8);
    if (!sink_.WriteAt(s.movi + 4, &moviSize, 4) || !sink_.WriteAt(s.start + 4, &riffSize, 4)) return false;
    s.indexOffset = indexAt;
    s.indexBytes = static_cast<uint32_t>(kChunkIndexHeaderBytes + 8 * n);
    s.closed = true;
    return true;
}

void RiffWriter::DropLastFrame() {
    frames_.pop_back();
    if (segments_.size() > 1 && frames_.size() == segments_.back().firstFrame) {
        sink_.Truncate(segments_.back().start);
        segments_.pop_back();
        segments_.back().closed = false;
        // The closed segment's own index is rewritten when it closes again.
        sink_.Truncate(FramesEnd());
        return;
    }
    sink_.Truncate(FramesEnd());
}

Result RiffWriter::Write(const uint8_t* data, size_t size) {
    if (finished_ || size != frameBytes_) return Result::WriteFailed;
    const uint32_t padded = static_cast<uint32_t>(size + (size & 1));
    const size_t open = FramesInOpenSegment();
    const int64_t framesEnd = FramesEnd();
    const bool newSegment =
        open > 0 && framesEnd + 8 + padded + ClosingBytes(open + 1, FirstOpen()) - segments_.back().start > SegmentLimit();
    if (newSegment && segments_.size() == kSuperEntries) {
        Finish();
        return Result::WriteFailed;
    }
    // Room for this frame, a new segment's header, and every index still to come.
    const int64_t need = newSegment ? framesEnd + ClosingBytes(open, FirstOpen()) + kSegmentHeaderBytes + 8 + padded +
                                          ClosingBytes(1, false)
                                    : framesEnd + 8 + padded + ClosingBytes(open + 1, FirstOpen());
    if (!sink_.Reserve(need)) {
        Finish();
        return Result::WriteFailed;
    }

    bool ok = true;
    if (newSegment) {
        // On a failure, back to the open segment's frames; Finish closes it.
        if (!CloseSegment()) {
            sink_.Truncate(FramesEnd());
            ok = false;
        } else if (!OpenSegment()) {
            sink_.Truncate(segments_.back().indexOffset);
            segments_.back().closed = false;
            ok = false;
        }
    }
    if (ok) {
        const int64_t offset = sink_.Tell();
        const uint32_t chunk[2] = {kFrameChunk, static_cast<uint32_t>(size)};
        static const uint8_t kPad = 0;
        ok = sink_.Write(chunk, sizeof chunk) && sink_.Write(data, size) && ((size & 1) == 0 || sink_.Write(&kPad, 1));
        if (ok) {
            frames_.push_back({offset, static_cast<uint32_t>(size)});
            largestFrame_ = std::max(largestFrame_, static_cast<uint32_t>(size));
            return Result::Ok;
        }
        sink_.Truncate(offset);
    }
    Finish();
    return Result::WriteFailed;
}

void RiffWriter::Finish() {
    if (finished_) return;
    finished_ = true;
    if (segments_.empty()) return;
    if (segments_.back().closed) {
        PatchHeaders();
        return;
    }
    sink_.Truncate(FramesEnd());
    // A closing that fails for want of room gets the room of the last frames;
    // a refused write gets nothing by that.
    while (!CloseSegment()) {
        const bool full = sink_.DiskFull();
        sink_.Truncate(FramesEnd());
        if (frames_.empty() || !full) break;
        DropLastFrame();
    }
    PatchHeaders();
}

void RiffWriter::PatchHeaders() {
    const uint32_t total = static_cast<uint32_t>(frames_.size());
    const uint32_t inFirst =
        static_cast<uint32_t>(segments_.size() > 1 ? segments_[1].firstFrame : frames_.size());
    sink_.WriteAt(avihAt_ + 16, &inFirst, 4);
    sink_.WriteAt(avihAt_ + 28, &largestFrame_, 4);
    sink_.WriteAt(strhAt_ + 32, &total, 4);
    sink_.WriteAt(strhAt_ + 36, &largestFrame_, 4);
    sink_.WriteAt(dmlhAt_, &total, 4);
    Bytes entries;
    uint32_t used = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        if (!s.closed) continue;
        const size_t end = i + 1 < segments_.size() ? segments_[i + 1].firstFrame : frames_.size();
        entries.U64(static_cast<uint64_t>(s.indexOffset)).U32(s.indexBytes).U32(static_cast<uint32_t>(end - s.firstFrame));
        ++used;
    }
    sink_.WriteAt(superIndexAt_ + 4, &used, 4);
    if (entries.Size() > 0) sink_.WriteAt(superIndexAt_ + 24, entries.data.data(), entries.Size());
}

}  // namespace

std::unique_ptr<Writer> MakeRiffWriter(Sink& sink, const StreamHeader& header, const BitmapFormat& format) {
    auto writer = std::make_unique<RiffWriter>(sink, header, format);
    if (!writer->Begin()) return nullptr;
    return writer;
}

}  // namespace plat::avi
