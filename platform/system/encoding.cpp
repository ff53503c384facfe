/*
 * Converts text between CP932 and UTF-8 through iconv, putting a replacement where input cannot be
 * converted.
 */
#include "platform/system/encoding.hpp"

#include <iconv.h>

#include <cerrno>

namespace plat {
namespace {

std::string Convert(std::string_view text, const char* to, const char* from, std::string_view replacement) {
    iconv_t cd = iconv_open(to, from);
    // With no converter available the text comes back unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        // E2BIG only means that `buffer` is full: its bytes are already appended and the next pass
        // continues from `in`.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or incomplete sequence: replace one byte and go on.
            out.append(replacement);
            ++in;
            --inLeft;
            // iconv stopped at the offending byte, which was just skipped; this call resets the
            // conversion state before the rest is read.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view text) { return Convert(text, "UTF-8", "CP932", "\xEF\xBF\xBD"); }

std::string Utf8ToCp932(std::string_view text) { return Convert(text, "CP932", "UTF-8", "?"); }

}  // namespace plat
