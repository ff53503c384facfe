// The compressors the choice offers, and the headless answer to the choice.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/avi/avi.hpp"

namespace plat::avi {
namespace {

// Both lookups below take the first match, so a handler or name should appear only once. The
// uncompressed entry is what lets MakeCompressedStream accept kUncompressed. The table lasts for
// the whole run, so pointers and spans into it stay valid.
constexpr Codec kCodecs[] = {
    {kUncompressed, "uncompressed", "Uncompressed (full frames, very large)", false, false, false},
    {FourCC('H', 'F', 'Y', 'U'), "huffyuv", "HuffYUV RGB (lossless, fast)", false, false, false},
    {FourCC('U', 'L', 'R', 'G'), "utvideo", "Ut Video RGB (lossless)", false, false, false},
    {FourCC('F', 'F', 'V', '1'), "ffv1", "FFV1 (lossless, small)", false, true, false},
    {FourCC('M', 'J', 'P', 'G'), "mjpeg", "Motion JPEG", true, false, true},
    {FourCC('D', 'I', 'V', '3'), "msmpeg4", "MPEG-4 v3 (DIV3)", true, true, true},
};

// Not owned; while it is null, the environment variable answers instead.
CompressorDialog* gDialog = nullptr;

}  // namespace

std::span<const Codec> Codecs() { return kCodecs; }

const Codec* FindCodec(uint32_t handler) {
    for (const Codec& c : kCodecs) {
        if (c.handler == handler) return &c;
    }
    return nullptr;
}

// The fastest of the lossless codecs on one core.
uint32_t LosslessHandler() { return FourCC('H', 'F', 'Y', 'U'); }

// True means choice.handler was set. False, for cancel or an unknown name, leaves choice as it
// was. A null or empty name counts as uncompressed.
bool ChoiceFromName(const char* name, CompressorChoice& choice) {
    if (name == nullptr || *name == '\0' || strcasecmp(name, "uncompressed") == 0) {
        choice.handler = kUncompressed;
        return true;
    }
    if (strcasecmp(name, "cancel") == 0) return false;
    if (strcasecmp(name, "lossless") == 0) {
        choice.handler = LosslessHandler();
        return true;
    }
    for (const Codec& c : kCodecs) {
        char code[5];
        // The handler's four bytes become text with a closing zero, so "huffyuv" and "hfyu" pick
        // the same codec, in upper or lower case.
        std::memcpy(code, &c.handler, 4);
        code[4] = '\0';
        if (strcasecmp(name, c.name) == 0 || strcasecmp(name, code) == 0) {
            choice.handler = c.handler;
            return true;
        }
    }
    std::fprintf(stderr, "TOLVI_COMPRESSOR: unknown compressor \"%s\" (recording stays off); known:", name);
    for (const Codec& c : kCodecs) std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, ", lossless, cancel\n");
    return false;
}

bool ChooseCompressor(WindowId owner, const BitmapFormat& input, CompressorChoice& choice) {
    if (gDialog != nullptr) return gDialog->Choose(owner, input, choice);
    return ChoiceFromName(std::getenv("TOLVI_COMPRESSOR"), choice);
}

void FreeCompressor(CompressorChoice& choice) { choice = CompressorChoice{}; }

// Only the pointer is kept, so the dialog must outlive its use here; null brings back the
// environment's answer.
void SetCompressorDialog(CompressorDialog* dialog) { gDialog = dialog; }

}  // namespace plat::avi
