// Movie files, read back with ffprobe and ffmpeg: every codec gives one
// video stream at the rate, size and frame count written; the lossless ones
// give back every pixel; uncompressed movies are bottom-up DIBs with an index
// and stay readable across OpenDML segments; a full disk or a refused write
// leaves a movie with the frames written before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/avi/avi.hpp"
#include "platform/avi/faults.hpp"
#include "tests/support/ffmpeg.hpp"
#include "tests/support/files.hpp"

namespace plat::avi {
namespace {

using testsupport::DecodeBgr;
using testsupport::ProbeMovie;

// Handlers are four-character codes. ULRG is the RGB form of Ut Video, so the comparison of pixels
// is not disturbed by a colour conversion.
constexpr uint32_t kUtVideo = FourCC('U', 'L', 'R', 'G');
constexpr uint32_t kHuffYuv = FourCC('H', 'F', 'Y', 'U');
constexpr uint32_t kFfv1 = FourCC('F', 'F', 'V', '1');
constexpr uint32_t kMjpeg = FourCC('M', 'J', 'P', 'G');
constexpr uint32_t kDiv3 = FourCC('D', 'I', 'V', '3');

// Frame k's picture, top-down, blue-green-red: a pattern that differs between
// rows, columns and frames, so flipped, shifted or repeated frames show.
std::string Picture(int w, int h, int k) {
    // Pixel (1, 2) of frame 1 has blue 3 + 7 = 10, green 10 + 11 = 21 and red 3 * 4 + 1 = 13. The
    // masks let larger values wrap at 256.
    std::string p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p += static_cast<char>((x * 3 + k * 7) & 0xFF);
            p += static_cast<char>((y * 5 + k * 11) & 0xFF);
            p += static_cast<char>(((x ^ y) * 4 + k) & 0xFF);
        }
    return p;
}

// The same picture as a sample: bottom-up rows padded by (w mod alignment) zeros.
std::vector<uint8_t> Sample(const std::string& picture, int w, int h, int alignment) {
    // A row of three bytes a pixel plus (w mod 4) zeros is always a multiple of 4, because 3w + w
    // is 4w. A width of 67 gives 201 + 3 = 204 bytes. The same sum works for an alignment of 2.
    std::vector<uint8_t> s;
    for (int y = h - 1; y >= 0; --y) {
        s.insert(s.end(), picture.begin() + y * w * 3, picture.begin() + (y + 1) * w * 3);
        s.insert(s.end(), static_cast<size_t>(w % alignment), 0);
    }
    return s;
}

// The handles of one movie under test, filled in this order by Open. A member stays null when Open
// stopped before its step.
struct Movie {
    File* file = nullptr;
    Stream* stream = nullptr;
    Stream* compressed = nullptr;
};

// Each step runs only if the one before succeeded, and the first failure is returned. Whatever was
// opened by then stays in the movie, so the caller still has to Close it.
Result Open(Movie& m, const std::string& path, uint32_t handler, int w, int h, CompressOptions options = {}) {
    StreamHeader header;
    header.handler = handler;
    header.frame = {0, 0, w, h};
    std::snprintf(header.name, sizeof header.name, "Video #1");
    // The handler argument replaces any handler in the options passed in, so stream header and
    // compressor cannot disagree.
    options.handler = handler;
    // Only the size is set here. The depth keeps its default, which the header test below reads
    // back as 24 bits.
    BitmapFormat format;
    format.width = w;
    format.height = h;
    Result r = OpenFile(path, &m.file);
    if (r == Result::Ok) r = CreateStream(m.file, header, &m.stream);
    if (r == Result::Ok) r = MakeCompressedStream(m.stream, options, &m.compressed);
    if (r == Result::Ok) r = SetFormat(m.compressed, 0, format);
    return r;
}

// Releases in the reverse of the order of opening, since the compressed stream was made from the
// plain one and that from the file. The tests read a movie back only after this, and the reset
// keeps stale handles from being used again.
void Close(Movie& m) {
    ReleaseStream(m.compressed);
    ReleaseStream(m.stream);
    ReleaseFile(m.file);
    m = Movie{};
}

// DIV3 samples have their rows padded to 2 bytes, the others to 4. At a width of 70 that means
// rows of 210 bytes against 212.
int Alignment(uint32_t handler) { return handler == kDiv3 ? 2 : 4; }

// Gives each test an empty directory of its own and starts and ends it with no fault injected,
// because the faults are shared state that would otherwise carry over into the next test.
class AviTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be an array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/tolvi_avi_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ResetFaults();
    }
    void TearDown() override {
        ResetFaults();
        // With an error code passed in, a failed clean-up does not throw out of the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }

    // Writes frames until `count` or the first failure; the frames the file keeps.
    int WriteFrames(Movie& m, uint32_t handler, int w, int h, int count, Result* last = nullptr) {
        // Frame numbers run from 0 without gaps, which WriteSample insists on. After a failure the
        // loop stops, and the count comes from the stream itself, so it can be compared with what
        // the decoder finds.
        for (int k = 0; k < count; ++k) {
            const std::vector<uint8_t> s = Sample(Picture(w, h, k), w, h, Alignment(handler));
            const Result r = WriteSample(m.compressed, k, s.data(), s.size(), true);
            // Holds the result of the last write tried, so a caller can tell a full run from one
            // that stopped early.
            if (last != nullptr) *last = r;
            if (r != Result::Ok) break;
        }
        return SamplesWritten(m.compressed);
    }

    std::string dir_;
};

// One codec to try: the name ffprobe reports for it, and whether decoded frames must match exactly
// or only closely.
struct CodecCase {
    uint32_t handler;
    const char* probedCodec;
    bool lossless;
};

TEST_F(AviTest, EveryCodecWritesAMovieThatFfprobeReadsAndTheLosslessOnesGiveEveryPixelBack) {
    const CodecCase cases[] = {
        {kUncompressed, "rawvideo", true}, {kUtVideo, "utvideo", true},  {kHuffYuv, "huffyuv", true},
        {kFfv1, "ffv1", true},             {kMjpeg, "mjpeg", false},     {kDiv3, "msmpeg4v3", false},
    };
    for (const CodecCase& c : cases) {
        // The first size is even in both directions, the second odd in both. At 4-byte alignment
        // their rows take 2 and 3 padding bytes, so a padding mistake would skew the decoded
        // picture.
        for (const auto& [w, h] : {std::pair{70, 46}, std::pair{67, 45}}) {
            if (!c.lossless && w % 2 != 0) continue;  // 4:2:0 pictures want even sizes
            SCOPED_TRACE(std::string(FindCodec(c.handler)->name) + " " + std::to_string(w) + "x" + std::to_string(h));
            const std::string path = Path("m.avi");
            Movie m;
            ASSERT_EQ(Open(m, path, c.handler, w, h), Result::Ok);
            EXPECT_EQ(WriteFrames(m, c.handler, w, h, 6), 6);
            // Closing comes before probing, so that ffprobe and ffmpeg see the finished file.
            Close(m);

            const testsupport::Probe p = ProbeMovie(path);
            EXPECT_EQ(p.streams, 1);
            EXPECT_EQ(p.codec, c.probedCodec);
            EXPECT_EQ(p.width, w);
            EXPECT_EQ(p.height, h);
            // Open sets no rate, so this is the default of the stream header.
            EXPECT_EQ(p.rate, "30/1");
            EXPECT_EQ(p.frames, 6);
            const std::vector<std::string> frames = DecodeBgr(path, w, h);
            ASSERT_EQ(frames.size(), 6u);
            for (int k = 0; k < 6; ++k) {
                const std::string want = Picture(w, h, k);
                if (c.lossless) {
                    EXPECT_TRUE(frames[k] == want) << "frame " << k << " differs";
                    continue;
                }
                // A lossy codec is judged by its mean error per colour byte. At 70x46 a frame has
                // 9660 bytes, so the summed error must stay below 115920.
                long error = 0;
                for (size_t i = 0; i < want.size(); ++i)
                    error += std::abs(static_cast<uint8_t>(frames[k][i]) - static_cast<uint8_t>(want[i]));
                EXPECT_LT(error / static_cast<long>(want.size()), 12) << "frame " << k;
            }
        }
    }
}

uint32_t Le32(const std::string& s, size_t at) {
    // The casts to an unsigned byte matter where char is signed: a byte of 0x80 or more would
    // otherwise fill the higher bits with ones. The top byte is widened before its shift to stay
    // clear of the sign bit.
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

TEST_F(AviTest, UncompressedMoviesAreBottomUpDibsWithAHandlerAndAnIndex) {
    const std::string path = Path("m.avi");
    Movie m;
    // A width of 642 gives rows of 1926 bytes, which is no multiple of 4, so the padding can be
    // checked.
    ASSERT_EQ(Open(m, path, kUncompressed, 642, 3), Result::Ok);
    EXPECT_EQ(WriteFrames(m, kUncompressed, 642, 3, 4), 4);
    Close(m);
    const std::string f = testsupport::GetFile(path);
    ASSERT_EQ(f.substr(0, 4), "RIFF");
    // A RIFF size does not count the tag and the size field themselves, which take 8 bytes.
    EXPECT_EQ(Le32(f, 4), f.size() - 8);
    const size_t strh = f.find("strh");
    ASSERT_NE(strh, std::string::npos);
    // Chunk data starts 8 bytes after the tag. The stream header opens with its type and handler,
    // here "vids" and "DIB ", and the offsets 20, 24 and 32 below count from the same place.
    EXPECT_EQ(f.substr(strh + 8, 8), "vidsDIB ");
    EXPECT_EQ(Le32(f, strh + 8 + 20), 1u) << "scale";
    EXPECT_EQ(Le32(f, strh + 8 + 24), 30u) << "rate";
    EXPECT_EQ(Le32(f, strh + 8 + 32), 4u) << "length";
    const size_t strf = f.find("strf");
    ASSERT_NE(strf, std::string::npos);
    // 40 is the length of a plain bitmap info header with no colour table behind it.
    EXPECT_EQ(Le32(f, strf + 4), 40u);
    EXPECT_EQ(Le32(f, strf + 8 + 4), 642u);
    EXPECT_EQ(Le32(f, strf + 8 + 8), 3u) << "a positive height: bottom-up rows";
    // Planes and bit count are two 16-bit fields read as one number, with the bit count in the
    // upper half.
    EXPECT_EQ(Le32(f, strf + 8 + 12), 24u << 16 | 1u) << "one plane, 24 bits";
    EXPECT_EQ(Le32(f, strf + 8 + 16), 0u) << "BI_RGB";
    // Searching from "movi" on skips the headers. If that list were missing, the second search
    // would start at npos and find nothing, and the assertion would catch it.
    const size_t chunk = f.find("00db", f.find("movi"));
    ASSERT_NE(chunk, std::string::npos);
    EXPECT_EQ(Le32(f, chunk + 4), 1928u * 3) << "rows of 1926 bytes and two zero bytes";
    const std::vector<uint8_t> first = Sample(Picture(642, 3, 0), 642, 3, 4);
    EXPECT_TRUE(f.compare(chunk + 8, first.size(), std::string(first.begin(), first.end())) == 0);
    // The index stands near the end, so the search runs backwards and frame bytes that happen to
    // spell the tag do not get in the way.
    const size_t idx1 = f.rfind("idx1");
    ASSERT_NE(idx1, std::string::npos);
    // An old-style index entry takes 16 bytes, one for each of the four frames.
    EXPECT_EQ(Le32(f, idx1 + 4), 4u * 16);
}

TEST_F(AviTest, LongUncompressedMoviesStayReadableAcrossSegments) {
    // A frame here is 64 * 48 * 3 = 9216 bytes, so at most four fit in a segment. Twenty frames
    // then need five segments or more: the first RIFF and at least four marked AVIX.
    InjectedFaults().segmentBytes = 40000;  // a few frames a segment, as 1 GiB holds a few hundred
    const std::string path = Path("m.avi");
    const int w = 64, h = 48;
    Movie m;
    ASSERT_EQ(Open(m, path, kUncompressed, w, h), Result::Ok);
    EXPECT_EQ(WriteFrames(m, kUncompressed, w, h, 20), 20);
    Close(m);
    const std::string f = testsupport::GetFile(path);
    int segments = 0;
    for (size_t at = f.find("AVIX"); at != std::string::npos; at = f.find("AVIX", at + 4)) ++segments;
    EXPECT_GE(segments, 4);
    EXPECT_EQ(ProbeMovie(path).frames, 20);
    const std::vector<std::string> frames = DecodeBgr(path, w, h);
    ASSERT_EQ(frames.size(), 20u);
    for (int k = 0; k < 20; ++k) EXPECT_TRUE(frames[k] == Picture(w, h, k)) << "frame " << k;
}

// One way for writing to fail: a limit on the disk space, or a number of bytes after which writes
// are refused. A value of -1 leaves that fault off.
struct FaultCase {
    const char* name;
    uint32_t handler;
    int64_t diskSpace;
    int64_t failWritesAfter;
};

TEST_F(AviTest, AFullDiskOrARefusedWriteLeavesAPlayableMovieOfTheFramesBefore) {
    const FaultCase cases[] = {
        {"full disk, uncompressed", kUncompressed, 150000, -1},
        {"full disk, uncompressed, across segments", kUncompressed, 150000, -1},
        {"full disk, Ut Video", kUtVideo, 150000, -1},
        {"full disk, Motion JPEG", kMjpeg, 80000, -1},
        {"write error, uncompressed", kUncompressed, -1, 120000},
        {"write error, Ut Video", kUtVideo, -1, 120000},
    };
    const int w = 64, h = 48;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFaults();
        // The case is recognised by the word "segments" in its name, so renaming it would drop the
        // small segment size.
        if (std::string(c.name).find("segments") != std::string::npos) InjectedFaults().segmentBytes = 30000;
        InjectedFaults().diskSpace = c.diskSpace;
        InjectedFaults().failWritesAfter = c.failWritesAfter;
        const std::string path = Path("m.avi");
        Movie m;
        ASSERT_EQ(Open(m, path, c.handler, w, h), Result::Ok);
        Result last = Result::Ok;
        // The count is only a ceiling; the fault is meant to stop the writing long before.
        // Uncompressed, 150000 bytes hold at most 16 frames of 9216.
        const int kept = WriteFrames(m, c.handler, w, h, 2000, &last);
        EXPECT_EQ(last, Result::WriteFailed);
        // Without this a movie that failed almost at once would pass the comparisons below with
        // nearly nothing to compare.
        EXPECT_GT(kept, 2);
        const std::vector<uint8_t> more = Sample(Picture(w, h, 0), w, h, 4);
        // The number passed is the next one in order, so the refusal comes from the earlier
        // failure and not from a gap.
        EXPECT_EQ(WriteSample(m.compressed, kept, more.data(), more.size(), true), Result::WriteFailed)
            << "a finished movie takes no more frames";
        // The movie is closed while the fault is still active, because the file has to be
        // completed under the same conditions that stopped the writing.
        Close(m);
        ResetFaults();
        if (c.diskSpace >= 0) {
            // Headers and indexes count too: the finished file must fit in the space there was.
            EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(path)), c.diskSpace);
        }
        EXPECT_EQ(ProbeMovie(path).frames, kept);
        const std::vector<std::string> frames = DecodeBgr(path, w, h);
        ASSERT_EQ(static_cast<int>(frames.size()), kept);
        // Motion JPEG does not give pixels back exactly, so for it the frame count is the whole
        // check.
        if (c.handler == kMjpeg) continue;
        for (int k = 0; k < kept; ++k) EXPECT_TRUE(frames[k] == Picture(w, h, k)) << "frame " << k;
    }
}

// Wherever in the file the disk fills up or a write is refused (inside a
// frame, an index, a segment's header), the movie keeps every frame before.
TEST_F(AviTest, AFailureAtAnyByteOfALongMovieKeepsEveryFrameBefore) {
    const int w = 64, h = 48;
    // Bytes into a frame, and into every index and segment header of a whole movie.
    std::vector<int64_t> points;
    // The step is shorter than a frame of 9216 bytes and does not divide it, so successive points
    // fall at different places within the frames.
    for (int64_t at = 66000; at < 140000; at += 6007) points.push_back(at);
    {
        // A movie written without a failure shows where the structures lie. At 30000 bytes a
        // segment holds at most three frames, so twelve frames produce several segments, and the
        // runs below use the same segment size to get the same layout.
        InjectedFaults().segmentBytes = 30000;
        Movie m;
        ASSERT_EQ(Open(m, Path("whole.avi"), kUncompressed, w, h), Result::Ok);
        WriteFrames(m, kUncompressed, w, h, 12);
        Close(m);
        const std::string whole = testsupport::GetFile(Path("whole.avi"));
        // These mark the index of a segment, the old-style index and the start of a further
        // segment. Adding 6 puts the failure two bytes past the tag, in the middle of the field
        // that follows it.
        for (const char* tag : {"ix00", "idx1", "AVIX"}) {
            for (size_t at = whole.find(tag); at != std::string::npos;
                 at = whole.find(tag, at + 4))
                points.push_back(static_cast<int64_t>(at) + 6);
        }
    }
    // The same points are used for both kinds of failure, so each position is tried as a full disk
    // and as a refused write.
    for (const bool full : {true, false}) {
        for (const int64_t at : points) {
            SCOPED_TRACE((full ? "disk full at " : "write refused after ") + std::to_string(at));
            ResetFaults();
            InjectedFaults().segmentBytes = 30000;
            (full ? InjectedFaults().diskSpace : InjectedFaults().failWritesAfter) = at;
            const std::string path = Path("m.avi");
            Movie m;
            if (Open(m, path, kUncompressed, w, h) != Result::Ok) {
                Close(m);
                continue;  // not even the header fits
            }
            Result last = Result::Ok;
            // A hundred frames would need 921600 bytes for pixels alone, far past the points
            // tried, so the write is certain to fail on the way.
            const int kept = WriteFrames(m, kUncompressed, w, h, 100, &last);
            EXPECT_EQ(last, Result::WriteFailed);
            Close(m);
            ResetFaults();
            const std::vector<std::string> frames = DecodeBgr(path, w, h);
            ASSERT_EQ(static_cast<int>(frames.size()), kept);
            for (int k = 0; k < kept; ++k) EXPECT_TRUE(frames[k] == Picture(w, h, k)) << "frame " << k;
        }
    }
}

TEST_F(AviTest, QualityAndKeyFramesReachTheCodec) {
    const int w = 64, h = 48;
    // Writes three frames at one quality and returns the file size. Both calls use the same path,
    // so the size is taken before the next call overwrites it. The check inside is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    auto sizeAt = [&](int quality) {
        Movie m;
        CompressOptions o;
        o.quality = quality;
        EXPECT_EQ(Open(m, Path("q.avi"), kMjpeg, 320, 240, o), Result::Ok);
        WriteFrames(m, kMjpeg, 320, 240, 3);
        Close(m);
        return std::filesystem::file_size(Path("q.avi"));
    };
    // The better quality must give a file more than half as large again: if the low one takes
    // 20000 bytes, the high one needs over 30000. Comparing the two keeps the test free of exact
    // sizes.
    EXPECT_GT(sizeAt(9000), sizeAt(1000) * 3 / 2);

    Movie m;
    CompressOptions o;
    // With a key frame every 4, frames 0, 4 and 8 of the twelve are key frames, which is the
    // pattern of ones in the expected output.
    o.keyFrameEvery = 4;
    o.flags = compress::KeyFrames;
    ASSERT_EQ(Open(m, Path("k.avi"), kDiv3, w, h, o), Result::Ok);
    WriteFrames(m, kDiv3, w, h, 12);
    Close(m);
    const std::string keys = testsupport::CommandOutput("ffprobe -v error -show_entries frame=key_frame -of csv=p=0 '" +
                                                        Path("k.avi") + "'");
    EXPECT_EQ(keys, "1\n0\n0\n0\n1\n0\n0\n0\n1\n0\n0\n0\n");
}

TEST_F(AviTest, StepsOutOfOrderBadFormatsAndMissingCodecsFail) {
    Movie m;
    InjectedFaults().failOpen = true;
    EXPECT_EQ(Open(m, Path("a.avi"), kUncompressed, 8, 8), Result::OpenFailed);
    ResetFaults();
    // An unknown handler is refused after the file was opened, so the movie is closed before the
    // path is used again.
    EXPECT_EQ(Open(m, Path("a.avi"), FourCC('X', 'Y', 'Z', 'W'), 8, 8), Result::NoCodec);
    Close(m);
    // With the codecs taken away, even a handler that works elsewhere must report NoCodec.
    InjectedFaults().noCodecs = true;
    EXPECT_EQ(Open(m, Path("a.avi"), kUtVideo, 8, 8), Result::NoCodec);
    Close(m);
    ResetFaults();

    ASSERT_EQ(Open(m, Path("a.avi"), kUncompressed, 8, 8), Result::Ok);
    BitmapFormat again;
    again.width = again.height = 8;
    EXPECT_EQ(SetFormat(m.compressed, 0, again), Result::Failed) << "the format is set once";
    const std::vector<uint8_t> s = Sample(Picture(8, 8, 0), 8, 8, 4);
    EXPECT_EQ(WriteSample(m.compressed, 1, s.data(), s.size(), true), Result::Failed) << "frame 0 comes first";
    EXPECT_EQ(WriteSample(m.stream, 0, s.data(), s.size(), true), Result::Failed) << "only the compressed stream writes";
    // The size is one byte short. Any failure will do here, so the exact result is left open.
    EXPECT_NE(WriteSample(m.compressed, 0, s.data(), s.size() - 1, true), Result::Ok) << "a short picture";
    File* second = nullptr;
    Stream* another = nullptr;
    EXPECT_EQ(CreateStream(m.file, StreamHeader{}, &another), Result::Failed) << "one stream a file";
    Close(m);
    // The parent directory does not exist, and opening a movie must not create it.
    EXPECT_EQ(OpenFile(dir_ + "/missing/a.avi", &second), Result::OpenFailed);

    // The steps are written out because Open leaves the depth at its default, while this case
    // needs 16 bits. The first three succeed, so the refusal is tied to the format.
    Movie deep;
    StreamHeader header;
    ASSERT_EQ(OpenFile(Path("b.avi"), &deep.file), Result::Ok);
    ASSERT_EQ(CreateStream(deep.file, header, &deep.stream), Result::Ok);
    ASSERT_EQ(MakeCompressedStream(deep.stream, CompressOptions{}, &deep.compressed), Result::Ok);
    BitmapFormat sixteen;
    sixteen.width = sixteen.height = 8;
    sixteen.bitCount = 16;
    EXPECT_EQ(SetFormat(deep.compressed, 0, sixteen), Result::Failed);
    Close(deep);
}

TEST_F(AviTest, CompressorNamesAnswerTheChoice) {
    // Null and empty names count as a choice of uncompressed, upper and lower case are equal, and
    // both plain names and four-character codes are accepted. In the rows that are not chosen the
    // handler is only a filler.
    const struct {
        const char* name;
        bool chosen;
        uint32_t handler;
    } cases[] = {
        {nullptr, true, kUncompressed},   {"", true, kUncompressed},      {"uncompressed", true, kUncompressed},
        {"lossless", true, kHuffYuv},     {"LOSSLESS", true, kHuffYuv},   {"mjpeg", true, kMjpeg},
        {"huffyuv", true, kHuffYuv},      {"ffv1", true, kFfv1},          {"utvideo", true, kUtVideo},
        {"DIV3", true, kDiv3},            {"mjpg", true, kMjpeg},         {"cancel", false, kUncompressed},
        {"h264-please", false, kUncompressed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name == nullptr ? "(unset)" : c.name);
        CompressorChoice choice;
        // Capturing starts before the call, so that a message about the name can be examined
        // afterwards.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ChoiceFromName(c.name, choice), c.chosen);
        const std::string said = testing::internal::GetCapturedStderr();
        // The handler is compared only after a choice was made; nothing is required of it
        // otherwise.
        if (c.chosen) {
            EXPECT_EQ(choice.handler, c.handler);
        }
        // "cancel" is a deliberate refusal and stays silent. Only the unknown name may produce a
        // message, and that message has to mention TOLVI_COMPRESSOR.
        const bool unknown = c.name != nullptr && std::string(c.name) == "h264-please";
        EXPECT_EQ(said.find("TOLVI_COMPRESSOR") != std::string::npos, unknown) << said;
    }
}

}  // namespace
}  // namespace plat::avi
