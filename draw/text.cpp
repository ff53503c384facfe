// Text runs into the target surface through its device context, and the
// frame-rate and processor meters drawn with them.
#include "draw/text.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "draw/display_state.hpp"
#include "platform/system/clock.hpp"

namespace tolvi {

// Draws text in runs that share gText. A begin call makes the font and takes the target's context,
// the colour, drawing and measuring calls use that context, and EndText gives everything back. A
// begin call overwrites gText, so each run must be ended before the next one starts, with the
// target surface unchanged in between. The two meters gather their figures over a time window and
// draw their line through ShowText, which is a complete run of its own.
TextState gText;
FpsMeter gFpsMeter;
CpuMeter gCpuMeter;

namespace {

constexpr uint8_t kAnsiCharset = 0;
constexpr uint8_t kShiftJisCharset = 128;

void SetFaceName(plat::gdi::LogFont& record, const char* face) {
    std::strncpy(record.faceName, face, sizeof record.faceName - 1);
    record.faceName[sizeof record.faceName - 1] = '\0';
}

int WeightOf(int weightKind) {
    if (weightKind == 0) return 400;
    if (weightKind == 1) return 700;
    // GDI takes a weight of 0 as its default weight.
    return 0;
}

bool IsLatinFaceName(const char* face) {
    for (const char* c = face; *c; ++c)
        if (!plat::gdi::IsCharAlphaNumeric(*c) && *c != ' ' && *c != '-') return false;
    return true;
}

// Fills the rest of the record, makes the font and takes the target's context.
void OpenTextRun(int height, int angle, int weightKind, uint8_t italic, uint8_t underline, uint8_t charSet) {
    plat::gdi::LogFont& record = *gDisplay.fontRecord;
    record.weight = WeightOf(weightKind);
    // Tenths of a degree; the cast wraps like the 32-bit field would.
    record.escapement = static_cast<int32_t>(static_cast<int64_t>(angle) * 10);
    record.width = 0;
    record.height = height;
    record.italic = italic;
    record.underline = underline;
    record.charSet = charSet;
    // The font is made even when no context can be had; the drawing calls then do nothing, and
    // EndText still deletes it.
    gText.font = plat::gdi::CreateFont(record);
    gText.dc = nullptr;
    if (gDisplay.TargetSurface && gDisplay.TargetSurface->GetDC(&gText.dc) != plat::dd::Result::Ok)
        gText.dc = nullptr;
    gText.previousFont = gText.dc ? plat::gdi::SelectFont(gText.dc, gText.font) : nullptr;
}

}  // namespace

void BeginText(int fontKind, int height, int angle, int weightKind, uint8_t italic, uint8_t underline) {
    if (!gDisplay.fontRecord) return;
    // Any other kind keeps the face name left in the record by an earlier call.
    if (fontKind == 0) SetFaceName(*gDisplay.fontRecord, "標準明朝");
    if (fontKind == 1) SetFaceName(*gDisplay.fontRecord, "標準ゴシック");
    OpenTextRun(height, angle, weightKind, italic, underline, kShiftJisCharset);
}

void BeginTextFace(const char* face, int height, int angle, int weightKind, uint8_t italic, uint8_t underline) {
    if (!gDisplay.fontRecord) return;
    if (!face) face = "";
    SetFaceName(*gDisplay.fontRecord, face);
    OpenTextRun(height, angle, weightKind, italic, underline, IsLatinFaceName(face) ? kAnsiCharset : kShiftJisCharset);
}

void SetTextColors(plat::Colour textColour, plat::Colour backColour, int transparent) {
    if (!gText.dc) return;
    plat::gdi::SetTextColor(gText.dc, textColour);
    plat::gdi::SetBkColor(gText.dc, backColour);
    // Zero leaves the mode alone, and a fresh context starts out opaque.
    if (transparent != 0) plat::gdi::SetBkMode(gText.dc, plat::gdi::BkMode::Transparent);
}

void DrawTextAt(int x, int y, const char* text) {
    if (!gText.dc || !text) return;
    plat::gdi::TextOut(gText.dc, x, y, text, static_cast<int>(std::strlen(text)));
}

void DrawTextBox(int left, int top, int right, int bottom, const char* text, int align) {
    if (!gText.dc || !text) return;
    // NoPrefix makes an ampersand print as itself instead of underlining the next character.
    uint32_t format = plat::gdi::dt::NoPrefix | plat::gdi::dt::WordBreak;
    switch (align) {
        case 0: break;
        case 1: format |= plat::gdi::dt::Center; break;
        case 2: format |= plat::gdi::dt::Right; break;
        default: return;
    }
    plat::Rect rect{left, top, right, bottom};
    plat::gdi::DrawText(gText.dc, text, -1, rect, format);
}

int MeasureTextBox(int left, int top, int right, int bottom, const char* text) {
    if (!gText.dc || !text) return 0;
    plat::Rect rect{left, top, right, bottom};
    // CalcRect measures without drawing. The result is the height of the wrapped text; the
    // adjusted rectangle is dropped.
    return plat::gdi::DrawText(gText.dc, text, -1, rect,
                               plat::gdi::dt::NoPrefix | plat::gdi::dt::CalcRect | plat::gdi::dt::WordBreak);
}

void EndText() {
    if (gText.dc) {
        // The font has to leave the context before it can be deleted, and the context must still
        // be held to do that.
        plat::gdi::SelectFont(gText.dc, gText.previousFont);
        if (gDisplay.TargetSurface) gDisplay.TargetSurface->ReleaseDC(gText.dc);
    }
    if (gText.font) plat::gdi::DeleteFont(gText.font);
    gText = TextState{};
}

void ShowText(int x, int y, const char* text) {
    BeginText(1, 12, 0, 0, 0, 0);
    // Colours are 0x00BBGGRR, so this is white on dark blue, with the background filled in.
    SetTextColors(0xFFFFFF, 0x800000, 0);
    DrawTextAt(x, y, text);
    EndText();
}

void ShowFps() {
    FpsMeter& m = gFpsMeter;
    const uint32_t now = plat::TimeMs();
    if (now >= m.nextUpdate) {
        // The window is two seconds, so 120 frames give 60.0.
        m.fps = static_cast<float>(m.frames) / 2.0f;
        if (m.fps > m.maxFps) m.maxFps = m.fps;
        // A window without frames would pin the minimum at zero.
        if (m.fps > 0.0f && m.fps < m.minFps) m.minFps = m.fps;
        m.nextUpdate = plat::TimeMs() + 2000;
        m.frames = 0;
    }
    // Counts calls, so it must be called once per frame. The call that closes a window is counted
    // in the next one.
    m.frames = m.frames + 1;
    if (m.frames > 999) m.frames = 999;
    std::snprintf(m.line, sizeof m.line, "%3.1f fps ( max %3.1f / min %3.1f )", m.fps, m.maxFps, m.minFps);
    ShowText(0, 0, m.line);
}

void ShowCpu(float ratio) {
    CpuMeter& m = gCpuMeter;
    if (!m.started) {
        m.windowStart = plat::TimeMs();
        m.started = true;
    }
    m.sum = m.sum + ratio;
    m.count = m.count + 1;
    // Averages the ratios of at least half a second: 0.25 and 0.5 give 37.5, shown as 37. The
    // count was raised just above, so it is not zero here. Until the first window closes, the line
    // is empty.
    if (m.windowStart + 500 < plat::TimeMs()) {
        const double percent = m.sum * 100.0 / m.count;
        // A broken ratio must not make the conversion undefined.
        const int p = std::isfinite(percent) && std::fabs(percent) < 2e9 ? static_cast<int>(percent) : 0;
        std::snprintf(m.line, sizeof m.line, "CPU = %d%%", p);
        m.windowStart = plat::TimeMs();
        m.sum = 0.0f;
        m.count = 0;
    }
    ShowText(0, 20, m.line);
}

// Shares gText.dc with the text runs, so it must not be called inside one. On failure the context
// is null; on success ReleaseTargetDC must follow.
plat::dd::Result GetTargetDC() {
    gText.dc = nullptr;
    if (!gDisplay.TargetSurface) return plat::dd::Result::Failed;
    const plat::dd::Result result = gDisplay.TargetSurface->GetDC(&gText.dc);
    if (result != plat::dd::Result::Ok) gText.dc = nullptr;
    return result;
}

void ReleaseTargetDC() {
    if (gText.dc && gDisplay.TargetSurface) gDisplay.TargetSurface->ReleaseDC(gText.dc);
    gText.dc = nullptr;
}

}  // namespace tolvi
