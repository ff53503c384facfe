// Strict number parsing for the headless controls and the input script.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace plat::headless {

// Decimal digits only (no sign, no spaces), at most `max`.
inline std::optional<uint64_t> ParseUnsigned(std::string_view text, uint64_t max) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

// An optional minus sign, then decimal digits, within [min, max].
inline std::optional<int64_t> ParseSigned(std::string_view text, int64_t min, int64_t max) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
    return value;
}

// "WxH" with both sides in 1..maxSide.
inline bool ParseSize(std::string_view text, int maxSide, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const auto w = ParseUnsigned(text.substr(0, x), static_cast<uint64_t>(maxSide));
    const auto h = ParseUnsigned(text.substr(x + 1), static_cast<uint64_t>(maxSide));
    if (!w || !h || *w == 0 || *h == 0) return false;
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return true;
}

}  // namespace plat::headless
