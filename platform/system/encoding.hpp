// Text encodings: the system's texts are CP932 bytes.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Bytes that are not valid CP932 become U+FFFD; never fails.
std::string Cp932ToUtf8(std::string_view text);
// Characters without a CP932 form become '?'.
std::string Utf8ToCp932(std::string_view text);

}  // namespace plat
