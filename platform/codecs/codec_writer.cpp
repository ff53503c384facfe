// The codec module (tolvi-codecs.so, loaded by platform/avi/codec_module.cpp
// only when a compressed movie is asked for): libavcodec encodes each frame,
// libavformat writes the AVI container into our sink (OpenDML past 1 GiB is
// its own).
//
// Before a packet goes to the container, room for it and for the container's
// closing indexes is reserved on the disk; when there is none the movie is
// finished there, so a full disk leaves a movie a player reads to its end.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/avi/faults.hpp"
#include "platform/avi/writer.hpp"

namespace plat::avi {
namespace {

// libavformat gathers its output in a buffer of this size and calls WritePacket when it fills; the
// flush after each packet empties it early, so the sink's size can be trusted at packet ends.
constexpr int kIoBufferBytes = 1 << 16;
// What the container writes at its close: its indexes (16 + 8 bytes a frame
// and some), and its headers.
int64_t ClosingBytes(int64_t frames) { return (64 << 10) + 32 * frames; }

// How one handler is encoded. `encoder` is libavcodec's name for the codec, `pixels` also decides
// in Begin and FillFrame whether swscale converts the picture or our own loops copy it, and
// `sliceThreads` lets the library choose the thread count instead of being held to one.
struct Setup {
    const char* encoder;
    AVPixelFormat pixels;
    bool sliceThreads;
};

// False for a handler not listed here, with `out` left as it was. A new entry whose pixel format
// is not one of the two YUV ones also needs a case in FillFrame, whose default writes BGR0.
bool SetupFor(uint32_t handler, Setup& out) {
    if (handler == FourCC('U', 'L', 'R', 'G')) out = {"utvideo", AV_PIX_FMT_GBRP, false};
    else if (handler == FourCC('H', 'F', 'Y', 'U')) out = {"huffyuv", AV_PIX_FMT_RGB24, false};
    else if (handler == FourCC('F', 'F', 'V', '1')) out = {"ffv1", AV_PIX_FMT_BGR0, true};
    else if (handler == FourCC('M', 'J', 'P', 'G')) out = {"mjpeg", AV_PIX_FMT_YUVJ420P, true};
    else if (handler == FourCC('D', 'I', 'V', '3')) out = {"msmpeg4", AV_PIX_FMT_YUV420P, false};
    else return false;
    return true;
}

// Quality 0..10000 (10000 best) as a quantiser 31..2; the default is a good one.
int Quantiser(int quality) {
    if (quality < 0) return 3;
    // With the scale ending at 10000: 10000 gives 2, 8500 gives 2 + 1500 * 29 / 10000 = 6 (the
    // division drops the fraction), 0 gives 31. Values above the top are cut to it, so the result
    // stays within 2..31.
    return 2 + (kMaxQuality - std::min(quality, kMaxQuality)) * 29 / kMaxQuality;
}

// The sink writes all of the bytes or fails, so libavformat sees either the full size or an error
// and no short count.
int WritePacket(void* opaque, uint8_t* data, int size) {
    auto* sink = static_cast<Sink*>(opaque);
    return sink->Write(data, static_cast<size_t>(size)) ? size : AVERROR(EIO);
}

// The AVI muxer goes back to fill in sizes and counts it did not know when it wrote its headers,
// so the output has to be seekable.
int64_t SeekSink(void* opaque, int64_t offset, int whence) {
    auto* sink = static_cast<Sink*>(opaque);
    // AVSEEK_FORCE is a flag that may be added to any whence; it is masked off so that the cases
    // below match.
    switch (whence & ~AVSEEK_FORCE) {
    // A question about the length, not a move: the position must stay where it is.
    case AVSEEK_SIZE: return sink->Size();
    case SEEK_SET: break;
    case SEEK_CUR: offset += sink->Tell(); break;
    case SEEK_END: offset += sink->Size(); break;
    default: return AVERROR(EINVAL);
    }
    return sink->Seek(offset) ? offset : AVERROR(EINVAL);
}

// Begin must have returned true before the first Write; then one Write for each picture and a
// Finish, which the destructor makes up for if the caller left it out. The sink is borrowed and
// has to outlive the writer, since even the destructor may still write the closing indexes into
// it.
class CodecWriter final : public Writer {
public:
    CodecWriter(Sink& sink, const BitmapFormat& format, const Setup& setup)
        : sink_(sink), format_(format), setup_(setup) {}
    ~CodecWriter() override;

    bool Begin(const StreamHeader& header, const CompressOptions& options);
    Result Write(const uint8_t* data, size_t size) override;
    void Finish() override;
    int Frames() const override { return frames_; }

private:
    void FillFrame(const uint8_t* data, int stride);
    // Takes every packet the encoder has ready into the file.
    bool Drain(bool reserve);
    void Abandon();
    void Release();

    Sink& sink_;
    BitmapFormat format_;
    Setup setup_;
    AVFormatContext* container_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    // Belongs to container_ and is freed with it, so Release does not free it separately.
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    // Time stamp of the next picture, in units of the encoder's time base: one unit a frame.
    int64_t nextPts_ = 0;
    // Counts packets that reached the file, not pictures handed in; it lags behind while the
    // encoder holds some back.
    int frames_ = 0;
    int64_t goodEnd_ = 0;  // the file holds whole packets up to here
    bool headerWritten_ = false;
    bool finished_ = false;
};

// Finish needs the encoder and the container, so it runs before they are released. After an
// Abandon both calls find nothing left to do.
CodecWriter::~CodecWriter() {
    Finish();
    Release();
}

// May run twice, from Abandon and again from the destructor: each pointer is null after its
// release, and the calls accept null.
void CodecWriter::Release() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&encoder_);
    if (container_ != nullptr) {
        // The I/O context is ours and is freed separately below, so the container lets go of it
        // first.
        container_->pb = nullptr;
        avformat_free_context(container_);
        container_ = nullptr;
    }
    if (io_ != nullptr) {
        // Freed through the context, not through the pointer Begin allocated: libavformat may have
        // replaced the buffer since, and avio_context_free leaves it to us.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

// Opens the encoder, then the container on the sink, then writes the headers. The order matters,
// because the stream copies its parameters from the opened encoder. A false return may leave some
// objects allocated; the destructor frees them, and with headerWritten_ still false Finish writes
// nothing.
bool CodecWriter::Begin(const StreamHeader& header, const CompressOptions& options) {
    if (InjectedFaults().noCodecs) return false;
    const AVCodec* codec = avcodec_find_encoder_by_name(setup_.encoder);
    if (codec == nullptr) return false;
    encoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (encoder_ == nullptr || frame_ == nullptr || packet_ == nullptr) return false;

    encoder_->width = format_.width;
    encoder_->height = format_.height;
    encoder_->pix_fmt = setup_.pixels;
    // One unit is one frame, scale / rate seconds: scale 1 and rate 30 give 1/30 s. A zero in
    // either is raised to 1 so that the fraction stays valid.
    encoder_->time_base = AVRational{static_cast<int>(std::max<uint32_t>(header.scale, 1)),
                                     static_cast<int>(std::max<uint32_t>(header.rate, 1))};
    encoder_->framerate = AVRational{encoder_->time_base.den, encoder_->time_base.num};
    encoder_->codec_tag = options.handler;
    // Without B-frames the packets leave the encoder in the order they are shown. AVI stores no
    // time stamp with a frame, so this order is what carries the timing.
    encoder_->max_b_frames = 0;
    encoder_->thread_count = setup_.sliceThreads ? 0 : 1;
    // Slice threads share the work inside one picture, so unlike frame threads they add no delay
    // between a picture and its packet.
    encoder_->thread_type = FF_THREAD_SLICE;
    if ((options.flags & compress::KeyFrames) != 0 && options.keyFrameEvery > 0)
        encoder_->gop_size = static_cast<int>(std::min<uint32_t>(options.keyFrameEvery, 1 << 20));
    else if (setup_.pixels == AV_PIX_FMT_YUV420P)
        encoder_->gop_size = 30;
    // A data rate takes precedence over the quality. It counts units of 1024 bytes a second, while
    // the encoder wants bits: 1000 becomes 8,192,000. The rate buffer holds one second's worth,
    // limited to what an int can carry.
    if ((options.flags & compress::DataRate) != 0 && options.dataRate > 0) {
        encoder_->bit_rate = static_cast<int64_t>(options.dataRate) * 1024 * 8;
        encoder_->rc_max_rate = encoder_->bit_rate;
        encoder_->rc_buffer_size = static_cast<int>(std::min<int64_t>(encoder_->bit_rate, INT32_MAX));
    } else if (setup_.pixels == AV_PIX_FMT_YUVJ420P || setup_.pixels == AV_PIX_FMT_YUV420P) {
        // A fixed quantiser for the lossy codecs. The library expects it in lambda units, hence
        // the factor FF_QP2LAMBDA.
        encoder_->flags |= AV_CODEC_FLAG_QSCALE;
        encoder_->global_quality = FF_QP2LAMBDA * Quantiser(options.quality);
    }
    // Level 3 of FFV1 supports slices, and four of them let up to four threads share a picture.
    // These are the codec's private options and must be set before avcodec_open2.
    if (std::strcmp(setup_.encoder, "ffv1") == 0) {
        av_opt_set_int(encoder_->priv_data, "level", 3, 0);
        av_opt_set_int(encoder_->priv_data, "slices", 4, 0);
    }
    if (avcodec_open2(encoder_, codec, nullptr) < 0) return false;

    frame_->format = setup_.pixels;
    frame_->width = format_.width;
    frame_->height = format_.height;
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    // Only the YUV formats need colour conversion and subsampling; source and target have the same
    // size. For the others scaler_ stays null, which is how FillFrame knows to copy the pixels
    // itself.
    if (setup_.pixels == AV_PIX_FMT_YUVJ420P || setup_.pixels == AV_PIX_FMT_YUV420P) {
        scaler_ = sws_getContext(format_.width, format_.height, AV_PIX_FMT_BGR24, format_.width, format_.height,
                                 setup_.pixels, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) return false;
    }

    if (avformat_alloc_output_context2(&container_, av_guess_format("avi", nullptr, nullptr), nullptr, nullptr) < 0)
        return false;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) return false;
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, &sink_, nullptr, WritePacket, SeekSink);
    // Until a context holds the buffer, Release cannot reach it, so it is freed here.
    if (io_ == nullptr) {
        av_free(buffer);
        return false;
    }
    container_->pb = io_;
    // CUSTOM_IO tells the library that `pb` is not its own to close; BITEXACT keeps things such as
    // the library's version out of the file.
    container_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    stream_ = avformat_new_stream(container_, nullptr);
    if (stream_ == nullptr || avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0) return false;
    stream_->codecpar->codec_tag = options.handler;
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = encoder_->framerate;
    if (header.name[0] != '\0') av_dict_set(&stream_->metadata, "title", header.name, 0);
    // Room for the closing part is secured before anything is written: 65,536 bytes for no frames.
    if (!sink_.Reserve(ClosingBytes(0))) return false;
    if (avformat_write_header(container_, nullptr) < 0) return false;
    // The headers may still sit in the I/O buffer. Only after the flush do Broken and Size tell
    // how they fared, and goodEnd_ can start right behind them.
    avio_flush(io_);
    if (sink_.Broken()) return false;
    headerWritten_ = true;
    goodEnd_ = sink_.Size();
    return true;
}

// Our samples are bottom-up BGR rows of `stride` bytes; the encoders want
// top-down pictures in their own layout.
void CodecWriter::FillFrame(const uint8_t* data, int stride) {
    const int w = format_.width;
    const int h = format_.height;
    if (scaler_ != nullptr) {
        // The last row in memory is the top of the picture, and the negative stride makes swscale
        // walk backwards from it. With 480 rows of 1920 bytes it starts at byte 919,680 and takes
        // its second row at 917,760.
        const uint8_t* top = data + static_cast<ptrdiff_t>(stride) * (h - 1);
        const uint8_t* source[1] = {top};
        const int sourceStride[1] = {-stride};
        sws_scale(scaler_, source, sourceStride, 0, h, frame_->data, frame_->linesize);
        return;
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = data + static_cast<ptrdiff_t>(stride) * (h - 1 - y);
        switch (setup_.pixels) {
        case AV_PIX_FMT_GBRP: {
            // GBRP keeps its planes in the order green, blue, red, while our pixels come as blue,
            // green, red.
            uint8_t* g = frame_->data[0] + static_cast<ptrdiff_t>(frame_->linesize[0]) * y;
            uint8_t* b = frame_->data[1] + static_cast<ptrdiff_t>(frame_->linesize[1]) * y;
            uint8_t* r = frame_->data[2] + static_cast<ptrdiff_t>(frame_->linesize[2]) * y;
            for (int x = 0; x < w; ++x, in += 3) {
                b[x] = in[0];
                g[x] = in[1];
                r[x] = in[2];
            }
            break;
        }
        case AV_PIX_FMT_RGB24: {
            uint8_t* out = frame_->data[0] + static_cast<ptrdiff_t>(frame_->linesize[0]) * y;
            for (int x = 0; x < w; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
            break;
        }
        default: {  // BGR0
            uint8_t* out = frame_->data[0] + static_cast<ptrdiff_t>(frame_->linesize[0]) * y;
            for (int x = 0; x < w; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 0;
            }
            break;
        }
        }
    }
}

// True when the encoder wants more input or has been emptied. The failures differ in what they
// leave: without room the container stays open and can still be closed properly, while a refused
// write ends in Abandon and frees it.
bool CodecWriter::Drain(bool reserve) {
    for (;;) {
        const int got = avcodec_receive_packet(encoder_, packet_);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        // Asks for this packet and for the closing part as it will be with one more frame. With
        // goodEnd_ 1,000,000, a packet of 50,000 bytes and 99 frames written: 1,000,000 + 50,000 +
        // 16 + 65,536 + 3,200 = 1,118,752. On a refusal the room reserved for the previous packet
        // still covers the closing.
        if (reserve && !sink_.Reserve(goodEnd_ + packet_->size + 16 + ClosingBytes(frames_ + 1))) {
            av_packet_unref(packet_);
            return false;
        }
        packet_->stream_index = stream_->index;
        // avformat_write_header may have changed the stream's time base, so the stamps are
        // converted even though Begin set both alike.
        av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
        const int written = av_write_frame(container_, packet_);
        av_packet_unref(packet_);
        avio_flush(io_);
        // A failure can show up in the flush alone, after av_write_frame has reported success, so
        // the sink is asked as well.
        if (written < 0 || sink_.Broken()) {
            Abandon();
            return false;
        }
        goodEnd_ = sink_.Size();
        ++frames_;
    }
}

// A write the disk refused: the container cannot be closed any more. What
// stays is the file up to the last whole packet, which players read without
// an index.
void CodecWriter::Abandon() {
    // Set first, so that a later Finish does not touch the encoder and container released here.
    finished_ = true;
    sink_.Truncate(goodEnd_);
    Release();
}

Result CodecWriter::Write(const uint8_t* data, size_t size) {
    // These refusals leave the movie open as it is; a failure in encoding or writing, further
    // down, finishes it.
    if (finished_ || format_.height <= 0 || size % static_cast<size_t>(format_.height) != 0) return Result::WriteFailed;
    const int stride = static_cast<int>(size / static_cast<size_t>(format_.height));
    // The stride comes from the size, so padded rows are accepted: a width of 5 needs 15 bytes,
    // and rows of 16 pass.
    if (stride < format_.width * 3) return Result::WriteFailed;
    // The encoder may still hold a reference to the last picture's buffer; writing into it would
    // change a frame not yet encoded. This gives the frame a buffer of its own when that is so.
    if (av_frame_make_writable(frame_) < 0) return Result::WriteFailed;
    FillFrame(data, stride);
    frame_->pts = nextPts_++;
    // With a fixed quantiser the MPEG-type encoders take the value from each frame, not only from
    // the context.
    frame_->quality = encoder_->global_quality;
    if (avcodec_send_frame(encoder_, frame_) < 0 || !Drain(true)) {
        // Closes the movie with the frames before, using the reserved room. If Drain has already
        // abandoned it, this returns at once.
        Finish();
        return Result::WriteFailed;
    }
    return Result::Ok;
}

void CodecWriter::Finish() {
    if (finished_) return;
    // Set before the draining, so that a second call, also from the destructor, does not write the
    // closing part twice.
    finished_ = true;
    if (!headerWritten_) return;
    // A null frame tells the encoder that no more input follows, and it hands out what it has held
    // back.
    if (avcodec_send_frame(encoder_, nullptr) >= 0) Drain(true);
    if (container_ == nullptr) return;  // abandoned while draining
    av_write_trailer(container_);
    avio_flush(io_);
    // The trailer did not fit after all: cut back to whole packets, as Abandon does.
    if (sink_.Broken()) sink_.Truncate(goodEnd_);
}

}  // namespace

}  // namespace plat::avi

// The module's one entry (codec_module.cpp loads it); the writer belongs to
// the caller.
extern "C" __attribute__((visibility("default"))) plat::avi::Writer* TolviMakeCodecWriter(
    plat::avi::Sink& sink, const plat::avi::StreamHeader& header, const plat::avi::BitmapFormat& format,
    const plat::avi::CompressOptions& options) {
    using namespace plat::avi;
    Setup setup;
    // Null means either a handler SetupFor does not know or a Begin that failed; in the second
    // case the unique_ptr destroys the half-built writer.
    if (!SetupFor(options.handler, setup)) return nullptr;
    // The libraries' notes on their own choices are not the user's business.
    av_log_set_level(AV_LOG_ERROR);
    auto writer = std::make_unique<CodecWriter>(sink, format, setup);
    if (!writer->Begin(header, options)) return nullptr;
    return writer.release();
}
