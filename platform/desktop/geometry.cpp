/*
 * Maps between the program's picture and the screen in integer arithmetic, widens pixels and
 * translates key symbols, keeping no state between calls. FitInside yields the rectangle a picture
 * is shown on; IntoPicture, OntoScreen and Margins work from such a rectangle, whose right and
 * bottom edges are exclusive. The scaling products are formed in 64 bits before the division, so
 * large sizes do not overflow an int.
 */
#include "platform/desktop/geometry.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/window/window.hpp"

namespace plat::desktop {

uint32_t Expand565(uint32_t v) {
    const uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
    // Repeating the top bits lets full intensity reach 255: a 5-bit 31 gives 248 | 7 = 255, where
    // the shift alone would stop at 248. The top byte stays zero.
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

void Expand565Row(const uint16_t* in, uint32_t* out, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i five = _mm_set1_epi16(31), six = _mm_set1_epi16(63);
    for (; x + 8 <= count; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i r = _mm_and_si128(_mm_srli_epi16(v, 11), five);
        const __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), six);
        const __m128i b = _mm_and_si128(v, five);
        const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        const __m128i low = _mm_or_si128(b8, _mm_slli_epi16(g8, 8));  // green and blue bytes
        // Interleaving puts low in the lower half and r8 in the upper half of each 32-bit pixel,
        // the same layout Expand565 returns; the first store holds pixels 0 to 3, the second 4 to
        // 7.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(low, r8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(low, r8));
    }
#endif
    // Finishes the pixels left over from the blocks of eight, or the whole row without SSE2.
    for (; x < count; ++x) out[x] = Expand565(in[x]);
}

Rect FitInside(int width, int height, int screenWidth, int screenHeight) {
    if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0) return {};
    int64_t w = screenWidth, h = screenHeight;
    // Compare the aspects without rounding: the narrower side decides.
    if (int64_t{screenWidth} * height <= int64_t{screenHeight} * width) {
        h = int64_t{screenWidth} * height / width;
    } else {
        // 640x480 on 1920x1080 comes here: w = 1080 * 640 / 480 = 1440, so the picture spans x
        // from 240 to 1680. The division rounds down, so an extreme aspect can leave a side of 0.
        w = int64_t{screenHeight} * width / height;
    }
    const int left = static_cast<int>((screenWidth - w) / 2), top = static_cast<int>((screenHeight - h) / 2);
    return {left, top, left + static_cast<int>(w), top + static_cast<int>(h)};
}

Point IntoPicture(int x, int y, const Rect& shown, int width, int height) {
    if (shown.Width() <= 0 || shown.Height() <= 0 || width <= 0 || height <= 0) return {0, 0};
    // Points in the bars fall outside 0..width-1 and are clamped below. With 640 pixels shown from
    // 240 to 1680, x = 960 gives 720 * 640 / 1440 = 320.
    const int64_t px = (int64_t{x} - shown.left) * width / shown.Width();
    const int64_t py = (int64_t{y} - shown.top) * height / shown.Height();
    return {static_cast<int>(std::clamp<int64_t>(px, 0, width - 1)),
            static_cast<int>(std::clamp<int64_t>(py, 0, height - 1))};
}

Point OntoScreen(int x, int y, const Rect& shown, int width, int height) {
    if (width <= 0 || height <= 0) return {shown.left, shown.top};
    // Doubling keeps the half pixel of the centre in integers: x = 320 in that example gives 240 +
    // 641 * 1440 / 1280 = 961, which IntoPicture maps back to 320.
    const int64_t sx = shown.left + (int64_t{2} * x + 1) * shown.Width() / (int64_t{2} * width);
    const int64_t sy = shown.top + (int64_t{2} * y + 1) * shown.Height() / (int64_t{2} * height);
    return {static_cast<int>(sx), static_cast<int>(sy)};
}

void Margins(const Rect& picture, int screenWidth, int screenHeight, Rect out[4]) {
    // The top and bottom bars take the corners; the side bars cover only the picture's rows, so
    // the four do not overlap.
    out[0] = {0, 0, screenWidth, picture.top};
    out[1] = {0, picture.bottom, screenWidth, screenHeight};
    out[2] = {0, picture.top, picture.left, picture.bottom};
    out[3] = {picture.right, picture.top, screenWidth, picture.bottom};
}

uint32_t VirtualKeyOf(unsigned long keysym) {
    // Latin letters and digits are their own upper-case codes.
    if (keysym >= 'a' && keysym <= 'z') return static_cast<uint32_t>(keysym - 'a' + 'A');
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) return static_cast<uint32_t>(keysym);
    // Relies on the function key codes being consecutive: 0xFFC2 is four past the first, giving F1
    // + 4, which is F5.
    if (keysym >= 0xFFBE && keysym <= 0xFFD5) return vk::F1 + static_cast<uint32_t>(keysym - 0xFFBE);  // F1..F24
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return 0x60 + static_cast<uint32_t>(keysym - 0xFFB0);    // keypad digits
    // Left and right modifiers share one code. Shifted symbols need no case, since the caller
    // looks the key up at level 0.
    switch (keysym) {
    case 0xFF1B: return vk::Escape;
    case 0xFF0D: case 0xFF8D: return vk::Return;  // Return, keypad Enter
    case 0x0020: return vk::Space;
    case 0xFF09: case 0xFE20: return vk::Tab;     // Tab, the left tab of Shift+Tab
    case 0xFF08: return vk::Back;
    case 0xFF51: return vk::Left;
    case 0xFF52: return vk::Up;
    case 0xFF53: return vk::Right;
    case 0xFF54: return vk::Down;
    case 0xFF55: return vk::Prior;
    case 0xFF56: return vk::Next;
    case 0xFF50: return vk::Home;
    case 0xFF57: return vk::End;
    case 0xFF63: return vk::Insert;
    case 0xFFFF: return vk::Delete;
    case 0xFF13: return vk::Pause;
    case 0xFFE1: case 0xFFE2: return vk::Shift;
    case 0xFFE3: case 0xFFE4: return vk::Control;
    case 0xFFE9: case 0xFFEA: case 0xFFE7: case 0xFFE8: return vk::Menu;  // Alt and Meta
    case 0xFFAA: return 0x6A;  // keypad *
    case 0xFFAB: return 0x6B;  // keypad +
    case 0xFFAD: return 0x6D;  // keypad -
    case 0xFFAE: return 0x6E;  // keypad .
    case 0xFFAF: return 0x6F;  // keypad /
    case 0x002D: return 0xBD;  // -
    case 0x003D: return 0xBB;  // =
    case 0x002C: return 0xBC;  // ,
    case 0x002E: return 0xBE;  // .
    case 0x002F: return 0xBF;  // /
    case 0x003B: return 0xBA;  // ;
    case 0x0027: return 0xDE;  // '
    case 0x005B: return 0xDB;  // [
    case 0x005D: return 0xDD;  // ]
    case 0x005C: return 0xDC;  // backslash
    case 0x0060: return 0xC0;  // `
    default: return 0;
    }
}

}  // namespace plat::desktop
