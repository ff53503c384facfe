// The headless back end's input script on any text: the parse gives events
// in time order (lines of one time in their order) and complaints of
// printable ASCII only, and a run delivers every event by its time without
// hanging.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"

namespace {

intptr_t Quiet(plat::WindowId, uint32_t, uintptr_t, intptr_t) { return 0; }

[[noreturn]] void Fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "%s\n--- script\n%.*s\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t lines = 0;
    for (size_t i = 0; i < size; ++i) lines += text[i] == '\n';
    if (size > 0 && text.back() != '\n') ++lines;

    std::vector<std::string> complaints;
    const std::vector<plat::headless::InputEvent> events = plat::headless::ParseScript(text, complaints);
    if (events.size() + complaints.size() > lines) Fail("more events and complaints than lines", text);
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].line < 1 || static_cast<size_t>(events[i].line) > lines) Fail("an event of no line", text);
        if (i > 0 && (events[i].timeMs < events[i - 1].timeMs ||
                      (events[i].timeMs == events[i - 1].timeMs && events[i].line <= events[i - 1].line)))
            Fail("events out of order", text);
    }
    // A complaint quotes a bounded part of its line, printable ASCII only.
    for (const std::string& complaint : complaints) {
        if (complaint.size() > 1024) Fail("a complaint of unbounded length", text);
        for (const char c : complaint)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                Fail("a control or non-ASCII byte in a complaint", text);
    }

    // A run: the program's window and another program's, then every event.
    plat::headless::Reset(64, 48, 32);
    plat::RegisterWindowClass({"DEFAULT", Quiet, "", false});
    if (plat::CreateWindow("DEFAULT", "tolvi", plat::style::Popup, 0, 0, 64, 48) == 0) std::abort();
    plat::wm::AddForeignWindow("", "", {0, 0, 40, 30}, 77);
    plat::headless::SetInputScript(text);
    size_t passes = 0;
    plat::Message message;
    while (!plat::headless::InputEnded()) {
        while (plat::PeekMessage(message)) {
        }
        if (!plat::headless::InputEnded()) plat::WaitMessage();
        if (++passes > events.size() + 2) Fail("the events are not all delivered", text);
    }
    plat::headless::Reset(64, 48, 32);
    return 0;
}
