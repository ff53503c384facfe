// Picture files read for the platform's own back ends (the GDI's bitmaps from
// files and resources, the headless desktop picture). Only platform code
// includes this: it hands out gdk-pixbuf objects.
//
// Every picture is checked before it is decoded: a regular file of at most
// kMaxPictureFileBytes, recognised by its first bytes (not its name), whole
// (BMP rows present, PNG up to its end chunk, JPEG up to its end marker, WebP
// as long as its RIFF header says; an SVG drawing must be whole XML for its
// decoder), and
// no larger than kMaxSide pixels a side or kMaxDecodedBytes once decoded at
// four bytes a pixel. The sizes are read before any pixel memory is asked for:
// from our own look at a BMP header, and through the decoder's size-prepared
// signal for the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;

namespace plat::gdi {

constexpr uint64_t kMaxDecodedBytes = uint64_t{256} << 20;
constexpr uint64_t kMaxPictureFileBytes = kMaxDecodedBytes + (uint64_t{1} << 20);

// WebP needs gdk-pixbuf's WebP loader (Debian: webp-pixbuf-loader); without
// it a WebP picture fails like a broken one.
enum PictureKinds : unsigned {
    kBmp = 1,
    kPng = 2,
    kJpeg = 4,
    kSvg = 8,
    kWebp = 16,
    kAnyPicture = kBmp | kPng | kJpeg | kSvg | kWebp
};

// Whether a picture of w x h may be decoded.
bool PictureSizeAllowed(int64_t width, int64_t height);

// A new pixbuf (the caller unrefs it), or null with a short English reason.
GdkPixbuf* DecodePictureFile(const char* path, unsigned kinds, std::string& error);
GdkPixbuf* DecodePictureBytes(const uint8_t* data, size_t size, unsigned kinds, std::string& error);

}  // namespace plat::gdi
